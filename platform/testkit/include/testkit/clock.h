// A virtual clock: tick count and time of day move only when the test says.
// Sleep advances them at once (recording how long was slept) unless the
// clock holds sleepers: then a sleeping thread wakes only when the test has
// advanced time past its wake-up. Time-outs of the layer's waits (threads,
// semaphores) always expire on this clock's time.
// Local time is UTC, so results do not depend on the machine's time zone.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

#include "win32/services.h"

namespace testkit {

class VirtualClock final : public win32::ClockService {
public:
    // Starts at 2000-01-01 00:00:00 with a tick count of 1000 unless told.
    explicit VirtualClock(std::int64_t unix_time = 946684800, DWORD tick = 1000);
    ~VirtualClock() override;
    VirtualClock(const VirtualClock&) = delete;
    VirtualClock& operator=(const VirtualClock&) = delete;

    // Moves tick count and time of day (in milliseconds) forward.
    void advance(std::uint64_t ms);
    void set_tick(DWORD tick);
    void set_time(std::int64_t unix_time);
    void set_local_time(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);

    std::vector<DWORD> sleeps() const;  // each Sleep's argument, in order
    std::uint64_t slept_ms() const;

    // Holding: Sleep blocks until advance() reaches the wake-up time.
    void hold_sleepers(bool hold = true);
    // Threads now in Sleep or in a timed wait on this clock.
    std::size_t sleepers() const;
    // Blocks (in real time, up to `real_ms`) until at least `count` threads
    // sleep or wait on this clock; whether they do.
    bool wait_for_sleepers(std::size_t count, int real_ms = 60000) const;

    DWORD tick_count() override;
    std::int64_t now() override;
    bool local_time(std::int64_t t, std::tm* out) override;
    void sleep(DWORD ms) override;
    bool wait(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, DWORD ms,
              const std::function<bool()>& ready) override;

private:
    struct Waiter {
        std::mutex* mutex;
        std::condition_variable* cv;
        std::uint64_t wake;
    };
    void advance_and_wake(std::uint64_t ms);

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;  // time moved, or a sleeper came or went
    std::mutex notify_mutex_;                  // keeps waiters alive while advance wakes them
    std::uint64_t tick_ms_;
    std::int64_t time_ms_;
    std::vector<DWORD> sleeps_;
    std::vector<Waiter*> waiters_;
    std::size_t sleeping_ = 0;
    bool hold_ = false;
    win32::ClockService* previous_ = nullptr;
};

}  // namespace testkit
