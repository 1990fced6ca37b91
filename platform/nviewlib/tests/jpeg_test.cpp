// JPEG and JIF reading: the variants libjpeg writes, ImageMagick's YCCK, and
// damaged streams.
#include "nviewlib.h"
#include "support.h"
#include "win32/memory.h"

namespace nvtest {
namespace {

// One row of the parameter table: name ends up in the test's name, file gives the extension the
// stream is stored under, and opt says which stream make_jpeg writes.
struct JpegCase {
    const char* name;
    const char* file;
    JpegOptions opt;
};

class JpegVariants : public ::testing::TestWithParam<JpegCase> {};

// Both sizes end inside an 8 x 8 JPEG block, and their rows of 15 and 21 bytes need one and three
// bytes of DIB padding. JPEG is lossy, hence a tolerance instead of equality.
TEST_P(JpegVariants, LoadsWithinFourOfTheSource) {
    TempDir dir;
    for (auto [w, h] : {std::pair{5, 3}, std::pair{7, 5}}) {
        const JpegCase& c = GetParam();
        const Image src = c.opt.grey ? grey_image(w, h) : distinct_image(w, h);
        const std::string path = dir.path(c.file);
        write_file(path, make_jpeg(src, c.opt));
        const Loaded got = load(path);
        ASSERT_TRUE(got.ok) << w << "x" << h;
        EXPECT_TRUE(near(got.img, src, 4)) << w << "x" << h;
        // The three channels of a grey picture must be exactly equal; the tolerance of 4 above
        // would let a slight tint pass.
        if (c.opt.grey)
            for (std::size_t i = 0; i < got.img.rgb.size(); i += 3) {
                EXPECT_EQ(got.img.rgb[i], got.img.rgb[i + 1]);
                EXPECT_EQ(got.img.rgb[i], got.img.rgb[i + 2]);
            }
    }
}

// All four parameters are bools, so a swapped pair still compiles: keep the order progressive,
// grey, jfif, exif. Other options keep their defaults.
JpegOptions with(bool progressive, bool grey, bool jfif, bool exif) {
    JpegOptions o;
    o.progressive = progressive;
    o.grey = grey;
    o.jfif = jfif;
    o.exif = exif;
    return o;
}

INSTANTIATE_TEST_SUITE_P(Jpeg, JpegVariants,
                         ::testing::Values(JpegCase{"baseline444", "a.jpg", with(false, false, true, false)},
                                           JpegCase{"progressive", "a.jpg", with(true, false, true, false)},
                                           JpegCase{"grey", "a.jpg", with(false, true, true, false)},
                                           JpegCase{"bare_stream_jif", "a.jif", with(false, false, false, false)},
                                           JpegCase{"exif", "a.jpg", with(false, false, false, true)}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Jpeg, YcckFromImageMagickWithAdobeMarker) {
    TempDir dir;
    for (auto [w, h] : {std::pair{5, 3}, std::pair{7, 5}}) {
        const Image src = distinct_image(w, h);
        write_ppm(dir.path("src.ppm"), src);
        // A sampling factor of 1x1 keeps the chroma at full size; with shared chroma, neighbouring
        // pixels of different colours would drift further than 4 from the source.
        ASSERT_TRUE(run_tool("convert-im6.q16", "'" + dir.path("src.ppm") +
                                                    "' -colorspace CMYK -quality 100 -sampling-factor 1x1 '" +
                                                    dir.path("cmyk.jpg") + "'"));
        const Bytes bytes = read_file(dir.path("cmyk.jpg"));
        const std::size_t app14 = find_marker(bytes, 0xEE);
        ASSERT_NE(app14, std::string::npos) << "no APP14 segment";
        // Counted from the marker's 0xFF: 2 bytes marker, 2 length, 5 "Adobe", 2 version and 2 x 2
        // flags make 15, so the transform byte is at +15.
        EXPECT_EQ(bytes[app14 + 15], 2) << "Adobe transform: YCCK";
        const Loaded got = load(dir.path("cmyk.jpg"));
        ASSERT_TRUE(got.ok);
        EXPECT_TRUE(near(got.img, src, 4));
    }
}

TEST(Jpeg, CutInsideTheScanGivesTheWholePicture) {
    TempDir dir;
    const Image src = distinct_image(7, 5);
    for (bool progressive : {false, true}) {
        JpegOptions o;
        o.progressive = progressive;
        Bytes j = make_jpeg(src, o);
        const std::size_t sos = find_marker(j, 0xDA);
        ASSERT_NE(sos, std::string::npos);
        // A scan header for three components takes 2 marker + 2 length + 1 count + 3 x 2 selectors
        // + 3 parameters = 14 bytes, which leaves three bytes of coded data.
        j.resize(sos + 14 + 3);  // header of the first scan and a few bytes of it
        write_file(dir.path("cut.jpg"), j);
        const Loaded got = load(dir.path("cut.jpg"));
        ASSERT_TRUE(got.ok) << progressive;
        EXPECT_EQ(got.img.w, 7);
        EXPECT_EQ(got.img.h, 5);
    }
}

// Frame-header damage: each must fail before any picture is made.
TEST(Jpeg, RefusedBeforeDecompression) {
    TempDir dir;
    const Bytes good = make_jpeg(distinct_image(5, 3));
    // 0xC0 marks a baseline frame, so the default options must give a baseline stream; a
    // progressive one carries 0xC2 instead.
    const std::size_t sof = find_marker(good, 0xC0);
    const std::size_t sos = find_marker(good, 0xDA);
    ASSERT_NE(sof, std::string::npos);
    ASSERT_NE(sos, std::string::npos);

    // Offsets from the frame marker: +4 precision, +5 and +6 height, +7 and +8 width, high byte
    // first, so 0x1F 0x40 reads as 8000.
    Bytes twelve = good;
    twelve[sof + 4] = 12;  // sample precision
    Bytes huge = good;
    huge[sof + 5] = 0xFF, huge[sof + 6] = 0xDC;  // height 65500
    huge[sof + 7] = 0xFF, huge[sof + 8] = 0xDC;  // width 65500
    Bytes zero = good;
    zero[sof + 7] = 0, zero[sof + 8] = 0;  // width 0
    Bytes claims_more = good;  // 8000 x 8000, within the cap, from a few hundred bytes
    claims_more[sof + 5] = 0x1F, claims_more[sof + 6] = 0x40;
    claims_more[sof + 7] = 0x1F, claims_more[sof + 8] = 0x40;
    const Bytes before_scan(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(sos));
    const std::pair<const char*, const Bytes*> cases[] = {{"12-bit", &twelve},
                                                          {"65500 x 65500", &huge},
                                                          {"width 0", &zero},
                                                          {"8000 x 8000 in a small file", &claims_more},
                                                          {"cut before the first scan", &before_scan}};
    for (const auto& [name, b] : cases) {
        write_file(dir.path("bad.jpg"), *b);
        // At three bytes a pixel, 8000 x 8000 needs 192,000,000 bytes, far over this 1 MiB limit.
        // A refused allocation would also make the load fail, so the fault count must be zero as
        // well.
        auto faults = testkit::AllocFaults::fail_above(1 << 20);
        EXPECT_FALSE(load(dir.path("bad.jpg")).ok) << name;
        EXPECT_EQ(win32::alloc_faults(), 0u) << name << ": allocated the claimed size";
    }
}

}  // namespace
}  // namespace nvtest
