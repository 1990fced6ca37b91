/*
 * Checks the colour, point, size and rectangle value types against worked numbers. Each test
 * builds its values on the spot and shares no state with the others, so the order of the tests
 * does not matter. The rectangle tests rest on one convention: left and top belong to the
 * rectangle, right and bottom do not. Emptiness, touching and containment follow from it.
 */
#include <gtest/gtest.h>

#include "owl/color.h"
#include "owl/geometry.h"

TEST(TColorTest, RedIsTheLowByte) {
    TColor c(0, 128, 248);
    // Blue sits in the high byte of the three: 248 is 0xF8, 128 is 0x80 and red adds 0x00, which
    // gives 0xF88000.
    EXPECT_EQ(static_cast<COLORREF>(c), 0xF88000u);
    EXPECT_EQ(c.Red(), 0);
    EXPECT_EQ(c.Green(), 128);
    EXPECT_EQ(c.Blue(), 248);
    EXPECT_EQ(TColor(0x00563412u).GetRed(), 0x12);
    EXPECT_EQ(TColor(0x00563412u).GetBlue(), 0x56);

    // Table entries and palette entries keep their own byte orders.
    RGBQUAD q{/*blue*/ 1, /*green*/ 2, /*red*/ 3, 0};
    EXPECT_EQ(TColor(q).GetValue(), RGB(3, 2, 1));
    PALETTEENTRY pe{/*red*/ 3, /*green*/ 2, /*blue*/ 1, 0};
    EXPECT_EQ(TColor(pe).GetValue(), RGB(3, 2, 1));
    RGBQUAD back = TColor(3, 2, 1).ToRGBQUAD();
    EXPECT_EQ(back.rgbBlue, 1);
    EXPECT_EQ(back.rgbGreen, 2);
    EXPECT_EQ(back.rgbRed, 3);
    EXPECT_EQ(back.rgbReserved, 0);
}

TEST(TColorTest, NamedAndSystemColours) {
    EXPECT_EQ(TColor::White.GetValue(), 0xFFFFFFu);
    EXPECT_EQ(TColor::LtGray.GetValue(), RGB(192, 192, 192));
    EXPECT_EQ(TColor::LtGreen.GetValue(), RGB(0, 255, 0));
    EXPECT_EQ(TColor::LtRed.GetValue(), 0x0000FFu);
    EXPECT_TRUE(TColor::SysMenu.IsSysColor());
    EXPECT_EQ(TColor::SysMenu.Index(), 4);
    EXPECT_FALSE(TColor::White.IsSysColor());
    EXPECT_TRUE(TColor(1, 2, 3) == RGB(1, 2, 3));
}

TEST(TRectTest, IsHalfOpen) {
    TRect r(2, 3, 8, 6);
    EXPECT_EQ(r.Width(), 6);
    EXPECT_EQ(r.Height(), 3);
    struct Case {
        int x, y;
        bool in;
    } cases[] = {
        {2, 3, true}, {7, 5, true}, {8, 5, false}, {7, 6, false}, {1, 3, false}, {2, 2, false}, {5, 4, true},
    };
    // The last pixel inside is (7, 5), because right = 8 and bottom = 6 are the first column and
    // row outside.
    for (auto c : cases) EXPECT_EQ(r.Contains(TPoint(c.x, c.y)), c.in) << c.x << "," << c.y;

    EXPECT_TRUE(r.Contains(TRect(2, 3, 8, 6)));
    EXPECT_TRUE(r.Contains(TRect(3, 4, 5, 5)));
    EXPECT_FALSE(r.Contains(TRect(3, 4, 9, 5)));
    // Empty means no area, here a width of 5 - 5 = 0. Null needs all four coordinates to be zero,
    // so this rectangle is empty but not null.
    EXPECT_TRUE(TRect(5, 5, 5, 9).IsEmpty());
    EXPECT_FALSE(TRect(5, 5, 5, 9).IsNull());
    EXPECT_FALSE(TRect(0, 0, 1, 1).IsEmpty());
    EXPECT_FALSE(TRect(0, 0, 5, 5).Contains(TPoint(0, 5)));
}

TEST(TRectTest, TouchesOnlyWhenPixelsAreShared) {
    TRect a(0, 0, 10, 10);
    struct Case {
        TRect b;
        bool touches;
    } cases[] = {
        {TRect(10, 0, 20, 10), false},  // side by side: no common column
        {TRect(0, 10, 10, 20), false},
        {TRect(9, 9, 20, 20), true},    // one shared pixel
        {TRect(-5, -5, 1, 1), true},
        {TRect(3, 3, 3, 8), false},     // empty
        {TRect(2, 2, 4, 4), true},
    };
    for (auto& c : cases) {
        EXPECT_EQ(a.Touches(c.b), c.touches) << c.b.left << "," << c.b.top;
        // Touching has to be symmetric, so each pair is also asked the other way round.
        EXPECT_EQ(c.b.Touches(a), c.touches);
        EXPECT_EQ(a.Intersects(c.b), c.touches);
    }
}

TEST(TRectTest, NormalizedInflateAndOffset) {
    EXPECT_EQ(TRect(8, 6, 2, 3).Normalized(), TRect(2, 3, 8, 6));
    TRect n(5, 1, 1, 5);
    n.Normalize();
    EXPECT_EQ(n, TRect(1, 1, 5, 5));

    // Each side moves outwards by the full amount: 2 - 1 = 1 and 4 + 1 = 5 across, 2 - 2 = 0 and 4
    // + 2 = 6 down.
    EXPECT_EQ(TRect(2, 2, 4, 4).InflatedBy(1, 2), TRect(1, 0, 5, 6));
    // Shrinking past the middle mirrors the rectangle instead of clamping it.
    TRect m = TRect(0, 0, 4, 4).InflatedBy(-3, -3);
    // Left becomes 0 + 3 = 3 and right 4 - 3 = 1, so the width is 1 - 3 = -2. A negative width
    // must count as empty.
    EXPECT_EQ(m, TRect(3, 3, 1, 1));
    EXPECT_EQ(m.Width(), -2);
    EXPECT_TRUE(m.IsEmpty());

    EXPECT_EQ(TRect(1, 2, 3, 4).OffsetBy(10, 20), TRect(11, 22, 13, 24));
    EXPECT_EQ(TRect(1, 2, 3, 4).MovedTo(0, 0), TRect(0, 0, 2, 2));
    EXPECT_EQ(TRect(TPoint(1, 2), TSize(3, 4)), TRect(1, 2, 4, 6));
    EXPECT_EQ(TRect(1, 2, 4, 6).Size(), TSize(3, 4));
    EXPECT_EQ(TRect(1, 2, 4, 6).BottomRight(), TPoint(4, 6));
}

TEST(TRectTest, UnionGrowsByEmptyPointRectangles) {
    // A dragged area starts as (x, y, x, y) and grows by each point's
    // (x, y, x, y): the result is the bounding box of the points.
    TRect dirty(5, 5, 5, 5);
    dirty |= TRect(9, 2, 9, 2);
    dirty |= TRect(3, 7, 3, 7);
    // Smallest and largest of the points (5, 5), (9, 2) and (3, 7). An operator that skipped empty
    // operands, as the Windows UnionRect does, would lose them.
    EXPECT_EQ(dirty, TRect(3, 2, 9, 7));
    // A null rectangle adds nothing, and is replaced by the first real one.
    EXPECT_EQ(TRect(1, 1, 2, 2) | TRect(), TRect(1, 1, 2, 2));
    EXPECT_EQ(TRect() | TRect(4, 4, 6, 6), TRect(4, 4, 6, 6));
}

TEST(TRectTest, Intersection) {
    EXPECT_EQ(TRect(0, 0, 10, 10) & TRect(5, 5, 20, 20), TRect(5, 5, 10, 10));
    // The larger left, 6, lies beyond the smaller right, 5, so nothing is common.
    EXPECT_TRUE((TRect(0, 0, 5, 5) & TRect(6, 6, 9, 9)).IsEmpty());
    EXPECT_TRUE((TRect(0, 0, 5, 5) & TRect()).IsNull());
}

TEST(TPointTest, Arithmetic) {
    TPoint p(3, 4);
    EXPECT_EQ(p + TSize(1, 1), TPoint(4, 5));
    EXPECT_EQ(TPoint(5, 5) - TPoint(2, 3), TSize(3, 2));
    p.Offset(-3, -4);
    EXPECT_EQ(p, TPoint());
    EXPECT_EQ(TPoint(1, 2).OffsetBy(1, 1), TPoint(2, 3));
    static_assert(sizeof(TPoint) == sizeof(POINT) && sizeof(TRect) == sizeof(RECT) && sizeof(TSize) == sizeof(SIZE));
}
