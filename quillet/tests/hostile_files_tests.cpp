// Quillet's outputs where another user planted a link: the scaled copy
// beside the picture and the gallery pages' file road leave the link's
// target whole and fail; the user's own link is followed.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "helpers.h"
#include "logic.h"
#include "testkit/hostile_files.h"
#include "testkit/source_race.h"
#include "vcl/sysutils.h"
#include "win32/files.h"

using namespace qtest;

namespace {

#define NEED_OTHER_USER() \
    if (!testkit::can_act_as_other_user()) GTEST_SKIP() << "needs root to plant another user's files"

// Writes a gallery page at `path`; false when the write failed.
bool WritePage(const std::string& path) {
    try {
        vcl::TextFile f;
        vcl::AssignFile(f, path);
        vcl::Rewrite(f);
        vcl::Write(f, "<HTML>");
        vcl::CloseFile(f);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

struct Hostile : QuilletTest {
    testkit::TempFolder victims;
    void SetUp() override {
        QuilletTest::SetUp();
        write_setting_int("MaxWidth", 220);
        write_setting_int("MaxHeight", 220);
        write_setting("AutoSaveOn", "True");
        write_setting("Version", "Quillet V1.3.1");
        ::chmod(pics.c_str(), 01777);  // a folder that others can write
    }
    std::string victim() {
        const std::string path = victims.write("opfer", "unberührt");
        ::chmod(path.c_str(), 0600);
        return path;
    }
};

TEST_F(Hostile, TheScaledCopyFollowsOnlyTheUsersOwnLink) {
    NEED_OTHER_USER();
    write_jpeg(pics + "a.jpg", 400, 300);
    for (bool theirs : {true, false}) {
        SCOPED_TRACE(theirs ? "another user's link" : "the user's own link");
        const std::string target = victim();
        const std::string link = pics + "a_(220x165).jpg";
        testkit::plant_link(target, link, theirs ? testkit::kOtherUser : ::geteuid());
        prompts.clear();
        vcl::Application->Reset();
        start({pics + "a.jpg"});
        EXPECT_EQ(victims.read("opfer") == "unberührt", theirs);
        EXPECT_EQ(testkit::file_mode(target), 0600u);
        const auto b = boxes();
        ASSERT_FALSE(b.empty());
        EXPECT_EQ(b.back(), theirs ? quillet::SummaryText(0, 1, 1) : quillet::SummaryText(1, 1, 0));
        ::unlink(link.c_str());
    }
    EXPECT_EQ(testkit::names_in(pics), (std::vector<std::string>{"a.jpg"}));
}

// The text-file road of the gallery pages.
TEST_F(Hostile, GalleryPagesFollowOnlyTheUsersOwnLink) {
    NEED_OTHER_USER();
    for (bool theirs : {true, false}) {
        SCOPED_TRACE(theirs ? "another user's link" : "the user's own link");
        const std::string target = victim();
        const std::string link = pics + "galerie.htm";
        testkit::plant_link(target, link, theirs ? testkit::kOtherUser : ::geteuid());
        EXPECT_EQ(WritePage(link), !theirs);
        EXPECT_EQ(victims.read("opfer"), theirs ? "unberührt" : "<HTML>");
        ::unlink(link.c_str());
    }
    EXPECT_TRUE(testkit::names_in(pics).empty());
}

// Another user exchanges the picture's folder with a link of theirs to a
// private folder of ours while batches and gallery pages are written: each
// output lands beside the picture or fails with its message, and nothing
// reaches the private folder.
TEST_F(Hostile, ASwappedFolderNeverLeadsAnOutputElsewhere) {
    testkit::TempFolder base;
    testkit::FolderSwapRace race(base.path());
    const std::string way = race.way();
    write_jpeg(way + "a.jpg", 400, 300);
    ::chmod((way + "a.jpg").c_str(), 0644);
    int written = 0, refused = 0;
    const testkit::RaceRun batches = race.run([&](int) {
        prompts.clear();
        vcl::Application->Reset();
        start({way + "a.jpg"});
        const auto b = boxes();
        if (b.empty()) ADD_FAILURE() << "no summary";
        else if (b.back() == quillet::SummaryText(1, 1, 0)) ++written;
        else if (b.back() == quillet::SummaryText(0, 1, 1)) ++refused;
        else ADD_FAILURE() << b.back();
    });
    testkit::expect_raced("batches", batches);
    std::vector<std::string> pages;
    const testkit::RaceRun writes = race.run([&](int i) {
        if (WritePage(way + "galerie" + std::to_string(i) + ".htm")) pages.push_back("galerie" + std::to_string(i) + ".htm");
    });
    testkit::expect_raced("pages", writes);
    EXPECT_EQ(race.intruders(), std::vector<std::string>{});
    EXPECT_TRUE(race.secret_whole());
    if (written) {
        EXPECT_TRUE(std::filesystem::exists(way + "a_(220x165).jpg"));
    }
    for (const std::string& page : pages) EXPECT_TRUE(std::filesystem::exists(way + page)) << page;
    RecordProperty("batches", std::to_string(written) + " written, " + std::to_string(refused) + " failed");
    RecordProperty("pages", std::to_string(pages.size()) + " written");
}

// The private picture of the source tests is red; the shared one green.
constexpr std::uint32_t kPrivateRed = 0xFFE01010;
constexpr std::uint32_t kSharedGreen = 0xFF20A040;

std::string jpeg_bytes(std::uint32_t argb) {
    const auto data = vcl::EncodeJpeg(solid(400, 300, argb), 90);
    return std::string(data.begin(), data.end());
}

// Whether the JPEG at `path` is mostly the red of the private picture.
bool shows_private_red(const std::string& path) {
    vcl::TJPEGImage jpeg;
    jpeg.LoadFromFile(path);
    const vcl::TPixels p = jpeg.Pixels();
    if (p.Argb.empty()) return false;
    const std::uint32_t c = p.Argb[p.Argb.size() / 2];
    return ((c >> 16) & 0xFF) > 160 && ((c >> 8) & 0xFF) < 90;
}

// A picture reached through another user's link (at the file, or at its
// folder) is passed over as unreadable by the batch, whatever its kind; the
// user's own link is followed.
TEST_F(Hostile, BatchesReadPicturesOnlyThroughTheUsersOwnLinks) {
    NEED_OTHER_USER();
    struct Kind {
        const char* name;    // the link's name in the shared folder
        const char* output;  // the scaled copy the batch writes beside it
        std::function<void(const std::string& path)> write;
    };
    const Kind kinds[] = {
        {"x.jpg", "x_(220x165).jpg", [](const std::string& path) { write_bytes(path, jpeg_bytes(kPrivateRed)); }},
        {"x.bmp", "x_(220x165).jpg", [](const std::string& path) { write_bmp(path, 400, 300); }},
        {"x.gif", "x_(220x165).jpg", [](const std::string& path) { write_gif(path, 400, 300); }},
    };
    testkit::TempFolder base;
    testkit::SharedFolders dirs(base.path());
    for (const Kind& k : kinds) {
        k.write(dirs.secrets() + k.name);
        ::chmod((dirs.secrets() + k.name).c_str(), 0600);
        for (const testkit::LinkCase& c : testkit::kLinkCases) {
            SCOPED_TRACE(std::string(k.name) + ", " + c.describe());
            const std::string source = dirs.plant(k.name, c);
            const std::string output = source.substr(0, source.rfind('/') + 1) + k.output;
            prompts.clear();
            vcl::Application->Reset();
            start({source});
            const auto b = boxes();
            ASSERT_FALSE(b.empty());
            EXPECT_EQ(b.back(), c.theirs ? quillet::SummaryText(0, 1, 1) : quillet::SummaryText(1, 1, 0));
            EXPECT_EQ(std::filesystem::exists(output), !c.theirs);
            ::unlink(output.c_str());
        }
    }
    dirs.unplant();
    EXPECT_EQ(testkit::names_in(dirs.shared()), std::vector<std::string>{});
}

// The other user exchanges the picture with a link of theirs to a private
// picture of ours while batches run: every scaled copy shows the shared
// picture or none is made, never the private one.
TEST_F(Hostile, ASwappedInLinkNeverLeadsAPrivatePictureIntoAnOutput) {
    testkit::TempFolder base;
    testkit::SourceSwapRace race(base.path(), "a.jpg", jpeg_bytes(kSharedGreen), jpeg_bytes(kPrivateRed));
    const std::string output = race.shared_folder() + "a_(220x165).jpg";
    // One batch of the shared picture: whether it wrote its scaled copy;
    // the copy never shows the private picture.
    const auto batch = [&] {
        prompts.clear();
        vcl::Application->Reset();
        start({race.source()});
        const auto b = boxes();
        bool wrote = false;
        if (b.empty()) ADD_FAILURE() << "no summary";
        else if (b.back() == quillet::SummaryText(1, 1, 0)) wrote = true;
        else if (b.back() != quillet::SummaryText(0, 1, 1)) ADD_FAILURE() << b.back();
        if (std::filesystem::exists(output)) {
            EXPECT_FALSE(shows_private_red(output)) << "the private picture was copied";
            ::unlink(output.c_str());
        }
        return wrote;
    };
    // Unraced, the shared picture is scaled on this road, before the race and after it.
    EXPECT_TRUE(batch()) << "before the race";
    int written = 0, refused = 0;
    const testkit::RaceRun run = race.run([&](int) { ++(batch() ? written : refused); });
    testkit::expect_raced("batches", run);
    EXPECT_TRUE(batch()) << "after the race";
    RecordProperty("batches", std::to_string(written) + " written, " + std::to_string(refused) + " failed");
}

// Another user exchanges the folder of a batch of several pictures with a
// link of theirs to a private folder of ours that holds pictures of the same
// names while the batch runs: the batch reads and writes in the folder it
// reached, so every scaled copy shows a shared picture and nothing reaches
// the private folder.
TEST_F(Hostile, ASwappedFolderNeverLeadsABatchToPrivatePictures) {
    testkit::TempFolder base;
    testkit::FolderSwapRace race(base.path());
    const std::vector<std::string> names = {"a.jpg", "b.jpg", "c.jpg"};
    std::vector<std::string> args;
    for (const std::string& name : names) {
        args.push_back(race.way() + name);
        std::ofstream(args.back(), std::ios::binary) << jpeg_bytes(kSharedGreen);
        ASSERT_EQ(::chmod(args.back().c_str(), 0644), 0);
        const std::string secret = race.private_folder() + name;
        std::ofstream(secret, std::ios::binary) << jpeg_bytes(kPrivateRed);
        ASSERT_EQ(::chmod(secret.c_str(), 0600), 0);
    }
    // The outputs are looked at in the real folder, whichever way round the
    // racer has it.
    const win32::HeldFolder way = win32::HeldFolder::folder(race.way());
    ASSERT_TRUE(way.ok());
    int written = 0;
    const testkit::RaceRun run = race.run([&](int) {
        prompts.clear();
        vcl::Application->Reset();
        start(args);
        for (const std::string& name : names) {
            const std::string output = way.path_of(name.substr(0, 1) + "_(220x165).jpg");
            if (!std::filesystem::exists(output)) continue;
            ++written;
            EXPECT_FALSE(shows_private_red(output)) << "the private picture was copied";
            ::unlink(output.c_str());
        }
    });
    testkit::expect_raced("batches", run);
    EXPECT_GT(written, 0);
    EXPECT_EQ(race.intruders(), names);
    EXPECT_TRUE(race.secret_whole());
    for (const std::string& name : names) {
        std::ifstream in(race.private_folder() + name, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), jpeg_bytes(kPrivateRed)) << name;
    }
    RecordProperty("batches", std::to_string(run.calls) + " batches, " + std::to_string(written) + " copies");
}

// The gallery builder's preview of a picture reached through a link: only
// the user's own link shows the private picture; another user's is passed
// over as a picture that cannot be read.
TEST_F(Hostile, TheGalleryPreviewReadsOnlyThroughTheUsersOwnLinks) {
    NEED_OTHER_USER();
    write_setting("AutoSaveOn", "False");
    start();
    testkit::TempFolder base;
    testkit::SharedFolders dirs(base.path());
    dirs.write_secret("x.jpg", jpeg_bytes(kPrivateRed));
    write_jpeg(dirs.secrets() + "x_(220x165).jpg", 22, 16);
    write_jpeg(dirs.shared() + "x_(220x165).jpg", 22, 16);
    for (const testkit::LinkCase& c : testkit::kLinkCases) {
        SCOPED_TRACE(c.describe());
        const std::string source = dirs.plant("x.jpg", c);
        quillet::Webbuilder->RzDirectoryTree1->SetDirectory(source.substr(0, source.rfind('/') + 1));
        quillet::Webbuilder->FillPictureList();
        ASSERT_EQ(quillet::Webbuilder->ListBox1->Items()->Count(), 1);
        quillet::Webbuilder->Image1->Picture()->Assign(nullptr);
        prompts.clear();
        quillet::Webbuilder->ListBox1->ClickItem(0);
        EXPECT_EQ(quillet::Webbuilder->Image1->Picture()->Width(), c.theirs ? 0 : 400);
        const auto b = boxes();
        EXPECT_EQ(b.size(), c.theirs ? 1u : 0u);
        for (const std::string& text : b) EXPECT_EQ(text.rfind("Datei kann nicht gelesen werden", 0), 0u) << text;
    }
    dirs.unplant();
}

// Another user renames links of theirs to a private file of ours over the
// temporary files of 500 scaled copies and 500 gallery pages written into a
// folder of theirs that we may write: the private file keeps its content and
// mode, nothing lands beside it, and a batch that fails says so.
TEST_F(Hostile, ALinkRenamedOverATemporaryFileLeadsNoOutputElsewhere) {
    NEED_OTHER_USER();
    testkit::TempFolder base;
    testkit::LinkSwapRace race(base.path());
    const std::string shared = race.shared();
    write_jpeg(shared + "a.jpg", 400, 300);
    ::chmod((shared + "a.jpg").c_str(), 0644);
    struct Road {
        const char* what;
        std::function<bool()> save;  // true when written
    };
    const Road roads[] = {
        {"scaled copy",
         [&] {
             prompts.clear();
             vcl::Application->Reset();
             start({shared + "a.jpg"});
             const auto b = boxes();
             if (!b.empty() && b.back() == quillet::SummaryText(1, 1, 0)) return true;
             EXPECT_FALSE(b.empty());
             if (!b.empty()) {
                 EXPECT_EQ(b.back(), quillet::SummaryText(0, 1, 1));
             }
             return false;
         }},
        {"gallery page", [&] { return WritePage(shared + "galerie.htm"); }},
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.what);
        testkit::expect_saves_stay_in_the_folder(race, road.what, [&](int) { return road.save(); });
    }
}

// Files the user made read-only (mode 444) stay as they were, though the
// tests' root could write them: the scaled copy (the batch says it failed),
// a gallery page (its write fails) and the settings on quitting (their
// write fails with the registry's message).
TEST_F(Hostile, ReadOnlyOutputsAndSettingsStayAsTheyWere) {
    write_jpeg(pics + "a.jpg", 400, 300);
    auto frozen = [](const std::string& path) {
        std::ofstream(path, std::ios::binary) << "eingefroren";
        ::chmod(path.c_str(), 0444);
        return path;
    };
    auto unchanged = [](const std::string& path) {
        return read_bytes(path) == "eingefroren" && testkit::file_mode(path) == 0444u;
    };
    const std::string copy = frozen(pics + "a_(220x165).jpg");
    start({pics + "a.jpg"});
    const auto b = boxes();
    ASSERT_FALSE(b.empty());
    EXPECT_EQ(b.back(), quillet::SummaryText(0, 1, 1));
    EXPECT_TRUE(unchanged(copy));

    const std::string page = frozen(pics + "galerie.htm");
    EXPECT_FALSE(WritePage(page));
    EXPECT_TRUE(unchanged(page));
    EXPECT_EQ(testkit::names_in(pics, "."), std::vector<std::string>{});

    vcl::Application->Reset();
    const std::string settings = tmp.path() + "config/Dovrel/Quillet.reg";
    const std::string before = read_bytes(settings);
    ASSERT_EQ(::chmod(settings.c_str(), 0444), 0);
    start();
    F()->SpinEdit1->SetValue(300);
    vcl::TCloseAction action = vcl::caHide;
    // The registry's usual failure, which the application shows.
    try {
        F()->FormClose(F(), action);
        ADD_FAILURE() << "the settings were written";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "Fehler beim Schreiben von 'MaxWidth'");
    }
    EXPECT_EQ(read_bytes(settings), before);
    EXPECT_EQ(testkit::file_mode(settings), 0444u);
}

}  // namespace
