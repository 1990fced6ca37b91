// JPEG reading through the converter class, the export call, and the export
// front end with its four input readers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "codecs/CJpegGroup2Bmp.h"
#include "codecs/jpeg_export.h"
#include "test_support.h"

using namespace ct;

namespace {

// What a JPEG file's markers say.
struct JpegInfo {
    // Turns true only at a frame header, so the density and table fields can already be filled
    // while this is still false.
    bool ok = false;
    int sof = -1;  // 0xC0 baseline, 0xC2 progressive
    int width = 0, height = 0, components = 0;
    // Stays -1 when no JFIF segment was seen, which differs from a unit of 0 read from the file.
    int unit = -1, xdensity = -1, ydensity = -1;
    int dqt0 = -1;  // first value of table 0
};

// Walks the segments from just behind the start marker and returns at the first frame header. It
// therefore never enters compressed scan data, where the marker and length steps would no longer
// hold. Density and table 0 are picked up only if their segments come before the frame header.
JpegInfo jpeg_info(const std::vector<std::uint8_t>& b) {
    JpegInfo info;
    if (b.size() < 4 || b[0] != 0xFF || b[1] != 0xD8) return info;
    std::size_t i = 2;
    while (i + 4 <= b.size()) {
        if (b[i] != 0xFF) return info;
        int m = b[i + 1];
        std::size_t len = std::size_t(b[i + 2] << 8 | b[i + 3]);
        const std::uint8_t* p = &b[i + 4];
        // Segments that claim more bytes than the file holds end the walk before their contents
        // are read, with ok still false.
        if (i + 2 + len > b.size()) return info;
        // The length counts its own two bytes, so 14 leaves p[0] to p[11], and p[11] is the last
        // byte read below.
        if (m == 0xE0 && len >= 14 && std::memcmp(p, "JFIF", 4) == 0) {
            info.unit = p[7];
            info.xdensity = p[8] << 8 | p[9];
            info.ydensity = p[10] << 8 | p[11];
        } else if (m == 0xDB && info.dqt0 < 0 && (p[0] & 15) == 0) {
            // The low four bits of p[0] are the table number, so p[1] is the first value of table
            // 0. The dqt0 < 0 test keeps the first definition if a later segment repeats it.
            info.dqt0 = p[1];
        } else if (m == 0xC0 || m == 0xC1 || m == 0xC2) {
            info.sof = m;
            info.height = p[1] << 8 | p[2];
            info.width = p[3] << 8 | p[4];
            info.components = p[5];
            info.ok = true;
            return info;
        }
        // The length leaves out the two marker bytes, hence the extra 2.
        i += 2 + len;
    }
    return info;
}

// Builds a BMP in memory with h rows of pixels. A nonzero height goes into the header in place of
// h without changing the rows, so a test can declare -4 or 60000 rows over ordinary data. Only 8
// bits per pixel gets a palette; depths other than 24 are laid out with one byte per pixel.
std::vector<std::uint8_t> bmp_file(int w, int h, int bpp, int headerSize = 40, int compression = 0, int xppm = 2953,
                                   int yppm = 2953, int height = 0) {
    // Rows are padded to a multiple of four bytes: 33 pixels at 24 bits need 99 bytes and take
    // 100.
    int stride = ((w * (bpp == 24 ? 3 : 1)) + 3) & ~3;
    int colors = bpp == 8 ? 256 : 0;
    // The 12-byte header goes with three-byte palette entries, the longer ones with four-byte
    // entries.
    int entry = headerSize == 12 ? 3 : 4;
    std::vector<std::uint8_t> b;
    auto u16 = [&](int v) { b.push_back(BYTE(v)), b.push_back(BYTE(v >> 8)); };
    // Writes the low half first, giving little-endian order. A negative value comes out in two's
    // complement: -4 becomes FC FF FF FF.
    auto u32 = [&](std::int64_t v) { u16(int(v & 0xFFFF)), u16(int((v >> 16) & 0xFFFF)); };
    // Where the pixels start: 14 + 40 + 256 * 4 = 1078 for an 8-bit picture with the default
    // header.
    int off = 14 + headerSize + colors * entry;
    b.push_back('B');
    b.push_back('M');
    u32(off + stride * h);
    u32(0);
    u32(off);
    u32(headerSize);
    if (headerSize == 12) {
        u16(w), u16(h), u16(1), u16(bpp);
    } else {
        // The comma operator runs these calls from left to right, which keeps the fields in file
        // order. They complete the first 40 header bytes; a longer header is then filled with
        // zeros up to its declared size, so the pixel offset stays right.
        u32(w), u32(height ? height : h), u16(1), u16(bpp), u32(compression), u32(stride * h), u32(xppm), u32(yppm),
            u32(0), u32(0);
        while (int(b.size()) < 14 + headerSize) b.push_back(0);
    }
    for (int i = 0; i < colors; ++i) {
        b.push_back(BYTE(i));          // blue
        b.push_back(BYTE(255 - i));    // green
        b.push_back(BYTE(i / 2));      // red
        if (entry == 4) b.push_back(0);
    }
    // x counts bytes, not pixels, so byte 3 of row 1 is 3 + 2 * 1 = 5. Padding bytes are zero.
    // With a positive height, row 0 here is the bottom of the picture.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < stride; ++x) b.push_back(BYTE(x < w * (bpp == 24 ? 3 : 1) ? (x + 2 * y) : 0));
    return b;
}

// Works on its own copy, so the caller's bytes stay whole. An n above the size would append zeros
// instead of cutting.
std::vector<std::uint8_t> cut_bytes(std::vector<std::uint8_t> b, std::size_t n) {
    b.resize(n);
    return b;
}

// Calls the front end in this process as a command line would. The argument strings are copied
// because argv needs writable characters, and the copy must outlive the call. The closing null
// pointer is not part of the count.
int cjpeg(const std::vector<std::string>& args) {
    std::vector<std::string> copy = args;
    std::vector<char*> argv;
    for (auto& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    return RunCjpeg(int(copy.size()), argv.data());
}

// Saves src under the given name and converts it to out.jpg in the same folder, so a second call
// in one test replaces the first result. The name matters as well as the bytes: DensityRules gets
// different densities from the same picture under .TMB and .bmp.
int cjpeg_file(TempDir& dir, const std::vector<std::uint8_t>& src, const std::string& name, int quality = 90,
               const std::vector<std::string>& extra = {}) {
    write_file(dir.path(name), src);
    std::vector<std::string> args = {"cjpeg", "-quality", std::to_string(quality)};
    args.insert(args.end(), extra.begin(), extra.end());
    args.push_back(dir.path(name));
    args.push_back(dir.path("out.jpg"));
    return cjpeg(args);
}

// Does not check whether the decoder succeeded; callers notice a failure through the size or
// pixels of the result.
Rgb decode_reference(TempDir& dir, const std::string& jpg) {
    Rgb r;
    decode_with("jpegtopnm", jpg, dir.path("ref.pnm"), &r);
    return r;
}

// Compares sizes first, because the loop uses one index for both pixel lists. The limit applies to
// each channel separately and is inclusive: at 24, values 100 and 124 pass, 100 and 125 do not.
bool close_to(const Rgb& a, const Rgb& b, int tolerance) {
    if (a.w != b.w || a.h != b.h) return false;
    for (std::size_t i = 0; i < a.px.size(); ++i)
        for (int s = 0; s < 24; s += 8)
            if (std::abs(int((a.px[i] >> s) & 255) - int((b.px[i] >> s) & 255)) > tolerance) return false;
    return true;
}

TEST(Cjpeg, TrueColourBmpAtQuality90) {
    Prompts prompts;
    TempDir dir;
    ASSERT_EQ(cjpeg_file(dir, bmp_file(33, 17, 24), "a.bmp"), 1) << prompts.texts();
    auto out = read_file(dir.path("out.jpg"));
    JpegInfo info = jpeg_info(out);
    ASSERT_TRUE(info.ok);
    EXPECT_EQ(info.sof, 0xC0);
    EXPECT_EQ(info.width, 33);
    EXPECT_EQ(info.height, 17);
    EXPECT_EQ(info.components, 3);
    EXPECT_EQ(info.unit, 2);  // 2953 pixels per metre: 29 dots per centimetre
    EXPECT_EQ(info.xdensity, 29);
    EXPECT_EQ(info.dqt0, 3);  // luminance table at quality 90: 16 * 20 / 100
    EXPECT_TRUE(prompts.boxes.empty()) << prompts.texts();
    if (have_tool("jpegtopnm") && have_tool("bmptopnm")) {
        Rgb src;
        ASSERT_TRUE(decode_with("bmptopnm", dir.path("a.bmp"), dir.path("a.ppm"), &src));
        // The source bytes reach at most 98 + 2 * 16 = 130, so none wraps at 256 and the picture
        // is a smooth ramp. That keeps the JPEG loss well within a limit of 40.
        EXPECT_TRUE(close_to(decode_reference(dir, dir.path("out.jpg")), src, 40));
    }
}

TEST(Cjpeg, ReadersAndTheirPictures) {
    if (!have_tool("jpegtopnm")) GTEST_SKIP() << "jpegtopnm missing";
    // The largest values are 11 * 20 = 220 and 8 * 25 = 200, so neither channel spills into its
    // neighbour.
    Rgb pic = make_rgb(12, 9, [](int x, int y) { return std::uint32_t((x * 20) << 16 | (y * 25) << 8 | 128); });
    struct Case {
        const char* name;
        const char* command;  // from src.ppm to the file
        int components;
    } cases[] = {
        {"p.ppm", "cat", 3},
        {"g.pgm", "ppmtopgm", 1},
        {"t.tga", "ppmtotga -rgb", 3},
        {"r.tga", "ppmtotga -rgb -norle", 3},
        {"m.tga", "ppmtotga -cmap", 3},
        {"y.tga", "ppmtopgm | ppmtotga -mono", 1},
        {"i.gif", "pamtogif -interlace", 3},
        {"n.gif", "pamtogif", 3},
        {"b.bmp", "ppmtobmp", 3},
        {"o.bmp", "ppmtobmp -os2", 3},
        {"c.bmp", "ppmtobmp -bpp 8", 3},
        {"a.pgm", "ppmtopgm | pnmtoplainpnm", 1},
        {"a.ppm", "pnmtoplainpnm", 3},
        {"k.ppm", "pnmtoplainpnm | sed '1a # a comment line'", 3},
    };
    for (auto& c : cases) {
        Prompts prompts;
        TempDir dir;
        write_file(dir.path("src.ppm"), make_ppm(pic));
        std::string src = dir.path(c.name);
        // The parentheses make both redirections apply to the whole pipeline. A picture the local
        // tools can't produce is skipped, not failed.
        if (run("(" + std::string(c.command) + ") < " + quote(dir.path("src.ppm")) + " > " + quote(src)) != 0) continue;
        std::vector<std::string> args = {"cjpeg", "-quality", "95"};
        // Only the grey Targa gets the switch; the colour ones must be recognised without it.
        if (std::string(c.name).find(".tga") != std::string::npos && c.components == 1) args.push_back("-targa");
        args.push_back(src);
        args.push_back(dir.path("out.jpg"));
        ASSERT_EQ(cjpeg(args), 1) << c.name << prompts.texts();
        JpegInfo info = jpeg_info(read_file(dir.path("out.jpg")));
        EXPECT_EQ(info.components, c.components) << c.name;
        Rgb want = pic;
        if (c.components == 1) {
            // The expected grey comes from the same tool that made the grey sources, so rounding
            // in the colour conversion is not counted as JPEG error.
            run("ppmtopgm < " + quote(dir.path("src.ppm")) + " > " + quote(dir.path("g.ppm")));
            parse_pnm(read_file(dir.path("g.ppm")), &want);
        }
        EXPECT_TRUE(close_to(decode_reference(dir, dir.path("out.jpg")), want, 24)) << c.name;
    }
}

TEST(Cjpeg, MessagesAndRefusals) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        const char* box;  // null: no box
    };
    std::vector<std::uint8_t> gifCorrupt = {'G', 'I', 'F', '8', '9', 'a', 4, 0, 4, 0, 0x80, 0, 0, 0, 0, 0, 255, 255, 255,
                                            ',', 0, 0, 0, 0, 4, 0, 4, 0, 0, 2, 2, 0xCC, 0x01, 0, ';'};
    // Each entry must fail with its own message. Some lie only in the header: "bmp too big"
    // declares 60000 rows and supplies one. "bmp rows missing" is cut at 200 bytes, which leaves
    // 146 bytes of pixels behind the 54-byte header, little more than one 120-byte row.
    std::vector<Case> cases = {
        {"unknown first byte", {'X', 1, 2, 3}, "Unrecognized input file format --- perhaps you need -targa"},
        {"empty", {}, "Empty input file"},
        {"bmp header 108", bmp_file(4, 4, 24, 108), "Invalid BMP file: bad header length"},
        {"bmp rle", bmp_file(4, 4, 8, 40, 1), "Sorry, compressed BMPs not yet supported"},
        {"bmp 16 bit", bmp_file(4, 4, 16), "Only 8- and 24-bit BMP files are supported"},
        {"bmp negative height", bmp_file(4, 4, 24, 40, 0, 1, 1, -4), "Invalid BMP file: bad header length"},
        {"bmp rows missing", cut_bytes(bmp_file(40, 40, 24), 200), "Premature end of input file"},
        {"bmp too big", bmp_file(1, 1, 24, 40, 0, 1, 1, 60000), "Premature end of input file"},
        {"gif corrupt", gifCorrupt, "Corrupt data in GIF file"},
        {"gif no image", {'G', 'I', 'F', '8', '9', 'a', 4, 0, 4, 0, 0, 0, 0, ';'}, "Too few images in GIF file"},
        {"gif code size", {'G', 'I', 'F', '8', '9', 'a', 4, 0, 4, 0, 0, 0, 0, ',', 0, 0, 0, 0, 4, 0, 4, 0, 0, 12},
         "Bogus GIF codesize 12"},
        {"ppm not", {'P', '7', ' ', '1', ' ', '1', ' ', '1', ' '}, "Not a PPM file"},
        {"ppm text", {'P', '6', ' ', 'x'}, "Nonnumeric data in PPM file"},
        {"ppm max", {'P', '5', ' ', '1', ' ', '1', ' ', '7', '0', '0', '0', '0', ' ', 0, 0}, "Not a PPM file"},
        {"targa interlaced", {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2, 0, 24, 0x40}, "Invalid or unsupported Targa file"},
        {"targa map", {0, 1, 1, 0, 0, 1, 1, 16, 0, 0, 0, 0, 2, 0, 2, 0, 8, 0}, "Unsupported Targa colormap format"},
    };
    for (auto& c : cases) {
        // A new recorder and folder for each case, so the counts of one box and one file below
        // belong to this case alone.
        Prompts prompts;
        TempDir dir;
        EXPECT_EQ(cjpeg_file(dir, c.bytes, "in.dat"), 0) << c.name;
        ASSERT_EQ(prompts.boxes.size(), 1u) << c.name << prompts.texts();
        EXPECT_EQ(prompts.boxes[0].text, c.box) << c.name;
        EXPECT_EQ(prompts.boxes[0].caption, "Jpeg-Message");
        EXPECT_FALSE(file_exists(dir.path("out.jpg"))) << c.name;
        // The one remaining entry is the source that cjpeg_file wrote.
        EXPECT_EQ(list_dir(dir.dir()).size(), 1u) << c.name;  // no temporary left
    }
}

TEST(Cjpeg, UsageErrorsAndFiles) {
    Prompts prompts;
    TempDir dir;
    write_file(dir.path("a.bmp"), bmp_file(8, 8, 24));
    const std::string in = dir.path("a.bmp"), out = dir.path("o.jpg");
    // Bad switches and files that can't be opened return 0 without a message box, unlike bad
    // picture contents, which return 0 and show one. None of these calls may create the target.
    EXPECT_EQ(cjpeg({"cjpeg", "-quality", "x9", in, out}), 0);
    EXPECT_EQ(cjpeg({"cjpeg", "-quality", "90", in}), 0);
    EXPECT_EQ(cjpeg({"cjpeg", "-bogus", in, out}), 0);
    EXPECT_EQ(cjpeg({"cjpeg", "-arithmetic", in, out}), 0);
    EXPECT_EQ(cjpeg({"cjpeg", "-sample", "5x1", in, out}), 0);
    EXPECT_EQ(cjpeg({"cjpeg", "-qslots", "4", in, out}), 0);
    EXPECT_EQ(cjpeg({"cjpeg", dir.path("missing.bmp"), out}), 0);
    EXPECT_EQ(cjpeg({"cjpeg", in, dir.path("no/such/folder.jpg")}), 0);
    EXPECT_TRUE(prompts.boxes.empty()) << prompts.texts();
    EXPECT_FALSE(file_exists(out));
    // An existing target stays when the conversion fails.
    write_file(out, {1, 2, 3});
    write_file(dir.path("bad.bmp"), {'B', 'M', 0});
    EXPECT_EQ(cjpeg({"cjpeg", dir.path("bad.bmp"), out}), 0);
    EXPECT_EQ(read_file(out), (std::vector<std::uint8_t>{1, 2, 3}));
    // Switches that work: abbreviations, progressive, grey, outfile.
    EXPECT_EQ(cjpeg({"cjpeg", "-q", "50", "-prog", "-gr", "-opt", "-dct", "float", "-outf", out, in}), 1);
    JpegInfo info = jpeg_info(read_file(out));
    EXPECT_EQ(info.sof, 0xC2);
    EXPECT_EQ(info.components, 1);
}

TEST(Cjpeg, QuantTablesScansAndSlots) {
    Prompts prompts;
    TempDir dir;
    write_file(dir.path("a.bmp"), bmp_file(16, 16, 24));
    // The leading comment line checks that the table reader skips it.
    std::string tables = "# one table\n";
    for (int i = 0; i < 64; ++i) tables += std::to_string(7) + (i % 8 == 7 ? "\n" : " ");
    write_file(dir.path("q.txt"), std::vector<std::uint8_t>(tables.begin(), tables.end()));
    const std::string in = dir.path("a.bmp"), out = dir.path("o.jpg");
    // Quality 50 scales tables by 100 percent in libjpeg, so the 7 from the file arrives
    // unchanged. Another quality would need another expected value.
    ASSERT_EQ(cjpeg({"cjpeg", "-quality", "50", "-qtables", dir.path("q.txt"), "-qslots", "0", in, out}), 1)
        << prompts.texts();
    EXPECT_EQ(jpeg_info(read_file(out)).dqt0, 7);
    std::string bad = "1 2 3 x";
    write_file(dir.path("bad.txt"), std::vector<std::uint8_t>(bad.begin(), bad.end()));
    EXPECT_EQ(cjpeg({"cjpeg", "-qtables", dir.path("bad.txt"), in, out}), 0);
    // The first scan carries the DC coefficients of all three components, the others coefficients
    // 1 to 63 of one component each. Splitting the spectrum this way makes the file progressive
    // without -progressive.
    std::string scans = "0 1 2: 0 0 0 0;\n0: 1 63 0 0;\n1: 1 63 0 0;\n2: 1 63 0 0;\n";
    write_file(dir.path("s.txt"), std::vector<std::uint8_t>(scans.begin(), scans.end()));
    ASSERT_EQ(cjpeg({"cjpeg", "-scans", dir.path("s.txt"), in, out}), 1) << prompts.texts();
    EXPECT_EQ(jpeg_info(read_file(out)).sof, 0xC2);
    // Five components in one scan; JPEG allows at most four.
    std::string badScans = "0 1 2 3 4;\n";
    write_file(dir.path("s2.txt"), std::vector<std::uint8_t>(badScans.begin(), badScans.end()));
    EXPECT_EQ(cjpeg({"cjpeg", "-scans", dir.path("s2.txt"), in, out}), 0);
    EXPECT_EQ(cjpeg({"cjpeg", "-sample", "2x2,1x1", in, out}), 1);
}

TEST(Cjpeg, DensityRules) {
    Prompts prompts;
    TempDir dir;
    // Below 100 pixels per metre there is no density; a thumbnail copy keeps
    // libjpeg's default whatever its fields hold.
    ASSERT_EQ(cjpeg_file(dir, bmp_file(8, 8, 24, 40, 0, 50, 3000), "a.bmp"), 1);
    JpegInfo info = jpeg_info(read_file(dir.path("out.jpg")));
    EXPECT_EQ(info.unit, 0);
    EXPECT_EQ(info.xdensity, 1);
    ASSERT_EQ(cjpeg_file(dir, bmp_file(8, 8, 24, 40, 0, 12800, 9600), "b.TMB"), 1);
    info = jpeg_info(read_file(dir.path("out.jpg")));
    EXPECT_EQ(info.unit, 0);
    EXPECT_EQ(info.xdensity, 1);
    // The same bytes as b.TMB under another extension now give 12800 / 100 = 128 and 9600 / 100 =
    // 96 dots per centimetre.
    ASSERT_EQ(cjpeg_file(dir, bmp_file(8, 8, 24, 40, 0, 12800, 9600), "b.bmp"), 1);
    info = jpeg_info(read_file(dir.path("out.jpg")));
    EXPECT_EQ(info.unit, 2);
    EXPECT_EQ(info.xdensity, 128);
    EXPECT_EQ(info.ydensity, 96);
}

TEST(Cjpeg, TargaMissingPixelsReadAsWhite) {
    Prompts prompts;
    TempDir dir;
    // An 18-byte header for an 8 by 8 grey picture, followed by only 3 of its 64 pixels. Unlike a
    // BMP that ends early, this converts without an error.
    std::vector<std::uint8_t> tga = {0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 8, 0, 8, 0, 8, 0x20, 0, 0, 0};
    ASSERT_EQ(cjpeg_file(dir, tga, "t.tga", 95, {"-targa"}), 1) << prompts.texts();
    if (have_tool("jpegtopnm")) {
        Rgb r = decode_reference(dir, dir.path("out.jpg"));
        ASSERT_EQ(r.w, 8);
        // The last pixel is far behind the end of the data. The limit is 230 and not 255 to leave
        // room for JPEG loss.
        EXPECT_GT(r.at(7, 7) & 255, 230u);
    }
}

// ---- reading ------------------------------------------------------------------------

std::string make_jpeg(TempDir& dir, const std::string& name, bool grey, int w = 24, int h = 16) {
    // At the default size the channels stay within a byte: 23 * 10 = 230 and 15 * 15 = 225.
    Rgb pic = make_rgb(w, h, [](int x, int y) { return std::uint32_t((x * 10) << 16 | (y * 15) << 8 | 200); });
    write_file(dir.path(name + ".ppm"), make_ppm(pic));
    std::string out = dir.path(name + ".jpg");
    std::vector<std::string> args = {"cjpeg", "-quality", "95"};
    if (grey) args.push_back("-grayscale");
    args.push_back(dir.path(name + ".ppm"));
    args.push_back(out);
    cjpeg(args);
    return out;
}

TEST(CJpegGroup2Bmp, ColourAndGreyPictures) {
    if (!have_tool("jpegtopnm")) GTEST_SKIP() << "jpegtopnm missing";
    Prompts prompts;
    TempDir dir;
    std::string colour = make_jpeg(dir, "c", false), grey = make_jpeg(dir, "g", true);
    CJpegGroup2Bmp c(nullptr, nullptr, colour.c_str(), SRCCOPY);
    ASSERT_TRUE(c.hasPicture());
    // The unary plus passes the test macro a promoted copy instead of a reference to the header
    // field.
    EXPECT_EQ(+c.retInfoHeader()->biBitCount, 24);
    Rgb ref = decode_reference(dir, colour);
    ASSERT_EQ(ref.w, 24);
    const BYTE* px = c.retPixels();
    std::size_t stride = std::size_t(dib_stride(24, 24));
    // Top-left pixel of the file is the last row of the bottom-up picture.
    const BYTE* top = px + 15 * stride;
    // Pixels are stored blue, green, red. The match is exact, so the class and jpegtopnm must
    // decode this pixel identically.
    EXPECT_EQ(std::uint32_t(top[2] << 16 | top[1] << 8 | top[0]), ref.at(0, 0));
    CJpegGroup2Bmp g(nullptr, nullptr, grey.c_str(), SRCCOPY);
    ASSERT_TRUE(g.hasPicture());
    EXPECT_EQ(+g.retInfoHeader()->biBitCount, 8);
    EXPECT_EQ(+g.retInfoHeader()->biClrUsed, 256u);
    // The colour table follows the 40-byte header with four bytes per entry. Entry 77 holds 77 in
    // both blue and red, as a plain grey ramp should.
    const BYTE* table = reinterpret_cast<const BYTE*>(g.retInfoHeader()) + 40;
    EXPECT_EQ(table[4 * 77], 77);
    EXPECT_EQ(table[4 * 77 + 2], 77);
    BITMAPINFOHEADER info{};
    ASSERT_EQ(CJpegGroup2Bmp::RetStatus(grey.c_str(), &info), 1);
    // RetStatus reports 24 bits even for the grey file, although loading the same file gives an
    // 8-bit picture. Don't use it to predict the loaded format.
    EXPECT_EQ(info.biBitCount, 24);
    EXPECT_EQ(info.biWidth, 24);
    EXPECT_EQ(info.biHeight, 16);
    EXPECT_TRUE(prompts.boxes.empty());
}

TEST(CJpegGroup2Bmp, DamagedCutAndFourComponentFiles) {
    Prompts prompts;
    TempDir dir;
    std::string good = make_jpeg(dir, "a", false, 64, 64);
    auto bytes = read_file(good);
    // Cut in the scan: libjpeg completes the picture.
    std::vector<std::uint8_t> cut(bytes.begin(), bytes.begin() + long(bytes.size() * 2 / 3));
    write_file(dir.path("cut.jpg"), cut);
    CJpegGroup2Bmp c(nullptr, nullptr, dir.path("cut.jpg").c_str(), SRCCOPY);
    EXPECT_TRUE(c.hasPicture());
    // A damaged header: nothing, the file unchanged.
    std::vector<std::uint8_t> bad(bytes.begin(), bytes.begin() + 30);
    write_file(dir.path("bad.jpg"), bad);
    CJpegGroup2Bmp b(nullptr, nullptr, dir.path("bad.jpg").c_str(), SRCCOPY);
    EXPECT_FALSE(b.hasPicture());
    BITMAPINFOHEADER info{};
    EXPECT_EQ(CJpegGroup2Bmp::RetStatus(dir.path("bad.jpg").c_str(), &info), 0);
    EXPECT_EQ(read_file(dir.path("bad.jpg")), bad);
    // CMYK: no picture, header still reported.
    if (have_tool("convert-im6.q16")) {
        if (run("convert-im6.q16 " + quote(good) + " -colorspace CMYK " + quote(dir.path("k.jpg"))) == 0) {
            CJpegGroup2Bmp k(nullptr, nullptr, dir.path("k.jpg").c_str(), SRCCOPY);
            EXPECT_FALSE(k.hasPicture());
            EXPECT_EQ(CJpegGroup2Bmp::RetStatus(dir.path("k.jpg").c_str(), &info), 1);
        }
    }
    // Under 8 pixels: no picture.
    std::string tiny = make_jpeg(dir, "t", false, 7, 20);
    CJpegGroup2Bmp t(nullptr, nullptr, tiny.c_str(), SRCCOPY);
    EXPECT_FALSE(t.hasPicture());
    EXPECT_TRUE(prompts.boxes.empty());
}

// Filled by record_args and never cleared, so the check that it is empty must come before the
// first recorded call.
std::vector<std::string> g_args;
// Takes the place of the real front end. It copies the strings, so they can be read after the
// caller's argv is gone, and returns 1, the success value, without writing a file.
int record_args(int argc, char** argv) {
    g_args.assign(argv, argv + argc);
    return 1;
}

TEST(CJpegGroup2Bmp, StoreToDiskCallsTheFrontEnd) {
    Prompts prompts;
    TempDir dir;
    std::string jpg = make_jpeg(dir, "a", false);
    CJpegGroup2Bmp j(nullptr, nullptr, jpg.c_str(), SRCCOPY);
    ASSERT_TRUE(j.hasPicture());
    // The reset must come before the two settings, since it puts the normal front end back and
    // would drop the recorder.
    jpegCodec().reset();
    jpegCodec().runner = record_args;
    jpegCodec().quality = 75;
    // A JPEG source is refused with the message.
    EXPECT_EQ(j.storeToDisk(dir.path("o.jpg").c_str()), FS_WRITEFAILED);
    ASSERT_EQ(prompts.boxes.size(), 1u);
    EXPECT_EQ(prompts.boxes[0].caption, "JPG-Conversion");
    EXPECT_EQ(prompts.boxes[0].text, "<" + jpg + ">\ncan't be converted to JPG.\nSource must be BMP or GIF.");
    EXPECT_EQ(j.storeToDisk(dir.path("o.jpeg").c_str()), FS_WRITEFAILED);
    // Both refusals happen before the runner is called, for .jpg and .jpeg targets alike.
    EXPECT_TRUE(g_args.empty());
    // A BMP source goes to the front end with the quality.
    ASSERT_EQ(j.BitmapFile::storeToDisk(dir.path("s.bmp").c_str()), FS_OK);
    EXPECT_EQ(j.storeToDisk(dir.path("o.jpg").c_str()), FS_OK);
    EXPECT_EQ(g_args, (std::vector<std::string>{"cjpeg", "-quality", "75", dir.path("s.bmp"), dir.path("o.jpg")}));
    // Removes the recorder, so the next save runs the real conversion and the shared codec state
    // is clean for later tests.
    jpegCodec().reset();
    EXPECT_EQ(j.storeToDisk(dir.path("real.jpg").c_str()), FS_OK);
    EXPECT_TRUE(jpeg_info(read_file(dir.path("real.jpg"))).ok);
    // An object without a picture or source file has nothing to export and reports a failed write.
    CJpegGroup2Bmp empty;
    EXPECT_EQ(empty.storeToDisk(dir.path("e.jpg").c_str()), FS_WRITEFAILED);
}

}  // namespace
