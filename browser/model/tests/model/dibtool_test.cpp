// DIB toolkit and colour reduction.
#include <gtest/gtest.h>

#include <memory>

#include "bmptest_util.h"
#include "colred.h"
#include "dibtool.h"
#include "testkit/testkit.h"

using bmptest::Counters;
using bmptest::makeBmp;
using bmptest::packedFromBmp;

namespace {
// Exercises DIB loading, storing, conversion, drawing and colour reduction against pictures small
// enough to work out by hand. Test images come from pixel functions, pass through the toolkit as
// global memory blocks, and are read back through Dib, which frees its handle on destruction, so a
// handle belongs in one Dib and a Dib must not be copied. info() returns with the block locked,
// leaving the release to its caller. Several tests take a Counters snapshot first and compare it
// after an inner block has ended, when the Dibs in it are gone.
struct Dib {
    explicit Dib(HGLOBAL h) : h(h) {}
    ~Dib() {
        if (h) GlobalFree(h);
    }
    const BYTE* info() const { return static_cast<const BYTE*>(GlobalLock(h)); }
    unsigned px(int x, int y) const {
        const BYTE* i = info();
        unsigned v = bmptest::pixelAt(i, DibBits(i), x, y);
        GlobalUnlock(h);
        GlobalUnlock(h);
        return v;
    }
    BITMAPINFOHEADER hdr() const {
        BITMAPINFOHEADER b;
        std::memcpy(&b, info(), 40);
        GlobalUnlock(h);
        return b;
    }
    // Reads colour table entry i straight after a 40-byte header, so entry 1 is bytes 44 to 47.
    // There is no bounds check: i must lie inside the table.
    RGBQUAD colour(int i) const {
        RGBQUAD q;
        std::memcpy(&q, info() + 40 + 4 * i, 4);
        GlobalUnlock(h);
        return q;
    }
    HGLOBAL h;
};
}  // namespace

// A colours-used value of 0 means the full table for the depth, 2^8 = 256 at 8 bits, and none at
// 24 bits; a nonzero value such as 17 is taken as it is.
TEST(DibToolkit, NumColorsAndPalette) {
    BITMAPINFOHEADER h{40, 1, 1, 1, 8, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(DibNumColors(&h), 256);
    h.biClrUsed = 17;
    EXPECT_EQ(DibNumColors(&h), 17);
    h.biBitCount = 24;
    h.biClrUsed = 0;
    EXPECT_EQ(DibNumColors(&h), 0);
    Counters before;
    {
        // A 24-bit DIB has no colour table, so the palette cannot come from the picture. The
        // expected entries fit an index with blue in the top 2 bits (steps of 64) and red and
        // green in 3 bits each (steps of 32): 9 is 00 001 001, giving 32, 32, 0, and 255 gives
        // 224, 224, 192.
        Dib d(packedFromBmp(makeBmp(4, 4, 24, [](int, int) { return 0u; })));
        HPALETTE pal = MakeDibPalette(d.h);
        ASSERT_NE(pal, nullptr);
        PALETTEENTRY e[256];
        ASSERT_EQ(GetPaletteEntries(pal, 0, 256, e), 256u);
        EXPECT_EQ(e[9].peRed, 32);
        EXPECT_EQ(e[9].peGreen, 32);
        EXPECT_EQ(e[9].peBlue, 0);
        EXPECT_EQ(e[255].peRed, 224);
        EXPECT_EQ(e[255].peGreen, 224);
        EXPECT_EQ(e[255].peBlue, 192);
        DeleteObject(pal);
    }
    // Has to stay outside the inner block, since the Dib frees its memory at the closing brace.
    EXPECT_TRUE(before.same());
    EXPECT_EQ(ToolkitConstant(), 4096);
}

TEST(DibToolkit, FilesRoundTripAndCoreHeader) {
    testkit::TempFolder tmp;
    std::string bmp = makeBmp(13, 5, 4, [](int x, int y) { return static_cast<unsigned>(x + y) & 15; });
    std::string p = tmp.write("a.bmp", bmp);
    EXPECT_EQ(IsDibFile(p.c_str()), 1);
    Dib d(LoadDibFile(p.c_str()));
    ASSERT_NE(d.h, nullptr);
    EXPECT_EQ(d.px(5, 3), 8u);
    EXPECT_EQ(StoreDibFile(tmp.file("b.bmp").c_str(), d.h), 1);
    std::string stored = tmp.read("b.bmp");
    ASSERT_EQ(stored.size(), bmp.size());
    // Bytes 46 to 49 of the file are the colours-used field (14 + 32), the one place where the
    // stored file may differ, so the comparison skips them.
    EXPECT_EQ(stored.substr(50), bmp.substr(50));
    EXPECT_EQ(stored.substr(0, 46), bmp.substr(0, 46));
    EXPECT_EQ(stored[46], 16);  // colours used filled in by the reader

    // The 12-byte header with 3-byte colour entries.
    std::string core(14 + 12 + 6 + 4, '\0');
    // The pixels start at 32: 14 bytes of file header, 12 of core header and two 3-byte colours.
    // The 4 bytes after that are one padded row.
    BITMAPFILEHEADER fh{BFT_BITMAP, static_cast<DWORD>(core.size()), 0, 0, 32};
    BITMAPCOREHEADER ch{12, 3, 1, 1, 1};
    std::memcpy(&core[0], &fh, 14);
    std::memcpy(&core[14], &ch, 12);
    const char table[6] = {1, 2, 3, 4, 5, 6};
    std::memcpy(&core[26], table, 6);
    core[32] = static_cast<char>(0xA0);  // pixels 1 0 1
    Dib c(LoadDibFile(tmp.write("core.bmp", core).c_str()));
    ASSERT_NE(c.h, nullptr);
    EXPECT_EQ(c.hdr().biSize, 40u);
    // The core header has no resolution fields, so this value has to be supplied by the reader.
    EXPECT_EQ(c.hdr().biXPelsPerMeter, 2953);
    // Core colours are stored blue, green, red, so entry 1 is the bytes 4, 5, 6. Widening to four
    // bytes must clear the reserved one.
    EXPECT_EQ(c.colour(1).rgbBlue, 4);
    EXPECT_EQ(c.colour(1).rgbRed, 6);
    EXPECT_EQ(c.colour(1).rgbReserved, 0);
    EXPECT_EQ(c.px(0, 0), 1u);
    EXPECT_EQ(c.px(1, 0), 0u);

    // Missing pixel bytes of an uncompressed file stay 0.
    Dib t(LoadDibFile(tmp.write("t.bmp", bmp.substr(0, bmp.size() - 8)).c_str()));
    ASSERT_NE(t.h, nullptr);
    // A row of 13 four-bit pixels pads to 8 bytes and rows run bottom-up, so the 8 bytes cut off
    // are the top row. Pixel 12, 0 was 12 in the full file.
    EXPECT_EQ(t.px(12, 0), 0u);
    // Overwrites four bytes of a fresh copy, so each bad file has a single fault.
    auto patch = [&](std::size_t at, std::uint32_t v) {
        std::string b = bmp;
        std::memcpy(&b[at], &v, 4);
        return b;
    };
    // In order: 257 colours used at 4 bits, width 0, height -5, a bit count of 3 (the upper half
    // of the word, above planes = 1), width 70000, and a file that ends after its signature.
    for (auto bad : {patch(46, 257), patch(18, 0), patch(22, static_cast<std::uint32_t>(-5)), patch(26, 0x00030001),
                     patch(18, 70000), std::string("BM")}) {
        HGLOBAL r = LoadDibFile(tmp.write("bad.bmp", bad).c_str());
        EXPECT_EQ(r, nullptr);
        // Reached after a failed expectation, to keep the unexpected block from leaking.
        if (r) GlobalFree(r);
    }
}

namespace {
// The BMP image with its 40-byte header grown to `size` bytes; the bytes
// added start with `masks` (red, green, blue) and are filler after them.
std::string widenHeader(const std::string& bmp, DWORD size, std::vector<DWORD> masks = {}, bool zeroOffset = false) {
    std::string extra(size - 40, static_cast<char>(0xA5));
    // The smaller length keeps masks inside the added bytes; a 52-byte header has room for three.
    if (!masks.empty()) std::memcpy(&extra[0], masks.data(), std::min(extra.size(), 4 * masks.size()));
    std::string b = bmp.substr(0, 54) + extra + bmp.substr(54);
    BITMAPFILEHEADER fh;
    std::memcpy(&fh, &b[0], 14);
    fh.bfSize = static_cast<DWORD>(b.size());
    // A zero offset makes the reader work out the pixel position from the header and colour table.
    fh.bfOffBits = zeroOffset ? 0 : fh.bfOffBits + size - 40;
    std::memcpy(&b[0], &fh, 14);
    std::memcpy(&b[14], &size, 4);
    return b;
}

// A 32-bit BMP whose pixel x, y (from the top) is 0x00RRGGBB + x + 16 y.
std::string makeBmp32(int w, int h, DWORD compression) {
    std::string b = makeBmp(w, h, 32, [](int, int) { return 0u; });
    // Byte 30 is the compression field, 14 + 16. Just the field changes; no masks are added here,
    // which is left to widenHeader.
    std::memcpy(&b[30], &compression, 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint32_t v = 0x102030u + x + 16 * y;
            // Rows are stored bottom-up and need no padding at 4 bytes a pixel. For a 5 by 3
            // picture, pixel 0, 2 lands at 54 and pixel 0, 0 at 54 + 4 * 10 = 94.
            std::memcpy(&b[54 + 4 * (w * (h - 1 - y) + x)], &v, 4);
        }
    return b;
}

// Copies the whole block as GlobalSize reports it, so a comparison covers header, colour table,
// pixels and block size together.
std::vector<BYTE> blockBytes(HGLOBAL m) {
    const BYTE* p = static_cast<const BYTE*>(GlobalLock(m));
    std::vector<BYTE> v(p, p + GlobalSize(m));
    GlobalUnlock(m);
    return v;
}
}  // namespace

// Each file that should load is paired with the same picture under a 40-byte header, and both must
// give identical blocks. Files with an empty `plain` must be refused: masks in another order,
// 16-bit masks, the 64-byte header, and a file cut at byte 100 although its header runs to 14 +
// 124 = 138.
TEST(DibToolkit, LaterInfoHeadersReadAsTheFortyByteOne) {
    testkit::TempFolder tmp;
    auto pat = [](int x, int y) { return static_cast<unsigned>(x * 7 + y * 3); };
    const std::string plain32 = makeBmp32(5, 3, BI_RGB);
    std::string bitfields16 = makeBmp(6, 2, 16, [](int, int) { return 0u; });
    bitfields16[30] = BI_BITFIELDS;
    struct Case {
        const char* what;
        std::string plain;  // the same picture with the 40-byte header
        std::string file;   // null result expected when empty
    } cases[] = {
        {"V5, 8 bits", makeBmp(7, 4, 8, pat), widenHeader(makeBmp(7, 4, 8, pat), 124)},
        {"V4, 24 bits", makeBmp(5, 3, 24, [](int x, int y) { return 0x010203u * (x + 4 * y); }),
         widenHeader(makeBmp(5, 3, 24, [](int x, int y) { return 0x010203u * (x + 4 * y); }), 108)},
        {"V2, 4 bits", makeBmp(9, 2, 4, pat), widenHeader(makeBmp(9, 2, 4, pat), 52)},
        {"V3, 1 bit", makeBmp(17, 3, 1, pat), widenHeader(makeBmp(17, 3, 1, pat), 56)},
        {"V5, no pixel offset", makeBmp(7, 4, 8, pat), widenHeader(makeBmp(7, 4, 8, pat), 124, {}, true)},
        {"V5, 32 bits with the plain masks", plain32,
         widenHeader(makeBmp32(5, 3, BI_BITFIELDS), 124, {0xFF0000, 0xFF00, 0xFF, 0xFF000000})},
        {"V5, 32 bits without masks", plain32, widenHeader(plain32, 124, {0xFF0000, 0xFF00, 0xFF})},
        {"V4, 32 bits with other masks", "", widenHeader(makeBmp32(5, 3, BI_BITFIELDS), 108, {0xFF, 0xFF00, 0xFF0000})},
        {"V5, 16 bits 5-6-5", "", widenHeader(bitfields16, 124, {0xF800, 0x07E0, 0x001F})},
        {"OS/2 header of 64 bytes", "", widenHeader(makeBmp(7, 4, 8, pat), 64)},
        {"file ends inside the V5 header", "", widenHeader(makeBmp(7, 4, 8, pat), 124).substr(0, 100)},
    };
    for (const Case& c : cases) {
        Dib got(LoadDibFile(tmp.write("wide.bmp", c.file).c_str()));
        if (c.plain.empty()) {
            EXPECT_EQ(got.h, nullptr) << c.what;
            continue;
        }
        ASSERT_NE(got.h, nullptr) << c.what;
        Dib want(LoadDibFile(tmp.write("plain.bmp", c.plain).c_str()));
        ASSERT_NE(want.h, nullptr) << c.what;
        // Comparing whole blocks also catches leftovers of the longer header, such as its size or
        // the 0xA5 filler, which pixel checks would miss.
        EXPECT_EQ(blockBytes(got.h), blockBytes(want.h)) << c.what;
    }
}

TEST(DibToolkit, CutHalveGreyDepth) {
    Counters before;
    {
        auto pat = [](int x, int y) { return static_cast<unsigned>((x * 5 + y) % 3 == 0); };
        Dib one(packedFromBmp(makeBmp(20, 6, 1, pat)));
        // The vertical offset counts from the bottom: offset 1 and height 4 in a 6-row picture
        // take rows 1 to 4 from the top. Columns start at 3.
        Dib cut(CutDib(one.h, 3, 1, 11, 4));
        ASSERT_NE(cut.h, nullptr);
        // Rows counted from the bottom: cut row j (from top) is source row 6-1-(1+3)+j... compare by bottom index.
        for (int yb = 0; yb < 4; ++yb)
            for (int x = 0; x < 11; ++x) EXPECT_EQ(cut.px(x, 3 - yb), pat(x + 3, 6 - 1 - (1 + yb)));
        // 10 + 11 reaches column 21 of a 20-pixel row; a cut that does not fit is refused rather
        // than trimmed.
        EXPECT_EQ(CutDib(one.h, 10, 0, 11, 1), nullptr);
        EXPECT_EQ(CutDib(one.h, 0, 0, 0, 1), nullptr);

        // Halving picks pixels without averaging: columns 0, 2, 4 and so on, and rows likewise
        // from the bottom. The middle row of the result is source row 5 - 2 = 3 from the top.
        Dib half(HalveDib(one.h));
        ASSERT_NE(half.h, nullptr);
        EXPECT_EQ(half.hdr().biWidth, 10);
        EXPECT_EQ(half.hdr().biHeight, 3);
        for (int yb = 0; yb < 3; ++yb)
            for (int x = 0; x < 10; ++x) EXPECT_EQ(half.px(x, 2 - yb), pat(2 * x, 5 - 2 * yb));
        // A width of 1 would halve to 0, so there is no result.
        Dib thin(packedFromBmp(makeBmp(1, 4, 8, [](int, int) { return 0u; })));
        EXPECT_EQ(HalveDib(thin.h), nullptr);

        Dib rgb(packedFromBmp(makeBmp(4, 1, 24, [](int x, int) {
            const unsigned c[4] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};
            return c[x];
        })));
        Dib grey(DibToGray(rgb.h));
        ASSERT_NE(grey.h, nullptr);
        // The four greys fit weights of 77, 151 and 28 in 256 for red, green and blue, rounded
        // down: 255 * 28 / 256 = 27.9 gives 27. Those weights add up to 256, which keeps white at
        // 255.
        EXPECT_EQ(grey.px(0, 0), 76u);
        EXPECT_EQ(grey.px(1, 0), 150u);
        EXPECT_EQ(grey.px(2, 0), 27u);
        EXPECT_EQ(grey.px(3, 0), 255u);

        Dib to24(Dib1To24(one.h));
        ASSERT_NE(to24.h, nullptr);
        EXPECT_EQ(to24.hdr().biBitCount, 24);
        EXPECT_EQ(to24.px(0, 0), pat(0, 0) ? 0xFFFFFFu : 0u);
        Dib to8(Dib1To8(one.h));
        EXPECT_EQ(to8.hdr().biClrUsed, 256u);
        EXPECT_EQ(to8.hdr().biClrImportant, 16u);
    }
    EXPECT_TRUE(before.same());
}

// Feeds hand-written RLE8 streams to an 8 by 2 picture. A count and a value make a run; after a 0
// byte, 0 ends the line, 1 ends the picture, 2 moves by the next two bytes, and larger numbers
// announce literal pixels, padded to an even length. Data that stops between codes is accepted,
// while data that stops inside one is refused.
TEST(DibToolkit, UnpackRle) {
    struct Case {
        const char* what;
        std::vector<BYTE> data;
        bool ok;
        std::vector<unsigned> bottomRow;  // first four pixels of row 0
    } cases[] = {
        {"run and eol", {3, 7, 0, 0, 0, 1}, true, {7, 7, 7, 0}},
        {"literal", {0, 3, 1, 2, 3, 0, 0, 1}, true, {1, 2, 3, 0}},
        {"delta", {0, 2, 2, 0, 1, 9, 0, 1}, true, {0, 0, 9, 0}},
        {"ends between codes", {2, 5}, true, {5, 5, 0, 0}},
        {"cut-off literal", {0, 5, 1, 2}, false, {}},
        {"cut-off delta", {0, 2, 1}, false, {}},
        {"half a code", {2, 5, 1}, false, {}},
        {"run past the row", {200, 4, 0, 1}, true, {4, 4, 4, 4}},
    };
    for (const auto& c : cases) {
        std::size_t size = 40 + 1024 + c.data.size();
        HGLOBAL m = GlobalAlloc(GHND, size);
        BYTE* p = static_cast<BYTE*>(GlobalLock(m));
        // Colours used is 0, so the table takes its full 256 * 4 = 1024 bytes and the stream
        // starts at 40 + 1024 = 1064, where it is copied below.
        BITMAPINFOHEADER h{40, 8, 2, 1, 8, BI_RLE8, static_cast<DWORD>(c.data.size()), 0, 0, 0, 0};
        std::memcpy(p, &h, 40);
        std::memcpy(p + 1064, c.data.data(), c.data.size());
        GlobalUnlock(m);
        // src frees m, and out frees its own handle, so the unpacked result has to be a separate
        // block.
        Dib src(m);
        Dib out(UnpackRleDib(m));
        EXPECT_EQ(out.h != nullptr, c.ok) << c.what;
        if (out.h && c.ok) {
            // Row 0 of the stream is the bottom one, which is y = 1 in a picture 2 rows high. The
            // run of 200 must stop at the row's end.
            for (int x = 0; x < 4; ++x) EXPECT_EQ(out.px(x, 1), c.bottomRow[x]) << c.what << " x " << x;
        }
    }
}

TEST(ColourReduction, KnownResults) {
    Counters before;
    {
        Dib one(packedFromBmp(makeBmp(9, 9, 24, [](int, int) { return 0xC86432u; })));  // 200, 100, 50
        Dib q(QuantizeDib24(one.h, 8, kQuantizeMedianCut));
        ASSERT_NE(q.h, nullptr);
        EXPECT_EQ(q.px(4, 4), 0u);
        EXPECT_EQ(q.colour(0).rgbRed, 200);
        // Results keep the top 5 bits of a channel: 100 becomes 12 * 8 = 96 and 50 becomes 6 * 8 =
        // 48, while 200 is already a multiple of 8.
        EXPECT_EQ(q.colour(0).rgbGreen, 96);
        EXPECT_EQ(q.colour(0).rgbBlue, 48);
        EXPECT_EQ(q.colour(1).rgbRed, 0);

        Dib bw(packedFromBmp(makeBmp(8, 8, 24, [](int x, int) { return x < 4 ? 0u : 0xFFFFFFu; })));
        Dib q2(ReduceDib24To8(bw.h, 0));
        ASSERT_NE(q2.h, nullptr);
        // Which index black or white gets is not fixed, so the colours are looked up through the
        // pixels. White comes back as 31 * 8 = 248.
        RGBQUAD a = q2.colour(q2.px(0, 0)), b = q2.colour(q2.px(7, 0));
        EXPECT_EQ(a.rgbRed, 0);
        EXPECT_EQ(b.rgbRed, 248);
        EXPECT_NE(q2.px(0, 0), q2.px(7, 0));

        Dib grey(packedFromBmp(makeBmp(16, 16, 24, [](int, int) { return 0x808080u; })));
        Dib plain(QuantizeDib24(grey.h, 1, 0));  // popularity, 2 entries
        ASSERT_NE(plain.h, nullptr);
        EXPECT_EQ(plain.px(3, 3), plain.px(9, 12));

        // The second argument is a number of bits, and 9 would need more entries than an 8-bit
        // pixel can address.
        EXPECT_EQ(QuantizeDib24(grey.h, 9, 0), nullptr);
        Dib eight(packedFromBmp(makeBmp(8, 8, 8, [](int, int) { return 0u; })));
        EXPECT_EQ(QuantizeDib24(eight.h, 8, 0), nullptr);

        Dib mid(packedFromBmp(makeBmp(2, 1, 24, [](int x, int) { return x ? 0x7F7F7Fu : 0x808080u; })));
        Dib d1(Dib24To1(mid.h));
        ASSERT_NE(d1.h, nullptr);
        EXPECT_EQ(d1.px(0, 0), 1u);  // 128 grey is white
        Dib d4(Dib24To4(mid.h));
        ASSERT_NE(d4.h, nullptr);
        EXPECT_EQ(d4.hdr().biClrUsed, 16u);
        // The sum of squares without a root: 1 + 4 + 9.
        EXPECT_EQ(ColourDistance(1, 2, 3), 14);
    }
    EXPECT_TRUE(before.same());
}

// Sends a 24-bit picture to a device bitmap and back without loss, then checks the four drawing
// calls by sampling one pixel after three of them.
TEST(DibToolkit, DeviceBitmapsAndDrawing) {
    Counters before;
    {
        auto pat = [](int x, int y) { return static_cast<unsigned>(x * 0x0A0B0C + y * 0x101010) & 0xFFFFFF; };
        Dib src(packedFromBmp(makeBmp(11, 7, 24, pat)));
        HBITMAP bm = DdbFromDib(src.h, nullptr);
        ASSERT_NE(bm, nullptr);
        Dib back(DibFromDdb(bm, nullptr, 24, BI_RGB));
        ASSERT_NE(back.h, nullptr);
        EXPECT_EQ(back.hdr().biXPelsPerMeter, 2953);
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 11; ++x) ASSERT_EQ(back.px(x, y), pat(x, y));
        // RLE8 describes 8-bit pixels, so asking for it at 24 bits must fail.
        EXPECT_EQ(DibFromDdb(bm, nullptr, 24, BI_RLE8), nullptr);
        EXPECT_EQ(DibFromDdb(nullptr, nullptr, 24, BI_RGB), nullptr);

        HDC dc = CreateCompatibleDC(nullptr);
        HBITMAP target = CreateCompatibleBitmap(dc, 40, 40);
        HGDIOBJ old = SelectObject(dc, target);
        EXPECT_EQ(DrawDib(dc, src.h, nullptr, 2, 3), 1);
        unsigned c = pat(4, 5);
        // Drawn at 2, 3, source pixel 4, 5 lands on 6, 8. The pattern holds red in its high byte
        // while GetPixel returns it in the low one, hence the repacking through RGB.
        EXPECT_EQ(GetPixel(dc, 6, 8), RGB(c >> 16, (c >> 8) & 0xFF, c & 0xFF));
        EXPECT_EQ(StretchDrawDib(dc, src.h, nullptr, 0, 0, 22, 14), 1);
        c = pat(5, 3);
        // 11 by 7 stretched to 22 by 14 doubles both axes, so target 10, 6 shows source 5, 3.
        EXPECT_EQ(GetPixel(dc, 10, 6), RGB(c >> 16, (c >> 8) & 0xFF, c & 0xFF));
        EXPECT_EQ(DrawDdb(dc, bm, nullptr, 20, 20), 1);
        c = pat(0, 0);
        EXPECT_EQ(GetPixel(dc, 20, 20), RGB(c >> 16, (c >> 8) & 0xFF, c & 0xFF));
        EXPECT_EQ(StretchDrawDdb(dc, bm, nullptr, 0, 0, 22, 14), 1);
        EXPECT_EQ(DrawDib(dc, nullptr, nullptr, 0, 0), 0);
        EXPECT_EQ(DrawDdb(dc, nullptr, nullptr, 0, 0), 0);
        // A bitmap must be out of the device context before it is deleted, so the old one goes
        // back first.
        SelectObject(dc, old);
        DeleteObject(target);
        DeleteDC(dc);
        DeleteObject(bm);
        Dib dup(DuplicateDib(src.h));
        EXPECT_EQ(GlobalSize(dup.h), GlobalSize(src.h));
    }
    EXPECT_TRUE(before.same());
}

TEST(ColourReduction, ErrorDiffusionMixes) {
    Dib grey(packedFromBmp(makeBmp(16, 16, 24, [](int, int) { return 0x646464u; })));  // 100, 100, 100
    // Level 100 lies below mid grey, so a plain threshold would turn the whole picture black.
    // Carrying the error along should make about 256 * 100 / 255, or 100 pixels, white.
    Dib d(Dib24To1(grey.h));
    ASSERT_NE(d.h, nullptr);
    int white = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) white += static_cast<int>(d.px(x, y));
    EXPECT_GT(white, 40);   // about 100 / 255 of the pixels
    EXPECT_LT(white, 160);
    // The source is left as it was: the dithering worked on a copy.
    EXPECT_EQ(grey.px(15, 15), 0x646464u);

    // All rows are alike and column x has grey 8x, at most 248, so any difference within a column
    // of the result comes from diffusion.
    Dib ramp(packedFromBmp(makeBmp(32, 8, 24, [](int x, int) { return static_cast<unsigned>(x * 8) * 0x010101u; })));
    Dib plain(QuantizeDib24(ramp.h, 2, kQuantizeMedianCut));
    Dib diffused(QuantizeDib24(ramp.h, 2, kQuantizeMedianCut | kQuantizeDiffuse));
    ASSERT_NE(plain.h, nullptr);
    ASSERT_NE(diffused.h, nullptr);
    // Without diffusion every column keeps one entry; with it, some columns mix.
    int mixedPlain = 0, mixedDiffused = 0;
    for (int x = 0; x < 32; ++x) {
        bool p = false, q = false;
        for (int y = 1; y < 8; ++y) {
            // Rows 1 to 7 are compared with row 0 of the same column; one mismatch marks the
            // column as mixed.
            p |= plain.px(x, y) != plain.px(x, 0);
            q |= diffused.px(x, y) != diffused.px(x, 0);
        }
        mixedPlain += p;
        mixedDiffused += q;
    }
    EXPECT_EQ(mixedPlain, 0);
    EXPECT_GT(mixedDiffused, 0);
    // Reads state left behind by the last quantizing call, so it must follow it. Two bits give 4
    // entries.
    EXPECT_EQ(colourBoxState().position, 4);  // never past the entries asked for
}
