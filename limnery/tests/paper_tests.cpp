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

#include <climits>
#include <cstdio>
#include <iterator>
#include <memory>

using namespace limnery_test;

namespace {

// The editor, counting the lines each print paint (of a preview's page or
// of the printout) draws; its paints on the screen are not counted.
class CountingEditor : public TLimneryEditFile {
public:
    CountingEditor() : TLimneryEditFile(nullptr, 0, nullptr, 0, 0, 0, 0, nullptr) {}
    void Paint(TDC& dc, bool erase, TRect& rect) override {
        if (!dynamic_cast<TPrintDC*>(&dc)) return TLimneryEditFile::Paint(dc, erase, rect);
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

// The print preview of `window` at w x h, shown as the user sees it; the
// caller raises the printing counter around it.
TApxPreviewWin* ShowPreview(TLimneryApp& app, TWindow* window, int w, int h) {
    auto* preview = new TApxPreviewWin(app.GetMainWindow(), app.Printer, window, "Print Preview",
                                       new TLayoutWindow(nullptr));
    preview->Attr.W = w, preview->Attr.H = h;
    if (!preview->Create()) {
        ADD_FAILURE() << "no preview";
        delete preview;
        return nullptr;
    }
    preview->ShowWindow(SW_SHOW);
    testkit::pump();
    return preview;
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
        TApxPreviewWin* preview = ShowPreview(*App, Editor, 800, 600);
        ASSERT_TRUE(preview);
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

// The ink's box in fractions of the picture.
struct Fractions {
    double left, top, right, bottom;
};
Fractions FractionsOf(const testkit::Ink& ink, const testkit::GrayPicture& p) {
    return {double(ink.left) / p.width, double(ink.top) / p.height, double(ink.right) / p.width,
            double(ink.bottom) / p.height};
}

enum class Road { Text, Window, PrintPage };
const char* Name(Road r) { return r == Road::Text ? "text" : r == Road::Window ? "window" : "print page"; }
// A queue for each paper, the A4 one the default.
class Paper : public EditorPages {
protected:
    testkit::PrivateCups Cups;
    std::string Output, LetterOutput;
    // Where the jobs of the queue of `paper` beyond A4 and Letter go.
    std::string OutputOf(const testkit::QueuePaper& paper) { return Cups.folder() + "out/" + paper.name + ".pdf"; }
    void SetUp() override {
        if (!Cups.ready()) GTEST_SKIP() << "no private print service: " << Cups.why();
        Output = Cups.folder() + "out/job.pdf";
        LetterOutput = Cups.folder() + "out/letter.pdf";
        ASSERT_TRUE(Cups.add_queue("Rand", Output)) << Cups.error_log();
        ASSERT_TRUE(Cups.add_queue("RandLetter", LetterOutput, testkit::kLetterPaper)) << Cups.error_log();
        for (const testkit::QueuePaper* paper : {&testkit::kB5Paper, &testkit::kIsoB5Paper, &testkit::kExecutivePaper,
                                                 &testkit::kTabloidPaper, &testkit::kCustomPaper})
            ASSERT_TRUE(Cups.add_queue(std::string("Rand") + paper->name, OutputOf(*paper), *paper, false))
                << Cups.error_log();
        Start();
    }
    // A window printed: what its preview showed and its paper, being
    // rendered while the next one prints.
    struct Printed {
        std::string what;
        const testkit::QueuePaper* paper = nullptr;
        bool turned = false, text = false;
        std::vector<testkit::GrayPicture> shown;
        // The text's lines on each page of the preview and of the printout.
        std::vector<std::vector<std::string>> shownLines, printedLines;
        std::unique_ptr<testkit::PaperRendering> sheets;
    };
    // The window of `road` printed on the queue now set up, as the menu's
    // "drucken" prints it, onto `output`, into `printed`; Check(printed)
    // then finds every mark inside the printable area of the sheet, and the
    // paper with the preview's pages with the same content at the same
    // places.
    void PrintAsPreviewed(Road road, const testkit::QueuePaper& paper, bool turned, const std::string& output,
                          const std::string& what, std::unique_ptr<Printed>& printed) {
        std::remove(output.c_str());
        auto row = std::make_unique<Printed>();
        row->what = what, row->paper = &paper, row->turned = turned;
        // The window of the road and its preview's pages, as shown.
        std::vector<testkit::GrayPicture>& shown = row->shown;
        std::vector<std::vector<std::string>>& shownLines = row->shownLines;
        TMDIChild* child = nullptr;
        CountingEditor* editor = nullptr;
        if (road == Road::PrintPage) {
            TWindow* view = Client().OpenViewWindow(limnery_test::Picture(120, 90), nullptr, "v");
            testkit::pump();
            view->GetParentO()->MoveWindow(40, 30, 300, 220, true);
            Client().EvCommand(93, nullptr, 0);
            testkit::pump();
            for (TMDIChild* m : Client().GetMDIChildren())
                if (dynamic_cast<TDruckChild*>(m)) child = m;
            ASSERT_TRUE(child) << what;
            child->MoveWindow(360, 0, 420, 600, true);
            testkit::pump();
            auto* layout = dynamic_cast<TDruckDialog*>(child->GetClientWindow())->Layout;
            layout->PreviewPage->UpdateWindow();
            shown.push_back(testkit::window_gray(layout->PreviewPage->GetHandle()));
        } else {
            TWindow* printedWindow = nullptr;
            if (road == Road::Text) {
                editor = new CountingEditor;
                child = new TLimneryMDIChild(Client(), "Text", editor);
                ASSERT_TRUE(child->Create());
                std::string text;
                for (int i = 1; i <= 80; ++i) text += (i > 1 ? "\r\n" : "") + std::string("Zeile ") + std::to_string(i);
                editor->SetWindowText(text.c_str());
                printedWindow = editor;
            } else {
                printedWindow = Client().OpenViewWindow(limnery_test::Picture(160, 120), nullptr, "v");
                child = dynamic_cast<TMDIChild*>(printedWindow->GetParentO());
                if (!child) child = Client().GetActiveMDIChild();
                ASSERT_TRUE(child) << what;
                // What "drucken" prints: the window's client window.
                printedWindow = child->GetClientWindow();
            }
            testkit::pump();
            ++App->PrintingCount;
            if (editor) editor->Drawn.clear();
            TApxPreviewWin* preview = ShowPreview(*App, printedWindow, 1000, 900);
            ASSERT_TRUE(preview) << what;
            // Each page as the preview shows it on opening or on turning to
            // it, and the lines its last paint drew.
            for (int page = 1;; ++page) {
                preview->Page1->UpdateWindow();
                shown.push_back(testkit::window_gray(preview->Page1->GetHandle()));
                if (editor) {
                    std::vector<std::string> lines;
                    for (const auto& call : editor->Drawn.empty() ? std::vector<win32::GdiCall>() : editor->Drawn.back())
                        lines.push_back(call.text);
                    shownLines.push_back(lines);
                }
                if (page >= App->Printer->GetSetup().MaxPage || page >= 10) break;
                if (editor) editor->Drawn.clear();
                preview->CmNext();
                testkit::pump();
            }
            delete preview;
            --App->PrintingCount;
            child->BringWindowToTop();
            testkit::pump();
        }

        // Printed as the menu's "drucken" prints the active window.
        if (editor) editor->Drawn.clear();
        ASSERT_EQ(Client().GetActiveMDIChild(), child) << what;
        App->GetMainWindow()->SendMessage(WM_COMMAND, 24337, 0);
        ASSERT_TRUE(Cups.wait_idle()) << Cups.error_log();
        row->sheets = std::make_unique<testkit::PaperRendering>(output, 300);
        if (editor) {
            row->text = true;
            for (const auto& page : editor->Drawn) {
                std::vector<std::string> lines;
                for (const auto& call : page) lines.push_back(call.text);
                row->printedLines.push_back(lines);
            }
        }
        for (TMDIChild* m : Client().GetMDIChildren()) m->CloseWindow();
        testkit::pump();
        printed = std::move(row);
    }
    // The paper of a window printed: the sheet, upright as it comes out;
    // the printable area inside its margins, turned back for a landscape
    // page.
    void Check(Printed& printed) {
        const testkit::QueuePaper& paper = *printed.paper;
        const std::string& what = printed.what;
        const std::vector<testkit::GrayPicture>& shown = printed.shown;
        const std::vector<testkit::GrayPicture>& sheets = printed.sheets->pages();
        const auto px = [](int points) { return points * 300 / 72; };
        const int L = px(paper.left), T = px(paper.top), R = px(paper.right), B = px(paper.bottom);
        int lines = 0;
        for (int page = 1; page <= static_cast<int>(shown.size()); ++page) {
            const std::string at = what + ", page " + std::to_string(page);
            ASSERT_LE(static_cast<std::size_t>(page), sheets.size()) << at << "\n" << Cups.error_log();
            const testkit::GrayPicture& sheet = sheets[page - 1];
            EXPECT_NEAR(sheet.width, px(paper.width), 2) << at;
            EXPECT_NEAR(sheet.height, px(paper.height), 2) << at;
            const testkit::Ink all = testkit::ink_of(sheet);
            ASSERT_FALSE(all.blank()) << at;
            EXPECT_GE(all.left, L - 1) << at;
            EXPECT_GE(all.top, T - 1) << at;
            EXPECT_LE(all.right, sheet.width - R + 1) << at;
            EXPECT_LE(all.bottom, sheet.height - B + 1) << at;
            testkit::GrayPicture area = sheet.crop(L, T, sheet.width - R, sheet.height - B);
            if (printed.turned) area = area.turned_clockwise();
            const testkit::Ink onPaper = testkit::ink_of(area);
            const testkit::Ink inPreview = testkit::ink_of(shown[page - 1], 200);
            ASSERT_FALSE(inPreview.blank()) << at;
            const Fractions p = FractionsOf(onPaper, area), v = FractionsOf(inPreview, shown[page - 1]);
            EXPECT_NEAR(p.left, v.left, 0.02) << at;
            EXPECT_NEAR(p.top, v.top, 0.02) << at;
            EXPECT_NEAR(p.right, v.right, 0.02) << at;
            EXPECT_NEAR(p.bottom, v.bottom, 0.02) << at;
            if (printed.text) {
                // The preview's lines, each whole: bands of one height.
                ASSERT_LE(static_cast<std::size_t>(page), printed.printedLines.size()) << at;
                const std::vector<std::string>& printedLines = printed.printedLines[page - 1];
                EXPECT_EQ(printedLines, printed.shownLines[page - 1]) << at;
                EXPECT_EQ(onPaper.bands.size(), printedLines.size()) << at;
                int low = INT_MAX, high = 0;
                for (const auto& [top, bottom] : onPaper.bands)
                    low = std::min(low, bottom - top), high = std::max(high, bottom - top);
                EXPECT_LE(high - low, 3) << at << ": a line cut at the page's end";
                lines += static_cast<int>(onPaper.bands.size());
            }
        }
        EXPECT_EQ(sheets.size(), shown.size()) << what;
        if (printed.text) {
            EXPECT_EQ(lines, 80) << what;
        }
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

// ---- every road onto every paper --------------------------------------------------------------------

win32::PrinterInfo Queue(const char* name) {
    win32::PrinterInfo p = Queue();
    p.name = name;
    return p;
}

// "Druckerinstallation" while the print page is open: another queue, a
// turned sheet and back again; each time the page shows the sheet of the
// printer now set up at once, in its proportions.
TEST_F(Paper, ThePrintPageShowsTheNewPrintersSheetAtOnce) {
    App->EnsurePrinter();
    TWindow* view = Client().OpenViewWindow(limnery_test::Picture(120, 90), nullptr, "v");
    testkit::pump();
    view->GetParentO()->MoveWindow(40, 30, 300, 220, true);
    Client().EvCommand(93, nullptr, 0);
    testkit::pump();
    TMDIChild* child = nullptr;
    for (TMDIChild* m : Client().GetMDIChildren())
        if (dynamic_cast<TDruckChild*>(m)) child = m;
    ASSERT_TRUE(child);
    child->MoveWindow(360, 0, 420, 600, true);
    testkit::pump();
    TDruckLayout* layout = dynamic_cast<TDruckDialog*>(child->GetClientWindow())->Layout;
    ASSERT_TRUE(layout && layout->PreviewPage);
    struct Case {
        const char* what;
        const char* queue;
        short paper, orientation;
    } cases[] = {
        {"the Letter queue", "RandLetter", DMPAPER_LETTER, DMORIENT_PORTRAIT},
        {"turned", "RandLetter", DMPAPER_LETTER, DMORIENT_LANDSCAPE},
        {"the A4 queue turned", "Rand", DMPAPER_A4, DMORIENT_LANDSCAPE},
        {"upright again", "Rand", DMPAPER_A4, DMORIENT_PORTRAIT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testkit::ScriptedPrintDialogs dialogs({Queue("Rand"), Queue("RandLetter")});
        testkit::PrintAnswer choice;
        choice.printer = c.queue;
        choice.paper = c.paper;
        choice.orientation = c.orientation;
        dialogs.ok(choice);
        App->GetMainWindow()->SendMessage(WM_COMMAND, 24338, 0);
        testkit::pump();
        ASSERT_EQ(App->Printer->GetDevice().Device, c.queue);
        // The printable area of the printer now set up.
        TPrintDialog::TData& d = App->Printer->GetSetup();
        TPrintDC now(d.GetDriverName(), d.GetDeviceName(), d.GetOutputName(), d.GetDevMode());
        const TSize area(now.GetDeviceCaps(HORZRES), now.GetDeviceCaps(VERTRES));
        ASSERT_TRUE(layout->PreviewPage && layout->PrintExtent);
        EXPECT_EQ(*layout->PrintExtent, area);
        EXPECT_EQ(layout->Sheet, TSize(now.GetDeviceCaps(PHYSICALWIDTH), now.GetDeviceCaps(PHYSICALHEIGHT)));
        EXPECT_EQ(Client().PrintPagePreview, layout->PreviewPage);
        // Shown in its proportions.
        const TRect shown = layout->PreviewPage->GetClientRect();
        ASSERT_GT(shown.Height(), 0);
        EXPECT_NEAR(double(shown.Width()) / shown.Height(), double(area.cx) / area.cy, 0.03);
        // And drawn: the picture's window shows on the page.
        layout->PreviewPage->UpdateWindow();
        const testkit::GrayPicture img = testkit::window_gray(layout->PreviewPage->GetHandle());
        EXPECT_EQ(img.width, shown.Width());
        EXPECT_EQ(img.height, shown.Height());
    }
}

// The text printout, the window printout and the print page, on A4 and US
// Letter queues whose four margins differ, upright and turned: every mark
// lands inside the printable area of the sheet, the paper has the preview's
// pages with the same content at the same places, and no line is cut.
TEST_F(Paper, EveryRoadPrintsInsideThePrintableAreaAsItsPreviewShows) {
    struct Case {
        Road road;
        const testkit::QueuePaper* paper;
        short orientation;
    } cases[] = {
        {Road::Text, &testkit::kA4Paper, DMORIENT_PORTRAIT},
        {Road::Text, &testkit::kA4Paper, DMORIENT_LANDSCAPE},
        {Road::Text, &testkit::kLetterPaper, DMORIENT_PORTRAIT},
        {Road::Text, &testkit::kLetterPaper, DMORIENT_LANDSCAPE},
        {Road::Window, &testkit::kA4Paper, DMORIENT_PORTRAIT},
        {Road::Window, &testkit::kA4Paper, DMORIENT_LANDSCAPE},
        {Road::Window, &testkit::kLetterPaper, DMORIENT_PORTRAIT},
        {Road::Window, &testkit::kLetterPaper, DMORIENT_LANDSCAPE},
        {Road::PrintPage, &testkit::kA4Paper, DMORIENT_PORTRAIT},
        {Road::PrintPage, &testkit::kA4Paper, DMORIENT_LANDSCAPE},
        {Road::PrintPage, &testkit::kLetterPaper, DMORIENT_PORTRAIT},
        {Road::PrintPage, &testkit::kLetterPaper, DMORIENT_LANDSCAPE},
    };
    App->EnsurePrinter();
    // Each paper is checked while the next window prints.
    std::unique_ptr<Printed> before;
    for (const Case& c : cases) {
        const bool letter = c.paper == &testkit::kLetterPaper, turned = c.orientation == DMORIENT_LANDSCAPE;
        const std::string what = std::string(Name(c.road)) + " on " + c.paper->name + (turned ? " turned" : "");
        // The queue and the orientation, chosen in the set-up dialog.
        testkit::ScriptedPrintDialogs dialogs({Queue("Rand"), Queue("RandLetter")});
        testkit::PrintAnswer choice;
        choice.printer = letter ? "RandLetter" : "Rand";
        choice.paper = letter ? DMPAPER_LETTER : DMPAPER_A4;
        choice.orientation = c.orientation;
        dialogs.ok(choice).ok();
        App->Printer->Setup(App->GetMainWindow());
        ASSERT_EQ(App->Printer->GetDevice().Device, *choice.printer) << what;

        std::unique_ptr<Printed> printed;
        PrintAsPreviewed(c.road, *c.paper, turned, letter ? LetterOutput : Output, what, printed);
        if (HasFatalFailure()) return;
        if (before) Check(*before);
        if (HasFatalFailure()) return;
        before = std::move(printed);
    }
    Check(*before);
}

// Queues of papers beyond A4 and Letter, named ones with and without a
// Windows value and one of the queue's own size: at first start (the queue
// the user's default) and after "Druckerinstallation" chose it, the print
// dialog shows the queue's paper, the printer DC is the printable area of
// that paper, the job names the paper as the queue does, its page has the
// paper's size, and the picture lands on it where the preview and the print
// page show it.
TEST_F(Paper, EveryPaperOfTheQueueIsThePreviewsAndTheJobs) {
    struct Case {
        const testkit::QueuePaper* paper;
        short form;  // what the dialogs show for the paper, with its size for DMPAPER_USER
        SIZE size;
        bool setup;  // chosen with "Druckerinstallation", else the user's default at start
        short orientation;
    } cases[] = {
        {&testkit::kB5Paper, DMPAPER_B5, {}, false, DMORIENT_PORTRAIT},
        {&testkit::kIsoB5Paper, DMPAPER_USER, {1760, 2500}, false, DMORIENT_PORTRAIT},
        {&testkit::kExecutivePaper, DMPAPER_EXECUTIVE, {}, false, DMORIENT_PORTRAIT},
        {&testkit::kCustomPaper, DMPAPER_USER, {1411, 1976}, false, DMORIENT_PORTRAIT},
        {&testkit::kTabloidPaper, DMPAPER_TABLOID, {}, true, DMORIENT_LANDSCAPE},
        {&testkit::kB5Paper, DMPAPER_B5, {}, true, DMORIENT_PORTRAIT},
        {&testkit::kCustomPaper, DMPAPER_USER, {1411, 1976}, true, DMORIENT_LANDSCAPE},
    };
    // The queues as the print dialogs list them, each with its own paper,
    // the default one first.
    const auto listed = [&cases](const std::string& first) {
        std::vector<win32::PrinterInfo> queues;
        for (const Case& c : cases) {
            win32::PrinterInfo q = Queue();
            q.name = std::string("Rand") + c.paper->name;
            q.paper = c.form;
            q.paper_size = c.size;
            queues.insert(q.name == first ? queues.begin() : queues.end(), q);
        }
        return queues;
    };
    const auto px = [](int points) { return points * 300 / 72; };
    App->EnsurePrinter();
    std::string userDefault;
    // Each paper is checked while the next window prints.
    std::unique_ptr<Printed> before;
    for (const Case& c : cases) {
        const std::string queue = std::string("Rand") + c.paper->name;
        const bool turned = c.orientation == DMORIENT_LANDSCAPE;
        for (Road road : {Road::Window, Road::PrintPage}) {
            const std::string what = std::string(Name(road)) + " on " + c.paper->name + (turned ? " turned" : "") +
                                     (c.setup ? " set up" : " at start");
            // The row printed under its name; its paper is checked after
            // the next row has printed, under none.
            std::unique_ptr<Printed> printed;
            {
                SCOPED_TRACE(what);
                if (!c.setup) userDefault = queue;
                testkit::ScriptedPrintDialogs dialogs(listed(userDefault));
                if (c.setup) {
                    testkit::PrintAnswer choice;
                    choice.printer = queue;
                    choice.orientation = c.orientation;
                    dialogs.ok(choice);
                }
                dialogs.ok();
                if (c.setup) App->Printer->Setup(App->GetMainWindow());
                else Cups.set_user_default(userDefault);
                ASSERT_EQ(App->Printer->GetDevice().Device, queue);
                // The set-up holds the paper and the DC has its printable area.
                TPrintDialog::TData& d = App->Printer->GetSetup();
                ASSERT_TRUE(d.GetDevMode());
                EXPECT_EQ(d.GetDevMode()->dmPaperSize, c.form);
                const SIZE size = win32::paper_size_tenth_mm(*d.GetDevMode());
                EXPECT_NEAR(size.cx, c.paper->width * 254 / 72, 2);
                EXPECT_NEAR(size.cy, c.paper->height * 254 / 72, 2);
                TPrintDC dc(d.GetDriverName(), d.GetDeviceName(), d.GetOutputName(), d.GetDevMode());
                TSize sheet(px(c.paper->width), px(c.paper->height));
                TSize area(px(c.paper->width - c.paper->left - c.paper->right),
                           px(c.paper->height - c.paper->top - c.paper->bottom));
                if (turned) sheet = TSize(sheet.cy, sheet.cx), area = TSize(area.cy, area.cx);
                EXPECT_NEAR(dc.GetDeviceCaps(PHYSICALWIDTH), sheet.cx, 2);
                EXPECT_NEAR(dc.GetDeviceCaps(PHYSICALHEIGHT), sheet.cy, 2);
                EXPECT_NEAR(dc.GetDeviceCaps(HORZRES), area.cx, 3);
                EXPECT_NEAR(dc.GetDeviceCaps(VERTRES), area.cy, 3);

                PrintAsPreviewed(road, *c.paper, turned, OutputOf(*c.paper), what, printed);
                if (HasFatalFailure()) return;
                ASSERT_EQ(dialogs.record().size(), c.setup ? 2u : 1u);
                EXPECT_EQ(dialogs.record().back().shown.paper, c.form);
                EXPECT_EQ(Cups.last_job_media(), c.paper->name);
            }
            if (before) Check(*before);
            if (HasFatalFailure()) return;
            before = std::move(printed);
        }
    }
    Check(*before);
    Cups.set_user_default("");
}

// The tests of paper pass whatever print settings the machine's user has:
// a default queue the test's service lacks, options for a queue of the
// test's name, a default named in the environment. Each test runs in a
// program of its own, as the client library keeps the first print service
// it talks to.
TEST(PaperAlone, ThePaperTestsPassWhateverTheUsersPrintSettings) {
    testkit::TempFolder user;
    testkit::write_user_print_settings(user);
    struct Case {
        const char* tests;
        std::vector<std::string> settings;
    } cases[] = {
        {"Paper.The70Line*", {"HOME=" + user.path()}},
        {"Paper.The70Line*", {"LPDEST=Anderswo", "PRINTER=Anderswo"}},
        {"Paper.EveryRoad*", {"HOME=" + user.path(), "LPDEST=Anderswo"}},
    };
    // The programs run side by side.
    std::vector<std::unique_ptr<testkit::TestsAgain>> runs;
    for (const Case& c : cases) runs.push_back(std::make_unique<testkit::TestsAgain>(c.tests, c.settings));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        std::string log;
        EXPECT_TRUE(runs[i]->finished(log)) << c.settings.front() << "\n" << log;
        if (log.find("[  SKIPPED ]") != std::string::npos) GTEST_SKIP() << log;
        EXPECT_NE(log.find("[  PASSED  ] 1 test"), std::string::npos) << log;
    }
}

}  // namespace
