// Reading a whole picture file into memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace nview {

struct FileData {
    std::unique_ptr<std::uint8_t[]> bytes;
    std::size_t size = 0;
};

// Reads the regular file at `path` (never a FIFO, device or folder, decided
// without opening anything that could block). False when it is not a regular
// file, does not open or read, or is too large to hold.
bool read_regular_file(const char* path, FileData& out);

}  // namespace nview
