// The control wrappers inside a window with a response table.
#include <gtest/gtest.h>

#include <memory>

#include "owl/combobox.h"
#include "owl/slider.h"
#include "owl/static.h"
#include "owl/tooltip.h"
#include "owl/treewind.h"
#include "owl/updown.h"
#include "test_app.h"
#include "testkit/window_input.h"
#include "testkit/window_scripts.h"
#include "win32/window_testing.h"

using namespace owltest;

namespace {

class TControlsWindow : public TWindow {
public:
    TControlsWindow(TWindow* parent) : TWindow(parent) {
        Attr.W = 300;
        Attr.H = 200;
        Level = new TStatic(this, 10, "", 40, 0, 20, 19, 8);
        Spin = new TUpDown(this, 1005, 60, 0, 8, 20, Level);
        Spin->Attr.Style |= UDS_SETBUDDYINT;
        Slider = new THSlider(this, 11, 10, 40, 150, 30);
        Combo = new TComboBox(this, 12, 10, 80, 120, 100);
        Tree = new TTreeWindow(this, 13, 150, 80, 140, 100);
    }
    void SetupWindow() override {
        TWindow::SetupWindow();
        Spin->SetRange(1, 5);
        Spin->SetPos(1);
        Slider->SetRange(0, 100);
        Slider->SetRuler(10);
    }
    bool DeltaPos(TNmUpDown& n) {
        Deltas.push_back(n.iPos + n.iDelta);
        return Refuse;  // false allows
    }
    void SelChanged() { ++ComboChanges; }
    void TreeChanged(TTwNotify&) { ++TreeChanges; }
    TStatic* Level;
    TUpDown* Spin;
    THSlider* Slider;
    TComboBox* Combo;
    TTreeWindow* Tree;
    std::vector<int> Deltas;
    bool Refuse = false;
    int ComboChanges = 0, TreeChanges = 0;
    DECLARE_RESPONSE_TABLE(TControlsWindow);
};

DEFINE_RESPONSE_TABLE1(TControlsWindow, TWindow)
    EV_UDN_DELTAPOS(1005, DeltaPos),
    EV_CBN_SELCHANGE(12, SelChanged),
    EV_TVN_SELCHANGED(13, TreeChanged),
END_RESPONSE_TABLE;

class Controls : public ::testing::Test {
protected:
    void SetUp() override {
        app.reset(MakeApp());
        TPanel* panel = nullptr;
        AddPanelChild(*app, &panel);
        w = new TControlsWindow(panel);
        ASSERT_TRUE(w->Create());
        testkit::pump();
    }
    void TearDown() override {
        app.reset();
        testkit::close_all_windows();
    }
    std::unique_ptr<TTestApp> app;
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
    EXPECT_EQ(w->Combo->GetSelString(buf, 3), 2);
    EXPECT_STREQ(buf, "Bl");
    SendMessage(w->Combo->GetHandle(), win32::testing::kLayerUserSelect, 2, 0);
    EXPECT_EQ(w->ComboChanges, 1);
    EXPECT_EQ(w->Combo->GetSelString(buf, sizeof buf), 3);
    EXPECT_STREQ(buf, "Rot");
}

TEST_F(Controls, TreeItemsAndSelectionNotice) {
    TTreeNode root = w->Tree->GetRoot();
    TTreeNode a = root.AddChild("Bilder");
    TTreeNode b = a.AddChild("urlaub.bmp");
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

TEST_F(Controls, TooltipToolsAreListed) {
    TTooltip tip(w);
    ASSERT_TRUE(tip.Create());
    tip.AddTool(TToolInfo(w->GetHandle(), TRect(40, 2, 60, 22), 1, "mit Pfeiltasten Priorität setzen"));
    tip.AddTool(TToolInfo(w->GetHandle(), w->Spin->GetHandle(), "Priorität setzen"));
    auto tools = win32::testing::tooltip_tools(tip.GetHandle());
    ASSERT_EQ(tools.size(), 2u);
    EXPECT_EQ(tools[0].text, "mit Pfeiltasten Priorität setzen");
    EXPECT_EQ(tools[1].text, "Priorität setzen");
    tip.Destroy();
}

}  // namespace
