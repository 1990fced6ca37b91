// Dialogs from templates with the scripted driver, menus, popup menus and
// accelerators.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <QAction>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>

#include <windows.h>

#include "recorder.h"
#include "testkit/window_input.h"
#include "testkit/window_scripts.h"
#include "win32/window_testing.h"

namespace {

// Exercises dialogs, menus, popup menus and accelerators of a Win32 layer built on Qt. The tests
// share one module of resources, made on first use, and dialog procedures that report through
// globals, so a test sets or resets those globals before it opens a dialog. A modal call blocks
// its caller, so scripted tests queue their steps or menu choices first and look at the results
// once the call has returned. The ModalLoop dialogs run without a script and end themselves from a
// timer. Chosen commands are posted, so the tests pump messages before they expect one.
constexpr int IDD_TEST = 100, IDC_NAME = 101, IDC_LEVEL = 102, IDC_FLAG = 103, IDC_SPIN = 104, IDC_SPINBUDDY = 105;

// The static initialiser runs once per process, so the resources are registered a single time and
// later calls return the same handle.
HMODULE test_module() {
    static HMODULE m = [] {
        HMODULE h = win32::register_module("dialogtest");
        win32::DialogTemplate t;
        t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
        // Sizes and positions are in dialog units: 160 by 80 becomes a client area of 320 by 160
        // pixels.
        t.cx = 160;
        t.cy = 80;
        t.caption = "Einstellungen";
        // The order here is the tab order. The up-down control and its buddy edit lack WS_TABSTOP,
        // so Tab passes over them.
        t.items = {
            {"EDIT", "", IDC_NAME, 10, 10, 80, 12, WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 0},
            {TRACKBAR_CLASS, "", IDC_LEVEL, 10, 26, 100, 14, WS_TABSTOP, 0},
            {"BUTTON", "Schalter", IDC_FLAG, 10, 42, 60, 10, BS_AUTOCHECKBOX | WS_TABSTOP, 0},
            {"EDIT", "", IDC_SPINBUDDY, 100, 42, 30, 12, WS_BORDER, 0},
            {UPDOWN_CLASS, "", IDC_SPIN, 130, 42, 10, 12, UDS_SETBUDDYINT, 0},
            {"BUTTON", "OK", IDOK, 20, 60, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP, 0},
            {"BUTTON", "Abbrechen", IDCANCEL, 90, 60, 50, 14, BS_PUSHBUTTON | WS_TABSTOP, 0},
        };
        win32::register_dialog(h, IDD_TEST, t);
        // The nested lists are the popups; the titles themselves carry id 0. Item 20 starts
        // checked and item 21 greyed, which the menu tests rely on.
        win32::register_menu(h, 1, {{"&Datei", 0, 0, {{"&Öffnen", 10, 0, {}}, {"", 0, MF_SEPARATOR, {}}, {"&Ende", 11, 0, {}}}},
                                   {"&Ansicht", 0, 0, {{"&Klein", 20, MF_CHECKED, {}}, {"&Groß", 21, MF_GRAYED, {}}}}});
        // The menu above has no item with these ids, so in a window without such an item the
        // accelerators send their commands without any popup being updated first.
        win32::register_accelerators(h, 1, {{FVIRTKEY | FSHIFT, VK_INSERT, 24324}, {FVIRTKEY, VK_F3, 24353}});
        win32::register_string(h, 24353, "Suchen");
        return h;
    }();
    return m;
}

// What test_dialog saw, in order of arrival. A level of -1 means that no scroll message from the
// trackbar has come in.
struct DialogState {
    std::vector<std::string> seen;
    int level = -1;
};
// Global because the dialog procedure is a plain callback; the fixture's SetUp replaces it before
// each test so that no entries carry over.
DialogState g_state;

// Logs the messages the tests care about and ends the dialog itself: 42 for OK, IDCANCEL for
// cancel. Returning FALSE leaves a message to the default dialog handling.
INT_PTR CALLBACK test_dialog(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case WM_INITDIALOG:
        // lp is the last argument of DialogBoxParam, so a call that passes 7 logs "init 7".
        g_state.seen.push_back("init " + std::to_string(lp));
        SetDlgItemText(dlg, IDC_NAME, "Bild");
        // The low word is the minimum and the high word the maximum, so the range is 0 to 10. One
        // line down from the starting position 3 gives 4.
        SendDlgItemMessage(dlg, IDC_LEVEL, TBM_SETRANGE, TRUE, MAKELONG(0, 10));
        SendDlgItemMessage(dlg, IDC_LEVEL, TBM_SETPOS, TRUE, 3);
        // The buddy is attached before the position is set: with UDS_SETBUDDYINT the control
        // writes its position into the buddy's text, which needs a buddy to write to.
        SendDlgItemMessage(dlg, IDC_SPIN, UDM_SETBUDDY, reinterpret_cast<WPARAM>(GetDlgItem(dlg, IDC_SPINBUDDY)), 0);
        // Here the upper limit is in the low word, so the range is 1 to 5. Starting at 4, one step
        // up reaches the limit, and without UDS_WRAP the next one stays there.
        SendDlgItemMessage(dlg, IDC_SPIN, UDM_SETRANGE, 0, MAKELONG(5, 1));
        SendDlgItemMessage(dlg, IDC_SPIN, UDM_SETPOS, 0, MAKELONG(4, 0));
        return TRUE;
    case WM_HSCROLL:
        // lp is the handle of the control that scrolled; scrolls from other controls are not
        // logged.
        if (reinterpret_cast<HWND>(lp) == GetDlgItem(dlg, IDC_LEVEL)) {
            g_state.seen.push_back("hscroll " + std::to_string(LOWORD(wp)));
            // The position is asked of the control because the high word of wp carries it only for
            // the thumb codes, not for a line step.
            g_state.level = static_cast<int>(SendDlgItemMessage(dlg, IDC_LEVEL, TBM_GETPOS, 0, 0));
        }
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wp) == IDOK) {
            char buf[32];
            // Read before EndDialog, while the edit still exists; a longer text would be cut to 31
            // characters and the terminator.
            GetDlgItemText(dlg, IDC_NAME, buf, sizeof buf);
            g_state.seen.push_back(std::string("ok ") + buf);
            // Deliberately different from IDOK, so a result of 42 shows that the value came from
            // this call and not from the button's id.
            EndDialog(dlg, 42);
            return TRUE;
        }
        // Escape and WM_CLOSE end up here too, as the dialog turns both into an IDCANCEL command.
        if (LOWORD(wp) == IDCANCEL) {
            g_state.seen.push_back("cancel");
            EndDialog(dlg, IDCANCEL);
            return TRUE;
        }
        return FALSE;
    default: return FALSE;
    }
}

class DialogsMenus : public ::testing::Test {
protected:
    void SetUp() override { g_state = DialogState{}; }
    // A pump filter may hold references to locals of the test body, which are gone by now, so it
    // is removed before the windows are closed.
    void TearDown() override {
        win32::testing::set_pump_filter(nullptr);
        testkit::close_all_windows();
    }
};

TEST_F(DialogsMenus, DriverRunsInitThenStepsAndReturnsEndDialogValue) {
    // The steps run in the order listed against the open dialog. The click on OK has to be last,
    // since it makes test_dialog end the dialog.
    auto r = testkit::drive_dialog(test_module(), MAKEINTRESOURCE(IDD_TEST), nullptr, test_dialog, 7,
                                   {testkit::text_step(IDC_NAME, "Foto"), testkit::scroll_step(IDC_LEVEL, TB_LINEDOWN),
                                    testkit::check_step(IDC_FLAG, 1), testkit::updown_step(IDC_SPIN, 1),
                                    testkit::updown_step(IDC_SPIN, 1), testkit::click_step(IDOK)});
    EXPECT_TRUE(r.ended);
    EXPECT_EQ(r.value, 42);
    // Fatal on purpose: front() and back() on an empty vector would be undefined.
    ASSERT_FALSE(g_state.seen.empty());
    EXPECT_EQ(g_state.seen.front(), "init 7");
    EXPECT_EQ(g_state.seen.back(), "ok Foto");
    // Taken from the WM_HSCROLL handler, so it shows that the scroll step notified the dialog; the
    // position in r below shows the control's own state.
    EXPECT_EQ(g_state.level, 4);
    EXPECT_EQ(r.texts[IDC_NAME], "Foto");
    EXPECT_EQ(r.checks[IDC_FLAG], 1);
    EXPECT_EQ(r.positions[IDC_LEVEL], 4);
    EXPECT_EQ(r.positions[IDC_SPIN], 5);  // 4 -> 5, then held at the end
    EXPECT_EQ(r.texts[IDC_SPINBUDDY], "5");
}

// The edit lies at 10, 10 with size 80 by 12 in the template. Doubled, that is left 20, top 20,
// right 20 + 160 = 180 and bottom 20 + 24 = 44.
TEST_F(DialogsMenus, TemplateUnitsAreTwoPixels) {
    testkit::ScriptedDialogs dialogs;
    RECT item{}, client{};
    dialogs.then([&](HWND dlg) {
        GetClientRect(dlg, &client);
        GetWindowRect(GetDlgItem(dlg, IDC_NAME), &item);
        POINT o{0, 0};
        ClientToScreen(dlg, &o);
        // GetWindowRect answers in screen coordinates; subtracting the screen position of the
        // client origin makes the rectangle relative to the dialog's client area.
        OffsetRect(&item, -o.x, -o.y);
        EndDialog(dlg, 1);
    });
    EXPECT_EQ(DialogBoxParam(test_module(), MAKEINTRESOURCE(IDD_TEST), nullptr, test_dialog, 0), 1);
    EXPECT_EQ(client.right, 320);
    EXPECT_EQ(client.bottom, 160);
    EXPECT_EQ(item.left, 20);
    EXPECT_EQ(item.top, 20);
    EXPECT_EQ(item.right, 180);
    EXPECT_EQ(item.bottom, 44);
}

// Three steps answer three dialogs in turn. The keys go to the edit rather than to the dialog, so
// the results depend on the dialog's keyboard handling: Escape gives IDCANCEL, Enter presses OK
// and gives 42.
TEST_F(DialogsMenus, EscapeAndCloseAreCancelEnterIsTheDefaultButton) {
    testkit::ScriptedDialogs dialogs;
    dialogs.then([](HWND dlg) { testkit::key(GetDlgItem(dlg, IDC_NAME), VK_ESCAPE); })
        .then([](HWND dlg) { testkit::key(GetDlgItem(dlg, IDC_NAME), VK_RETURN); })
        .then([](HWND dlg) { SendMessage(dlg, WM_CLOSE, 0, 0); });
    EXPECT_EQ(DialogBox(test_module(), MAKEINTRESOURCE(IDD_TEST), nullptr, test_dialog), IDCANCEL);
    EXPECT_EQ(DialogBox(test_module(), MAKEINTRESOURCE(IDD_TEST), nullptr, test_dialog), 42);
    EXPECT_EQ(DialogBox(test_module(), MAKEINTRESOURCE(IDD_TEST), nullptr, test_dialog), IDCANCEL);
    ASSERT_EQ(dialogs.record().size(), 3u);
    EXPECT_EQ(dialogs.record()[0].caption, "Einstellungen");
}

TEST_F(DialogsMenus, UnscriptedOrLeftOpenDialogFailsInsteadOfBlocking) {
    // The macro demands exactly one failure containing the given text. The inner EXPECT_EQ
    // therefore has to hold: the dialog without a step is reported once and still returns
    // IDCANCEL.
    EXPECT_NONFATAL_FAILURE(
        {
            testkit::ScriptedDialogs dialogs;
            EXPECT_EQ(DialogBox(test_module(), MAKEINTRESOURCE(IDD_TEST), nullptr, test_dialog), IDCANCEL);
        },
        "unscripted modal dialog");
    // This step changes a text but does not end the dialog, which is reported as a different
    // failure from having no step at all.
    EXPECT_NONFATAL_FAILURE(
        {
            testkit::ScriptedDialogs dialogs;
            dialogs.then([](HWND dlg) { SetDlgItemText(dlg, IDC_NAME, "x"); });
            DialogBox(test_module(), MAKEINTRESOURCE(IDD_TEST), nullptr, test_dialog);
        },
        "left open");
    // Either way the dialog is gone.
    EXPECT_EQ(FindWindow(nullptr, "Einstellungen"), nullptr);
}

// Five tabs from the name edit visit the trackbar, the check box, OK and Abbrechen and wrap round
// to the edit; Shift+Tab then wraps back to Abbrechen.
TEST_F(DialogsMenus, TabMovesThroughTheTabStopsInOrder) {
    testkit::ScriptedDialogs dialogs;
    std::vector<int> order;
    dialogs.then([&](HWND dlg) {
        // WM_INITDIALOG returned TRUE: the first tab stop has the focus.
        order.push_back(GetDlgCtrlID(GetFocus()));
        for (int i = 0; i < 5; ++i) {
            // The focus is asked for again on every round, because the key has to go to the
            // control that the previous tab reached.
            testkit::key(GetFocus(), VK_TAB);
            order.push_back(GetDlgCtrlID(GetFocus()));
        }
        testkit::key(GetFocus(), VK_TAB, MK_SHIFT);
        order.push_back(GetDlgCtrlID(GetFocus()));
        EndDialog(dlg, 0);
    });
    DialogBox(test_module(), MAKEINTRESOURCE(IDD_TEST), nullptr, test_dialog);
    EXPECT_EQ(order, (std::vector<int>{IDC_NAME, IDC_LEVEL, IDC_FLAG, IDOK, IDCANCEL, IDC_NAME, IDCANCEL}));
}

// WM_INITDIALOG's answer and a focus set in it: TRUE puts the focus into the
// first tab stop; FALSE leaves it where the initialisation put it, and
// without one the first tab stop gets it.
struct InitFocus {
    BOOL answer;
    int focus_to;  // 0: the initialisation sets no focus
};
// Read by focusing_dialog while the dialog is being created, so it has to be set before that call.
InitFocus g_init_focus{};

// Handles nothing but the initialisation, so a modal dialog using it has to be ended by the
// script.
INT_PTR CALLBACK focusing_dialog(HWND dlg, UINT msg, WPARAM, LPARAM) {
    if (msg != WM_INITDIALOG) return FALSE;
    SetDlgItemText(dlg, IDC_NAME, "Bild");
    if (g_init_focus.focus_to) SetFocus(GetDlgItem(dlg, g_init_focus.focus_to));
    return g_init_focus.answer;
}

TEST_F(DialogsMenus, TheFocusAfterTheDialogsInitialisation) {
    struct Case {
        InitFocus init;
        int focused;
    };
    // The second row is the telling one: the initialisation focuses the check box, but the answer
    // TRUE moves the focus back to the edit, the first tab stop.
    const Case cases[] = {
        {{TRUE, 0}, IDC_NAME},
        {{TRUE, IDC_FLAG}, IDC_NAME},
        {{FALSE, IDC_FLAG}, IDC_FLAG},
        {{FALSE, 0}, IDC_NAME},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.init.answer) + " " + std::to_string(c.init.focus_to));
        g_init_focus = c.init;
        testkit::ScriptedDialogs dialogs;
        int focused = -1;
        // Values no correct run produces, so a step that did not run cannot pass for a selection
        // of 0 to 4.
        DWORD start = 99, end = 99;
        dialogs.then([&](HWND dlg) {
            focused = GetDlgCtrlID(GetFocus());
            // EM_GETSEL writes the start through wp and the end through lp. With "Bild" fully
            // selected they are 0 and 4.
            SendDlgItemMessage(dlg, IDC_NAME, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
            EndDialog(dlg, 1);
        });
        EXPECT_EQ(DialogBox(test_module(), MAKEINTRESOURCE(IDD_TEST), nullptr, focusing_dialog), 1);
        EXPECT_EQ(focused, c.focused);
        // The edit given the focus has its text selected: typing replaces it.
        if (c.focused == IDC_NAME) {
            EXPECT_EQ(start, 0u);
            EXPECT_EQ(end, 4u);
        }
    }
    // A modeless dialog made hidden takes no focus until it shows.
    HWND owner = CreateWindow("STATIC", "owner", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, nullptr, nullptr, nullptr, nullptr);
    SetFocus(owner);
    g_init_focus = {FALSE, 0};
    // The template has no WS_VISIBLE, so the dialog stays hidden after creation and the owner
    // keeps the focus, although the same answer moves it in a modal dialog.
    HWND dlg = CreateDialogParam(test_module(), MAKEINTRESOURCE(IDD_TEST), owner, focusing_dialog, 0);
    ASSERT_NE(dlg, nullptr);
    EXPECT_EQ(GetFocus(), owner);
    DestroyWindow(dlg);
    DestroyWindow(owner);
}

// No script is needed, since without a registered template no dialog opens. The -1 is distinct
// from the values test_dialog ends with.
TEST_F(DialogsMenus, MissingTemplateGivesMinusOne) {
    EXPECT_EQ(DialogBox(test_module(), MAKEINTRESOURCE(999), nullptr, test_dialog), -1);
}

HBRUSH g_dialog_brush = nullptr;
INT_PTR CALLBACK coloured_dialog(HWND, UINT msg, WPARAM, LPARAM) {
    // For WM_CTLCOLORDLG the return value of a dialog procedure is itself the brush. Without one
    // the function falls through to 0, which asks for the default background.
    if (msg == WM_CTLCOLORDLG && g_dialog_brush) return reinterpret_cast<INT_PTR>(g_dialog_brush);
    return msg == WM_INITDIALOG;
}

TEST_F(DialogsMenus, DialogBackgroundAsksTheDialogForItsBrush) {
    struct Case {
        bool own;
        COLORREF expect;
    };
    for (Case c : {Case{true, RGB(0, 120, 40)}, Case{false, GetSysColor(COLOR_BTNFACE)}}) {
        // Set before the dialog is created, so that its first painting already finds the brush.
        g_dialog_brush = c.own ? CreateSolidBrush(RGB(0, 120, 40)) : nullptr;
        HWND dlg = CreateDialogParam(test_module(), MAKEINTRESOURCE(IDD_TEST), nullptr, coloured_dialog, 0);
        ASSERT_NE(dlg, nullptr);
        ShowWindow(dlg, SW_SHOW);
        QImage img = testkit::capture(dlg);
        QRgb px = img.pixel(2, 2);  // no control covers the corner
        // QRgb and COLORREF store their channels in opposite order, so the pixel is taken apart
        // and put together again before comparing.
        EXPECT_EQ(RGB(qRed(px), qGreen(px), qBlue(px)), c.expect) << c.own;
        // The window goes before the brush it paints with. The pointer is then cleared so that the
        // next round cannot hand out a deleted handle.
        DestroyWindow(dlg);
        if (g_dialog_brush) DeleteObject(g_dialog_brush);
        g_dialog_brush = nullptr;
    }
}

TEST_F(DialogsMenus, MenusFromTablesAndTheirEdits) {
    HMENU m = LoadMenu(test_module(), MAKEINTRESOURCE(1));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(GetMenuItemCount(m), 2);
    // The popup belongs to the bar m; the handle is kept so that its destruction can be checked
    // after DeleteMenu.
    HMENU file = GetSubMenu(m, 0);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(GetSubMenu(file, 0), nullptr);
    EXPECT_EQ(GetMenuItemID(file, 0), 10u);
    // An item that opens a popup has no command id to return, and -1 stands for that.
    EXPECT_EQ(GetMenuItemID(m, 0), static_cast<UINT>(-1));
    char buf[32];
    // The lookup starts at the bar, yet item 10 is inside a popup: MF_BYCOMMAND searches the
    // submenus as well.
    GetMenuString(m, 10, buf, sizeof buf, MF_BYCOMMAND);
    EXPECT_STREQ(buf, "&Öffnen");
    EXPECT_TRUE(GetMenuState(m, 20, MF_BYCOMMAND) & MF_CHECKED);
    EXPECT_TRUE(GetMenuState(m, 21, MF_BYCOMMAND) & MF_GRAYED);
    CheckMenuItem(m, 20, MF_BYCOMMAND | MF_UNCHECKED);
    EXPECT_FALSE(GetMenuState(m, 20, MF_BYCOMMAND) & MF_CHECKED);
    // ModifyMenu changes the id too.
    EXPECT_TRUE(ModifyMenu(m, 20, MF_BYCOMMAND | MF_STRING, 190, "Neu"));
    // The item now answers to 190, so looking for 20 finds nothing and gives -1, which is not a
    // set of state flags.
    EXPECT_EQ(GetMenuState(m, 20, MF_BYCOMMAND), static_cast<UINT>(-1));
    GetMenuString(m, 190, buf, sizeof buf, MF_BYCOMMAND);
    EXPECT_STREQ(buf, "Neu");
    // RemoveMenu detaches a popup, DeleteMenu destroys it.
    HMENU view = GetSubMenu(m, 1);
    EXPECT_TRUE(RemoveMenu(m, 1, MF_BYPOSITION));
    EXPECT_TRUE(IsMenu(view));
    EXPECT_EQ(GetMenuItemCount(m), 1);
    // Once detached, the popup is no longer destroyed along with m, so it needs its own
    // DestroyMenu.
    DestroyMenu(view);
    EXPECT_TRUE(DeleteMenu(m, 0, MF_BYPOSITION));
    EXPECT_FALSE(IsMenu(file));
    DestroyMenu(m);
}

// The two queued answers serve the two TrackPopupMenu calls in order: the first picks an item from
// the open menu, the second, 0, cancels.
TEST_F(DialogsMenus, PopupChoiceIsPostedAfterTheMenuClosed) {
    Recorder owner;
    HMENU p = CreatePopupMenu();
    AppendMenu(p, MF_STRING, 301, "Kopieren");
    AppendMenu(p, MF_STRING, 302, "Löschen");
    testkit::ScriptedPopupMenus popups;
    popups.choose_with([](HMENU live) {
        // The live menu is in hand while it is open.
        EXPECT_EQ(GetMenuItemCount(live), 2);
        // Position 1 is "Löschen", so the choice is 302.
        return GetMenuItemID(live, 1);
    });
    popups.choose(0);
    EXPECT_TRUE(TrackPopupMenu(p, TPM_LEFTALIGN, 5, 5, 0, owner.hwnd, nullptr));
    EXPECT_TRUE(owner.of(WM_COMMAND).empty());  // not yet: it is posted
    // The chosen item is removed before its message is delivered. The command still arrives as
    // 302, because the posted message carries the id and does not need the item any more.
    DeleteMenu(p, 302, MF_BYCOMMAND);
    testkit::pump();
    ASSERT_EQ(owner.of(WM_COMMAND).size(), 1u);
    EXPECT_EQ(LOWORD(owner.of(WM_COMMAND)[0].wp), 302);
    EXPECT_FALSE(TrackPopupMenu(p, TPM_LEFTALIGN, 5, 5, 0, owner.hwnd, nullptr));
    testkit::pump();
    EXPECT_EQ(owner.of(WM_COMMAND).size(), 1u);  // cancelled: nothing
    ASSERT_EQ(popups.record().size(), 2u);
    // The record keeps the texts as they were when the menu opened, so the item deleted since is
    // still in it.
    EXPECT_EQ(popups.record()[0].items[1], "Löschen");
    DestroyMenu(p);
}

// As on Windows when the menu loop ends: the window under the cursor hears a
// move, so that what it shows on hover follows (a button hidden while the
// menu was open comes back without the mouse being moved).
TEST_F(DialogsMenus, AClosedPopupMenuSendsAMoveToTheWindowUnderTheCursor) {
    // The log is a static inside a function because a local class may not have static data
    // members.
    struct Spy {
        static std::vector<std::pair<HWND, LPARAM>>& moves() {
            static std::vector<std::pair<HWND, LPARAM>> m;
            return m;
        }
        static LRESULT CALLBACK proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
            if (msg == WM_MOUSEMOVE) moves().push_back({h, lp});
            return DefWindowProc(h, msg, wp, lp);
        }
    };
    WNDCLASS wc{};
    wc.lpfnWndProc = &Spy::proc;
    wc.lpszClassName = "MoveSpy";
    RegisterClass(&wc);
    Recorder owner;
    HWND under = CreateWindow("MoveSpy", "", WS_CHILD | WS_VISIBLE, 50, 40, 100, 80, owner.hwnd, nullptr, nullptr,
                              nullptr);
    ASSERT_NE(under, nullptr);
    // Two different numbers, so that exchanged coordinates would be noticed. They come back in lp
    // as x 7 and y 9.
    POINT at{7, 9};
    ClientToScreen(under, &at);
    SetCursorPos(at.x, at.y);
    // Placing the cursor may cause a move of its own; it is delivered and thrown away here so that
    // the rounds count just the moves due to the menu.
    testkit::pump();
    Spy::moves().clear();
    HMENU p = CreatePopupMenu();
    AppendMenu(p, MF_STRING, 301, "Kopieren");
    testkit::ScriptedPopupMenus popups;
    // The first round cancels and the second chooses 301. The move is expected in both, the
    // command once in total.
    popups.choose(0);
    popups.choose(301);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        TrackPopupMenu(p, TPM_LEFTALIGN, 5, 5, 0, owner.hwnd, nullptr);
        EXPECT_TRUE(Spy::moves().empty());  // posted, as the choice is
        testkit::pump();
        ASSERT_EQ(Spy::moves().size(), 1u);
        EXPECT_EQ(Spy::moves()[0].first, under);
        EXPECT_EQ(LOWORD(Spy::moves()[0].second), 7);
        EXPECT_EQ(HIWORD(Spy::moves()[0].second), 9);
        Spy::moves().clear();
    }
    EXPECT_EQ(owner.commands(301, 0), 1);
    // Over no window's client area nothing is sent.
    SetCursorPos(3000, 3000);
    // The cursor is now outside the test windows, so closing the menu has no window to send a move
    // to.
    popups.choose(0);
    TrackPopupMenu(p, TPM_LEFTALIGN, 5, 5, 0, owner.hwnd, nullptr);
    testkit::pump();
    EXPECT_TRUE(Spy::moves().empty());
    DestroyMenu(p);
}

TEST_F(DialogsMenus, AcceleratorsWinOverControlShortcuts) {
    Recorder frame;
    HACCEL acc = LoadAccelerators(test_module(), MAKEINTRESOURCE(1));
    ASSERT_NE(acc, nullptr);
    // For a child window the menu argument is its control id, here 9.
    HWND edit = CreateWindow("EDIT", "", WS_CHILD | WS_VISIBLE, 0, 0, 100, 20, frame.hwnd, reinterpret_cast<HMENU>(9),
                             nullptr, nullptr);
    // The filter sees a message before it reaches the edit. Returning true for a translated key
    // consumes it, which is how Shift+Ins becomes command 24324 instead of a paste.
    win32::testing::set_pump_filter([&](MSG& m) { return TranslateAccelerator(frame.hwnd, acc, &m) != 0; });
    SetFocus(edit);
    testkit::key(edit, VK_INSERT, MK_SHIFT);
    testkit::key(edit, VK_F3);
    EXPECT_EQ(frame.commands(24324, 1), 1);
    EXPECT_EQ(frame.commands(24353, 1), 1);
    // The edit never saw Shift+Ins, so nothing was pasted.
    EXPECT_EQ(GetWindowTextLength(edit), 0);
    // Plain typing still reaches the edit.
    testkit::type_text(edit, "ab");
    char buf[8];
    GetWindowText(edit, buf, sizeof buf);
    EXPECT_STREQ(buf, "ab");
    char s[16];
    // LoadString returns the number of characters without the terminator, 6 for "Suchen".
    EXPECT_EQ(LoadString(test_module(), 24353, s, sizeof s), 6);
    EXPECT_STREQ(s, "Suchen");
    // Id 1 is registered for a menu and an accelerator table but not for a string, so nothing is
    // found and the length is 0.
    EXPECT_EQ(LoadString(test_module(), 1, s, sizeof s), 0);
    DestroyAcceleratorTable(acc);
}

// A frame that enables its paste item only when its popup is opened, as a
// class library's command enabling does.
struct MenuOwner {
    // The test sets this before the key is sent; it decides whether the popup's update enables the
    // paste item or leaves it greyed.
    static inline bool EnableOnPopup = true;
    static inline std::vector<std::string> Log;
    static LRESULT CALLBACK proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
        switch (msg) {
        case WM_INITMENU: Log.push_back("initmenu"); return 0;
        case WM_INITMENUPOPUP:
            // The low word of lp is the popup's position in its parent menu, so the second title
            // logs "popup 1".
            Log.push_back("popup " + std::to_string(LOWORD(lp)));
            EnableMenuItem(reinterpret_cast<HMENU>(wp), 24324, MF_BYCOMMAND | (EnableOnPopup ? MF_ENABLED : MF_GRAYED));
            return 0;
        case WM_COMMAND:
            // lp is 0 for menus and accelerators, whereas a control's notification carries its
            // window handle there.
            if (lp == 0) Log.push_back("command " + std::to_string(LOWORD(wp)));  // not the edit's notes
            return 0;
        default: return DefWindowProc(h, msg, wp, lp);
        }
    }
};

TEST_F(DialogsMenus, AcceleratorsOfItemsBringTheirPopupUpToDateFirst) {
    // Registering a class name a second time fails, and the ASSERT below would then stop a
    // repeated run of this test in the same process.
    static bool registered = false;
    if (!registered) {
        WNDCLASS wc{};
        wc.lpfnWndProc = MenuOwner::proc;
        wc.lpszClassName = "MenuOwner";
        ASSERT_NE(RegisterClass(&wc), 0);
        registered = true;
    }
    HACCEL acc = LoadAccelerators(test_module(), MAKEINTRESOURCE(1));
    // With enabling, the log ends in command 24324; without it, the popup is still announced but
    // no command follows.
    for (bool enable : {true, false}) {
        SCOPED_TRACE(enable);
        HWND frame = CreateWindow("MenuOwner", "frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 200, nullptr,
                                  nullptr, nullptr, nullptr);
        HMENU bar = CreateMenu(), file = CreatePopupMenu(), edit = CreatePopupMenu();
        AppendMenu(file, MF_STRING, 10, "&Neu");
        // The item starts greyed, so a command can come only if WM_INITMENUPOPUP was handled
        // before the item's state was checked.
        AppendMenu(edit, MF_STRING | MF_GRAYED, 24324, "&Einfügen\tUmschalt+Einfg");
        AppendMenu(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(file), "&Datei");
        AppendMenu(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(edit), "&Bearbeiten");
        SetMenu(frame, bar);
        HWND box = CreateWindow("EDIT", "", WS_CHILD | WS_VISIBLE, 0, 0, 100, 20, frame, reinterpret_cast<HMENU>(9),
                                nullptr, nullptr);
        win32::testing::set_pump_filter([&](MSG& m) { return TranslateAccelerator(frame, acc, &m) != 0; });
        MenuOwner::EnableOnPopup = enable;
        // Cleared just before the key, so that messages from building the window and its menu do
        // not count.
        MenuOwner::Log.clear();
        SetFocus(box);
        testkit::key(box, VK_INSERT, MK_SHIFT);
        // The filter refers to this round's frame, so it is removed before that window is
        // destroyed.
        win32::testing::set_pump_filter(nullptr);
        std::vector<std::string> expected{"initmenu", "popup 1"};
        if (enable) expected.push_back("command 24324");
        EXPECT_EQ(MenuOwner::Log, expected);
        EXPECT_EQ(GetWindowTextLength(box), 0);  // the key went to the accelerator either way
        DestroyWindow(frame);
    }
    DestroyAcceleratorTable(acc);
}

TEST_F(DialogsMenus, MenuBarOfAWindowAndItsHeight) {
    Recorder frame;
    RECT before;
    GetClientRect(frame.hwnd, &before);
    HMENU m = LoadMenu(test_module(), MAKEINTRESOURCE(1));
    SetMenu(frame.hwnd, m);
    EXPECT_EQ(GetMenu(frame.hwnd), m);
    RECT after;
    GetClientRect(frame.hwnd, &after);
    // The bar takes its height from the client area; the window itself keeps its size.
    EXPECT_EQ(after.bottom, before.bottom - GetSystemMetrics(SM_CYMENU));
    auto titles = win32::testing::menu_bar_texts(frame.hwnd);
    ASSERT_EQ(titles.size(), 2u);
    EXPECT_EQ(titles[0], "&Datei");
}

// A change inside a popup refills that popup and leaves the bar as it is; a
// change of the bar's own items rebuilds it, and the popups of the old bar
// go with it.
TEST_F(DialogsMenus, MenuBarEditsKeepOnePopupPerTitle) {
    Recorder frame;
    HMENU m = LoadMenu(test_module(), MAKEINTRESOURCE(1));
    SetMenu(frame.hwnd, m);
    auto* bar = win32::testing::window_widget(frame.hwnd)->findChild<QMenuBar*>();
    ASSERT_NE(bar, nullptr);
    // Kept to compare identity: a rebuilt bar would have new actions, so the same pointer after
    // the edits shows that the bar was left alone.
    QAction* fileTitle = bar->actions().at(0);
    HMENU file = GetSubMenu(m, 0);
    for (int i = 0; i < 20; ++i) AppendMenu(file, MF_STRING, 300 + static_cast<UINT_PTR>(i), "Eintrag");
    EXPECT_EQ(bar->actions().at(0), fileTitle);
    auto items = win32::testing::menu_bar_popup_texts(frame.hwnd, 0);
    // Three entries from the table, counting the separator, plus the 20 appended ones.
    ASSERT_EQ(items.size(), 23u);
    EXPECT_EQ(items[0], "&Öffnen");
    EXPECT_EQ(items[22], "Eintrag");
    EXPECT_TRUE(DeleteMenu(file, 300, MF_BYCOMMAND));
    EXPECT_EQ(win32::testing::menu_bar_popup_texts(frame.hwnd, 0).size(), 22u);

    // A popup nested in a popup: edits of an open one show at once, those of
    // a closed one when it opens.
    HMENU nested = CreatePopupMenu();
    AppendMenu(nested, MF_STRING, 400, "Innen");
    AppendMenu(file, MF_POPUP, reinterpret_cast<UINT_PTR>(nested), "&Mehr");
    QMenu* filePopup = bar->actions().at(0)->menu();
    filePopup->popup(QPoint(10, 10));
    ASSERT_TRUE(filePopup->isVisible());
    QMenu* more = filePopup->actions().back()->menu();
    ASSERT_NE(more, nullptr);
    ASSERT_EQ(more->actions().size(), 1);
    AppendMenu(nested, MF_STRING, 401, "Dazu");
    // The nested popup is closed, so its widget still has the one old entry although the menu
    // already has two.
    EXPECT_EQ(more->actions().size(), 1);
    // Opening brings it up to date, from one entry to two. The next append finds it open and
    // appears without reopening, making three.
    more->popup(QPoint(20, 20));
    ASSERT_EQ(more->actions().size(), 2);
    EXPECT_EQ(more->actions().at(1)->text().toStdString(), "Dazu");
    AppendMenu(nested, MF_STRING, 402, "Noch");
    ASSERT_EQ(more->actions().size(), 3);
    EXPECT_EQ(more->actions().at(2)->text().toStdString(), "Noch");
    more->hide();
    filePopup->hide();
    testkit::pump();

    // Puts the same popup back under its title ten times. These are edits of the bar's own items,
    // so the bar is rebuilt, unlike with the appends above.
    for (int i = 0; i < 10; ++i) ModifyMenu(m, 1, MF_BYPOSITION | MF_STRING | MF_POPUP,
                                            reinterpret_cast<UINT_PTR>(GetSubMenu(m, 1)), "&Ansicht");
    EXPECT_EQ(win32::testing::menu_bar_texts(frame.hwnd)[1], "&Ansicht");
    testkit::pump();
    // Two titles, two popups: after the pump none of those left from the rebuilds may remain as
    // children of the bar.
    EXPECT_EQ(bar->findChildren<QMenu*>(Qt::FindDirectChildrenOnly).size(), 2);

    // A popup that is open when the bar is rebuilt stays until it closes.
    QPointer<QMenu> open = bar->actions().at(0)->menu();
    // The QPointer becomes null when the QMenu is deleted, so it can tell a popup kept alive from
    // one that is gone without touching freed memory.
    open->popup(QPoint(10, 10));
    ASSERT_TRUE(open->isVisible());
    ModifyMenu(m, 1, MF_BYPOSITION | MF_STRING | MF_POPUP, reinterpret_cast<UINT_PTR>(GetSubMenu(m, 1)), "&Sicht");
    testkit::pump();
    ASSERT_FALSE(open.isNull());
    EXPECT_TRUE(open->isVisible());
    open->hide();
    testkit::pump();
    // Once hidden, the popup of the old bar has no reason to stay, and the pump lets its deletion
    // take place.
    EXPECT_TRUE(open.isNull());
    // The menu is taken off the window before it is destroyed, so that the window does not refer
    // to a dead handle.
    SetMenu(frame.hwnd, nullptr);
    DestroyMenu(m);
}

}  // namespace

namespace {

int g_modal_ticks = 0;
// Ends the dialog with 77 on the third tick. Waiting for three shows that the modal loop keeps
// delivering the timer and not just its first message.
INT_PTR CALLBACK timed_dialog(HWND dlg, UINT msg, WPARAM wp, LPARAM) {
    if (msg == WM_INITDIALOG) {
        SetTimer(dlg, 1, 0, nullptr);
        return TRUE;
    }
    if (msg == WM_TIMER && wp == 1) {
        if (++g_modal_ticks == 3) {
            KillTimer(dlg, 1);
            EndDialog(dlg, 77);
        }
        return TRUE;
    }
    return FALSE;
}

TEST(ModalLoop, TheLayersOwnLoopDeliversTimers) {
    // No script: the real modal loop runs until the timer ends the dialog.
    g_modal_ticks = 0;
    // An installed hook would mean that the dialog is not left to the layer's own loop, so the
    // test stops here in that case.
    ASSERT_EQ(win32::modal_dialog_hook(), nullptr);
    EXPECT_EQ(DialogBox(test_module(), MAKEINTRESOURCE(IDD_TEST), nullptr, timed_dialog), 77);
    EXPECT_EQ(g_modal_ticks, 3);
    // These tests do not use the fixture, so they have to clean up themselves.
    testkit::close_all_windows();
}

// The owner behind an open modal dialog: disabled, yet painted when asked.
struct PaintedOwner {
    HWND hwnd = nullptr;
    COLORREF colour = RGB(255, 255, 255);
    int paints = 0, paintsWhileDisabled = 0;
};
// Shared by the owner's window procedure, which counts and reads the colour, and the dialog
// procedure, which changes the colour and waits for the count.
PaintedOwner g_owner;

LRESULT CALLBACK painted_owner_proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_PAINT) {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(h, &ps);
        HBRUSH b = CreateSolidBrush(g_owner.colour);
        RECT rc;
        GetClientRect(h, &rc);
        FillRect(dc, &rc, b);
        DeleteObject(b);
        EndPaint(h, &ps);
        ++g_owner.paints;
        // The owner is disabled while the modal dialog is open, so this separates repaints behind
        // the dialog from ordinary ones.
        if (!IsWindowEnabled(h)) ++g_owner.paintsWhileDisabled;
        return 0;
    }
    return DefWindowProc(h, msg, wp, lp);
}

int g_paint_ticks = 0;
COLORREF g_shown_while_open = CLR_INVALID;
// The first tick changes the owner's colour and invalidates it; a later one sees that it was
// painted, reads a pixel and ends the dialog with 5.
INT_PTR CALLBACK repainting_dialog(HWND dlg, UINT msg, WPARAM wp, LPARAM) {
    if (msg == WM_INITDIALOG) {
        SetTimer(dlg, 1, 0, nullptr);
        return TRUE;
    }
    if (msg == WM_TIMER && wp == 1) {
        ++g_paint_ticks;
        if (g_paint_ticks == 1) {
            // Counting restarts here, so the paint from opening the owner is left out.
            // paintsWhileDisabled is not reset, so an extra paint between opening the dialog and
            // this tick would show up in it.
            g_owner.paints = 0;
            g_owner.colour = RGB(200, 30, 40);
            InvalidateRect(g_owner.hwnd, nullptr, FALSE);
        } else if (g_owner.paints > 0 || g_paint_ticks > 50) {
            // Read before EndDialog, so the colour is the one shown while the dialog is still
            // open. The limit of 50 ticks ends the dialog even if no paint comes, making the test
            // fail rather than hang.
            g_shown_while_open = testkit::shown_pixel(g_owner.hwnd, 20, 20);
            KillTimer(dlg, 1);
            EndDialog(dlg, 5);
        }
        return TRUE;
    }
    return FALSE;
}

TEST(ModalLoop, TheOwnerBehindTheDialogIsRepaintedWhileItIsOpen) {
    WNDCLASS wc{};
    wc.lpfnWndProc = painted_owner_proc;
    wc.lpszClassName = "PaintedOwner";
    RegisterClass(&wc);
    // Reset before the window is created, because its procedure may already use the colour and the
    // counters during creation.
    g_owner = PaintedOwner{};
    g_owner.hwnd = CreateWindow("PaintedOwner", "Besitzer", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 200, nullptr,
                                nullptr, nullptr, nullptr);
    // Gets the first, white paint done while the owner is still enabled, so that the later one is
    // due to the invalidation.
    testkit::pump();
    g_paint_ticks = 0;
    g_shown_while_open = CLR_INVALID;
    ASSERT_EQ(win32::modal_dialog_hook(), nullptr);
    EXPECT_EQ(DialogBox(test_module(), MAKEINTRESOURCE(IDD_TEST), g_owner.hwnd, repainting_dialog), 5);
    EXPECT_EQ(1, g_owner.paints);
    EXPECT_EQ(1, g_owner.paintsWhileDisabled);
    // One tick to invalidate and at most two more until the paint is noticed, so the repaint does
    // not lag behind the timers.
    EXPECT_LE(g_paint_ticks, 3);
    EXPECT_EQ(RGB(200, 30, 40), g_shown_while_open);
    // Closing the dialog has to enable the owner again.
    EXPECT_TRUE(IsWindowEnabled(g_owner.hwnd));
    DestroyWindow(g_owner.hwnd);
    testkit::close_all_windows();
}

TEST(ModalLoop, PopupOwnerHearsInitMenuPopupFirst) {
    Recorder owner;
    std::vector<UINT> seen;
    struct Spy {
        static LRESULT CALLBACK proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
            if (msg == WM_INITMENUPOPUP) {
                // Items may still be changed here.
                AppendMenu(reinterpret_cast<HMENU>(wp), MF_STRING, 77, "Neu");
            }
            return Recorder::proc(h, msg, wp, lp);
        }
    };
    // Replaces the owner's window procedure. The spy passes messages on to Recorder::proc by name,
    // so the owner goes on recording.
    SetWindowLong(owner.hwnd, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(&Spy::proc));
    HMENU p = CreatePopupMenu();
    AppendMenu(p, MF_STRING, 76, "Alt");
    testkit::ScriptedPopupMenus popups;
    // 77 is not in the menu yet; the spy adds it during WM_INITMENUPOPUP. The choice can succeed
    // only if that message comes before the script looks at the items.
    popups.choose(77);
    EXPECT_EQ(TrackPopupMenu(p, TPM_RETURNCMD, 0, 0, 0, owner.hwnd, nullptr), 77);
    EXPECT_EQ(popups.record()[0].ids, (std::vector<UINT>{76, 77}));
    testkit::pump();
    EXPECT_TRUE(owner.of(WM_COMMAND).empty());  // TPM_RETURNCMD posts nothing
    DestroyMenu(p);
    testkit::close_all_windows();
}

}  // namespace


namespace {

// Logs the menu messages in one list, so that the test can check their order and not just that
// they arrived.
struct MenuSpy {
    static std::vector<std::string>& log() {
        static std::vector<std::string> l;
        return l;
    }
    static LRESULT CALLBACK proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
        switch (msg) {
        case WM_INITMENU: log().push_back("initmenu"); return 0;
        case WM_INITMENUPOPUP: log().push_back("initpopup " + std::to_string(LOWORD(lp))); return 0;
        case WM_MENUSELECT: log().push_back("select " + std::to_string(LOWORD(wp))); return 0;
        case WM_COMMAND: log().push_back("command " + std::to_string(LOWORD(wp))); return 0;
        default: return DefWindowProc(h, msg, wp, lp);
        }
    }
};

TEST(MenuBar, OpeningHoveringAndChoosingSendTheMenuMessages) {
    MenuSpy::log().clear();
    WNDCLASS wc{};
    wc.lpfnWndProc = MenuSpy::proc;
    wc.lpszClassName = "MenuSpy";
    RegisterClass(&wc);
    // For a top-level window the menu argument is a real menu handle, so the window starts out
    // with its bar.
    HWND h = CreateWindow("MenuSpy", "m", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 200, nullptr,
                          LoadMenu(test_module(), MAKEINTRESOURCE(1)), nullptr, nullptr);
    auto* bar = win32::testing::window_widget(h)->findChild<QMenuBar*>();
    ASSERT_NE(bar, nullptr);
    QMenu* view = bar->actions().at(1)->menu();
    ASSERT_NE(view, nullptr);
    // Emits the signal that Qt sends before showing a menu, which triggers the opening messages
    // without putting a popup on the screen.
    QMetaObject::invokeMethod(view, "aboutToShow");
    ASSERT_GE(view->actions().size(), 2);
    view->actions().at(0)->hover();
    view->actions().at(0)->trigger();
    // Compared before pumping: the command must still be missing here, while the opening and hover
    // messages were sent directly.
    EXPECT_EQ(MenuSpy::log(), (std::vector<std::string>{"initmenu", "initpopup 1", "select 20"}));
    testkit::pump();  // the command is posted
    EXPECT_EQ(MenuSpy::log().back(), "command 20");
    // A greyed item cannot be chosen.
    EXPECT_FALSE(view->actions().at(1)->isEnabled());
    DestroyWindow(h);
    testkit::pump();
}

}  // namespace
