// Speed of Ostrel's geometry on large true-colour pictures.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include "ostrel/ostrel.h"
#include "ostrel_internal.h"
#include "owl/dib.h"

namespace {

TDib* photo(int w, int h) {
    TDib* pic = true_color_dib(w, h);
    unsigned s = 1;
    for (int y = 0; y < h; ++y) {
        BYTE* p = pic->GetRow(y);
        for (int x = 0; x < w; ++x, p += 3) {
            s = s * 1103515245u + 12345u;
            const int n = int((s >> 16) & 15) - 8;
            p[0] = BYTE(std::clamp(int(128 + 100 * std::sin(x / 300.0)) + n, 0, 255));
            p[1] = BYTE(std::clamp(int(128 + 100 * std::cos(y / 200.0)) + n, 0, 255));
            p[2] = BYTE(std::clamp((x + y) / 28 + n, 0, 255));
        }
    }
    return pic;
}

TDib* large() {
    static std::unique_ptr<TDib> pic(photo(4000, 3000));
    return pic.get();
}

void Rotate30(benchmark::State& state) {
    for (auto _ : state) delete RotateTDib(large(), 30);
}
BENCHMARK(Rotate30)->Unit(benchmark::kMillisecond);

void Shear(benchmark::State& state) {
    for (auto _ : state) delete ShearTDib(large(), 2, 1);
}
BENCHMARK(Shear)->Unit(benchmark::kMillisecond);

void SmallDibMix(benchmark::State& state) {
    for (auto _ : state) delete small_dib_mix(large());
}
BENCHMARK(SmallDibMix)->Unit(benchmark::kMillisecond);

// The halving's row pairs alone in each way: plain, 16-byte and 32-byte
// vectors; the large picture and one that stays in the second-level cache.
void HalveRows(benchmark::State& state) {
    static std::unique_ptr<TDib> small(photo(400, 300));
    const TDib* pic = state.range(1) ? small.get() : large();
    const auto lanes = static_cast<ostrel_detail::Lanes>(state.range(0));
    for (auto _ : state)
        delete ostrel_detail::halve_rows(pic->GetRow(0), pic->Pitch(), pic->Width(), pic->Height(), lanes);
    state.SetBytesProcessed(int64_t(state.iterations()) * pic->Pitch() * pic->Height());
}
BENCHMARK(HalveRows)->ArgsProduct({{0, 1, 2}, {0, 1}})->ArgNames({"lanes", "small"})->Unit(benchmark::kMicrosecond);

// Two halvings of the large picture: one after the other, and in one pass.
void HalveTwice(benchmark::State& state) {
    for (auto _ : state) {
        if (state.range(0)) {
            delete small_dib_mix_times(large(), 2);
        } else {
            std::unique_ptr<TDib> half(small_dib_mix(large()));
            delete small_dib_mix(half.get());
        }
    }
}
BENCHMARK(HalveTwice)->Arg(0)->Arg(1)->ArgName("one_pass")->Unit(benchmark::kMillisecond);

void EnlargeSmooth(benchmark::State& state) {
    static std::unique_ptr<TDib> pic(photo(2000, 1500));
    for (auto _ : state) delete enlarge(pic.get(), 1);
}
BENCHMARK(EnlargeSmooth)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
