// The gallery builder's folder tree follows the file system while the
// window is open: folders renamed, made or removed outside Quillet show as
// they are now (read again when their folder is opened, or when it changes
// while open), and choosing a renamed folder lists its pictures.
#include <chrono>
#include <filesystem>
#include <thread>

#include "helpers.h"
#include "logic.h"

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

// The picture list follows its folder while the builder shows it: the folder
// renamed outside keeps its pictures listed and selected under the new name
// (they preview and are written from there), pictures added show, and the
// folder removed empties the list so that nothing can be written for it.
TEST_F(GalleryTree, PictureListFollowsItsFolder) {
    struct Case {
        const char* name;
        std::function<void(const std::string& sel)> change;
        std::string folder;               // the builder's folder afterwards (below pics)
        std::vector<std::string> listed;  // the list afterwards
        int selected;                     // of which selected
    };
    const Case cases[] = {
        {"renamed", [](const std::string& s) { fs::rename(s, s.substr(0, s.size() - 1) + "2"); }, "sel2/",
         {"p013.jpg", "p014.jpg"}, 2},
        {"renamed twice", [](const std::string& s) {
             fs::rename(s, s.substr(0, s.size() - 1) + "2");
             fs::rename(s.substr(0, s.size() - 1) + "2", s.substr(0, s.size() - 1) + "3");
         },
         "sel3/", {"p013.jpg", "p014.jpg"}, 2},
        {"a picture added", [](const std::string& s) {
             write_jpeg(s + "p001.jpg", 40, 30);
             write_jpeg(s + "p001_(220x165).jpg", 220, 165);
         },
         "sel/", {"p001.jpg", "p013.jpg", "p014.jpg"}, 2},
        {"a picture removed", [](const std::string& s) { fs::remove(s + "p014_(220x165).jpg"); }, "sel/",
         {"p013.jpg"}, 1},
        {"removed", [](const std::string& s) { fs::remove_all(s); }, "sel/", {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(tmp.path() + "pics");
        const std::string sel = pics + "sel/";
        fs::create_directories(sel);
        for (const char* p : {"p013", "p014"}) {
            write_jpeg(sel + p + ".jpg", 40, 30);
            write_jpeg(sel + p + "_(220x165).jpg", 220, 165);
        }
        vcl::Application->Reset();
        start();
        prompts.clear();
        F()->LastPicturePath = sel + "p013.jpg";
        quillet::TWebbuilder* w = nullptr;
        std::vector<std::string> listed;
        int selected = -1;
        bool followed = false, can_create = false;
        std::string label, folder;
        vcl::ModalScript modal([&](vcl::TForm*) {
            w = quillet::Webbuilder;
            ASSERT_EQ(w->ListBox1->Items()->Count(), 2);
            w->ListBox1->ClickItem(0);
            w->ListBox1->ClickItem(1, vcl::ssCtrl);
            w->Edit6->SetText("seite.htm");
            ASSERT_TRUE(w->BitBtn1->Enabled());
            c.change(sel);
            auto shown = [&] {
                std::vector<std::string> now;
                for (int i = 0; i < w->ListBox1->Items()->Count(); ++i) now.push_back(w->ListBox1->Items()->Strings(i));
                return now;
            };
            followed = until([&] { return w->RzDirectoryTree1->Directory() == pics + c.folder && shown() == c.listed; });
            listed = shown();
            selected = w->ListBox1->SelCount();
            folder = w->RzDirectoryTree1->Directory();
            label = w->Label12->Caption();
            can_create = w->BitBtn1->Enabled();
            // What is listed previews and is written from where it is now.
            if (!c.listed.empty()) w->ListBox1->ClickItem(0, vcl::ssCtrl);
            if (!c.listed.empty()) w->ListBox1->ClickItem(0, vcl::ssCtrl);
            if (w->BitBtn1->Enabled()) w->BitBtn1Click(w->BitBtn1);
        });
        F()->Webseiteerstellen1->Click();
        ASSERT_EQ(modal.shown().size(), 1u);
        EXPECT_TRUE(followed) << folder;
        EXPECT_EQ(listed, c.listed);
        EXPECT_EQ(selected, c.selected);
        EXPECT_EQ(can_create, c.selected > 0);
        EXPECT_EQ(label, c.listed.empty() ? "Keine Datei gefunden!" : quillet::SelectionText(c.selected));
        const std::vector<std::string> want_boxes =
            c.selected > 0 ? std::vector<std::string>{quillet::PagesDoneText(1)} : std::vector<std::string>{};
        EXPECT_EQ(boxes(), want_boxes);
        if (c.selected > 0) {
            const std::string page = read_bytes(pics + c.folder + "seite.htm");
            EXPECT_NE(page.find("p013_(220x165).jpg"), std::string::npos);
        }
    }
}

// The tree watches nothing while another page of the builder is shown; back
// on its page it reads what changed meanwhile: folders and the pictures of
// the listed folder.
TEST_F(GalleryTree, ReadAgainWhenItsPageShowsAgain) {
    fs::create_directories(pics + "sel");
    start();
    F()->LastPicturePath = pics + "sel/x.jpg";
    std::vector<std::string> below, listed;
    bool hidden = true;
    vcl::ModalScript modal([&](vcl::TForm*) {
        auto* w = quillet::Webbuilder;
        w->TabControl1->SelectTab(1);
        hidden = !w->Panel1->Visible();
        fs::create_directories(pics + "Neu");
        write_jpeg(pics + "sel/p001.jpg", 40, 30);
        write_jpeg(pics + "sel/p001_(220x165).jpg", 220, 165);
        w->TabControl1->SelectTab(0);
        until([&] { return w->RzDirectoryTree1->SubFolders(pics).size() == 2 && w->ListBox1->Items()->Count() == 1; });
        below = w->RzDirectoryTree1->SubFolders(pics);
        for (int i = 0; i < w->ListBox1->Items()->Count(); ++i) listed.push_back(w->ListBox1->Items()->Strings(i));
    });
    F()->Webseiteerstellen1->Click();
    ASSERT_EQ(modal.shown().size(), 1u);
    EXPECT_TRUE(hidden);
    EXPECT_EQ(below, (std::vector<std::string>{"Neu", "sel"}));
    EXPECT_EQ(listed, (std::vector<std::string>{"p001.jpg"}));
}
