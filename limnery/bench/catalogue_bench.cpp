// The catalogue: the folder preview of 20 photograph-like JPEGs of 4000 x
// 3000 and of 20 of 2560 x 1600 up to the last thumbnail, in turns with
// vipsthumbnail on one thread making 128-pixel thumbnails of the same files
// ("ratio": the preview's time over vipsthumbnail's; "psnr_min": the lowest
// PSNR of a preview thumbnail against the one the full decode gives), and
// NViewLibLoad of the big ones alone; a saved catalogue of 500 thumbnails
// opened again, watched through inotify so that no picture of its folder is
// opened; and the batch conversion of the 20 big JPEGs to BMP against
// NViewLibLoad plus the layer's BMP write of each, in turns. Offscreen, one
// thread.
//   QT_QPA_PLATFORM=offscreen limnery/limnery_catalogue_bench
#include <benchmark/benchmark.h>

#include <sys/inotify.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app.h"
#include "catalogue_strip.h"
#include "catalogue_window.h"
#include "in_turns.h"
#include "mdiclient.h"
#include "nviewlib.h"
#include "ostrel/ostrel.h"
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

// The folder of 20 photographs of w x h, each its own, made once.
std::string PhotoFolder(int w, int h) { return Folder().file("fotos" + std::to_string(w) + "x" + std::to_string(h)); }
const std::vector<std::string>& Photos(int w = 4000, int h = 3000) {
    static std::map<std::pair<int, int>, std::vector<std::string>> made;
    std::vector<std::string>& p = made[{w, h}];
    if (!p.empty()) return p;
    std::filesystem::create_directories(PhotoFolder(w, h));
    for (int i = 0; i < kPhotos; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "/bild%02d.jpg", i);
        p.push_back(PhotoFolder(w, h) + name);
        limnery_bench::WritePhotoLikeJpeg(Folder().file("gross.bmp"), p.back(), w, h, static_cast<std::uint32_t>(1000 + i));
    }
    return p;
}

std::unique_ptr<TDib> Thumbnail(TDib* picture) { return std::unique_ptr<TDib>(limnery::FolderThumbnail(picture)); }

// The lowest PSNR of the preview's thumbnails against the full decode's.
double LowestPsnr(const std::vector<std::string>& photos) {
    double lowest = 99;
    for (const std::string& p : photos) {
        bool unreadable = false;
        std::unique_ptr<TDib> fast = Thumbnail(limnery::ReadForThumbnail(p, "jpg", unreadable));
        std::unique_ptr<TDib> full = Thumbnail(limnery::ReadPictureFile(p, "jpg", unreadable));
        lowest = std::min(lowest, fast && full ? testkit::psnr_rgb(*fast, *full) : 0.0);
    }
    return lowest;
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

// The folder preview of the 20 photographs of state.range(0) x
// state.range(1), in turns with vipsthumbnail on one thread making 128-pixel
// thumbnails of the same files. The iteration's time is the preview's.
void FolderPreview(benchmark::State& state) {
    const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    const std::vector<std::string>& photos = Photos(w, h);
    if (std::system("command -v vipsthumbnail >/dev/null 2>&1") != 0) {
        state.SkipWithError("vipsthumbnail is not installed");
        return;
    }
    const std::string out = Folder().file("vips" + std::to_string(w));
    std::filesystem::create_directories(out);
    std::string command = "VIPS_CONCURRENCY=1 vipsthumbnail --size 128 -o " + out + "/%s.jpg";
    for (const std::string& p : photos) command += " " + p;
    Program program;
    std::filesystem::current_path(PhotoFolder(w, h));
    std::size_t shown = 0;
    bool failed = false;
    auto preview = [&] {
        TInhaltsKind* kind = nullptr;
        const double seconds = limnery_bench::Seconds([&] { kind = program.Open(""); });
        shown = Program::Window(kind)->Thumbnails().size();
        Program::Close(kind);
        return seconds;
    };
    auto vips = [&] { return limnery_bench::Seconds([&] { failed |= std::system(command.c_str()) != 0; }); };
    limnery_bench::InTurns(state, preview, vips);
    std::filesystem::current_path(Folder().path());
    if (shown != kPhotos) state.SkipWithError("not every photograph got its thumbnail");
    if (failed) state.SkipWithError("vipsthumbnail failed");
    state.counters["per_picture"] = PerPicture(state);
    state.counters["psnr_min"] = LowestPsnr(photos);
}
BENCHMARK(FolderPreview)->Args({4000, 3000})->Args({2560, 1600})->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(6.0);

// The floor of the preview: the reduced load of each photograph alone; and
// NViewLibLoad of each whole.
void LoadAlone(benchmark::State& state) {
    const bool reduced = state.range(0) != 0;
    const std::vector<std::string>& photos = Photos();
    for (auto _ : state)
        for (const std::string& p : photos) {
            HBITMAP b = reduced ? NViewLibLoadReduced(p.c_str(), limnery::ThumbnailReduction) : NViewLibLoad(p.c_str(), 0);
            benchmark::DoNotOptimize(b);
            ::DeleteObject(b);
        }
    state.counters["per_picture"] = PerPicture(state);
}
BENCHMARK(LoadAlone)->ArgName("reduced")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(4.0);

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
    std::filesystem::current_path(PhotoFolder(4000, 3000));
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
