// Scrolling, layout constraints, printing and preview of a window's paint.
#include <gtest/gtest.h>

#include <memory>

#include "owl/layoutwi.h"
#include "owl/preview.h"
#include "owl/printer.h"
#include "test_app.h"
#include "testkit/print_scripts.h"
#include "testkit/prompts.h"
#include "testkit/window_input.h"
#include "testkit/window_scripts.h"

using namespace owltest;

namespace {

// Tests what a window paints, on screen and on paper, by reading pixels back from the window's
// backing store or from the pages a fake print device collects. The fixture gives each test a
// fresh application, and most tests hang a scrolling view with a red square under it. That one
// square ties the scrolling, printing and preview tests together: its place is fixed in the view's
// coordinates, so a sampled pixel shows which offset or scale was applied. Tests that show a
// dialog or message queue its answer before the call that opens it.
class Views : public ::testing::Test {
protected:
    void SetUp() override { app.reset(MakeApp()); }
    void TearDown() override {
        // A failing ASSERT returns from the test at once and skips its own Destroy and delete
        // calls. The application goes first, then whatever windows are left are closed so that the
        // next test starts without them.
        app.reset();
        testkit::close_all_windows();
    }
    std::unique_ptr<TTestApp> app;
};

// An exact match, so a blended or dithered pixel does not count as red.
bool IsRed(COLORREF c) { return c == RGB(255, 0, 0); }

TEST_F(Views, ScrollingShiftsThePaintOrigin) {
    TScrollView* view = nullptr;
    AddScrollChild(*app, &view);
    HWND h = view->GetHandle();
    // Unscrolled, the square covers (20, 30) up to but not including (30, 40), so (25, 35) is
    // inside it and (15, 25) is outside.
    EXPECT_TRUE(IsRed(testkit::backing_pixel(h, 25, 35)));
    EXPECT_FALSE(IsRed(testkit::backing_pixel(h, 15, 25)));
    view->Scroller->ScrollTo(10, 20);
    testkit::pump();
    EXPECT_EQ(view->Scroller->XPos, 10);
    EXPECT_EQ(view->Scroller->YPos, 20);
    // Scrolling by (10, 20) moves the square to (20-10, 30-20) = (10, 10), ending before (20, 20).
    // The old sample point (25, 35) is now background.
    EXPECT_TRUE(IsRed(testkit::backing_pixel(h, 15, 15)));
    EXPECT_FALSE(IsRed(testkit::backing_pixel(h, 25, 35)));
    // A repaint from scratch draws at the shifted origin too.
    view->Invalidate();
    view->UpdateWindow();
    // Both corners are probed: 10 and 19 are the first and last red pixels, and 20 is already
    // outside because the right and bottom edges are exclusive.
    EXPECT_TRUE(IsRed(testkit::backing_pixel(h, 10, 10)));
    EXPECT_TRUE(IsRed(testkit::backing_pixel(h, 19, 19)));
    EXPECT_FALSE(IsRed(testkit::backing_pixel(h, 20, 20)));
}

// The cases run in sequence on one scroller, so each expected position depends on the one before
// it and the rows cannot be reordered freely. For example, SB_LINEUP gives 1 only because two
// SB_LINEDOWN steps had reached 2, and the SB_LINEDOWN after SB_BOTTOM stays at the range's end,
// 300.
TEST_F(Views, ScrollCodesMoveByLinePageAndClampAtTheRange) {
    TScrollView* view = nullptr;
    AddScrollChild(*app, &view);
    TScroller& s = *view->Scroller;
    struct Case {
        UINT code;
        int thumb;
        long expect;
    } cases[] = {{SB_LINEDOWN, 0, 1}, {SB_LINEDOWN, 0, 2}, {SB_LINEUP, 0, 1}, {SB_THUMBPOSITION, 150, 150},
                 {SB_THUMBTRACK, 40, 40}, {SB_BOTTOM, 0, 300}, {SB_LINEDOWN, 0, 300}, {SB_TOP, 0, 0},
                 {SB_LINEUP, 0, 0},     {SB_PAGEDOWN, 0, s.YPage}};
    for (const Case& c : cases) {
        // The scroll code travels in the low word and the thumb position in the high word; the
        // thumb value matters only for the two SB_THUMB codes.
        SendMessage(view->GetHandle(), WM_VSCROLL, MAKEWPARAM(c.code, c.thumb), 0);
        EXPECT_EQ(s.YPos, c.expect) << "code " << c.code;
    }
    EXPECT_GT(s.YPage, 10);  // the page is the client height
    s.SetRange(0, 50);
    EXPECT_FALSE(s.HasHScrollBar());
    // SB_LINEDOWN has the same value as SB_LINERIGHT, so this is a step to the right.
    SendMessage(view->GetHandle(), WM_HSCROLL, MAKEWPARAM(SB_LINEDOWN, 0), 0);
    EXPECT_EQ(s.XPos, 0);  // no range, no scrolling
}

// A layout of percent-of-own-height metrics, as a print page lays out its preview.
TEST_F(Views, LayoutWithWidthInPercentOfOwnHeight) {
    auto* layout = new TLayoutWindow(nullptr);
    auto* frame = new TFrameWindow(nullptr, "Layout", layout);
    frame->Attr.W = 500;
    frame->Attr.H = 400;
    auto* page = new TWindow(layout);
    auto* second = new TWindow(layout);
    ASSERT_TRUE(frame->Create());
    TRect c = layout->GetClientRect();
    ASSERT_GT(c.Height(), 100);
    TLayoutMetrics m;
    // X and Y fix the left and top edges, each 15 inside the parent.
    m.X.Set(lmLeft, lmRightOf, lmParent, lmLeft, 15);
    m.Y.Set(lmTop, lmBelow, lmParent, lmTop, 15);
    // The height is given through the bottom edge, so it follows as bottom minus top: with a
    // client height of 400 the page runs from 15 to 385 and is 370 high.
    m.Height.Set(lmBottom, lmAbove, lmParent, lmBottom, 15);
    // The width refers to the page's own height, so it can be worked out only after top and bottom
    // are known. A height of 370 gives a width of 185.
    m.Width.PercentOf(page, 50, lmHeight);
    layout->SetChildLayoutMetrics(*page, m);
    TLayoutMetrics m2;
    // The second window depends on the solved page: with a page 185 wide its left edge is 15 + 185
    // + 30 = 230.
    m2.X.Set(lmLeft, lmRightOf, page, lmRight, 30);
    m2.Y.SameAs(page, lmTop);
    m2.Width.SameAs(page, lmWidth);
    m2.Height.SameAs(page, lmBottom);
    m2.Height.Set(lmBottom, lmSameAs, page, lmBottom);
    layout->SetChildLayoutMetrics(*second, m2);
    layout->Layout();
    TRect r, r2;
    ASSERT_TRUE(layout->GetLayoutRect(*page, r));
    ASSERT_TRUE(layout->GetLayoutRect(*second, r2));
    EXPECT_EQ(r.left, 15);
    EXPECT_EQ(r.top, 15);
    EXPECT_EQ(r.bottom, c.Height() - 15);
    // Integer arithmetic, so an odd height rounds the width down.
    EXPECT_EQ(r.Width(), r.Height() * 50 / 100);
    EXPECT_EQ(r2.left, r.right + 30);
    EXPECT_EQ(r2.top, r.top);
    EXPECT_EQ(r2.Width(), r.Width());
    EXPECT_EQ(r2.bottom, r.bottom);
    // The windows are there, and a resize lays out again.
    EXPECT_EQ(page->GetClientRect().Height() + 2 >= r.Height() - 2, true);
    // Layout() is not called again here; the new rectangles must come from the resize itself.
    frame->MoveWindow(0, 0, 600, 300, true);
    testkit::pump();
    TRect c2 = layout->GetClientRect();
    ASSERT_TRUE(layout->GetLayoutRect(*page, r));
    EXPECT_EQ(r.bottom, c2.Height() - 15);
    EXPECT_EQ(r.Width(), r.Height() / 2);
    frame->Destroy();
    // The frame has no parent, so the test deletes it. The layout window and its children were
    // created beneath it and are not deleted separately.
    delete frame;
}

// The red square of the view at (20, 30)-(30, 40) lands at twice the
// coordinates on a 192-dpi page.
TEST_F(Views, PrintoutScalesTheWindowsPaintIntoTheFakeDevice) {
    TScrollView* view = nullptr;
    AddScrollChild(*app, &view);
    TFakePrintDevice device(TSize(800, 1000), 192, 192);
    TPrinter printer;
    EXPECT_EQ(printer.GetSetup().Error, 0u);
    testkit::ScriptedCommonDialogs dialogs;
    // The answer has to be queued before Print, whose last argument, true, asks for the print
    // dialog.
    dialogs.print(true);
    TRect before = view->GetWindowRect();
    TWindowPrintout printout("Ansicht", view);
    ASSERT_TRUE(printer.Print(app->Frame, printout, true));
    ASSERT_EQ(device.Pages.size(), 1u);
    EXPECT_EQ(device.Titles, (std::vector<std::string>{"Ansicht"}));
    const TDib& page = *device.Pages[0];
    auto at = [&](int x, int y) {
        // The rows are counted from the bottom of the image, so y = 0 is row Height - 1. A pixel
        // takes three bytes in the order blue, green, red, hence the reversed indexes in RGB.
        const BYTE* p = page.GetRow(page.Height() - 1 - y) + 3 * x;
        return RGB(p[2], p[1], p[0]);
    };
    EXPECT_EQ(page.Width(), 800);
    // Doubling gives a square from (40, 60) up to but not including (60, 80); the four probes sit
    // just inside and just outside its two corners.
    EXPECT_TRUE(IsRed(at(40, 60)));
    EXPECT_TRUE(IsRed(at(59, 79)));
    EXPECT_FALSE(IsRed(at(60, 80)));
    EXPECT_FALSE(IsRed(at(39, 59)));
    EXPECT_EQ(at(5, 5), RGB(255, 255, 255));
    // The window on screen was not resized.
    EXPECT_EQ(view->GetWindowRect().Size(), before.Size());
}

// A5 at 100 dpi: 148 x 210 mm.
constexpr int kA5Short = 583, kA5Long = 827;

TEST_F(Views, PrinterSetUpIsKeptForThePrintDialogThePrintAndThePrinterDC) {
    TScrollView* view = nullptr;
    AddScrollChild(*app, &view);
    TFakePrintDevice device(TSize(800, 1100), 100, 100);
    testkit::ScriptedPrintDialogs dialogs({{"Testdrucker", "fake", "", 100, 100}});
    TPrinter printer;
    const TPrintDialog::TData& fresh = printer.GetSetup();
    ASSERT_NE(fresh.GetDevMode(), nullptr);
    EXPECT_STREQ(fresh.GetDeviceName(), "Testdrucker");
    EXPECT_EQ(fresh.GetDevMode()->dmOrientation, DMORIENT_PORTRAIT);
    EXPECT_EQ(fresh.GetDevMode()->dmCopies, 1);

    testkit::PrintAnswer choice;
    choice.orientation = DMORIENT_LANDSCAPE;
    choice.paper = DMPAPER_A5;
    choice.copies = 3;
    // Answers are used up in order: this one for the first Setup, the cancel for the second and
    // the plain ok for the print dialog.
    dialogs.ok(choice);
    printer.Setup(app->Frame);
    // A cancelled set-up changes nothing.
    dialogs.cancel();
    printer.Setup(app->Frame);

    const TPrintDialog::TData& setup = printer.GetSetup();
    ASSERT_NE(setup.GetDevMode(), nullptr);
    EXPECT_EQ(setup.GetDevMode()->dmOrientation, DMORIENT_LANDSCAPE);
    EXPECT_EQ(setup.GetDevMode()->dmPaperSize, DMPAPER_A5);
    EXPECT_EQ(setup.GetDevMode()->dmCopies, 3);
    EXPECT_STREQ(setup.GetDeviceName(), "Testdrucker");
    // 148 mm is 148 / 25.4 * 100 = 582.7, rounded to 583 pixels, and 210 mm is 826.8, rounded to
    // 827. Landscape makes the long side the width.
    EXPECT_EQ(printer.GetPageSize(), TSize(kA5Long, kA5Short));

    // The printer DC made from the set-up has the turned A5 page.
    TPrintDC dc(setup.GetDriverName(), setup.GetDeviceName(), setup.GetOutputName(), setup.GetDevMode());
    EXPECT_EQ(dc.GetDeviceCaps(HORZRES), kA5Long);
    EXPECT_EQ(dc.GetDeviceCaps(VERTRES), kA5Short);

    // The print dialog opens on the set-up, and the document is printed with it.
    dialogs.ok();
    TWindowPrintout printout("Ansicht", view);
    ASSERT_TRUE(printer.Print(app->Frame, printout, true));
    auto shown = dialogs.record();
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0].kind, testkit::PrintDialogRecord::Setup);
    // A record holds what the dialog opened with, not what was answered, so the first still shows
    // portrait although landscape was chosen in it.
    EXPECT_EQ(shown[0].shown.orientation, DMORIENT_PORTRAIT);
    EXPECT_EQ(shown[1].shown.orientation, DMORIENT_LANDSCAPE);  // the cancelled one
    EXPECT_EQ(shown[2].kind, testkit::PrintDialogRecord::Print);
    EXPECT_EQ(shown[2].shown.orientation, DMORIENT_LANDSCAPE);
    EXPECT_EQ(shown[2].shown.paper, DMPAPER_A5);
    EXPECT_EQ(shown[2].shown.copies, 3);
    ASSERT_EQ(device.Docs.size(), 1u);
    EXPECT_EQ(device.Docs[0].Orientation, DMORIENT_LANDSCAPE);
    EXPECT_EQ(device.Docs[0].Copies, 3);
    EXPECT_EQ(device.Docs[0].Paper, DMPAPER_A5);
    // The device makes the copies: one page image.
    ASSERT_EQ(device.Pages.size(), 1u);
    EXPECT_EQ(device.Pages[0]->Width(), kA5Long);
    EXPECT_EQ(device.Pages[0]->Height(), kA5Short);
}

TEST_F(Views, ChosenPrinterStaysWhileItExists) {
    TFakePrintDevice device(TSize(800, 1100), 100, 100);
    // Copies the default printer's description, so only the name and page size differ. The printer
    // must be listed both with the device and in the dialogs to be chosen.
    TPrintDeviceInfo second = device.Info;
    second.Device = "Zweitdrucker";
    second.PageSize = TSize(500, 700);
    device.Others.push_back(second);
    testkit::ScriptedPrintDialogs dialogs({{"Testdrucker", "fake", "", 100, 100}, {"Zweitdrucker", "fake", "", 100, 100}});
    TPrinter printer;
    testkit::PrintAnswer choice;
    choice.printer = "Zweitdrucker";
    choice.orientation = DMORIENT_LANDSCAPE;
    dialogs.ok(choice);
    printer.Setup(nullptr);
    EXPECT_STREQ(printer.GetSetup().GetDeviceName(), "Zweitdrucker");
    // Landscape swaps the second printer's 500 x 700 page.
    EXPECT_EQ(printer.GetPageSize(), TSize(700, 500));
    TPrintout printout("x");
    ASSERT_TRUE(printer.Print(nullptr, printout, false));
    ASSERT_EQ(device.Docs.size(), 1u);
    EXPECT_EQ(device.Docs[0].Device, "Zweitdrucker");

    // Gone: the default printer again, with a set-up of its own.
    device.Others.clear();
    // GetSetup must be asked again after the list is cleared, since that call is what finds the
    // chosen printer gone. The landscape choice goes with it.
    const TPrintDialog::TData& setup = printer.GetSetup();
    EXPECT_EQ(setup.Error, 0u);
    EXPECT_STREQ(setup.GetDeviceName(), "Testdrucker");
    ASSERT_NE(setup.GetDevMode(), nullptr);
    EXPECT_EQ(setup.GetDevMode()->dmOrientation, DMORIENT_PORTRAIT);
    EXPECT_EQ(printer.GetPageSize(), TSize(800, 1100));
}

TEST_F(Views, NoPrinterMeansAnErrorAndAMessage) {
    // The last argument leaves the system without a printer.
    TFakePrintDevice device(TSize(100, 100), 96, 96, false);
    TPrinter printer;
    EXPECT_NE(printer.GetSetup().Error, 0u);
    testkit::ScriptedPrompts prompts;
    prompts.answer(IDOK);
    TPrintout printout("x");
    EXPECT_FALSE(printer.Print(nullptr, printout, false));
    // The message appears even though Print was told not to show its dialog, and it appears once.
    EXPECT_EQ(prompts.count(), 1u);
    EXPECT_TRUE(device.Pages.empty());
}

TEST_F(Views, PreviewPageShowsThePaintScaledToThePage) {
    TScrollView* view = nullptr;
    AddScrollChild(*app, &view);
    TFakePrintDevice device(TSize(800, 1000), 192, 192);
    auto* layout = new TLayoutWindow(nullptr);
    auto* frame = new TFrameWindow(nullptr, "Vorschau", layout);
    frame->Attr.W = 500;
    frame->Attr.H = 600;
    ASSERT_TRUE(frame->Create());
    frame->ShowWindow(SW_SHOW);
    TPrintDC prn(TSize(800, 1000), 192, 192);
    TSize extent(800, 1000);
    TWindowPrintout printout("Vorschau", view);
    auto* page = new TPreviewPage(layout, printout, prn, extent, 1);
    page->Attr.X = 10;
    page->Attr.Y = 10;
    page->Attr.W = 200;
    page->Attr.H = 250;
    ASSERT_TRUE(page->Create());
    page->Invalidate();
    page->UpdateWindow();
    // The page is 800 printer pixels over 200 window pixels: the square at
    // printer (40, 60)-(60, 80) shows at (10, 15)-(15, 20).
    HWND h = page->GetHandle();
    TRect pc = page->GetClientRect();
    ASSERT_GT(pc.Width(), 150);
    // Takes coordinates on the nominal 200 x 250 page and scales them to the real client area,
    // which a border may shrink. With a client width of 196, x = 12 samples column 11.
    auto px = [&](int x, int y) { return testkit::backing_pixel(h, x * pc.Width() / 200, y * pc.Height() / 250); };
    // At 4 printer pixels to one window pixel, (12, 17) stands for printer (48, 68), inside the
    // square, while (30, 40) stands for (120, 160), outside it.
    EXPECT_TRUE(IsRed(px(12, 17)));
    EXPECT_FALSE(IsRed(px(30, 40)));
    EXPECT_EQ(px(100, 200), RGB(255, 255, 255));
    // Page 0 is empty; no device page was printed by the preview.
    page->SetPageNumber(0);
    // UpdateWindow paints only an invalid area and the test does not invalidate here, so the white
    // pixel also shows that SetPageNumber asks for the repaint.
    page->UpdateWindow();
    EXPECT_EQ(px(12, 17), RGB(255, 255, 255));
    EXPECT_TRUE(device.Pages.empty());
    // The frame and the preview page in it go before the local printout and printer DC that the
    // page was built with.
    frame->Destroy();
    delete frame;
}

}  // namespace
