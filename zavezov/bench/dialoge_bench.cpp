// The function window's apply sequence against farben's own filter, and the
// colour-system switch of the colour-system dialog, on a 4000 x 3000 picture.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

#include "bench_main.h"
#include "dialoge/funbase.h"
#include "dialoge/sysdlg.h"
#include "farben/farben.h"
#include "host.h"
#include "owl/dib.h"

namespace {

constexpr int kW = 4000, kH = 3000;
constexpr int kSmoothing = 71;  // +2 on the eight neighbours: the 3 x 3 smoothing kernel

struct Bench {
    Bench() {
        host.SetPicture(dhost::photo_dib(kW, kH));
        host.Params.FunctionNumber = kSmoothing;
        host.Params.FunctionStrength = 20;
        dialog = new TFunDialog(host.Panel);
        host.Panel->InstallTool(dialog, false, 60);
    }
    dhost::THost host;
    TFunDialog* dialog = nullptr;
};

Bench& bench() {
    static Bench* b = new Bench;  // kept to the end of the process
    return *b;
}

void FarbenFilter(benchmark::State& state) {
    Bench& b = bench();
    int* kernel = b.dialog->gib_filter_array();
    for (auto _ : state) delete b.host.Panel->System->filter(3, kernel, b.host.Panel->Shown, 7);
    delete[] kernel;
}
BENCHMARK(FarbenFilter)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void FunDialogApply(benchmark::State& state) {
    Bench& b = bench();
    for (auto _ : state) b.dialog->EvCommand(CM_FUNCTION_FIRST + kSmoothing, 0, 0);
}
BENCHMARK(FunDialogApply)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void SystemSwitch(benchmark::State& state) {
    Bench& b = bench();
    int next = 1;
    for (auto _ : state) {
        b.host.Panel->EvCommand(CM_SYSTEM_RGB + next, 0, 0);
        next = (next + 1) % 6;
    }
}
BENCHMARK(SystemSwitch)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return run_benchmarks(argc, argv); }
