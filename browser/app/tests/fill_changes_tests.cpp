// A folder that changes while the browser fills it from the start folder:
// renamed, removed, moved away with another put in its place, pictures
// added. What a slide shows, what its cache file holds, what Enter shows and
// what Delete removes are all the file its path names.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "mosaicfile.h"
#include "tessary_fixture.h"
#include "testkit/window_input.h"

namespace {

using tt::TessaryTest;

constexpr long kRed = 0xFF0000, kBlue = 0x0000FF;

std::string bytesOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return in ? std::string(std::istreambuf_iterator<char>(in), {}) : std::string();
}

// The colour (0xRRGGBB) of the first pixel of a 24-bit BMP file's bytes; -1
// for none.
long colourOfBmp(const std::string& b) {
    if (b.size() < 54 || b.compare(0, 2, "BM") != 0 || b[28] != 24) return -1;
    std::uint32_t at = 0;
    std::memcpy(&at, b.data() + 10, 4);
    if (at + 3 > b.size()) return -1;
    const auto* p = reinterpret_cast<const unsigned char*>(b.data() + at);
    return static_cast<long>(p[2]) << 16 | static_cast<long>(p[1]) << 8 | p[0];
}

long colourOfThumbnail(const MosaicFile* t) {
    const BITMAPINFOHEADER* h = t ? t->retInfoHeader() : nullptr;
    if (!t || !t->hasPicture() || !h || h->biBitCount != 24 || !t->retPixels()) return -1;
    const BYTE* p = t->retPixels();
    return static_cast<long>(p[2]) << 16 | static_cast<long>(p[1]) << 8 | p[0];
}

class FillChanges : public TessaryTest {
protected:
    // The folder filled, and the folders the changes take from or put aside.
    std::string folder() const { return pics.file("bilder"); }
    std::string slidePath(int i) {
        auto* f = dynamic_cast<SlideFile*>(a().browser->slideAt(i));
        return f ? f->retPath() : std::string();
    }
    MosaicFile* thumbnail(int i) {
        auto* f = dynamic_cast<SlideFile*>(a().browser->slideAt(i));
        return f ? f->retThumbnail() : nullptr;
    }
    // Pictures `names` of one colour and modification time in `in`.
    void put(const std::string& in, const std::vector<std::string>& names, long colour, long time) {
        unsigned (*paint)(int, int) = colour == kRed ? +[](int, int) { return 0xFF0000u; }
                                                     : +[](int, int) { return 0x0000FFu; };
        std::filesystem::create_directories(in);
        for (const std::string& name : names) {
            const std::string path = in + "/" + name;
            std::ofstream(path, std::ios::binary) << mt::bmpBytes(160, 120, paint);
            mt::setTimes(path, time, time);
        }
    }
    // One tick of the load timer, by the clock (elapse 0: the layer's 10 ms).
    void tick() { testkit::run_timers(clock, 10); }
    int loaded() {
        int n = 0;
        for (int i = 0; i < a().browser->retNSlides(); ++i) n += thumbnail(i) ? 1 : 0;
        return n;
    }
    // Runs the load timer until the fill has ended; false when it has not in
    // `limit` ticks.
    bool fillToItsEnd(int limit = 400) {
        for (int i = 0; i < limit; ++i) {
            if (!a().browser->retTimerRunning()) return true;
            tick();
        }
        return !a().browser->retTimerRunning();
    }
    // Every slide shows, in its thumbnail and on the screen, the picture at
    // its path; every cache file of a picture at the path is of it.
    void expectEverySlideShowsItsFile(const char* when) {
        SCOPED_TRACE(when);
        MosaicWnd* b = a().browser;
        b->update();
        for (int i = 0; i < b->retNSlides(); ++i) {
            const std::string path = slidePath(i);
            const long file = colourOfBmp(bytesOf(path));
            EXPECT_NE(-1, file) << path << ": a slide of no picture";
            EXPECT_EQ(file, colourOfThumbnail(thumbnail(i))) << path;
            if (i >= b->retFirstVisIdx() && i <= b->retLastVisIdx()) {
                POINT pt{};
                b->getXY(i, &pt, b->retPicX(), b->retPicY());
                const COLORREF shown = testkit::backing_pixel(b->retHwnd(), pt.x + 5, pt.y + 5);
                EXPECT_EQ(file, static_cast<long>(GetRValue(shown)) << 16 | GetGValue(shown) << 8 | GetBValue(shown))
                    << path << " on the screen";
            }
        }
        std::error_code error;
        for (const auto& e : std::filesystem::directory_iterator(folder(), error)) {
            const std::string cache = MosaicFile::cachePath(e.path().c_str(), a().thumbFolder.c_str());
            const std::string held = bytesOf(cache);
            if (!held.empty()) {
                EXPECT_EQ(colourOfBmp(bytesOf(e.path())), colourOfBmp(held)) << cache;
            }
        }
    }
    // The slides' paths in name order (the fill lists in the folder's order).
    // Ends the program, its quit message with it.
    void end() {
        tessary::EndMainWindow();
        MSG quit;
        while (PeekMessage(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
        }
        testkit::pump();
    }
    std::vector<std::string> slidePaths() {
        std::vector<std::string> p = paths(a().browser);
        std::sort(p.begin(), p.end());
        return p;
    }
};

// The change lands between two ticks, four new thumbnails into the fill of
// twelve red pictures; "neu" holds eight blue ones of the same names, older
// than the cache files the fill writes (or of the red ones' own time).
TEST_F(FillChanges, EveryThumbnailIsOfTheFileItsSlideNames) {
    std::vector<std::string> red, blue, added;
    for (int i = 0; i < 12; ++i) red.push_back("a" + std::to_string(10 + i) + ".bmp");
    blue.assign(red.begin(), red.begin() + 8);
    for (int i = 0; i < 3; ++i) added.push_back("b" + std::to_string(10 + i) + ".bmp");
    struct Case {
        const char* what;
        std::function<void()> change;
        long blueTime;                  // of the blue pictures in "neu"
        std::vector<std::string> then;  // the pictures at the path afterwards
        long colour;                    // theirs
        std::vector<std::string> more;  // further ones there, blue (listed by a new fill)
    };
    auto swap = [&] {
        ASSERT_EQ(0, ::rename(folder().c_str(), pics.file("beiseite").c_str()));
        ASSERT_EQ(0, ::rename(pics.file("neu").c_str(), folder().c_str()));
    };
    const Case cases[] = {
        {"renamed", [&] { ASSERT_EQ(0, ::rename(folder().c_str(), pics.file("umbenannt").c_str())); }, 500, {}, kRed,
         {}},
        {"removed", [&] { std::filesystem::remove_all(folder()); }, 500, {}, kRed, {}},
        {"moved away, another put in its place", swap, 500, blue, kBlue, {}},
        {"moved away, another of the same times put in its place", swap, 1000, blue, kBlue, {}},
        {"removed, another put in its place",
         [&] {
             std::filesystem::remove_all(folder());
             ASSERT_EQ(0, ::rename(pics.file("neu").c_str(), folder().c_str()));
         },
         500, blue, kBlue, {}},
        {"pictures added", [&] { put(folder(), added, kBlue, 500); }, 500, red, kRed, added},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const char* f : {"bilder", "beiseite", "neu", "umbenannt"}) std::filesystem::remove_all(pics.file(f));
        std::filesystem::remove_all(dir.file("TEMP"));
        put(folder(), red, kRed, 1000);
        put(pics.file("neu"), blue, kBlue, c.blueTime);
        const std::vector<std::string> settings = {"CurrPath=" + folder()};
        ASSERT_TRUE(start(folder(), settings));
        ASSERT_EQ(12, a().browser->retNSlides());
        ASSERT_EQ(0, loaded());
        for (int i = 0; i < 4; ++i) tick();
        ASSERT_EQ(4, loaded()) << "mid-fill";
        for (int i = 0; i < 4; ++i) EXPECT_EQ(kRed, colourOfThumbnail(thumbnail(i)));
        c.change();
        ASSERT_TRUE(fillToItsEnd());
        std::vector<std::string> now;
        for (const std::string& name : c.then) now.push_back(folder() + "/" + name);
        std::sort(now.begin(), now.end());
        EXPECT_EQ(now, slidePaths()) << "the slides of the pictures there, no others";
        expectEverySlideShowsItsFile("after the fill");
        if (!now.empty()) {
            // Enter shows, and Delete with "Yes" removes, the picture the
            // first slide shows.
            MosaicWnd* b = a().browser;
            b->setFocusIdx(0);
            SendMessage(a().main, WM_KEYDOWN, VK_RETURN, 0);
            ASSERT_TRUE(a().fullSize && a().picture);
            EXPECT_EQ(c.colour, colourOfThumbnail(a().picture)) << "at full size";
            SendMessage(a().main, WM_KEYDOWN, VK_ESCAPE, 0);
            ASSERT_FALSE(a().fullSize);
            const std::string first = slidePath(0);
            const std::string aside = pics.file("beiseite" + first.substr(first.rfind('/')));
            const std::string before = bytesOf(aside);
            prompts.answer(IDYES);
            SendMessage(a().main, WM_COMMAND, tessary::CM_DELETE, 0);
            EXPECT_FALSE(std::filesystem::exists(first));
            EXPECT_EQ(before, bytesOf(aside)) << "the picture moved away stays";
            const auto gone = std::find(now.begin(), now.end(), first);
            ASSERT_NE(gone, now.end()) << first;
            now.erase(gone);
            EXPECT_EQ(now, slidePaths());
        }
        // Started again in the same start folder, from the cache.
        end();
        for (const std::string& name : c.more) now.push_back(folder() + "/" + name);
        std::sort(now.begin(), now.end());
        if (now.empty()) {
            EXPECT_FALSE(std::filesystem::exists(folder()));
        } else {
            ASSERT_TRUE(start(folder(), settings));
            ASSERT_TRUE(fillToItsEnd());
            EXPECT_EQ(now, slidePaths());
            expectEverySlideShowsItsFile("started again");
            int fromCache = 0;
            for (int i = 0; i < a().browser->retNSlides(); ++i)
                fromCache += thumbnail(i) && thumbnail(i)->retFromCache() ? 1 : 0;
            EXPECT_EQ(static_cast<int>(now.size() - c.more.size()), fromCache) << "those shown before, from the cache";
        }
        end();
        prompts.clear();
    }
}

}  // namespace
