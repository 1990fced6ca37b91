// Backing images: WM_PAINT renders into them, client DCs draw into them at
// any time, and what the window shows is read back from them.
#include <gtest/gtest.h>

#include <vector>

#include <QEvent>
#include <QImage>
#include <QWidget>

#include <windows.h>

#include "testkit/window_input.h"
#include "win32/window_testing.h"

namespace {

// painting_proc counts its WM_PAINTs in g_paints and keeps the rectangle and erase flag of the
// last one, so a test can tell how often and where a window painted. g_paint_color goes the other
// way: a test sets it, and the next paint fills with it. The fixture resets the count and the
// colour before each test, but not the last rectangle and flag, so those mean something only after
// a paint in the same test.
int g_paints = 0;
RECT g_last_paint{};
BOOL g_last_erase = FALSE;
COLORREF g_paint_color = RGB(255, 0, 0);

LRESULT CALLBACK painting_proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_PAINT) {
        PAINTSTRUCT ps;
        // BeginPaint takes the invalid part as its clip and marks it valid; without that the
        // window would be asked to paint again and again, and the counts would never settle.
        HDC dc = BeginPaint(h, &ps);
        ++g_paints;
        g_last_paint = ps.rcPaint;
        g_last_erase = ps.fErase;
        // Paints everything; only the invalid part may change.
        RECT rc;
        GetClientRect(h, &rc);
        HBRUSH b = CreateSolidBrush(g_paint_color);
        FillRect(dc, &rc, b);
        DeleteObject(b);
        EndPaint(h, &ps);
        return 0;
    }
    return DefWindowProc(h, msg, wp, lp);
}

// The class outlives the windows and the single test, and a name can be registered only once, so
// the flag lets make_window and SetUp both call this.
void register_painter() {
    static bool reg = false;
    if (!reg) {
        WNDCLASS wc{};
        wc.lpfnWndProc = painting_proc;
        wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
        wc.lpszClassName = "Painter";
        RegisterClass(&wc);
        reg = true;
    }
}

// A popup without border or caption is all client area, so w and h are also the client size: the
// default has the pixels 0..59 by 0..39. It is created visible, so its first paint is due at the
// next pump.
HWND make_window(int w = 60, int h = 40) {
    register_painter();
    return CreateWindow("Painter", "p", WS_POPUP | WS_VISIBLE, 0, 0, w, h, nullptr, nullptr, nullptr, nullptr);
}

class Paint : public ::testing::Test {
protected:
    void SetUp() override {
        g_paints = 0;
        g_paint_color = RGB(255, 0, 0);
        // Some tests create "Painter" windows without make_window, so the class must be there
        // before the test body runs.
        register_painter();
    }
    void TearDown() override { testkit::close_all_windows(); }
};

TEST_F(Paint, ShownWindowPaintsOnceIntoItsImage) {
    HWND h = make_window();
    testkit::pump();
    EXPECT_EQ(g_paints, 1);
    // The right and bottom of rcPaint are exclusive: 60 and 40 stand for a last pixel at 59,39,
    // which is read below.
    EXPECT_EQ(g_last_paint.right, 60);
    EXPECT_EQ(g_last_paint.bottom, 40);
    EXPECT_EQ(testkit::backing_pixel(h, 0, 0), RGB(255, 0, 0));
    EXPECT_EQ(testkit::backing_pixel(h, 59, 39), RGB(255, 0, 0));
    EXPECT_EQ(testkit::shown_pixel(h, 30, 20), RGB(255, 0, 0));
    testkit::pump();
    EXPECT_EQ(g_paints, 1);  // nothing invalid: no more paints
}

TEST_F(Paint, InvalidRectangleClipsThePaintExactly) {
    HWND h = make_window();
    testkit::pump();
    // The first paint left the window red. The procedure now fills the whole client area blue, so
    // red that remains can only come from the clip.
    g_paint_color = RGB(0, 0, 255);
    RECT r{10, 5, 20, 15};  // half-open
    InvalidateRect(h, &r, FALSE);
    RECT upd;
    // Asking for the update rectangle does not validate it, so the pump below still finds it to
    // paint.
    EXPECT_TRUE(GetUpdateRect(h, &upd, FALSE));
    EXPECT_TRUE(EqualRect(&upd, &r));
    testkit::pump();
    EXPECT_EQ(g_paints, 2);
    EXPECT_TRUE(EqualRect(&g_last_paint, &r));
    EXPECT_FALSE(g_last_erase);
    // The rectangle covers x 10..19 and y 5..14. Its first and last pixels turn blue; those one
    // step to the right, below and to the left stay red.
    EXPECT_EQ(testkit::backing_pixel(h, 10, 5), RGB(0, 0, 255));
    EXPECT_EQ(testkit::backing_pixel(h, 19, 14), RGB(0, 0, 255));
    EXPECT_EQ(testkit::backing_pixel(h, 20, 14), RGB(255, 0, 0));
    EXPECT_EQ(testkit::backing_pixel(h, 19, 15), RGB(255, 0, 0));
    EXPECT_EQ(testkit::backing_pixel(h, 9, 5), RGB(255, 0, 0));
    EXPECT_FALSE(GetUpdateRect(h, &upd, FALSE));
}

TEST_F(Paint, ValidateRectCancelsAndUpdateWindowPaintsAtOnce) {
    HWND h = make_window();
    testkit::pump();
    InvalidateRect(h, nullptr, TRUE);
    // The whole client area is valid again before the queue is asked for a paint, so the count
    // stays at the one from the first show.
    ValidateRect(h, nullptr);
    testkit::pump();
    EXPECT_EQ(g_paints, 1);
    InvalidateRect(h, nullptr, TRUE);
    UpdateWindow(h);  // without the event loop
    EXPECT_EQ(g_paints, 2);
    // InvalidateRect asked for an erase. BeginPaint sends WM_ERASEBKGND, DefWindowProc fills with
    // the class brush and reports it done, so fErase comes back FALSE; it would be TRUE if nothing
    // had erased.
    EXPECT_TRUE(g_last_erase == FALSE);  // the class brush erased it
}

TEST_F(Paint, ClientDcDrawsAtOnceAndARepaintReplacesIt) {
    HWND h = make_window();
    testkit::pump();
    HDC dc = GetDC(h);
    ASSERT_NE(dc, nullptr);
    SetPixel(dc, 3, 4, RGB(0, 255, 0));
    ReleaseDC(h, dc);
    EXPECT_EQ(testkit::backing_pixel(h, 3, 4), RGB(0, 255, 0));
    EXPECT_EQ(testkit::shown_pixel(h, 3, 4), RGB(0, 255, 0));
    // Drawing through a client DC invalidates nothing, so the green pixel would outlast a pump.
    // Only this call makes the paint come that fills over it.
    InvalidateRect(h, nullptr, TRUE);
    testkit::pump();
    EXPECT_EQ(testkit::shown_pixel(h, 3, 4), RGB(255, 0, 0));
}

TEST_F(Paint, ResizeKeepsThePixelsAtTheTopLeftAndStartsTheNewBandsWhite) {
    HWND h = make_window(60, 40);
    testkit::pump();
    HDC dc = GetDC(h);
    // Two marks in the red image: green on its very last pixel, to see that growing keeps the old
    // edge, and blue at a place that is still inside after the shrink to 30x35.
    SetPixel(dc, 59, 39, RGB(0, 255, 0));
    SetPixel(dc, 20, 30, RGB(0, 0, 255));
    ReleaseDC(h, dc);
    struct Step {
        int w, h;
        std::vector<std::pair<POINT, COLORREF>> pixels;  // read before the next paint
    };
    const COLORREF red = RGB(255, 0, 0), white = RGB(255, 255, 255);
    // Each step starts from the image the one before left. Shrinking to 30x35 cuts off rows 35 to
    // 39, which were red; growing to 30x60 must show them white, so cut pixels do not come back.
    // The last step grows both ways, which gives a band on the right from x = 30 and one below
    // from y = 60.
    const std::vector<Step> steps = {
        {80, 50, {{{0, 0}, red}, {{59, 39}, RGB(0, 255, 0)}, {{60, 0}, white}, {{79, 49}, white}, {{0, 40}, white},
                  {{59, 40}, white}, {{60, 39}, white}}},
        {30, 35, {{{0, 0}, red}, {{20, 30}, RGB(0, 0, 255)}, {{29, 34}, red}}},
        {30, 60, {{{29, 34}, red}, {{0, 35}, white}, {{29, 59}, white}}},
        // Megabytes of new pixels, their band not aligned to 16 bytes.
        {701, 503, {{{29, 34}, red}, {{0, 35}, white}, {{30, 0}, white}, {{0, 60}, white}, {{350, 250}, white},
                    {{700, 502}, white}, {{699, 502}, white}}},
    };
    for (const Step& s : steps) {
        // No pump may come in this loop: a paint would fill the new bands red before they are
        // read.
        SetWindowPos(h, nullptr, 0, 0, s.w, s.h, SWP_NOZORDER | SWP_NOMOVE | SWP_NOACTIVATE);
        for (const auto& [p, c] : s.pixels)
            EXPECT_EQ(testkit::backing_pixel(h, p.x, p.y), c) << s.w << "x" << s.h << " at " << p.x << "," << p.y;
    }
}

TEST_F(Paint, ANewWindowStartsWhiteAtAnySize) {
    for (const auto& [w, h] : std::vector<std::pair<int, int>>{{7, 3}, {513, 511}, {1001, 997}}) {
        // Hidden: a shown window has had its first paint.
        HWND win = CreateWindow("Painter", "p", WS_POPUP, 0, 0, w, h, nullptr, nullptr, nullptr, nullptr);
        // The four corners and the middle; for 7x3 these are 0,0 and 6,0 and 3,1 and 0,2 and 6,2.
        // "Painter" paints red, so white also shows that no paint has run.
        for (const POINT p : {POINT{0, 0}, POINT{w - 1, 0}, POINT{w / 2, h / 2}, POINT{0, h - 1}, POINT{w - 1, h - 1}})
            EXPECT_EQ(testkit::backing_pixel(win, p.x, p.y), RGB(255, 255, 255)) << w << "x" << h << " at " << p.x << "," << p.y;
        DestroyWindow(win);
    }
}

TEST_F(Paint, RefusedWindowDcsGiveNullUntilUsedUp) {
    HWND h = make_window();
    testkit::pump();
    // The call sets how many of the next window DCs are refused and returns how many were still
    // pending. After 2 is set, GetDC and GetWindowDC use up one each, so the next call returns 0.
    EXPECT_EQ(win32::refuse_window_dcs(2), 0);
    EXPECT_EQ(GetDC(h), nullptr);
    EXPECT_EQ(GetWindowDC(h), nullptr);
    // The screen DC and painting are never refused.
    EXPECT_EQ(win32::refuse_window_dcs(1), 0);
    HDC screen = GetDC(nullptr);
    EXPECT_NE(screen, nullptr);
    ReleaseDC(nullptr, screen);
    InvalidateRect(h, nullptr, FALSE);
    UpdateWindow(h);
    // The first paint and this one: BeginPaint got its DC, and the one pending refusal is still
    // there for the GetDC that follows.
    EXPECT_EQ(g_paints, 2);
    EXPECT_EQ(GetDC(h), nullptr);
    // Used up: the next one works.
    HDC dc = GetDC(h);
    ASSERT_NE(dc, nullptr);
    ReleaseDC(h, dc);
    // Ending the refusals early gives back what was pending.
    win32::refuse_window_dcs(3);
    EXPECT_EQ(win32::refuse_window_dcs(0), 3);
    dc = GetDC(h);
    EXPECT_NE(dc, nullptr);
    ReleaseDC(h, dc);
}

TEST_F(Paint, EraseWithTheClassBrushWhenThePaintDoesNotCover) {
    // A window whose paint draws nothing shows its class background.
    WNDCLASS wc{};
    wc.lpfnWndProc = DefWindowProc;
    // A class background may be a system colour's index plus one in place of a brush; the one is
    // added so that index 0 does not look like no brush.
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = "Plain";
    RegisterClass(&wc);
    HWND h = CreateWindow("Plain", "", WS_POPUP | WS_VISIBLE, 0, 0, 20, 20, nullptr, nullptr, nullptr, nullptr);
    // DefWindowProc answers WM_PAINT with BeginPaint and EndPaint alone, so the erase is all that
    // colours this window.
    testkit::pump();
    EXPECT_EQ(testkit::backing_pixel(h, 5, 5), GetSysColor(COLOR_BTNFACE));
}

TEST_F(Paint, ScrollWindowMovesPixelsAndInvalidatesTheBand) {
    HWND h = make_window(30, 20);
    testkit::pump();
    HDC dc = GetDC(h);
    SetPixel(dc, 5, 5, RGB(0, 255, 0));
    ReleaseDC(h, dc);
    ScrollWindow(h, 4, 2, nullptr, nullptr);
    // Moved by 4 and 2, the pixel from 5,5 is now at 9,7. It is read before any pump, as a paint
    // would also empty the update region looked at below.
    EXPECT_EQ(testkit::backing_pixel(h, 9, 7), RGB(0, 255, 0));
    RECT upd;
    ASSERT_TRUE(GetUpdateRect(h, &upd, FALSE));
    EXPECT_EQ(upd.left, 0);
    EXPECT_EQ(upd.top, 0);
    // GetUpdateRgn fills a region that must already exist, so an empty one is made first. The
    // region is needed because the uncovered part is an L: the rectangle around it takes in the
    // moved pixels too.
    HRGN rgn = CreateRectRgn(0, 0, 0, 0);
    GetUpdateRgn(h, rgn, FALSE);
    EXPECT_TRUE(PtInRegion(rgn, 3, 10));   // the uncovered left band
    EXPECT_TRUE(PtInRegion(rgn, 20, 1));   // the uncovered top band
    EXPECT_FALSE(PtInRegion(rgn, 4, 2));   // moved pixels stay valid
    DeleteObject(rgn);
}

TEST_F(Paint, ChildrenAreComposedInTheCapture) {
    HWND h = make_window(100, 60);
    HWND c = CreateWindow("Painter", "c", WS_CHILD | WS_VISIBLE, 10, 10, 20, 20, h, reinterpret_cast<HMENU>(1),
                          nullptr, nullptr);
    testkit::pump();
    // Parent and child both paint red, so the child is filled black to tell them apart in the
    // capture.
    HDC dc = GetDC(c);
    RECT r{0, 0, 20, 20};
    HBRUSH b = CreateSolidBrush(RGB(0, 0, 0));
    FillRect(dc, &r, b);
    DeleteObject(b);
    ReleaseDC(c, dc);
    QImage img = testkit::capture(h);
    ASSERT_EQ(img.width(), 100);
    // QImage gives 0xAARRGGBB, so the mask drops the alpha and red reads 0xFF0000, while a
    // COLORREF holds red in its lowest byte. The child covers 10..29 both ways: 15,15 is in it,
    // 5,5 is not.
    EXPECT_EQ(img.pixel(15, 15) & 0xFFFFFF, 0x000000u);
    EXPECT_EQ(img.pixel(5, 5) & 0xFFFFFF, 0xFF0000u);
    // Without children: the parent's own image.
    EXPECT_EQ(testkit::backing_pixel(h, 15, 15), RGB(255, 0, 0));
}

TEST_F(Paint, GeometryOfFramesAndClients) {
    RECT r{0, 0, 200, 100};
    // Turns the wanted client area into the window around it, with room for a menu, so left and
    // top become negative. That is why the client origin is expected at 50 - r.left: with a left
    // of -4 it would be 54.
    AdjustWindowRect(&r, WS_OVERLAPPEDWINDOW, TRUE);
    HWND h = CreateWindow("Painter", "f", WS_OVERLAPPEDWINDOW, 50, 60, r.right - r.left, r.bottom - r.top, nullptr,
                          CreateMenu(), nullptr, nullptr);
    RECT cr, wr;
    GetClientRect(h, &cr);
    EXPECT_EQ(cr.right, 200);
    EXPECT_EQ(cr.bottom, 100);
    GetWindowRect(h, &wr);
    EXPECT_EQ(wr.left, 50);
    EXPECT_EQ(wr.right - wr.left, r.right - r.left);
    POINT p{0, 0};
    ClientToScreen(h, &p);
    EXPECT_EQ(p.x, 50 - r.left);
    EXPECT_EQ(p.y, 60 - r.top);
    // With the window at 0,0 its right edge equals its width, so 300 can be checked again after
    // the restore, which must bring back this size and not the maximised one.
    MoveWindow(h, 0, 0, 300, 200, TRUE);
    GetWindowRect(h, &wr);
    EXPECT_EQ(wr.right, 300);
    ShowWindow(h, SW_MAXIMIZE);
    EXPECT_TRUE(IsZoomed(h));
    ShowWindow(h, SW_RESTORE);
    EXPECT_FALSE(IsZoomed(h));
    GetWindowRect(h, &wr);
    EXPECT_EQ(wr.right, 300);
    ShowWindow(h, SW_MINIMIZE);
    EXPECT_TRUE(IsIconic(h));
}

TEST_F(Paint, WindowScrollBarsTakeRoomAndKeepTheirPosition) {
    HWND h = CreateWindow("Painter", "s", WS_POPUP | WS_VSCROLL | WS_VISIBLE, 0, 0, 100, 100, nullptr, nullptr,
                          nullptr, nullptr);
    RECT cr;
    GetClientRect(h, &cr);
    EXPECT_EQ(cr.right, 100 - GetSystemMetrics(SM_CXVSCROLL));
    SetScrollRange(h, SB_VERT, 0, 10, TRUE);
    // SetScrollPos returns the position before the call, here the initial 0.
    EXPECT_EQ(SetScrollPos(h, SB_VERT, 4, TRUE), 0);
    EXPECT_EQ(GetScrollPos(h, SB_VERT), 4);
    SetScrollRange(h, SB_VERT, 0, 0, TRUE);  // an empty range hides the bar
    GetClientRect(h, &cr);
    EXPECT_EQ(cr.right, 100);
    // Range 0 to 99, page 10, position 95. The last page shows 90 to 99, so the position becomes
    // 99 - 10 + 1 = 90, and that is what the call returns.
    SCROLLINFO si{sizeof si, SIF_ALL, 0, 99, 10, 95, 0};
    EXPECT_EQ(SetScrollInfo(h, SB_VERT, &si, TRUE), 90);  // clamped to max - page + 1
}

TEST_F(Paint, TheSquareBetweenTwoScrollBarsShowsTheButtonFace) {
    HWND parent = make_window(200, 150);
    HWND h = CreateWindow("Painter", "s", WS_CHILD | WS_VSCROLL | WS_HSCROLL | WS_VISIBLE, 10, 10, 120, 100, parent,
                          nullptr, nullptr, nullptr);
    // Both ranges must be non-empty: a bar with an empty range is hidden, and there would be no
    // square between the two.
    SetScrollRange(h, SB_VERT, 0, 10, TRUE);
    SetScrollRange(h, SB_HORZ, 0, 10, TRUE);
    testkit::pump();
    QWidget* w = win32::testing::window_widget(h);
    ASSERT_NE(w, nullptr);
    const QImage shown = w->grab().toImage();
    const int cx = GetSystemMetrics(SM_CXVSCROLL), cy = GetSystemMetrics(SM_CYHSCROLL);
    // The system colour is taken apart because COLORREF and Qt's QRgb order their bytes
    // differently.
    const QColor face(GetRValue(GetSysColor(COLOR_BTNFACE)), GetGValue(GetSysColor(COLOR_BTNFACE)),
                      GetBValue(GetSysColor(COLOR_BTNFACE)));
    // The square's first pixel, its last and its middle, in the child's own coordinates, as the
    // grab is of the child's widget.
    for (const QPoint p : {QPoint(120 - cx, 100 - cy), QPoint(119, 99), QPoint(120 - cx / 2, 100 - cy / 2)})
        EXPECT_EQ(shown.pixelColor(p).rgb(), face.rgb()) << p.x() << "," << p.y();
    EXPECT_EQ(shown.pixelColor(5, 5).rgb(), QColor(255, 0, 0).rgb());
}

// A child reaching over its parent's scroll bars, or past its edge, shows
// only inside the parent's client area; moved back inside, it shows whole.
TEST_F(Paint, ChildrenShowOnlyInsideTheirParentsClientArea) {
    HWND parent = CreateWindow("Painter", "s", WS_POPUP | WS_VSCROLL | WS_HSCROLL | WS_VISIBLE, 0, 0, 120, 100,
                               nullptr, nullptr, nullptr, nullptr);
    SetScrollRange(parent, SB_VERT, 0, 10, TRUE);
    SetScrollRange(parent, SB_HORZ, 0, 10, TRUE);
    WNDCLASS wc{};
    wc.lpfnWndProc = DefWindowProc;
    // The class owns this brush once it is registered, so it is not deleted here.
    wc.hbrBackground = CreateSolidBrush(RGB(0, 0, 255));
    wc.lpszClassName = "BlueChild";
    RegisterClass(&wc);
    HWND child = CreateWindow("BlueChild", "c", WS_CHILD | WS_VISIBLE, 60, 40, 200, 200, parent,
                              reinterpret_cast<HMENU>(1), nullptr, nullptr);
    struct Place {
        int x, y;
    };
    const int cx = GetSystemMetrics(SM_CXVSCROLL), cy = GetSystemMetrics(SM_CYHSCROLL);
    // The first place lays the child over both bars and past the edge, the second puts it wholly
    // inside at 30x30, the third wholly outside. The second follows a clipped place on purpose: a
    // clip left from there would cut the child.
    for (const Place at : {Place{60, 40}, Place{10, 10}, Place{300, 300}}) {
        SCOPED_TRACE(testing::Message() << at.x << "," << at.y);
        MoveWindow(child, at.x, at.y, at.x == 10 ? 30 : 200, at.x == 10 ? 30 : 200, TRUE);
        testkit::pump();
        const QImage shown = win32::testing::window_widget(parent)->grab().toImage();
        const QRgb blue = QColor(0, 0, 255).rgb();
        // The bars' middles and the corner between them.
        for (const QPoint p : {QPoint(120 - cx / 2, 70), QPoint(90, 100 - cy / 2), QPoint(119, 99)})
            EXPECT_NE(shown.pixelColor(p).rgb(), blue) << p.x() << "," << p.y();
        // At 300,300 the point to read would lie outside the 120x100 grab, so only the bars are
        // checked.
        if (at.x < 120) {
            EXPECT_EQ(shown.pixelColor(at.x + 5, at.y + 5).rgb(), blue);
        }
    }
}

}  // namespace

// ---- the first paint comes before the window shows ---------------------------------

// Notes what the window's own image holds when its widget is shown.
class ShowWatch : public QObject {
public:
    // The window must already have its widget. Qt drops the filter by itself when this object is
    // destroyed.
    explicit ShowWatch(HWND h) : hwnd(h) { win32::testing::window_widget(h)->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* e) override {
        // A filter sees the event before the widget does, so the values are those at the moment of
        // showing. Only the first show is noted, and returning false lets the event go on to the
        // widget.
        if (e->type() == QEvent::Show && paints_at_show < 0) {
            paints_at_show = g_paints;
            pixel_at_show = testkit::backing_pixel(hwnd, 5, 5);
        }
        return false;
    }
    HWND hwnd;
    // Stays -1 if the widget is never shown, which tells that from a show with no paint before it,
    // noted as 0.
    int paints_at_show = -1;
    COLORREF pixel_at_show = 0;
};

LRESULT CALLBACK painting_mdi_child_proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    // painting_proc handles WM_PAINT completely, so its DefWindowProc is not reached. Everything
    // else must go to DefMDIChildProc, which an MDI child needs for its activation and sizing.
    if (msg == WM_PAINT) return painting_proc(h, msg, wp, lp);
    return DefMDIChildProc(h, msg, wp, lp);
}

TEST_F(Paint, AWindowShowsWithItsFirstPaintDone) {
    WNDCLASS wc{};
    wc.lpfnWndProc = painting_mdi_child_proc;
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    wc.lpszClassName = "PainterMdiChild";
    RegisterClass(&wc);
    struct Case {
        const char* name;
        bool mdi_child;
    };
    for (const Case c : {Case{"top-level", false}, Case{"MDI child", true}}) {
        SCOPED_TRACE(c.name);
        g_paints = 0;
        HWND shown = nullptr;
        if (c.mdi_child) {
            HWND frame = make_window(300, 200);
            CLIENTCREATESTRUCT ccs{nullptr, 5000};
            HWND client = CreateWindow("MDICLIENT", nullptr, WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 300, 200,
                                       frame, nullptr, nullptr, &ccs);
            testkit::pump();
            // The frame is a "Painter" as well, and its paints raise the same count.
            g_paints = 0;
            // Made hidden, as a slide show makes its picture windows.
            MDICREATESTRUCT mc{"PainterMdiChild", "Bild", nullptr, 10, 10, 120, 90, 0, 0};
            shown = reinterpret_cast<HWND>(SendMessage(client, WM_MDICREATE, 0, reinterpret_cast<LPARAM>(&mc)));
            ASSERT_NE(shown, nullptr);
            // Whatever creation showed is hidden again, so that the show below is a real change.
            // The pump and the reset after it keep paints from creation out of the count.
            ShowWindow(shown, SW_HIDE);
            testkit::pump();
            g_paints = 0;
        } else {
            shown = CreateWindow("Painter", "p", WS_POPUP, 0, 0, 60, 40, nullptr, nullptr, nullptr, nullptr);
        }
        ShowWatch watch(shown);
        ShowWindow(shown, SW_SHOWNORMAL);
        // Read without a pump in between, so both the paint and the show must happen inside
        // ShowWindow, in that order.
        EXPECT_EQ(watch.paints_at_show, 1);
        EXPECT_EQ(watch.pixel_at_show, RGB(255, 0, 0));
        testkit::pump();
        EXPECT_EQ(g_paints, 1);  // painted once, not again after the show
        testkit::close_all_windows();
    }
}

// A parent that draws into its static child through the child's own DC when
// it paints, as a progress box is drawn.
LRESULT CALLBACK static_drawing_proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_PAINT) {
        PAINTSTRUCT ps;
        // Nothing is drawn in the parent itself; the pair only validates it. The drawing goes
        // through the child's DC, which is not bound to the parent's paint.
        BeginPaint(h, &ps);
        EndPaint(h, &ps);
        HWND box = GetDlgItem(h, 7);
        HDC dc = GetDC(box);
        RECT rc;
        GetClientRect(box, &rc);
        HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
        FillRect(dc, &rc, blue);
        DeleteObject(blue);
        ReleaseDC(box, dc);
        return 0;
    }
    return DefWindowProc(h, msg, wp, lp);
}

TEST_F(Paint, WhatTheParentDrawsIntoAStaticOnItsFirstPaintStays) {
    WNDCLASS wc{};
    wc.lpfnWndProc = static_drawing_proc;
    wc.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
    wc.lpszClassName = "StaticDrawer";
    RegisterClass(&wc);
    // Created hidden so that the static exists before the first paint. Otherwise GetDlgItem would
    // find nothing, and GetDC of a null window is the screen's DC.
    HWND h = CreateWindow("StaticDrawer", "d", WS_POPUP, 0, 0, 120, 60, nullptr, nullptr, nullptr, nullptr);
    HWND box = CreateWindow("STATIC", "", WS_CHILD | WS_VISIBLE | SS_LEFT, 10, 20, 100, 12, h,
                            reinterpret_cast<HMENU>(7), nullptr, nullptr);
    ASSERT_TRUE(h && box);
    ShowWindow(h, SW_SHOW);
    testkit::pump();
    QImage img = testkit::capture(h);
    // The static starts at 10,20, so this is its pixel 40,5. A paint of the static after the
    // parent's drawing would have covered the blue.
    EXPECT_EQ(img.pixel(50, 25) & 0xFFFFFF, 0x0000FFu);
    // A later change of the static shows it as it is again.
    SetWindowText(box, "fertig");
    testkit::pump();
    img = testkit::capture(h);
    // The new text makes the static paint itself over the blue. The parent must not paint along
    // with it, or it would draw the blue again.
    EXPECT_NE(img.pixel(50, 25) & 0xFFFFFF, 0x0000FFu);
}
