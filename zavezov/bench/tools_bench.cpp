// The drawing tools on a 4000 x 3000 picture shown zoomed out to 1000 x 750:
// a rectangle drag's preview per mouse move, the commit of a filled ellipse
// of 2000 x 1500, and the rotation tool's commit of a 1000 x 1000 block by
// 30 degrees against the rotation alone.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

#include "dialoge/maltool.h"
#include "dialoge/trafotool.h"
#include "host.h"
#include "ostrel/ostrel.h"
#include "owl/dc.h"
#include "owl/dib.h"
#include "owl/gdiobjec.h"
#include "toolrig.h"

namespace {

// A picture window zoomed out by z, which must be 0 or negative because the sizes are shifted
// right by -z: 4000 x 3000 with z = -2 is shown as 1000 x 750.
struct Scene {
    Scene(int fullW, int fullH, int z) {
        host.SetPicture(dhost::photo_dib(fullW, fullH));
        // The panel's shown picture is replaced by one of the reduced size, so the old one is
        // freed before its pointer is overwritten.
        delete host.Panel->Shown;
        host.Panel->Shown = dhost::photo_dib(fullW >> -z, fullH >> -z);
        host.Params.ZoomShift = z;
        host.Params.PenWidth = 2;
        host.View->SetClientSize(fullW >> -z, fullH >> -z);
        rig = std::make_unique<dhost::TToolRig>(host);
    }
    // A full-picture surface kept for repeated commits.
    void HoldFullSurface(TBaseState& state) {
        // The state only borrows these pointers; the scene owns the surface and its bitmap.
        // Building them here, before the timing loop, keeps their cost out of the commit times.
        TScreenDC screen;
        bitmap = std::make_unique<TBitmap>(screen, *host.Panel->Picture, CBM_INIT);
        ori = std::make_unique<TMemoryDC>();
        ori->SelectObject(*bitmap);
        state.OriDC = ori.get();
        state.OriBitmap = bitmap.get();
        state.OriZielDib = rig->FullTarget;
    }
    // Members are destroyed in reverse order: the memory DC goes before the bitmap selected into
    // it, then the rig, and the host last.
    dhost::THost host;
    std::unique_ptr<dhost::TToolRig> rig;
    std::unique_ptr<TBitmap> bitmap;
    std::unique_ptr<TMemoryDC> ori;
};

// One press opens the drag before the loop, so only the move steps are timed.
void RectanglePreviewPerMove(benchmark::State& state) {
    Scene s(4000, 3000, -2);
    TPasteRect tool;
    s.rig->Press(tool, TPoint(100, 100));
    int i = 0;
    for (auto _ : state) {
        // The masks keep the corner within 600 to 663 and 475 to 506, so it changes with every
        // move while the shape's size stays nearly constant.
        TPoint p(600 + (i & 63), 475 + (i & 31));
        tool.move_step(p);
        ++i;
    }
    s.rig->Cancel(tool);
}
BENCHMARK(RectanglePreviewPerMove)->Unit(benchmark::kMillisecond);

// Uses the same press and the same corner points as the rectangle, so the two times can be
// compared.
void EllipsePreviewPerMove(benchmark::State& state) {
    Scene s(4000, 3000, -2);
    TPasteEllipse tool;
    s.rig->Press(tool, TPoint(100, 100));
    int i = 0;
    for (auto _ : state) {
        TPoint p(600 + (i & 63), 475 + (i & 31));
        tool.move_step(p);
        ++i;
    }
    s.rig->Cancel(tool);
}
BENCHMARK(EllipsePreviewPerMove)->Unit(benchmark::kMillisecond);

void FilledEllipseCommit(benchmark::State& state) {
    Scene s(4000, 3000, -2);
    TPasteEllipse tool;
    s.rig->Press(tool, TPoint(100, 100));
    TPoint end(600, 475);  // full (400, 400) to (2400, 1900)
    tool.move_step(end);
    tool.finish_step();
    s.HoldFullSurface(s.rig->State);
    // Every pass commits the same finished shape into the same held surface.
    for (auto _ : state) tool.commit();
    tool.end_shape();
}
BENCHMARK(FilledEllipseCommit)->Unit(benchmark::kMillisecond);

void RotateTDibAlone(benchmark::State& state) {
    std::unique_ptr<TDib> block(dhost::photo_dib(1000, 1000));
    // The time includes freeing the rotated picture.
    for (auto _ : state) delete RotateTDib(block.get(), 30);
}
BENCHMARK(RotateTDibAlone)->Unit(benchmark::kMillisecond);

void RotateToolCommit(benchmark::State& state) {
    Scene s(1000, 1000, -1);
    s.rig->SetSource(dhost::photo_dib(1000, 1000));
    TRotateTool tool;
    s.rig->Press(tool, TPoint(200, 200));
    // 30 degrees: up and to the right.
    TPoint end(200 + 87, 200 - 50);
    // Whole pixels only come near the angle: atan(50 / 87) is about 29.9 degrees. Up means a
    // smaller y.
    tool.move_step(end);
    tool.finish_step();
    // The rotation tool's state is the rig's Trafo, not the State used for the ellipse.
    s.HoldFullSurface(s.rig->Trafo);
    for (auto _ : state) tool.commit();
}
BENCHMARK(RotateToolCommit)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // The last argument 0 keeps a platform already set in the environment.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
