// Lines, rectangles, ellipses, polygons and curves. Cosmetic lines and
// rectangle outlines are our own loops (exact); other shapes are rasterised
// by QPainter without antialiasing into a coverage mask, then painted.
#include <QPainter>
#include <QPainterPath>
#include <cmath>

#include "gdi/gdi_internal.h"

namespace win32::gdi {
namespace {

// The selected pen reduced to what drawing needs. null() makes callers leave the outline out, and
// cosmetic() separates one-pixel outlines from wide ones, which are stroked as a geometric QPen.
struct PenInfo {
    int style = PS_SOLID;
    int width = 1;  // device pixels; 1 = cosmetic
    Px color = 0;
    bool null() const { return style == PS_NULL; }
    bool cosmetic() const { return width <= 1; }
};

PenInfo pen_info(Dc& dc) {
    PenInfo p;
    auto pen = find<Pen>(dc.st.pen, OBJ_PEN);
    // A handle that doesn't resolve to a pen acts as PS_NULL, so the drawing call goes on without
    // an outline instead of failing.
    if (!pen) {
        p.style = PS_NULL;
        return p;
    }
    p.style = int(pen->lp.lopnStyle & PS_STYLE_MASK);
    p.color = px_from_colorref(resolve_color(dc, pen->lp.lopnColor));
    // Widths of 0 and 1 stay one device pixel whatever the mapping scale; only larger logical
    // widths are scaled.
    const int w = pen->lp.lopnWidth.x;
    if (w <= 1) {
        p.width = 1;
    } else {
        p.width = int(std::lround(std::fabs(w * scale_x(dc.st))));
        // A wide pen can shrink to nothing: width 2 at scale 0.2 gives 0.4, which rounds to 0 and
        // is raised to 1, making it cosmetic.
        if (p.width < 1) p.width = 1;
        // Styled lines are drawn only one pixel wide.
        if (p.style >= PS_DASH && p.style <= PS_DASHDOTDOT) p.style = PS_SOLID;
    }
    return p;
}

// On/off run lengths of the cosmetic styles, in pixels.
const std::vector<int>& dash_pattern(int style) {
    // Even positions are drawn runs, odd ones gaps; the empty vector means no gaps. They are
    // static because Plotter keeps the returned reference.
    static const std::vector<int> solid, dash{18, 6}, dot{3, 3}, dashdot{9, 6, 3, 6}, dashdotdot{9, 3, 3, 3, 3, 3};
    switch (style) {
    case PS_DASH: return dash;
    case PS_DOT: return dot;
    case PS_DASHDOT: return dashdot;
    case PS_DASHDOTDOT: return dashdotdot;
    default: return solid;
    }
}

// Cosmetic pixels: clip, ROP2, dash state.
struct Plotter {
    Dc& dc;
    // Members are initialised in declaration order, and that order matters here: clip needs s,
    // while bounds and single need clip.
    Surface s;
    QRegion clip;
    QRect bounds;
    // With one rectangle the clip equals its bounds, so plot() can drop the slower per-pixel
    // region test.
    bool single;
    Px color, bk;
    bool opaque;
    int rop2;
    const std::vector<int>& dashes;
    int dash_total = 0;
    // Carried over from one line() call to the next, so the pattern runs on around the corners of
    // a polyline or rectangle.
    std::int64_t dash_pos = 0;
    QRect touched;
    Plotter(Dc& d, const PenInfo& pen)
        : dc(d),
          s(dc_surface(d)),
          clip(dc_clip(d, s)),
          bounds(clip.boundingRect()),
          single(clip.rectCount() == 1),
          color(pen.color),
          bk(px_from_colorref(resolve_color(d, d.st.bk))),
          opaque(d.st.bk_mode == OPAQUE),
          rop2(d.st.rop2),
          dashes(dash_pattern(pen.style)) {
        for (int v : dashes) dash_total += v;
    }
    // Tells whether the current pixel falls in a drawn run, and advances the pattern by one. For
    // runs 9, 6, 3, 6 (total 24), position 16 leaves 7 after the first run and 1 after the second,
    // which is inside run 2, so it is drawn; position 10 falls in run 1, a gap.
    bool on() {
        if (dashes.empty()) return true;
        int k = int(dash_pos++ % dash_total);
        for (std::size_t i = 0; i < dashes.size(); ++i) {
            if (k < dashes[i]) return i % 2 == 0;
            k -= dashes[i];
        }
        return true;
    }
    // Steps over n pixels outside the clip: only the dash state moves.
    void skip(std::int64_t n) {
        // A solid pen has a total of 0, so the test also prevents a modulo by zero.
        if (dash_total > 0 && n > 0) dash_pos = (dash_pos + n) % dash_total;
    }
    void plot(int x, int y) {
        // Must come before the clip test: a clipped pixel still uses up its place in the pattern,
        // otherwise the dashes would shift with the clip.
        const bool draw = on();
        if (!bounds.contains(x, y) || (!single && !clip.contains(QPoint(x, y)))) return;
        Px c = color;
        if (!draw) {
            // Gaps are left untouched in transparent mode; in opaque mode they take the background
            // colour, which goes through rop2 like the pen colour.
            if (!opaque) return;
            c = bk;
        }
        s.put(x, y, rop2 == R2_COPYPEN ? c : rop2_apply(rop2, c, s.get(x, y)));
        touched |= QRect(x, y, 1, 1);
    }
    // Bresenham from (x0, y0) to (x1, y1), the end point excluded. Only the
    // steps whose major coordinate lies inside the clip's bounds are walked;
    // the error term at the first of them is computed directly, so the pixels
    // are those of the whole walk.
    void line(int x0, int y0, int x1, int y1) {
        // Widened before subtracting, since the distance between two int coordinates may not fit
        // in an int.
        const std::int64_t dx = std::abs(std::int64_t(x1) - x0), dy = std::abs(std::int64_t(y1) - y0);
        const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
        const bool xmajor = dx >= dy;
        const std::int64_t major = xmajor ? dx : dy, minor = xmajor ? dy : dx;
        // With the end point excluded, a zero-length line has no pixels and leaves the dash state
        // alone.
        if (major == 0) return;
        const std::int64_t m0 = xmajor ? x0 : y0, n0 = xmajor ? y0 : x0;
        const int ms = xmajor ? sx : sy, ns = xmajor ? sy : sx;
        const std::int64_t lo = xmajor ? bounds.left() : bounds.top(), hi = xmajor ? bounds.right() : bounds.bottom();
        // Steps i in [first, last] put the major coordinate m0 + ms * i inside [lo, hi].
        std::int64_t first = ms > 0 ? lo - m0 : m0 - hi, last = ms > 0 ? hi - m0 : m0 - lo;
        first = std::max<std::int64_t>(first, 0);
        last = std::min<std::int64_t>(last, major - 1);
        // Nothing is visible, yet the dash state still moves by the full length so that the next
        // segment starts in the right phase.
        if (bounds.isEmpty() || first > last) {
            skip(major);
            return;
        }
        skip(first);
        // Error term and minor steps after `first` steps of the plain walk.
        const std::int64_t e0 = major / 2, t = first * minor - e0;
        // Minor steps already made, as a rounded-up division. From (0, 0) to (10, 4) with the clip
        // starting at x = 5: first is 5, e0 is 5, t is 20 - 5 = 15, taken is 24 / 10 = 2 and err
        // is 5 - 20 + 20 = 5, so the walk resumes at (5, 2).
        const std::int64_t taken = t > 0 ? (t + major - 1) / major : 0;
        std::int64_t err = e0 - first * minor + taken * major;
        std::int64_t m = m0 + ms * first, n = n0 + ns * taken;
        for (std::int64_t i = first; i <= last; ++i, m += ms) {
            if (xmajor)
                plot(int(m), int(n));
            else
                plot(int(n), int(m));
            // err stays in [0, major) between steps. As minor never exceeds major, one correction
            // per step is enough.
            err -= minor;
            if (err < 0) {
                n += ns;
                err += major;
            }
        }
        // Together with skip(first) and the plotted steps this adds up to exactly major dash
        // positions.
        skip(major - 1 - last);
    }
    // Reports the drawn area once, when the Plotter goes out of scope, rather than for each pixel
    // or line.
    ~Plotter() { dc_changed(dc, touched); }
};

// A coverage mask over `box` (device); draw into it with white.
struct Mask {
    // Stays null when the box is empty, too large or can't be allocated, so ok() has to be checked
    // before painting into it.
    QImage img;
    QPoint origin;
    explicit Mask(const QRect& box) : origin(box.topLeft()) {
        if (box.isEmpty() || box.width() > 65535 || box.height() > 65535) return;
        img = QImage(box.size(), QImage::Format_RGB32);
        // A new QImage has undefined contents, and any non-zero pixel would count as covered.
        if (!img.isNull()) img.fill(0);
    }
    bool ok() const { return !img.isNull(); }
};

// Grows the shape's bounds by the margin, then cuts them to the clip's bounding box, so a huge
// shape needs a mask no larger than the visible part. A shape wholly outside gives an empty box
// and thus a Mask that isn't ok().
QRect shape_box(Dc& dc, const QRect& r, int margin) {
    Surface s = dc_surface(dc);
    return r.adjusted(-margin, -margin, margin, margin) & dc_clip(dc, s).boundingRect();
}

void begin_painter(QPainter& p, Mask& m) {
    p.begin(&m.img);
    p.setRenderHint(QPainter::Antialiasing, false);
    // Lets callers draw in device coordinates: with origin (100, 50), device point (103, 52) lands
    // on mask pixel (3, 2).
    p.translate(-m.origin);
}

QPen geometric_pen(int width, bool miter) {
    QPen pen(Qt::white);
    pen.setWidth(width);
    // Square caps and mitred joins keep the corners of a rectangle sharp; other shapes get round
    // ends and joins.
    pen.setCapStyle(miter ? Qt::SquareCap : Qt::RoundCap);
    pen.setJoinStyle(miter ? Qt::MiterJoin : Qt::RoundJoin);
    return pen;
}

// Strokes a device path with a geometric pen.
void stroke_path(Dc& dc, const PenInfo& pen, const QPainterPath& path, bool miter = false) {
    // The stroke reaches half the pen width beyond the path, so the margin must grow with the
    // width.
    const QRect box = shape_box(dc, path.boundingRect().toAlignedRect(), pen.width + 2);
    Mask m(box);
    if (!m.ok()) return;
    QPainter p;
    begin_painter(p, m);
    p.strokePath(path, geometric_pen(pen.width, miter));
    p.end();
    // Colour and rop2 are applied from the finished mask, once per covered pixel. Segments that
    // overlap therefore don't cancel each other under an XOR-like mode.
    apply_mask_color(dc, m.img, m.origin, pen.color, dc.st.rop2);
}

void fill_path(Dc& dc, const QPainterPath& path) {
    BrushSampler br = brush_sampler(dc, static_cast<HBRUSH>(dc.st.brush), dc.st.bk_mode == OPAQUE);
    if (br.null()) return;
    const QRect box = shape_box(dc, path.boundingRect().toAlignedRect(), 1);
    Mask m(box);
    if (!m.ok()) return;
    QPainter p;
    begin_painter(p, m);
    p.fillPath(path, Qt::white);
    p.end();
    apply_mask_brush(dc, m.img, m.origin, br, dc.st.rop2);
}

// Polyline in device points, each segment without its end point.
void draw_polyline(Dc& dc, const std::vector<QPoint>& pts, bool closed) {
    PenInfo pen = pen_info(dc);
    if (pen.null() || pts.size() < 2) return;
    if (pen.cosmetic()) {
        // One Plotter serves all segments, which keeps the dash pattern continuous and reports a
        // single changed area.
        Plotter pl(dc, pen);
        for (std::size_t i = 0; i + 1 < pts.size(); ++i) pl.line(pts[i].x(), pts[i].y(), pts[i + 1].x(), pts[i + 1].y());
        if (closed) pl.line(pts.back().x(), pts.back().y(), pts.front().x(), pts.front().y());
        return;
    }
    QPainterPath path;
    path.moveTo(pts[0]);
    for (std::size_t i = 1; i < pts.size(); ++i) path.lineTo(pts[i]);
    if (closed) path.closeSubpath();
    if (path.length() == 0) {  // a geometric pen paints a disc for a zero-length line
        QPainterPath disc;
        disc.addEllipse(QPointF(pts[0]), pen.width / 2.0, pen.width / 2.0);
        Mask m(shape_box(dc, disc.boundingRect().toAlignedRect(), 1));
        if (!m.ok()) return;
        QPainter p;
        begin_painter(p, m);
        p.fillPath(disc, Qt::white);
        p.end();
        apply_mask_color(dc, m.img, m.origin, pen.color, dc.st.rop2);
        return;
    }
    stroke_path(dc, pen, path);
}

std::vector<QPoint> device_points(Dc& dc, const POINT* pts, int n) {
    std::vector<QPoint> v;
    v.reserve(std::size_t(n));
    for (int i = 0; i < n; ++i) v.push_back(to_device(dc.st, pts[i].x, pts[i].y));
    return v;
}

// Flattens cubic Bezier segments to points.
std::vector<QPoint> flatten_bezier(const std::vector<QPoint>& c) {
    std::vector<QPoint> out;
    // Needs at least one point; PolyBezier has already made sure of four.
    out.push_back(c[0]);
    // Neighbouring segments share an end point, hence the step of 3: seven points give segments
    // starting at 0 and 3.
    for (std::size_t i = 0; i + 3 < c.size(); i += 3) {
        const QPointF p0 = c[i], p1 = c[i + 1], p2 = c[i + 2], p3 = c[i + 3];
        const double len = QLineF(p0, p1).length() + QLineF(p1, p2).length() + QLineF(p2, p3).length();
        // About one step per two pixels of control polygon length, so 100 pixels give 50 steps.
        // The clamp guarantees that the end point is reached and bounds the work for huge curves.
        const int steps = std::clamp(int(len / 2), 1, 1000);
        for (int k = 1; k <= steps; ++k) {
            const double t = double(k) / steps, u = 1 - t;
            const QPointF q = u * u * u * p0 + 3 * u * u * t * p1 + 3 * u * t * t * p2 + t * t * t * p3;
            // Halves always round upwards, -2.5 to -2 and 2.5 to 3, so the rounding doesn't change
            // direction at zero.
            const QPoint r(int(std::floor(q.x() + 0.5)), int(std::floor(q.y() + 0.5)));
            // Repeated pixels are dropped. A curve collapsed to one pixel yields one point, for
            // which draw_polyline draws nothing.
            if (r != out.back()) out.push_back(r);
        }
    }
    return out;
}

}  // namespace
}  // namespace win32::gdi

using namespace win32::gdi;

BOOL LineTo(HDC hdc, int x, int y) {
    auto dc = find_dc(hdc);
    if (!dc) return FALSE;
    const QPoint a = to_device(dc->st, dc->st.cur.x, dc->st.cur.y), b = to_device(dc->st, x, y);
    RecordScope rec(dc.get(), "LineTo");
    const POINT to{x, y};
    rec.set_points(&to, 1, {a, b});
    // A cosmetic pen leaves out the pixel at b; a following LineTo starts there and draws it.
    draw_polyline(*dc, {a, b}, false);
    // Kept in logical units, so a later mapping change also moves the start of the next line. It
    // is updated even when a null pen draws nothing.
    dc->st.cur = POINT{x, y};
    return TRUE;
}

BOOL Polyline(HDC hdc, const POINT* pts, int n) {
    auto dc = find_dc(hdc);
    if (!dc || !pts || n < 2) return FALSE;
    RecordScope rec(dc.get(), "Polyline");
    const auto v = device_points(*dc, pts, n);
    rec.set_points(pts, n, v);
    draw_polyline(*dc, v, false);
    return TRUE;
}

BOOL Polygon(HDC hdc, const POINT* pts, int n) {
    auto dc = find_dc(hdc);
    if (!dc || !pts || n < 2) return FALSE;
    RecordScope rec(dc.get(), "Polygon");
    const auto v = device_points(*dc, pts, n);
    rec.set_points(pts, n, v);
    QPainterPath path;
    path.setFillRule(dc->st.fill_mode == WINDING ? Qt::WindingFill : Qt::OddEvenFill);
    path.addPolygon(QPolygonF(QPolygon(QList<QPoint>(v.begin(), v.end()))));
    path.closeSubpath();
    // The fill goes first so that the outline lies on top of it.
    fill_path(*dc, path);
    draw_polyline(*dc, v, true);
    return TRUE;
}

BOOL PolyBezier(HDC hdc, const POINT* pts, DWORD n) {
    auto dc = find_dc(hdc);
    // Valid counts are 4, 7, 10 and so on. Testing n < 4 first also keeps the unsigned n - 1 from
    // wrapping at 0.
    if (!dc || !pts || n < 4 || (n - 1) % 3 != 0) return FALSE;
    RecordScope rec(dc.get(), "PolyBezier");
    const auto v = device_points(*dc, pts, int(n));
    rec.set_points(pts, int(n), v);
    PenInfo pen = pen_info(*dc);
    if (pen.null()) return TRUE;
    if (pen.cosmetic()) {
        draw_polyline(*dc, flatten_bezier(v), false);
        return TRUE;
    }
    QPainterPath path;
    path.moveTo(v[0]);
    // A wide pen strokes the true cubics; only the cosmetic path above needs flattening.
    for (std::size_t i = 1; i + 2 < v.size(); i += 3) path.cubicTo(v[i], v[i + 1], v[i + 2]);
    stroke_path(*dc, pen, path);
    return TRUE;
}

BOOL Rectangle(HDC hdc, int l, int t, int r, int b) {
    auto dc = find_dc(hdc);
    if (!dc) return FALSE;
    const QRect R = device_rect(dc->st, l, t, r, b);
    RecordScope rec(dc.get(), "Rectangle");
    rec.set({l, t, r, b}, R);
    // A rectangle that is empty after mapping counts as success, and has already been recorded.
    if (R.width() < 1 || R.height() < 1) return TRUE;
    PenInfo pen = pen_info(*dc);
    BrushSampler br = brush_sampler(*dc, static_cast<HBRUSH>(dc->st.brush), dc->st.bk_mode == OPAQUE);
    // Bits 4 to 7 are the cases with the pattern bit set, so in rop3_apply the result is the
    // pattern alone, whatever the destination.
    const int code = 0xF0;
    if (pen.null()) {
        // Without a pen the fill covers [l, r - 1) x [t, b - 1).
        if (!br.null()) pat_fill(*dc, QRect(R.left(), R.top(), R.width() - 1, R.height() - 1), br, code);
        return TRUE;
    }
    if (pen.cosmetic()) {
        // The interior excludes the one-pixel outline, so at least 3 pixels each way are needed to
        // leave any.
        if (!br.null() && R.width() > 2 && R.height() > 2) {
            // pat_fill takes a ROP3 code and not the DC's rop2, so other modes go through a fully
            // covered mask instead.
            if (dc->st.rop2 == R2_COPYPEN) {
                pat_fill(*dc, R.adjusted(1, 1, -1, -1), br, code);
            } else {
                Mask m(shape_box(*dc, R.adjusted(1, 1, -1, -1), 0));
                if (m.ok()) {
                    m.img.fill(0xFFFFFFFFu);
                    apply_mask_brush(*dc, m.img, m.origin, br, dc->st.rop2);
                }
            }
        }
        Plotter pl(*dc, pen);
        // QRect's right() and bottom() are the last pixels inside: left 10 and width 10 give x1 =
        // 19.
        const int x0 = R.left(), y0 = R.top(), x1 = R.right(), y1 = R.bottom();
        // Clockwise from the top-left corner: outline on l, r-1, t and b-1.
        pl.line(x0, y0, x1, y0);
        // Each side leaves its end corner to the next, so a rectangle at least two pixels each way
        // has every outline pixel plotted once, which matters for XOR-like modes.
        pl.line(x1, y0, x1, y1);
        pl.line(x1, y1, x0, y1);
        pl.line(x0, y1, x0, y0);
        // In a 1x1 rectangle all four lines have zero length, and this is the only pixel drawn.
        if (x0 == x1 || y0 == y1) pl.plot(x1, y1);
        return TRUE;
    }
    // Runs through the centres of the border pixels: left 10 and width 10 give 10.5 to 19.5.
    QRectF path_rect(R.left() + 0.5, R.top() + 0.5, R.width() - 1, R.height() - 1);
    // Moves the path inwards so that the stroke's outer edge meets the rectangle. Width 5 insets
    // by 2, and from 12.5 the stroke reaches back 2.5 to exactly 10.
    if (pen.style == PS_INSIDEFRAME) path_rect.adjust(pen.width / 2.0 - 0.5, pen.width / 2.0 - 0.5, -(pen.width / 2.0 - 0.5), -(pen.width / 2.0 - 0.5));
    QPainterPath fill;
    fill.addRect(path_rect);
    fill_path(*dc, fill);
    QPainterPath outline;
    outline.addRect(path_rect);
    stroke_path(*dc, pen, outline, true);
    return TRUE;
}

static BOOL ellipse_like(HDC hdc, int l, int t, int r, int b, int rw, int rh, bool round_rect) {
    auto dc = find_dc(hdc);
    if (!dc) return FALSE;
    const QRect R = device_rect(dc->st, l, t, r, b);
    RecordScope rec(dc.get(), round_rect ? "RoundRect" : "Ellipse");
    if (round_rect)
        rec.set({l, t, r, b, rw, rh}, R);
    else
        rec.set({l, t, r, b}, R);
    if (R.width() < 1 || R.height() < 1) return TRUE;
    PenInfo pen = pen_info(*dc);
    // rw and rh are the full size of the corner ellipse, so they are halved into radii after
    // scaling; fabs drops the sign of a mirrored axis.
    const double ex = round_rect ? std::fabs(rw * scale_x(dc->st)) / 2 : 0;
    const double ey = round_rect ? std::fabs(rh * scale_y(dc->st)) / 2 : 0;
    QPainterPath fill;
    const QRectF F(R.left(), R.top(), R.width(), R.height());
    if (round_rect)
        fill.addRoundedRect(F, ex, ey);
    else
        fill.addEllipse(F);
    fill_path(*dc, fill);
    if (pen.null()) return TRUE;
    Mask m(shape_box(*dc, R, pen.width + 2));
    if (!m.ok()) return TRUE;
    QPainter p;
    begin_painter(p, m);
    if (pen.cosmetic()) {
        QPen qp(Qt::white);
        // Width 0 is Qt's cosmetic pen, one pixel wide under any transform.
        qp.setWidth(0);
        p.setPen(qp);
        p.setBrush(Qt::NoBrush);
        // One less each way, because a QPainter outline extends one pixel past the rectangle's
        // width and height.
        const QRect O(R.left(), R.top(), R.width() - 1, R.height() - 1);
        if (round_rect)
            p.drawRoundedRect(O, ex, ey);
        else
            p.drawEllipse(O);
    } else {
        QPainterPath o;
        // Pixel centres again, as for the wide outline in Rectangle.
        const QRectF O(R.left() + 0.5, R.top() + 0.5, R.width() - 1, R.height() - 1);
        if (round_rect)
            o.addRoundedRect(O, ex, ey);
        else
            o.addEllipse(O);
        p.strokePath(o, geometric_pen(pen.width, false));
    }
    p.end();
    apply_mask_color(*dc, m.img, m.origin, pen.color, dc->st.rop2);
    return TRUE;
}

// The zero corner sizes are ignored: without round_rect they reach neither the radii nor the
// record.
BOOL Ellipse(HDC hdc, int l, int t, int r, int b) { return ellipse_like(hdc, l, t, r, b, 0, 0, false); }
BOOL RoundRect(HDC hdc, int l, int t, int r, int b, int w, int h) { return ellipse_like(hdc, l, t, r, b, w, h, true); }
