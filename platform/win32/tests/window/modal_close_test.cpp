// Closes that come while a modal loop runs: they wait until the loop ends,
// unless they are for the loop's own window, and are then taken once.
#include <gtest/gtest.h>

#include <QWidget>

#include <functional>
#include <string>
#include <vector>

#include <windows.h>

#include "testkit/window_scripts.h"
#include "win32/window_testing.h"

namespace {

int g_closes = 0;  // WM_CLOSE reaching a program window

LRESULT CALLBACK program_proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_CLOSE) ++g_closes;
    return DefWindowProc(h, msg, wp, lp);
}

const char* program_class() {
    static const bool registered = [] {
        WNDCLASS wc{};
        wc.lpfnWndProc = program_proc;
        wc.lpszClassName = "ModalCloseProgram";
        return RegisterClass(&wc) != 0;
    }();
    EXPECT_TRUE(registered);
    return "ModalCloseProgram";
}

HWND program_window(HWND parent = nullptr) {
    const DWORD style = parent ? WS_CHILD | WS_VISIBLE : WS_OVERLAPPEDWINDOW | WS_VISIBLE;
    return CreateWindow(program_class(), "Programm", style, 0, 0, 200, 150, parent, nullptr, nullptr, nullptr);
}

// A box, dialog or menu that runs `during` while it is open, as the user's
// close would come while its loop runs.
struct During {
    std::function<void()> during;
};

class Prompts final : public win32::PromptService, During {
public:
    explicit Prompts(std::function<void()> f) : During{std::move(f)} { previous_ = win32::set_prompt_service(this); }
    ~Prompts() override { win32::set_prompt_service(previous_); }
    int message_box(HWND, const char*, const char*, UINT) override {
        during();
        return IDOK;
    }

private:
    win32::PromptService* previous_ = nullptr;
};

class CommonDialogs final : public win32::CommonDialogService, During {
public:
    explicit CommonDialogs(std::function<void()> f) : During{std::move(f)} {
        previous_ = win32::set_common_dialog_service(this);
    }
    ~CommonDialogs() override { win32::set_common_dialog_service(previous_); }
    bool file_dialog(const OPENFILENAME&, bool, std::string*, DWORD*) override { return cancelled(); }
    bool choose_color(CHOOSECOLOR&) override { return cancelled(); }
    bool choose_font(CHOOSEFONT&, const std::string&) override { return cancelled(); }
    bool print_dialog(PRINTDLG&) override { return cancelled(); }
    bool page_setup(PAGESETUPDLG&) override { return cancelled(); }

private:
    bool cancelled() {
        during();
        return false;
    }
    win32::CommonDialogService* previous_ = nullptr;
};

HMODULE dialog_module() {
    static HMODULE m = [] {
        HMODULE h = win32::register_module("modalclose");
        win32::DialogTemplate t;
        t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
        t.cx = 120;
        t.cy = 60;
        t.caption = "Frage";
        t.items = {{"BUTTON", "OK", IDOK, 10, 40, 40, 14, BS_DEFPUSHBUTTON | WS_TABSTOP, 0},
                   {"BUTTON", "Abbrechen", IDCANCEL, 60, 40, 50, 14, BS_PUSHBUTTON | WS_TABSTOP, 0}};
        win32::register_dialog(h, 100, t);
        return h;
    }();
    return m;
}

INT_PTR CALLBACK plain_dialog(HWND dlg, UINT msg, WPARAM wp, LPARAM) {
    if (msg == WM_INITDIALOG) return TRUE;
    if (msg == WM_COMMAND && (LOWORD(wp) == IDOK || LOWORD(wp) == IDCANCEL)) {
        EndDialog(dlg, LOWORD(wp));
        return TRUE;
    }
    return FALSE;
}

// Every way a close reaches a program window: posted, by the system menu,
// and from the window system (the frame's close box, Alt+F4 under a window
// manager).
void ask_to_close(HWND h) {
    PostMessage(h, WM_CLOSE, 0, 0);
    PostMessage(h, WM_SYSCOMMAND, SC_CLOSE, 0);
    if (QWidget* w = win32::testing::window_widget(h)) w->close();
}

class ModalClose : public ::testing::Test {
protected:
    void SetUp() override { g_closes = 0; }
    void TearDown() override { win32::testing::destroy_all_windows(); }
};

TEST_F(ModalClose, ClosesWaitUntilTheLoopEndsAndAreTakenOnce) {
    struct Case {
        const char* loop;
        std::function<void(HWND owner, std::function<void()> during)> run;
    };
    const Case cases[] = {
        {"message box",
         [](HWND owner, std::function<void()> during) {
             Prompts p(during);
             MessageBox(owner, "Frage", "Meldung", MB_YESNO);
         }},
        {"dialog",
         [](HWND owner, std::function<void()> during) {
             testkit::ScriptedDialogs d;
             d.then([during](HWND dlg) {
                 during();
                 EXPECT_TRUE(IsWindow(dlg));
                 testkit::press_button(dlg, IDOK);
             });
             EXPECT_EQ(DialogBox(dialog_module(), MAKEINTRESOURCE(100), owner, plain_dialog), IDOK);
         }},
        {"popup menu",
         [](HWND owner, std::function<void()> during) {
             testkit::ScriptedPopupMenus m;
             m.choose_with([during](HMENU) {
                 during();
                 return 0u;
             });
             HMENU popup = CreatePopupMenu();
             AppendMenu(popup, MF_STRING, 10, "Eintrag");
             TrackPopupMenu(popup, 0, 10, 10, 0, owner, nullptr);
             DestroyMenu(popup);
         }},
        {"file dialog",
         [](HWND owner, std::function<void()> during) {
             CommonDialogs c(during);
             char file[260] = {};
             OPENFILENAME ofn{};
             ofn.lStructSize = sizeof ofn;
             ofn.hwndOwner = owner;
             ofn.lpstrFile = file;
             ofn.nMaxFile = sizeof file;
             EXPECT_FALSE(GetOpenFileName(&ofn));
         }},
        {"colour dialog",
         [](HWND owner, std::function<void()> during) {
             CommonDialogs c(during);
             COLORREF custom[16] = {};
             CHOOSECOLOR cc{};
             cc.lStructSize = sizeof cc;
             cc.hwndOwner = owner;
             cc.lpCustColors = custom;
             EXPECT_FALSE(ChooseColor(&cc));
         }},
        {"print dialog",
         [](HWND owner, std::function<void()> during) {
             CommonDialogs c(during);
             PRINTDLG pd{};
             pd.lStructSize = sizeof pd;
             pd.hwndOwner = owner;
             EXPECT_FALSE(PrintDlg(&pd));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.loop);
        g_closes = 0;
        HWND frame = program_window();
        HWND child = program_window(frame);
        ASSERT_TRUE(frame && child);
        bool ran = false;
        c.run(child, [&] {
            ran = true;
            ask_to_close(frame);
            PostMessage(child, WM_CLOSE, 0, 0);
            win32::testing::pump();
            win32::testing::pump();
            EXPECT_TRUE(IsWindow(frame));
            EXPECT_TRUE(IsWindow(child));
            EXPECT_EQ(g_closes, 0);
            EXPECT_TRUE(win32::close_requested(child));
        });
        EXPECT_TRUE(ran);
        // Once the loop has ended, the first request closes the window and
        // the others find it gone.
        EXPECT_TRUE(IsWindow(frame));
        win32::testing::pump();
        EXPECT_FALSE(IsWindow(frame));
        EXPECT_EQ(g_closes, 1);
        EXPECT_FALSE(win32::in_modal_loop());
    }
}

// The loop's own window closes as usual; the windows under it wait, also
// while a box over the dialog runs.
TEST_F(ModalClose, TheLoopsOwnWindowClosesAndABoxOverItHoldsItsClose) {
    HWND frame = program_window();
    testkit::ScriptedDialogs d;
    d.then([&](HWND dlg) {
        {
            Prompts p([&] {
                PostMessage(dlg, WM_CLOSE, 0, 0);
                win32::testing::pump();
                EXPECT_FALSE(win32::dialog_ended(dlg, nullptr));
            });
            MessageBox(dlg, "Sicher?", "Frage", MB_YESNO);
        }
        ask_to_close(frame);
        win32::testing::pump();
        EXPECT_TRUE(IsWindow(frame));
    });
    // The dialog's own close ends it as its cancel button does.
    EXPECT_EQ(DialogBox(dialog_module(), MAKEINTRESOURCE(100), frame, plain_dialog), IDCANCEL);
    EXPECT_EQ(g_closes, 0);
    win32::testing::pump();
    EXPECT_FALSE(IsWindow(frame));
    EXPECT_EQ(g_closes, 1);
}

TEST_F(ModalClose, ACloseRequestIsSeenForTheWindowAndWhatHoldsIt) {
    constexpr UINT kExit = 24310;
    struct Case {
        const char* what;
        int target;  // 0 frame, 1 child, 2 another frame
        UINT msg;
        WPARAM wp;
        LPARAM lp;
        bool seen;
    } cases[] = {
        {"WM_CLOSE for the frame", 0, WM_CLOSE, 0, 0, true},
        {"SC_CLOSE for the frame", 0, WM_SYSCOMMAND, SC_CLOSE, 0, true},
        {"SC_CLOSE with the mouse's bits", 0, WM_SYSCOMMAND, SC_CLOSE | 2, 0, true},
        {"WM_CLOSE for the window itself", 1, WM_CLOSE, 0, 0, true},
        {"the exit command from the frame's menu", 0, WM_COMMAND, kExit, 0, true},
        {"the exit command from a control", 0, WM_COMMAND, kExit, 1, false},
        {"another command", 0, WM_COMMAND, kExit + 1, 0, false},
        {"a close for another frame", 2, WM_CLOSE, 0, 0, false},
        {"minimising the frame", 0, WM_SYSCOMMAND, SC_MINIMIZE, 0, false},
    };
    HWND frame = program_window();
    HWND child = program_window(frame);
    HWND other = program_window();
    const HWND targets[] = {frame, child, other};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(win32::close_requested(child, kExit));
        PostMessage(targets[c.target], c.msg, c.wp, c.lp);
        EXPECT_EQ(win32::close_requested(child, kExit), c.seen);
        // Looking delivers nothing.
        EXPECT_TRUE(IsWindow(targets[c.target]));
        MSG m;
        while (PeekMessage(&m, nullptr, c.msg, c.msg, PM_REMOVE)) {
        }
    }
    // From the window system: the close box of the frame.
    win32::testing::window_widget(frame)->close();
    EXPECT_TRUE(win32::close_requested(child));
    EXPECT_EQ(g_closes, 0);
}

}  // namespace
