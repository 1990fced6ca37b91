// Picture geometry: halving, borders, mirroring, shears and rotation,
// bytewise combination, test pictures and fitting to the screen.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#endif

#include <windows.h>

#include "ostrel/ostrel.h"
#include "ostrel_internal.h"
#include "owl/dib.h"
#include "win32/memory.h"
#include "win32/services.h"

bool ostrel_detail::true_colour(const TDib* d) {
    return d && d->IsOK() && d->BitsPixel() == 24 && d->NumColors() == 0;
}

namespace {

using ostrel_detail::true_colour;

bool has_table(const TDib* d) {
    if (!d || !d->IsOK()) return false;
    const int bpp = d->BitsPixel();
    return (bpp >= 1 && bpp <= 8) || (bpp == 24 && d->NumColors() > 0);
}

inline void copy_pixel(BYTE* to, const BYTE* from) { std::memcpy(to, from, 3); }

// ---- random picks -------------------------------------------------------------------

// 0..32767 from the layer's random hook, or from a generator of this call
// seeded with the time in seconds.
class Draws {
public:
    Draws() : hook_(win32::random_service()) {
        if (!hook_) state_ = static_cast<uint32_t>(win32_time());
    }
    int next() {
        if (hook_) return hook_->next() & 0x7FFF;
        state_ = state_ * 214013u + 2531011u;
        return static_cast<int>((state_ >> 16) & 0x7FFF);
    }

private:
    win32::RandomService* hook_;
    uint32_t state_ = 0;
};

TDib* new_dib(int w, int h, int bpp, const RGBQUAD* colors, int ncolors) {
    return win32::try_alloc(
        [&]() -> TDib* {
            TDib* d = ncolors > 0 ? new TDib(w, h, bpp, colors, ncolors) : new TDib(w, h, bpp);
            if (!d->IsOK()) {
                delete d;
                return nullptr;
            }
            return d;
        },
        1);
}

// ---- shears ---------------------------------------------------------------------------

// A line's shift as whole pixels k and a fraction f in 14-bit units. From
// 2^40 pixels on, everything leaves any line, so k is held there.
struct Split {
    int64_t k;
    int f;
};
Split split_shift(double shift) {
    const double a = std::fabs(shift), whole = std::floor(a);
    if (!(whole < 0x1p40)) return {int64_t{1} << 40, 0};
    return {static_cast<int64_t>(whole), static_cast<int>((a - whole) * 16384 + 0.5)};
}

// out[i] = (a[i] * wa + b[i] * wb + 8192) >> 14 over n bytes (wa, wb at
// most 16384), in fixed blocks the compiler turns into vector code.
void blend_bytes(BYTE* __restrict out, const BYTE* a, const BYTE* b, std::size_t n, int wa, int wb) {
    const int16_t ga = static_cast<int16_t>(wa), gb = static_cast<int16_t>(wb);
    constexpr std::size_t kBlock = 32;
    std::size_t i = 0;
    for (; i + kBlock <= n; i += kBlock)
        for (std::size_t l = 0; l < kBlock; ++l)
            out[i + l] = static_cast<BYTE>((int32_t{a[i + l]} * ga + int32_t{b[i + l]} * gb + 8192) >> 14);
    for (; i < n; ++i) out[i] = static_cast<BYTE>((int32_t{a[i]} * ga + int32_t{b[i]} * gb + 8192) >> 14);
}

// Moves `w` pixels of a row of `len` pixels, starting at x0, by `shift`
// pixels (positive: to the right) in 14-bit steps, leaving black behind.
// Every write is cut to the row.
void shear_row(BYTE* row, int64_t len, int64_t x0, int w, double shift, std::vector<BYTE>& buf) {
    if (shift == 0 || w <= 0) return;
    const auto [k, f] = split_shift(shift);
    const bool right = shift > 0;
    // Destination of j = 0, and the j written inside the row: jlo..jhi.
    const int64_t d0 = f == 0 ? (right ? x0 + k : x0 - k) : (right ? x0 + k : x0 - k - 1);
    const int64_t jmax = f == 0 ? w - 1 : w;
    const int64_t jlo = std::max<int64_t>(0, -d0), jhi = std::min<int64_t>(jmax, len - 1 - d0);
    // The source pixels j = jlo - 1 .. jhi read there, copied before the row
    // changes; those outside the block or the row are black.
    const BYTE* s = nullptr;  // source pixel jlo; s - 3 is pixel jlo - 1
    if (jhi >= jlo) {
        const int64_t n = jhi - jlo + 2;
        buf.resize(static_cast<std::size_t>(3 * n));
        BYTE* const src = buf.data();
        const int64_t s0 = std::max<int64_t>(0, -x0), s1 = std::min<int64_t>(w, len - x0);  // inside both
        const int64_t e0 = std::clamp<int64_t>(s0 - jlo + 1, 0, n), e1 = std::clamp<int64_t>(s1 - jlo + 1, e0, n);
        std::memset(src, 0, static_cast<std::size_t>(3 * e0));
        if (e1 > e0)
            std::memcpy(src + 3 * e0, row + 3 * (x0 + jlo - 1 + e0), static_cast<std::size_t>(3 * (e1 - e0)));
        std::memset(src + 3 * e1, 0, static_cast<std::size_t>(3 * (n - e1)));
        s = src + 3;
    }
    auto blacken = [&](int64_t from, int64_t to) {  // [from, to), cut to the row
        from = std::max<int64_t>(from, 0);
        to = std::min<int64_t>(to, len);
        if (to > from) std::memset(row + 3 * from, 0, static_cast<std::size_t>(3 * (to - from)));
    };
    const int64_t behind = std::min<int64_t>(k, w);
    if (right)
        blacken(x0, x0 + behind);
    else
        blacken(x0 + w - behind, x0 + w);
    if (!s) return;
    BYTE* out = row + 3 * (d0 + jlo);
    const std::size_t bytes = static_cast<std::size_t>(3 * (jhi - jlo + 1));
    if (f == 0)
        std::memcpy(out, s, bytes);
    else if (right)
        blend_bytes(out, s, s - 3, bytes, 16384 - f, f);
    else
        blend_bytes(out, s - 3, s, bytes, 16384 - f, f);
}

// The quarter turns q = 1..3 of a picture, as exact pixel copies
// (counter-clockwise, y up).
TDib* quarter_turns(const TDib* src, int q) {
    const int w = src->Width(), h = src->Height();
    TDib* out = (q == 2) ? true_color_dib(w, h) : true_color_dib(h, w);
    if (!out) return nullptr;
    BYTE* const base = out->GetRow(0);
    const std::ptrdiff_t pitch = out->Pitch();
    for (int y = 0; y < h; ++y) {
        const BYTE* p = src->GetRow(y);
        if (q == 1) {  // (x, y) -> (h - 1 - y, x)
            BYTE* const d = base + 3 * (h - 1 - y);
            for (int x = 0; x < w; ++x) copy_pixel(d + x * pitch, p + 3 * x);
        } else if (q == 2) {  // (x, y) -> (w - 1 - x, h - 1 - y)
            BYTE* const d = base + (h - 1 - y) * pitch;
            for (int x = 0; x < w; ++x) copy_pixel(d + 3 * (w - 1 - x), p + 3 * x);
        } else {  // (x, y) -> (y, w - 1 - x)
            BYTE* const d = base + 3 * y;
            for (int x = 0; x < w; ++x) copy_pixel(d + (w - 1 - x) * pitch, p + 3 * x);
        }
    }
    return out;
}

}  // namespace

// ---- halving ---------------------------------------------------------------------------

TDib* small_dib_mix(TDib* picture) {
    if (!picture || !picture->IsOK() || picture->Width() < 2 || picture->Height() < 2) return nullptr;
    if (has_table(picture)) {
        const int bpp = picture->BitsPixel();
        const bool halves = (bpp == 1 || bpp == 4 || bpp == 8 || bpp == 24) && (picture->Width() >> 4) > 0 &&
                            (picture->Height() >> 3) > 0;
        return halves ? small_dib_fix_random(picture, 4) : nullptr;
    }
    if (picture->BitsPixel() != 24) return nullptr;
    return small_dib_mix_rows(picture->GetRow(0), picture->Pitch(), picture->Width(), picture->Height());
}

namespace {

using ostrel_detail::Lanes;

// d[3x + c] = (a[6x + c] + a[6x + 3 + c] + b[6x + c] + b[6x + 3 + c]) >> 2
// for x < w: the mean of each 2 x 2 block of the row pair a, b. Reads the
// first 6w bytes of each row only.
void halve_pair_plain(BYTE* __restrict d, const BYTE* __restrict a, const BYTE* __restrict b, int w) {
    for (int x = 0; x < w; ++x, d += 3, a += 6, b += 6)
        for (int c = 0; c < 3; ++c) d[c] = static_cast<BYTE>((a[c] + a[c + 3] + b[c] + b[c + 3]) >> 2);
}

#if defined(__GNUC__) && defined(__x86_64__)
// Four pixels of the half come from 24 bytes of each row: their 12 byte
// pairs (6x + c, 6x + 3 + c) lie in bytes 0..15 (the first seven) and 8..23
// (the other five). Shuffled side by side, multiplied by 64 and added in
// pairs, they give 64 times each pair's sum in a 16-bit lane (at most 32640,
// no saturation); added over both rows, a lane holds 64 times a sum of four
// (at most 65280), so its high byte is the mean. The first seven shifted
// into the low bytes, both halves share one vector, and a last shuffle puts
// the 12 bytes in order.
#define OSTREL_PAIRS_LOW 0, 3, 1, 4, 2, 5, 6, 9, 7, 10, 8, 11, 12, 15, -1, -1
#define OSTREL_PAIRS_HIGH 5, 8, 6, 9, 10, 13, 11, 14, 12, 15, -1, -1, -1, -1, -1, -1
#define OSTREL_IN_ORDER 0, 2, 4, 6, 8, 10, 12, 1, 3, 5, 7, 9, -1, -1, -1, -1

// 64 times the sums of the byte pairs `pick` of the 16 bytes at p.
__attribute__((target("ssse3"))) inline __m128i pair_sums(const BYTE* p, __m128i pick) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    return _mm_maddubs_epi16(_mm_shuffle_epi8(v, pick), _mm_set1_epi8(64));
}

// The 12 bytes of four pixels of the half, then four bytes of no meaning.
__attribute__((target("ssse3"))) inline __m128i halve_four_ssse3(const BYTE* a, const BYTE* b) {
    const __m128i low = _mm_setr_epi8(OSTREL_PAIRS_LOW), high = _mm_setr_epi8(OSTREL_PAIRS_HIGH);
    const __m128i s0 = _mm_add_epi16(pair_sums(a, low), pair_sums(b, low));
    const __m128i s1 = _mm_add_epi16(pair_sums(a + 8, high), pair_sums(b + 8, high));
    const __m128i both = _mm_or_si128(_mm_srli_epi16(s0, 8), _mm_and_si128(s1, _mm_set1_epi16(-256)));
    return _mm_shuffle_epi8(both, _mm_setr_epi8(OSTREL_IN_ORDER));
}

// Each step's 16-byte store runs 4 bytes into the next step's pixels, so it
// goes while two more pixels follow; the end is written exactly. Inlined
// into the AVX2 loop's end, to stay in one encoding there.
__attribute__((target("ssse3"), always_inline)) inline void halve_fours(BYTE* d, const BYTE* a, const BYTE* b,
                                                                         int w) {
    int x = 0;
    for (; x + 6 <= w; x += 4)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 3 * x), halve_four_ssse3(a + 6 * x, b + 6 * x));
    if (x + 4 <= w) {
        const __m128i v = halve_four_ssse3(a + 6 * x, b + 6 * x);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(d + 3 * x), v);
        const int32_t rest = _mm_cvtsi128_si32(_mm_srli_si128(v, 8));
        std::memcpy(d + 3 * x + 8, &rest, 4);
        x += 4;
    }
    halve_pair_plain(d + 3 * x, a + 6 * x, b + 6 * x, w - x);
}

__attribute__((target("ssse3"))) void halve_pair_ssse3(BYTE* d, const BYTE* a, const BYTE* b, int w) {
    halve_fours(d, a, b, w);
}

// pair_sums of the 16 bytes at p and of the 16 at p + 24 in the two lanes.
__attribute__((target("avx2"))) inline __m256i pair_sums_two(const BYTE* p, __m256i pick) {
    const __m256i v =
        _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))),
                                _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 24)), 1);
    return _mm256_maddubs_epi16(_mm256_shuffle_epi8(v, pick), _mm256_set1_epi8(64));
}

// Eight pixels a step, the two groups of four in the two 128-bit lanes,
// each lane stored whole: the second lane's store covers the first's four
// bytes of no meaning, and its own four lie in the next step's pixels.
__attribute__((target("avx2"))) void halve_pair_avx2(BYTE* d, const BYTE* a, const BYTE* b, int w) {
    const __m256i low = _mm256_setr_epi8(OSTREL_PAIRS_LOW, OSTREL_PAIRS_LOW);
    const __m256i high = _mm256_setr_epi8(OSTREL_PAIRS_HIGH, OSTREL_PAIRS_HIGH);
    const __m256i in_order = _mm256_setr_epi8(OSTREL_IN_ORDER, OSTREL_IN_ORDER);
    const __m256i high_bytes = _mm256_set1_epi16(-256);
    int x = 0;
    for (; x + 10 <= w; x += 8) {
        const BYTE* p = a + 6 * x;
        const BYTE* q = b + 6 * x;
        const __m256i s0 = _mm256_add_epi16(pair_sums_two(p, low), pair_sums_two(q, low));
        const __m256i s1 = _mm256_add_epi16(pair_sums_two(p + 8, high), pair_sums_two(q + 8, high));
        const __m256i both = _mm256_or_si256(_mm256_srli_epi16(s0, 8), _mm256_and_si256(s1, high_bytes));
        const __m256i m = _mm256_shuffle_epi8(both, in_order);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 3 * x), _mm256_castsi256_si128(m));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 3 * x + 12), _mm256_extracti128_si256(m, 1));
    }
    // The compiler puts no vzeroupper before the tail's call into plain code;
    // with the upper halves left set, every later legacy SSE instruction is slow.
    _mm256_zeroupper();
    halve_fours(d + 3 * x, a + 6 * x, b + 6 * x, w - x);
}

#undef OSTREL_PAIRS_LOW
#undef OSTREL_PAIRS_HIGH
#undef OSTREL_IN_ORDER
#endif

using HalvePair = void (*)(BYTE*, const BYTE*, const BYTE*, int);

HalvePair halve_pair_for(Lanes lanes) {
#if defined(__GNUC__) && defined(__x86_64__)
    static const bool avx2 = __builtin_cpu_supports("avx2"), ssse3 = __builtin_cpu_supports("ssse3");
    if (lanes == Lanes::Avx2 && avx2) return halve_pair_avx2;
    if (lanes != Lanes::Plain && ssse3) return halve_pair_ssse3;
#endif
    (void)lanes;
    return halve_pair_plain;
}

}  // namespace

TDib* ostrel_detail::halve_rows(const BYTE* bottom, std::ptrdiff_t stride, int width, int height, Lanes lanes) {
    return halve_rows_times(bottom, stride, width, height, 1, lanes);
}

TDib* ostrel_detail::halve_rows_times(const BYTE* bottom, std::ptrdiff_t stride, int width, int height, int times,
                                      Lanes lanes) {
    if (!bottom || times < 1) return nullptr;
    // widths[k], heights[k]: the size after k halvings.
    std::vector<int> widths{width}, heights{height};
    for (int k = 0; k < times; ++k) {
        if (widths.back() < 2 || heights.back() < 2) return nullptr;
        widths.push_back(widths.back() >> 1);
        heights.push_back(heights.back() >> 1);
    }
    TDib* out = true_color_dib(widths[times], heights[times], TDib::UnsetPixels);
    if (!out) return nullptr;
    // Two rows for each level between the rows and the result: a row of
    // level k is made from two of level k - 1 when it is needed.
    std::vector<std::vector<BYTE>> rows(2 * static_cast<std::size_t>(times));
    for (int k = 1; k < times; ++k)
        for (int i = 0; i < 2; ++i) rows[2 * static_cast<std::size_t>(k) + i].resize(3 * static_cast<std::size_t>(widths[k]));
    const HalvePair halve_pair = halve_pair_for(lanes);
    struct Levels {
        const BYTE* bottom;
        std::ptrdiff_t stride;
        const std::vector<int>& widths;
        std::vector<std::vector<BYTE>>& rows;
        HalvePair halve_pair;
        // Row r of level k, made into `into` unless k is 0.
        const BYTE* row(int k, int r, BYTE* into) const {
            if (k == 0) return bottom + static_cast<std::ptrdiff_t>(r) * stride;
            const std::size_t below = 2 * static_cast<std::size_t>(k - 1);
            const BYTE* a = row(k - 1, 2 * r, k > 1 ? rows[below].data() : nullptr);
            const BYTE* b = row(k - 1, 2 * r + 1, k > 1 ? rows[below + 1].data() : nullptr);
            halve_pair(into, a, b, widths[k]);
            return into;
        }
    } levels{bottom, stride, widths, rows, halve_pair};
    for (int y = 0; y < heights[times]; ++y) levels.row(times, y, out->GetRow(y));
    return out;
}

TDib* small_dib_mix_rows(const BYTE* bottom, std::ptrdiff_t stride, int width, int height) {
    return ostrel_detail::halve_rows(bottom, stride, width, height, ostrel_detail::Lanes::Avx2);
}

TDib* small_dib_mix_times(TDib* picture, int times, int* tried) {
    if (tried) *tried = 0;
    if (!picture || times < 1) return nullptr;
    if (picture->IsOK() && !has_table(picture) && picture->BitsPixel() == 24) {
        // One pass over the rows; the halving that would fail is the first
        // whose picture is narrower or lower than 2 pixels.
        int w = picture->Width(), h = picture->Height(), done = 0;
        while (done < times && w >= 2 && h >= 2) w >>= 1, h >>= 1, ++done;
        if (tried) *tried = done < times ? done + 1 : times;
        if (done < times) return nullptr;
        return ostrel_detail::halve_rows_times(picture->GetRow(0), picture->Pitch(), picture->Width(),
                                               picture->Height(), times, ostrel_detail::Lanes::Avx2);
    }
    TDib* shown = picture;
    for (int i = 0; i < times && shown; ++i) {
        TDib* half = small_dib_mix(shown);
        if (shown != picture) delete shown;
        shown = half;
        if (tried) ++*tried;
    }
    return shown;
}

TDib* small_dib_fix_random(TDib* picture, int which) {
    if (!picture || !picture->IsOK()) return nullptr;
    const int bpp = picture->BitsPixel();
    const int w = (picture->Width() >> 4) << 3, h = (picture->Height() >> 3) << 2;
    if (w == 0 || h == 0 || (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24))
        return ostrel_detail::new_dib_copy(picture, 1);
    TDib* out = new_dib(w, h, bpp, picture->GetColors(), bpp == 24 ? picture->NumColors() : picture->NumColors());
    if (!out) return nullptr;
    Draws draws;
    const bool random = which >= 4;
    auto pick = [&]() { return random ? draws.next() % 4 : std::max(which, 0); };
    for (int y = 0; y < h; ++y) {
        BYTE* d = out->GetRow(y);
        if (bpp == 24 || bpp == 8) {
            const int size = bpp / 8;
            for (int x = 0; x < w; ++x) {
                const int p = pick();
                const BYTE* s = picture->GetRow(2 * y + (p >> 1)) + size * (2 * x + (p & 1));
                std::memcpy(d + size * x, s, static_cast<std::size_t>(size));
            }
        } else if (bpp == 4) {
            for (int j = 0; j < w / 2; ++j) {
                const int p = pick();
                const BYTE* s = picture->GetRow(2 * y + (p >> 1)) + 2 * j;
                d[j] = (p & 1) ? static_cast<BYTE>((s[0] << 4) | (s[1] & 0x0F))
                               : static_cast<BYTE>((s[0] & 0xF0) | (s[1] >> 4));
            }
        } else {
            for (int j = 0; j < w / 8; ++j) {
                const int p = pick();
                d[j] = picture->GetRow(2 * y + (p >> 1))[2 * j + (p & 1)];
            }
        }
    }
    return out;
}

// ---- border and mirror ----------------------------------------------------------------

TDib* BorderTDib(TDib* picture, TRect border) {
    if (!true_colour(picture)) return nullptr;
    const int64_t dx = static_cast<int64_t>(border.right) - border.left;
    const int64_t dy = static_cast<int64_t>(border.bottom) - border.top;
    if (dx < 0 || dy < 0) return nullptr;
    const int64_t w = picture->Width() + 2 * dx, h = picture->Height() + 2 * dy;
    if (w > INT32_MAX || h > INT32_MAX) return nullptr;
    TDib* out = true_color_dib(static_cast<int>(w), static_cast<int>(h));
    if (!out) return nullptr;
    ausschnitt_copy(out, picture, static_cast<int>(dx), static_cast<int>(dy), 0, 0, picture->Width(),
                    picture->Height());
    return out;
}

TDib* flipflop(TDib* picture, int flags) {
    if (!true_colour(picture)) return nullptr;
    TDib* copy = ostrel_detail::new_dib_copy(picture, 1);
    if (!copy || !(flags & 3)) return copy;
    const int w = picture->Width(), h = picture->Height();
    // Source and target as 24-bit DIB sections in memory DCs.
    BITMAPINFO bmi{};
    bmi.bmiHeader = *picture->GetInfoHeader();
    void* sbits = nullptr;
    void* dbits = nullptr;
    HDC sdc = CreateCompatibleDC(nullptr), ddc = CreateCompatibleDC(nullptr);
    HBITMAP sbm = sdc ? CreateDIBSection(sdc, &bmi, DIB_RGB_COLORS, &sbits, nullptr, 0) : nullptr;
    HBITMAP dbm = ddc ? CreateDIBSection(ddc, &bmi, DIB_RGB_COLORS, &dbits, nullptr, 0) : nullptr;
    const std::size_t bytes = static_cast<std::size_t>(picture->Pitch()) * h;
    bool ok = sbm && dbm && sbits && dbits;
    if (ok) {
        std::memcpy(sbits, picture->GetBits(), bytes);
        HGDIOBJ so = SelectObject(sdc, sbm);
        HGDIOBJ dso = SelectObject(ddc, dbm);
        SetStretchBltMode(ddc, COLORONCOLOR);
        TRect src(0, 0, w, h);
        if (flags & 1) src.Inflate(-w, 0);
        if (flags & 2) src.Inflate(0, -h);
        ok = StretchBlt(ddc, 0, 0, w, h, sdc, src.left, src.top, src.right - src.left, src.bottom - src.top,
                        SRCCOPY);
        SelectObject(sdc, so);
        SelectObject(ddc, dso);
        if (ok) std::memcpy(copy->GetBits(), dbits, bytes);
    }
    if (sbm) DeleteObject(sbm);
    if (dbm) DeleteObject(dbm);
    if (sdc) DeleteDC(sdc);
    if (ddc) DeleteDC(ddc);
    if (!ok) {
        delete copy;
        return nullptr;
    }
    return copy;
}

// ---- shears and rotation ----------------------------------------------------------------

void shear_rows(TDib* picture, double t, int w, int n, int x0, int y0) {
    if (!true_colour(picture) || !std::isfinite(t)) return;
    BYTE* const base = picture->GetRow(0);
    const std::ptrdiff_t pitch = picture->Pitch();
    const int64_t height = picture->Height(), width = picture->Width();
    std::vector<BYTE> buf;
    for (int i = 0; i < n; ++i) {
        const int64_t y = static_cast<int64_t>(y0) + i;
        if (y < 0 || y >= height) continue;
        shear_row(base + y * pitch, width, x0, w, (i - (n - 1) * 0.5) * t, buf);
    }
}

void shear_columns(TDib* picture, double s, int h, int n, int x0, int y0) {
    if (!true_colour(picture) || !std::isfinite(s) || h <= 0) return;
    const int64_t width = picture->Width(), height = picture->Height();
    const int64_t first = std::max<int64_t>(x0, 0), last = std::min<int64_t>(int64_t{x0} + n, width);
    if (first >= last) return;
    BYTE* const base = picture->GetRow(0);
    const std::ptrdiff_t pitch = picture->Pitch();
    // The block's source rows inside the picture: j in [ja, jb).
    const int64_t ja = std::max<int64_t>(0, -int64_t{y0});
    const int64_t jb = std::max(ja, std::min<int64_t>(h, height - y0));
    // Columns are sheared in groups, row by row, separately for the columns
    // moving down (rows upward) and those moving up (rows downward), so that
    // each picture row is read before it is written. The source rows a group
    // still needs are copied into a ring of rows (black outside the block).
    // Groups are narrow enough that their shifts differ by a few hundred rows.
    constexpr int kGroup = 256;
    const double spread = std::fabs(s) * kGroup;
    const int group = spread <= 512 ? kGroup : std::max(1, static_cast<int>(512 * kGroup / spread));
    struct Span {
        int64_t from = 0, count = 0;
        bool has(int64_t y) const { return static_cast<uint64_t>(y - from) < static_cast<uint64_t>(count); }
    };
    // Per column, in picture rows: `fill` the rows computed from the source,
    // `write` all rows written (those outside `fill` read black), `behind`
    // the rows left black. Output row y reads the block rows y - d0 and y - d0 - 1.
    struct Column {
        Span fill, write, behind;
        int64_t d0 = 0;
        int32_t wa = 0, wb = 0;  // weights of the block rows y - d0 and y - d0 - 1
        int dir = 0;             // 1 moving up, -1 moving down, 0 staying
    };
    std::vector<Column> cols(static_cast<std::size_t>(group));
    std::vector<BYTE> ring;
    auto span = [height](int64_t lo, int64_t hi) {
        lo = std::clamp<int64_t>(lo, 0, height);
        hi = std::clamp<int64_t>(hi, lo, height);
        return Span{lo, hi - lo};
    };
    for (int64_t g0 = first; g0 < last; g0 += group) {
        const int count = static_cast<int>(std::min<int64_t>(group, last - g0));
        for (int c = 0; c < count; ++c) {
            Column& col = cols[static_cast<std::size_t>(c)];
            col = Column{};
            const double shift = (static_cast<double>(g0 + c - x0) - (n - 1) * 0.5) * s;
            if (shift == 0) continue;
            const auto [k, f] = split_shift(shift);
            const bool up = shift > 0;
            const int64_t behind = std::min<int64_t>(k, h);
            const int64_t b0 = up ? int64_t{y0} : int64_t{y0} + h - behind;
            const int64_t d0 = f == 0 ? (up ? y0 + k : y0 - k) : (up ? y0 + k : y0 - k - 1);
            const int64_t jmax = f == 0 ? h - 1 : h;
            col.behind = span(b0, b0 + behind);
            col.write = span(d0, d0 + jmax + 1);
            col.fill = span(d0 + ja, d0 + std::min(jb, jmax) + 1);
            col.d0 = d0;
            col.dir = up ? 1 : -1;
            if (f == 0)
                col.wa = 16384;
            else if (up)
                col.wa = 16384 - f, col.wb = f;
            else
                col.wa = f, col.wb = 16384 - f;
        }
        for (const int dir : {-1, 1}) {
            // The group's columns of this direction are one run [c0, c1).
            int c0 = count, c1 = 0;
            int64_t ylo = height, yhi = 0, dmin = INT64_MAX, dmax = INT64_MIN;
            for (int c = 0; c < count; ++c) {
                const Column& col = cols[static_cast<std::size_t>(c)];
                if (col.dir != dir) continue;
                c0 = std::min(c0, c);
                c1 = c + 1;
                dmin = std::min(dmin, col.d0);
                dmax = std::max(dmax, col.d0);
                for (const Span& sp : {col.behind, col.write})
                    if (sp.count) {
                        ylo = std::min(ylo, sp.from);
                        yhi = std::max(yhi, sp.from + sp.count);
                    }
            }
            if (c0 >= c1 || ylo >= yhi) continue;
            // Block row j lives in ring row j & mask; rows of `stride` bytes.
            const std::size_t rowbytes = 3 * static_cast<std::size_t>(count);
            const int shift_bits = std::bit_width(rowbytes - 1);
            const std::size_t stride = std::size_t{1} << shift_bits;
            const uint64_t rows = std::bit_ceil(static_cast<uint64_t>(dmax - dmin + 2));
            const uint64_t mask = rows - 1;
            ring.resize(static_cast<std::size_t>(rows) * stride);
            BYTE* const ring0 = ring.data();
            auto load = [&](int64_t j) {
                BYTE* d = ring0 + ((static_cast<uint64_t>(j) & mask) << shift_bits);
                if (j < ja || j >= jb)
                    std::memset(d, 0, rowbytes);
                else
                    std::memcpy(d, base + (y0 + j) * pitch + 3 * g0, rowbytes);
            };
            auto pixel = [&](const Column& col, int c, int64_t y, BYTE* o) {
                const uint64_t j = static_cast<uint64_t>(y - col.d0);
                const BYTE* p = ring0 + ((j & mask) << shift_bits) + 3 * c;        // block row j
                const BYTE* q = ring0 + (((j - 1) & mask) << shift_bits) + 3 * c;  // and j - 1
                const int32_t a = col.wa, b = col.wb;
                o[0] = static_cast<BYTE>((p[0] * a + q[0] * b + 8192) >> 14);
                o[1] = static_cast<BYTE>((p[1] * a + q[1] * b + 8192) >> 14);
                o[2] = static_cast<BYTE>((p[2] * a + q[2] * b + 8192) >> 14);
            };
            // Rows where every column of the run is computed from the source
            // take a loop without tests; the rows around them test each column.
            int64_t core_lo = ylo, core_hi = yhi;
            for (int c = c0; c < c1; ++c) {
                const Span& fill = cols[static_cast<std::size_t>(c)].fill;
                core_lo = std::max(core_lo, fill.from);
                core_hi = std::min(core_hi, fill.from + fill.count);
            }
            if (core_hi < core_lo) core_hi = core_lo;
            auto row = [&](int64_t y) {
                BYTE* const out = base + y * pitch + 3 * g0;
                if (y >= core_lo && y < core_hi) {
                    for (int c = c0; c < c1; ++c) pixel(cols[static_cast<std::size_t>(c)], c, y, out + 3 * c);
                    return;
                }
                for (int c = c0; c < c1; ++c) {
                    const Column& col = cols[static_cast<std::size_t>(c)];
                    BYTE* o = out + 3 * c;
                    if (col.fill.has(y))
                        pixel(col, c, y, o);
                    else if (col.write.has(y) || col.behind.has(y))
                        o[0] = o[1] = o[2] = 0;
                }
            };
            // Output row y reads block rows y - dmax - 1 .. y - dmin; each is
            // loaded before its picture row is written.
            if (dir < 0) {
                int64_t next = std::max(ja - 1, ylo - dmax - 1);
                for (int64_t y = ylo; y < yhi; ++y) {
                    for (const int64_t top = std::min(jb, y - dmin); next <= top; ++next) load(next);
                    row(y);
                }
            } else {
                int64_t next = std::min(jb, yhi - 1 - dmin);
                for (int64_t y = yhi - 1; y >= ylo; --y) {
                    for (const int64_t bottom = std::max(ja - 1, y - dmax - 1); next >= bottom; --next) load(next);
                    row(y);
                }
            }
        }
    }
}

namespace {

constexpr double kPi = 3.14159265358979323846;

TDib* shear_picture(TDib* picture, double a, double b) {
    if (!true_colour(picture)) return nullptr;
    const double t = -std::tan(a * kPi / 180 * 0.5), s = std::sin(b * kPi / 180);
    if (!std::isfinite(t) || !std::isfinite(s)) return nullptr;
    const int w = picture->Width(), h = picture->Height();
    const double cxd = std::ceil(std::fabs(t) * (h - 1));
    const double cyd = std::floor(std::ceil(std::fabs(s) * (w + cxd - 1)) / 2);
    if (cxd > 200 || cyd > 100) {
        TDib* half = small_dib_mix(picture);
        if (!half) return nullptr;
        TDib* result = half->Width() < w ? shear_picture(half, a, b) : nullptr;
        delete half;
        return result;
    }
    const int cx = static_cast<int>(cxd), cy = static_cast<int>(cyd);
    const int wp = w + cx;
    TDib* out = BorderTDib(picture, TRect(0, 0, cx, cy + 1));
    if (!out) return nullptr;
    shear_rows(out, t, w, h, cx, cy + 1);
    shear_columns(out, s, h, wp, (out->Width() - wp) >> 1, cy + 1);
    return out;
}

}  // namespace

TDib* ShearTDib(TDib* picture, double a, double b) { return shear_picture(picture, a, b); }

TDib* RotateTDib(TDib* picture, double angle) {
    if (!true_colour(picture) || !std::isfinite(angle)) return nullptr;
    if (std::fabs(angle) > 3600) angle = std::fmod(angle, 360.0);
    while (angle < -45) angle += 360;
    int q = 0;
    while (angle > 45) {
        angle -= 90;
        ++q;
    }
    q %= 4;
    const double t = -std::tan(angle * kPi / 180 * 0.5), s = std::sin(angle * kPi / 180);
    if (t == 0 || s == 0) return q == 0 ? ostrel_detail::new_dib_copy(picture, 1) : quarter_turns(picture, q);
    // Without a quarter turn the picture itself is bordered.
    TDib* turned = q == 0 ? picture : quarter_turns(picture, q);
    if (!turned) return nullptr;
    const int w = turned->Width(), h = turned->Height();
    const double cxd = std::ceil(std::fabs(t) * (h - 1));
    const double cyd = std::floor(std::ceil(std::fabs(s) * (w + cxd - 1)) / 2);
    if (cxd > INT32_MAX / 4 || cyd > INT32_MAX / 4) {
        if (turned != picture) delete turned;
        return nullptr;
    }
    const int cx = static_cast<int>(cxd), cy = static_cast<int>(cyd);
    const int wp = w + cx;
    TDib* out = BorderTDib(turned, TRect(0, 0, cx, cy + 1));
    if (turned != picture) delete turned;
    if (!out) return nullptr;
    const int bw = out->Width(), bh = out->Height();
    shear_rows(out, t, w, h, cx, (bh - h) >> 1);
    shear_columns(out, s, h, wp, (bw - wp) >> 1, cy + 1);
    shear_rows(out, t, wp, bh - 2, (bw - wp) >> 1, 1);
    return out;
}

// ---- combination, test pictures, fitting ------------------------------------------------

void log_dib(TDib* target, TDib* source, int op) {
    if (!true_colour(target) || !true_colour(source) || op < 1 || op > 3) return;
    const int w = std::min(target->Width(), source->Width());
    const int h = std::min(target->Height(), source->Height());
    for (int y = 0; y < h; ++y) {
        BYTE* d = target->GetRow(y);
        const BYTE* s = source->GetRow(y);
        for (int i = 0; i < 3 * w; ++i) {
            if (op == 1)
                d[i] &= s[i];
            else if (op == 2)
                d[i] |= s[i];
            else
                d[i] ^= s[i];
        }
    }
}

TDib* testbild(int kind) {
    constexpr int kSize = 240;
    TDib* pic = true_color_dib(kSize, kSize);
    if (!pic) return nullptr;
    if (kind < 0 || kind > 7) kind = 0;
    for (int y = 0; y < kSize; ++y) {
        BYTE* p = pic->GetRow(y);
        const int r = 239 - y;
        for (int x = 0; x < kSize; ++x, p += 3) {
            const int c = 239 - x;
            const int dr = r - 120, dc = c - 120;
            if (kind <= 4) {
                ostrel_detail::Smooth s{};
                switch (kind) {
                    case 0: s = {std::abs(dr * dc) / 2 % 12240, 48 * (r + c) / 2 - 6000, 48 * std::abs(dr) * 2 - 6000}; break;
                    case 1: s = {(dr * dr + dc * dc) / 3 % 12240, 48 * c - 6000, 48 * r - 6000}; break;
                    case 2: s = {51 * (r + c) / 2, 40 * std::abs(dc) - 2400, 40 * std::abs(dr) - 2400}; break;
                    case 3: s = {6120 + 20 * dr, std::abs(dr * dc) / 3 - 2400, -std::abs(dr * dc) / 3}; break;
                    default: s = {std::abs(dr) * 50 + std::abs(dc) * 50, 30 * dc, 30 * dr}; break;
                }
                ostrel_detail::from_smooth(s, p);
                if (kind == 3) p[0] = static_cast<BYTE>(256 * r / 240);
                if (kind == 4) p[1] = static_cast<BYTE>(p[1] + (std::abs(dr) + std::abs(dc)) / 2);
            } else if (kind == 5) {
                p[0] = static_cast<BYTE>(x);
                p[1] = static_cast<BYTE>(y);
                p[2] = static_cast<BYTE>((x / 30 + y / 30) % 2 ? 255 : 0);
            } else if (kind == 6) {
                const int v = ((x / 15) ^ (y / 15)) & 1 ? 255 : 0;
                p[0] = p[1] = p[2] = static_cast<BYTE>(v);
            } else {
                const int blue = std::abs((120 - r) * (120 - c)) / 60;
                const int green = std::abs(60 - blue / 2) * 2;
                const int red = std::abs(60 - c / 3) * 3;
                p[0] = static_cast<BYTE>(blue);
                p[1] = static_cast<BYTE>(green);
                p[2] = static_cast<BYTE>(red);
            }
        }
    }
    return pic;
}

TDib* check_dib_size(TDib* picture) {
    if (!picture || !picture->IsOK() || !picture->GetInfoHeader()) return nullptr;
    const win32::ScreenInfo screen = win32::screen_info();
    int reduce = 0;
    if (screen.depth > 0 && screen.depth < 8) reduce = 3 - std::bit_width(static_cast<unsigned>(screen.depth)) + 1;
    const int64_t wlimit = (2 * static_cast<int64_t>(screen.width)) >> reduce;
    const int64_t hlimit = (2 * static_cast<int64_t>(screen.height)) >> reduce;
    TDib* current = picture;
    auto halve_while = [&](auto too_big) {
        while (too_big(current)) {
            TDib* half = small_dib_mix(current);
            if (!half || !half->IsOK()) {
                delete half;
                break;
            }
            delete current;
            current = half;
        }
    };
    halve_while([&](const TDib* d) { return d->Width() >= wlimit; });
    halve_while([&](const TDib* d) { return d->Height() >= hlimit; });
    return current;
}
