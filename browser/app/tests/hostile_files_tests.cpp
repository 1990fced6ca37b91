// The browser on a shared, limited or hostile file system: other users'
// links where it writes, another user's cache folder, a file-size limit,
// odd files where it reads, and settings that would put the window out of
// reach or loop for hours.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <climits>

#include "codecs/CBrennFmt2Bmp.h"
#include "mosaicfile.h"
#include "tessary_fixture.h"
#include "testkit/hostile_files.h"
#include "testkit/window_input.h"
#include "win32/files.h"

namespace {

using tt::TessaryTest;
using testkit::kOtherUser;

#define NEED_OTHER_USER() \
    if (!testkit::can_act_as_other_user()) GTEST_SKIP() << "needs root to plant another user's files"

class HostileTest : public TessaryTest {
protected:
    testkit::TempFolder victims;
    // A file of the user's that no save may touch (mode 600).
    std::string victim(const std::string& name) {
        const std::string path = victims.write(name, "unberührt");
        ::chmod(path.c_str(), 0600);
        return path;
    }
};

// Every save road of the browser where its target is a link: another user's
// link leaves its target alone, the user's own is followed.
TEST_F(HostileTest, SavesFollowOnlyTheUsersOwnLinks) {
    NEED_OTHER_USER();
    pictures(1, 40, 30);
    testkit::TempFolder out;
    ASSERT_EQ(::chmod(out.path().c_str(), 01777), 0);  // open to everyone
    HWND main = start(pics.path(), {"CurrPath=" + pics.path().substr(0, pics.path().size() - 1)});
    ASSERT_TRUE(main);
    MosaicWnd* b = a().browser;
    loadAll(b);
    b->setFocusIdx(0);
    const std::string cache = MosaicFile::cachePath((pics.path() + "a.bmp").c_str(), a().thumbFolder.c_str());
    ASSERT_TRUE(win32::make_folders(cache.substr(0, cache.rfind('/')), 0700));
    ASSERT_TRUE(win32::make_folders(pics.path() + "THUMBS"));
    struct Road {
        const char* what;
        std::string link;
        std::function<void()> save;
        const char* message;  // what is shown when the save is refused
    };
    const Road roads[] = {
        {"export", out.file("a.bmp"), [&] { b->saveSelectedPicsAs(out.path().c_str(), ".bmp", 0); },
         "An Error has occured. Can't export\n<"},
        {"thumbnail copy", pics.path() + "THUMBS/a.GIF", [&] { b->saveSelectedPicsAs(nullptr, ".GIF", 1); },
         "An Error has occured. Can't export\n<"},
        {"thumbnail cache", cache,
         [&] {
             int fromCache = 0;
             delete new MosaicFile(main, (pics.path() + "a.bmp").c_str(), a().thumbFolder.c_str(), 80, 60, 80, 60,
                                   SRCCOPY, 1, 1, 0, 0, &fromCache);
         },
         nullptr},
        {"settings file", dir.file("TESKARD.INI"), [&] { tessary::SaveSettings(main); }, nullptr},
        {"slide-show list", out.file("schau.dia"),
         [&] {
             if (!a().dia) {
                 ASSERT_TRUE(tessary::CreateDiaShowMosaic(main));
                 const std::string picture = pics.path() + "a.bmp";
                 a().dia->insertThumbnailFile(picture.c_str(), "a.bmp", 1, 0, 1, 1);
             }
             a().diaName = out.file("schau.dia");
             tessary::SaveDiaShow(main);
         },
         "Can't save DiaShow\n<"},
    };
    for (const Road& r : roads) {
        for (bool theirs : {true, false}) {
            SCOPED_TRACE(std::string(r.what) + (theirs ? ", another user's link" : ", the user's own link"));
            ::unlink(r.link.c_str());
            const std::string target = victim("opfer");
            testkit::plant_link(target, r.link, theirs ? kOtherUser : ::geteuid());
            prompts.clear();
            if (r.message) prompts.answer(IDNO);
            r.save();
            EXPECT_EQ(victims.read("opfer") == "unberührt", theirs);
            EXPECT_EQ(testkit::file_mode(target), 0600u);
            if (theirs && r.message) {
                ASSERT_EQ(1u, prompts.count());
                EXPECT_EQ(0u, prompts.last().text.rfind(r.message, 0));
            }
            prompts.clear();
        }
        ::unlink(r.link.c_str());
    }
    EXPECT_EQ(testkit::names_in(victims.path()), std::vector<std::string>{"opfer"});
    EXPECT_EQ(testkit::names_in(out.path(), "."), std::vector<std::string>{});
    tessary::CloseDiaShow(main);
}

// A cache folder that another user made (or links to) is never used: the
// program ends as when the folder cannot be made. One it makes is private.
TEST_F(HostileTest, AnotherUsersCacheFolderIsNeverUsed) {
    NEED_OTHER_USER();
    for (bool asLink : {false, true}) {
        SCOPED_TRACE(asLink ? "their link" : "their folder");
        const std::string temp = dir.file("TEMP");
        if (asLink) {
            ASSERT_EQ(::mkdir(victims.file("cache").c_str(), 0700), 0);
            testkit::plant_link(victims.file("cache"), temp, kOtherUser);
        } else {
            ASSERT_EQ(::mkdir(temp.c_str(), 0777), 0);
            ASSERT_EQ(::chown(temp.c_str(), kOtherUser, kOtherUser), 0);
        }
        prompts.answer(IDOK);
        dir.write("TESKARD.INI", tt::iniText({"PathDlgAfterStart=0", "ImportantMsg=0"}));
        char line[] = "";
        EXPECT_EQ(1, WinMain(GetModuleHandle(nullptr), nullptr, line, SW_SHOWNORMAL));
        ASSERT_EQ(1u, prompts.count());
        EXPECT_EQ("Cannot create the thumbnail folder\n<" + temp + ">", prompts.last().text);
        prompts.clear();
        if (asLink) ::unlink(temp.c_str());
        else ::rmdir(temp.c_str());
    }
    EXPECT_EQ(1, tessary::MakeThumbnailFolder());
    EXPECT_EQ(testkit::file_mode(dir.file("TEMP")), 0700u);
}

// Window edges that overflow or lie beyond the screen, and a huge count of
// thumbnail entries: the window shows at once, its caption on the screen.
TEST_F(HostileTest, SettingsNeverPutTheWindowOutOfReachOrLoop) {
    pictures(2, 8, 8);
    const std::string thumbs =
        "[Thumbnails]\r\nNItem=2147483647\r\n0=" + pics.path() + "b.bmp\r\n1=" + pics.path() + "a.bmp\r\n";
    struct Case {
        const char* what;
        std::vector<std::string> edges;
    } cases[] = {
        {"valid edges (the time every start takes)", {"WndLeft=10", "WndTop=10", "WndRight=410", "WndBottom=310"}},
        {"edges of +-2^31", {"WndLeft=-2147483648", "WndTop=-2147483648", "WndRight=2147483647", "WndBottom=2147483647"}},
        {"right of the screen", {"WndLeft=5000", "WndTop=100", "WndRight=5400", "WndBottom=400"}},
        {"above and left", {"WndLeft=-3000", "WndTop=-900", "WndRight=-2600", "WndBottom=-600"}},
        {"turned over", {"WndLeft=300", "WndTop=300", "WndRight=100", "WndBottom=100"}},
    };
    // Within a second of what a start with valid edges takes on this machine
    // (a sanitizer build under load is slow at any start).
    std::chrono::steady_clock::duration usual{};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> s = c.edges;
        s.push_back("PathDlgAfterStart=0");
        s.push_back("ImportantMsg=0");
        dir.write("TESKARD.INI", tt::iniText(s, thumbs));
        const auto begin = std::chrono::steady_clock::now();
        HWND main = tessary::CreateMainWindow(GetModuleHandle(nullptr));
        ASSERT_TRUE(main);
        tessary::StartMainWindow(main, "");
        testkit::pump();
        const auto took = std::chrono::steady_clock::now() - begin;
        if (&c == &cases[0]) usual = took;
        EXPECT_LT(took, usual + std::chrono::seconds(1));
        EXPECT_TRUE(IsWindowVisible(main));
        RECT r{};
        GetWindowRect(main, &r);
        EXPECT_GT(r.right - r.left, 0);
        EXPECT_GT(r.bottom - r.top, 0);
        EXPECT_GE(r.top, 0);
        EXPECT_LT(r.top, 600 - GetSystemMetrics(SM_CYCAPTION) + 1);
        EXPECT_GT(r.right, 0);
        EXPECT_LT(r.left, 800);
        EXPECT_EQ(paths(a().browser), (std::vector<std::string>{pics.path() + "b.bmp", pics.path() + "a.bmp"}));
        tessary::EndMainWindow();
        MSG quit;
        while (PeekMessage(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
        }
        testkit::pump();
    }
}

// A write past the file-size limit fails like a full disk: the export says
// so, leaves no temporary file, and the program goes on.
TEST_F(HostileTest, AFileSizeLimitFailsTheExportAndTheProgramGoesOn) {
    pictures(1, 400, 300);
    testkit::TempFolder out;
    start(pics.path(), {"CurrPath=" + pics.path().substr(0, pics.path().size() - 1)});
    MosaicWnd* b = a().browser;
    loadAll(b);
    b->setFocusIdx(0);
    const int status = testkit::run_with_file_size_limit(64 * 1024, [&] {
        prompts.clear();
        prompts.answer(IDNO);
        const int r = b->saveSelectedPicsAs(out.path().c_str(), ".bmp", 0);
        const bool said = prompts.count() == 1 &&
                          prompts.last().text.rfind("An Error has occured. Can't export\n<", 0) == 0;
        const bool clean = testkit::names_in(out.path()).empty();
        return r == 0 && said && clean ? 0 : 1;
    });
    EXPECT_EQ(0, status);
    // Without the limit the same export is written.
    EXPECT_EQ(1, b->saveSelectedPicsAs(out.path().c_str(), ".bmp", 0));
    EXPECT_EQ(std::vector<std::string>{"a.bmp"}, testkit::names_in(out.path()));
}

// The browser's readers against what is no regular file: nothing waits and
// nothing reads as a picture or a text.
TEST_F(HostileTest, ReadersPassOverOddFilesAtOnce) {
    testkit::read_odd_files({"x.bmp", "x.jpg", "x.gif", "x.pcx", "x.tif", "x.txt"},
                            [&](const std::string& path, const std::string& name) {
                                if (name == "x.txt") {
                                    EXPECT_EQ("", tessary::TextViewBytes(path.c_str()));
                                    return;
                                }
                                // The codecs' own "can't read" boxes may come.
                                prompts.allow_unscripted(true);
                                CBrennFmt2Bmp picture(nullptr, GetModuleHandle(nullptr), path.c_str(), SRCCOPY, 0, 1);
                                EXPECT_EQ(0, picture.getData());
                                prompts.allow_unscripted(false);
                                prompts.clear();
                            });
}

}  // namespace
