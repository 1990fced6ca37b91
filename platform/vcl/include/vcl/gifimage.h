// GIF pictures through giflib: the first frame on its logical screen, with
// its transparent colour kept (alpha 0); the rest of the screen transparent.
#pragma once

#include "vcl/graphics.h"

namespace vcl {

class TGIFImage : public TGraphic {
public:
    TGIFImage();
    ~TGIFImage() override;
    int Width() const override { return pixels_.Width; }
    int Height() const override { return pixels_.Height; }
    void LoadFromFile(const String& path) override;  // EInvalidGraphic on damage or truncation
    TPixels Pixels() const override { return pixels_; }
    const TPixels* PixelData() const override { return &pixels_; }
    bool Transparent() const override { return transparent_; }
    void Assign(const TPersistent* source) override;
    TGraphic* Clone() const override;

private:
    TPixels pixels_;
    bool transparent_ = false;
};

}  // namespace vcl
