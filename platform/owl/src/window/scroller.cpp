// TScroller.
#include "owl/scroller.h"

#include "owl/window.h"

// Keeps a window's scroll position, counted in units rather than pixels, and turns scroll-bar
// codes into moves of its contents. HScroll and VScroll get a target from ScrollValue and pass it
// to ScrollTo, which stores the position, scrolls the pixels and updates the bars; BeginView
// shifts painting by the same position. Units are held to at least 1 because SetPageSize divides
// by them, and negative ranges become 0.
TScroller::TScroller(TWindow* window, int xUnit, int yUnit, long xRange, long yRange)
    : Window(window), XRange(xRange < 0 ? 0 : xRange), YRange(yRange < 0 ? 0 : yRange), XUnit(xUnit > 0 ? xUnit : 1),
      YUnit(yUnit > 0 ? yUnit : 1) {}

TScroller::~TScroller() {
    // The window may have gone first, so IsAlive is asked before Window is dereferenced. A
    // different scroller installed since then is left in place.
    if (Window && TWindow::IsAlive(Window) && Window->Scroller == this) Window->Scroller = nullptr;
}

void TScroller::SetUnits(int xUnit, int yUnit) {
    XUnit = xUnit > 0 ? xUnit : 1;
    YUnit = yUnit > 0 ? yUnit : 1;
    SetPageSize();
}

void TScroller::SetRange(long xRange, long yRange) {
    XRange = xRange < 0 ? 0 : xRange;
    YRange = yRange < 0 ? 0 : yRange;
    SetSBarRange();
    // The new range may be smaller than the current position; ScrollTo passes it through Clamp and
    // moves the contents if it changed.
    ScrollTo(XPos, YPos);
}

void TScroller::SetPageSize() {
    if (!Window || !Window->GetHandle()) return;
    TRect r = Window->GetClientRect();
    // A partly shown unit is not counted: 105 pixels at 10 per unit make a page of 10. The minimum
    // of 1 keeps page scrolling moving in a tiny window.
    XPage = r.Width() / XUnit;
    YPage = r.Height() / YUnit;
    if (XPage < 1) XPage = 1;
    if (YPage < 1) YPage = 1;
}

void TScroller::SetSBarRange() {
    if (!Window || !Window->GetHandle()) return;
    HWND h = Window->GetHandle();
    ::ShowScrollBar(h, SB_HORZ, XRange > 0);
    if (XRange > 0) {
        ::SetScrollRange(h, SB_HORZ, 0, static_cast<int>(XRange), FALSE);
        ::SetScrollPos(h, SB_HORZ, static_cast<int>(XPos), TRUE);
    }
    ::ShowScrollBar(h, SB_VERT, YRange > 0);
    if (YRange > 0) {
        ::SetScrollRange(h, SB_VERT, 0, static_cast<int>(YRange), FALSE);
        ::SetScrollPos(h, SB_VERT, static_cast<int>(YPos), TRUE);
    }
    SetPageSize();
}

void TScroller::ScrollTo(long x, long y) {
    long nx = Clamp(x, XRange), ny = Clamp(y, YRange);
    if (nx == XPos && ny == YPos) return;
    // Contents move against the position: going from 2 to 5 at 10 pixels per unit gives dx = -30,
    // a shift to the left.
    long dx = (XPos - nx) * XUnit, dy = (YPos - ny) * YUnit;
    XPos = nx;
    YPos = ny;
    if (!Window || !Window->GetHandle()) return;
    HWND h = Window->GetHandle();
    ::ScrollWindow(h, static_cast<int>(dx), static_cast<int>(dy), nullptr, nullptr);
    if (XRange > 0) ::SetScrollPos(h, SB_HORZ, static_cast<int>(XPos), TRUE);
    if (YRange > 0) ::SetScrollPos(h, SB_VERT, static_cast<int>(YPos), TRUE);
}

long TScroller::ScrollValue(uint code, int thumb, long pos, long line, long page, long range) const {
    switch (code) {
    case SB_LINEUP: return pos - line;
    case SB_LINEDOWN: return pos + line;
    case SB_PAGEUP: return pos - page;
    case SB_PAGEDOWN: return pos + page;
    case SB_THUMBPOSITION: return thumb;
    case SB_THUMBTRACK: return TrackMode ? thumb : pos;
    case SB_TOP: return 0;
    case SB_BOTTOM: return range;
    default: return pos;
    }
}

void TScroller::HScroll(uint code, int thumb) {
    if (XRange <= 0) return;
    ScrollTo(ScrollValue(code, thumb, XPos, XLine, XPage, XRange), YPos);
}

void TScroller::VScroll(uint code, int thumb) {
    if (YRange <= 0) return;
    ScrollTo(XPos, ScrollValue(code, thumb, YPos, YLine, YPage, YRange));
}

// Moves rect from client to document pixels: at XPos 3 and XUnit 10, a left edge of 0 becomes 30.
// With AutoOrg the origin moves by -30, so drawing at 30 lands at the client's left edge.
void TScroller::BeginView(TDC& dc, TRect& rect) {
    long ox = XPos * XUnit, oy = YPos * YUnit;
    if (AutoOrg) {
        dc.SetViewportOrg(TPoint(static_cast<int>(-ox), static_cast<int>(-oy)), &SavedOrg);
        ViewDC = &dc;
    }
    rect.Offset(static_cast<int>(ox), static_cast<int>(oy));
}

void TScroller::EndView() {
    ViewDC = nullptr;
}

bool TScroller::IsVisibleRect(long x, long y, int xExt, int yExt) const {
    return x + xExt >= XPos && y + yExt >= YPos && x < XPos + XPage && y < YPos + YPage;
}
