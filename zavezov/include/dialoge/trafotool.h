// The transfer tools: they carry a source picture (the state's target
// picture) into the picture while the mouse is dragged: pasted, stretched
// over the picture mirrored by the drag, stretched into the drag rectangle,
// rotated or sheared by the drag's direction. Each piece is combined with
// the pixels beneath it by the logic mode and component mask, and limited by
// an open range window.
#pragma once

#include "dialoge/drawtool.h"

class TFarbSystem;
class TTrafoTool;

class TTrafoState : public TBaseState {
public:
    TTrafoTool* Tool = nullptr;
    TFarbSystem** SystemPtr = nullptr;  // the picture record's colour-system slot
    int* MaskPtr = nullptr;             // the settings record's component mask
    int* LogicPtr = nullptr;            // the settings record's logic mode
};

// The rotation angle in degrees of a drag from p1 to p2 (0 right, 90 up).
double rotation_angle(TPoint p1, TPoint p2);

struct SShearAngles {
    double a = 0, b = 0;  // degrees: a the horizontal, b the vertical shear
    bool draws = true;    // false when either lies in a forbidden band
};
// The shear angles of a drag from p1 to p2, for preview and commit alike.
SShearAngles shear_angles(TPoint p1, TPoint p2);

class TTrafoTool : public TDrawTool {
public:
    explicit TTrafoTool(const char* name) : TDrawTool(name) {}

    bool begin(TWindow* window, TPoint& point, TBaseState* state) override;
    void commit() override;
    void cancel() override;
    bool pen_only() override;

    // The combination step: LogicCat of the piece with the pixels beneath,
    // then LimitCut while a range window is open.
    void combine(TDib* piece, TDib* beneath);

    TTrafoState* Trafo = nullptr;

protected:
    // Releases the capture and the window DC after a refused begin.
    bool refuse(const char* text, const char* caption);
};

class TPosTool : public TTrafoTool {
public:
    explicit TPosTool(const char* name) : TTrafoTool(name) {}
    void press(TPoint& point) override;
    void move(TPoint& point) override;
    void release() override;
    virtual void preview(TDC* dc);
    // Both points in shown-picture coordinates.
    void points(int start[2], int current[2]);

    TPoint Start, Current;

protected:
    // The shown picture with `piece` combined over `region` (a picture of the
    // shown size), written to the screen surface and shown on dc.
    void show(TDC* dc, TDib* result);
    // Both points converted to full-picture coordinates through the list,
    // and the visible rectangle as the full surface's clip; false when the
    // commit cannot run.
    bool commit_points(TPoint& p1, TPoint& p2, TRect& V);
    // The source (or a picture made from it) stretched over dst of a copy of
    // `base` through the surface, then combined over `region` and laid into
    // `into`.
    void lay(TDC& dc, TBitmap& bitmap, TDib* base, TDib* src, const TRect& srcRect, const TRect& dst,
             const TRect& region, TDib* into);
};

class TCopyTool : public TPosTool {
public:
    explicit TCopyTool(const char* name = "Copy") : TPosTool(name) {}
    void commit() override;
    void preview(TDC* dc) override;
};

class TRotateTool : public TPosTool {
public:
    explicit TRotateTool(const char* name = "Rotate") : TPosTool(name) {}
    void commit() override;
    void preview(TDC* dc) override;
};

class TShearTool : public TPosTool {
public:
    explicit TShearTool(const char* name = "Shear") : TPosTool(name) {}
    void commit() override;
    void preview(TDC* dc) override;
};

class TFlipTool : public TPosTool {
public:
    explicit TFlipTool(const char* name = "Flip") : TPosTool(name) {}
    void commit() override;
    void preview(TDC* dc) override;
};

class TFlipFlopTool : public TPosTool {
public:
    explicit TFlipFlopTool(const char* name = "FlipFlop") : TPosTool(name) {}
    void commit() override;
    void preview(TDC* dc) override;
};

// Copies the part of `piece` placed at `at` (top-down) that lies inside
// `clip` and `into`.
void paste_piece(TDib* into, TDib* piece, TPoint at, const TRect& clip);
// A new picture of the top-down rectangle r of a picture.
TDib* cut_piece(TDib* from, const TRect& r);
