// Colour-scale strips: 360 x 3 pictures in which one component sweeps its range.
#include <algorithm>
#include <cstdint>

#include "farben/farben.h"
#include "farben_internal.h"
#include "ostrel/ostrel.h"
#include "owl/dib.h"

using namespace farben_detail;

namespace {

// Fills each strip pixel by pixel. TFarbSystem::ScaleDib takes a colour from a synthetic circle,
// converts it with ConvertToStruct, overwrites one component with a value that grows from left to
// right, and converts back with StructToRGB. C_Class keeps that path for components 1 and 2; for
// other numbers it sets the components directly, without the circle. Both paths return null when
// the picture cannot be created and otherwise hand it to the caller.
constexpr int kStripWidth = 360, kStripRows = 3;

// The colour circle of the strip before one component is replaced: bytes
// (blue, green, red) of row i at column x.
void circle_pixel(int row, int x, int64_t out[3]) {
    // Peak byte of each row: one of b, g, r is always 60 below, so row 0 peaks at 60 * 150 / 60 =
    // 150.
    static const int kScale[kStripRows] = {150, 180, 210};
    const int64_t k = 359 - x;
    int64_t b, g, r;
    if (row == 0) {
        if (k <= 120) b = 60, g = k - 60, r = 60 - k;
        else if (k <= 240) b = 180 - k, g = 60, r = k - 180;
        else b = k - 300, g = 300 - k, r = 60;
    } else if (row == 1) {
        if (k <= 120) b = 60 - k, g = 60, r = k - 60;
        else if (k <= 240) b = k - 180, g = 180 - k, r = 60;
        else b = 60, g = k - 300, r = 300 - k;
    } else {
        if (k <= 120) b = 60, g = 60 - k, r = k - 60;
        else if (k <= 240) b = 60, g = k - 180, r = 180 - k;
        else b = 300 - k, g = 60, r = k - 300;
    }
    const int64_t v[3] = {b, g, r};
    // The ramps run below zero and are cut there: row 0 at x = 359 has k = 0, so (60, -60, 60)
    // becomes (150, 0, 150).
    for (int i = 0; i < 3; ++i) out[i] = std::max<int64_t>(v[i], 0) * kScale[row] / 60;
}

}  // namespace

TDib* TFarbSystem::ScaleDib(int component) {
    TDib* strip = true_color_dib(kStripWidth, kStripRows);
    if (!strip) return nullptr;
    const int k = component == 1 ? 0 : component == 2 ? 1 : 2;
    farb_struct f{};
    for (int row = 0; row < kStripRows; ++row) {
        BYTE* p = strip->GetRow(row);
        for (int x = 0; x < kStripWidth; ++x, p += 3) {
            int64_t c[3];
            circle_pixel(row, x, c);
            ConvertToStruct(&f, static_cast<unsigned char>(c[2]), static_cast<unsigned char>(c[1]),
                            static_cast<unsigned char>(c[0]));
            // With x + 1 the last column gets the full 360 / 360 of the span. Component 0 sweeps
            // up from 0, the others from their lower bound.
            if (k == 0)
                f.k[0] = wrap32(static_cast<int64_t>(upper[0]) * (x + 1) / kStripWidth);
            else
                f.k[k] = wrap32(lower[k] + static_cast<int64_t>(range(k)) * (x + 1) / kStripWidth);
            StructToRGB(p, &f);
        }
    }
    return strip;
}

TDib* C_Class::ScaleDib(int component) {
    if (component == 1 || component == 2) return TFarbSystem::ScaleDib(component);
    return LastDib();
}

TDib* C_Class::LastDib() {
    TDib* strip = true_color_dib(kStripWidth, kStripRows);
    if (!strip) return nullptr;
    for (int row = 0; row < kStripRows; ++row) {
        BYTE* p = strip->GetRow(row);
        for (int x = 0; x < kStripWidth; ++x, p += 3) {
            farb_struct f{};
            f.k[0] = f.k[3] = upper[0] >> 1;
            // The rows stand at one, two and three quarters of upper[1], while k[2] sweeps along
            // x.
            f.k[1] = wrap32(lower[1] + static_cast<int64_t>(row + 1) * (upper[1] >> 2));
            f.k[2] = wrap32(lower[2] + static_cast<int64_t>(range(2)) * (x + 1) / kStripWidth);
            StructToRGB(p, &f);
        }
    }
    return strip;
}
