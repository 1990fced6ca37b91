// The catalogue: the folder preview of 20 JPEGs of 4000 x 3000 up to its last
// thumbnail (per picture), against vipsthumbnail on one thread making
// 128-pixel thumbnails of the same files and against NViewLibLoad of them
// alone; a saved catalogue of 500 thumbnails opened again, watched through
// inotify so that no picture of its folder is opened; and the batch conversion
// of the 20 JPEGs to BMP against NViewLibLoad plus the layer's BMP write of
// each, in turns. Offscreen, one thread.
//   QT_QPA_PLATFORM=offscreen limnery/limnery_catalogue_bench
#include <benchmark/benchmark.h>

#include <sys/inotify.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app.h"
#include "inhalt.h"
#include "inhaltdialog.h"
#include "mdiclient.h"
#include "nviewlib.h"
#include "ostrel/ostrel.h"
#include "in_turns.h"
#include "photo.h"
#include "testkit/environment.h"
#include "testkit/prompts.h"
#include "testkit/window_input.h"
#include "testkit/window_scripts.h"

namespace {

constexpr int kPhotos = 20, kCatalogueSize = 500;

testkit::TempFolder& Folder() {
    static testkit::TempFolder folder;
    return folder;
}

// The 20 photographs in their own folder, made once.
const std::vector<std::string>& Photos() {
    static const std::vector<std::string> paths = [] {
        std::vector<std::string> p;
        std::filesystem::create_directories(Folder().file("fotos"));
        for (int i = 0; i < kPhotos; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "fotos/bild%02d.jpg", i);
            p.push_back(Folder().file(name));
            if (i == 0) limnery_bench::WritePhotoJpeg(Folder().file("gross.bmp"), p[0]);
            else std::filesystem::copy_file(p[0], p.back());
        }
        return p;
    }();
    return paths;
}

// The time of one photograph: the seconds of all iterations over their photographs.
benchmark::Counter PerPicture(const benchmark::State& state) {
    return benchmark::Counter(static_cast<double>(kPhotos) * static_cast<double>(state.iterations()),
                              benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The program with its main window, pictures opening as view-only.
struct Program {
    testkit::FolderScope Start{testkit::FolderScope::Start, Folder().path()};
    testkit::FixedScreen Screen{1280, 1024, 32};
    testkit::ScriptedPrompts Prompts;
    std::unique_ptr<TLimneryApp> App;
    Program() {
        Prompts.allow_unscripted();
        App = std::make_unique<TLimneryApp>();
        App->InitInstance();
        testkit::pump();
    }
    ~Program() {
        App.reset();
        testkit::close_all_windows();
    }
    // A catalogue window: on `catalogue`, or a preview of the current folder when empty.
    TInhaltsKind* Open(const std::string& catalogue) {
        auto* kind = catalogue.empty() ? new TInhaltsKind(*App->Client, "")
                                       : new TInhaltsKind(*App->Client, catalogue.c_str(),
                                                          new TInhaltDialog(nullptr, catalogue.c_str()));
        kind->Create();
        testkit::pump();
        return kind;
    }
    static TInhaltsFenster* Window(TInhaltsKind* kind) {
        auto* strip = dynamic_cast<TInhaltDialog*>(kind->GetClientWindow());
        return strip ? strip->CatalogueWindow : nullptr;
    }
    static void Close(TInhaltsKind* kind) {
        kind->CloseWindow();
        testkit::pump();
    }
};

void FolderPreview(benchmark::State& state) {
    Photos();
    Program program;
    std::filesystem::current_path(Folder().file("fotos"));
    std::size_t shown = 0;
    for (auto _ : state) {
        TInhaltsKind* kind = program.Open("");
        state.PauseTiming();
        shown = Program::Window(kind)->Thumbnails().size();
        Program::Close(kind);
        state.ResumeTiming();
    }
    std::filesystem::current_path(Folder().path());
    if (shown != kPhotos) state.SkipWithError("not every photograph got its thumbnail");
    state.counters["per_picture"] = PerPicture(state);
}
BENCHMARK(FolderPreview)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(4.0);

// The yardstick: vipsthumbnail on one thread, 128-pixel thumbnails of the same files.
void VipsThumbnail(benchmark::State& state) {
    if (std::system("command -v vipsthumbnail >/dev/null 2>&1") != 0) {
        state.SkipWithError("vipsthumbnail is not installed");
        return;
    }
    std::string command = "VIPS_CONCURRENCY=1 vipsthumbnail --size 128 -o " + Folder().file("vips") + "/%s.jpg";
    for (const std::string& p : Photos()) command += " " + p;
    std::filesystem::create_directories(Folder().file("vips"));
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) state.SkipWithError("vipsthumbnail failed");
    state.counters["per_picture"] = PerPicture(state);
}
BENCHMARK(VipsThumbnail)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(4.0);

// The floor of the preview: NViewLibLoad of each photograph alone.
void LoadAlone(benchmark::State& state) {
    for (auto _ : state)
        for (const std::string& p : Photos()) {
            HBITMAP b = NViewLibLoad(p.c_str(), 0);
            benchmark::DoNotOptimize(b);
            ::DeleteObject(b);
        }
    state.counters["per_picture"] = PerPicture(state);
}
BENCHMARK(LoadAlone)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(4.0);

// A catalogue of 500 thumbnails saved from a folder preview, made once.
const std::string& SavedCatalogue() {
    static const std::string path = [] {
        // The photograph halved three times, as a JPEG of 500 x 375.
        const std::string one = Folder().file("klein.jpg"), bmp = Folder().file("klein.bmp");
        std::unique_ptr<TDib> small(limnery_bench::Photo());
        for (int i = 0; i < 3; ++i) small.reset(small_dib_mix(small.get()));
        small->WriteFile(bmp.c_str());
        ::DeleteObject(NViewLibLoad(bmp.c_str(), 0));
        NViewLibSaveAsJPG(85, one.c_str());
        std::remove(bmp.c_str());
        std::filesystem::create_directories(Folder().file("viele"));
        for (int i = 0; i < kCatalogueSize; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "viele/p%03d.jpg", i);
            std::filesystem::copy_file(one, Folder().file(name));
        }
        Program program;
        std::filesystem::current_path(Folder().file("viele"));
        TInhaltsKind* kind = program.Open("");
        std::filesystem::current_path(Folder().path());
        TInhaltsFenster* w = Program::Window(kind);
        std::string target = Folder().file("katalog.cts");
        if (w && w->CurrentButton) w->CurrentButton->SaveCatalogue(target);
        Program::Close(kind);
        return Folder().file("katalog.cts");
    }();
    return path;
}

void CatalogueReopen(benchmark::State& state) {
    const std::string& catalogue = SavedCatalogue();
    Program program;
    // Every open of a file or folder in the pictures' folder shows as an event.
    const int watch = ::inotify_init1(IN_NONBLOCK);
    if (watch < 0 || ::inotify_add_watch(watch, Folder().file("viele").c_str(), IN_OPEN | IN_ACCESS) < 0) {
        state.SkipWithError("no inotify");
        return;
    }
    std::size_t shown = 0;
    for (auto _ : state) {
        TInhaltsKind* kind = program.Open(catalogue);
        state.PauseTiming();
        shown = Program::Window(kind)->Thumbnails().size();
        Program::Close(kind);
        state.ResumeTiming();
    }
    char events[4096];
    const ssize_t read = ::read(watch, events, sizeof events);
    ::close(watch);
    if (shown != kCatalogueSize) state.SkipWithError("not every thumbnail was shown");
    else if (read > 0) state.SkipWithError("a picture of the catalogue was read");
    state.counters["thumbnails"] = static_cast<double>(shown);
}
BENCHMARK(CatalogueReopen)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(4.0);

// The batch conversion of the 20 photographs to BMP (type 2) through the
// catalogue window's ConvertAll, against its yardstick: NViewLibLoad of each
// photograph and the layer's BMP write of it. Each iteration runs one round of
// both, in turns first, and each round starts after the previous one's 720 MB
// are on disk: both see the same state of the machine's memory and disk. The
// untimed first round makes the targets, so that every timed round replaces
// files. The iteration's time is the conversion's; "yardstick" is the other's
// time a picture, "ratio" the conversion's time over the yardstick's.
void ConvertAllToBmp(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    const std::vector<std::string>& photos = Photos();
    Program program;
    std::filesystem::current_path(Folder().file("fotos"));
    TInhaltsKind* kind = program.Open("");
    TInhaltsFenster* window = Program::Window(kind);
    std::filesystem::create_directories(Folder().file("ziel"));
    std::filesystem::create_directories(Folder().file("bmp"));
    testkit::ScriptedCommonDialogs dialogs;

    auto yardstick = [&] {
        Clock::duration spent{};
        for (const std::string& p : photos) {
            const auto t0 = Clock::now();
            HBITMAP b = NViewLibLoad(p.c_str(), 0);
            spent += Clock::now() - t0;
            BITMAP bm{};
            ::GetObject(b, sizeof bm, &bm);
            std::unique_ptr<TDib> dib(true_color_dib(bm.bmWidth, bm.bmHeight));
            HDC screen = ::GetDC(nullptr);
            ::GetDIBits(screen, b, 0, static_cast<UINT>(bm.bmHeight), dib->GetBits(), dib->GetInfo(), DIB_RGB_COLORS);
            ::ReleaseDC(nullptr, screen);
            ::DeleteObject(b);
            const std::string target = Folder().file("bmp/" + std::filesystem::path(p).stem().string() + ".bmp");
            const auto t1 = Clock::now();
            dib->WriteFile(target.c_str());
            spent += Clock::now() - t1;
        }
        return std::chrono::duration<double>(spent).count();
    };
    auto conversion = [&] {
        dialogs.file(Folder().file("ziel/bild.bmp"), 2);
        return limnery_bench::Seconds([&] { window->ConvertAll(); });
    };
    // Each round starts when the previous one's files are on disk.
    auto settled = [](auto round) {
        return [round] {
            ::sync();
            return round();
        };
    };
    const double yardstickTotal = limnery_bench::InTurns(state, settled(conversion), settled(yardstick));
    std::size_t written = 0;
    for (const auto& e : std::filesystem::directory_iterator(Folder().file("ziel")))
        written += e.path().extension() == ".bmp";
    Program::Close(kind);
    std::filesystem::current_path(Folder().path());
    if (written != kPhotos) state.SkipWithError("not every photograph was converted");
    const double pictures = static_cast<double>(state.iterations()) * kPhotos;
    state.counters["per_picture"] = PerPicture(state);
    state.counters["yardstick"] = pictures > 0 ? yardstickTotal / pictures : 0;
}
BENCHMARK(ConvertAllToBmp)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(30.0);

}  // namespace

BENCHMARK_MAIN();
