// The standard controls: notifications as Windows sends them, values set
// from code, and input that goes through the queue.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QComboBox>
#include <QCoreApplication>
#include <QFont>
#include <QImage>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QTextBlock>
#include <QTextDocument>
#include <QMouseEvent>
#include <QWidget>

#include <algorithm>

#include <windows.h>

#include "recorder.h"
#include "testkit/window_input.h"
#include "win32/window_testing.h"

namespace {

// Exercises buttons, statics, edits, list and combo boxes, trackbars, up-downs, scroll bars and
// tooltips through the messages a Win32 program would send them. Each test puts controls under a
// Recorder window, sets values from code or simulates a user's click or key, and compares the
// notes the parent got with the state read back. For check boxes, list boxes, combo boxes,
// trackbars and scroll bars, values set from code must stay silent, while edits report them too.
// Where messages cannot tell, the tests look at the Qt widgets and at captured pictures for fonts,
// captions and what is drawn.
HWND child(HWND parent, const char* cls, const char* text, DWORD style, int id, int x = 10, int y = 10, int w = 120,
           int h = 24) {
    return CreateWindow(cls, text, WS_CHILD | WS_VISIBLE | style, x, y, w, h, parent,
                        reinterpret_cast<HMENU>(static_cast<std::intptr_t>(id)), nullptr, nullptr);
}

class Controls : public ::testing::Test {
protected:
    void TearDown() override { testkit::close_all_windows(); }
};

// The button sits in a panel inside the frame, and both record into the same list. Exactly one
// WM_COMMAND therefore means that the click did not reach the frame as a second one.
TEST_F(Controls, ButtonClickGoesToTheParentOnly) {
    Recorder parent;
    HWND panel = child(parent.hwnd, "TestParent", "", 0, 50, 0, 0, 300, 200);
    HWND b = child(panel, "BUTTON", "OK", BS_PUSHBUTTON, 7);
    testkit::click(b);
    // The panel is the button's parent; nothing reaches the frame's procedure
    // through the button (the recorder is shared, so count the panel's commands).
    ASSERT_EQ(parent.commands(7, BN_CLICKED), 1);
    auto cmds = parent.of(WM_COMMAND);
    ASSERT_EQ(cmds.size(), 1u);
    EXPECT_EQ(reinterpret_cast<HWND>(cmds[0].lp), b);
}

// A check set by message changes the state without a note to the parent. The click then starts
// from checked, so toggling gives unchecked and one BN_CLICKED.
TEST_F(Controls, AutoCheckBoxTogglesAndSetCheckIsSilent) {
    Recorder parent;
    HWND c = child(parent.hwnd, "BUTTON", "Check", BS_AUTOCHECKBOX, 8);
    EXPECT_EQ(SendMessage(c, BM_GETCHECK, 0, 0), BST_UNCHECKED);
    SendMessage(c, BM_SETCHECK, BST_CHECKED, 0);
    EXPECT_EQ(SendMessage(c, BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_TRUE(parent.notes.empty());
    testkit::click(c);
    EXPECT_EQ(SendMessage(c, BM_GETCHECK, 0, 0), BST_UNCHECKED);
    EXPECT_EQ(parent.commands(8, BN_CLICKED), 1);
}

// WS_GROUP starts a group, so A and B form one and C another. A click on B clears A but leaves C.
TEST_F(Controls, AutoRadioButtonsClearTheirGroup) {
    Recorder parent;
    HWND r1 = child(parent.hwnd, "BUTTON", "A", BS_AUTORADIOBUTTON | WS_GROUP, 11, 10, 10);
    HWND r2 = child(parent.hwnd, "BUTTON", "B", BS_AUTORADIOBUTTON, 12, 10, 40);
    HWND r3 = child(parent.hwnd, "BUTTON", "C", BS_AUTORADIOBUTTON | WS_GROUP, 13, 10, 70);
    SendMessage(r1, BM_SETCHECK, BST_CHECKED, 0);
    SendMessage(r3, BM_SETCHECK, BST_CHECKED, 0);
    testkit::click(r2);
    EXPECT_EQ(SendMessage(r1, BM_GETCHECK, 0, 0), BST_UNCHECKED);
    EXPECT_EQ(SendMessage(r2, BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_EQ(SendMessage(r3, BM_GETCHECK, 0, 0), BST_CHECKED);  // another group
    // CheckRadioButton goes by the id range 11 to 13 and not by groups, so it clears C as well.
    CheckRadioButton(parent.hwnd, 11, 13, 11);
    EXPECT_EQ(IsDlgButtonChecked(parent.hwnd, 11), BST_CHECKED);
    EXPECT_EQ(IsDlgButtonChecked(parent.hwnd, 12), BST_UNCHECKED);
    EXPECT_EQ(IsDlgButtonChecked(parent.hwnd, 13), BST_UNCHECKED);
}

TEST_F(Controls, StaticIsTransparentToTheMouse) {
    Recorder parent;
    HWND s = child(parent.hwnd, "STATIC", "label", SS_LEFT, 20, 50, 50, 100, 30);
    testkit::mouse_move(s, 5, 5);
    testkit::click(s, 5, 5);
    // Moves and clicks over the static reach its parent.
    EXPECT_NE(std::find(parent.mouse.begin(), parent.mouse.end(), static_cast<UINT>(WM_MOUSEMOVE)), parent.mouse.end());
    EXPECT_NE(std::find(parent.mouse.begin(), parent.mouse.end(), static_cast<UINT>(WM_LBUTTONDOWN)), parent.mouse.end());
    EXPECT_EQ(SendMessage(s, WM_NCHITTEST, 0, 0), HTTRANSPARENT);
    POINT pt{55, 55};
    // ChildWindowFromPoint takes client coordinates and does not hit-test, so it still finds the
    // static. WindowFromPoint takes screen coordinates and does hit-test, which is why the point
    // is converted between the two calls.
    EXPECT_EQ(ChildWindowFromPoint(parent.hwnd, pt), s);
    ClientToScreen(parent.hwnd, &pt);
    EXPECT_EQ(WindowFromPoint(pt), parent.hwnd);
}

// What a label shows: its text, and the positions of underlined characters.
std::pair<std::string, std::vector<int>> label_shows(QWidget* w) {
    // A widget that is not a QLabel yields an empty text and no underlines, which matches none of
    // the expected texts.
    auto* l = qobject_cast<QLabel*>(w);
    if (!l) return {};
    QTextDocument doc;
    // Rich text goes through the HTML reader, so markup turns into format and entities into
    // characters; a plain text keeps its tags as written.
    if (l->textFormat() == Qt::RichText) doc.setHtml(l->text());
    else doc.setPlainText(l->text());
    std::vector<int> underlined;
    // Walks the paragraphs and their runs of equal format; every character of an underlined run
    // adds its position. For "File name:" with the n underlined that is 5.
    for (QTextBlock b = doc.begin(); b != doc.end(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().fontUnderline())
                for (int i = 0; i < it.fragment().length(); ++i) underlined.push_back(it.fragment().position() + i);
    return {doc.toPlainText().toStdString(), underlined};
}

// A static without SS_NOPREFIX shows "&x" as an underlined x and "&&" as
// one "&", also for a text set later; with SS_NOPREFIX the text as it is.
// GetWindowText gives the text as it was set.
TEST_F(Controls, StaticShowsItsMnemonicUnderlinedUnlessNoPrefix) {
    Recorder parent;
    struct Case {
        const char* text;
        DWORD style;
        const char* later;  // set with WM_SETTEXT after creation
        const char* shown;
        std::vector<int> underlined;  // indexes in `shown`
    } cases[] = {
        {"File &name:", SS_LEFT, nullptr, "File name:", {5}},
        {"Dri&ves:", SS_CENTER, nullptr, "Drives:", {3}},
        {"x", SS_LEFT, "&Folders:", "Folders:", {0}},
        {"A  &&  <b>B</b> &", SS_LEFT, nullptr, "A  &  <b>B</b> &", {}},
        {"File &name:", SS_LEFT | SS_NOPREFIX, nullptr, "File &name:", {}},
        {"x", SS_LEFT | SS_NOPREFIX, "A && B", "A && B", {}},
        {"Tom && Jerry", SS_LEFT | WS_DISABLED, nullptr, "Tom & Jerry", {}},
    };
    auto make = [&](const char* text, DWORD style) {
        return child(parent.hwnd, "STATIC", text, style, 20, 10, 10, 160, 24);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.later ? c.later : c.text);
        HWND s = make(c.text, c.style);
        if (c.later) SetWindowText(s, c.later);
        char back[64];
        GetWindowText(s, back, sizeof back);
        EXPECT_STREQ(back, c.later ? c.later : c.text);
        const auto [shown, underlined] = label_shows(win32::testing::control_widget(s));
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(underlined, c.underlined);
        // The twin gets the expected text with SS_NOPREFIX, so it is taken literally. It keeps the
        // case's other styles: a disabled label is compared with a disabled one.
        if (c.underlined.empty()) {
            // Without an underline the picture is the plain text's.
            HWND plain = make(c.shown, (c.style & ~SS_NOPREFIX) | SS_NOPREFIX);
            testkit::pump();
            EXPECT_EQ(win32::testing::window_image(s, true), win32::testing::window_image(plain, true));
            DestroyWindow(plain);
        }
        DestroyWindow(s);
    }
}

TEST_F(Controls, EditTextFromCodeSendsChangeAndCopiesSizeMinusOne) {
    Recorder parent;
    HWND e = child(parent.hwnd, "EDIT", "", ES_AUTOHSCROLL | WS_BORDER, 30);
    SetWindowText(e, "12345");
    EXPECT_EQ(parent.commands(30, EN_CHANGE), 1);
    // The buffer of 4 takes three characters and the terminator, and the returned length is that
    // of the copied part.
    char buf[4];
    EXPECT_EQ(GetWindowText(e, buf, sizeof buf), 3);
    EXPECT_STREQ(buf, "123");
    // This flag tells a failed conversion from a real 0: "12a" gives 0 with FALSE, because a
    // letter after the digits makes the whole text no number.
    BOOL ok = FALSE;
    EXPECT_EQ(GetDlgItemInt(parent.hwnd, 30, &ok, FALSE), 12345u);
    EXPECT_TRUE(ok);
    SetDlgItemText(parent.hwnd, 30, "12a");
    EXPECT_EQ(GetDlgItemInt(parent.hwnd, 30, &ok, FALSE), 0u);
    EXPECT_FALSE(ok);
    // The last argument says whether the number is signed. -42 travels as an unsigned value, is
    // written with its sign and comes back through the opposite cast.
    SetDlgItemInt(parent.hwnd, 30, static_cast<UINT>(-42), TRUE);
    EXPECT_EQ(static_cast<int>(GetDlgItemInt(parent.hwnd, 30, &ok, TRUE)), -42);
    EXPECT_TRUE(ok);
    EXPECT_EQ(GetDlgItemInt(parent.hwnd, 30, &ok, FALSE), 0u);  // unsigned refuses the sign
    EXPECT_FALSE(ok);
}

// The limit is set before typing: of "abcdef" four characters enter, and each sends its own
// EN_CHANGE, so there are 4 and not 6.
TEST_F(Controls, TypingIntoAnEditNotifiesAndHonoursTheLimit) {
    Recorder parent;
    HWND e = child(parent.hwnd, "EDIT", "", ES_AUTOHSCROLL, 31);
    SendMessage(e, EM_LIMITTEXT, 4, 0);
    SetFocus(e);
    // Drops the notes that creation and taking the focus caused, so the counts start with the
    // typing.
    parent.notes.clear();
    testkit::type_text(e, "abcdef");
    char buf[16];
    GetWindowText(e, buf, sizeof buf);
    EXPECT_STREQ(buf, "abcd");
    EXPECT_EQ(parent.commands(31, EN_CHANGE), 4);
    SendMessage(e, EM_SETSEL, 1, 3);
    DWORD s = 0, t = 0;
    SendMessage(e, EM_GETSEL, reinterpret_cast<WPARAM>(&s), reinterpret_cast<LPARAM>(&t));
    EXPECT_EQ(s, 1u);
    EXPECT_EQ(t, 3u);
    SetFocus(parent.hwnd);
    EXPECT_EQ(parent.commands(31, EN_KILLFOCUS), 1);
}

// An empty edit counts as one line, and three words joined by two breaks as three.
TEST_F(Controls, MultiLineEditCountsLogicalLines) {
    Recorder parent;
    HWND e = child(parent.hwnd, "EDIT", "", ES_MULTILINE | WS_VSCROLL, 32, 10, 10, 200, 100);
    EXPECT_EQ(SendMessage(e, EM_GETLINECOUNT, 0, 0), 1);
    SetWindowText(e, "eins\r\nzwei\r\ndrei");
    EXPECT_EQ(SendMessage(e, EM_GETLINECOUNT, 0, 0), 3);
    EXPECT_EQ(SendMessage(e, EM_LINEINDEX, 2, 0), 10);
    // EM_GETLINE reads the buffer's size from its first WORD and writes no terminator. Zeroing the
    // array and giving a size one short of it leave a null after the copied text.
    char line[16] = {};
    *reinterpret_cast<WORD*>(line) = sizeof line - 1;
    EXPECT_EQ(SendMessage(e, EM_GETLINE, 1, reinterpret_cast<LPARAM>(line)), 4);
    EXPECT_STREQ(line, "zwei");
    char all[32];
    GetWindowText(e, all, sizeof all);
    EXPECT_STREQ(all, "eins\r\nzwei\r\ndrei");
}

// Sorted, the list is Apfel, banane, citrone at 0 to 2. Selecting by message leaves the parent
// silent; the click on the third row causes the one LBN_SELCHANGE.
TEST_F(Controls, ListBoxSortsSelectsAndNotifiesOnlyTheUser) {
    Recorder parent;
    HWND l = child(parent.hwnd, "LISTBOX", "", LBS_NOTIFY | LBS_SORT | WS_VSCROLL, 40, 10, 10, 150, 120);
    for (const char* s : {"banane", "Apfel", "citrone"}) SendMessage(l, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
    char buf[32];
    SendMessage(l, LB_GETTEXT, 0, reinterpret_cast<LPARAM>(buf));
    EXPECT_STREQ(buf, "Apfel");
    // Starting at -1 searches from the top. LB_FINDSTRING takes a beginning and ignores case, so
    // "CIT" finds citrone; LB_FINDSTRINGEXACT wants the whole text, so "ban" fails.
    EXPECT_EQ(SendMessage(l, LB_FINDSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("CIT")), 2);
    EXPECT_EQ(SendMessage(l, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("ban")), LB_ERR);
    SendMessage(l, LB_SETCURSEL, 1, 0);
    EXPECT_EQ(SendMessage(l, LB_GETCURSEL, 0, 0), 1);
    EXPECT_EQ(parent.commands(40, LBN_SELCHANGE), 0);
    testkit::click(l, 20, static_cast<int>(SendMessage(l, LB_GETITEMHEIGHT, 0, 0)) * 2 + 3);
    EXPECT_EQ(SendMessage(l, LB_GETCURSEL, 0, 0), 2);
    EXPECT_EQ(parent.commands(40, LBN_SELCHANGE), 1);
    SendMessage(l, LB_SETITEMDATA, 2, 777);
    EXPECT_EQ(SendMessage(l, LB_GETITEMDATA, 2, 0), 777);
    // Returns the number of items left; index 5 is out of range and gives LB_ERR.
    EXPECT_EQ(SendMessage(l, LB_DELETESTRING, 0, 0), 2);
    EXPECT_EQ(SendMessage(l, LB_GETTEXT, 5, reinterpret_cast<LPARAM>(buf)), LB_ERR);
}

// LB_SETSEL takes the state in wParam and the index in lParam. Index -1 stands for all items,
// which is how the selection is cleared at the end.
TEST_F(Controls, ExtendedListBoxKeepsSeveralSelections) {
    Recorder parent;
    HWND l = child(parent.hwnd, "LISTBOX", "", LBS_NOTIFY | LBS_EXTENDEDSEL, 41, 10, 10, 150, 120);
    for (const char* s : {"a", "b", "c", "d"}) SendMessage(l, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
    SendMessage(l, LB_SETSEL, TRUE, 1);
    SendMessage(l, LB_SETSEL, TRUE, 3);
    EXPECT_EQ(SendMessage(l, LB_GETSELCOUNT, 0, 0), 2);
    int items[4] = {};
    EXPECT_EQ(SendMessage(l, LB_GETSELITEMS, 4, reinterpret_cast<LPARAM>(items)), 2);
    EXPECT_EQ(items[0], 1);
    EXPECT_EQ(items[1], 3);
    SendMessage(l, LB_SETSEL, FALSE, static_cast<LPARAM>(-1));
    EXPECT_EQ(SendMessage(l, LB_GETSELCOUNT, 0, 0), 0);
}

// Sorted order is Drei, Eins, Zwei, so index 2 is the string that was added first. No item is
// selected until CB_SETCURSEL says so.
TEST_F(Controls, ComboBoxDropDownListSelection) {
    Recorder parent;
    HWND c = child(parent.hwnd, "COMBOBOX", "", CBS_DROPDOWNLIST | CBS_SORT, 50, 10, 10, 150, 100);
    for (const char* s : {"Zwei", "Eins", "Drei"}) SendMessage(c, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
    EXPECT_EQ(SendMessage(c, CB_GETCOUNT, 0, 0), 3);
    EXPECT_EQ(SendMessage(c, CB_GETCURSEL, 0, 0), CB_ERR);
    SendMessage(c, CB_SETCURSEL, 2, 0);
    EXPECT_EQ(SendMessage(c, CB_GETLBTEXTLEN, 2, 0), 4);
    char buf[8];
    EXPECT_EQ(SendMessage(c, CB_GETLBTEXT, 2, reinterpret_cast<LPARAM>(buf)), 4);
    EXPECT_STREQ(buf, "Zwei");
    EXPECT_EQ(parent.commands(50, CBN_SELCHANGE), 0);
    // Stands for the user choosing item 0: unlike CB_SETCURSEL it notifies the parent, and the box
    // then shows "Drei".
    SendMessage(c, win32::testing::kLayerUserSelect, 0, 0);
    EXPECT_EQ(parent.commands(50, CBN_SELCHANGE), 1);
    char t[8];
    GetWindowText(c, t, sizeof t);
    EXPECT_STREQ(t, "Drei");
}

// The height given to a drop-down combo box includes its list: closed, the
// box keeps its own height at the top and what lies below it stays in view;
// a simple combo box fills its window.
TEST_F(Controls, DropDownComboBoxesShowOnlyTheirClosedHeight) {
    Recorder parent;
    struct Case {
        DWORD style;
        bool fills;
    } cases[] = {{CBS_DROPDOWNLIST, false}, {CBS_DROPDOWN, false}, {CBS_SIMPLE, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        HWND h = child(parent.hwnd, "COMBOBOX", "", c.style, 60, 10, 10, 150, 120);
        RECT rc{};
        GetClientRect(h, &rc);
        EXPECT_EQ(rc.bottom, 120);
        QWidget* box = win32::testing::control_widget(h);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->y(), 0);
        if (c.fills) EXPECT_EQ(box->height(), 120);
        else EXPECT_LT(box->height(), 40);
        // The window's own widget ends where the box does; its rectangle stays.
        QWidget* host = win32::testing::window_widget(h);
        ASSERT_NE(host, nullptr);
        EXPECT_EQ(host->height(), c.fills ? 120 : box->height());
        // Making the window taller lengthens a simple combo box to 200 but must leave a drop-down
        // one at its closed height.
        SetWindowPos(h, nullptr, 10, 10, 150, 200, SWP_NOZORDER);
        EXPECT_EQ(host->height(), c.fills ? 200 : box->height());
        GetClientRect(h, &rc);
        EXPECT_EQ(rc.bottom, 200);
        // Below the closed box the parent shows through.
        const QImage plain = win32::testing::window_image(parent.hwnd, false);
        const QImage shown = win32::testing::window_image(parent.hwnd, true);
        if (!c.fills) {
            // The box starts at y 10 and is less than 40 high, so (80, 150) lies below it yet
            // inside the window's 150 by 200 rectangle.
            EXPECT_EQ(shown.pixel(80, 150), plain.pixel(80, 150));
        }
        DestroyWindow(h);
    }
}

// The list a drop-down combo box opens is its own window: a click on one of
// its items chooses it, as on Windows.
TEST_F(Controls, ClickInTheDroppedListChoosesTheItem) {
    Recorder parent;
    HWND h = child(parent.hwnd, "COMBOBOX", "", CBS_DROPDOWNLIST, 61, 10, 10, 150, 120);
    for (const char* t : {"*.bmp", "*.gif", "*.jpg"}) SendMessage(h, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t));
    SendMessage(h, CB_SETCURSEL, 1, 0);
    auto* box = qobject_cast<QComboBox*>(win32::testing::control_widget(h));
    ASSERT_NE(box, nullptr);
    box->showPopup();
    QAbstractItemView* list = box->view();
    ASSERT_TRUE(list->isVisible());
    const QPoint at = list->visualRect(box->model()->index(2, 0)).center();
    // The view handles the mouse in its viewport, so both events go there, in its coordinates. At
    // the release the button is no longer held, hence NoButton as the state of the buttons.
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent ev(type, QPointF(at), QPointF(list->viewport()->mapToGlobal(at)), Qt::LeftButton,
                       type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(list->viewport(), &ev);
    }
    testkit::pump();
    EXPECT_EQ(SendMessage(h, CB_GETCURSEL, 0, 0), 2);
    EXPECT_EQ(parent.commands(61, CBN_SELCHANGE), 1);
    char t[8];
    GetWindowText(h, t, sizeof t);
    EXPECT_STREQ(t, "*.jpg");
}

// A position outside 0 to 40 is held at the end: 99 becomes 40, and VK_LEFT then steps from there
// to 39.
TEST_F(Controls, TrackbarSetPosIsSilentUserStepsNotify) {
    Recorder parent;
    HWND t = child(parent.hwnd, TRACKBAR_CLASS, "", TBS_AUTOTICKS, 60, 10, 10, 200, 30);
    SendMessage(t, TBM_SETRANGE, TRUE, MAKELONG(0, 40));
    SendMessage(t, TBM_SETPOS, TRUE, 25);
    EXPECT_EQ(SendMessage(t, TBM_GETPOS, 0, 0), 25);
    EXPECT_TRUE(parent.notes.empty());
    SendMessage(t, TBM_SETPOS, TRUE, 99);
    EXPECT_EQ(SendMessage(t, TBM_GETPOS, 0, 0), 40);  // clamped
    SetFocus(t);
    testkit::key(t, VK_LEFT);
    EXPECT_EQ(SendMessage(t, TBM_GETPOS, 0, 0), 39);
    auto sc = parent.of(WM_HSCROLL);
    // At least one, as a key step may be followed by a message that ends the tracking.
    ASSERT_GE(sc.size(), 1u);
    EXPECT_EQ(reinterpret_cast<HWND>(sc[0].lp), t);
}

// The range is -2 to 3, starting at 2. Each notification gives the position before the step, so
// three clicks up report 2, 3 and 3, the last two with no room left to move.
TEST_F(Controls, UpDownNotifiesBeforeEveryChangeAlsoAtTheEnds) {
    Recorder parent;
    HWND buddy = child(parent.hwnd, "EDIT", "", 0, 70, 10, 10, 60, 24);
    HWND ud = CreateUpDownControl(WS_VISIBLE | UDS_SETBUDDYINT | UDS_ALIGNRIGHT, 0, 0, 16, 24, parent.hwnd, 71,
                                  nullptr, buddy, 3, -2, 2);
    ASSERT_NE(ud, nullptr);
    char text[16];
    GetWindowText(buddy, text, sizeof text);
    EXPECT_STREQ(text, "2");
    parent.notes.clear();
    for (int i = 0; i < 3; ++i) testkit::click(ud, 5, 3);  // up arrow: 2 -> 3, then twice at the end
    auto n = parent.of(WM_NOTIFY);
    ASSERT_EQ(n.size(), 3u);
    EXPECT_EQ(n[0].code, 2);
    EXPECT_EQ(n[0].extra, 1);
    EXPECT_EQ(n[1].code, 3);
    EXPECT_EQ(n[2].code, 3);
    EXPECT_EQ(LOWORD(SendMessage(ud, UDM_GETPOS, 0, 0)), 3);
    GetWindowText(buddy, text, sizeof text);
    EXPECT_STREQ(text, "3");
    // A handler that refuses keeps the position and its own buddy text.
    parent.notify_answer = 1;
    SetWindowText(buddy, "x");
    SendMessage(ud, win32::testing::kLayerStep, static_cast<WPARAM>(-1), 0);
    GetWindowText(buddy, text, sizeof text);
    EXPECT_STREQ(text, "x");
    parent.notify_answer = 0;
    SetWindowText(buddy, "-1");
    // The first step starts from the -1 in the buddy and reaches -2; the second reports -2 and
    // stays there.
    for (int i = 0; i < 2; ++i) SendMessage(ud, win32::testing::kLayerStep, static_cast<WPARAM>(-1), 0);
    auto m = parent.of(WM_NOTIFY);
    EXPECT_EQ(m.back().code, -2);  // the buddy's number was taken up, then the end held
    EXPECT_EQ(m.back().extra, -1);
    BOOL err = TRUE;
    // The flag was preset to TRUE, so FALSE afterwards must come from the control.
    EXPECT_EQ(SendMessage(ud, UDM_GETPOS32, 0, reinterpret_cast<LPARAM>(&err)), -2);
    EXPECT_FALSE(err);
}

// SetScrollPos returns the position before the call, 0 here; the 60 is held at the upper end, 50.
TEST_F(Controls, ScrollBarControlKeepsWhatTheProgramSet) {
    Recorder parent;
    HWND sb = child(parent.hwnd, "SCROLLBAR", "", SBS_HORZ, 80, 10, 10, 200, 16);
    SetScrollRange(sb, SB_CTL, 0, 50, TRUE);
    EXPECT_EQ(SetScrollPos(sb, SB_CTL, 60, TRUE), 0);
    EXPECT_EQ(GetScrollPos(sb, SB_CTL), 50);
    EXPECT_TRUE(parent.notes.empty());
    int lo = -1, hi = -1;
    GetScrollRange(sb, SB_CTL, &lo, &hi);
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 50);
}

TEST_F(Controls, TooltipToolsAreReadable) {
    Recorder parent;
    HWND tip = CreateWindowEx(WS_EX_TOPMOST, TOOLTIPS_CLASS, nullptr, TTS_ALWAYSTIP, 0, 0, 0, 0, parent.hwnd, nullptr,
                              nullptr, nullptr);
    TOOLINFO ti{};
    ti.cbSize = sizeof ti;
    ti.hwnd = parent.hwnd;
    ti.uId = 5;
    ti.rect = {0, 0, 20, 20};
    char text[] = "Hilfe";
    ti.lpszText = text;
    EXPECT_TRUE(SendMessage(tip, TTM_ADDTOOL, 0, reinterpret_cast<LPARAM>(&ti)));
    EXPECT_EQ(SendMessage(tip, TTM_GETTOOLCOUNT, 0, 0), 1);
    auto tools = win32::testing::tooltip_tools(tip);
    ASSERT_EQ(tools.size(), 1u);
    EXPECT_EQ(tools[0].text, "Hilfe");
    EXPECT_EQ(tools[0].rect.right, 20);
}

// BM_SETSTYLE with BS_BITMAP flipped turns the text face into the bitmap and back, repainted each time.
TEST_F(Controls, SetStyleFlipsAButtonBetweenBitmapAndTextFaces) {
    Recorder parent;
    HWND b = child(parent.hwnd, "BUTTON", "Hilfe", BS_PUSHBUTTON, 9, 10, 10, 60, 40);
    HDC screen = GetDC(nullptr);
    // Made for the screen DC: a bitmap compatible with a fresh memory DC would be monochrome and
    // could not hold the red.
    HBITMAP red = CreateCompatibleBitmap(screen, 24, 24);
    ReleaseDC(nullptr, screen);
    HDC mem = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(mem, red);
    RECT all{0, 0, 24, 24};
    HBRUSH brush = CreateSolidBrush(RGB(255, 0, 0));
    FillRect(mem, &all, brush);
    // The DC gets its first bitmap back before it is deleted, which frees the red one for use by
    // the button.
    SelectObject(mem, old);
    DeleteDC(mem);
    SendMessage(b, BM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(red));
    auto* qb = qobject_cast<QAbstractButton*>(win32::testing::control_widget(b));
    ASSERT_NE(qb, nullptr);
    // The button covers x 10 to 70 and y 10 to 50, so (40, 30) is its centre, where a centred 24
    // by 24 bitmap shows. Pumping first lets a pending repaint happen.
    auto shows_red = [&] {
        testkit::pump();
        return testkit::shown_pixel(parent.hwnd, 40, 30) == RGB(255, 0, 0);
    };
    EXPECT_EQ(qb->text().toStdString(), "Hilfe");  // a text face ignores the image
    EXPECT_FALSE(shows_red());

    // Two rounds show that the way back to the text leaves the button able to show the bitmap
    // again.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        auto style = static_cast<DWORD>(GetWindowLong(b, GWL_STYLE));
        // The exclusive or flips BS_BITMAP alone. The style is read again afterwards, because the
        // message must leave WS_VISIBLE and the button type as they were.
        SendMessage(b, BM_SETSTYLE, style ^ BS_BITMAP, TRUE);
        style = static_cast<DWORD>(GetWindowLong(b, GWL_STYLE));
        EXPECT_TRUE(style & BS_BITMAP);
        EXPECT_TRUE(style & WS_VISIBLE);
        EXPECT_EQ(style & BS_TYPEMASK, BS_PUSHBUTTON);
        EXPECT_TRUE(qb->text().isEmpty());
        EXPECT_TRUE(shows_red());

        SendMessage(b, BM_SETSTYLE, style ^ BS_BITMAP, TRUE);
        EXPECT_FALSE(GetWindowLong(b, GWL_STYLE) & BS_BITMAP);
        EXPECT_EQ(qb->text().toStdString(), "Hilfe");
        EXPECT_FALSE(shows_red());
    }
    // A type change (the dialog's default button) keeps the face.
    SendMessage(b, BM_SETSTYLE, static_cast<DWORD>(GetWindowLong(b, GWL_STYLE)) | BS_BITMAP, TRUE);
    // Clears the old type bits before setting the new type, so that BS_BITMAP stays in the style
    // passed.
    SendMessage(b, BM_SETSTYLE, (static_cast<DWORD>(GetWindowLong(b, GWL_STYLE)) & ~BS_TYPEMASK) | BS_DEFPUSHBUTTON,
                TRUE);
    EXPECT_TRUE(GetWindowLong(b, GWL_STYLE) & BS_BITMAP);
    EXPECT_TRUE(shows_red());
    DestroyWindow(b);
    DeleteObject(red);
    DeleteObject(brush);
}

}  // namespace

// A control shows its font as text drawing does: the face substituted, a
// positive height read as the cell and a negative one as the character height.
TEST_F(Controls, ControlsShowTheirFontAtTheHeightGdiGivesIt) {
    Recorder parent;
    struct Case {
        const char* face;
        int height;
        const char* family;
    };
    for (const Case& c : {Case{"Small Font", 16, "Liberation Sans Narrow"}, Case{"small fonts", 12, "Liberation Sans Narrow"},
                          Case{"MS Sans Serif", -11, "DejaVu Sans Condensed"}, Case{"System", 16, "DejaVu Sans"},
                          Case{"Arial", 20, "Liberation Sans"}, Case{"Courier New", -13, "Liberation Mono"}}) {
        SCOPED_TRACE(c.face);
        HFONT font = CreateFont(c.height, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, c.face);
        for (const char* cls : {"STATIC", "BUTTON"}) {
            SCOPED_TRACE(cls);
            HWND h = child(parent.hwnd, cls, "Manager", 0, 5, 10, 10, 60, 20);
            SendMessage(h, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
            QWidget* w = win32::testing::control_widget(h);
            ASSERT_NE(w, nullptr);
            const QFont f = w->font();
            EXPECT_EQ(f.family().toStdString(), c.family);
            // The family is installed, not a fallback under its name.
            EXPECT_EQ(QFontInfo(f).family().toStdString(), c.family);
            const QFontMetrics fm(f);
            // The font may fall up to 2 pixels short of the cell but not exceed it: Arial at 20
            // must give ascent plus descent of 18 to 20.
            if (c.height > 0) {
                EXPECT_LE(fm.ascent() + fm.descent(), c.height);
                EXPECT_GE(fm.ascent() + fm.descent(), c.height - 2);
            } else {
                EXPECT_EQ(f.pixelSize(), -c.height);
            }
            // Window first, font after: WM_SETFONT lends the font to the control, and the test
            // still owns it.
            DestroyWindow(h);
        }
        DeleteObject(font);
    }
}

using win32::testing::dark_pixels;

// The resources' captions fit their boxes in the faces that stand in for the
// dialog fonts: one line, nothing cut.
TEST_F(Controls, CaptionsOfTheResourcesFitTheirBoxes) {
    Recorder parent;
    struct Case {
        const char* face;
        int height;
        const char* text;
        DWORD style;
        int w, h;
    };
    const Case cases[] = {
        {"MS Sans Serif", 16, "Gamma 1.", SS_CENTER | SS_SUNKEN, 65, 20},
        {"Small Font", 16, "Manager", SS_CENTER | SS_SUNKEN, 60, 20},
        {"Small Font", 16, "Zoom", SS_CENTER, 39, 20},
        {"Small Font", 16, "10", SS_CENTER | SS_SUNKEN, 20, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        HFONT font = CreateFont(c.height, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, c.face);
        HWND h = child(parent.hwnd, "STATIC", c.text, c.style, -1, 10, 10, c.w, c.h);
        SendMessage(h, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        auto* label = qobject_cast<QLabel*>(win32::testing::control_widget(h));
        ASSERT_NE(label, nullptr);
        // Measured with the font the label ended up with, so the width tested is that of the
        // substituted face.
        const QFontMetrics fm(label->font());
        // The contents rectangle leaves out any frame the label draws, so a sunken box 65 wide may
        // offer its text less than 65.
        EXPECT_LE(fm.horizontalAdvance(QString::fromUtf8(c.text)), label->contentsRect().width());
        DestroyWindow(h);
        DeleteObject(font);
    }
}

// A check box or radio button too small for the style's indicator beside its
// caption narrows the indicator: the caption shows right of it.
TEST_F(Controls, SmallCheckBoxesShowTheirCaptionBesideANarrowerIndicator) {
    Recorder parent;
    HFONT small = CreateFont(12, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, "Small Font");
    struct Case {
        DWORD type;
        const char* text;
        HFONT font;  // null: the toolkit's
        int checked;
    };
    const Case cases[] = {
        {BS_AUTOCHECKBOX, "R", nullptr, 0}, {BS_AUTOCHECKBOX, "W", nullptr, 1}, {BS_AUTOCHECKBOX, "I", small, 1},
        {BS_CHECKBOX, "M", small, 0},       {BS_AUTORADIOBUTTON, "V", nullptr, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // A box of 20 by 20 is the tight case: indicator on the left and caption on the right have
        // to share 20 columns.
        HWND b = child(parent.hwnd, "BUTTON", c.text, c.type, 5, 20, 0, 20, 20);
        if (c.font) SendMessage(b, WM_SETFONT, reinterpret_cast<WPARAM>(c.font), FALSE);
        SendMessage(b, BM_SETCHECK, c.checked ? BST_CHECKED : BST_UNCHECKED, 0);
        testkit::pump();
        const QImage img = win32::testing::window_image(b);
        ASSERT_EQ(img.width(), 20);
        // Columns from 11 on must hold enough dark pixels for a letter; in a checked box the mark
        // must also show within the first 6.
        EXPECT_GE(dark_pixels(img, 11, 20), 6) << "no caption";
        if (c.checked) {
            EXPECT_GE(dark_pixels(img, 0, 6), 1) << "no mark";
        }
        // The caption alone: the same box without it shows nothing on the right.
        SetWindowText(b, "");
        testkit::pump();
        EXPECT_EQ(dark_pixels(win32::testing::window_image(b), 15, 20), 0);
        DestroyWindow(b);
    }
    // A box with room keeps the style's indicator and spacing: its caption
    // starts where a large box's does.
    for (int width : {60, 200}) {
        HWND b = child(parent.hwnd, "BUTTON", "R", BS_AUTOCHECKBOX, 5, 20, 0, width, 20);
        testkit::pump();
        const QImage img = win32::testing::window_image(b);
        // With 60 or 200 pixels the indicator keeps its full width, so nothing dark may show
        // before 19 and the caption follows from there.
        EXPECT_EQ(dark_pixels(img, 0, 19), 0) << width;
        EXPECT_GE(dark_pixels(img, 19, 40), 6) << width;
        DestroyWindow(b);
    }
    DeleteObject(small);
}
