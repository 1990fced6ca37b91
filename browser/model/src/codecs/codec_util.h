// Helpers shared by the codecs: bounded byte access, message boxes, whole-file
// reading, packed DIB blocks and writers that replace a target only when done.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <windows.h>

#include "codecs/codec_limits.h"
#include "win32/files.h"

namespace codecs {

// Caption "System Error", task-modal, warning icon, OK.
void system_error(const char* text);
// The same box with a printf-style text.
void system_errorf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Reads the whole file; false when it cannot be opened or read.
bool read_whole_file(const std::string& path, std::vector<BYTE>* out);
// The same for an open file, from where it stands to its end.
bool read_whole(std::FILE* f, std::vector<BYTE>* out);

// Little- and big-endian loads from a byte pointer.
inline unsigned get16le(const BYTE* p) { return p[0] | (p[1] << 8); }
inline std::uint32_t get32le(const BYTE* p) {
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24);
}
inline void put16le(BYTE* p, unsigned v) {
    p[0] = BYTE(v);
    p[1] = BYTE(v >> 8);
}
inline void put32le(BYTE* p, std::uint32_t v) {
    p[0] = BYTE(v);
    p[1] = BYTE(v >> 8);
    p[2] = BYTE(v >> 16);
    p[3] = BYTE(v >> 24);
}

// A read cursor over a byte range; every read is checked.
class ByteReader {
public:
    ByteReader(const BYTE* data, std::size_t size) : p_(data), end_(data + size), begin_(data) {}
    std::size_t left() const { return std::size_t(end_ - p_); }
    std::size_t pos() const { return std::size_t(p_ - begin_); }
    bool at_end() const { return p_ >= end_; }
    const BYTE* ptr() const { return p_; }
    bool byte(BYTE* v) {
        if (p_ >= end_) return false;
        *v = *p_++;
        return true;
    }
    bool read(void* out, std::size_t n) {
        if (left() < n) return false;
        std::memcpy(out, p_, n);
        p_ += n;
        return true;
    }
    bool skip(std::size_t n) {
        if (left() < n) return false;
        p_ += n;
        return true;
    }
    bool u16le(unsigned* v) {
        if (left() < 2) return false;
        *v = get16le(p_);
        p_ += 2;
        return true;
    }

private:
    const BYTE* p_;
    const BYTE* end_;
    const BYTE* begin_;
};

// Writes a temporary file beside `target`; commit() renames it over the
// target. Destroying an uncommitted writer removes the temporary file, so a
// failed write leaves the target as it was.
class SafeFileWriter {
public:
    explicit SafeFileWriter(const std::string& target);
    ~SafeFileWriter();
    SafeFileWriter(const SafeFileWriter&) = delete;
    SafeFileWriter& operator=(const SafeFileWriter&) = delete;

    bool ok() const { return stream_ != nullptr && !failed_; }
    bool opened() const { return stream_ != nullptr; }
    bool write(const void* data, std::size_t n);
    long tell() const;
    bool seek(long pos);
    std::FILE* file() const { return stream_; }
    // Flushes, closes and renames; false (and the temporary removed) on any error.
    bool commit();
    void discard();

private:
    win32::ReplacementFile file_;
    std::FILE* stream_ = nullptr;
    bool failed_ = false;
};

// A packed DIB block: 40-byte header, `colors` table entries, rows, then
// `spare` zero bytes. Returns null when the size is over the cap or memory is short.
HGLOBAL alloc_packed_dib(int width, int height, int bits, int colors, std::size_t spare = 0);

// A locked, checked view of a packed DIB: 40-byte header, the table of
// DibNumColors entries and the rows (uncompressed: height padded rows).
struct DibView {
    HGLOBAL handle = nullptr;
    BITMAPINFOHEADER* header = nullptr;
    RGBQUAD* colors = nullptr;
    int ncolors = 0;
    BYTE* bits = nullptr;
    std::size_t bits_size = 0;  // bytes after the table in the block
    std::size_t stride = 0;
    int width = 0, height = 0, bpp = 0;
    BYTE* row(int y) const { return bits + std::size_t(y) * stride; }  // y from the bottom
};
// Locks `dib` and checks header size 40 and that an uncompressed picture's
// rows fit the block; false (unlocked) otherwise.
bool lock_dib(HGLOBAL dib, DibView* v, bool need_rows = true);
void unlock_dib(DibView* v);

// Colour count of a 40-byte header: biClrUsed, else 2^bits for up to 8 bits.
int header_colors(const BITMAPINFOHEADER& h);

// Split helpers: the extension with its dot ("" when none), the file name
// without folder and extension.
std::string path_extension(const std::string& path);
std::string path_stem(const std::string& path);

}  // namespace codecs
