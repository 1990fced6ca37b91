// The text windows over the host: the angle, the font dialog, the right
// button, the text file commands, the rebuilds and a written text.
#include <gtest/gtest.h>

#include "dialoge/cmids.h"
#include "dialoge/funbase.h"
#include "dialoge/malbase.h"
#include "dialoge/textbase.h"
#include "farben/farben.h"
#include "host.h"
#include "ostrel/ostrel.h"
#include "owl/button.h"
#include "owl/dc.h"
#include "owl/dib.h"
#include "owl/editfile.h"
#include "owl/gdiobjec.h"
#include "owl/updown.h"
#include "testkit/prompts.h"
#include "testkit/window_input.h"
#include "testkit/window_scripts.h"
#include "toolrig.h"

using namespace dhost;

namespace {

// Differs from the grey 128 of the test picture in every channel, so a single channel is enough to
// tell a written pixel from an untouched one.
constexpr COLORREF kColour = RGB(10, 200, 30);

// Logs the ids of commands that arrive without a control and answers 1. FontDialog puts it in the
// place of the colour panel to see whether CM_PARAMS_CHANGED is sent there. Messages from a real
// control go on to TWindow and stay out of the log.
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

// The host owns the panel, while edit and window are plain pointers into its windows. A test that
// deletes window itself must also set Panel->Tool to nullptr, or the panel keeps a pointer to a
// dead window.
class TextWindows : public ::testing::Test {
protected:
    void SetUp() override {
        host = std::make_unique<THost>();
        host->SetPicture(solid_dib(120, 80, 128, 128, 128));
        auto& p = host->Params;
        p.ComponentMask = 7;
        p.Colour = kColour;
        p.PanelFlags = 1;
        p.FunctionNumber = 83;
        p.FunctionStrength = 10;
        p.Font = new TFont("DejaVu Sans", 20);
        // The view is larger than the 120 x 80 picture, so the hover at (150, 90) in Open lies
        // inside the view but beyond the picture.
        host->View->SetClientSize(200, 100);
        // The text object stand-in: the panel's text box.
        edit = new TEditFile(host->Panel, 88, "", 0, 130, 120, 60);
        // The style has to be set before Create, because an edit control cannot be turned into a
        // multi-line one afterwards and the text has two lines.
        edit->Attr.Style |= ES_MULTILINE;
        edit->Create();
        edit->SetText("Hallo\r\nWelt");
        host->Panel->Record.TextEdit = edit;
    }
    void TearDown() override {
        host.reset();
        testkit::close_all_windows();
    }
    // With action the function window TSchriftAction is installed, otherwise the colour window
    // TTextBase. The hover gives the window its chance to build its pictures before the test acts,
    // and clearing the trace last means that entries read later come from the test's own steps.
    void Open(bool action = false) {
        if (action) window = new TSchriftAction(host->Panel);
        else window = new TTextBase(host->Panel);
        host->Panel->InstallTool(window, !action);
        testkit::pump();
        view_hover(*host, TPoint(150, 90));
        trace().clear();
    }
    // Calls the up-down handler directly with the position before the step and the step itself, as
    // an up-down notification carries them. The handler has to add the two.
    bool Turn(int pos, int delta) {
        TNmUpDown n{};
        n.iPos = pos;
        n.iDelta = delta;
        return window->AngleSize(n);
    }
    std::unique_ptr<THost> host;
    TEditFile* edit = nullptr;
    TTextWindow* window = nullptr;
};

TEST_F(TextWindows, WritesTheTextInTheColour) {
    Open();
    ASSERT_NE(window->State.ZielDib, nullptr);
    // The drag writes into Shown itself, so a copy must be taken first to have something to
    // compare with.
    std::unique_ptr<TDib> before(new TDib(*host->Panel->Shown));
    view_drag(*host, {TPoint(10, 30), TPoint(12, 32)});
    const auto changed = changed_pixels(before.get(), host->Panel->Shown);
    EXPECT_GT(changed.size(), 20u);
    // The exact comparison also rules out smoothed glyph edges: a pixel blended from grey and
    // kColour would count as changed and fail here.
    for (const TPoint& p : changed) EXPECT_EQ(top_pixel(host->Panel->Shown, p.x, p.y), kColour);
    // Open emptied the trace, so these first two entries belong to the drag, with the view told
    // before the panel.
    EXPECT_EQ(trace().front(), "view 1002");
    EXPECT_EQ(trace()[1], "panel 777");
    EXPECT_FALSE(window->Dragging);
}

TEST_F(TextWindows, Angle) {
    Open();
    // The sum is held within -359 to 359 and does not wrap: 358 + 5 = 363 becomes 359, and below
    // -359 - 1 = -360 becomes -359.
    EXPECT_FALSE(Turn(358, 5));
    EXPECT_EQ(host->Params.TextAngle, 359);
    EXPECT_FALSE(Turn(-359, -1));
    EXPECT_EQ(host->Params.TextAngle, -359);
    // A TrueType face turns; the old font goes once.
    const int fonts = GdiLiveObjectCount(OBJ_FONT);
    // Only the address is kept for the comparison. The object behind it is gone after the turn,
    // which the unchanged count of live fonts confirms.
    TFont* old = host->Params.Font;
    Turn(10, 5);
    ASSERT_NE(host->Params.Font, old);
    LOGFONT lf{};
    host->Params.Font->GetObject(lf);
    // LOGFONT counts angles in tenths of a degree, so 10 + 5 = 15 degrees gives 150.
    EXPECT_EQ(lf.lfEscapement, 150);
    EXPECT_EQ(lf.lfOrientation, 150);
    EXPECT_EQ(GdiLiveObjectCount(OBJ_FONT), fonts);
    // The raster face keeps its font object.
    delete host->Params.Font;
    host->Params.Font = new TFont("System", 16);
    TFont* system = host->Params.Font;
    // The angle is still stored, 20 + 1 = 21, although the font object is left as it is.
    Turn(20, 1);
    EXPECT_EQ(host->Params.TextAngle, 21);
    EXPECT_EQ(host->Params.Font, system);
}

TEST_F(TextWindows, FontDialog) {
    for (bool action : {false, true}) {
        SCOPED_TRACE(action);
        host->Params.Colour = kColour;
        // Without a font the dialog has to be opened with the window's own defaults, which the
        // requests below check: Times Roman, 20 high, 8 wide, weight 400.
        delete host->Params.Font;
        host->Params.Font = nullptr;
        host->Params.TextAngle = 30;
        Open(action);
        // The recorder lives on the stack, but the window's destructor destroys whatever
        // ColourPanel points to. The real chooser must therefore be put back before window is
        // deleted at the end of the round.
        TSlotRecorder recorder;
        recorder.Create();
        TWindow* chooser = host->Panel->ColourPanel;
        if (!action) host->Panel->ColourPanel = &recorder;
        host->Params.Changed = 0;
        testkit::ScriptedCommonDialogs dialogs;
        LOGFONT chosen{};
        std::strcpy(chosen.lfFaceName, "DejaVu Sans");
        chosen.lfHeight = 24;
        dialogs.font(chosen, RGB(1, 2, 3));
        window->FontBNClicked();
        ASSERT_EQ(dialogs.font_requests().size(), 1u);
        const auto asked = dialogs.font_requests()[0];
        EXPECT_EQ(asked.title, "Schriftart");
        // Only the bits of the mask are required; further flags may be set without failing the
        // test.
        EXPECT_EQ(asked.flags & 0x10541u, 0x10541u);
        EXPECT_EQ(asked.font_type, 0x2000);
        EXPECT_EQ(asked.color, 0u);
        EXPECT_STREQ(asked.log_font.lfFaceName, "Times Roman");
        EXPECT_EQ(asked.log_font.lfHeight, 20);
        EXPECT_EQ(asked.log_font.lfWidth, 8);
        EXPECT_EQ(asked.log_font.lfWeight, 400);
        LOGFONT lf{};
        host->Params.Font->GetObject(lf);
        EXPECT_STREQ(lf.lfFaceName, "DejaVu Sans");
        // The chosen LOGFONT has no angle, so the 300 comes from TextAngle: 30 degrees times ten.
        EXPECT_EQ(lf.lfEscapement, 300);
        // The dialog's colour is taken over by the text window alone. The function window keeps
        // kColour, leaves Changed at 0 and sends no CM_PARAMS_CHANGED.
        EXPECT_EQ(host->Params.Colour, action ? kColour : RGB(1, 2, 3));
        EXPECT_EQ(host->Params.Changed != 0, !action);
        EXPECT_EQ(recorder.Log.Has(CM_PARAMS_CHANGED), !action);
        // Cancel changes nothing.
        TFont* before = host->Params.Font;
        dialogs.cancel_font();
        window->FontBNClicked();
        EXPECT_EQ(host->Params.Font, before);
        if (!action) host->Panel->ColourPanel = chooser;
        delete window;
        host->Panel->Tool = nullptr;
    }
}

TEST_F(TextWindows, RightButton) {
    Open();
    TPoint p(30, 30);
    // The colour is picked from State.DC, so painting one red pixel there is enough. A COLORREF
    // keeps red in its lowest byte, hence 0x000000FF.
    window->State.DC->SetPixel(30, 30, TColor(255, 0, 0));
    host->Params.Changed = 0;
    EXPECT_TRUE(window->RButtonDown(0, p));
    EXPECT_EQ(host->Params.Colour, 0x000000FFu);
    EXPECT_TRUE(host->Params.Changed);
    // With PanelFlags at 0 the button picks nothing and reports the click as not handled.
    host->Params.PanelFlags = 0;
    EXPECT_FALSE(window->RButtonDown(0, p));
    host->Params.PanelFlags = 1;
    // Picking the colour set Changed, so the window gets a hover to bring its pictures up to date
    // before the press.
    view_hover(*host, TPoint(150, 90));
    // Calling the handler directly leaves the drag open, whereas view_drag would also release the
    // button.
    window->LButtonDown(0, p);
    ASSERT_TRUE(window->Dragging);
    trace().clear();
    EXPECT_TRUE(window->RButtonDown(0, p));
    EXPECT_FALSE(window->Dragging);
    // The whole trace is compared: ending a drag this way must not send the messages that a
    // finished drag sends.
    EXPECT_EQ(trace(), std::vector<std::string>{"view 1011"});
    EXPECT_EQ(::GetCapture(), nullptr);
}

TEST_F(TextWindows, FunctionWindowRightButtonOnlyEndsDrags) {
    Open(true);
    TPoint p(30, 30);
    // PanelFlags is still 1 from SetUp, yet the function window picks no colour and returns false
    // when no drag is running.
    EXPECT_FALSE(window->RButtonDown(0, p));
    window->LButtonDown(0, p);
    ASSERT_TRUE(window->Dragging);
    EXPECT_TRUE(window->RButtonDown(0, p));
    EXPECT_FALSE(window->Dragging);
}

TEST_F(TextWindows, TextFileCommands) {
    Open();
    testkit::ScriptedCommonDialogs dialogs;
    // Both dialogs are cancelled in advance, so the commands only show that they ask and no file
    // is read or written.
    dialogs.cancel_file().cancel_file();
    window->EvCommand(301, nullptr, 0);  // Open asks for a file
    window->EvCommand(302, nullptr, 0);  // SaveAs asks for a name
    ASSERT_EQ(dialogs.files().size(), 2u);
    EXPECT_FALSE(dialogs.files()[0].save);
    EXPECT_TRUE(dialogs.files()[1].save);
    window->EvCommand(300, nullptr, 0);  // NewFile empties it
    EXPECT_EQ(edit->GetTextLen(), 0);
    // New content is needed because the text is empty by now, and a command that wrongly emptied
    // it would go unnoticed.
    edit->SetText("x");
    window->EvCommand(303, nullptr, 0);
    EXPECT_EQ(edit->GetTextLen(), 1);
    // Without a text object nothing reaches it.
    host->Panel->Record.TextEdit = nullptr;
    window->EvCommand(300, nullptr, 0);
    EXPECT_EQ(edit->GetTextLen(), 1);
    EXPECT_EQ(dialogs.files().size(), 2u);
}

TEST_F(TextWindows, PictureItemsWithTwelvePicturesNeverReachTheTextObject) {
    // Twelve open pictures: the chooser's "Bildnr." items run up to 3301, and
    // none of them (from its popup or sent straight) is a text file command.
    TEntryList list({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    list.Bind(host->Params, 1);
    testkit::ScriptedPrompts prompts;
    prompts.allow_unscripted();
    testkit::ScriptedCommonDialogs dialogs;
    Open(true);
    auto* chooser = dynamic_cast<TFunBase*>(
        window->FirstThat([](TWindow* w) { return dynamic_cast<TFunBase*>(w) != nullptr; }));
    ASSERT_NE(chooser, nullptr);
    testkit::ScriptedPopupMenus popups;
    std::vector<UINT> items;
    for (int i = 0; i < 12; ++i) {
        // The callback runs later, when the popup opens, so it takes i by value. If the fourth
        // entry has no submenu it notes 0, and the id comparison below fails instead of the call.
        popups.choose_with([&items, i](HMENU menu) -> UINT {
            HMENU pictures = ::GetSubMenu(menu, 3);
            items.push_back(pictures ? ::GetMenuItemID(pictures, i) : 0);
            return items.back();
        });
        chooser->FunBNClicked();
        testkit::pump();
        // The same id is also sent straight to the window, since the popup and a direct command
        // may take different ways to the handlers.
        window->EvCommand(CM_PICTURE_ITEM_FIRST + i, nullptr, 0);
    }
    ASSERT_EQ(items.size(), 12u);
    for (int i = 0; i < 12; ++i) EXPECT_EQ(items[i], static_cast<UINT>(CM_PICTURE_ITEM_FIRST + i)) << i;
    // Item i selects function 90 + i.
    EXPECT_EQ(host->Params.FunctionNumber, 90 + 11) << "the last item was taken";
    EXPECT_TRUE(dialogs.files().empty()) << "neither Open nor SaveAs ran";
    EXPECT_EQ(edit->GetTextLen(), static_cast<int>(std::string("Hallo\r\nWelt").size())) << "NewFile did not run";
}

TEST_F(TextWindows, TheTextPopupsNewEmptiesTheText) {
    Open();
    testkit::ScriptedPopupMenus popups;
    popups.choose(300);  // "neu"
    // Unlike TextFileCommands, this goes through the button and its popup, and the pump delivers
    // what the click may have posted.
    window->TextBNClicked();
    testkit::pump();
    EXPECT_EQ(edit->GetTextLen(), 0);
}

TEST_F(TextWindows, PressRefusals) {
    testkit::ScriptedPrompts prompts;
    prompts.allow_unscripted();
    Open();
    host->Panel->Record.TextEdit = nullptr;
    TPoint p(10, 10);
    window->LButtonDown(0, p);
    EXPECT_EQ(prompts.last().text, "kein Text");
    EXPECT_EQ(prompts.last().caption, "Textfenster");
    EXPECT_FALSE(window->Dragging);
    // The text object is put back so that the missing paint picture is the only reason left for
    // the second refusal.
    host->Panel->Record.TextEdit = edit;
    const std::size_t shown = prompts.count();
    window->DropPaint();
    window->LButtonDown(0, p);
    EXPECT_FALSE(window->Dragging);
    EXPECT_EQ(prompts.count(), shown) << "silently";
    EXPECT_EQ(::GetCapture(), nullptr);
}

TEST_F(TextWindows, ColourRebuildWithoutAColourSystem) {
    testkit::ScriptedPrompts prompts;
    prompts.allow_unscripted();
    Open();
    RGB_Class rgb(nullptr);
    TColor colour(kColour);
    // The expected paint picture is the shown picture with all three components set to the colour,
    // built here without the window.
    std::unique_ptr<TDib> want(rgb.SetColor(7, 0, &colour, host->Panel->Shown));
    EXPECT_TRUE(same_pixels(window->State.ZielDib, want.get()));
    host->Panel->System = nullptr;
    // Changed makes the next hover rebuild. When that fails, ZielDib must be null and must not
    // keep the picture of the old colour.
    host->Params.Changed = 1;
    view_hover(*host, TPoint(150, 90));
    EXPECT_EQ(prompts.last().text, "kein FarbBase");
    EXPECT_EQ(prompts.last().caption, "TMalTextBase");
    EXPECT_EQ(window->State.ZielDib, nullptr);
}

TEST_F(TextWindows, FunctionRebuilds) {
    host->SetPicture(pattern_dib(400, 200));
    delete host->Panel->Shown;
    // The full picture is four times as wide and high as the shown one, 400 to 100, so the effect
    // has to be halved twice: 400 to 200 to 100.
    host->Panel->Shown = pattern_dib(100, 50);
    host->Params.ViewFlag = 1;
    Open(true);
    std::unique_ptr<TDib> f(window->DoFunction(host->Panel->Picture));
    std::unique_ptr<TDib> half(small_dib_mix(f.get()));
    std::unique_ptr<TDib> quarter(small_dib_mix(half.get()));
    EXPECT_TRUE(same_pixels(window->State.ZielDib, quarter.get()));
    // The effect at full size is kept as well, for writing into the full picture.
    EXPECT_TRUE(same_pixels(window->ZweitDib, f.get()));
    // Scrolls ask for the effect again.
    host->Params.Changed = 0;
    window->VScroll(SB_LINEDOWN, 0, nullptr);
    EXPECT_TRUE(host->Params.Changed);
    host->Params.Changed = 0;
    window->HScroll(SB_LINEDOWN, 0, nullptr);
    EXPECT_TRUE(host->Params.Changed);
}

TEST_F(TextWindows, AnotherFunctionChangesTheGlyphs) {
    host->SetPicture(pattern_dib(120, 80));
    Open(true);
    std::unique_ptr<TDib> start(new TDib(*host->Panel->Shown));
    view_drag(*host, {TPoint(10, 30), TPoint(12, 32)});
    std::unique_ptr<TDib> first(new TDib(*host->Panel->Shown));
    delete host->Panel->Shown;
    // Both drags must start from the same pixels, otherwise the second text would lie over the
    // first and the pictures would differ whatever the function did.
    host->Panel->Shown = new TDib(*start);
    host->Params.FunctionNumber = 84;
    host->Params.Changed = 1;
    view_hover(*host, TPoint(150, 90));
    view_drag(*host, {TPoint(10, 30), TPoint(12, 32)});
    EXPECT_FALSE(same_pixels(first.get(), host->Panel->Shown));
}

TEST_F(TextWindows, CommitWithoutSecondPictureIsSkipped) {
    host->SetPicture(solid_dib(240, 160, 128, 128, 128));
    delete host->Panel->Shown;
    host->Panel->Shown = solid_dib(120, 80, 128, 128, 128);
    host->Params.ZoomShift = -1;
    Open(true);
    ASSERT_NE(window->ZweitDib, nullptr);
    delete window->ZweitDib;
    // The pointer is cleared along with the object so that the window does not delete it a second
    // time.
    window->ZweitDib = nullptr;
    std::unique_ptr<TDib> before(new TDib(*host->Panel->Picture));
    view_drag(*host, {TPoint(10, 30), TPoint(12, 32)});
    EXPECT_TRUE(same_pixels(before.get(), host->Panel->Picture));
    // Skipping the commit must not skip the end of the drag: the state is reset and the DC on the
    // full picture is released.
    EXPECT_FALSE(window->Dragging);
    EXPECT_EQ(window->OriDC, nullptr);
}

TEST_F(TextWindows, HoverAndDestructor) {
    Open();
    HWND strip = window->GetHandle();
    // Sends the move to the window's own strip in its client coordinates. At y = 10 the x position
    // picks the control, and y = 1 is already outside the up-down's zone.
    auto move = [&](int x, int y) {
        ::SendMessage(strip, WM_MOUSEMOVE, 0, MAKELPARAM(x, y));
        testkit::pump();
    };
    move(65, 10);
    EXPECT_EQ(host->Panel->PopupSlot, window->TextButton);
    move(85, 10);
    EXPECT_EQ(host->Panel->PopupSlot, window->FontButton);
    move(105, 10);
    EXPECT_TRUE(window->AngleUpDown->IsWindowVisible());
    move(105, 1);
    EXPECT_FALSE(window->AngleUpDown->IsWindowVisible());
    // The address is saved before the window goes. Afterwards it is only looked up with IsAlive
    // and not dereferenced.
    TWindow* chooser = host->Panel->ColourPanel;
    ASSERT_NE(chooser, nullptr);
    delete window;
    host->Panel->Tool = nullptr;
    EXPECT_EQ(host->Panel->ColourPanel, nullptr);
    EXPECT_FALSE(TWindow::IsAlive(chooser));
}

TEST_F(TextWindows, HelpTopics) {
    TTempProgram program;
    program.Bind(host->Params);
    for (bool action : {false, true}) {
        Open(action);
        // A new recorder in each round keeps the count at one request per window.
        testkit::HelpRecorder help;
        host->Panel->Hilfe();
        ASSERT_EQ(help.record().size(), 1u);
        EXPECT_EQ(help.record()[0].data, action ? 908u : 904u);
        delete window;
        host->Panel->Tool = nullptr;
    }
}

}  // namespace
