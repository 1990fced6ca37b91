// Clicks as the window system delivers them: Qt itself decides from their
// time stamps whether the second one is a double click, while the layer
// queues each press and replays it into its controls in between.
#include <gtest/gtest.h>

#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

#include <windows.h>

#include "recorder.h"
#include "testkit/window_input.h"
#include "win32/window_testing.h"

// Qt's entry for mouse input from the window system (exported by QtGui).
Q_GUI_EXPORT void qt_handleMouseEvent(QWindow* window, const QPointF& local, const QPointF& global,
                                      Qt::MouseButtons state, Qt::MouseButton button, QEvent::Type type,
                                      Qt::KeyboardModifiers mods, int timestamp);

namespace {

// A click at client point (x, y) of a control at time `ms`, the layer's
// queue run after it as its loop would.
void SystemClick(HWND control, int x, int y, int ms) {
    QWidget* inner = win32::testing::control_widget(control);
    ASSERT_TRUE(inner);
    QWidget* top = inner->window();
    QWindow* window = top->windowHandle();
    ASSERT_TRUE(window);
    QPointF local = inner->mapTo(top, QPoint(x, y));
    QPointF global = top->mapToGlobal(local.toPoint());
    qt_handleMouseEvent(window, local, global, Qt::LeftButton, Qt::LeftButton, QEvent::MouseButtonPress,
                        Qt::NoModifier, ms);
    qt_handleMouseEvent(window, local, global, Qt::NoButton, Qt::LeftButton, QEvent::MouseButtonRelease,
                        Qt::NoModifier, ms + 10);
    testkit::pump();
}

TEST(SystemClicks, TwoQuickClicksOnAListBoxAreADoubleClick) {
    Recorder parent;
    HWND list = CreateWindow("LISTBOX", "", WS_CHILD | WS_VISIBLE | WS_BORDER | LBS_NOTIFY | LBS_HASSTRINGS, 10, 10,
                             200, 120, parent.hwnd, reinterpret_cast<HMENU>(7), nullptr, nullptr);
    for (const char* s : {"eins", "zwei", "drei"}) SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
    testkit::pump();
    // Two clicks 100 ms apart are a double click, 2 s apart two single ones.
    struct Case {
        int gap;
        int doubles;
    } cases[] = {{100, 1}, {2000, 0}};
    int at = 100000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gap);
        parent.notes.clear();
        SystemClick(list, 20, 8, at);
        SystemClick(list, 20, 8, at + c.gap);
        at += c.gap + 5000;
        EXPECT_EQ(c.doubles, parent.commands(7, LBN_DBLCLK));
        EXPECT_EQ(0, SendMessage(list, LB_GETCURSEL, 0, 0));
    }
}

}  // namespace
