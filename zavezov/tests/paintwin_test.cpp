// The paint-tool windows over the host: the strip's controls, the drags the
// panel forwards from the view, the flood fill and the target pictures.
#include <gtest/gtest.h>

#include "dialoge/farbbase.h"
#include "dialoge/funbase.h"
#include "dialoge/malbase.h"
#include "farben/farben.h"
#include "host.h"
#include "ostrel/ostrel.h"
#include "owl/btnbitma.h"
#include "owl/button.h"
#include "owl/dc.h"
#include "owl/dib.h"
#include "owl/static.h"
#include "owl/updown.h"
#include "testkit/prompts.h"
#include "testkit/window_input.h"
#include "toolres.h"
#include "toolrig.h"

using namespace dhost;

namespace {

// Differs from the grey 128 background in each channel, so a drawn pixel cannot be mistaken for an
// untouched one.
constexpr COLORREF kTarget = RGB(10, 200, 30);

// Shared setup for the paint tests. Shown and Full read the panel's pointers at each call, because
// tests replace the shown picture; window has the base type so that it can hold either kind of
// tool window. counts is made once the host stands and lasts until after TearDown.
class PaintWindow : public ::testing::Test {
protected:
    // Sets the parameters the tests start from: a filled rectangle (tool 6) in kTarget, one pixel
    // wide, on a 100 x 80 grey picture. A test that needs other values sets them before Open, so
    // that the window is built with them.
    void SetUp() override {
        host = std::make_unique<THost>();
        host->SetPicture(solid_dib(100, 80, 128, 128, 128));
        auto& p = host->Params;
        p.ComponentMask = 7;
        p.LogicMode = 0;
        p.Colour = kTarget;
        p.PenWidth = 1;
        p.PointCount = 4;
        p.ToolIndex = 6;
        p.PanelFlags = 1;
        host->View->SetClientSize(200, 100);
        testkit::pump();
        counts = std::make_unique<TGdiCounts>();
    }
    void TearDown() override {
        host.reset();
        testkit::close_all_windows();
    }
    // Installs one of the two window kinds; the second argument of InstallTool is true for
    // TMalBase and false for TActionBase. The hover at (150, 90) is inside the view but beyond the
    // 100 x 80 picture. Clearing the trace afterwards leaves a test with just its own messages.
    void Open(bool action = false) {
        if (action) window = new TActionBase(host->Panel);
        else window = new TMalBase(host->Panel);
        host->Panel->InstallTool(window, !action);
        testkit::pump();
        view_hover(*host, TPoint(150, 90));  // makes the target picture
        trace().clear();
    }
    TDib* Shown() const { return host->Panel->Shown; }
    TDib* Full() const { return host->Panel->Picture; }
    std::unique_ptr<THost> host;
    std::unique_ptr<TGdiCounts> counts;
    TToolBase* window = nullptr;
};

TEST_F(PaintWindow, ColourTargetAndARectangleIn1To1) {
    Open();
    ASSERT_NE(window->State.ZielDib, nullptr);
    EXPECT_EQ(top_pixel(window->State.ZielDib, 3, 3), kTarget);
    std::unique_ptr<TDib> before(new TDib(*Shown()));
    view_drag(*host, {TPoint(10, 10), TPoint(15, 15), TPoint(20, 30)});
    const auto changed = changed_pixels(before.get(), Shown());
    // Right and bottom edges are exclusive: from (10, 10) to (20, 30) gives 10 columns and 20
    // rows.
    EXPECT_EQ(changed.size(), 10u * 20u);
    for (const TPoint& p : changed) EXPECT_EQ(top_pixel(Shown(), p.x, p.y), kTarget);
    // The order is part of the contract: the view hears of the drawing first, the edit window gets
    // its message last.
    EXPECT_EQ(trace(), (std::vector<std::string>{"view 1002", "panel 777", "view 1011", "edit 780"}));
    EXPECT_FALSE(window->Dragging);
}

TEST_F(PaintWindow, ZoomedOutRectangleIsWrittenAtFullResolution) {
    host->SetPicture(solid_dib(200, 160, 128, 128, 128));
    // The shown picture is swapped for one of half the width and height, which is what ZoomShift
    // -1 stands for. The full picture stays at 200 x 160 and is the one compared below.
    delete host->Panel->Shown;
    host->Panel->Shown = solid_dib(100, 80, 128, 128, 128);
    host->Params.ZoomShift = -1;
    Open();
    ASSERT_NE(window->OriZielDib, nullptr);
    std::unique_ptr<TDib> before(new TDib(*Full()));
    view_drag(*host, {TPoint(10, 10), TPoint(20, 30)});
    // Corners (20, 20) and (40, 60), o = 2.
    const auto changed = changed_pixels(before.get(), Full());
    TRect box;
    // Grows the box by one 1 x 1 rectangle per changed pixel, so it ends as the tightest frame
    // around the change.
    for (const TPoint& p : changed) box |= TRect(p.x, p.y, p.x + 1, p.y + 1);
    EXPECT_EQ(box, TRect(19, 19, 41, 61));
    // The frame reaches one pixel past the doubled corners on each side, 19 to 41 by 19 to 61. The
    // number of changed pixels equals its area, 22 * 42 = 924, so the rectangle has no holes.
    EXPECT_EQ(changed.size(), 22u * 42u);
    EXPECT_EQ(trace(), (std::vector<std::string>{"view 1002", "edit 780"}));
    // Both device contexts for the full picture must be gone after the release; they serve a
    // single drag.
    EXPECT_EQ(window->State.OriDC, nullptr);
    EXPECT_EQ(window->OriDC, nullptr);
}

TEST_F(PaintWindow, StretchedReleaseCommits) {
    host->SetPicture(solid_dib(400, 200, 128, 128, 128));
    delete host->Panel->Shown;
    host->Panel->Shown = solid_dib(100, 50, 128, 128, 128);
    host->Params.ViewFlag = 1;
    host->Params.ToolIndex = 4;  // line
    Open();
    std::unique_ptr<TDib> before(new TDib(*Full()));
    // The points are view coordinates. The 400 x 200 picture is stretched over a 200 x 100 view,
    // so the line is written to the full picture at another scale, and the test checks its colour
    // instead of its exact place.
    view_drag(*host, {TPoint(20, 50), TPoint(120, 50)});
    const auto changed = changed_pixels(before.get(), Full());
    ASSERT_FALSE(changed.empty());
    for (const TPoint& p : changed) EXPECT_EQ(top_pixel(Full(), p.x, p.y), kTarget);
    EXPECT_EQ(trace().front(), "view 1002");
    EXPECT_EQ(trace().back(), "edit 780");
}

TEST_F(PaintWindow, PointCountRule) {
    Open();
    struct Case {
        int id, before, after;
    };
    // Commands 308, 309 and 310 choose tools 9, 10 and 11. Tools 9 and 10 raise a smaller count to
    // 3. Tool 11 takes the nearest count of the form 3k + 1: 5 becomes 4, 8 becomes 7 and 9
    // becomes 10.
    for (const Case& c : {Case{308, 2, 3}, Case{309, 1, 3}, Case{310, 5, 4}, Case{310, 8, 7}, Case{310, 9, 10},
                          Case{308, 50, 50}}) {
        host->Params.PointCount = c.before;
        window->EvCommand(c.id, nullptr, 0);
        EXPECT_EQ(host->Params.PointCount, c.after) << c.id << " " << c.before;
        EXPECT_TRUE(window->CountFlag);
    }
    // Tool 7 takes no point count, so choosing it clears the flag that the three tools above set.
    window->EvCommand(306, nullptr, 0);
    EXPECT_FALSE(window->CountFlag);
}

TEST_F(PaintWindow, SetUpShowsTheCountForTheTool) {
    host->Params.ToolIndex = 11;
    host->Params.PointCount = 8;
    Open();
    char text[16] = {};
    window->CountField->GetText(text, sizeof text);
    // The rounding also happens when the window is set up, not just on a command: 8 is shown as 7
    // for tool 11.
    EXPECT_STREQ(text, "7");
    EXPECT_TRUE(window->CountField->IsWindowVisible());
    EXPECT_TRUE(window->CountUpDown->IsWindowVisible());
    window->EvCommand(306, nullptr, 0);  // tool 7
    EXPECT_FALSE(window->CountField->IsWindowVisible());
    EXPECT_FALSE(window->CountUpDown->IsWindowVisible());
}

TEST_F(PaintWindow, UpDowns) {
    Open();
    struct Case {
        int tool, n, delta, after;
    };
    // Tool 9 moves by 1 between 3 and 98, tool 11 by 3 between 4 and 97. A step beyond an end
    // leaves the count where it is, as with 97 up for tool 11, where 100 would be too much.
    const Case cases[] = {
        {9, 97, 1, 98}, {9, 98, 1, 98}, {11, 94, 1, 97}, {11, 97, 1, 97}, {11, 10, -1, 7},
        {11, 7, -1, 4}, {11, 4, -1, 4}, {9, 4, -1, 3}, {9, 3, -1, 3},
    };
    for (const Case& c : cases) {
        host->Params.ToolIndex = c.tool;
        host->Params.PointCount = c.n;
        TNmUpDown n{};
        // A position unrelated to the counts in the table shows that the new count comes from
        // Params.PointCount and not from the control.
        n.iPos = 50;
        n.iDelta = c.delta;
        EXPECT_TRUE(window->PointSize(n)) << "the up-down's own position never changes";
        EXPECT_EQ(host->Params.PointCount, c.after) << c.tool << " " << c.n << " " << c.delta;
    }
    // Unlike PointSize, this handler takes the width from position plus delta and returns false,
    // which lets the control move. The sum is held in range: 40 + 5 gives 40, 1 - 3 gives 1, and 5
    // + 1 gives 6.
    for (auto [pos, delta, width] : {std::tuple{40, 5, 40}, std::tuple{1, -3, 1}, std::tuple{5, 1, 6}}) {
        TNmUpDown n{};
        n.iPos = pos;
        n.iDelta = delta;
        EXPECT_FALSE(window->LineSize(n));
        EXPECT_EQ(host->Params.PenWidth, width);
    }
}

TEST_F(PaintWindow, ToolCommandsAndCursors) {
    Open();
    for (int id = 300; id <= 311; ++id) {
        EXPECT_EQ(window->EvCommand(id, nullptr, 0), 1);
        EXPECT_EQ(host->Params.ToolIndex, id - 299);
    }
    // The ids just outside 300 to 311 change nothing, so the tool stays at 12, the last one set by
    // the loop above.
    for (int id : {299, 312}) {
        window->EvCommand(id, nullptr, 0);
        EXPECT_EQ(host->Params.ToolIndex, 12);
    }
    // Indexed by tool number minus one. The first three tools share cursor 1, and from tool 4 on
    // the cursor is the tool number minus two.
    const int cursors[] = {1, 1, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    for (int i = 1; i <= 12; ++i) {
        EXPECT_EQ(tool_cursor_id(i), cursors[i - 1]);
        EXPECT_NE(::LoadCursor(dialoge_tool_module(), MAKEINTRESOURCE(cursors[i - 1])), nullptr);
    }
    host->Params.ToolIndex = 40;
    view_hover(*host, TPoint(5, 5));
    EXPECT_EQ(window->State.Tool, window->Tools[0]);  // outside 1 to 12: tool 1
}

// A filled shape's tool shows a filled picture, an open one's an outline:
// the pictures' inside is ink or face.
TEST_F(PaintWindow, ToolPicturesShowFilledShapesFilled) {
    struct Case {
        int tool;
        bool filled;
    };
    for (const Case& c : {Case{5, false}, Case{6, true}, Case{7, false}, Case{8, true}, Case{9, true},
                          Case{10, false}}) {
        SCOPED_TRACE(c.tool);
        TBtnBitmap bitmap(dialoge_tool_module(), TResId(tool_picture_id(c.tool)));
        TDib picture(bitmap);
        ASSERT_TRUE(picture.IsOK());
        int ink = 0;
        for (int y = 0; y < picture.Height(); ++y)
            for (int x = 0; x < picture.Width(); ++x) ink += top_pixel(&picture, x, y) == RGB(0, 0, 160);
        // Compares two truth values, so an outline may have up to 20 ink pixels from its border
        // and still count as open.
        EXPECT_EQ(ink > 20, c.filled) << ink << " ink pixels";
    }
}

TEST_F(PaintWindow, HoverAreas) {
    // Tool 9 uses a point count, which the third hover area needs in order to show its up-down
    // control.
    host->Params.ToolIndex = 9;
    Open();
    HWND strip = window->GetHandle();
    auto move = [&](int x, int y) {
        ::SendMessage(strip, WM_MOUSEMOVE, 0, MAKELPARAM(x, y));
        testkit::pump();
    };
    move(65, 10);
    EXPECT_EQ(host->Panel->PopupSlot, window->ToolButton);
    EXPECT_TRUE(window->ToolButton->IsWindowVisible());
    move(85, 10);
    EXPECT_TRUE(window->WidthUpDown->IsWindowVisible());
    EXPECT_FALSE(window->ToolButton->IsWindowVisible());
    move(105, 10);
    EXPECT_TRUE(window->CountUpDown->IsWindowVisible());
    EXPECT_FALSE(window->WidthUpDown->IsWindowVisible());
    move(105, 2);
    EXPECT_FALSE(window->CountUpDown->IsWindowVisible());
    // The control is brought back first, so that the move to height 22 really has something to
    // hide. Heights 2 and 22 both lie outside the hover area.
    move(85, 10);
    move(85, 22);
    EXPECT_FALSE(window->WidthUpDown->IsWindowVisible());
}

TEST_F(PaintWindow, PressGuards) {
    testkit::ScriptedPrompts prompts;
    // The refusals below bring up messages that are not scripted one by one; their text is read
    // back through last().
    prompts.allow_unscripted();
    Open();
    std::unique_ptr<TDib> before(new TDib(*Shown()));
    host->Params.Changed = 1;
    TPoint p(10, 10);
    window->LButtonDown(0, p);
    EXPECT_FALSE(window->Dragging);
    host->Params.Changed = 0;
    // Each guard is tested alone: the missing piece is taken away, the press is refused, and the
    // piece is put back before the next case. Without that an earlier guard would hide the later
    // ones.
    TMalTool* tool = window->State.Tool;
    window->State.Tool = nullptr;
    window->LButtonDown(0, p);
    EXPECT_EQ(prompts.last().text, "Kein Malwerkzeug verfügbar");
    EXPECT_EQ(prompts.last().caption, "Fehler");
    EXPECT_FALSE(window->Dragging);
    window->State.Tool = tool;
    TWindow* view = host->Panel->View;
    host->Panel->View = nullptr;
    window->LButtonDown(0, p);
    EXPECT_EQ(prompts.last().text, "kein Bild");
    EXPECT_EQ(prompts.last().caption, "State.DrawTool");
    EXPECT_FALSE(window->Dragging);
    host->Panel->View = view;
    // Comes last because the target picture is not restored afterwards. The closing checks cover
    // all four presses: no capture is left and no pixel has changed.
    window->DropTarget();
    window->LButtonDown(0, p);
    EXPECT_EQ(prompts.last().text, "keine ziel_dib");
    EXPECT_FALSE(window->Dragging);
    EXPECT_EQ(::GetCapture(), nullptr);
    EXPECT_TRUE(same_pixels(before.get(), Shown()));
}

TEST_F(PaintWindow, CountChangeBetweenShapes) {
    host->Params.ToolIndex = 9;
    Open();
    std::unique_ptr<TDib> before(new TDib(*Shown()));
    // Set after Open, when the window was built with a count of 4, so the polygon can end at the
    // third click just if the count is read afresh for the new shape.
    host->Params.PointCount = 3;
    for (TPoint p : {TPoint(10, 10), TPoint(60, 10), TPoint(30, 60)}) view_click(*host, p);
    EXPECT_FALSE(window->Dragging) << "the polygon ended after 3 clicks";
    EXPECT_FALSE(same_pixels(before.get(), Shown()));
}

TEST_F(PaintWindow, ResizeOrScrollDuringADragCancels) {
    Open();
    std::unique_ptr<TDib> before(new TDib(*Shown()));
    for (int kind = 0; kind < 3; ++kind) {
        host->Params.Changed = 1;  // a scroll leaves no target picture: made again at the next move
        view_hover(*host, TPoint(150, 90));
        trace().clear();
        testkit::mouse_down(host->View->GetHandle(), 10, 10);
        testkit::mouse_move(host->View->GetHandle(), 30, 30, MK_LBUTTON);
        ASSERT_TRUE(window->Dragging);
        TSize size(300, 40);
        if (kind == 0) window->ReSize(0, size);
        else if (kind == 1) window->VScroll(SB_LINEDOWN, 0, nullptr);
        else window->HScroll(SB_LINEDOWN, 0, nullptr);
        EXPECT_FALSE(window->Dragging);
        // The press and the move sent nothing before the cancel, so the single message comes from
        // the cancel itself.
        EXPECT_EQ(trace(), std::vector<std::string>{"view 1011"});
        EXPECT_EQ(::GetCapture(), nullptr);
        // The late release must not commit the abandoned shape, which is why the pictures are
        // compared after it.
        testkit::mouse_up(host->View->GetHandle(), 30, 30);
        EXPECT_TRUE(same_pixels(before.get(), Shown()));
    }
    // The next press starts cleanly once the target is made again.
    host->Params.Changed = 1;
    view_hover(*host, TPoint(150, 90));
    view_drag(*host, {TPoint(10, 10), TPoint(20, 20)});
    EXPECT_FALSE(same_pixels(before.get(), Shown()));
}

TEST_F(PaintWindow, XorModeMarksTheTargetOutOfDate) {
    host->Params.LogicMode = 3;
    Open();
    view_drag(*host, {TPoint(10, 10), TPoint(20, 20)});
    // Drawing in this mode leaves Changed set, and a press is refused until a mouse move has made
    // the target again and cleared it.
    EXPECT_TRUE(host->Params.Changed);
    TPoint p(40, 40);
    window->LButtonDown(0, p);
    EXPECT_FALSE(window->Dragging);
    view_hover(*host, TPoint(150, 90));
    EXPECT_FALSE(host->Params.Changed);
    window->LButtonDown(0, p);
    EXPECT_TRUE(window->Dragging);
    window->LButtonUp(0, p);
}

TEST_F(PaintWindow, FloodFill) {
    // A picture with a bar across the top rows and a different rest.
    TDib* picture = solid_dib(100, 80, 128, 128, 128);
    // The rows of a DIB count from the bottom, so rows 75 to 79 of 80 are the top five on screen.
    // One changed byte in each pixel is enough to separate the bar from the rest.
    for (int row = 75; row < 80; ++row)
        for (int x = 0; x < 100; ++x) picture->GetRow(row)[3 * x] = 0;
    host->SetPicture(picture);
    host->Params.ToolIndex = 12;
    Open();
    view_click(*host, TPoint(50, 0));
    // Each row is checked, but just every ninth column. The fill must colour y = 0 to 4 and stop
    // at the edge of the bar.
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 100; x += 9)
            ASSERT_EQ(top_pixel(Shown(), x, y) == kTarget, y < 5) << x << "," << y;
    EXPECT_EQ(trace(), (std::vector<std::string>{"view 1002", "panel 777", "view 1011", "edit 780"}));
    // Beyond the picture nothing is filled.
    std::unique_ptr<TDib> before(new TDib(*Shown()));
    view_click(*host, TPoint(150, 90));
    EXPECT_TRUE(same_pixels(before.get(), Shown()));
    EXPECT_EQ(::GetCapture(), nullptr);
}

TEST_F(PaintWindow, ZoomedOutFloodFillStaysInTheVisibleRegion) {
    host->SetPicture(solid_dib(200, 160, 128, 128, 128));
    delete host->Panel->Shown;
    host->Panel->Shown = solid_dib(40, 30, 128, 128, 128);
    host->Params.ZoomShift = -1;
    host->Params.ToolIndex = 12;
    // Scrolled before Open, so that the visible region does not begin at the picture's corner and
    // a fill starting from zero would show up.
    host->View->SetScroll(10, 10, 100, 100);
    Open();
    TRect region;
    // The region is asked for in coordinates of the full picture before the click. Its right and
    // bottom are exclusive, and its top and bottom are compared with DIB rows as they are stored,
    // not with screen rows.
    window->OriView(region);
    view_click(*host, TPoint(5, 5));
    for (int row = 0; row < 160; row += 3)
        for (int x = 0; x < 200; x += 3) {
            const bool inside = x >= region.left && x < region.right && row >= region.top && row < region.bottom;
            ASSERT_EQ(dib_pixel(Full(), x, row) == kTarget, inside) << x << "," << row;
        }
}

TEST_F(PaintWindow, InvertKeepsThePadding) {
    Open();
    TDib* target = solid_dib(5, 2, 10, 200, 30);
    // Five pixels of three bytes take 15 bytes, and rows are padded to a multiple of four, so byte
    // 15 of each row belongs to no pixel. It gets a marker that must survive.
    ASSERT_EQ(target->Pitch(), 16);
    for (int row = 0; row < 2; ++row) target->GetRow(row)[15] = 0x5A;
    // Lets go of the target that Open made before both pointers are set to the new one; the two
    // must name the same picture.
    window->DropTarget();
    window->ZielDib = target;
    window->State.ZielDib = target;
    window->invert();
    for (int row = 0; row < 2; ++row) {
        // Each channel becomes 255 minus its value: 10, 200, 30 turn into 245, 55, 225.
        for (int x = 0; x < 5; ++x) EXPECT_EQ(dib_pixel(target, x, row), RGB(245, 55, 225));
        EXPECT_EQ(target->GetRow(row)[15], 0x5A);
    }
}

}  // namespace
