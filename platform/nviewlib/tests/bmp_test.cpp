// BMP, DIB and RLE files: every variant through the layer's BMP reader, the
// netpbm and ImageMagick encoders, and damaged headers.
#include <functional>

#include "bmp_builder.h"
#include "nviewlib.h"
#include "win32/memory.h"

namespace nvtest {
namespace {

constexpr std::uint32_t kMasks555[3] = {0x7C00, 0x03E0, 0x001F};
constexpr std::uint32_t kMasks565[3] = {0xF800, 0x07E0, 0x001F};
constexpr std::uint32_t kMasks888[3] = {0x00FF0000, 0x0000FF00, 0x000000FF};
// Red sits in the low byte, green in the third and blue in the second, so a reader that assumed
// the usual order instead of using the masks would give wrong colours.
constexpr std::uint32_t kMasksSwapped[3] = {0x000000FF, 0x00FF0000, 0x0000FF00};

std::vector<std::uint32_t> table_of(int n) {
    std::vector<std::uint32_t> t;
    for (int i = 0; i < n; ++i) {
        std::uint8_t c[3];
        palette_colour(i, c);
        // Packs red highest, as 0x00RRGGBB, the order build_bmp and from_indices both take apart.
        t.push_back((std::uint32_t{c[0]} << 16) | (std::uint32_t{c[1]} << 8) | c[2]);
    }
    return t;
}

std::vector<int> indices(int w, int h, int n) {
    std::vector<int> v;
    // Steps by 7 so that neighbours differ and the order is not a plain ramp: n = 4 gives 1, 0, 3,
    // 2, 1. With n = 11 the 15 pixels of a 5x3 picture already use each entry.
    for (int i = 0; i < w * h; ++i) v.push_back((i * 7 + 1) % n);
    return v;
}

// A fixture: the file and the picture it must give.
struct Fixture {
    Bytes file;
    Image want;
};

// One way of making a file, called once per picture size. The name becomes part of the test's
// name, so it must be unique and made of letters, digits and underscores.
struct BmpCase {
    const char* name;
    std::function<Fixture(int w, int h)> make;
};

// The same indices go into the stored rows and the expected picture. Fewer colours than 2^bpp make
// a short table announced in biClrUsed; a 12-byte header cannot announce one, so its cases pass
// full tables.
Fixture indexed(int w, int h, int bpp, int colours, int header = 40) {
    BmpSpec s;
    s.header = header;
    s.w = w, s.h = h, s.bpp = bpp;
    s.table = table_of(colours);
    const auto idx = indices(w, h, colours);
    s.rows = indexed_rows(idx, w, h, bpp);
    return {build_bmp(s), from_indices(idx, w, h, s.table)};
}

// Without bitfields a 40-byte header file carries no masks, though the pixels are still packed
// through them. The masks passed must then be the default layout of that depth: 555 at 16 bits,
// 888 at 32.
Fixture masked(int w, int h, int bpp, const std::uint32_t* masks, bool bitfields, int header = 40) {
    BmpSpec s;
    s.header = header;
    s.w = w, s.h = h, s.bpp = bpp;
    s.compression = bitfields ? 3 : 0;
    std::copy(masks, masks + 3, s.masks);
    // The mask sets are told apart by address, not by value, so a copy of kMasks888 would be given
    // 5 bits instead of 8. Five suits the 16-bit layouts, where masked_rows would cut off lower
    // bits of red and blue.
    const Image img = distinct_image(w, h, masks == kMasks888 || masks == kMasksSwapped ? 8 : 5);
    s.rows = masked_rows(img, bpp, masks);
    return {build_bmp(s), img};
}

Fixture true24(int w, int h, int header = 40, bool top_down = false, std::size_t gap = 0) {
    BmpSpec s;
    s.header = header;
    s.w = w, s.h = h, s.bpp = 24, s.top_down = top_down, s.gap = gap;
    const Image img = distinct_image(w, h);
    // The same top_down goes to the header and the rows; if they disagreed the file would describe
    // the picture upside down.
    s.rows = rgb24_rows(img, top_down);
    return {build_bmp(s), img};
}

class BmpVariants : public ::testing::TestWithParam<BmpCase> {};

TEST_P(BmpVariants, LoadExactly) {
    TempDir dir;
    // Odd widths make row padding matter: at 24 bits, 5 pixels fill 15 of 16 bytes and 7 fill 21
    // of 24.
    for (auto [w, h] : {std::pair{5, 3}, std::pair{7, 5}}) {
        const Fixture f = GetParam().make(w, h);
        // The same bytes must load under both extensions.
        for (const char* name : {"a.bmp", "a.dib"}) {
            write_file(dir.path(name), f.file);
            const Loaded got = load(dir.path(name));
            ASSERT_TRUE(got.ok) << name << " " << w << "x" << h;
            EXPECT_EQ(got.img, f.want) << name << " " << w << "x" << h << near(got.img, f.want, 0).message();
        }
    }
}

// Each case runs as its own test, named by the lambda at the end. Among them, bpp1_short_table has
// one entry where two are possible, and gap_before_bits puts filler ahead of the pixels, so a
// reader must follow bfOffBits rather than assume the rows come right after the headers.
INSTANTIATE_TEST_SUITE_P(
    Bmp, BmpVariants,
    ::testing::Values(BmpCase{"bpp1_short_table", [](int w, int h) { return indexed(w, h, 1, 1); }},
                      BmpCase{"bpp1", [](int w, int h) { return indexed(w, h, 1, 2); }},
                      BmpCase{"bpp4_short_table", [](int w, int h) { return indexed(w, h, 4, 11); }},
                      BmpCase{"bpp8_short_table", [](int w, int h) { return indexed(w, h, 8, 23); }},
                      BmpCase{"bpp8_full_table", [](int w, int h) { return indexed(w, h, 8, 256); }},
                      BmpCase{"bpp16_555", [](int w, int h) { return masked(w, h, 16, kMasks555, false); }},
                      BmpCase{"bpp16_565_bitfields", [](int w, int h) { return masked(w, h, 16, kMasks565, true); }},
                      BmpCase{"bpp24", [](int w, int h) { return true24(w, h); }},
                      BmpCase{"bpp32_plain", [](int w, int h) { return masked(w, h, 32, kMasks888, false); }},
                      BmpCase{"bpp32_bitfields", [](int w, int h) { return masked(w, h, 32, kMasksSwapped, true); }},
                      BmpCase{"top_down24", [](int w, int h) { return true24(w, h, 40, true); }},
                      BmpCase{"core_header8", [](int w, int h) { return indexed(w, h, 8, 256, 12); }},
                      BmpCase{"core_header4", [](int w, int h) { return indexed(w, h, 4, 16, 12); }},
                      BmpCase{"core_header24", [](int w, int h) { return true24(w, h, 12); }},
                      BmpCase{"v4_header_bitfields", [](int w, int h) { return masked(w, h, 16, kMasks565, true, 108); }},
                      BmpCase{"v5_header_bitfields", [](int w, int h) { return masked(w, h, 32, kMasksSwapped, true, 124); }},
                      BmpCase{"v5_header8", [](int w, int h) { return indexed(w, h, 8, 7, 124); }},
                      BmpCase{"header52", [](int w, int h) { return masked(w, h, 16, kMasks565, true, 52); }},
                      BmpCase{"header56", [](int w, int h) { return masked(w, h, 32, kMasksSwapped, true, 56); }},
                      BmpCase{"gap_before_bits", [](int w, int h) { return true24(w, h, 40, false, 10); }}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- RLE -------------------------------------------------------------------

const std::vector<std::uint32_t> kRleTable = {0x102030, 0xF01010, 0x10F010, 0x1010F0};

// Wraps a raw RLE stream in a file 5 pixels wide. The stream runs from the bottom row up, whereas
// want lists the top row first. An empty want is for tests that do not compare pixels, and
// negative flips only the sign of the height, leaving the stream alone.
Fixture rle_file(int bpp, const Bytes& stream, const std::vector<int>& want, int h = 3, bool negative = false) {
    BmpSpec s;
    s.w = 5, s.h = h, s.bpp = bpp, s.compression = bpp == 8 ? 1 : 2, s.top_down = negative;
    s.table = kRleTable;
    s.rows = stream;
    return {build_bmp(s), want.empty() ? Image() : from_indices(want, 5, h, kRleTable)};
}

TEST(BmpRle, Rle8RunsAbsoluteEndOfLineDeltaEndOfBitmap) {
    // Rows bottom-up: [1 1 2 3 2], [3 0 0 1 1] with a delta over x 1..2,
    // [1 2 3] and end of bitmap, the rest unwritten (entry 0).
    const Bytes stream = {2, 1, 0, 3, 2, 3, 2, 0, 0, 0,    // run, odd absolute run (padded), end of line
                          1, 3, 0, 2, 2, 0, 2, 1, 0, 0,    // run, delta (2, 0), run, end of line
                          0, 3, 1, 2, 3, 0, 0, 1};         // absolute, end of bitmap
    // The stream's first row is the last group here. In the middle row, one 3 is followed by a
    // delta that moves x from 1 to 3, and the two skipped pixels stay at entry 0.
    const Fixture f = rle_file(8, stream, {1, 2, 3, 0, 0, /**/ 3, 0, 0, 1, 1, /**/ 1, 1, 2, 3, 2});
    TempDir dir;
    write_file(dir.path("a.rle"), f.file);
    const Loaded got = load(dir.path("a.rle"));
    ASSERT_TRUE(got.ok);
    EXPECT_EQ(got.img, f.want) << near(got.img, f.want, 0).message();
}

TEST(BmpRle, Rle4OddCountsAndAbsoluteNibbles) {
    // Counts are in pixels, not bytes, and the high nibble comes first. Five absolute nibbles need
    // three bytes plus one of padding, and the low nibble of 0x20 is not a pixel.
    const Bytes stream = {3, 0x12, 2, 0x33, 0, 0,           // 1 2 1, 3 3, end of line
                          0, 5, 0x12, 0x31, 0x20, 0, 0, 0,  // five absolute nibbles (padded to a word), end of line
                          5, 0x31, 0, 1};                   // odd run 3 1 3 1 3, end of bitmap
    const Fixture f = rle_file(4, stream, {3, 1, 3, 1, 3, /**/ 1, 2, 3, 1, 2, /**/ 1, 2, 1, 3, 3});
    TempDir dir;
    write_file(dir.path("a.rle"), f.file);
    const Loaded got = load(dir.path("a.rle"));
    ASSERT_TRUE(got.ok);
    EXPECT_EQ(got.img, f.want) << near(got.img, f.want, 0).message();
}

TEST(BmpRle, OvershootIsDropped) {
    TempDir dir;
    // A run past the row end, a delta past the right edge, a delta past the top.
    const Bytes rle8 = {7, 2, 0, 0, /**/ 0, 2, 9, 0, 1, 3, 0, 0, /**/ 1, 1, 0, 2, 0, 5, 2, 3};
    // The run of seven fills five pixels and must not wrap into the next row. The delta of 9 then
    // puts the single 3 outside the row, and the delta of 5 rows puts the last run above the
    // picture. There is no end of bitmap code, so decoding also has to stop where the data does.
    const Fixture f8 = rle_file(8, rle8, {1, 0, 0, 0, 0, /**/ 0, 0, 0, 0, 0, /**/ 2, 2, 2, 2, 2});
    const Bytes rle4 = {7, 0x22, 0, 0, /**/ 0, 2, 9, 0, 1, 0x33, 0, 0, /**/ 1, 0x11, 0, 2, 0, 5, 2, 0x33};
    // Both nibbles of each run byte are equal, so the 4-bit stream must give the same picture as
    // the 8-bit one.
    const Fixture f4 = rle_file(4, rle4, {1, 0, 0, 0, 0, /**/ 0, 0, 0, 0, 0, /**/ 2, 2, 2, 2, 2});
    for (const Fixture* f : {&f8, &f4}) {
        write_file(dir.path("a.rle"), f->file);
        const Loaded got = load(dir.path("a.rle"));
        ASSERT_TRUE(got.ok);
        EXPECT_EQ(got.img, f->want) << near(got.img, f->want, 0).message();
    }
}

TEST(BmpRle, DataEndingEarlyLeavesEntryZero) {
    TempDir dir;
    // One run of three and no end codes. A short RLE stream is accepted, unlike uncompressed rows,
    // which are refused when even one byte is missing.
    const Fixture f = rle_file(8, {3, 1}, {0, 0, 0, 0, 0, /**/ 0, 0, 0, 0, 0, /**/ 1, 1, 1, 0, 0});
    write_file(dir.path("a.rle"), f.file);
    const Loaded got = load(dir.path("a.rle"));
    ASSERT_TRUE(got.ok);
    EXPECT_EQ(got.img, f.want);
}

// ---- reference encoders -------------------------------------------------------

TEST(BmpTools, Ppmtobmp) {
    TempDir dir;
    struct ToolCase {
        const char* args;
        int colours;  // of the source picture; 0: true colour
    };
    // The colour counts fit their depths (13 of 16, 35 of 256), so the conversion loses nothing
    // and the result can be compared exactly with the source.
    for (const ToolCase& c : {ToolCase{"-bpp 1", 2}, ToolCase{"-bpp 4", 13}, ToolCase{"-bpp 8", 35},
                              ToolCase{"-bpp 24", 0}, ToolCase{"-os2 -bpp 8", 35}, ToolCase{"-os2 -bpp 24", 0}}) {
        for (auto [w, h] : {std::pair{5, 3}, std::pair{7, 5}}) {
            const Image src = c.colours ? palette_image(w, h, c.colours) : distinct_image(w, h);
            write_ppm(dir.path("src.ppm"), src);
            // The command passes through a shell: the quotes keep each path one word, and the
            // picture arrives on standard output.
            ASSERT_TRUE(run_tool("ppmtobmp", std::string(c.args) + " '" + dir.path("src.ppm") + "' > '" +
                                                 dir.path("out.bmp") + "' 2>/dev/null"));
            const Loaded got = load(dir.path("out.bmp"));
            ASSERT_TRUE(got.ok) << c.args;
            EXPECT_EQ(got.img, src) << c.args << " " << w << "x" << h << near(got.img, src, 0).message();
        }
    }
}

TEST(BmpTools, ImageMagickRle8) {
    TempDir dir;
    for (auto [w, h] : {std::pair{5, 3}, std::pair{7, 5}, std::pair{40, 9}}) {
        Image src = palette_image(w, h, 6);
        for (int x = 0; x < w / 2; ++x) src.set(x, 0, 1, 2, 3);  // a run for the encoder
        write_ppm(dir.path("src.ppm"), src);
        // The bmp3: prefix sets the output format, whatever the file's extension.
        ASSERT_TRUE(run_tool("convert-im6.q16", "'" + dir.path("src.ppm") + "' -type Palette -compress RLE 'bmp3:" +
                                                    dir.path("out.rle") + "'"));
        const Bytes file = read_file(dir.path("out.rle"));
        ASSERT_GE(file.size(), 34u);
        // Byte 30 is the low byte of biCompression, 16 bytes into the info header. Without this
        // check an encoder that had stored plain rows would let the test pass with no RLE decoded.
        EXPECT_EQ(file[30], 1) << "biCompression: BI_RLE8";
        const Loaded got = load(dir.path("out.rle"));
        ASSERT_TRUE(got.ok);
        EXPECT_EQ(got.img, src) << near(got.img, src, 0).message();
    }
}

// ---- damaged headers -------------------------------------------------------------

void set32(Bytes& b, std::size_t at, std::uint32_t v) {
    // Little-endian, overwriting in place; at + 4 must not pass the end of the buffer.
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

TEST(BmpMalformed, RefusedHeaders) {
    TempDir dir;
    const Bytes good = indexed(5, 3, 8, 4).file;
    Bytes bits7 = good;
    // Positions in this test count from the start of the file, so each is 14 more than the field's
    // place in the info header: biBitCount is at 14 + 14.
    bits7[28] = 7;
    Bytes clr_used = good;
    // At four bytes an entry this count makes 2^33 bytes, which wraps to 0 in 32-bit arithmetic.
    set32(clr_used, 46, 0x80000000u);
    Bytes off_past_end = good;
    set32(off_past_end, 10, static_cast<std::uint32_t>(good.size() + 1));
    // The stream itself is well formed; the negative height is what must be refused.
    Bytes rle_negative = rle_file(8, {5, 1, 0, 1}, {}, 3, true).file;
    Bytes height_min = true24(5, 3).file;
    // The one 32-bit height whose sign cannot be flipped, since 2^31 does not fit a signed 32-bit
    // integer.
    set32(height_min, 22, 0x80000000u);
    Bytes width0 = true24(5, 3).file;
    set32(width0, 18, 0);
    Bytes huge = true24(5, 3).file;
    set32(huge, 18, 65535);
    // A row would take 196608 bytes and the whole picture about 12.9 billion, more than 32 bits
    // can hold.
    set32(huge, 22, 65535);
    Bytes short_rows = true24(7, 5).file;
    // The byte removed is padding, as a row has 21 bytes of pixels in 24. The file is refused
    // although no pixel is missing.
    short_rows.resize(short_rows.size() - 1);
    Bytes jpeg_inside = true24(5, 3).file;
    set32(jpeg_inside, 30, 4);
    win32::AllocFaultPlan plan;
    plan.above = 1 << 20;  // any attempt at a claimed size fails, and is counted
    const std::pair<const char*, const Bytes*> cases[] = {
        {"bit count 7", &bits7},       {"biClrUsed 2^31", &clr_used},     {"bfOffBits past the end", &off_past_end},
        {"RLE top-down", &rle_negative}, {"height -2^31", &height_min},   {"width 0", &width0},
        {"65535 x 65535", &huge},      {"rows short", &short_rows},       {"BI_JPEG", &jpeg_inside}};
    for (const auto& [name, b] : cases) {
        write_file(dir.path("bad.bmp"), *b);
        // The plan is set after the file is written and cleared before the next one, so it does
        // not disturb the test's own file writing.
        win32::set_alloc_fault_plan(plan);
        EXPECT_FALSE(load(dir.path("bad.bmp")).ok) << name;
        // A failed allocation could also end in a refused load. A count of zero shows that the
        // header was rejected before any block above the limit was requested.
        EXPECT_EQ(win32::alloc_faults(), 0u) << name << ": allocated the claimed size";
        win32::clear_alloc_faults();
    }
}

TEST(BmpMalformed, ZeroMaskGivesZeroInThatChannel) {
    TempDir dir;
    const std::uint32_t masks[3] = {0xF800, 0, 0x001F};
    Fixture f = masked(5, 3, 16, masks, true);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) f.want.at(x, y)[1] = 0;
    write_file(dir.path("a.bmp"), f.file);
    const Loaded got = load(dir.path("a.bmp"));
    ASSERT_TRUE(got.ok);
    EXPECT_EQ(got.img, f.want);
}

}  // namespace
}  // namespace nvtest

namespace nvtest {
namespace {

TEST(BmpMalformed, IndexBeyondTheTableTakesEntryZero) {
    TempDir dir;
    BmpSpec s;
    s.w = 5, s.h = 3, s.bpp = 4;
    s.table = table_of(3);
    std::vector<int> idx = indices(5, 3, 3);
    // 9 and 15 fit in a nibble, so they are stored intact, but the table has only entries 0 to 2.
    idx[0] = 9;
    idx[7] = 15;
    s.rows = indexed_rows(idx, 5, 3, 4);
    std::vector<int> want = idx;
    // The expected picture needs its own indices, because from_indices would read past the table
    // with the originals.
    want[0] = want[7] = 0;
    write_file(dir.path("a.bmp"), build_bmp(s));
    const Loaded got = load(dir.path("a.bmp"));
    ASSERT_TRUE(got.ok);
    EXPECT_EQ(got.img, from_indices(want, 5, 3, s.table));
}

TEST(BmpMalformed, EveryCut) {
    TempDir dir;
    // A mix of depths, header sizes, row orders and a gap. Each proper prefix must be refused,
    // from the empty file to the one lacking its last byte.
    const Fixture plain[] = {indexed(7, 5, 8, 23), indexed(7, 5, 1, 2, 12), masked(7, 5, 16, kMasks565, true),
                             masked(7, 5, 32, kMasksSwapped, true, 124), true24(7, 5, 40, true, 6), true24(7, 5)};
    for (const Fixture& f : plain)
        for (std::size_t n = 0; n < f.file.size(); ++n) {
            write_file(dir.path("cut.bmp"), Bytes(f.file.begin(), f.file.begin() + static_cast<std::ptrdiff_t>(n)));
            EXPECT_FALSE(load(dir.path("cut.bmp")).ok) << "cut at " << n << " of " << f.file.size();
        }
    // RLE: a cut inside the headers or table gives nothing, one inside the
    // data the picture with the rest at entry 0.
    const Fixture rle = rle_file(8, {2, 1, 0, 3, 2, 3, 2, 0, 0, 0, 1, 3, 0, 2, 2, 0, 2, 1, 0, 0, 0, 1}, {});
    // 22 is the length of the stream above and must change with it. Headers and a table of four
    // entries take 14 + 40 + 16 = 70 bytes, so a cut at 70 has no pixel data and must still load.
    const std::size_t data = rle.file.size() - 22;
    for (std::size_t n = 0; n < rle.file.size(); ++n) {
        write_file(dir.path("cut.rle"), Bytes(rle.file.begin(), rle.file.begin() + static_cast<std::ptrdiff_t>(n)));
        const Loaded got = load(dir.path("cut.rle"));
        EXPECT_EQ(got.ok, n >= data) << "cut at " << n;
        if (got.ok) {
            // The fixture was made without an expected picture, so only the size is compared.
            EXPECT_EQ(got.img.w, 5);
            EXPECT_EQ(got.img.h, 3);
        }
    }
}

}  // namespace
}  // namespace nvtest
