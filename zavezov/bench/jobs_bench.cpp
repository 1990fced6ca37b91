// The job interpreter and colour cycling:
// - a job of 10,000 cheap lines (colour system, logic, range and text-angle
//   settings) sent to quiet receivers, so only the interpreter is timed;
// - a job of 20 filter lines on a 4000 x 3000 picture against the same 20
//   farben filter calls;
// - one colour-cycling step on a 2000 x 1500 picture (the work a step does on
//   the user-interface thread).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "bench_main.h"
#include "dialoge/autobase.h"
#include "dialoge/cmids.h"
#include "dialoge/testjob.h"
#include "farben/farben.h"
#include "host.h"
#include "owl/dib.h"

namespace {

// A parent that takes the job's commands and does nothing with them.
class TQuietPanel : public TWindow {
public:
    explicit TQuietPanel(TWindow* parent) : TWindow(parent) { Attr.Style = WS_CHILD; }
    LRESULT EvCommand(uint id, HWND control, uint notification) override {
        if (control) return TWindow::EvCommand(id, control, notification);
        ++Commands;
        return 1;
    }
    long Commands = 0;
};

// A job window over the host's picture whose parent is a quiet panel.
struct JobBench {
    explicit JobBench(int w, int h) {
        host.SetPicture(dhost::photo_dib(w, h));
        host.Params.ComponentMask = 7;
        quiet = new TQuietPanel(host.Panel);
        quiet->Create();
        job = new TTestJob(quiet);
        job->Params = &host.Params;
        job->Record = &host.Panel->Record;
        job->Create();
    }
    // Runs a text as a loaded job (the window frees it).
    void Run(const std::string& text) { dhost::run_job(*job, text); }
    dhost::THost host;
    TQuietPanel* quiet = nullptr;
    TTestJob* job = nullptr;
};

JobBench& small_bench() {
    static JobBench* b = [] {
        auto* made = new JobBench(64, 48);  // kept to the end of the process
        // The range window the L lines need, opened once.
        made->host.Panel->EvCommand(CM_OPEN_RANGE_LIMITS, nullptr, 0);
        return made;
    }();
    return *b;
}

std::string cheap_job(int lines) {
    static const char* const kinds[] = {"C S R(7)", "C S HS(3)", "C L X", "C L", "L R(10,100)", "L V R(1)",
                                        "L V HS(2)", "S F A(10)", "S F A(0)", "W"};
    std::string text;
    for (int i = 0; i < lines; ++i) {
        text += kinds[i % 10];
        text += "\r\n";
    }
    return text;
}

void CheapLines(benchmark::State& state) {
    JobBench& b = small_bench();
    const std::string text = cheap_job(10000);
    const long before = b.quiet->Commands;
    for (auto _ : state) b.Run(text);
    state.SetItemsProcessed(state.iterations() * 10000);  // lines
    // Every C line reached the panel: the job ran to its end.
    if (b.quiet->Commands - before != static_cast<long>(state.iterations()) * 4000)
        state.SkipWithError("the job stopped early");
}
BENCHMARK(CheapLines)->Unit(benchmark::kMillisecond);

constexpr int kBigW = 4000, kBigH = 3000;
constexpr int kFilterLines = 20;
const int kKernel[12] = {1, 2, 1, 2, 4, 2, 1, 2, 1, 0, 16, 0};

JobBench& big_bench() {
    static JobBench* b = new JobBench(kBigW, kBigH);
    return *b;
}

void FarbenFilters(benchmark::State& state) {
    JobBench& b = big_bench();
    TDib* picture = b.host.Panel->Shown;
    for (auto _ : state)
        for (int i = 0; i < kFilterLines; ++i) {
            int values[12];
            std::memcpy(values, kKernel, sizeof values);
            delete b.host.Panel->System->filter(3, values, picture, 7);
        }
}
BENCHMARK(FarbenFilters)->Unit(benchmark::kMillisecond)->Iterations(3);

void FilterJob(benchmark::State& state) {
    JobBench& b = big_bench();
    std::string line = "F(";
    for (int i = 0; i < 12; ++i) line += std::to_string(kKernel[i]) + (i < 11 ? "," : ")\r\n");
    std::string text;
    for (int i = 0; i < kFilterLines; ++i) text += line;
    for (auto _ : state) b.Run(text);
}
BENCHMARK(FilterJob)->Unit(benchmark::kMillisecond)->Iterations(3);

void CyclingStep(benchmark::State& state) {
    static dhost::THost* host = [] {
        auto* h = new dhost::THost;
        h->SetPicture(dhost::photo_dib(2000, 1500));
        h->View->SetClientSize(400, 300);
        h->Params.ComponentMask = 7;
        return h;
    }();
    auto* window = new TAutoBase(host->Panel);
    host->Panel->InstallTool(window);
    window->Level = 5;
    window->ClockTick();  // the base copy and the colour array
    for (auto _ : state) benchmark::DoNotOptimize(window->ClockTick());
    host->Panel->Tool = nullptr;
    delete window;
}
BENCHMARK(CyclingStep)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) { return run_benchmarks(argc, argv); }
