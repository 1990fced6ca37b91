/*
 * Turns icon data from raw bit arrays, bitmaps or packed resource bytes into one common picture
 * form, keeps those pictures behind numeric handles, and draws them pixel by pixel. The creating
 * functions each decode into top-down b, g, r, a pixels plus one mask byte per pixel, then pass
 * the result to add_icon, which gives out the handle. Drawing works on a copy fetched through
 * icon_image, so pixel work runs without the registry lock. The handle table and the two stock
 * handles are shared state under one mutex, which is not recursive: code holding it must not call
 * add_icon or icon_image.
 */
#include "win32/icon.h"

#include <cstring>
#include <map>
#include <mutex>

#include "win32/gdi.h"
#include "win32/memory.h"
#include "win32/window.h"

namespace {

// Maps handle values to pictures. The mutex covers every other field.
struct Registry {
    std::mutex mutex;
    std::map<std::uintptr_t, win32::IconImage> icons;
    std::uintptr_t next = 0x1C0000;  // never reused
    // Handles of the stock pictures, zero until LoadIcon first builds them. DestroyIcon and
    // icons_alive compare against them to keep stock icons apart from the caller's own.
    std::uintptr_t question = 0, application = 0;
};
// The function-local static is built on first use, so icons can be created even during static
// initialisation of other code.
Registry& registry() {
    static Registry r;
    return r;
}

// Takes over the pixels and returns the new handle. Values step by four, so the first is 0x1C0000
// and the next 0x1C0004; a handle is thus never null and a destroyed one does not come back to
// life as another icon. Locks the mutex itself.
HICON add_icon(win32::IconImage&& img) {
    auto& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    std::uintptr_t id = r.next;
    r.next += 4;
    r.icons.emplace(id, std::move(img));
    return reinterpret_cast<HICON>(id);
}

const std::uint8_t kVga[16][3] = {{0, 0, 0},       {128, 0, 0},   {0, 128, 0},   {128, 128, 0},
                                  {0, 0, 128},     {128, 0, 128}, {0, 128, 128}, {192, 192, 192},
                                  {128, 128, 128}, {255, 0, 0},   {0, 255, 0},   {255, 255, 0},
                                  {0, 0, 255},     {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};  // r, g, b

// The 256 limit also bounds the buffers: the largest picture needs 256 * 256 * 4 = 262144 colour
// bytes. Zero and negative sizes fail here, before any cast to an unsigned type.
bool size_ok(int w, int h) { return w >= 1 && h >= 1 && w <= 256 && h <= 256; }

}  // namespace

// Decodes top-down rows of mask and colour bits. The arrays carry no length, so the caller must
// supply height full rows of each, padded to two bytes. Null arrays, sizes outside 1 to 256 and
// other depths give a null handle.
HICON CreateIcon(HINSTANCE, int width, int height, BYTE planes, BYTE bitsPixel, const BYTE* andBits,
                 const BYTE* xorBits) {
    int bpp = int(planes) * int(bitsPixel);
    if (!size_ok(width, height) || !andBits || !xorBits ||
        (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24 && bpp != 32))
        return nullptr;
    win32::IconImage img;
    img.width = width;
    img.height = height;
    img.bgra.assign(std::size_t(width) * std::size_t(height) * 4, 0);
    img.mask.assign(std::size_t(width) * std::size_t(height), 0);
    // Rows are padded to 16 bits, unlike the resource format below. A width of 17 at one bit gives
    // (17 + 15) / 16 * 2 = 4 bytes, while 16 gives 2.
    const std::size_t maskStride = (std::size_t(width) + 15) / 16 * 2;
    const std::size_t xorStride = (std::size_t(width) * std::size_t(bpp) + 15) / 16 * 2;
    for (int y = 0; y < height; ++y) {
        const BYTE* m = andBits + std::size_t(y) * maskStride;
        const BYTE* s = xorBits + std::size_t(y) * xorStride;
        for (int x = 0; x < width; ++x) {
            std::size_t i = std::size_t(y) * std::size_t(width) + std::size_t(x);
            // The leftmost pixel is the highest bit of its byte: x = 0 shifts by 7 and x = 7 by 0.
            img.mask[i] = (m[x / 8] >> (7 - x % 8)) & 1;
            BYTE* d = &img.bgra[4 * i];
            switch (bpp) {
            case 1: {
                BYTE v = ((s[x / 8] >> (7 - x % 8)) & 1) ? 255 : 0;
                d[0] = d[1] = d[2] = v;
                break;
            }
            case 4: {
                // Even x takes the high half of the byte, odd x the low half, so 0x4C holds colour
                // 4 and then colour 12.
                int c = (x & 1) ? (s[x / 2] & 15) : (s[x / 2] >> 4);
                // The table is stored r, g, b while pixels are b, g, r, hence the reversed
                // indices.
                d[0] = kVga[c][2];
                d[1] = kVga[c][1];
                d[2] = kVga[c][0];
                break;
            }
            case 8: {  // 3-3-2 colour cube
                BYTE v = s[x];
                // Each field is stretched to the full 0 to 255 range. For v = 0xB6 the fields are
                // 5, 5 and 2, giving red 182, green 182 and blue 170.
                d[2] = BYTE((v >> 5) * 255 / 7);
                d[1] = BYTE(((v >> 2) & 7) * 255 / 7);
                d[0] = BYTE((v & 3) * 255 / 3);
                break;
            }
            case 24:
                std::memcpy(d, s + 3 * std::size_t(x), 3);
                break;
            case 32:
                std::memcpy(d, s + 4 * std::size_t(x), 4);
                // A single nonzero fourth byte switches the whole icon to alpha blending, and
                // DrawIcon then ignores the mask. When all of them are zero the mask decides,
                // otherwise such an icon would be invisible.
                if (d[3]) img.alpha = true;
                break;
            }
        }
    }
    return add_icon(std::move(img));
}

// Builds an icon from bitmaps, copying their pixels into its own buffers. The colour bitmap is
// optional, the mask is not. Alpha is not taken from the colour bitmap; the mask alone decides
// what shows.
HICON CreateIconIndirect(const ICONINFO* info) {
    if (!info || !info->hbmMask) return nullptr;
    BITMAP mb{};
    if (!GetObject(info->hbmMask, sizeof mb, &mb)) return nullptr;
    // Without a colour bitmap the mask holds two pictures stacked, transparency above and colour
    // below, so a 32 x 64 mask makes a 32 x 32 icon.
    int w = mb.bmWidth, h = info->hbmColor ? mb.bmHeight : mb.bmHeight / 2;
    if (!size_ok(w, h)) return nullptr;
    // Both bitmaps are read as top-down 32-bit rows.
    std::vector<BYTE> mask(std::size_t(mb.bmWidth) * std::size_t(mb.bmHeight) * 4);
    if (GetBitmapBits(info->hbmMask, LONG(mask.size()), mask.data()) <= 0) return nullptr;
    std::vector<BYTE> color;
    if (info->hbmColor) {
        BITMAP cb{};
        // The same pixel index is used for mask and colour below, which only works when the widths
        // match and the colour bitmap has at least h rows.
        if (!GetObject(info->hbmColor, sizeof cb, &cb) || cb.bmWidth != w || cb.bmHeight < h) return nullptr;
        color.resize(std::size_t(cb.bmWidth) * std::size_t(cb.bmHeight) * 4);
        if (GetBitmapBits(info->hbmColor, LONG(color.size()), color.data()) <= 0) return nullptr;
    }
    win32::IconImage img;
    img.width = w;
    img.height = h;
    img.bgra.assign(std::size_t(w) * std::size_t(h) * 4, 0);
    img.mask.assign(std::size_t(w) * std::size_t(h), 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::size_t i = std::size_t(y) * std::size_t(w) + std::size_t(x);
            const BYTE* m = &mask[4 * i];
            img.mask[i] = (m[0] | m[1] | m[2]) ? 1 : 0;
            BYTE* d = &img.bgra[4 * i];
            // In the stacked case the colour of pixel i lies w * h pixels further on, in the lower
            // half of the mask.
            const BYTE* c = info->hbmColor ? &color[4 * i] : &mask[4 * (i + std::size_t(w) * std::size_t(h))];
            d[0] = c[0];
            d[1] = c[1];
            d[2] = c[2];
        }
    return add_icon(std::move(img));
}

// Decodes a 40-byte header, palette, colour rows and mask rows, in that order. The unnamed
// arguments have no effect, so the icon keeps the size stored in the data.
HICON CreateIconFromResourceEx(const BYTE* bits, DWORD size, BOOL, DWORD, int, int, UINT) {
    if (!bits || size < 40) return nullptr;
    BITMAPINFOHEADER h;
    // Copying the header out avoids reading it through a pointer that may not be aligned.
    std::memcpy(&h, bits, 40);
    int bpp = h.biBitCount;
    // The stored height counts colour and mask rows together, so 64 means a 32-row icon. A
    // negative height ends up rejected by size_ok.
    int w = h.biWidth, ht = h.biHeight / 2;
    if (h.biSize != 40 || h.biCompression != BI_RGB || !size_ok(w, ht) ||
        (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24 && bpp != 32))
        return nullptr;
    // A zero count means the full palette for the depth, such as 16 entries at four bits, and none
    // above eight bits. A stated count is honoured at any depth because it moves the start of the
    // pixels.
    std::uint64_t colors = h.biClrUsed ? h.biClrUsed : (bpp <= 8 ? (1u << bpp) : 0);
    if (colors > 256) return nullptr;
    std::uint64_t xs = dib_stride(w, bpp), as = dib_stride(w, 1);
    // Offsets of the three parts' ends. For 32 x 32 at four bits with rows padded to four bytes:
    // 40 + 16 * 4 = 104, then 104 + 16 * 32 = 616, then 616 + 4 * 32 = 744. Everything read below
    // lies before andEnd, so the size check after this must stay ahead of the loops.
    std::uint64_t table = 40 + colors * 4, xorEnd = table + xs * std::uint64_t(ht), andEnd = xorEnd + as * std::uint64_t(ht);
    if (andEnd > size) return nullptr;
    const RGBQUAD* pal = reinterpret_cast<const RGBQUAD*>(bits + 40);
    win32::IconImage img;
    img.width = w;
    img.height = ht;
    img.bgra.assign(std::size_t(w) * std::size_t(ht) * 4, 0);
    img.mask.assign(std::size_t(w) * std::size_t(ht), 0);
    for (int y = 0; y < ht; ++y) {
        // Rows are stored bottom-up, so output row 0 comes from stored row ht - 1.
        const BYTE* s = bits + table + std::size_t(ht - 1 - y) * xs;
        const BYTE* m = bits + xorEnd + std::size_t(ht - 1 - y) * as;
        for (int x = 0; x < w; ++x) {
            std::size_t i = std::size_t(y) * std::size_t(w) + std::size_t(x);
            img.mask[i] = (m[x / 8] >> (7 - x % 8)) & 1;
            BYTE* d = &img.bgra[4 * i];
            if (bpp <= 8) {
                unsigned idx = bpp == 8 ? s[x] : bpp == 4 ? ((x & 1) ? s[x / 2] & 15u : unsigned(s[x / 2] >> 4))
                                                          : unsigned((s[x / 8] >> (7 - x % 8)) & 1);
                // A palette may be shorter than the depth allows; an index past its end leaves the
                // pixel black instead of reading pixel data as a colour.
                if (idx < colors) {
                    d[0] = pal[idx].rgbBlue;
                    d[1] = pal[idx].rgbGreen;
                    d[2] = pal[idx].rgbRed;
                }
            } else {
                std::memcpy(d, s + std::size_t(x) * std::size_t(bpp / 8), std::size_t(bpp / 8));
                if (bpp == 32 && d[3]) img.alpha = true;
            }
        }
    }
    return add_icon(std::move(img));
}

HICON CreateIconFromResource(const BYTE* bits, DWORD size, BOOL icon, DWORD version) {
    return CreateIconFromResourceEx(bits, size, icon, version, 0, 0, 0);
}

// Draws at a fixed 32 x 32, picking the nearest source pixel: a 16-wide icon uses each column
// twice, a 64-wide one every second column. Returns FALSE only for a null hdc or an unknown
// handle; pixels that cannot be read back are skipped.
BOOL DrawIcon(HDC hdc, int x, int y, HICON icon) {
    win32::IconImage img;
    if (!hdc || !win32::icon_image(icon, &img)) return FALSE;
    constexpr int kSize = 32;
    for (int dy = 0; dy < kSize; ++dy) {
        int sy = dy * img.height / kSize;
        for (int dx = 0; dx < kSize; ++dx) {
            int sx = dx * img.width / kSize;
            std::size_t i = std::size_t(sy) * std::size_t(img.width) + std::size_t(sx);
            const std::uint8_t* p = &img.bgra[4 * i];
            if (img.alpha) {
                unsigned a = p[3];
                if (a == 0) continue;
                // Opaque pixels do not need the background, so the slow read is spared; zero
                // stands in and has no weight in the mix.
                COLORREF d = a == 255 ? 0 : GetPixel(hdc, x + dx, y + dy);
                if (d == CLR_INVALID) continue;
                // Adding 127 rounds to nearest. With a = 128, s = 255 and t = 0 this is (32640 +
                // 127) / 255 = 128.
                auto mix = [a](unsigned s, unsigned t) { return (s * a + t * (255 - a) + 127) / 255; };
                SetPixel(hdc, x + dx, y + dy,
                         RGB(int(mix(p[2], GetRValue(d))), int(mix(p[1], GetGValue(d))), int(mix(p[0], GetBValue(d)))));
            } else if (img.mask[i] == 0) {
                SetPixel(hdc, x + dx, y + dy, RGB(p[2], p[1], p[0]));
            } else if (p[0] | p[1] | p[2]) {
                COLORREF d = GetPixel(hdc, x + dx, y + dy);
                if (d == CLR_INVALID) continue;
                SetPixel(hdc, x + dx, y + dy, (~d) & 0xFFFFFF);
            }
        }
    }
    return TRUE;
}

// Stock icons stay in the table and report success, since other callers may hold the same handle.
// For the rest, a second destroy of one handle returns FALSE.
BOOL DestroyIcon(HICON icon) {
    auto& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    auto id = reinterpret_cast<std::uintptr_t>(icon);
    if (id == r.question || id == r.application) return TRUE;  // shared stock icons
    return r.icons.erase(id) ? TRUE : FALSE;
}

namespace {

// 32 x 32 stock pictures: '#' black, '.' white, 'b' blue, ' ' transparent.
const char* const kQuestion[32] = {
    "              ####              ",
    "          ############          ",
    "        ###bbbbbbbbbb###        ",
    "       ##bbbbbbbbbbbbbb##       ",
    "      ##bbbbbbbbbbbbbbbb##      ",
    "     #bbbbbbbbbbbbbbbbbbbb#     ",
    "    ##bbbbbbb......bbbbbbb##    ",
    "   ##bbbbbb..........bbbbbb##   ",
    "   #bbbbbb....bbbb....bbbbbb#   ",
    "  ##bbbbbb...bbbbbb...bbbbbb##  ",
    "  #bbbbbbbbbbbbbbbb...bbbbbbb#  ",
    "  #bbbbbbbbbbbbbbb....bbbbbbb#  ",
    "  #bbbbbbbbbbbbb....bbbbbbbbb#  ",
    " ##bbbbbbbbbbbb....bbbbbbbbbb## ",
    " ##bbbbbbbbbbbb...bbbbbbbbbbb## ",
    " ##bbbbbbbbbbbb...bbbbbbbbbbb## ",
    " ##bbbbbbbbbbbbbbbbbbbbbbbbbb## ",
    "  #bbbbbbbbbbbb...bbbbbbbbbbb#  ",
    "  #bbbbbbbbbbbb...bbbbbbbbbbb#  ",
    "  #bbbbbbbbbbbbbbbbbbbbbbbbbb#  ",
    "  ##bbbbbbbbbbbbbbbbbbbbbbbb##  ",
    "   #bbbbbbbbbbbbbbbbbbbbbbbb#   ",
    "   ##bbbbbbbbbbbbbbbbbbbbbb##   ",
    "    ##bbbbbbbbbbbbbbbbbbbb##    ",
    "     #bbbbbbbbbbbbbbbbbbbb#     ",
    "      ##bbbbbbbbbbbbbbbb##      ",
    "       ##bbbbbbbbbbbbbb##       ",
    "        ###bbbbbbbbbb###        ",
    "          ############          ",
    "            bb####              ",
    "            ####                ",
    "                                ",
};
const char* const kApplication[32] = {
    "################################", "#bbbbbbbbbbbbbbbbbbbbbbbbbbbbbb#", "#bbbbbbbbbbbbbbbbbbbbbbbbbbbbbb#",
    "#bbbbbbbbbbbbbbbbbbbbbbbbbbbbbb#", "################################", "#..............................#",
    "#..............................#", "#..............................#", "#..............................#",
    "#..............................#", "#..............................#", "#..............................#",
    "#..............................#", "#..............................#", "#..............................#",
    "#..............................#", "#..............................#", "#..............................#",
    "#..............................#", "#..............................#", "#..............................#",
    "#..............................#", "#..............................#", "#..............................#",
    "#..............................#", "#..............................#", "#..............................#",
    "#..............................#", "#..............................#", "#..............................#",
    "#..............................#", "################################"};

// Expects 32 rows of at least 32 characters. The mask starts all set, so blanks stay transparent
// with a black colour and do not invert.
win32::IconImage stock_image(const char* const rows[32]) {
    win32::IconImage img;
    img.width = img.height = 32;
    img.bgra.assign(32 * 32 * 4, 0);
    img.mask.assign(32 * 32, 1);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            char c = rows[y][x];
            std::size_t i = std::size_t(y) * 32 + std::size_t(x);
            if (c == ' ') continue;
            img.mask[i] = 0;
            // '#' needs no branch because the colour bytes are already zero.
            BYTE* d = &img.bgra[4 * i];
            if (c == '.') d[0] = d[1] = d[2] = 255;
            else if (c == 'b') d[0] = 200, d[1] = 64, d[2] = 0;
        }
    return img;
}

}  // namespace

// With no instance, name is read as a number and not as a string: 32514 gives the question
// picture, 32512 the application one, and anything else null.
HICON LoadIcon(HINSTANCE instance, const char* name) {
    // A module's own icons are its registered resources.
    if (instance) return static_cast<HICON>(LoadImage(instance, name, UINT(IMAGE_ICON), 0, 0, 0));
    auto id = reinterpret_cast<std::uintptr_t>(name);
    auto& r = registry();
    if (id == 32514 || id == 32512) {
        std::uintptr_t& slot = id == 32514 ? r.question : r.application;
        {
            // This scope ends the lock before add_icon takes the same mutex; holding it across
            // that call would deadlock.
            std::lock_guard<std::mutex> lock(r.mutex);
            if (slot) return reinterpret_cast<HICON>(slot);
        }
        HICON h = add_icon(stock_image(id == 32514 ? kQuestion : kApplication));
        std::lock_guard<std::mutex> lock(r.mutex);
        slot = reinterpret_cast<std::uintptr_t>(h);
        return h;
    }
    return nullptr;
}

namespace win32 {

// Copies the picture out under the lock, so the caller's copy outlives a later DestroyIcon. On an
// unknown handle out is left untouched.
bool icon_image(HICON icon, IconImage* out) {
    auto& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    auto it = r.icons.find(reinterpret_cast<std::uintptr_t>(icon));
    if (it == r.icons.end()) return false;
    *out = it->second;
    return true;
}

// Counts icons not yet destroyed, leaving out stock ones: three entries of which one is stock give
// 2.
int icons_alive() {
    auto& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    int n = int(r.icons.size());
    if (r.question) --n;
    if (r.application) --n;
    return n;
}

}  // namespace win32
