// Reading a whole picture file into memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "buffer.h"

namespace nview {

struct FileData {
    Buffer bytes;
    std::size_t size = 0;
};

// Reads the regular file at `path` (never a FIFO, device or folder, decided
// without opening anything that could block). False when it is not a regular
// file, does not open or read, or is too large to hold.
bool read_regular_file(const char* path, FileData& out);

}  // namespace nview
