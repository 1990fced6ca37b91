// Thumbnails, the ".TMB" cache and the load timer.
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>

#include "mosaic_fixture.h"
#include "testkit/pictures.h"
#include "testkit/window_input.h"
#include "win32/window_testing.h"

using namespace mt;

namespace {

// Copies the bytes with memcpy, so `at` needs no alignment, and reads them in the machine's own
// byte order, which matches a BMP file on a little-endian machine. Nothing checks the range: the
// caller must have made sure that at + 4 bytes are there.
std::uint32_t u32(const std::string& s, std::size_t at) {
    std::uint32_t v = 0;
    std::memcpy(&v, s.data() + at, 4);
    return v;
}
std::uint16_t u16(const std::string& s, std::size_t at) {
    std::uint16_t v = 0;
    std::memcpy(&v, s.data() + at, 2);
    return v;
}

// One value for all pixels and all three channels: however a thumbnail is shrunk, each of its
// pixel bytes is still 0x80, which lets the layout test compare every byte.
unsigned grey(int, int) { return 0x808080; }

// The match is on the exact spelling of the extension: "JPG" and "jpg" are kind 4, but the mixed
// "Jpg" and the longer "jpeg" fall through to 8, as does a name without an extension.
TEST(ThumbnailKind, ByExactExtension) {
    const std::pair<const char*, int> rows[] = {
        {"a.GIF", 1}, {"a.gif", 1}, {"a.BMP", 2}, {"a.bmp", 2}, {"a.ZQB", 3}, {"a.zqb", 3}, {"a.JPG", 4},
        {"a.jpg", 4}, {"a.PCX", 5}, {"a.pcd", 5}, {"a.TIF", 5}, {"a.WMF", 6}, {"a.ICO", 7}, {"a.Jpg", 8},
        {"a.jpeg", 8}, {"a.JPEG", 8}, {"a.TMB", 8}, {"/x/a", 8},
    };
    for (auto [name, kind] : rows) EXPECT_EQ(kind, MosaicFile::kindOf(name)) << name;
}

TEST(CachePath, FolderPictureFolderAndWholeName) {
    // The picture's whole path is appended to the cache folder, so pictures of the same name in
    // different folders cannot share a cache file. A slash at the end of the folder changes
    // nothing, and a null folder puts the cache file beside the picture.
    EXPECT_EQ("/srv/s/TEMP/home/u/Pics/Trip/beach.jpg.TMB",
              MosaicFile::cachePath("/home/u/Pics/Trip/beach.jpg", "/srv/s/TEMP"));
    EXPECT_EQ("/srv/s/TEMP/home/u/Pics/Trip/beach.jpg.TMB",
              MosaicFile::cachePath("/home/u/Pics/Trip/beach.jpg", "/srv/s/TEMP/"));
    EXPECT_EQ("/home/u/Pics/Trip/beach.jpg.TMB", MosaicFile::cachePath("/home/u/Pics/Trip/beach.jpg", nullptr));
    // The picture's own extension stays in the name before ".TMB"; if it were replaced, a.jpg and
    // a.gif would overwrite each other's cache file.
    EXPECT_NE(MosaicFile::cachePath("/p/a.jpg", "/c"), MosaicFile::cachePath("/p/a.gif", "/c"));
}

class Cache : public MosaicTest {
protected:
    void SetUp() override {
        MosaicTest::SetUp();
        owner = makeOwner();
    }
    // Holds only for thumbnails made in the default folder; a test that passes thumb() another
    // folder has to call cachePath with that folder itself.
    std::string cacheOf(const std::string& picture) { return MosaicFile::cachePath(picture.c_str(), cache.c_str()); }
    // A thumbnail as the browser makes it (on-disk 80 x 60).
    MosaicFile* thumb(const std::string& picture, int* fromCache, int exact = 0, int hi = 1, const char* folder = nullptr,
                      int store = 1) {
        // The caller owns the result. Tests that only want the cache file delete it at once, since
        // the constructor has already written the file by then. `fromCache` is set to 1 when a
        // cache file was accepted and to 0 when the thumbnail was made anew.
        return new MosaicFile(owner, picture.c_str(), folder ? folder : cache.c_str(), 80, 60, 80, 60, SRCCOPY, store,
                              hi, 0, exact, fromCache);
    }
    std::string read(const std::string& path) {
        // Gives an empty string when the file cannot be opened, so callers check the size before
        // they look at header fields. Binary mode and the append with a length keep zero bytes.
        FILE* f = std::fopen(path.c_str(), "rb");
        if (!f) return {};
        std::string s;
        char buf[65536];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
        std::fclose(f);
        return s;
    }
};

TEST_F(Cache, LayoutOfA24BitCacheFile) {
    // The longer fit decides: 1600 / 80 = 20, and 1066 / 20 = 53.3 is cut to 53 rows. A row takes
    // 80 * 3 = 240 bytes, the pixels 240 * 53 = 12720, and the 54 header bytes make 12774.
    std::string pic = dir.write("big.bmp", bmpBytes(1600, 1066, grey));
    setTimes(pic, 1234567890, 1000000000);
    int fromCache = -1;
    delete thumb(pic, &fromCache);
    EXPECT_EQ(0, fromCache);
    std::string c = read(cacheOf(pic));
    ASSERT_EQ(12774u, c.size());
    EXPECT_EQ("BM", c.substr(0, 2));
    EXPECT_EQ(12774u, u32(c, 2));
    // Bytes 6 to 9 are the reserved fields of a BMP file header. The cache keeps its check there,
    // and ValidityRules copies it from the same place.
    EXPECT_NE(0u, u32(c, 6)) << "the check of the picture it was made from";
    EXPECT_EQ(54u, u32(c, 10));
    EXPECT_EQ(40u, u32(c, 14));
    EXPECT_EQ(80u, u32(c, 18));
    EXPECT_EQ(53u, u32(c, 22));
    EXPECT_EQ(1u, u16(c, 26));
    EXPECT_EQ(24u, u16(c, 28));
    EXPECT_EQ(0u, u32(c, 30));
    EXPECT_EQ(12720u, u32(c, 34));
    // The two resolution fields hold the width and height of the source picture, not pixels per
    // metre. The validity rule later compares the thumbnail's proportions with them.
    EXPECT_EQ(1600u, u32(c, 38));
    EXPECT_EQ(1066u, u32(c, 42));
    EXPECT_EQ(0u, u32(c, 46));
    struct stat st {};
    // The expected time is read back from the file instead of repeating the value set above,
    // because reading a picture can itself move its access time.
    ASSERT_EQ(0, stat(pic.c_str(), &st));
    EXPECT_EQ(static_cast<std::uint32_t>(st.st_atime), u32(c, 50)) << "the picture's access time";
    // 240 is a multiple of four, so the rows have no padding and every byte after the header
    // belongs to a pixel.
    for (std::size_t at = 54; at < c.size(); ++at) ASSERT_EQ(static_cast<char>(0x80), c[at]) << at;
}

TEST_F(Cache, OtherPictureKinds) {
    struct Row {
        std::string picture;
        std::uint32_t bits, offBits, w, h, xPels, yPels;
    };
    // The GIF keeps 8 bits, so its pixels start after 256 table entries: 54 + 256 * 4 = 1078. The
    // 60 x 40 picture already fits into 80 x 60; it is neither enlarged nor given its source size,
    // and its own resolution of 3780 stays.
    const Row rows[] = {
        {dir.write("pal.gif", gifBytes(200, 100)), 8, 1078, 80, 40, 200, 100},
        {dir.write("small.bmp", bmpBytes(60, 40, grey, 3780, 3780)), 24, 54, 60, 40, 3780, 3780},
        {dir.write("huge.jpg", jpegBytes(4000, 3000, 60)), 24, 54, 80, 60, 4000, 3000},
    };
    for (const Row& r : rows) {
        int fc = -1;
        delete thumb(r.picture, &fc);
        std::string c = read(cacheOf(r.picture));
        ASSERT_GE(c.size(), 54u) << r.picture;
        EXPECT_EQ(r.bits, u16(c, 28)) << r.picture;
        EXPECT_EQ(r.offBits, u32(c, 10)) << r.picture;
        EXPECT_EQ(r.w, u32(c, 18)) << r.picture;
        EXPECT_EQ(r.h, u32(c, 22)) << r.picture;
        EXPECT_EQ(r.xPels, u32(c, 38)) << r.picture;
        EXPECT_EQ(r.yPels, u32(c, 42)) << r.picture;
    }
}

TEST_F(Cache, ValidityRules) {
    struct Row {
        const char* what;
        int w, h, xPels, yPels, exact;
        int used;
    };
    // Without `exact` a cache file counts when one side fills the 80 x 60 box and its proportions
    // are near those of the source. 80x50 is a ratio of 1.6: a source of 1.64 passes, one of 1.66
    // does not. 79x59 has the right proportions but reaches neither side. With `exact` only the
    // full 80x60 counts, and the resolution may then be zero.
    const Row rows[] = {
        {"80x53 of 1600x1066", 80, 53, 1600, 1066, 0, 1}, {"80x60 of 4000x3000", 80, 60, 4000, 3000, 0, 1},
        {"80x53 of 1600x1600", 80, 53, 1600, 1600, 0, 0}, {"80x45 of 1600x900", 80, 45, 1600, 900, 0, 1},
        {"80x50 of 1640x1000", 80, 50, 1640, 1000, 0, 1}, {"80x50 of 1660x1000", 80, 50, 1660, 1000, 0, 0},
        {"no vertical resolution", 80, 53, 1600, 0, 0, 0}, {"79x59", 79, 59, 1600, 1195, 0, 0},
        {"exact, 80x53", 80, 53, 1600, 1066, 1, 0},       {"exact, 80x60 without resolution", 80, 60, 0, 0, 1, 1},
    };
    std::string pic = dir.write("p.bmp", bmpBytes(160, 120, grey));
    setTimes(pic, 1000, 1000);
    // Each cache file of the table carries the check of this picture, as
    // one the browser made of it does.
    int made = -1;
    delete thumb(pic, &made);
    // Taken once from a genuine cache file and put into each row's file, so that a refusal can
    // only come from the sizes and not from a wrong check.
    const std::string check = read(cacheOf(pic)).substr(6, 4);
    for (const Row& r : rows) {
        std::string tmb = cacheOf(pic);
        // The fill colour differs from the grey source, so a thumbnail that was made again can
        // never equal `old` byte for byte. The comparison at the end of the loop depends on that.
        std::string old = bmpBytes(r.w, r.h, [](int, int) { return 0x123456u; }, r.xPels, r.yPels);
        old.replace(6, 4, check);
        FILE* f = std::fopen(tmb.c_str(), "wb");
        std::fwrite(old.data(), 1, old.size(), f);
        std::fclose(f);
        setTimes(tmb, 2000, 2000);
        int fc = -1;
        MosaicFile* t = thumb(pic, &fc, r.exact);
        EXPECT_EQ(r.used, fc) << r.what;
        EXPECT_TRUE(t->hasPicture()) << r.what;
        EXPECT_EQ(r.used != 0, read(tmb) == old) << r.what << ": rewritten when remade";
        delete t;
    }
}

// A picture's rows as a DIB holds them, for the PSNR of the test kit.
struct DibRows {
    // A borrowed pointer: the view is valid only until the bitmap behind it is resized or deleted.
    // Rows are 24-bit and padded to four bytes, and row 0 is the bottom one when the DIB is
    // bottom-up.
    const BYTE* pixels;
    int w, h;
    int Width() const { return w; }
    int Height() const { return h; }
    const BYTE* GetRow(int y) const { return pixels + static_cast<std::size_t>(y) * ((w * 3 + 3) & ~3); }
};

// A JPEG's thumbnail has the size of the shrink of the whole picture, and
// the header of the whole; where an eighth of the picture covers the
// thumbnail, its pixels come from the eighth's block means and stay within
// 1 dB of the shrink against the box-filtered picture (baseline and
// progressive files), else they are the shrink's, byte for byte.
TEST_F(Cache, JpegThumbnailIsTheShrinkOfTheWholePicture) {
    // The sizes lie on both sides of the limit. An eighth of 643 x 481 is about 80.4 x 60.1 and
    // just covers the 80 x 60 box; an eighth of 600 x 470 is 75 x 58.75 and does not. 161 x 3000
    // is tall enough, but its eighth is only about 20 wide.
    struct Case {
        int w, h;
        bool progressive, eighth;
    } cases[] = {{1900, 1400, false, true}, {4000, 3000, false, true}, {1900, 1400, true, true},
                 {643, 481, true, true},    {333, 250, false, false},  {333, 250, true, false},
                 {161, 3000, false, false}, {600, 470, false, false}};
    for (const Case& c : cases) {
        const std::string name = std::to_string(c.w) + "x" + std::to_string(c.h) + (c.progressive ? "p" : "");
        SCOPED_TRACE(name);
        std::string jpg = dir.write("photo" + name + ".jpg", photoJpegBytes(c.w, c.h, 4, 90, c.progressive));
        int fc = -1;
        MosaicFile* t = thumb(jpg, &fc);
        CJpegGroup2Bmp full(owner, nullptr, jpg.c_str(), SRCCOPY);
        ASSERT_TRUE(full.hasPicture());
        // Points into `full`, which is shrunk further down, so every use of `whole` has to come
        // before that call.
        const DibRows whole{full.retPixels(), c.w, c.h};
        // A second decode is shrunk only to learn the target size; the reference itself is
        // filtered from the unshrunk pixels. That way `full` is still whole when it is read here.
        const testkit::RgbRows reference = [&] {
            // The reference of the shrunk size, made before the shrink.
            CJpegGroup2Bmp sized(owner, nullptr, jpg.c_str(), SRCCOPY);
            sized.reSizeSmaller(80, 60, 0);
            const BITMAPINFOHEADER* s = sized.retInfoHeader();
            return testkit::box_filtered(whole, s->biWidth, s->biHeight);
        }();
        full.reSizeSmaller(80, 60, 0);
        const BITMAPINFOHEADER* a = t->retInfoHeader();
        const BITMAPINFOHEADER* b = full.retInfoHeader();
        ASSERT_TRUE(a && t->hasPicture());
        int aw = a->biWidth, ah = a->biHeight, bw = b->biWidth, bh = b->biHeight;
        // The sizes must agree before the memcmp below, which takes the length for both pixel
        // blocks from the thumbnail alone.
        ASSERT_EQ(bw, aw);
        ASSERT_EQ(bh, ah);
        std::string cached = read(cacheOf(jpg));
        EXPECT_EQ(static_cast<std::uint32_t>(c.w), u32(cached, 38));
        EXPECT_EQ(static_cast<std::uint32_t>(c.h), u32(cached, 42));
        int row = (aw * 3 + 3) & ~3;
        const bool same = std::memcmp(t->retPixels(), full.retPixels(), static_cast<std::size_t>(row) * ah) == 0;
        if (c.eighth) {
            // Equal bytes would mean that the whole picture had been decoded and shrunk after all,
            // so for these sizes a difference is required, and the PSNR then bounds how large it
            // may be.
            EXPECT_FALSE(same) << "not read from the eighth";
            const DibRows got{t->retPixels(), aw, ah}, shrunk{full.retPixels(), bw, bh};
            EXPECT_GE(testkit::psnr_rgb(got, reference), testkit::psnr_rgb(shrunk, reference) - 1.0);
        } else {
            EXPECT_TRUE(same);
        }
        delete t;
    }
}

TEST_F(Cache, OlderCacheGarbageAndFolders) {
    std::string pic = dir.write("p.bmp", bmpBytes(160, 120, grey));
    std::string tmb = cacheOf(pic);
    int fc = -1;
    delete thumb(pic, &fc);
    ASSERT_EQ(0, fc);
    delete thumb(pic, &fc);
    ASSERT_EQ(1, fc);
    // The list is built before the loop first writes, so the second entry is the start of the good
    // cache file: a valid header with most of its pixels cut off. The first entry has no BMP
    // header at all.
    for (std::string junk : {std::string("not a bitmap at all"), read(tmb).substr(0, 100)}) {
        FILE* f = std::fopen(tmb.c_str(), "wb");
        std::fwrite(junk.data(), 1, junk.size(), f);
        std::fclose(f);
        MosaicFile* t = thumb(pic, &fc);
        EXPECT_EQ(0, fc);
        EXPECT_TRUE(t->hasPicture());
        // A source of 160 x 120 halves to exactly 80 x 60, hence 60 rows of 240 bytes after the 54
        // header bytes.
        EXPECT_EQ(54u + 240u * 60u, read(tmb).size()) << "replaced";
        delete t;
    }
    // A folder in the cache file's place stays; the thumbnail still shows.
    unlink(tmb.c_str());
    mkdir(tmb.c_str(), 0777);
    MosaicFile* t = thumb(pic, &fc);
    EXPECT_TRUE(t->hasPicture());
    struct stat st {};
    EXPECT_EQ(0, stat(tmb.c_str(), &st));
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    delete t;
}

// The colour of the first pixel of a 24-bit picture (0xRRGGBB), -1 for none.
long firstColour(const BYTE* pixels, const BITMAPINFOHEADER* h) {
    // A pixel is stored as blue, green, red. The first one in memory is the bottom left of a
    // bottom-up picture, which is enough here because the test pictures have a single colour.
    if (!pixels || !h || h->biBitCount != 24) return -1;
    return static_cast<long>(pixels[2]) << 16 | static_cast<long>(pixels[1]) << 8 | pixels[0];
}

unsigned red(int, int) { return 0xFF0000; }
unsigned blue(int, int) { return 0x0000FF; }

// A cache file stands only for the very file it was made from: whatever
// else comes to bear the picture's name (another file of an older or the
// same time, another folder put in the place of its folder) gets a
// thumbnail of its own, and the cache file is made again of it.
TEST_F(Cache, ACacheFileStandsOnlyForTheFileItWasMadeFrom) {
    struct Row {
        const char* what;
        // Changes "pics/p.bmp" (red, time 1000), whose cache file was made.
        std::function<void(const std::string& pic)> change;
        int fromCache;
        long shown;  // the thumbnail's colour, -1 none
    };
    // Gives a file of the same name, size and format as the red picture but in another folder, so
    // only its identity, its time and its colour can tell the two apart.
    auto blueFile = [&](long time) {
        const std::string other = dir.write("other/p.bmp", bmpBytes(160, 120, blue));
        setTimes(other, time, time);
        return other;
    };
    // Comparing ages would not be enough: the blue files carry the times 500 and 1000, older than
    // a cache file written just now, yet they must not get the red thumbnail. The other way round,
    // a cache file dated before its picture is still used as long as the picture is unchanged.
    const Row rows[] = {
        {"left as it was", [](const std::string&) {}, 1, 0xFF0000},
        {"the picture touched", [](const std::string& pic) { setTimes(pic, 1000, 3000); }, 0, 0xFF0000},
        {"the cache file made older than the picture",
         [&](const std::string& pic) { setTimes(cacheOf(pic), 500, 500); }, 1, 0xFF0000},
        {"replaced by another picture of an older time",
         [&](const std::string& pic) { ASSERT_EQ(0, ::rename(blueFile(500).c_str(), pic.c_str())); }, 0, 0x0000FF},
        {"replaced by another picture of the same time",
         [&](const std::string& pic) { ASSERT_EQ(0, ::rename(blueFile(1000).c_str(), pic.c_str())); }, 0, 0x0000FF},
        {"its folder moved away, another of an older time put in its place",
         [&](const std::string&) {
             blueFile(500);
             // The path of the picture stays the same while the file behind it changes, because
             // the folder above it is exchanged.
             ASSERT_EQ(0, ::rename(dir.file("pics").c_str(), dir.file("aside").c_str()));
             ASSERT_EQ(0, ::rename(dir.file("other").c_str(), dir.file("pics").c_str()));
         },
         0, 0x0000FF},
        {"another picture's cache file copied over its own",
         [&](const std::string& pic) {
             const std::string other = blueFile(1000);
             int fc = -1;
             delete thumb(other, &fc);
             // The cache file now under the picture's name is well formed and of the right size
             // but shows blue. Only its check can reveal that it belongs to the other file.
             ASSERT_EQ(0, ::rename(cacheOf(other).c_str(), cacheOf(pic).c_str()));
         },
         0, 0xFF0000},
        {"removed", [](const std::string& pic) { ASSERT_EQ(0, ::unlink(pic.c_str())); }, 0, -1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // Each row starts from nothing. A folder "aside" left by an earlier row would make the
        // rename fail, and a cache file left behind would spoil the assertion that the first
        // thumbnail is made anew.
        for (const char* folder : {"pics", "aside", "other", "cache"}) std::filesystem::remove_all(dir.file(folder));
        const std::string pic = dir.write("pics/p.bmp", bmpBytes(160, 120, red));
        setTimes(pic, 1000, 1000);
        int fc = -1;
        delete thumb(pic, &fc);
        ASSERT_EQ(0, fc);
        r.change(pic);
        MosaicFile* t = thumb(pic, &fc);
        EXPECT_EQ(r.fromCache, fc);
        EXPECT_EQ(r.shown, t->hasPicture() ? firstColour(t->retPixels(), t->retInfoHeader()) : -1);
        delete t;
        // A removed picture yields no thumbnail, so there is no new cache file to look at.
        if (r.shown < 0) continue;
        // The cache file is now of the picture shown, and stands for it.
        const std::string c = read(cacheOf(pic));
        ASSERT_GE(c.size(), 54u);
        BITMAPINFOHEADER h{};
        // The info header follows the 14-byte file header. It is copied out because the string's
        // bytes at that offset need not be aligned for the structure.
        std::memcpy(&h, c.data() + 14, sizeof h);
        ASSERT_LT(u32(c, 10), c.size());
        EXPECT_EQ(r.shown, firstColour(reinterpret_cast<const BYTE*>(c.data()) + u32(c, 10), &h));
        // Asking once more shows that the rewritten cache file carries the right check and not
        // just the right pixels.
        t = thumb(pic, &fc);
        EXPECT_EQ(1, fc);
        delete t;
    }
}

TEST_F(Cache, HiColourOffLeavesTrueColourAlone) {
    std::string pic = dir.write("p.bmp", bmpBytes(160, 120, grey));
    int fc = -1;
    // With hi-colour off, the true-colour thumbnail is still made and shown, but no cache file
    // results.
    MosaicFile* t = thumb(pic, &fc, 0, 0);
    EXPECT_TRUE(t->hasPicture());
    EXPECT_FALSE(browser::is_regular_file(cacheOf(pic).c_str())) << "nothing written";
    delete t;
    delete thumb(pic, &fc);  // hi-colour on: written
    std::string before = read(cacheOf(pic));
    t = thumb(pic, &fc, 0, 0);
    // Here 1 means that a valid cache file was found, not that its pixels were loaded: the memory
    // handle stays null, so a caller must not take the flag for a picture.
    EXPECT_EQ(1, fc);
    EXPECT_EQ(nullptr, t->GetMemHandle()) << "not read";
    EXPECT_EQ(before, read(cacheOf(pic)));
    delete t;
}

TEST_F(Cache, IconOnWhiteForOtherFiles) {
    std::string txt = dir.write("notes.txt", "hello");
    int fc = -1;
    MosaicFile* t = thumb(txt, &fc);
    ASSERT_TRUE(t->hasPicture());
    EXPECT_EQ(8, t->retKind());
    const BITMAPINFOHEADER* h = t->retInfoHeader();
    ASSERT_NE(nullptr, h);
    int w = h->biWidth, hh = h->biHeight;
    EXPECT_EQ(80, w);
    EXPECT_EQ(60, hh);
    // Row y from the top is row 59 - y of the bottom-up pixels.
    auto px = [&](int x, int y) {
        // 80 pixels of three bytes make rows of 240 without padding.
        const BYTE* p = t->retPixels() + (59 - y) * 240 + x * 3;
        return RGB(p[2], p[1], p[0]);
    };
    EXPECT_EQ(RGB(255, 255, 255), px(0, 0));
    // The 32 x 32 icon is centred: (80 - 32) / 2 = 24 and (60 - 32) / 2 = 14, so it covers columns
    // 24 to 55 and rows 14 to 45. Columns 23 and 56 are the nearest ones outside.
    EXPECT_EQ(RGB(255, 255, 255), px(23, 30)) << "left of the icon";
    EXPECT_EQ(RGB(255, 255, 255), px(56, 30)) << "right of the icon";
    // One pixel that is not white is enough, so the test does not depend on what the icon looks
    // like.
    bool drawn = false;
    for (int y = 14; y < 46; ++y)
        for (int x = 24; x < 56; ++x) drawn |= px(x, y) != RGB(255, 255, 255);
    EXPECT_TRUE(drawn);
    delete t;
}

TEST_F(Cache, StoreMakesFoldersAndNeverTouchesThePicture) {
    char cwd[4096];
    // The working directory belongs to the whole process. It is compared at the end, since making
    // nested folders must not leave it changed.
    ASSERT_NE(nullptr, getcwd(cwd, sizeof cwd));
    std::string pic = dir.write("deep/er/p.bmp", bmpBytes(160, 120, grey));
    int fc = -1;
    delete thumb(pic, &fc, 0, 1, (dir.path() + "new/nested/cache").c_str());
    EXPECT_TRUE(browser::is_regular_file(MosaicFile::cachePath(pic.c_str(), (dir.path() + "new/nested/cache").c_str()).c_str()));
    // A file in the way of a folder: the write fails, the thumbnail shows.
    dir.write("blocked", "x");
    MosaicFile* t = thumb(pic, &fc, 0, 1, (dir.path() + "blocked/cache").c_str());
    EXPECT_TRUE(t->hasPicture());
    // The constructor gives no sign of the failed write, so the store is repeated directly to see
    // its result.
    EXPECT_EQ(FS_WRITEFAILED, t->storeToDisk(MosaicFile::cachePath(pic.c_str(), (dir.path() + "blocked/cache").c_str()).c_str()));
    delete t;
    // A picture named x.TMB without a cache folder keeps its bytes.
    std::string tmbPic = dir.write("x.TMB", bmpBytes(160, 120, grey));
    std::string bytes = read(tmbPic);
    delete new MosaicFile(owner, tmbPic.c_str(), nullptr, 80, 60, 80, 60, SRCCOPY, 1, 1, 0, 0, &fc);
    EXPECT_EQ(bytes, read(tmbPic));
    char after[4096];
    ASSERT_NE(nullptr, getcwd(after, sizeof after));
    EXPECT_STREQ(cwd, after);
}

// ---- the load timer in a mosaic ---------------------------------------------------------

class Loading : public MosaicTest {};

TEST_F(Loading, FitRuleInSinglePrecision) {
    make(500, 300);
    struct Row {
        const char* name;
        int w, h, cx, cy;
    };
    // Display sizes are scaled up as well as down: 60 x 40 grows to 80 x 53 on screen although its
    // cache file keeps 60 x 40. For 11 x 11 the factor 60 / 11 has no exact binary value, and the
    // product must still come out as 60, not 59.
    const Row rows[] = {{"a.bmp", 1600, 1066, 80, 53}, {"b.bmp", 60, 40, 80, 53}, {"c.bmp", 40, 100, 24, 60},
                        {"d.bmp", 11, 11, 60, 60}};
    for (const Row& r : rows) dir.write(r.name, bmpBytes(r.w, r.h, grey));
    m->insertThumbnailFile((dir.path() + "*.bmp").c_str(), "", 1, 0, 1, 1);
    m->loadBitmapBlock(0);
    loadAll();
    for (int i = 0; i < 4; ++i) {
        // Relies on the slides standing in name order, which is also the order of `rows`.
        EXPECT_EQ(rows[i].cx, m->slideAt(i)->displayCx) << rows[i].name;
        EXPECT_EQ(rows[i].cy, m->slideAt(i)->displayCy) << rows[i].name;
    }
}

TEST_F(Loading, SecondFillReusesTheCache) {
    make(600, 300);
    std::vector<std::string> pics;
    for (int i = 0; i < 4; ++i) pics.push_back(dir.write("pics/b" + std::to_string(i) + ".bmp", bmpBytes(400, 300, grey)));
    pics.push_back(dir.write("pics/j.jpg", jpegBytes(640, 480)));
    for (const std::string& p : pics) setTimes(p, 1000, 1000);
    // Empties and refills the mosaic, loads it to the end and returns one letter per slide in
    // mosaic order: c for a thumbnail from the cache, n for a new one. Every slide must have its
    // thumbnail by then, as the pointer is used unchecked.
    auto fillAndLoad = [&] {
        m->removeAllThumbnail();
        m->insertThumbnailFile((dir.path() + "pics/*.*").c_str(), "", 1, 0, 1, 1);
        m->loadBitmapBlock(0);
        loadAll();
        std::string from;
        for (int i = 0; i < m->retNSlides(); ++i)
            from += static_cast<SlideFile*>(m->slideAt(i))->retThumbnail()->retFromCache() ? 'c' : 'n';
        return from;
    };
    EXPECT_EQ("nnnnn", fillAndLoad());
    for (const std::string& p : pics) {
        std::string c = MosaicFile::cachePath(p.c_str(), cache.c_str());
        ASSERT_TRUE(browser::is_regular_file(c.c_str())) << c;
        setTimes(c, 2000, 2000);
    }
    EXPECT_EQ("ccccc", fillAndLoad());
    // pics[2] is b2.bmp, the third slide, so only the third letter turns to n. The fill after that
    // finds the renewed cache file and reports c again.
    setTimes(pics[2], 1000, 3000);  // touched: newer than its cache file
    EXPECT_EQ("ccncc", fillAndLoad());
    EXPECT_EQ("ccccc", fillAndLoad());
}

TEST_F(Loading, SameNameOtherKindShowsItsOwnPicture) {
    make(600, 300);
    dir.write("pics/a.bmp", bmpBytes(160, 120, [](int, int) { return 0xFF0000u; }));
    dir.write("pics/a.gif", gifBytes(160, 120));
    // The first pass makes both cache files and the second reads them. If the two pictures shared
    // one, the second pass would show the same picture in both cells.
    for (int pass = 0; pass < 2; ++pass) {
        m->removeAllThumbnail();
        m->insertThumbnailFile((dir.path() + "pics/a.*").c_str(), "", 1, 0, 1, 1);
        m->loadBitmapBlock(0);
        loadAll();
        ASSERT_EQ(2, m->retNSlides());
        m->update();
        EXPECT_EQ(RGB(255, 0, 0), pixel(cellPoint(0).x, cellPoint(0).y)) << "a.bmp, pass " << pass;
        EXPECT_EQ(RGB(7, 248, 3), pixel(cellPoint(1).x, cellPoint(1).y)) << "a.gif, pass " << pass;
    }
}

TEST_F(Loading, WindowTimerTwoDrivesTheLoading) {
    make(600, 300);
    for (const char* n : {"a.bmp", "b.bmp", "c.bmp"}) dir.write(n, bmpBytes(100, 80, grey));
    m->insertThumbnailFile((dir.path() + "*.bmp").c_str(), "", 1, 0, 1, 1);
    m->loadBitmapBlock(0);
    EXPECT_EQ(1, m->retTimerRunning());
    notes().clear();
    // Elapse 0 is the layer's floor of 10 ms.
    testkit::run_timers(clock, 9);
    EXPECT_EQ(nullptr, static_cast<SlideFile*>(m->slideAt(0))->retThumbnail());
    testkit::run_timers(clock, 1);
    EXPECT_NE(nullptr, static_cast<SlideFile*>(m->slideAt(0))->retThumbnail());
    testkit::run_timers(clock, 200);
    for (int i = 0; i < 3; ++i) EXPECT_NE(nullptr, static_cast<SlideFile*>(m->slideAt(i))->retThumbnail()) << i;
    ASSERT_FALSE(notesOf(UM_LOADSTATE).empty());
    EXPECT_EQ(0u, notesOf(UM_LOADSTATE).back().wp);
    EXPECT_EQ(0, m->retTimerRunning());
    // The timer itself must be gone, not only the mosaic's own flag: no timer is left to come due.
    EXPECT_EQ(-1, win32::testing::next_timer_ms());
}

TEST_F(Loading, TickSequence) {
    make(600, 300);
    for (const char* n : {"a.bmp", "b.bmp", "c.bmp", "d.bmp", "e.bmp"}) dir.write(n, bmpBytes(160, 120, grey));
    // a, b and d are cached already.
    for (const char* n : {"a.bmp", "b.bmp", "d.bmp"}) {
        int fc;
        delete new MosaicFile(owner, dir.file(n).c_str(), cache.c_str(), 80, 60, 80, 60, SRCCOPY, 1, 1, 0, 0, &fc);
    }
    m->insertThumbnailFile((dir.path() + "*.bmp").c_str(), "", 1, 0, 1, 1);
    m->loadBitmapBlock(0);
    ASSERT_EQ(1u, notesOf(UM_LOADSTATE).size());
    EXPECT_EQ(1u, notesOf(UM_LOADSTATE)[0].wp);
    auto loaded = [&] {
        std::string s;
        for (int i = 0; i < 5; ++i) s += static_cast<SlideFile*>(m->slideAt(i))->retThumbnail() ? '1' : '0';
        return s;
    };
    // One tick goes through cached pictures until it has made one new thumbnail. The first takes a
    // and b from the cache and makes c; the second takes d and makes e.
    tick();
    EXPECT_EQ("11100", loaded());
    tick();
    EXPECT_EQ("11111", loaded());
    notes().clear();
    // The tick after the last picture sends no message. Only the following one reports the end
    // with 0 and stops the timer, so the end comes two ticks after the last load.
    tick();
    EXPECT_TRUE(notesOf(UM_LOADSTATE).empty());
    tick();
    ASSERT_EQ(1u, notesOf(UM_LOADSTATE).size());
    EXPECT_EQ(0u, notesOf(UM_LOADSTATE)[0].wp);
    EXPECT_EQ(0, m->retTimerRunning());
}

TEST_F(Loading, UndecodableLeavesTheMosaicNotTheDisk) {
    make(600, 300, true);
    dir.write("a.bmp", bmpBytes(100, 80, grey));
    std::string bad = dir.write("b.bmp", "BM this is no bitmap");
    dir.write("c.bmp", bmpBytes(100, 80, [](int, int) { return 0x00FF00u; }));
    // Removal from the disk is switched on so that the test means something: a slide that leaves
    // because its file cannot be decoded must still leave the file there.
    m->setPhysicalRemove(1);
    m->insertThumbnailFile((dir.path() + "*.bmp").c_str(), "", 1, 0, 1, 1);
    m->update();
    // The inside of c's cell as it is now, and the same box one pitch to the
    // right, past the last column.
    POINT last{};
    // The corner is taken while c is still the third slide; after b has left, index 2 no longer
    // stands for a slide.
    m->getXY(2, &last, 0, 0);
    // Stays four pixels inside the cell on each side, so the cell's edges do not enter the
    // comparison.
    auto box = [&](int dx) {
        return win32::testing::window_image(m->retHwnd(), false)
            .copy(last.x + dx + 4, last.y + 4, m->retCellCx() - 8, m->retCellCy() - 8);
    };
    const int beyond = m->retPitchX();
    // The comparison box must lie within the 600 pixel wide window, and the two boxes must differ
    // now, or their equality after the removal would prove nothing.
    ASSERT_LE(last.x + beyond + m->retCellCx(), 600);
    ASSERT_NE(box(0), box(beyond)) << "c's cell and the background";
    m->loadBitmapBlock(0);
    tick();  // a (new)
    tick();  // b fails and leaves; c moves into its place
    EXPECT_EQ(2, m->retNSlides());
    EXPECT_TRUE(browser::is_regular_file(bad.c_str()));
    EXPECT_TRUE(box(0) == box(beyond)) << "c's former cell is background";
    tick();  // c, in b's place
    auto* c = static_cast<SlideFile*>(m->slideAt(1));
    ASSERT_NE(nullptr, c->retThumbnail());
    EXPECT_EQ(dir.file("c.bmp"), c->retPath());
    EXPECT_EQ(RGB(0, 255, 0), pixel(cellPoint(1).x, cellPoint(1).y));
}

// Delivers one load tick while the first box is open, as the box's own loop
// would when the timer comes due, and passes every box on to the scripted ones.
class TickInsideTheBox final : public win32::PromptService {
public:
    // Puts itself in as the prompt service and keeps the one before it, which the destructor puts
    // back. Such objects must therefore end in the reverse order of their making, and a copy would
    // restore the service a second time.
    explicit TickInsideTheBox(HWND mosaic) : mosaic_(mosaic), previous_(win32::set_prompt_service(this)) {}
    ~TickInsideTheBox() override { win32::set_prompt_service(previous_); }
    TickInsideTheBox(const TickInsideTheBox&) = delete;
    TickInsideTheBox& operator=(const TickInsideTheBox&) = delete;
    int message_box(HWND owner, const char* text, const char* caption, UINT flags) override {
        if (!ticked_) {
            // Set before the message goes out: SendMessage returns only after the tick has been
            // handled, and a box opened by that tick would come back here and send another one
            // without end.
            ticked_ = true;
            SendMessage(mosaic_, WM_TIMER, kLoadTimerId, 0);
        }
        return previous_->message_box(owner, text, caption, flags);
    }

private:
    HWND mosaic_;
    win32::PromptService* previous_;
    bool ticked_ = false;
};

TEST_F(Loading, TickWhileTheReadersBoxIsOpenDoesNothing) {
    make(600, 300);
    dir.write("a.pcx", std::string(200, '\x03'));  // no PCX file: the reader says so
    dir.write("b.bmp", bmpBytes(100, 80, grey));
    m->insertThumbnailFile((dir.path() + "*.*").c_str(), "", 1, 0, 1, 1);
    m->loadBitmapBlock(0);
    {
        // The box lives only for this one tick, so the later tick runs with the scripted prompts
        // alone.
        TickInsideTheBox box(m->retHwnd());
        tick();
    }
    // A single text shows that the inner tick did not read a.pcx again while its box was open. The
    // picture that failed has then left the mosaic, and the next tick carries on with b.bmp.
    EXPECT_EQ((std::vector<std::string>{"No PCX- or SCR-File!"}), prompts.texts());
    EXPECT_EQ((std::vector<std::string>{"b.bmp"}), order());
    tick();
    EXPECT_NE(nullptr, static_cast<SlideFile*>(m->slideAt(0))->retThumbnail());
}

TEST_F(Loading, StopBrowsingAndOtherKinds) {
    make(600, 300);
    dir.write("a.bmp", bmpBytes(100, 80, grey));
    m->insertThumbnailFile((dir.path() + "*.bmp").c_str(), "", 1, 0, 1, 1);
    m->setStopBrowsing(1);
    m->loadBitmapBlock(0);
    // While browsing is stopped the ticks arrive but load nothing.
    for (int i = 0; i < 5; ++i) tick();
    EXPECT_EQ(nullptr, static_cast<SlideFile*>(m->slideAt(0))->retThumbnail());
    m->setStopBrowsing(0);
    // With this type the mosaic does not begin loading at all, so not even the start message is
    // sent.
    m->setTyp(1);
    notes().clear();
    m->loadBitmapBlock(0);
    EXPECT_TRUE(notesOf(UM_LOADSTATE).empty());
}

TEST_F(Loading, BlockKeepsThumbnailsAroundTheFirst) {
    make(600, 300);
    for (int i = 0; i < 300; ++i) {
        char n[32];
        // Three digits with leading zeros make the name order equal to the number order, so slide
        // i is file i.
        std::snprintf(n, sizeof n, "f%03d.txt", i);
        dir.write(n, "x");
    }
    m->setStoreTmb(0);
    m->insertThumbnailFile((dir.path() + "*.txt").c_str(), "", 1, 0, 1, 1);
    ASSERT_EQ(300, m->retNSlides());
    m->update();  // the scroll bar appears and the window sizes its block
    m->setLoadBlockSize(300);
    m->loadBitmapBlock(0);
    int ticks = loadAll(2000);
    // With all 300 slides loaded the next index has run on past the end, to 301.
    EXPECT_EQ(301, m->retNextIdx()) << ticks;
    m->setLoadBlockSize(150);
    notes().clear();
    // No tick follows, so what is missing below was dropped by this call itself.
    m->loadBitmapBlock(100);
    for (int i = 0; i < 300; ++i) {
        auto* s = static_cast<SlideFile*>(m->slideAt(i));
        // Half a block is kept before the first slide and a whole one after it: 100 - 75 = 25 and
        // 100 + 150 = 250, both included.
        bool kept = i >= 25 && i <= 250;
        EXPECT_EQ(kept, s->retThumbnail() != nullptr) << i;
        if (!kept) {
            // A dropped thumbnail also loses its display size.
            EXPECT_EQ(0, s->displayCx + s->displayCy) << i;
        }
    }
    ASSERT_EQ(1u, notesOf(UM_LOADSTATE).size());
    EXPECT_EQ(1u, notesOf(UM_LOADSTATE)[0].wp);
    EXPECT_EQ(100, m->retNextIdx());
}

// ---- the progress bar --------------------------------------------------------------------------

class Progress : public MosaicTest {
protected:
    HWND item = nullptr;
    void SetUp() override {
        GetSysColorBrush(COLOR_BTNFACE);  // made once, when the item first paints
        MosaicTest::SetUp();
        owner = makeOwner(300, 200);
        item = CreateWindow("STATIC", "", WS_CHILD | WS_VISIBLE, 10, 10, 105, 20, owner,
                            reinterpret_cast<HMENU>(static_cast<std::intptr_t>(kProgressItem)), nullptr, nullptr);
        testkit::pump();  // shown with its own look first
    }
    // What the item shows.
    COLORREF at(int x, int y) { return testkit::shown_pixel(item, x, y); }
};

TEST_F(Progress, BarWidths) {
    DrawProgress(owner, kProgressItem, 50);
    EXPECT_EQ(owner, ProgressWindow());
    // Colours are COLORREF values with blue in the high byte, so 0xFF0000 is blue. The bar starts
    // at column 2, and 50 percent takes 50 pixels, up to column 51.
    EXPECT_EQ(0xFF0000u, at(2, 10));
    EXPECT_EQ(0xFF0000u, at(51, 10));
    EXPECT_EQ(0xFFFFFFu, at(53, 10));
    EXPECT_EQ(0xFFFFFFu, at(101, 10));
    DrawProgress(owner, kProgressItem, 29);
    // At 29 percent column 29 is the last blue one, which makes 28 pixels, one fewer than a full
    // pixel for each percent.
    EXPECT_EQ(0xFF0000u, at(29, 10));
    EXPECT_EQ(0xFFFFFFu, at(30, 10));
    // Values outside 0 to 100 draw the frame with an empty bar; the next test uses -1 to get a
    // white start.
    for (int p : {-1, 101}) {
        DrawProgress(owner, kProgressItem, p);
        EXPECT_EQ(0xFFFFFFu, at(2, 10)) << p;
        EXPECT_EQ(0x000000u, at(0, 10)) << p << ": the frame";
    }
}

TEST_F(Progress, HiddenWindowDrawsNothing) {
    DrawProgress(owner, kProgressItem, -1);
    ShowWindow(owner, SW_HIDE);
    // The item was left white before the window was hidden, so a blue pixel here could only come
    // from this call.
    DrawProgress(owner, kProgressItem, 50);
    EXPECT_EQ(0xFFFFFFu, at(10, 10));
    DestroyWindow(owner);
    // The handle is dead after DestroyWindow, so the fixture must not keep it. The progress code
    // must also have let go of its window by itself.
    owner = nullptr;
    EXPECT_EQ(nullptr, ProgressWindow());
    // Nothing is compared here: the call with a null window only has to return.
    DrawProgress(nullptr, kProgressItem, 50);
}

}  // namespace
