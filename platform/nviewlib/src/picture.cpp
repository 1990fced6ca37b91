#include "picture.h"

#include <cstring>
#include <new>
#include <utility>

#include "win32/memory.h"
#include "win32/types.h"

namespace nview {

bool picture_size_allowed(std::int64_t w, std::int64_t h) { return picture_size_ok(w, h); }

bool allocate_picture(Picture& p, std::int64_t w, std::int64_t h) {
    release_picture(p);
    if (!picture_size_ok(w, h)) return false;
    const std::size_t stride = static_cast<std::size_t>(dib_stride(w, 24));
    const std::size_t bytes = stride * static_cast<std::size_t>(h);
    // Not value-initialised: every decoder writes every pixel, and zeroing a
    // large picture first would double the cost of touching its pages.
    Buffer b = allocate_buffer(kHeaderRoom + bytes);
    if (!b) return false;
    const PictureRelease release{b.get(), b.get_deleter().bytes};
    std::uint8_t* block = b.release();
    try {
        p.bits = std::shared_ptr<std::uint8_t[]>(block + kHeaderRoom, release);
    } catch (const std::bad_alloc&) {
        return false;  // the block went back through `release`
    }
    std::uint8_t* bits = p.bits.get();
    p.width = static_cast<int>(w);
    p.height = static_cast<int>(h);
    p.stride = stride;
    const std::size_t used = static_cast<std::size_t>(w) * 3;
    if (stride > used)
        for (int y = 0; y < p.height; ++y) std::memset(bits + static_cast<std::size_t>(y) * stride + used, 0, stride - used);
    return true;
}

void release_picture(Picture& p) { p = Picture{}; }

void PictureRelease::operator()(std::uint8_t*) const {
    if (!handed_over) win32::big_block_free(block, bytes);
}

}  // namespace nview
