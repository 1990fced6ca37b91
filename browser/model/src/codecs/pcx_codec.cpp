/*
 * Converts between PCX files and packed DIBs of 1, 4, 8 or 24 bits. ReadPcxFile checks the header,
 * allocates and locks the DIB, fills its colour table and then passes the pixel data to
 * decode_rows if it is run-length coded or to fill_rows if it is raw; both hand single scan lines
 * to fill_row. WritePcxFile goes the other way: it builds the header, splits the rows into planes,
 * codes them and adds the palette of an 8-bit picture at the end. ExportPcxFile calls it with the
 * options shared through pcxCodec(). PCX lines run top-down and DIB rows bottom-up, so both
 * directions flip the row index.
 */
#include "codecs/pcx_codec.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

#include "codec_util.h"
#include "dibtool.h"

using namespace codecs;

PcxCodecState& pcxCodec() {
    static PcxCodecState state;
    return state;
}

namespace {

// Entries are red, green, blue, the reverse of the RGBQUAD order, so the reader swaps them when it
// copies.
const BYTE kVersion3Palette[16][3] = {
    {0, 0, 0},     {0, 0, 128},   {0, 128, 0},   {0, 128, 128}, {128, 0, 0},   {128, 0, 128},
    {128, 128, 0}, {128, 128, 128}, {192, 192, 192}, {0, 0, 255}, {0, 255, 0}, {0, 255, 255},
    {255, 0, 0},   {255, 0, 255}, {255, 255, 0}, {255, 255, 255}};

// Whether the plane layout fits the depth; shows the refusal when not.
bool layout_fits(int e, int planes, int bitsPerPlane) {
    if (e == 4 && !(planes == 4 && bitsPerPlane == 1)) {
        system_error("Unknown 4-Bit-format of PCX-File");
        return false;
    }
    if (e == 8 && planes != 1) {
        system_error("Unknown 8-Bit-format of PCX-File");
        return false;
    }
    if (e == 24 && !(planes == 3 && bitsPerPlane == 8)) {
        system_error("Unknown 24-Bit-format of PCX-File");
        return false;
    }
    return !(e == 1 && planes != 1);
}

// One scan line (the lines of all planes, `bpl` bytes each) into a DIB row.
void fill_row(const BYTE* __restrict s, BYTE* __restrict d, int e, std::size_t w, std::size_t bpl,
              std::size_t lineNeed) {
    if (e == 1 || e == 8) {
        // One plane with the same bit order as a DIB row, so the bytes can be copied; lineNeed
        // leaves out the padding of the scan line.
        std::memcpy(d, s, lineNeed);
    } else if (e == 4) {
        for (std::size_t x = 0; x < w; ++x) {
            // Plane k supplies bit k of the index. Pixel 10 is mask 0x20 in byte 1 of each plane;
            // if it is set in planes 0 and 2 the index is 5. The even pixel assigns the whole byte
            // and so clears the low half, which the odd pixel then fills; the order matters.
            int idx = 0;
            for (int k = 0; k < 4; ++k)
                if (s[bpl * std::size_t(k) + (x >> 3)] & (0x80 >> (x & 7))) idx |= 1 << k;
            if (x & 1) d[x >> 1] = BYTE(d[x >> 1] | idx);
            else d[x >> 1] = BYTE(idx << 4);
        }
    } else {
        // The planes come as red, green and blue lines, while a DIB pixel is stored blue first.
        const BYTE* r = s;
        const BYTE* g = s + bpl;
        const BYTE* b = s + 2 * bpl;
        for (std::size_t x = 0; x < w; ++x) {
            d[3 * x + 2] = r[x];
            d[3 * x + 1] = g[x];
            d[3 * x] = b[x];
        }
    }
}

// Bytes of the scan lines a picture needs: all lines, the last one only up
// to its last plane's pixels.
std::size_t lines_needed(const DibView& v, int planes, std::size_t bpl, std::size_t lineNeed) {
    // For three planes, bpl 12, lineNeed 10 and two lines this is 36 + 24 + 10 = 70, two less than
    // the full 72. The height must be at least 1, or the unsigned product wraps.
    return bpl * std::size_t(planes) * std::size_t(v.height - 1) + bpl * std::size_t(planes - 1) + lineNeed;
}

// Fills the DIB rows from raw scan lines; false when a line is missing.
bool fill_rows(const BYTE* lines, std::size_t avail, const DibView& v, int planes, std::size_t bpl,
               std::size_t lineNeed) {
    if (avail < lines_needed(v, planes, bpl, lineNeed)) return false;
    const std::size_t scan = bpl * std::size_t(planes);
    for (int y = 0; y < v.height; ++y)
        fill_row(lines + scan * std::size_t(y), v.row(v.height - 1 - y), v.bpp, std::size_t(v.width), bpl, lineNeed);
    return true;
}

// Run-length decoding of the whole data, one scan line at a time into the DIB
// rows; false when the data ends before the picture's lines do. The stream is
// one: runs go on across planes and lines. The line buffer has room after the
// line for a whole run and for plain bytes copied eight at a time; what lands
// beyond the line begins the next one.
bool decode_rows(const BYTE* data, std::size_t dataLen, const DibView& v, int planes, std::size_t bpl,
                 std::size_t lineNeed) {
    static_assert(std::endian::native == std::endian::little, "the eight-byte test reads bytes in little-endian order");
    // A write starts at scan - 1 at the latest and a run adds at most 63 bytes, so nothing reaches
    // past scan + 62.
    constexpr std::size_t kSlack = 80;
    const std::size_t scan = bpl * std::size_t(planes);
    const std::size_t w = std::size_t(v.width);
    std::vector<BYTE> line(scan + kSlack);
    BYTE* const l = line.data();
    std::size_t pos = 0, done = 0, i = 0;
    int y = 0;
    while (y < v.height) {
        // When the bytes carried over already fill a line, as a long run over very short lines
        // can, this loop is skipped and the next row is emitted at once.
        while (pos < scan && i < dataLen) {
            const BYTE b = data[i];
            if (b >= 192) {
                // A run code as the very last byte has no value to repeat, so it counts as the end
                // of the data.
                if (dataLen - i < 2) {
                    i = dataLen;
                    break;
                }
                // The low six bits are the count. A count of 0 still writes eight bytes, but pos
                // stays put and the next write covers them.
                const std::size_t n = b & 0x3F;
                // The multiplication repeats the value in all eight bytes, so runs of up to 8 need
                // one fixed-size copy and only longer ones a memset.
                const std::uint64_t fill = 0x0101010101010101ull * data[i + 1];
                std::memcpy(l + pos, &fill, 8);
                if (n > 8) std::memset(l + pos + 8, data[i + 1], n - 8);
                pos += n;
                i += 2;
                continue;
            }
            if (dataLen - i >= 8) {
                // Eight bytes copied; kept up to the first of 192 or more
                // (both top bits set), which starts a run.
                std::uint64_t word;
                std::memcpy(&word, data + i, 8);
                std::memcpy(l + pos, &word, 8);
                // The shift brings bit 6 of each byte under its bit 7, so a marker survives only
                // where both are set. For bytes 05 10 C3 the lowest marker is bit 23, and 23 / 8
                // keeps two bytes. The first byte is known to be below 192, so k is at least 1 and
                // the loop advances.
                const std::uint64_t runs = word & (word << 1) & 0x8080808080808080ull;
                const std::size_t k = runs ? std::size_t(__builtin_ctzll(runs)) / 8 : 8;
                pos += k;
                i += k;
                continue;
            }
            l[pos++] = b;
            ++i;
        }
        if (pos < scan) break;  // the data ended
        fill_row(l, v.row(v.height - 1 - y), v.bpp, w, bpl, lineNeed);
        ++y;
        done += scan;
        // What was decoded past the line moves to the front as the start of the next one. The
        // ranges can overlap, hence memmove.
        pos -= scan;
        std::memmove(l, l + scan, pos);
    }
    if (y == v.height) return true;
    // Enough bytes can be present here only if every line but the last is complete, so the row
    // filled next is the picture's last.
    if (done + pos < lines_needed(v, planes, bpl, lineNeed)) return false;
    fill_row(l, v.row(v.height - 1 - y), v.bpp, w, bpl, lineNeed);  // the last, partly coded line
    return true;
}

}  // namespace

// Returns a new packed DIB that the caller must free, or null after showing a message.
HGLOBAL ReadPcxFile(const char* path) {
    std::vector<BYTE> file;
    if (!path || !read_whole_file(path, &file) || file.size() < 128) {
        system_error("Can't read PCX-File!");
        return nullptr;
    }
    const BYTE* hd = file.data();
    bool screen = hd[0] == 0xCD;
    if (hd[0] != 10 && !screen) {
        system_error("No PCX- or SCR-File!");
        return nullptr;
    }
    int version = hd[1], encoding = hd[2], bitsPerPlane = hd[3], planes = hd[65];
    int e = bitsPerPlane * planes;
    std::size_t dataEnd = file.size();
    // An 8-bit picture ends with 769 bytes of palette, a marker byte of 12 and 256 colours of 3
    // bytes. They are cut off the data so that they are not decoded as pixels.
    if (e == 8) {
        if (file.size() < 128 + 769) {
            system_error("Can't read PCX-File!");
            return nullptr;
        }
        dataEnd = file.size() - 769;
    }
    if (e != 1 && e != 4 && e != 8 && e != 24) {
        system_error("Wrong colour-format!");
        return nullptr;
    }
    // The header stores inclusive corners, so 0 to 639 is 640 pixels. Signed 64-bit values let
    // reversed corners come out as zero or negative instead of wrapping.
    std::int64_t width = std::int64_t(get16le(hd + 8)) - std::int64_t(get16le(hd + 4)) + 1;
    std::int64_t height = std::int64_t(get16le(hd + 10)) - std::int64_t(get16le(hd + 6)) + 1;
    // Bytes of one plane that hold pixels, rounded up: 10 pixels at 1 bit need 2. The line length
    // in the header may be larger because of padding but not smaller; files starting with 0xCD are
    // taken as unpadded.
    std::size_t lineNeed = width > 0 ? std::size_t((width * bitsPerPlane + 7) / 8) : 0;
    std::size_t bpl = screen ? lineNeed : get16le(hd + 66);
    if (!picture_fits(width, height) || bpl < lineNeed) {
        system_error("Error decoding the PCX-File!");
        return nullptr;
    }
    int ncolors = e == 24 ? 0 : 1 << e;
    HGLOBAL dib = alloc_packed_dib(int(width), int(height), e, ncolors);
    if (!dib) {
        system_error("Out of memory!");
        return nullptr;
    }
    DibView v;
    lock_dib(dib, &v);
    if (e == 8) {
        const BYTE* pal = file.data() + file.size() - 769;
        if (pal[0] != 12) {
            unlock_dib(&v);
            GlobalFree(dib);
            system_error("Wrong colortable-ID!");
            return nullptr;
        }
        for (int i = 0; i < 256; ++i) v.colors[i] = RGBQUAD{pal[1 + 3 * i + 2], pal[1 + 3 * i + 1], pal[1 + 3 * i], 0};
        v.header->biClrImportant = 256;
    } else if (e < 8) {
        for (int i = 0; i < ncolors; ++i)
            v.colors[i] = RGBQUAD{hd[16 + 3 * i + 2], hd[16 + 3 * i + 1], hd[16 + 3 * i], 0};
        v.header->biClrImportant = DWORD(ncolors);
        // Two equal colours would make the picture a single flat area, so black and white replace
        // them.
        if (e == 1 && std::memcmp(&v.colors[0], &v.colors[1], 3) == 0) {
            v.colors[0] = RGBQUAD{0, 0, 0, 0};
            v.colors[1] = RGBQUAD{255, 255, 255, 0};
        }
        // For version 3 the palette in the header is overridden: black and white at 1 bit, the
        // fixed table at 4 bits.
        if (version == 3) {
            if (e == 1) {
                v.colors[0] = RGBQUAD{0, 0, 0, 0};
                v.colors[1] = RGBQUAD{255, 255, 255, 0};
            } else {
                for (int i = 0; i < 16; ++i)
                    v.colors[i] = RGBQUAD{kVersion3Palette[i][2], kVersion3Palette[i][1], kVersion3Palette[i][0], 0};
            }
        }
    }

    const BYTE* data = file.data() + 128;
    std::size_t dataLen = dataEnd - 128;
    bool ok = false;
    // The layout is checked before any row is filled, because fill_row relies on it to find the
    // planes.
    if (layout_fits(e, planes, bitsPerPlane))
        ok = encoding != 0 ? decode_rows(data, dataLen, v, planes, bpl, lineNeed)
                           : fill_rows(data, dataLen, v, planes, bpl, lineNeed);
    unlock_dib(&v);
    if (!ok) {
        system_error("Error decoding the PCX-File!");
        GlobalFree(dib);
        return nullptr;
    }
    return dib;
}

int ExportPcxFile(const char* target, HGLOBAL dib) {
    if (!dib) {
        system_error("no DIB available!");
        return 0;
    }
    // The depth in the shared options is overwritten from the DIB at each export; the other
    // options stay as they were set.
    pcxCodec().options.bitCount = DibBitCount(dib);
    return WritePcxFile(target, dib, pcxCodec().options);
}

// Returns 1 once the file is committed and 0 after showing a message. The DIB stays the caller's.
int WritePcxFile(const char* target, HGLOBAL dib, const PcxExportOptions& options) {
    if (!dib) {
        system_error("no DIB available!");
        return 0;
    }
    SafeFileWriter out(target ? target : "");
    if (!target || !out.opened()) {
        system_error("can't create PCX-File!");
        return 0;
    }
    {
        auto* bi = static_cast<BITMAPINFOHEADER*>(GlobalLock(dib));
        bool os2 = !bi || GlobalSize(dib) < 40 || bi->biSize != 40;
        DWORD comp = bi ? bi->biCompression : 0;
        GlobalUnlock(dib);
        if (os2) {
            system_error("No support of OS/2-Bitmap!");
            return 0;
        }
        // Compressed bitmaps are unpacked into a temporary DIB and written by a second call, so
        // the code below deals with plain rows only.
        if (comp != BI_RGB) {
            HGLOBAL unpacked = UnpackRleDib(dib);
            if (!unpacked) {
                system_error("Error in RLE-Bitmap!");
                return 0;
            }
            int r = WritePcxFile(target, unpacked, options);
            GlobalFree(unpacked);
            return r;
        }
    }
    DibView v;
    if (!lock_dib(dib, &v) || (v.bpp != 1 && v.bpp != 4 && v.bpp != 8 && v.bpp != 24) || v.width > 65535 ||
        v.height > 65535) {
        if (v.handle) unlock_dib(&v);
        system_error("Unknown color-format in DIB!");
        return 0;
    }
    const int b = v.bpp, w = v.width, h = v.height;
    const int planes = b == 4 ? 4 : b == 24 ? 3 : 1;
    // Plane lines are padded to an even number of bytes: 17 pixels at 1 bit per plane take 4
    // bytes, 5 pixels at 8 bits take 6.
    const std::size_t bpl = b <= 4 ? 2 * ((std::size_t(w) + 15) >> 4) : 2 * ((std::size_t(w) + 1) >> 1);
    BYTE hd[128] = {};
    hd[0] = 10;
    hd[1] = BYTE(options.version);
    hd[2] = options.rle ? 1 : 0;
    hd[3] = b <= 4 ? 1 : 8;
    // The upper left corner stays 0, so the lower right one is the size less 1, which the reader
    // adds back.
    put16le(hd + 8, unsigned(w - 1));
    put16le(hd + 10, unsigned(h - 1));
    put16le(hd + 12, 640);
    put16le(hd + 14, 480);
    if (b < 8) {
        int n = DibNumColors(v.header);
        // The header has room for 16 colours, and the DIB's own table may hold fewer than its
        // header claims.
        if (n > 16) n = 16;
        if (n > v.ncolors) n = v.ncolors;
        for (int i = 0; i < n; ++i) {
            hd[16 + 3 * i] = v.colors[i].rgbRed;
            hd[16 + 3 * i + 1] = v.colors[i].rgbGreen;
            hd[16 + 3 * i + 2] = v.colors[i].rgbBlue;
        }
    }
    hd[65] = BYTE(planes);
    put16le(hd + 66, unsigned(bpl));
    put16le(hd + 68, 1);
    out.write(hd, 128);

    // Exactly the picture's rows: readers find an 8-bit file's palette right
    // after the last coded line.
    const std::size_t H = std::size_t(h);
    const std::size_t scan = std::size_t(planes) * bpl;
    BYTE* lines = win32::try_new_array<BYTE>(H * scan, 1);
    if (!lines) {
        unlock_dib(&v);
        system_error(b == 24 ? "Out of memory" : "Out of memory!");
        return 0;
    }
    for (int y = 0; y < h; ++y) {
        const BYTE* s = v.row(h - 1 - y);
        BYTE* d = lines + scan * std::size_t(y);
        if (b == 1 || b == 8) {
            // DIB rows are padded to 4 bytes, so the even bpl never reads past the row.
            std::memcpy(d, s, bpl);
        } else if (b == 4) {
            for (int x = 0; x < w; ++x) {
                int idx = (x & 1) ? (s[x >> 1] & 0x0F) : (s[x >> 1] >> 4);
                // The reverse of the 4-bit case in fill_row: bit k of the index goes to plane k.
                // Only set bits are written, so the result depends on the buffer starting out as
                // zeros.
                for (int k = 0; k < 4; ++k)
                    if (idx & (1 << k)) d[bpl * std::size_t(k) + std::size_t(x >> 3)] |= BYTE(0x80 >> (x & 7));
            }
        } else {
            for (int x = 0; x < w; ++x) {
                d[std::size_t(x)] = s[3 * x + 2];
                d[bpl + std::size_t(x)] = s[3 * x + 1];
                d[2 * bpl + std::size_t(x)] = s[3 * x];
            }
        }
    }
    std::vector<BYTE> table;
    if (b == 8) {
        table.assign(769, 0);
        table[0] = 12;
        int n = DibNumColors(v.header);
        if (n > v.ncolors) n = v.ncolors;
        for (int i = 0; i < n && i < 256; ++i) {
            table[1 + 3 * std::size_t(i)] = v.colors[i].rgbRed;
            table[2 + 3 * std::size_t(i)] = v.colors[i].rgbGreen;
            table[3 + 3 * std::size_t(i)] = v.colors[i].rgbBlue;
        }
    }
    // Pixels and palette have been copied by now, so the DIB is no longer needed.
    unlock_dib(&v);

    bool good;
    if (options.rle) {
        std::vector<BYTE> coded;
        // In the worst case each byte becomes a two-byte code, hence twice the raw size.
        coded.reserve(H * scan * 2);
        for (std::size_t y = 0; y < H; ++y) {
            const BYTE* s = lines + y * scan;
            for (std::size_t i = 0; i < scan;) {
                BYTE c = s[i];
                // A run may cross planes but stops at the end of the scan line, and at 63, the
                // most that six bits can count: 70 equal bytes become a run of 63 and one of 7.
                std::size_t n = 1;
                while (i + n < scan && s[i + n] == c && n < 63) ++n;
                // A single byte of 192 or more would read as a run code, so it is written as a run
                // of one: 200 becomes C1 C8.
                if (n == 1 && c < 192) {
                    coded.push_back(c);
                } else {
                    coded.push_back(BYTE(0xC0 | n));
                    coded.push_back(c);
                }
                i += n;
            }
        }
        good = out.write(coded.data(), coded.size());
    } else {
        good = out.write(lines, H * scan);
    }
    delete[] lines;
    // The palette must follow the pixel data directly, since the reader looks for it in the last
    // 769 bytes.
    if (good && b == 8) good = out.write(table.data(), table.size());
    if (!good || !out.commit()) {
        system_error("Error saving PCX-data!");
        return 0;
    }
    return 1;
}
