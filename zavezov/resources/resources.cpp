// The library's bitmaps, drawn here by code: the kernel pictures come from
// the kernel table itself.
#include "resources.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "kernels.h"
#include "win32/window_resources.h"

namespace {

constexpr int kSide = 20;
struct Rgb {
    BYTE r, g, b;
};
constexpr Rgb kFace{192, 192, 192};  // button-face grey, replaced by the face colour when loaded
constexpr Rgb kBlack{0, 0, 0};

// A 20 x 20 picture addressed from the top.
class Canvas {
public:
    explicit Canvas(Rgb fill = kFace) {
        for (Rgb& p : Pixels) p = fill;
    }
    void Set(int x, int y, Rgb c) {
        if (x >= 0 && x < kSide && y >= 0 && y < kSide) Pixels[y * kSide + x] = c;
    }
    void Fill(int x0, int y0, int x1, int y1, Rgb c) {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) Set(x, y, c);
    }
    void Frame(int x0, int y0, int x1, int y1, Rgb c) {
        for (int x = x0; x < x1; ++x) Set(x, y0, c), Set(x, y1 - 1, c);
        for (int y = y0; y < y1; ++y) Set(x0, y, c), Set(x1 - 1, y, c);
    }
    // A packed DIB, 24 bits, bottom-up.
    std::vector<BYTE> Packed() const {
        const int stride = (kSide * 3 + 3) & ~3;
        std::vector<BYTE> out(sizeof(BITMAPINFOHEADER) + static_cast<size_t>(stride) * kSide, 0);
        BITMAPINFOHEADER h{};
        h.biSize = sizeof h;
        h.biWidth = kSide;
        h.biHeight = kSide;
        h.biPlanes = 1;
        h.biBitCount = 24;
        h.biCompression = BI_RGB;
        h.biSizeImage = static_cast<DWORD>(stride * kSide);
        std::memcpy(out.data(), &h, sizeof h);
        for (int y = 0; y < kSide; ++y) {
            BYTE* row = out.data() + sizeof h + static_cast<size_t>(stride) * (kSide - 1 - y);
            for (int x = 0; x < kSide; ++x) {
                const Rgb& p = Pixels[y * kSide + x];
                row[3 * x] = p.b;
                row[3 * x + 1] = p.g;
                row[3 * x + 2] = p.r;
            }
        }
        return out;
    }

private:
    Rgb Pixels[kSide * kSide];
};

// Three component stripes over a frame, one picture per colour system.
Canvas system_picture(int system) {
    static const Rgb stripes[6][3] = {
        {{220, 0, 0}, {0, 200, 0}, {0, 0, 230}},        // R G B
        {{255, 160, 0}, {230, 140, 200}, {255, 255, 255}},  // H S V
        {{255, 160, 0}, {0, 170, 170}, {255, 255, 255}},    // H C W
        {{128, 128, 128}, {220, 0, 0}, {0, 0, 230}},    // I R B
        {{100, 100, 100}, {0, 200, 0}, {220, 0, 0}},    // Y G R
        {{245, 245, 245}, {0, 0, 230}, {0, 200, 0}},    // W B G
    };
    Canvas c;
    for (int i = 0; i < 3; ++i) c.Fill(2 + 6 * i, 3, 6 + 6 * i, 17, stripes[system][i]);
    if (system == 1 || system == 2) {
        // The hue systems show a hue wheel strip on the first stripe.
        static const Rgb hues[6] = {{255, 0, 0}, {255, 255, 0}, {0, 255, 0}, {0, 255, 255}, {0, 0, 255}, {255, 0, 255}};
        for (int k = 0; k < 6; ++k) c.Fill(2, 3 + 2 * k + (k > 0), 6, 5 + 2 * k + 1, hues[k]);
    }
    c.Frame(1, 2, 19, 18, kBlack);
    return c;
}

// Four colour fields: the colour chooser's button.
Canvas colour_picture() {
    Canvas c;
    c.Fill(2, 2, 10, 10, {230, 0, 0});
    c.Fill(10, 2, 18, 10, {250, 220, 0});
    c.Fill(2, 10, 10, 18, {0, 170, 0});
    c.Fill(10, 10, 18, 18, {0, 60, 230});
    c.Frame(1, 1, 19, 19, kBlack);
    return c;
}

// A kernel as a grid: positive weights light, negative dark, zero mid grey,
// the centre marked red.
Canvas kernel_picture(int code) {
    const KernelRow& row = kKernelTable[code];
    const int k = row.K, cell = k == 3 ? 6 : 4, origin = (kSide - k * cell) / 2;
    Canvas c;
    c.Fill(origin, origin, origin + k * cell + 1, origin + k * cell + 1, {96, 96, 96});  // grid lines
    for (int i = 0; i < k * k; ++i) {
        // Kernel positions start at the lowest picture row: draw it at the bottom.
        const int gx = i % k, gy = k - 1 - i / k;
        const int w = row.Weights[i];
        const int mag = std::abs(w) > 16 ? 16 : std::abs(w);
        BYTE v = 160;
        if (w > 0) v = static_cast<BYTE>(215 + 2 * mag);
        if (w < 0) v = static_cast<BYTE>(70 - 4 * mag);
        Rgb colour{v, v, v};
        if (i == k * k / 2) colour = {210, 0, 0};
        const int x0 = origin + gx * cell, y0 = origin + gy * cell;
        c.Fill(x0 + 1, y0 + 1, x0 + cell, y0 + cell, colour);
    }
    return c;
}

// The symbols of codes 82 to 89: rank filter, shift up and down, gamma up and
// down, noise, posterise, mosaic.
Canvas symbol_picture(int code) {
    Canvas c;
    switch (code) {
    case 82:  // three bars sorted by height, the middle one marked
        c.Fill(3, 12, 7, 17, {60, 60, 60});
        c.Fill(8, 8, 12, 17, {210, 0, 0});
        c.Fill(13, 4, 17, 17, {250, 250, 250});
        break;
    case 83:
    case 84:
        c.Fill(4, 9, 16, 11, kBlack);
        if (code == 83) c.Fill(9, 4, 11, 16, kBlack);
        break;
    case 85:
    case 86:
        for (int x = 2; x < 18; ++x) {
            const double t = (x - 2) / 15.0;
            const double v = code == 85 ? 1 - (1 - t) * (1 - t) : t * t;
            c.Set(x, 17 - static_cast<int>(v * 14 + 0.5), kBlack);
            c.Set(x, 17 - static_cast<int>(v * 14 + 0.5) + 1, kBlack);
        }
        c.Frame(1, 2, 19, 19, {90, 90, 90});
        break;
    case 87: {
        unsigned s = 12345;
        for (int i = 0; i < 90; ++i) {
            s = s * 1103515245u + 12345u;
            const int x = 2 + static_cast<int>((s >> 8) % 16), y = 2 + static_cast<int>((s >> 16) % 16);
            const BYTE v = (s >> 24) & 1 ? 250 : 30;
            c.Set(x, y, {v, v, v});
        }
        break;
    }
    case 88:
        for (int i = 0; i < 4; ++i) {
            const BYTE v = static_cast<BYTE>(30 + 70 * i);
            c.Fill(2 + 4 * i, 3, 6 + 4 * i, 17, {v, v, v});
        }
        break;
    case 89:
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x) {
                const BYTE v = static_cast<BYTE>((x + y) % 2 ? 240 : 60 + 30 * x);
                c.Fill(2 + 4 * x, 2 + 4 * y, 6 + 4 * x, 6 + 4 * y, {v, static_cast<BYTE>(v / 2 + 60), 120});
            }
        break;
    }
    return c;
}

// A sheet with script lines and a folded corner.
Canvas job_sheet_picture() {
    Canvas c;
    constexpr Rgb white{255, 255, 255}, blue{0, 0, 160};
    c.Fill(4, 2, 16, 18, white);
    c.Frame(4, 2, 16, 18, kBlack);
    for (int y = 5; y <= 14; y += 3) c.Fill(6, y, y % 2 ? 13 : 11, y + 1, blue);
    c.Fill(12, 2, 16, 6, kFace);
    for (int i = 0; i < 4; ++i) c.Set(12 + i, 2 + i, kBlack);
    c.Fill(12, 5, 16, 6, kBlack);
    c.Fill(12, 2, 13, 6, kBlack);
    return c;
}

// 116: the copy tool, an arrow from one ruler to another. The function
// chooser also loads it as the canvas it paints picture numbers over.
Canvas copy_picture() {
    constexpr Rgb kWhite{255, 255, 255}, kInk{0, 0, 160};
    Canvas c;
    for (int x0 : {1, 15}) {
        c.Frame(x0, 2, x0 + 4, 18, kBlack);
        c.Fill(x0 + 1, 3, x0 + 3, 17, kWhite);
        for (int y = 5; y < 17; y += 3) c.Set(x0 == 1 ? 3 : 16, y, kBlack);  // ticks on the inner side
    }
    c.Fill(6, 9, 12, 11, kInk);
    for (int i = 0; i < 3; ++i) c.Fill(11 + i, 7 + i, 12 + i, 13 - i, kInk);  // the head, pointing right
    return c;
}

void register_all(HMODULE m) {
    win32::register_bitmap(m, kJobWaehlenPicture, job_sheet_picture().Packed());
    for (int s = 0; s < 6; ++s) win32::register_bitmap(m, kSystemPictureFirst + s, system_picture(s).Packed());
    win32::register_bitmap(m, kColourPicture, colour_picture().Packed());
    for (int code = 0; code < kKernelCodes; ++code)
        win32::register_bitmap(m, kFunctionPictureFirst + code, kernel_picture(code).Packed());
    for (int code = 82; code < 90; ++code)
        win32::register_bitmap(m, kFunctionPictureFirst + code, symbol_picture(code).Packed());
    win32::register_bitmap(m, kFunctionPictureFirst + 90, copy_picture().Packed());
}

}  // namespace

HMODULE dialoge_module() {
    static std::once_flag once;
    static HMODULE module = nullptr;
    std::call_once(once, [] {
        module = win32::register_module("dialoge");
        register_all(module);
    });
    return module;
}
