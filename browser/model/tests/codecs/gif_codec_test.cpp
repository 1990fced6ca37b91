// The plain GIF codec: writing, reading every image onto the logical screen,
// and both checked against the netpbm GIF tools.
#include <gtest/gtest.h>

#include <cstring>

#include "codecs/codec_limits.h"
#include "codecs/gif_codec.h"
#include "test_support.h"

using namespace ct;

namespace {

std::vector<RGBQUAD> palette(int n) {
    std::vector<RGBQUAD> p(static_cast<std::size_t>(n));
    // The factor 37 is odd, so the red bytes differ for all indices up to 255 even after wrapping
    // (entry 7 has 259, stored as 3). Two different indices therefore never share a colour, and
    // comparing colours also compares indices.
    for (int i = 0; i < n; ++i) p[std::size_t(i)] = RGBQUAD{BYTE(i * 37), BYTE(255 - i * 11), BYTE(i * 5 + 3), 0};
    return p;
}

// Gives an index from 0 to n - 1 for coordinates that are not negative. The product term breaks up
// the regular slope, so swapped or shifted rows show. For x = 3, y = 2, n = 16: 21 + 26 + 1 = 48,
// which gives 0.
std::uint32_t pattern(int x, int y, int n) { return std::uint32_t((x * 7 + y * 13 + (x * y) % 5) % n); }

// colors may be less than the depth can hold, as with 5 colours at 4 bits, which makes the writer
// deal with a table that is not full.
struct GifCase {
    int bpp, colors, w, h;
    int version, global, interlaced;
};

class GifRoundTrip : public ::testing::TestWithParam<GifCase> {};

// The written file is read by the codec's own reader and, where installed, by giftopnm. The second
// opinion matters because a mistake made alike in writer and reader would cancel out in the first
// check.
TEST_P(GifRoundTrip, WrittenFileReadsBackAndDecodesWithGiftopnm) {
    const GifCase c = GetParam();
    Prompts prompts;
    TempDir dir;
    HGLOBAL dib = make_dib(c.w, c.h, c.bpp, palette(c.colors), [&](int x, int y) { return pattern(x, y, c.colors); });
    GifExportOptions opt;
    opt.version = c.version;
    opt.globalTable = c.global;
    opt.interlaced = c.interlaced;
    std::string file = dir.path("out.gif");
    ASSERT_EQ(WriteGifFile(file.c_str(), dib, opt), 1) << prompts.texts();
    auto bytes = read_file(file);
    // A GIF starts with a 6-byte signature and a 7-byte screen descriptor, so a file of 13 bytes
    // or less holds no image. The check also guards the memcmp below.
    ASSERT_GT(bytes.size(), 13u);
    EXPECT_EQ(std::memcmp(bytes.data(), c.version == 87 ? "GIF87a" : "GIF89a", 6), 0);

    HGLOBAL back = ReadGifFile(file.c_str());
    ASSERT_NE(back, nullptr) << prompts.texts();
    EXPECT_EQ(dib_width(back), c.w);
    EXPECT_EQ(dib_height(back), c.h);
    EXPECT_EQ(dib_bpp(back), c.bpp);
    Rgb src = dib_to_rgb(dib), got = dib_to_rgb(back);
    EXPECT_EQ(src.px, got.px);
    // A message box counts as a failure even if the pixels are right, since a good file must be
    // read without complaint.
    EXPECT_TRUE(prompts.boxes.empty()) << prompts.texts();

    if (have_tool("giftopnm")) {
        Rgb ref;
        ASSERT_TRUE(decode_with("giftopnm", file, dir.path("ref.pnm"), &ref));
        EXPECT_EQ(ref.w, c.w);
        EXPECT_EQ(ref.px, src.px);
    }
    GlobalFree(dib);
    GlobalFree(back);
}

// Widths such as 37 at 1 bit, 21 at 4 bits and 13 at 8 bits leave padding at the end of the DIB
// rows: 37 pixels need 5 bytes in a row of 8. The interlaced cases have 9, 17 and 29 rows, none a
// multiple of 8, so the passes end unevenly. The last case is a single pixel.
INSTANTIATE_TEST_SUITE_P(Depths, GifRoundTrip,
                         ::testing::Values(GifCase{1, 2, 37, 11, 87, 1, 0}, GifCase{1, 2, 8, 9, 89, 0, 1},
                                           GifCase{4, 16, 21, 17, 87, 1, 1}, GifCase{4, 5, 30, 3, 87, 0, 0},
                                           GifCase{8, 256, 64, 40, 87, 1, 0}, GifCase{8, 200, 13, 29, 89, 1, 1},
                                           GifCase{8, 256, 1, 1, 87, 1, 0}));

TEST(GifWriter, LongNoiseRunsPastTheFullTableAndStillDecodes) {
    Prompts prompts;
    TempDir dir;
    std::uint32_t seed = 12345;
    auto rnd = [&seed](int, int) {
        // The seed is fixed, so the noise is the same in each run. Bits 16 to 23 are taken because
        // the low bits of such a generator repeat after a short period. The coordinates are
        // ignored, so the expected pixels must come from the DIB and not from a second call.
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) & 255u;
    };
    // These are 18000 pixels of noise, in which long repeats are rare. An LZW table has 4096
    // codes, of which 258 are taken from the start at 8 bits, so the other 3838 are used up well
    // before the picture ends.
    HGLOBAL dib = make_dib(150, 120, 8, palette(256), rnd);
    std::string file = dir.path("noise.gif");
    ASSERT_EQ(WriteGifFile(file.c_str(), dib, GifExportOptions{}), 1);
    HGLOBAL back = ReadGifFile(file.c_str());
    ASSERT_NE(back, nullptr) << prompts.texts();
    EXPECT_EQ(dib_to_rgb(back).px, dib_to_rgb(dib).px);
    if (have_tool("giftopnm")) {
        Rgb ref;
        ASSERT_TRUE(decode_with("giftopnm", file, dir.path("ref.pnm"), &ref));
        EXPECT_EQ(ref.px, dib_to_rgb(dib).px);
    }
    GlobalFree(dib);
    GlobalFree(back);
}

TEST(GifWriter, HeaderBytesTableAndSignature) {
    Prompts prompts;
    TempDir dir;
    // 2 colours: code size 2 and a 2-entry table.
    HGLOBAL two = make_dib(8, 8, 1, {{0, 0, 255, 0}, {0, 255, 0, 0}}, [](int x, int) { return std::uint32_t(x & 1); });
    std::string f = dir.path("two.gif");
    ASSERT_EQ(WriteGifFile(f.c_str(), two, GifExportOptions{}), 1);
    auto b = read_file(f);
    EXPECT_EQ(b[10], 0x80);  // global table, 1 bit
    EXPECT_EQ(b[13], 255);   // entry 0 red
    // The table starts at 13 with three bytes per entry, so entry 1 lies at 16 to 18 and its green
    // byte at 17.
    EXPECT_EQ(b[17], 255);   // entry 1 green
    EXPECT_EQ(b[19], ',');
    // The image descriptor fills 10 bytes from 19, so the code size follows at 29. It is 2
    // although one bit would do for two colours, because GIF sets 2 as the least code size.
    EXPECT_EQ(b[29], 2);  // code size
    EXPECT_EQ(b.back(), ';');

    // 16-colour DIB with 5 colours used: 5 entries then 11 zero triples.
    HGLOBAL five = make_dib(8, 8, 4, palette(5), [](int x, int) { return std::uint32_t(x % 5); });
    GifExportOptions local;
    local.globalTable = 0;
    f = dir.path("five.gif");
    ASSERT_EQ(WriteGifFile(f.c_str(), five, local), 1);
    b = read_file(f);
    // The top bit is clear, so there is no global table. The two 3s are the colour resolution and
    // the table size, both stored as bits less one, which stands for 4 bits.
    EXPECT_EQ(b[10], 0x33);
    // Without a global table the image descriptor starts at 13, and its packed byte is the tenth,
    // at 22. The local table follows at 23.
    EXPECT_EQ(b[22], 0x80 + 3);  // local table flag, 4 bits
    std::size_t table = 23;
    EXPECT_EQ(b[table + 3 * 4], palette(5)[4].rgbRed);
    // Five used entries take 15 bytes of the 48 that 16 entries need. The remaining 33 must be
    // written as zeros, or a reader would take image data for colours.
    for (std::size_t i = table + 15; i < table + 48; ++i) EXPECT_EQ(b[i], 0) << i;

    // 89 differs from 87 in its signature only.
    GifExportOptions v89;
    v89.version = 89;
    std::string f87 = dir.path("a.gif"), f89 = dir.path("b.gif");
    ASSERT_EQ(WriteGifFile(f87.c_str(), five, GifExportOptions{}), 1);
    ASSERT_EQ(WriteGifFile(f89.c_str(), five, v89), 1);
    auto b87 = read_file(f87), b89 = read_file(f89);
    ASSERT_EQ(b87.size(), b89.size());
    EXPECT_EQ(b87[4], '7');
    EXPECT_EQ(b89[4], '9');
    // With the one signature byte made equal, the comparison of the whole files shows that nothing
    // else depends on the version.
    b89[4] = '7';
    EXPECT_EQ(b87, b89);
    GlobalFree(two);
    GlobalFree(five);
}

TEST(GifWriter, TrueColourWithGreyGivesGreyLevels) {
    Prompts prompts;
    TempDir dir;
    // The pixel value is packed with red in the top byte, so this is a ramp of pure reds from 0 to
    // 240. Left unconverted it would fail the equal-channels check below.
    HGLOBAL dib = make_dib(16, 8, 24, {}, [](int x, int) { return std::uint32_t(x * 16) << 16; });
    GifExportOptions opt;
    opt.grey = 1;
    std::string f = dir.path("g.gif");
    ASSERT_EQ(WriteGifFile(f.c_str(), dib, opt), 1) << prompts.texts();
    HGLOBAL back = ReadGifFile(f.c_str());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(dib_bpp(back), 8);
    for (int x = 0; x < 16; ++x) {
        std::uint32_t c = dib_rgb(back, x, 0);
        EXPECT_EQ(c >> 16, (c >> 8) & 255);
        EXPECT_EQ(c & 255, (c >> 8) & 255);
    }
    GlobalFree(dib);
    GlobalFree(back);
}

TEST(GifWriter, RefusalsLeaveNoFile) {
    Prompts prompts;
    TempDir dir;
    std::string f = dir.path("x.gif");
    EXPECT_EQ(ExportGifFile(f.c_str(), nullptr), 0);
    // The missing DIB is reported in a message as well as by the 0, so both are checked. The same
    // holds for the two refusals that follow.
    EXPECT_TRUE(prompts.saw("Keine DIB vorhanden!"));
    HGLOBAL dib = make_dib(8, 8, 8, palette(4), [](int, int) { return 1u; });
    GifExportOptions bad;
    bad.version = 88;
    EXPECT_EQ(WriteGifFile(f.c_str(), dib, bad), 0);
    EXPECT_TRUE(prompts.saw("Unknown GIF-format!"));
    EXPECT_EQ(WriteGifFile(dir.path("missing/x.gif").c_str(), dib, GifExportOptions{}), 0);
    EXPECT_TRUE(prompts.saw("can't create GIF-File!"));
    // An existing target stays as it was when the write fails.
    write_file(f, {'o', 'l', 'd'});
    EXPECT_EQ(WriteGifFile(f.c_str(), dib, bad), 0);
    // The refusal must come without emptying the target first, so the three old bytes are still
    // there.
    EXPECT_EQ(read_file(f), (std::vector<std::uint8_t>{'o', 'l', 'd'}));
    // The single entry is the file written by the test itself: the failed calls left no partial or
    // temporary file beside it.
    EXPECT_EQ(list_dir(dir.dir()).size(), 1u);
    GlobalFree(dib);
}

// ---- reading hand-made files --------------------------------------------------

std::vector<std::uint8_t> gif_header(int w, int h, int packed) {
    // Sizes are stored low byte first, and the last two bytes are the background index and the
    // aspect ratio. If packed has its top bit set, a table of 2 to the power of (low three bits +
    // 1) entries must follow, so 0x81 calls for add_table with 4.
    std::vector<std::uint8_t> b = {'G', 'I', 'F', '8', '9', 'a', BYTE(w), BYTE(w >> 8), BYTE(h), BYTE(h >> 8),
                                   BYTE(packed), 0, 0};
    return b;
}
void add_table(std::vector<std::uint8_t>& b, int n) {
    for (int i = 0; i < n; ++i) {
        b.push_back(BYTE(i * 40));
        b.push_back(BYTE(i * 20));
        b.push_back(BYTE(i * 10));
    }
}
// An image with its descriptor and the LSB-first codes given at `width` bits.
void add_image(std::vector<std::uint8_t>& b, int left, int top, int w, int h, int packed, int codeSize,
               const std::vector<int>& codes, const std::vector<int>& widths, bool terminate = true) {
    std::uint8_t d[10] = {',', BYTE(left), BYTE(left >> 8), BYTE(top), BYTE(top >> 8), BYTE(w), BYTE(w >> 8),
                          BYTE(h), BYTE(h >> 8), BYTE(packed)};
    b.insert(b.end(), d, d + 10);
    b.push_back(BYTE(codeSize));
    // Codes and widths belong together by index, so both lists must have the same length. Empty
    // lists give no sub-block at all, just the code size and, if asked for, the terminator.
    std::vector<std::uint8_t> data = pack_codes(codes, widths);
    // A sub-block has a one-byte length, so the data is cut into pieces of at most 255: 300 bytes
    // become 255 and 45.
    for (std::size_t i = 0; i < data.size(); i += 255) {
        std::size_t len = std::min<std::size_t>(255, data.size() - i);
        b.push_back(BYTE(len));
        b.insert(b.end(), data.begin() + long(i), data.begin() + long(i + len));
    }
    // Without this zero byte the data stays open, so a caller can append a sub-block of its own,
    // such as one that is cut short.
    if (terminate) b.push_back(0);
}

HGLOBAL read_bytes(const std::vector<std::uint8_t>& b, TempDir& dir) {
    std::string f = dir.path("in.gif");
    write_file(f, b);
    // The caller owns the returned DIB and must free it. A second call with the same directory
    // overwrites in.gif.
    return ReadGifFile(f.c_str());
}

TEST(GifReader, TwoImagesSideBySideOnOneScreen) {
    Prompts prompts;
    TempDir dir;
    auto b = gif_header(16, 8, 0x80 | 1);  // 4 global entries, 4-bit DIB
    add_table(b, 4);
    // Left image 8x8 of colour 1, right image 8x8 of colour 2 (code size 2,
    // each pixel a root code with clears so the width stays 3 bits).
    std::vector<int> c1, w1, c2, w2;
    for (int i = 0; i < 64; ++i) {
        // With code size 2 the clear code is 4 and the end code 5. A clear before each pixel
        // empties the table again, so no new code is added and the width never has to grow to 4
        // bits.
        c1.push_back(4), w1.push_back(3), c1.push_back(1), w1.push_back(3);
        c2.push_back(4), w2.push_back(3), c2.push_back(2), w2.push_back(3);
    }
    c1.push_back(5), w1.push_back(3);
    c2.push_back(5), w2.push_back(3);
    add_image(b, 0, 0, 8, 8, 0, 2, c1, w1);
    add_image(b, 8, 0, 8, 8, 0, 2, c2, w2);
    b.push_back(';');
    HGLOBAL dib = read_bytes(b, dir);
    ASSERT_NE(dib, nullptr) << prompts.texts();
    EXPECT_EQ(dib_width(dib), 16);
    EXPECT_EQ(dib_pixel(dib, 3, 4), 1u);
    // Column 12 is column 4 of the second image, so this fails if its left offset of 8 is ignored
    // or if reading stops after the first image.
    EXPECT_EQ(dib_pixel(dib, 12, 4), 2u);
    EXPECT_TRUE(prompts.boxes.empty()) << prompts.texts();
    GlobalFree(dib);
}

TEST(GifReader, ImageBeyondTheRightEdgeAndMissingTrailer) {
    Prompts prompts;
    TempDir dir;
    auto b = gif_header(8, 8, 0x80 | 1);
    add_table(b, 4);
    // The image starts at column 20 of a screen 8 wide, so both its pixels of colour 3 must be
    // dropped and not wrap into another row or column.
    add_image(b, 20, 0, 2, 1, 0, 2, {4, 3, 3, 5}, {3, 3, 3, 3});
    HGLOBAL dib = read_bytes(b, dir);  // no trailer
    ASSERT_NE(dib, nullptr);
    // The missing trailer is reported, but the picture read so far is still handed over.
    EXPECT_TRUE(prompts.saw("End of GIF-File!"));
    for (int x = 0; x < 8; ++x) EXPECT_EQ(dib_pixel(dib, x, 0), 0u);
    GlobalFree(dib);
}

// Each case states the message expected and whether a picture comes back in spite of it. Bad codes
// in the pixel data and an oversized local table still give a DIB, while a bad code size, a cut
// sub-block or a bad header gives none.
TEST(GifReader, HostileAndTruncatedInputs) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        bool picture;
        const char* message;
    };
    auto base = [] {
        // A screen of 8 x 8 with a global table of 2 entries, the common start that the cases up
        // to the local table one extend.
        auto b = gif_header(8, 8, 0x80);
        add_table(b, 2);
        return b;
    };
    std::vector<Case> cases;
    {
        auto b = base();
        add_image(b, 0, 0, 8, 8, 0, 0, {}, {});
        cases.push_back({"code size 0", b, false, "Error!"});
    }
    {
        auto b = base();
        // Codes of 1 to 8 bits suffice for a table of up to 256 colours, so 9 is refused like 0,
        // just from the other side.
        add_image(b, 0, 0, 8, 8, 0, 9, {}, {});
        cases.push_back({"code size 9", b, false, "Error!"});
    }
    {
        auto b = base();
        // The four codes fill 12 bits, so one whole sub-block of 2 bytes comes first. The next
        // length byte then promises 50 bytes where a single one is left.
        add_image(b, 0, 0, 8, 8, 0, 2, {4, 1, 1, 1}, {3, 3, 3, 3}, false);
        b.push_back(50);  // a sub-block longer than the file
        b.push_back(0x49);
        cases.push_back({"cut sub-block", b, false, "Error!"});
    }
    {
        auto b = base();
        add_image(b, 0, 0, 8, 8, 0, 2, {4, 1, 7}, {3, 3, 3});  // 7 above the next free code 6
        b.push_back(';');
        cases.push_back({"code above next", b, true, "Error: 7!"});
    }
    {
        auto b = base();
        add_image(b, 0, 0, 8, 8, 0, 2, {4, 6}, {3, 3});  // first code after clear not a root
        b.push_back(';');
        cases.push_back({"no root after clear", b, true, "Error: 6!"});
    }
    {
        auto b = base();
        // The size bits 3 mean 2 to the power of 4, so 16 entries, against 2 in the global table.
        add_image(b, 0, 0, 2, 1, 0x80 | 3, 2, {}, {});  // local table of 16 entries on a 1-bit screen
        cases.push_back({"local table too big", b, true, "Wrong color in Image Descriptor"});
    }
    {
        std::vector<std::uint8_t> b = {'G', 'I', 'F', '8'};
        cases.push_back({"short header", b, false, "no GIF-File!"});
    }
    {
        // A width of 0 leaves no pixels to allocate, and the reader answers with the same message
        // as for a screen that is too large.
        auto b = gif_header(0, 8, 0);
        cases.push_back({"empty screen", b, false, "Out of Memory!"});
    }
    for (auto& c : cases) {
        // New prompts for each case, so that a message from an earlier one cannot satisfy the
        // check.
        Prompts prompts;
        TempDir dir;
        HGLOBAL dib = read_bytes(c.bytes, dir);
        EXPECT_EQ(dib != nullptr, c.picture) << c.name;
        EXPECT_TRUE(prompts.saw(c.message)) << c.name << ": " << prompts.texts();
        if (dib) GlobalFree(dib);
    }
}

TEST(GifReader, ExactPixelCountWithoutEndCodeIsAccepted) {
    Prompts prompts;
    TempDir dir;
    auto b = gif_header(8, 1, 0x80);
    add_table(b, 2);
    std::vector<int> codes, widths;
    // Eight pairs of 3-bit codes make 48 bits, exactly 6 bytes, so there are no spare bits behind
    // the last pixel that could be read as another code. Pixel i has colour i & 1.
    for (int i = 0; i < 8; ++i) codes.push_back(4), widths.push_back(3), codes.push_back(i & 1), widths.push_back(3);
    add_image(b, 0, 0, 8, 1, 0, 2, codes, widths);
    b.push_back(';');
    HGLOBAL dib = read_bytes(b, dir);
    ASSERT_NE(dib, nullptr);
    EXPECT_TRUE(prompts.boxes.empty()) << prompts.texts();
    EXPECT_EQ(dib_pixel(dib, 1, 0), 1u);
    GlobalFree(dib);
}

TEST(GifReader, UnknownVersionAsksToGoOn) {
    TempDir dir;
    auto b = gif_header(8, 8, 0);
    // Together with the next line this turns the signature into GIF88b, whose last three
    // characters the question quotes.
    b[4] = '8';
    b[5] = 'b';
    b.push_back(';');
    {
        Prompts prompts;
        prompts.answers = {IDCANCEL};
        EXPECT_EQ(read_bytes(b, dir), nullptr);
        ASSERT_EQ(prompts.boxes.size(), 1u);
        EXPECT_EQ(prompts.boxes[0].text, "Unbekannte GIF-Version: 88b\n\rWeiter?");
    }
    {
        Prompts prompts;
        // No answer is queued here and the reader goes on. The file has no image, just a trailer,
        // and the empty screen still comes back as a DIB.
        HGLOBAL dib = read_bytes(b, dir);
        EXPECT_NE(dib, nullptr);
        if (dib) GlobalFree(dib);
    }
}

TEST(GifReader, PamtogifReference) {
    if (!have_tool("pamtogif")) GTEST_SKIP() << "pamtogif missing";
    for (int colours : {2, 16, 32, 256})
        for (bool inter : {false, true}) {
            Prompts prompts;
            TempDir dir;
            Rgb pic = make_rgb(23, 19, [colours](int x, int y) {
                int i = int(pattern(x, y, colours));
                // The blue byte 255 - i differs for each index, so the picture has as many colours
                // as indices in use, and pamtogif is given no more than the count under test.
                return std::uint32_t((i * 53 % 256) << 16 | (i * 17 % 256) << 8 | (255 - i));
            });
            std::string gif = pamtogif(dir, pic, inter, "src");
            ASSERT_FALSE(gif.empty());
            HGLOBAL dib = ReadGifFile(gif.c_str());
            ASSERT_NE(dib, nullptr) << colours;
            EXPECT_EQ(dib_to_rgb(dib).px, pic.px) << colours << " " << inter;
            GlobalFree(dib);
        }
}

TEST(GifReader, ScreenOverTheCapIsRefused) {
    Prompts prompts;
    TempDir dir;
    // 100 x 100 is 10000 pixels against a cap of 1000. The cap is tested on the screen size in the
    // header, as the file has no image data.
    codecs::set_pixel_cap(1000);
    auto b = gif_header(100, 100, 0);
    b.push_back(';');
    EXPECT_EQ(read_bytes(b, dir), nullptr);
    EXPECT_TRUE(prompts.saw("Out of Memory!"));
    // The cap outlives the test and would make later tests fail. The checks above are EXPECTs,
    // which do not leave the function when they fail, so the reset is still reached.
    codecs::set_pixel_cap(0);
}

}  // namespace
