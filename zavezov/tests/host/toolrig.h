// A host for the painting tools without a tool window: surfaces over the
// host's shown picture, a target picture and the full picture, a state over
// them, and the host protocol (begin, move steps, finish step, commit in
// reduced views, end of the shape).
#pragma once

#include <vector>

#include "dialoge/maltool.h"
#include "dialoge/texttool.h"
#include "dialoge/trafotool.h"
#include "host.h"

class TBitmap;
class TMemoryDC;

namespace dhost {

// The layer's live objects of the kinds a tool makes.
struct TGdiCounts {
    TGdiCounts();
    int Dcs, Pens, Brushes, Bitmaps, Regions, Fonts;
    bool operator==(const TGdiCounts& o) const = default;
};

class TToolRig {
public:
    // Targets are uniform (r, g, b) pictures of the shown and full sizes.
    explicit TToolRig(THost& host, int r = 10, int g = 200, int b = 30);
    ~TToolRig();
    TToolRig(const TToolRig&) = delete;
    TToolRig& operator=(const TToolRig&) = delete;

    // Remakes the surfaces after the host's pictures or view changed.
    void Rebuild();
    // A press (begin with the first-point flag set when no drag runs); false
    // when the tool started nothing.
    bool Press(TDrawTool& tool, TPoint p);
    void Move(TDrawTool& tool, TPoint p);
    // The release: the move step, the finish step, in reduced views the
    // commit, then the end of the shape. Nothing while the first-point flag
    // is clear (a multi-point shape waits for its next click).
    void Release(TDrawTool& tool, TPoint p);
    void Cancel(TDrawTool& tool);
    // Press at the first point, moves through the others, release at the last.
    void Drag(TDrawTool& tool, const std::vector<TPoint>& points);
    // The commit alone, with the full-picture surface made around it.
    void Commit(TDrawTool& tool);
    // The transfer tools' source (owned; taken over).
    void SetSource(TDib* source);
    // The state a tool works with.
    TBaseState& StateOf(TDrawTool& tool);

    THost& Host;
    TMalState State;
    TTrafoState Trafo;  // its target picture is the source, its target surface a scratch copy
    TDib* Source = nullptr;
    TTextState Text;  // its target picture is the paint picture
    TDib* Target = nullptr;      // owned; shown size
    TDib* FullTarget = nullptr;  // owned; full size
    bool Dragging = false;
    int Commits = 0;

private:
    TMemoryDC* Screen = nullptr;
    TMemoryDC* Ziel = nullptr;
    TBitmap* ScreenBm = nullptr;
    TBitmap* ZielBm = nullptr;
    TMemoryDC* Scratch = nullptr;
    TBitmap* ScratchBm = nullptr;
    int R, G, B;
    void Fill(TBaseState& s);
    void Free();
};

// Mouse input over the view, through the panel's forwarding to its tool
// window: a move without buttons, and a drag (press at the first point, moves
// with the button down, release at the last).
void view_hover(THost& host, TPoint p);
void view_drag(THost& host, const std::vector<TPoint>& points);
void view_click(THost& host, TPoint p);

// Pixels (x, y counted from the top) where two pictures differ.
std::vector<TPoint> changed_pixels(const TDib* before, const TDib* after);
// Pixel (x, y from the top).
COLORREF top_pixel(const TDib* dib, int x, int y);
// The glyph pixels (rows from the top) of the text tools' layout of the
// lines from `start` over w x h, in the face of `face` at the given height,
// unsmoothed, drawn through the layer's TextOut.
std::vector<std::vector<bool>> text_glyphs(const TFont& face, int height, const std::vector<std::string>& lines,
                                           int w, int h, TPoint start);

}  // namespace dhost
