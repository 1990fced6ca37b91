// Display objects and bitmap files.
#include <gtest/gtest.h>

#include <memory>

#include "bitmapfile.h"
#include "bmptest_util.h"
#include "testkit/testkit.h"

using bmptest::Counters;
using bmptest::makeBmp;

namespace {

// Access to the protected parts for the tests.
struct TestBitmap : BitmapFile {
    using BitmapFile::BitmapFile;
    using BitmapFile::CreateDataBlank;
    const BYTE* info() const { return reinterpret_cast<const BYTE*>(retInfoHeader()); }
    // Counts y from the top and checks no bounds; the tests must stay inside the picture.
    unsigned px(int x, int y) const { return bmptest::pixelAt(info(), retPixels(), x, y); }
    int w() const { return retInfoHeader()->biWidth; }
    int h() const { return retInfoHeader()->biHeight; }
};

}  // namespace

// The picture W x H is fitted into the box w x h. SM_FIT keeps the proportions and follows the
// tighter side: 200x100 in 100x100 gives 100x50, in 300x100 the height holds it at 200x100.
// SM_BOXWIDTH looks only at the width (50 wide gives 25 high, although the box is 80 high),
// SM_BOXHEIGHT only at the height. A zero side in picture or box gives 0x0.
TEST(Bitmap, SizeDrawn) {
    struct Case {
        int W, H, w, h;
        ShowModus m;
        int dw, dh;
    } cases[] = {{200, 100, 100, 100, SM_FIT, 100, 50}, {200, 100, 300, 100, SM_FIT, 200, 100},
                 {200, 100, 50, 80, SM_BOXWIDTH, 50, 25}, {200, 100, 50, 80, SM_BOXHEIGHT, 160, 80},
                 {200, 100, 30, 40, SM_STRETCH, 30, 40}, {200, 100, 0, 40, SM_FIT, 0, 0},
                 {0, 100, 30, 40, SM_FIT, 0, 0}};
    for (const auto& c : cases) {
        int dw, dh;
        Bitmap::sizeDrawn(c.W, c.H, c.w, c.h, c.m, &dw, &dh);
        EXPECT_EQ(dw, c.dw);
        EXPECT_EQ(dh, c.dh);
    }
    EXPECT_EQ(Bitmap::GetColorTableSize(BT_24), 0u);
    // 256 entries of 4 bytes each.
    EXPECT_EQ(Bitmap::GetColorTableSize(static_cast<WORD>(8)), 1024u);
}

TEST(BitmapFile, BlankAndRowLengths) {
    Counters before;
    {
        // Pictures less than 8 pixels wide are refused, and the object exists without a picture.
        TestBitmap refused(nullptr, nullptr, 7, 10, BT_8, SRCCOPY);
        EXPECT_FALSE(refused.hasPicture());
        TestBitmap b(nullptr, nullptr, 100, 50, BT_8, SRCCOPY);
        ASSERT_TRUE(b.hasPicture());
        // 14 bytes of file header, 40 of info header and 1024 of colour table make the offset
        // 1078; 50 rows of 100 bytes follow.
        EXPECT_EQ(b.retBlockSize(), 6078u);
        EXPECT_EQ(b.GetPixelDataOffset(), 1078u);
        EXPECT_EQ(DWORD{b.retInfoHeader()->biSizeImage}, 5000u);
        EXPECT_NE(b.retDeviceBitmap(), nullptr);
        EXPECT_NE(b.retLogPalette(), nullptr);
        EXPECT_EQ(b.retLogPalette()->retEntries(), 256);
        DWORD row = 0;
        // The lower limit of 8 holds for both sides, and 0 is the answer for a size that is
        // refused.
        EXPECT_EQ(b.getNewPixelDataSize(7, 100, &row), 0u);
        EXPECT_EQ(b.getNewPixelDataSize(100, 7, &row), 0u);
        TestBitmap t24(nullptr, nullptr, 10, 8, BT_24, SRCCOPY);
        t24.getNewPixelDataSize(10, 8, &row);
        // 30 bytes of pixels, padded to 32.
        EXPECT_EQ(row, 32u);
        TestBitmap t1(nullptr, nullptr, 36, 8, BT_1, SRCCOPY);
        t1.getNewPixelDataSize(36, 8, &row);
        // 36 bits need 5 bytes, padded to 8; nine 4-bit pixels below come to the same 36 bits.
        EXPECT_EQ(row, 8u);
        TestBitmap t4(nullptr, nullptr, 9, 8, BT_4, SRCCOPY);
        t4.getNewPixelDataSize(9, 8, &row);
        EXPECT_EQ(row, 8u);
        EXPECT_EQ(t24.retLogPalette(), nullptr);
        // Without a palette there is nothing to realise, and the two palette messages answer with
        // different values: 0 here, 1 for the change.
        EXPECT_EQ(t24.OnQueryNewPalette(nullptr), 0);
        EXPECT_EQ(t24.OnPaletteChanged(nullptr, nullptr), 1);
    }
    // Compared after the inner block, when the destructors have given back their memory and GDI
    // objects.
    EXPECT_TRUE(before.same());
}

TEST(BitmapFile, GetDataRefusesMalformedFiles) {
    testkit::TempFolder tmp;
    // 9 pixels at 8 bits make rows of 12 bytes, so the file has 1078 + 9 * 12 = 1186 bytes.
    std::string good = makeBmp(9, 9, 8, [](int x, int y) { return x + y; });
    // Overwrites n bytes at a file offset, lowest byte first, in a fresh copy of the good file, so
    // that each case differs from it in one field.
    auto patch = [&](std::size_t at, std::uint32_t v, int n) {
        std::string b = good;
        for (int i = 0; i < n; ++i) b[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
        return b;
    };
    // The offsets count from the start of the file: 10 is the offset of the rows, 14 the header
    // size, 18 the width, 22 the height, 26 the planes, 28 the bit count, 30 the compression and
    // 46 the colours used. "short" lacks the last byte of the two headers (14 + 40 = 54), and
    // "rows beyond the file" lacks the last byte of the last row.
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"not BM", "XY" + good.substr(2)},
        {"short", good.substr(0, 53)},
        {"core header", patch(14, 12, 4)},
        {"huge header", patch(14, 100000, 4)},
        {"top-down", patch(22, static_cast<std::uint32_t>(-9), 4)},
        {"width 0", patch(18, 0, 4)},
        {"planes 2", patch(26, 2, 2)},
        {"bit count 3", patch(28, 3, 2)},
        {"RLE4 at 8 bits", patch(30, 2, 4)},
        {"JPEG inside", patch(30, 4, 4)},
        {"colours used 300", patch(46, 300, 4)},
        {"rows beyond the file", good.substr(0, good.size() - 1)},
        {"offset beyond the file", patch(10, 0x7FFFFFFF, 4)},
        {"over the cap", patch(18, 65536, 4)},
    };
    Counters before;
    for (const auto& c : cases) {
        std::string p = tmp.write("bad.bmp", c.bytes);
        {
            TestBitmap b(nullptr, nullptr, p.c_str(), SRCCOPY);
            EXPECT_FALSE(b.hasPicture()) << c.what;
            // Without a picture the store ends before it writes; the comparison below shows that
            // the file on disk was left alone.
            EXPECT_EQ(b.storeToDisk(nullptr), FS_NOPICTURE) << c.what;
        }
        EXPECT_EQ(tmp.read("bad.bmp"), c.bytes) << c.what;
        EXPECT_TRUE(before.same()) << c.what;
    }
    std::string p = tmp.write("good.bmp", good);
    // The unpatched file must load, otherwise the refusals above would prove nothing.
    TestBitmap b(nullptr, nullptr, p.c_str(), SRCCOPY);
    ASSERT_TRUE(b.hasPicture());
    EXPECT_EQ(b.px(3, 4), 7u);
    EXPECT_EQ(b.retWidth(), 9);
    // Everything behind the offset 1078 is rows: 108 bytes.
    EXPECT_EQ(std::size_t{b.retInfoHeader()->biSizeImage}, good.size() - 1078);
    BITMAPINFOHEADER ih{};
    EXPECT_EQ(BitmapFile::RetStatus(p.c_str(), &ih), 1);
    EXPECT_EQ(ih.biWidth, 9);
    // Starts with BM but ends inside the file header, so there is no info header to hand back.
    EXPECT_EQ(BitmapFile::RetStatus(tmp.write("x", "BMshort").c_str(), &ih), 0);
}

TEST(BitmapFile, StoreRoundTripAndCopy) {
    testkit::TempFolder tmp;
    // One step in x adds 1 to red, 2 to green and 3 to blue, so swapped channels or columns would
    // show in the stored bytes.
    std::string src = makeBmp(20, 10, 24, [](int x, int y) { return static_cast<unsigned>(x * 0x010203 + y); });
    std::string p = tmp.write("a.bmp", src);
    TestBitmap b(nullptr, nullptr, p.c_str(), SRCCOPY);
    ASSERT_TRUE(b.hasPicture());
    EXPECT_EQ(b.storeToDisk(tmp.file("b.bmp").c_str()), FS_OK);
    EXPECT_EQ(tmp.read("b.bmp"), src);
    // After a successful store the object goes by the new file name.
    EXPECT_STREQ(b.retFileName().getS(), tmp.file("b.bmp").c_str());
    BitmapFile copy(b);
    EXPECT_TRUE(copy.hasPicture());
    EXPECT_EQ(b.storeToDisk(tmp.file("no/dir/c.bmp").c_str()), FS_OPENFAILED);
    // A picture made in memory has no file behind it, and its copy comes out without a picture,
    // unlike the copy of the loaded one above.
    TestBitmap mem(nullptr, nullptr, 8, 8, BT_8, SRCCOPY);
    BitmapFile memCopy(mem);
    EXPECT_FALSE(memCopy.hasPicture());
}

TEST(BitmapFile, Shrinking) {
    Counters before;
    {
        TestBitmap b(nullptr, nullptr, 100, 50, BT_24, SRCCOPY);
        // The 40x40 box is fitted with the proportions kept: 100x50 becomes 40x20, and a 24-bit
        // row of 40 pixels is 120 bytes.
        b.reSizeSmaller(40, 40, 0);
        EXPECT_EQ(b.w(), 40);
        EXPECT_EQ(b.h(), 20);
        EXPECT_EQ(b.retBlockSize(), 54u + 120 * 20);
        TestBitmap c(nullptr, nullptr, 100, 50, BT_24, SRCCOPY);
        c.reSizeSmaller(0.5f);
        EXPECT_EQ(c.w(), 50);
        EXPECT_EQ(c.h(), 25);
        // A factor of 1 leaves the size alone.
        c.reSizeSmaller(1.0f);
        EXPECT_EQ(c.w(), 50);
        c.reSizeSmaller(40, 40, 1);
        EXPECT_EQ(c.w(), 40);
        EXPECT_EQ(c.h(), 20);
        c.doReSizeSmaller(7, 20);  // below 8 pixels: unchanged
        EXPECT_EQ(c.w(), 40);
    }
    EXPECT_TRUE(before.same());

    testkit::TempFolder tmp;
    for (int bits : {1, 4, 8, 24}) {
        unsigned mask = bits == 24 ? 0xFFFFFF : (1u << bits) - 1;
        // Each pixel holds its own column number, cut to the bit depth, so a shrunk pixel tells
        // which source column it came from.
        std::string p = tmp.write("s.bmp", makeBmp(40, 8, bits, [mask](int x, int) { return x & mask; }));
        TestBitmap b(nullptr, nullptr, p.c_str(), SRCCOPY);
        b.doReSizeSmaller(16, 8);
        ASSERT_EQ(b.w(), 16) << bits;
        // Column i comes from i * 40 / 16, rounded down: 0, 2.5, 5 and 7.5 give 0, 2, 5 and 7. At
        // 1 bit the mask leaves 0, 0, 1, 1.
        const int cols[4] = {0, 2, 5, 7};
        for (int i = 0; i < 4; ++i) EXPECT_EQ(b.px(i, 3), cols[i] & mask) << bits << " col " << i;
    }
    // No memory for the new block: unchanged.
    TestBitmap d(nullptr, nullptr, 100, 50, BT_8, SRCCOPY);
    // Set only after d exists, so the allocation that fails is the one for the smaller block.
    win32::AllocFaultPlan plan;
    plan.nth = 1;
    win32::set_alloc_fault_plan(plan);
    d.reSizeSmaller(0.5f);
    // Cleared before the check, so that later allocations work again.
    win32::clear_alloc_faults();
    EXPECT_EQ(d.w(), 100);
}

TEST(BitmapFile, CutFlipPaste) {
    testkit::TempFolder tmp;
    for (int bits : {1, 4, 8, 24}) {
        unsigned mask = bits == 24 ? 0xFFFFFF : (1u << bits) - 1;
        // The value depends on both x and y, so a shifted row or column shows at each depth.
        auto pat = [mask](int x, int y) { return static_cast<unsigned>(x * 7 + y * 3) & mask; };
        std::string p = tmp.write("c.bmp", makeBmp(21, 13, bits, pat));
        {
            TestBitmap b(nullptr, nullptr, p.c_str(), SRCCOPY);
            // Left 3, top 2, width 9, height 8. Column 3 starts inside a byte at 1 and 4 bits, so
            // the bits have to be shifted and not just copied.
            b.cut(3, 2, 9, 8);
            ASSERT_EQ(b.w(), 9);
            ASSERT_EQ(b.h(), 8);
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 9; ++x) ASSERT_EQ(b.px(x, y), pat(x + 3, y + 2)) << bits;
            // The picture is now 9 wide and 2 + 8 = 10 reaches past it. The cut is refused whole,
            // not trimmed to fit.
            b.cut(2, 0, 8, 8);  // beyond the right edge: nothing
            EXPECT_EQ(b.w(), 9);
            b.cut(-1, 0, 8, 8);
            EXPECT_EQ(b.w(), 9);
        }
        {
            TestBitmap b(nullptr, nullptr, p.c_str(), SRCCOPY);
            // 0 mirrors left and right. With 21 pixels the rows end inside a byte at 1 and 4 bits,
            // so reversing whole bytes would not do.
            b.flip(0);
            for (int y = 0; y < 13; ++y)
                for (int x = 0; x < 21; ++x) ASSERT_EQ(b.px(x, y), pat(20 - x, y)) << bits;
            // 1 mirrors top and bottom, here on top of the first flip, so both coordinates run
            // backwards.
            b.flip(1);
            for (int y = 0; y < 13; ++y)
                for (int x = 0; x < 21; ++x) ASSERT_EQ(b.px(x, y), pat(20 - x, 12 - y)) << bits;
        }
    }
    std::string big = tmp.write("big.bmp", makeBmp(20, 16, 8, [](int, int) { return 1u; }));
    std::string small = tmp.write("small.bmp", makeBmp(8, 8, 8, [](int x, int y) { return 10u + x + y; }));
    TestBitmap dst(nullptr, nullptr, big.c_str(), SRCCOPY);
    TestBitmap src(nullptr, nullptr, small.c_str(), SRCCOPY);
    // The 8x8 source covers columns 5 to 12 and rows 3 to 10; its last pixel is 10 + 7 + 7 = 24,
    // and column 4 keeps the background 1.
    dst.paste(&src, 5, 3);
    EXPECT_EQ(dst.px(5, 3), 10u);
    EXPECT_EQ(dst.px(12, 10), 24u);
    EXPECT_EQ(dst.px(4, 3), 1u);
    // 9 + 8 = 17 rows do not fit into 16, and below 13 + 8 = 21 columns do not fit into 20; like
    // cut, paste does all or nothing.
    dst.paste(&src, 5, 9);  // would reach below the bottom: nothing
    EXPECT_EQ(dst.px(5, 15), 1u);
    dst.paste(&src, 13, 0);  // does not fit horizontally
    EXPECT_EQ(dst.px(19, 0), 1u);
}

TEST(BitmapFile, DrawsIntoMemoryDc) {
    testkit::TempFolder tmp;
    std::string p = tmp.write("d.bmp", makeBmp(16, 8, 24, [](int x, int) { return x < 8 ? 0xFF0000u : 0x0000FFu; }));
    Counters before;
    {
        TestBitmap b(nullptr, nullptr, p.c_str(), SRCCOPY);
        HDC dc = CreateCompatibleDC(nullptr);
        HBITMAP target = CreateCompatibleBitmap(dc, 40, 40);
        HGDIOBJ old = SelectObject(dc, target);
        // 16x8 pixels at (2, 3) cover columns 2 to 17 and rows 3 to 10; the right edge of the
        // rectangle is exclusive, so 18.
        b.showAt(dc, 2, 3);
        EXPECT_EQ(GetPixel(dc, 2, 3), RGB(255, 0, 0));
        EXPECT_EQ(GetPixel(dc, 17, 10), RGB(0, 0, 255));
        RECT* r = b.retCurrBoundingRect();
        EXPECT_EQ(r->right, 18);
        // SM_FIT also enlarges: 16x8 in a 32x32 box is drawn as 32x16, from row 20 to 35, with the
        // bottom edge at 36.
        b.showAndStretchAt(dc, 0, 20, 32, 32, COLORONCOLOR, SM_FIT, 0, 0, 0, 0);
        EXPECT_EQ(GetPixel(dc, 31, 35), RGB(0, 0, 255));
        EXPECT_EQ(b.retCurrBoundingRect()->bottom, 36);
        // GDI does not delete a bitmap that is still selected into a DC, so the old one goes back
        // first.
        SelectObject(dc, old);
        DeleteObject(target);
        DeleteDC(dc);
        // The caller owns the released bitmap and has to delete it, otherwise the count below
        // would not match.
        HBITMAP given = b.releaseDeviceBitmap();
        EXPECT_NE(given, nullptr);
        DeleteObject(given);
    }
    EXPECT_TRUE(before.same());
    // The name differs from the written file in letter case and gives no object, the same as a
    // file that does not exist.
    EXPECT_EQ(DisplayObject::LoadDisplayObjectFromDisk(nullptr, nullptr, tmp.file("d.Bmp").c_str(), SRCCOPY), nullptr);
    EXPECT_EQ(DisplayObject::LoadDisplayObjectFromDisk(nullptr, nullptr, tmp.file("none.bmp").c_str(), SRCCOPY),
              nullptr);
    // The loader returns an object that the caller must delete.
    std::unique_ptr<DisplayObject> o(DisplayObject::LoadDisplayObjectFromDisk(nullptr, nullptr, p.c_str(), SRCCOPY));
    ASSERT_NE(o, nullptr);
    EXPECT_STREQ(o->retTypName(), "BitmapFile");
}

TEST(BitmapRc, FromResources) {
    std::string bmp = makeBmp(8, 8, 8, [](int x, int y) { return static_cast<unsigned>(x * 8 + y); });
    // A bitmap resource is the BMP file without its 14-byte file header.
    std::vector<BYTE> packed(bmp.begin() + 14, bmp.end());
    HMODULE mod = win32::register_module("bitmaprc_test");
    win32::register_bitmap(mod, "PIC", packed);
    // Five bytes short, so the last 8-byte row is incomplete.
    std::vector<BYTE> cut(packed.begin(), packed.end() - 5);
    win32::register_bitmap(mod, "CUT", cut);
    // Taken after the resources are registered, so these do not count as leaks.
    Counters before;
    {
        BitmapRc rc(nullptr, mod, "PIC", SRCCOPY);
        ASSERT_TRUE(rc.hasPicture());
        EXPECT_EQ(rc.retWidth(), 8);
        EXPECT_NE(rc.retDeviceBitmap(), nullptr);
        ASSERT_NE(rc.retLogPalette(), nullptr);
        EXPECT_EQ(rc.retLogPalette()->retEntries(), 256);
        EXPECT_STREQ(rc.retTypName(), "BitmapRc");
        EXPECT_EQ(rc.storeToDisk("x"), FS_WRITEFAILED);
        BitmapRc copy(rc);
        EXPECT_TRUE(copy.hasPicture());
        BitmapRc missing(nullptr, mod, "NONE", SRCCOPY);
        EXPECT_FALSE(missing.hasPicture());
        BitmapRc truncated(nullptr, mod, "CUT", SRCCOPY);
        EXPECT_FALSE(truncated.hasPicture());
        // A failed replace does not keep the old picture: the object ends up empty.
        rc.replace(nullptr, mod, "CUT", SRCCOPY);
        EXPECT_FALSE(rc.hasPicture());
        BitmapTyp t = BT_NONE;
        int made = 0;
        LogPalette lp(mod, "PIC", &t, &made);
        EXPECT_EQ(made, 1);
        EXPECT_EQ(t, BT_8);
        LogPalette lp2(lp);
        // The copy makes a GDI palette of its own; with a shared handle both destructors would
        // delete the same object.
        EXPECT_NE(lp2.retPalette(), lp.retPalette());
        EXPECT_EQ(lp2.retEntries(), 256);
    }
    EXPECT_TRUE(before.same());
}

TEST(Bitmap, HideAndNoDeviceBitmap) {
    testkit::TempFolder tmp;
    std::string p = tmp.write("h.bmp", makeBmp(8, 8, 24, [](int, int) { return 0x00FF00u; }));
    TestBitmap b(nullptr, nullptr, p.c_str(), SRCCOPY);
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP target = CreateCompatibleBitmap(dc, 30, 30);
    HGDIOBJ old = SelectObject(dc, target);
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(WHITE_BRUSH));
    b.showAt(dc, 1, 1);
    EXPECT_EQ(GetPixel(dc, 4, 4), RGB(0, 255, 0));
    // The picture moves from pixels 1 to 8 to pixels 10 to 17, so (4, 4) is uncovered and must
    // show the white of the selected brush.
    b.moveTo(dc, 10, 10);
    EXPECT_EQ(GetPixel(dc, 4, 4), RGB(255, 255, 255));
    EXPECT_EQ(GetPixel(dc, 12, 12), RGB(0, 255, 0));
    // Hands back the raster operation that was set until now.
    EXPECT_EQ(b.changeRop(SRCINVERT), SRCCOPY);
    DeleteObject(b.releaseDeviceBitmap());
    b.hide(dc);  // claims a picture, has no device bitmap: nothing happens
    b.showAt(dc, 0, 0);
    // hide would have turned this pixel white, as it lies in the present position of the picture.
    EXPECT_EQ(GetPixel(dc, 12, 12), RGB(0, 255, 0));
    SelectObject(dc, oldBrush);
    SelectObject(dc, old);
    DeleteObject(target);
    DeleteDC(dc);
}

// These depths have no BitmapTyp, so they load and draw, but flip, cut and both ways to shrink
// must leave size and bytes alone.
TEST(BitmapFile, SixteenAndThirtyTwoBitsDrawButStayUnchanged) {
    testkit::TempFolder tmp;
    for (int bits : {16, 32}) {
        std::size_t stride = dib_stride(12, bits);
        // Headers and rows only, without a colour table: 12 pixels take 24 bytes at 16 bits and 48
        // at 32, for 10 rows.
        std::string b(54 + stride * 10, '\0');
        BITMAPFILEHEADER fh{BFT_BITMAP, static_cast<DWORD>(b.size()), 0, 0, 54};
        BITMAPINFOHEADER ih{40, 12, 10, 1, static_cast<WORD>(bits), 0, 0, 0, 0, 0, 0};
        std::memcpy(&b[0], &fh, 14);
        std::memcpy(&b[14], &ih, 40);
        for (std::size_t i = 54; i < b.size(); ++i) b[i] = static_cast<char>(0x1F);
        std::string p = tmp.write("d.bmp", b);
        TestBitmap bm(nullptr, nullptr, p.c_str(), SRCCOPY);
        ASSERT_TRUE(bm.hasPicture()) << bits;
        EXPECT_EQ(bm.retBitmapTyp(), BT_NONE);
        EXPECT_NE(bm.retDeviceBitmap(), nullptr);
        DWORD size = bm.retBlockSize();
        bm.flip(0);
        bm.cut(0, 0, 8, 8);
        bm.reSizeSmaller(0.5f);
        bm.doReSizeSmaller(8, 8);
        EXPECT_EQ(bm.w(), 12);
        EXPECT_EQ(bm.retBlockSize(), size);
        EXPECT_EQ(bm.storeToDisk(tmp.file("o.bmp").c_str()), FS_OK);
        // Byte for byte the file that was loaded, which also shows that none of the four calls
        // touched the pixels.
        EXPECT_EQ(tmp.read("o.bmp"), b);
    }
}

TEST(LogPalette, EntriesAndLimits) {
    // Room for the header and two table entries only, while the header claims 1000; the size
    // passed to make is what tells it where the block ends.
    std::vector<BYTE> info(40 + 8, 0);
    BITMAPINFOHEADER h{40, 1, 1, 1, 24, 0, 0, 0, 0, 1000, 0};
    std::memcpy(info.data(), &h, 40);
    info[40] = 10;  // entry 0: blue 10
    info[42] = 30;  // red 30
    LogPalette p;
    BitmapTyp t = BT_NONE;
    EXPECT_EQ(p.make(reinterpret_cast<const BITMAPINFO*>(info.data()), &t, info.size()), 1);
    EXPECT_EQ(t, BT_24);
    EXPECT_EQ(p.retEntries(), 256);  // colours used 1000 is held to 256
    PALETTEENTRY e[3];
    GetPaletteEntries(p.retPalette(), 0, 3, e);
    EXPECT_EQ(e[0].peRed, 30);
    EXPECT_EQ(e[0].peBlue, 10);
    EXPECT_EQ(e[2].peRed, 0);  // beyond the block: black
    // At 24 bits a table is optional, so with no colours used make returns 0 and creates no
    // palette.
    h.biClrUsed = 0;
    std::memcpy(info.data(), &h, 40);
    LogPalette none;
    EXPECT_EQ(none.make(reinterpret_cast<const BITMAPINFO*>(info.data()), &t, info.size()), 0);
    EXPECT_EQ(none.retPalette(), nullptr);
}

TEST(BitmapFile, ColourTableBeyondTheFile) {
    // A 1-bit picture claiming 256 colours: the table would run past the file.
    std::string b = makeBmp(17, 8, 1, [](int x, int) { return static_cast<unsigned>(x & 1); });
    // The real file has 54 + 8 + 8 * 4 = 94 bytes, whereas 256 entries would need 1024 for the
    // table alone. The picture is still accepted, and its pixels are found through the offset in
    // the file header.
    DWORD used = 256;
    std::memcpy(&b[46], &used, 4);
    testkit::TempFolder tmp;
    Counters before;
    {
        TestBitmap bm(nullptr, nullptr, tmp.write("t.bmp", b).c_str(), SRCCOPY);
        ASSERT_TRUE(bm.hasPicture());
        EXPECT_NE(bm.retDeviceBitmap(), nullptr);
        EXPECT_EQ(bm.px(1, 0), 1u);
    }
    EXPECT_TRUE(before.same());
}
