#include "testkit/clock.h"

#include <ctime>

namespace testkit {

VirtualClock::VirtualClock(std::int64_t unix_time, DWORD tick) : tick_ms_(tick), time_ms_(unix_time * 1000) {
    previous_ = win32::set_clock_service(this);
}

VirtualClock::~VirtualClock() { win32::set_clock_service(previous_); }

void VirtualClock::advance(std::uint64_t ms) {
    std::lock_guard lock(mutex_);
    tick_ms_ += ms;
    time_ms_ += static_cast<std::int64_t>(ms);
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
    return static_cast<DWORD>(tick_ms_ & 0xFFFFFFFFu);
}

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
    std::lock_guard lock(mutex_);
    sleeps_.push_back(ms);
    tick_ms_ += ms;
    time_ms_ += ms;
}

}  // namespace testkit
