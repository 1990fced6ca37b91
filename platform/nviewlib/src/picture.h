// The decoders' common result: 24-bit B, G, R rows, bottom-up, each padded to
// 4 bytes (the layout of a 24-bit DIB without a colour table).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "buffer.h"

namespace nview {

struct Picture {
    int width = 0;
    int height = 0;
    std::size_t stride = 0;               // bytes per row, a multiple of 4
    std::shared_ptr<std::uint8_t[]> bits;  // the rows (a Buffer's block), shared with the picture's DIB section

    std::uint8_t* data() { return bits.get(); }
    const std::uint8_t* data() const { return bits.get(); }
    bool empty() const { return !bits; }
    // Row `y` counted from the top of the picture.
    std::uint8_t* row_from_top(int y) { return data() + static_cast<std::size_t>(height - 1 - y) * stride; }
    const std::uint8_t* row_from_top(int y) const {
        return data() + static_cast<std::size_t>(height - 1 - y) * stride;
    }
    std::size_t size_bytes() const { return stride * static_cast<std::size_t>(height); }
};

// Bytes kept free in front of a decoded picture's rows, in the same block:
// room for a 24-bit DIB's info header, so that the rows can be handed over
// as a packed DIB without a copy (NViewLibTakePicture).
constexpr std::size_t kHeaderRoom = 40;

// The block behind a decoded picture's rows; it is freed with the rows'
// last owner unless it was handed over.
struct PictureRelease {
    std::uint8_t* block = nullptr;
    std::size_t bytes = 0;  // the whole block
    bool handed_over = false;
    void operator()(std::uint8_t* rows) const;
};

// Sets `p` up for w x h pixels, with the row padding zeroed and the pixels
// left for the decoder to write. False (and `p` empty) when the size is
// outside the layer's picture cap or memory is short.
bool allocate_picture(Picture& p, std::int64_t w, std::int64_t h);

// A picture of w x h is within the cap.
bool picture_size_allowed(std::int64_t w, std::int64_t h);

// Empties `p`; its block goes back for reuse once nothing else (a DIB
// section) shares the rows.
void release_picture(Picture& p);

}  // namespace nview
