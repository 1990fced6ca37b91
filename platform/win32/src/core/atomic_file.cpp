#include "atomic_file.h"

#include "win32/services.h"

#include <fcntl.h>
#include <sys/random.h>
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
    // Never in a folder reached through another user's link.
    std::string resolved;
    if (!dir.empty() && !resolve_trusted_path(dir, resolved)) return {};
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
    // Only the user's own links and root's are followed: a link that another
    // user planted where a program writes never leads the write elsewhere.
    std::string resolved;
    if (!resolve_trusted_path(target, resolved)) return;
    struct stat st {};
    if (::lstat(resolved.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return;
    if (resolved.empty() || resolved.back() == '/') return;
    const auto slash = resolved.rfind('/');
    const std::string dir = resolved.substr(0, slash + 1);
    name_ = resolved.substr(slash + 1);
    dir_fd_ = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir_fd_ < 0) return;
    // mkostemps's rule, but in the folder held open: the rename below goes
    // into the same folder even if its path is changed meanwhile.
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
        unsigned char noise[6] = {};
        if (::getrandom(noise, sizeof noise, 0) != static_cast<ssize_t>(sizeof noise)) break;
        std::string name = "." + name_ + ".";
        for (unsigned char c : noise) name += kLetters[c % (sizeof kLetters - 1)];
        name += suffix;
        fd_ = ::openat(dir_fd_, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd_ >= 0) {
            temp_name_ = name;
            temp_ = dir + name;
        } else if (errno != EEXIST) {
            break;
        }
    }
    if (fd_ < 0) {
        ::close(dir_fd_);
        dir_fd_ = -1;
        return;
    }
    target_ = resolved;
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
        good = good && ::fchmodat(dir_fd_, temp_name_.c_str(), mode, 0) == 0;
        if (good && durable) {
            const int fd = ::openat(dir_fd_, temp_name_.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
            good = fd >= 0 && ::fsync(fd) == 0;
            if (fd >= 0) ::close(fd);
        }
    }
    good = good && ::renameat(dir_fd_, temp_name_.c_str(), dir_fd_, name_.c_str()) == 0;
    if (good) {
        temp_.clear();
        temp_name_.clear();
        ::close(dir_fd_);
        dir_fd_ = -1;
    } else {
        discard();
    }
    return good;
}

void ReplacementFile::discard() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!temp_name_.empty()) ::unlinkat(dir_fd_, temp_name_.c_str(), 0);
    temp_.clear();
    temp_name_.clear();
    if (dir_fd_ >= 0) ::close(dir_fd_);
    dir_fd_ = -1;
}

bool replace_file(const std::string& path, std::string_view data) {
    ReplacementFile file(path);
    return file.write(data.data(), data.size()) && file.commit(true);
}

}  // namespace win32

namespace win32::detail {

bool read_file(const std::string& path, std::string& out) { return read_regular_file(path, out); }

}  // namespace win32::detail
