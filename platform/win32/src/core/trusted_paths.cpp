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
namespace {

// The kernel's limit on links followed in one lookup.
constexpr int kMaxLinks = 40;

bool link_trusted(const struct stat& st) { return st.st_uid == ::geteuid() || st.st_uid == 0; }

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

bool make_folders(std::string_view path, mode_t mode) {
    std::string resolved;
    if (!resolve_trusted_path(path, resolved)) return false;
    while (resolved.size() > 1 && resolved.back() == '/') resolved.pop_back();
    // Every part of `resolved` that exists is a real folder or file, so
    // the missing ones are made one after the other below the last of them.
    for (std::size_t i = 1; i <= resolved.size(); ++i) {
        if (i < resolved.size() && resolved[i] != '/') continue;
        const std::string part = resolved.substr(0, i);
        struct stat st {};
        if (::lstat(part.c_str(), &st) == 0) {
            if (!S_ISDIR(st.st_mode)) return false;
            continue;
        }
        if (::mkdir(part.c_str(), mode) != 0 && errno != EEXIST) return false;
        if (::lstat(part.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    }
    return true;
}

bool own_folder(std::string_view path, bool create, bool private_only) {
    std::string resolved;
    if (!resolve_trusted_path(path, resolved)) return false;
    struct stat st {};
    if (::lstat(resolved.c_str(), &st) != 0) {
        if (!create || errno != ENOENT) return false;
        if (::mkdir(resolved.c_str(), 0700) != 0 && errno != EEXIST) return false;
        if (::lstat(resolved.c_str(), &st) != 0) return false;
    }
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

int open_for_reading(const std::string& given) {
    const std::string path = native_path(given);
    // O_NONBLOCK: opening a FIFO never waits for a writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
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

std::FILE* fopen_for_reading(const std::string& path) {
    const int fd = open_for_reading(path);
    if (fd < 0) return nullptr;
    std::FILE* f = ::fdopen(fd, "rb");
    if (!f) ::close(fd);
    return f;
}

bool read_regular_file(const std::string& path, std::string& out, std::uint64_t max, std::uint64_t* size) {
    out.clear();
    const int fd = open_for_reading(path);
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
