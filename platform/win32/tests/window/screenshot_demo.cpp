// Under a real X display the demo window is an ordinary desktop window: a
// screenshot shows its menu bar, its controls and what WM_PAINT drew. Not
// part of the suite (it needs a display); run it by hand, for instance
//   DISPLAY_TEST_SHOTS=. xvfb-run -a ./win32_window_screenshot
// It skips when there is no X display. The screenshot is kept only in the
// folder DISPLAY_TEST_SHOTS names, as the display scripts keep theirs.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QSet>
#include <QTimer>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <windows.h>

#include "testkit/window_input.h"

namespace {

enum : int { CM_OPEN = 1001, CM_ABOUT = 1002, IDC_BUTTON = 10, IDC_EDIT, IDC_STATIC, IDC_LIST, IDC_COMBO, IDC_BAR, IDC_TRACK };

struct Control {
    const char* cls;
    const char* text;
    DWORD style;
    int id;
    RECT rc;
};
const Control kControls[] = {
    {"BUTTON", "Los", BS_PUSHBUTTON, IDC_BUTTON, {10, 10, 70, 34}},
    {"EDIT", "Hallo", WS_BORDER | ES_AUTOHSCROLL, IDC_EDIT, {80, 10, 180, 34}},
    {"STATIC", "Status", SS_LEFT, IDC_STATIC, {190, 10, 270, 30}},
    {"LISTBOX", "", LBS_NOTIFY | WS_BORDER, IDC_LIST, {10, 40, 110, 120}},
    {"COMBOBOX", "", CBS_DROPDOWNLIST, IDC_COMBO, {120, 40, 220, 64}},
    {"SCROLLBAR", "", SBS_HORZ, IDC_BAR, {10, 130, 160, 146}},
    {TRACKBAR_CLASS, "", 0, IDC_TRACK, {10, 150, 160, 180}},
};
const RECT kPainted{300, 150, 340, 190};

LRESULT CALLBACK frame_proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case WM_CREATE:
        for (const Control& c : kControls) {
            HWND w = CreateWindow(c.cls, c.text, WS_CHILD | WS_VISIBLE | c.style, c.rc.left, c.rc.top, c.rc.right - c.rc.left,
                                  c.rc.bottom - c.rc.top, h, reinterpret_cast<HMENU>(static_cast<std::intptr_t>(c.id)),
                                  nullptr, nullptr);
            if (c.id == IDC_LIST)
                for (const char* s : {"rot", "grün", "blau"}) SendMessage(w, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
            if (c.id == IDC_COMBO) {
                SendMessage(w, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("eins"));
                SendMessage(w, CB_SETCURSEL, 0, 0);
            }
        }
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(h, &ps);
        HBRUSH b = CreateSolidBrush(RGB(0, 128, 0));
        FillRect(dc, &kPainted, b);
        DeleteObject(b);
        EndPaint(h, &ps);
        return 0;
    }
    default: return DefWindowProc(h, msg, wp, lp);
    }
}

// The X server of $DISPLAY has a socket: without one Qt would abort instead of failing.
bool x_display_available() {
    const char* d = std::getenv("DISPLAY");
    if (!d || d[0] != ':') return d && *d;  // a remote display: trust it
    std::string n(d + 1);
    n = n.substr(0, n.find('.'));
    struct stat st{};
    return stat(("/tmp/.X11-unix/X" + n).c_str(), &st) == 0;
}

QImage grab_screen() { return QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32); }

int colours_in(const QImage& img, const RECT& r) {
    QSet<QRgb> seen;
    for (int y = std::max(0L, static_cast<long>(r.top)); y < std::min(static_cast<long>(img.height()), static_cast<long>(r.bottom)); ++y)
        for (int x = std::max(0L, static_cast<long>(r.left)); x < std::min(static_cast<long>(img.width()), static_cast<long>(r.right)); ++x)
            seen.insert(img.pixel(x, y) & 0xFFFFFF);
    return static_cast<int>(seen.size());
}

RECT screen_rect_of(HWND parent, const RECT& client) {
    POINT a{client.left, client.top}, b{client.right, client.bottom};
    ClientToScreen(parent, &a);
    ClientToScreen(parent, &b);
    return RECT{a.x, a.y, b.x, b.y};
}

TEST(DemoOnScreen, MenuBarControlsAndPaintShowInAScreenshot) {
    if (!x_display_available()) GTEST_SKIP() << "no X display (run under xvfb-run)";
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    win32::ensure_application();
    if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "not on X: " << QGuiApplication::platformName().toStdString();

    HMODULE module = win32::register_module("screenshotdemo");
    win32::register_menu(module, 1, {{"&Datei", 0, 0, {{"Ö&ffnen...", CM_OPEN, 0, {}}}}, {"&Hilfe", 0, 0, {{"&Info...", CM_ABOUT, 0, {}}}}});
    WNDCLASS wc{};
    wc.lpfnWndProc = frame_proc;
    wc.hInstance = module;
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszMenuName = MAKEINTRESOURCE(1);
    wc.lpszClassName = "ScreenshotFrame";
    ASSERT_NE(RegisterClass(&wc), 0);
    HWND frame = CreateWindow("ScreenshotFrame", "Demo", WS_OVERLAPPEDWINDOW, 40, 40, 400, 300, nullptr, nullptr, module, nullptr);
    ASSERT_NE(frame, nullptr);
    ShowWindow(frame, SW_SHOW);
    UpdateWindow(frame);

    // Wait until the server shows what WM_PAINT drew; the bound is for a hang only.
    RECT painted = screen_rect_of(frame, kPainted);
    QPoint probe((painted.left + painted.right) / 2, (painted.top + painted.bottom) / 2);
    QImage shot;
    QElapsedTimer t;
    t.start();
    do {
        testkit::pump();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        shot = grab_screen();
    } while (t.elapsed() < 60000 && (shot.isNull() || !shot.rect().contains(probe) || (shot.pixel(probe) & 0xFFFFFF) != 0x008000));
    ASSERT_FALSE(shot.isNull());
    if (const char* shots = std::getenv("DISPLAY_TEST_SHOTS"); shots && *shots) {
        const QString saved = QString::fromLocal8Bit(shots) + "/win32_window_screenshot.png";
        shot.save(saved);
        std::printf("screenshot: %s\n", saved.toLocal8Bit().constData());
    }
    ASSERT_TRUE(shot.rect().contains(probe));
    EXPECT_EQ(shot.pixel(probe) & 0xFFFFFF, 0x008000u) << "WM_PAINT's green square is on screen";

    // The menu bar: the band above the client area holds its texts.
    RECT client_on_screen = screen_rect_of(frame, RECT{0, 0, 1, 1});
    RECT window;
    GetWindowRect(frame, &window);
    int bar = GetSystemMetrics(SM_CYMENU);
    RECT menu_band{client_on_screen.left, client_on_screen.top - bar, client_on_screen.left + 120, client_on_screen.top};
    EXPECT_GT(bar, 0);
    EXPECT_GE(colours_in(shot, menu_band), 2) << "the menu bar shows its items";

    // Every control shows something other than a flat area.
    for (const Control& c : kControls) {
        SCOPED_TRACE(c.cls);
        EXPECT_GE(colours_in(shot, screen_rect_of(frame, c.rc)), 2);
    }
    // The plain background between the controls is one colour.
    EXPECT_EQ(colours_in(shot, screen_rect_of(frame, RECT{200, 120, 280, 140})), 1);
    DestroyWindow(frame);
    testkit::pump();
}

// The real font dialog: the font the user takes comes back as described by
// the dialog, without the width or angle the starting description had.
TEST(DemoOnScreen, TheFontDialogGivesBackTheTakenFontWithoutTheOldWidth) {
    if (!x_display_available()) GTEST_SKIP() << "no X display (run under xvfb-run)";
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    win32::ensure_application();
    if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "not on X: " << QGuiApplication::platformName().toStdString();
    LOGFONT lf{};
    std::strcpy(lf.lfFaceName, "Times Roman");
    lf.lfHeight = 20;
    lf.lfWidth = 8;
    lf.lfEscapement = 300;
    CHOOSEFONT cf{};
    cf.lStructSize = sizeof cf;
    cf.lpLogFont = &lf;
    cf.Flags = CF_INITTOLOGFONTSTRUCT | CF_SCREENFONTS;
    // The user takes the font the dialog offers.
    QTimer::singleShot(300, [] {
        if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) d->accept();
    });
    ASSERT_TRUE(ChooseFont(&cf));
    EXPECT_STREQ(lf.lfFaceName, "Liberation Serif");
    EXPECT_EQ(lf.lfWidth, 0);
    EXPECT_EQ(lf.lfEscapement, 0);
    EXPECT_LT(lf.lfHeight, 0);
}

}  // namespace
