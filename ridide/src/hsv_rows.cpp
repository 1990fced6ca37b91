// HSV conversions of whole rows, components in planes of their own. With
// 256-bit vectors eight pixels go at once; they give exactly what the
// per-pixel conversions give (hsv_to_struct, hsv_to_bgr).
#include <cstdint>

#include "conversions.h"
#include "farben_internal.h"

#ifdef FARBEN_AVX2
#include <immintrin.h>
#endif

namespace farben_detail {

namespace {

void from_bgr_pixels(const unsigned char* p, int from, int n, int32_t* h, int32_t* s, int32_t* v, int32_t* z) {
    for (int x = from; x < n; ++x) {
        farb_struct t{};
        hsv_to_struct(&t, p[3 * x + 2], p[3 * x + 1], p[3 * x]);
        h[x] = t.k[0];
        s[x] = t.k[1];
        v[x] = t.k[2];
        z[x] = t.k[3];
    }
}

void to_bgr_pixels(unsigned char* out, int from, int n, const int32_t* h, const int32_t* s, const int32_t* v) {
    for (int x = from; x < n; ++x) {
        farb_struct t{{h[x], s[x], v[x], 0}};
        hsv_to_bgr(out + 3 * x, &t);
    }
}

#ifdef FARBEN_AVX2
// Eight pixels forward. The two divisions are floor(n / d) for n < 2^18 and
// 1 <= d <= 255: a quotient that is not whole lies at least 1/255 from the
// next integers, far more than single precision's rounding error at these
// sizes, so the truncated float quotient is exact.
__attribute__((target("avx2"))) int from_bgr_avx2(const unsigned char* p, int n, int32_t* h, int32_t* s, int32_t* v,
                                                  int32_t* z) {
    const __m256i pick_b = _mm256_setr_epi8(0, -1, -1, -1, 3, -1, -1, -1, 6, -1, -1, -1, 9, -1, -1, -1, 0, -1, -1, -1,
                                            3, -1, -1, -1, 6, -1, -1, -1, 9, -1, -1, -1);
    const __m256i pick_g = _mm256_add_epi32(pick_b, _mm256_set1_epi32(1));
    const __m256i pick_r = _mm256_add_epi32(pick_b, _mm256_set1_epi32(2));
    const __m256i zero = _mm256_setzero_si256();
    const __m256i kein = _mm256_set1_epi32(KEIN_FARBTON);
    int x = 0;
    // Each group reads 28 bytes from its first pixel.
    for (; x + 10 <= n; x += 8) {
        const unsigned char* q = p + 3 * x;
        const __m256i bytes = _mm256_inserti128_si256(
            _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(q))),
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + 12)), 1);
        const __m256i b = _mm256_shuffle_epi8(bytes, pick_b);
        const __m256i g = _mm256_shuffle_epi8(bytes, pick_g);
        const __m256i r = _mm256_shuffle_epi8(bytes, pick_r);
        const __m256i mx = _mm256_max_epi32(r, _mm256_max_epi32(g, b));
        const __m256i mn = _mm256_min_epi32(r, _mm256_min_epi32(g, b));
        const __m256i d = _mm256_sub_epi32(mx, mn);
        const __m256i grey = _mm256_cmpeq_epi32(d, zero);
        // Saturation: floor(255 d / max); a grey gives 0.
        const __m256 d_f = _mm256_cvtepi32_ps(d);
        const __m256i sat = _mm256_cvttps_epi32(
            _mm256_div_ps(_mm256_cvtepi32_ps(_mm256_mullo_epi32(d, _mm256_set1_epi32(255))),
                          _mm256_cvtepi32_ps(_mm256_max_epi32(mx, _mm256_set1_epi32(1)))));
        // The row of the hue table: by the smallest component (blue first,
        // then red), then by which of the other two is smaller.
        const __m256i b_min = _mm256_cmpeq_epi32(b, mn);
        const __m256i r_min = _mm256_andnot_si256(b_min, _mm256_cmpeq_epi32(r, mn));
        const __m256i g_min = _mm256_andnot_si256(_mm256_or_si256(b_min, r_min), _mm256_set1_epi32(-1));
        const __m256i g_lt_r = _mm256_cmpgt_epi32(r, g), g_lt_b = _mm256_cmpgt_epi32(b, g),
                      r_lt_b = _mm256_cmpgt_epi32(b, r);
        // b min: g < r ? (1024, +, g) : (3072, -, r)
        // r min: g < b ? (5120, -, g) : (3072, +, b)
        // g min: r < b ? (5120, +, r) : (1024, -, b)
        const __m256i first = _mm256_or_si256(_mm256_and_si256(b_min, g_lt_r),
                                              _mm256_or_si256(_mm256_and_si256(r_min, g_lt_b), _mm256_and_si256(g_min, r_lt_b)));
        const __m256i frac = _mm256_blendv_epi8(
            _mm256_blendv_epi8(_mm256_blendv_epi8(b, r, first), _mm256_blendv_epi8(b, g, first), r_min),
            _mm256_blendv_epi8(r, g, first), b_min);
        const __m256i c1024 = _mm256_set1_epi32(1024), c3072 = _mm256_set1_epi32(3072), c5120 = _mm256_set1_epi32(5120);
        const __m256i base = _mm256_blendv_epi8(
            _mm256_blendv_epi8(_mm256_blendv_epi8(c1024, c5120, first), _mm256_blendv_epi8(c3072, c5120, first), r_min),
            _mm256_blendv_epi8(c3072, c1024, first), b_min);
        // The hue climbs from its base in rows (b min, first), (r min, other), (g min, first).
        const __m256i up = _mm256_or_si256(_mm256_and_si256(b_min, first),
                                           _mm256_or_si256(_mm256_andnot_si256(first, r_min), _mm256_and_si256(g_min, first)));
        const __m256i num = _mm256_add_epi32(_mm256_slli_epi32(_mm256_sub_epi32(frac, mn), 10), _mm256_srli_epi32(d, 1));
        const __m256i f = _mm256_cvttps_epi32(
            _mm256_div_ps(_mm256_cvtepi32_ps(num), _mm256_max_ps(d_f, _mm256_set1_ps(1.0f))));
        const __m256i hue = _mm256_blendv_epi8(_mm256_sub_epi32(base, f), _mm256_add_epi32(base, f), up);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(h + x), _mm256_blendv_epi8(hue, kein, grey));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(s + x), _mm256_andnot_si256(grey, sat));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(v + x), mx);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(z + x), zero);
    }
    return x;
}

// Eight pixels back, where every saturation lies in 0..255 and every hue in
// 0..6144 or is KEIN_FARBTON; a group with another value goes pixel by pixel.
__attribute__((target("avx2"))) int to_bgr_avx2(unsigned char* out, int n, const int32_t* h, const int32_t* s,
                                                const int32_t* v) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i kein = _mm256_set1_epi32(KEIN_FARBTON);
    const __m256i c255 = _mm256_set1_epi32(255);
    // Per 128-bit half: four words b | g << 8 | r << 16 into twelve bytes.
    const __m256i pack = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1, 0, 1, 2, 4, 5, 6, 8,
                                          9, 10, 12, 13, 14, -1, -1, -1, -1);
    int x = 0;
    // Each group writes 28 bytes from its first pixel; the four past its
    // own are written again by the next group or the tail.
    for (; x + 10 <= n; x += 8) {
        const __m256i hv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(h + x));
        const __m256i sv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + x));
        const __m256i stored = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(v + x));
        const __m256i no_hue = _mm256_cmpeq_epi32(hv, kein);
        // In range: 0 <= s <= 255, 0 <= h <= 6144 or no hue.
        const __m256i s_out = _mm256_cmpgt_epi32(_mm256_xor_si256(sv, _mm256_set1_epi32(INT32_MIN)),
                                                 _mm256_set1_epi32(INT32_MIN + 255));
        const __m256i h_out = _mm256_andnot_si256(
            no_hue, _mm256_cmpgt_epi32(_mm256_xor_si256(hv, _mm256_set1_epi32(INT32_MIN)),
                                       _mm256_set1_epi32(INT32_MIN + 6144)));
        if (!_mm256_testz_si256(_mm256_or_si256(s_out, h_out), _mm256_set1_epi32(-1))) {
            to_bgr_pixels(out, x, x + 8, h, s, v);
            continue;
        }
        const __m256i val = _mm256_min_epi32(_mm256_max_epi32(stored, zero), c255);
        __m256i m = _mm256_mullo_epi32(_mm256_sub_epi32(c255, sv), val);
        m = _mm256_srli_epi32(_mm256_mullo_epi32(_mm256_add_epi32(m, _mm256_set1_epi32(127)), _mm256_set1_epi32(0x8081)),
                              23);
        const __m256i grey = _mm256_or_si256(no_hue, _mm256_cmpgt_epi32(_mm256_add_epi32(m, _mm256_set1_epi32(1)), stored));
        m = _mm256_min_epi32(m, val);
        const __m256i sector = _mm256_srli_epi32(_mm256_sub_epi32(_mm256_max_epi32(hv, _mm256_set1_epi32(1)),
                                                                  _mm256_set1_epi32(1)),
                                                 10);
        const __m256i centre = _mm256_add_epi32(_mm256_set1_epi32(1024), _mm256_slli_epi32(_mm256_srli_epi32(sector, 1), 11));
        const __m256i f = _mm256_abs_epi32(_mm256_sub_epi32(hv, centre));
        const __m256i mid = _mm256_add_epi32(
            _mm256_srli_epi32(_mm256_add_epi32(_mm256_mullo_epi32(_mm256_sub_epi32(val, m), f), _mm256_set1_epi32(512)), 10),
            m);
        // Sectors where a component is the largest and the smallest; the
        // middle elsewhere.
        const __m256i s0 = _mm256_cmpeq_epi32(sector, zero), s1 = _mm256_cmpeq_epi32(sector, _mm256_set1_epi32(1)),
                      s2 = _mm256_cmpeq_epi32(sector, _mm256_set1_epi32(2)),
                      s3 = _mm256_cmpeq_epi32(sector, _mm256_set1_epi32(3)),
                      s4 = _mm256_cmpeq_epi32(sector, _mm256_set1_epi32(4)),
                      s5 = _mm256_cmpeq_epi32(sector, _mm256_set1_epi32(5));
                const __m256i red = _mm256_blendv_epi8(
            _mm256_blendv_epi8(_mm256_blendv_epi8(mid, m, _mm256_or_si256(s3, s4)), val, _mm256_or_si256(s0, s1)),
            val, grey);
        const __m256i green = _mm256_blendv_epi8(
            _mm256_blendv_epi8(_mm256_blendv_epi8(mid, m, _mm256_or_si256(s0, s5)), val, _mm256_or_si256(s2, s3)),
            val, grey);
        const __m256i blue = _mm256_blendv_epi8(
            _mm256_blendv_epi8(_mm256_blendv_epi8(mid, m, _mm256_or_si256(s1, s2)), val, _mm256_or_si256(s4, s5)),
            val, grey);
        const __m256i words = _mm256_or_si256(blue, _mm256_or_si256(_mm256_slli_epi32(green, 8), _mm256_slli_epi32(red, 16)));
        const __m256i packed = _mm256_shuffle_epi8(words, pack);
        unsigned char* o = out + 3 * x;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm256_castsi256_si128(packed));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 12), _mm256_extracti128_si256(packed, 1));
    }
    return x;
}
#endif

}  // namespace

void hsv_row_from_bgr(const unsigned char* pixels, int n, int32_t* h, int32_t* s, int32_t* v, int32_t* z,
                      bool vectors) {
    int x = 0;
#ifdef FARBEN_AVX2
    if (vectors && has_avx2()) x = from_bgr_avx2(pixels, n, h, s, v, z);
#else
    (void)vectors;
#endif
    from_bgr_pixels(pixels, x, n, h, s, v, z);
}

void hsv_row_to_bgr(unsigned char* out, int n, const int32_t* h, const int32_t* s, const int32_t* v, bool vectors) {
    int x = 0;
#ifdef FARBEN_AVX2
    if (vectors && has_avx2()) x = to_bgr_avx2(out, n, h, s, v);
#else
    (void)vectors;
#endif
    to_bgr_pixels(out, x, n, h, s, v);
}

}  // namespace farben_detail
