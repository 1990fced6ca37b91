// The dockable tool bar: dragged by its free part it floats in a tool window and docks again at
// any edge of the frame.
#include <gtest/gtest.h>

#include <memory>

#include "test_app.h"
#include "testkit/window_input.h"

using namespace owltest;

namespace {

class Docking : public ::testing::Test {
protected:
    void SetUp() override { app.reset(MakeApp()); }
    void TearDown() override {
        app.reset();
        testkit::close_all_windows();
    }
    HWND Bar() const { return app->ToolBar->GetHandle(); }
    // A point of the bar where no gadget is, in its client coordinates.
    TPoint FreePart() const {
        TRect r = app->ToolBar->GetClientRect();
        return TPoint(r.right - 4, r.bottom - 4);
    }
    // Drags the bar from its free part to a point of the frame's client area.
    void DragTo(const TPoint& frame_point) {
        TPoint from = FreePart();
        POINT to = frame_point;
        ::ClientToScreen(app->Frame->GetHandle(), &to);
        ::ScreenToClient(Bar(), &to);
        testkit::mouse_down(Bar(), from.x, from.y);
        testkit::mouse_move(Bar(), (from.x + to.x) / 2, (from.y + to.y) / 2, MK_LBUTTON);
        testkit::mouse_move(Bar(), to.x, to.y, MK_LBUTTON);
        testkit::mouse_up(Bar(), to.x, to.y);
    }
    TRect ClientArea() const {
        TRect r = app->Client->GetWindowRect();
        POINT o{r.left, r.top};
        ::ScreenToClient(app->Frame->GetHandle(), &o);
        return TRect(o.x, o.y, o.x + r.Width(), o.y + r.Height());
    }
    std::unique_ptr<TTestApp> app;
};

TEST_F(Docking, DraggedOffItsEdgeTheBarFloatsInAToolWindowWithItsTitle) {
    const int top = ClientArea().top;
    ASSERT_GT(top, 0);
    DragTo(TPoint(300, 200));
    EXPECT_EQ(app->ToolBar->GetLocation(), alNone);
    HWND slip = ::GetAncestor(Bar(), GA_ROOT);
    ASSERT_NE(slip, app->Frame->GetHandle());
    EXPECT_TRUE(::IsWindowVisible(slip));
    EXPECT_TRUE(::GetWindowLong(slip, GWL_EXSTYLE) & WS_EX_TOOLWINDOW);
    EXPECT_EQ(::GetWindow(slip, GW_OWNER), app->Frame->GetHandle());
    char title[32] = "";
    ::GetWindowText(slip, title, sizeof title);
    EXPECT_STREQ(title, "Toolbar");
    // The tool window is small: the bar's own size, near the drop point.
    TRect slip_rect;
    ::GetWindowRect(slip, &slip_rect);
    EXPECT_LT(slip_rect.Width(), 200);
    EXPECT_LT(slip_rect.Height(), 80);
    POINT drop{300, 200};
    ::ClientToScreen(app->Frame->GetHandle(), &drop);
    EXPECT_EQ(slip_rect.left, drop.x);
    EXPECT_EQ(slip_rect.top, drop.y);
    EXPECT_EQ(ClientArea().top, 0) << "the client takes the bar's room";

    // The floating bar still serves the frame: its commands and its enablers.
    auto* both = app->ToolBar->GadgetWithId(CM_BOTH);
    ASSERT_TRUE(both);
    TRect b = both->GetBounds();
    testkit::click(Bar(), b.left + 3, b.top + 3);
    testkit::pump();
    EXPECT_EQ(Log, (std::vector<std::string>{"frame:both"}));
    EXPECT_FALSE(dynamic_cast<TButtonGadget*>(app->ToolBar->GadgetWithId(CM_FILESAVE))->GetEnabled());

    // Closing the tool window hides it; the bar is kept.
    ::SendMessage(slip, WM_CLOSE, 0, 0);
    testkit::pump();
    EXPECT_FALSE(::IsWindowVisible(slip));
    EXPECT_TRUE(::IsWindow(Bar()));
}

TEST_F(Docking, DraggedNearAnEdgeTheBarDocksThere) {
    struct Case {
        TAbsLocation edge;
        bool vertical;
    } cases[] = {{alLeft, true}, {alRight, true}, {alBottom, false}, {alTop, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.edge);
        DragTo(TPoint(300, 200));  // float first
        ASSERT_EQ(app->ToolBar->GetLocation(), alNone);
        // Target: just inside the edge of the area left for the client.
        TRect area = ClientArea();
        TPoint target = c.edge == alLeft    ? TPoint(area.left + 5, area.top + area.Height() / 2)
                        : c.edge == alRight ? TPoint(area.right - 5, area.top + area.Height() / 2)
                        : c.edge == alTop   ? TPoint(area.left + area.Width() / 2, area.top + 5)
                                            : TPoint(area.left + area.Width() / 2, area.bottom - 5);
        DragTo(target);
        EXPECT_EQ(app->ToolBar->GetLocation(), c.edge);
        EXPECT_EQ(::GetParent(Bar()), app->Frame->GetHandle());
        EXPECT_FALSE(::IsWindowVisible(::GetAncestor(app->ToolBar->GetSlip()->GetHandle(), GA_ROOT)));
        EXPECT_EQ(app->ToolBar->GetDirection(), c.vertical ? TGadgetWindow::Vertical : TGadgetWindow::Horizontal);
        // The bar sits at that edge, the client beside it.
        TRect bar = app->ToolBar->GetWindowRect(), client = app->Client->GetWindowRect();
        switch (c.edge) {
        case alLeft: EXPECT_LE(bar.right, client.left); break;
        case alRight: EXPECT_GE(bar.left, client.right); break;
        case alTop: EXPECT_LE(bar.bottom, client.top); break;
        default: EXPECT_GE(bar.top, client.bottom); break;
        }
        EXPECT_GT(c.vertical ? bar.Height() : bar.Width(), 200) << "a docked bar spans its edge";
    }
}

// A click on the free part without moving, and a drag started on a gadget, move nothing.
TEST_F(Docking, ClicksAndGadgetPressesAreNoDrags) {
    TPoint free = FreePart();
    testkit::click(Bar(), free.x, free.y);
    EXPECT_EQ(app->ToolBar->GetLocation(), alTop);
    TRect b = app->ToolBar->GadgetWithId(CM_FILENEW)->GetBounds();
    testkit::mouse_down(Bar(), b.left + 2, b.top + 2);
    testkit::mouse_move(Bar(), 300, 200, MK_LBUTTON);
    testkit::mouse_up(Bar(), 300, 200);
    EXPECT_EQ(app->ToolBar->GetLocation(), alTop);
    EXPECT_EQ(::GetParent(Bar()), app->Frame->GetHandle());
}

}  // namespace
