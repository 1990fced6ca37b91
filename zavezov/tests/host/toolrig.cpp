#include "toolrig.h"

#include "owl/dc.h"
#include "owl/dib.h"
#include "owl/gdiobjec.h"
#include "testkit/window_input.h"

namespace dhost {

TGdiCounts::TGdiCounts()
    : Dcs(GdiLiveObjectCount(OBJ_DC)), Pens(GdiLiveObjectCount(OBJ_PEN)), Brushes(GdiLiveObjectCount(OBJ_BRUSH)),
      Bitmaps(GdiLiveObjectCount(OBJ_BITMAP)), Regions(GdiLiveObjectCount(OBJ_REGION)),
      Fonts(GdiLiveObjectCount(OBJ_FONT)) {}

TToolRig::TToolRig(THost& host, int r, int g, int b) : Host(host), R(r), G(g), B(b) { Rebuild(); }

TToolRig::~TToolRig() {
    Free();
    delete Target;
    delete FullTarget;
}

void TToolRig::Free() {
    delete Screen;
    delete Ziel;
    delete ScreenBm;
    delete ZielBm;
    Screen = Ziel = nullptr;
    ScreenBm = ZielBm = nullptr;
}

void TToolRig::Rebuild() {
    Free();
    delete Target;
    delete FullTarget;
    TDib* shown = Host.Panel->Shown;
    TDib* full = Host.Panel->Picture;
    Target = shown ? solid_dib(shown->Width(), shown->Height(), R, G, B) : nullptr;
    FullTarget = full ? solid_dib(full->Width(), full->Height(), R, G, B) : nullptr;
    TScreenDC screenDc;
    if (shown) {
        Screen = new TMemoryDC;
        ScreenBm = new TBitmap(screenDc, *shown, CBM_INIT);
        Screen->SelectObject(*ScreenBm);
        Ziel = new TMemoryDC;
        ZielBm = new TBitmap(screenDc, *Target, CBM_INIT);
        Ziel->SelectObject(*ZielBm);
    }
    State.DC = Screen;
    State.ZielDC = Ziel;
    State.Bitmap = ScreenBm;
    State.ZielBitmap = ZielBm;
    State.Dib = shown;
    State.ZielDib = Target;
    State.OriDib = &Host.Panel->Picture;
    State.BildRect = shown ? TRect(0, 0, shown->Width(), shown->Height()) : TRect();
    State.ZoomShift = &Host.Params.ZoomShift;
    State.StretchFlag = &Host.Params.ViewFlag;
    State.PenWidth = Host.Params.PenWidth;
    State.PointCount = Host.Params.PointCount;
}

bool TToolRig::Press(TMalTool& tool, TPoint p) {
    if (Dragging && State.ErsterPunkt) {
        Cancel(tool);
        return false;
    }
    if (!Dragging) {
        State.PenWidth = Host.Params.PenWidth;
        State.PointCount = Host.Params.PointCount;
        State.ErsterPunkt = 1;
    }
    tool.Record = &Host.Panel->Record;
    Dragging = tool.begin(Host.View, p, &State);
    return Dragging;
}

void TToolRig::Move(TMalTool& tool, TPoint p) {
    if (Dragging) tool.move_step(p);
}

void TToolRig::Commit(TMalTool& tool) {
    TDib* full = Host.Panel->Picture;
    if (!full) return;
    TScreenDC screenDc;
    TBitmap bitmap(screenDc, *full, CBM_INIT);
    TMemoryDC ori;  // goes before its bitmap
    ori.SelectObject(bitmap);
    State.OriDC = &ori;
    State.OriBitmap = &bitmap;
    State.OriZielDib = FullTarget;
    tool.commit();
    ++Commits;
    State.OriDC = nullptr;
    State.OriBitmap = nullptr;
    State.OriZielDib = nullptr;
}

void TToolRig::Release(TMalTool& tool, TPoint p) {
    if (!Dragging || !State.ErsterPunkt) return;
    tool.move_step(p);
    Host.View->EvCommand(CM_BEFORE_CHANGE, nullptr, 0);
    tool.finish_step();
    Dragging = false;
    if (Host.Params.ViewFlag || Host.Params.ZoomShift < 0) Commit(tool);
    tool.end_shape();
}

void TToolRig::Cancel(TMalTool& tool) {
    if (!Dragging) return;
    tool.cancel();
    Dragging = false;
}

void TToolRig::Drag(TMalTool& tool, const std::vector<TPoint>& points) {
    if (points.empty() || !Press(tool, points.front())) return;
    for (std::size_t i = 1; i < points.size(); ++i) Move(tool, points[i]);
    Release(tool, points.back());
}

void view_hover(THost& host, TPoint p) { testkit::mouse_move(host.View->GetHandle(), p.x, p.y); }

void view_drag(THost& host, const std::vector<TPoint>& points) {
    if (points.empty()) return;
    HWND view = host.View->GetHandle();
    testkit::mouse_down(view, points.front().x, points.front().y);
    for (std::size_t i = 1; i < points.size(); ++i) testkit::mouse_move(view, points[i].x, points[i].y, MK_LBUTTON);
    testkit::mouse_up(view, points.back().x, points.back().y);
}

void view_click(THost& host, TPoint p) { view_drag(host, {p}); }

COLORREF top_pixel(const TDib* dib, int x, int y) { return dib_pixel(dib, x, dib->Height() - 1 - y); }

std::vector<TPoint> changed_pixels(const TDib* before, const TDib* after) {
    std::vector<TPoint> out;
    for (int y = 0; y < after->Height(); ++y)
        for (int x = 0; x < after->Width(); ++x)
            if (top_pixel(before, x, y) != top_pixel(after, x, y)) out.emplace_back(x, y);
    return out;
}

}  // namespace dhost
