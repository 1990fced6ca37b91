// The colour chooser panel: the colour dialog with the process's custom
// colours, the colour display and the effective-colour display.
#include <gtest/gtest.h>

#include "dialoge/farbbase.h"
#include "effcolor.h"
#include "farben/farben.h"
#include "host.h"
#include "owl/button.h"
#include "owl/dib.h"
#include "testkit/window_input.h"
#include "testkit/window_scripts.h"

using namespace dhost;

namespace {

// Runs a colour chooser panel as a child of the host's panel and checks what it shows after a
// dialog, a command or a mouse move. The chooser reaches the host's parameters, popup slot and
// colour system through pointers, so a test can change these in the host and then send a command
// to make the displays follow. A choice in the colour dialog goes the other way: it writes the
// colour and the changed flag into the parameters and refreshes the displays. The custom colours
// belong to the process and outlast a fixture, so a test that edits them has to put them back.
class ColourChooser : public ::testing::Test {
protected:
    void SetUp() override {
        host = std::make_unique<THost>();
        panel = new TFarbBase(host->Panel);
        panel->Params = &host->Params;
        panel->PopupSlotPtr = &host->Panel->PopupSlot;
        panel->SystemPtr = &host->Panel->System;
        panel->Create();
        panel->SetWindowPos(nullptr, 0, 0, 60, 20, SWP_NOZORDER);
        panel->ShowWindow(SW_SHOW);
        host->Panel->ColourPanel = panel;
        testkit::pump();
    }
    void TearDown() override {
        // Cleared before the host goes, so that the host's panel no longer refers to the chooser
        // while it is torn down.
        host->Panel->ColourPanel = nullptr;
        host.reset();
        testkit::close_all_windows();
    }
    std::unique_ptr<THost> host;
    TFarbBase* panel = nullptr;
};

TEST_F(ColourChooser, TestPictureIsStoredBottomRowFirst) {
    const TDib* test = panel->EffWindow->Test;
    ASSERT_NE(test, nullptr);
    const COLORREF bottom[6] = {RGB(255, 0, 0), RGB(255, 255, 0), RGB(0, 255, 0),
                                RGB(0, 255, 255), RGB(0, 0, 255), RGB(255, 0, 255)};
    for (int x = 0; x < 6; ++x) EXPECT_EQ(dib_pixel(test, x, 0), bottom[x]) << x;
    // Row 0 holds blue, green, red bytes, so the red pixel at its left end reads 0, 0, 255. Row 3
    // is the top one and begins with white.
    const BYTE* row0 = test->GetRow(0);
    EXPECT_EQ(row0[0], 0);  // blue, green, red
    EXPECT_EQ(row0[1], 0);
    EXPECT_EQ(row0[2], 255);
    EXPECT_EQ(dib_pixel(test, 0, 3), RGB(255, 255, 255));
}

TEST_F(ColourChooser, ColourDialogOkCancelAndCustomColours) {
    testkit::ScriptedCommonDialogs dialogs;
    host->Params.Colour = RGB(90, 80, 70);
    dialogs.cancel_color();
    host->Params.Changed = 0;
    panel->FarbBNClicked();
    EXPECT_EQ(host->Params.Colour, RGB(90, 80, 70));
    EXPECT_EQ(host->Params.Changed, 0);

    dialogs.color(RGB(10, 20, 30));
    panel->FarbBNClicked();
    // A COLORREF keeps red in its lowest byte: 10, 20, 30 are 0x0A, 0x14, 0x1E, which reads
    // 0x001E140A.
    EXPECT_EQ(host->Params.Colour, 0x001E140Au);
    EXPECT_EQ(panel->FarbWindow->GetBkgndColor(), TColor(10, 20, 30));
    EXPECT_EQ(host->Params.Changed, 1);
    // The effective display took the new colour (copy, all components).
    EXPECT_EQ(dib_pixel(panel->EffWindow->Shown, 0, 0), RGB(10, 20, 30));

    // Black is preselected every time, whatever the colour, with the grey custom colours.
    ASSERT_EQ(dialogs.color_requests().size(), 2u);
    for (const testkit::ColorDialogRecord& r : dialogs.color_requests()) {
        EXPECT_EQ(r.initial, 0u);
        EXPECT_TRUE(r.flags & CC_RGBINIT);
        ASSERT_TRUE(r.has_custom);
        // Slot 0 stands outside the series of 16 * k, which runs from 16 in slot 1 to 240 in slot
        // 15.
        EXPECT_EQ(r.custom[0], RGB(1, 1, 1));
        for (int k = 1; k < 16; ++k) EXPECT_EQ(r.custom[k], RGB(16 * k, 16 * k, 16 * k)) << k;
    }
}

TEST_F(ColourChooser, CustomColoursChangedOnceStayForTheNextRun) {
    testkit::ScriptedCommonDialogs dialogs;
    // The script accepts the dialog and also alters custom slot 3, as a user does by defining a
    // colour there.
    dialogs.color(RGB(5, 5, 5), {{3, RGB(9, 8, 7)}});
    panel->FarbBNClicked();
    // Another chooser panel of the process gets them too.
    auto* other = new TFarbBase(host->Panel);
    other->Params = &host->Params;
    other->Create();
    dialogs.cancel_color();
    other->FarbBNClicked();
    ASSERT_EQ(dialogs.color_requests().size(), 2u);
    EXPECT_EQ(dialogs.color_requests()[1].custom[3], RGB(9, 8, 7));
    EXPECT_EQ(dialogs.color_requests()[1].custom[4], RGB(64, 64, 64));
    // 16 * 3 is 48, the grey the dialog test expects in slot 3. Without this the outcome there
    // would depend on the order in which the tests run.
    TFarbBase::CustomColours()[3] = TColor(48, 48, 48);  // as the process began, for the other tests
}

TEST_F(ColourChooser, EffectiveDisplayInvertsWithWhiteXor) {
    host->Params.ColourSystem = 0;
    host->Params.LogicMode = 3;
    host->Params.ComponentMask = 7;
    host->Params.Colour = RGB(255, 255, 255);
    // The parameters were written directly, so the display follows only on this command. XOR with
    // 0xFFFFFF flips each bit: red, 0x0000FF, becomes 0xFFFF00, which is cyan.
    panel->EvCommand(CM_PARAMS_CHANGED, 0, 0);
    const TDib* shown = panel->EffWindow->Shown;
    const TDib* test = panel->EffWindow->Test;
    ASSERT_NE(shown, nullptr);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x) EXPECT_EQ(dib_pixel(shown, x, y), 0xFFFFFFu ^ dib_pixel(test, x, y));
}

TEST_F(ColourChooser, SystemChangeReachesTheEffectiveDisplay) {
    host->Params.LogicMode = 0;
    host->Params.ComponentMask = 1;
    host->Params.Colour = RGB(40, 200, 120);
    host->Panel->EvCommand(CM_SYSTEM_HSV, 0, 0);  // the panel sends 999 to its panel slot
    HSV_Class hsv(nullptr);
    TColor colour(RGB(40, 200, 120));
    // SystemPtr points at the host's field and not at the object in it, so the chooser works with
    // the new HSV system at once. Mask 1 lets a single component through, so the result differs
    // from a plain fill with the colour.
    std::unique_ptr<TDib> expected(hsv.SetColor(1, 0, &colour, panel->EffWindow->Test));
    ASSERT_NE(expected, nullptr);
    EXPECT_TRUE(same_pixels(panel->EffWindow->Shown, expected.get()));
    EXPECT_EQ(panel->FarbWindow->GetBkgndColor(), TColor(40, 200, 120));
}

TEST_F(ColourChooser, PaintStretchesTheTestPictureInBlocks) {
    host->Params.Colour = 0;
    host->Params.LogicMode = 2;  // OR with black: the test picture itself
    panel->EvCommand(CM_PARAMS_CHANGED, 0, 0);
    testkit::pump();
    QImage image = testkit::capture(panel->EffWindow->GetHandle());
    ASSERT_EQ(image.width(), 20);
    ASSERT_EQ(image.height(), 20);
    auto at = [&](int x, int y) { return image.pixel(x, y) & 0xFFFFFFu; };
    EXPECT_EQ(at(0, 0), 0xFFFFFFu);
    EXPECT_EQ(at(19, 19), 0xFF00FFu);
    // Column blocks 4, 3, 3, 4, 3, 3 wide, rows 5 high.
    const int starts[7] = {0, 4, 7, 10, 14, 17, 20};
    const TDib* test = panel->EffWindow->Test;
    // The starts are the sixths of 20 rounded up: 20 / 6 is 3.33 and gives 4, 40 / 6 is 6.67 and
    // gives 7.
    for (int block = 0; block < 6; ++block)
        for (int x = starts[block]; x < starts[block + 1]; ++x)
            for (int y = 0; y < 20; ++y) {
                // The window counts rows from the top and the picture from the bottom: y 0 to 4
                // reads row 3, y 15 to 19 reads row 0.
                const COLORREF c = dib_pixel(test, block, 3 - y / 5);
                // QRgb has red in the high byte and COLORREF in the low one, so the components are
                // put together anew before comparing.
                const QRgb want = (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c);
                ASSERT_EQ(at(x, y), want) << x << "," << y;
            }
}

TEST_F(ColourChooser, ColourButtonOverTheFirstTwentyPixelsAndColourDisplayOn999) {
    for (auto [x, shown] : {std::pair{0, true}, std::pair{19, true}, std::pair{20, false}}) {
        SCOPED_TRACE(x);
        ::SendMessage(panel->GetHandle(), WM_MOUSEMOVE, 0, MAKELPARAM(x, 5));
        EXPECT_EQ(panel->ColourButton->IsWindowVisible(), shown);
        // The slot names the popup control on show, so it has to be emptied when the mouse leaves
        // the button at x 20.
        EXPECT_EQ(host->Panel->PopupSlot, shown ? static_cast<TWindow*>(panel->ColourButton) : nullptr);
    }
    host->Params.Colour = RGB(1, 2, 3);
    EXPECT_EQ(panel->EvCommand(CM_PARAMS_CHANGED, 0, 0), 1);
    EXPECT_EQ(panel->FarbWindow->GetBkgndColor(), TColor(1, 2, 3));
}

}  // namespace
