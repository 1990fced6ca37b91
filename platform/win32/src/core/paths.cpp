// _splitpath/_makepath, paths of any length and the current folder.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "file_table.h"
#include "win32/files.h"
#include "win32/services.h"

namespace win32 {

// Takes paths apart, joins them, and opens, checks, creates or deletes what they name, for the C
// and Win32 calls further down. A path of PATH_MAX bytes or more cannot go to the kernel in one
// piece, so AtPath walks it down through folder descriptors and leaves a short last name for the
// *at calls. Its users must ask ok() before they use dir() and name(). The Win32 calls for the
// current folder pass errno on as their own error.
SplitPath split_path(std::string_view path) {
    SplitPath s;
    if (path.size() >= 2 && path[1] == ':') {
        s.drive = std::string(path.substr(0, 2));
        path.remove_prefix(2);
    }
    auto sep = path.find_last_of("/\\");
    std::string_view name = path;
    if (sep != std::string_view::npos) {
        s.dir = native_path(path.substr(0, sep + 1));
        name = path.substr(sep + 1);
    }
    // The dot is sought in the name alone, so a dot in a folder name starts no extension. The last
    // one counts and stays with the extension: "a.b.txt" gives "a.b" and ".txt", and ".rc" gives
    // an empty name and ".rc".
    auto dot = name.rfind('.');
    if (dot == std::string_view::npos) {
        s.fname = std::string(name);
    } else {
        s.fname = std::string(name.substr(0, dot));
        s.ext = std::string(name.substr(dot));
    }
    return s;
}

// The C library allocates the buffer, hence the free. An empty result means failure, with errno as
// getcwd left it.
std::string current_folder() {
    // The system's own call names no folder deeper than its limit; the C
    // library then finds the way up folder by folder.
    char* found = ::getcwd(nullptr, 0);
    if (!found) return {};
    std::string folder = found;
    std::free(found);
    return folder;
}

AtPath::AtPath(std::string_view path) : dir_(AT_FDCWD) {
    // Within a WalkScope a folder it holds is used, as the walks use it.
    if (std::string last; (dir_ = detail::held_folder_of(path, last)) >= 0) {
        name_ = std::move(last);
        return;
    }
    // AT_FDCWD is negative but not -1, so "start at the current folder" and "open failed" stay
    // apart in dir_, and the destructor closes neither.
    dir_ = AT_FDCWD;
    while (path.size() >= PATH_MAX) {
        // The longest start that fits and ends before a '/'.
        const std::size_t cut = path.rfind('/', PATH_MAX - 1);
        // No '/' in reach, or only the leading one, means that a single name fills the whole limit
        // and there is no folder to step into. The path stays too long, so ok_ comes out false.
        if (cut == std::string_view::npos || cut == 0) {
            errno = ENAMETOOLONG;
            break;
        }
        const std::string piece(path.substr(0, cut));
        const int next = ::openat(dir_, piece.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (dir_ != AT_FDCWD) ::close(dir_);
        dir_ = next;
        if (next < 0) break;
        path.remove_prefix(cut + 1);
    }
    ok_ = dir_ != -1 && path.size() < PATH_MAX;
    if (!ok_ && dir_ >= 0) {
        ::close(dir_);
        dir_ = -1;
    }
    // What was left of a path ending in '/' is the folder reached.
    name_ = path.empty() ? std::string(".") : std::string(path);
}

AtPath::~AtPath() {
    if (dir_ >= 0) ::close(dir_);
}

int stat_path(std::string_view path, struct stat& st, bool follow) {
    const AtPath at(path);
    if (!at.ok()) return -1;
    return ::fstatat(at.dir(), at.name(), &st, follow ? 0 : AT_SYMLINK_NOFOLLOW);
}

// The link itself is looked at, not its target, so a symbolic link is refused like a folder or a
// device. Look and removal share one AtPath and so the same parent folder.
bool delete_regular_file(std::string_view path) {
    const AtPath at(path);
    struct stat st {};
    return at.ok() && ::fstatat(at.dir(), at.name(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
           ::unlinkat(at.dir(), at.name(), 0) == 0;
}

// Counterpart of split_path. Only the first character of the drive is used, and a missing '/' or
// '.' is added: "a" and "txt" give "a.txt", as do "a" and ".txt".
std::string make_path(std::string_view drive, std::string_view dir, std::string_view fname, std::string_view ext) {
    std::string out;
    if (!drive.empty()) {
        out += drive.substr(0, 1);
        out += ':';
    }
    if (!dir.empty()) {
        out += native_path(dir);
        if (out.back() != '/') out += '/';
    }
    out += fname;
    if (!ext.empty()) {
        if (ext[0] != '.') out += '.';
        out += ext;
    }
    return out;
}

}  // namespace win32

namespace {

// A null output is not wanted and so fits. The size must exceed the length, since put also copies
// the NUL: "abc" needs 4.
bool fits(const std::string& s, char* out, std::size_t size) { return !out || s.size() < size; }
void put(const std::string& s, char* out) {
    if (out) std::memcpy(out, s.c_str(), s.size() + 1);
}
void clear(char* out, std::size_t size) {
    if (out && size) out[0] = '\0';
}

}  // namespace

int _splitpath_s(const char* path, char* drive, std::size_t drive_size, char* dir, std::size_t dir_size, char* fname,
                 std::size_t fname_size, char* ext, std::size_t ext_size) {
    win32::SplitPath s = win32::split_path(path ? path : "");
    // All four parts are checked before the first is written, so a short buffer leaves empty
    // strings and not a mix of old and new parts.
    if (!path || !fits(s.drive, drive, drive_size) || !fits(s.dir, dir, dir_size) ||
        !fits(s.fname, fname, fname_size) || !fits(s.ext, ext, ext_size)) {
        clear(drive, drive_size);
        clear(dir, dir_size);
        clear(fname, fname_size);
        clear(ext, ext_size);
        return path ? ERANGE : EINVAL;
    }
    put(s.drive, drive);
    put(s.dir, dir);
    put(s.fname, fname);
    put(s.ext, ext);
    return 0;
}

void _splitpath(const char* path, char* drive, char* dir, char* fname, char* ext) {
    _splitpath_s(path, drive, _MAX_DRIVE, dir, _MAX_DIR, fname, _MAX_FNAME, ext, _MAX_EXT);
}

int _makepath_s(char* out, std::size_t size, const char* drive, const char* dir, const char* fname,
                const char* ext) {
    if (!out || size == 0) return EINVAL;
    std::string s = win32::make_path(drive ? drive : "", dir ? dir : "", fname ? fname : "", ext ? ext : "");
    if (s.size() >= size) {
        out[0] = '\0';
        return ERANGE;
    }
    put(s, out);
    return 0;
}

void _makepath(char* out, const char* drive, const char* dir, const char* fname, const char* ext) {
    _makepath_s(out, _MAX_PATH, drive, dir, fname, ext);
}

char* _getcwd(char* buffer, int size) {
    const std::string buf = win32::current_folder();
    if (buf.empty()) return nullptr;
    std::size_t n = buf.size();
    // With no buffer the caller gets one from malloc and must free it. It has size bytes if that
    // is enough, else just what the folder needs: for 5 characters, size 3 gives 6 bytes and size
    // 100 gives 100.
    if (!buffer) {
        std::size_t cap = size > 0 && static_cast<std::size_t>(size) > n ? static_cast<std::size_t>(size) : n + 1;
        buffer = static_cast<char*>(std::malloc(cap));
        if (!buffer) return nullptr;
    } else if (size <= 0 || n >= static_cast<std::size_t>(size)) {
        errno = ERANGE;
        return nullptr;
    }
    std::memcpy(buffer, buf.c_str(), n + 1);
    return buffer;
}

namespace win32 {

bool change_folder(std::string_view path) {
    const HeldFolder held = HeldFolder::folder(path);
    return held.ok() && ::fchdir(held.fd()) == 0;
}

}  // namespace win32

int _chdir(const char* path) {
    if (!path) return -1;
    return win32::change_folder(path) ? 0 : -1;
}

int _mkdir(const char* path) {
    if (!path) return -1;
    const win32::AtPath at(win32::native_path(path));
    return at.ok() && ::mkdirat(at.dir(), at.name(), 0777) == 0 ? 0 : -1;
}

int _getdrive() { return 3; }
int _chdrive(int drive) { return drive == 3 ? 0 : -1; }

DWORD GetCurrentDirectory(DWORD size, LPSTR buffer) {
    const std::string buf = win32::current_folder();
    if (buf.empty()) {
        win32::detail::set_error_from_errno(errno);
        return 0;
    }
    std::size_t n = buf.size();
    // Too small a buffer is left untouched and the answer is the size needed with the NUL; on
    // success the NUL is not counted. For "/home", size 5 returns 6 and size 6 returns 5.
    if (!buffer || n >= size) return static_cast<DWORD>(n + 1);
    std::memcpy(buffer, buf.c_str(), n + 1);
    return static_cast<DWORD>(n);
}

BOOL SetCurrentDirectory(LPCSTR path) {
    if (!path) return FALSE;
    if (!win32::change_folder(path)) {
        win32::detail::set_error_from_errno(errno);
        return FALSE;
    }
    return TRUE;
}

DWORD GetTempPath(DWORD size, LPSTR buffer) {
    std::string t = win32::temp_folder();
    if (!buffer || t.size() >= size) return static_cast<DWORD>(t.size() + 1);
    std::memcpy(buffer, t.c_str(), t.size() + 1);
    return static_cast<DWORD>(t.size());
}
