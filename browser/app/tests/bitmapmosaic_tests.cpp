// Tiles cut from a source picture at 1, 4, 8 and 24 bits per pixel.
#include <cstring>

#include "bitmapmosaic.h"
#include "codecs/CParlandoBitmap.h"
#include "mosaic_fixture.h"
#include "mints.h"
#include "testkit/environment.h"
#include "testkit/hostile_files.h"
#include "testkit/screen_capture.h"
#include "testkit/window_input.h"

namespace {

// A BMP file of w x h at `bits` (a grey table below 24 bits) whose pixel
// (x, y from the top) has the value v(x, y) (an index, or 0xRRGGBB).
std::string bmp(int w, int h, int bits, unsigned (*v)(int, int)) {
    int colours = bits < 24 ? 1 << bits : 0;
    int stride = ((w * bits + 31) / 32) * 4;
    int offset = 54 + colours * 4;
    std::string b(static_cast<std::size_t>(offset + stride * h), '\0');
    auto put32 = [&](int at, unsigned x) { std::memcpy(&b[static_cast<std::size_t>(at)], &x, 4); };
    b[0] = 'B';
    b[1] = 'M';
    put32(2, static_cast<unsigned>(b.size()));
    put32(10, static_cast<unsigned>(offset));
    put32(14, 40);
    put32(18, static_cast<unsigned>(w));
    put32(22, static_cast<unsigned>(h));
    b[26] = 1;
    b[28] = static_cast<char>(bits);
    put32(34, static_cast<unsigned>(stride * h));
    put32(46, static_cast<unsigned>(colours));
    for (int i = 0; i < colours; ++i) {
        unsigned g = static_cast<unsigned>(i * 255 / (colours - 1));
        put32(54 + i * 4, g | g << 8 | g << 16);
    }
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<unsigned char*>(&b[static_cast<std::size_t>(offset + (h - 1 - y) * stride)]);
        for (int x = 0; x < w; ++x) {
            unsigned p = v(x, y);
            if (bits == 24) {
                row[x * 3] = static_cast<unsigned char>(p);
                row[x * 3 + 1] = static_cast<unsigned char>(p >> 8);
                row[x * 3 + 2] = static_cast<unsigned char>(p >> 16);
            } else if (bits == 8) {
                row[x] = static_cast<unsigned char>(p);
            } else if (bits == 4) {
                row[x / 2] = static_cast<unsigned char>(row[x / 2] | ((p & 15) << (x % 2 ? 0 : 4)));
            } else if (p & 1) {
                row[x / 8] = static_cast<unsigned char>(row[x / 8] | (0x80 >> (x % 8)));
            }
        }
    }
    return b;
}

// The value of pixel (x, y from the top) of a bottom-up picture.
unsigned valueAt(const Bitmap& b, int x, int y) {
    const BITMAPINFOHEADER* h = b.retInfoHeader();
    int bits = h->biBitCount, stride = ((h->biWidth * bits + 31) / 32) * 4;
    const unsigned char* row = b.retPixels() + static_cast<std::size_t>(h->biHeight - 1 - y) * stride;
    switch (bits) {
    case 24: return row[x * 3] | row[x * 3 + 1] << 8 | row[x * 3 + 2] << 16;
    case 8: return row[x];
    case 4: return (row[x / 2] >> (x % 2 ? 0 : 4)) & 15u;
    default: return (row[x / 8] >> (7 - x % 8)) & 1u;
    }
}

class BitmapMosaicTest : public ::testing::Test {
protected:
    testkit::TempFolder dir;
    mt::Counters start = mt::Counters::now();
    void TearDown() override { EXPECT_EQ(start, mt::Counters::now()); }
};

TEST_F(BitmapMosaicTest, TilesHoldTheirSourceRectangles) {
    struct Case {
        int bits;
        unsigned (*v)(int, int);
    } cases[] = {
        {1, [](int x, int y) { return static_cast<unsigned>((x * 7 + y * 3) % 5 == 0); }},
        {4, [](int x, int y) { return static_cast<unsigned>((x + 2 * y) % 16); }},
        {8, [](int x, int y) { return static_cast<unsigned>((x * 3 + y) % 256); }},
        {24, [](int x, int y) { return static_cast<unsigned>(x * 0x010203 + y * 0x030100) & 0xFFFFFFu; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bits);
        std::string path = dir.write("s" + std::to_string(c.bits) + ".bmp", bmp(400, 300, c.bits, c.v));
        BitmapFile source(nullptr, nullptr, path.c_str(), SRCCOPY);
        ASSERT_TRUE(source.hasPicture());
        struct Rect {
            int x, y, w, h;
        } rects[] = {{0, 0, 80, 60}, {81, 13, 80, 60}, {3, 240, 77, 60}, {320, 240, 80, 60}};
        for (const Rect& r : rects) {
            BitmapMosaic tile(nullptr, &source, r.x, r.y, r.w, r.h, nullptr, nullptr, SRCCOPY);
            ASSERT_TRUE(tile.hasPicture()) << r.x << "," << r.y;
            EXPECT_EQ(r.w, tile.retWidth());
            EXPECT_EQ(r.h, tile.retHeight());
            int wrong = 0;
            for (int y = 0; y < r.h; ++y)
                for (int x = 0; x < r.w; ++x)
                    if (valueAt(tile, x, y) != c.v(r.x + x, r.y + y)) ++wrong;
            EXPECT_EQ(0, wrong) << r.x << "," << r.y;
            BitmapMosaic copy(tile);
            EXPECT_TRUE(copy.hasPicture());
            EXPECT_EQ(valueAt(tile, 5, 5), valueAt(copy, 5, 5));
        }
    }
}

TEST_F(BitmapMosaicTest, TilesOutsideTheSourceHaveNoPicture) {
    std::string path = dir.write("s.bmp", bmp(400, 300, 24, [](int x, int) { return static_cast<unsigned>(x); }));
    BitmapFile source(nullptr, nullptr, path.c_str(), SRCCOPY);
    struct Rect {
        int x, y, w, h;
    } rects[] = {{-1, 0, 80, 60}, {0, -1, 80, 60}, {321, 0, 80, 60}, {0, 241, 80, 60}, {0, 0, 0, 60}};
    for (const Rect& r : rects) {
        BitmapMosaic tile(nullptr, &source, r.x, r.y, r.w, r.h, nullptr, nullptr, SRCCOPY);
        EXPECT_FALSE(tile.hasPicture()) << r.x << "," << r.y << " " << r.w;
    }
    BitmapMosaic none(nullptr, nullptr, 0, 0, 10, 10, nullptr, nullptr, SRCCOPY);
    EXPECT_FALSE(none.hasPicture());
}

}  // namespace

namespace {

class TileMosaicTest : public mt::MosaicTest {
protected:
    std::string source(int w, int h, int bits = 24) {
        return dir.write("src.bmp", bmp(w, h, bits, [](int x, int y) { return static_cast<unsigned>(x + 7 * y) & 0xFFu; }));
    }
    // The 400 x 300 source cut into 5 x 5 tiles of 80 x 60, five to a row.
    void fiveByFive() {
        make(600, 500);
        m->setThumbCxCy(80, 60);
        m->loadMosaicSource(source(400, 300).c_str(), owner, nullptr, 1L << 24, 16, 16, 800, 600, 0, 0);
        m->insertThumbnailMosaics(0);
        for (int w = 600; m->retNCols() > 5 && w > 100; w -= 10) resize(w, 500);
        ASSERT_EQ(5, m->retNCols());
        ASSERT_EQ(25, m->retNSlides());
    }
    // Tiles in home order; the hole at `hole`, puzzle mode `mode`.
    void puzzle(int hole, int mode) {
        m->setDropIdx(hole);
        m->setDragIdx(mode);
    }
    std::vector<int> indices() {
        std::vector<int> out;
        for (int i = 0; i < m->retNSlides(); ++i)
            if (auto* s = dynamic_cast<SlideMosaic*>(m->slideAt(i))) out.push_back(s->retIndex());
        return out;
    }
};

TEST_F(TileMosaicTest, SourceCutIntoFiveByFive) {
    make(600, 500);
    m->setThumbCxCy(80, 60);
    EXPECT_EQ(0u, m->insertThumbnailMosaics(0));
    EXPECT_EQ(5, m->loadMosaicSource(source(400, 300).c_str(), owner, nullptr, 1L << 24, 16, 16, 800, 600, 0, 0));
    EXPECT_EQ(static_cast<unsigned long>(MAKELONG(5, 5)), m->insertThumbnailMosaics(0));
    EXPECT_EQ(25, m->retNSlides());
    EXPECT_EQ(0, m->isPermutation());
    auto* t = dynamic_cast<SlideMosaic*>(m->slideAt(7));
    ASSERT_TRUE(t && t->retTile()->hasPicture());
    EXPECT_EQ(160, t->retTile()->retX());
    EXPECT_EQ(60, t->retTile()->retY());
}

// Cutting stops at the first tile after which the cursor has moved: the tiles
// made so far go again, so no slide is left without a place in the order.
// The shuffle and the solve stop before their next move.
TEST_F(TileMosaicTest, AMouseMoveStopsTheCutTheShuffleAndTheSolve) {
    make(600, 500);
    m->setThumbCxCy(80, 60);
    ASSERT_EQ(5, m->loadMosaicSource(source(400, 300).c_str(), owner, nullptr, 1L << 24, 16, 16, 800, 600, 0, 0));
    const POINT here{100, 100}, there{101, 100};
    struct Case {
        const char* name;
        int stop;    // stopOnMouseMove
        int movedAt; // the cursor has moved when tile k is made (0 never)
        unsigned long result;
        int reads;
    } cases[] = {
        {"still", 1, 0, static_cast<unsigned long>(MAKELONG(5, 5)), 26},
        {"moved at the first tile", 1, 1, 0, 2},
        {"moved midway", 1, 13, 0, 14},
        {"moved at the last tile", 1, 25, 0, 26},
        {"moved, not watched", 0, 1, static_cast<unsigned long>(MAKELONG(5, 5)), -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Tiles from an earlier cut are replaced either way.
        ASSERT_EQ(static_cast<unsigned long>(MAKELONG(5, 5)), m->insertThumbnailMosaics(0));
        std::vector<POINT> script(static_cast<std::size_t>(c.movedAt ? c.movedAt : 26), here);
        if (c.movedAt) script.push_back(there);
        testkit::ScriptedCursor cursor(script);
        EXPECT_EQ(c.result, m->insertThumbnailMosaics(c.stop));
        if (c.reads >= 0) {
            EXPECT_EQ(c.reads, cursor.reads());
        }
        int n = c.result ? 25 : 0;
        EXPECT_EQ(n, m->retNSlides());
        EXPECT_EQ(n, m->retSlides()->itemsInContainer());
        EXPECT_EQ(c.result ? 0 : 1, m->isPermutation());
        for (int i = 0; i < n; ++i) {
            auto* t = dynamic_cast<SlideMosaic*>(m->slideAt(i));
            ASSERT_TRUE(t) << i;
            EXPECT_EQ(i, t->retIndex());
        }
    }
    // The shuffle and the solve stop the same way, before their next move.
    for (int w = 600; m->retNCols() > 5 && w > 100; w -= 10) resize(w, 500);
    ASSERT_EQ(5, m->retNCols());
    testkit::SeededRandom random(3);
    m->setDragDropMode(2);
    puzzle(12, -2);
    {
        testkit::ScriptedCursor cursor({here, there});
        EXPECT_EQ(1, m->permutateRND(30, 1));
        EXPECT_EQ(-1, m->retMoveRecord()->retLastOccupiedSlot());
        EXPECT_EQ(0, m->isPermutation());
    }
    {
        testkit::ScriptedCursor cursor({here});
        EXPECT_EQ(0, m->permutateRND(30, 1));
    }
    std::vector<int> shuffled = indices();
    {
        testkit::ScriptedCursor cursor({here, there});
        EXPECT_EQ(1, m->animatePermutation(1));
        EXPECT_EQ(shuffled, indices());
    }
    testkit::ScriptedCursor still({here});
    EXPECT_EQ(0, m->animatePermutation(1));
    EXPECT_EQ(0, m->isPermutation());
}

TEST_F(TileMosaicTest, LoadMosaicSourceTable) {
    make();
    std::string big = source(400, 300);
    dir.write("rle.bmp", [&] {
        std::string b = bmp(40, 30, 8, [](int, int) { return 0u; });
        b[30] = 1;  // BI_RLE8
        return b;
    }());
    dir.write("bad.bmp", "no picture");
    struct Case {
        const char* name;
        std::string path;
        long colours;
        int minCx, cx, cy, shrink, halve, result;
    } cases[] = {
        {"too many colours", big, 256, 16, 800, 600, 0, 0, 0},
        {"too small", big, 1L << 24, 500, 800, 600, 0, 0, 1},
        {"too large", big, 1L << 24, 16, 200, 200, 0, 0, 3},
        {"shrunk", big, 1L << 24, 16, 200, 200, 1, 0, 2},
        {"fits", big, 1L << 24, 16, 800, 600, 0, 0, 5},
        {"unreadable", dir.file("bad.bmp"), 1L << 24, 16, 800, 600, 0, 0, 4},
        {"compressed", dir.file("rle.bmp"), 1L << 24, 16, 800, 600, 0, 0, 6},
        {"desktop without capture", "DESKTOP", 1L << 24, 16, 800, 600, 0, 0, 4},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.result, m->loadMosaicSource(c.path.c_str(), owner, nullptr, c.colours, c.minCx, 16, c.cx, c.cy,
                                                c.shrink, c.halve))
            << c.name;
    // Halving: a landscape picture fits cx x cy / 2, a portrait one cx / 2 x cy.
    EXPECT_EQ(5, m->loadMosaicSource(big.c_str(), owner, nullptr, 1L << 24, 16, 16, 400, 300, 0, 1));
    EXPECT_LE(m->retSrcBm()->retHeight(), 150);
    std::string tall = dir.write("tall.bmp", bmp(300, 400, 24, [](int, int) { return 0u; }));
    EXPECT_EQ(5, m->loadMosaicSource(tall.c_str(), owner, nullptr, 1L << 24, 16, 16, 400, 300, 0, 1));
    EXPECT_LE(m->retSrcBm()->retWidth(), 200);
    EXPECT_LE(m->retSrcBm()->retHeight(), 300);
}

TEST_F(TileMosaicTest, ShuffleNeverCrossesARowEdgeAndTheRecordSolvesIt) {
    ASSERT_NO_FATAL_FAILURE(fiveByFive());
    // Without a hole or puzzle mode nothing moves.
    EXPECT_EQ(0, m->permutateRND(10, 0));
    EXPECT_EQ(0, m->isPermutation());
    for (std::uint32_t seed = 1; seed <= 40; ++seed) {
        testkit::SeededRandom random(seed);
        puzzle(12, -2);
        std::vector<int> before = indices();
        // (0, 0) makes exactly one move.
        EXPECT_EQ(0, m->permutateRND(seed == 1 ? 0 : 30, 0));
        MArray* record = m->retMoveRecord();
        ASSERT_EQ(seed == 1 ? 0 : 30, record->retLastOccupiedSlot()) << seed;
        // Each move slides a grid neighbour of the hole, never across a row edge.
        for (int k = 0; k <= record->retLastOccupiedSlot(); ++k) {
            int a = dynamic_cast<MInts*>(record->retObjAt(k))->value;
            int b = k < record->retLastOccupiedSlot() ? dynamic_cast<MInts*>(record->retObjAt(k + 1))->value
                                                      : m->retDropIdx();
            bool sameRow = a / 5 == b / 5 && std::abs(a - b) == 1;
            EXPECT_TRUE(sameRow || std::abs(a - b) == 5) << seed << ": " << a << " -> " << b;
        }
        // Undo by the record, last first.
        for (int k = record->retLastOccupiedSlot(); k >= 0; --k) {
            int p = dynamic_cast<MInts*>(record->retObjAt(k))->value;
            m->exchangeThumbnails(p, m->retDropIdx());
        }
        EXPECT_EQ(before, indices()) << seed;
        EXPECT_EQ(0, m->isPermutation()) << seed;
    }
}

TEST_F(TileMosaicTest, PuzzleClicksAndTheSolve) {
    ASSERT_NO_FATAL_FAILURE(fiveByFive());
    m->setDragDropMode(2);
    m->setAnimationStep(8.0f, 0);
    // Mode -2, the hole at 5 (first column of the second row).
    struct Case {
        int click;
        bool moves;
    } cases[] = {{4, false}, {7, false}, {6, true}, {0, true}, {10, true}};
    for (const Case& c : cases) {
        puzzle(5, -2);
        m->slideAt(5)->setVisible(0);
        std::vector<int> before = indices();
        POINT p = cellPoint(c.click);
        EXPECT_EQ(c.moves ? 1 : 0, m->dragThumbnail(p.x, p.y, 0)) << c.click;
        if (c.moves) {
            EXPECT_EQ(c.click, m->retDropIdx()) << c.click;
            EXPECT_EQ(before[static_cast<std::size_t>(c.click)], indices()[5]) << c.click;
        } else {
            EXPECT_EQ(before, indices()) << c.click;
        }
        // Back home for the next case.
        m->exchangeThumbnails(5, m->retDropIdx());
        ASSERT_EQ(0, m->isPermutation());
    }
    // Mode -3: a click along the hole's row slides every tile between.
    puzzle(5, -3);
    POINT p = cellPoint(8);
    EXPECT_EQ(1, m->dragThumbnail(p.x, p.y, 0));
    EXPECT_EQ(8, m->retDropIdx());
    std::vector<int> now = indices();
    EXPECT_EQ((std::vector<int>{6, 7, 8}), std::vector<int>(now.begin() + 5, now.begin() + 8));
    p = cellPoint(23);
    EXPECT_EQ(1, m->dragThumbnail(p.x, p.y, 0));
    EXPECT_EQ(23, m->retDropIdx());
    // The record solves it.
    EXPECT_EQ(0, m->animatePermutation(0));
    EXPECT_EQ(5, m->retDropIdx());
    EXPECT_EQ(0, m->isPermutation());
    // Shuffled, then solved.
    testkit::SeededRandom random(7);
    puzzle(12, -2);
    m->permutateRND(20, 0);
    EXPECT_EQ(0, m->animatePermutation(0));
    EXPECT_EQ(12, m->retDropIdx());
    EXPECT_EQ(0, m->isPermutation());
    // A move there and back leaves the order as it was.
    m->setAnimationStep(4.0f, 1);
    EXPECT_EQ(12, m->retDropIdx());
    EXPECT_EQ(0, m->isPermutation());
}

// The strip a sliding tile uncovers is painted at once as the hole: the cover,
// led by the hole's grid lines where the strip holds the cell's left or top
// edge, and never left to a repaint that would show the tile again.
TEST_F(TileMosaicTest, PuzzleStripLeftBehindASlidingTileIsPaintedAsTheHole) {
    ASSERT_NO_FATAL_FAILURE(fiveByFive());
    const COLORREF grid = RGB(255, 0, 0), shadow = RGB(0, 255, 0), cover = RGB(0, 0, 255), mark = RGB(255, 0, 255);
    m->setGridColor(grid);
    m->setGridShadowColor(shadow);
    m->setCoverColor(cover);
    POINT c{};
    ASSERT_TRUE(m->getXY(6, &c, m->retPicX(), m->retPicY()));
    enum Lines { Left, Top };
    struct Case {
        const char* name;
        int gridOn;
        RECT old, now;  // relative to the tile's home corner
        Lines lines;
        std::vector<COLORREF> lead;  // the strip's first columns (Left) or rows (Top)
    } cases[] = {
        {"right, the cell's left edge", 1, {0, 0, 80, 60}, {3, 0, 83, 60}, Left, {grid, shadow}},
        {"right, one pixel in", 1, {1, 0, 81, 60}, {4, 0, 84, 60}, Left, {shadow}},
        {"right, further in", 1, {5, 0, 85, 60}, {9, 0, 89, 60}, Top, {grid, shadow}},
        {"left", 1, {0, 0, 80, 60}, {-4, 0, 76, 60}, Top, {grid, shadow}},
        {"down, the cell's top edge", 1, {0, 0, 80, 60}, {0, 3, 80, 63}, Top, {grid, shadow}},
        {"down, one pixel in", 1, {0, 1, 80, 61}, {0, 4, 80, 64}, Top, {shadow}},
        {"down, further in", 1, {0, 6, 80, 66}, {0, 10, 80, 70}, Left, {grid, shadow}},
        {"up", 1, {0, 0, 80, 60}, {0, -4, 80, 56}, Left, {grid, shadow}},
        {"no grid", 0, {0, 0, 80, 60}, {3, 0, 83, 60}, Left, {}},
    };
    auto shift = [&](RECT r) { return RECT{r.left + c.x, r.top + c.y, r.right + c.x, r.bottom + c.y}; };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        m->setGridVisible(k.gridOn);
        puzzle(5, -1);
        m->slideAt(5)->setVisible(0);
        ASSERT_EQ(1, m->dragThumbnail(c.x, c.y, 0));
        testkit::pump();
        RECT old = shift(k.old), now = shift(k.now), around{c.x - 8, c.y - 8, c.x + 96, c.y + 76};
        HDC dc = GetDC(m->retHwnd());
        HBRUSH b = CreateSolidBrush(mark);
        FillRect(dc, &around, b);
        DeleteObject(b);
        ReleaseDC(m->retHwnd(), dc);
        RECT strip{};
        SubtractRect(&strip, &old, &now);
        auto expected = [&](int x, int y) {
            if (x < strip.left || x >= strip.right || y < strip.top || y >= strip.bottom) return mark;
            std::size_t at = static_cast<std::size_t>(k.lines == Left ? x - strip.left : y - strip.top);
            return at < k.lead.size() ? k.lead[at] : cover;
        };
        for (int pass = 0; pass < 2; ++pass) {
            if (pass == 0) EXPECT_EQ(1, m->updateRegion(&old, &now));
            else testkit::pump();  // nothing was left to a repaint
            int wrong = 0;
            HDC shown = GetDC(m->retHwnd());
            for (int y = around.top; y < around.bottom; ++y)
                for (int x = around.left; x < around.right; ++x)
                    if ((GetPixel(shown, x, y) & 0xFFFFFF) != expected(x, y)) ++wrong;
            ReleaseDC(m->retHwnd(), shown);
            EXPECT_EQ(0, wrong) << "pass " << pass;
        }
        m->dropThumbnail(c.x, c.y, 1);
        m->slideAt(5)->setVisible(1);
    }
    // A mosaic without a hidden hole repaints the strip as the cells show.
    m->setDropIdx(-1);
    m->setGridVisible(0);
    ASSERT_EQ(1, m->dragThumbnail(c.x, c.y, 0));
    testkit::pump();
    RECT old = shift({0, 0, 80, 60}), now = shift({3, 0, 83, 60});
    HDC dc = GetDC(m->retHwnd());
    HBRUSH b = CreateSolidBrush(mark);
    FillRect(dc, &old, b);
    DeleteObject(b);
    ReleaseDC(m->retHwnd(), dc);
    EXPECT_EQ(1, m->updateRegion(&old, &now));
    COLORREF repainted = pixel(c.x + 1, c.y + 30) & 0xFFFFFF;
    EXPECT_NE(mark, repainted);
    EXPECT_NE(cover, repainted);
    EXPECT_EQ(mark, pixel(c.x + 3, c.y + 30) & 0xFFFFFF);
    m->dropThumbnail(c.x, c.y, 1);
}

// A source whose every pixel differs from the cover and grid colours below
// (red 64 to 191), as 0xRRGGBB.
unsigned paintedSource(int x, int y) {
    return static_cast<unsigned>((64 + x % 128) << 16 | (64 + y % 128) << 8 | ((x * y) & 0xFF));
}
COLORREF asColorref(unsigned rgb) { return RGB(rgb >> 16 & 0xFF, rgb >> 8 & 0xFF, rgb & 0xFF); }

class PaintedTilesTest : public TileMosaicTest {
protected:
    static constexpr COLORREF kGrid = RGB(255, 0, 0), kShadow = RGB(0, 255, 0), kCover = RGB(10, 200, 30);
    // The 400 x 300 source above as 5 x 5 tiles of 80 x 60.
    void cut() {
        make(600, 500);
        m->setThumbCxCy(80, 60);
        m->setGridColor(kGrid);
        m->setGridShadowColor(kShadow);
        m->setCoverColor(kCover);
        std::string path = dir.write("painted.bmp", bmp(400, 300, 24, paintedSource));
        ASSERT_EQ(5, m->loadMosaicSource(path.c_str(), owner, nullptr, 1L << 24, 16, 16, 800, 600, 0, 0));
        ASSERT_EQ(static_cast<unsigned long>(MAKELONG(5, 5)), m->insertThumbnailMosaics(0));
        for (int w = 600; m->retNCols() > 5 && w > 100; w -= 10) resize(w, 500);
        ASSERT_EQ(5, m->retNCols());
    }
    // What the mosaic's client area shows now, read once through a DIB section.
    struct Shown {
        int w = 0, h = 0;
        std::vector<std::uint32_t> rgb;  // 0x00RRGGBB, rows from the top
        COLORREF at(int x, int y) const {
            if (x < 0 || y < 0 || x >= w || y >= h) return CLR_INVALID;
            return asColorref(rgb[static_cast<std::size_t>(y) * w + x]);
        }
    };
    Shown shown() {
        RECT r{};
        GetClientRect(m->retHwnd(), &r);
        Shown s;
        s.w = r.right;
        s.h = r.bottom;
        BITMAPINFO bi{};
        bi.bmiHeader.biSize = sizeof bi.bmiHeader;
        bi.bmiHeader.biWidth = s.w;
        bi.bmiHeader.biHeight = -s.h;
        bi.bmiHeader.biPlanes = 1;
        bi.bmiHeader.biBitCount = 32;
        void* bits = nullptr;
        HDC window = GetDC(m->retHwnd());
        HBITMAP section = CreateDIBSection(window, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
        HDC mem = CreateCompatibleDC(window);
        HGDIOBJ old = SelectObject(mem, section);
        BitBlt(mem, 0, 0, s.w, s.h, window, 0, 0, SRCCOPY);
        const auto* p = static_cast<const std::uint32_t*>(bits);
        for (int i = 0; p && i < s.w * s.h; ++i) s.rgb.push_back(p[i] & 0xFFFFFFu);
        SelectObject(mem, old);
        DeleteDC(mem);
        DeleteObject(section);
        ReleaseDC(m->retHwnd(), window);
        return s;
    }
    // The pixels of cell `cell`'s picture area, inside the tile's own two
    // grid lines, that differ from the source block of tile `home`.
    int wrongTilePixels(const Shown& s, int cell, int home) {
        POINT c{};
        if (!m->getXY(cell, &c, m->retPicX(), m->retPicY())) return -1;
        int tx = home % 5 * 80, ty = home / 5 * 60, wrong = 0;
        for (int y = 2; y < 60; ++y)
            for (int x = 2; x < 80; ++x)
                if (s.at(c.x + x, c.y + y) != asColorref(paintedSource(tx + x, ty + y))) ++wrong;
        return wrong;
    }
};

// Each tile shows its block of the picture inside its borders, with the
// borders drawn or transparent.
TEST_F(PaintedTilesTest, EachTileShowsItsBlockOfThePicture) {
    ASSERT_NO_FATAL_FAILURE(cut());
    for (int transparent : {0, 1}) {
        SCOPED_TRACE(transparent ? "transparent borders" : "default borders");
        m->setBorderTransparent(transparent);
        InvalidateRect(m->retHwnd(), nullptr, TRUE);
        testkit::pump();
        const Shown now = shown();
        for (int i = 0; i < 25; ++i) EXPECT_EQ(0, wrongTilePixels(now, i, i)) << "tile " << i;
    }
}

// A click beside the hole slides the tile over with the animation's own
// steps: the cell it leaves shows the hole only, the cell it enters the tile,
// and (without the grid, whose closing lines a cell's own repaint adds)
// nothing differs from what the mosaic paints afresh.
TEST_F(PaintedTilesTest, AnAnimatedMoveLeavesNoTrail) {
    ASSERT_NO_FATAL_FAILURE(cut());
    m->setDragDropMode(2);
    // The hole drawn as the cover, as a puzzle shows it; no focus frame to follow the clicks.
    m->setEraseBackground(0);
    m->setFocusVisible(0);
    struct Case {
        const char* name;
        int hole, tile;
        float step;
        int grid;
    } cases[] = {
        {"from the right", 12, 13, 2.0f, 1}, {"from the left", 12, 11, 3.0f, 1}, {"from below", 12, 17, 2.0f, 1},
        {"from above", 12, 7, 5.0f, 1},      {"from the right", 12, 13, 2.0f, 0}, {"from the left", 12, 11, 3.0f, 0},
        {"from below", 12, 17, 2.0f, 0},     {"from above", 12, 7, 5.0f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.grid ? ", grid" : ", no grid"));
        m->setGridVisible(c.grid);
        ASSERT_EQ(static_cast<unsigned long>(MAKELONG(5, 5)), m->insertThumbnailMosaics(0));
        m->setDropIdx(c.hole);
        m->setDragIdx(-2);
        m->setAnimationStep(c.step, 0);
        m->slideAt(c.hole)->setVisible(0);
        InvalidateRect(m->retHwnd(), nullptr, TRUE);
        testkit::pump();
        POINT p = cellPoint(c.tile);
        SendMessage(m->retHwnd(), WM_LBUTTONDOWN, MK_LBUTTON, at(p.x, p.y));
        SendMessage(m->retHwnd(), WM_LBUTTONUP, 0, at(p.x, p.y));
        ASSERT_EQ(c.tile, m->retDropIdx());
        const Shown now = shown();
        EXPECT_EQ(0, wrongTilePixels(now, c.hole, c.tile));
        POINT v{};
        ASSERT_TRUE(m->getXY(c.tile, &v, m->retPicX(), m->retPicY()));
        int other = 0;
        for (int y = 0; y < 60; ++y)
            for (int x = 0; x < 80; ++x) {
                COLORREF px = now.at(v.x + x, v.y + y);
                if (px != kCover && px != kGrid && px != kShadow) ++other;
            }
        EXPECT_EQ(0, other) << "pixels of the vacated cell that are not the hole's";
        if (c.grid) continue;
        // Between the cells too the mosaic shows what it paints afresh.
        InvalidateRect(m->retHwnd(), nullptr, TRUE);
        testkit::pump();
        const Shown repainted = shown();
        int changed = 0;
        for (std::size_t i = 0; i < now.rgb.size(); ++i) changed += now.rgb[i] != repainted.rgb[i];
        EXPECT_EQ(0, changed) << "pixels a repaint changes";
    }
}

TEST_F(TileMosaicTest, DesktopAndTheSourceView) {
    make(400, 300);
    {
        testkit::ScriptedScreenCapture refused;
        EXPECT_EQ(4, m->loadMosaicSource("DESKTOP", owner, nullptr, 1L << 24, 16, 16, 2000, 2000, 0, 0));
    }
    testkit::ScriptedScreenCapture capture;
    int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
    capture.set_picture(w, h, std::vector<std::uint32_t>(static_cast<std::size_t>(w) * h, 0x00336699u));
    EXPECT_EQ(5, m->loadMosaicSource("DESKTOP", owner, nullptr, 1L << 24, 16, 16, 2000, 2000, 0, 0));
    ASSERT_TRUE(m->retSrcBm());
    EXPECT_EQ(w, m->retSrcBm()->retWidth());
    // The source view paints the source over the tiles while it is on.
    m->showSrcBmMosaic(-1, -1);
    EXPECT_EQ(1, m->retSrcView());
    testkit::pump();
    EXPECT_EQ(0x996633u, pixel(10, 10) & 0xFFFFFF);
    m->hideSrcBmMosaic();
    EXPECT_EQ(0, m->retSrcView());
}

class PatternTest : public mt::MosaicTest {};

TEST_F(PatternTest, NeighbouringTilesMeetAsMirrorImages) {
    make(400, 300);
    std::string pic = dir.write("p.bmp", mt::bmpBytes(200, 150, [](int x, int y) {
        return static_cast<unsigned>(x * 0x010000 + y * 0x000100 + (x * y) % 256);
    }));
    m->insertThumbnailFile(pic.c_str(), "p", 1, 0, 1, 1);
    EXPECT_EQ(1, m->shrinkSelectedTmbs(1.0f));  // nothing selected
    loadAll();
    auto* f = dynamic_cast<SlideFile*>(m->slideAt(0));
    ASSERT_TRUE(f && f->retThumbnail());
    int w = f->retThumbnail()->retWidth(), h = f->retThumbnail()->retHeight();
    m->selectSingle(0);
    EXPECT_EQ(1, m->shrinkSelectedTmbs(1.0f));
    std::string out = cache + "/p.BMP";
    BitmapFile pattern(nullptr, nullptr, out.c_str(), SRCCOPY);
    ASSERT_TRUE(pattern.hasPicture()) << out;
    int cols = 799 / w, rows = 599 / h;
    EXPECT_EQ(cols * w - w, pattern.retWidth());
    EXPECT_EQ(rows * h - h, pattern.retHeight());
    // At each seam the pixels on both sides are the same.
    int seamsX = 0, seamsY = 0;
    for (int y = 0; y < pattern.retHeight(); y += 7) {
        seamsX += valueAt(pattern, w - 1, y) == valueAt(pattern, w, y);
        seamsY += valueAt(pattern, y % pattern.retWidth(), h - 1) == valueAt(pattern, y % pattern.retWidth(), h);
    }
    int samples = (pattern.retHeight() + 6) / 7;
    EXPECT_EQ(samples, seamsX);
    EXPECT_EQ(samples, seamsY);
}

// Another user renames links of theirs to a private file of ours over the
// temporary files of 500 tile pictures written into a folder of theirs that
// we may write: the private file keeps its content and mode, and nothing
// lands beside it.
TEST_F(PatternTest, ALinkRenamedOverTheTilesTemporaryFileLeadsItNowhereElse) {
    if (!testkit::can_act_as_other_user()) GTEST_SKIP() << "needs root for the other user's racer";
    testkit::TempFolder base;
    cache = base.path() + "gemeinsam";  // where the tiles go
    testkit::LinkSwapRace race(base.path());
    make(400, 300);
    std::string pic = dir.write("p.bmp", mt::bmpBytes(80, 60, [](int x, int y) { return static_cast<unsigned>(x * y); }));
    m->insertThumbnailFile(pic.c_str(), "p", 1, 0, 1, 1);
    loadAll();
    m->selectSingle(0);
    testkit::expect_saves_stay_in_the_folder(race, "mosaic tiles", [&](int) { return m->shrinkSelectedTmbs(1.0f) == 1; });
}

TEST_F(TileMosaicTest, SourceFromAZqbResource) {
    make(400, 300);
    std::string gif = dir.write("t.gif", mt::gifBytes(160, 120));
    std::string zqb = dir.file("t.ZQB");
    {
        CParlandoBitmap picture(nullptr, nullptr, gif.c_str(), SRCCOPY);
        ASSERT_TRUE(picture.hasPicture());
        ASSERT_EQ(FS_OK, picture.storeToDisk(zqb.c_str()));
    }
    std::string bytes = dir.read("t.ZQB");
    ASSERT_FALSE(bytes.empty());
    HMODULE mod = win32::register_module("tile-mosaic-test");
    win32::register_raw(mod, "ZQB_BITMAP", "TILES", std::vector<BYTE>(bytes.begin(), bytes.end()));
    EXPECT_EQ(1, m->loadMosaicZqbRc("TILES", owner, mod));
    m->setThumbCxCy(40, 30);
    EXPECT_EQ(static_cast<unsigned long>(MAKELONG(4, 4)), m->insertThumbnailMosaics(0));
    EXPECT_EQ(0, m->loadMosaicZqbRc("NONE", owner, mod));
}

}  // namespace
