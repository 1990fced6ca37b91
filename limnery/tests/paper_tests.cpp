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

class Paper : public Program {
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
    auto* editor = new CountingEditor;
    auto* child = new TLimneryMDIChild(Client(), "Text", editor);
    ASSERT_TRUE(child->Create());
    std::string text;
    for (int i = 1; i <= 70; ++i) text += (i > 1 ? "\r\n" : "") + std::string("Zeile ") + std::to_string(i);
    editor->SetWindowText(text.c_str());
    testkit::pump();
    App->EnsurePrinter();
    ASSERT_EQ(App->Printer->GetDevice().Device, "Rand");

    // The preview's first page, as the user sees it.
    ++App->PrintingCount;
    auto* preview = new TApxPreviewWin(App->GetMainWindow(), App->Printer, editor, "Print Preview",
                                       new TLayoutWindow(nullptr));
    preview->Attr.W = 800, preview->Attr.H = 600;
    ASSERT_TRUE(preview->Create());
    preview->ShowWindow(SW_SHOW);
    testkit::pump();
    preview->Page1->UpdateWindow();
    const int previewPages = App->Printer->GetSetup().MaxPage;
    ASSERT_FALSE(editor->Drawn.empty());
    const std::size_t previewLines = editor->Drawn.back().size();
    delete preview;
    --App->PrintingCount;
    EXPECT_GT(previewPages, 1);
    EXPECT_EQ(editor->Drawn.back().front().text, "Zeile 1");

    // The same text printed onto the queue.
    testkit::ScriptedPrintDialogs dialogs({[] {
        win32::PrinterInfo p;
        p.name = "Rand";
        return p;
    }()});
    dialogs.ok();
    editor->Drawn.clear();
    ++App->PrintingCount;
    TApxPrintout printout(App->Printer, "Text", editor, true);
    ASSERT_TRUE(App->Printer->Print(editor, printout, true));
    --App->PrintingCount;
    ASSERT_TRUE(Cups.wait_idle()) << Cups.error_log();
    ASSERT_FALSE(editor->Drawn.empty());
    EXPECT_EQ(editor->Drawn.front().size(), previewLines);

    const testkit::PaperPage page = testkit::read_paper(Output, 1, 300);
    ASSERT_TRUE(page.ok) << Cups.error_log();
    EXPECT_EQ(page.pages, previewPages);
    EXPECT_EQ(static_cast<std::size_t>(page.lines), previewLines) << "lines on page 1 of the paper";
    // The text begins inside the printable area, 30 screen pixels in.
    const int left = testkit::PrivateCups::kLeft * 300 / 72, top = testkit::PrivateCups::kTop * 300 / 72;
    EXPECT_GE(page.left, left + 30 * 300 / 96);
    EXPECT_LT(page.left, left + 30 * 300 / 96 + 40);
    EXPECT_GE(page.top, top);
    EXPECT_LT(page.top, top + 80);
    EXPECT_LE(page.bottom, page.height - testkit::PrivateCups::kBottom * 300 / 72);
}

}  // namespace
