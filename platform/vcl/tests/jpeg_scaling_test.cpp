// Reduced-scale JPEG decoding for a known drawing size, and the resampler it
// relies on: the shortcut must stay close to drawing from the full decode.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <vector>

#include "raster.h"
#include "testkit/environment.h"
#include "testkit/pictures.h"
#include "vcl/graphics.h"
#include "vcl/jpeg.h"

using namespace vcl;

namespace {

TPixels photo_like(int w, int h, int noise) {
    TPixels p;
    p.Width = w;
    p.Height = h;
    p.Argb = testkit::photo_argb(w, h, noise);
    return p;
}

double psnr(const TPixels& a, const TPixels& b) {
    EXPECT_EQ(a.Width, b.Width);
    EXPECT_EQ(a.Height, b.Height);
    return testkit::psnr_argb(a.Argb, b.Argb);
}

TPixels white(int w, int h) {
    TPixels t;
    t.Width = w;
    t.Height = h;
    t.Argb.assign(static_cast<std::size_t>(w) * h, 0xFFFFFFFFu);
    return t;
}

TPixels drawn(const TGraphic& g, int w, int h) {
    TPixels t = white(w, h);
    g.DrawInto(t, Rect(0, 0, w, h));
    return t;
}

void save(const std::string& path, const TPixels& p, int quality) {
    const auto data = EncodeJpeg(p, quality);
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

struct EnvUnset {
    explicit EnvUnset(const char* n) : name(n) { unsetenv(name); }
    ~EnvUnset() { unsetenv(name); }
    const char* name;
};

}  // namespace

TEST(VclJpegScale, ScaleForATargetSize) {
    struct Case {
        int w, h, tw, th, d;
    } cases[] = {
        {4000, 3000, 1024, 768, 2},  // 2000 x 1500 still shrinks by 1.95
        {1600, 1200, 400, 300, 2},   // quarter size would leave nothing to average
        {1600, 1200, 266, 200, 4},   // exactly 1.5 left in height
        {1600, 1200, 267, 200, 2},   // just above 1.5 wide at 1/4
        {1600, 1200, 100, 75, 8},
        {1600, 1200, 800, 600, 1},   // half size only
        {1600, 1200, 400, 1200, 1},  // no shrinking vertically
        {1600, 1200, 0, 0, 1},       // no target
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReducedScaleFor(c.w, c.h, c.tw, c.th), c.d) << c.w << "x" << c.h << " -> " << c.tw << "x" << c.th;
}

TEST(VclJpegScale, ReducedDecodeKeepsTheNaturalSizeAndDecodesInFullOnDemand) {
    EnvUnset env("VCL_JPEG_FULL_DECODE");
    testkit::TempFolder tmp;
    const std::string path = tmp.file("p.jpg");
    save(path, photo_like(401, 301, 6), 90);
    int w = 0, h = 0;
    ASSERT_TRUE(ReadJpegSize(path, w, h));
    EXPECT_EQ(w, 401);
    EXPECT_EQ(h, 301);

    TJPEGImage full;
    full.LoadFromFile(path);
    TJPEGImage reduced;
    reduced.SetTargetSize(100, 75);
    reduced.LoadFromFile(path);
    EXPECT_EQ(reduced.DecodedScale(), 2);
    EXPECT_EQ(reduced.Width(), 401);
    EXPECT_EQ(reduced.Height(), 301);
    EXPECT_EQ(reduced.DecodedPixels().Width, 201);  // libjpeg rounds up
    EXPECT_EQ(reduced.DecodedPixels().Height, 151);

    // Drawing beyond the reduced pixels, and the pixels themselves, come from a full decode.
    EXPECT_TRUE(drawn(reduced, 300, 225).Argb == drawn(full, 300, 225).Argb);
    EXPECT_TRUE(reduced.Pixels().Argb == full.Pixels().Argb);

    // Copies share the decoded pixels and the file's bytes.
    TPicture picture;
    picture.SetGraphic(&reduced);
    auto* copy = dynamic_cast<TJPEGImage*>(picture.Graphic());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(&copy->Data(), &reduced.Data());
    EXPECT_EQ(&copy->DecodedPixels(), &reduced.DecodedPixels());
    EXPECT_EQ(copy->Width(), 401);

    // Saving writes the file's bytes unchanged; the explicit scale keeps its own meaning.
    reduced.SaveToFile(tmp.file("copy.jpg"));
    std::ifstream a(path, std::ios::binary), b(tmp.file("copy.jpg"), std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(a), {}), std::string(std::istreambuf_iterator<char>(b), {}));
    TJPEGImage quarter;
    quarter.SetScale(jsQuarter);
    quarter.SetTargetSize(100, 75);
    quarter.LoadFromFile(path);
    EXPECT_EQ(quarter.Width(), 101);
    EXPECT_EQ(quarter.DecodedScale(), 4);

    EXPECT_FALSE(ReadJpegSize(tmp.file("missing.jpg"), w, h));
    std::ofstream(tmp.file("text.jpg")) << "no picture";
    EXPECT_FALSE(ReadJpegSize(tmp.file("text.jpg"), w, h));
    EXPECT_FALSE(ReadJpegSize(tmp.path(), w, h));
}

TEST(VclJpegScale, TruncatedFileFailsAlsoAtReducedScale) {
    testkit::TempFolder tmp;
    const std::string path = tmp.file("t.jpg");
    auto data = EncodeJpeg(photo_like(320, 240, 6), 90);
    data.resize(data.size() / 2);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data.data()),
                                                static_cast<std::streamsize>(data.size()));
    TJPEGImage j;
    j.SetTargetSize(80, 60);
    EXPECT_THROW(j.LoadFromFile(path), EInvalidGraphic);
    EXPECT_EQ(j.Width(), 0);
}

// The shortcut against a full decode with area averaging, on a picture of
// 1600 x 1200 (saved at quality 90) drawn at sizes that use each scale, also
// where the least is left to average.
TEST(VclJpegScale, ShortcutStaysWithin40DbOfTheFullDecode) {
    EnvUnset env("VCL_JPEG_FULL_DECODE");
    testkit::TempFolder tmp;
    const std::string path = tmp.file("photo.jpg");
    save(path, photo_like(1600, 1200, 12), 90);
    TJPEGImage full;
    full.LoadFromFile(path);
    struct Case {
        int tw, th, d;
    } cases[] = {{400, 300, 2}, {533, 400, 2}, {266, 200, 4}, {133, 100, 8}, {100, 75, 8}};
    for (const Case& c : cases) {
        TJPEGImage j;
        j.SetTargetSize(c.tw, c.th);
        j.LoadFromFile(path);
        EXPECT_EQ(j.DecodedScale(), c.d) << c.tw;
        EXPECT_GE(psnr(drawn(j, c.tw, c.th), drawn(full, c.tw, c.th)), 40.0) << c.tw << "x" << c.th;
    }
    // The switch that turns the shortcut off.
    setenv("VCL_JPEG_FULL_DECODE", "1", 1);
    TJPEGImage off;
    off.SetTargetSize(400, 300);
    off.LoadFromFile(path);
    EXPECT_EQ(off.DecodedScale(), 1);
    EXPECT_TRUE(drawn(off, 400, 300).Argb == drawn(full, 400, 300).Argb);
}

// The fixed-point resampler against the same rule in double precision: area
// average when shrinking, bilinear when enlarging, alpha over the target,
// clipped at the target's edges. Sources with transparency throughout, none
// at all, and in one row only (the rows around it mix both ways).
TEST(VclJpegScale, ResamplerMatchesAnExactComputation) {
    enum class Alpha { mixed, opaque, one_row };
    auto source = [](Alpha kind) {
        TPixels src;
        src.Width = 37;
        src.Height = 23;
        std::uint32_t state = 99;
        for (int i = 0; i < src.Width * src.Height; ++i) {
            state = state * 1664525u + 1013904223u;
            std::uint32_t a = 255;
            if (kind == Alpha::mixed) a = (i % 5 == 0) ? 0 : (i % 3 == 0) ? (state >> 24) : 255;
            if (kind == Alpha::one_row && i / src.Width == 11) a = (i % 2) ? 0 : (state >> 24);
            src.Argb.push_back((a << 24) | (state & 0xFFFFFF));
        }
        return src;
    };
    auto taps = [](int s, int d, int i, std::vector<std::pair<int, double>>& out) {
        out.clear();
        double scale = double(s) / d;
        if (d <= s) {
            double a = i * scale, b = (i + 1) * scale;
            for (int k = static_cast<int>(std::floor(a)); k < std::min(s, static_cast<int>(std::ceil(b))); ++k)
                out.push_back({k, (std::min<double>(b, k + 1) - std::max<double>(a, k)) / scale});
        } else {
            double c = std::clamp((i + 0.5) * scale - 0.5, 0.0, double(s - 1));
            int k = static_cast<int>(std::floor(c));
            double f = c - k;
            out.push_back({k, 1 - f});
            if (k + 1 < s) out.push_back({k + 1, f});
        }
    };
    struct Case {
        Alpha kind;
        TRect r;
    } cases[] = {{Alpha::mixed, Rect(0, 0, 11, 7)},   {Alpha::mixed, Rect(-5, 3, 80, 41)},
                 {Alpha::mixed, Rect(2, -4, 30, 60)}, {Alpha::mixed, Rect(0, 0, 37, 23)},
                 {Alpha::opaque, Rect(0, 0, 11, 7)},  {Alpha::opaque, Rect(-5, 3, 80, 41)},
                 {Alpha::opaque, Rect(1, 2, 20, 8)},  {Alpha::one_row, Rect(0, 0, 12, 7)},
                 {Alpha::one_row, Rect(3, -2, 40, 50)}};
    for (const Case& c : cases) {
        const TPixels src = source(c.kind);
        TPixels t;
        t.Width = 40;
        t.Height = 30;
        for (int i = 0; i < t.Width * t.Height; ++i) t.Argb.push_back(0xFF000000u | (i * 2654435761u >> 8));
        TPixels expected = t;
        detail::stretch_into(t, c.r, src);
        std::vector<std::pair<int, double>> tx, ty;
        int worst = 0;
        for (int y = std::max(0, c.r.Top); y < std::min(t.Height, c.r.Bottom); ++y) {
            taps(src.Height, c.r.Height(), y - c.r.Top, ty);
            for (int x = std::max(0, c.r.Left); x < std::min(t.Width, c.r.Right); ++x) {
                taps(src.Width, c.r.Width(), x - c.r.Left, tx);
                double acc[4] = {0, 0, 0, 0};
                for (auto [sy, wy] : ty)
                    for (auto [sx, wx] : tx) {
                        std::uint32_t p = src.At(sx, sy);
                        double a = (p >> 24) / 255.0 * wy * wx;
                        acc[0] += a;
                        for (int k = 0; k < 3; ++k) acc[k + 1] += ((p >> (16 - 8 * k)) & 0xFF) * a;
                    }
                std::uint32_t d = expected.At(x, y);
                for (int k = 0; k < 3; ++k) {
                    double v = acc[k + 1] + ((d >> (16 - 8 * k)) & 0xFF) * (1 - std::min(1.0, acc[0]));
                    int got = static_cast<int>((t.At(x, y) >> (16 - 8 * k)) & 0xFF);
                    worst = std::max(worst, std::abs(got - static_cast<int>(std::lround(v))));
                }
                EXPECT_EQ(t.At(x, y) >> 24, 0xFFu);
            }
        }
        EXPECT_LE(worst, 1) << static_cast<int>(c.kind) << ": " << c.r.Left << "," << c.r.Top << " " << c.r.Width()
                            << "x" << c.r.Height();
        // Outside the rectangle the target is untouched.
        for (int y = 0; y < t.Height; ++y) {
            for (int x = 0; x < t.Width; ++x) {
                if (x < c.r.Left || x >= c.r.Right || y < c.r.Top || y >= c.r.Bottom) {
                    ASSERT_EQ(t.At(x, y), expected.At(x, y));
                }
            }
        }
    }
}
