// The PDF device of a machine without printers: its file name from the
// document's title, asked in the print dialog, and the file it writes.
#include <gtest/gtest.h>

#include <QDir>

#include <fstream>
#include <memory>
#include <string>

#include "owl/printer.h"
#include "test_app.h"
#include "testkit/environment.h"
#include "testkit/print_scripts.h"
#include "testkit/window_input.h"

using namespace owltest;

namespace {

// The trailing slash lets the tests append a bare file name, as in Home() + "Ansicht.pdf".
std::string Home() { return QDir::homePath().toStdString() + "/"; }

// Folders in a title are dropped, but its extension stays in front of the new one:
// "/bilder/urlaub/Strand.bmp" becomes "Strand.bmp.pdf". An empty title and a null one both fall
// back to "Dokument.pdf".
TEST(PdfDevice, DefaultFileIsTheTitleInTheHomeFolder) {
    struct Case {
        const char* title;
        std::string file;
    } cases[] = {{"Ansicht", "Ansicht.pdf"}, {"/bilder/urlaub/Strand.bmp", "Strand.bmp.pdf"}, {"", "Dokument.pdf"},
                 {nullptr, "Dokument.pdf"}};
    for (const Case& c : cases) EXPECT_EQ(PdfFileForTitle(c.title), Home() + c.file) << (c.title ? c.title : "null");
    const TPrintDeviceInfo pdf = PdfPrintDevice();
    EXPECT_EQ(pdf.Device, "PDF");
    EXPECT_EQ(pdf.PageSize, TSize(2480, 3508));  // A4 at 300 dpi
}

// WS_POPUP without WS_VISIBLE lets the window be created for printing without being shown.
class Blank : public TWindow {
public:
    Blank() : TWindow(static_cast<TWindow*>(nullptr), "Leer") {
        Attr.Style = WS_POPUP;
        Attr.W = 60;
        Attr.H = 40;
    }
    void Paint(TDC& dc, bool, TRect&) override { dc.TextOut(5, 5, "PDF"); }
};

TEST(PdfDevice, PrintDialogAsksForTheFileAndThePagesGoThere) {
    std::unique_ptr<TTestApp> app(MakeApp());
    TFakePrintDevice device(TSize(10, 10), 300, 300);
    // The fake poses as the PDF device but collects documents and pages in memory, so the test can
    // read where each would have gone.
    device.Info = PdfPrintDevice();
    testkit::ScriptedPrintDialogs dialogs({win32::pdf_printer()});
    testkit::TempFolder temp;
    testkit::PrintAnswer named;
    named.output = temp.file("Gewählt.pdf");
    // Answers are used in order: the first print gets the typed name, the second a plain OK that
    // accepts the file shown.
    dialogs.ok(named).ok();
    auto* window = new Blank;
    ASSERT_TRUE(window->Create());
    TPrinter printer;
    TWindowPrintout first("Ansicht", window);
    ASSERT_TRUE(printer.Print(app->Frame, first, true));
    TWindowPrintout second("Zweites Bild", window);
    // The same TPrinter prints again, so a file name kept from the first job would show up here.
    ASSERT_TRUE(printer.Print(app->Frame, second, true));
    ASSERT_EQ(dialogs.record().size(), 2u);
    EXPECT_EQ(dialogs.record()[0].shown.printer, "PDF");
    EXPECT_EQ(dialogs.record()[0].shown.output, Home() + "Ansicht.pdf");
    EXPECT_EQ(dialogs.record()[1].shown.output, Home() + "Zweites Bild.pdf");  // each document its own default
    ASSERT_EQ(device.Docs.size(), 2u);
    EXPECT_EQ(device.Docs[0].Output, temp.file("Gewählt.pdf"));
    EXPECT_EQ(device.Docs[1].Output, Home() + "Zweites Bild.pdf");
    EXPECT_EQ(device.Pages.size(), 2u);
    delete window;
    app.reset();
    testkit::close_all_windows();
}

TEST(PdfDevice, BuiltInServiceWritesThePagesAsAPdfFile) {
    // With null installed, GetPrintService() returns the built-in service. The former one is kept
    // and put back at the end for the tests that follow.
    TPrintService* installed = SetPrintService(nullptr);
    testkit::TempFolder temp;
    TPrintDeviceInfo pdf = PdfPrintDevice();
    pdf.Output = temp.file("seite.pdf");
    TPrintService& service = GetPrintService();
    ASSERT_TRUE(service.BeginDoc(pdf, "Test"));
    TDib page(248, 350, 24);
    EXPECT_TRUE(service.Page(page));
    EXPECT_TRUE(service.Page(page));
    EXPECT_TRUE(service.EndDoc());
    // The file is read after EndDoc(), once the document is finished; only its PDF signature is
    // compared.
    const std::string bytes = temp.read("seite.pdf");
    EXPECT_EQ(bytes.substr(0, 5), "%PDF-");
    SetPrintService(installed);
}

}  // namespace
