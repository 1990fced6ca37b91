// MDI: the client window keeps its children in creation order, the active
// child and the window menu list; frames and children get their defaults.
// Children are ordinary child windows with a caption drawn by the layer, so
// that placement and activation are the layer's own and work headless.
#include <QApplication>
#include <QFontInfo>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "win32/dialog.h"
#include "win32/program_texts.h"
#include "win32/services.h"
#include "win32/window_testing.h"
#include "window/wm_internal.h"

namespace win32::wm {
namespace {

// State of one MDI client window, kept in the window's control slot and found again through mdi().
// The order list gives both the numbering in the window menu and the round that WM_MDINEXT walks,
// while Z order is kept separately in the client's children. Handles here may outlive their
// windows, so they go through live() or live_children() before use.
struct MdiData : ControlData {
    HMENU window_menu = nullptr;
    UINT first_id = 0;
    HWND active = nullptr;
    std::vector<HWND> order;
    int listed = 0;  // window-menu entries added (plus one separator when > 0)
};

// Gives null for a null window and for one whose control data is of another type, so callers can
// pass a window of unknown kind and test the result.
MdiData* mdi(Window* w) { return w ? dynamic_cast<MdiData*>(w->ctl.get()) : nullptr; }

// Drops dead handles from the stored order and returns a copy. Callers loop over the copy while
// showing, moving or activating windows, which can run code that changes the stored list.
std::vector<HWND> live_children(MdiData* d) {
    std::vector<HWND> out;
    for (HWND h : d->order)
        if (live(h)) out.push_back(h);
    d->order = out;
    return out;
}

// Of `kids`, the one highest in the client's Z order (the one active last
// among them, as activating raises a child); null when there is none.
HWND topmost(Window* client, const std::vector<HWND>& kids) {
    // The children are scanned from the top of the Z order, so the first match is the answer. If
    // none of the handles is among them, the child created last is taken.
    for (Window* c : client->children)
        if (std::find(kids.begin(), kids.end(), c->hwnd) != kids.end()) return c->hwnd;
    return kids.empty() ? nullptr : kids.back();
}

// `text` with its mnemonic on a letter that no other entry of `menu` has:
// its own when that is free, else the first free letter of the text.
std::string with_free_mnemonic(HMENU menu, const std::string& text) {
    std::vector<QChar> taken;
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
        char item[300] = {};
        // Asking by position reaches entries whatever their ID. Entries without text, such as
        // separators, are skipped and take no letter.
        if (GetMenuString(menu, static_cast<UINT>(i), item, sizeof item, MF_BYPOSITION) > 0)
            if (const QChar c = mnemonic(item); !c.isNull()) taken.push_back(c);
    }
    auto free = [&](QChar c) { return std::find(taken.begin(), taken.end(), c.toLower()) == taken.end(); };
    if (free(mnemonic(text))) return text;
    QString plain = qs(text);
    plain.remove(plain.indexOf('&'), 1);
    // With "&More Windows..." and M already taken, the marker is first removed, then M is refused
    // and o is tried; if o is free the result is "M&ore Windows...". When no letter is free the
    // text comes back unchanged, with a shared mnemonic.
    for (int i = 0; i < plain.size(); ++i)
        if (plain[i].isLetterOrNumber() && free(plain[i])) return ss(plain.left(i) + '&' + plain.mid(i));
    return text;
}

// Rebuilds the tail of the window menu from scratch: the entries added last time go, then a
// separator and the current children are appended. It is called after each change of children,
// titles or active child, and does nothing while there is no valid window menu.
void refresh_window_menu(Window* client) {
    MdiData* d = mdi(client);
    if (!d || !d->window_menu || !IsMenu(d->window_menu)) return;
    MenuBarBatch batch;
    // IDs run without a gap from first_id, and the entry for further windows takes the next one
    // after the numbered children, so counting up to the listed number removes that entry too.
    for (int i = 0; i < d->listed; ++i) DeleteMenu(d->window_menu, d->first_id + static_cast<UINT>(i), MF_BYCOMMAND);
    // With the child entries gone, the separator added before them is the last item. It is looked
    // for only when entries had been listed, so that a separator the program itself put at the end
    // is not removed on the first call.
    if (d->listed > 0) {
        int n = GetMenuItemCount(d->window_menu);
        if (n > 0 && GetMenuState(d->window_menu, static_cast<UINT>(n - 1), MF_BYPOSITION) & MF_SEPARATOR)
            DeleteMenu(d->window_menu, static_cast<UINT>(n - 1), MF_BYPOSITION);
    }
    auto kids = live_children(d);
    // Reset before the early return, so that an empty client leaves neither entries nor separator
    // and the next call has nothing to delete.
    d->listed = 0;
    if (kids.empty()) return;
    AppendMenu(d->window_menu, MF_SEPARATOR, 0, nullptr);
    for (std::size_t i = 0; i < kids.size() && i < kListedChildren; ++i) {
        char title[300];
        GetWindowText(kids[i], title, sizeof title);
        char item[320];
        std::snprintf(item, sizeof item, "&%zu %s", i + 1, title);
        UINT id = d->first_id + static_cast<UINT>(i);
        // The child's ID is renumbered to match its place. If the second of three children goes,
        // the third moves from first_id + 2 to first_id + 1. DefFrameProc depends on this when it
        // turns a command ID back into an index.
        if (Window* c = live(kids[i])) c->id = id;
        AppendMenu(d->window_menu, MF_STRING | (kids[i] == d->active ? MF_CHECKED : 0), id, item);
        ++d->listed;
    }
    // The others are reached through a list of all.
    if (kids.size() > kListedChildren) {
        // Chosen after the numbered entries are in place, so that their digits and the program's
        // own mnemonics all count as taken.
        const std::string more = with_free_mnemonic(d->window_menu, own_text("&More Windows...", "&Weitere Fenster..."));
        AppendMenu(d->window_menu, MF_STRING, d->first_id + kListedChildren, more.c_str());
        ++d->listed;
    }
}

// The boxes of a maximised child at the right end of its frame's menu bar:
// each sends the child its system command when clicked (pressed and let go
// over the same box).
class MaximizedBoxes : public QWidget {
public:
    struct Box {
        FrameButton kind;
        WPARAM command;
        QRect rect;
    };

    MaximizedBoxes(HWND frame, QWidget* parent) : QWidget(parent), frame_(frame) {}

    // Lays the wanted boxes out from left to right. With a menu height of 20 each box is 16 high
    // and 18 wide: minimize starts at 0, restore at 18, close at 38 after the extra gap, and the
    // total width is 58.
    void set(HWND child, bool minimize, bool restore, bool close) {
        child_ = child;
        boxes_.clear();
        const int h = GetSystemMetrics(SM_CYMENU) - 4, bw = h + 2;
        int x = 0;
        auto add = [&](FrameButton kind, WPARAM command) {
            boxes_.push_back({kind, command, QRect(x, 2, bw, h)});
            x += bw;
        };
        if (minimize) add(FrameButton::minimize, SC_MINIMIZE);
        if (restore) add(FrameButton::restore, SC_RESTORE);
        if (close) {
            if (!boxes_.empty()) x += 2;  // the close box stands apart
            add(FrameButton::close, SC_CLOSE);
        }
        width_ = x + 2;
        // The pressed index refers to the old list of boxes, so it is dropped; a button let go
        // after the rebuild then sends nothing.
        pressed_ = -1;
        // The size hint depends on the width just computed, so the layout of the menu bar has to
        // be told to ask for it again.
        updateGeometry();
        update();
    }
    const std::vector<Box>& boxes() const { return boxes_; }
    QSize sizeHint() const override { return QSize(width_, GetSystemMetrics(SM_CYMENU)); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        for (const Box& b : boxes_) draw_frame_button(p, b.rect, b.kind);
    }
    void mousePressEvent(QMouseEvent* e) override {
        pressed_ = -1;
        Window* f = live(frame_);
        // A press counts only while the frame is alive and takes input; otherwise the index stays
        // at -1 and the release is ignored.
        if (e->button() != Qt::LeftButton || !f || input_blocked(f)) return;
        pressed_ = at(e->position().toPoint());
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        const int was = pressed_;
        pressed_ = -1;
        if (e->button() != Qt::LeftButton || was < 0 || at(e->position().toPoint()) != was) return;
        // Posted rather than sent, so that the command runs after this mouse event has returned;
        // it may close the child or cause these boxes to be rebuilt or hidden.
        if (live(child_)) PostMessage(child_, WM_SYSCOMMAND, boxes_[static_cast<std::size_t>(was)].command, 0);
    }

private:
    int at(QPoint p) const {
        for (std::size_t i = 0; i < boxes_.size(); ++i)
            if (boxes_[i].rect.contains(p)) return static_cast<int>(i);
        return -1;
    }
    HWND frame_;
    HWND child_ = nullptr;
    std::vector<Box> boxes_;
    int width_ = 0;
    int pressed_ = -1;
};

// Null when the frame has no menu bar, or when its right corner is empty or holds some other
// widget.
MaximizedBoxes* boxes_of(Window* frame) {
    if (!frame->host || !frame->host->menubar) return nullptr;
    return dynamic_cast<MaximizedBoxes*>(static_cast<QMenuBar*>(frame->host->menubar)->cornerWidget(Qt::TopRightCorner));
}

// The frame's active MDI child when it is maximised and shown.
Window* maximized_child(Window* frame) {
    // Only the active child of each client is looked at, so a maximised child that is not active
    // does not count.
    for (Window* c : frame->children) {
        MdiData* d = c->alive && c->kind == Kind::mdiclient ? mdi(c) : nullptr;
        Window* a = d ? live(d->active) : nullptr;
        if (a && a->maximized && (a->style & WS_VISIBLE)) return a;
    }
    return nullptr;
}

// Makes `child` the active child. The frame shows one maximised child at a
// time: when the child active before was maximised (`was_maximized` says so
// for one that is gone), the new one is maximised and the old one restored.
void activate(Window* client, HWND child, bool was_maximized = false) {
    MdiData* d = mdi(client);
    if (!d) return;
    HWND old = live(d->active) ? d->active : nullptr;
    if (old == child) {
        // Already active (made while hidden, say), while the focus went
        // elsewhere in its frame: it takes the focus back.
        Window* c = live(child);
        // Focus is taken back only when no window has it or when it lies in the same top-level
        // window outside this child, so activating again does not pull focus away from another
        // top-level window or from a control inside the child.
        Window* f = live(GetFocus());
        if (c && (c->style & WS_VISIBLE) &&
            (!f || (GetAncestor(f->hwnd, GA_ROOT) == GetAncestor(child, GA_ROOT) && f != c && !IsChild(child, f->hwnd))))
            SetFocus(child);
        return;
    }
    // Set before any message goes out: handlers that ask for the active child see the new one, and
    // mdi_focus_into, comparing against this value, does not start a second activation.
    d->active = child;
    // The messages below can destroy the client, so its handle is kept and the pointer is looked
    // up again at the end.
    HWND ch = client->hwnd;
    // Read before the old child gets its messages, since those may restore or destroy it.
    if (Window* o = live(old); o && o->maximized && (o->style & WS_VISIBLE)) was_maximized = true;
    if (Window* o = live(old)) {
        if (o->host) o->host->update();  // the caption in the inactive colours
        call_proc(o, WM_NCACTIVATE, FALSE, 0);
        // Both children get WM_MDIACTIVATE with the same pair: the one losing activation in
        // wParam, the one gaining it in lParam. Each window is looked up again before each call,
        // because the previous call may have destroyed it.
        if ((o = live(old))) call_proc(o, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(old), reinterpret_cast<LPARAM>(child));
    }
    if (Window* c = live(child)) {
        if (c->host) c->host->update();
        // Raising the child is what makes the Z order a record of recent activation, which
        // topmost() uses to pick a successor when the active child is destroyed.
        BringWindowToTop(child);
        if ((c = live(child))) call_proc(c, WM_NCACTIVATE, TRUE, 0);
        if ((c = live(child))) call_proc(c, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(old), reinterpret_cast<LPARAM>(child));
        if (live(child)) SetFocus(child);
    }
    if (Window* c = live(child); was_maximized && c && (c->style & WS_VISIBLE) && !c->maximized) {
        // The new child is maximised before the old one is restored, so the client is not left
        // without a maximised child in between.
        ShowWindow(child, SW_MAXIMIZE);
        if (Window* o = live(old); o && o->maximized) ShowWindow(old, SW_RESTORE);
    }
    if (Window* cl = live(ch)) {
        refresh_window_menu(cl);
        mdi_decor_changed(cl);
    }
}

// Minimised children show as caption bars of this size.
constexpr int kIconWidth = 160;
int icon_height() { return GetSystemMetrics(SM_CYCAPTION) + 2 * GetSystemMetrics(SM_CXFRAME); }

// The n-th place of an icon in the client area: rows along the bottom, each
// filled from the left.
RECT icon_place(const RECT& area, int n) {
    // At least one place per row, which also avoids dividing by zero in a client narrower than one
    // icon. In a client 500 wide there are 3 per row, so icon 4 is the second one in the second
    // row from the bottom, at x = 160.
    const int per_row = std::max(1, static_cast<int>(area.right) / kIconWidth);
    const int x = (n % per_row) * kIconWidth, y = area.bottom - (n / per_row + 1) * icon_height();
    return RECT{x, y, x + kIconWidth, y + icon_height()};
}

}  // namespace

bool is_mdi_child(const Window* w) {
    return (w->ex_style & WS_EX_MDICHILD) && w->parent && w->parent->kind == Kind::mdiclient;
}

// Windows that are not MDI children count as active, so this can be asked of any window.
bool mdi_active(const Window* w) {
    if (!is_mdi_child(w)) return true;
    MdiData* d = mdi(w->parent);
    return d && d->active == w->hwnd;
}

// Finds where a child goes when it is minimised. The search ends because each other child can
// occupy at most one place, and gaps are reused: with icons at places 0 and 2, the next goes to 1.
bool mdi_icon_place(Window* child, RECT* out) {
    if (!is_mdi_child(child)) return false;
    Window* client = child->parent;
    RECT area;
    GetClientRect(client->hwnd, &area);
    // The first place no other minimised child takes.
    for (int n = 0;; ++n) {
        const RECT r = icon_place(area, n);
        bool taken = false;
        // The child itself is left out, so a place it already holds does not count as taken.
        for (Window* c : client->children)
            if (c != child && c->alive && c->minimized && c->rect.left == r.left && c->rect.top == r.top) taken = true;
        if (!taken) {
            *out = r;
            return true;
        }
    }
}

// Window procedure of the MDI client. Activation, creation and showing call out to program code
// that may destroy windows, so the client is looked up again from its handle after such calls
// before it is used further.
LRESULT CALLBACK mdiclient_proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    Window* w = live(h);
    if (!w) return 0;
    if (msg == WM_NCCREATE) {
        w->ctl = std::make_unique<MdiData>();
        auto* cs = reinterpret_cast<CREATESTRUCT*>(lp);
        // Without a CLIENTCREATESTRUCT the window menu stays null, and refresh_window_menu then
        // does nothing.
        if (cs && cs->lpCreateParams) {
            auto* ccs = static_cast<CLIENTCREATESTRUCT*>(cs->lpCreateParams);
            mdi(w)->window_menu = ccs->hWindowMenu;
            mdi(w)->first_id = ccs->idFirstChild;
        }
        return TRUE;
    }
    MdiData* d = mdi(w);
    if (!d) return DefWindowProc(h, msg, wp, lp);
    RECT area;
    GetClientRect(h, &area);
    switch (msg) {
    case WM_MDICREATE: {
        auto* mc = reinterpret_cast<MDICREATESTRUCT*>(lp);
        if (!mc) return 0;
        DWORD style = mc->style | WS_CHILD | WS_CLIPSIBLINGS | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME |
                      WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
        bool visible = !(mc->style & WS_VISIBLE) ? true : true;
        // The child is created hidden and shown only after it is in the order list, so that the
        // menu and activation work triggered by showing it already find it there.
        style &= ~WS_VISIBLE;
        int n = static_cast<int>(live_children(d).size());
        int step = GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CXFRAME);
        // Default positions step down and right and start over after eight children: the tenth,
        // with n = 9, stands one step in, like the second. A default x decides y as well, and then
        // the given y is ignored.
        int x = mc->x == CW_USEDEFAULT ? (n % 8) * step : mc->x;
        int y = mc->x == CW_USEDEFAULT ? (n % 8) * step : mc->y;
        // The default size is two thirds of the client, but at least 100 by 80: a client 900 by
        // 600 gives 600 by 400. A default width makes the height default too.
        int cx = mc->cx == CW_USEDEFAULT ? std::max(100, area.right * 2 / 3) : mc->cx;
        int cy = mc->cx == CW_USEDEFAULT || mc->cy == CW_USEDEFAULT ? std::max(80, area.bottom * 2 / 3) : mc->cy;
        // The MDICREATESTRUCT is passed on as the creation parameter, so the child's procedure can
        // reach the program's own value through it.
        HWND c = CreateWindowEx(WS_EX_MDICHILD, mc->szClass, mc->szTitle, style, x, y, cx, cy, h,
                                reinterpret_cast<HMENU>(static_cast<std::uintptr_t>(d->first_id + static_cast<UINT>(n))),
                                static_cast<HINSTANCE>(mc->hOwner), mc);
        if (!c || !(w = live(h))) return 0;
        d->order.push_back(c);
        if (visible) ShowWindow(c, (mc->style & WS_MAXIMIZE) ? SW_SHOWMAXIMIZED : SW_SHOW);
        // Showing the child may already have made it active; activate() then at most moves the
        // focus to it.
        if ((w = live(h)) && live(c)) activate(w, c);
        return reinterpret_cast<LRESULT>(c);
    }
    case WM_MDIDESTROY: {
        HWND c = reinterpret_cast<HWND>(wp);
        if (!live(c)) return 0;
        // The lists are not touched here. Destroying the child brings WM_PARENTNOTIFY, which does
        // the same bookkeeping however the child came to be destroyed.
        DestroyWindow(c);
        return 0;
    }
    case WM_PARENTNOTIFY:
        if (LOWORD(wp) == WM_DESTROY) {
            HWND c = reinterpret_cast<HWND>(lp);
            auto it = std::find(d->order.begin(), d->order.end(), c);
            if (it != d->order.end()) {
                d->order.erase(it);
                if (d->active == c) {
                    Window* gone = live(c);
                    // Taken from the dying child while it can still be looked up, and handed to
                    // activate(), which could no longer see it: the successor then comes up
                    // maximised as well.
                    const bool was_maximized = gone && gone->maximized;
                    // Cleared first, so that activate() finds no old child and sends no
                    // deactivation messages to the window being destroyed.
                    d->active = nullptr;
                    auto kids = live_children(d);
                    kids.erase(std::remove(kids.begin(), kids.end(), c), kids.end());
                    if (HWND next = topmost(w, kids)) activate(w, next, was_maximized);
                }
                // Also done when an inactive child goes, because the numbers of those behind it
                // shift.
                if ((w = live(h))) {
                    refresh_window_menu(w);
                    mdi_decor_changed(w);
                }
            }
        }
        return 0;
    case WM_MDIACTIVATE:
        if (live(reinterpret_cast<HWND>(wp))) activate(w, reinterpret_cast<HWND>(wp));
        return 0;
    case WM_MDIGETACTIVE: {
        HWND a = live(d->active) ? d->active : nullptr;
        // The pointer in lParam is optional; when given, it receives whether the active child is
        // maximised, and FALSE when there is none.
        if (lp) *reinterpret_cast<BOOL*>(lp) = a && IsZoomed(a);
        return reinterpret_cast<LRESULT>(a);
    }
    case WM_MDINEXT: {
        auto kids = live_children(d);
        if (kids.empty()) return 0;
        HWND from = wp ? reinterpret_cast<HWND>(wp) : d->active;
        auto it = std::find(kids.begin(), kids.end(), from);
        std::size_t i = it == kids.end() ? 0 : static_cast<std::size_t>(it - kids.begin());
        // Goes round in creation order, backwards when lParam is nonzero. The size is added before
        // subtracting because the index is unsigned: from 0 among 3 children, backwards gives (0 +
        // 2) % 3 = 2.
        std::size_t j = lp ? (i + kids.size() - 1) % kids.size() : (i + 1) % kids.size();
        activate(w, kids[j]);
        return 0;
    }
    case WM_MDIMAXIMIZE: ShowWindow(reinterpret_cast<HWND>(wp), SW_MAXIMIZE); return 0;
    case WM_MDIRESTORE: ShowWindow(reinterpret_cast<HWND>(wp), SW_RESTORE); return 0;
    case WM_MDICASCADE: {
        int step = GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CXFRAME);
        int i = 0;
        for (HWND c : live_children(d)) {
            // Minimised and hidden children keep their places and do not use up a step, so the
            // cascade has no gaps.
            if (IsIconic(c) || !IsWindowVisible(c)) continue;
            if (IsZoomed(c)) ShowWindow(c, SW_RESTORE);
            MoveWindow(c, i * step, i * step, std::max(100, area.right * 2 / 3), std::max(80, area.bottom * 2 / 3), TRUE);
            ++i;
        }
        return i > 0;
    }
    case WM_MDITILE: {
        std::vector<HWND> tiles;
        for (HWND c : live_children(d))
            if (!IsIconic(c) && IsWindowVisible(c)) tiles.push_back(c);
        int n = static_cast<int>(tiles.size());
        if (!n) return FALSE;
        bool horizontal = (wp & MDITILE_HORIZONTAL) != 0;
        // The grid is as near to square as the count allows: 5 tiles give 3 columns and 2 rows, or
        // 2 columns and 3 rows when horizontal. The cells left over at the end stay empty.
        int cols = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(n))));
        int rows = (n + cols - 1) / cols;
        if (horizontal) std::swap(cols, rows);
        for (int i = 0; i < n; ++i) {
            // Horizontal tiling fills column by column, the other way row by row. For tile 3 of 5
            // that is column 1, row 0, or column 0, row 1.
            int c = horizontal ? i / rows : i % cols, r = horizontal ? i % rows : i / cols;
            if (IsZoomed(tiles[static_cast<std::size_t>(i)])) ShowWindow(tiles[static_cast<std::size_t>(i)], SW_RESTORE);
            // Both edges come from the same formula, so neighbours meet exactly despite rounding:
            // a width of 100 in 3 columns is cut at 0, 33, 66 and 100.
            int x0 = area.right * c / cols, x1 = area.right * (c + 1) / cols;
            int y0 = area.bottom * r / rows, y1 = area.bottom * (r + 1) / rows;
            MoveWindow(tiles[static_cast<std::size_t>(i)], x0, y0, x1 - x0, y1 - y0, TRUE);
        }
        return TRUE;
    }
    case WM_MDIICONARRANGE: {
        int i = 0;
        for (HWND c : live_children(d))
            if (IsIconic(c)) {
                // Only minimised children advance the counter, so the icons close up from the
                // bottom left in creation order.
                const RECT r = icon_place(area, i++);
                MoveWindow(c, r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
            }
        return 0;
    }
    case WM_MDISETMENU: {
        HWND frame = GetParent(h);
        // Read before SetMenu replaces it, because the former frame menu is the result of the
        // message.
        HMENU old = GetMenu(frame);
        if (wp) SetMenu(frame, reinterpret_cast<HMENU>(wp));
        if (lp) d->window_menu = reinterpret_cast<HMENU>(lp);
        refresh_window_menu(w);
        return reinterpret_cast<LRESULT>(old);
    }
    case WM_MDIREFRESHMENU: refresh_window_menu(w); return 0;
    case WM_SIZE:
        // A maximised child follows the client's size and stays maximised.
        for (HWND c : live_children(d))
            if (Window* cw = live(c); cw && cw->maximized) {
                apply_geometry(cw, child_maximized_rect(cw), true, true);
                if ((cw = live(c))) mdi_decor_changed(cw);
            }
        return 0;
    default: return DefWindowProc(h, msg, wp, lp);
    }
}

// Shows the frame's text with the maximised child's appended, such as "Editor - [Doc1]". Only the
// host's title changes, not the stored text, so the suffix cannot pile up over repeated calls.
void show_window_title(Window* w) {
    if (w->is_child() || !w->host) return;
    std::string title = w->text;
    if (Window* c = maximized_child(w)) title += " - [" + c->text + "]";
    w->host->setWindowTitle(qs(title));
}

// Brings the frame's title and menu bar boxes in line with its maximised child. It may be given
// the child, the client or the frame, and climbs to the frame first; anything that does not end at
// a live top-level window is ignored.
void mdi_decor_changed(Window* w) {
    if (is_mdi_child(w)) w = w->parent;
    if (w && w->kind == Kind::mdiclient) w = w->parent;
    if (!w || !live(w->hwnd) || w->is_child()) return;
    // Done before the checks on the menu bar, since a frame without one still shows the child's
    // name in its title.
    show_window_title(w);
    Window* child = maximized_child(w);
    MaximizedBoxes* boxes = boxes_of(w);
    if (!child) {
        // Hidden rather than deleted; the same widget is filled again when a child is next
        // maximised.
        if (boxes) boxes->hide();
        return;
    }
    if (!w->host || !w->host->menubar) return;
    if (!boxes) {
        auto* bar = static_cast<QMenuBar*>(w->host->menubar);
        boxes = new MaximizedBoxes(w->hwnd, bar);
        // The menu bar takes ownership of its corner widget, so nothing here deletes it.
        bar->setCornerWidget(boxes, Qt::TopRightCorner);
    }
    const bool no_close = child->cls && (child->cls->style & CS_NOCLOSE);
    boxes->set(child->hwnd, (child->style & WS_MINIMIZEBOX) != 0, (child->style & WS_MAXIMIZEBOX) != 0, !no_close);
    boxes->show();
}

// The MDI child that contains this window, and its client.
bool mdi_child_of(Window* w, Window** child, Window** client) {
    for (; w; w = w->parent)
        if ((w->ex_style & WS_EX_MDICHILD) && w->parent && w->parent->kind == Kind::mdiclient) {
            *child = w;
            *client = w->parent;
            return true;
        }
    return false;
}

// Makes the child around a window active when the focus enters it. The comparison with the active
// child ends the loop that would arise because activate() itself sets the focus.
void mdi_focus_into(Window* w) {
    Window *child, *client;
    if (!mdi_child_of(w, &child, &client) || !(child->style & WS_VISIBLE)) return;
    MdiData* d = mdi(client);
    if (d && d->active != child->hwnd) activate(client, child->hwnd);
}

void mdi_click(Window* w) {
    Window *child, *client;
    if (!mdi_child_of(w, &child, &client)) return;
    MdiData* d = mdi(client);
    if (!d) return;
    if (d->active != child->hwnd) {
        // Sent as a message rather than calling activate() directly, so that it passes through the
        // client's window procedure, including one a program has put in front.
        SendMessage(client->hwnd, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(child->hwnd), 0);
        return;
    }
    // The active child, while the focus is elsewhere (left in another
    // child's control): the click brings the focus back into it.
    HWND focus = GetFocus();
    if (focus != child->hwnd && !IsChild(child->hwnd, focus)) SetFocus(child->hwnd);
}

namespace {
// A child chosen from the window menu or its list comes up restored and active.
void bring_up(HWND client, HWND child) {
    // Restored before it is activated. Restoring may destroy either window, so both are checked
    // again afterwards.
    if (IsIconic(child)) ShowWindow(child, SW_RESTORE);
    if (Window* cl = live(client); cl && live(child)) activate(cl, child);
}

// The dialog of "more windows": every child in the client's order, the
// active one selected; OK or a double click chooses.
struct ChooseChild {
    std::vector<HWND> kids;
    HWND active;
    HFONT font;  // the menu's, for the list
};
constexpr int kChildList = 100;
// Before the active window's title (the others get a blank as wide).
constexpr const char* kActiveMark = "\u2713 ";
constexpr const char* kNotActive = "\u2003 ";

INT_PTR CALLBACK choose_child_proc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case WM_INITDIALOG: {
        const auto* c = reinterpret_cast<const ChooseChild*>(lp);
        HWND list = GetDlgItem(dlg, kChildList);
        if (c->font) SendMessage(list, WM_SETFONT, reinterpret_cast<WPARAM>(c->font), FALSE);
        for (std::size_t i = 0; i < c->kids.size(); ++i) {
            char title[300];
            GetWindowText(c->kids[i], title, sizeof title);
            const std::string entry = (c->kids[i] == c->active ? kActiveMark : kNotActive) + std::string(title);
            SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry.c_str()));
            // The row index equals the child's index because the entries are added in order and
            // the list box is created without sorting.
            if (c->kids[i] == c->active) SendMessage(list, LB_SETCURSEL, i, 0);
        }
        SetFocus(list);
        // FALSE tells the dialog manager that the focus has already been set and must not be moved
        // to the default control.
        return FALSE;
    }
    case WM_COMMAND: {
        const int id = LOWORD(wp);
        if (id == IDOK || (id == kChildList && HIWORD(wp) == LBN_DBLCLK)) {
            const LRESULT sel = SendDlgItemMessage(dlg, kChildList, LB_GETCURSEL, 0, 0);
            // The result is the row plus one, so that 0 can mean no choice: the third row gives 3,
            // while cancelling or having no selection gives 0.
            EndDialog(dlg, sel < 0 ? 0 : sel + 1);
            return TRUE;
        }
        if (id == IDCANCEL) {
            EndDialog(dlg, 0);
            return TRUE;
        }
        return FALSE;
    }
    default: return FALSE;
    }
}

void choose_child(HWND frame, HWND client) {
    MdiData* d = mdi(live(client));
    if (!d) return;
    // The list in the font of the menu it continues.
    const QFontInfo menu_font(QApplication::font("QMenu"));
    LOGFONT lf{};
    // A negative height asks for the character height in pixels rather than the cell height, which
    // is what the pixel size of the Qt font means.
    lf.lfHeight = -menu_font.pixelSize();
    lf.lfWeight = FW_NORMAL;
    std::snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "%s", menu_font.family().toUtf8().constData());
    ChooseChild c{live_children(d), d->active, CreateFontIndirect(&lf)};
    DialogTemplate tpl;
    tpl.style = DS_MODALFRAME | DS_CENTER | WS_POPUP | WS_CAPTION | WS_SYSMENU;
    tpl.cx = 180;
    tpl.cy = 126;
    tpl.caption = win32::own_text("Select Window", "Fenster auswählen");
    tpl.items = {
        {"LISTBOX", "", kChildList, 6, 6, 168, 94, LBS_NOTIFY | WS_VSCROLL | WS_BORDER | WS_TABSTOP, 0},
        {"BUTTON", "OK", IDOK, 66, 106, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP, 0},
        {"BUTTON", win32::own_text("Cancel", "Abbrechen"), IDCANCEL, 124, 106, 50, 14, BS_PUSHBUTTON | WS_TABSTOP, 0},
    };
    const INT_PTR chosen = dialog_box_indirect(nullptr, tpl, frame, choose_child_proc, reinterpret_cast<LPARAM>(&c));
    if (c.font) DeleteObject(c.font);
    // Messages ran while the dialog was open, so the client may be gone by now and is looked up
    // again.
    Window* cl = live(client);
    if (chosen <= 0 || !cl || static_cast<std::size_t>(chosen) > c.kids.size()) return;
    // The chosen child may have been destroyed or moved to another parent meanwhile; it is brought
    // up only if it still belongs to this client.
    if (Window* child = live(c.kids[static_cast<std::size_t>(chosen - 1)]); child && child->parent == cl)
        bring_up(client, child->hwnd);
}
}  // namespace

}  // namespace win32::wm

using namespace win32::wm;

LRESULT DefFrameProc(HWND frame, HWND client, UINT msg, WPARAM wp, LPARAM lp) {
    Window* cl = live(client);
    switch (msg) {
    case WM_COMMAND:
        if (MdiData* d = mdi(cl)) {
            UINT id = LOWORD(wp);
            auto kids = live_children(d);
            // Must be tested before the range below: with more children than are listed, this ID
            // also falls inside that range and would otherwise pick a child directly.
            if (kids.size() > win32::kListedChildren && id == d->first_id + win32::kListedChildren) {
                choose_child(frame, client);
                return 0;
            }
            if (id >= d->first_id && id < d->first_id + kids.size()) {
                // The index is valid because refresh_window_menu numbers the entries in this same
                // order.
                bring_up(client, kids[id - d->first_id]);
                return 0;
            }
        }
        return 0;
    case WM_SIZE:
        if (cl) {
            RECT rc;
            GetClientRect(frame, &rc);
            // The client fills the frame's client area. Resizing it leads to its own WM_SIZE,
            // where maximised children follow.
            MoveWindow(client, 0, 0, rc.right, rc.bottom, TRUE);
        }
        return 0;
    case WM_SETFOCUS:
        if (cl) SetFocus(client);
        return 0;
    default: return DefWindowProc(frame, msg, wp, lp);
    }
}

LRESULT DefMDIChildProc(HWND child, UINT msg, WPARAM wp, LPARAM lp) {
    Window* w = live(child);
    if (!w) return 0;
    // Null when the window does not sit in an MDI client; the cases below then skip the MDI work.
    Window* client = w->parent && w->parent->kind == Kind::mdiclient ? w->parent : nullptr;
    switch (msg) {
    case WM_CLOSE:
        if (client) SendMessage(client->hwnd, WM_MDIDESTROY, reinterpret_cast<WPARAM>(child), 0);
        return 0;
    case WM_CHILDACTIVATE:
        if (client) SendMessage(client->hwnd, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(child), 0);
        return 0;
    case WM_SYSCOMMAND: {
        // The low four bits of a system command are used by the system itself and have to be
        // masked off before comparing.
        const WPARAM command = wp & 0xFFF0;
        if (!client || (command != SC_NEXTWINDOW && command != SC_PREVWINDOW)) return DefWindowProc(child, msg, wp, lp);
        // The comparison serves as lParam: 1 goes to the previous child, 0 to the next.
        SendMessage(client->hwnd, WM_MDINEXT, reinterpret_cast<WPARAM>(child), command == SC_PREVWINDOW);
        return 0;
    }
    case WM_SETTEXT: {
        // The default handling stores the new text first, because the window menu and the frame
        // title rebuilt below read it back.
        LRESULT r = DefWindowProc(child, msg, wp, lp);
        if (client && live(client->hwnd)) {
            refresh_window_menu(client);
            mdi_decor_changed(client);
        }
        return r;
    }
    default: return DefWindowProc(child, msg, wp, lp);
    }
}

// The MDI keys: Ctrl+F4 closes the active child, Ctrl+F6 and Ctrl+Tab go to
// the next one, with Shift to the one before.
BOOL TranslateMDISysAccel(HWND client, LPMSG msg) {
    MdiData* d = mdi(live(client));
    if (!d || !msg || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN)) return FALSE;
    // GetKeyState is negative while a key is down, so this demands Ctrl pressed and Alt not
    // pressed.
    if (GetKeyState(VK_CONTROL) >= 0 || GetKeyState(VK_MENU) < 0) return FALSE;
    HWND active = live(d->active) ? d->active : nullptr;
    // With no active child or a disabled one, the key is not consumed and the message loop goes on
    // with it as usual.
    if (!active || !IsWindowEnabled(active)) return FALSE;
    WPARAM command;
    switch (msg->wParam) {
    case VK_F4: command = SC_CLOSE; break;
    case VK_F6:
    case VK_TAB: command = GetKeyState(VK_SHIFT) < 0 ? SC_PREVWINDOW : SC_NEXTWINDOW; break;
    default: return FALSE;
    }
    // Goes to the child as a system command, so its own procedure can handle it first; passed on
    // to DefMDIChildProc, the next and previous commands become WM_MDINEXT.
    SendMessage(active, WM_SYSCOMMAND, command, 0);
    return TRUE;
}

HWND CreateMDIWindow(LPCSTR cls, LPCSTR title, DWORD style, int x, int y, int w, int h, HWND client, HINSTANCE inst,
                     LPARAM lp) {
    // A local structure is enough, since SendMessage returns only after the client has finished
    // creating the child.
    MDICREATESTRUCT mc{cls, title, inst, x, y, w, h, style, lp};
    return reinterpret_cast<HWND>(SendMessage(client, WM_MDICREATE, 0, reinterpret_cast<LPARAM>(&mc)));
}

namespace win32::testing {
std::vector<FrameBarButton> mdi_menu_bar_buttons(HWND frame) {
    std::vector<FrameBarButton> out;
    Window* w = live(frame);
    MaximizedBoxes* boxes = w ? boxes_of(w) : nullptr;
    // Visibility is asked relative to the host, so the boxes are reported even when the host
    // itself is not on screen.
    if (!boxes || !boxes->isVisibleTo(w->host)) return out;
    const QMargins m = client_margins(w);
    for (const MaximizedBoxes::Box& b : boxes->boxes()) {
        const QRect r = QRect(boxes->mapTo(w->host, b.rect.topLeft()), b.rect.size()).translated(-m.left(), -m.top());
        // The right and bottom edges of a RECT lie just outside it, while QRect::right() is one
        // less than left plus width. They are therefore computed from the size: left 10 and width
        // 18 give 28.
        out.push_back({b.command, RECT{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()}});
    }
    return out;
}
}  // namespace win32::testing
