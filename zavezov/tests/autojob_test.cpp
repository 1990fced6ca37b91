// The job runner on the worker thread and the job-file panel.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "dialoge/autojob.h"
#include "dialoge/cmids.h"
#include "dialoge/jobdatei.h"
#include "dialoge/testjob.h"
#include "farben/farben.h"
#include "host.h"
#include "ostrel/ostrel.h"
#include "owl/button.h"
#include "owl/dib.h"
#include "owl/gadget.h"
#include "testkit/clock.h"
#include "testkit/prompts.h"
#include "testkit/window_input.h"
#include "testkit/window_scripts.h"

using namespace dhost;

namespace {

// Runs job texts through TAutoJob and through the job-file panel of TTestJob. In the first half a
// test hands over a text with Load, which stores a new[] block and reports it with CM_JOB_LOADED,
// and then calls Step to run one line at a time; only the wait test starts the worker, under a
// virtual clock. The second half sends menu commands to the panel, which reads job files from a
// temporary copy of the sample folder and runs them within the command. Results are read from the
// panel's pictures, the message logs and the recorded prompts.
char* block_of(const std::string& text) {
    auto* b = new char[text.size() + 1];
    std::memcpy(b, text.data(), text.size() + 1);
    return b;
}

// The clock and the prompts are members, so they are in place before SetUp builds the host. Most
// tests never start the worker and can therefore read the window's fields between steps.
class AutoJob : public ::testing::Test {
protected:
    void SetUp() override {
        host = std::make_unique<THost>();
        host->SetPicture(solid_dib(40, 30, 100, 100, 100));
        host->View->SetClientSize(200, 150);
        host->Params.ComponentMask = 7;
        host->Params.StatusText = &status;
        program.Bind(host->Params);
        std::filesystem::copy(DIALOGE_TEST_DATA "/Jobs", program.Folder + "/Jobs",
                              std::filesystem::copy_options::recursive);
        window = new TAutoJob(host->Panel);
        host->Panel->InstallTool(window);
        prompts.allow_unscripted();
    }
    // A worker may still be asleep in virtual time, where nothing but this clock can wake it. The
    // hold is lifted and the clock moved by 1000000 ms, well beyond the 100000 ms of the longest
    // wait, W(100), before the host goes away.
    void TearDown() override {
        host->Params.StatusText = nullptr;
        window->Terminate();
        clock.hold_sleepers(false);
        clock.advance(1000000);
        host.reset();
        testkit::close_all_windows();
    }
    // Overwrites JobText without freeing an earlier block. TextLength leaves out the closing NUL
    // that block_of adds.
    void Load(const std::string& text) {
        window->JobText = block_of(text);
        window->TextLength = static_cast<int>(text.size());
        window->EvCommand(CM_JOB_LOADED, nullptr, 0);
    }
    // Runs one step on the calling thread, without the worker.
    void Step() { ASSERT_TRUE(window->ClockTick()); }
    // Pumps the UI thread until the condition holds.
    template <class F>
    bool PumpFor(F done) {
        return testkit::pump_until(done);
    }
    COLORREF Pixel() const { return dib_pixel(host->Panel->Shown, 1, 1); }
    // Works out the expected colour with the panel's own colour system, starting from the same
    // grey 100 as the fixture's picture, so no test has to spell out rounded values.
    COLORREF Altered(int a) const {
        std::unique_ptr<TDib> grey(solid_dib(1, 1, 100, 100, 100));
        std::unique_ptr<TDib> made(host->Panel->System->alter(grey.get(), 7, a));
        return dib_pixel(made.get(), 0, 0);
    }

    testkit::VirtualClock clock;
    testkit::ScriptedPrompts prompts;
    TTextGadget status;
    TTempProgram program;
    std::unique_ptr<THost> host;
    // Not deleted by the fixture; it is handed to the panel in SetUp.
    TAutoJob* window = nullptr;
};

struct NextCase {
    const char* name;
    std::string text;
    std::vector<std::string> lines;
};

TEST_F(AutoJob, NextLineByTheStepRunnersRules) {
    // The cases show that leading characters such as "xyz " are dropped, that a backslash before
    // the break joins two lines and leaves the break inside the result, and that a break between
    // quotes still ends the line, after which the rest b") yields no line.
    const NextCase cases[] = {
        {"CR LF", "A(1)\r\nG(5)\r\n", {"A(1)", "G(5)"}},
        {"LF alone", "A(1)\nG(5)\n", {"A(1)", "G(5)"}},
        {"no final break", "xyz A(10)", {"A(10)"}},
        {"joined", "A(1,\\\r\n2)\r\n", {"A(1,\\\r\n2)"}},
        {"quotes do not protect", "S T(\"a\r\nb\")", {"S T(\"a"}},
    };
    for (const NextCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A private, writable copy, since the lines come back as plain char pointers.
        std::unique_ptr<char[]> text(block_of(c.text));
        window->NextLine = text.get();
        long remaining = static_cast<long>(c.text.size());
        std::vector<std::string> lines;
        while (char* line = window->get_next_zeile(remaining)) lines.emplace_back(line);
        EXPECT_EQ(lines, c.lines);
        // Running out of lines must also clear NextLine.
        EXPECT_EQ(window->NextLine, nullptr);
    }
}

TEST_F(AutoJob, OneLinePerStepThenTheJobEnds) {
    Step();  // makes the working picture; no job yet
    ASSERT_NE(window->WorkDib, nullptr);
    // The second line has no break after it, so the step that runs it also finds the end of the
    // text and closes the job.
    Load("A(10)\r\nA(10)");
    Step();
    EXPECT_EQ(Pixel(), Altered(10));
    EXPECT_NE(window->NextLine, nullptr);
    Step();
    EXPECT_EQ(window->JobText, nullptr);
    EXPECT_EQ(window->NextLine, nullptr);
    EXPECT_EQ(window->TextLength, 0);
    EXPECT_STREQ(status.GetText(), "Job beendet");
    // The thread goes on; a later job starts at its first line.
    Step();
    Load("S V(20)\r\n");
    Step();
    // Starts from a colour the working picture does not have: set with mask 7 must give the same
    // result whatever was there before.
    std::unique_ptr<TDib> grey(solid_dib(1, 1, 1, 1, 1));
    std::unique_ptr<TDib> set(host->Panel->System->set(grey.get(), 7, 20));
    EXPECT_EQ(Pixel(), dib_pixel(set.get(), 0, 0));
    EXPECT_NE(window->JobText, nullptr);  // the line break: one more step finds no line
    Step();
    EXPECT_EQ(window->JobText, nullptr);
}

TEST_F(AutoJob, FailingLineEndsTheJobWithoutJobErrorBox) {
    Step();
    // S D begins a drawing, D F R(1) runs inside it and E X is the line that fails. A(10) must
    // then never be reached.
    Load("S D\r\nD F R(1)\r\nE X\r\nA(10)\r\n");
    Step();
    Step();
    EXPECT_NE(window->Tool, nullptr);
    Step();  // fails
    EXPECT_EQ(window->Tool, nullptr);  // ended the drawing
    EXPECT_EQ(window->StartDrawing, 0);
    // The text is dropped although a line was left in it.
    EXPECT_EQ(window->JobText, nullptr);
    EXPECT_STREQ(status.GetText(), "Job beendet");
    // The failure is reported in the status text only.
    EXPECT_EQ(prompts.count(), 0u);
    // C S sends nothing here, the command boxes still show.
    host->Panel->Log.Clear();
    // The first line sets the mask to the first component; the second names no component and so
    // brings up the box and ends the job.
    Load("C S R(1)\r\nC S(0)\r\n");
    Step();
    EXPECT_EQ(host->Params.ComponentMask, 1);
    EXPECT_TRUE(host->Panel->Log.Ids.empty());
    Step();
    EXPECT_EQ(prompts.texts(), std::vector<std::string>{"Kein Wert"});
    EXPECT_EQ(window->JobText, nullptr);
}

TEST_F(AutoJob, NewTextWhileAJobRuns) {
    Step();
    Load("A(10)\r\nA(10)\r\nA(10)\r\n");
    Step();
    // Two lines of the old job are still waiting here. If they ran as well, the picture would not
    // match the one +10 and one -10 worked out below.
    Load("A(-10)\r\n");  // the old text is freed by the step
    Step();
    std::unique_ptr<TDib> once(solid_dib(1, 1, 100, 100, 100));
    std::unique_ptr<TDib> up(host->Panel->System->alter(once.get(), 7, 10));
    // Chained from the raised picture rather than taken as grey 100, since rounding could keep -10
    // from undoing +10 exactly.
    std::unique_ptr<TDib> down(host->Panel->System->alter(up.get(), 7, -10));
    EXPECT_EQ(Pixel(), dib_pixel(down.get(), 0, 0));
    Step();
    EXPECT_EQ(window->JobText, nullptr);
}

TEST_F(AutoJob, PictureChangesAndMissingWorkingPicture) {
    Step();
    host->SetPicture(solid_dib(40, 30, 50, 50, 50));
    Step();
    EXPECT_EQ(dib_pixel(window->WorkDib, 1, 1), RGB(50, 50, 50));
    host->View->SetClientSize(0, 0);
    // A handle that matches no picture makes the step build the working picture anew, which cannot
    // succeed over an empty client area.
    window->ShownHandle = 0;
    Load("A(10)\r\n");
    Step();
    // The handle stays 0 and the text stays loaded, so the job is put off and not lost.
    EXPECT_EQ(window->ShownHandle, 0);
    EXPECT_NE(window->JobText, nullptr);  // idles with its job
}

TEST_F(AutoJob, NestedJobIsReadFreedAndNotRun) {
    Step();
    // The doubled backslash is C++ escaping; the job text itself reads Sub\blur.
    Load("J(\"Sub\\blur\")\r\nA(10)\r\n");
    Step();
    EXPECT_EQ(Pixel(), RGB(100, 100, 100));
    EXPECT_EQ(prompts.count(), 0u);
    Step();
    // The outer job goes on with its own next line, applied to the untouched grey.
    EXPECT_EQ(Pixel(), Altered(10));
}

TEST_F(AutoJob, WaitLineDelaysTheNextStep) {
    // Sleepers are held from before the start, so the worker cannot slip through its first pause.
    clock.hold_sleepers();
    window->Level = 5;  // no pause of its own
    Load("W(3)\r\nA(10)\r\n");
    window->Start();
    // The first step makes the working picture, the second runs W at once.
    ASSERT_TRUE(PumpFor([&] { return window->NextLine && std::strncmp(window->NextLine, "\nA", 2) == 0; }));
    ASSERT_TRUE(clock.wait_for_sleepers(1));
    // W counts in seconds: at 2999 ms the next line must not have run, and the single millisecond
    // below completes the 3000.
    clock.advance(2999);
    testkit::pump();
    EXPECT_EQ(Pixel(), RGB(100, 100, 100));
    clock.advance(1);
    ASSERT_TRUE(PumpFor([&] { return Pixel() == Altered(10); }));
    // Closing during a wait agrees within the protocol.
    Load("W(100)\r\nA(10)\r\n");
    ASSERT_TRUE(PumpFor([&] { return window->JobText == nullptr || clock.sleepers() >= 1; }));
    EXPECT_TRUE(window->CanClose());
}

TEST_F(AutoJob, FixCopiesTheResult) {
    Step();
    Load("A(10)\r\n");
    Step();
    host->Edit->Log.Clear();
    // This command copies the result into the picture and tells the edit window.
    window->EvCommand(1004, nullptr, 0);
    EXPECT_EQ(dib_pixel(host->Panel->Picture, 1, 1), Altered(10));
    EXPECT_TRUE(host->Edit->Log.Has(CM_PICTURE_REPLACED));
}

// ---- the job-file panel --------------------------------------------------------------

class JobPanel : public ::testing::Test {
protected:
    // Each test gets its own copy of the job folder, as some delete or add files in it. The copy
    // is made before the tool, whose menu is already filled when a test begins.
    void SetUp() override {
        host = std::make_unique<THost>();
        host->SetPicture(solid_dib(40, 30, 100, 100, 100));
        host->View->SetClientSize(200, 150);
        host->Params.ComponentMask = 7;
        program.Bind(host->Params);
        std::filesystem::copy(DIALOGE_TEST_DATA "/Jobs", program.Folder + "/Jobs",
                              std::filesystem::copy_options::recursive);
        job = new TTestJob(host->Panel);
        host->Panel->InstallTool(job);
        prompts.allow_unscripted();
    }
    void TearDown() override {
        host.reset();
        testkit::close_all_windows();
    }
    // Gives the command id of the first entry with that name. The -1 for an unknown name lies
    // below 4000, so the callers' ASSERT_GE stops the test.
    int IdOf(const std::string& name) const {
        for (int i = 0; i < job->Datei->Count; ++i)
            if (job->Datei->Jobs[i]->name == name) return job->Datei->Jobs[i]->id;
        return -1;
    }
    testkit::ScriptedPrompts prompts;
    TTempProgram program;
    std::unique_ptr<THost> host;
    TTestJob* job = nullptr;
};

TEST_F(JobPanel, JobsMenuFromTheSampleTree) {
    TJobDatei* d = job->Datei;
    ASSERT_NE(d, nullptr);
    ASSERT_GE(d->Count, 6);
    // An id is 4000 plus the index in Jobs, which is how a command finds its entry.
    for (int i = 0; i < d->Count; ++i) EXPECT_EQ(d->Jobs[i]->id, 4000 + i);
    const int hell = IdOf("hell");
    ASSERT_GE(hell, 4000);
    d->EvCommand(static_cast<uint>(hell), nullptr, 0);
    EXPECT_TRUE(prompts.texts().empty());
    EXPECT_TRUE(host->Edit->Log.Has(CM_PICTURE_REPLACED));  // its T line
    EXPECT_NE(dib_pixel(host->Panel->Picture, 1, 1), RGB(100, 100, 100));
    // The whole job has run by the time the command returns, and its text is gone.
    EXPECT_EQ(job->JobText, nullptr);
    // Beyond the entries, and without a jobs array: ignored.
    EXPECT_EQ(d->EvCommand(static_cast<uint>(4000 + d->Count), nullptr, 0), 0);
    // The array is only set aside and put back, because Count still refers to its entries.
    TJobMenu** jobs = d->Jobs;
    d->Jobs = nullptr;
    EXPECT_EQ(d->EvCommand(4000, nullptr, 0), 0);
    d->Jobs = jobs;
    EXPECT_TRUE(prompts.texts().empty());
}

TEST_F(JobPanel, PopupItemsAreEnabled) {
    TJobDatei* d = job->Datei;
    for (uint id : {100u, 101u, 4000u, static_cast<uint>(4000 + d->Count - 1)}) {
        TCommandEnabler ce(id, d->GetHandle());
        d->EvCommandEnable(ce);
        EXPECT_TRUE(ce.GetHandled() && ce.IsEnabled()) << id;
    }
    TCommandEnabler beyond(static_cast<uint>(4000 + d->Count), d->GetHandle());
    d->EvCommandEnable(beyond);
    // Either not handled or handled as disabled will do for an id past the last entry.
    EXPECT_FALSE(beyond.GetHandled() && beyond.IsEnabled());
}

TEST_F(JobPanel, UnreadableJobRebuildsTheMenu) {
    TJobDatei* d = job->Datei;
    const int blur = IdOf("blur");
    ASSERT_GE(blur, 4000);
    // Kept before the command, which rebuilds the menu and changes Count.
    const int count = d->Count;
    // The file goes away behind the menu's back, so the entry still exists when it is chosen.
    std::filesystem::remove(program.Folder + "/Jobs/blur.job");
    d->EvCommand(static_cast<uint>(blur), nullptr, 0);
    const auto r = prompts.record();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].text, "Datei kann nicht geöffnet werden.\nJobs werden aktualisiert.");
    EXPECT_EQ(r[0].caption, program.Folder + "/Jobs/blur.job");
    EXPECT_TRUE(r[0].flags & MB_ICONSTOP);
    EXPECT_EQ(d->Count, count - 1);
    EXPECT_EQ(job->JobText, nullptr);
}

// A job file with a NUL in it would run only up to the NUL: from the jobs
// menu and from "suchen" it is refused with a word, and nothing of it runs.
TEST_F(JobPanel, AJobWithANulIsRefusedWithAWord) {
    using namespace std::string_literals;
    const std::string path = program.Folder + "/Jobs/null.job";
    {
        std::ofstream out(path, std::ios::binary);
        // The s suffix builds a std::string with its full length. As a plain char pointer the text
        // would end at the NUL and the file would hold no NUL at all.
        out << "A(40)\r\n\0G(20)\r\nT()\r\n"s;
    }
    TJobDatei* d = job->Datei;
    // The menu was filled before this file existed; without the refresh IdOf would return -1.
    d->EvCommand(100, nullptr, 0);  // "aktualisieren"
    const int id = IdOf("null");
    ASSERT_GE(id, 4000);
    for (const bool search : {false, true}) {
        SCOPED_TRACE(search ? "suchen" : "the jobs menu");
        prompts.clear();
        testkit::ScriptedCommonDialogs dialogs;
        if (search) dialogs.file(path);
        d->EvCommand(search ? 101u : static_cast<uint>(id), nullptr, 0);
        const auto r = prompts.record();
        ASSERT_EQ(r.size(), 1u);
        EXPECT_EQ(r[0].text, "Datei enthält ein Nullbyte und ist kein Jobtext.");
        EXPECT_EQ(r[0].caption, path);
        EXPECT_TRUE(r[0].flags & MB_ICONSTOP);
        // A(40) stands before the NUL, so running just that first part would already show in these
        // pixels.
        EXPECT_EQ(dib_pixel(host->Panel->Picture, 1, 1), RGB(100, 100, 100));
        EXPECT_EQ(dib_pixel(host->Panel->Shown, 1, 1), RGB(100, 100, 100));
        EXPECT_EQ(job->JobText, nullptr);
    }
}

TEST_F(JobPanel, SearchRunsTheChosenFile) {
    testkit::ScriptedCommonDialogs dialogs;
    dialogs.file(program.Folder + "/Jobs/Effekte/hell.job");
    job->Datei->EvCommand(101, nullptr, 0);
    const auto seen = dialogs.files();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_FALSE(seen[0].save);
    EXPECT_EQ(seen[0].default_ext, "job");
    ASSERT_EQ(seen[0].filters.size(), 1u);
    EXPECT_EQ(seen[0].filters[0].first, "Jobs (*.job;)");
    EXPECT_EQ(seen[0].filters[0].second, "*.job;");
    const DWORD flags = OFN_FILEMUSTEXIST | OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT | OFN_NOREADONLYRETURN;
    // Only these four bits are required; further flags may be set.
    EXPECT_EQ(seen[0].flags & flags, flags);
    EXPECT_TRUE(host->Edit->Log.Has(CM_PICTURE_REPLACED));
}

TEST_F(JobPanel, FixButtonDisabledWhileReducedAndHoverAreas) {
    TJobDatei* d = job->Datei;
    host->Params.ZoomShift = -1;
    // The button's state is brought up to date in the idle call, not when ZoomShift changes, so it
    // must run before each check.
    d->IdleAction(0);
    EXPECT_FALSE(d->CopyButton->IsWindowEnabled());
    host->Params.ZoomShift = 0;
    d->IdleAction(0);
    EXPECT_TRUE(d->CopyButton->IsWindowEnabled());
    TPoint p(5, 5);
    d->EvMouseMove(0, p);
    EXPECT_EQ(host->Panel->PopupSlot, d->JobButton);
    // Moving from x 5 to x 25 crosses from the job button's area into the fix button's, which
    // takes over the popup slot while the job button is hidden.
    p = TPoint(25, 5);
    d->EvMouseMove(0, p);
    EXPECT_EQ(host->Panel->PopupSlot, d->CopyButton);
    EXPECT_FALSE(d->JobButton->IsWindowVisible());
}

TEST_F(JobPanel, FixInTheReducedViewWithoutWorkingPicture) {
    // With this flag set the fix needs a working picture and refuses with a message while there is
    // none.
    host->Params.ViewFlag = 1;
    job->CopyBNClicked();
    EXPECT_EQ(prompts.texts(), std::vector<std::string>{"Kein Bild zum Übertragen da"});
    prompts.clear();
    job->WorkDib = job->GetWorkDib();
    host->Edit->Log.Clear();
    host->View->Log.Clear();
    job->CopyBNClicked();
    EXPECT_TRUE(host->View->Log.Has(CM_BEFORE_CHANGE));
    EXPECT_TRUE(host->Edit->Log.Has(CM_PICTURE_REPLACED));
    // The fix leaves the working picture with the tool.
    EXPECT_NE(job->WorkDib, nullptr);
}

}  // namespace
