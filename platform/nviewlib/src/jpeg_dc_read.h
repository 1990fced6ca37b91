// A JPEG at an eighth of its size from the DC coefficients alone: each 8 x 8
// block's mean is the pixel that stands for it, and the AC coefficients are
// only skipped. It takes sequential Huffman streams of 8-bit samples, grey or
// YCbCr with the chroma at full or half resolution, in one interleaved scan;
// anything else, and any stream that is not clean, it declines, for
// libjpeg's reader to handle as before.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "picture.h"

namespace nview {

struct JpegDcStream;

class JpegDcReader {
public:
    JpegDcReader();
    ~JpegDcReader();
    JpegDcReader(const JpegDcReader&) = delete;
    JpegDcReader& operator=(const JpegDcReader&) = delete;

    // Reads the markers up to the first scan: true when this reader takes
    // the stream; width() and height() then give the frame's size.
    bool read_header(const std::uint8_t* data, std::size_t size);
    unsigned width() const;
    unsigned height() const;

    // The picture of width / 8 x height / 8: the partial last block column
    // is left out, and of the block rows the partial last one, or the first
    // when the partial one holds more than half a block (as the DCT-scaled
    // reader keeps them). False, with `out` empty, when the data is not
    // clean: cut short, a bad code, a run past the block, a wrong restart.
    bool decode(Picture& out);

private:
    std::unique_ptr<JpegDcStream> s_;
};

}  // namespace nview
