// Printing onto a real print service: a cupsd of the test's own with a queue
// whose page has margins. The device the programs read is that queue's page,
// a print to it arrives, and a print to a file chosen in a dialog that
// opened on it writes the file, laid out as the paper.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "owl/printer.h"
#include "test_app.h"
#include "testkit/environment.h"
#include "testkit/print_scripts.h"
#include "testkit/print_service.h"
#include "testkit/prompts.h"
#include "testkit/window_input.h"
#include "win32/print_paper.h"

using namespace owltest;

namespace {

constexpr int kDpi = 300;
int Px(int points) { return points * kDpi / 72; }

// Black bars at fixed places of a 300 x 200 window: on paper they land at
// the printable area's offset plus their place scaled to the printer.
class Bars : public TWindow {
public:
    Bars() : TWindow(static_cast<TWindow*>(nullptr), "Balken") {
        Attr.Style = WS_POPUP;
        Attr.W = 300;
        Attr.H = 200;
    }
    void Paint(TDC& dc, bool, TRect&) override {
        TBrush black(TColor(0, 0, 0));
        dc.FillRect(TRect(0, 0, 300, 10), black);
        dc.FillRect(TRect(0, 100, 150, 110), black);
    }
};

// The queues' papers beyond A4 and Letter and what the print dialogs and
// devices call them: a DMPAPER_ value, or DMPAPER_USER with the size.
struct PaperCase {
    const testkit::QueuePaper* paper;
    short form;
    SIZE size;
};
const PaperCase kPapers[] = {
    {&testkit::kA4Paper, DMPAPER_A4, {2100, 2970}},
    {&testkit::kLetterPaper, DMPAPER_LETTER, {2159, 2794}},
    {&testkit::kB5Paper, DMPAPER_B5, {1820, 2570}},
    {&testkit::kIsoB5Paper, DMPAPER_USER, {1760, 2500}},
    {&testkit::kExecutivePaper, DMPAPER_EXECUTIVE, {1842, 2667}},
    {&testkit::kTabloidPaper, DMPAPER_TABLOID, {2794, 4318}},
    {&testkit::kCustomPaper, DMPAPER_USER, {1411, 1976}},
};

// One print service for the whole suite: the print system keeps the first
// server it talks to for the rest of the process.
class CupsPrint : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        Cups = new testkit::PrivateCups;
        if (Cups->ready())
            Queued = Cups->add_queue("Rand", Cups->folder() + "out/job.pdf") &&
                     Cups->add_queue("Zweit", Cups->folder() + "out/zweit.pdf", testkit::kA4Paper, false);
        for (const PaperCase& c : kPapers)
            if (Queued)
                Queued = Cups->add_queue(std::string("Rand") + c.paper->name,
                                         Cups->folder() + "out/" + c.paper->name + ".pdf", *c.paper, false);
    }
    static void TearDownTestSuite() {
        delete Cups;
        Cups = nullptr;
    }
    void SetUp() override {
        if (!Cups->ready()) GTEST_SKIP() << "no private print service: " << Cups->why();
        ASSERT_TRUE(Queued) << Cups->error_log();
        Paper = Cups->folder() + "out/job.pdf";
        std::remove(Paper.c_str());
        Jobs = Cups->completed_jobs();
        App.reset(MakeApp());
        Window = new Bars;
        ASSERT_TRUE(Window->Create());
    }
    void TearDown() override {
        delete Window;
        App.reset();
        testkit::close_all_windows();
    }
    // Jobs done since the test began.
    int Done() { return Cups->completed_jobs() - Jobs; }
    static win32::PrinterInfo Queue() {
        win32::PrinterInfo p;
        p.name = "Rand";
        p.dpi_x = p.dpi_y = kDpi;
        return p;
    }
    // The bars where the paper has them, in 300 dpi pixels of the sheet.
    void ExpectLaidOutAsThePaper(const std::string& pdf) {
        const testkit::PaperPage page = testkit::read_paper(pdf, 1, kDpi);
        ASSERT_TRUE(page.ok) << pdf << "\n" << Cups->error_log();
        EXPECT_EQ(page.pages, 1);
        EXPECT_NEAR(page.width, 2480, 2);
        EXPECT_NEAR(page.height, 3508, 2);
        HDC s = ::GetDC(nullptr);
        const int screen = ::GetDeviceCaps(s, LOGPIXELSX);
        ::ReleaseDC(nullptr, s);
        EXPECT_NEAR(page.left, Px(testkit::PrivateCups::kLeft), 2);
        EXPECT_NEAR(page.top, Px(testkit::PrivateCups::kTop), 2);
        EXPECT_NEAR(page.right, Px(testkit::PrivateCups::kLeft) + 300 * kDpi / screen, 3);
        EXPECT_NEAR(page.bottom, Px(testkit::PrivateCups::kTop) + 110 * kDpi / screen, 3);
        EXPECT_EQ(page.lines, 2);
    }
    static inline testkit::PrivateCups* Cups = nullptr;
    static inline bool Queued = false;
    int Jobs = 0;
    std::string Paper;
    std::unique_ptr<TTestApp> App;
    Bars* Window = nullptr;
};

TEST_F(CupsPrint, TheDeviceIsTheQueuesPrintableAreaOnItsSheet) {
    TPrintDeviceInfo d;
    ASSERT_TRUE(GetPrintService().DefaultDevice(d));
    EXPECT_EQ(d.Device, "Rand");
    EXPECT_EQ(d.DpiX, kDpi);
    EXPECT_NEAR(d.PaperSize.cx, 2480, 1);
    EXPECT_NEAR(d.PaperSize.cy, 3508, 1);
    EXPECT_NEAR(d.Offset.x, Px(testkit::PrivateCups::kLeft), 1);
    EXPECT_NEAR(d.Offset.y, Px(testkit::PrivateCups::kTop), 1);
    EXPECT_NEAR(d.PageSize.cx, Px(595 - testkit::PrivateCups::kLeft - testkit::PrivateCups::kRight), 2);
    EXPECT_NEAR(d.PageSize.cy, Px(842 - testkit::PrivateCups::kTop - testkit::PrivateCups::kBottom), 2);

    // What a program reads from the printer DC of its set-up, upright and turned.
    TPrinter printer;
    TPrintDialog::TData& setup = printer.GetSetup();
    // Turned, each margin stays on its edge of the sheet: the page's left
    // margin is the sheet's bottom one, its top margin the sheet's left one.
    const int bottom = d.PaperSize.cy - d.PageSize.cy - d.Offset.y;
    struct Case {
        short orientation;
        TSize page, sheet;
        TPoint offset;
    } cases[] = {{DMORIENT_PORTRAIT, d.PageSize, d.PaperSize, d.Offset},
                 {DMORIENT_LANDSCAPE, TSize(d.PageSize.cy, d.PageSize.cx), TSize(d.PaperSize.cy, d.PaperSize.cx),
                  TPoint(bottom, d.Offset.x)}};
    for (const Case& c : cases) {
        setup.GetDevMode()->dmOrientation = c.orientation;
        TPrintDC dc(setup.GetDriverName(), setup.GetDeviceName(), setup.GetOutputName(), setup.GetDevMode());
        EXPECT_EQ(dc.GetDeviceCaps(HORZRES), c.page.cx) << c.orientation;
        EXPECT_EQ(dc.GetDeviceCaps(VERTRES), c.page.cy) << c.orientation;
        EXPECT_EQ(dc.GetDeviceCaps(PHYSICALWIDTH), c.sheet.cx) << c.orientation;
        EXPECT_EQ(dc.GetDeviceCaps(PHYSICALHEIGHT), c.sheet.cy) << c.orientation;
        EXPECT_EQ(dc.GetDeviceCaps(PHYSICALOFFSETX), c.offset.x) << c.orientation;
        EXPECT_EQ(dc.GetDeviceCaps(PHYSICALOFFSETY), c.offset.y) << c.orientation;
        EXPECT_EQ(dc.GetDeviceCaps(LOGPIXELSX), kDpi) << c.orientation;
        EXPECT_EQ(dc.GetDeviceCaps(LOGPIXELSY), kDpi) << c.orientation;
        EXPECT_EQ(printer.GetPageSize(), c.page) << c.orientation;
    }
}

// Each queue's own paper: the device has it, and a print dialog opened on
// the queue with it and confirmed as it stands hands it back unchanged,
// under the queue's own name for it.
TEST_F(CupsPrint, EveryPaperOfAQueueIsTheDevicesAndComesBackFromTheDialogs) {
    for (const PaperCase& c : kPapers) {
        const std::string queue = std::string("Rand") + c.paper->name;
        SCOPED_TRACE(queue);
        TPrintDeviceInfo d;
        ASSERT_TRUE(GetPrintService().FindDevice(queue, d));
        EXPECT_EQ(d.Paper, c.form);
        EXPECT_NEAR(d.PaperMm10.cx, c.size.cx, 1);
        EXPECT_NEAR(d.PaperMm10.cy, c.size.cy, 1);
        EXPECT_NEAR(d.PaperSize.cx, Px(c.paper->width), 1);
        EXPECT_NEAR(d.PaperSize.cy, Px(c.paper->height), 1);
        EXPECT_NEAR(d.PageSize.cx, Px(c.paper->width - c.paper->left - c.paper->right), 2);
        EXPECT_NEAR(d.PageSize.cy, Px(c.paper->height - c.paper->top - c.paper->bottom), 2);

        // What the print dialogs do around the user's choice: the paper put
        // on the queue's printer and read back.
        win32::PrintChoice choice;
        choice.printer = queue;
        choice.paper = d.Paper;
        choice.paper_size = SIZE{d.PaperMm10.cx, d.PaperMm10.cy};
        std::string key;
        const win32::PrintChoice back = win32::testing::paper_through_dialogs(choice, &key);
        EXPECT_EQ(key, c.paper->name);
        EXPECT_EQ(back.paper, c.form);
        EXPECT_NEAR(back.paper_size.cx, c.size.cx, 1);
        EXPECT_NEAR(back.paper_size.cy, c.size.cy, 1);

        // The printer DC a print dialog returns for the queue's paper.
        testkit::ScriptedPrintDialogs dialogs({Queue()});
        testkit::PrintAnswer answer;
        answer.paper = c.form;
        answer.paper_size = c.size;
        dialogs.ok(answer);
        PRINTDLG pd{};
        pd.lStructSize = sizeof pd;
        pd.Flags = PD_RETURNDC;
        ASSERT_TRUE(::PrintDlg(&pd));
        EXPECT_NEAR(::GetDeviceCaps(pd.hDC, PHYSICALWIDTH), Px(c.paper->width), 2);
        EXPECT_NEAR(::GetDeviceCaps(pd.hDC, PHYSICALHEIGHT), Px(c.paper->height), 2);
        const auto* dm = static_cast<const DEVMODE*>(::GlobalLock(pd.hDevMode));
        ASSERT_TRUE(dm);
        EXPECT_EQ(dm->dmPaperSize, c.form);
        EXPECT_NEAR(win32::paper_size_tenth_mm(*dm).cx, c.size.cx, 1);
        EXPECT_NEAR(win32::paper_size_tenth_mm(*dm).cy, c.size.cy, 1);
        ::GlobalUnlock(pd.hDevMode);
        ::DeleteDC(pd.hDC);
        ::GlobalFree(pd.hDevMode);
        ::GlobalFree(pd.hDevNames);
    }
}

TEST_F(CupsPrint, APrintToTheQueueArrivesOnItsPaper) {
    testkit::ScriptedPrintDialogs dialogs({Queue()});
    dialogs.ok();
    TPrinter printer;
    TWindowPrintout printout("Balken", Window);
    ASSERT_TRUE(printer.Print(App->Frame, printout, true));
    ASSERT_TRUE(Cups->wait_idle()) << Cups->error_log();
    EXPECT_EQ(Done(), 1);
    ExpectLaidOutAsThePaper(Paper);
}

TEST_F(CupsPrint, AFileChosenInADialogOnTheQueueIsWrittenAndNothingIsQueued) {
    testkit::ScriptedPrintDialogs dialogs({Queue()});
    testkit::TempFolder temp;
    testkit::PrintAnswer toFile;
    toFile.output = temp.file("Ausdruck Über.pdf");  // the name as typed, no ".pdf" added or changed
    dialogs.ok(toFile).ok();
    TPrinter printer;
    TWindowPrintout printout("Balken", Window);
    ASSERT_TRUE(printer.Print(App->Frame, printout, true));
    ASSERT_EQ(dialogs.record().size(), 1u);
    EXPECT_EQ(dialogs.record()[0].shown.printer, "Rand");
    ExpectLaidOutAsThePaper(temp.file("Ausdruck Über.pdf"));
    ASSERT_TRUE(Cups->wait_idle());
    EXPECT_EQ(Done(), 0);

    // The next print goes to the queue again.
    TWindowPrintout next("Balken", Window);
    ASSERT_TRUE(printer.Print(App->Frame, next, true));
    ASSERT_TRUE(Cups->wait_idle()) << Cups->error_log();
    EXPECT_EQ(Done(), 1);
}

TEST_F(CupsPrint, AFileThatCannotBeWrittenIsReported) {
    testkit::ScriptedPrintDialogs dialogs({Queue()});
    testkit::ScriptedPrompts prompts;
    testkit::TempFolder temp;
    testkit::PrintAnswer toFile;
    toFile.output = temp.file("fehlt/Ausdruck.pdf");  // its folder does not exist
    dialogs.ok(toFile);
    prompts.answer(IDOK);
    TPrinter printer;
    TWindowPrintout printout("Balken", Window);
    EXPECT_FALSE(printer.Print(App->Frame, printout, true));
    EXPECT_EQ(printer.Error, TPrinter::FileError);
    ASSERT_EQ(prompts.record().size(), 1u);
    EXPECT_EQ(prompts.record()[0].text, "Die Datei \"" + temp.file("fehlt/Ausdruck.pdf") +
                                            "\" kann nicht geschrieben werden.");
    EXPECT_EQ(prompts.record()[0].caption, "Drucker");
    ASSERT_TRUE(Cups->wait_idle());
    EXPECT_EQ(Done(), 0);
}

// The default printer the layer takes: the user's own default when the
// service has that queue, else the service's default; the print dialog
// lists the same one first.
TEST_F(CupsPrint, AUserDefaultOfAQueueTheServiceLacksGivesTheServicesDefault) {
    struct Case {
        const char* user;
        const char* device;
    } cases[] = {{"Verschwunden", "Rand"}, {"Zweit", "Zweit"}, {"", "Rand"}};
    for (const Case& c : cases) {
        Cups->set_user_default(c.user);
        TPrintDeviceInfo d;
        ASSERT_TRUE(GetPrintService().DefaultDevice(d)) << c.user;
        EXPECT_EQ(d.Device, c.device) << c.user;
        PRINTDLG pd{};
        pd.lStructSize = sizeof pd;
        pd.Flags = PD_RETURNDEFAULT;
        ASSERT_TRUE(::PrintDlg(&pd)) << c.user;
        const auto* names = static_cast<const DEVNAMES*>(::GlobalLock(pd.hDevNames));
        ASSERT_TRUE(names) << c.user;
        EXPECT_STREQ(reinterpret_cast<const char*>(names) + names->wDeviceOffset, c.device) << c.user;
        ::GlobalUnlock(pd.hDevNames);
        ::GlobalFree(pd.hDevNames);
        if (pd.hDevMode) ::GlobalFree(pd.hDevMode);
    }
    // A print without a dialog reaches the service's default queue.
    Cups->set_user_default("Verschwunden");
    TPrinter printer;
    TWindowPrintout printout("Balken", Window);
    ASSERT_TRUE(printer.Print(App->Frame, printout, false)) << printer.Error;
    ASSERT_TRUE(Cups->wait_idle()) << Cups->error_log();
    EXPECT_EQ(Done(), 1);
    ExpectLaidOutAsThePaper(Paper);
    Cups->set_user_default("");
}

// The machine's user may have print settings of their own: a default queue
// the test's service does not have, options for a queue of the test's
// name, a default named in the environment. The print tests see none of them.
TEST(CupsPrintAlone, ThePrintTestsPassWhateverTheUsersPrintSettings) {
    testkit::TempFolder user;
    testkit::write_user_print_settings(user);
    const std::vector<std::vector<std::string>> settings = {
        {"HOME=" + user.path()}, {"LPDEST=Anderswo", "PRINTER=Anderswo"}};
    for (const auto& s : settings) {
        std::string log;
        EXPECT_TRUE(testkit::run_tests_again("CupsPrint.*", s, log)) << s.front() << "\n" << log;
        if (log.find("[  SKIPPED ]") != std::string::npos) GTEST_SKIP() << log;
        EXPECT_NE(log.find("[  PASSED  ]"), std::string::npos) << log;
    }
}

}  // namespace


namespace {

// The papers the queues of many papers offer; the first is their PPD's default.
const std::vector<testkit::QueuePaper> kManyPapers = {testkit::kA3Paper, testkit::kA4Paper, testkit::kA6Paper,
                                                      testkit::kEnvDLPaper, testkit::kLegalPaper};

// Queues of many papers whose default is A3 by their PPD, or A4 by their
// administrator's default option or by the user's own options: a paper set
// up is the job's, and the job names no other, so that the sheet is the
// paper chosen.
TEST_F(CupsPrint, AJobIsOnThePaperSetUpWhateverDefaultTheQueueHas) {
    struct Source {
        const char* queue;
        const char* how;
    } sources[] = {{"Eigen", "the PPD's default"}, {"Verwaltet", "the administrator's default"},
                   {"Nutzer", "the user's own options"}};
    for (const Source& s : sources)
        ASSERT_TRUE(Cups->add_queue(s.queue, Cups->folder() + "out/" + s.queue + ".pdf", kManyPapers, false))
            << Cups->error_log();
    ASSERT_TRUE(Cups->set_queue_default("Verwaltet", "PageSize", "A4")) << Cups->error_log();
    Cups->set_user_options("Nutzer", "PageSize=A4 media=A4");
    struct Paper {
        const char* what;
        short form;
        SIZE size;  // upright, tenths of a millimetre
        short orientation;
        const char* name;  // the job's
    } papers[] = {
        {"A6", DMPAPER_A6, {1050, 1480}, DMORIENT_PORTRAIT, "A6"},
        {"an envelope", DMPAPER_ENV_DL, {1100, 2200}, DMORIENT_PORTRAIT, "EnvDL"},
        {"Legal turned", DMPAPER_LEGAL, {2159, 3556}, DMORIENT_LANDSCAPE, "Legal"},
        {"a size of the user's own", DMPAPER_USER, {1200, 1700}, DMORIENT_PORTRAIT, "Custom.120x170mm"},
    };
    TPrinter printer;
    for (const Source& s : sources) {
        win32::PrinterInfo queue = Queue();
        queue.name = s.queue;
        for (const Paper& p : papers) {
            SCOPED_TRACE(std::string(p.what) + " on a queue of A4 by " + s.how);
            const std::string output = Cups->folder() + "out/" + s.queue + ".pdf";
            std::remove(output.c_str());
            testkit::ScriptedPrintDialogs dialogs({Queue(), queue});
            testkit::PrintAnswer choice;
            choice.printer = s.queue;
            choice.paper = p.form;
            choice.paper_size = p.size;
            choice.orientation = p.orientation;
            dialogs.ok(choice).ok();
            printer.Setup(App->Frame);
            TWindowPrintout printout("Balken", Window);
            ASSERT_TRUE(printer.Print(App->Frame, printout, true)) << printer.Error;
            ASSERT_TRUE(Cups->wait_idle()) << Cups->error_log();

            const testkit::JobRecord job = Cups->last_job();
            ASSERT_TRUE(job.ok) << Cups->error_log();
            EXPECT_TRUE(Cups->job_names_its_paper(job, s.queue, p.name));
            const testkit::PdfPageSize sheet = testkit::pdf_page_size(output);
            ASSERT_TRUE(sheet.ok) << Cups->error_log();
            EXPECT_NEAR(sheet.width, p.size.cx * 72 / 254.0, 1);
            EXPECT_NEAR(sheet.height, p.size.cy * 72 / 254.0, 1);
        }
    }
    Cups->set_user_options("Nutzer", "");
}

}  // namespace
