// _splitpath/_makepath and the current folder.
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
    auto dot = name.rfind('.');
    if (dot == std::string_view::npos) {
        s.fname = std::string(name);
    } else {
        s.fname = std::string(name.substr(0, dot));
        s.ext = std::string(name.substr(dot));
    }
    return s;
}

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
    char buf[PATH_MAX];
    if (!::getcwd(buf, sizeof buf)) return nullptr;
    std::size_t n = std::strlen(buf);
    if (!buffer) {
        std::size_t cap = size > 0 && static_cast<std::size_t>(size) > n ? static_cast<std::size_t>(size) : n + 1;
        buffer = static_cast<char*>(std::malloc(cap));
        if (!buffer) return nullptr;
    } else if (size <= 0 || n >= static_cast<std::size_t>(size)) {
        errno = ERANGE;
        return nullptr;
    }
    std::memcpy(buffer, buf, n + 1);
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
    return ::mkdir(win32::native_path(path).c_str(), 0777) == 0 ? 0 : -1;
}

int _getdrive() { return 3; }
int _chdrive(int drive) { return drive == 3 ? 0 : -1; }

DWORD GetCurrentDirectory(DWORD size, LPSTR buffer) {
    char buf[PATH_MAX];
    if (!::getcwd(buf, sizeof buf)) {
        win32::detail::set_error_from_errno(errno);
        return 0;
    }
    std::size_t n = std::strlen(buf);
    if (!buffer || n >= size) return static_cast<DWORD>(n + 1);
    std::memcpy(buffer, buf, n + 1);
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
