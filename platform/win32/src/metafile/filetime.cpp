// DOS date/time conversion and file times.
#include "win32/filetime.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <ctime>

#include "../core/file_table.h"
#include "win32/files.h"

namespace {
// 100 ns units between 1601-01-01 and 1970-01-01.
constexpr std::int64_t kEpochDelta = 116444736000000000LL;
}

// The DOS fields are taken as local time. For dosDate 0x5921 the day is 1, the month 9 and the
// year 1980 + 44 = 2024. Seconds are stored halved, so they come out even.
BOOL DosDateTimeToFileTime(WORD dosDate, WORD dosTime, FILETIME* out) {
    if (!out) return FALSE;
    int day = dosDate & 0x1F, month = (dosDate >> 5) & 0x0F, year = 1980 + (dosDate >> 9);
    int sec = (dosTime & 0x1F) * 2, min = (dosTime >> 5) & 0x3F, hour = dosTime >> 11;
    if (day < 1 || day > 31 || month < 1 || month > 12 || sec > 59 || min > 59 || hour > 23) return FALSE;
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = min;
    tm.tm_sec = sec;
    // A negative tm_isdst lets mktime work out whether summer time applied on that date.
    tm.tm_isdst = -1;
    std::time_t t = std::mktime(&tm);
    if (t == static_cast<std::time_t>(-1)) return FALSE;
    *out = UnixSecondsToFileTime(t);
    return TRUE;
}

std::int64_t FileTimeToUnixSeconds(const FILETIME& ft) {
    // The halves are joined unsigned, so the low one is not sign-extended into the high one.
    std::int64_t v = static_cast<std::int64_t>((static_cast<std::uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime);
    return (v - kEpochDelta) / 10000000LL;
}

// Inverse of FileTimeToUnixSeconds for whole seconds: 1 becomes 116444736010000000, which is then
// split into two 32-bit halves.
FILETIME UnixSecondsToFileTime(std::int64_t seconds) {
    auto v = static_cast<std::uint64_t>(seconds * 10000000LL + kEpochDelta);
    return FILETIME{static_cast<DWORD>(v & 0xFFFFFFFF), static_cast<DWORD>(v >> 32)};
}

namespace {

// utimensat's pair (access, write) for the given times; null ones left alone.
void time_pair(const FILETIME* access, const FILETIME* write, struct timespec ts[2]) {
    // UTIME_OMIT makes the kernel keep that timestamp, so a caller can set one time without first
    // reading the other.
    ts[0] = {0, UTIME_OMIT};
    ts[1] = {0, UTIME_OMIT};
    if (access) ts[0] = {static_cast<time_t>(FileTimeToUnixSeconds(*access)), 0};
    if (write) ts[1] = {static_cast<time_t>(FileTimeToUnixSeconds(*write)), 0};
}

}  // namespace

BOOL SetFileTime(HANDLE file, const FILETIME* /*creation*/, const FILETIME* access, const FILETIME* write) {
    const int fd = win32::detail::fd_of(win32::detail::id_of(file));
    if (fd < 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    struct timespec ts[2];
    time_pair(access, write, ts);
    return ::futimens(fd, ts) == 0 ? TRUE : FALSE;
}

namespace win32 {

// The creation time is ignored, as in SetFileTime. A relative path starts at the current
// directory, and a symbolic link is followed to its target.
BOOL set_file_time_path(const char* path, const FILETIME* /*creation*/, const FILETIME* access,
                        const FILETIME* write) {
    if (!path) return FALSE;
    struct timespec ts[2];
    time_pair(access, write, ts);
    return utimensat(AT_FDCWD, path, ts, 0) == 0 ? TRUE : FALSE;
}

}  // namespace win32
