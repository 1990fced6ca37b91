// A virtual clock: tick count and time of day move only when the test says,
// and Sleep advances them at once (recording how long was slept).
// Local time is UTC, so results do not depend on the machine's time zone.
#pragma once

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

    DWORD tick_count() override;
    std::int64_t now() override;
    bool local_time(std::int64_t t, std::tm* out) override;
    void sleep(DWORD ms) override;

private:
    mutable std::mutex mutex_;
    std::uint64_t tick_ms_;
    std::int64_t time_ms_;
    std::vector<DWORD> sleeps_;
    win32::ClockService* previous_ = nullptr;
};

}  // namespace testkit
