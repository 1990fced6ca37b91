// Window icons: the class's or WM_SETICON's, shown by the window system; the
// first becomes the program's.
#include <gtest/gtest.h>

#include <QApplication>
#include <vector>

#include "win32/icon.h"
#include "win32/window.h"
#include "window/wm_internal.h"

namespace {

// Colour pixels are laid out blue, green, red, and the fourth byte stays 0. Opacity therefore has
// to come from the AND mask: one bit a pixel, 4 bytes a row for 32 rows, where a zero bit means
// opaque.
HICON solid_icon(BYTE r, BYTE g, BYTE b) {
    std::vector<BYTE> mask(4 * 32, 0), colour(32 * 32 * 4, 0);
    for (std::size_t i = 0; i < 32 * 32; ++i) colour[i * 4] = b, colour[i * 4 + 1] = g, colour[i * 4 + 2] = r;
    return CreateIcon(nullptr, 32, 32, 1, 32, mask.data(), colour.data());
}

// Samples the centre pixel of the host widget's icon. 0 stands for no picture and cannot be
// mistaken for a colour, because qRgb sets the alpha to 255.
QRgb shown(HWND hwnd, int size) {
    const QIcon icon = win32::wm::live(hwnd)->host->windowIcon();
    const QImage pic = icon.pixmap(size, size).toImage();
    return pic.isNull() ? 0 : pic.pixel(size / 2, size / 2);
}

LRESULT CALLBACK plain_proc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProc(h, m, w, l); }

}  // namespace

TEST(WindowIcons, FromTheClassThenWmSetIconLargeAndSmall) {
    HICON red = solid_icon(255, 0, 0), green = solid_icon(0, 255, 0), blue = solid_icon(0, 0, 255);
    WNDCLASS wc{};
    wc.lpfnWndProc = plain_proc;
    wc.hInstance = GetModuleHandle(nullptr);
    wc.hIcon = red;
    wc.lpszClassName = "IconTestFrame";
    ASSERT_TRUE(RegisterClass(&wc));
    HWND frame = CreateWindowEx(0, "IconTestFrame", "Frame", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr, nullptr,
                                wc.hInstance, nullptr);
    ASSERT_TRUE(frame);
    // WNDCLASS carries a single icon, so both sizes must come from it.
    EXPECT_EQ(shown(frame, 32), qRgb(255, 0, 0));
    EXPECT_EQ(shown(frame, 16), qRgb(255, 0, 0));
    // The program's own icon for the windows that have none.
    EXPECT_FALSE(QApplication::windowIcon().isNull());

    // WM_SETICON returns the icon it replaces. The class's icon does not count as one, hence 0 for
    // both sizes (1 is large, 0 small).
    EXPECT_EQ(SendMessage(frame, WM_SETICON, 1, reinterpret_cast<LPARAM>(green)), 0);
    EXPECT_EQ(SendMessage(frame, WM_SETICON, 0, reinterpret_cast<LPARAM>(blue)), 0);
    EXPECT_EQ(shown(frame, 32), qRgb(0, 255, 0));
    EXPECT_EQ(shown(frame, 16), qRgb(0, 0, 255));
    EXPECT_EQ(reinterpret_cast<HICON>(SendMessage(frame, WM_GETICON, 1, 0)), green);
    EXPECT_EQ(reinterpret_cast<HICON>(SendMessage(frame, WM_GETICON, 0, 0)), blue);
    // This also turns the large icon red again, which the check after the child's WM_SETICON
    // relies on.
    EXPECT_EQ(reinterpret_cast<HICON>(SendMessage(frame, WM_SETICON, 1, reinterpret_cast<LPARAM>(red))), green);

    // A child (an MDI child, say) keeps what it is given.
    HWND child = CreateWindowEx(0, "IconTestFrame", "", WS_CHILD, 0, 0, 20, 20, frame, nullptr, wc.hInstance, nullptr);
    ASSERT_TRUE(child);
    EXPECT_EQ(SendMessage(child, WM_SETICON, 1, reinterpret_cast<LPARAM>(blue)), 0);
    EXPECT_EQ(reinterpret_cast<HICON>(SendMessage(child, WM_GETICON, 1, 0)), blue);
    EXPECT_EQ(shown(frame, 32), qRgb(255, 0, 0));
    // Destroying the frame takes the child with it. A class can be unregistered only once its
    // windows are gone, and the icons go last because both refer to them.
    DestroyWindow(frame);
    UnregisterClass("IconTestFrame", wc.hInstance);
    for (HICON i : {red, green, blue}) DestroyIcon(i);
}
