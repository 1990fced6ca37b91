// Large byte buffers for file contents and pictures. Blocks of several
// megabytes come straight from mmap, and the thread keeps up to two released
// ones for its next load: a fresh 12-megapixel buffer costs as much in page
// faults as decoding into it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace nview {

struct BufferRelease {
    std::size_t mapped = 0;  // bytes mapped, 0 for a new[] block
    void operator()(std::uint8_t* p) const;
};
using Buffer = std::unique_ptr<std::uint8_t[], BufferRelease>;

// `bytes` bytes, uninitialised (a reused block holds old data); null when
// memory is short or the layer's allocation fault plan says so.
Buffer allocate_buffer(std::size_t bytes);

// Gives a buffer back for reuse by this thread's next allocate_buffer (small
// ones are simply freed).
void recycle_buffer(Buffer b);

}  // namespace nview
