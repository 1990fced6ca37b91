// The worker thread of the step windows on the virtual clock: pauses,
// priorities, steps on the UI thread, stopping and the close protocol.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "dialoge/worker.h"
#include "host.h"
#include "owl/applicat.h"
#include "owl/static.h"
#include "owl/updown.h"
#include "testkit/clock.h"
#include "testkit/prompts.h"
#include "testkit/window_input.h"
#include "win32/window.h"
#include "win32/window_testing.h"

using namespace dhost;

namespace {

class TStepWindow : public TThreadBase {
public:
    explicit TStepWindow(TWindow* parent) : TThreadBase(parent) {}
    bool ClockTick() override {
        if (!TThreadBase::ClockTick()) return false;
        TickThread = std::this_thread::get_id();
        ++Ticks;
        return Answer;
    }
    std::atomic<int> Ticks{0};
    std::thread::id TickThread;
    std::atomic<bool> Answer{true};
};

class Worker : public ::testing::Test {
protected:
    void SetUp() override {
        clock.hold_sleepers();
        host = std::make_unique<THost>();
        host->SetPicture(solid_dib(40, 30, 100, 100, 100));
        window = new TStepWindow(host->Panel);
    }
    void TearDown() override {
        // Let a held worker go so that the window can end it.
        window->Terminate();
        clock.hold_sleepers(false);
        clock.advance(100000);
        host.reset();
        testkit::close_all_windows();
    }
    void Install() { host->Panel->InstallTool(window); }
    // Pumps the UI thread until the condition holds.
    template <class F>
    bool PumpUntil(F done) {
        return testkit::pump_until(done);
    }
    // Runs the call on this thread while a helper advances the clock by ms
    // once `sleepers` threads wait on it.
    template <class F>
    auto WithAdvance(std::size_t sleepers, std::uint64_t ms, F call) {
        std::thread helper([&] {
            clock.wait_for_sleepers(sleepers);
            clock.advance(ms);
        });
        auto result = call();
        helper.join();
        return result;
    }

    testkit::VirtualClock clock;
    std::unique_ptr<THost> host;
    TStepWindow* window = nullptr;
};

TEST(WorkerTables, PauseAndPriorityByLevel) {
    const DWORD pauses[] = {5000, 3200, 1800, 800, 200, 0, 200};
    for (int level = 0; level <= 6; ++level) EXPECT_EQ(TThreadBase::pause_ms(level), pauses[level]) << level;
    const int priorities[] = {-2, -2, -1, 0, 1, 2, -2};
    for (int level = 0; level <= 6; ++level)
        EXPECT_EQ(TThreadBase::level_priority(level), priorities[level]) << level;
}

TEST_F(Worker, PriorityAtTheNextStep) {
    Install();
    struct Case {
        int level, priority, levelAfter;
    };
    const Case cases[] = {{1, -2, 1}, {2, -1, 2}, {3, 0, 3}, {4, 1, 4}, {5, 2, 5}, {0, -2, 1}, {6, -2, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        window->Level = c.level;
        window->LevelChanged = true;
        EXPECT_TRUE(window->ClockTick());
        EXPECT_EQ(window->GetPriority(), c.priority);
        EXPECT_EQ(window->Level, c.levelAfter);
        EXPECT_FALSE(window->LevelChanged);
    }
}

// A click of the level control moves the level one step within 1 to 5; a
// step past either end keeps the end, and its priority at the next step.
TEST_F(Worker, LevelControlStepsStayWithinOneToFive) {
    Install();
    struct Case {
        int pos, delta, level;
    };
    const Case cases[] = {{1, 1, 2}, {2, 1, 3}, {3, 1, 4}, {4, 1, 5}, {5, 1, 5},
                          {5, -1, 4}, {4, -1, 3}, {3, -1, 2}, {2, -1, 1}, {1, -1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.pos) + (c.delta > 0 ? " up" : " down"));
        window->LevelControl->SetPos(c.pos);
        TNmUpDown n{};
        n.iPos = c.pos;
        n.iDelta = c.delta;
        window->LevelChanged = false;
        window->PriorSize(n);
        EXPECT_EQ(window->Level, c.level);
        EXPECT_TRUE(window->LevelChanged);
        EXPECT_TRUE(window->ClockTick());
        EXPECT_EQ(window->Level, c.level);
        EXPECT_EQ(window->GetPriority(), TThreadBase::level_priority(c.level));
    }
}

TEST_F(Worker, LevelSixPausesBrieflyThenFallsBackToOne) {
    Install();
    window->Level = 6;
    window->LevelChanged = true;
    window->Start();
    ASSERT_TRUE(clock.wait_for_sleepers(1));
    EXPECT_EQ(clock.sleeps(), std::vector<DWORD>{200});
    clock.advance(200);
    ASSERT_TRUE(PumpUntil([&] { return window->Ticks == 1; }));
    EXPECT_EQ(window->Level, 1);
    EXPECT_EQ(window->GetPriority(), -2);
    ASSERT_TRUE(clock.wait_for_sleepers(1));
    EXPECT_EQ(clock.sleeps().back(), 3200u);
}

TEST_F(Worker, PriorSizeStartsTheThreadAndStepsRunOnTheUiThread) {
    Install();
    EXPECT_EQ(window->GetStatus(), TThread::Created);
    TNmUpDown n{};
    n.iPos = 1;
    n.iDelta = 0;
    window->PriorSize(n);
    EXPECT_EQ(window->Level, 1);
    EXPECT_TRUE(window->LevelChanged);
    ASSERT_TRUE(clock.wait_for_sleepers(1));
    EXPECT_EQ(window->GetPriority(), -2);
    EXPECT_EQ(clock.sleeps(), std::vector<DWORD>{3200});
    clock.advance(3199);
    EXPECT_EQ(window->Ticks, 0);
    clock.advance(1);
    ASSERT_TRUE(PumpUntil([&] { return window->Ticks == 1; }));
    EXPECT_EQ(window->TickThread, std::this_thread::get_id());
    // A step answering false ends the thread with 0.
    window->Answer = false;
    ASSERT_TRUE(clock.wait_for_sleepers(1));
    clock.advance(3200);
    ASSERT_TRUE(PumpUntil([&] { return window->GetStatus() == TThread::Finished; }));
    EXPECT_EQ(window->GetExitCode(), 0);
    EXPECT_EQ(window->Ticks, 2);
    EXPECT_TRUE(window->CanClose());
}

TEST_F(Worker, StopEventWinsOverTheHeldMutex) {
    Install();
    {
        TSemaphore::TLock held(*TApplication::Current()->GetMutex());
        window->Start();
        ASSERT_TRUE(clock.wait_for_sleepers(1));
        clock.advance(3200);
        window->Terminate();
        EXPECT_TRUE(window->WaitForExit(INFINITE));
    }
    EXPECT_EQ(window->GetExitCode(), 0);
    EXPECT_EQ(window->Ticks, 0);
}

TEST_F(Worker, StepPostedAfterTheStopNeverRuns) {
    Install();
    window->Start();
    ASSERT_TRUE(clock.wait_for_sleepers(1));
    clock.advance(3200);
    // The worker holds the mutex and waits for the UI thread, which stops it
    // instead of running the step.
    TMutex* mutex = TApplication::Current()->GetMutex();
    bool holding = false;
    for (int i = 0; i < 2000000 && !holding; ++i) {
        holding = mutex->LockCount() > 0;
        if (!holding) std::this_thread::yield();
    }
    ASSERT_TRUE(holding);
    window->Terminate();
    EXPECT_TRUE(window->WaitForExit(INFINITE));
    testkit::pump();
    EXPECT_EQ(window->Ticks, 0);
}

TEST_F(Worker, CanCloseByThreadState) {
    Install();
    EXPECT_TRUE(window->CanClose());  // never started

    // Stops within the time: the level-1 sleep ends, the stop event is set.
    window->Start();
    ASSERT_TRUE(clock.wait_for_sleepers(1));
    EXPECT_TRUE(WithAdvance(2, 3200, [&] { return window->CanClose(); }));
    EXPECT_EQ(window->GetStatus(), TThread::Finished);
    EXPECT_TRUE(window->CanClose());  // finished
}

TEST_F(Worker, CanCloseRefusesWhileTheWorkerIsHeldAndAgreesAfter) {
    Install();
    window->Level = 0;  // a 5000 ms pause
    window->Start();
    ASSERT_TRUE(clock.wait_for_sleepers(1));
    EXPECT_FALSE(WithAdvance(2, 4000, [&] { return window->CanClose(); }));
    EXPECT_FALSE(window->RunFlag);
    clock.advance(1000);
    EXPECT_TRUE(window->WaitForExit(INFINITE));
    EXPECT_EQ(window->Ticks, 0);
    EXPECT_TRUE(window->CanClose());
}

TEST_F(Worker, StartBeforeCreateRunsNoStepUntilSetUp) {
    window->Start();
    ASSERT_TRUE(clock.wait_for_sleepers(1));
    clock.advance(3200);
    // The step reaches the UI thread before the window exists: nothing runs,
    // and the worker goes back to its pause.
    ASSERT_TRUE(PumpUntil([&] { return clock.sleeps().size() == 2 && clock.sleepers() == 1; }));
    EXPECT_EQ(window->Ticks, 0);
    Install();
    clock.advance(3200);
    ASSERT_TRUE(PumpUntil([&] { return window->Ticks == 1; }));
}

TEST_F(Worker, ScrollAndSizeForgetTheHandleAndTheLevelControlShowsOnHover) {
    Install();
    TSize size(10, 10);
    for (int i = 0; i < 3; ++i) {
        window->ShownHandle = 5;
        if (i == 0) window->ReSize(0, size);
        if (i == 1) window->VScroll(0, 0, nullptr);
        if (i == 2) window->HScroll(0, 0, nullptr);
        EXPECT_EQ(window->ShownHandle, 0) << i;
    }
    struct Hover {
        int x, y;
        bool shown;
    };
    const Hover hovers[] = {{40, 10, false}, {41, 10, true}, {65, 10, true}, {66, 10, false},
                            {50, 2, false},  {50, 3, true},  {50, 21, true}, {50, 22, false}};
    for (const Hover& h : hovers) {
        TPoint p(h.x, h.y);
        window->EvMouseMove(0, p);
        EXPECT_EQ(window->LevelControl->IsWindowVisible(), h.shown) << h.x << "," << h.y;
    }
}

// The level digit, every level: in the middle rows of its dark extent
// (where a line through it would run) only its strokes are dark, never a
// bar across the whole digit.
TEST_F(Worker, LevelDigitHasNoLineThroughIt) {
    Install();
    LOGFONT lf{};
    ASSERT_NE(::GetObject(*window->SmallFont, sizeof lf, &lf), 0);
    EXPECT_EQ(lf.lfStrikeOut, 0);
    EXPECT_EQ(lf.lfUnderline, 0);
    EXPECT_EQ(lf.lfCharSet, 1);
    for (int level = 1; level <= 5; ++level) {
        SCOPED_TRACE(testing::Message() << "level " << level);
        window->LevelControl->SetPos(level);
        const QImage img = win32::testing::window_image(window->LevelDisplay->GetHandle());
        ASSERT_FALSE(img.isNull());
        // Inside the sunken frame only.
        int top = img.height(), bottom = -1, left = img.width(), right = -1;
        for (int y = 2; y < img.height() - 2; ++y)
            for (int x = 2; x < img.width() - 2; ++x)
                if (qGray(img.pixel(x, y)) < 128) {
                    top = std::min(top, y), bottom = std::max(bottom, y);
                    left = std::min(left, x), right = std::max(right, x);
                }
        ASSERT_GE(bottom - top, 6) << "no digit drawn";
        const int width = right - left + 1;
        for (int y = top + (bottom - top) / 3; y <= bottom - (bottom - top) / 3; ++y) {
            int dark = 0;
            for (int x = left; x <= right; ++x) dark += qGray(img.pixel(x, y)) < 128;
            if (level == 1) {
                EXPECT_LE(dark, 3) << "row " << y;
            }
            EXPECT_LT(dark, width) << "row " << y << " is dark across the digit";
        }
    }
}

}  // namespace
