// TPoint, TSize and TRect over POINT, SIZE and RECT. Rectangles are
// half-open: [left, right) x [top, bottom). Default-constructed values are zero.
#pragma once

#include <algorithm>

#include "win32/types.h"

// Gives the platform's plain point, size and rectangle structs constructors, arithmetic and set
// operations, without adding data members. Points and sizes stay distinct: a size moves a point,
// the difference of two points is a size, and turning one into the other takes an explicit
// conversion. Rectangles build on both. The calls that change an object return it for chaining,
// and the const variants of moving, growing, cutting and joining run them on a copy. Rectangle
// edges are stored as given, so code that needs left <= right and top <= bottom must normalise
// first.
class TSize;

class TPoint : public POINT {
public:
    constexpr TPoint() : POINT{0, 0} {}
    constexpr TPoint(int x_, int y_) : POINT{x_, y_} {}
    constexpr TPoint(const POINT& p) : POINT{p.x, p.y} {}
    // Explicit, so that a size never turns into a position unnoticed and the point and size
    // overloads of TRect stay unambiguous.
    constexpr explicit TPoint(const SIZE& s) : POINT{s.cx, s.cy} {}

    constexpr int X() const { return x; }
    constexpr int Y() const { return y; }

    constexpr TPoint& Offset(int dx, int dy) {
        x += dx;
        y += dy;
        return *this;
    }
    constexpr TPoint OffsetBy(int dx, int dy) const { return TPoint(x + dx, y + dy); }

    constexpr TPoint operator+(const SIZE& s) const { return TPoint(x + s.cx, y + s.cy); }
    constexpr TPoint operator-(const SIZE& s) const { return TPoint(x - s.cx, y - s.cy); }
    constexpr TPoint operator-() const { return TPoint(-x, -y); }
    constexpr TPoint& operator+=(const SIZE& s) { return Offset(s.cx, s.cy); }
    constexpr TPoint& operator-=(const SIZE& s) { return Offset(-s.cx, -s.cy); }
    constexpr bool operator==(const TPoint& o) const { return x == o.x && y == o.y; }
};

class TSize : public SIZE {
public:
    constexpr TSize() : SIZE{0, 0} {}
    constexpr TSize(int dx, int dy) : SIZE{dx, dy} {}
    constexpr TSize(const SIZE& s) : SIZE{s.cx, s.cy} {}
    constexpr explicit TSize(const POINT& p) : SIZE{p.x, p.y} {}

    constexpr int X() const { return cx; }
    constexpr int Y() const { return cy; }

    constexpr TSize operator+(const SIZE& s) const { return TSize(cx + s.cx, cy + s.cy); }
    constexpr TSize operator-(const SIZE& s) const { return TSize(cx - s.cx, cy - s.cy); }
    constexpr TSize operator-() const { return TSize(-cx, -cy); }
    constexpr bool operator==(const TSize& o) const { return cx == o.cx && cy == o.cy; }
};

// The offset from one point to another.
constexpr TSize operator-(const TPoint& a, const TPoint& b) { return TSize(a.x - b.x, a.y - b.y); }

class TRect : public RECT {
public:
    constexpr TRect() : RECT{0, 0, 0, 0} {}
    constexpr TRect(int l, int t, int r, int b) : RECT{l, t, r, b} {}
    constexpr TRect(const RECT& r) : RECT{r.left, r.top, r.right, r.bottom} {}
    // The second point is the exclusive corner, not an extent: (10, 10) and (30, 40) give a width
    // of 20 and a height of 30.
    constexpr TRect(const TPoint& topLeft, const TPoint& bottomRight)
        : RECT{topLeft.x, topLeft.y, bottomRight.x, bottomRight.y} {}
    // Here the second argument is added to the origin: (10, 10) with extent (30, 40) gives (10,
    // 10, 40, 50).
    constexpr TRect(const TPoint& origin, const TSize& extent)
        : RECT{origin.x, origin.y, origin.x + extent.cx, origin.y + extent.cy} {}

    constexpr void Set(int l, int t, int r, int b) {
        left = l;
        top = t;
        right = r;
        bottom = b;
    }
    constexpr void SetNull() { Set(0, 0, 0, 0); }
    constexpr void SetEmpty() { SetNull(); }

    constexpr int Left() const { return left; }
    constexpr int Top() const { return top; }
    constexpr int Right() const { return right; }
    constexpr int Bottom() const { return bottom; }
    constexpr int X() const { return left; }
    constexpr int Y() const { return top; }
    // Width and height may be negative for a rectangle that is not normalised.
    constexpr int Width() const { return right - left; }
    constexpr int Height() const { return bottom - top; }
    constexpr TSize Size() const { return TSize(Width(), Height()); }
    // Widens before multiplying, since 50000 x 50000 exceeds a 32-bit int. The sign follows the
    // sides: one mirrored side gives a negative area, two give a positive one.
    constexpr long long Area() const { return static_cast<long long>(Width()) * Height(); }

    constexpr TPoint TopLeft() const { return TPoint(left, top); }
    constexpr TPoint TopRight() const { return TPoint(right, top); }
    constexpr TPoint BottomLeft() const { return TPoint(left, bottom); }
    constexpr TPoint BottomRight() const { return TPoint(right, bottom); }

    // Empty: covers no pixel. Null: all four coordinates zero.
    constexpr bool IsEmpty() const { return left >= right || top >= bottom; }
    // A zero-sized rectangle at the origin is null as well, so a union ignores it, whereas (5, 5,
    // 5, 5) is only empty and does count.
    constexpr bool IsNull() const { return left == 0 && top == 0 && right == 0 && bottom == 0; }

    constexpr bool Contains(const TPoint& p) const {
        // The right and bottom edges are outside, so a point on the border between two adjoining
        // rectangles belongs to just one of them.
        return p.x >= left && p.x < right && p.y >= top && p.y < bottom;
    }
    constexpr bool Contains(const TRect& r) const {
        // Compares edges only and includes equal ones, so a rectangle contains itself, and an
        // empty one such as (5, 5, 5, 5) counts as contained in (0, 0, 10, 10).
        return r.left >= left && r.right <= right && r.top >= top && r.bottom <= bottom;
    }
    // True when the two rectangles share at least one pixel.
    constexpr bool Touches(const TRect& r) const {
        // The emptiness tests are needed because (5, 5, 5, 5) would pass the four comparisons
        // against (0, 0, 10, 10). The strict comparisons keep neighbours apart: (0, 0, 10, 10) and
        // (10, 0, 20, 10) share an edge but no pixel.
        return !IsEmpty() && !r.IsEmpty() && left < r.right && r.left < right && top < r.bottom && r.top < bottom;
    }
    constexpr bool Intersects(const TRect& r) const { return Touches(r); }

    constexpr TRect Normalized() const {
        // Sorts each axis on its own: (30, 5, 10, 20) becomes (10, 5, 30, 20).
        return TRect(std::min(left, right), std::min(top, bottom), std::max(left, right), std::max(top, bottom));
    }
    constexpr TRect& Normalize() { return *this = Normalized(); }

    constexpr TRect& Offset(int dx, int dy) {
        left += dx;
        right += dx;
        top += dy;
        bottom += dy;
        return *this;
    }
    constexpr TRect OffsetBy(int dx, int dy) const { return TRect(*this).Offset(dx, dy); }
    // Shifts by the distance from the current corner, so the size is kept: (10, 20, 40, 60) moved
    // to (0, 0) is offset by (-10, -20) and becomes (0, 0, 30, 40).
    constexpr TRect& MoveTo(int x, int y) { return Offset(x - left, y - top); }
    constexpr TRect MovedTo(int x, int y) const { return TRect(*this).MoveTo(x, y); }

    // Grows each side outward by dx and dy; negative values shrink, and
    // shrinking past the middle leaves a mirrored (left > right) rectangle.
    constexpr TRect& Inflate(int dx, int dy) {
        // Each side moves by the full amount, so the width changes by twice dx: a width of 10
        // inflated by -6 ends at -2, with left 6 and right 4 when it started at 0.
        left -= dx;
        right += dx;
        top -= dy;
        bottom += dy;
        return *this;
    }
    constexpr TRect& Inflate(const TSize& d) { return Inflate(d.cx, d.cy); }
    constexpr TRect InflatedBy(int dx, int dy) const { return TRect(*this).Inflate(dx, dy); }
    constexpr TRect InflatedBy(const TSize& d) const { return InflatedBy(d.cx, d.cy); }

    constexpr TRect operator+(const TSize& d) const { return OffsetBy(d.cx, d.cy); }
    constexpr TRect operator-(const TSize& d) const { return OffsetBy(-d.cx, -d.cy); }
    constexpr TRect& operator+=(const TSize& d) { return Offset(d.cx, d.cy); }
    constexpr TRect& operator-=(const TSize& d) { return Offset(-d.cx, -d.cy); }

    // Intersection: a null rectangle stays null and makes the result null;
    // rectangles that do not touch give an empty (possibly inverted) result.
    constexpr TRect& operator&=(const TRect& o) {
        // Without the two null tests, cutting a null rectangle with (5, 5, 10, 10) would leave (5,
        // 5, 0, 0), which is empty but no longer null.
        if (!IsNull()) {
            if (o.IsNull()) {
                SetNull();
            } else {
                // The larger near edge and the smaller far edge bound the overlap. For (0, 0, 10,
                // 10) and (20, 0, 30, 10) this gives left 20 and right 10, so check IsEmpty before
                // using the result.
                left = std::max(left, o.left);
                top = std::max(top, o.top);
                right = std::min(right, o.right);
                bottom = std::min(bottom, o.bottom);
            }
        }
        return *this;
    }
    // Bounding rectangle: a null rectangle adds nothing; an empty but not null
    // one (x, y, x, y) adds its corner, which is how a dragged area grows.
    constexpr TRect& operator|=(const TRect& o) {
        if (!o.IsNull()) {
            // Takes the other rectangle whole, since taking minimums against the zeros would
            // stretch (5, 5, 10, 10) to the origin.
            if (IsNull()) {
                *this = o;
            } else {
                left = std::min(left, o.left);
                top = std::min(top, o.top);
                right = std::max(right, o.right);
                bottom = std::max(bottom, o.bottom);
            }
        }
        return *this;
    }
    // The operator returns a reference to the temporary copy, and returning by value copies it out
    // before the temporary ends.
    constexpr TRect operator&(const TRect& o) const { return TRect(*this) &= o; }
    constexpr TRect operator|(const TRect& o) const { return TRect(*this) |= o; }

    constexpr bool operator==(const TRect& o) const {
        return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
    }
};
