// Threads: semaphores, the semaphore set, and a worker whose steps run on the
// UI thread and that stops within the close protocol.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "owl/thread.h"
#include "test_app.h"
#include "testkit/clock.h"
#include "testkit/window_input.h"

using namespace owltest;

namespace {

TEST(Semaphores, MutexIsRecursiveAndOwned) {
    TMutex m;
    {
        TSemaphore::TLock a(m);
        TSemaphore::TLock b(m);
        EXPECT_TRUE(a.WasAcquired() && b.WasAcquired());
        EXPECT_EQ(m.LockCount(), 2);
        bool other = true;
        std::thread t([&] { other = m.TryAcquire(); });
        t.join();
        EXPECT_FALSE(other);
    }
    EXPECT_EQ(m.LockCount(), 0);
    std::thread t([&] {
        EXPECT_TRUE(m.TryAcquire());
        m.Release();
    });
    t.join();
}

TEST(Semaphores, AutoResetEventIsConsumedByItsWaiter) {
    TEventSemaphore e(false, false);
    EXPECT_FALSE(e.Acquire(0));
    e.Set();
    EXPECT_TRUE(e.Acquire(0));
    EXPECT_FALSE(e.Acquire(0));
    TEventSemaphore manual(true, true);
    EXPECT_TRUE(manual.Acquire(0));
    EXPECT_TRUE(manual.Acquire(0));
    manual.Reset();
    EXPECT_FALSE(manual.IsSet());
    manual.Pulse();  // nobody waits: nothing is released
    EXPECT_FALSE(manual.Acquire(0));
}

TEST(Semaphores, WaitAnyLowestIndexWinsAndHoldsTheMutex) {
    TMutex m;
    TEventSemaphore stop(false, true);
    TSemaphoreSet set(2);
    set.Add(m);
    set.Add(stop);
    {
        TSemaphoreSet::TLock lock(set, TSemaphoreSet::WaitAny, INFINITE);
        ASSERT_TRUE(lock.WasAcquired());
        EXPECT_EQ(lock.WhichLocked(), 0);
        EXPECT_TRUE(m.IsOwnedByCaller());
    }
    EXPECT_EQ(m.LockCount(), 0);
    EXPECT_TRUE(stop.IsSet());  // not taken
    // With the mutex held elsewhere the event wins and is consumed.
    std::atomic<bool> held{false}, done{false};
    std::thread owner([&] {
        TSemaphore::TLock l(m);
        held = true;
        while (!done) std::this_thread::yield();
    });
    while (!held) std::this_thread::yield();
    {
        TSemaphoreSet::TLock lock(set, TSemaphoreSet::WaitAny, INFINITE);
        EXPECT_EQ(lock.WhichLocked(), 1);
    }
    EXPECT_FALSE(stop.IsSet());
    TSemaphoreSet::TLock timed(set, TSemaphoreSet::WaitAny, 10);
    EXPECT_FALSE(timed.WasAcquired());
    done = true;
    owner.join();
}

class TCounter : public TThread {
public:
    int Run() override { return 7; }
};

TEST(Threads, StatusAndExit) {
    TCounter never;
    EXPECT_EQ(never.GetStatus(), TThread::Created);
    EXPECT_TRUE(never.WaitForExit(0));  // never started counts as finished
    TCounter t;
    EXPECT_TRUE(t.Start());
    EXPECT_FALSE(t.Start());
    EXPECT_TRUE(t.WaitForExit(4000));
    EXPECT_EQ(t.GetStatus(), TThread::Finished);
    EXPECT_EQ(t.GetExitCode(), 7);
    t.SetPriority(-2);
    EXPECT_EQ(t.GetPriority(), -2);
}

// A worker that runs until told to stop.
class TWaiter : public TThread {
public:
    TEventSemaphore Stop{true, false};
    int Run() override {
        Stop.Acquire();
        return 3;
    }
};

TEST(Threads, WaitForExitTimesOutOnVirtualTime) {
    testkit::VirtualClock clock;
    TWaiter t;
    t.Start();
    std::atomic<int> result{-1};
    std::thread waiter([&] { result = t.WaitForExit(4000) ? 1 : 0; });
    ASSERT_TRUE(clock.wait_for_sleepers(1));
    clock.advance(3999);
    EXPECT_EQ(result, -1);
    clock.advance(1);
    waiter.join();
    EXPECT_EQ(result, 0);
    EXPECT_EQ(t.GetStatus(), TThread::Running);
    t.Stop.Set();
    EXPECT_TRUE(t.WaitForExit(4000));
    EXPECT_EQ(t.GetExitCode(), 3);
}

TEST(Semaphores, TimeOutsRunOnVirtualTime) {
    testkit::VirtualClock clock;
    TEventSemaphore never;
    TSemaphoreSet set(1);
    set.Add(never);
    std::atomic<int> single{-1}, any{-1};
    std::thread a([&] { single = never.Acquire(500) ? 1 : 0; });
    std::thread b([&] {
        TSemaphoreSet::TLock lock(set, TSemaphoreSet::WaitAny, 800);
        any = lock.WasAcquired() ? 1 : 0;
    });
    ASSERT_TRUE(clock.wait_for_sleepers(2));
    clock.advance(500);
    a.join();
    EXPECT_EQ(single, 0);
    EXPECT_EQ(any, -1);
    clock.advance(300);
    b.join();
    EXPECT_EQ(any, 0);
}

// A window with a worker thread, as the tool windows build one: each step
// holds the application mutex and runs on the UI thread.
class TWorkerWindow : public TWindow, public TThread {
public:
    TWorkerWindow(TWindow* parent, TMutex* appMutex) : TWindow(parent), Stop(false, false), Set(2) {
        Set.Add(appMutex);
        Set.Add(Stop);
    }
    ~TWorkerWindow() override {
        Stop.Set();
        WaitForExit(INFINITE);
    }
    void Terminate() override { Stop.Set(); }
    bool CanClose() override {
        if (!TWindow::CanClose()) return false;
        if (GetStatus() == Finished || GetStatus() == Created) return true;
        Terminate();
        return WaitForExit(4000);
    }
    int Run() override {
        for (;;) {
            TSemaphoreSet::TLock lock(Set, TSemaphoreSet::WaitAny, INFINITE);
            if (!lock.WasAcquired()) return -1;
            if (lock.WhichLocked() == 1 || Stop.IsSet()) return 0;
            bool ran = RunOnUi(
                [this] {
                    Steps++;
                    if (!win32::on_ui_thread()) OffUi++;
                    Invalidate(false);
                },
                &Stop);
            if (!ran) return 0;
        }
    }
    TEventSemaphore Stop;
    TSemaphoreSet Set;
    std::atomic<int> Steps{0}, OffUi{0};
};

TEST(Threads, WorkerStepsRunOnTheUiThreadAndStopWhenClosing) {
    std::unique_ptr<TTestApp> app(MakeApp());
    TPanel* panel = nullptr;
    TMDIChild* child = AddPanelChild(*app, &panel);
    auto* worker = new TWorkerWindow(panel, app->GetMutex());
    ASSERT_TRUE(worker->Create());
    worker->Start();
    // The worker runs on its own schedule: pump, and give it the processor,
    // until it has made its steps (a few milliseconds; the bound only ends
    // a worker that never steps).
    testkit::pump_until([&] { return worker->Steps >= 5; });
    EXPECT_GE(worker->Steps, 5);
    EXPECT_EQ(worker->OffUi, 0);
    // The close protocol: the child asks its windows; the worker stops.
    child->CloseWindow();
    EXPECT_FALSE(TWindow::IsAlive(child));
    app.reset();
    testkit::close_all_windows();
}

TEST(Threads, UiThreadHoldingTheMutexDoesNotDeadlockTheClose) {
    std::unique_ptr<TTestApp> app(MakeApp());
    TPanel* panel = nullptr;
    AddPanelChild(*app, &panel);
    auto* worker = new TWorkerWindow(panel, app->GetMutex());
    ASSERT_TRUE(worker->Create());
    {
        // The UI thread works under the mutex; the worker waits for it.
        TSemaphore::TLock held(*app->GetMutex());
        worker->Start();
        EXPECT_TRUE(worker->CanClose());  // the stop event wins the worker's wait
    }
    EXPECT_EQ(worker->GetStatus(), TThread::Finished);
    EXPECT_EQ(worker->Steps, 0);
    app.reset();
    testkit::close_all_windows();
}

}  // namespace
