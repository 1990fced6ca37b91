// Large JPEGs are decoded at a reduced scale chosen from the fit: the fit,
// captions and names stay those of the full picture, and the saved picture
// stays within 40 dB of one made from a full decode with area averaging.
#include <cmath>
#include <cstdlib>

#include "helpers.h"
#include "logic.h"

using namespace qtest;

namespace {

// Gradients, texture, sharp shapes and pixel noise, like a photograph. The
// waves are sums of products of row and column tables, to keep it quick.
vcl::TPixels photo_like(int w, int h) {
    vcl::TPixels p;
    p.Width = w;
    p.Height = h;
    p.Argb.resize(static_cast<std::size_t>(w) * h);
    struct Wave {
        std::vector<double> s, c;
    };
    auto wave = [](int n, double k) {
        Wave t;
        for (int i = 0; i < n; ++i) {
            t.s.push_back(std::sin(i * k));
            t.c.push_back(std::cos(i * k));
        }
        return t;
    };
    const Wave rx = wave(w, 2.7 / w), ry = wave(h, 1.3 / h), gx = wave(w, 1.9 / w), gy = wave(h, 3.1 / h),
               tx = wave(w, 0.19), ty = wave(h, 0.23);
    std::uint32_t state = 777;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double u = double(x) / w, v = double(y) / h;
            const double texture = 10 * tx.s[x] * ty.c[y];
            double r = 130 + 80 * (rx.s[x] * ry.c[y] + rx.c[x] * ry.s[y]) + texture;
            double g = 100 + 90 * (gx.c[x] * gy.c[y] + gx.s[x] * gy.s[y]) + texture;
            double b = 110 + 60 * (u - v) + texture;
            if ((u - 0.3) * (u - 0.3) + (v - 0.6) * (v - 0.6) < 0.03) {
                r = 230;
                g = 210;
                b = 40;
            }
            if (u > 0.6 && u < 0.9 && v > 0.2 && v < 0.5) {
                r *= 0.3;
                g *= 0.5;
            }
            state = state * 1664525u + 1013904223u;
            const int n = static_cast<int>((state >> 24) % 25) - 12;
            auto c = [n](double z) { return static_cast<std::uint32_t>(std::clamp(static_cast<int>(z) + n, 0, 255)); };
            p.Argb[static_cast<std::size_t>(y) * w + x] = 0xFF000000u | (c(r) << 16) | (c(g) << 8) | c(b);
        }
    return p;
}

double psnr(const vcl::TPixels& a, const vcl::TPixels& b) {
    EXPECT_EQ(a.Width, b.Width);
    EXPECT_EQ(a.Height, b.Height);
    if (a.Argb.size() != b.Argb.size()) return 0;
    double se = 0;
    for (std::size_t i = 0; i < a.Argb.size(); ++i)
        for (int s = 0; s < 24; s += 8) {
            const double d = double((a.Argb[i] >> s) & 0xFF) - double((b.Argb[i] >> s) & 0xFF);
            se += d * d;
        }
    se /= a.Argb.size() * 3.0;
    return se == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / se);
}

vcl::TPixels decoded(const std::string& path) {
    vcl::TJPEGImage j;
    j.LoadFromFile(path);
    return j.Pixels();
}

class ScaledSave : public QuilletTest {
protected:
    std::string source;
    void SetUp() override {
        QuilletTest::SetUp();
        unsetenv("VCL_JPEG_FULL_DECODE");
        source = pics + "photo.jpg";
        const auto data = vcl::EncodeJpeg(photo_like(1600, 1200), 90);
        write_bytes(source, std::string(data.begin(), data.end()));
        start();
        prompts.clear();
        F()->SpinEdit1->SetValue(400);
    }
    void TearDown() override {
        unsetenv("VCL_JPEG_FULL_DECODE");
        QuilletTest::TearDown();
    }
    // The saved picture as a full decode, area averaging and the save's encoder make it.
    std::vector<std::uint8_t> reference(int w, int h) {
        vcl::TJPEGImage full;
        full.LoadFromFile(source);
        vcl::TBitmap bitmap(w, h);
        bitmap.Canvas()->StretchDraw(vcl::Rect(0, 0, w, h), &full);
        vcl::TJPEGImage jpeg;
        jpeg.Assign(&bitmap);
        jpeg.SetCompressionQuality(F()->SaveQuality());
        jpeg.Compress();
        return jpeg.Data();
    }
};

TEST_F(ScaledSave, FitKeepsTheFullPictureAndTheDecodeFollowsTheFit) {
    F()->OpenPicture(source);
    EXPECT_EQ(F()->Image->Caption(), "Bild (1600x1200) -> (400x300)");
    EXPECT_EQ(F()->Image2->Picture()->Width(), 1600);
    EXPECT_EQ(F()->Image2->Picture()->Height(), 1200);
    auto* shown = dynamic_cast<vcl::TJPEGImage*>(F()->Image1->Picture()->Graphic());
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->DecodedScale(), 2);
    EXPECT_EQ(quillet::ProposedName(F()->OpenPictureDialog1->FileName(), F()->Image1->Width(),
                                    F()->Image1->Height(), F()->Image2->Picture()->Width(),
                                    F()->Image2->Picture()->Height()),
              pics + "photo_(400x300)");

    // A larger maximum refits from the file at full scale.
    F()->SpinEdit1->SetValue(627);
    EXPECT_EQ(F()->Image->Caption(), "Bild (1600x1200) -> (627x470)");
    shown = dynamic_cast<vcl::TJPEGImage*>(F()->Image1->Picture()->Graphic());
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->DecodedScale(), 1);
}

TEST_F(ScaledSave, SavedPictureStaysWithin40DbOfTheFullDecode) {
    F()->DropFiles({source});
    const std::string saved = pics + "photo_(400x300).jpg";
    ASSERT_EQ(picture_size(saved), std::make_pair(400, 300));
    const auto ref = reference(400, 300);
    const std::string ref_path = pics + "reference.jpg";
    write_bytes(ref_path, std::string(ref.begin(), ref.end()));
    EXPECT_GE(psnr(decoded(saved), decoded(ref_path)), 40.0);

    // Without the shortcut the program writes exactly the reference.
    setenv("VCL_JPEG_FULL_DECODE", "1", 1);
    std::filesystem::remove(saved);
    F()->DropFiles({source});
    EXPECT_EQ(read_bytes(saved), std::string(ref.begin(), ref.end()));
}

}  // namespace
