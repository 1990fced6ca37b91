// File times: birth time through statx where the file system records it,
// behind a service that tests replace.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <string>

#include "file_table.h"
#include "win32/files.h"
#include "win32/filetime.h"

namespace win32 {
namespace {

// Reads a file's write, access and creation times in Unix seconds, from an installed service or
// straight from statx. One atomic pointer picks the route for the lookup by path and the lookup by
// folder alike: null means the system is asked. GetFileTime turns its handle into a descriptor,
// runs the folder lookup on that descriptor itself and converts the seconds to FILETIME.
std::atomic<FileTimeService*> g_service{nullptr};

bool statx_times(int dirfd, const char* name, int flags, FileTimes* out) {
    struct statx sx {};
    if (::statx(dirfd, name, flags, STATX_BTIME | STATX_MTIME | STATX_ATIME, &sx) != 0) return false;
    out->write = sx.stx_mtime.tv_sec;
    out->access = sx.stx_atime.tv_sec;
    // Without STATX_BTIME in the mask the file system gave no birth time, so the write time stands
    // in: a write time of 500 gives creation 500.
    out->creation = (sx.stx_mask & STATX_BTIME) ? sx.stx_btime.tv_sec : sx.stx_mtime.tv_sec;
    return true;
}

}  // namespace

FileTimeService* set_file_time_service(FileTimeService* s) { return g_service.exchange(s); }
FileTimeService* file_time_service() { return g_service.load(); }

bool system_file_times(const std::string& path, FileTimes* out) {
    const AtPath at(path);
    return at.ok() && statx_times(at.dir(), at.name(), 0, out);
}

bool file_times(const std::string& path, FileTimes* out) {
    if (FileTimeService* s = g_service.load()) return s->times(path, out);
    return system_file_times(path, out);
}

namespace detail {
bool file_times_at(int dirfd, const std::string& name, const std::string& path, FileTimes* out) {
    // Whatever a failing service puts in this local is dropped, which keeps the caller's values
    // intact.
    FileTimes t;
    bool ok;
    if (FileTimeService* s = g_service.load()) ok = s->times(path, &t);
    else ok = statx_times(dirfd, name.c_str(), name.empty() ? AT_EMPTY_PATH : 0, &t);
    if (ok) *out = t;
    return ok;
}
}  // namespace detail

}  // namespace win32

BOOL GetFileTime(HANDLE file, FILETIME* creation, FILETIME* access, FILETIME* write) {
    int fd = win32::detail::fd_of(win32::detail::id_of(file));
    if (fd < 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // The service knows files by path: the descriptor's, as the system names it.
    char buf[PATH_MAX];
    ssize_t n = ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), buf, sizeof buf - 1);
    std::string path = n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
    win32::FileTimes t;
    // A service can fail without setting errno, so a stale value is cleared first; a 0 left here
    // is reported as EACCES.
    errno = 0;
    if (!win32::detail::file_times_at(fd, "", path, &t)) {
        win32::detail::set_error_from_errno(errno ? errno : EACCES);
        return FALSE;
    }
    if (creation) *creation = UnixSecondsToFileTime(t.creation);
    if (access) *access = UnixSecondsToFileTime(t.access);
    if (write) *write = UnixSecondsToFileTime(t.write);
    return TRUE;
}
