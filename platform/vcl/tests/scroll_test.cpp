// Forms whose children reach beyond the client area scroll it while their
// scroll bars are enabled.
#include <gtest/gtest.h>

#include <QScrollBar>
#include <QWidget>

#include "testkit/environment.h"
#include "vcl/vcl.h"

using namespace vcl;

namespace {

struct VclScroll : ::testing::Test {
    void SetUp() override { Application->Initialize(); }
    void TearDown() override { Application->Reset(); }
    testkit::FixedScreen screen{1024, 768};
};

QScrollBar* bar_widget(TForm* f, Qt::Orientation o) {
    for (QScrollBar* b : f->ClientWidget()->findChildren<QScrollBar*>(Qt::FindDirectChildrenOnly))
        if (b->orientation() == o) return b;
    return nullptr;
}

}  // namespace

TEST_F(VclScroll, EnabledBarsScrollLargerContent) {
    TForm* f = new TForm(Application);
    f->HorzScrollBar()->SetEnabled(false);
    f->VertScrollBar()->SetEnabled(false);
    f->SetClientWidth(300);
    f->SetClientHeight(200);
    auto* big = new TPanel(f);
    big->SetParent(f);
    big->SetBounds(0, 0, 500, 400);
    auto* corner = new TPanel(f);
    corner->SetParent(f);
    corner->SetBounds(450, 350, 50, 50);
    EXPECT_FALSE(f->HorzScrollBar()->IsScrollBarVisible());
    EXPECT_FALSE(f->VertScrollBar()->IsScrollBarVisible());
    EXPECT_EQ(f->VertScrollBar()->MaxPosition(), 0);

    // Vertical alone: the whole width stays for the content.
    f->VertScrollBar()->SetEnabled(true);
    ASSERT_TRUE(f->VertScrollBar()->IsScrollBarVisible());
    EXPECT_EQ(f->VertScrollBar()->MaxPosition(), 200);
    f->VertScrollBar()->SetPosition(50);
    EXPECT_EQ(corner->Top(), 350);
    EXPECT_EQ(big->Widget()->y(), -50);
    EXPECT_EQ(corner->Widget()->y(), 300);
    f->VertScrollBar()->SetPosition(1000);
    EXPECT_EQ(f->VertScrollBar()->Position(), 200);

    // Both: each bar takes its thickness from the other's view.
    f->HorzScrollBar()->SetEnabled(true);
    ASSERT_TRUE(f->HorzScrollBar()->IsScrollBarVisible());
    EXPECT_EQ(f->HorzScrollBar()->MaxPosition(), 500 - (300 - 16));
    EXPECT_EQ(f->VertScrollBar()->MaxPosition(), 400 - (200 - 16));
    QScrollBar* h = bar_widget(f, Qt::Horizontal);
    ASSERT_NE(h, nullptr);
    EXPECT_TRUE(h->isVisibleTo(f->ClientWidget()));
    h->setValue(30);  // the user drags the bar
    EXPECT_EQ(f->HorzScrollBar()->Position(), 30);
    EXPECT_EQ(corner->Widget()->x(), 420);

    // The wheel scrolls the vertical bar.
    f->VertScrollBar()->SetPosition(0);
    EXPECT_TRUE(f->scroll_wheel(-1));
    EXPECT_EQ(f->VertScrollBar()->Position(), 24);

    // Disabling puts the content back; a client large enough needs no bar.
    f->VertScrollBar()->SetEnabled(false);
    EXPECT_FALSE(f->VertScrollBar()->IsScrollBarVisible());
    EXPECT_EQ(big->Widget()->y(), 0);
    EXPECT_FALSE(f->scroll_wheel(-1));
    f->SetClientWidth(600);
    EXPECT_FALSE(f->HorzScrollBar()->IsScrollBarVisible());
    EXPECT_EQ(f->HorzScrollBar()->Position(), 0);
    EXPECT_EQ(corner->Widget()->x(), 450);
    EXPECT_FALSE(h->isVisibleTo(f->ClientWidget()));
}

TEST_F(VclScroll, AutoSizeFormCappedByItsConstraintsScrolls) {
    TForm* f = new TForm(Application);
    f->Constraints()->SetMaxWidth(408);
    f->Constraints()->SetMaxHeight(327);
    f->SetAutoSize(true);
    auto* big = new TPanel(f);
    big->SetParent(f);
    big->SetBounds(0, 0, 700, 250);
    EXPECT_EQ(f->ClientWidth(), 400);
    EXPECT_EQ(f->ClientHeight(), 250);
    // The horizontal bar covers the content's last rows, which the vertical one reaches.
    EXPECT_TRUE(f->HorzScrollBar()->IsScrollBarVisible());
    EXPECT_EQ(f->HorzScrollBar()->MaxPosition(), 700 - (400 - 16));
    EXPECT_TRUE(f->VertScrollBar()->IsScrollBarVisible());
    EXPECT_EQ(f->VertScrollBar()->MaxPosition(), 16);
    big->SetWidth(380);
    EXPECT_EQ(f->ClientWidth(), 380);
    EXPECT_FALSE(f->HorzScrollBar()->IsScrollBarVisible());
    EXPECT_FALSE(f->VertScrollBar()->IsScrollBarVisible());
}
