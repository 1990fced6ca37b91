// The function chooser and the function window over the host.
#include <gtest/gtest.h>

#include "dialoge/funbase.h"
#include "farben/farben.h"
#include "host.h"
#include "owl/button.h"
#include "owl/dib.h"
#include "owl/gdiobjec.h"
#include "owl/btnbitma.h"
#include "owl/updown.h"
#include "testkit/prompts.h"
#include "testkit/window_input.h"
#include "testkit/window_scripts.h"

using namespace dhost;

namespace {

// Checks how a chosen function travels from the chooser to the picture. A command id is 3200 plus
// the function number: the chooser stores the number in the shared parameters and passes the id to
// its parent, and the function window then computes the result, writes it into the shown picture
// or the full picture, and notifies the view and the panel. The first fixture runs the whole
// window inside the host; the second puts the chooser alone under a parent that records the ids it
// receives. Expected pictures are worked out before a command is sent, because applying a function
// overwrites its source.
class FunctionWindow : public ::testing::Test {
protected:
    void SetUp() override {
        host = std::make_unique<THost>();
        host->SetPicture(pattern_dib(16, 16));
        host->Params.FunctionNumber = 83;
        host->Params.FunctionStrength = 10;
        dialog = new TFunDialog(host->Panel);
        host->Panel->InstallTool(dialog, false, 60);
        testkit::pump();
        // Installing the window sends messages too, so the trace is emptied to hold only what a
        // test causes.
        trace().clear();
    }
    void TearDown() override {
        host.reset();
        testkit::close_all_windows();
    }
    std::unique_ptr<THost> host;
    TFunDialog* dialog = nullptr;
};

TEST_F(FunctionWindow, ApplicationSequence) {
    host->View->Erases = 0;
    EXPECT_EQ(dialog->EvCommand(3283, 0, 0), 1);
    // 1002 to the view, 777 to the panel (which rebuilds the view and tells the editing window).
    EXPECT_EQ(trace(), (std::vector<std::string>{"view 1002", "panel 777", "view 1011", "edit 780"}));
    // This has to be asked before the messages are pumped, since painting clears the update
    // region.
    EXPECT_TRUE(::GetUpdateRect(host->View->GetHandle(), nullptr, FALSE));
    testkit::pump();
    EXPECT_GT(host->View->Erases, 0);
    ASSERT_NE(host->View->UndoCopy, nullptr);
}

TEST_F(FunctionWindow, ChoosingFromThePopupAppliesAtOnce) {
    RGB_Class rgb(nullptr);
    // Function 84 is the downward shift, hence the strength of 10 with a minus sign. Computed now,
    // because the choice replaces the shown picture.
    std::unique_ptr<TDib> expected(rgb.alter(host->Panel->Shown, 7, -10));
    TFunBase* chooser = dialog->Chooser;
    ::SendMessage(chooser->GetHandle(), WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
    testkit::ScriptedPopupMenus popups;
    // The answer is queued before the click, as the click is what opens the menu.
    popups.choose(3284);
    testkit::click(chooser->FunButton->GetHandle());
    testkit::pump();
    EXPECT_EQ(host->Params.FunctionNumber, 84);
    EXPECT_TRUE(same_pixels(host->Panel->Shown, expected.get()));
    EXPECT_TRUE(host->Edit->Log.Has(CM_PICTURE_REPLACED));
}

TEST_F(FunctionWindow, WritesWhereTheViewKindSays) {
    RGB_Class rgb(nullptr);
    {
        SCOPED_TRACE("normal view: the shown picture");
        // A copy to prove that the full picture stays untouched while the shown one changes.
        std::unique_ptr<TDib> picture(new TDib(*host->Panel->Picture));
        std::unique_ptr<TDib> expected(rgb.alter(host->Panel->Shown, 7, 10));
        dialog->EvCommand(3283, 0, 0);
        EXPECT_TRUE(same_pixels(host->Panel->Shown, expected.get()));
        EXPECT_TRUE(same_pixels(host->Panel->Picture, picture.get()));
    }
    {
        SCOPED_TRACE("stretched view: the picture");
        host->Params.ViewFlag = 1;
        std::unique_ptr<TDib> expected(rgb.alter(host->Panel->Picture, 7, 10));
        dialog->EvCommand(3283, 0, 0);
        EXPECT_TRUE(same_pixels(host->Panel->Picture, expected.get()));
    }
    {
        SCOPED_TRACE("reduced and scrolled: only the part shown, at full resolution");
        // The blocks above have altered the pictures, so this case starts with a fresh one.
        host->SetPicture(pattern_dib(16, 16));
        host->Params.ViewFlag = 0;
        host->Params.ZoomShift = -1;
        // The panel holds its shown picture by plain pointer, so the old one is deleted before a
        // smaller one takes its place.
        delete host->Panel->Shown;
        host->Panel->Shown = pattern_dib(4, 4);
        host->View->SetScroll(2, 1, 4, 4);  // OriView (4, 6) to (12, 14)
        std::unique_ptr<TDib> before(new TDib(*host->Panel->Picture));
        // The shift treats each pixel by itself, so altering the whole picture and reading only
        // the inside gives the same values as altering the part alone.
        std::unique_ptr<TDib> changed(rgb.alter(before.get(), 7, 10));
        dialog->EvCommand(3283, 0, 0);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                // One step of the halved view is two pixels. Scroll x 2 with width 4 gives 4 to
                // 12. Scroll y 1 with height 4 gives 2 to 10 from the top, which in rows counted
                // from the bottom is 16 - 10 = 6 to 16 - 2 = 14.
                const bool inside = x >= 4 && x < 12 && y >= 6 && y < 14;
                EXPECT_EQ(dib_pixel(host->Panel->Picture, x, y), dib_pixel(inside ? changed.get() : before.get(), x, y))
                    << x << "," << y;
            }
    }
}

TEST_F(FunctionWindow, RefusedFunctionChangesNothing) {
    delete host->Panel->Shown;
    // Eight bits per pixel means palette indices, and the command must return 0 and announce no
    // change.
    host->Panel->Shown = new TDib(16, 16, 8);  // a picture with a colour table
    EXPECT_EQ(dialog->EvCommand(3283, 0, 0), 0);
    EXPECT_FALSE(host->Panel->Log.Has(CM_PICTURE_CHANGED));

    host->SetPicture(pattern_dib(16, 16));
    std::unique_ptr<TDib> before(new TDib(*host->Panel->Shown));
    TFarbSystem* system = host->Panel->System;
    host->Panel->System = nullptr;
    EXPECT_EQ(dialog->EvCommand(3283, 0, 0), 0);
    // Put back at once, so that the host is complete again when it is torn down.
    host->Panel->System = system;
    EXPECT_FALSE(host->Panel->Log.Has(CM_PICTURE_CHANGED));
    EXPECT_TRUE(same_pixels(host->Panel->Shown, before.get()));
}

TEST_F(FunctionWindow, PictureIdsOfTheFirstThirteenMix) {
    TEntryList list({1, 2, 3});
    list.Bind(host->Params, 1);
    dialog->WindowList = host->Params.WindowList;
    for (uint id = 3290; id <= 3303; ++id) {
        SCOPED_TRACE(id);
        host->Panel->Log.Clear();
        // The command goes straight to the window and passes by the chooser, which would otherwise
        // store the number, so the test sets it.
        host->Params.FunctionNumber = static_cast<int>(id) - 3200;
        // 3290 to 3302 are thirteen ids. The list has only three pictures, so the ids from 3293 on
        // still apply, while 3303 is refused.
        const bool applies = id <= 3302;
        EXPECT_EQ(dialog->EvCommand(id, 0, 0), applies ? 1 : 0);
        EXPECT_EQ(host->Panel->Log.Has(CM_PICTURE_CHANGED), applies);
    }
    TPoint p(70, 5);
    EXPECT_FALSE(dialog->RButtonDown(0, p));
}

TEST_F(FunctionWindow, HelpTopic901) {
    TTempProgram program;
    program.Bind(host->Params);
    testkit::HelpRecorder help;
    host->Panel->Hilfe();
    ASSERT_EQ(help.record().size(), 1u);
    // The help file is expected in the program's own folder, which the temporary program supplies
    // through the parameters.
    EXPECT_EQ(help.record()[0].file, program.Folder + "/Limnery.hlp");
    EXPECT_EQ(help.record()[0].data, 901u);
}

// The chooser under a parent that records what reaches it.
class FunctionChooser : public ::testing::Test {
protected:
    void SetUp() override {
        parent.Create();
        list = std::make_unique<TEntryList>(std::vector<int>{7, 42, 123});
        // Window 42, the second of the three, is bound as the current one.
        list->Bind(params, 42);
        params.FunctionNumber = 5;
        chooser = new TFunBase(&parent);
        chooser->Params = &params;
        chooser->PopupSlotPtr = &slot;
        chooser->Create();
        chooser->SetWindowPos(nullptr, 0, 0, 60, 20, SWP_NOZORDER);
        chooser->ShowWindow(SW_SHOW);
        parent.ShowWindow(SW_SHOW);
        testkit::pump();
    }
    void TearDown() override {
        // The chooser is deleted while its parent still exists, since the parent is a member and
        // goes only after TearDown.
        delete chooser;
        testkit::close_all_windows();
    }
    // Returns a copy, because the picture functions tested here are all drawn onto the canvas at
    // index 90 and the next DrawBmp overwrites it.
    TDib Canvas() { return TDib(*chooser->FunPictures[90]); }
    // Has to stay ahead of the parent: members are built in this order and destroyed in reverse,
    // so the guard outlives the window.
    TAppGuard app;
    TEditWindowStub parent;
    ParamInits params;
    std::unique_ptr<TEntryList> list;
    TWindow* slot = nullptr;
    TFunBase* chooser = nullptr;
};

TEST_F(FunctionChooser, AcceptsItsIdRangeAndTellsTheParent) {
    ASSERT_EQ(chooser->PictureItems, 1);
    // With three pictures in the list 3292 is the last id accepted, and 3293 below is already
    // refused.
    for (uint id : {3200u, 3245u, 3289u, 3290u, 3292u}) {
        SCOPED_TRACE(id);
        parent.Log.Clear();
        params.Changed = 0;
        EXPECT_EQ(chooser->EvCommand(id, 0, 0), 1);
        EXPECT_EQ(params.FunctionNumber, static_cast<int>(id) - 3200);
        EXPECT_EQ(params.Changed, 1);
        EXPECT_EQ(parent.Log.Ids, std::vector<uint>{id});
    }
    parent.Log.Clear();
    // A number that none of the refused ids stands for, so an unwanted store would show. The right
    // click further down sends it as 3200 + 9 = 3209.
    params.FunctionNumber = 9;
    for (uint id : {3199u, 3293u, 300u, 311u}) EXPECT_EQ(chooser->EvCommand(id, 0, 0), 0) << id;
    EXPECT_TRUE(parent.Log.Ids.empty());
    EXPECT_EQ(params.FunctionNumber, 9);

    // A right click on the function button applies the current function again.
    ::SendMessage(chooser->GetHandle(), WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
    testkit::mouse_down(chooser->FunButton->GetHandle(), 5, 5, testkit::Button::Right);
    EXPECT_EQ(parent.Log.Ids, std::vector<uint>{3209u});
}

TEST_F(FunctionChooser, PictureNumberPopupWithTwelvePictures) {
    TEntryList twelve({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    twelve.Bind(params, 4);
    testkit::ScriptedPopupMenus popups;
    std::vector<UINT> ids;
    std::vector<bool> greyed;
    popups.choose_with([&](HMENU menu) -> UINT {
        // The picture numbers are the fourth entry of the popup. The items are read inside the
        // callback because they exist only while the menu is in use.
        HMENU pictures = ::GetSubMenu(menu, 3);
        // As the popup opens: its enablers run.
        ::SendMessage(chooser->GetHandle(), WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(pictures), 3);
        for (int i = 0; i < ::GetMenuItemCount(pictures); ++i) {
            ids.push_back(::GetMenuItemID(pictures, i));
            greyed.push_back((::GetMenuState(pictures, i, MF_BYPOSITION) & MF_GRAYED) != 0);
        }
        return 3290 + 11;
    });
    chooser->FunBNClicked();
    testkit::pump();
    ASSERT_EQ(ids.size(), 12u);
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(ids[i], 3290u + i);
        // Item 3 is window 4, the current one, which is greyed so that it is not offered as its
        // own partner.
        EXPECT_EQ(greyed[i], i == 3) << i;
    }
    // The items must be gone after the run, or the next popup would list them twice.
    EXPECT_EQ(::GetMenuItemCount(chooser->BildNr), 0);
    // The twelfth picture has index 11, so the function number is 90 + 11 = 101 and the id 3301.
    EXPECT_EQ(params.FunctionNumber, 101);
    EXPECT_EQ(parent.Log.Ids, std::vector<uint>{3301u});
    for (uint id : parent.Log.Ids) EXPECT_FALSE(id >= 300 && id <= 311);
}

TEST_F(FunctionChooser, FunctionItemsAreEnabledWhenTheirPopupOpens) {
    testkit::ScriptedPopupMenus popups;
    int enabled = 0, items = 0;
    popups.choose_with([&](HMENU menu) -> UINT {
        HMENU filter = ::GetSubMenu(menu, 1), one = ::GetSubMenu(filter, 0);
        for (HMENU sub : {one, filter, ::GetSubMenu(menu, 0)}) {
            ::SendMessage(chooser->GetHandle(), WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(sub), 0);
            for (int i = 0; i < ::GetMenuItemCount(sub); ++i) {
                // Entries that open a further popup are no functions and are left out of the
                // count.
                if (::GetSubMenu(sub, i)) continue;
                ++items;
                enabled += !(::GetMenuState(sub, i, MF_BYPOSITION) & MF_GRAYED);
            }
        }
        // Zero means that nothing was chosen, so no function is applied.
        return 0;
    });
    chooser->FunBNClicked();
    EXPECT_EQ(items, 8 + 5 + 4);
    EXPECT_EQ(enabled, items);
}

TEST_F(FunctionChooser, DrawBmpShowsTheNumberOfThePictureThatMixes) {
    chooser->DrawBmp(90);
    TDib first = Canvas();
    // Function 91 shows the second number, 42, where 90 showed 7, so the two canvases must differ.
    chooser->DrawBmp(91);
    TDib second = Canvas();
    chooser->DrawBmp(95);  // past the list end: the first node
    TDib past = Canvas();
    EXPECT_TRUE(same_pixels(&past, &first));
    EXPECT_FALSE(same_pixels(&second, &first));
    EXPECT_EQ(dib_pixel(&first, 19, 0), RGB(192, 192, 192));
    // Counts black pixels to prove that a number was drawn, without fixing the shape of the
    // digits, which depends on the font.
    int dark = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x) dark += dib_pixel(&first, x, y) == RGB(0, 0, 0);
    EXPECT_GT(dark, 5);

    SWindowEntry* head = list->Head;
    // Without a first node there is no number to draw, and the whole canvas must stay light grey.
    list->Head = nullptr;
    chooser->DrawBmp(90);
    TDib empty = Canvas();
    list->Head = head;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x) ASSERT_EQ(dib_pixel(&empty, x, y), RGB(192, 192, 192));
}

TEST_F(FunctionChooser, StrengthStaysWithinOneToForty) {
    // Position plus step is held within the limits: 40 + 5 stays 40, 1 - 3 stays 1, and 20 + 1
    // gives 21. Changed is raised even when the step is cut off.
    for (auto [pos, delta, want] : {std::tuple{40, 5, 40}, std::tuple{1, -3, 1}, std::tuple{20, 1, 21}}) {
        TNmUpDown n{};
        n.iPos = pos;
        n.iDelta = delta;
        params.Changed = 0;
        EXPECT_FALSE(chooser->FunSize(n));
        EXPECT_EQ(params.FunctionStrength, want);
        EXPECT_EQ(params.Changed, 1);
    }
}

TEST_F(FunctionChooser, HoverShowsButtonOrUpDown) {
    ::SendMessage(chooser->GetHandle(), WM_MOUSEMOVE, 0, MAKELPARAM(10, 5));
    EXPECT_TRUE(chooser->FunButton->IsWindowVisible());
    EXPECT_EQ(slot, chooser->FunButton);
    ::SendMessage(chooser->GetHandle(), WM_MOUSEMOVE, 0, MAKELPARAM(30, 5));
    EXPECT_FALSE(chooser->FunButton->IsWindowVisible());
    // Moving on to the strength part hides the button and must empty the slot too, or it would
    // still name a hidden window.
    EXPECT_EQ(slot, nullptr);
    EXPECT_TRUE(chooser->StrengthUpDown->IsWindowVisible());
    ::SendMessage(chooser->GetHandle(), WM_MOUSEMOVE, 0, MAKELPARAM(50, 5));
    // At x 50 the mouse has left the strength part, so the up-down control disappears as well.
    EXPECT_FALSE(chooser->StrengthUpDown->IsWindowVisible());
}

}  // namespace
