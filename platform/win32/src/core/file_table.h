// Shared between the file calls: the table of open descriptors.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "win32/filetime.h"
#include "win32/types.h"

namespace win32::detail {

// Registers an open descriptor and returns its id (never reused, > 0).
std::int32_t add_fd(int fd);
// The descriptor of an id, or -1.
int fd_of(std::int32_t id);
// Removes the id and closes its descriptor; false when unknown.
bool close_id(std::int32_t id);
// A fresh id that refers to nothing.
std::int32_t unused_id();

// HANDLE values for ids: small, never a heap address, never NULL or -1.
inline HANDLE handle_of(std::int32_t id) {
    return reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(id) * 16 + 4);
}
inline std::int32_t id_of(HANDLE h) {
    auto v = reinterpret_cast<std::uintptr_t>(h);
    if (v % 16 != 4 || v / 16 > 0x7FFFFFFF) return 0;
    return static_cast<std::int32_t>(v / 16);
}

// Maps errno to a Windows error code and stores it as the last error.
void set_error_from_errno(int err);

// Opens a regular file only (a FIFO or device is never opened, nor waited
// on), reached as open_for_reading reaches it whatever `flags` ask; -1 with
// errno set otherwise.
int open_regular(const std::string& path, int flags);

// The times of `name` in the folder `dirfd` (name empty: of `dirfd` itself)
// through the file-time service, which is given `path`; `out` is left as it
// was when they cannot be read.
bool file_times_at(int dirfd, const std::string& name, const std::string& path, win32::FileTimes* out);

// While a WalkScope is alive on this thread: the folder of `path`
// (absolute, spelt plainly) as a walk reaches it within the scope (from the
// folder held, or walked to and then kept), a descriptor of its own, `name`
// the path's last part. -1 outside a scope and where the walk is refused.
int held_folder_of(std::string_view path, std::string& name);

// Absolute form of a path ('\' -> '/', relative to the current folder).
std::string absolute_path(const std::string& path);

}  // namespace win32::detail
