// The DCs of windows: TPaintDC (between BeginPaint and EndPaint),
// TClientDC (the client area's backing image), TWindowDC; and TRegion.
#pragma once

#include "owl/dc.h"
#include "owl/geometry.h"
#include "win32/window.h"

class TWindowDC : public TDC {
public:
    explicit TWindowDC(HWND wnd);
    ~TWindowDC() override;

protected:
    // Lets a derived class start with Wnd null instead of going through the HWND constructor.
    TWindowDC() = default;
    HWND Wnd = nullptr;
};

class TClientDC : public TWindowDC {
public:
    explicit TClientDC(HWND wnd);
};

class TPaintDC : public TDC {
public:
    explicit TPaintDC(HWND wnd);
    ~TPaintDC() override;
    // Holds what BeginPaint reports, such as the rectangle to repaint; EndPaint needs the same
    // structure.
    PAINTSTRUCT Ps{};

private:
    HWND Wnd;
};

class TRegion {
public:
    TRegion();  // empty
    explicit TRegion(const TRect& rect);
    enum TEllipse { Ellipse };
    // The TEllipse argument carries no data; it only tells this overload from the plain rectangle
    // one.
    TRegion(const TRect& bounds, TEllipse);  // the ellipse inscribed in `bounds`
    TRegion(HRGN handle, TAutoDelete autoDelete);
    TRegion(const TRegion& other);
    TRegion& operator=(const TRegion& other);
    ~TRegion();
    HRGN GetHandle() const { return Handle; }
    // Lends the handle without giving it up, so a caller must not delete it or use it after this
    // object has gone.
    operator HRGN() const { return Handle; }
    void SetRectRgn(const TRect& rect) { ::SetRectRgn(Handle, rect.left, rect.top, rect.right, rect.bottom); }
    // Right and bottom edges are outside: a region made from (0, 0, 10, 10) contains (9, 9) but
    // not (10, 10).
    bool Contains(const TPoint& p) const { return ::PtInRegion(Handle, p.x, p.y) != FALSE; }
    bool Touches(const TRect& r) const { return ::RectInRegion(Handle, &r) != FALSE; }
    TRect GetRgnBox() const;
    TRegion& operator+=(const TSize& delta);
    TRegion& operator|=(const TRegion& r);
    TRegion& operator&=(const TRegion& r);
    TRegion& operator-=(const TRegion& r);
    TRegion& operator^=(const TRegion& r);
    // Compares the areas covered, so two regions with different handles can be equal.
    bool operator==(const TRegion& r) const { return ::EqualRgn(Handle, r.Handle) != FALSE; }

private:
    HRGN Handle;
    bool ShouldDelete = true;
};
