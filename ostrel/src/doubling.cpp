// Doubling with and without smoothing. The smoothed doubling works a row
// pair at a time in 16-bit records: each source row is converted once into
// the smoothing space, the interpolations of a strip of the row pair are
// formed and converted back, and the bytes are interleaved into the two
// picture rows. Each of these row routines has a plain reading and one in
// 256-bit lanes, chosen where the processor has them.
#include <algorithm>
#include <cstdint>
#include <cstring>

#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#define OSTREL_AVX2 1
#endif

#include "ostrel/ostrel.h"
#include "ostrel_internal.h"
#include "owl/dib.h"
#include "win32/memory.h"

using ostrel_detail::Lanes;
using ostrel_detail::Smooth;

namespace {

// ---- the smoothing space, one pixel -----------------------------------------------------

inline Smooth smooth_of(const BYTE* p) {
    const int32_t b = p[0], g = p[1], r = p[2];
    const int32_t grey = 2 * (5 * r + 9 * g + 2 * b) + 16 * std::max({r, g, b});
    return {grey, 48 * b - grey, 48 * r - grey};
}

// A record back as bytes B, G, R.
inline void put_smooth(int32_t grey, int32_t bd, int32_t rd, BYTE* p) {
    if (grey >= 12240) {
        p[0] = p[1] = p[2] = 255;
        return;
    }
    const int32_t b = std::clamp(((bd + grey) / 3) >> 4, 0, 255);
    const int32_t r = std::clamp(((rd + grey) / 3) >> 4, 0, 255);
    const int32_t m = std::max(b, r);
    int32_t g = ((grey - 16 * m) / 2 - (2 * b + 5 * r)) / 9;
    if (g > m) g = (grey - 2 * (2 * b + 5 * r)) / 34;
    p[0] = static_cast<BYTE>(b);
    p[1] = static_cast<BYTE>(std::clamp(g, 0, 255));
    p[2] = static_cast<BYTE>(r);
}

bool avx2(Lanes lanes) {
#ifdef OSTREL_AVX2
    static const bool has = __builtin_cpu_supports("avx2");
    return lanes == Lanes::Avx2 && has;
#else
    (void)lanes;
    return false;
#endif
}

// ---- plain readings of the row routines ------------------------------------------------------

void load_row_plain(const BYTE* __restrict p, int16_t* __restrict grey, int16_t* __restrict bd,
                    int16_t* __restrict rd, BYTE* __restrict b, BYTE* __restrict g, BYTE* __restrict r, int from,
                    int w) {
    for (int x = from; x < w; ++x) {
        const Smooth s = smooth_of(p + 3 * x);
        grey[x] = static_cast<int16_t>(s.grey);
        bd[x] = static_cast<int16_t>(s.bd);
        rd[x] = static_cast<int16_t>(s.rd);
        b[x] = p[3 * x];
        g[x] = p[3 * x + 1];
        r[x] = p[3 * x + 2];
    }
}

void inner_rows_plain(int16_t* __restrict across, int16_t* __restrict up, int16_t* __restrict centre,
                      const int16_t* __restrict c, const int16_t* __restrict u, int from, int n) {
    for (int i = from; i < n; ++i) {
        across[i] = static_cast<int16_t>((c[i] + c[i + 1]) >> 1);
        up[i] = static_cast<int16_t>((c[i] + u[i]) >> 1);
        centre[i] = static_cast<int16_t>((c[i] + c[i + 1] + u[i] + u[i + 1]) >> 2);
    }
}

void smooth_to_bytes_plain(const int16_t* __restrict grey, const int16_t* __restrict bd,
                           const int16_t* __restrict rd, BYTE* __restrict ob, BYTE* __restrict og,
                           BYTE* __restrict orr, int from, int n) {
    for (int i = from; i < n; ++i) {
        BYTE p[3];
        put_smooth(grey[i], bd[i], rd[i], p);
        ob[i] = p[0];
        og[i] = p[1];
        orr[i] = p[2];
    }
}

void interleave_plain(BYTE* __restrict out, const BYTE* const* even, const BYTE* const* odd, int from, int n) {
    for (int i = from; i < n; ++i) {
        BYTE* o = out + 6 * i;
        for (int k = 0; k < 3; ++k) {
            o[k] = even[k][i];
            o[3 + k] = odd[k][i];
        }
    }
}

#ifdef OSTREL_AVX2
// ---- the row routines in 256-bit lanes ------------------------------------------------------

// A shuffle mask of 32 bytes, the same in both 128-bit lanes.
struct alignas(32) Mask {
    int8_t b[32];
};
template <class Pick>
constexpr Mask lane_mask(Pick pick) {
    Mask m{};
    for (int i = 0; i < 32; ++i) m.b[i] = static_cast<int8_t>(pick(i % 16));
    return m;
}
__attribute__((target("avx2"))) inline __m256i mask(const Mask& m) {
    return _mm256_load_si256(reinterpret_cast<const __m256i*>(m.b));
}

// Eight pixels a lane: the lane holds 16 bytes from its first pixel (A) and
// 16 from 8 bytes further (B). Component k of pixel j is byte 3j + k, in A
// up to byte 15 and in B beyond; each goes to the low byte of 16-bit lane j.
constexpr Mask pick_component(int k, bool from_b) {
    return lane_mask([k, from_b](int t) {
        if (t & 1) return -1;
        const int at = 3 * (t / 2) + k;
        if (from_b) return at > 15 ? at - 8 : -1;
        return at <= 15 ? at : -1;
    });
}
constexpr Mask kPickA[3] = {pick_component(0, false), pick_component(1, false), pick_component(2, false)};
constexpr Mask kPickB[3] = {pick_component(0, true), pick_component(1, true), pick_component(2, true)};

// Sixteen pixels at p as B, G and R in 16-bit lanes (pixels 0-7 in the low
// lane, 8-15 in the high one), reading the 48 bytes exactly.
__attribute__((target("avx2"))) inline void pixels16(const BYTE* p, __m256i* bgr) {
    const __m256i a = _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))),
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 24)), 1);
    const __m256i b = _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 8))),
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32)), 1);
    for (int k = 0; k < 3; ++k)
        bgr[k] = _mm256_or_si256(_mm256_shuffle_epi8(a, mask(kPickA[k])), _mm256_shuffle_epi8(b, mask(kPickB[k])));
}

// Sixteen 16-bit values 0..255 as 16 bytes in order.
__attribute__((target("avx2"))) inline __m128i bytes16(__m256i v) {
    return _mm256_castsi256_si128(_mm256_permute4x64_epi64(_mm256_packus_epi16(v, v), 0xD8));
}

__attribute__((target("avx2"))) int load_row_avx2(const BYTE* p, int16_t* grey, int16_t* bd, int16_t* rd, BYTE* b,
                                                  BYTE* g, BYTE* r, int w) {
    int x = 0;
    for (; x + 16 <= w; x += 16) {
        __m256i c[3];
        pixels16(p + 3 * x, c);
        const __m256i m = _mm256_max_epi16(_mm256_max_epi16(c[2], c[1]), c[0]);
        const __m256i v = _mm256_add_epi16(
            _mm256_add_epi16(_mm256_mullo_epi16(c[2], _mm256_set1_epi16(10)), _mm256_mullo_epi16(c[1], _mm256_set1_epi16(18))),
            _mm256_add_epi16(_mm256_slli_epi16(c[0], 2), _mm256_slli_epi16(m, 4)));
        const __m256i forty_eight = _mm256_set1_epi16(48);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(grey + x), v);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(bd + x), _mm256_sub_epi16(_mm256_mullo_epi16(c[0], forty_eight), v));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(rd + x), _mm256_sub_epi16(_mm256_mullo_epi16(c[2], forty_eight), v));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(b + x), bytes16(c[0]));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(g + x), bytes16(c[1]));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(r + x), bytes16(c[2]));
    }
    return x;
}

// The records' pair sums fit 16 bits; the mean of four is the mean of the
// two pair means, with one added where both pair sums are odd.
__attribute__((target("avx2"))) int inner_rows_avx2(int16_t* across, int16_t* up, int16_t* centre, const int16_t* c,
                                                    const int16_t* u, int n) {
    const __m256i one = _mm256_set1_epi16(1);
    int i = 0;
    for (; i + 16 <= n; i += 16) {
        const __m256i c0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(c + i));
        const __m256i c1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(c + i + 1));
        const __m256i u0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(u + i));
        const __m256i u1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(u + i + 1));
        const __m256i hc = _mm256_add_epi16(c0, c1), hu = _mm256_add_epi16(u0, u1);
        const __m256i half_c = _mm256_srai_epi16(hc, 1);
        const __m256i odd = _mm256_and_si256(_mm256_and_si256(hc, hu), one);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(across + i), half_c);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(up + i), _mm256_srai_epi16(_mm256_add_epi16(c0, u0), 1));
        _mm256_storeu_si256(
            reinterpret_cast<__m256i*>(centre + i),
            _mm256_srai_epi16(_mm256_add_epi16(_mm256_add_epi16(half_c, _mm256_srai_epi16(hu, 1)), odd), 1));
    }
    return i;
}

// x / d truncated, by multiplication with the high half (div_high).
__attribute__((target("avx2"))) inline __m256i divide(__m256i x, ostrel_detail::Divisor d) {
    const __m256i high = _mm256_mulhi_epi16(x, _mm256_set1_epi16(d.m));
    return _mm256_sub_epi16(_mm256_srai_epi16(high, d.s), _mm256_srai_epi16(x, 15));
}

// put_smooth of 16 records, as B, G, R in 16-bit lanes. B is
// clamp(trunc((bd + grey) / 3) >> 4) = clamp(floor((bd + grey) / 48)): both
// are 0 for a negative sum, and floor(x / 48) = floor(floor(x / 16) / 3).
__attribute__((target("avx2"))) inline __m256i blue_or_red(__m256i v, __m256i d) {
    const __m256i q = _mm256_mulhi_epi16(_mm256_srai_epi16(_mm256_add_epi16(d, v), 4), _mm256_set1_epi16(ostrel_detail::kDiv3.m));
    return _mm256_min_epi16(_mm256_max_epi16(q, _mm256_setzero_si256()), _mm256_set1_epi16(255));
}

__attribute__((target("avx2"))) inline void records_to_bgr(__m256i v, __m256i bd, __m256i rd, __m256i* out) {
    const __m256i zero = _mm256_setzero_si256(), top = _mm256_set1_epi16(255);
    const __m256i b = blue_or_red(v, bd), r = blue_or_red(v, rd);
    const __m256i m = _mm256_max_epi16(b, r);
    const __m256i t = _mm256_add_epi16(_mm256_add_epi16(b, b), _mm256_mullo_epi16(r, _mm256_set1_epi16(5)));
    const __m256i a = _mm256_sub_epi16(v, _mm256_slli_epi16(m, 4));
    const __m256i half = _mm256_srai_epi16(_mm256_sub_epi16(a, _mm256_srai_epi16(a, 15)), 1);
    const __m256i g1 = divide(_mm256_sub_epi16(half, t), ostrel_detail::kDiv9);
    const __m256i g2 = divide(_mm256_sub_epi16(v, _mm256_add_epi16(t, t)), ostrel_detail::kDiv34);
    const __m256i g = _mm256_blendv_epi8(g1, g2, _mm256_cmpgt_epi16(g1, m));
    const __m256i white = _mm256_and_si256(_mm256_cmpgt_epi16(v, _mm256_set1_epi16(12239)), top);
    out[0] = _mm256_or_si256(b, white);
    out[1] = _mm256_or_si256(_mm256_min_epi16(_mm256_max_epi16(g, zero), top), white);
    out[2] = _mm256_or_si256(r, white);
}

__attribute__((target("avx2"))) inline void records_at(const int16_t* grey, const int16_t* bd, const int16_t* rd,
                                                       int i, __m256i* bgr) {
    records_to_bgr(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(grey + i)),
                   _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bd + i)),
                   _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rd + i)), bgr);
}

__attribute__((target("avx2"))) int smooth_to_bytes_avx2(const int16_t* grey, const int16_t* bd, const int16_t* rd,
                                                         BYTE* ob, BYTE* og, BYTE* orr, int n) {
    BYTE* const o[3] = {ob, og, orr};
    int i = 0;
    for (; i + 32 <= n; i += 32) {
        __m256i lo[3], hi[3];
        records_at(grey, bd, rd, i, lo);
        records_at(grey, bd, rd, i + 16, hi);
        for (int k = 0; k < 3; ++k)
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(o[k] + i),
                                _mm256_permute4x64_epi64(_mm256_packus_epi16(lo[k], hi[k]), 0xD8));
    }
    for (; i + 16 <= n; i += 16) {
        __m256i bgr[3];
        records_at(grey, bd, rd, i, bgr);
        for (int k = 0; k < 3; ++k) _mm_storeu_si128(reinterpret_cast<__m128i*>(o[k] + i), bytes16(bgr[k]));
    }
    return i;
}

// Byte t of the 16-byte part q (0..2) of 16 pixels' 48 bytes is component
// (16q + t) % 3 of pixel (16q + t) / 3; the mask of component k picks it
// from that component's 16 bytes.
constexpr Mask place_component(int q, int k) {
    return lane_mask([q, k](int t) { return (16 * q + t) % 3 == k ? (16 * q + t) / 3 : -1; });
}
constexpr Mask kPlace[3][3] = {{place_component(0, 0), place_component(0, 1), place_component(0, 2)},
                               {place_component(1, 0), place_component(1, 1), place_component(1, 2)},
                               {place_component(2, 0), place_component(2, 1), place_component(2, 2)}};

// The three 16-byte parts of the pixels whose components are the lanes of
// c[0..2], in each 128-bit lane.
__attribute__((target("avx2"))) inline void pack_pixels(const __m256i* c, __m256i* part) {
    for (int q = 0; q < 3; ++q)
        part[q] = _mm256_or_si256(_mm256_or_si256(_mm256_shuffle_epi8(c[0], mask(kPlace[q][0])),
                                                  _mm256_shuffle_epi8(c[1], mask(kPlace[q][1]))),
                                  _mm256_shuffle_epi8(c[2], mask(kPlace[q][2])));
}

// 32 pairs a step: the bytes of even and odd pixels side by side give
// pixels 0-15 and 32-47 (low unpacking) and 16-31 and 48-63 (high) in the
// two lanes, whose packed parts are stored in order.
__attribute__((target("avx2"))) int interleave_avx2(BYTE* out, const BYTE* const* even, const BYTE* const* odd,
                                                    int n) {
    int i = 0;
    for (; i + 32 <= n; i += 32) {
        __m256i lo[3], hi[3];
        for (int k = 0; k < 3; ++k) {
            const __m256i e = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(even[k] + i));
            const __m256i o = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(odd[k] + i));
            lo[k] = _mm256_unpacklo_epi8(e, o);
            hi[k] = _mm256_unpackhi_epi8(e, o);
        }
        __m256i a[3], b[3];
        pack_pixels(lo, a);
        pack_pixels(hi, b);
        __m256i* d = reinterpret_cast<__m256i*>(out + 6 * i);
        _mm256_storeu_si256(d, _mm256_permute2x128_si256(a[0], a[1], 0x20));
        _mm256_storeu_si256(d + 1, _mm256_permute2x128_si256(a[2], b[0], 0x20));
        _mm256_storeu_si256(d + 2, _mm256_permute2x128_si256(b[1], b[2], 0x20));
        _mm256_storeu_si256(d + 3, _mm256_permute2x128_si256(a[0], a[1], 0x31));
        _mm256_storeu_si256(d + 4, _mm256_permute2x128_si256(a[2], b[0], 0x31));
        _mm256_storeu_si256(d + 5, _mm256_permute2x128_si256(b[1], b[2], 0x31));
    }
    return i;
}
#endif

// ---- the doubling ------------------------------------------------------------------------

// Each source pixel filling its 2 x 2 block.
void double_up(TDib* big, const TDib* src) {
    const int w = src->Width(), h = src->Height();
    for (int y = 0; y < h; ++y) {
        const BYTE* s = src->GetRow(y);
        BYTE* d0 = big->GetRow(2 * y);
        BYTE* d1 = big->GetRow(2 * y + 1);
        for (int x = 0; x < w; ++x, s += 3) {
            std::memcpy(d0 + 6 * x, s, 3);
            std::memcpy(d0 + 6 * x + 3, s, 3);
        }
        std::memcpy(d1, d0, 6 * static_cast<std::size_t>(w));
    }
}

// A source row in the smoothing space and as bytes, each component a plane
// of the source width.
struct RingRow {
    int16_t* rec[3];  // grey, blue difference, red difference
    BYTE* bytes[3];   // B, G, R
};

// The interpolations of the last source row (c), leaning on the row below
// it (d): row 2y takes up and centre, row 2y + 1 the source and across. Sums
// of eight records leave 16 bits, so they are formed in 32. One row a
// picture, plain only.
void top_rows(int16_t* __restrict across, int16_t* __restrict up, int16_t* __restrict centre,
              const int16_t* __restrict c, const int16_t* __restrict d, int n) {
    for (int i = 0; i < n; ++i) {
        const int32_t c0 = c[i], c1 = c[i + 1], d0 = d[i], d1 = d[i + 1];
        across[i] = static_cast<int16_t>((c0 + c1) >> 1);
        up[i] = static_cast<int16_t>((3 * c0 + d0) >> 2);
        centre[i] = static_cast<int16_t>((3 * c0 + d0 + 3 * c1 + d1) >> 3);
    }
}

// Writes the smoothed doubling of src (at least 2 x 2) into big, every pixel
// of it, with two ring rows of the source width. Row pair y holds row A (the
// source pixels and the means across) and row B (the means up and of four);
// A is row 2y, B row 2y + 1, except in the last pair, which leans on the row
// below and swaps them.
void smooth_doubled(TDib* big, const TDib* src, RingRow lo, RingRow hi, Lanes lanes) {
    using namespace ostrel_detail;
    const int w = src->Width(), h = src->Height(), n = w - 1, x = w - 1;
    constexpr int kStrip = 256;
    alignas(32) int16_t rec[3][3][kStrip];  // across, up, centre; per component
    alignas(32) BYTE bytes[3][3][kStrip];
    const BYTE* const across[3] = {bytes[0][0], bytes[0][1], bytes[0][2]};
    const BYTE* const up[3] = {bytes[1][0], bytes[1][1], bytes[1][2]};
    const BYTE* const centre[3] = {bytes[2][0], bytes[2][1], bytes[2][2]};
    auto load = [&](const RingRow& row, int y) {
        load_row(src->GetRow(y), row.rec[0], row.rec[1], row.rec[2], row.bytes[0], row.bytes[1], row.bytes[2], w,
                 lanes);
    };
    load(lo, 0);
    for (int y = 0; y < h; ++y) {
        const bool top = y + 1 == h;
        if (!top) load(hi, y + 1);
        // Not the last pair: hi is row y + 1. The last: hi holds row y - 1
        // after the swap, lo row y.
        BYTE* const row_a = big->GetRow(top ? 2 * y + 1 : 2 * y);
        BYTE* const row_b = big->GetRow(top ? 2 * y : 2 * y + 1);
        for (int x0 = 0; x0 < n; x0 += kStrip) {
            const int m = std::min(kStrip, n - x0);
            for (int k = 0; k < 3; ++k) {
                const int16_t* c = lo.rec[k] + x0;
                const int16_t* u = hi.rec[k] + x0;
                if (top)
                    top_rows(rec[0][k], rec[1][k], rec[2][k], c, u, m);
                else
                    inner_rows(rec[0][k], rec[1][k], rec[2][k], c, u, m, lanes);
            }
            for (int j = 0; j < 3; ++j)
                smooth_to_bytes(rec[j][0], rec[j][1], rec[j][2], bytes[j][0], bytes[j][1], bytes[j][2], m, lanes);
            const BYTE* const source[3] = {lo.bytes[0] + x0, lo.bytes[1] + x0, lo.bytes[2] + x0};
            interleave(row_a + 6 * x0, source, across, m, lanes);
            interleave(row_b + 6 * x0, up, centre, m, lanes);
        }
        // The last column: row A's pixel 2x leans on its left neighbour, and
        // 2x + 1 keeps the source pixel; row B takes the means of both rows.
        int32_t a[3], b0[3], b1[3];
        for (int k = 0; k < 3; ++k) {
            const int32_t c = lo.rec[k][x], cl = lo.rec[k][x - 1], u = hi.rec[k][x], ul = hi.rec[k][x - 1];
            a[k] = (3 * c + cl) >> 2;
            b0[k] = (3 * c + cl + 3 * u + ul) >> 3;
            b1[k] = (c + u) >> 1;
        }
        put_smooth(a[0], a[1], a[2], row_a + 6 * x);
        for (int k = 0; k < 3; ++k) row_a[6 * x + 3 + k] = lo.bytes[k][x];
        put_smooth(b0[0], b0[1], b0[2], row_b + 6 * x);
        put_smooth(b1[0], b1[1], b1[2], row_b + 6 * x + 3);
        if (!top) std::swap(lo, hi);
    }
}

}  // namespace

// ---- the row routines -------------------------------------------------------------------

ostrel_detail::Smooth ostrel_detail::to_smooth(const BYTE* p) { return smooth_of(p); }

void ostrel_detail::from_smooth(const Smooth& s, BYTE* p) { put_smooth(s.grey, s.bd, s.rd, p); }

void ostrel_detail::load_row(const BYTE* pixels, int16_t* grey, int16_t* bd, int16_t* rd, BYTE* b, BYTE* g, BYTE* r,
                             int w, Lanes lanes) {
    int x = 0;
#ifdef OSTREL_AVX2
    if (avx2(lanes)) x = load_row_avx2(pixels, grey, bd, rd, b, g, r, w);
#endif
    (void)lanes;
    load_row_plain(pixels, grey, bd, rd, b, g, r, x, w);
}

void ostrel_detail::inner_rows(int16_t* across, int16_t* up, int16_t* centre, const int16_t* c, const int16_t* u,
                               int n, Lanes lanes) {
    int i = 0;
#ifdef OSTREL_AVX2
    if (avx2(lanes)) i = inner_rows_avx2(across, up, centre, c, u, n);
#endif
    (void)lanes;
    inner_rows_plain(across, up, centre, c, u, i, n);
}

void ostrel_detail::smooth_to_bytes(const int16_t* grey, const int16_t* bd, const int16_t* rd, BYTE* ob, BYTE* og,
                                    BYTE* orr, int n, Lanes lanes) {
    int i = 0;
#ifdef OSTREL_AVX2
    if (avx2(lanes)) i = smooth_to_bytes_avx2(grey, bd, rd, ob, og, orr, n);
#endif
    (void)lanes;
    smooth_to_bytes_plain(grey, bd, rd, ob, og, orr, i, n);
}

void ostrel_detail::interleave(BYTE* out, const BYTE* const even[3], const BYTE* const odd[3], int n, Lanes lanes) {
    int i = 0;
#ifdef OSTREL_AVX2
    if (avx2(lanes)) i = interleave_avx2(out, even, odd, n);
#endif
    (void)lanes;
    interleave_plain(out, even, odd, i, n);
}

TDib* ostrel_detail::enlarge_lanes(TDib* picture, int smooth, Lanes lanes) {
    if (!true_colour(picture)) return nullptr;
    const int w = picture->Width(), h = picture->Height();
    if (w > INT32_MAX / 2 || h > INT32_MAX / 2) return nullptr;
    // Both doublings write every row whole.
    TDib* big = true_color_dib(2 * w, 2 * h, TDib::UnsetPixels);
    if (!big) return nullptr;
    bool smoothed = false;
    if (smooth && w >= 2 && h >= 2) {
        const std::size_t n = static_cast<std::size_t>(w);
        int16_t* const rec = win32::try_new_array<int16_t>(6 * n, 10);
        BYTE* const bytes = rec ? win32::try_new_array<BYTE>(6 * n, 10) : nullptr;
        if (bytes) {
            RingRow lo{{rec, rec + n, rec + 2 * n}, {bytes, bytes + n, bytes + 2 * n}};
            RingRow hi{{rec + 3 * n, rec + 4 * n, rec + 5 * n}, {bytes + 3 * n, bytes + 4 * n, bytes + 5 * n}};
            smooth_doubled(big, picture, lo, hi, lanes);
            smoothed = true;
        }
        delete[] rec;
        delete[] bytes;
    }
    if (!smoothed) double_up(big, picture);
    return big;
}

TDib* enlarge(TDib* picture, int smooth) { return ostrel_detail::enlarge_lanes(picture, smooth, Lanes::Avx2); }
