// Helpers shared by farben's sources.
#pragma once

#include <cstdint>

// 256-bit vector paths (their sources include <immintrin.h>).
#if defined(__x86_64__) && defined(__GNUC__)
#define FARBEN_AVX2 1
#endif

namespace farben_detail {

#ifdef FARBEN_AVX2
// Whether the processor has 256-bit integer vectors.
inline bool has_avx2() {
    static const bool yes = __builtin_cpu_supports("avx2");
    return yes;
}
#endif

constexpr int64_t clamp64(int64_t v, int64_t lo, int64_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Keeps the low 32 bits (two's complement), as a 32-bit register would.
constexpr int32_t wrap32(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }

// Wrap-around 32-bit arithmetic, computed unsigned.
constexpr int32_t add32(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
constexpr int32_t sub32(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
constexpr int32_t mul32(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}
// Truncating division; INT_MIN / -1 gives INT_MIN. b must not be 0.
constexpr int32_t div32(int32_t a, int32_t b) {
    if (b == -1) return static_cast<int32_t>(0u - static_cast<uint32_t>(a));
    return a / b;
}

// Hue brought into 0..6144 by whole turns.
int64_t hue_wrap_closed(int64_t h);

}  // namespace farben_detail

class TDib;
class TFarbSystem;
class TPoint;

namespace farben_detail {

// 24 bits per pixel without a colour table.
bool true_colour(const TDib* picture);
// A copy made with the class library's copy constructor, one attempt;
// without `pixels` only the form, header and table are copied.
TDib* copy_once(const TDib* picture, bool pixels = true);

// The region fill by repeated passes over the mask (the reference that the
// faster traversal of SetFill must match byte for byte). The seed lies
// inside the picture and the mask has width x height bytes.
void fill_by_passes(TFarbSystem* sys, int components, char* mask, TPoint seed, TDib* picture);

// The RGB filter of a k x k kernel (weights, offset, divisor, offset) from
// `source` into a different `target` of its size, k within both sides, when
// no window sum with the first offset can leave 16 bits; false, and nothing
// written, otherwise. `vectors` allows 256-bit vectors where the processor
// has them.
bool rgb_filter_narrow(int k, const int* kernel, const TDib* source, TDib* target, int components, bool vectors);

// HSV conversions of a row of n pixels (bytes blue, green, red) from and
// into planes of hue, saturation, value and the fourth component (always
// 0), exactly as hsv_to_struct and hsv_to_bgr convert each pixel; with
// 256-bit vectors where `vectors` allows them and the processor has them.
void hsv_row_from_bgr(const unsigned char* pixels, int n, int32_t* h, int32_t* s, int32_t* v, int32_t* z,
                      bool vectors = true);
void hsv_row_to_bgr(unsigned char* out, int n, const int32_t* h, const int32_t* s, const int32_t* v,
                    bool vectors = true);

}  // namespace farben_detail
