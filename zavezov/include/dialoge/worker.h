// The worker thread of the step windows: it sleeps by the window's level,
// waits for the application mutex or its stop event, and runs one step of
// the window on the user-interface thread while it holds the mutex.
#pragma once

#include <atomic>

#include "dialoge/jobbase.h"
#include "owl/thread.h"

class TFont;
class TStatic;
class TUpDown;
struct TNmUpDown;

class TWorkerThread : public TThread {
public:
    TWorkerThread();
    ~TWorkerThread() override;
    // Signals the stop event.
    void Terminate() override;
    TEventSemaphore StopEvent{false, false};  // auto-reset
};

class TThreadBase : public TJobBase, public TWorkerThread {
public:
    TThreadBase(TWindow* parent, const char* title = nullptr, TModule* module = nullptr);
    ~TThreadBase() override;

    unsigned char MutexFlag = 0;
    TSemaphoreSet Semaphores{2};  // the application mutex, the stop event
    TStatic* LevelDisplay = nullptr;
    TUpDown* LevelControl = nullptr;
    TFont* SmallFont = nullptr;
    std::atomic<int> Level{1};
    std::atomic<bool> LevelChanged{false};
    std::atomic<bool> RunFlag{true};
    // Milliseconds the worker waits on its stop event before its next pause.
    std::atomic<unsigned> ExtraWait{0};

    // Starts the thread at priority -2.
    HANDLE Start();
    bool CanClose() override;
    void VScroll(uint code, uint position, HWND control) override;
    void HScroll(uint code, uint position, HWND control) override;
    void ReSize(uint sizeType, TSize& size) override;
    void EvMouseMove(uint modifiers, TPoint& point) override;
    bool PriorSize(TNmUpDown& n);

    // One step on the user-interface thread; false ends the thread.
    virtual bool ClockTick();
    int Run() override;

    // The pause before a step at a level, in milliseconds.
    static DWORD pause_ms(int level);
    // The thread priority of a level (1 to 5).
    static int level_priority(int level);

protected:
    void SetupWindow() override;
    std::atomic<bool> Ready{false};  // set-up has completed: steps may run

private:
    DECLARE_RESPONSE_TABLE(TThreadBase);
};
