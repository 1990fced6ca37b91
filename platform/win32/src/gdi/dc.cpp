// Device contexts: kinds, state, selection, SaveDC/RestoreDC, mapping modes,
// device capabilities, regions and clipping.
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QThread>
#include <cmath>
#include <cstring>
#include <mutex>

#include "gdi/gdi_internal.h"
#include "win32/services.h"

namespace win32::gdi {
namespace {

// Resets every field to its DcState default, then fills the handles that have a stock object. The
// bitmap stays at its default here because new_dc gives one to memory DCs only.
void init_state(DcState& st) {
    st = DcState{};
    st.pen = GetStockObject(BLACK_PEN);
    st.brush = GetStockObject(WHITE_BRUSH);
    st.font = GetStockObject(SYSTEM_FONT);
    st.palette = GetStockObject(DEFAULT_PALETTE);
}

// Adjusts the object's count of selections. It is a count and not a flag because one pen can be
// current in several DCs and in saved states at once. A handle that finds no object is skipped, so
// a state without a bitmap can be passed through.
void mark(HGDIOBJ h, int delta) {
    if (auto o = find_object(h)) o->selected += delta;
}
// Applies one delta to the five handles of a state. Each DcState held by a DC, current or saved,
// must be counted once with +1 and released once with -1; SaveDC, RestoreDC and DeleteDC keep that
// balance.
void mark_state(const DcState& st, int delta) {
    mark(st.pen, delta);
    mark(st.brush, delta);
    mark(st.font, delta);
    mark(st.palette, delta);
    mark(st.bitmap, delta);
}

// The state must be complete, with the stock bitmap of a memory DC in place, before mark_state
// counts it. Otherwise the later -1 in DeleteDC would hit a handle that was never counted.
HDC new_dc(DcKind kind) {
    auto dc = std::make_shared<Dc>();
    dc->type = kind == DcKind::memory ? OBJ_MEMDC : OBJ_DC;
    dc->kind = kind;
    init_state(dc->st);
    if (kind == DcKind::memory) dc->st.bitmap = stock_bitmap();
    mark_state(dc->st, +1);
    return static_cast<HDC>(add_object(dc));
}

// Guards the service pointer below, not the work of the service: capture_screen copies the pointer
// under the lock and calls capture after releasing it.
std::mutex g_capture_mu;
// Null means that capture_screen reads the screen through Qt.
ScreenCaptureService* g_capture_service = nullptr;

}  // namespace

// Gives the pixels that drawing on this DC reaches: the selected bitmap for a memory DC, the
// attached image for the other kinds. Without a usable target the result is a default Surface, so
// callers see an empty area instead of an error.
Surface dc_surface(Dc& dc) {
    if (dc.kind == DcKind::memory) {
        if (auto bm = find_bitmap(dc.st.bitmap)) return bitmap_surface(*bm);
        return {};
    }
    Surface s;
    // Only Format_RGB32 images are exposed, since the surface passes on raw bits with no format of
    // its own set here. An image in another format gives the same empty surface as no image.
    if (dc.image && !dc.image->isNull() && dc.image->format() == QImage::Format_RGB32) {
        s.bits = dc.image->bits();
        s.width = dc.image->width();
        s.height = dc.image->height();
        s.stride = dc.image->bytesPerLine();
    }
    return s;
}

// Computes the effective clip in device coordinates: surface bounds, then the application's clip,
// then the system clip. An unset optional puts no limit on drawing, while a set but empty region
// shuts out everything.
QRegion dc_clip(Dc& dc, const Surface& s) {
    QRegion r(0, 0, s.width, s.height);
    if (dc.st.clip) r &= *dc.st.clip;
    if (dc.system_clip) r &= *dc.system_clip;
    return r;
}

// Reports a drawn device rectangle to the owner's callback, cut to the surface first. Nothing is
// reported when the part on the surface is empty.
void dc_changed(Dc& dc, const QRect& r) {
    if (!dc.opts.changed || r.isEmpty()) return;
    Surface s = dc_surface(dc);
    QRect c = r & QRect(0, 0, s.width, s.height);
    if (c.isEmpty()) return;
    // QRect's right and bottom are the last pixels inside, RECT's are one past them. A QRect at 10
    // with width 5 has right() 14 and is reported with right 15.
    dc.opts.changed(RECT{c.left(), c.top(), c.right() + 1, c.bottom() + 1});
}

// Halves go upward for both signs: 2.5 gives 3 and -2.5 gives -2. Rounding therefore does not
// change direction at zero, as std::round would.
static long round_half(double v) { return long(std::floor(v + 0.5)); }

// Device pixels per logical unit, negative when the axis is flipped. MM_TEXT is 1 by definition,
// and a zero window extent also gives 1 to avoid dividing by zero.
double scale_x(const DcState& st) {
    if (st.map_mode == MM_TEXT || st.win_ext.cx == 0) return 1.0;
    return double(st.view_ext.cx) / double(st.win_ext.cx);
}
double scale_y(const DcState& st) {
    if (st.map_mode == MM_TEXT || st.win_ext.cy == 0) return 1.0;
    return double(st.view_ext.cy) / double(st.win_ext.cy);
}

// Subtracts the window origin, scales, then adds the viewport origin. In MM_LOENGLISH with both
// origins at 0, the extents 100 and 96/-96 turn logical (50, 100) into device (48, -96).
QPoint to_device(const DcState& st, int x, int y) {
    if (st.map_mode == MM_TEXT)
        return QPoint(x - st.win_org.x + st.view_org.x, y - st.win_org.y + st.view_org.y);
    const double dx = (double(x) - st.win_org.x) * scale_x(st) + st.view_org.x;
    const double dy = (double(y) - st.win_org.y) * scale_y(st) + st.view_org.y;
    return QPoint(int(round_half(dx)), int(round_half(dy)));
}
QPoint to_logical(const DcState& st, int x, int y) {
    // MM_TEXT stays in integers, as in to_device, so the two functions are exact inverses there.
    // In the scaled modes rounding can make a round trip miss by some units.
    if (st.map_mode == MM_TEXT)
        return QPoint(x - st.view_org.x + st.win_org.x, y - st.view_org.y + st.win_org.y);
    const double sx = scale_x(st), sy = scale_y(st);
    // The scale can be 0 although set_extent refuses zero extents, because isotropic_fix may round
    // a small viewport extent down to 0. Dividing by 1 then avoids an infinite value that would
    // not fit an int.
    const double lx = (double(x) - st.view_org.x) / (sx == 0 ? 1 : sx) + st.win_org.x;
    const double ly = (double(y) - st.view_org.y) / (sy == 0 ? 1 : sy) + st.win_org.y;
    return QPoint(int(round_half(lx)), int(round_half(ly)));
}
// Maps two corners and sorts them afterwards, because a negative scale swaps the sides. The right
// and bottom edges are exclusive, hence the -1 for QRect; equal corners give an empty rectangle.
QRect device_rect(const DcState& st, int l, int t, int r, int b) {
    QPoint a = to_device(st, l, t), c = to_device(st, r, b);
    const int x0 = std::min(a.x(), c.x()), x1 = std::max(a.x(), c.x());
    const int y0 = std::min(a.y(), c.y()), y1 = std::max(a.y(), c.y());
    return QRect(QPoint(x0, y0), QPoint(x1 - 1, y1 - 1));
}

// Turns a COLORREF into plain RGB. With 1 in the top byte, the low 16 bits index the DC's palette,
// so 0x01000003 reads entry 3; a missing palette or an index past its end gives black. For other
// values the top byte is dropped.
COLORREF resolve_color(Dc& dc, COLORREF c) {
    if ((c >> 24) == 1) {  // PALETTEINDEX
        auto p = find<Palette>(dc.st.palette, OBJ_PAL);
        const unsigned i = c & 0xFFFF;
        if (!p || i >= p->entries.size()) return 0;
        const PALETTEENTRY& e = p->entries[i];
        return RGB(e.peRed, e.peGreen, e.peBlue);
    }
    return c & 0xFFFFFF;
}

// ---- internal interface ------------------------------------------------------------

HDC create_image_dc(QImage* image, const ImageDcOptions& options) {
    // A memory DC draws on its selected bitmap and ignores the attached image, so a request for
    // that kind is created as an image DC instead.
    HDC h = new_dc(options.kind == DcKind::memory ? DcKind::image : options.kind);
    if (auto dc = find_dc(h)) {
        dc->image = image;
        dc->opts = options;
        if (dc->kind == DcKind::memory) dc->kind = DcKind::image;
    }
    return h;
}
// Replaces the attached image, or detaches it when null. The DC keeps the pointer and not a copy,
// so the image must stay alive while it is attached. Memory DCs are refused because dc_surface
// would not look at it.
bool set_dc_image(HDC hdc, QImage* image) {
    auto dc = find_dc(hdc);
    if (!dc || dc->kind == DcKind::memory) return false;
    dc->image = image;
    return true;
}
bool set_dc_options(HDC hdc, const ImageDcOptions& options) {
    auto dc = find_dc(hdc);
    if (!dc) return false;
    // The kind is fixed at creation, as it decides where the pixels come from and whether a bitmap
    // may be selected. The options are replaced whole, and the DC's own kind is then put back over
    // the one they carry.
    const DcKind k = dc->kind;
    dc->opts = options;
    dc->opts.kind = k;
    return true;
}
// Sets a limit in device coordinates that applies on top of the application's clip. It lives in
// the Dc and not in DcState, so SaveDC and RestoreDC leave it alone. A null rectangle lifts the
// limit.
bool set_dc_system_clip(HDC hdc, const RECT* rc) {
    auto dc = find_dc(hdc);
    if (!dc) return false;
    if (rc)
        dc->system_clip = QRegion(QRect(QPoint(rc->left, rc->top), QPoint(rc->right - 1, rc->bottom - 1)));
    else
        dc->system_clip.reset();
    return true;
}
bool set_dc_system_clip_region(HDC hdc, HRGN rgn) {
    auto dc = find_dc(hdc);
    if (!dc) return false;
    // The region's value is copied, so later changes to the region object do not move the system
    // clip. A handle that finds no region lifts the limit.
    if (auto r = find<Region>(rgn, OBJ_REGION))
        dc->system_clip = r->rgn;
    else
        dc->system_clip.reset();
    return true;
}
// A bad handle reports memory, so that answer alone does not prove that the DC exists.
DcKind dc_kind(HDC hdc) {
    auto dc = find_dc(hdc);
    return dc ? dc->kind : DcKind::memory;
}
HDC create_screen_dc() { return new_dc(DcKind::screen); }
}  // namespace win32::gdi

// Installs a service, or removes it when null, and returns the previous one so that a caller can
// put it back. Ownership does not pass: the old service is not deleted here.
win32::ScreenCaptureService* win32::set_screen_capture_service(ScreenCaptureService* service) {
    std::lock_guard lock(gdi::g_capture_mu);
    ScreenCaptureService* old = gdi::g_capture_service;
    gdi::g_capture_service = service;
    return old;
}

namespace win32::gdi {
namespace {
void (*g_screen_settle)() = nullptr;
}  // namespace

void set_screen_settle(void (*settle)()) { g_screen_settle = settle; }

// Fills out with an RGB32 image of the area, from the installed service if there is one and
// otherwise from the primary screen through Qt. When it returns false, out has not been touched.
bool capture_screen(const RECT& area, QImage* out) {
    ScreenCaptureService* service;
    {
        std::lock_guard lock(g_capture_mu);
        service = g_capture_service;
    }
    const int w = area.right - area.left, h = area.bottom - area.top;
    if (service) {
        std::vector<std::uint32_t> pixels;
        // A failing service ends the capture; there is no second try through Qt. The size check
        // comes before the copy because the loop reads w * h pixels, row after row without
        // padding; surplus pixels are ignored.
        if (w <= 0 || h <= 0 || !service->capture(area, pixels) ||
            pixels.size() < static_cast<std::size_t>(w) * static_cast<std::size_t>(h))
            return false;
        QImage img(w, h, QImage::Format_RGB32);
        if (img.isNull()) return false;
        for (int y = 0; y < h; ++y) {
            auto* row = reinterpret_cast<QRgb*>(img.scanLine(y));
            // Format_RGB32 expects 0xFF in the top byte, so it is forced on whatever the service
            // delivered there.
            for (int x = 0; x < w; ++x) row[x] = 0xFF000000u | pixels[std::size_t(y) * std::size_t(w) + std::size_t(x)];
        }
        *out = std::move(img);
        return true;
    }
    // Screens need a QGuiApplication. The cast also fails when there is no application object, or
    // only a QCoreApplication.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return false;
    // Offscreen there is no screen to read: a grab would give made-up pixels.
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal")) return false;
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return false;
    // A menu that just closed, and what it covered, reach the screen first:
    // Windows restores the pixels under a menu as it closes.
    if (g_screen_settle && QThread::currentThread() == QCoreApplication::instance()->thread()) g_screen_settle();
    QPixmap pm = screen->grabWindow(0, area.left, area.top, area.right - area.left, area.bottom - area.top);
    if (pm.isNull()) return false;
    *out = pm.toImage().convertToFormat(QImage::Format_RGB32);
    return true;
}

}  // namespace win32::gdi

using namespace win32::gdi;

HDC CreateCompatibleDC(HDC) { return new_dc(DcKind::memory); }

// Accepts a null driver or "DISPLAY" in any letter case, and both give a screen DC. Other driver
// names fail; the remaining arguments are ignored.
HDC CreateDC(LPCSTR driver, LPCSTR, LPCSTR, const void*) {
    if (driver && strcasecmp(driver, "DISPLAY") != 0) return nullptr;
    return new_dc(DcKind::screen);
}

BOOL DeleteDC(HDC hdc) {
    auto dc = find_dc(hdc);
    if (!dc) return FALSE;
    // The current state and the saved ones each hold their own counts, so all of them are released
    // before the object goes. Skipping the saved ones would leave bitmaps marked as selected, and
    // SelectObject would refuse them in other DCs.
    mark_state(dc->st, -1);
    for (const DcState& saved : dc->saved) mark_state(saved, -1);
    dc->st = DcState{};
    dc->saved.clear();
    return remove_object(hdc) ? TRUE : FALSE;
}

// Pushes a copy of the current state and returns the new depth, which is also the 1-based level
// RestoreDC takes. The first save returns 1.
int SaveDC(HDC hdc) {
    auto dc = find_dc(hdc);
    if (!dc) return 0;
    dc->saved.push_back(dc->st);
    mark_state(dc->st, +1);  // saved states keep their objects selected
    return int(dc->saved.size());
}

BOOL RestoreDC(HDC hdc, int level) {
    auto dc = find_dc(hdc);
    if (!dc) return FALSE;
    const int n = int(dc->saved.size());
    // Positive levels count from the bottom, negative ones back from the top. With three saved
    // states, -1 gives index 2 and 1 gives index 0; level 0 gives index -1 and is rejected.
    const int idx = level < 0 ? n + level : level - 1;  // index of the state to restore
    if (idx < 0 || idx >= n) return FALSE;
    mark_state(dc->st, -1);
    // The restored state brings its own counts along, so it is not marked again. Only the replaced
    // current state and the saved states above idx are released, and the resize then drops idx
    // itself together with those above it.
    dc->st = dc->saved[std::size_t(idx)];
    for (int i = idx + 1; i < n; ++i) mark_state(dc->saved[std::size_t(i)], -1);
    dc->saved.resize(std::size_t(idx));
    return TRUE;
}

int GetDeviceCaps(HDC hdc, int index) {
    auto dc = find_dc(hdc);
    if (!dc) return 0;
    const auto& o = dc->opts;
    int w = 0, h = 0;
    // Screen and memory DCs report the size of the screen, even if the memory DC's bitmap is
    // smaller. Other kinds use the resolution from their options, then the image size, then 0.
    if (dc->kind == DcKind::screen || dc->kind == DcKind::memory) {
        const auto si = win32::screen_info();
        w = si.width;
        h = si.height;
    } else {
        w = o.horzres ? o.horzres : (dc->image ? dc->image->width() : 0);
        h = o.vertres ? o.vertres : (dc->image ? dc->image->height() : 0);
    }
    const int lx = o.logpixels_x > 0 ? o.logpixels_x : 96, ly = o.logpixels_y > 0 ? o.logpixels_y : 96;
    const bool printer = dc->kind == DcKind::printer || dc->kind == DcKind::preview;
    switch (index) {
    case DRIVERVERSION: return 0x400;
    case TECHNOLOGY: return printer ? DT_RASPRINTER : DT_RASDISPLAY;
    case HORZRES: return w;
    case VERTRES: return h;
    // Without an explicit size, pixels become millimetres at 25.4 mm per inch, kept in integers by
    // scaling both factors by ten. At 96 dpi, 1920 pixels give 1920 * 254 / 960 = 508 mm.
    case HORZSIZE: return o.horzsize_mm ? o.horzsize_mm : MulDiv(w, 254, lx * 10);
    case VERTSIZE: return o.vertsize_mm ? o.vertsize_mm : MulDiv(h, 254, ly * 10);
    case BITSPIXEL: return 32;
    case PLANES: return 1;
    case NUMCOLORS: return -1;
    case NUMBRUSHES:
    case NUMPENS: return -1;
    case NUMFONTS: return 0;
    case ASPECTX:
    case ASPECTY: return 36;
    // The diagonal of a 36 by 36 pixel, about 50.9, rounded.
    case ASPECTXY: return 51;
    case LOGPIXELSX: return lx;
    case LOGPIXELSY: return ly;
    case SIZEPALETTE:
    case NUMRESERVED: return 0;
    case COLORRES: return 24;
    case RASTERCAPS:
        return RC_BITBLT | RC_BITMAP64 | RC_DI_BITMAP | RC_DIBTODEV | RC_BIGFONT | RC_STRETCHBLT | RC_FLOODFILL |
               RC_STRETCHDIB;
    // Printer and preview DCs fall back to the printable size when no paper size is given. Display
    // kinds return 0 unless the options set a value.
    case PHYSICALWIDTH: return o.physical_width ? o.physical_width : (printer ? w : 0);
    case PHYSICALHEIGHT: return o.physical_height ? o.physical_height : (printer ? h : 0);
    case PHYSICALOFFSETX: return printer ? o.physical_offset_x : 0;
    case PHYSICALOFFSETY: return printer ? o.physical_offset_y : 0;
    default: return 0;
    }
}

// Picks the state slot from the object's type, swaps the handle in and returns the old one.
// Palettes fall to the default case and fail here, as they go through SelectPalette. Regions have
// no slot and return a region code instead of a handle.
HGDIOBJ SelectObject(HDC hdc, HGDIOBJ obj) {
    auto dc = find_dc(hdc);
    auto o = find_object(obj);
    if (!dc || !o) return nullptr;
    HGDIOBJ* slot = nullptr;
    switch (o->type) {
    case OBJ_PEN: slot = &dc->st.pen; break;
    case OBJ_BRUSH: slot = &dc->st.brush; break;
    case OBJ_FONT: slot = &dc->st.font; break;
    case OBJ_BITMAP: {
        if (dc->kind != DcKind::memory) return nullptr;
        if (dc->st.bitmap == obj) return obj;
        // A bitmap can be selected into one memory DC at a time.
        if (o->selected > 0 && !o->stock) {
            // The count does not tell who holds the bitmap. After SaveDC and a switch to another
            // bitmap, the first is still counted through the saved state, and this DC may select
            // it again. If no saved state of this DC has it, another DC holds it.
            bool mine = false;
            for (const auto& s : dc->saved) mine |= s.bitmap == obj;
            if (!mine) return nullptr;
        }
        slot = &dc->st.bitmap;
        break;
    }
    case OBJ_REGION: {
        // The clip takes a copy of the region, so the region is not counted as selected and may be
        // changed or deleted afterwards.
        const int r = SelectClipRgn(hdc, static_cast<HRGN>(obj));
        return reinterpret_cast<HGDIOBJ>(static_cast<std::intptr_t>(r));
    }
    default: return nullptr;
    }
    HGDIOBJ old = *slot;
    // Selecting the current object again must leave the counts as they are, since the state still
    // holds it only once.
    if (old == obj) return old;
    o->selected += 1;
    mark(old, -1);
    *slot = obj;
    return old;
}

// Works like SelectObject for the palette slot, with the same exchange of counts. The last
// argument has no effect.
HPALETTE SelectPalette(HDC hdc, HPALETTE pal, BOOL) {
    auto dc = find_dc(hdc);
    auto p = find<Palette>(pal, OBJ_PAL);
    if (!dc || !p) return nullptr;
    HGDIOBJ old = dc->st.palette;
    if (old != pal) {
        p->selected += 1;
        mark(old, -1);
        dc->st.palette = pal;
    }
    return static_cast<HPALETTE>(old);
}
UINT RealizePalette(HDC) { return 0; }
BOOL UpdateColors(HDC) { return TRUE; }
COLORREF GetNearestColor(HDC hdc, COLORREF c) {
    auto dc = find_dc(hdc);
    if (!dc) return CLR_INVALID;
    return resolve_color(*dc, c);
}

HGDIOBJ GetCurrentObject(HDC hdc, UINT type) {
    auto dc = find_dc(hdc);
    if (!dc) return nullptr;
    switch (type) {
    case OBJ_PEN: return dc->st.pen;
    case OBJ_BRUSH: return dc->st.brush;
    case OBJ_FONT: return dc->st.font;
    case OBJ_PAL: return dc->st.palette;
    case OBJ_BITMAP: return dc->st.bitmap;
    default: return nullptr;
    }
}

// ---- simple state -----------------------------------------------------------------

// The DC's `field` becomes `v` when `valid`: the old value, or `bad` for a bad
// DC or value.
template <class T>
static T swap_field(HDC hdc, T DcState::*field, T v, bool valid, T bad) {
    // After the swap, v holds the old value, which is the return value. An invalid value leaves
    // the field unchanged and returns bad, the same result as for a bad DC.
    auto dc = find_dc(hdc);
    if (!dc || !valid) return bad;
    std::swap(dc->st.*field, v);
    return v;
}
template <class T>
static T get_field(HDC hdc, T DcState::*field, T bad) {
    auto dc = find_dc(hdc);
    return dc ? dc->st.*field : bad;
}
// The ...Ex form: the old value through `old` (if given), TRUE unless the DC is bad.
template <class T>
static BOOL set_field_ex(HDC hdc, T DcState::*field, T v, T* old) {
    auto dc = find_dc(hdc);
    if (!dc) return FALSE;
    if (old) *old = dc->st.*field;
    dc->st.*field = v;
    return TRUE;
}
template <class T>
static BOOL get_field_ex(HDC hdc, T DcState::*field, T* out) {
    auto dc = find_dc(hdc);
    if (!dc || !out) return FALSE;
    *out = dc->st.*field;
    return TRUE;
}

COLORREF SetTextColor(HDC hdc, COLORREF c) { return swap_field(hdc, &DcState::text, c, true, CLR_INVALID); }
COLORREF GetTextColor(HDC hdc) { return get_field(hdc, &DcState::text, CLR_INVALID); }
COLORREF SetBkColor(HDC hdc, COLORREF c) { return swap_field(hdc, &DcState::bk, c, true, CLR_INVALID); }
COLORREF GetBkColor(HDC hdc) { return get_field(hdc, &DcState::bk, CLR_INVALID); }
UINT SetTextAlign(HDC hdc, UINT a) { return swap_field(hdc, &DcState::align, a, true, UINT(GDI_ERROR)); }
UINT GetTextAlign(HDC hdc) { return get_field(hdc, &DcState::align, UINT(GDI_ERROR)); }
// Zero and negative spacing are valid old values, so failure is reported as 0x80000000.
int SetTextCharacterExtra(HDC hdc, int e) { return swap_field(hdc, &DcState::char_extra, e, true, int(0x80000000)); }
int GetTextCharacterExtra(HDC hdc) { return get_field(hdc, &DcState::char_extra, int(0x80000000)); }
int SetBkMode(HDC hdc, int mode) {
    return swap_field(hdc, &DcState::bk_mode, mode, mode == OPAQUE || mode == TRANSPARENT, 0);
}
int GetBkMode(HDC hdc) { return get_field(hdc, &DcState::bk_mode, 0); }
int SetROP2(HDC hdc, int mode) { return swap_field(hdc, &DcState::rop2, mode, mode >= R2_BLACK && mode <= R2_WHITE, 0); }
int GetROP2(HDC hdc) { return get_field(hdc, &DcState::rop2, 0); }
int SetPolyFillMode(HDC hdc, int mode) {
    return swap_field(hdc, &DcState::fill_mode, mode, mode == ALTERNATE || mode == WINDING, 0);
}
int GetPolyFillMode(HDC hdc) { return get_field(hdc, &DcState::fill_mode, 0); }
int SetStretchBltMode(HDC hdc, int mode) {
    return swap_field(hdc, &DcState::stretch_mode, mode, mode >= BLACKONWHITE && mode <= HALFTONE, 0);
}
int GetStretchBltMode(HDC hdc) { return get_field(hdc, &DcState::stretch_mode, 0); }
BOOL SetBrushOrgEx(HDC hdc, int x, int y, LPPOINT old) { return set_field_ex(hdc, &DcState::brush_org, POINT{x, y}, old); }
BOOL MoveToEx(HDC hdc, int x, int y, LPPOINT old) {
    auto dc = find_dc(hdc);
    RecordScope rec(dc.get(), "MoveTo");
    if (rec.on()) {
        // The recorder gets the point in logical units and in device pixels, mapped with the state
        // in force at this call.
        const POINT to{x, y};
        const QPoint d = to_device(dc->st, x, y);
        rec.set_points(&to, 1, {d});
    }
    return set_field_ex(hdc, &DcState::cur, POINT{x, y}, old);
}
BOOL GetCurrentPositionEx(HDC hdc, LPPOINT pt) { return get_field_ex(hdc, &DcState::cur, pt); }

// ---- mapping modes --------------------------------------------------------------

// Fixed modes: logical units per inch at 96 device pixels per inch, y upward.
static void fixed_extents(DcState& st, int mode) {
    int units = 0;
    switch (mode) {
    case MM_LOMETRIC: units = 254; break;
    case MM_HIMETRIC: units = 2540; break;
    case MM_LOENGLISH: units = 100; break;
    case MM_HIENGLISH: units = 1000; break;
    case MM_TWIPS: units = 1440; break;
    default: return;
    }
    // The viewport's negative height turns y upward. In MM_TWIPS, 1440 units span 96 pixels, so 15
    // twips make one pixel.
    st.win_ext = SIZE{units, units};
    st.view_ext = SIZE{96, -96};
}

// Does nothing outside MM_ISOTROPIC. Only the viewport extent changes: with a window of 100 by 100
// and a viewport of 200 by 100 the scales are 2 and 1, so the width shrinks to 100.
static void isotropic_fix(DcState& st) {
    if (st.map_mode != MM_ISOTROPIC || st.win_ext.cx == 0 || st.win_ext.cy == 0) return;
    // Shrink one viewport extent (keeping its sign) so that a logical unit is
    // as wide as it is high.
    const double sx = std::fabs(double(st.view_ext.cx) / st.win_ext.cx);
    const double sy = std::fabs(double(st.view_ext.cy) / st.win_ext.cy);
    if (sx > sy) {
        const LONG v = LONG(round_half(std::fabs(double(st.win_ext.cx)) * sy));
        st.view_ext.cx = st.view_ext.cx < 0 ? -v : v;
    } else if (sy > sx) {
        const LONG v = LONG(round_half(std::fabs(double(st.win_ext.cy)) * sx));
        st.view_ext.cy = st.view_ext.cy < 0 ? -v : v;
    }
}

int SetMapMode(HDC hdc, int mode) {
    auto dc = find_dc(hdc);
    if (!dc || mode < MM_TEXT || mode > MM_ANISOTROPIC) return 0;
    DcState& st = dc->st;
    const int old = st.map_mode;
    st.map_mode = mode;
    if (mode == MM_TEXT) {
        st.win_ext = SIZE{1, 1};
        st.view_ext = SIZE{1, 1};
    } else if (mode == MM_ISOTROPIC || mode == MM_ANISOTROPIC) {
        // Coming from a fixed mode, the extents of that mode are kept as the starting point,
        // including the upward y axis.
        if (old == MM_TEXT) {  // switching from MM_TEXT starts from the fixed isotropic extents
            st.win_ext = SIZE{1, 1};
            st.view_ext = SIZE{1, 1};
        }
        isotropic_fix(st);
    } else {
        // Only the extents are replaced. The window and viewport origins survive every change of
        // mode.
        fixed_extents(st, mode);
    }
    return old;
}
int GetMapMode(HDC hdc) { return get_field(hdc, &DcState::map_mode, 0); }

static BOOL offset_origin(HDC hdc, POINT DcState::*org, int dx, int dy, LPPOINT old) {
    auto dc = find_dc(hdc);
    if (!dc) return FALSE;
    POINT& o = dc->st.*org;
    if (old) *old = o;
    o.x += dx;
    o.y += dy;
    return TRUE;
}
// Extents change only in the scalable modes, and never to 0.
static BOOL set_extent(HDC hdc, SIZE DcState::*ext, int x, int y, LPSIZE old) {
    auto dc = find_dc(hdc);
    if (!dc) return FALSE;
    // The old extent is handed out before the checks, so the caller gets it even if the mode
    // ignores the change or a zero is refused.
    if (old) *old = dc->st.*ext;
    if (dc->st.map_mode != MM_ISOTROPIC && dc->st.map_mode != MM_ANISOTROPIC) return TRUE;
    if (x == 0 || y == 0) return FALSE;
    dc->st.*ext = SIZE{x, y};
    isotropic_fix(dc->st);
    return TRUE;
}
// Multiplies each extent by its fraction, with MulDiv rounding the result, and leaves the mode
// rules to set_extent. An extent that rounds to 0 is refused there. The old value is stored here,
// so null is passed on.
static BOOL scale_extent(HDC hdc, SIZE DcState::*ext, int xn, int xd, int yn, int yd, LPSIZE old) {
    auto dc = find_dc(hdc);
    if (!dc || xd == 0 || yd == 0) return FALSE;
    const SIZE e = dc->st.*ext;
    if (old) *old = e;
    return set_extent(hdc, ext, MulDiv(e.cx, xn, xd), MulDiv(e.cy, yn, yd), nullptr);
}

BOOL SetWindowOrgEx(HDC hdc, int x, int y, LPPOINT old) { return set_field_ex(hdc, &DcState::win_org, POINT{x, y}, old); }
BOOL SetViewportOrgEx(HDC hdc, int x, int y, LPPOINT old) {
    return set_field_ex(hdc, &DcState::view_org, POINT{x, y}, old);
}
BOOL OffsetWindowOrgEx(HDC hdc, int dx, int dy, LPPOINT old) { return offset_origin(hdc, &DcState::win_org, dx, dy, old); }
BOOL OffsetViewportOrgEx(HDC hdc, int dx, int dy, LPPOINT old) {
    return offset_origin(hdc, &DcState::view_org, dx, dy, old);
}
BOOL SetWindowExtEx(HDC hdc, int x, int y, LPSIZE old) { return set_extent(hdc, &DcState::win_ext, x, y, old); }
BOOL SetViewportExtEx(HDC hdc, int x, int y, LPSIZE old) { return set_extent(hdc, &DcState::view_ext, x, y, old); }
BOOL ScaleWindowExtEx(HDC hdc, int xn, int xd, int yn, int yd, LPSIZE old) {
    return scale_extent(hdc, &DcState::win_ext, xn, xd, yn, yd, old);
}
BOOL ScaleViewportExtEx(HDC hdc, int xn, int xd, int yn, int yd, LPSIZE old) {
    return scale_extent(hdc, &DcState::view_ext, xn, xd, yn, yd, old);
}
BOOL GetWindowOrgEx(HDC hdc, LPPOINT p) { return get_field_ex(hdc, &DcState::win_org, p); }
BOOL GetViewportOrgEx(HDC hdc, LPPOINT p) { return get_field_ex(hdc, &DcState::view_org, p); }
BOOL GetWindowExtEx(HDC hdc, LPSIZE s) { return get_field_ex(hdc, &DcState::win_ext, s); }
BOOL GetViewportExtEx(HDC hdc, LPSIZE s) { return get_field_ex(hdc, &DcState::view_ext, s); }

// Converts the points in place with to_device or to_logical. A count of 0 succeeds even with a
// null array; a negative count fails before anything is written.
static BOOL map_points(HDC hdc, LPPOINT pts, int n, QPoint (*map)(const DcState&, int, int)) {
    auto dc = find_dc(hdc);
    if (!dc || (!pts && n > 0) || n < 0) return FALSE;
    for (int i = 0; i < n; ++i) {
        const QPoint q = map(dc->st, pts[i].x, pts[i].y);
        pts[i] = POINT{q.x(), q.y()};
    }
    return TRUE;
}
BOOL DPtoLP(HDC hdc, LPPOINT pts, int n) { return map_points(hdc, pts, n, to_logical); }
BOOL LPtoDP(HDC hdc, LPPOINT pts, int n) { return map_points(hdc, pts, n, to_device); }

// ---- regions ------------------------------------------------------------------------

static HRGN new_region(const QRegion& r) {
    auto o = std::make_shared<Region>();
    o->type = OBJ_REGION;
    o->rgn = r;
    return static_cast<HRGN>(add_object(o));
}
// Sorts the corners and turns exclusive right and bottom edges into QRect's inclusive ones. Left
// 10 and right 5 become columns 5 to 9; equal sides give an empty rectangle.
static QRect half_open(int l, int t, int r, int b) {
    if (l > r) std::swap(l, r);
    if (t > b) std::swap(t, b);
    return QRect(QPoint(l, t), QPoint(r - 1, b - 1));
}
static int region_kind(const QRegion& r) {
    if (r.isEmpty()) return NULLREGION;
    return r.rectCount() == 1 ? SIMPLEREGION : COMPLEXREGION;
}
HRGN CreateRectRgn(int l, int t, int r, int b) { return new_region(QRegion(half_open(l, t, r, b))); }
HRGN CreateRectRgnIndirect(const RECT* rc) {
    return rc ? CreateRectRgn(rc->left, rc->top, rc->right, rc->bottom) : nullptr;
}
HRGN CreateEllipticRgn(int l, int t, int r, int b) {
    QRect q = half_open(l, t, r, b);
    return new_region(q.isEmpty() ? QRegion() : QRegion(q, QRegion::Ellipse));
}
HRGN CreateEllipticRgnIndirect(const RECT* rc) {
    return rc ? CreateEllipticRgn(rc->left, rc->top, rc->right, rc->bottom) : nullptr;
}
HRGN CreatePolygonRgn(const POINT* pts, int n, int mode) {
    // Too few points still give a valid handle, to an empty region, and not a null one.
    if (!pts || n < 3) return new_region(QRegion());
    QPolygon poly;
    for (int i = 0; i < n; ++i) poly << QPoint(pts[i].x, pts[i].y);
    // Modes other than WINDING use the alternate rule.
    return new_region(QRegion(poly, mode == WINDING ? Qt::WindingFill : Qt::OddEvenFill));
}
BOOL SetRectRgn(HRGN rgn, int l, int t, int r, int b) {
    auto o = find<Region>(rgn, OBJ_REGION);
    if (!o) return FALSE;
    o->rgn = QRegion(half_open(l, t, r, b));
    return TRUE;
}
// The destination must already exist, and it may be one of the sources, because each result is
// computed in full before it is assigned. RGN_COPY does not look at b. An unknown mode leaves the
// destination unchanged.
int CombineRgn(HRGN dst, HRGN a, HRGN b, int mode) {
    auto d = find<Region>(dst, OBJ_REGION);
    auto ra = find<Region>(a, OBJ_REGION);
    if (!d || !ra) return ERROR;
    if (mode == RGN_COPY) {
        d->rgn = ra->rgn;
        return region_kind(d->rgn);
    }
    auto rb = find<Region>(b, OBJ_REGION);
    if (!rb) return ERROR;
    switch (mode) {
    case RGN_AND: d->rgn = ra->rgn & rb->rgn; break;
    case RGN_OR: d->rgn = ra->rgn | rb->rgn; break;
    case RGN_XOR: d->rgn = ra->rgn ^ rb->rgn; break;
    case RGN_DIFF: d->rgn = ra->rgn - rb->rgn; break;
    default: return ERROR;
    }
    return region_kind(d->rgn);
}
int OffsetRgn(HRGN rgn, int dx, int dy) {
    auto o = find<Region>(rgn, OBJ_REGION);
    if (!o) return ERROR;
    o->rgn.translate(dx, dy);
    return region_kind(o->rgn);
}
int GetRgnBox(HRGN rgn, LPRECT rc) {
    auto o = find<Region>(rgn, OBJ_REGION);
    if (!o || !rc) return ERROR;
    QRect b = o->rgn.boundingRect();
    *rc = b.isEmpty() ? RECT{0, 0, 0, 0} : RECT{b.left(), b.top(), b.right() + 1, b.bottom() + 1};
    return region_kind(o->rgn);
}
BOOL PtInRegion(HRGN rgn, int x, int y) {
    auto o = find<Region>(rgn, OBJ_REGION);
    return o && o->rgn.contains(QPoint(x, y)) ? TRUE : FALSE;
}
BOOL RectInRegion(HRGN rgn, const RECT* rc) {
    auto o = find<Region>(rgn, OBJ_REGION);
    if (!o || !rc) return FALSE;
    QRect q = half_open(rc->left, rc->top, rc->right, rc->bottom);
    return !q.isEmpty() && o->rgn.intersects(q) ? TRUE : FALSE;
}
BOOL EqualRgn(HRGN a, HRGN b) {
    auto ra = find<Region>(a, OBJ_REGION);
    auto rb = find<Region>(b, OBJ_REGION);
    if (!ra || !rb) return FALSE;
    return ra->rgn == rb->rgn ? TRUE : FALSE;
}

// ---- clipping -------------------------------------------------------------------

int SelectClipRgn(HDC hdc, HRGN rgn) { return ExtSelectClipRgn(hdc, rgn, RGN_COPY); }

// Combines a region, given in device coordinates, with the application's clip. RGN_COPY with no
// region removes the clip, while the other modes need one and fail.
int ExtSelectClipRgn(HDC hdc, HRGN rgn, int mode) {
    auto dc = find_dc(hdc);
    if (!dc) return ERROR;
    auto r = find<Region>(rgn, OBJ_REGION);
    if (!r) {
        if (mode != RGN_COPY) return ERROR;
        dc->st.clip.reset();
        return SIMPLEREGION;
    }
    Surface s = dc_surface(*dc);
    // Stands in for an unset clip, so that the combining modes have a region to work on. It spans
    // at least 2^20 pixels each way, which lets the clip outlast a change to a larger surface.
    const QRegion all(0, 0, std::max(s.width, 1 << 20), std::max(s.height, 1 << 20));
    QRegion cur = dc->st.clip ? *dc->st.clip : all;
    switch (mode) {
    case RGN_COPY: cur = r->rgn; break;
    case RGN_AND: cur &= r->rgn; break;
    case RGN_OR: cur |= r->rgn; break;
    case RGN_XOR: cur ^= r->rgn; break;
    case RGN_DIFF: cur -= r->rgn; break;
    default: return ERROR;
    }
    dc->st.clip = cur;
    // The stored clip is not cut to the surface, but the returned kind is that of the effective
    // clip with bounds and system clip applied.
    return region_kind(dc_clip(*dc, s));
}

// Intersects the clip with a logical rectangle, or takes the rectangle out
// of it.
static int clip_to_rect(HDC hdc, int l, int t, int r, int b, bool exclude) {
    auto dc = find_dc(hdc);
    if (!dc) return ERROR;
    // The rectangle becomes device pixels now, so later changes of mapping mode or origin do not
    // move the clip.
    const QRegion q(device_rect(dc->st, l, t, r, b));
    Surface s = dc_surface(*dc);
    std::optional<QRegion>& clip = dc->st.clip;
    if (exclude) {
        // Subtraction needs something to take from. An unset clip first becomes a square reaching
        // 2^20 pixels to each side of the device origin.
        if (!clip) clip = QRegion(-(1 << 20), -(1 << 20), 1 << 21, 1 << 21);
        *clip -= q;
    } else if (clip) {
        *clip &= q;
    } else {
        clip = q;
    }
    return region_kind(dc_clip(*dc, s));
}
int IntersectClipRect(HDC hdc, int l, int t, int r, int b) { return clip_to_rect(hdc, l, t, r, b, false); }
int ExcludeClipRect(HDC hdc, int l, int t, int r, int b) { return clip_to_rect(hdc, l, t, r, b, true); }
int OffsetClipRgn(HDC hdc, int dx, int dy) {
    auto dc = find_dc(hdc);
    if (!dc) return ERROR;
    Surface s = dc_surface(*dc);
    if (dc->st.clip) {
        const double sx = scale_x(dc->st), sy = scale_y(dc->st);
        // An offset is a distance, so it is scaled but the origins are left out. In MM_LOENGLISH a
        // dy of 100 moves the clip by -96 pixels, which is up.
        dc->st.clip->translate(int(round_half(dx * sx)), int(round_half(dy * sy)));
    }
    return region_kind(dc_clip(*dc, s));
}
// Returns the bounds of the effective clip in logical units, system clip included.
int GetClipBox(HDC hdc, LPRECT rc) {
    auto dc = find_dc(hdc);
    if (!dc || !rc) return ERROR;
    Surface s = dc_surface(*dc);
    QRegion c = dc_clip(*dc, s);
    QRect b = c.boundingRect();
    if (b.isEmpty()) {
        *rc = RECT{0, 0, 0, 0};
        return NULLREGION;
    }
    // Both corners are mapped with exclusive edges and sorted afterwards, since a flipped axis
    // would otherwise give a top greater than the bottom.
    QPoint a = to_logical(dc->st, b.left(), b.top()), z = to_logical(dc->st, b.right() + 1, b.bottom() + 1);
    *rc = RECT{std::min(a.x(), z.x()), std::min(a.y(), z.y()), std::max(a.x(), z.x()), std::max(a.y(), z.y())};
    return region_kind(c);
}
// Copies only the application's clip, without surface bounds or system clip. A result of 0 means
// that no clip is set and leaves rgn untouched; -1 means a bad handle.
int GetClipRgn(HDC hdc, HRGN rgn) {
    auto dc = find_dc(hdc);
    auto r = find<Region>(rgn, OBJ_REGION);
    if (!dc || !r) return -1;
    if (!dc->st.clip) return 0;
    r->rgn = *dc->st.clip;
    return 1;
}
// Maps the logical point to a device pixel and tests it against the effective clip, so a point off
// the surface is not visible even when no clip is set.
BOOL PtVisible(HDC hdc, int x, int y) {
    auto dc = find_dc(hdc);
    if (!dc) return FALSE;
    Surface s = dc_surface(*dc);
    return dc_clip(*dc, s).contains(to_device(dc->st, x, y)) ? TRUE : FALSE;
}
