// The tool-window base: the view's rectangle, the picture a function works
// on, the working copy, hover controls, tooltips, the wait cursor and help.
#include <gtest/gtest.h>

#include <stdexcept>

#include "dialoge/workbase.h"
#include "host.h"
#include "owl/button.h"
#include "owl/dib.h"
#include "owl/mdichild.h"
#include "owl/wcursor.h"
#include "testkit/prompts.h"
#include "testkit/window_input.h"
#include "testkit/window_scripts.h"
#include "win32/window.h"

using namespace dhost;

namespace {

// Fixture with a host around a 300 x 200 pattern picture and a plain TWorkBase installed as the
// panel's tool. The tests set the zoom, view flag and scroll state on the host directly, then call
// the tool and compare the result with the panel's bitmaps.
class WorkBase : public ::testing::Test {
protected:
    void SetUp() override {
        host = std::make_unique<THost>();
        host->SetPicture(pattern_dib(300, 200));
        tool = new TWorkBase(host->Panel);
        // After this the tool lives in the panel, so the raw pointer is merely borrowed and goes
        // stale when the host ends or the tool is replaced.
        host->Panel->InstallTool(tool);
    }
    void TearDown() override {
        host.reset();
        testkit::close_all_windows();
    }
    // Swaps the panel's shown bitmap for one of w x h. The old one is deleted first; a null one is
    // fine there.
    void SetShownSize(int w, int h) {
        delete host->Panel->Shown;
        host->Panel->Shown = pattern_dib(w, h);
    }
    std::unique_ptr<THost> host;
    TWorkBase* tool = nullptr;
};

// One view state and the picture rectangle expected for it. A negative z reduces, a positive one
// enlarges, each step by a factor of two.
struct OriCase {
    const char* name;
    bool viewFlag;
    int z;
    int shownW, shownH;
    long xPos, yPos, xRange, yRange;
    TRect expected;  // W x H = 300 x 200
};

// The scrolled cases count the vertical position from the far end of its range. Reduced by 2: left
// 10 * 4 = 40, top (40 - 5) * 4 = 140, size 20 * 4 by 15 * 4. Enlarged by 1: left 10 / 2 = 5, top
// 35 / 2 = 17 rounded down, while the size stays the shown 50 x 30.
TEST_F(WorkBase, OriViewByViewKindAndScroller) {
    const OriCase cases[] = {
        {"view flag", true, -2, 20, 15, 10, 5, 100, 40, TRect(0, 0, 300, 200)},
        {"reduced without ranges", false, -2, 20, 15, 10, 5, 0, 0, TRect(0, 0, 300, 200)},
        {"reduced with ranges", false, -2, 20, 15, 10, 5, 100, 40, TRect(40, 140, 40 + 80, 140 + 60)},
        {"enlarged", false, 1, 50, 30, 10, 5, 100, 40, TRect(5, 17, 55, 47)},
        {"normal", false, 0, 60, 70, 0, 0, 0, 0, TRect(0, 0, 60, 70)},
    };
    for (const OriCase& c : cases) {
        SCOPED_TRACE(c.name);
        host->Params.ViewFlag = c.viewFlag;
        host->Params.ZoomShift = c.z;
        SetShownSize(c.shownW, c.shownH);
        host->View->SetScroll(c.xPos, c.yPos, c.xRange, c.yRange);
        TRect r;
        tool->OriView(r);
        EXPECT_EQ(r, c.expected);
    }
}

// The out parameter tells who owns the result: null means the panel keeps the bitmap, otherwise
// the caller must delete it.
TEST_F(WorkBase, ViewDibOwnership) {
    testkit::ScriptedPrompts prompts;
    // Starts as a non-null dummy so that the null checks prove view_dib writes the parameter even
    // when it makes nothing.
    TDib* made = reinterpret_cast<TDib*>(1);

    host->Params.ViewFlag = 0;
    host->Params.ZoomShift = 1;
    EXPECT_EQ(tool->view_dib(&made), host->Panel->Shown);
    EXPECT_EQ(made, nullptr);

    host->Params.ViewFlag = 1;
    EXPECT_EQ(tool->view_dib(&made), host->Panel->Picture);
    EXPECT_EQ(made, nullptr);

    // A reduced view cuts the shown part out of the picture at full size.
    host->Params.ViewFlag = 0;
    host->Params.ZoomShift = -1;
    SetShownSize(30, 20);
    // By the rule of the table above this gives left 10 * 2 = 20, top (60 - 40) * 2 = 40 and a cut
    // of 60 x 40.
    host->View->SetScroll(10, 40, 100, 60);
    TRect r;
    tool->OriView(r);
    TDib* cut = tool->view_dib(&made);
    ASSERT_NE(cut, nullptr);
    EXPECT_EQ(made, cut);
    EXPECT_EQ(cut->Width(), r.Width());
    EXPECT_EQ(cut->Height(), r.Height());
    for (int y = 0; y < cut->Height(); y += 7)
        for (int x = 0; x < cut->Width(); x += 5)
            EXPECT_EQ(dib_pixel(cut, x, y), dib_pixel(host->Panel->Picture, r.left + x, r.top + y));
    delete made;
    EXPECT_EQ(prompts.count(), 0u);

    host->Params.ZoomShift = 0;
    delete host->Panel->Shown;
    host->Panel->Shown = nullptr;
    prompts.answer(IDOK);
    // made still holds the deleted cut's address here, so the null check below also shows that the
    // failing path resets it.
    EXPECT_EQ(tool->view_dib(&made), nullptr);
    EXPECT_EQ(made, nullptr);
    EXPECT_EQ(prompts.last().text, "keine dib");
    EXPECT_EQ(prompts.last().caption, "WorkBase");
}

// Counts deletions made through a TDib pointer, which shows whether a replaced working copy is
// really freed.
struct CountingDib : TDib {
    static int Deleted;
    CountingDib() : TDib(4, 4, 24) {}
    ~CountingDib() override { ++Deleted; }
};
int CountingDib::Deleted = 0;

// Odd sizes round down: 101 x 51 becomes 50 x 25 after one halving and 25 x 12 after two.
TEST_F(WorkBase, MakeSmallDibHalvesAndReplacesTheWorkingCopy) {
    host->SetPicture(pattern_dib(101, 51));
    for (auto [z, w, h] : {std::tuple{-1, 50, 25}, std::tuple{-2, 25, 12}}) {
        CountingDib::Deleted = 0;
        host->Panel->WorkCopy = new CountingDib;
        host->Params.ZoomShift = z;
        tool->makeSmallDib();
        EXPECT_EQ(CountingDib::Deleted, 1);
        ASSERT_NE(host->Panel->WorkCopy, nullptr);
        EXPECT_EQ(host->Panel->WorkCopy->Width(), w);
        EXPECT_EQ(host->Panel->WorkCopy->Height(), h);
        delete host->Panel->WorkCopy;
        // Cleared so that the panel is not left with a dangling pointer at teardown.
        host->Panel->WorkCopy = nullptr;
    }
}

// Two halvings are asked for, but 3 x 3 gives 1 x 1 and the next would give 0 x 0, so the 1 x 1
// copy stays.
TEST_F(WorkBase, MakeSmallDibKeepsTheLastCopyThatCouldBeHalved) {
    host->SetPicture(pattern_dib(3, 3));
    host->Params.ZoomShift = -2;
    tool->makeSmallDib();
    ASSERT_NE(host->Panel->WorkCopy, nullptr);
    EXPECT_EQ(host->Panel->WorkCopy->Width(), 1);
    EXPECT_EQ(host->Panel->WorkCopy->Height(), 1);
}

TEST_F(WorkBase, MouseMoveHidesTheHoverControlAndEmptiesTheSlot) {
    auto* hover = new TButton(host->Panel, 4711, "x", 0, 0, 20, 20);
    hover->Create();
    hover->ShowWindow(SW_SHOW);
    host->Panel->PopupSlot = hover;
    testkit::mouse_move(tool->GetHandle(), 5, 5);
    EXPECT_EQ(host->Panel->PopupSlot, nullptr);
    EXPECT_FALSE(hover->IsWindowVisible());

    // With the slot already empty, a further move must leave the control alone, even though it is
    // visible again.
    hover->ShowWindow(SW_SHOW);
    testkit::mouse_move(tool->GetHandle(), 6, 6);
    EXPECT_EQ(host->Panel->PopupSlot, nullptr);
    EXPECT_TRUE(hover->IsWindowVisible());
}

TEST_F(WorkBase, AtMostTwentyTooltipToolsAndNoRightClickTaken) {
    for (int i = 0; i < 20; ++i) EXPECT_TRUE(tool->Tips.Add(tool->GetHandle(), TRect(0, 0, 20, 20), "Tipp"));
    EXPECT_FALSE(tool->Tips.Add(tool->GetHandle(), TRect(0, 0, 20, 20), "einer zu viel"));
    EXPECT_EQ(tool->Tips.Count, 20);
    TPoint p(3, 3);
    // False means the tool leaves the right click unhandled.
    EXPECT_FALSE(tool->RButtonDown(0, p));
}

// Refuses to close a given number of times; counts its ends.
struct ReluctantTool : TWorkBase {
    explicit ReluctantTool(TWindow* parent, int refusals) : TWorkBase(parent), Refusals(refusals) {}
    ~ReluctantTool() override { ++Deleted; }
    bool CanClose() override {
        ++Asked;
        // The old count is tested before it drops: with 2 refusals the answers are no, no, then
        // whatever the base class says. The base is not asked during a refusal.
        return Refusals-- <= 0 && TWorkBase::CanClose();
    }
    int Refusals;
    static int Deleted, Asked;
};
// Static because they are read after the object is gone.
int ReluctantTool::Deleted = 0, ReluctantTool::Asked = 0;

TEST_F(WorkBase, ReplacingAToolEndsItOnceAfterItAgreed) {
    ReluctantTool::Deleted = ReluctantTool::Asked = 0;
    // Taken while the fixture's tool is installed; at the end a plain tool stands in its place
    // again, so the count must match.
    const int windows = win32::windows_alive();
    auto* reluctant = new ReluctantTool(host->Panel, 2);
    ASSERT_TRUE(host->Panel->ReplaceTool(reluctant));
    EXPECT_EQ(ReluctantTool::Deleted, 0);
    // With true, the replacement must go through although the old tool refuses twice.
    ASSERT_TRUE(host->Panel->ReplaceTool(new TWorkBase(host->Panel), true));
    EXPECT_EQ(ReluctantTool::Deleted, 1);
    EXPECT_GE(ReluctantTool::Asked, 3);  // two refusals, then the agreement (CloseWindow asks again)
    // The tool is deleted by now, so its address may be looked up but not dereferenced.
    EXPECT_FALSE(TWindow::IsAlive(reluctant));
    EXPECT_EQ(win32::windows_alive(), windows);
}

TEST(EntryList, PictureWindowsWithClientsOfGivenSizes) {
    // Declared before the list so that it outlives the list's windows.
    TAppGuard app;
    TEntryList list({2, 5});
    list.AddWindows({TSize(120, 80), TSize(33, 17)});
    for (auto [i, size] : {std::pair{0, TSize(120, 80)}, std::pair{1, TSize(33, 17)}}) {
        ASSERT_NE(list.Entries[i]->Window, nullptr);
        // The requested size applies to the client window's inner area, not to the outer frame.
        EXPECT_EQ(list.Entries[i]->Window->GetClientWindow()->GetClientRect().Size(), size);
    }
    EXPECT_EQ(list.Entries[1]->Prev, list.Entries[0]);
    EXPECT_EQ(list.Entries[0]->Params->OwnEntry, list.Entries[0]);
}

TEST(WaitCursor, NestedGuardsRestoreInOrderAlsoOnException) {
    HCURSOR arrow = ::LoadCursor(nullptr, IDC_ARROW);
    ::SetCursor(arrow);
    {
        TWaitCursor outer;
        HCURSOR wait = ::GetCursor();
        EXPECT_NE(wait, arrow);
        try {
            TWaitCursor inner;
            ::SetCursor(::LoadCursor(nullptr, IDC_CROSS));
            {
                TWaitCursor innermost;
                // Unwinding ends innermost first, then inner: the cross comes back, then the wait
                // cursor that outer had set.
                throw std::runtime_error("raus");
            }
        } catch (const std::runtime_error&) {
        }
        EXPECT_EQ(::GetCursor(), wait);
    }
    EXPECT_EQ(::GetCursor(), arrow);
}

struct HelpCase {
    const char* path;
    const char* file;  // null: the message instead of a call
};

// The help file is sought in the program's own folder, with either kind of slash as separator. A
// bare program name has no folder, so a message appears and no help call is made.
TEST_F(WorkBase, HelpFileBesideTheProgram) {
    const HelpCase cases[] = {
        {"/opt/limnery/limnery", "/opt/limnery/Limnery.hlp"},
        {"C:\\Prog\\Limnery.exe", "C:\\Prog\\Limnery.hlp"},
        {"limnery", nullptr},
    };
    for (const HelpCase& c : cases) {
        SCOPED_TRACE(c.path);
        testkit::HelpRecorder help;
        testkit::ScriptedPrompts prompts;
        // An answer is queued just for the failing case; the others must show no prompt at all.
        if (!c.file) prompts.answer(IDOK);
        limnery_help(tool, c.path, 905);
        if (c.file) {
            ASSERT_EQ(help.record().size(), 1u);
            EXPECT_EQ(help.record()[0].file, c.file);
            EXPECT_EQ(help.record()[0].cmd, static_cast<UINT>(HELP_CONTEXT));
            EXPECT_EQ(help.record()[0].data, 905u);
            EXPECT_EQ(prompts.count(), 0u);
        } else {
            EXPECT_TRUE(help.record().empty());
            EXPECT_EQ(prompts.last().text, "Hilfedatei nicht gefunden");
            EXPECT_EQ(prompts.last().caption, "Fehler");
        }
    }
}

}  // namespace
