// Reading a whole picture file into memory, or mapping it.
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
// The same from the start of the file open at `fd` (the caller's still).
bool read_regular_file(int fd, FileData& out);

// The same file mapped privately, copy-on-write: what is written into the
// mapping stays in this process and never reaches the file, and the file may
// be removed while the mapping lives (it goes with the last owner of
// `bytes`). False where read_regular_file would fail, for an empty file, and
// when it does not map.
struct MappedFile {
    std::shared_ptr<std::uint8_t[]> bytes;
    std::size_t size = 0;
};
bool map_regular_file(const char* path, MappedFile& out);
bool map_regular_file(int fd, MappedFile& out);

// Maps all of the file's pages now, as they are, rather than page by page on
// first use.
void read_ahead(const MappedFile& file);

}  // namespace nview
