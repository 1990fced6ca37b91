// The mouse wheel: a window with a scroll bar that leaves the wheel to its
// default procedure is scrolled through its own scroll messages, three line
// steps a notch and at least a tenth of its view; Shift and a tilt go
// sideways; a window or control with nothing to scroll passes it on.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QWheelEvent>
#include <QWidget>

#include <algorithm>
#include <string>
#include <vector>

#include <windows.h>

#include "testkit/window_input.h"
#include "win32/window_testing.h"

namespace {

// A view over a range of `range` units of `unit` pixels each way, which
// scrolls its pixels (or, with `redraws`, draws anew and tells its bar the
// page) by `line` units a line step, as a scroller of a class library does.
struct View {
    int unit = 1, line = 1, range = 1000;
    bool redraws = false;
    int page = 0;
    HWND hwnd = nullptr;
    std::vector<std::string> log;  // "v 1" ... one entry per scroll message, with its code

    static View*& current() {
        static View* v = nullptr;
        return v;
    }
    View(int unit_, int line_, int range_, bool redraws_ = false, int page_ = 0)
        : unit(unit_), line(line_), range(range_), redraws(redraws_), page(page_) {
        current() = this;
        WNDCLASS wc{};
        if (!GetClassInfo(nullptr, "WheelView", &wc)) {
            wc.lpfnWndProc = proc;
            wc.lpszClassName = "WheelView";
            RegisterClass(&wc);
        }
        hwnd = CreateWindow("WheelView", "view", WS_OVERLAPPEDWINDOW | WS_VSCROLL | WS_HSCROLL | WS_VISIBLE, 0, 0,
                            420, 440, nullptr, nullptr, nullptr, nullptr);
        for (int bar : {SB_HORZ, SB_VERT}) {
            if (redraws) {
                SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE | SIF_POS, 0, range + std::max(0, page - 1),
                              static_cast<UINT>(page), 0, 0};
                SetScrollInfo(hwnd, bar, &si, TRUE);
            } else {
                SetScrollRange(hwnd, bar, 0, range, TRUE);
            }
        }
        testkit::pump();
    }
    ~View() {
        DestroyWindow(hwnd);
        testkit::pump();
        current() = nullptr;
    }
    int pos(int bar) const { return GetScrollPos(hwnd, bar); }
    void scroll(int bar, int code) {
        const int old = pos(bar);
        int now = old;
        if (code == SB_LINEDOWN) now = std::min(range, old + line);
        if (code == SB_LINEUP) now = std::max(0, old - line);
        if (now == old) return;
        SetScrollPos(hwnd, bar, now, TRUE);
        const int px = (old - now) * unit;
        if (!redraws) ScrollWindow(hwnd, bar == SB_HORZ ? px : 0, bar == SB_VERT ? px : 0, nullptr, nullptr);
    }
    static LRESULT CALLBACK proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
        View* v = current();
        if (v && v->hwnd == h && (msg == WM_VSCROLL || msg == WM_HSCROLL)) {
            const int bar = msg == WM_VSCROLL ? SB_VERT : SB_HORZ;
            v->log.push_back((bar == SB_VERT ? "v " : "h ") + std::to_string(LOWORD(wp)));
            v->scroll(bar, LOWORD(wp));
            return 0;
        }
        return DefWindowProc(h, msg, wp, lp);
    }
};

// A notch (or part of one: 120 a notch) of the wheel over `widget` at its
// middle, as Qt reports it: turned away from the user positive, a tilt to
// the left positive.
void wheel(QWidget* widget, QPoint angle, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    const QPointF at(widget->width() / 2.0, widget->height() / 2.0);
    QWheelEvent e(at, widget->mapToGlobal(at), QPoint(), angle, Qt::NoButton, mods, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(widget, &e);
    testkit::pump();
}

int client_height(HWND h) {
    RECT r;
    GetClientRect(h, &r);
    return r.bottom;
}

// The scroll messages of `notches` notches of `n` line steps each: every
// notch ends with SB_ENDSCROLL.
std::vector<std::string> steps(const char* bar, int code, int n, int notches = 1) {
    std::vector<std::string> out;
    for (int k = 0; k < notches; ++k) {
        out.insert(out.end(), static_cast<std::size_t>(n), std::string(bar) + " " + std::to_string(code));
        out.push_back(std::string(bar) + " " + std::to_string(SB_ENDSCROLL));
    }
    return out;
}

}  // namespace

TEST(Wheel, ANotchScrollsThreeLinesAndAtLeastATenthOfTheView) {
    constexpr int kRule = -1;  // three line steps, more while under a tenth of the view's pixels
    struct Case {
        const char* name;
        int unit, line, range;
        bool redraws;
        int page;
        int start;  // units, before the notch
        QPoint angle;
        Qt::KeyboardModifiers mods;
        int bar;
        int lines;  // line steps sent, or kRule
        int code;
    } cases[] = {
        {"pixels: a tenth of the view", 1, 1, 3000, false, 0, 0, {0, -120}, Qt::NoModifier, SB_VERT, kRule,
         SB_LINEDOWN},
        {"lines of several pixels", 2, 2, 3000, false, 0, 0, {0, -120}, Qt::NoModifier, SB_VERT, kRule, SB_LINEDOWN},
        {"rows taller than a tenth: three", 40, 1, 50, false, 0, 0, {0, -120}, Qt::NoModifier, SB_VERT, 3,
         SB_LINEDOWN},
        {"up", 40, 1, 50, false, 0, 10, {0, 120}, Qt::NoModifier, SB_VERT, 3, SB_LINEUP},
        {"two notches at once", 40, 1, 50, false, 0, 0, {0, -240}, Qt::NoModifier, SB_VERT, 3, SB_LINEDOWN},
        {"near the end: to the end", 40, 1, 50, false, 0, 49, {0, -120}, Qt::NoModifier, SB_VERT, 2, SB_LINEDOWN},
        {"at the top, up: nothing moves", 40, 1, 50, false, 0, 0, {0, 120}, Qt::NoModifier, SB_VERT, 1, SB_LINEUP},
        {"Shift: sideways, up is left", 40, 1, 50, false, 0, 10, {0, 120}, Qt::ShiftModifier, SB_HORZ, 3, SB_LINEUP},
        {"a tilt to the right", 40, 1, 50, false, 0, 0, {-120, 0}, Qt::NoModifier, SB_HORZ, 3, SB_LINEDOWN},
        {"drawn anew: a tenth of its page", 1, 1, 1000, true, 200, 0, {0, -120}, Qt::NoModifier, SB_VERT, 20,
         SB_LINEDOWN},
        {"drawn anew, no page: three", 1, 1, 1000, true, 0, 0, {0, -120}, Qt::NoModifier, SB_VERT, 3, SB_LINEDOWN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        View v(c.unit, c.line, c.range, c.redraws, c.page);
        SetScrollPos(v.hwnd, c.bar, c.start, TRUE);
        v.log.clear();
        wheel(win32::testing::window_widget(v.hwnd), c.angle, c.mods);
        const char* name = c.bar == SB_VERT ? "v" : "h";
        const int step_px = c.unit * c.line, tenth = (client_height(v.hwnd) + 9) / 10;
        const int lines = c.lines == kRule ? std::max(3, (tenth + step_px - 1) / step_px) : c.lines;
        const int sign = c.code == SB_LINEDOWN ? 1 : -1;
        const int notches = std::abs(c.angle.x() + c.angle.y()) / 120;
        // At an end, the step that moved nothing is the last.
        EXPECT_EQ(v.log, steps(name, c.code, lines, notches));
        EXPECT_EQ(v.pos(c.bar), std::clamp(c.start + sign * notches * lines * c.line, 0, c.range));
        EXPECT_EQ(v.pos(c.bar == SB_VERT ? SB_HORZ : SB_VERT), 0);
    }
}

TEST(Wheel, PartsOfANotchAddUpAndTheWindowsOwnBarTakesTheWheelAsTheWindowDoes) {
    View v(40, 1, 50);
    QWidget* host = win32::testing::window_widget(v.hwnd);
    wheel(host, {0, -60});
    EXPECT_TRUE(v.log.empty());
    wheel(host, {0, -60});
    EXPECT_EQ(v.pos(SB_VERT), 3);
    // Over the vertical bar itself: the same notch, not Qt's own single step.
    QScrollBar* vbar = nullptr;
    for (QScrollBar* b : host->findChildren<QScrollBar*>())
        if (b->orientation() == Qt::Vertical && b->isVisible()) vbar = b;
    ASSERT_NE(vbar, nullptr);
    v.log.clear();
    wheel(vbar, {0, -120});
    EXPECT_EQ(v.log, steps("v", SB_LINEDOWN, 3));
    EXPECT_EQ(v.pos(SB_VERT), 6);
}

// Over a child without scroll bars (a button, a plain window) the wheel
// goes to the parent; a multi-line edit scrolls its own text; a window that
// answers the wheel itself is left alone.
TEST(Wheel, ControlsThatDoNotScrollPassItToTheirParent) {
    View v(40, 1, 50);
    HWND button = CreateWindow("BUTTON", "OK", WS_CHILD | WS_VISIBLE, 10, 10, 80, 24, v.hwnd, nullptr, nullptr, nullptr);
    HWND plain = CreateWindow("STATIC", "", WS_CHILD | WS_VISIBLE, 10, 50, 80, 24, v.hwnd, nullptr, nullptr, nullptr);
    std::string text;
    for (int i = 0; i < 200; ++i) text += "Zeile " + std::to_string(i) + "\r\n";
    HWND edit = CreateWindow("EDIT", text.c_str(), WS_CHILD | WS_VISIBLE | WS_VSCROLL | ES_MULTILINE, 10, 90, 200,
                             150, v.hwnd, nullptr, nullptr, nullptr);
    testkit::pump();
    wheel(win32::testing::control_widget(button), {0, -120});
    EXPECT_EQ(v.pos(SB_VERT), 3);
    wheel(win32::testing::window_widget(plain), {0, -120});
    EXPECT_EQ(v.pos(SB_VERT), 6);

    auto* pe = qobject_cast<QPlainTextEdit*>(win32::testing::control_widget(edit));
    ASSERT_NE(pe, nullptr);
    QScrollBar* lines = pe->verticalScrollBar();
    ASSERT_GT(lines->maximum(), 20);
    const int want = std::max(3, (lines->pageStep() + 9) / 10);
    wheel(pe->viewport(), {0, -120});
    EXPECT_EQ(lines->value(), want);
    EXPECT_EQ(v.pos(SB_VERT), 6);  // the parent stays
    wheel(pe->viewport(), {0, 120});
    EXPECT_EQ(lines->value(), 0);
    // At its top the edit still takes the wheel upwards; sideways it has no bar.
    wheel(pe->viewport(), {0, 120});
    EXPECT_EQ(v.pos(SB_VERT), 6);
}
