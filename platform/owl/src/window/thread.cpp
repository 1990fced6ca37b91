// Threads, mutexes, events and semaphore sets over std threads.
#include "owl/thread.h"

#include "win32/window.h"

// Time-outs run on the layer's clock (win32::clock_wait), so a test's
// virtual clock decides when they expire.
std::mutex& TSemaphore::Lock() {
    // One mutex serves all semaphores, so that a TSemaphoreSet wait can test and take several of
    // them under a single lock.
    static std::mutex m;
    return m;
}
std::condition_variable& TSemaphore::Changed() {
    // Shared as well, so a wake-up may concern some other object. That is why changes use
    // notify_all: notify_one could wake only a thread waiting for something else.
    static std::condition_variable cv;
    return cv;
}

bool TSemaphore::TryAcquire() {
    std::lock_guard<std::mutex> l(Lock());
    return TakeLocked();
}

void TSemaphore::Release() {
    {
        std::lock_guard<std::mutex> l(Lock());
        GiveLocked();
    }
    Changed().notify_all();
}

bool TSemaphore::Acquire(DWORD timeOut) {
    std::unique_lock<std::mutex> l(Lock());
    AddWaiter(1);
    // The predicate does the taking itself, under the lock, so no other thread can get in between
    // seeing the semaphore free and owning it. AddWaiter is balanced on a time-out too.
    bool ok = win32::clock_wait(l, Changed(), timeOut, [this] { return TakeLocked(); });
    AddWaiter(-1);
    return ok;
}

// ---- TMutex -----------------------------------------------------------------------------------
bool TMutex::TakeLocked() {
    // Called with Lock() held. The owner may take the mutex again, which only raises Count; two
    // takes need two gives before another thread gets in.
    auto me = std::this_thread::get_id();
    if (Count == 0) {
        Owner = me;
        Count = 1;
        return true;
    }
    if (Owner == me) {
        ++Count;
        return true;
    }
    return false;
}

void TMutex::GiveLocked() {
    // A give from a thread that is not the owner is ignored.
    if (Count > 0 && Owner == std::this_thread::get_id())
        if (--Count == 0) Owner = std::thread::id();
}

bool TMutex::IsOwnedByCaller() const {
    std::lock_guard<std::mutex> l(Lock());
    return Count > 0 && Owner == std::this_thread::get_id();
}

int TMutex::LockCount() const {
    std::lock_guard<std::mutex> l(Lock());
    return Count;
}

// ---- TEventSemaphore ------------------------------------------------------------------------
TEventSemaphore::TEventSemaphore(bool manualReset, bool initialState) : Manual(manualReset), Signalled(initialState) {}

void TEventSemaphore::Set() {
    {
        std::lock_guard<std::mutex> l(Lock());
        Signalled = true;
    }
    Changed().notify_all();
}

void TEventSemaphore::Reset() {
    std::lock_guard<std::mutex> l(Lock());
    Signalled = false;
    PulseCredit = 0;
}

void TEventSemaphore::Pulse() {
    {
        std::lock_guard<std::mutex> l(Lock());
        // Credits let waiters through although Signalled ends up false: with three waiting, a
        // manual event grants 3 and an automatic one grants 1. With nobody waiting the pulse
        // leaves nothing behind.
        PulseCredit = Manual ? Waiters : (Waiters > 0 ? 1 : 0);
        Signalled = false;
    }
    Changed().notify_all();
}

bool TEventSemaphore::IsSet() const {
    std::lock_guard<std::mutex> l(Lock());
    return Signalled;
}

bool TEventSemaphore::TakeLocked() {
    if (Signalled) {
        // An automatic event is used up by the one wait that takes it; a manual one stays
        // signalled until Reset or Pulse.
        if (!Manual) Signalled = false;
        return true;
    }
    if (PulseCredit > 0) {
        --PulseCredit;
        return true;
    }
    return false;
}

// ---- TSemaphoreSet -----------------------------------------------------------------------------
TSemaphoreSet::TSemaphoreSet(int size) : Capacity(size > 0 ? size : 1) {}

bool TSemaphoreSet::Add(TSemaphore* s) {
    // A null pointer is accepted and uses up a slot; the lock code skips it, so the other indexes
    // stay as added.
    if (static_cast<int>(Sems.size()) >= Capacity) return false;
    Sems.push_back(s);
    return true;
}

TSemaphoreSet::TLock::TLock(TSemaphoreSet& set, TLockType type, DWORD timeOut) : Set(&set), All(type == WaitAll) {
    std::unique_lock<std::mutex> l(TSemaphore::Lock());
    for (TSemaphore* s : set.Sems)
        if (s) s->AddWaiter(1);
    bool ok;
    if (!All) {
        ok = win32::clock_wait(l, TSemaphore::Changed(), timeOut, [&] {
            // The lowest index that can be taken wins, and Locked records it for Release.
            for (std::size_t i = 0; i < set.Sems.size(); ++i)
                if (set.Sems[i] && set.Sems[i]->TakeLocked()) {
                    Locked = static_cast<int>(i);
                    return true;
                }
            return false;
        });
    } else {
        // Remembers across wake-ups what this wait already holds. Without it, each recheck would
        // take an owned TMutex again and raise its Count.
        std::vector<bool> taken(set.Sems.size(), false);
        ok = win32::clock_wait(l, TSemaphore::Changed(), timeOut, [&] {
            bool all = true;
            for (std::size_t i = 0; i < set.Sems.size(); ++i) {
                if (!set.Sems[i] || taken[i]) continue;
                if (set.Sems[i]->TakeLocked()) taken[i] = true;
                else all = false;
            }
            return all;
        });
        // With WaitAll the value is no index, just a non-negative mark that the lock is held.
        if (ok) Locked = 0;
        else
            for (std::size_t i = 0; i < set.Sems.size(); ++i)
                if (taken[i]) set.Sems[i]->GiveLocked();
    }
    for (TSemaphore* s : set.Sems)
        if (s) s->AddWaiter(-1);
    if (!ok) Locked = -1;
}

void TSemaphoreSet::TLock::Release() {
    // Locked goes back to -1 below, so a second Release does nothing. The set must still exist and
    // hold the same members as when it was locked, since they are looked up again here.
    if (Locked < 0) return;
    {
        std::lock_guard<std::mutex> l(TSemaphore::Lock());
        if (All) {
            for (TSemaphore* s : Set->Sems)
                if (s) s->GiveLocked();
        } else if (TSemaphore* s = Set->Sems[static_cast<std::size_t>(Locked)]) {
            s->GiveLocked();
        }
    }
    Locked = -1;
    TSemaphore::Changed().notify_all();
}

// ---- TThread -------------------------------------------------------------------------------------
TThread::TThread() = default;

TThread::~TThread() {
    if (Worker.joinable()) {
        // This is only a request: the join blocks until Run returns. A thread cannot join itself,
        // so destruction on the worker detaches instead.
        TerminationRequested = true;
        if (Worker.get_id() == std::this_thread::get_id()) Worker.detach();
        else Worker.join();
    }
}

HANDLE TThread::Start() {
    // Held until Worker is assigned; the new thread needs the same lock to report Finished, so it
    // cannot do so earlier. An object starts once, and later calls return null.
    std::lock_guard<std::mutex> l(StateLock);
    if (Status != Created) return nullptr;
    Status = Running;
    Worker = std::thread([this] {
        int r = Run();
        {
            std::lock_guard<std::mutex> g(StateLock);
            ExitCode = r;
            Status = Finished;
        }
        Ended.notify_all();
    });
    return reinterpret_cast<HANDLE>(this);
}

TThread::TStatus TThread::GetStatus() const { return Status; }

int TThread::SetPriority(int priority) {
    Priority = priority;
    return 1;
}

bool TThread::WaitForExit(DWORD timeout) {
    {
        std::unique_lock<std::mutex> l(StateLock);
        // A thread that was never started counts as ended, so the call does not block.
        if (Status == Created) return true;
        if (!win32::clock_wait(l, Ended, timeout, [this] { return Status == Finished; })) return false;
    }
    // Finished is set before the thread's last step, the notify on Ended, so the join waits for
    // that as well.
    if (Worker.joinable() && Worker.get_id() != std::this_thread::get_id()) Worker.join();
    return true;
}

// Run has to notice the flag and return; nothing is stopped by force.
void TThread::Terminate() { TerminationRequested = true; }

// ---- run on the UI thread ---------------------------------------------------------------------------
namespace {
// Carries the std::function through the void* that run_on_ui hands to a plain function pointer. It
// points at the caller's object and does not copy it.
struct UiStep {
    const std::function<void()>* step;
};
void run_step(void* p) { (*static_cast<UiStep*>(p)->step)(); }
bool stop_set(void* p) { return static_cast<const TEventSemaphore*>(p)->IsSet(); }
}  // namespace

bool RunOnUi(const std::function<void()>& step, const TEventSemaphore* stop) {
    // Lives on this stack frame, so neither it nor step may be used once RunOnUi has returned.
    UiStep s{&step};
    return win32::run_on_ui(&run_step, &s, stop ? &stop_set : nullptr,
                            const_cast<void*>(static_cast<const void*>(stop)));
}
