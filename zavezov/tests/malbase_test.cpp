// The colour and function paint windows: their target pictures, the right
// button, the last step of the flood fill, help and the chooser panels.
#include <gtest/gtest.h>

#include "dialoge/malbase.h"
#include "farben/farben.h"
#include "host.h"
#include "ostrel/ostrel.h"
#include "owl/dc.h"
#include "owl/dib.h"
#include "testkit/prompts.h"
#include "testkit/window_input.h"
#include "testkit/window_scripts.h"
#include "toolrig.h"

using namespace dhost;

namespace {

// Drives the two paint windows inside a test host and checks the target pictures they build and
// their answers to mouse, menu, help and range commands. The fixture makes a host with a 100 x 80
// picture; a test adjusts Params or the picture, then calls Open, which installs the window and
// moves the mouse so that it builds its target. Later changes need Rebuild, which raises
// Params.Changed and moves again. Expected pictures come from separate calls on the same sources
// and are compared pixel by pixel with State.ZielDib and OriZielDib.
constexpr COLORREF kTarget = RGB(10, 200, 30);

// A window in the colour panel slot that records the commands reaching it.
class TSlotRecorder : public TWindow {
public:
    TSlotRecorder() : TWindow(static_cast<TWindow*>(nullptr)) {}
    LRESULT EvCommand(uint id, HWND control, uint notification) override {
        if (control) return TWindow::EvCommand(id, control, notification);
        Log.Add(id);
        return 1;
    }
    TCommandLog Log{"slot"};
};

class PaintWindows : public ::testing::Test {
protected:
    void SetUp() override {
        host = std::make_unique<THost>();
        // The picture is smaller than the 200 x 100 client set below, so (150, 90) is inside the
        // view but off the picture.
        host->SetPicture(pattern_dib(100, 80));
        auto& p = host->Params;
        p.ComponentMask = 7;
        p.Colour = kTarget;
        p.PenWidth = 1;
        p.ToolIndex = 6;
        p.PanelFlags = 1;
        p.FunctionNumber = 83;
        p.FunctionStrength = 10;
        host->View->SetClientSize(200, 100);
    }
    void TearDown() override {
        host.reset();
        testkit::close_all_windows();
    }
    // Call this after changing whatever the first target should reflect. The hover makes the
    // window build that target without touching the picture, and the trace is cleared last so that
    // tests see only what they cause themselves.
    void Open(bool action = false) {
        if (action) window = new TActionBase(host->Panel);
        else window = new TMalBase(host->Panel);
        host->Panel->InstallTool(window, !action);
        testkit::pump();
        view_hover(*host, TPoint(150, 90));
        trace().clear();
    }
    void Rebuild() {
        host->Params.Changed = 1;
        view_hover(*host, TPoint(150, 90));
    }
    // Gives the panel its own shown copy and frees the one it held. The shown pattern is generated
    // at its own size, not computed from the full one, so a target made from Shown() can be told
    // from one made from Full().
    void Reduce(int z, bool stretched, int fullW, int fullH, int shownW, int shownH) {
        host->SetPicture(pattern_dib(fullW, fullH));
        delete host->Panel->Shown;
        host->Panel->Shown = pattern_dib(shownW, shownH);
        host->Params.ZoomShift = z;
        host->Params.ViewFlag = stretched;
    }
    TDib* Shown() const { return host->Panel->Shown; }
    TDib* Full() const { return host->Panel->Picture; }
    std::unique_ptr<THost> host;
    TToolBase* window = nullptr;
};

// The tool popup as a user opens it: its items are enabled and choosing one
// changes the tool, in both paint windows.
TEST_F(PaintWindows, ToolsAreChosenFromTheOpenedPopup) {
    Open();
    for (bool action : {false, true}) {
        SCOPED_TRACE(action ? "actions" : "painting");
        if (action) {
            ASSERT_TRUE(host->Panel->ReplaceTool(new TActionBase(host->Panel), true));
            // Open's pointer still names the painting window, so the new one is read back from the
            // panel.
            window = dynamic_cast<TToolBase*>(host->Panel->Tool);
            ASSERT_NE(window, nullptr);
            testkit::pump();
        }
        host->Params.ToolIndex = 6;
        testkit::ScriptedPopupMenus popups;
        // Stays -1 if the popup never opens, so the check for 0 below proves both that it opened
        // and that no item was grey.
        int greyed = -1;
        popups.choose_with([&](HMENU menu) -> UINT {
            greyed = 0;
            for (int i = 0; i < ::GetMenuItemCount(menu); ++i)
                greyed += (::GetMenuState(menu, i, MF_BYPOSITION) & MF_GRAYED) != 0;
            // Menu items count from zero and tools from one: offset 8 sets ToolIndex 9, which
            // differs from the 6 set before each round.
            return CM_TOOL_FIRST + 8;
        });
        window->ToolBNClicked();
        testkit::pump();
        EXPECT_EQ(greyed, 0);
        EXPECT_EQ(host->Params.ToolIndex, 9);
    }
}

TEST_F(PaintWindows, RightButton) {
    Open();
    TPoint p(30, 30);
    // During a drag: cancel and rebuild.
    window->LButtonDown(0, p);
    ASSERT_TRUE(window->Dragging);
    EXPECT_TRUE(window->RButtonDown(0, p));
    EXPECT_FALSE(window->Dragging);
    EXPECT_EQ(trace(), std::vector<std::string>{"view 1011"});
    EXPECT_EQ(::GetCapture(), nullptr);
    // Strip hidden: not taken.
    host->Params.PanelFlags = 0;
    EXPECT_FALSE(window->RButtonDown(0, p));
    host->Params.PanelFlags = 1;
    // A red pixel under the cursor.
    window->State.DC->SetPixel(30, 30, TColor(255, 0, 0));
    TSlotRecorder recorder;
    recorder.Create();
    TWindow* chooser = host->Panel->ColourPanel;
    // The recorder is a local, while the panel lives until TearDown; the real chooser is therefore
    // put back at the end of the test.
    host->Panel->ColourPanel = &recorder;
    host->Params.Changed = 0;
    EXPECT_TRUE(window->RButtonDown(0, p));
    EXPECT_EQ(host->Params.Colour, 0x000000FFu);
    EXPECT_TRUE(host->Params.Changed);
    EXPECT_TRUE(recorder.Log.Has(CM_PARAMS_CHANGED));
    // Outside the shown picture: the colour stays.
    host->Params.Colour = kTarget;
    TPoint outside(150, 90);
    EXPECT_TRUE(window->RButtonDown(0, outside));
    EXPECT_EQ(host->Params.Colour, kTarget);
    host->Panel->ColourPanel = chooser;
}

TEST_F(PaintWindows, RightButtonInAStretchedViewScalesThePoint) {
    Reduce(0, true, 400, 200, 100, 50);
    Open();
    // Drawn in the coordinates of the shown copy: the client is twice as large, so the click at
    // (50, 20) must be halved to (25, 10).
    window->State.DC->SetPixel(25, 10, TColor(255, 0, 0));
    TPoint p(50, 20);  // client 200 x 100 over 100 x 50
    EXPECT_TRUE(window->RButtonDown(0, p));
    EXPECT_EQ(host->Params.Colour, 0x000000FFu);
}

TEST_F(PaintWindows, ColourTargetIsSetColorLimitedByAnOpenRange) {
    host->Params.LogicMode = 1;
    Open();
    RGB_Class rgb(nullptr);
    TColor colour(kTarget);
    std::unique_ptr<TDib> want(rgb.SetColor(7, 1, &colour, Shown()));
    EXPECT_TRUE(same_pixels(window->State.ZielDib, want.get()));
    EXPECT_EQ(window->State.ZielDib, window->ZielDib);
    EXPECT_EQ(window->OriZielDib, nullptr) << "the full target is made in reduced views only";

    host->Panel->EvCommand(CM_OPEN_RANGE_LIMITS, nullptr, 0);
    auto* range = dynamic_cast<TRangeFrameStub*>(host->Panel->RangeWindow);
    ASSERT_NE(range, nullptr);
    range->Client->Mask = 1;
    range->Client->Low = 60;
    range->Client->High = 180;
    Rebuild();
    std::unique_ptr<TDib> limited(rgb.SetColor(7, 1, &colour, Shown()));
    // LimitCut changes the picture in place, with the shown picture as reference, and gets the
    // same mask and bounds as the range client above.
    range->Client->System->LimitCut(limited.get(), Shown(), 1, 60, 180);
    // Shows that the limits cut something; otherwise the next check would also pass for a window
    // that ignores them.
    EXPECT_FALSE(same_pixels(limited.get(), want.get()));
    EXPECT_TRUE(same_pixels(window->State.ZielDib, limited.get()));
}

TEST_F(PaintWindows, FullColourTargetInReducedViews) {
    Reduce(-1, false, 200, 160, 100, 80);
    Open();
    ASSERT_NE(window->OriZielDib, nullptr);
    RGB_Class rgb(nullptr);
    TColor colour(kTarget);
    std::unique_ptr<TDib> want(rgb.SetColor(7, 0, &colour, Full()));
    EXPECT_TRUE(same_pixels(window->OriZielDib, want.get()));
}

TEST_F(PaintWindows, WithoutAColourSystemPressesAreRefused) {
    testkit::ScriptedPrompts prompts;
    prompts.allow_unscripted();
    Open();
    // Removing the System makes the rebuild fail: a message gives the reason, and both target
    // pointers must end up null instead of keeping the earlier picture.
    host->Panel->System = nullptr;
    Rebuild();
    EXPECT_EQ(prompts.last().text, "kein FarbBase");
    EXPECT_EQ(prompts.last().caption, "TMalBase");
    EXPECT_EQ(window->ZielDib, nullptr);
    EXPECT_EQ(window->State.ZielDib, nullptr);
    TPoint p(10, 10);
    window->LButtonDown(0, p);
    EXPECT_EQ(prompts.last().text, "keine ziel_dib");
    EXPECT_FALSE(window->Dragging);
    EXPECT_EQ(::GetCapture(), nullptr);
}

TEST_F(PaintWindows, FunctionTargetStretchedIsHalvedTwice) {
    Reduce(0, true, 400, 200, 100, 50);
    Open(true);
    std::unique_ptr<TDib> f(window->DoFunction(Full()));
    ASSERT_NE(f, nullptr);
    // The function runs on the full 400 x 200 picture first; its result is halved to 200 x 100 and
    // again to 100 x 50, the shown size.
    std::unique_ptr<TDib> half(small_dib_mix(f.get()));
    std::unique_ptr<TDib> quarter(small_dib_mix(half.get()));
    EXPECT_TRUE(same_pixels(window->State.ZielDib, quarter.get()));
    EXPECT_TRUE(same_pixels(window->OriZielDib, f.get()));
    EXPECT_FALSE(host->Params.Changed);
}

TEST_F(PaintWindows, FunctionTargetZoomedOutIsTheHalvedCutOut) {
    Reduce(-1, false, 200, 160, 40, 30);
    host->View->SetScroll(10, 10, 100, 100);
    Open(true);
    std::unique_ptr<TDib> f(window->DoFunction(Full()));
    TRect r;
    // The shown 40 x 30 part scrolled by (10, 10) doubles to (20, 20, 100, 80) in the full
    // picture; its 80 x 60 pixels halve back to 40 x 30.
    window->OriView(r);
    std::unique_ptr<TDib> part(true_color_dib(r.Width(), r.Height()));
    ausschnitt_copy(part.get(), f.get(), 0, 0, r.left, r.top, r.Width(), r.Height());
    std::unique_ptr<TDib> small(small_dib_mix(part.get()));
    std::unique_ptr<TDib> want(new TDib(*Shown()));
    ausschnitt_copy(want.get(), small.get(), 0, 0, 0, 0, Shown()->Width(), Shown()->Height());
    EXPECT_TRUE(same_pixels(window->State.ZielDib, want.get()));
}

TEST_F(PaintWindows, NoFunctionPictureKeepsTheChangedFlag) {
    testkit::ScriptedPrompts prompts;
    prompts.allow_unscripted();
    Open(true);
    host->Panel->System = nullptr;  // DoFunction gives nothing
    Rebuild();
    // A successful rebuild clears the flag; here it must stay raised because the target is still
    // missing.
    EXPECT_TRUE(host->Params.Changed);
    TPoint p(10, 10);
    window->LButtonDown(0, p);
    EXPECT_FALSE(window->Dragging);
}

TEST_F(PaintWindows, FinalFillTakesOnlyMaskBitOne) {
    host->SetPicture(solid_dib(7, 5, 128, 128, 128));
    Open();
    std::unique_ptr<TDib> q(solid_dib(7, 5, 1, 2, 3));
    std::vector<char> mask(7 * 5);
    // Values 1 and 3 have the low bit and are painted; 2 and 4 are not zero but must be left
    // alone, which a plain test for non-zero would get wrong. The mask is packed, 7 entries to a
    // row with no padding.
    for (std::size_t i = 0; i < mask.size(); ++i) mask[i] = static_cast<char>(i % 5);  // 0, 1, 2, 3, 4
    TRect region(0, 0, 7, 5);
    window->FinalFill(q.get(), nullptr, mask.data(), region);
    for (int row = 0; row < 5; ++row)
        for (int x = 0; x < 7; ++x) {
            const bool bit = mask[row * 7 + x] & 1;
            EXPECT_EQ(dib_pixel(q.get(), x, row), bit ? kTarget : RGB(1, 2, 3)) << x << "," << row;
        }
}

TEST_F(PaintWindows, StretchedFillUsesTheLimitedColourPicture) {
    // The grey 128 lies outside 0 to 100, so the limited target leaves the fill without effect,
    // and inside 100 to 200, so the fill shows.
    for (auto [low, high, fills] : {std::tuple{0, 100, false}, std::tuple{100, 200, true}}) {
        host = std::make_unique<THost>();
        host->SetPicture(solid_dib(200, 100, 128, 128, 128));
        delete host->Panel->Shown;
        host->Panel->Shown = solid_dib(100, 50, 128, 128, 128);
        host->Params.ViewFlag = 1;
        host->Params.ComponentMask = 7;
        host->Params.Colour = kTarget;
        host->Params.ToolIndex = 12;
        host->View->SetClientSize(200, 100);
        host->Panel->EvCommand(CM_OPEN_RANGE_LIMITS, nullptr, 0);
        auto* range = dynamic_cast<TRangeFrameStub*>(host->Panel->RangeWindow);
        range->Client->Mask = 7;
        range->Client->Low = low;
        range->Client->High = high;
        Open();
        view_click(*host, TPoint(50, 50));
        EXPECT_EQ(top_pixel(Full(), 120, 60) == kTarget, fills) << low;
        EXPECT_EQ(top_pixel(Full(), 120, 60) == RGB(128, 128, 128), !fills) << low;
    }
}

TEST_F(PaintWindows, HelpTopics) {
    TTempProgram program;
    program.Bind(host->Params);
    for (bool action : {false, true}) {
        Open(action);
        testkit::HelpRecorder help;
        host->Panel->Hilfe();
        ASSERT_EQ(help.record().size(), 1u);
        EXPECT_EQ(help.record()[0].file, program.Folder + "/Limnery.hlp");
        EXPECT_EQ(help.record()[0].data, action ? 903u : 902u);
        // The slot must be empty before the next Open, and the panel must not keep a pointer to
        // the deleted window.
        delete window;
        host->Panel->Tool = nullptr;
    }
}

TEST_F(PaintWindows, DestructorClosesTheChooserInTheSlot) {
    Open();
    TWindow* chooser = host->Panel->ColourPanel;
    ASSERT_NE(chooser, nullptr);
    EXPECT_TRUE(TWindow::IsAlive(chooser));
    delete window;
    host->Panel->Tool = nullptr;
    EXPECT_EQ(host->Panel->ColourPanel, nullptr);
    EXPECT_FALSE(TWindow::IsAlive(chooser));
}

TEST_F(PaintWindows, PictureItemsNeverChangeTheTool) {
    TEntryList list({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    list.Bind(host->Params, 1);
    Open(true);
    host->Params.ToolIndex = 5;
    // One id for each entry of the bound list; a handler that took them for tool choices would
    // move ToolIndex off 5.
    for (int i = 0; i < 12; ++i) window->EvCommand(CM_PICTURE_ITEM_FIRST + i, nullptr, 0);
    EXPECT_EQ(host->Params.ToolIndex, 5);
}

}  // namespace
