// JPEGs at an eighth from their DC coefficients (and the chroma's first AC
// ones): the block means of the full decode, the streams left to libjpeg,
// and damaged data declined and then read by libjpeg as before.
#include <algorithm>
#include <cstdlib>

#include "decoders.h"
#include "jpeg_dc_read.h"
#include "nviewlib.h"
#include "support.h"
#include "testkit/pictures.h"

namespace nvtest {
namespace {

Image photo_image(int w, int h) {
    const std::vector<std::uint32_t> argb = testkit::photo_argb(w, h, 24);
    Image img(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const std::uint32_t p = argb[static_cast<std::size_t>(y) * w + x];
            img.set(x, y, p >> 16 & 255, p >> 8 & 255, p & 255);
        }
    return img;
}

// B, G, R bottom-up rows as R, G, B from the top.
Image from_picture(const nview::Picture& p) {
    Image img(p.width, p.height);
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            const std::uint8_t* s = p.row_from_top(y) + 3 * x;
            img.set(x, y, s[2], s[1], s[0]);
        }
    return img;
}

struct Compared {
    int max_diff = 0;
    double psnr = 0;
};

// Rows of an Image as the test kit's PSNR reads pictures.
struct Rows {
    const Image& img;
    int Width() const { return img.w; }
    int Height() const { return img.h; }
    const std::uint8_t* GetRow(int y) const { return img.at(0, y); }
};

Compared compare(const Image& a, const Image& b) {
    Compared r;
    for (std::size_t i = 0; i < a.rgb.size(); ++i) r.max_diff = std::max(r.max_diff, std::abs(a.rgb[i] - b.rgb[i]));
    r.psnr = testkit::psnr_rgb(Rows{a}, Rows{b});
    return r;
}

JpegOptions sampled(int h, int v) {
    JpegOptions o;
    o.full_chroma = false;
    o.luma_h = h;
    o.luma_v = v;
    o.quality = 90;
    return o;
}

// Offset of the n-th start of scan (from 1), or the file's size.
std::size_t nth_scan(const Bytes& jpeg, int n) {
    for (std::size_t i = 2; i + 1 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xDA && --n == 0) return i;
    return jpeg.size();
}

JpegOptions progressive(JpegOptions o, bool dc_apart = false) {
    o.progressive = true;
    o.dc_apart = dc_apart;
    return o;
}

// JPEGs at an eighth: the block means of the full decode. Sequential ones
// from their DC coefficients (and the chroma's first AC ones); progressive
// ones from their DC scans alone, with and without successive approximation,
// and the same picture from the file cut right after those scans, which shows
// that no later scan is read. Progressive half-resolution chroma comes from
// its DC alone, the mean of 16 pixels each way: close on smooth pictures,
// further on the photograph's chroma detail.
TEST(DcRead, EighthsAreTheFullDecodesBlockMeans) {
    JpegOptions grey;
    grey.grey = true;
    grey.quality = 85;
    JpegOptions restarts = sampled(2, 2);
    restarts.restart = 3;
    JpegOptions restart_each = sampled(2, 1);
    restart_each.restart = 1;
    JpegOptions own_tables = sampled(2, 2);
    own_tables.optimize = true;
    own_tables.quality = 75;
    JpegOptions restarts2 = sampled(2, 2);
    restarts2.restart = 2;
    JpegOptions q75 = sampled(2, 2);
    q75.quality = 75;
    struct Case {
        const char* name;
        int w, h;
        JpegOptions opt;
        bool photo;
        int dc_scans;   // progressive: scans that carry the DC
        int max_diff;   // any sample
        double psnr;    // over the picture
    } cases[] = {
        {"grey", 203, 157, grey, true, 0, 2, 50},
        {"4:4:4", 120, 88, sampled(1, 1), true, 0, 3, 48},
        {"4:2:2", 173, 95, sampled(2, 1), true, 0, 16, 42},
        {"4:4:0", 99, 141, sampled(1, 2), true, 0, 16, 42},
        {"4:2:0", 250, 180, sampled(2, 2), true, 0, 16, 42},
        {"4:2:0 smooth", 101, 75, sampled(2, 2), false, 0, 3, 48},
        {"4:2:0, partial row kept", 64, 61, sampled(2, 2), true, 0, 16, 42},
        {"restart every 3 MCUs", 150, 100, restarts, true, 0, 16, 42},
        {"restart every MCU", 97, 66, restart_each, true, 0, 16, 42},
        {"optimised tables", 200, 120, own_tables, true, 0, 16, 42},
        {"4:4:4, approximated DC", 120, 88, progressive(sampled(1, 1)), true, 1, 4, 44},
        {"grey, approximated DC", 203, 157, progressive(grey), true, 1, 3, 44},
        {"4:4:4, DC apart", 120, 88, progressive(sampled(1, 1), true), true, 3, 3, 46},
        {"grey, DC apart", 203, 157, progressive(grey, true), true, 1, 2, 48},
        {"4:2:0, approximated DC", 250, 180, progressive(sampled(2, 2)), false, 1, 12, 38},
        {"4:2:0, q75", 203, 161, progressive(q75), false, 1, 12, 38},
        {"4:2:2, approximated DC", 173, 95, progressive(sampled(2, 1)), false, 1, 12, 38},
        {"4:4:0, approximated DC", 99, 141, progressive(sampled(1, 2)), false, 1, 12, 38},
        {"restarts, approximated DC", 150, 100, progressive(restarts2), false, 1, 12, 36},
        {"4:2:0, DC apart", 250, 180, progressive(sampled(2, 2), true), false, 3, 12, 38},
        {"restarts, DC apart", 150, 100, progressive(restarts2, true), false, 3, 12, 36},
        {"partial row kept", 64, 61, progressive(sampled(2, 2)), false, 1, 14, 32},
        {"4:2:0 photograph", 250, 180, progressive(sampled(2, 2)), true, 1, 64, 29},
        {"4:2:0 photograph, restarts", 150, 100, progressive(restarts2), true, 1, 72, 26},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Image src = c.photo ? photo_image(c.w, c.h) : smooth_image(c.w, c.h);
        if (c.opt.grey)
            for (std::size_t i = 0; i < src.rgb.size(); i += 3) src.rgb[i + 1] = src.rgb[i + 2] = src.rgb[i];
        const Bytes jpeg = make_jpeg(src, c.opt);
        nview::JpegDcReader reader;
        ASSERT_TRUE(reader.read_header(jpeg.data(), jpeg.size()));
        EXPECT_EQ(reader.progressive(), c.opt.progressive);
        EXPECT_EQ(reader.width(), static_cast<unsigned>(c.w));
        EXPECT_EQ(reader.height(), static_cast<unsigned>(c.h));
        nview::Picture eighth, full;
        ASSERT_TRUE(nview::decode_jpeg_eighth(reader, eighth));
        ASSERT_TRUE(nview::decode_jpeg(jpeg.data(), jpeg.size(), full));
        const Image got = from_picture(eighth), want = block_means(from_picture(full), 8);
        ASSERT_EQ(got.w, c.w / 8);
        ASSERT_EQ(got.h, c.h / 8);
        const Compared r = compare(got, want);
        EXPECT_LE(r.max_diff, c.max_diff);
        EXPECT_GE(r.psnr, c.psnr);
        if (!c.opt.progressive) continue;
        const Bytes cut(jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(nth_scan(jpeg, c.dc_scans + 1)));
        ASSERT_LT(cut.size(), jpeg.size() / 2);
        nview::JpegDcReader cut_reader;
        ASSERT_TRUE(cut_reader.read_header(cut.data(), cut.size()));
        nview::Picture from_cut;
        ASSERT_TRUE(nview::decode_jpeg_eighth(cut_reader, from_cut));
        EXPECT_EQ(from_picture(from_cut).rgb, got.rgb);
    }
}

int eighth(int, int) { return 8; }

TEST(DcRead, OtherStreamsAreLeftToLibjpeg) {
    JpegOptions progressive_arithmetic = progressive(sampled(2, 2));
    progressive_arithmetic.arithmetic = true;
    JpegOptions arithmetic = sampled(2, 2);
    arithmetic.arithmetic = true;
    JpegOptions rgb;
    rgb.rgb = true;
    rgb.quality = 90;
    struct Case {
        const char* name;
        JpegOptions opt;
    } cases[] = {{"progressive, arithmetic coding", progressive_arithmetic},
                 {"arithmetic coding", arithmetic},
                 {"stored as RGB", rgb},
                 {"4:1:1", sampled(4, 1)}};
    TempDir dir;
    const Image src = photo_image(96, 64);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes jpeg = make_jpeg(src, c.opt);
        ASSERT_FALSE(jpeg.empty());
        nview::JpegDcReader reader;
        EXPECT_FALSE(reader.read_header(jpeg.data(), jpeg.size()));
        write_file(dir.path("a.jpg"), jpeg);
        const Loaded got = load(dir.path("a.jpg"), eighth);
        ASSERT_TRUE(got.ok);
        EXPECT_EQ(got.img.w, 12);
        EXPECT_EQ(got.img.h, 8);
        const Loaded whole = load(dir.path("a.jpg"));
        ASSERT_TRUE(whole.ok);
        EXPECT_GE(compare(got.img, block_means(whole.img, 8)).psnr, 20);  // the same picture
    }
}

// Damage in the scan of a sequential file with restart markers, and in or
// before the DC scan of a progressive one: the reader declines it, and the
// reduced load reads it through libjpeg as before, recovering what it can at
// the size asked.
TEST(DcRead, DamagedScansAreDeclinedAndLibjpegReadsThem) {
    JpegOptions opt = sampled(2, 2);
    opt.restart = 2;
    const Image src = photo_image(160, 128);
    const Bytes good = make_jpeg(src, opt), prog = make_jpeg(src, progressive(sampled(2, 2)));
    const std::size_t sos = find_marker(good, 0xDA);
    ASSERT_NE(sos, std::string::npos);
    const std::size_t scan = sos + 2 + (good[sos + 2] << 8 | good[sos + 3]);
    const std::size_t rst = find_marker(Bytes(good.begin() + static_cast<std::ptrdiff_t>(scan), good.end()), 0xD0);
    ASSERT_NE(rst, std::string::npos);
    const std::size_t first_rst = scan + rst;
    const std::size_t prog_sos = nth_scan(prog, 1), second = nth_scan(prog, 2);
    ASSERT_LT(second, prog.size());
    const std::size_t dc = prog_sos + 2 + (prog[prog_sos + 2] << 8 | prog[prog_sos + 3]);

    auto cut = [](const Bytes& b, std::size_t at) { return Bytes(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(at)); };
    auto end_marker = [](Bytes b, std::size_t at) {
        b[at] = 0xFF;
        b[at + 1] = 0xD9;
        return b;
    };
    // Sixteen one bits are no code of any table.
    auto no_code = [](Bytes b, std::size_t at) {
        for (std::size_t i = at; i < at + 8; i += 2) {
            b[i] = 0xFF;
            b[i + 1] = 0x00;
        }
        return b;
    };
    struct Case {
        const char* name;
        Bytes bytes;
    };
    std::vector<Case> cases;
    cases.push_back({"cut in the middle", cut(good, scan + (good.size() - scan) / 2)});
    cases.push_back({"cut after the scan header", cut(good, scan)});
    Bytes wrong = good;
    wrong[first_rst + 1] = 0xD5;
    cases.push_back({"restart marker out of turn", wrong});
    Bytes missing = good;
    missing.erase(missing.begin() + static_cast<std::ptrdiff_t>(first_rst), missing.begin() + static_cast<std::ptrdiff_t>(first_rst + 2));
    cases.push_back({"restart marker missing", missing});
    cases.push_back({"end marker inside the scan", end_marker(good, scan + 40)});
    cases.push_back({"no such code", no_code(good, scan + 4)});
    cases.push_back({"progressive, cut inside the DC scan", cut(prog, (dc + second) / 2)});
    cases.push_back({"progressive, cut after the scan header", cut(prog, dc)});
    cases.push_back({"progressive, end marker inside the DC scan", end_marker(prog, dc + 10)});
    cases.push_back({"progressive, no such code in the DC scan", no_code(prog, dc + 4)});

    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        nview::JpegDcReader reader;
        ASSERT_TRUE(reader.read_header(c.bytes.data(), c.bytes.size()));
        nview::Picture p;
        EXPECT_FALSE(nview::decode_jpeg_eighth(reader, p));
        EXPECT_TRUE(p.empty());
        write_file(dir.path("a.jpg"), c.bytes);
        const Loaded got = load(dir.path("a.jpg"), eighth);
        ASSERT_TRUE(got.ok);
        EXPECT_EQ(got.img.w, 20);
        EXPECT_EQ(got.img.h, 16);
    }
    // The intact files read, restarts and all.
    for (const Bytes* b : {&good, &prog}) {
        nview::JpegDcReader reader;
        nview::Picture p;
        ASSERT_TRUE(reader.read_header(b->data(), b->size()));
        EXPECT_TRUE(nview::decode_jpeg_eighth(reader, p));
    }
}

}  // namespace
}  // namespace nvtest
