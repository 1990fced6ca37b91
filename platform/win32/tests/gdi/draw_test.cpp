// Handles, DC state, mapping modes, lines, rectangles, shapes, regions,
// palettes and text placement.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <set>

#include "gdi/dc_internal.h"
#include "gdi_test_util.h"

using gditest::Canvas;

namespace {

// Exercises handles, DC state, coordinate mapping, drawing, regions, palettes and text, mostly by
// drawing on small canvases and reading the result back. Results are checked as single pixels, as
// rows of '#' and '.' for one colour, or as that colour's bounding box, whose right and bottom
// edges are exclusive. State tests rely on the values GDI calls return, such as the object or mode
// that was replaced. Tests that select their own objects put a stock or earlier object back before
// deleting them, because a selected object refuses deletion.
constexpr COLORREF kInk = RGB(0, 0, 0);

// ---- handles -------------------------------------------------------------------

TEST(Handles, NeverReusedAndStaleHandlesFailQuietly) {
    // Counts are compared with this starting value, so pens that already exist do not matter.
    const int pens = GdiLiveObjectCount(OBJ_PEN);
    std::set<HPEN> seen;
    for (int i = 0; i < 50; ++i) {
        HPEN p = CreatePen(PS_SOLID, 1, RGB(i, 0, 0));
        // The set keeps the handle values of deleted pens, so a reused value fails to insert.
        ASSERT_TRUE(seen.insert(p).second) << "handle reused";
        EXPECT_EQ(GdiLiveObjectCount(OBJ_PEN), pens + 1);
        EXPECT_TRUE(DeleteObject(p));
        // The second deletion hits a stale handle and must fail without touching the count.
        EXPECT_FALSE(DeleteObject(p));
    }
    EXPECT_EQ(GdiLiveObjectCount(OBJ_PEN), pens);
    // Any member will do, since all fifty pens are deleted by now.
    HPEN stale = *seen.begin();
    LOGPEN lp;
    EXPECT_EQ(GetObject(stale, sizeof lp, &lp), 0);
    EXPECT_EQ(GetObjectType(stale), 0u);
    Canvas c(4, 4);
    // A refused selection returns null, for a stale handle just as for a null one.
    EXPECT_EQ(SelectObject(c.dc, stale), nullptr);
    EXPECT_EQ(SelectObject(c.dc, nullptr), nullptr);
    // Everything tolerates NULL.
    EXPECT_FALSE(DeleteObject(nullptr));
    EXPECT_FALSE(DeleteDC(nullptr));
    EXPECT_FALSE(BitBlt(nullptr, 0, 0, 1, 1, c.dc, 0, 0, SRCCOPY));
    EXPECT_FALSE(BitBlt(c.dc, 0, 0, 1, 1, nullptr, 0, 0, SRCCOPY));
    EXPECT_EQ(GetPixel(nullptr, 0, 0), CLR_INVALID);
    EXPECT_FALSE(TextOut(nullptr, 0, 0, "x", 1));
    EXPECT_EQ(GetDIBits(c.dc, nullptr, 0, 1, nullptr, nullptr, 0), 0);
    EXPECT_EQ(FillRect(c.dc, nullptr, nullptr), 0);
    // A stale pen handle passed as a DC has to be rejected as well.
    EXPECT_FALSE(LineTo(reinterpret_cast<HDC>(stale), 1, 1));
}

TEST(Handles, SelectedObjectsCannotBeDeleted) {
    Canvas c(2, 2);
    HBRUSH b = CreateSolidBrush(RGB(1, 2, 3));
    HGDIOBJ old = SelectObject(c.dc, b);
    EXPECT_EQ(old, GetStockObject(WHITE_BRUSH));
    EXPECT_FALSE(DeleteObject(b));
    // Getting b back shows that the refused deletion left the brush selected and usable.
    EXPECT_EQ(SelectObject(c.dc, old), b);
    EXPECT_TRUE(DeleteObject(b));
    // Stock objects refuse deletion even when they are not selected.
    EXPECT_FALSE(DeleteObject(GetStockObject(BLACK_PEN)));
    // A memory DC starts with a 1 x 1 bitmap.
    HDC m = CreateCompatibleDC(nullptr);
    BITMAP bm{};
    ASSERT_EQ(GetObject(GetCurrentObject(m, OBJ_BITMAP), sizeof bm, &bm), int(sizeof bm));
    EXPECT_EQ(bm.bmWidth, 1);
    EXPECT_EQ(bm.bmHeight, 1);
    // A bitmap lives in one memory DC at a time.
    EXPECT_EQ(SelectObject(m, c.bm), nullptr);
    EXPECT_TRUE(DeleteDC(m));
    const int dcs = GdiLiveObjectCount(OBJ_DC);
    HDC x = CreateCompatibleDC(nullptr);
    EXPECT_EQ(GdiLiveObjectCount(OBJ_DC), dcs + 1);
    DeleteDC(x);
    EXPECT_EQ(GdiLiveObjectCount(OBJ_DC), dcs);
}

// Builds two saved levels with different colours, pens and mapping modes, then unwinds them, once
// by relative and once by absolute number.
TEST(DcState, SaveAndRestore) {
    Canvas c(2, 2);
    SetTextColor(c.dc, RGB(1, 0, 0));
    // SaveDC returns the new level, counted from 1.
    EXPECT_EQ(SaveDC(c.dc), 1);
    SetTextColor(c.dc, RGB(2, 0, 0));
    HPEN p = CreatePen(PS_SOLID, 1, RGB(5, 5, 5));
    SelectObject(c.dc, p);
    EXPECT_EQ(SaveDC(c.dc), 2);
    SetTextColor(c.dc, RGB(3, 0, 0));
    SetMapMode(c.dc, MM_ANISOTROPIC);
    // -1 means the latest save, level 2. It was taken after the colour became 2 and the pen was
    // selected but before the mapping mode changed, so the mode returns to MM_TEXT.
    EXPECT_TRUE(RestoreDC(c.dc, -1));
    EXPECT_EQ(GetTextColor(c.dc), RGB(2, 0, 0));
    EXPECT_EQ(GetMapMode(c.dc), MM_TEXT);
    // The restored state has the pen selected, so it is still in use.
    EXPECT_FALSE(DeleteObject(p)) << "still selected";
    // Level 1 predates the pen, which brings back the stock pen and frees p for deletion.
    EXPECT_TRUE(RestoreDC(c.dc, 1));
    EXPECT_EQ(GetTextColor(c.dc), RGB(1, 0, 0));
    EXPECT_EQ(GetCurrentObject(c.dc, OBJ_PEN), GetStockObject(BLACK_PEN));
    // Restoring a level discards it along with those above it, so the same number cannot be used
    // twice.
    EXPECT_FALSE(RestoreDC(c.dc, 1)) << "level 1 is gone";
    EXPECT_TRUE(DeleteObject(p));
    // Defaults.
    EXPECT_EQ(GetBkColor(c.dc), RGB(255, 255, 255));
    EXPECT_EQ(GetBkMode(c.dc), OPAQUE);
    EXPECT_EQ(GetROP2(c.dc), R2_COPYPEN);
    // The setter returns the previous mode, here the default.
    EXPECT_EQ(SetBkMode(c.dc, TRANSPARENT), OPAQUE);
}

TEST(DcState, DeviceCaps) {
    HDC s = CreateDC("DISPLAY", nullptr, nullptr, nullptr);
    EXPECT_EQ(GetDeviceCaps(s, RASTERCAPS) & RC_PALETTE, 0);
    EXPECT_NE(GetDeviceCaps(s, RASTERCAPS) & RC_STRETCHDIB, 0);
    EXPECT_EQ(GetDeviceCaps(s, BITSPIXEL), 32);
    EXPECT_EQ(GetDeviceCaps(s, PLANES), 1);
    // A device with more than 8 bits per pixel has no fixed colour count and reports -1.
    EXPECT_EQ(GetDeviceCaps(s, NUMCOLORS), -1);
    EXPECT_EQ(GetDeviceCaps(s, LOGPIXELSY), 96);
    DeleteDC(s);
    QImage img(300, 200, QImage::Format_RGB32);
    win32::gdi::ImageDcOptions o;
    o.kind = win32::gdi::DcKind::printer;
    // An image DC takes its resolution from these options, while HORZRES and VERTRES come from the
    // image size.
    o.logpixels_x = o.logpixels_y = 300;
    HDC p = win32::gdi::create_image_dc(&img, o);
    EXPECT_EQ(GetDeviceCaps(p, HORZRES), 300);
    EXPECT_EQ(GetDeviceCaps(p, VERTRES), 200);
    EXPECT_EQ(GetDeviceCaps(p, LOGPIXELSX), 300);
    EXPECT_EQ(GetDeviceCaps(p, TECHNOLOGY), DT_RASPRINTER);
    DeleteDC(p);
}

// Draws through a DC laid over a QImage and checks both the pixels and the rectangles reported to
// the callback.
TEST(ImageDc, DrawsIntoTheCallersImageAndReportsChanges) {
    QImage img(10, 10, QImage::Format_RGB32);
    img.fill(0xFF000000u);
    std::vector<RECT> changed;
    win32::gdi::ImageDcOptions o;
    o.kind = win32::gdi::DcKind::window;
    // Captures the vector by reference, so it has to live as long as the DC can draw.
    o.changed = [&](const RECT& r) { changed.push_back(r); };
    HDC dc = win32::gdi::create_image_dc(&img, o);
    // The system clip allows columns 0 to 4. Cut with the fill below, columns 2 to 7 and rows 3 to
    // 5, it leaves columns 2 to 4.
    RECT sys{0, 0, 5, 10};
    win32::gdi::set_dc_system_clip(dc, &sys);
    HBRUSH b = CreateSolidBrush(RGB(255, 0, 0));
    RECT r{2, 3, 8, 6};
    FillRect(dc, &r, b);
    EXPECT_EQ(img.pixel(2, 3), 0xFFFF0000u);
    EXPECT_EQ(img.pixel(4, 5), 0xFFFF0000u);
    EXPECT_EQ(img.pixel(5, 5), 0xFF000000u) << "system clip";
    // One fill gives one report, and it holds the clipped rectangle: right is 5 and not 8.
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_EQ(changed[0].left, 2);
    EXPECT_EQ(changed[0].right, 5);
    EXPECT_EQ(changed[0].bottom, 6);
    // The program's clip cannot widen the system clip.
    SelectClipRgn(dc, nullptr);
    FillRect(dc, &r, b);
    // Column 6 is inside the filled rectangle but outside the system clip, and it stays black even
    // with the program's clip removed.
    EXPECT_EQ(img.pixel(6, 4), 0xFF000000u);
    DeleteObject(b);
    DeleteDC(dc);
}

// ---- mapping modes -----------------------------------------------------------------

TEST(Mapping, AnisotropicArithmeticAndRounding) {
    Canvas c(4, 4);
    SetMapMode(c.dc, MM_ANISOTROPIC);
    SIZE old;
    SetWindowExtEx(c.dc, 100, 100, &old);
    // The negative y extent turns the axis, so larger logical y values lie higher on the device.
    SetViewportExtEx(c.dc, 50, -50, nullptr);
    SetViewportOrgEx(c.dc, 10, 60, nullptr);
    SetWindowOrgEx(c.dc, 0, 0, nullptr);
    struct Case {
        POINT lp, dp;
    };
    // device = (logical - wOrg) * vExt / wExt + vOrg, rounded to nearest (halves up)
    const Case cases[] = {{{20, 40}, {20, 40}}, {{1, 1}, {11, 60}}, {{3, 3}, {12, 59}}, {{-1, -3}, {10, 62}},
                          {{0, 0}, {10, 60}}};
    // For (3, 3), x is 3 * 50 / 100 + 10 = 11.5 and rounds to 12, while y is -1.5 + 60 = 58.5 and
    // rounds to 59. For (-1, -3) the sums 9.5 and 61.5 become 10 and 62, so halves go towards the
    // larger number on both sides of zero.
    for (const Case& k : cases) {
        POINT p = k.lp;
        ASSERT_TRUE(LPtoDP(c.dc, &p, 1));
        EXPECT_EQ(p.x, k.dp.x) << k.lp.x;
        EXPECT_EQ(p.y, k.dp.y) << k.lp.y;
    }
    POINT d{20, 40};
    // The inverse: (20 - 10) * 100 / 50 = 20 and (40 - 60) * 100 / -50 = 40.
    DPtoLP(c.dc, &d, 1);
    EXPECT_EQ(d.x, 20);
    EXPECT_EQ(d.y, 40);
    // Drawing goes through the mapping: logical (0,0)-(4,4) is device (0,4)-(2,2).
    SetViewportOrgEx(c.dc, 0, 4, nullptr);
    HBRUSH b = CreateSolidBrush(kInk);
    RECT r{0, 0, 4, 4};
    // The mapped corners arrive with top below bottom, and the fill has to cope with the swapped
    // order.
    FillRect(c.dc, &r, b);
    DeleteObject(b);
    // Back to the identity mapping, since the box is compared in device pixels.
    SetMapMode(c.dc, MM_TEXT);
    SetViewportOrgEx(c.dc, 0, 0, nullptr);
    EXPECT_EQ(c.box(kInk).left, 0);
    EXPECT_EQ(c.box(kInk).right, 2);
    EXPECT_EQ(c.box(kInk).top, 2);
    EXPECT_EQ(c.box(kInk).bottom, 4);
}

// The x scale is 200 / 100 = 2 and the y scale 50 / 100 = 0.5. The larger one is cut to match, so
// the x extent drops to 50, and each extent keeps its sign.
TEST(Mapping, IsotropicShrinksOneViewportExtent) {
    Canvas c(4, 4);
    SetMapMode(c.dc, MM_ISOTROPIC);
    SetWindowExtEx(c.dc, 100, 100, nullptr);
    SetViewportExtEx(c.dc, 200, -50, nullptr);
    SIZE v;
    GetViewportExtEx(c.dc, &v);
    EXPECT_EQ(v.cx, 50);
    EXPECT_EQ(v.cy, -50);
    // MM_TEXT ignores extents; returns the old mode.
    EXPECT_EQ(SetMapMode(c.dc, MM_TEXT), MM_ISOTROPIC);
    POINT p{7, 9};
    LPtoDP(c.dc, &p, 1);
    // 7 maps to 7: the extents set above have no effect in MM_TEXT.
    EXPECT_EQ(p.x, 7);
}

// ---- lines and rectangles -----------------------------------------------------------

TEST(Lines, EndPointIsNotDrawn) {
    // want holds the canvas rows from the top, with '#' for an inked pixel.
    struct Case {
        const char* name;
        POINT a, b;
        std::vector<std::string> want;
    };
    const Case cases[] = {
        {"horizontal", {2, 2}, {8, 2}, {"..........", "..........", "..######..", ".........."}},
        {"leftwards", {8, 1}, {2, 1}, {"..........", "...######.", "..........", ".........."}},
        {"vertical", {1, 0}, {1, 3}, {".#........", ".#........", ".#........", ".........."}},
        {"diagonal", {0, 0}, {3, 3}, {"#.........", ".#........", "..#.......", ".........."}},
        {"zero length", {4, 2}, {4, 2}, {"..........", "..........", "..........", ".........."}},
    };
    // Going left from 8 to 2 inks columns 8 down to 3: the omitted pixel belongs to the end of the
    // line, not to its right side.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Canvas c(10, 4);
        MoveToEx(c.dc, k.a.x, k.a.y, nullptr);
        EXPECT_TRUE(LineTo(c.dc, k.b.x, k.b.y));
        EXPECT_EQ(c.rows(kInk), k.want);
        // The current position moves to the end point although that pixel is not drawn, so a
        // following LineTo would start on it.
        POINT cur;
        GetCurrentPositionEx(c.dc, &cur);
        EXPECT_EQ(cur.x, k.b.x);
        EXPECT_EQ(cur.y, k.b.y);
    }
    // Polyline: each segment without its end; the next segment starts on it,
    // so only the last point is left out.
    Canvas c(6, 3);
    // The first segment inks columns 0 to 2 of the top row, the second inks (3, 0) and (3, 1), and
    // (3, 2) stays white.
    const POINT pts[] = {{0, 0}, {3, 0}, {3, 2}};
    Polyline(c.dc, pts, 3);
    EXPECT_EQ(c.rows(kInk), (std::vector<std::string>{"####..", "...#..", "......"}));
}

TEST(Lines, WidePenAndRop2) {
    Canvas c(20, 20);
    HPEN p = CreatePen(PS_SOLID, 5, kInk);
    HGDIOBJ old = SelectObject(c.dc, p);
    MoveToEx(c.dc, 5, 10, nullptr);
    LineTo(c.dc, 15, 10);
    // A width of 5 around y = 10 covers rows 8 to 12, so the exclusive bottom is 13. The left edge
    // lies near 5 - 2 = 3 because the cap reaches past the start point. One pixel of tolerance is
    // allowed.
    const RECT b = c.box(kInk);
    EXPECT_NEAR(b.top, 8, 1);
    EXPECT_NEAR(b.bottom, 13, 1);
    EXPECT_NEAR(b.left, 3, 1);
    // A zero-length line with a geometric pen paints a disc.
    Canvas d(20, 20);
    // The same pen is now selected into two DCs, and both have to release it before it can be
    // deleted.
    SelectObject(d.dc, p);
    MoveToEx(d.dc, 10, 10, nullptr);
    LineTo(d.dc, 10, 10);
    EXPECT_EQ(d.at(10, 10), kInk);
    SelectObject(d.dc, GetStockObject(BLACK_PEN));
    SelectObject(c.dc, old);
    DeleteObject(p);
    // R2_NOT inverts what is there.
    Canvas e(4, 1, RGB(0x12, 0x34, 0x56));
    SetROP2(e.dc, R2_NOT);
    MoveToEx(e.dc, 0, 0, nullptr);
    LineTo(e.dc, 2, 0);
    // Each channel is inverted: 0x12 becomes 0xED, 0x34 becomes 0xCB and 0x56 becomes 0xA9.
    EXPECT_EQ(e.at(0, 0), RGB(0xED, 0xCB, 0xA9));
    // The end point is left out for raster operations too, so this pixel keeps its colour.
    EXPECT_EQ(e.at(2, 0), RGB(0x12, 0x34, 0x56));
}

TEST(Rectangles, OutlineAndFillPlacement) {
    Canvas c(8, 7);
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    HGDIOBJ old = SelectObject(c.dc, red);
    // The right and bottom edges are exclusive: the outline covers columns 1 to 6 and rows 1 to 5.
    Rectangle(c.dc, 1, 1, 7, 6);
    EXPECT_EQ(c.rows(kInk), (std::vector<std::string>{"........", ".######.", ".#....#.", ".#....#.", ".#....#.",
                                                     ".######.", "........"}));
    // The fill begins inside the one pixel outline and covers columns 2 to 5 and rows 2 to 4.
    EXPECT_EQ(c.box(RGB(255, 0, 0)).left, 2);
    EXPECT_EQ(c.box(RGB(255, 0, 0)).right, 6);
    EXPECT_EQ(c.box(RGB(255, 0, 0)).bottom, 5);
    // Without a pen the fill covers [l, r - 1) x [t, b - 1).
    Canvas d(8, 7);
    SelectObject(d.dc, red);
    SelectObject(d.dc, GetStockObject(NULL_PEN));
    // Same coordinates with no outline: the fill gains the left column and top row but still ends
    // before column 6 and row 5.
    Rectangle(d.dc, 1, 1, 7, 6);
    const RECT b = d.box(RGB(255, 0, 0));
    EXPECT_EQ(b.left, 1);
    EXPECT_EQ(b.top, 1);
    EXPECT_EQ(b.right, 6);
    EXPECT_EQ(b.bottom, 5);
    SelectObject(d.dc, GetStockObject(WHITE_BRUSH));
    SelectObject(c.dc, old);
    DeleteObject(red);
}

TEST(Rectangles, FillFrameAndPixels) {
    Canvas c(6, 5);
    HBRUSH ink = CreateSolidBrush(kInk);
    RECT r{1, 1, 5, 4};
    // The frame is one pixel wide, lies inside the rectangle and is painted with the brush, not
    // the pen.
    FrameRect(c.dc, &r, ink);
    EXPECT_EQ(c.rows(kInk), (std::vector<std::string>{"......", ".####.", ".#..#.", ".####.", "......"}));
    RECT f{2, 2, 3, 3};
    SetROP2(c.dc, R2_NOT);  // FillRect ignores ROP2
    FillRect(c.dc, &f, ink);
    EXPECT_EQ(c.at(2, 2), kInk);
    // Left equals right, so the rectangle is empty and nothing may be painted.
    RECT empty{3, 2, 3, 3};
    FillRect(c.dc, &empty, ink);
    EXPECT_EQ(c.at(3, 2), RGB(255, 255, 255));
    EXPECT_EQ(SetPixel(c.dc, 0, 4, RGB(9, 8, 7)), RGB(9, 8, 7));
    EXPECT_EQ(c.at(0, 4), RGB(9, 8, 7));
    // The canvas is 6 wide, so column 6 is the first one outside; reading and writing there both
    // give CLR_INVALID.
    EXPECT_EQ(GetPixel(c.dc, 6, 0), CLR_INVALID);
    EXPECT_EQ(GetPixel(c.dc, -1, 0), CLR_INVALID);
    EXPECT_EQ(SetPixel(c.dc, 6, 0, 0), CLR_INVALID);
    DeleteObject(ink);
}

TEST(Shapes, EllipsePolygonBezierStayInside) {
    Canvas c(20, 20);
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    HGDIOBJ old = SelectObject(c.dc, red);
    // The outline has to touch all four sides of the bounding rectangle, with right and bottom
    // exclusive as for Rectangle.
    Ellipse(c.dc, 2, 3, 18, 13);
    RECT b = c.box(kInk);
    EXPECT_EQ(b.left, 2);
    EXPECT_EQ(b.top, 3);
    EXPECT_EQ(b.right, 18);
    EXPECT_EQ(b.bottom, 13);
    EXPECT_EQ(c.at(10, 8), RGB(255, 0, 0));
    // A corner of the bounding rectangle lies outside the curve and stays white.
    EXPECT_EQ(c.at(2, 3), RGB(255, 255, 255));

    Canvas p(20, 20);
    SelectObject(p.dc, red);
    // A right triangle whose long side runs along x + y = 19. (5, 5) adds up to 10 and is inside,
    // while (15, 15) adds up to 30 and is outside.
    const POINT tri[] = {{2, 2}, {17, 2}, {2, 17}};
    Polygon(p.dc, tri, 3);
    EXPECT_EQ(p.at(5, 5), RGB(255, 0, 0));
    EXPECT_EQ(p.at(2, 2), kInk);
    EXPECT_EQ(p.at(15, 15), RGB(255, 255, 255));
    b = p.box(kInk);
    EXPECT_EQ(b.left, 2);
    EXPECT_EQ(b.top, 2);
    // Column 17 is inked. The outline is closed, so each vertex is the start of some edge and none
    // is left out.
    EXPECT_EQ(b.right, 18);

    Canvas z(20, 20);
    const POINT bez[] = {{1, 10}, {5, 1}, {14, 1}, {18, 10}};
    EXPECT_TRUE(PolyBezier(z.dc, bez, 4));
    b = z.box(kInk);
    EXPECT_EQ(b.left, 1);
    EXPECT_GE(b.top, 1);
    // The middle of the curve has y = (10 + 3 * 1 + 3 * 1 + 10) / 8 = 3.25, so the curve stays
    // well below the control points at y = 1.
    EXPECT_LE(b.top, 5);
    EXPECT_LE(b.right, 19);
    EXPECT_EQ(z.at(1, 10), kInk);
    // A start point plus three points per curve allows 4, 7, 10 and so on.
    EXPECT_FALSE(PolyBezier(z.dc, bez, 3)) << "n must be 3k + 1";
    SelectObject(p.dc, GetStockObject(WHITE_BRUSH));
    SelectObject(c.dc, old);
    DeleteObject(red);
}

// Shapes far larger than the target, from huge mapped coordinates: only the
// visible part is rasterised, and it comes out as for a small shape.
TEST(Shapes, HugeMappedShapesDrawTheirVisiblePart) {
    struct Case {
        const char* name;
        int rop2;
        int pen_width;
        // A std::function, since the polygon case captures the point array and so does not convert
        // to a plain function pointer.
        std::function<void(HDC)> draw;
        COLORREF inside;  // every canvas pixel afterwards
    };
    // The long side runs along x + y = 1 in logical units. The canvas spans less than 0.0001 of a
    // unit from the origin, so it lies fully inside.
    const POINT tri[] = {{-2, -2}, {3, -2}, {-2, 3}};
    // Red XORed onto the white canvas gives RGB(0, 255, 255). The last case starts 300000 pixels
    // away, so the canvas has to stay white.
    const Case cases[] = {
        {"rectangle, copy", R2_COPYPEN, 1, [](HDC dc) { Rectangle(dc, -1, -1, 1, 1); }, RGB(255, 0, 0)},
        {"rectangle, xor", R2_XORPEN, 1, [](HDC dc) { Rectangle(dc, -1, -1, 1, 1); }, RGB(0, 255, 255)},
        {"rectangle, wide pen", R2_COPYPEN, 3, [](HDC dc) { Rectangle(dc, -1, -1, 1, 1); }, RGB(255, 0, 0)},
        {"ellipse", R2_COPYPEN, 1, [](HDC dc) { Ellipse(dc, -1, -1, 1, 1); }, RGB(255, 0, 0)},
        {"ellipse, xor", R2_XORPEN, 1, [](HDC dc) { Ellipse(dc, -1, -1, 1, 1); }, RGB(0, 255, 255)},
        {"round rectangle", R2_COPYPEN, 3, [](HDC dc) { RoundRect(dc, -1, -1, 1, 1, 1, 1); }, RGB(255, 0, 0)},
        {"polygon", R2_COPYPEN, 1, [&](HDC dc) { Polygon(dc, tri, 3); }, RGB(255, 0, 0)},
        {"missing the canvas", R2_XORPEN, 3, [](HDC dc) { Rectangle(dc, 3, 3, 5, 5); }, RGB(255, 255, 255)},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Canvas c(8, 8);
        // One logical unit is 100000 device pixels; (0, 0) lies at the canvas.
        SetMapMode(c.dc, MM_ANISOTROPIC);
        SetWindowExtEx(c.dc, 1, 1, nullptr);
        SetViewportExtEx(c.dc, 100000, 100000, nullptr);
        HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
        // Blue, so outline pixels that wrongly reach the canvas differ from every expected colour.
        HPEN pen = CreatePen(PS_SOLID, k.pen_width, RGB(0, 0, 255));
        HGDIOBJ ob = SelectObject(c.dc, red), op = SelectObject(c.dc, pen);
        SetROP2(c.dc, k.rop2);
        k.draw(c.dc);
        // The pixel loop below uses device coordinates.
        SetMapMode(c.dc, MM_TEXT);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) ASSERT_EQ(c.at(x, y), k.inside) << x << "," << y;
        SelectObject(c.dc, ob);
        SelectObject(c.dc, op);
        DeleteObject(red);
        DeleteObject(pen);
    }
    // Cosmetic lines across the whole coordinate range.
    Canvas c(8, 8);
    // The ends are 4000000000 apart, more than a signed 32 bit value holds, so the line code has
    // to take that difference in a wider type.
    const POINT across[] = {{-2000000000, 3}, {2000000000, 3}};
    Polyline(c.dc, across, 2);
    const POINT diagonal[] = {{-1000000000, -1000000000}, {1000000000, 1000000000}};
    Polyline(c.dc, diagonal, 2);
    // The horizontal line fills row 3 and the diagonal inks the pixels where x equals y; they
    // share (3, 3).
    EXPECT_EQ(c.rows(kInk), (std::vector<std::string>{"#.......", ".#......", "..#.....", "########", "....#...",
                                                      ".....#..", "......#.", ".......#"}));
}

// A cosmetic line walks only its visible steps; a window onto a part of it
// shows the same pixels, dashes included, as the whole line drawn at once.
TEST(Lines, ClippedWalkMatchesTheWholeWalk) {
    // N is the side of the full picture and V the side of the window moved across it.
    constexpr int N = 160, V = 24;
    // A path with steep, flat and backward segments, so the walk is clipped in several directions.
    const std::vector<POINT> path = {{3, 7}, {150, 40}, {20, 155}, {140, 150}, {131, 2}, {9, 151}, {157, 80}};
    for (int style : {PS_SOLID, PS_DASH, PS_DOT, PS_DASHDOTDOT}) {
        SCOPED_TRACE(style);
        HPEN pen = CreatePen(style, 1, kInk);
        Canvas whole(N, N);
        HGDIOBJ old = SelectObject(whole.dc, pen);
        // Transparent gaps keep the canvas colour, which leaves the dash pattern visible as
        // separate pixels.
        SetBkMode(whole.dc, TRANSPARENT);
        Polyline(whole.dc, path.data(), int(path.size()));
        SelectObject(whole.dc, old);
        // The steps of 17 and 23 are smaller than the window, so neighbouring windows overlap and
        // the dashes get cut at many different places.
        for (int oy = 0; oy + V <= N; oy += 17)
            for (int ox = 0; ox + V <= N; ox += 23) {
                Canvas part(V, V);
                old = SelectObject(part.dc, pen);
                SetBkMode(part.dc, TRANSPARENT);
                // Moves the origin so that pixel (ox, oy) of the full picture falls on (0, 0) of
                // the window.
                SetViewportOrgEx(part.dc, -ox, -oy, nullptr);
                // The whole path is drawn each time. The dash position has to include the steps
                // outside the window, or the pattern would shift against the full picture.
                Polyline(part.dc, path.data(), int(path.size()));
                SelectObject(part.dc, old);
                SetViewportOrgEx(part.dc, 0, 0, nullptr);
                for (int y = 0; y < V; ++y)
                    for (int x = 0; x < V; ++x)
                        ASSERT_EQ(part.at(x, y), whole.at(ox + x, oy + y)) << ox + x << "," << oy + y;
            }
        DeleteObject(pen);
    }
}

// ---- regions -------------------------------------------------------------------------

TEST(Regions, CombineExactRectangles) {
    // The squares overlap in (5, 5)-(10, 10). d starts out empty and serves as the destination,
    // which has to exist before CombineRgn is called.
    HRGN a = CreateRectRgn(0, 0, 10, 10), b = CreateRectRgn(5, 5, 15, 15), d = CreateRectRgn(0, 0, 0, 0);
    // in must lie in the combined region and out must not; kind is the value CombineRgn returns.
    struct Case {
        int mode, kind;
        RECT box;
        POINT in, out;
    };
    // Edges are half open, so (10, 10) is outside the intersection. (14, 0) is within the box of
    // the union but in neither square, which tells the region from its box. XOR drops (7, 7),
    // which lies in both squares.
    const Case cases[] = {{RGN_AND, SIMPLEREGION, {5, 5, 10, 10}, {5, 5}, {10, 10}},
                          {RGN_OR, COMPLEXREGION, {0, 0, 15, 15}, {14, 14}, {14, 0}},
                          {RGN_DIFF, COMPLEXREGION, {0, 0, 10, 10}, {9, 4}, {5, 5}},
                          {RGN_XOR, COMPLEXREGION, {0, 0, 15, 15}, {0, 0}, {7, 7}}};
    for (const Case& k : cases) {
        EXPECT_EQ(CombineRgn(d, a, b, k.mode), k.kind);
        RECT r;
        GetRgnBox(d, &r);
        EXPECT_EQ(r.left, k.box.left);
        EXPECT_EQ(r.top, k.box.top);
        EXPECT_EQ(r.right, k.box.right);
        EXPECT_EQ(r.bottom, k.box.bottom);
        EXPECT_TRUE(PtInRegion(d, k.in.x, k.in.y));
        EXPECT_FALSE(PtInRegion(d, k.out.x, k.out.y));
    }
    // A region minus itself is empty, which is a success with its own result and not an error.
    EXPECT_EQ(CombineRgn(d, a, a, RGN_DIFF), NULLREGION);
    EXPECT_EQ(CombineRgn(d, a, nullptr, RGN_AND), ERROR);
    EXPECT_EQ(CombineRgn(nullptr, a, b, RGN_AND), ERROR);
    DeleteObject(a);
    DeleteObject(b);
    DeleteObject(d);
}

// ---- palettes ------------------------------------------------------------------------

TEST(Palettes, HalftoneAndNearest) {
    HPALETTE h = CreateHalftonePalette(nullptr);
    ASSERT_NE(h, nullptr);
    WORD n = 0;
    // For a palette GetObject yields a 16 bit entry count, not the entries.
    GetObject(h, sizeof n, &n);
    EXPECT_EQ(n, 20 + 216);
    PALETTEENTRY e[236];
    ASSERT_EQ(GetPaletteEntries(h, 0, 236, e), 236u);
    EXPECT_EQ(e[0].peRed, 0);
    EXPECT_EQ(e[19].peRed, 255);
    EXPECT_EQ(e[19].peBlue, 255);
    EXPECT_EQ(e[7].peGreen, 192);
    // Cube: red fastest, steps of 51.
    EXPECT_EQ(e[20 + 1].peRed, 51);
    EXPECT_EQ(e[20 + 6].peGreen, 51);
    EXPECT_EQ(e[20 + 36].peBlue, 51);
    EXPECT_EQ(e[235].peRed, 255);
    EXPECT_EQ(GetNearestPaletteIndex(h, RGB(0, 0, 0)), 0u);       // first of equal
    // Pure red is also in the cube at 20 + 5 = 25; the static entry comes earlier and wins.
    EXPECT_EQ(GetNearestPaletteIndex(h, RGB(250, 0, 3)), 13u);    // static red
    // The nearest steps are 102, 153 and 204, numbers 2, 3 and 4, which gives 20 + 2 + 18 + 144 =
    // 184.
    EXPECT_EQ(GetNearestPaletteIndex(h, RGB(100, 150, 210)), 20u + 2 + 6 * 3 + 36 * 4);
    // Ten are requested from 230 on, but the last entry is 235, so six come back.
    EXPECT_EQ(GetPaletteEntries(h, 230, 10, e), 6u);
    EXPECT_EQ(GetNearestPaletteIndex(nullptr, 0), CLR_INVALID);
    Canvas c(1, 1);
    EXPECT_EQ(SelectPalette(c.dc, h, FALSE), GetStockObject(DEFAULT_PALETTE));
    EXPECT_EQ(RealizePalette(c.dc), 0u);
    // PALETTEINDEX colours resolve through the selected palette.
    SetPixel(c.dc, 0, 0, PALETTEINDEX(13));
    EXPECT_EQ(c.at(0, 0), RGB(255, 0, 0));
    // Selecting the stock palette releases h for the deletion below.
    SelectPalette(c.dc, static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE)), FALSE);
    EXPECT_TRUE(DeleteObject(h));
}

// ---- fonts and text --------------------------------------------------------------------

HFONT make_font(const char* face, int height, int escapement = 0) {
    LOGFONT lf{};
    lf.lfHeight = height;
    // Escapement counts tenths of a degree, so 900 is a quarter turn.
    lf.lfEscapement = escapement;
    lf.lfWeight = FW_NORMAL;
    // At most LF_FACESIZE - 1 characters are copied into the zeroed struct, so the name stays
    // terminated even when it is cut.
    std::strncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
    return CreateFontIndirect(&lf);
}

TEST(Text, LogfontKeptExactly) {
    // Zeroed in full, because the comparison at the end also covers the bytes behind the face
    // name's terminator.
    LOGFONT lf{};
    lf.lfHeight = -13;
    lf.lfWidth = 5;
    lf.lfEscapement = 450;
    lf.lfOrientation = 450;
    lf.lfWeight = 700;
    lf.lfItalic = 1;
    lf.lfCharSet = SYMBOL_CHARSET;
    lf.lfQuality = 3;
    lf.lfPitchAndFamily = FF_ROMAN | VARIABLE_PITCH;
    std::strcpy(lf.lfFaceName, "Times Roman");
    HFONT f = CreateFontIndirect(&lf);
    LOGFONT back{};
    ASSERT_EQ(GetObject(f, sizeof back, &back), int(sizeof back));
    // The handle has to return the requested values, face name included, even where another font
    // ends up doing the drawing.
    EXPECT_EQ(std::memcmp(&lf, &back, sizeof lf), 0);
    DeleteObject(f);
}

TEST(Text, MetricsExtentAndTrueTypeRule) {
    Canvas c(10, 10);
    struct Case {
        const char* face;
        bool truetype;
    };
    // The three bitmap font names must not report TrueType, while a name nobody knows must.
    for (const Case k : {Case{"Arial", true}, Case{"Times New Roman", true}, Case{"Courier New", true},
                         Case{"System", false}, Case{"MS Sans Serif", false}, Case{"Small Fonts", false},
                         Case{"SomeUnknownFace", true}}) {
        SCOPED_TRACE(k.face);
        HFONT f = make_font(k.face, 20);
        HGDIOBJ old = SelectObject(c.dc, f);
        TEXTMETRIC tm{};
        ASSERT_TRUE(GetTextMetrics(c.dc, &tm));
        EXPECT_EQ(tm.tmHeight, tm.tmAscent + tm.tmDescent);
        EXPECT_NEAR(tm.tmHeight, 20, 1) << "positive height is the cell";
        EXPECT_EQ((tm.tmPitchAndFamily & TMPF_TRUETYPE) != 0, k.truetype);
        EXPECT_GT(tm.tmAveCharWidth, 0);
        SIZE one, four;
        ASSERT_TRUE(GetTextExtentPoint32(c.dc, "Q", 1, &one));
        ASSERT_TRUE(GetTextExtentPoint32(c.dc, "QQQQ", 4, &four));
        EXPECT_EQ(one.cy, tm.tmHeight);
        // Four equal letters are exactly four times as wide as one, with no rounding in between.
        EXPECT_EQ(four.cx, 4 * one.cx);
        SetTextCharacterExtra(c.dc, 2);
        GetTextExtentPoint32(c.dc, "QQQQ", 4, &four);
        // The extra space is added after every character, the last one too: 4 * 2 = 8.
        EXPECT_EQ(four.cx, 4 * one.cx + 8);
        // The DC is used again for the next face, so the spacing has to go back to zero.
        SetTextCharacterExtra(c.dc, 0);
        SelectObject(c.dc, old);
        DeleteObject(f);
    }
    // A negative height is the character height: the cell is taller.
    HFONT f = make_font("Arial", -20);
    HGDIOBJ old = SelectObject(c.dc, f);
    TEXTMETRIC tm{};
    GetTextMetrics(c.dc, &tm);
    EXPECT_GT(tm.tmHeight, 20);
    // Internal leading is the part of the cell above the character height, so the two add up to
    // the full cell.
    EXPECT_EQ(tm.tmInternalLeading, tm.tmHeight - 20);
    SelectObject(c.dc, old);
    DeleteObject(f);
}

TEST(Text, PlacementByAlignment) {
    Canvas c(120, 60);
    HFONT f = make_font("Arial", 20);
    SelectObject(c.dc, f);
    SetBkMode(c.dc, TRANSPARENT);
    TEXTMETRIC tm{};
    GetTextMetrics(c.dc, &tm);
    SIZE ext;
    GetTextExtentPoint32(c.dc, "HHH", 3, &ext);

    // Baseline: capitals sit on the baseline row just above y.
    SetTextAlign(c.dc, TA_BASELINE | TA_LEFT);
    TextOut(c.dc, 10, 40, "HHH", 3);
    RECT b = c.box(kInk);
    // The bottom is exclusive: the last inked row is 39, directly above the baseline coordinate.
    EXPECT_EQ(b.bottom, 40);
    EXPECT_GE(b.top, 40 - tm.tmAscent);
    EXPECT_NEAR(b.left, 10, 2);
    EXPECT_NEAR(b.right, 10 + ext.cx, 3);

    // Top: the cell starts at y.
    Canvas t(120, 60);
    SelectObject(t.dc, f);
    SetBkMode(t.dc, TRANSPARENT);
    // With TA_RIGHT the x coordinate marks the right end of the text, so the ink has to finish
    // near 100.
    SetTextAlign(t.dc, TA_TOP | TA_RIGHT);
    TextOut(t.dc, 100, 5, "HHH", 3);
    b = t.box(kInk);
    // With TA_TOP the baseline lies one ascent below y, and the capitals stand on it.
    EXPECT_EQ(b.bottom, 5 + tm.tmAscent);
    EXPECT_NEAR(b.right, 100, 3);

    // Opaque background fills exactly the text cell.
    Canvas o(120, 60);
    SelectObject(o.dc, f);
    // The background mode is not set here because a new DC starts out OPAQUE.
    SetBkColor(o.dc, RGB(0, 255, 0));
    SetTextAlign(o.dc, TA_BASELINE);
    TextOut(o.dc, 10, 40, "HHH", 3);
    b = o.box(RGB(0, 255, 0));
    EXPECT_EQ(b.left, 10);
    EXPECT_EQ(b.right, 10 + ext.cx);
    // The cell reaches one ascent above the baseline and one descent below it, and its width
    // equals the measured extent.
    EXPECT_EQ(b.top, 40 - tm.tmAscent);
    EXPECT_EQ(b.bottom, 40 + tm.tmDescent);

    // All three DCs hold the font, and each has to let go before it is deleted.
    SelectObject(c.dc, GetStockObject(SYSTEM_FONT));
    SelectObject(t.dc, GetStockObject(SYSTEM_FONT));
    SelectObject(o.dc, GetStockObject(SYSTEM_FONT));
    DeleteObject(f);
}

TEST(Text, EscapementRotatesTrueTypeOnly) {
    for (const char* face : {"Arial", "System"}) {
        SCOPED_TRACE(face);
        Canvas c(100, 100);
        HFONT f = make_font(face, 16, 900);
        SelectObject(c.dc, f);
        SetBkMode(c.dc, TRANSPARENT);
        TextOut(c.dc, 50, 80, "HHHHHH", 6);
        const RECT b = c.box(kInk);
        // Six letters in a row are wider than tall, so a box taller than wide means the text was
        // turned.
        const bool rotated = (b.bottom - b.top) > (b.right - b.left);
        EXPECT_EQ(rotated, std::string(face) == "Arial");
        if (rotated) {
            // Counter-clockwise by 90 degrees: the text runs upwards from the point.
            EXPECT_LE(b.bottom, 81);
            EXPECT_LT(b.top, 60);
        }
        SelectObject(c.dc, GetStockObject(SYSTEM_FONT));
        DeleteObject(f);
    }
}

TEST(Text, DrawTextAndTabs) {
    Canvas c(200, 60);
    HFONT f = make_font("Arial", 16);
    SelectObject(c.dc, f);
    SetBkMode(c.dc, TRANSPARENT);
    RECT r{0, 0, 200, 60};
    // DT_VCENTER takes effect only together with DT_SINGLELINE. The ink centre should then be near
    // (100, 30), the middle of the rectangle.
    DrawText(c.dc, "HHHH", -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    RECT b = c.box(kInk);
    EXPECT_NEAR((b.left + b.right) / 2, 100, 2);
    EXPECT_NEAR((b.top + b.bottom) / 2, 30, 3);
    RECT calc{0, 0, 0, 0};
    // DT_CALCRECT only measures: nothing is drawn, the return value is the height of both lines,
    // and calc grows to the width of the longer one.
    const int h = DrawText(c.dc, "HH\nHHHH", -1, &calc, DT_CALCRECT);
    TEXTMETRIC tm;
    GetTextMetrics(c.dc, &tm);
    EXPECT_EQ(h, 2 * tm.tmHeight);
    SIZE four;
    GetTextExtentPoint32(c.dc, "HHHH", 4, &four);
    EXPECT_EQ(calc.right, four.cx);
    EXPECT_EQ(calc.bottom, 2 * tm.tmHeight);

    Canvas t(200, 30);
    SelectObject(t.dc, f);
    SetBkMode(t.dc, TRANSPARENT);
    // No tab stops are passed, so the default applies, one every eight average character widths.
    const LONG ext = TabbedTextOut(t.dc, 0, 0, "H\tH", 3, 0, nullptr, 0);
    SIZE one;
    GetTextExtentPoint32(t.dc, "H", 1, &one);
    // The low word is the total width: the tab stop plus the H behind it. The high word is the
    // height.
    EXPECT_EQ(LOWORD(ext), 8 * tm.tmAveCharWidth + one.cx);
    EXPECT_EQ(HIWORD(ext), tm.tmHeight);
    // The second H starts at the tab stop.
    int first_after_gap = -1;
    // Begins just past the first H and takes the first column with ink. The break leaves the row
    // loop only; the condition on first_after_gap ends the column loop.
    for (int x = one.cx + 1; x < 200 && first_after_gap < 0; ++x)
        for (int y = 0; y < 30; ++y)
            if (t.at(x, y) == kInk) {
                first_after_gap = x;
                break;
            }
    EXPECT_NEAR(first_after_gap, 8 * tm.tmAveCharWidth, 3);
    SelectObject(c.dc, GetStockObject(SYSTEM_FONT));
    SelectObject(t.dc, GetStockObject(SYSTEM_FONT));
    DeleteObject(f);
}

TEST(Text, ExtTextOutOpaqueAndClipped) {
    Canvas c(60, 30);
    HFONT f = make_font("Arial", 20);
    SelectObject(c.dc, f);
    SetBkColor(c.dc, RGB(0, 0, 255));
    // The mode is transparent, yet ETO_OPAQUE still fills the rectangle with the background
    // colour.
    SetBkMode(c.dc, TRANSPARENT);
    SetTextAlign(c.dc, TA_TOP);
    RECT r{5, 5, 20, 25};
    // Eight letters at this size run far past the 15 pixel wide rectangle, so ETO_CLIPPED has to
    // cut the ink at column 20.
    ExtTextOut(c.dc, 5, 5, ETO_OPAQUE | ETO_CLIPPED, &r, "HHHHHHHH", 8, nullptr);
    RECT b = c.box(RGB(0, 0, 255));
    EXPECT_EQ(b.left, 5);
    EXPECT_EQ(b.top, 5);
    EXPECT_EQ(b.right, 20);
    EXPECT_EQ(b.bottom, 25);
    b = c.box(kInk);
    EXPECT_GE(b.left, 5);
    EXPECT_LE(b.right, 20);
    // A dx array places each character.
    Canvas d(100, 30);
    SelectObject(d.dc, f);
    SetBkMode(d.dc, TRANSPARENT);
    SetTextAlign(d.dc, TA_TOP);
    const INT dx[] = {40, 40};
    ExtTextOut(d.dc, 0, 0, 0, nullptr, "II", 2, dx);
    b = d.box(kInk);
    EXPECT_GE(b.right - b.left, 40);
    SelectObject(c.dc, GetStockObject(SYSTEM_FONT));
    SelectObject(d.dc, GetStockObject(SYSTEM_FONT));
    DeleteObject(f);
}

}  // namespace

namespace {

// The pen is held by the current state and by two saved ones, none of which is restored. Deleting
// the DC has to release all three before the pen can go.
TEST(Handles, DeleteDcReleasesSavedStates) {
    HDC dc = CreateCompatibleDC(nullptr);
    HPEN p = CreatePen(PS_SOLID, 1, 0);
    SelectObject(dc, p);
    SaveDC(dc);
    SaveDC(dc);
    EXPECT_FALSE(DeleteObject(p));
    DeleteDC(dc);
    EXPECT_TRUE(DeleteObject(p));
}

}  // namespace
