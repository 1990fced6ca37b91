// Pixel helpers of the layer: Qt images and TPixels, resampling, files.
#pragma once

#include <QImage>
#include <cstdint>
#include <string>
#include <vector>

#include "vcl/graphics.h"

namespace vcl::detail {

// Makes the Qt application (widgets) when none exists yet.
void ensure_app();

QImage to_qimage(const TPixels& p);      // Format_ARGB32 copy
TPixels from_qimage(const QImage& img);  // any format

// Pixels kept elsewhere (a bitmap's image): rows of `width` words, `stride`
// words apart.
struct PixelView {
    std::uint32_t* data;
    int width, height;
    std::size_t stride;
};

// Draws `src` into `target` (opaque) at `r`, clipped to the target: area
// average where it shrinks, bilinear where it enlarges, composited by alpha.
// Only the colour of the target's pixels is read; the pixels written are opaque.
void stretch_into(const PixelView& target, const TRect& r, const TPixels& src);
void stretch_into(TPixels& target, const TRect& r, const TPixels& src);

// Whole file into `out`; false when it is not a readable regular file.
bool read_file(const std::string& path, std::vector<std::uint8_t>& out);
// EInvalidGraphic unless the sizes are acceptable.
void check_size(std::int64_t width, std::int64_t height, const char* what);
// The file name's extension in upper case with its dot (".JPG").
std::string upper_ext(const std::string& path);
// Writes through win32::replace_file; EInOutError on failure.
void write_file(const std::string& path, const std::vector<std::uint8_t>& data);

// The colour of a TColor as 0xFFRRGGBB.
std::uint32_t argb_of(TColor c);

}  // namespace vcl::detail
