// Raster operations (every one the programs use, through every call that
// takes one), the stretch rule, and clipping of block transfers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "gdi_test_util.h"

using gditest::Canvas;

namespace {

// Channel values chosen so that every bit combination of P, S and D occurs.
constexpr COLORREF kDst = RGB(0xCA, 0x35, 0x0F);
constexpr COLORREF kSrc = RGB(0xAC, 0x53, 0xF0);
// In the red channel P is 11110000, S is 10101100 and D is 11001010. Read bit by bit from the top,
// that gives PSD = 111, 101, 110, 100, 011, 010, 001, 000, so a wrong entry in an operation's
// truth table changes at least one bit of the result.
constexpr COLORREF kPat = RGB(0xF0, 0x0F, 0x99);

// One raster operation paired with an independent formula for its result. Both the single-pixel
// test and the pixel model take their expected colours from this formula.
struct RopCase {
    const char* name;
    DWORD rop;
    // Works on whole COLORREF values at once, which is valid because the operations are purely
    // bitwise and do not mix channels. A complement also sets the unused top byte, so callers must
    // mask the result to 24 bits.
    std::uint32_t (*f)(std::uint32_t p, std::uint32_t s, std::uint32_t d);
    // Selects the PatBlt expectation: operations that need a source must be refused, the others
    // must draw.
    bool uses_source;
};

// Unused operands are left unnamed in the lambdas. An entry added here is picked up by the truth
// table test and by the pixel model test, so its formula and its source flag must both be right.
const RopCase kRops[] = {
    {"SRCCOPY", SRCCOPY, [](std::uint32_t, std::uint32_t s, std::uint32_t) { return s; }, true},
    {"SRCPAINT", SRCPAINT, [](std::uint32_t, std::uint32_t s, std::uint32_t d) { return s | d; }, true},
    {"SRCAND", SRCAND, [](std::uint32_t, std::uint32_t s, std::uint32_t d) { return s & d; }, true},
    {"SRCINVERT", SRCINVERT, [](std::uint32_t, std::uint32_t s, std::uint32_t d) { return s ^ d; }, true},
    {"SRCERASE", SRCERASE, [](std::uint32_t, std::uint32_t s, std::uint32_t d) { return s & ~d; }, true},
    {"NOTSRCCOPY", NOTSRCCOPY, [](std::uint32_t, std::uint32_t s, std::uint32_t) { return ~s; }, true},
    {"NOTSRCERASE", NOTSRCERASE, [](std::uint32_t, std::uint32_t s, std::uint32_t d) { return ~(s | d); }, true},
    {"MERGECOPY", MERGECOPY, [](std::uint32_t p, std::uint32_t s, std::uint32_t) { return p & s; }, true},
    {"MERGEPAINT", MERGEPAINT, [](std::uint32_t, std::uint32_t s, std::uint32_t d) { return ~s | d; }, true},
    {"PATPAINT", PATPAINT, [](std::uint32_t p, std::uint32_t s, std::uint32_t d) { return p | ~s | d; }, true},
    {"PATCOPY", PATCOPY, [](std::uint32_t p, std::uint32_t, std::uint32_t) { return p; }, false},
    {"PATINVERT", PATINVERT, [](std::uint32_t p, std::uint32_t, std::uint32_t d) { return p ^ d; }, false},
    {"DSTINVERT", DSTINVERT, [](std::uint32_t, std::uint32_t, std::uint32_t d) { return ~d; }, false},
    {"BLACKNESS", BLACKNESS, [](std::uint32_t, std::uint32_t, std::uint32_t) { return 0u; }, false},
    {"WHITENESS", WHITENESS, [](std::uint32_t, std::uint32_t, std::uint32_t) { return 0xFFFFFFu; }, false},
};

// The mask drops the top byte that complements set. For NOTSRCCOPY, ~0x00F053AC is 0xFF0FAC53,
// which becomes 0x0FAC53, the form in which GetPixel returns a colour.
COLORREF expect_rop(const RopCase& r) { return r.f(kPat, kSrc, kDst) & 0xFFFFFF; }

// Each call draws on a fresh canvas, because operations that read the destination need it to hold
// kDst. Besides the result, each successful draw is checked for pixels just outside its rectangle
// that must stay kDst.
TEST(RasterOps, TruthTableThroughEveryCall) {
    Canvas src(2, 2, kSrc);
    HBRUSH pat = CreateSolidBrush(kPat);
    struct {
        BITMAPINFOHEADER h;
        // Pixel bytes in a 24-bit DIB run blue, green, red, and a row is padded to a multiple of
        // four bytes, so the one-pixel row takes four. With no colour table at this depth, the
        // bits may directly follow the header.
        BYTE bits[8];
    } dib{gditest::header(1, 1, 24), {GetBValue(kSrc), GetGValue(kSrc), GetRValue(kSrc), 0}};
    for (const RopCase& r : kRops) {
        SCOPED_TRACE(r.name);
        const COLORREF want = expect_rop(r);
        {
            Canvas d(3, 3, kDst);
            HGDIOBJ old = SelectObject(d.dc, pat);
            ASSERT_TRUE(BitBlt(d.dc, 1, 1, 1, 1, src.dc, 0, 0, r.rop));
            EXPECT_EQ(d.at(1, 1), want) << "BitBlt";
            EXPECT_EQ(d.at(0, 0), kDst);
            EXPECT_EQ(d.at(2, 1), kDst);
            // The brush has to leave this DC before the canvas is destroyed, since the next block
            // selects it again and it is deleted only after the loop.
            SelectObject(d.dc, old);
        }
        {
            Canvas d(3, 3, kDst);
            HGDIOBJ old = SelectObject(d.dc, pat);
            // One source pixel is spread over columns 0 to 2 and rows 0 to 1, so (2, 1) is the far
            // corner of the result and row 2 must stay untouched.
            ASSERT_TRUE(StretchBlt(d.dc, 0, 0, 3, 2, src.dc, 0, 0, 1, 1, r.rop));
            EXPECT_EQ(d.at(2, 1), want) << "StretchBlt";
            EXPECT_EQ(d.at(2, 2), kDst);
            SelectObject(d.dc, old);
        }
        {
            Canvas d(3, 3, kDst);
            HGDIOBJ old = SelectObject(d.dc, pat);
            StretchDIBits(d.dc, 0, 0, 2, 2, 0, 0, 1, 1, dib.bits, reinterpret_cast<BITMAPINFO*>(&dib),
                          DIB_RGB_COLORS, r.rop);
            EXPECT_EQ(d.at(1, 1), want) << "StretchDIBits";
            EXPECT_EQ(d.at(2, 2), kDst);
            SelectObject(d.dc, old);
        }
        // PatBlt has no source DC, so only operations built from pattern and destination can
        // succeed here.
        if (!r.uses_source) {
            Canvas d(3, 3, kDst);
            HGDIOBJ old = SelectObject(d.dc, pat);
            ASSERT_TRUE(PatBlt(d.dc, 0, 1, 2, 2, r.rop));
            EXPECT_EQ(d.at(1, 2), want) << "PatBlt";
            EXPECT_EQ(d.at(1, 0), kDst);
            SelectObject(d.dc, old);
        } else {
            Canvas d(3, 3, kDst);
            EXPECT_FALSE(PatBlt(d.dc, 0, 0, 1, 1, r.rop)) << "PatBlt refuses a source rop";
        }
    }
    DeleteObject(pat);
}

// One row of four distinct colours as the source.
constexpr COLORREF kRow[4] = {RGB(10, 0, 0), RGB(20, 0, 0), RGB(30, 0, 0), RGB(40, 0, 0)};

// Translates n pixels of row y, starting at column from, into positions in kRow. A colour that is
// not in kRow, such as the white background, becomes -1, so untouched pixels show up in the
// comparison.
std::vector<int> row_indices(const Canvas& c, int y, int from, int n) {
    std::vector<int> v;
    for (int x = from; x < from + n; ++x) {
        int k = -1;
        for (int i = 0; i < 4; ++i)
            if (c.at(x, y) == kRow[i]) k = i;
        v.push_back(k);
    }
    return v;
}

// Each case draws into row 0 of a white canvas. Row 1 and the columns beyond the destination must
// stay white, which shows that the call kept to its rectangle.
TEST(Stretch, NearestNeighbourUpDownAndMirrored) {
    Canvas src(8, 1);
    for (int x = 0; x < 8; ++x) SetPixel(src.dc, x, 0, kRow[x / 2]);  // 0 0 1 1 2 2 3 3
    // A horizontal stretch given as origin and signed extent on both sides. A negative extent runs
    // leftwards from the origin, so x = 8 with w = -8 covers columns 7 down to 0.
    struct Case {
        const char* name;
        int x, w, sx, sw;
        std::vector<int> want;  // destination columns 0..9
    };
    // A column d takes source column floor(d*S/D), or S-1 minus that when mirrored. For 8 to 3 the
    // source columns are 0, 2 and 5, which hold colours 0, 1 and 2. For the mirrored source they
    // are 7, 5, 3 and 1, which hold 3, 2, 1 and 0.
    const Case cases[] = {
        {"identity", 0, 8, 0, 8, {0, 0, 1, 1, 2, 2, 3, 3, -1, -1}},
        {"2x", 0, 8, 0, 4, {0, 0, 0, 0, 1, 1, 1, 1, -1, -1}},
        {"half", 0, 4, 0, 8, {0, 1, 2, 3, -1, -1, -1, -1, -1, -1}},
        {"8 to 3: floor(d*S/D)", 0, 3, 0, 8, {0, 1, 2, -1, -1, -1, -1, -1, -1, -1}},
        {"mirrored destination", 8, -8, 0, 8, {3, 3, 2, 2, 1, 1, 0, 0, -1, -1}},
        {"mirrored source", 0, 4, 8, -8, {3, 2, 1, 0, -1, -1, -1, -1, -1, -1}},
        {"both mirrored is upright", 4, -4, 8, -8, {0, 1, 2, 3, -1, -1, -1, -1, -1, -1}},
        {"mirrored 2x", 8, -8, 0, 4, {1, 1, 1, 1, 0, 0, 0, 0, -1, -1}},
        {"empty destination", 0, 0, 0, 8, std::vector<int>(10, -1)},
        {"empty source", 0, 8, 0, 0, std::vector<int>(10, -1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Canvas d(10, 2);
        // This mode simply drops surplus columns. The default mode combines dropped pixels with
        // the kept ones, which would produce colours outside kRow in the reducing cases.
        SetStretchBltMode(d.dc, COLORONCOLOR);
        // The cases with a zero extent take this path too and must leave the canvas white.
        StretchBlt(d.dc, c.x, 0, c.w, 1, src.dc, c.sx, 0, c.sw, 1, SRCCOPY);
        EXPECT_EQ(row_indices(d, 0, 0, 10), c.want);
        EXPECT_EQ(row_indices(d, 1, 0, 10), std::vector<int>(10, -1));
    }
    // Vertical: 3 rows of the source column stretched to 7 and mirrored.
    Canvas col(1, 3);
    for (int y = 0; y < 3; ++y) SetPixel(col.dc, 0, y, kRow[y]);
    Canvas d(1, 7);
    // Starting at y = 7 with height -7 covers rows 6 down to 0, which flips the column vertically.
    StretchBlt(d.dc, 0, 7, 1, -7, col.dc, 0, 0, 1, 3, SRCCOPY);
    // A pixel that matches no source colour adds nothing, so a gap makes the list shorter than
    // seven and the comparison fails.
    std::vector<int> got;
    for (int y = 0; y < 7; ++y)
        for (int i = 0; i < 4; ++i)
            if (d.at(0, y) == kRow[i]) got.push_back(i);
    // floor(d*3/7) = 0 0 0 1 1 2 2, mirrored: 2 2 2 1 1 0 0
    EXPECT_EQ(got, (std::vector<int>{2, 2, 2, 1, 1, 0, 0}));
}

TEST(Stretch, StretchDIBitsSameRule) {
    // 4 x 1 DIB, stretched to 6 and mirrored.
    struct {
        BITMAPINFOHEADER h;
        BYTE bits[12];
    } dib{gditest::header(4, 1, 24), {}};
    // Offset 2 within each three-byte pixel is red, the only channel kRow uses; the others stay
    // zero. Four pixels fill twelve bytes, so the row needs no padding.
    for (int i = 0; i < 4; ++i) dib.bits[3 * i + 2] = GetRValue(kRow[i]);
    Canvas d(6, 1);
    SetStretchBltMode(d.dc, COLORONCOLOR);
    StretchDIBits(d.dc, 0, 0, 6, 1, 0, 0, 4, 1, dib.bits, reinterpret_cast<BITMAPINFO*>(&dib), DIB_RGB_COLORS,
                  SRCCOPY);
    // floor(d*4/6) for d = 0 to 5 gives 0, 0, 1, 2, 2, 3.
    EXPECT_EQ(row_indices(d, 0, 0, 6), (std::vector<int>{0, 0, 1, 2, 2, 3}));
    // The second call covers the same six pixels, so nothing of the first result remains and the
    // canvas can be reused.
    StretchDIBits(d.dc, 6, 0, -6, 1, 0, 0, 4, 1, dib.bits, reinterpret_cast<BITMAPINFO*>(&dib), DIB_RGB_COLORS,
                  SRCCOPY);
    // Mirroring is applied to the source index as 3 - floor(d*4/6). This is not the previous list
    // reversed, which would be 3, 2, 2, 1, 0, 0; the uneven repeats stay tied to the left edge of
    // the destination.
    EXPECT_EQ(row_indices(d, 0, 0, 6), (std::vector<int>{3, 3, 2, 1, 1, 0}));
    // The setter returns the previous mode, which shows that neither transfer changed it.
    EXPECT_EQ(SetStretchBltMode(d.dc, HALFTONE), COLORONCOLOR);
}

TEST(Stretch, SubRectangleOfABottomUpDib) {
    // 2 x 3 DIB; rows from the bottom: R=1, R=2, R=3. ySrc counts from the bottom.
    struct {
        BITMAPINFOHEADER h;
        BYTE bits[24];
    } dib{gditest::header(2, 3, 24), {}};
    // Each row is eight bytes: two pixels of three bytes and two of padding. Offsets 2 and 5 are
    // the red bytes of the two pixels.
    for (int r = 0; r < 3; ++r) dib.bits[8 * r + 2] = dib.bits[8 * r + 5] = BYTE(r + 1);
    Canvas d(2, 2);
    // A source y of 1 with height 2 skips the bottom row and takes the rows with red 2 and 3. The
    // higher of them, red 3, lands at the top of the destination.
    StretchDIBits(d.dc, 0, 0, 2, 2, 0, 1, 2, 2, dib.bits, reinterpret_cast<BITMAPINFO*>(&dib), DIB_RGB_COLORS, SRCCOPY);
    EXPECT_EQ(d.at(0, 0), RGB(3, 0, 0));
    EXPECT_EQ(d.at(0, 1), RGB(2, 0, 0));
}

TEST(Clipping, BlockTransfersAndFillsHonourTheClip) {
    Canvas src(6, 6, RGB(1, 2, 3));
    Canvas d(6, 6);
    EXPECT_EQ(IntersectClipRect(d.dc, 1, 1, 4, 4), SIMPLEREGION);
    // Cutting pixel (2, 2) out of the 3 x 3 clip leaves a ring, which no single rectangle can
    // describe, hence the complex result.
    EXPECT_EQ(ExcludeClipRect(d.dc, 2, 2, 3, 3), COMPLEXREGION);
    BitBlt(d.dc, 0, 0, 6, 6, src.dc, 0, 0, SRCCOPY);
    const std::vector<std::string> want = {"......", ".###..", ".#.#..", ".###..", "......", "......"};
    // The clip must go before the pixels are read, because GetPixel returns CLR_INVALID outside it
    // and untouched pixels could not be told from unreadable ones.
    SelectClipRgn(d.dc, nullptr);
    EXPECT_EQ(d.rows(RGB(1, 2, 3)), want);

    // Elliptic clip, FillRect and GetPixel outside the clip.
    Canvas e(9, 9);
    HRGN r = CreateEllipticRgn(0, 0, 9, 9);
    SelectClipRgn(e.dc, r);
    DeleteObject(r);  // the DC keeps its own copy
    HBRUSH b = CreateSolidBrush(RGB(0, 0, 0));
    RECT all{0, 0, 9, 9};
    FillRect(e.dc, &all, b);
    EXPECT_EQ(GetPixel(e.dc, 4, 4), RGB(0, 0, 0));
    // The corner lies outside the ellipse, so the read itself is refused whatever colour the
    // bitmap holds there.
    EXPECT_EQ(GetPixel(e.dc, 0, 0), CLR_INVALID);
    SelectClipRgn(e.dc, nullptr);
    // With the clip removed the corner proves to be still white, so the fill was clipped as well
    // as the read.
    EXPECT_EQ(e.at(0, 0), RGB(255, 255, 255));
    EXPECT_EQ(e.at(4, 1), RGB(0, 0, 0));
    // OffsetClipRgn moves it.
    HRGN sq = CreateRectRgn(0, 0, 2, 2);
    SelectClipRgn(e.dc, sq);
    // The 2 x 2 square at the origin moves to columns 5 to 6 and rows 5 to 6, so the half-open box
    // has left 5 and bottom 7.
    OffsetClipRgn(e.dc, 5, 5);
    RECT box;
    EXPECT_EQ(GetClipBox(e.dc, &box), SIMPLEREGION);
    EXPECT_EQ(box.left, 5);
    EXPECT_EQ(box.bottom, 7);
    DeleteObject(sq);
    DeleteObject(b);
}

// Source and destination overlap by three pixels in one bitmap. A plain left-to-right copy would
// read pixels it had just written and smear colour 0 across the row; the expected result is the
// old row moved right by one.
TEST(Clipping, OverlappingCopyInOneBitmap) {
    Canvas c(5, 1);
    for (int x = 0; x < 4; ++x) SetPixel(c.dc, x, 0, kRow[x]);
    BitBlt(c.dc, 1, 0, 4, 1, c.dc, 0, 0, SRCCOPY);
    EXPECT_EQ(row_indices(c, 0, 0, 5), (std::vector<int>{0, 0, 1, 2, 3}));
}

TEST(RasterOps, MonochromeSourceUsesTextAndBackgroundColours) {
    // Rows of CreateBitmap data are aligned to 16 bits with the low byte first, and the highest
    // bit of a byte is the leftmost pixel. That is why 0x0080 sets the single pixel of its row.
    const WORD rows[2] = {0x0080, 0x0000};  // 1 x 2: top pixel set (white), bottom clear
    HBITMAP mono = CreateBitmap(1, 2, 1, 1, rows);
    HDC m = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(m, mono);
    Canvas d(1, 2);
    // The colours are set on the destination DC: in a transfer from monochrome to colour, set bits
    // take its background colour and clear bits its text colour.
    SetTextColor(d.dc, RGB(255, 0, 0));
    SetBkColor(d.dc, RGB(0, 0, 255));
    BitBlt(d.dc, 0, 0, 1, 2, m, 0, 0, SRCCOPY);
    EXPECT_EQ(d.at(0, 0), RGB(0, 0, 255));
    EXPECT_EQ(d.at(0, 1), RGB(255, 0, 0));
    BITMAP bm{};
    GetObject(mono, sizeof bm, &bm);
    EXPECT_EQ(bm.bmBitsPixel, 1);
    // The bitmap has to be out of the DC before it can be deleted, so the old object goes back
    // first.
    SelectObject(m, old);
    DeleteDC(m);
    DeleteObject(mono);
}

TEST(RasterOps, HatchAndPatternBrushes) {
    Canvas d(8, 8);
    HBRUSH h = CreateHatchBrush(HS_CROSS, RGB(0, 0, 0));
    // The gaps between hatch lines are painted in the background colour, as the default background
    // mode is opaque.
    SetBkColor(d.dc, RGB(0, 255, 0));
    RECT r{0, 0, 8, 8};
    FillRect(d.dc, &r, h);
    int black = 0, green = 0;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            black += d.at(x, y) == RGB(0, 0, 0);
            green += d.at(x, y) == RGB(0, 255, 0);
        }
    // The cross hatch has one horizontal and one vertical line in each 8 x 8 cell: 8 + 8 - 1 = 15
    // line pixels, leaving 64 - 15 = 49. The area is exactly one cell, so the counts do not depend
    // on where the lines fall.
    EXPECT_EQ(black, 15);
    EXPECT_EQ(green, 49);
    DeleteObject(h);

    Canvas p(2, 1);
    SetPixel(p.dc, 0, 0, RGB(1, 1, 1));
    SetPixel(p.dc, 1, 0, RGB(2, 2, 2));
    HBRUSH pb = CreatePatternBrush(p.bm);
    Canvas t(5, 1);
    RECT rr{0, 0, 5, 1};
    // The two-pixel pattern repeats across the five pixels, so even columns get the first colour
    // and odd columns the second.
    FillRect(t.dc, &rr, pb);
    EXPECT_EQ(t.at(0, 0), RGB(1, 1, 1));
    EXPECT_EQ(t.at(3, 0), RGB(2, 2, 2));
    EXPECT_EQ(t.at(4, 0), RGB(1, 1, 1));
    DeleteObject(pb);
}

}  // namespace

// Fills that need no destination write the same bytes as setting each pixel
// of the clipped rectangle to the fill's colour, at every byte-sized depth.
TEST(RasterOps, FillsMatchPixelByPixelOnEveryDepth) {
    // A fill operation together with the colour that the same pixels would be set to one at a
    // time.
    struct Fill {
        const char* name;
        DWORD rop;
        COLORREF result;
    } fills[] = {{"PATCOPY", PATCOPY, kPat},
                 {"NOTPATCOPY", 0x000F0001, ~kPat & 0xFFFFFF},
                 {"BLACKNESS", BLACKNESS, 0},
                 {"WHITENESS", WHITENESS, 0xFFFFFF}};
    // An odd width leaves padding at the end of the rows at 8, 16 and 24 bits per pixel, so a fill
    // that runs past the last pixel can be noticed.
    constexpr int W = 37, H = 9;
    // The intersection is columns 3 to 28 and rows 3 to 7: the fill's own edges bound three sides,
    // and the clip takes away only row 2.
    const RECT area{3, 2, 29, 8}, clip{0, 3, 31, 9};  // the fill, and the clip that cuts it
    for (int bpp : {8, 16, 24, 32}) {
        for (const Fill& f : fills) {
            SCOPED_TRACE(std::to_string(bpp) + " " + f.name);
            gditest::Info info;
            info.h = gditest::header(W, H, bpp, bpp == 8 ? 256 : 0);
            // RGBQUAD holds blue, green, red, so blue alone makes each entry distinct while red
            // wraps modulo 256. At 8 bits the fill colours are matched to this table on both sides
            // of the comparison.
            for (int i = 0; i < 256; ++i) info.colors[i] = RGBQUAD{BYTE(i), BYTE(255 - i), BYTE(i * 7), 0};
            void* bits[2] = {};
            HBITMAP sec[2];
            HDC dc[2];
            // Builds two identical sections: index 0 receives the PatBlt and index 1 the
            // pixel-by-pixel reference. The ground colour makes untouched pixels comparable too.
            for (int k = 0; k < 2; ++k) {
                sec[k] = CreateDIBSection(nullptr, info.get(), DIB_RGB_COLORS, &bits[k], nullptr, 0);
                ASSERT_NE(sec[k], nullptr);
                dc[k] = CreateCompatibleDC(nullptr);
                SelectObject(dc[k], sec[k]);
                HBRUSH ground = CreateSolidBrush(kDst);
                const RECT all{0, 0, W, H};
                FillRect(dc[k], &all, ground);
                DeleteObject(ground);
            }
            HBRUSH brush = CreateSolidBrush(kPat);
            HGDIOBJ old = SelectObject(dc[0], brush);
            IntersectClipRect(dc[0], clip.left, clip.top, clip.right, clip.bottom);
            ASSERT_TRUE(PatBlt(dc[0], area.left, area.top, area.right - area.left, area.bottom - area.top, f.rop));
            SelectObject(dc[0], old);
            DeleteObject(brush);
            // The reference: the colour of a pixel filled with that result, pixel by pixel.
            for (int y = std::max(area.top, clip.top); y < std::min(area.bottom, clip.bottom); ++y)
                for (int x = std::max(area.left, clip.left); x < std::min(area.right, clip.right); ++x)
                    SetPixelV(dc[1], x, y, f.result);
            // Rounds the row up to whole 32-bit units. At 24 bits, 37 pixels are 888 bits, so (888
            // + 31) / 32 = 28 units, or 112 bytes.
            const std::size_t stride = ((std::size_t(W) * std::size_t(bpp) + 31) / 32) * 4;
            // Compares the raw memory of whole rows, padding included, so it also catches writes
            // that GetPixel could not see.
            EXPECT_EQ(std::memcmp(bits[0], bits[1], stride * H), 0);
            EXPECT_EQ(GetPixel(dc[0], area.left, area.top), GetPixel(dc[0], 0, 0)) << "clipped away";
            for (int k = 0; k < 2; ++k) {
                // The sections are still selected, so each DC is deleted first to release its
                // bitmap.
                DeleteDC(dc[k]);
                DeleteObject(sec[k]);
            }
        }
    }
}

namespace {

// Pixel model of a block transfer: destination (x, y) of the device
// rectangle (dx, dy, dw, dh) takes source (sx, sy) + floor(k * S / D) along
// each axis (counted from the far side when the extents' signs differ),
// combined with the pattern and what was there; outside the clip nothing changes.
struct Geometry {
    const char* name;
    int dx, dy, dw, dh, sx, sy, sw, sh;
};

// Mirroring is expressed only by negative destination extents. The source extents are positive and
// lie within the 7 x 5 picture, and the model relies on both.
const Geometry kGeometries[] = {
    {"same size", 1, 1, 7, 5, 0, 0, 7, 5},       {"enlarged", 0, 0, 12, 9, 1, 1, 5, 3},
    {"reduced", 2, 1, 4, 3, 0, 0, 7, 5},         {"mirrored across", 12, 0, -10, 5, 0, 0, 7, 5},
    {"mirrored upright", 0, 9, 6, -8, 0, 0, 7, 5},
};

constexpr int kSrcW = 7, kSrcH = 5, kDstW = 13, kDstH = 10;
// Cuts at least one edge of each geometry, so drawing and clipping are checked together.
const RECT kClip{1, 1, 11, 8};

// RGB keeps the low eight bits of each argument, so larger values wrap: at (6, 4) the red sum is
// 266 and is stored as 10. The model calls the same function, so the wrap does not matter.
COLORREF source_colour(int x, int y) { return RGB(x * 37 + y * 11, y * 53 + 7, (x * y * 29) ^ 0x5A); }
COLORREF indexed_colour(int i) { return RGB(i * 3, 255 - i, i * 7); }
COLORREF dest_colour(int x, int y) { return RGB(x * 13 + y * 71, 200 - x * 5, y * 19 + 3); }

// k is the distance from the left or top edge and lies in 0 to D-1, so D is at least 1 and the
// result stays within 0 to S-1. For 7 to 10 mirrored, k = 0 gives 6 and k = 9 gives 6 - 6 = 0. The
// product is formed in 64 bits.
int model_index(int k, int S, int D, bool mirrored) {
    const int j = int(std::int64_t(k) * S / D);
    return mirrored ? S - 1 - j : j;
}

COLORREF model(const RopCase& r, const Geometry& g, int x, int y, COLORREF (*src)(int, int)) {
    const int D = std::abs(g.dw), Dh = std::abs(g.dh);
    // Turns a signed extent into the lowest covered coordinate: dx = 12 with dw = -10 gives left =
    // 2, so columns 2 to 11 are covered before clipping.
    const int left = g.dw < 0 ? g.dx + g.dw : g.dx, top = g.dh < 0 ? g.dy + g.dh : g.dy;
    const bool inside = x >= left && x < left + D && y >= top && y < top + Dh && x >= kClip.left &&
                        x < kClip.right && y >= kClip.top && y < kClip.bottom;
    // Has to come before the index arithmetic, which holds only for pixels inside the rectangle.
    if (!inside) return dest_colour(x, y);
    const int sx = g.sx + model_index(x - left, g.sw, D, g.dw < 0);
    const int sy = g.sy + model_index(y - top, g.sh, Dh, g.dh < 0);
    return r.f(kPat, src(sx, sy), dest_colour(x, y)) & 0xFFFFFF;
}

// Rows of 24-bit DIB data (bottom-up or top-down) of the source picture.
std::vector<BYTE> dib_rows(bool top_down) {
    // Seven pixels take 21 bytes, rounded up to 24, which leaves three padding bytes per row.
    const int stride = (kSrcW * 3 + 3) & ~3;
    std::vector<BYTE> rows(std::size_t(stride) * kSrcH, 0xEE);  // padding must not show
    for (int y = 0; y < kSrcH; ++y) {
        // Bottom-up data stores the lowest picture row first, so picture row 0 goes to stored row
        // 4.
        BYTE* row = rows.data() + std::size_t(top_down ? y : kSrcH - 1 - y) * stride;
        for (int x = 0; x < kSrcW; ++x) {
            const COLORREF c = source_colour(x, y);
            row[3 * x] = GetBValue(c);
            row[3 * x + 1] = GetGValue(c);
            row[3 * x + 2] = GetRValue(c);
        }
    }
    return rows;
}

}  // namespace

// Runs each operation with each geometry, source kind and target kind, and compares the whole
// canvas with the model, including pixels that must not change.
TEST(Stretch, EveryOperationMatchesThePixelModel) {
    // Sources: a device bitmap and a DIB section through StretchBlt; 24-bit
    // data bottom-up and top-down and 8-bit indexed data through StretchDIBits.
    Canvas device(kSrcW, kSrcH), section(kSrcW, kSrcH, RGB(255, 255, 255), true);
    for (int y = 0; y < kSrcH; ++y)
        for (int x = 0; x < kSrcW; ++x) {
            SetPixel(device.dc, x, y, source_colour(x, y));
            SetPixel(section.dc, x, y, source_colour(x, y));
        }
    const std::vector<BYTE> bottom_up = dib_rows(false), top_down = dib_rows(true);
    gditest::Info info24, info24td, info8;
    info24.h = gditest::header(kSrcW, kSrcH, 24);
    // The negative height marks the data as top-down.
    info24td.h = gditest::header(kSrcW, -kSrcH, 24);
    info8.h = gditest::header(kSrcW, kSrcH, 8, 256);
    std::vector<BYTE> indexed(std::size_t(8) * kSrcH);
    for (int i = 0; i < 256; ++i) {
        const COLORREF c = indexed_colour(i);
        info8.colors[i] = RGBQUAD{GetBValue(c), GetGValue(c), GetRValue(c), 0};
    }
    // Rows of seven one-byte pixels are padded to eight, and picture row 0 is stored last. The
    // index x + 7*y runs from 0 to 34, a different table entry for each pixel.
    for (int y = 0; y < kSrcH; ++y)
        for (int x = 0; x < kSrcW; ++x) indexed[std::size_t(kSrcH - 1 - y) * 8 + x] = BYTE(x + 7 * y);
    auto indexed_source = [](int x, int y) { return indexed_colour(x + 7 * y); };

    enum Kind { kDevice, kSection, kBottomUp, kTopDown, kIndexed };
    const struct {
        const char* name;
        Kind kind;
    } sources[] = {{"device bitmap", kDevice}, {"DIB section", kSection}, {"bottom-up data", kBottomUp},
                   {"top-down data", kTopDown}, {"8-bit data", kIndexed}};
    HBRUSH pat = CreateSolidBrush(kPat);
    HRGN clip = CreateRectRgnIndirect(&kClip);
    for (bool into_section : {false, true}) {
        for (const auto& source : sources) {
            for (const Geometry& g : kGeometries) {
                for (const RopCase& r : kRops) {
                    SCOPED_TRACE(std::string(into_section ? "24-bit section" : "device bitmap") + " from " +
                                 source.name + ", " + g.name + ", " + r.name);
                    Canvas d(kDstW, kDstH, RGB(255, 255, 255), into_section);
                    // The background is drawn before the clip is selected, because SetPixel has no
                    // effect outside the clip.
                    for (int y = 0; y < kDstH; ++y)
                        for (int x = 0; x < kDstW; ++x) SetPixel(d.dc, x, y, dest_colour(x, y));
                    SelectClipRgn(d.dc, clip);
                    HGDIOBJ old = SelectObject(d.dc, pat);
                    SetStretchBltMode(d.dc, COLORONCOLOR);
                    // DIB data counts source rows from the bottom unless top-down.
                    const int ys_bottom = kSrcH - g.sy - g.sh;
                    // The top-down case passes g.sy unchanged while the bottom-up ones use the
                    // converted value. For the enlarged geometry, with sy = 1 and sh = 3, that
                    // value is 5 - 1 - 3 = 1.
                    switch (source.kind) {
                    case kDevice:
                    case kSection:
                        StretchBlt(d.dc, g.dx, g.dy, g.dw, g.dh, source.kind == kDevice ? device.dc : section.dc,
                                   g.sx, g.sy, g.sw, g.sh, r.rop);
                        break;
                    case kBottomUp:
                        StretchDIBits(d.dc, g.dx, g.dy, g.dw, g.dh, g.sx, ys_bottom, g.sw, g.sh, bottom_up.data(),
                                      info24.get(), DIB_RGB_COLORS, r.rop);
                        break;
                    case kTopDown:
                        StretchDIBits(d.dc, g.dx, g.dy, g.dw, g.dh, g.sx, g.sy, g.sw, g.sh, top_down.data(),
                                      info24td.get(), DIB_RGB_COLORS, r.rop);
                        break;
                    case kIndexed:
                        StretchDIBits(d.dc, g.dx, g.dy, g.dw, g.dh, g.sx, ys_bottom, g.sw, g.sh, indexed.data(),
                                      info8.get(), DIB_RGB_COLORS, r.rop);
                        break;
                    }
                    SelectObject(d.dc, old);
                    // Lifting the clip makes the pixels outside it readable, so the loop can
                    // confirm that they kept their background.
                    SelectClipRgn(d.dc, nullptr);
                    int wrong = 0;
                    for (int y = 0; y < kDstH; ++y)
                        for (int x = 0; x < kDstW; ++x) {
                            // The unary plus turns the lambda into a plain function pointer,
                            // giving both branches of the conditional the type that model expects.
                            const COLORREF want = model(r, g, x, y, source.kind == kIndexed ? +indexed_source
                                                                                              : source_colour);
                            // The counter rises on each mismatch, but only the first three are
                            // printed, so a broken operation does not flood the log.
                            if (GetPixel(d.dc, x, y) != want && wrong++ < 3)
                                ADD_FAILURE() << "(" << x << ", " << y << ") " << std::hex << GetPixel(d.dc, x, y)
                                              << " want " << want;
                        }
                    EXPECT_EQ(wrong, 0);
                }
            }
        }
    }
    DeleteObject(clip);
    DeleteObject(pat);
}

TEST(Stretch, DibDataInsideTheTargetSectionReadsAsBefore) {
    // StretchDIBits from a DIB section's own rows into the DC that holds it,
    // moved by one pixel each way: the result is the copy of the old rows.
    gditest::Info info;
    info.h = gditest::header(6, 4, 24);
    void* bits = nullptr;
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bm = CreateDIBSection(dc, info.get(), DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(bm, nullptr);
    HGDIOBJ old = SelectObject(dc, bm);
    // The two directions catch opposite copy orders: working through the rows one way, one of the
    // shifts overwrites source rows before they are read.
    for (const int shift : {1, -1}) {
        SCOPED_TRACE(shift);
        // Repaints the picture for each direction, since the previous transfer changed the section
        // and with it the source data.
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 6; ++x) SetPixel(dc, x, y, source_colour(x, y));
        StretchDIBits(dc, shift, shift, 6, 4, 0, 0, 6, 4, bits, info.get(), DIB_RGB_COLORS, SRCCOPY);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 6; ++x) {
                // With a shift of 1, pixel (1, 1) takes the old (0, 0). Pixels whose source would
                // fall outside the picture, such as (0, 0) itself, are not covered by the transfer
                // and keep their colour.
                const int fx = x - shift, fy = y - shift;
                const COLORREF want = fx >= 0 && fx < 6 && fy >= 0 && fy < 4 ? source_colour(fx, fy)
                                                                              : source_colour(x, y);
                EXPECT_EQ(GetPixel(dc, x, y), want) << x << ", " << y;
            }
    }
    // The section leaves the DC before it is deleted; bits points into its memory and is invalid
    // from then on.
    SelectObject(dc, old);
    DeleteObject(bm);
    DeleteDC(dc);
}
