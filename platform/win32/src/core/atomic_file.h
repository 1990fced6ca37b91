// Whole-file reads for the profile and registry code (replace_file is in files.h).
#pragma once

#include <string>
#include <string_view>

#include "win32/files.h"

namespace win32::detail {

// The whole file, or false when it cannot be read.
bool read_file(const std::string& path, std::string& out);

}  // namespace win32::detail
