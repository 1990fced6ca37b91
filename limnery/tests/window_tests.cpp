// The editing window: refreshing the other windows of a picture, closing,
// and the pictures shared between windows.
#include "helpers.h"

#include <cstring>

#include "dialoge/cmids.h"
#include "dialoge/mixbase.h"
#include "owl/scroller.h"
#include "owl/static.h"
#include "owl/updown.h"
#include "views.h"

using namespace limnery;
using namespace limnery_test;

namespace {

// A client window that records the commands it gets and may refuse to close.
class Recorder : public TWindow {
public:
    // The log is held by reference, so several recorders can share one vector and the order of its
    // entries shows the order in which the windows were reached. The vector has to outlive the
    // last command sent to a recorder.
    Recorder(std::vector<std::string>& log, std::string name) : TWindow(static_cast<TWindow*>(nullptr)), Log(log), Name(std::move(name)) {}
    // Each command becomes one entry of name and id, such as "B:778". It is answered with 1 and
    // not passed on to TWindow, so nothing but the log changes.
    LRESULT EvCommand(uint id, HWND, uint) override {
        Log.push_back(Name + ":" + std::to_string(id));
        return 1;
    }
    // Refuse is read each time the question is put, so a test can set it after the recorder has
    // been installed.
    bool CanClose() override { return !Refuse; }
    bool Refuse = false;

private:
    std::vector<std::string>& Log;
    std::string Name;
};

// Puts a recorder in the place of the window's client, so that commands meant for that client are
// logged instead of carried out. The window has to be a TFrameWindow. The recorder is returned so
// that a caller can still set Refuse on it.
Recorder* Record(TWindow* window, std::vector<std::string>& log, const std::string& name) {
    auto* frame = dynamic_cast<TFrameWindow*>(window);
    auto* r = new Recorder(log, name);
    // SetClientWindow hands back the former client, whose deletion depends on the kind of window.
    TWindow* old = frame->SetClientWindow(r);
    // An editing window deletes its panel itself; a placeholder is ours.
    if (!dynamic_cast<TBildMdiChild*>(window)) delete old;
    return r;
}


}  // namespace

// Windows a, b and c show one picture, while d has another of the same size. A refresh that went
// by size or reached all windows would therefore show up as an entry from D.
TEST_F(Program, ReplacedPictureRefreshesTheOtherWindowsOfIt) {
    Start();
    TDib* shared = Picture(8, 8);
    auto* a = dynamic_cast<TBildMdiChild*>(Client().OpenEditWindow(shared, nullptr, "a"));
    TWindow* b = Client().OpenEditWindow(shared, nullptr, "b");
    TWindow* c = Client().OpenViewWindow(shared, nullptr, "c");
    TWindow* d = Client().OpenEditWindow(Picture(8, 8), nullptr, "d");
    ASSERT_TRUE(a && b && c && d);
    std::vector<std::string> log;
    Record(b, log, "B");
    Record(c, log, "C");
    Record(d, log, "D");
    EXPECT_EQ(a->EvCommand(CM_PICTURE_REPLACED, nullptr, 0), 1);
    // The whole log is compared, so it also checks that b comes before c, that each is told once
    // and that d hears nothing.
    EXPECT_EQ(log, (std::vector<std::string>{"B:778", "C:778"}));
}

// Numbers of one to four digits show that the number is taken whole, not cut to a fixed width, and
// that the title after the colon is dropped.
TEST(ClosedStatus, FromTheCaption) {
    const struct {
        const char* caption;
        const char* expected;
    } cases[] = {
        {"3.Bild: x", "3.Bild geschlossen"},
        {"12.Bild: x", "12.Bild geschlossen"},
        {"100.Bild: x", "100.Bild geschlossen"},
        {"1000.Bild: x", "1000.Bild geschlossen"},
    };
    for (const auto& c : cases) EXPECT_EQ(ClosedStatusText(c.caption), c.expected);
}

// The windows own the shared picture together, and the test never deletes it itself. The view is
// closed between the two editing windows, so the picture has to survive the closing of either kind
// while another window still shows it.
TEST_F(Program, LastWindowOfAPictureDeletesIt) {
    Start();
    auto* shared = new CountedDib;
    // The counter is static and keeps its value from earlier tests, so it starts again at zero
    // before a window can delete anything.
    CountedDib::Deleted = 0;
    TWindow* first = Client().OpenEditWindow(shared, nullptr, "x");
    TWindow* second = Client().OpenEditWindow(shared, nullptr, "x");
    TWindow* view = Client().OpenViewWindow(shared, nullptr, "x");
    // Three windows are open, but the view-only one is not counted.
    EXPECT_EQ(Client().EditWindowCount, 2);
    first->CloseWindow();
    testkit::pump();
    EXPECT_EQ(CountedDib::Deleted, 0);
    EXPECT_EQ(Client().EditWindowCount, 1);
    EXPECT_STREQ(App->StatusText->GetText(), "1.Bild geschlossen");
    view->CloseWindow();
    testkit::pump();
    EXPECT_EQ(CountedDib::Deleted, 0);
    EXPECT_EQ(Client().EditWindowCount, 1);
    // The view was opened third and keeps number 3 after window 1 has gone: both kinds of window
    // draw on one series of numbers, though only editing windows enter EditWindowCount.
    EXPECT_STREQ(App->StatusText->GetText(), "3.Bild geschlossen");
    second->CloseWindow();
    testkit::pump();
    // Exactly 1: zero would be a leaked picture, two a double deletion.
    EXPECT_EQ(CountedDib::Deleted, 1);
    EXPECT_EQ(Client().EditWindowCount, 0);
    EXPECT_TRUE(Client().WindowList == nullptr);
}

// The first window would agree to close and the second refuses. Closing all must therefore not
// take anything from the first before the second has been asked.
TEST_F(Program, AbandonedCloseAllLeavesEveryWindowWhole) {
    Start();
    auto* picture = new CountedDib;
    CountedDib::Deleted = 0;
    auto* one = dynamic_cast<TBildMdiChild*>(Client().OpenEditWindow(picture, nullptr, "eins"));
    TWindow* two = Client().OpenEditWindow(Picture(4, 4), nullptr, "zwei");
    std::vector<std::string> log;
    Record(two, log, "2")->Refuse = true;
    Client().EvCommand(CM_CLOSECHILDREN, nullptr, 0);
    testkit::pump();
    // Asserted first, because the next check reads through the pointer and must not run on a
    // destroyed window.
    ASSERT_TRUE(TWindow::IsAlive(one));
    EXPECT_EQ(one->Dib, picture);
    EXPECT_EQ(Numbers(), (std::vector<int>{1, 2}));
    EXPECT_EQ(Client().EditWindowCount, 2);
    EXPECT_EQ(CountedDib::Deleted, 0);
    // The window left over must still close in the ordinary way and delete its picture once.
    // Window 2 keeps its number and does not move up to 1.
    one->CloseWindow();
    testkit::pump();
    EXPECT_EQ(CountedDib::Deleted, 1);
    EXPECT_EQ(Numbers(), (std::vector<int>{2}));
}

TEST_F(Program, PrintIsGreyWhileAnEditingWindowIsActive) {
    Start();
    TWindow* w = Client().OpenEditWindow(Picture(4, 4), nullptr, "x");
    testkit::pump();
    ASSERT_EQ(Client().GetActiveMDIChild(), w);
    TCommandEnabler ce(24337);
    App->GetMainWindow()->RouteCommandEnable(ce);
    // GetHandled tells an answer of "disabled" apart from nobody having answered at all.
    EXPECT_TRUE(ce.GetHandled());
    EXPECT_FALSE(ce.IsEnabled());
}

TEST_F(Program, EveryEditModeWithDialogesWindows) {
    Start();
    auto* w = dynamic_cast<TBildMdiChild*>(Client().OpenEditWindow(Picture(60, 40), nullptr, "x"));
    ASSERT_TRUE(w && w->Panel);
    const struct {
        uint id;
        const char* status;
    } modes[] = {{902, "Malen"},    {903, "Aktionen"},       {904, "Text einfügen"}, {908, "Scriftaktionen"},
                 {905, "Mischen"},  {907, "Jobs ausführen"}, {906, "Werte rotieren"}, {901, "Funktionen ausführen"}};
    // The modes follow one another in the same window, so each step also tests giving up the tool
    // of the step before.
    for (const auto& m : modes) {
        EXPECT_EQ(w->Panel->EvCommand(m.id, nullptr, 0), 1) << m.id;
        testkit::pump();
        EXPECT_STREQ(App->StatusText->GetText(), m.status);
        // The mode is the command's distance from 900, so 902 gives 2 and 908 gives 8.
        EXPECT_EQ(w->Params.EditMode, static_cast<int>(m.id) - 900);
        ASSERT_TRUE(w->Panel->Tool);
        // The panel's record has to follow every change of tool; a pointer left from the previous
        // tool would differ here.
        EXPECT_EQ(w->Panel->Record->ShownPtr, w->Panel->Tool->ShownPtr);
    }
    w->CloseWindow();
    testkit::pump();
    EXPECT_TRUE(Client().WindowList == nullptr);
}

namespace {

// A long and thin picture: every kind of picture window stays inside the
// MDI client, its view keeps room (the editing window's strip whole above
// it), a zoomed view scrolls the long way and a stretched one fills itself.
TEST_F(Program, LongAndThinPicturesStayUsableInsideTheClient) {
    enum Kind { Editing, EditingOverview, Viewing, ViewingStretched };
    const struct {
        const char* Name;
        Kind What;
    } kinds[] = {
        {"editing window", Editing},
        {"editing window in Übersicht", EditingOverview},
        {"view-only window", Viewing},
        {"stretched view-only window", ViewingStretched},
    };
    // One shape too wide, one too tall and one large both ways, so that each side of the client is
    // put under pressure.
    const TSize shapes[] = {{16000, 100}, {100, 16000}, {3000, 2400}};
    Start();
    const TRect room = Client().GetClientRect();
    for (const TSize shape : shapes) {
        for (const auto& k : kinds) {
            SCOPED_TRACE(std::to_string(shape.cx) + "x" + std::to_string(shape.cy) + ", " + k.Name);
            ParamInits settings;
            settings.ViewFlag = k.What == ViewingStretched ? 1 : 0;
            const bool editing = k.What == Editing || k.What == EditingOverview;
            TWindow* w = editing ? Client().OpenEditWindow(Picture(shape.cx, shape.cy), nullptr, "lang")
                                 : Client().OpenViewWindow(Picture(shape.cx, shape.cy), &settings, "lang");
            ASSERT_TRUE(w);
            testkit::pump();
            // Null for the view-only kinds; the checks below use it to tell the two sorts of
            // window apart.
            auto* edit = dynamic_cast<TBildMdiChild*>(w);
            if (k.What == EditingOverview) {
                edit->Panel->EvCommand(900, nullptr, 0);  // Übersicht
                testkit::pump();
            }
            // Zooming in and out, the window fitted each time ("Bild anpassen"), keeps all of it true.
            for (const uint zoom : {0u, 801u, 803u, 802u, 802u, 803u}) {
                SCOPED_TRACE("zoom command " + std::to_string(zoom));
                // Only the plain editing window goes through the zoom commands. The other kinds
                // are checked once, in the round with zoom 0, and skip the rest.
                if (zoom && edit && k.What == Editing) {
                    edit->Panel->EvCommand(zoom, nullptr, 0);
                    testkit::pump();
                } else if (zoom) {
                    continue;
                }
                const TRect screen = w->GetWindowRect();
                TPoint origin(screen.left, screen.top);
                // The window's corner comes in screen coordinates and is turned into the MDI
                // client's, where the room starts at 0, 0 and its right and bottom are the limits.
                Client().ScreenToClient(origin);
                const TRect outer(origin, screen.Size());
                EXPECT_GE(outer.left, 0);
                EXPECT_GE(outer.top, 0);
                EXPECT_LE(outer.right, room.right);
                EXPECT_LE(outer.bottom, room.bottom);
                TBildBase* view = edit ? edit->Panel->View : dynamic_cast<TPicMdiChild*>(w)->View;
                ASSERT_TRUE(view);
                const TRect v = view->GetWindowRect();
                const TRect client = w->GetClientRect();
                if (edit) {
                    // The strip's 26 pixels, then the view.
                    EXPECT_GE(client.Width(), TBildDialog::StripWidth());
                    EXPECT_EQ(client.Height() - v.Height(), 26);
                }
                if (k.What == ViewingStretched) continue;  // keeps its picture's shape
                const int z = edit ? edit->Params.ZoomShift : 0;
                // A view needs 100 pixels each way, or just the zoomed picture's size where that
                // is smaller: a side shrunk to 50 asks for 50.
                EXPECT_GE(v.Width(), std::min<int>(ShiftByZoom(shape.cx, z), 100));
                EXPECT_GE(v.Height(), std::min<int>(ShiftByZoom(shape.cy, z), 100));
                // Scrolling is checked before any zoom command, and only along the longer side;
                // for 3000x2400 that is the width.
                if (auto* zoomed = dynamic_cast<TScrollerBild*>(view); zoomed && zoom == 0) {
                    if (shape.cx > shape.cy) EXPECT_GT(zoomed->Scroller->XRange, 0);
                    else EXPECT_GT(zoomed->Scroller->YRange, 0);
                }
            }
            w->CloseWindow();
            testkit::pump();
        }
    }
}

}  // namespace

namespace {

// The transfer window over a stretched view: the source picture chosen with
// the up-down, then a drag in the view copies, with no message on the way.
TEST_F(Program, TransferInTheOverviewAfterChoosingTheSourceWithTheUpDown) {
    // The red source is opened first and gets number 1, the target number 2.
    Start();
    TDib* red = Picture(60, 40);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 60; ++x) std::memcpy(red->GetRow(y) + 3 * x, "\x00\x00\xFF", 3);
    ASSERT_TRUE(Client().OpenEditWindow(red, nullptr, "quelle"));
    auto* target = dynamic_cast<TBildMdiChild*>(Client().OpenEditWindow(Picture(60, 40), nullptr, "ziel"));
    ASSERT_TRUE(target);
    testkit::pump();
    target->Panel->EvCommand(900, nullptr, 0);  // Übersicht
    testkit::pump();
    // The pointer over the view in another mode first, whose window takes
    // the view's change as seen.
    target->Panel->EvCommand(902, nullptr, 0);  // malen
    testkit::pump();
    // This handle is used again for the drag after the change to mixing, so the view has to stay
    // the same window across the modes.
    HWND view = target->Panel->View->GetHandle();
    testkit::mouse_move(view, 20, 20);
    testkit::mouse_move(view, 21, 20);
    target->Panel->EvCommand(905, nullptr, 0);  // mischen
    testkit::pump();
    auto* mix = dynamic_cast<TMixBase*>(target->Panel->Tool);
    ASSERT_TRUE(mix);
    const std::vector<BYTE> before = Pixels(*target->Dib);
    // Over the number, then a click on each arrow of its up-down.
    testkit::mouse_move(mix->GetHandle(), 90, 10);
    ASSERT_TRUE(mix->NumberUpDown->IsWindowVisible());
    const TRect arrows = mix->NumberUpDown->GetClientRect();
    char number[8] = {};
    // A quarter of the way down lies on the upper arrow, three quarters on the lower: at a height
    // of 20 the clicks fall at 5 and 15. The number goes to 2 and back to 1, which leaves the red
    // picture as the source.
    for (const auto& [y, shown] : {std::pair{arrows.Height() / 4, "2"}, std::pair{3 * arrows.Height() / 4, "1"}}) {
        testkit::click(mix->NumberUpDown->GetHandle(), arrows.Width() / 2, y);
        mix->NumberField->GetText(number, sizeof number);
        EXPECT_STREQ(number, shown);
    }
    // A drag in the view.
    testkit::mouse_move(view, 10, 10);
    testkit::mouse_down(view, 10, 10);
    // MK_LBUTTON marks the button as held, which makes this move part of the drag.
    testkit::mouse_move(view, 30, 25, MK_LBUTTON);
    testkit::mouse_up(view, 30, 25);
    EXPECT_TRUE(Prompts.record().empty());
    // Red from the source came in.
    int reds = 0;
    const std::vector<BYTE> after = Pixels(*target->Dib);
    // Steps through the pixels as blue, green, red. A row of 60 pixels takes 180 bytes, already a
    // multiple of four, so no padding shifts the triples.
    for (std::size_t i = 0; i + 2 < after.size(); i += 3) reds += after[i] == 0 && after[i + 1] == 0 && after[i + 2] == 0xFF;
    EXPECT_GT(reds, 0);
    EXPECT_NE(after, before);
    // Set before the closing, so that a question about the changed picture finds its answer
    // waiting.
    Prompts.answer(IDNO);
    target->CloseWindow();
    testkit::pump();
}

}  // namespace
