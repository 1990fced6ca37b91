// The BMP / packed-DIB reader: every accepted variant made by code, RLE,
// malformed headers, and a differential check against netpbm and ImageMagick.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "win32/dib.h"
#include "win32/memory.h"

using win32::DibImage;
using win32::DibStatus;

namespace {

using Bytes = std::vector<BYTE>;

// Stores low byte first whatever the host's byte order. Nothing is bounds-checked, so the buffer
// must already reach past the last byte written; the builders below size it before the first call.
void put16(Bytes& b, std::size_t at, unsigned v) {
    b[at] = BYTE(v);
    b[at + 1] = BYTE(v >> 8);
}
void put32(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + std::size_t(i)] = BYTE(v >> (8 * i));
}

// Members stand in the byte order of a 24 bpp row, so three bytes of a converted row can be put
// straight into a Bgr and compared.
struct Bgr {
    BYTE b, g, r;
    bool operator==(const Bgr&) const = default;
};

// The source picture: distinct colours, every channel a multiple of 8 (so
// 5-bit channels hold it exactly).
Bgr source_pixel(int x, int y) { return Bgr{BYTE(8 * (x + 3 * y)), BYTE(16 * x + 8), BYTE(248 - 8 * (y * 7 + x))}; }

// The table below fills this by position, so a new field belongs at the end. An indexed variant
// (bpp up to 8) needs colors above 0, since index_at takes a remainder by it. top_down needs a
// header of 40 bytes or more: the core branch of make_bmp writes the height without a sign.
struct Variant {
    const char* name;
    int header = 40;  // 12, 40, 52, 56, 108, 124
    int bpp = 24;
    DWORD compression = BI_RGB;
    int width = 5, height = 3;
    bool top_down = false;
    int colors = 0;  // table entries (indexed)
    // Red, green, blue, in that order; read only when compression is BI_BITFIELDS.
    DWORD masks[3] = {0, 0, 0};
    int gap = 0;  // bytes between table and rows
};

// Blue wraps from entry 26 on (261 becomes 5), but green steps by 7, which is odd, so no two of
// 256 entries are equal and a wrong index shows as a wrong colour.
Bgr palette_color(int i) { return Bgr{BYTE(10 * i + 1), BYTE(255 - 7 * i), BYTE(3 * i + 100)}; }
// Walks the table in reading order and starts again at its end: with 7 pixels a row and 11
// colours, pixel (4,1) is number 11 and takes entry 0.
int index_at(const Variant& v, int x, int y) { return (x + y * v.width) % v.colors; }

// The colour a correct reader must give for the pixel, counted from the top left whatever the
// stored row order. It has to choose between table and source picture just as make_bmp does.
Bgr expected(const Variant& v, int x, int y) {
    return v.bpp <= 8 ? palette_color(index_at(v, x, y)) : source_pixel(x, y);
}

// Scales an 8-bit channel to the width of its mask and moves it into place. For mask 0x07E0 the
// shift is 5 and the width 6, so 0x88 becomes 0x22 and then 0x440. The mask must be one unbroken
// run of bits. Zero has to leave first, because counting the zero bits of 0 is undefined.
std::uint32_t pack(DWORD mask, BYTE c8) {
    if (!mask) return 0;
    int shift = __builtin_ctz(mask), width = 32 - __builtin_clz(mask >> shift);
    std::uint32_t c = width >= 8 ? std::uint32_t(c8) << (width - 8) : std::uint32_t(c8) >> (8 - width);
    return (c << shift) & mask;
}

// A BMP file for the variant, rows encoded from the source picture.
Bytes make_bmp(const Variant& v) {
    const bool core = v.header == 12;
    const bool bf = v.compression == BI_BITFIELDS;
    const std::size_t entry = core ? 3 : 4;
    // A 40-byte header is followed by its three masks, which push the table back by 12 bytes.
    // Longer headers hold the masks inside themselves and need no extra room.
    const std::size_t masks_after = (bf && v.header == 40) ? 12 : 0;
    const std::size_t table = std::size_t(v.colors) * entry;
    const std::size_t stride = std::size_t(dib_stride(v.width, v.bpp));
    // Example: the 4 bpp variant with 16 colours and a gap of 6 gets 14 + 40 + 0 + 64 + 6 = 124.
    const std::size_t off = 14 + std::size_t(v.header) + masks_after + table + std::size_t(v.gap);
    // The zero fill matters: row padding, the fourth byte of table entries and header fields not
    // set below stay 0, and the indexed pixels are ORed into empty bytes.
    Bytes b(off + stride * std::size_t(v.height), 0);
    b[0] = 'B';
    b[1] = 'M';
    put32(b, 2, std::uint32_t(b.size()));
    put32(b, 10, std::uint32_t(off));
    put32(b, 14, std::uint32_t(v.header));
    if (core) {
        // The core header has 16-bit sizes and no fields for compression or colour count, so a
        // core variant must have the full table its bit count implies.
        put16(b, 18, unsigned(v.width));
        put16(b, 20, unsigned(v.height));
        put16(b, 22, 1);
        put16(b, 24, unsigned(v.bpp));
    } else {
        put32(b, 18, std::uint32_t(v.width));
        // A negative height marks rows stored from the top; the row loop below has to follow the
        // same flag, or header and data would disagree.
        put32(b, 22, std::uint32_t(v.top_down ? -v.height : v.height));
        put16(b, 26, 1);
        put16(b, 28, unsigned(v.bpp));
        put32(b, 30, v.compression);
        put32(b, 46, std::uint32_t(v.colors));
        if (bf) {
            // One offset serves both layouts: right behind a 40-byte header, or at byte 40 inside
            // a longer one.
            const std::size_t at = 14 + 40;
            for (int i = 0; i < 3; ++i) put32(b, at + 4 * std::size_t(i), v.masks[i]);
        }
    }
    std::size_t t = 14 + std::size_t(v.header) + masks_after;
    for (int i = 0; i < v.colors; ++i) {
        Bgr c = palette_color(i);
        b[t] = c.b;
        b[t + 1] = c.g;
        b[t + 2] = c.r;
        t += entry;
    }
    for (int y = 0; y < v.height; ++y) {
        // Picture row 0 goes last in the file unless the variant is top-down: with 3 rows, y 0 is
        // stored as row 2.
        const int stored = v.top_down ? y : v.height - 1 - y;
        BYTE* row = b.data() + off + std::size_t(stored) * stride;
        for (int x = 0; x < v.width; ++x) {
            const Bgr c = source_pixel(x, y);
            switch (v.bpp) {
            case 1:
            case 4:
            case 8: {
                const int idx = index_at(v, x, y), per = 8 / v.bpp;
                // The leftmost pixel takes the highest bits. At 4 bpp, x 0 shifts by 4 and x 1 by
                // 0; at 1 bpp, x 0 shifts by 7.
                row[x / per] = BYTE(row[x / per] | idx << (8 - v.bpp * (x % per + 1)));
                break;
            }
            case 16: {
                // Without bitfields a 16 bpp pixel is 5-5-5, the top bit unused; the variant's own
                // masks replace these only for BI_BITFIELDS.
                DWORD m[3] = {0x7C00, 0x3E0, 0x1F};
                if (bf) std::memcpy(m, v.masks, sizeof m);
                const std::uint32_t w = pack(m[0], c.r) | pack(m[1], c.g) | pack(m[2], c.b);
                row[2 * x] = BYTE(w);
                row[2 * x + 1] = BYTE(w >> 8);
                break;
            }
            case 24:
                row[3 * x] = c.b;
                row[3 * x + 1] = c.g;
                row[3 * x + 2] = c.r;
                break;
            case 32: {
                // The plain form sets the top byte, which belongs to no channel, to a nonzero
                // value, so a reader that mixes it into a colour is caught.
                std::uint32_t w = bf ? (pack(v.masks[0], c.r) | pack(v.masks[1], c.g) | pack(v.masks[2], c.b))
                                     : (std::uint32_t(c.b) | std::uint32_t(c.g) << 8 | std::uint32_t(c.r) << 16 | 0xAB000000u);
                for (int i = 0; i < 4; ++i) row[4 * x + i] = BYTE(w >> (8 * i));
                break;
            }
            }
        }
    }
    return b;
}

// Checks a decoded picture against the variant it was built from. Whatever header the file had,
// the result must carry a 40-byte one and its real image size. Pixels are compared after
// conversion to 24 bpp, so one check serves all depths. A failed ASSERT leaves only this helper;
// the calling test goes on.
void expect_picture(const DibImage& d, const Variant& v) {
    ASSERT_EQ(d.width(), v.width);
    ASSERT_EQ(d.height(), v.height);
    EXPECT_EQ(d.header.biSize, 40u);
    EXPECT_EQ(d.header.biSizeImage, d.stride() * std::size_t(v.height));
    std::vector<BYTE> bgr;
    ASSERT_TRUE(win32::dib_to_bgr24(d, &bgr));
    const std::size_t stride = std::size_t(dib_stride(v.width, 24));
    for (int y = 0; y < v.height; ++y)
        for (int x = 0; x < v.width; ++x) {
            // The converted rows run bottom-up, also for a picture that was stored top-down, so
            // picture row y lies at height - 1 - y.
            const BYTE* p = bgr.data() + std::size_t(v.height - 1 - y) * stride + 3 * std::size_t(x);
            const Bgr want = expected(v, x, y);
            ASSERT_EQ((Bgr{p[0], p[1], p[2]}), want) << v.name << " at " << x << "," << y;
        }
}

// Tests below pick entries by position (0, 2, 4, 5, 6, 9, 11 and 16), some relying on their depth,
// size or masks. Add new variants at the end, and do not reorder.
const Variant kVariants[] = {
    {"1bpp", 40, 1, BI_RGB, 5, 3, false, 2},
    {"4bpp short table", 40, 4, BI_RGB, 7, 5, false, 11},
    {"8bpp short table", 40, 8, BI_RGB, 7, 5, false, 35},
    {"16bpp 555", 40, 16, BI_RGB, 5, 3},
    {"16bpp 565 bitfields", 40, 16, BI_BITFIELDS, 7, 5, false, 0, {0xF800, 0x07E0, 0x001F}},
    {"24bpp", 40, 24, BI_RGB, 5, 3},
    {"24bpp 7x5", 40, 24, BI_RGB, 7, 5},
    {"24bpp top-down", 40, 24, BI_RGB, 7, 5, true},
    {"32bpp plain", 40, 32, BI_RGB, 5, 3},
    {"32bpp bitfields", 40, 32, BI_BITFIELDS, 7, 5, false, 0, {0x0000FF00, 0x00FF0000, 0xFF000000}},
    {"32bpp bitfields top-down", 40, 32, BI_BITFIELDS, 5, 3, true, 0, {0xFF0000, 0xFF00, 0xFF}},
    {"core 24bpp", 12, 24, BI_RGB, 5, 3},
    {"core 8bpp", 12, 8, BI_RGB, 5, 3, false, 256},
    {"core 1bpp", 12, 1, BI_RGB, 7, 5, false, 2},
    {"v2 header bitfields", 52, 16, BI_BITFIELDS, 5, 3, false, 0, {0x7C00, 0x03E0, 0x001F}},
    {"v3 header", 56, 24, BI_RGB, 5, 3},
    {"v4 header bitfields", 108, 32, BI_BITFIELDS, 7, 5, false, 0, {0xFF0000, 0xFF00, 0xFF}},
    {"v5 header 8bpp", 124, 8, BI_RGB, 5, 3, false, 15},
    {"v5 header 24bpp", 124, 24, BI_RGB, 7, 5},
    {"gap before bfOffBits", 40, 24, BI_RGB, 5, 3, false, 0, {0, 0, 0}, 37},
    {"gap with table", 40, 4, BI_RGB, 5, 3, false, 16, {0, 0, 0}, 6},
};

// Runs each variant through three entries of the reader: the whole file decoded, its rows located
// without decoding, and the packed form. The decoded picture is checked first, as the other two
// are then compared with it.
TEST(BmpReader, ReadsEveryVariant) {
    for (const Variant& v : kVariants) {
        SCOPED_TRACE(v.name);
        const Bytes file = make_bmp(v);
        DibImage d;
        ASSERT_EQ(win32::read_bmp_file(file.data(), file.size(), &d), DibStatus::ok);
        expect_picture(d, v);
        EXPECT_EQ(d.header.biClrUsed, d.colors.size());
        // A core header has no resolution fields, so this value has to come from the reader and
        // not from the file.
        if (v.header == 12) {
            EXPECT_EQ(d.header.biXPelsPerMeter, 2953);
        }
        // Found in place: the same header and, in the stored order, the same rows.
        DibImage head;
        const BYTE* rows = nullptr;
        bool topDown = false;
        ASSERT_TRUE(win32::find_plain_bmp_rows(file.data(), file.size(), &head, &rows, &topDown));
        EXPECT_TRUE(head.empty());
        // The two headers are equal byte for byte even when the file is top-down, so a caller must
        // take the row order from this flag.
        EXPECT_EQ(topDown, v.top_down);
        EXPECT_EQ(std::memcmp(&head.header, &d.header, sizeof d.header), 0);
        EXPECT_EQ(head.colors.size(), d.colors.size());
        const std::size_t stride = d.stride();
        for (int y = 0; y < d.height(); ++y) {
            // d.bits starts with the bottom row. In a top-down file that row is stored last, hence
            // the reversed index; the comparison covers the padding bytes as well.
            const BYTE* stored = rows + std::size_t(topDown ? d.height() - 1 - y : y) * stride;
            EXPECT_EQ(std::memcmp(stored, d.bits.data() + std::size_t(y) * stride, stride), 0) << "row " << y;
        }
        // The packed form of the same data reads the same (no gap there).
        if (v.gap == 0) {
            DibImage p;
            // Skipping 14 bytes drops the file header and bfOffBits with it, so the reader must
            // work out the start of the rows from header, masks and table.
            ASSERT_EQ(win32::read_packed_dib(file.data() + 14, file.size() - 14, &p), DibStatus::ok);
            EXPECT_EQ(p.bits, d.bits);
        }
    }
}

// Reads, encodes and reads again. The writer need not give back the input bytes, since longer and
// core headers all come out as the 40-byte form; what must survive are the rows, the image size
// and the colours.
TEST(BmpReader, WriteReadRoundTrip) {
    for (const Variant& v : kVariants) {
        SCOPED_TRACE(v.name);
        const Bytes file = make_bmp(v);
        DibImage d;
        ASSERT_EQ(win32::read_bmp_file(file.data(), file.size(), &d), DibStatus::ok);
        const Bytes out = win32::encode_bmp(d);
        // Entries are written with 4 bytes even where a core file had 3, and masks follow the
        // header. The core 8 bpp variant thus needs 14 + 40 + 1024 + 8 * 3 = 1102 bytes.
        const std::size_t table = d.colors.size() * 4 + (d.header.biCompression == BI_BITFIELDS ? 12 : 0);
        ASSERT_EQ(out.size(), 14 + 40 + table + d.stride() * std::size_t(d.height()));
        DibImage e;
        ASSERT_EQ(win32::read_bmp_file(out.data(), out.size(), &e), DibStatus::ok);
        EXPECT_EQ(e.bits, d.bits);
        EXPECT_EQ(e.header.biSizeImage, d.header.biSizeImage);
        expect_picture(e, v);
    }
}

// ---- RLE ---------------------------------------------------------------------

Bytes rle_file(int bpp, int w, int h, const Bytes& data, int height_sign = 1) {
    // The table always has 16 entries, whatever the depth, so the compressed data starts at byte
    // 118. The copy at the end must land on the same offset that bfOffBits names.
    Bytes b(14 + 40 + 4 * 16 + data.size(), 0);
    b[0] = 'B';
    b[1] = 'M';
    put32(b, 2, std::uint32_t(b.size()));
    put32(b, 10, 14 + 40 + 4 * 16);
    put32(b, 14, 40);
    put32(b, 18, std::uint32_t(w));
    // A height_sign of -1 asks for top-down rows, used to check that the reader refuses them.
    put32(b, 22, std::uint32_t(h * height_sign));
    put16(b, 26, 1);
    put16(b, 28, unsigned(bpp));
    put32(b, 30, bpp == 8 ? BI_RLE8 : BI_RLE4);
    put32(b, 46, 16);
    for (int i = 0; i < 16; ++i) {
        b[54 + 4 * std::size_t(i)] = BYTE(i * 16);
        b[54 + 4 * std::size_t(i) + 1] = BYTE(i);
        b[54 + 4 * std::size_t(i) + 2] = BYTE(255 - i);
    }
    std::copy(data.begin(), data.end(), b.begin() + 14 + 40 + 64);
    return b;
}

// Reads the stored index and not the colour; row 0 is the bottom one, as in the rows of RleCase.
int index8(const DibImage& d, int x, int row) { return d.bits[std::size_t(row) * d.stride() + std::size_t(x)]; }
// Two pixels share a byte, the left one in the high half: for byte 0x12, x 0 gives 1 and x 1 gives
// 2.
int index4(const DibImage& d, int x, int row) {
    const BYTE v = d.bits[std::size_t(row) * d.stride() + std::size_t(x / 2)];
    return x % 2 ? v & 15 : v >> 4;
}

struct RleCase {
    const char* name;
    int bpp, w, h;
    Bytes data;
    std::vector<std::vector<int>> rows;  // bottom row first
};

TEST(BmpReader, DecodesRle) {
    // In "rle8 delta", 1,1 writes index 1 at x 0; 0,2,2,1 then moves from x 1 to x 3 and one row
    // up, where 1,2 writes index 2. Pixels that no code reaches hold index 0. Broken streams (a
    // run too long, a jump outside, data that stops) are expected to read as ok with what was
    // decoded, not to fail.
    const RleCase cases[] = {
        {"rle8 runs and end of line", 8, 4, 2, {3, 5, 1, 6, 0, 0, 2, 7, 0, 1}, {{5, 5, 5, 6}, {7, 7, 0, 0}}},
        {"rle8 odd absolute run is padded", 8, 4, 2, {0, 3, 1, 2, 3, 0, 1, 9, 0, 0, 4, 4, 0, 1},
         {{1, 2, 3, 9}, {4, 4, 4, 4}}},
        {"rle8 delta", 8, 4, 3, {1, 1, 0, 2, 2, 1, 1, 2, 0, 1}, {{1, 0, 0, 0}, {0, 0, 0, 2}, {0, 0, 0, 0}}},
        {"rle8 end of bitmap leaves entry 0", 8, 3, 2, {2, 8, 0, 1, 3, 9}, {{8, 8, 0}, {0, 0, 0}}},
        {"rle8 run past the row end is dropped", 8, 3, 2, {9, 4, 0, 0, 1, 5, 0, 1}, {{4, 4, 4}, {5, 0, 0}}},
        {"rle8 delta past the right edge", 8, 3, 2, {1, 1, 0, 2, 9, 0, 1, 2, 0, 0, 1, 3, 0, 1}, {{1, 0, 0}, {3, 0, 0}}},
        {"rle8 delta past the top ends it", 8, 2, 2, {1, 1, 0, 2, 0, 9, 1, 2}, {{1, 0}, {0, 0}}},
        {"rle8 data ends early", 8, 3, 2, {2, 6, 0}, {{6, 6, 0}, {0, 0, 0}}},
        {"rle4 odd count alternates nibbles", 4, 5, 1, {5, 0x12, 0, 1}, {{1, 2, 1, 2, 1}}},
        {"rle4 absolute nibbles", 4, 5, 2, {0, 3, 0x34, 0x50, 0, 0, 0, 5, 0xAB, 0xCD, 0xE0, 0, 0, 1},
         {{3, 4, 5, 0, 0}, {10, 11, 12, 13, 14}}},
    };
    for (const RleCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes f = rle_file(c.bpp, c.w, c.h, c.data);
        DibImage d;
        ASSERT_EQ(win32::read_bmp_file(f.data(), f.size(), &d), DibStatus::ok);
        // The decoded picture holds plain rows, so its header must no longer name a compression.
        EXPECT_EQ(d.header.biCompression, BI_RGB);
        DibImage head;
        const BYTE* rows = nullptr;
        bool topDown = false;
        // Compressed data has no rows that could be used where they lie, so the in-place search
        // must refuse a file that the decoder accepts.
        EXPECT_FALSE(win32::find_plain_bmp_rows(f.data(), f.size(), &head, &rows, &topDown));
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x)
                EXPECT_EQ(c.bpp == 8 ? index8(d, x, y) : index4(d, x, y), c.rows[std::size_t(y)][std::size_t(x)])
                    << "x " << x << " row " << y;
    }
}

// ---- malformed input ------------------------------------------------------------

TEST(BmpReader, EveryTruncationFails) {
    // One each of an indexed, a masked, a core and a long-header file, so that cuts fall into
    // every kind of table and header.
    for (const Variant& v : {kVariants[2], kVariants[4], kVariants[11], kVariants[16]}) {
        SCOPED_TRACE(v.name);
        const Bytes file = make_bmp(v);
        // Tries each length from 0 to one byte short. In the 8 bpp file 7 pixels fill a stride of
        // 8, so the last cut loses just a padding byte and must still fail.
        for (std::size_t n = 0; n < file.size(); ++n) {
            DibImage d;
            EXPECT_NE(win32::read_bmp_file(file.data(), n, &d), DibStatus::ok) << "cut at " << n;
            EXPECT_TRUE(d.empty());
            const BYTE* rows = nullptr;
            bool topDown = false;
            EXPECT_FALSE(win32::find_plain_bmp_rows(file.data(), n, &d, &rows, &topDown)) << "cut at " << n;
        }
    }
}

TEST(BmpReader, RefusesMalformedHeaders) {
    // Each case spoils one field of this 102-byte file, so the status is owed to that field alone.
    // The offsets count from the file's start and hold for the 40-byte header.
    const Bytes good = make_bmp(kVariants[5]);  // 24 bpp 5 x 3
    struct Case {
        const char* name;
        std::size_t at;
        int width;  // 2 or 4 bytes
        std::uint32_t value;
        DibStatus want;
    };
    // Some values aim at overflow. 2^31 table entries of 4 bytes are 2^33 bytes, which is 0 in 32
    // bits, yet must count as truncated; a height of -2^31 has no positive 32-bit counterpart.
    // 0x4142 is stored low byte first as "BA", so the first letter alone is right.
    const Case cases[] = {
        {"not BM", 0, 2, 0x4142, DibStatus::bad_header},
        {"bit count 7", 28, 2, 7, DibStatus::bad_header},
        {"bit count 0", 28, 2, 0, DibStatus::bad_header},
        {"clrUsed 2^31", 46, 4, 0x80000000u, DibStatus::truncated},
        {"bfOffBits past the end", 10, 4, 100000, DibStatus::truncated},
        {"bfOffBits inside the header", 10, 4, 20, DibStatus::bad_header},
        {"width 0", 18, 4, 0, DibStatus::bad_header},
        {"height 0", 22, 4, 0, DibStatus::bad_header},
        {"negative width", 18, 4, 0xFFFFFFFBu, DibStatus::bad_header},
        {"height -2^31", 22, 4, 0x80000000u, DibStatus::too_large},
        {"65535 x 65535", 18, 4, 65535, DibStatus::too_large},
        {"width over 65535", 18, 4, 65536, DibStatus::too_large},
        {"JPEG inside", 30, 4, BI_JPEG, DibStatus::unsupported},
        {"PNG inside", 30, 4, BI_PNG, DibStatus::unsupported},
        {"unknown compression", 30, 4, 9, DibStatus::bad_header},
        {"RLE8 at 24 bpp", 30, 4, BI_RLE8, DibStatus::bad_header},
        {"bitfields at 24 bpp", 30, 4, BI_BITFIELDS, DibStatus::bad_header},
        {"header size 64", 14, 4, 64, DibStatus::unsupported},
        {"header size 50", 14, 4, 50, DibStatus::bad_header},
        {"header size huge", 14, 4, 0xFFFFFFF0u, DibStatus::bad_header},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes b = good;
        if (c.width == 2)
            put16(b, c.at, c.value);
        else
            put32(b, c.at, c.value);
        // A case patches one field, but this one needs both. With the height left at 3, the
        // picture would stay within the size cap.
        if (std::string(c.name) == "65535 x 65535") put32(b, 22, 65535);
        DibImage d;
        EXPECT_EQ(win32::read_bmp_file(b.data(), b.size(), &d), c.want);
        EXPECT_TRUE(d.empty());
    }
}

TEST(BmpReader, RleWithNegativeHeightIsRefused) {
    // The two runs codes are well formed, which leaves the sign of the height as the reason for
    // the refusal.
    const Bytes f = rle_file(8, 2, 2, {2, 1, 0, 1}, -1);
    DibImage d;
    EXPECT_EQ(win32::read_bmp_file(f.data(), f.size(), &d), DibStatus::bad_header);
}

TEST(BmpReader, ZeroMaskGivesZeroChannel) {
    Variant v = kVariants[9];
    // make_bmp then writes no green bits at all. The source's green is 16 * x + 8 and so never 0,
    // which means a zero in the result can only come from the missing mask.
    v.masks[1] = 0;  // green
    const Bytes file = make_bmp(v);
    DibImage d;
    ASSERT_EQ(win32::read_bmp_file(file.data(), file.size(), &d), DibStatus::ok);
    std::vector<BYTE> bgr;
    ASSERT_TRUE(win32::dib_to_bgr24(d, &bgr));
    for (int x = 0; x < v.width; ++x) {
        EXPECT_EQ(bgr[3 * std::size_t(x) + 1], 0);
        // The first converted row is the bottom of the picture, hence height - 1. Blue is checked
        // to show that the other channels keep their values.
        EXPECT_EQ(bgr[3 * std::size_t(x)], source_pixel(x, v.height - 1).b);
    }
}

// An index past the table must not read beyond it. By default the pixel takes entry 0; with the
// option set to false it turns black. Entry 0 is {1, 255, 100}, so the two outcomes cannot be
// confused.
TEST(BmpReader, IndexBeyondTableTakesEntryZero) {
    Variant v{"8bpp 3 colours", 40, 8, BI_RGB, 5, 3, false, 3};
    Bytes file = make_bmp(v);
    // Headers plus 3 entries of 4 bytes: the rows start at byte 66, bottom row first.
    const std::size_t off = 14 + 40 + 12;
    file[off] = 200;  // bottom-left pixel: index 200 with 3 entries
    DibImage d;
    ASSERT_EQ(win32::read_bmp_file(file.data(), file.size(), &d), DibStatus::ok);
    std::vector<BYTE> bgr;
    ASSERT_TRUE(win32::dib_to_bgr24(d, &bgr));
    EXPECT_EQ((Bgr{bgr[0], bgr[1], bgr[2]}), palette_color(0));
    ASSERT_TRUE(win32::dib_to_bgr24(d, &bgr, {false}));
    EXPECT_EQ((Bgr{bgr[0], bgr[1], bgr[2]}), (Bgr{0, 0, 0}));
}

TEST(BmpReader, AllocationFailureGivesNoMemory) {
    // Built before the fault plan is set, so that the plan covers the reader and not the test's
    // own preparation.
    const Bytes file = make_bmp(kVariants[6]);
    win32::AllocFaultPlan plan;
    plan.nth = 1;
    plan.count = UINT64_MAX;
    win32::set_alloc_fault_plan(plan);
    DibImage d;
    const DibStatus s = win32::read_bmp_file(file.data(), file.size(), &d);
    // The plan outlives the call, so it is cleared before any check; no assertion that returns
    // early may stand between setting and clearing it.
    win32::clear_alloc_faults();
    EXPECT_EQ(s, DibStatus::no_memory);
    EXPECT_TRUE(d.empty());
}

// ---- differential: netpbm and ImageMagick --------------------------------------

struct TempDir {
    // Empty when the folder could not be made, so each test asserts on it before use. Do not copy
    // a TempDir: the first copy to go would delete the folder under the other.
    std::string path;
    TempDir() {
        // A writable array, because mkdtemp puts the chosen name over the X's.
        char t[] = "/tmp/gdibmpXXXXXX";
        if (mkdtemp(t)) path = t;
    }
    ~TempDir() {
        if (!path.empty()) std::system(("rm -rf '" + path + "'").c_str());
    }
};

// Asks the shell whether the tool can be found, so that tests needing it are skipped instead of
// failing.
bool have(const char* tool) { return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0; }

// A 7 x 5 PPM with `ncolors` distinct colours.
std::vector<Bgr> write_ppm(const std::string& path, int ncolors) {
    std::vector<Bgr> px;
    // The stream closes on return, so the whole picture is on disk before a caller starts a tool
    // on it.
    std::ofstream f(path, std::ios::binary);
    f << "P6\n7 5\n255\n";
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x) {
            // With 35 colours each of the 35 pixels has its own, so any misplaced pixel shows;
            // fewer colours repeat in reading order.
            const int i = (x + 7 * y) % ncolors;
            Bgr c{BYTE(i * 37 % 256), BYTE(i * 91 % 256), BYTE(255 - i * 13)};
            if (ncolors == 2) c = i ? Bgr{255, 255, 255} : Bgr{0, 0, 0};
            px.push_back(c);
            // PPM wants red first, the reverse of the order in Bgr.
            f.put(char(c.r)).put(char(c.g)).put(char(c.b));
        }
    return px;
}

// Bound to the 7 x 5 picture of write_ppm, whose pixels run from the top left; the converted rows
// run from the bottom, hence 4 - y.
void expect_file_matches(const std::string& bmp, const std::vector<Bgr>& px) {
    DibImage d;
    ASSERT_EQ(win32::read_bmp_path(bmp, &d), DibStatus::ok) << bmp;
    ASSERT_EQ(d.width(), 7);
    ASSERT_EQ(d.height(), 5);
    std::vector<BYTE> bgr;
    ASSERT_TRUE(win32::dib_to_bgr24(d, &bgr));
    const std::size_t stride = std::size_t(dib_stride(7, 24));
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x) {
            const BYTE* p = bgr.data() + std::size_t(4 - y) * stride + 3 * std::size_t(x);
            ASSERT_EQ((Bgr{p[0], p[1], p[2]}), px[std::size_t(y * 7 + x)]) << bmp << " " << x << "," << y;
        }
}

TEST(BmpReaderDifferential, Netpbm) {
    if (!have("ppmtobmp")) GTEST_SKIP() << "ppmtobmp not installed";
    TempDir dir;
    ASSERT_FALSE(dir.path.empty());
    struct Case {
        int colors;
        const char* options;
    };
    // The colour counts fit the depths, 11 within the 16 of 4 bpp and 35 within the 256 of 8 bpp,
    // so no colour is lost and pixels can be compared exactly. -os2 asks for the core header.
    const Case cases[] = {{2, "-bpp 1"}, {11, "-bpp 4"}, {35, "-bpp 8"}, {35, "-bpp 24"}, {11, "-os2 -bpp 4"},
                          {35, "-os2 -bpp 24"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        const std::string ppm = dir.path + "/in.ppm", bmp = dir.path + "/out.bmp";
        const auto px = write_ppm(ppm, c.colors);
        const std::string cmd = std::string("ppmtobmp ") + c.options + " '" + ppm + "' > '" + bmp + "' 2>/dev/null";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        expect_file_matches(bmp, px);
    }
}

TEST(BmpReaderDifferential, ImageMagickRle8) {
    if (!have("convert-im6.q16")) GTEST_SKIP() << "convert-im6.q16 not installed";
    TempDir dir;
    ASSERT_FALSE(dir.path.empty());
    const std::string ppm = dir.path + "/in.ppm", bmp = dir.path + "/out.bmp";
    const auto px = write_ppm(ppm, 6);
    const std::string cmd =
        "convert-im6.q16 '" + ppm + "' -type Palette -compress RLE 'bmp3:" + bmp + "' 2>/dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    std::ifstream f(bmp, std::ios::binary);
    Bytes head(34);
    f.read(reinterpret_cast<char*>(head.data()), 34);
    // Makes sure the tool really wrote RLE8. Had it stored plain rows, the comparison below would
    // pass without testing the decoder.
    EXPECT_EQ(head[30], BI_RLE8);
    expect_file_matches(bmp, px);
}

TEST(BmpWriterDifferential, NetpbmReadsWhatWeWrite) {
    if (!have("bmptopnm")) GTEST_SKIP() << "bmptopnm not installed";
    TempDir dir;
    ASSERT_FALSE(dir.path.empty());
    for (const Variant& v : {kVariants[2], kVariants[6], kVariants[0]}) {
        SCOPED_TRACE(v.name);
        const Bytes file = make_bmp(v);
        DibImage d;
        ASSERT_EQ(win32::read_bmp_file(file.data(), file.size(), &d), DibStatus::ok);
        const std::string bmp = dir.path + "/w.bmp", ppm = dir.path + "/w.ppm";
        ASSERT_TRUE(win32::write_bmp_path(bmp, d));
        // The shell reports the status of the last command only. A failure of bmptopnm shows when
        // the size read below does not match.
        ASSERT_EQ(std::system(("bmptopnm '" + bmp + "' 2>/dev/null | pnmtoplainpnm > '" + ppm + "' 2>/dev/null").c_str()), 0);
        std::ifstream in(ppm);
        std::string magic;
        int w = 0, h = 0, maxv = 0;
        in >> magic >> w >> h;
        // A plain bitmap has no maximum value after its size; reading one would swallow pixels.
        if (magic == "P3") in >> maxv;
        ASSERT_EQ(w, v.width);
        ASSERT_EQ(h, v.height);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const Bgr want = expected(v, x, y);
                if (magic == "P1") {
                    int bit;
                    in >> bit;
                    ASSERT_EQ(bit ? 0 : 255, int(want.r)) << x << "," << y;
                    continue;
                }
                int r, g, b;
                in >> r >> g >> b;
                ASSERT_EQ((Bgr{BYTE(b), BYTE(g), BYTE(r)}), want) << x << "," << y;
            }
    }
}

// Checks by its results that a write leaves either a readable picture or nothing: a good write
// reads back the same, and one into a folder that does not exist returns false.
TEST(BmpWriter, WritesThroughTemporaryFile) {
    TempDir dir;
    ASSERT_FALSE(dir.path.empty());
    DibImage d;
    ASSERT_TRUE(win32::make_dib(&d, 3, 2, 24));
    d.bits[0] = 7;
    const std::string path = dir.path + "/pic.bmp";
    ASSERT_TRUE(win32::write_bmp_path(path, d));
    DibImage e;
    ASSERT_EQ(win32::read_bmp_path(path, &e), DibStatus::ok);
    EXPECT_EQ(e.bits, d.bits);
    EXPECT_FALSE(win32::write_bmp_path(dir.path + "/missing/pic.bmp", d));
    // Only the picture is left in the folder.
    EXPECT_EQ(std::system(("test $(ls -A '" + dir.path + "' | wc -l) -eq 1").c_str()), 0);
}

}  // namespace
