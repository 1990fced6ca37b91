// Recorded beeps and the live-window counter.
#include <gtest/gtest.h>

#include <windows.h>

#include "testkit/screen_capture.h"
#include "win32/window_testing.h"

namespace {

// Checks that MessageBeep calls and the beep for an unmatched menu key reach the innermost live
// recorder, and that the count of live windows rises and falls with creation and destruction. The
// tests get their windows from one helper, which registers its class on the first call only, since
// a second registration under the same name would fail, and which makes a child window when given
// a parent.
HWND MakeWindow(HWND parent = nullptr) {
    static bool registered = false;
    if (!registered) {
        WNDCLASS wc{};
        wc.lpfnWndProc = DefWindowProc;
        wc.lpszClassName = "BeepTestWindow";
        RegisterClass(&wc);
        registered = true;
    }
    return CreateWindow("BeepTestWindow", "Fenster", parent ? WS_CHILD | WS_VISIBLE : WS_OVERLAPPEDWINDOW, 0, 0,
                        200, 100, parent, nullptr, nullptr, nullptr);
}

TEST(Beeps, MessageBeepAndTheLayersOwnBeepsAreRecorded) {
    testkit::RecordedBeeps beeps;
    EXPECT_TRUE(MessageBeep(MB_ICONEXCLAMATION));
    EXPECT_TRUE(MessageBeep(0xFFFFFFFF));
    HWND w = MakeWindow();
    // Alt + a letter that no menu has: the window beeps.
    SendMessage(w, WM_SYSCOMMAND, SC_KEYMENU, 'q');
    // The last entry, 0, comes from the Alt+q command; the first two are the arguments passed
    // above, in call order.
    EXPECT_EQ(beeps.beeps(), (std::vector<UINT>{MB_ICONEXCLAMATION, 0xFFFFFFFF, 0}));
    DestroyWindow(w);
}

TEST(Beeps, WithoutARecorderOffscreenNothingHappens) {
    EXPECT_TRUE(MessageBeep(MB_OK));
    testkit::RecordedBeeps beeps;
    {
        testkit::RecordedBeeps inner;
        MessageBeep(MB_ICONHAND);
        EXPECT_EQ(inner.beeps().size(), 1u);
    }
    MessageBeep(MB_ICONQUESTION);  // the outer recorder is back
    EXPECT_EQ(beeps.beeps(), (std::vector<UINT>{MB_ICONQUESTION}));
}

TEST(LiveWindows, CountFollowsCreationAndDestruction) {
    const int before = win32::windows_alive();
    HWND top = MakeWindow();
    HWND child = MakeWindow(top);
    ASSERT_TRUE(child);
    EXPECT_EQ(win32::windows_alive(), before + 2);
    DestroyWindow(top);  // the child goes with it
    EXPECT_EQ(win32::windows_alive(), before);
    EXPECT_FALSE(IsWindow(child));
}

}  // namespace
