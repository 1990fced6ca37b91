// The painting tools on the screen: what a drag leaves in the shown picture
// of a 1:1 view, with a uniform target over a grey picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "dialoge/maltool.h"
#include "host.h"
#include "owl/dc.h"
#include "owl/dib.h"
#include "owl/windc.h"
#include "testkit/prompts.h"
#include "testkit/window_input.h"
#include "toolrig.h"

using namespace dhost;

namespace {

// Runs the painting tools through TToolRig's press, move, release and cancel steps and compares
// the shown picture with a copy made in SetUp. Picture and target are each one colour, so a pixel
// that differs from the copy was painted by a tool. ExpectCleanResult then ties the screen surface
// to the shown picture, which exposes drag previews that were not taken back. Where exact results
// of several drags are compared, Reset restores picture and surface between them.
constexpr COLORREF kTarget = RGB(10, 200, 30);

class PaintTools : public ::testing::Test {
protected:
    void SetUp() override {
        host = std::make_unique<THost>();
        host->SetPicture(solid_dib(100, 80, 128, 128, 128));
        host->Params.PenWidth = 1;
        before = std::make_unique<TGdiCounts>();
        rig = std::make_unique<TToolRig>(*host);
        original.reset(new TDib(*host->Panel->Shown));
    }
    void TearDown() override {
        rig.reset();
        EXPECT_EQ(TGdiCounts(), *before) << "live GDI objects";
        host.reset();
        testkit::close_all_windows();
    }
    TDib* Shown() const { return host->Panel->Shown; }
    std::vector<TPoint> Changed() const { return changed_pixels(original.get(), Shown()); }
    // Every changed pixel took the target, and the screen surface shows the shown picture.
    void ExpectCleanResult() const {
        for (const TPoint& p : Changed()) ASSERT_EQ(top_pixel(Shown(), p.x, p.y), kTarget) << p.x << "," << p.y;
        // Reads the surface back into a picture, so a frame left on the screen alone is found even
        // when the shown picture is right.
        TDib screen(*rig->State.Bitmap);
        for (int y = 0; y < Shown()->Height(); ++y)
            for (int x = 0; x < Shown()->Width(); ++x)
                ASSERT_EQ(top_pixel(&screen, x, y), top_pixel(Shown(), x, y)) << x << "," << y;
    }
    // The panel holds the shown picture by pointer, so the old one is freed and a fresh copy put
    // in; Rebuild must follow, because the surface still carries the earlier result.
    void Reset() {
        delete host->Panel->Shown;
        host->Panel->Shown = new TDib(*original);
        rig->Rebuild();
    }
    std::unique_ptr<THost> host;
    std::unique_ptr<TGdiCounts> before;
    std::unique_ptr<TToolRig> rig;
    std::unique_ptr<TDib> original;
};

std::set<std::pair<int, int>> as_set(const std::vector<TPoint>& v) {
    std::set<std::pair<int, int>> out;
    for (const TPoint& p : v) out.emplace(p.x, p.y);
    return out;
}

TEST_F(PaintTools, OpenRectangleOfWidthOneIsExactlyTheOutline) {
    TPasteOpenRect tool;
    // The middle point makes a frame that must be taken back. The far corner (20, 30) is excluded,
    // so the outline lies on x 10 and 19, y 10 and 29: 56 pixels.
    rig->Drag(tool, {TPoint(10, 10), TPoint(15, 20), TPoint(20, 30)});
    std::set<std::pair<int, int>> want;
    for (int y = 10; y < 30; ++y)
        for (int x = 10; x < 20; ++x)
            if (x == 10 || x == 19 || y == 10 || y == 29) want.emplace(x, y);
    EXPECT_EQ(as_set(Changed()), want);
    ExpectCleanResult();
}

TEST_F(PaintTools, LineOfWidthOneLeavesItsEndPoint) {
    TPasteLine tool;
    rig->Drag(tool, {TPoint(2, 2), TPoint(8, 2)});
    std::set<std::pair<int, int>> want;
    // GDI's LineTo does not draw its end point, so the line from 2 to 8 paints 2 to 7.
    for (int x = 2; x <= 7; ++x) want.emplace(x, 2);
    EXPECT_EQ(as_set(Changed()), want);
    ExpectCleanResult();
}

TEST_F(PaintTools, DotPenOfWidthOneLeavesNoMark) {
    TPastePenDot dots;
    rig->Drag(dots, {TPoint(5, 5), TPoint(10, 10), TPoint(15, 5)});
    EXPECT_TRUE(Changed().empty());
    TPastePen pen;
    rig->Drag(pen, {TPoint(30, 30)});
    EXPECT_TRUE(Changed().empty());
    ExpectCleanResult();
}

TEST_F(PaintTools, PenStrokeTakesTheTargetAlongItsPath) {
    host->Params.PenWidth = 3;
    TPastePen pen;
    rig->Drag(pen, {TPoint(10, 40), TPoint(50, 40), TPoint(50, 70)});
    const auto changed = as_set(Changed());
    EXPECT_TRUE(changed.count({30, 40}));
    EXPECT_TRUE(changed.count({50, 55}));
    // Width 3 reaches one pixel to each side and the bounds allow two: 10 - 2 = 8 and 50 + 2 = 52.
    for (const auto& [x, y] : changed) {
        EXPECT_GE(x, 8);
        EXPECT_LE(x, 52);
        EXPECT_GE(y, 38);
        EXPECT_LE(y, 72);
    }
    ExpectCleanResult();
}

TEST_F(PaintTools, SquarePen) {
    struct Case {
        int w;
        std::vector<TPoint> drag;
        std::vector<TRect> squares;
    };
    // A square starts at p - w / 2 and is w wide: 10 - 4 / 2 = 8 up to 12, and 10 - 3 / 2 = 9 up
    // to 12. At (0, 0) the part from -2 is cut off at the edge. Two drag points 20 apart leave two
    // squares and nothing between.
    const Case cases[] = {
        {4, {TPoint(10, 10)}, {TRect(8, 8, 12, 12)}},
        {3, {TPoint(10, 10)}, {TRect(9, 9, 12, 12)}},
        {4, {TPoint(0, 0)}, {TRect(0, 0, 2, 2)}},
        {4, {TPoint(10, 10), TPoint(30, 10)}, {TRect(8, 8, 12, 12), TRect(28, 8, 32, 12)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.w);
        Reset();
        host->Params.PenWidth = c.w;
        TPastePenRect tool;
        rig->Drag(tool, c.drag);
        std::set<std::pair<int, int>> want;
        for (const TRect& r : c.squares)
            for (int y = r.top; y < r.bottom; ++y)
                for (int x = r.left; x < r.right; ++x) want.emplace(x, y);
        EXPECT_EQ(as_set(Changed()), want);
        ExpectCleanResult();
    }
}

TEST_F(PaintTools, TwoCornerShapesDoNotDependOnTheDragDirection) {
    for (int kind = 0; kind < 4; ++kind) {
        SCOPED_TRACE(kind);
        auto make = [kind]() -> std::unique_ptr<TMalTool> {
            switch (kind) {
                case 0: return std::make_unique<TPasteRect>();
                case 1: return std::make_unique<TPasteEllipse>();
                case 2: return std::make_unique<TPasteOpenKreis>();
                default: return std::make_unique<TPasteOpenRect>();
            }
        };
        host->Params.PenWidth = 2;
        Reset();
        auto a = make();
        rig->Drag(*a, {TPoint(12, 14), TPoint(61, 55)});
        const auto forward = as_set(Changed());
        EXPECT_FALSE(forward.empty());
        ExpectCleanResult();
        Reset();
        auto b = make();
        rig->Drag(*b, {TPoint(61, 55), TPoint(12, 14)});
        EXPECT_EQ(as_set(Changed()), forward);
        Reset();
        auto c = make();
        // Goes past the final corner and left of the start before it ends where the first drag
        // did.
        rig->Drag(*c, {TPoint(12, 14), TPoint(80, 20), TPoint(5, 70), TPoint(61, 55)});
        EXPECT_EQ(as_set(Changed()), forward) << "the frames of the moves are not kept";
    }
}

TEST_F(PaintTools, PolygonEndsAtTheLastClick) {
    host->Params.PointCount = 3;
    TPastePolygon tool;
    ASSERT_TRUE(rig->Press(tool, TPoint(20, 20)));
    rig->Release(tool, TPoint(20, 20));
    // Release does not end a multi-point shape; only click number PointCount does.
    EXPECT_TRUE(rig->Dragging);
    ASSERT_TRUE(rig->Press(tool, TPoint(60, 20)));
    rig->Release(tool, TPoint(60, 20));
    EXPECT_TRUE(Changed().empty());
    // The band after the second click reaches the window and is never kept.
    rig->Move(tool, TPoint(40, 60));
    {
        TClientDC window(host->View->GetHandle());
        // (40, 20) is on the edge between the first two clicks, so the band is visible in the
        // window while the shown picture is unchanged. The block gives the window DC back before
        // the last click.
        EXPECT_EQ(window.GetPixel(40, 20), TColor(kTarget));
    }
    EXPECT_TRUE(Changed().empty());
    ExpectCleanResult();
    ASSERT_TRUE(rig->Press(tool, TPoint(40, 60)));
    rig->Release(tool, TPoint(40, 60));
    EXPECT_FALSE(rig->Dragging);
    const auto changed = as_set(Changed());
    EXPECT_TRUE(changed.count({40, 30}));  // inside
    EXPECT_TRUE(changed.count({20, 20}));  // a vertex
    EXPECT_FALSE(changed.count({10, 60}));
    ExpectCleanResult();
}

TEST_F(PaintTools, RightClickCancelsAMultiPointShape) {
    host->Params.PointCount = 4;
    TPastePolyLine tool;
    rig->Press(tool, TPoint(20, 20));
    rig->Release(tool, TPoint(20, 20));
    rig->Press(tool, TPoint(60, 20));
    rig->Move(tool, TPoint(60, 60));
    // Two of four points are set, so the cancel has to give up the point list, the window DC and
    // the mouse capture.
    rig->Cancel(tool);
    EXPECT_EQ(::GetCapture(), nullptr);
    EXPECT_EQ(tool.WindowDC, nullptr);
    EXPECT_EQ(rig->State.Points, nullptr);
    EXPECT_TRUE(Changed().empty());
    ExpectCleanResult();
}

TEST_F(PaintTools, PointCountZeroStartsNothing) {
    host->Params.PointCount = 0;
    TPastePolyBezier tool;
    EXPECT_FALSE(rig->Press(tool, TPoint(20, 20)));
    EXPECT_EQ(::GetCapture(), nullptr);
    EXPECT_EQ(rig->State.Points, nullptr);
    EXPECT_TRUE(Changed().empty());
}

TEST_F(PaintTools, BezierWithAWrongCountDrawsNothing) {
    // GDI's PolyBezier takes 3n + 1 points: 3 give no curve, 4 give one. The third click still
    // ends the shape, so the same tool can start afresh with the new count.
    host->Params.PointCount = 3;
    TPastePolyBezier tool;
    for (TPoint p : {TPoint(10, 10), TPoint(50, 70), TPoint(90, 10)}) {
        rig->Press(tool, p);
        rig->Release(tool, p);
    }
    EXPECT_TRUE(Changed().empty());
    host->Params.PointCount = 4;
    for (TPoint p : {TPoint(10, 10), TPoint(30, 70), TPoint(60, 70), TPoint(90, 10)}) {
        rig->Press(tool, p);
        rig->Release(tool, p);
    }
    EXPECT_FALSE(Changed().empty());
    ExpectCleanResult();
}

TEST_F(PaintTools, CancelledFrameLeavesNoTrace) {
    TPasteOpenRect frame;
    rig->Press(frame, TPoint(10, 10));
    rig->Move(frame, TPoint(40, 40));
    EXPECT_FALSE(rig->Press(frame, TPoint(40, 40)));  // the second press cancels
    EXPECT_FALSE(rig->Dragging);
    host->Params.PenWidth = 2;
    TPastePen pen;
    rig->Drag(pen, {TPoint(60, 60), TPoint(80, 60)});
    const auto changed = Changed();
    EXPECT_FALSE(changed.empty());
    // The cancelled frame spans 10 to 40 and the stroke of width 2 starts at 60, so a changed
    // pixel left of 55 would come from the frame. Both tools share the rig's state.
    for (const TPoint& p : changed) EXPECT_GE(p.x, 55) << p.y;
    ExpectCleanResult();
}

TEST_F(PaintTools, RefusalsAndTheFillTool) {
    testkit::ScriptedPrompts prompts;
    prompts.allow_unscripted();
    TPasteRect tool;
    TBaseState plain;
    TPoint p(5, 5);
    // A plain TBaseState, not the rig's State, is refused with a message and leaves the mouse
    // uncaptured.
    EXPECT_FALSE(tool.begin(host->View, p, &plain));
    EXPECT_EQ(prompts.last().text, "kein State");
    EXPECT_EQ(prompts.last().caption, "TMalTool");
    EXPECT_EQ(::GetCapture(), nullptr);
    TPasteFill fill;
    // The fill tool is pressed without begin and answers with a message.
    fill.press(p);
    EXPECT_EQ(prompts.last().text, "Farbsystemabhängig!");
    EXPECT_EQ(prompts.last().caption, "später");
}

}  // namespace
