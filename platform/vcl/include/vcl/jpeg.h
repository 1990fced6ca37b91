// JPEG pictures through libjpeg.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "vcl/graphics.h"

namespace vcl {

enum TJPEGScale { jsFullSize, jsHalf, jsQuarter, jsEighth };

// Reads baseline and progressive files; greyscale and CMYK/YCCK come out as
// RGB; orientation and density are ignored. A truncated or damaged file
// raises EInvalidGraphic. Writing: libjpeg's defaults with
// jpeg_set_quality(CompressionQuality, TRUE), YCbCr, baseline.
//
// Copies share the pixels and the compressed data (neither changes in place).
class TJPEGImage : public TGraphic {
public:
    TJPEGImage();
    ~TJPEGImage() override;
    int Width() const override { return width_; }
    int Height() const override { return height_; }
    void LoadFromFile(const String& path) override;
    // Writes the compressed data (compressing first when needed) through a
    // temporary file renamed over the target.
    void SaveToFile(const String& path) const override;
    TPixels Pixels() const override { return *Natural(); }
    const TPixels* PixelData() const override { return Natural(); }
    // Shrinking onto a rectangle no larger than the reduced pixels draws from
    // them; anything else draws from the natural-size pixels.
    const TPixels* DrawSource(const TRect& r) const override;
    void Assign(const TPersistent* source) override;  // from any graphic (drawn on white)
    TGraphic* Clone() const override;

    int CompressionQuality() const { return quality_; }
    void SetCompressionQuality(int quality);  // clamped to 1..100
    void Compress();  // (re)compresses the pixels at the quality
    const std::vector<std::uint8_t>& Data() const;  // empty until compressed or loaded
    // Decoding at 1/2, 1/4 or 1/8 of the size (libjpeg's DCT scaling) for
    // the next LoadFromFile; FullWidth/FullHeight keep the file's size.
    TJPEGScale Scale() const { return scale_; }
    void SetScale(TJPEGScale scale) { scale_ = scale; }
    int FullWidth() const { return full_width_; }
    int FullHeight() const { return full_height_; }
    bool Grayscale() const { return grayscale_; }

    // The size the picture is going to be drawn at (0 x 0: none). At full
    // scale, the next LoadFromFile then decodes at the smallest DCT scale
    // 1/d (d = 2, 4, 8) from which the picture still shrinks by 1.5 or more
    // in both directions (ReducedScaleFor). Width and
    // Height stay the file's size; Pixels(), PixelData() and drawing larger
    // than the reduced pixels decode the file in full on first use. The
    // environment variable VCL_JPEG_FULL_DECODE (non-empty) turns this off.
    void SetTargetSize(int width, int height);
    // The DCT scale denominator the last load decoded at (1, 2, 4 or 8).
    int DecodedScale() const { return decoded_denom_; }
    // The pixels as decoded (reduced when DecodedScale() > 1).
    const TPixels& DecodedPixels() const { return *pixels_; }

private:
    const TPixels* Natural() const;
    std::shared_ptr<const TPixels> pixels_;        // as decoded or assigned
    mutable std::shared_ptr<const TPixels> full_;  // natural size, when pixels_ is reduced
    std::shared_ptr<const std::vector<std::uint8_t>> data_;
    int width_ = 0, height_ = 0;
    int quality_ = 90;
    TJPEGScale scale_ = jsFullSize;
    int target_width_ = 0, target_height_ = 0;
    int decoded_denom_ = 1;
    int full_width_ = 0, full_height_ = 0;
    bool grayscale_ = false;
};

// Compresses top-down opaque pixels; the JPEG file's bytes. EInvalidGraphic
// for an empty picture.
std::vector<std::uint8_t> EncodeJpeg(const TPixels& pixels, int quality);

// Reads only the header: the file's width and height; false when the file
// cannot be read or is no JPEG.
bool ReadJpegSize(const String& path, int& width, int& height);

// The DCT scale denominator (1, 2, 4 or 8) a target size allows for a file
// of width x height: the largest d with width / d >= 1.5 * targetWidth and
// height / d >= 1.5 * targetHeight. Area averaging from there stays close to
// averaging the full decode (above 40 dB PSNR on photographic pictures).
int ReducedScaleFor(int width, int height, int targetWidth, int targetHeight);

}  // namespace vcl
