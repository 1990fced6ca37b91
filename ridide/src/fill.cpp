// Region fill: marks the 4-connected region that matches the seed pixel in
// the caller's byte mask.
#include <cstdint>
#include <new>
#include <vector>

#include "conversions.h"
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

namespace {

struct FillArea {
    int w, h, stride;
    BYTE* bits;
    BYTE* pixel(int x, int y) const { return bits + static_cast<std::size_t>(y) * stride + 3 * x; }
};

}  // namespace

// The straightforward reading: passes over the mask until one finds nothing
// pending. Pixels marked during a pass are expanded in the same pass when the
// walk reaches them, otherwise in the next.
void farben_detail::fill_by_passes(TFarbSystem* sys, int components, char* mask, TPoint seed, TDib* picture) {
    const FillArea a{picture->Width(), picture->Height(), picture->Pitch(), static_cast<BYTE*>(picture->GetBits())};
    farb_struct ref{};
    BYTE* sp = a.pixel(seed.x, seed.y);
    sys->ConvertToStruct(&ref, sp[2], sp[1], sp[0]);
    TPoint pos(seed.x, seed.y);
    sys->CheckPunkt(&ref, sp, pos, a.w, mask, components);
    pos = TPoint(seed.x, seed.y);
    sys->CheckNeighbors(a.stride, &ref, sp, pos, a.w, a.h, mask, components);
    bool found = true;
    while (found) {
        found = false;
        for (int y = 0; y < a.h; ++y) {
            char* row = mask + static_cast<std::size_t>(y) * a.w;
            for (int x = 0; x < a.w; ++x) {
                if (!(row[x] & kPending)) continue;
                row[x] = static_cast<char>(row[x] & ~kPending);
                found = true;
                TPoint p(x, y);
                sys->CheckNeighbors(a.stride, &ref, a.pixel(x, y), p, a.w, a.h, mask, components);
            }
        }
    }
}

// The same marks through a list of pending pixels: every pixel is tested
// once and every marked pixel expanded once, so the mask ends byte for byte
// as after the passes. Falls back to the passes when the list cannot grow.
static void fill_by_list(TFarbSystem* sys, int components, char* mask, TPoint seed, TDib* picture) {
    const FillArea a{picture->Width(), picture->Height(), picture->Pitch(), static_cast<BYTE*>(picture->GetBits())};
    std::vector<uint32_t> pending;
    try {
        pending.reserve(4096);
    } catch (const std::bad_alloc&) {
        return farben_detail::fill_by_passes(sys, components, mask, seed, picture);
    }
    farb_struct ref{};
    BYTE* sp = a.pixel(seed.x, seed.y);
    sys->ConvertToStruct(&ref, sp[2], sp[1], sp[0]);
    const std::size_t seed_index = static_cast<std::size_t>(seed.y) * a.w + seed.x;
    TPoint pos(seed.x, seed.y);
    sys->CheckPunkt(&ref, sp, pos, a.w, mask, components);
    if (mask[seed_index] & kPending) mask[seed_index] = static_cast<char>(mask[seed_index] & ~kPending);
    // A caller's byte of exactly 4 reads as pending and turns 0 once it is
    // expanded, which makes the outcome depend on the walk: such masks take
    // the passes. Other pending bytes the caller left are expanded as well.
    const std::size_t total = static_cast<std::size_t>(a.w) * a.h;
    for (std::size_t i = 0; i < total; ++i)
        if (mask[i] == kPending) return farben_detail::fill_by_passes(sys, components, mask, seed, picture);
    for (std::size_t i = 0; i < total; ++i) {
        if (!(mask[i] & kPending)) continue;
        mask[i] = static_cast<char>(mask[i] & ~kPending);
        try {
            pending.push_back(static_cast<uint32_t>(i));
        } catch (const std::bad_alloc&) {
            mask[i] = static_cast<char>(mask[i] | kPending);
            for (uint32_t j : pending) mask[j] = static_cast<char>(mask[j] | kPending);
            return farben_detail::fill_by_passes(sys, components, mask, seed, picture);
        }
    }
    // The match classes of the reference, per selected component.
    int64_t ref_class[3] = {0, 0, 0};
    for (int k = 0; k < 3; ++k)
        if (sys->upper[k] != 0) ref_class[k] = static_cast<int64_t>(ref.k[k]) * 16 / sys->upper[k];
    bool complete = true;
    with_conversions(sys, [&](auto conv) {
        // CheckPunkt for one neighbour; a pixel that joins the region is listed.
        auto test = [&](int x, int y) -> bool {
            const std::size_t i = static_cast<std::size_t>(y) * a.w + x;
            if (mask[i] != 0) return true;
            mask[i] = kTested;
            const BYTE* p = a.pixel(x, y);
            farb_struct t{};
            conv.to(&t, p[2], p[1], p[0]);
            for (int k = 0; k < 3; ++k)
                if ((components & (1 << k)) && sys->upper[k] != 0 &&
                    static_cast<int64_t>(t.k[k]) * 16 / sys->upper[k] != ref_class[k])
                    return true;
            mask[i] = kTested | kInside;
            try {
                pending.push_back(static_cast<uint32_t>(i));
            } catch (const std::bad_alloc&) {
                mask[i] = static_cast<char>(mask[i] | kPending);  // left for the passes
                return false;
            }
            return true;
        };
        // CheckNeighbors: left, the next row, the row before, right.
        auto expand = [&](int x, int y) -> bool {
            return (x == 0 || test(x - 1, y)) && (y + 1 >= a.h || test(x, y + 1)) && (y == 0 || test(x, y - 1)) &&
                   (x + 1 >= a.w || test(x + 1, y));
        };
        complete = expand(seed.x, seed.y);
        while (complete && !pending.empty()) {
            const uint32_t i = pending.back();
            pending.pop_back();
            complete = expand(static_cast<int>(i % static_cast<uint32_t>(a.w)),
                              static_cast<int>(i / static_cast<uint32_t>(a.w)));
        }
    });
    if (!complete) {
        // Whatever is still listed must be expanded too: mark it pending again.
        for (uint32_t i : pending) mask[i] = static_cast<char>(mask[i] | kPending);
        farben_detail::fill_by_passes(sys, components, mask, seed, picture);
    }
}

void TFarbSystem::fill_region(int components, char* mask, long mask_size, TPoint& seed, TDib* picture) {
    dib = picture;
    if (!mask || !true_colour(picture)) return;
    const int w = picture->Width(), h = picture->Height();
    if (mask_size != static_cast<long>(w) * h) return;
    if (seed.x < 0 || seed.y < 0 || seed.x >= w || seed.y >= h) return;
    if (static_cast<uint64_t>(w) * static_cast<uint64_t>(h) > UINT32_MAX) {
        farben_detail::fill_by_passes(this, components, mask, seed, picture);
        return;
    }
    fill_by_list(this, components, mask, seed, picture);
}

void TFarbSystem::SetFill(int components, char* mask, TPoint& seed, TDib* picture) {
    const long size = picture && picture->IsOK() ? static_cast<long>(picture->Width()) * picture->Height() : 0;
    fill_region(components, mask, size, seed, picture);
}
