// NViewLibTakePicture: a decoded picture's rows handed over without a copy,
// and every handle it must leave alone.
#include <cstring>

#include "bmp_builder.h"
#include "nviewlib.h"
#include "support.h"
#include "win32/gdi.h"
#include "win32/memory.h"

namespace nvtest {
namespace {

struct Taken {
    BYTE* block = nullptr;
    std::size_t bytes = 0;
    int w = 0, h = 0;
    ~Taken() {
        if (block) win32::big_block_free(block, bytes);
    }
};

// The rows of a live handle, bottom-up as they lie.
Bytes rows_of(HBITMAP bm) {
    BITMAP b{};
    if (GetObject(bm, sizeof b, &b) != static_cast<int>(sizeof b) || !b.bmBits) return {};
    const auto* p = static_cast<const std::uint8_t*>(b.bmBits);
    return Bytes(p, p + static_cast<std::size_t>(b.bmWidthBytes) * static_cast<std::size_t>(b.bmHeight));
}

TEST(Take, HandsTheDecodedRowsOverAndForgetsThePicture) {
    TempDir dir;
    // 7 pixels a row: one byte of padding in every row.
    for (const auto& [w, h] : {std::pair{7, 5}, std::pair{1500, 1100}}) {
        write_file(dir.path("p.jpg"), make_jpeg(distinct_image(w, h)));
        HBITMAP bm = NViewLibLoad(dir.path("p.jpg").c_str(), 0);
        ASSERT_NE(bm, nullptr);
        const Bytes rows = rows_of(bm);
        Taken t;
        ASSERT_TRUE(NViewLibTakePicture(bm, &t.block, &t.bytes, &t.w, &t.h));
        EXPECT_EQ(t.w, w);
        EXPECT_EQ(t.h, h);
        ASSERT_EQ(t.bytes, 40 + rows.size());
        EXPECT_EQ(std::memcmp(t.block + 40, rows.data(), rows.size()), 0);
        BITMAP b{};
        EXPECT_EQ(GetObject(bm, sizeof b, &b), 0) << "the handle is gone";
        EXPECT_EQ(NViewLibSaveAsJPG(85, dir.path("out.jpg").c_str()), 0) << "no current picture any more";
        // The next load does not write into the block that was handed over.
        std::memset(t.block + 40, 0x5A, rows.size());
        HBITMAP again = NViewLibLoad(dir.path("p.jpg").c_str(), 0);
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(rows_of(again), rows);
        EXPECT_EQ(t.block[40 + rows.size() - 1], 0x5A);
        EXPECT_TRUE(DeleteObject(again));
    }
}

TEST(Take, RefusesEveryOtherHandleAndChangesNothing) {
    TempDir dir;
    write_file(dir.path("a.jpg"), make_jpeg(distinct_image(9, 4)));
    write_file(dir.path("b.jpg"), make_jpeg(gradient_image(9, 4)));
    BmpSpec plain;
    plain.w = 9, plain.h = 4, plain.bpp = 24;
    plain.rows = rgb24_rows(distinct_image(9, 4));
    write_file(dir.path("plain.bmp"), build_bmp(plain));
    Taken t;

    // Not the last load's handle.
    HBITMAP a = NViewLibLoad(dir.path("a.jpg").c_str(), 0);
    HBITMAP b = NViewLibLoad(dir.path("b.jpg").c_str(), 0);
    ASSERT_TRUE(a && b);
    EXPECT_FALSE(NViewLibTakePicture(a, &t.block, &t.bytes, &t.w, &t.h));
    EXPECT_FALSE(rows_of(a).empty());

    // Selected into a DC.
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, b);
    EXPECT_FALSE(NViewLibTakePicture(b, &t.block, &t.bytes, &t.w, &t.h));
    SelectObject(dc, old);
    DeleteDC(dc);

    // The current picture still saves: nothing was taken.
    EXPECT_EQ(NViewLibSaveAsJPG(85, dir.path("b-saved.jpg").c_str()), 1);
    EXPECT_TRUE(DeleteObject(a));

    // A plain BMP is mapped, not decoded.
    HBITMAP p = NViewLibLoad(dir.path("plain.bmp").c_str(), 0);
    ASSERT_NE(p, nullptr);
    EXPECT_FALSE(NViewLibTakePicture(p, &t.block, &t.bytes, &t.w, &t.h));
    EXPECT_FALSE(rows_of(p).empty());
    EXPECT_EQ(NViewLibSaveAsJPG(85, dir.path("p-saved.jpg").c_str()), 1);
    EXPECT_TRUE(DeleteObject(p));
    EXPECT_TRUE(DeleteObject(b));
    EXPECT_EQ(t.block, nullptr);
}

}  // namespace
}  // namespace nvtest
