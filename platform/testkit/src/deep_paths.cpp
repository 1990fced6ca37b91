/*
 * Works on files and folders whose full path may be too long for one system call. open_deep_folder
 * walks a path part by part with openat, so each call sees a single name; open_parent stops one
 * part short and hands over the last name for the *at calls. Whoever receives a descriptor from
 * these two closes it. Making, writing and linking report failure by exception, reading and
 * looking by an empty or false result, and removing stays silent.
 */
#include "testkit/deep_paths.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>

namespace testkit {
namespace {

// Extra slashes give no empty parts: "/a//b/" yields "a" and "b". Whether the path was absolute is
// lost here, so open_deep_folder looks at the first character itself.
std::vector<std::string> parts_of(std::string_view path) {
    std::vector<std::string> parts;
    std::size_t i = 0;
    while (i < path.size()) {
        while (i < path.size() && path[i] == '/') ++i;
        std::size_t j = i;
        while (j < path.size() && path[j] != '/') ++j;
        if (j > i) parts.emplace_back(path.substr(i, j - i));
        i = j;
    }
    return parts;
}

// The folder holding the last part of `path` and that part's name; -1 when
// the folder cannot be opened.
int open_parent(const std::string& path, std::string& name) {
    std::string folder = path;
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    const std::size_t slash = folder.rfind('/');
    name = slash == std::string::npos ? folder : folder.substr(slash + 1);
    // "a/b/" gives folder "a" and name "b", "/b" gives "/" and "b", and a bare "b" gives "." and
    // "b".
    folder = slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/") : folder.substr(0, slash);
    return open_deep_folder(folder);
}

// A fresh descriptor (its own reading position) on the folder `fd`.
DIR* list(int fd) {
    const int own = ::openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = own >= 0 ? ::fdopendir(own) : nullptr;
    // fdopendir takes over the descriptor only on success; from then on closedir closes it. The
    // caller's `fd` stays open either way.
    if (!dir && own >= 0) ::close(own);
    return dir;
}

}  // namespace

// The returned path ends in a slash: base "b", depth 3 and part "x" give "b/x/x/x/". Folders that
// already exist are entered and kept.
std::string make_deep_folders(const std::string& base, int depth, std::string_view part) {
    int cur = open_deep_folder(base);
    if (cur < 0) throw std::runtime_error("cannot open " + base);
    std::string path = base;
    if (path.empty() || path.back() != '/') path += '/';
    path.reserve(path.size() + static_cast<std::size_t>(depth) * (part.size() + 1));
    const std::string name(part);
    for (int i = 0; i < depth; ++i) {
        if (::mkdirat(cur, name.c_str(), 0700) != 0 && errno != EEXIST) {
            ::close(cur);
            throw std::runtime_error("cannot make folder " + std::to_string(i + 1) + " below " + base);
        }
        // EEXIST above may also mean a file or a link of that name; O_DIRECTORY and O_NOFOLLOW
        // turn both into a failure here.
        const int next = ::openat(cur, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        ::close(cur);
        if (next < 0) throw std::runtime_error("cannot open folder " + std::to_string(i + 1) + " below " + base);
        cur = next;
        path += name;
        path += '/';
    }
    ::close(cur);
    return path;
}

int open_deep_folder(const std::string& path) {
    int cur = ::open(!path.empty() && path[0] == '/' ? "/" : ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (const std::string& part : parts_of(path)) {
        if (cur < 0) return -1;
        // Links to folders are followed here, unlike in make_deep_folders and remove_tree. The old
        // descriptor is closed at once, so the walk holds two at most.
        const int next = ::openat(cur, part.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(cur);
        cur = next;
    }
    return cur;
}

void write_deep_file(const std::string& path, std::string_view bytes) {
    std::string name;
    const int dir = open_parent(path, name);
    const int fd = dir >= 0 ? ::openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644) : -1;
    if (dir >= 0) ::close(dir);
    if (fd < 0) throw std::runtime_error("cannot write " + name + " in a folder " + std::to_string(path.size()) +
                                         " bytes deep");
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        // write may take fewer bytes than offered, so the loop goes on from `done`. An error only
        // ends it; the exception waits until the descriptor is closed.
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
    if (done != bytes.size()) throw std::runtime_error("short write of " + name);
}

// A missing file and an empty one both give an empty string; deep_file_exists tells them apart.
std::string read_deep_file(const std::string& path) {
    std::string name, out;
    const int dir = open_parent(path, name);
    const int fd = dir >= 0 ? ::openat(dir, name.c_str(), O_RDONLY | O_CLOEXEC) : -1;
    if (dir >= 0) ::close(dir);
    if (fd < 0) return out;
    char buf[65536];
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) out.append(buf, static_cast<std::size_t>(n));
    ::close(fd);
    return out;
}

bool deep_file_exists(const std::string& path) {
    std::string name;
    const int dir = open_parent(path, name);
    if (dir < 0) return false;
    struct stat st {};
    // The entry itself is asked for, not what it points to: a dangling link exists, and so does a
    // folder.
    const bool found = ::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    ::close(dir);
    return found;
}

void remove_deep_file(const std::string& path) {
    std::string name;
    const int dir = open_parent(path, name);
    if (dir < 0) return;
    ::unlinkat(dir, name.c_str(), 0);
    ::close(dir);
}

void link_deep_file(const std::string& existing, const std::string& path) {
    std::string from, to;
    const int a = open_parent(existing, from), b = open_parent(path, to);
    // A hard link. It fails when `path` already exists, and with flags 0 a symbolic link as
    // `existing` is linked itself rather than its target.
    const bool made = a >= 0 && b >= 0 && ::linkat(a, from.c_str(), b, to.c_str(), 0) == 0;
    if (a >= 0) ::close(a);
    if (b >= 0) ::close(b);
    if (!made) throw std::runtime_error("cannot link " + from + " as " + to);
}

std::vector<std::string> names_in_deep_folder(const std::string& path) {
    std::vector<std::string> names;
    const int fd = open_deep_folder(path);
    if (fd < 0) return names;
    if (DIR* dir = list(fd)) {
        while (dirent* e = ::readdir(dir)) {
            const std::string name = e->d_name;
            if (name != "." && name != "..") names.push_back(name);
        }
        ::closedir(dir);
    }
    ::close(fd);
    // readdir gives no fixed order; sorting makes the result comparable.
    std::sort(names.begin(), names.end());
    return names;
}

void remove_tree(const std::string& path) {
    std::string top;
    const int parent = open_parent(path, top);
    if (parent < 0) return;
    int cur = ::openat(parent, top.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    // Not a folder that can be opened: a plain file, or a link, which O_NOFOLLOW refuses. The
    // entry itself goes and a link's target stays untouched.
    if (cur < 0) {
        ::unlinkat(parent, top.c_str(), 0);
        ::close(parent);
        return;
    }
    ::close(parent);
    // From the top folder down to the one open: each folder's name and the
    // folders in it still to be gone through. Each folder is listed once,
    // its other entries removed then; only one is open at a time, so a tree
    // deeper than the descriptors a process may hold goes all the same.
    struct Level {
        std::string name;
        std::vector<std::string> folders;
    };
    // `cur` is the open folder that down.back() describes. For t/a/b the stack grows to t, a, b;
    // then b, a and t are removed in that order, each through its "..".
    std::vector<Level> down;
    auto enter = [&](std::string name) {
        Level level{std::move(name), {}};
        if (DIR* dir = list(cur)) {
            while (dirent* e = ::readdir(dir)) {
                const std::string entry = e->d_name;
                if (entry == "." || entry == "..") continue;
                struct stat st {};
                if (::fstatat(cur, entry.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
                if (S_ISDIR(st.st_mode)) level.folders.push_back(entry);
                else ::unlinkat(cur, entry.c_str(), 0);
            }
            ::closedir(dir);
        }
        down.push_back(std::move(level));
    };
    enter(top);
    while (!down.empty()) {
        Level& level = down.back();
        if (!level.folders.empty()) {
            const std::string sub = std::move(level.folders.back());
            // Taken off the list before it is opened, so a folder that cannot be opened or removed
            // is passed over and the loop still ends.
            level.folders.pop_back();
            const int next = ::openat(cur, sub.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (next < 0) continue;
            ::close(cur);
            cur = next;
            // enter may reallocate `down`, which leaves `level` dangling; nothing may use it after
            // this call.
            enter(sub);
            continue;
        }
        const int up = ::openat(cur, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (up >= 0) ::unlinkat(up, level.name.c_str(), AT_REMOVEDIR);
        ::close(cur);
        // Without the parent there is no way back up, so the rest of the tree stays. `cur` is
        // already closed.
        if (up < 0) return;
        down.pop_back();
        cur = up;
    }
    ::close(cur);
}

}  // namespace testkit
