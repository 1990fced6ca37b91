// Per-pixel picture operations: posterise, noise, gamma, shift and set,
// mosaic, mixing, logical combination, colour fill and range limits.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <typeinfo>

#include <windows.h>

#include "conversions.h"
#include "farben/farben.h"
#include "farben_internal.h"
#include "owl/dib.h"
#include "win32/memory.h"
#include "win32/services.h"

using namespace farben_detail;

// A null picture gives false, so callers may pass their argument unchecked. The row loops below
// step three bytes per pixel, blue first, and rely on this test having passed.
bool farben_detail::true_colour(const TDib* picture) {
    return picture && picture->IsOK() && picture->BitsPixel() == 24 && picture->NumColors() == 0;
}

// With `pixels` false the TDib is built with UnsetPixels, for a caller that fills in the pixels
// itself. A null or invalid picture gives null, and so does a copy that does not come out valid.
// The caller owns the result.
TDib* farben_detail::copy_once(const TDib* picture, bool pixels) {
    if (!picture || !picture->IsOK()) return nullptr;
    return win32::try_alloc(
        [picture, pixels]() -> TDib* {
            TDib* d = pixels ? new TDib(*picture) : new TDib(*picture, TDib::UnsetPixels);
            if (!d->IsOK()) {
                delete d;
                return nullptr;
            }
            return d;
        },
        1, picture->PackedSize());
}

namespace {

// Calls fn(farb_struct&) for every pixel: converted before, written back after.
template <class Fn>
void each_pixel(TFarbSystem* sys, TDib* picture, Fn&& fn) {
    // The generic lambda is handed the conversion pair `conv` for this colour system. Bytes lie as
    // blue, green, red while `conv.to` takes red first, hence the indexes 2, 1, 0. The pointer is
    // fetched anew for each row, because stepping by three bytes would not cross any padding at a
    // row's end.
    const int w = picture->Width(), h = picture->Height();
    with_conversions(sys, [&](auto conv) {
        farb_struct f{};
        for (int y = 0; y < h; ++y) {
            BYTE* p = picture->GetRow(y);
            for (int x = 0; x < w; ++x, p += 3) {
                conv.to(&f, p[2], p[1], p[0]);
                fn(f);
                conv.back(p, &f);
            }
        }
    });
}

// The same for an fn whose every component depends on that component alone.
// In RGB, where each byte is its own component both ways, that is a table
// per byte.
template <class Fn>
void each_pixel_componentwise(TFarbSystem* sys, TDib* picture, Fn&& fn) {
    // typeid compares the exact class, so a class derived from RGB_Class takes the general path,
    // where its own conversions count. On the table path fn runs 256 times, not once per pixel, so
    // it must give the same result for the same value and keep no state between calls.
    if (typeid(*sys) != typeid(RGB_Class)) return each_pixel(sys, picture, fn);
    BYTE table[3][256];  // by byte position: blue, green, red
    for (int v = 0; v < 256; ++v) {
        // One call serves three tables: v stands in every component, and since none influences
        // another, byte i of the result is right for any pixel whose byte i is v.
        farb_struct f{{v, v, v, 0}};
        fn(f);
        BYTE out[3];
        rgb_to_bgr(out, &f);
        for (int i = 0; i < 3; ++i) table[i][v] = out[i];
    }
    const int w = picture->Width(), h = picture->Height();
    for (int y = 0; y < h; ++y) {
        BYTE* p = picture->GetRow(y);
        for (int x = 0; x < w; ++x, p += 3) {
            p[0] = table[0][p[0]];
            p[1] = table[1][p[1]];
            p[2] = table[2][p[2]];
        }
    }
}

// A copy of a true-colour picture, or null.
TDib* working_copy(TDib* picture) { return true_colour(picture) ? copy_once(picture) : nullptr; }

// Per component: (a * range + 1) >> 8.
void shifts(const TFarbSystem* sys, int a, int32_t d[3]) {
    // With a range of 255, a = 256 gives 65281 >> 8 = 255, the full range, and a = 128 gives 32641
    // >> 8 = 127. The right shift rounds downwards, so a = -1 gives -254 >> 8 = -1. The product is
    // formed in 64 bits, so a large `a` cannot overflow it.
    for (int k = 0; k < 3; ++k) d[k] = wrap32((static_cast<int64_t>(a) * sys->range(k) + 1) >> 8);
}

// Draws 0..32767 from the layer's random hook, or from a generator of this
// call seeded with the time in seconds.
class Draws {
public:
    // The hook belongs to the layer and is not freed here. Without one, two objects made within
    // the same second yield the same sequence.
    Draws() : hook_(win32::random_service()) {
        if (!hook_) state_ = static_cast<uint32_t>(win32_time());
    }
    int next() {
        if (hook_) return hook_->next() & 0x7FFF;
        // The step and the shift are those of the Microsoft C runtime's rand; the unsigned state
        // wraps modulo 2^32 by intent of the formula. The mask on both paths keeps the result
        // non-negative, which the remainder in rausch relies on.
        state_ = state_ * 214013u + 2531011u;
        return static_cast<int>((state_ >> 16) & 0x7FFF);
    }

private:
    win32::RandomService* hook_;
    uint32_t state_ = 0;
};

}  // namespace

// Rounds the chosen components towards zero to a multiple of a step. The step grows with the
// component's upper bound: 255 gives a step of a, 6144 gives 13 a. With a = 50 and the bound 255,
// the value 130 becomes 50 * (130 / 50) = 100.
TDib* TFarbSystem::abstufen(TDib* picture, int components, int a) {
    // A step of zero would divide by zero in the lambda, so such values are turned away before a
    // copy is made.
    if (a <= 0) return nullptr;
    TDib* copy = working_copy(picture);
    if (!copy) return nullptr;
    int64_t step[3];
    for (int k = 0; k < 3; ++k) step[k] = static_cast<int64_t>(a) * ((upper[k] >> 9) + 1);
    each_pixel_componentwise(this, copy, [&](farb_struct& f) {
        for (int k = 0; k < 3; ++k)
            if (components & (1 << k)) f.k[k] = wrap32(step[k] * (f.k[k] / step[k]));
    });
    return copy;
}

// Adds to each chosen component a random multiple of 4 s, where s is 1 for a range of 255 and
// grows with the range. With a = 10, r runs from 0 to 9 and h is 5, so the offsets run from -20 to
// 16 in steps of 4.
TDib* TFarbSystem::rausch(TDib* picture, int components, int a) {
    TDib* copy = working_copy(picture);
    if (!copy) return nullptr;
    int64_t s[3];
    for (int k = 0; k < 3; ++k) s[k] = (range(k) >> 8) + 1;
    const int64_t h = a >> 1;
    Draws draws;
    // This must be the per-pixel loop, not the componentwise one: a table would give equal bytes
    // equal noise over the whole picture. Draws are taken in pixel order and, within a pixel, in
    // component order; a component that is not chosen consumes none, so reordering changes the
    // result for a given hook or seed.
    each_pixel(this, copy, [&](farb_struct& f) {
        for (int k = 0; k < 3; ++k) {
            if (!(components & (1 << k))) continue;
            // The test for zero keeps the remainder from dividing by zero; h is then 0 as well, so
            // the offset is 0.
            const int64_t r = a == 0 ? 0 : draws.next() % a;
            f.k[k] = wrap32(f.k[k] + s[k] * (4 * r - 4 * h));
        }
    });
    return copy;
}

// Builds a table of range + 1 entries with t[i] = range * (i / range)^(1/g), rounded down. It
// starts at 0 and ends at `range`. With range 255 and g = 2, entry 64 is 255 * sqrt(64 / 255) =
// 127.7, stored as 127. A range of 0 gives the single entry 0. The caller frees the table with
// delete[].
int* TFarbSystem::gamma_array(int range, float g) {
    if (range < 0) return nullptr;
    int* t = win32::try_alloc([range]() -> int* { return new int[static_cast<std::size_t>(range) + 1]; }, 1,
                              (static_cast<std::size_t>(range) + 1) * sizeof(int));
    if (!t) return nullptr;
    const double e = 1.0 / static_cast<double>(g);
    t[0] = 0;
    for (int i = 1; i <= range; ++i) {
        const double v = std::min(1.0, std::pow(static_cast<double>(i) / range, e));
        // The small addend keeps a product that should be whole, but came out a hair below it,
        // from being truncated to the number beneath.
        t[i] = static_cast<int>(range * v + 1e-9);
    }
    return t;
}

// The parameter is a percentage around 1: a = 0 gives g = 1, a = 100 gives g = 2. A g that is not
// above zero makes the call fail. The result is returned and also kept in `dib`, so both name the
// same object.
TDib* TFarbSystem::gamma(int components, int a, TDib* picture) {
    dib = working_copy(picture);
    if (!dib) return nullptr;
    const float g = 0.01f * static_cast<float>(a) + 1.0f;
    int* table[3] = {nullptr, nullptr, nullptr};
    bool ok = g > 0.0f;
    // The loop ends at the first table that cannot be had. A null entry later means that the
    // component is not chosen and stays as it is.
    for (int k = 0; ok && k < 3; ++k)
        if (components & (1 << k)) ok = (table[k] = gamma_array(range(k), g)) != nullptr;
    if (!ok) {
        // Some tables may exist already when a later one fails; delete[] on the null entries does
        // nothing.
        for (int* t : table) delete[] t;
        delete dib;
        dib = nullptr;
        return nullptr;
    }
    int64_t top[3];
    for (int k = 0; k < 3; ++k) top[k] = range(k);
    // The clamp keeps the index within the range + 1 entries. Component 0 is used as the index
    // directly, and the marker for no hue is passed over because it is not a position on the
    // scale. The other two are first moved down by their lower bound, so that the table starts at
    // 0, and moved back afterwards.
    each_pixel_componentwise(this, dib, [&](farb_struct& f) {
        if (table[0] && f.k[0] != KEIN_FARBTON) f.k[0] = table[0][clamp64(f.k[0], 0, top[0])];
        for (int k = 1; k < 3; ++k)
            if (table[k]) f.k[k] = table[k][clamp64(static_cast<int64_t>(f.k[k]) - lower[k], 0, top[k])] + lower[k];
    });
    for (int* t : table) delete[] t;
    return dib;
}

// Moves the chosen components by a share of their range, a = 256 being the whole of it.
TDib* TFarbSystem::alter(TDib* picture, int components, int a) {
    TDib* copy = working_copy(picture);
    if (!copy) return nullptr;
    int32_t d[3];
    shifts(this, a, d);
    // With nothing to add, the copy is returned without a round trip through the colour system.
    // That is so for a = 0, where 1 >> 8 is 0, and for a small `a` on a short range: a = 1 with
    // range 100 gives 101 >> 8 = 0.
    if (d[0] == 0 && d[1] == 0 && d[2] == 0) return copy;
    each_pixel_componentwise(this, copy, [&](farb_struct& f) {
        // A pixel without a hue keeps its marker; adding to it would turn the marker into an
        // ordinary number.
        if ((components & 1) && f.k[0] != KEIN_FARBTON) f.k[0] = add32(f.k[0], d[0]);
        if (components & 2) f.k[1] = add32(f.k[1], d[1]);
        if (components & 4) f.k[2] = add32(f.k[2], d[2]);
    });
    return copy;
}

// Gives the chosen components one fixed value for the whole picture, counted from the lower bound;
// component 0 is taken without a bound. Components that are not chosen keep the pixel's own value.
TDib* TFarbSystem::set(TDib* picture, int components, int a) {
    TDib* copy = working_copy(picture);
    if (!copy) return nullptr;
    int32_t d[3];
    shifts(this, a, d);
    each_pixel_componentwise(this, copy, [&](farb_struct& f) {
        if (components & 1) f.k[0] = d[0];
        if (components & 2) f.k[1] = add32(lower[1], d[1]);
        if (components & 4) f.k[2] = add32(lower[2], d[2]);
    });
    return copy;
}

TDib* TFarbSystem::digit(TDib* picture, int components, int a) {
    if (a <= 0) return nullptr;
    TDib* copy = working_copy(picture);
    if (!copy) return nullptr;
    // Cells larger than the picture give one cell, whatever their size.
    const int64_t limit = std::max(copy->Width(), copy->Height());
    // The side of a cell is 2 a, so a = 5 gives cells of 10 x 10. For a = 1000 on a picture of 640
    // x 480 the side is cut to 640, which also bounds the buffer below. Doubling is done in 64
    // bits because 2 a may exceed an int.
    const int n = static_cast<int>(std::min<int64_t>(2 * static_cast<int64_t>(a), limit));
    // The buffer holds one band of n rows in converted form, not the whole picture. The ring links
    // its rows as nodes and refers to `block`, so both must last until digitize returns.
    farb_struct* block = create_array(n, copy->Width());
    ZEILE* ring = block ? create_zeilen_liste(block, n, copy->Width()) : nullptr;
    // Covers the failure of either allocation: without a block no ring is attempted, and delete[]
    // then gets null.
    if (!ring) {
        delete[] block;
        delete copy;
        return nullptr;
    }
    digitize(ring, n, copy, components);
    delete[] ring;
    delete[] block;
    return copy;
}

// Works band by band: n rows are converted into the ring, each cell is replaced by its mean there,
// and the rows are written back before the next band reuses the ring. The ring must hold at least
// n nodes, each as wide as the picture.
void TFarbSystem::digitize(ZEILE* ring, int n, TDib* picture, int components) {
    if (!ring || n <= 0 || !true_colour(picture) || !check_zeilen(ring, n)) return;
    const int w = picture->Width(), h = picture->Height();
    for (int y0 = 0; y0 < h; y0 += n) {
        // The last band and the last cell of a band may be smaller than n. With a height of 25 and
        // n = 10 the bands have 10, 10 and 5 rows, and the divisor below follows the true size.
        const int b = std::min(n, h - y0);
        ZEILE* node = ring;
        for (int i = 0; i < b; ++i, node = node->next) {
            const BYTE* p = picture->GetRow(y0 + i);
            for (int x = 0; x < w; ++x, p += 3) ConvertToStruct(&node->zeile[x], p[2], p[1], p[0]);
        }
        for (int x0 = 0; x0 < w; x0 += n) {
            const int cw = std::min(n, w - x0);
            int64_t sum[4] = {0, 0, 0, 0};
            node = ring;
            for (int i = 0; i < b; ++i, node = node->next)
                for (int x = x0; x < x0 + cw; ++x) {
                    const farb_struct& f = node->zeile[x];
                    // The marker for no hue is not an angle and must not enter the sum.
                    if (f.k[0] != KEIN_FARBTON) sum[0] += f.k[0];
                    sum[1] += f.k[1];
                    sum[2] += f.k[2];
                    sum[3] += f.k[3];
                }
            const int64_t count = static_cast<int64_t>(b) * cw;
            int32_t mean[4];
            for (int k = 0; k < 4; ++k) mean[k] = wrap32(sum[k] / count);
            node = ring;
            for (int i = 0; i < b; ++i, node = node->next)
                for (int x = x0; x < x0 + cw; ++x) {
                    farb_struct& f = node->zeile[x];
                    // The fourth value goes along with component 0, so the two are replaced
                    // together or not at all.
                    if (components & 1) {
                        f.k[0] = mean[0];
                        f.k[3] = mean[3];
                    }
                    if (components & 2) f.k[1] = mean[1];
                    if (components & 4) f.k[2] = mean[2];
                }
        }
        node = ring;
        for (int i = 0; i < b; ++i, node = node->next) {
            BYTE* p = picture->GetRow(y0 + i);
            for (int x = 0; x < w; ++x, p += 3) StructToRGB(p, &node->zeile[x]);
        }
    }
}

namespace {

// Stretches `second` over the whole of `target` (24 bits) with the layer's
// nearest-neighbour stretch: a DIB section of the target's size selected
// into a memory DC, drawn with COLORONCOLOR and source copy, then read back.
bool stretch_into(TDib* target, const TDib* second) {
    // The section takes the target's own header, so its size, depth and row order agree with the
    // target and the bits can be copied back as one block. At 24 bits no colour table is needed
    // behind the header.
    BITMAPINFO bmi{};
    bmi.bmiHeader = *target->GetInfoHeader();
    void* bits = nullptr;
    HDC dc = CreateCompatibleDC(nullptr);
    if (!dc) return false;
    HBITMAP section = CreateDIBSection(dc, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!section || !bits) {
        if (section) DeleteObject(section);
        DeleteDC(dc);
        return false;
    }
    HGDIOBJ old = SelectObject(dc, section);
    SetStretchBltMode(dc, COLORONCOLOR);
    const int ok = StretchDIBitsN(dc, 0, 0, target->Width(), target->Height(), 0, 0, second->Width(),
                                  second->Height(), second->GetBits(),
                                  static_cast<std::size_t>(second->Pitch()) * second->Height(), second->GetInfo(),
                                  DIB_RGB_COLORS, SRCCOPY);
    // The target is touched after a successful stretch and otherwise keeps its pixels.
    if (ok != GDI_ERROR && ok != 0)
        std::memcpy(target->GetBits(), bits, static_cast<std::size_t>(target->Pitch()) * target->Height());
    // GDI does not delete a bitmap that is still selected into a DC, so the old one goes back
    // first; the bitmap and the DC follow.
    SelectObject(dc, old);
    DeleteObject(section);
    DeleteDC(dc);
    return ok != GDI_ERROR && ok != 0;
}

// The mix of one pair of components: (s * a + (40 - a) * e) / 40.
int32_t mix_value(int32_t s, int32_t e, int a) {
    // The weight a counts in fortieths for s: 40 gives s, 0 gives e. With s = 200, e = 100 and a =
    // 10 the result is (2000 + 3000) / 40 = 125.
    return wrap32((static_cast<int64_t>(s) * a + (40 - static_cast<int64_t>(a)) * e) / 40);
}

}  // namespace

// Copies the first picture and stretches the second over it; null when the
// first is not true colour or the stretch fails.
static TDib* mix_prepare(TDib* first, TDib* second) {
    // The second picture may have another depth or a palette, since the stretch converts it; the
    // first sets the size and format of the result.
    if (!true_colour(first) || !second || !second->IsOK()) return nullptr;
    TDib* copy = copy_once(first);
    if (!copy) return nullptr;
    if (!stretch_into(copy, second)) {
        delete copy;
        return nullptr;
    }
    return copy;
}

// For every pixel of the w x h area both pictures share: the pixel of
// `from` and then that of `into` converted, fn(from, into) changing the
// latter, which is written back into `into`.
template <class Fn>
static void each_pixel_pair(TFarbSystem* sys, const TDib* from, TDib* into, int w, int h, Fn&& fn) {
    // The area must fit into both pictures, as the rows are not checked here. `from` is passed to
    // fn as const, so a change meant for the result cannot land in the wrong struct.
    with_conversions(sys, [&](auto conv) {
        farb_struct f{}, t{};
        for (int y = 0; y < h; ++y) {
            const BYTE* pf = from->GetRow(y);
            BYTE* pt = into->GetRow(y);
            for (int x = 0; x < w; ++x, pf += 3, pt += 3) {
                conv.to(&f, pf[2], pf[1], pf[0]);
                conv.to(&t, pt[2], pt[1], pt[0]);
                fn(static_cast<const farb_struct&>(f), t);
                conv.back(pt, &t);
            }
        }
    });
}

// The copy of `first` with `second` stretched over it, mixed pixel by pixel.
template <class Fn>
static TDib* mix_with(TFarbSystem* sys, TDib* first, TDib* second, int a, Fn&& mix_pixel) {
    TDib* copy = mix_prepare(first, second);
    // At a = 40 the stretched second picture is returned as it stands, without conversion and
    // without a look at the components. A failed preparation passes its null on.
    if (!copy || a == 40) return copy;
    each_pixel_pair(sys, first, copy, copy->Width(), copy->Height(), mix_pixel);
    return copy;
}

// In the lambda e is the pixel of the first picture and s that of the stretched second, which also
// receives the result. Components that are not chosen come from the first picture.
TDib* TFarbSystem::mix(TDib* first, TDib* second, int components, int a) {
    return mix_with(this, first, second, a, [&](const farb_struct& e, farb_struct& s) {
        for (int k = 0; k < 3; ++k) s.k[k] = (components & (1 << k)) ? mix_value(s.k[k], e.k[k], a) : e.k[k];
    });
}

TDib* H_Class::mix(TDib* first, TDib* second, int components, int a) {
    return mix_with(this, first, second, a, [&](const farb_struct& e, farb_struct& s) {
        for (int k = 1; k < 3; ++k) s.k[k] = (components & (1 << k)) ? mix_value(s.k[k], e.k[k], a) : e.k[k];
        // Without a hue in the second picture, or with the hue not chosen, the first picture's hue
        // is taken, marker included. If just the first has none, neither branch applies and the
        // second's hue stays unmixed.
        if (!(components & 1) || s.k[0] == KEIN_FARBTON) {
            s.k[0] = e.k[0];
        } else if (e.k[0] != KEIN_FARBTON) {
            // Hues lie on a circle, so a plain mean of two values near its opposite ends would
            // land on the far side. Instead a share of the step between them is added to s: d =
            // 400 with a = 10 adds 400 * 30 / 40 = 300, and a = 40 would add nothing.
            const int64_t d = hue_step(e.k[0], s.k[0]);
            s.k[0] = wrap32(hue_into_closed(s.k[0] + d * (40 - static_cast<int64_t>(a)) / 40));
        }
    });
}

namespace {

// LogicCat in RGB, where each byte is its own component and the operations
// keep bytes in 0..255: byte by byte (blue, green, red), a byte whose
// component is not combined taking the source's value. The rows go eight
// pixels (three words, one period of the byte pattern) at a time.
template <class Op>
void logic_cat_bytes(int components, TDib* target, const TDib* source, int w, int h, Op op) {
    BYTE combine[3];  // by byte position: 0xFF where the component is combined
    // Byte 0 is blue, which is component 2, hence the reversed bit. For components = 1 the array
    // is 0, 0, 0xFF: red is combined, blue and green come from the source.
    for (int i = 0; i < 3; ++i) combine[i] = (components & (1 << (2 - i))) ? 0xFF : 0;
    std::uint64_t mask[3] = {0, 0, 0};
    // 24 is the smallest length that is whole in both pixels and words, so the same three masks
    // fit every group. Byte k % 8 goes into the matching low-to-high place, which agrees with
    // memcpy on a little-endian machine.
    for (int k = 0; k < 24; ++k) mask[k / 8] |= std::uint64_t{combine[k % 3]} << (8 * (k % 8));
    const std::size_t n = static_cast<std::size_t>(w) * 3;
    for (int y = 0; y < h; ++y) {
        const BYTE* ps = source->GetRow(y);
        BYTE* pt = target->GetRow(y);
        std::size_t j = 0;
        for (; j + 24 <= n; j += 24) {
            for (int q = 0; q < 3; ++q) {
                std::uint64_t t, v;
                // memcpy allows loads and stores at addresses that are not multiples of eight.
                std::memcpy(&t, pt + j + 8 * q, 8);
                std::memcpy(&v, ps + j + 8 * q, 8);
                // The operations work bit by bit with no carry, so eight bytes in one word do not
                // disturb each other.
                t = (op(t, v) & mask[q]) | (v & ~mask[q]);
                std::memcpy(pt + j + 8 * q, &t, 8);
            }
        }
        // The rest of the row, up to seven pixels. j is a multiple of 24 on entry, so j % 3 still
        // names the byte position.
        for (; j < n; ++j) {
            const BYTE m = combine[j % 3];
            pt[j] = static_cast<BYTE>((op(pt[j], ps[j]) & m) | (ps[j] & ~m));
        }
    }
}

// The lambdas take `auto` because they are called with 64-bit words and with single bytes. Any
// other op keeps the target's value in the combined components.
void logic_cat_bytes(int components, int op, TDib* target, const TDib* source, int w, int h) {
    switch (op) {
    case 1: return logic_cat_bytes(components, target, source, w, h, [](auto t, auto s) { return t & s; });
    case 2: return logic_cat_bytes(components, target, source, w, h, [](auto t, auto s) { return t | s; });
    case 3: return logic_cat_bytes(components, target, source, w, h, [](auto t, auto s) { return t ^ s; });
    default: return logic_cat_bytes(components, target, source, w, h, [](auto t, auto) { return t; });
    }
}

}  // namespace

// Combines the area both pictures share, counted from the first row and column; target pixels
// beyond it stay as they are. Components that are not chosen are overwritten with the source's.
void TFarbSystem::LogicCat(int components, int op, TDib* target, TDib* source) {
    if (!true_colour(target) || !true_colour(source)) return;
    const int w = std::min(target->Width(), source->Width());
    const int h = std::min(target->Height(), source->Height());
    if (typeid(*this) == typeid(RGB_Class)) return logic_cat_bytes(components, op, target, source, w, h);
    each_pixel_pair(this, source, target, w, h, [&](const farb_struct& s, farb_struct& t) {
        for (int k = 0; k < 3; ++k) {
            if (!(components & (1 << k)))
                t.k[k] = s.k[k];
            else if (op == 1)
                t.k[k] &= s.k[k];
            else if (op == 2)
                t.k[k] |= s.k[k];
            else if (op == 3)
                t.k[k] ^= s.k[k];
        }
        // Once a component has come from the source the fourth value does too; with all three
        // combined the target's own is kept.
        if (components != 7) t.k[3] = s.k[3];
    });
}

// Combines the chosen components with one fixed colour, converted once beforehand. Unlike in
// LogicCat, components that are not chosen keep the picture's value, and an op other than 1 to 3
// writes the colour itself. A null colour gives the unchanged copy.
TDib* TFarbSystem::SetColor(int components, int op, TColor* colour, TDib* picture) {
    dib = working_copy(picture);
    if (!dib || !colour) return dib;
    farb_struct c{};
    ConvertToStruct(&c, colour->Red(), colour->Green(), colour->Blue());
    each_pixel_componentwise(this, dib, [&](farb_struct& t) {
        for (int k = 0; k < 3; ++k) {
            if (!(components & (1 << k))) continue;
            if (op == 1)
                t.k[k] &= c.k[k];
            else if (op == 2)
                t.k[k] |= c.k[k];
            else if (op == 3)
                t.k[k] ^= c.k[k];
            else
                t.k[k] = c.k[k];
        }
    });
    return dib;
}

namespace {

// If several bits are set the lowest wins: components = 6 gives 1. With none of the three set the
// result is -1, on which both LimitCut methods leave the picture alone.
int lowest_component(int components) {
    for (int k = 0; k < 3; ++k)
        if (components & (1 << k)) return k;
    return -1;
}

// A window whose high end is not above its low end runs through the end of the scale and on from
// its start: with low 300 and high 60, the values 330 and 20 are inside and 100 is not. Equal ends
// let everything through.
struct Window {
    int64_t low, high;
    bool inside(int64_t v) const { return high <= low ? (v >= low || v <= high) : (low <= v && v <= high); }
};

// Restores, in `picture`, every pixel whose reference value lies outside.
template <class Test>
void limit_cut(TFarbSystem* sys, TDib* picture, TDib* reference, Test&& inside) {
    if (!true_colour(picture) || !true_colour(reference)) return;
    const int w = std::min(picture->Width(), reference->Width());
    const int h = std::min(picture->Height(), reference->Height());
    farb_struct f{};
    for (int y = 0; y < h; ++y) {
        const BYTE* pr = reference->GetRow(y);
        BYTE* pp = picture->GetRow(y);
        for (int x = 0; x < w; ++x, pr += 3, pp += 3) {
            // The test looks at the reference's pixel, not at the changed one. Restoring copies
            // the three bytes raw, so no conversion can alter them.
            sys->ConvertToStruct(&f, pr[2], pr[1], pr[0]);
            if (!inside(f)) std::memcpy(pp, pr, 3);
        }
    }
}

}  // namespace

void TFarbSystem::LimitCut(TDib* picture, TDib* reference, int components, int low, int high) {
    const int k = lowest_component(components);
    if (k < 0) return;
    // The limits arrive on a scale of 0..255 and are brought to the component's range: with a
    // range of 100, low = 51 becomes 20. The tested value is counted from the lower bound to
    // match, except for component 0.
    const Window win{static_cast<int64_t>(range(k)) * low / 255, static_cast<int64_t>(range(k)) * high / 255};
    const int64_t base = k == 0 ? 0 : lower[k];
    limit_cut(this, picture, reference,
              [&](const farb_struct& f) { return win.inside(static_cast<int64_t>(f.k[k]) - base); });
}

void H_Class::LimitCut(TDib* picture, TDib* reference, int components, int low, int high) {
    const int k = lowest_component(components);
    if (k < 0) return;
    if (k == 0) {
        // For the hue the limits are degrees: with a range of 6144, 60 becomes 1024. Limits such
        // as 330 and 30 select the span across zero through the wrapping window. A pixel without a
        // hue counts as outside and is restored.
        const Window win{static_cast<int64_t>(low) * range(0) / 360, static_cast<int64_t>(high) * range(0) / 360};
        limit_cut(this, picture, reference,
                  [&](const farb_struct& f) { return f.k[0] != KEIN_FARBTON && win.inside(f.k[0]); });
        return;
    }
    const Window win{static_cast<int64_t>(range(k)) * low / 255, static_cast<int64_t>(range(k)) * high / 255};
    // Here the value is compared as it is, with no lower bound taken off.
    limit_cut(this, picture, reference, [&](const farb_struct& f) { return win.inside(f.k[k]); });
}
