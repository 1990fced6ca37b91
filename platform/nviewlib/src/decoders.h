// The format readers behind NViewLibLoad. Each takes the whole file in memory
// and either fills `out` with the complete picture or returns false with
// `out` empty. Headers are checked against the data and the picture cap
// before anything is allocated.
#pragma once

#include <cstddef>
#include <cstdint>

#include "file_data.h"
#include "jpeg_dc_read.h"
#include "picture.h"

namespace nview {

enum class Format { Unknown, Jpeg, Bmp, Pcx, Tga };

// The reader for this content: FF D8 FF is JPEG, "BM" BMP, 0x0A with version
// 5 and encoding 1 PCX, else TGA when its header passes every check.
Format sniff_format(const std::uint8_t* data, std::size_t size);

bool tga_header_plausible(const std::uint8_t* data, std::size_t size);

// Asked with a JPEG's width and height before decoding: the divisor of a
// reduced decode (2, 4 or 8), or 1 for the full size.
using JpegReduction = int (*)(int width, int height);

// With `reduce`, a JPEG may be decoded at 1/2, 1/4 or 1/8 of its size by
// libjpeg's DCT scaling, an eighth from the DC coefficients where
// JpegDcReader takes the stream: the picture is then width / d x height / d.
bool decode_jpeg(const std::uint8_t* data, std::size_t size, Picture& out, JpegReduction reduce = nullptr);
// The eighth of the stream whose header `reader` has read, within the
// picture cap; false (and `out` empty) where it declines.
bool decode_jpeg_eighth(JpegDcReader& reader, Picture& out);
bool decode_bmp(const std::uint8_t* data, std::size_t size, Picture& out);
bool decode_pcx(const std::uint8_t* data, std::size_t size, Picture& out);
bool decode_tga(const std::uint8_t* data, std::size_t size, Picture& out);

// A bottom-up 24-bit BMP whose rows need no decoding, taken where they lie in
// the mapped file: `out` shares the mapping. False (and `out` empty) for
// anything else, which decode_bmp then reads as before.
bool adopt_plain_bmp(const MappedFile& file, Picture& out);

// Any of the above, chosen by sniff_format.
bool decode_picture(const std::uint8_t* data, std::size_t size, Picture& out, JpegReduction reduce = nullptr);

}  // namespace nview
