// Replacing a file only once its new contents are complete.
#pragma once

#include <string>
#include <string_view>

namespace win32::detail {

// Writes `data` to a unique temporary file beside `path` and renames it over
// `path` (following a symbolic link to its target). The old file keeps its
// contents when anything fails. Keeps an existing file's permissions.
bool replace_file(const std::string& path, std::string_view data);

// The whole file, or false when it cannot be read.
bool read_file(const std::string& path, std::string& out);

}  // namespace win32::detail
