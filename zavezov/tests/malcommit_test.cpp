// The painting tools' commits into the full picture of reduced views: exact
// regions, the visible-rectangle clip and the shape mask.
#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "dialoge/maltool.h"
#include "host.h"
#include "owl/dc.h"
#include "owl/dib.h"
#include "owl/gdiobjec.h"
#include "testkit/window_input.h"
#include "toolrig.h"

using namespace dhost;

namespace {

// Checks which pixels of the full picture a painting tool changes when the view works on a
// separate shown copy. A test drags a tool through TToolRig, then compares the full picture with a
// copy taken before, as sets of points. Commits gives client, shown copy and picture one size, so
// expected regions can be written in drag coordinates; ClippedCommits zooms out and scrolls, so
// coordinates double and strokes are cut at the visible part. The last test uses no rig and
// compares mask_paste with one_surface_mask byte by byte. GDI object counts are compared around
// the work.
constexpr COLORREF kTarget = RGB(10, 200, 30);
using PixelSet = std::set<std::pair<int, int>>;

PixelSet as_set(const std::vector<TPoint>& v) {
    PixelSet out;
    for (const TPoint& p : v) out.emplace(p.x, p.y);
    return out;
}

PixelSet rect_set(const TRect& r) {
    PixelSet out;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) out.emplace(x, y);
    return out;
}

PixelSet minus(PixelSet a, const PixelSet& b) {
    for (const auto& p : b) a.erase(p);
    return a;
}

// A stretched view whose client, shown copy and picture have one size, so
// that window, shown and full coordinates agree and o is the pen width.
class Commits : public ::testing::Test {
protected:
    void SetUp() override {
        host = std::make_unique<THost>();
        // Counted after the host exists and before the rig, so TearDown must release the rig first
        // and the host only after the comparison.
        before = std::make_unique<TGdiCounts>();
        Use(64, 48);
    }
    void TearDown() override {
        rig.reset();
        original.reset();
        EXPECT_EQ(TGdiCounts(), *before) << "live GDI objects";
        host.reset();
        testkit::close_all_windows();
    }
    // The old rig goes before the picture it was built on is replaced. ViewFlag keeps the view
    // stretched although the sizes agree, so the tools still commit to the full picture. The copy
    // is taken last, from the unpainted picture.
    void Use(int w, int h) {
        rig.reset();
        host->SetPicture(solid_dib(w, h, 128, 128, 128));
        host->Params.ViewFlag = 1;
        host->View->SetClientSize(w, h);
        rig = std::make_unique<TToolRig>(*host);
        original.reset(new TDib(*host->Panel->Picture));
    }
    void Fresh() { Use(original->Width(), original->Height()); }
    TDib* Full() const { return host->Panel->Picture; }
    PixelSet Changed() const { return as_set(changed_pixels(original.get(), Full())); }
    // ASSERT leaves only this helper; the calling test goes on after a failure.
    void ExpectTargetOnly() const {
        for (const auto& [x, y] : Changed()) ASSERT_EQ(top_pixel(Full(), x, y), kTarget) << x << "," << y;
    }
    std::unique_ptr<THost> host;
    std::unique_ptr<TGdiCounts> before;
    std::unique_ptr<TToolRig> rig;
    std::unique_ptr<TDib> original;
};

TEST_F(Commits, ExactRegions) {
    struct Case {
        const char* name;
        std::function<std::unique_ptr<TMalTool>()> make;
        int w;
        std::vector<TPoint> drag;
        PixelSet want;
    };
    auto rect = [] { return std::make_unique<TPasteRect>(); };
    auto open = [] { return std::make_unique<TPasteOpenRect>(); };
    // For pen width o, a coordinate c covers c - o / 2 up to, but not including, c - o / 2 + o.
    // With o 3, the corners 10 and 20 give 9 and 20 - 1 + 3 = 22; with o 4 they give 8 and 22. The
    // small open box has o 6: its sides cover 10 to 15 and 14 to 19, so they overlap and leave no
    // hole.
    const Case cases[] = {
        {"rect o 3", rect, 3, {TPoint(10, 10), TPoint(20, 30)}, rect_set(TRect(9, 9, 22, 32))},
        {"rect o 4", rect, 4, {TPoint(10, 10), TPoint(20, 30)}, rect_set(TRect(8, 8, 22, 32))},
        {"rect o 1", rect, 1, {TPoint(10, 10), TPoint(20, 30)}, rect_set(TRect(10, 10, 21, 31))},
        {"rect reversed", rect, 3, {TPoint(20, 30), TPoint(10, 10)}, rect_set(TRect(9, 9, 22, 32))},
        {"square pen o 5", [] { return std::make_unique<TPastePenRect>(); }, 5, {TPoint(10, 10)},
         rect_set(TRect(8, 8, 13, 13))},
        {"dot o 2", [] { return std::make_unique<TPastePenDot>(); }, 2, {TPoint(10, 10)},
         rect_set(TRect(9, 9, 11, 11))},
        {"single-point pen o 2", [] { return std::make_unique<TPastePen>(); }, 2, {TPoint(10, 10)},
         rect_set(TRect(9, 9, 11, 11))},
        {"open rect small box", open, 6, {TPoint(13, 13), TPoint(17, 17)}, rect_set(TRect(10, 10, 20, 20))},
        {"open rect frame", open, 2, {TPoint(11, 11), TPoint(29, 29)},
         minus(rect_set(TRect(10, 10, 30, 30)), rect_set(TRect(12, 12, 28, 28)))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new rig for each case also starts Commits at zero, which the count of 1 below relies
        // on.
        Fresh();
        host->Params.PenWidth = c.w;
        auto tool = c.make();
        rig->Drag(*tool, c.drag);
        EXPECT_EQ(rig->Commits, 1);
        EXPECT_EQ(Changed(), c.want);
        ExpectTargetOnly();
    }
}

TEST_F(Commits, DotOfWidthSixIsTheEllipseInItsBox) {
    host->Params.PenWidth = 6;
    TPastePenDot tool;
    rig->Drag(tool, {TPoint(10, 10)});
    const PixelSet changed = Changed();
    EXPECT_TRUE(changed.count({10, 10}));
    EXPECT_FALSE(changed.count({7, 7}));
    // Width 6 around 10 gives the box 7 to 12. Its corner (7, 7) lies outside the ellipse, unlike
    // width 2, where the dot fills its whole square.
    for (const auto& p : changed) EXPECT_TRUE(rect_set(TRect(7, 7, 13, 13)).count(p)) << p.first << "," << p.second;
    ExpectTargetOnly();
}

TEST_F(Commits, InvariantsOfCurvedAndPolyShapes) {
    struct Case {
        const char* name;
        std::function<std::unique_ptr<TMalTool>()> make;
        std::vector<TPoint> points;  // corners or clicks
        bool multi;
        // Points that lie on the shape: the ring's top is at y 8 and a stroke of width 5 covers 7
        // there; the line is near y 22 at x 27; for the Bezier only the end points are listed,
        // since the curve need not pass through its controls.
        std::vector<TPoint> mustHave;
    };
    const Case cases[] = {
        {"ellipse", [] { return std::make_unique<TPasteEllipse>(); }, {TPoint(10, 8), TPoint(50, 40)}, false,
         {TPoint(30, 24)}},
        {"ring", [] { return std::make_unique<TPasteOpenKreis>(); }, {TPoint(10, 8), TPoint(50, 40)}, false,
         {TPoint(30, 7)}},
        {"line", [] { return std::make_unique<TPasteLine>(); }, {TPoint(5, 5), TPoint(50, 40)}, false,
         {TPoint(5, 5), TPoint(27, 22)}},
        {"polygon", [] { return std::make_unique<TPastePolygon>(); },
         {TPoint(10, 10), TPoint(50, 12), TPoint(40, 40), TPoint(12, 30)}, true,
         {TPoint(10, 10), TPoint(50, 12), TPoint(40, 40), TPoint(12, 30), TPoint(30, 25)}},
        {"poly-line", [] { return std::make_unique<TPastePolyLine>(); },
         {TPoint(10, 10), TPoint(50, 12), TPoint(40, 40), TPoint(12, 30)}, true,
         {TPoint(10, 10), TPoint(50, 12), TPoint(40, 40), TPoint(12, 30)}},
        {"bezier", [] { return std::make_unique<TPastePolyBezier>(); },
         {TPoint(10, 10), TPoint(20, 45), TPoint(40, 0), TPoint(55, 40)}, true, {TPoint(10, 10), TPoint(55, 40)}},
    };
    const int o = 5;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        host->Params.PenWidth = o;
        // Must be set before the first press and equal the number of clicks, since the last of
        // them completes a multi-point shape.
        host->Params.PointCount = static_cast<int>(c.points.size());
        auto tool = c.make();
        if (c.multi) {
            for (TPoint p : c.points) {
                rig->Press(*tool, p);
                rig->Release(*tool, p);
            }
        } else {
            rig->Drag(*tool, c.points);
        }
        const PixelSet changed = Changed();
        TRect box(c.points[0], c.points[0]);
        // Each point counts as a 1 x 1 rectangle, as right and bottom edges are exclusive. The
        // margin is 5 / 2 + 1 = 3, one more than half the pen.
        for (TPoint p : c.points) box |= TRect(p.x, p.y, p.x + 1, p.y + 1);
        box.Inflate(o / 2 + 1, o / 2 + 1);
        for (const auto& [x, y] : changed) ASSERT_TRUE(box.Contains(TPoint(x, y))) << x << "," << y;
        for (TPoint p : c.mustHave) EXPECT_TRUE(changed.count({p.x, p.y})) << p.x << "," << p.y;
        ExpectTargetOnly();
    }
}

// A view zoomed out by z = -1 over a 200 x 160 picture, showing the 40 x 30
// reduced part scrolled by (10, 10): V is (20, 20, 100, 80).
class ClippedCommits : public ::testing::Test {
protected:
    void SetUp() override {
        host = std::make_unique<THost>();
        before = std::make_unique<TGdiCounts>();
        host->SetPicture(solid_dib(200, 160, 128, 128, 128));
        // Replaced before the rig is built on it. Full coordinates are twice the sum of shown and
        // scroll: 2 * (0 + 10) = 20 up to 2 * (40 + 10) = 100 across.
        delete host->Panel->Shown;
        host->Panel->Shown = solid_dib(40, 30, 128, 128, 128);
        host->Params.ZoomShift = -1;
        host->Params.PenWidth = 2;
        host->View->SetScroll(10, 10, 100, 100);
        rig = std::make_unique<TToolRig>(*host);
        original.reset(new TDib(*host->Panel->Picture));
    }
    void TearDown() override {
        rig.reset();
        EXPECT_EQ(TGdiCounts(), *before) << "live GDI objects";
        host.reset();
        testkit::close_all_windows();
    }
    PixelSet Changed() const { return as_set(changed_pixels(original.get(), host->Panel->Picture)); }
    std::unique_ptr<THost> host;
    std::unique_ptr<TGdiCounts> before;
    std::unique_ptr<TToolRig> rig;
    std::unique_ptr<TDib> original;
};

TEST_F(ClippedCommits, NothingOutsideTheVisibleRectangle) {
    const TRect V(20, 20, 100, 80);
    auto rect = std::make_unique<TPasteRect>();
    // In full coordinates this runs from (10, 10) to (110, 90), inside the picture but beyond V on
    // each side, so the result depends on the clip.
    rig->Drag(*rect, {TPoint(-5, -5), TPoint(45, 35)});
    EXPECT_EQ(Changed(), rect_set(V));
    TPastePen pen;
    // At full y 50 the stroke runs from x -20 to 140. Changed() still holds the first drag, so
    // this only asks that nothing appears outside V.
    rig->Drag(pen, {TPoint(-20, 15), TPoint(60, 15)});
    for (const auto& [x, y] : Changed()) ASSERT_TRUE(V.Contains(TPoint(x, y))) << x << "," << y;
}

TEST_F(ClippedCommits, ShapeWhollyOutsideChangesNothing) {
    for (int kind = 0; kind < 3; ++kind) {
        std::unique_ptr<TMalTool> tool;
        if (kind == 0) tool = std::make_unique<TPasteEllipse>();
        else if (kind == 1) tool = std::make_unique<TPasteLine>();
        else tool = std::make_unique<TPastePen>();
        // The points map to (-60, -60) and (-30, -40), off the picture itself. The drags still
        // count as commits, hence the 3 below.
        rig->Drag(*tool, {TPoint(-40, -40), TPoint(-25, -30)});
        EXPECT_TRUE(Changed().empty()) << kind;
    }
    EXPECT_EQ(rig->Commits, 3);
}

TEST_F(ClippedCommits, ZoomedOutRectangleAtFullResolution) {
    host->View->SetScroll(0, 0, 100, 100);
    // Pen width 1 doubles with the zoom to o = 2, so the outer frame ends at 30 - 1 + 2 = 31 and
    // the hole starts at 10 - 1 + 2 = 11.
    host->Params.PenWidth = 1;
    TPasteOpenRect tool;
    rig->Drag(tool, {TPoint(5, 5), TPoint(15, 20)});
    // Corners (10, 10) and (30, 40), o = 2.
    EXPECT_EQ(Changed(), minus(rect_set(TRect(9, 9, 31, 41)), rect_set(TRect(11, 11, 29, 39))));
}

// The mask method against the one-surface raster sequence on a 64 x 48 picture.
TEST(ShapeMask, AgreesWithTheRasterSequence) {
    // There is no fixture here, so the test closes windows itself before it counts; the block
    // below frees its objects before the second count.
    testkit::close_all_windows();
    const TGdiCounts before;
    {
        std::unique_ptr<TDib> picture(pattern_dib(64, 48));
        std::unique_ptr<TDib> target(photo_dib(64, 48));
        using Draw = std::function<void(TDC&, const TPoint*, int)>;
        struct Case {
            const char* name;
            std::vector<TPoint> points;
            int o;
            Draw draw;
            bool filled;
        };
        const Draw line = [](TDC& dc, const TPoint* p, int n) { dc.MoveTo(p[0]); dc.LineTo(p[n - 1]); };
        const Draw poly = [](TDC& dc, const TPoint* p, int n) { dc.Polyline(p, n); };
        const Draw gon = [](TDC& dc, const TPoint* p, int n) { dc.Polygon(p, n); };
        const Draw bez = [](TDC& dc, const TPoint* p, int n) { dc.PolyBezier(p, n); };
        const Case cases[] = {
            {"wide line", {TPoint(4, 6), TPoint(58, 40)}, 7, line, false},
            {"poly-line", {TPoint(4, 6), TPoint(30, 40), TPoint(58, 5), TPoint(62, 47)}, 4, poly, false},
            {"polygon", {TPoint(4, 6), TPoint(60, 10), TPoint(40, 44), TPoint(8, 30)}, 3, gon, true},
            {"bezier", {TPoint(2, 2), TPoint(10, 60), TPoint(50, -20), TPoint(62, 40)}, 5, bez, false},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            TDib viaMask(*picture);
            mask_paste(viaMask, *target, c.points, c.o, TRect(0, 0, 64, 48), c.draw, c.filled);

            TDib viaRops(*picture);
            {
                TPen pen(TColor::Black, c.o);
                TBrush brush(TColor::Black);
                TScreenDC screen;
                TMemoryDC dc;
                TBitmap bitmap(screen, viaRops, CBM_INIT);
                dc.SelectObject(bitmap);
                dc.SetROP2(R2_COPYPEN);
                dc.SelectObject(pen);
                // Polygon also fills with the selected brush; the hollow one keeps the other
                // shapes to their stroke.
                if (c.filled) dc.SelectObject(brush);
                else dc.SelectStockObject(HOLLOW_BRUSH);
                const std::vector<TPoint>& pts = c.points;
                one_surface_mask(dc, bitmap, *target,
                                 [&](TDC& d) { c.draw(d, pts.data(), static_cast<int>(pts.size())); });
                dc.GetDIBits(bitmap, viaRops);
                // Deselects the objects before they are destroyed: the bitmap, declared last, goes
                // while dc still exists.
                dc.RestoreObjects();
            }
            // Two methods that both did nothing would agree, so a change is required first.
            EXPECT_FALSE(same_pixels(&viaMask, picture.get()));
            ASSERT_EQ(viaMask.SizeImage(), viaRops.SizeImage());
            EXPECT_EQ(std::memcmp(viaMask.GetBits(), viaRops.GetBits(), viaMask.SizeImage()), 0);
        }
    }
    EXPECT_EQ(TGdiCounts(), before);
}

}  // namespace
