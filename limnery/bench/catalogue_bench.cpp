// The catalogue: the folder preview of 20 photograph-like JPEGs of 4000 x
// 3000, of 20 of 2560 x 1600 and of the real photographs that
// tools/bench/photo_set.sh makes (BENCH_PHOTOS=folder) up to the last
// thumbnail, in turns with vipsthumbnail on one thread making 128-pixel
// thumbnails of the same files ("cpu_ratio" and "ratio": the preview's
// processor and wall time over vipsthumbnail's; "psnr_min", "psnr_loss_max":
// the thumbnails against the full decode's), and
// NViewLibLoad of the big ones alone; the preview of 20 JPEGs of 800 x 600
// 3000 folders deep (a path of over 6000 bytes, longer than one system call
// takes) in turns with the preview of the same files at the top of a folder
// ("cpu_ratio", "median_cpu_ratio": the deep preview's processor time over
// the shallow one's); a saved catalogue of 500 thumbnails
// opened again, watched through inotify so that no picture of its folder is
// opened; and the batch conversion of the 20 big JPEGs to BMP against
// NViewLibLoad plus the layer's BMP write of each, in turns. Offscreen, one
// thread.
//   BENCH_PHOTOS=/tmp/photos QT_QPA_PLATFORM=offscreen taskset -c 3 limnery/limnery_catalogue_bench
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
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
#include "mdiclient.h"
#include "nviewlib.h"
#include "ostrel/ostrel.h"
#include "photo.h"
#include "testkit/deep_paths.h"
#include "testkit/environment.h"
#include "testkit/in_turns.h"
#include "testkit/pictures.h"
#include "testkit/processor_time.h"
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

// The lowest PSNR of the preview's thumbnails against the full decode's
// ("psnr_min"), and the most that the preview's thumbnails lose against the
// full decode's, both measured against the box-filtered picture ("psnr_loss_max", dB).
void ThumbnailQuality(benchmark::State& state, const std::vector<std::string>& photos) {
    double lowest = 99, loss = -99;
    for (const std::string& p : photos) {
        bool unreadable = false;
        std::unique_ptr<TDib> whole(limnery::ReadPictureFile(p, "jpg", unreadable));
        std::unique_ptr<TDib> fast = Thumbnail(limnery::ReadForThumbnail(p, "jpg", unreadable));
        std::unique_ptr<TDib> full = Thumbnail(limnery::ReadPictureFile(p, "jpg", unreadable));
        if (!whole || !fast || !full) {
            lowest = 0;
            continue;
        }
        lowest = std::min(lowest, testkit::psnr_rgb(*fast, *full));
        const testkit::RgbRows reference = testkit::box_filtered(*whole, full->Width(), full->Height());
        loss = std::max(loss, testkit::psnr_rgb(*full, reference) - testkit::psnr_rgb(*fast, reference));
    }
    state.counters["psnr_min"] = lowest;
    state.counters["psnr_loss_max"] = loss;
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

// The folder preview of `photos`, the pictures of `folder`, in turns with
// vipsthumbnail on one thread making 128-pixel thumbnails of the same files
// (started directly, its processor time from wait4). The iteration's time is
// the preview's.
void PreviewAgainstVips(benchmark::State& state, const std::string& folder, const std::vector<std::string>& photos) {
    const std::string out = folder + ".vips";
    std::filesystem::create_directories(out);
    std::vector<std::string> command = {"vipsthumbnail", "--size", "128", "-o", out + "/%s.jpg"};
    command.insert(command.end(), photos.begin(), photos.end());
    Program program;
    std::filesystem::current_path(folder);
    std::size_t shown = 0;
    bool failed = false;
    auto preview = [&] {
        TInhaltsKind* kind = nullptr;
        const testkit::Spent spent = testkit::spent([&] { kind = program.Open(""); });
        shown = Program::Window(kind)->Thumbnails().size();
        Program::Close(kind);
        return spent;
    };
    auto vips = [&] {
        const testkit::ChildRun run = testkit::run_child(command, {"VIPS_CONCURRENCY=1"});
        failed |= run.status != 0;
        return run.spent;
    };
    testkit::InTurns(state, preview, vips);
    std::filesystem::current_path(Folder().path());
    if (shown != photos.size()) state.SkipWithError("not every photograph got its thumbnail");
    if (failed) state.SkipWithError("vipsthumbnail failed or is not installed");
    state.counters["per_picture"] = benchmark::Counter(static_cast<double>(photos.size() * state.iterations()),
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    ThumbnailQuality(state, photos);
}

// The preview of the 20 photograph-like pictures of state.range(0) x state.range(1).
void FolderPreview(benchmark::State& state) {
    const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    PreviewAgainstVips(state, PhotoFolder(w, h), Photos(w, h));
}
BENCHMARK(FolderPreview)->Args({4000, 3000})->Args({2560, 1600})->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(6.0);

// The real photographs of the folder BENCH_PHOTOS (made by
// tools/bench/photo_set.sh): all of them (0), the progressive ones (1), the
// baseline ones (2), each set copied into a folder of its own.
void RealPhotoPreview(benchmark::State& state) {
    const char* set = std::getenv("BENCH_PHOTOS");
    if (!set || !std::filesystem::is_directory(set)) {
        state.SkipWithError("BENCH_PHOTOS names no folder made by tools/bench/photo_set.sh");
        return;
    }
    const int which = static_cast<int>(state.range(0));
    const std::string folder = Folder().file("echt" + std::to_string(which));
    std::filesystem::create_directories(folder);
    std::vector<std::string> photos;
    std::vector<std::filesystem::path> files;
    for (const auto& e : std::filesystem::directory_iterator(set))
        if (e.path().extension() == ".jpg") files.push_back(e.path());
    std::sort(files.begin(), files.end());
    for (const auto& f : files) {
        const bool progressive = f.filename().string().find("-prog-") != std::string::npos;
        if ((which == 1 && !progressive) || (which == 2 && progressive)) continue;
        photos.push_back(folder + "/" + f.filename().string());
        if (!std::filesystem::exists(photos.back())) std::filesystem::copy_file(f, photos.back());
    }
    state.SetLabel(which == 0 ? "all" : which == 1 ? "progressive" : "baseline");
    PreviewAgainstVips(state, folder, photos);
}
BENCHMARK(RealPhotoPreview)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(6.0);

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

// Makes the folder `path` (of any length) current.
bool EnterFolder(const std::string& path) {
    const int fd = testkit::open_deep_folder(path);
    const bool entered = fd >= 0 && ::fchdir(fd) == 0;
    if (fd >= 0) ::close(fd);
    return entered;
}

// The preview of 20 JPEGs of 800 x 600 3000 folders deep, the iteration's
// time, in turns with the preview of the same files (hard links) at the top.
void DeepFolderPreview(benchmark::State& state) {
    const std::string top = Folder().file("oben/");
    std::filesystem::create_directories(top);
    std::filesystem::create_directories(Folder().file("tief"));
    const std::string deep = testkit::make_deep_folders(Folder().file("tief"), 3000);
    for (int i = 0; i < kPhotos; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "bild%02d.jpg", i);
        if (!testkit::deep_file_exists(top + name))
            limnery_bench::WritePhotoLikeJpeg(Folder().file("mittel.bmp"), top + name, 800, 600,
                                              static_cast<std::uint32_t>(2000 + i));
        if (!testkit::deep_file_exists(deep + name)) testkit::link_deep_file(top + name, deep + name);
    }
    Program program;
    bool short_preview = false;
    auto preview = [&](const std::string& folder) {
        short_preview |= !EnterFolder(folder);
        TInhaltsKind* kind = nullptr;
        const testkit::Spent spent = testkit::spent([&] { kind = program.Open(""); });
        TInhaltsFenster* window = Program::Window(kind);
        short_preview |= !window || window->Thumbnails().size() != kPhotos;
        Program::Close(kind);
        return spent;
    };
    testkit::InTurns(state, [&] { return preview(deep); }, [&] { return preview(top); });
    EnterFolder(Folder().path());
    if (short_preview) state.SkipWithError("a preview did not show every picture");
}
BENCHMARK(DeepFolderPreview)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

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
    const std::vector<std::string>& photos = Photos();
    Program program;
    std::filesystem::current_path(PhotoFolder(4000, 3000));
    TInhaltsKind* kind = program.Open("");
    TInhaltsFenster* window = Program::Window(kind);
    std::filesystem::create_directories(Folder().file("ziel"));
    std::filesystem::create_directories(Folder().file("bmp"));
    testkit::ScriptedCommonDialogs dialogs;

    auto yardstick = [&] {
        testkit::Spent spent;
        for (const std::string& p : photos) {
            HBITMAP b = nullptr;
            spent += testkit::spent([&] { b = NViewLibLoad(p.c_str(), 0); });
            BITMAP bm{};
            ::GetObject(b, sizeof bm, &bm);
            std::unique_ptr<TDib> dib(true_color_dib(bm.bmWidth, bm.bmHeight));
            HDC screen = ::GetDC(nullptr);
            ::GetDIBits(screen, b, 0, static_cast<UINT>(bm.bmHeight), dib->GetBits(), dib->GetInfo(), DIB_RGB_COLORS);
            ::ReleaseDC(nullptr, screen);
            ::DeleteObject(b);
            const std::string target = Folder().file("bmp/" + std::filesystem::path(p).stem().string() + ".bmp");
            spent += testkit::spent([&] { dib->WriteFile(target.c_str()); });
        }
        return spent;
    };
    auto conversion = [&] {
        dialogs.file(Folder().file("ziel/bild.bmp"), 2);
        return testkit::spent([&] { window->ConvertAll(); });
    };
    // Each round starts when the previous one's files are on disk.
    auto settled = [](auto round) {
        return [round] {
            ::sync();
            return round();
        };
    };
    const double yardstickTotal = testkit::InTurns(state, settled(conversion), settled(yardstick)).wall;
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
