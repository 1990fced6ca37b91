// PCX files: every layout read, ppmtopcx's output, and damaged files.
#include "nviewlib.h"
#include "support.h"
#include "win32/memory.h"

namespace nvtest {
namespace {

// Describes a file for make_pcx. Bits times planes gives the pixel depth: 1 x 4 and 4 x 1 both
// hold 16 colours, once as separate bit planes and once as packed nibbles.
struct PcxShape {
    int bits = 8;
    int planes = 1;
    int pad = 0;            // extra bytes per plane line
    // Leaves all 16 header colours black and makes the picture a black and white checkerboard. A
    // reader that took this palette literally would show only black.
    bool zero_palette = false;
    bool per_line = false;  // runs end at each line (else one stream)
};

// Runs over the whole plane data (or per line), a byte >= 0xC0 always as a
// run of one.
void rle_put(Bytes& out, const Bytes& data) {
    std::size_t i = 0;
    while (i < data.size()) {
        // A count has six bits, so a run stops at 63: 200 equal bytes become three runs of 63 and
        // one of 11.
        std::size_t run = 1;
        while (i + run < data.size() && run < 63 && data[i + run] == data[i]) ++run;
        // Five bytes of 0x55 become C5 55 and a lone 0x55 stays as it is, but a lone 0xC7 must
        // become C1 C7, or it would be read as a count of 7.
        if (run > 1 || data[i] >= 0xC0) put8(out, 0xC0 | static_cast<unsigned>(run));
        put8(out, data[i]);
        i += run;
    }
}

// A file together with the picture it must decode to.
struct Fixture {
    Bytes file;
    Image want;
};

const int kColours = 12;  // indices stay below 0x0C, so no data byte looks like the palette marker

// Builds header, run-length data and, for 8 x 1, the trailing palette. An image of width 0, the
// default, asks for a generated one; an image passed in for an indexed layout may use only the
// palette's first colours, since each pixel is turned back into its index.
Fixture make_pcx(const PcxShape& s, int w, int h, Image img = {}) {
    const bool indexed = !(s.bits == 8 && s.planes == 3);
    const int colours = s.bits * s.planes == 1 ? 2 : kColours;
    if (img.w == 0) img = indexed ? palette_image(w, h, colours) : distinct_image(w, h);
    if (s.zero_palette)  // black and white
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const int v = (x + y) % 2 ? 255 : 0;
                img.set(x, y, v, v, v);
            }
    // Bits are rounded up to whole bytes before the padding is added: 17 pixels of 1 bit take 3
    // bytes, 7 pixels of 4 bits take 4, and 5 pixels of 8 bits with a pad of 3 take 8.
    const unsigned bpl = static_cast<unsigned>((w * s.bits + 7) / 8 + s.pad);
    Bytes f;
    put8(f, 0x0A);
    put8(f, 5);
    put8(f, 1);
    put8(f, static_cast<unsigned>(s.bits));
    // The window does not start at 0, so a reader that took Xmax + 1 as the width would get 8
    // instead of 5.
    put16(f, 3);  // window 3..3+w-1 x 2..2+h-1
    put16(f, 2);
    put16(f, static_cast<unsigned>(3 + w - 1));
    put16(f, static_cast<unsigned>(2 + h - 1));
    put16(f, 72);
    put16(f, 72);
    // Sixteen colours of three bytes fill offsets 16 to 63.
    for (int i = 0; i < 16; ++i) {
        std::uint8_t c[3] = {0, 0, 0};
        if (!s.zero_palette) palette_colour(i, c);
        f.insert(f.end(), c, c + 3);
    }
    put8(f, 0);
    put8(f, static_cast<unsigned>(s.planes));
    put16(f, bpl);
    put16(f, 1);
    f.resize(128, 0);
    Bytes all;
    for (int y = 0; y < h; ++y) {
        // One line holds its planes one after another, plane p starting at p * bpl; padding bytes
        // stay 0.
        Bytes line(bpl * static_cast<std::size_t>(s.planes), 0);
        for (int x = 0; x < w; ++x) {
            const std::uint8_t* rgb = img.at(x, y);
            if (!indexed) {
                for (int p = 0; p < 3; ++p) line[p * bpl + x] = rgb[p];
                continue;
            }
            // With the zero palette the index cannot be looked up by colour, so white is 1 and
            // black 0.
            const int i = s.zero_palette ? (rgb[0] ? 1 : 0) : palette_index(rgb, colours);
            if (s.bits == 8) {
                line[x] = static_cast<std::uint8_t>(i);
            } else if (s.bits == 4) {
                // The left pixel of a pair takes the high nibble: indices 5 and 9 make 0x59.
                line[x / 2] |= static_cast<std::uint8_t>(i << ((x & 1) ? 0 : 4));
            } else {
                // Bit p of the index goes to plane p, leftmost pixel in the top bit: index 5 at x
                // = 0 sets 0x80 in planes 0 and 2.
                for (int p = 0; p < s.planes; ++p)
                    line[p * bpl + x / 8] |= static_cast<std::uint8_t>(((i >> p) & 1) << (7 - x % 8));
            }
        }
        // Packing each line alone ends its runs there; collecting all lines first lets a run go on
        // into the next plane or line.
        if (s.per_line)
            rle_put(f, line);
        else
            all.insert(all.end(), line.begin(), line.end());
    }
    if (!s.per_line) rle_put(f, all);
    // The marker and 256 x 3 bytes add 769 bytes at the very end of the file.
    if (s.bits == 8 && s.planes == 1) {
        put8(f, 0x0C);
        for (int i = 0; i < 256; ++i) {
            std::uint8_t c[3];
            palette_colour(i, c);
            f.insert(f.end(), c, c + 3);
        }
    }
    return {f, img};
}

struct PcxCase {
    const char* name;
    PcxShape shape;
};

PcxShape layout(int bits, int planes, int pad = 0) {
    PcxShape s;
    s.bits = bits;
    s.planes = planes;
    s.pad = pad;
    return s;
}

class PcxVariants : public ::testing::TestWithParam<PcxCase> {};

TEST_P(PcxVariants, LoadExactly) {
    TempDir dir;
    // A width of 17 fills two whole bytes of a bit plane and one bit of a third, which the two
    // smaller widths do not reach.
    for (auto [w, h] : {std::pair{5, 3}, std::pair{7, 5}, std::pair{17, 2}}) {
        const Fixture f = make_pcx(GetParam().shape, w, h);
        write_file(dir.path("a.pcx"), f.file);
        const Loaded got = load(dir.path("a.pcx"));
        ASSERT_TRUE(got.ok) << w << "x" << h;
        EXPECT_EQ(got.img, f.want) << w << "x" << h << near(got.img, f.want, 0).message();
    }
}

PcxShape zero_palette() {
    PcxShape s = layout(1, 1);
    s.zero_palette = true;
    return s;
}
// Takes a copy, so it can wrap the result of layout() without changing any other shape.
PcxShape per_line(PcxShape s) {
    s.per_line = true;
    return s;
}

INSTANTIATE_TEST_SUITE_P(Pcx, PcxVariants,
                         ::testing::Values(PcxCase{"mono_zero_palette", zero_palette()},
                                           PcxCase{"mono_header_palette", layout(1, 1)},
                                           PcxCase{"planes1x4", layout(1, 4)}, PcxCase{"packed4x1", layout(4, 1)},
                                           PcxCase{"indexed8x1", layout(8, 1)}, PcxCase{"rgb8x3", layout(8, 3)},
                                           PcxCase{"rgb8x3_padded", layout(8, 3, 3)},
                                           PcxCase{"planes1x4_padded", layout(1, 4, 2)},
                                           PcxCase{"indexed8x1_per_line", per_line(layout(8, 1, 1))}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Pcx, RunsAcrossPlanesAndLines) {
    TempDir dir;
    Image grey(9, 4);
    for (auto& v : grey.rgb) v = 0x55;
    // Changes the last byte of each plane in the last line. That leaves 89 equal bytes, 1, 8
    // equal, 2, 8 equal, 3, packed into 4 + 1 + 2 + 1 + 2 + 1 = 11 bytes, just under the limit of
    // 12; runs ending at each line would need 15.
    grey.set(8, 3, 1, 2, 3);
    const Fixture f = make_pcx(layout(8, 3), 9, 4, grey);
    // 9 x 4 x 3 equal bytes but the last three: one run of 63 crosses the
    // planes of two lines.
    EXPECT_LT(f.file.size(), 128u + 12u);
    write_file(dir.path("a.pcx"), f.file);
    const Loaded got = load(dir.path("a.pcx"));
    ASSERT_TRUE(got.ok);
    EXPECT_EQ(got.img, f.want);
}

// Pictures of few colours and long stretches: runs of every length that
// start and end anywhere in a line or cross several, between plain bytes
// (including values of 0xC0 and more, written as runs of one), at widths
// that leave every remainder of the eight-byte and four-pixel steps.
TEST(Pcx, RunsOfEveryLengthAnywhere) {
    TempDir dir;
    // A fixed seed gives the same pictures on every run, so a failure can be repeated.
    std::uint32_t seed = 12345;
    auto next = [&seed](std::uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        // Takes the upper half of the state, because the low bits of such a generator repeat after
        // a few steps.
        return (seed >> 16) % n;
    };
    // Values on both sides of the 0xC0 border: 0xBF is the highest byte that may stand alone, 0xC0
    // the lowest that needs a count.
    const std::uint8_t levels[] = {0x00, 0x3F, 0xBF, 0xC0, 0xC1, 0xFE, 0xFF};
    for (int w : {1, 2, 3, 4, 5, 8, 9, 15, 16, 17, 31, 64, 70, 130}) {
        for (const PcxShape& shape : {layout(8, 3), layout(8, 3, 1), layout(8, 1)}) {
            const int h = 9;
            const bool rgb = shape.planes == 3;
            Image img(w, h);
            std::uint8_t cur[3] = {0, 0, 0};
            int index = 0;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    // About one pixel in eight draws a new colour, and the draw may repeat the old
                    // one. The colour carries over from line to line, which lets runs cross line
                    // ends.
                    if (next(8) == 0) {  // a new colour now and then: long runs, some plain bytes
                        for (auto& c : cur) c = levels[next(sizeof levels)];
                        index = static_cast<int>(next(kColours));
                    }
                    if (rgb) {
                        img.set(x, y, cur[0], cur[1], cur[2]);
                    } else {
                        // Indexed pixels must come from the palette, because make_pcx looks their
                        // index up again.
                        std::uint8_t c[3];
                        palette_colour(index, c);
                        img.set(x, y, c[0], c[1], c[2]);
                    }
                }
            const Fixture f = make_pcx(shape, w, h, img);
            write_file(dir.path("a.pcx"), f.file);
            const Loaded got = load(dir.path("a.pcx"));
            ASSERT_TRUE(got.ok) << w << " " << shape.planes;
            EXPECT_EQ(got.img, f.want) << w << " planes " << shape.planes << " pad " << shape.pad
                                       << near(got.img, f.want, 0).message();
        }
    }
}

TEST(PcxTools, Ppmtopcx) {
    TempDir dir;
    struct ToolCase {
        const char* args;
        int colours;  // of the source; 0: true colour
        int bits, planes;
    };
    // Without an option the tool chooses by colour count: 2 colours give 1 x 1, 12 give 1 x 4. The
    // options force the other layouts.
    for (const ToolCase& c : {ToolCase{"", 2, 1, 1}, ToolCase{"", 12, 1, 4}, ToolCase{"-packed", 12, 4, 1},
                              ToolCase{"-8bit", 12, 8, 1}, ToolCase{"-24bit", 0, 8, 3}}) {
        for (auto [w, h] : {std::pair{5, 3}, std::pair{7, 5}}) {
            const Image src = c.colours ? palette_image(w, h, c.colours) : distinct_image(w, h);
            write_ppm(dir.path("src.ppm"), src);
            ASSERT_TRUE(run_tool("ppmtopcx", std::string(c.args) + " '" + dir.path("src.ppm") + "' > '" +
                                                 dir.path("out.pcx") + "' 2>/dev/null"));
            const Bytes file = read_file(dir.path("out.pcx"));
            ASSERT_GE(file.size(), 128u);
            // Checks the layout in the header first, so that a load that succeeds really counts
            // for the layout this case is meant to cover.
            EXPECT_EQ(file[3], c.bits) << c.args;
            EXPECT_EQ(file[65], c.planes) << c.args;
            if (c.bits == 8 && c.planes == 3) {
                // Both widths are odd and the tool writes an odd BytesPerLine for them, so a
                // reader must not assume it is even.
                EXPECT_EQ(file[66] % 2, w % 2) << "BytesPerLine " << int(file[66]);
            }
            const Loaded got = load(dir.path("out.pcx"));
            ASSERT_TRUE(got.ok) << c.args;
            EXPECT_EQ(got.img, src) << c.args << " " << w << "x" << h << near(got.img, src, 0).message();
        }
    }
}

// ---- damaged files -----------------------------------------------------------------------

TEST(PcxMalformed, EveryCutGivesNothing) {
    TempDir dir;
    // The cuts of 8 x 1 also pass through its trailing palette, and the last byte of the padded 8
    // x 3 file is mere padding; losing either still counts as damage.
    for (const PcxShape& s : {layout(1, 1), layout(1, 4), layout(4, 1), layout(8, 1), layout(8, 3, 1)}) {
        const Fixture f = make_pcx(s, 7, 5);
        for (std::size_t n = 0; n < f.file.size(); ++n) {
            write_file(dir.path("cut.pcx"), Bytes(f.file.begin(), f.file.begin() + static_cast<std::ptrdiff_t>(n)));
            EXPECT_FALSE(load(dir.path("cut.pcx")).ok) << s.bits << "x" << s.planes << " cut at " << n;
        }
    }
}

TEST(PcxMalformed, Headers) {
    TempDir dir;
    const Bytes good = make_pcx(layout(8, 3), 5, 3).file;
    Bytes bpl_small = good;
    // One byte less than the five pixels of a plane line need.
    bpl_small[66] = 4;
    Bytes xmax_lt_xmin = good;
    // Xmin is 3 in these files, so an Xmax of 2 gives an empty window.
    xmax_lt_xmin[8] = 2, xmax_lt_xmin[9] = 0;
    Bytes no_palette = make_pcx(layout(8, 1), 5, 3).file;
    // Cuts off exactly the marker and the 768 palette bytes; the pixel data stays whole.
    no_palette.resize(no_palette.size() - 769);
    Bytes bits2 = make_pcx(layout(4, 1), 5, 3).file;
    bits2[3] = 2;
    Bytes planes4 = good;
    planes4[65] = 4;
    Bytes version3 = good;
    version3[1] = 3;
    Bytes huge = good;  // 65536 x 65536 claimed
    // Limits of 0 and 0xFFFF on both axes give 65535 - 0 + 1 = 65536.
    huge[4] = huge[5] = huge[6] = huge[7] = 0;
    huge[8] = huge[9] = huge[10] = huge[11] = 0xFF;
    huge[66] = huge[67] = 0xFF;
    Bytes big_short = huge;  // 16384 x 16384, far too little data for it
    // Only the high bytes change, so Xmax and Ymax become 0x3FFF, or 16383. At three bytes a pixel
    // that claims 805,306,368 bytes.
    big_short[9] = big_short[11] = 0x3F;
    win32::AllocFaultPlan plan;
    plan.above = 1 << 20;
    const std::pair<const char*, const Bytes*> cases[] = {
        {"BytesPerLine too small", &bpl_small}, {"Xmax < Xmin", &xmax_lt_xmin}, {"8 x 1 without palette", &no_palette},
        {"2 x 1", &bits2},                      {"8 x 4", &planes4},            {"version 3", &version3},
        {"65536 x 65536", &huge},               {"short data", &big_short}};
    for (const auto& [name, b] : cases) {
        write_file(dir.path("bad.pcx"), *b);
        // Set only after the file is written, so the limit of 1 MiB applies to the load alone; the
        // count is read before it is cleared for the next case.
        win32::set_alloc_fault_plan(plan);
        EXPECT_FALSE(load(dir.path("bad.pcx")).ok) << name;
        EXPECT_EQ(win32::alloc_faults(), 0u) << name << ": allocated the claimed size";
        win32::clear_alloc_faults();
    }
}

TEST(PcxMalformed, CountByteC0IsARunOfNone) {
    TempDir dir;
    Fixture f = make_pcx(layout(8, 3), 5, 3);
    // 0xC0 0x99 in front of the data adds nothing.
    Bytes file(f.file.begin(), f.file.begin() + 128);
    // The low six bits of 0xC0 give a count of 0. The value byte must still be consumed with it:
    // taken as a plain byte, 0x99 would shift all pixels by one.
    put8(file, 0xC0);
    put8(file, 0x99);
    file.insert(file.end(), f.file.begin() + 128, f.file.end());
    write_file(dir.path("a.pcx"), file);
    const Loaded got = load(dir.path("a.pcx"));
    ASSERT_TRUE(got.ok);
    EXPECT_EQ(got.img, f.want);
}

}  // namespace
}  // namespace nvtest
