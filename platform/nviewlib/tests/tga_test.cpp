// TGA files: every type, depth and orientation, pamtotga's output, and
// damaged files.
#include "nviewlib.h"
#include "support.h"
#include "win32/memory.h"

namespace nvtest {
namespace {

// One file for make_tga to write. Types 1, 2 and 3 are mapped, true colour and grey; 9, 10 and 11
// are the same three in run-length packets. The map fields count only for types 1 and 9, and
// `depth` sets the stored pixel size only for types 2 and 10.
struct TgaShape {
    int type = 2;
    int depth = 24;
    int map_bits = 24;
    int map_first = 0;
    bool top = false;
    bool rtl = false;
    std::string id;
    bool footer = false;
};

// Appends one colour in the file's byte order. At 15 and 16 bits each channel keeps its top five
// bits, red highest: (248, 8, 16) at 16 bits gives 0x7C00 | 0x20 | 2 | 0x8000 = 0xFC22, stored as
// 22 FC. Deeper colours go out as B, G, R, and `alpha` is written only at 32 bits.
void put_colour(Bytes& b, const std::uint8_t* rgb, int bits, std::uint8_t alpha = 0x80) {
    if (bits == 15 || bits == 16) {
        put16(b, ((rgb[0] >> 3) << 10) | ((rgb[1] >> 3) << 5) | (rgb[2] >> 3) | (bits == 16 ? 0x8000u : 0u));
    } else {
        put8(b, rgb[2]);
        put8(b, rgb[1]);
        put8(b, rgb[0]);
        if (bits == 32) put8(b, alpha);
    }
}

// Run-length packets over the whole pixel stream, so runs and raw packets
// cross scan lines.
Bytes rle_encode(const std::vector<Bytes>& pixels) {
    Bytes out;
    std::size_t i = 0;
    while (i < pixels.size()) {
        // A packet holds at most 128 pixels, because its low seven bits store the count less one:
        // a run of 128 has the head 0xFF, a raw packet of 128 has 0x7F.
        std::size_t run = 1;
        while (i + run < pixels.size() && run < 128 && pixels[i + run] == pixels[i]) ++run;
        if (run >= 2) {
            put8(out, 0x80 | static_cast<unsigned>(run - 1));
            out.insert(out.end(), pixels[i].begin(), pixels[i].end());
            i += run;
            continue;
        }
        // A raw packet grows until the next pixel starts a pair of equals, which is left for a run
        // packet. A B C C becomes 01 A B, then 81 C. The last pixel has no successor to compare
        // with and is simply taken in.
        std::size_t raw = 1;
        while (i + raw < pixels.size() && raw < 128 &&
               !(i + raw + 1 < pixels.size() && pixels[i + raw] == pixels[i + raw + 1]))
            ++raw;
        put8(out, static_cast<unsigned>(raw - 1));
        for (std::size_t k = 0; k < raw; ++k) out.insert(out.end(), pixels[i + k].begin(), pixels[i + k].end());
        i += raw;
    }
    return out;
}

// The picture a shape can hold exactly, and its file.
struct Fixture {
    Bytes file;
    Image want;
};

// Settles the picture first, cut down to what the shape can store, then writes the 18-byte header,
// the id, the map, the pixels and the optional footer in that order. `want` therefore has to match
// exactly after loading.
Fixture make_tga(const TgaShape& s, int w, int h) {
    // Dropping bit 3 maps the packed types onto their plain ones: 9 to 1, 10 to 2, 11 to 3.
    const int base = s.type & 7;
    const bool rle = s.type >= 9;
    const int colours = 12;
    Image img = base == 3   ? grey_image(w, h)
                : base == 1 ? palette_image(w, h, colours)
                            : distinct_image(w, h, s.depth <= 16 ? 5 : 8);
    // Map entries of 15 or 16 bits lose the low three bits of each channel, so the expected
    // picture loses them too. The map writer and the index search below must use the same mask.
    if (base == 1 && s.map_bits <= 16)
        for (auto& v : img.rgb) v &= 0xF8;
    // A repeated colour across the end of the first stream line.
    if (base == 2 && h > 1) {
        // Works in stream order, not picture order: for 7 x 5 stored bottom-up and left to right,
        // pixel (6, 4) is copied to (0, 3). At 24 bits that gives rle_encode a run spanning two
        // lines.
        const int y0 = s.top ? 0 : h - 1, y1 = s.top ? 1 : h - 2;
        const int xe = s.rtl ? 0 : w - 1, xs = s.rtl ? w - 1 : 0;
        std::copy(img.at(xe, y0), img.at(xe, y0) + 3, img.at(xs, y1));
    }
    Bytes f;
    put8(f, static_cast<unsigned>(s.id.size()));
    put8(f, base == 1 ? 1 : 0);
    put8(f, static_cast<unsigned>(s.type));
    // Without a map, its first index, length and entry size are all written as zero.
    put16(f, base == 1 ? static_cast<unsigned>(s.map_first) : 0);
    put16(f, base == 1 ? colours : 0);
    put8(f, base == 1 ? static_cast<unsigned>(s.map_bits) : 0);
    put16(f, 0);
    put16(f, 0);
    put16(f, static_cast<unsigned>(w));
    put16(f, static_cast<unsigned>(h));
    put8(f, static_cast<unsigned>(base == 2 ? s.depth : 8));
    // The descriptor byte: 0x20 for rows from the top, 0x10 for pixels from the right, and the
    // count of alpha bits below. A 24-bit shape with both flags gives 0x30.
    put8(f, (s.top ? 0x20 : 0) | (s.rtl ? 0x10 : 0) | (s.depth == 32 ? 8 : 0));
    f.insert(f.end(), s.id.begin(), s.id.end());
    if (base == 1)
        for (int i = 0; i < colours; ++i) {
            // Only the 12 entries are stored, with no filler for the indices below map_first; the
            // first one in the file answers to index map_first.
            std::uint8_t c[3];
            palette_colour(i, c);
            if (s.map_bits <= 16)
                for (auto& v : c) v &= 0xF8;
            put_colour(f, c, s.map_bits);
        }
    std::vector<Bytes> stream;
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c) {
            // Turns stream row and column into picture coordinates. With neither flag set, the
            // first stream pixel is the bottom-left one, (0, h - 1).
            const int y = s.top ? r : h - 1 - r, x = s.rtl ? w - 1 - c : c;
            Bytes px;
            const std::uint8_t* rgb = img.at(x, y);
            if (base == 1) {
                std::uint8_t q[3];
                int i = 0;
                // Finds the index by colour. Should the mask make two entries equal, the first is
                // taken, which yields the same colour on loading.
                for (; i < colours; ++i) {
                    palette_colour(i, q);
                    if (s.map_bits <= 16)
                        for (auto& v : q) v &= 0xF8;
                    if (std::equal(q, q + 3, rgb)) break;
                }
                // With map_first 2, entry 0 is stored as index 2, so a reader that ignores the
                // first index picks wrong colours.
                put8(px, static_cast<unsigned>(i + s.map_first));
            } else if (base == 3) {
                put8(px, rgb[0]);
            } else {
                // The alpha differs between pixels and is 0 at (0, 0), while `want` holds no
                // alpha: a 32-bit file must load its colours unchanged whatever this byte says.
                put_colour(px, rgb, s.depth, static_cast<std::uint8_t>(x * 40 + y));
            }
            stream.push_back(px);
        }
    if (rle) {
        const Bytes packed = rle_encode(stream);
        f.insert(f.end(), packed.begin(), packed.end());
    } else {
        for (const Bytes& px : stream) f.insert(f.end(), px.begin(), px.end());
    }
    if (s.footer) {
        // The footer needs the extension area's offset, so it is noted before the area is
        // appended.
        const std::uint32_t ext = static_cast<std::uint32_t>(f.size());
        f.insert(f.end(), 495, 0);  // an extension area
        put16(f, 0);
        f[ext] = 0xEF, f[ext + 1] = 0x01;  // its size, 495
        put32(f, ext);
        put32(f, 0);
        // 17 characters and the zero after them, with the two 32-bit offsets before, make up the
        // 26-byte footer.
        const std::string sig = "TRUEVISION-XFILE.";
        f.insert(f.end(), sig.begin(), sig.end());
        put8(f, 0);
    }
    return {f, img};
}

struct TgaCase {
    const char* name;
    TgaShape shape;
};

TgaShape shape(int type, int depth, int map_bits = 24) {
    TgaShape s;
    s.type = type;
    s.depth = depth;
    s.map_bits = map_bits;
    return s;
}
TgaShape oriented(TgaShape s, bool top, bool rtl) {
    s.top = top;
    s.rtl = rtl;
    return s;
}
TgaShape extras(TgaShape s, int first, std::string id, bool footer) {
    s.map_first = first;
    s.id = std::move(id);
    s.footer = footer;
    return s;
}

class TgaVariants : public ::testing::TestWithParam<TgaCase> {};

TEST_P(TgaVariants, LoadExactly) {
    TempDir dir;
    // Both widths need padding in a 24-bit row: 15 bytes are padded to 16, and 21 to 24.
    for (auto [w, h] : {std::pair{5, 3}, std::pair{7, 5}}) {
        const Fixture f = make_tga(GetParam().shape, w, h);
        write_file(dir.path("a.tga"), f.file);
        const Loaded got = load(dir.path("a.tga"));
        ASSERT_TRUE(got.ok) << w << "x" << h;
        EXPECT_EQ(got.img, f.want) << w << "x" << h << near(got.img, f.want, 0).message();
    }
}

// The case name becomes the test's suffix, so it must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Tga, TgaVariants,
    ::testing::Values(
        TgaCase{"type1_map24", shape(1, 8, 24)}, TgaCase{"type1_map15", shape(1, 8, 15)},
        TgaCase{"type1_map16", shape(1, 8, 16)}, TgaCase{"type1_map32", shape(1, 8, 32)},
        TgaCase{"type1_map_from_index2", extras(shape(1, 8, 24), 2, "", false)},
        TgaCase{"type9_map24", shape(9, 8, 24)}, TgaCase{"type9_map16_from_index2", extras(shape(9, 8, 16), 2, "", false)},
        TgaCase{"type2_15", shape(2, 15)}, TgaCase{"type2_16", shape(2, 16)}, TgaCase{"type2_24", shape(2, 24)},
        TgaCase{"type2_32", shape(2, 32)}, TgaCase{"type10_15", shape(10, 15)}, TgaCase{"type10_16", shape(10, 16)},
        TgaCase{"type10_24", shape(10, 24)}, TgaCase{"type10_32", shape(10, 32)}, TgaCase{"type3", shape(3, 8)},
        TgaCase{"type11", shape(11, 8)}, TgaCase{"type2_top_left", oriented(shape(2, 24), true, false)},
        TgaCase{"type2_bottom_right", oriented(shape(2, 24), false, true)},
        TgaCase{"type10_top_right", oriented(shape(10, 24), true, true)},
        TgaCase{"type9_top_left_mirrored", oriented(shape(9, 8), true, true)},
        TgaCase{"id_field", extras(shape(2, 24), 0, "picture id", false)},
        TgaCase{"footer", extras(shape(10, 32), 0, "x", true)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TgaTools, Pamtotga) {
    TempDir dir;
    struct ToolCase {
        const char* args;
        int colours;  // 0: true colour; -1: grey
    };
    for (const ToolCase& c :
         {ToolCase{"-cmap", 12}, ToolCase{"-cmap16", 12}, ToolCase{"-mono", -1}, ToolCase{"-rgb", 0}}) {
        for (const char* more : {"", " -norle", " -name 'A name'"}) {
            for (auto [w, h] : {std::pair{5, 3}, std::pair{7, 5}}) {
                // For -cmap16 a channel of 255 becomes 248 and then 104. As 144 is itself a
                // multiple of 8, the remainder stays one.
                Image src = c.colours == -1 ? grey_image(w, h)
                            : c.colours    ? palette_image(w, h, c.colours)
                                           : distinct_image(w, h);
                // pamtotga scales to 5 bits by rounding, the reader widens by a
                // shift: both agree on multiples of 8 up to 136.
                if (std::string(c.args) == "-cmap16")
                    for (auto& v : src.rgb) v = static_cast<std::uint8_t>((v & 0xF8) % 144);
                if (c.colours == -1)
                    write_pgm(dir.path("src.pnm"), src);
                else
                    write_ppm(dir.path("src.pnm"), src);
                ASSERT_TRUE(run_tool("pamtotga", std::string(c.args) + more + " '" + dir.path("src.pnm") + "' > '" +
                                                     dir.path("out.tga") + "' 2>/dev/null"));
                const Loaded got = load(dir.path("out.tga"));
                ASSERT_TRUE(got.ok) << c.args << more;
                EXPECT_EQ(got.img, src) << c.args << more << " " << w << "x" << h
                                        << near(got.img, src, 0).message();
            }
        }
    }
}

// ---- damaged files -------------------------------------------------------------------

TEST(TgaMalformed, EveryCutGivesNothing) {
    TempDir dir;
    // None of these shapes has a footer, so the last byte still belongs to the pixels and even a
    // cut of one byte must fail the load.
    for (const TgaShape& s : {shape(1, 8, 16), shape(2, 24), shape(10, 32), shape(9, 8), shape(11, 8),
                             extras(shape(2, 16), 0, "id", false)}) {
        const Fixture f = make_tga(s, 7, 5);
        for (std::size_t n = 0; n < f.file.size(); ++n) {
            write_file(dir.path("cut.tga"), Bytes(f.file.begin(), f.file.begin() + static_cast<std::ptrdiff_t>(n)));
            EXPECT_FALSE(load(dir.path("cut.tga")).ok) << "type " << s.type << " cut at " << n;
        }
    }
}

TEST(TgaMalformed, Headers) {
    TempDir dir;
    const Bytes good = make_tga(shape(2, 24), 5, 3).file;
    // The patches below go by header offset: 1 map type, 2 picture type, 12 and 13 width, 14 and
    // 15 height, 16 pixel depth.
    Bytes width0 = good;
    width0[12] = width0[13] = 0;
    Bytes height0 = good;
    height0[14] = height0[15] = 0;
    Bytes huge = good;
    huge[12] = huge[13] = huge[14] = huge[15] = 0xFF;
    Bytes huge_rle = huge;
    huge_rle[2] = 10;
    Bytes big_short = good;  // 16384 x 16384 claimed, uncompressed, in a few bytes
    big_short[12] = big_short[14] = 0;
    big_short[13] = big_short[15] = 0x40;
    Bytes big_short_rle = big_short;
    big_short_rle[2] = 10;
    Bytes no_map = make_tga(shape(1, 8), 5, 3).file;
    no_map[1] = 0;
    Bytes depth12 = good;
    depth12[16] = 12;
    Bytes map_type2 = good;
    map_type2[1] = 2;
    Bytes type4 = good;
    type4[2] = 4;
    win32::AllocFaultPlan plan;
    // The threshold is 1 MiB, far below the 768 MiB that 16384 x 16384 pixels take at 24 bits.
    plan.above = 1 << 20;
    const std::pair<const char*, const Bytes*> cases[] = {
        {"width 0", &width0},         {"height 0", &height0},           {"65535 x 65535", &huge},
        {"65535 x 65535 RLE", &huge_rle}, {"short data", &big_short},  {"short RLE data", &big_short_rle},
        {"type 1 without a map", &no_map}, {"depth 12", &depth12},      {"map type 2", &map_type2},
        {"type 4", &type4}};
    for (const auto& [name, b] : cases) {
        write_file(dir.path("bad.tga"), *b);
        // Set after the file is written and cleared after each load, so the plan covers the load
        // alone. The checks between are EXPECTs because a failing ASSERT would return with the
        // plan still set.
        win32::set_alloc_fault_plan(plan);
        EXPECT_FALSE(load(dir.path("bad.tga")).ok) << name;
        EXPECT_EQ(win32::alloc_faults(), 0u) << name << ": allocated the claimed size";
        win32::clear_alloc_faults();
    }
}

TEST(TgaMalformed, IndexBeyondTheMapTakesEntryZero) {
    TempDir dir;
    Fixture f = make_tga(shape(1, 8), 5, 3);
    const std::size_t pixels = f.file.size() - 15;  // 18 + 12 * 3 before the pixels
    ASSERT_EQ(pixels, 18u + 36u);
    // The map has 12 entries, so 200 lies well outside it; the expected pixel is (0, 2), the left
    // end of the last of three rows.
    f.file[pixels] = 200;  // first stream pixel: bottom-left
    std::uint8_t c0[3];
    palette_colour(0, c0);
    f.want.set(0, 2, c0[0], c0[1], c0[2]);
    write_file(dir.path("a.tga"), f.file);
    const Loaded got = load(dir.path("a.tga"));
    ASSERT_TRUE(got.ok);
    EXPECT_EQ(got.img, f.want);
}

TEST(TgaMalformed, PacketPastTheLastPixelIsCut) {
    TempDir dir;
    for (unsigned head : {0xFFu, 0x7Fu}) {  // a run of 128, a raw packet of 128 (only 15 values present)
        Bytes f = make_tga(shape(10, 24), 5, 3).file;
        // Keeps just the header, as this shape has neither id nor map; the single packet then
        // follows directly.
        f.resize(18);
        put8(f, head);
        // The run needs one value, the raw packet one for each of the 15 pixels. Values go in as
        // B, G, R, hence 30 in channel 0 and 10 in channel 2 of the first stream pixel.
        for (int i = 0; i < (head & 0x80 ? 1 : 15); ++i) {
            put8(f, 10 + i);
            put8(f, 20);
            put8(f, 30);
        }
        write_file(dir.path("a.tga"), f);
        const Loaded got = load(dir.path("a.tga"));
        ASSERT_TRUE(got.ok) << head;
        EXPECT_EQ(got.img.w, 5);
        EXPECT_EQ(got.img.at(0, 2)[0], 30);
        EXPECT_EQ(got.img.at(0, 2)[2], 10);
    }
}

}  // namespace
}  // namespace nvtest
