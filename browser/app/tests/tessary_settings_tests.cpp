// The settings file: defaults, the bytes written, keys kept whole, sizes
// outside their range, the derived paths.
#include <sys/stat.h>

#include "tessary_fixture.h"
#include "testkit/hostile_files.h"
#include "win32/profile.h"
#include "win32/registry.h"

namespace {

using tt::TessaryTest;

// Moves settings between TESKARD.INI in the start folder, the shared a().s and the registry store,
// and checks each direction. A test puts known bytes in the file through dir, loads them and
// compares the fields; the save tests also compare what was written back. A window passed to a
// save supplies the stored rectangle, while the other values come from a().s, so a load or
// assignments must come first.
class SettingsTest : public TessaryTest {};

TEST_F(SettingsTest, MissingFileGivesDefaults) {
    ASSERT_TRUE(tessary::LoadSettings(nullptr));
    const tessary::Settings& s = a().s;
    // TempFolder paths end in a separator and the stored folders do not, so the last character is
    // cut before comparing.
    std::string homeFolder = home.path().substr(0, home.path().size() - 1);
    EXPECT_EQ(0, s.wndLeft);
    EXPECT_EQ(0, s.wndTop);
    EXPECT_EQ(630, s.wndRight);
    EXPECT_EQ(310, s.wndBottom);
    EXPECT_EQ(0, s.alwaysOnTop);
    EXPECT_EQ(80, s.tmbCx);
    EXPECT_EQ(60, s.tmbCy);
    EXPECT_EQ(80, s.tmbDiscCx);
    EXPECT_EQ(60, s.tmbDiscCy);
    EXPECT_EQ(1, s.enableFileName);
    EXPECT_EQ(1, s.pathDlgAfterStart);
    EXPECT_EQ(0, s.showStreched);
    EXPECT_EQ("*.bmp", s.wildcardSpec);
    EXPECT_EQ(homeFolder, s.currPath);
    EXPECT_EQ(homeFolder, s.currExportPath);
    EXPECT_EQ(1, s.importantMsg);
    EXPECT_EQ(dir.path() + "TESKARD.INI", a().iniPath);
    EXPECT_EQ(dir.path() + "TEMP", a().thumbFolder);
}

TEST_F(SettingsTest, FreshFileHoldsTheSixteenKeysInOrder) {
    HWND w = CreateWindow("STATIC", "", WS_POPUP, 10, 20, 300, 200, nullptr, nullptr, nullptr, nullptr);
    tessary::LoadSettings(w);
    // Both paths are replaced because their defaults depend on the temporary home folder, which
    // would make the expected bytes vary.
    a().s.currPath = "/p";
    a().s.currExportPath = "/e";
    tessary::SaveSettings(w);
    DestroyWindow(w);
    EXPECT_EQ("[Settings]\r\nWndLeft=10\r\nWndTop=20\r\nWndRight=310\r\nWndBottom=220\r\nAlwaysOnTop=0\r\n"
              "TmbCx=80\r\nTmbCy=60\r\nTmbDiscCx=80\r\nTmbDiscCy=60\r\nEnableFileName=1\r\nPathDlgAfterStart=1\r\n"
              "ShowStreched=0\r\nWildcardSpec=*.bmp\r\nCurrPath=/p\r\nCurrExportPath=/e\r\nImportantMsg=1\r\n",
              dir.read("TESKARD.INI"));
}

TEST_F(SettingsTest, ExistingFileKeepsItsOtherSectionsCommentsAndOrder) {
    dir.write("TESKARD.INI", "; mine\r\n[Thumbnails]\r\nNItem=1\r\n0=/x/*.gif\r\n[Settings]\r\nTmbCy=70\r\n"
                             "Other=keep\r\nTmbCx=90\r\n");
    HWND w = CreateWindow("STATIC", "", WS_POPUP, 0, 0, 100, 50, nullptr, nullptr, nullptr, nullptr);
    tessary::LoadSettings(w);
    EXPECT_EQ(90, a().s.tmbCx);
    EXPECT_EQ(70, a().s.tmbCy);
    tessary::SaveSettings(w);
    DestroyWindow(w);
    std::string t = dir.read("TESKARD.INI");
    // Offset 0 makes this a prefix check: TmbCy stays ahead of TmbCx, the unknown key Other
    // survives, and WndLeft, absent before, is added after the section's existing keys.
    EXPECT_EQ(0u, t.find("; mine\r\n[Thumbnails]\r\nNItem=1\r\n0=/x/*.gif\r\n[Settings]\r\nTmbCy=70\r\nOther=keep\r\n"
                         "TmbCx=90\r\nWndLeft=0\r\n"))
        << t;
}


// A settings file in UTF-16 is read, and after a quit still UTF-16 with the
// new values; one of random bytes is read as missing and left as it was.
TEST_F(SettingsTest, Utf16FilesAreReadAndKeptAndNoiseIsLeftAlone) {
    for (bool bigEndian : {false, true}) {
        SCOPED_TRACE(bigEndian ? "big-endian" : "little-endian");
        dir.write("TESKARD.INI", testkit::utf16_text("[Settings]\r\nWndLeft=40\r\nWndTop=30\r\nWndRight=440\r\nWndBottom=330\r\n"
                                       "TmbCx=96\r\nImportantMsg=0\r\nCurrPath=/bilder\r\n",
                                       bigEndian));
        HWND w = CreateWindow("STATIC", "", WS_POPUP, 10, 20, 300, 200, nullptr, nullptr, nullptr, nullptr);
        tessary::LoadSettings(w);
        EXPECT_EQ(40, a().s.wndLeft);
        EXPECT_EQ(330, a().s.wndBottom);
        EXPECT_EQ(96, a().s.tmbCx);
        EXPECT_EQ(0, a().s.importantMsg);
        EXPECT_EQ("/bilder", a().s.currPath);
        a().s.currExportPath = "/e";
        tessary::SaveSettings(w);
        DestroyWindow(w);
        // The file said 40 and 330, yet 10 and 220 are written: the save takes the rectangle from
        // the window, and the load did not move it. Keys already present keep their places;
        // missing ones follow in the order of a fresh file.
        EXPECT_EQ(testkit::utf16_text("[Settings]\r\nWndLeft=10\r\nWndTop=20\r\nWndRight=310\r\nWndBottom=220\r\nTmbCx=96\r\n"
                        "ImportantMsg=0\r\nCurrPath=/bilder\r\nAlwaysOnTop=0\r\nTmbCy=60\r\nTmbDiscCx=80\r\n"
                        "TmbDiscCy=60\r\nEnableFileName=1\r\nPathDlgAfterStart=1\r\nShowStreched=0\r\n"
                        "WildcardSpec=*.bmp\r\nCurrExportPath=/e\r\n",
                        bigEndian),
                  dir.read("TESKARD.INI"));
    }
    const std::string noise = testkit::noise_bytes(342, 342);
    dir.write("TESKARD.INI", noise);
    HWND w = CreateWindow("STATIC", "", WS_POPUP, 10, 20, 300, 200, nullptr, nullptr, nullptr, nullptr);
    tessary::LoadSettings(w);
    // The loop left importantMsg at 0, so reading 1 here shows that an unreadable file resets the
    // fields to their defaults instead of keeping earlier values.
    EXPECT_EQ(1, a().s.importantMsg);
    EXPECT_EQ(630, a().s.wndRight);
    tessary::SaveSettings(w);
    DestroyWindow(w);
    EXPECT_EQ(noise, dir.read("TESKARD.INI"));
}

TEST_F(SettingsTest, ValuesAreReadAsTheirLeadingDigitsAndStringsWhole) {
    // With its slash the path is 300 characters, longer than MAX_PATH (260), so a fixed buffer of
    // that size would cut it.
    std::string longPath = "/" + std::string(299, 'p');
    dir.write("TESKARD.INI", tt::iniText({"WndLeft=12abc", "WndTop=abc", "WildcardSpec=*.jpeg;*.jpg",
                                          "CurrPath=" + longPath, "CurrExportPath=/a b/c"}));
    tessary::LoadSettings(nullptr);
    // Reading stops at the first character that is not a digit, so 12abc gives 12; text without a
    // leading digit gives 0.
    EXPECT_EQ(12, a().s.wndLeft);
    EXPECT_EQ(0, a().s.wndTop);
    EXPECT_EQ("*.jpeg;*.jpg", a().s.wildcardSpec);
    EXPECT_EQ(longPath, a().s.currPath);
    EXPECT_EQ("/a b/c", a().s.currExportPath);
}

// Sizes from 16 to 999 are accepted, both ends included. A value outside is replaced by the
// default, not moved to the nearest limit: 15 gives 80, not 16.
TEST_F(SettingsTest, SizesOutsideTheirRangeReadAsDefault) {
    struct Case {
        const char* value;
        int cx;
    } cases[] = {{"15", 80}, {"1000", 80}, {"-3", 80}, {"16", 16}, {"999", 999}, {"120", 120}};
    for (const Case& c : cases) {
        dir.write("TESKARD.INI", tt::iniText({std::string("TmbCx=") + c.value, std::string("TmbDiscCy=") + c.value}));
        tessary::LoadSettings(nullptr);
        EXPECT_EQ(c.cx, a().s.tmbCx) << c.value;
        // TmbDiscCy defaults to 60, so the 80 that marks a default in the table becomes 60 here.
        // This works only while no accepted case in the table is itself 80.
        EXPECT_EQ(c.cx == 80 ? 60 : c.cx, a().s.tmbDiscCy) << c.value;
    }
}

TEST_F(SettingsTest, RootStartFolderGivesRootPaths) {
    testkit::FolderScope root(testkit::FolderScope::Start, "/");
    // Both paths are derived here, so this must run after the start folder changes. The root
    // already ends in a slash, and a second one must not be added.
    tessary::InitIniPath();
    EXPECT_EQ("/TESKARD.INI", a().iniPath);
    EXPECT_EQ("/TEMP", a().thumbFolder);
}

TEST_F(SettingsTest, MinimisedWindowStoresItsNormalRectangle) {
    HWND w = CreateWindow("STATIC", "", WS_OVERLAPPEDWINDOW, 30, 40, 300, 200, nullptr, nullptr, nullptr, nullptr);
    ShowWindow(w, SW_SHOWNORMAL);
    RECT normal;
    // The rectangle is taken before minimising, because afterwards GetWindowRect would report the
    // minimised position.
    GetWindowRect(w, &normal);
    ShowWindow(w, SW_MINIMIZE);
    tessary::LoadSettings(w);
    tessary::SaveSettings(w);
    DestroyWindow(w);
    // A null window makes the fields come from the file, so the checks below see what the save
    // stored.
    tessary::LoadSettings(nullptr);
    EXPECT_EQ(normal.left, a().s.wndLeft);
    EXPECT_EQ(normal.top, a().s.wndTop);
    EXPECT_EQ(normal.right, a().s.wndRight);
    EXPECT_EQ(normal.bottom, a().s.wndBottom);
}

TEST_F(SettingsTest, ThumbnailFolderIsMadeOrRefused) {
    EXPECT_EQ(1, tessary::MakeThumbnailFolder());
    struct stat st {};
    EXPECT_EQ(0, ::stat((dir.path() + "TEMP").c_str(), &st));
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    ::rmdir((dir.path() + "TEMP").c_str());
    // A plain file now holds the name, so the folder cannot be made, and the existing entry must
    // not pass for one.
    dir.write("TEMP", "a file");
    EXPECT_EQ(0, tessary::MakeThumbnailFolder());
}

TEST_F(SettingsTest, RegistryStoreRoundTripsEveryKey) {
    HWND w = CreateWindow("STATIC", "", WS_POPUP, 11, 22, 333, 244, nullptr, nullptr, nullptr, nullptr);
    tessary::LoadSettingsFromRegistry(w);
    // With nothing stored, the registry loader falls back to the current folder.
    EXPECT_EQ(a().currentFolder, a().s.currPath);
    EXPECT_EQ(80, a().s.tmbCx);
    tessary::Settings& s = a().s;
    // Each value set here differs from its default, so a key that is not saved or not read back
    // shows up as a mismatch.
    s.alwaysOnTop = 1;
    s.tmbCx = 120;
    s.tmbCy = 90;
    s.tmbDiscCx = 100;
    s.tmbDiscCy = 75;
    s.enableFileName = 0;
    s.pathDlgAfterStart = 0;
    s.showStreched = 1;
    s.wildcardSpec = "*.jpeg;*.jpg";
    s.currPath = "/a b/" + std::string(300, 'c');
    s.currExportPath = "/e";
    s.importantMsg = 0;
    tessary::Settings written = s;
    tessary::SaveSettingsToRegistry(w);
    DestroyWindow(w);
    // Clearing the fields ensures that the values compared below come from the registry and not
    // from the assignments above.
    a().s = tessary::Settings{};
    tessary::LoadSettingsFromRegistry(nullptr);
    const tessary::Settings& r = a().s;
    EXPECT_EQ(11, r.wndLeft);
    EXPECT_EQ(22, r.wndTop);
    EXPECT_EQ(344, r.wndRight);
    EXPECT_EQ(266, r.wndBottom);
    EXPECT_EQ(written.alwaysOnTop, r.alwaysOnTop);
    EXPECT_EQ(written.tmbCx, r.tmbCx);
    EXPECT_EQ(written.tmbCy, r.tmbCy);
    EXPECT_EQ(written.tmbDiscCx, r.tmbDiscCx);
    EXPECT_EQ(written.tmbDiscCy, r.tmbDiscCy);
    EXPECT_EQ(written.enableFileName, r.enableFileName);
    EXPECT_EQ(written.pathDlgAfterStart, r.pathDlgAfterStart);
    EXPECT_EQ(written.showStreched, r.showStreched);
    EXPECT_EQ(written.wildcardSpec, r.wildcardSpec);
    EXPECT_EQ(written.currPath, r.currPath);
    EXPECT_EQ(written.currExportPath, r.currExportPath);
    EXPECT_EQ(written.importantMsg, r.importantMsg);
    // The window keys are named in lower case first.
    EXPECT_TRUE(win32::registry::read_string("HKEY_CLASSES_ROOT\\Tessary\\Settings\\wndLeft", ""));
}

}  // namespace
