#include "buffer.h"

#include <new>
#include <sys/mman.h>
#include <utility>

#include "win32/memory.h"

namespace nview {

namespace {

constexpr std::size_t kPage = 4096;
constexpr std::size_t kMapFrom = std::size_t{4} << 20;  // smaller blocks come from new[] and are not kept
constexpr int kSpares = 2;                               // a picture and a file's contents

thread_local Buffer t_spares[kSpares];

}  // namespace

void BufferRelease::operator()(std::uint8_t* p) const {
    if (!p) return;
    if (mapped)
        ::munmap(p, mapped);
    else
        delete[] p;
}

Buffer allocate_buffer(std::size_t bytes) {
    if (win32::alloc_should_fail(bytes)) return Buffer(nullptr, BufferRelease{});
    if (bytes < kMapFrom) return Buffer(new (std::nothrow) std::uint8_t[bytes ? bytes : 1], BufferRelease{});
    if (bytes > SIZE_MAX - kPage) return Buffer(nullptr, BufferRelease{});
    const std::size_t mapped = (bytes + kPage - 1) / kPage * kPage;
    // A spare that fits without wasting more than half of itself.
    for (Buffer& s : t_spares)
        if (s && s.get_deleter().mapped >= mapped && s.get_deleter().mapped / 2 <= mapped) return std::move(s);
    void* p = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return Buffer(nullptr, BufferRelease{});
    return Buffer(static_cast<std::uint8_t*>(p), BufferRelease{mapped});
}

void recycle_buffer(Buffer b) {
    if (!b || !b.get_deleter().mapped) return;
    // Keep the larger ones.
    Buffer* slot = &t_spares[0];
    for (Buffer& s : t_spares) {
        if (!s) {
            slot = &s;
            break;
        }
        if (s.get_deleter().mapped < slot->get_deleter().mapped) slot = &s;
    }
    if (!*slot || slot->get_deleter().mapped < b.get_deleter().mapped) *slot = std::move(b);
}

}  // namespace nview
