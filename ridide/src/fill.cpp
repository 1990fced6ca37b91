// Region fill: marks the 4-connected region that matches the seed pixel in
// the caller's byte mask, by repeated passes over the mask (no recursion,
// no work list).
#include <cstdint>

#include "farben/farben.h"
#include "farben_internal.h"
#include "owl/dib.h"

using namespace farben_detail;

namespace {

constexpr char kTested = 2, kInside = 1, kPending = 4;

bool matches(const TFarbSystem* sys, const farb_struct& ref, const farb_struct& t, int components) {
    for (int k = 0; k < 3; ++k) {
        if (!(components & (1 << k)) || sys->upper[k] == 0) continue;
        if (static_cast<int64_t>(t.k[k]) * 16 / sys->upper[k] != static_cast<int64_t>(ref.k[k]) * 16 / sys->upper[k])
            return false;
    }
    return true;
}

}  // namespace

void TFarbSystem::CheckPunkt(farb_struct* ref, unsigned char* pixel, TPoint& position, int width, char* mask,
                             int components) {
    char& m = mask[static_cast<std::size_t>(position.y) * width + position.x];
    if (m != 0) return;
    m = kTested;
    farb_struct t{};
    ConvertToStruct(&t, pixel[2], pixel[1], pixel[0]);
    if (matches(this, *ref, t, components)) m |= kPending | kInside;
}

void TFarbSystem::CheckNeighbors(int stride, farb_struct* ref, unsigned char* pixel, TPoint& position, int width,
                                 int height, char* mask, int components) {
    const int x = position.x, y = position.y;
    if (x > 0) {
        position.x = x - 1;
        position.y = y;
        CheckPunkt(ref, pixel - 3, position, width, mask, components);
    }
    if (y + 1 < height) {
        position.x = x;
        position.y = y + 1;
        CheckPunkt(ref, pixel + stride, position, width, mask, components);
    }
    if (y > 0) {
        position.x = x;
        position.y = y - 1;
        CheckPunkt(ref, pixel - stride, position, width, mask, components);
    }
    if (x + 1 < width) {
        position.x = x + 1;
        position.y = y;
        CheckPunkt(ref, pixel + 3, position, width, mask, components);
    }
}

void TFarbSystem::fill_region(int components, char* mask, long mask_size, TPoint& seed, TDib* picture) {
    dib = picture;
    if (!mask || !true_colour(picture)) return;
    const int w = picture->Width(), h = picture->Height(), stride = picture->Pitch();
    if (mask_size != static_cast<long>(w) * h) return;
    if (seed.x < 0 || seed.y < 0 || seed.x >= w || seed.y >= h) return;
    BYTE* bits = static_cast<BYTE*>(picture->GetBits());
    auto pixel_at = [&](int x, int y) { return bits + static_cast<std::size_t>(y) * stride + 3 * x; };

    farb_struct ref{};
    BYTE* sp = pixel_at(seed.x, seed.y);
    ConvertToStruct(&ref, sp[2], sp[1], sp[0]);
    TPoint pos(seed.x, seed.y);
    CheckPunkt(&ref, sp, pos, w, mask, components);
    pos = TPoint(seed.x, seed.y);
    CheckNeighbors(stride, &ref, sp, pos, w, h, mask, components);

    bool found = true;
    while (found) {
        found = false;
        for (int y = 0; y < h; ++y) {
            char* row = mask + static_cast<std::size_t>(y) * w;
            for (int x = 0; x < w; ++x) {
                if (!(row[x] & kPending)) continue;
                row[x] = static_cast<char>(row[x] & ~kPending);
                found = true;
                TPoint p(x, y);
                CheckNeighbors(stride, &ref, pixel_at(x, y), p, w, h, mask, components);
            }
        }
    }
}

void TFarbSystem::SetFill(int components, char* mask, TPoint& seed, TDib* picture) {
    const long size = picture && picture->IsOK() ? static_cast<long>(picture->Width()) * picture->Height() : 0;
    fill_region(components, mask, size, seed, picture);
}
