// Helpers shared by Ostrel's sources.
#pragma once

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

// A copy made with the class library's copy constructor, with up to
// `attempts` tries; null for null or when every try failed.
TDib* new_dib_copy(const TDib* picture, int attempts);

}  // namespace ostrel_detail
