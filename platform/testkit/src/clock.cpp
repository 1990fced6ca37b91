/*
 * Replaces the time source of the win32 layer with a clock that real time does not move. Tick and
 * wall time are kept in milliseconds and go forward together in advance_and_wake, which advance
 * calls, and sleep too unless sleepers are held. Threads blocked in sleep wake through changed_,
 * those in wait through their own condition variable, found in waiters_. Clocks nest: each puts
 * back the service it replaced, so they must be destroyed in reverse order.
 */
#include "testkit/clock.h"

#include <algorithm>
#include <chrono>
#include <ctime>

namespace testkit {

VirtualClock::VirtualClock(std::int64_t unix_time, DWORD tick) : tick_ms_(tick), time_ms_(unix_time * 1000) {
    previous_ = win32::set_clock_service(this);
}

VirtualClock::~VirtualClock() { win32::set_clock_service(previous_); }

void VirtualClock::advance(std::uint64_t ms) { advance_and_wake(ms); }

// Lock order: notify_mutex_ before a waiter's mutex; a waiter's mutex before
// mutex_; mutex_ is never held while taking another.
void VirtualClock::advance_and_wake(std::uint64_t ms) {
    // Held to the end of the call, so that no Waiter in `due`, which lives on its thread's stack,
    // can leave the list and vanish before it is notified.
    std::lock_guard keep(notify_mutex_);
    std::vector<Waiter*> due;
    {
        std::lock_guard lock(mutex_);
        tick_ms_ += ms;
        time_ms_ += static_cast<std::int64_t>(ms);
        for (Waiter* w : waiters_)
            if (w->wake <= tick_ms_) due.push_back(w);
    }
    changed_.notify_all();
    for (Waiter* w : due) {
        // Taking the waiter's mutex means it is either inside cv.wait or has
        // not yet looked at the time: the notification cannot be lost.
        { std::lock_guard sync(*w->mutex); }
        w->cv->notify_all();
    }
}

// Read at the start of sleep: a thread already held stays blocked until the tick reaches its wake
// point, even when holding is switched off.
void VirtualClock::hold_sleepers(bool hold) {
    std::lock_guard lock(mutex_);
    hold_ = hold;
}

std::size_t VirtualClock::sleepers() const {
    std::lock_guard lock(mutex_);
    return sleeping_;
}

bool VirtualClock::wait_for_sleepers(std::size_t count, int real_ms) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(real_ms), [&] { return sleeping_ >= count; });
}

void VirtualClock::set_tick(DWORD tick) {
    std::lock_guard lock(mutex_);
    tick_ms_ = tick;
}

void VirtualClock::set_time(std::int64_t unix_time) {
    std::lock_guard lock(mutex_);
    time_ms_ = unix_time * 1000;
}

void VirtualClock::set_local_time(int year, int month, int day, int hour, int minute, int second) {
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    // The fields are taken as UTC, matching gmtime_r in local_time, so they come back unchanged
    // whatever the machine's time zone.
    set_time(static_cast<std::int64_t>(timegm(&tm)));
}

std::vector<DWORD> VirtualClock::sleeps() const {
    std::lock_guard lock(mutex_);
    return sleeps_;
}

std::uint64_t VirtualClock::slept_ms() const {
    std::lock_guard lock(mutex_);
    std::uint64_t total = 0;
    for (DWORD s : sleeps_) total += s;
    return total;
}

DWORD VirtualClock::tick_count() {
    std::lock_guard lock(mutex_);
    // The low 32 bits only, so the count wraps like GetTickCount: 0x100000005 reads as 5.
    return static_cast<DWORD>(tick_ms_ & 0xFFFFFFFFu);
}

// For -1500 ms this gives -((1500 + 999) / 1000) = -2, where plain division would give -1.
std::int64_t VirtualClock::now() {
    std::lock_guard lock(mutex_);
    // Floor division: whole seconds even before 1970.
    return time_ms_ >= 0 ? time_ms_ / 1000 : -((-time_ms_ + 999) / 1000);
}

bool VirtualClock::local_time(std::int64_t t, std::tm* out) {
    std::time_t tt = static_cast<std::time_t>(t);
    return gmtime_r(&tt, out) != nullptr;
}

void VirtualClock::sleep(DWORD ms) {
    std::unique_lock lock(mutex_);
    sleeps_.push_back(ms);
    if (!hold_) {
        // advance_and_wake locks mutex_ itself, so it must be free here.
        lock.unlock();
        advance_and_wake(ms);
        return;
    }
    const std::uint64_t wake = tick_ms_ + ms;
    ++sleeping_;
    changed_.notify_all();
    changed_.wait(lock, [&] { return tick_ms_ >= wake; });
    --sleeping_;
    changed_.notify_all();
}

// The caller holds `lock`, and ready() is called under it. The result is true when ready() holds,
// even if the time has run out as well.
bool VirtualClock::wait(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, DWORD ms,
                        const std::function<bool()>& ready) {
    Waiter self{lock.mutex(), &cv, 0};
    {
        std::lock_guard g(mutex_);
        self.wake = tick_ms_ + ms;
        waiters_.push_back(&self);
        ++sleeping_;
    }
    changed_.notify_all();
    bool ok = false;
    for (;;) {
        if (ready()) {
            ok = true;
            break;
        }
        {
            std::lock_guard g(mutex_);
            if (tick_ms_ >= self.wake) break;
        }
        cv.wait(lock);
    }
    // Leave the list while advance() cannot be waking us (it holds notify_mutex_).
    lock.unlock();
    {
        std::lock_guard keep(notify_mutex_);
        std::lock_guard g(mutex_);
        waiters_.erase(std::find(waiters_.begin(), waiters_.end(), &self));
        --sleeping_;
    }
    changed_.notify_all();
    lock.lock();
    // Asked once more, since the lock was given up while leaving the list and the state may have
    // changed meanwhile.
    return ok || ready();
}

}  // namespace testkit
