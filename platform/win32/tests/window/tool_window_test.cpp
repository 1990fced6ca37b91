// A top-level tool window asks the window manager for a small caption with
// a close button only, whatever its style asks for besides.
#include <gtest/gtest.h>

#include <QWidget>

#include <windows.h>

#include "testkit/window_input.h"
#include "win32/window_testing.h"

// Each table row becomes a top-level STATIC window, and the Qt window flags of the widget behind
// it are compared with the row's expectations.
TEST(ToolWindow, AsksForASmallCaptionWithACloseButtonOnly) {
    struct Case {
        const char* name;
        DWORD ex_style, style;
        bool tool, minimize, maximize;
    } cases[] = {
        {"tool window with every box", WS_EX_TOOLWINDOW, WS_OVERLAPPEDWINDOW, true, false, false},
        {"tool window, caption only", WS_EX_TOOLWINDOW, WS_CAPTION | WS_SYSMENU, true, false, false},
        {"plain window", 0, WS_OVERLAPPEDWINDOW, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HWND h = CreateWindowEx(c.ex_style, "STATIC", "Werkzeuge", c.style, 0, 0, 200, 100, nullptr, nullptr, nullptr,
                                nullptr);
        ASSERT_NE(h, nullptr);
        const Qt::WindowFlags f = win32::testing::window_widget(h)->windowFlags();
        // Qt's window types share bits, and Qt::SplashScreen contains all those of Qt::Tool, so
        // the masked type is compared whole.
        EXPECT_EQ((f & Qt::WindowType_Mask) == Qt::Tool, c.tool);
        if (c.tool) {
            // This hint turns off Qt's default title bar hints, so title and close button must be
            // requested explicitly.
            EXPECT_TRUE(f.testFlag(Qt::CustomizeWindowHint));
            EXPECT_TRUE(f.testFlag(Qt::WindowTitleHint));
            EXPECT_TRUE(f.testFlag(Qt::WindowCloseButtonHint));
        }
        // WS_OVERLAPPEDWINDOW includes both boxes: the first row expects them dropped, the plain
        // window expects them kept.
        EXPECT_EQ(f.testFlag(Qt::WindowMinimizeButtonHint), c.minimize);
        EXPECT_EQ(f.testFlag(Qt::WindowMaximizeButtonHint), c.maximize);
        DestroyWindow(h);
        testkit::pump();
    }
}
