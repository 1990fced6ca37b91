// Large byte buffers for file contents and pictures, in the layer's big
// blocks: a released buffer of several megabytes stays with the process for
// the next load, since a fresh 12-megapixel buffer costs as much in page
// faults as decoding into it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace nview {

struct BufferRelease {
    std::size_t bytes = 0;  // the size asked for
    void operator()(std::uint8_t* p) const;
};
using Buffer = std::unique_ptr<std::uint8_t[], BufferRelease>;

// `bytes` bytes, uninitialised (a reused block holds old data); null when
// memory is short or the layer's allocation fault plan says so. Released
// buffers go back for reuse.
Buffer allocate_buffer(std::size_t bytes);

}  // namespace nview
