#include "file_data.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>


namespace nview {

namespace {

// No picture the decoders accept needs more: the pixel cap at 4 bytes a pixel
// plus run-length overhead and headers.
constexpr std::uint64_t kMaxFileBytes = std::uint64_t{3} << 30;

}  // namespace

bool read_regular_file(const char* path, FileData& out) {
    out = FileData{};
    struct stat st {};
    if (!path || !*path || ::stat(path, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    // O_NONBLOCK keeps a FIFO swapped in after the check from blocking the open.
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return false;
    bool ok = false;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<std::uint64_t>(st.st_size) <= kMaxFileBytes) {
        const std::size_t want = static_cast<std::size_t>(st.st_size);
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
    }
    ::close(fd);
    return ok;
}

}  // namespace nview
