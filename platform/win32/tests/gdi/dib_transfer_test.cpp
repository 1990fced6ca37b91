// DIB transfers: round trips at every depth, orientation, GetDIBits details,
// DIB sections and the byte-counted forms.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "gdi/dc_internal.h"
#include "gdi_test_util.h"

using gditest::Canvas;
using gditest::Info;

namespace {

// Pushes a small picture between DIB memory and device bitmaps in both directions and checks
// colours, row order, padding and return counts. A builder makes the DIB bytes at a given depth
// together with a top-down list of the colours they stand for, and the transfer tests compare the
// target canvas with that list. Output tests run the other way and inspect raw bytes, indices and
// the colour table that came back. Section tests draw through a DC and look at the memory
// directly, so they work out byte offsets by hand from stride and bottom-up order. Throughout, an
// object has to leave its DC before it can be deleted.
constexpr int W = 7, H = 5;  // odd width: row padding at every depth

// Colour of source pixel (x, y), y counted from the top; multiples of 8 so
// 5-bit channels keep them.
COLORREF src_color(int x, int y) { return RGB(8 * (x + 1), 8 * (3 * y + 2), 248 - 8 * (x + W * y)); }

// The colours an indexed round trip can keep exactly: what GetDIBits' own
// table holds at that depth.
std::vector<RGBQUAD> table_for(int bpp) {
    if (bpp == 1) return {{0, 0, 0, 0}, {255, 255, 255, 0}};
    // RGBQUAD lists blue first, so entry 1 here is dark red, while GetDIBits' own table has dark
    // blue at 1. The two tables hold the same colours in a different order, so an indexed round
    // trip has to compare colours and not index bytes.
    if (bpp == 4)
        return {{0, 0, 0, 0},     {0, 0, 128, 0},   {0, 128, 0, 0},   {0, 128, 128, 0},
                {128, 0, 0, 0},   {128, 0, 128, 0}, {128, 128, 0, 0}, {128, 128, 128, 0},
                {192, 192, 192, 0}, {0, 0, 255, 0}, {0, 255, 0, 0},   {0, 255, 255, 0},
                {255, 0, 0, 0},   {255, 0, 255, 0}, {255, 255, 0, 0}, {255, 255, 255, 0}};
    // 8 bpp: cube entries of the halftone palette (multiples of 51).
    std::vector<RGBQUAD> t;
    // Blue steps fastest, then green, then red. Entry 39 has 39 % 6 = 3, 39 / 6 % 6 = 0 and 39 /
    // 36 = 1, which gives red 51, green 0, blue 153.
    for (int i = 0; i < 40; ++i) t.push_back(RGBQUAD{BYTE(51 * (i % 6)), BYTE(51 * (i / 6 % 6)), BYTE(51 * (i / 36)), 0});
    return t;
}

// Rows (bottom-up) of a W x H DIB at `bpp` and the colour each pixel means.
struct Dib {
    // Header plus colour table; get() hands both to the GDI calls as one BITMAPINFO.
    Info info;
    // Rows are padded to the DIB stride and the bottom row comes first, the reverse of the order
    // in colors.
    std::vector<BYTE> bits;
    std::vector<COLORREF> colors;  // top-down, row-major
};

// Builds bytes and expected colours in one pass, so the two cannot drift apart. Up to 8 bits the
// picture is a pattern of table indices; above that it is src_color packed into the pixel format.
Dib make_dib(int bpp) {
    Dib d;
    const auto table = table_for(bpp);
    // The table size goes into the header because the 8 bit table has 40 entries and not the full
    // 256.
    d.info.h = gditest::header(W, H, bpp, bpp <= 8 ? int(table.size()) : 0);
    for (std::size_t i = 0; bpp <= 8 && i < table.size(); ++i) d.info.colors[i] = table[i];
    // Rows are rounded up to four bytes: 7 pixels take 21 bytes at 24 bits and so a stride of 24,
    // while at 1 bit the 7 bits still take 4 bytes.
    const std::size_t stride = std::size_t(dib_stride(W, bpp));
    // Zero matters twice: indices are ORed into their bytes below, and the padding and the fourth
    // byte of 32 bit pixels stay 0 for the byte comparison in the round trip.
    d.bits.assign(stride * H, 0);
    for (int y = 0; y < H; ++y) {
        // Picture row 0 goes to the last memory row: with H = 5 and a stride of 24 it starts at
        // byte 96.
        BYTE* row = d.bits.data() + std::size_t(H - 1 - y) * stride;
        for (int x = 0; x < W; ++x) {
            COLORREF c = src_color(x, y);
            if (bpp <= 8) {
                // The index moves by 1 per column and 3 per row, so neighbouring rows differ. It
                // reaches 6 + 3 * 4 = 18 and wraps for the 2 and 16 entry tables, but not for the
                // 40 entry one.
                const int idx = (x + 3 * y) % int(table.size());
                const int per = 8 / bpp;
                // The leftmost pixel sits in the highest bits. At 4 bits, x = 2 and y = 1 give
                // index 5 in byte 1 with shift 8 - 4 * 1 = 4, so that byte gets 0x50.
                row[x / per] = BYTE(row[x / per] | idx << (8 - bpp * (x % per + 1)));
                // The expected colour is now the table entry, since an index cannot carry
                // src_color.
                c = RGB(table[std::size_t(idx)].rgbRed, table[std::size_t(idx)].rgbGreen, table[std::size_t(idx)].rgbBlue);
            } else if (bpp == 16) {
                // Packs 5-5-5 with red on top. Pixel (0, 0) is RGB(8, 16, 248), so the fields are
                // 1, 2 and 31 and the value is 1024 + 64 + 31 = 0x045F, stored low byte first.
                const unsigned v = (GetRValue(c) >> 3) << 10 | (GetGValue(c) >> 3) << 5 | (GetBValue(c) >> 3);
                row[2 * x] = BYTE(v);
                row[2 * x + 1] = BYTE(v >> 8);
            } else {
                // Serves 24 and 32 bits alike; the bytes run blue, green, red.
                BYTE* p = row + x * (bpp / 8);
                p[0] = GetBValue(c);
                p[1] = GetGValue(c);
                p[2] = GetRValue(c);
            }
            // Pushed for y from the top and x from the left, which makes y * W + x the index of a
            // pixel.
            d.colors.push_back(c);
        }
    }
    return d;
}

// Compares the W x H area whose top-left corner is (ox, oy) on the canvas. A mismatch ends this
// helper only, and the calling test carries on.
void expect_canvas(const Canvas& c, const Dib& d, int ox = 0, int oy = 0) {
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            ASSERT_EQ(c.at(ox + x, oy + y), d.colors[std::size_t(y * W + x)]) << x << "," << y;
}

// For each depth the DIB goes into a bitmap, comes back through GetDIBits, and is then drawn by
// the two calls that write to a DC, each onto a fresh canvas.
TEST(DibTransfer, RoundTripAtEveryDepth) {
    for (int bpp : {1, 4, 8, 16, 24, 32}) {
        SCOPED_TRACE(bpp);
        Dib d = make_dib(bpp);
        Canvas c(W, H, RGB(1, 2, 3));
        // SetDIBits works while the bitmap is selected, and ignores the clip.
        IntersectClipRect(c.dc, 0, 0, 1, 1);
        // The clip lets a single pixel through, so a SetDIBits that obeyed it would leave the
        // other 34 pixels at the canvas colour.
        ASSERT_EQ(SetDIBits(c.dc, c.bm, 0, H, d.bits.data(), d.info.get(), DIB_RGB_COLORS), H);
        SelectClipRgn(c.dc, nullptr);
        expect_canvas(c, d);

        Info out;
        out.h = gditest::header(W, H, bpp);
        // The 0xEE fill exposes bytes that were not written, padding included, and the 16 spare
        // bytes act as a guard behind the last row.
        std::vector<BYTE> back(d.bits.size() + 16, 0xEE);
        ASSERT_EQ(GetDIBits(c.dc, c.bm, 0, H, back.data(), out.get(), DIB_RGB_COLORS), H);
        // The reported size counts padding: 5 rows of 24 bytes make 120 at 24 bits.
        EXPECT_EQ(out.h.biSizeImage, d.bits.size());
        EXPECT_EQ(back[d.bits.size()], 0xEE) << "wrote past the rows";
        if (bpp > 8) {
            back.resize(d.bits.size());
            // Without a table the bytes have to match exactly. That covers zeroed padding and, at
            // 32 bits, a fourth byte of 0.
            EXPECT_EQ(back, d.bits);
        } else {
            // Same colours through GetDIBits' own table.
            const std::size_t stride = std::size_t(dib_stride(W, bpp));
            for (int y = 0; y < H; ++y)
                for (int x = 0; x < W; ++x) {
                    const BYTE* row = back.data() + std::size_t(H - 1 - y) * stride;
                    const int per = 8 / bpp;
                    // Undoes the packing of make_dib: shift the pixel's bits down, then mask with
                    // 1, 15 or 255.
                    const int idx = (row[x / per] >> (8 - bpp * (x % per + 1))) & ((1 << bpp) - 1);
                    const RGBQUAD q = out.colors[idx];
                    ASSERT_EQ(RGB(q.rgbRed, q.rgbGreen, q.rgbBlue), d.colors[std::size_t(y * W + x)]) << x << "," << y;
                }
        }

        // StretchDIBits at 1:1 and SetDIBitsToDevice give the same pixels.
        Canvas s(W + 2, H + 2, RGB(9, 9, 9));
        ASSERT_EQ(StretchDIBits(s.dc, 1, 1, W, H, 0, 0, W, H, d.bits.data(), d.info.get(), DIB_RGB_COLORS, SRCCOPY), H);
        expect_canvas(s, d, 1, 1);
        // The canvas is one pixel larger on every side, so the two corners show that the stretch
        // did not spill over its target.
        EXPECT_EQ(s.at(0, 0), RGB(9, 9, 9));
        EXPECT_EQ(s.at(W + 1, H + 1), RGB(9, 9, 9));
        Canvas t(W, H, RGB(9, 9, 9));
        ASSERT_EQ(SetDIBitsToDevice(t.dc, 0, 0, W, H, 0, 0, 0, H, d.bits.data(), d.info.get(), DIB_RGB_COLORS), H);
        expect_canvas(t, d);
    }
}

TEST(DibTransfer, TopDownRowsAreUpright) {
    Dib d = make_dib(24);
    // Reverse the rows and flip the height's sign: the same picture.
    const std::size_t stride = std::size_t(dib_stride(W, 24));
    std::vector<BYTE> td(d.bits.size());
    // Memory row 0 of the copy takes the last row of the bottom-up data, which is the top of the
    // picture.
    for (int r = 0; r < H; ++r) std::memcpy(td.data() + std::size_t(r) * stride, d.bits.data() + std::size_t(H - 1 - r) * stride, stride);
    // The sign only tells how the rows are ordered. d.colors was filled top-down and stays valid
    // as the expected picture.
    d.info.h.biHeight = -H;
    Canvas c(W, H);
    // The scan count comes back positive although biHeight is -5.
    ASSERT_EQ(SetDIBits(c.dc, c.bm, 0, H, td.data(), d.info.get(), DIB_RGB_COLORS), H);
    expect_canvas(c, d);
    Canvas s(W, H);
    StretchDIBits(s.dc, 0, 0, W, H, 0, 0, W, H, td.data(), d.info.get(), DIB_RGB_COLORS, SRCCOPY);
    expect_canvas(s, d);
}

TEST(DibTransfer, GetDIBitsWithoutBitsFillsTheSize) {
    Canvas c(W, H);
    for (int bpp : {1, 4, 8, 16, 24, 32}) {
        Info i;
        i.h = gditest::header(W, H, bpp);
        // With no buffer the call only fills in the header, so any nonzero result counts as
        // success.
        ASSERT_NE(GetDIBits(c.dc, c.bm, 0, H, nullptr, i.get(), DIB_RGB_COLORS), 0);
        // The size follows from the padded stride: 20 bytes at 1 bit, 40 at 8 bits, 80 at 16 bits.
        EXPECT_EQ(i.h.biSizeImage, dib_stride(W, bpp) * H) << bpp;
    }
    Info i;
    i.h.biSize = 40;  // bit count 0: describe the bitmap
    ASSERT_NE(GetDIBits(c.dc, c.bm, 0, H, nullptr, i.get(), DIB_RGB_COLORS), 0);
    EXPECT_EQ(i.h.biWidth, W);
    EXPECT_EQ(i.h.biHeight, H);
    EXPECT_EQ(i.h.biBitCount, 32);
    // 7 * 5 * 4 = 140; rows of 32 bit pixels need no padding.
    EXPECT_EQ(i.h.biSizeImage, DWORD(W * H * 4));
}

TEST(DibTransfer, EightBitUsesHalftoneNearestFirstEqualWins) {
    Canvas c(4, 1);
    SetPixel(c.dc, 0, 0, RGB(0, 0, 0));        // static 0 and cube 20: the first
    SetPixel(c.dc, 1, 0, RGB(255, 255, 255));  // static 19 and the last cube entry
    SetPixel(c.dc, 2, 0, RGB(50, 101, 154));   // nearest cube (51, 102, 153)
    SetPixel(c.dc, 3, 0, RGB(130, 127, 129));  // static grey 128
    Info i;
    i.h = gditest::header(4, 1, 8);
    // Four 8 bit pixels fill one row of exactly four bytes.
    BYTE bits[4] = {};
    ASSERT_EQ(GetDIBits(c.dc, c.bm, 0, 1, bits, i.get(), DIB_RGB_COLORS), 1);
    EXPECT_EQ(bits[0], 0);
    EXPECT_EQ(bits[1], 19);
    // Cube entries follow the 20 static ones, with red stepping by 1, green by 6 and blue by 36.
    // (51, 102, 153) is steps 1, 2 and 3, hence index 141.
    EXPECT_EQ(bits[2], 20 + 1 + 6 * 2 + 36 * 3);
    EXPECT_EQ(bits[3], 12);
    EXPECT_EQ(i.colors[20 + 1 + 6 * 2 + 36 * 3].rgbRed, 51);
    EXPECT_EQ(i.colors[20 + 1 + 6 * 2 + 36 * 3].rgbBlue, 153);

    // A selected palette replaces the halftone table.
    BYTE buf[sizeof(LOGPALETTE) + 2 * sizeof(PALETTEENTRY)];
    auto* lp = reinterpret_cast<LOGPALETTE*>(buf);
    lp->palVersion = 0x300;
    // LOGPALETTE already contains one entry, so room for two more makes three.
    lp->palNumEntries = 3;
    lp->palPalEntry[0] = PALETTEENTRY{255, 0, 0, 0};
    lp->palPalEntry[1] = PALETTEENTRY{0, 0, 0, 0};
    lp->palPalEntry[2] = PALETTEENTRY{255, 255, 255, 0};
    HPALETTE pal = CreatePalette(lp);
    HPALETTE old = SelectPalette(c.dc, pal, FALSE);
    EXPECT_EQ(old, GetStockObject(DEFAULT_PALETTE));
    // Changed to a near red so that the pixel has a clear match at entry 0 of the new palette.
    SetPixel(c.dc, 2, 0, RGB(200, 10, 10));
    ASSERT_EQ(GetDIBits(c.dc, c.bm, 0, 1, bits, i.get(), DIB_RGB_COLORS), 1);
    // Black now maps to entry 1, the first black of the table.
    EXPECT_EQ(bits[0], 1);
    EXPECT_EQ(bits[1], 2);
    EXPECT_EQ(bits[2], 0);
    EXPECT_EQ(i.colors[0].rgbRed, 255);
    // The palette has to leave the DC first, or the deletion below would not succeed.
    SelectPalette(c.dc, old, FALSE);
    EXPECT_TRUE(DeleteObject(pal));
}

// Reads the index of pixel x of a one-row DIB at 1, 4 or 8 bits.
int index_at(const BYTE* row, int bpp, int x) {
    const int per = 8 / bpp;
    // At 4 bits, x = 3 lies in byte 1 with shift 8 - 4 * 2 = 0, so the low half of the byte is
    // returned.
    return (row[x / per] >> (8 - bpp * (x % per + 1))) & ((1 << bpp) - 1);
}

// Builds a LOGPALETTE in a byte buffer, because its entry array has a variable length. The caller
// owns the handle and deletes it once no DC has it selected.
HPALETTE make_palette(const std::vector<PALETTEENTRY>& e) {
    std::vector<BYTE> buf(sizeof(LOGPALETTE) + e.size() * sizeof(PALETTEENTRY));
    auto* lp = reinterpret_cast<LOGPALETTE*>(buf.data());
    lp->palVersion = 0x300;
    lp->palNumEntries = WORD(e.size());
    std::memcpy(lp->palPalEntry, e.data(), e.size() * sizeof(PALETTEENTRY));
    return CreatePalette(lp);
}

// Each case draws a row of pixels, reads it back at a low depth and checks three things: the
// chosen indices, every entry of the table that came back, and that the entry behind the table was
// left alone.
TEST(DibTransfer, IndexedTablesAndNearestEntries) {
    // The fixed 16 colours (red, green, blue) used with the default palette.
    const BYTE fixed16[16][3] = {{0, 0, 0},       {0, 0, 128},   {0, 128, 0},   {0, 128, 128},
                                 {128, 0, 0},     {128, 0, 128}, {128, 128, 0}, {128, 128, 128},
                                 {192, 192, 192}, {0, 0, 255},   {0, 255, 0},   {0, 255, 255},
                                 {255, 0, 0},     {255, 0, 255}, {255, 255, 0}, {255, 255, 255}};
    // A palette without black, with a repeated entry: (red, green, red, white).
    const std::vector<PALETTEENTRY> own = {{200, 0, 0, 0}, {0, 200, 0, 0}, {200, 0, 0, 0}, {255, 255, 255, 0}};
    // expected[x] is the index wanted for pixels[x]; both lists have the same length, which also
    // sets the canvas width.
    struct Case {
        int bpp;
        bool own_palette;
        std::vector<COLORREF> pixels;
        std::vector<int> expected;
    };
    // Matches go by squared distance. Grey 128 is 3 * 127² = 48387 from white and 3 * 128² = 49152
    // from black, so it turns white. In the own palette, white is 133075 away from both red 200
    // and green 200, and the lower index wins.
    const std::vector<Case> cases = {
        // Default palette, 1 bit: black and white; grey 128 is nearer white.
        {1, false, {RGB(100, 100, 100), RGB(128, 128, 128), RGB(0, 0, 255)}, {0, 1, 0}},
        // Default palette, 4 bits: the fixed 16 in their order (blue 128 is 1, red 128 is 4).
        {4, false, {RGB(0, 0, 100), RGB(130, 0, 0), RGB(0, 0, 200), RGB(200, 200, 200), RGB(250, 250, 5)}, {1, 4, 9, 8, 14}},
        // Default palette, 8 bits: the halftone palette; the padding black never wins over entry 0.
        {8, false, {RGB(0, 0, 0), RGB(255, 255, 255), RGB(50, 101, 154)}, {0, 19, 20 + 1 + 6 * 2 + 36 * 3}},
        // Own palette, 1 bit: only its first two entries; white ties red and green, the lower wins.
        {1, true, {RGB(255, 255, 255), RGB(10, 190, 0), RGB(0, 0, 0)}, {0, 1, 0}},
        // Own palette, 4 and 8 bits: missing entries are black and take part; a repeated entry
        // maps to its first occurrence.
        {4, true, {RGB(0, 0, 0), RGB(210, 5, 5), RGB(250, 250, 250), RGB(20, 20, 20)}, {4, 0, 3, 4}},
        {8, true, {RGB(0, 0, 0), RGB(210, 5, 5), RGB(0, 180, 0)}, {4, 0, 1}},
    };
    HPALETTE halftone = CreateHalftonePalette(nullptr);
    // Filled with black first: the palette supplies 236 entries, and entries 236 to 255 keep the
    // black expected as padding in the 8 bit table.
    std::vector<PALETTEENTRY> ht(256, PALETTEENTRY{0, 0, 0, 0});
    const UINT ht_n = GetPaletteEntries(halftone, 0, 256, ht.data());
    ASSERT_EQ(ht_n, 236u);
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.bpp << " bits, own palette " << k.own_palette);
        const int w = int(k.pixels.size());
        Canvas c(w, 1);
        for (int x = 0; x < w; ++x) SetPixel(c.dc, x, 0, k.pixels[std::size_t(x)]);
        HPALETTE pal = k.own_palette ? make_palette(own) : nullptr;
        HPALETTE old = pal ? SelectPalette(c.dc, pal, FALSE) : nullptr;
        Info i;
        // A nonzero pattern shows both entries that were left unset and writes past the end.
        std::memset(i.colors, 0xAB, sizeof i.colors);
        i.h = gditest::header(w, 1, k.bpp);
        // Large enough for every case; the widest rows are 5 pixels at 4 bits and 3 pixels at 8
        // bits, each padded to 4 bytes.
        BYTE bits[8] = {};
        ASSERT_EQ(GetDIBits(c.dc, c.bm, 0, 1, bits, i.get(), DIB_RGB_COLORS), 1);
        for (int x = 0; x < w; ++x) EXPECT_EQ(index_at(bits, k.bpp, x), k.expected[std::size_t(x)]) << "pixel " << x;
        // The whole table of 2, 16 or 256 entries has to be written, also when the palette has
        // just four.
        const int n = 1 << k.bpp;
        for (int e = 0; e < n; ++e) {
            BYTE r = 0, g = 0, b = 0;
            if (k.own_palette) {
                // Entries past the end of the own palette keep the zeros set above, the black that
                // takes part in matching.
                if (std::size_t(e) < own.size()) {
                    const PALETTEENTRY& p = own[std::size_t(e)];
                    r = p.peRed, g = p.peGreen, b = p.peBlue;
                }
            } else if (k.bpp == 1) {
                r = g = b = BYTE(e ? 255 : 0);
            } else if (k.bpp == 4) {
                r = fixed16[e][0], g = fixed16[e][1], b = fixed16[e][2];
            } else {
                r = ht[std::size_t(e)].peRed, g = ht[std::size_t(e)].peGreen, b = ht[std::size_t(e)].peBlue;
            }
            const RGBQUAD q = i.colors[e];
            EXPECT_EQ(RGB(q.rgbRed, q.rgbGreen, q.rgbBlue), RGB(r, g, b)) << "entry " << e;
            EXPECT_EQ(q.rgbReserved, 0) << "entry " << e;
        }
        // At 8 bits the table has 256 entries and there is no further one to look at.
        if (n < 256) {
            EXPECT_EQ(i.colors[n].rgbRed, 0xAB) << "wrote past the table";
        }
        if (pal) {
            SelectPalette(c.dc, old, FALSE);
            EXPECT_TRUE(DeleteObject(pal));
        }
    }
    DeleteObject(halftone);
}

// Checks both directions of sharing: GDI drawing has to appear in the section's memory, and a byte
// written there has to appear in GetPixel and GetDIBits.
TEST(DibTransfer, DibSectionDrawsIntoItsOwnMemory) {
    for (int bpp : {24, 32}) {
        SCOPED_TRACE(bpp);
        Info i;
        i.h = gditest::header(5, 3, bpp);
        void* bits = nullptr;
        HBITMAP sec = CreateDIBSection(nullptr, i.get(), DIB_RGB_COLORS, &bits, nullptr, 0);
        ASSERT_NE(sec, nullptr);
        ASSERT_NE(bits, nullptr);
        BITMAP bm{};
        ASSERT_EQ(GetObject(sec, sizeof bm, &bm), int(sizeof bm));
        EXPECT_EQ(bm.bmType, 0);
        EXPECT_EQ(bm.bmWidth, 5);
        EXPECT_EQ(bm.bmHeight, 3);
        EXPECT_EQ(bm.bmPlanes, 1);
        EXPECT_EQ(bm.bmBitsPixel, bpp);
        // Five pixels take 15 bytes at 24 bits, padded to 16, and 20 bytes at 32 bits.
        EXPECT_EQ(bm.bmWidthBytes, LONG(dib_stride(5, bpp)));
        EXPECT_EQ(bm.bmBits, bits);
        DIBSECTION ds{};
        // The size passed in selects the answer: the same handle yields a BITMAP above and the
        // longer DIBSECTION here.
        ASSERT_EQ(GetObject(sec, sizeof ds, &ds), int(sizeof ds));
        EXPECT_EQ(ds.dsBmih.biBitCount, bpp);
        EXPECT_EQ(ds.dsBm.bmBits, bits);

        HDC dc = CreateCompatibleDC(nullptr);
        HGDIOBJ old = SelectObject(dc, sec);
        SetPixel(dc, 0, 0, RGB(10, 20, 30));  // top-left: the last row in memory
        RECT r{4, 2, 5, 3};                    // bottom-right: the first row
        HBRUSH b = CreateSolidBrush(RGB(40, 50, 60));
        FillRect(dc, &r, b);
        DeleteObject(b);
        const auto* p = static_cast<const BYTE*>(bits);
        const std::size_t stride = std::size_t(dib_stride(5, bpp)), px = std::size_t(bpp / 8);
        // Memory row 2 is picture row 0 of three, and the bytes run blue, green, red: 30, 20, 10.
        EXPECT_EQ(p[2 * stride + 0], 30);
        EXPECT_EQ(p[2 * stride + 1], 20);
        EXPECT_EQ(p[2 * stride + 2], 10);
        // Pixel 4 of memory row 0 starts at byte 12 at 24 bits and at byte 16 at 32 bits.
        EXPECT_EQ(p[4 * px + 0], 60);
        EXPECT_EQ(p[4 * px + 2], 40);
        // Writing the memory shows through GetPixel, and GetDIBits while
        // selected copies exactly the section's bytes.
        static_cast<BYTE*>(bits)[stride + px] = 77;
        // The byte at stride + px is the blue of pixel 1 in the middle row, which is row 1 whether
        // counted from the top or the bottom.
        EXPECT_EQ(GetBValue(GetPixel(dc, 1, 1)), 77);
        std::vector<BYTE> copy(stride * 3);
        Info q;
        q.h = gditest::header(5, 3, bpp);
        ASSERT_EQ(GetDIBits(dc, sec, 0, 3, copy.data(), q.get(), DIB_RGB_COLORS), 3);
        // At 32 bits each pixel also has a fourth byte that carries no colour, so the byte
        // comparison is limited to 24 bits.
        if (bpp == 24) {
            EXPECT_EQ(0, std::memcmp(copy.data(), bits, copy.size()));
        }
        EXPECT_FALSE(DeleteObject(sec)) << "selected";
        SelectObject(dc, old);
        DeleteDC(dc);
        EXPECT_TRUE(DeleteObject(sec));
        // The handle is stale after the deletion, so the query reports 0 bytes.
        EXPECT_EQ(GetObject(sec, sizeof bm, &bm), 0);
    }
}

TEST(DibTransfer, CreateDIBitmapInitialises) {
    Dib d = make_dib(24);
    HDC screen = CreateDC("DISPLAY", nullptr, nullptr, nullptr);
    // CBM_INIT makes the call copy the pixels in. The source has 24 bits, yet the bitmap comes out
    // in the screen's 32 bit format.
    HBITMAP bm = CreateDIBitmap(screen, &d.info.h, CBM_INIT, d.bits.data(), d.info.get(), DIB_RGB_COLORS);
    ASSERT_NE(bm, nullptr);
    BITMAP o{};
    ASSERT_EQ(GetObject(bm, sizeof o, &o), int(sizeof o));
    EXPECT_EQ(o.bmWidth, W);
    EXPECT_EQ(o.bmHeight, H);
    EXPECT_EQ(o.bmBitsPixel, 32);
    HDC dc = CreateCompatibleDC(screen);
    HGDIOBJ old = SelectObject(dc, bm);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) ASSERT_EQ(GetPixel(dc, x, y), d.colors[std::size_t(y * W + x)]);
    // The fourth byte of a device bitmap is 0xFF.
    QImage* img = win32::gdi::bitmap_image(bm);
    ASSERT_NE(img, nullptr);
    // QImage::pixel returns the alpha in the top eight bits, so the shift isolates the fourth
    // byte.
    EXPECT_EQ(img->pixel(3, 2) >> 24, 0xFFu);
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteDC(screen);
    DeleteObject(bm);
}

TEST(DibTransfer, ShortDataGivesBlackRows) {
    Dib d = make_dib(24);
    // Light grey, so that a row painted black can be told from one left untouched.
    Canvas c(W, H, RGB(200, 200, 200));
    // The call below passes 2 * 24 + 5 = 53 bytes. The five bytes of a third row do not count, and
    // the result is 2.
    const std::size_t stride = std::size_t(dib_stride(W, 24));
    // Two rows present of five: the bottom two.
    ASSERT_EQ(SetDIBitsN(c.dc, c.bm, 0, H, d.bits.data(), 2 * stride + 5, d.info.get(), DIB_RGB_COLORS), 2);
    for (int x = 0; x < W; ++x) {
        EXPECT_EQ(c.at(x, H - 1), d.colors[std::size_t((H - 1) * W + x)]);
        EXPECT_EQ(c.at(x, H - 2), d.colors[std::size_t((H - 2) * W + x)]);
        // The top row had no data and is cleared, not left grey.
        EXPECT_EQ(c.at(x, 0), RGB(0, 0, 0));
    }
    // StretchDIBitsN refuses data shorter than its rows.
    EXPECT_EQ(StretchDIBitsN(c.dc, 0, 0, W, H, 0, 0, W, H, d.bits.data(), 3 * stride, d.info.get(), DIB_RGB_COLORS,
                             SRCCOPY),
              0);
}

TEST(DibTransfer, IndexPastTheTableIsBlack) {
    Info i;
    // The header declares two table entries, so index 9 in the second pixel points beyond them.
    i.h = gditest::header(2, 1, 8, 2);
    i.colors[0] = RGBQUAD{0, 0, 255, 0};
    i.colors[1] = RGBQUAD{0, 255, 0, 0};
    BYTE bits[4] = {1, 9, 0, 0};
    Canvas c(2, 1);
    SetDIBits(c.dc, c.bm, 0, 1, bits, i.get(), DIB_RGB_COLORS);
    EXPECT_EQ(c.at(0, 0), RGB(0, 255, 0));
    EXPECT_EQ(c.at(1, 0), RGB(0, 0, 0));
}

// With DIB_PAL_COLORS the table behind the header holds 16 bit palette indices in place of
// RGBQUADs.
TEST(DibTransfer, PalColorsResolveThroughTheDcPalette) {
    BYTE buf[sizeof(LOGPALETTE) + sizeof(PALETTEENTRY)];
    auto* lp = reinterpret_cast<LOGPALETTE*>(buf);
    lp->palVersion = 0x300;
    lp->palNumEntries = 2;
    lp->palPalEntry[0] = PALETTEENTRY{1, 2, 3, 0};
    lp->palPalEntry[1] = PALETTEENTRY{4, 5, 6, 0};
    HPALETTE pal = CreatePalette(lp);
    Canvas c(2, 1);
    HPALETTE old = SelectPalette(c.dc, pal, FALSE);
    // The indices must follow the header directly, since the struct is passed as a BITMAPINFO.
    // They are swapped on purpose: pixel byte 0 leads to palette entry 1, which is (4, 5, 6).
    struct {
        BITMAPINFOHEADER h;
        WORD idx[2];
    } info{gditest::header(2, 1, 8, 2), {1, 0}};
    BYTE bits[4] = {0, 1, 0, 0};
    SetDIBits(c.dc, c.bm, 0, 1, bits, reinterpret_cast<BITMAPINFO*>(&info), DIB_PAL_COLORS);
    EXPECT_EQ(c.at(0, 0), RGB(4, 5, 6));
    EXPECT_EQ(c.at(1, 0), RGB(1, 2, 3));
    SelectPalette(c.dc, old, FALSE);
    DeleteObject(pal);
}

}  // namespace

namespace {

TEST(DibTransfer, SetDIBitsToDeviceBands) {
    // 1 x 4 DIB; the band holds scans 1 and 2 (from the bottom): R = 11, 12.
    struct {
        // One 24 bit pixel pads to a 4 byte row, so bytes 2 and 6 are the reds of the two scans.
        BITMAPINFOHEADER h;
        BYTE bits[8];
    } dib{gditest::header(1, 4, 24), {0, 0, 11, 0, 0, 0, 12, 0}};
    // Scan s of a 4 row bottom-up DIB lands on canvas row 3 - s: scan 1 on row 2 and scan 2 on row
    // 1. Rows 0 and 3 lie outside the band and keep this colour.
    Canvas c(1, 4, RGB(5, 5, 5));
    EXPECT_EQ(SetDIBitsToDevice(c.dc, 0, 0, 1, 4, 0, 0, 1, 2, dib.bits, reinterpret_cast<BITMAPINFO*>(&dib),
                                DIB_RGB_COLORS),
              2);
    EXPECT_EQ(c.at(0, 0), RGB(5, 5, 5));
    EXPECT_EQ(c.at(0, 1), RGB(12, 0, 0));
    EXPECT_EQ(c.at(0, 2), RGB(11, 0, 0));
    EXPECT_EQ(c.at(0, 3), RGB(5, 5, 5));
}

TEST(DibTransfer, BitfieldMasksOnOutput) {
    Canvas c(2, 1);
    SetPixel(c.dc, 0, 0, RGB(248, 252, 8));
    SetPixel(c.dc, 1, 0, RGB(0, 4, 248));
    // The three masks take the place of the colour table behind the header, in the order red,
    // green, blue.
    struct {
        BITMAPINFOHEADER h;
        DWORD masks[3];
    } info{gditest::header(2, 1, 16), {0xF800, 0x07E0, 0x001F}};
    // Without this the masks would not be used for the 16 bit layout.
    info.h.biCompression = BI_BITFIELDS;
    WORD px[2] = {};
    ASSERT_EQ(GetDIBits(c.dc, c.bm, 0, 1, px, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS), 1);
    // 248 >> 3 = 31, 252 >> 2 = 63 and 8 >> 3 = 1; green has six bits here, so it drops just two.
    EXPECT_EQ(px[0], (31 << 11) | (63 << 5) | 1);
    EXPECT_EQ(px[1], (1 << 5) | 31);
    // And back: 5 and 6 bit channels widen by a left shift.
    Canvas d(2, 1);
    SetDIBits(d.dc, d.bm, 0, 1, px, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS);
    // 31 << 3 = 248 and 63 << 2 = 252. The source colours have zeros in the dropped bits, so they
    // return unchanged.
    EXPECT_EQ(d.at(0, 0), RGB(248, 252, 8));
    EXPECT_EQ(d.at(1, 0), RGB(0, 4, 248));
}

}  // namespace

namespace {

TEST(DibTransfer, IndexedDibSectionTakesNearestTableEntries) {
    // RGBQUAD starts with blue, so entry 1 is pure red.
    struct {
        BITMAPINFOHEADER h;
        RGBQUAD colors[2];
    } info{gditest::header(3, 2, 8, 2), {{0, 0, 0, 0}, {0, 0, 255, 0}}};
    void* bits = nullptr;
    HBITMAP sec = CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(sec, nullptr);
    DIBSECTION ds{};
    ASSERT_EQ(GetObject(sec, sizeof ds, &ds), int(sizeof ds));
    EXPECT_EQ(ds.dsBm.bmHeight, 2);
    EXPECT_EQ(ds.dsBmih.biClrUsed, 2u);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, sec);
    SetPixel(dc, 1, 0, RGB(200, 30, 30));  // nearest: red, index 1
    // Three 8 bit pixels pad to a 4 byte row, so byte 5 is pixel 1 of the second memory row.
    EXPECT_EQ(static_cast<BYTE*>(bits)[4 + 1], 1);  // top row is the second row in memory
    // The section stores an index, so the pixel reads back as the table's red and not as the
    // colour that was asked for.
    EXPECT_EQ(GetPixel(dc, 1, 0), RGB(255, 0, 0));
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(sec);
}

}  // namespace

namespace {

// A section over memory its caller holds: no copy, no clearing, drawing lands
// in the caller's bytes, and the bytes outlive DeleteObject.
TEST(DibTransfer, SharedDibSectionUsesTheCallersMemory) {
    Info i;
    i.h = gditest::header(5, 3, 24);
    const std::size_t size = dib_stride(5, 24) * 3;  // 16 bytes a row
    std::shared_ptr<BYTE[]> mem(new BYTE[size]);
    // Each byte gets a different value, so clearing or replacing the buffer would show.
    for (std::size_t k = 0; k < size; ++k) mem[k] = BYTE(0xA0 + k);  // left as they are
    mem[16 * 2 + 0] = 30, mem[16 * 2 + 1] = 20, mem[16 * 2 + 2] = 10;  // top-left pixel: B, G, R

    HBITMAP sec = CreateDIBSectionShared(i.get(), mem, size);
    ASSERT_NE(sec, nullptr);
    // The section holds its own reference, which keeps the buffer alive while the bitmap exists.
    EXPECT_EQ(mem.use_count(), 2);
    DIBSECTION ds{};
    ASSERT_EQ(GetObject(sec, sizeof ds, &ds), int(sizeof ds));
    EXPECT_EQ(ds.dsBm.bmBits, mem.get());
    EXPECT_EQ(ds.dsBm.bmWidth, 5);
    EXPECT_EQ(ds.dsBm.bmHeight, 3);
    EXPECT_EQ(ds.dsBm.bmBitsPixel, 24);
    EXPECT_EQ(mem[1], BYTE(0xA1));

    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, sec);
    EXPECT_EQ(GetPixel(dc, 0, 0), RGB(10, 20, 30));
    SetPixel(dc, 4, 2, RGB(1, 2, 3));  // bottom-right: the first row in memory
    // Pixel 4 of the first memory row starts at byte 4 * 3 = 12, blue first.
    EXPECT_EQ(mem[12], 3);
    EXPECT_EQ(mem[13], 2);
    EXPECT_EQ(mem[14], 1);
    SelectObject(dc, old);
    DeleteDC(dc);

    EXPECT_TRUE(DeleteObject(sec));
    // Deleting the section gives its reference back; the buffer stays with the caller, and the
    // drawn pixel is still in it.
    EXPECT_EQ(mem.use_count(), 1);
    EXPECT_EQ(mem[14], 1);
}

TEST(DibTransfer, SharedDibSectionRefusals) {
    Info i;
    i.h = gditest::header(5, 3, 24);
    const std::size_t size = dib_stride(5, 24) * 3;
    std::shared_ptr<BYTE[]> mem(new BYTE[size]);
    // The rows need 16 * 3 = 48 bytes, so 47 is one too few.
    EXPECT_EQ(CreateDIBSectionShared(i.get(), mem, size - 1), nullptr);
    EXPECT_EQ(CreateDIBSectionShared(i.get(), nullptr, size), nullptr);
    EXPECT_EQ(CreateDIBSectionShared(nullptr, mem, size), nullptr);
    Info rle;
    rle.h = gditest::header(5, 3, 8);
    // Uncompressed 8 bit rows would need 8 * 3 = 24 bytes, well within the buffer, so the refusal
    // comes from the compression and not from the size.
    rle.h.biCompression = BI_RLE8;
    EXPECT_EQ(CreateDIBSectionShared(rle.get(), mem, size), nullptr);
    // None of the refused calls kept a reference.
    EXPECT_EQ(mem.use_count(), 1);
}

}  // namespace
