// The progressive road of JpegDcReader: libjpeg in buffered-image mode reads
// the scans only until the DC of every component is in, then puts out that
// state of the picture at an eighth of its size.
#pragma once

#include <cstddef>
#include <cstdint>

#include "jpeg_dc_read.h"

namespace nview {

// width / 8 x height / 8 as JpegDcReader::decode gives it; false for a
// stream libjpeg refuses or warns of in the scans read, one that is not
// progressive, or one of other than one or three components.
bool decode_dc_scans(const std::uint8_t* data, std::size_t size, EighthTarget& out);

}  // namespace nview
