/*
 * Puts a GDI device context behind a class: the constructors take or create a handle, most methods
 * pass it to the GDI call of the same name, and the destructor cleans up. Selecting an object
 * records what it replaced in a slot for its kind, so the DC can get its first objects back before
 * it goes away. Transfers between bitmaps and TDib pictures hand GDI a scratch header, not the
 * picture's own. When bitmap and picture differ in size, both are read as 32-bit pictures and only
 * their bottom-left overlap is copied before the result goes back through GDI.
 */
#include "owl/dc.h"

#include <algorithm>
#include <cstring>

// ---- life cycle ------------------------------------------------------------------

TDC::TDC() = default;

TDC::TDC(HDC handle) : Handle(handle), ShouldDelete(false) {}

// Null in a slot means nothing of that kind has been replaced yet, which is what Select tests
// before recording and Restore before putting back.
void TDC::Init() {
    OrgPen = OrgBrush = OrgFont = OrgBitmap = nullptr;
    OrgPalette = nullptr;
}

// Objects go back first, while the handle is still valid, so that their owners can delete them
// afterwards. A borrowed handle (ShouldDelete false) is left for its owner.
TDC::~TDC() {
    RestoreObjects();
    if (ShouldDelete && Handle) ::DeleteDC(Handle);
}

TMemoryDC::TMemoryDC() {
    Handle = ::CreateCompatibleDC(nullptr);
    ShouldDelete = true;
    Init();
}

TMemoryDC::TMemoryDC(const TDC& dc) {
    Handle = ::CreateCompatibleDC(dc.GetHDC());
    ShouldDelete = true;
    Init();
}

TMemoryDC::TMemoryDC(HDC handle, TAutoDelete autoDelete) {
    Handle = handle;
    ShouldDelete = autoDelete == AutoDelete;
    Init();
}

// The bitmap goes back before the DC is deleted, so it can be deleted after.
TMemoryDC::~TMemoryDC() { RestoreObjects(); }

TScreenDC::TScreenDC() {
    Handle = ::CreateDC("DISPLAY", nullptr, nullptr, nullptr);
    ShouldDelete = true;
    Init();
}

// The base destructor restores again, but the slots have been cleared by then, so the second pass
// changes nothing.
TScreenDC::~TScreenDC() { RestoreObjects(); }

// ---- objects ---------------------------------------------------------------------

void TDC::Select(HGDIOBJ obj, HGDIOBJ& original) {
    if (!Handle || !obj) return;
    HGDIOBJ old = ::SelectObject(Handle, obj);
    // Only the first replaced object is kept. If the DC holds its default pen, selecting a red one
    // records the default; selecting a blue one then returns red, which is dropped because the
    // slot is full. Null and HGDI_ERROR are failure results, not objects to go back to.
    if (old && old != HGDI_ERROR && !original) original = old;
}

// The slot is cleared even without a handle, so a repeated restore does nothing and the next
// Select records afresh.
void TDC::Restore(HGDIOBJ& original) {
    if (Handle && original) ::SelectObject(Handle, original);
    original = nullptr;
}

void TDC::SelectObject(const TPen& pen) { Select(pen.GetHandle(), OrgPen); }
void TDC::SelectObject(const TBrush& brush) { Select(brush.GetHandle(), OrgBrush); }
void TDC::SelectObject(const TFont& font) { Select(font.GetHandle(), OrgFont); }
void TDC::SelectObject(const TBitmap& bitmap) { Select(bitmap.GetHandle(), OrgBitmap); }

// Palettes go through SelectPalette because SelectObject does not accept them. Selecting alone
// does not map the colours to the device; that takes RealizePalette afterwards.
void TDC::SelectObject(const TPalette& palette, bool forceBackground) {
    if (!Handle || !palette.GetHandle()) return;
    HPALETTE old = ::SelectPalette(Handle, palette.GetHandle(), forceBackground ? TRUE : FALSE);
    if (old && !OrgPalette) OrgPalette = old;
}

void TDC::SelectStockObject(int index) {
    HGDIOBJ obj = ::GetStockObject(index);
    if (!obj || !Handle) return;
    // A stock index does not tell the kind of object, so GDI is asked, and the answer picks the
    // slot: WHITE_BRUSH reports OBJ_BRUSH and uses OrgBrush. Kinds without a slot are not
    // selected.
    switch (::GetObjectType(obj)) {
        case OBJ_PEN: Select(obj, OrgPen); break;
        case OBJ_BRUSH: Select(obj, OrgBrush); break;
        case OBJ_FONT: Select(obj, OrgFont); break;
        case OBJ_PAL: {
            HPALETTE old = ::SelectPalette(Handle, static_cast<HPALETTE>(obj), FALSE);
            if (old && !OrgPalette) OrgPalette = old;
            break;
        }
        default: break;
    }
}

void TDC::RestorePen() { Restore(OrgPen); }
void TDC::RestoreBrush() { Restore(OrgBrush); }
void TDC::RestoreFont() { Restore(OrgFont); }
void TDC::RestoreBitmap() { Restore(OrgBitmap); }

void TDC::RestorePalette() {
    if (Handle && OrgPalette) ::SelectPalette(Handle, OrgPalette, FALSE);
    OrgPalette = nullptr;
}

void TDC::RestoreObjects() {
    RestorePen();
    RestoreBrush();
    RestoreFont();
    RestorePalette();
    RestoreBitmap();
}

// The leading :: is needed here and in the wrappers below, since inside the class the member's
// name hides the GDI function. Without a handle the result is 0, as when no palette entry changed.
UINT TDC::RealizePalette() { return Handle ? ::RealizePalette(Handle) : 0; }

int TDC::SaveDC() const { return ::SaveDC(Handle); }
// Takes the index SaveDC returned, or a negative one counted back from the latest save. GDI brings
// back the selected objects too, but the Org slots are not touched, so RestoreObjects still works
// from the originals recorded first.
bool TDC::RestoreDC(int savedIndex) { return ::RestoreDC(Handle, savedIndex); }
int TDC::GetDeviceCaps(int index) const { return ::GetDeviceCaps(Handle, index); }

// ---- state -------------------------------------------------------------------------

TColor TDC::SetTextColor(const TColor& c) { return ::SetTextColor(Handle, c); }
TColor TDC::GetTextColor() const { return ::GetTextColor(Handle); }
TColor TDC::SetBkColor(const TColor& c) { return ::SetBkColor(Handle, c); }
TColor TDC::GetBkColor() const { return ::GetBkColor(Handle); }
int TDC::SetBkMode(int mode) { return ::SetBkMode(Handle, mode); }
int TDC::GetBkMode() const { return ::GetBkMode(Handle); }
UINT TDC::SetTextAlign(UINT flags) { return ::SetTextAlign(Handle, flags); }
UINT TDC::GetTextAlign() const { return ::GetTextAlign(Handle); }
int TDC::SetTextCharacterExtra(int extra) { return ::SetTextCharacterExtra(Handle, extra); }
int TDC::SetROP2(int mode) { return ::SetROP2(Handle, mode); }
int TDC::GetROP2() const { return ::GetROP2(Handle); }
int TDC::SetPolyFillMode(int mode) { return ::SetPolyFillMode(Handle, mode); }
int TDC::SetStretchBltMode(int mode) { return ::SetStretchBltMode(Handle, mode); }
int TDC::GetStretchBltMode() const { return ::GetStretchBltMode(Handle); }
bool TDC::SetBrushOrg(const TPoint& org, TPoint* oldOrg) { return ::SetBrushOrgEx(Handle, org.x, org.y, oldOrg); }

// ---- mapping -----------------------------------------------------------------------

int TDC::SetMapMode(int mode) { return ::SetMapMode(Handle, mode); }
int TDC::GetMapMode() const { return ::GetMapMode(Handle); }
bool TDC::SetWindowOrg(const TPoint& org, TPoint* old) { return ::SetWindowOrgEx(Handle, org.x, org.y, old); }
bool TDC::SetViewportOrg(const TPoint& org, TPoint* old) { return ::SetViewportOrgEx(Handle, org.x, org.y, old); }
// Extents count only in the MM_ISOTROPIC and MM_ANISOTROPIC modes, so SetMapMode has to come
// first. For MM_ISOTROPIC the window extent must be set before the viewport extent, which GDI
// adjusts to keep the units square.
bool TDC::SetWindowExt(const TSize& ext, TSize* old) { return ::SetWindowExtEx(Handle, ext.cx, ext.cy, old); }
bool TDC::SetViewportExt(const TSize& ext, TSize* old) { return ::SetViewportExtEx(Handle, ext.cx, ext.cy, old); }
bool TDC::GetWindowOrg(TPoint& org) const { return ::GetWindowOrgEx(Handle, &org); }
bool TDC::GetViewportOrg(TPoint& org) const { return ::GetViewportOrgEx(Handle, &org); }
bool TDC::GetWindowExt(TSize& ext) const { return ::GetWindowExtEx(Handle, &ext); }
bool TDC::GetViewportExt(TSize& ext) const { return ::GetViewportExtEx(Handle, &ext); }
bool TDC::OffsetWindowOrg(const TSize& d, TPoint* old) { return ::OffsetWindowOrgEx(Handle, d.cx, d.cy, old); }
bool TDC::OffsetViewportOrg(const TSize& d, TPoint* old) { return ::OffsetViewportOrgEx(Handle, d.cx, d.cy, old); }
bool TDC::DPtoLP(TPoint* points, int count) const { return points && ::DPtoLP(Handle, points, count); }
bool TDC::LPtoDP(TPoint* points, int count) const { return points && ::LPtoDP(Handle, points, count); }

// Converts the two corners together as points and assigns rect only on success, so a failed call
// leaves the caller's rectangle as it was.
bool TDC::DPtoLP(TRect& rect) const {
    TPoint p[2] = {rect.TopLeft(), rect.BottomRight()};
    if (!DPtoLP(p, 2)) return false;
    rect = TRect(p[0], p[1]);
    return true;
}

bool TDC::LPtoDP(TRect& rect) const {
    TPoint p[2] = {rect.TopLeft(), rect.BottomRight()};
    if (!LPtoDP(p, 2)) return false;
    rect = TRect(p[0], p[1]);
    return true;
}

// ---- clipping ------------------------------------------------------------------------

int TDC::SelectClipRgn(HRGN region) { return ::SelectClipRgn(Handle, region); }
// The clip calls return a region kind, not a yes or no: NULLREGION, meaning nothing is left to
// draw in, is nonzero too, and only ERROR is 0.
int TDC::IntersectClipRect(const TRect& r) { return ::IntersectClipRect(Handle, r.left, r.top, r.right, r.bottom); }
int TDC::ExcludeClipRect(const TRect& r) { return ::ExcludeClipRect(Handle, r.left, r.top, r.right, r.bottom); }
int TDC::OffsetClipRgn(const TPoint& d) { return ::OffsetClipRgn(Handle, d.x, d.y); }
int TDC::GetClipBox(TRect& rect) const { return ::GetClipBox(Handle, &rect); }
bool TDC::PtVisible(const TPoint& p) const { return ::PtVisible(Handle, p.x, p.y); }

// ---- drawing ---------------------------------------------------------------------------

TColor TDC::SetPixel(int x, int y, const TColor& c) { return ::SetPixel(Handle, x, y, c); }
TColor TDC::GetPixel(int x, int y) const { return ::GetPixel(Handle, x, y); }
bool TDC::MoveTo(int x, int y) { return ::MoveToEx(Handle, x, y, nullptr); }
bool TDC::MoveTo(const TPoint& p, TPoint& oldPoint) { return ::MoveToEx(Handle, p.x, p.y, &oldPoint); }
bool TDC::GetCurrentPosition(TPoint& p) const { return ::GetCurrentPositionEx(Handle, &p); }
bool TDC::LineTo(int x, int y) { return ::LineTo(Handle, x, y); }
bool TDC::Rectangle(int l, int t, int r, int b) { return ::Rectangle(Handle, l, t, r, b); }
bool TDC::Ellipse(int l, int t, int r, int b) { return ::Ellipse(Handle, l, t, r, b); }
bool TDC::RoundRect(const TRect& r, const TPoint& c) {
    return ::RoundRect(Handle, r.left, r.top, r.right, r.bottom, c.x, c.y);
}
bool TDC::Polyline(const TPoint* pts, int n) { return pts && ::Polyline(Handle, pts, n); }
bool TDC::Polygon(const TPoint* pts, int n) { return pts && ::Polygon(Handle, pts, n); }
bool TDC::PolyBezier(const TPoint* pts, int n) {
    // A negative count would turn into a huge DWORD, -1 into 4294967295, so n is tested before the
    // cast.
    return pts && n > 0 && ::PolyBezier(Handle, pts, static_cast<DWORD>(n));
}
bool TDC::FillRect(const TRect& r, const TBrush& b) { return ::FillRect(Handle, &r, b.GetHandle()) != 0; }
bool TDC::FrameRect(const TRect& r, const TBrush& b) { return ::FrameRect(Handle, &r, b.GetHandle()) != 0; }
bool TDC::InvertRect(const TRect& r) { return ::InvertRect(Handle, &r); }

// ---- text ---------------------------------------------------------------------------------

namespace {
// A negative count means s is null-terminated and gets measured; otherwise the count stands and s
// needs no terminator. For "abc", -1 gives 3 and 2 gives 2. The callers deal with a null s before
// they come here.
int text_length(const char* s, int count) { return count < 0 ? static_cast<int>(std::strlen(s)) : count; }
}  // namespace

bool TDC::TextOut(int x, int y, const char* s, int count) {
    return s && ::TextOut(Handle, x, y, s, text_length(s, count));
}

bool TDC::ExtTextOut(int x, int y, UINT options, const TRect* rect, const char* s, int count, const int* dx) {
    if (!s) s = "";
    return ::ExtTextOut(Handle, x, y, options, rect, s, static_cast<UINT>(text_length(s, count)), dx);
}

TSize TDC::TabbedTextOut(const TPoint& p, const char* s, int count, int numPositions, const int* positions,
                         int tabOrigin) {
    if (!s) return TSize();
    LONG ext = ::TabbedTextOut(Handle, p.x, p.y, s, text_length(s, count), numPositions, positions, tabOrigin);
    // GDI packs the extent into one value, width in the low word and height in the high word:
    // 0x00100040 means 64 wide and 16 high.
    return TSize(LOWORD(static_cast<DWORD>(ext)), HIWORD(static_cast<DWORD>(ext)));
}

int TDC::DrawText(const char* s, int count, const TRect& rect, UINT format) {
    if (!s) return 0;
    // DrawText may write to the rectangle, for instance with DT_CALCRECT, so it gets a copy. The
    // caller sees the returned height but not an adjusted rectangle.
    RECT r = rect;
    return ::DrawText(Handle, s, text_length(s, count), &r, format);
}

bool TDC::GetTextMetrics(TEXTMETRIC& tm) const { return ::GetTextMetrics(Handle, &tm); }

TSize TDC::GetTextExtent(const char* s, int count) const {
    TSize size;
    if (s) ::GetTextExtentPoint32(Handle, s, text_length(s, count), &size);
    return size;
}

// ---- block transfers ------------------------------------------------------------------------

bool TDC::BitBlt(int x, int y, int w, int h, const TDC& src, int sx, int sy, DWORD rop) {
    return ::BitBlt(Handle, x, y, w, h, src.GetHDC(), sx, sy, rop);
}

bool TDC::StretchBlt(int x, int y, int w, int h, const TDC& src, int sx, int sy, int sw, int sh, DWORD rop) {
    return ::StretchBlt(Handle, x, y, w, h, src.GetHDC(), sx, sy, sw, sh, rop);
}

bool TDC::PatBlt(int x, int y, int w, int h, DWORD rop) { return ::PatBlt(Handle, x, y, w, h, rop); }

// ---- DIB transfers ----------------------------------------------------------------------------

int TDC::StretchDIBits(int x, int y, int w, int h, int sx, int sy, int sw, int sh, const void* bits,
                       const BITMAPINFO& info, UINT usage, DWORD rop) {
    return ::StretchDIBits(Handle, x, y, w, h, sx, sy, sw, sh, bits, &info, usage, rop);
}

int TDC::StretchDIBits(const TRect& dst, const TRect& src, const TDib& dib, DWORD rop) {
    if (!dib.IsOK()) return 0;
    return ::StretchDIBitsN(Handle, dst.left, dst.top, dst.Width(), dst.Height(), src.left, src.top, src.Width(),
                            src.Height(), dib.GetBits(), dib.SizeImage(), dib.GetInfo(), dib.Usage(), rop);
}

int TDC::SetDIBitsToDevice(const TRect& dst, const TPoint& src, UINT startScan, UINT numScans, const void* bits,
                           const BITMAPINFO& info, UINT usage) {
    // GDI takes these sizes unsigned. A rectangle whose right lies left of its left edge, say
    // width -5, would become enormous, so it is clamped to 0.
    return ::SetDIBitsToDevice(Handle, dst.left, dst.top, static_cast<DWORD>(std::max(0, dst.Width())),
                               static_cast<DWORD>(std::max(0, dst.Height())), src.x, src.y, startScan, numScans,
                               bits, &info, usage);
}

int TDC::SetDIBitsToDevice(const TRect& dst, const TPoint& src, const TDib& dib) {
    if (!dib.IsOK()) return 0;
    return SetDIBitsToDevice(dst, src, 0, static_cast<UINT>(dib.Height()), dib.GetBits(), *dib.GetInfo(),
                             dib.Usage());
}

int TDC::SetDIBits(TBitmap& bitmap, UINT start, UINT lines, const void* bits, const BITMAPINFO& info, UINT usage) {
    return ::SetDIBits(Handle, bitmap.GetHandle(), start, lines, bits, &info, usage);
}

int TDC::GetDIBits(const TBitmap& bitmap, UINT start, UINT lines, void* bits, BITMAPINFO& info, UINT usage) const {
    return ::GetDIBits(Handle, bitmap.GetHandle(), start, lines, bits, &info, usage);
}

namespace {

// Header plus room for the largest table (or the three masks).
struct ScratchInfo {
    BITMAPINFOHEADER h;
    RGBQUAD colors[256];
};

void fill_scratch(const TDib& dib, ScratchInfo& s) {
    std::memset(&s, 0, sizeof s);
    // The copy brings along the resolutions and important-colour count. The fields that describe
    // the layout are then set from the picture's own values, because a caller may have changed the
    // header in the block.
    s.h = *dib.GetInfoHeader();
    s.h.biSize = sizeof(BITMAPINFOHEADER);
    s.h.biWidth = dib.Width();
    s.h.biHeight = dib.Height();
    s.h.biPlanes = 1;
    s.h.biBitCount = static_cast<WORD>(dib.BitsPixel());
    s.h.biCompression = dib.Compression();
    s.h.biSizeImage = dib.SizeImage();
    // Masks and colour table share the place after the header, so one or the other is copied. The
    // table's size is spelled out in biClrUsed, a full 8-bit table as 256, which is also all that
    // colors can hold.
    if (const DWORD* m = dib.Masks()) {
        std::memcpy(s.colors, m, 3 * sizeof(DWORD));
    } else if (const RGBQUAD* c = dib.GetColors()) {
        s.h.biClrUsed = static_cast<DWORD>(dib.NumColors());
        std::memcpy(s.colors, c, static_cast<std::size_t>(dib.NumColors()) * sizeof(RGBQUAD));
    }
}

// The picture into a bitmap of its own size, all rows.
bool put_rows(HDC dc, HBITMAP bm, const TDib& dib) {
    ScratchInfo s;
    fill_scratch(dib, s);
    return ::SetDIBitsN(dc, bm, 0, static_cast<UINT>(dib.Height()), dib.GetBits(), dib.SizeImage(),
                        reinterpret_cast<const BITMAPINFO*>(&s), DIB_RGB_COLORS) > 0;
}

// A bitmap of the picture's size into the picture, all rows. GetDIBits may
// rewrite the header and table it is given; only the table is taken back, at
// 8 bits and less.
bool get_rows(HDC dc, HBITMAP bm, TDib& dib) {
    ScratchInfo s;
    fill_scratch(dib, s);
    if (::GetDIBits(dc, bm, 0, static_cast<UINT>(dib.Height()), dib.GetBits(), reinterpret_cast<BITMAPINFO*>(&s),
                    DIB_RGB_COLORS) <= 0)
        return false;
    // The count comes from dib, whose own header GDI was not given, so it matches what
    // fill_scratch copied in.
    if (dib.BitsPixel() <= 8 && dib.GetColors())
        std::memcpy(dib.GetColors(), s.colors, static_cast<std::size_t>(dib.NumColors()) * sizeof(RGBQUAD));
    return true;
}

// Copies the bottom-left overlap of two 32-bit pictures, row i to row i.
void copy_overlap32(TDib& dst, const TDib& src) {
    // Both pictures must be 32-bit, as the copy takes 4 bytes a pixel. With dst 100x50 and src
    // 80x60, rows 0 to 49 get 320 bytes each, and dst keeps its columns from 80 on.
    const int w = std::min(dst.Width(), src.Width());
    const int h = std::min(dst.Height(), src.Height());
    for (int i = 0; i < h; ++i) std::memcpy(dst.GetRow(i), src.GetRow(i), static_cast<std::size_t>(w) * 4);
}

// The picture's pixels as a 32-bit picture, converted by GDI through a
// bitmap of its size.
bool to_32(HDC dc, const TDib& dib, TDib& out) {
    // out must already be a 32-bit picture of dib's size, as both callers make it, because
    // get_rows asks for as many rows as out has.
    HBITMAP tmp = ::CreateCompatibleBitmap(dc, dib.Width(), dib.Height());
    if (!tmp) return false;
    bool ok = put_rows(dc, tmp, dib) && get_rows(dc, tmp, out);
    ::DeleteObject(tmp);
    return ok;
}

}  // namespace

bool TDC::SetDIBits(TBitmap& bitmap, const TDib& dib) {
    BITMAP bm{};
    if (!Handle || !dib.IsOK() || !bitmap.GetObject(bm)) return false;
    // Equal sizes need no detour: GDI converts straight from the picture's depth to the bitmap's.
    if (bm.bmWidth == dib.Width() && bm.bmHeight == dib.Height()) return put_rows(Handle, bitmap.GetHandle(), dib);

    // Different sizes: only the overlap changes, so go through the bitmap's
    // current pixels.
    TDib whole(bm.bmWidth, bm.bmHeight, 32);
    TDib part(dib.Width(), dib.Height(), 32);
    if (!whole.IsOK() || !part.IsOK()) return false;
    // All reading comes before the one write at the end, so a failure up to here returns with the
    // bitmap unchanged.
    if (!get_rows(Handle, bitmap.GetHandle(), whole) || !to_32(Handle, dib, part)) return false;
    copy_overlap32(whole, part);
    return put_rows(Handle, bitmap.GetHandle(), whole);
}

bool TDC::GetDIBits(const TBitmap& bitmap, TDib& dib) const {
    BITMAP bm{};
    if (!Handle || !dib.IsOK() || !bitmap.GetObject(bm)) return false;
    if (bm.bmWidth == dib.Width() && bm.bmHeight == dib.Height()) return get_rows(Handle, bitmap.GetHandle(), dib);

    // Different sizes: the picture keeps its pixels outside the overlap.
    TDib whole(bm.bmWidth, bm.bmHeight, 32);
    TDib mine(dib.Width(), dib.Height(), 32);
    if (!whole.IsOK() || !mine.IsOK()) return false;
    if (!get_rows(Handle, bitmap.GetHandle(), whole) || !to_32(Handle, dib, mine)) return false;
    // The reverse of SetDIBits: the bitmap's pixels go over the 32-bit copy of the picture, so
    // what dib shows beyond the bitmap's edges survives.
    copy_overlap32(mine, whole);
    // mine is 32-bit while dib may have another depth and a colour table, so the result passes
    // through a bitmap of dib's size and GDI converts it back. Until that last get_rows, dib is
    // unchanged.
    HBITMAP tmp = ::CreateCompatibleBitmap(Handle, dib.Width(), dib.Height());
    if (!tmp) return false;
    bool ok = put_rows(Handle, tmp, mine) && get_rows(Handle, tmp, dib);
    ::DeleteObject(tmp);
    return ok;
}
