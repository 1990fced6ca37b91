// The print dialogs on a real display, each confirmed by a real key press,
// on queues of a print service of the test's own: the printer set-up, the
// print dialog and the page set-up hand back the queue's own paper, and the
// job goes out on it. Run by the display test paper_dialogs_display; skipped
// offscreen, where the dialogs are not shown.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "owl/printer.h"
#include "test_app.h"
#include "testkit/print_service.h"
#include "testkit/window_input.h"
#include "win32/window_testing.h"

using namespace owltest;

namespace {

int Px(int points) { return points * 300 / 72; }

// A process that waits for the next window to show, then for it to have
// the keyboard, and presses Return there (through the X server's test
// input, as a keyboard would); started before the dialog opens.
class ReturnPresser {
public:
    ReturnPresser() {
        int ready[2];
        if (::pipe(ready) != 0) return;
        const char* lib = std::getenv("DISPLAY_TEST_LIB");
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            ::dup2(ready[1], 3);
            const std::string parent = std::to_string(::getppid());
            const std::string script = std::string(". '") + (lib ? lib : "") + "'\n" +
                                       // The test is the program here; it is never ended by this.
                                       "display_alive() { kill -0 " + parent + " 2>/dev/null || fail 'the test ended'; }\n" +
                                       "before=$(display_windows)\n"
                                       "echo ready >&3; exec 3>&-\n"
                                       "w=$(display_new_window \"$before\" 60)\n"
                                       "display_focus \"$w\" 60\n"
                                       "xdotool key Return\n";
            ::execl("/bin/bash", "bash", "-c", script.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(ready[1]);
        char c;
        ready_ = pid_ > 0 && ::read(ready[0], &c, 1) == 1;
        ::close(ready[0]);
    }
    bool ready() const { return ready_; }
    // Whether it found the window and pressed the key.
    bool pressed() {
        int status = 0;
        if (pid_ <= 0 || ::waitpid(pid_, &status, 0) != pid_) return false;
        pid_ = -1;
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    ~ReturnPresser() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }

private:
    pid_t pid_ = -1;
    bool ready_ = false;
};

// A page with a bar across its top.
class Bar : public TPrintout {
public:
    Bar() : TPrintout("Balken") {}
    void PrintPage(int, TRect&, uint) override {
        TBrush black(TColor(0, 0, 0));
        DC->FillRect(TRect(0, 0, PageSize.cx, 30), black);
    }
};

struct PaperCase {
    const testkit::QueuePaper* paper;
    short form;  // what the dialogs hand back: a DMPAPER_ value, or DMPAPER_USER with the size
    SIZE size;
};

TEST(PaperDialogsOnScreen, EachDialogConfirmedHandsBackTheQueuesPaperAndTheJobHasIt) {
    if (!std::getenv("DISPLAY_TEST_LIB")) GTEST_SKIP() << "runs on a real display (paper_dialogs_display)";
    testkit::PrivateCups cups;
    if (!cups.ready()) GTEST_SKIP() << "no private print service: " << cups.why();
    const PaperCase cases[] = {
        {&testkit::kB5Paper, DMPAPER_B5, {1820, 2570}},
        {&testkit::kIsoB5Paper, DMPAPER_USER, {1760, 2500}},
        {&testkit::kExecutivePaper, DMPAPER_EXECUTIVE, {1842, 2667}},
        {&testkit::kTabloidPaper, DMPAPER_TABLOID, {2794, 4318}},
        {&testkit::kCustomPaper, DMPAPER_USER, {1411, 1976}},
    };
    for (const PaperCase& c : cases)
        ASSERT_TRUE(cups.add_queue(std::string("Rand") + c.paper->name, cups.folder() + "out/" + c.paper->name + ".pdf",
                                   *c.paper))
            << cups.error_log();
    std::unique_ptr<TTestApp> app(MakeApp());
    for (const PaperCase& c : cases) {
        const std::string queue = std::string("Rand") + c.paper->name;
        SCOPED_TRACE(queue);
        cups.set_user_default(queue);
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
            ReturnPresser presser;
            ASSERT_TRUE(presser.ready());
            printer.Setup(app->Frame);
            ASSERT_TRUE(presser.pressed()) << "the set-up dialog was not confirmed";
        }
        expectPaper("after the set-up");

        // The page set-up, confirmed as it opened.
        {
            ReturnPresser presser;
            ASSERT_TRUE(presser.ready());
            PAGESETUPDLG psd{};
            psd.lStructSize = sizeof psd;
            psd.hDevMode = printer.GetSetup().MakeDevModeBlock();
            psd.hDevNames = printer.GetSetup().MakeDevNamesBlock();
            ASSERT_TRUE(::PageSetupDlg(&psd));
            ASSERT_TRUE(presser.pressed()) << "the page set-up was not confirmed";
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
            ReturnPresser presser;
            ASSERT_TRUE(presser.ready());
            Bar bar;
            ASSERT_TRUE(printer.Print(app->Frame, bar, true)) << printer.Error;
            ASSERT_TRUE(presser.pressed()) << "the print dialog was not confirmed";
        }
        expectPaper("after printing");
        ASSERT_TRUE(cups.wait_idle()) << cups.error_log();
        EXPECT_EQ(cups.last_job_media(), c.paper->name);
        const testkit::PaperPage page = testkit::read_paper(cups.folder() + "out/" + c.paper->name + ".pdf");
        ASSERT_TRUE(page.ok) << cups.error_log();
        EXPECT_NEAR(page.width, Px(c.paper->width), 2);
        EXPECT_NEAR(page.height, Px(c.paper->height), 2);
        EXPECT_NEAR(page.left, Px(c.paper->left), 2);
        EXPECT_NEAR(page.top, Px(c.paper->top), 2);
        EXPECT_NEAR(page.right, Px(c.paper->width - c.paper->right), 3);
    }
    cups.set_user_default("");
}

}  // namespace
