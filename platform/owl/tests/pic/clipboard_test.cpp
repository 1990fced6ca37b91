// Pictures to and from the clipboard, over the in-memory test clipboard.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "owl/clipboar.h"
#include "owl/dib.h"
#include "owl/gdiobjec.h"
#include "testkit/window_scripts.h"

namespace {

// A 4-bit picture with a 5-entry table and rows that differ.
TDib IndexedPicture() {
    RGBQUAD table[5] = {{0, 0, 0, 0}, {10, 20, 30, 0}, {200, 100, 50, 0}, {1, 2, 3, 0}, {255, 255, 255, 0}};
    TDib dib(7, 3, 4, table, 5);
    for (int y = 0; y < dib.Height(); ++y) {
        BYTE* row = dib.GetRow(y);
        for (int i = 0; i < 4; ++i) row[i] = static_cast<BYTE>(((y + i) % 5) << 4 | ((y + 2 * i) % 5));
        row[3] &= 0xF0;  // the eighth pixel lies beyond the width
    }
    return dib;
}

}  // namespace

TEST(TDibClipboardTest, PictureComesBackAtItsOwnDepthAndTheClipboardOwnsIt) {
    testkit::TestClipboard fake;
    TDib source = IndexedPicture();
    const TDib expected(source);
    {
        TClipboard clipboard(nullptr);
        ASSERT_TRUE(clipboard.IsOpen());
        ASSERT_TRUE(clipboard.EmptyClipboard());
        ASSERT_TRUE(source.ToClipboard(clipboard));
        // The memory went to the clipboard.
        EXPECT_FALSE(source.IsOK());
        EXPECT_TRUE(clipboard.IsClipboardFormatAvailable(CF_DIB));
    }
    // A later opening, as another window would.
    TClipboard clipboard(nullptr);
    TDib back(clipboard);
    ASSERT_TRUE(back.IsOK());
    EXPECT_EQ(back.BitsPixel(), 4);
    EXPECT_EQ(back.Width(), 7);
    EXPECT_EQ(back.Height(), 3);
    EXPECT_EQ(back.NumColors(), 5);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(back.GetColor(i).GetValue(), expected.GetColor(i).GetValue()) << i;
    ASSERT_EQ(back.SizeImage(), expected.SizeImage());
    EXPECT_EQ(std::memcmp(back.GetBits(), expected.GetBits(), expected.SizeImage()), 0);
    EXPECT_NE(back.Handle(), expected.Handle());
    // Reading leaves the picture on the clipboard.
    TDib again(clipboard);
    EXPECT_TRUE(again.IsOK());
    EXPECT_TRUE(clipboard.EmptyClipboard());
    EXPECT_FALSE(TDib(clipboard).IsOK());
}

TEST(TDibClipboardTest, DeviceBitmapOnTheClipboardGivesItsPixels) {
    testkit::TestClipboard fake;
    // Two rows of three pixels, top row first, B G R x.
    const BYTE top[12] = {0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 0};
    const BYTE bottom[12] = {10, 20, 30, 0, 40, 50, 60, 0, 70, 80, 90, 0};
    BYTE bits[24];
    std::memcpy(bits, top, 12);
    std::memcpy(bits + 12, bottom, 12);
    HBITMAP bitmap = ::CreateBitmap(3, 2, 1, 32, bits);
    ASSERT_NE(bitmap, nullptr);
    TClipboard clipboard(nullptr);
    ASSERT_TRUE(clipboard.EmptyClipboard());
    // The clipboard takes the bitmap over and deletes it when emptied.
    ASSERT_TRUE(clipboard.SetClipboardData(CF_BITMAP, bitmap));
    TDib back(clipboard);
    ASSERT_TRUE(back.IsOK());
    ASSERT_EQ(back.Width(), 3);
    ASSERT_EQ(back.Height(), 2);
    const int bpp = back.BitsPixel();
    ASSERT_TRUE(bpp == 24 || bpp == 32) << bpp;
    const int step = bpp / 8;
    for (int x = 0; x < 3; ++x) {
        // Memory row 0 is the bottom row.
        for (int c = 0; c < 3; ++c) {
            EXPECT_EQ(back.GetRow(0)[step * x + c], bottom[4 * x + c]) << x << "," << c;
            EXPECT_EQ(back.GetRow(1)[step * x + c], top[4 * x + c]) << x << "," << c;
        }
    }
    clipboard.EmptyClipboard();
}

TEST(TDibClipboardTest, NoPictureWithoutAnOpenClipboardOrWithTextOnly) {
    testkit::TestClipboard fake;
    fake.set_text("kein Bild");
    {
        TClipboard clipboard(nullptr);
        ASSERT_TRUE(clipboard.IsOpen());
        EXPECT_FALSE(clipboard.IsClipboardFormatAvailable(CF_DIB));
        EXPECT_FALSE(TDib(clipboard).IsOK());

        // A second opening fails while the first one lasts: nothing is read or put.
        TClipboard second(nullptr);
        EXPECT_FALSE(second.IsOpen());
        TDib picture = IndexedPicture();
        EXPECT_FALSE(picture.ToClipboard(second));
        EXPECT_TRUE(picture.IsOK());
        EXPECT_FALSE(TDib(second).IsOK());
    }
    EXPECT_EQ(fake.text(), "kein Bild");
}

TEST(TDibClipboardTest, ForeignDibWhoseHeaderLiesIsRefused) {
    testkit::TestClipboard fake;
    // Another program's data: the header claims 1000 x 1000 at 24 bits, the
    // block holds one row.
    std::vector<BYTE> packed(40 + 12, 0);
    BITMAPINFOHEADER h{};
    h.biSize = 40;
    h.biWidth = 1000;
    h.biHeight = 1000;
    h.biPlanes = 1;
    h.biBitCount = 24;
    std::memcpy(packed.data(), &h, sizeof h);
    fake.set_dib(packed);
    TClipboard clipboard(nullptr);
    EXPECT_TRUE(clipboard.IsClipboardFormatAvailable(CF_DIB));
    EXPECT_FALSE(TDib(clipboard).IsOK());
    clipboard.EmptyClipboard();
}
