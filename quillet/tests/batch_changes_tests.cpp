// A batch whose folder changes while it runs (renamed, removed, moved away
// with another put in its place, pictures added), at the box its first,
// tall picture shows between its read and its save: every scaled copy lies
// beside the picture of its name and is of that picture, and each picture
// after the change is the one its path names then.
#include <filesystem>
#include <functional>
#include <map>
#include <set>

#include "helpers.h"
#include "logic.h"

using namespace qtest;
namespace fs = std::filesystem;

namespace {

constexpr std::uint32_t kRed = 0xFFFF0000u, kBlue = 0xFF0000FFu;

struct BatchChanges : QuilletTest {
    void SetUp() override {
        QuilletTest::SetUp();
        // Wide pictures fit 220 wide; a tall one reaches the screen's height
        // and says so in a box.
        write_setting_int("MaxWidth", 220);
        write_setting_int("MaxHeight", 5000);
        write_setting("AutoSaveOn", "True");
        write_setting("Version", "Quillet V1.3.1");
    }
    static void put(const std::string& folder, const std::string& name, int w, int h, std::uint32_t argb) {
        fs::create_directories(folder);
        const auto data = vcl::EncodeJpeg(solid(w, h, argb), 90);
        write_bytes(folder + name, std::string(data.begin(), data.end()));
    }
    // 'r' or 'b' by the middle of the picture, '?' for neither or none.
    static char colour(const std::string& path) {
        try {
            vcl::TPicture p;
            p.LoadFromFile(path);
            const vcl::TPixels px = p.Graphic()->Pixels();
            if (px.Width < 1 || px.Height < 1) return '?';
            const std::uint32_t c = px.At(px.Width / 2, px.Height / 2);
            const int r = (c >> 16) & 0xFF, b = c & 0xFF;
            return r > b + 100 ? 'r' : b > r + 100 ? 'b' : '?';
        } catch (const std::exception&) {
            return '?';
        }
    }
};

TEST_F(BatchChanges, EveryCopyIsOfThePictureItIsNamedAfter) {
    const std::vector<std::string> names = {"a0.jpg", "a1.jpg", "a2.jpg", "a3.jpg", "a4.jpg"};
    struct Case {
        const char* what;
        std::function<void(const std::string& top)> change;
        // Copies afterwards: stem -> the folder holding it and its colour.
        std::map<std::string, std::pair<std::string, char>> copies;
        int converted;
    };
    auto swap = [](const std::string& top) {
        fs::rename(top + "bilder", top + "beiseite");
        fs::rename(top + "neu", top + "bilder");
    };
    const Case cases[] = {
        {"left as it was", [](const std::string&) {},
         {{"a0", {"bilder", 'r'}}, {"a1", {"bilder", 'r'}}, {"a2", {"bilder", 'r'}}, {"a3", {"bilder", 'r'}},
          {"a4", {"bilder", 'r'}}},
         5},
        {"renamed", [](const std::string& top) { fs::rename(top + "bilder", top + "umbenannt"); },
         {{"a0", {"umbenannt", 'r'}}}, 1},
        {"removed", [](const std::string& top) { fs::remove_all(top + "bilder"); }, {}, 0},
        {"moved away, another put in its place", swap,
         {{"a0", {"beiseite", 'r'}}, {"a1", {"bilder", 'b'}}, {"a2", {"bilder", 'b'}}}, 3},
        {"removed, another put in its place",
         [](const std::string& top) {
             fs::remove_all(top + "bilder");
             fs::rename(top + "neu", top + "bilder");
         },
         {{"a1", {"bilder", 'b'}}, {"a2", {"bilder", 'b'}}}, 2},
        {"pictures added", [](const std::string& top) { put(top + "bilder/", "b0.jpg", 400, 300, kBlue); },
         {{"a0", {"bilder", 'r'}}, {"a1", {"bilder", 'r'}}, {"a2", {"bilder", 'r'}}, {"a3", {"bilder", 'r'}},
          {"a4", {"bilder", 'r'}}},
         5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string top = pics + std::to_string(&c - cases) + "/";
        put(top + "bilder/", "a0.jpg", 100, 1000, kRed);
        put(top + "neu/", "a0.jpg", 100, 1000, kBlue);
        for (std::size_t i = 1; i < names.size(); ++i) {
            put(top + "bilder/", names[i], 400, 300, kRed);
            if (i < 3) put(top + "neu/", names[i], 400, 300, kBlue);
        }
        std::vector<std::string> args;
        for (const std::string& name : names) args.push_back(top + "bilder/" + name);
        prompts.clear();
        vcl::Application->Reset();
        {
            testkit::AtTheFirstBox change([&] { c.change(top); });
            start(args);
            ASSERT_TRUE(change.ran());
        }
        const auto b = boxes();
        ASSERT_GE(b.size(), 2u);
        EXPECT_EQ(b.front(), quillet::ScreenLimitText(top + "bilder/a0.jpg"));
        EXPECT_EQ(b.back(), quillet::SummaryText(c.converted, 5, 5 - c.converted));
        // Every copy anywhere, beside the picture it is named after and of it.
        std::map<std::string, std::pair<std::string, char>> copies;
        for (const auto& e : fs::recursive_directory_iterator(top)) {
            const std::string file = e.path().filename().string();
            const std::size_t cut = file.find("_(");
            if (cut == std::string::npos) continue;
            const std::string folder = e.path().parent_path().filename().string();
            const std::string stem = file.substr(0, cut);
            const char is = colour(e.path().string());
            EXPECT_EQ(colour(e.path().parent_path().string() + "/" + stem + ".jpg"), is) << folder << "/" << file;
            EXPECT_TRUE(copies.emplace(stem, std::make_pair(folder, is)).second) << "a second copy of " << stem;
        }
        EXPECT_EQ(copies, c.copies);
    }
}

}  // namespace
