// A device's page on its sheet under a set-up, and a print to file chosen on
// a device other than the PDF one (through the scripted print dialogs).
#include <gtest/gtest.h>

#include <memory>

#include "owl/printer.h"
#include "test_app.h"
#include "testkit/environment.h"
#include "testkit/print_scripts.h"
#include "testkit/window_input.h"

using namespace owltest;

namespace {

// A4 at 100 dpi with margins of 50 (left), 75 (top), 60 (right) and 100 (bottom) pixels.
TPrintDeviceInfo WithMargins() {
    TPrintDeviceInfo d;
    d.Driver = "fake";
    d.Device = "Testdrucker";
    d.DpiX = d.DpiY = 100;
    d.Paper = DMPAPER_A4;
    d.PaperSize = TSize(827, 1169);
    d.Offset = TPoint(50, 75);
    d.PageSize = TSize(827 - 50 - 60, 1169 - 75 - 100);
    return d;
}

TEST(PrintGeometry, ASetUpKeepsTheDevicesMarginsOnItsSheet) {
    // Turned, the sheet's bottom margin (100) is the page's left one, its
    // left margin (50) the top, its top (75) the right, its right (60) the bottom.
    struct Case {
        short paper, orientation;
        TSize sheet, page;
        TPoint offset;
    } cases[] = {
        {DMPAPER_A4, DMORIENT_PORTRAIT, TSize(827, 1169), TSize(717, 994), TPoint(50, 75)},
        {DMPAPER_A5, DMORIENT_PORTRAIT, TSize(583, 827), TSize(473, 652), TPoint(50, 75)},
        {DMPAPER_A4, DMORIENT_LANDSCAPE, TSize(1169, 827), TSize(994, 717), TPoint(100, 50)},
        {DMPAPER_A5, DMORIENT_LANDSCAPE, TSize(827, 583), TSize(652, 473), TPoint(100, 50)},
    };
    for (const Case& c : cases) {
        DEVMODE dm{};
        dm.dmFields = DM_PAPERSIZE | DM_ORIENTATION;
        dm.dmPaperSize = c.paper;
        dm.dmOrientation = c.orientation;
        const TPrintDeviceInfo d = DeviceWithSetup(WithMargins(), &dm);
        EXPECT_EQ(SheetSize(d), c.sheet) << c.paper << " " << c.orientation;
        EXPECT_EQ(d.PageSize, c.page) << c.paper << " " << c.orientation;
        EXPECT_EQ(d.Offset, c.offset) << c.paper << " " << c.orientation;
        // The printer DC of that set-up tells a program the same.
        TPrintDC dc(d);
        EXPECT_EQ(dc.GetDeviceCaps(HORZRES), c.page.cx);
        EXPECT_EQ(dc.GetDeviceCaps(VERTRES), c.page.cy);
        EXPECT_EQ(dc.GetDeviceCaps(PHYSICALWIDTH), c.sheet.cx);
        EXPECT_EQ(dc.GetDeviceCaps(PHYSICALHEIGHT), c.sheet.cy);
        EXPECT_EQ(dc.GetDeviceCaps(PHYSICALOFFSETX), c.offset.x);
        EXPECT_EQ(dc.GetDeviceCaps(PHYSICALOFFSETY), c.offset.y);
    }
    // The PDF device has no margins.
    const TPrintDeviceInfo pdf = PdfPrintDevice();
    EXPECT_EQ(SheetSize(pdf), pdf.PageSize);
    EXPECT_EQ(pdf.Offset, TPoint(0, 0));
}

TEST(PrintGeometry, AFileChosenOnAPrinterTakesThePagesOnce) {
    std::unique_ptr<TTestApp> app(MakeApp());
    TFakePrintDevice device(TSize(10, 10), 100, 100);
    device.Info = WithMargins();
    testkit::ScriptedPrintDialogs dialogs({{"Testdrucker", "fake", "LPT1:", 100, 100}});
    testkit::TempFolder temp;
    testkit::PrintAnswer toFile;
    toFile.output = temp.file("seite");  // as typed
    dialogs.ok(toFile).ok();
    TPrinter printer;
    TPrintout first("Erstes");
    ASSERT_TRUE(printer.Print(app->Frame, first, true));
    TPrintout second("Zweites");
    ASSERT_TRUE(printer.Print(app->Frame, second, true));
    ASSERT_EQ(dialogs.record().size(), 2u);
    EXPECT_EQ(dialogs.record()[0].shown.printer, "Testdrucker");
    EXPECT_FALSE(dialogs.record()[1].shown.print_to_file);
    ASSERT_EQ(device.Docs.size(), 2u);
    EXPECT_TRUE(device.Docs[0].ToFile);
    EXPECT_EQ(device.Docs[0].Output, temp.file("seite"));
    EXPECT_EQ(device.Docs[0].PageSize, TSize(717, 994));  // laid out as the printer's page
    EXPECT_EQ(device.Docs[0].Offset, TPoint(50, 75));
    EXPECT_FALSE(device.Docs[1].ToFile);  // the next one goes to the printer
    app.reset();
    testkit::close_all_windows();
}

}  // namespace
