/*
 * Ties each big block to a deleter that keeps its size for big_block_free.
 */
#include "buffer.h"

#include "win32/memory.h"

namespace nview {

void BufferRelease::operator()(std::uint8_t* p) const { win32::big_block_free(p, bytes); }

Buffer allocate_buffer(std::size_t bytes) {
    auto* p = win32::try_alloc([bytes]() { return static_cast<std::uint8_t*>(win32::big_block_alloc(bytes, false)); },
                               1, bytes);
    // When p is null the deleter never runs: unique_ptr skips it.
    return Buffer(p, BufferRelease{bytes});
}

}  // namespace nview
