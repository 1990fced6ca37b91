/*
 * Checks version data at two levels: TProjectRCVersion read directly, and the about dialog that
 * shows the same strings. RunAbout queues a script before it executes the dialog; the script
 * copies the controls into a Shown and presses OK, and the tests compare that copy once the dialog
 * has gone. Hiding the version data is a switch of the win32 layer and not of one object, so a
 * test that turns it on turns it off again. The picture test needs no window and reads the bitmap
 * resource from the program module.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "about.h"
#include "helpers.h"
#include "testkit/window_scripts.h"
#include "win32/window_resources.h"

namespace {

using limnery_test::Program;

TEST(VersionText, SwapPutsTheLanguageInTheUpperHalf) {
    // The 16-bit halves trade places: 04E4|0409 becomes 0409|04E4, the order in which the query
    // path below spells the table's name. Swapping twice gives the input back.
    EXPECT_EQ(SwapTranslation(0x04E40409u), 0x040904E4u);
    EXPECT_EQ(SwapTranslation(SwapTranslation(0x12345678u)), 0x12345678u);
}

class Version : public Program {};

TEST_F(Version, TheProgramsOwnTable) {
    Start();
    // Another constructor takes a file path, so the cast settles that the module one is meant.
    TProjectRCVersion data(static_cast<TModule*>(nullptr));
    ASSERT_NE(data.Translation, nullptr);
    EXPECT_EQ(*data.Translation, 0x040904E4u);
    // Compared without case, so the hex digits of the table name may come in either case.
    EXPECT_STRCASEEQ(data.Query("ProductName").c_str(), "\\StringFileInfo\\040904E4\\ProductName");
    const char* text = nullptr;
    ASSERT_TRUE(data.GetProductName(text));
    EXPECT_STREQ(text, "Limnery");
    ASSERT_TRUE(data.GetProductVersion(text));
    EXPECT_STREQ(text, "0.41");
    ASSERT_TRUE(data.GetCopyright(text));
    EXPECT_GT(std::strlen(text), 0u);
    text = nullptr;
    EXPECT_FALSE(data.GetSpecialBuild(text));
    EXPECT_EQ(text, nullptr);
}

TEST_F(Version, NoVersionDataAnswersFalseEverywhere) {
    Start();
    // Hidden only while the constructor runs. The getters are called with the data visible again,
    // so their false answers must come from what the constructor found.
    win32::set_version_info_hidden(true);
    TProjectRCVersion data(static_cast<TModule*>(nullptr));
    win32::set_version_info_hidden(false);
    const char* text = nullptr;
    EXPECT_EQ(data.VersionData, nullptr);
    EXPECT_FALSE(data.GetProductName(text));
    EXPECT_FALSE(data.GetProductVersion(text));
    EXPECT_FALSE(data.GetCopyright(text));
    EXPECT_FALSE(data.GetSpecialBuild(text));
}

TEST_F(Version, AMissingStringIsFalseTheOthersStay) {
    HMODULE m = win32::register_module("partial");
    win32::VersionInfo v;
    // Registered under the bare file name but opened below with a folder in front, and it still
    // has to be found.
    v.file = "partial.exe";
    v.strings = {{"ProductName", "Teil"}, {"SpecialBuild", "Probe"}};
    win32::register_version(m, v);
    TProjectRCVersion data("/opt/partial.exe");
    const char* text = nullptr;
    EXPECT_TRUE(data.GetProductName(text));
    EXPECT_STREQ(text, "Teil");
    EXPECT_FALSE(data.GetProductVersion(text));
    EXPECT_FALSE(data.GetCopyright(text));
    EXPECT_TRUE(data.GetSpecialBuild(text));
    EXPECT_STREQ(text, "Probe");
}

struct Shown {
    std::string caption, version, legal, special;
    LONG_PTR pictureStyle = 0;
    POINT pictureAt{};
    SIZE pictureSize{};
};

Shown RunAbout(TWindow* parent) {
    Shown shown;
    testkit::ScriptedDialogs dialogs;
    // The script is queued before the dialog object exists, so it captures this pointer by
    // reference; it must be set before Execute runs the script.
    TLimneryAboutDlg* about = nullptr;
    dialogs.then([&](HWND dlg) {
        char caption[64] = {};
        ::GetWindowText(dlg, caption, sizeof caption);
        shown.caption = caption;
        shown.version = testkit::item_text(dlg, 22001);
        shown.legal = testkit::item_text(dlg, 22002);
        shown.special = testkit::item_text(dlg, 22003);
        if (about->Picture) {
            HWND p = about->Picture->GetHandle();
            shown.pictureStyle = ::GetWindowLong(p, GWL_STYLE);
            RECT r{};
            ::GetWindowRect(p, &r);
            // GetWindowRect answers in screen coordinates. The corner is converted to the dialog's
            // client area, so the expected 4, 4 holds wherever the dialog stands; the size is a
            // difference and needs no conversion.
            shown.pictureAt = {r.left, r.top};
            ::ScreenToClient(dlg, &shown.pictureAt);
            shown.pictureSize = {r.right - r.left, r.bottom - r.top};
        }
        // Ends the modal loop; Execute then returns IDOK.
        testkit::press_button(dlg, IDOK);
    });
    TLimneryAboutDlg dlg(parent, 22000, nullptr);
    about = &dlg;
    EXPECT_EQ(dlg.Execute(), IDOK);
    return shown;
}

TEST_F(Version, TheAboutBoxShowsNameVersionAndLegalLine) {
    Start();
    const Shown shown = RunAbout(App->MainWindow);
    EXPECT_EQ(shown.caption, "Info über Limnery");
    EXPECT_EQ(shown.version, "Limnery Version 0.41");
    const char* legal = nullptr;
    TProjectRCVersion data(static_cast<TModule*>(nullptr));
    ASSERT_TRUE(data.GetCopyright(legal));
    EXPECT_EQ(shown.legal, legal);
    EXPECT_EQ(shown.special, "");
    // The low bits hold the type of the static control as a number, so they are masked before
    // comparing; SS_SUNKEN lies outside the mask.
    EXPECT_EQ(shown.pictureStyle & SS_TYPEMASK, SS_BITMAP);
    EXPECT_TRUE(shown.pictureStyle & SS_SUNKEN);
    EXPECT_EQ(shown.pictureAt.x, 4);
    EXPECT_EQ(shown.pictureAt.y, 4);
    EXPECT_EQ(shown.pictureSize.cx, 80);
    EXPECT_EQ(shown.pictureSize.cy, 80);
}

TEST_F(Version, WithoutVersionDataTheLinesStayAsTheDialogHasThem) {
    Start();
    // Stays hidden until the dialog has closed, unlike in the test of the getters.
    win32::set_version_info_hidden(true);
    const Shown shown = RunAbout(App->MainWindow);
    win32::set_version_info_hidden(false);
    EXPECT_EQ(shown.version, "Version");
    EXPECT_EQ(shown.legal, "");
    EXPECT_EQ(shown.special, "");
}

TEST_F(Version, TheHelpMenuItemOpensTheBox) {
    Start();
    testkit::ScriptedDialogs dialogs;
    std::string version;
    dialogs.then([&](HWND dlg) {
        version = testkit::item_text(dlg, 22001);
        testkit::press_button(dlg, IDOK);
    });
    App->MainWindow->SendMessage(WM_COMMAND, 2009, 0);
    testkit::pump();
    EXPECT_EQ(version, "Limnery Version 0.41");
    ASSERT_EQ(dialogs.record().size(), 1u);
}

TEST(AboutPicture, BitmapTwoIsSixtyFourSquareAtTwentyFourBits) {
    // No fixture starts the program here, so the resources are registered by hand before
    // FindResource looks for them.
    limnery::RegisterAboutResources();
    HRSRC res = ::FindResource(win32::program_module(), MAKEINTRESOURCE(2), RT_BITMAP);
    ASSERT_NE(res, nullptr);
    const auto* info = static_cast<const BITMAPINFOHEADER*>(::LockResource(::LoadResource(win32::program_module(), res)));
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->biWidth, 64);
    EXPECT_EQ(info->biHeight, 64);
    EXPECT_EQ(info->biBitCount, 24);
}

}  // namespace
