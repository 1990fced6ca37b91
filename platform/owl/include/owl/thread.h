// Threads and synchronisation on std threads: TThread, a recursive TMutex
// that knows its owner, event semaphores and a wait-any semaphore set.
// Worker threads never touch windows: their steps run on the UI thread
// through RunOnUi, which gives up when a stop event is signalled.
// Time-outs are measured on the layer's clock (a test's virtual clock).
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "owl/defs.h"

#ifndef INFINITE
#define INFINITE 0xFFFFFFFFu
#endif

class TSemaphoreSet;

// Shared state of every semaphore: one lock and condition for all, so that
// a set can wait for any of its members.
class TSemaphore {
public:
    virtual ~TSemaphore() = default;
    TSemaphore(const TSemaphore&) = delete;
    TSemaphore& operator=(const TSemaphore&) = delete;
    // Takes the semaphore if it is free now (for the calling thread).
    bool TryAcquire();
    void Release();
    // Waits up to `timeOut` ms (INFINITE: no limit); true when acquired.
    bool Acquire(DWORD timeOut = INFINITE);

    class TLock {
    public:
        explicit TLock(TSemaphore& s, DWORD timeOut = INFINITE) : Sem(&s), Acquired(s.Acquire(timeOut)) {}
        ~TLock() { Release(); }
        TLock(const TLock&) = delete;
        TLock& operator=(const TLock&) = delete;
        bool WasAquired() const { return Acquired; }
        bool WasAcquired() const { return Acquired; }
        void Release() {
            if (Acquired) Sem->Release();
            Acquired = false;
        }

    private:
        TSemaphore* Sem;
        bool Acquired;
    };

protected:
    TSemaphore() = default;
    // Called with the shared lock held.
    virtual bool TakeLocked() = 0;
    virtual void GiveLocked() {}
    virtual void AddWaiter(int) {}
    static std::mutex& Lock();
    static std::condition_variable& Changed();
    friend class TSemaphoreSet;
};

// Recursive; Release by a thread that does not own it is ignored.
class TMutex : public TSemaphore {
public:
    TMutex() = default;
    bool IsOwnedByCaller() const;
    int LockCount() const;

protected:
    bool TakeLocked() override;
    void GiveLocked() override;

private:
    std::thread::id Owner;
    int Count = 0;
};

class TEventSemaphore : public TSemaphore {
public:
    explicit TEventSemaphore(bool manualReset = false, bool initialState = false);
    void Set();
    void Reset();
    // Releases the waiters present now (one for auto-reset) and leaves the event clear.
    void Pulse();
    bool IsSet() const;

protected:
    bool TakeLocked() override;  // takes the event (clears an auto-reset one)
    void AddWaiter(int d) override { Waiters += d; }

private:
    bool Manual;
    bool Signalled;
    int Waiters = 0;
    int PulseCredit = 0;
    friend class TSemaphoreSet;
    friend class TSemaphore;
};

class TSemaphoreSet {
public:
    enum TLockType { WaitAny, WaitAll };
    explicit TSemaphoreSet(int size = 2);
    TSemaphoreSet(const TSemaphoreSet&) = delete;
    TSemaphoreSet& operator=(const TSemaphoreSet&) = delete;
    // Adds a member (null leaves an empty slot); false when full.
    bool Add(TSemaphore* s);
    bool Add(TSemaphore& s) { return Add(&s); }
    int GetNumSems() const { return static_cast<int>(Sems.size()); }
    TSemaphore* operator[](int i) const { return i >= 0 && i < GetNumSems() ? Sems[static_cast<std::size_t>(i)] : nullptr; }

    class TLock {
    public:
        // WaitAny: the member with the lowest index wins among those ready.
        TLock(TSemaphoreSet& set, TLockType type = WaitAny, DWORD timeOut = INFINITE);
        ~TLock() { Release(); }
        TLock(const TLock&) = delete;
        TLock& operator=(const TLock&) = delete;
        bool WasAquired() const { return Locked >= 0; }
        bool WasAcquired() const { return Locked >= 0; }
        int WhichLocked() const { return Locked; }
        void Release();

    private:
        TSemaphoreSet* Set;
        int Locked = -1;
        bool All = false;
    };

private:
    int Capacity;
    std::vector<TSemaphore*> Sems;
};

class TThread {
public:
    enum TStatus { Created, Running, Suspended, Finished, Invalid };
    enum TPriority { Idle = -15, Lowest = -2, BelowNormal = -1, Normal = 0, AboveNormal = 1, Highest = 2, TimeCritical = 15 };
    TThread();
    virtual ~TThread();
    TThread(const TThread&) = delete;
    TThread& operator=(const TThread&) = delete;

    // Starts Run on a new thread; returns a non-null handle when started.
    HANDLE Start();
    TStatus GetStatus() const;
    DWORD Resume() { return 0; }
    DWORD Suspend() { return 0; }
    // Best effort; the requested value stays readable.
    int SetPriority(int priority);
    int GetPriority() const { return Priority; }
    // Waits up to timeout ms; true when the thread has ended (or never started).
    bool WaitForExit(DWORD timeout = INFINITE);
    // Asks the thread to stop (Run checks ShouldTerminate).
    virtual void Terminate();
    bool ShouldTerminate() const { return TerminationRequested; }
    int GetExitCode() const { return ExitCode; }

protected:
    virtual int Run() = 0;

private:
    std::thread Worker;
    mutable std::mutex StateLock;
    std::condition_variable Ended;
    std::atomic<TStatus> Status{Created};
    std::atomic<bool> TerminationRequested{false};
    std::atomic<int> Priority{0};
    int ExitCode = 0;
};

// Runs `step` on the UI thread and waits until it ran or `stop` is set. A
// step that arrives after the waiter gave up does not run. On the UI thread
// the step runs at once. Returns whether it ran.
bool RunOnUi(const std::function<void()>& step, const TEventSemaphore* stop);
