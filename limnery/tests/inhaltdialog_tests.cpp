/*
 * Drives the strip above the catalogue window by mouse moves, clicks and commands, and reads back
 * its controls, seconds, tooltips and layout. The fixture starts the program, opens a catalogue
 * over a folder with two pictures and takes the strip from that window's client. Buttons on the
 * strip appear only under the mouse, so a test moves there before it clicks. Tests about commands
 * put a recording object in the place of the strip's catalogue window; Real keeps the true one
 * until teardown puts it back.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "catalogue_strip.h"
#include "helpers.h"
#include "testkit/window_input.h"
#include "testkit/window_scripts.h"
#include "win32/window_testing.h"

namespace {

using limnery_test::Program;

// Stands in for the catalogue window and notes every command it receives.
struct CommandLog : TInhaltsFenster {
    // Has no parent and is not created as a window here, so it can take EvCommand calls but has no
    // rectangle or thumbnails to ask for. Tests read those from the real window.
    CommandLog() : TInhaltsFenster(nullptr, "") {}
    std::vector<std::tuple<uint, HWND, uint>> Seen;
    // Does not call the base class, so a logged command ends here and neither a show nor a
    // conversion starts. The entries keep the order of arrival, which the tests compare.
    LRESULT EvCommand(uint id, HWND ctl, uint code) override {
        Seen.emplace_back(id, ctl, code);
        return 0;
    }
};

class CatalogueStrip : public Program {
protected:
    TInhaltsKind* Kind = nullptr;
    TInhaltDialog* S = nullptr;
    CommandLog Log;
    // Non-null only while the log stands in for the catalogue window. Unlog and CataloguePlace use
    // it as their flag for that.
    TInhaltsFenster* Real = nullptr;

    void SetUp() override {
        Start();
        Bmp("pics/a.bmp", 40, 30);
        Bmp("pics/b.bmp", 30, 40);
        // The current folder belongs to the whole process, so TearDown has to leave the temporary
        // folder again for the tests that follow.
        std::filesystem::current_path(Tmp.file("pics"));
        Kind = new TInhaltsKind(Client(), Tmp.file("pics").c_str());
        ASSERT_TRUE(Kind->Create());
        testkit::pump();
        S = dynamic_cast<TInhaltDialog*>(Kind->GetClientWindow());
        // A failed ASSERT here skips the test body, but TearDown still runs. Unlog copes with a
        // null strip because Real is then null too and is tested first.
        ASSERT_NE(S, nullptr);
        ASSERT_NE(S->CatalogueWindow, nullptr);
    }
    void TearDown() override {
        // Must come before the program goes down: until then the strip may point at Log, a member
        // of this fixture and not a window of the program.
        Unlog();
        std::filesystem::current_path("/");
        Program::TearDown();
    }
    // Commands for the catalogue window go to the log until Unlog.
    void LogCommands() {
        // Call this once before each Unlog. A second call in a row would store the address of Log
        // in Real and lose the true window.
        Real = S->CatalogueWindow;
        S->CatalogueWindow = &Log;
    }
    void Unlog() {
        // A strip that has already been destroyed is not written to. Real is cleared in either
        // case, so calling Unlog again does nothing.
        if (Real && TWindow::IsAlive(S)) S->CatalogueWindow = Real;
        Real = nullptr;
    }
    std::string Text(TWindow* w) {
        // Holds 63 characters and the terminator, enough for the short labels compared here; a
        // longer text would come back cut.
        char text[64] = {};
        w->GetWindowText(text, sizeof text);
        return text;
    }
    // The catalogue window's place in the strip's client area.
    TRect CataloguePlace() {
        TWindow* w = Real ? Real : S->CatalogueWindow;
        const TRect outer = w->GetWindowRect();
        TPoint origin(0, 0);
        S->ClientToScreen(origin);
        // Subtracting the screen position of the client origin makes the result independent of
        // where the window stands. With the origin at (100, 200), an outer rectangle starting at
        // (100, 226) becomes one starting at (0, 26).
        return TRect(outer.left - origin.x, outer.top - origin.y, outer.right - origin.x, outer.bottom - origin.y);
    }
};

TEST_F(CatalogueStrip, SecondsStartAtFourAndStayBetweenOneAndSixHundred) {
    EXPECT_EQ(S->ShowSeconds, 4);
    EXPECT_EQ(Text(S->SecondsDisplay), "4");
    // Compares addresses, not values: the catalogue window reads the strip's own field, so a
    // change of the seconds reaches it without a message. A copy would also hold 4 at first and
    // then go stale.
    EXPECT_EQ(S->CatalogueWindow->ShowTime, &S->ShowSeconds);
    EXPECT_EQ(S->SecondsUpDown->GetBuddy(), S->SecondsDisplay->GetHandle());
    // Arrow clicks, in turn: (position set before, or 0 to keep it; direction; seconds after).
    struct Step {
        int from, direction, seconds;
    } steps[] = {{0, 1, 5}, {0, -1, 4}, {2, -1, 1}, {0, -1, 1}, {599, 1, 600}, {0, 1, 600}, {0, -1, 599}};
    // Each step goes on from the one before unless it sets a position: 4 to 5 and back to 4, then
    // 2 to 1, where a further click down stays at 1. At the top, 599 goes to 600, stays there, and
    // comes back to 599.
    for (const Step& s : steps) {
        if (s.from) S->SecondsUpDown->SetPos(s.from);
        testkit::step_updown(S->GetHandle(), TInhaltDialog::SecondsId, s.direction);
        EXPECT_EQ(S->ShowSeconds, s.seconds) << s.from << " " << s.direction;
        EXPECT_EQ(Text(S->SecondsDisplay), std::to_string(s.seconds));
        EXPECT_EQ(*S->CatalogueWindow->ShowTime, s.seconds);
    }
    // Whatever the notification says, the seconds stay in range and the change goes through.
    struct Change {
        int pos, delta, seconds;
    } changes[] = {{10, -50, 1}, {10, 900, 600}, {0, 0, 1}, {300, 7, 307}};
    // The handler is called directly, with values the control itself might not send. The sum of
    // position and delta is what gets clamped: 10 - 50 = -40 gives 1, 10 + 900 = 910 gives 600,
    // and 300 + 7 = 307 passes unchanged.
    for (const Change& c : changes) {
        TNmUpDown n{};
        n.iPos = c.pos, n.iDelta = c.delta;
        // For this notification a nonzero result would forbid the change, so false is what lets
        // the control move.
        EXPECT_FALSE(S->SecondsChange(n));
        EXPECT_EQ(S->ShowSeconds, c.seconds) << c.pos << " " << c.delta;
    }
}

TEST_F(CatalogueStrip, HoverShowsTheButtonUnderTheMouseAndTheUpDownOverTheSeconds) {
    enum Shown { None, Show, Convert, Help };
    // Checks the whole row after each move, not just the expected button, so a button left over
    // from an earlier position is noticed as well.
    auto expect = [&](Shown button, bool upDown, const std::string& at) {
        EXPECT_EQ(S->ShowButton->IsWindowVisible(), button == Show) << at;
        EXPECT_EQ(S->ConvertButton->IsWindowVisible(), button == Convert) << at;
        EXPECT_EQ(S->HelpButton->IsWindowVisible(), button == Help) << at;
        TWindow* hover = button == Show      ? S->ShowButton
                         : button == Convert ? S->ConvertButton
                         : button == Help    ? S->HelpButton
                                             : nullptr;
        EXPECT_EQ(S->HoverButton, hover) << at;
        EXPECT_EQ(S->SecondsUpDown->IsWindowVisible(), upDown) << at;
        // The labels and the seconds stay visible even while a button lies over its label; hiding
        // the button then uncovers the label again.
        for (TWindow* label : {S->ShowLabel, S->ConvertLabel, S->HelpLabel, S->SecondsDisplay})
            EXPECT_TRUE(label->IsWindowVisible()) << at;
    };
    // Moves over the strip's own surface, in turn: the up-down keeps its state
    // outside the row (y 2 and below 22).
    struct Move {
        // The points sit on both sides of the edges. The Show label starts at x 10 and is 60 wide,
        // yet 10 and 70 show nothing while 11 and 69 do; vertically 3 and 22 count, 2 and 23 do
        // not. The order matters, because a point outside the row expects the up-down as the
        // previous move left it.
        int x, y;
        Shown button;
        bool upDown;
    } moves[] = {{11, 3, Show, false},     {69, 22, Show, false},  {10, 10, None, false},  {70, 10, None, false},
                 {72, 10, None, true},     {101, 10, None, true},  {102, 10, None, false}, {121, 10, Convert, false},
                 {219, 10, Convert, false}, {220, 10, None, false}, {301, 10, Help, false}, {320, 10, None, false},
                 {80, 10, None, true},     {11, 2, None, true},    {80, 30, None, true},   {11, 10, Show, false},
                 {121, 23, None, false},   {301, 2, None, false}};
    for (const Move& m : moves) {
        TPoint p(m.x, m.y);
        // Calling the handler directly gives the strip even those points that a visible button
        // covers, which a real mouse move would deliver to the button.
        S->EvMouseMove(0, p);
        expect(m.button, m.upDown, std::to_string(m.x) + "," + std::to_string(m.y));
    }

    // The mouse itself: over a shown button the moves go to the button, which
    // stays; onto the free surface of the strip it goes; leaving the row
    // downward onto the catalogue leaves the up-down shown.
    struct Road {
        // x 108 lies on the up-down itself, which spans 101 to 115. The move goes to that control
        // and it stays, although the strip's own handler hides it from x 102 on.
        int x, y;
        Shown button;
        bool upDown;
    } road[] = {{30, 10, Show, false}, {12, 12, Show, false}, {40, 24, None, false}, {160, 10, Convert, false},
                {250, 10, None, false}, {85, 10, None, true},  {108, 10, None, true}, {85, 40, None, true}};
    for (const Road& r : road) {
        testkit::mouse_move(S->GetHandle(), r.x, r.y);
        expect(r.button, r.upDown, "mouse " + std::to_string(r.x) + "," + std::to_string(r.y));
    }
}

TEST_F(CatalogueStrip, ControlsAndTooltips) {
    struct Control {
        TWindow* window;
        const char* text;
        // Each control runs from y 2 to 22, so only x and width vary. A label and its button have
        // equal rectangles, which lets the button cover the label exactly; the up-down begins at
        // 101, where the seconds end (71 + 30).
        int x, w;
    } controls[] = {{S->ShowLabel, "Show", 10, 60},        {S->ShowButton, "Show", 10, 60},
                    {S->SecondsDisplay, "4", 71, 30},      {S->SecondsUpDown, "", 101, 14},
                    {S->ConvertLabel, "Convert", 120, 100}, {S->ConvertButton, "Convert", 120, 100},
                    {S->HelpLabel, "B", 300, 20},          {S->HelpButton, "B", 300, 20}};
    TPoint origin(0, 0);
    S->ClientToScreen(origin);
    for (const Control& c : controls) {
        const TRect r = c.window->GetWindowRect();
        EXPECT_EQ(TRect(r.left - origin.x, r.top - origin.y, r.right - origin.x, r.bottom - origin.y),
                  TRect(c.x, 2, c.x + c.w, 22))
            << c.text;
        // The empty text of the up-down means there is no caption to compare.
        if (*c.text) {
            EXPECT_EQ(Text(c.window), c.text);
        }
    }
    EXPECT_EQ(S->ShowButton->GetId(), 15);
    EXPECT_EQ(S->ConvertButton->GetId(), 16);
    EXPECT_EQ(S->HelpButton->GetId(), 1002);
    EXPECT_EQ(S->SecondsUpDown->GetId(), 1005);
    EXPECT_TRUE(S->HelpButton->GetStyle() & BS_BITMAP);

    struct Tip {
        HWND window;
        // Relative to the client area of the window named beside it: the first two tools are areas
        // of the strip, the other two belong to controls with coordinates of their own.
        RECT rect;
        const char* text;
    } tips[] = {{S->GetHandle(), {0, 0, 60, 20}, "Diashow starten"},
                {S->GetHandle(), {80, 2, 110, 22}, "mit Pfeiltasten Zeit setzen"},
                {S->SecondsUpDown->GetHandle(), {0, 0, 20, 20}, "Zeit setzen"},
                {S->ConvertButton->GetHandle(), {0, 0, 100, 20}, "alle Bilder in ein Bildformat konvertieren"}};
    const auto tools = win32::testing::tooltip_tools(S->Tooltip->GetHandle());
    // Has to be an ASSERT, since the loop below indexes tips by the number of tools found.
    ASSERT_EQ(tools.size(), std::size(tips));
    for (std::size_t i = 0; i < tools.size(); ++i) {
        EXPECT_EQ(tools[i].hwnd, tips[i].window) << i;
        EXPECT_EQ(TRect(tools[i].rect), TRect(tips[i].rect)) << i;
        EXPECT_EQ(tools[i].text, tips[i].text) << i;
    }
}

TEST_F(CatalogueStrip, TheCatalogueWindowStaysBelowTheStrip) {
    TRect client = S->GetClientRect();
    EXPECT_EQ(CataloguePlace(), TRect(0, 26, client.Width(), client.Height())) << "at start";
    const TSize sizes[] = {{500, 300}, {220, 120}, {700, 500}, {300, 20}};
    for (const TSize& size : sizes) {
        Kind->SetWindowPos(nullptr, 0, 0, size.cx, size.cy, SWP_NOZORDER | SWP_NOMOVE);
        testkit::pump();
        client = S->GetClientRect();
        // The last size makes the client area lower than 26 pixels. The catalogue window then
        // keeps its top at 26 with height zero instead of getting a bottom above its top.
        EXPECT_EQ(CataloguePlace(), TRect(0, 26, client.Width(), std::max(26, client.Height())))
            << size.cx << "x" << size.cy;
        EXPECT_TRUE(S->CatalogueWindow->IsWindowVisible());
    }
}

TEST_F(CatalogueStrip, ButtonsStartTheShowAndTheConversionSaveAsGoesOn) {
    LogCommands();
    testkit::mouse_move(S->GetHandle(), 30, 10);
    testkit::click(S->ShowButton->GetHandle());
    testkit::mouse_move(S->GetHandle(), 150, 10);
    testkit::click(S->ConvertButton->GetHandle());
    // With the focus on the strip, the command sent to the main window comes by way of the strip,
    // which hands it on to the catalogue window.
    S->SetFocus();
    App->GetMainWindow()->SendMessage(WM_COMMAND, 24334, 0);
    testkit::pump();
    using Seen = std::tuple<uint, HWND, uint>;
    // The buttons with ids 15 and 16 arrive as 500 and 501 with code 0. Command 24334 keeps its
    // number but arrives with code 1, although the message carried 0 in its high word.
    EXPECT_EQ(Log.Seen, (std::vector<Seen>{{500, nullptr, 0}, {501, nullptr, 0}, {24334, nullptr, 1}}));
}

TEST_F(CatalogueStrip, TheMenusWindowOrderReachesTheClientWhateverHasTheFocus) {
    const std::string picture = Bmp("c.bmp", 20, 20);
    Client().OpenFile(picture.c_str());
    testkit::pump();
    ASSERT_NE(Client().WindowList, nullptr);
    TMDIChild* window = Client().WindowList->Window;
    // Taken before LogCommands, because afterwards the strip's pointer leads to the log, which has
    // no thumbnails.
    TWindow* thumbnail = S->CatalogueWindow->Thumbnails().at(0);
    LogCommands();
    // These menu ids equal those of the Show and Convert buttons. The empty log at the end proves
    // that the strip did not take the menu's order for a press of its buttons.
    for (uint id : {15u, 16u})
        for (TWindow* focus : {static_cast<TWindow*>(Real), static_cast<TWindow*>(S), thumbnail}) {
            // Minimized afresh in each of the six rounds, since the order of the round before has
            // restored it. The focus is set only afterwards, as minimizing can move it.
            window->ShowWindow(SW_MINIMIZE);
            ASSERT_TRUE(window->IsIconic());
            focus->SetFocus();
            ASSERT_EQ(::GetFocus(), focus->GetHandle());
            App->GetMainWindow()->SendMessage(WM_COMMAND, id, 0);
            testkit::pump();
            EXPECT_FALSE(window->IsIconic()) << id;
        }
    EXPECT_TRUE(Log.Seen.empty());
}

TEST_F(CatalogueStrip, PrintingAndPreviewAreGreyWhereverTheFocusIs) {
    Client().OpenFile(Bmp("c.bmp", 20, 20).c_str());
    testkit::pump();
    // Opening the picture made its window the active one; the catalogue must be active again for
    // the focus changes below to mean anything.
    Client().SendMessage(WM_MDIACTIVATE, reinterpret_cast<WPARAM>(Kind->GetHandle()));
    testkit::pump();
    ASSERT_EQ(Client().GetActiveMDIChild(), Kind);
    auto enabled = [&](uint id) {
        TCommandEnabler ce(id);
        App->GetMainWindow()->RouteCommandEnable(ce);
        // If an enabler handled the request, its verdict counts; otherwise the answer is whether
        // the command was seen on the route at all.
        return ce.GetHandled() ? ce.IsEnabled() : ce.CommandSeen();
    };
    TWindow* thumbnail = S->CatalogueWindow->Thumbnails().at(0);
    for (TWindow* focus : {static_cast<TWindow*>(S), static_cast<TWindow*>(S->CatalogueWindow), thumbnail,
                           static_cast<TWindow*>(S->ShowButton)}) {
        focus->SetFocus();
        ASSERT_EQ(::GetFocus(), focus->GetHandle());
        EXPECT_FALSE(enabled(24337));
        EXPECT_FALSE(enabled(24340));
        // The two enabled commands are the counter-check: a route that greyed everything would
        // pass the two lines above.
        EXPECT_TRUE(enabled(24334));
        EXPECT_TRUE(enabled(15));  // the window order, with a picture window open
    }
}

TEST_F(CatalogueStrip, HelpOpensContextFive) {
    testkit::HelpRecorder recorder;
    testkit::mouse_move(S->GetHandle(), 310, 10);
    for (int press = 0; press < 2; ++press) testkit::click(S->HelpButton->GetHandle());
    ASSERT_EQ(recorder.record().size(), 2u);
    for (const testkit::HelpRecord& r : recorder.record()) {
        EXPECT_EQ(r.cmd, static_cast<UINT>(HELP_CONTEXT));
        EXPECT_EQ(r.data, 5u);
        EXPECT_EQ(r.file, Tmp.path() + "bin/Limnery.hlp");
    }
    // Without a program folder: the message, no help.
    std::snprintf(App->ProgramPath, sizeof App->ProgramPath, "limnery");
    // Prepared before the click, because the message box opens and waits for its answer during it.
    Prompts.answer(IDOK);
    testkit::click(S->HelpButton->GetHandle());
    EXPECT_EQ(recorder.record().size(), 2u);
    ASSERT_EQ(Prompts.record().size(), 1u);
    EXPECT_EQ(Prompts.record()[0].text, "Hilfedatei nicht gefunden");
    EXPECT_EQ(Prompts.record()[0].caption, "Fehler");
}

// The colours a window shows in its top-left 20 x 20 pixels, with their counts.
std::map<COLORREF, int> Colours(TWindow* w) {
    std::map<COLORREF, int> n;
    // The counts add up to 400. The mask drops the top byte, which is not part of the colour, so
    // that equal colours share one entry.
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x) ++n[testkit::shown_pixel(w->GetHandle(), x, y) & 0xFFFFFF];
    return n;
}

// While the pointer rests on it, before and after any number of presses,
// the help button shows the help picture of its label (each colour of the
// picture, about as often), not a text.
TEST_F(CatalogueStrip, TheHelpButtonShowsItsPictureWhileThePointerRestsOnIt) {
    testkit::HelpRecorder recorder;
    const std::map<COLORREF, int> picture = Colours(S->HelpLabel);
    // A picture of a single colour would prove little, as a blank button could match it.
    ASSERT_GE(picture.size(), 2u);
    for (int presses = 0; presses < 3; ++presses) {
        SCOPED_TRACE(std::to_string(presses) + " presses");
        // Leaves the help button first, so that it hides and each round shows it anew.
        testkit::mouse_move(S->GetHandle(), 250, 10);
        testkit::mouse_move(S->GetHandle(), 310, 10);
        ASSERT_TRUE(S->HelpButton->IsWindowVisible());
        for (const int x : {9, 10, 11}) testkit::mouse_move(S->HelpButton->GetHandle(), x, 10);
        EXPECT_TRUE(S->HelpButton->GetStyle() & BS_BITMAP);
        const std::map<COLORREF, int> shown = Colours(S->HelpButton);
        for (const auto& [colour, count] : picture) {
            SCOPED_TRACE(testing::Message() << std::hex << colour);
            const auto it = shown.find(colour);
            ASSERT_NE(it, shown.end());
            // At least half as many pixels suffice, so a colour found 120 times in the label needs
            // 60 on the button. This leaves room for the button's frame; colours that only the
            // button has are not looked at.
            EXPECT_GE(it->second * 2, count);
        }
        testkit::click(S->HelpButton->GetHandle());
    }
}

TEST_F(CatalogueStrip, TheTitleIsTheCataloguePath) {
    // 405 characters long, more than either window keeps: the strip holds the first 299 and the
    // catalogue window the first 259, so both lose the extension.
    const std::string longPath = "/" + std::string(400, 'k') + ".cts";
    struct Case {
        std::string title, strip, catalogue;
    } cases[] = {{"", "", ""},
                 {"/k/urlaub.cts", "/k/urlaub.cts", "/k/urlaub.cts"},
                 {longPath, longPath.substr(0, 299), longPath.substr(0, 259)}};
    for (const Case& c : cases) {
        auto* kind = new TInhaltsKind(Client(), c.title.c_str(), new TInhaltDialog(nullptr, c.title.c_str()));
        ASSERT_TRUE(kind->Create());
        testkit::pump();
        auto* strip = dynamic_cast<TInhaltDialog*>(kind->GetClientWindow());
        ASSERT_NE(strip, nullptr);
        EXPECT_EQ(strip->CataloguePath, c.strip);
        ASSERT_NE(strip->CatalogueWindow, nullptr);
        EXPECT_EQ(strip->CatalogueWindow->CataloguePath, c.catalogue);
        // Closed and pumped before the next case, so the catalogues of the cases do not pile up
        // beside the one from SetUp.
        kind->CloseWindow();
        testkit::pump();
    }
}

}  // namespace
