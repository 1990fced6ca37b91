// The editor's text on a real print queue whose page has margins (a cupsd
// of the test's own): the preview shows the page breaks and places the
// paper gets.
#include "helpers.h"

#include "editor.h"
#include "owl/printer.h"
#include "printing.h"
#include "testkit/print_scripts.h"
#include "testkit/print_service.h"
#include "win32/gdi_record.h"

using namespace limnery_test;

namespace {

// The editor, counting the lines each print paint draws.
class CountingEditor : public TLimneryEditFile {
public:
    CountingEditor() : TLimneryEditFile(nullptr, 0, nullptr, 0, 0, 0, 0, nullptr) {}
    void Paint(TDC& dc, bool erase, TRect& rect) override {
        win32::GdiRecording rec(dc.GetHDC());
        TLimneryEditFile::Paint(dc, erase, rect);
        if (!rec.calls_named("TabbedTextOut").empty()) Drawn.push_back(rec.calls_named("TabbedTextOut"));
    }
    std::vector<std::vector<win32::GdiCall>> Drawn;
};

win32::PrinterInfo Queue() {
    win32::PrinterInfo p;
    p.name = "Rand";
    p.dpi_x = p.dpi_y = 300;
    return p;
}

// The editor with a 70-line text, its preview's first page and its printout.
class EditorPages : public Program {
protected:
    CountingEditor* Editor = nullptr;
    int PreviewPages = 0;
    std::size_t PreviewLines = 0;
    void Open() {
        Editor = new CountingEditor;
        auto* child = new TLimneryMDIChild(Client(), "Text", Editor);
        ASSERT_TRUE(child->Create());
        std::string text;
        for (int i = 1; i <= 70; ++i) text += (i > 1 ? "\r\n" : "") + std::string("Zeile ") + std::to_string(i);
        Editor->SetWindowText(text.c_str());
        testkit::pump();
        App->EnsurePrinter();
    }
    // The preview's first page, as the user sees it.
    void Preview() {
        ++App->PrintingCount;
        auto* preview = new TApxPreviewWin(App->GetMainWindow(), App->Printer, Editor, "Print Preview",
                                           new TLayoutWindow(nullptr));
        preview->Attr.W = 800, preview->Attr.H = 600;
        ASSERT_TRUE(preview->Create());
        preview->ShowWindow(SW_SHOW);
        testkit::pump();
        preview->Page1->UpdateWindow();
        PreviewPages = App->Printer->GetSetup().MaxPage;
        delete preview;
        --App->PrintingCount;
        ASSERT_FALSE(Editor->Drawn.empty());
        PreviewLines = Editor->Drawn.back().size();
        EXPECT_EQ(Editor->Drawn.back().front().text, "Zeile 1");
        EXPECT_GT(PreviewPages, 1);
    }
    // Prints through the print dialog; the lines of the first page drawn.
    std::size_t Print() {
        testkit::ScriptedPrintDialogs dialogs({Queue()});
        dialogs.ok();
        Editor->Drawn.clear();
        ++App->PrintingCount;
        TApxPrintout printout(App->Printer, "Text", Editor, true);
        EXPECT_TRUE(App->Printer->Print(Editor, printout, true));
        --App->PrintingCount;
        return Editor->Drawn.empty() ? 0 : Editor->Drawn.front().size();
    }
};

TEST_F(EditorPages, ThePreviewBreaksThePagesAsThePrintoutDoes) {
    // A4 at 300 dpi inside the margins of the private queue below (half an
    // inch left and top, 42 and 72 points right and bottom): at these sizes
    // a preview drawn at its window's resolution breaks a line later.
    TFakePrintDevice device(TSize(2155, 2983), 300, 300);
    device.Info.Device = "Rand";
    device.Info.PaperSize = TSize(2480, 3508);
    device.Info.Offset = TPoint(150, 225);
    Start();
    Open();
    Preview();
    EXPECT_EQ(Print(), PreviewLines);
    EXPECT_EQ(static_cast<int>(device.Pages.size()), PreviewPages);
}

class Paper : public EditorPages {
protected:
    testkit::PrivateCups Cups;
    std::string Output;
    void SetUp() override {
        if (!Cups.ready()) GTEST_SKIP() << "no private print service: " << Cups.why();
        Output = Cups.folder() + "out/job.pdf";
        ASSERT_TRUE(Cups.add_queue("Rand", Output)) << Cups.error_log();
        Start();
    }
};

TEST_F(Paper, The70LineTextHasTheSameFirstPageInThePreviewAndOnPaper) {
    Open();
    ASSERT_EQ(App->Printer->GetDevice().Device, "Rand");
    Preview();
    EXPECT_EQ(Print(), PreviewLines);
    ASSERT_TRUE(Cups.wait_idle()) << Cups.error_log();

    const testkit::PaperPage page = testkit::read_paper(Output, 1, 300);
    ASSERT_TRUE(page.ok) << Cups.error_log();
    EXPECT_EQ(page.pages, PreviewPages);
    EXPECT_EQ(static_cast<std::size_t>(page.lines), PreviewLines) << "lines on page 1 of the paper";
    // The text begins inside the printable area, 30 screen pixels in.
    const int left = testkit::PrivateCups::kLeft * 300 / 72, top = testkit::PrivateCups::kTop * 300 / 72;
    EXPECT_GE(page.left, left + 30 * 300 / 96);
    EXPECT_LT(page.left, left + 30 * 300 / 96 + 40);
    EXPECT_GE(page.top, top);
    EXPECT_LT(page.top, top + 80);
    EXPECT_LE(page.bottom, page.height - testkit::PrivateCups::kBottom * 300 / 72);
}

}  // namespace
