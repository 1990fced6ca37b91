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

// Truncating divisions of 16-bit values by multiplication with the high
// half (exact for every int16_t), which vector units have in 16-bit lanes.
struct Divisor {
    int16_t m;
    int s;
};
constexpr Divisor kDiv3{21846, 0}, kDiv9{14564, 1}, kDiv34{30841, 4};
inline int16_t div_high(int16_t x, Divisor d) {
    const int16_t hi = static_cast<int16_t>((int32_t{x} * d.m) >> 16);
    return static_cast<int16_t>((hi >> d.s) - (x >> 15));
}
inline int16_t div2(int16_t x) { return static_cast<int16_t>((x + (x < 0)) >> 1); }
inline int16_t div3(int16_t x) { return div_high(x, kDiv3); }
inline int16_t div9(int16_t x) { return div_high(x, kDiv9); }
inline int16_t div34(int16_t x) { return div_high(x, kDiv34); }

// The vector units a routine may use, each only where the processor has it.
enum class Lanes { Plain, Ssse3, Avx2 };

// 24 bits per pixel without a colour table.
bool true_colour(const TDib* picture);

// The smoothed doubling's row routines, with at most `lanes` (Ssse3 reads
// as Plain: they have no 128-bit version). Records are 16-bit planes of
// grey, blue and red difference, as load_row gives them and any mean of
// such records is; the 256-bit roads hold for those only.
//
// The records and the bytes B, G, R of the w pixels at `pixels`.
void load_row(const BYTE* pixels, int16_t* grey, int16_t* bd, int16_t* rd, BYTE* b, BYTE* g, BYTE* r, int w,
              Lanes lanes);
// The means of one component between row c and the row above it, u, for
// i < n (reading c and u up to n): across (c[i] + c[i + 1]) >> 1, up
// (c[i] + u[i]) >> 1, centre (c[i] + c[i + 1] + u[i] + u[i + 1]) >> 2.
void inner_rows(int16_t* across, int16_t* up, int16_t* centre, const int16_t* c, const int16_t* u, int n,
                Lanes lanes);
// from_smooth over n records (grey 0..12240, differences -12240..12240),
// bytes to ob, og, orr.
void smooth_to_bytes(const int16_t* grey, const int16_t* bd, const int16_t* rd, BYTE* ob, BYTE* og, BYTE* orr,
                     int n, Lanes lanes);
// 2n pixels from planes of bytes B, G, R: pixel 2i from even, 2i + 1 from odd.
void interleave(BYTE* out, const BYTE* const even[3], const BYTE* const odd[3], int n, Lanes lanes);
// enlarge with at most `lanes`.
TDib* enlarge_lanes(TDib* picture, int smooth, Lanes lanes);

// small_dib_mix_rows with at most `lanes`; Plain is the reference reading.
TDib* halve_rows(const BYTE* bottom, std::ptrdiff_t stride, int width, int height, Lanes lanes);
// halve_rows applied `times` (at least 1) times, in one pass over the rows.
TDib* halve_rows_times(const BYTE* bottom, std::ptrdiff_t stride, int width, int height, int times, Lanes lanes);

// A copy made with the class library's copy constructor, with up to
// `attempts` tries; null for null or when every try failed.
TDib* new_dib_copy(const TDib* picture, int attempts);

}  // namespace ostrel_detail
