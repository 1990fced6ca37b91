// PCX and TIFF codecs: round trips per depth and compression, the byte
// layouts the formats fix, hostile headers, and the netpbm/libtiff tools.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

#include "codecs/pcx_codec.h"
#include "codecs/tiff_codec.h"
#include "test_support.h"
#include "testkit/environment.h"

using namespace ct;

namespace {

// Palette of n entries, each component wrapped to a byte. RGBQUAD lists blue first, so entry 1 is
// blue 36, green 237, red 61. The blue factor 29 is odd, so blue differs in all 256 possible
// entries and a wrong index always shows as a wrong colour.
std::vector<RGBQUAD> colours(int n) {
    std::vector<RGBQUAD> p(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) p[std::size_t(i)] = RGBQUAD{BYTE(i * 29 + 7), BYTE(250 - i * 13), BYTE(i * 61), 0};
    return p;
}

// Builds a test picture that the caller must free. At 24 bits a pixel is 0xRRGGBB, so (1, 1) is
// red 37, green 53, blue 22. At lower depths the formula yields an index taken modulo the palette
// size, and the x * y term makes neighbouring rows differ, which exposes swapped or shifted lines.
HGLOBAL picture(int w, int h, int bpp) {
    if (bpp == 24)
        return make_dib(w, h, 24, {}, [](int x, int y) {
            return std::uint32_t(((x * 37) & 255) << 16 | ((y * 53) & 255) << 8 | ((x + y) * 11 & 255));
        });
    int n = 1 << bpp;
    return make_dib(w, h, bpp, colours(n), [n](int x, int y) { return std::uint32_t((x * 3 + y * 5 + x * y) % n); });
}

struct Shape {
    int w, h, bpp;
};
// The widths mix full and partly filled bytes: 17 pixels at 1 bit need 3 bytes with 7 spare bits,
// and 13 pixels at 24 bits need 39 bytes, which a DIB row pads to 40. The 1x1 picture is the
// smallest case.
const Shape kShapes[] = {{100, 10, 1}, {17, 9, 1}, {33, 12, 4}, {8, 8, 4}, {101, 7, 8}, {1, 1, 8}, {24, 16, 8}, {13, 5, 24}, {64, 3, 24}};

// Each shape is written and read back with run-length coding on and off. The comparison goes
// through dib_to_rgb, so it is about visible colours and leaves row padding out; the depth is
// checked separately.
TEST(Pcx, RoundTripsPerDepthWithAndWithoutRle) {
    for (const Shape& s : kShapes)
        for (int rle : {1, 0}) {
            Prompts prompts;
            TempDir dir;
            HGLOBAL dib = picture(s.w, s.h, s.bpp);
            PcxExportOptions opt;
            opt.rle = rle;
            std::string f = dir.path("p.pcx");
            ASSERT_EQ(WritePcxFile(f.c_str(), dib, opt), 1) << prompts.texts();
            HGLOBAL back = ReadPcxFile(f.c_str());
            ASSERT_NE(back, nullptr) << s.w << "x" << s.h << "@" << s.bpp << " " << prompts.texts();
            EXPECT_EQ(dib_bpp(back), s.bpp);
            EXPECT_EQ(dib_to_rgb(back).px, dib_to_rgb(dib).px) << s.w << "x" << s.h << "@" << s.bpp;
            // The reference reads run-length files only.
            if (have_tool("pcxtoppm") && rle) {
                Rgb ref;
                ASSERT_TRUE(decode_with("pcxtoppm", f, dir.path("r.ppm"), &ref));
                Rgb src = dib_to_rgb(dib);
                EXPECT_EQ(ref.w, src.w);
                EXPECT_EQ(ref.h, src.h);
                EXPECT_EQ(ref.px, src.px) << s.w << "x" << s.h << "@" << s.bpp;
            }
            GlobalFree(dib);
            GlobalFree(back);
        }
}

// Every depth and a spread of heights and widths: the file holds exactly the
// picture's lines (then the 8-bit palette), and the reference readers, which
// look for that palette right after the last line, read it exactly.
TEST(Pcx, FileHoldsExactlyThePicturesLines) {
    Prompts prompts;
    TempDir dir;
    // The outside readers are optional: without them the test still checks the file's structure
    // and skips only the comparison.
    const bool pcxtoppm = have_tool("pcxtoppm"), convert = have_tool("convert-im6.q16");
    for (int bpp : {1, 4, 8, 24})
        for (int h : {1, 7, 9, 131})
            for (int w : {1, 37, 257}) {
                SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h) + "@" + std::to_string(bpp));
                HGLOBAL dib = picture(w, h, bpp);
                std::string f = dir.path("t.pcx");
                ASSERT_EQ(WritePcxFile(f.c_str(), dib, PcxExportOptions{}), 1) << prompts.texts();
                auto b = read_file(f);
                ASSERT_GE(b.size(), 128u);
                // A 4-bit picture is stored as four planes of one bit, a 24-bit one as three
                // planes of eight; the other depths use a single plane.
                const std::size_t planes = bpp == 4 ? 4 : bpp == 24 ? 3 : 1;
                // Bytes per line is a little-endian word at 66 and counts one plane, so a full
                // scan line is planes * bpl bytes.
                const std::size_t bpl = std::size_t(b[66] | b[67] << 8);
                const std::size_t want = std::size_t(h) * planes * bpl;
                std::size_t decoded = 0, i = 128;
                // Walks the coded data only until the picture's lines are complete, which leaves i
                // just behind the last coded byte. Going on would take the 8-bit palette for
                // picture data.
                while (decoded < want && i < b.size()) {
                    // The two top bits mark a run: the low six bits are its length and the next
                    // byte its value. 0xC5 followed by 9 stands for five nines.
                    if (b[i] >= 0xC0) {
                        decoded += b[i] & 0x3F;
                        i += 2;
                    } else {
                        ++decoded;
                        ++i;
                    }
                }
                // Equality also catches a last run that goes beyond the final line, since the loop
                // stops with decoded above want in that case.
                EXPECT_EQ(decoded, want);
                // Nothing may follow the lines except, at 8 bits, the marker byte and 256 * 3
                // palette bytes, 769 in all.
                EXPECT_EQ(b.size(), i + (bpp == 8 ? 769 : 0));
                if (bpp == 8) {
                    EXPECT_EQ(b[i], 12);
                }
                const Rgb src = dib_to_rgb(dib);
                if (pcxtoppm) {
                    Rgb ref;
                    ASSERT_TRUE(decode_with("pcxtoppm", f, dir.path("r.ppm"), &ref));
                    EXPECT_EQ(ref.w, src.w);
                    EXPECT_EQ(ref.h, src.h);
                    EXPECT_EQ(ref.px, src.px);
                }
                // ImageMagick 6 misreads 1-bit and four-plane files, netpbm's as well.
                if (convert && bpp >= 8) {
                    Rgb ref;
                    ASSERT_TRUE(convert_to_pnm(f, dir.path("c.ppm"), &ref));
                    EXPECT_EQ(ref.w, src.w);
                    EXPECT_EQ(ref.h, src.h);
                    EXPECT_EQ(ref.px, src.px);
                }
                GlobalFree(dib);
            }
}

TEST(Pcx, WrittenBytes) {
    Prompts prompts;
    TempDir dir;
    // 100 x 10 at 1 bit: bytes per line 14, 10 scan lines.
    HGLOBAL one = make_dib(100, 10, 1, {{0, 0, 0, 0}, {255, 255, 255, 0}}, [](int, int) { return 0u; });
    std::string f = dir.path("a.pcx");
    PcxExportOptions raw;
    // Without run-length coding the file size follows from the header alone: 128 + 10 * 14 = 268
    // bytes.
    raw.rle = 0;
    ASSERT_EQ(WritePcxFile(f.c_str(), one, raw), 1);
    auto b = read_file(f);
    EXPECT_EQ(b[0], 10);
    EXPECT_EQ(b[1], 5);
    EXPECT_EQ(b[2], 0);
    EXPECT_EQ(b[66] | b[67] << 8, 14);
    EXPECT_EQ(b.size(), 128u + 10 * 14);
    EXPECT_EQ(b[12] | b[13] << 8, 640);
    // With RLE the same picture decodes to 10 lines of 14 bytes.
    f = dir.path("a2.pcx");
    ASSERT_EQ(WritePcxFile(f.c_str(), one, PcxExportOptions{}), 1);
    b = read_file(f);
    std::size_t decoded = 0;
    // This loop runs to the end of the file, so surplus bytes would raise the total. That works
    // because a 1-bit file has no palette behind its lines. The extra step inside skips the run's
    // value byte.
    for (std::size_t i = 128; i < b.size(); ++i) {
        if (b[i] >= 0xC0) {
            decoded += b[i] & 0x3F;
            ++i;
        } else {
            ++decoded;
        }
    }
    EXPECT_EQ(decoded, 10u * 14);
    HGLOBAL back = ReadPcxFile(f.c_str());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(dib_height(back), 10);
    GlobalFree(back);
    // A run of 100 equal bytes: FF v E5 v; a single 0xC5: C1 C5.
    HGLOBAL eight = make_dib(101, 1, 8, colours(256), [](int x, int) { return x < 100 ? 7u : 0xC5u; });
    // A run holds at most 63 bytes, so 100 splits into 63 (0xC0 + 63 = 0xFF) and 37 (0xC0 + 37 =
    // 0xE5). A lone 0xC5 has both top bits set and would read as a run length, so it needs a run
    // of one.
    f = dir.path("b.pcx");
    ASSERT_EQ(WritePcxFile(f.c_str(), eight, PcxExportOptions{}), 1);
    b = read_file(f);
    // 101 bytes are rounded up to an even 102.
    EXPECT_EQ(b[66] | b[67] << 8, 102);
    std::vector<std::uint8_t> start(b.begin() + 128, b.begin() + 134);
    EXPECT_EQ(start, (std::vector<std::uint8_t>{0xFF, 7, 0xE5, 7, 0xC1, 0xC5}));
    EXPECT_EQ(b[b.size() - 769], 12);
    // The file's palette stores red first, unlike RGBQUAD, so entry 7 starts 3 * 7 bytes in with
    // its red value.
    EXPECT_EQ(b[b.size() - 768 + 3 * 7], colours(256)[7].rgbRed);
    // Odd width at 24 bits: one zero fill byte after each plane line.
    HGLOBAL rgb = make_dib(3, 1, 24, {}, [](int, int) { return 0x102030u; });
    f = dir.path("c.pcx");
    ASSERT_EQ(WritePcxFile(f.c_str(), rgb, raw), 1);
    b = read_file(f);
    // Three pixels take 3 bytes a plane, rounded up to 4. The line then holds all red bytes, all
    // green and all blue, each group with its own fill byte.
    EXPECT_EQ(b[66] | b[67] << 8, 4);
    std::vector<std::uint8_t> line(b.begin() + 128, b.begin() + 140);
    EXPECT_EQ(line, (std::vector<std::uint8_t>{0x10, 0x10, 0x10, 0, 0x20, 0x20, 0x20, 0, 0x30, 0x30, 0x30, 0}));
    GlobalFree(one);
    GlobalFree(eight);
    GlobalFree(rgb);
}

// Makes a bare 128-byte header to which callers append picture data. The lower bounds at bytes 4
// to 7 stay zero, so the upper bounds are w - 1 and h - 1; width 8 is stored as 7. No argument is
// checked, which lets the cases below contradict themselves.
std::vector<std::uint8_t> pcx_header(int version, int enc, int bits, int planes, int w, int h, int bpl) {
    std::vector<std::uint8_t> b(128, 0);
    b[0] = 10;
    b[1] = BYTE(version);
    b[2] = BYTE(enc);
    b[3] = BYTE(bits);
    b[8] = BYTE(w - 1);
    b[9] = BYTE((w - 1) >> 8);
    b[10] = BYTE(h - 1);
    b[11] = BYTE((h - 1) >> 8);
    b[65] = BYTE(planes);
    b[66] = BYTE(bpl);
    b[67] = BYTE(bpl >> 8);
    return b;
}

// Each refusal is recognised by its message as well as by the null result, so a case that fails
// for another reason than intended is noticed. After the table come two pictures that read well
// but take their colours from a fallback.
TEST(Pcx, ReaderRefusalsAndPalettes) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        const char* message;  // null: a picture
    };
    std::vector<Case> cases;
    auto h1 = pcx_header(5, 0, 1, 1, 8, 2, 2);
    cases.push_back({"not pcx", std::vector<std::uint8_t>(200, 3), "No PCX- or SCR-File!"});
    // The first byte is a valid 10, but 50 bytes cannot hold the 128-byte header.
    cases.push_back({"short", std::vector<std::uint8_t>(50, 10), "Can't read PCX-File!"});
    {
        auto b = pcx_header(5, 0, 2, 1, 8, 2, 2);
        b.resize(200);
        cases.push_back({"2 bits", b, "Wrong colour-format!"});
    }
    {
        auto b = pcx_header(5, 0, 4, 1, 8, 2, 4);
        b.resize(200);
        cases.push_back({"4 bit one plane", b, "Unknown 4-Bit-format of PCX-File"});
    }
    {
        auto b = pcx_header(5, 0, 8, 1, 8, 2, 8);
        // Two lines of 8 bytes are followed by room for the whole table, so only the marker at
        // 144, set to 11 instead of 12, is wrong.
        b.resize(128 + 16 + 769);
        b[128 + 16] = 11;
        cases.push_back({"bad table id", b, "Wrong colortable-ID!"});
    }
    {
        auto b = pcx_header(5, 0, 8, 1, 8, 2, 8);
        // 700 bytes are fewer than the 769 that the table alone takes.
        b.resize(128 + 700);
        cases.push_back({"8 bit too short", b, "Can't read PCX-File!"});
    }
    {
        auto b = h1;
        b.push_back(0xFF);  // 2 lines of 2 bytes needed, one byte there
        cases.push_back({"missing lines", b, "Error decoding the PCX-File!"});
    }
    {
        // Eight 1-bit pixels need one byte a line, yet the header says 0.
        auto b = pcx_header(5, 1, 1, 1, 8, 2, 0);
        b.resize(300, 0xC1);
        cases.push_back({"bytes per line too small", b, "Error decoding the PCX-File!"});
    }
    {
        // The header is consistent, 60000 / 8 = 7500, and asks for 450 million bytes. The 172
        // bytes behind it make 86 runs of 63, only 5418 bytes.
        auto b = pcx_header(5, 1, 1, 1, 60000, 60000, 7500);
        b.resize(300, 0xFF);
        cases.push_back({"huge", b, "Error decoding the PCX-File!"});
    }
    {
        // The picture needs 4 lines of 2 bytes, so the first run of 63 already covers it; the rest
        // must be ignored without writing past the image.
        auto b = pcx_header(5, 1, 1, 1, 16, 4, 2);
        for (int i = 0; i < 400; ++i) b.push_back(0xFF), b.push_back(0x55);  // runs far past the picture
        cases.push_back({"long runs", b, nullptr});
    }
    for (auto& c : cases) {
        Prompts prompts;
        TempDir dir;
        std::string f = dir.path("x.pcx");
        write_file(f, c.bytes);
        HGLOBAL dib = ReadPcxFile(f.c_str());
        if (c.message) {
            EXPECT_EQ(dib, nullptr) << c.name;
            EXPECT_TRUE(prompts.saw(c.message)) << c.name << ": " << prompts.texts();
            // Every box raised on the way must carry this caption, not just the one with the
            // expected text.
            for (auto& box : prompts.boxes) EXPECT_EQ(box.caption, "System Error");
        } else {
            EXPECT_NE(dib, nullptr) << c.name << prompts.texts();
        }
        if (dib) GlobalFree(dib);
    }
    // Equal 1-bit colours read as black and white; version 3 at 4 bits gets
    // the fixed 16 colours.
    Prompts prompts;
    TempDir dir;
    auto b = pcx_header(5, 0, 1, 1, 8, 1, 2);
    // Header bytes 16 and 19 are the first components of colours 0 and 1. With the others zero,
    // both entries are the same colour, and the picture would be a single flat area if they were
    // used.
    b[16] = b[19] = 90;
    // Only the top bit is set, so pixel 0 has index 1 and reads white, while pixel 1 has index 0
    // and reads black.
    b.push_back(0x80);
    b.push_back(0);
    write_file(dir.path("e.pcx"), b);
    HGLOBAL dib = ReadPcxFile(dir.path("e.pcx").c_str());
    ASSERT_NE(dib, nullptr);
    EXPECT_EQ(dib_rgb(dib, 0, 0), 0xFFFFFFu);
    EXPECT_EQ(dib_rgb(dib, 1, 0), 0u);
    GlobalFree(dib);
    // Four planes of one bit: the first plane supplies the lowest index bit, so its 0x80 gives
    // pixel 0 the index 1. In the fixed colours that is dark blue.
    b = pcx_header(3, 0, 1, 4, 8, 1, 2);
    for (int k = 0; k < 4; ++k) b.push_back(k == 0 ? 0x80 : 0), b.push_back(0);  // pixel 0 = index 1
    write_file(dir.path("v3.pcx"), b);
    dib = ReadPcxFile(dir.path("v3.pcx").c_str());
    ASSERT_NE(dib, nullptr);
    EXPECT_EQ(dib_rgb(dib, 0, 0), 0x000080u);
    GlobalFree(dib);
}

// The coded data is one stream: a run may cover several lines, and the last
// line needs its bytes only up to its last plane's pixels.
TEST(Pcx, RunsCrossLinesAndTheLastLineMayEndEarly) {
    // 5 x 3 at 24 bits, 6 bytes a plane line: 18 a scan line, 54 in all; the
    // last line needs 6 + 6 + 5 of its bytes, 53 in all.
    const struct {
        // Number of bytes the single run supplies; 63 is the most that six bits can hold. 52 is
        // one short of the last blue pixel, 53 lacks only the final fill byte, and 63 has nine to
        // spare.
        int run;
        bool reads;
    } cases[] = {{54, true}, {53, true}, {52, false}, {63, true}};
    for (const auto& c : cases) {
        Prompts prompts;
        TempDir dir;
        auto b = pcx_header(5, 1, 8, 3, 5, 3, 6);
        b.push_back(BYTE(0xC0 | c.run));
        b.push_back(0x2A);
        write_file(dir.path("r.pcx"), b);
        HGLOBAL dib = ReadPcxFile(dir.path("r.pcx").c_str());
        EXPECT_EQ(dib != nullptr, c.reads) << c.run << " " << prompts.texts();
        if (dib) {
            // All 15 pixels are compared, so a run that stopped at a line's or plane's end would
            // show as a wrong colour further down.
            for (int y = 0; y < 3; ++y)
                for (int x = 0; x < 5; ++x) EXPECT_EQ(dib_rgb(dib, x, y), 0x2A2A2Au) << x << "," << y;
            GlobalFree(dib);
        } else {
            EXPECT_TRUE(prompts.saw("Error decoding the PCX-File!"));
        }
    }
    // Runs of single lines at 8 bits, a line of 4 bytes: 0xC6 fills a line and
    // a half, plain bytes go on from there.
    Prompts prompts;
    TempDir dir;
    auto b = pcx_header(5, 1, 8, 1, 4, 2, 4);
    // The run supplies 6 of the 8 bytes: four for the first line, two for the second, which 1 and
    // 2 then complete.
    for (BYTE v : {BYTE(0xC6), BYTE(9), BYTE(1), BYTE(2)}) b.push_back(v);
    // The table must follow the coded data directly and start with the marker 12, or the reader
    // refuses the 8-bit file.
    std::vector<std::uint8_t> pal(769, 0);
    pal[0] = 12;
    for (int i = 0; i < 256; ++i) pal[1 + 3 * std::size_t(i)] = BYTE(i);
    b.insert(b.end(), pal.begin(), pal.end());
    write_file(dir.path("e.pcx"), b);
    HGLOBAL dib = ReadPcxFile(dir.path("e.pcx").c_str());
    ASSERT_NE(dib, nullptr) << prompts.texts();
    // These are palette indices as stored, not colours.
    const std::uint32_t want[2][4] = {{9, 9, 9, 9}, {9, 9, 1, 2}};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(dib_pixel(dib, x, y), want[y][x]) << x << "," << y;
    GlobalFree(dib);
}

TEST(Pcx, ExportAndRefusedWrites) {
    Prompts prompts;
    TempDir dir;
    EXPECT_EQ(ExportPcxFile(dir.path("a.pcx").c_str(), nullptr), 0);
    EXPECT_TRUE(prompts.saw("no DIB available!"));
    HGLOBAL dib = picture(8, 8, 4);
    // The codec object outlives a test, so it is reset first; the depth of 4 checked afterwards
    // must then come from this export.
    pcxCodec().reset();
    EXPECT_EQ(ExportPcxFile(dir.path("a.pcx").c_str(), dib), 1);
    EXPECT_EQ(pcxCodec().options.bitCount, 4);
    // The directory "none" does not exist, so the file cannot be created.
    EXPECT_EQ(WritePcxFile(dir.path("none/a.pcx").c_str(), dib, PcxExportOptions{}), 0);
    EXPECT_TRUE(prompts.saw("can't create PCX-File!"));
    HGLOBAL sixteen = make_dib(8, 8, 16, {}, [](int, int) { return 0u; });
    write_file(dir.path("keep.pcx"), {1, 2, 3});
    EXPECT_EQ(WritePcxFile(dir.path("keep.pcx").c_str(), sixteen, PcxExportOptions{}), 0);
    EXPECT_TRUE(prompts.saw("Unknown color-format in DIB!"));
    // A refused depth must not cost the user the file already under that name: its three bytes are
    // unchanged.
    EXPECT_EQ(read_file(dir.path("keep.pcx")), (std::vector<std::uint8_t>{1, 2, 3}));
    // Just a.pcx and keep.pcx remain, so the failed writes left no partial or temporary file
    // behind.
    EXPECT_EQ(list_dir(dir.dir()).size(), 2u);
    GlobalFree(dib);
    GlobalFree(sixteen);
}

// Exported files are readable as any new file is; a replaced one keeps its
// permission bits.
TEST(Pcx, ExportedFilesHaveTheUsualModeAndReplacedOnesKeepTheirs) {
    Prompts prompts;
    TempDir dir;
    HGLOBAL dib = picture(8, 8, 8);
    const std::string f = dir.path("m.pcx");
    ASSERT_EQ(WritePcxFile(f.c_str(), dib, PcxExportOptions{}), 1) << prompts.texts();
    // The first write creates the file, so its mode is compared with that of any new file. The
    // mode is then changed by hand, and the second write has to keep it.
    EXPECT_EQ(testkit::file_mode(f), testkit::new_file_mode());
    ::chmod(f.c_str(), 0640);
    ASSERT_EQ(WritePcxFile(f.c_str(), dib, PcxExportOptions{}), 1) << prompts.texts();
    EXPECT_EQ(testkit::file_mode(f), 0640u);
    GlobalFree(dib);
}

// ---- TIFF -------------------------------------------------------------------------

TEST(Tiff, RoundTripsPerDepthAndCompression) {
    // Compression 1 is none, 5 is LZW and 32773 is PackBits.
    for (const Shape& s : kShapes)
        for (int comp : {1, 5, 32773}) {
            Prompts prompts;
            TempDir dir;
            // 1-bit pictures use plain black and white here, since the writer turns coloured ones
            // into 4-bit files and the depth check would fail.
            HGLOBAL dib = s.bpp == 1 ? make_dib(s.w, s.h, 1, {{0, 0, 0, 0}, {255, 255, 255, 0}},
                                                [](int x, int y) { return std::uint32_t((x ^ y) & 1); })
                                     : picture(s.w, s.h, s.bpp);
            TiffExportOptions opt;
            opt.compression = comp;
            opt.stripSizeKB = 0;  // one row per strip: many strips
            std::string f = dir.path("t.tif");
            ASSERT_EQ(WriteTiffFile(f.c_str(), dib, opt), 1) << prompts.texts();
            HGLOBAL back = ReadTiffFile(f.c_str());
            ASSERT_NE(back, nullptr) << prompts.texts();
            EXPECT_EQ(dib_bpp(back), s.bpp);
            EXPECT_EQ(dib_to_rgb(back).px, dib_to_rgb(dib).px) << s.w << "x" << s.h << "@" << s.bpp << " c" << comp;
            if (have_tool("tifftopnm")) {
                Rgb ref;
                ASSERT_TRUE(decode_with("tifftopnm", f, dir.path("r.pnm"), &ref));
                // Comparing with an outside reader catches errors that our writer and reader share
                // and that cancel out in the round trip.
                EXPECT_EQ(ref.px, dib_to_rgb(dib).px) << s.w << "x" << s.h << "@" << s.bpp << " c" << comp;
            }
            GlobalFree(dib);
            GlobalFree(back);
        }
}

// Encodes a long buffer, decodes it with room to spare, then with too little room, and finally
// feeds the decoder a bad code. The later parts depend on the coded data from the first.
TEST(Tiff, LzwCodersAgreeOnLongNoise) {
    std::vector<BYTE> in(70000);
    std::uint32_t seed = 7;
    for (auto& b : in) {
        // The unsigned arithmetic wraps at 32 bits, and the fixed seed makes the same buffer on
        // every run, so a failure can be repeated.
        seed = seed * 1664525u + 1013904223u;
        // About one byte in seven is noise and the others are 3. The input thus has both long
        // repeats and breaks, and it is long enough to fill the code table, whose codes have at
        // most 12 bits, more than once.
        b = BYTE((seed >> 24) % 7 == 0 ? seed >> 16 : 3);
    }
    std::vector<BYTE> coded;
    TiffLzwEncode(in.data(), in.size(), &coded);
    // The 10 extra bytes make the returned length meaningful: it has to come from the data, not
    // from the block's end.
    std::vector<BYTE> out(in.size() + 10);
    Prompts prompts;
    ASSERT_EQ(TiffLzwDecode(coded.data(), coded.size(), out.data(), out.size()), long(in.size()));
    out.resize(in.size());
    EXPECT_EQ(out, in);
    // A decoder's block is never overrun, however much the data holds, and
    // what fits is the start of the data.
    for (std::size_t size : {std::size_t(0), std::size_t(1), std::size_t(15), std::size_t(100), std::size_t(69999)}) {
        // One byte beyond the stated size holds 0xEE as a guard. With size 0 the guard is the only
        // byte, and the decoder must return 0 and leave it alone.
        std::vector<BYTE> small(size + 1, 0xEE);
        EXPECT_EQ(TiffLzwDecode(coded.data(), coded.size(), small.data(), size), long(size));
        EXPECT_TRUE(std::equal(small.begin(), small.begin() + long(size), in.begin())) << size;
        EXPECT_EQ(small[size], 0xEE) << size;
    }
    // Bad codes: a first code that is no root, a code past the next free one.
    const BYTE notRoot[] = {0x80, 0x40, 0x80};  // 256, 258 at 9 bits
    // Code 256 clears the table and 257 ends the data, so right after a clear only 0 to 255 or the
    // end can follow; 258 has no entry yet.
    EXPECT_EQ(TiffLzwDecode(notRoot, sizeof notRoot, out.data(), out.size()), -1);
    EXPECT_TRUE(prompts.saw("Wrong LZW-Code 258!")) << prompts.texts();
}

// Parses the file by hand instead of reading it back, so the strip layout is checked independently
// of our own reader.
TEST(Tiff, WrittenLayout) {
    Prompts prompts;
    TempDir dir;
    // Width 1000 at 8 bits, strip size 10 KB: 10 rows a strip; height 25: 3 strips.
    HGLOBAL dib = picture(1000, 25, 8);
    TiffExportOptions opt;
    // Without compression the byte counts are simply rows * 1000. A strip of 10 KB holds 10240 /
    // 1000 = 10 whole rows, which leaves 5 for the third.
    opt.compression = 1;
    std::string f = dir.path("s.tif");
    ASSERT_EQ(WriteTiffFile(f.c_str(), dib, opt), 1);
    if (have_tool("tiffinfo")) {
        std::string info = dir.path("info.txt");
        ASSERT_EQ(run("tiffinfo " + quote(f) + " > " + quote(info)), 0);
        auto text = read_file(info);
        std::string s(text.begin(), text.end());
        EXPECT_NE(s.find("Rows/Strip: 10"), std::string::npos) << s;
        EXPECT_NE(s.find("BRISOLAN.DLL V1.2"), std::string::npos) << s;
    }
    auto b = read_file(f);
    // The directory's offset is the little-endian 32-bit value at byte 4; the directory starts
    // with its entry count.
    std::uint32_t ifd = b[4] | b[5] << 8 | b[6] << 16 | std::uint32_t(b[7]) << 24;
    EXPECT_EQ(b[ifd] | b[ifd + 1] << 8, 20);
    // The directory has to begin on an even offset.
    EXPECT_EQ(ifd % 2, 0u);
    // Three strips of 10, 10 and 5 rows: StripByteCounts 10000, 10000, 5000.
    auto u32 = [&](std::size_t o) { return std::uint32_t(b[o] | b[o + 1] << 8 | b[o + 2] << 16) | std::uint32_t(b[o + 3]) << 24; };
    for (int e = 0; e < 20; ++e) {
        // Entries are 12 bytes each, behind the 2-byte count: tag (2), type (2), value count (4),
        // then the value or its offset (4).
        std::size_t at = ifd + 2 + 12 * std::size_t(e);
        if ((b[at] | b[at + 1] << 8) == 279) {
            EXPECT_EQ(u32(at + 4), 3u);
            // Three 32-bit counts do not fit the 4-byte value field, so it holds the offset of an
            // array elsewhere in the file.
            std::uint32_t arr = u32(at + 8);
            EXPECT_EQ(u32(arr), 10000u);
            EXPECT_EQ(u32(arr + 4), 10000u);
            EXPECT_EQ(u32(arr + 8), 5000u);
        }
        if ((b[at] | b[at + 1] << 8) == 278) {
            // A single value does fit, so the row count stands in the entry itself.
            EXPECT_EQ(b[at + 8] | b[at + 9] << 8, 10);
        }
    }
    GlobalFree(dib);
    // 24 bits: 19 entries.
    dib = picture(9, 9, 24);
    ASSERT_EQ(WriteTiffFile(f.c_str(), dib, opt), 1);
    b = read_file(f);
    // The same path was written again, so the bytes and the directory offset must be fetched anew
    // before the count is checked.
    ifd = b[4] | b[5] << 8 | b[6] << 16 | std::uint32_t(b[7]) << 24;
    EXPECT_EQ(b[ifd] | b[ifd + 1] << 8, 19);
    GlobalFree(dib);
}

// Palette entries span the full 16-bit range: black, white and a mid grey
// come back exactly from the reference readers and from our own.
TEST(Tiff, ColourMapKeepsFullIntensity) {
    Prompts prompts;
    TempDir dir;
    std::vector<RGBQUAD> pal(256, RGBQUAD{0, 0, 0, 0});
    pal[1] = RGBQUAD{255, 255, 255, 0};
    pal[2] = RGBQUAD{128, 128, 128, 0};
    // Blue comes first: this entry is red 255, green 200, blue 10. Three different components
    // reveal swapped channels, which the grey entries cannot.
    pal[3] = RGBQUAD{10, 200, 255, 0};
    // Only indices 0 to 3 occur, so all four chosen colours are visible in the picture.
    HGLOBAL dib = make_dib(12, 6, 8, pal, [](int x, int y) { return std::uint32_t((x + y) % 4); });
    for (unsigned compression : {1u, 5u, 32773u}) {
        SCOPED_TRACE(compression);
        TiffExportOptions opt;
        opt.compression = compression;
        std::string f = dir.path("p.tif");
        ASSERT_EQ(WriteTiffFile(f.c_str(), dib, opt), 1) << prompts.texts();
        // The map's white entry (index 1 of the red array) is 65535.
        auto b = read_file(f);
        std::uint32_t ifd = b[4] | b[5] << 8 | b[6] << 16 | std::uint32_t(b[7]) << 24;
        // Zero means not found: offset 0 is the file header, so it can never be the map's place.
        std::size_t map = 0;
        for (int e = 0; e < (b[ifd] | b[ifd + 1] << 8); ++e) {
            std::size_t at = ifd + 2 + 12 * std::size_t(e);
            // Tag 320 is the colour map: all reds, then all greens, then all blues, 16 bits each.
            // Red of entry 1 is therefore at map + 2 and red of entry 2 at map + 4.
            if ((b[at] | b[at + 1] << 8) == 320)
                map = b[at + 8] | b[at + 9] << 8 | b[at + 10] << 16 | std::size_t(b[at + 11]) << 24;
        }
        ASSERT_NE(map, 0u);
        EXPECT_EQ(b[map + 2] | b[map + 3] << 8, 65535);
        // Multiplying by 257 repeats the byte in both halves: 128 becomes 0x8080 and 255 becomes
        // 0xFFFF. A plain shift by 8 would give only 0xFF00 for white.
        EXPECT_EQ(b[map + 4] | b[map + 5] << 8, 128 * 257);
        const Rgb src = dib_to_rgb(dib);
        HGLOBAL back = ReadTiffFile(f.c_str());
        ASSERT_NE(back, nullptr) << prompts.texts();
        EXPECT_EQ(dib_to_rgb(back).px, src.px);
        GlobalFree(back);
        if (have_tool("tifftopnm")) {
            Rgb ref;
            ASSERT_TRUE(decode_with("tifftopnm", f, dir.path("r.pnm"), &ref));
            EXPECT_EQ(ref.px, src.px);
        }
        if (have_tool("convert-im6.q16")) {
            Rgb ref;
            ASSERT_TRUE(convert_to_pnm(f, dir.path("c.ppm"), &ref));
            EXPECT_EQ(ref.px, src.px);
        }
    }
    GlobalFree(dib);
}

TEST(Tiff, ColouredOneBitBecomesFourBitPalette) {
    Prompts prompts;
    TempDir dir;
    // With blue listed first, entry 0 is red and entry 1 is blue; even columns are red, odd ones
    // blue.
    HGLOBAL dib = make_dib(10, 4, 1, {{0, 0, 255, 0}, {255, 0, 0, 0}}, [](int x, int) { return std::uint32_t(x & 1); });
    TiffExportOptions opt;
    std::string f = dir.path("c.tif");
    ASSERT_EQ(WriteTiffFile(f.c_str(), dib, opt), 1);
    EXPECT_TRUE(prompts.saw("1-Bit-DIB contains colors!\n4-Bit-TIFF-grafic will be created!"));
    // The writer changes the caller's options, so opt no longer describes the depth asked for and
    // should not be reused as if it did.
    EXPECT_EQ(opt.bitCount, 4);
    HGLOBAL back = ReadTiffFile(f.c_str());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(dib_bpp(back), 4);
    EXPECT_EQ(dib_rgb(back, 0, 0), 0xFF0000u);
    EXPECT_EQ(dib_rgb(back, 1, 0), 0x0000FFu);
    GlobalFree(dib);
    GlobalFree(back);
}

TEST(Tiff, CcittWritesNothing) {
    Prompts prompts;
    TempDir dir;
    // Black and white only, so the change to 4 bits does not come into play and the compression
    // alone decides the outcome.
    HGLOBAL dib = make_dib(8, 8, 1, {{0, 0, 0, 0}, {255, 255, 255, 0}}, [](int, int) { return 1u; });
    TiffExportOptions opt;
    opt.compression = 2;
    write_file(dir.path("k.tif"), {9, 9});
    EXPECT_EQ(WriteTiffFile(dir.path("k.tif").c_str(), dib, opt), 0);
    // Two messages at least: the first gives the reason, the last reports that saving failed.
    // Their order is part of the check.
    ASSERT_GE(prompts.boxes.size(), 2u);
    EXPECT_EQ(prompts.boxes[0].text, "CCITT-compressing not supported!");
    EXPECT_EQ(prompts.boxes.back().text, "Error saving TIFF-Data!");
    // The earlier file survives the failed write, and the directory count that follows shows no
    // leftover beside it.
    EXPECT_EQ(read_file(dir.path("k.tif")), (std::vector<std::uint8_t>{9, 9}));
    EXPECT_EQ(list_dir(dir.dir()).size(), 1u);
    GlobalFree(dib);
}

TEST(Tiff, ReferenceFilesBigEndianPredictorAndRefusals) {
    // The inputs are made by outside tools, so without them there is nothing to read and the test
    // is skipped, not failed.
    if (!have_tool("pnmtotiff") || !have_tool("tiffcp")) GTEST_SKIP() << "netpbm/libtiff tools missing";
    Prompts prompts;
    TempDir dir;
    // The factors keep red and green within a byte: at most 18 * 13 = 234 and 10 * 20 = 200.
    Rgb pic = make_rgb(19, 11, [](int x, int y) { return std::uint32_t((x * 13) << 16 | (y * 20) << 8 | (x * y & 255)); });
    write_file(dir.path("s.ppm"), make_ppm(pic));
    Rgb grey = pic;
    // Copies the low byte, blue, into all three channels: 0x123456 becomes 0x565656.
    for (auto& c : grey.px) c = (c & 255) * 0x010101u;
    write_file(dir.path("g.ppm"), make_ppm(grey));
    ASSERT_EQ(run("pnmtotiff -truecolor " + quote(dir.path("s.ppm")) + " > " + quote(dir.path("s.tif"))), 0);
    ASSERT_EQ(run("ppmtopgm " + quote(dir.path("g.ppm")) + " | pnmtotiff > " + quote(dir.path("g.tif"))), 0);
    struct Variant {
        // Options for tiffcp: -B and -L choose big- or little-endian order, -c the compression,
        // with :2 for the horizontal predictor, and -r the rows per strip. With 3 rows a strip,
        // the 11-row picture ends in a strip of only 2.
        const char* args;
        const char* src;
        const Rgb* expect;
    } variants[] = {
        {"-B -c none", "s.tif", &pic},     {"-B -c lzw:2", "s.tif", &pic},  {"-L -c packbits", "s.tif", &pic},
        {"-c lzw:2 -r 3", "g.tif", &grey}, {"-B -c lzw -r 1", "g.tif", &grey},
    };
    for (auto& v : variants) {
        std::string out = dir.path("v.tif");
        ASSERT_EQ(run(std::string("tiffcp ") + v.args + " " + quote(dir.path(v.src)) + " " + quote(out)), 0) << v.args;
        HGLOBAL dib = ReadTiffFile(out.c_str());
        ASSERT_NE(dib, nullptr) << v.args << prompts.texts();
        EXPECT_EQ(dib_to_rgb(dib).px, v.expect->px) << v.args;
        GlobalFree(dib);
        // Removed so that the next variant cannot pick up this one's output.
        std::remove(out.c_str());
    }
    // 4 bits with a predictor is refused.
    ASSERT_EQ(run("ppmtopgm " + quote(dir.path("g.ppm")) + " | pnmquant 16 2>/dev/null | pnmtotiff -predictor 2 -lzw " +
                  "> " + quote(dir.path("p4.tif"))),
              0);
    // The predictor at 8 bits, in contrast, has to be readable.
    ASSERT_EQ(run("tiffcp -c lzw:2 " + quote(dir.path("g.tif")) + " " + quote(dir.path("p8.tif"))), 0);
    HGLOBAL ok = ReadTiffFile(dir.path("p8.tif").c_str());
    EXPECT_NE(ok, nullptr);
    if (ok) GlobalFree(ok);
}

// Builds small directories by hand and expects a null result with a particular message for each.
// None of them may crash the reader or make it read outside the file.
TEST(Tiff, HostileDirectories) {
    auto le16 = [](std::vector<std::uint8_t>& b, unsigned v) { b.push_back(BYTE(v)), b.push_back(BYTE(v >> 8)); };
    auto le32 = [&](std::vector<std::uint8_t>& b, std::uint32_t v) { le16(b, v & 0xFFFF), le16(b, v >> 16); };
    // Writes a little-endian header with the directory at byte 8, the given entries of tag, type,
    // count and value, a zero for no further directory, and pad bytes of 0x55. Strips placed at
    // offset 8 overlap the directory, which does no harm: they only have to lie within the file.
    auto tiff = [&](std::vector<std::array<std::uint32_t, 4>> entries, std::size_t pad) {
        std::vector<std::uint8_t> b = {'I', 'I', 42, 0, 8, 0, 0, 0};
        le16(b, unsigned(entries.size()));
        for (auto& e : entries) {
            le16(b, e[0]);
            le16(b, e[1]);
            le32(b, e[2]);
            // Type 3 is a 16-bit value. A single one occupies the first half of the 4-byte field,
            // and the rest is filled with zero.
            if (e[1] == 3 && e[2] == 1) le16(b, e[3]), le16(b, 0);
            else le32(b, e[3]);
        }
        le32(b, 0);
        b.resize(b.size() + pad, 0x55);
        return b;
    };
    using E = std::array<std::uint32_t, 4>;
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        const char* message;
    };
    // Tags used: 256 width, 257 height, 258 bits, 259 compression, 262 colour model, 273 strip
    // offsets, 277 samples, 278 rows per strip, 279 strip byte counts. "strip array short" has 8
    // rows at 2 a strip and so needs four strips but lists one. "palette 1 bit" omits 258, whose
    // default is 1. "short strip" has 10 of 64 bytes. "huge" needs 3.6 billion bytes, too many for
    // a signed 32-bit number; "largest size" needs 4294836225, just below 2 to the power 32.
    std::vector<Case> cases = {
        {"no tiff", {'X', 'X', 42, 0, 8, 0, 0, 0}, "no TIFF-File!"},
        {"wrong id", {'I', 'I', 43, 0, 8, 0, 0, 0}, "Wrong TIFF-ID!"},
        {"no ifd", {'I', 'I', 42, 0, 0, 0, 0, 0}, "no IFD!"},
        {"ifd outside", {'I', 'I', 42, 0, 0xFF, 0xFF, 0, 0}, "TIFF-data not available!"},
        {"no strips", tiff({E{256, 3, 1, 8}, E{257, 3, 1, 8}}, 64), "TIFF-data not available!"},
        {"strip outside", tiff({E{256, 3, 1, 8}, E{257, 3, 1, 8}, E{258, 3, 1, 8}, E{273, 4, 1, 100000}, E{279, 4, 1, 64}}, 64),
         "TIFF-data not available!"},
        {"strip array short",
         tiff({E{256, 3, 1, 8}, E{257, 3, 1, 8}, E{258, 3, 1, 8}, E{278, 3, 1, 2}, E{273, 4, 1, 8}, E{279, 4, 1, 64}}, 64),
         "TIFF-data not available!"},
        {"palette without map",
         tiff({E{256, 3, 1, 8}, E{257, 3, 1, 8}, E{258, 3, 1, 8}, E{262, 3, 1, 3}, E{273, 4, 1, 8}, E{279, 4, 1, 64}}, 64),
         "TIFF-data not available!"},
        {"palette 1 bit",
         tiff({E{256, 3, 1, 8}, E{257, 3, 1, 8}, E{262, 3, 1, 3}, E{273, 4, 1, 8}, E{279, 4, 1, 8}}, 64),
         "Wrong color-format in TIFF-File!"},
        {"cmyk", tiff({E{256, 3, 1, 8}, E{257, 3, 1, 8}, E{258, 3, 1, 8}, E{262, 3, 1, 5}, E{273, 4, 1, 8}, E{279, 4, 1, 64}}, 64),
         "not supported!"},
        {"four samples",
         tiff({E{256, 3, 1, 8}, E{257, 3, 1, 8}, E{277, 3, 1, 4}, E{262, 3, 1, 2}, E{273, 4, 1, 8}, E{279, 4, 1, 64}}, 64),
         "Wrong color-format in TIFF-File!"},
        {"fax", tiff({E{256, 3, 1, 8}, E{257, 3, 1, 8}, E{259, 3, 1, 3}, E{273, 4, 1, 8}, E{279, 4, 1, 8}}, 64),
         "Group 3 Fax-format no supported!"},
        {"short strip",
         tiff({E{256, 3, 1, 8}, E{257, 3, 1, 8}, E{258, 3, 1, 8}, E{262, 3, 1, 1}, E{273, 4, 1, 8}, E{279, 4, 1, 10}}, 64),
         "Error decoding TIFF-File!"},
        {"huge", tiff({E{256, 4, 1, 60000}, E{257, 4, 1, 60000}, E{258, 3, 1, 8}, E{262, 3, 1, 1}, E{273, 4, 1, 8}, E{279, 4, 1, 10}}, 64),
         "TIFF-data not available!"},
        {"largest size", tiff({E{256, 4, 1, 65535}, E{257, 4, 1, 65535}, E{258, 3, 1, 8}, E{262, 3, 1, 1}, E{273, 4, 1, 8}, E{279, 4, 1, 10}}, 64),
         "TIFF-data not available!"},
    };
    for (auto& c : cases) {
        Prompts prompts;
        TempDir dir;
        write_file(dir.path("h.tif"), c.bytes);
        HGLOBAL dib = ReadTiffFile(dir.path("h.tif").c_str());
        EXPECT_EQ(dib, nullptr) << c.name;
        // The message is checked too, because a null result alone would not show which test in the
        // reader stopped the file.
        EXPECT_TRUE(prompts.saw(c.message)) << c.name << ": " << prompts.texts();
        if (dib) GlobalFree(dib);
    }
}

}  // namespace
