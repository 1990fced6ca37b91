/*
 * Reads TIFF files into packed DIBs and writes packed DIBs out as little-endian TIFF files, with
 * the LZW and PackBits strip coders both directions share. Reading loads the whole file, collects
 * the tags of the first directory, refuses what it can't handle, and then decodes strip by strip
 * into a DIB whose rows run in the opposite order. Writing puts the strips first, then the
 * directory, then the values too long for it, and fills in the directory's offset last. Errors are
 * reported through system_error and come back as a null handle or 0. The export options sit in one
 * shared state object.
 */
#include "codecs/tiff_codec.h"

#include <array>
#include <cmath>
#include <cstring>
#include <ctime>
#include <vector>

#include "codec_util.h"
#include "dibtool.h"

using namespace codecs;

TiffCodecState& tiffCodec() {
    // Built on the first call and shared from then on: it is handed out by reference, so options
    // set by one caller are what the next one gets.
    static TiffCodecState state;
    return state;
}

// ---- strip coders -------------------------------------------------------------

long TiffLzwDecode(const BYTE* in, std::size_t inSize, BYTE* out, std::size_t outSize) {
    // Returns the number of bytes written, or -1 for a code that can't occur at that point. Input
    // that ends without an end code is no error here; the caller compares the count with what it
    // needs. Example: codes 256, 65, 258 clear the table, write "A", and then meet 258 while it is
    // still the next free code, so "AA" follows and three bytes are out.
    static constexpr int kClear = 256, kEnd = 257, kFirst = 258;
    // Each string of the table already lies in the output: the string a code
    // was added for is the one before it written again, plus the first byte
    // written after it. So a code is where its string starts and how long it is.
    // Roots point into a table of the 256 byte values (with room for the
    // eight-byte loads below).
    static const auto roots = [] {
        std::array<BYTE, 256 + 16> r{};
        for (int i = 0; i < 256; ++i) r[std::size_t(i)] = BYTE(i);
        return r;
    }();
    // Only the first 256 entries are set up front. Entries from 258 on are filled before they can
    // be read, because a code above `next` is refused, so a clear needs to reset `next` but not
    // the tables.
    std::vector<const BYTE*> from(4096);
    for (int i = 0; i < 256; ++i) from[std::size_t(i)] = roots.data() + i;
    std::vector<std::uint16_t> length(4096, 1);
    int width = 9, next = kFirst, old = -1;
    std::size_t oldAt = 0;  // where the string of `old` was written
    // Codes are packed from the highest bit down. At most 11 bits are left over when a byte is
    // added, so 19 bits are the most that count, and older bits may fall off the top of `acc`.
    std::uint32_t acc = 0;
    int nbits = 0;
    std::size_t pos = 0, o = 0;
    for (;;) {
        while (nbits < width) {
            if (pos >= inSize) return long(o);  // strip bytes used up
            acc = (acc << 8) | in[pos++];
            nbits += 8;
        }
        int code = int((acc >> (nbits - width)) & ((1u << width) - 1));
        nbits -= width;
        if (code == kEnd) break;
        if (code == kClear) {
            width = 9;
            next = kFirst;
            old = -1;
            continue;
        }
        // The first code after a clear has no predecessor to extend, so it must be a plain byte
        // value and adds no table entry. This keeps the decoder's table one entry behind the
        // encoder's.
        if (old < 0) {
            if (code >= kFirst) {
                system_errorf("Wrong LZW-Code %d!", code);
                return -1;
            }
            if (o >= outSize) return long(o);
            oldAt = o;
            out[o++] = BYTE(code);
            old = code;
            continue;
        }
        if (code > next || code >= 4096) {
            system_errorf("Wrong LZW-Code %d!", code);
            return -1;
        }
        // The string of `code`, or for the next free code the string of `old`
        // and its own first byte; cut at the block's end.
        const std::size_t start = o;
        const std::size_t room = outSize - o;
        if (code == next) {
            std::size_t n = std::size_t(length[std::size_t(old)]) + 1;
            if (n > room) n = room;
            // The last byte copied is the first one written by this same loop, so the copy must
            // run upwards byte by byte; memcpy or memmove would take a byte not yet written.
            for (std::size_t i = 0; i < n; ++i) out[o + i] = out[oldAt + i];  // overlaps: forward
            o += n;
        } else {
            const BYTE* src = from[std::size_t(code)];
            std::size_t n = length[std::size_t(code)];
            // `room` must cover the full sixteen bytes even for a shorter string, or the store
            // would run past the output. The load stays inside as well: the roots have 16 spare
            // bytes, and any other string starts before `o`.
            if (n <= 16 && room >= 16) {
                // Sixteen bytes loaded, then stored: the string lies before
                // `o`, and what is stored past it is written over later.
                std::uint64_t w[2];
                std::memcpy(w, src, 16);
                std::memcpy(out + o, w, 16);
            } else {
                if (n > room) n = room;
                std::memcpy(out + o, src, n);
            }
            o += n;
        }
        // The new entry is the string of `old` plus the byte after it, which the copy above has
        // just written. It must therefore come after the copy and before `old` and `oldAt` move
        // on. A full table stays as it is until a clear.
        if (next < 4096) {
            from[std::size_t(next)] = out + oldAt;
            length[std::size_t(next)] = std::uint16_t(length[std::size_t(old)] + 1);
            ++next;
        }
        if (next + 1 >= (1 << width) && width < 12) ++width;  // early change at 511, 1023, 2047
        old = code;
        oldAt = start;
        if (o >= outSize) break;
    }
    return long(o);
}

long TiffPackBitsDecode(const BYTE* in, std::size_t inSize, BYTE* out, std::size_t outSize) {
    std::size_t i = 0, o = 0;
    while (i < inSize && o < outSize) {
        // The control byte is signed: 0 to 127 means that many plus one literal bytes, -1 to -127
        // means 1 - n copies of the next byte, and -128 does nothing. For example 0xFE is -2 and
        // gives three copies. Both loops also stop at the end of the output, so a run may be cut
        // short.
        int n = static_cast<signed char>(in[i++]);
        if (n == -128) continue;
        if (n < 0) {
            if (i >= inSize) break;
            BYTE v = in[i++];
            for (int k = 0; k < 1 - n && o < outSize; ++k) out[o++] = v;
        } else {
            for (int k = 0; k <= n && i < inSize && o < outSize; ++k) out[o++] = in[i++];
        }
    }
    return long(o);
}

namespace {

// Packs codes of varying width into bytes, highest bit first, the order TiffLzwDecode reads them
// in. It appends to a vector owned by the caller, and flush() must follow the last code or up to
// seven bits are lost.
class MsbBitWriter {
public:
    explicit MsbBitWriter(std::vector<BYTE>* out) : out_(out) {}
    void put(int code, int width) {
        acc_ = (acc_ << width) | std::uint32_t(code);
        nbits_ += width;
        // Whole bytes leave at once, so fewer than eight bits remain between calls and a 12-bit
        // code brings the total to 19 at most. For example the 9-bit code 256 gives the byte 0x80
        // and leaves a single 0 bit.
        while (nbits_ >= 8) {
            out_->push_back(BYTE(acc_ >> (nbits_ - 8)));
            nbits_ -= 8;
        }
        acc_ &= (1u << nbits_) - 1;
    }
    void flush() {
        // The last bits move to the top of their byte and zeros fill the rest.
        if (nbits_ > 0) out_->push_back(BYTE(acc_ << (8 - nbits_)));
        nbits_ = 0;
        acc_ = 0;
    }

private:
    std::vector<BYTE>* out_;
    std::uint32_t acc_ = 0;
    int nbits_ = 0;
};

// Number of bits needed for v: 9 for 511, 10 for 512, and 0 for 0. A negative v would never reach
// zero by shifting, so it must not be passed.
int bitlen(int v) {
    int n = 0;
    while (v) {
        ++n;
        v >>= 1;
    }
    return n;
}

}  // namespace

void TiffLzwEncode(const BYTE* in, std::size_t n, std::vector<BYTE>* out) {
    static constexpr int kClear = 256, kEnd = 257, kFirst = 258;
    // Maps a prefix code and a following byte straight to the code of the longer string, which
    // avoids any search. Zero can mean "no entry" because new codes start at 258. The table takes
    // 2 MB per call.
    std::vector<std::uint16_t> table(std::size_t(4096) * 256, 0);
    MsbBitWriter bw(out);
    int width = 9, next = kFirst;
    bw.put(kClear, width);
    int prefix = -1;
    for (std::size_t i = 0; i < n; ++i) {
        int a = in[i];
        if (prefix < 0) {
            prefix = a;
            continue;
        }
        std::uint16_t found = table[std::size_t(prefix) * 256 + std::size_t(a)];
        if (found) {
            prefix = found;
            continue;
        }
        // The longest known string ends here: its code goes out in the old width, the string plus
        // `a` becomes a new entry, and `a` starts the next string.
        bw.put(prefix, width);
        table[std::size_t(prefix) * 256 + std::size_t(a)] = std::uint16_t(next);
        ++next;
        // The table is cleared before the codes outgrow 12 bits. The clear code still goes out in
        // the current width, since the decoder drops to 9 bits only after reading it. `prefix` is
        // kept, so no input byte is lost.
        if (next == 4094) {
            bw.put(kClear, width);
            for (int c = 0; c < 4094; ++c) std::memset(&table[std::size_t(c) * 256], 0, 256 * sizeof(std::uint16_t));
            next = kFirst;
            width = 9;
        } else {
            // The encoder is one entry ahead of the decoder: when `next` reaches 512 here, the
            // decoder stands at 511 and widens to 10 bits by its early change. The two rules must
            // be altered together.
            width = bitlen(next);  // bit length of the new code + 1
            if (width < 9) width = 9;
            if (width > 12) width = 12;
        }
        prefix = a;
    }
    // A prefix is still pending whenever there was any input. Empty input gives just the clear and
    // end codes.
    if (prefix >= 0) bw.put(prefix, width);
    // The decoder adds one more entry on the last code; follow its width.
    if (prefix >= 0 && next + 1 >= (1 << width) && width < 12) ++width;
    bw.put(kEnd, width);
    bw.flush();
}

void TiffPackBitsEncodeRow(const BYTE* in, std::size_t n, std::vector<BYTE>* out) {
    // Appends one row as runs and literals. Coding each row by itself keeps runs from crossing a
    // row end.
    std::size_t i = 0;
    while (i < n) {
        if (i + 1 < n && in[i] == in[i + 1]) {
            std::size_t run = 2;
            while (i + run < n && in[i + run] == in[i] && run < 128) ++run;
            // A run of 3 is stored as -2 (0xFE) and the longest, 128, as -127 (0x81), so the
            // do-nothing value -128 is never written.
            out->push_back(BYTE(1 - int(run)));
            out->push_back(in[i]);
            i += run;
        } else {
            std::size_t start = i, len = 0;
            // Literals stop just before two equal bytes, which then start a run. The branch is
            // entered only when no pair begins at `i`, so `len` is at least 1 and the count byte
            // runs from 0 to 127.
            while (i < n && len < 128 && !(i + 1 < n && in[i] == in[i + 1])) {
                ++i;
                ++len;
            }
            out->push_back(BYTE(len - 1));
            out->insert(out->end(), in + start, in + start + len);
        }
    }
}

// ---- reading --------------------------------------------------------------------

namespace {

// View of the file bytes in the file's own byte order; it owns nothing, so the vector behind it
// must outlive it. u16 and u32 check no bounds: callers test the range with inside() first.
struct Tiff {
    const BYTE* data;
    std::size_t size;
    bool big;
    unsigned u16(std::size_t off) const {
        return big ? (unsigned(data[off]) << 8) | data[off + 1] : get16le(data + off);
    }
    std::uint32_t u32(std::size_t off) const {
        return big ? (std::uint32_t(data[off]) << 24) | (std::uint32_t(data[off + 1]) << 16) |
                         (std::uint32_t(data[off + 2]) << 8) | data[off + 3]
                   : get32le(data + off);
    }
    // Compares by subtraction after checking `off`, so a huge offset and length can't wrap round
    // and pass.
    bool inside(std::uint64_t off, std::uint64_t len) const { return off <= size && len <= size - off; }
};

// One 12-byte directory entry. Whether `field` holds the values or an offset to them depends on
// their total size and is settled in values_at.
struct Entry {
    unsigned tag = 0, type = 0;
    std::uint32_t count = 0;
    std::size_t field = 0;  // file offset of the 4-byte value field
};

// Bytes per value for each TIFF field type. Zero marks an unknown type, which values_at refuses.
unsigned type_size(unsigned type) {
    switch (type) {
    case 1: case 2: case 6: case 7: return 1;
    case 3: case 8: return 2;
    case 4: case 9: case 11: return 4;
    case 5: case 10: case 12: return 8;
    default: return 0;
    }
}

// Offset of the values of an entry, or false when they are not in the file.
bool values_at(const Tiff& t, const Entry& e, std::size_t* off) {
    unsigned sz = type_size(e.type);
    if (!sz) return false;
    // The product is taken in 64 bits because `count` comes from the file and may be as large as
    // 32 bits allow.
    std::uint64_t bytes = std::uint64_t(sz) * e.count;
    // Up to four bytes sit in the entry itself: two SHORTs are stored there, while three take 6
    // bytes and are reached through an offset.
    if (bytes <= 4) {
        *off = e.field;
        return true;
    }
    std::uint32_t o = t.u32(e.field);
    if (!t.inside(o, bytes)) return false;
    *off = o;
    return true;
}

// Value i of a SHORT or LONG entry (BYTE is accepted as well).
bool value_at(const Tiff& t, const Entry& e, std::uint32_t i, std::uint32_t* v) {
    // A count of zero fails here even for the first value, so an empty entry is reported as
    // missing data.
    if (i >= e.count) return false;
    std::size_t off;
    if (!values_at(t, e, &off)) return false;
    if (e.type == 3) *v = t.u16(off + 2 * std::size_t(i));
    else if (e.type == 4) *v = t.u32(off + 4 * std::size_t(i));
    else if (e.type == 1) *v = t.data[off + i];
    else return false;
    return true;
}

double rational(const Tiff& t, const Entry& e) {
    // An entry of another type is read as a whole number, or as 0 when that fails. A negative
    // result is kept for a RATIONAL whose values lie outside the file, and the caller tests for
    // that. A zero denominator gives 0.
    if (e.type != 5 || e.count < 1) {
        std::uint32_t v = 0;
        return value_at(t, e, 0, &v) ? double(v) : 0.0;
    }
    std::size_t off;
    if (!values_at(t, e, &off)) return -1.0;
    std::uint32_t num = t.u32(off), den = t.u32(off + 4);
    return den == 0 ? 0.0 : double(num) / double(den);
}

// Converts a TIFF resolution to the DIB's pixels per metre, cutting off the fraction: 300 with
// unit 2 (inch) gives 11811, and 100 with unit 3 (centimetre) gives 10000. For other units a
// nonzero value counts as per inch, and zero becomes 2953.
LONG pixels_per_metre(double res, unsigned unit) {
    if (unit == 2) return LONG(res * 39.37007874015747433);
    if (unit == 3) return LONG(res * 100);
    return res != 0 ? LONG(res * 39.37007874015747433) : 2953;
}

}  // namespace

// Returns a new packed DIB that the caller must free, or null after an error was reported. All
// checks of tags and strip ranges come before the DIB is allocated, so the earlier exits have
// nothing to release.
HGLOBAL ReadTiffFile(const char* path) {
    std::vector<BYTE> file;
    if (!path || !read_whole_file(path, &file)) {
        system_error("Can't read TIFF-File!");
        return nullptr;
    }
    if (file.size() < 8 || !((file[0] == 'I' && file[1] == 'I') || (file[0] == 'M' && file[1] == 'M'))) {
        system_error("no TIFF-File!");
        return nullptr;
    }
    Tiff t{file.data(), file.size(), file[0] == 'M'};
    if (t.u16(2) != 42) {
        system_error("Wrong TIFF-ID!");
        return nullptr;
    }
    std::uint32_t ifd = t.u32(4);
    if (ifd == 0) {
        system_error("no IFD!");
        return nullptr;
    }
    // The two bytes of the entry count are checked before they are read, then the whole table of
    // 12-byte entries. The loop below and the values held inside entries rely on this.
    if (!t.inside(ifd, 2) || !t.inside(std::uint64_t(ifd) + 2, std::uint64_t(t.u16(ifd)) * 12)) {
        system_error("TIFF-data not available!");
        return nullptr;
    }
    unsigned n = t.u16(ifd);
    // The initial values are what applies when a tag is absent, such as no compression and one
    // sample of one bit.
    std::uint32_t width = 0, height = 0, compression = 1, photometric = 0, fillOrder = 1, samples = 1;
    std::uint32_t rowsPerStrip = 0, planar = 1, unit = 2, predictor = 1, tileW = 0, tileH = 0, extra = 0;
    std::uint32_t bits = 1, bitsCount = 1;
    double xres = 0, yres = 0;
    Entry offsets, counts, colorMap;
    bool haveOffsets = false, haveCounts = false, haveMap = false, bad = false;
    for (unsigned i = 0; i < n; ++i) {
        Entry e;
        std::size_t p = std::size_t(ifd) + 2 + 12 * std::size_t(i);
        e.tag = t.u16(p);
        e.type = t.u16(p + 2);
        e.count = t.u32(p + 4);
        e.field = p + 8;
        if (e.tag < 256 || e.tag > 338) continue;
        std::uint32_t v = 0;
        // A value that can't be read only sets `bad`; the loop goes on, and the single test after
        // it rejects the file.
        auto first = [&](std::uint32_t* out) {
            if (!value_at(t, e, 0, out)) bad = true;
        };
        switch (e.tag) {
        case 256: first(&width); break;
        case 257: first(&height); break;
        case 258:
            // Three values must all be 8; any other triple gives 0, which matches no depth further
            // down. For other counts the first value is taken, and `bitsCount` lets the later
            // checks see how many there were.
            bitsCount = e.count;
            if (e.count == 3) {
                std::uint32_t a = 0, b = 0, c = 0;
                if (!value_at(t, e, 0, &a) || !value_at(t, e, 1, &b) || !value_at(t, e, 2, &c)) bad = true;
                bits = (a == 8 && b == 8 && c == 8) ? 8 : 0;
            } else {
                first(&bits);
            }
            break;
        case 259: first(&compression); break;
        case 262: first(&photometric); break;
        case 266: first(&fillOrder); break;
        case 273: offsets = e; haveOffsets = true; break;
        case 277: first(&samples); break;
        case 278: first(&rowsPerStrip); break;
        case 279: counts = e; haveCounts = true; break;
        case 282: xres = rational(t, e); if (xres < 0) bad = true; break;
        case 283: yres = rational(t, e); if (yres < 0) bad = true; break;
        case 284: first(&planar); break;
        case 296: first(&unit); break;
        case 317: first(&predictor); break;
        case 320: colorMap = e; haveMap = true; break;
        case 322: first(&tileW); break;
        case 323: first(&tileH); break;
        case 338: first(&extra); break;
        default: (void)v; break;
        }
    }
    if (bad || !haveOffsets || !haveCounts) {
        system_error("TIFF-data not available!");
        return nullptr;
    }
    // These checks don't stop at the first hit, so a file with several unsupported features gets
    // several messages.
    bool refused = false;
    if (compression == 3) { system_error("Group 3 Fax-format no supported!"); refused = true; }
    if (compression == 4) { system_error("Group 4 Fax-format no supported!"); refused = true; }
    if (compression == 6) { system_error("JPEG-format no supported!"); refused = true; }
    if (fillOrder != 1 || planar != 1 || extra != 0 || (predictor != 1 && bits != 8) || tileW || tileH ||
        offsets.count == 0) {
        system_error("not supported!");
        refused = true;
    }
    if (refused) return nullptr;
    if (samples == 4 || bitsCount == 4) {
        system_error("Wrong color-format in TIFF-File!");
        return nullptr;
    }
    // Zero means no match. Grey images may have 1, 4 or 8 bits, palette images 4 or 8, and RGB
    // needs three samples of 8 bits.
    int depth = 0;
    if ((photometric == 0 || photometric == 1) && samples == 1 && bitsCount == 1 && (bits == 1 || bits == 4 || bits == 8))
        depth = int(bits);
    else if (photometric == 2 && samples == 3 && bits == 8) depth = 24;
    else if (photometric == 3 && samples == 1 && bitsCount == 1 && (bits == 4 || bits == 8)) depth = int(bits);
    else if (photometric == 4 || photometric == 5 || photometric == 6 || photometric == 8) {
        system_error("not supported!");
        return nullptr;
    }
    if (!depth) {
        system_error("Wrong color-format in TIFF-File!");
        return nullptr;
    }
    if (depth != 8 && depth != 24 && predictor != 1) {
        system_error("not supported!");
        return nullptr;
    }
    if (width == 0 || height == 0) {
        system_error("TIFF-data not available!");
        return nullptr;
    }
    if (!picture_fits(width, height)) {
        system_error("TIFF-data not available!");
        return nullptr;
    }
    std::size_t mapOff = 0;
    int ncolors = depth == 24 ? 0 : 1 << depth;
    if (photometric == 3) {
        // The map holds a red, a green and a blue SHORT per colour, so an 8-bit image needs at
        // least 768 values.
        if (!haveMap || colorMap.type != 3 || colorMap.count < 3u * unsigned(ncolors) ||
            !values_at(t, colorMap, &mapOff)) {
            system_error("TIFF-data not available!");
            return nullptr;
        }
    }
    // Zero or too large a value means the whole picture is one strip. The count rounds up: 100
    // rows at 30 per strip make 4 strips, the last with 10 rows.
    if (rowsPerStrip == 0 || rowsPerStrip > height) rowsPerStrip = height;
    std::uint32_t strips = (height + rowsPerStrip - 1) / rowsPerStrip;
    if (offsets.count < strips || counts.count < strips) {
        system_error("TIFF-data not available!");
        return nullptr;
    }
    // Each strip's range is checked here, so the decoding loop can use offsets and lengths without
    // further tests.
    std::vector<std::uint32_t> stripOff(strips), stripLen(strips);
    for (std::uint32_t s = 0; s < strips; ++s) {
        if (!value_at(t, offsets, s, &stripOff[s]) || !value_at(t, counts, s, &stripLen[s]) ||
            !t.inside(stripOff[s], stripLen[s])) {
            system_error("TIFF-data not available!");
            return nullptr;
        }
    }
    if (compression == 2 && depth == 1) {
        system_error("CCITT-compressing no supported!");
        return nullptr;
    }
    if (compression != 1 && compression != 5 && compression != 32773) {
        system_error("Unknown compressing format!");
        return nullptr;
    }

    HGLOBAL dib = alloc_packed_dib(int(width), int(height), depth, ncolors);
    if (!dib) {
        system_error("Out of memory!");
        return nullptr;
    }
    DibView v;
    lock_dib(dib, &v);
    v.header->biClrImportant = 0;
    v.header->biXPelsPerMeter = pixels_per_metre(xres, unit);
    v.header->biYPelsPerMeter = pixels_per_metre(yres, unit);
    if (photometric == 0 || photometric == 1) {
        // The step spreads the indexes over 0 to 255: 4-bit index 15 gives 15 * 17 = 255.
        // Photometric 1 counts up from black and 0 down from white, so 4-bit index 3 is 51 or 204.
        int step = depth == 8 ? 1 : depth == 4 ? 17 : 255;
        for (int i = 0; i < ncolors; ++i) {
            int g = photometric == 1 ? i * step : 255 - i * step;
            v.colors[i] = RGBQUAD{BYTE(g), BYTE(g), BYTE(g), 0};
        }
    } else if (photometric == 3) {
        for (int i = 0; i < ncolors; ++i) {
            // The map stores all reds, then all greens, then all blues, as 16-bit values of which
            // the high byte is kept. With 256 colours, the green of index 5 is value 261. RGBQUAD
            // takes blue first.
            BYTE r = BYTE(t.u16(mapOff + 2 * std::size_t(i)) >> 8);
            BYTE g = BYTE(t.u16(mapOff + 2 * std::size_t(i + ncolors)) >> 8);
            BYTE b = BYTE(t.u16(mapOff + 2 * std::size_t(i + 2 * ncolors)) >> 8);
            v.colors[i] = RGBQUAD{b, g, r, 0};
        }
    }

    // TIFF rows end at a full byte, without the padding of DIB rows: 5 pixels of 24 bits take 15
    // bytes here but 16 in the DIB. So source rows step by `rowBytes`, and destination rows come
    // from v.row.
    const std::size_t rowBytes = depth == 1 ? (width + 7) / 8 : depth == 4 ? (width + 1) / 2
                               : depth == 8 ? width : 3 * std::size_t(width);
    const std::size_t blockRow = rowBytes > v.stride ? rowBytes : v.stride;
    std::vector<BYTE> block;
    bool ok = true;
    std::uint32_t row = 0;
    for (std::uint32_t s = 0; s < strips && ok; ++s) {
        std::uint32_t rows = height - row < rowsPerStrip ? height - row : rowsPerStrip;
        const BYTE* src = t.data + stripOff[s];
        std::size_t avail;
        if (compression == 1) {
            // Uncompressed strips are read straight from the file buffer; the others are unpacked
            // into `block` first, where the coders stop at its end.
            avail = stripLen[s];
        } else {
            block.assign(blockRow * (std::size_t(rowsPerStrip) + 1), 0);
            long got = compression == 5 ? TiffLzwDecode(src, stripLen[s], block.data(), block.size())
                                        : TiffPackBitsDecode(src, stripLen[s], block.data(), block.size());
            if (got < 0) {
                ok = false;
                break;
            }
            src = block.data();
            avail = std::size_t(got);
        }
        // A strip that yields too few bytes for its rows fails the whole picture, while surplus
        // bytes are ignored.
        if (avail < rowBytes * rows) {
            ok = false;
            break;
        }
        for (std::uint32_t r = 0; r < rows; ++r, ++row) {
            // The first TIFF row goes to DIB row height - 1, and the last one to row 0.
            BYTE* d = v.row(int(height - 1 - row));
            const BYTE* in = src + rowBytes * r;
            std::memcpy(d, in, rowBytes);
            if (predictor == 2) {
                std::size_t stepBytes = depth == 24 ? 3 : 1;
                // With predictor 2 each byte holds the difference from the same channel one pixel
                // to the left, modulo 256. Going left to right matters, as each sum needs the
                // restored neighbour: 10, 5, 255 becomes 10, 15, 14.
                for (std::size_t i = stepBytes; i < rowBytes; ++i) d[i] = BYTE(d[i] + d[i - stepBytes]);
            }
            if (depth == 24)
                for (std::size_t x = 0; x < width; ++x) std::swap(d[3 * x], d[3 * x + 2]);
        }
    }
    unlock_dib(&v);
    if (!ok) {
        system_error("Error decoding TIFF-File!");
        // A partly filled picture is dropped rather than returned, and it is unlocked before it is
        // freed.
        GlobalFree(dib);
        return nullptr;
    }
    return dib;
}

// ---- writing --------------------------------------------------------------------

int ExportTiffFile(const char* target, HGLOBAL dib) {
    if (!dib) {
        system_error("no DIB available!");
        return 0;
    }
    // Changes the shared options, not a copy. WriteTiffFile gets the same object and may set
    // bitCount again, to 4, when it has to convert a coloured 1-bit picture.
    tiffCodec().options.bitCount = DibBitCount(dib);
    return WriteTiffFile(target, dib, tiffCodec().options);
}

namespace {

// A directory entry before it is turned into bytes. `value` is either the value itself or the file
// offset of values stored after the directory.
struct DirEntry {
    WORD tag, type;
    DWORD count, value;
};

}  // namespace

// Returns 1 when the file was committed, otherwise 0. The caller keeps `dib`; conversions work on
// a temporary copy.
int WriteTiffFile(const char* target, HGLOBAL dib, TiffExportOptions& options) {
    if (!dib) {
        system_error("no DIB available!");
        return 0;
    }
    HGLOBAL temp = nullptr;
    // Points at the variable `temp`, not at its present handle, so whichever temporary DIB is held
    // last is freed on every return. Exits after a successful lock must unlock `v` themselves
    // before this runs.
    struct Free {
        HGLOBAL* h;
        ~Free() {
            if (*h) GlobalFree(*h);
        }
    } freeTemp{&temp};
    HGLOBAL src = dib;
    {
        auto* bi = static_cast<BITMAPINFOHEADER*>(GlobalLock(dib));
        bool os2 = !bi || GlobalSize(dib) < 40 || bi->biSize != 40;
        DWORD comp = bi ? bi->biCompression : 0;
        GlobalUnlock(dib);
        if (os2) {
            system_error("OS/2-Bitmaps not supported!");
            return 0;
        }
        if (comp != BI_RGB) {
            temp = UnpackRleDib(dib);
            if (!temp) {
                system_error("Error in RLE-Bitmap!");
                return 0;
            }
            src = temp;
        }
    }
    DibView v;
    if (!lock_dib(src, &v) || (v.bpp != 1 && v.bpp != 4 && v.bpp != 8 && v.bpp != 24)) {
        if (v.handle) unlock_dib(&v);
        system_error("Error in Bitmap!");
        return 0;
    }
    // 24-bit pictures are written as RGB (2) and those of 4 or 8 bits with a colour map (3).
    // One-bit pictures get no map, so their two colours must be exactly black and white, and their
    // order picks 1 or 0.
    int photometric = v.bpp == 24 ? 2 : 3;
    if (v.bpp == 1) {
        auto isBlack = [](const RGBQUAD& c) { return c.rgbRed == 0 && c.rgbGreen == 0 && c.rgbBlue == 0; };
        auto isWhite = [](const RGBQUAD& c) { return c.rgbRed == 255 && c.rgbGreen == 255 && c.rgbBlue == 255; };
        RGBQUAD c0 = v.ncolors > 0 ? v.colors[0] : RGBQUAD{0, 0, 0, 0};
        RGBQUAD c1 = v.ncolors > 1 ? v.colors[1] : RGBQUAD{0, 0, 0, 0};
        if (isBlack(c0) && isWhite(c1)) {
            photometric = 1;
        } else if (isWhite(c0) && isBlack(c1)) {
            photometric = 0;
        } else {
            unlock_dib(&v);
            system_error("1-Bit-DIB contains colors!\n4-Bit-TIFF-grafic will be created!");
            HGLOBAL four = Dib1To4(src);
            if (!four) {
                system_error("Error in Bitmap!");
                return 0;
            }
            // An unpacked copy may be the source of the conversion, so it is freed only once the
            // 4-bit DIB exists. The new DIB then takes its place in `temp`.
            if (temp) GlobalFree(temp);
            temp = four;
            src = four;
            options.bitCount = 4;
            if (!lock_dib(src, &v)) {
                system_error("Error in Bitmap!");
                return 0;
            }
            photometric = 3;
        }
    }
    SafeFileWriter out(target ? target : "");
    if (!target || !out.opened()) {
        unlock_dib(&v);
        system_error("can't create TIFF-File!");
        return 0;
    }
    // Read only now, because the conversion above may have locked a different DIB with another
    // depth.
    const int b = v.bpp, w = v.width, h = v.height;
    // "II", 42 and a directory offset of 0, which is replaced at the very end when the place is
    // known.
    BYTE hdr[8] = {'I', 'I', 42, 0, 0, 0, 0, 0};
    out.write(hdr, 8);

    const std::size_t rowBytes = (std::size_t(b) * std::size_t(w) + 7) / 8;
    // Rows per strip from the wanted size: 8 KB with rows of 300 bytes gives 8192 / 300 = 27, so
    // 100 rows need 4 strips. At least one row goes into each strip, and 65535 is the limit
    // because tag 278 is written as a SHORT.
    std::uint64_t rps = std::uint64_t(options.stripSizeKB < 0 ? 0 : options.stripSizeKB) * 1024 / rowBytes;
    if (rps < 1) rps = 1;
    if (rps > std::uint64_t(h)) rps = std::uint64_t(h);
    if (rps > 65535) rps = 65535;
    const std::uint32_t strips = std::uint32_t((std::uint64_t(h) + rps - 1) / rps);

    int compression = options.compression;
    // With an unknown method the strips are still written uncompressed, but this flag makes the
    // end discard the file and return 0.
    bool unsupported = false;
    if (compression != 1 && compression != 5 && compression != 32773) {
        system_error(compression == 2 && b == 1 ? "CCITT-compressing not supported!" : "Unknown compressing format!");
        compression = 1;
        unsupported = true;
    }
    std::vector<DWORD> stripOffsets(strips), stripCounts(strips);
    std::vector<BYTE> raw, coded;
    // Mirrors the position in the file, starting after the 8-byte header. It has to grow by
    // exactly what is written, since strip and directory offsets are taken from it.
    long pos = 8;
    for (std::uint32_t s = 0; s < strips; ++s) {
        std::uint32_t first = std::uint32_t(s * rps);
        std::uint32_t rows = std::uint32_t(std::uint64_t(h) - first < rps ? std::uint64_t(h) - first : rps);
        raw.assign(rowBytes * rows, 0);
        for (std::uint32_t r = 0; r < rows; ++r) {
            // Rows are taken from DIB row h - 1 downwards and copied without their padding; 24-bit
            // pixels change from blue-first to red-first.
            const BYTE* d = v.row(int(std::uint32_t(h) - 1 - (first + r)));
            BYTE* o = raw.data() + rowBytes * r;
            std::memcpy(o, d, rowBytes);
            if (b == 24)
                for (int x = 0; x < w; ++x) std::swap(o[3 * x], o[3 * x + 2]);
        }
        const std::vector<BYTE>* data = &raw;
        if (compression == 5) {
            coded.clear();
            TiffLzwEncode(raw.data(), raw.size(), &coded);
            data = &coded;
        } else if (compression == 32773) {
            coded.clear();
            for (std::uint32_t r = 0; r < rows; ++r) TiffPackBitsEncodeRow(raw.data() + rowBytes * r, rowBytes, &coded);
            data = &coded;
        }
        stripOffsets[s] = DWORD(pos);
        stripCounts[s] = DWORD(data->size());
        out.write(data->data(), data->size());
        pos += long(data->size());
    }
    // TIFF wants the directory at an even offset, so an odd end gets one filler byte.
    if (pos & 1) {
        BYTE zero = 0;
        out.write(&zero, 1);
        ++pos;
    }
    const bool withMap = b == 4 || b == 8;
    // The colour map is the last entry of the table below, so counting 19 instead of 20 leaves out
    // just that one.
    const int nEntries = withMap ? 20 : 19;
    const DWORD dirOff = DWORD(pos);
    // File offset of the first byte after the directory: 2 for the count, 12 per entry and 4 for
    // the closing offset, which is 234 bytes past `dirOff` with 19 entries.
    DWORD extra = dirOff + 2 + DWORD(nEntries) * 12 + 4;
    std::vector<BYTE> values;
    // Appends a copy of the bytes and returns the file offset they will have. This holds only
    // while `values` is written directly behind the directory. Every block added has an even
    // length, which keeps the offsets even.
    auto addValues = [&](const void* p, std::size_t n) {
        DWORD at = extra + DWORD(values.size());
        const BYTE* q = static_cast<const BYTE*>(p);
        values.insert(values.end(), q, q + n);
        return at;
    };
    DWORD bitsValue = DWORD(b);
    if (b == 24) {
        // Three SHORTs take 6 bytes and don't fit the 4-byte field, so for 24 bits the entry holds
        // an offset instead.
        BYTE eights[6];
        put16le(eights, 8);
        put16le(eights + 2, 8);
        put16le(eights + 4, 8);
        bitsValue = addValues(eights, 6);
    }
    // A single strip has its offset and length in the entries themselves; more strips need arrays
    // of LONGs. The buffer can serve twice because addValues copies it.
    DWORD offsValue = stripOffsets[0], countsValue = stripCounts[0];
    if (strips > 1) {
        std::vector<BYTE> a(4 * std::size_t(strips));
        for (std::uint32_t s = 0; s < strips; ++s) put32le(&a[4 * std::size_t(s)], stripOffsets[s]);
        offsValue = addValues(a.data(), a.size());
        for (std::uint32_t s = 0; s < strips; ++s) put32le(&a[4 * std::size_t(s)], stripCounts[s]);
        countsValue = addValues(a.data(), a.size());
    }
    BYTE res[8];
    // Pixels per metre over 100 gives pixels per centimetre, matching unit 3 in tag 296: 2835 is
    // stored as 2835/100.
    put32le(res, DWORD(v.header->biXPelsPerMeter));
    put32le(res + 4, 100);
    DWORD xresValue = addValues(res, 8);
    put32le(res, DWORD(v.header->biYPelsPerMeter));
    DWORD yresValue = addValues(res, 8);
    // 17 characters and the closing zero byte; the count in entry 305 must change along with the
    // text.
    DWORD softValue = addValues("BRISOLAN.DLL V1.2", 18);
    // 19 characters and a zero byte, as entry 306 states. If the local time can't be had, all 20
    // bytes stay zero.
    char when[20] = {};
    std::int64_t now = win32_time();
    std::tm tmv{};
    if (win32_localtime(&now, &tmv)) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%04d:%02d:%02d %02d:%02d:%02d", (tmv.tm_year + 1900) % 10000,
                      (tmv.tm_mon + 1) % 100, tmv.tm_mday % 100, tmv.tm_hour % 100, tmv.tm_min % 100,
                      tmv.tm_sec % 100);
        std::memcpy(when, buf, 19);
    }
    DWORD timeValue = addValues(when, 20);
    DWORD mapValue = 0, mapCount = 0;
    if (withMap) {
        int entries = 1 << b;
        // A biClrUsed of 0 stands for the full palette. The number is also held to the colours
        // present in the DIB, and map entries beyond it stay black.
        int used = v.header->biClrUsed ? int(v.header->biClrUsed) : entries;
        if (used > v.ncolors) used = v.ncolors;
        std::vector<BYTE> map(std::size_t(entries) * 6, 0);
        for (int i = 0; i < entries && i < used; ++i) {
            // Times 257 stretches 8 bits to 16, so 255 becomes 65535 and 128 becomes 32896; the
            // high byte taken when reading gives the old value back. Reds, greens and blues each
            // fill a block of `entries` values.
            put16le(&map[2 * std::size_t(i)], unsigned(v.colors[i].rgbRed) * 257);
            put16le(&map[2 * std::size_t(i + entries)], unsigned(v.colors[i].rgbGreen) * 257);
            put16le(&map[2 * std::size_t(i + 2 * entries)], unsigned(v.colors[i].rgbBlue) * 257);
        }
        mapValue = addValues(map.data(), map.size());
        mapCount = DWORD(entries) * 3;
    }
    // TIFF requires entries in ascending tag order, so a new one must go in its place, with the
    // array size and `nEntries` adjusted.
    const DirEntry dir[20] = {
        {254, 4, 1, 0},
        {255, 3, 1, 1},
        {256, 4, 1, DWORD(w)},
        {257, 4, 1, DWORD(h)},
        {258, 3, b == 24 ? 3u : 1u, bitsValue},
        {259, 3, 1, DWORD(compression)},
        {262, 3, 1, DWORD(photometric)},
        {266, 3, 1, 1},
        {273, 4, strips, offsValue},
        {274, 3, 1, 1},
        {277, 3, 1, b == 24 ? 3u : 1u},
        {278, 3, 1, DWORD(rps)},
        {279, 4, strips, countsValue},
        {282, 5, 1, xresValue},
        {283, 5, 1, yresValue},
        {284, 3, 1, 1},
        {296, 3, 1, 3},
        {305, 2, 18, softValue},
        {306, 2, 20, timeValue},
        {320, 3, mapCount, mapValue},
    };
    // The last four bytes stay zero, which tells readers that no further directory follows.
    std::vector<BYTE> d(2 + std::size_t(nEntries) * 12 + 4, 0);
    put16le(d.data(), unsigned(nEntries));
    for (int i = 0; i < nEntries; ++i) {
        BYTE* e = &d[2 + 12 * std::size_t(i)];
        put16le(e, dir[i].tag);
        put16le(e + 2, dir[i].type);
        put32le(e + 4, dir[i].count);
        // A single SHORT takes the first two bytes of the field and leaves the others zero.
        // Everything else is a LONG or an offset, including the three SHORTs of a 24-bit picture.
        if (dir[i].type == 3 && dir[i].count == 1) put16le(e + 8, unsigned(dir[i].value));
        else put32le(e + 8, dir[i].value);
    }
    unlock_dib(&v);
    // The directory and then the values must follow the strips in this order, as `dirOff` and
    // `extra` were worked out for it.
    out.write(d.data(), d.size());
    out.write(values.data(), values.size());
    BYTE off[4];
    put32le(off, dirOff);
    // Bytes 4 to 7 of the header now get the real directory offset in place of the zero.
    out.seek(4);
    out.write(off, 4);
    // With an unsupported method commit() isn't even called, and a failed commit ends the same
    // way: the output is discarded and 0 returned.
    if (unsupported || !out.commit()) {
        out.discard();
        system_error("Error saving TIFF-Data!");
        return 0;
    }
    return 1;
}
