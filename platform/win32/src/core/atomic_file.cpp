#include "atomic_file.h"

#include "win32/services.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <compare>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <mutex>
#include <set>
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

// `prefix` + six random letters + `suffix`, or empty when no noise is had.
std::string random_name(const std::string& prefix, std::string_view suffix) {
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    unsigned char noise[6] = {};
    if (::getrandom(noise, sizeof noise, 0) != static_cast<ssize_t>(sizeof noise)) return {};
    std::string name = prefix;
    for (unsigned char c : noise) name += kLetters[c % (sizeof kLetters - 1)];
    name += suffix;
    return name;
}

// A fresh file `prefix` + six random letters + `suffix` in the folder
// `dir_fd` (mkostemps's rule, in a folder held open); its descriptor, with
// its name in `name`, or -1.
int create_unique(int dir_fd, const std::string& prefix, std::string_view suffix, std::string& name) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string candidate = random_name(prefix, suffix);
        if (candidate.empty()) return -1;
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

// The mark of a temporary file of a save: "." + base + "." + six letters +
// kTempMark + suffix.
constexpr std::string_view kTempMark = ".~tmp";

// The part of a temporary name before its six letters: the base cut (at a
// character) so that the whole name stays within the file system's limit.
std::string temp_prefix(std::string_view base, std::string_view suffix) {
    const std::size_t room = NAME_MAX - std::min<std::size_t>(NAME_MAX, 1 + 1 + 6 + kTempMark.size() + suffix.size());
    std::size_t keep = std::min(base.size(), room);
    while (keep > 0 && keep < base.size() && (static_cast<unsigned char>(base[keep]) & 0xC0) == 0x80) --keep;
    return "." + std::string(base.substr(0, keep)) + ".";
}

std::string temp_suffix(std::string_view suffix) { return std::string(kTempMark) + std::string(suffix); }

bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// A live save holds a lock on its temporary file for as long as it has the
// file open (an open file description's lock: it goes when the process
// ends, however it ends); the sweep takes a lock that conflicts with it.
void lock_as_live(int fd) {
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    ::fcntl(fd, F_OFD_SETLK, &fl);  // where locks are refused, the sweep can take none either
}

bool no_live_lock(int fd) {
    struct flock fl {};
    fl.l_type = F_RDLCK;
    fl.l_whence = SEEK_SET;
    return ::fcntl(fd, F_OFD_SETLK, &fl) == 0;
}

// The folder `dir_fd` opened for a lock on it (LOCK_SH or LOCK_EX, never
// waited for): shared while a named temporary file is made and locked,
// exclusive while leftovers are swept, so that a sweep never finds a file
// made and not yet locked; -1 when not had.
int folder_lock(int dir_fd, int how) {
    const int fd = ::openat(dir_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return -1;
    int r;
    while ((r = ::flock(fd, how | LOCK_NB)) != 0 && errno == EINTR) {
    }
    if (r != 0) {
        const int err = errno;
        ::close(fd);
        errno = err;
        return -1;
    }
    return fd;
}

// The shared lock, waited for while a sweep runs, for a short time: a
// sweeper that has been stopped does not hold up the saves. Without the
// lock, the name is made all the same; only a sweep resumed at that very
// moment could take it, and the save then fails with the old file kept.
int folder_lock_shared(int dir_fd) {
    for (int attempt = 0; attempt < 200; ++attempt) {
        const int fd = folder_lock(dir_fd, LOCK_SH);
        if (fd >= 0 || errno != EWOULDBLOCK) return fd;
        const timespec pause{0, 1000 * 1000};
        ::nanosleep(&pause, nullptr);
    }
    return -1;
}

// "/proc/self/fd/N", through which a file open at `fd` is given a name.
std::string proc_path(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

}  // namespace

bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

void unlink_if_same(int dir_fd, const std::string& name, int fd) {
    struct stat mine {}, there {};
    if (fd >= 0 && ::fstat(fd, &mine) == 0 && ::fstatat(dir_fd, name.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 &&
        same_file(mine, there))
        ::unlinkat(dir_fd, name.c_str(), 0);
}

bool is_temp_name(std::string_view name) {
    if (name.size() < 1 + 1 + 1 + 6 + kTempMark.size() || name[0] != '.') return false;
    // The mark after ".XXXXXX", with at least one character of base before it.
    for (std::size_t at = name.find(kTempMark); at != std::string_view::npos; at = name.find(kTempMark, at + 1)) {
        if (at < 9 || name[at - 7] != '.') continue;
        bool letters = true;
        for (std::size_t i = at - 6; i < at; ++i) letters = letters && is_letter(name[i]);
        if (letters) return true;
    }
    return false;
}

int open_temp(int dir_fd, std::string_view base, std::string_view suffix, std::string& name) {
    name.clear();
    // Unnamed where the file system allows it: nothing is left if the
    // process dies before the file is linked in.
    int fd = ::openat(dir_fd, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0) {
        if (::access(proc_path(fd).c_str(), F_OK) == 0) {
            lock_as_live(fd);
            return fd;
        }
        ::close(fd);  // no way to name it later
    }
    const int lock = folder_lock_shared(dir_fd);
    fd = create_unique(dir_fd, temp_prefix(base, suffix), temp_suffix(suffix), name);
    if (fd >= 0) lock_as_live(fd);
    const int err = errno;
    if (lock >= 0) ::close(lock);
    errno = err;
    return fd;
}

bool link_temp(int dir_fd, int fd, std::string_view base, std::string_view suffix, std::string& name) {
    const std::string from = proc_path(fd), prefix = temp_prefix(base, suffix), rest = temp_suffix(suffix);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string candidate = random_name(prefix, rest);
        if (candidate.empty()) return false;
        int r = ::linkat(AT_FDCWD, from.c_str(), dir_fd, candidate.c_str(), AT_SYMLINK_FOLLOW);
        if (r != 0 && errno == ENOENT) r = ::linkat(fd, "", dir_fd, candidate.c_str(), AT_EMPTY_PATH);
        if (r == 0) {
            name = candidate;
            return true;
        }
        if (errno != EEXIST) return false;
    }
    return false;
}

namespace {

// A folder by its identity: device, inode and birth time (a removed
// folder's inode comes back for a new one).
struct FolderKey {
    std::uint64_t dev = 0, ino = 0;
    std::int64_t born_s = 0;
    std::uint32_t born_ns = 0;
    auto operator<=>(const FolderKey&) const = default;
};

bool folder_key(int dir_fd, FolderKey& key) {
    struct statx sx {};
    if (::statx(dir_fd, "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW, STATX_INO | STATX_BTIME, &sx) != 0) return false;
    key.dev = (std::uint64_t{sx.stx_dev_major} << 32) | sx.stx_dev_minor;
    key.ino = sx.stx_ino;
    if (sx.stx_mask & STATX_BTIME) {
        key.born_s = sx.stx_btime.tv_sec;
        key.born_ns = sx.stx_btime.tv_nsec;
    }
    return true;
}

// The folders this process has swept: while it runs, its own saves leave
// nothing to sweep, so each folder is swept at the first save into it.
std::mutex g_swept_mutex;
std::set<FolderKey> g_swept;
pid_t g_swept_by = 0;

bool swept_before(const FolderKey& key) {
    std::lock_guard lock(g_swept_mutex);
    if (g_swept_by != ::getpid()) {  // a forked child sweeps for itself
        g_swept.clear();
        g_swept_by = ::getpid();
    }
    return g_swept.count(key) != 0;
}

void mark_swept(const FolderKey& key) {
    std::lock_guard lock(g_swept_mutex);
    g_swept.insert(key);
}

}  // namespace

void sweep_leftovers(int dir_fd) {
    FolderKey key;
    const bool known = folder_key(dir_fd, key);
    if (known && swept_before(key)) return;
    // Skipped while another process makes a named temporary file here or
    // sweeps: the next save sweeps.
    const int lock = folder_lock(dir_fd, LOCK_EX);
    if (lock < 0) return;
    DIR* dir = ::fdopendir(lock);  // takes the descriptor, and the lock with it
    if (!dir) {
        ::close(lock);
        return;
    }
    const uid_t me = ::geteuid();
    while (const dirent* e = ::readdir(dir)) {
        if (!is_temp_name(e->d_name)) continue;
        const int at = ::dirfd(dir);
        struct stat st {}, opened {};
        // Only the user's own regular file of one name, never what a link
        // names, and only when no live save holds it.
        if (::fstatat(at, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) || st.st_uid != me ||
            st.st_nlink != 1)
            continue;
        const int fd = ::openat(at, e->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) continue;
        if (::fstat(fd, &opened) == 0 && same_file(st, opened) && no_live_lock(fd) &&
            ::fstatat(at, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && same_file(st, opened))
            ::unlinkat(at, e->d_name, 0);
        ::close(fd);
    }
    ::closedir(dir);
    if (known) mark_swept(key);
}

namespace {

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

ReplacementFile::ReplacementFile(const std::string& target, std::string_view suffix)
    : target_(target), suffix_(suffix) {
    // Everything after the walk is done in the folder it reached and through
    // the temporary file's descriptor.
    HeldFolder held = replaceable_target(target);
    if (!held.ok()) return;
    fd_ = detail::open_temp(held.fd(), held.name(), suffix_, temp_name_);
    if (fd_ < 0) return;
    name_ = held.name();
    target_ = held.resolved();
    dir_fd_ = held.release();
    detail::sweep_leftovers(dir_fd_);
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
    if (!ok() || fd_ < 0) return false;
    bool good = !failed_;
    struct stat mine {}, there {};
    good = good && ::fstat(fd_, &mine) == 0;
    good = good && ::fchmod(fd_, replacement_mode(dir_fd_, name_)) == 0;
    good = good && (!durable || ::fsync(fd_) == 0);
    // What a close reports (a file system that writes out on close), from a
    // copy of the descriptor: the file stays open, and locked as a live
    // save's, until it stands at the target.
    const int probe = good ? ::fcntl(fd_, F_DUPFD_CLOEXEC, 0) : -1;
    good = probe >= 0 && ::close(probe) == 0 && good;
    // An unnamed file gets its name only now, in the folder it was made in.
    good = good && (!temp_name_.empty() || detail::link_temp(dir_fd_, fd_, name_, suffix_, temp_name_));
    // Still the file this descriptor wrote: another name renamed over the
    // temporary one is not renamed over the target.
    good = good && ::fstatat(dir_fd_, temp_name_.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 &&
           detail::same_file(mine, there);
    good = good && ::renameat(dir_fd_, temp_name_.c_str(), dir_fd_, name_.c_str()) == 0;
    // What another user renamed over the temporary name at the last moment
    // now stands at the target: the file written is lost, the save failed.
    if (good && (::fstatat(dir_fd_, name_.c_str(), &there, AT_SYMLINK_NOFOLLOW) != 0 || !detail::same_file(mine, there))) {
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
    if (good) temp_name_.clear();
    discard();
    return good;
}

void ReplacementFile::discard() {
    // The temporary name goes only while it is still this file's.
    if (!temp_name_.empty()) detail::unlink_if_same(dir_fd_, temp_name_, fd_);
    temp_name_.clear();
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (dir_fd_ >= 0) ::close(dir_fd_);
    dir_fd_ = -1;
}

int scratch_file(std::string_view stem, std::string_view folder) {
    const HeldFolder held = HeldFolder::folder(folder.empty() ? temp_folder() : native_path(folder));
    if (!held.ok()) return -1;
    std::string name;
    const int fd = detail::open_temp(held.fd(), stem, {}, name);
    if (fd < 0) return -1;
    if (!name.empty()) detail::unlink_if_same(held.fd(), name, fd);  // still locked: no sweep took it
    detail::sweep_leftovers(held.fd());
    return fd;
}

bool replace_file(const std::string& path, std::string_view data) {
    ReplacementFile file(path);
    return file.write(data.data(), data.size()) && file.commit(true);
}

}  // namespace win32

namespace win32::detail {

bool read_file(const std::string& path, std::string& out) { return read_regular_file(path, out); }

}  // namespace win32::detail
