// 16-bit and Win32 file calls over POSIX descriptors.
#include "win32/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "file_table.h"

namespace {

// Keeps open descriptors in one mutex-guarded table and serves two families of file calls from it.
// The HFILE calls use a table id as it is, while the HANDLE calls pack the same id with handle_of
// and unpack it with id_of. Files are opened through open_regular and entered with add_fd; reads,
// writes and seeks look the descriptor up first, and closing takes the entry out before the
// descriptor goes. Errno values are mapped into a last error that each thread holds for itself.
thread_local DWORD t_last_error = 0;

// Ids come from `next`, which only rises, so a stale id finds nothing instead of a newer file. The
// first id, 16, becomes the handle 16 * 16 + 4 = 260, and id_of takes 260 / 16 back to 16. Folder
// searches draw ids from the same counter, which keeps their handles apart from file handles.
struct Table {
    std::mutex mutex;
    std::unordered_map<std::int32_t, int> fds;
    std::int32_t next = 16;
    std::vector<win32::HandleCloser> closers;
};
Table& table() {
    static Table t;
    return t;
}

}  // namespace

DWORD GetLastError() { return t_last_error; }
void SetLastError(DWORD error) { t_last_error = error; }

namespace win32 {

std::string native_path(std::string_view path) {
    std::string s(path);
    // A search for the rare '\\' is far quicker than a look at every byte
    // of a path thousands of folders deep.
    for (std::size_t i = s.find('\\'); i != std::string::npos; i = s.find('\\', i + 1)) s[i] = '/';
    return s;
}

std::size_t open_file_count() {
    std::lock_guard lock(table().mutex);
    return table().fds.size();
}

// The table takes the descriptor over, and closing the id closes it. A negative one passes through
// as a failure and uses up no id.
HFILE hfile_from_fd(int fd) { return fd < 0 ? HFILE_ERROR : detail::add_fd(fd); }

HANDLE handle_from_fd(int fd) { return fd < 0 ? INVALID_HANDLE_VALUE : detail::handle_of(detail::add_fd(fd)); }

// CloseHandle offers a handle to these functions, in the order they were added, once the file
// table does not know it.
void add_handle_closer(HandleCloser closer) {
    std::lock_guard lock(table().mutex);
    table().closers.push_back(closer);
}

namespace detail {

std::int32_t add_fd(int fd) {
    std::lock_guard lock(table().mutex);
    std::int32_t id = table().next++;
    table().fds[id] = fd;
    return id;
}
int fd_of(std::int32_t id) {
    std::lock_guard lock(table().mutex);
    auto it = table().fds.find(id);
    return it == table().fds.end() ? -1 : it->second;
}
bool close_id(std::int32_t id) {
    int fd;
    {
        std::lock_guard lock(table().mutex);
        auto it = table().fds.find(id);
        if (it == table().fds.end()) return false;
        fd = it->second;
        // The entry goes first, under the lock: the system may hand the same descriptor number out
        // again right after the close, and the old id must not lead to that new file. Of two
        // threads closing one id, the second finds nothing and returns false.
        table().fds.erase(it);
    }
    ::close(fd);
    return true;
}
std::int32_t unused_id() {
    std::lock_guard lock(table().mutex);
    return table().next++;
}

void set_error_from_errno(int err) {
    // Codes without a case of their own, such as EISDIR or ELOOP, are reported as access denied.
    DWORD e = ERROR_ACCESS_DENIED;
    switch (err) {
    case 0: e = ERROR_SUCCESS; break;
    case ENOENT: e = ERROR_FILE_NOT_FOUND; break;
    case ENOTDIR:
    case ENAMETOOLONG: e = ERROR_PATH_NOT_FOUND; break;
    case EEXIST: e = ERROR_FILE_EXISTS; break;
    case ENOSPC:
    case EDQUOT: e = ERROR_DISK_FULL; break;
    case ENOMEM: e = ERROR_NOT_ENOUGH_MEMORY; break;
    case EBADF: e = ERROR_INVALID_HANDLE; break;
    case EINVAL: e = ERROR_INVALID_PARAMETER; break;
    default: break;
    }
    t_last_error = e;
}

int open_regular(const std::string& path, int flags) {
    // Reads and writes take the same walk: links on the way followed only
    // when they are the user's or root's, the file then opened in the folder
    // reached without following one.
    const HeldFolder held = HeldFolder::parent_of(path);
    if (!held.ok()) return -1;
    return held.open_file(held.name(), flags);
}

// With the current folder /home/u, "./a.txt" gives "/home/u/a.txt" and "." gives "/home/u/". Parts
// such as ".." stay in the text unresolved. If the current folder is unknown, the path comes back
// relative.
std::string absolute_path(const std::string& path) {
    std::string p = native_path(path);
    if (!p.empty() && p[0] == '/') return p;
    std::string cwd = current_folder();
    if (cwd.empty()) return p;
    if (cwd.empty() || cwd.back() != '/') cwd += '/';
    if (p == ".") return cwd;
    if (p.rfind("./", 0) == 0) p.erase(0, 2);
    return cwd + p;
}

}  // namespace detail
}  // namespace win32

using namespace win32::detail;

namespace {

// Reads until `bytes` are in or the end is reached; -1 on error.
std::int64_t read_all(int fd, void* buffer, std::uint64_t bytes) {
    std::uint64_t done = 0;
    auto* p = static_cast<char*>(buffer);
    // A read may return less than was asked with more still to come, so only 0 counts as the end.
    // If 10 bytes are asked for and reads give 6 and then 0, the result is 6; an error after those
    // 6 gives -1 and the count is dropped.
    while (done < bytes) {
        std::uint64_t want = bytes - done;
        // One call asks for at most 1 GiB, which fits the signed result of read on 32-bit systems
        // too; 3 GiB takes at least three rounds.
        if (want > (1u << 30)) want = 1u << 30;
        ssize_t n = ::read(fd, p + done, want);
        if (n < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if (n == 0) break;
        done += static_cast<std::uint64_t>(n);
    }
    return static_cast<std::int64_t>(done);
}

// Writes everything or stops at the first error; the count written.
std::uint64_t write_all(int fd, const void* buffer, std::uint64_t bytes, int* err) {
    std::uint64_t done = 0;
    auto* p = static_cast<const char*>(buffer);
    *err = 0;
    while (done < bytes) {
        std::uint64_t want = bytes - done;
        if (want > (1u << 30)) want = 1u << 30;
        ssize_t n = ::write(fd, p + done, want);
        if (n < 0) {
            // The signal came before any byte was written, so the same piece is tried again.
            if (errno == EINTR) continue;
            *err = errno;
            break;
        }
        // A write that takes nothing and reports no error would keep this loop going forever, so
        // it ends here and is reported as a full disk.
        if (n == 0) {
            *err = ENOSPC;
            break;
        }
        done += static_cast<std::uint64_t>(n);
    }
    return done;
}

// Only the low two bits choose the access; other bits of an OpenFile style are ignored here. The
// value 3 falls to read-only.
int access_flags(UINT mode) {
    switch (mode & 3) {
    case OF_WRITE: return O_WRONLY;
    case OF_READWRITE: return O_RDWR;
    default: return O_RDONLY;
    }
}

// The error must be mapped before anything else can change errno. Success clears the last error,
// so a value from an earlier call does not linger.
HFILE open_hfile(const std::string& path, int flags) {
    int fd = open_regular(path, flags);
    if (fd < 0) {
        set_error_from_errno(errno);
        return HFILE_ERROR;
    }
    SetLastError(ERROR_SUCCESS);
    return add_fd(fd);
}

void fill_ofstruct(OFSTRUCT* of, const std::string& path, DWORD error) {
    if (!of) return;
    // On a reopen this wipes the name the call started from, which OpenFile has copied into `path`
    // by then. The zeros also end the name stored below, which is cut to leave at least one of
    // them.
    std::memset(of, 0, sizeof *of);
    of->cBytes = static_cast<BYTE>(sizeof *of);
    of->fFixedDisk = 1;
    of->nErrCode = static_cast<WORD>(error);
    std::string full = absolute_path(path);
    std::size_t n = full.size() < sizeof of->szPathName - 1 ? full.size() : sizeof of->szPathName - 1;
    full.copy(of->szPathName, n);
}

}  // namespace

HFILE _lopen(LPCSTR path, int mode) {
    if (!path) return HFILE_ERROR;
    return open_hfile(win32::native_path(path), access_flags(static_cast<UINT>(mode)));
}

// The attribute argument is ignored. An existing file is emptied, and the new one can be read as
// well as written.
HFILE _lcreat(LPCSTR path, int) {
    if (!path) return HFILE_ERROR;
    return open_hfile(win32::native_path(path), O_RDWR | O_CREAT | O_TRUNC);
}

HFILE OpenFile(LPCSTR name, OFSTRUCT* of, UINT style) {
    std::string path;
    if (style & OF_REOPEN) {
        if (!of) return HFILE_ERROR;
        path.assign(of->szPathName, strnlen(of->szPathName, sizeof of->szPathName));
    } else {
        if (!name) return HFILE_ERROR;
        path = win32::native_path(name);
    }
    // Parsing comes before deleting and deleting before opening, so with several style bits set
    // the earlier branch wins and the later ones have no effect.
    if (style & OF_PARSE) {
        fill_ofstruct(of, path, 0);
        return 0;
    }
    if (style & OF_DELETE) {
        bool ok = DeleteFile(path.c_str());
        fill_ofstruct(of, path, ok ? 0 : GetLastError());
        return ok ? 1 : HFILE_ERROR;
    }
    int flags = access_flags(style);
    // Creating overrides the plain read-only mode: only OF_WRITE stays write-only, all else
    // becomes read-write.
    if (style & OF_CREATE) flags = ((style & 3) == OF_WRITE ? O_WRONLY : O_RDWR) | O_CREAT | O_TRUNC;
    HFILE f = open_hfile(path, flags);
    fill_ofstruct(of, path, f == HFILE_ERROR ? GetLastError() : 0);
    // An existence test must leave nothing open, yet return something other than HFILE_ERROR. The
    // caller gets an id without a descriptor, so a later _lread or _lclose on it fails.
    if (f != HFILE_ERROR && (style & OF_EXIST)) {
        close_id(f);
        return unused_id();
    }
    return f;
}

UINT _lread(HFILE file, LPVOID buffer, UINT bytes) {
    int fd = fd_of(file);
    // A null buffer is accepted only for zero bytes. The failure value is HFILE_ERROR cast to
    // unsigned, so callers must compare with that and not test for a negative number.
    if (fd < 0 || (!buffer && bytes)) return static_cast<UINT>(HFILE_ERROR);
    std::int64_t n = read_all(fd, buffer, bytes);
    if (n < 0) {
        set_error_from_errno(errno);
        return static_cast<UINT>(HFILE_ERROR);
    }
    return static_cast<UINT>(n);
}

UINT _hread(HFILE file, LPVOID buffer, LONG bytes) {
    // Refused before the cast, which would turn -1 into a request for 4294967295 bytes.
    if (bytes < 0) return static_cast<UINT>(HFILE_ERROR);
    return _lread(file, buffer, static_cast<UINT>(bytes));
}

UINT _lwrite(HFILE file, LPCSTR buffer, UINT bytes) {
    int fd = fd_of(file);
    if (fd < 0 || (!buffer && bytes)) return static_cast<UINT>(HFILE_ERROR);
    // Writing nothing leaves the length of the file as it is.
    if (bytes == 0) return 0;
    int err = 0;
    std::uint64_t n = write_all(fd, buffer, bytes, &err);
    // The count is dropped when a write stops halfway, unlike in WriteFile, which still reports
    // it.
    if (err) {
        set_error_from_errno(err);
        return static_cast<UINT>(HFILE_ERROR);
    }
    return static_cast<UINT>(n);
}

LONG _hwrite(HFILE file, LPCSTR buffer, LONG bytes) {
    if (bytes < 0) return HFILE_ERROR;
    return static_cast<LONG>(_lwrite(file, buffer, static_cast<UINT>(bytes)));
}

LONG _llseek(HFILE file, LONG offset, int origin) {
    int fd = fd_of(file);
    // The origin is an index into the table below, so it has to be 0, 1 or 2.
    if (fd < 0 || origin < 0 || origin > 2) return HFILE_ERROR;
    static constexpr int whence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
    off_t r = ::lseek(fd, offset, whence[origin]);
    if (r < 0 || r > INT32_MAX) {
        set_error_from_errno(errno);
        return HFILE_ERROR;
    }
    return static_cast<LONG>(r);
}

HFILE _lclose(HFILE file) { return close_id(file) ? 0 : HFILE_ERROR; }

// Share mode, security attributes, file flags and the template handle are ignored.
HANDLE CreateFile(LPCSTR path, DWORD access, DWORD, SECURITY_ATTRIBUTES*, DWORD disposition, DWORD, HANDLE) {
    if (!path) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    int flags = O_RDONLY;
    bool rd = access & GENERIC_READ, wr = access & GENERIC_WRITE;
    if (wr) flags = rd ? O_RDWR : O_WRONLY;
    switch (disposition) {
    // O_EXCL turns an existing file into EEXIST, which the caller sees as ERROR_FILE_EXISTS.
    case CREATE_NEW: flags |= O_CREAT | O_EXCL; break;
    case CREATE_ALWAYS: flags |= O_CREAT | O_TRUNC; break;
    case OPEN_EXISTING: break;
    case OPEN_ALWAYS: flags |= O_CREAT; break;
    case TRUNCATE_EXISTING: flags |= O_TRUNC; break;
    default: SetLastError(ERROR_INVALID_PARAMETER); return INVALID_HANDLE_VALUE;
    }
    // Truncating or creating needs write access on POSIX.
    if ((flags & (O_TRUNC | O_CREAT)) && !wr) flags = (flags & ~O_ACCMODE) | O_RDWR;
    int fd = open_regular(win32::native_path(path), flags);
    if (fd < 0) {
        set_error_from_errno(errno);
        return INVALID_HANDLE_VALUE;
    }
    SetLastError(ERROR_SUCCESS);
    return handle_of(add_fd(fd));
}

BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD bytes, LPDWORD got, OVERLAPPED*) {
    // Cleared before the checks, so each failure reports 0 bytes. Reaching the end is no failure:
    // the call returns TRUE with a smaller count, or 0.
    if (got) *got = 0;
    int fd = fd_of(id_of(file));
    if (fd < 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (!buffer && bytes) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::int64_t n = read_all(fd, buffer, bytes);
    if (n < 0) {
        set_error_from_errno(errno);
        return FALSE;
    }
    if (got) *got = static_cast<DWORD>(n);
    return TRUE;
}

BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD bytes, LPDWORD got, OVERLAPPED*) {
    if (got) *got = 0;
    int fd = fd_of(id_of(file));
    if (fd < 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (!buffer && bytes) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    int err = 0;
    std::uint64_t n = write_all(fd, buffer, bytes, &err);
    // Stored before the error check: if the disk fills after 4096 of 8192 bytes, the call returns
    // FALSE with a count of 4096.
    if (got) *got = static_cast<DWORD>(n);
    if (err) {
        set_error_from_errno(err);
        return FALSE;
    }
    return TRUE;
}

DWORD SetFilePointer(HANDLE file, LONG distance, LONG* high, DWORD method) {
    int fd = fd_of(id_of(file));
    if (fd < 0 || method > FILE_END) {
        SetLastError(fd < 0 ? ERROR_INVALID_HANDLE : ERROR_INVALID_PARAMETER);
        return INVALID_SET_FILE_POINTER;
    }
    std::int64_t offset = distance;
    // With `high` given, both halves form one signed 64-bit offset. The low half goes through
    // DWORD so that its sign does not spread upwards: high 0 with distance -1 means 4294967295,
    // while high -1 with distance -16 means -16.
    if (high)
        offset = static_cast<std::int64_t>((static_cast<std::uint64_t>(static_cast<DWORD>(*high)) << 32) |
                                           static_cast<DWORD>(distance));
    static constexpr int whence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
    off_t r = ::lseek(fd, offset, whence[method]);
    if (r < 0) {
        SetLastError(errno == EINVAL ? ERROR_NEGATIVE_SEEK : ERROR_INVALID_PARAMETER);
        return INVALID_SET_FILE_POINTER;
    }
    // Without `high` the upper half could not be returned, and 0xFFFFFFFF is the failure value, so
    // 4294967294 is the furthest position reported.
    if (!high && r > static_cast<off_t>(UINT32_MAX - 1)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_SET_FILE_POINTER;
    }
    if (high) *high = static_cast<LONG>(static_cast<std::uint64_t>(r) >> 32);
    // With `high`, a valid position can have the low half 0xFFFFFFFF; the cleared last error is
    // what tells it from a failure.
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(static_cast<std::uint64_t>(r) & 0xFFFFFFFF);
}

DWORD GetFileSize(HANDLE file, LPDWORD high) {
    int fd = fd_of(id_of(file));
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return INVALID_FILE_SIZE;
    }
    // A size of 5 GiB is returned as high 1 and low 1073741824. Without `high` the caller gets the
    // low half alone.
    auto size = static_cast<std::uint64_t>(st.st_size);
    if (high) *high = static_cast<DWORD>(size >> 32);
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(size & 0xFFFFFFFF);
}

BOOL CloseHandle(HANDLE handle) {
    // A value that handle_of could not have made gives id 0, which skips the table.
    if (std::int32_t id = id_of(handle); id && close_id(id)) return TRUE;
    std::vector<win32::HandleCloser> closers;
    {
        std::lock_guard lock(table().mutex);
        // The list is copied so that the closers run without the lock; one that called back into
        // the table would otherwise wait on this mutex forever.
        closers = table().closers;
    }
    for (auto closer : closers)
        if (closer(handle)) return TRUE;
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
}

BOOL DeleteFile(LPCSTR path) {
    if (!path) return FALSE;
    const win32::AtPath p(win32::native_path(path));
    struct stat st {};
    // Links are not followed, so deleting a link looks at and removes the link itself, not its
    // target.
    if (!p.ok() || ::fstatat(p.dir(), p.name(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        set_error_from_errno(errno);
        return FALSE;
    }
    // Folders, FIFOs, sockets and devices are refused here, before the unlink.
    if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (::unlinkat(p.dir(), p.name(), 0) != 0) {
        set_error_from_errno(errno);
        return FALSE;
    }
    return TRUE;
}
