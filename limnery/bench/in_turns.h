// A piece of work against its yardstick in one benchmark: each iteration runs
// both, in turns first, so that both meet the same state of the machine.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>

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
template <class Measured, class Yardstick>
double InTurns(benchmark::State& state, Measured measured, Yardstick yardstick) {
    measured();
    yardstick();
    double measuredTotal = 0, yardstickTotal = 0;
    bool yardstickFirst = true;
    for (auto _ : state) {
        double m;
        if (yardstickFirst) {
            yardstickTotal += yardstick();
            m = measured();
        } else {
            m = measured();
            yardstickTotal += yardstick();
        }
        yardstickFirst = !yardstickFirst;
        measuredTotal += m;
        state.SetIterationTime(m);
    }
    state.counters["ratio"] = yardstickTotal > 0 ? measuredTotal / yardstickTotal : 0;
    return yardstickTotal;
}

}  // namespace limnery_bench
