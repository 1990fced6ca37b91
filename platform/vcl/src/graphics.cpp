// Colours, fonts, the canvas, bitmaps, icons, metafiles and the picture holder.
#include "vcl/graphics.h"

#include <QFontMetrics>
#include <QBuffer>
#include <QImageReader>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "gdi/dc_internal.h"
#include "qtutil.h"
#include "raster.h"
#include "vcl/gifimage.h"
#include "vcl/jpeg.h"
#include "win32/files.h"
#include "win32/gdi.h"
#include "win32/icon.h"
#include "win32/metafile.h"
#include "win32/window_resources.h"

namespace vcl {

using namespace detail;

// ---- colours -------------------------------------------------------------------
TColor ColorToRGB(TColor color) {
    // Colours are 0x00BBGGRR. With the top bit set, the low byte is a system colour index instead:
    // 0x8000000F selects 15 and gives 0xC0C0C0.
    auto u = static_cast<std::uint32_t>(color);
    if (!(u & 0x80000000u)) return color & 0x00FFFFFF;
    // Fixed classic system colours, so that drawings do not depend on the desktop theme.
    switch (u & 0xFF) {
    case 5: return 0xFFFFFF;   // window
    case 8: return 0x000000;   // window text
    case 15: return 0xC0C0C0;  // button face
    case 16: return 0x808080;  // button shadow
    case 18: return 0x000000;  // button text
    case 20: return 0xFFFFFF;  // button highlight
    case 23: return 0x000000;  // info text
    // Blue is the high byte here, so this is a pale yellow: red FF, green FF, blue E1.
    case 24: return 0xE1FFFF;  // info background
    default: return 0xC0C0C0;
    }
}

TColor StringToColor(const String& text) {
    // Takes only numbers and returns them unmasked, so a value with the system colour bit set
    // keeps it until ColorToRGB resolves it.
    int v = 0;
    if (!TryStrToInt(text, v)) throw EConvertError("'" + text + "' ist kein gültiger Integerwert");
    return v;
}

namespace detail {

QFont qfont_of(const TFont& f) {
    // Qt needs its application object before any QFont is made.
    ensure_app();
    String name = f.Name();
    QString family;
    if (SameText(name, "MS Sans Serif") || SameText(name, "Microsoft Sans Serif") || SameText(name, "Tahoma") ||
        SameText(name, "Arial") || SameText(name, "Helvetica"))
        family = "Liberation Sans";
    else if (SameText(name, "Times New Roman"))
        family = "Liberation Serif";
    else if (SameText(name, "Courier New") || SameText(name, "Courier"))
        family = "Liberation Mono";
    else
        family = qs(name);
    QFont q(family);
    // Points become pixels at a fixed 96 dpi: 8 pt gives 10.67, rounded to 11. The lower bound of
    // 1 is there because Qt rejects pixel sizes of zero or less.
    q.setPixelSize(std::max(1, static_cast<int>(std::lround(f.Size() * 96.0 / 72.0))));
    q.setBold(f.Style() & fsBold);
    q.setItalic(f.Style() & fsItalic);
    q.setUnderline(f.Style() & fsUnderline);
    q.setStrikeOut(f.Style() & fsStrikeOut);
    // Without kerning, a character's advance does not depend on its neighbour.
    q.setKerning(false);
    q.setHintingPreference(QFont::PreferFullHinting);
    return q;
}

QColor qcolor_of(TColor c) {
    auto v = static_cast<std::uint32_t>(ColorToRGB(c));
    return QColor(static_cast<int>(v & 0xFF), static_cast<int>((v >> 8) & 0xFF), static_cast<int>((v >> 16) & 0xFF));
}

// Strips accelerator marks: "&Datei" becomes "Datei" and "A && B" becomes "A & B". A single '&' at
// the end is dropped.
QString plain_caption(const std::string& s) {
    QString out;
    QString in = qs(s);
    for (int i = 0; i < in.size(); ++i) {
        if (in[i] == '&') {
            if (i + 1 < in.size() && in[i + 1] == '&') {
                out += '&';
                ++i;
            }
            continue;
        }
        out += in[i];
    }
    return out;
}

}  // namespace detail

// ---- font, brush, pen ------------------------------------------------------------
void TFont::SetName(const String& name) {
    name_ = name;
    Changed();
}
// Like the other setters, it notifies even when the value stays the same.
void TFont::SetSize(int points) {
    size_ = points;
    Changed();
}
void TFont::SetColor(TColor color) {
    color_ = color;
    Changed();
}
void TFont::SetStyle(TFontStyles style) {
    style_ = style;
    Changed();
}
// Copies all four properties and then notifies once. OnChange stays with the target, so its
// listener is not replaced by the source's.
void TFont::Assign(const TPersistent* source) {
    auto* f = dynamic_cast<const TFont*>(source);
    if (!f) return TPersistent::Assign(source);
    name_ = f->name_;
    size_ = f->size_;
    color_ = f->color_;
    style_ = f->style_;
    Changed();
}
void TFont::Changed() {
    if (OnChange) OnChange(this);
}

// Unlike TFont, brushes and pens send no notification when assigned.
void TBrush::Assign(const TPersistent* source) {
    auto* b = dynamic_cast<const TBrush*>(source);
    if (!b) return TPersistent::Assign(source);
    color_ = b->color_;
    style_ = b->style_;
}

void TPen::Assign(const TPersistent* source) {
    auto* p = dynamic_cast<const TPen*>(source);
    if (!p) return TPersistent::Assign(source);
    color_ = p->color_;
    width_ = p->width_;
}

// ---- TGraphic ------------------------------------------------------------------------
void TGraphic::SaveToFile(const String&) const { throw EInvalidGraphic("Dieses Bildformat kann nicht gespeichert werden"); }

// The default ignores the target rectangle and offers the held pixels. A null result tells
// DrawInto and StretchDraw that there is no pixel buffer to borrow.
const TPixels* TGraphic::DrawSource(const TRect&) const { return PixelData(); }

// Prefers the borrowed buffer, which avoids a copy; otherwise Pixels() builds a temporary one that
// lives until the stretch is done.
void TGraphic::DrawInto(TPixels& target, const TRect& r) const {
    if (const TPixels* p = DrawSource(r)) return stretch_into(target, r, *p);
    stretch_into(target, r, Pixels());
}

void TGraphic::Changed() {
    if (OnChange) OnChange(this);
}

// ---- TBitmap ------------------------------------------------------------------------------
namespace {

HBITMAP white_bitmap(int w, int h) {
    QImage img(std::max(w, 0), std::max(h, 0), QImage::Format_RGB32);
    img.fill(0xFFFFFFFFu);
    return win32::gdi::create_bitmap_from_qimage(img);
}

// The image belongs to the bitmap handle, and drawing code writes through this pointer. Fetch it
// again after anything that may replace bitmap_, such as SetSize.
QImage* image_of(HBITMAP bm) { return bm ? win32::gdi::bitmap_image(bm) : nullptr; }

}  // namespace

TBitmap::TBitmap() : TBitmap(0, 0) {}

TBitmap::TBitmap(int width, int height) : canvas_(new TCanvas(this)) {
    // An empty bitmap is allowed: the size is checked as at least 1 x 1, so 0 x 0 is not turned
    // down for being zero.
    check_size(std::max(width, 1), std::max(height, 1), "Bitmap");
    bitmap_ = white_bitmap(width, height);
}

TBitmap::~TBitmap() {
    // The bitmap has to be deselected first, since GDI does not delete one that is still selected
    // into a device context.
    release_dc();
    if (bitmap_) DeleteObject(bitmap_);
}

int TBitmap::Width() const {
    QImage* img = image_of(bitmap_);
    return img ? img->width() : 0;
}

int TBitmap::Height() const {
    QImage* img = image_of(bitmap_);
    return img ? img->height() : 0;
}

void TBitmap::SetWidth(int width) { SetSize(width, Height()); }
void TBitmap::SetHeight(int height) { SetSize(Width(), height); }

// Keeps the old content at the top left, cuts off what no longer fits and fills new area with
// white. Negative sizes become 0. An unchanged size returns early, without a notification.
void TBitmap::SetSize(int width, int height) {
    width = std::max(width, 0);
    height = std::max(height, 0);
    if (width == Width() && height == Height()) return;
    check_size(std::max(width, 1), std::max(height, 1), "Bitmap");
    // The context still has the old bitmap selected, so it goes before that bitmap is deleted
    // below; ensure_dc makes a new one on demand.
    release_dc();
    QImage img(width, height, QImage::Format_RGB32);
    img.fill(0xFFFFFFFFu);
    if (QImage* old = image_of(bitmap_)) {
        // The inner scope ends the painter before img is handed on.
        QPainter p(&img);
        p.drawImage(0, 0, *old);
    }
    HBITMAP nb = win32::gdi::create_bitmap_from_qimage(img);
    if (bitmap_) DeleteObject(bitmap_);
    bitmap_ = nb;
    Changed();
}

TCanvas* TBitmap::Canvas() { return canvas_.get(); }

HBITMAP TBitmap::Handle() const { return bitmap_; }

// Created on first use and then kept. While dc_ exists, bitmap_ is selected in it and old_ holds
// the object to put back in release_dc.
void TBitmap::ensure_dc() {
    if (dc_) return;
    dc_ = CreateCompatibleDC(nullptr);
    old_ = SelectObject(dc_, bitmap_);
}

void TBitmap::release_dc() {
    if (!dc_) return;
    SelectObject(dc_, old_);
    DeleteDC(dc_);
    dc_ = nullptr;
    old_ = nullptr;
}

TPixels TBitmap::Pixels() const {
    TPixels p;
    QImage* img = image_of(bitmap_);
    if (!img || img->isNull()) return p;
    p.Width = img->width();
    p.Height = img->height();
    p.Argb.resize(static_cast<std::size_t>(p.Width) * p.Height);
    for (int y = 0; y < p.Height; ++y) {
        auto* row = reinterpret_cast<const std::uint32_t*>(img->constScanLine(y));
        std::uint32_t* out = p.Argb.data() + static_cast<std::size_t>(y) * p.Width;
        // The top byte of an RGB32 pixel carries no meaning, so it is forced to FF to make the
        // result opaque.
        for (int x = 0; x < p.Width; ++x) out[x] = row[x] | 0xFF000000u;
    }
    return p;
}

namespace {
// Writes opaque pixels of the same size into the bitmap's image in place.
void store(QImage* img, const TPixels& p) {
    for (int y = 0; y < p.Height; ++y)
        std::copy_n(p.Argb.data() + static_cast<std::size_t>(y) * p.Width, p.Width,
                    reinterpret_cast<std::uint32_t*>(img->scanLine(y)));
}
}  // namespace

// The bitmap stores no alpha, so the pixels are first drawn over a white buffer of the same size
// and the result is stored.
void TBitmap::SetPixels(const TPixels& pixels) {
    SetSize(pixels.Width, pixels.Height);
    TPixels white;
    white.Width = pixels.Width;
    white.Height = pixels.Height;
    white.Argb.assign(pixels.Argb.size(), 0xFFFFFFFFu);
    stretch_into(white, Rect(0, 0, pixels.Width, pixels.Height), pixels);
    if (QImage* img = image_of(bitmap_)) store(img, white);
    Changed();
}

void TBitmap::LoadFromFile(const String& path) {
    std::vector<std::uint8_t> data;
    if (!read_file(path, data)) throw EInvalidGraphic("Datei kann nicht gelesen werden: " + path);
    QByteArray bytes(reinterpret_cast<const char*>(data.data()), static_cast<qsizetype>(data.size()));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "BMP");
    // Only the BMP reader is to be used, whatever the content looks like.
    reader.setDecideFormatFromContent(false);
    // The size comes from the header, which lets the check run before the pixels are decoded.
    QSize size = reader.size();
    if (!size.isValid()) throw EInvalidGraphic("Ungültiges Bitmap: " + path);
    check_size(size.width(), size.height(), "Bitmap");
    QImage img = reader.read();
    if (img.isNull()) throw EInvalidGraphic("Ungültiges Bitmap: " + path);
    // Reached only after a full decode, so a bad file leaves the present bitmap as it was.
    SetPixels(from_qimage(img));
}

void TBitmap::LoadFromResourceName(HINSTANCE instance, const String& name) {
    HBITMAP bm = LoadBitmap(instance, name.c_str());
    if (!bm) throw EInvalidGraphic("Ressource " + name + " nicht gefunden");
    QImage img = win32::gdi::bitmap_to_qimage(bm);
    // The handle from LoadBitmap belongs to this method. img is used after this point, so
    // bitmap_to_qimage must return an image that does not depend on bm.
    DeleteObject(bm);
    if (img.isNull()) throw EInvalidGraphic("Ressource " + name + " nicht gefunden");
    SetPixels(from_qimage(img.convertToFormat(QImage::Format_RGB32)));
}

void TBitmap::SaveToFile(const String& path) const {
    int w = Width(), h = Height();
    if (w <= 0 || h <= 0) throw EInvalidGraphic("Leeres Bild kann nicht gespeichert werden");
    QImage* img = image_of(bitmap_);
    // BMP rows are padded to 4 bytes: a width of 5 needs 15 bytes, and (15 + 3) & ~3 gives 16.
    std::size_t stride = (static_cast<std::size_t>(w) * 3 + 3) & ~std::size_t(3);
    std::size_t bits = stride * static_cast<std::size_t>(h);
    // 54 is the 14-byte file header plus the 40-byte info header. The zero fill also supplies the
    // row padding and the header fields not set below.
    std::vector<std::uint8_t> f(54 + bits, 0);
    auto put16 = [&](std::size_t at, std::uint32_t v) {
        f[at] = static_cast<std::uint8_t>(v);
        f[at + 1] = static_cast<std::uint8_t>(v >> 8);
    };
    // BMP fields are little-endian, so the low half goes first whatever the host's byte order.
    auto put32 = [&](std::size_t at, std::uint32_t v) {
        put16(at, v & 0xFFFF);
        put16(at + 2, v >> 16);
    };
    f[0] = 'B';
    f[1] = 'M';
    put32(2, static_cast<std::uint32_t>(f.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, static_cast<std::uint32_t>(w));
    put32(22, static_cast<std::uint32_t>(h));
    put16(26, 1);
    put16(28, 24);
    put32(34, static_cast<std::uint32_t>(bits));
    put32(38, 3780);  // 96 dpi
    put32(42, 3780);
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<const std::uint32_t*>(img->constScanLine(h - 1 - y));  // bottom-up
        std::uint8_t* out = f.data() + 54 + stride * static_cast<std::size_t>(y);
        for (int x = 0; x < w; ++x) {
            // The low byte of the pixel is blue, which gives the blue, green, red order of a
            // 24-bit BMP.
            out[3 * x] = static_cast<std::uint8_t>(row[x]);
            out[3 * x + 1] = static_cast<std::uint8_t>(row[x] >> 8);
            out[3 * x + 2] = static_cast<std::uint8_t>(row[x] >> 16);
        }
    }
    write_file(path, f);
}

// Accepts any TGraphic, not just bitmaps, by having it draw itself at its own size. An empty
// source leaves a 0 x 0 bitmap.
void TBitmap::Assign(const TPersistent* source) {
    if (source == this) return;
    auto* g = dynamic_cast<const TGraphic*>(source);
    if (!g) return TPersistent::Assign(source);
    if (g->Empty()) {
        SetSize(0, 0);
        Changed();
        return;
    }
    SetSize(g->Width(), g->Height());
    TPixels t;
    t.Width = g->Width();
    t.Height = g->Height();
    // Starts white so that transparent parts of the source, such as an icon's background, come out
    // white in the opaque bitmap.
    t.Argb.assign(static_cast<std::size_t>(t.Width) * t.Height, 0xFFFFFFFFu);
    g->DrawInto(t, Rect(0, 0, t.Width, t.Height));
    if (QImage* img = image_of(bitmap_)) store(img, t);
    Changed();
}

// The caller owns the result, which has its own bitmap handle and canvas.
TGraphic* TBitmap::Clone() const {
    auto* b = new TBitmap();
    b->Assign(this);
    return b;
}

// ---- TCanvas --------------------------------------------------------------------------------
TCanvas::~TCanvas() = default;

// Do not keep the returned context: a size change or the bitmap's destruction deletes it. The next
// call creates a fresh one.
HDC TCanvas::Handle() {
    owner_->ensure_dc();
    return owner_->dc_;
}

void TCanvas::FillRect(const TRect& r) {
    if (brush_.Style() == bsClear) return;
    QImage* img = image_of(owner_->bitmap_);
    if (!img) return;
    // Clips to the bitmap; Right and Bottom are exclusive. On a bitmap 8 wide, a rectangle from -5
    // to 10 fills columns 0 to 7.
    int x0 = std::max(0, r.Left), x1 = std::min(img->width(), r.Right);
    int y0 = std::max(0, r.Top), y1 = std::min(img->height(), r.Bottom);
    std::uint32_t c = argb_of(brush_.Color());
    for (int y = y0; y < y1; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(img->scanLine(y));
        // If the rectangle lies wholly to one side, x1 can be less than x0; the max turns that
        // into an empty range instead of a reversed one.
        std::fill(row + x0, row + std::max(x0, x1), c);
    }
}

void TCanvas::StretchDraw(const TRect& r, const TGraphic* graphic) {
    if (!graphic || graphic->Empty()) return;
    QImage* img = image_of(owner_->bitmap_);
    if (!img || img->isNull()) return;
    if (const TPixels* p = graphic->DrawSource(r)) {
        // Held pixels go straight into the bitmap's own.
        auto* bits = reinterpret_cast<std::uint32_t*>(img->bits());
        // The view's row step is counted in pixels, hence the bytes per line divided by 4.
        stretch_into(PixelView{bits, img->width(), img->height(), static_cast<std::size_t>(img->bytesPerLine()) / 4}, r,
                     *p);
        return;
    }
    // Without a buffer to borrow, the graphic draws onto a copy of the whole bitmap, so the
    // existing background shows through, and the copy is written back.
    TPixels t = owner_->Pixels();
    graphic->DrawInto(t, r);
    store(img, t);
}

void TCanvas::Draw(int x, int y, const TGraphic* graphic) {
    // Checked here as well as in StretchDraw because the size is read from the graphic first.
    if (!graphic) return;
    StretchDraw(Bounds(x, y, graphic->Width(), graphic->Height()), graphic);
}

void TCanvas::TextOut(int x, int y, const String& text) {
    QImage* img = image_of(owner_->bitmap_);
    if (!img || img->isNull()) return;
    QPainter p(img);
    QFont f = qfont_of(font_);
    // Without smoothing, no blended shades appear at the glyph edges.
    f.setStyleStrategy(QFont::NoAntialias);
    p.setFont(f);
    p.setPen(qcolor_of(font_.Color()));
    QFontMetrics m(f);
    // y is the top of the text, whereas Qt expects the baseline, so the ascent is added.
    p.drawText(x, y + m.ascent(), qs(text));
}

int TCanvas::TextWidth(const String& text) {
    QFontMetrics m(qfont_of(font_));
    return m.horizontalAdvance(qs(text));
}

// Gives the height of one line in the current font; the text itself has no influence, so line
// breaks do not add to it.
int TCanvas::TextHeight(const String& text) {
    QFontMetrics m(qfont_of(font_));
    (void)text;
    return m.height();
}

TColor TCanvas::Pixel(int x, int y) const {
    QImage* img = image_of(owner_->bitmap_);
    // Positions outside the bitmap yield clNone, while SetPixel ignores them.
    if (!img || x < 0 || y < 0 || x >= img->width() || y >= img->height()) return clNone;
    std::uint32_t v = reinterpret_cast<const std::uint32_t*>(img->constScanLine(y))[x];
    // Swaps red and blue between the image's 0xRRGGBB and TColor's 0xBBGGRR: FF8000 becomes
    // 0080FF.
    return static_cast<TColor>(((v >> 16) & 0xFF) | (v & 0xFF00) | ((v & 0xFF) << 16));
}

void TCanvas::SetPixel(int x, int y, TColor color) {
    QImage* img = image_of(owner_->bitmap_);
    if (!img || x < 0 || y < 0 || x >= img->width() || y >= img->height()) return;
    reinterpret_cast<std::uint32_t*>(img->scanLine(y))[x] = argb_of(color);
}

// ---- TIcon --------------------------------------------------------------------------------------
TIcon::TIcon() = default;
TIcon::~TIcon() { free_handle(); }

// The handle is only a cache beside pixels_, so a const method may drop it. Clearing the field
// makes a repeated call harmless and lets Handle() build a new icon.
void TIcon::free_handle() const {
    if (handle_) DestroyIcon(handle_);
    handle_ = nullptr;
}

void TIcon::LoadFromFile(const String& path) {
    std::vector<std::uint8_t> data;
    if (!read_file(path, data)) throw EInvalidGraphic("Datei kann nicht gelesen werden: " + path);
    QByteArray bytes(reinterpret_cast<const char*>(data.data()), static_cast<qsizetype>(data.size()));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "ICO");
    reader.setDecideFormatFromContent(false);
    int count = reader.imageCount();
    if (count <= 0) throw EInvalidGraphic("Ungültiges Symbol: " + path);
    QImage best;
    int best_score = -1;
    for (int i = 0; i < count; ++i) {
        if (!reader.jumpToImage(i)) break;
        QSize s = reader.size();
        // Checked before read(), so the limit applies before the image is decoded.
        if (s.isValid()) check_size(s.width(), s.height(), "Symbol");
        QImage img = reader.read();
        // One unreadable image does not spoil the file as long as another can be decoded.
        if (img.isNull()) continue;
        // The 32 x 32 image wins (the deepest one); else the size nearest to it.
        int score = 100000 - (std::abs(img.width() - 32) + std::abs(img.height() - 32)) * 64 + img.depth();
        // Each pixel of distance costs 64, more than 32-bit depth can win back: 32 x 32 at 1 bit
        // scores 100001, 33 x 32 at 32 bits only 99968. On a tie the earlier image stays, as 16 x
        // 16 and 48 x 48 of equal depth both score the same.
        if (score > best_score) {
            best_score = score;
            best = img;
        }
    }
    if (best.isNull()) throw EInvalidGraphic("Ungültiges Symbol: " + path);
    // An icon loaded from a file thus ends up 32 x 32, whereas SetHandle keeps the size it finds.
    if (best.width() != 32 || best.height() != 32)
        best = best.convertToFormat(QImage::Format_ARGB32)
                   .scaled(32, 32, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // Must go along with the old pixels, or Handle() would keep returning the previous icon.
    free_handle();
    pixels_ = from_qimage(best);
    Changed();
}

HICON TIcon::Handle() const {
    // Built on first request and then reused; an icon with neither handle nor pixels gives null.
    if (handle_ || pixels_.Empty()) return handle_;
    int w = pixels_.Width, h = pixels_.Height;
    // Mask rows hold one bit per pixel, rounded up to 16 bits: a width of 32 takes 4 bytes, 33
    // takes 6.
    int mask_stride = ((w + 15) / 16) * 2;
    std::vector<BYTE> mask(static_cast<std::size_t>(mask_stride) * h, 0);
    std::vector<BYTE> colour(static_cast<std::size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint32_t p = pixels_.At(x, y);
            std::uint8_t a = static_cast<std::uint8_t>(p >> 24);
            BYTE* c = colour.data() + (static_cast<std::size_t>(y) * w + x) * 4;
            // Premultiplied-free BGRA with alpha; transparent pixels have AND 1 and XOR 0.
            if (a == 0) {
                // The leftmost pixel is the highest bit: x = 10 sets 0x20 in byte 1 of the row.
                mask[static_cast<std::size_t>(y) * mask_stride + x / 8] |= static_cast<BYTE>(0x80 >> (x % 8));
                c[0] = c[1] = c[2] = c[3] = 0;
            } else {
                c[0] = static_cast<BYTE>(p);
                c[1] = static_cast<BYTE>(p >> 8);
                c[2] = static_cast<BYTE>(p >> 16);
                c[3] = a;
            }
        }
    // The icon object keeps ownership. The handle ends with the next load, Assign, SetHandle or
    // destruction, so callers must not destroy it.
    handle_ = CreateIcon(nullptr, w, h, 1, 32, mask.data(), colour.data());
    return handle_;
}

// Takes ownership of the icon, which free_handle later destroys. Null empties the object. If the
// image cannot be read, the handle is still kept, with no pixels.
void TIcon::SetHandle(HICON icon) {
    free_handle();
    pixels_ = TPixels{};
    if (icon) {
        win32::IconImage ii;
        if (win32::icon_image(icon, &ii) && ii.width > 0 && ii.height > 0) {
            pixels_.Width = ii.width;
            pixels_.Height = ii.height;
            pixels_.Argb.resize(static_cast<std::size_t>(ii.width) * ii.height);
            for (std::size_t i = 0; i < pixels_.Argb.size(); ++i) {
                const std::uint8_t* b = ii.bgra.data() + i * 4;
                // Icons without an alpha channel take it from the mask: a set entry means
                // transparent, a clear one opaque.
                std::uint32_t a = ii.alpha ? b[3] : (ii.mask[i] ? 0 : 255);
                pixels_.Argb[i] = (a << 24) | (std::uint32_t(b[2]) << 16) | (std::uint32_t(b[1]) << 8) | b[0];
            }
        }
        handle_ = icon;
    }
    Changed();
}

void TIcon::Assign(const TPersistent* source) {
    if (source == this) return;
    auto* i = dynamic_cast<const TIcon*>(source);
    if (!i) return TPersistent::Assign(source);
    // Only pixels are copied, never the handle, so two objects do not destroy the same icon; the
    // copy makes its own on demand.
    free_handle();
    pixels_ = i->pixels_;
    Changed();
}

TGraphic* TIcon::Clone() const {
    auto* i = new TIcon();
    i->Assign(this);
    return i;
}

// ---- TPicture --------------------------------------------------------------------------------------
TPicture::TPicture() = default;
TPicture::~TPicture() = default;

// The extension alone decides, regardless of case; the content is not examined. The new graphic is
// still empty, and null means an unknown extension.
std::unique_ptr<TGraphic> GraphicForExtension(const String& path) {
    std::string e = upper_ext(path);
    if (e == ".JPG" || e == ".JPEG") return std::make_unique<TJPEGImage>();
    if (e == ".BMP") return std::make_unique<TBitmap>();
    if (e == ".ICO") return std::make_unique<TIcon>();
    if (e == ".EMF" || e == ".WMF") return std::make_unique<TMetafile>();
    if (e == ".GIF") return std::make_unique<TGIFImage>();
    return nullptr;
}

// Every change of the held graphic passes through here, because this hook forwards the graphic's
// own changes to the picture's listener. The previous graphic is destroyed, so pointers from
// Bitmap() or Icon() become invalid.
void TPicture::adopt(std::unique_ptr<TGraphic> graphic) {
    graphic_ = std::move(graphic);
    if (graphic_) graphic_->OnChange = [this](TObject*) { Changed(); };
    Changed();
}

void TPicture::SetGraphic(const TGraphic* graphic) {
    // Setting the graphic already held does nothing; otherwise a clone is stored and the caller
    // keeps its own object.
    if (graphic == graphic_.get()) return;
    adopt(graphic ? std::unique_ptr<TGraphic>(graphic->Clone()) : nullptr);
}

// More than a getter: if the picture holds something else or nothing, that is replaced by an empty
// bitmap and a change is reported. Icon() works the same way.
TBitmap* TPicture::Bitmap() {
    if (auto* b = dynamic_cast<TBitmap*>(graphic_.get())) return b;
    adopt(std::make_unique<TBitmap>());
    return static_cast<TBitmap*>(graphic_.get());
}

TIcon* TPicture::Icon() {
    if (auto* i = dynamic_cast<TIcon*>(graphic_.get())) return i;
    adopt(std::make_unique<TIcon>());
    return static_cast<TIcon*>(graphic_.get());
}

int TPicture::Width() const { return graphic_ ? graphic_->Width() : 0; }
int TPicture::Height() const { return graphic_ ? graphic_->Height() : 0; }

void TPicture::LoadFromFile(const String& path) {
    auto g = GraphicForExtension(path);
    if (!g) {
        String ext = ExtractFileExt(path);
        throw EInvalidGraphic("Unbekannte Bilddateierweiterung (" + ext + ")");
    }
    g->LoadFromFile(path);  // throws, keeping the previous picture
    adopt(std::move(g));
}

// The held graphic determines the format; the extension in the path is not compared with it.
void TPicture::SaveToFile(const String& path) const {
    if (!graphic_) throw EInvalidGraphic("Leeres Bild kann nicht gespeichert werden");
    graphic_->SaveToFile(path);
}

void TPicture::Assign(const TPersistent* source) {
    if (source == this) return;
    // A null source clears the picture. Another picture passes on its graphic, which may also be
    // null, and a bare graphic is cloned directly.
    if (!source) return adopt(nullptr);
    if (auto* p = dynamic_cast<const TPicture*>(source)) return SetGraphic(p->graphic_.get());
    if (auto* g = dynamic_cast<const TGraphic*>(source)) return SetGraphic(g);
    TPersistent::Assign(source);
}

void TPicture::Changed() {
    if (OnChange) OnChange(this);
}

}  // namespace vcl
