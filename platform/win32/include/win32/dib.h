// The layer's one BMP / packed-DIB reader and writer.
//
// Nothing in a header is trusted: every size is computed in 64 bits and
// checked against the bytes available and the pixel cap before anything is
// allocated. The result is always uncompressed and bottom-up.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "win32/types.h"

namespace win32 {

// A decoded DIB. `header` is normalised: biSize 40, biHeight > 0 (rows
// bottom-up in `bits`), biCompression BI_RGB or BI_BITFIELDS (16/32 bpp),
// biSizeImage = stride * height, biClrUsed = colors.size(), biPlanes 1. A
// core header becomes 40 bytes with resolutions 2953. Indexed pixels keep
// their indices (an index may lie beyond the table).
struct DibImage {
    BITMAPINFOHEADER header{};
    std::vector<RGBQUAD> colors;  // the table as stored (may be shorter than 2^bpp)
    DWORD masks[3] = {0, 0, 0};   // red, green, blue; set for BI_BITFIELDS only
    std::vector<BYTE> bits;       // height rows of stride() bytes, bottom row first

    int width() const { return header.biWidth; }
    int height() const { return header.biHeight; }
    int bpp() const { return header.biBitCount; }
    std::size_t stride() const { return static_cast<std::size_t>(dib_stride(header.biWidth, header.biBitCount)); }
    bool empty() const { return bits.empty(); }
};

enum class DibStatus {
    ok,
    truncated,    // the data ends inside the headers, table or (uncompressed) rows
    bad_header,   // a field out of range: size, depth, compression, offset
    unsupported,  // JPEG/PNG inside a BMP, a header size not read here
    too_large,    // over the pixel cap
    no_memory,
};
const char* dib_status_text(DibStatus s);

// A packed DIB: info header (12, 40, 52, 56, 108 or 124 bytes), colour table
// (or three masks after a 40-byte BI_BITFIELDS header), then the rows.
DibStatus read_packed_dib(const void* data, std::size_t size, DibImage* out);
// Header and table at `info`, rows at `bits` (as SetDIBits receives them).
DibStatus read_dib_parts(const void* info, std::size_t info_size, const void* bits, std::size_t bits_size,
                         DibImage* out);
// A BMP file: BITMAPFILEHEADER "BM", then a packed DIB whose rows start at
// bfOffBits (0 means right after the table).
DibStatus read_bmp_file(const void* data, std::size_t size, DibImage* out);
// A BMP file whose rows need no decoding (uncompressed and all there), read
// without copying them: its header and table as read_bmp_file gives them
// (bits stays empty), `rows` at its first stored row inside `data`, which
// is the top row when `top_down`. False for anything else, which
// read_bmp_file then decodes or refuses.
bool find_plain_bmp_rows(const void* data, std::size_t size, DibImage* out, const BYTE** rows, bool* top_down);
// A BMP file by its path: only a regular file (never waited on), its headers
// looked at before its rows are read, and no more read than they declare.
DibStatus read_bmp_path(const std::string& path, DibImage* out);
// The bytes from the start of a BMP file that its headers declare it needs
// (file header, headers, table and rows; for run-length rows a bound of
// twice the pixels), judged from the first `size` bytes of the file; ok only
// when they hold the headers whole and these describe a picture the layer
// accepts.
DibStatus bmp_file_extent(const void* head, std::size_t size, std::uint64_t* extent);
// Enough of a BMP file's start for bmp_file_extent: headers and any table.
constexpr std::size_t kBmpHeadBytes = std::size_t{1} << 20;

// The header and table of a packed DIB only, normalised as above, without
// rows (out->bits stays empty). `consumed` receives the bytes of header +
// table (+ masks).
DibStatus read_dib_header(const void* info, std::size_t info_size, DibImage* out, std::size_t* consumed);

// Colour of one pixel as B, G, R. Indexed pixels beyond the table take
// `beyond_table` (entry 0 when `beyond_table_entry0`, else black). Channels
// narrower than 8 bits widen by a left shift (5 bits: 31 gives 248); a zero
// mask gives 0 in that channel.
struct DibColorOptions {
    bool beyond_table_entry0 = true;
};
void dib_row_to_bgr24(const DibImage& dib, int row, BYTE* out, DibColorOptions opt = {});
// The whole picture as 24 bpp bottom-up rows padded to 4 bytes.
bool dib_to_bgr24(const DibImage& dib, std::vector<BYTE>* out, DibColorOptions opt = {});

// 14 + 40 bytes + masks (BI_BITFIELDS) + table + rows, biSizeImage set.
std::vector<BYTE> encode_bmp(const DibImage& dib);
// Info header + masks + table + rows.
std::vector<BYTE> encode_packed_dib(const DibImage& dib);
// Writes a temporary file beside `path` and renames it over `path`.
bool write_bmp_path(const std::string& path, const DibImage& dib);

// A blank DIB (bits zeroed, table of `ncolors` black entries); false when
// the size is over the cap or invalid, or the depth is not 1/4/8/16/24/32.
bool make_dib(DibImage* out, int width, int height, int bpp, int ncolors = 0);

}  // namespace win32
