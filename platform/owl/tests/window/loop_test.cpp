// The application's message loop, modal loop and message pre-processing.
#include <gtest/gtest.h>

#include <memory>

#include "owl/button.h"
#include "owl/checkbox.h"
#include "test_app.h"
#include "testkit/window_input.h"

using namespace owltest;

namespace {

// Run gets no outside input here, so this class queues its own. The messages are posted rather
// than sent and wait until the loop fetches them: first the command, then the close that lets Run
// return.
class TLoopApp : public TTestApp {
public:
    void InitInstance() override {
        // The base call comes first because the posts below need MainWindow and its handle.
        TTestApp::InitInstance();
        ::PostMessage(MainWindow->GetHandle(), WM_COMMAND, CM_FRAMEONLY, 0);
        ::PostMessage(MainWindow->GetHandle(), WM_CLOSE, 0, 0);
    }
    // Counts each command on its way through and returns the base class's answer, so counting does
    // not consume the message.
    bool ProcessAppMsg(MSG& msg) override {
        if (msg.message == WM_COMMAND) ++Commands;
        return TTestApp::ProcessAppMsg(msg);
    }
    int Commands = 0;
};

TEST(Loop, RunCreatesTheMainWindowAndEndsWhenItCloses) {
    RegisterResources();
    // Log is shared with code outside this test and is compared whole below, so earlier entries
    // would break the match.
    Log.clear();
    {
        TLoopApp app;
        EXPECT_EQ(app.Run(), 0);
        EXPECT_EQ(app.Commands, 1);
        EXPECT_EQ(Log, (std::vector<std::string>{"frame:only"}));
        EXPECT_FALSE(app.Frame->GetHandle());
    }
    testkit::close_all_windows();
}

TEST(Loop, BeginModalRunsUntilEndModal) {
    std::unique_ptr<TTestApp> app(MakeApp());
    // BeginModal does not return until EndModal is called, so the call has to come from a message
    // handled inside the modal loop; the timer supplies it.
    struct TEnder : TWindow {
        TEnder(TWindow* p) : TWindow(p) {}
        void EvTimer(uint) override {
            // Stopped first, so that no later tick calls EndModal again once the loop has ended.
            KillTimer(1);
            GetApplication()->EndModal(IDCANCEL);
        }
    };
    auto* ender = new TEnder(app->Frame);
    ender->Create();
    // Must be set before BeginModal, which blocks this function.
    ender->SetTimer(1, 0);
    EXPECT_EQ(app->BeginModal(ender), IDCANCEL);
    EXPECT_TRUE(app->Frame->IsWindowEnabled());
    app.reset();
    testkit::close_all_windows();
}

// A window sees the right clicks on its child button before the button does.
TEST(Loop, PreProcessMsgOffersInputToTheTargetsAncestors) {
    std::unique_ptr<TTestApp> app(MakeApp());
    struct TTool : TWindow {
        TTool(TWindow* p) : TWindow(p) {
            Attr.W = 200;
            Attr.H = 100;
        }
        // True claims the message and false lets it go on to its target, so the button-up below
        // passes unrecorded.
        bool PreProcessMsg(MSG& msg) override {
            if (msg.message != WM_RBUTTONDOWN) return false;
            // The cast to short keeps the sign: a low word of 0xFFFF reads as -1, not 65535.
            Seen.push_back(static_cast<short>(LOWORD(msg.lParam)));
            return true;
        }
        std::vector<int> Seen;
    };
    TPanel* panel = nullptr;
    AddPanelChild(*app, &panel);
    auto* tool = new TTool(panel);
    auto* button = new TButton(tool, 900, "B", 10, 10, 50, 20);
    ASSERT_TRUE(tool->Create());
    testkit::mouse_down(button->GetHandle(), 7, 5, testkit::Button::Right);
    testkit::mouse_up(button->GetHandle(), 7, 5, testkit::Button::Right);
    // The button sits at x = 10 in the tool, so a translated click would have given 17.
    EXPECT_EQ(tool->Seen, (std::vector<int>{7}));  // in the button's coordinates
    app.reset();
    testkit::close_all_windows();
}

// The idle pass runs a window's enablers for its child buttons: greying, enabling, checking.
class TButtonsWindow : public TWindow {
public:
    explicit TButtonsWindow(TWindow* parent) : TWindow(parent) {
        Attr.W = 200;
        Attr.H = 100;
        Apply = new TButton(this, 901, "Apply", 10, 10, 60, 20);
        Other = new TButton(this, 902, "Other", 80, 10, 60, 20);
        Check = new TCheckBox(this, 903, "Check", 10, 40, 80, 20);
    }
    void CeApply(TCommandEnabler& ce) {
        ++Asked;
        ce.Enable(CanApply);
    }
    void CeCheck(TCommandEnabler& ce) { ce.SetCheck(Checked ? TCommandEnabler::Checked : TCommandEnabler::Unchecked); }
    TButton* Apply;
    TButton* Other;
    TCheckBox* Check;
    // Both start opposite to a new control's state (enabled, unchecked), so the first idle pass
    // has to change something to satisfy the test.
    bool CanApply = false, Checked = true;
    int Asked = 0;
    DECLARE_RESPONSE_TABLE(TButtonsWindow);
};
// 902 has no entry, which makes Other the control case.
DEFINE_RESPONSE_TABLE1(TButtonsWindow, TWindow)
    EV_COMMAND_ENABLE(901, CeApply),
    EV_COMMAND_ENABLE(903, CeCheck),
END_RESPONSE_TABLE;

TEST(Loop, IdlePassRunsTheEnablersOfChildButtons) {
    std::unique_ptr<TTestApp> app(MakeApp());
    TPanel* panel = nullptr;
    AddPanelChild(*app, &panel);
    auto* w = new TButtonsWindow(panel);
    ASSERT_TRUE(w->Create());
    testkit::pump();
    EXPECT_GT(w->Asked, 0);
    EXPECT_FALSE(::IsWindowEnabled(w->Apply->GetHandle()));
    EXPECT_TRUE(::IsWindowEnabled(w->Other->GetHandle()));  // no enabler: left alone
    EXPECT_TRUE(::IsWindowEnabled(w->Check->GetHandle()));  // its enabler decides nothing about enabling
    EXPECT_EQ(w->Check->GetCheck(), TCheckBox::BF_CHECKED);

    // Setting the fields alone changes no control; the enablers read them on the next idle pass.
    w->CanApply = true;
    w->Checked = false;
    ::PostMessage(w->GetHandle(), WM_NULL, 0, 0);  // any message arms the next idle pass
    testkit::pump();
    EXPECT_TRUE(::IsWindowEnabled(w->Apply->GetHandle()));
    EXPECT_EQ(w->Check->GetCheck(), TCheckBox::BF_UNCHECKED);

    // Greys a button that an enabler had enabled, the reverse of the step before.
    w->CanApply = false;
    ::PostMessage(w->GetHandle(), WM_NULL, 0, 0);
    testkit::pump();
    EXPECT_FALSE(::IsWindowEnabled(w->Apply->GetHandle()));
    app.reset();
    testkit::close_all_windows();
}

}  // namespace
