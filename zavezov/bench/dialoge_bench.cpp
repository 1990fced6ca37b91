// The function window's apply sequence against farben's own filter, and the
// colour-system switch of the colour-system dialog, on a 4000 x 3000 picture.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "dialoge/funbase.h"
#include "dialoge/sysdlg.h"
#include "farben/farben.h"
#include "host.h"
#include "ostrel/ostrel.h"
#include "owl/dib.h"
#include "testkit/pictures.h"

namespace {

constexpr int kW = 4000, kH = 3000;
constexpr int kSmoothing = 71;  // +2 on the eight neighbours: the 3 x 3 smoothing kernel

TDib* photo() {
    TDib* dib = true_color_dib(kW, kH);
    const std::vector<std::uint32_t> argb = testkit::photo_argb(kW, kH, 6);
    for (int y = 0; y < kH; ++y) {
        BYTE* row = dib->GetRow(kH - 1 - y);
        for (int x = 0; x < kW; ++x) {
            const std::uint32_t p = argb[static_cast<size_t>(y) * kW + x];
            row[3 * x] = p & 0xFF;
            row[3 * x + 1] = (p >> 8) & 0xFF;
            row[3 * x + 2] = (p >> 16) & 0xFF;
        }
    }
    return dib;
}

struct Bench {
    Bench() {
        host.SetPicture(photo());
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

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
