// Limits shared by the picture codecs: the pixel cap every decoder checks
// before it allocates, lowered by tests and fuzz harnesses.
#pragma once

#include <cstdint>

#include <windows.h>

namespace codecs {

// The cap in pixels (never above the layer's kMaxPicturePixels).
std::uint64_t pixel_cap();
// Lowers (or restores, with 0) the cap; values above the layer's are clipped.
void set_pixel_cap(std::uint64_t pixels);
// Width and height 1..65535 and width * height within the cap.
bool picture_fits(std::int64_t width, std::int64_t height);

}  // namespace codecs
