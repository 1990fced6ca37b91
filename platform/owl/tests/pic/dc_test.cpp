/*
 * Draws into small in-memory bitmaps through the device-context wrappers and checks the pixels,
 * either one by one on the DC or after a transfer into a picture. Picture memory starts with the
 * bottom row while the DC counts from the top, so the pixel helpers turn one order into the other.
 * Sample fills a picture with a known byte pattern, and ExpectedColour works out from those bytes
 * what GDI should show. A bitmap declared after its memory DC is destroyed before it, so such
 * tests take the bitmap out of the DC before they end. Snapshots of the live GDI object counts
 * around a block reveal leaked handles.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "owl/dc.h"
#include "owl/dib.h"
#include "owl/gdiobjec.h"

namespace {

// Pixel (x, y) of a 24-bit picture, y counted from the top as on the screen.
COLORREF PixelTopDown(const TDib& dib, int x, int y) {
    // Memory row 0 is the bottom row: in a picture 8 high, y 7 gives row 0 and y 0 gives row 7.
    // The factor 3 holds for 24 bits only.
    const BYTE* p = dib.GetRow(dib.Height() - 1 - y) + 3 * x;
    return RGB(p[2], p[1], p[0]);
}

// The inverse of PixelTopDown, with the same row flip. The bytes go in as blue, green, red, and
// the picture must be 24-bit.
void SetPixelTopDown(TDib& dib, int x, int y, COLORREF c) {
    BYTE* p = dib.GetRow(dib.Height() - 1 - y) + 3 * x;
    p[0] = GetBValue(c);
    p[1] = GetGValue(c);
    p[2] = GetRValue(c);
}

// The colour pixel (x, memory row) of a picture at any depth stands for, as
// GDI expands it: table lookups, masks widened by a left shift.
COLORREF ExpectedColour(const TDib& dib, int x, int row) {
    const BYTE* r = dib.GetRow(row);
    const int bpp = dib.BitsPixel();
    if (bpp <= 8) {
        const int perByte = 8 / bpp;
        // The leftmost pixel sits in the highest bits of its byte. At 4 bits, x 0 gives shift 4
        // and x 1 gives shift 0; at 1 bit, x 10 is in byte 1 with shift 8 - (2 + 1) = 5.
        const int shift = 8 - bpp * (x % perByte + 1);
        const int index = (r[x / perByte] >> shift) & ((1 << bpp) - 1);
        return dib.GetColor(index);
    }
    if (bpp == 24) return RGB(r[3 * x + 2], r[3 * x + 1], r[3 * x]);
    // Without masks the fourth byte carries no colour and is left out of the comparison.
    if (bpp == 32 && !dib.Masks()) return RGB(r[4 * x + 2], r[4 * x + 1], r[4 * x]);
    // Pixels are stored low byte first. The top byte is widened to DWORD before the shift, because
    // a value of 0x80 or more shifted by 24 would not fit a signed int.
    DWORD v = bpp == 16 ? DWORD(r[2 * x] | (r[2 * x + 1] << 8))
                        : DWORD(r[4 * x] | (r[4 * x + 1] << 8) | (r[4 * x + 2] << 16) | (DWORD(r[4 * x + 3]) << 24));
    // A 16-bit picture without masks is read as 5-5-5, with the top bit unused.
    const DWORD defaults[3] = {0x7C00, 0x03E0, 0x001F};
    const DWORD* m = dib.Masks() ? dib.Masks() : defaults;
    int c[3];
    for (int i = 0; i < 3; ++i) {
        // Finds where the mask starts and how wide it is: 0x07E0 gives low 5 and bits 6.
        int low = 0, bits = 0;
        while (low < 32 && !(m[i] >> low & 1)) ++low;
        while (low + bits < 32 && (m[i] >> (low + bits) & 1)) ++bits;
        DWORD value = (v & m[i]) >> low;
        // A narrow channel is shifted up and its low bits stay zero, so full 5-bit red, 31,
        // becomes 248 and full 6-bit green, 63, becomes 252, not 255.
        c[i] = bits >= 8 ? int(value >> (bits - 8)) : int(value << (8 - bits));
    }
    return RGB(c[0], c[1], c[2]);
}

// Builds a picture whose bytes follow from row and column, so the expected pixels can be computed
// again. 16 bits use 5-6-5 masks, and 8 bits or fewer get a full colour table.
std::unique_ptr<TDib> Sample(int bpp, int w, int h) {
    std::unique_ptr<TDib> dib;
    if (bpp == 16) {
        dib = std::make_unique<TDib>(w, h, 16, 0xF800, 0x07E0, 0x001F);
    } else if (bpp <= 8) {
        // One entry for each possible index, because the pattern below produces arbitrary index
        // values and a shorter table would leave some of them outside.
        std::vector<RGBQUAD> table(std::size_t{1} << bpp);
        for (std::size_t i = 0; i < table.size(); ++i)
            table[i] = {static_cast<BYTE>(i * 5), static_cast<BYTE>(250 - i), static_cast<BYTE>(i * 3 + 1), 0};
        dib = std::make_unique<TDib>(w, h, bpp, table.data(), static_cast<int>(table.size()));
    } else {
        dib = std::make_unique<TDib>(w, h, bpp);
    }
    for (int y = 0; y < h; ++y) {
        BYTE* row = dib->GetRow(y);
        // Runs over the whole pitch, so row padding and the fourth byte at 32 bits are filled too.
        // Comparisons with a sample must therefore stop at the pixel bytes.
        for (int i = 0; i < dib->Pitch(); ++i) row[i] = static_cast<BYTE>(y * 31 + i * 7 + 3);
    }
    return dib;
}

// The member initialisers read the counts at construction, so each new LiveCounts is a snapshot.
// Take the first one before the objects under test exist and compare after their scope has closed.
struct LiveCounts {
    int dcs = GdiLiveObjectCount(OBJ_DC), bitmaps = GdiLiveObjectCount(OBJ_BITMAP),
        pens = GdiLiveObjectCount(OBJ_PEN), brushes = GdiLiveObjectCount(OBJ_BRUSH),
        fonts = GdiLiveObjectCount(OBJ_FONT), palettes = GdiLiveObjectCount(OBJ_PAL);
    bool operator==(const LiveCounts&) const = default;
};

}  // namespace

TEST(TDCTest, DrawIntoABitmapAndReadItBackIntoAPicture) {
    TMemoryDC dc;
    ASSERT_TRUE(dc.IsOK());
    TBitmap bm(dc, 10, 8);
    ASSERT_TRUE(bm.IsOK());
    EXPECT_EQ(bm.Width(), 10);
    EXPECT_EQ(bm.Height(), 8);
    dc.SelectObject(bm);
    EXPECT_TRUE(dc.FillRect(TRect(0, 0, 10, 8), TBrush(TColor::White)));
    EXPECT_TRUE(dc.FillRect(TRect(2, 1, 5, 3), TBrush(TColor(255, 0, 0))));
    dc.SetPixel(9, 7, TColor(0, 0, 255));
    EXPECT_EQ(dc.GetPixel(2, 1).GetValue(), RGB(255, 0, 0));
    // Valid columns are 0 to 9, so x 10 is the first one outside the bitmap.
    EXPECT_EQ(dc.GetPixel(TPoint(10, 0)).GetValue(), CLR_INVALID);

    TDib out(10, 8, 24);
    // The bitmap is still selected into the DC here; the transfer has to work in that state as
    // well.
    ASSERT_TRUE(dc.GetDIBits(bm, out));
    // Half-open fill: columns 2..4, rows 1..2.
    EXPECT_EQ(PixelTopDown(out, 2, 1), RGB(255, 0, 0));
    EXPECT_EQ(PixelTopDown(out, 4, 2), RGB(255, 0, 0));
    EXPECT_EQ(PixelTopDown(out, 5, 1), RGB(255, 255, 255));
    EXPECT_EQ(PixelTopDown(out, 2, 3), RGB(255, 255, 255));
    EXPECT_EQ(PixelTopDown(out, 1, 1), RGB(255, 255, 255));
    // The bottom-right pixel is the first of the first memory row... at x 9.
    EXPECT_EQ(PixelTopDown(out, 9, 7), RGB(0, 0, 255));
    // Column 9 starts at byte 9 * 3 = 27, and blue is stored first.
    EXPECT_EQ(out.GetRow(0)[27], 255);
    // bm is destroyed before dc, and a bitmap that is still selected cannot be deleted, so it has
    // to leave the DC here.
    dc.RestoreBitmap();
}

TEST(TDCTest, DibTransfersAtEveryDepth) {
    TMemoryDC dc;
    for (int bpp : {1, 4, 8, 16, 24, 32}) {
        SCOPED_TRACE(bpp);
        // The odd width leaves the last byte partly used at low depths: 11 pixels take one byte
        // and 3 bits at 1 bit, and five bytes and a half at 4 bits.
        auto dib = Sample(bpp, 11, 5);
        TBitmap bm(dc, 11, 5);
        ASSERT_TRUE(dc.SetDIBits(bm, *dib));
        TDib out(11, 5, 24);
        ASSERT_TRUE(dc.GetDIBits(bm, out));
        for (int row = 0; row < 5; ++row)
            for (int x = 0; x < 11; ++x)
                ASSERT_EQ(TColor(PixelTopDown(out, x, 4 - row)).GetValue(), ExpectedColour(*dib, x, row))
                    << x << "," << row;
        // 24 and 32 bits come back byte for byte (the fourth byte aside).
        if (bpp >= 24) {
            TDib again(11, 5, bpp);
            ASSERT_TRUE(dc.GetDIBits(bm, again));
            for (int row = 0; row < 5; ++row)
                for (int x = 0; x < 11; ++x)
                    ASSERT_EQ(ExpectedColour(again, x, row), ExpectedColour(*dib, x, row));
        }
    }
}

TEST(TDCTest, SixteenBitsWithoutMasksAreFiveFiveFive) {
    TMemoryDC dc;
    TDib dib(2, 1, 16);
    ASSERT_EQ(dib.Masks(), nullptr);
    BYTE* p = dib.GetRow(0);
    // Stored low byte first; 0x7FFF sets all three 5-bit channels to 31, which reads back as 31 <<
    // 3 = 248.
    p[0] = 0xFF, p[1] = 0x7F;  // 0x7FFF
    p[2] = 0x00, p[3] = 0x7C;  // 0x7C00: red only
    TBitmap bm(dc, 2, 1);
    ASSERT_TRUE(dc.SetDIBits(bm, dib));
    dc.SelectObject(bm);
    EXPECT_EQ(dc.GetPixel(0, 0).GetValue(), RGB(248, 248, 248));
    EXPECT_EQ(dc.GetPixel(1, 0).GetValue(), RGB(248, 0, 0));
    dc.RestoreBitmap();
}

TEST(TDCTest, DibTransfersIgnoreTheClip) {
    TMemoryDC dc;
    TBitmap bm(dc, 6, 6);
    dc.SelectObject(bm);
    HRGN clip = CreateRectRgn(0, 0, 1, 1);
    dc.SelectClipRgn(clip);
    // Selecting a clip region makes GDI copy it, so the handle can go at once while the clip stays
    // in force.
    DeleteObject(clip);

    TDib in(6, 6, 24);
    // Steps of 40 reach at most 200, so no channel wraps and each of the 36 pixels has its own
    // colour.
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x) SetPixelTopDown(in, x, y, RGB(x * 40, y * 40, 7));
    ASSERT_TRUE(dc.SetDIBits(bm, in));
    TDib out(6, 6, 24);
    ASSERT_TRUE(dc.GetDIBits(bm, out));
    // Compares whole rows of 20 bytes, that is 18 pixel bytes and 2 of padding, so the padding
    // must come back unchanged too.
    EXPECT_EQ(std::memcmp(in.GetBits(), out.GetBits(), in.SizeImage()), 0);
    // Drawing still honours it.
    dc.FillRect(TRect(0, 0, 6, 6), TBrush(TColor::White));
    EXPECT_EQ(dc.GetPixel(0, 0).GetValue(), 0xFFFFFFu);
    // The clip must go before the next read, since GetPixel gives CLR_INVALID outside it. Pixel
    // (5, 5) then shows its transferred colour, so the fill did not reach it.
    dc.SelectClipRgn(nullptr);
    EXPECT_EQ(dc.GetPixel(5, 5).GetValue(), RGB(200, 200, 7));
    dc.RestoreBitmap();
}

TEST(TDCTest, DifferentSizesCopyTheBottomLeftOverlap) {
    TMemoryDC dc;
    TBitmap bm(dc, 6, 4);
    dc.SelectObject(bm);
    dc.FillRect(TRect(0, 0, 6, 4), TBrush(TColor::White));
    dc.RestoreBitmap();

    // A smaller picture lands in the bitmap's bottom-left corner.
    TDib small(3, 2, 24);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) SetPixelTopDown(small, x, y, RGB(255, 0, 0));
    ASSERT_TRUE(dc.SetDIBits(bm, small));
    TDib all(6, 4, 24);
    ASSERT_TRUE(dc.GetDIBits(bm, all));
    // The picture is 2 rows high in a bitmap of 4, so bottom-aligned it covers y 2 and 3.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x)
            ASSERT_EQ(PixelTopDown(all, x, y), (x < 3 && y >= 2) ? RGB(255, 0, 0) : RGB(255, 255, 255))
                << x << "," << y;

    // A larger picture takes the bitmap at its bottom-left and keeps the rest.
    TDib big(8, 6, 24);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x) SetPixelTopDown(big, x, y, RGB(0, 0, 9));
    ASSERT_TRUE(dc.GetDIBits(bm, big));
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x) {
            COLORREF want = RGB(0, 0, 9);
            // The 6 x 4 bitmap starts at y 6 - 4 = 2 of the larger picture, which moves its red
            // corner from y 2 down to y 4. Columns 6 and 7 and the top two rows keep the value set
            // before the call.
            if (x < 6 && y >= 2) want = (x < 3 && y >= 4) ? RGB(255, 0, 0) : RGB(255, 255, 255);
            ASSERT_EQ(PixelTopDown(big, x, y), want) << x << "," << y;
        }
}

TEST(TDCTest, BitmapsFromPicturesAndPicturesFromBitmaps) {
    auto dib = Sample(24, 7, 3);
    TBitmap a(*dib);
    TMemoryDC dc;
    TBitmap b(dc, *dib, CBM_INIT);
    for (TBitmap* bm : {&a, &b}) {
        ASSERT_TRUE(bm->IsOK());
        EXPECT_EQ(bm->Size(), TSize(7, 3));
        // The device bitmap is 32-bit although the picture has 24 bits, so the rows are read back
        // at 24 bits to be comparable.
        EXPECT_EQ(bm->BitsPixel(), 32);
        TDib out(7, 3, 24);
        ASSERT_TRUE(dc.GetDIBits(*bm, out));
        // 7 pixels make 21 bytes; the 3 padding bytes that follow hold Sample's pattern and are
        // left out.
        for (int row = 0; row < 3; ++row)
            EXPECT_EQ(std::memcmp(out.GetRow(row), dib->GetRow(row), 21), 0) << row;
    }

    // A picture from a device bitmap: its size, its depth, its pixels.
    TDib from(a);
    ASSERT_TRUE(from.IsOK());
    EXPECT_EQ(from.Width(), 7);
    EXPECT_EQ(from.Height(), 3);
    EXPECT_EQ(from.BitsPixel(), 32);
    for (int row = 0; row < 3; ++row)
        for (int x = 0; x < 7; ++x) ASSERT_EQ(ExpectedColour(from, x, row), ExpectedColour(*dib, x, row));

    // From a 24-bit DIB section the picture stays 24-bit.
    void* bits = nullptr;
    HBITMAP section = CreateDIBSection(dc, dib->GetInfo(), DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(section, nullptr);
    // The section was created from the same header, so its rows have the same layout and the image
    // can be copied in one piece.
    std::memcpy(bits, dib->GetBits(), dib->SizeImage());
    TBitmap sb(section, AutoDelete);
    TDib fromSection(sb);
    ASSERT_TRUE(fromSection.IsOK());
    EXPECT_EQ(fromSection.BitsPixel(), 24);
    for (int row = 0; row < 3; ++row)
        EXPECT_EQ(std::memcmp(fromSection.GetRow(row), dib->GetRow(row), 21), 0) << row;

    TBitmap none(static_cast<HBITMAP>(nullptr));
    EXPECT_FALSE(TDib(none).IsOK());
}

TEST(TDCTest, StretchDIBitsFromAPicture) {
    TMemoryDC dc;
    TBitmap bm(dc, 4, 4);
    dc.SelectObject(bm);
    dc.SetStretchBltMode(COLORONCOLOR);
    EXPECT_EQ(dc.SetStretchBltMode(BLACKONWHITE), COLORONCOLOR);  // the old mode
    // Also leaves COLORONCOLOR in force for the stretch below, which expects plain repeated
    // pixels.
    EXPECT_EQ(dc.SetStretchBltMode(COLORONCOLOR), BLACKONWHITE);
    TDib dib(2, 2, 24);
    SetPixelTopDown(dib, 0, 0, RGB(10, 0, 0));
    SetPixelTopDown(dib, 1, 0, RGB(20, 0, 0));
    SetPixelTopDown(dib, 0, 1, RGB(30, 0, 0));
    SetPixelTopDown(dib, 1, 1, RGB(40, 0, 0));
    EXPECT_GT(dc.StretchDIBits(TRect(0, 0, 4, 4), TRect(0, 0, 2, 2), dib), 0);
    // Red is the low byte of a COLORREF, so a plain 10 equals RGB(10, 0, 0). Each source pixel
    // becomes a 2 x 2 block.
    COLORREF want[4][4] = {{10, 10, 20, 20}, {10, 10, 20, 20}, {30, 30, 40, 40}, {30, 30, 40, 40}};
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) ASSERT_EQ(dc.GetPixel(x, y).GetValue(), want[y][x]) << x << "," << y;
    dc.RestoreBitmap();
}

TEST(TDCTest, BlitsBetweenMemoryDCs) {
    TMemoryDC src, dst;
    TBitmap sb(src, 3, 3), db(dst, 3, 3);
    src.SelectObject(sb);
    dst.SelectObject(db);
    src.FillRect(TRect(0, 0, 3, 3), TBrush(TColor(0x0F, 0xF0, 0x33)));
    dst.FillRect(TRect(0, 0, 3, 3), TBrush(TColor(0xF0, 0xF0, 0x0F)));
    // The half-open target covers columns and rows 1 and 2, so pixel (0, 0) keeps its colour.
    // Elsewhere the channels are ANDed: 0x0F & 0xF0 = 0x00, 0xF0 & 0xF0 = 0xF0, 0x33 & 0x0F =
    // 0x03.
    EXPECT_TRUE(dst.BitBlt(TRect(1, 1, 3, 3), src, TPoint(0, 0), SRCAND));
    EXPECT_EQ(dst.GetPixel(0, 0).GetValue(), RGB(0xF0, 0xF0, 0x0F));
    EXPECT_EQ(dst.GetPixel(2, 2).GetValue(), RGB(0x00, 0xF0, 0x03));
    // A single source pixel is spread over the whole target, replacing the result of the AND.
    EXPECT_TRUE(dst.StretchBlt(TRect(0, 0, 3, 3), src, TRect(0, 0, 1, 1), SRCCOPY));
    EXPECT_EQ(dst.GetPixel(2, 0).GetValue(), RGB(0x0F, 0xF0, 0x33));
    src.RestoreObjects();
    dst.RestoreObjects();
}

TEST(TDCTest, SelectAndRestoreObjectsWithoutLeaks) {
    LiveCounts before;
    {
        TBitmap bm(10, 10, 1, 32);
        TPen pen(TColor::LtRed, 1);
        TBrush brush(TColor::LtGreen);
        TFont font("Arial", 20);
        {
            TMemoryDC dc;
            // The pen a new DC starts with; restoring must lead back to it, however many pens were
            // selected in between.
            HGDIOBJ firstPen = GetCurrentObject(dc, OBJ_PEN);
            dc.SelectObject(bm);
            dc.SelectObject(pen);
            dc.SelectObject(brush);
            dc.SelectObject(font);
            EXPECT_EQ(GetCurrentObject(dc, OBJ_PEN), pen.GetHandle());
            EXPECT_EQ(GetCurrentObject(dc, OBJ_BITMAP), bm.GetHandle());
            // A second pen does not lose the original.
            TPen other(TColor::Black, 3);
            dc.SelectObject(other);
            // Must come before the block ends, because other is declared after dc and is destroyed
            // while the DC still exists.
            dc.RestorePen();
            EXPECT_EQ(GetCurrentObject(dc, OBJ_PEN), firstPen);
            dc.SelectStockObject(NULL_BRUSH);
            dc.RestoreBrush();
            EXPECT_NE(GetCurrentObject(dc, OBJ_BRUSH), brush.GetHandle());
            // A bitmap selected into a DC cannot be deleted.
            EXPECT_FALSE(DeleteObject(bm.GetHandle()));
            // The DC goes first and gives its objects back.
        }
    }
    EXPECT_TRUE(LiveCounts() == before);
}

TEST(TDCTest, GdiWrappersKeepWhatTheyWereGiven) {
    LiveCounts before;
    {
        TFont font("Small Font", 16, 0, 0, 0, FW_NORMAL);
        LOGFONT lf{};
        ASSERT_TRUE(font.GetObject(lf));
        EXPECT_EQ(lf.lfHeight, 16);
        EXPECT_EQ(lf.lfWeight, 400);
        EXPECT_STREQ(lf.lfFaceName, "Small Font");
        TEXTMETRIC tm{};
        ASSERT_TRUE(font.GetTextMetrics(tm));
        EXPECT_GT(tm.tmHeight, 0);
        TFont copy(&lf);
        LOGFONT lf2{};
        ASSERT_TRUE(copy.GetObject(lf2));
        // Compares all bytes, including those behind the end of the face name; both structures
        // start zeroed for that reason.
        EXPECT_EQ(std::memcmp(&lf, &lf2, sizeof lf), 0);

        TPen pen(TColor(1, 2, 3), 4);
        LOGPEN lp{};
        ASSERT_TRUE(pen.GetObject(lp));
        EXPECT_EQ(lp.lopnColor, RGB(1, 2, 3));
        EXPECT_EQ(lp.lopnWidth.x, 4);

        TBrush brush(TColor(4, 5, 6));
        LOGBRUSH lb{};
        ASSERT_TRUE(brush.GetObject(lb));
        EXPECT_EQ(lb.lbColor, RGB(4, 5, 6));
        EXPECT_EQ(lb.lbStyle, BS_SOLID);

        PALETTEENTRY pe[3] = {{255, 0, 0, 0}, {0, 255, 0, 0}, {0, 0, 255, 0}};
        TPalette pal(pe, 3);
        ASSERT_TRUE(pal.IsOK());
        EXPECT_EQ(pal.GetNumEntries(), 3);
        PALETTEENTRY e{};
        ASSERT_TRUE(pal.GetPaletteEntry(2, e));
        EXPECT_EQ(e.peBlue, 255);
        // Pure green, entry 1, is by far the closest of the three colours to (10, 200, 10).
        EXPECT_EQ(pal.GetNearestPaletteIndex(TColor(10, 200, 10)), 1u);

        TScreenDC screen;
        // The wrapper takes over a handle it did not create; if it failed to delete it, the
        // palette count below would be one too high.
        TPalette halftone(CreateHalftonePalette(screen), AutoDelete);
        EXPECT_EQ(halftone.GetNumEntries(), 236);
    }
    EXPECT_TRUE(LiveCounts() == before);
}

TEST(TDCTest, ScreenDC) {
    TScreenDC dc;
    ASSERT_TRUE(dc.IsOK());
    EXPECT_EQ(dc.GetDeviceCaps(BITSPIXEL), 32);
    EXPECT_EQ(dc.GetDeviceCaps(RASTERCAPS) & RC_PALETTE, 0);
}

TEST(TDCTest, TextIsDrawnWithinItsExtent) {
    TMemoryDC dc;
    TBitmap bm(dc, 100, 40);
    dc.SelectObject(bm);
    dc.FillRect(TRect(0, 0, 100, 40), TBrush(TColor::White));
    TFont font("Arial", 20);
    dc.SelectObject(font);
    TEXTMETRIC tm{};
    ASSERT_TRUE(dc.GetTextMetrics(tm));
    TSize ext = dc.GetTextExtent("Hi");
    EXPECT_EQ(ext.cy, tm.tmHeight);
    EXPECT_GT(ext.cx, 0);
    dc.SetTextColor(TColor::Black);
    dc.SetBkMode(TRANSPARENT);
    ASSERT_TRUE(dc.TextOut(10, 5, "Hi"));
    int inside = 0, outside = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 100; ++x) {
            // Anything not pure white counts as text, so softened glyph edges are included.
            if (dc.GetPixel(x, y).GetValue() == 0xFFFFFFu) continue;
            bool in = TRect(TPoint(10, 5), ext).Contains(TPoint(x, y));
            (in ? inside : outside)++;
        }
    // Without this check, text that drew nothing at all would pass the test for stray pixels.
    EXPECT_GT(inside, 0);
    EXPECT_EQ(outside, 0);
    dc.RestoreObjects();
}
