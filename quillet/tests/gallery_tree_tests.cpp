// The gallery builder's folder tree follows the file system while the
// window is open: folders renamed, made or removed outside Quillet show as
// they are now (read again when their folder is opened, or when it changes
// while open), and choosing a renamed folder lists its pictures.
#include <chrono>
#include <filesystem>
#include <thread>

#include "helpers.h"

using namespace qtest;
namespace fs = std::filesystem;

namespace {

struct GalleryTree : QuilletTest {
    void SetUp() override {
        QuilletTest::SetUp();
        write_setting_int("MaxWidth", 220);
        write_setting("Version", "Quillet V1.3.1");
    }
    // Runs the event loop until `done` holds; false when it does not
    // within a long while (the file system's news arrive as events).
    static bool until(const std::function<bool()>& done) {
        for (int i = 0; i < 2000; ++i) {
            vcl::Application->ProcessMessages();
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return done();
    }
};

TEST_F(GalleryTree, FollowsFoldersChangedOutside) {
    struct Case {
        const char* name;
        bool parent_open;  // the folder that changes is open in the tree meanwhile
        std::function<void(const std::string& pics)> change;
        std::vector<std::string> want;  // the folders below pics afterwards
        const char* chosen;             // then chosen: its pictures are listed
    };
    const Case cases[] = {
        {"renamed in an open folder", true, [](const std::string& p) { fs::rename(p + "Urlaub", p + "Ferien"); },
         {"Ferien", "Zuhause"}, "Ferien"},
        {"renamed in a closed folder, which is opened", false,
         [](const std::string& p) { fs::rename(p + "Urlaub", p + "Ferien"); }, {"Ferien", "Zuhause"}, "Ferien"},
        {"made in an open folder", true, [](const std::string& p) { fs::create_directories(p + "Neu"); },
         {"Neu", "Urlaub", "Zuhause"}, "Urlaub"},
        {"removed from an open folder", true, [](const std::string& p) { fs::remove_all(p + "Zuhause"); },
         {"Urlaub"}, "Urlaub"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(tmp.path() + "pics");
        fs::create_directories(pics + "Urlaub");
        fs::create_directories(pics + "Zuhause");
        write_jpeg(pics + "Urlaub/strand.jpg", 40, 30);
        write_jpeg(pics + "Urlaub/strand_(220x165).jpg", 220, 165);
        vcl::Application->Reset();
        start();
        F()->LastPicturePath = pics + "Zuhause/x.jpg";
        std::vector<std::string> below, listed;
        bool chosen = false;
        vcl::ModalScript modal([&](vcl::TForm*) {
            auto* tree = quillet::Webbuilder->RzDirectoryTree1;
            ASSERT_EQ(tree->SubFolders(pics), (std::vector<std::string>{"Urlaub", "Zuhause"}));
            if (!c.parent_open) {
                ASSERT_TRUE(vcl::OpenTreeFolder(tree, pics, false));
            }
            c.change(pics);
            if (c.parent_open) {
                until([&] { return tree->SubFolders(pics) == c.want; });
            } else {
                ASSERT_TRUE(vcl::OpenTreeFolder(tree, pics));
            }
            below = tree->SubFolders(pics);
            // The listed folder, opened on the way there, stays open while it is there.
            if (fs::exists(pics + "Zuhause")) {
                EXPECT_TRUE(vcl::TreeFolderOpen(tree, pics + "Zuhause"));
            }
            chosen = vcl::ClickTreeFolder(tree, pics + c.chosen);
            for (int i = 0; i < quillet::Webbuilder->ListBox1->Items()->Count(); ++i)
                listed.push_back(quillet::Webbuilder->ListBox1->Items()->Strings(i));
        });
        F()->Webseiteerstellen1->Click();
        ASSERT_EQ(modal.shown().size(), 1u);
        EXPECT_EQ(below, c.want);
        ASSERT_TRUE(chosen);
        EXPECT_EQ(quillet::Webbuilder->RzDirectoryTree1->Directory(), pics + c.chosen);
        EXPECT_EQ(listed, (std::vector<std::string>{"strand.jpg"}));
    }
}

}  // namespace
