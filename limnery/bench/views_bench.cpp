// A 12-megapixel picture in an editing window of 1000 x 750: one scroll step
// at 1:1 with its repaint, the overview's rebuild and repaint, shrinking and
// enlarging, and saving as JPEG and as ".bz2" against NViewLib's, libjpeg's
// and libbz2's own work on the same pixels and bytes, each save and its
// yardstick in turns in one benchmark. Offscreen, one thread.
//   QT_QPA_PLATFORM=offscreen limnery/limnery_views_bench
#include <benchmark/benchmark.h>
#include <bzlib.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "app.h"
#include "dialoge/cmids.h"
#include "editwindow.h"
#include "mdiclient.h"
#include "nviewlib.h"
#include "ostrel/ostrel.h"
#include "panel.h"
#include "photo.h"
#include "save.h"
#include "testkit/environment.h"
#include "testkit/in_turns.h"
#include "testkit/prompts.h"
#include "testkit/window_input.h"
#include "views.h"

namespace {

testkit::TempFolder& Folder() {
    static testkit::TempFolder folder;
    return folder;
}

using limnery_bench::Photo;

// The program with one editing window of the photo.
struct Program {
    testkit::FolderScope Start{testkit::FolderScope::Start, Folder().path()};
    testkit::FixedScreen Screen{1280, 1024, 32};
    testkit::ScriptedPrompts Prompts;
    std::unique_ptr<TLimneryApp> App;
    TBildMdiChild* Window = nullptr;
    Program(int viewFlag) {
        Prompts.allow_unscripted();
        App = std::make_unique<TLimneryApp>();
        App->InitInstance();
        ParamInits s;
        s.ViewFlag = static_cast<unsigned char>(viewFlag);
        Window = dynamic_cast<TBildMdiChild*>(App->Client->OpenEditWindow(Photo(), &s, "photo"));
        App->Client->FitWindowToPicture(TSize(1000, 750), Window);
        testkit::pump();
    }
    ~Program() {
        App.reset();
        testkit::close_all_windows();
    }
};

void BM_ScrollStep(benchmark::State& state) {
    Program p(0);
    TBildBase* view = p.Window->Panel->View;
    int direction = SB_LINEDOWN;
    int n = 0;
    for (auto _ : state) {
        if (++n % 200 == 0) direction = direction == SB_LINEDOWN ? SB_LINEUP : SB_LINEDOWN;
        view->EvVScroll(static_cast<uint>(direction), 0, nullptr);
        view->UpdateWindow();
    }
}
BENCHMARK(BM_ScrollStep)->Unit(benchmark::kMillisecond);

void BM_Overview(benchmark::State& state) {
    Program p(1);
    TBildBase* view = p.Window->Panel->View;
    for (auto _ : state) {
        view->EvCommand(CM_VIEW_REBUILD, nullptr, 0);
        view->UpdateWindow();
    }
}
BENCHMARK(BM_Overview)->Unit(benchmark::kMillisecond);

void BM_Shrink(benchmark::State& state) {
    std::unique_ptr<TDib> photo(Photo());
    for (auto _ : state) delete small_dib_mix(photo.get());
}
BENCHMARK(BM_Shrink)->Unit(benchmark::kMillisecond);

void BM_Enlarge(benchmark::State& state) {
    std::unique_ptr<TDib> photo(Photo());
    for (auto _ : state) delete enlarge(photo.get(), 1);
}
BENCHMARK(BM_Enlarge)->Unit(benchmark::kMillisecond);

// What any doubling pays before it computes a pixel: a fresh picture of the
// doubled size, every page of it touched once.
void BM_FreshDoubledPicture(benchmark::State& state) {
    for (auto _ : state) {
        std::unique_ptr<TDib> big(true_color_dib(8000, 6000));
        auto* bits = static_cast<BYTE*>(big->GetBits());
        for (std::size_t i = 0; i < big->SizeImage(); i += 4096) bits[i] = 1;
        benchmark::DoNotOptimize(bits);
    }
}
BENCHMARK(BM_FreshDoubledPicture)->Unit(benchmark::kMillisecond);

// "vergrößern" as the user meets it: the doubling, the sharpening through
// the colour system and the new editing window, which is closed untimed.
// Argument 0: the zoomed view (the cut-out on view is doubled); 1: the
// overview (the whole picture is doubled).
void BM_Vergroessern(benchmark::State& state) {
    Program p(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        p.Window->Panel->CmVergroessern();
        state.PauseTiming();
        for (TWindow* child : std::vector<TWindow*>(p.App->Client->GetChildren()))
            if (child != p.Window && TWindow::IsAlive(child)) {
                child->Destroy();
                delete child;
            }
        testkit::pump();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Vergroessern)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A save against its yardstick, in turns; "yardstick_ms" is the yardstick's
// time an iteration.
template <class Save, class Yardstick>
void SaveAgainst(benchmark::State& state, Save save, Yardstick yardstick) {
    const double yardstickTotal =
        testkit::InTurns(state, [&] { return testkit::spent(save); }, [&] { return testkit::spent(yardstick); })
            .wall;
    const double n = static_cast<double>(state.iterations());
    state.counters["yardstick_ms"] = n > 0 ? 1000 * yardstickTotal / n : 0;
}

// libjpeg itself on the photo's own B, G, R rows at quality 85 with the
// choices NViewLibSaveAsJPG makes (its defaults: YCbCr, 2 x 2 chroma, the
// integer DCT), into a file in the same folder; false when the file cannot
// be made.
bool LibJpegEncode(TDib& photo, const std::vector<JSAMPROW>& rows, const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr err{};
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, f);
    cinfo.image_width = static_cast<JDIMENSION>(photo.Width());
    cinfo.image_height = static_cast<JDIMENSION>(photo.Height());
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_EXT_BGR;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 85, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height)
        jpeg_write_scanlines(&cinfo, const_cast<JSAMPROW*>(&rows[cinfo.next_scanline]),
                             cinfo.image_height - cinfo.next_scanline);
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::fclose(f);
    return true;
}

// jpg_speichern against libjpeg's own encode of the same pixels.
void BM_SaveJpeg(benchmark::State& state) {
    std::unique_ptr<TDib> photo(Photo());
    const std::string path = Folder().file("save.jpg"), own = Folder().file("libjpeg.jpg");
    const int h = photo->Height();
    std::vector<JSAMPROW> rows(static_cast<std::size_t>(h));
    for (int y = 0; y < h; ++y) rows[static_cast<std::size_t>(y)] = photo->GetRow(h - 1 - y);  // top row first
    bool made = true;
    SaveAgainst(
        state, [&] { jpg_speichern(nullptr, photo.get(), path.c_str(), 85); },
        [&] { made = LibJpegEncode(*photo, rows, own) && made; });
    // The same work: NViewLib's file of the photo has the same bytes.
    limnery_bench::WritePhotoJpeg(Folder().file("same.bmp"), Folder().file("same.jpg"));
    if (!made) state.SkipWithError("cannot create the file");
    else if (Folder().read("same.jpg") != Folder().read("libjpeg.jpg")) state.SkipWithError("not NViewLib's encode");
}
BENCHMARK(BM_SaveJpeg)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2.0);

// NViewLibSaveAsJPG alone, of a loaded BMP of the photo.
void BM_NViewLibJpeg(benchmark::State& state) {
    std::unique_ptr<TDib> photo(Photo());
    const std::string bmp = Folder().file("plain.bmp"), path = Folder().file("plain.jpg");
    photo->WriteFile(bmp.c_str());
    HBITMAP h = NViewLibLoad(bmp.c_str(), 0);
    for (auto _ : state) NViewLibSaveAsJPG(85, path.c_str());
    ::DeleteObject(h);
}
BENCHMARK(BM_NViewLibJpeg)->Unit(benchmark::kMillisecond);

// The ".bz2" save against libbz2's own compression of the same BMP bytes.
void BM_SaveBz2(benchmark::State& state) {
    std::unique_ptr<TDib> photo(Photo());
    const std::string path = Folder().file("save.bz2"), bmp = Folder().file("bytes.bmp");
    photo->WriteFile(bmp.c_str());
    const std::string bytes = Folder().read("bytes.bmp");
    std::vector<char> out(bytes.size() + bytes.size() / 100 + 600);
    SaveAgainst(
        state, [&] { limnery::SaveBz2(*photo, path); },
        [&] {
            unsigned int size = static_cast<unsigned int>(out.size());
            BZ2_bzBuffToBuffCompress(out.data(), &size, const_cast<char*>(bytes.data()),
                                     static_cast<unsigned int>(bytes.size()), 9, 0, 30);
        });
}
BENCHMARK(BM_SaveBz2)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
