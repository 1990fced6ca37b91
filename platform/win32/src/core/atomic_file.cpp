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

// A fresh file `prefix` + six random letters + `suffix` in the folder
// `dir_fd` (mkostemps's rule, in a folder held open); its descriptor, with
// its name in `name`, or -1.
int create_unique(int dir_fd, const std::string& prefix, std::string_view suffix, std::string& name) {
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        unsigned char noise[6] = {};
        if (::getrandom(noise, sizeof noise, 0) != static_cast<ssize_t>(sizeof noise)) return -1;
        std::string candidate = prefix;
        for (unsigned char c : noise) candidate += kLetters[c % (sizeof kLetters - 1)];
        candidate += suffix;
        const int fd =
            ::openat(dir_fd, candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            name = candidate;
            return fd;
        }
        if (errno != EEXIST) return -1;
    }
    return -1;
}

mode_t new_file_mode() { return 0666 & ~process_umask(); }

}  // namespace

}  // namespace win32::detail

namespace win32 {

std::string make_temp_file(std::string_view stem, std::string_view suffix, std::string_view folder) {
    // Made in the folder reached by a walk that follows no other user's link.
    std::string dir = folder.empty() ? temp_folder() : native_path(folder);
    const HeldFolder held = HeldFolder::folder(dir);
    if (!held.ok()) return {};
    std::string name;
    const int fd = detail::create_unique(held.fd(), std::string(stem) + "-", suffix, name);
    if (fd < 0) return {};
    ::close(fd);
    if (dir.back() != '/') dir += '/';
    return dir + name;
}

namespace {

// The permission bits for a file renamed over `name` in the folder `dir_fd`:
// those of an existing regular file of the user's own, less set-user-id,
// set-group-id and sticky; else those of any new file. Another user's bits
// would let that user choose who may change or run the user's file.
mode_t replacement_mode(int dir_fd, const std::string& name) {
    struct stat st {};
    if (::fstatat(dir_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
        st.st_uid == ::geteuid())
        return st.st_mode & 0777;
    return detail::new_file_mode();
}

bool in_group(gid_t gid) {
    if (gid == ::getegid()) return true;
    const int n = ::getgroups(0, nullptr);
    if (n <= 0) return false;
    std::vector<gid_t> groups(static_cast<std::size_t>(n));
    const int got = ::getgroups(n, groups.data());
    for (int i = 0; i < got; ++i)
        if (groups[static_cast<std::size_t>(i)] == gid) return true;
    return false;
}

}  // namespace

bool may_replace(const struct stat& st) {
    const uid_t uid = ::geteuid();
    if (st.st_uid == uid) return (st.st_mode & S_IWUSR) != 0;
    if (uid == 0) return (st.st_mode & 0222) != 0;
    if (in_group(st.st_gid)) return (st.st_mode & S_IWGRP) != 0;
    return (st.st_mode & S_IWOTH) != 0;
}

namespace {

// The folder of `target`, reached by descriptors following only the user's
// own links and root's, when a file may replace the target there; not ok()
// otherwise.
HeldFolder replaceable_target(const std::string& target) {
    HeldFolder held = HeldFolder::parent_of(target);
    if (!held.ok()) return held;
    struct stat st {};
    if (::fstatat(held.fd(), held.name().c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        if (!S_ISREG(st.st_mode)) return HeldFolder();
        if (!may_replace(st)) {
            errno = EACCES;
            return HeldFolder();
        }
    }
    return held;
}

}  // namespace

bool can_replace(const std::string& target) { return replaceable_target(target).ok(); }

ReplacementFile::ReplacementFile(const std::string& target, std::string_view suffix) : target_(target) {
    // Everything after the walk is done in the folder it reached and through
    // the temporary file's descriptor.
    HeldFolder held = replaceable_target(target);
    if (!held.ok()) return;
    fd_ = detail::create_unique(held.fd(), "." + held.name() + ".", suffix, temp_name_);
    if (fd_ < 0) return;
    name_ = held.name();
    target_ = held.resolved();
    dir_fd_ = held.release();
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

int ReplacementFile::dup_fd() {
    const int fd = fd_ >= 0 ? ::fcntl(fd_, F_DUPFD_CLOEXEC, 0) : -1;
    if (fd < 0) failed_ = true;
    return fd;
}

bool ReplacementFile::commit(bool durable) {
    if (temp_name_.empty() || fd_ < 0) return false;
    bool good = !failed_;
    // Still the file this descriptor wrote: another name renamed over the
    // temporary one is not renamed over the target.
    struct stat mine {}, there {};
    good = good && ::fstat(fd_, &mine) == 0 &&
           ::fstatat(dir_fd_, temp_name_.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 && mine.st_dev == there.st_dev &&
           mine.st_ino == there.st_ino;
    good = good && ::fchmod(fd_, replacement_mode(dir_fd_, name_)) == 0;
    good = good && (!durable || ::fsync(fd_) == 0);
    good = ::close(fd_) == 0 && good;
    fd_ = -1;
    good = good && ::renameat(dir_fd_, temp_name_.c_str(), dir_fd_, name_.c_str()) == 0;
    // What another user renamed over the temporary name at the last moment
    // now stands at the target: the file written is lost, the save failed.
    if (good && (::fstatat(dir_fd_, name_.c_str(), &there, AT_SYMLINK_NOFOLLOW) != 0 || mine.st_dev != there.st_dev ||
                 mine.st_ino != there.st_ino)) {
        temp_name_.clear();  // the name is no longer this file's
        good = false;
    }
    if (good && durable) {
        // The rename itself on the disk.
        const int dir = ::openat(dir_fd_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir >= 0) {
            ::fsync(dir);
            ::close(dir);
        }
    }
    if (good) {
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
