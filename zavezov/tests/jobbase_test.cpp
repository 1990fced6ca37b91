// The job interpreter on a job window over the test host: colour system,
// logic, range, filters, text, fonts, drawing and nested jobs.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "dialoge/cmids.h"
#include "dialoge/drawtool.h"
#include "dialoge/jobbase.h"
#include "dialoge/maltool.h"
#include "dialoge/testjob.h"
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
#include "win32/window.h"

using namespace dhost;

namespace {

// A tool that only counts what reaches it.
class TNullTool : public TDrawTool {
public:
    TNullTool() : TDrawTool("Null") {}
    bool begin(TWindow*, TPoint&, TBaseState*) override { return true; }
    void commit() override {}
};

struct TFactoryCall {
    char k1, k2;
    int n;
};

class JobFixture : public ::testing::Test {
protected:
    void SetUp() override {
        host = std::make_unique<THost>();
        host->SetPicture(solid_dib(40, 30, 100, 100, 100));
        host->View->SetClientSize(200, 150);
        program.Bind(host->Params);
        std::filesystem::copy(DIALOGE_TEST_DATA "/Jobs", program.Folder + "/Jobs",
                              std::filesystem::copy_options::recursive);
        job = new TTestJob(host->Panel);
        host->Panel->InstallTool(job);
        job->WorkDib = job->GetWorkDib();
        host->Params.ComponentMask = 7;
        prompts.allow_unscripted();
    }
    void TearDown() override {
        host.reset();
        testkit::close_all_windows();
    }
    bool Line(const char* text, int number = 1) {
        std::string copy = text;
        return job->do_zeile(copy.data(), number);
    }
    // Runs a whole text as a loaded job.
    void Run(const std::string& text) {
        auto* block = new char[text.size() + 1];
        std::memcpy(block, text.data(), text.size() + 1);
        job->JobText = block;
        job->TextLength = static_cast<int>(text.size());
        job->EvCommand(CM_JOB_LOADED, nullptr, 0);
    }
    void UseRecordingFactory() {
        job->ToolFactory = [this](TJobBase&, char k1, char k2, int n, const int*) {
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
    bool HasJobError(int number) const {
        const std::string caption = "Job-Fehler in Zeile " + std::to_string(number);
        for (const auto& r : prompts.record())
            if (r.caption == caption && (r.flags & MB_ICONSTOP)) return true;
        return false;
    }
    std::vector<std::string> Texts() const { return prompts.texts(); }
    // The colour farben's alter gives a grey (100, 100, 100) pixel.
    COLORREF Altered(int a) const {
        std::unique_ptr<TDib> grey(solid_dib(1, 1, 100, 100, 100));
        std::unique_ptr<TDib> made(host->Panel->System->alter(grey.get(), 7, a));
        return dib_pixel(made.get(), 0, 0);
    }

    testkit::VirtualClock clock;
    testkit::ScriptedPrompts prompts;
    TTempProgram program;
    std::unique_ptr<THost> host;
    TTestJob* job = nullptr;
    std::vector<TFactoryCall> calls;
};

// ---- colour system and logic ---------------------------------------------------------

struct SystemCase {
    const char* line;
    bool ok;
    int mask;
    std::vector<uint> panel;  // ids the panel received
    const char* box;          // the one box shown, or null
};

TEST_F(JobFixture, ColourSystemAndLogicCommands) {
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
        host->Params.ComponentMask = 5;
        host->Panel->Log.Clear();
        prompts.clear();
        EXPECT_EQ(Line(c.line), c.ok);
        EXPECT_EQ(host->Params.ComponentMask, c.mask);
        EXPECT_EQ(host->Panel->Log.Ids, c.panel);
        if (c.box) EXPECT_EQ(Texts(), std::vector<std::string>{c.box});
        else EXPECT_TRUE(Texts().empty());
    }
}

TEST_F(JobFixture, WorkerMarkChangesTheMaskAndSendsNothing) {
    job->WorkerMark = 1;
    host->Panel->Log.Clear();
    EXPECT_TRUE(Line("C S R(9)"));
    EXPECT_EQ(host->Params.ComponentMask, 1);
    EXPECT_TRUE(host->Panel->Log.Ids.empty());
    // No job-error box on such a window.
    EXPECT_FALSE(Line("E X", 4));
    EXPECT_FALSE(HasJobError(4));
}

TEST_F(JobFixture, ButtonDownRefusesColourCommands) {
    job->ButtonDown = 1;
    job->Transfer = 1;
    EXPECT_FALSE(Line("C S R(9)", 2));
    EXPECT_TRUE(HasJobError(2));
}

TEST_F(JobFixture, MissingPicturesAndSystemStopWithoutJobError) {
    host->Panel->System = nullptr;
    EXPECT_FALSE(Line("A(10)"));
    EXPECT_EQ(Texts(), std::vector<std::string>{"Kein Farbsystem aktiv"});
    delete job->WorkDib;
    job->WorkDib = nullptr;
    prompts.clear();
    EXPECT_FALSE(Line("A(10)"));
    EXPECT_EQ(Texts(), std::vector<std::string>{"Kein Ausgangsbild"});
    // Lines shorter than two characters are skipped before the checks.
    prompts.clear();
    EXPECT_TRUE(Line("T"));
    EXPECT_TRUE(Texts().empty());
}

// ---- range window --------------------------------------------------------------------

TEST_F(JobFixture, RangeCommands) {
    EXPECT_FALSE(Line("L()", 3));
    EXPECT_TRUE(host->Panel->Log.Has(CM_OPEN_RANGE_LIMITS));
    EXPECT_TRUE(HasJobError(3));
    auto* frame = dynamic_cast<TRangeFrameStub*>(host->Panel->RangeWindow);
    ASSERT_NE(frame, nullptr);

    prompts.clear();
    EXPECT_FALSE(Line("L V R(3)"));
    EXPECT_EQ(Texts(), std::vector<std::string>{"Falscher Wert: nur 1,2 und 4 erlaubt"});
    EXPECT_FALSE(Line("L V R(0)"));

    EXPECT_TRUE(Line("L V HS(2)"));
    EXPECT_EQ(frame->Client->Mask, 2);
    EXPECT_TRUE(frame->Client->Log.Has(CM_SYSTEM_HSV));
    EXPECT_EQ(frame->Owner, host->Panel);

    EXPECT_TRUE(Line("L R(10,100)"));
    EXPECT_EQ(frame->Client->Low, 10);
    EXPECT_EQ(frame->Client->High, 100);
    EXPECT_TRUE(frame->Client->Log.Has(CM_RANGE_SET));
    EXPECT_FALSE(Line("L R(10)"));

    host->Panel->Log.Clear();
    EXPECT_TRUE(Line("L C"));
    EXPECT_TRUE(host->Panel->Log.Has(CM_RANGE_CLOSED));
    EXPECT_EQ(host->Panel->RangeWindow, nullptr);
}

TEST_F(JobFixture, RangeCommandsFailWhenNoRangeWindowOpens) {
    host->Panel->OpensRangeWindow = false;
    int low = 7, high = 8;
    host->Panel->Record.RangeLowPtr = &low;
    host->Panel->Record.RangeHighPtr = &high;
    EXPECT_FALSE(Line("L R(10,100)", 2));
    EXPECT_TRUE(HasJobError(2));
    EXPECT_EQ(low, 7);
    EXPECT_EQ(high, 8);
    host->Panel->Record.RangeLowPtr = host->Panel->Record.RangeHighPtr = nullptr;
}

// ---- filters and colour operations ---------------------------------------------------

struct FilterCase {
    const char* line;
    int mask;
    bool ok;
    const char* box;  // first box, or null
    bool jobError;
};

TEST_F(JobFixture, FilterAndRankFilterChecks) {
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
    host->SetPicture(pattern_dib(40, 30));
    delete job->WorkDib;
    job->WorkDib = job->GetWorkDib();
    std::unique_ptr<TDib> base(new TDib(*job->WorkDib));
    ASSERT_TRUE(Line("R(1,1,1,1,1,1,1,1,1,4,4,1)"));
    std::unique_ptr<TDib> with4(new TDib(*host->Panel->Shown));
    dib_to_dib_copy(job->WorkDib, base.get());
    dib_to_dib_copy(host->Panel->Shown, base.get());
    ASSERT_TRUE(Line("R(1,1,1,1,1,1,1,1,1,20,4,1)"));
    EXPECT_TRUE(same_pixels(with4.get(), host->Panel->Shown));
}

TEST_F(JobFixture, AlterAndGammaTakeOneValue) {
    EXPECT_TRUE(Line("A(10) G(5)"));  // key A G: an A command with 10
    EXPECT_NE(Altered(10), RGB(100, 100, 100));
    EXPECT_EQ(dib_pixel(host->Panel->Shown, 3, 3), Altered(10));
    EXPECT_EQ(dib_pixel(job->WorkDib, 3, 3), Altered(10));
    EXPECT_FALSE(Line("A(300)", 2));
    EXPECT_TRUE(HasJobError(2));
    EXPECT_FALSE(Line("G(81)", 3));
    EXPECT_FALSE(Line("S V(256)", 4));
    EXPECT_FALSE(Line("V D(0)", 5));
    EXPECT_FALSE(Line("V X(4)", 6));
    EXPECT_TRUE(Line("S V(20)"));
    std::unique_ptr<TDib> grey(solid_dib(1, 1, 1, 2, 3));
    std::unique_ptr<TDib> set(host->Panel->System->set(grey.get(), 7, 20));
    EXPECT_EQ(dib_pixel(job->WorkDib, 3, 3), dib_pixel(set.get(), 0, 0));
    // Nothing of the failed lines reached the pictures.
    EXPECT_EQ(dib_pixel(host->Panel->Picture, 3, 3), RGB(100, 100, 100));
}

TEST_F(JobFixture, FailingLineKeepsThePicturesAndSettings) {
    ASSERT_TRUE(Line("A(10)"));
    std::unique_ptr<TDib> shown(new TDib(*host->Panel->Shown));
    std::unique_ptr<TDib> work(new TDib(*job->WorkDib));
    EXPECT_FALSE(Line("F(1,2,3)", 2));
    EXPECT_TRUE(same_pixels(shown.get(), host->Panel->Shown));
    EXPECT_TRUE(same_pixels(work.get(), job->WorkDib));
    EXPECT_EQ(host->Params.ComponentMask, 7);
}

// ---- text, fonts and waiting ---------------------------------------------------------

std::string edit_text(TEdit* edit) {
    char buffer[64] = {};
    edit->GetText(buffer, sizeof buffer);
    return buffer;
}

TEST_F(JobFixture, TextIntoTheHiddenEdit) {
    ASSERT_NE(job->TextEdit, nullptr);
    EXPECT_EQ(edit_text(job->TextEdit), " ");
    EXPECT_FALSE(job->TextEdit->IsWindowVisible());
    EXPECT_TRUE(Line("S T(\"Hallo\")"));
    EXPECT_EQ(edit_text(job->TextEdit), "Hallo");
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
    EXPECT_TRUE(Line("W(200)"));
    EXPECT_GE(clock.slept_ms(), 72000u);
    EXPECT_LT(clock.slept_ms(), 72200u);
}

// ---- drawing -------------------------------------------------------------------------

TEST_F(JobFixture, DrawCommandsWithTheRecordingFactory) {
    UseRecordingFactory();
    EXPECT_FALSE(Line("D L(3)", 2));
    const auto first = prompts.record().front();
    EXPECT_EQ(first.text, "Malen mit StartDrawing starten");
    EXPECT_EQ(first.caption, "Fehler");
    EXPECT_TRUE(HasJobError(2));

    ASSERT_TRUE(Line("S D"));
    ASSERT_TRUE(Line("D L(3)"));
    TDrawTool* tool = job->Tool;
    ASSERT_NE(tool, nullptr);
    EXPECT_TRUE(Line("D O X(3)"));
    EXPECT_EQ(job->Tool, tool);
    EXPECT_FALSE(Line("D Z", 3));
    EXPECT_TRUE(HasJobError(3));
    EXPECT_EQ(job->Tool, nullptr);  // the failed line ended the drawing
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].k1, 'L');
    EXPECT_EQ(calls[0].n, 1);
    EXPECT_EQ(calls[1].k1, 'O');
    EXPECT_EQ(calls[1].k2, 'X');
}

TEST_F(JobFixture, MoveCommandsNeedToolAndTarget) {
    UseRecordingFactory();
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
    EXPECT_FALSE(Line("M M(0,0,10,0,0)", 7));
    EXPECT_TRUE(HasJobError(7));
}

TEST_F(JobFixture, PaintedRectangleTakenOver) {
    host->Edit->Log.Clear();
    host->View->Log.Clear();
    Run("S D\r\nD F R(1)\r\nA(40)\r\nM D(2,2)\r\nM M(6,5)\r\nM U\r\nT()\r\n");
    for (const auto& r : prompts.record()) ADD_FAILURE() << r.text << " / " << r.caption;
    const TDib* picture = host->Panel->Picture;
    int changed = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) {
            const COLORREF c = top_pixel(picture, x, y);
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
// its glyphs showing the prepared paint picture.
TEST_F(JobFixture, TextToolWritesTheHiddenText) {
    host->SetPicture(solid_dib(120, 80, 100, 100, 100));
    const TGdiCounts before;
    Run("S T(\"Hallo\")\r\nS F(\"DejaVu Sans\",20,0)\r\nS D\r\nD T\r\nA(40)\r\nM D(5,30)\r\nM U\r\nT()\r\n");
    for (const auto& r : prompts.record()) ADD_FAILURE() << r.text << " / " << r.caption;
    ASSERT_NE(host->Params.Font, nullptr);
    const auto glyphs = text_glyphs(*host->Params.Font, 20, {"Hallo"}, 120, 80, TPoint(5, 30));
    int inked = 0;
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 120; ++x) {
            ASSERT_EQ(top_pixel(host->Panel->Picture, x, y), glyphs[y][x] ? Altered(40) : RGB(100, 100, 100))
                << x << "," << y;
            inked += glyphs[y][x];
        }
    EXPECT_GT(inked, 20);
    EXPECT_TRUE(host->Edit->Log.Has(CM_PICTURE_REPLACED));
    EXPECT_EQ(job->Tool, nullptr);
    EXPECT_EQ(::GetCapture(), nullptr);
    delete host->Params.Font;  // made by the job
    host->Params.Font = nullptr;
    EXPECT_EQ(TGdiCounts(), before);
}

// Closing gives the view back the standard arrow and ends a drawing in progress.
TEST_F(JobFixture, CanCloseResetsTheCursorAndEndsTheDrawing) {
    host->View->SetCursor(nullptr, IDC_CROSS);
    ASSERT_TRUE(Line("S D"));
    ASSERT_TRUE(Line("D F R(1)"));
    ASSERT_TRUE(Line("A(40)"));
    ASSERT_TRUE(Line("M D(2,2)"));
    EXPECT_TRUE(job->CanClose());
    EXPECT_EQ(host->View->ClassCursor(), ::LoadCursor(nullptr, IDC_ARROW));
    EXPECT_EQ(job->Tool, nullptr);
    EXPECT_EQ(job->ButtonDown, 0);
    EXPECT_EQ(job->StartDrawing, 0);
}

TEST_F(JobFixture, EndDrawingFreesEverything) {
    const TGdiCounts before;
    ASSERT_TRUE(Line("S D"));
    ASSERT_TRUE(Line("D F R(1)"));
    ASSERT_TRUE(Line("A(40)"));
    ASSERT_TRUE(Line("M D(2,2)"));
    ASSERT_TRUE(Line("M M(6,5)"));
    EXPECT_TRUE(Line("E D"));
    EXPECT_EQ(job->State, nullptr);
    EXPECT_EQ(job->ZielDib, nullptr);
    EXPECT_EQ(job->OriZielDib, nullptr);
    EXPECT_EQ(job->ScreenDC, nullptr);
    EXPECT_EQ(job->ButtonDown, 0);
    EXPECT_EQ(job->StartDrawing, 0);
    EXPECT_EQ(TGdiCounts(), before);
}

// ---- nested jobs ---------------------------------------------------------------------

TEST_F(JobFixture, SelfCallingJobStopsAtTheNestingLimit) {
    Run("J(\"self\")\r\nA(1)\r\n");
    const auto records = prompts.record();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].text, "Maximale Schachteltiefe erreicht: 201\nJob wird beendet");
    EXPECT_EQ(records[0].caption, "Rekursion");
    EXPECT_EQ(job->Stop, 0);
    EXPECT_EQ(job->Depth, 0);
    EXPECT_EQ(job->JobText, nullptr);
    // Every A line of every level was skipped.
    EXPECT_EQ(dib_pixel(host->Panel->Shown, 1, 1), RGB(100, 100, 100));
}

TEST_F(JobFixture, NestedJobNamesAndFiles) {
    EXPECT_FALSE(Line("J(Blur)", 2));
    EXPECT_EQ(Texts().front(), "Anführungszeichen fehlt");
    prompts.clear();
    EXPECT_FALSE(Line("J \"x\"", 2));
    EXPECT_EQ(Texts().front(), "Klammer fehlt");
    prompts.clear();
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

    host->SetPicture(pattern_dib(40, 30));
    job->ShownHandle = 0;
    std::unique_ptr<TDib> before(new TDib(*host->Panel->Shown));
    EXPECT_TRUE(Line("J(\"BLUR\")"));  // the file is blur.job
    EXPECT_TRUE(Texts().empty());
    EXPECT_FALSE(same_pixels(before.get(), host->Panel->Shown));
}

TEST_F(JobFixture, ShortTextsAreNotRun) {
    Run("A(1)");
    EXPECT_EQ(job->JobText, nullptr);
    EXPECT_EQ(dib_pixel(host->Panel->Shown, 1, 1), RGB(100, 100, 100));
}

// ---- the whole-text run and the mouse ------------------------------------------------

TEST_F(JobFixture, NormalRunHidesThePointerAndCleansUp) {
    const int count = ::ShowCursor(TRUE) - 1;
    ::ShowCursor(FALSE);
    TTextGadget status;
    host->Params.StatusText = &status;
    Run("C S(7)\r\nA(10)\r\n");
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
        bool asks;
    };
    const MoveCase cases[] = {{20, 0, false}, {0, 20, false}, {21, 0, true}, {0, -21, true}};
    for (const MoveCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.dx) + "," + std::to_string(c.dy));
        prompts.clear();
        ::SetCursorPos(100, 100);
        TTextGadget status;
        host->Params.StatusText = &status;
        job->ToolFactory = [&](TJobBase&, char, char, int, const int*) {
            ::SetCursorPos(100 + c.dx, 100 + c.dy);
            return SJobTool{};
        };
        if (c.asks) prompts.answer(IDYES);
        Run("S D\r\nD O X\r\nC S(7)\r\n");
        host->Params.StatusText = nullptr;
        if (c.asks) {
            ASSERT_EQ(prompts.count(), 1u);
            const auto r = prompts.last();
            EXPECT_EQ(r.text, "Die Maus wurde deutlich bewegt!\n \nWollen Sie den Job abbrechen?");
            EXPECT_EQ(r.caption, "Job-Meldung");
            EXPECT_EQ(r.flags, static_cast<UINT>(MB_YESNO | MB_ICONSTOP));
            EXPECT_STREQ(status.GetText(), "Job wurde beendet");
        } else {
            EXPECT_EQ(prompts.count(), 0u);
            for (const auto& r : prompts.record()) ADD_FAILURE() << r.text << " / " << r.caption;
            EXPECT_STREQ(status.GetText(), "Job beendet");
        }
        EXPECT_EQ(job->JobText, nullptr);
        EXPECT_EQ(job->TextLength, 0);
    }
}

TEST_F(JobFixture, NoGoesOnFromTheNewPosition) {
    ::SetCursorPos(100, 100);
    const int count = ::ShowCursor(TRUE) - 1;
    ::ShowCursor(FALSE);
    int moves = 0;
    job->ToolFactory = [&](TJobBase&, char, char, int, const int*) {
        if (moves++ == 0) ::SetCursorPos(150, 100);
        return SJobTool{};
    };
    prompts.answer(IDNO);
    Run("S D\r\nD O X\r\nE D\r\nA(10)\r\nS D\r\nD O X\r\nE D\r\nA(10)\r\n");
    EXPECT_EQ(prompts.count(), 1u);  // the second D stays at the new position
    EXPECT_NE(dib_pixel(host->Panel->Shown, 1, 1), Altered(10));  // both A lines ran
    EXPECT_NE(dib_pixel(host->Panel->Shown, 1, 1), RGB(100, 100, 100));
    EXPECT_EQ(::ShowCursor(TRUE) - 1, count);
    ::ShowCursor(FALSE);
}

}  // namespace
