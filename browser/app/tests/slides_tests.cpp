// Slides, their order by sort mode, and filling a mosaic from patterns.
#include <sys/stat.h>

#include <map>

#include "mosaic_fixture.h"
#include "win32/filetime.h"

using namespace mt;

namespace {

// File times by path, and the cursor shown while a time was asked for.
class Times final : public win32::FileTimeService {
public:
    // Installs itself for its own lifetime and puts the former service back, so a local Times
    // affects one test only and may be nested.
    Times() { previous = win32::set_file_time_service(this); }
    ~Times() override { win32::set_file_time_service(previous); }
    bool times(const std::string& path, win32::FileTimes* out) override {
        cursor = GetCursor();
        auto it = byPath.find(path);
        // A path without an entry gets its real file times, so a test lists only the files whose
        // time matters.
        if (it == byPath.end()) return win32::system_file_times(path, out);
        *out = win32::FileTimes{it->second, it->second, it->second};
        return true;
    }
    std::map<std::string, std::int64_t> byPath;
    HCURSOR cursor = nullptr;

private:
    win32::FileTimeService* previous = nullptr;
};

TEST(SlideOrder, ComparisonTable) {
    Times times;
    struct Row {
        SortMode mode;
        const char *a, *capA;
        int ta;
        const char *b, *capB;
        int tb;
        int equal, less;
    };
    // Reading the rows: Zebra comes before apple because upper case sorts first. With equal names
    // the newer file leads, 200 before 100, and with equal times the path decides. SORT_DATE also
    // puts the newest first, then falls back to name and path. SORT_NONE calls neither slide
    // smaller, yet they are not equal.
    const Row rows[] = {
        {SORT_NAME, "/p/Zebra.bmp", "", 1, "/p/apple.bmp", "", 1, 0, 1},
        {SORT_NAME, "/a/x.bmp", "", 100, "/b/x.bmp", "", 200, 0, 0},
        {SORT_NAME, "/b/x.bmp", "", 200, "/a/x.bmp", "", 100, 0, 1},
        {SORT_NAME, "/a/x.bmp", "", 100, "/b/x.bmp", "", 100, 0, 1},
        {SORT_NAME, "/p/a.bmp", "", 100, "/p/a.gif", "", 100, 0, 1},
        {SORT_NONE, "/p/a.gif", "", 100, "/p/a.bmp", "", 100, 0, 0},
        {SORT_DATE, "/p/z.bmp", "", 300, "/p/a.bmp", "", 200, 0, 1},
        {SORT_DATE, "/p/a.bmp", "", 200, "/p/b.bmp", "", 200, 0, 1},
        {SORT_DATE, "/a/b.bmp", "", 200, "/b/b.bmp", "", 200, 0, 1},
        {SORT_CAPTION, "/p/z.bmp", "A", 1, "/p/a.bmp", "B", 1, 0, 1},
        {SORT_CAPTION, "/q/a.bmp", "C", 1, "/p/a.bmp", "C", 1, 0, 0},
    };
    for (const Row& r : rows) {
        // The times are entered before the slides are built, so a slide finds them whenever it
        // asks.
        times.byPath[r.a] = r.ta;
        times.byPath[r.b] = r.tb;
        SlideFile a(r.a, r.capA, 1, r.mode), b(r.b, r.capB, 1, r.mode);
        EXPECT_EQ(r.equal, a == b) << r.mode << " " << r.a << " " << r.b;
        EXPECT_EQ(r.less, a < b) << r.mode << " " << r.a << " " << r.b;
        EXPECT_EQ(!r.less, a >= b);
        EXPECT_EQ(!r.less && !r.equal, a > b);
    }
    // One path means one slide in each mode, even under SORT_CAPTION, where "one" would otherwise
    // sort before "two".
    for (SortMode mode : {SORT_NONE, SORT_NAME, SORT_DATE, SORT_CAPTION}) {
        SlideFile a("/p/same.bmp", "one", 1, mode), b("/p/same.bmp", "two", 1, mode);
        EXPECT_TRUE(a == b) << mode;
        EXPECT_FALSE(a < b) << mode;
        EXPECT_TRUE(a <= b) << mode;
    }
}

class Fill : public MosaicTest {
protected:
    void SetUp() override {
        MosaicTest::SetUp();
        make(800, 300);
        // CopyOfASlide, the only test here that loads pictures, switches this off again.
        m->setStopBrowsing(1);
    }
    // A negative position appends. With first and last both 1 a call is a complete fill of its
    // own; last = 0 leaves the fill open.
    int add(const std::string& pattern, int position = -1, int first = 1, int last = 1) {
        return m->insertThumbnailFile(pattern.c_str(), "", 1, position < 0 ? m->retNSlides() : position, first, last);
    }
};

TEST_F(Fill, PatternsAndEntries) {
    dir.write("Foto.JPG", "x");
    dir.write("x.Jpg", "x");
    dir.write("y.png", "x");
    dir.write("noext", "x");
    mkdir(dir.file("sub").c_str(), 0777);
    // The pattern ignores case, so .JPG and .Jpg both match.
    add(dir.path() + "*.jpg");
    EXPECT_EQ((std::vector<std::string>{"Foto.JPG", "x.Jpg"}), order());
    EXPECT_EQ(4, MosaicFile::kindOf(m->getThumbFileSpez(0)));
    EXPECT_EQ(8, MosaicFile::kindOf(m->getThumbFileSpez(1)));
    m->removeAllThumbnail();
    // "*.*" also takes names without a dot and the subfolder, and capitals come first in the
    // result.
    add(dir.path() + "*.*");
    EXPECT_EQ((std::vector<std::string>{"Foto.JPG", "noext", "sub", "x.Jpg", "y.png"}), order());
    EXPECT_EQ(0, add(dir.path() + "*.*", -1, 1, 0));
    EXPECT_EQ(5, m->retNSlides()) << "a folder shown again adds nothing";
    // With five slides the valid indexes are 0 to 4; one past the end and -1 both give null.
    EXPECT_EQ(nullptr, m->getThumbFileSpez(5));
    EXPECT_EQ(nullptr, m->getThumbFileSpez(-1));
}

TEST_F(Fill, NamesWithWildcardsAndDuplicates) {
    dir.write("a*b.jpg", "x");
    dir.write("axb.jpg", "x");
    // An existing file whose name holds an asterisk is taken literally, otherwise axb.jpg would
    // come in as well.
    add(dir.file("a*b.jpg"));
    EXPECT_EQ((std::vector<std::string>{"a*b.jpg"}), order());
    add(dir.path() + "a*.jpg");
    EXPECT_EQ(2, m->retNSlides()) << "by pattern and by path: one slide";
    Times times;
    std::string a = dir.write("a.bmp", "x"), g = dir.write("a.gif", "x");
    // Same base name and same time, so only the extension tells the two apart; they must not be
    // merged as duplicates.
    times.byPath[a] = times.byPath[g] = 777;
    m->removeAllThumbnail();
    add(dir.path() + "a.*");
    EXPECT_EQ(2, m->retNSlides()) << "a.bmp and a.gif of one time";
    // A pattern that matches nothing still returns 1.
    EXPECT_EQ(1, add(dir.path() + "*.nothing"));
}

TEST_F(Fill, PositionsInModeNone) {
    for (const char* n : {"a.txt", "b.txt", "c.txt"}) dir.write(n, "x");
    dir.write("z.txt", "x");
    dir.write("y.txt", "x");
    add(dir.path() + "[abc]*");  // nothing: brackets are plain characters
    add(dir.file("a.txt"));
    add(dir.file("b.txt"));
    // A position past the end is cut back to it: 99 with two slides appends as third.
    add(dir.file("z.txt"), 99);
    EXPECT_EQ((std::vector<std::string>{"a.txt", "b.txt", "z.txt"}), order());
    add(dir.file("y.txt"), 0);
    EXPECT_EQ((std::vector<std::string>{"y.txt", "a.txt", "b.txt", "z.txt"}), order());
    // Within the visible range the order grows while the fill runs (last off).
    add(dir.file("c.txt"), 1, 1, 0);
    EXPECT_EQ(5u, order().size());
    // c.txt went in at index 1, between y.txt and a.txt.
    EXPECT_EQ("c.txt", order()[1]);
}

TEST_F(Fill, HourglassDuringTheFill) {
    Times times;
    HCURSOR arrow = LoadCursor(nullptr, IDC_ARROW);
    // Starts from a known cursor, so the last check can tell that the fill put it back.
    SetCursor(arrow);
    dir.write("a.txt", "x");
    add(dir.path() + "*.txt");
    // Times noted the cursor at the moment the fill asked for a file time, which is how the test
    // looks inside the running call.
    EXPECT_EQ(LoadCursor(nullptr, IDC_WAIT), times.cursor);
    EXPECT_EQ(arrow, GetCursor());
}

TEST_F(Fill, CopyOfASlide) {
    Times times;
    std::string p = dir.write("p.bmp", bmpBytes(160, 120, [](int, int) { return 0x404040u; }));
    times.byPath[p] = 4242;
    m->setSortMode(SORT_DATE);
    m->setStopBrowsing(0);
    add(p);
    m->loadBitmapBlock(0);
    loadAll();
    auto* s = static_cast<SlideFile*>(m->slideAt(0));
    // Fatal, because the lines below need a loaded thumbnail to compare with.
    ASSERT_NE(nullptr, s->retThumbnail());
    auto* copy = static_cast<SlideFile*>(s->retMemCopyOfMyself());
    // The copy keeps file time and display size but not the sort mode, and the original is left
    // unchanged.
    EXPECT_EQ(SORT_NONE, copy->retSortMode());
    EXPECT_EQ(SORT_DATE, s->retSortMode());
    EXPECT_EQ(4242, copy->retFileTime());
    EXPECT_EQ(s->displayCx, copy->displayCx);
    EXPECT_EQ(s->displayCy, copy->displayCy);
    ASSERT_NE(nullptr, copy->retThumbnail());
    // The copy has a thumbnail object of its own, so deleting it leaves the slide's picture alone.
    EXPECT_NE(s->retThumbnail(), copy->retThumbnail());
    EXPECT_EQ(1, copy->retThumbnail()->retFromCache());
    // The caller owns the copy; left alive, it would keep its thumbnail past the leak check in
    // TearDown.
    delete copy;
}

}  // namespace
