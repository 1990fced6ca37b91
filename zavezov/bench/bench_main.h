// The main of the dialoge benchmarks: headless unless a platform is set.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdlib>

inline int run_benchmarks(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
