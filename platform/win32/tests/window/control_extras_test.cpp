// Up-down arrow keys, tooltip texts asked for on demand, and the colours a
// parent gives its controls with WM_CTLCOLOR*.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHelpEvent>
#include <QToolTip>
#include <QWidget>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <windows.h>

#include "recorder.h"
#include "testkit/window_input.h"
#include "win32/window_testing.h"

namespace {

// Drives up-down, tooltip and colour-asking controls with simulated input and checks what their
// parent hears and what the user would see. A Recorder collects the messages of the up-down tests,
// while TipOwner and Painter bring a window procedure of their own. These two procedures find
// their test object through a static pointer, which a test sets before it creates the window and
// clears when it is done. Texts and pictures are then read back through Win32 calls, Qt's tooltip
// or a captured image.
HWND child(HWND parent, const char* cls, const char* text, DWORD style, int id, int x = 10, int y = 10, int w = 120,
           int h = 24) {
    return CreateWindow(cls, text, WS_CHILD | WS_VISIBLE | style, x, y, w, h, parent,
                        reinterpret_cast<HMENU>(static_cast<std::intptr_t>(id)), nullptr, nullptr);
}

// A visible top-level window of a class of its own (registered on first use).
HWND top_window(const char* cls, WNDPROC proc, int w, int h) {
    WNDCLASS wc{};
    // A class that is already registered keeps the procedure it first got, so each class name must
    // go with one procedure.
    if (!GetClassInfo(nullptr, cls, &wc)) {
        wc.lpfnWndProc = proc;
        wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        wc.lpszClassName = cls;
        RegisterClass(&wc);
    }
    return CreateWindow(cls, cls, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, w, h, nullptr, nullptr, nullptr, nullptr);
}

std::string text_of(HWND h) {
    char buf[64];
    GetWindowText(h, buf, sizeof buf);
    return buf;
}

class ControlExtras : public ::testing::Test {
protected:
    void TearDown() override { testkit::close_all_windows(); }
};

// ---- up-down arrow keys ------------------------------------------------------------------------

struct Spin {
    HWND buddy, ud;
};
// Builds a number field with arrows: range 0 to 2, starting at 1, so one step reaches either end.
// UDS_SETBUDDYINT makes the up-down write its position into the edit, where the tests read it.
Spin make_spin(HWND parent, DWORD style) {
    HWND buddy = child(parent, "EDIT", "", 0, 70, 10, 10, 60, 24);
    HWND ud = CreateUpDownControl(WS_VISIBLE | UDS_SETBUDDYINT | UDS_ALIGNRIGHT | style, 0, 0, 16, 24, parent, 71,
                                  nullptr, buddy, 2, 0, 1);
    return {buddy, ud};
}

// What the parent heard, in a form two runs can be compared by.
std::vector<std::string> heard(const Recorder& r) {
    // Window handles are left out, because they differ between two runs. A step up from 2 reads
    // "delta 2 1": the position before the step, then the step.
    std::vector<std::string> out;
    for (const Note& n : r.notes) {
        if (n.msg == WM_NOTIFY) out.push_back("delta " + std::to_string(n.code) + " " + std::to_string(n.extra));
        else if (n.msg == WM_VSCROLL)
            out.push_back("vscroll " + std::to_string(LOWORD(n.wp)) + " " + std::to_string(HIWORD(n.wp)));
        else if (n.msg == WM_COMMAND && HIWORD(n.wp) == EN_CHANGE) out.push_back("change");
    }
    return out;
}

// Starting at 1, the walk goes 2, 2, 1, 0, 0: the second and the last step run against an end.
// Both runs must give the same notifications in the same order and leave the same text.
TEST_F(ControlExtras, ArrowKeysInTheBuddyStepTheUpDownExactlyAsItsArrows) {
    // Up past the upper end, then down: the same walk by clicks and by keys.
    const int walk[] = {+1, +1, -1, -1, -1};
    std::vector<std::string> by_click, by_key;
    std::string text_click, text_key;
    {
        Recorder parent;
        Spin s = make_spin(parent.hwnd, UDS_ARROWKEYS);
        parent.notes.clear();
        // The control is 24 high: y 3 hits the up arrow, y 20 the down arrow.
        for (int d : walk) testkit::click(s.ud, 5, d > 0 ? 3 : 20);
        by_click = heard(parent);
        text_click = text_of(s.buddy);
    }
    {
        Recorder parent;
        Spin s = make_spin(parent.hwnd, UDS_ARROWKEYS);
        SetFocus(s.buddy);
        parent.notes.clear();
        for (int d : walk) testkit::key(s.buddy, d > 0 ? VK_UP : VK_DOWN);
        by_key = heard(parent);
        text_key = text_of(s.buddy);
        EXPECT_EQ(GetFocus(), s.buddy);
    }
    // Two empty lists would be equal, so the comparison needs something heard first.
    ASSERT_FALSE(by_click.empty());
    EXPECT_EQ(by_key, by_click);
    EXPECT_EQ(text_key, "0");
    EXPECT_EQ(text_key, text_click);
    // The ends are notified too.
    EXPECT_EQ(std::count(by_key.begin(), by_key.end(), "delta 2 1"), 1);
    EXPECT_EQ(std::count(by_key.begin(), by_key.end(), "delta 0 -1"), 1);
    // Five steps, five changes: the two steps held at an end write the buddy's text again,
    // although the number stays.
    EXPECT_EQ(std::count(by_key.begin(), by_key.end(), "change"), 5);
}

// Sends one up key to the edit per case. From position 1 a step gives one WM_NOTIFY and the text
// "2"; without a step nothing is notified and the text stays "1".
TEST_F(ControlExtras, ArrowKeysStepOnlyWithArrowKeysStyleAndWhileEnabled) {
    struct Case {
        const char* name;
        DWORD style;
        bool disable;
        bool steps;
    } cases[] = {
        {"plain", 0, false, false},
        {"arrow keys", UDS_ARROWKEYS, false, true},
        {"arrow keys, disabled", UDS_ARROWKEYS, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Recorder parent;
        Spin s = make_spin(parent.hwnd, c.style);
        // Disables the arrows alone; the edit stays enabled, keeps the focus and still gets the
        // key.
        if (c.disable) EnableWindow(s.ud, FALSE);
        SetFocus(s.buddy);
        parent.notes.clear();
        testkit::key(s.buddy, VK_UP);
        EXPECT_EQ(parent.of(WM_NOTIFY).size(), c.steps ? 1u : 0u);
        EXPECT_EQ(text_of(s.buddy), c.steps ? "2" : "1");
        DestroyWindow(parent.hwnd);
    }
}

// Here the key goes to the up-down window instead of its buddy. The step from 1 is announced with
// the old position and -1.
TEST_F(ControlExtras, TheFocusedUpDownTakesArrowKeysItself) {
    Recorder parent;
    Spin s = make_spin(parent.hwnd, UDS_ARROWKEYS);
    SetFocus(s.ud);
    parent.notes.clear();
    testkit::key(s.ud, VK_DOWN);
    EXPECT_EQ(heard(parent).front(), "delta 1 -1");
    EXPECT_EQ(text_of(s.buddy), "0");
}

// ---- tooltip texts on demand -------------------------------------------------------------------

struct TipOwner {
    // How the owner answers a request for text: in the structure's own buffer, through a pointer
    // to a string, in the buffer with the wish to keep it, or not at all.
    enum Mode { Buffer, Pointer, Keep, Nothing } mode = Buffer;
    int asked = 0;
    UINT_PTR last_id = 0;
    LPARAM last_lparam = 0;
    HWND last_from = nullptr;
    // A window procedure gets no object, so it finds the running test's owner here. The owner is a
    // local of the test while the window lives on until TearDown, so the pointer must be null
    // again before the owner goes.
    static TipOwner*& current() {
        static TipOwner* t = nullptr;
        return t;
    }
    static LRESULT CALLBACK proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
        TipOwner* t = current();
        if (msg == WM_NOTIFY && t && reinterpret_cast<NMHDR*>(lp)->code == TTN_NEEDTEXT) {
            auto* di = reinterpret_cast<NMTTDISPINFO*>(lp);
            ++t->asked;
            t->last_id = di->hdr.idFrom;
            t->last_lparam = di->lParam;
            t->last_from = di->hdr.hwndFrom;
            // Static, because the tooltip reads the pointer after this procedure has returned; a
            // local array would be gone by then.
            static char shared[] = "aus dem Zeiger";
            std::string n = std::to_string(t->asked);
            switch (t->mode) {
            case Buffer: std::snprintf(di->szText, sizeof di->szText, "Stärke %s", n.c_str()); break;
            case Pointer: di->lpszText = shared; break;
            case Keep:
                std::snprintf(di->szText, sizeof di->szText, "bleibt %s", n.c_str());
                // Asks the tooltip to store this answer as the tool's text, which ends the
                // requests for it.
                di->uFlags |= TTF_DI_SETITEM;
                break;
            case Nothing: break;
            }
            (void)wp;
            return 0;
        }
        return DefWindowProc(h, msg, wp, lp);
    }
};

HWND tip_owner_window() { return top_window("TipOwner", TipOwner::proc, 200, 100); }

// Owner and id together name the tool, the rectangle is in the owner's client coordinates, and lp
// comes back in the lParam of each text request. LPSTR_TEXTCALLBACK as text makes the tool ask its
// owner.
void add_tool(HWND tip, HWND owner, UINT_PTR id, RECT rc, LPSTR text, LPARAM lp = 0) {
    TOOLINFO ti{};
    ti.cbSize = sizeof ti;
    ti.hwnd = owner;
    ti.uId = id;
    ti.rect = rc;
    ti.lpszText = text;
    ti.lParam = lp;
    SendMessage(tip, TTM_ADDTOOL, 0, reinterpret_cast<LPARAM>(&ti));
}

// The size goes along as wParam. The default 0 states no limit, so the text must then fit the 128
// bytes here.
std::string get_text(HWND tip, HWND owner, UINT_PTR id, WPARAM size = 0) {
    char buf[128];
    // Filled with x, so that an empty result shows that the control wrote the terminator.
    std::memset(buf, 'x', sizeof buf);
    TOOLINFO ti{};
    ti.cbSize = sizeof ti;
    ti.hwnd = owner;
    ti.uId = id;
    ti.lpszText = buf;
    SendMessage(tip, TTM_GETTEXT, size, reinterpret_cast<LPARAM>(&ti));
    return buf;
}

// The tip Qt shows when the mouse rests at a client point of the window.
std::string tip_shown_at(HWND hwnd, int x, int y) {
    QWidget* host = win32::testing::window_widget(hwnd);
    // A tip left from an earlier call would otherwise count as the answer to this one.
    QToolTip::hideText();
    POINT o{x, y};
    ClientToScreen(hwnd, &o);
    RECT wr;
    GetWindowRect(hwnd, &wr);
    RECT adj{0, 0, 0, 0};
    AdjustWindowRectEx(&adj, static_cast<DWORD>(GetWindowLong(hwnd, GWL_STYLE)), FALSE, 0);
    // Adjusting an empty rectangle gave the frame's thickness as negative left and top, so adding
    // it takes the frame off. With a frame of 8, client x 5 lies 13 from the window's corner, and
    // 13 - 8 gives 5 again.
    QPoint local(o.x - wr.left + adj.left, o.y - wr.top + adj.top);
    QHelpEvent ev(QEvent::ToolTip, local, host->mapToGlobal(local));
    QCoreApplication::sendEvent(host, &ev);
    return QToolTip::isVisible() ? QToolTip::text().toStdString() : std::string();
}

// Reads the callback tool twice in each mode. Answers that are not kept must be asked for again,
// so "Stärke 1" is followed by "Stärke 2"; a kept one stays "bleibt 1" after a single request.
TEST_F(ControlExtras, CallbackToolsAskTheirWindowEachTimeTheTextIsNeeded) {
    TipOwner owner;
    TipOwner::current() = &owner;
    HWND w = tip_owner_window();
    HWND tip = CreateWindowEx(WS_EX_TOPMOST, TOOLTIPS_CLASS, nullptr, TTS_ALWAYSTIP, 0, 0, 0, 0, w, nullptr, nullptr,
                              nullptr);
    add_tool(tip, w, 3, {0, 0, 20, 20}, LPSTR_TEXTCALLBACK, 77);
    char fixed[] = "fest";
    add_tool(tip, w, 4, {40, 0, 60, 20}, fixed);
    EXPECT_EQ(owner.asked, 0);  // not when added

    struct Case {
        const char* name;
        TipOwner::Mode mode;
        std::string first, second;
        int asked_after_two;
    } cases[] = {
        {"buffer", TipOwner::Buffer, "Stärke 1", "Stärke 2", 2},
        {"pointer", TipOwner::Pointer, "aus dem Zeiger", "aus dem Zeiger", 2},
        {"no answer", TipOwner::Nothing, "", "", 2},
        {"kept", TipOwner::Keep, "bleibt 1", "bleibt 1", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        owner.mode = c.mode;
        owner.asked = 0;
        EXPECT_EQ(get_text(tip, w, 3), c.first);
        EXPECT_EQ(get_text(tip, w, 3), c.second);
        EXPECT_EQ(owner.asked, c.asked_after_two);
        EXPECT_EQ(owner.last_id, 3u);
        EXPECT_EQ(owner.last_lparam, 77);
        EXPECT_EQ(owner.last_from, tip);
        if (c.mode == TipOwner::Keep) break;  // the text is the tool's own from now on
        // Make it a callback tool again for the next case.
        add_tool(tip, w, 3, {0, 0, 20, 20}, LPSTR_TEXTCALLBACK, 77);
    }
    EXPECT_EQ(get_text(tip, w, 4), "fest");
    TipOwner::current() = nullptr;
}

// The tools cover x 0 to 20 and 40 to 60, so (100, 50) hits neither and 45 hits the fixed one. The
// two requests counted at the end come from the two visits at (5, 5).
TEST_F(ControlExtras, TheShownTipOfACallbackToolIsTheAnswerOfThatMoment) {
    TipOwner owner;
    TipOwner::current() = &owner;
    HWND w = tip_owner_window();
    HWND tip = CreateWindowEx(WS_EX_TOPMOST, TOOLTIPS_CLASS, nullptr, TTS_ALWAYSTIP, 0, 0, 0, 0, w, nullptr, nullptr,
                              nullptr);
    add_tool(tip, w, 1, {0, 0, 20, 20}, LPSTR_TEXTCALLBACK);
    char fixed[] = "fest";
    add_tool(tip, w, 2, {40, 0, 60, 20}, fixed);
    EXPECT_EQ(tip_shown_at(w, 100, 50), "");  // no tool there
    EXPECT_EQ(tip_shown_at(w, 5, 5), "Stärke 1");
    EXPECT_EQ(tip_shown_at(w, 5, 5), "Stärke 2");
    EXPECT_EQ(tip_shown_at(w, 45, 5), "fest");
    EXPECT_EQ(owner.asked, 2);
    TipOwner::current() = nullptr;
}

TEST_F(ControlExtras, GetTextStaysInsideTheGivenBuffer) {
    Recorder parent;
    HWND tip = CreateWindowEx(WS_EX_TOPMOST, TOOLTIPS_CLASS, nullptr, TTS_ALWAYSTIP, 0, 0, 0, 0, parent.hwnd, nullptr,
                              nullptr, nullptr);
    char text[] = "Funktion wählen";
    add_tool(tip, parent.hwnd, 9, {0, 0, 20, 20}, text);
    EXPECT_EQ(get_text(tip, parent.hwnd, 9), "Funktion wählen");
    // A size of 5 counts the terminator, so four characters remain.
    EXPECT_EQ(get_text(tip, parent.hwnd, 9, 5), "Funk");
}

// ---- colours from the parent -------------------------------------------------------------------

struct Painter {
    bool colour = false;
    bool fill = false;  // fills the control's DC with the brush while asked
    std::vector<std::pair<UINT, HWND>> asked;
    HBRUSH brush = CreateSolidBrush(RGB(200, 0, 0));
    static Painter*& current() {
        static Painter* p = nullptr;
        return p;
    }
    ~Painter() { DeleteObject(brush); }
    // The WM_CTLCOLOR message numbers run without a gap between the two bounds. wp is the DC the
    // control will paint with and lp the control itself, so colours set here take effect in the
    // control's own painting.
    static LRESULT CALLBACK proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
        Painter* p = current();
        if (p && msg >= WM_CTLCOLORMSGBOX && msg <= WM_CTLCOLORSTATIC) {
            p->asked.emplace_back(msg, reinterpret_cast<HWND>(lp));
            if (p->fill) {
                RECT rc;
                GetClientRect(reinterpret_cast<HWND>(lp), &rc);
                FillRect(reinterpret_cast<HDC>(wp), &rc, p->brush);
            }
            if (p->colour) {
                SetTextColor(reinterpret_cast<HDC>(wp), RGB(0, 0, 255));
                SetBkColor(reinterpret_cast<HDC>(wp), RGB(200, 0, 0));
                return reinterpret_cast<LRESULT>(p->brush);
            }
        }
        return DefWindowProc(h, msg, wp, lp);
    }
};

HWND painter_window() { return top_window("ColourParent", Painter::proc, 300, 200); }

struct Counts {
    int fill = 0, text = 0;
};
// Pixels of the control's area in the parent's picture: the brush's red (or
// a shade of it), the text's blue.
Counts count_colours(HWND parent, HWND control) {
    testkit::capture(parent);
    QImage img = testkit::capture(parent);
    RECT r;
    GetWindowRect(control, &r);
    POINT tl{r.left, r.top};
    ScreenToClient(parent, &tl);
    Counts c;
    for (int y = tl.y; y < tl.y + (r.bottom - r.top); ++y)
        for (int x = tl.x; x < tl.x + (r.right - r.left); ++x) {
            QRgb p = img.pixel(x, y);
            // Wants red clearly above the other channels, so greys and white do not count: (200,
            // 0, 0) passes, (255, 255, 255) fails because 255 is not above 335.
            if (qRed(p) > 150 && qRed(p) > qGreen(p) + 80 && qRed(p) > qBlue(p) + 80) ++c.fill;
            if (qBlue(p) > 150 && qRed(p) < 100 && qGreen(p) < 100) ++c.text;
        }
    return c;
}

// Compares three looks of every control: system colours, the parent's colours, system colours
// again. The message depends on more than the class: a read-only edit and a check box ask with
// WM_CTLCOLORSTATIC.
TEST_F(ControlExtras, ControlsAskTheirParentForColoursBeforeTheyPaint) {
    struct Case {
        const char* name;
        const char* cls;
        DWORD style;
        UINT msg;
    } cases[] = {
        {"static", "STATIC", SS_LEFT, WM_CTLCOLORSTATIC},
        {"edit", "EDIT", ES_LEFT, WM_CTLCOLOREDIT},
        {"read-only edit", "EDIT", ES_READONLY, WM_CTLCOLORSTATIC},
        {"list box", "LISTBOX", LBS_NOTIFY, WM_CTLCOLORLISTBOX},
        {"push button", "BUTTON", BS_PUSHBUTTON, WM_CTLCOLORBTN},
        {"check box", "BUTTON", BS_AUTOCHECKBOX, WM_CTLCOLORSTATIC},
    };
    Painter painter;
    Painter::current() = &painter;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HWND parent = painter_window();
        HWND ctl = child(parent, c.cls, "WWWW", c.style, 5, 20, 20, 120, 40);
        // A list box does not show its window text, so it needs an item to have text to colour.
        if (!std::strcmp(c.cls, "LISTBOX")) SendMessage(ctl, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("WWWW"));
        painter.colour = false;
        painter.asked.clear();
        QImage plain = testkit::capture(parent);
        ASSERT_FALSE(painter.asked.empty());
        EXPECT_EQ(painter.asked.front().first, c.msg);
        EXPECT_EQ(painter.asked.front().second, ctl);
        Counts before = count_colours(parent, ctl);
        EXPECT_EQ(before.fill, 0);

        painter.colour = true;
        InvalidateRect(ctl, nullptr, TRUE);
        Counts coloured = count_colours(parent, ctl);
        EXPECT_GT(coloured.fill, 120 * 40 / 3);  // the brush paints the background
        EXPECT_GT(coloured.text, 0);             // the text in the DC's text colour

        // Back to the system's answer: the control looks as it did.
        painter.colour = false;
        InvalidateRect(ctl, nullptr, TRUE);
        testkit::capture(parent);
        EXPECT_EQ(testkit::capture(parent), plain);
        DestroyWindow(parent);
    }
    Painter::current() = nullptr;
}

// What a program draws into a static through GetDC stays on the screen until
// the static paints itself again or gets a new text or image. What the parent
// draws into the DC it is given for the colours is no such drawing.
TEST_F(ControlExtras, AStaticShowsWhatWasDrawnIntoItUntilItPaintsItself) {
    Painter painter;
    Painter::current() = &painter;
    HWND parent = painter_window();
    HWND s = child(parent, "STATIC", "", SS_LEFT, 5, 20, 20, 100, 20);
    const QImage own = testkit::capture(s);
    auto drawInto = [&] {
        HDC dc = GetDC(s);
        RECT rc{0, 0, 100, 20};
        FillRect(dc, &rc, painter.brush);
        ReleaseDC(s, dc);
    };
    // Two of the ways set what the static already has, an empty text and no image; the drawing
    // must go all the same.
    struct Case {
        const char* what;
        std::function<void()> repaint;
    } cases[] = {
        {"repainted", [&] { InvalidateRect(s, nullptr, TRUE); }},
        {"given its text", [&] { SetWindowText(s, ""); }},
        {"given an image", [&] { SendMessage(s, STM_SETIMAGE, IMAGE_BITMAP, 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        drawInto();
        EXPECT_EQ(testkit::capture(s).pixel(50, 10), qRgb(200, 0, 0));
        c.repaint();
        EXPECT_EQ(testkit::capture(s), own);
    }
    // From here the parent fills the DC it gets with the colour request. Its answer is still the
    // system's, as colour stays false, and no red may remain.
    painter.fill = true;
    painter.asked.clear();
    InvalidateRect(s, nullptr, TRUE);
    testkit::capture(s);  // the static paints and asks for its colours
    // Without a request the fill would not have run, and the comparison below would prove nothing.
    ASSERT_FALSE(painter.asked.empty());
    EXPECT_EQ(testkit::capture(s), own);
    DestroyWindow(parent);
    Painter::current() = nullptr;
}

TEST_F(ControlExtras, DefaultColoursAreTheSystemColoursOnTheDc) {
    Recorder parent;
    struct Case {
        UINT msg;
        int brush, bk;
    } cases[] = {
        {WM_CTLCOLORSTATIC, COLOR_BTNFACE, COLOR_BTNFACE},
        {WM_CTLCOLORBTN, COLOR_BTNFACE, COLOR_BTNFACE},
        {WM_CTLCOLORDLG, COLOR_BTNFACE, COLOR_BTNFACE},
        {WM_CTLCOLOREDIT, COLOR_WINDOW, COLOR_WINDOW},
        {WM_CTLCOLORLISTBOX, COLOR_WINDOW, COLOR_WINDOW},
    };
    for (const Case& c : cases) {
        HDC dc = GetDC(parent.hwnd);
        // Odd colours first: system colours read back afterwards must have been set by
        // DefWindowProc.
        SetTextColor(dc, RGB(1, 2, 3));
        SetBkColor(dc, RGB(4, 5, 6));
        auto b = reinterpret_cast<HBRUSH>(DefWindowProc(parent.hwnd, c.msg, reinterpret_cast<WPARAM>(dc), 0));
        // System colour brushes are shared, one per index, so comparing handles is enough and
        // nothing is deleted here.
        EXPECT_EQ(b, GetSysColorBrush(c.brush)) << c.msg;
        EXPECT_EQ(GetTextColor(dc), GetSysColor(COLOR_WINDOWTEXT)) << c.msg;
        EXPECT_EQ(GetBkColor(dc), GetSysColor(c.bk)) << c.msg;
        ReleaseDC(parent.hwnd, dc);
    }
}

}  // namespace
