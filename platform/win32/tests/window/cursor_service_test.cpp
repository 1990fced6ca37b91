// The cursor position: the window system's own, and a scripted one.
#include <gtest/gtest.h>

#include <vector>

#include <windows.h>

#include "testkit/window_input.h"

namespace {

// A window that keeps the point of every WM_MOUSEMOVE it reads.
std::vector<POINT>& movePoints() {
    static std::vector<POINT> points;
    return points;
}

LRESULT CALLBACK MoveProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_MOUSEMOVE) {
        DWORD at = GetMessagePos();
        movePoints().push_back(POINT{static_cast<SHORT>(LOWORD(at)), static_cast<SHORT>(HIWORD(at))});
    }
    return DefWindowProc(hwnd, msg, wp, lp);
}

HWND MakeWindow() {
    static bool registered = false;
    if (!registered) {
        WNDCLASS wc{};
        wc.lpfnWndProc = MoveProc;
        wc.lpszClassName = "CursorTestWindow";
        RegisterClass(&wc);
        registered = true;
    }
    HWND w = CreateWindow("CursorTestWindow", "Maus", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 30, 300, 200, nullptr,
                          nullptr, nullptr, nullptr);
    testkit::pump();
    return w;
}

bool Same(POINT a, POINT b) { return a.x == b.x && a.y == b.y; }

TEST(CursorService, WithoutAScriptTheCursorIsWhereTheMouseWasSeenOrPut) {
    HWND w = MakeWindow();
    ASSERT_TRUE(SetCursorPos(7, 9));
    POINT p{};
    ASSERT_TRUE(GetCursorPos(&p));
    EXPECT_TRUE(Same(p, POINT{7, 9}));
    testkit::mouse_move(w, 20, 10);
    POINT expected{20, 10};
    ClientToScreen(w, &expected);
    GetCursorPos(&p);
    EXPECT_TRUE(Same(p, expected)) << p.x << "," << p.y;
    EXPECT_FALSE(GetCursorPos(nullptr));
    DestroyWindow(w);
}

TEST(CursorService, AScriptAnswersEachReadInTurnAndRepeatsItsLast) {
    HWND w = MakeWindow();
    SetCursorPos(1, 1);
    {
        testkit::ScriptedCursor cursor({{10, 10}, {10, 10}, {50, 12}});
        std::vector<POINT> seen;
        for (int i = 0; i < 5; ++i) {
            POINT p{};
            GetCursorPos(&p);
            seen.push_back(p);
        }
        EXPECT_EQ(5, cursor.reads());
        const POINT want[] = {{10, 10}, {10, 10}, {50, 12}, {50, 12}, {50, 12}};
        for (int i = 0; i < 5; ++i) EXPECT_TRUE(Same(seen[static_cast<std::size_t>(i)], want[i])) << i;
        // The window system's own input neither reads the script nor changes it;
        // its messages carry the point where the mouse really was.
        movePoints().clear();
        testkit::mouse_move(w, 30, 40);
        POINT real{30, 40};
        ClientToScreen(w, &real);
        ASSERT_FALSE(movePoints().empty());
        EXPECT_TRUE(Same(movePoints().back(), real));
        EXPECT_EQ(5, cursor.reads());
        POINT p{};
        GetCursorPos(&p);
        EXPECT_TRUE(Same(p, POINT{50, 12}));
        {
            testkit::ScriptedCursor inner({{3, 4}});
            GetCursorPos(&p);
            EXPECT_TRUE(Same(p, POINT{3, 4}));
        }
        GetCursorPos(&p);  // the outer script is back
        EXPECT_TRUE(Same(p, POINT{50, 12}));
        EXPECT_EQ(7, cursor.reads());
    }
    // Without the script again: where the mouse was last seen.
    POINT p{};
    GetCursorPos(&p);
    POINT real{30, 40};
    ClientToScreen(w, &real);
    EXPECT_TRUE(Same(p, real)) << p.x << "," << p.y;
    DestroyWindow(w);
}

}  // namespace
