// Speed of Ostrel's geometry on large true-colour pictures.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "ostrel/ostrel.h"
#include "ostrel_internal.h"
#include "owl/dib.h"
#include "testkit/in_turns.h"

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

// ---- each vector road against its plain one ---------------------------------------------
// In turns on the same data (testkit::InTurns): the iteration's time is the
// vector road's; "cpu_ratio" and "median_cpu_ratio" its processor time over
// the plain road's, which stays near 1 where the vector road is lost.

using ostrel_detail::Lanes;

template <class Road>
void VectorOverPlain(benchmark::State& state, Road road) {
    testkit::InTurns(
        state, [&] { return testkit::spent([&] { road(Lanes::Avx2); }); },
        [&] { return testkit::spent([&] { road(Lanes::Plain); }); });
}

// The large picture's rows in the smoothing space, as the doubling holds them.
struct Records {
    int w;
    std::vector<int16_t> rec[2][3];  // two rows: grey, blue and red difference
    std::vector<BYTE> bytes[2][3];   // their bytes B, G, R
    std::vector<int16_t> mean[3];    // the means of four of the two rows
    std::vector<BYTE> out;           // a doubled row
    Records() : w(large()->Width()) {
        const std::size_t n = static_cast<std::size_t>(w);
        for (int r = 0; r < 2; ++r) {
            for (int k = 0; k < 3; ++k) rec[r][k].resize(n), bytes[r][k].resize(n);
            load(r, 1000 + r, Lanes::Plain);
        }
        std::vector<int16_t> across(n), up(n);
        for (int k = 0; k < 3; ++k) {
            mean[k].resize(n);
            ostrel_detail::inner_rows(across.data(), up.data(), mean[k].data(), rec[0][k].data(), rec[1][k].data(),
                                      w - 1, Lanes::Plain);
        }
        out.resize(6 * n);
    }
    void load(int r, int y, Lanes lanes) {
        ostrel_detail::load_row(large()->GetRow(y), rec[r][0].data(), rec[r][1].data(), rec[r][2].data(),
                                bytes[r][0].data(), bytes[r][1].data(), bytes[r][2].data(), w, lanes);
    }
};
Records& records() {
    static Records r;
    return r;
}

// The whole smoothed doubling of the large picture.
void VectorRoadDoubling(benchmark::State& state) {
    VectorOverPlain(state, [](Lanes lanes) { delete ostrel_detail::enlarge_lanes(large(), 1, lanes); });
}
BENCHMARK(VectorRoadDoubling)->Unit(benchmark::kMillisecond)->UseManualTime();

// The halving of the large picture.
void VectorRoadHalving(benchmark::State& state) {
    const TDib* pic = large();
    VectorOverPlain(state, [pic](Lanes lanes) {
        delete ostrel_detail::halve_rows(pic->GetRow(0), pic->Pitch(), pic->Width(), pic->Height(), lanes);
    });
}
BENCHMARK(VectorRoadHalving)->Unit(benchmark::kMillisecond)->UseManualTime();

// The doubling's row routines, each over as many rows as the large picture
// has: loading its rows; the means of a row pair; the smoothing back to
// bytes; the interleaving of two rows of bytes.
void VectorRoadLoadRow(benchmark::State& state) {
    Records& r = records();
    VectorOverPlain(state, [&r](Lanes lanes) {
        for (int y = 0; y < large()->Height(); ++y) r.load(0, y, lanes);
    });
}
BENCHMARK(VectorRoadLoadRow)->Unit(benchmark::kMillisecond)->UseManualTime();

void VectorRoadInnerRows(benchmark::State& state) {
    Records& r = records();
    const std::size_t n = static_cast<std::size_t>(r.w);
    std::vector<int16_t> across(n), up(n), centre(n);
    VectorOverPlain(state, [&](Lanes lanes) {
        for (int y = 0; y < large()->Height(); ++y)
            for (int k = 0; k < 3; ++k)
                ostrel_detail::inner_rows(across.data(), up.data(), centre.data(), r.rec[0][k].data(),
                                          r.rec[1][k].data(), r.w - 1, lanes);
        benchmark::DoNotOptimize(centre.data());
    });
}
BENCHMARK(VectorRoadInnerRows)->Unit(benchmark::kMillisecond)->UseManualTime();

void VectorRoadSmoothing(benchmark::State& state) {
    Records& r = records();
    const std::size_t n = static_cast<std::size_t>(r.w);
    std::vector<BYTE> b(n), g(n), red(n);
    VectorOverPlain(state, [&](Lanes lanes) {
        for (int y = 0; y < large()->Height(); ++y)
            ostrel_detail::smooth_to_bytes(r.mean[0].data(), r.mean[1].data(), r.mean[2].data(), b.data(), g.data(),
                                           red.data(), r.w - 1, lanes);
        benchmark::DoNotOptimize(b.data());
    });
}
BENCHMARK(VectorRoadSmoothing)->Unit(benchmark::kMillisecond)->UseManualTime();

void VectorRoadInterleave(benchmark::State& state) {
    Records& r = records();
    const BYTE* const even[3] = {r.bytes[0][0].data(), r.bytes[0][1].data(), r.bytes[0][2].data()};
    const BYTE* const odd[3] = {r.bytes[1][0].data(), r.bytes[1][1].data(), r.bytes[1][2].data()};
    VectorOverPlain(state, [&](Lanes lanes) {
        for (int y = 0; y < large()->Height(); ++y) ostrel_detail::interleave(r.out.data(), even, odd, r.w, lanes);
        benchmark::DoNotOptimize(r.out.data());
    });
}
BENCHMARK(VectorRoadInterleave)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
