// Menu-bar keys from a real keyboard (xdotool through the X server): a
// letter that several titles share cycles among them, a letter of one title
// opens it, F10 and Alt alone select the bar. Runs with the display tests;
// skips without an X display or xdotool.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <sys/stat.h>

#include <cstdlib>
#include <functional>
#include <string>

#include <windows.h>

#include "testkit/window_input.h"
#include "win32/window_testing.h"

namespace {

bool have_x_and_xdotool() {
    const char* d = std::getenv("DISPLAY");
    if (!d || d[0] != ':') return false;
    std::string n(d + 1);
    n = n.substr(0, n.find('.'));
    struct stat st{};
    return stat(("/tmp/.X11-unix/X" + n).c_str(), &st) == 0 && std::system("command -v xdotool >/dev/null 2>&1") == 0;
}

// Pumps the layer and Qt until `done` holds (at most 3 s).
bool wait_for(const std::function<bool()>& done) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 3000) {
        testkit::pump();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (done()) return true;
    }
    return false;
}

// Real keys, as a user types them; the window's answer is pumped for a while.
void press(const std::string& keys) {
    ASSERT_EQ(std::system(("xdotool key --delay 30 " + keys).c_str()), 0) << keys;
}

LRESULT CALLBACK bar_proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) { return DefWindowProc(h, msg, wp, lp); }

TEST(MenuKeysOnScreen, ASharedLetterCyclesAndF10AndAltAloneSelectTheBar) {
    if (!have_x_and_xdotool()) GTEST_SKIP() << "no X display or no xdotool";
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    win32::ensure_application();
    if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "not on X";

    WNDCLASS wc{};
    wc.lpfnWndProc = bar_proc;
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = "MenuKeysOnScreen";
    ASSERT_NE(RegisterClass(&wc), 0);
    HMENU bar = CreateMenu();
    HMENU popups[4];
    const char* titles[] = {"&Ansicht", "&Bild", "&Anordnen", "&Hilfe"};
    for (int i = 0; i < 4; ++i) {
        popups[i] = CreatePopupMenu();
        AppendMenu(popups[i], MF_STRING, 100 + static_cast<UINT>(i), "ü&berlappend");
        if (i == 1) AppendMenu(bar, MF_SEPARATOR, 0, nullptr);
        AppendMenu(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(popups[i]), titles[i]);
    }
    HWND frame = CreateWindow("MenuKeysOnScreen", "Menu keys", WS_OVERLAPPEDWINDOW, 40, 40, 400, 200, nullptr, bar,
                              nullptr, nullptr);
    ASSERT_NE(frame, nullptr);
    ShowWindow(frame, SW_SHOW);
    UpdateWindow(frame);
    SetFocus(frame);
    QWidget* top = win32::testing::window_widget(frame);
    ASSERT_TRUE(wait_for([&] { return top->isVisible(); }));
    top->activateWindow();
    std::system(("xdotool windowfocus --sync " + std::to_string(top->winId()) + " 2>/dev/null").c_str());
    ASSERT_TRUE(wait_for([&] { return top->isActiveWindow(); }));
    auto selected = [&] { return win32::testing::menu_bar_selected_title(frame); };

    // Alt+A: Ansicht, Anordnen, Ansicht again; none opens.
    for (int want : {0, 2, 0}) {
        press("alt+a");
        EXPECT_TRUE(wait_for([&] { return selected() == want; })) << "selected " << selected() << ", want " << want;
        EXPECT_EQ(testkit::open_menu(), nullptr);
    }
    // B alone while the bar is selected: Bild's popup opens.
    press("b");
    EXPECT_TRUE(wait_for([&] { return testkit::open_menu() == popups[1]; }));
    EXPECT_EQ(selected(), -1);
    // Escape closes the popup and leaves its title marked; a second leaves the bar.
    press("Escape");
    EXPECT_TRUE(wait_for([&] { return testkit::open_menu() == nullptr; }));
    EXPECT_TRUE(wait_for([&] { return selected() == 1; })) << "selected " << selected();
    press("Escape");
    EXPECT_TRUE(wait_for([&] { return selected() == -1; })) << "selected " << selected();
    // Alt+H opens Hilfe at once.
    press("alt+h");
    EXPECT_TRUE(wait_for([&] { return testkit::open_menu() == popups[3]; }));
    press("Escape");
    EXPECT_TRUE(wait_for([&] { return testkit::open_menu() == nullptr; }));
    EXPECT_TRUE(wait_for([&] { return selected() == 3; })) << "selected " << selected();
    press("Escape");
    EXPECT_TRUE(wait_for([&] { return selected() == -1; })) << "selected " << selected();
    // F10 and Alt alone select the bar at its first title; again, they leave it.
    for (const char* key : {"F10", "alt"}) {
        SCOPED_TRACE(key);
        press(key);
        EXPECT_TRUE(wait_for([&] { return selected() == 0; }));
        press("Right");
        EXPECT_TRUE(wait_for([&] { return selected() == 1; }));
        press(key);
        EXPECT_TRUE(wait_for([&] { return selected() == -1; }));
    }
    // Down on a selected title opens its popup.
    press("F10 Left Down");
    EXPECT_TRUE(wait_for([&] { return testkit::open_menu() == popups[3]; }));
    press("Escape");
    wait_for([&] { return testkit::open_menu() == nullptr; });
    DestroyWindow(frame);
    testkit::pump();
}

}  // namespace
