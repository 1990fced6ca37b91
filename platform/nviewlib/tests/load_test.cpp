// What NViewLibLoad does with any path: content against extension, paths
// that are no pictures, cut files, and the handle it returns.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

#include "bmp_builder.h"
#include "nviewlib.h"
#include "testkit/hostile_files.h"
#include "win32/files.h"
#include "win32/gdi.h"

namespace nvtest {
namespace {

// 24 bits a pixel needs no palette and loses nothing, so callers can compare with a tolerance of
// 0.
Bytes small_bmp(const Image& img) {
    BmpSpec s;
    s.w = img.w, s.h = img.h, s.bpp = 24;
    s.rows = rgb24_rows(img);
    return build_bmp(s);
}

// Uncompressed true colour (type 2) with an 18-byte header and no footer: a 5 x 3 picture takes 18
// + 45 = 63 bytes. Pixels go out as B, G, R.
Bytes small_tga(const Image& img) {
    Bytes f = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    put16(f, static_cast<unsigned>(img.w));
    put16(f, static_cast<unsigned>(img.h));
    put8(f, 24);
    put8(f, 0x20);  // top-left origin
    for (std::size_t i = 0; i < img.rgb.size(); i += 3) {
        put8(f, img.rgb[i + 2]);
        put8(f, img.rgb[i + 1]);
        put8(f, img.rgb[i]);
    }
    return f;
}

// Version 5, run-length coded, 8 bits in 3 planes. The window limits are inclusive, so a width of
// 5 is stored as 0 to 4.
Bytes small_pcx(const Image& img) {
    Bytes f = {0x0A, 5, 1, 8};
    put16(f, 0);
    put16(f, 0);
    put16(f, static_cast<unsigned>(img.w - 1));
    put16(f, static_cast<unsigned>(img.h - 1));
    // Zeroes everything from the resolution up to offset 64, so that the plane count lands at 65
    // and BytesPerLine at 66.
    f.resize(65, 0);
    put8(f, 3);
    put16(f, static_cast<unsigned>(img.w));
    f.resize(128, 0);
    for (int y = 0; y < img.h; ++y)
        for (int p = 0; p < 3; ++p)
            for (int x = 0; x < img.w; ++x) {
                const std::uint8_t v = img.at(x, y)[p];
                // A byte of 0xC0 or more would be read as a count, so it goes out as a run of one:
                // 0xC7 becomes C1 C7, while 0x55 stays 55. Equal neighbours are not joined into
                // runs.
                if (v >= 0xC0) put8(f, 0xC1);
                put8(f, v);
            }
    return f;
}

TEST(Load, ContentChoosesTheReaderNotTheExtension) {
    TempDir dir;
    const Image src = distinct_image(5, 3);
    struct Case {
        const char* name;
        Bytes file;
        // Largest difference allowed per channel: 4 for JPEG, 0 for the lossless formats.
        int tol;
    };
    // Each name carries an extension that belongs to another format, or none, so a reader picked
    // by extension would get foreign bytes.
    const Case cases[] = {{"jpeg.tga", make_jpeg(src), 4},
                          {"jpeg.pcx", make_jpeg(src), 4},
                          {"bmp.jpg", small_bmp(src), 0},
                          {"pcx.dib", small_pcx(src), 0},
                          {"tga.pcx", small_tga(src), 0},
                          {"tga.jpg", small_tga(src), 0},
                          {"no_extension", small_pcx(src), 0}};
    for (const Case& c : cases) {
        write_file(dir.path(c.name), c.file);
        const Loaded got = load(dir.path(c.name));
        ASSERT_TRUE(got.ok) << c.name;
        EXPECT_TRUE(near(got.img, src, c.tol)) << c.name;
    }
}

TEST(Load, PathsThatHoldNoPictureFailAtOnce) {
    TempDir dir;
    write_file(dir.path("text.jpg"), Bytes{'h', 'e', 'l', 'l', 'o', '\n'});
    write_file(dir.path("empty.jpg"), Bytes{});
    std::filesystem::create_directory(dir.path("folder.jpg"));
    ASSERT_EQ(::mkfifo(dir.path("fifo.jpg").c_str(), 0600), 0);
    // Opening a FIFO for reading blocks until a writer appears, and here there is none. The
    // release object has to exist before the loop, since fired() is asked afterwards whether a
    // load had to be let go.
    testkit::FifoRelease release(dir.path("fifo.jpg"));
    // missing.jpg is never created, so it stands for a path that does not exist.
    for (const char* name : {"text.jpg", "empty.jpg", "folder.jpg", "fifo.jpg", "missing.jpg"}) {
        testkit::HangWatch watch(std::string("loading ") + name);
        EXPECT_EQ(NViewLibLoad(dir.path(name).c_str(), 0), nullptr) << name;
    }
    EXPECT_FALSE(release.fired()) << "the load waited on the FIFO";
    EXPECT_EQ(NViewLibLoad(nullptr, 0), nullptr);
    EXPECT_EQ(NViewLibLoad("", 0), nullptr);
}

TEST(Load, FlagsAreIgnored) {
    TempDir dir;
    const Image src = distinct_image(5, 3);
    write_file(dir.path("a.bmp"), small_bmp(src));
    // The lowest bit alone, all bits set, and the largest int; each must still give a handle.
    for (int flags : {1, -1, 0x7FFFFFFF}) {
        HBITMAP bm = NViewLibLoad(dir.path("a.bmp").c_str(), flags);
        ASSERT_NE(bm, nullptr) << flags;
        EXPECT_TRUE(DeleteObject(bm));
    }
}

TEST(Load, NeverChangesTheFileItReads) {
    TempDir dir;
    const Bytes bytes = small_bmp(distinct_image(7, 5));
    write_file(dir.path("a.bmp"), bytes);
    // Starts like a JPEG, but the APP0 segment claims a length of 0, although a length counts its
    // own two bytes and cannot be below 2. It covers the failing path, where the file must stay
    // untouched too.
    write_file(dir.path("bad.jpg"), Bytes{0xFF, 0xD8, 0xFF, 0xE0, 0, 0});
    ASSERT_TRUE(load(dir.path("a.bmp")).ok);
    EXPECT_FALSE(load(dir.path("bad.jpg")).ok);
    EXPECT_EQ(read_file(dir.path("a.bmp")), bytes);
    EXPECT_EQ(read_file(dir.path("bad.jpg")), (Bytes{0xFF, 0xD8, 0xFF, 0xE0, 0, 0}));
}

// Marker segments after the first scan (tables and headers of later scans):
// a cut inside one is a libjpeg error, not a short scan.
std::vector<std::pair<std::size_t, std::size_t>> later_segments(const Bytes& j, std::size_t from) {
    // Pairs of first byte and one past the last: FF C4 00 1F at offset 700 gives 700 and 700 + 2 +
    // 31 = 733.
    std::vector<std::pair<std::size_t, std::size_t>> r;
    // Stopping three bytes early keeps both length bytes in range. FF 00 is a stuffed data byte,
    // FF FF is fill, and D0 to D9 are restart, start and end markers; none of these carries a
    // length.
    for (std::size_t i = from; i + 3 < j.size(); ++i)
        if (j[i] == 0xFF && j[i + 1] != 0 && j[i + 1] != 0xFF && (j[i + 1] < 0xD0 || j[i + 1] > 0xD9))
            r.emplace_back(i, i + 2 + (j[i + 2] << 8 | j[i + 3]));
    return r;
}

TEST(Load, JpegCutAnywhere) {
    TempDir dir;
    const Image src = distinct_image(7, 5);
    for (bool progressive : {false, true}) {
        JpegOptions o;
        o.progressive = progressive;
        const Bytes j = make_jpeg(src, o);
        const std::size_t sos = find_marker(j, 0xDA);
        ASSERT_NE(sos, std::string::npos);
        // The length counts its own two bytes but not the marker, so the coded data starts at sos
        // + 2 + length; a length of 12 gives sos + 14.
        const std::size_t scan_data = sos + 2 + (j[sos + 2] << 8 | j[sos + 3]);
        const auto segments = later_segments(j, scan_data);
        // n is the number of bytes kept, from the empty file up to one byte short of the whole.
        for (std::size_t n = 0; n < j.size(); ++n) {
            write_file(dir.path("cut.jpg"), Bytes(j.begin(), j.begin() + static_cast<std::ptrdiff_t>(n)));
            const Loaded got = load(dir.path("cut.jpg"));
            bool in_segment = false;
            // Both bounds are strict: a cut at a drops the segment entirely and a cut at b keeps
            // it whole, so neither splits it.
            for (auto [a, b] : segments) in_segment = in_segment || (n > a && n < b);
            // Cuts inside the first scan's header, right at its end, or inside a later segment
            // have no fixed result. They are loaded all the same, so a crash or hang there would
            // still show.
            if (n <= sos) {
                EXPECT_FALSE(got.ok) << "cut at " << n << " before the first scan";
            } else if (n > scan_data && !in_segment) {
                ASSERT_TRUE(got.ok) << "cut at " << n << " inside the scans, progressive " << progressive;
                EXPECT_EQ(got.img.w, 7);
                EXPECT_EQ(got.img.h, 5);
            }
        }
    }
}

TEST(Load, HandleDescribesTheDibSection) {
    TempDir dir;
    const Image src = distinct_image(7, 5);
    write_file(dir.path("a.bmp"), small_bmp(src));
    // Holds the raw handle, where the other tests mostly go through load(), because the fields
    // GetObject reports are what is checked.
    HBITMAP bm = NViewLibLoad(dir.path("a.bmp").c_str(), 0);
    ASSERT_NE(bm, nullptr);
    BITMAP b{};
    // GetObject picks the structure by the size passed and returns the bytes it filled in: sizeof
    // BITMAP here, sizeof DIBSECTION further down for the same handle.
    ASSERT_EQ(GetObject(bm, sizeof b, &b), static_cast<int>(sizeof b));
    EXPECT_EQ(b.bmType, 0);
    EXPECT_EQ(b.bmWidth, 7);
    EXPECT_EQ(b.bmHeight, 5);
    // 7 pixels x 3 bytes = 21, rounded up to a multiple of four: 24.
    EXPECT_EQ(b.bmWidthBytes, 24);
    EXPECT_EQ(b.bmPlanes, 1);
    EXPECT_EQ(b.bmBitsPixel, 24);
    ASSERT_NE(b.bmBits, nullptr);
    // Bottom-up B, G, R: the first bytes are the bottom-left pixel, the row padding is zero.
    const auto* bits = static_cast<const std::uint8_t*>(b.bmBits);
    // Picture row 4 is the last of five and comes first in memory; index 2 of the source pixel is
    // blue, index 0 red.
    EXPECT_EQ(bits[0], src.at(0, 4)[2]);
    EXPECT_EQ(bits[2], src.at(0, 4)[0]);
    // Bytes 21 to 23 of each row are the padding.
    for (int y = 0; y < 5; ++y)
        for (int i = 21; i < 24; ++i) EXPECT_EQ(bits[y * 24 + i], 0);
    DIBSECTION ds{};
    ASSERT_EQ(GetObject(bm, sizeof ds, &ds), static_cast<int>(sizeof ds));
    EXPECT_EQ(ds.dsBmih.biBitCount, 24);
    // A positive height is what marks the rows as bottom-up.
    EXPECT_EQ(ds.dsBmih.biHeight, 5);
    EXPECT_EQ(ds.dsBmih.biCompression, BI_RGB);
    EXPECT_TRUE(DeleteObject(bm));
    // A deleted handle must answer like a null one. The bits pointer is dead from the deletion on,
    // so the pixel checks have to come first.
    EXPECT_EQ(GetObject(bm, sizeof b, &b), 0);
    EXPECT_EQ(GetObject(nullptr, sizeof b, &b), 0);
}

TEST(Load, EachLoadGivesANewHandle) {
    TempDir dir;
    write_file(dir.path("a.bmp"), small_bmp(distinct_image(5, 3)));
    HBITMAP a = NViewLibLoad(dir.path("a.bmp").c_str(), 0);
    HBITMAP b = NViewLibLoad(dir.path("a.bmp").c_str(), 0);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // Compared while both are alive; once the first were deleted, its value might properly be
    // handed out again.
    EXPECT_NE(a, b);
    EXPECT_TRUE(DeleteObject(a));
    EXPECT_TRUE(DeleteObject(b));
}

}  // namespace
}  // namespace nvtest

namespace nvtest {
namespace {

// Pictures large enough for the reader's reusable blocks: a handle still
// alive keeps its own pixels through later loads, and a deleted one's block
// serves the next load without mixing pictures.
TEST(Load, KeptHandlesKeepTheirPixelsAcrossLoads) {
    TempDir dir;
    // 1200 x 3 = 3600 bytes a row, already a multiple of four, so 1200 rows take 4,320,000 bytes
    // without padding.
    const int w = 1200, h = 1200;  // over 4 MB of rows
    auto tga = [&](std::uint8_t shade) {
        Bytes f = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0};
        put16(f, w);
        put16(f, h);
        put8(f, 24);
        // Descriptor 0 puts the origin at the bottom left, so file row y is also row y of the
        // bits; with 0x20, as in small_tga, the rows would be turned over and holds() would see
        // the wrong R.
        put8(f, 0);
        f.reserve(f.size() + static_cast<std::size_t>(w) * h * 3);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                put8(f, shade);
                put8(f, static_cast<unsigned>(x & 0xFF));
                put8(f, static_cast<unsigned>(y & 0xFF));
            }
        return f;
    };
    // Row r of the bits (bottom-up) holds B = shade, G = x, R = r.
    auto holds = [&](HBITMAP bm, std::uint8_t shade) -> ::testing::AssertionResult {
        BITMAP b{};
        if (GetObject(bm, sizeof b, &b) != static_cast<int>(sizeof b) || !b.bmBits)
            return ::testing::AssertionFailure() << "no bits";
        const auto* bits = static_cast<const std::uint8_t*>(b.bmBits);
        // Steps of 7 rows and 5 columns look at 172 x 240 = 41,280 of the 1,440,000 pixels, enough
        // to notice another picture's shade.
        for (int r = 0; r < h; r += 7)
            for (int x = 0; x < w; x += 5) {
                const std::uint8_t* p = bits + static_cast<std::size_t>(r) * b.bmWidthBytes + x * 3;
                // Columns and rows pass 255 and wrap: at x = 300 the expected G is 44.
                if (p[0] != shade || p[1] != (x & 0xFF) || p[2] != (r & 0xFF))
                    return ::testing::AssertionFailure() << "pixel " << x << "," << r << " is " << int(p[0]) << " "
                                                         << int(p[1]) << " " << int(p[2]);
            }
        return ::testing::AssertionSuccess();
    };
    for (std::uint8_t shade : {10, 20, 30}) write_file(dir.path(std::to_string(shade) + ".tga"), tga(shade));
    HBITMAP a = NViewLibLoad(dir.path("10.tga").c_str(), 0);
    ASSERT_NE(a, nullptr);
    HBITMAP b = NViewLibLoad(dir.path("20.tga").c_str(), 0);
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(holds(a, 10));
    EXPECT_TRUE(holds(b, 20));
    // Must come before the next load: b's block is then free for reuse while a's is still in use,
    // and both cases are checked afterwards.
    EXPECT_TRUE(DeleteObject(b));
    HBITMAP c = NViewLibLoad(dir.path("30.tga").c_str(), 0);
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(holds(a, 10));
    EXPECT_TRUE(holds(c, 30));
    // A failed load leaves the kept handles as they are.
    const Bytes whole = tga(40);
    // 18 bytes of header and 982 of pixels, where the header promises 4,320,000.
    write_file(dir.path("bad.tga"), Bytes(whole.begin(), whole.begin() + 1000));
    EXPECT_EQ(NViewLibLoad(dir.path("bad.tga").c_str(), 0), nullptr);
    EXPECT_TRUE(holds(a, 10));
    EXPECT_TRUE(holds(c, 30));
    EXPECT_TRUE(DeleteObject(a));
    EXPECT_TRUE(DeleteObject(c));
}

TEST(Load, ExhaustedMemoryGivesNothing) {
    TempDir dir;
    write_file(dir.path("a.tga"), small_tga(distinct_image(5, 3)));
    write_file(dir.path("a.pcx"), small_pcx(distinct_image(5, 3)));
    // Refusing from different allocations on reaches different steps of the load; each must end in
    // a null handle.
    for (std::uint64_t nth : {1, 2}) {
        for (const char* name : {"a.tga", "a.pcx"}) {
            auto faults = testkit::AllocFaults::fail_nth(nth, UINT64_MAX);
            EXPECT_EQ(NViewLibLoad(dir.path(name).c_str(), 0), nullptr) << name << " " << nth;
        }
    }
    // The fault plans ended with their loop bodies. The same file now loads, so the nulls above
    // came from the refused memory and not from the picture.
    EXPECT_TRUE(load(dir.path("a.tga")).ok);
}

// A file open at a descriptor (one without a name, say) loads as the same
// file by its path: the picture becomes the current one, the descriptor
// stays the caller's, where it was; a descriptor of no picture file fails
// at once.
TEST(Load, FromADescriptorAsFromItsPath) {
    TempDir dir;
    const Image src = distinct_image(9, 6);
    const struct {
        const char* name;
        Bytes file;
    } cases[] = {
        {"a.bmp", small_bmp(src)}, {"b.jpg", make_jpeg(src)}, {"c.pcx", small_pcx(src)}, {"d.tga", small_tga(src)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write_file(dir.path(c.name), c.file);
        const int fd = win32::scratch_file("bild", dir.path(""));
        ASSERT_GE(fd, 0);
        // Writing leaves the offset at the end of the file, so the load only works if it reads
        // from the start whatever the current offset is.
        ASSERT_EQ(::write(fd, c.file.data(), c.file.size()), static_cast<ssize_t>(c.file.size()));
        // The path goes first and the descriptor second, so the current picture saved below is the
        // one loaded from the descriptor.
        HBITMAP by_path = NViewLibLoad(dir.path(c.name).c_str(), 0);
        HBITMAP by_fd = NViewLibLoadDescriptor(fd);
        ASSERT_NE(by_path, nullptr);
        ASSERT_NE(by_fd, nullptr);
        DIBSECTION a{}, b{};
        ASSERT_EQ(GetObject(by_path, sizeof a, &a), static_cast<int>(sizeof a));
        ASSERT_EQ(GetObject(by_fd, sizeof b, &b), static_cast<int>(sizeof b));
        EXPECT_EQ(a.dsBm.bmWidth, b.dsBm.bmWidth);
        EXPECT_EQ(a.dsBm.bmHeight, b.dsBm.bmHeight);
        // Compares whole rows with their padding: 9 pixels take 27 bytes, padded to 28, so 28 x 6
        // = 168 bytes.
        EXPECT_EQ(std::memcmp(a.dsBm.bmBits, b.dsBm.bmBits, std::size_t(a.dsBm.bmWidthBytes) * a.dsBm.bmHeight), 0);
        // The offset is still where the write left it, so the caller can go on using the
        // descriptor.
        EXPECT_EQ(::lseek(fd, 0, SEEK_CUR), static_cast<off_t>(c.file.size()));
        EXPECT_EQ(NViewLibSaveAsJPG(90, dir.path("aus.jpg").c_str()), 1);  // the current picture
        ::close(fd);
        DeleteObject(by_path);
        DeleteObject(by_fd);
    }
    ASSERT_EQ(::mkfifo(dir.path("fifo").c_str(), 0600), 0);
    // Opened for reading and writing, the FIFO has its own writer and the open returns at once;
    // with read access alone and no O_NONBLOCK the test itself would wait here.
    const int fifo = ::open(dir.path("fifo").c_str(), O_RDWR | O_NONBLOCK);
    const int folder = ::open(dir.path("").c_str(), O_RDONLY | O_DIRECTORY);
    for (int fd : {fifo, folder, -1}) {
        testkit::HangWatch watch("loading descriptor " + std::to_string(fd));
        EXPECT_EQ(NViewLibLoadDescriptor(fd), nullptr) << fd;
    }
    // Both handles of the last picture are deleted and three loads have failed since, so there is
    // nothing left to save.
    EXPECT_EQ(NViewLibSaveAsJPG(90, dir.path("keins.jpg").c_str()), 0);  // no current picture
    ::close(fifo);
    ::close(folder);
}

}  // namespace
}  // namespace nvtest

