// Start-up, settings, the desktop entry, small commands, the command-line
// batch in process and the built program end to end.
#include <sys/stat.h>
#include <sys/wait.h>

#include <filesystem>

#include "win32/program_texts.h"
#include "helpers.h"
#include "logic.h"
#include "testkit/help_files.h"
#include "testkit/menu_letters.h"
#include "win32/services.h"
#include "win32/window_testing.h"

using namespace qtest;
namespace fs = std::filesystem;

namespace {

using Startup = QuilletTest;

// With no settings stored, the one prompt is the greeting and the fields show their defaults.
// Closing must then write the whole set of values in a fixed order.
TEST_F(Startup, FirstStartGreetsAndCloseWritesEverything) {
    start();
    ASSERT_GE(prompts.count(), 1u);
    EXPECT_EQ(prompts.record()[0].text, quillet::WelcomeText("Quillet V1.3.1"));
    EXPECT_EQ(prompts.record()[0].caption, "Quillet");
    EXPECT_EQ(prompts.count(), 1u);
    EXPECT_EQ(F()->SpinEdit1->Value(), 220);
    EXPECT_EQ(F()->SpinEdit2->Value(), 220);
    EXPECT_TRUE(F()->CheckBox2->Checked());
    EXPECT_FALSE(F()->CheckBox3->Checked());
    EXPECT_TRUE(F()->CheckBox1->Checked());
    EXPECT_TRUE(F()->Visible());
    EXPECT_TRUE(F()->PictureShown);
    EXPECT_EQ(F()->Image2->Width(), 220);
    EXPECT_EQ(F()->Image2->Height(), 220);
    EXPECT_EQ(F()->Image2->Left(), 10);
    EXPECT_EQ(F()->Image2->Top(), 17);
    EXPECT_TRUE(F()->AcceptFiles());
    EXPECT_EQ(F()->Constraints()->MaxWidth(), 1024);
    EXPECT_EQ(F()->Constraints()->MaxHeight(), 768);
    {
        // The version has to be stored before Close(), so that a greeted user is not greeted again
        // even if the run never gets to closing.
        vcl::TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(quillet::kSettingsKey, false));
        EXPECT_EQ(reg.ReadString("Version"), "Quillet V1.3.1");
    }
    F()->Close();
    const std::string ini = settings_text();
    ASSERT_FALSE(ini.empty());
    const char* order[] = {"MaxWidth",         "MaxHeight",        "WidthOn",          "HeightOn",
                           "AutoSaveOn",       "Web_Title",        "Web_Suchstring",   "Web_Beschreibung",
                           "Web_Body-Color",   "Web_Body-Zusatz",  "Web_Table-Spalten", "Web_Table-Zeilen",
                           "Web_Table-Rand",   "Web_Table-Breite", "Web_Table-Einheit", "Web_Table-Spacing",
                           "Web_Table-Padding", "Web_Table-Zusatz", "Web_Table-Farbe",  "Web_LinkText",
                           "Web_LastDirectory", "Web_LastFileName", "JPG-Quality"};
    // Version comes first, and each further name must be found behind the one before it, so last
    // moves forward through the text.
    std::size_t last = ini.find("Version");
    ASSERT_NE(last, std::string::npos);
    for (const char* name : order) {
        // The line break in front and the equals sign behind make only a whole name at the start
        // of a line match, not a part of a longer name or a value.
        const std::size_t at = ini.find(std::string("\n") + name + "=");
        ASSERT_NE(at, std::string::npos) << name;
        EXPECT_GT(at, last) << name;
        last = at;
    }
}

// The changed values travel through the settings written by Close() into the second start.
// CheckBox2 is left alone and shows that an untouched switch comes back as it was.
TEST_F(Startup, SecondStartReadsBackWithoutGreeting) {
    start();
    F()->SpinEdit1->SetValue(300);
    F()->CheckBox3->SetChecked(true);
    F()->CheckBox1->SetChecked(false);
    quillet::JPGQ->SpinEdit1->SetValue(66);
    F()->Close();
    vcl::Application->Reset();
    // The first start has greeted; its prompt must go, or the count of zero below would fail.
    prompts.clear();
    start();
    EXPECT_EQ(prompts.count(), 0u);
    EXPECT_EQ(F()->SpinEdit1->Value(), 300);
    EXPECT_TRUE(F()->CheckBox3->Checked());
    EXPECT_TRUE(F()->CheckBox2->Checked());
    EXPECT_FALSE(F()->CheckBox1->Checked());
    EXPECT_EQ(quillet::JPGQ->SpinEdit1->Value(), 66);
}

// A stored width of 5000 is cut to 851, while 200 is within the range and stays as it is.
TEST_F(Startup, StoredSwitchesAndClampedMaximum) {
    write_setting_int("MaxWidth", 5000);
    write_setting_int("MaxHeight", 200);
    write_setting("WidthOn", "False");
    start();
    EXPECT_FALSE(F()->CheckBox2->Checked());
    EXPECT_FALSE(F()->CheckBox3->Checked());
    EXPECT_EQ(F()->SpinEdit1->Value(), 851);
    EXPECT_EQ(F()->SpinEdit2->Value(), 200);
    // Both off: the ratios alone decide.
    write_jpeg(pics + "a.jpg", 1000, 100);
    F()->OpenPicture(pics + "a.jpg");
    // 1000 / 851 is about 1.18 and 100 / 200 is 0.5, so the width is the tighter side, and FitMode
    // comes out as 1.
    EXPECT_EQ(F()->FitMode, 1);
}

// The text "300" is not converted: reading stops at MaxWidth, which keeps its default of 220.
// AutoSaveOn is read later, so its stored False is never applied and the box stays checked.
TEST_F(Startup, AStringWhereAnIntegerBelongsEndsTheReading) {
    write_setting("MaxWidth", "300");
    write_setting("AutoSaveOn", "False");
    start();
    EXPECT_EQ(F()->SpinEdit1->Value(), 220);
    EXPECT_TRUE(F()->CheckBox1->Checked());
    EXPECT_EQ(prompts.count(), 1u);  // the stored version was not reached: greeting
}

// A missing value or one of the wrong type gives the default of 40; a number outside 1 to 100 is
// moved to the nearer end, so 0 becomes 1 and 500 becomes 100.
TEST_F(Startup, QualityReading) {
    struct Case {
        const char* what;
        int stored;  // -1 nothing, -2 a string
        int shown;
    } cases[] = {{"nothing", -1, 40}, {"75", 75, 75}, {"string", -2, 40}, {"zero", 0, 1}, {"500", 500, 100}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The program of the previous case is cleared before its settings folder is deleted, so
        // that each case starts from its own settings alone.
        vcl::Application->Reset();
        fs::remove_all(tmp.path() + "config");
        fs::create_directories(tmp.path() + "config");
        // The same digits are stored as a string here and as an integer in the "75" case; only the
        // integer may count.
        if (c.stored == -2) write_setting("JPG-Quality", "75");
        else if (c.stored != -1) write_setting_int("JPG-Quality", c.stored);
        start();
        EXPECT_EQ(quillet::JPGQ->SpinEdit1->Value(), c.shown);
        EXPECT_EQ(F()->SaveQuality(), c.shown);  // the window is visible
    }
}

TEST_F(Startup, VersionLabelInfoHintAndHelp) {
    start();
    EXPECT_EQ(F()->VersionText, "Quillet V1.3.1");
    EXPECT_EQ(F()->Version->Caption(), "Quillet V1.3.1");
    const int extent = F()->Version->TextExtent();
    EXPECT_GT(extent, 0);
    // The label's lower end is fixed at 237 and longer text moves its top up: an extent of 80
    // would give a top of 157. Image3 covers the same stretch, so both must move together.
    EXPECT_EQ(F()->Version->Top(), 237 - extent);
    EXPECT_EQ(F()->Image3->Top(), F()->Version->Top());
    EXPECT_EQ(F()->Image3->Height(), extent);
    // "dd.mm.yyyy hh:mm"
    const std::string& d = F()->ProgramDateText;
    ASSERT_EQ(d.size(), 16u) << d;
    for (std::size_t i = 0; i < d.size(); ++i) {
        // want is a pattern for the 16 characters: dots at 2 and 5, a blank at 10, a colon at 13,
        // and '0' standing for any digit elsewhere.
        const char want = i == 2 || i == 5 ? '.' : i == 10 ? ' ' : i == 13 ? ':' : '0';
        if (want == '0')
            EXPECT_TRUE(d[i] >= '0' && d[i] <= '9') << d;
        else
            EXPECT_EQ(d[i], want) << d;
    }
    prompts.clear();
    F()->Image3->Click();
    ASSERT_EQ(prompts.count(), 1u);
    EXPECT_EQ(prompts.last().text, "Quillet V1.3.1\r\rStand:\r" + F()->ProgramDateText);
    // The menu entry has to show a box too, which brings the count from one to two.
    F()->Info1->Click();
    EXPECT_EQ(prompts.count(), 2u);
    // The hint is filled in when the mouse moves over the picture, so it is read only after the
    // move.
    F()->Image2->MouseMove(0, 5, 5);
    EXPECT_EQ(F()->Image2->Hint(), "Vielen Dank, dass Sie \"Quillet V1.3.1\" nutzen.");
    // While the recorder is in scope it notes the help request, so the topic can be checked
    // without a help file.
    vcl::HelpRecorder help;
    F()->Hilfe1->Click();
    ASSERT_EQ(help.requests.size(), 1u);
    EXPECT_EQ(help.requests[0].topic, "hlp_index");
}

TEST_F(Startup, HelpShowsTheHelpFileAtItsIndexTopic) {
    // The expected texts are German, so the language is fixed instead of being taken from the
    // machine that runs the test.
    win32::set_program_language("de");
    // While this object lives, the program's folder is the temporary one, so the help file can be
    // placed there and removed again without touching the real folder.
    testkit::FolderScope program(testkit::FolderScope::Program, tmp.path() + "prog/");
    const std::string page = tmp.write("prog/Quillet.htm", read_bytes(QUILLET_HELP_FILE));
    const testkit::HelpFileCheck check = testkit::check_help_file(page);
    EXPECT_EQ(check.title, "Quillet Hilfe");
    EXPECT_TRUE(check.broken.empty()) << ::testing::PrintToString(check.broken);
    start();
    vcl::Application->SetHelpFile(win32::program_folder() + "Quillet.htm");  // as the program's start sets it
    F()->Hilfe1->Click();
    win32::testing::HelpViewer v = win32::testing::help_viewer();
    EXPECT_TRUE(v.shown);
    EXPECT_EQ(v.title, "Quillet Hilfe");
    EXPECT_EQ(v.file, page);
    EXPECT_EQ(v.topic, "hlp_index");
    EXPECT_EQ(v.top_text, "Quillet – Inhalt");
    // Closed here so that the check at the end, which expects no viewer, speaks only of the second
    // request.
    win32::testing::close_help_viewers();

    // The help file setting still names this path. With the page gone, the same command must
    // report the path in an error box and open nothing.
    fs::remove(page);
    prompts.clear();
    F()->Hilfe1->Click();
    ASSERT_EQ(prompts.count(), 1u);
    EXPECT_EQ(prompts.last().text, "Die Hilfedatei \"" + page + "\" wurde nicht gefunden.");
    EXPECT_EQ(prompts.last().caption, "Fehler");
    EXPECT_FALSE(win32::testing::help_viewer().shown);
    // The language applies to the whole process and would otherwise carry over into the tests that
    // follow.
    win32::set_program_language("");
}

TEST_F(Startup, MenuShortcutsAndEntries) {
    start();
    // Separator lines count as items, so the index of an entry includes the lines above it: item 1
    // is a line and item 2 the quality entry.
    ASSERT_EQ(F()->PopupMenu1->Items()->Count(), 6);
    EXPECT_EQ(F()->PopupMenu1->Items()->Items(0)->Caption(), "&Webseite erstellen");
    EXPECT_EQ(F()->PopupMenu1->Items()->Items(0)->ShortCut(), vcl::TextToShortCut("Ctrl+W"));
    EXPECT_TRUE(F()->PopupMenu1->Items()->Items(1)->IsLine());
    EXPECT_EQ(F()->PopupMenu1->Items()->Items(2)->Caption(), "JPG-Qualität");
    EXPECT_EQ(F()->PopupMenu1->Items()->Items(4)->ShortCut(), vcl::TextToShortCut("F1"));
    EXPECT_EQ(F()->PopupMenu1->Items()->Items(5)->Caption(), "Inf&o...");
}

// Each letter of the popup menu runs one entry.
TEST_F(Startup, EveryMenuLetterIsItsEntrysAlone) {
    start();
    std::vector<std::string> captions;
    for (int i = 0; i < F()->PopupMenu1->Items()->Count(); ++i)
        captions.push_back(F()->PopupMenu1->Items()->Items(i)->Caption());
    // A menu letter is the one behind the & in a caption, such as W in "&Webseite erstellen" or o
    // in "Inf&o...". The result lists letters used more than once and has to be empty.
    EXPECT_EQ(testkit::doubled_letters(captions, "Quillet"), std::vector<std::string>{});
}

// ---- desktop entry -----------------------------------------------------------------------------
class SendTo : public QuilletTest {
protected:
    // The system's folders of programs: none of them holds an installed Quillet.
    void SetUp() override {
        QuilletTest::SetUp();
        fs::create_directories(system());
        // Two folders, separated by a colon as the variable demands. The second is not created, so
        // the search also has to cope with a folder that does not exist.
        setenv("XDG_DATA_DIRS", (system() + ":" + system() + "-other").c_str(), 1);
    }
    void TearDown() override {
        // The variable belongs to the process, so it is removed again to keep later tests from
        // searching these folders.
        unsetenv("XDG_DATA_DIRS");
        QuilletTest::TearDown();
    }
    std::string system() const { return tmp.path() + "system"; }
    // The name differs from quillet.desktop on purpose: by the desktop entry rules, a file in the
    // user's folder replaces one of the same name in the system's folders.
    std::string entry() const { return tmp.path() + "data/applications/quillet-sendto.desktop"; }
};

// With the installed menu entry in one of the system's folders the send-to
// entry stays out of the menus, so that one Quillet shows there; without it
// the send-to entry is the one that shows. Neither names a picture type.
TEST_F(SendTo, HiddenFromTheMenusWhileTheInstalledEntryShowsQuillet) {
    struct Case {
        const char* name;
        std::string installed;  // where the installed entry lies; empty: nowhere
        bool hidden;
    } cases[] = {
        {"not installed", "", false},
        {"installed in the first folder", system() + "/applications/quillet.desktop", true},
        {"installed in the second folder", system() + "-other/applications/quillet.desktop", true},
        {"only another program's entry", system() + "/applications/tskrd32.desktop", false},
        {"not installed again", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the installed entries are cleared between cases. The send-to entry stays, so each
        // case also checks that an existing one is rewritten when its state changes, as in the
        // last case, which has to show it again.
        fs::remove_all(system() + "/applications");
        fs::remove_all(system() + "-other");
        if (!c.installed.empty()) {
            fs::create_directories(fs::path(c.installed).parent_path());
            write_bytes(c.installed, "[Desktop Entry]\nType=Application\nName=Quillet\nExec=quillet %F\n");
        }
        vcl::Application->Reset();
        start();
        const std::string text = read_bytes(entry());
        EXPECT_EQ(quillet::DesktopEntryProgram(text), win32::program_path());
        // Searched with both line breaks, so that only a complete NoDisplay line counts. The
        // parsing function below must come to the same answer as the plain text search.
        EXPECT_EQ(c.hidden, text.find("\nNoDisplay=true\n") != std::string::npos) << text;
        EXPECT_EQ(c.hidden, quillet::DesktopEntryHidden(text));
        EXPECT_EQ(text.find("MimeType="), std::string::npos);
    }
    // A relative folder is not searched (it would be the start folder's).
    fs::create_directories(tmp.path() + "rel/applications");
    write_bytes(tmp.path() + "rel/applications/quillet.desktop", "[Desktop Entry]\n");
    // The same folder is given once as a relative and once as a full path, and only the full path
    // may be found. The last case left no installed entry under system(), so that folder cannot
    // supply a match.
    EXPECT_FALSE(quillet::InstalledMenuEntry("rel:" + system()));
    EXPECT_TRUE(quillet::InstalledMenuEntry("rel:" + tmp.path() + "rel"));
}

// The entry is written when it is missing and then put into three states in turn: current with an
// added line, pointing to another program, and naming picture types. Only the first may be left
// alone.
TEST_F(SendTo, WrittenWhenMissingRewrittenWhenStaleKeptWhenCurrent) {
    start();
    const std::string program = win32::program_path();
    ASSERT_TRUE(fs::exists(entry()));
    const std::string text = read_bytes(entry());
    EXPECT_EQ(quillet::DesktopEntryProgram(text), program);
    EXPECT_NE(text.find("Comment=Direktaufruf von Quillet\n"), std::string::npos);
    EXPECT_EQ(text.find("MimeType="), std::string::npos);
    EXPECT_FALSE(fs::exists(tmp.path() + "data/applications/quillet.desktop"));  // the menu entry's id
    // Matching: untouched, same bytes and time.
    write_bytes(entry(), text + "X-Mine=1\n");
    // The added line would be lost in a rewrite, and the unchanged time shows that the file was
    // not even written again with the same bytes.
    const auto before = fs::last_write_time(entry());
    vcl::Application->Reset();
    start();
    EXPECT_EQ(read_bytes(entry()), text + "X-Mine=1\n");
    EXPECT_EQ(fs::last_write_time(entry()), before);
    // Another program: rewritten.
    write_bytes(entry(), "[Desktop Entry]\nExec=\"/old/place/quillet\" %F\n");
    vcl::Application->Reset();
    start();
    EXPECT_EQ(quillet::DesktopEntryProgram(read_bytes(entry())), program);
    // This program, as an earlier version wrote it with picture types: rewritten without them.
    write_bytes(entry(), text + "MimeType=image/jpeg;image/gif;\n");
    vcl::Application->Reset();
    start();
    // The program path matches here, so the picture types alone must trigger the rewrite, and the
    // result must equal the first text byte for byte.
    EXPECT_EQ(read_bytes(entry()), text);
}

TEST_F(SendTo, SkippedWithoutFolderOrOnOtherDrives) {
    for (UINT type : {DRIVE_CDROM, DRIVE_REMOVABLE, DRIVE_REMOTE}) {
        // The faked type of "/" applies for one pass only. As no pass may write the entry, a file
        // left by an earlier one would also fail the later checks.
        testkit::FakeDrives d;
        d.set("/", type);
        vcl::Application->Reset();
        start();
        EXPECT_FALSE(fs::exists(entry())) << type;
    }
}

// A new user has no applications folder (nor a data folder): both are made
// as the user's umask says, and the entry goes into them.
TEST_F(SendTo, MissingFoldersAreMadeWithTheUsersUmask) {
    // The expected mode is 0777 without the bits of the umask: 022 leaves 0755, 077 leaves 0700
    // and 027 leaves 0750.
    struct Case {
        mode_t umask;
        fs::perms mode;
    } cases[] = {{022, fs::perms(0755)}, {077, fs::perms(0700)}, {027, fs::perms(0750)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.umask);
        fs::remove_all(tmp.path() + "data");
        // The umask is process-wide, so it is changed only around the start and put back before a
        // failing ASSERT could leave the test.
        const mode_t old = ::umask(c.umask);
        vcl::Application->Reset();
        start();
        ::umask(old);
        ASSERT_TRUE(fs::exists(entry()));
        EXPECT_EQ(quillet::DesktopEntryProgram(read_bytes(entry())), win32::program_path());
        for (const char* folder : {"data", "data/applications"})
            EXPECT_EQ(fs::status(tmp.path() + folder).permissions() & fs::perms::mask, c.mode) << folder;
    }
}

// A relative XDG_DATA_HOME is no data folder: the entry goes below the home
// folder, and nothing is made in the folder the program was started in.
TEST_F(SendTo, RelativeDataHomeMakesNothingInTheStartFolder) {
    fs::create_directories(tmp.path() + "start");
    fs::create_directories(tmp.path() + "home");
    const char* old_home = std::getenv("HOME");
    // Copied at once, because the setenv call below may invalidate the pointer that getenv
    // returned.
    const std::string saved_home = old_home ? old_home : "";
    setenv("HOME", (tmp.path() + "home").c_str(), 1);
    setenv("XDG_DATA_HOME", "data", 1);  // the fixture sets it again for the next test
    std::error_code ec;
    const fs::path before = fs::current_path(ec);  // empty when an earlier test removed it
    fs::current_path(tmp.path() + "start");
    vcl::Application->Reset();
    start();
    // The old folder is restored before the checks, so that a failure does not leave later tests
    // in a folder about to be removed. The error code keeps a failed change from throwing.
    fs::current_path(before.empty() ? fs::temp_directory_path() : before, ec);
    if (old_home) setenv("HOME", saved_home.c_str(), 1);
    else unsetenv("HOME");
    // Taken literally, the relative value would have made start/data, so the start folder must
    // still be empty.
    EXPECT_TRUE(fs::is_empty(tmp.path() + "start"));
    EXPECT_TRUE(fs::exists(tmp.path() + "home/.local/share/applications/quillet-sendto.desktop"));
}

// ---- the batch in process ---------------------------------------------------------------------
class Batch : public QuilletTest {
protected:
    // Seven arguments stand for five files, because names with blanks arrive in pieces: "my" and
    // "pic.gif" belong together, as do "Meine" and "Bilder.bmp". Of the five, missing.jpg does not
    // exist and notes.txt is no picture.
    std::vector<std::string> make_fixture() {
        write_jpeg(pics + "a.jpg", 400, 300);
        write_gif(pics + "my pic.gif", 100, 50);
        // A folder named like the first piece of "Meine Bilder.bmp": that the piece exists by
        // itself must not stop it from being joined with the next.
        fs::create_directories(pics + "Meine");
        write_bmp(pics + "Meine Bilder.bmp", 300, 300);
        write_bytes(pics + "notes.txt", "notes");
        return {pics + "a.jpg", pics + "my", "pic.gif", pics + "Meine", "Bilder.bmp", pics + "missing.jpg",
                pics + "notes.txt"};
    }
};

TEST_F(Batch, SavesBesideTheSourcesAndEnds) {
    const auto args = make_fixture();
    start(args);
    EXPECT_TRUE(vcl::Application->Terminated());
    EXPECT_FALSE(F()->Visible());
    // 400x300 shrinks to a width of 220 with a height of 300 * 220 / 400 = 165. Smaller pictures
    // are enlarged in the same way: 100x50 becomes 220x110.
    EXPECT_EQ(picture_size(pics + "a_(220x165).jpg"), std::make_pair(220, 165));
    EXPECT_EQ(picture_size(pics + "my pic_(220x110).jpg"), std::make_pair(220, 110));
    EXPECT_EQ(picture_size(pics + "Meine Bilder_(220x220).jpg"), std::make_pair(220, 220));
    const auto b = boxes();
    ASSERT_EQ(b.size(), 1u);
    EXPECT_EQ(b[0], "Vorgang abgeschlossen\r\rEs wurden 3 von 5 Dateien Umgewandelt.\rEs traten 2 Fehler auf.");
}

TEST_F(Batch, QualityFromTheRegistry) {
    write_jpeg(pics + "a.jpg", 400, 300);
    write_setting_int("JPG-Quality", 75);
    start({pics + "a.jpg"});
    const std::string out = read_bytes(pics + "a_(220x165).jpg");
    ASSERT_FALSE(out.empty());
    // The quantization tables follow from the quality and not from the picture, so a plain one of
    // 8x8 will do as the reference.
    const auto ref = vcl::EncodeJpeg(solid(8, 8), 75);
    // Same DQT bytes as libjpeg gives for 75: compare the first table's position-independent bytes.
    const std::string r(ref.begin(), ref.end());
    // 69 bytes from the marker on: two for the marker, two for the length, one for the table's
    // number and precision, and 64 entries.
    const auto dqt = [](const std::string& j) { return j.substr(j.find("\xFF\xDB"), 69); };
    EXPECT_EQ(dqt(out), dqt(r));
}

// The same arguments only open pictures here. The two bad files at the end neither replace the
// last good picture nor bring up a box, and the window stays open for the user.
TEST_F(Batch, WithoutAutomaticSavingShowsTheLastPicture) {
    write_setting_int("MaxWidth", 220);
    write_setting_int("MaxHeight", 220);
    write_setting("AutoSaveOn", "False");
    const auto args = make_fixture();
    start(args);
    EXPECT_FALSE(vcl::Application->Terminated());
    EXPECT_TRUE(F()->Visible());
    EXPECT_EQ(F()->OpenPictureDialog1->FileName(), pics + "Meine Bilder.bmp");
    EXPECT_FALSE(fs::exists(pics + "a_(220x165).jpg"));
    EXPECT_TRUE(boxes().empty());
}

// ---- the built program --------------------------------------------------------------------------
std::string quoted(const std::string& s) {
    std::string q = "'";
    for (char c : s) {
        // Nothing is special inside single quotes except the quote itself, so it closes the
        // string, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
        if (c == '\'') q += "'\\''";
        else q += c;
    }
    return q + "'";
}

TEST_F(Batch, ProgramEndToEnd) {
    const std::string binary = QUILLET_BINARY;
    if (binary.empty() || !fs::exists(binary)) GTEST_SKIP() << "program not built";
    const auto args = make_fixture();
    const std::string answers = tmp.path() + "prompts.txt";
    std::string cmd = "env QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME=" + quoted(tmp.path() + "config") +
                      " XDG_DATA_HOME=" + quoted(tmp.path() + "data") + " XDG_RUNTIME_DIR=" +
                      quoted(tmp.path() + "run") + " VCL_TEST_PROMPTS=" + quoted(answers) +
                      " QUILLET_INSTANCE=e2e timeout 60 " + quoted(binary);
    // Each argument is quoted by itself, so the pieces of a name with blanks still reach the
    // program as separate arguments.
    for (const auto& a : args) cmd += " " + quoted(a);
    cmd += " >/dev/null 2>&1";
    const int status = std::system(cmd.c_str());
    // The shell passes on the status of its last command, and timeout that of the program. A
    // program that hangs is stopped after 60 seconds and then fails the check for 1.
    ASSERT_TRUE(WIFEXITED(status));
    // The status tells that something failed, not how often: it is 1 with two failures as well.
    EXPECT_EQ(WEXITSTATUS(status), 1);  // two of the five failed
    EXPECT_EQ(picture_size(pics + "a_(220x165).jpg"), std::make_pair(220, 165));
    EXPECT_EQ(picture_size(pics + "my pic_(220x110).jpg"), std::make_pair(220, 110));
    EXPECT_EQ(picture_size(pics + "Meine Bilder_(220x220).jpg"), std::make_pair(220, 220));
    std::istringstream lines(read_bytes(answers));
    std::vector<std::pair<std::string, std::string>> shown;
    for (std::string line; std::getline(lines, line);) {
        std::string caption, text;
        ASSERT_TRUE(vcl::ParsePromptLine(line, caption, text)) << line;
        shown.emplace_back(caption, text);
    }
    // The settings are empty, so the greeting comes first even in a batch, and the summary follows
    // when all files are done.
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].second, quillet::WelcomeText("Quillet V1.3.1"));
    EXPECT_EQ(shown[1].first, "Quillet");
    EXPECT_EQ(shown[1].second,
              "Vorgang abgeschlossen\r\rEs wurden 3 von 5 Dateien Umgewandelt.\rEs traten 2 Fehler auf.");
}

}  // namespace
