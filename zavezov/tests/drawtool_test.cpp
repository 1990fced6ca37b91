// The drawing-tool framework: conversions, the point list, the visible
// rectangle and the refusals of the list conversion.
#include <gtest/gtest.h>

#include "dialoge/drawtool.h"
#include "dialoge/maltool.h"
#include "host.h"
#include "owl/dc.h"
#include "owl/dib.h"
#include "testkit/prompts.h"
#include "testkit/window_input.h"
#include "toolrig.h"

using namespace dhost;

namespace {

// Tests the drawing tools from the inside out: first the plain functions for points, rectangles
// and pen widths, then the doubly linked point list, and last real tools working on a host's
// picture. The conversions lead from window points over the shown picture to the full picture, and
// update_list and visible_rect apply them to a tool's state. The tools here are made by the tests
// themselves and get their state by hand or from TToolRig.
std::vector<TPoint> list_points(const TListPunkt* head) {
    std::vector<TPoint> out;
    for (; head; head = head->next) out.emplace_back(head->x, head->y);
    return out;
}

TEST(DrawToolConversions, Table) {
    // Window to shown, stretched: client 200 x 100 over a shown 400 x 300.
    EXPECT_EQ(window_to_shown(TPoint(50, 50), true, 0, 200, 100, 400, 300), TPoint(100, 150));
    // An empty client area returns the point unchanged instead of dividing by zero.
    EXPECT_EQ(window_to_shown(TPoint(50, 50), true, 0, 0, 0, 400, 300), TPoint(50, 50));
    // Zoom point: floor shifts, z <= 0 unchanged.
    EXPECT_EQ(zoom_shift_point(TPoint(9, -5), 2), TPoint(2, -2));
    EXPECT_EQ(zoom_shift_point(TPoint(9, -5), 0), TPoint(9, -5));
    EXPECT_EQ(zoom_shift_point(TPoint(9, -5), -3), TPoint(9, -5));
    // Not stretched, so the sizes play no part and only the shift counts.
    EXPECT_EQ(window_to_shown(TPoint(9, -5), false, 2, 10, 10, 10, 10), TPoint(2, -2));

    struct Case {
        const char* name;
        // Filled by position: stretched, z, full size, shown size, scroll offsets.
        SFullConversion c;
        TPoint in, out;
    };
    // Stretched scales by full over shown and rounds down: 49 * 101 / 50 gives 98. Otherwise the
    // scroll offset is added first and the sum multiplied by 2 to the power -z: for z -2, (10 + 3)
    // * 4 = 52 and (10 + 5) * 4 = 60.
    const Case cases[] = {
        {"stretched, half size", {true, 0, 400, 300, 200, 150, 0, 0}, TPoint(10, 7), TPoint(20, 14)},
        {"stretched, odd width", {true, 0, 101, 100, 50, 50, 0, 0}, TPoint(49, 0), TPoint(98, 0)},
        {"stretched, shown 0 wide", {true, 0, 101, 100, 0, 0, 0, 0}, TPoint(49, 3), TPoint(49, 3)},
        {"z -2, scrolled both", {false, -2, 400, 300, 100, 75, 3, 5}, TPoint(10, 10), TPoint(52, 60)},
        {"z -2, no horizontal range", {false, -2, 400, 300, 100, 75, 0, 5}, TPoint(10, 10), TPoint(40, 60)},
        {"z -2, absolute", {false, -2, 400, 300, 100, 75, 0, 0}, TPoint(10, 10), TPoint(40, 40)},
        {"z 0, scroll only", {false, 0, 400, 300, 100, 75, 3, 5}, TPoint(10, 10), TPoint(13, 15)},
        {"z -1, negative point floors", {false, -1, 400, 300, 100, 75, 0, 0}, TPoint(-3, 2), TPoint(-6, 4)},
    };
    for (const Case& k : cases) EXPECT_EQ(shown_to_full(k.in, k.c), k.out) << k.name;
}

TEST(DrawToolConversions, VisibleRectangle) {
    const SFullConversion zoomed{false, -1, 400, 300, 100, 80, 10, 20};
    TRect r;
    EXPECT_TRUE(visible_full_rect(zoomed, false, true, r));
    // The scroll offsets 10, 20 double to 20, 40, and the shown 100 x 80 covers 200 x 160 of the
    // full picture, which ends at 220, 200.
    EXPECT_EQ(r, TRect(20, 40, 220, 200));
    const TRect whole(0, 0, 400, 300);
    // A false result still has to fill r with the whole picture; r holds the smaller rectangle
    // from the call above, so an untouched r would be noticed.
    EXPECT_FALSE(visible_full_rect(zoomed, true, true, r));
    EXPECT_EQ(r, whole);
    EXPECT_FALSE(visible_full_rect(zoomed, false, false, r));
    EXPECT_EQ(r, whole);
    SFullConversion other = zoomed;
    other.stretched = true;
    EXPECT_FALSE(visible_full_rect(other, false, true, r));
    EXPECT_EQ(r, whole);
    other = zoomed;
    other.z = 0;
    EXPECT_FALSE(visible_full_rect(other, false, true, r));
    EXPECT_EQ(r, whole);
}

TEST(DrawToolConversions, WidthsAndDrawingArea) {
    // Reduced by one level, a line of 3 on the screen is 6 wide in the full picture.
    EXPECT_EQ(commit_pen_width(3, -1, false, 400, 200), 6);
    // Client 200 over shown 50 widens the line fourfold on the screen; the shape width goes the
    // other way, and 50 / 200 comes down to 0.
    EXPECT_EQ(screen_pen_width(1, 0, true, 200, 50), 4);
    EXPECT_EQ(shape_pen_width(1, 0, true, 200, 50), 0);
    EXPECT_EQ(screen_pen_width(1, 0, true, 10, 50), 1);  // never 0 on the screen
    EXPECT_EQ(screen_pen_width(3, 2, false, 10, 50), 12);
    EXPECT_EQ(shape_pen_width(3, 0, true, 0, 50), 3);  // no division by a zero client
    EXPECT_EQ(drawing_area(TRect(0, 0, 200, 200), false, 1, 40, 30), TRect(0, 0, 80, 60));
    // The shown picture doubles to 80 x 60. A width of 200 is cut to 80, but 81 stays, so one
    // pixel over is tolerated.
    EXPECT_EQ(drawing_area(TRect(0, 0, 81, 200), false, 1, 40, 30), TRect(0, 0, 81, 60));
    EXPECT_EQ(drawing_area(TRect(0, 0, 200, 200), false, -1, 40, 30), TRect(0, 0, 20, 15));
    EXPECT_EQ(drawing_area(TRect(0, 0, 200, 200), true, 1, 40, 30), TRect(0, 0, 200, 200));
}

TEST(DrawToolList, AppendAndFree) {
    EXPECT_EQ(TDrawTool::free_list(nullptr), nullptr);
    TPoint a(1, 2), b(3, 4), c(5, 6);
    TListPunkt* head = TDrawTool::append_point(nullptr, a);
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(head->prev, nullptr);
    EXPECT_EQ(head->next, nullptr);
    EXPECT_EQ(list_points(head), std::vector<TPoint>{a});
    // Appending to a list returns the same head, which is why the next call can ignore the result.
    // Only the first append, onto null, yields a new one.
    EXPECT_EQ(TDrawTool::append_point(head, b), head);
    TDrawTool::append_point(head, c);
    EXPECT_EQ(list_points(head), (std::vector<TPoint>{a, b, c}));
    EXPECT_EQ(head->next->next->prev, head->next);
    // Returns null so that callers can assign it straight back to their head pointer.
    EXPECT_EQ(TDrawTool::free_list(head), nullptr);  // the sanitizer build sees every node go
}

class DrawToolHost : public ::testing::Test {
protected:
    void SetUp() override {
        host = std::make_unique<THost>();
        host->SetPicture(solid_dib(400, 300, 128, 128, 128));
    }
    void TearDown() override {
        host.reset();
        testkit::close_all_windows();
    }
    std::unique_ptr<THost> host;
};

// Each refusal shows one box and leaves the list as it was. Of the five update_list calls only the
// third succeeds, so four texts are expected, in the order of the calls.
TEST_F(DrawToolHost, UpdateListRefusals) {
    TPastePen tool;
    TPoint p(10, 10);
    testkit::ScriptedPrompts prompts;
    prompts.allow_unscripted();
    tool.List = TDrawTool::append_point(nullptr, p);
    tool.update_list();  // no state
    TMalState state;
    tool.State = &state;
    tool.update_list();  // no stretch flag address
    unsigned char stretched = 1;
    int z = 0;
    state.StretchFlag = &stretched;
    state.ZoomShift = &z;
    state.OriDib = &host->Panel->Picture;
    // 200 x 150 over a picture of 400 x 300 gives a factor of 2, so the point 10, 10 becomes 20,
    // 20.
    state.BildRect = TRect(0, 0, 200, 150);
    EXPECT_EQ(list_points(tool.List), std::vector<TPoint>{p});  // nothing converted yet
    tool.update_list();
    EXPECT_EQ(list_points(tool.List), std::vector<TPoint>{TPoint(20, 20)});
    tool.List = TDrawTool::free_list(tool.List);
    tool.update_list();  // stretched with an empty list
    stretched = 0;
    tool.List = TDrawTool::append_point(nullptr, p);
    tool.update_list();  // neither stretched nor reduced: scroll offset only
    EXPECT_EQ(list_points(tool.List), std::vector<TPoint>{p});
    const std::vector<std::string> texts{"Kein State", "Kein State -> StretchFlag", "Kein ListPunkt", "UpdateList?"};
    EXPECT_EQ(prompts.texts(), texts);
    for (const auto& r : prompts.record()) EXPECT_EQ(r.caption, "TDrawTool");
}

TEST_F(DrawToolHost, VisibleRectClipsTheFullSurface) {
    host->Params.ZoomShift = -1;
    host->View->SetScroll(10, 20, 100, 100);
    TToolRig rig(*host);
    TPastePen tool;
    tool.State = &rig.State;
    tool.Window = host->View;
    rig.State.BildRect = TRect(0, 0, 100, 80);
    TMemoryDC ori;
    // A new memory DC holds a bitmap of 1 x 1, and its clip box would be cut to that. One of the
    // picture's size lets the full clip rectangle be read back.
    TBitmap bitmap(ori, 400, 300);
    ori.SelectObject(bitmap);
    rig.State.OriDC = &ori;
    TRect v;
    tool.visible_rect(v);
    EXPECT_EQ(v, TRect(20, 40, 220, 200));
    TRect clip;
    ori.GetClipBox(clip);
    EXPECT_EQ(clip, v);
    rig.State.Absolut = 1;
    tool.visible_rect(v);
    EXPECT_EQ(v, TRect(0, 0, 400, 300));
    // The DC is a local that goes before the rig does, so the state must not keep its address.
    rig.State.OriDC = nullptr;
}

TEST_F(DrawToolHost, StretchedBeginOverAnEmptyClientStartsNothing) {
    host->Params.ViewFlag = 1;
    host->View->SetClientSize(0, 0);
    // Counted before the rig is made; the inner block ends the rig before the second count, so its
    // own objects must be gone too.
    const TGdiCounts before;
    {
        TToolRig rig(*host);
        for (TMalTool* tool : std::initializer_list<TMalTool*>{new TPastePen, new TPasteRect, new TPastePolygon}) {
            // A refused press must leave neither the mouse captured nor a window DC open, as no
            // release will follow to clean up.
            EXPECT_FALSE(rig.Press(*tool, TPoint(5, 5)));
            EXPECT_EQ(::GetCapture(), nullptr);
            EXPECT_EQ(tool->WindowDC, nullptr);
            delete tool;
        }
    }
    EXPECT_EQ(TGdiCounts(), before);
}

}  // namespace
