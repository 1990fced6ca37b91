// A picture thousands of folders down (a path of over 6000 bytes, longer
// than the system takes in one call): the batch fits it and saves the copy
// beside it; the drive check, asked of the real drive code over a table of
// mounts, refuses the copy where the folder lies on a CD-ROM mounted deep.
#include <filesystem>
#include <string>

#include "helpers.h"
#include "logic.h"
#include "testkit/deep_paths.h"
#include "win32/files.h"

using namespace qtest;

namespace {

constexpr int kDeep = 3000;

// The drives as the layer finds them itself (no scripted drives), over a
// table of mounts given by the test.
struct RealDriveCode {
    win32::DriveService* scripted = win32::set_drive_service(nullptr);
    ~RealDriveCode() { win32::set_drive_service(scripted); }
};

struct DeepPicture : QuilletTest {
    std::string deep;  // the folder 3000 down, ending with '/'
    void SetUp() override {
        QuilletTest::SetUp();
        write_setting_int("MaxWidth", 220);
        write_setting_int("MaxHeight", 220);
        write_setting("WidthOn", "True");
        write_setting("HeightOn", "False");
        write_setting("AutoSaveOn", "True");
        write_setting("Version", "Quillet V1.3.1");
        std::filesystem::create_directories(tmp.path() + "tief");
        deep = testkit::make_deep_folders(tmp.path() + "tief", kDeep);
        ASSERT_GT(deep.size(), 6000u);
        const auto bytes = vcl::EncodeJpeg(solid(800, 600), 85);
        testkit::write_deep_file(deep + "bild.jpg", std::string(bytes.begin(), bytes.end()));
    }
};

TEST_F(DeepPicture, TheBatchFitsItBesideItUnlessTheFolderIsOnACdRom) {
    const RealDriveCode real;
    // The CD-ROM holds the folder 2500 down and all below it.
    std::string cd = deep.substr(0, deep.size() - 2 * 500);
    cd.pop_back();
    struct Case {
        const char* what;
        std::string mounts;
        bool written;
    } cases[] = {
        {"on the disk", "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n", true},
        {"on a CD-ROM", "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n31 22 11:0 / " + cd + " ro - iso9660 /dev/sr0 ro\n",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testkit::FakeMounts mounts(c.mounts);
        prompts.clear();
        vcl::Application->Reset();
        start({deep + "bild.jpg"});
        const auto b = boxes();
        ASSERT_FALSE(b.empty());
        EXPECT_EQ(b.back(), c.written ? quillet::SummaryText(1, 1, 0) : quillet::SummaryText(0, 1, 1));
        if (!c.written) {
            ASSERT_EQ(b.size(), 2u);
            EXPECT_EQ(b[0], "Sie können nicht auf ein CD-ROM Laufwerk schreiben!");
        }
        EXPECT_EQ(testkit::names_in_deep_folder(deep),
                  c.written ? (std::vector<std::string>{"bild.jpg", "bild_(220x165).jpg"})
                            : (std::vector<std::string>{"bild.jpg"}));
        if (c.written) {
            // Read from the deep folder by the test, looked at where the path is short.
            write_bytes(tmp.path() + "kopie.jpg", testkit::read_deep_file(deep + "bild_(220x165).jpg"));
            EXPECT_EQ(picture_size(tmp.path() + "kopie.jpg"), std::make_pair(220, 165));
            testkit::remove_deep_file(deep + "bild_(220x165).jpg");
        }
    }
}

}  // namespace
