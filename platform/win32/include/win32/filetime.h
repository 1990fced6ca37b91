// DOS date and time to FILETIME, and setting a file's times.
#pragma once

#include "win32/types.h"

// date: day 0-4, month 5-8, year since 1980 9-15; time: seconds / 2 0-4,
// minutes 5-10, hours 11-15 (local time). FALSE for an impossible value.
BOOL DosDateTimeToFileTime(WORD dosDate, WORD dosTime, FILETIME* out);
// Seconds since 1970 of a FILETIME (100 ns units since 1601).
std::int64_t FileTimeToUnixSeconds(const FILETIME& ft);

namespace win32 {
// Sets last-access and last-write times of the file at `path` (the creation
// time cannot be set here and is ignored); null times are left as they are.
BOOL set_file_time_path(const char* path, const FILETIME* creation, const FILETIME* access,
                        const FILETIME* write);
}  // namespace win32
