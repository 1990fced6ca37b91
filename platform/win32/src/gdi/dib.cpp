// The BMP / packed-DIB reader and writer. All header checks sit in
// parse_header(); pixel decoding starts only after they passed.
#include "win32/dib.h"
#include "win32/memory.h"
#include "win32/files.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>
#include <stdexcept>

namespace win32 {
namespace {

// Converts between BMP or packed-DIB bytes and a DibImage whose rows are uncompressed and
// bottom-up. The readers send their input through parse_header, which fills the normalised header,
// masks and colours and passes the stored compression, row order and consumed size on in a
// RawInfo. decode_pixels uses that to copy, flip or expand the rows, so it must run after a
// successful parse. The path reader first sizes its read with bmp_file_extent, and the file writer
// wraps the packed form in a file header. Multi-byte fields are assembled byte by byte, so input
// needs no alignment.
DWORD rd32(const BYTE* p) { return DWORD(p[0]) | DWORD(p[1]) << 8 | DWORD(p[2]) << 16 | DWORD(p[3]) << 24; }
WORD rd16(const BYTE* p) { return WORD(p[0] | p[1] << 8); }
void wr32(BYTE* p, DWORD v) {
    p[0] = BYTE(v);
    p[1] = BYTE(v >> 8);
    p[2] = BYTE(v >> 16);
    p[3] = BYTE(v >> 24);
}
void wr16(BYTE* p, WORD v) {
    p[0] = BYTE(v);
    p[1] = BYTE(v >> 8);
}

// What parse_header learns besides the normalised image header.
struct RawInfo {
    DWORD compression = BI_RGB;  // as stored (RLE still encoded)
    // The normalised height is positive, so after parsing this flag is the only record that the
    // stored rows run from the top.
    bool top_down = false;
    std::size_t consumed = 0;  // header + masks + table bytes
};

// Replaces the old contents with n zeroed elements; decode_rle relies on the zeroes for pixels it
// never reaches. Allocation failures come back as false, so callers can report them as a status.
template <class V>
bool try_resize(V& v, std::size_t n) {
    if (n && alloc_should_fail(n * sizeof(typename V::value_type))) return false;
    try {
        v.assign(n, typename V::value_type{});
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::length_error&) {
        return false;
    }
}

// Fills out->header, masks and colors but never out->bits. A failure can leave some of these
// already written, so callers reset or discard the image when the status is not ok.
DibStatus parse_header(const BYTE* p, std::size_t n, DibImage* out, RawInfo* raw) {
    if (n < 4) return DibStatus::truncated;
    const DWORD size = rd32(p);
    const bool core = size == 12;
    if (size == 64) return DibStatus::unsupported;
    if (!(core || size == 40 || size == 52 || size == 56 || size == 108 || size == 124))
        return DibStatus::bad_header;
    // From here the fixed fields can be read without further checks, and n - pos below cannot
    // wrap, because pos starts at size.
    if (n < size) return DibStatus::truncated;

    BITMAPINFOHEADER h{};
    h.biSize = 40;
    std::int64_t width = 0, height = 0;
    DWORD clr_used = 0, clr_important = 0;
    if (core) {
        // The 12-byte header stores unsigned 16-bit dimensions, so an image of this kind can never
        // be top-down.
        width = rd16(p + 4);
        height = rd16(p + 6);
        h.biBitCount = rd16(p + 10);
        h.biXPelsPerMeter = h.biYPelsPerMeter = 2953;
        raw->compression = BI_RGB;
        if (!(h.biBitCount == 1 || h.biBitCount == 4 || h.biBitCount == 8 || h.biBitCount == 24))
            return DibStatus::bad_header;
    } else {
        width = static_cast<LONG>(rd32(p + 4));
        // The sign carries the row order: a stored 0xFFFFFFFE becomes -2, which ends up as height
        // 2 with top_down set.
        height = static_cast<LONG>(rd32(p + 8));
        h.biBitCount = rd16(p + 14);
        raw->compression = rd32(p + 16);
        h.biXPelsPerMeter = static_cast<LONG>(rd32(p + 24));
        h.biYPelsPerMeter = static_cast<LONG>(rd32(p + 28));
        clr_used = rd32(p + 32);
        clr_important = rd32(p + 36);
        if (raw->compression == BI_JPEG || raw->compression == BI_PNG) return DibStatus::unsupported;
        const WORD b = h.biBitCount;
        if (!(b == 1 || b == 4 || b == 8 || b == 16 || b == 24 || b == 32)) return DibStatus::bad_header;
        switch (raw->compression) {
        case BI_RGB: break;
        case BI_RLE8:
            if (b != 8) return DibStatus::bad_header;
            break;
        case BI_RLE4:
            if (b != 4) return DibStatus::bad_header;
            break;
        case BI_BITFIELDS:
            if (b != 16 && b != 32) return DibStatus::bad_header;
            break;
        default: return DibStatus::bad_header;
        }
    }
    if (height < 0) {
        raw->top_down = true;
        height = -height;  // 64-bit: -2^31 is representable, and rejected by the cap below
        // RLE data addresses its rows upwards from the bottom, so a compressed top-down image is
        // refused.
        if (raw->compression == BI_RLE8 || raw->compression == BI_RLE4) return DibStatus::bad_header;
    }
    if (width <= 0 || height <= 0) return DibStatus::bad_header;
    if (!picture_size_ok(width, height)) return DibStatus::too_large;

    std::size_t pos = size;
    if (raw->compression == BI_BITFIELDS) {
        // Offset 40 serves both layouts. After a 40-byte header the masks are 12 extra bytes that
        // pos must skip; in the longer headers they are fields inside the header, already counted
        // in size.
        const BYTE* m = p + 40;
        if (size == 40) {
            if (n - pos < 12) return DibStatus::truncated;
            pos += 12;
        }
        out->masks[0] = rd32(m);
        out->masks[1] = rd32(m + 4);
        out->masks[2] = rd32(m + 8);
    } else {
        out->masks[0] = out->masks[1] = out->masks[2] = 0;
    }

    // Colour table: biClrUsed entries, or 2^bpp when 0 at up to 8 bpp.
    std::uint64_t entries = clr_used;
    // An 8 bpp image with biClrUsed 0 has 256 entries, while a 24 bpp one has none. The 12-byte
    // header has no count field, so it takes the full table for its depth.
    if (core || entries == 0) entries = h.biBitCount <= 8 ? (std::uint64_t{1} << h.biBitCount) : 0;
    const std::uint64_t entry_size = core ? 3 : 4;
    // The product is computed in 64 bits: even a count of 0xFFFFFFFF times 4 does not wrap, so the
    // comparison with the remaining bytes holds for hostile counts too.
    const std::uint64_t table_bytes = entries * entry_size;
    if (table_bytes > n - pos) return DibStatus::truncated;
    std::size_t keep = 0;
    // Entries that no pixel can index are dropped, yet pos still moves past them. A 4 bpp image
    // declaring 300 entries keeps 16 and skips 1200 bytes; above 8 bpp the table is skipped
    // entirely.
    if (h.biBitCount <= 8) keep = static_cast<std::size_t>(std::min<std::uint64_t>(entries, 1u << h.biBitCount));
    out->colors.clear();
    if (!try_resize(out->colors, keep)) return DibStatus::no_memory;
    for (std::size_t i = 0; i < keep; ++i) {
        const BYTE* e = p + pos + i * entry_size;
        out->colors[i] = RGBQUAD{e[0], e[1], e[2], 0};
    }
    pos += static_cast<std::size_t>(table_bytes);

    h.biWidth = static_cast<LONG>(width);
    h.biHeight = static_cast<LONG>(height);
    h.biPlanes = 1;
    // RLE becomes BI_RGB because the rows are expanded later; raw->compression is what still tells
    // decode_pixels to run the decoder.
    h.biCompression = raw->compression == BI_BITFIELDS ? BI_BITFIELDS : BI_RGB;
    // Computed from the dimensions; the size stored in the input is not consulted.
    h.biSizeImage = static_cast<DWORD>(dib_stride(width, h.biBitCount) * static_cast<std::uint64_t>(height));
    h.biClrUsed = static_cast<DWORD>(keep);
    h.biClrImportant = std::min<DWORD>(clr_important, h.biClrUsed);
    out->header = h;
    raw->consumed = pos;
    return DibStatus::ok;
}

// At 4 bpp the even pixel takes the high nibble and the neighbour's nibble is preserved: x = 5
// changes the low half of byte 2. The caller checks that x lies inside the row.
void put_index(BYTE* row, int bpp, int x, int v) {
    if (bpp == 8) {
        row[x] = BYTE(v);
    } else {
        BYTE& b = row[x >> 1];
        if (x & 1)
            b = BYTE((b & 0xF0) | (v & 0x0F));
        else
            b = BYTE((b & 0x0F) | ((v & 0x0F) << 4));
    }
}

// RLE8 / RLE4 into zeroed bottom-up rows. Writes outside the picture are
// dropped; a delta or end of line past the top ends it; data ending early
// leaves the rest at index 0.
void decode_rle(const BYTE* d, std::size_t n, DibImage* out, bool rle4) {
    const int w = out->width(), h = out->height(), bpp = rle4 ? 4 : 8;
    const std::size_t stride = out->stride();
    std::int64_t x = 0, y = 0;
    std::size_t i = 0;
    auto put = [&](int v) {
        // x advances even when the write is dropped, so later deltas still count from the position
        // the data describes.
        if (x < w && y < h) put_index(out->bits.data() + static_cast<std::size_t>(y) * stride, bpp, int(x), v);
        ++x;
    };
    while (i + 1 < n && y < h) {
        const BYTE count = d[i], value = d[i + 1];
        i += 2;
        if (count > 0) {
            // An RLE4 run alternates the two nibbles, high first: count 3 with value 0x12 gives 1,
            // 2, 1. Stopping at the right edge loses nothing, since further writes in that row
            // would be dropped anyway.
            for (int k = 0; k < count && x < w; ++k) put(rle4 ? ((k & 1) ? value & 0x0F : value >> 4) : value);
            continue;
        }
        if (value == 0) {  // end of line
            x = 0;
            ++y;
        } else if (value == 1) {  // end of bitmap
            return;
        } else if (value == 2) {  // delta
            if (i + 1 >= n) return;
            x += d[i];
            y += d[i + 1];
            i += 2;
        } else {  // absolute run of `value` pixels, padded to a word
            // Bytes holding the run before padding. An RLE4 run of 5 pixels needs 3 bytes, and i
            // then moves by 4 to reach the next word boundary.
            const std::size_t bytes = rle4 ? (value + 1u) / 2 : value;
            for (int k = 0; k < value; ++k) {
                const std::size_t at = i + (rle4 ? std::size_t(k) / 2 : std::size_t(k));
                // Checked for each pixel, so a run cut off by the end of the data still keeps the
                // pixels that arrived.
                if (at >= n) return;
                put(rle4 ? ((k & 1) ? d[at] & 0x0F : d[at] >> 4) : d[at]);
            }
            i += bytes + (bytes & 1);
        }
    }
}

// The two forms treat short data differently. RLE input may end early, or be null, and still
// yields a picture with index 0 in the gaps; uncompressed input must hold each row in full,
// padding included.
DibStatus decode_pixels(const BYTE* bits, std::size_t bits_size, const RawInfo& raw, DibImage* out) {
    const std::size_t stride = out->stride();
    const std::uint64_t total = std::uint64_t(stride) * std::uint64_t(out->height());
    if (raw.compression == BI_RLE8 || raw.compression == BI_RLE4) {
        if (!try_resize(out->bits, static_cast<std::size_t>(total))) return DibStatus::no_memory;
        decode_rle(bits, bits ? bits_size : 0, out, raw.compression == BI_RLE4);
        return DibStatus::ok;
    }
    // Comes before the allocation, so a short input that declares a large picture costs no memory.
    if (!bits || bits_size < total) return DibStatus::truncated;
    if (!try_resize(out->bits, static_cast<std::size_t>(total))) return DibStatus::no_memory;
    const int h = out->height();
    for (int y = 0; y < h; ++y) {
        // With three top-down rows, output row 0 is read from source row 2, which makes the result
        // bottom-up.
        const int src = raw.top_down ? h - 1 - y : y;
        std::memcpy(out->bits.data() + std::size_t(y) * stride, bits + std::size_t(src) * stride, stride);
    }
    return DibStatus::ok;
}

// Extracts one colour component by its bit mask and scales it to 8 bits.
struct Channel {
    DWORD mask = 0;
    int shift = 0, width = 0;
    explicit Channel(DWORD m) : mask(m) {
        // A zero mask must leave here: countr_zero would return 32, and shifting a 32-bit value by
        // that much is undefined.
        if (!m) return;
        shift = std::countr_zero(m);
        // Spans from the lowest to the highest set bit: 0x7C00 gives shift 10 and width 5.
        width = 32 - std::countl_zero(m >> shift);
    }
    BYTE get(DWORD v) const {
        if (!mask) return 0;
        DWORD c = (v & mask) >> shift;
        // Wide channels keep their top 8 bits. Narrow ones are shifted up with zero low bits, so a
        // full 5-bit channel of 31 becomes 248, not 255.
        if (width > 8) return BYTE(c >> (width - 8));
        return BYTE(c << (8 - width));
    }
};

}  // namespace

const char* dib_status_text(DibStatus s) {
    switch (s) {
    case DibStatus::ok: return "ok";
    case DibStatus::truncated: return "truncated";
    case DibStatus::bad_header: return "bad header";
    case DibStatus::unsupported: return "unsupported";
    case DibStatus::too_large: return "too large";
    case DibStatus::no_memory: return "out of memory";
    }
    return "?";
}

// Leaves out->bits empty. On success consumed receives the offset just past the header, masks and
// table; on failure it is not written.
DibStatus read_dib_header(const void* info, std::size_t info_size, DibImage* out, std::size_t* consumed) {
    if (!out) return DibStatus::bad_header;
    *out = DibImage{};
    if (!info) return DibStatus::truncated;
    RawInfo raw;
    DibStatus s = parse_header(static_cast<const BYTE*>(info), info_size, out, &raw);
    if (s != DibStatus::ok) {
        *out = DibImage{};
        return s;
    }
    if (consumed) *consumed = raw.consumed;
    return s;
}

DibStatus read_dib_parts(const void* info, std::size_t info_size, const void* bits, std::size_t bits_size,
                         DibImage* out) {
    if (!out) return DibStatus::bad_header;
    *out = DibImage{};
    if (!info) return DibStatus::truncated;
    RawInfo raw;
    DibStatus s = parse_header(static_cast<const BYTE*>(info), info_size, out, &raw);
    if (s == DibStatus::ok) s = decode_pixels(static_cast<const BYTE*>(bits), bits_size, raw, out);
    if (s != DibStatus::ok) *out = DibImage{};
    return s;
}

DibStatus read_packed_dib(const void* data, std::size_t size, DibImage* out) {
    if (!out) return DibStatus::bad_header;
    *out = DibImage{};
    if (!data) return DibStatus::truncated;
    const BYTE* p = static_cast<const BYTE*>(data);
    RawInfo raw;
    DibStatus s = parse_header(p, size, out, &raw);
    // parse_header has checked that consumed does not exceed size, so the subtraction cannot wrap.
    if (s == DibStatus::ok) s = decode_pixels(p + raw.consumed, size - raw.consumed, raw, out);
    if (s != DibStatus::ok) *out = DibImage{};
    return s;
}

namespace {

// The headers of a BMP file into `out` and where its rows start.
DibStatus read_bmp_headers(const BYTE* p, std::size_t size, DibImage* out, RawInfo* raw, std::size_t* start) {
    if (!p || size < sizeof(BITMAPFILEHEADER)) return DibStatus::truncated;
    if (rd16(p) != BFT_BITMAP) return DibStatus::bad_header;
    const std::uint64_t off = rd32(p + 10);
    DibStatus s = parse_header(p + 14, size - 14, out, raw);
    if (s != DibStatus::ok) return s;
    std::uint64_t first = off;
    // An offset of 0 is taken to mean that the rows follow the colour table directly.
    if (first == 0) first = 14 + raw->consumed;
    // The lowest accepted offset is the end of the info header, 54 for a 40-byte one. An offset
    // past the data counts as truncation, not as a bad header.
    if (first < 14 + std::uint64_t(rd32(p + 14)) || first > size)
        return first > size ? DibStatus::truncated : DibStatus::bad_header;
    *start = static_cast<std::size_t>(first);
    return DibStatus::ok;
}

}  // namespace

DibStatus read_bmp_file(const void* data, std::size_t size, DibImage* out) {
    if (!out) return DibStatus::bad_header;
    *out = DibImage{};
    const BYTE* p = static_cast<const BYTE*>(data);
    RawInfo raw;
    std::size_t start = 0;
    DibStatus s = read_bmp_headers(p, size, out, &raw, &start);
    if (s == DibStatus::ok) s = decode_pixels(p + start, size - start, raw, out);
    if (s != DibStatus::ok) *out = DibImage{};
    return s;
}

// Gives access to uncompressed rows without copying them. rows points into data, which must stay
// alive while it is used, and out carries header, masks and colours but no bits. The rows keep
// their file order, so the caller has to honour top_down.
bool find_plain_bmp_rows(const void* data, std::size_t size, DibImage* out, const BYTE** rows, bool* top_down) {
    if (!out || !rows || !top_down) return false;
    *out = DibImage{};
    const BYTE* p = static_cast<const BYTE*>(data);
    RawInfo raw;
    std::size_t start = 0;
    if (read_bmp_headers(p, size, out, &raw, &start) != DibStatus::ok || raw.compression == BI_RLE8 ||
        raw.compression == BI_RLE4 || size - start < std::uint64_t(out->stride()) * std::uint64_t(out->height())) {
        *out = DibImage{};
        return false;
    }
    *rows = p + start;
    *top_down = raw.top_down;
    return true;
}

// Estimates how many bytes from the file start are needed to decode the picture, using the headers
// alone.
DibStatus bmp_file_extent(const void* head, std::size_t size, std::uint64_t* extent) {
    if (!extent) return DibStatus::bad_header;
    *extent = 0;
    DibImage probe;
    RawInfo raw;
    // The rows may lie beyond `head`: only the headers have to be in it.
    const BYTE* p = static_cast<const BYTE*>(head);
    if (!p || size < sizeof(BITMAPFILEHEADER)) return DibStatus::truncated;
    if (rd16(p) != BFT_BITMAP) return DibStatus::bad_header;
    DibStatus s = parse_header(p + 14, size - 14, &probe, &raw);
    if (s != DibStatus::ok) return s;
    std::uint64_t first = rd32(p + 10);
    if (first == 0) first = 14 + raw.consumed;
    if (first < 14 + std::uint64_t(rd32(p + 14))) return DibStatus::bad_header;
    const std::uint64_t pixels = std::uint64_t(probe.width()) * std::uint64_t(probe.height());
    const bool rle = raw.compression == BI_RLE8 || raw.compression == BI_RLE4;
    // The RLE length is not known from the headers, so this allows two bytes per pixel, as for
    // runs of one, plus an end of line per row and an end of bitmap. A 10 by 4 picture gets 80 + 8
    // + 2 = 90 bytes.
    const std::uint64_t rows = rle ? 2 * pixels + 2 * std::uint64_t(probe.height()) + 2
                                   : std::uint64_t(probe.stride()) * std::uint64_t(probe.height());
    *extent = first + rows;
    return DibStatus::ok;
}

// Reads at most two pieces, the head and then as much of the body as the headers call for. A file
// that cannot be opened is reported as truncated.
DibStatus read_bmp_path(const std::string& path, DibImage* out) {
    if (!out) return DibStatus::bad_header;
    *out = DibImage{};
    const int fd = open_for_reading(path);
    if (fd < 0) return DibStatus::truncated;
    struct stat st {};
    // If fstat fails the size counts as 0; nothing is read then, and the header check reports
    // truncated.
    const std::uint64_t size = ::fstat(fd, &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
    // Fills data from offset from onwards and trims it to what arrived, so a file that shrinks
    // meanwhile leads to a short buffer and not to zeroes taken for pixels.
    auto read_into = [fd](std::vector<BYTE>& data, std::size_t from) {
        std::size_t got = from;
        while (got < data.size()) {
            const ssize_t n = ::pread(fd, data.data() + got, data.size() - got, static_cast<off_t>(got));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            got += static_cast<std::size_t>(n);
        }
        data.resize(got);
    };
    // The headers first: a file that is no picture, or one the layer does
    // not take, is refused before its body is read.
    std::vector<BYTE> data;
    if (!try_resize(data, static_cast<std::size_t>(std::min<std::uint64_t>(size, kBmpHeadBytes)))) {
        ::close(fd);
        return DibStatus::no_memory;
    }
    read_into(data, 0);
    std::uint64_t extent = 0;
    DibStatus s = bmp_file_extent(data.data(), data.size(), &extent);
    if (s == DibStatus::ok && extent > data.size() && size > data.size()) {
        const std::size_t had = data.size();
        // Bounded on both sides: trailing bytes after the picture are not loaded, and an extent
        // beyond the file does not enlarge the buffer.
        const std::uint64_t want = std::min(extent, size);
        try {
            // Plain resize keeps the head already read; try_resize would wipe it.
            data.resize(static_cast<std::size_t>(want));
            read_into(data, had);
        } catch (const std::bad_alloc&) {
            s = DibStatus::no_memory;
        }
    }
    ::close(fd);
    if (s != DibStatus::ok) return s;
    if (data.empty()) return DibStatus::truncated;
    return read_bmp_file(data.data(), data.size(), out);
}

// Writes exactly width * 3 bytes and no padding. The caller must pass a row inside the picture and
// an image whose bits are filled.
void dib_row_to_bgr24(const DibImage& dib, int row, BYTE* o, DibColorOptions opt) {
    const int w = dib.width(), bpp = dib.bpp();
    const BYTE* s = dib.bits.data() + std::size_t(row) * dib.stride();
    if (bpp <= 8) {
        const std::size_t n = dib.colors.size();
        // Colour for indices past the table: black, or entry 0 when the option asks for it and the
        // table is not empty.
        const RGBQUAD beyond = (opt.beyond_table_entry0 && n) ? dib.colors[0] : RGBQUAD{0, 0, 0, 0};
        const int per = 8 / bpp, mask = (1 << bpp) - 1;
        for (int x = 0; x < w; ++x) {
            // The leftmost pixel sits in the highest bits. At 4 bpp x = 0 shifts by 4 and x = 1 by
            // 0; at 1 bpp x = 0 shifts by 7.
            const int shift = 8 - bpp * (x % per + 1);
            const std::size_t idx = (s[x / per] >> shift) & mask;
            const RGBQUAD& c = idx < n ? dib.colors[idx] : beyond;
            o[0] = c.rgbBlue;
            o[1] = c.rgbGreen;
            o[2] = c.rgbRed;
            o += 3;
        }
    } else if (bpp == 24) {
        std::memcpy(o, s, std::size_t(w) * 3);
    } else if (bpp == 16 || dib.header.biCompression == BI_BITFIELDS) {
        // Without BI_BITFIELDS a 16 bpp pixel is read as 5-5-5, so 0x7FFF comes out as 248 in each
        // channel.
        DWORD m[3] = {0x7C00, 0x03E0, 0x001F};
        if (bpp == 32) m[0] = 0xFF0000, m[1] = 0xFF00, m[2] = 0xFF;
        if (dib.header.biCompression == BI_BITFIELDS) std::copy(dib.masks, dib.masks + 3, m);
        const Channel r(m[0]), g(m[1]), b(m[2]);
        for (int x = 0; x < w; ++x) {
            const DWORD v = bpp == 16 ? rd16(s + 2 * x) : rd32(s + 4 * x);
            o[0] = b.get(v);
            o[1] = g.get(v);
            o[2] = r.get(v);
            o += 3;
        }
    } else {  // 32 bpp B, G, R, x
        for (int x = 0; x < w; ++x) {
            o[0] = s[4 * x];
            o[1] = s[4 * x + 1];
            o[2] = s[4 * x + 2];
            o += 3;
        }
    }
}

bool dib_to_bgr24(const DibImage& dib, std::vector<BYTE>* out, DibColorOptions opt) {
    if (!out || dib.empty() || dib.width() <= 0 || dib.height() <= 0) return false;
    // Output rows keep the bottom-up order and the DIB stride for 24 bpp. The row converter does
    // not touch the padding, which stays zero from try_resize.
    const std::size_t stride = static_cast<std::size_t>(dib_stride(dib.width(), 24));
    if (!try_resize(*out, stride * std::size_t(dib.height()))) return false;
    for (int y = 0; y < dib.height(); ++y) dib_row_to_bgr24(dib, y, out->data() + std::size_t(y) * stride, opt);
    return true;
}

// Writes a 40-byte header, then masks if used, table and rows. An empty vector signals failure,
// and the positive height marks the rows as bottom-up.
std::vector<BYTE> encode_packed_dib(const DibImage& dib) {
    std::vector<BYTE> v;
    if (dib.width() <= 0 || dib.height() <= 0) return v;
    const bool bf = dib.header.biCompression == BI_BITFIELDS;
    const std::size_t rows = dib.stride() * std::size_t(dib.height());
    // Guards the final memcpy, since header and bits are separate members and may disagree, for
    // instance after read_dib_header.
    if (dib.bits.size() < rows) return v;
    // An 8 bpp image with 256 colours has 40 + 1024 = 1064 bytes before its rows; a 16 bpp one
    // with masks and no table has 52.
    const std::size_t head = 40 + (bf ? 12 : 0) + 4 * dib.colors.size();
    if (!try_resize(v, head + rows)) return {};
    BYTE* p = v.data();
    wr32(p, 40);
    wr32(p + 4, DWORD(dib.width()));
    wr32(p + 8, DWORD(dib.height()));
    wr16(p + 12, 1);
    wr16(p + 14, WORD(dib.bpp()));
    wr32(p + 16, bf ? BI_BITFIELDS : BI_RGB);
    wr32(p + 20, DWORD(rows));
    wr32(p + 24, DWORD(dib.header.biXPelsPerMeter));
    wr32(p + 28, DWORD(dib.header.biYPelsPerMeter));
    wr32(p + 32, DWORD(dib.colors.size()));
    wr32(p + 36, std::min<DWORD>(dib.header.biClrImportant, DWORD(dib.colors.size())));
    p += 40;
    if (bf) {
        for (int i = 0; i < 3; ++i) wr32(p + 4 * i, dib.masks[i]);
        p += 12;
    }
    for (const RGBQUAD& c : dib.colors) {
        p[0] = c.rgbBlue;
        p[1] = c.rgbGreen;
        p[2] = c.rgbRed;
        p[3] = 0;
        p += 4;
    }
    std::memcpy(p, dib.bits.data(), rows);
    return v;
}

std::vector<BYTE> encode_bmp(const DibImage& dib) {
    std::vector<BYTE> packed = encode_packed_dib(dib);
    if (packed.empty()) return packed;
    std::vector<BYTE> v;
    if (!try_resize(v, packed.size() + 14)) return {};
    const std::size_t rows = dib.stride() * std::size_t(dib.height());
    wr16(v.data(), BFT_BITMAP);
    wr32(v.data() + 2, DWORD(v.size()));
    // Offset of the rows from the file start, 14 + 1064 = 1078 for an 8 bpp image with 256
    // colours. The reserved bytes 6 to 9 are left at zero by try_resize.
    wr32(v.data() + 10, DWORD(14 + packed.size() - rows));
    std::memcpy(v.data() + 14, packed.data(), packed.size());
    return v;
}

bool write_bmp_path(const std::string& path, const DibImage& dib) {
    // Encoding finishes before the ReplacementFile is created, so an image that cannot be encoded
    // never reaches the file step. The commit runs only if the write succeeded.
    std::vector<BYTE> data = encode_bmp(dib);
    if (data.empty() || path.empty()) return false;
    ReplacementFile file(path);
    return file.write(data.data(), data.size()) && file.commit();
}

// Creates an image with all pixels and colour entries zero; the caller fills in the table. On
// failure a non-null out is left empty.
bool make_dib(DibImage* out, int width, int height, int bpp, int ncolors) {
    if (!out) return false;
    *out = DibImage{};
    if (!(bpp == 1 || bpp == 4 || bpp == 8 || bpp == 16 || bpp == 24 || bpp == 32)) return false;
    // The size check has to precede the biSizeImage computation, whose result is narrowed to 32
    // bits and then used as the allocation size.
    if (!picture_size_ok(width, height) || ncolors < 0 || ncolors > 256) return false;
    BITMAPINFOHEADER& h = out->header;
    h.biSize = 40;
    h.biWidth = width;
    h.biHeight = height;
    h.biPlanes = 1;
    h.biBitCount = WORD(bpp);
    h.biCompression = BI_RGB;
    h.biSizeImage = static_cast<DWORD>(dib_stride(width, bpp) * std::uint64_t(height));
    h.biClrUsed = DWORD(ncolors);
    if (!try_resize(out->colors, std::size_t(ncolors)) || !try_resize(out->bits, h.biSizeImage)) {
        *out = DibImage{};
        return false;
    }
    return true;
}

}  // namespace win32
