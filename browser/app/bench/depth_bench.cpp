// The mosaic's fill of a deep folder in turns with the fill of the same
// pictures in a folder at the top ("cpu_ratio", "median_cpu_ratio": the
// deep fill's processor time over the shallow one's), with an empty cache
// (Cold) and with the cache the last fill left (Warm): 20 photograph-like
// JPEGs of 4000 x 3000 (Photos) and 2000 small JPEGs of 160 x 120 (Small)
// 12 folders deep, and 20 JPEGs of 800 x 600 3000 folders deep (Deep: a path
// of over 6000 bytes, longer than one system call takes), of which the
// mosaic lists all and loads the block around the ones shown ("thumbnails";
// "top_ms_cpu_each": the shallow fill's processor time a thumbnail;
// "walk_ms_cpu": one walk of the layer down the deep folder's path, and
// "extra_in_walks": what the deep fill costs beyond the shallow one, in
// such walks).
// The deep folder holds hard links to the top folder's files, so both fills
// read the same bytes. Offscreen, one thread.
//   QT_QPA_PLATFORM=offscreen taskset -c 3 browser/app/browser_depth_bench
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

#include <windows.h>

#include "browser_config.h"
#include "mosaic_fill.h"
#include "mosaicwnd.h"
#include "testkit/deep_paths.h"
#include "testkit/environment.h"
#include "testkit/in_turns.h"
#include "testkit/picture_files.h"
#include "testkit/pictures.h"
#include "testkit/processor_time.h"
#include "win32/files.h"

namespace {

testkit::TempFolder& Scratch() {
    static testkit::TempFolder folder;
    return folder;
}

std::string CacheFolder() { return Scratch().file("TEMP"); }

// One mosaic for every fill, as the program has.
MosaicWnd& Mosaic() {
    static MosaicWnd* mosaic = [] {
        win32::ensure_application();
        WNDCLASS wc{};
        wc.lpfnWndProc = bench::FillOwnerProc;
        wc.lpszClassName = "DepthBenchOwner";
        RegisterClass(&wc);
        HWND owner =
            CreateWindow("DepthBenchOwner", "", WS_OVERLAPPED, 0, 0, 900, 700, nullptr, nullptr, nullptr, nullptr);
        auto* m = new MosaicWnd;
        m->Create(owner, WS_CHILD | WS_VISIBLE, 0, 0, 800, 600);
        browser::BrowserMosaicSettings s;
        s.cacheFolder = CacheFolder();
        browser::configureBrowserMosaic(*m, s);
        m->setHwndSendTo(owner);
        m->setStopBrowsing(0);
        return m;
    }();
    return *mosaic;
}

struct Set {
    std::string top, deep;  // both end with '/'
    int count = 0;
};

// `count` JPEGs of w x h at the top of the scratch folder and, as hard links,
// `depth` folders below it; made once.
const Set& Pictures(int count, int w, int h, int depth) {
    static std::map<std::pair<int, int>, Set> made;
    Set& set = made[{count, depth}];
    if (set.count) return set;
    const std::string name = std::to_string(count) + "x" + std::to_string(w) + "-" + std::to_string(depth);
    set.top = Scratch().file("oben" + name + "/");
    std::filesystem::create_directories(set.top);
    std::filesystem::create_directories(Scratch().file("tief" + name));
    // 12 folders "ebene", or thousands of one letter (3000 make a path of 6000 bytes).
    set.deep = testkit::make_deep_folders(Scratch().file("tief" + name), depth, depth > 100 ? "a" : "ebene");
    std::string bytes;
    for (int i = 0; i < count; ++i) {
        // Small pictures share a few contents; each big one is its own.
        if (w > 1000 || i < 8) bytes = testkit::jpeg_bytes(w, h, 85, testkit::photo_argb(w, h, 6, 7u + i));
        char file[32];
        std::snprintf(file, sizeof file, "b%05d.jpg", i);
        const std::string top = set.top + file;
        FILE* f = std::fopen(top.c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
        testkit::link_deep_file(top, set.deep + file);
    }
    set.count = count;
    return set;
}

void DeepAgainstTop(benchmark::State& state, const Set& set, bool cold) {
    bool short_fill = false;
    int thumbnails = 0;
    auto fill = [&](const std::string& folder) {
        // The cache is emptied outside the time taken.
        if (cold) testkit::remove_tree(CacheFolder());
        int shown = 0;
        const testkit::Spent spent = testkit::spent([&] { shown = bench::Fill(Mosaic(), folder); });
        // The mosaic loads the block of thumbnails around the ones shown.
        const int block = std::min(set.count, Mosaic().retLoadBlockSize() + 1);
        short_fill |= shown != block || Mosaic().retNSlides() != set.count;
        thumbnails = shown;
        return spent;
    };
    // The floor a deep folder sets: one walk of the layer down its path,
    // taken after each deep fill, outside its time.
    testkit::Spent walks;
    int walked = 0;
    auto deep = [&] {
        const testkit::Spent spent = fill(set.deep);
        walks += testkit::spent([&] { benchmark::DoNotOptimize(win32::HeldFolder::folder(set.deep).ok()); });
        ++walked;
        return spent;
    };
    const testkit::Spent top = testkit::InTurns(state, deep, [&] { return fill(set.top); });
    if (short_fill) state.SkipWithError("a fill listed fewer pictures or made fewer thumbnails than it loads");
    state.counters["thumbnails"] = thumbnails;
    const double n = static_cast<double>(thumbnails) * static_cast<double>(state.iterations());
    state.counters["top_ms_cpu_each"] = n > 0 ? 1e3 * top.cpu / n : 0;
    // What the deep fill costs beyond the shallow one, in walks down its path.
    const double walk = walked > 0 ? walks.cpu / walked : 0;
    const double topFill = state.iterations() > 0 ? top.cpu / static_cast<double>(state.iterations()) : 0;
    state.counters["walk_ms_cpu"] = 1e3 * walk;
    state.counters["extra_in_walks"] =
        walk > 0 ? (state.counters["cpu_ratio"].value - 1) * topFill / walk : 0;
}

void BM_PhotosCold(benchmark::State& state) { DeepAgainstTop(state, Pictures(20, 4000, 3000, 12), true); }
void BM_PhotosWarm(benchmark::State& state) { DeepAgainstTop(state, Pictures(20, 4000, 3000, 12), false); }
void BM_SmallCold(benchmark::State& state) { DeepAgainstTop(state, Pictures(2000, 160, 120, 12), true); }
void BM_SmallWarm(benchmark::State& state) { DeepAgainstTop(state, Pictures(2000, 160, 120, 12), false); }
void BM_DeepCold(benchmark::State& state) { DeepAgainstTop(state, Pictures(20, 800, 600, 3000), true); }
void BM_DeepWarm(benchmark::State& state) { DeepAgainstTop(state, Pictures(20, 800, 600, 3000), false); }

BENCHMARK(BM_PhotosCold)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(6);
BENCHMARK(BM_PhotosWarm)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(BM_SmallCold)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(6);
BENCHMARK(BM_SmallWarm)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_DeepCold)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(6);
BENCHMARK(BM_DeepWarm)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

BENCHMARK_MAIN();
