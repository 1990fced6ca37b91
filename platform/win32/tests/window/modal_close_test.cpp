// Closes that come while a modal loop runs: they wait until the loop ends,
// unless they are for the loop's own window, and are then taken once.
#include <gtest/gtest.h>

#include <QApplication>
#include <QColorDialog>
#include <QCoreApplication>
#include <QFileDialog>
#include <QFontDialog>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <functional>
#include <memory>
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

// The class `name` of windows run by `proc`, registered; its name.
const char* registered(const char* name, WNDPROC proc) {
    WNDCLASS wc{};
    wc.lpfnWndProc = proc;
    wc.lpszClassName = name;
    EXPECT_NE(RegisterClass(&wc), 0) << name;
    return name;
}

const char* program_class() {
    static const char* const name = registered("ModalCloseProgram", program_proc);
    return name;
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
// manager): as Qt's close event, and as the X display's request, which
// comes also while a modal dialog of Qt blocks the window.
void ask_to_close(HWND h) {
    PostMessage(h, WM_CLOSE, 0, 0);
    PostMessage(h, WM_SYSCOMMAND, SC_CLOSE, 0);
    if (QWidget* w = win32::testing::window_widget(h)) {
        w->close();
        EXPECT_TRUE(win32::testing::window_system_close(w));
    }
}

// The layer's own box, really run (Qt's modal loop), with `during` while it
// is open; then its first button is clicked.
void real_box(HWND owner, const std::function<void()>& during) {
    auto previous = win32::testing::set_message_box_hook([&](QWidget* box) {
        during();
        QList<QPushButton*> buttons = box->findChildren<QPushButton*>();
        ASSERT_FALSE(buttons.isEmpty());
        buttons.front()->click();
    });
    MessageBox(owner, "Frage", "Meldung", MB_YESNO);
    win32::testing::set_message_box_hook(previous);
}

// One of Qt's dialogs as Qt itself draws it (not the desktop's).
template <class D>
std::unique_ptr<D> own_dialog() {
    auto d = std::make_unique<D>();
    d->setOption(D::DontUseNativeDialog);
    return d;
}

// One of Qt's own dialogs, really run as the common dialogs run it (in a
// modal loop of the layer, blocking every other window as Qt's modal dialogs
// do), with `during` while it is open; then it is cancelled.
template <class D>
void real_qt_dialog(HWND, const std::function<void()>& during) {
    const win32::ModalLoop loop;
    std::unique_ptr<D> dialog = own_dialog<D>();
    dialog->setWindowModality(Qt::ApplicationModal);
    QTimer::singleShot(0, dialog.get(), [d = dialog.get(), &during] {
        EXPECT_EQ(QApplication::activeModalWidget(), d);
        during();
        d->reject();
    });
    EXPECT_EQ(dialog->exec(), QDialog::Rejected);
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
        {"the layer's own box", [](HWND owner, std::function<void()> during) { real_box(owner, during); }},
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
        {"font dialog",
         [](HWND owner, std::function<void()> during) {
             CommonDialogs c(during);
             LOGFONT font{};
             CHOOSEFONT cf{};
             cf.lStructSize = sizeof cf;
             cf.hwndOwner = owner;
             cf.lpLogFont = &font;
             EXPECT_FALSE(ChooseFont(&cf));
         }},
        {"Qt's colour dialog", real_qt_dialog<QColorDialog>},
        {"Qt's font dialog", real_qt_dialog<QFontDialog>},
        {"Qt's file dialog", real_qt_dialog<QFileDialog>},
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

// ---- keys that close -----------------------------------------------------------------

LRESULT CALLBACK child_proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_CLOSE) ++g_closes;
    return DefMDIChildProc(h, msg, wp, lp);
}

// A frame with an MDI client and two children, the second active.
struct MdiFrame {
    HWND frame = nullptr, client = nullptr, first = nullptr, second = nullptr;
    MdiFrame() {
        static const char* const child_class = registered("ModalCloseChild", child_proc);
        frame = program_window();
        CLIENTCREATESTRUCT ccs{nullptr, 5000};
        client = CreateWindow("MDICLIENT", nullptr, WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 200, 150, frame,
                              nullptr, nullptr, &ccs);
        first = CreateMDIWindow(child_class, "Eins", WS_VISIBLE, 0, 0, 80, 60, client, nullptr, 0);
        second = CreateMDIWindow(child_class, "Zwei", WS_VISIBLE, 10, 10, 80, 60, client, nullptr, 0);
    }
};

// A key pressed in the window as the keyboard gives it: in the queue, with
// the key state of its making, and not yet delivered.
void press(HWND h, int key, Qt::KeyboardModifiers modifiers) {
    QWidget* w = win32::testing::window_widget(h);
    ASSERT_TRUE(w);
    QKeyEvent down(QEvent::KeyPress, key, modifiers);
    QCoreApplication::sendEvent(w, &down);
}

void drop_keys() {
    MSG m;
    while (PeekMessage(&m, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE)) {
    }
}

// A close that comes as a key waiting in the queue is seen for what it
// closes once taken: Alt+F4 the top-level window, Ctrl+F4 the active MDI
// child; and a wait that drops the user's input keeps it.
TEST_F(ModalClose, ACloseKeyWaitingInTheQueueIsSeenAndOutlastsAWaitThatDropsInput) {
    MdiFrame f;
    ASSERT_TRUE(f.client && f.first && f.second);
    ASSERT_EQ(reinterpret_cast<HWND>(SendMessage(f.client, WM_MDIGETACTIVE, 0, 0)), f.second);
    HWND other = program_window();
    struct Case {
        const char* what;
        HWND* to;
        int key;
        Qt::KeyboardModifiers modifiers;
        bool frame, first, second;  // close_requested for each
    } cases[] = {
        {"Alt+F4 in the frame", &f.frame, Qt::Key_F4, Qt::AltModifier, true, true, true},
        {"Alt+F4 in a child", &f.first, Qt::Key_F4, Qt::AltModifier, true, true, true},
        {"Ctrl+F4 in the frame", &f.frame, Qt::Key_F4, Qt::ControlModifier, false, false, true},
        {"Ctrl+F4 in the first child", &f.first, Qt::Key_F4, Qt::ControlModifier, false, false, true},
        {"F4 alone", &f.frame, Qt::Key_F4, Qt::NoModifier, false, false, false},
        {"Ctrl+Alt+F4", &f.frame, Qt::Key_F4, Qt::ControlModifier | Qt::AltModifier, true, true, true},
        {"Alt+F5", &f.frame, Qt::Key_F5, Qt::AltModifier, false, false, false},
        {"Alt+F4 in another program window", &other, Qt::Key_F4, Qt::AltModifier, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        drop_keys();
        press(*c.to, c.key, c.modifiers);
        EXPECT_EQ(win32::close_requested(f.frame), c.frame);
        EXPECT_EQ(win32::close_requested(f.first), c.first);
        EXPECT_EQ(win32::close_requested(f.second), c.second);
        // The wait drops the input, the close key stays; another key after it goes.
        press(*c.to, Qt::Key_A, Qt::NoModifier);
        win32::wait_dropping_input(GetTickCount());
        EXPECT_EQ(win32::close_requested(f.second), c.second);
        MSG m;
        EXPECT_FALSE(PeekMessage(&m, nullptr, WM_KEYDOWN, WM_KEYDOWN, PM_NOREMOVE) && m.wParam == 'A');
        EXPECT_EQ(g_closes, 0);
    }
    drop_keys();
}

// ---- windows that go away -------------------------------------------------------------

INT_PTR CALLBACK greyed_cancel_dialog(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_INITDIALOG) EnableWindow(GetDlgItem(dlg, IDCANCEL), FALSE);
    return plain_dialog(dlg, msg, wp, lp);
}

// The window of a box, a dialog of the layer, a dialog of Qt or a popup
// menu, gone while it runs (another client of the display destroyed it):
// it ends as its Escape would; a dialog whose Escape does nothing stays.
TEST_F(ModalClose, ABoxOrDialogWhoseWindowIsGoneEndsAsItsEscapeWould) {
    // Runs the loop, whose window goes once it is open; its result. A loop
    // that stays is ended after a minute (a bound for a hang only), and
    // that is a failure.
    struct Case {
        const char* what;
        std::function<int(HWND owner)> run;
        int ended;  // the result of Escape
    };
    static bool stayed = false;
    const auto end_if_it_stays = [](QWidget* w) {
        QTimer::singleShot(60000, w, [w] {
            stayed = true;
            w->hide();
        });
    };
    const auto box = [end_if_it_stays](UINT flags) {
        return [flags, end_if_it_stays](HWND owner) {
            auto previous = win32::testing::set_message_box_hook([end_if_it_stays](QWidget* b) {
                end_if_it_stays(b);
                win32::testing::window_gone(b);
            });
            const int answer = MessageBox(owner, "Frage", "Meldung", flags);
            win32::testing::set_message_box_hook(previous);
            return answer;
        };
    };
    const auto layer_dialog = [](DLGPROC proc) {
        return [proc](HWND owner) {
            // Once the dialog runs its own loop: its window goes.
            QTimer::singleShot(0, [] {
                HWND dlg = FindWindow(nullptr, "Frage");
                QWidget* w = win32::testing::window_widget(dlg);
                ASSERT_TRUE(w);
                QTimer::singleShot(60000, w, [dlg] {
                    stayed = true;
                    EndDialog(dlg, -2);
                });
                win32::testing::window_gone(w);
            });
            return static_cast<int>(DialogBox(dialog_module(), MAKEINTRESOURCE(100), owner, proc));
        };
    };
    const auto qt_dialog = [end_if_it_stays](auto make) {
        return [make, end_if_it_stays](HWND) {
            auto dialog = make();
            QTimer::singleShot(0, dialog.get(), [d = dialog.get(), end_if_it_stays] {
                end_if_it_stays(d);
                win32::testing::window_gone(d);
            });
            return dialog->exec();
        };
    };
    const Case cases[] = {
        {"a Yes/No box", box(MB_YESNO), IDCANCEL},
        {"a Yes/No/Cancel box", box(MB_YESNOCANCEL | MB_ICONQUESTION), IDCANCEL},
        {"an OK box", box(MB_OK), IDOK},
        {"a dialog of the layer", layer_dialog(plain_dialog), IDCANCEL},
        {"Qt's colour dialog", qt_dialog(own_dialog<QColorDialog>), QDialog::Rejected},
        {"Qt's font dialog", qt_dialog(own_dialog<QFontDialog>), QDialog::Rejected},
        {"Qt's file dialog", qt_dialog(own_dialog<QFileDialog>), QDialog::Rejected},
    };
    HWND frame = program_window();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        stayed = false;
        EXPECT_EQ(c.run(frame), c.ended);
        EXPECT_FALSE(stayed) << "it ran on with its window gone";
        EXPECT_TRUE(IsWindow(frame));
        EXPECT_FALSE(win32::in_modal_loop());
    }

    // A popup menu: it closes with nothing chosen.
    {
        QMenu menu;
        menu.addAction("Eintrag");
        stayed = false;
        QTimer::singleShot(0, &menu, [&menu, end_if_it_stays] {
            end_if_it_stays(&menu);
            win32::testing::window_gone(&menu);
        });
        EXPECT_EQ(menu.exec(QPoint(10, 10)), nullptr);
        EXPECT_FALSE(stayed) << "the menu stayed open with its window gone";
    }
    // A dialog that is shown again after its window went gets a new window.
    {
        QDialog dialog;
        dialog.show();
        const WId first = dialog.winId();
        win32::testing::window_gone(&dialog);
        for (int i = 0; i < 100 && (dialog.isVisible() || dialog.windowHandle()->handle()); ++i)
            QCoreApplication::processEvents();
        EXPECT_FALSE(dialog.isVisible());
        dialog.show();
        EXPECT_NE(dialog.winId(), first);
    }
    // A dialog whose Cancel is greyed stays, as it does on Escape; it ends
    // as it always could.
    {
        testkit::ScriptedDialogs d;
        d.then([](HWND dlg) {
            win32::testing::window_gone(win32::testing::window_widget(dlg));
            win32::testing::pump();
            EXPECT_FALSE(win32::dialog_ended(dlg, nullptr));
            testkit::press_button(dlg, IDOK);
        });
        EXPECT_EQ(DialogBox(dialog_module(), MAKEINTRESOURCE(100), frame, greyed_cancel_dialog), IDOK);
    }
    // A program window that goes is no box: nothing ends or closes.
    win32::testing::window_gone(win32::testing::window_widget(frame));
    win32::testing::pump();
    EXPECT_TRUE(IsWindow(frame));
    EXPECT_EQ(g_closes, 0);
}

}  // namespace
