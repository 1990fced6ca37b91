// Helpers shared by Ostrel's sources.
#pragma once

class TDib;

namespace ostrel_detail {

// A copy made with the class library's copy constructor, with up to
// `attempts` tries; null for null or when every try failed.
TDib* new_dib_copy(const TDib* picture, int attempts);

}  // namespace ostrel_detail
