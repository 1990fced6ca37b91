// JPEG pictures through libjpeg.
#pragma once

#include <cstdint>
#include <vector>

#include "vcl/graphics.h"

namespace vcl {

enum TJPEGScale { jsFullSize, jsHalf, jsQuarter, jsEighth };

// Reads baseline and progressive files; greyscale and CMYK/YCCK come out as
// RGB; orientation and density are ignored. A truncated or damaged file
// raises EInvalidGraphic. Writing: libjpeg's defaults with
// jpeg_set_quality(CompressionQuality, TRUE), YCbCr, baseline.
class TJPEGImage : public TGraphic {
public:
    TJPEGImage();
    ~TJPEGImage() override;
    int Width() const override { return pixels_.Width; }
    int Height() const override { return pixels_.Height; }
    void LoadFromFile(const String& path) override;
    // Writes the compressed data (compressing first when needed) through a
    // temporary file renamed over the target.
    void SaveToFile(const String& path) const override;
    TPixels Pixels() const override { return pixels_; }
    const TPixels* PixelData() const override { return &pixels_; }
    void Assign(const TPersistent* source) override;  // from any graphic (drawn on white)
    TGraphic* Clone() const override;

    int CompressionQuality() const { return quality_; }
    void SetCompressionQuality(int quality);  // clamped to 1..100
    void Compress();  // (re)compresses the pixels at the quality
    const std::vector<std::uint8_t>& Data() const { return data_; }  // empty until compressed or loaded
    // Decoding at 1/2, 1/4 or 1/8 of the size (libjpeg's DCT scaling) for
    // the next LoadFromFile; FullWidth/FullHeight keep the file's size.
    TJPEGScale Scale() const { return scale_; }
    void SetScale(TJPEGScale scale) { scale_ = scale; }
    int FullWidth() const { return full_width_; }
    int FullHeight() const { return full_height_; }
    bool Grayscale() const { return grayscale_; }

private:
    TPixels pixels_;
    std::vector<std::uint8_t> data_;
    int quality_ = 90;
    TJPEGScale scale_ = jsFullSize;
    int full_width_ = 0, full_height_ = 0;
    bool grayscale_ = false;
};

// Compresses top-down opaque pixels; the JPEG file's bytes. EInvalidGraphic
// for an empty picture.
std::vector<std::uint8_t> EncodeJpeg(const TPixels& pixels, int quality);

}  // namespace vcl
