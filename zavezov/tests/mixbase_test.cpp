// The transfer window over a registry stand-in with pictures 1, 3 and 4.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "dialoge/mixbase.h"
#include "farben/farben.h"
#include "host.h"
#include "owl/btnbitma.h"
#include "owl/button.h"
#include "owl/dib.h"
#include "owl/mdichild.h"
#include "owl/static.h"
#include "owl/updown.h"
#include "testkit/prompts.h"
#include "testkit/window_input.h"
#include "testkit/window_scripts.h"
#include "toolrig.h"

using namespace dhost;

namespace {

// Shared setup for the transfer tests. The host owns the panel and the view, the list supplies the
// source pictures, and window is a raw pointer because the tests make it with new and hand it to
// the panel without deleting it.
class TransferWindow : public ::testing::Test {
protected:
    // The numbers here return in the expectations: the shown picture is 40 x 30 in plain grey
    // inside a 200 x 100 view, and the entries are 6 x 5, so a copy of one changes 30 pixels.
    // Tests that need another picture, zoom or list change them before calling Open.
    void SetUp() override {
        host = std::make_unique<THost>();
        host->SetPicture(solid_dib(40, 30, 128, 128, 128));
        host->Params.ComponentMask = 7;
        host->Params.TransferTool = 1;
        host->View->SetClientSize(200, 100);
        list = std::make_unique<TEntryList>(std::vector<int>{1, 3, 4}, 6, 5);
        list->Bind(host->Params, 3);
    }
    // The host goes first, while the list that was bound to its Params still exists; leftover
    // windows are closed last.
    void TearDown() override {
        host.reset();
        list.reset();
        testkit::close_all_windows();
    }
    // Brings the window to the state a press needs. Changed is set so that the following hover
    // makes the source picture anew, and (150, 90) lies inside the view but outside the 40 x 30
    // picture. The trace is cleared last, so a test sees just the messages its own actions cause.
    void Open() {
        window = new TMixBase(host->Panel);
        host->Panel->InstallTool(window);
        testkit::pump();
        host->Params.Changed = 1;
        view_hover(*host, TPoint(150, 90));
        trace().clear();
    }
    std::string Field() const {
        char text[16] = {};
        window->NumberField->GetText(text, sizeof text);
        return text;
    }
    void SetField(const char* text) { window->NumberField->SetText(text); }
    // Sends one up-down notification. iPos stays 1 whatever the field shows, so the outcome
    // depends on the field's text and on delta.
    bool Step(int delta) {
        TNmUpDown n{};
        n.iPos = 1;
        n.iDelta = delta;
        return window->LineSize(n);
    }
    std::unique_ptr<THost> host;
    std::unique_ptr<TEntryList> list;
    TMixBase* window = nullptr;
};

TEST_F(TransferWindow, PictureNumberAtSetUpAndStepping) {
    Open();
    EXPECT_EQ(Field(), "1");
    int low = 0, high = 0;
    // The range counts positions in the list, not picture numbers: three entries give 1 to 3
    // although the highest number is 4.
    window->NumberUpDown->GetRange(low, high);
    EXPECT_EQ(low, 1);
    EXPECT_EQ(high, 3);
    EXPECT_EQ(window->NumberUpDown->GetPos(), 1);
    struct Case {
        const char* from;
        int delta;
        const char* to;
    };
    // A step goes to the neighbouring open number, so 3 down gives 1 because 2 is not open. At the
    // ends the number stays: 4 up remains 4 and 1 down remains 1.
    for (const Case& c : {Case{"3", 1, "4"}, Case{"3", -1, "1"}, Case{"4", 1, "4"}, Case{"1", -1, "1"},
                          Case{"1", 1, "3"}}) {
        SetField(c.from);
        EXPECT_TRUE(Step(c.delta)) << "the up-down's own change is refused";
        EXPECT_EQ(Field(), c.to) << c.from << " " << c.delta;
    }
    testkit::ScriptedPrompts prompts;
    // The answer has to be queued before Step, because the prompt comes up inside that call.
    // Number 2 is not in the list, so the step returns false and the field goes back to the first
    // entry, 1.
    prompts.answer(IDOK);
    SetField("2");
    EXPECT_FALSE(Step(1));
    EXPECT_EQ(prompts.last().text, "Bild war nicht mehr geöffnet");
    EXPECT_EQ(prompts.last().caption, "Korrektur");
    EXPECT_EQ(Field(), "1");
}

TEST_F(TransferWindow, SourcePicture) {
    Open();
    SetField("3");
    ASSERT_TRUE(window->SetZielDib());
    // The window works on a copy: equal pixels at a different address. State.ZielDib and ZweitDib
    // are then two pointers to that one copy, not two pictures.
    EXPECT_TRUE(same_pixels(window->State.ZielDib, list->Entries[1]->Dib));
    EXPECT_NE(window->State.ZielDib, list->Entries[1]->Dib);
    EXPECT_EQ(window->State.ZielDib, window->ZweitDib);
    // A closed number falls back to the first entry.
    SetField("2");
    ASSERT_TRUE(window->SetZielDib());
    EXPECT_EQ(Field(), "1");
    EXPECT_TRUE(same_pixels(window->State.ZielDib, list->Entries[0]->Dib));
    // Zoomed in twice: four times the size.
    list->Settings[2]->ZoomShift = 2;
    SetField("4");
    ASSERT_TRUE(window->SetZielDib());
    EXPECT_EQ(window->State.ZielDib->Width(), 24);
    EXPECT_EQ(window->State.ZielDib->Height(), 20);
}

TEST_F(TransferWindow, StretchedSourceWindow) {
    Open();
    list->AddWindows({TSize(160, 120), TSize(90, 200), TSize(50, 50)});
    list->Settings[0]->ViewFlag = 1;
    list->Settings[0]->PanelFlags = 1;
    testkit::ScriptedPrompts prompts;
    // Edit modes 4 and 8 refuse the source even though its window exists. After a refusal
    // State.ZielDib is null, so code using it has to check the result of SetZielDib first.
    for (int mode : {4, 8}) {
        list->Settings[0]->EditMode = mode;
        prompts.answer(IDOK);
        SetField("1");
        EXPECT_FALSE(window->SetZielDib());
        EXPECT_EQ(prompts.last().text, "Kein Bild sichtbar");
        EXPECT_EQ(prompts.last().caption, "Fehler");
        EXPECT_EQ(window->State.ZielDib, nullptr);
    }
    list->Settings[0]->EditMode = 1;
    SetField("1");
    ASSERT_TRUE(window->SetZielDib());
    // The expected size is read from the live client window instead of being derived from the 160
    // x 120 passed above. With PanelFlags at 1 the source is 26 rows lower than that client area.
    const TRect client = list->Entries[0]->Window->GetClientWindow()->GetClientRect();
    EXPECT_EQ(window->State.ZielDib->Width(), client.Width());
    EXPECT_EQ(window->State.ZielDib->Height(), client.Height() - 26);
    // A refused source starts no transfer.
    list->Settings[0]->EditMode = 4;
    prompts.answer(IDOK);
    SetField("1");
    testkit::mouse_down(host->View->GetHandle(), 5, 5);
    EXPECT_FALSE(window->Dragging);
    testkit::mouse_up(host->View->GetHandle(), 5, 5);
}

TEST_F(TransferWindow, OnePictureOpenIsTheSource) {
    // The assignment destroys the list from SetUp, so the new one must be bound to the same Params
    // before Open looks for a source. With 7 as the sole entry, Open alone fills the field and the
    // source picture.
    list = std::make_unique<TEntryList>(std::vector<int>{7}, 9, 4);
    list->Bind(host->Params, 7);
    Open();
    EXPECT_EQ(Field(), "7");
    ASSERT_NE(window->State.ZielDib, nullptr);
    EXPECT_TRUE(same_pixels(window->State.ZielDib, list->Entries[0]->Dib));
}

TEST_F(TransferWindow, ChoosingAToolFromThePopup) {
    Open();
    // Command 302 selects tool 3, whose bitmap has index 2 in MenuBitmaps. The strip's picture and
    // its button must both show that same bitmap handle.
    EXPECT_EQ(window->EvCommand(302, nullptr, 0), 1);
    EXPECT_EQ(host->Params.TransferTool, 3);
    const HANDLE image = window->MenuBitmaps[2]->GetHandle();
    EXPECT_EQ(reinterpret_cast<HANDLE>(window->ToolPicture->SendMessage(STM_GETIMAGE, IMAGE_BITMAP)), image);
    EXPECT_EQ(reinterpret_cast<HANDLE>(window->ToolButton->SendMessage(BM_GETIMAGE, IMAGE_BITMAP)), image);
    // State.Tool is looked at after a mouse move, since Params.TransferTool is just the number and
    // the tool object is chosen from it later.
    view_hover(*host, TPoint(10, 10));
    EXPECT_NE(dynamic_cast<TShearTool*>(window->State.Tool), nullptr);
    host->Params.TransferTool = 9;  // outside 1 to 5: the copy tool
    view_hover(*host, TPoint(10, 10));
    EXPECT_NE(dynamic_cast<TCopyTool*>(window->State.Tool), nullptr);
}

TEST_F(TransferWindow, ToolsAreChosenFromTheOpenedPopup) {
    Open();
    testkit::ScriptedPopupMenus popups;
    // The choice is scripted beforehand because the popup opens and returns within ToolBNClicked.
    // Offset 3 from the first tool command stands for tool 4.
    popups.choose(CM_TOOL_FIRST_MIX + 3);
    window->ToolBNClicked();
    testkit::pump();
    EXPECT_EQ(host->Params.TransferTool, 4);
}

TEST_F(TransferWindow, EveryToolHasAPictureOfItsOwn) {
    // The popup's bitmaps 116 to 120: none a plain square, no two alike.
    Open();
    std::vector<std::unique_ptr<TDib>> faces;
    for (int i = 0; i < 5; ++i) {
        ASSERT_NE(window->MenuBitmaps[i], nullptr) << i;
        faces.push_back(std::make_unique<TDib>(*window->MenuBitmaps[i]));
        const TDib& f = *faces.back();
        EXPECT_EQ(f.Width(), 20);
        EXPECT_EQ(f.Height(), 20);
        // Counts the pixels that differ from the top left one; more than 20 of the 400 must do so,
        // which a plain square would fail. The inner loop over j < i then compares each pair of
        // bitmaps once.
        int others = 0;
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 20; ++x) others += top_pixel(&f, x, y) != top_pixel(&f, 0, 0);
        EXPECT_GT(others, 20) << 116 + i;
        for (int j = 0; j < i; ++j) EXPECT_FALSE(same_pixels(faces[j].get(), &f)) << 116 + j << " " << 116 + i;
    }
}

TEST_F(TransferWindow, PressRefusals) {
    Open();
    TPoint p(5, 5);
    host->Params.Changed = 1;
    window->LButtonDown(0, p);
    EXPECT_FALSE(window->Dragging);
    host->Params.Changed = 0;
    // Kept so that the panel gets its colour system back: the press after this one has to succeed.
    TFarbSystem* system = host->Panel->System;
    host->Panel->System = nullptr;
    window->LButtonDown(0, p);
    EXPECT_FALSE(window->Dragging);
    host->Panel->System = system;
    window->LButtonDown(0, p);
    EXPECT_TRUE(window->Dragging);
    // The right button returns true when it cancels a running drag and false when there is none.
    // The trace holds one entry, so neither the refused presses nor the accepted one sent a
    // message.
    EXPECT_TRUE(window->RButtonDown(0, p));
    EXPECT_FALSE(window->Dragging);
    EXPECT_EQ(trace(), std::vector<std::string>{"view 1011"});
    EXPECT_FALSE(window->RButtonDown(0, p));
}

TEST_F(TransferWindow, CopyIn1To1) {
    Open();
    SetField("4");
    std::unique_ptr<TDib> before(new TDib(*host->Panel->Shown));
    // The release point becomes the top left corner of the copy. The 6 x 5 source thus covers
    // columns 10 to 15 and rows 10 to 14, and (16, 10) is the first pixel beyond it.
    view_drag(*host, {TPoint(2, 2), TPoint(10, 10)});
    EXPECT_EQ(top_pixel(host->Panel->Shown, 10, 10), RGB(4, 0, 0));
    EXPECT_EQ(top_pixel(host->Panel->Shown, 15, 14), RGB(4, 0, 0));
    EXPECT_EQ(top_pixel(host->Panel->Shown, 16, 10), RGB(128, 128, 128));
    EXPECT_EQ(changed_pixels(before.get(), host->Panel->Shown).size(), 30u);
    EXPECT_EQ(trace().front(), "view 1002");
    EXPECT_EQ(trace()[1], "panel 777");
}

TEST_F(TransferWindow, ReducedReleaseOrder) {
    host->SetPicture(solid_dib(80, 60, 128, 128, 128));
    // The shown picture is replaced by one of half the size to match ZoomShift -1; the old one is
    // deleted by hand because Shown is a raw pointer.
    delete host->Panel->Shown;
    host->Panel->Shown = solid_dib(40, 30, 128, 128, 128);
    host->Params.ZoomShift = -1;
    Open();
    SetField("4");
    view_drag(*host, {TPoint(2, 2), TPoint(10, 10)});
    const std::vector<std::string> want{"view 1002", "edit 780", "panel 777"};
    // Guards the begin() + 3 below. Further messages may follow; just the first three have a fixed
    // order.
    ASSERT_GE(trace().size(), 3u);
    EXPECT_EQ(std::vector<std::string>(trace().begin(), trace().begin() + 3), want);
    // The commit wrote the source doubled at (20, 20).
    EXPECT_EQ(top_pixel(host->Panel->Picture, 20, 20), RGB(4, 0, 0));
    // Release point and source both double: (10, 10) becomes (20, 20) and 6 x 5 becomes 12 x 10,
    // so the last written pixel is (31, 29).
    EXPECT_EQ(top_pixel(host->Panel->Picture, 31, 29), RGB(4, 0, 0));
    EXPECT_EQ(top_pixel(host->Panel->Picture, 32, 20), RGB(128, 128, 128));
    EXPECT_EQ(window->OriDC, nullptr);
}

TEST_F(TransferWindow, HoverAreasAndHelp) {
    Open();
    HWND strip = window->GetHandle();
    ::SendMessage(strip, WM_MOUSEMOVE, 0, MAKELPARAM(65, 10));
    testkit::pump();
    EXPECT_EQ(host->Panel->PopupSlot, window->ToolButton);
    EXPECT_TRUE(window->ToolButton->IsWindowVisible());
    ::SendMessage(strip, WM_MOUSEMOVE, 0, MAKELPARAM(85, 10));
    testkit::pump();
    EXPECT_TRUE(window->NumberUpDown->IsWindowVisible());
    ::SendMessage(strip, WM_MOUSEMOVE, 0, MAKELPARAM(85, 1));
    // The same column at height 1 hides the control again, so the hover area does not reach up to
    // the strip's edge.
    testkit::pump();
    EXPECT_FALSE(window->NumberUpDown->IsWindowVisible());
    // The program object is bound to Params and the recorder is in place before Hilfe runs, so the
    // help call is caught with its topic number.
    TTempProgram program;
    program.Bind(host->Params);
    testkit::HelpRecorder help;
    host->Panel->Hilfe();
    ASSERT_EQ(help.record().size(), 1u);
    EXPECT_EQ(help.record()[0].data, 905u);
}

}  // namespace
