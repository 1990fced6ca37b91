// Pictures and drawing: colours, fonts, brushes, the canvas, bitmaps, icons,
// metafiles and the picture holder that loads by extension.
//
// Every graphic can give its pixels at its natural size (Pixels()). Readers
// check sizes before allocating: a side of 0, a side above 32767 or more than
// kMaxPixels pixels raises EInvalidGraphic, as does damaged data.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "vcl/classes.h"
#include "win32/types.h"

namespace vcl {

// 0x00BBGGRR, or a system colour (0x80000000 | COLOR_xxx index).
using TColor = std::int32_t;
constexpr TColor clBlack = 0x000000, clMaroon = 0x000080, clGreen = 0x008000, clOlive = 0x008080,
                 clNavy = 0x800000, clPurple = 0x800080, clTeal = 0x808000, clGray = 0x808080,
                 clSilver = 0xC0C0C0, clRed = 0x0000FF, clLime = 0x00FF00, clYellow = 0x00FFFF,
                 clBlue = 0xFF0000, clFuchsia = 0xFF00FF, clAqua = 0xFFFF00, clWhite = 0xFFFFFF;
constexpr TColor clNone = 0x1FFFFFFF, clDefault = 0x20000000;
constexpr TColor clWindow = static_cast<TColor>(0x80000005), clWindowText = static_cast<TColor>(0x80000008),
                 clBtnFace = static_cast<TColor>(0x8000000F), clBtnShadow = static_cast<TColor>(0x80000010),
                 clBtnText = static_cast<TColor>(0x80000012), clBtnHighlight = static_cast<TColor>(0x80000014),
                 clInfoBk = static_cast<TColor>(0x80000018), clInfoText = static_cast<TColor>(0x80000017);
// A system colour as its RGB value (0x00BBGGRR); other colours unchanged.
TColor ColorToRGB(TColor color);
// "$00BBGGRR" (or decimal) to a colour; EConvertError when it is not a number.
TColor StringToColor(const String& text);

// Largest picture the readers accept: the layer's one cap.
constexpr std::int64_t kMaxPixels = static_cast<std::int64_t>(kMaxPicturePixels);
constexpr int kMaxSide = static_cast<int>(kMaxPictureSide);

// ---- font, brush, pen ----------------------------------------------------------
using TFontStyles = unsigned;
constexpr TFontStyles fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8;

class TFont : public TPersistent {
public:
    TFont() = default;
    String Name() const { return name_; }
    void SetName(const String& name);
    int Size() const { return size_; }  // points
    void SetSize(int points);
    TColor Color() const { return color_; }
    void SetColor(TColor color);
    TFontStyles Style() const { return style_; }
    void SetStyle(TFontStyles style);
    void Assign(const TPersistent* source) override;
    TNotifyEvent OnChange;

private:
    void Changed();
    String name_ = "MS Sans Serif";
    int size_ = 8;
    TColor color_ = clWindowText;
    TFontStyles style_ = 0;
};

enum TBrushStyle { bsSolid, bsClear };
class TBrush : public TPersistent {
public:
    TColor Color() const { return color_; }
    void SetColor(TColor color) { color_ = color; }
    TBrushStyle Style() const { return style_; }
    void SetStyle(TBrushStyle style) { style_ = style; }
    void Assign(const TPersistent* source) override;

private:
    TColor color_ = clWhite;
    TBrushStyle style_ = bsSolid;
};

class TPen : public TPersistent {
public:
    TColor Color() const { return color_; }
    void SetColor(TColor color) { color_ = color; }
    int Width() const { return width_; }
    void SetWidth(int width) { width_ = width; }
    void Assign(const TPersistent* source) override;

private:
    TColor color_ = clBlack;
    int width_ = 1;
};

// ---- pixels ---------------------------------------------------------------------
// Top-down 0xAARRGGBB pixels; alpha 255 is opaque.
struct TPixels {
    int Width = 0, Height = 0;
    std::vector<std::uint32_t> Argb;
    std::uint32_t At(int x, int y) const { return Argb[static_cast<std::size_t>(y) * Width + x]; }
    bool Empty() const { return Width <= 0 || Height <= 0; }
};

class TGraphic;
class TBitmap;

// Draws into a bitmap (or a control's bitmap) through a GDI device context.
class TCanvas : public TPersistent {
public:
    ~TCanvas() override;
    TBrush* Brush() { return &brush_; }
    TPen* Pen() { return &pen_; }
    TFont* Font() { return &font_; }
    // Fills with the brush colour (nothing for bsClear).
    void FillRect(const TRect& r);
    // Draws `graphic` into `r`: shrinking averages the covered pixels,
    // enlarging is bilinear; transparent pixels leave what is below.
    void StretchDraw(const TRect& r, const TGraphic* graphic);
    void Draw(int x, int y, const TGraphic* graphic);  // at natural size
    void TextOut(int x, int y, const String& text);      // in the font, transparent background
    int TextWidth(const String& text);
    int TextHeight(const String& text);
    TColor Pixel(int x, int y) const;  // 0x00BBGGRR, clNone outside
    void SetPixel(int x, int y, TColor color);
    // A device context drawing into the bitmap (for DrawIcon and other GDI
    // calls); valid until the bitmap changes size.
    HDC Handle();

private:
    friend class TBitmap;
    explicit TCanvas(TBitmap* owner) : owner_(owner) {}
    TBitmap* owner_;
    TBrush brush_;
    TPen pen_;
    TFont font_;
};

// ---- graphics --------------------------------------------------------------------
class TGraphic : public TPersistent {
public:
    virtual int Width() const = 0;
    virtual int Height() const = 0;
    bool Empty() const { return Width() <= 0 || Height() <= 0; }
    // Replaces the contents; on failure (EInvalidGraphic) the contents stay.
    virtual void LoadFromFile(const String& path) = 0;
    // EInvalidGraphic when the kind cannot be written or the picture is empty;
    // EInOutError when the file cannot be written.
    virtual void SaveToFile(const String& path) const;
    // The picture at its natural size.
    virtual TPixels Pixels() const = 0;
    // The pixels held by a raster graphic, without a copy (null for others).
    virtual const TPixels* PixelData() const { return nullptr; }
    // The held pixels that drawing onto `r` stretches (null when it draws
    // otherwise); PixelData() unless a graphic keeps several sizes.
    virtual const TPixels* DrawSource(const TRect& r) const;
    virtual bool Transparent() const { return false; }
    // Draws into `pixels` (opaque 0xFFRRGGBB) at the rectangle, as StretchDraw.
    virtual void DrawInto(TPixels& target, const TRect& r) const;
    virtual TGraphic* Clone() const = 0;
    TNotifyEvent OnChange;

protected:
    void Changed();
};

// A 24-bit picture (kept as a 32-bit device bitmap); new area is white.
class TBitmap : public TGraphic {
public:
    TBitmap();
    TBitmap(int width, int height);
    ~TBitmap() override;
    int Width() const override;
    int Height() const override;
    void SetWidth(int width);
    void SetHeight(int height);
    void SetSize(int width, int height);
    TCanvas* Canvas();
    void LoadFromFile(const String& path) override;  // BMP
    // A bitmap resource of a module ("INFOPIC"); EInvalidGraphic when missing.
    void LoadFromResourceName(HINSTANCE instance, const String& name);
    // 24-bit BMP, bottom-up; through a temporary file renamed over the target.
    void SaveToFile(const String& path) const override;
    TPixels Pixels() const override;
    void SetPixels(const TPixels& pixels);  // composited over white
    void Assign(const TPersistent* source) override;  // any graphic, drawn on white
    TGraphic* Clone() const override;
    HBITMAP Handle() const;  // the layer's device bitmap (owned by this object)

private:
    friend class TCanvas;
    void ensure_dc();
    void release_dc();
    HBITMAP bitmap_ = nullptr;
    HDC dc_ = nullptr;
    HGDIOBJ old_ = nullptr;
    std::unique_ptr<TCanvas> canvas_;
};

// An icon, shown at its natural size (32 x 32 from a file: the 32 x 32 image,
// else the nearest size scaled).
class TIcon : public TGraphic {
public:
    TIcon();
    ~TIcon() override;
    int Width() const override { return pixels_.Width; }
    int Height() const override { return pixels_.Height; }
    void LoadFromFile(const String& path) override;  // .ico
    TPixels Pixels() const override { return pixels_; }
    const TPixels* PixelData() const override { return &pixels_; }
    bool Transparent() const override { return true; }
    void Assign(const TPersistent* source) override;
    TGraphic* Clone() const override;
    // The icon as an HICON owned by this object (made on first use).
    HICON Handle() const;
    // Takes over `icon` (it is destroyed with this object or the next set).
    void SetHandle(HICON icon);

private:
    void free_handle() const;
    TPixels pixels_;
    mutable HICON handle_ = nullptr;
};

// A Windows metafile (.wmf, placeable or plain) or an enhanced metafile
// (.emf); natural size from the header bounds at 96 dpi. Played by the
// layer's metafile player onto a white background.
class TMetafile : public TGraphic {
public:
    TMetafile();
    ~TMetafile() override;
    int Width() const override { return width_; }
    int Height() const override { return height_; }
    void LoadFromFile(const String& path) override;
    TPixels Pixels() const override;
    void DrawInto(TPixels& target, const TRect& r) const override;  // played at the target size
    void Assign(const TPersistent* source) override;
    TGraphic* Clone() const override;
    bool Enhanced() const { return enhanced_; }

private:
    std::vector<std::uint8_t> data_;  // the records (WMF without the placeable header, or EMF)
    bool enhanced_ = false;
    int width_ = 0, height_ = 0;
    int left_ = 0, top_ = 0, right_ = 0, bottom_ = 0;  // bounds in the file's units
};

// Holds one graphic. LoadFromFile picks the reader by extension, case
// ignored: .jpg/.jpeg TJPEGImage, .bmp TBitmap, .ico TIcon, .emf/.wmf
// TMetafile, .gif TGIFImage; anything else raises EInvalidGraphic. A failed
// load keeps the previous picture.
class TPicture : public TPersistent {
public:
    TPicture();
    ~TPicture() override;
    TGraphic* Graphic() const { return graphic_.get(); }
    void SetGraphic(const TGraphic* graphic);  // a copy; null empties the picture
    // The picture as a bitmap: a non-bitmap graphic is replaced by an empty one.
    TBitmap* Bitmap();
    // The picture as an icon: a non-icon graphic is replaced by an empty one.
    TIcon* Icon();
    int Width() const;
    int Height() const;
    void LoadFromFile(const String& path);
    void SaveToFile(const String& path) const;
    void Assign(const TPersistent* source) override;  // TPicture, TGraphic or null
    TNotifyEvent OnChange;

private:
    void Changed();
    void adopt(std::unique_ptr<TGraphic> graphic);
    std::unique_ptr<TGraphic> graphic_;
};

// The graphic kind for a file's extension (case ignored), or null.
std::unique_ptr<TGraphic> GraphicForExtension(const String& path);

}  // namespace vcl
