// Region fill: marks the 4-connected region that matches the seed pixel in
// the caller's byte mask.
#include <algorithm>
#include <cstdint>
#include <new>
#include <type_traits>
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

// The same marks by runs. A pixel that joins the region is marked pending at
// once; a pending run of a row is expanded as a whole: grown left and right
// over pending and newly matching pixels (which tests its two ends), then
// the rows below and above are tested along it. The mask ends byte for byte
// as after the passes, since every pixel is tested once and every pixel of
// the region expanded once, whatever the order. Only the first pixel of each
// new run is listed; a run stays listed until it is expanded, so a pending
// pixel always belongs to a run with a listed pixel, and when the list
// cannot grow the passes finish from the marks.
static void fill_by_runs(TFarbSystem* sys, int components, char* mask, TPoint seed, TDib* picture) {
    const FillArea a{picture->Width(), picture->Height(), picture->Pitch(), static_cast<BYTE*>(picture->GetBits())};
    const std::size_t total = static_cast<std::size_t>(a.w) * a.h;
    // A caller's byte of exactly 4 reads as pending and turns 0 once it is
    // expanded, which makes the outcome depend on the walk: such masks take
    // the passes.
    if (std::find(mask, mask + total, kPending) != mask + total)
        return farben_detail::fill_by_passes(sys, components, mask, seed, picture);
    struct Run {
        int x, y;
    };
    std::vector<Run> listed;
    bool listing = true;
    auto list = [&](int x, int y) {
        if (!listing) return;
        try {
            listed.push_back({x, y});
        } catch (const std::bad_alloc&) {
            listing = false;
        }
    };
    // Other pending bytes the caller left are expanded as well.
    for (std::size_t i = 0; i < total; ++i)
        if (mask[i] & kPending) list(static_cast<int>(i % a.w), static_cast<int>(i / a.w));
    farb_struct ref{};
    const BYTE* sp = a.pixel(seed.x, seed.y);
    sys->ConvertToStruct(&ref, sp[2], sp[1], sp[0]);
    // The match classes of the reference, per selected component.
    int64_t ref_class[3] = {0, 0, 0};
    bool compared[3];
    for (int k = 0; k < 3; ++k) {
        compared[k] = (components & (1 << k)) && sys->upper[k] != 0;
        if (compared[k]) ref_class[k] = static_cast<int64_t>(ref.k[k]) * 16 / sys->upper[k];
    }
    with_conversions(sys, [&](auto conv) {
        // Without compared components every pixel matches; the six classes'
        // conversions need not run then.
        const bool convert =
            compared[0] || compared[1] || compared[2] || std::is_same_v<decltype(conv), VirtualConv>;
        // CheckPunkt for a pixel whose mask byte is 0; true when it joins the region.
        auto test = [&](char& m, int x, int y) -> bool {
            m = kTested;
            if (convert) {
                const BYTE* p = a.pixel(x, y);
                farb_struct t{};
                conv.to(&t, p[2], p[1], p[0]);
                for (int k = 0; k < 3; ++k)
                    if (compared[k] && static_cast<int64_t>(t.k[k]) * 16 / sys->upper[k] != ref_class[k]) return false;
            }
            m = kTested | kInside | kPending;
            return true;
        };
        auto row = [&](int y) { return mask + static_cast<std::size_t>(y) * a.w; };
        // The seed: CheckPunkt, then CheckNeighbors (left, below, above, right).
        char* sr = row(seed.y);
        if (sr[seed.x] == 0) test(sr[seed.x], seed.x, seed.y);
        sr[seed.x] = static_cast<char>(sr[seed.x] & ~kPending);
        const int nx[4] = {seed.x - 1, seed.x, seed.x, seed.x + 1}, ny[4] = {seed.y, seed.y + 1, seed.y - 1, seed.y};
        for (int i = 0; i < 4; ++i) {
            if (nx[i] < 0 || nx[i] >= a.w || ny[i] < 0 || ny[i] >= a.h) continue;
            char& m = row(ny[i])[nx[i]];
            if (m == 0 && test(m, nx[i], ny[i])) list(nx[i], ny[i]);
        }
        while (listing && !listed.empty()) {
            const Run run = listed.back();
            listed.pop_back();
            char* r = row(run.y);
            if (!(r[run.x] & kPending)) continue;  // expanded with another run
            auto joins = [&](int x) { return (r[x] & kPending) || (r[x] == 0 && test(r[x], x, run.y)); };
            int left = run.x, right = run.x;
            while (left > 0 && joins(left - 1)) --left;
            while (right + 1 < a.w && joins(right + 1)) ++right;
            for (int x = left; x <= right; ++x) r[x] = static_cast<char>(r[x] & ~kPending);
            for (int y : {run.y + 1, run.y - 1}) {
                if (y < 0 || y >= a.h) continue;
                char* n = row(y);
                bool in_run = false;  // the pixel to the left is pending
                for (int x = left; x <= right; ++x) {
                    if (n[x] == 0) {
                        if (test(n[x], x, y)) {
                            if (!in_run) list(x, y);
                            in_run = true;
                        } else {
                            in_run = false;
                        }
                    } else {
                        in_run = (n[x] & kPending) != 0;
                    }
                }
            }
        }
    });
    if (!listing) farben_detail::fill_by_passes(sys, components, mask, seed, picture);
}

void TFarbSystem::fill_region(int components, char* mask, long mask_size, TPoint& seed, TDib* picture) {
    dib = picture;
    if (!mask || !true_colour(picture)) return;
    const int w = picture->Width(), h = picture->Height();
    if (mask_size != static_cast<long>(w) * h) return;
    if (seed.x < 0 || seed.y < 0 || seed.x >= w || seed.y >= h) return;
    fill_by_runs(this, components, mask, seed, picture);
}

void TFarbSystem::SetFill(int components, char* mask, TPoint& seed, TDib* picture) {
    const long size = picture && picture->IsOK() ? static_cast<long>(picture->Width()) * picture->Height() : 0;
    fill_region(components, mask, size, seed, picture);
}
