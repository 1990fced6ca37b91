// A piece of work against its yardstick in one benchmark: each iteration runs
// both, in turns first, so that both meet the same state of the machine.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace limnery_bench {

// The seconds `work` takes.
template <class Work>
double Seconds(Work&& work) {
    const auto t0 = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// `measured` and `yardstick` each run once untimed, then once an iteration;
// each gives the seconds it took. The iteration's time is the measured one's
// (the benchmark uses manual time); the result is the yardstick's seconds
// over all iterations, and "ratio" the measured seconds over the yardstick's.
// "median_ratio" is the median of the iterations' own ratios: a stall of the
// machine that meets one side of a single iteration moves it little.
template <class Measured, class Yardstick>
double InTurns(benchmark::State& state, Measured measured, Yardstick yardstick) {
    measured();
    yardstick();
    double measuredTotal = 0, yardstickTotal = 0;
    std::vector<double> ratios;
    bool yardstickFirst = true;
    for (auto _ : state) {
        double m, y;
        if (yardstickFirst) {
            y = yardstick();
            m = measured();
        } else {
            m = measured();
            y = yardstick();
        }
        yardstickTotal += y;
        if (y > 0) ratios.push_back(m / y);
        yardstickFirst = !yardstickFirst;
        measuredTotal += m;
        state.SetIterationTime(m);
    }
    state.counters["ratio"] = yardstickTotal > 0 ? measuredTotal / yardstickTotal : 0;
    if (!ratios.empty()) {
        const auto middle = ratios.begin() + static_cast<std::ptrdiff_t>(ratios.size() / 2);
        std::nth_element(ratios.begin(), middle, ratios.end());
        state.counters["median_ratio"] = *middle;
    }
    return yardstickTotal;
}

}  // namespace limnery_bench
