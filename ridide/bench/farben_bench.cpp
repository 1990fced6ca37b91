// Speed of farben's operations on a 4000 x 3000 true-colour picture.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "farben/farben.h"
#include "ostrel/ostrel.h"
#include "owl/dib.h"
#include "testkit/processor_time.h"

namespace {

// Smooth gradients with some texture, like a photograph.
TDib* photo() {
    static std::unique_ptr<TDib> pic;
    if (!pic) {
        pic.reset(true_color_dib(4000, 3000));
        unsigned s = 1;
        for (int y = 0; y < 3000; ++y) {
            BYTE* p = pic->GetRow(y);
            for (int x = 0; x < 4000; ++x, p += 3) {
                s = s * 1103515245u + 12345u;
                const int n = int((s >> 16) & 15) - 8;
                p[0] = BYTE(std::clamp(int(128 + 100 * std::sin(x / 300.0)) + n, 0, 255));
                p[1] = BYTE(std::clamp(int(128 + 100 * std::cos(y / 200.0)) + n, 0, 255));
                p[2] = BYTE(std::clamp((x + y) / 28 + n, 0, 255));
            }
        }
    }
    return pic.get();
}

void Filter3x3(benchmark::State& state) {
    std::unique_ptr<TFarbSystem> s(make_farb_system(int(state.range(0))));
    int kernel[12] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 9, 0};
    for (auto _ : state) delete s->filter(3, kernel, photo(), 7);
}
BENCHMARK(Filter3x3)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The 3 x 3 box in HSV against the same box in RGB, in turns: "cpu_ratio"
// and "ratio" are HSV's processor and wall time over RGB's.
void HsvBoxOverRgbBox(benchmark::State& state) {
    std::unique_ptr<TFarbSystem> rgb(make_farb_system(0)), hsv(make_farb_system(1));
    int kernel[12] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 9, 0};
    testkit::Spent h, r;
    for (auto _ : state) {
        r += testkit::spent([&] { delete rgb->filter(3, kernel, photo(), 7); });
        h += testkit::spent([&] { delete hsv->filter(3, kernel, photo(), 7); });
    }
    state.counters["cpu_ratio"] = r.cpu > 0 ? h.cpu / r.cpu : 0;
    state.counters["ratio"] = r.wall > 0 ? h.wall / r.wall : 0;
}
BENCHMARK(HsvBoxOverRgbBox)->Unit(benchmark::kMillisecond)->MinTime(5.0);

// The sharpening after doubling a 1000 x 750 cut-out: RGB, 2000 x 1500.
void Sharpen5x5(benchmark::State& state) {
    std::unique_ptr<TFarbSystem> s(make_farb_system(0));
    std::unique_ptr<TDib> pic(true_color_dib(2000, 1500));
    ausschnitt_copy(pic.get(), photo(), 0, 0, 1000, 750, 2000, 1500);
    int kernel[28] = {-1, -1, -1, -1, -1, -1, 2, 2, 2, -1, -1, 2, 21, 2, -1, -1, 2, 2, 2, -1, -1, -1, -1, -1, -1, 0, 21, 0};
    for (auto _ : state) delete s->filter(5, kernel, pic.get(), 7);
}
BENCHMARK(Sharpen5x5)->Unit(benchmark::kMillisecond);

void Median3x3(benchmark::State& state) {
    std::unique_ptr<TFarbSystem> s(make_farb_system(0));
    int mask[9] = {1, 1, 1, 1, 1, 1, 1, 1, 1};
    for (auto _ : state) delete s->order_filter(0, 4, 3, mask, photo(), 7, 1);
}
BENCHMARK(Median3x3)->Unit(benchmark::kMillisecond);

void HsvRoundTrip(benchmark::State& state) {
    std::unique_ptr<TFarbSystem> s(make_farb_system(1));
    TDib* pic = photo();
    std::unique_ptr<TDib> out(new TDib(*pic));
    for (auto _ : state) {
        farb_struct f{};
        for (int y = 0; y < pic->Height(); ++y) {
            const BYTE* p = pic->GetRow(y);
            BYTE* q = out->GetRow(y);
            for (int x = 0; x < pic->Width(); ++x, p += 3, q += 3) {
                s->ConvertToStruct(&f, p[2], p[1], p[0]);
                s->StructToRGB(q, &f);
            }
        }
        benchmark::DoNotOptimize(out->GetBits());
    }
}
BENCHMARK(HsvRoundTrip)->Unit(benchmark::kMillisecond);

void Gamma(benchmark::State& state) {
    std::unique_ptr<TFarbSystem> s(make_farb_system(0));
    for (auto _ : state) delete s->gamma(7, 50, photo());
}
BENCHMARK(Gamma)->Unit(benchmark::kMillisecond);

// The picture copy every operation starts from, for scale.
void CopyOnly(benchmark::State& state) {
    for (auto _ : state) delete new TDib(*photo());
}
BENCHMARK(CopyOnly)->Unit(benchmark::kMillisecond);

void FillMost(benchmark::State& state) {
    std::unique_ptr<TFarbSystem> s(make_farb_system(0));
    TDib* pic = photo();
    std::vector<char> mask(std::size_t(pic->Width()) * pic->Height());
    for (auto _ : state) {
        std::fill(mask.begin(), mask.end(), 0);
        TPoint seed(2000, 1500);
        s->SetFill(0, mask.data(), seed, pic);
    }
}
BENCHMARK(FillMost)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
