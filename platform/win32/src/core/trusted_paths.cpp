// Following links only where the user may trust them, folders of the user's
// own, and reading regular files without waiting on anything else.
#include "win32/files.h"
#include "win32/services.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <deque>
#include <new>
#include <stdexcept>
#include <vector>

namespace win32 {

bool link_trusted(const struct stat& st) { return st.st_uid == ::geteuid() || st.st_uid == 0; }

namespace {

// The kernel's limit on links followed in one lookup.
constexpr int kMaxLinks = 40;

void push_parts(std::deque<std::string>& parts, std::string_view path, bool front) {
    std::vector<std::string> found;
    std::size_t i = 0;
    while (i < path.size()) {
        while (i < path.size() && path[i] == '/') ++i;
        std::size_t j = i;
        while (j < path.size() && path[j] != '/') ++j;
        if (j > i) found.emplace_back(path.substr(i, j - i));
        i = j;
    }
    if (front) parts.insert(parts.begin(), found.begin(), found.end());
    else parts.insert(parts.end(), found.begin(), found.end());
}

std::string joined(const std::string& folder, const std::string& name) {
    return folder == "/" ? "/" + name : folder + "/" + name;
}

// `fd` when it is open on a regular file, blocking again for reads; else
// closed, and -1 with errno ENOENT (EISDIR for a folder).
int regular_only(int fd) {
    if (fd < 0) return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int err = S_ISDIR(st.st_mode) ? EISDIR : ENOENT;
        ::close(fd);
        errno = err;
        return -1;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

}  // namespace

bool resolve_trusted_path(std::string_view given, std::string& out) {
    out.clear();
    const std::string path = native_path(given);
    if (path.empty()) return false;
    std::string done = "/";
    if (path[0] != '/') {
        // The current folder as the kernel reports it holds no links.
        char cwd[PATH_MAX];
        if (!::getcwd(cwd, sizeof cwd)) return false;
        done = cwd;
    }
    std::deque<std::string> parts;
    push_parts(parts, path, false);
    const bool trailing_slash = path.size() > 1 && path.back() == '/';
    int links = 0;
    while (!parts.empty()) {
        std::string part = std::move(parts.front());
        parts.pop_front();
        if (part == ".") continue;
        if (part == "..") {
            // `done` holds no links, so its parent is the lexical one.
            const auto slash = done.rfind('/');
            done = slash == 0 ? "/" : done.substr(0, slash);
            continue;
        }
        const std::string next = joined(done, part);
        struct stat st {};
        if (::lstat(next.c_str(), &st) != 0) {
            // A missing part (or one that cannot be looked at) holds no link
            // that could be followed; the rest stays as spelt.
            done = next;
            for (const std::string& rest : parts) done = joined(done, rest);
            break;
        }
        if (!S_ISLNK(st.st_mode)) {
            done = next;
            continue;
        }
        if (!link_trusted(st) || ++links > kMaxLinks) return false;
        std::vector<char> target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : PATH_MAX) + 1);
        const ssize_t n = ::readlink(next.c_str(), target.data(), target.size());
        if (n <= 0 || static_cast<std::size_t>(n) >= target.size()) return false;
        const std::string_view to(target.data(), static_cast<std::size_t>(n));
        if (to[0] == '/') done = "/";
        push_parts(parts, to, true);
    }
    out = done;
    if (trailing_slash && out != "/") out += '/';
    return true;
}

namespace {

constexpr std::string_view kHeldPrefix = "/proc/self/fd/";

// The descriptor N of a path "/proc/self/fd/N/..." when N is open on a
// folder; `rest` gets what follows N. -1 for any other path.
int held_descriptor(std::string_view path, std::string_view& rest) {
    if (path.substr(0, kHeldPrefix.size()) != kHeldPrefix) return -1;
    std::size_t i = kHeldPrefix.size();
    int fd = 0;
    while (i < path.size() && path[i] >= '0' && path[i] <= '9' && fd < 1000000) fd = fd * 10 + (path[i++] - '0');
    if (i == kHeldPrefix.size() || (i < path.size() && path[i] != '/')) return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode)) return -1;
    rest = path.substr(i);
    return fd;
}

// Where a walk ends: at the folder named by the whole path, or at the folder
// holding its last part (a trusted link standing there followed).
enum class WalkTo { Folder, Parent };

// Walks `given` from "/" or the current folder one part at a time, each
// opened relative to the folder before with O_NOFOLLOW, so that no part is
// looked up twice by its path. A link is read through its own descriptor and
// followed only when it is the user's or root's. With `create`, a missing
// folder is made with mkdirat in the folder held and opened again; one that
// then is no folder of the user's (a link, another user's folder) ends the
// walk. The folder reached (O_PATH), or -1 with errno set.
int walk(std::string_view given, WalkTo to, bool create, mode_t mode, std::string* leaf, std::string* resolved) {
    const std::string path = native_path(given);
    if (path.empty()) {
        errno = ENOENT;
        return -1;
    }
    std::string done = "/";
    std::string_view rest = path;
    int cur = -1;
    if (const int held = held_descriptor(path, rest); held >= 0) {
        // A folder held by this process (HeldFolder::path_of): the walk goes
        // on from its descriptor, never from the path it had.
        cur = ::openat(held, ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
        char shown[PATH_MAX];
        const ssize_t n = ::readlink(std::string(path.substr(0, path.size() - rest.size())).c_str(), shown,
                                     sizeof shown - 1);
        done = n > 0 ? std::string(shown, static_cast<std::size_t>(n)) : std::string("/");
    } else {
        if (path[0] != '/') {
            char cwd[PATH_MAX];
            if (!::getcwd(cwd, sizeof cwd)) return -1;
            done = cwd;
        }
        cur = ::open(path[0] == '/' ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    }
    if (cur < 0) return -1;
    auto fail = [&cur](int err) {
        ::close(cur);
        errno = err;
        return -1;
    };
    std::deque<std::string> parts;
    push_parts(parts, rest, false);
    if (to == WalkTo::Parent && (parts.empty() || path.back() == '/')) return fail(EISDIR);
    int links = 0;
    std::string name;  // the entry a parent walk ends at
    while (!parts.empty()) {
        std::string part = std::move(parts.front());
        parts.pop_front();
        const bool last = parts.empty();
        if (part == "." && !(last && to == WalkTo::Parent)) continue;
        if (part == ".." && !(last && to == WalkTo::Parent)) {
            const int up = ::openat(cur, "..", O_PATH | O_DIRECTORY | O_CLOEXEC);
            if (up < 0) return fail(errno);
            ::close(cur);
            cur = up;
            const auto slash = done.rfind('/');
            done = slash == 0 ? "/" : done.substr(0, slash);
            continue;
        }
        if (last && to == WalkTo::Parent && (part == "." || part == "..")) return fail(EISDIR);
        int next = ::openat(cur, part.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0 && errno == ENOENT && last && to == WalkTo::Parent) {
            name = part;
            break;
        }
        if (next < 0 && errno == ENOENT && create) {
            if (::mkdirat(cur, part.c_str(), mode) != 0 && errno != EEXIST) return fail(errno);
            next = ::openat(cur, part.c_str(), O_PATH | O_NOFOLLOW | O_DIRECTORY | O_CLOEXEC);
            struct stat made {};
            if (next < 0 || ::fstat(next, &made) != 0 || !S_ISDIR(made.st_mode) || made.st_uid != ::geteuid()) {
                if (next >= 0) ::close(next);
                return fail(EACCES);
            }
        }
        if (next < 0) return fail(errno);
        struct stat st {};
        if (::fstatat(next, "", &st, AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW) != 0) {
            const int err = errno;
            ::close(next);
            return fail(err);
        }
        if (S_ISLNK(st.st_mode)) {
            if (!link_trusted(st) || ++links > kMaxLinks) {
                ::close(next);
                return fail(links > kMaxLinks ? ELOOP : EACCES);
            }
            std::vector<char> target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : PATH_MAX) + 1);
            const ssize_t n = ::readlinkat(next, "", target.data(), target.size());
            ::close(next);
            if (n <= 0 || static_cast<std::size_t>(n) >= target.size()) return fail(EINVAL);
            const std::string_view to_path(target.data(), static_cast<std::size_t>(n));
            if (to_path[0] == '/') {
                const int root = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
                if (root < 0) return fail(errno);
                ::close(cur);
                cur = root;
                done = "/";
            }
            push_parts(parts, to_path, true);
            continue;
        }
        if (last && to == WalkTo::Parent) {
            ::close(next);
            name = part;
            break;
        }
        if (!S_ISDIR(st.st_mode)) {
            ::close(next);
            return fail(ENOTDIR);
        }
        ::close(cur);
        cur = next;
        done = joined(done, part);
    }
    // A last part that was a link to the root names no entry.
    if (to == WalkTo::Parent && name.empty()) return fail(EISDIR);
    if (leaf) *leaf = name;
    if (resolved) *resolved = to == WalkTo::Parent ? joined(done, name) : done;
    return cur;
}

}  // namespace

HeldFolder::HeldFolder(int fd, std::string name, std::string resolved)
    : fd_(fd), name_(std::move(name)), resolved_(std::move(resolved)) {}

HeldFolder::HeldFolder(HeldFolder&& other) noexcept
    : fd_(other.fd_), name_(std::move(other.name_)), resolved_(std::move(other.resolved_)) {
    other.fd_ = -1;
}

HeldFolder& HeldFolder::operator=(HeldFolder&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = other.fd_;
        other.fd_ = -1;
        name_ = std::move(other.name_);
        resolved_ = std::move(other.resolved_);
    }
    return *this;
}

HeldFolder::~HeldFolder() {
    if (fd_ >= 0) ::close(fd_);
}

HeldFolder HeldFolder::folder(std::string_view path, bool create, mode_t mode) {
    std::string resolved;
    const int fd = walk(path, WalkTo::Folder, create, mode, nullptr, &resolved);
    return HeldFolder(fd, {}, fd >= 0 ? resolved : std::string());
}

HeldFolder HeldFolder::parent_of(std::string_view path, bool create, mode_t mode) {
    std::string leaf, resolved;
    const int fd = walk(path, WalkTo::Parent, create, mode, &leaf, &resolved);
    return HeldFolder(fd, fd >= 0 ? leaf : std::string(), fd >= 0 ? resolved : std::string());
}

std::string HeldFolder::path() const {
    if (fd_ < 0) return {};
    return std::string(kHeldPrefix) + std::to_string(fd_);
}

std::string HeldFolder::path_of(std::string_view name) const {
    if (fd_ < 0) return {};
    return path() + "/" + std::string(name);
}

int HeldFolder::release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

int HeldFolder::open_file(std::string_view name, int flags) const {
    if (fd_ < 0) return -1;
    const std::string n(name);
    // Truncated only once it is known to be a regular file.
    const bool truncate = (flags & O_TRUNC) && (flags & O_ACCMODE) != O_RDONLY;
    const int fd = regular_only(::openat(fd_, n.c_str(), (flags & ~O_TRUNC) | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW, 0666));
    if (fd >= 0 && truncate && ::ftruncate(fd, 0) != 0) {
        const int err = errno;
        ::close(fd);
        errno = err;
        return -1;
    }
    return fd;
}

bool make_folders(std::string_view path, mode_t mode) {
    return HeldFolder::folder(path, true, mode).ok();
}

bool own_folder(std::string_view path, bool create, bool private_only) {
    HeldFolder held = HeldFolder::folder(path);
    if (!held.ok() && create && errno == ENOENT) {
        // Only the folder itself is made, in the folder that holds it.
        std::string p = native_path(path);
        while (p.size() > 1 && p.back() == '/') p.pop_back();
        const HeldFolder parent = HeldFolder::parent_of(p);
        if (!parent.ok() || (::mkdirat(parent.fd(), parent.name().c_str(), 0700) != 0 && errno != EEXIST))
            return false;
        const int fd = ::openat(parent.fd(), parent.name().c_str(), O_PATH | O_NOFOLLOW | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) return false;
        held = HeldFolder(fd, {}, parent.resolved());
    }
    if (!held.ok()) return false;
    struct stat st {};
    if (::fstat(held.fd(), &st) != 0) return false;
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) return false;
    return !private_only || (st.st_mode & 077) == 0;
}

std::string runtime_folder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && *runtime && own_folder(runtime, false, true)) {
        std::string folder = runtime;
        if (folder.back() != '/') folder += '/';
        return folder;
    }
    const std::string folder = temp_folder() + "runtime-" + std::to_string(::geteuid()) + "/";
    return own_folder(folder, true, true) ? folder : std::string();
}

int open_for_reading(const std::string& path) {
    // The walk follows only trusted links; the file is then opened in the
    // folder it reached without following one, so a link swapped in at its
    // name meanwhile is refused, not followed.
    const HeldFolder held = HeldFolder::parent_of(path);
    if (!held.ok()) return -1;
    return held.open_file(held.name());
}

std::FILE* fopen_for_reading(const std::string& path) {
    const int fd = open_for_reading(path);
    if (fd < 0) return nullptr;
    std::FILE* f = ::fdopen(fd, "rb");
    if (!f) ::close(fd);
    return f;
}

bool read_regular_file(const std::string& path, std::string& out, std::uint64_t max, std::uint64_t* size) {
    return read_whole(open_for_reading(path), out, max, size);
}

bool read_whole(int fd, std::string& out, std::uint64_t max, std::uint64_t* size) {
    out.clear();
    if (fd < 0) return false;
    struct stat st {};
    ::fstat(fd, &st);
    const auto whole = static_cast<std::uint64_t>(st.st_size);
    if (size) *size = whole;
    // The file's own size bounds the buffer: a read past the limit never
    // asks for more memory than the file holds.
    std::uint64_t want = whole < max ? whole : max;
    bool ok = true;
    try {
        out.resize(static_cast<std::size_t>(want));
        std::size_t got = 0;
        while (got < out.size()) {
            const ssize_t n = ::read(fd, out.data() + got, out.size() - got);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) ok = false;
            if (n <= 0) break;
            got += static_cast<std::size_t>(n);
        }
        out.resize(got);
        // A file that grew after the size was taken: the rest, up to `max`.
        char chunk[65536];
        while (ok && out.size() < max) {
            const std::uint64_t room = max - out.size();
            const ssize_t n = ::read(fd, chunk, room < sizeof chunk ? static_cast<std::size_t>(room) : sizeof chunk);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) ok = false;
            if (n <= 0) break;
            out.append(chunk, static_cast<std::size_t>(n));
        }
    } catch (const std::bad_alloc&) {
        ok = false;
    } catch (const std::length_error&) {
        ok = false;
    }
    ::close(fd);
    if (!ok) out.clear();
    return ok;
}

}  // namespace win32
