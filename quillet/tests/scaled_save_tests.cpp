// Large JPEGs are decoded at a reduced scale chosen from the fit: the fit,
// captions and names stay those of the full picture, and the saved picture
// stays within 40 dB of one made from a full decode with area averaging.
#include <cmath>
#include <cstdlib>

#include "helpers.h"
#include "logic.h"
#include "testkit/pictures.h"

using namespace qtest;

namespace {

vcl::TPixels photo_like(int w, int h) {
    vcl::TPixels p;
    p.Width = w;
    p.Height = h;
    p.Argb = testkit::photo_argb(w, h, 12, 777);
    return p;
}

double psnr(const vcl::TPixels& a, const vcl::TPixels& b) {
    EXPECT_EQ(a.Width, b.Width);
    EXPECT_EQ(a.Height, b.Height);
    return testkit::psnr_argb(a.Argb, b.Argb);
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
