// The paper a user chooses in Qt's own print dialogs on a real display,
// with real keys and clicks, is the paper printed: on queues of many papers
// of a print service of the test's own, whose default paper comes from
// their PPD, their administrator or the user's own options, a paper chosen
// in "Druckerinstallation..." is the one the print dialog, the preview and
// the job have, and so is one chosen in the print dialog itself. Run by the
// display test limnery_paper_display (one print service and one program for
// every row); skipped offscreen, where the dialogs are not shown.
#include "helpers.h"

#include "owl/printer.h"
#include "printing.h"
#include "testkit/print_dialog_keys.h"
#include "testkit/print_service.h"
#include "testkit/screen_hand.h"
#include "win32/program_texts.h"

#include <cstdio>
#include <fstream>

using namespace limnery_test;

namespace {

// The papers the queues offer; the first is their PPD's default.
const std::vector<testkit::QueuePaper> kPapers = {testkit::kA3Paper, testkit::kA4Paper, testkit::kA6Paper,
                                                  testkit::kEnvDLPaper, testkit::kLegalPaper};

// Where a queue's default paper comes from: its PPD (A3), or A4 set by its
// administrator or in the user's own options.
struct Source {
    const char* queue;
    const char* how;
};
const Source kSources[] = {{"Eigen", "the PPD's default"},
                           {"Verwaltet", "an administrator's default"},
                           {"Nutzer", "the user's own options"}};

enum class Route { SetUpThenPrint, PrintDialog, PreviewButton };
const char* Name(Route r) {
    return r == Route::SetUpThenPrint ? "set up, then printed"
           : r == Route::PrintDialog  ? "chosen in the print dialog"
                                      : "set up, printed from the preview";
}

// One print service for the suite (the print system keeps the first server
// it talks to for the rest of the process) and one program for all rows;
// German, as the program is, so that Qt's dialogs are too.
class PaperOnScreen : public Program {
protected:
    static void SetUpTestSuite() {
        if (!testkit::ScreenHand::available()) return;
        win32::set_program_language("de");
        Cups = new testkit::PrivateCups;
        Queued = Cups->ready() && Cups->add_queue("Rand", Cups->folder() + "out/Rand.pdf");
        for (const Source& s : kSources)
            Queued = Queued && Cups->add_queue(s.queue, Output(s.queue), kPapers, false);
        Queued = Queued && Cups->set_queue_default("Verwaltet", "PageSize", "A4");
        if (Queued) Cups->set_user_options("Nutzer", "PageSize=A4 media=A4");
    }
    static void TearDownTestSuite() {
        delete Cups;
        Cups = nullptr;
        win32::set_program_language("");
    }
    void SetUp() override {
        if (!testkit::ScreenHand::available()) GTEST_SKIP() << "runs on a real display (limnery_paper_display)";
        if (!Cups->ready()) GTEST_SKIP() << "no private print service: " << Cups->why();
        ASSERT_TRUE(Queued) << Cups->error_log();
        Start();
    }
    static std::string Output(const std::string& queue) { return Cups->folder() + "out/" + queue + ".pdf"; }

    // Runs `command` of the main window while `hand` acts on what it opens.
    void Command(int command, testkit::ScreenHand& hand) {
        ASSERT_TRUE(hand.ready());
        App->GetMainWindow()->SendMessage(WM_COMMAND, command, 0);
        ASSERT_TRUE(hand.done()) << hand.log();
    }
    // "Druckerinstallation...": the queue and, in its properties, the paper.
    void ChooseInSetUp(const Source& s, const testkit::PaperKeys& p) {
        testkit::ScreenHand hand(std::string("hand_dialog Druckeinrichtung; dialog=$hand_id\nxdotool type ") + s.queue +
                                 "\n" + testkit::printer_properties_keys(&p) +
                                 "xdotool key shift+Tab Return\ndisplay_gone $dialog\n");
        Command(24338, hand);
    }
    // The printer as set up now holds the queue and the paper.
    void ExpectSetUp(const Source& s, const testkit::PaperKeys& p) {
        TPrintDialog::TData& d = App->Printer->GetSetup();
        EXPECT_EQ(d.Device, s.queue);
        ASSERT_TRUE(d.GetDevMode());
        EXPECT_EQ(d.GetDevMode()->dmPaperSize, p.form);
        EXPECT_NEAR(win32::paper_size_tenth_mm(*d.GetDevMode()).cx, p.size.cx, 2);
        EXPECT_NEAR(win32::paper_size_tenth_mm(*d.GetDevMode()).cy, p.size.cy, 2);
        EXPECT_EQ(d.GetDevMode()->dmOrientation, p.orientation);
    }
    // The sheet of the paper at the printer's 300 dpi, as it lies.
    static TSize Sheet(const testkit::PaperKeys& p) {
        const TSize upright(::MulDiv(p.size.cx, 300, 254), ::MulDiv(p.size.cy, 300, 254));
        return p.orientation == DMORIENT_LANDSCAPE ? TSize(upright.cy, upright.cx) : upright;
    }
    // The last job: on the queue and the paper, and naming no other paper;
    // its PDF's page is the paper.
    void ExpectJob(const Source& s, const testkit::PaperKeys& p) {
        ASSERT_TRUE(Cups->wait_idle()) << Cups->error_log();
        const testkit::JobRecord job = Cups->last_job();
        ASSERT_TRUE(job.ok) << Cups->error_log();
        EXPECT_GT(job.id, LastJob) << "no job printed";
        LastJob = job.id;
        EXPECT_TRUE(Cups->job_names_its_paper(job, s.queue, p.name));
        const testkit::PdfPageSize page = testkit::pdf_page_size(Output(s.queue));
        ASSERT_TRUE(page.ok) << Cups->error_log();
        EXPECT_NEAR(page.width, p.size.cx * 72 / 254.0, 1);
        EXPECT_NEAR(page.height, p.size.cy * 72 / 254.0, 1);
    }
    static inline testkit::PrivateCups* Cups = nullptr;
    static inline bool Queued = false;
    int LastJob = 0;
};

// A print dialog confirmed as it opens.
const char kPrintAsShown[] = "hand_dialog '^Drucken$'; dialog=$hand_id\nxdotool key Return\ndisplay_gone $dialog\n";

TEST_F(PaperOnScreen, ThePaperChosenIsThePrintDialogsThePreviewsAndTheJobs) {
    // A picture window to print.
    Client().OpenViewWindow(Picture(160, 120), nullptr, "v");
    testkit::pump();
    const testkit::PaperKeys* papers[] = {&testkit::kA6Keys, &testkit::kEnvelopeKeys, &testkit::kLegalTurnedKeys,
                                          &testkit::kOwnSizeKeys};
    for (const Source& s : kSources)
        for (Route route : {Route::SetUpThenPrint, Route::PrintDialog, Route::PreviewButton})
            for (const testkit::PaperKeys* p : papers) {
                SCOPED_TRACE(std::string(p->what) + ", " + Name(route) + ", on a queue whose default is " + s.how);
                std::remove(Output(s.queue).c_str());
                switch (route) {
                case Route::SetUpThenPrint: {
                    ChooseInSetUp(s, *p);
                    ExpectSetUp(s, *p);
                    testkit::ScreenHand print(kPrintAsShown);
                    Command(24337, print);
                    ExpectJob(s, *p);
                    // "Druckerinstallation" opens on it again: its
                    // properties confirmed as they open keep it.
                    testkit::ScreenHand again(std::string("hand_dialog Druckeinrichtung; dialog=$hand_id\n") +
                                              testkit::printer_properties_keys(nullptr) +
                                              "xdotool key shift+Tab Return\ndisplay_gone $dialog\n");
                    Command(24338, again);
                    ExpectSetUp(s, *p);
                    break;
                }
                case Route::PrintDialog: {
                    testkit::ScreenHand print(std::string("hand_dialog '^Drucken$'; dialog=$hand_id\nxdotool type ") +
                                              s.queue + "\n" + testkit::printer_properties_keys(p) +
                                              "xdotool key shift+Tab Return\ndisplay_gone $dialog\n");
                    Command(24337, print);
                    ExpectJob(s, *p);
                    // The program keeps it for the next dialog.
                    ExpectSetUp(s, *p);
                    break;
                }
                case Route::PreviewButton: {
                    ChooseInSetUp(s, *p);
                    ExpectSetUp(s, *p);
                    // "Druckvorschau...": the preview's page is the paper's,
                    // and its print button prints it. The buttons' places on
                    // the screen go to the hand in a file.
                    testkit::TempFolder places;
                    const std::string file = places.file("buttons");
                    TSize extent, sheet;
                    Inside inside([&] {
                        auto* preview = dynamic_cast<TApxPreviewWin*>(TWindow::GetWindowPtr(::GetActiveWindow()));
                        if (!preview || !preview->PrintExtent || !preview->PrnDC) {
                            App->EndModal(IDCANCEL);
                            return;
                        }
                        extent = *preview->PrintExtent;
                        sheet = TSize(preview->PrnDC->GetDeviceCaps(PHYSICALWIDTH),
                                      preview->PrnDC->GetDeviceCaps(PHYSICALHEIGHT));
                        std::ofstream out(file + ".part");
                        for (int id : {24337, 24505}) {
                            TGadget* button = preview->SpeedBar->GadgetWithId(id);
                            if (!button) return;
                            const TRect& r = button->GetBounds();
                            TPoint at(r.left + r.Width() / 2, r.top + r.Height() / 2);
                            preview->SpeedBar->ClientToScreen(at);
                            out << at.x << ' ' << at.y << ' ';
                        }
                        out << '\n';
                        out.close();
                        std::rename((file + ".part").c_str(), file.c_str());
                    });
                    ASSERT_TRUE(inside.Create());
                    inside.PostMessage(WM_COMMAND, 777, 0);
                    testkit::ScreenHand hand("preview=$(display_new_window \"$hand_seen\" 60)\n"
                                             "display_until 60 \"the preview's buttons\" test -s '" + file + "'\n"
                                             "read px py dx dy < '" + file + "'\n"
                                             "xdotool mousemove $px $py click 1\n" + kPrintAsShown +
                                             "xdotool mousemove $dx $dy click 1\ndisplay_gone $preview\n");
                    hand.on_failure([this] { App->EndModal(IDCANCEL); });
                    Command(24340, hand);
                    ASSERT_GT(extent.cx, 0) << "no preview";
                    EXPECT_EQ(sheet, Sheet(*p));
                    TPrintDialog::TData& d = App->Printer->GetSetup();
                    TPrintDC printer(d.GetDriverName(), d.GetDeviceName(), d.GetOutputName(), d.GetDevMode());
                    EXPECT_EQ(extent, TSize(printer.GetDeviceCaps(HORZRES), printer.GetDeviceCaps(VERTRES)));
                    ExpectJob(s, *p);
                    break;
                }
                }
                if (HasFatalFailure()) return;
            }
    EXPECT_TRUE(Prompts.record().empty()) << Prompts.record().front().text;
}

}  // namespace
