// Layout, hit tests, scrolling and drawing of the mosaic.
#include "mosaic_fixture.h"
#include "testkit/window_input.h"

using namespace mt;

namespace {

// Layout results depend on the client size and the slide count alone, so the tests set these two
// and read the computed grid back.
class Layout : public MosaicTest {
protected:
    // n slides of empty text files (no thumbnails are loaded).
    void fill(int n) {
        for (int i = 0; i < n; ++i) {
            char name[32];
            // The numbers are padded with zeros so that name order equals numerical order: f010
            // follows f009.
            std::snprintf(name, sizeof name, "f%03d.txt", i);
            dir.write(name, "x");
        }
        m->setStopBrowsing(1);
        m->insertThumbnailFile((dir.path() + "*.txt").c_str(), "", 1, 0, 1, 1);
    }
    void client(int cx, int cy) {
        // Sends the size message without resizing the window, so a test can give the layout an
        // exact client size free of frame and scroll bar.
        SendMessage(m->retHwnd(), WM_SIZE, 0, MAKELPARAM(static_cast<WORD>(cx), static_cast<WORD>(cy)));
    }
};

TEST_F(Layout, BrowserConfigurationCellsAndGrid) {
    make();
    fill(30);
    client(400, 300);
    EXPECT_EQ(96, m->retCellCx());
    EXPECT_EQ(74, m->retCellCy());
    // 400 pixels hold four cells of 96, so 30 slides need 8 rows, the last half full. Four rows of
    // 74 fit into 300, which leaves 8 - 4 = 4 as the last top row and 4 * 4 - 1 = 15 as the last
    // visible index.
    EXPECT_EQ(4, m->retNCols());
    EXPECT_EQ(8, m->retNRows());
    EXPECT_EQ(4, m->retNVisRows());
    EXPECT_EQ(4, m->retMaxTopRow());
    EXPECT_EQ(0, m->retFirstVisIdx());
    EXPECT_EQ(15, m->retLastVisIdx());
    m->updateXY(-1, -1);
    EXPECT_EQ(10, m->retPicX());
    EXPECT_EQ(9, m->retPicY());
    // Four rows need 296 pixels, so at 280 three are visible and the last top row becomes 8 - 3 =
    // 5.
    client(400, 280);
    EXPECT_EQ(5, m->retMaxTopRow());
}

TEST_F(Layout, SlideShowConfigurationCell) {
    make();
    browser::BrowserMosaicSettings s;
    s.namesVisible = 0;
    browser::configureSlideShowMosaic(*m, s);
    // The configuration only sets the parameters; the cell sizes are computed from them here, so
    // this comes before the checks.
    m->updatePar();
    EXPECT_EQ(112, m->retCellCx());
    EXPECT_EQ(100, m->retCellCy());
    // The pitch is the distance from one cell to the next: 112 + 3 across and 100 + 3 down, a gap
    // of three pixels.
    EXPECT_EQ(115, m->retPitchX());
    EXPECT_EQ(103, m->retPitchY());
}

TEST_F(Layout, EmptyNarrowAndFewSlides) {
    make();
    client(400, 300);
    // Without slides there are no columns, and the hit test has to answer -1 rather than divide by
    // a column count of zero.
    EXPECT_EQ(0, m->retNCols());
    EXPECT_EQ(0, m->retNRows());
    POINT pt{};
    for (POINT p : {POINT{0, 0}, POINT{20, 20}, POINT{200, 150}}) EXPECT_EQ(-1, m->getThumbXYIdx(p.x, p.y, &pt));
    fill(3);
    client(900, 300);
    // A width of 900 would hold nine cells of 96, but the column count does not exceed the number
    // of slides.
    EXPECT_EQ(3, m->retNCols());
    // cell width + margin - scroll-bar width = 96 + 2 - 16: one pixel less gives no column.
    client(81, 300);
    EXPECT_EQ(0, m->retNCols());
    client(82, 300);
    EXPECT_EQ(1, m->retNCols());
}

TEST_F(Layout, NameLineAboveOrBelow) {
    make(400, 300, true);
    int h = m->retNameHeight();
    // With a height of 0 the two placements could hardly be told apart, so the test stops here if
    // no name line exists.
    ASSERT_GT(h, 0);
    m->setThumbNameAlign(DT_CENTER);
    m->updateXY(-1, -1);
    // The name stands above, so the picture starts below it, one pixel further on. With DT_BOTTOM
    // the picture moves back to 9 and the name starts at 9 + 60 + 1 = 70.
    EXPECT_EQ(9 + h + 1, m->retPicY());
    EXPECT_EQ(9, m->retNameY());
    m->setThumbNameAlign(DT_CENTER | DT_BOTTOM);
    m->updateXY(-1, -1);
    EXPECT_EQ(9, m->retPicY());
    EXPECT_EQ(9 + 60 + 1, m->retNameY());
}

TEST_F(Layout, HitsFocusAndBlockSize) {
    make();
    fill(6);
    client(400, 300);
    // Row 2 holds slides 4 and 5; cells 6 and 7 are empty.
    POINT pt{};
    // The point (303, 88) lies in column 3 of the second row, which would be index 7. It is
    // answered with the last slide, 5, and pt receives that slide's picture corner, not the corner
    // of the cell that was hit.
    POINT empty = POINT{10 + 3 * 96 + 5, 9 + 74 + 5};
    EXPECT_EQ(5, m->getThumbXYIdx(empty.x, empty.y, &pt));
    EXPECT_EQ(10 + 96, pt.x);
    EXPECT_EQ(9 + 74, pt.y);
    EXPECT_EQ(-1, m->getThumbXYIdx(3, 3, &pt));
    m->setFocusIdx(2);
    // Six slides have the indices 0 to 5, so 6 is just past the end. An index out of range leaves
    // the focus alone, and the call returns the focus still in force.
    EXPECT_EQ(2, m->setFocusIdx(6));
    EXPECT_EQ(2, m->setFocusIdx(-1));
    EXPECT_EQ(2, m->getFocusIdx());
    // A request of 10 is raised to 50.
    m->setLoadBlockSize(10);
    EXPECT_EQ(50, m->retLoadBlockSize());
}

// With every size at zero, cell and pitch could become zero divisors in the layout, the hit test
// and paging. No value is expected here; getting to the end without a crash is the check.
TEST_F(Layout, ZeroSizesLayOutWithoutDividing) {
    make();
    fill(4);
    MosaicWndBase& base = *m;
    base.setBorderInnerWidth(0);
    base.setBorderInnerHeight(0);
    base.setBorderOuterWidth(0);
    base.setBevelInnerWidth(0);
    base.setBevelOuterWidth(0);
    base.setSlideCx(0);
    base.setSlideCy(0);
    base.setMarginCx(0);
    base.setMarginCy(0);
    m->setThumbCxCy(0, 0);
    m->updatePar();
    client(50, 40);
    POINT pt{};
    m->getThumbXYIdx(5, 5, &pt);
    SendMessage(m->retHwnd(), WM_VSCROLL, SB_PAGEDOWN, 0);
    m->update();
    SUCCEED();
}

TEST_F(Layout, MoveAutosizeFitsCells) {
    make();
    fill(8);
    m->setAutosize(1);
    m->moveAutosize(3, 2);
    RECT wr{};
    GetWindowRect(m->retHwnd(), &wr);
    // The cells alone take 288 x 148 pixels. Margin and frame add the same six on both axes, so
    // the window becomes 294 x 154.
    EXPECT_EQ(3 * 96 + 4 + 2, wr.right - wr.left);
    EXPECT_EQ(2 * 74 + 4 + 2, wr.bottom - wr.top);
}

// ---- scrolling --------------------------------------------------------------------------

TEST_F(Layout, ScrollStepsAreClampedAndMovePixels) {
    make(400, 300);
    fill(40);
    resize(416, 300);  // a client of 400 beside the bar
    // The rows below scroll to top rows 1 and 2 and need further rows beyond them, or clamping
    // would hide a wrong step.
    ASSERT_GT(m->retMaxTopRow(), 2);
    HWND w = m->retHwnd();
    struct Row {
        int request, pos, expectTop;
    };
    int maxTop = m->retMaxTopRow();
    // Each row starts where the one before it stopped. SB_LINEUP at the top and SB_PAGEDOWN at the
    // end stay put, SB_THUMBTRACK to 3 is ignored and leaves 1, and SB_THUMBPOSITION 99 is cut to
    // the last top row.
    const Row rows[] = {
        {SB_LINEUP, 0, 0},           {SB_LINEDOWN, 0, 1},        {SB_PAGEDOWN, 0, std::min(maxTop, 1 + m->retNVisRows())},
        {SB_PAGEDOWN, 0, maxTop},    {SB_PAGEDOWN, 0, maxTop},   {SB_THUMBPOSITION, 1, 1},
        {SB_THUMBTRACK, 3, 1},       {SB_LINEDOWN, 0, 2},        {SB_PAGEUP, 0, 0},
        {SB_THUMBPOSITION, 99, maxTop},
    };
    for (const Row& r : rows) {
        SendMessage(w, WM_VSCROLL, MAKEWPARAM(static_cast<WORD>(r.request), static_cast<WORD>(r.pos)), 0);
        EXPECT_EQ(r.expectTop, m->retTopRow()) << r.request << " " << r.pos;
        EXPECT_EQ(r.expectTop * m->retNCols(), m->retFirstVisIdx());
        // Scrolling may shift pixels already on the screen. This picture is compared with a
        // complete repaint of the same position, so a stale or badly shifted strip shows up as a
        // difference.
        QImage scrolled = testkit::capture(w);
        InvalidateRect(w, nullptr, TRUE);
        UpdateWindow(w);
        QImage fresh = testkit::capture(w);
        // Counting stops at three, otherwise one shifted row would report thousands of failures.
        int diffs = 0;
        for (int y = 0; y < fresh.height() && diffs < 3; ++y)
            for (int x = 0; x < fresh.width() && diffs < 3; ++x)
                if (scrolled.pixel(x, y) != fresh.pixel(x, y)) {
                    ++diffs;
                    ADD_FAILURE() << "request " << r.request << " differs at " << x << "," << y << ": "
                                  << std::hex << scrolled.pixel(x, y) << " vs " << fresh.pixel(x, y);
                }
    }
}

TEST_F(Layout, ScrollbarKeepsItsRangeWithoutScrolling) {
    make(400, 300);
    fill(40);
    resize(400, 300);
    int lo = 0, hi = 0;
    GetScrollRange(m->retHwnd(), SB_VERT, &lo, &hi);
    EXPECT_EQ(m->retMaxTopRow(), hi);
    int before = hi;
    // At 2000 pixels all the rows fit and the last top row is 0, yet the bar keeps its earlier
    // range. Code that asks whether scrolling is possible must use retMaxTopRow(), not the bar.
    resize(400, 2000);
    EXPECT_EQ(0, m->retMaxTopRow());
    GetScrollRange(m->retHwnd(), SB_VERT, &lo, &hi);
    EXPECT_EQ(before, hi);
}

// ---- drawing -------------------------------------------------------------------------------

class Drawing : public MosaicTest {
protected:
    // Belongs to the mosaic's window, so it is fetched after make() and released before the base
    // TearDown.
    HDC dc = nullptr;
    void SetUp() override {
        MosaicTest::SetUp();
        make(300, 200);
        dc = GetDC(m->retHwnd());
        RECT all{0, 0, 300, 200};
        // White as a known ground: a pixel that still reads 0xFFFFFF was not touched by the
        // drawing function.
        FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    }
    void TearDown() override {
        ReleaseDC(m->retHwnd(), dc);
        MosaicTest::TearDown();
    }
};

TEST_F(Drawing, BevelPensOwnTheirEdges) {
    // COLORREF keeps red in the low byte, so a is red and b is blue.
    HPEN a = CreatePen(PS_SOLID, 1, 0x0000FF), b = CreatePen(PS_SOLID, 1, 0xFF0000);
    for (int n : {1, 2}) {
        // The ground is whitened again for each thickness, or lines of the previous pass could be
        // taken for new ones.
        RECT all{0, 0, 300, 200};
        FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        MosaicWndBase::drawBevel(dc, a, b, 10, 10, 20, 15, n);
        // Line k lies k pixels further in: left and top at 10 + k, right at 29 - k, bottom at 24 -
        // k. Pen a owns the left and top edges with the bottom-left corner; pen b owns the right
        // and bottom edges with the other two corners checked.
        for (int k = 0; k < n; ++k) {
            EXPECT_EQ(0x0000FFu, pixel(10 + k, 10 + 15 - k - 1)) << "bottom-left corner, line " << k;
            EXPECT_EQ(0x0000FFu, pixel(10 + k, 12));
            EXPECT_EQ(0x0000FFu, pixel(15, 10 + k));
            EXPECT_EQ(0xFF0000u, pixel(10 + 20 - k - 1, 10 + k)) << "top-right corner, line " << k;
            EXPECT_EQ(0xFF0000u, pixel(10 + 20 - k - 1, 15));
            EXPECT_EQ(0xFF0000u, pixel(15, 10 + 15 - k - 1));
            EXPECT_EQ(0xFF0000u, pixel(10 + 20 - k - 1, 10 + 15 - k - 1));
        }
        // The first pixel inside the bevel stays white, so no more than n lines were drawn.
        EXPECT_EQ(0xFFFFFFu, pixel(10 + n, 10 + n));
    }
    // drawBevel leaves the pens to its caller, who deletes them after the last use.
    DeleteObject(a);
    DeleteObject(b);
}

TEST_F(Drawing, FramesWithPenAndBrush) {
    HPEN pen = CreatePen(PS_SOLID, 1, 0x00FF00);
    // The size counts both edges: 8 x 6 at (10, 10) covers x 10 to 17 and y 10 to 15, so x = 18 is
    // outside. The inside is not filled.
    MosaicWndBase::drawFrame(dc, pen, 10, 10, 8, 6);
    for (int x = 10; x <= 17; ++x) {
        EXPECT_EQ(0x00FF00u, pixel(x, 10));
        EXPECT_EQ(0x00FF00u, pixel(x, 15));
    }
    EXPECT_EQ(0xFFFFFFu, pixel(18, 10));
    EXPECT_EQ(0xFFFFFFu, pixel(12, 12));
    DeleteObject(pen);
    HBRUSH br = CreateSolidBrush(0x0000FF);
    // The sides are 3 pixels thick, top and bottom 2. The frame covers x 40 to 42 and 57 to 59, y
    // 40 to 41 and 54 to 55; the untouched inside runs from (43, 42) to (56, 53).
    MosaicWndBase::drawFrame(dc, br, 40, 40, 20, 16, 3, 2);
    EXPECT_EQ(0x0000FFu, pixel(40, 40));
    EXPECT_EQ(0x0000FFu, pixel(42, 50));
    EXPECT_EQ(0x0000FFu, pixel(59, 55));
    EXPECT_EQ(0x0000FFu, pixel(50, 41));
    EXPECT_EQ(0xFFFFFFu, pixel(43, 42));
    EXPECT_EQ(0xFFFFFFu, pixel(56, 53));
    EXPECT_EQ(0xFFFFFFu, pixel(60, 40));
    DeleteObject(br);
}

TEST_F(Drawing, ColourDefaultsAndSettersReplaceObjects) {
    MosaicWnd plain;
    plain.setDefaultPar();
    const COLORREF defaults[] = {0xFFFFFF, 0x808080, 0xC0C0C0, 0x80FFFF, 0xC0C0C0, 0x000000, 0xFFFFFF, 0x000000, 0x808080};
    for (int i = 0; i < 9; ++i) EXPECT_EQ(defaults[i], plain.retColor(i)) << i;
    // Counted once the default pens and brushes exist. Equal counts after the nine setters mean
    // that an object is deleted when a new one replaces it.
    int pens = GdiLiveObjectCount(OBJ_PEN), brushes = GdiLiveObjectCount(OBJ_BRUSH);
    using Setter = void (MosaicWndBase::*)(COLORREF);
    // The position in this table is the index that retColor() is asked for, so the order must
    // match that of the defaults above.
    const Setter setters[] = {&MosaicWndBase::setBevelColor,    &MosaicWndBase::setBevelShadowColor,
                              &MosaicWndBase::setBorderColor,   &MosaicWndBase::setSelectedColor,
                              &MosaicWndBase::setBackgroundColor, &MosaicWndBase::setFocusColor,
                              &MosaicWndBase::setGridColor,     &MosaicWndBase::setGridShadowColor,
                              &MosaicWndBase::setCoverColor};
    int index = 0;
    for (Setter set : setters) {
        (plain.*set)(0x123456);
        EXPECT_EQ(0x123456u, plain.retColor(index)) << index;
        ++index;
    }
    EXPECT_EQ(pens, GdiLiveObjectCount(OBJ_PEN));
    EXPECT_EQ(brushes, GdiLiveObjectCount(OBJ_BRUSH));
}

class Painted : public MosaicTest {
protected:
    void SetUp() override {
        MosaicTest::SetUp();
        make(400, 300);
        // The files sort as a, b, c and become slides 0, 1 and 2. The byte order is reversed on
        // the way to a COLORREF: 0x0000FF here is read back as 0xFF0000, while the green of b is
        // the same in both.
        dir.write("a.bmp", bmpBytes(80, 60, [](int, int) { return 0x0000FFu; }));
        dir.write("b.bmp", bmpBytes(40, 30, [](int, int) { return 0x00FF00u; }));
        dir.write("c.bmp", bmpBytes(80, 60, [](int, int) { return 0xFF0000u; }));
        m->insertThumbnailFile((dir.path() + "*.bmp").c_str(), "", 1, 0, 1, 1);
        m->loadBitmapBlock(0);
        // Loading must be complete before the update, or the tests would look at cells without
        // pictures.
        loadAll();
        m->update();
    }
};

TEST_F(Painted, FocusSelectedAndPlainRings) {
    // Gives the three cells three different states: 0 has the focus, 1 is selected and 2 is plain.
    m->setFocusIdx(0);
    m->selectSingle(1);
    m->update();
    // Outer border ring at cell corner + bevel (3, 3); three pixels thick.
    EXPECT_EQ(RGB(0, 128, 248), pixel(3, 3 + 30));
    EXPECT_EQ(RGB(0, 128, 248), pixel(5, 3 + 30));
    EXPECT_EQ(RGB(0, 128, 248), pixel(96 + 3, 3 + 30)) << "selected ring of cell 1";
    EXPECT_EQ(RGB(192, 192, 192), pixel(2 * 96 + 3, 3 + 30)) << "plain ring of cell 2";
    // The picture: cell 0 red (BMP colour 0x0000FF is blue in COLORREF order).
    EXPECT_EQ(0xFF0000u, pixel(10, 9)) << "cell 0 picture";
}

TEST_F(Painted, ThumbnailStripsOnlyWhereUncovered) {
    // Slide 1 is 40 x 30, fitted to 80 x 60: no strips. Shrink the area to
    // see the strips of a smaller picture.
    auto* s = m->slideAt(1);
    // Changes the displayed size alone, leaving the picture area at 80 x 60. Right of x = 40 and
    // below y = 30 the area is then uncovered.
    s->displayCx = 40;
    s->displayCy = 30;
    m->update();
    int x0 = 96 + 10, y0 = 9;
    // The last pixel of the 40 x 30 picture is (39, 29), so the strips begin at 40 and 30.
    EXPECT_EQ(0x00FF00u, pixel(x0 + 39, y0 + 29));
    EXPECT_EQ(0xC0C0C0u, pixel(x0 + 40, y0 + 10)) << "right strip";
    EXPECT_EQ(0xC0C0C0u, pixel(x0 + 10, y0 + 30)) << "lower strip";
    m->setBorderTransparent(1);
    HDC dc = GetDC(m->retHwnd());
    RECT r{x0, y0, x0 + 80, y0 + 60};
    // Whitened by hand and then invalidated without erasing, so white survives exactly where the
    // mosaic paints nothing.
    FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    ReleaseDC(m->retHwnd(), dc);
    InvalidateRect(m->retHwnd(), &r, FALSE);
    UpdateWindow(m->retHwnd());
    EXPECT_EQ(0xFFFFFFu, pixel(x0 + 40, y0 + 10)) << "transparent: no strips";
}

TEST_F(Painted, GridAndCover) {
    m->setGridVisible(1);
    m->update();
    int x0 = 10, y0 = 9;
    EXPECT_EQ(0xFFFFFFu, pixel(x0, y0 + 10)) << "grid pen";
    // The picture covers x0 to x0 + 79, so this line lies just outside it.
    EXPECT_EQ(0x000000u, pixel(x0 + 81, y0 + 10)) << "shadow pen, right edge";
    m->setGridVisible(0);
    m->setEraseBackground(0);
    m->setCoverText("Wait");
    m->setCoverFontColor(0x00FFFF);
    // Disabling slide 0 is what makes its cell show the cover with its text in place of the
    // picture.
    m->enableThumbnail(0, 0, 0);
    m->update();
    EXPECT_EQ(0x808080u, pixel(x0 + 1, y0 + 1)) << "cover brush";
    bool black = false, yellow = false;
    // Where the glyphs fall depends on the font, so a region is searched instead of fixed points.
    // It begins eight pixels above the middle of the picture area and ends at its lower edge.
    for (int y = y0 + 30 - 8; y < y0 + 60; ++y)
        for (int x = x0; x < x0 + 80; ++x) {
            COLORREF c = pixel(x, y);
            black |= c == 0x000000;
            yellow |= c == 0x00FFFF;
        }
    EXPECT_TRUE(black);
    EXPECT_TRUE(yellow);
}

TEST_F(Painted, TiledBackgroundCoversTheClient) {
    BitmapFile* tile = new BitmapFile(m->retHwnd(), nullptr, 16, 16, BT_24, SRCCOPY);
    m->setBackgroundBitmap(tile);
    m->setBackgroundTyp(0);
    // Without slides no cell hides the tiles. The client is 25 tiles wide but 18.75 high, so the
    // corner at (399, 299) also checks a tile that is cut off.
    m->removeAllThumbnail();
    m->update();
    // A black 16 x 16 picture tiled over everything.
    for (POINT p : {POINT{0, 0}, POINT{399, 299}, POINT{200, 150}, POINT{399, 0}})
        EXPECT_EQ(0x000000u, pixel(p.x, p.y)) << p.x << "," << p.y;
}

}  // namespace

namespace {

class Notifications : public MosaicTest {};

TEST_F(Notifications, ClicksFocusAndVirtualOperations) {
    make(400, 300);
    for (int i = 0; i < 3; ++i) dir.write("n" + std::to_string(i) + ".txt", "x");
    m->setStopBrowsing(1);
    m->insertThumbnailFile((dir.path() + "*.txt").c_str(), "", 1, 0, 1, 1);
    m->update();
    HWND w = m->retHwnd();
    POINT c = cellPoint(1);
    struct Row {
        UINT msg, note;
    };
    // Each message is sent twice, over slide 1 and over the margin. A hit reports the slide index
    // in wParam and the unchanged mouse position in lParam; a miss reports nothing.
    for (Row r : {Row{WM_LBUTTONDBLCLK, UM_LDBLCLKTHUMB}, Row{WM_RBUTTONDOWN, UM_RBUTTONTHUMB},
                  Row{WM_RBUTTONDBLCLK, UM_RDBLCLKTHUMB}}) {
        notes().clear();
        SendMessage(w, r.msg, 0, at(c.x, c.y));
        ASSERT_EQ(1u, notesOf(r.note).size()) << r.msg;
        EXPECT_EQ(1u, notesOf(r.note)[0].wp);
        EXPECT_EQ(at(c.x, c.y), notesOf(r.note)[0].lp);
        notes().clear();
        SendMessage(w, r.msg, 0, at(1, 1));
        EXPECT_TRUE(notesOf(r.note).empty()) << "no thumbnail under the point";
    }
    notes().clear();
    SendMessage(w, WM_LBUTTONDOWN, MK_LBUTTON, at(c.x, c.y));
    SendMessage(w, WM_LBUTTONUP, 0, at(c.x, c.y));
    ASSERT_EQ(1u, notesOf(UM_FOCUSCHANGE).size());
    // The old focus is in the low word and the new one in the high word. No focus is -1, cut to
    // 0xFFFF, so the first click gives 0x0001FFFF.
    EXPECT_EQ(MAKELONG(static_cast<WORD>(-1), 1), static_cast<LONG>(notesOf(UM_FOCUSCHANGE)[0].lp));
    ASSERT_EQ(1u, notesOf(UM_LBUTTONTHUMB).size());
    notes().clear();
    SendMessage(w, WM_SETFOCUS, 0, 0);
    ASSERT_EQ(1u, notesOf(UM_MOSAICFOCUS).size());
    // The pointer is sent as a MosaicWndBase*, so a receiver must cast lParam back to that type
    // and not to the derived class.
    EXPECT_EQ(reinterpret_cast<LPARAM>(static_cast<MosaicWndBase*>(m)), notesOf(UM_MOSAICFOCUS)[0].lp);
    notes().clear();
    m->instanceChange(1, 2);
    m->focusChange(3, 4);
    m->focusChangePerCheckBoxKlick(5, 6);
    m->slotChange(7, 8);
    SendMessage(w, UM_PASSON205, 9, 10);
    const std::pair<UINT, LONG> expected[] = {{UM_MOSAICFOCUS, MAKELONG(1, 2)}, {UM_FOCUSCHANGE, MAKELONG(3, 4)},
                                              {UM_CHECKBOXFOCUS, MAKELONG(5, 6)}, {UM_SLOTCHANGE, MAKELONG(7, 8)},
                                              {UM_PASSON205, 10}};
    // The notes arrive in the order of the calls, one for each, with the first argument in the low
    // word and the second in the high word. UM_PASSON205 is handed on with its lParam unchanged.
    ASSERT_EQ(5u, notes().size());
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(expected[i].first, notes()[i].msg);
        EXPECT_EQ(expected[i].second, static_cast<LONG>(notes()[i].lp));
    }
    EXPECT_EQ(nullptr, m->retMemCopyOfMyself());
    EXPECT_STREQ("MosaicWnd", m->retTypName());
}

TEST_F(Notifications, AdoptedWindowOutlivesTheMosaic) {
    owner = makeOwner();
    // Created by the test and not by the mosaic, so it remains the test's window after the
    // adoption.
    HWND own = CreateWindow("STATIC", "", WS_CHILD | WS_VISIBLE, 0, 0, 100, 100, owner, nullptr, nullptr, nullptr);
    MosaicWndBase::RegisterMyWindowClass();  // the host registers, as for CreateForDLL
    auto* adopted = new MosaicWnd;
    EXPECT_EQ(1, adopted->CreateForVBX(owner, own));
    // Read now because the mosaic cannot be asked once it is deleted. Its destructor must destroy
    // this window of its own but leave the adopted one.
    HWND drag = adopted->retDragHwnd();
    EXPECT_TRUE(IsWindow(drag));
    delete adopted;
    EXPECT_TRUE(IsWindow(own));
    EXPECT_FALSE(IsWindow(drag));
}

}  // namespace
