// A changed picture asks before its last window goes: closing the window,
// "alle schließen" and "Beenden", with pictures painted, opened unchanged,
// taken from the clipboard and from the screen, and shown in two windows;
// and every way out of a window asks once and closes it once.
#include "helpers.h"


#include <algorithm>
#include <cstring>

#include "dialoge/cmids.h"
#include "owl/clipboar.h"
#include "testkit/screen_capture.h"
#include "testkit/window_scripts.h"
#include "views.h"

using namespace limnery;
using namespace limnery_test;

namespace {

// Closes picture windows in many ways and checks which questions appear, which windows stay and
// which files are written. Both tests run each case in a program of its own: Start, then Open for
// each picture, which records the windows in the order opened. The replies are queued for the
// message boxes and the save dialog before the closing begins, because the questions come up while
// it runs. Afterwards the recorded prompts are compared with the texts built here, and the
// remaining captions and saved pixels are checked. Each case ends by dropping the program and
// deleting its files, so that the next starts from nothing.
std::string Question(const std::string& title) {
    return "Das Bild " + title + " wurde geändert.\n\nSpeichern vor Schließen des Fensters?";
}

// What the user answers, and for "Ja" what the save dialog gets.
struct Answer {
    // The order matters: the first three kinds reach the save dialog, and the test counts the
    // expected dialogs with What <= SaveCancelled. A new kind that opens the dialog belongs before
    // No.
    enum Kind { SaveDone, SaveFailed, SaveCancelled, No, Cancel, Dismissed } What;  // Dismissed: Escape or the close button
    const char* File = "";  // under the test folder; a missing folder fails the save
};

// The kinds that start with Painted get a change after opening. PaintedTwice and PaintedAndViewed
// also open a second window on the same picture, and the two Saved kinds save once before the case
// begins.
enum Kind { Painted, Unchanged, Clipboard, FromScreen, PaintedTwice, PaintedAndViewed, Pasted, PaintedSaved, ClipboardSaved };
enum Road { CloseBox, CloseAll, Quit };

// SetUp does not start the program here. Each case calls Start itself, since one test runs many
// programs in turn.
class Closing : public Program {
protected:
    testkit::TestClipboard Board;
    // Plain pointers that are good only while the windows are open, so each case clears the list
    // after Start. A picture shown in two windows adds two entries.
    std::vector<TWindow*> Windows;  // in the order opened

    // What a case left on the clipboard goes with it, as at a session's end.
    void TearDown() override {
        // Opened without an owner window, because the program of the last case may already be gone
        // at this point.
        if (OpenClipboard(nullptr)) {
            EmptyClipboard();
            CloseClipboard();
        }
        Program::TearDown();
    }

    // Opens a picture of the kind; its windows join `Windows`.
    void Open(Kind kind, const std::string& name) {
        switch (kind) {
            case Clipboard:
            case ClipboardSaved: {
                {
                    // The inner block closes the clipboard before 672 reads it.
                    TClipboard c(Client().GetHandle());
                    c.EmptyClipboard();
                    std::unique_ptr<TDib> dib(Picture(5, 3));
                    ASSERT_TRUE(dib->ToClipboard(c));
                }
                // The command opens and names the window itself, so `name` does not show in its
                // caption and serves only for the file of ClipboardSaved.
                Client().EvCommand(672, nullptr, 0);
                break;
            }
            case FromScreen: {
                // The scripted capture is needed only while the command runs and ends with this
                // block.
                testkit::ScriptedScreenCapture capture;
                capture.set_picture(1024, 768, std::vector<std::uint32_t>(1024 * 768, 0xFF0A141Eu));
                Client().EvCommand(909, nullptr, 0);
                break;
            }
            default: Client().OpenEditWindow(Picture(6, 4), nullptr, name.c_str()); break;
        }
        testkit::pump();
        // The window just opened is the active child once the messages are handled, which is how
        // all three ways of opening get at it.
        auto* window = dynamic_cast<TBildMdiChild*>(Client().GetActiveMDIChild());
        // A failed assertion leaves only Open, not the test, so callers check HasFatalFailure
        // afterwards.
        ASSERT_TRUE(window && window->Panel);
        Windows.push_back(window);
        if (kind == Painted || kind == PaintedTwice || kind == PaintedAndViewed || kind == PaintedSaved) {
            // A tool window's change: the undo copy, then the picture.
            window->Panel->View->EvCommand(CM_BEFORE_CHANGE, nullptr, 0);
            // Overwrites every byte of the picture in place. The command that follows reports the
            // change, which makes the picture count as changed.
            std::memset(window->Dib->GetBits(), 0x44, window->Dib->SizeImage());
            window->Panel->EvCommand(CM_PICTURE_CHANGED, nullptr, 0);
        }
        if (kind == PaintedTwice || kind == PaintedAndViewed) {
            // 659 opens a second editing window on the picture and 673 a view of it. The new
            // window is active after the pump and goes into the list behind the first.
            window->Panel->EvCommand(kind == PaintedTwice ? 659 : 673, nullptr, 0);
            testkit::pump();
            Windows.push_back(Client().GetActiveMDIChild());
        }
        if (kind == Pasted) {
            {
                TClipboard c(Client().GetHandle());
                c.EmptyClipboard();
                std::unique_ptr<TDib> dib(Picture(2, 2));
                ASSERT_TRUE(dib->ToClipboard(c));
            }
            // The paste goes into the open picture "a", so the question later names that window
            // and not the clipboard.
            window->Panel->EvCommand(CM_EDITPASTE, nullptr, 0);
        }
        if (kind == PaintedSaved || kind == ClipboardSaved) {
            testkit::ScriptedCommonDialogs dialogs;
            dialogs.file(Tmp.file(name + "-vorher.bmp"), 2);
            window->Panel->EvCommand(CM_FILESAVEAS, nullptr, 0);
            // Without this file the case would not show that a saved picture closes without a
            // question.
            ASSERT_TRUE(Tmp.exists(name + "-vorher.bmp"));
        }
    }
    // Captions of the picture windows still open, in the order of the client's own list; empty
    // when none is left. It needs a living client, so it is not called after the program has quit.
    std::vector<std::string> Open() {
        std::vector<std::string> out;
        for (SWindowEntry* e = Client().WindowList; e; e = e->Next) out.push_back(Caption(e->Window));
        return out;
    }
};

TEST_F(Closing, AChangedPictureAsksBeforeItsLastWindowGoes) {
    // Windows are numbered through the whole program, and names go by a picture's place in the
    // row. For {Painted, Unchanged, Clipboard, PaintedTwice} that gives 1 "a", 2 "b", 3
    // "Klemmbrett", then 4 and 5, both "d". Only 5 is asked about, because 4 closes while 5 still
    // shows the picture.
    const struct {
        const char* Name;
        std::vector<Kind> Pictures;
        Road How;
        std::vector<int> Order;  // CloseBox: the windows closed, by their places in the order opened
        // Used up in the order the questions come. There are fewer answers than changed pictures
        // when a cancel or a failed save ends the closing early.
        std::vector<Answer> Answers;
        std::vector<std::string> Asked;  // the titles asked about, in order
        // When everything is closed at once, a window answered with No stays until all questions
        // are settled. With {No, Cancel} the first window is therefore still listed here.
        std::vector<std::string> Left;   // the picture windows still open
        std::vector<std::string> Saved;  // files written
    } cases[] = {
        {"an unchanged picture closes without a question", {Unchanged}, CloseBox, {0}, {}, {}, {}, {}},
        {"a painted picture: Nein closes", {Painted}, CloseBox, {0}, {{Answer::No}}, {"1.Bild: a"}, {}, {}},
        {"a painted picture: Abbrechen keeps it",
         {Painted}, CloseBox, {0}, {{Answer::Cancel}}, {"1.Bild: a"}, {"1.Bild: a"}, {}},
        {"a painted picture: Escape or the question's close button keeps it",
         {Painted}, CloseBox, {0}, {{Answer::Dismissed}}, {"1.Bild: a"}, {"1.Bild: a"}, {}},
        {"quitting, Escape or the question's close button keeps the picture",
         {Painted}, Quit, {}, {{Answer::Dismissed}}, {"1.Bild: a"}, {"1.Bild: a"}, {}},
        {"a painted picture: Ja saves, then closes",
         {Painted}, CloseBox, {0}, {{Answer::SaveDone, "a.bmp"}}, {"1.Bild: a"}, {}, {"a.bmp"}},
        {"a painted picture: a failed save keeps it",
         {Painted}, CloseBox, {0}, {{Answer::SaveFailed, "fehlt/a.bmp"}}, {"1.Bild: a"}, {"1.Bild: a"}, {}},
        {"a painted picture: a cancelled save keeps it",
         {Painted}, CloseBox, {0}, {{Answer::SaveCancelled}}, {"1.Bild: a"}, {"1.Bild: a"}, {}},
        {"a clipboard picture counts as changed", {Clipboard}, CloseBox, {0}, {{Answer::No}}, {"1.Bild: Klemmbrett"}, {}, {}},
        {"a screen picture counts as changed", {FromScreen}, CloseBox, {0}, {{Answer::No}}, {"1.Bild: Bildschirm"}, {}, {}},
        {"a pasted picture counts as changed", {Pasted}, CloseBox, {0}, {{Answer::No}}, {"1.Bild: a"}, {}, {}},
        {"a painted picture saved closes without a question", {PaintedSaved}, CloseBox, {0}, {}, {}, {}, {}},
        {"a clipboard picture saved closes without a question", {ClipboardSaved}, CloseBox, {0}, {}, {}, {}, {}},
        {"the first of two editing windows of a picture closes without a question",
         {PaintedTwice}, CloseBox, {0}, {}, {}, {"2.Bild: a"}, {}},
        {"the second of two editing windows of a picture closes without a question",
         {PaintedTwice}, CloseBox, {1}, {}, {}, {"1.Bild: a"}, {}},
        {"the editing window beside a view closes without a question",
         {PaintedAndViewed}, CloseBox, {0}, {}, {}, {"2.Bild: a"}, {}},
        {"a view that is the last window of a painted picture asks",
         {PaintedAndViewed}, CloseBox, {0, 1}, {{Answer::SaveDone, "a.bmp"}}, {"2.Bild: a"}, {}, {"a.bmp"}},
        {"alle schließen asks about each changed picture once",
         {Painted, Unchanged, Clipboard, PaintedTwice},
         CloseAll, {},
         {{Answer::No}, {Answer::SaveDone, "k.bmp"}, {Answer::No}},
         {"1.Bild: a", "3.Bild: Klemmbrett", "5.Bild: d"},
         {},
         {"k.bmp"}},
        {"Abbrechen ends alle schließen with every window open",
         {Painted, FromScreen, Unchanged},
         CloseAll, {},
         {{Answer::No}, {Answer::Cancel}},
         {"1.Bild: a", "2.Bild: Bildschirm"},
         {"1.Bild: a", "2.Bild: Bildschirm", "3.Bild: c"},
         {}},
        {"a failed save ends alle schließen",
         {Painted, Painted},
         CloseAll, {},
         {{Answer::SaveFailed, "fehlt/a.bmp"}},
         {"1.Bild: a"},
         {"1.Bild: a", "2.Bild: b"},
         {}},
        {"Beenden with three changed pictures asks about each",
         {Painted, Clipboard, FromScreen},
         Quit, {},
         {{Answer::SaveDone, "a.bmp"}, {Answer::No}, {Answer::No}},
         {"1.Bild: a", "2.Bild: Klemmbrett", "3.Bild: Bildschirm"},
         {},
         {"a.bmp"}},
        {"Abbrechen keeps the program running",
         {Painted, PaintedAndViewed},
         Quit, {},
         {{Answer::No}, {Answer::Cancel}},
         {"1.Bild: a", "3.Bild: b"},
         {"1.Bild: a", "2.Bild: b", "3.Bild: b"},
         {}},
    };
    const char* names[] = {"a", "b", "c", "d", "e"};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Argv.clear();
        // A new program for each case makes the window numbers begin at 1 again, which the
        // expected titles rely on.
        Start();
        Windows.clear();
        for (std::size_t i = 0; i < c.Pictures.size(); ++i) Open(c.Pictures[i], names[i]);
        ASSERT_FALSE(HasFatalFailure());
        // The saves write what the windows show.
        std::vector<std::vector<BYTE>> shown;
        // The pixels are copied now because the windows and their pictures may be gone when the
        // files are compared. A window is either an editing window or a view, so one of the two
        // casts succeeds.
        for (TWindow* w : Windows) {
            auto* e = dynamic_cast<TBildMdiChild*>(w);
            auto* v = dynamic_cast<TPicMdiChild*>(w);
            shown.push_back(Pixels(*(e ? e->Dib : v->Dib)));
        }
        // Drops what opening the pictures may have recorded, so that only prompts from the closing
        // are compared.
        Prompts.clear();
        testkit::ScriptedCommonDialogs dialogs;
        for (const Answer& a : c.Answers) {
            switch (a.What) {
                case Answer::SaveDone: Prompts.answer(IDYES), dialogs.file(Tmp.file(a.File), 2); break;
                // A failed save shows a message of its own after the question, so two replies are
                // queued. That message is left out of the comparison below by its caption.
                case Answer::SaveFailed:
                    Prompts.answer({IDYES, IDOK});  // and the save's own message
                    dialogs.file(Tmp.file(a.File), 2);
                    break;
                case Answer::SaveCancelled: Prompts.answer(IDYES), dialogs.cancel_file(); break;
                case Answer::No: Prompts.answer(IDNO); break;
                case Answer::Cancel: Prompts.answer(IDCANCEL); break;
                case Answer::Dismissed: Prompts.answer(testkit::kDismissed); break;
            }
        }
        switch (c.How) {
            case CloseBox:
                // The pump lets one window go completely before the next is closed. With the order
                // {0, 1} the editing window closes silently, and the view, by then the last
                // window, asks.
                for (int i : c.Order) {
                    Windows[static_cast<std::size_t>(i)]->SendMessage(WM_CLOSE);
                    testkit::pump();
                }
                break;
            case CloseAll: Client().EvCommand(CM_CLOSECHILDREN, nullptr, 0); break;
            case Quit: App->GetMainWindow()->EvCommand(CM_EXIT, nullptr, 0); break;
        }
        testkit::pump();
        std::vector<std::string> asked;
        for (const testkit::PromptRecord& r : Prompts.record()) {
            if (r.caption == "Fehlermeldung") continue;
            EXPECT_EQ(r.caption, "Limnery");
            // The low four bits of the flags hold the choice of buttons, so the icon and other
            // style bits do not affect the comparison.
            EXPECT_EQ(r.flags & 0xFu, static_cast<UINT>(MB_YESNOCANCEL));
            asked.push_back(r.text);
        }
        std::vector<std::string> questions;
        for (const std::string& t : c.Asked) questions.push_back(Question(t));
        EXPECT_EQ(asked, questions);
        // A quit went through only if no window is expected to remain. Then the main window has no
        // handle and there is no list to walk; a cancelled quit is checked like the other roads.
        const bool quit = c.How == Quit && c.Left.empty();
        if (quit) EXPECT_EQ(App->GetMainWindow()->GetHandle(), nullptr);
        else EXPECT_EQ(Open(), c.Left);
        for (const std::string& file : c.Saved) {
            ASSERT_TRUE(Tmp.exists(file)) << file;
            TDib saved(Tmp.file(file).c_str());
            // Which window's picture it is: the one asked about with that answer.
            bool found = false;
            for (const auto& s : shown) found = found || Pixels(saved) == s;
            EXPECT_TRUE(found) << file;
        }
        // Counts saves that fail or are cancelled too, since the dialog opened for them as well.
        // {No, SaveDone, No} expects one dialog, {SaveFailed} also one.
        EXPECT_EQ(dialogs.files().size(), static_cast<std::size_t>(std::count_if(
                                              c.Answers.begin(), c.Answers.end(),
                                              [](const Answer& a) { return a.What <= Answer::SaveCancelled; })));
        // A file that the row does not list must not have been written, for instance after No or a
        // cancelled save.
        for (const std::string file : {"a.bmp", "k.bmp"}) {
            if (std::find(c.Saved.begin(), c.Saved.end(), file) == c.Saved.end()) {
                EXPECT_FALSE(Tmp.exists(file)) << file;
            }
        }
        App.reset();
        testkit::close_all_windows();
        // The test folder is shared by all cases, and a file left behind would upset the existence
        // checks of the next one. Pictures saved beforehand are first in their rows, hence
        // "a-vorher.bmp".
        for (const char* file : {"a.bmp", "k.bmp", "a-vorher.bmp"}) ::unlink(Tmp.file(file).c_str());
    }
}

}  // namespace

namespace {

// The ways out of one picture window, each as the user takes it.
enum Way { ByCloseBox, ByMenuKeys, ByCtrlF4, ByPanelMenu, ByWindowList, ByCloseAllKeys, ByQuitKeys };

// Runs each of the seven ways with each of the three replies, 21 programs in all, so a failure
// names both the way and the reply.
TEST_F(Closing, EveryWayOutAsksOnceAndClosesOnce) {
    // A painted picture "a" in window 1 behind an unchanged "b" in window 2:
    // the ways that close one window bring 1 forward first.
    const struct {
        const char* Name;
        Way How;
    } ways[] = {
        {"the close box", ByCloseBox},
        {"Datei > schließen with the keys", ByMenuKeys},
        {"Ctrl+F4", ByCtrlF4},
        {"the panel's Fenster schließen", ByPanelMenu},
        {"chosen in the window list, then Datei > schließen", ByWindowList},
        {"Fenster > alle schließen with the keys", ByCloseAllKeys},
        {"Datei > Beenden with the keys", ByQuitKeys},
    };
    const Answer::Kind replies[] = {Answer::No, Answer::SaveDone, Answer::Cancel};
    for (const auto& way : ways) {
        for (const Answer::Kind reply : replies) {
            // The reply appears as its number in the enum: 0 for SaveDone, 3 for No, 4 for Cancel.
            SCOPED_TRACE(std::string(way.Name) + ", answer " + std::to_string(reply));
            Argv.clear();
            Start();
            Windows.clear();
            Open(Painted, "a");
            Open(Unchanged, "b");
            ASSERT_FALSE(HasFatalFailure());
            // Copied before the closing, as the window that owns the picture may not survive it.
            const std::vector<BYTE> painted = Pixels(*dynamic_cast<TBildMdiChild*>(Windows[0])->Dib);
            HWND frame = App->GetMainWindow()->GetHandle();
            // True for the ways that close a single window. The other two take "b" along as well,
            // which changes what may be left at the end.
            const bool one = way.How != ByCloseAllKeys && way.How != ByQuitKeys;
            // The window list is left out because its own keys must bring window 1 forward, which
            // is asserted further down.
            if (one && way.How != ByWindowList) {
                Client().SendMessage(WM_MDIACTIVATE, reinterpret_cast<WPARAM>(Windows[0]->GetHandle()));
                testkit::pump();
            }
            Prompts.clear();
            testkit::ScriptedCommonDialogs dialogs;
            if (reply == Answer::SaveDone) Prompts.answer(IDYES), dialogs.file(Tmp.file("a.bmp"), 2);
            else Prompts.answer(reply == Answer::No ? IDNO : IDCANCEL);
            switch (way.How) {
                case ByCloseBox: Windows[0]->SendMessage(WM_CLOSE); break;
                case ByMenuKeys:
                    // Alt+D opens the file menu in the frame and C chooses its close entry, which
                    // acts on the active child. That is why window 1 had to be activated first.
                    testkit::key(frame, 'D', testkit::kAlt);
                    testkit::key(frame, 'C');
                    break;
                case ByCtrlF4: testkit::key(frame, VK_F4, MK_CONTROL); break;
                case ByPanelMenu:
                    // What the panel's file popup sends when its entry is chosen.
                    ::PostMessage(dynamic_cast<TBildMdiChild*>(Windows[0])->Panel->GetHandle(), WM_COMMAND, 24339, 0);
                    break;
                case ByWindowList:
                    testkit::key(frame, 'F', testkit::kAlt);
                    testkit::key(frame, '1');
                    // Checked between the two key sequences: if "b" were still active, the file
                    // menu would close the wrong window.
                    ASSERT_EQ(Client().GetActiveMDIChild(), Windows[0]);
                    testkit::key(frame, 'D', testkit::kAlt);
                    testkit::key(frame, 'C');
                    break;
                case ByCloseAllKeys:
                    testkit::key(frame, 'F', testkit::kAlt);
                    testkit::key(frame, 'L');
                    break;
                case ByQuitKeys:
                    // Beenden is the file menu's last entry.
                    testkit::key(frame, 'D', testkit::kAlt);
                    // In a menu just opened, Up wraps round to the last entry.
                    testkit::key(frame, VK_UP);
                    testkit::key(frame, VK_RETURN);
                    break;
            }
            testkit::pump();
            std::vector<std::string> asked;
            for (const testkit::PromptRecord& r : Prompts.record()) asked.push_back(r.text);
            // The whole list is compared, so a second question for the same window, or one about
            // the unchanged "b", fails here.
            EXPECT_EQ(asked, std::vector<std::string>{Question("1.Bild: a")});
            EXPECT_EQ(dialogs.files().size(), reply == Answer::SaveDone ? 1u : 0u);
            // After a cancel both windows must remain, also for closing all and quitting, although
            // "b" had nothing to ask.
            if (reply == Answer::Cancel) EXPECT_EQ(Open(), (std::vector<std::string>{"1.Bild: a", "2.Bild: b"}));
            else if (way.How == ByQuitKeys) EXPECT_EQ(App->GetMainWindow()->GetHandle(), nullptr);
            else if (one) EXPECT_EQ(Open(), std::vector<std::string>{"2.Bild: b"});
            else EXPECT_EQ(Open(), std::vector<std::string>{});
            if (reply == Answer::SaveDone) {
                ASSERT_TRUE(Tmp.exists("a.bmp"));
                TDib saved(Tmp.file("a.bmp").c_str());
                // The file must hold the painted pixels, so the save took the changed picture and
                // not the one first opened.
                EXPECT_EQ(Pixels(saved), painted);
            }
            // The program goes before any windows still open are closed, and the file is deleted
            // so that the next reply starts without it.
            App.reset();
            testkit::close_all_windows();
            ::unlink(Tmp.file("a.bmp").c_str());
        }
    }
}

}  // namespace
