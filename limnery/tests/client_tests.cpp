// The MDI client's commands and enablers.
#include "helpers.h"

#include <unistd.h>

#include "catalogue_window.h"
#include "editor.h"
#include "editwindow.h"
#include "owl/clipboar.h"
#include "owl/printer.h"
#include "panel.h"
#include "testkit/print_scripts.h"
#include "testkit/screen_capture.h"
#include "testkit/window_input.h"
#include "testkit/window_scripts.h"

using namespace limnery;
using namespace limnery_test;

namespace {

// Sends numbered commands to the MDI client and checks what follows from them: which commands are
// enabled, the active child, captions, file filters, captured pixels, menu greying and printing.
// SetUp starts the program before each test, so a test begins with no child open. Scripted
// dialogs, capture and printer objects are set up before the command that uses them. Where
// activation or window state must settle, a test pumps messages before it looks. EditMenuFound has
// to succeed before EditMenuGrey is used, since it stores the menu position the latter reads.
class Client_ : public Program {
protected:
    void SetUp() override { Start(); }
    // Whether the route enables the command now.
    bool Enabled(uint id) {
        // A handler that settles the enabler decides by its enabled state. If none did,
        // CommandSeen decides, so a command can count as enabled without any enabler having set
        // it.
        TCommandEnabler ce(id);
        App->GetMainWindow()->RouteCommandEnable(ce);
        return ce.GetHandled() ? ce.IsEnabled() : ce.CommandSeen();
    }
    // A null filter becomes an empty string, because a std::string must not be built from a null
    // pointer.
    std::string Filter() { return App->FileData.Filter ? App->FileData.Filter : ""; }
    // Whether the menu bar holds "&bearbeiten"; its position then in EditMenu.
    bool EditMenuFound() {
        // A window without a menu counts zero entries and gives false. When nothing matches,
        // EditMenu is left at the count, which is no valid position, so callers assert the result.
        HMENU bar = App->GetMainWindow()->GetMenu();
        char text[32];
        const UINT count = bar ? static_cast<UINT>(::GetMenuItemCount(bar)) : 0;
        for (EditMenu = 0; EditMenu < count; ++EditMenu)
            if (::GetMenuString(bar, EditMenu, text, sizeof text, MF_BYPOSITION) > 0 && std::string(text) == "&bearbeiten")
                return true;
        return false;
    }
    // "&bearbeiten" greyed after an idle pass.
    bool EditMenuGrey() {
        // The idle pass comes first because it brings the greying up to date. For a position that
        // does not exist GetMenuState returns all bits set, which would read as grey.
        App->IdleTick();
        return (::GetMenuState(App->GetMainWindow()->GetMenu(), EditMenu, MF_BYPOSITION) & MF_GRAYED) != 0;
    }
    UINT EditMenu = 0;
};
using ClientCommands = Client_;

}  // namespace

TEST_F(ClientCommands, Enablers) {
    testkit::TestClipboard clipboard;
    TFakePrintDevice printer(TSize(2480, 3508), 300, 300);
    // With no child open and no picture on the clipboard, each of these must be refused, 672
    // included.
    for (uint id : {14u, 15u, 93u, 12u, 13u, 16u, 17u, 24337u, 24338u, 24340u, 672u})
        EXPECT_FALSE(Enabled(id)) << id;
    // A text editor: an active child, but no picture window.
    Client().EvCommand(24331, nullptr, 0);
    testkit::pump();
    // Any active child is enough for these four, while 14, 15 and 93 stay refused until a picture
    // window is active.
    for (uint id : {12u, 13u, 16u, 17u}) EXPECT_TRUE(Enabled(id)) << id;
    for (uint id : {14u, 15u, 93u}) EXPECT_FALSE(Enabled(id)) << id;
    Client().OpenViewWindow(Picture(4, 4), nullptr, "v");
    testkit::pump();
    for (uint id : {14u, 15u, 93u, 24338u, 24340u}) EXPECT_TRUE(Enabled(id)) << id;
    EXPECT_FALSE(Enabled(24337));  // the view-only window greys printing while it is active
    // Only the address of this window matters: 93 is refused while PrintPagePreview is set. The
    // pointer is cleared again below because the client outlives this local.
    TWindow page(static_cast<TWindow*>(nullptr));
    Client().PrintPagePreview = &page;
    EXPECT_FALSE(Enabled(93));
    Client().PrintPagePreview = nullptr;
    {
        // The block ends the clipboard object, and so closes the clipboard, before 672 is asked
        // about.
        TClipboard c(Client().GetHandle());
        std::unique_ptr<TDib> dib(Picture(3, 3));
        c.EmptyClipboard();
        dib->ToClipboard(c);
    }
    EXPECT_TRUE(Enabled(672));
    TClipboard(Client().GetHandle()).EmptyClipboard();
}

TEST_F(ClientCommands, OrderingCommands) {
    std::vector<TMDIChild*> w;
    for (int i = 0; i < 3; ++i)
        w.push_back(dynamic_cast<TMDIChild*>(Client().OpenViewWindow(Picture(4, 4), nullptr, "x")));
    // The window opened last, w[2], is active, so 16 wraps round to w[0] and 17 wraps back to
    // w[2].
    Client().EvCommand(16, nullptr, 0);
    EXPECT_EQ(Client().GetActiveMDIChild(), w[0]);
    Client().EvCommand(17, nullptr, 0);
    EXPECT_EQ(Client().GetActiveMDIChild(), w[2]);
    Client().EvCommand(13, nullptr, 0);
    testkit::pump();
    for (TMDIChild* c : w) EXPECT_TRUE(c->IsIconic());
    // The middle window is neither first nor last, so finding it active after 12 shows that
    // restoring keeps the active child.
    w[1]->BringWindowToTop();
    Client().EvCommand(12, nullptr, 0);
    testkit::pump();
    for (TMDIChild* c : w) EXPECT_FALSE(c->IsIconic());
    EXPECT_EQ(Client().GetActiveMDIChild(), w[1]);
}

TEST_F(ClientCommands, NewTextsCountUp) {
    for (int i = 0; i < 3; ++i) Client().EvCommand(24331, nullptr, 0);
    // The children come in the order opened, so index 0 carries the caption "1" and index 2 the
    // caption "3".
    const auto children = Client().GetMDIChildren();
    ASSERT_EQ(children.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(dynamic_cast<TEditMdiChild*>(children[static_cast<std::size_t>(i)]));
        EXPECT_EQ(Caption(children[static_cast<std::size_t>(i)]), std::to_string(i + 1));
    }
}

TEST_F(ClientCommands, ClipboardPicture) {
    testkit::TestClipboard clipboard;
    {
        TClipboard c(Client().GetHandle());
        // The picture goes in with 8 bits per pixel and must come out with 24, so taking it from
        // the clipboard converts it while the width of 5 stays.
        std::unique_ptr<TDib> dib(new TDib(5, 3, 8));
        c.EmptyClipboard();
        EXPECT_TRUE(dib->ToClipboard(c));
    }
    Client().EvCommand(672, nullptr, 0);
    ASSERT_TRUE(Client().WindowList);
    EXPECT_EQ(Caption(Client().WindowList->Window), "1.Bild: Klemmbrett");
    EXPECT_EQ(Client().WindowList->Dib->BitsPixel(), 24);
    EXPECT_EQ(Client().WindowList->Dib->Width(), 5);
    TClipboard(Client().GetHandle()).EmptyClipboard();
}

TEST_F(ClientCommands, OpenFilters) {
    const std::string full =
        "Alles (*.jpg;*.jif;*.bmp;*.bz2;*.rle;*.dib;*.tga;*.cts;*.job;*.txt;*.pcx"
        "|*.jpg;*.jif;*.bmp;*.bz2;*.rle;*.dib;*.tga;*.cts;*.job;*.txt;*.pcx;"
        "|Bitmap (*.bmp; *.dib)|*.bmp; *.dib|BZ2 (*.bz2)|*.bz2|JPEG, JIF (*.jpg; *.jif)|*.jpg; *.jif"
        "|Jobs, Text (*.job; *.txt)|*.job; *.txt|Vorschau (*.cts)|*.cts|PCX (*.pcx)|*.pcx"
        "|RLE, TGA (*.rle; *.tga)|*.rle; *.tga";
    EXPECT_EQ(Filter(), full);
    EXPECT_EQ(App->FileData.Flags, 0x1006u);
    EXPECT_STREQ(App->FileData.DefExt, "*.bmp");

    testkit::ScriptedCommonDialogs dialogs;
    dialogs.cancel_file();
    Client().EvCommand(24332, nullptr, 0);
    EXPECT_EQ(Filter(), full);

    // Kept so that the chdir after the loop puts the process back where it started, whatever the
    // folder choices did to it.
    char cwd[4096];
    ASSERT_TRUE(::getcwd(cwd, sizeof cwd));
    // The last character of the test folder's path is cut off so that it compares equal to the
    // caption. The root is a case of its own, as its only character is the slash.
    for (const std::string& folder : {std::string("/"), Tmp.path().substr(0, Tmp.path().size() - 1)}) {
        // The dialog returns a file name inside the folder, and the window must show the folder
        // alone: "/irgendwas" gives the caption "/".
        dialogs.file(folder == "/" ? "/irgendwas" : folder + "/irgendwas");
        Client().EvCommand(5, nullptr, 0);
        EXPECT_EQ(App->FileData.Flags, 0x1006u);
        EXPECT_EQ(Filter(), "*.*|*.*");
        auto* window = dynamic_cast<TInhaltsKind*>(Client().GetMDIChildren().back());
        ASSERT_TRUE(window) << folder;
        EXPECT_EQ(Caption(window), folder);
    }
    // Checked before the next dialog opens, because back() is the latest one.
    EXPECT_EQ(dialogs.files().back().title, "Verzeichnis wählen");
    ASSERT_EQ(::chdir(cwd), 0);
    dialogs.cancel_file();
    // Command 5 left "*.*|*.*" behind. The next 24332 must set the full list again, even though
    // its dialog is cancelled.
    Client().EvCommand(24332, nullptr, 0);
    EXPECT_EQ(Filter(), full);
}

TEST_F(ClientCommands, ScreenPicture) {
    std::vector<std::uint32_t> screen(1024 * 768, 0xFF0A141Eu);  // (10, 20, 30)
    screen[5] = 0xFFC86432;                                        // (200, 100, 50) in the top row
    {
        testkit::ScriptedScreenCapture capture;
        capture.set_picture(1024, 768, std::move(screen));
        Client().EvCommand(909, nullptr, 0);
        EXPECT_EQ(capture.requests().size(), 1u);
    }
    ASSERT_TRUE(Client().WindowList);
    EXPECT_EQ(Caption(Client().WindowList->Window), "1.Bild: Bildschirm");
    TDib* dib = Client().WindowList->Dib;
    ASSERT_EQ(dib->Width(), 1024);
    ASSERT_EQ(dib->Height(), 768);
    // Column 5 starts at byte 5 * 3 = 15 of the row. The bytes are stored blue, green, red, so
    // 0xFFC86432 reads back as 50, 100, 200.
    const BYTE* top = dib->GetRow(767) + 5 * 3;  // bottom-up: the top row is the last
    EXPECT_EQ(top[0], 50);
    EXPECT_EQ(top[1], 100);
    EXPECT_EQ(top[2], 200);
    {
        // No picture is set here, so the command gets none: window 1 stays the only one and no
        // message appears.
        testkit::ScriptedScreenCapture refused;
        Client().EvCommand(909, nullptr, 0);
    }
    EXPECT_EQ(Numbers(), (std::vector<int>{1}));
    EXPECT_EQ(Prompts.count(), 0u);
}

TEST_F(ClientCommands, EditMenuOpensWithAnEditingWindow) {
    ASSERT_TRUE(EditMenuFound());
    auto grey = [&] { return EditMenuGrey(); };
    EXPECT_TRUE(grey());
    // A view window alone does not open the menu, though it is an active child. The editing window
    // opens it, and closing that one makes the view active and the menu grey again.
    TWindow* view = Client().OpenViewWindow(Picture(4, 4), nullptr, "v");
    testkit::pump();
    EXPECT_TRUE(grey());
    TWindow* edit = Client().OpenEditWindow(Picture(4, 4), nullptr, "e");
    testkit::pump();
    EXPECT_FALSE(grey());
    edit->CloseWindow();
    testkit::pump();
    ASSERT_EQ(Client().GetActiveMDIChild(), view);
    EXPECT_TRUE(grey());
}

// "&bearbeiten" after the range window has been used with an editing window
// active: the editing window is active again and the caption enabled, also
// with a view window opened after it; grey with a view window and with no
// child active.
TEST_F(ClientCommands, EditMenuAfterTheRangeWindow) {
    ASSERT_TRUE(EditMenuFound());
    // Pending messages are handled first, so that the idle pass sees the child that is active in
    // the end.
    auto grey = [&] {
        testkit::pump();
        return EditMenuGrey();
    };
    enum How { Closed, Cancelled, Minimised };
    // No row sets both view flags: `view` holds a single window, and a second one would still be
    // open at the end of the case.
    struct Case {
        const char* name;
        bool viewBefore, viewAfter;
        How how;
    } cases[] = {
        {"closed", false, false, Closed},
        {"cancelled", false, false, Cancelled},
        {"minimised by OK, the editing window clicked", false, false, Minimised},
        {"closed, a view window opened before", true, false, Closed},
        {"closed, a view window opened after", false, true, Closed},
        {"cancelled, a view window opened after", false, true, Cancelled},
    };
    // All cases run in the same program, so each must close what it opened. The last assertions of
    // the loop check that no child is left.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TWindow* view = c.viewBefore ? Client().OpenViewWindow(Picture(4, 4), nullptr, "v") : nullptr;
        auto* edit = dynamic_cast<TBildMdiChild*>(Client().OpenEditWindow(Picture(4, 4), nullptr, "e"));
        ASSERT_TRUE(edit && edit->Panel);
        if (c.viewAfter) {
            view = Client().OpenViewWindow(Picture(4, 4), nullptr, "v");
            testkit::pump();
            EXPECT_TRUE(grey());
            edit->BringWindowToTop();
        }
        ASSERT_EQ(Client().GetActiveMDIChild(), edit);
        EXPECT_FALSE(grey());
        // Opens the range window, which is an MDI child itself and takes the activation from the
        // editing window.
        edit->Panel->EvCommand(1004, nullptr, 0);
        auto* range = dynamic_cast<TMDIChild*>(edit->Panel->RangeWindow);
        ASSERT_TRUE(range);
        EXPECT_TRUE(grey()) << "the range window is active";
        if (c.how == Closed) range->CloseWindow();
        else testkit::press_button(range->GetClientWindow()->GetHandle(), c.how == Cancelled ? IDCANCEL : IDOK);
        testkit::pump();
        // OK only minimises the range window, so the panel still points to it and a click must
        // bring the editing window back. After closing or cancelling, the pointer is null and the
        // editing window is active without a click.
        if (c.how == Minimised) {
            ASSERT_TRUE(edit->Panel->RangeWindow);
            testkit::click(edit->Panel->GetHandle(), 500, 10);
        } else {
            ASSERT_FALSE(edit->Panel->RangeWindow);
        }
        ASSERT_EQ(Client().GetActiveMDIChild(), edit);
        EXPECT_FALSE(grey());
        edit->CloseWindow();
        testkit::pump();
        if (view) {
            ASSERT_EQ(Client().GetActiveMDIChild(), view);
            EXPECT_TRUE(grey());
            dynamic_cast<TMDIChild*>(view)->CloseWindow();
            testkit::pump();
        }
        ASSERT_EQ(Client().GetActiveMDIChild(), nullptr);
        EXPECT_TRUE(grey());
    }
}

TEST_F(ClientCommands, PrintThePrintoutOfTheActiveWindow) {
    TFakePrintDevice device(TSize(2480, 3508), 300, 300);
    testkit::ScriptedPrintDialogs dialogs;
    dialogs.ok();
    Client().EvCommand(24331, nullptr, 0);  // a text window "1"
    testkit::pump();
    Client().EvCommand(24337, nullptr, 0);
    // Titles[0] below exists only if a document was printed, hence the assertion. The document
    // takes its title from the caption of the text window.
    ASSERT_EQ(device.Documents, 1);
    EXPECT_EQ(device.Titles[0], "1");
    EXPECT_EQ(App->PrintingCount, 0);
    ASSERT_TRUE(App->Printer);
}
