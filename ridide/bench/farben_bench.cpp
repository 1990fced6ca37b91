// Speed of farben's operations on a 4000 x 3000 true-colour picture.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "farben/farben.h"
#include "farben_internal.h"
#include "ostrel/ostrel.h"
#include "owl/dib.h"
#include "testkit/environment.h"
#include "testkit/in_turns.h"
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

// ---- each vector road against its plain one ---------------------------------------------
// In turns on the same data (testkit::InTurns): the iteration's time is the
// vector road's; "cpu_ratio" and "median_cpu_ratio" its processor time over
// the plain road's, which stays near 1 where the vector road is lost.

template <class Road>
void VectorOverPlain(benchmark::State& state, Road road) {
    testkit::InTurns(
        state, [&] { return testkit::spent([&] { road(true); }); }, [&] { return testkit::spent([&] { road(false); }); });
}

// The RGB filter's 16-bit lanes: 0 the 3 x 3 box, 1 the sharpening after
// doubling (5 x 5), all three components.
void VectorRoadRgbFilter(benchmark::State& state) {
    static int box[12] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 9, 0};
    static int sharpen[28] = {-1, -1, -1, -1, -1, -1, 2, 2, 2, -1, -1, 2, 21, 2, -1, -1, 2, 2, 2, -1, -1, -1, -1, -1, -1, 0, 21, 0};
    const int k = state.range(0) ? 5 : 3;
    const int* kernel = state.range(0) ? sharpen : box;
    std::unique_ptr<TDib> out(new TDib(*photo()));
    VectorOverPlain(state, [&](bool vectors) {
        farben_detail::rgb_filter_narrow(k, kernel, photo(), out.get(), 7, vectors);
    });
}
BENCHMARK(VectorRoadRgbFilter)->ArgName("k5")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseManualTime();

// The HSV rows of the picture: 0 from its bytes into planes, 1 back.
void VectorRoadHsvRows(benchmark::State& state) {
    TDib* pic = photo();
    const std::size_t w = static_cast<std::size_t>(pic->Width());
    std::vector<int32_t> planes(4 * w);
    int32_t *h = planes.data(), *s = h + w, *v = s + w, *z = v + w;
    std::vector<unsigned char> out(3 * w);
    farben_detail::hsv_row_from_bgr(pic->GetRow(0), pic->Width(), h, s, v, z);
    const bool back = state.range(0) != 0;
    VectorOverPlain(state, [&](bool vectors) {
        for (int y = 0; y < pic->Height(); ++y) {
            if (back)
                farben_detail::hsv_row_to_bgr(out.data(), pic->Width(), h, s, v, vectors);
            else
                farben_detail::hsv_row_from_bgr(pic->GetRow(y), pic->Width(), h, s, v, z, vectors);
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::DoNotOptimize(h);
    });
}
BENCHMARK(VectorRoadHsvRows)->ArgName("back")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseManualTime();

// ---- a filter's first call in a fresh process -------------------------------------------

int box_kernel[12] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 9, 0};

// The first 3 x 3 box of a fresh process in the colour system `system`
// (0 RGB, 1 HSV): this program started anew with --first-filter SYSTEM FILE
// writes the call's wall and processor seconds into FILE; a repeated call
// in this process is the yardstick. "ratio" and "cpu_ratio" are the first
// call's times over the repeated call's.
void FirstFilterCall(benchmark::State& state) {
    const int system = static_cast<int>(state.range(0));
    static testkit::TempFolder folder;
    const std::string file = folder.file("first-call");
    std::unique_ptr<TFarbSystem> s(make_farb_system(system));
    photo();
    bool failed = false;
    auto first = [&] {
        const testkit::ChildRun run =
            testkit::run_child({"/proc/self/exe", "--first-filter", std::to_string(system), file});
        testkit::Spent call;
        std::ifstream in(file);
        if (run.status != 0 || !(in >> call.wall >> call.cpu)) failed = true;
        return call;
    };
    auto repeated = [&] { return testkit::spent([&] { delete s->filter(3, box_kernel, photo(), 7); }); };
    testkit::InTurns(state, first, repeated);
    if (failed) state.SkipWithError("the fresh process gave no time");
}
BENCHMARK(FirstFilterCall)->ArgName("hsv")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(3.0);

int first_filter(int system, const char* file) {
    std::unique_ptr<TFarbSystem> s(make_farb_system(system));
    TDib* pic = photo();
    TDib* out = nullptr;
    const testkit::Spent call = testkit::spent([&] { out = s->filter(3, box_kernel, pic, 7); });
    delete out;
    std::FILE* f = std::fopen(file, "w");
    if (!f) return 1;
    std::fprintf(f, "%.9f %.9f\n", call.wall, call.cpu);
    return std::fclose(f) == 0 && out ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "--first-filter") return first_filter(std::atoi(argv[2]), argv[3]);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
