// What the layer's controls show on screen: captions that fit, bevels under
// captions, the turned label's text, and the folder tree once its form is up.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QPalette>
#include <QPixmap>
#include <QScreen>
#include <QImage>
#include <QTransform>
#include <QTreeWidget>
#include <filesystem>

#include "testkit/environment.h"
#include "vcl/testing.h"
#include "vcl/vcl.h"

using namespace vcl;
namespace fs = std::filesystem;

namespace {

struct Layout : ::testing::Test {
    void SetUp() override { Application->Initialize(); }
    void TearDown() override { Application->Reset(); }
    TForm* form() {
        auto* f = new TForm(Application);
        f->SetBounds(0, 0, 400, 300);
        f->Font()->SetName("MS Sans Serif");
        f->Font()->SetSize(8);
        return f;
    }
    testkit::FixedScreen screen{1024, 768};
};

// Pixels darker than `limit`, as a mask.
std::vector<bool> dark(const TPixels& px, int limit = 150) {
    std::vector<bool> out(px.Argb.size());
    for (std::size_t i = 0; i < px.Argb.size(); ++i) {
        const std::uint32_t c = px.Argb[i];
        out[i] = static_cast<int>(((c >> 16) & 0xFF) + ((c >> 8) & 0xFF) + (c & 0xFF)) / 3 < limit;
    }
    return out;
}

TEST_F(Layout, ButtonCaptionsFitAtTheFormsSizes) {
    TForm* f = form();
    auto* box = new TCheckBox(f);
    box->SetParent(f);
    box->SetBounds(8, 104, 129, 17);
    box->Font()->Assign(f->Font());
    box->SetCaption("&automatisch Speichern");
    auto* radio = new TRadioButton(f);
    radio->SetParent(f);
    radio->SetBounds(8, 130, 20, 17);
    radio->SetCaption("Pkt.:");
    for (TControl* c : {static_cast<TControl*>(box), static_cast<TControl*>(radio)}) {
        EXPECT_GE(c->Widget()->width(), c->Widget()->sizeHint().width());
        EXPECT_GE(c->Widget()->width(), c->Width());
    }
    EXPECT_EQ(box->Width(), 129);  // the control keeps the form's numbers
    // A larger font later widens the widget again.
    box->Font()->SetSize(14);
    EXPECT_GE(box->Widget()->width(), box->Widget()->sizeHint().width());
}

// A caption wider than its control grows the widget up to the inside of the
// parent's frame, no further; there it is set closer instead. The frame
// beside the caption shows as it does in a row with nothing in front of it.
TEST_F(Layout, CheckBoxCaptionsStayInsideTheirGroupBox) {
    struct Case {
        const char* caption;
        int group_width, width;
        bool radio;
        bool room;  // the whole caption fits before the frame at the natural width
    } cases[] = {
        {"&automatisch Speichern", 141, 129, false, false},
        {"&automatisch Speichern", 200, 129, false, true},
        {"Pkt.: mit langem Text", 120, 60, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption + std::string(" in ") + std::to_string(c.group_width));
        TForm* f = form();
        auto* group = new TGroupBox(f);
        group->SetParent(f);
        group->SetBounds(20, 0, c.group_width, 160);
        TWinControl* button = c.radio ? static_cast<TWinControl*>(new TRadioButton(f)) : new TCheckBox(f);
        button->SetParent(group);
        button->SetBounds(8, 104, c.width, 17);
        button->Font()->Assign(f->Font());
        button->SetCaption(c.caption);
        f->Show();
        QWidget* w = button->Widget();
        const int inner = group->Widget()->contentsRect().right() + 1;
        EXPECT_EQ(button->Width(), c.width);  // the control keeps the form's numbers
        EXPECT_LE(w->geometry().right() + 1, inner);
        EXPECT_GE(w->width(), w->sizeHint().width()) << "the caption is cut off";
        EXPECT_GT(w->width(), c.width);
        EXPECT_EQ(w->font().letterSpacing() == 0, c.room);
        const TPixels px = GrabControl(group);
        for (int y = w->y(); y < w->y() + w->height(); ++y)
            for (int x = inner; x < px.Width; ++x)
                ASSERT_EQ(px.At(x, y), px.At(x, 140)) << "the caption reaches the frame at " << x << "," << y;
        delete f;
    }
}

// What reaches the screen (the window's backing store, not a fresh render
// of the widgets): the strips between and below the controls show the
// form's face.
TEST_F(Layout, FormPaintsItsClientAreaBetweenItsControls) {
    TForm* f = new TForm(Application);
    f->SetBorderStyle(bsToolWindow);
    f->SetClientWidth(147);
    f->SetClientHeight(23);
    auto* spin = new TSpinEdit(f);
    spin->SetParent(f);
    spin->SetBounds(0, 0, 65, 22);
    auto* ok = new TBitBtn(f);
    ok->SetParent(f);
    ok->SetBounds(72, 0, 75, 23);
    ok->SetKind(bkOK);
    f->SetAutoSize(true);
    ModalScript modal([&](TForm*) {
        for (int i = 0; i < 5; ++i) QApplication::processEvents();
        QWidget* w = f->Widget();
        const QImage shown = w->screen()->grabWindow(w->winId()).toImage();
        ASSERT_EQ(shown.size(), QSize(147, 23));
        const QRgb face = w->palette().color(QPalette::Window).rgb();
        for (const QRect& strip : {QRect(65, 0, 7, 23), QRect(0, 22, 65, 1)})
            for (int y = strip.top(); y <= strip.bottom(); ++y)
                for (int x = strip.left(); x <= strip.right(); ++x)
                    ASSERT_EQ(shown.pixel(x, y), face) << "unpainted at " << x << "," << y;
    });
    f->ShowModal();
}

TEST_F(Layout, BevelLiesUnderTheCaptionBesideIt) {
    TForm* f = form();
    auto* label = new TLabel(f);
    label->SetParent(f);
    label->SetBounds(341, 174, 80, 13);
    label->SetCaption("Bild-Vorschau:");
    auto* bevel = new TBevel(f);
    bevel->SetParent(f);
    bevel->SetBounds(416, 174, 34, 34);
    const QObjectList& order = f->Widget()->children();  // later is on top
    EXPECT_LT(order.indexOf(bevel->Widget()), order.indexOf(label->Widget()));
}

TEST_F(Layout, TurnedLabelReadsUpwardsInItsColour) {
    TForm* f = form();
    f->Show();
    auto make = [&](int rotation) {
        auto* l = new TCDKRotate3DLabel(f);
        l->SetParent(f);
        l->SetRotation(rotation);
        l->SetTransparent(false);
        l->SetColor(clWhite);
        l->SetShadowColor(clWhite);  // only the text itself
        l->Font()->SetColor(clBlack);
        l->SetCaption("Quillet V1.3.1");
        return l;
    };
    TCDKRotate3DLabel* upright = make(0);
    TCDKRotate3DLabel* turned = make(90);
    turned->SetLeft(200);
    EXPECT_EQ(turned->Width(), upright->Height());
    EXPECT_EQ(turned->Height(), upright->Width());
    // The turned text is the upright one turned a quarter to the left.
    QImage u(upright->Width(), upright->Height(), QImage::Format_ARGB32);
    const TPixels up = GrabControl(upright), tp = GrabControl(turned);
    ASSERT_EQ(up.Width, upright->Width());
    ASSERT_EQ(tp.Width, turned->Width());
    for (int y = 0; y < up.Height; ++y)
        for (int x = 0; x < up.Width; ++x) u.setPixel(x, y, up.Argb[static_cast<std::size_t>(y) * up.Width + x]);
    const QImage r = u.transformed(QTransform().rotate(-90));
    ASSERT_EQ(r.width(), tp.Width);
    ASSERT_EQ(r.height(), tp.Height);
    const std::vector<bool> want = dark(tp);
    int both = 0, either = 0;
    for (int y = 0; y < tp.Height; ++y)
        for (int x = 0; x < tp.Width; ++x) {
            const bool a = qGray(r.pixel(x, y)) < 150, b = want[static_cast<std::size_t>(y) * tp.Width + x];
            both += a && b;
            either += a || b;
        }
    ASSERT_GT(either, 30) << "no text drawn";
    EXPECT_GT(both * 10, either * 8);  // one-pixel placement differences allowed
}

TEST_F(Layout, FolderTreeFillsWhenItsFormIsShown) {
    testkit::TempFolder tmp;
    fs::create_directories(tmp.path() + "Bilder/2024");
    fs::create_directories(tmp.path() + "Bilder/2025");
    fs::create_directories(tmp.path() + "Musik");
    TForm* f = form();
    auto* tree = new TRzDirectoryTree(f);
    tree->SetParent(f);
    tree->SetBounds(8, 24, 257, 185);
    tree->SetDirectory(tmp.path());
    EXPECT_EQ(tree->ItemCount(), 0);  // nothing read before it is shown
    std::vector<String> changes;
    tree->OnChange = [&](TObject*) { changes.push_back(tree->Directory()); };
    ModalScript modal([&](TForm*) {
        EXPECT_EQ(tree->SubFolders(tmp.path()), (std::vector<String>{"Bilder", "Musik"}));
        auto* t = static_cast<QTreeWidget*>(tree->Widget());
        ASSERT_NE(t->currentItem(), nullptr);
        EXPECT_EQ(t->currentItem()->text(0).toStdString(), fs::path(tmp.path()).parent_path().filename().string());
        // A click chooses a folder; opening it reads its sub-folders.
        ASSERT_TRUE(ClickTreeFolder(tree, tmp.path() + "Bilder"));
        EXPECT_EQ(tree->Directory(), tmp.path() + "Bilder");
        EXPECT_TRUE(tree->SubFolders(tmp.path() + "Bilder").empty());
        t->currentItem()->setExpanded(true);
        EXPECT_EQ(tree->SubFolders(tmp.path() + "Bilder"), (std::vector<String>{"2024", "2025"}));
    });
    f->ShowModal();
    EXPECT_EQ(changes, (std::vector<String>{tmp.path() + "Bilder"}));
    // Set in code while filled: selected at once.
    tree->SetDirectory(tmp.path() + "Musik");
    auto* t = static_cast<QTreeWidget*>(tree->Widget());
    EXPECT_EQ(t->currentItem()->text(0).toStdString(), "Musik");
}

}  // namespace
