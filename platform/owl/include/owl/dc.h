// Device contexts: TDC over an HDC, TMemoryDC (draws into the selected
// bitmap) and TScreenDC. The DCs of windows and printers derive from TDC.
//
// TDC remembers the object each SelectObject replaced the first time per
// kind; the Restore... calls put it back, and the destructor restores them all
// before it deletes a DC it owns.
#pragma once

#include <cstring>

#include "owl/color.h"
#include "owl/dib.h"
#include "owl/gdiobjec.h"
#include "owl/geometry.h"
#include "win32/gdi.h"
#include "win32/types.h"

class TDC {
public:
    // Wraps a DC without taking it over.
    explicit TDC(HDC handle);
    TDC(const TDC&) = delete;
    TDC& operator=(const TDC&) = delete;
    virtual ~TDC();

    HDC GetHDC() const { return Handle; }
    operator HDC() const { return Handle; }
    bool IsOK() const { return Handle != nullptr; }

    // ---- objects ---------------------------------------------------------------
    void SelectObject(const TPen& pen);
    void SelectObject(const TBrush& brush);
    void SelectObject(const TFont& font);
    void SelectObject(const TPalette& palette, bool forceBackground = false);
    void SelectObject(const TBitmap& bitmap);
    void SelectStockObject(int index);
    void RestorePen();
    void RestoreBrush();
    void RestoreFont();
    void RestorePalette();
    void RestoreBitmap();
    void RestoreObjects();
    UINT RealizePalette();

    int SaveDC() const;
    bool RestoreDC(int savedIndex = -1);
    int GetDeviceCaps(int index) const;

    // ---- state -------------------------------------------------------------------
    TColor SetTextColor(const TColor& color);
    TColor GetTextColor() const;
    TColor SetBkColor(const TColor& color);
    TColor GetBkColor() const;
    int SetBkMode(int mode);
    int GetBkMode() const;
    UINT SetTextAlign(UINT flags);
    UINT GetTextAlign() const;
    int SetTextCharacterExtra(int extra);
    int SetROP2(int mode);
    int GetROP2() const;
    int SetPolyFillMode(int mode);
    int SetStretchBltMode(int mode);
    int GetStretchBltMode() const;
    bool SetBrushOrg(const TPoint& org, TPoint* oldOrg = nullptr);

    // ---- mapping -----------------------------------------------------------------
    int SetMapMode(int mode);
    int GetMapMode() const;
    bool SetWindowOrg(const TPoint& org, TPoint* oldOrg = nullptr);
    bool SetViewportOrg(const TPoint& org, TPoint* oldOrg = nullptr);
    bool SetWindowExt(const TSize& ext, TSize* oldExt = nullptr);
    bool SetViewportExt(const TSize& ext, TSize* oldExt = nullptr);
    bool GetWindowOrg(TPoint& org) const;
    bool GetViewportOrg(TPoint& org) const;
    bool GetWindowExt(TSize& ext) const;
    bool GetViewportExt(TSize& ext) const;
    bool OffsetWindowOrg(const TSize& delta, TPoint* oldOrg = nullptr);
    bool OffsetViewportOrg(const TSize& delta, TPoint* oldOrg = nullptr);
    bool DPtoLP(TPoint* points, int count = 1) const;
    bool DPtoLP(TRect& rect) const;
    bool LPtoDP(TPoint* points, int count = 1) const;
    bool LPtoDP(TRect& rect) const;

    // ---- clipping (regions convert to HRGN) -------------------------------------
    int SelectClipRgn(HRGN region);
    int IntersectClipRect(const TRect& rect);
    int ExcludeClipRect(const TRect& rect);
    int OffsetClipRgn(const TPoint& delta);
    int GetClipBox(TRect& rect) const;
    bool PtVisible(const TPoint& point) const;

    // ---- pixels, lines and shapes --------------------------------------------------
    TColor SetPixel(int x, int y, const TColor& color);
    TColor SetPixel(const TPoint& p, const TColor& color) { return SetPixel(p.x, p.y, color); }
    TColor GetPixel(int x, int y) const;
    TColor GetPixel(const TPoint& p) const { return GetPixel(p.x, p.y); }
    bool MoveTo(int x, int y);
    bool MoveTo(const TPoint& p) { return MoveTo(p.x, p.y); }
    bool MoveTo(const TPoint& p, TPoint& oldPoint);
    bool GetCurrentPosition(TPoint& p) const;
    bool LineTo(int x, int y);
    bool LineTo(const TPoint& p) { return LineTo(p.x, p.y); }
    bool Rectangle(int l, int t, int r, int b);
    bool Rectangle(const TRect& r) { return Rectangle(r.left, r.top, r.right, r.bottom); }
    bool Rectangle(const TPoint& p, const TSize& s) { return Rectangle(TRect(p, s)); }
    bool Ellipse(int l, int t, int r, int b);
    bool Ellipse(const TRect& r) { return Ellipse(r.left, r.top, r.right, r.bottom); }
    bool Ellipse(const TPoint& p, const TSize& s) { return Ellipse(TRect(p, s)); }
    bool RoundRect(const TRect& r, const TPoint& corner);
    bool Polyline(const TPoint* points, int count);
    bool Polygon(const TPoint* points, int count);
    bool PolyBezier(const TPoint* points, int count);
    bool FillRect(const TRect& rect, const TBrush& brush);
    bool FillRect(int l, int t, int r, int b, const TBrush& brush) { return FillRect(TRect(l, t, r, b), brush); }
    bool FrameRect(const TRect& rect, const TBrush& brush);
    bool InvertRect(const TRect& rect);

    // ---- text ----------------------------------------------------------------------
    // A count of -1 takes the string up to its terminating zero.
    bool TextOut(int x, int y, const char* str, int count = -1);
    bool TextOut(const TPoint& p, const char* str, int count = -1) { return TextOut(p.x, p.y, str, count); }
    bool ExtTextOut(int x, int y, UINT options, const TRect* rect, const char* str, int count = -1,
                    const int* dx = nullptr);
    bool ExtTextOut(const TPoint& p, UINT options, const TRect* rect, const char* str, int count = -1,
                    const int* dx = nullptr) {
        return ExtTextOut(p.x, p.y, options, rect, str, count, dx);
    }
    TSize TabbedTextOut(const TPoint& p, const char* str, int count, int numPositions = 0,
                        const int* positions = nullptr, int tabOrigin = 0);
    int DrawText(const char* str, int count, const TRect& rect, UINT format = 0);
    bool GetTextMetrics(TEXTMETRIC& metrics) const;
    TSize GetTextExtent(const char* str, int count = -1) const;

    // ---- block transfers -------------------------------------------------------------
    bool BitBlt(int dstX, int dstY, int w, int h, const TDC& srcDC, int srcX, int srcY, DWORD rop = SRCCOPY);
    bool BitBlt(const TRect& dst, const TDC& srcDC, const TPoint& src, DWORD rop = SRCCOPY) {
        return BitBlt(dst.left, dst.top, dst.Width(), dst.Height(), srcDC, src.x, src.y, rop);
    }
    bool StretchBlt(int dstX, int dstY, int dstW, int dstH, const TDC& srcDC, int srcX, int srcY, int srcW, int srcH,
                    DWORD rop = SRCCOPY);
    bool StretchBlt(const TRect& dst, const TDC& srcDC, const TRect& src, DWORD rop = SRCCOPY) {
        return StretchBlt(dst.left, dst.top, dst.Width(), dst.Height(), srcDC, src.left, src.top, src.Width(),
                          src.Height(), rop);
    }
    bool PatBlt(int x, int y, int w, int h, DWORD rop = PATCOPY);
    bool PatBlt(const TRect& r, DWORD rop = PATCOPY) { return PatBlt(r.left, r.top, r.Width(), r.Height(), rop); }

    // ---- DIB transfers ----------------------------------------------------------------
    // Rectangles are (left, top, width, height) by their extents; the source
    // rectangle is in the DIB's own coordinates, y counted from its bottom row.
    int StretchDIBits(int dstX, int dstY, int dstW, int dstH, int srcX, int srcY, int srcW, int srcH,
                      const void* bits, const BITMAPINFO& info, UINT usage, DWORD rop = SRCCOPY);
    int StretchDIBits(const TRect& dst, const TRect& src, const void* bits, const BITMAPINFO& info, UINT usage,
                      DWORD rop = SRCCOPY) {
        return StretchDIBits(dst.left, dst.top, dst.Width(), dst.Height(), src.left, src.top, src.Width(),
                             src.Height(), bits, info, usage, rop);
    }
    int StretchDIBits(const TRect& dst, const TRect& src, const TDib& dib, DWORD rop = SRCCOPY);
    int SetDIBitsToDevice(const TRect& dst, const TPoint& src, UINT startScan, UINT numScans, const void* bits,
                          const BITMAPINFO& info, UINT usage);
    int SetDIBitsToDevice(const TRect& dst, const TPoint& src, const TDib& dib);

    int SetDIBits(TBitmap& bitmap, UINT startScan, UINT numScans, const void* bits, const BITMAPINFO& info,
                  UINT usage);
    int GetDIBits(const TBitmap& bitmap, UINT startScan, UINT numScans, void* bits, BITMAPINFO& info,
                  UINT usage) const;
    // All rows of the picture to and from the bitmap, ignoring the clip.
    // Memory row i of the picture is bitmap row (bitmap height - 1 - i); when
    // the sizes differ only the overlap from the bottom-left corner is copied
    // and the rest of the target keeps its pixels.
    bool SetDIBits(TBitmap& bitmap, const TDib& dib);
    bool GetDIBits(const TBitmap& bitmap, TDib& dib) const;

protected:
    // For derived DCs that get their handle later (call Init() after).
    TDC();
    void Init();

    HDC Handle = nullptr;
    bool ShouldDelete = false;
    HGDIOBJ OrgPen = nullptr;
    HGDIOBJ OrgBrush = nullptr;
    HGDIOBJ OrgFont = nullptr;
    HPALETTE OrgPalette = nullptr;
    HGDIOBJ OrgBitmap = nullptr;

private:
    void Select(HGDIOBJ obj, HGDIOBJ& original);
    void Restore(HGDIOBJ& original);
};

class TMemoryDC : public TDC {
public:
    // A memory DC compatible with the screen, with a 1x1 bitmap selected.
    TMemoryDC();
    // A memory DC compatible with another DC.
    explicit TMemoryDC(const TDC& dc);
    // Wraps a memory DC; deletes it with itself when told to.
    TMemoryDC(HDC handle, TAutoDelete autoDelete);
    ~TMemoryDC() override;
};

class TScreenDC : public TDC {
public:
    TScreenDC();
    ~TScreenDC() override;
};
#include "owl/windc.h"
