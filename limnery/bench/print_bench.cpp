// Printing: the print page of four 12-megapixel pictures with an HSV gamma
// pass onto an A4 page at 600 dpi, and the print preview's page of one
// 12-megapixel picture window. Offscreen, into the fake print device.
//   QT_QPA_PLATFORM=offscreen limnery/limnery_print_bench
#include <benchmark/benchmark.h>

#include <memory>

#include "app.h"
#include "farben/farben.h"
#include "mdiclient.h"
#include "photo.h"
#include "printing.h"
#include "testkit/environment.h"
#include "testkit/window_input.h"

namespace {

using limnery_bench::Photo;

// Members are built in the order written, so the folder exists before its path is used, and the
// screen and print device are in place before the program starts. Destruction runs backwards: the
// app goes first, the folder last.
struct Program {
    testkit::TempFolder folder;
    testkit::FolderScope start{testkit::FolderScope::Start, folder.path()};
    testkit::FixedScreen screen{1280, 1024, 32};
    // A4 in dots: 210 mm / 25.4 * 600 is about 4960, 297 mm / 25.4 * 600 about 7016.
    TFakePrintDevice device{TSize(4960, 7016), 600, 600};
    std::unique_ptr<TLimneryApp> app;
    Program() {
        app = std::make_unique<TLimneryApp>();
        app->InitInstance();
        testkit::pump();
    }
    TLimneryMDIClient& Client() { return *app->Client; }
};

void PrintPageFourPicturesHsvGamma(benchmark::State& state) {
    Program program;
    TLimneryMDIClient& client = program.Client();
    for (int i = 0; i < 4; ++i) {
        client.OpenViewWindow(Photo(), nullptr, "b");
        testkit::pump();
        // Staggers the windows from (20, 20) to (470, 320); the last ends at (770, 560), within
        // the 1280 x 1024 screen.
        if (TMDIChild* c = client.GetActiveMDIChild()) c->MoveWindow(20 + 150 * i, 20 + 100 * i, 300, 240, true);
    }
    std::unique_ptr<TFarbSystem> hsv(make_farb_system(1));
    client.ColourManaged = 1;
    client.System = hsv.get();
    client.Settings.ComponentMask = 4;
    client.Value[2] = 30;
    // Stretched views: the whole pictures are corrected and drawn.
    double pixels = 0;
    for (SWindowEntry* e = client.WindowList; e; e = e->Next) {
        e->Params->ViewFlag = 1;
        pixels += e->Dib->Width() * static_cast<double>(e->Dib->Height());
    }
    // Four pictures of 4000 x 3000 give 48.
    state.counters["megapixels"] = pixels / 1e6;
    TDruckWind picture(nullptr);
    int zoom = 10;
    // The window gets the address, not the number, so `zoom` has to stay in scope while pages are
    // printed.
    picture.Zoom = &zoom;
    picture.Create();
    program.app->EnsurePrinter();
    TApxPrintout printout(program.app->Printer, "bench", &picture, true);
    TPrintDC dc(TSize(4960, 7016), 600, 600);
    for (auto _ : state) {
        printout.SetPrintParams(&dc, TSize(4960, 7016));
        // The band covers the whole page, so one PrintPage call an iteration is enough.
        TRect band(0, 0, 4960, 7016);
        printout.PrintPage(1, band, 0);
    }
    // `hsv` is declared after `program` and so is destroyed before it; without this the client
    // would hold a dangling pointer while the program shuts down.
    client.System = nullptr;
    client.ColourManaged = 0;
}
BENCHMARK(PrintPageFourPicturesHsvGamma)->Unit(benchmark::kMillisecond)->MinTime(3.0);

void PreviewPageOfAPictureWindow(benchmark::State& state) {
    Program program;
    TLimneryMDIClient& client = program.Client();
    client.OpenViewWindow(Photo(), nullptr, "b");
    testkit::pump();
    program.app->EnsurePrinter();
    auto* preview = new TApxPreviewWin(program.app->GetMainWindow(), program.app->Printer,
                                       client.GetActiveMDIChild()->GetClientWindow(), "Print Preview",
                                       new TLayoutWindow(nullptr));
    preview->Attr.W = 1000, preview->Attr.H = 800;
    preview->Create();
    preview->ShowWindow(SW_SHOW);
    testkit::pump();
    for (auto _ : state) {
        // UpdateWindow paints at once, but only if something is invalid; without Invalidate the
        // later iterations would time no painting.
        preview->Page1->Invalidate();
        preview->Page1->UpdateWindow();
    }
    // Deleted here, while the program's main window and printer still exist.
    delete preview;
}
BENCHMARK(PreviewPageOfAPictureWindow)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
