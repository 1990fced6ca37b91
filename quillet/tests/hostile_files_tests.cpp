// Quillet's outputs where another user planted a link: the scaled copy
// beside the picture and the gallery pages' file road leave the link's
// target whole and fail; the user's own link is followed.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "helpers.h"
#include "logic.h"
#include "testkit/hostile_files.h"
#include "vcl/sysutils.h"

using namespace qtest;

namespace {

#define NEED_OTHER_USER() \
    if (!testkit::can_act_as_other_user()) GTEST_SKIP() << "needs root to plant another user's files"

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
        bool written = true;
        try {
            vcl::TextFile f;
            vcl::AssignFile(f, link);
            vcl::Rewrite(f);
            vcl::Write(f, "<HTML>");
            vcl::CloseFile(f);
        } catch (const std::exception&) {
            written = false;
        }
        EXPECT_EQ(written, !theirs);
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
        try {
            vcl::TextFile f;
            vcl::AssignFile(f, way + "galerie" + std::to_string(i) + ".htm");
            vcl::Rewrite(f);
            vcl::Write(f, "<HTML>");
            vcl::CloseFile(f);
            pages.push_back("galerie" + std::to_string(i) + ".htm");
        } catch (const std::exception&) {
        }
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

}  // namespace
