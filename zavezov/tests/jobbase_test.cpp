// The job interpreter on a job window over the test host: colour system,
// logic, range, filters, text, fonts, drawing and nested jobs.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "dialoge/cmids.h"
#include "dialoge/drawtool.h"
#include "dialoge/jobbase.h"
#include "dialoge/maltool.h"
#include "dialoge/testjob.h"
#include "dialoge/trafotool.h"
#include "farben/farben.h"
#include "host.h"
#include "ostrel/ostrel.h"
#include "owl/gadget.h"
#include "toolrig.h"
#include "owl/dib.h"
#include "owl/edit.h"
#include "owl/gdiobjec.h"
#include "testkit/clock.h"
#include "testkit/prompts.h"
#include "testkit/window_input.h"
#include "win32/memory.h"
#include "win32/window.h"

using namespace dhost;

namespace {

// A tool that only counts what reaches it.
class TNullTool : public TDrawTool {
public:
    TNullTool() : TDrawTool("Null") {}
    // Returning true reports a started drag, so a press in a job line (`M D`) with this tool can
    // succeed without any drawing surface being touched.
    bool begin(TWindow*, TPoint&, TBaseState*) override { return true; }
    void commit() override {}
};

// One request the job made to the recording factory: its two key letters and how many values came
// with them. The values themselves are not kept.
struct TFactoryCall {
    char k1, k2;
    int n;
};

// The shared ground of the tests: a panel with a uniform grey 40 x 30 picture, a job window
// installed as its tool, and a recorder for the message boxes. Tests feed it single lines through
// Line or whole texts through Run, then read the job's fields, the panel's pictures and the
// recorded boxes.
class JobFixture : public ::testing::Test {
protected:
    // The order matters. The picture and the view's size must be there before GetWorkDib, which
    // gives null without them, and the job window must exist before its working picture can be
    // set. A mask of 7 is the starting point the filter and colour tests rely on; a mask of 0
    // makes `F` and `R` fail.
    void SetUp() override {
        host = std::make_unique<THost>();
        host->SetPicture(solid_dib(40, 30, 100, 100, 100));
        host->View->SetClientSize(200, 150);
        program.Bind(host->Params);
        std::filesystem::copy(DIALOGE_TEST_DATA "/Jobs", program.Folder + "/Jobs",
                              std::filesystem::copy_options::recursive);
        job = new TTestJob(host->Panel);
        host->Panel->InstallTool(job);
        // The job owns this copy. A test that puts another picture in its place deletes the old
        // one first, and a test that calls SetPicture later must also remake it or the job goes on
        // working from the former picture.
        job->WorkDib = job->GetWorkDib();
        host->Params.ComponentMask = 7;
        prompts.allow_unscripted();
    }
    void TearDown() override {
        // The host goes first, then whatever windows are still open. `job` is a plain pointer into
        // the host's window tree and is not deleted here.
        host.reset();
        testkit::close_all_windows();
    }
    bool Line(const char* text, int number = 1) {
        // do_zeile takes a writable buffer, and a string literal must not be written to, so the
        // line is handed over as a local copy that ends with the call.
        std::string copy = text;
        return job->do_zeile(copy.data(), number);
    }
    // Runs a whole text as a loaded job.
    void Run(const std::string& text) { run_job(*job, text); }
    void UseRecordingFactory() {
        job->ToolFactory = [this](TJobBase&, char k1, char k2, int n, const int*) {
            // Recorded before the cases split, so refused and empty requests are counted too.
            calls.push_back({k1, k2, n});
            SJobTool t;
            if (k1 == 'O' && k2 != 'R' && k2 != 'C' && k2 != 'P') return t;
            if (k1 == 'Z') {
                t.Known = false;
                return t;
            }
            t.Tool = new TNullTool;
            t.State = new TMalState;
            return t;
        };
    }
    // True when a stop box with the job-error caption for exactly this line number was shown.
    // Tests pass Line a number of their own, such as 4, so that the box can be told from one of
    // another line.
    bool HasJobError(int number) const {
        const std::string caption = "Job-Fehler in Zeile " + std::to_string(number);
        for (const auto& r : prompts.record())
            if (r.caption == caption && (r.flags & MB_ICONSTOP)) return true;
        return false;
    }
    std::vector<std::string> Texts() const { return prompts.texts(); }
    // After EndDC: every drawing object freed, the flags clear, the working picture kept.
    void ExpectDrawingEnded(const TGdiCounts& before) const {
        EXPECT_EQ(job->Tool, nullptr);
        EXPECT_EQ(job->State, nullptr);
        EXPECT_EQ(job->ZielDib, nullptr);
        EXPECT_EQ(job->OriZielDib, nullptr);
        EXPECT_EQ(job->ScreenDC, nullptr);
        EXPECT_EQ(job->ZielDC, nullptr);
        EXPECT_EQ(job->ButtonDown, 0);
        EXPECT_EQ(job->StartDrawing, 0);
        EXPECT_EQ(job->Transfer, 0);
        EXPECT_NE(job->WorkDib, nullptr);
        // Constructing TGdiCounts takes the count of live drawing objects at this moment. `before`
        // must therefore be taken before the first `S D`, and nothing else may make or free such
        // objects in between, or the comparison fails without a leak.
        EXPECT_EQ(TGdiCounts(), before);
    }
    // The colour farben's alter gives a grey (100, 100, 100) pixel.
    COLORREF Altered(int a) const {
        // The expected colour is computed with the panel's own colour system instead of being
        // written down as a number. The mask is fixed at 7, so it matches a job's `A` line while
        // ComponentMask is 7, and one pixel is enough since the tests' starting picture is
        // uniform.
        std::unique_ptr<TDib> grey(solid_dib(1, 1, 100, 100, 100));
        std::unique_ptr<TDib> made(host->Panel->System->alter(grey.get(), 7, a));
        return dib_pixel(made.get(), 0, 0);
    }

    testkit::VirtualClock clock;
    testkit::ScriptedPrompts prompts;
    TTempProgram program;
    std::unique_ptr<THost> host;
    // Not owned. It is valid as long as the host it was installed in, so a test that makes a new
    // host must also make a new job window.
    TTestJob* job = nullptr;
    std::vector<TFactoryCall> calls;
};

// ---- colour system and logic ---------------------------------------------------------

struct SystemCase {
    const char* line;
    bool ok;
    // ComponentMask after the line. Each case starts from 5, so 5 here means the line left the
    // mask alone.
    int mask;
    std::vector<uint> panel;  // ids the panel received
    const char* box;          // the one box shown, or null
};

TEST_F(JobFixture, ColourSystemAndLogicCommands) {
    // The value in brackets ends up as its low three bits: 9 is binary 1001 and gives mask 1. A
    // value of 0 or none at all is refused before mask or panel are touched. `C L` without a
    // letter falls back to copy, while a bare `C` is shorter than two characters and is skipped
    // with success.
    const SystemCase cases[] = {
        {"C S R(9)", true, 1, {CM_SYSTEM_RGB}, nullptr},
        {"C S HSV(7)", true, 7, {CM_SYSTEM_HSV}, nullptr},
        {"C S HEG(7)", true, 7, {CM_SYSTEM_HEG}, nullptr},
        {"C S G(7)", true, 7, {CM_SYSTEM_RGB}, nullptr},
        {"C S W(1)", true, 1, {CM_SYSTEM_GBG}, nullptr},
        {"C S Y(2)", true, 2, {CM_SYSTEM_YCC}, nullptr},
        {"C S(0)", false, 5, {}, "Kein Wert"},
        {"C S", false, 5, {}, "Kein Wert"},
        {"C L X", true, 5, {CM_LOGIC_XOR}, nullptr},
        {"C L A", true, 5, {CM_LOGIC_AND}, nullptr},
        {"C L", true, 5, {CM_LOGIC_COPY}, nullptr},
        {"C", true, 5, {}, nullptr},
    };
    for (const SystemCase& c : cases) {
        SCOPED_TRACE(c.line);
        // 5 differs from every mask the successful lines set (1, 2 and 7), so a line that wrongly
        // wrote or wrongly kept the mask shows up.
        host->Params.ComponentMask = 5;
        host->Panel->Log.Clear();
        prompts.clear();
        EXPECT_EQ(Line(c.line), c.ok);
        EXPECT_EQ(host->Params.ComponentMask, c.mask);
        EXPECT_EQ(host->Panel->Log.Ids, c.panel);
        // The whole list is compared, not just its first entry. A failing `C S` therefore shows
        // its own box and no job-error box after it.
        if (c.box) EXPECT_EQ(Texts(), std::vector<std::string>{c.box});
        else EXPECT_TRUE(Texts().empty());
    }
}

TEST_F(JobFixture, WorkerMarkChangesTheMaskAndSendsNothing) {
    job->WorkerMark = 1;
    host->Panel->Log.Clear();
    // The same line sends CM_SYSTEM_RGB when WorkerMark is clear; here the new mask is its one
    // visible effect.
    EXPECT_TRUE(Line("C S R(9)"));
    EXPECT_EQ(host->Params.ComponentMask, 1);
    EXPECT_TRUE(host->Panel->Log.Ids.empty());
    // No job-error box on such a window.
    EXPECT_FALSE(Line("E X", 4));
    EXPECT_FALSE(HasJobError(4));
}

TEST_F(JobFixture, ButtonDownRefusesColourCommands) {
    // The flags are set by hand, without `S D`, so there is neither tool nor state when the line
    // is refused. Colour commands must not change the system under a running drag.
    job->ButtonDown = 1;
    job->Transfer = 1;
    EXPECT_FALSE(Line("C S R(9)", 2));
    EXPECT_TRUE(HasJobError(2));
}

TEST_F(JobFixture, MissingPicturesAndSystemStopWithoutJobError) {
    // The line needs both a colour system and a working picture. Either one missing stops it with
    // a single box that names the cause, and the exact list comparison shows that no job-error box
    // follows.
    host->Panel->System = nullptr;
    EXPECT_FALSE(Line("A(10)"));
    EXPECT_EQ(Texts(), std::vector<std::string>{"Kein Farbsystem aktiv"});
    delete job->WorkDib;
    job->WorkDib = nullptr;
    prompts.clear();
    // Both the system and the working picture are missing now, and the box names the picture: that
    // check comes before the one for the colour system.
    EXPECT_FALSE(Line("A(10)"));
    EXPECT_EQ(Texts(), std::vector<std::string>{"Kein Ausgangsbild"});
    // Lines shorter than two characters are skipped before the checks; the
    // take-over "T" is a whole command and is checked.
    prompts.clear();
    EXPECT_TRUE(Line("A"));
    EXPECT_TRUE(Line("V"));
    EXPECT_TRUE(Texts().empty());
    EXPECT_FALSE(Line("T"));
    EXPECT_EQ(Texts(), std::vector<std::string>{"Kein Ausgangsbild"});
}

// ---- range window --------------------------------------------------------------------

TEST_F(JobFixture, RangeCommands) {
    // The range window is asked for before the missing value is noticed. The line fails, yet the
    // window it opened stays and serves the lines below.
    EXPECT_FALSE(Line("L()", 3));
    EXPECT_TRUE(host->Panel->Log.Has(CM_OPEN_RANGE_LIMITS));
    EXPECT_TRUE(HasJobError(3));
    auto* frame = dynamic_cast<TRangeFrameStub*>(host->Panel->RangeWindow);
    ASSERT_NE(frame, nullptr);

    prompts.clear();
    // The value must be a single one of the bits 1, 2 and 4. 3 is 1 + 2 and is refused, as is 0
    // below. The value's own box is the only one; no job-error box comes with it.
    EXPECT_FALSE(Line("L V R(3)"));
    EXPECT_EQ(Texts(), std::vector<std::string>{"Falscher Wert: nur 1,2 und 4 erlaubt"});
    EXPECT_FALSE(Line("L V R(0)"));

    // With a range window open, the colour system command goes to the window's client and the mask
    // is stored there, not in the host's parameters.
    EXPECT_TRUE(Line("L V HS(2)"));
    EXPECT_EQ(frame->Client->Mask, 2);
    EXPECT_TRUE(frame->Client->Log.Has(CM_SYSTEM_HSV));
    EXPECT_EQ(frame->Owner, host->Panel);

    // Both limits are needed: the pair (10,100) sets low and high and sends CM_RANGE_SET, while a
    // single value fails.
    EXPECT_TRUE(Line("L R(10,100)"));
    EXPECT_EQ(frame->Client->Low, 10);
    EXPECT_EQ(frame->Client->High, 100);
    EXPECT_TRUE(frame->Client->Log.Has(CM_RANGE_SET));
    EXPECT_FALSE(Line("L R(10)"));

    host->Panel->Log.Clear();
    // Closing clears the panel's pointer to the window, so `frame` is not read after this line.
    EXPECT_TRUE(Line("L C"));
    EXPECT_TRUE(host->Panel->Log.Has(CM_RANGE_CLOSED));
    EXPECT_EQ(host->Panel->RangeWindow, nullptr);
}

TEST_F(JobFixture, RangeCommandsFailWhenNoRangeWindowOpens) {
    host->Panel->OpensRangeWindow = false;
    // 7 and 8 are marks that differ from the 10 and 100 in the line. If the job wrote through the
    // record's pointers without an open window, they would change.
    int low = 7, high = 8;
    host->Panel->Record.RangeLowPtr = &low;
    host->Panel->Record.RangeHighPtr = &high;
    EXPECT_FALSE(Line("L R(10,100)", 2));
    EXPECT_TRUE(HasJobError(2));
    EXPECT_EQ(low, 7);
    EXPECT_EQ(high, 8);
    // The record points at two locals of this test, and the host outlives them until TearDown, so
    // the pointers are taken back here.
    host->Panel->Record.RangeLowPtr = host->Panel->Record.RangeHighPtr = nullptr;
}

// ---- filters and colour operations ---------------------------------------------------

struct FilterCase {
    const char* line;
    int mask;
    bool ok;
    // Only the first box is compared, because a failing line may add a job-error box after its
    // own; that one is covered by jobError.
    const char* box;  // first box, or null
    bool jobError;
};

TEST_F(JobFixture, FilterAndRankFilterChecks) {
    // An `R` line holds nine cells, then threshold, rank and mask, twelve values in all. The rank
    // counts from 0 and must be below the number of set cells: rank 4 passes with nine ones, rank
    // 9 of nine fails, and rank 4 fails with four ones. Mask 5 is 1 + 4, two bits, and is refused
    // with its own box but no job error.
    const FilterCase cases[] = {
        {"F(1,2,3,4)", 7, true, nullptr, false},
        {"F(1,1,1,1,0,4,0)", 7, true, nullptr, false},
        {"F(1,2,3)", 7, false, "Falsche Filtergröße", true},
        {"F(1,2,3,4)", 0, false, "keine Farbsystemparameter gesetzt", true},
        {"R(1,1,1,1,1,1,1,1,1,0,4,1)", 7, true, nullptr, false},
        {"R(1,1,1,1,1,1,1,1,1,0,9,1)", 7, false, "Falscher Rang", true},
        {"R(1,1,1,1,0,0,0,0,0,0,4,1)", 7, false, "Falscher Rang", true},
        {"R(1,1,1,1,1,1,1,1,1,0,4,5)", 7, false, "Falscher Wert: nur 1,2 und 4 erlaubt", false},
        {"R(1,1,1,1,0,4,1)", 7, false, "Falsche Filtergröße", true},
        {"R(1,1,1,1,1,1,1,1,1,0,4,1)", 0, false, "keine Farbsystemparameter gesetzt", true},
    };
    for (const FilterCase& c : cases) {
        SCOPED_TRACE(std::string(c.line) + " mask " + std::to_string(c.mask));
        host->Params.ComponentMask = c.mask;
        prompts.clear();
        EXPECT_EQ(Line(c.line, 6), c.ok);
        const auto texts = Texts();
        if (c.box) {
            ASSERT_FALSE(texts.empty());
            EXPECT_EQ(texts.front(), c.box);
        } else {
            EXPECT_TRUE(texts.empty());
        }
        EXPECT_EQ(HasJobError(6), c.jobError);
    }
}

TEST_F(JobFixture, RankThresholdTakesTheLowFourBits) {
    // A pattern is needed here: on the uniform grey a rank filter could give the same pixels for
    // any threshold, and the comparison would prove nothing.
    host->SetPicture(pattern_dib(40, 30));
    delete job->WorkDib;
    job->WorkDib = job->GetWorkDib();
    std::unique_ptr<TDib> base(new TDib(*job->WorkDib));
    ASSERT_TRUE(Line("R(1,1,1,1,1,1,1,1,1,4,4,1)"));
    std::unique_ptr<TDib> with4(new TDib(*host->Panel->Shown));
    // The first line changed both the working and the shown picture. Both go back to the starting
    // pixels so that the second line works from the same input.
    dib_to_dib_copy(job->WorkDib, base.get());
    dib_to_dib_copy(host->Panel->Shown, base.get());
    // 20 is binary 10100, and its low four bits are 0100, which is 4. The line must therefore give
    // the same picture as the one with threshold 4.
    ASSERT_TRUE(Line("R(1,1,1,1,1,1,1,1,1,20,4,1)"));
    EXPECT_TRUE(same_pixels(with4.get(), host->Panel->Shown));
}

TEST_F(JobFixture, AlterAndGammaTakeOneValue) {
    EXPECT_TRUE(Line("A(10) G(5)"));  // key A G: an A command with 10
    // Guards the two checks below: if altering by 10 left the grey as it was, they would pass even
    // when the line did nothing.
    EXPECT_NE(Altered(10), RGB(100, 100, 100));
    EXPECT_EQ(dib_pixel(host->Panel->Shown, 3, 3), Altered(10));
    EXPECT_EQ(dib_pixel(job->WorkDib, 3, 3), Altered(10));
    // The values from here to `V X(4)` lie outside what their commands accept. Each line must
    // fail, and must leave the pictures as `A(10)` made them.
    EXPECT_FALSE(Line("A(300)", 2));
    EXPECT_TRUE(HasJobError(2));
    EXPECT_FALSE(Line("G(81)", 3));
    EXPECT_FALSE(Line("S V(256)", 4));
    EXPECT_FALSE(Line("V D(0)", 5));
    EXPECT_FALSE(Line("V X(4)", 6));
    EXPECT_TRUE(Line("S V(20)"));
    std::unique_ptr<TDib> grey(solid_dib(1, 1, 1, 2, 3));
    // The one-pixel source has another colour than the working picture, so equal results also show
    // that with mask 7 the set value does not depend on the colour that was there.
    std::unique_ptr<TDib> set(host->Panel->System->set(grey.get(), 7, 20));
    EXPECT_EQ(dib_pixel(job->WorkDib, 3, 3), dib_pixel(set.get(), 0, 0));
    // Nothing of the failed lines reached the pictures.
    EXPECT_EQ(dib_pixel(host->Panel->Picture, 3, 3), RGB(100, 100, 100));
}

TEST_F(JobFixture, FailingLineKeepsThePicturesAndSettings) {
    ASSERT_TRUE(Line("A(10)"));
    // Copies, not pointers: results are written into the existing picture objects, so a kept
    // pointer would compare a picture with itself.
    std::unique_ptr<TDib> shown(new TDib(*host->Panel->Shown));
    std::unique_ptr<TDib> work(new TDib(*job->WorkDib));
    EXPECT_FALSE(Line("F(1,2,3)", 2));
    EXPECT_TRUE(same_pixels(shown.get(), host->Panel->Shown));
    EXPECT_TRUE(same_pixels(work.get(), job->WorkDib));
    EXPECT_EQ(host->Params.ComponentMask, 7);
}

// ---- text, fonts and waiting ---------------------------------------------------------

std::string edit_text(TEdit* edit) {
    // Zeroed, so the result is an empty string even if the edit delivers nothing. The texts used
    // here are far shorter than the buffer.
    char buffer[64] = {};
    edit->GetText(buffer, sizeof buffer);
    return buffer;
}

TEST_F(JobFixture, TextIntoTheHiddenEdit) {
    ASSERT_NE(job->TextEdit, nullptr);
    // The edit starts with a single blank, not empty.
    EXPECT_EQ(edit_text(job->TextEdit), " ");
    EXPECT_FALSE(job->TextEdit->IsWindowVisible());
    EXPECT_TRUE(Line("S T(\"Hallo\")"));
    EXPECT_EQ(edit_text(job->TextEdit), "Hallo");
    // Text without quotation marks is no failure: the line succeeds and the edit keeps what it
    // had. A missing closing mark or a missing bracket does fail the line.
    EXPECT_TRUE(Line("S T(Welt)"));
    EXPECT_EQ(edit_text(job->TextEdit), "Hallo");
    EXPECT_FALSE(Line("S T(\"Welt", 2));
    EXPECT_EQ(Texts().front(), "abschliessendes Anführungszeichen fehlt");
    EXPECT_TRUE(HasJobError(2));
    prompts.clear();
    EXPECT_FALSE(Line("S T \"x\""));
    EXPECT_EQ(Texts().front(), "Klammer fehlt");
}

TEST_F(JobFixture, FontCommands) {
    TFont* before = host->Params.Font;
    // The capital A of the face name becomes the third key letter, so the line is read as the
    // angle command `S F A`. That takes one value, and with three the line succeeds without
    // changing the font.
    EXPECT_TRUE(Line("S F(\"Arial\",20,10)"));  // key S F A with three values
    EXPECT_EQ(host->Params.Font, before);
    EXPECT_TRUE(Line("S F(\"Courier\",20,10)"));  // not TrueType: not taken
    EXPECT_EQ(host->Params.Font, before);
    EXPECT_TRUE(Texts().empty());
    EXPECT_TRUE(Line("S F(\"DejaVu Sans\")"));
    ASSERT_NE(host->Params.Font, nullptr);
    LOGFONT lf{};
    ASSERT_TRUE(host->Params.Font->GetObject(lf));
    EXPECT_STREQ(lf.lfFaceName, "DejaVu Sans");
    EXPECT_EQ(lf.lfWeight, 400);
    // The angle is kept in whole degrees in the parameters, while LOGFONT counts tenths of a
    // degree: 45 becomes 450. Escapement and orientation get the same value, so the letters turn
    // with the line.
    EXPECT_TRUE(Line("S F A(45)"));
    EXPECT_EQ(host->Params.TextAngle, 45);
    ASSERT_TRUE(host->Params.Font->GetObject(lf));
    EXPECT_EQ(lf.lfEscapement, 450);
    EXPECT_EQ(lf.lfOrientation, 450);
    EXPECT_FALSE(Line("S F(DejaVu)", 2));
    EXPECT_EQ(Texts().front(), "Anführungszeichen fehlt");
    // A face longer than the field is cut to 31 characters.
    EXPECT_TRUE(Line("S F(\"DejaVu Sans Mono Extra Long Face Name\",12,0)"));
    ASSERT_TRUE(host->Params.Font->GetObject(lf));
    EXPECT_EQ(std::strlen(lf.lfFaceName), 31u);
}

TEST_F(JobFixture, WaitOnTheLayersClock) {
    EXPECT_TRUE(Line("W"));
    EXPECT_EQ(clock.slept_ms(), 0u);
    // 200 comes to 72000 ms, that is 360 ms for each unit of the value. The 200 ms above that
    // leave room for the last step of the wait, and a `W` without a value sleeps nothing.
    EXPECT_TRUE(Line("W(200)"));
    EXPECT_GE(clock.slept_ms(), 72000u);
    EXPECT_LT(clock.slept_ms(), 72200u);
}

// ---- drawing -------------------------------------------------------------------------

TEST_F(JobFixture, DrawCommandsWithTheRecordingFactory) {
    UseRecordingFactory();
    // A drawing command before `S D` is refused with its own box and a job error, and the factory
    // is not asked.
    EXPECT_FALSE(Line("D L(3)", 2));
    const auto first = prompts.record().front();
    EXPECT_EQ(first.text, "Malen mit StartDrawing starten");
    EXPECT_EQ(first.caption, "Fehler");
    EXPECT_TRUE(HasJobError(2));

    ASSERT_TRUE(Line("S D"));
    ASSERT_TRUE(Line("D L(3)"));
    TDrawTool* tool = job->Tool;
    ASSERT_NE(tool, nullptr);
    // The factory's empty but known answer means "no new tool": the line succeeds and the tool of
    // `D L(3)` stays in place.
    EXPECT_TRUE(Line("D O X(3)"));
    EXPECT_EQ(job->Tool, tool);
    EXPECT_FALSE(Line("D Z", 3));
    EXPECT_TRUE(HasJobError(3));
    EXPECT_EQ(job->Tool, nullptr);  // the failed line ended the drawing
    // Three requests from four `D` lines: the first one failed before reaching the factory.
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].k1, 'L');
    EXPECT_EQ(calls[0].n, 1);
    EXPECT_EQ(calls[1].k1, 'O');
    EXPECT_EQ(calls[1].k2, 'X');
}

TEST_F(JobFixture, MoveCommandsNeedToolAndTarget) {
    UseRecordingFactory();
    // A failing line ends the drawing, so `S D` and the preparing lines are repeated before each
    // further check. The checks go through the preconditions of a press in turn: a tool, a target
    // picture, two coordinates, and no button already down.
    ASSERT_TRUE(Line("S D"));
    prompts.clear();
    EXPECT_FALSE(Line("M D(1,1)"));
    EXPECT_EQ(prompts.record().front().text, "Kein Zeichenwerkzeug gesetzt");
    EXPECT_EQ(prompts.record().front().caption, "JobFehler");
    ASSERT_TRUE(Line("S D"));
    ASSERT_TRUE(Line("D P(2)"));
    prompts.clear();
    EXPECT_FALSE(Line("M D(1,1)"));
    EXPECT_EQ(prompts.record().front().text, "Keine Bearbeitungsfunktion aufgerufen");
    ASSERT_TRUE(Line("S D"));
    ASSERT_TRUE(Line("D P(2)"));
    // While a drawing is active, a colour operation does not change the shown picture directly;
    // its result becomes the target picture that the tool then paints from.
    ASSERT_TRUE(Line("A(10)"));
    EXPECT_NE(job->ZielDib, nullptr);
    EXPECT_FALSE(Line("M D(1)", 5));  // one value
    ASSERT_TRUE(Line("S D"));
    ASSERT_TRUE(Line("D P(2)"));
    ASSERT_TRUE(Line("A(10)"));
    EXPECT_TRUE(Line("M D(1,1)"));
    EXPECT_EQ(job->ButtonDown, 1);
    EXPECT_FALSE(Line("M D(1,1)", 6));  // already down
    ASSERT_TRUE(Line("S D"));
    ASSERT_TRUE(Line("D P(2)"));
    ASSERT_TRUE(Line("A(10)"));
    ASSERT_TRUE(Line("M D(1,1)"));
    // Five values do not make whole points, since moves take pairs of x and y.
    EXPECT_FALSE(Line("M M(0,0,10,0,0)", 7));
    EXPECT_TRUE(HasJobError(7));
}

TEST_F(JobFixture, PaintedRectangleTakenOver) {
    host->Edit->Log.Clear();
    host->View->Log.Clear();
    // `A(40)` prepares the paint picture, the `M` lines drag a filled rectangle from (2,2) to
    // (6,5) that shows it, and `T()` writes the result into the panel's picture. Without `T()` the
    // full picture would stay grey.
    Run("S D\r\nD F R(1)\r\nA(40)\r\nM D(2,2)\r\nM M(6,5)\r\nM U\r\nT()\r\n");
    // Any box in this run means a line failed; its text is reported so that the cause can be read
    // from the test's output.
    for (const auto& r : prompts.record()) ADD_FAILURE() << r.text << " / " << r.caption;
    const TDib* picture = host->Panel->Picture;
    int changed = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) {
            const COLORREF c = top_pixel(picture, x, y);
            // Right and bottom edges do not belong to the rectangle: x runs from 2 to 5 and y from
            // 2 to 4, 4 x 3 = 12 pixels, the count checked below.
            const bool inside = x >= 2 && x < 6 && y >= 2 && y < 5;
            if (c != RGB(100, 100, 100)) ++changed;
            EXPECT_EQ(c, inside ? Altered(40) : RGB(100, 100, 100)) << x << "," << y;
        }
    EXPECT_EQ(changed, 12);
    EXPECT_TRUE(host->Edit->Log.Has(CM_PICTURE_REPLACED));
    EXPECT_FALSE(host->View->Log.Has(CM_BEFORE_CHANGE));
    EXPECT_EQ(job->Tool, nullptr);  // the end of the run ended the drawing
}

// The text tool through a job: the hidden edit's text in the job's font,
// its glyphs showing the prepared paint picture, at the picture's scale.
TEST_F(JobFixture, TextToolWritesTheHiddenText) {
    struct TextCase {
        const char* name;
        int zoom;
        TSize picture;
        TPoint at;   // the glyphs' start in the picture
        int height;  // of the font there
    };
    // The job's script is the same in both cases. With a zoom shift of -1 the view shows half
    // size, so the point (5,30) and the font height 20 double to (10,60) and 40 in the full
    // picture.
    const TextCase cases[] = {
        {"normal view", 0, {120, 80}, {5, 30}, 20},
        {"reduced view: written at full size", -1, {240, 160}, {10, 60}, 40},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.name);
        prompts.clear();
        host->SetPicture(solid_dib(c.picture.cx, c.picture.cy, 100, 100, 100));
        delete host->Panel->Shown;
        host->Panel->Shown = solid_dib(120, 80, 100, 100, 100);
        host->Params.ZoomShift = c.zoom;
        // 0 stands for "no picture remembered", which makes the run take a new working picture
        // from the one just put in.
        job->ShownHandle = 0;
        // Taken before the run makes a font, so that font must be deleted at the end of the case
        // before the counts are compared.
        const TGdiCounts before;
        Run("S T(\"Hallo\")\r\nS F(\"DejaVu Sans\",20,0)\r\nS D\r\nD T\r\nA(40)\r\nM D(5,30)\r\nM U\r\nT()\r\n");
        for (const auto& r : prompts.record()) ADD_FAILURE() << r.text << " / " << r.caption;
        ASSERT_NE(host->Params.Font, nullptr);
        const int w = c.picture.cx, h = c.picture.cy;
        // The expected glyphs are drawn apart from the tool, at full picture size. Each pixel must
        // then be either the altered colour or the untouched grey; a smoothed edge would fail.
        const auto glyphs = text_glyphs(*host->Params.Font, c.height, {"Hallo"}, w, h, c.at);
        int inked = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                ASSERT_EQ(top_pixel(host->Panel->Picture, x, y), glyphs[y][x] ? Altered(40) : RGB(100, 100, 100))
                    << x << "," << y;
                inked += glyphs[y][x];
            }
        // Without this, an empty set of glyphs together with an untouched picture would pass every
        // pixel check.
        EXPECT_GT(inked, 20);
        EXPECT_TRUE(host->Edit->Log.Has(CM_PICTURE_REPLACED));
        EXPECT_EQ(job->Tool, nullptr);
        EXPECT_EQ(::GetCapture(), nullptr);
        delete host->Params.Font;  // made by the job
        host->Params.Font = nullptr;
        EXPECT_EQ(TGdiCounts(), before);
    }
}

// Closing gives the view back the standard arrow and ends a drawing in progress.
TEST_F(JobFixture, CanCloseResetsTheCursorAndEndsTheDrawing) {
    // Another cursor is set first, so that finding the arrow afterwards shows it was put back by
    // CanClose. The system's arrow is a shared object, which is why handles can be compared.
    host->View->SetCursor(nullptr, IDC_CROSS);
    const TGdiCounts before;
    ASSERT_TRUE(Line("S D"));
    ASSERT_TRUE(Line("D F R(1)"));
    ASSERT_TRUE(Line("A(40)"));
    ASSERT_TRUE(Line("M D(2,2)"));
    EXPECT_TRUE(job->CanClose());
    EXPECT_EQ(host->View->ClassCursor(), ::LoadCursor(nullptr, IDC_ARROW));
    ExpectDrawingEnded(before);
}

TEST_F(JobFixture, EndDrawingFreesEverything) {
    const TGdiCounts before;
    ASSERT_TRUE(Line("S D"));
    ASSERT_TRUE(Line("D F R(1)"));
    ASSERT_TRUE(Line("A(40)"));
    ASSERT_TRUE(Line("M D(2,2)"));
    ASSERT_TRUE(Line("M M(6,5)"));
    // The drag is still open here, with no `M U` before it: ending the drawing has to deal with a
    // pressed button as well as with the surfaces and pictures.
    EXPECT_TRUE(Line("E D"));
    ExpectDrawingEnded(before);
}

// ---- nested jobs ---------------------------------------------------------------------

TEST_F(JobFixture, SelfCallingJobStopsAtTheNestingLimit) {
    // The job file calls itself, so the depth grows until the 201st level is refused. The one box
    // recorded is for the limit: the levels that unwind add no job errors of their own.
    Run("J(\"self\")\r\nA(1)\r\n");
    const auto records = prompts.record();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].text, "Maximale Schachteltiefe erreicht: 201\nJob wird beendet");
    EXPECT_EQ(records[0].caption, "Rekursion");
    // The stop flag and the depth must be back at 0 after the unwinding, or the next text would be
    // freed without running.
    EXPECT_EQ(job->Stop, 0);
    EXPECT_EQ(job->Depth, 0);
    EXPECT_EQ(job->JobText, nullptr);
    // Every A line of every level was skipped.
    EXPECT_EQ(dib_pixel(host->Panel->Shown, 1, 1), RGB(100, 100, 100));
}

// A nested job whose file holds a NUL fails its line with a word; nothing of it runs.
TEST_F(JobFixture, ANestedJobWithANulFailsItsLine) {
    using namespace std::string_literals;
    const std::string path = program.Folder + "/Jobs/null.job";
    {
        // The block closes the file before the job opens it, and binary mode keeps the bytes as
        // they are written.
        std::ofstream out(path, std::ios::binary);
        // The `s` suffix keeps the length of the literal; as a plain C string it would end at the
        // NUL and only `A(5)` would be written. The character after `\0` must not be an octal
        // digit, or it would become part of the escape.
        out << "A(5)\0G(3)\r\n"s;
    }
    EXPECT_FALSE(Line("J(\"null\")", 4));
    const auto first = prompts.record().front();
    EXPECT_EQ(first.text, "Datei enthält ein Nullbyte und ist kein Jobtext.");
    EXPECT_EQ(first.caption, path);
    EXPECT_TRUE(first.flags & MB_ICONSTOP);
    EXPECT_TRUE(HasJobError(4));
    // The `A(5)` in front of the NUL is a valid command, so an unchanged grey shows that the text
    // is refused as a whole and not run up to the NUL.
    EXPECT_EQ(dib_pixel(host->Panel->Shown, 1, 1), RGB(100, 100, 100));
    EXPECT_EQ(job->JobText, nullptr);
}

TEST_F(JobFixture, NestedJobNamesAndFiles) {
    EXPECT_FALSE(Line("J(Blur)", 2));
    EXPECT_EQ(Texts().front(), "Anführungszeichen fehlt");
    prompts.clear();
    EXPECT_FALSE(Line("J \"x\"", 2));
    EXPECT_EQ(Texts().front(), "Klammer fehlt");
    prompts.clear();
    // The name is completed with the program's Jobs folder and the ending `.job`; the box's
    // caption shows the full path that was tried.
    EXPECT_FALSE(Line("J(\"nosuch\")", 3));
    const auto first = prompts.record().front();
    EXPECT_EQ(first.text, "Datei kann nicht gefunden.");
    EXPECT_EQ(first.caption, program.Folder + "/Jobs/nosuch.job");
    EXPECT_TRUE(first.flags & MB_ICONSTOP);
    EXPECT_TRUE(HasJobError(3));

    prompts.clear();
    EXPECT_TRUE(Line("J(\"Sub\\blur\")"));  // A(5) then G(3)
    EXPECT_TRUE(Texts().empty());
    EXPECT_NE(dib_pixel(host->Panel->Shown, 1, 1), RGB(100, 100, 100));
    EXPECT_EQ(job->JobText, nullptr);

    // The filters of a blur job could leave a uniform picture as it is, so a pattern is put in
    // before checking for a change.
    host->SetPicture(pattern_dib(40, 30));
    // Forgets the former picture, so that the next loaded text takes its working picture from the
    // pattern.
    job->ShownHandle = 0;
    std::unique_ptr<TDib> before(new TDib(*host->Panel->Shown));
    EXPECT_TRUE(Line("J(\"BLUR\")"));  // the file is blur.job
    EXPECT_TRUE(Texts().empty());
    EXPECT_FALSE(same_pixels(before.get(), host->Panel->Shown));
}

TEST_F(JobFixture, ShortTextsAreNotRun) {
    // A valid command, but a text of four characters without a line end is dropped: no text stays
    // loaded and the picture is untouched. Line would run the same command.
    Run("A(1)");
    EXPECT_EQ(job->JobText, nullptr);
    EXPECT_EQ(dib_pixel(host->Panel->Shown, 1, 1), RGB(100, 100, 100));
}

// ---- the whole-text run and the mouse ------------------------------------------------

TEST_F(JobFixture, NormalRunHidesThePointerAndCleansUp) {
    // ShowCursor returns the display count after the change, so counting up and subtracting 1
    // gives the count before it; the call with FALSE then restores it. The same pair reads the
    // count after the run.
    const int count = ::ShowCursor(TRUE) - 1;
    ::ShowCursor(FALSE);
    TTextGadget status;
    host->Params.StatusText = &status;
    Run("C S(7)\r\nA(10)\r\n");
    // The gadget is a local of this test, so the parameters must not keep pointing at it.
    host->Params.StatusText = nullptr;
    EXPECT_EQ(::ShowCursor(TRUE) - 1, count);
    ::ShowCursor(FALSE);
    EXPECT_STREQ(status.GetText(), "Job beendet");
    EXPECT_EQ(job->JobText, nullptr);
    EXPECT_EQ(job->TextLength, 0);
    EXPECT_EQ(dib_pixel(host->Panel->Shown, 1, 1), Altered(10));
}

// A picture operation that moves the mouse: the line G(d) moves it by d.
TEST_F(JobFixture, MouseMovedFarAsksBeforeTheNextLine) {
    struct MoveCase {
        int dx, dy;
        int answer;  // 0: no question
    };
    // Escape or the question's close button: the job goes on, as with No.
    const MoveCase cases[] = {
        {20, 0, 0}, {0, 20, 0}, {21, 0, IDYES}, {0, -21, IDYES}, {-21, 0, testkit::kDismissed},
    };
    for (const MoveCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.dx) + "," + std::to_string(c.dy));
        prompts.clear();
        ::SetCursorPos(100, 100);
        TTextGadget status;
        host->Params.StatusText = &status;
        bool moved = false;
        // The factory serves as a hook that runs in the middle of the `D O X` line. It moves the
        // pointer there, and the job compares positions before it takes the next line.
        job->ToolFactory = [&](TJobBase&, char, char, int, const int*) {
            // Once: after a No the new place is the reference.
            if (!moved) ::SetCursorPos(100 + c.dx, 100 + c.dy);
            moved = true;
            return SJobTool{};
        };
        if (c.answer) prompts.answer(c.answer);
        Run("S D\r\nD O X\r\nC S(7)\r\n");
        host->Params.StatusText = nullptr;
        if (c.answer) {
            ASSERT_EQ(prompts.count(), 1u);
            const auto r = prompts.last();
            EXPECT_EQ(r.text, "Die Maus wurde deutlich bewegt!\n \nWollen Sie den Job abbrechen?");
            EXPECT_EQ(r.caption, "Job-Meldung");
            EXPECT_EQ(r.flags, static_cast<UINT>(MB_YESNO | MB_ICONSTOP));
            // The status text tells the two endings apart: "Ja" breaks the job off, while a
            // dismissed question lets it run to its normal end.
            EXPECT_STREQ(status.GetText(), c.answer == IDYES ? "Job wurde beendet" : "Job beendet");
        } else {
            EXPECT_EQ(prompts.count(), 0u);
            for (const auto& r : prompts.record()) ADD_FAILURE() << r.text << " / " << r.caption;
            EXPECT_STREQ(status.GetText(), "Job beendet");
        }
        EXPECT_EQ(job->JobText, nullptr);
        EXPECT_EQ(job->TextLength, 0);
    }
}

// Takes a way out while its box is open, as a close that waited in the
// queue comes while the box's loop runs; then answers "Nein".
class WayOutDuringTheBox final : public win32::PromptService {
public:
    // Takes the place of the current prompt service for its lifetime, so the fixture's recorder
    // sees none of the boxes shown meanwhile. The destructor puts the former one back, so such
    // objects must end in the reverse order of their making.
    explicit WayOutDuringTheBox(std::function<void()> way) : way_(std::move(way)) {
        previous_ = win32::set_prompt_service(this);
    }
    ~WayOutDuringTheBox() override { win32::set_prompt_service(previous_); }
    int message_box(HWND, const char* text, const char*, UINT) override {
        asked.emplace_back(text);
        way_();
        // Delivers what `way_` has just posted while the question still counts as open; without it
        // the message would be seen only after the answer.
        testkit::pump();
        return IDNO;
    }
    std::vector<std::string> asked;

private:
    std::function<void()> way_;
    win32::PromptService* previous_ = nullptr;
};

// A way out that comes while the job runs ends it after the line it came in,
// as the question's "Ja" does, and waits for the program's own loop.
TEST_F(JobFixture, AWayOutEndsTheJobAndWaits) {
    struct Case {
        const char* way;
        UINT msg;
        WPARAM wp;
        bool in_the_box;  // comes while the mouse question is open
    } cases[] = {
        {"the close box during a line", WM_SYSCOMMAND, SC_CLOSE, false},
        {"Beenden during a line", WM_COMMAND, CM_EXIT, false},
        {"a close message during a line", WM_CLOSE, 0, false},
        {"the close box during the question", WM_SYSCOMMAND, SC_CLOSE, true},
    };
    // Close messages go to the outermost window, as they would from its title bar or menu, not to
    // the job window itself.
    HWND top = job->GetHandle();
    while (::GetParent(top)) top = ::GetParent(top);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.way);
        ::SetCursorPos(100, 100);
        const int cursor = ::ShowCursor(TRUE) - 1;
        ::ShowCursor(FALSE);
        TTextGadget status;
        host->Params.StatusText = &status;
        int lines = 0;
        job->ToolFactory = [&](TJobBase&, char, char, int, const int*) {
            if (lines++ == 0) {
                // Moves the pointer by 50, past the limit of 20, so the question comes up and the
                // box itself posts the close. In the other cases the message is posted directly
                // and waits in the queue while the line finishes.
                if (c.in_the_box) ::SetCursorPos(150, 100);
                else ::PostMessage(top, c.msg, c.wp, 0);
            }
            return SJobTool{};
        };
        WayOutDuringTheBox box([&] { ::PostMessage(top, c.msg, c.wp, 0); });
        Run("S D\r\nD O X\r\nC S(7)\r\nD O X\r\n");
        host->Params.StatusText = nullptr;
        // Of the two `D O X` lines only the first reached the factory: the job ended after the
        // line in which the close came. In the last case this holds although the question was
        // answered with "Nein".
        EXPECT_EQ(lines, 1);
        EXPECT_EQ(box.asked.size(), c.in_the_box ? 1u : 0u);
        EXPECT_STREQ(status.GetText(), "Job wurde beendet");
        EXPECT_EQ(::ShowCursor(TRUE) - 1, cursor);
        ::ShowCursor(FALSE);
        // The close must not be carried out inside the run, since the job's own code is still on
        // the stack. The window is alive afterwards and the request is still pending for the
        // program's loop.
        EXPECT_TRUE(TWindow::IsAlive(job));
        EXPECT_TRUE(win32::close_requested(job->GetHandle(), CM_EXIT));
        MSG m;
        // Takes the pending close out of the queue, or it would end the next case's job at once.
        // The filter covers this one message and leaves others alone.
        while (::PeekMessage(&m, nullptr, c.msg, c.msg, PM_REMOVE)) {
        }
    }
}

TEST_F(JobFixture, NoGoesOnFromTheNewPosition) {
    ::SetCursorPos(100, 100);
    const int count = ::ShowCursor(TRUE) - 1;
    ::ShowCursor(FALSE);
    int moves = 0;
    job->ToolFactory = [&](TJobBase&, char, char, int, const int*) {
        // Moves the pointer on the first call and leaves it there. The second `D O X` would bring
        // another question if the job still measured from (100,100).
        if (moves++ == 0) ::SetCursorPos(150, 100);
        return SJobTool{};
    };
    prompts.answer(IDNO);
    Run("S D\r\nD O X\r\nE D\r\nA(10)\r\nS D\r\nD O X\r\nE D\r\nA(10)\r\n");
    EXPECT_EQ(prompts.count(), 1u);  // the second D stays at the new position
    // With both `A(10)` lines run, the grey has been altered twice. A single one would leave
    // exactly Altered(10), and none the starting grey.
    EXPECT_NE(dib_pixel(host->Panel->Shown, 1, 1), Altered(10));  // both A lines ran
    EXPECT_NE(dib_pixel(host->Panel->Shown, 1, 1), RGB(100, 100, 100));
    EXPECT_EQ(::ShowCursor(TRUE) - 1, count);
    ::ShowCursor(FALSE);
}

// ---- the job's pictures --------------------------------------------------------------

// An owned copy of a picture for comparing; null for null.
std::unique_ptr<TDib> Copy(const TDib* dib) { return std::unique_ptr<TDib>(dib ? new TDib(*dib) : nullptr); }

// Halves both sides `times` times: 40 x 32 becomes 20 x 16, then 10 x 8. small_dib_mix gives null
// when it cannot halve, and that is not caught here, so use it for sizes that can be halved that
// often.
std::unique_ptr<TDib> Halved(const TDib* dib, int times) {
    std::unique_ptr<TDib> out = Copy(dib);
    for (int i = 0; i < times; ++i) out.reset(small_dib_mix(out.get()));
    return out;
}

TEST_F(JobFixture, WorkingPictureByViewKind) {
    enum EExpect { Null, ShownPart, Whole, CutOut };
    struct WorkCase {
        const char* name;
        std::function<void(THost&)> setup;
        EExpect expect;
    };
    // Picture 40 x 30 with a pattern; in the normal and reduced views the
    // view is scrolled to (5, 3) of ranges (20, 15) and the shown picture is 20 x 15.
    auto scrolled = [](THost& h) {
        delete h.Panel->Shown;
        // A flat colour that GetWorkDib has to replace with the visible part of the picture. A
        // working picture copied without that refresh would fail the comparison with the pattern.
        h.Panel->Shown = solid_dib(20, 15, 9, 9, 9);
        h.View->SetScroll(5, 3, 20, 15);
    };
    const WorkCase cases[] = {
        {"no view", [](THost& h) { h.Panel->View = nullptr; }, Null},
        {"no shown picture", [](THost& h) { delete h.Panel->Shown; h.Panel->Shown = nullptr; }, Null},
        {"no picture", [](THost& h) { delete h.Panel->Picture; h.Panel->Picture = nullptr; }, Null},
        {"client without width", [](THost& h) { h.View->SetClientSize(0, 150); }, Null},
        {"client without height", [](THost& h) { h.View->SetClientSize(200, 0); }, Null},
        {"normal view", scrolled, ShownPart},
        {"stretched view", [](THost& h) { h.Params.ViewFlag = 1; }, Whole},
        {"reduced view", [&](THost& h) { scrolled(h); h.Params.ZoomShift = -1; }, CutOut},
    };
    for (const WorkCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases delete pictures or detach the view, so each one gets a new host and job window
        // instead of repairing the old ones.
        host = std::make_unique<THost>();
        host->SetPicture(pattern_dib(40, 30));
        host->View->SetClientSize(200, 150);
        job = new TTestJob(host->Panel);
        host->Panel->InstallTool(job);
        c.setup(*host);
        const std::unique_ptr<TDib> picture = Copy(host->Panel->Picture);
        // The caller owns what GetWorkDib returns. It must be a new object even when its pixels
        // equal the shown picture, or freeing it would also free the panel's.
        std::unique_ptr<TDib> work(job->GetWorkDib());
        if (c.expect == Null) {
            EXPECT_EQ(work, nullptr);
            continue;
        }
        ASSERT_NE(work, nullptr);
        EXPECT_NE(work.get(), host->Panel->Shown);
        EXPECT_NE(work.get(), host->Panel->Picture);
        int x0 = 0, row0 = 0, w = 40, h = 30;
        if (c.expect == ShownPart) {
            // Rows count from the bottom: the view's top row 3 of 15 is memory row 12.
            x0 = 5, row0 = 12, w = 20, h = 15;
            EXPECT_TRUE(same_pixels(work.get(), host->Panel->Shown));  // refreshed, then copied
        } else if (c.expect == CutOut) {
            x0 = 10, row0 = 24, w = 40, h = 30;  // (5, 12) << 1, the shown size << 1, cut to the picture
        }
        ASSERT_EQ(work->Width(), c.expect == CutOut ? 40 : w);
        ASSERT_EQ(work->Height(), c.expect == CutOut ? 30 : h);
        // Compares where the cut-out and the picture overlap. In the reduced view the cut-out
        // starts at (10, 24), so 30 columns and 6 rows are checked, though it is 40 x 30 in size.
        for (int row = 0; row < h && row0 + row < 30; ++row)
            for (int x = 0; x < w && x0 + x < 40; ++x)
                ASSERT_EQ(dib_pixel(work.get(), x, row), dib_pixel(picture.get(), x0 + x, row0 + row)) << x << "," << row;
    }
    job = nullptr;
}

// One table for both ways into the shown picture: SetDib(result) and SetSmallDib.
TEST_F(JobFixture, ResultsIntoTheShownAndWorkingPictures) {
    // What the shown picture must hold afterwards: its old pixels, the result as given, the result
    // halved twice, the result combined by logic mode or by range limits with the old working
    // picture, or the halved working picture.
    enum EShown { Unchanged, Result, HalvedTwice, Logic, Limited, WorkHalved };
    struct SetCase {
        const char* name;
        int viewFlag, zoom;
        TSize shown, work, result;  // result 0 x 0: SetSmallDib
        int logic;
        bool range, rawSet;
        EShown shownGets;
        bool workGets;
    };
    // A result counts only when width and height both equal the working picture's; otherwise
    // neither picture changes. If the shown picture is smaller, it gets the result halved down to
    // its width (40 to 20 to 10) while the working picture gets the full size.
    const SetCase cases[] = {
        {"plain", 0, 0, {40, 30}, {40, 30}, {40, 30}, 0, false, false, Result, true},
        {"logic mode", 0, 0, {40, 30}, {40, 30}, {40, 30}, 3, false, false, Logic, true},
        {"range window", 0, 0, {40, 30}, {40, 30}, {40, 30}, 0, true, false, Limited, true},
        {"raw set skips both", 0, 0, {40, 30}, {40, 30}, {40, 30}, 3, true, true, Result, true},
        {"stretched, four times as wide", 1, 0, {10, 8}, {40, 32}, {40, 32}, 0, false, false, HalvedTwice, true},
        {"reduced by two", 0, -2, {10, 8}, {40, 32}, {40, 32}, 0, false, false, HalvedTwice, true},
        {"same width, other height", 0, 0, {40, 30}, {40, 30}, {40, 20}, 0, false, false, Unchanged, false},
        {"same height, other width", 0, 0, {40, 30}, {40, 30}, {30, 30}, 0, false, false, Unchanged, false},
        {"small: halved to the shown width", 1, 0, {10, 8}, {40, 32}, {0, 0}, 0, false, false, WorkHalved, false},
        {"small: a failing halving keeps the last copy", 1, 0, {2, 2}, {8, 2}, {0, 0}, 0, false, false, WorkHalved,
         false},
    };
    for (const SetCase& c : cases) {
        SCOPED_TRACE(c.name);
        host->Params.ViewFlag = static_cast<unsigned char>(c.viewFlag);
        host->Params.ZoomShift = c.zoom;
        host->Params.LogicMode = c.logic;
        delete host->Panel->Shown;
        host->Panel->Shown = solid_dib(c.shown.cx, c.shown.cy, 100, 100, 100);
        delete job->WorkDib;
        job->WorkDib = solid_dib(c.work.cx, c.work.cy, 60, 120, 180);
        if (c.range) {
            host->Panel->EvCommand(CM_OPEN_RANGE_LIMITS, nullptr, 0);
            auto* frame = dynamic_cast<TRangeFrameStub*>(host->Panel->RangeWindow);
            ASSERT_NE(frame, nullptr);
            frame->Client->Mask = 7;
            frame->Client->Low = 50;
            frame->Client->High = 150;
        }
        job->RawSet = c.rawSet;
        const std::unique_ptr<TDib> shownBefore = Copy(host->Panel->Shown);
        const std::unique_ptr<TDib> workBefore = Copy(job->WorkDib);
        TDib* shownObject = host->Panel->Shown;
        // Works off pending paints, so that the update area found after SetDib can only come from
        // SetDib.
        testkit::pump();
        std::unique_ptr<TDib> result;
        if (c.result.cx) {
            result.reset(pattern_dib(c.result.cx, c.result.cy));
            // SetDib takes the picture over, so it gets a copy and `result` stays with the test
            // for comparing.
            job->SetDib(new TDib(*result));
        } else {
            job->SetSmallDib();
        }
        std::unique_ptr<TDib> expected;
        switch (c.shownGets) {
            case Unchanged: expected = Copy(shownBefore.get()); break;
            case Result: expected = Copy(result.get()); break;
            case HalvedTwice: expected = Halved(result.get(), 2); break;
            case Logic:
                // LogicCat changes its third argument in place, and the other operand is the
                // working picture as it was before the call, hence the copy taken above.
                expected = Copy(result.get());
                host->Panel->System->LogicCat(7, c.logic, expected.get(), workBefore.get());
                break;
            case Limited: {
                expected = Copy(result.get());
                auto* frame = dynamic_cast<TRangeFrameStub*>(host->Panel->RangeWindow);
                frame->Client->System->LimitCut(expected.get(), workBefore.get(), 7, 50, 150);
                break;
            }
            case WorkHalved: {
                expected = Copy(workBefore.get());
                // For the last case, 8 x 2 is halved to 4 x 1 and the next halving gives null, so
                // the 4 x 1 copy stays although it is wider than the shown picture was.
                while (expected->Width() > c.shown.cx)
                    if (TDib* half = small_dib_mix(expected.get())) expected.reset(half);
                    else break;
                break;
            }
        }
        ASSERT_NE(host->Panel->Shown, nullptr);
        EXPECT_TRUE(same_pixels(host->Panel->Shown, expected.get()));
        if (c.shownGets == WorkHalved) {
            EXPECT_NE(host->Panel->Shown, shownObject);  // a new picture
        } else {
            EXPECT_EQ(host->Panel->Shown, shownObject);  // written into
        }
        // The working picture takes the result as combined by logic and range.
        const TDib* combined = c.shownGets == Logic || c.shownGets == Limited ? expected.get() : result.get();
        EXPECT_TRUE(same_pixels(job->WorkDib, c.workGets ? combined : workBefore.get()));
        // The flag is used up by the result it applied to, so the next result is combined as
        // usual.
        EXPECT_EQ(job->RawSet, 0);
        if (c.result.cx) { EXPECT_TRUE(::GetUpdateRect(host->View->GetHandle(), nullptr, FALSE)); }
        if (c.range) {
            // The range window would go on limiting the results of the following cases if it
            // stayed open.
            host->Panel->RangeWindow->CloseWindow(0);
            host->Panel->RangeWindow = nullptr;
        }
    }
}

// The raw-set flag lasts for one result; a null result changes nothing and keeps it.
TEST_F(JobFixture, RawSetSkipsLogicOnce) {
    host->Params.LogicMode = 3;
    job->RawSet = 1;
    job->SetDib(nullptr);
    EXPECT_EQ(job->RawSet, 1);
    std::unique_ptr<TDib> result(pattern_dib(40, 30));
    job->SetDib(new TDib(*result));
    EXPECT_TRUE(same_pixels(host->Panel->Shown, result.get()));
    EXPECT_TRUE(same_pixels(job->WorkDib, result.get()));
    // The flag was used up by the result before, so logic mode 3 applies again. The working
    // picture now equals that earlier result, which is why the expected value combines the pattern
    // with itself.
    job->SetDib(new TDib(*result));  // combined with the working picture, now the pattern
    std::unique_ptr<TDib> against(pattern_dib(40, 30));
    host->Panel->System->LogicCat(7, 3, result.get(), against.get());
    EXPECT_TRUE(same_pixels(host->Panel->Shown, result.get()));
}

TEST_F(JobFixture, TargetPictureWhileDrawing) {
    job->SetZielDib(pattern_dib(40, 30));  // no drawing state: refused, the result freed
    ASSERT_EQ(prompts.count(), 1u);
    EXPECT_EQ(prompts.last().text, "Kein Bild");
    EXPECT_EQ(prompts.last().caption, "Fehler");
    EXPECT_EQ(job->OriZielDib, nullptr);

    // A reduced view: the target is the shown copy with the halved result laid in.
    host->SetPicture(pattern_dib(40, 30));
    delete host->Panel->Shown;
    host->Panel->Shown = solid_dib(20, 15, 100, 100, 100);
    host->Params.ZoomShift = -1;
    // The order is fixed: surfaces first, then a state, then SetupBaseState, which links the two
    // and refuses with a box if either is missing. SetZielDib needs that finished state.
    job->SetupDC();
    job->State = new TMalState;
    job->SetupBaseState();
    std::unique_ptr<TDib> first(photo_dib(40, 30));
    // The job keeps this very object as the full-size target and frees it later; the test holds
    // the pointer for comparing.
    auto* given = new TDib(*first);
    job->SetZielDib(given);
    ASSERT_NE(job->ZielDib, nullptr);
    // The full result is 40 x 30 and the view is reduced by one step, so the shown-size target is
    // the result halved once, 20 x 15.
    EXPECT_TRUE(same_pixels(job->ZielDib, Halved(first.get(), 1).get()));
    EXPECT_EQ(job->OriZielDib, given);
    EXPECT_EQ(job->State->ZielDib, job->ZielDib);
    EXPECT_NE(job->ZielDC, nullptr);
    EXPECT_EQ(job->State->ZielDC, job->ZielDC);
    EXPECT_TRUE(same_pixels(host->Panel->Shown, Copy(host->Panel->Shown).get()));
    auto* second = pattern_dib(40, 30);
    job->SetZielDib(second);  // the first full target is freed once (the sanitizers watch)
    EXPECT_EQ(job->OriZielDib, second);
    EXPECT_TRUE(same_pixels(job->ZielDib, Halved(second, 1).get()));
    job->EndDC();
}

TEST_F(JobFixture, TransferSourceFromTheRegistry) {
    struct TrafoCase {
        const char* name;
        int number;
        bool picture;       // the entry has one
        int viewFlag, zoom;
        int panelFlags, editMode;
        TSize client;       // of the entry's view
        std::size_t failAbove;  // allocations above this many bytes fail; 0 none
        bool ok;
        TSize size;         // of the source
        int red;            // of the source's pixels (the entry's number)
    };
    // In a stretched view the source takes the size of the entry's client area less the tool
    // strip: 300 - 126 = 174 in modes 4 and 8, 300 - 26 = 274 in mode 2, and the full 300 without
    // the strip. A client height of 126 leaves nothing and fails. A zoom shift of 2 doubles twice,
    // 4 to 8 to 16.
    const TrafoCase cases[] = {
        {"by number", 7, true, 0, 0, 0, 0, {200, 300}, 0, true, {4, 4}, 7},
        {"unknown number: the first entry", 9, true, 0, 0, 0, 0, {200, 300}, 0, true, {4, 4}, 3},
        {"entry without a picture", 3, false, 0, 0, 0, 0, {200, 300}, 0, false, {0, 0}, 0},
        {"zoomed in twice", 3, true, 0, 2, 0, 0, {200, 300}, 0, true, {16, 16}, 3},
        {"a failing enlargement keeps the last copy", 3, true, 0, 2, 0, 0, {200, 300}, 500, true, {8, 8}, 3},
        {"stretched, text mode", 3, true, 1, 0, 1, 4, {200, 300}, 0, true, {200, 174}, 3},
        {"stretched, text actions", 3, true, 1, 0, 1, 8, {200, 300}, 0, true, {200, 174}, 3},
        {"stretched, painting", 3, true, 1, 0, 1, 2, {200, 300}, 0, true, {200, 274}, 3},
        {"stretched, no tool strip", 3, true, 1, 0, 0, 2, {200, 300}, 0, true, {200, 300}, 3},
        {"stretched, no height left", 3, true, 1, 0, 1, 4, {200, 126}, 0, false, {0, 0}, 0},
        {"stretched, no width", 3, true, 1, 0, 0, 2, {0, 300}, 0, false, {0, 0}, 0},
    };
    for (const TrafoCase& c : cases) {
        SCOPED_TRACE(c.name);
        prompts.clear();
        host->SetPicture(solid_dib(4, 3, 100, 100, 100));  // small, so only enlargements reach the fault limit
        TEntryList list({3, 7});
        list.AddWindows({c.client, c.client});
        // Number 7 is the second entry. Any other number used here, including the unknown 9, leads
        // to the first.
        SWindowEntry* entry = c.number == 7 ? list.Entries[1] : list.Entries[0];
        if (!c.picture) {
            delete entry->Dib;
            entry->Dib = nullptr;
        }
        entry->Params->ViewFlag = static_cast<unsigned char>(c.viewFlag);
        entry->Params->ZoomShift = c.zoom;
        entry->Params->PanelFlags = c.panelFlags;
        entry->Params->EditMode = c.editMode;
        job->WindowList = &list.Head;
        job->SetupDC();
        job->State = new TTrafoState;
        job->SetupBaseState();
        // The fault plan covers the one call under test and is lifted right after it, so that the
        // set-up before and the checks after can allocate freely.
        if (c.failAbove) win32::set_alloc_fault_plan({0, 1, c.failAbove});
        const bool ok = job->SetTrafoDib(c.number);
        win32::clear_alloc_faults();
        EXPECT_EQ(ok, c.ok);
        if (!c.picture) {
            ASSERT_EQ(prompts.count(), 1u);
            EXPECT_EQ(prompts.last().text, "Kein Bild gefunden");
            EXPECT_EQ(prompts.last().caption, "Fehler");
        } else {
            EXPECT_EQ(prompts.count(), 0u);
        }
        if (c.ok) {
            ASSERT_NE(job->OriZielDib, nullptr);
            EXPECT_EQ(job->OriZielDib->Size(), c.size);
            EXPECT_EQ(dib_pixel(job->OriZielDib, c.size.cx / 2, c.size.cy / 2), RGB(c.red, 0, 0));
            // For the transfer tools the state's target picture is the source taken from the
            // entry, while the job's own ZielDib stays a copy of the shown picture for the
            // surface. With SetZielDib the state points at ZielDib instead.
            EXPECT_EQ(job->State->ZielDib, job->OriZielDib);
            // The source must be a copy even at the same size: EndDC frees it, and the entry still
            // owns its own picture.
            EXPECT_NE(job->OriZielDib, entry->Dib);
            ASSERT_NE(job->ZielDib, nullptr);
            EXPECT_TRUE(same_pixels(job->ZielDib, host->Panel->Shown));
            EXPECT_EQ(job->State->ZielDC, job->ZielDC);
        }
        job->EndDC();
        // The registry is a local of this case, so the job must not keep a pointer to its head.
        job->WindowList = nullptr;
    }
}

// `D I` without a value: the copy tool's source is the first picture of the registry.
TEST_F(JobFixture, CopyToolWithoutValueTakesTheFirstEntry) {
    TEntryList list({5, 9});
    job->WindowList = &list.Head;
    ASSERT_TRUE(Line("S D"));
    ASSERT_TRUE(Line("D I"));
    for (const auto& r : prompts.record()) ADD_FAILURE() << r.text << " / " << r.caption;
    // A transfer tool is marked as such when it is chosen, and its source is already in place
    // without any colour operation to prepare a target.
    EXPECT_EQ(job->Transfer, 1);
    ASSERT_NE(job->OriZielDib, nullptr);
    EXPECT_TRUE(same_pixels(job->OriZielDib, list.Entries[0]->Dib));
    EXPECT_NE(dynamic_cast<TCopyTool*>(job->Tool), nullptr);
    job->EndDC();
    job->WindowList = nullptr;
}

TEST_F(JobFixture, BaseStateFromTheSurfaces) {
    struct StateCase {
        const char* name;
        bool surface, state, shown;
        const char* message;  // caption "SetupState"
    };
    const StateCase cases[] = {
        {"no surface", false, true, true, "Kein BaseDc oder State"},
        {"no state", true, false, true, "Kein BaseDc oder State"},
        {"no shown picture", true, true, false, "Kein Bild"},
        {"complete", true, true, true, nullptr},
    };
    for (const StateCase& c : cases) {
        SCOPED_TRACE(c.name);
        prompts.clear();
        host->SetPicture(pattern_dib(40, 30));
        if (c.surface) job->SetupDC();
        if (c.state) {
            job->State = new TMalState;
            job->State->ZielDib = host->Panel->Picture;  // stale values the set-up clears
            job->State->Fertig = job->State->ErsterPunkt = 1;
        }
        if (!c.shown) {
            delete host->Panel->Shown;
            host->Panel->Shown = nullptr;
        }
        // Checks the surface and the state first, then the shown picture, and stops with one box
        // at the first thing that is missing.
        job->SetupBaseState();
        if (c.message) {
            ASSERT_EQ(prompts.count(), 1u);
            EXPECT_EQ(prompts.last().text, c.message);
            EXPECT_EQ(prompts.last().caption, "SetupState");
            // The surface is entered in the state before the shown picture is checked, so it is
            // set even when the set-up stops for want of a picture. With no surface both sides are
            // null.
            if (c.state) { EXPECT_EQ(job->State->DC, job->ScreenDC); }
        } else {
            EXPECT_EQ(prompts.count(), 0u);
            TBaseState* s = job->State;
            EXPECT_EQ(s->DC, job->ScreenDC);
            EXPECT_EQ(s->Dib, host->Panel->Shown);
            EXPECT_EQ(s->BildRect, TRect(0, 0, 40, 30));
            EXPECT_EQ(s->Bitmap, job->ScreenBitmap);
            EXPECT_EQ(s->ZielDib, nullptr);
            EXPECT_EQ(s->Fertig, 0);
            EXPECT_EQ(s->ErsterPunkt, 0);
            // The state gets the addresses of the live settings and of the job's WorkDib pointer,
            // not their values. A tool therefore sees a later change of zoom or a replaced working
            // picture without a new set-up.
            EXPECT_EQ(s->ZoomShift, &host->Params.ZoomShift);
            EXPECT_EQ(s->StretchFlag, &host->Params.ViewFlag);
            EXPECT_EQ(s->OriDib, &job->WorkDib);
            EXPECT_EQ(s->Absolut, 1);
        }
        job->EndDC();
    }
}

// A tool that counts its cancels.
class TCancelCounter : public TNullTool {
public:
    // The counter lives outside the tool because EndDC frees the tool before the test reads it.
    // The referenced int must outlive the drawing.
    explicit TCancelCounter(int& cancels) : Cancels(cancels) {}
    void cancel() override { ++Cancels; }
    int& Cancels;
};

TEST_F(JobFixture, EndDrawingCancelsARunningDrag) {
    for (const bool down : {true, false}) {
        SCOPED_TRACE(down ? "button down" : "button up");
        int cancels = 0;
        job->ToolFactory = [&](TJobBase&, char, char, int, const int*) {
            SJobTool t;
            t.Tool = new TCancelCounter(cancels);
            t.State = new TMalState;
            return t;
        };
        testkit::pump();  // the first paints make the layer's cached objects
        const TGdiCounts before;
        ASSERT_TRUE(Line("S D"));
        ASSERT_TRUE(Line("D L(3)"));
        ASSERT_TRUE(Line("A(40)"));
        if (down) { ASSERT_TRUE(Line("M D(2,2)")); }
        // Empties the update area that the lines above caused, so what is found after EndDC comes
        // from the cancelled drag. With the button up there is nothing to cancel and nothing to
        // repaint.
        testkit::pump();
        job->EndDC();
        EXPECT_EQ(cancels, down ? 1 : 0);
        EXPECT_EQ(::GetUpdateRect(host->View->GetHandle(), nullptr, FALSE) != 0, down);
        ExpectDrawingEnded(before);
        job->EndDC();  // twice is harmless
    }
}

// "Bild fixieren" of the job window with a working picture, in each kind of view.
TEST_F(JobFixture, FixWritesTheJobsPictureByViewKind) {
    struct FixCase {
        const char* name;
        int viewFlag, zoom;
        bool scrolled;  // to (5, 3) of ranges (20, 15) with a 20 x 15 shown picture
    };
    const FixCase cases[] = {
        {"normal view", 0, 0, true},
        {"stretched view", 1, 0, false},
        {"reduced view", 0, -1, false},
    };
    for (const FixCase& c : cases) {
        SCOPED_TRACE(c.name);
        host->SetPicture(solid_dib(40, 30, 100, 100, 100));
        host->Params.ViewFlag = static_cast<unsigned char>(c.viewFlag);
        host->Params.ZoomShift = c.zoom;
        host->View->SetScroll(c.scrolled ? 5 : 0, c.scrolled ? 3 : 0, c.scrolled ? 20 : 0, c.scrolled ? 15 : 0);
        if (c.scrolled) {
            delete host->Panel->Shown;
            host->Panel->Shown = pattern_dib(20, 15);
        }
        delete job->WorkDib;
        // In the scrolled case the working picture has another content than the shown pattern, so
        // the result tells which of the two was written: the normal view writes the shown picture,
        // the other views the job's working picture.
        job->WorkDib = c.scrolled ? solid_dib(20, 15, 1, 2, 3) : pattern_dib(40, 30);  // what the job made
        TDib* oldWork = job->WorkDib;
        host->Edit->Log.Clear();
        host->View->Log.Clear();
        dhost::trace().clear();
        job->CopyBNClicked();
        EXPECT_TRUE(prompts.record().empty());
        const TDib* written = c.scrolled ? host->Panel->Shown : oldWork;
        if (c.scrolled) {
            for (int row = 0; row < 30; ++row)
                for (int x = 0; x < 40; ++x) {
                    // The shown part lands at the scroll position: columns 5 to 24 and, counted
                    // from the bottom, rows 12 to 26, since 30 - 3 - 15 = 12. Pixels outside it
                    // must keep their grey.
                    const bool inside = x >= 5 && x < 25 && row >= 12 && row < 27;
                    ASSERT_EQ(dib_pixel(host->Panel->Picture, x, row),
                              inside ? dib_pixel(written, x - 5, row - 12) : RGB(100, 100, 100))
                        << x << "," << row;
                }
            // The normal view keeps the job's working picture object; the stretched and reduced
            // views get a new one.
            EXPECT_EQ(job->WorkDib, oldWork);
        } else {
            std::unique_ptr<TDib> expected(pattern_dib(40, 30));
            EXPECT_TRUE(same_pixels(host->Panel->Picture, expected.get()));
            // A new working picture of what the view now shows.
            ASSERT_NE(job->WorkDib, nullptr);
            EXPECT_TRUE(same_pixels(job->WorkDib, expected.get()));
        }
        if (c.zoom < 0) {
            ASSERT_NE(host->Panel->WorkCopy, nullptr);
            EXPECT_TRUE(same_pixels(host->Panel->WorkCopy, Halved(host->Panel->Picture, 1).get()));
        }
        const std::vector<std::string> order = {"view 1002", "edit 780"};
        // The exact list is compared, so the view must be told before the edit window, and nothing
        // else may be sent.
        EXPECT_EQ(dhost::trace(), order);
        host->View->SetScroll(0, 0, 0, 0);
    }
}

TEST_F(JobFixture, LoadedTextAndTheShownPicture) {
    struct LoadCase {
        const char* name;
        bool remembered;     // the handle of the shown picture is remembered
        bool otherPicture;   // then another picture is shown
        unsigned char stop;
        int depth;
        bool rebuilt, run;
        unsigned char stopAfter;
    };
    const LoadCase cases[] = {
        {"same picture", true, false, 0, 0, false, true, 0},
        {"another picture", true, true, 0, 0, true, true, 0},
        {"nothing remembered", false, false, 0, 0, true, true, 0},
        {"stop flag: freed unrun", true, false, 1, 0, false, false, 0},
        {"stop flag inside a nested job stays", true, false, 1, 1, false, false, 1},
    };
    for (const LoadCase& c : cases) {
        SCOPED_TRACE(c.name);
        host->SetPicture(solid_dib(40, 30, 100, 100, 100));
        delete job->WorkDib;
        job->WorkDib = job->GetWorkDib();
        // The job knows by this handle whether its working picture still belongs to what is shown.
        // 0 stands for none remembered, and SetPicture on the next line leaves a remembered handle
        // out of date; both lead to a new working picture.
        job->ShownHandle = c.remembered ? job_dib_handle(host->Panel->Shown) : 0;
        if (c.otherPicture) host->SetPicture(pattern_dib(40, 30));
        const HANDLE oldWork = job->WorkDib->Handle();  // addresses may be reused
        job->Stop = c.stop;
        job->Depth = c.depth;
        const int shownBefore = ::ShowCursor(TRUE) - 1;
        ::ShowCursor(FALSE);
        host->Panel->Log.Clear();
        Run("C S(7)\r\n");  // leaves the working picture as it is
        ASSERT_NE(job->WorkDib, nullptr);
        EXPECT_EQ(job->WorkDib->Handle() != oldWork, c.rebuilt);
        EXPECT_TRUE(same_pixels(job->WorkDib, host->Panel->Shown));
        EXPECT_EQ(job->ShownHandle, job_dib_handle(host->Panel->Shown));
        // `C S(7)` sends this command to the panel, so its presence shows that the text was run
        // and not just freed.
        EXPECT_EQ(host->Panel->Log.Has(CM_SYSTEM_RGB), c.run);
        EXPECT_EQ(job->JobText, nullptr);
        // At depth 0 the flag is cleared with the stopped text. Inside a nested job it stays set,
        // so that the levels above stop as well.
        EXPECT_EQ(job->Stop, c.stopAfter);
        // A stopped text shows the pointer once.
        EXPECT_EQ(::ShowCursor(TRUE) - 1, shownBefore + (c.stop ? 1 : 0));
        ::ShowCursor(FALSE);
        // Takes back the one count that the stopped text added, so the next case starts from the
        // same pointer state.
        if (c.stop) ::ShowCursor(FALSE);
        // The depth was set by hand, so no returning job brings it back to 0. Left at 1, the next
        // case would count as a nested one.
        job->Depth = 0;
        job->Stop = 0;
    }
}

}  // namespace
