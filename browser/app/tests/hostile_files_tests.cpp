// The browser on a shared, limited or hostile file system: other users'
// links where it writes, another user's cache folder, a file-size limit,
// odd files where it reads, and settings that would put the window out of
// reach or loop for hours.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <iterator>
#include <climits>
#include <filesystem>
#include <fstream>
#include <functional>

#include "codecs/CBrennFmt2Bmp.h"
#include "mosaicfile.h"
#include "tessary_fixture.h"
#include "testkit/hostile_files.h"
#include "testkit/picture_files.h"
#include "testkit/source_race.h"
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

// Another user exchanges a folder on the way with a link of theirs to a
// private folder of ours while the cache, the export and the thumbnail
// copies are written, 200 times each: every file lands where it belongs or
// the save fails with its message, and nothing reaches the private folder.
TEST_F(HostileTest, ASwappedFolderNeverLeadsASaveElsewhere) {
    pictures(20, 160, 120);
    HWND main = start(pics.path(), {"CurrPath=" + pics.path().substr(0, pics.path().size() - 1)});
    ASSERT_TRUE(main);
    MosaicWnd* b = a().browser;
    loadAll(b);
    b->setFocusIdx(0);
    struct Road {
        const char* what;
        std::function<bool(const std::string& way, int i)> save;  // true when written
    };
    const Road roads[] = {
        {"thumbnail cache below the folder",
         [&](const std::string& way, int i) {
             const std::string picture = pics.path() + std::string(1, static_cast<char>('a' + i % 20)) + ".bmp";
             int fromCache = 0;
             delete new MosaicFile(main, picture.c_str(), way.c_str(), 80, 60, 80, 60, SRCCOPY, 1, 1, 0, 0, &fromCache);
             return fromCache != 0;
         }},
        {"export into the folder",
         [&](const std::string& way, int) {
             prompts.clear();
             prompts.answer(IDNO);
             b->saveSelectedPicsAs(way.c_str(), ".bmp", 0);
             if (prompts.count() == 0) return true;
             EXPECT_EQ(0u, prompts.last().text.rfind("An Error has occured. Can't export\n<", 0));
             return false;
         }},
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.what);
        testkit::TempFolder base;
        testkit::FolderSwapRace race(base.path());
        int written = 0;
        const testkit::RaceRun run = race.run([&](int i) { written += road.save(race.way(), i) ? 1 : 0; });
        prompts.clear();  // the answer kept for a refusal that did not come
        testkit::expect_raced(road.what, run);
        EXPECT_EQ(race.intruders(), std::vector<std::string>{});
        EXPECT_TRUE(race.secret_whole());
        int files = 0;
        for (const auto& e : std::filesystem::recursive_directory_iterator(race.way()))
            files += e.is_regular_file() ? 1 : 0;
        RecordProperty(road.what, std::to_string(written) + " of " + std::to_string(run.calls) + " done, " +
                                      std::to_string(files) + " files in the folder");
    }
    // Thumbnail copies go into "THUMBS" beside the picture, made as needed.
    testkit::TempFolder base;
    testkit::FolderSwapRace race(base.path());
    for (const char* name : {"a.bmp", "b.bmp"}) {
        std::ifstream in(pics.path() + name, std::ios::binary);
        std::ofstream(race.way() + name, std::ios::binary) << in.rdbuf();
    }
    tessary::EndMainWindow();
    testkit::pump();
    main = start(race.way(), {"CurrPath=" + race.way().substr(0, race.way().size() - 1)});
    ASSERT_TRUE(main);
    b = a().browser;
    loadAll(b);
    b->setFocusIdx(0);
    int copies = 0;
    const testkit::RaceRun run = race.run([&](int) {
        prompts.clear();
        prompts.answer(IDNO);
        b->saveSelectedPicsAs(nullptr, ".BMP", 1);
        copies += prompts.count() == 0 ? 1 : 0;
    });
    prompts.clear();
    testkit::expect_raced("thumbnail copies", run);
    EXPECT_EQ(race.intruders(), std::vector<std::string>{});
    EXPECT_TRUE(race.secret_whole());
    if (copies) {
        EXPECT_EQ(testkit::names_in(race.way() + "THUMBS"), std::vector<std::string>{"a.BMP"});
    }
    RecordProperty("thumbnail copies", std::to_string(copies) + " of " + std::to_string(run.calls) + " written");
}

// The export to every type, and the thumbnail copies, each against the
// racer in their folder; `folder` is where the race's folder is made.
struct ExportRoad {
    const char* what;
    const char* extension;
    bool thumbnails;  // thumbnail copies (into "THUMBS" beside the picture)
};
constexpr ExportRoad kExportRoads[] = {
    {"export to BMP", ".bmp", false}, {"export to GIF", ".gif", false}, {"export to PCX", ".pcx", false},
    {"export to TIFF", ".tif", false}, {"export to JPEG", ".jpg", false}, {"thumbnail copies", ".BMP", true},
};

// Another user renames links of theirs to a private file of ours over the
// temporary files of 500 saves per road in a folder of theirs that we may
// write: the private file keeps its content and mode, nothing lands beside
// it, and a save that fails says so.
TEST_F(HostileTest, ALinkRenamedOverATemporaryFileLeadsNoSaveElsewhere) {
    NEED_OTHER_USER();
    pictures(1, 160, 120);
    HWND main = start(pics.path(), {"CurrPath=" + pics.path().substr(0, pics.path().size() - 1)});
    ASSERT_TRUE(main);
    MosaicWnd* b = a().browser;
    loadAll(b);
    b->setFocusIdx(0);
    // A refused save says so (its boxes answered with their first button);
    // a writer refused in the midst of the race may say more before it (the
    // PCX writer's own message).
    prompts.allow_unscripted();
    for (const ExportRoad& road : kExportRoads) {
        SCOPED_TRACE(road.what);
        testkit::TempFolder base;
        // Thumbnail copies go into "THUMBS" beside the picture: that is the
        // race's folder there.
        testkit::LinkSwapRace race(road.thumbnails ? pics.path() : base.path(), road.thumbnails ? "THUMBS" : "gemeinsam");
        testkit::expect_saves_stay_in_the_folder(race, road.what, [&](int) {
            prompts.clear();
            b->saveSelectedPicsAs(road.thumbnails ? nullptr : race.shared().c_str(), road.extension,
                                  road.thumbnails ? 1 : 0);
            if (prompts.count() == 0) return true;
            EXPECT_EQ(0u, prompts.last().text.rfind("An Error has occured. Can't export\n<", 0));
            return false;
        });
        prompts.clear();
    }
}

// A file the user made read-only (mode 444) is not replaced by the export
// to any type, the thumbnail copies or the settings on quitting, though the
// tests' root could write it: the export says it failed.
TEST_F(HostileTest, AReadOnlyFileIsNotReplaced) {
    pictures(1, 40, 30);
    testkit::TempFolder out;
    HWND main = start(pics.path(), {"CurrPath=" + pics.path().substr(0, pics.path().size() - 1)});
    ASSERT_TRUE(main);
    MosaicWnd* b = a().browser;
    loadAll(b);
    b->setFocusIdx(0);
    ASSERT_TRUE(win32::make_folders(pics.path() + "THUMBS"));
    auto frozen = [](const std::string& path) {
        std::ofstream(path, std::ios::binary) << "eingefroren";
        ::chmod(path.c_str(), 0444);
        return path;
    };
    auto unchanged = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::string got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return got == "eingefroren" && testkit::file_mode(path) == 0444u;
    };
    for (const ExportRoad& road : kExportRoads) {
        SCOPED_TRACE(road.what);
        const std::string folder = road.thumbnails ? pics.path() + "THUMBS/" : out.path();
        const std::string path = frozen(folder + "a" + road.extension);
        prompts.clear();
        prompts.answer(IDNO);
        EXPECT_EQ(0, b->saveSelectedPicsAs(road.thumbnails ? nullptr : out.path().c_str(), road.extension,
                                           road.thumbnails ? 1 : 0));
        ASSERT_EQ(1u, prompts.count());
        EXPECT_EQ(0u, prompts.last().text.rfind("An Error has occured. Can't export\n<", 0));
        prompts.clear();
        EXPECT_TRUE(unchanged(path));
        EXPECT_EQ(testkit::names_in(folder, "."), std::vector<std::string>{});
        ::unlink(path.c_str());
    }
    const std::string ini = frozen(dir.file("TESKARD.INI"));
    tessary::SaveSettings(main);
    tessary::EndMainWindow();
    testkit::pump();
    EXPECT_TRUE(unchanged(ini));
    EXPECT_EQ(testkit::names_in(dir.path(), "."), std::vector<std::string>{});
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
// thumbnail entries: the window shows at once, wholly on the screen, with
// its own size where that fits.
TEST_F(HostileTest, SettingsNeverPutTheWindowOutOfReachOrLoop) {
    pictures(2, 8, 8);
    const std::string thumbs =
        "[Thumbnails]\r\nNItem=2147483647\r\n0=" + pics.path() + "b.bmp\r\n1=" + pics.path() + "a.bmp\r\n";
    const int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
    struct Case {
        const char* what;
        std::vector<std::string> edges;
        int width, height;  // the window's size on the screen
    } cases[] = {
        {"valid edges (the time every start takes)", {"WndLeft=10", "WndTop=10", "WndRight=410", "WndBottom=310"}, 400, 300},
        {"edges of +-2^31", {"WndLeft=-2147483648", "WndTop=-2147483648", "WndRight=2147483647", "WndBottom=2147483647"}, 630, 310},
        {"left of -2^31", {"WndLeft=-2147483648", "WndTop=10", "WndRight=-2147483048", "WndBottom=310"}, 600, 300},
        {"right edge at 2^31 - 1", {"WndLeft=2147483047", "WndTop=2147483347", "WndRight=2147483647", "WndBottom=2147483647"}, 600, 300},
        {"right of the screen", {"WndLeft=5000", "WndTop=100", "WndRight=5400", "WndBottom=400"}, 400, 300},
        {"partly right and below", {"WndLeft=700", "WndTop=500", "WndRight=1322", "WndBottom=810"}, 622, 310},
        {"above and left", {"WndLeft=-3000", "WndTop=-900", "WndRight=-2600", "WndBottom=-600"}, 400, 300},
        {"larger than the screen", {"WndLeft=-40", "WndTop=-30", "WndRight=2000", "WndBottom=1500"}, sw, sh},
        {"turned over", {"WndLeft=300", "WndTop=300", "WndRight=100", "WndBottom=100"}, 630, 310},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> s = c.edges;
        s.push_back("PathDlgAfterStart=0");
        s.push_back("ImportantMsg=0");
        dir.write("TESKARD.INI", tt::iniText(s, thumbs));
        HWND main = nullptr;
        {
            testkit::HangWatch watch(std::string("a start with ") + c.what);
            main = tessary::CreateMainWindow(GetModuleHandle(nullptr));
            ASSERT_TRUE(main);
            tessary::StartMainWindow(main, "");
            testkit::pump();
        }
        EXPECT_TRUE(IsWindowVisible(main));
        RECT r{};
        GetWindowRect(main, &r);
        EXPECT_EQ(r.right - r.left, c.width);
        EXPECT_EQ(r.bottom - r.top, c.height);
        EXPECT_GE(r.left, 0);
        EXPECT_GE(r.top, 0);
        EXPECT_LE(r.right, sw);
        EXPECT_LE(r.bottom, sh);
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

// The private pictures of the source tests are red, the shared ones grey.
std::string redBmp() {
    return mt::bmpBytes(160, 120, [](int, int) { return 0xE01010u; });
}
std::string redJpeg() {
    return testkit::jpeg_bytes(160, 120, 90, [](int, unsigned char* rgb) {
        for (int x = 0; x < 160; ++x) rgb[x * 3] = 224, rgb[x * 3 + 1] = 16, rgb[x * 3 + 2] = 16;
    });
}
std::string greyBmp() {
    return mt::bmpBytes(160, 120, [](int, int) { return 0x808080u; });
}

// Whether 24- or 32-bit pixels below `h` hold the private red.
bool redIn(const BITMAPINFOHEADER* h, const BYTE* pixels, const BYTE* end) {
    if (!h || !pixels || (h->biBitCount != 24 && h->biBitCount != 32)) return false;
    const int w = h->biWidth, rows = h->biHeight < 0 ? -h->biHeight : h->biHeight, step = h->biBitCount / 8;
    const std::size_t stride = (static_cast<std::size_t>(w) * h->biBitCount + 31) / 32 * 4;
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < w; ++x) {
            const BYTE* p = pixels + y * stride + static_cast<std::size_t>(x) * step;
            if (end && p + 3 > end) return false;
            if (p[2] > 160 && p[1] < 90 && p[0] < 90) return true;
        }
    return false;
}

// Whether the BMP file at `path` shows the private red.
bool redInFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() < 54 || bytes.compare(0, 2, "BM") != 0) return false;
    BITMAPFILEHEADER f;
    BITMAPINFOHEADER h;
    std::memcpy(&f, bytes.data(), sizeof f);
    std::memcpy(&h, bytes.data() + sizeof f, sizeof h);
    if (f.bfOffBits >= bytes.size()) return false;
    const auto* data = reinterpret_cast<const BYTE*>(bytes.data());
    return redIn(&h, data + f.bfOffBits, data + bytes.size());
}

// Every road that reads a picture for a thumbnail, the cache or a copy,
// where the picture is a link in a folder shared with another user: another
// user's link (at the file or at its folder) is passed over as a picture
// that cannot be read, and nothing of the private picture lands anywhere;
// the user's own link is followed.
TEST_F(HostileTest, PicturesAreReadOnlyThroughTheUsersOwnLinks) {
    NEED_OTHER_USER();
    testkit::TempFolder base, out;
    testkit::SharedFolders dirs(base.path());
    dirs.write_secret("x.bmp", redBmp());
    dirs.write_secret("x.jpg", redJpeg());
    const std::string cacheFolder = dir.file("cache");
    HWND main = nullptr;
    // Starts the browser on the folder of `source` with it in focus.
    auto browse = [&](const std::string& source) {
        if (main) tessary::EndMainWindow();
        testkit::pump();
        const std::string folder = source.substr(0, source.rfind('/'));
        main = start(folder + "/", {"CurrPath=" + folder});
        ASSERT_TRUE(main);
        loadAll(a().browser);
        a().browser->setFocusIdx(0);
    };
    // The browser on the folder of `source` writes its thumbnail copy into
    // "THUMBS" beside it, or exports it into `out`; whether it did.
    auto copied = [&](const std::string& source, bool thumbnails, bool& red) {
        browse(source);
        prompts.clear();
        prompts.answer(IDNO);
        a().browser->saveSelectedPicsAs(thumbnails ? nullptr : out.path().c_str(), thumbnails ? ".BMP" : ".bmp",
                                        thumbnails ? 1 : 0);
        const std::string folder = thumbnails ? source.substr(0, source.rfind('/') + 1) + "THUMBS/" : out.path();
        const std::string copy = folder + (thumbnails ? "x.BMP" : "x.bmp");
        red = redInFile(copy);
        const bool made = std::filesystem::exists(copy);
        ::unlink(copy.c_str());
        if (thumbnails) ::rmdir(folder.c_str());
        return made;
    };
    struct Road {
        const char* what;
        // Reads `source`; true when it made a picture of it.
        std::function<bool(const std::string& source, bool& red)> read;
    };
    const Road roads[] = {
        {"thumbnail and cache",
         [&](const std::string& source, bool& red) {
             int fromCache = 0;
             MosaicFile t(main, source.c_str(), cacheFolder.c_str(), 80, 60, 80, 60, SRCCOPY, 1, 1, 0, 0, &fromCache);
             const std::string cache = MosaicFile::cachePath(source.c_str(), cacheFolder.c_str());
             red = redIn(t.retInfoHeader(), t.retPixels(), nullptr) || redInFile(cache);
             ::unlink(cache.c_str());
             return red;
         }},
        {"thumbnail copy", [&](const std::string& source, bool& red) { return copied(source, true, red); }},
        {"export", [&](const std::string& source, bool& red) { return copied(source, false, red); }},
    };
    main = start(pics.path(), {"CurrPath=" + pics.path().substr(0, pics.path().size() - 1)});
    ASSERT_TRUE(main);
    for (const Road& road : roads) {
        for (const char* name : {"x.bmp", "x.jpg"}) {
            for (const testkit::LinkCase& c : testkit::kLinkCases) {
                SCOPED_TRACE(std::string(road.what) + ", " + name + ", " + c.describe());
                bool red = false;
                const bool made = road.read(dirs.plant(name, c), red);
                EXPECT_EQ(red, !c.theirs);
                EXPECT_TRUE(made || c.theirs);
                for (const testkit::PromptRecord& r : prompts.record())
                    EXPECT_EQ(0u, r.text.rfind("An Error has occured. Can't export\n<", 0)) << r.text;
                prompts.clear();
            }
        }
    }
    dirs.unplant();
    EXPECT_EQ(testkit::names_in(dirs.secrets()), (std::vector<std::string>{"x.bmp", "x.jpg"}));
}

// The names of every file below `folder` (the thumbnail cache).
std::vector<std::string> namesBelow(const std::string& folder) {
    std::vector<std::string> out;
    std::error_code error;
    for (std::filesystem::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        if (!it->is_directory()) out.push_back(it->path().filename().string());
    return out;
}

// The start on a folder reached through a link in a folder shared with
// another user: behind another user's link the folder lists as missing (the
// same messages as a folder that is not there), and none of its names shows
// or reaches the cache; the user's own link is followed.
TEST_F(HostileTest, AFolderBehindAnotherUsersLinkListsAsMissing) {
    NEED_OTHER_USER();
    testkit::TempFolder base;
    testkit::SharedFolders dirs(base.path());
    const std::vector<std::string> secrets{"j.bmp", "j.job", "k.cts"};
    for (const std::string& name : secrets) dirs.write_secret(name, redBmp());
    const std::string cache = dir.file("TEMP");
    // Starts on `folder`; the paths listed, and the messages shown.
    auto browse = [&](const std::string& folder, std::vector<std::string>& shown) {
        tessary::EndMainWindow();
        testkit::pump();
        prompts.allow_unscripted(true);
        prompts.clear();
        HWND main = start(folder + "/", {"CurrPath=" + folder});
        EXPECT_TRUE(main);
        std::vector<std::string> listed;
        if (main) {
            loadAll(a().browser);
            listed = paths(a().browser);
        }
        shown.clear();
        for (const testkit::PromptRecord& r : prompts.record()) shown.push_back(r.text);
        prompts.clear();
        prompts.allow_unscripted(false);
        return listed;
    };
    std::vector<std::string> missingShown;
    EXPECT_EQ(browse(dirs.shared() + "fehlt", missingShown), std::vector<std::string>{});
    for (const bool theirs : {true, false}) {
        SCOPED_TRACE(theirs ? "another user's link" : "the user's own link");
        const std::string way = dirs.plant("j.bmp", {true, theirs});
        const std::string folder = way.substr(0, way.rfind('/'));
        std::vector<std::string> shown;
        const std::vector<std::string> listed = browse(folder, shown);
        const std::vector<std::string> cached = namesBelow(cache);
        if (theirs) {
            EXPECT_EQ(listed, std::vector<std::string>{});
            EXPECT_EQ(shown, missingShown);
            for (const std::string& text : shown)
                for (const std::string& name : secrets) EXPECT_EQ(text.find(name), std::string::npos) << text;
            for (const std::string& name : cached)
                for (const std::string& secret : secrets) EXPECT_NE(name.rfind(secret, 0), 0u) << name;
        } else {
            EXPECT_FALSE(listed.empty());
            EXPECT_NE(std::find(listed.begin(), listed.end(), folder + "/j.bmp"), listed.end());
        }
    }
    dirs.unplant();
}

// Another user exchanges the folder the browser starts on with a link of
// theirs to a private folder of ours: no start ever lists a private name or
// puts one into the cache.
TEST_F(HostileTest, ASwappedFolderIsNeverListed) {
    testkit::TempFolder base;
    testkit::FolderSwapRace race(base.path());
    for (const char* name : {"a.bmp", "b.bmp"}) {
        std::ofstream(race.way() + name, std::ios::binary) << greyBmp();
    }
    const std::string folder = race.way().substr(0, race.way().size() - 1);
    const std::string cache = dir.file("TEMP");
    int starts = 0, listedThere = 0;
    const testkit::RaceRun run = race.run(
        [&](int) {
            tessary::EndMainWindow();
            testkit::pump();
            prompts.allow_unscripted(true);
            prompts.clear();
            HWND main = start(race.way(), {"CurrPath=" + folder});
            if (!main) return;
            ++starts;
            loadAll(a().browser);
            const std::vector<std::string> listed = paths(a().browser);
            listedThere += listed.empty() ? 0 : 1;
            for (const std::string& path : listed)
                EXPECT_EQ(path.find("geheim"), std::string::npos) << "a private name listed: " << path;
            for (const testkit::PromptRecord& r : prompts.record())
                EXPECT_EQ(r.text.find("geheim"), std::string::npos) << r.text;
            prompts.clear();
            prompts.allow_unscripted(false);
        },
        {60, 50});
    testkit::expect_raced("starts", run);
    for (const std::string& name : namesBelow(cache))
        EXPECT_EQ(name.rfind("geheim", 0), std::string::npos) << "a private name in the cache: " << name;
    EXPECT_EQ(race.intruders(), std::vector<std::string>{});
    EXPECT_TRUE(race.secret_whole());
    RecordProperty("starts", std::to_string(listedThere) + " of " + std::to_string(starts) + " listed the folder");
}

// The other user exchanges a picture in the shared folder with a link of
// theirs to a private picture of ours while thumbnails are made of it: no
// thumbnail and no cache file ever shows the private picture.
TEST_F(HostileTest, ASwappedInLinkNeverLeadsAPrivatePictureIntoAThumbnail) {
    HWND main = start(pics.path(), {"CurrPath=" + pics.path().substr(0, pics.path().size() - 1)});
    ASSERT_TRUE(main);
    testkit::TempFolder base;
    testkit::SourceSwapRace race(base.path(), "a.bmp", greyBmp(), redBmp());
    const std::string cacheFolder = dir.file("cache");
    const std::string cache = MosaicFile::cachePath(race.source().c_str(), cacheFolder.c_str());
    // One thumbnail of the shared picture: whether it was made; neither it
    // nor its cache file shows the private picture.
    const auto thumbnail = [&] {
        int fromCache = 0;
        bool shown = false;
        {
            MosaicFile t(main, race.source().c_str(), cacheFolder.c_str(), 80, 60, 80, 60, SRCCOPY, 1, 1, 0, 0,
                         &fromCache);
            EXPECT_FALSE(redIn(t.retInfoHeader(), t.retPixels(), nullptr)) << "the private picture in a thumbnail";
            shown = t.hasPicture();
        }
        EXPECT_FALSE(redInFile(cache)) << "the private picture in the cache";
        ::unlink(cache.c_str());
        return shown;
    };
    // Unraced, the shared picture gives a thumbnail on this road, before the race and after it.
    EXPECT_TRUE(thumbnail()) << "before the race";
    int made = 0, passed = 0;
    const testkit::RaceRun run = race.run([&](int) { ++(thumbnail() ? made : passed); });
    testkit::expect_raced("thumbnails", run);
    EXPECT_TRUE(thumbnail()) << "after the race";
    RecordProperty("thumbnails", std::to_string(made) + " made, " + std::to_string(passed) + " passed over");
}

// The other user exchanges the folder a fill reads with a link of theirs to
// a private folder of ours that holds pictures of the same names: the fill
// reads from the folder it reached, so no thumbnail and no cache file ever
// shows a private picture.
TEST_F(HostileTest, AFolderSwappedForALinkWhileItFillsNeverShowsAPrivatePicture) {
    HWND main = start(pics.path(), {"CurrPath=" + pics.path().substr(0, pics.path().size() - 1)});
    ASSERT_TRUE(main);
    MosaicWnd* b = a().browser;
    testkit::TempFolder base;
    testkit::FolderSwapRace race(base.path());
    const std::vector<std::string> names = {"a.bmp", "b.bmp", "c.bmp", "d.bmp", "e.bmp"};
    for (const std::string& name : names) {
        std::ofstream(race.way() + name, std::ios::binary) << greyBmp();
        const std::string secret = race.private_folder() + name;
        std::ofstream(secret, std::ios::binary) << redBmp();
        ASSERT_EQ(::chmod(secret.c_str(), 0600), 0);
    }
    const std::string cache = a().thumbFolder;
    int shown = 0;
    const testkit::RaceRun run = race.run([&](int) {
        b->removeAllThumbnail();
        b->insertThumbnailFile((race.way() + "*.bmp").c_str(), "", 1, 0, 1, 1);
        b->loadBitmapBlock(0);
        loadAll(b);
        for (int i = 0; i < b->retNSlides(); ++i) {
            auto* f = dynamic_cast<SlideFile*>(b->slideAt(i));
            MosaicFile* t = f ? f->retThumbnail() : nullptr;
            if (!t || !t->hasPicture()) continue;
            ++shown;
            EXPECT_FALSE(redIn(t->retInfoHeader(), t->retPixels(), nullptr)) << "the private picture in a thumbnail";
        }
        // Every fill makes its thumbnails afresh, from the pictures.
        for (const auto& e : std::filesystem::recursive_directory_iterator(cache))
            if (e.is_regular_file()) {
                EXPECT_FALSE(redInFile(e.path().string())) << "the private picture in the cache";
            }
        for (const auto& e : std::filesystem::directory_iterator(cache)) std::filesystem::remove_all(e.path());
    });
    testkit::expect_raced("fills", run);
    EXPECT_GT(shown, 0);
    EXPECT_TRUE(race.secret_whole());
    RecordProperty("fills", std::to_string(run.calls) + " fills, " + std::to_string(shown) + " thumbnails shown");
}

}  // namespace
