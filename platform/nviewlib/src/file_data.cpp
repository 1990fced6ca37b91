#include "file_data.h"

#include <cerrno>
#include <new>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "win32/files.h"

namespace nview {

namespace {

// No picture the decoders accept needs more: the pixel cap at 4 bytes a pixel
// plus run-length overhead and headers.
constexpr std::uint64_t kMaxFileBytes = std::uint64_t{3} << 30;

// An open descriptor of the regular file at `path` and its size, or -1.
int open_regular_file(const char* path, std::size_t& size) {
    if (!path || !*path) return -1;
    const int fd = win32::open_for_reading(path);
    if (fd < 0) return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || static_cast<std::uint64_t>(st.st_size) > kMaxFileBytes) {
        ::close(fd);
        return -1;
    }
    size = static_cast<std::size_t>(st.st_size);
    return fd;
}

struct Unmap {
    std::size_t length;
    void operator()(std::uint8_t* p) const { ::munmap(p, length); }
};

}  // namespace

bool read_regular_file(const char* path, FileData& out) {
    out = FileData{};
    std::size_t want = 0;
    const int fd = open_regular_file(path, want);
    if (fd < 0) return false;
    bool ok = false;
    out.bytes = allocate_buffer(want);
    if (std::uint8_t* buf = out.bytes.get()) {
        std::size_t got = 0;
        ok = true;
        while (got < want) {
            const ssize_t n = ::read(fd, buf + got, want - got);
            if (n < 0) {
                if (errno == EINTR) continue;
                ok = false;
                break;
            }
            if (n == 0) break;  // the file shrank: take what is there
            got += static_cast<std::size_t>(n);
        }
        out.size = got;
        if (!ok) out = FileData{};
    }
    ::close(fd);
    return ok;
}

bool map_regular_file(const char* path, MappedFile& out) {
    out = MappedFile{};
    std::size_t size = 0;
    const int fd = open_regular_file(path, size);
    if (fd < 0) return false;
    void* p = size ? ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE, fd, 0) : MAP_FAILED;
    ::close(fd);  // the mapping keeps the file
    if (p == MAP_FAILED) return false;
    auto* bytes = static_cast<std::uint8_t*>(p);
    try {
        out.bytes = std::shared_ptr<std::uint8_t[]>(bytes, Unmap{size});
    } catch (const std::bad_alloc&) {
        return false;  // the deleter has unmapped it
    }
    out.size = size;
    return true;
}

void read_ahead(const MappedFile& file) {
#ifdef MADV_POPULATE_READ
    // Read faults only: the pages stay the file's until something writes.
    if (file.bytes) ::madvise(file.bytes.get(), file.size, MADV_POPULATE_READ);
#else
    (void)file;
#endif
}

}  // namespace nview
