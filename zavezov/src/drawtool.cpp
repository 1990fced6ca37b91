/*
 * Supplies the coordinate arithmetic and the common drag handling of the drawing tools. Points
 * pass from window to shown picture to full picture, and a zoom z counts as a power of two,
 * positive for enlarged and negative for reduced; in stretched mode size ratios replace it. The
 * free functions only calculate, while TDrawTool feeds them from State and the window's scroller.
 * A drag runs through start_drag(), first_press(), move_step() and finish_step(), with press(),
 * move() and release() as the hooks for the single tool.
 */
#include "dialoge/drawtool.h"

#include <cstdint>

#include "owl/dc.h"
#include "owl/dib.h"
#include "owl/scroller.h"
#include "owl/windc.h"
#include "owl/window.h"
#include "win32/services.h"

namespace {

// Floor division by 2^s and multiplication by 2^s, in 64 bits.
int shr(int v, int s) { return v >> s; }
// A product instead of a shift, so that negative values stay well defined; the result must fit an
// int.
int shl(int v, int s) { return static_cast<int>(static_cast<std::int64_t>(v) * (std::int64_t{1} << s)); }
// Multiplies before dividing, in 64 bits so that the product cannot overflow. It rounds towards
// zero, unlike shr(): -3 * 1 / 2 gives -1, shr(-3, 1) gives -2.
int muldiv(int v, int num, int den) {
    if (den == 0) return v;
    return static_cast<int>(static_cast<std::int64_t>(v) * num / den);
}

}  // namespace

TBaseState::~TBaseState() = default;
void TBaseState::Kind() {}

TMalState::~TMalState() { FreePoints(); }

void TMalState::FreePoints() {
    delete[] Points;
    delete[] WindowPoints;
    // Nulled so that a further call, such as the destructor's, deletes nothing twice.
    Points = WindowPoints = nullptr;
}

TPoint zoom_shift_point(TPoint p, int z) {
    if (z > 0) return TPoint(shr(p.x, z), shr(p.y, z));
    return p;
}

// A negative z leaves the point as it is, since shown_to_full() accounts for the reduction. With z
// = 2, x = 13 gives 3.
TPoint window_to_shown(TPoint p, bool stretched, int z, int clientW, int clientH, int shownW, int shownH) {
    if (stretched) {
        if (clientW == 0 || clientH == 0) return p;
        return TPoint(muldiv(p.x, shownW, clientW), muldiv(p.y, shownH, clientH));
    }
    return zoom_shift_point(p, z);
}

// Scroll offsets count only when not stretched, and are added before scaling: x = 10 with sx = 5
// and z = -2 gives 15 * 4 = 60. For z >= 0 only the offset is added, as the point is already in
// picture pixels.
TPoint shown_to_full(TPoint p, const SFullConversion& c) {
    if (c.stretched) {
        if (c.shownW == 0 || c.shownH == 0) return p;
        return TPoint(muldiv(p.x, c.fullW, c.shownW), muldiv(p.y, c.fullH, c.shownH));
    }
    if (c.z < 0) return TPoint(shl(p.x + c.sx, -c.z), shl(p.y + c.sy, -c.z));
    return TPoint(p.x + c.sx, p.y + c.sy);
}

// Returns true only if out is a real section; otherwise out is the whole picture. With z = -1, sx
// = 10 and shownW = 100, out runs from 20 to 220.
bool visible_full_rect(const SFullConversion& c, bool absolute, bool hasRange, TRect& out) {
    out = TRect(0, 0, c.fullW, c.fullH);
    if (absolute || c.stretched || c.z >= 0 || !hasRange) return false;
    const int s = -c.z;
    out.left = shl(c.sx, s);
    out.top = shl(c.sy, s);
    out.right = out.left + shl(c.shownW, s);
    out.bottom = out.top + shl(c.shownH, s);
    return true;
}

// Width as seen in the window. Stretched, a pen of 3 with client 100 and shown 400 would round to
// 0 and is raised to 1.
int screen_pen_width(int w, int z, bool stretched, int clientW, int shownW) {
    if (!stretched) return z > 0 ? shl(w, z) : w;
    const int width = shownW ? muldiv(w, clientW, shownW) : w;
    return width == 0 ? 1 : width;
}

// Width in the shown picture. Stretched, w = 4 at z = -1 with shown 100 and client 200 gives 8 *
// 100 / 200 = 4.
int shape_pen_width(int w, int z, bool stretched, int clientW, int shownW) {
    if (!stretched) return w;
    const int base = z < 0 ? shl(w, -z) : w;
    return clientW ? muldiv(base, shownW, clientW) : base;
}

// Width in the full picture: w = 4 at z = -1 gives 8, and stretched with full 400 and client 200
// it gives 16.
int commit_pen_width(int w, int z, bool stretched, int fullW, int clientW) {
    const int base = z < 0 ? shl(w, -z) : w;
    if (!stretched) return base;
    return clientW ? muldiv(base, fullW, clientW) : base;
}

TRect drawing_area(const TRect& client, bool stretched, int z, int shownW, int shownH) {
    TRect area = client;
    if (stretched) return area;
    if (z >= 0) {
        // Cuts the area to the enlarged picture only if more than one enlarged pixel is left over:
        // shownW = 100 at z = 1 cuts a client of 300 to 200, but leaves one of 202.
        if (shl(shownW, z) + shl(1, z) < area.Width()) area = TRect(0, 0, shl(shownW, z), area.Height());
        if (shl(shownH, z) + shl(1, z) < area.Height()) area = TRect(0, 0, area.Width(), shl(shownH, z));
    } else {
        if (shr(shownW, -z) < area.Width()) area = TRect(0, 0, shr(shownW, -z), area.Height());
        if (shr(shownH, -z) < area.Height()) area = TRect(0, 0, area.Width(), shr(shownH, -z));
    }
    return area;
}

void invert_colours(TDib* dib) {
    if (!dib || dib->BitsPixel() != 24) return;
    for (int row = 0; row < dib->Height(); ++row) {
        BYTE* p = dib->GetRow(row);
        // Stops at Width * 3, so the padding at the end of a row stays untouched.
        for (int i = 0; i < dib->Width() * 3; ++i) p[i] = static_cast<BYTE>(255 - p[i]);
    }
}

// ---- TDrawTool ---------------------------------------------------------------------

TDrawTool::TDrawTool(const char* name) : Name(name) {}

TDrawTool::~TDrawTool() {
    drop_window_dc();
    List = free_list(List);
}

void TDrawTool::drop_window_dc() {
    delete WindowDC;
    WindowDC = nullptr;
}

void TDrawTool::message(const char* text, const char* caption) const {
    HWND owner = Window && TWindow::IsAlive(Window) ? Window->GetHandle() : nullptr;
    ::MessageBox(owner, text, caption, MB_OK);
}

// Ends the drag without calling release() and without a repaint. Capture is given up only if this
// window holds it.
void TDrawTool::cancel() {
    if (Window && TWindow::IsAlive(Window) && ::GetCapture() == Window->GetHandle()) Window->ReleaseCapture();
    drop_window_dc();
}

void TDrawTool::start_drag(TWindow* window, const TRect& client) {
    window->SetCapture();
    // Points of the previous drag must not run into the new one.
    List = free_list(List);
    State->ClientW = client.Width();
    State->ClientH = client.Height();
    if (State->Dib) {
        State->DibW = State->Dib->Width();
        State->DibH = State->Dib->Height();
    }
}

bool TDrawTool::first_press(TPoint& point) {
    // Confines drawing on both DCs to the picture's rectangle before the tool's press() can paint.
    TRegion picture(State->BildRect);
    State->DC->SelectClipRgn(picture);
    State->ZielDC->SelectClipRgn(picture);
    Last = point;
    Dirty = TRect(point.x, point.y, point.x, point.y);
    press(point);
    return true;
}

void TDrawTool::press(TPoint&) {}
void TDrawTool::move(TPoint&) {}
void TDrawTool::release() {}
bool TDrawTool::pen_only() { return false; }

void TDrawTool::move_step(TPoint& point) {
    Dirty |= TRect(point.x, point.y, point.x, point.y);
    move(point);
    // Set after move(), which therefore still finds the previous point in Last.
    Last = point;
}

void TDrawTool::finish_step() {
    // Runs before the window DC is dropped, so a tool can still draw with it.
    release();
    const bool alive = Window && TWindow::IsAlive(Window);
    if (alive && ::GetCapture() == Window->GetHandle()) Window->ReleaseCapture();
    drop_window_dc();
    if (alive) {
        Window->Invalidate(true);
        Window->UpdateWindow();
    }
}

TPoint& TDrawTool::zoom_point(TPoint& point) {
    point = zoom_shift_point(point, State ? State->Zoom() : 0);
    return point;
}

SFullConversion TDrawTool::conversion() const {
    SFullConversion c;
    if (!State) return c;
    c.stretched = State->Stretched();
    c.z = State->Zoom();
    if (TDib* picture = State->Picture()) {
        c.fullW = picture->Width();
        c.fullH = picture->Height();
    }
    c.shownW = State->BildRect.Width();
    c.shownH = State->BildRect.Height();
    // In absolute mode the offsets are left out.
    if (!State->Absolut && Window && TWindow::IsAlive(Window) && Window->Scroller) {
        if (Window->Scroller->XRange) c.sx = static_cast<int>(Window->Scroller->XPos);
        if (Window->Scroller->YRange) c.sy = static_cast<int>(Window->Scroller->YPos);
    }
    return c;
}

// Overwrites the points of List with full-picture coordinates, so a second call would convert them
// twice.
void TDrawTool::update_list() {
    if (!State) {
        message("Kein State", "TDrawTool");
        return;
    }
    if (!State->StretchFlag) {
        message("Kein State -> StretchFlag", "TDrawTool");
        return;
    }
    const SFullConversion c = conversion();
    if (c.stretched) {
        if (!List) {
            message("Kein ListPunkt", "TDrawTool");
            return;
        }
    } else if (c.z >= 0) {
        message("UpdateList?", "TDrawTool");
    }
    for (TListPunkt* node = List; node; node = node->next) {
        const TPoint p = shown_to_full(TPoint(node->x, node->y), c);
        node->x = p.x;
        node->y = p.y;
    }
}

// Returns the head, which the caller must store, because the first point creates it. Each call
// walks the whole list to its end.
TListPunkt* TDrawTool::append_point(TListPunkt* head, TPoint& point) {
    auto* node = new TListPunkt;
    node->x = point.x;
    node->y = point.y;
    if (!head) return node;
    TListPunkt* last = head;
    while (last->next) last = last->next;
    last->next = node;
    node->prev = last;
    return head;
}

// Deletes from the tail through the prev links and returns null for the caller to assign to its
// head pointer.
TListPunkt* TDrawTool::free_list(TListPunkt* head) {
    if (!head) return nullptr;
    TListPunkt* last = head;
    while (last->next) last = last->next;
    while (last != head) {
        TListPunkt* prev = last->prev;
        delete last;
        last = prev;
    }
    delete head;
    return nullptr;
}

void TDrawTool::visible_rect(TRect& out) {
    const SFullConversion c = conversion();
    bool hasRange = false;
    if (Window && TWindow::IsAlive(Window) && Window->Scroller)
        hasRange = Window->Scroller->XRange || Window->Scroller->YRange;
    const bool clip = visible_full_rect(c, State && State->Absolut, hasRange, out);
    // OriDC is clipped only for a real section; otherwise its clipping is left as it was.
    if (clip && State && State->OriDC) {
        TRegion region(out);
        State->OriDC->SelectClipRgn(region);
    }
}
