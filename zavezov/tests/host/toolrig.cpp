/*
 * Drives drawing tools by hand: it fills the state records they work on with device contexts,
 * bitmaps and pictures, and calls their steps in the order of a mouse drag. Rebuild has to run
 * again after the panel's shown picture is replaced, because the records hold its address and
 * copies of its pixels. The free functions at the end send real mouse messages to the view
 * instead, compare pictures, and render reference text to check a tool's result against.
 */
#include "toolrig.h"

#include "dialoge/texttool.h"
#include "owl/dc.h"
#include "owl/dib.h"
#include "owl/gdiobjec.h"
#include "testkit/window_input.h"

namespace dhost {

// Takes the numbers of live objects at this moment; comparing two instances shows whether the work
// between them left any behind.
TGdiCounts::TGdiCounts()
    : Dcs(GdiLiveObjectCount(OBJ_DC)), Pens(GdiLiveObjectCount(OBJ_PEN)), Brushes(GdiLiveObjectCount(OBJ_BRUSH)),
      Bitmaps(GdiLiveObjectCount(OBJ_BITMAP)), Regions(GdiLiveObjectCount(OBJ_REGION)),
      Fonts(GdiLiveObjectCount(OBJ_FONT)) {}

// The three colour values fill the target pictures, both now and at every later Rebuild.
TToolRig::TToolRig(THost& host, int r, int g, int b) : Host(host), R(r), G(g), B(b) { Rebuild(); }

TToolRig::~TToolRig() {
    Free();
    delete Target;
    delete FullTarget;
    delete Source;
}

// The contexts go first, since GDI does not delete a bitmap that is still selected into one. The
// pointers are cleared because Rebuild makes new objects only when there is a shown picture.
void TToolRig::Free() {
    delete Screen;
    delete Ziel;
    delete Scratch;
    delete ScreenBm;
    delete ZielBm;
    delete ScratchBm;
    Screen = Ziel = Scratch = nullptr;
    ScreenBm = ZielBm = ScratchBm = nullptr;
}

// Takes ownership and deletes the previous source. The transfer state is updated at once, so no
// Rebuild is needed.
void TToolRig::SetSource(TDib* source) {
    delete Source;
    Source = source;
    Trafo.ZielDib = source;
}

TBaseState& TToolRig::StateOf(TDrawTool& tool) {
    if (dynamic_cast<TTrafoTool*>(&tool)) return Trafo;
    if (dynamic_cast<TTextTool*>(&tool)) return Text;
    return State;
}

// Dib is the picture's address as of now, whereas OriDib, ZoomShift and StretchFlag point at the
// host's fields and follow later changes. Without a shown picture the rectangle is empty.
void TToolRig::Fill(TBaseState& s) {
    TDib* shown = Host.Panel->Shown;
    s.DC = Screen;
    s.Bitmap = ScreenBm;
    s.Dib = shown;
    s.OriDib = &Host.Panel->Picture;
    s.BildRect = shown ? TRect(0, 0, shown->Width(), shown->Height()) : TRect();
    s.ZoomShift = &Host.Params.ZoomShift;
    s.StretchFlag = &Host.Params.ViewFlag;
}

void TToolRig::Rebuild() {
    Free();
    delete Target;
    delete FullTarget;
    TDib* shown = Host.Panel->Shown;
    TDib* full = Host.Panel->Picture;
    // Target matches the shown picture and FullTarget the full one, so they differ in size when
    // the view is zoomed.
    Target = shown ? solid_dib(shown->Width(), shown->Height(), R, G, B) : nullptr;
    FullTarget = full ? solid_dib(full->Width(), full->Height(), R, G, B) : nullptr;
    TScreenDC screenDc;
    if (shown) {
        Screen = new TMemoryDC;
        // CBM_INIT copies the pixels into the bitmap, so drawing through the context does not
        // change the shown picture itself.
        ScreenBm = new TBitmap(screenDc, *shown, CBM_INIT);
        Screen->SelectObject(*ScreenBm);
        Ziel = new TMemoryDC;
        ZielBm = new TBitmap(screenDc, *Target, CBM_INIT);
        Ziel->SelectObject(*ZielBm);
        Scratch = new TMemoryDC;
        ScratchBm = new TBitmap(screenDc, *shown, CBM_INIT);
        Scratch->SelectObject(*ScratchBm);
    }
    Fill(State);
    State.ZielDC = Ziel;
    State.ZielBitmap = ZielBm;
    State.ZielDib = Target;
    Fill(Trafo);
    // The transfer state gets a context of its own that starts as the shown picture, and takes the
    // test's source as its ZielDib.
    Trafo.ZielDC = Scratch;
    Trafo.ZielBitmap = ScratchBm;
    Trafo.ZielDib = Source;
    Trafo.SystemPtr = &Host.Panel->System;
    Trafo.MaskPtr = &Host.Params.ComponentMask;
    Trafo.LogicPtr = &Host.Params.LogicMode;
    Fill(Text);
    Text.ZielDC = Ziel;
    Text.ZielBitmap = ZielBm;
    Text.ZielDib = Target;
    Text.FontPtr = &Host.Params.Font;
    Text.AnglePtr = &Host.Params.TextAngle;
    // These two are copied by value, so Press fetches them again for each new shape.
    State.PenWidth = Host.Params.PenWidth;
    State.PointCount = Host.Params.PointCount;
}

bool TToolRig::Press(TDrawTool& tool, TPoint p) {
    TBaseState& state = StateOf(tool);
    // A second press while ErsterPunkt is still set cancels the drag. When it has been cleared,
    // the press goes on to begin as a further step of the same shape.
    if (Dragging && state.ErsterPunkt) {
        Cancel(tool);
        return false;
    }
    if (!Dragging) {
        State.PenWidth = Host.Params.PenWidth;
        State.PointCount = Host.Params.PointCount;
        state.ErsterPunkt = 1;
    }
    tool.Record = &Host.Panel->Record;
    // begin decides whether a drag is running; after a refusal Move and Release do nothing.
    Dragging = tool.begin(Host.View, p, &state);
    return Dragging;
}

void TToolRig::Move(TDrawTool& tool, TPoint p) {
    if (Dragging) tool.move_step(p);
}

// Repeats the finished step on the full picture, through a bitmap made from it just for this call.
void TToolRig::Commit(TDrawTool& tool) {
    TBaseState& state = StateOf(tool);
    TDib* full = Host.Panel->Picture;
    if (!full) return;
    TScreenDC screenDc;
    TBitmap bitmap(screenDc, *full, CBM_INIT);
    TMemoryDC ori;  // goes before its bitmap
    ori.SelectObject(bitmap);
    state.OriDC = &ori;
    state.OriBitmap = &bitmap;
    state.OriZielDib = FullTarget;
    tool.commit();
    ++Commits;
    // The context and the bitmap are locals, so the state must not keep their addresses after the
    // return.
    state.OriDC = nullptr;
    state.OriBitmap = nullptr;
    state.OriZielDib = nullptr;
}

void TToolRig::Release(TDrawTool& tool, TPoint p) {
    if (!Dragging || !StateOf(tool).ErsterPunkt) return;
    tool.move_step(p);
    // The view takes its undo copy on this command, so it has to come before finish_step.
    Host.View->EvCommand(CM_BEFORE_CHANGE, nullptr, 0);
    tool.finish_step();
    Dragging = false;
    // The full picture needs its own pass only when ViewFlag is set or the view is zoomed out, as
    // with a 720 x 480 picture shown at 360 x 240 and ZoomShift -1.
    if (Host.Params.ViewFlag || Host.Params.ZoomShift < 0) Commit(tool);
    if (auto* mal = dynamic_cast<TMalTool*>(&tool)) mal->end_shape();
}

void TToolRig::Cancel(TDrawTool& tool) {
    if (!Dragging) return;
    tool.cancel();
    Dragging = false;
}

// For points a, b, c this presses at a, moves to b and c and releases at c, where Release makes
// one more move. A single point is pressed and released in place; a refused press ends the drag.
void TToolRig::Drag(TDrawTool& tool, const std::vector<TPoint>& points) {
    if (points.empty() || !Press(tool, points.front())) return;
    for (std::size_t i = 1; i < points.size(); ++i) Move(tool, points[i]);
    Release(tool, points.back());
}

void view_hover(THost& host, TPoint p) { testkit::mouse_move(host.View->GetHandle(), p.x, p.y); }

// The moves carry MK_LBUTTON, as in a real drag. A single point gives just down and up, which is
// what view_click uses.
void view_drag(THost& host, const std::vector<TPoint>& points) {
    if (points.empty()) return;
    HWND view = host.View->GetHandle();
    testkit::mouse_down(view, points.front().x, points.front().y);
    for (std::size_t i = 1; i < points.size(); ++i) testkit::mouse_move(view, points[i].x, points[i].y, MK_LBUTTON);
    testkit::mouse_up(view, points.back().x, points.back().y);
}

void view_click(THost& host, TPoint p) { view_drag(host, {p}); }

// Counts y from the top, while memory rows start at the bottom: with height 240, y = 0 reads row
// 239.
COLORREF top_pixel(const TDib* dib, int x, int y) { return dib_pixel(dib, x, dib->Height() - 1 - y); }

// Both pictures need the same size, as the bounds come from the second. The points come row by row
// from the top, left to right.
std::vector<TPoint> changed_pixels(const TDib* before, const TDib* after) {
    std::vector<TPoint> out;
    for (int y = 0; y < after->Height(); ++y)
        for (int x = 0; x < after->Width(); ++x)
            if (top_pixel(before, x, y) != top_pixel(after, x, y)) out.emplace_back(x, y);
    return out;
}

// Draws the lines with GDI at the places text_layout gives and returns, as out[y][x] from the top
// left, which pixels the glyphs cover.
std::vector<std::vector<bool>> text_glyphs(const TFont& face, int height, const std::vector<std::string>& lines,
                                           int w, int h, TPoint start) {
    TScreenDC screen;
    TBitmap bitmap(screen, w, h);
    LOGFONT lf{};
    face.GetObject(lf);
    lf.lfHeight = height;
    // Without smoothing a pixel is either text or background, so the test against black below is
    // exact.
    lf.lfQuality = NONANTIALIASED_QUALITY;
    TFont font(&lf);
    {
        // The inner block ends the context's life before the bitmap is read back, since GDI wants
        // it deselected for that.
        TMemoryDC dc;
        dc.SelectObject(bitmap);
        dc.PatBlt(0, 0, w, h, BLACKNESS);
        dc.SelectObject(font);
        dc.SetTextAlign(TA_BASELINE);
        dc.SetBkMode(TRANSPARENT);
        dc.SetTextColor(TColor::White);
        const int lh = dc.GetTextExtent("Test").cy;
        for (const STextCall& c : text_layout(start, lh, 0, true, w, h, lines)) dc.TextOut(c.x, c.y, c.text.c_str());
        dc.RestoreObjects();
    }
    TDib dib(bitmap);
    std::vector<std::vector<bool>> out(h, std::vector<bool>(w));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) out[y][x] = top_pixel(&dib, x, y) != RGB(0, 0, 0);
    return out;
}

}  // namespace dhost
