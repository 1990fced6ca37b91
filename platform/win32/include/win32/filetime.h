// DOS date and time to FILETIME, reading and setting a file's times.
#pragma once

#include <cstdint>
#include <string>

#include "win32/types.h"

// date: day 0-4, month 5-8, year since 1980 9-15; time: seconds / 2 0-4,
// minutes 5-10, hours 11-15 (local time). FALSE for an impossible value.
BOOL DosDateTimeToFileTime(WORD dosDate, WORD dosTime, FILETIME* out);
// Seconds since 1970 of a FILETIME (100 ns units since 1601).
std::int64_t FileTimeToUnixSeconds(const FILETIME& ft);
FILETIME UnixSecondsToFileTime(std::int64_t seconds);

// Creation, last-access and last-write times of a file opened by CreateFile,
// from the file-time service; any output may be null.
BOOL GetFileTime(HANDLE file, FILETIME* creation, FILETIME* access, FILETIME* write);
// Sets last-access and last-write times of a file opened by CreateFile
// through its descriptor (the creation time cannot be set and is ignored);
// null times are left as they are.
BOOL SetFileTime(HANDLE file, const FILETIME* creation, const FILETIME* access, const FILETIME* write);

namespace win32 {
// Sets last-access and last-write times of the file at `path` (the creation
// time cannot be set here and is ignored); null times are left as they are.
BOOL set_file_time_path(const char* path, const FILETIME* creation, const FILETIME* access,
                        const FILETIME* write);

// A file's times in seconds since 1970. The creation time is the birth time
// where the file system records one (statx), else the modification time.
struct FileTimes {
    std::int64_t creation = 0, access = 0, write = 0;
};
// Replaceable source of file times [tests]; the built-in one asks statx.
class FileTimeService {
public:
    virtual ~FileTimeService() = default;
    // The times of the file at `path` (links followed); false when it cannot be read.
    virtual bool times(const std::string& path, FileTimes* out) = 0;
};
FileTimeService* set_file_time_service(FileTimeService* service);
FileTimeService* file_time_service();
// Through the service (or statx while none is installed).
bool file_times(const std::string& path, FileTimes* out);
// The built-in source (statx), for services that add to it.
bool system_file_times(const std::string& path, FileTimes* out);
}  // namespace win32
