// The editing panel: set-up, layout, the picture the tool windows work on and
// the binding and switching of tool windows, with stand-in tool windows that
// log what the panel does to them.
#include "helpers.h"

#include <algorithm>
#include <deque>

#include "dialoge/cmids.h"

using namespace limnery;
using namespace limnery_test;

namespace {

std::vector<std::string> Log;

// Gives the position of the first matching entry only; a later repeat of the same event is not
// seen. An event that was not logged yields -1, so presence is tested with >= 0.
int IndexOf(const std::string& event) {
    auto it = std::find(Log.begin(), Log.end(), event);
    return it == Log.end() ? -1 : static_cast<int>(it - Log.begin());
}

// A tool window that records every call of the panel.
class FakeTool : public TWorkBase {
public:
    FakeTool(TWindow* parent, int mode) : TWorkBase(parent), Mode(mode) { Log.push_back("new " + Name()); }
    ~FakeTool() override {
        Log.push_back("delete " + Name());
        // Like the painting and text windows: the colour chooser goes with the window.
        if (ColourPanelSlot && *ColourPanelSlot) {
            // Deleted through the slot, which lies in the panel, and then nulled there, so that
            // the panel's own ColourPanel reads null once the tool window is gone.
            delete *ColourPanelSlot;
            *ColourPanelSlot = nullptr;
        }
    }
    std::string Name() const { return std::to_string(Mode); }
    bool CanClose() override {
        // The status line is read at the moment of the question. That lets a test tell a first
        // request from a repeated one by the text the panel was showing; without parameters or a
        // status line it is empty.
        const char* status = Params && Params->StatusText ? Params->StatusText->GetText() : "";
        Log.push_back("canclose " + Name() + " [" + status + "]");
        // Each question uses up one prepared answer, and an empty queue means consent. With
        // {false, false} the window refuses twice and agrees the third time.
        if (Answers.empty()) return true;
        const bool a = Answers.front();
        Answers.pop_front();
        return a;
    }
    void CloseWindow(int r) override {
        // Logged ahead of the base class, so the entry precedes anything that closing sets off,
        // the deletion included.
        Log.push_back("closewindow " + Name());
        TWorkBase::CloseWindow(r);
    }
    void Reset() override { Log.push_back("reset " + Name()); }
    void Hilfe() override { Log.push_back("hilfe " + Name()); }
    void ReSize(uint, TSize&) override { Log.push_back("resize " + Name()); }
    void LButtonDown(uint, TPoint&) override { Log.push_back("lbuttondown " + Name()); }
    void LButtonUp(uint, TPoint&) override { Log.push_back("lbuttonup " + Name()); }
    void MouseMove(uint, TPoint&) override { Log.push_back("mousemove " + Name()); }
    bool RButtonDown(uint, TPoint&) override {
        Log.push_back("rbuttondown " + Name());
        return true;
    }
    void VScroll(uint, uint, HWND) override { Log.push_back("vscroll " + Name()); }
    void HScroll(uint, uint, HWND) override { Log.push_back("hscroll " + Name()); }

    int Mode;
    std::deque<bool> Answers;
    // Only the answer FakeRunning gives; no thread is started here.
    bool Threaded = false;

protected:
    void SetupWindow() override {
        TWorkBase::SetupWindow();
        Log.push_back("create " + Name());
        // Only modes that were handed a slot get a colour chooser. It is created on the tool's
        // parent, not on the tool itself, which is why the destructor removes it explicitly.
        if (ColourPanelSlot) {
            *ColourPanelSlot = new TWindow(Parent, "Farbwahl");
            (*ColourPanelSlot)->Create();
        }
    }
};

// What the next tool of a mode refuses, and whether it runs a thread.
std::deque<bool> NextAnswers;
bool NextThreaded = false;

// The prepared answers and the thread flag serve one tool window only: they are moved into the new
// one and reset. When a test prepares a refusing tool of mode 6, the window that later replaces it
// therefore agrees again.
TWorkBase* MakeFake(TWindow* parent, int mode) {
    auto* t = new FakeTool(parent, mode);
    t->Answers = NextAnswers;
    t->Threaded = NextThreaded;
    NextAnswers.clear();
    NextThreaded = false;
    return t;
}
TSystemDialog* NoSystemDialog(TWindow*, ParamInits*, TWindow**, TWindow**, TFarbSystem** system) {
    *system = nullptr;
    return nullptr;
}
// The cast, like the one in FakeRunning, relies on MakeFake being the kit's maker, so every tool
// window that gets here is a FakeTool.
void StartFake(TWorkBase* t) { Log.push_back("start " + static_cast<FakeTool*>(t)->Name()); }
bool FakeRunning(TWorkBase* t) { return static_cast<FakeTool*>(t)->Threaded; }

class Panel : public Program {
protected:
    // Initialised while the fixture is constructed, before SetUp overwrites Kit, so it holds the
    // kit that TearDown puts back.
    ToolKit Saved = Kit;
    void SetUp() override {
        Kit = ToolKit{&MakeFake, &NoSystemDialog, &StartFake, &FakeRunning};
        Log.clear();
        Start();
    }
    void TearDown() override {
        Program::TearDown();
        Kit = Saved;
    }
    // An editing window of a 40 x 30 picture in `mode`, its panel 400 x 300.
    TBildDialog* Open(int mode, int panelFlags = 1, int viewFlag = 0, int zoom = 0, int w = 40, int h = 30) {
        ParamInits s;
        s.EditMode = mode;
        s.PanelFlags = panelFlags;
        s.ViewFlag = static_cast<unsigned char>(viewFlag);
        s.ZoomShift = zoom;
        Window = dynamic_cast<TBildMdiChild*>(Client().OpenEditWindow(Picture(w, h), &s, "p"));
        EXPECT_TRUE(Window);
        // The rectangles expected throughout the tests assume this panel size. Pumping afterwards
        // lets queued messages be handled before the test looks at the panel.
        Client().FitWindowToPicture(TSize(400, 300), Window);
        testkit::pump();
        return Window->Panel;
    }
    // Looked up anew on each call, because a mode switch replaces the tool window; a pointer kept
    // across a switch may refer to a deleted one.
    FakeTool* Tool() { return static_cast<FakeTool*>(Window->Panel->Tool); }
    // A child's rectangle in the panel's client coordinates.
    static TRect In(TWindow* panel, TWindow* child) {
        // The window rectangle is in screen coordinates. Only its corner is converted, and the
        // size is added back to it.
        TRect r = child->GetWindowRect();
        TPoint tl(r.left, r.top);
        panel->ScreenToClient(tl);
        return TRect(tl.x, tl.y, tl.x + r.Width(), tl.y + r.Height());
    }
    TBildMdiChild* Window = nullptr;
};

}  // namespace

// The strip takes 26 rows and the text box of modes 4 and 8 takes 100; the view gets the rest.
// Mode 4 with the strip thus starts its view at 26 + 100 = 126, mode 8 without it at 100.
TEST_F(Panel, LayoutByModeAndStrip) {
    const struct {
        int mode, flags;
        TRect view, box;
    } cases[] = {
        {1, 1, TRect(0, 26, 400, 300), TRect()},
        {1, 0, TRect(0, 0, 400, 300), TRect()},
        {4, 1, TRect(0, 126, 400, 300), TRect(0, 26, 400, 126)},
        {8, 0, TRect(0, 100, 400, 300), TRect(0, 0, 400, 100)},
    };
    for (const auto& c : cases) {
        TBildDialog* p = Open(c.mode, c.flags);
        ASSERT_EQ(p->GetClientRect(), TRect(0, 0, 400, 300));
        p->Layout();
        EXPECT_EQ(In(p, p->View), c.view) << c.mode << "/" << c.flags;
        if (p->TextEdit()) {
            EXPECT_EQ(In(p, p->TextEdit()), c.box) << c.mode << "/" << c.flags;
        } else {
            // An empty rectangle in the table stands for a mode without a text box, so a missing
            // box is accepted only in those rows.
            EXPECT_TRUE(c.box.IsNull());
        }
        Window->CloseWindow();
        testkit::pump();
    }
}

// ShownPtr holds the address of a picture pointer, not the picture. Without a working copy the
// zooming view shows its CutOut, with one its Shown, while the overview points at the panel's
// WorkCopy. Tool window, record and the window's own entry must agree.
TEST_F(Panel, ShownPictureFollowsTheView) {
    TBildDialog* p = Open(1);
    ASSERT_TRUE(p->Zoom);
    EXPECT_EQ(Tool()->ShownPtr, &p->Zoom->CutOut);
    p->WorkCopy = Picture(4, 4);
    p->ChooseShown();
    EXPECT_EQ(Tool()->ShownPtr, &p->Zoom->Shown);
    EXPECT_EQ(p->Record->ShownPtr, Tool()->ShownPtr);
    EXPECT_EQ(Window->Params.OwnEntry->ShownPtr, Tool()->ShownPtr);
    // A panel no higher than its strip keeps the choice.
    Client().FitWindowToPicture(TSize(400, 20), Window);
    testkit::pump();
    delete p->WorkCopy;
    p->WorkCopy = nullptr;
    // The working copy is gone, so a fresh choice would fall back to CutOut. At a height of 20 the
    // 26 rows of the strip leave the view no room, and the earlier choice stands.
    p->ChooseShown();
    EXPECT_EQ(Tool()->ShownPtr, &p->Zoom->Shown);

    TBildDialog* overview = Open(1, 1, 1);
    EXPECT_EQ(Tool()->ShownPtr, &overview->WorkCopy);
    EXPECT_EQ(overview->Record->ShownPtr, &overview->WorkCopy);
}

// A negative zoom shift halves each side that many times: at -2, 100 x 80 becomes 25 x 20. At -3 a
// side of 5 would shrink to 5 / 8 = 0, so no copy is made, though the level is still recorded.
TEST_F(Panel, ReducedWorkingCopy) {
    TBildDialog* p = Open(1, 1, 0, -2, 100, 80);
    ASSERT_TRUE(p->WorkCopy);
    EXPECT_EQ(p->WorkCopy->Width(), 25);
    EXPECT_EQ(p->WorkCopy->Height(), 20);
    EXPECT_EQ(p->WorkLevel, 2);
    p = Open(1, 1, 0, -3, 5, 5);
    EXPECT_EQ(p->WorkCopy, nullptr);
    EXPECT_EQ(p->WorkLevel, 3);
}

TEST_F(Panel, SetUp) {
    TBildDialog* p = Open(1, 1, 1, 2);
    // The overview drops the requested zoom shift of 2.
    EXPECT_EQ(Window->Params.ZoomShift, 0);
    char text[64];
    p->ModeMenu.GetMenuString(900, text, sizeof text, MF_BYCOMMAND);
    EXPECT_STREQ(text, "Ausschnitt");
    for (uint pos = 0; pos < 3; ++pos) EXPECT_TRUE(p->ViewMenu.GetMenuState(pos, MF_BYPOSITION) & MF_GRAYED);
    EXPECT_FALSE(p->ViewMenu.GetMenuState(4, MF_BYPOSITION) & MF_GRAYED);
    // The entry names what choosing it would do, not the present state: it offers removal while
    // the strip is shown and attachment while it is hidden.
    p->ViewMenu.GetMenuString(804, text, sizeof text, MF_BYCOMMAND);
    EXPECT_STREQ(text, "Werkzeuge entfernen");
    EXPECT_TRUE(dynamic_cast<TStretchBild*>(p->View));
    // The record points into the panel.
    SBildRecord& r = *p->Record;
    // The record stores addresses of the panel's pointers, so a view, working copy or range window
    // exchanged later is found through it without updating the record.
    EXPECT_EQ(r.PicturePtr, &Window->Dib);
    EXPECT_EQ(r.WorkCopyPtr, &p->WorkCopy);
    EXPECT_EQ(r.ZoomPtr, &p->Zoom);
    EXPECT_EQ(r.PopupSlotPtr, &p->PopupSlot);
    EXPECT_EQ(r.ViewPtr, reinterpret_cast<TWindow**>(&p->View));
    EXPECT_EQ(r.RangeWindowPtr, &p->RangeWindow);
    EXPECT_EQ(r.SystemPtr, &p->System);
    EXPECT_EQ(r.TextEdit, nullptr);
    EXPECT_EQ(Tool()->Record, &r);
    EXPECT_EQ(Tool()->Params, &Window->Params);

    // Strip hidden: pictures and tool window hidden, the view at the top.
    p = Open(1, 0);
    for (TStatic* pic : p->Pictures) EXPECT_FALSE(pic->IsWindowVisible());
    EXPECT_FALSE(Tool()->IsWindowVisible());
    EXPECT_EQ(In(p, p->View).top, 0);
    p->ViewMenu.GetMenuString(804, text, sizeof text, MF_BYCOMMAND);
    EXPECT_STREQ(text, "Werkzeuge anfügen");
    EXPECT_TRUE(dynamic_cast<TScrollerBild*>(p->View));
}

// PicturePtr itself is valid here but leads to a null picture. Set-up then stops after its
// message, leaving neither view nor tool window, and a later mode command must return 0 instead of
// switching.
TEST_F(Panel, WithoutPictureNoView) {
    auto* holder = new TBildMdiChild(Client(), "leer");
    holder->Create();
    ParamInits params;
    TDib* none = nullptr;
    auto* p = new TBildDialog(holder);
    p->PicturePtr = &none;
    p->Params = &params;
    // Queued beforehand, because the message box comes up inside Create.
    Prompts.answer(IDOK);
    p->Create();
    EXPECT_EQ(Prompts.last().text, "Kein Bild");
    EXPECT_EQ(Prompts.last().caption, "StretchHolder");
    EXPECT_EQ(p->View, nullptr);
    EXPECT_EQ(p->Tool, nullptr);
    EXPECT_EQ(p->EvCommand(902, nullptr, 0), 0);
    holder->CloseWindow();
    testkit::pump();
}

// Modes 0, 9 and 42 have no tool window of their own and end up with that of mode 1. The logic
// button is hidden in modes 6 and 7, but LogicLocked is set for 6 alone.
TEST_F(Panel, SetUpBindingByMode) {
    const struct {
        int mode, kind;
        bool started, logicHidden;
    } cases[] = {{6, 6, true, true}, {7, 7, false, true}, {0, 1, false, false}, {9, 1, false, false},
                 {42, 1, false, false}, {2, 2, false, false}};
    for (const auto& c : cases) {
        Log.clear();
        TBildDialog* p = Open(c.mode);
        EXPECT_EQ(Tool()->Mode, c.kind) << c.mode;
        EXPECT_EQ(IndexOf("start " + std::to_string(c.kind)) >= 0, c.started) << c.mode;
        if (c.started) {
            // While a panel is being set up, the tool is started before its window is created; a
            // switch to mode 6 does it the other way round.
            EXPECT_LT(IndexOf("start 6"), IndexOf("create 6"));
        }
        EXPECT_EQ(p->Pictures[TBildDialog::BtnLogic]->IsWindowVisible(), !c.logicHidden) << c.mode;
        EXPECT_EQ(p->LogicLocked, c.mode == 6);
        EXPECT_EQ(In(p, Tool()), TRect(122, 2, 122 + ModeOf(c.kind).Width, 22)) << c.mode;
        EXPECT_EQ(Tool()->ColourPanelSlot != nullptr, ModeOf(c.kind).SlotGiven) << c.mode;
    }
}

TEST_F(Panel, SwitchClosingTheOldAfter) {
    TBildDialog* p = Open(7);
    Log.clear();
    // Mode commands are 900 plus the mode, so 901 asks for mode 1.
    EXPECT_EQ(p->EvCommand(901, nullptr, 0), 1);
    EXPECT_EQ(Tool()->Mode, 1);
    EXPECT_EQ(In(p, Tool()), TRect(122, 2, 182, 22));
    // Leaving mode 7, the new window already exists when the old one is asked to close.
    EXPECT_LT(IndexOf("create 1"), IndexOf("canclose 7 [Bitte warten]"));
    EXPECT_LT(IndexOf("canclose 7 [Bitte warten]"), IndexOf("closewindow 7"));
    EXPECT_LT(IndexOf("closewindow 7"), IndexOf("delete 7"));
    EXPECT_STREQ(App->StatusText->GetText(), "Funktionen ausführen");
    EXPECT_EQ(Window->Params.EditMode, 1);
    EXPECT_TRUE(p->Pictures[TBildDialog::BtnLogic]->IsWindowVisible());

    p = Open(2);
    ASSERT_NE(p->ColourPanel, nullptr);
    p->EvCommand(905, nullptr, 0);
    EXPECT_EQ(Tool()->Mode, 5);
    // The chooser of mode 2 went with its tool window, and mode 5 did not put another in its
    // place.
    EXPECT_EQ(p->ColourPanel, nullptr);
    EXPECT_STREQ(App->StatusText->GetText(), "Mischen");
}

TEST_F(Panel, SwitchClosingTheOldBefore) {
    TBildDialog* p = Open(1);
    Log.clear();
    p->EvCommand(902, nullptr, 0);
    // From mode 1 to 2 the order is reversed: the old window is destroyed before the new one is
    // created.
    EXPECT_LT(IndexOf("delete 1"), IndexOf("create 2"));
    EXPECT_EQ(Tool()->ColourPanelSlot, &p->ColourPanel);
    EXPECT_EQ(In(p, Tool()), TRect(122, 2, 260, 22));
    EXPECT_STREQ(App->StatusText->GetText(), "Malen");
    p->EvCommand(908, nullptr, 0);
    EXPECT_STREQ(App->StatusText->GetText(), "Scriftaktionen");
}

TEST_F(Panel, TextBoxComesAndGoes) {
    TBildDialog* p = Open(1);
    const TRect before = Window->GetWindowRect();
    p->EvCommand(904, nullptr, 0);
    ASSERT_TRUE(p->TextEdit());
    EXPECT_EQ(In(p, p->TextEdit()), TRect(0, 26, 400, 126));
    // The window grows by the height of the box, taking the panel from 300 to 400, so the view
    // keeps its size.
    EXPECT_EQ(Window->GetWindowRect().Height(), before.Height() + 100);
    EXPECT_EQ(p->GetClientRect().Height(), 400);
    EXPECT_STREQ(App->StatusText->GetText(), "Text einfügen");

    // 4 -> 8 keeps the box and its text, and the window's size.
    p->TextEdit()->SetWindowText("Gruß");
    const TRect withBox = Window->GetWindowRect();
    p->EvCommand(908, nullptr, 0);
    ASSERT_TRUE(p->TextEdit());
    char text[32];
    p->TextEdit()->GetWindowText(text, sizeof text);
    EXPECT_STREQ(text, "Gruß");
    EXPECT_EQ(Window->GetWindowRect(), withBox);

    // A changed text whose save is cancelled keeps everything.
    p->TextEdit()->SendMessage(EM_SETMODIFY, TRUE);
    // The answer must be waiting before the command, which asks about saving while it runs.
    // Cancelling makes the command return 0 with mode, tool window and box unchanged.
    Prompts.answer(IDCANCEL);
    EXPECT_EQ(p->EvCommand(901, nullptr, 0), 0);
    EXPECT_EQ(Tool()->Mode, 8);
    EXPECT_EQ(Window->Params.EditMode, 8);
    ASSERT_TRUE(p->TextEdit());

    // Leaving the text modes: the box goes, the window shrinks, but the
    // panel is never asked to be lower than 30.
    p->TextEdit()->SendMessage(EM_SETMODIFY, FALSE);
    // Taking the box's 100 rows from 110 would leave 10, so the lower limit of 30 applies.
    Client().FitWindowToPicture(TSize(400, 110), Window);
    testkit::pump();
    p->EvCommand(901, nullptr, 0);
    EXPECT_EQ(p->TextEdit(), nullptr);
    EXPECT_EQ(p->GetClientRect().Height(), 30);
}

TEST_F(Panel, ColourCyclingLocksTheLogicButton) {
    TBildDialog* p = Open(1);
    Log.clear();
    p->EvCommand(906, nullptr, 0);
    EXPECT_FALSE(p->Pictures[TBildDialog::BtnLogic]->IsWindowVisible());
    EXPECT_TRUE(p->LogicLocked);
    EXPECT_LT(IndexOf("delete 1"), IndexOf("start 6"));
    EXPECT_LT(IndexOf("create 6"), IndexOf("start 6"));
    EXPECT_STREQ(App->StatusText->GetText(), "Werte rotieren");
    // After a switch to mode 7 the button is visible, unlike in a panel opened in mode 7, where it
    // is hidden.
    p->EvCommand(907, nullptr, 0);
    EXPECT_TRUE(p->Pictures[TBildDialog::BtnLogic]->IsWindowVisible());
    EXPECT_FALSE(p->LogicLocked);
    EXPECT_STREQ(App->StatusText->GetText(), "Jobs ausführen");
}

TEST_F(Panel, RefusingOldToolWindows) {
    // With a running worker thread: asked until it agrees.
    NextAnswers = {false, false};
    NextThreaded = true;
    TBildDialog* p = Open(6);
    Log.clear();
    EXPECT_EQ(p->EvCommand(901, nullptr, 0), 1);
    // Asked three times before it is closed: once under "Bitte warten", then
    // after each refusal under "alter Dialog wird gelöscht".
    const int closing = IndexOf("closewindow 6");
    // Needed before the next line: a position of -1 would put the end of the range ahead of the
    // log's beginning.
    ASSERT_GE(closing, 0);
    // Cut off at the closing, so questions asked in the course of CloseWindow itself do not enter
    // the counts.
    const std::vector<std::string> asks(Log.begin(), Log.begin() + closing);
    EXPECT_EQ(std::count(asks.begin(), asks.end(), "canclose 6 [Bitte warten]"), 1);
    EXPECT_EQ(std::count(asks.begin(), asks.end(), "canclose 6 [alter Dialog wird gelöscht]"), 2);
    EXPECT_GE(IndexOf("delete 6"), 0);
    EXPECT_EQ(Tool()->Mode, 1);

    // Without one: the switch ends, the new window goes.
    Tool()->Answers = {false};
    Log.clear();
    EXPECT_EQ(p->EvCommand(905, nullptr, 0), 0);
    EXPECT_EQ(Tool()->Mode, 1);
    EXPECT_EQ(Window->Params.EditMode, 1);
    // The window for mode 5 had already been made when mode 1 refused; it is discarded and the old
    // one stays bound.
    EXPECT_GE(IndexOf("delete 5"), 0);
    EXPECT_EQ(std::count(Log.begin(), Log.end(), "canclose 1 [alter Dialog wird gelöscht]"), 0);
}

TEST_F(Panel, HooksReachTheToolWindow) {
    TBildDialog* p = Open(1);
    Log.clear();
    TPoint pt(3, 4);
    p->LButtonDown(0, pt);
    p->MouseMove(0, pt);
    p->LButtonUp(0, pt);
    p->RButtonDown(0, pt);
    // Comparing the whole log also proves that each event arrives once and that nothing else is
    // called.
    EXPECT_EQ(Log, (std::vector<std::string>{"lbuttondown 1", "mousemove 1", "lbuttonup 1", "rbuttondown 1"}));
    Log.clear();
    Client().FitWindowToPicture(TSize(300, 200), Window);
    testkit::pump();
    // Only presence is checked, since a change of size may reach the tool window more than once.
    EXPECT_GE(IndexOf("resize 1"), 0);
    Log.clear();
    Window->CloseWindow();
    testkit::pump();
    EXPECT_GE(IndexOf("delete 1"), 0);
}

namespace {
// A range frame that records what its panel tells it.
class RangeFrame : public TMDIChild {
public:
    RangeFrame(TMDIClient& client, std::vector<std::string>& log) : TMDIChild(client, "Begrenzungen"), Log(log) {}
    ~RangeFrame() override { Log.push_back("range deleted"); }
    LRESULT EvCommand(uint id, HWND ctl, uint code) override {
        if (id == CM_OWNER_CLOSING) Log.push_back("owner closing");
        return TMDIChild::EvCommand(id, ctl, code);
    }

private:
    // Refers to the test's own list, hiding the global Log inside this class. The list must
    // outlive the frame, whose destructor still writes to it.
    std::vector<std::string>& Log;
};
}  // namespace

TEST_F(Panel, ClosingPanelClosesItsRangeWindow) {
    TBildDialog* p = Open(1);
    std::vector<std::string> log;
    auto* range = new RangeFrame(Client(), log);
    range->Create();
    // Attached by hand; from here on closing the panel disposes of the frame, so the test does not
    // delete it.
    p->RangeWindow = range;
    Window->CloseWindow();
    testkit::pump();
    // The frame is told first and destroyed afterwards, each exactly once.
    EXPECT_EQ(log, (std::vector<std::string>{"owner closing", "range deleted"}));
    EXPECT_TRUE(Client().GetMDIChildren().empty());
}

namespace {
// A view that counts the rebuilds it is asked for.
struct RebuildCounter : TBildBase {
    explicit RebuildCounter(TWindow* parent) : TBildBase(parent) {}
    void AdjustView() override {}
    // Counts the request without producing a working copy, so the panel's pointer stays null until
    // the test fills it.
    LRESULT EvCommand(uint id, HWND, uint) override {
        if (id == CM_VIEW_REBUILD) ++Rebuilds;
        return 1;
    }
    int Rebuilds = 0;
};
}  // namespace

TEST_F(Panel, OverviewAsksForItsCopyOnlyWhenThereIsNone) {
    TBildDialog* p = Open(1, 1, 1);
    auto* counter = new RebuildCounter(p);
    counter->Create();
    TBildBase* view = p->View;
    p->View = counter;
    delete p->WorkCopy;
    p->WorkCopy = nullptr;
    p->ChooseShown();
    EXPECT_EQ(counter->Rebuilds, 1);
    p->WorkCopy = Picture(2, 2);
    // With a copy present the count stays at 1: the panel uses what it has.
    p->ChooseShown();
    EXPECT_EQ(counter->Rebuilds, 1);
    EXPECT_EQ(Tool()->ShownPtr, &p->WorkCopy);
    // The real view goes back before the counter is deleted, otherwise the panel would keep a
    // pointer to a destroyed window.
    p->View = view;
    delete counter;
}
