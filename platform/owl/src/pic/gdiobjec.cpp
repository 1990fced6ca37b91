/*
 * Wraps the Windows GDI pens, brushes, fonts, palettes and bitmaps in classes that share one
 * handle, kept in the TGdiObject base. The constructors make the GDI object and store the result
 * in Handle, which stays null when the input is unusable or the call fails. Queries for a
 * description pass through TGdiObject::GetObject, which answers 0 for a null handle, so an empty
 * wrapper reports failure or zero sizes. The base destructor gives the handle back to GDI, but
 * only when ShouldDelete is set. Font metrics and the DIB to bitmap conversion borrow a screen DC
 * for the length of the call.
 */
#include "owl/gdiobjec.h"

#include <cstddef>
#include <cstring>

#include "owl/dc.h"
#include "owl/dib.h"
#include "win32/memory.h"

// A wrapper with ShouldDelete clear only borrows its handle, and the code that made the handle
// must delete it.
TGdiObject::~TGdiObject() {
    if (ShouldDelete && Handle) ::DeleteObject(Handle);
}

int TGdiObject::GetObject(int count, void* object) const {
    return Handle ? ::GetObject(Handle, count, object) : 0;
}

// ---- pens -------------------------------------------------------------------------

TPen::TPen(const TColor& color, int width, int style) { Handle = ::CreatePen(style, width, color); }

TPen::TPen(const LOGPEN* logPen) { Handle = logPen ? ::CreatePenIndirect(logPen) : nullptr; }

// GDI returns the number of bytes it wrote, so only a full LOGPEN counts as success. The brush,
// font and bitmap versions use the same test.
bool TPen::GetObject(LOGPEN& logPen) const {
    return TGdiObject::GetObject(sizeof logPen, &logPen) == static_cast<int>(sizeof logPen);
}

// ---- brushes ------------------------------------------------------------------------

TBrush::TBrush(const TColor& color) { Handle = ::CreateSolidBrush(color); }

TBrush::TBrush(const TColor& color, int hatchStyle) { Handle = ::CreateHatchBrush(hatchStyle, color); }

TBrush::TBrush(const TBitmap& pattern) {
    Handle = pattern.GetHandle() ? ::CreatePatternBrush(pattern.GetHandle()) : nullptr;
}

TBrush::TBrush(const TDib& pattern) {
    Handle = pattern.IsOK() ? ::CreateDIBPatternBrushPt(pattern.GetInfo(), pattern.Usage()) : nullptr;
}

TBrush::TBrush(const LOGBRUSH* logBrush) { Handle = logBrush ? ::CreateBrushIndirect(logBrush) : nullptr; }

bool TBrush::GetObject(LOGBRUSH& logBrush) const {
    return TGdiObject::GetObject(sizeof logBrush, &logBrush) == static_cast<int>(sizeof logBrush);
}

// ---- fonts ----------------------------------------------------------------------------

TFont::TFont(const char* facename, int height, int width, int escapement, int orientation, int weight,
             BYTE pitchAndFamily, BYTE italic, BYTE underline, BYTE strikeout, BYTE charSet, BYTE outputPrecision,
             BYTE clipPrecision, BYTE quality) {
    Handle = ::CreateFont(height, width, escapement, orientation, weight, italic, underline, strikeout, charSet,
                          outputPrecision, clipPrecision, quality, pitchAndFamily, facename);
}

TFont::TFont(int height, int width, int escapement, int orientation, int weight, BYTE italic, BYTE underline,
             BYTE strikeout, BYTE charSet, BYTE outputPrecision, BYTE clipPrecision, BYTE quality,
             BYTE pitchAndFamily, const char* facename) {
    // This parameter order is CreateFont's own. The constructor above takes the pitch and the face
    // name early and sorts them into place in the same call.
    Handle = ::CreateFont(height, width, escapement, orientation, weight, italic, underline, strikeout, charSet,
                          outputPrecision, clipPrecision, quality, pitchAndFamily, facename);
}

TFont::TFont(const LOGFONT* logFont) { Handle = logFont ? ::CreateFontIndirect(logFont) : nullptr; }

bool TFont::GetObject(LOGFONT& logFont) const {
    return TGdiObject::GetObject(sizeof logFont, &logFont) == static_cast<int>(sizeof logFont);
}

// A font has metrics only in relation to a device, so it is selected into a temporary screen DC
// and measured there. The old font goes back before the DC is released, because GDI cannot delete
// a font that is still selected.
bool TFont::GetTextMetrics(TEXTMETRIC& metrics) const {
    if (!Handle) return false;
    TScreenDC dc;
    if (!dc.IsOK()) return false;
    dc.SelectObject(*this);
    bool ok = dc.GetTextMetrics(metrics);
    dc.RestoreFont();
    return ok;
}

// ---- palettes -------------------------------------------------------------------------

TPalette::TPalette(const LOGPALETTE* logPalette) { Handle = logPalette ? ::CreatePalette(logPalette) : nullptr; }

// The entry count is stored in a WORD, hence the upper limit of 65535. A rejected count or a
// failed allocation leaves Handle as it was, without a new palette.
TPalette::TPalette(const PALETTEENTRY* entries, int count) {
    if (!entries || count <= 0 || count > 0xFFFF) return;
    // LOGPALETTE holds its entries in place: build one of the right length.
    const std::size_t bytes = offsetof(LOGPALETTE, palPalEntry) + sizeof(PALETTEENTRY) * static_cast<std::size_t>(count);
    // Room for the header and all the entries: 256 colours take 4 + 4 * 256 = 1028 bytes.
    BYTE* buf = win32::try_new_array<BYTE>(bytes, 1);
    if (!buf) return;
    auto* lp = reinterpret_cast<LOGPALETTE*>(buf);
    lp->palVersion = 0x300;
    lp->palNumEntries = static_cast<WORD>(count);
    std::memcpy(buf + offsetof(LOGPALETTE, palPalEntry), entries, sizeof(PALETTEENTRY) * static_cast<std::size_t>(count));
    Handle = ::CreatePalette(lp);
    // CreatePalette has made its own copy of the entries, so the buffer can go whether or not the
    // call succeeded.
    delete[] buf;
}

// For a palette GDI writes just a 16-bit entry count, not a structure.
int TPalette::GetNumEntries() const {
    WORD n = 0;
    return TGdiObject::GetObject(sizeof n, &n) ? n : 0;
}

UINT TPalette::GetPaletteEntries(WORD start, WORD count, PALETTEENTRY* entries) const {
    return Handle ? ::GetPaletteEntries(GetHandle(), start, count, entries) : 0;
}

bool TPalette::GetPaletteEntry(WORD index, PALETTEENTRY& entry) const {
    return GetPaletteEntries(index, 1, &entry) == 1;
}

UINT TPalette::SetPaletteEntries(WORD start, WORD count, const PALETTEENTRY* entries) {
    return Handle ? ::SetPaletteEntries(GetHandle(), start, count, entries) : 0;
}

// The failure value is CLR_INVALID and not 0, because 0 is a valid palette index.
UINT TPalette::GetNearestPaletteIndex(const TColor& color) const {
    return Handle ? ::GetNearestPaletteIndex(GetHandle(), color) : CLR_INVALID;
}

// ---- bitmaps ----------------------------------------------------------------------------

TBitmap::TBitmap(int width, int height, BYTE planes, BYTE bitCount, const void* bits) {
    Handle = ::CreateBitmap(width, height, planes, bitCount, bits);
}

TBitmap::TBitmap(const TDC& dc, int width, int height, bool) {
    Handle = ::CreateCompatibleBitmap(dc.GetHDC(), width, height);
}

// The usage argument is CreateDIBitmap's initialisation flag: with CBM_INIT the DIB's pixels are
// copied in, with 0 the bitmap is left uninitialised. How the colour table is read comes from
// dib.Usage().
TBitmap::TBitmap(const TDC& dc, const TDib& dib, DWORD usage) {
    if (!dib.IsOK()) return;
    Handle = ::CreateDIBitmap(dc.GetHDC(), dib.GetInfoHeader(), usage, dib.GetBits(), dib.GetInfo(), dib.Usage());
}

TBitmap::TBitmap(const TDib& dib, const TPalette* palette) {
    if (!dib.IsOK()) return;
    TScreenDC dc;
    if (!dc.IsOK()) return;
    // The palette must be selected and realised before the conversion, since on a palette device
    // the DIB's colours are matched against the palette of the DC.
    if (palette && palette->IsOK()) {
        dc.SelectObject(*palette);
        dc.RealizePalette();
    }
    Handle = ::CreateDIBitmap(dc.GetHDC(), dib.GetInfoHeader(), CBM_INIT, dib.GetBits(), dib.GetInfo(), dib.Usage());
    dc.RestorePalette();
}

bool TBitmap::GetObject(BITMAP& bm) const {
    return TGdiObject::GetObject(sizeof bm, &bm) == static_cast<int>(sizeof bm);
}

// The size is asked from GDI on each call and not cached. The zeroed BITMAP and the 0 result cover
// a wrapper without a bitmap.
int TBitmap::Width() const {
    BITMAP bm{};
    return GetObject(bm) ? bm.bmWidth : 0;
}

int TBitmap::Height() const {
    BITMAP bm{};
    return GetObject(bm) ? bm.bmHeight : 0;
}

TSize TBitmap::Size() const {
    BITMAP bm{};
    return GetObject(bm) ? TSize(bm.bmWidth, bm.bmHeight) : TSize();
}

int TBitmap::Planes() const {
    BITMAP bm{};
    return GetObject(bm) ? bm.bmPlanes : 0;
}

int TBitmap::BitsPixel() const {
    BITMAP bm{};
    return GetObject(bm) ? bm.bmBitsPixel : 0;
}

LONG TBitmap::GetBitmapBits(DWORD count, void* bits) const {
    return Handle ? ::GetBitmapBits(GetHandle(), static_cast<LONG>(count), bits) : 0;
}

LONG TBitmap::SetBitmapBits(DWORD count, const void* bits) {
    return Handle ? ::SetBitmapBits(GetHandle(), count, bits) : 0;
}
