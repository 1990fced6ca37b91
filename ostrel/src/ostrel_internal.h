// Helpers shared by Ostrel's sources.
#pragma once

#include <cstddef>
#include <cstdint>

#include "win32/types.h"

class TDib;

namespace ostrel_detail {

// The smoothing space of enlarge: grey = 2 (5R + 9G + 2B) + 16 max, blue
// difference 48B - grey, red difference 48R - grey.
struct Smooth {
    int32_t grey, bd, rd;
};
Smooth to_smooth(const BYTE* bgr);
void from_smooth(const Smooth& s, BYTE* bgr);

// from_smooth over whole arrays of records (grey 0..12240, differences
// -12240..12240, as every mean of converted pixels is), bytes to ob, og, orr.
void smooth_to_bytes(const int16_t* grey, const int16_t* bd, const int16_t* rd, BYTE* ob, BYTE* og, BYTE* orr,
                     int n);

// Truncating divisions of 16-bit values by multiplication with the high
// half (exact for every int16_t), which vector units have in 16-bit lanes.
inline int16_t div_high(int16_t x, int m, int s) {
    const int16_t hi = static_cast<int16_t>((int32_t{x} * m) >> 16);
    return static_cast<int16_t>((hi >> s) - (x >> 15));
}
inline int16_t div2(int16_t x) { return static_cast<int16_t>((x + (x < 0)) >> 1); }
inline int16_t div3(int16_t x) { return div_high(x, 21846, 0); }
inline int16_t div9(int16_t x) { return div_high(x, 14564, 1); }
inline int16_t div34(int16_t x) { return div_high(x, 30841, 4); }

// The vector units a routine may use, each only where the processor has it.
enum class Lanes { Plain, Ssse3, Avx2 };

// small_dib_mix_rows with at most `lanes`; Plain is the reference reading.
TDib* halve_rows(const BYTE* bottom, std::ptrdiff_t stride, int width, int height, Lanes lanes);
// halve_rows applied `times` (at least 1) times, in one pass over the rows.
TDib* halve_rows_times(const BYTE* bottom, std::ptrdiff_t stride, int width, int height, int times, Lanes lanes);

// A copy made with the class library's copy constructor, with up to
// `attempts` tries; null for null or when every try failed.
TDib* new_dib_copy(const TDib* picture, int attempts);

}  // namespace ostrel_detail
