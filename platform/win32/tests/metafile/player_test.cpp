// The metafile player on small hand-made metafiles.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "win32/gdi.h"
#include "win32/metafile.h"

namespace {

// Builds a metafile record by record.
struct Wmf {
    // The records only; bytes() puts the header in front.
    std::vector<WORD> words;
    // The number of slots in the handle table, written to the header. Set it before bytes() when a
    // test needs another size.
    WORD objects = 4;
    // Appends one record: its size in words as a DWORD, low word first, then the function and the
    // parameters. The size counts the 3 words of the record's own head, so META_SETPIXEL with 4
    // parameters has size 7. Parameters are given in file order, which for most drawing calls is
    // the reverse of the GDI arguments. Returning *this allows chaining.
    Wmf& rec(WORD function, std::vector<WORD> params) {
        DWORD size = static_cast<DWORD>(3 + params.size());
        words.push_back(static_cast<WORD>(size & 0xFFFF));
        words.push_back(static_cast<WORD>(size >> 16));
        words.push_back(function);
        words.insert(words.end(), params.begin(), params.end());
        return *this;
    }
    // Closes the metafile and returns header plus records. The end record is added to words
    // itself, so a second call with eof set would append another one.
    std::vector<BYTE> bytes(bool eof = true) {
        if (eof) rec(META_EOF, {});
        std::vector<BYTE> b(18 + 2 * words.size());
        // The header is 9 words, or 18 bytes, and its size field counts words for the whole
        // metafile: with only the end record that is 24 bytes, so 12. The largest-record field
        // stays 0.
        METAHEADER h{1, 9, 0x300, static_cast<DWORD>(b.size() / 2), objects, 0, 0};
        std::memcpy(b.data(), &h, 18);
        std::memcpy(b.data() + 18, words.data(), 2 * words.size());
        return b;
    }
};

// Metafile parameters are 16-bit, so a colour takes two of them, low word first: red and green in
// lo, blue in hi.
WORD lo(COLORREF c) { return static_cast<WORD>(c & 0xFFFF); }
WORD hi(COLORREF c) { return static_cast<WORD>(c >> 16); }

// A white memory bitmap in its own DC, so whatever a metafile paints stands out and untouched
// pixels read as 255, 255, 255.
struct Surface {
    Surface(int w = 40, int h = 40) {
        dc = CreateCompatibleDC(nullptr);
        bm = CreateCompatibleBitmap(dc, w, h);
        old = SelectObject(dc, bm);
        RECT rc{0, 0, w, h};
        FillRect(dc, &rc, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    }
    ~Surface() {
        SelectObject(dc, old);
        DeleteObject(bm);
        DeleteDC(dc);
    }
    HDC dc;
    HBITMAP bm;
    HGDIOBJ old;
};

// Leak check: the counts are taken when the object is built, and same() counts again. Tests build
// it before an inner block and ask after that block, when the surface has been torn down and the
// metafile deleted.
struct Live {
    int pens = GdiLiveObjectCount(OBJ_PEN), brushes = GdiLiveObjectCount(OBJ_BRUSH),
        fonts = GdiLiveObjectCount(OBJ_FONT), regions = GdiLiveObjectCount(OBJ_REGION),
        palettes = GdiLiveObjectCount(OBJ_PAL), metafiles = metafile_live_count();
    bool same() const {
        return pens == GdiLiveObjectCount(OBJ_PEN) && brushes == GdiLiveObjectCount(OBJ_BRUSH) &&
               fonts == GdiLiveObjectCount(OBJ_FONT) && regions == GdiLiveObjectCount(OBJ_REGION) &&
               palettes == GdiLiveObjectCount(OBJ_PAL) && metafiles == metafile_live_count();
    }
};

}  // namespace

TEST(MetaFileBits, HeaderValidation) {
    std::vector<BYTE> good = Wmf().bytes();
    struct Case {
        const char* what;
        // Byte offset into the header of the word to overwrite: 0 type, 2 header size, 4 version,
        // 6 the low half of the total size.
        std::size_t at;
        WORD value;
        bool ok;
    } cases[] = {{"good", 0, 1, true},        {"type 2", 0, 2, true},       {"type 3", 0, 3, false},
                 {"header size 8", 2, 8, false}, {"version 0x200", 4, 0x200, false}, {"version 0x100", 4, 0x100, true},
                 {"size too small", 6, 8, false}, {"size beyond the bytes", 6, 200, false}};
    for (const auto& c : cases) {
        std::vector<BYTE> b = good;
        std::memcpy(&b[c.at], &c.value, 2);
        // The total size is a DWORD, so its high word is cleared to make the value the whole size.
        // The good metafile has 12 words: 8 is less than the header's own 9, and 200 is more than
        // the data holds.
        if (c.at == 6) b[8] = b[9] = 0;
        HMETAFILE mf = SetMetaFileBitsEx(static_cast<UINT>(b.size()), b.data());
        EXPECT_EQ(mf != nullptr, c.ok) << c.what;
        if (mf) DeleteMetaFile(mf);
    }
    // 10 bytes cannot even hold the 18-byte header.
    EXPECT_EQ(SetMetaFileBitsEx(10, good.data()), nullptr);
    HMETAFILE mf = SetMetaFileBitsEx(static_cast<UINT>(good.size()), good.data());
    // Byte 18 is the first after the header. It is changed after the metafile was made, so reading
    // the old value back proves the copy.
    good[18] = 0xEE;  // the player keeps its own copy
    // With a null buffer the call only returns the size needed.
    std::vector<BYTE> back(GetMetaFileBitsEx(mf, 0, nullptr));
    EXPECT_EQ(back.size(), good.size());
    GetMetaFileBitsEx(mf, static_cast<UINT>(back.size()), back.data());
    EXPECT_NE(back[18], 0xEE);
    EXPECT_TRUE(DeleteMetaFile(mf));
    EXPECT_FALSE(DeleteMetaFile(mf));
}

TEST(MetaFilePlay, StateObjectsAndDrawing) {
    Live before;
    {
        Surface s;
        Wmf w;
        w.rec(META_CREATEBRUSHINDIRECT, {BS_SOLID, lo(RGB(255, 0, 0)), hi(RGB(255, 0, 0)), 0})  // slot 0
            .rec(META_CREATEPENINDIRECT, {PS_NULL, 0, 0, 0, 0})                                // slot 1
            .rec(META_SELECTOBJECT, {0})
            .rec(META_SELECTOBJECT, {1})
            .rec(META_RECTANGLE, {20, 20, 10, 10})  // bottom, right, top, left
            .rec(META_SETPIXEL, {lo(RGB(0, 0, 255)), hi(RGB(0, 0, 255)), 30, 31})
            .rec(META_SETBKCOLOR, {lo(RGB(1, 2, 3)), hi(RGB(1, 2, 3))});
        auto b = w.bytes();
        HMETAFILE mf = SetMetaFileBitsEx(static_cast<UINT>(b.size()), b.data());
        ASSERT_NE(mf, nullptr);
        // Kept to show that the pen selected by the metafile does not stay in the DC after
        // playback.
        HGDIOBJ penBefore = GetCurrentObject(s.dc, OBJ_PEN);
        EXPECT_TRUE(PlayMetaFile(s.dc, mf));
        EXPECT_EQ(GetPixel(s.dc, 15, 15), RGB(255, 0, 0));
        EXPECT_EQ(GetPixel(s.dc, 5, 5), RGB(255, 255, 255));
        // The record holds y before x, so 30, 31 is the pixel at (31, 30).
        EXPECT_EQ(GetPixel(s.dc, 31, 30), RGB(0, 0, 255));
        // Attributes set by the metafile stay in the DC after playback; it is the selected objects
        // that are put back.
        EXPECT_EQ(GetBkColor(s.dc), RGB(1, 2, 3));
        EXPECT_EQ(GetCurrentObject(s.dc, OBJ_PEN), penBefore);
        DeleteMetaFile(mf);
    }
    EXPECT_TRUE(before.same());
}

namespace {
struct Seen {
    // The handle table as it stood after the latest record. The handles themselves may be dead
    // once the walk is over, so their kinds are noted in the callback.
    std::vector<HGDIOBJ> slots;
    std::vector<DWORD> kinds;  // object kinds in the slots after each record
    int records = 0;
};
// Plays the record first and copies the table afterwards, so the copy includes what this record
// created or deleted. n is the number of slots in the table. Returning 1 keeps the walk going.
int CALLBACK record(HDC dc, HANDLETABLE* t, METARECORD* r, int n, LPARAM data) {
    auto* seen = reinterpret_cast<Seen*>(data);
    PlayMetaFileRecord(dc, t, r, static_cast<UINT>(n));
    ++seen->records;
    seen->slots.assign(t->objectHandle, t->objectHandle + n);
    seen->kinds.clear();
    for (HGDIOBJ o : seen->slots) seen->kinds.push_back(o ? GetObjectType(o) : 0);
    return 1;
}
// Returns 1 on the first call and 0 on the second, which ends the walk there. data points to the
// caller's counter.
int CALLBACK stopAtTwo(HDC, HANDLETABLE*, METARECORD*, int, LPARAM data) {
    return ++*reinterpret_cast<int*>(data) < 2;
}
}  // namespace

TEST(MetaFilePlay, LowestFreeSlotAndBadIndices) {
    Live before;
    {
        Surface s;
        Wmf w;
        // Three slots, so that the font, the brush and the region fill the table and the last pen
        // finds no room.
        w.objects = 3;
        w.rec(META_CREATEPENINDIRECT, {PS_SOLID, 1, 0, 0, 0})  // 0
            .rec(META_CREATEBRUSHINDIRECT, {BS_NULL, 0, 0, 0})   // 1
            .rec(META_DELETEOBJECT, {0})
            .rec(META_CREATEFONTINDIRECT, {12, 0, 0, 0, 400})    // short font record: still takes slot 0
            .rec(META_DELETEOBJECT, {7})                         // outside the table: ignored
            .rec(META_SELECTOBJECT, {2})                         // empty slot: ignored
            .rec(META_CREATEREGION, {0, 6, 0, 0, 0, 0, 0, 1, 1, 5, 5})  // slot 2
            .rec(META_CREATEPENINDIRECT, {PS_SOLID, 1, 0, 0, 0});     // table full: dropped
        auto b = w.bytes();
        HMETAFILE mf = SetMetaFileBitsEx(static_cast<UINT>(b.size()), b.data());
        Seen seen;
        EXPECT_TRUE(EnumMetaFile(s.dc, mf, record, reinterpret_cast<LPARAM>(&seen)));
        // Eight records plus the end record, which the callback gets as well.
        EXPECT_EQ(seen.records, 9);
        ASSERT_EQ(seen.slots.size(), 3u);
        // The font took slot 0, freed by the first pen. An OBJ_PEN here would mean that the delete
        // failed or that the last pen replaced something.
        EXPECT_EQ(seen.kinds, (std::vector<DWORD>{OBJ_FONT, OBJ_BRUSH, OBJ_REGION}));
        EXPECT_EQ(GetObjectType(seen.slots[0]), 0u);  // deleted after the walk
        int calls = 0;
        EnumMetaFile(s.dc, mf, stopAtTwo, reinterpret_cast<LPARAM>(&calls));
        EXPECT_EQ(calls, 2);
        DeleteMetaFile(mf);
    }
    EXPECT_TRUE(before.same());
}

TEST(MetaFilePlay, BadRecordsAreSkippedOrEndTheWalk) {
    Live before;
    {
        Surface s;
        Wmf w;
        // Each bad record has a correct size of its own, so the player can step over it to the
        // next. The final SETPIXEL shows that the walk got through them all.
        w.rec(META_POLYLINE, {50, 1, 1})               // 50 points claimed, one present: skipped
            .rec(META_POLYPOLYGON, {2, 30000, 30000})  // counts beyond the record: skipped
            .rec(META_TEXTOUT, {200, 0x4141})          // string beyond the record: skipped
            .rec(META_EXTTEXTOUT, {5, 5, 100, 0})      // likewise
            .rec(META_DIBBITBLT, {0x20, 0xCC, 0, 0, 4, 4, 0, 0, 40, 0})  // broken DIB header
            .rec(0x0999, {1, 2, 3})                    // unknown: skipped
            .rec(META_SETPIXEL, {lo(RGB(0, 255, 0)), hi(RGB(0, 255, 0)), 2, 3});
        auto b = w.bytes();
        HMETAFILE mf = SetMetaFileBitsEx(static_cast<UINT>(b.size()), b.data());
        EXPECT_TRUE(PlayMetaFile(s.dc, mf));
        // y = 2 and x = 3 in the record, hence (3, 2).
        EXPECT_EQ(GetPixel(s.dc, 3, 2), RGB(0, 255, 0));
        DeleteMetaFile(mf);

        // A record claiming more than the data ends the walk; so does size < 3.
        for (DWORD size : {2u, 5000u}) {
            // Two valid records, then the low size word of the first is overwritten. 2 is less
            // than a record's head of 3 words, and 5000 reaches past the data.
            Wmf v;
            v.rec(META_SETPIXEL, {lo(RGB(0, 0, 0)), hi(RGB(0, 0, 0)), 1, 1});
            v.words[0] = static_cast<WORD>(size);
            v.rec(META_SETPIXEL, {lo(RGB(0, 0, 0)), hi(RGB(0, 0, 0)), 9, 9});
            auto vb = v.bytes();
            HMETAFILE vm = SetMetaFileBitsEx(static_cast<UINT>(vb.size()), vb.data());
            int calls = 0;
            EnumMetaFile(s.dc, vm, [](HDC, HANDLETABLE*, METARECORD*, int, LPARAM d) {
                ++*reinterpret_cast<int*>(d);
                return 1;
            }, reinterpret_cast<LPARAM>(&calls));
            // The bad record comes first and is never handed to the callback. With its size
            // unusable the start of the next one is unknown, so the second is not reached either.
            EXPECT_EQ(calls, 0) << size;
            EXPECT_EQ(GetPixel(s.dc, 9, 9), RGB(255, 255, 255));
            DeleteMetaFile(vm);
        }
    }
    EXPECT_TRUE(before.same());
}

TEST(MetaFilePlay, MappingAndSaveRestore) {
    Surface s;
    Wmf w;
    // Extents of 10 and 20 double the coordinates, so logical 5, 5 becomes device 10, 10. The
    // first restore then brings the mapping back to MM_TEXT.
    w.rec(META_SAVEDC, {})
        .rec(META_SETMAPMODE, {MM_ANISOTROPIC})
        .rec(META_SETWINDOWEXT, {10, 10})
        .rec(META_SETVIEWPORTEXT, {20, 20})
        .rec(META_SETPIXEL, {lo(RGB(9, 9, 9)), hi(RGB(9, 9, 9)), 5, 5})  // device 10, 10
        .rec(META_RESTOREDC, {static_cast<WORD>(-1)})
        .rec(META_RESTOREDC, {static_cast<WORD>(-1)})  // below the walk's start: ignored
        .rec(META_SAVEDC, {});                         // left open: unwound after the walk
    auto b = w.bytes();
    HMETAFILE mf = SetMetaFileBitsEx(static_cast<UINT>(b.size()), b.data());
    // SaveDC returns the new depth of the DC's stack. If playback neither drops this level nor
    // leaves one of its own, the next save returns exactly one more.
    int level = SaveDC(s.dc);
    PlayMetaFile(s.dc, mf);
    EXPECT_EQ(GetPixel(s.dc, 10, 10), RGB(9, 9, 9));
    EXPECT_EQ(GetMapMode(s.dc), MM_TEXT);
    EXPECT_EQ(SaveDC(s.dc), level + 1);  // no level of the metafile left behind
    DeleteMetaFile(mf);
}

TEST(MetaFilePlay, BitmapsClipTextAndPalettes) {
    Live before;
    {
        Surface s;
        // A 2 x 2 24-bit DIB: bottom row red, green; top row blue, white.
        std::vector<WORD> dib(20 + 8, 0);
        // The header takes the first 20 words of dib and the pixels the last 8: two rows of 6
        // bytes, each padded to 8. The bytes run blue, green, red.
        BITMAPINFOHEADER bih{40, 2, 2, 1, 24, BI_RGB, 16, 0, 0, 0, 0};
        std::memcpy(dib.data(), &bih, 40);
        const BYTE rows[16] = {0, 0, 255, 0, 255, 0, 0, 0, 255, 0, 0, 255, 255, 255, 0, 0};
        std::memcpy(reinterpret_cast<BYTE*>(dib.data()) + 40, rows, 16);
        // File order: raster operation, source height and width, source y and x, then destination
        // height, width, y and x. The DIB follows directly after these words.
        std::vector<WORD> stretch{lo(SRCCOPY), hi(SRCCOPY), 2, 2, 0, 0, 8, 8, 0, 0};  // into (0,0) 8 x 8
        stretch.insert(stretch.end(), dib.begin(), dib.end());
        Wmf w;
        // The stretch comes before the clip, which would otherwise shut it out, as it paints only
        // (0,0)-(8,8). The brush takes slot 0, so the palette is selected as slot 1. The text
        // record holds its length, the characters two to a word with the first in the low byte,
        // then y and x.
        w.rec(META_DIBSTRETCHBLT, stretch)
            .rec(META_INTERSECTCLIPRECT, {40, 40, 20, 20})  // clip to (20,20)-(40,40)
            .rec(META_CREATEBRUSHINDIRECT, {BS_SOLID, lo(RGB(0, 0, 0)), hi(RGB(0, 0, 0)), 0})
            .rec(META_SELECTOBJECT, {0})
            .rec(META_PATBLT, {lo(PATCOPY), hi(PATCOPY), 40, 40, 0, 0})  // only the clip gets black
            .rec(META_CREATEPALETTE, {0x300, 2, 0x00FF, 0, 0xFF00, 0})
            .rec(META_SELECTPALETTE, {1})
            .rec(META_SETPALENTRIES, {0, 1, 0x1111, 0})
            .rec(META_REALIZEPALETTE, {})
            .rec(META_TEXTOUT, {3, 0x4241, 0x0043, 22, 22});
        auto b = w.bytes();
        HMETAFILE mf = SetMetaFileBitsEx(static_cast<UINT>(b.size()), b.data());
        ASSERT_NE(mf, nullptr);
        EXPECT_TRUE(PlayMetaFile(s.dc, mf));
        // Each DIB pixel becomes a 4 x 4 block, so (1, 6) lies in the bottom left block and (6, 6)
        // in the bottom right.
        EXPECT_EQ(GetPixel(s.dc, 1, 6), RGB(255, 0, 0));    // bottom left of the DIB
        EXPECT_EQ(GetPixel(s.dc, 6, 6), RGB(0, 255, 0));
        EXPECT_EQ(GetPixel(s.dc, 1, 1), RGB(0, 0, 255));    // top row
        EXPECT_EQ(GetPixel(s.dc, 10, 10), RGB(255, 255, 255));
        EXPECT_EQ(GetPixel(s.dc, 21, 30), RGB(0, 0, 0));  // left of the text
        // Inside the 40 x 40 PatBlt but left of the clip at x = 20, so still white.
        EXPECT_EQ(GetPixel(s.dc, 15, 30), RGB(255, 255, 255));
        DeleteMetaFile(mf);
    }
    EXPECT_TRUE(before.same());
}

TEST(MetaFilePlay, HugeMappedShapesStayBounded) {
    Live before;
    {
        Surface s;
        Wmf w;
        // One logical unit is 100 pixels, so 20000 maps to 2,000,000, far beyond the 40 x 40
        // surface.
        w.rec(META_SETMAPMODE, {MM_ANISOTROPIC})
            .rec(META_SETWINDOWEXT, {1, 1})
            .rec(META_SETVIEWPORTEXT, {100, 100})
            .rec(META_CREATEBRUSHINDIRECT, {BS_SOLID, lo(RGB(0, 128, 0)), hi(RGB(0, 128, 0)), 0})
            .rec(META_SELECTOBJECT, {0})
            .rec(META_ELLIPSE, {20000, 20000, static_cast<WORD>(-20000), static_cast<WORD>(-20000)})  // skipped
            .rec(META_RECTANGLE, {20000, 20000, 0, 0});  // a background: drawn within the surface
        auto b = w.bytes();
        HMETAFILE mf = SetMetaFileBitsEx(static_cast<UINT>(b.size()), b.data());
        EXPECT_TRUE(PlayMetaFile(s.dc, mf));
        // The metafile's mapping is still in force after playback, and GetPixel takes logical
        // coordinates: at 100 to 1, (20, 20) would mean device (2000, 2000), outside the bitmap.
        SetMapMode(s.dc, MM_TEXT);
        EXPECT_EQ(GetPixel(s.dc, 20, 20), RGB(0, 128, 0));
        DeleteMetaFile(mf);
    }
    EXPECT_TRUE(before.same());
}
