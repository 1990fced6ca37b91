// Drawing routines by GDI's end-point rule, and the waiting routines.
#include "tessary_fixture.h"

namespace {

using tt::TessaryTest;
using namespace tessary;

// A white 40 x 30 memory surface with a red and a blue pen.
class DrawingTest : public TessaryTest {
protected:
    // The surface has to be built after the base SetUp and taken down before its TearDown.
    void SetUp() override {
        TessaryTest::SetUp();
        screenDc = GetDC(nullptr);
        dc = CreateCompatibleDC(screenDc);
        // Made from the screen's DC, because a new memory DC holds a monochrome bitmap and would
        // give one without colours.
        bm = CreateCompatibleBitmap(screenDc, 40, 30);
        old = SelectObject(dc, bm);
        RECT all{0, 0, 40, 30};
        FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        red = CreatePen(PS_SOLID, 1, 0x0000FF);
        blue = CreatePen(PS_SOLID, 1, 0xFF0000);
    }
    void TearDown() override {
        // A bitmap can't be deleted while it is selected, so the old one goes back first.
        SelectObject(dc, old);
        DeleteObject(bm);
        DeleteDC(dc);
        ReleaseDC(nullptr, screenDc);
        DeleteObject(red);
        DeleteObject(blue);
        TessaryTest::TearDown();
    }
    // Keep the points inside 40 x 30: GetPixel returns all ones outside, which this mask would
    // turn into white.
    COLORREF px(int x, int y) { return GetPixel(dc, x, y) & 0xFFFFFF; }
    HDC screenDc = nullptr, dc = nullptr;
    HBITMAP bm = nullptr;
    HGDIOBJ old = nullptr;
    HPEN red = nullptr, blue = nullptr;
    // A COLORREF has red in its low byte, so 0x0000FF is red and 0xFF0000 is blue.
    static constexpr COLORREF R = 0x0000FF, B = 0xFF0000, W = 0xFFFFFF, K = 0;
};

TEST_F(DrawingTest, Draw3dFrameCorners) {
    // Each line leaves out its end point. Red covers the top for x 2..10 and the left for y 3..9,
    // blue the right for y 4..10 and the whole bottom, so the corner (11, 3) stays white.
    Draw3dFrame(dc, red, blue, 2, 3, 10, 8);  // x 2..11, y 3..10
    struct P {
        int x, y;
        COLORREF c;
    } points[] = {{2, 3, R},  {2, 9, R},  {10, 3, R}, {11, 3, W}, {11, 4, B}, {11, 10, B},
                  {2, 10, B}, {6, 10, B}, {11, 6, B}, {6, 3, R},  {2, 6, R},  {6, 6, W}};
    for (const P& p : points) EXPECT_EQ(p.c, px(p.x, p.y)) << p.x << "," << p.y;
}

TEST_F(DrawingTest, DrawRectFrameAndBevelEdges) {
    // The last column is 1 + 5 - 1 = 5 and the last row 1 + 4 - 1 = 4; here all four corners are
    // painted.
    DrawRectFrame(dc, red, 1, 1, 5, 4);  // 1..5 x 1..4
    EXPECT_EQ(R, px(1, 1));
    EXPECT_EQ(R, px(5, 1));
    EXPECT_EQ(R, px(5, 4));
    EXPECT_EQ(R, px(1, 4));
    EXPECT_EQ(W, px(6, 1));
    EXPECT_EQ(W, px(3, 2));
    // n = 2: (10, 10) by 10 across, then (11, 11) by 8.
    DrawBevelEdge(dc, blue, 10, 10, 10, 0, 2);
    EXPECT_EQ(B, px(10, 10));
    EXPECT_EQ(B, px(19, 10));
    // 10 + 10 = 20 is the end point and is not drawn. A positive n steps inwards, each line
    // starting one pixel further in and ending one earlier.
    EXPECT_EQ(W, px(20, 10));
    EXPECT_EQ(W, px(10, 11));
    EXPECT_EQ(B, px(11, 11));
    EXPECT_EQ(B, px(18, 11));
    EXPECT_EQ(W, px(19, 11));
    // n = -2: (10, 20) by 10, then (9, 19) by 12.
    DrawBevelEdge(dc, red, 10, 20, 10, 0, -2);
    EXPECT_EQ(R, px(10, 20));
    EXPECT_EQ(R, px(19, 20));
    EXPECT_EQ(R, px(9, 19));
    EXPECT_EQ(R, px(20, 19));
    // A negative n steps outwards: the second line starts at 9 and is 12 long, so 20 is its last
    // pixel.
    EXPECT_EQ(W, px(21, 19));
}

TEST_F(DrawingTest, PaintDlgItemFrames) {
    HWND w = CreateWindow("STATIC", "", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
    // The menu argument is the control's id for a child window, which is how PaintDlgItem finds
    // it.
    HWND item = CreateWindow("STATIC", "", WS_CHILD | WS_VISIBLE, 0, 0, 20, 10, w, reinterpret_cast<HMENU>(1045),
                             nullptr, nullptr);
    ASSERT_TRUE(item);
    // Frame -1 paints no edge, 0 gives black above and left with white below and right, and 1
    // swaps them.
    struct Case {
        int frame;
        COLORREF topLeft, bottomRight;
    } cases[] = {{-1, 0x00FF00, 0x00FF00}, {0, K, W}, {1, W, K}};
    // Green is none of the edge colours, so fill and frame can be told apart.
    HBRUSH green = CreateSolidBrush(0x00FF00);
    for (const Case& c : cases) {
        PaintDlgItem(w, dc, 1045, green, c.frame, nullptr, 0, 0, 0, nullptr, nullptr);
        EXPECT_EQ(c.topLeft, px(0, 5)) << c.frame;
        EXPECT_EQ(c.topLeft, px(10, 0)) << c.frame;
        EXPECT_EQ(c.bottomRight, px(19, 5)) << c.frame;
        EXPECT_EQ(c.bottomRight, px(10, 9)) << c.frame;
        EXPECT_EQ(0x00FF00u, px(10, 5)) << c.frame;
    }
    DeleteObject(green);
    DestroyWindow(w);
}

TEST_F(DrawingTest, WaitingAndUnits) {
    DWORD t = GetTickCount();
    // The wait ends once more than 30 ms have passed, which is 31 on the virtual clock.
    EXPECT_EQ(31u, WaitMs(30));
    EXPECT_EQ(t + 31, GetTickCount());
    EXPECT_FALSE(clock.sleeps().empty());
    int xy[2] = {10, 8};
    // Converts in place: 10 * 8 / 4 = 20 across and 8 * 16 / 8 = 16 down.
    DlgUnitsToPixels(xy);
    EXPECT_EQ(20, xy[0]);
    EXPECT_EQ(16, xy[1]);
    HWND w = CreateWindow("STATIC", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    for (int i = 0; i < 25; ++i) PostMessage(w, WM_NULL, 0, 0);
    // With 25 messages posted the first call returns 20 and the next 0, so the result is not the
    // number that were waiting.
    EXPECT_EQ(20, PumpMessages());
    EXPECT_EQ(0, PumpMessages());
    DestroyWindow(w);
}

}  // namespace
