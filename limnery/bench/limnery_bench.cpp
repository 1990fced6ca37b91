// Opening a 12-megapixel JPEG up to its registered editing window with the
// panel set up, against NViewLib's own load of the same file; and the program
// from its start to the first idle pass. Offscreen, one thread.
//   QT_QPA_PLATFORM=offscreen limnery/limnery_bench
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

#include "app.h"
#include "mdiclient.h"
#include "nviewlib.h"
#include "photo.h"
#include "testkit/environment.h"
#include "testkit/window_input.h"

namespace {

testkit::TempFolder& Folder() {
    static testkit::TempFolder folder;
    return folder;
}

// A 4000 x 3000 photograph-like JPEG, made once.
const std::string& Jpeg() {
    static const std::string path = [] {
        const std::string jpg = Folder().file("gross.jpg");
        limnery_bench::WritePhotoJpeg(Folder().file("gross.bmp"), jpg);
        return jpg;
    }();
    return path;
}

void NViewLibLoadAlone(benchmark::State& state) {
    const std::string& path = Jpeg();
    for (auto _ : state) {
        HBITMAP b = NViewLibLoad(path.c_str(), 0);
        benchmark::DoNotOptimize(b);
        ::DeleteObject(b);
    }
}
BENCHMARK(NViewLibLoadAlone)->Unit(benchmark::kMillisecond)->MinTime(2.0);

struct Program {
    testkit::FolderScope start{testkit::FolderScope::Start, Folder().path()};
    testkit::FixedScreen screen{1024, 768, 32};
    std::unique_ptr<TLimneryApp> app;
    Program() {
        app = std::make_unique<TLimneryApp>();
        app->InitInstance();
        testkit::pump();
    }
};

void OpenFileToEditingWindow(benchmark::State& state) {
    const std::string& path = Jpeg();
    Program program;
    for (auto _ : state) {
        TWindow* w = program.app->Client->OpenFile(path.c_str());
        benchmark::DoNotOptimize(w);
        state.PauseTiming();
        if (w) w->CloseWindow();
        testkit::pump();
        state.ResumeTiming();
    }
}
BENCHMARK(OpenFileToEditingWindow)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void StartToFirstIdle(benchmark::State& state) {
    testkit::FolderScope start{testkit::FolderScope::Start, Folder().path()};
    testkit::FixedScreen screen{1024, 768, 32};
    for (auto _ : state) {
        auto app = std::make_unique<TLimneryApp>();
        app->InitInstance();
        testkit::pump();
        state.PauseTiming();
        app.reset();
        testkit::close_all_windows();
        state.ResumeTiming();
    }
}
BENCHMARK(StartToFirstIdle)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace

BENCHMARK_MAIN();
