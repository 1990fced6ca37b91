#include "file_data.h"

#include <cerrno>
#include <fcntl.h>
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

// `fd` when it is open on a regular file of a size a picture may have, with
// that size in `size`; else closed, and -1.
int checked_regular(int fd, std::size_t& size) {
    if (fd < 0) return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || static_cast<std::uint64_t>(st.st_size) > kMaxFileBytes) {
        ::close(fd);
        return -1;
    }
    size = static_cast<std::size_t>(st.st_size);
    return fd;
}

// An open descriptor of the regular file at `path` and its size, or -1.
int open_regular_file(const char* path, std::size_t& size) {
    if (!path || !*path) return -1;
    return checked_regular(win32::open_for_reading(path), size);
}

// A descriptor of its own on the file open at `fd`, and its size, or -1.
int copy_regular_file(int fd, std::size_t& size) {
    return checked_regular(fd >= 0 ? ::fcntl(fd, F_DUPFD_CLOEXEC, 0) : -1, size);
}

struct Unmap {
    std::size_t length;
    void operator()(std::uint8_t* p) const { ::munmap(p, length); }
};

// The `want` bytes from the start of `fd` (closed afterwards).
bool read_opened(int fd, std::size_t want, FileData& out) {
    out = FileData{};
    if (fd < 0) return false;
    bool ok = false;
    out.bytes = allocate_buffer(want);
    if (std::uint8_t* buf = out.bytes.get()) {
        std::size_t got = 0;
        ok = true;
        while (got < want) {
            const ssize_t n = ::pread(fd, buf + got, want - got, static_cast<off_t>(got));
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

// `size` bytes of `fd` (closed afterwards) mapped.
bool map_opened(int fd, std::size_t size, MappedFile& out) {
    out = MappedFile{};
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

// A descriptor of its own on the file named by a path or open at a
// descriptor, and its size, or -1.
int opened(const char* path, std::size_t& size) { return open_regular_file(path, size); }
int opened(int fd, std::size_t& size) { return copy_regular_file(fd, size); }

template <typename Source, typename Out>
bool take(Source source, Out& out, bool (*use)(int, std::size_t, Out&)) {
    std::size_t size = 0;
    const int fd = opened(source, size);
    return use(fd, size, out);
}

}  // namespace

bool read_regular_file(const char* path, FileData& out) { return take(path, out, read_opened); }
bool read_regular_file(int fd, FileData& out) { return take(fd, out, read_opened); }
bool map_regular_file(const char* path, MappedFile& out) { return take(path, out, map_opened); }
bool map_regular_file(int fd, MappedFile& out) { return take(fd, out, map_opened); }

void read_ahead(const MappedFile& file) {
#ifdef MADV_POPULATE_READ
    // Read faults only: the pages stay the file's until something writes.
    if (file.bytes) ::madvise(file.bytes.get(), file.size, MADV_POPULATE_READ);
#else
    (void)file;
#endif
}

}  // namespace nview
