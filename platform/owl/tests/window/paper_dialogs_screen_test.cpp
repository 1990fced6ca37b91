// The print dialogs on a real display, used with real keys, on queues of a
// print service of the test's own: confirmed as they open, the printer
// set-up, the print dialog and the page set-up hand back the queue's own
// paper and the job goes out on it; a paper, orientation, page range,
// copies or margins chosen with keys come back as the program reads them,
// and the next dialog opens on them. Run by the display test
// paper_dialogs_display; skipped offscreen, where the dialogs are not shown.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "owl/printer.h"
#include "test_app.h"
#include "testkit/print_dialog_keys.h"
#include "testkit/print_service.h"
#include "testkit/screen_hand.h"
#include "testkit/window_input.h"
#include "win32/program_texts.h"
#include "win32/window_testing.h"

using namespace owltest;

namespace {

int Px(int points) { return points * 300 / 72; }

// Confirms the next dialog as it opens, with Return.
const char kConfirm[] = "hand_dialog .\nxdotool key Return\n";

// A page with a bar across its top.
class Bar : public TPrintout {
public:
    Bar() : TPrintout("Balken") {}
    void PrintPage(int, TRect&, uint) override {
        TBrush black(TColor(0, 0, 0));
        DC->FillRect(TRect(0, 0, PageSize.cx, 30), black);
    }
};

// Prints a bar through the print dialog the hand works in; where the print
// fails, what the hand did says why.
void PrintBar(TPrinter& printer, TWindow* parent, testkit::ScreenHand& hand, const char* unhanded) {
    Bar bar;
    const bool printed = printer.Print(parent, bar, true);
    const bool handed = hand.done();
    ASSERT_TRUE(printed) << printer.Error << "\nthe hand: " << hand.log();
    ASSERT_TRUE(handed) << unhanded << hand.log();
}

struct PaperCase {
    const testkit::QueuePaper* paper;
    short form;  // what the dialogs hand back: a DMPAPER_ value, or DMPAPER_USER with the size
    SIZE size;
};

// The queues' papers beyond A4 and Letter, each on a queue of its own.
const PaperCase kOwnPapers[] = {
    {&testkit::kB5Paper, DMPAPER_B5, {1820, 2570}},
    {&testkit::kIsoB5Paper, DMPAPER_USER, {1760, 2500}},
    {&testkit::kExecutivePaper, DMPAPER_EXECUTIVE, {1842, 2667}},
    {&testkit::kTabloidPaper, DMPAPER_TABLOID, {2794, 4318}},
    {&testkit::kCustomPaper, DMPAPER_USER, {1411, 1976}},
};

// One print service for the suite (the print system keeps the first server
// it talks to for the rest of the process): a queue of each of those papers
// and one of many papers (its own default A3). The program's language is
// German, as Limnery's: Qt's dialogs take it when the first window is made.
class PaperDialogsOnScreen : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!testkit::ScreenHand::available()) return;
        win32::set_program_language("de");
        Cups = new testkit::PrivateCups;
        Queued = Cups->ready();
        for (const PaperCase& c : kOwnPapers)
            Queued = Queued && Cups->add_queue(std::string("Rand") + c.paper->name,
                                               Cups->folder() + "out/" + c.paper->name + ".pdf", *c.paper);
        Queued = Queued && Cups->add_queue("Viele", Cups->folder() + "out/Viele.pdf",
                                           {testkit::kA3Paper, testkit::kA4Paper, testkit::kA6Paper,
                                            testkit::kEnvDLPaper, testkit::kLegalPaper},
                                           false);
    }
    static void TearDownTestSuite() {
        delete Cups;
        Cups = nullptr;
        win32::set_program_language("");
    }
    void SetUp() override {
        if (!testkit::ScreenHand::available()) GTEST_SKIP() << "runs on a real display (paper_dialogs_display)";
        if (!Cups->ready()) GTEST_SKIP() << "no private print service: " << Cups->why();
        ASSERT_TRUE(Queued) << Cups->error_log();
        App.reset(MakeApp());
    }
    void TearDown() override {
        App.reset();
        testkit::close_all_windows();
    }
    static inline testkit::PrivateCups* Cups = nullptr;
    static inline bool Queued = false;
    std::unique_ptr<TTestApp> App;
};

TEST_F(PaperDialogsOnScreen, EachDialogConfirmedHandsBackTheQueuesPaperAndTheJobHasIt) {
    for (const PaperCase& c : kOwnPapers) {
        const std::string queue = std::string("Rand") + c.paper->name;
        SCOPED_TRACE(queue);
        Cups->set_user_default(queue);
        TPrinter printer;
        ASSERT_EQ(printer.GetDevice().Device, queue);
        const auto expectPaper = [&](const char* after) {
            const DEVMODE* dm = printer.GetSetup().GetDevMode();
            ASSERT_TRUE(dm) << after;
            EXPECT_EQ(dm->dmPaperSize, c.form) << after;
            EXPECT_NEAR(win32::paper_size_tenth_mm(*dm).cx, c.size.cx, 1) << after;
            EXPECT_NEAR(win32::paper_size_tenth_mm(*dm).cy, c.size.cy, 1) << after;
            EXPECT_NEAR(printer.GetPageSize().cx, Px(c.paper->width - c.paper->left - c.paper->right), 3) << after;
            EXPECT_NEAR(printer.GetPageSize().cy, Px(c.paper->height - c.paper->top - c.paper->bottom), 3) << after;
        };
        expectPaper("at start");

        // The printer set-up, confirmed as it opened.
        {
            testkit::ScreenHand hand(kConfirm);
            ASSERT_TRUE(hand.ready());
            printer.Setup(App->Frame);
            ASSERT_TRUE(hand.done()) << "the set-up dialog was not confirmed: " << hand.log();
        }
        expectPaper("after the set-up");

        // The page set-up, confirmed as it opened.
        {
            testkit::ScreenHand hand(kConfirm);
            ASSERT_TRUE(hand.ready());
            PAGESETUPDLG psd{};
            psd.lStructSize = sizeof psd;
            psd.hDevMode = printer.GetSetup().MakeDevModeBlock();
            psd.hDevNames = printer.GetSetup().MakeDevNamesBlock();
            ASSERT_TRUE(::PageSetupDlg(&psd));
            ASSERT_TRUE(hand.done()) << "the page set-up was not confirmed: " << hand.log();
            EXPECT_NEAR(psd.ptPaperSize.x, c.size.cx * 10, 10);
            EXPECT_NEAR(psd.ptPaperSize.y, c.size.cy * 10, 10);
            const auto* dm = static_cast<const DEVMODE*>(::GlobalLock(psd.hDevMode));
            ASSERT_TRUE(dm);
            EXPECT_EQ(dm->dmPaperSize, c.form);
            ::GlobalUnlock(psd.hDevMode);
            ::GlobalFree(psd.hDevMode);
            ::GlobalFree(psd.hDevNames);
        }

        // The print dialog, confirmed as it opened: the job is on the paper.
        {
            testkit::ScreenHand hand(kConfirm);
            ASSERT_TRUE(hand.ready());
            ASSERT_NO_FATAL_FAILURE(PrintBar(printer, App->Frame, hand, "the print dialog was not confirmed: "));
        }
        expectPaper("after printing");
        ASSERT_TRUE(Cups->wait_idle()) << Cups->error_log();
        EXPECT_EQ(Cups->last_job_media(), c.paper->name);
        const testkit::PaperPage page = testkit::read_paper(Cups->folder() + "out/" + c.paper->name + ".pdf");
        ASSERT_TRUE(page.ok) << Cups->error_log();
        EXPECT_NEAR(page.width, Px(c.paper->width), 2);
        EXPECT_NEAR(page.height, Px(c.paper->height), 2);
        EXPECT_NEAR(page.left, Px(c.paper->left), 2);
        EXPECT_NEAR(page.top, Px(c.paper->top), 2);
        EXPECT_NEAR(page.right, Px(c.paper->width - c.paper->right), 3);
    }
    Cups->set_user_default("");
}

void ExpectPaper(const DEVMODE& dm, const testkit::PaperKeys& p) {
    EXPECT_EQ(dm.dmPaperSize, p.form);
    EXPECT_NEAR(win32::paper_size_tenth_mm(dm).cx, p.size.cx, 2);
    EXPECT_NEAR(win32::paper_size_tenth_mm(dm).cy, p.size.cy, 2);
    EXPECT_EQ(dm.dmOrientation, p.orientation);
}

// What the tests of the scripted dialogs hold of the three kinds, through
// the real ones with keys, on a queue of many papers (its own default A3):
// the printer set-up hands back the printer, paper and orientation chosen
// and opens on them next time; the print dialog the page range, copies
// (to the program, or to the device when asked) and paper, and starts from
// the blocks it is given; the page set-up the paper, orientation and
// margins in the caller's units, and opens on them next time.
TEST_F(PaperDialogsOnScreen, AChoiceMadeWithKeysComesBackAndTheNextDialogOpensOnIt) {
    TPrinter printer;
    const auto devNames = [](HGLOBAL h, WORD& isDefault) {
        const auto* names = static_cast<const DEVNAMES*>(::GlobalLock(h));
        std::string device = names ? reinterpret_cast<const char*>(names) + names->wDeviceOffset : "";
        isDefault = names ? names->wDefault : 0;
        ::GlobalUnlock(h);
        return device;
    };

    // The printer set-up: another printer and a size of the user's own; the
    // next set-up opens on them.
    {
        SCOPED_TRACE("the printer set-up");
        testkit::ScreenHand hand("hand_dialog Druckeinrichtung; dialog=$hand_id\nxdotool type Viele\n" +
                                 testkit::printer_properties_keys(&testkit::kOwnSizeKeys) +
                                 "xdotool key shift+Tab Return\ndisplay_gone $dialog\n");
        ASSERT_TRUE(hand.ready());
        printer.Setup(App->Frame);
        ASSERT_TRUE(hand.done()) << hand.log();
        ASSERT_EQ(printer.GetSetup().Device, "Viele");
        EXPECT_TRUE(printer.GetSetup().UserDevice);
        ExpectPaper(*printer.GetSetup().GetDevMode(), testkit::kOwnSizeKeys);
        // The printer DC is that paper's.
        TPrintDialog::TData& d = printer.GetSetup();
        TPrintDC dc(d.GetDriverName(), d.GetDeviceName(), d.GetOutputName(), d.GetDevMode());
        EXPECT_NEAR(dc.GetDeviceCaps(PHYSICALWIDTH), 1200 * 300 / 254, 2);
        EXPECT_NEAR(dc.GetDeviceCaps(PHYSICALHEIGHT), 1700 * 300 / 254, 2);

        testkit::ScreenHand again("hand_dialog Druckeinrichtung; dialog=$hand_id\n" +
                                  testkit::printer_properties_keys(nullptr) +
                                  "xdotool key shift+Tab Return\ndisplay_gone $dialog\n");
        ASSERT_TRUE(again.ready());
        printer.Setup(App->Frame);
        ASSERT_TRUE(again.done()) << again.log();
        EXPECT_EQ(printer.GetSetup().Device, "Viele");
        ExpectPaper(*printer.GetSetup().GetDevMode(), testkit::kOwnSizeKeys);
    }

    // The print dialog on the set-up's blocks: Legal turned, pages 2 to 5,
    // three copies for the program.
    PRINTDLG pd{};
    pd.lStructSize = sizeof pd;
    pd.Flags = PD_NOSELECTION;
    pd.nMinPage = 1, pd.nMaxPage = 9, pd.nFromPage = 1, pd.nToPage = 1, pd.nCopies = 1;
    pd.hDevMode = printer.GetSetup().MakeDevModeBlock();
    pd.hDevNames = printer.GetSetup().MakeDevNamesBlock();
    // From its properties button: its options ("Einstellungen >>") shown,
    // the keyboard on their first choice of pages.
    const std::string options = "xdotool key Tab Tab space Tab Tab Tab Tab Tab Tab Tab\n";
    {
        SCOPED_TRACE("the print dialog");
        testkit::ScreenHand hand("hand_dialog '^Drucken$'; dialog=$hand_id\n" +
                                 testkit::printer_properties_keys(&testkit::kLegalTurnedKeys) + options +
                                 "xdotool key Down Tab ctrl+a\nxdotool type 2\nxdotool key Tab ctrl+a\nxdotool type 5\n"
                                 "xdotool key Tab Tab ctrl+a\nxdotool type 3\nxdotool key Return\n"
                                 "display_gone $dialog\n");
        ASSERT_TRUE(hand.ready());
        const bool chosen = ::PrintDlg(&pd);
        ASSERT_TRUE(hand.done()) << hand.log();
        ASSERT_TRUE(chosen) << ::CommDlgExtendedError();
        EXPECT_EQ(pd.Flags & (PD_PAGENUMS | PD_SELECTION), PD_PAGENUMS);
        EXPECT_EQ(pd.nFromPage, 2);
        EXPECT_EQ(pd.nToPage, 5);
        EXPECT_EQ(pd.nCopies, 3);
        const auto* dm = static_cast<const DEVMODE*>(::GlobalLock(pd.hDevMode));
        ASSERT_TRUE(dm);
        ExpectPaper(*dm, testkit::kLegalTurnedKeys);
        EXPECT_EQ(dm->dmCopies, 1);
        ::GlobalUnlock(pd.hDevMode);
        WORD isDefault = 1;
        EXPECT_EQ(devNames(pd.hDevNames, isDefault), "Viele");
        EXPECT_EQ(isDefault, 0);
    }
    // Again on the blocks it gave, copies for the device: its paper kept,
    // four copies, collated.
    {
        SCOPED_TRACE("the print dialog, copies for the device");
        pd.Flags = PD_NOSELECTION | PD_USEDEVMODECOPIESANDCOLLATE;
        pd.nCopies = 1;
        testkit::ScreenHand hand("hand_dialog '^Drucken$'; dialog=$hand_id\nxdotool key Tab\n" + options +
                                 "xdotool key Tab Tab ctrl+a\nxdotool type 4\nxdotool key Tab space Return\n"
                                 "display_gone $dialog\n");
        ASSERT_TRUE(hand.ready());
        const bool chosen = ::PrintDlg(&pd);
        ASSERT_TRUE(hand.done()) << hand.log();
        ASSERT_TRUE(chosen) << ::CommDlgExtendedError();
        EXPECT_EQ(pd.nCopies, 1);
        const auto* dm = static_cast<const DEVMODE*>(::GlobalLock(pd.hDevMode));
        ASSERT_TRUE(dm);
        ExpectPaper(*dm, testkit::kLegalTurnedKeys);
        EXPECT_EQ(dm->dmCopies, 4);
        EXPECT_EQ(dm->dmCollate, DMCOLLATE_TRUE);
        ::GlobalUnlock(pd.hDevMode);
    }

    // The page set-up on those blocks: A6 upright and margins of 12, 15, 18
    // and 21 mm (top, left, right, bottom); the next one, in thousandths of
    // an inch, opens on them.
    PAGESETUPDLG psd{};
    psd.lStructSize = sizeof psd;
    psd.Flags = PSD_MARGINS | PSD_INHUNDREDTHSOFMILLIMETERS;
    psd.rtMargin = RECT{2000, 2000, 2000, 2000};
    psd.hDevMode = pd.hDevMode;
    psd.hDevNames = pd.hDevNames;
    {
        SCOPED_TRACE("the page set-up");
        testkit::ScreenHand hand(std::string("hand_dialog '^Seite einrichten$'; dialog=$hand_id\n") +
                                 testkit::kA6Keys.keys +
                                 "xdotool key Tab ctrl+a\nxdotool type 12\nxdotool key Tab ctrl+a\nxdotool type 15\n"
                                 "xdotool key Tab ctrl+a\nxdotool type 18\nxdotool key Tab ctrl+a\nxdotool type 21\n"
                                 "xdotool key Return\ndisplay_gone $dialog\n");
        ASSERT_TRUE(hand.ready());
        const bool chosen = ::PageSetupDlg(&psd);
        ASSERT_TRUE(hand.done()) << hand.log();
        ASSERT_TRUE(chosen) << ::CommDlgExtendedError();
        EXPECT_EQ(psd.ptPaperSize.x, 10500);
        EXPECT_EQ(psd.ptPaperSize.y, 14800);
        EXPECT_EQ(psd.rtMargin.left, 1500);
        EXPECT_EQ(psd.rtMargin.top, 1200);
        EXPECT_EQ(psd.rtMargin.right, 1800);
        EXPECT_EQ(psd.rtMargin.bottom, 2100);
        const auto* dm = static_cast<const DEVMODE*>(::GlobalLock(psd.hDevMode));
        ASSERT_TRUE(dm);
        ExpectPaper(*dm, testkit::kA6Keys);
        ::GlobalUnlock(psd.hDevMode);
    }
    {
        SCOPED_TRACE("the page set-up again, in thousandths of an inch");
        psd.Flags = PSD_MARGINS | PSD_INTHOUSANDTHSOFINCHES;
        psd.rtMargin = RECT{591, 472, 709, 827};  // 15, 12, 18 and 21 mm
        testkit::ScreenHand hand(kConfirm);
        ASSERT_TRUE(hand.ready());
        const bool chosen = ::PageSetupDlg(&psd);
        ASSERT_TRUE(hand.done()) << hand.log();
        ASSERT_TRUE(chosen) << ::CommDlgExtendedError();
        EXPECT_NEAR(psd.ptPaperSize.x, 4134, 1);
        EXPECT_NEAR(psd.ptPaperSize.y, 5827, 1);
        EXPECT_NEAR(psd.rtMargin.left, 591, 1);
        EXPECT_NEAR(psd.rtMargin.top, 472, 1);
        EXPECT_NEAR(psd.rtMargin.right, 709, 1);
        EXPECT_NEAR(psd.rtMargin.bottom, 827, 1);
        EXPECT_EQ(psd.Flags & (PSD_INHUNDREDTHSOFMILLIMETERS | PSD_INTHOUSANDTHSOFINCHES), PSD_INTHOUSANDTHSOFINCHES);
        const auto* dm = static_cast<const DEVMODE*>(::GlobalLock(psd.hDevMode));
        ASSERT_TRUE(dm);
        ExpectPaper(*dm, testkit::kA6Keys);
        ::GlobalUnlock(psd.hDevMode);
    }
    ::GlobalFree(psd.hDevMode);
    ::GlobalFree(psd.hDevNames);
}

// A file named with keys in the print dialog (its entry for a PDF file, at
// the end of the printers) takes the pages, laid out for the queue the
// dialog opened on, which stays the program's: nothing is queued, and the
// next print, confirmed as the dialog opens, goes to the queue again.
TEST_F(PaperDialogsOnScreen, AFileNamedWithKeysInThePrintDialogTakesThePagesAndTheQueueStays) {
    const testkit::QueuePaper& paper = testkit::kB5Paper;
    Cups->set_user_default("RandB5");
    testkit::TempFolder temp;
    const std::string file = temp.file("Ausdruck Eins.pdf");
    TPrinter printer;
    ASSERT_EQ(printer.GetDevice().Device, "RandB5");
    const int jobs = Cups->completed_jobs();
    {
        // The file name field completes folders in a list over the dialog,
        // shown as the folders are read; a Return sent while the list is up
        // goes to it and the dialog stays. So the name is typed first and
        // its folder before it: no text typed starts with a path that is
        // there, and no list comes up.
        const std::size_t name = file.rfind('/') + 1;
        testkit::ScreenHand hand("hand_dialog '^Drucken$'; dialog=$hand_id\nxdotool key End Tab Tab ctrl+a\n"
                                 "xdotool type '" + file.substr(name) + "'\nxdotool key Home\n"
                                 "xdotool type '" + file.substr(0, name) + "'\nxdotool key Return\n"
                                 "display_gone $dialog\n");
        ASSERT_TRUE(hand.ready());
        ASSERT_NO_FATAL_FAILURE(PrintBar(printer, App->Frame, hand, ""));
    }
    EXPECT_EQ(printer.GetDevice().Device, "RandB5");
    const testkit::PdfPageSize size = testkit::pdf_page_size(file);
    ASSERT_TRUE(size.ok) << file;
    EXPECT_NEAR(size.width, paper.width, 1);
    EXPECT_NEAR(size.height, paper.height, 1);
    const testkit::PaperPage page = testkit::read_paper(file);
    ASSERT_TRUE(page.ok) << file;
    EXPECT_EQ(page.pages, 1);
    EXPECT_NEAR(page.left, Px(paper.left), 2);
    EXPECT_NEAR(page.top, Px(paper.top), 2);
    EXPECT_NEAR(page.right, Px(paper.width - paper.right), 3);
    ASSERT_TRUE(Cups->wait_idle()) << Cups->error_log();
    EXPECT_EQ(Cups->completed_jobs(), jobs) << "a job was queued";

    {
        testkit::ScreenHand hand(kConfirm);
        ASSERT_TRUE(hand.ready());
        ASSERT_NO_FATAL_FAILURE(PrintBar(printer, App->Frame, hand, ""));
    }
    ASSERT_TRUE(Cups->wait_idle()) << Cups->error_log();
    EXPECT_EQ(Cups->completed_jobs(), jobs + 1);
    EXPECT_TRUE(Cups->job_names_its_paper(Cups->last_job(), "RandB5", paper.name));
    Cups->set_user_default("");
}

// Escape in each of the three kinds after choices made with keys (another
// printer, another paper in its properties, margins): no choice and no
// error, and the blocks given come back as they were, with no DC.
TEST_F(PaperDialogsOnScreen, EscapeAfterChoicesMadeWithKeysLeavesTheBlocksAsGiven) {
    PRINTDLG given{};
    given.lStructSize = sizeof given;
    given.Flags = PD_RETURNDEFAULT;
    ASSERT_TRUE(::PrintDlg(&given)) << ::CommDlgExtendedError();
    const auto bytes = [](HGLOBAL h) {
        const char* at = static_cast<const char*>(::GlobalLock(h));
        std::string b = at ? std::string(at, ::GlobalSize(h)) : std::string();
        ::GlobalUnlock(h);
        return b;
    };
    const std::string devMode = bytes(given.hDevMode), devNames = bytes(given.hDevNames);
    ASSERT_FALSE(devMode.empty());
    ASSERT_FALSE(devNames.empty());
    // Another printer and A6 in its properties; the keyboard is back on the
    // properties button after.
    const std::string otherPrinter = "xdotool type Viele\n" + testkit::printer_properties_keys(&testkit::kA6Keys);
    enum Kind { Print, Setup, PageSetup };
    const struct Case {
        const char* what;
        Kind kind;
        std::string keys;
    } cases[] = {
        {"the print dialog", Print, "hand_dialog '^Drucken$'; dialog=$hand_id\n" + otherPrinter},
        {"the printer set-up", Setup, "hand_dialog Druckeinrichtung; dialog=$hand_id\n" + otherPrinter},
        {"the page set-up", PageSetup,
         std::string("hand_dialog '^Seite einrichten$'; dialog=$hand_id\n") + testkit::kA6Keys.keys +
             "xdotool key Tab ctrl+a\nxdotool type 12\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testkit::ScreenHand hand(c.keys + "xdotool key Escape\ndisplay_gone $dialog\n");
        ASSERT_TRUE(hand.ready());
        bool chosen = true;
        HGLOBAL devModeBack = nullptr, devNamesBack = nullptr;
        if (c.kind == PageSetup) {
            PAGESETUPDLG psd{};
            psd.lStructSize = sizeof psd;
            psd.Flags = PSD_MARGINS | PSD_INHUNDREDTHSOFMILLIMETERS;
            psd.rtMargin = RECT{2000, 2000, 2000, 2000};
            psd.hDevMode = given.hDevMode, psd.hDevNames = given.hDevNames;
            chosen = ::PageSetupDlg(&psd);
            devModeBack = psd.hDevMode, devNamesBack = psd.hDevNames;
            EXPECT_EQ(psd.rtMargin.top, 2000);
        } else {
            PRINTDLG pd{};
            pd.lStructSize = sizeof pd;
            pd.Flags = c.kind == Print ? PD_RETURNDC | PD_NOSELECTION : PD_PRINTSETUP;
            pd.nMinPage = 1, pd.nMaxPage = 9, pd.nFromPage = 1, pd.nToPage = 1, pd.nCopies = 1;
            pd.hDevMode = given.hDevMode, pd.hDevNames = given.hDevNames;
            chosen = ::PrintDlg(&pd);
            devModeBack = pd.hDevMode, devNamesBack = pd.hDevNames;
            EXPECT_EQ(pd.hDC, nullptr);
            EXPECT_EQ(pd.nCopies, 1);
        }
        ASSERT_TRUE(hand.done()) << hand.log();
        EXPECT_FALSE(chosen);
        EXPECT_EQ(::CommDlgExtendedError(), 0u) << "Escape is no error";
        EXPECT_EQ(devModeBack, given.hDevMode);
        EXPECT_EQ(devNamesBack, given.hDevNames);
        EXPECT_EQ(bytes(given.hDevMode), devMode);
        EXPECT_EQ(bytes(given.hDevNames), devNames);
    }
    ::GlobalFree(given.hDevMode);
    ::GlobalFree(given.hDevNames);
}

}  // namespace
