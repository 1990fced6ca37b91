// Plain 24-bit BMPs, whose rows the loaded bitmap uses where they lie in the
// file: the same bits as any other load, the file removable right after the
// load, and drawing that never reaches the file.
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <thread>

#include "bmp_builder.h"
#include "nviewlib.h"
#include "win32/gdi.h"

namespace nvtest {
namespace {

Bytes bmp24(const Image& img, bool top_down = false, std::uint8_t padding = 0) {
    BmpSpec s;
    s.w = img.w, s.h = img.h, s.bpp = 24, s.top_down = top_down;
    s.rows = rgb24_rows(img, top_down);
    const std::size_t stride = (static_cast<std::size_t>(img.w) * 3 + 3) & ~std::size_t{3};
    for (int r = 0; r < img.h; ++r)
        for (std::size_t i = static_cast<std::size_t>(img.w) * 3; i < stride; ++i)
            s.rows[static_cast<std::size_t>(r) * stride + i] = padding;
    return build_bmp(s);
}

// The handle's own bytes: bottom-up B, G, R rows of `want` with zero padding.
::testing::AssertionResult holds(HBITMAP bm, const Image& want) {
    BITMAP b{};
    if (GetObject(bm, sizeof b, &b) != static_cast<int>(sizeof b) || !b.bmBits)
        return ::testing::AssertionFailure() << "no bits";
    if (b.bmWidth != want.w || b.bmHeight != want.h)
        return ::testing::AssertionFailure() << "size " << b.bmWidth << "x" << b.bmHeight;
    const auto* bits = static_cast<const std::uint8_t*>(b.bmBits);
    for (int y = 0; y < want.h; ++y) {
        const std::uint8_t* row = bits + static_cast<std::size_t>(want.h - 1 - y) * b.bmWidthBytes;
        for (int x = 0; x < want.w; ++x) {
            const std::uint8_t* p = row + x * 3;
            const std::uint8_t* rgb = want.at(x, y);
            if (p[0] != rgb[2] || p[1] != rgb[1] || p[2] != rgb[0])
                return ::testing::AssertionFailure() << "pixel " << x << "," << y;
        }
        for (LONG i = want.w * 3; i < b.bmWidthBytes; ++i)
            if (row[i]) return ::testing::AssertionFailure() << "padding of row " << y << " is " << int(row[i]);
    }
    return ::testing::AssertionSuccess();
}

// A line of this process's memory map names `path`.
bool mapped(const std::string& path) {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line))
        if (line.find(path) != std::string::npos) return true;
    return false;
}

TEST(PlainBmp, GivesTheBitsOfAnyLoad) {
    TempDir dir;
    struct Case {
        const char* name;
        int w, h;
        bool top_down;
        std::uint8_t padding;
    };
    const Case cases[] = {
        {"no padding", 4, 3, false, 0},           {"zero padding", 5, 3, false, 0},
        {"padding 0xAB", 5, 3, false, 0xAB},      {"top-down", 5, 3, true, 0},
        {"many pages", 1201, 700, false, 0},      {"many pages, padding 0x5A", 1201, 700, false, 0x5A},
    };
    for (const Case& c : cases) {
        const Image img = distinct_image(c.w, c.h);
        write_file(dir.path("a.bmp"), bmp24(img, c.top_down, c.padding));
        HBITMAP bm = NViewLibLoad(dir.path("a.bmp").c_str(), 0);
        ASSERT_NE(bm, nullptr) << c.name;
        EXPECT_TRUE(holds(bm, img)) << c.name;
        EXPECT_TRUE(DeleteObject(bm));
        const Loaded got = load(dir.path("a.bmp"));
        ASSERT_TRUE(got.ok) << c.name;
        EXPECT_EQ(got.img, img) << c.name;
    }
}

TEST(PlainBmp, FileRemovedRightAfterTheLoad) {
    TempDir dir;
    const Image img = distinct_image(1200, 900);  // a few megabytes of rows
    write_file(dir.path("a.bmp"), bmp24(img));
    HBITMAP bm = NViewLibLoad(dir.path("a.bmp").c_str(), 0);
    ASSERT_NE(bm, nullptr);
    ASSERT_EQ(::unlink(dir.path("a.bmp").c_str()), 0);
    EXPECT_TRUE(holds(bm, img));
    ASSERT_EQ(NViewLibSaveAsJPG(90, dir.path("a.jpg").c_str()), 1);
    EXPECT_TRUE(DeleteObject(bm));
    // The current picture outlives the handle until the next load.
    ASSERT_EQ(NViewLibSaveAsJPG(90, dir.path("b.jpg").c_str()), 1);
    EXPECT_EQ(read_file(dir.path("b.jpg")), read_file(dir.path("a.jpg")));
    // The same pixels through the copying reader (top-down rows) encode to
    // the same file.
    write_file(dir.path("top.bmp"), bmp24(img, true));
    bm = NViewLibLoad(dir.path("top.bmp").c_str(), 0);
    ASSERT_NE(bm, nullptr);
    EXPECT_TRUE(DeleteObject(bm));
    ASSERT_EQ(NViewLibSaveAsJPG(90, dir.path("top.jpg").c_str()), 1);
    EXPECT_EQ(read_file(dir.path("top.jpg")), read_file(dir.path("a.jpg")));
}

// The mapping of a removed file goes once both the handle and the current
// picture have let it go: by the next load, or when the thread ends.
TEST(PlainBmp, MappingGoesWithTheLastOwner) {
    TempDir dir;
    const Image img = distinct_image(1200, 900);
    write_file(dir.path("other.bmp"), bmp24(distinct_image(3, 2)));
    for (const bool in_thread : {false, true}) {
        const std::string path = dir.path(in_thread ? "thread.bmp" : "same.bmp");
        write_file(path, bmp24(img));
        auto load_remove_delete = [&] {
            HBITMAP bm = NViewLibLoad(path.c_str(), 0);
            ASSERT_NE(bm, nullptr);
            ASSERT_EQ(::unlink(path.c_str()), 0);
            EXPECT_TRUE(mapped(path));
            EXPECT_TRUE(DeleteObject(bm));
        };
        if (in_thread) {
            std::thread(load_remove_delete).join();
        } else {
            load_remove_delete();
            HBITMAP next = NViewLibLoad(dir.path("other.bmp").c_str(), 0);
            ASSERT_NE(next, nullptr);
            EXPECT_TRUE(DeleteObject(next));
        }
        EXPECT_FALSE(mapped(path)) << (in_thread ? "thread ended" : "next load");
    }
}

TEST(PlainBmp, DrawingNeverReachesTheFile) {
    TempDir dir;
    const Image img = distinct_image(1201, 700);
    const Bytes file = bmp24(img);
    write_file(dir.path("a.bmp"), file);
    HBITMAP drawn = NViewLibLoad(dir.path("a.bmp").c_str(), 0);
    ASSERT_NE(drawn, nullptr);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, drawn);
    ASSERT_TRUE(PatBlt(dc, 0, 0, 600, 350, WHITENESS));
    SelectObject(dc, old);
    DeleteDC(dc);
    Image white = img;
    for (int y = 0; y < 350; ++y)
        for (int x = 0; x < 600; ++x) white.set(x, y, 255, 255, 255);
    EXPECT_TRUE(holds(drawn, white));

    EXPECT_EQ(read_file(dir.path("a.bmp")), file);
    HBITMAP again = NViewLibLoad(dir.path("a.bmp").c_str(), 0);
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(holds(again, img));
    EXPECT_TRUE(holds(drawn, white));
    EXPECT_TRUE(DeleteObject(again));
    EXPECT_TRUE(DeleteObject(drawn));
    EXPECT_EQ(read_file(dir.path("a.bmp")), file);
}

}  // namespace
}  // namespace nvtest
