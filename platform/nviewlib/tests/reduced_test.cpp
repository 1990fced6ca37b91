// Reduced loading: JPEGs decoded at 1/2, 1/4 and 1/8 of their size, other
// formats whole, and no current picture left behind.
#include <algorithm>
#include <cstdlib>

#include "bmp_builder.h"
#include "nviewlib.h"
#include "support.h"
#include "win32/gdi.h"

namespace nvtest {
namespace {

int g_answer = 1;
int g_asked = 0, g_askedW = 0, g_askedH = 0;
int answer(int w, int h) {
    ++g_asked;
    g_askedW = w;
    g_askedH = h;
    return g_answer;
}

TEST(Reduced, JpegsComeAtTheDivisorAsked) {
    TempDir dir;
    struct Case {
        const char* name;
        int w, h;
        JpegOptions opt;
    };
    JpegOptions sub;
    sub.full_chroma = false;  // 4:2:0, as cameras write
    JpegOptions progressive;
    progressive.progressive = true;
    progressive.full_chroma = false;
    JpegOptions grey;
    grey.grey = true;
    const Case cases[] = {{"4:4:4", 96, 64, {}},         {"4:2:0, odd sizes", 101, 75, sub},
                          {"progressive", 83, 61, progressive}, {"grey", 77, 53, grey}};
    for (const Case& c : cases) {
        Image src = smooth_image(c.w, c.h);
        if (c.opt.grey)
            for (int y = 0; y < src.h; ++y)
                for (int x = 0; x < src.w; ++x) src.at(x, y)[1] = src.at(x, y)[2] = src.at(x, y)[0];
        const std::string path = dir.path("a.jpg");
        write_file(path, make_jpeg(src, c.opt));
        for (int d : {1, 2, 4, 8}) {
            SCOPED_TRACE(std::string(c.name) + " by " + std::to_string(d));
            g_answer = d;
            g_asked = 0;
            const Loaded got = load(path, answer);
            ASSERT_TRUE(got.ok);
            EXPECT_EQ(g_asked, 1);
            EXPECT_EQ(g_askedW, c.w);
            EXPECT_EQ(g_askedH, c.h);
            EXPECT_EQ(got.img.w, c.w / d);
            EXPECT_EQ(got.img.h, c.h / d);
            // A progressive eighth comes from the DC scans: its half-resolution
            // chroma is the mean of 16 pixels each way.
            EXPECT_TRUE(near(got.img, block_means(src, d), d == 8 && c.opt.progressive ? 12 : 6));
        }
    }
}

TEST(Reduced, OtherAnswersAndOtherFormatsGiveTheWholePicture) {
    TempDir dir;
    const Image src = smooth_image(20, 12);
    write_file(dir.path("a.jpg"), make_jpeg(src));
    const Loaded whole = load(dir.path("a.jpg"));
    ASSERT_TRUE(whole.ok);
    // 32 leaves no pixel either way, 16 none down.
    for (int d : {0, 1, 3, 5, 16, 32, -2}) {
        g_answer = d;
        const Loaded got = load(dir.path("a.jpg"), answer);
        ASSERT_TRUE(got.ok) << d;
        EXPECT_EQ(got.img, whole.img) << d;
    }
    // A picture too small to reduce by the answer.
    write_file(dir.path("small.jpg"), make_jpeg(smooth_image(7, 20)));
    g_answer = 8;
    const Loaded small = load(dir.path("small.jpg"), answer);
    ASSERT_TRUE(small.ok);
    EXPECT_EQ(small.img.w, 7);
    EXPECT_EQ(small.img.h, 20);
    // A BMP is read whole without asking.
    BmpSpec layout;
    layout.w = src.w;
    layout.h = src.h;
    layout.rows = rgb24_rows(src);
    write_file(dir.path("a.bmp"), build_bmp(layout));
    g_asked = 0;
    const Loaded bmp = load(dir.path("a.bmp"), answer);
    ASSERT_TRUE(bmp.ok);
    EXPECT_EQ(bmp.img, src);
    EXPECT_EQ(g_asked, 0);
}

// A reduced picture is never the one NViewLibSaveAsJPG writes: the load
// leaves no current picture, also after an earlier full load.
TEST(Reduced, LeavesNoCurrentPicture) {
    TempDir dir;
    write_file(dir.path("a.jpg"), make_jpeg(smooth_image(64, 48)));
    ::DeleteObject(NViewLibLoad(dir.path("a.jpg").c_str(), 0));
    g_answer = 4;
    HBITMAP reduced = NViewLibLoadReduced(dir.path("a.jpg").c_str(), answer);
    ASSERT_TRUE(reduced);
    EXPECT_EQ(NViewLibSaveAsJPG(90, dir.path("out.jpg").c_str()), 0);
    EXPECT_FALSE(std::filesystem::exists(dir.path("out.jpg")));
    EXPECT_TRUE(::DeleteObject(reduced));
    EXPECT_EQ(NViewLibLoadReduced(dir.path("none.jpg").c_str(), answer), nullptr);
}

}  // namespace
}  // namespace nvtest
