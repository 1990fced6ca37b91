// Window objects, classes, creation and destruction, longs, properties, text,
// geometry, visibility, focus and capture.
#include <QApplication>
#include <QScreen>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <unordered_map>

#if defined(__x86_64__)
#include <emmintrin.h>
#endif

#include "window/wm_internal.h"

namespace win32::wm {
namespace {

// Process-wide tables behind the handle API. A window enters windows and order in CreateWindowEx
// and leaves both in destroy_tree, which moves its struct to graveyard, so a raw Window pointer
// held by a running handler stays readable until free_graveyard. Classes sit behind unique_ptr so
// that the WindowClass pointer each window keeps stays valid while the vector grows.
struct Registry {
    std::unordered_map<HWND, Window*> windows;
    std::vector<Window*> order;       // live windows in creation order
    std::vector<Window*> graveyard;  // dead windows, freed when no handler runs
    std::vector<std::unique_ptr<WindowClass>> classes;
    // Handles grow by 0x10 per window and are not handed out again, so a stale handle finds
    // nothing in the map instead of reaching a newer window. The first two windows get 0x10000 and
    // 0x10010.
    std::uintptr_t next_handle = 0x10000;
    ATOM next_atom = 0xC000;
};
Registry& reg() {
    // Allocated with new and left undeleted, so code that still runs during static destruction at
    // exit can reach the tables.
    static Registry* r = new Registry;  // lives for the whole process
    return *r;
}

// Focus, capture and activation are kept as handles, not pointers. Readers pass them through
// live(), so a window that died in the meantime counts as none.
HWND g_focus = nullptr;
HWND g_capture = nullptr;
HWND g_active = nullptr;
int g_default_pos = 0;

// Compares without regard to case, as Win32 does for class names. A null name matches nothing.
bool same_name(const std::string& a, const char* b) {
    if (!b) return false;
    return QString::fromStdString(a).compare(QString::fromUtf8(b), Qt::CaseInsensitive) == 0;
}

}  // namespace

// A null pointer becomes a null QString; other input is read as UTF-8, the encoding in which this
// layer stores its text.
QString qs(const char* s) { return s ? QString::fromUtf8(s) : QString(); }
QString qs(const std::string& s) { return QString::fromStdString(s); }
std::string ss(const QString& s) { return s.toStdString(); }
// Copies at most size - 1 bytes and adds the terminator, then returns the count without it.
// "hello" into a buffer of 4 gives "hel" and 3. A null buffer or a size of zero or less writes
// nothing and returns 0.
int copy_out(const std::string& s, char* out, int size) {
    if (!out || size <= 0) return 0;
    int n = std::min(static_cast<int>(s.size()), size - 1);
    std::memcpy(out, s.data(), static_cast<std::size_t>(n));
    out[n] = 0;
    return n;
}

Window* from(HWND hwnd) {
    if (!hwnd) return nullptr;
    auto& r = reg();
    auto it = r.windows.find(hwnd);
    return it == r.windows.end() ? nullptr : it->second;
}
// The lookup that the API functions start with, and the one to repeat after every call_proc,
// because a handler may destroy the window. A window in the middle of its destruction still counts
// as live until destroy_tree clears alive, so its WM_DESTROY and WM_NCDESTROY handlers can use the
// handle.
Window* live(HWND hwnd) {
    Window* w = from(hwnd);
    return (w && w->alive) ? w : nullptr;
}
// Returns a copy, so a caller can loop over it while windows are created or destroyed. The
// pointers of windows that die meanwhile stay readable through the graveyard, but alive has to be
// checked.
std::vector<Window*> all_windows() { return reg().order; }
// Collects the windows without a parent in creation order. Owned popups are included, since an
// owner is not a parent.
std::vector<Window*> top_levels() {
    std::vector<Window*> out;
    for (Window* w : reg().order)
        if (!w->parent) out.push_back(w);
    return out;
}

// Deletes the dead windows. This may run only while no handler is on the stack, because
// call_proc's callers read w->alive after the handler has destroyed w.
void free_graveyard() {
    auto& r = reg();
    // The list is moved out first, so a destructor that adds to the graveyard cannot disturb the
    // loop below.
    auto dead = std::move(r.graveyard);
    r.graveyard.clear();
    for (Window* w : dead) delete w;
}

// Finds a class by atom or by name. The first match that belongs to inst or is a system class
// wins; failing that, the last registered match from another instance is returned. An unknown or
// null name gives null.
WindowClass* find_class(const char* name, HINSTANCE inst) {
    if (!name) return nullptr;
    auto& r = reg();
    // Win32 passes an atom as a small integer in the pointer, so it has to be told apart before
    // the name is read as a string.
    if (IS_INTRESOURCE(name)) {
        ATOM a = static_cast<ATOM>(reinterpret_cast<std::uintptr_t>(name));
        for (auto& c : r.classes)
            if (c->atom == a) return c.get();
        return nullptr;
    }
    WindowClass* any = nullptr;
    for (auto& c : r.classes) {
        if (!same_name(c->name, name)) continue;
        if (c->inst == inst || c->system) return c.get();
        any = c.get();
    }
    return any;  // classes are global to the process here
}

// Leaves inst at its default and relies on the system flag instead: with it find_class accepts the
// class for any instance and UnregisterClass skips it.
void register_system_class(const char* name, Kind kind, WNDPROC proc, UINT style, HBRUSH brush) {
    auto c = std::make_unique<WindowClass>();
    c->name = name;
    c->kind = kind;
    c->proc = proc;
    c->style = style;
    c->brush = brush;
    c->system = true;
    c->atom = reg().next_atom++;
    c->cursor = LoadCursor(nullptr, IDC_ARROW);
    reg().classes.push_back(std::move(c));
}

// Registers the built-in control classes once. Both registering and creating go through here
// first, so they exist before a lookup needs them, and repeated calls return at the flag.
void ensure_system_classes() {
    static bool done = false;
    if (done) return;
    done = true;
    // A class brush may be a system colour index plus one, cast to a handle. The added one keeps
    // colour index 0 distinct from a null brush.
    HBRUSH face = reinterpret_cast<HBRUSH>(static_cast<std::intptr_t>(COLOR_BTNFACE + 1));
    HBRUSH window = reinterpret_cast<HBRUSH>(static_cast<std::intptr_t>(COLOR_WINDOW + 1));
    register_system_class(WC_BUTTON, Kind::button, button_proc, CS_DBLCLKS, face);
    register_system_class(WC_EDIT, Kind::edit, edit_proc, CS_DBLCLKS, window);
    register_system_class(WC_STATIC, Kind::static_text, static_proc, 0, face);
    register_system_class(WC_LISTBOX, Kind::listbox, listbox_proc, CS_DBLCLKS, window);
    register_system_class(WC_COMBOBOX, Kind::combobox, combobox_proc, CS_DBLCLKS, window);
    register_system_class(WC_SCROLLBAR, Kind::scrollbar, scrollbar_proc, 0, face);
    register_system_class(TRACKBAR_CLASS, Kind::trackbar, trackbar_proc, 0, face);
    register_system_class(UPDOWN_CLASS, Kind::updown, updown_proc, 0, face);
    register_system_class(TOOLTIPS_CLASS, Kind::tooltip, tooltip_proc, 0, nullptr);
    register_system_class(WC_MDICLIENT, Kind::mdiclient, mdiclient_proc, 0,
                          reinterpret_cast<HBRUSH>(static_cast<std::intptr_t>(COLOR_APPWORKSPACE + 1)));
    register_system_class(kDialogClassName, Kind::dialog, dialog_class_proc, CS_DBLCLKS, face);
}

// ---- non-client metrics ------------------------------------------------------------------
QMargins nonclient_margins(DWORD style, DWORD ex_style, bool menu, bool top_level) {
    int b = 0;
    if (style & WS_THICKFRAME)
        b = GetSystemMetrics(SM_CXFRAME);
    else if ((style & WS_CAPTION) == WS_DLGFRAME || (style & WS_CAPTION) == WS_CAPTION ||
             (ex_style & WS_EX_DLGMODALFRAME))
        b = (style & WS_CAPTION) == WS_CAPTION && !(ex_style & WS_EX_DLGMODALFRAME) && !(style & WS_DLGFRAME)
                ? GetSystemMetrics(SM_CXBORDER)
                : GetSystemMetrics(SM_CXDLGFRAME);
    else if (style & WS_BORDER)
        b = GetSystemMetrics(SM_CXBORDER);
    // The edge styles add to whichever frame was chosen: a WS_BORDER window with WS_EX_CLIENTEDGE
    // gets SM_CXBORDER + 2 on each side.
    if (ex_style & WS_EX_CLIENTEDGE) b += 2;
    if (ex_style & WS_EX_STATICEDGE) b += 1;
    int top = b;
    // WS_CAPTION is WS_BORDER and WS_DLGFRAME together, so the test compares both bits; a plain
    // bit test would give a caption to a window that only has a border.
    if ((style & WS_CAPTION) == WS_CAPTION)
        top += (ex_style & WS_EX_TOOLWINDOW) ? GetSystemMetrics(SM_CYSMCAPTION) : GetSystemMetrics(SM_CYCAPTION);
    if (menu && top_level) top += GetSystemMetrics(SM_CYMENU);
    return QMargins(b, top, b, b);
}

// Inside the host widget: for top-level windows the frame and caption belong
// to the desktop's window manager, so only the menu bar and the scroll bars
// are inside; children draw their own frame.
QMargins client_margins(const Window* w) {
    QMargins m;
    if (w->is_child()) {
        m = nonclient_margins(w->style, w->ex_style, false, false);
    } else if (w->menu) {
        m = QMargins(0, GetSystemMetrics(SM_CYMENU), 0, 0);
    }
    // Only these kinds have their scroll bars taken out of the client area here; for the other
    // controls the client area keeps its full size even when vs or hs is marked as shown.
    if (w->kind == Kind::custom || w->kind == Kind::dialog || w->kind == Kind::mdiclient) {
        if (w->vs.shown) m.setRight(m.right() + GetSystemMetrics(SM_CXVSCROLL));
        if (w->hs.shown) m.setBottom(m.bottom() + GetSystemMetrics(SM_CYHSCROLL));
    }
    return m;
}

// The part of rect that lies outside the host widget. It is empty for a child, whose frame
// client_margins already counts; adding it here too would take the frame off twice.
static QMargins frame_margins(const Window* w) {
    if (w->is_child()) return {};
    QMargins m = nonclient_margins(w->style, w->ex_style, false, true);
    return m;
}

// A child's rect is relative to its parent's client area, so the offsets are added up along the
// parent chain. With a top-level at left 100 and frame 4, a child at left 10 with a border of 1
// has its client area at x = 104 + 11 = 115.
QPoint client_origin_screen(const Window* w) {
    QMargins im = client_margins(w);
    QMargins fm = frame_margins(w);
    QPoint p(w->rect.left + fm.left() + im.left(), w->rect.top + fm.top() + im.top());
    if (w->parent) p += client_origin_screen(w->parent);
    return p;
}

QWidget* parent_widget_for(Window* parent) {
    if (!parent) return nullptr;
    return parent->host;
}

// White over n bytes at p. A fill of a megabyte or more goes past the
// caches: through them, each line would be read in before it is written.
static void fill_white(uchar* p, std::size_t n) {
#if defined(__x86_64__)
    if (n >= (std::size_t{1} << 20)) {
        // Streaming stores need a 16-byte aligned address, so the bytes before the first boundary
        // are filled the plain way. An address ending in 5 gives (16 - 5) & 15 = 11; an aligned
        // one gives 16 & 15 = 0.
        const std::size_t head = (16 - (reinterpret_cast<std::uintptr_t>(p) & 15)) & 15;
        std::memset(p, 0xFF, head);
        const __m128i white = _mm_set1_epi8(-1);
        std::size_t i = head;
        for (; i + 64 <= n; i += 64) {
            _mm_stream_si128(reinterpret_cast<__m128i*>(p + i), white);
            _mm_stream_si128(reinterpret_cast<__m128i*>(p + i + 16), white);
            _mm_stream_si128(reinterpret_cast<__m128i*>(p + i + 32), white);
            _mm_stream_si128(reinterpret_cast<__m128i*>(p + i + 48), white);
        }
        // Streaming stores are weakly ordered. The fence makes them visible before any later
        // store, and the tail of fewer than 64 bytes is then filled normally.
        _mm_sfence();
        std::memset(p + i, 0xFF, n - i);
        return;
    }
#endif
    std::memset(p, 0xFF, n);
}

// Fits the backing image to rect minus the frame and inner margins, keeps the pixels that still
// fit and invalidates what is newly uncovered. Since w->rect is its input, the caller has to set
// that first.
void resize_image(Window* w) {
    QMargins im = client_margins(w);
    QMargins fm = frame_margins(w);
    int cw = std::max(0, (w->rect.right - w->rect.left) - fm.left() - fm.right() - im.left() - im.right());
    int ch = std::max(0, (w->rect.bottom - w->rect.top) - fm.top() - fm.bottom() - im.top() - im.bottom());
    // An unchanged size keeps the image and invalidates nothing. The isNull test lets a window
    // that has no image yet pass on to the code below.
    if (w->image.width() == cw && w->image.height() == ch && !w->image.isNull()) return;
    QImage old = w->image;
    QImage img(std::max(cw, 1), std::max(ch, 1), QImage::Format_RGB32);
    if (cw == 0 || ch == 0) img = QImage(cw, ch, QImage::Format_RGB32);
    // With a zero width or height Qt yields a null image, which reports 0 for both dimensions and
    // has no scan lines to write to.
    if (!img.isNull()) {
        // The old pixels stay at the top left; only what they do not cover
        // starts white.
        const int kw = old.isNull() ? 0 : std::min(old.width(), cw);
        const int kh = old.isNull() ? 0 : std::min(old.height(), ch);
        // A Format_RGB32 pixel takes 4 bytes. Growing from 100x50 to 120x60 copies 400 bytes and
        // whitens 80 in each of the first 50 rows, then fills the last 10 rows of 480 bytes in one
        // call.
        const std::size_t keep = static_cast<std::size_t>(kw) * 4;
        const std::size_t rest = static_cast<std::size_t>(cw - kw) * 4;
        for (int y = 0; y < kh; ++y) {
            uchar* row = img.scanLine(y);
            std::memcpy(row, old.constScanLine(y), keep);
            std::memset(row + keep, 0xFF, rest);
        }
        // The rows below the old pixels lie in one piece.
        if (kh < ch)
            fill_white(img.scanLine(kh), static_cast<std::size_t>(img.bytesPerLine()) * static_cast<std::size_t>(ch - kh));
    }
    w->image = img;
    // A class with either redraw style repaints whole on any size change, whichever dimension
    // changed. The others repaint only the strips right of and below the old pixels, so shrinking
    // them exposes nothing.
    bool full = (w->cls && (w->cls->style & (CS_HREDRAW | CS_VREDRAW))) || old.isNull();
    QRegion exposed = full ? QRegion(0, 0, cw, ch) : QRegion(0, 0, cw, ch).subtracted(QRegion(0, 0, old.width(), old.height()));
    // Pending damage outside the new client area is dropped, since no pixels remain there to
    // paint.
    w->update &= QRegion(0, 0, cw, ch);
    if (!exposed.isEmpty()) invalidate(w, exposed, true);
    window_image_replaced(w);
}

// Grows the parent's client area outward by the child's own frame, so that the child's client area
// covers it exactly and the frame falls outside. A parent of 800x600 and margins of 4 with a top
// of 24 give (-4, -24, 804, 604). The window must have a parent.
RECT child_maximized_rect(const Window* w) {
    RECT r{0, 0, w->parent->image.width(), w->parent->image.height()};
    const QMargins m = nonclient_margins(w->style, w->ex_style, false, false);
    r.left -= m.left();
    r.top -= m.top();
    r.right += m.right();
    r.bottom += m.bottom();
    return r;
}

// Applies a new rect in a fixed order: rect, host widget, backing image, layout, then the
// messages, so that a WM_SIZE or WM_MOVE handler sees the finished state. Handlers may destroy the
// window, so callers must look the handle up again afterwards.
void apply_geometry(Window* w, const RECT& r, bool send_size, bool send_move) {
    RECT old = w->rect;
    int old_cw = w->image.width(), old_ch = w->image.height();
    w->rect = r;
    if (w->host) {
        QMargins fm = frame_margins(w);
        QRect g(r.left + fm.left(), r.top + fm.top(), (r.right - r.left) - fm.left() - fm.right(),
                (r.bottom - r.top) - fm.top() - fm.bottom());
        // A child's rect starts at the parent's client area, but its host sits inside the parent's
        // host, which also holds the parent's menu bar or frame. The shift makes up for the
        // difference.
        if (w->parent) g.translate(QPoint(client_margins(w->parent).left(), client_margins(w->parent).top()));
        g.setWidth(std::max(0, g.width()));
        g.setHeight(shown_host_height(w, std::max(0, g.height())));
        if (w->dialog_frame && !(w->style & WS_THICKFRAME)) w->host->setFixedSize(g.size());
        if (w->host->geometry() != g) w->host->setGeometry(g);
        clip_to_parent(w);
    }
    resize_image(w);
    relayout(w);
    // The client size is compared, not the outer one, so a change that leaves it alone sends no
    // WM_SIZE. While created is still false the message goes out regardless, which gives each new
    // window its first WM_SIZE.
    if (send_size && (w->image.width() != old_cw || w->image.height() != old_ch || !w->created)) {
        WPARAM type = w->minimized ? SIZE_MINIMIZED : w->maximized ? SIZE_MAXIMIZED : SIZE_RESTORED;
        call_proc(w, WM_SIZE, type, MAKELPARAM(static_cast<WORD>(w->image.width()), static_cast<WORD>(w->image.height())));
        if (!w->alive) return;
    }
    if (send_move && (old.left != r.left || old.top != r.top || !w->created)) {
        // WM_MOVE reports the client area's corner, relative to the parent's client area for a
        // child and to the screen otherwise.
        QPoint o = client_origin_screen(w);
        if (w->parent) o -= client_origin_screen(w->parent);
        call_proc(w, WM_MOVE, 0, MAKELPARAM(static_cast<WORD>(o.x()), static_cast<WORD>(o.y())));
    }
}

// Sends WM_COMMAND with the control id in the low word and the notification code in the high word.
// It does nothing for a window without a parent or one that silenced() reports.
void notify_parent(Window* w, WORD code) {
    if (!w || !w->parent || silenced(w)) return;
    Window* p = w->parent;
    call_proc(p, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(w->id), code), reinterpret_cast<LPARAM>(w->hwnd));
}

static void destroy_tree(Window* w);

}  // namespace win32::wm

using namespace win32::wm;

// ---- classes ------------------------------------------------------------------------------
ATOM RegisterClassEx(const WNDCLASSEX* wc) {
    if (!wc || !wc->lpszClassName || !wc->lpfnWndProc) return 0;
    win32::ensure_application();
    ensure_system_classes();
    auto& r = reg();
    if (!IS_INTRESOURCE(wc->lpszClassName)) {
        for (auto& c : r.classes)
            if (!c->system && c->inst == wc->hInstance && same_name(c->name, wc->lpszClassName)) return 0;
    }
    auto c = std::make_unique<WindowClass>();
    // A class registered by atom gets a printable name, so 5 becomes "#5", which GetClassName can
    // then return.
    c->name = IS_INTRESOURCE(wc->lpszClassName) ? "#" + std::to_string(reinterpret_cast<std::uintptr_t>(wc->lpszClassName))
                                                : wc->lpszClassName;
    c->style = wc->style;
    c->proc = wc->lpfnWndProc;
    c->cls_extra = wc->cbClsExtra;
    c->wnd_extra = wc->cbWndExtra;
    c->inst = wc->hInstance;
    c->icon = wc->hIcon;
    c->icon_small = wc->hIconSm;
    c->cursor = wc->hCursor;
    c->brush = wc->hbrBackground;
    if (wc->lpszMenuName) {
        if (IS_INTRESOURCE(wc->lpszMenuName))
            c->menu_id = static_cast<int>(reinterpret_cast<std::uintptr_t>(wc->lpszMenuName));
        else
            c->menu_name = wc->lpszMenuName;
    }
    c->atom = r.next_atom++;
    ATOM a = c->atom;
    r.classes.push_back(std::move(c));
    return a;
}

// Copies the older structure into a WNDCLASSEX, whose zeroed remainder leaves the small icon null,
// and so shares the checks of RegisterClassEx.
ATOM RegisterClass(const WNDCLASS* wc) {
    if (!wc) return 0;
    WNDCLASSEX ex{};
    ex.cbSize = sizeof ex;
    ex.style = wc->style;
    ex.lpfnWndProc = wc->lpfnWndProc;
    ex.cbClsExtra = wc->cbClsExtra;
    ex.cbWndExtra = wc->cbWndExtra;
    ex.hInstance = wc->hInstance;
    ex.hIcon = wc->hIcon;
    ex.hCursor = wc->hCursor;
    ex.hbrBackground = wc->hbrBackground;
    ex.lpszMenuName = wc->lpszMenuName;
    ex.lpszClassName = wc->lpszClassName;
    return RegisterClassEx(&ex);
}

// Fails while any window still uses the class, because those windows hold a raw pointer to it that
// erasing would leave dangling.
BOOL UnregisterClass(LPCSTR name, HINSTANCE inst) {
    auto& r = reg();
    for (auto it = r.classes.begin(); it != r.classes.end(); ++it) {
        WindowClass* c = it->get();
        if (c->system || c->inst != inst || !same_name(c->name, name)) continue;
        for (Window* w : r.order)
            if (w->cls == c) return FALSE;
        r.classes.erase(it);
        return TRUE;
    }
    return FALSE;
}

BOOL GetClassInfo(HINSTANCE inst, LPCSTR name, WNDCLASS* out) {
    ensure_system_classes();
    WindowClass* c = find_class(name, inst);
    if (!c || !out) return FALSE;
    *out = WNDCLASS{};
    out->style = c->style;
    out->lpfnWndProc = c->proc;
    out->cbClsExtra = c->cls_extra;
    out->cbWndExtra = c->wnd_extra;
    out->hInstance = c->inst;
    out->hIcon = c->icon;
    out->hCursor = c->cursor;
    out->hbrBackground = c->brush;
    // Hands back the caller's own name pointer, so it is valid as long as that string is and may
    // differ in case from the registered name.
    out->lpszClassName = name;
    return TRUE;
}

int GetClassName(HWND hwnd, LPSTR out, int size) {
    Window* w = live(hwnd);
    if (!w) return 0;
    return copy_out(w->cls->name, out, size);
}

LONG_PTR GetClassLong(HWND hwnd, int index) {
    Window* w = live(hwnd);
    if (!w) return 0;
    WindowClass* c = w->cls;
    switch (index) {
    case GCL_HBRBACKGROUND: return reinterpret_cast<LONG_PTR>(c->brush);
    case GCL_HCURSOR: return reinterpret_cast<LONG_PTR>(c->cursor);
    case GCL_HICON: return reinterpret_cast<LONG_PTR>(c->icon);
    case GCL_HMODULE: return reinterpret_cast<LONG_PTR>(c->inst);
    case GCL_CBWNDEXTRA: return c->wnd_extra;
    case GCL_CBCLSEXTRA: return c->cls_extra;
    case GCL_WNDPROC: return reinterpret_cast<LONG_PTR>(c->proc);
    case GCL_STYLE: return c->style;
    default: return index >= 0 ? c->extra[index] : 0;
    }
}

// Returns the value from before the change. A new GCL_WNDPROC reaches only windows created later,
// since CreateWindowEx copies the procedure into each window; the brush, cursor and style are
// changed in the class itself.
LONG_PTR SetClassLong(HWND hwnd, int index, LONG_PTR value) {
    Window* w = live(hwnd);
    if (!w) return 0;
    WindowClass* c = w->cls;
    LONG_PTR old = GetClassLong(hwnd, index);
    switch (index) {
    case GCL_HBRBACKGROUND: c->brush = reinterpret_cast<HBRUSH>(value); break;
    case GCL_HCURSOR: c->cursor = reinterpret_cast<HCURSOR>(value); break;
    case GCL_HICON: c->icon = reinterpret_cast<HICON>(value); break;
    case GCL_WNDPROC: c->proc = reinterpret_cast<WNDPROC>(value); break;
    case GCL_STYLE: c->style = static_cast<UINT>(value); break;
    default:
        if (index >= 0) c->extra[index] = value;
        break;
    }
    return old;
}

// ---- creation -------------------------------------------------------------------------------
HWND CreateWindowEx(DWORD exStyle, LPCSTR className, LPCSTR title, DWORD style, int x, int y, int w, int h,
                    HWND parent, HMENU menu, HINSTANCE inst, LPVOID param) {
    win32::ensure_application();
    ensure_system_classes();
    WindowClass* cls = find_class(className, inst);
    if (!cls) return nullptr;
    Window* pw = nullptr;
    Window* owner = nullptr;
    // A child needs a live parent and fails without one. For other windows the argument names an
    // owner, and a control given as owner is replaced by the top-level window that contains it.
    if (style & WS_CHILD) {
        pw = live(parent);
        if (!pw) return nullptr;
    } else if (parent) {
        owner = live(parent);
        while (owner && owner->parent) owner = owner->parent;
    }
    auto& r = reg();
    auto* win = new Window;
    win->hwnd = reinterpret_cast<HWND>(r.next_handle);
    r.next_handle += 0x10;
    win->cls = cls;
    win->kind = cls->kind;
    win->proc = cls->proc;
    win->inst = inst ? inst : cls->inst;
    win->parent = pw;
    win->owner = owner;
    // A window that is neither child nor popup is an overlapped one and gets a caption even when
    // not asked for. AdjustWindowRectEx applies the same caption rule, which keeps its sizes in
    // step.
    if (!(style & (WS_CHILD | WS_POPUP))) style |= WS_CAPTION | WS_CLIPSIBLINGS;
    if (exStyle & WS_EX_ACCEPTFILES) win->accept_files = true;
    // The visible bit is held back. ShowWindow at the end sets it through set_visible, which
    // returns early when the bit is already there, so setting it now would leave the host hidden
    // and WM_SHOWWINDOW unsent.
    win->style = style & ~WS_VISIBLE;
    win->ex_style = exStyle;
    win->text = title && !IS_INTRESOURCE(title) ? title : "";
    // The menu argument carries the control id for a child. Only other windows have a menu, and
    // they fall back to the menu of the class when none is passed.
    if (style & WS_CHILD)
        win->id = reinterpret_cast<UINT_PTR>(menu);
    else if (menu)
        win->menu = menu;
    else if (cls->menu_id >= 0 || !cls->menu_name.empty())
        win->menu = LoadMenu(cls->inst, cls->menu_id >= 0 ? MAKEINTRESOURCE(cls->menu_id) : cls->menu_name.c_str());
    if (style & WS_VSCROLL) win->vs.shown = true;
    if (style & WS_HSCROLL) win->hs.shown = true;
    // Registered before any message is sent, so that a WM_NCCREATE or WM_CREATE handler can
    // already use its own handle.
    r.windows[win->hwnd] = win;
    r.order.push_back(win);
    if (pw) pw->children.push_back(win);

    // Default placement.
    if (x == CW_USEDEFAULT) {
        // Each default placement steps 24 pixels down and right and starts again after eight: 40,
        // 64, and so on to 208, then 40. The y passed along is ignored.
        int step = (g_default_pos++ % 8) * 24;
        x = 40 + step;
        y = 40 + step;
    }
    if (w == CW_USEDEFAULT) {
        // Three quarters of the screen, but at least 200x150; a screen 1920 wide gives 1440. The h
        // passed along is ignored.
        w = std::max(200, GetSystemMetrics(SM_CXSCREEN) * 3 / 4);
        h = std::max(150, GetSystemMetrics(SM_CYSCREEN) * 3 / 4);
    }
    if (pw && pw->kind == Kind::mdiclient && x == CW_USEDEFAULT) x = y = 0;

    win->host = new HostWidget(win, parent_widget_for(pw));
    if (!pw) {
        Qt::WindowFlags f = Qt::Window;
        // A tool window asks for a small caption with a close button only.
        if (exStyle & WS_EX_TOOLWINDOW)
            f = Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;
        if (exStyle & WS_EX_TOPMOST) f |= Qt::WindowStaysOnTopHint;
        if ((style & WS_POPUP) && !(style & WS_CAPTION)) f |= Qt::FramelessWindowHint;
        // Passing the window flags together with the parent keeps the host a window of its own;
        // reparenting without them would embed it in the owner's host.
        if (owner) win->host->setParent(owner->host, f);
        else win->host->setWindowFlags(f);
        win->host->setWindowTitle(qs(win->text));
        // Closing must not delete the widget, because win->host still points to it; destroy_tree
        // is what releases it.
        win->host->setAttribute(Qt::WA_DeleteOnClose, false);
        show_window_icon(win);
    }
    win->host->hide();
    if (win->menu) attach_menu_bar(win);
    create_control_widget(win);
    RECT rc{x, y, x + std::max(0, w), y + std::max(0, h)};
    // A first pass without messages, so that WM_NCCREATE and WM_CREATE handlers already find a
    // client area of the right size.
    apply_geometry(win, rc, false, false);
    if ((style & WS_DISABLED) && pw) win->host->setEnabled(false);

    CREATESTRUCT cs{};
    cs.lpCreateParams = param;
    cs.hInstance = win->inst;
    cs.hMenu = menu;
    cs.hwndParent = parent;
    cs.cx = w;
    cs.cy = h;
    cs.x = x;
    cs.y = y;
    // The handler sees the style with the added caption and with WS_VISIBLE, although win->style
    // does not carry that bit yet.
    cs.style = static_cast<LONG>(style);
    cs.lpszName = title;
    cs.lpszClass = className;
    cs.dwExStyle = exStyle;
    HWND handle = win->hwnd;
    // A handler refuses the window by returning 0 here or -1 from WM_CREATE. What is left of it is
    // then destroyed in the normal way, so it still gets WM_DESTROY and WM_NCDESTROY.
    if (!call_proc(win, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs)) || !live(handle)) {
        if (live(handle)) DestroyWindow(handle);
        return nullptr;
    }
    if (call_proc(win, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1 || !live(handle)) {
        if (live(handle)) DestroyWindow(handle);
        return nullptr;
    }
    // The rect is unchanged, yet WM_SIZE and WM_MOVE go out because created is still false.
    // Setting the flag before this call would suppress both.
    apply_geometry(win, win->rect, true, true);
    if (!live(handle)) return nullptr;
    win->created = true;
    if (pw && !(exStyle & WS_EX_NOPARENTNOTIFY))
        call_proc(pw, WM_PARENTNOTIFY, MAKEWPARAM(WM_CREATE, static_cast<WORD>(win->id)),
                  reinterpret_cast<LPARAM>(handle));
    if (!live(handle)) return nullptr;
    // When several of these styles are given, maximised wins over minimised, and both show the
    // window even without WS_VISIBLE.
    if (style & WS_MAXIMIZE) ShowWindow(handle, SW_SHOWMAXIMIZED);
    else if (style & WS_MINIMIZE) ShowWindow(handle, SW_SHOWMINIMIZED);
    else if (style & WS_VISIBLE) ShowWindow(handle, SW_SHOW);
    return live(handle) ? handle : nullptr;
}

// ---- destruction ----------------------------------------------------------------------------
namespace win32::wm {
// Takes a window down with everything below it: owned windows first, then WM_DESTROY to the
// window, then its children, then WM_NCDESTROY. A parent can thus still reach its children in
// WM_DESTROY and finds them gone in WM_NCDESTROY. The destroying flag stops a handler that calls
// DestroyWindow again from starting a second pass.
static void destroy_tree(Window* w) {
    if (!w->alive || w->destroying) return;
    w->destroying = true;
    HWND h = w->hwnd;
    // Owned windows go first.
    for (Window* o : all_windows())
        if (o->owner == w && o->alive && !o->destroying) destroy_tree(o);
    if (w->host) w->host->hide();
    if (g_capture == h) g_capture = nullptr;
    kill_window_timers(h);
    call_proc(w, WM_DESTROY, 0, 0);
    // A copy, because each child removes itself from w->children while it is destroyed.
    auto kids = w->children;
    for (Window* c : kids)
        if (c->alive) destroy_tree(c);
    // The focus is cleared without WM_KILLFOCUS, since its holder is going away with this window.
    if (g_focus == h || (g_focus && IsChild(h, g_focus))) g_focus = nullptr;
    call_proc(w, WM_NCDESTROY, 0, 0);
    release_window_dcs(w);
    menu_bar_release(w);
    if (w->menu && !w->is_child()) {
        DestroyMenu(w->menu);
        w->menu = nullptr;
    }
    // From here on live() rejects the handle. This must come after the last message, or the
    // WM_NCDESTROY handler could not use its own window.
    w->alive = false;
    auto& r = reg();
    r.windows.erase(h);
    r.order.erase(std::remove(r.order.begin(), r.order.end(), w), r.order.end());
    if (w->parent) {
        auto& sib = w->parent->children;
        sib.erase(std::remove(sib.begin(), sib.end(), w), sib.end());
    }
    // A surviving window must not keep an owner pointer that free_graveyard will leave dangling.
    for (Window* o : r.order)
        if (o->owner == w) o->owner = nullptr;
    if (g_active == h) g_active = nullptr;
    if (w->host) {
        // The host outlives this call, as deleteLater waits for the event loop. Clearing its back
        // pointer keeps late Qt events from reaching a dead window.
        w->host->win = nullptr;
        w->host->hide();
        // An owned window's host has the owner's host as its Qt parent. Detaching it leaves its
        // deletion to the deleteLater below.
        if (!w->parent) w->host->setParent(nullptr);
        w->host->deleteLater();
        w->host = nullptr;
    }
    w->ctl.reset();
    // The struct waits for the handlers that may still hold it; its pixels
    // go now (a batch that opens and closes windows inside one handler
    // would otherwise keep every backing image until it returns).
    w->image = QImage();
    w->update = QRegion();
    r.graveyard.push_back(w);
}
}  // namespace win32::wm

// Tells the parent first, while the window is still whole, then destroys the tree. If that
// notification already destroyed the window, or its destruction is under way, the call counts as
// done and returns TRUE.
BOOL DestroyWindow(HWND hwnd) {
    Window* w = live(hwnd);
    if (!w) return FALSE;
    if (w->destroying) return TRUE;
    Window* parent = w->parent;
    if (parent && !(w->ex_style & WS_EX_NOPARENTNOTIFY) && parent->alive && !parent->destroying)
        call_proc(parent, WM_PARENTNOTIFY, MAKEWPARAM(WM_DESTROY, static_cast<WORD>(w->id)),
                  reinterpret_cast<LPARAM>(hwnd));
    if (!live(hwnd)) return TRUE;
    destroy_tree(w);
    return TRUE;
}

BOOL IsWindow(HWND hwnd) { return live(hwnd) ? TRUE : FALSE; }

// A window is visible only if it and each of its ancestors carry the style bit. A dead handle
// skips the loop, and the last line turns that into FALSE.
BOOL IsWindowVisible(HWND hwnd) {
    for (Window* w = live(hwnd); w; w = w->parent)
        if (!(w->style & WS_VISIBLE)) return FALSE;
    return live(hwnd) ? TRUE : FALSE;
}

BOOL IsWindowEnabled(HWND hwnd) {
    Window* w = live(hwnd);
    return w && !(w->style & WS_DISABLED) ? TRUE : FALSE;
}

// Returns whether the window was disabled before, not whether the call worked. WM_ENABLE is sent
// only on a real change.
BOOL EnableWindow(HWND hwnd, BOOL enable) {
    Window* w = live(hwnd);
    if (!w) return FALSE;
    BOOL was_disabled = (w->style & WS_DISABLED) ? TRUE : FALSE;
    if (enable && was_disabled) {
        w->style &= ~WS_DISABLED;
        // Qt would disable owned windows with their owner; top-level windows
        // keep their Qt state and the layer drops their input instead.
        if (w->host && w->is_child()) w->host->setEnabled(true);
        call_proc(w, WM_ENABLE, TRUE, 0);
        control_enabled_changed(w);
    } else if (!enable && !was_disabled) {
        w->style |= WS_DISABLED;
        if (w->host && w->is_child()) w->host->setEnabled(false);
        // A disabled window cannot hold the focus, so it gives it up before it hears of WM_ENABLE.
        if (g_focus == hwnd) SetFocus(nullptr);
        call_proc(w, WM_ENABLE, FALSE, 0);
        control_enabled_changed(w);
    }
    return was_disabled;
}

// Tests for an ancestor at any depth. A window is not its own child, and owners do not count.
BOOL IsChild(HWND parent, HWND hwnd) {
    Window* w = live(hwnd);
    if (!w) return FALSE;
    for (Window* p = w->parent; p; p = p->parent)
        if (p->hwnd == parent) return TRUE;
    return FALSE;
}

BOOL IsIconic(HWND hwnd) {
    Window* w = live(hwnd);
    return w && w->minimized ? TRUE : FALSE;
}
BOOL IsZoomed(HWND hwnd) {
    Window* w = live(hwnd);
    return w && w->maximized ? TRUE : FALSE;
}

HWND GetParent(HWND hwnd) {
    Window* w = live(hwnd);
    if (!w) return nullptr;
    if (w->parent) return w->parent->hwnd;
    return w->owner ? w->owner->hwnd : nullptr;
}

// Moves the window under another parent and returns the old one. The rect keeps its numbers but is
// read relative to the new parent from then on. A null or dead parent makes it a top-level window.
HWND SetParent(HWND hwnd, HWND parent) {
    Window* w = live(hwnd);
    if (!w) return nullptr;
    HWND old = w->parent ? w->parent->hwnd : nullptr;
    Window* np = live(parent);
    if (w->parent) {
        auto& sib = w->parent->children;
        sib.erase(std::remove(sib.begin(), sib.end(), w), sib.end());
    }
    w->parent = np;
    // Read before the move because QWidget::setParent hides the widget; the show() at the end puts
    // it back.
    bool vis = w->host->isVisibleTo(w->host->parentWidget() ? w->host->parentWidget() : w->host);
    if (np) {
        np->children.push_back(w);
        w->style |= WS_CHILD;
        w->host->setParent(np->host);
    } else {
        w->style &= ~WS_CHILD;
        w->host->setParent(nullptr, Qt::Window);
    }
    apply_geometry(w, w->rect, false, false);
    if ((w->style & WS_VISIBLE) || vis) w->host->show();
    return old;
}

HWND GetAncestor(HWND hwnd, UINT flags) {
    Window* w = live(hwnd);
    if (!w) return nullptr;
    switch (flags) {
    case GA_PARENT: return w->parent ? w->parent->hwnd : nullptr;
    case GA_ROOT:
        while (w->parent) w = w->parent;
        return w->hwnd;
    // Climbs to the top-level window, then to its owner, and repeats. For a button in an owned
    // dialog this ends at the dialog's owner, where GA_ROOT would stop at the dialog.
    case GA_ROOTOWNER:
        for (;;) {
            while (w->parent) w = w->parent;
            if (!w->owner) return w->hwnd;
            w = w->owner;
        }
    default: return nullptr;
    }
}

// GW_CHILD and GW_OWNER need no siblings and are answered first. The rest walk the parent's child
// list, or for a top-level window the creation order, and give null past either end.
HWND GetWindow(HWND hwnd, UINT cmd) {
    Window* w = live(hwnd);
    if (!w) return nullptr;
    if (cmd == GW_CHILD) return w->children.empty() ? nullptr : w->children.front()->hwnd;
    if (cmd == GW_OWNER) return w->owner ? w->owner->hwnd : nullptr;
    std::vector<Window*> sib = w->parent ? w->parent->children : top_levels();
    auto it = std::find(sib.begin(), sib.end(), w);
    if (it == sib.end() || sib.empty()) return nullptr;
    switch (cmd) {
    case GW_HWNDFIRST: return sib.front()->hwnd;
    case GW_HWNDLAST: return sib.back()->hwnd;
    case GW_HWNDNEXT: return (it + 1) == sib.end() ? nullptr : (*(it + 1))->hwnd;
    case GW_HWNDPREV: return it == sib.begin() ? nullptr : (*(it - 1))->hwnd;
    default: return nullptr;
    }
}

HWND GetTopWindow(HWND hwnd) {
    if (!hwnd) {
        auto t = top_levels();
        return t.empty() ? nullptr : t.front()->hwnd;
    }
    return GetWindow(hwnd, GW_CHILD);
}

HWND GetDesktopWindow() { return nullptr; }

HWND GetDlgItem(HWND dlg, int id) {
    Window* w = live(dlg);
    if (!w) return nullptr;
    // Only direct children are searched, and the ids are compared as 16-bit values, so a control
    // created with id -1 is stored wider but still matches, both sides being 65535.
    for (Window* c : w->children)
        if (c->alive && static_cast<int>(static_cast<WORD>(c->id)) == static_cast<int>(static_cast<WORD>(id)))
            return c->hwnd;
    return nullptr;
}

int GetDlgCtrlID(HWND hwnd) {
    Window* w = live(hwnd);
    return w && w->is_child() ? static_cast<int>(w->id) : 0;
}

// Visits a window before its descendants. It walks a copy and looks each handle up again after the
// callback, which may have destroyed the window. A callback that returns false ends the whole walk
// through every level.
static bool enum_children(Window* w, WNDENUMPROC proc, LPARAM lp) {
    auto kids = w->children;
    for (Window* c : kids) {
        if (!c->alive) continue;
        HWND h = c->hwnd;
        if (!proc(h, lp)) return false;
        if (Window* again = live(h))
            if (!enum_children(again, proc, lp)) return false;
    }
    return true;
}

BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM lp) {
    Window* w = live(parent);
    if (!w || !proc) return FALSE;
    return enum_children(w, proc, lp) ? TRUE : FALSE;
}

BOOL EnumWindows(WNDENUMPROC proc, LPARAM lp) {
    if (!proc) return FALSE;
    for (Window* w : top_levels())
        if (w->alive && !proc(w->hwnd, lp)) return FALSE;
    return TRUE;
}

HWND FindWindow(LPCSTR className, LPCSTR title) {
    for (Window* w : top_levels()) {
        if (!w->alive) continue;
        if (className) {
            WindowClass* c = find_class(className, nullptr);
            // The lookup runs without an instance and may settle on a different class of the same
            // name, so a mismatch is checked once more by name. An atom has no name to compare and
            // fails here.
            if (!c || c != w->cls) {
                if (IS_INTRESOURCE(className) || !same_name(w->cls->name, className)) continue;
            }
        }
        // The title must match exactly, case included, unlike the class name. A null title or
        // class name matches any window.
        if (title && w->text != title) continue;
        return w->hwnd;
    }
    return nullptr;
}

// ---- longs and properties ----------------------------------------------------------------------
LONG_PTR GetWindowLong(HWND hwnd, int index) {
    Window* w = live(hwnd);
    if (!w) return 0;
    // For a dialog the first DLGWINDOWEXTRA bytes of extra storage hold the dialog's result,
    // procedure and user value, so these indexes are answered from w->dlg and not from w->extra.
    if (w->dlg && index >= 0 && index < DLGWINDOWEXTRA) {
        if (index == DWL_MSGRESULT) return w->dlg->msg_result;
        if (index == DWL_DLGPROC) return reinterpret_cast<LONG_PTR>(w->dlg->proc);
        if (index == DWL_USER) return w->dlg->user;
    }
    switch (index) {
    case GWL_WNDPROC: return reinterpret_cast<LONG_PTR>(w->proc);
    case GWL_HINSTANCE: return reinterpret_cast<LONG_PTR>(w->inst);
    case GWL_HWNDPARENT: return reinterpret_cast<LONG_PTR>(GetParent(hwnd));
    case GWL_ID: return static_cast<LONG_PTR>(w->id);
    case GWL_STYLE: return static_cast<LONG_PTR>(w->style);
    case GWL_EXSTYLE: return static_cast<LONG_PTR>(w->ex_style);
    case GWL_USERDATA: return w->user_data;
    default: {
        if (index < 0) return 0;
        // Looks the slot up without creating it; one that was never set reads as 0.
        auto it = w->extra.find(index);
        return it == w->extra.end() ? 0 : it->second;
    }
    }
}

LONG_PTR SetWindowLong(HWND hwnd, int index, LONG_PTR value) {
    Window* w = live(hwnd);
    if (!w) return 0;
    // Fetched before the switch, since the function returns the previous value for each index.
    LONG_PTR old = GetWindowLong(hwnd, index);
    if (w->dlg && index >= 0 && index < DLGWINDOWEXTRA) {
        if (index == DWL_MSGRESULT) w->dlg->msg_result = value;
        else if (index == DWL_DLGPROC) w->dlg->proc = reinterpret_cast<DLGPROC>(value);
        else if (index == DWL_USER) w->dlg->user = value;
        return old;
    }
    switch (index) {
    case GWL_WNDPROC: w->proc = reinterpret_cast<WNDPROC>(value); break;
    case GWL_HINSTANCE: w->inst = reinterpret_cast<HINSTANCE>(value); break;
    case GWL_ID: w->id = static_cast<UINT_PTR>(value); break;
    case GWL_HWNDPARENT:
        // Despite its name the index sets the owner of a top-level window. A child is left alone,
        // because changing its parent takes SetParent, and a dead handle leaves the window without
        // an owner.
        if (!w->is_child()) w->owner = live(reinterpret_cast<HWND>(value));
        break;
    case GWL_STYLE: {
        DWORD ns = static_cast<DWORD>(value);
        // The visible bit is carried over from the current style, so writing the style cannot show
        // or hide a window. Changing the bit here would leave the host widget out of step with it.
        DWORD vis = w->style & WS_VISIBLE;
        w->style = (ns & ~WS_VISIBLE) | vis;
        if ((ns & WS_DISABLED) != (old & WS_DISABLED) && w->host && w->is_child()) w->host->setEnabled(!(ns & WS_DISABLED));
        w->vs.shown = (ns & WS_VSCROLL) != 0 || w->vs.shown;
        w->hs.shown = (ns & WS_HSCROLL) != 0 || w->hs.shown;
        if (is_mdi_child(w)) mdi_decor_changed(w);  // the boxes follow its style while it is maximised
        break;
    }
    case GWL_EXSTYLE:
        w->ex_style = static_cast<DWORD>(value);
        w->accept_files = (w->ex_style & WS_EX_ACCEPTFILES) != 0;
        break;
    case GWL_USERDATA: w->user_data = value; break;
    default:
        if (index >= 0) w->extra[index] = value;
        break;
    }
    return old;
}

WORD GetWindowWord(HWND hwnd, int index) { return static_cast<WORD>(GetWindowLong(hwnd, index)); }
WORD SetWindowWord(HWND hwnd, int index, WORD value) {
    return static_cast<WORD>(SetWindowLong(hwnd, index, value));
}
HINSTANCE GetWindowInstance(HWND hwnd) { return reinterpret_cast<HINSTANCE>(GetWindowLong(hwnd, GWL_HINSTANCE)); }

// Lower-cases names so that property lookups ignore case, and writes an atom as "#" and its
// number, so atom 5 and the string "#5" share one entry.
static std::string prop_key(LPCSTR name) {
    if (!name) return {};
    if (IS_INTRESOURCE(name)) return "#" + std::to_string(reinterpret_cast<std::uintptr_t>(name));
    return QString::fromUtf8(name).toLower().toStdString();
}
BOOL SetProp(HWND hwnd, LPCSTR name, HANDLE data) {
    Window* w = live(hwnd);
    if (!w || !name) return FALSE;
    w->props[prop_key(name)] = data;
    return TRUE;
}
HANDLE GetProp(HWND hwnd, LPCSTR name) {
    Window* w = live(hwnd);
    if (!w || !name) return nullptr;
    auto it = w->props.find(prop_key(name));
    return it == w->props.end() ? nullptr : it->second;
}
HANDLE RemoveProp(HWND hwnd, LPCSTR name) {
    Window* w = live(hwnd);
    if (!w || !name) return nullptr;
    auto it = w->props.find(prop_key(name));
    if (it == w->props.end()) return nullptr;
    HANDLE h = it->second;
    w->props.erase(it);
    return h;
}

// ---- text ---------------------------------------------------------------------------------------
BOOL SetWindowText(HWND hwnd, LPCSTR text) {
    Window* w = live(hwnd);
    if (!w) return FALSE;
    return SendMessage(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : "")) ? TRUE : FALSE;
}

int GetWindowText(HWND hwnd, LPSTR out, int size) {
    // Terminated before the checks, so a dead window leaves an empty string in the buffer and not
    // its old contents.
    if (out && size > 0) out[0] = 0;
    Window* w = live(hwnd);
    if (!w || !out || size <= 0) return 0;
    return static_cast<int>(SendMessage(hwnd, WM_GETTEXT, static_cast<WPARAM>(size), reinterpret_cast<LPARAM>(out)));
}

int GetWindowTextLength(HWND hwnd) {
    Window* w = live(hwnd);
    if (!w) return 0;
    return static_cast<int>(SendMessage(hwnd, WM_GETTEXTLENGTH, 0, 0));
}

// ---- geometry --------------------------------------------------------------------------------------
static void clamp_track_size(Window* w, int& cx, int& cy) {
    if (w->is_child()) return;
    MINMAXINFO mmi{};
    int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
    mmi.ptMaxSize = {sw, sh};
    mmi.ptMaxPosition = {0, 0};
    mmi.ptMinTrackSize = {0, 0};
    // The default maximum is at least the requested size, so a handler that changes nothing does
    // not limit it.
    mmi.ptMaxTrackSize = {std::max(sw, cx), std::max(sh, cy)};
    call_proc(w, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
    if (!w->alive) return;
    // std::clamp needs its upper bound to be no lower than the lower one, so the minimum wins over
    // a smaller maximum: a minimum of 200 and a maximum of 100 give 200.
    cx = std::clamp(cx, static_cast<int>(mmi.ptMinTrackSize.x), std::max<int>(mmi.ptMinTrackSize.x, mmi.ptMaxTrackSize.x));
    cy = std::clamp(cy, static_cast<int>(mmi.ptMinTrackSize.y), std::max<int>(mmi.ptMinTrackSize.y, mmi.ptMaxTrackSize.y));
}

BOOL MoveWindow(HWND hwnd, int x, int y, int w, int h, BOOL repaint) {
    return SetWindowPos(hwnd, nullptr, x, y, w, h, SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

// Works in the order size limits, z-order, geometry, show or hide, repaint. Each SWP_NO flag
// removes one step and leaves that part of the old rect or order alone. The handle is checked
// again after the steps that send messages.
BOOL SetWindowPos(HWND hwnd, HWND after, int x, int y, int cx, int cy, UINT flags) {
    Window* w = live(hwnd);
    if (!w) return FALSE;
    RECT r = w->rect;
    if (!(flags & SWP_NOMOVE)) {
        // A move keeps the size and a later resize keeps the corner, so the flags combine freely.
        // Moving a window from (0, 0, 100, 50) to (10, 20) gives (10, 20, 110, 70).
        int ww = r.right - r.left, hh = r.bottom - r.top;
        r = {x, y, x + ww, y + hh};
    }
    if (!(flags & SWP_NOSIZE)) {
        cx = std::max(0, cx);
        cy = std::max(0, cy);
        clamp_track_size(w, cx, cy);
        if (!live(hwnd)) return FALSE;
        r.right = r.left + cx;
        r.bottom = r.top + cy;
    }
    if (!(flags & SWP_NOZORDER) && w->host) {
        if (after == HWND_TOPMOST || after == HWND_NOTOPMOST) {
            bool top = after == HWND_TOPMOST;
            if (top) w->ex_style |= WS_EX_TOPMOST;
            else w->ex_style &= ~WS_EX_TOPMOST;
            if (!w->is_child()) {
                // Changing a window flag makes Qt hide the widget, so one that was visible has to
                // be shown again.
                bool vis = w->host->isVisible();
                w->host->setWindowFlag(Qt::WindowStaysOnTopHint, top);
                if (vis) w->host->show();
            }
        } else if (after == HWND_BOTTOM) {
            w->host->lower();
        } else if (after == HWND_TOP || !after) {
            w->host->raise();
            if (w->parent) {
                // The front of the child list is the top of the z-order for hit_child, so raising
                // the host must be matched by a move to the front here.
                auto& sib = w->parent->children;
                sib.erase(std::remove(sib.begin(), sib.end(), w), sib.end());
                sib.insert(sib.begin(), w);
            }
        } else if (Window* a = live(after); a && a->host && a->parent == w->parent) {
            w->host->stackUnder(a->host);
        }
    }
    if (!(flags & (SWP_NOMOVE)) || !(flags & SWP_NOSIZE)) {
        apply_geometry(w, r, !(flags & SWP_NOSIZE), !(flags & SWP_NOMOVE));
        if (!live(hwnd)) return TRUE;
    }
    if (flags & SWP_SHOWWINDOW) ShowWindow(hwnd, (flags & SWP_NOACTIVATE) ? SW_SHOWNA : SW_SHOW);
    if (flags & SWP_HIDEWINDOW) ShowWindow(hwnd, SW_HIDE);
    // Skipped when neither position nor size was to change, so a call that only reorders or shows
    // does not repaint the whole window from here.
    if (!(flags & SWP_NOREDRAW) && live(hwnd) && !((flags & SWP_NOSIZE) && (flags & SWP_NOMOVE)))
        InvalidateRect(hwnd, nullptr, TRUE);
    return TRUE;
}

BOOL GetClientRect(HWND hwnd, LPRECT rc) {
    Window* w = live(hwnd);
    if (!w || !rc) return FALSE;
    // While a print size is set the client area is the page, not the image, so a handler lays
    // itself out for the page.
    if (w->print_sized)
        *rc = {0, 0, w->print_size.cx, w->print_size.cy};
    else
        *rc = {0, 0, w->image.width(), w->image.height()};
    return TRUE;
}

BOOL GetWindowRect(HWND hwnd, LPRECT rc) {
    Window* w = live(hwnd);
    if (!w || !rc) return FALSE;
    *rc = w->rect;
    if (w->print_sized) {
        // The frame stays around the page, at the window's place.
        rc->right += w->print_size.cx - w->image.width();
        rc->bottom += w->print_size.cy - w->image.height();
    }
    if (w->parent) {
        // A child's rect is relative to the parent's client area, while this function reports
        // screen coordinates.
        QPoint o = client_origin_screen(w->parent);
        OffsetRect(rc, o.x(), o.y());
    }
    return TRUE;
}

namespace win32 {
// Makes the window report the page as its client size, or its real size again when page is null,
// and sends WM_SIZE so that it lays itself out anew. The backing image is not touched. Clearing a
// size that was not set succeeds without a message.
BOOL set_print_size(HWND hwnd, const SIZE* page) {
    Window* w = live(hwnd);
    // WM_SIZE packs width and height into 16 bits each, so a larger page could not be reported and
    // is refused.
    if (!w || (page && (page->cx < 0 || page->cy < 0 || page->cx > 0xFFFF || page->cy > 0xFFFF))) return FALSE;
    if (!page && !w->print_sized) return TRUE;
    w->print_sized = page != nullptr;
    if (page) w->print_size = *page;
    RECT rc;
    GetClientRect(hwnd, &rc);
    WPARAM type = w->minimized ? SIZE_MINIMIZED : w->maximized ? SIZE_MAXIMIZED : SIZE_RESTORED;
    call_proc(w, WM_SIZE, type, MAKELPARAM(static_cast<WORD>(rc.right), static_cast<WORD>(rc.bottom)));
    return TRUE;
}
int windows_alive() { return static_cast<int>(all_windows().size()); }
}  // namespace win32

BOOL ClientToScreen(HWND hwnd, LPPOINT pt) {
    Window* w = live(hwnd);
    if (!w || !pt) return FALSE;
    QPoint o = client_origin_screen(w);
    pt->x += o.x();
    pt->y += o.y();
    return TRUE;
}

BOOL ScreenToClient(HWND hwnd, LPPOINT pt) {
    Window* w = live(hwnd);
    if (!w || !pt) return FALSE;
    QPoint o = client_origin_screen(w);
    pt->x -= o.x();
    pt->y -= o.y();
    return TRUE;
}

// Shifts points from one client area to another. A null or dead handle stands for the screen, with
// its origin at (0, 0). Origins (100, 100) and (130, 90) shift by (-30, 10), and that offset is
// returned packed, even when pts is null.
int MapWindowPoints(HWND from, HWND to, LPPOINT pts, UINT n) {
    QPoint a = live(from) ? client_origin_screen(live(from)) : QPoint();
    QPoint b = live(to) ? client_origin_screen(live(to)) : QPoint();
    int dx = a.x() - b.x(), dy = a.y() - b.y();
    for (UINT i = 0; pts && i < n; ++i) {
        pts[i].x += dx;
        pts[i].y += dy;
    }
    return MAKELONG(static_cast<WORD>(dx), static_cast<WORD>(dy));
}

// Grows a wanted client rect to the window rect that CreateWindowEx needs for it. The menu height
// is added only when the style is not a child's.
BOOL AdjustWindowRectEx(LPRECT rc, DWORD style, BOOL menu, DWORD exStyle) {
    if (!rc) return FALSE;
    if (!(style & (WS_CHILD | WS_POPUP))) style |= WS_CAPTION;
    QMargins m = nonclient_margins(style, exStyle, menu != FALSE, !(style & WS_CHILD));
    rc->left -= m.left();
    rc->top -= m.top();
    rc->right += m.right();
    rc->bottom += m.bottom();
    return TRUE;
}
BOOL AdjustWindowRect(LPRECT rc, DWORD style, BOOL menu) { return AdjustWindowRectEx(rc, style, menu, 0); }

// Returns the first direct child under a screen point, or null. Right and bottom edges are
// exclusive, so two adjoining children do not both claim a pixel.
static Window* hit_child(Window* w, QPoint screen, UINT skip) {
    // Children from the top of the z-order; statics are transparent.
    for (Window* c : w->children) {
        if (!c->alive || !(c->style & WS_VISIBLE)) continue;
        if ((skip & CWP_SKIPDISABLED) && (c->style & WS_DISABLED)) continue;
        RECT r;
        GetWindowRect(c->hwnd, &r);
        if (screen.x() >= r.left && screen.x() < r.right && screen.y() >= r.top && screen.y() < r.bottom) {
            // A static is passed over and the search goes on, so a control behind a label or group
            // box can still be hit.
            if (c->kind == Kind::static_text && (skip & CWP_SKIPTRANSPARENT)) continue;
            return c;
        }
    }
    return nullptr;
}

HWND WindowFromPoint(POINT pt) {
    QPoint s(pt.x, pt.y);
    auto tops = top_levels();
    // Runs from the newest top-level window to the oldest, then goes down through the children
    // until no deeper one is hit.
    for (auto it = tops.rbegin(); it != tops.rend(); ++it) {
        Window* w = *it;
        if (!w->alive || !(w->style & WS_VISIBLE)) continue;
        RECT r = w->rect;
        if (s.x() < r.left || s.x() >= r.right || s.y() < r.top || s.y() >= r.bottom) continue;
        for (;;) {
            Window* c = hit_child(w, s, CWP_SKIPTRANSPARENT | CWP_SKIPINVISIBLE);
            if (!c) break;
            w = c;
        }
        return w->hwnd;
    }
    return nullptr;
}

// Looks at direct children only and takes a point in client coordinates. A point outside the
// client area gives null; one inside it but on no child gives the parent itself.
HWND ChildWindowFromPointEx(HWND parent, POINT pt, UINT flags) {
    Window* w = live(parent);
    if (!w) return nullptr;
    if (pt.x < 0 || pt.y < 0 || pt.x >= w->image.width() || pt.y >= w->image.height()) return nullptr;
    QPoint s = client_origin_screen(w) + QPoint(pt.x, pt.y);
    for (Window* c : w->children) {
        if (!c->alive) continue;
        if ((flags & CWP_SKIPINVISIBLE) && !(c->style & WS_VISIBLE)) continue;
        if ((flags & CWP_SKIPDISABLED) && (c->style & WS_DISABLED)) continue;
        RECT r;
        GetWindowRect(c->hwnd, &r);
        if (s.x() >= r.left && s.x() < r.right && s.y() >= r.top && s.y() < r.bottom) return c->hwnd;
    }
    return parent;
}
HWND ChildWindowFromPoint(HWND parent, POINT pt) { return ChildWindowFromPointEx(parent, pt, CWP_ALL); }

BOOL GetWindowPlacement(HWND hwnd, WINDOWPLACEMENT* wp) {
    Window* w = live(hwnd);
    if (!w || !wp) return FALSE;
    wp->flags = 0;
    wp->showCmd = w->minimized ? SW_SHOWMINIMIZED : w->maximized ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL;
    wp->ptMinPosition = {-1, -1};
    wp->ptMaxPosition = {-1, -1};
    if (w->minimized || w->maximized)
        wp->rcNormalPosition = {w->normal_rect.left(), w->normal_rect.top(), w->normal_rect.left() + w->normal_rect.width(),
                                w->normal_rect.top() + w->normal_rect.height()};
    else
        wp->rcNormalPosition = w->rect;
    return TRUE;
}

BOOL SetWindowPlacement(HWND hwnd, const WINDOWPLACEMENT* wp) {
    Window* w = live(hwnd);
    if (!w || !wp) return FALSE;
    const RECT& r = wp->rcNormalPosition;
    // Restored first, so that MoveWindow sets the normal rect. If the last ShowWindow minimises or
    // maximises again, it then remembers that new rect as the one to return to.
    if (w->minimized || w->maximized) ShowWindow(hwnd, SW_RESTORE);
    MoveWindow(hwnd, r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
    ShowWindow(hwnd, static_cast<int>(wp->showCmd));
    return TRUE;
}

// ---- visibility ----------------------------------------------------------------------------------------
static void set_visible(Window* w, bool show) {
    bool was = (w->style & WS_VISIBLE) != 0;
    if (was == show) return;
    HWND h = w->hwnd;
    call_proc(w, WM_SHOWWINDOW, show ? TRUE : FALSE, 0);
    if (!(w = live(h))) return;
    if (show) w->style |= WS_VISIBLE;
    else w->style &= ~WS_VISIBLE;
    // Worked out before the host is hidden, because Qt may move its own focus when a focused
    // widget disappears.
    const bool had_focus = !show && g_focus && (g_focus == h || IsChild(h, g_focus));
    // The focus goes to the parent below; Qt would first search its whole
    // focus chain for a widget to give it to.
    if (had_focus && w->host && w->parent)
        if (QWidget* to = content_widget(w->parent)) to->setFocus(Qt::OtherFocusReason);
    if (show) {
        invalidate(w, QRegion(0, 0, w->image.width(), w->image.height()), true);
        // A window of its own on the screen (a top-level or an MDI child)
        // appears with its first picture: it and what it holds paint first.
        if (!w->is_child() || is_mdi_child(w)) {
            paint_all(h);
            // Painting runs window procedures, which may destroy or hide the window; in both cases
            // the host must stay hidden.
            if (!(w = live(h)) || !(w->style & WS_VISIBLE)) return;
        }
    }
    // A minimised child shows only its caption bar; its children wait for the restore.
    if (w->host) w->host->setVisible(show && !(w->parent && w->parent->is_child() && w->parent->minimized));
    // Moves this layer's focus to the parent, or clears it, only after the host is hidden.
    // SetFocus sends the focus messages that the Qt call above does not.
    if (!show && had_focus) SetFocus(w->parent ? w->parent->hwnd : nullptr);
}

// The commands that show a window and make it the active one.
static bool activating_show(int cmd) {
    return cmd == SW_SHOW || cmd == SW_SHOWNORMAL || cmd == SW_RESTORE || cmd == SW_SHOWMAXIMIZED || cmd == SW_SHOWDEFAULT;
}

// Returns whether the window was visible before, not whether the call worked. The lambdas capture
// w by reference, so they see the new value when w is looked up again after a handler has run.
BOOL ShowWindow(HWND hwnd, int cmd) {
    Window* w = live(hwnd);
    if (!w) return FALSE;
    BOOL was = (w->style & WS_VISIBLE) ? TRUE : FALSE;
    // A top-level window shown without being activated does not take the keyboard.
    if (!w->is_child() && w->host && cmd != SW_HIDE) w->host->setAttribute(Qt::WA_ShowWithoutActivating, !activating_show(cmd));
    const bool was_minimized = w->minimized;
    auto restore_normal = [&]() {
        if (w->minimized || w->maximized) {
            // Cleared before the geometry is applied, so that the WM_SIZE this sends reports
            // SIZE_RESTORED.
            w->minimized = w->maximized = false;
            RECT r{w->normal_rect.left(), w->normal_rect.top(), w->normal_rect.left() + w->normal_rect.width(),
                   w->normal_rect.top() + w->normal_rect.height()};
            apply_geometry(w, r, true, true);
        }
    };
    auto remember = [&]() {
        // Saved only from the normal state. Going from maximised to minimised thus keeps the
        // original rect and does not store the maximised one as the place to return to.
        if (!w->minimized && !w->maximized)
            w->normal_rect = QRect(w->rect.left, w->rect.top, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top);
    };
    // Shows the window in the minimized or maximized state; false when it was
    // in it already or is gone.
    auto enter = [&](bool minimize) {
        remember();
        set_visible(w, true);
        // The state is tested after the window is shown, so a hidden window that is already
        // maximised appears without a second WM_SIZE.
        if (!(w = live(hwnd)) || (minimize ? w->minimized : w->maximized)) return false;
        w->minimized = minimize;
        w->maximized = !minimize;
        w->style = (w->style & ~(WS_MINIMIZE | WS_MAXIMIZE)) | (minimize ? WS_MINIMIZE : WS_MAXIMIZE);
        return true;
    };
    switch (cmd) {
    case SW_HIDE: set_visible(w, false); break;
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED:
    case SW_SHOWMINNOACTIVE:
        if (enter(true)) {
            if (!w->is_child() && w->host) w->host->setWindowState(Qt::WindowMinimized);
            RECT icon;
            if (mdi_icon_place(w, &icon)) {
                // WM_SIZE is left out here because the call below sends SIZE_MINIMIZED itself,
                // once, with a size of zero.
                apply_geometry(w, icon, false, true);
                if (!(w = live(hwnd))) return was;
            }
            call_proc(w, WM_SIZE, SIZE_MINIMIZED, 0);
        }
        break;
    case SW_MAXIMIZE: {
        if (enter(false)) {
            RECT r;
            if (w->parent) {
                // A child fills its parent's client area, without asking through WM_GETMINMAXINFO.
                // A top-level window starts from the full-screen metrics and may change both
                // position and size in its handler.
                r = child_maximized_rect(w);
            } else {
                MINMAXINFO mmi{};
                mmi.ptMaxSize = {GetSystemMetrics(SM_CXFULLSCREEN), GetSystemMetrics(SM_CYFULLSCREEN)};
                mmi.ptMaxTrackSize = mmi.ptMaxSize;
                call_proc(w, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
                if (!(w = live(hwnd))) return was;
                r = {mmi.ptMaxPosition.x, mmi.ptMaxPosition.y, mmi.ptMaxPosition.x + mmi.ptMaxSize.x,
                     mmi.ptMaxPosition.y + mmi.ptMaxSize.y};
            }
            apply_geometry(w, r, true, true);
        }
        break;
    }
    case SW_RESTORE:
    case SW_SHOWNORMAL:
    case SW_SHOWDEFAULT:
        w->style &= ~(WS_MINIMIZE | WS_MAXIMIZE);
        if (!w->is_child() && w->host && w->minimized) w->host->setWindowState(Qt::WindowNoState);
        restore_normal();
        if (!(w = live(hwnd))) return was;
        set_visible(w, true);
        break;
    case SW_SHOW:
    case SW_SHOWNA:
    case SW_SHOWNOACTIVATE:
    default: set_visible(w, true); break;
    }
    // What lies inside a child hides while it is an icon.
    if ((w = live(hwnd)) && w->is_child() && w->minimized != was_minimized)
        for (Window* c : w->children)
            if (c->host) c->host->setVisible((c->style & WS_VISIBLE) && !w->minimized);
    if ((w = live(hwnd)) && is_mdi_child(w)) mdi_decor_changed(w);
    // Activation comes last, after size and visibility have settled, and only for commands that
    // ask for it. SW_SHOWNA, for instance, ends without it.
    if ((w = live(hwnd)) && (w->style & WS_VISIBLE) && !w->is_child() && activating_show(cmd)) SetActiveWindow(hwnd);
    return was;
}

BOOL BringWindowToTop(HWND hwnd) {
    Window* w = live(hwnd);
    if (!w) return FALSE;
    if (w->host) w->host->raise();
    if (w->parent) {
        auto& sib = w->parent->children;
        // Moves the window to the front of the child list, so that hit testing and GW_CHILD agree
        // with the raised host.
        sib.erase(std::remove(sib.begin(), sib.end(), w), sib.end());
        sib.insert(sib.begin(), w);
    }
    if (!w->is_child()) SetActiveWindow(hwnd);
    return TRUE;
}

BOOL SetForegroundWindow(HWND hwnd) {
    Window* w = live(hwnd);
    if (!w) return FALSE;
    while (w->parent) w = w->parent;
    if (w->host) {
        w->host->raise();
        w->host->activateWindow();
    }
    SetActiveWindow(w->hwnd);
    return TRUE;
}

HWND GetForegroundWindow() { return g_active; }

// Activates the top-level window that contains hwnd and returns the previously active one. The old
// window hears of its loss before the new one hears of its gain.
HWND SetActiveWindow(HWND hwnd) {
    Window* w = live(hwnd);
    if (!w) return nullptr;
    while (w->parent) w = w->parent;
    HWND old = g_active;
    if (old == w->hwnd) return old;
    // Set before any message goes out, so that handlers see the new window as active and a nested
    // call for the same window returns at once.
    g_active = w->hwnd;
    if (Window* o = live(old)) {
        menu_bar_release(o);
        call_proc(o, WM_NCACTIVATE, FALSE, 0);
        if (live(old)) call_proc(o, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 0), reinterpret_cast<LPARAM>(w->hwnd));
    }
    HWND nw = w->hwnd;
    if ((w = live(nw))) {
        call_proc(w, WM_NCACTIVATE, TRUE, 0);
        // The high word of the WM_ACTIVATE parameter tells the handler whether the window is
        // minimised; lParam names the window that lost the activation.
        if ((w = live(nw)))
            call_proc(w, WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, w->minimized ? 1 : 0), reinterpret_cast<LPARAM>(old));
    }
    return old;
}

HWND GetActiveWindow() { return live(g_active) ? g_active : nullptr; }

BOOL CloseWindow(HWND hwnd) { return live(hwnd) ? (ShowWindow(hwnd, SW_MINIMIZE), TRUE) : FALSE; }
BOOL OpenIcon(HWND hwnd) { return live(hwnd) ? (ShowWindow(hwnd, SW_RESTORE), TRUE) : FALSE; }

// ---- focus and capture -------------------------------------------------------------------------------
HWND SetFocus(HWND hwnd) {
    Window* w = live(hwnd);
    if (hwnd && !w) return nullptr;
    if (w && (w->style & WS_DISABLED)) return nullptr;
    // Kept apart from old below: the MDI activation may shift the focus in between, but the caller
    // is to get the holder from before the call.
    const HWND before = live(g_focus) ? g_focus : nullptr;
    if (w) {
        mdi_focus_into(w);  // the activation may move the focus on its own
        if (!(w = live(hwnd))) return nullptr;
    }
    HWND old = live(g_focus) ? g_focus : nullptr;
    if (old == hwnd) return before;
    // Changed before WM_KILLFOCUS, so that GetFocus inside that handler returns the new window.
    g_focus = hwnd;
    if (Window* o = live(old)) call_proc(o, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hwnd), 0);
    if (g_focus != hwnd) return before;  // changed inside the handler
    if ((w = live(hwnd))) {
        Window* top = w;
        while (top->parent) top = top->parent;
        // Focusing a control in an inactive but visible window activates that window first. Its
        // handlers may destroy the control, hence the lookup that follows.
        if (top->hwnd != g_active && (top->style & WS_VISIBLE)) SetActiveWindow(top->hwnd);
        if ((w = live(hwnd))) {
            if (QWidget* cw = content_widget(w)) cw->setFocus(Qt::OtherFocusReason);
            call_proc(w, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
        }
    }
    return before;
}

HWND GetFocus() { return live(g_focus) ? g_focus : nullptr; }

// A dead or null handle leaves the current capture in place; only ReleaseCapture gives it up. The
// previous holder is returned but gets no message here.
HWND SetCapture(HWND hwnd) {
    HWND old = live(g_capture) ? g_capture : nullptr;
    if (live(hwnd)) g_capture = hwnd;
    return old;
}
BOOL ReleaseCapture() {
    HWND old = g_capture;
    // Cleared before the message, so the handler finds no capture and may take it again without
    // this function undoing that.
    g_capture = nullptr;
    if (Window* w = live(old)) call_proc(w, 0x0215 /* WM_CAPTURECHANGED */, 0, 0);
    return TRUE;
}
HWND GetCapture() { return live(g_capture) ? g_capture : nullptr; }

BOOL IsWindowUnicode(HWND) { return FALSE; }

namespace win32::wm {
// Carries the rule of free_graveyard with it: call it only when no window procedure is running.
void graveyard_flush() { free_graveyard(); }
// Adds up the pixel memory still held by dead windows. destroy_tree drops each image before
// burying the window, so more than 0 means that a window received an image again after its death.
std::size_t graveyard_pixel_bytes() {
    std::size_t bytes = 0;
    for (const Window* w : reg().graveyard) bytes += static_cast<std::size_t>(w->image.sizeInBytes());
    return bytes;
}
std::size_t graveyard_size() { return reg().graveyard.size(); }
}  // namespace win32::wm
