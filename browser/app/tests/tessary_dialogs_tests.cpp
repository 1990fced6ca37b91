// Choose Path under the dialog driver, the size dialog, the note, the about
// and help boxes.
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>

#include "tessary_fixture.h"
#include "testkit/screen_capture.h"
#include "testkit/window_input.h"
#include "win32/commdlg.h"
#include "win32/dialog.h"
#include "win32/menu.h"
#include "win32/window_controls.h"
#include "win32/window_testing.h"

namespace {

using tt::TessaryTest;
using namespace tessary;

class DialogsTest : public TessaryTest {
protected:
    // path() ends in a slash, while the settings and the window title use the folder without one,
    // so the last character is cut.
    std::string folder() { return pics.path().substr(0, pics.path().size() - 1); }
};

// The steps are queued before start, because start itself opens the dialog through
// PathDlgAfterStart and returns only after it has closed. All checks in the lambda therefore run
// with the dialog open and the browser behind it already filled.
TEST_F(DialogsTest, ChoosePathFillsTheBrowserWhileOpen) {
    pictures(3, 16, 12);
    pics.write("x.gif", mt::gifBytes(2, 2));
    pics.write("sub/y.bmp", mt::bmpBytes(8, 8, [](int, int) { return 0u; }));
    dialogs.then([&](HWND dlg) {
        EXPECT_EQ("*.bmp", testkit::item_text(dlg, 1136));
        EXPECT_EQ(254, static_cast<int>(SendDlgItemMessage(dlg, 1004, EM_GETLIMITTEXT, 0, 0)));
        EXPECT_EQ(reinterpret_cast<LRESULT>(a().uprightFont), SendDlgItemMessage(dlg, 1088, WM_GETFONT, 0, 0));
        EXPECT_FALSE(IsWindowVisible(GetDlgItem(dlg, 1047)));
        // Places in place of drives: the root and the home folder first.
        std::vector<std::string> places;
        for (int i = 0; i < SendDlgItemMessage(dlg, cmb2, CB_GETCOUNT, 0, 0); ++i) {
            char t[1024] = {};
            SendDlgItemMessage(dlg, cmb2, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(t));
            places.push_back(t);
        }
        ASSERT_GE(places.size(), 2u);
        EXPECT_EQ("/", places[0]);
        EXPECT_EQ(home.path().substr(0, home.path().size() - 1), places[1]);
        // Opening filled the browser from the folder.
        EXPECT_EQ(3, a().browser->retNSlides());
        EXPECT_EQ("Tessary32 1.4 - [" + folder() + "/*.bmp]", title());
        // The same pattern again sends nothing.
        std::string sent = LastSentPattern();
        ApplyPath(dlg, 1);
        EXPECT_EQ(sent, LastSentPattern());
        // "*.ico": 32 x 32 and Export greyed; "*.gif": the settings' size back.
        a().s.wildcardSpec = "*.ico";
        ApplyPath(dlg, 1);
        EXPECT_EQ(32, a().browser->retThumbCx());
        EXPECT_EQ(static_cast<UINT>(MF_GRAYED), GetMenuState(GetMenu(a().main), CM_EXPORT, MF_BYCOMMAND) & MF_GRAYED);
        testkit::set_item_text(dlg, 1004, "*.gif");
        // The notification is sent by hand, as if the user had left the field; it is what makes
        // the dialog take over the typed wildcard.
        SendMessage(dlg, WM_COMMAND, MAKEWPARAM(1004, EN_KILLFOCUS), reinterpret_cast<LPARAM>(GetDlgItem(dlg, 1004)));
        EXPECT_EQ("*.gif", a().s.wildcardSpec);
        // The width of 32 belonged to *.ico only; with *.gif the 80 from the settings is back and
        // Export is enabled again.
        EXPECT_EQ(80, a().browser->retThumbCx());
        EXPECT_EQ(0u, GetMenuState(GetMenu(a().main), CM_EXPORT, MF_BYCOMMAND) & MF_GRAYED);
        EXPECT_EQ(std::vector<std::string>{pics.path() + "x.gif"}, paths(a().browser));
        // A long wildcard is kept whole.
        testkit::set_item_text(dlg, 1004, "*.jpeg;*.jpg;*.gif");
        SendMessage(dlg, WM_COMMAND, MAKEWPARAM(1004, EN_KILLFOCUS), reinterpret_cast<LPARAM>(GetDlgItem(dlg, 1004)));
        EXPECT_EQ("*.jpeg;*.jpg;*.gif", a().s.wildcardSpec);
        // "..." toggles stop-browsing and the bar item.
        testkit::press_button(dlg, 1044);
        // GetMenuState answers -1 for an item that is not in the menu, so the first press removes
        // CM_STOP and the second brings it back.
        EXPECT_EQ(static_cast<UINT>(-1), GetMenuState(GetMenu(a().main), CM_STOP, MF_BYCOMMAND));
        testkit::press_button(dlg, 1044);
        EXPECT_NE(static_cast<UINT>(-1), GetMenuState(GetMenu(a().main), CM_STOP, MF_BYCOMMAND));
        // A folder change sends the new pattern.
        a().s.wildcardSpec = "*.bmp";
        // OK with a folder name in the field changes into that folder and keeps the dialog open,
        // so Cancel is still needed to end it.
        testkit::set_item_text(dlg, edt1, "sub");
        testkit::press_button(dlg, IDOK);
        EXPECT_EQ(std::vector<std::string>{pics.path() + "sub/y.bmp"}, paths(a().browser));
        EXPECT_EQ("Tessary32 1.4 - [" + pics.path() + "sub/*.bmp]", title());
        testkit::press_button(dlg, IDCANCEL);
    });
    start({}, {"PathDlgAfterStart=1", "CurrPath=" + folder()});
    // Zero after a closed file dialog means it was cancelled and did not fail.
    EXPECT_EQ(0u, CommDlgExtendedError());
    // Fatal, because the next line reads the first record.
    ASSERT_EQ(1u, dialogs.record().size());
    EXPECT_EQ("Choose Path", dialogs.record()[0].caption);
    // Cancel does not undo the folder change made while the dialog was open.
    EXPECT_EQ(pics.path() + "sub", a().s.currPath);
}

TEST_F(DialogsTest, ExportModeChangesOnlyTheExportSettings) {
    pictures(2, 16, 12);
    testkit::TempFolder out;
    std::string outFolder = out.path().substr(0, out.path().size() - 1);
    // Source and export folder differ, and so do the two file types later, so a value written to
    // the wrong setting would show.
    HWND main = start(pics.path(), {"CurrPath=" + folder(), "CurrExportPath=" + outFolder, "WildcardSpec=*.bmp"});
    loadAll(a().browser);
    dialogs.then([&](HWND dlg) {
        char caption[128] = {};
        GetWindowText(dlg, caption, sizeof caption);
        EXPECT_EQ("Export selected File(s) ...", std::string(caption));
        EXPECT_TRUE(IsWindowVisible(GetDlgItem(dlg, 1047)));
        EXPECT_EQ("Export", testkit::item_text(dlg, 1047));
        tt::chooseType(dlg, "*.gif");
        EXPECT_EQ("*.gif", ExportType());
        EXPECT_EQ(outFolder, ExportFolder());
        EXPECT_EQ(outFolder, a().s.currExportPath);
        // Choosing *.gif for the export must leave the browser's own wildcard as it was.
        EXPECT_EQ("*.bmp", a().s.wildcardSpec);
        testkit::press_button(dlg, IDCANCEL);
    });
    // SendMessage returns once the export dialog has closed, so its record is complete when it is
    // counted.
    SendMessage(main, WM_COMMAND, CM_EXPORT, 0);
    EXPECT_EQ(1u, dialogs.record().size());
}

// F1 in each dialog opens the help at the dialog's topic, over the dialog:
// the dialogs of templates, the file dialogs and the format dialog of an export.
TEST_F(DialogsTest, F1InEachDialogOpensTheHelpAtItsTopic) {
    // The folder is declared before the scope that points to it, so on the way out the redirection
    // ends first and the folder is deleted after that.
    testkit::TempFolder program;
    testkit::FolderScope programScope(testkit::FolderScope::Program, program.path());
    // The real help file is copied byte by byte into the temporary program folder, which makes the
    // path expected below predictable.
    std::ifstream in(TESKARD_HELP_FILE, std::ios::binary);
    program.write("teskard.html", std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
    pictures(2, 16, 12);
    testkit::TempFolder out;
    HWND main = start(pics.path(), {"CurrPath=" + folder(), "CurrExportPath=" + out.path().substr(0, out.path().size() - 1)});
    loadAll(a().browser);
    struct Case {
        UINT command;
        const char* caption;  // the dialog's; null for a file dialog of the desktop's kind
        const char* topic;
    };
    // One row per command. A caption selects the scripted dialog and is compared with the title
    // found; null selects the scripted file dialog, where only the help is checked.
    const Case cases[] = {
        {CM_CHOOSEPATH, "Choose Path", "choosepath"},
        {CM_EXPORT, "Export selected File(s) ...", "export"},
        {CM_THUMBS_BMP + 1, "GIF-export", "export"},  // Create Thumbnails > GIF
        {CM_THUMBSIZE, "Size", "options"},
        {CM_DIAOPEN, nullptr, "diashow"},
        {CM_DIASAVEAS, nullptr, "diashow"},
        {CM_DIAPLAY, "Play Diashow", "diashow"},
        {CM_ABOUT, "About Tessary", "help"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption ? c.caption : "a file dialog");
        win32::testing::HelpViewer shown;
        std::string caption;
        // Only while it lives do file dialogs ask it (Choose Path's among them).
        std::optional<testkit::ScriptedCommonDialogs> files;
        if (c.caption) {
            dialogs.then([&](HWND dlg) {
                char text[128] = {};
                GetWindowText(dlg, text, sizeof text);
                caption = text;
                win32::help_key(dlg);  // as F1 in it
                // The viewer's state is copied while the dialog is still open, and the checks
                // after the command work on that copy.
                shown = win32::testing::help_viewer();
                // Without this the modal dialog would stay open and the SendMessage below would
                // not return.
                EndDialog(dlg, 0);
            });
        } else {
            files.emplace();
            files->in_file_dialog([&] {
                      // No dialog handle is at hand in this callback, so the help key is sent with
                      // null and the topic has to be found without it.
                      win32::help_key(nullptr);
                      shown = win32::testing::help_viewer();
                  })
                .cancel_file();
        }
        SendMessage(main, WM_COMMAND, c.command, 0);
        if (c.caption) {
            EXPECT_EQ(caption, c.caption);
        }
        EXPECT_TRUE(shown.shown);
        EXPECT_EQ(shown.file, program.path() + "teskard.html");
        EXPECT_EQ(shown.topic, c.topic);
        // Closes this round's help, so the next case cannot pass on a viewer left from the one
        // before.
        win32::testing::close_help_viewers();
    }
}

TEST_F(DialogsTest, SplitFilterString) {
    char text[] = "a|b|";
    SplitFilterString(text, '|');
    // Compares all five bytes, since a string comparison would stop at the first zero. The last
    // separator and the string's own terminator form the double zero that ends a filter list.
    EXPECT_EQ(0, std::memcmp(text, "a\0b\0\0", 5));
}

TEST_F(DialogsTest, SizeDialogTable) {
    testkit::RecordedBeeps beeps;
    pictures(1, 16, 12);
    HWND main = start(pics.path(), {"CurrPath=" + folder()});
    // Each call runs a new size dialog through its steps, so no text carries over from the case
    // before.
    auto drive = [&](std::vector<testkit::DriverStep> steps) {
        return testkit::drive_dialog(GetModuleHandle(nullptr), MAKEINTRESOURCE(IDD_SIZE), main, SizeDlgProc, 0, steps);
    };
    // Leaving the width proposes three quarters of it.
    testkit::DriverResult r = drive({testkit::text_step(IDC_WIDTH, "160"), testkit::click_step(IDC_HEIGHT)});
    EXPECT_EQ("120", r.texts[IDC_HEIGHT]);
    struct Case {
        const char* width;
        const char* height;
        // The cases sit on the limits: width 16 passes and 15 does not, 999 passes as a height and
        // 1000 fails as a width. Blanks around a number are accepted, while letters, an empty
        // field and a tail as in "12a" are refused. " 16 " with 999 also shows that a typed height
        // wins over the proposed 12.
        bool ok;
    } cases[] = {{"160", "120", true}, {" 16 ", "999", true}, {"15", "60", false}, {"1000", "60", false},
                 {"abc", "60", false},  {"", "60", false},     {"80", "12a", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        beeps.clear();
        r = drive({testkit::text_step(IDC_WIDTH, c.width), testkit::text_step(IDC_HEIGHT, c.height),
                   testkit::click_step(IDOK)});
        // A refused OK beeps once and leaves the dialog open; an accepted one ends it silently.
        EXPECT_EQ(c.ok, r.ended);
        EXPECT_EQ(c.ok ? 0u : 1u, beeps.beeps().size());
        if (c.ok) {
            EXPECT_EQ(1, r.value);
            // atoi skips leading blanks and stops at the trailing one, so " 16 " is compared as
            // 16.
            EXPECT_EQ(std::atoi(c.width), a().s.tmbCx);
            EXPECT_EQ(std::atoi(c.height), a().s.tmbCy);
            EXPECT_EQ(a().s.tmbCx, a().browser->retThumbCx());
        }
    }
    // Refresh Thumbnails: the on-disk size follows and the folder reloads.
    a().browser->removeAllThumbnail();
    r = drive({testkit::text_step(IDC_WIDTH, "100"), testkit::text_step(IDC_HEIGHT, "75"),
               testkit::check_step(IDC_REFRESHTHUMBS, BST_CHECKED), testkit::click_step(IDOK)});
    EXPECT_EQ(100, a().s.tmbDiscCx);
    EXPECT_EQ(75, a().s.tmbDiscCy);
    EXPECT_EQ(1, a().browser->retNSlides());
    a().browser->removeAllThumbnail();
    // The same steps without the check box: the on-disk size stays at 100 and the emptied browser
    // stays empty.
    r = drive({testkit::text_step(IDC_WIDTH, "90"), testkit::text_step(IDC_HEIGHT, "70"), testkit::click_step(IDOK)});
    EXPECT_EQ(100, a().s.tmbDiscCx);
    EXPECT_EQ(0, a().browser->retNSlides());
}

TEST_F(DialogsTest, NoteAboutAndHelp) {
    HWND main = start();
    // The dialog procedures are run straight from their templates, without going through a menu
    // command.
    testkit::DriverResult r = testkit::drive_dialog(GetModuleHandle(nullptr), MAKEINTRESOURCE(IDD_IMPORTANT), main,
                                                    ImportantDlgProc, 0,
                                                    {testkit::check_step(IDC_SHOWALWAYS, BST_UNCHECKED),
                                                     testkit::click_step(IDOK)});
    EXPECT_EQ(0, r.value);
    // Untouched, the box gives 1, so it starts checked although the run before had cleared it.
    r = testkit::drive_dialog(GetModuleHandle(nullptr), MAKEINTRESOURCE(IDD_IMPORTANT), main, ImportantDlgProc, 0,
                              {testkit::click_step(IDOK)});
    EXPECT_EQ(1, r.value);
    r = testkit::drive_dialog(GetModuleHandle(nullptr), MAKEINTRESOURCE(IDD_ABOUT), main, AboutDlgProc, 0,
                              {testkit::click_step(IDOK)});
    // The about box ends with 0, so the end of the dialog is checked separately from its value.
    EXPECT_TRUE(r.ended);
    EXPECT_EQ(0, r.value);
    r = testkit::drive_dialog(GetModuleHandle(nullptr), MAKEINTRESOURCE(IDD_HELP), main, HelpDlgProc, 0,
                              {testkit::click_step(IDOK)});
    EXPECT_EQ(1, r.value);
}

}  // namespace
