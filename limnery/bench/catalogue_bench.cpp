// The catalogue window: the preview of a folder of twenty 12-megapixel JPEGs
// (per picture), a saved catalogue of 500 thumbnails opened again, and the
// batch conversion of the twenty JPEGs to BMP against NViewLib's load plus
// the BMP write of each. Offscreen, one thread.
//   QT_QPA_PLATFORM=offscreen limnery/limnery_catalogue_bench
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <cstdio>
#include <string>
#include <vector>

#include "app.h"
#include "catalogue.h"
#include "inhalt.h"
#include "mdiclient.h"
#include "nviewlib.h"
#include "photo.h"
#include "testkit/environment.h"
#include "testkit/prompts.h"
#include "testkit/window_input.h"
#include "testkit/window_scripts.h"

namespace {

constexpr int kPictures = 20;

testkit::TempFolder& Folder() {
    static testkit::TempFolder folder;
    return folder;
}

// "fotos/" with twenty copies of a 4000 x 3000 photograph-like JPEG.
const std::string& Photos() {
    static const std::string path = [] {
        std::filesystem::create_directories(Folder().file("fotos"));
        const std::string first = Folder().file("fotos/f00.jpg");
        limnery_bench::WritePhotoJpeg(Folder().file("gross.bmp"), first);
        for (int i = 1; i < kPictures; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "fotos/f%02d.jpg", i);
            std::filesystem::copy_file(first, Folder().file(name));
        }
        return Folder().file("fotos");
    }();
    return path;
}

struct Program {
    testkit::FolderScope start{testkit::FolderScope::Start, Folder().path()};
    testkit::FixedScreen screen{1024, 768, 32};
    testkit::ScriptedPrompts prompts;
    std::unique_ptr<TLimneryApp> app;
    Program() {
        prompts.allow_unscripted();
        app = std::make_unique<TLimneryApp>();
        app->InitInstance();
        testkit::pump();
    }
    ~Program() {
        app.reset();
        testkit::close_all_windows();
    }
    // A catalogue file, or (`catalogue` false) the current folder's preview.
    TInhaltsFenster* Open(const std::string& path, bool catalogue) {
        TWindow* kind = nullptr;
        if (catalogue) {
            kind = app->Client->OpenFile(path.c_str());
        } else {
            kind = new TInhaltsKind(*app->Client, path.c_str());
            kind->Create();
        }
        testkit::pump();
        auto* child = dynamic_cast<TMDIChild*>(kind);
        TWindow* strip = child ? child->GetClientWindow() : nullptr;
        TWindow* w = strip ? strip->FirstThat([](TWindow* c) { return dynamic_cast<TInhaltsFenster*>(c) != nullptr; })
                           : nullptr;
        return static_cast<TInhaltsFenster*>(w);
    }
    static void Close(TInhaltsFenster* w) {
        if (w && w->Parent && w->Parent->Parent) w->Parent->Parent->CloseWindow();
        testkit::pump();
    }
};

void FolderPreviewPerPicture(benchmark::State& state) {
    const std::string folder = Photos();
    Program program;
    std::filesystem::current_path(folder);
    for (auto _ : state) {
        TInhaltsFenster* w = program.Open(folder, false);
        benchmark::DoNotOptimize(w);
        state.PauseTiming();
        state.counters["thumbnails"] = w ? static_cast<double>(w->Thumbnails().size()) : 0;
        Program::Close(w);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kPictures);
    std::filesystem::current_path("/");
}
BENCHMARK(FolderPreviewPerPicture)->Unit(benchmark::kMillisecond)->Iterations(3);

void SavedCatalogueOf500(benchmark::State& state) {
    Program program;
    const std::string path = Folder().file("gross.cts");
    {
        std::vector<std::unique_ptr<TDib>> pictures;
        std::vector<const TDib*> thumbs;
        limnery::CatalogueData data{Folder().file("fotos"), "", {}};
        data.Volume = limnery::FolderVolume(data.Folder);
        for (int i = 0; i < 500; ++i) {
            auto* dib = new TDib(128, 96, 24);
            for (int y = 0; y < 96; ++y)
                for (int x = 0; x < 3 * 128; ++x) dib->GetRow(y)[x] = static_cast<BYTE>(x * 7 + y * 3 + i);
            pictures.emplace_back(dib);
            thumbs.push_back(dib);
            data.Entries.push_back({(i % 6) * 128, (i / 6) * 96, "bild" + std::to_string(i) + ".jpg"});
        }
        std::string target = path;  // the writer leaves the thumbnails folder in it
        limnery::WriteCatalogue(nullptr, target, data, thumbs);
    }
    for (auto _ : state) {
        TInhaltsFenster* w = program.Open(path, true);
        benchmark::DoNotOptimize(w);
        state.PauseTiming();
        state.counters["thumbnails"] = w ? static_cast<double>(w->Thumbnails().size()) : 0;
        Program::Close(w);
        state.ResumeTiming();
    }
}
BENCHMARK(SavedCatalogueOf500)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The floor of a conversion: NViewLib's load (its pixels taken into a
// picture) and the BMP write of each picture.
void LoadAndWriteBmpAlone(benchmark::State& state) {
    const std::string folder = Photos();
    std::filesystem::create_directories(Folder().file("ziel"));
    for (auto _ : state) {
        for (int i = 0; i < kPictures; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "/f%02d", i);
            bool unreadable = false;
            std::unique_ptr<TDib> dib(limnery::ReadPictureFile(folder + name + ".jpg", "jpg", unreadable));
            benchmark::DoNotOptimize(dib.get());
            if (dib) dib->WriteFile(Folder().file(std::string("ziel") + name + ".bmp").c_str());
        }
    }
}
BENCHMARK(LoadAndWriteBmpAlone)->Unit(benchmark::kMillisecond)->Iterations(3);

void ConvertAllToBmp(benchmark::State& state) {
    const std::string folder = Photos();
    Program program;
    std::filesystem::current_path(folder);
    TInhaltsFenster* w = program.Open(folder, false);
    std::filesystem::create_directories(Folder().file("ziel"));
    for (auto _ : state) {
        testkit::ScriptedCommonDialogs dialogs;
        dialogs.file(Folder().file("ziel/egal"), 2);
        w->EvCommand(CM_CONVERT_ALL, nullptr, 0);
        testkit::pump();
    }
    Program::Close(w);
    std::filesystem::current_path("/");
}
BENCHMARK(ConvertAllToBmp)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
