// Following links only where the user may trust them, folders of the user's
// own, and reading regular files without waiting on anything else.
#include "file_table.h"
#include "win32/files.h"
#include "win32/services.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <deque>
#include <new>
#include <stdexcept>
#include <string_view>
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

// `name` put below the folder path `folder` in place (a walk of thousands of
// parts would copy its path at every one).
void append_part(std::string& folder, std::string_view name) {
    if (folder != "/") folder += '/';
    folder += name;
}

// `fd` when it is open on a regular file, blocking again for reads; else
// closed, and -1 with errno ENOENT (EISDIR for a folder). `seen` gets what
// the descriptor showed.
int regular_only(int fd, struct stat* seen = nullptr) {
    if (fd < 0) return -1;
    struct stat own {};
    struct stat& st = seen ? *seen : own;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int err = S_ISDIR(st.st_mode) ? EISDIR : ENOENT;
        ::close(fd);
        errno = err;
        return -1;
    }
    // Opened with no status flag but O_NONBLOCK.
    ::fcntl(fd, F_SETFL, 0);
    return fd;
}

thread_local ReadRecord* t_record = nullptr;

}  // namespace

struct ReadNotes {
    static void note(const struct stat& st) {
        if (t_record) t_record->files_.push_back(identity_of(st));
    }
};

namespace {

// The regular file `name` in the folder `dir`, opened with `flags`, a link
// there not followed (-1, errno ELOOP), as regular_only gives it; truncated
// only once it is known to be a regular file. One opened for reading is
// noted in the thread's ReadRecord.
int open_regular_in(int dir, const std::string& name, int flags = O_RDONLY) {
    const bool truncate = (flags & O_TRUNC) && (flags & O_ACCMODE) != O_RDONLY;
    struct stat st {};
    const int fd = regular_only(
        ::openat(dir, name.c_str(), (flags & ~O_TRUNC) | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW, 0666), &st);
    if (fd >= 0 && (flags & O_ACCMODE) == O_RDONLY) ReadNotes::note(st);
    if (fd >= 0 && truncate && ::ftruncate(fd, 0) != 0) {
        const int err = errno;
        ::close(fd);
        errno = err;
        return -1;
    }
    return fd;
}

}  // namespace

namespace {

constexpr std::string_view kHeldPrefix = "/proc/self/fd/";

// The path of the folder `fd` found by going up from it, each folder's name
// the entry of its parent that is that folder: for a folder deeper than the
// system names. "/" when a step up cannot be read.
std::string path_going_up(int fd) {
    std::vector<std::string> names;  // from the folder up
    int cur = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    struct stat here {};
    if (cur < 0 || ::fstat(cur, &here) != 0) {
        if (cur >= 0) ::close(cur);
        return "/";
    }
    bool whole = false;
    for (;;) {
        const int up = ::openat(cur, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        struct stat above {};
        if (up < 0 || ::fstat(up, &above) != 0) {
            if (up >= 0) ::close(up);
            break;
        }
        if (above.st_dev == here.st_dev && above.st_ino == here.st_ino) {  // the root
            ::close(up);
            whole = true;
            break;
        }
        std::string found;
        if (DIR* dir = ::fdopendir(::fcntl(up, F_DUPFD_CLOEXEC, 0))) {
            while (const dirent* e = ::readdir(dir)) {
                struct stat st {};
                if (std::string_view(e->d_name) == "." || std::string_view(e->d_name) == "..") continue;
                if (::fstatat(up, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && st.st_dev == here.st_dev &&
                    st.st_ino == here.st_ino) {
                    found = e->d_name;
                    break;
                }
            }
            ::closedir(dir);
        }
        ::close(cur);
        cur = up;
        here = above;
        if (found.empty()) break;
        names.push_back(std::move(found));
    }
    ::close(cur);
    if (!whole) return "/";
    std::string path;
    for (auto it = names.rbegin(); it != names.rend(); ++it) path += "/" + *it;
    return path.empty() ? std::string("/") : path;
}

// The path of the folder open as `fd` as the system names it, or found by
// going up from it where the system names none that long; "/" when neither
// can be had.
std::string folder_path(int fd) {
    char shown[PATH_MAX];
    const ssize_t n = ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), shown, sizeof shown);
    if (n > 0 && static_cast<std::size_t>(n) < sizeof shown) return std::string(shown, static_cast<std::size_t>(n));
    return n < 0 && errno == ENAMETOOLONG ? path_going_up(fd) : std::string("/");
}

// Whether `path` goes through a descriptor ("/proc/self/fd/N/...").
bool through_descriptor(std::string_view path) { return path.substr(0, kHeldPrefix.size()) == kHeldPrefix; }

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

// Where a walk ends: at the folder named by the whole path, at the folder
// holding its last part (a trusted link standing there followed), at the
// folder holding its last part as spelt, the part itself not looked at, or
// (Nearest) at the folder named by the whole path or else at the last folder
// reached before a part that is missing or no folder, the rest of the path
// then kept as spelt in the path walked.
enum class WalkTo { Folder, Parent, Container, Nearest };

// The run of plain parts at the front of `parts` that a walk takes as
// folders (no "." or "..", not the entry a walk to an entry ends at), as
// many as one lookup takes.
std::size_t run_length(const std::deque<std::string>& parts, bool to_entry) {
    std::size_t n = 0, bytes = 0;
    const std::size_t folders = parts.size() - (to_entry ? 1 : 0);
    while (n < folders && parts[n] != "." && parts[n] != ".." && bytes + parts[n].size() + 1 < PATH_MAX) {
        bytes += parts[n].size() + 1;
        ++n;
    }
    return n;
}

// The run of plain parts at the front of `parts` opened as folders in one
// lookup that refuses every link on its way, as the walk part by part would
// reach them where no link stands there: `cur` is then the last of them,
// `done` its path, the parts gone, and the count of them returned. 0, all
// left as it was, when the run holds fewer than two parts, a link stands on
// it, a part of it is missing or no folder, or the system has no such
// lookup: the walk then takes the parts one by one.
std::size_t folders_at_once(int& cur, std::deque<std::string>& parts, bool to_entry, std::string& done) {
    const std::size_t n = run_length(parts, to_entry);
    if (n < 2) return 0;
    std::string run;
    for (std::size_t i = 0; i < n; ++i) {
        if (i) run += '/';
        run += parts[i];
    }
    open_how how{};
    how.flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
    how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    const int next = static_cast<int>(::syscall(SYS_openat2, cur, run.c_str(), &how, sizeof how));
    if (next < 0) return 0;
    ::close(cur);
    cur = next;
    for (std::size_t i = 0; i < n; ++i) {
        append_part(done, parts.front());
        parts.pop_front();
    }
    return n;
}

// Goes on from the folder `cur` (taken; `done` its path as walked) through
// `parts`, each opened relative to the folder before with O_NOFOLLOW, so
// that no part is looked up twice by its path. A folder is opened as one
// straight away; only what is none (a link, a file) is looked at. A link is
// read through its own descriptor and followed only when it is the user's or
// root's. With `create`, a missing folder is made with mkdirat in the folder
// held and opened again; one that then is no folder of the user's (a link,
// another user's folder) ends the walk. The folder reached (O_PATH), or -1
// with errno set.
int walk_parts(int cur, std::string done, std::deque<std::string> parts, WalkTo to, bool create, mode_t mode,
               std::string* leaf, std::string* resolved) {
    if (cur < 0) return -1;
    auto fail = [&cur](int err) {
        ::close(cur);
        errno = err;
        return -1;
    };
    const bool to_entry = to == WalkTo::Parent || to == WalkTo::Container;
    int links = 0;
    std::string name;  // the entry a walk to an entry ends at
    std::size_t singly = 0;  // parts still to be taken one by one
    while (!parts.empty()) {
        if (singly == 0) {
            const std::size_t run = folders_at_once(cur, parts, to_entry, done);
            if (run > 0) continue;
            singly = run_length(parts, to_entry);
        }
        if (singly > 0) --singly;
        std::string part = std::move(parts.front());
        parts.pop_front();
        const bool entry = parts.empty() && to_entry;
        if (part == "." && !entry) continue;
        if (part == ".." && !entry) {
            const int up = ::openat(cur, "..", O_PATH | O_DIRECTORY | O_CLOEXEC);
            if (up < 0) return fail(errno);
            ::close(cur);
            cur = up;
            const auto slash = done.rfind('/');
            done = slash == 0 ? "/" : done.substr(0, slash);
            continue;
        }
        if (entry && (part == "." || part == "..")) return fail(EISDIR);
        if (entry && to == WalkTo::Container) {
            name = part;
            break;
        }
        int next = -1;
        bool folder = false;
        if (!entry) {
            next = ::openat(cur, part.c_str(), O_PATH | O_NOFOLLOW | O_DIRECTORY | O_CLOEXEC);
            folder = next >= 0;
            if (next < 0 && errno == ENOTDIR) next = ::openat(cur, part.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
        } else {
            next = ::openat(cur, part.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
        }
        if (next < 0 && errno == ENOENT && entry) {
            name = part;
            break;
        }
        if (next < 0 && to == WalkTo::Nearest) {
            parts.push_front(std::move(part));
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
            folder = true;
        }
        if (next < 0) return fail(errno);
        if (!folder) {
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
            if (entry) {
                ::close(next);
                name = part;
                break;
            }
            if (!S_ISDIR(st.st_mode)) {
                ::close(next);
                if (to != WalkTo::Nearest) return fail(ENOTDIR);
                parts.push_front(std::move(part));
                break;
            }
        }
        ::close(cur);
        cur = next;
        append_part(done, part);
    }
    // What a walk to the nearest folder did not reach, as spelt.
    for (const std::string& rest : parts) append_part(done, rest);
    // A last part that was a link to the root names no entry.
    if (to_entry && name.empty()) return fail(EISDIR);
    if (leaf) *leaf = name;
    if (resolved) *resolved = to_entry ? joined(done, name) : done;
    return cur;
}

// A descriptor of its own on the folder `fd`.
int reopened(int fd) { return ::fcntl(fd, F_DUPFD_CLOEXEC, 0); }

// Whether `path` is absolute, with a last part that is neither "." nor ".."
// and no slash at its end: the form in which a path may name a held folder
// or an entry of one. `folder` gets its folder part (the whole path for a
// walk to a folder; empty for a file in the root), `last` its last part.
// The rest of the path is not looked at: a held folder's key is spelt
// plainly (no empty, "." or ".." part), so a folder part that equals one is
// spelt plainly too, and one that equals none takes the whole walk.
bool held_form(std::string_view path, WalkTo to, std::string_view& folder, std::string_view& last) {
    if (path.size() < 2 || path[0] != '/' || path.back() == '/') return false;
    const std::size_t slash = path.rfind('/');
    last = path.substr(slash + 1);
    if (last == "." || last == "..") return false;
    folder = to == WalkTo::Folder ? path : path.substr(0, slash);
    return true;
}

// The most folders one set holds; the oldest goes first.
constexpr std::size_t kMostHeld = 64;

// Whether the absolute path `key`, looked up by the system with every link
// on it followed, leads to the folder `fd`. A path longer than one lookup
// takes is looked up a run of whole parts at a time.
bool path_reaches(const std::string& key, int fd) {
    struct stat held {}, now {};
    if (::fstat(fd, &held) != 0) return false;
    if (key.size() < PATH_MAX) {
        if (::stat(key.c_str(), &now) != 0) return false;
    } else {
        int cur = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
        for (std::size_t at = 1; cur >= 0 && at < key.size();) {
            std::size_t end = key.size();
            if (end - at >= PATH_MAX) end = key.rfind('/', at + PATH_MAX - 1);
            const int next = end > at ? ::openat(cur, key.substr(at, end - at).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)
                                      : -1;
            ::close(cur);
            cur = next;
            at = end + 1;
        }
        const bool looked = cur >= 0 && ::fstat(cur, &now) == 0;
        if (cur >= 0) ::close(cur);
        if (!looked) return false;
    }
    return now.st_dev == held.st_dev && now.st_ino == held.st_ino;
}

thread_local WalkScope* t_scope = nullptr;

}  // namespace

struct WalkScopeAccess {
    using Entry = HeldFolders::Entry;

    // The held folder whose path is `key` or the longest start of it, in
    // every scope alive on the thread (`in` gets its set); null for none.
    static Entry* longest(std::string_view key, HeldFolders** in) {
        Entry* best = nullptr;
        for (WalkScope* s = t_scope; s; s = s->outer_)
            for (Entry& e : s->folders_->entries_)
                if ((!best || e.key.size() > best->key.size()) && key.compare(0, e.key.size(), e.key) == 0 &&
                    (key.size() == e.key.size() || key[e.key.size()] == '/')) {
                    best = &e;
                    *in = s->folders_;
                }
        return best;
    }
    static void keep(const std::string& key, int fd, const std::string& resolved) {
        const int own = reopened(fd);
        if (own < 0) return;
        auto& v = t_scope->folders_->entries_;
        if (v.size() >= kMostHeld) {
            ::close(v.front().fd);
            v.erase(v.begin());
        }
        v.push_back({key, own, resolved});
    }

    // The walk of a path in held form (held_form) whose folder part is
    // a held folder's path: from that folder on, without looking at the
    // rest of the path. False when no such folder is held.
    static bool walk_held(std::string_view folder, std::string_view last, WalkTo to, bool create, mode_t mode,
                          std::string* leaf, std::string* resolved, int& result) {
        HeldFolders* in = nullptr;
        Entry* e = longest(folder, &in);
        if (!e || e->key.size() != folder.size()) return false;
        const int cur = reopened(e->fd);
        if (to == WalkTo::Folder) {
            if (cur >= 0 && resolved) *resolved = e->resolved;
            result = cur;
        } else {
            result = walk_parts(cur, e->resolved, std::deque<std::string>{std::string(last)}, to, create, mode, leaf,
                                resolved);
        }
        return true;
    }

    // The walk of `parts` (the path's, `base` the folder they start from:
    // "/" or the current folder) within the scopes on the thread: the folder
    // part of it from the held folder that is the longest start of it, or
    // from `base` and then kept. False when the path is one the scopes leave
    // alone (a "." or ".." on its folder part, or no folder part at all).
    static bool walk(const std::string& base, const std::deque<std::string>& parts, WalkTo to, bool create,
                     mode_t mode, std::string* leaf, std::string* resolved, int& result) {
        const std::size_t folder_parts = to == WalkTo::Folder ? parts.size() : parts.size() - 1;
        if (folder_parts == 0) return false;
        std::string key = base == "/" ? std::string() : base;
        for (std::size_t i = 0; i < folder_parts; ++i) {
            if (parts[i] == "." || parts[i] == "..") return false;
            key += '/';
            key += parts[i];
        }
        // A held folder removed meanwhile stays the one walked from: nothing
        // opens in it, and nothing elsewhere in its place.
        HeldFolders* in = nullptr;
        const Entry* e = longest(key, &in);
        int cur = -1;
        std::string done;
        std::deque<std::string> rest;
        if (e) {
            cur = reopened(e->fd);
            done = e->resolved;
            const auto held_parts = static_cast<std::size_t>(std::count(e->key.begin(), e->key.end(), '/'));
            // The parts of the current folder and of the path after the held folder's.
            std::deque<std::string> all;
            push_parts(all, base == "/" ? std::string_view() : std::string_view(base), false);
            all.insert(all.end(), parts.begin(), parts.begin() + static_cast<std::ptrdiff_t>(folder_parts));
            rest.assign(all.begin() + static_cast<std::ptrdiff_t>(held_parts), all.end());
        } else {
            cur = ::open(base == "/" ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
            done = base;
            rest.assign(parts.begin(), parts.begin() + static_cast<std::ptrdiff_t>(folder_parts));
        }
        if (!rest.empty()) {
            cur = walk_parts(cur, done, std::move(rest), WalkTo::Folder, create, mode, nullptr, &done);
            if (cur >= 0) keep(key, cur, done);
        }
        if (cur < 0 || to == WalkTo::Folder) {
            if (cur >= 0 && resolved) *resolved = done;
            result = cur;
            return true;
        }
        result = walk_parts(cur, done, std::deque<std::string>{parts.back()}, to, create, mode, leaf, resolved);
        return true;
    }
};

namespace {

// Walks `given` from "/" or the current folder (or from a folder held by a
// WalkScope, or from the one a path "/proc/self/fd/N/..." names) by
// walk_parts.
int walk(std::string_view given, WalkTo to, bool create, mode_t mode, std::string* leaf, std::string* resolved) {
    const std::string path = native_path(given);
    if (path.empty()) {
        errno = ENOENT;
        return -1;
    }
    // A walk that may end short of its path keeps nothing in the scopes.
    const bool scoped = t_scope && to != WalkTo::Nearest;
    std::string done = "/";
    std::string_view rest = path;
    int cur = -1;
    const int held = held_descriptor(path, rest);
    if (held >= 0) {
        // A folder held by this process (HeldFolder::path_of): the walk goes
        // on from its descriptor, never from the path it had; that path is
        // read only for a caller that asks for the path walked.
        cur = ::openat(held, ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
        done = resolved ? folder_path(cur) : std::string("/");
    } else if (std::string_view folder, last;
               scoped && held_form(path, to, folder, last) && !folder.empty()) {
        int result = -1;
        if (WalkScopeAccess::walk_held(folder, last, to, create, mode, leaf, resolved, result)) return result;
    } else if (path[0] != '/') {
        done = current_folder();
        if (done.empty()) return -1;
    }
    std::deque<std::string> parts;
    push_parts(parts, rest, false);
    if ((to == WalkTo::Parent || to == WalkTo::Container) && (parts.empty() || path.back() == '/')) {
        if (cur >= 0) ::close(cur);
        errno = EISDIR;
        return -1;
    }
    int result = -1;
    if (held < 0 && scoped && WalkScopeAccess::walk(done, parts, to, create, mode, leaf, resolved, result))
        return result;
    if (held < 0) cur = ::open(path[0] == '/' ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    return walk_parts(cur, std::move(done), std::move(parts), to, create, mode, leaf, resolved);
}

}  // namespace

namespace detail {
int held_folder_of(std::string_view path, std::string& name) {
    std::string_view folder, last;
    // A '\\' is a character of a name to the system, a separator to a walk.
    if (!t_scope || path.find('\\') != std::string_view::npos || !held_form(path, WalkTo::Parent, folder, last) ||
        folder.empty())
        return -1;
    // Held already, or walked to now and kept, by the rule of every walk.
    return walk(path, WalkTo::Container, false, 0, &name, nullptr);
}
}  // namespace detail

bool resolve_trusted_path(std::string_view given, std::string& out) {
    out.clear();
    const HeldFolder reached = HeldFolder::nearest(given);
    if (!reached.ok()) return false;
    out = reached.resolved();
    const std::string path = native_path(given);
    if (path.size() > 1 && path.back() == '/' && out != "/") out += '/';
    return true;
}

HeldFolders::~HeldFolders() { clear(); }

void HeldFolders::clear() {
    for (const Entry& e : entries_) ::close(e.fd);
    entries_.clear();
}

std::size_t HeldFolders::let_go_moved() {
    std::size_t gone = 0;
    for (auto it = entries_.begin(); it != entries_.end();) {
        if (path_reaches(it->key, it->fd)) {
            ++it;
            continue;
        }
        ::close(it->fd);
        it = entries_.erase(it);
        ++gone;
    }
    return gone;
}

WalkScope::WalkScope() : folders_(&own_), outer_(t_scope) { t_scope = this; }

WalkScope::WalkScope(HeldFolders& folders)
    : folders_(&folders), outer_(t_scope), moved_(folders.let_go_moved() > 0) {
    t_scope = this;
}

WalkScope::~WalkScope() { t_scope = outer_; }

FileIdentity identity_of(const struct stat& st) {
    return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
            static_cast<std::int64_t>(st.st_size), static_cast<std::int64_t>(st.st_mtim.tv_sec),
            static_cast<std::int64_t>(st.st_mtim.tv_nsec)};
}

ReadRecord::ReadRecord() : outer_(t_record) { t_record = this; }

ReadRecord::~ReadRecord() { t_record = outer_; }

HeldFolder::HeldFolder(int fd, std::string name, std::string resolved)
    : fd_(fd), name_(std::move(name)), resolved_(std::move(resolved)) {}

HeldFolder::HeldFolder(HeldFolder&& other) noexcept
    : fd_(other.fd_), name_(std::move(other.name_)), resolved_(std::move(other.resolved_)), pending_(other.pending_) {
    other.fd_ = -1;
}

HeldFolder& HeldFolder::operator=(HeldFolder&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = other.fd_;
        other.fd_ = -1;
        name_ = std::move(other.name_);
        resolved_ = std::move(other.resolved_);
        pending_ = other.pending_;
    }
    return *this;
}

const std::string& HeldFolder::resolved() const {
    if (pending_) {
        // The system names the folder by its descriptor (the way up from
        // a deep one costs as much as the way down, so it is not asked for
        // every walk).
        pending_ = false;
        resolved_ = fd_ >= 0 ? folder_path(fd_) : std::string();
        if (fd_ >= 0 && !name_.empty()) append_part(resolved_, name_);
    }
    return resolved_;
}

HeldFolder::~HeldFolder() {
    if (fd_ >= 0) ::close(fd_);
}

HeldFolder HeldFolder::folder(std::string_view path, bool create, mode_t mode) {
    std::string resolved;
    const bool later = through_descriptor(path);
    const int fd = walk(path, WalkTo::Folder, create, mode, nullptr, later ? nullptr : &resolved);
    HeldFolder held(fd, {}, fd >= 0 ? resolved : std::string());
    held.pending_ = later;
    return held;
}

HeldFolder HeldFolder::nearest(std::string_view path) {
    std::string resolved;
    const int fd = walk(path, WalkTo::Nearest, false, 0, nullptr, &resolved);
    return HeldFolder(fd, {}, fd >= 0 ? resolved : std::string());
}

HeldFolder HeldFolder::parent_of(std::string_view path, bool create, mode_t mode) {
    std::string leaf, resolved;
    const bool later = through_descriptor(path);
    const int fd = walk(path, WalkTo::Parent, create, mode, &leaf, later ? nullptr : &resolved);
    HeldFolder held(fd, fd >= 0 ? leaf : std::string(), fd >= 0 ? resolved : std::string());
    held.pending_ = later;
    return held;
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
    return open_regular_in(fd_, std::string(name), flags);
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
    // name meanwhile is refused, not followed. Only a link at the name
    // itself takes the walk that looks at it and follows a trusted one.
    std::string name;
    const int folder = walk(path, WalkTo::Container, false, 0, &name, nullptr);
    if (folder < 0) return -1;
    const int fd = open_regular_in(folder, name);
    const int err = errno;
    ::close(folder);
    if (fd < 0 && err == ELOOP) {
        const HeldFolder held = HeldFolder::parent_of(path);
        return held.ok() ? held.open_file(held.name()) : -1;
    }
    errno = err;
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
