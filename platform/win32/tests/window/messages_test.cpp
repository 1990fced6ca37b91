// Creation and destruction order, sending and posting, the queue and timers.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QKeyEvent>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <windows.h>

#include "testkit/clock.h"
#include "testkit/window_input.h"
#include "win32/window_testing.h"

namespace {

// Checks how a window layer built on Qt widgets delivers Win32 messages: what a window procedure
// gets, in which order, and what it no longer gets once its window is gone. A typical test creates
// windows whose procedure appends short strings to this log, acts through API calls or Qt events,
// pumps the queue and compares the strings. Procedures and tests share state through globals, so a
// test clears the log again after creating its windows when creation messages would be in the way.
// Timer tests put a virtual clock in place, advance it and then pump, since advancing alone
// delivers nothing.
std::vector<std::string> g_log;

// Called from WM_DESTROY and WM_NCDESTROY, so the caption must still be readable while the window
// is being taken down. A caption longer than 63 bytes would be cut; the ones logged here are far
// shorter.
std::string name_of(HWND h) {
    char buf[64];
    GetWindowText(h, buf, sizeof buf);
    return buf;
}

// Cases that break are logged and still get the default handling; cases that return are finished
// here. WM_NCCREATE has to reach DefWindowProc, because a zero result from it would stop the
// creation.
LRESULT CALLBACK logging_proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case WM_NCCREATE: g_log.push_back("nccreate"); break;
    case WM_CREATE: {
        auto* cs = reinterpret_cast<CREATESTRUCT*>(lp);
        g_log.push_back(std::string("create ") + (cs->lpszName ? cs->lpszName : ""));
        // A creation parameter of 1 is the tests' signal to refuse. It is checked after the log
        // entry, so a refused window still shows its "create" line; -1 makes CreateWindow return
        // null.
        if (cs->lpCreateParams == reinterpret_cast<void*>(1)) return -1;
        return 0;
    }
    // The low word of lParam is the client width and the high word its height, so a 50 by 40 child
    // logs "size 50x40".
    case WM_SIZE: g_log.push_back("size " + std::to_string(LOWORD(lp)) + "x" + std::to_string(HIWORD(lp))); break;
    case WM_DESTROY: g_log.push_back("destroy " + name_of(h)); break;
    case WM_NCDESTROY: g_log.push_back("ncdestroy " + name_of(h)); break;
    case WM_USER + 1: g_log.push_back("user1 " + std::to_string(wp)); return 0;
    case WM_USER + 2: g_log.push_back("user2 " + std::to_string(wp)); return 0;
    case WM_TIMER: g_log.push_back("timer " + std::to_string(wp)); return 0;
    case WM_MOUSELEAVE: g_log.push_back("mouseleave " + name_of(h)); return 0;
    default: break;
    }
    return DefWindowProc(h, msg, wp, lp);
}

// Registers the class on the first call and afterwards just returns its name, since registering
// the same name twice fails. Returning the name lets the call stand directly as the class argument
// of CreateWindow. A test that writes "LogWindow" itself must have called this before.
const char* register_logging_class() {
    static bool done = false;
    if (!done) {
        WNDCLASS wc{};
        wc.lpfnWndProc = logging_proc;
        // A system colour given in place of a brush is its index plus one, which keeps index 0
        // apart from a null brush.
        wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
        wc.lpszClassName = "LogWindow";
        EXPECT_NE(RegisterClass(&wc), 0);
        done = true;
    }
    return "LogWindow";
}

// Windows are destroyed after the test body even when an ASSERT leaves it early, so a test need
// not close its own. Window classes stay registered from test to test, which is why their
// registration is guarded by static flags.
class Messages : public ::testing::Test {
protected:
    void SetUp() override { g_log.clear(); }
    void TearDown() override { win32::testing::destroy_all_windows(); }
};

TEST_F(Messages, CreationRefusedWithMinusOne) {
    HWND h = CreateWindow(register_logging_class(), "refused", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr,
                          nullptr, reinterpret_cast<void*>(1));
    EXPECT_EQ(h, nullptr);
    // Fatal on purpose: the two lines after it index into the log.
    ASSERT_GE(g_log.size(), 2u);
    EXPECT_EQ(g_log[0], "nccreate");
    EXPECT_EQ(g_log[1], "create refused");
    // The refused window is destroyed at once.
    EXPECT_EQ(g_log.back(), "ncdestroy refused");
}

TEST_F(Messages, CreationSendsSizeAfterCreate) {
    HWND h = CreateWindow(register_logging_class(), "w", WS_CHILD | WS_VISIBLE, 0, 0, 50, 40,
                          CreateWindow(register_logging_class(), "top", WS_POPUP, 0, 0, 200, 200, nullptr, nullptr,
                                       nullptr, nullptr),
                          nullptr, nullptr, nullptr);
    ASSERT_NE(h, nullptr);
    // The parent is created while the arguments of the outer call are evaluated, so its own
    // messages come first in the log. The search for the size therefore starts at the child's
    // "create w" and cannot be satisfied by an earlier entry.
    auto it = std::find(g_log.begin(), g_log.end(), "create w");
    ASSERT_NE(it, g_log.end());
    EXPECT_NE(std::find(it, g_log.end(), "size 50x40"), g_log.end());
    RECT rc;
    GetClientRect(h, &rc);
    // The child has no border or caption, so its client area equals the size it was created with.
    EXPECT_EQ(rc.right, 50);
    EXPECT_EQ(rc.bottom, 40);
}

TEST_F(Messages, DestroyOrderParentThenChildrenThenNcDestroyUpwards) {
    // The tree is top with the children a and b, and a1 inside a. WM_DESTROY reaches a parent
    // before its children, WM_NCDESTROY after them, and the branch of a is finished before b
    // begins.
    const char* cls = register_logging_class();
    HWND top = CreateWindow(cls, "top", WS_OVERLAPPEDWINDOW, 0, 0, 200, 200, nullptr, nullptr, nullptr, nullptr);
    HWND a = CreateWindow(cls, "a", WS_CHILD, 0, 0, 10, 10, top, reinterpret_cast<HMENU>(1), nullptr, nullptr);
    HWND a1 = CreateWindow(cls, "a1", WS_CHILD, 0, 0, 5, 5, a, reinterpret_cast<HMENU>(2), nullptr, nullptr);
    HWND b = CreateWindow(cls, "b", WS_CHILD, 0, 0, 10, 10, top, reinterpret_cast<HMENU>(3), nullptr, nullptr);
    g_log.clear();
    EXPECT_TRUE(DestroyWindow(top));
    std::vector<std::string> want{"destroy top", "destroy a", "destroy a1", "ncdestroy a1", "ncdestroy a",
                                  "destroy b",   "ncdestroy b", "ncdestroy top"};
    EXPECT_EQ(g_log, want);
    // Handles of destroyed windows must still be fit to ask about: the queries answer false, and
    // destroying the top window a second time fails.
    for (HWND h : {top, a, a1, b}) EXPECT_FALSE(IsWindow(h));
    EXPECT_FALSE(IsWindowVisible(a));
    EXPECT_FALSE(DestroyWindow(top));
}

TEST_F(Messages, HandlesAreNeverReused) {
    const char* cls = register_logging_class();
    HWND first = CreateWindow(cls, "x", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    DestroyWindow(first);
    // Pumping lets the layer finish with the destroyed window before the next is created, which is
    // the moment a freed handle could otherwise be given out again.
    win32::testing::pump();
    HWND second = CreateWindow(cls, "y", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    EXPECT_NE(first, second);
    EXPECT_FALSE(IsWindow(first));
    // A stale handle is harmless to use: a send returns 0 without reaching a procedure, and a post
    // reports failure.
    EXPECT_EQ(SendMessage(first, WM_USER + 1, 0, 0), 0);
    EXPECT_FALSE(PostMessage(first, WM_USER + 1, 0, 0));
}

TEST_F(Messages, SendIsDirectPostIsQueuedInOrder) {
    HWND h = CreateWindow(register_logging_class(), "w", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    g_log.clear();
    PostMessage(h, WM_USER + 1, 1, 0);
    PostMessage(h, WM_USER + 1, 2, 0);
    // Sent after two posts, yet logged first: the send runs the procedure before it returns, while
    // the posted messages wait for the loop below.
    SendMessage(h, WM_USER + 2, 3, 0);
    ASSERT_EQ(g_log, std::vector<std::string>{"user2 3"});
    PostMessage(h, WM_USER + 2, 4, 0);
    // The quit request comes after the posted messages. GetMessage hands out user1 1, user1 2 and
    // user2 4 first, then returns 0 with WM_QUIT in m and the exit code 7 in wParam.
    PostQuitMessage(7);
    MSG m;
    while (GetMessage(&m, nullptr, 0, 0)) DispatchMessage(&m);
    EXPECT_EQ(m.message, WM_QUIT);
    EXPECT_EQ(m.wParam, 7u);
    std::vector<std::string> want{"user2 3", "user1 1", "user1 2", "user2 4"};
    EXPECT_EQ(g_log, want);
}

TEST_F(Messages, PeekFiltersByRangeAndKeepsWithoutRemove) {
    HWND h = CreateWindow(register_logging_class(), "w", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    PostMessage(h, WM_USER + 1, 1, 0);
    PostMessage(h, WM_USER + 2, 2, 0);
    MSG m;
    // The filter starts and ends at WM_USER + 2, so it reaches past the WM_USER + 1 message queued
    // ahead of it. With PM_NOREMOVE the message stays, the next call takes it, and the third finds
    // none.
    ASSERT_TRUE(PeekMessage(&m, nullptr, WM_USER + 2, WM_USER + 2, PM_NOREMOVE));
    EXPECT_EQ(m.wParam, 2u);
    ASSERT_TRUE(PeekMessage(&m, nullptr, WM_USER + 2, WM_USER + 2, PM_REMOVE));
    EXPECT_FALSE(PeekMessage(&m, nullptr, WM_USER + 2, WM_USER + 2, PM_REMOVE));
    // A range of 0 to 0 means no filter by message. The first message is still waiting, untouched
    // by the filtered calls.
    ASSERT_TRUE(PeekMessage(&m, h, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, WM_USER + 1);
}

// A handler that destroys its own window while messages for it wait.
LRESULT CALLBACK self_destroying_proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_USER + 1) {
        g_log.push_back("kill");
        DestroyWindow(h);
        return 0;
    }
    // An entry "late" would show that a message was delivered to a window already destroyed.
    if (msg == WM_USER + 2) g_log.push_back("late");
    return DefWindowProc(h, msg, wp, lp);
}

// A hidden 10 x 10 popup of a class of its own with the procedure `proc`.
HWND popup_of(const char* cls, WNDPROC proc) {
    WNDCLASS wc{};
    wc.lpfnWndProc = proc;
    wc.lpszClassName = cls;
    RegisterClass(&wc);
    return CreateWindow(cls, "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
}

TEST_F(Messages, DestroyInsideHandlerDropsLaterMessages) {
    HWND h = popup_of("SelfDestroy", self_destroying_proc);
    // Both messages are in the queue before the first is handled. Handling it destroys the window,
    // so the second has to be dropped and the log ends at "kill".
    PostMessage(h, WM_USER + 1, 0, 0);
    PostMessage(h, WM_USER + 2, 0, 0);
    win32::testing::pump();
    EXPECT_EQ(g_log, std::vector<std::string>{"kill"});
    EXPECT_FALSE(IsWindow(h));
}

// A batch inside one handler: each round opens a window with a child and
// closes the previous one; the closed windows wait for the handler to end,
// but without their pixels.
LRESULT CALLBACK batch_proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_USER + 3) {
        HWND previous = nullptr;
        for (int i = 0; i < 5; ++i) {
            // The windows are visible and of a fair size, so that there are pixels to give back
            // when they are closed.
            HWND w = CreateWindow(register_logging_class(), "b", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300, nullptr,
                                  nullptr, nullptr, nullptr);
            CreateWindow(register_logging_class(), "c", WS_CHILD | WS_VISIBLE, 0, 0, 300, 200, w, nullptr, nullptr,
                         nullptr);
            // Destroying the window takes its child with it, so one call adds two dead windows.
            if (previous) DestroyWindow(previous);
            previous = w;
        }
        DestroyWindow(previous);
        // Counted while the handler is still running, before a pump can delete anything. Five
        // rounds of a window and its child make 10 dead windows, and they must hold 0 bytes.
        g_log.push_back("dead " + std::to_string(win32::testing::dead_windows()) + " holding " +
                        std::to_string(win32::testing::dead_window_pixel_bytes()));
        return 0;
    }
    return DefWindowProc(h, msg, wp, lp);
}

TEST_F(Messages, WindowsClosedInsideAHandlerGiveTheirPixelsBackAtOnce) {
    HWND h = popup_of("Batch", batch_proc);
    SendMessage(h, WM_USER + 3, 0, 0);
    // Searched for rather than compared, because the windows of the batch write their creation and
    // destruction into the same log.
    EXPECT_NE(std::find(g_log.begin(), g_log.end(), "dead 10 holding 0"), g_log.end());
    win32::testing::pump();
    EXPECT_EQ(win32::testing::dead_windows(), 0u);
}

TEST_F(Messages, PumpDeletesTheWidgetsOfDestroyedWindows) {
    HWND h = CreateWindow(register_logging_class(), "w", WS_POPUP | WS_VISIBLE, 0, 0, 40, 30, nullptr, nullptr, nullptr,
                          nullptr);
    HWND c = CreateWindow(register_logging_class(), "c", WS_CHILD | WS_VISIBLE, 0, 0, 20, 20, h, nullptr, nullptr,
                          nullptr);
    // A QPointer does not own the widget and turns null when the widget is deleted, so it can be
    // asked safely afterwards.
    QPointer<QWidget> top = win32::testing::window_widget(h), child = win32::testing::window_widget(c);
    // Both must exist first; otherwise the null checks at the end would pass without a deletion.
    ASSERT_TRUE(top && child);
    DestroyWindow(h);
    win32::testing::pump();
    EXPECT_TRUE(top.isNull());
    EXPECT_TRUE(child.isNull());
}

// Hiding a child that holds the focus gives the focus to its parent, in
// the window system and in Qt, where the parent's keys then arrive; a hidden
// child without the focus leaves it where it is.
TEST_F(Messages, HidingTheFocusedChildGivesTheFocusToItsParent) {
    HWND top = CreateWindow(register_logging_class(), "top", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 200,
                            nullptr, nullptr, nullptr, nullptr);
    // The class can be named directly because the call for the top window has just registered it.
    HWND box = CreateWindow("LogWindow", "box", WS_CHILD | WS_VISIBLE, 0, 0, 200, 100, top, nullptr, nullptr, nullptr);
    HWND other = CreateWindow("LogWindow", "other", WS_CHILD | WS_VISIBLE, 0, 100, 200, 50, top, nullptr, nullptr,
                              nullptr);
    // The edit control sits two levels down. Hiding box later hides the focused control through
    // its parent, and the focus must then go to the parent of box, not to box itself.
    HWND edit = CreateWindow("EDIT", "", WS_CHILD | WS_VISIBLE, 0, 0, 100, 20, box, nullptr, nullptr, nullptr);
    QWidget* topWidget = win32::testing::window_widget(top);
    ASSERT_TRUE(topWidget && win32::testing::control_widget(edit));
    SetFocus(edit);
    ASSERT_EQ(GetFocus(), edit);
    // The focus is kept twice, as a window handle and as the focus widget of Qt. The two are
    // compared after each step because keys follow the one in Qt.
    ASSERT_EQ(topWidget->focusWidget(), win32::testing::control_widget(edit));

    ShowWindow(other, SW_HIDE);
    EXPECT_EQ(GetFocus(), edit);
    EXPECT_EQ(topWidget->focusWidget(), win32::testing::control_widget(edit));
    ShowWindow(box, SW_HIDE);
    EXPECT_EQ(GetFocus(), top);
    EXPECT_EQ(topWidget->focusWidget(), topWidget);
}

// Alt+F4 closes the top-level window, wherever the focus is in it; F4
// alone and other top-levels are left alone.
TEST_F(Messages, AltF4ClosesTheTopLevelWindowOfTheFocus) {
    struct Case {
        const char* name;
        int focus;  // 0 the top-level, 1 a child window, 2 an edit control inside that child
        UINT modifiers;
        bool closes;
    } cases[] = {
        {"top-level", 0, testkit::kAlt, true},
        {"child window", 1, testkit::kAlt, true},
        {"edit control in a child", 2, testkit::kAlt, true},
        {"F4 without Alt", 1, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HWND top = CreateWindow(register_logging_class(), "top", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 200,
                                nullptr, nullptr, nullptr, nullptr);
        // A second top-level window, created after the first, shows that the one to close is found
        // from the focus and not from the order of creation.
        HWND other = CreateWindow("LogWindow", "other", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 320, 0, 300, 200, nullptr,
                                  nullptr, nullptr, nullptr);
        HWND child = CreateWindow("LogWindow", "child", WS_CHILD | WS_VISIBLE, 0, 0, 200, 100, top, nullptr, nullptr,
                                  nullptr);
        HWND edit = CreateWindow("EDIT", "", WS_CHILD | WS_VISIBLE, 0, 0, 100, 20, child, nullptr, nullptr, nullptr);
        HWND focus = c.focus == 0 ? top : c.focus == 1 ? child : edit;
        SetFocus(focus);
        ASSERT_EQ(GetFocus(), focus);
        g_log.clear();
        testkit::key(focus, VK_F4, c.modifiers);
        // A dead handle is how closing is noticed: WM_CLOSE is not logged, and its default
        // handling destroys the window.
        EXPECT_EQ(IsWindow(top) == FALSE, c.closes);
        EXPECT_TRUE(IsWindow(other));
        // The cases use the same captions and one of them leaves its window open, so the next case
        // starts from an empty desktop.
        win32::testing::destroy_all_windows();
    }
}

// Keys that arrive in one burst, before the program looks at the first:
// while it handles each, GetKeyState gives the state of that key's making,
// so Ctrl+A is still the accelerator when Ctrl is up already; the layer's
// own view (GetAsyncKeyState) and GetKeyState once the queue is empty give
// the state now.
std::vector<std::string> g_keys_seen;
// Logs the A key, characters and commands. A key is down when its state is negative, as the high
// bit of the 16-bit result is the sign. The entry for A holds both views: GetKeyState for the
// moment the key was made, GetAsyncKeyState for now.
LRESULT CALLBACK key_state_proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case WM_KEYDOWN:
        if (wp == 'A')
            g_keys_seen.push_back(std::string("A ctrl ") + (GetKeyState(VK_CONTROL) < 0 ? "down" : "up") + ", now " +
                                  (GetAsyncKeyState(VK_CONTROL) < 0 ? "down" : "up"));
        return 0;
    case WM_CHAR: g_keys_seen.push_back("char " + std::to_string(wp)); return 0;
    case WM_COMMAND: g_keys_seen.push_back("command " + std::to_string(LOWORD(wp))); return 0;
    default: return DefWindowProc(h, msg, wp, lp);
    }
}

// A key's state is the key's own, whichever window hears it: one released
// while a window that is not the layer's had the keys (the help viewer, a
// file dialog) is up, and so is every key held when a window or the program
// loses the keyboard, whose release another gets. Toggles stay.
TEST_F(Messages, KeysReleasedElsewhereOrHeldWhenTheKeyboardGoesAreUp) {
    HWND top = CreateWindow("STATIC", "keys", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 200, nullptr, nullptr,
                            nullptr, nullptr);
    SetFocus(top);
    QWidget* host = win32::testing::window_widget(top);
    ASSERT_TRUE(host);
    QWidget other;  // a window of the program that is not the layer's
    other.show();
    QCoreApplication::processEvents();  // its showing and activation done
    // Delivers the event to the given object at once, past the choice Qt would make by focus, so a
    // case can decide which window hears the key.
    const auto send = [](QObject* to, QEvent::Type type, int key) {
        QKeyEvent ev(type, key, Qt::NoModifier);
        QCoreApplication::sendEvent(to, &ev);
    };
    // GetKeyState follows the messages taken from the queue, so the queue is emptied before it is
    // read. Without this it would still give the state from before the key event.
    const auto drain = [] {
        MSG m;
        while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&m);
    };
    // The two functions run in order with the queue drained after each: press brings the key down,
    // lose takes it away by a release elsewhere or by loss of the keyboard. They capture the
    // windows of the test by reference and are called while those still exist.
    struct Case {
        const char* what;
        int key, vk;
        std::function<void()> press, lose;
        bool down_before;  // the layer sees the key held before it goes
    };
    const Case cases[] = {
        {"released in another window", Qt::Key_F1, VK_F1, [&] { send(host, QEvent::KeyPress, Qt::Key_F1); },
         [&] { send(&other, QEvent::KeyRelease, Qt::Key_F1); }, true},
        {"held as the window loses the keys", Qt::Key_F1, VK_F1, [&] { send(host, QEvent::KeyPress, Qt::Key_F1); },
         [&] {
             QEvent ev(QEvent::WindowDeactivate);
             QCoreApplication::sendEvent(host, &ev);
         },
         true},
        {"held as the program loses the keys", Qt::Key_CapsLock, VK_CAPITAL,
         [&] { send(host, QEvent::KeyPress, Qt::Key_CapsLock); },
         [&] {
             // Goes to the application object instead of a window, since it is the program as a
             // whole that loses the keyboard.
             QEvent ev(QEvent::ApplicationDeactivate);
             QCoreApplication::sendEvent(QCoreApplication::instance(), &ev);
         },
         true},
        {"pressed and released in another window", Qt::Key_F1, VK_F1,
         [&] { send(&other, QEvent::KeyPress, Qt::Key_F1); },
         [&] { send(&other, QEvent::KeyRelease, Qt::Key_F1); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The low bit is the toggle, which flips with a press and not with a release. It is
        // remembered and compared, not assumed to be 0, because earlier presses of the same key
        // may have left it set.
        const bool toggled_before = (GetKeyState(c.vk) & 1) != 0;
        c.press();
        drain();
        EXPECT_EQ(GetAsyncKeyState(c.vk) < 0, c.down_before);
        EXPECT_EQ(GetKeyState(c.vk) < 0, c.down_before);
        c.lose();
        drain();
        // Losing the key must clear its down state in both views, without a release having reached
        // the host window.
        EXPECT_GE(GetAsyncKeyState(c.vk), 0);
        EXPECT_GE(GetKeyState(c.vk), 0);
        EXPECT_NE((GetKeyState(c.vk) & 1) != 0, toggled_before);  // one press: toggled once
        // The next press is a first one, not a repeat of a key held.
        send(host, QEvent::KeyPress, c.key);
        MSG m{};
        ASSERT_TRUE(PeekMessage(&m, top, WM_KEYDOWN, WM_KEYDOWN, PM_REMOVE));
        // Bit 30 of lParam tells whether the key was down before this message. Were the key still
        // counted as held, the bit would be set and the press would look like a repeat.
        EXPECT_EQ(m.lParam & (1 << 30), 0);
        EXPECT_LT(GetKeyState(c.vk), 0);
        // Brings the key up again, so that a following case with the same key starts from the
        // released state.
        send(host, QEvent::KeyRelease, c.key);
        drain();
        EXPECT_GE(GetKeyState(c.vk), 0);
    }
}

TEST_F(Messages, KeysOfABurstAreHandledWithTheStateOfTheirMaking) {
    WNDCLASS wc{};
    wc.lpfnWndProc = key_state_proc;
    wc.lpszClassName = "KeyStateWindow";
    RegisterClass(&wc);
    HWND top = CreateWindow("KeyStateWindow", "keys", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 200, nullptr,
                            nullptr, nullptr, nullptr);
    SetFocus(top);
    // Matches the virtual key A with Ctrl down; its id 77 comes back in the low word of
    // WM_COMMAND.
    ACCEL accel{FVIRTKEY | FCONTROL, 'A', 77};
    HACCEL table = CreateAcceleratorTable(&accel, 1);
    QWidget* widget = win32::testing::window_widget(top);
    ASSERT_TRUE(widget && table);
    // Captures widget by reference. Assigning the edit control's widget further down therefore
    // redirects the same function to it.
    const auto send = [&](QEvent::Type type, int key, Qt::KeyboardModifiers m, const QString& text) {
        QKeyEvent ev(type, key, m, text);
        QCoreApplication::sendEvent(widget, &ev);
    };
    g_keys_seen.clear();
    // The four events are queued before the loop reads the first, so Ctrl is already up by the
    // time A is looked at.
    send(QEvent::KeyPress, Qt::Key_Control, Qt::ControlModifier, {});
    // Ctrl with a letter carries a control character as its text: A is 65, less 64 gives 1.
    send(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier, QString(QChar(1)));
    send(QEvent::KeyRelease, Qt::Key_A, Qt::ControlModifier, QString(QChar(1)));
    send(QEvent::KeyRelease, Qt::Key_Control, Qt::NoModifier, {});
    MSG m;
    while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
        // A message taken by the accelerator must go no further. Translating and dispatching it as
        // well would add an entry for A and "char 1" to the expected "command 77".
        if (TranslateAccelerator(top, table, &m)) continue;
        TranslateMessage(&m);
        DispatchMessage(&m);
    }
    EXPECT_EQ(g_keys_seen, std::vector<std::string>{"command 77"});

    // A key handled without the accelerator sees Ctrl down too, and types no letter.
    g_keys_seen.clear();
    send(QEvent::KeyPress, Qt::Key_Control, Qt::ControlModifier, {});
    send(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier, QString(QChar(1)));
    send(QEvent::KeyRelease, Qt::Key_A, Qt::ControlModifier, QString(QChar(1)));
    send(QEvent::KeyRelease, Qt::Key_Control, Qt::NoModifier, {});
    // The same burst without the accelerator table. TranslateMessage turns the A into WM_CHAR with
    // the value 1, which follows the key itself in the log.
    while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&m);
        DispatchMessage(&m);
    }
    EXPECT_EQ(g_keys_seen, (std::vector<std::string>{"A ctrl down, now up", "char 1"}));
    EXPECT_GE(GetKeyState(VK_CONTROL), 0);
    DestroyAcceleratorTable(table);

    // An edit control's shortcut, replayed to it, keeps its Ctrl: Ctrl+A
    // selects all, and the x typed after it replaces the text.
    HWND edit = CreateWindow("EDIT", "alt", WS_CHILD | WS_VISIBLE, 0, 0, 100, 20, top, nullptr, nullptr, nullptr);
    SetFocus(edit);
    // From here on the keys go to the edit control, whose text "alt" is there to be replaced.
    widget = win32::testing::control_widget(edit);
    ASSERT_TRUE(widget);
    send(QEvent::KeyPress, Qt::Key_Control, Qt::ControlModifier, {});
    send(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier, QString(QChar(1)));
    send(QEvent::KeyRelease, Qt::Key_A, Qt::ControlModifier, QString(QChar(1)));
    send(QEvent::KeyRelease, Qt::Key_Control, Qt::NoModifier, {});
    send(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, "x");
    send(QEvent::KeyRelease, Qt::Key_X, Qt::NoModifier, "x");
    while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&m);
        DispatchMessage(&m);
    }
    char text[16] = {};
    GetWindowText(edit, text, sizeof text);
    // Had Ctrl+A not selected the text, or had it typed a letter, more than the x would be left.
    EXPECT_STREQ(text, "x");
}

TEST_F(Messages, RegisteredMessagesShareIdsByName) {
    // The first two names differ in case alone and must share an id, while the third gets its own.
    // Registered messages lie between 0xC000 and 0xFFFF, and a null name yields 0, which stands
    // for failure.
    UINT a = RegisterWindowMessage("UM_DROPTHUMBNAIL");
    UINT b = RegisterWindowMessage("um_dropthumbnail");
    UINT c = RegisterWindowMessage("commdlg_LBSelChangedNotify");
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    EXPECT_GE(a, 0xC000u);
    EXPECT_LE(c, 0xFFFFu);
    EXPECT_EQ(RegisterWindowMessage(nullptr), 0u);
}

TEST_F(Messages, TimersTickOnTheVirtualClock) {
    testkit::VirtualClock clock;
    HWND h = CreateWindow(register_logging_class(), "w", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    g_log.clear();
    ASSERT_EQ(SetTimer(h, 784, 1000, nullptr), 784u);
    ASSERT_EQ(SetTimer(h, 2, 100, nullptr), 2u);
    // Setting a timer does not count as a tick: with the clock unmoved, neither one is due.
    win32::testing::pump();
    EXPECT_TRUE(g_log.empty());
    clock.advance(100);
    win32::testing::pump();
    EXPECT_EQ(g_log, std::vector<std::string>{"timer 2"});
    // Ticks missed while the queue was busy coalesce into one.
    clock.advance(950);
    win32::testing::pump();
    EXPECT_EQ(std::count(g_log.begin(), g_log.end(), "timer 2"), 2);
    EXPECT_EQ(std::count(g_log.begin(), g_log.end(), "timer 784"), 1);
    EXPECT_TRUE(KillTimer(h, 2));
    // The second call fails because the timer is already gone.
    EXPECT_FALSE(KillTimer(h, 2));
    // At 2050 timer 784 is due for its second tick, while the killed timer 2 stays at two.
    clock.advance(1000);
    win32::testing::pump();
    EXPECT_EQ(std::count(g_log.begin(), g_log.end(), "timer 2"), 2);
    EXPECT_EQ(std::count(g_log.begin(), g_log.end(), "timer 784"), 2);
    // Destroying the window ends its timers.
    DestroyWindow(h);
    // Long enough for five more ticks of timer 784, had it outlived its window.
    clock.advance(5000);
    win32::testing::pump();
    EXPECT_EQ(std::count(g_log.begin(), g_log.end(), "timer 784"), 2);
}

TEST_F(Messages, TimersBelowTenMillisecondsTickEveryTen) {
    testkit::VirtualClock clock;
    HWND h = CreateWindow(register_logging_class(), "w", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    // The three periods must behave alike: nothing at 9 ms, a tick at 10, and still one at 19.
    for (UINT ms : {0u, 1u, 9u}) {
        SCOPED_TRACE(ms);
        g_log.clear();
        ASSERT_EQ(SetTimer(h, 5, ms, nullptr), 5u);
        win32::testing::pump();
        clock.advance(9);
        win32::testing::pump();
        EXPECT_TRUE(g_log.empty());
        clock.advance(1);
        win32::testing::pump();
        EXPECT_EQ(g_log, std::vector<std::string>{"timer 5"});
        clock.advance(9);
        win32::testing::pump();
        EXPECT_EQ(g_log.size(), 1u);  // the next tick is 10 ms later again
        // The same id is set again in the next round, which must count from its own start.
        KillTimer(h, 5);
    }
    DestroyWindow(h);
}

int g_thread_ticks = 0;
// Takes the place of a window procedure: a timer set with a callback runs it when its message is
// dispatched.
void CALLBACK thread_timer(HWND, UINT, UINT_PTR, DWORD) { ++g_thread_ticks; }

TEST_F(Messages, ThreadTimerCallsItsProcedure) {
    testkit::VirtualClock clock;
    g_thread_ticks = 0;
    // Without a window the id passed in is ignored and a new one is returned. That value has to be
    // kept, as KillTimer needs it.
    UINT_PTR id = SetTimer(nullptr, 0, 0, thread_timer);
    ASSERT_NE(id, 0u);
    clock.advance(10);  // 0 ms means the 10 ms minimum
    win32::testing::pump();
    EXPECT_GE(g_thread_ticks, 1);
    KillTimer(nullptr, id);
    // Taken after the kill, so the comparison is about later ticks and does not depend on how many
    // came before.
    int seen = g_thread_ticks;
    clock.advance(10);
    win32::testing::pump();
    EXPECT_EQ(g_thread_ticks, seen);
}

// BeginPaint marks the window as painted. Without it the area would stay invalid and WM_PAINT
// would come again and again. Other messages go on to logging_proc, so timers and posted messages
// would show in the log if they were delivered.
LRESULT CALLBACK painting_proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_PAINT) {
        g_log.push_back("paint");
        PAINTSTRUCT ps;
        BeginPaint(h, &ps);
        EndPaint(h, &ps);
        return 0;
    }
    return logging_proc(h, msg, wp, lp);
}

// What reaches a window after a wait: the queue is drained by hand.
std::vector<UINT> drain_queue() {
    // Messages are collected without being dispatched, so the procedure does not see them.
    // WM_PAINT is the exception: it is made anew while an area is invalid, so merely taking it
    // would keep the loop from ending.
    std::vector<UINT> seen;
    MSG m;
    while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE))
        if (m.message != WM_PAINT) seen.push_back(m.message);
        else DispatchMessage(&m);
    return seen;
}

TEST_F(Messages, WaitDroppingInputPaintsKeepsPostedAndDropsInput) {
    static bool registered = false;
    if (!registered) {
        WNDCLASS wc{};
        wc.lpfnWndProc = painting_proc;
        wc.lpszClassName = "PaintLogWindow";
        ASSERT_NE(RegisterClass(&wc), 0);
        registered = true;
    }
    struct Case {
        int ahead;  // the deadline, from now
        std::vector<DWORD> sleeps;
    };
    // A deadline ahead, one that is now, and one already past; the last two must not sleep at all.
    for (const Case& c : {Case{4000, {4000}}, Case{0, {}}, Case{-5, {}}}) {
        SCOPED_TRACE(c.ahead);
        testkit::VirtualClock clock;
        HWND h = CreateWindow("PaintLogWindow", "w", WS_POPUP | WS_VISIBLE, 0, 0, 40, 30, nullptr, nullptr, nullptr,
                              nullptr);
        ASSERT_NE(h, nullptr);
        // Gets the paint of the first showing out of the way, so the "paint" expected later comes
        // from InvalidateRect.
        win32::testing::pump();
        ASSERT_EQ(SetTimer(h, 7, 1000, nullptr), 7u);
        g_log.clear();
        InvalidateRect(h, nullptr, TRUE);
        // Mouse, key, character and title-bar input is mixed with one posted message, which sits
        // in the middle so that dropping its neighbours must leave it in place.
        PostMessage(h, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 3));
        PostMessage(h, WM_USER + 1, 5, 0);
        PostMessage(h, WM_KEYDOWN, VK_SPACE, 0);
        PostMessage(h, WM_CHAR, ' ', 0);
        PostMessage(h, WM_NCLBUTTONDOWN, 2, 0);
        const DWORD start = GetTickCount();
        // The sum is unsigned: -5 becomes 4294967291, and adding it wraps round to five
        // milliseconds before start.
        win32::wait_dropping_input(start + static_cast<DWORD>(c.ahead));
        EXPECT_EQ(clock.sleeps(), c.sleeps);
        // A deadline in the past leaves the clock where it was; it is not turned back.
        EXPECT_EQ(GetTickCount(), start + static_cast<DWORD>(std::max(c.ahead, 0)));
        // Painted during the wait; the timer and the posted message waited.
        EXPECT_EQ(g_log, std::vector<std::string>{"paint"});
        const std::vector<UINT> left = drain_queue();
        EXPECT_EQ(std::count(left.begin(), left.end(), static_cast<UINT>(WM_USER + 1)), 1);
        // The wait of 4000 ms spans four periods of the timer, but the missed ticks are joined
        // into one message. With no time passed there is none.
        EXPECT_EQ(std::count(left.begin(), left.end(), static_cast<UINT>(WM_TIMER)), c.ahead >= 1000 ? 1 : 0);
        for (UINT dropped : {WM_LBUTTONDOWN, WM_KEYDOWN, WM_CHAR, WM_NCLBUTTONDOWN})
            EXPECT_EQ(std::count(left.begin(), left.end(), dropped), 0) << dropped;
        DestroyWindow(h);
    }
}

TEST_F(Messages, WaitDroppingInputWaitsInRealTimeOnTheBuiltInClock) {
    // No virtual clock is set up here, so real time passes. The difference is taken unsigned,
    // which stays right if the tick count wraps, and has no upper bound because a busy machine may
    // wake late.
    const DWORD start = GetTickCount();
    win32::wait_dropping_input(start + 30);
    EXPECT_GE(GetTickCount() - start, 30u);
}

TEST_F(Messages, GetWindowTextCopiesSizeMinusOne) {
    HWND h = CreateWindow(register_logging_class(), "Hallo Welt", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr,
                          nullptr);
    char buf[6] = "xxxxx";
    // The size counts the terminator: 6 bytes hold the five letters of "Hallo" and the zero, and
    // the result is 5.
    EXPECT_EQ(GetWindowText(h, buf, 6), 5);
    EXPECT_STREQ(buf, "Hallo");
    // One byte has room for the terminator alone. The buffer still holds "Hallo" from before, so
    // the empty string shows that the zero was written.
    EXPECT_EQ(GetWindowText(h, buf, 1), 0);
    EXPECT_STREQ(buf, "");
    EXPECT_EQ(GetWindowTextLength(h), 10);
    // Text outside ASCII has to come back byte for byte as it was set.
    SetWindowText(h, "Größe");
    char big[32];
    GetWindowText(h, big, sizeof big);
    EXPECT_STREQ(big, "Größe");
}

}  // namespace

namespace {

// TrackMouseEvent: one WM_MOUSELEAVE when the mouse goes on to another
// window, none without asking again; at once when the mouse is elsewhere.
TEST_F(Messages, MouseLeaveComesOnceAfterTrackingAsked) {
    // Needed before the windows below, which name the class directly.
    register_logging_class();
    HWND top = CreateWindow("LogWindow", "top", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 200, nullptr, nullptr,
                            nullptr, nullptr);
    HWND a = CreateWindow("LogWindow", "a", WS_CHILD | WS_VISIBLE, 0, 0, 100, 100, top, nullptr, nullptr, nullptr);
    HWND b = CreateWindow("LogWindow", "b", WS_CHILD | WS_VISIBLE, 120, 0, 100, 100, top, nullptr, nullptr, nullptr);
    // Picks the leave entries out of a log that also holds creation and size messages; finding the
    // word at position 0 makes it a prefix test.
    auto leaves = [] {
        std::vector<std::string> out;
        for (const std::string& l : g_log)
            if (l.rfind("mouseleave", 0) == 0) out.push_back(l);
        return out;
    };
    testkit::mouse_move(a, 10, 10);
    TRACKMOUSEEVENT track{sizeof track, TME_LEAVE, a, 0};
    EXPECT_TRUE(TrackMouseEvent(&track));
    testkit::mouse_move(a, 20, 20);
    testkit::pump();
    EXPECT_TRUE(leaves().empty());  // still over it
    // The mouse leaves a twice, but the first leave uses up the request, so one message is
    // expected.
    testkit::mouse_move(b, 10, 10);
    testkit::mouse_move(a, 10, 10);
    testkit::mouse_move(b, 10, 10);
    testkit::pump();
    EXPECT_EQ(leaves(), (std::vector<std::string>{"mouseleave a"}));
    g_log.clear();
    // The request names a while the mouse is over b. There is no leaving to wait for, so the
    // message comes with the next pump.
    EXPECT_TRUE(TrackMouseEvent(&track));  // the mouse is over b
    testkit::pump();
    EXPECT_EQ(leaves(), (std::vector<std::string>{"mouseleave a"}));
    g_log.clear();
    testkit::mouse_move(a, 10, 10);
    TrackMouseEvent(&track);
    // Cancelling uses the same structure and window with TME_CANCEL added, and the move to b then
    // goes unreported.
    track.dwFlags = TME_LEAVE | TME_CANCEL;
    TrackMouseEvent(&track);
    testkit::mouse_move(b, 10, 10);
    testkit::pump();
    EXPECT_TRUE(leaves().empty());  // cancelled
}

}  // namespace

namespace {

// A timer whose every tick takes longer than its period is always due; input
// and paints still come before its next tick, as on Windows.
struct BusyTimer {
    // Points to the clock of the running round and must be set before the first tick, which
    // advances it.
    testkit::VirtualClock* clock = nullptr;
    QEventLoop* loop = nullptr;  // the loop to leave when done, else WM_QUIT
    int ticks = 0;
    std::vector<std::string> log;
};
// Replaced by a fresh value for each kind of loop, so ticks and log start empty.
BusyTimer g_busy;

constexpr int kInputTick = 3;  // the tick during which the user acts
constexpr int kLastTick = 40;

LRESULT CALLBACK busy_proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case WM_TIMER:
        g_busy.log.push_back("timer");
        // On return the next tick is already overdue by 15 ms, so the timer competes with whatever
        // else is waiting.
        g_busy.clock->advance(25);  // the tick's work outlasts the 10 ms period
        if (++g_busy.ticks == kInputTick) {
            InvalidateRect(h, nullptr, FALSE);
            // Posted, not sent, so the key waits in Qt's own queue until the loop fetches it
            // instead of arriving inside this tick. Qt deletes the event after delivery.
            QCoreApplication::postEvent(win32::testing::window_widget(h),
                                        new QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a"));
        }
        // Ends the run by the means the current loop understands: quit for a Qt loop, WM_QUIT for
        // a loop that fetches messages itself.
        if (g_busy.ticks == kLastTick) {
            KillTimer(h, 1);
            if (g_busy.loop) g_busy.loop->quit();
            else PostQuitMessage(0);
        }
        return 0;
    case WM_PAINT: {
        g_busy.log.push_back("paint");
        PAINTSTRUCT ps;
        BeginPaint(h, &ps);
        EndPaint(h, &ps);
        return 0;
    }
    case WM_KEYDOWN: g_busy.log.push_back("key"); return 0;
    default: return DefWindowProc(h, msg, wp, lp);
    }
}

// Logs when the window's widget shows its picture on the screen.
class ShownLog : public QObject {
protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) g_busy.log.push_back("shown");
        // False lets the event through, so the widget still paints.
        return false;
    }
};

TEST_F(Messages, InputAndPaintsGoBeforeATimerThatIsAlwaysDue) {
    static bool registered = false;
    if (!registered) {
        WNDCLASS wc{};
        wc.lpfnWndProc = busy_proc;
        wc.lpszClassName = "BusyTimerWindow";
        ASSERT_NE(RegisterClass(&wc), 0);
        registered = true;
    }
    enum class Loop { get, peek, qt_modal };
    // The order must not depend on who drains the queue: GetMessage, PeekMessage, or a Qt loop
    // that knows nothing of window messages.
    for (Loop loop : {Loop::get, Loop::peek, Loop::qt_modal}) {
        SCOPED_TRACE(static_cast<int>(loop));
        testkit::VirtualClock clock;
        HWND h = CreateWindow("BusyTimerWindow", "busy", WS_POPUP | WS_VISIBLE, 0, 0, 60, 40, nullptr, nullptr,
                              nullptr, nullptr);
        ASSERT_NE(h, nullptr);
        SetFocus(h);
        testkit::pump();
        // Under a real display the window paints once the server has exposed it.
        QWindow* on_screen = win32::testing::window_widget(h)->windowHandle();
        // Measures real time, as the virtual clock stands still here. The limit of 5000 ms keeps a
        // window that is not exposed from blocking the test.
        QElapsedTimer waited;
        waited.start();
        while (on_screen && !on_screen->isExposed() && waited.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        ShownLog shown;
        win32::testing::window_widget(h)->installEventFilter(&shown);
        // Comes after the window has settled, so paints from its creation are dropped from the
        // log.
        g_busy = BusyTimer{};
        g_busy.clock = &clock;
        ASSERT_EQ(SetTimer(h, 1, 10, nullptr), 1u);
        // Makes the first tick due before the loop starts; from then on the ticks move the clock
        // themselves.
        clock.advance(10);
        MSG m;
        switch (loop) {
        case Loop::get:
            // Above 0 leaves the loop on WM_QUIT, which gives 0, and on an error, which gives -1.
            while (GetMessage(&m, nullptr, 0, 0) > 0) {
                TranslateMessage(&m);
                DispatchMessage(&m);
            }
            break;
        case Loop::peek:
            // The bound ends the loop even if WM_QUIT does not come. An empty queue uses up a turn
            // as well.
            for (int guard = 0; guard < 100000; ++guard) {
                if (!PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) continue;
                if (m.message == WM_QUIT) break;
                TranslateMessage(&m);
                DispatchMessage(&m);
            }
            break;
        case Loop::qt_modal: {
            // A Qt loop (a message box's): the layer's pump delivers.
            QEventLoop qt;
            // Set before exec, because the last tick looks here to decide how to stop.
            g_busy.loop = &qt;
            qt.exec();
            break;
        }
        }
        const std::vector<std::string>& log = g_busy.log;
        EXPECT_EQ(std::count(log.begin(), log.end(), "timer"), kLastTick);
        // Everything the user did during a tick comes before the next one.
        auto at = [&](const char* what) { return std::find(log.begin(), log.end(), what) - log.begin(); };
        std::vector<std::ptrdiff_t> timers;
        for (std::size_t i = 0; i < log.size(); ++i)
            if (log[i] == "timer") timers.push_back(static_cast<std::ptrdiff_t>(i));
        // The checks below read the entry after the input tick, so at least four ticks must be
        // there.
        ASSERT_GT(timers.size(), static_cast<std::size_t>(kInputTick));
        // With the input in tick 3, the three entries must lie between timers[2] and timers[3].
        // Their order among themselves is left open.
        for (const char* what : {"paint", "key", "shown"}) {
            EXPECT_GT(at(what), timers[kInputTick - 1]) << what;
            EXPECT_LT(at(what), timers[kInputTick]) << what;
        }
        // Taken off before the window is closed, so the filter does not outlive its use in this
        // round.
        win32::testing::window_widget(h)->removeEventFilter(&shown);
        DestroyWindow(h);
        testkit::pump();
    }
}

}  // namespace
