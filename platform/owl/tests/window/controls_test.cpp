// The control wrappers inside a window with a response table.
#include <gtest/gtest.h>

#include <memory>

#include "owl/combobox.h"
#include "owl/dialog.h"
#include "owl/edit.h"
#include "owl/slider.h"
#include "owl/static.h"
#include "owl/tooltip.h"
#include "owl/treewind.h"
#include "owl/updown.h"
#include "test_app.h"
#include "testkit/clock.h"
#include "testkit/window_input.h"
#include "testkit/window_scripts.h"
#include "win32/window_resources.h"
#include "win32/window_testing.h"

using namespace owltest;

namespace {

// Records what its controls tell it and answers from flags that a test sets beforehand. Deltas and
// Edits keep the order of the notices, the counters only their number. The defaults allow every
// change and take every label.
class TControlsWindow : public TWindow {
public:
    TControlsWindow(TWindow* parent) : TWindow(parent) {
        Attr.W = 300;
        Attr.H = 200;
        Level = new TStatic(this, 10, "", 40, 0, 20, 19, 8);
        // Level is the buddy. With UDS_SETBUDDYINT the control writes its position into that
        // window's text, and the style has to be set before the control is created.
        Spin = new TUpDown(this, 1005, 60, 0, 8, 20, Level);
        Spin->Attr.Style |= UDS_SETBUDDYINT;
        Slider = new THSlider(this, 11, 10, 40, 150, 30);
        Combo = new TComboBox(this, 12, 10, 80, 120, 100);
        Tree = new TTreeWindow(this, 13, 150, 80, 140, 100, TVS_EDITLABELS);
        Plain = new TTreeWindow(this, 14, 150, 0, 140, 60);
    }
    void SetupWindow() override {
        // The base call creates the child windows, so the ranges and positions below, which are
        // messages to those windows, must come after it.
        TWindow::SetupWindow();
        Spin->SetRange(1, 5);
        Spin->SetPos(1);
        Slider->SetRange(0, 100);
        Slider->SetRuler(10);
    }
    bool DeltaPos(TNmUpDown& n) {
        // iPos is the position before the step and iDelta the step asked for, so the sum is the
        // wanted position, even when it lies outside the range.
        Deltas.push_back(n.iPos + n.iDelta);
        return Refuse;  // false allows
    }
    void SelChanged() { ++ComboChanges; }
    void TreeChanged(TTwNotify&) { ++TreeChanges; }
    // Label edits: what was asked, in order ("begin:<text>", "end:<text>" or "end:-").
    bool BeginEdit(TTwDispInfoNotify& n) {
        Edits.push_back("begin:" + std::string(n.item.pszText ? n.item.pszText : "-"));
        // The notice carries only the item's handle. Joined with Tree it becomes a node that a
        // test can compare with its own.
        EditedItem = TTreeNode(*Tree, n.item.hItem);
        // For a begin notice true means no: the edit does not open.
        return RefuseEdit;
    }
    bool EndEdit(TTwDispInfoNotify& n) {
        // The text is null when the edit was cancelled, recorded as "end:-". It is copied before
        // the tree may be deleted below.
        Edits.push_back("end:" + std::string(n.item.pszText ? n.item.pszText : "-"));
        if (DeleteTreeAtEnd) {
            delete Tree;
            Tree = nullptr;
        }
        // Here true means yes, the opposite of the begin notice: the tree then gives the item the
        // new text.
        return TakeEdit;
    }
    // Leaves a trace if Plain ever asks for an edit, which it must not do without TVS_EDITLABELS.
    void PlainBegin(TTwDispInfoNotify&) { Edits.push_back("plain"); }
    TStatic* Level;
    TUpDown* Spin;
    THSlider* Slider;
    TComboBox* Combo;
    TTreeWindow* Tree;
    TTreeWindow* Plain;
    std::vector<int> Deltas;
    std::vector<std::string> Edits;
    TTreeNode EditedItem;
    bool RefuseEdit = false, TakeEdit = true, DeleteTreeAtEnd = false;
    bool Refuse = false;
    int ComboChanges = 0, TreeChanges = 0;
    DECLARE_RESPONSE_TABLE(TControlsWindow);
};

// The numbers repeat the control ids given in the constructor. A changed id has to be changed in
// both places, or the notice no longer reaches its handler.
DEFINE_RESPONSE_TABLE1(TControlsWindow, TWindow)
    EV_UDN_DELTAPOS(1005, DeltaPos),
    EV_CBN_SELCHANGE(12, SelChanged),
    EV_TVN_SELCHANGED(13, TreeChanged),
    EV_TVN_BEGINLABELEDIT(13, BeginEdit),
    EV_TVN_ENDLABELEDIT(13, EndEdit),
    EV_TVN_BEGINLABELEDIT(14, PlainBegin),
END_RESPONSE_TABLE;

class Controls : public ::testing::Test {
protected:
    void SetUp() override {
        app.reset(MakeApp());
        TPanel* panel = nullptr;
        AddPanelChild(*app, &panel);
        w = new TControlsWindow(panel);
        ASSERT_TRUE(w->Create());
        // Handles the messages left over from creation, so that they do not mix with those a test
        // causes.
        testkit::pump();
    }
    void TearDown() override {
        app.reset();
        testkit::close_all_windows();
    }
    std::unique_ptr<TTestApp> app;
    // Not owned here: the window is a child of the panel and goes with the application in
    // TearDown.
    TControlsWindow* w = nullptr;
};

TEST_F(Controls, UpDownAsksBeforeEveryChangeAlsoAtTheEnds) {
    auto step = [&](int dir) { SendMessage(w->Spin->GetHandle(), win32::testing::kLayerStep, static_cast<WPARAM>(dir), 0); };
    step(1);
    EXPECT_EQ(w->Spin->GetPos(), 2);
    w->Spin->SetPos(5);
    step(1);  // at the end: asked, stays
    EXPECT_EQ(w->Spin->GetPos(), 5);
    w->Refuse = true;
    step(-1);
    EXPECT_EQ(w->Spin->GetPos(), 5);
    // 1 + 1 = 2 was allowed, 5 + 1 = 6 was asked although the range ends at 5, and 5 - 1 = 4 was
    // refused. SetPos from code asked nothing.
    EXPECT_EQ(w->Deltas, (std::vector<int>{2, 6, 4}));
    int lo, hi;
    w->Spin->GetRange(lo, hi);
    EXPECT_EQ(lo, 1);
    EXPECT_EQ(hi, 5);
}

TEST_F(Controls, StaticTextLimitSliderAndCombo) {
    w->Level->SetText("123456789012");
    char buf[32];
    w->Level->GetText(buf, sizeof buf);
    EXPECT_STREQ(buf, "1234567");  // limit 8: seven characters
    w->Slider->SetPosition(30);
    EXPECT_EQ(w->Slider->GetPosition(), 30);
    int mn, mx;
    w->Slider->GetRange(mn, mx);
    EXPECT_EQ(mx, 100);
    for (const char* s : {"Rot", "Blau", "Grün"}) w->Combo->AddString(s);
    EXPECT_EQ(w->Combo->GetCount(), 3);
    w->Combo->SetSelIndex(0);  // sorted: "Blau"
    EXPECT_EQ(w->ComboChanges, 0);  // set from code: silent
    // A buffer of 3 holds two characters and the terminator, and the result counts the characters
    // copied.
    EXPECT_EQ(w->Combo->GetSelString(buf, 3), 2);
    EXPECT_STREQ(buf, "Bl");
    // Stands for a choice by the user, which does notify the parent. Index 2 counts in sorted
    // order: Blau, Grün, Rot.
    SendMessage(w->Combo->GetHandle(), win32::testing::kLayerUserSelect, 2, 0);
    EXPECT_EQ(w->ComboChanges, 1);
    EXPECT_EQ(w->Combo->GetSelString(buf, sizeof buf), 3);
    EXPECT_STREQ(buf, "Rot");
}

TEST_F(Controls, TreeItemsAndSelectionNotice) {
    TTreeNode root = w->Tree->GetRoot();
    TTreeNode a = root.AddChild("Bilder");
    TTreeNode b = a.AddChild("urlaub.bmp");
    // The child has a row to click on only while its parent is expanded.
    a.Expand();
    EXPECT_EQ(b.GetParent(), a);
    EXPECT_EQ(b.GetText(), "urlaub.bmp");
    EXPECT_EQ(w->Tree->GetCount(), 2);
    testkit::click(w->Tree->GetHandle(), 10, 20);  // the second row
    EXPECT_EQ(w->TreeChanges, 1);
    EXPECT_EQ(w->Tree->GetSelection(), b);
    w->Tree->DeleteAllItems();
    EXPECT_EQ(w->Tree->GetCount(), 0);
    EXPECT_FALSE(w->Tree->GetSelection().IsValid());
}

// The label edit as the user drives it: F2, typing, then Return or Escape.
TEST_F(Controls, TreeLabelEditChangesTheLabelOnlyWhenTheParentTakesIt) {
    TTreeWindow* tree = w->Tree;
    TTreeNode drive = tree->GetRoot().AddChild("C:");
    TTreeNode folder = drive.AddChild("Bilder");
    folder.SelectItem();
    tree->SetFocus();
    struct Case {
        const char* typed;
        int endKey;
        bool take;
        const char* label;  // afterwards
        const char* told;   // the end notice
    } cases[] = {
        {"Fotos", VK_RETURN, false, "Bilder", "end:Fotos"},
        {"Fotos", VK_ESCAPE, true, "Bilder", "end:-"},
        {"Urlaub 2001", VK_RETURN, true, "Urlaub 2001", "end:Urlaub 2001"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        w->Edits.clear();
        w->TakeEdit = c.take;
        // Read anew in each round, since the last case renames the item. The first two must leave
        // "Bilder" in place for the next.
        const std::string before = folder.GetText();
        testkit::key(tree->GetHandle(), VK_F2);
        ASSERT_NE(tree->GetEditControl(), nullptr);
        // Kept for the checks after the edit has ended, when GetEditControl returns null.
        TEdit* edit = tree->GetEditControl();
        EXPECT_TRUE(edit->IsWindowVisible());
        EXPECT_EQ(GetFocus(), edit->GetHandle());
        EXPECT_EQ(edit->GetTextString(), before);
        EXPECT_EQ(w->EditedItem, folder);
        // The whole label is selected: typing replaces it.
        testkit::type_text(edit->GetHandle(), c.typed);
        testkit::key(edit->GetHandle(), c.endKey);
        // Exactly one question and one end notice for each edit, in this order.
        EXPECT_EQ(w->Edits, (std::vector<std::string>{"begin:" + before, c.told}));
        EXPECT_EQ(folder.GetText(), c.label);
        EXPECT_EQ(tree->GetEditControl(), nullptr);
        EXPECT_FALSE(edit->IsWindowVisible());
        EXPECT_EQ(GetFocus(), tree->GetHandle());
        // The panel around the tree is still there: Return and Escape stayed in the edit.
        EXPECT_TRUE(w->IsWindow());
    }
}

TEST_F(Controls, TreeLabelEditRefusedOrNotOffered) {
    TTreeNode a = w->Tree->GetRoot().AddChild("A");
    w->RefuseEdit = true;
    EXPECT_EQ(a.EditLabel(), nullptr);
    // A refused edit was asked about but never began, so no end notice follows.
    EXPECT_EQ(w->Edits, (std::vector<std::string>{"begin:A"}));
    EXPECT_EQ(w->Tree->GetEditControl(), nullptr);
    // The invisible root and a tree without TVS_EDITLABELS never edit.
    EXPECT_EQ(w->Tree->GetRoot().EditLabel(), nullptr);
    TTreeNode p = w->Plain->GetRoot().AddChild("P");
    p.SelectItem();
    w->Plain->SetFocus();
    EXPECT_EQ(p.EditLabel(), nullptr);
    testkit::key(w->Plain->GetHandle(), VK_F2);
    // Still only the entry from A: neither the root nor Plain sent a notice.
    EXPECT_EQ(w->Edits, (std::vector<std::string>{"begin:A"}));
}

TEST_F(Controls, SecondClickOnTheSelectedItemOpensTheEditUnlessItIsADoubleClick) {
    // The edit opens from a timer once the double click time is over. The virtual clock lets the
    // test pass that time without waiting.
    testkit::VirtualClock clock;
    TTreeNode a = w->Tree->GetRoot().AddChild("A");
    TTreeNode b = w->Tree->GetRoot().AddChild("B");
    a.AddChild("A1");
    HWND tree = w->Tree->GetHandle();
    const UINT wait = GetDoubleClickTime();
    testkit::click(tree, 10, 5);  // selects A
    // Longer than the wait, so an edit wrongly started by the selecting click would have opened by
    // now.
    testkit::run_timers(clock, wait + 10);
    EXPECT_TRUE(w->Edits.empty());
    // A double click on the selected item opens it instead.
    testkit::double_click(tree, 10, 5);
    testkit::run_timers(clock, wait + 10);
    EXPECT_TRUE(w->Edits.empty());
    EXPECT_TRUE(a.IsExpanded());
    testkit::click(tree, 10, 5);
    // With a double click time of 500 ms this stops at 250, too early for the edit. The next call
    // goes on to 750, past it.
    testkit::run_timers(clock, wait / 2);
    EXPECT_TRUE(w->Edits.empty());
    testkit::run_timers(clock, wait);
    EXPECT_EQ(w->Edits, (std::vector<std::string>{"begin:A"}));
    ASSERT_NE(w->Tree->GetEditControl(), nullptr);
    // A click elsewhere in the tree leaves the edit, which takes the text.
    testkit::type_text(w->Tree->GetEditControl()->GetHandle(), "Neu");
    // The double click above expanded A, so A1 takes the second row and B the third.
    testkit::click(tree, 10, 37);  // the third row: B
    EXPECT_EQ(w->Edits, (std::vector<std::string>{"begin:A", "end:Neu"}));
    EXPECT_EQ(a.GetText(), "Neu");
    EXPECT_EQ(w->Tree->GetSelection(), b);
}

TEST_F(Controls, TreeGoneDuringOrAfterAnEdit) {
    // Items removed while their label is edited: the edit just closes.
    TTreeNode a = w->Tree->GetRoot().AddChild("A");
    ASSERT_NE(a.EditLabel(), nullptr);
    w->Tree->DeleteAllItems();
    EXPECT_EQ(w->Tree->GetEditControl(), nullptr);
    TTreeNode b = w->Tree->GetRoot().AddChild("B");
    ASSERT_NE(b.EditLabel(), nullptr);
    b.Delete();
    EXPECT_EQ(w->Tree->GetEditControl(), nullptr);
    // Two begin notices and no end: removing the item ends the edit without asking the parent.
    EXPECT_EQ(w->Edits, (std::vector<std::string>{"begin:A", "begin:B"}));

    // The parent deletes the tree inside the end notice sent from the edit's own key handler.
    TTreeNode c = w->Tree->GetRoot().AddChild("C");
    HWND edit = c.EditLabel();
    ASSERT_NE(edit, nullptr);
    // EndEdit then deletes the tree while the edit's key handling is still running, so that code
    // must not touch either object after the notice returns.
    w->DeleteTreeAtEnd = true;
    testkit::key(edit, VK_RETURN);
    EXPECT_EQ(w->Tree, nullptr);
    EXPECT_FALSE(IsWindow(edit));
    EXPECT_EQ(w->Edits.back(), "end:C");

    // A tree deleted while its edit is open.
    auto* tree = new TTreeWindow(w, 15, 0, 100, 100, 50, TVS_EDITLABELS);
    // The window's own children were created along with it. One added later has to be created
    // explicitly.
    ASSERT_TRUE(tree->Create());
    TTreeNode d = tree->GetRoot().AddChild("D");
    ASSERT_NE(d.EditLabel(), nullptr);
    delete tree;
    // Delivers messages still queued for the deleted tree or its edit; none of them may reach the
    // dead objects.
    testkit::pump();
}

// A dialog whose template holds the tree, with an OK button that Return
// would press outside the edit.
constexpr int IDD_FOLDERS = 320, IDC_FOLDERTREE = 101;
class TFolderDialog : public TDialog {
public:
    // Given only an id, the wrapper takes over the control that the template creates instead of
    // making one with a place and size of its own.
    explicit TFolderDialog(TWindow* parent) : TDialog(parent, IDD_FOLDERS) { Tree = new TTreeWindow(this, IDC_FOLDERTREE); }
    // Refuses a cancelled edit, whose text is null, and an empty name. The null test must come
    // first.
    bool TakeName(TTwDispInfoNotify& n) { return n.item.pszText && *n.item.pszText; }
    TTreeWindow* Tree;
    DECLARE_RESPONSE_TABLE(TFolderDialog);
};
DEFINE_RESPONSE_TABLE1(TFolderDialog, TDialog)
    EV_TVN_ENDLABELEDIT(IDC_FOLDERTREE, TakeName),
END_RESPONSE_TABLE;

TEST_F(Controls, TreeFromADialogTemplateEditsItsLabelsInsideTheDialog) {
    win32::DialogTemplate t;
    t.style = WS_POPUP | WS_CAPTION | DS_MODALFRAME;
    t.cx = 166;
    t.cy = 137;
    t.items.push_back({"BUTTON", "OK", IDOK, 112, 8, 44, 14, BS_DEFPUSHBUTTON | WS_TABSTOP, 0});
    t.items.push_back({WC_TREEVIEW, "Baumansicht1", IDC_FOLDERTREE, 12, 8, 84, 120,
                       WS_BORDER | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_EDITLABELS, 0});
    // The template must be registered under the id before Create looks it up.
    win32::register_dialog(GetModuleHandle(nullptr), IDD_FOLDERS, t);

    auto* dialog = new TFolderDialog(app->Frame);
    ASSERT_TRUE(dialog->Create());
    TTreeWindow* tree = dialog->Tree;
    ASSERT_NE(tree->GetHandle(), nullptr);
    // One window, not two: the wrapper holds the very control from the template.
    EXPECT_EQ(tree->GetHandle(), dialog->GetDlgItem(IDC_FOLDERTREE));
    EXPECT_TRUE(tree->GetStyle() & TVS_EDITLABELS);
    TTreeNode folder = tree->GetRoot().AddChild("C:").AddChild("Bilder");
    folder.SelectItem();
    tree->SetFocus();
    testkit::key(tree->GetHandle(), VK_F2);
    ASSERT_NE(tree->GetEditControl(), nullptr);
    testkit::type_text(tree->GetEditControl()->GetHandle(), "Fotos");
    testkit::key(tree->GetEditControl()->GetHandle(), VK_RETURN);
    EXPECT_EQ(folder.GetText(), "Fotos");
    EXPECT_TRUE(dialog->IsWindow());
    // Outside the edit, Return is the dialog's again.
    testkit::key(tree->GetHandle(), VK_RETURN);
    // Closing may have deleted the object, so IsAlive is asked first and the pointer is used only
    // if it says yes. The delete below needs the same check.
    EXPECT_FALSE(TWindow::IsAlive(dialog) && dialog->IsWindow());
    if (TWindow::IsAlive(dialog)) delete dialog;
}

TEST_F(Controls, TooltipToolsAreListed) {
    TTooltip tip(w);
    ASSERT_TRUE(tip.Create());
    // The first tool is an area inside the window, known by its id 1; the second is the whole
    // window of the up-down control.
    tip.AddTool(TToolInfo(w->GetHandle(), TRect(40, 2, 60, 22), 1, "mit Pfeiltasten Priorität setzen"));
    tip.AddTool(TToolInfo(w->GetHandle(), w->Spin->GetHandle(), "Priorität setzen"));
    auto tools = win32::testing::tooltip_tools(tip.GetHandle());
    ASSERT_EQ(tools.size(), 2u);
    EXPECT_EQ(tools[0].text, "mit Pfeiltasten Priorität setzen");
    EXPECT_EQ(tools[1].text, "Priorität setzen");
    tip.Destroy();
}

}  // namespace
