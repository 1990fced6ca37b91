// The RGB filter in 16-bit lanes. When no window sum (with the first offset)
// can leave -32767 .. 32767, the sums are formed exactly in 16-bit words, and
// the output byte of every possible sum comes from a table built with the
// 32-bit rules: the division, the second offset with its wrap-around and the
// clamping. With 256-bit vectors the division, offset and clamping run in
// the vectors too, when a check of every possible sum at set-up shows that
// they give the table's bytes.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "farben_internal.h"

#ifdef FARBEN_AVX2
#include <immintrin.h>
#endif
#include "owl/dib.h"

namespace farben_detail {

namespace {

constexpr int kStrip = 1024;  // pixels per strip: the sums of one stay in the first-level cache

// The byte a selected component takes for the window sum q (first offset included).
BYTE finish_byte(int32_t q, int32_t divisor, uint32_t after) {
    const int32_t t = divisor == 0 ? q : div32(q, divisor);
    const int32_t v = static_cast<int32_t>(static_cast<uint32_t>(t) + after);
    return static_cast<BYTE>(v < 0 ? 0 : v > 255 ? 255 : v);
}

int16_t saturate16(int64_t v) { return static_cast<int16_t>(clamp64(v, INT16_MIN, INT16_MAX)); }

// Division, second offset and clamping as the vectors do them on a 16-bit
// sum: t = q, -q or 0, or a multiply-high by `magic` (plus q when the magic
// number needs 16 bits unsigned), shifted, then moved towards 0 for negative
// sums and negated for a negative divisor; then a saturating add of the
// offset and the unsigned saturation to a byte.
struct VectorFinish {
    enum Mode { Same, Negate, Zero, Magic } mode = Same;
    int16_t magic = 0;
    bool add_q = false, negate = false;
    int shift = 0;
    int16_t after = 0;

    int16_t divide(int16_t q) const {
        switch (mode) {
            case Same: return q;
            case Negate: return static_cast<int16_t>(-q);
            case Zero: return 0;
            case Magic: break;
        }
        int16_t hi = static_cast<int16_t>((q * magic) >> 16);
        if (add_q) hi = static_cast<int16_t>(hi + q);
        int16_t t = static_cast<int16_t>((hi >> shift) - (q >> 15));
        return negate ? static_cast<int16_t>(-t) : t;
    }
    BYTE byte(int16_t q) const {
        const int16_t v = saturate16(divide(q) + after);
        return static_cast<BYTE>(v < 0 ? 0 : v > 255 ? 255 : v);
    }
};

// The vector form for the sums qmin .. qmax, when it gives the table's byte
// for every one of them.
bool plan_vector_finish(VectorFinish& f, int32_t divisor, int32_t after, int qmin, int qmax, const BYTE* table) {
    f.after = saturate16(after);
    if (divisor == 0 || divisor == 1) {
        f.mode = VectorFinish::Same;
    } else if (divisor == -1) {
        f.mode = VectorFinish::Negate;
    } else if (divisor > INT16_MAX || divisor < -INT16_MAX) {
        f.mode = VectorFinish::Zero;  // |q| < |divisor|
    } else {
        f.mode = VectorFinish::Magic;
        f.negate = divisor < 0;
        const int32_t d = std::abs(divisor);
        bool found = false;
        for (int shift = 0; shift < 16 && !found; ++shift) {
            const int64_t m = ((int64_t{1} << (16 + shift)) + d - 1) / d;
            if (m >= 65536) break;
            f.magic = static_cast<int16_t>(static_cast<uint16_t>(m));
            f.add_q = m >= 32768;
            f.shift = shift;
            found = true;
            for (int q = qmin; q <= qmax && found; ++q)
                found = f.divide(static_cast<int16_t>(q)) == q / divisor;
        }
        if (!found) return false;
    }
    for (int q = qmin; q <= qmax; ++q)
        if (f.byte(static_cast<int16_t>(q)) != table[q - qmin]) return false;
    return true;
}

struct Tap {
    int row;     // kernel row
    int offset;  // words from the window's first byte
    int16_t weight;
};

// s[j] = first offset + the taps' weighted words, for j < len.
void sum_words(int16_t* __restrict s, const int16_t* const* at, const Tap* taps, int count, int16_t before, int len) {
    for (int j = 0; j < len; ++j) s[j] = before;
    for (int t = 0; t < count; ++t) {
        const int16_t* __restrict p = at[t];
        const int wt = taps[t].weight;
        for (int j = 0; j < len; ++j) s[j] = static_cast<int16_t>(s[j] + wt * p[j]);
    }
}

// d[j] = p[j] for j < n, from j on.
void widen_plain(int16_t* __restrict d, const BYTE* __restrict p, std::size_t j, std::size_t n) {
    for (; j < n; ++j) d[j] = p[j];
}

// Selected bytes from the table, the others kept from the centre pixel.
void finish_by_table(BYTE* __restrict out, const BYTE* __restrict mid, const int16_t* __restrict s,
                     const BYTE* __restrict keep, const BYTE* __restrict table, int qmin, int len) {
    for (int j = 0; j < len; ++j) {
        const BYTE byte = table[s[j] - qmin];
        out[j] = static_cast<BYTE>((byte & ~keep[j]) | (mid[j] & keep[j]));
    }
}

#ifdef FARBEN_AVX2
__attribute__((target("avx2"))) inline __m256i divide_avx2(__m256i q, const VectorFinish& f, __m256i magic) {
    switch (f.mode) {
        case VectorFinish::Same: return q;
        case VectorFinish::Negate: return _mm256_sub_epi16(_mm256_setzero_si256(), q);
        case VectorFinish::Zero: return _mm256_setzero_si256();
        case VectorFinish::Magic: break;
    }
    __m256i hi = _mm256_mulhi_epi16(q, magic);
    if (f.add_q) hi = _mm256_add_epi16(hi, q);
    const __m256i t = _mm256_sub_epi16(_mm256_sra_epi16(hi, _mm_cvtsi32_si128(f.shift)), _mm256_srai_epi16(q, 15));
    return f.negate ? _mm256_sub_epi16(_mm256_setzero_si256(), t) : t;
}

// Taps of one weight follow each other; a group's words are added up first
// and multiplied once (exact: the 16-bit arithmetic wraps, the final sums fit).
struct Group {
    int end;  // one past the group's last tap
    int16_t weight;
};

// acc[v] = first offset + the weighted words at + j + 16 v, for v < V.
template <int V>
__attribute__((target("avx2"))) inline void window_sums_avx2(__m256i* acc, const int16_t* const* at,
                                                             const Group* groups, int group_count, __m256i first,
                                                             int j) {
    #pragma GCC unroll 4
    for (int v = 0; v < V; ++v) acc[v] = first;
    int t = 0;
    for (int g = 0; g < group_count; ++g) {
        __m256i part[V];
        #pragma GCC unroll 4
        for (int v = 0; v < V; ++v) part[v] = _mm256_setzero_si256();
        for (; t < groups[g].end; ++t) {
            const int16_t* p = at[t] + j;
            #pragma GCC unroll 4
            for (int v = 0; v < V; ++v)
                part[v] = _mm256_add_epi16(part[v], _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 16 * v)));
        }
        const int16_t wt = groups[g].weight;
        const __m256i w = _mm256_set1_epi16(wt);
        #pragma GCC unroll 4
        for (int v = 0; v < V; ++v)
            acc[v] = wt == 1    ? _mm256_add_epi16(acc[v], part[v])
                     : wt == -1 ? _mm256_sub_epi16(acc[v], part[v])
                                : _mm256_add_epi16(acc[v], _mm256_mullo_epi16(part[v], w));
    }
}

// The sums and the vector finish, 16 V bytes at a time from j; returns the bytes done.
template <int V>
__attribute__((target("avx2"))) int filter_bytes_avx2(BYTE* out, const BYTE* mid, const int16_t* const* at,
                                                      const Group* groups, int group_count, int16_t before,
                                                      const BYTE* keep, const VectorFinish& f, int j, int len) {
    static_assert(V % 2 == 0, "two vectors of words pack into one of bytes");
    const __m256i first = _mm256_set1_epi16(before), magic = _mm256_set1_epi16(f.magic),
                  after = _mm256_set1_epi16(f.after);
    for (; j + 16 * V <= len; j += 16 * V) {
        __m256i acc[V];
        window_sums_avx2<V>(acc, at, groups, group_count, first, j);
        #pragma GCC unroll 4
        for (int v = 0; v < V; v += 2) {
            const __m256i lo = _mm256_adds_epi16(divide_avx2(acc[v], f, magic), after);
            const __m256i hi = _mm256_adds_epi16(divide_avx2(acc[v + 1], f, magic), after);
            // The pack works within 128-bit halves: put the quarters back in order.
            const __m256i bytes = _mm256_permute4x64_epi64(_mm256_packus_epi16(lo, hi), 0xD8);
            const int b = j + 16 * v;
            const __m256i kept = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(mid + b));
            const __m256i mask = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(keep + b));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + b), _mm256_blendv_epi8(bytes, kept, mask));
        }
    }
    return j;
}

// widen_plain 32 bytes a step; returns the bytes done.
__attribute__((target("avx2"))) std::size_t widen_avx2(int16_t* d, const BYTE* p, std::size_t n) {
    std::size_t j = 0;
    for (; j + 32 <= n; j += 32) {
        const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + j));
        const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + j + 16));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + j), _mm256_cvtepu8_epi16(lo));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + j + 16), _mm256_cvtepu8_epi16(hi));
    }
    return j;
}

// The sums alone into s, 16 words at a time; returns the words done.
__attribute__((target("avx2"))) int sum_words_avx2(int16_t* s, const int16_t* const* at, const Group* groups,
                                                   int group_count, int16_t before, int len) {
    const __m256i first = _mm256_set1_epi16(before);
    int j = 0;
    for (; j + 16 <= len; j += 16) {
        __m256i acc;
        window_sums_avx2<1>(&acc, at, groups, group_count, first, j);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(s + j), acc);
    }
    return j;
}
#endif

}  // namespace

bool rgb_filter_narrow(int k, const int* kernel, const TDib* source, TDib* target, int components, bool vectors) {
    const int kk = k * k;
    int64_t positive = 0, negative = 0;
    for (int i = 0; i < kk; ++i) (kernel[i] > 0 ? positive : negative) += int64_t{kernel[i]} * 255;
    const int64_t before = kernel[kk];
    if (positive - negative + std::abs(before) > INT16_MAX) return false;
    const int qmin = static_cast<int>(negative + before), qmax = static_cast<int>(positive + before);
    const int32_t divisor = kernel[kk + 1];
    const uint32_t after = static_cast<uint32_t>(kernel[kk + 2]);
    std::vector<BYTE> table(static_cast<std::size_t>(qmax - qmin + 1));
    for (int q = qmin; q <= qmax; ++q) table[static_cast<std::size_t>(q - qmin)] = finish_byte(q, divisor, after);

    std::vector<Tap> taps;
    for (int r = 0; r < k; ++r)
        for (int c = 0; c < k; ++c)
            if (kernel[r * k + c] != 0) taps.push_back({r, 3 * c, static_cast<int16_t>(kernel[r * k + c])});
    const int count = static_cast<int>(taps.size());
#ifdef FARBEN_AVX2
    std::stable_sort(taps.begin(), taps.end(), [](const Tap& a, const Tap& b) { return a.weight < b.weight; });
    std::vector<Group> groups;
    for (int t = 0; t < count; ++t)
        if (t + 1 == count || taps[t + 1].weight != taps[t].weight) groups.push_back({t + 1, taps[t].weight});
    const int group_count = static_cast<int>(groups.size());
#endif

    bool avx2 = false, vector_finish = false;
    VectorFinish f;
#ifdef FARBEN_AVX2
    avx2 = vectors && has_avx2();
    vector_finish = avx2 && plan_vector_finish(f, divisor, static_cast<int32_t>(after), qmin, qmax, table.data());
#else
    (void)vectors;
#endif

    const int w = source->Width(), height = source->Height(), h = k >> 1, centre = k - 1 - h, n = w - k + 1;
    const int strip = std::min(n, kStrip);
    // The window's source rows as words, in a ring of k rows.
    const std::size_t row_words = 3 * static_cast<std::size_t>(w);
    std::vector<int16_t> words(static_cast<std::size_t>(k) * row_words);
    auto widen = [&](int y) {
        const BYTE* p = source->GetRow(y);
        int16_t* d = words.data() + static_cast<std::size_t>(y % k) * row_words;
        std::size_t j = 0;
#ifdef FARBEN_AVX2
        if (avx2) j = widen_avx2(d, p, row_words);
#endif
        widen_plain(d, p, j, row_words);
    };
    for (int y = 0; y + 1 < k; ++y) widen(y);
    // Byte b of a pixel is component 2 - b; all bits set where the centre's byte stays.
    std::vector<BYTE> keep(3 * static_cast<std::size_t>(strip));
    for (std::size_t j = 0; j < keep.size(); ++j) keep[j] = (components & (4 >> (j % 3))) ? 0 : 0xFF;
    std::vector<int16_t> sums(3 * static_cast<std::size_t>(strip));
    std::vector<const int16_t*> at(taps.size());
    const int16_t first = static_cast<int16_t>(before);

    for (int y0 = 0; y0 + k <= height; ++y0) {
        widen(y0 + k - 1);
        BYTE* out = target->GetRow(y0 + h) + 3 * h;
        const BYTE* mid = source->GetRow(y0 + centre) + 3 * centre;
        for (int x0 = 0; x0 < n; x0 += strip) {
            const int len = 3 * std::min(strip, n - x0);
            for (int t = 0; t < count; ++t)
                at[t] = words.data() + static_cast<std::size_t>((y0 + taps[t].row) % k) * row_words + 3 * x0 +
                        taps[t].offset;
            BYTE* o = out + 3 * x0;
            const BYTE* m = mid + 3 * x0;
            int done = 0;
#ifdef FARBEN_AVX2
            if (vector_finish) {
                done = filter_bytes_avx2<4>(o, m, at.data(), groups.data(), group_count, first, keep.data(), f, 0, len);
                done = filter_bytes_avx2<2>(o, m, at.data(), groups.data(), group_count, first, keep.data(), f, done,
                                            len);
            }
            if (done < len) {
                for (int t = 0; t < count; ++t) at[t] += done;
                const int summed =
                    avx2 ? sum_words_avx2(sums.data(), at.data(), groups.data(), group_count, first, len - done) : 0;
                for (int t = 0; t < count; ++t) at[t] += summed;
                sum_words(sums.data() + summed, at.data(), taps.data(), count, first, len - done - summed);
            }
#else
            sum_words(sums.data(), at.data(), taps.data(), count, first, len);
#endif
            finish_by_table(o + done, m + done, sums.data(), keep.data() + done, table.data(), qmin,
                            len - done);
        }
    }
    return true;
}

}  // namespace farben_detail
