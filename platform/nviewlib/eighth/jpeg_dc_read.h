// A JPEG at an eighth of its size from the DC coefficients alone: each 8 x 8
// block's mean is the pixel that stands for it. Shared by the programs'
// thumbnail roads.
//
// Sequential Huffman streams of 8-bit samples, grey or YCbCr with the chroma
// at full or half resolution, in one interleaved scan, are read by its own
// parser, which only skips the AC coefficients. Progressive streams of one
// or three components are read by libjpeg in buffered-image mode only until
// the DC of every component is in: no later scan is decoded. Anything else,
// and any stream that is not clean, it declines, for the caller's full
// reader to handle as before.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace nview {

struct JpegDcStream;

// A complete stream spends at least one bit on every 8 x 8 block of its
// first scan: false for a header that claims far more blocks than `size`
// bytes could hold, which is no cut picture but a size no data backs.
bool jpeg_blocks_plausible(std::uint64_t width, std::uint64_t height, std::size_t size);

// Where the reader puts its picture.
class EighthTarget {
public:
    // Room for w x h pixels; false when there is none, which ends the read.
    virtual bool allocate(unsigned width, unsigned height) = 0;
    // Row `y` counted from the top: width pixels of B, G, R.
    virtual std::uint8_t* row(unsigned y) = 0;

protected:
    ~EighthTarget() = default;
};

class JpegDcReader {
public:
    JpegDcReader();
    ~JpegDcReader();
    JpegDcReader(const JpegDcReader&) = delete;
    JpegDcReader& operator=(const JpegDcReader&) = delete;

    // Reads the markers up to the first scan: true when this reader takes
    // the stream; width() and height() then give the frame's size, which the
    // caller checks against its own picture cap before decode().
    bool read_header(const std::uint8_t* data, std::size_t size);
    unsigned width() const;
    unsigned height() const;
    bool progressive() const;
    int components() const;  // 1 grey, 3 colour

    // The picture of width / 8 x height / 8: the partial last block column
    // is left out, and of the block rows the partial last one, or the first
    // when the partial one holds more than half a block (as the DCT-scaled
    // reader keeps them). False when the data is not clean: cut short, a bad
    // code, a run past the block, a wrong restart, anything libjpeg warns of
    // in the scans read; what `out` holds then is not to be used.
    bool decode(EighthTarget& out);

private:
    bool decode_sequential(EighthTarget& out);
    std::unique_ptr<JpegDcStream> s_;
};

}  // namespace nview
