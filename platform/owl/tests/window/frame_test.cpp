// The test program: command routing, enabling, closing and deletion inside handlers.
#include <gtest/gtest.h>

#include <memory>

#include "test_app.h"
#include "testkit/prompts.h"
#include "testkit/window_input.h"
#include "testkit/window_scripts.h"
#include "win32/window_testing.h"

using namespace owltest;

namespace {

class Program : public ::testing::Test {
protected:
    void SetUp() override { app.reset(MakeApp()); }
    void TearDown() override {
        app.reset();
        testkit::close_all_windows();
    }
    // The state of a File menu item after the popup opened.
    UINT MenuState(UINT id) {
        HMENU bar = GetMenu(app->Frame->GetHandle());
        HMENU file = GetSubMenu(bar, 0);
        SendMessage(app->Frame->GetHandle(), WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(file), 0);
        return GetMenuState(file, id, MF_BYCOMMAND);
    }
    void Command(UINT id) {
        SendMessage(app->Frame->GetHandle(), WM_COMMAND, MAKEWPARAM(id, 0), 0);
        testkit::pump();
    }
    std::unique_ptr<TTestApp> app;
};

TEST_F(Program, BuildsFrameWithBarsAndMenu) {
    ASSERT_TRUE(app->Frame->GetHandle());
    EXPECT_EQ(app->ToolBar->GadgetCount(), 4u);
    EXPECT_EQ(app->StatusBar->GadgetCount(), 2u);
    EXPECT_TRUE(app->Client->GetHandle());
    char caption[64];
    app->ToolBar->GetWindowText(caption, sizeof caption);
    EXPECT_STREQ(caption, "Toolbar");
    // Bars at the edges, the MDI area between them.
    TRect bar = app->ToolBar->GetWindowRect(), status = app->StatusBar->GetWindowRect();
    TRect area = app->Client->GetWindowRect();
    EXPECT_LE(bar.bottom, area.top + 1);
    EXPECT_GE(status.top, area.bottom - 1);
    EXPECT_GT(area.Height(), 100);
}

TEST_F(Program, MenuCommandReachesFocusedChildsClientFirstThenFallsBack) {
    TPanel* panel = nullptr;
    AddPanelChild(*app, &panel);
    AddScrollChild(*app);
    TPanel* second = nullptr;
    AddPanelChild(*app, &second);
    ASSERT_EQ(app->Client->GetActiveMDIChild()->GetClientWindow(), second);

    Command(CM_BOTH);
    Command(CM_PANELONLY);
    Command(CM_FRAMEONLY);
    Command(CM_APPONLY);
    Command(CM_NOBODY);
    EXPECT_EQ(Log, (std::vector<std::string>{"panel:both", "panel:only", "frame:only", "app:only"}));

    // With the scrolling child active, the panel is off the route.
    app->Client->GetMDIChildren()[1]->BringWindowToTop();
    testkit::pump();
    Log.clear();
    Command(CM_BOTH);
    Command(CM_PANELONLY);
    EXPECT_EQ(Log, (std::vector<std::string>{"frame:both"}));
}

// A command nobody handles reaches the frame's default procedure once: the
// window list's last entry, past nine children, opens one list of them all.
TEST_F(Program, PastNineChildrenTheWindowListOpensOneListOfAll) {
    for (int i = 0; i < 10; ++i) AddPanelChild(*app);
    testkit::ScriptedDialogs dialogs;
    dialogs.allow_unused();
    dialogs.press(IDCANCEL).press(IDCANCEL);
    Command(0xFF00 + 1 + 9);
    ASSERT_EQ(dialogs.record().size(), 1u);
    EXPECT_EQ(dialogs.record()[0].caption, "Select Window");
    // Its entry is enabled, as the numbered ones are.
    TCommandEnabler more(0xFF00 + 1 + 9, app->Frame->GetHandle());
    app->Frame->RouteCommandEnable(more);
    EXPECT_TRUE(more.GetHandled());
    EXPECT_TRUE(more.IsEnabled());
}

// The test glyph: a navy frame and a navy 2 x 2 block on light grey, 8 x 8.
bool GlyphInk(int x, int y) { return x == 0 || y == 0 || x == 7 || y == 7 || ((x == 3 || x == 4) && (y == 3 || y == 4)); }

TEST_F(Program, ToolBarGlyphsSitOnTheFaceAndDisabledOnesShowTheirShapeEtched) {
    testkit::pump();  // the idle pass disables the save button; the frame handles CM_BOTH
    auto* fresh = dynamic_cast<TButtonGadget*>(app->ToolBar->GadgetWithId(CM_BOTH));
    auto* save = dynamic_cast<TButtonGadget*>(app->ToolBar->GadgetWithId(CM_FILESAVE));
    ASSERT_TRUE(fresh && save);
    ASSERT_TRUE(fresh->GetEnabled());
    ASSERT_FALSE(save->GetEnabled());
    const TColor face(::GetSysColor(COLOR_BTNFACE)), hi(::GetSysColor(COLOR_BTNHIGHLIGHT)),
        lo(::GetSysColor(COLOR_BTNSHADOW));
    ASSERT_NE(face.GetValue(), RGB(0xC0, 0xC0, 0xC0)) << "the face must differ from the glyph's grey";
    for (TButtonGadget* g : {fresh, save}) {
        SCOPED_TRACE(g == fresh ? "enabled" : "disabled");
        const TRect b = g->GetBounds();
        TMemoryDC dc;
        TBitmap bm(dc, b.right + 2, b.bottom + 2);
        dc.SelectObject(bm);
        g->Paint(dc);
        const int gx = b.left + (b.Width() - 8) / 2, gy = b.top + (b.Height() - 8) / 2;
        for (int y = 0; y < 9; ++y)
            for (int x = 0; x < 9; ++x) {
                const bool ink = x < 8 && y < 8 && GlyphInk(x, y);
                const bool under = x > 0 && y > 0 && GlyphInk(x - 1, y - 1);
                COLORREF want = face.GetValue();
                if (g == fresh && ink) want = RGB(0, 0, 0x80);
                if (g == save && ink) want = lo.GetValue();
                if (g == save && !ink && under) want = hi.GetValue();
                EXPECT_EQ(dc.GetPixel(gx + x, gy + y).GetValue(), want) << x << "," << y;
            }
    }
}

// The focus left in a control of another child while this one is active
// (after a message box, say): a click into the active child takes it back,
// and commands go to that child again.
TEST_F(Program, AClickIntoTheActiveChildBringsTheFocusBack) {
    TPanel* panel = nullptr;
    AddPanelChild(*app, &panel);
    TScrollView* view = nullptr;
    TMDIChild* active = AddScrollChild(*app, &view);
    testkit::pump();
    ASSERT_EQ(app->Client->GetActiveMDIChild(), active);
    ::SetFocus(panel->GetDlgItem(IDC_NAME));
    ASSERT_EQ(::GetFocus(), panel->GetDlgItem(IDC_NAME));
    testkit::click(view->GetHandle(), 5, 5);
    testkit::pump();
    EXPECT_EQ(app->Client->GetActiveMDIChild(), active);
    const HWND focus = ::GetFocus();
    EXPECT_TRUE(focus == active->GetHandle() || ::IsChild(active->GetHandle(), focus));
    Log.clear();
    Command(CM_BOTH);
    EXPECT_EQ(Log, (std::vector<std::string>{"frame:both"})) << "not the panel";
}

// A child made hidden while the focus sat in another child's control, then
// shown (as a slide show does with each picture): the shown child, already
// the active one, takes the focus, and keeps it past a message box owned by
// the other child's control.
TEST_F(Program, AChildMadeHiddenTakesTheFocusWhenShown) {
    struct Case {
        const char* name;
        void (*show)(TMDIClient&, TMDIChild&);
    } cases[] = {
        {"ShowWindow(SW_SHOWNORMAL)", [](TMDIClient&, TMDIChild& c) { c.ShowWindow(SW_SHOWNORMAL); }},
        {"ShowWindow(SW_SHOW)", [](TMDIClient&, TMDIChild& c) { c.ShowWindow(SW_SHOW); }},
        {"WM_MDIACTIVATE", [](TMDIClient& cl, TMDIChild& c) {
             ::ShowWindow(c.GetHandle(), SW_SHOWNORMAL);
             cl.SendMessage(WM_MDIACTIVATE, reinterpret_cast<WPARAM>(c.GetHandle()));
         }},
    };
    testkit::ScriptedPrompts prompts;
    TPanel* panel = nullptr;
    AddPanelChild(*app, &panel);
    const HWND name = panel->GetDlgItem(IDC_NAME);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ::SetFocus(name);
        ASSERT_EQ(::GetFocus(), name);
        auto* shown = new TMDIChild(*app->Client, "Bild", new TScrollView(nullptr));
        shown->Attr.Style &= ~WS_VISIBLE;
        ASSERT_TRUE(shown->Create());
        shown->ShowWindow(SW_HIDE);
        c.show(*app->Client, *shown);
        testkit::pump();
        const auto focus_in_shown = [&] {
            const HWND f = ::GetFocus();
            return f == shown->GetHandle() || ::IsChild(shown->GetHandle(), f);
        };
        EXPECT_EQ(app->Client->GetActiveMDIChild(), shown);
        EXPECT_TRUE(focus_in_shown());
        prompts.answer(IDYES);
        EXPECT_EQ(::MessageBox(name, "Abbrechen?", "Meldung", MB_YESNO), IDYES);
        testkit::pump();
        EXPECT_EQ(app->Client->GetActiveMDIChild(), shown);
        EXPECT_TRUE(focus_in_shown());
        shown->CloseWindow();
        testkit::pump();
    }
}

// The focus set into a control of an inactive child makes that child the
// active one and stays on the control.
TEST_F(Program, FocusIntoAnInactiveChildActivatesIt) {
    TPanel* panel = nullptr;
    TMDIChild* first = AddPanelChild(*app, &panel);
    TMDIChild* second = AddScrollChild(*app);
    ASSERT_EQ(app->Client->GetActiveMDIChild(), second);
    const HWND before = ::GetFocus();
    ASSERT_TRUE(before == second->GetHandle() || ::IsChild(second->GetHandle(), before));
    const HWND name = panel->GetDlgItem(IDC_NAME);
    EXPECT_EQ(::SetFocus(name), before);
    EXPECT_EQ(::GetFocus(), name);
    EXPECT_EQ(app->Client->GetActiveMDIChild(), first);
    Log.clear();
    Command(CM_PANELONLY);
    EXPECT_EQ(Log, (std::vector<std::string>{"panel:only"}));
}

TEST_F(Program, AcceleratorArrivesAsOneRoutedCommand) {
    TPanel* panel = nullptr;
    AddPanelChild(*app, &panel);
    testkit::key(panel->GetDlgItem(IDC_NAME), 'B', MK_CONTROL);
    testkit::pump();
    EXPECT_EQ(Log, (std::vector<std::string>{"panel:both"}));
}

// Ctrl+F6 and Ctrl+Tab go to the next child, with Shift to the one before,
// and Ctrl+F4 closes the active child, from wherever the focus is in it.
TEST_F(Program, MdiKeysGoToTheNextChildAndCloseTheActiveOne) {
    TPanel* panel = nullptr;
    TMDIChild* one = AddPanelChild(*app, &panel);
    TMDIChild* two = AddScrollChild(*app);
    TMDIChild* three = AddScrollChild(*app);
    ASSERT_EQ(app->Client->GetActiveMDIChild(), three);
    struct Step {
        const char* name;
        int vk;
        UINT modifiers;
        TMDIChild* active;
    } steps[] = {
        {"Ctrl+F6 wraps to the first", VK_F6, MK_CONTROL, one},
        {"Ctrl+Tab from the panel's edit control", VK_TAB, MK_CONTROL, two},
        {"Ctrl+Shift+F6 goes back", VK_F6, MK_CONTROL | MK_SHIFT, one},
        {"F6 alone does nothing", VK_F6, 0, one},
        {"Ctrl+Shift+Tab wraps to the last", VK_TAB, MK_CONTROL | MK_SHIFT, three},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        if (app->Client->GetActiveMDIChild() == one) ::SetFocus(panel->GetDlgItem(IDC_NAME));
        testkit::key(::GetFocus(), s.vk, s.modifiers);
        testkit::pump();
        EXPECT_EQ(app->Client->GetActiveMDIChild(), s.active);
        const HWND f = ::GetFocus();
        EXPECT_TRUE(f == s.active->GetHandle() || ::IsChild(s.active->GetHandle(), f));
    }
    const HWND closed = three->GetHandle();
    testkit::key(::GetFocus(), VK_F4, MK_CONTROL);
    testkit::pump();
    EXPECT_FALSE(::IsWindow(closed));
    EXPECT_EQ(app->Client->GetMDIChildren().size(), 2u);
    EXPECT_TRUE(::IsWindow(app->Frame->GetHandle()));
    TMDIChild* left = app->Client->GetActiveMDIChild();
    EXPECT_TRUE(left == one || left == two);
}

TEST_F(Program, UnhandledIdIsDisabledInMenuAndToolBar) {
    testkit::pump();  // the idle pass runs the tool bar's enablers
    auto* save = dynamic_cast<TButtonGadget*>(app->ToolBar->GadgetWithId(CM_FILESAVE));
    auto* both = dynamic_cast<TButtonGadget*>(app->ToolBar->GadgetWithId(CM_BOTH));
    ASSERT_TRUE(save && both);
    EXPECT_FALSE(save->GetEnabled());  // made enabled, nobody handles it
    EXPECT_TRUE(both->GetEnabled());   // made disabled, the frame handles it
    EXPECT_TRUE(MenuState(CM_NOBODY) & MF_GRAYED);
    EXPECT_TRUE(MenuState(CM_FILESAVE) & MF_GRAYED);
    EXPECT_FALSE(MenuState(CM_FRAMEONLY) & MF_GRAYED);
    EXPECT_FALSE(MenuState(CM_APPONLY) & MF_GRAYED);
    EXPECT_FALSE(MenuState(CM_EXIT) & MF_GRAYED);
    // Window commands need children.
    HMENU win = OwlFindWindowMenu(GetMenu(app->Frame->GetHandle()));
    ASSERT_TRUE(win);
    SendMessage(app->Frame->GetHandle(), WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(win), 1);
    EXPECT_TRUE(GetMenuState(win, CM_CASCADECHILDREN, MF_BYCOMMAND) & MF_GRAYED);
    AddScrollChild(*app);
    AddScrollChild(*app);
    SendMessage(app->Frame->GetHandle(), WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(win), 1);
    EXPECT_FALSE(GetMenuState(win, CM_CASCADECHILDREN, MF_BYCOMMAND) & MF_GRAYED);
    // The window list's entries stay chosen by the client itself.
    const int n = GetMenuItemCount(win);
    ASSERT_GE(n, 2);
    for (int i = n - 2; i < n; ++i) {
        EXPECT_GT(GetMenuItemID(win, i), 0xFF00u);
        EXPECT_FALSE(GetMenuState(win, static_cast<UINT>(i), MF_BYPOSITION) & MF_GRAYED) << i;
    }
}

TEST_F(Program, ToolBarClickSendsTheCommandAlongTheRoute) {
    testkit::pump();
    auto* both = app->ToolBar->GadgetWithId(CM_BOTH);
    ASSERT_TRUE(both);
    TRect r = both->GetBounds();
    testkit::mouse_move(app->ToolBar->GetHandle(), r.left + 3, r.top + 3);
    EXPECT_STREQ(app->StatusText->GetText(), "Beide antworten");  // hint on entry
    testkit::click(app->ToolBar->GetHandle(), r.left + 3, r.top + 3);
    testkit::pump();
    EXPECT_EQ(Log, (std::vector<std::string>{"frame:both"}));
}

// An entry hint goes when the mouse leaves its button, onto the bar's empty
// part or out of the bar onto another window.
TEST_F(Program, ToolBarHintGoesWhenTheMouseLeavesTheButton) {
    testkit::pump();
    app->StatusText->SetText("bereit");
    auto* both = app->ToolBar->GadgetWithId(CM_BOTH);
    ASSERT_TRUE(both);
    const TRect r = both->GetBounds();
    const TRect bar = app->ToolBar->GetClientRect();
    HWND toolbar = app->ToolBar->GetHandle();
    testkit::mouse_move(toolbar, r.left + 3, r.top + 3);
    EXPECT_STREQ(app->StatusText->GetText(), "Beide antworten");
    testkit::mouse_move(toolbar, bar.right - 2, r.top + 3);  // past the last gadget
    testkit::pump();
    EXPECT_STREQ(app->StatusText->GetText(), "bereit");
    testkit::mouse_move(toolbar, r.left + 3, r.top + 3);
    EXPECT_STREQ(app->StatusText->GetText(), "Beide antworten");
    testkit::mouse_move(app->StatusBar->GetHandle(), 5, 5);
    testkit::pump();
    EXPECT_STREQ(app->StatusText->GetText(), "bereit");
}

TEST_F(Program, MenuSelectionShowsTheHintAndRestoresTheField) {
    app->StatusText->SetText("bereit");
    HMENU file = GetSubMenu(GetMenu(app->Frame->GetHandle()), 0);
    SendMessage(app->Frame->GetHandle(), WM_MENUSELECT, MAKEWPARAM(CM_FILENEW, MF_HILITE), reinterpret_cast<LPARAM>(file));
    EXPECT_STREQ(app->StatusText->GetText(), "Eine neue Datei");
    SendMessage(app->Frame->GetHandle(), WM_MENUSELECT, MAKEWPARAM(0, 0xFFFF), 0);
    EXPECT_STREQ(app->StatusText->GetText(), "bereit");
}

// A popup menu that closes puts the field back, as the menu bar's do.
TEST_F(Program, PopupMenuHintGoesWhenTheMenuCloses) {
    app->StatusText->SetText("bereit");
    HMENU file = GetSubMenu(GetMenu(app->Frame->GetHandle()), 0);
    HWND frame = app->Frame->GetHandle();
    testkit::ScriptedPopupMenus popups;
    popups.choose_with([&](HMENU) {
        SendMessage(frame, WM_MENUSELECT, MAKEWPARAM(CM_FILENEW, MF_HILITE), reinterpret_cast<LPARAM>(file));
        EXPECT_STREQ(app->StatusText->GetText(), "Eine neue Datei");
        return 0u;
    });
    TrackPopupMenu(file, TPM_LEFTALIGN, 5, 5, 0, frame, nullptr);
    EXPECT_STREQ(app->StatusText->GetText(), "bereit");
}

TEST_F(Program, FramePassesUnhandledCommandToItsClient) {
    TPanel* panel = nullptr;
    TMDIChild* child = AddPanelChild(*app, &panel);
    child->EvCommand(CM_PANELONLY, nullptr, 0);
    EXPECT_EQ(Log, (std::vector<std::string>{"panel:only"}));
    // Notifications are not commands: a click entry does not answer a menu id.
    Log.clear();
    child->EvCommand(IDC_PANELBUTTON, nullptr, 0);
    EXPECT_TRUE(Log.empty());
    testkit::click(panel->GetDlgItem(IDC_PANELBUTTON));
    EXPECT_EQ(Log, (std::vector<std::string>{"panel:button"}));
}

TEST_F(Program, CanCloseRefusalStopsCloseAll) {
    TPanel *a = nullptr, *b = nullptr;
    AddPanelChild(*app, &a);
    AddPanelChild(*app, &b);
    a->Refuse = true;
    Command(CM_CLOSECHILDREN);
    EXPECT_EQ(app->Client->GetMDIChildren().size(), 2u);
    EXPECT_FALSE(app->CanClose());
    a->Refuse = false;
    Command(CM_CLOSECHILDREN);
    EXPECT_TRUE(app->Client->GetMDIChildren().empty());
    EXPECT_FALSE(TWindow::IsAlive(a));
    EXPECT_FALSE(TWindow::IsAlive(b));
    EXPECT_TRUE(app->CanClose());
}

TEST_F(Program, WindowDeletedInsideItsOwnCommandHandler) {
    TPanel* panel = nullptr;
    TMDIChild* child = AddPanelChild(*app, &panel);
    Command(CM_SELFDELETE);
    EXPECT_EQ(Log, (std::vector<std::string>{"panel:selfdelete"}));
    EXPECT_FALSE(TWindow::IsAlive(child));
    EXPECT_FALSE(TWindow::IsAlive(panel));
    EXPECT_TRUE(app->Client->GetMDIChildren().empty());
    // Directly, through the child frame's own EvCommand, too.
    child = AddPanelChild(*app, &panel);
    child->EvCommand(CM_SELFDELETE, nullptr, 0);
    EXPECT_FALSE(TWindow::IsAlive(child));
    testkit::pump();
}

TEST_F(Program, ExitClosesTheMainWindowAfterAsking) {
    TPanel* panel = nullptr;
    AddPanelChild(*app, &panel);
    panel->Refuse = true;
    Command(CM_EXIT);
    EXPECT_TRUE(app->Frame->GetHandle() && IsWindow(app->Frame->GetHandle()));
    panel->Refuse = false;
    Command(CM_EXIT);
    EXPECT_FALSE(app->Frame->GetHandle());
}

// "Beenden" that a box's loop delivers (it waited in the queue while a
// command ran) closes nothing under the box: the close waits for the loop's
// end and is then taken once, asking as usual.
TEST_F(Program, ExitInsideAModalLoopClosesOnceTheLoopHasEnded) {
    TPanel* panel = nullptr;
    AddPanelChild(*app, &panel);
    HWND frame = app->Frame->GetHandle();
    {
        const win32::ModalLoop box;
        PostMessage(frame, WM_COMMAND, MAKEWPARAM(CM_EXIT, 0), 0);
        testkit::pump();
        testkit::pump();
        EXPECT_TRUE(IsWindow(frame));
        EXPECT_TRUE(TWindow::IsAlive(panel));
        EXPECT_TRUE(win32::close_requested(panel->GetHandle()));
    }
    testkit::pump();
    EXPECT_FALSE(IsWindow(frame));
    EXPECT_FALSE(app->Frame->GetHandle());
}

TEST_F(Program, HelpOpenedByTheProgramIsQuitWhenTheApplicationMayClose) {
    testkit::HelpRecorder help;
    TPanel* panel = nullptr;
    AddPanelChild(*app, &panel);
    HWND frame = app->Frame->GetHandle();
    EXPECT_TRUE(panel->WinHelp("/p/Limnery.hlp", HELP_CONTEXT, 901));
    EXPECT_TRUE(app->Frame->WinHelp("/p/Limnery.hlp", HELP_INDEX, 0));
    EXPECT_TRUE(TWindow::WinHelp(frame, "/p/Other.hlp", HELP_CONTEXT, 5));
    // Quit by the program itself: not quit again.
    EXPECT_TRUE(TWindow::WinHelp(frame, "/p/Other.hlp", HELP_QUIT, 0));
    // A file that did not open needs no quit.
    help.set_result(false);
    EXPECT_FALSE(panel->WinHelp("/p/Missing.hlp", HELP_CONTEXT, 902));
    help.set_result(true);
    const std::size_t asked = help.record().size();
    ASSERT_EQ(asked, 5u);
    EXPECT_EQ(help.record()[0].owner, panel->GetHandle());
    EXPECT_EQ(help.record()[0].data, 901u);

    // A refusal keeps the help open.
    panel->Refuse = true;
    EXPECT_FALSE(app->CanClose());
    EXPECT_EQ(help.record().size(), asked);

    panel->Refuse = false;
    EXPECT_TRUE(app->CanClose());
    auto calls = help.record();
    ASSERT_EQ(calls.size(), asked + 1);
    EXPECT_EQ(calls.back().owner, frame);
    EXPECT_EQ(calls.back().file, "/p/Limnery.hlp");
    EXPECT_EQ(calls.back().cmd, static_cast<UINT>(HELP_QUIT));
    EXPECT_EQ(calls.back().data, 0u);
    // Once.
    EXPECT_TRUE(app->CanClose());
    EXPECT_EQ(help.record().size(), asked + 1);
    EXPECT_TRUE(TApplication::GetOpenHelpFiles().empty());
}

TEST_F(Program, ClosingTheMainWindowQuitsHelp) {
    testkit::HelpRecorder help;
    app->Frame->WinHelp("Limnery.hlp", HELP_HELPONHELP, 0);
    Command(CM_EXIT);
    ASSERT_FALSE(app->Frame->GetHandle());
    ASSERT_EQ(help.record().size(), 2u);
    EXPECT_EQ(help.record()[1].cmd, static_cast<UINT>(HELP_QUIT));
    EXPECT_EQ(help.record()[1].file, "Limnery.hlp");
}

TEST_F(Program, PopupMenuChoiceArrivesAfterTheMenuClosed) {
    TPanel* panel = nullptr;
    AddPanelChild(*app, &panel);
    testkit::ScriptedPopupMenus popups;
    popups.choose(CM_POPUPITEM);
    TPopupMenu menu;
    menu.AppendMenu(MF_STRING, CM_POPUPITEM, "Eintrag");
    menu.AppendMenu(MF_STRING, CM_NOBODY, "Anderer");
    menu.TrackPopupMenu(TPM_LEFTALIGN, 10, 10, 0, panel->GetHandle());
    EXPECT_TRUE(Log.empty());  // posted, not sent
    testkit::pump();
    EXPECT_EQ(Log, (std::vector<std::string>{"panel:popup"}));
    ASSERT_EQ(popups.record().size(), 1u);
    EXPECT_EQ(popups.record()[0].items, (std::vector<std::string>{"Eintrag", "Anderer"}));
}

TEST_F(Program, ModalDialogFromTemplate) {
    struct TAsk : TDialog {
        TAsk(TWindow* p) : TDialog(p, IDD_MODAL) { Check = new TCheckBox(this, IDC_CHECK); }
        void SetupWindow() override {
            TDialog::SetupWindow();
            Check->Check();
        }
        bool CanClose() override {
            Checked = Check->GetCheck();
            return TDialog::CanClose();
        }
        TCheckBox* Check;
        uint Checked = 99;
    };
    testkit::ScriptedDialogs dialogs;
    dialogs.then([](HWND dlg) {
        EXPECT_EQ(IsDlgButtonChecked(dlg, IDC_CHECK), BST_CHECKED);
        testkit::press_button(dlg, IDC_CHECK);
        testkit::press_button(dlg, IDOK);
    });
    TAsk ask(app->Frame);
    EXPECT_EQ(ask.Execute(), IDOK);
    EXPECT_EQ(ask.Checked, 0u);
    EXPECT_FALSE(ask.GetHandle());
    dialogs.press(IDCANCEL);
    EXPECT_EQ(ask.Execute(), IDCANCEL);
}

}  // namespace

namespace {

// Records the client sizes its WM_SIZE messages give.
class TSizeRecorder : public TWindow {
public:
    explicit TSizeRecorder(std::vector<TSize>* sizes) : TWindow(static_cast<TWindow*>(nullptr)), Sizes(sizes) {}
    void EvSize(uint type, TSize& size) {
        TWindow::EvSize(type, size);
        Sizes->push_back(size);
    }
    std::vector<TSize>* Sizes;
    DECLARE_RESPONSE_TABLE(TSizeRecorder);
};
DEFINE_RESPONSE_TABLE1(TSizeRecorder, TWindow)
    EV_WM_SIZE,
END_RESPONSE_TABLE;

}  // namespace

// A frame's client without a size of its own is made filling the frame's
// client area, so it is sized once; one with its own size is made at it
// and then laid out to fill.
TEST_F(Program, FrameClientIsMadeAtTheSizeItIsLaidOutTo) {
    for (bool ownSize : {false, true}) {
        SCOPED_TRACE(ownSize ? "own size" : "default size");
        std::vector<TSize> sizes;
        auto* client = new TSizeRecorder(&sizes);
        if (ownSize) {
            client->Attr.X = client->Attr.Y = 0;
            client->Attr.W = 120;
            client->Attr.H = 80;
        }
        auto* child = new TMDIChild(*app->Client, "Größe", client);
        child->Attr.W = 300;
        child->Attr.H = 250;
        child->Create();
        testkit::pump();
        const TRect area = child->GetClientRect();
        const TSize filled(area.Width(), area.Height());
        ASSERT_FALSE(sizes.empty());
        EXPECT_EQ(sizes.back(), filled);
        EXPECT_EQ(sizes.size(), ownSize ? 2u : 1u);
        if (ownSize) {
            EXPECT_EQ(sizes.front(), TSize(120, 80));
        }
        EXPECT_EQ(client->GetClientRect().Width(), filled.cx);
        child->ShutDownWindow();
        testkit::pump();
    }
}
