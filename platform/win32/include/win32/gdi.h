// GDI over images: device contexts, bitmaps and DIB sections, pens, brushes,
// fonts, regions, palettes, mapping modes, raster operations and text.
//
// Every handle is an opaque value of the layer, never reused while the
// process runs; a NULL or stale handle makes a call fail (or do nothing),
// never crash. Device bitmaps are 32-bit images (B, G, R, 0xFF); a DIB
// section is drawn into in its own bottom-up memory. Raster operations, DIB
// transfers and rectangle fills are exact byte loops that honour the clip.
#pragma once

#include <memory>

#include "win32/types.h"

// ---- object kinds (GetObjectType, GdiLiveObjectCount) ----------------------
constexpr DWORD OBJ_PEN = 1, OBJ_BRUSH = 2, OBJ_DC = 3, OBJ_METADC = 4, OBJ_PAL = 5, OBJ_FONT = 6,
                OBJ_BITMAP = 7, OBJ_REGION = 8, OBJ_METAFILE = 9, OBJ_MEMDC = 10, OBJ_EXTPEN = 11,
                OBJ_ENHMETADC = 12, OBJ_ENHMETAFILE = 13;

// ---- stock objects -------------------------------------------------------------
constexpr int WHITE_BRUSH = 0, LTGRAY_BRUSH = 1, GRAY_BRUSH = 2, DKGRAY_BRUSH = 3, BLACK_BRUSH = 4,
              NULL_BRUSH = 5, HOLLOW_BRUSH = 5, WHITE_PEN = 6, BLACK_PEN = 7, NULL_PEN = 8,
              OEM_FIXED_FONT = 10, ANSI_FIXED_FONT = 11, ANSI_VAR_FONT = 12, SYSTEM_FONT = 13,
              DEVICE_DEFAULT_FONT = 14, DEFAULT_PALETTE = 15, SYSTEM_FIXED_FONT = 16, DEFAULT_GUI_FONT = 17;

// ---- results ---------------------------------------------------------------------
constexpr int GDI_ERROR = -1;
#define HGDI_ERROR (reinterpret_cast<HGDIOBJ>(static_cast<std::intptr_t>(-1)))
constexpr int ERROR = 0, NULLREGION = 1, SIMPLEREGION = 2, COMPLEXREGION = 3, RGN_ERROR = ERROR;

// ---- raster operations (ROP3: pattern, source, destination) ----------------------
constexpr DWORD SRCCOPY = 0x00CC0020, SRCPAINT = 0x00EE0086, SRCAND = 0x008800C6, SRCINVERT = 0x00660046,
                SRCERASE = 0x00440328, NOTSRCCOPY = 0x00330008, NOTSRCERASE = 0x001100A6,
                MERGECOPY = 0x00C000CA, MERGEPAINT = 0x00BB0226, PATCOPY = 0x00F00021, PATPAINT = 0x00FB0A09,
                PATINVERT = 0x005A0049, DSTINVERT = 0x00550009, BLACKNESS = 0x00000042,
                WHITENESS = 0x00FF0062;

// ---- binary raster modes (SetROP2) ------------------------------------------------
constexpr int R2_BLACK = 1, R2_NOTMERGEPEN = 2, R2_MASKNOTPEN = 3, R2_NOTCOPYPEN = 4, R2_MASKPENNOT = 5,
              R2_NOT = 6, R2_XORPEN = 7, R2_NOTMASKPEN = 8, R2_MASKPEN = 9, R2_NOTXORPEN = 10, R2_NOP = 11,
              R2_MERGENOTPEN = 12, R2_COPYPEN = 13, R2_MERGEPENNOT = 14, R2_MERGEPEN = 15, R2_WHITE = 16;

// ---- stretch modes -----------------------------------------------------------------
constexpr int BLACKONWHITE = 1, WHITEONBLACK = 2, COLORONCOLOR = 3, HALFTONE = 4, STRETCH_ANDSCANS = 1,
              STRETCH_ORSCANS = 2, STRETCH_DELETESCANS = 3, STRETCH_HALFTONE = 4;

// ---- background modes, fill modes --------------------------------------------------
constexpr int TRANSPARENT = 1, OPAQUE = 2;
constexpr int ALTERNATE = 1, WINDING = 2;

// ---- mapping modes -----------------------------------------------------------------
constexpr int MM_TEXT = 1, MM_LOMETRIC = 2, MM_HIMETRIC = 3, MM_LOENGLISH = 4, MM_HIENGLISH = 5,
              MM_TWIPS = 6, MM_ISOTROPIC = 7, MM_ANISOTROPIC = 8;

// ---- pens -------------------------------------------------------------------------
constexpr int PS_SOLID = 0, PS_DASH = 1, PS_DOT = 2, PS_DASHDOT = 3, PS_DASHDOTDOT = 4, PS_NULL = 5,
              PS_INSIDEFRAME = 6, PS_STYLE_MASK = 0x0F;

// ---- brushes ------------------------------------------------------------------------
constexpr UINT BS_SOLID = 0, BS_NULL = 1, BS_HOLLOW = 1, BS_HATCHED = 2, BS_PATTERN = 3, BS_DIBPATTERN = 5,
               BS_DIBPATTERNPT = 6;
constexpr int HS_HORIZONTAL = 0, HS_VERTICAL = 1, HS_FDIAGONAL = 2, HS_BDIAGONAL = 3, HS_CROSS = 4,
              HS_DIAGCROSS = 5;

// ---- fonts -------------------------------------------------------------------------
constexpr int FW_DONTCARE = 0, FW_THIN = 100, FW_EXTRALIGHT = 200, FW_LIGHT = 300, FW_NORMAL = 400,
              FW_REGULAR = 400, FW_MEDIUM = 500, FW_SEMIBOLD = 600, FW_BOLD = 700, FW_EXTRABOLD = 800,
              FW_HEAVY = 900;
constexpr BYTE ANSI_CHARSET = 0, DEFAULT_CHARSET = 1, SYMBOL_CHARSET = 2, OEM_CHARSET = 255;
constexpr BYTE OUT_DEFAULT_PRECIS = 0, OUT_TT_PRECIS = 4, OUT_TT_ONLY_PRECIS = 7, CLIP_DEFAULT_PRECIS = 0,
               DEFAULT_QUALITY = 0, DRAFT_QUALITY = 1, PROOF_QUALITY = 2, NONANTIALIASED_QUALITY = 3;
constexpr BYTE DEFAULT_PITCH = 0, FIXED_PITCH = 1, VARIABLE_PITCH = 2, FF_DONTCARE = 0x00, FF_ROMAN = 0x10,
               FF_SWISS = 0x20, FF_MODERN = 0x30, FF_SCRIPT = 0x40, FF_DECORATIVE = 0x50;
constexpr int LF_FACESIZE = 32;

// ---- text --------------------------------------------------------------------------
constexpr UINT TA_NOUPDATECP = 0, TA_UPDATECP = 1, TA_LEFT = 0, TA_RIGHT = 2, TA_CENTER = 6, TA_TOP = 0,
               TA_BOTTOM = 8, TA_BASELINE = 24;
constexpr UINT ETO_OPAQUE = 0x0002, ETO_CLIPPED = 0x0004;
constexpr UINT DT_TOP = 0x0000, DT_LEFT = 0x0000, DT_CENTER = 0x0001, DT_RIGHT = 0x0002, DT_VCENTER = 0x0004,
               DT_BOTTOM = 0x0008, DT_WORDBREAK = 0x0010, DT_SINGLELINE = 0x0020, DT_EXPANDTABS = 0x0040,
               DT_TABSTOP = 0x0080, DT_NOCLIP = 0x0100, DT_EXTERNALLEADING = 0x0200, DT_CALCRECT = 0x0400,
               DT_NOPREFIX = 0x0800;

// ---- regions -------------------------------------------------------------------------
constexpr int RGN_AND = 1, RGN_OR = 2, RGN_XOR = 3, RGN_DIFF = 4, RGN_COPY = 5;

// ---- DIBs ------------------------------------------------------------------------------
constexpr UINT DIB_RGB_COLORS = 0, DIB_PAL_COLORS = 1;
constexpr DWORD CBM_INIT = 0x04;

// ---- device capabilities -------------------------------------------------------------
constexpr int DRIVERVERSION = 0, TECHNOLOGY = 2, HORZSIZE = 4, VERTSIZE = 6, HORZRES = 8, VERTRES = 10,
              BITSPIXEL = 12, PLANES = 14, NUMBRUSHES = 16, NUMPENS = 18, NUMFONTS = 22, NUMCOLORS = 24,
              ASPECTX = 40, ASPECTY = 42, ASPECTXY = 44, LOGPIXELSX = 88, LOGPIXELSY = 90, SIZEPALETTE = 104,
              NUMRESERVED = 106, COLORRES = 108, PHYSICALWIDTH = 110, PHYSICALHEIGHT = 111,
              PHYSICALOFFSETX = 112, PHYSICALOFFSETY = 113, RASTERCAPS = 38;
constexpr int DT_PLOTTER = 0, DT_RASDISPLAY = 1, DT_RASPRINTER = 2;
constexpr int RC_BITBLT = 0x0001, RC_BANDING = 0x0002, RC_SCALING = 0x0004, RC_BITMAP64 = 0x0008,
              RC_DI_BITMAP = 0x0080, RC_PALETTE = 0x0100, RC_DIBTODEV = 0x0200, RC_BIGFONT = 0x0400,
              RC_STRETCHBLT = 0x0800, RC_FLOODFILL = 0x1000, RC_STRETCHDIB = 0x2000;

// ---- palette entry flags ---------------------------------------------------------------
constexpr BYTE PC_RESERVED = 0x01, PC_EXPLICIT = 0x02, PC_NOCOLLAPSE = 0x04;

// ---- memory-only structures ----------------------------------------------------------
struct DIBSECTION {
    BITMAP dsBm;
    BITMAPINFOHEADER dsBmih;
    DWORD dsBitfields[3];
    HANDLE dshSection;
    DWORD dsOffset;
};

// ---- device contexts -----------------------------------------------------------------
// A memory DC starts with a 1x1 stock bitmap selected; NULL or any DC gives
// the same kind of memory DC (all DCs are 32-bit colour).
HDC CreateCompatibleDC(HDC hdc);
// "DISPLAY" (or NULL driver) gives a screen DC; anything else fails.
HDC CreateDC(LPCSTR driver, LPCSTR device, LPCSTR output, const void* devmode);
BOOL DeleteDC(HDC hdc);
int SaveDC(HDC hdc);               // the new save level (1, 2, ...), 0 on failure
BOOL RestoreDC(HDC hdc, int level);  // level > 0 absolute, < 0 relative to the top
int GetDeviceCaps(HDC hdc, int index);

HGDIOBJ SelectObject(HDC hdc, HGDIOBJ obj);  // the previous object of its kind; regions: the region kind
HGDIOBJ GetCurrentObject(HDC hdc, UINT type);
HGDIOBJ GetStockObject(int index);
BOOL DeleteObject(HGDIOBJ obj);  // fails for stock objects, objects selected into a DC, bad handles
int GetObject(HGDIOBJ obj, int size, LPVOID out);  // bytes written; size 0 or out NULL gives the size
inline int GetObjectA(HGDIOBJ obj, int size, LPVOID out) { return GetObject(obj, size, out); }
DWORD GetObjectType(HGDIOBJ obj);
// Live non-stock objects of one kind (OBJ_*; OBJ_DC counts every DC kind), for leak tests.
int GdiLiveObjectCount(DWORD type);

// ---- state -------------------------------------------------------------------------
COLORREF SetTextColor(HDC hdc, COLORREF c);
COLORREF GetTextColor(HDC hdc);
COLORREF SetBkColor(HDC hdc, COLORREF c);
COLORREF GetBkColor(HDC hdc);
int SetBkMode(HDC hdc, int mode);
int GetBkMode(HDC hdc);
UINT SetTextAlign(HDC hdc, UINT align);
UINT GetTextAlign(HDC hdc);
int SetTextCharacterExtra(HDC hdc, int extra);
int GetTextCharacterExtra(HDC hdc);
int SetROP2(HDC hdc, int mode);
int GetROP2(HDC hdc);
int SetPolyFillMode(HDC hdc, int mode);
int GetPolyFillMode(HDC hdc);
int SetStretchBltMode(HDC hdc, int mode);
int GetStretchBltMode(HDC hdc);
BOOL SetBrushOrgEx(HDC hdc, int x, int y, LPPOINT old);
BOOL MoveToEx(HDC hdc, int x, int y, LPPOINT old);
BOOL GetCurrentPositionEx(HDC hdc, LPPOINT pt);

// ---- mapping modes ---------------------------------------------------------------
int SetMapMode(HDC hdc, int mode);
int GetMapMode(HDC hdc);
BOOL SetWindowOrgEx(HDC hdc, int x, int y, LPPOINT old);
BOOL SetViewportOrgEx(HDC hdc, int x, int y, LPPOINT old);
BOOL SetWindowExtEx(HDC hdc, int x, int y, LPSIZE old);
BOOL SetViewportExtEx(HDC hdc, int x, int y, LPSIZE old);
BOOL GetWindowOrgEx(HDC hdc, LPPOINT pt);
BOOL GetViewportOrgEx(HDC hdc, LPPOINT pt);
BOOL GetWindowExtEx(HDC hdc, LPSIZE sz);
BOOL GetViewportExtEx(HDC hdc, LPSIZE sz);
BOOL OffsetWindowOrgEx(HDC hdc, int dx, int dy, LPPOINT old);
BOOL OffsetViewportOrgEx(HDC hdc, int dx, int dy, LPPOINT old);
BOOL ScaleWindowExtEx(HDC hdc, int xnum, int xdenom, int ynum, int ydenom, LPSIZE old);
BOOL ScaleViewportExtEx(HDC hdc, int xnum, int xdenom, int ynum, int ydenom, LPSIZE old);
BOOL DPtoLP(HDC hdc, LPPOINT pts, int count);
BOOL LPtoDP(HDC hdc, LPPOINT pts, int count);

// ---- bitmaps ---------------------------------------------------------------------
HBITMAP CreateCompatibleBitmap(HDC hdc, int width, int height);  // 32-bit, black
// planes x bits of 1 (monochrome, word-aligned rows of `bits`) or 32 (B, G, R, x
// rows); other depths give a 32-bit bitmap with the rows ignored.
HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bits, const void* rows);
// CBM_INIT: initialised as SetDIBits would from `bits`/`bmi`.
HBITMAP CreateDIBitmap(HDC hdc, const BITMAPINFOHEADER* header, DWORD init, const void* bits,
                       const BITMAPINFO* bmi, UINT usage);
// A bitmap whose pixels are the bottom-up (or top-down for a negative height)
// rows of the DIB at *bits; 1, 4, 8, 16, 24 and 32 bpp, BI_RGB or BI_BITFIELDS.
// Drawing goes straight into that memory (indexed sections take the nearest
// table entry; 32-bit sections get 0 in the fourth byte). section/offset
// must be NULL/0.
HBITMAP CreateDIBSection(HDC hdc, const BITMAPINFO* bmi, UINT usage, void** bits, HANDLE section,
                         DWORD offset);
// The same over pixel memory the caller holds: the section draws into `bits`
// (at least `bits_size` bytes, laid out as `bmi` says), which is neither
// copied nor cleared, and keeps its share of it until DeleteObject. NULL when
// the header is refused or `bits_size` is short.
HBITMAP CreateDIBSectionShared(const BITMAPINFO* bmi, std::shared_ptr<BYTE[]> bits, std::size_t bits_size);
LONG GetBitmapBits(HBITMAP bm, LONG bytes, LPVOID out);  // top-down 32-bit rows
LONG SetBitmapBits(HBITMAP bm, DWORD bytes, const void* in);

// ---- DIB transfers -------------------------------------------------------------------
// The info header is read as a packed DIB header of any accepted size (12, 40,
// 52, 56, 108, 124); colour table and masks follow biSize bytes.
int SetDIBits(HDC hdc, HBITMAP bm, UINT start, UINT lines, const void* bits, const BITMAPINFO* bmi,
              UINT usage);
// Rows counted from the bottom at 1/4/8/16/24/32 bpp. NULL bits fills in
// biSizeImage (and the colour table) only. 8 bpp maps through the DC's palette,
// else the halftone table; 1 and 4 bpp through the standard tables.
int GetDIBits(HDC hdc, HBITMAP bm, UINT start, UINT lines, void* bits, BITMAPINFO* bmi, UINT usage);
int StretchDIBits(HDC hdc, int xDest, int yDest, int wDest, int hDest, int xSrc, int ySrc, int wSrc,
                  int hSrc, const void* bits, const BITMAPINFO* bmi, UINT usage, DWORD rop);
int SetDIBitsToDevice(HDC hdc, int xDest, int yDest, DWORD w, DWORD h, int xSrc, int ySrc, UINT startScan,
                      UINT lines, const void* bits, const BITMAPINFO* bmi, UINT usage);
// Byte-counted forms: `bits_size` is the number of bytes available at bits;
// rows beyond it are black. The plain forms above trust the header.
int SetDIBitsN(HDC hdc, HBITMAP bm, UINT start, UINT lines, const void* bits, std::size_t bits_size,
               const BITMAPINFO* bmi, UINT usage);
int StretchDIBitsN(HDC hdc, int xDest, int yDest, int wDest, int hDest, int xSrc, int ySrc, int wSrc,
                   int hSrc, const void* bits, std::size_t bits_size, const BITMAPINFO* bmi, UINT usage,
                   DWORD rop);

// ---- block transfers -------------------------------------------------------------------
BOOL BitBlt(HDC dst, int x, int y, int w, int h, HDC src, int xSrc, int ySrc, DWORD rop);
// Nearest neighbour: destination pixel d of D takes source floor(d*S/D);
// a negative extent mirrors (S-1-floor(d*S/D)); an empty one draws nothing.
BOOL StretchBlt(HDC dst, int x, int y, int w, int h, HDC src, int xSrc, int ySrc, int wSrc, int hSrc,
                DWORD rop);
BOOL PatBlt(HDC hdc, int x, int y, int w, int h, DWORD rop);

// ---- pens, brushes -----------------------------------------------------------------------
HPEN CreatePen(int style, int width, COLORREF color);
HPEN CreatePenIndirect(const LOGPEN* lp);
HBRUSH CreateSolidBrush(COLORREF color);
HBRUSH CreateHatchBrush(int hatch, COLORREF color);
HBRUSH CreatePatternBrush(HBITMAP bm);  // the bitmap is copied
HBRUSH CreateDIBPatternBrushPt(const void* packed_dib, UINT usage);
HBRUSH CreateBrushIndirect(const LOGBRUSH* lb);

// ---- fonts ----------------------------------------------------------------------------
HFONT CreateFontIndirect(const LOGFONT* lf);
inline HFONT CreateFontIndirectA(const LOGFONT* lf) { return CreateFontIndirect(lf); }
HFONT CreateFont(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                 DWORD underline, DWORD strikeout, DWORD charset, DWORD outPrecision, DWORD clipPrecision,
                 DWORD quality, DWORD pitchAndFamily, LPCSTR face);
int GetTextFace(HDC hdc, int size, LPSTR out);
BOOL GetTextMetrics(HDC hdc, TEXTMETRIC* tm);
BOOL GetTextExtentPoint32(HDC hdc, LPCSTR s, int n, LPSIZE size);
BOOL GetTextExtentPoint(HDC hdc, LPCSTR s, int n, LPSIZE size);
inline BOOL GetTextExtentPoint32A(HDC hdc, LPCSTR s, int n, LPSIZE size) {
    return GetTextExtentPoint32(hdc, s, n, size);
}

// ---- drawing ------------------------------------------------------------------------------
BOOL LineTo(HDC hdc, int x, int y);  // the end point is not drawn
BOOL Polyline(HDC hdc, const POINT* pts, int n);
BOOL Polygon(HDC hdc, const POINT* pts, int n);
BOOL PolyBezier(HDC hdc, const POINT* pts, DWORD n);  // n = 3k + 1
BOOL Rectangle(HDC hdc, int l, int t, int r, int b);
BOOL Ellipse(HDC hdc, int l, int t, int r, int b);
BOOL RoundRect(HDC hdc, int l, int t, int r, int b, int w, int h);
int FillRect(HDC hdc, const RECT* rc, HBRUSH br);  // ignores ROP2; a value COLOR_x + 1 is not a brush here
int FrameRect(HDC hdc, const RECT* rc, HBRUSH br);
BOOL InvertRect(HDC hdc, const RECT* rc);
COLORREF SetPixel(HDC hdc, int x, int y, COLORREF c);
BOOL SetPixelV(HDC hdc, int x, int y, COLORREF c);
COLORREF GetPixel(HDC hdc, int x, int y);  // CLR_INVALID outside the surface or the clip

// ---- text --------------------------------------------------------------------------------
BOOL TextOut(HDC hdc, int x, int y, LPCSTR s, int n);
inline BOOL TextOutA(HDC hdc, int x, int y, LPCSTR s, int n) { return TextOut(hdc, x, y, s, n); }
BOOL ExtTextOut(HDC hdc, int x, int y, UINT options, const RECT* rc, LPCSTR s, UINT n, const INT* dx);
int DrawText(HDC hdc, LPCSTR s, int n, LPRECT rc, UINT format);  // the height of the text
inline int DrawTextA(HDC hdc, LPCSTR s, int n, LPRECT rc, UINT format) { return DrawText(hdc, s, n, rc, format); }
// Tab stops: none given means every 8 average character widths. Returns
// the extent (cx low word, cy high word).
LONG TabbedTextOut(HDC hdc, int x, int y, LPCSTR s, int n, int nTabs, const INT* tabs, int tabOrigin);

// ---- regions and clipping ------------------------------------------------------------------
HRGN CreateRectRgn(int l, int t, int r, int b);
HRGN CreateRectRgnIndirect(const RECT* rc);
HRGN CreateEllipticRgn(int l, int t, int r, int b);
HRGN CreateEllipticRgnIndirect(const RECT* rc);
HRGN CreatePolygonRgn(const POINT* pts, int n, int fillMode);
BOOL SetRectRgn(HRGN rgn, int l, int t, int r, int b);
int CombineRgn(HRGN dst, HRGN a, HRGN b, int mode);  // the region kind, ERROR on failure
int OffsetRgn(HRGN rgn, int dx, int dy);
int GetRgnBox(HRGN rgn, LPRECT rc);
BOOL PtInRegion(HRGN rgn, int x, int y);
BOOL RectInRegion(HRGN rgn, const RECT* rc);
BOOL EqualRgn(HRGN a, HRGN b);
BOOL FillRgn(HDC hdc, HRGN rgn, HBRUSH br);
BOOL PaintRgn(HDC hdc, HRGN rgn);
BOOL FrameRgn(HDC hdc, HRGN rgn, HBRUSH br, int w, int h);
// The clip is in device coordinates; a copy of the region is kept; NULL removes it.
int SelectClipRgn(HDC hdc, HRGN rgn);
int ExtSelectClipRgn(HDC hdc, HRGN rgn, int mode);
int IntersectClipRect(HDC hdc, int l, int t, int r, int b);  // logical coordinates
int ExcludeClipRect(HDC hdc, int l, int t, int r, int b);
int OffsetClipRgn(HDC hdc, int dx, int dy);
int GetClipBox(HDC hdc, LPRECT rc);  // logical coordinates
int GetClipRgn(HDC hdc, HRGN rgn);   // 1 with a clip region (copied into rgn), 0 without
BOOL PtVisible(HDC hdc, int x, int y);

// ---- palettes ------------------------------------------------------------------------------
HPALETTE CreatePalette(const LOGPALETTE* lp);
// The 20 static system colours, then a 6x6x6 cube (0, 51, ..., 255; red fastest), 236 entries.
HPALETTE CreateHalftonePalette(HDC hdc);
HPALETTE SelectPalette(HDC hdc, HPALETTE pal, BOOL forceBackground);
UINT RealizePalette(HDC hdc);  // 0: there is no palette display
BOOL UpdateColors(HDC hdc);
UINT GetPaletteEntries(HPALETTE pal, UINT start, UINT n, PALETTEENTRY* out);  // n entries copied
UINT SetPaletteEntries(HPALETTE pal, UINT start, UINT n, const PALETTEENTRY* in);
UINT GetNearestPaletteIndex(HPALETTE pal, COLORREF c);  // first of equal distance; CLR_INVALID on failure
COLORREF GetNearestColor(HDC hdc, COLORREF c);
UINT GetSystemPaletteEntries(HDC hdc, UINT start, UINT n, PALETTEENTRY* out);

// ---- ANSI aliases -------------------------------------------------------------------------
inline BOOL ExtTextOutA(HDC hdc, int x, int y, UINT o, const RECT* rc, LPCSTR s, UINT n, const INT* dx) {
    return ExtTextOut(hdc, x, y, o, rc, s, n, dx);
}
inline HDC CreateDCA(LPCSTR driver, LPCSTR device, LPCSTR output, const void* devmode) {
    return CreateDC(driver, device, output, devmode);
}
inline BOOL GetTextMetricsA(HDC hdc, TEXTMETRIC* tm) { return GetTextMetrics(hdc, tm); }
inline HFONT CreateFontA(int height, int width, int esc, int orient, int weight, DWORD italic, DWORD underline,
                         DWORD strikeout, DWORD charset, DWORD outp, DWORD clipp, DWORD quality, DWORD pitch,
                         LPCSTR face) {
    return CreateFont(height, width, esc, orient, weight, italic, underline, strikeout, charset, outp, clipp,
                      quality, pitch, face);
}

#include "win32/dib.h"
