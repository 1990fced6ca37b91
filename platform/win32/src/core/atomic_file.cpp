#include "atomic_file.h"

#include "win32/services.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace win32::detail {
namespace {

// The process umask, read without changing it (changing it would race
// with other threads creating files).
mode_t process_umask() {
    if (FILE* f = std::fopen("/proc/self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, f)) {
            unsigned m = 0;
            if (std::sscanf(line, "Umask: %o", &m) == 1) {
                std::fclose(f);
                return static_cast<mode_t>(m);
            }
        }
        std::fclose(f);
    }
    return 022;
}

}  // namespace

}  // namespace win32::detail

namespace win32 {

std::string make_temp_file(std::string_view stem, std::string_view suffix, std::string_view folder) {
    std::string dir = folder.empty() ? temp_folder() : native_path(folder);
    if (!dir.empty() && dir.back() != '/') dir += '/';
    std::string tmpl = dir + std::string(stem) + "-XXXXXX" + std::string(suffix);
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    int fd = ::mkstemps(buf.data(), static_cast<int>(suffix.size()));
    if (fd < 0) return {};
    ::close(fd);
    return buf.data();
}

mode_t replacement_mode(const std::string& target) {
    struct stat st {};
    if (::stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return st.st_mode & 07777;
    return 0666 & ~detail::process_umask();
}

bool replace_file(const std::string& path_in, std::string_view data) {
    std::string path = path_in;
    char resolved[PATH_MAX];
    struct stat st {};
    bool exists = ::stat(path.c_str(), &st) == 0;
    if (exists && ::realpath(path.c_str(), resolved)) path = resolved;
    if (exists && !S_ISREG(st.st_mode)) return false;
    auto slash = path.rfind('/');
    std::string dir = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string tmpl = dir + "." + name + ".XXXXXX";  // hidden, beside the target
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    int fd = ::mkstemp(buf.data());
    if (fd < 0) return false;
    bool ok = true;
    std::size_t done = 0;
    while (ok && done < data.size()) {
        ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) ok = false;
        else done += static_cast<std::size_t>(n);
    }
    const mode_t mode = replacement_mode(path);
    if (ok && ::fchmod(fd, mode) != 0) ok = false;
    if (ok && ::fsync(fd) != 0) ok = false;
    if (::close(fd) != 0) ok = false;
    if (ok && ::rename(buf.data(), path.c_str()) != 0) ok = false;
    if (!ok) ::unlink(buf.data());
    return ok;
}

}  // namespace win32

namespace win32::detail {

bool read_file(const std::string& path, std::string& out) {
    out.clear();
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    char chunk[65536];
    for (;;) {
        ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ::close(fd);
            return false;
        }
        if (n == 0) break;
        out.append(chunk, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return true;
}

}  // namespace win32::detail
