// MetaFile: placeable metafiles read, scaled, stored and rendered.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "bitmapfile.h"
#include "bmptest_util.h"
#include "metafile.h"
#include "testkit/testkit.h"

namespace {

// One record: its length in words as a 32-bit number, low word first, then the function and the
// parameters. The length counts its own two words and the function, hence the 3: four parameters
// give 7. The high word is fixed at 0, so a record here can hold at most 65532 parameters.
std::vector<WORD> rec(WORD function, std::vector<WORD> params) {
    std::vector<WORD> r{static_cast<WORD>(3 + params.size()), 0, function};
    r.insert(r.end(), params.begin(), params.end());
    return r;
}

// A placeable metafile with box (l, t, r, b), `inch` units per inch.
std::string placeable(SHORT l, SHORT t, SHORT r, SHORT b, WORD inch, const std::vector<std::vector<WORD>>& records,
                      WORD objects = 4) {
    std::vector<WORD> words;
    for (const auto& x : records) words.insert(words.end(), x.begin(), x.end());
    // The end record is added here, so callers pass only the drawing records.
    auto eof = rec(META_EOF, {});
    words.insert(words.end(), eof.begin(), eof.end());
    // The checksum, the last field, stays 0. The tests below load such files all the same, so
    // reading must not depend on it.
    METAFILEHEADER_PLACEABLE ph{PLACEABLE_KEY, 0, {l, t, r, b}, inch, 0, 0};
    // Sizes in the standard header count 16-bit words: 9 is the header's own 18 bytes, and the
    // total adds the records but not the 22 bytes of the placeable header.
    METAHEADER mh{1, 9, 0x300, static_cast<DWORD>(9 + words.size()), objects, 0, 0};
    std::string s(22 + 18 + 2 * words.size(), '\0');
    std::memcpy(&s[0], &ph, 22);
    std::memcpy(&s[22], &mh, 18);
    std::memcpy(&s[40], words.data(), 2 * words.size());
    return s;
}

// A colour takes two words in a brush record. RGB(0, 0, 255) is 0x00FF0000, so lo gives 0 and hi
// gives 0xFF.
WORD lo(COLORREF c) { return static_cast<WORD>(c & 0xFFFF); }
WORD hi(COLORREF c) { return static_cast<WORD>(c >> 16); }

// Red top half, blue bottom half of a 1000 x 500 box, with mapping records
// that the browser's playback must ignore.
std::string halves() {
    // Objects are numbered in order of creation: the null pen is 0, the red brush 1, the blue
    // brush 2. Rectangle parameters run backwards, as bottom, right, top, left, so {500, 1000,
    // 250, 0} is the lower half. The null pen keeps outlines out of the picture.
    return placeable(0, 0, 1000, 500, 1000,
                     {rec(META_SETWINDOWEXT, {1, 1}), rec(META_SETMAPMODE, {MM_TEXT}),
                      rec(META_CREATEPENINDIRECT, {PS_NULL, 0, 0, 0, 0}),
                      rec(META_CREATEBRUSHINDIRECT, {BS_SOLID, lo(RGB(255, 0, 0)), hi(RGB(255, 0, 0)), 0}),
                      rec(META_CREATEBRUSHINDIRECT, {BS_SOLID, lo(RGB(0, 0, 255)), hi(RGB(0, 0, 255)), 0}),
                      rec(META_SELECTOBJECT, {0}), rec(META_SELECTOBJECT, {1}), rec(META_RECTANGLE, {250, 1000, 0, 0}),
                      rec(META_SELECTOBJECT, {2}), rec(META_RECTANGLE, {500, 1000, 250, 0})});
}

}  // namespace

TEST(MetaFile, ReadingAndRefusals) {
    testkit::TempFolder tmp;
    testkit::ScriptedPrompts prompts;
    prompts.answer(IDOK);
    std::string bad = halves();
    bad[0] = 'X';
    std::string p = tmp.write("bad.wmf", bad);
    MetaFile notWmf(nullptr, nullptr, p.c_str(), 255, 255, 255);
    EXPECT_FALSE(notWmf.hasPicture());
    ASSERT_EQ(prompts.count(), 1u);
    EXPECT_EQ(prompts.last().text, "File <" + p + "> is not a Windows Metafile(WMF)");
    EXPECT_EQ(prompts.last().caption, "BITMAP.DLL");

    // Four files refused without a message: a box of no width, zero units per inch, a file ending
    // 8 bytes into the standard header, and an empty one. The count must stay at the 1 from the
    // bad key.
    for (const std::string& silent : {placeable(0, 0, 0, 500, 1000, {}), placeable(0, 0, 10, 10, 0, {}),
                                      halves().substr(0, 30), std::string()}) {
        MetaFile m(nullptr, nullptr, tmp.write("s.wmf", silent).c_str(), 1, 2, 3);
        EXPECT_FALSE(m.hasPicture());
    }
    EXPECT_EQ(prompts.count(), 1u);

    MetaFile ok(nullptr, nullptr, tmp.write("ok.wmf", halves()).c_str(), 192, 192, 192);
    ASSERT_TRUE(ok.hasPicture());
    EXPECT_EQ(ok.retWidth(), 1000);
    EXPECT_EQ(ok.retHeight(), 500);
    EXPECT_EQ(ok.retBackground(), RGB(192, 192, 192));
    std::unique_ptr<DisplayObject> viaLoader(
        DisplayObject::LoadDisplayObjectFromDisk(nullptr, nullptr, tmp.file("ok.wmf").c_str(), SRCCOPY));
    ASSERT_NE(viaLoader, nullptr);
    EXPECT_STREQ(viaLoader->retTypName(), "MetaFile");
}

TEST(MetaFile, ShrinkStoreAndCopy) {
    testkit::TempFolder tmp;
    // Taken before the inner block and compared after it, so that the objects made in between are
    // already destroyed by then.
    bmptest::Counters before;
    {
        MetaFile m(nullptr, nullptr, tmp.write("a.wmf", halves()).c_str(), 192, 192, 192);
        m.reSizeSmaller(0.5f);
        EXPECT_EQ(m.retWidth(), 500);
        EXPECT_EQ(m.retHeight(), 250);
        EXPECT_EQ(m.retPlaceableHeader()->bbox.right, 500);
        EXPECT_EQ(m.retPlaceableHeader()->bbox.bottom, 250);
        // Both limits hold and the shape is kept: 500 x 250 into 100 x 100 shrinks by 5, giving
        // 100 x 50.
        m.reSizeSmaller(100, 100, 0);
        EXPECT_EQ(m.retWidth(), 100);
        EXPECT_EQ(m.retHeight(), 50);

        EXPECT_EQ(m.storeToDisk(tmp.file("a.wmf").c_str()), FS_OPENFAILED);  // never over an existing file
        EXPECT_EQ(tmp.read("a.wmf"), halves());
        EXPECT_EQ(m.storeToDisk(tmp.file("b.wmf").c_str()), FS_OK);
        std::string stored = tmp.read("b.wmf");
        std::string want = halves();
        ASSERT_EQ(stored.size(), want.size());
        // Shrinking changes the placeable header alone; the bytes after its 22 are stored as they
        // were read.
        EXPECT_EQ(stored.substr(22), want.substr(22));
        WORD words[11];
        std::memcpy(words, stored.data(), 22);
        WORD x = 0;
        // The checksum is the XOR of the ten words before it, so storing must compute it: the file
        // that was read had 0 there.
        for (int i = 0; i < 10; ++i) x ^= words[i];
        EXPECT_EQ(words[10], x);

        MetaFile copy(m);
        EXPECT_TRUE(copy.hasPicture());
        EXPECT_NE(copy.retMetaFile(), m.retMetaFile());
        std::unique_ptr<MObject> c2(m.retMemCopyOfMyself());
    }
    EXPECT_TRUE(before.same());
}

TEST(MetaFile, ScaleAndConvertToBmp) {
    testkit::TempFolder tmp;
    bmptest::Counters before;
    {
        MetaFile m(nullptr, nullptr, tmp.write("h.wmf", halves()).c_str(), 192, 192, 192);
        HDC dc = CreateCompatibleDC(nullptr);
        HBITMAP bm = CreateCompatibleBitmap(dc, 200, 150);
        HGDIOBJ old = SelectObject(dc, bm);
        // The 1000 x 500 box fits 200 x 150 by its width, at 0.2 pixels a unit, and so takes the
        // upper 100 rows: red above row 50, blue below it.
        m.showAndStretchAt(dc, 0, 0, 200, 150, COLORONCOLOR, SM_FIT, 0, 0, 0, 0);
        EXPECT_DOUBLE_EQ(m.retScale(), 1000 * 13.6 / 800 * 200 / 1000);
        EXPECT_EQ(GetPixel(dc, 190, 10), RGB(255, 0, 0));
        EXPECT_EQ(GetPixel(dc, 100, 90), RGB(0, 0, 255));
        EXPECT_EQ(GetPixel(dc, 100, 120), RGB(192, 192, 192));  // background below the box
        EXPECT_EQ(GetMapMode(dc), MM_TEXT);
        SelectObject(dc, old);
        DeleteObject(bm);
        DeleteDC(dc);

        std::unique_ptr<BitmapFile> out(m.ConvertToBMP(200, 100, BT_24));
        ASSERT_NE(out, nullptr);
        const BYTE* info = reinterpret_cast<const BYTE*>(out->retInfoHeader());
        EXPECT_EQ(bmptest::pixelAt(info, out->retPixels(), 10, 5), 0xFF0000u);   // top: red
        EXPECT_EQ(bmptest::pixelAt(info, out->retPixels(), 10, 95), 0x0000FFu);  // bottom: blue
        std::unique_ptr<BitmapFile> out8(m.ConvertToBMP(40, 20, BT_8));
        ASSERT_NE(out8, nullptr);
        const BYTE* i8 = reinterpret_cast<const BYTE*>(out8->retInfoHeader());
        unsigned idx = bmptest::pixelAt(i8, out8->retPixels(), 3, 3);
        // The colour table follows the 40-byte header, 4 bytes an entry in the order blue, green,
        // red, so entry[2] is red.
        const BYTE* entry = i8 + 40 + 4 * idx;
        EXPECT_EQ(entry[2], 255);  // red through the halftone table
        EXPECT_EQ(entry[1], 0);
        EXPECT_EQ(m.ConvertToBMP(4, 4, BT_24), nullptr);
    }
    EXPECT_TRUE(before.same());
}

TEST(MetaFile, FourBitConversionUsesTheSixteenColours) {
    testkit::TempFolder tmp;
    MetaFile m(nullptr, nullptr, tmp.write("h.wmf", halves()).c_str(), 192, 192, 192);
    std::unique_ptr<BitmapFile> out(m.ConvertToBMP(40, 20, BT_4));
    ASSERT_NE(out, nullptr);
    const BYTE* info = reinterpret_cast<const BYTE*>(out->retInfoHeader());
    unsigned top = bmptest::pixelAt(info, out->retPixels(), 3, 3);
    // The colours meet at row 10 of 20, so rows 3 and 16 lie well inside their halves.
    unsigned bottom = bmptest::pixelAt(info, out->retPixels(), 3, 16);
    EXPECT_EQ(top, 12u);     // 255, 0, 0
    EXPECT_EQ(bottom, 9u);   // 0, 0, 255
    const BYTE* e = info + 40 + 4 * 8;
    EXPECT_EQ(e[0], 192);    // entry 8: 192, 192, 192
}
