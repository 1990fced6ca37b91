// Backing images, invalid regions, WM_PAINT, window DCs, scrolling, system
// colours and rectangle helpers.
#include <QApplication>
#include <QPalette>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <map>

#include "gdi/dc_internal.h"
#include "window/wm_internal.h"

namespace win32::wm {

namespace {
// Drawing for a window goes into a backing image held in its Window, and the Qt host widget is
// then asked to show what changed. Invalidation adds to the window's update region, find_paint
// reports a non-empty region as WM_PAINT, and BeginPaint takes that region over as the clip of a
// new DC. A DC made for a window is entered both in dc_map and in the window's own list and has to
// leave both together, whether through EndPaint, ReleaseDC or release_window_dcs. Scrolling moves
// the pixels and the update region by the same distance, so that they keep matching.
struct DcInfo {
    HWND hwnd;
    bool paint;
};
std::map<HDC, DcInfo>& dc_map() {
    static std::map<HDC, DcInfo> m;
    return m;
}

// The caller owns the returned region and must delete it. An empty QRegion gives an empty region,
// not null.
HRGN region_to_hrgn(const QRegion& r) {
    HRGN out = CreateRectRgn(0, 0, 0, 0);
    for (const QRect& q : r) {
        // QRect::right() is the last pixel inside, while GDI wants the edge after it, hence left
        // plus width. A rectangle at x 10 with width 5 becomes 10 to 15, although right() says 14.
        HRGN part = CreateRectRgn(q.left(), q.top(), q.left() + q.width(), q.top() + q.height());
        CombineRgn(out, out, part, RGN_OR);
        DeleteObject(part);
    }
    return out;
}

// Builds the result row by row from horizontal runs of inside pixels. The cost grows with the area
// of the box, so a large region is slow to convert. A null handle gives an empty region.
QRegion hrgn_to_region(HRGN rgn) {
    // Regions of the layer are read back through point tests on their box.
    RECT box;
    if (!rgn || GetRgnBox(rgn, &box) == ERROR) return {};
    QRegion out;
    for (int y = box.top; y < box.bottom; ++y) {
        int start = -1;
        // x runs one step past the box, where `in` is forced to false, so that a run reaching the
        // right edge is closed too. With a box from 0 to 5 and pixels 3 and 4 inside, start is 3
        // and x = 5 adds a run of width 2.
        for (int x = box.left; x <= box.right; ++x) {
            bool in = x < box.right && PtInRegion(rgn, x, y);
            if (in && start < 0) start = x;
            if (!in && start >= 0) {
                out += QRect(start, y, x - start, 1);
                start = -1;
            }
        }
    }
    return out;
}

// The part of `area` (host coordinates) that the host itself shows: its
// child windows lie on top with their own images, which a paint of the
// parent leaves as they are.
QRegion uncovered_by_children(const HostWidget* host, const QRegion& area) {
    QRegion out = area;
    for (const QObject* o : host->children()) {
        const auto* child = dynamic_cast<const HostWidget*>(o);
        // A child's geometry is given in the coordinates of its parent widget, the same ones
        // `area` uses, so it can be subtracted directly. Hidden children cover nothing.
        if (child && child->isVisible()) out -= child->geometry();
        if (out.isEmpty()) break;
    }
    return out;
}

// Makes a DC that draws into the window's image and registers it. `paint` marks the DCs of
// BeginPaint, and `window_dc` moves the origin to the outer corner of the window.
HDC make_dc(Window* w, bool paint, bool window_dc) {
    gdi::ImageDcOptions o;
    o.kind = gdi::DcKind::window;
    HWND h = w->hwnd;
    QPoint off(client_margins(w).left(), client_margins(w).top());
    // The callback captures the handle and not the Window, and looks it up on each call, because
    // the window may be gone by then. The changed rectangle is in image coordinates, and `off`
    // shifts it by the client margins into those of the host.
    o.changed = [h, off, paint](const RECT& r) {
        if (Window* x = live(h)) {
            // Only drawing outside BeginPaint is reported to the control code.
            if (!paint) control_drawn_into(x);
            if (x->host)
                x->host->update(uncovered_by_children(
                    x->host, QRect(r.left, r.top, r.right - r.left, r.bottom - r.top).translated(off)));
        }
    };
    HDC dc = gdi::create_image_dc(&w->image, o);
    if (!dc) return nullptr;
    if (window_dc) {
        QMargins m = nonclient_margins(w->style, w->ex_style, w->menu && !w->is_child(), !w->is_child());
        // The image holds the client area alone, so window coordinates are shifted back by the
        // frame. With margins of 4 and 23, the window point (4, 23) lands on image pixel (0, 0),
        // and drawing on the frame falls outside the image.
        SetViewportOrgEx(dc, -m.left(), -m.top(), nullptr);
    }
    w->dcs.push_back(dc);
    dc_map()[dc] = {h, paint};
    return dc;
}

// Takes the DC out of both lists but does not delete it; that is left to the caller. The window
// may already be dead, in which case only the map entry goes.
void forget_dc(HDC dc) {
    auto it = dc_map().find(dc);
    if (it == dc_map().end()) return;
    if (Window* w = live(it->second.hwnd)) w->dcs.erase(std::remove(w->dcs.begin(), w->dcs.end(), dc), w->dcs.end());
    dc_map().erase(it);
}
}  // namespace

// Single entry point for adding to the update region. The region is cut to the image first, and if
// nothing is left, even a request to erase is dropped. The erase flag is only ever raised here, so
// a later call without erase does not cancel an earlier one with it.
void invalidate(Window* w, const QRegion& rgn, bool erase) {
    if (!w || !w->alive) return;
    QRegion r = rgn & QRegion(0, 0, w->image.width(), w->image.height());
    if (r.isEmpty()) return;
    w->update += r;
    if (erase) w->erase = true;
    wake();
}

// Reports the first window with something to paint, in the order of all_windows(). A null filter
// accepts any window, otherwise the window itself and its descendants qualify. The update region
// is left alone, so the same window is found again until BeginPaint or a validation empties it.
bool find_paint(HWND filter, MSG* out) {
    for (Window* w : all_windows()) {
        // With `redraw` off, the region keeps collecting and is painted once the flag is on again.
        if (!w->alive || w->update.isEmpty() || !w->redraw) continue;
        if (filter && w->hwnd != filter && !IsChild(filter, w->hwnd)) continue;
        if (!IsWindowVisible(w->hwnd)) continue;
        *out = MSG{w->hwnd, WM_PAINT, 0, 0, GetTickCount(), {0, 0}};
        return true;
    }
    return false;
}

// Drops whatever the WM_PAINT handler left invalid, so that a handler which skips BeginPaint does
// not get the message again at once. It takes a handle because the handler may have destroyed the
// window.
void validate_after_paint(HWND hwnd) {
    if (Window* w = live(hwnd)) {
        w->update = QRegion();
        w->erase = false;
    }
}

void paint_all(HWND filter) {
    // The bound ends the loop for windows that invalidate themselves again during each paint,
    // which would otherwise keep it running forever.
    for (int guard = 0; guard < 1000; ++guard) {
        MSG m;
        if (!find_paint(filter, &m)) return;
        DispatchMessage(&m);
        // A handler may destroy the filter window, and then there is nothing left to search below.
        if (filter && !live(filter)) return;
    }
}

// Has to run after the image of a window is replaced, so that DCs still open go on drawing into
// the current one.
void window_image_replaced(Window* w) {
    for (HDC dc : w->dcs) gdi::set_dc_image(dc, &w->image);
}

void release_window_dcs(Window* w) {
    // Works on a copy, so that the loop does not depend on the window's list staying unchanged.
    // The map entry goes first, and a later ReleaseDC or EndPaint with the handle then finds no
    // entry and does not delete the DC again.
    auto dcs = w->dcs;
    for (HDC dc : dcs) {
        dc_map().erase(dc);
        DeleteDC(dc);
    }
    w->dcs.clear();
}

QColor qcolor(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }
// The alpha of the QColor is lost, as a COLORREF has only red, green and blue, with red in the
// lowest byte.
COLORREF colorref(const QColor& c) { return RGB(c.red(), c.green(), c.blue()); }

// A window class may give a system colour index plus one in place of a brush handle. COLOR_WINDOW
// + 1 is 6 and yields the brush for index 5. The offset keeps index 0 apart from a null brush,
// which is returned unchanged, as is a real handle.
HBRUSH class_brush(HBRUSH b) {
    auto v = reinterpret_cast<std::uintptr_t>(b);
    if (v > 0 && v <= static_cast<std::uintptr_t>(COLOR_INFOBK + 1)) return GetSysColorBrush(static_cast<int>(v - 1));
    return b;
}

}  // namespace win32::wm

using namespace win32::wm;

// ---- system colours ------------------------------------------------------------------------------
COLORREF GetSysColor(int index) {
    // Fixed classic values, so that tests and pictures do not depend on the desktop theme.
    switch (index) {
    case COLOR_SCROLLBAR: return RGB(212, 208, 200);
    case COLOR_BACKGROUND: return RGB(58, 110, 165);
    case COLOR_ACTIVECAPTION: return RGB(10, 36, 106);
    case COLOR_INACTIVECAPTION: return RGB(128, 128, 128);
    case COLOR_MENU: return RGB(212, 208, 200);
    case COLOR_WINDOW: return RGB(255, 255, 255);
    case COLOR_WINDOWFRAME: return RGB(0, 0, 0);
    case COLOR_MENUTEXT: return RGB(0, 0, 0);
    case COLOR_WINDOWTEXT: return RGB(0, 0, 0);
    case COLOR_CAPTIONTEXT: return RGB(255, 255, 255);
    case COLOR_ACTIVEBORDER: return RGB(212, 208, 200);
    case COLOR_INACTIVEBORDER: return RGB(212, 208, 200);
    case COLOR_APPWORKSPACE: return RGB(128, 128, 128);
    case COLOR_HIGHLIGHT: return RGB(10, 36, 106);
    case COLOR_HIGHLIGHTTEXT: return RGB(255, 255, 255);
    case COLOR_BTNFACE: return RGB(212, 208, 200);
    case COLOR_BTNSHADOW: return RGB(128, 128, 128);
    case COLOR_GRAYTEXT: return RGB(128, 128, 128);
    case COLOR_BTNTEXT: return RGB(0, 0, 0);
    case COLOR_INACTIVECAPTIONTEXT: return RGB(212, 208, 200);
    case COLOR_BTNHIGHLIGHT: return RGB(255, 255, 255);
    case COLOR_3DDKSHADOW: return RGB(64, 64, 64);
    case COLOR_3DLIGHT: return RGB(212, 208, 200);
    case COLOR_INFOTEXT: return RGB(0, 0, 0);
    case COLOR_INFOBK: return RGB(255, 255, 225);
    // An unknown index gives black, which a caller cannot tell from a real black entry.
    default: return 0;
    }
}

// The brush for an index is created on first use and shared by all later callers, class_brush and
// DrawEdge among them, so a caller must not delete it.
HBRUSH GetSysColorBrush(int index) {
    static std::map<int, HBRUSH> brushes;
    if (index < 0 || index > COLOR_INFOBK) return nullptr;
    auto it = brushes.find(index);
    if (it != brushes.end()) return it->second;
    HBRUSH b = CreateSolidBrush(GetSysColor(index));
    brushes[index] = b;
    return b;
}

// ---- invalidation --------------------------------------------------------------------------------
static QRegion client_region(Window* w, const RECT* rc) {
    // No rectangle means the whole client area, whereas an empty or inverted one means nothing at
    // all.
    if (!rc) return QRegion(0, 0, w->image.width(), w->image.height());
    if (rc->right <= rc->left || rc->bottom <= rc->top) return {};
    return QRegion(rc->left, rc->top, rc->right - rc->left, rc->bottom - rc->top);
}

BOOL InvalidateRect(HWND hwnd, const RECT* rc, BOOL erase) {
    if (!win32::on_ui_thread()) {
        // Carried to the UI thread; the rectangle is copied.
        RECT copy = rc ? *rc : RECT{};
        bool has = rc != nullptr;
        struct Args {
            HWND h;
            RECT r;
            bool has;
            BOOL erase;
        };
        // The request lives on the heap because this call returns before the lambda runs; the
        // lambda deletes it. TRUE here only means that the call was queued, as the window is not
        // looked up until later.
        auto* a = new Args{hwnd, copy, has, erase};
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [a] {
                // Now on the UI thread, so this second call passes the thread test and does the
                // work.
                InvalidateRect(a->h, a->has ? &a->r : nullptr, a->erase);
                delete a;
            },
            Qt::QueuedConnection);
        return TRUE;
    }
    // Without a window, all windows are invalidated in full and the rectangle is ignored.
    if (!hwnd) {
        for (Window* w : all_windows()) invalidate(w, client_region(w, nullptr), erase != FALSE);
        return TRUE;
    }
    Window* w = live(hwnd);
    if (!w) return FALSE;
    invalidate(w, client_region(w, rc), erase != FALSE);
    return TRUE;
}

BOOL InvalidateRgn(HWND hwnd, HRGN rgn, BOOL erase) {
    Window* w = live(hwnd);
    if (!w) return FALSE;
    invalidate(w, rgn ? hrgn_to_region(rgn) : client_region(w, nullptr), erase != FALSE);
    return TRUE;
}

BOOL ValidateRect(HWND hwnd, const RECT* rc) {
    Window* w = live(hwnd);
    if (!w) return FALSE;
    w->update -= client_region(w, rc);
    // The erase flag belongs to the pending region as a whole, so it stays up as long as any part
    // of that region is left.
    if (w->update.isEmpty()) w->erase = false;
    return TRUE;
}

BOOL ValidateRgn(HWND hwnd, HRGN rgn) {
    Window* w = live(hwnd);
    if (!w) return FALSE;
    w->update -= rgn ? hrgn_to_region(rgn) : client_region(w, nullptr);
    if (w->update.isEmpty()) w->erase = false;
    return TRUE;
}

// Paints at once by sending WM_PAINT directly, without waiting for find_paint. If nothing is
// pending, no message is sent, but the host is still repainted.
BOOL UpdateWindow(HWND hwnd) {
    Window* w = live(hwnd);
    if (!w) return FALSE;
    if (!w->update.isEmpty() && IsWindowVisible(hwnd)) {
        SendMessage(hwnd, WM_PAINT, 0, 0);
        validate_after_paint(hwnd);
    }
    // Looked up again because the WM_PAINT handler may have destroyed the window. repaint() shows
    // the image immediately, where update() would wait for the event loop.
    if ((w = live(hwnd)) && w->host && w->host->isVisible())
        w->host->repaint(uncovered_by_children(w->host, w->host->rect()));
    return TRUE;
}

BOOL GetUpdateRect(HWND hwnd, LPRECT rc, BOOL erase) {
    Window* w = live(hwnd);
    if (!w) return FALSE;
    QRect b = w->update.boundingRect();
    if (rc) *rc = w->update.isEmpty() ? RECT{0, 0, 0, 0} : RECT{b.left(), b.top(), b.left() + b.width(), b.top() + b.height()};
    // On request the background is erased here, through a DC clipped to the invalid pixels. The
    // flag stays up if the handler returns 0, so that BeginPaint asks once more. The update region
    // itself is not reduced.
    if (erase && w->erase && !w->update.isEmpty()) {
        HDC dc = GetDC(hwnd);
        HRGN r = region_to_hrgn(w->update);
        win32::gdi::set_dc_system_clip_region(dc, r);
        DeleteObject(r);
        w->erase = SendMessage(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0) == 0;
        ReleaseDC(hwnd, dc);
    }
    return w->update.isEmpty() ? FALSE : TRUE;
}

int GetUpdateRgn(HWND hwnd, HRGN rgn, BOOL) {
    Window* w = live(hwnd);
    if (!w || !rgn) return ERROR;
    HRGN r = region_to_hrgn(w->update);
    // Fills the caller's existing region, so the handle passed in stays the caller's own and only
    // the temporary is deleted.
    CombineRgn(rgn, r, nullptr, RGN_COPY);
    DeleteObject(r);
    return w->update.isEmpty() ? NULLREGION : (w->update.rectCount() == 1 ? SIMPLEREGION : COMPLEXREGION);
}

BOOL RedrawWindow(HWND hwnd, const RECT* rc, HRGN rgn, UINT flags) {
    Window* w = live(hwnd);
    if (!w) return FALSE;
    // A region takes precedence over the rectangle; with neither, the whole client area is meant.
    QRegion area = rgn ? hrgn_to_region(rgn) : client_region(w, rc);
    // The targets are kept as handles and looked up one by one, since painting one window may
    // destroy another.
    std::vector<HWND> targets{hwnd};
    if (flags & RDW_ALLCHILDREN)
        for (Window* x : all_windows())
            if (IsChild(hwnd, x->hwnd)) targets.push_back(x->hwnd);
    for (HWND t : targets) {
        Window* x = live(t);
        if (!x) continue;
        // The given area is in the coordinates of hwnd and applies to it alone; descendants are
        // taken in full.
        QRegion a = t == hwnd ? area : QRegion(0, 0, x->image.width(), x->image.height());
        if (flags & RDW_INVALIDATE) invalidate(x, a, (flags & RDW_ERASE) != 0);
        if (flags & RDW_VALIDATE) x->update -= a;
        if (flags & RDW_INTERNALPAINT) x->internal_paint = true;
    }
    // Runs after all targets are marked, so that no window is painted before the others have their
    // regions.
    if (flags & (RDW_UPDATENOW | RDW_ERASENOW))
        for (HWND t : targets) UpdateWindow(t);
    return TRUE;
}

// ---- painting ------------------------------------------------------------------------------------------
HDC BeginPaint(HWND hwnd, LPPAINTSTRUCT ps) {
    Window* w = live(hwnd);
    if (!w || !ps) return nullptr;
    *ps = PAINTSTRUCT{};
    HDC dc = make_dc(w, true, false);
    if (!dc) return nullptr;
    QRegion upd = w->update;
    bool erase = w->erase;
    // Cleared before WM_ERASEBKGND is sent. Whatever the handler invalidates from here on is
    // collected as a new region and is not wiped by this call.
    w->update = QRegion();
    w->erase = false;
    w->internal_paint = false;
    HRGN r = region_to_hrgn(upd);
    win32::gdi::set_dc_system_clip_region(dc, r);
    DeleteObject(r);
    QRect b = upd.boundingRect();
    ps->hdc = dc;
    ps->rcPaint = upd.isEmpty() ? RECT{0, 0, 0, 0} : RECT{b.left(), b.top(), b.left() + b.width(), b.top() + b.height()};
    ps->fErase = FALSE;
    // fErase tells the painter that the background is still to be erased, which is the case when
    // the handler returned 0.
    if (erase) ps->fErase = SendMessage(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0) ? FALSE : TRUE;
    return dc;
}

BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* ps) {
    if (!ps || !ps->hdc) return FALSE;
    // Asked before forget_dc removes the entry. An unknown DC may have been deleted along with its
    // window, so only a known one is deleted here.
    bool known = dc_map().count(ps->hdc) != 0;
    forget_dc(ps->hdc);
    if (known) DeleteDC(ps->hdc);
    if (Window* w = live(hwnd))
        if (w->host) w->host->update(uncovered_by_children(w->host, w->host->rect()));
    return TRUE;
}

namespace {
std::atomic<int> g_refused_window_dcs{0};

// Takes one of the refusals a test asked for.
bool window_dc_refused() {
    int n = g_refused_window_dcs.load();
    // A failed exchange reloads n, so the loop tries again with the current count and stops at 0.
    // With a count of 2, two calls are refused and the third goes through, even with several
    // threads asking.
    while (n > 0 && !g_refused_window_dcs.compare_exchange_weak(n, n - 1)) {
    }
    return n > 0;
}
}  // namespace

// Sets the number of GetDC and GetWindowDC calls that are to fail and returns what was left of the
// previous number. Negative counts are taken as 0.
int win32::refuse_window_dcs(int count) { return g_refused_window_dcs.exchange(count > 0 ? count : 0); }

HDC GetDC(HWND hwnd) {
    if (!hwnd) return win32::gdi::create_screen_dc();
    Window* w = live(hwnd);
    // The window is tested first, so a dead handle does not use up a refusal; a screen DC does not
    // either.
    if (!w || window_dc_refused()) return nullptr;
    return make_dc(w, false, false);
}

HDC GetWindowDC(HWND hwnd) {
    if (!hwnd) return win32::gdi::create_screen_dc();
    Window* w = live(hwnd);
    if (!w || window_dc_refused()) return nullptr;
    return make_dc(w, false, true);
}

HDC GetDCEx(HWND hwnd, HRGN clip, DWORD flags) {
    HDC dc = (flags & DCX_WINDOW) ? GetWindowDC(hwnd) : GetDC(hwnd);
    if (dc && clip) SelectClipRgn(dc, clip);
    return dc;
}

// The DC is found through the map alone, and the window it is released for is not compared.
int ReleaseDC(HWND hwnd, HDC hdc) {
    (void)hwnd;
    if (!hdc) return 0;
    auto it = dc_map().find(hdc);
    if (it == dc_map().end()) {
        // The screen DC, or a DC already released with its window.
        if (win32::gdi::dc_kind(hdc) == win32::gdi::DcKind::screen) DeleteDC(hdc);
        return 0;
    }
    forget_dc(hdc);
    DeleteDC(hdc);
    return 1;
}

HWND WindowFromDC(HDC hdc) {
    auto it = dc_map().find(hdc);
    return it == dc_map().end() ? nullptr : it->second.hwnd;
}

// ---- scrolling -------------------------------------------------------------------------------------------
int ScrollWindowEx(HWND hwnd, int dx, int dy, const RECT* scroll, const RECT* clip, HRGN update, LPRECT updateRc,
                   UINT flags) {
    Window* w = live(hwnd);
    if (!w) return ERROR;
    QRect all(0, 0, w->image.width(), w->image.height());
    QRect area = scroll ? QRect(scroll->left, scroll->top, scroll->right - scroll->left, scroll->bottom - scroll->top) & all : all;
    QRect cl = clip ? QRect(clip->left, clip->top, clip->right - clip->left, clip->bottom - clip->top) & all : all;
    // Pixels that land inside the area, came from inside it and are not clipped away. In a 100 by
    // 100 image scrolled by dy = -10, this is rows 0 to 89.
    QRect dest = area.translated(dx, dy) & area & cl;
    w->scrolled_px[0] += std::abs(dx);
    w->scrolled_px[1] += std::abs(dy);
    if (!dest.isEmpty()) {
        // Source and target rows overlap, so copying within one image would read rows already
        // overwritten.
        QImage copy = w->image.copy();
        for (int y = dest.top(); y <= dest.bottom(); ++y) {
            // Steps back by the scroll distance to the source: with dy = -10, row 0 is read from
            // row 10. The factor 4 relies on an image with 32 bits per pixel.
            const uchar* src = copy.constScanLine(y - dy) + static_cast<std::size_t>(dest.left() - dx) * 4;
            std::memcpy(w->image.scanLine(y) + static_cast<std::size_t>(dest.left()) * 4, src,
                        static_cast<std::size_t>(dest.width()) * 4);
        }
    }
    // The strip the moved pixels did not cover, rows 90 to 99 in the case above. It still shows
    // the old picture and has to be painted.
    QRegion band = QRegion(area & cl).subtracted(QRegion(dest));
    // The pending update area moves with the pixels.
    QRegion moved = (w->update & QRegion(area)).translated(dx, dy) & QRegion(area);
    // Only the part inside the area is replaced by its moved copy. With dy = -10, pending rows 20
    // to 29 become 10 to 19, while anything pending outside the area stays put.
    w->update = (w->update - QRegion(area)) + moved;
    if (flags & (SW_INVALIDATE | SW_ERASE)) invalidate(w, band, (flags & SW_ERASE) != 0);
    if (update) {
        HRGN r = region_to_hrgn(band);
        CombineRgn(update, r, nullptr, RGN_COPY);
        DeleteObject(r);
    }
    if (updateRc) {
        QRect b = band.boundingRect();
        *updateRc = band.isEmpty() ? RECT{0, 0, 0, 0} : RECT{b.left(), b.top(), b.left() + b.width(), b.top() + b.height()};
    }
    // Children move along when the whole client area scrolls, or when asked for. The list is
    // copied in case moving a window changes it.
    if (!scroll || (flags & SW_SCROLLCHILDREN)) {
        auto kids = w->children;
        for (Window* c : kids) {
            if (!c->alive) continue;
            RECT r = c->rect;
            SetWindowPos(c->hwnd, nullptr, r.left + dx, r.top + dy, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
    }
    if (w->host) w->host->update();
    return band.isEmpty() ? NULLREGION : (band.rectCount() == 1 ? SIMPLEREGION : COMPLEXREGION);
}

BOOL ScrollWindow(HWND hwnd, int dx, int dy, const RECT* scroll, const RECT* clip) {
    // Erasing is requested only for a scroll of the whole client area. A scroll that uncovers
    // nothing returns NULLREGION, which still counts as success.
    return ScrollWindowEx(hwnd, dx, dy, scroll, clip, nullptr, nullptr, scroll ? SW_INVALIDATE : SW_INVALIDATE | SW_ERASE) !=
                   ERROR
               ? TRUE
               : FALSE;
}

BOOL LockWindowUpdate(HWND) { return TRUE; }

// ---- rectangles ----------------------------------------------------------------------------------------
BOOL SetRect(LPRECT rc, int l, int t, int r, int b) {
    if (!rc) return FALSE;
    *rc = {l, t, r, b};
    return TRUE;
}
BOOL SetRectEmpty(LPRECT rc) { return SetRect(rc, 0, 0, 0, 0); }
BOOL CopyRect(LPRECT dst, const RECT* src) {
    if (!dst || !src) return FALSE;
    *dst = *src;
    return TRUE;
}
BOOL IsRectEmpty(const RECT* rc) { return !rc || rc->right <= rc->left || rc->bottom <= rc->top; }
// Left and top belong to the rectangle, right and bottom do not: a rectangle from 0 to 10 contains
// 9 but not 10.
BOOL PtInRect(const RECT* rc, POINT pt) {
    return rc && pt.x >= rc->left && pt.x < rc->right && pt.y >= rc->top && pt.y < rc->bottom;
}
BOOL OffsetRect(LPRECT rc, int dx, int dy) {
    if (!rc) return FALSE;
    rc->left += dx;
    rc->right += dx;
    rc->top += dy;
    rc->bottom += dy;
    return TRUE;
}
// Negative values shrink, and may turn the rectangle inside out: 0 to 10 by -6 gives 6 to 4, which
// IsRectEmpty treats as empty.
BOOL InflateRect(LPRECT rc, int dx, int dy) {
    if (!rc) return FALSE;
    rc->left -= dx;
    rc->right += dx;
    rc->top -= dy;
    rc->bottom += dy;
    return TRUE;
}
BOOL IntersectRect(LPRECT dst, const RECT* a, const RECT* b) {
    if (!dst || !a || !b) return FALSE;
    // Computed in a local first, so dst may be the same rectangle as a or b. Rectangles that
    // merely touch have no common pixel and give FALSE.
    RECT r{std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right),
           std::min(a->bottom, b->bottom)};
    if (IsRectEmpty(&r)) {
        *dst = {0, 0, 0, 0};
        return FALSE;
    }
    *dst = r;
    return TRUE;
}
BOOL UnionRect(LPRECT dst, const RECT* a, const RECT* b) {
    if (!dst || !a || !b) return FALSE;
    // An empty rectangle is left out and does not stretch the result towards its own corner.
    if (IsRectEmpty(a)) {
        *dst = IsRectEmpty(b) ? RECT{0, 0, 0, 0} : *b;
    } else if (IsRectEmpty(b)) {
        *dst = *a;
    } else {
        *dst = {std::min(a->left, b->left), std::min(a->top, b->top), std::max(a->right, b->right),
                std::max(a->bottom, b->bottom)};
    }
    return !IsRectEmpty(dst);
}
BOOL SubtractRect(LPRECT dst, const RECT* a, const RECT* b) {
    if (!dst || !a || !b) return FALSE;
    RECT r = *a;
    RECT i;
    if (IntersectRect(&i, a, b)) {
        // A cut is made only if b spans the full height or width of a, as the rest would otherwise
        // not be a rectangle. Taking 6,0,20,10 from 0,0,10,10 leaves 0,0,6,10, while cutting a
        // corner or the middle leaves a unchanged. If b covers a, left moves up to right and the
        // result is empty.
        if (i.top == r.top && i.bottom == r.bottom) {
            if (i.left == r.left) r.left = i.right;
            else if (i.right == r.right) r.right = i.left;
        } else if (i.left == r.left && i.right == r.right) {
            if (i.top == r.top) r.top = i.bottom;
            else if (i.bottom == r.bottom) r.bottom = i.top;
        }
    }
    *dst = r;
    return !IsRectEmpty(dst);
}
// Compares coordinates only, so two empty rectangles at different places are not equal.
BOOL EqualRect(const RECT* a, const RECT* b) {
    return a && b && a->left == b->left && a->top == b->top && a->right == b->right && a->bottom == b->bottom;
}

BOOL DrawFocusRect(HDC hdc, const RECT* rc) {
    if (!hdc || !rc) return FALSE;
    // A dotted frame drawn with XOR, so that a second call removes it.
    for (int x = rc->left; x < rc->right; x += 2) {
        for (int y : {static_cast<int>(rc->top), static_cast<int>(rc->bottom - 1)}) {
            COLORREF c = GetPixel(hdc, x, y);
            // Flipping all 24 colour bits twice restores the pixel. Pixels that cannot be read are
            // skipped.
            if (c != CLR_INVALID) SetPixel(hdc, x, y, c ^ 0x00FFFFFF);
        }
    }
    // The sides leave out the top and bottom rows, which the first loop has handled; a corner
    // flipped twice would vanish.
    for (int y = rc->top + 2; y < rc->bottom - 1; y += 2) {
        for (int x : {static_cast<int>(rc->left), static_cast<int>(rc->right - 1)}) {
            COLORREF c = GetPixel(hdc, x, y);
            if (c != CLR_INVALID) SetPixel(hdc, x, y, c ^ 0x00FFFFFF);
        }
    }
    return TRUE;
}

BOOL DrawEdge(HDC hdc, LPRECT rc, UINT edge, UINT flags) {
    if (!hdc || !rc) return FALSE;
    auto line = [&](int x0, int y0, int x1, int y1, int color) {
        RECT r{x0, y0, x1, y1};
        FillRect(hdc, &r, GetSysColorBrush(color));
    };
    RECT r = *rc;
    // Draws one frame a pixel wide and shrinks r, so that the next ring falls inside it. A sunken
    // ring swaps the two colours. Bottom and right are drawn last and win the corners they share.
    auto ring = [&](bool raised, int light, int dark) {
        int tl = raised ? light : dark, br = raised ? dark : light;
        if (flags & BF_TOP) line(r.left, r.top, r.right, r.top + 1, tl);
        if (flags & BF_LEFT) line(r.left, r.top, r.left + 1, r.bottom, tl);
        if (flags & BF_BOTTOM) line(r.left, r.bottom - 1, r.right, r.bottom, br);
        if (flags & BF_RIGHT) line(r.right - 1, r.top, r.right, r.bottom, br);
        InflateRect(&r, -1, -1);
    };
    if (edge & (BDR_RAISEDOUTER | BDR_SUNKENOUTER)) ring((edge & BDR_RAISEDOUTER) != 0, COLOR_3DLIGHT, COLOR_3DDKSHADOW);
    if (edge & (BDR_RAISEDINNER | BDR_SUNKENINNER))
        ring((edge & BDR_RAISEDINNER) != 0, COLOR_BTNHIGHLIGHT, COLOR_BTNSHADOW);
    // r is now what the rings left over. With both an outer and an inner edge, 0,0,20,20 has
    // become 2,2,18,18; BF_ADJUST hands this back to the caller.
    if (flags & BF_MIDDLE) FillRect(hdc, &r, GetSysColorBrush(COLOR_BTNFACE));
    if (flags & BF_ADJUST) *rc = r;
    return TRUE;
}
