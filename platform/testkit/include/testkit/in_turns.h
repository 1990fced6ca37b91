// A piece of work against its yardstick in one benchmark: each iteration runs
// both, in turns first, so that both meet the same state of the machine.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "testkit/processor_time.h"

namespace testkit {

// `measured` and `yardstick` each run once untimed, then once an iteration;
// each gives the wall and processor time it took. The iteration's time is
// the measured wall time (the benchmark uses manual time); the result is the
// yardstick's total. "cpu_ratio" is the measured processor time over the
// yardstick's, "ratio" the same by wall time; "median_cpu_ratio" and
// "median_ratio" the medians of the iterations' own ratios, which a stall of
// the machine meeting one side of a single iteration moves little. On a
// shared machine the processor-time ratios are the ones that hold.
template <class Measured, class Yardstick>
Spent InTurns(benchmark::State& state, Measured measured, Yardstick yardstick) {
    measured();
    yardstick();
    Spent measuredTotal, yardstickTotal;
    std::vector<double> ratios, cpuRatios;
    bool yardstickFirst = true;
    for (auto _ : state) {
        Spent m, y;
        if (yardstickFirst) {
            y = yardstick();
            m = measured();
        } else {
            m = measured();
            y = yardstick();
        }
        yardstickTotal += y;
        measuredTotal += m;
        if (y.wall > 0) ratios.push_back(m.wall / y.wall);
        if (y.cpu > 0) cpuRatios.push_back(m.cpu / y.cpu);
        yardstickFirst = !yardstickFirst;
        state.SetIterationTime(m.wall);
    }
    state.counters["ratio"] = yardstickTotal.wall > 0 ? measuredTotal.wall / yardstickTotal.wall : 0;
    state.counters["cpu_ratio"] = yardstickTotal.cpu > 0 ? measuredTotal.cpu / yardstickTotal.cpu : 0;
    state.counters["median_ratio"] = testkit::median(ratios);
    state.counters["median_cpu_ratio"] = testkit::median(cpuRatios);
    return yardstickTotal;
}

}  // namespace testkit
