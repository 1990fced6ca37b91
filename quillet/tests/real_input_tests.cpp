// Quillet driven through the real widgets: the popup menu with mouse clicks,
// the gallery builder's folder tree, a batch under a file-size limit, the
// version label and the welcome box of batch-only users.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "helpers.h"
#include "logic.h"
#include "testkit/pictures.h"

using namespace qtest;
namespace fs = std::filesystem;

namespace {

// The settings are written before the program starts, and start() is left to each test, so a test
// can still change them first. A test that changes nothing begins with a maximum of 220 by 220,
// automatic saving off and a stored version, which keeps the greeting away.
struct RealInput : QuilletTest {
    void SetUp() override {
        QuilletTest::SetUp();
        write_setting_int("MaxWidth", 220);
        write_setting_int("MaxHeight", 220);
        write_setting("AutoSaveOn", "False");
        write_setting("Version", "Quillet V1.3.1");
    }
    // Queued work runs, as it would once the event loop gets control.
    static void settle() {
        // Several rounds, so that work queued during one round is still picked up by a later one.
        for (int i = 0; i < 5; ++i) vcl::Application->ProcessMessages();
    }
};

// Each entry is chosen in the open menu, its window is closed through one of its own buttons, and
// then the picture is clicked. That click must arrive exactly once, which fails if the menu or the
// window still holds the mouse.
TEST_F(RealInput, PopupWindowsOpenedFromTheRealMenuThenThePicture) {
    write_jpeg(pics + "a.jpg", 300, 200);
    start({pics + "a.jpg"});
    ASSERT_TRUE(F()->Visible());
    int info_boxes = 0;
    // The counter replaces the picture's click handler for the rest of the test, so a click that
    // gets through adds one and does nothing else.
    F()->Image1->OnClick = [&](vcl::TObject*) { ++info_boxes; };

    struct Case {
        const char* caption;
        std::function<vcl::TBitBtn*()> button;
        int result;
    };
    const Case cases[] = {
        {"JPG-Qualität", [] { return quillet::JPGQ->BitBtn1; }, vcl::mrOk},
        {"Webseite erstellen", [] { return quillet::Webbuilder->BitBtn2; }, vcl::mrCancel},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        // The start values of menu_open and result are the failing ones, so a script that never
        // ran cannot pass for a good result.
        bool chosen = false, menu_open = true;
        int result = vcl::mrNone;
        vcl::ModalScript modal([&](vcl::TForm* form) {
            menu_open = vcl::MenuOpen();
            settle();  // the window's own loop runs a while
            vcl::TBitBtn* b = c.button();
            vcl::ClickControl(b, 5, 5);
            settle();  // the button's click runs from the loop
            result = form->ModalResult();
        });
        F()->PopupMenu1->Popup(100, 100);
        ASSERT_TRUE(vcl::MenuOpen());
        ASSERT_TRUE(vcl::ChooseOpenMenuItem(c.caption));
        // Despite its name, chosen tells whether a window was already shown when the menu choice
        // returned. The window has to wait in the queue until the settle() below.
        chosen = !modal.shown().empty();
        EXPECT_FALSE(chosen) << "the window opened inside the menu's click";
        settle();
        ASSERT_EQ(modal.shown().size(), 1u);
        EXPECT_FALSE(menu_open);
        EXPECT_EQ(result, c.result);
        // The counter runs on across the cases: it goes from 0 to 1 in the first and from 1 to 2
        // in the second, hence the comparison with the value just before the click.
        const int before = info_boxes;
        vcl::ClickControl(F()->Image1, 20, 20);
        settle();
        EXPECT_EQ(info_boxes, before + 1);
    }
}

TEST_F(RealInput, GalleryTreeListsSubFoldersAndTheChosenOnesPictures) {
    fs::create_directories(pics + "Urlaub");
    fs::create_directories(pics + "Zuhause");
    write_jpeg(pics + "Urlaub/strand.jpg", 40, 30);
    write_jpeg(pics + "Urlaub/strand_(220x165).jpg", 220, 165);
    start();
    // No start.jpg is ever written; the path only points the builder at the folder of the
    // pictures.
    F()->LastPicturePath = pics + "start.jpg";
    std::vector<std::string> below, listed;
    int entries = 0;
    bool clicked = false;
    // The script runs while the builder is open and copies what it sees into locals, which are
    // checked once the window is closed. Click() called directly shows the window before it
    // returns, so no settle() is needed here, unlike with the real menu.
    vcl::ModalScript modal([&](vcl::TForm*) {
        auto* tree = quillet::Webbuilder->RzDirectoryTree1;
        entries = tree->ItemCount();
        below = tree->SubFolders(pics);
        clicked = vcl::ClickTreeFolder(tree, pics + "Urlaub");
        for (int i = 0; i < quillet::Webbuilder->ListBox1->Items()->Count(); ++i)
            listed.push_back(quillet::Webbuilder->ListBox1->Items()->Strings(i));
    });
    F()->Webseiteerstellen1->Click();
    ASSERT_EQ(modal.shown().size(), 1u);
    EXPECT_GT(entries, 2);
    EXPECT_EQ(below, (std::vector<std::string>{"Urlaub", "Zuhause"}));
    ASSERT_TRUE(clicked);
    EXPECT_EQ(quillet::Webbuilder->RzDirectoryTree1->Directory(), pics + "Urlaub");
    // The sized copy strand_(220x165).jpg lies in the same folder but must not be listed as a
    // picture of its own.
    EXPECT_EQ(listed, (std::vector<std::string>{"strand.jpg"}));
}

// Opened again after folders were made (the pictures' own, plain or
// hidden, and one beside it), the builder's tree shows them and marks the
// folder whose pictures the list shows.
TEST_F(RealInput, GalleryTreeReadAgainOnEveryOpenMarksTheListedFolder) {
    fs::create_directories(pics + "Urlaub");
    start();
    F()->LastPicturePath = pics + "start.jpg";
    // This first opening, with an empty script, lets the builder fill its tree before the new
    // folders exist. Without it the later openings could not show that the tree is read again.
    vcl::ModalScript first([&](vcl::TForm*) {});
    F()->Webseiteerstellen1->Click();
    ASSERT_EQ(first.shown().size(), 1u);
    for (const char* made : {"Neu", ".versteckt"}) {
        SCOPED_TRACE(made);
        const std::string folder = pics + made;
        fs::create_directories(folder);
        // One more beside it, not on the way to the list's folder.
        const std::string beside = std::string("Daneben") + made;
        // The dot makes a folder hidden only at the start of its name: the second pass makes the
        // hidden .versteckt and the plain Daneben.versteckt.
        fs::create_directories(pics + beside);
        write_jpeg(folder + "/bild.jpg", 40, 30);
        write_jpeg(folder + "/bild_(220x165).jpg", 220, 165);
        F()->LastPicturePath = folder + "/bild.jpg";
        std::vector<std::string> below, listed;
        std::string marked;
        vcl::ModalScript modal([&](vcl::TForm*) {
            auto* tree = quillet::Webbuilder->RzDirectoryTree1;
            below = tree->SubFolders(pics);
            marked = tree->MarkedFolder();
            for (int i = 0; i < quillet::Webbuilder->ListBox1->Items()->Count(); ++i)
                listed.push_back(quillet::Webbuilder->ListBox1->Items()->Strings(i));
        });
        F()->Webseiteerstellen1->Click();
        ASSERT_EQ(modal.shown().size(), 1u);
        // The names are searched for one by one because the list grows: in the second pass Urlaub
        // and both folders of the first pass are still there.
        EXPECT_NE(std::find(below.begin(), below.end(), made), below.end());
        EXPECT_NE(std::find(below.begin(), below.end(), beside), below.end());
        EXPECT_EQ(marked, folder);
        EXPECT_EQ(listed, (std::vector<std::string>{"bild.jpg"}));
    }
}

// The label is grabbed as pixels and the smallest box around its dark ones is measured, so the
// test judges what is drawn rather than the label's properties.
TEST_F(RealInput, VersionLabelShowsDarkTextAlongItsLength) {
    start();
    auto* label = F()->Version;
    const vcl::TPixels px = vcl::GrabControl(label);
    ASSERT_EQ(px.Width, label->Width());
    ASSERT_EQ(px.Height, label->Height());
    // The bounds start inside out, so the first dark pixel sets all four. If none is found, right
    // stays at -1, which the check after the loop catches.
    int left = px.Width, right = -1, top = px.Height, bottom = -1;
    for (int y = 0; y < px.Height; ++y)
        for (int x = 0; x < px.Width; ++x) {
            const std::uint32_t c = px.Argb[static_cast<std::size_t>(y) * px.Width + x];
            // The plain mean of red, green and blue; alpha is left out. A grey of 0x808080 gives
            // 128 and counts as text, while white gives 255 and is skipped.
            const int lum = (((c >> 16) & 0xFF) + ((c >> 8) & 0xFF) + (c & 0xFF)) / 3;
            if (lum > 150) continue;
            left = std::min(left, x), right = std::max(right, x);
            top = std::min(top, y), bottom = std::max(bottom, y);
        }
    ASSERT_GE(right, 0) << "no text drawn";
    // The text runs along the label's length and lies across its thickness.
    EXPECT_GE(bottom - top + 1, label->Height() * 3 / 4);
    EXPECT_LE(right - left + 1, label->Width());
    EXPECT_GE(right - left + 1, 5);
    // Not covered by the picture above it.
    EXPECT_EQ(F()->Image3->Top(), label->Top());
}

// Without a stored version the first run greets and stores it, so the second stays silent. The
// missing AutoSaveOn counts as on, and 300x200 becomes 220x147, as 200 * 220 / 300 is 146.67,
// rounded up.
TEST_F(RealInput, BatchOnlyUserIsGreetedOncePerVersion) {
    vcl::TRegistry reg;
    reg.OpenKey(quillet::kSettingsKey, true);
    reg.DeleteValue("MaxWidth");
    reg.DeleteValue("AutoSaveOn");
    reg.DeleteValue("Version");
    write_jpeg(pics + "a.jpg", 300, 200);
    for (int run = 0; run < 2; ++run) {
        start({pics + "a.jpg"});
        // Reset clears the program for the next start but leaves the settings and the recorded
        // prompts, so the count below covers both runs.
        vcl::Application->Reset();
    }
    int welcomes = 0;
    for (const auto& r : prompts.record())
        if (r.text.rfind("Herzlich Willkommen", 0) == 0) ++welcomes;
    EXPECT_EQ(welcomes, 1);
    EXPECT_TRUE(fs::exists(pics + "a_(220x147).jpg"));
}

// The built program under a file-size limit that the first output passes.
TEST_F(RealInput, FileSizeLimitFailsOneSaveAndTheBatchGoesOn) {
    const std::string binary = QUILLET_BINARY;
    if (binary.empty() || !fs::exists(binary)) GTEST_SKIP() << "program not built";
    // Only the width limits here: the 80x80 picture grows to 600x600 although SetUp left the
    // maximum height at 220.
    write_setting_int("MaxWidth", 600);
    write_setting("AutoSaveOn", "True");
    write_setting_int("JPG-Quality", 90);
    vcl::TPixels noisy;
    noisy.Width = noisy.Height = 800;
    noisy.Argb = testkit::photo_argb(800, 800, 60);
    const auto big = vcl::EncodeJpeg(noisy, 90);
    write_bytes(pics + "gross.jpg", std::string(big.begin(), big.end()));
    write_jpeg(pics + "klein.jpg", 80, 80);
    // The limit is 40960 bytes. The noisy picture's output has to pass it and the small one's has
    // to stay below; both sources are written before any limit applies.
    const rlim_t limit = 40 * 1024;

    const std::string answers = tmp.path() + "prompts.txt";
    const std::vector<std::string> env = {
        "QT_QPA_PLATFORM=offscreen",          "XDG_CONFIG_HOME=" + tmp.path() + "config",
        "XDG_DATA_HOME=" + tmp.path() + "data", "XDG_RUNTIME_DIR=" + tmp.path() + "run",
        "VCL_TEST_PROMPTS=" + answers,        "QUILLET_INSTANCE=fsize"};
    std::vector<std::string> args = {"timeout", "60", binary, pics + "gross.jpg", pics + "klein.jpg"};
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // Set in the child only, so the test process can go on writing freely; the limit survives
        // the exec and reaches the program behind timeout.
        rlimit r{limit, limit};
        setrlimit(RLIMIT_FSIZE, &r);
        std::vector<char*> argv, envp;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        // execvpe wants writable char pointers, so the constant list is copied; the copy must live
        // until the call, as envp points into it.
        std::vector<std::string> e = env;
        for (auto& v : e) envp.push_back(v.data());
        envp.push_back(nullptr);
        execvpe("timeout", argv.data(), envp.data());
        // Reached only if the exec fails. _exit skips the exit handlers and buffers inherited from
        // the test process, and 127 then fails the check for 1.
        _exit(127);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << "signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    // A write past the limit raises SIGXFSZ, which by default ends the process. Status 1 shows
    // that the program survived it and reported a failed file.
    EXPECT_EQ(WEXITSTATUS(status), 1);
    std::vector<std::string> names;
    // The order of a directory listing is unspecified, hence the sort. The exact comparison also
    // proves that no partial output of gross.jpg is left behind.
    for (const auto& e : fs::directory_iterator(pics)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"gross.jpg", "klein.jpg", "klein_(600x600).jpg"}));
    std::istringstream lines(read_bytes(answers));
    std::string last;
    for (std::string line, caption, text; std::getline(lines, line);)
        if (vcl::ParsePromptLine(line, caption, text)) last = text;
    // One of two files converted, one error; the summary has to be the last prompt written.
    EXPECT_EQ(last, quillet::SummaryText(1, 2, 1));
}

}  // namespace
