#include "atomic_file.h"

#include "win32/services.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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

ReplacementFile::ReplacementFile(const std::string& target, std::string_view suffix) : target_(target) {
    struct stat st {};
    if (::stat(target.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode)) return;
        if (char* real = ::realpath(target.c_str(), nullptr)) {
            target_ = real;
            std::free(real);
        }
    }
    if (target_.empty() || target_.back() == '/') return;
    const auto slash = target_.rfind('/');
    const std::string dir = slash == std::string::npos ? std::string() : target_.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? target_ : target_.substr(slash + 1);
    std::string tmpl = dir + "." + name + ".XXXXXX" + std::string(suffix);
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    fd_ = ::mkostemps(buf.data(), static_cast<int>(suffix.size()), O_CLOEXEC);
    if (fd_ >= 0) temp_ = buf.data();
}

ReplacementFile::~ReplacementFile() { discard(); }

bool ReplacementFile::write(const void* data, std::size_t size) {
    if (fd_ < 0) failed_ = true;
    const auto* p = static_cast<const char*>(data);
    std::size_t done = 0;
    while (!failed_ && done < size) {
        const ssize_t n = ::write(fd_, p + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) failed_ = true;
        else done += static_cast<std::size_t>(n);
    }
    return !failed_;
}

int ReplacementFile::release_fd() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

void ReplacementFile::close_fd() {
    if (fd_ >= 0 && ::close(fd_) != 0) failed_ = true;
    fd_ = -1;
}

bool ReplacementFile::commit(bool durable) {
    if (temp_.empty()) return false;
    bool good = !failed_;
    const mode_t mode = replacement_mode(target_);
    if (fd_ >= 0) {
        good = good && ::fchmod(fd_, mode) == 0;
        good = good && (!durable || ::fsync(fd_) == 0);
        good = ::close(fd_) == 0 && good;
        fd_ = -1;
    } else {
        good = good && ::chmod(temp_.c_str(), mode) == 0;
        if (good && durable) {
            const int fd = ::open(temp_.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
            good = fd >= 0 && ::fsync(fd) == 0;
            if (fd >= 0) ::close(fd);
        }
    }
    good = good && ::rename(temp_.c_str(), target_.c_str()) == 0;
    if (good) temp_.clear();
    else discard();
    return good;
}

void ReplacementFile::discard() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!temp_.empty()) ::unlink(temp_.c_str());
    temp_.clear();
}

bool replace_file(const std::string& path, std::string_view data) {
    ReplacementFile file(path);
    return file.write(data.data(), data.size()) && file.commit(true);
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
