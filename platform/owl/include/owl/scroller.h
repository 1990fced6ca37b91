// TScroller: scrolling of a window's content in units. Positions run from 0
// to the range (the largest position); a range of 0 hides that bar. Before
// Paint the DC origin is shifted by -Pos * Unit; children move with the
// content.
#pragma once

#include "owl/dc.h"
#include "owl/geometry.h"

class TWindow;

class TScroller {
public:
    TScroller(TWindow* window, int xUnit, int yUnit, long xRange, long yRange);
    virtual ~TScroller();

    virtual void SetWindow(TWindow* win) { Window = win; }
    virtual void SetUnits(int xUnit, int yUnit);
    virtual void SetRange(long xRange, long yRange);
    virtual void SetPageSize();
    virtual void SetSBarRange();
    virtual void ScrollTo(long x, long y);
    void ScrollBy(long dx, long dy) { ScrollTo(XPos + dx, YPos + dy); }
    virtual void HScroll(uint scrollEvent, int thumbPos);
    virtual void VScroll(uint scrollEvent, int thumbPos);
    virtual void BeginView(TDC& dc, TRect& rect);
    virtual void EndView();
    bool IsVisibleRect(long x, long y, int xExt, int yExt) const;
    bool HasHScrollBar() const { return XRange > 0; }
    bool HasVScrollBar() const { return YRange > 0; }

    TWindow* Window;
    long XPos = 0, YPos = 0;
    long XRange, YRange;
    int XUnit, YUnit;
    long XLine = 1, YLine = 1;
    long XPage = 1, YPage = 1;
    bool AutoMode = true;
    bool TrackMode = true;
    bool AutoOrg = true;
    bool HasHScrollBarFlag = true, HasVScrollBarFlag = true;

private:
    long Clamp(long v, long range) const { return v < 0 ? 0 : (v > range ? range : v); }
    long ScrollValue(uint code, int thumb, long pos, long line, long page, long range) const;
    TDC* ViewDC = nullptr;
    TPoint SavedOrg;
};
