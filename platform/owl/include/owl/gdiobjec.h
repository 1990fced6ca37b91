// GDI object wrappers: TGdiObject and its pens, brushes, fonts, palettes and
// bitmaps. Each owns its handle (deletes it with itself) unless it was made
// from a handle with NoAutoDelete. An object that could not be made has a
// null handle (IsOK false); using it in a call fails quietly.
#pragma once

#include "owl/color.h"
#include "owl/geometry.h"
#include "win32/gdi.h"
#include "win32/types.h"

class TDC;
class TDib;
class TBitmap;

enum TAutoDelete { NoAutoDelete, AutoDelete };

class TGdiObject {
public:
    TGdiObject(const TGdiObject&) = delete;
    TGdiObject& operator=(const TGdiObject&) = delete;
    virtual ~TGdiObject();

    HGDIOBJ GetHandle() const { return Handle; }
    operator HGDIOBJ() const { return Handle; }
    bool IsOK() const { return Handle != nullptr; }
    // As GetObject: bytes written, or the size needed when `object` is null.
    int GetObject(int count, void* object) const;

protected:
    TGdiObject() = default;
    TGdiObject(HGDIOBJ handle, TAutoDelete autoDelete)
        : Handle(handle), ShouldDelete(autoDelete == AutoDelete) {}

    HGDIOBJ Handle = nullptr;
    bool ShouldDelete = true;
};

class TPen : public TGdiObject {
public:
    TPen(HPEN handle, TAutoDelete autoDelete = NoAutoDelete) : TGdiObject(handle, autoDelete) {}
    TPen(const TColor& color, int width = 1, int style = PS_SOLID);
    explicit TPen(const LOGPEN* logPen);

    HPEN GetHandle() const { return static_cast<HPEN>(Handle); }
    operator HPEN() const { return GetHandle(); }
    using TGdiObject::GetObject;
    bool GetObject(LOGPEN& logPen) const;
};

class TBrush : public TGdiObject {
public:
    TBrush(HBRUSH handle, TAutoDelete autoDelete = NoAutoDelete) : TGdiObject(handle, autoDelete) {}
    explicit TBrush(const TColor& color);
    TBrush(const TColor& color, int hatchStyle);
    explicit TBrush(const TBitmap& pattern);
    explicit TBrush(const TDib& pattern);
    explicit TBrush(const LOGBRUSH* logBrush);

    HBRUSH GetHandle() const { return static_cast<HBRUSH>(Handle); }
    operator HBRUSH() const { return GetHandle(); }
    using TGdiObject::GetObject;
    bool GetObject(LOGBRUSH& logBrush) const;
};

class TFont : public TGdiObject {
public:
    TFont(HFONT handle, TAutoDelete autoDelete = NoAutoDelete) : TGdiObject(handle, autoDelete) {}
    // Face first, as the class library orders the fields.
    explicit TFont(const char* facename, int height = 0, int width = 0, int escapement = 0, int orientation = 0,
                   int weight = FW_NORMAL, BYTE pitchAndFamily = DEFAULT_PITCH | FF_DONTCARE, BYTE italic = false,
                   BYTE underline = false, BYTE strikeout = false, BYTE charSet = DEFAULT_CHARSET,
                   BYTE outputPrecision = OUT_DEFAULT_PRECIS, BYTE clipPrecision = CLIP_DEFAULT_PRECIS,
                   BYTE quality = DEFAULT_QUALITY);
    // CreateFont's order.
    TFont(int height, int width, int escapement = 0, int orientation = 0, int weight = FW_NORMAL,
          BYTE italic = false, BYTE underline = false, BYTE strikeout = false, BYTE charSet = DEFAULT_CHARSET,
          BYTE outputPrecision = OUT_DEFAULT_PRECIS, BYTE clipPrecision = CLIP_DEFAULT_PRECIS,
          BYTE quality = DEFAULT_QUALITY, BYTE pitchAndFamily = DEFAULT_PITCH | FF_DONTCARE,
          const char* facename = nullptr);
    explicit TFont(const LOGFONT* logFont);

    HFONT GetHandle() const { return static_cast<HFONT>(Handle); }
    operator HFONT() const { return GetHandle(); }
    // The LOGFONT as given when the font was made.
    using TGdiObject::GetObject;
    bool GetObject(LOGFONT& logFont) const;
    // The font's metrics on the screen.
    bool GetTextMetrics(TEXTMETRIC& metrics) const;
};

class TPalette : public TGdiObject {
public:
    TPalette(HPALETTE handle, TAutoDelete autoDelete = NoAutoDelete) : TGdiObject(handle, autoDelete) {}
    explicit TPalette(const LOGPALETTE* logPalette);
    TPalette(const PALETTEENTRY* entries, int count);

    HPALETTE GetHandle() const { return static_cast<HPALETTE>(Handle); }
    operator HPALETTE() const { return GetHandle(); }
    int GetNumEntries() const;
    UINT GetPaletteEntries(WORD start, WORD count, PALETTEENTRY* entries) const;
    bool GetPaletteEntry(WORD index, PALETTEENTRY& entry) const;
    UINT SetPaletteEntries(WORD start, WORD count, const PALETTEENTRY* entries);
    // First entry of the smallest distance; CLR_INVALID on failure.
    UINT GetNearestPaletteIndex(const TColor& color) const;
};

class TBitmap : public TGdiObject {
public:
    TBitmap(HBITMAP handle, TAutoDelete autoDelete = NoAutoDelete) : TGdiObject(handle, autoDelete) {}
    // CreateBitmap: 1 bit (word-aligned rows) or 32 bits.
    TBitmap(int width, int height, BYTE planes = 1, BYTE bitCount = 1, const void* bits = nullptr);
    // A black device bitmap compatible with the DC.
    TBitmap(const TDC& dc, int width, int height, bool discardable = false);
    // A device bitmap made from the picture (CreateDIBitmap); with CBM_INIT it
    // holds the picture's pixels.
    TBitmap(const TDC& dc, const TDib& dib, DWORD usage = CBM_INIT);
    // A device bitmap for the screen holding the picture's pixels, made with
    // the palette selected when one is given.
    explicit TBitmap(const TDib& dib, const TPalette* palette = nullptr);

    HBITMAP GetHandle() const { return static_cast<HBITMAP>(Handle); }
    operator HBITMAP() const { return GetHandle(); }
    using TGdiObject::GetObject;
    bool GetObject(BITMAP& bm) const;
    int Width() const;
    int Height() const;
    TSize Size() const;
    int Planes() const;
    int BitsPixel() const;
    // Top-down 32-bit rows.
    LONG GetBitmapBits(DWORD count, void* bits) const;
    LONG SetBitmapBits(DWORD count, const void* bits);
};
