// The painting tools: strokes and shapes that take the target picture's
// pixels, live on the screen surface and, in reduced views, written again at
// full resolution by commit.
#pragma once

#include <functional>
#include <vector>

#include "dialoge/drawtool.h"
#include "owl/windc.h"

class TBrush;
class TPen;

// A shape drawn in black with the pen and brush selected into a DC.
using TShapeDraw = std::function<void(TDC& dc)>;

// D (holding P, with `bitmap` selected) gets T's pixels wherever `shape`
// draws, by raster operations on D alone; `target` has D's size.
void one_surface_mask(TDC& dc, TBitmap& bitmap, const TDib& target, const TShapeDraw& shape);
// The same result into `picture` (and its surface `dc`/`bitmap` when given)
// through a one-bit mask of the path drawn with a black pen of width `width`
// (and a black brush when `filled`), limited to `clip`.
void mask_paste(TDib& picture, const TDib& target, const std::vector<TPoint>& points, int width,
                const TRect& clip, const std::function<void(TDC&, const TPoint*, int)>& draw, bool filled,
                TDC* dc = nullptr);

class TMalTool : public TDrawTool {
public:
    explicit TMalTool(const char* name);
    ~TMalTool() override;

    bool begin(TWindow* window, TPoint& point, TBaseState* state) override;
    void commit() override;
    void cancel() override;

    // The end of a shape by the host: done flag, pens and brush deleted.
    void end_shape();
    // Window point to shown-picture point with the sizes in the state.
    TPoint to_shown(const TPoint& p) const;
    // The mask step with a shape drawn on the target and screen surfaces.
    void mask_step(const TShapeDraw& shape);
    // The same limited to a box of the shown picture that holds the shape.
    void mask_step(const TShapeDraw& shape, const TRect& box);
    // The screen surface onto a DC as the view shows it.
    void display_step(TDC& dc);
    void reset_target();
    void reset_screen();
    void read_screen();
    // Restores what begin selected into the surfaces and deletes the pens,
    // the brush and the window DC.
    void drop_gdi();

    TPen* ShapePen = nullptr;
    TPen* WindowPen = nullptr;
    TBrush* Brush = nullptr;
    TMalState* MalState = nullptr;
    int ScreenWidth = 1;
    int ShapeWidth = 1;

protected:
    // Commit helpers, in full-picture coordinates.
    struct SCommit {
        std::vector<TPoint> points;
        int o = 1;
        TRect V;
        bool ok = false;
    };
    // Converts the list, takes o and V; ok is false when nothing can be written.
    SCommit commit_start();
    void commit_end();
    // Target pixels through a region (already limited to V).
    void paste_region(HRGN region);
    TRect dot_box(const TPoint& p, int o) const;
    void add_dot_region(TRegion& into, const TPoint& p, int o, const TRect& V) const;
    void paste_mask(const SCommit& c, const std::function<void(TDC&, const TPoint*, int)>& draw, bool filled);
};

class TPastePen : public TMalTool {
public:
    explicit TPastePen(const char* name = "Pen") : TMalTool(name) {}
    void commit() override;
    void press(TPoint& point) override;
    void move(TPoint& point) override;
    void release() override;
    bool pen_only() override;
};

class TPastePenDot : public TPastePen {
public:
    explicit TPastePenDot(const char* name = "PenDot") : TPastePen(name) {}
    void commit() override;
    void move(TPoint& point) override;
};

class TPastePenRect : public TMalTool {
public:
    explicit TPastePenRect(const char* name = "PenRect") : TMalTool(name) {}
    void commit() override;
    void press(TPoint& point) override;
    void move(TPoint& point) override;
    void release() override;
    bool pen_only() override;

private:
    void stamp(const TPoint& q);
};

class TBoxTool : public TMalTool {
public:
    explicit TBoxTool(const char* name, bool filled = false) : TMalTool(name), Filled(filled) {}
    void press(TPoint& point) override;
    void move(TPoint& point) override;
    void release() override;
    virtual void preview(TDC* dc);
    // Both corners in shown-picture coordinates.
    void corners(TPoint& start, TPoint& current);

    unsigned char Filled;
    TPoint Start, Current;

protected:
    // A frame of the shape whose bounding box (shown-picture coordinates) is
    // given: only the union with the previous frame's box is drawn again.
    void preview_shape(TDC* dc, const TShapeDraw& shape, const TRect& bounds);
    TRect Drawn;  // the box the last frame changed
    // Appends the corners and starts the commit.
    SCommit box_commit_start();
    TRect shape_box(const SCommit& c) const;
};

class TLineTool : public TBoxTool {
public:
    using TBoxTool::TBoxTool;
    void preview(TDC* dc) override;
};

class TRectTool : public TBoxTool {
public:
    using TBoxTool::TBoxTool;
    void preview(TDC* dc) override;
};

class TEllipseTool : public TBoxTool {
public:
    using TBoxTool::TBoxTool;
    void preview(TDC* dc) override;
};

class TPasteLine : public TLineTool {
public:
    explicit TPasteLine(const char* name = "Line") : TLineTool(name, false) {}
    void commit() override;
};

class TPasteRect : public TRectTool {
public:
    explicit TPasteRect(const char* name = "Rect") : TRectTool(name, true) {}
    void commit() override;
};

class TPasteOpenRect : public TRectTool {
public:
    explicit TPasteOpenRect(const char* name = "OpenRect") : TRectTool(name, false) {}
    void commit() override;
};

class TPasteEllipse : public TEllipseTool {
public:
    explicit TPasteEllipse(const char* name = "Ellipse") : TEllipseTool(name, true) {}
    void commit() override;
};

class TPasteOpenKreis : public TEllipseTool {
public:
    explicit TPasteOpenKreis(const char* name = "OpenKreis") : TEllipseTool(name, false) {}
    void commit() override;
};

class TGetPointsTool : public TMalTool {
public:
    explicit TGetPointsTool(const char* name) : TMalTool(name) {}
    bool begin(TWindow* window, TPoint& point, TBaseState* state) override;
    void move(TPoint& point) override;

    int Counter = 0;
    int Size = 0;  // the point count the arrays were made with
    TPoint LastClick;

protected:
    // The release of the multi-point tools with their shape.
    void release_shape(const std::function<void(TDC&, const TPoint*, int)>& draw, bool filled);
    void commit_shape(const std::function<void(TDC&, const TPoint*, int)>& draw, bool filled);
};

class TPolylineDraw : public TGetPointsTool {
public:
    using TGetPointsTool::TGetPointsTool;
};

class TPastePolyLine : public TPolylineDraw {
public:
    explicit TPastePolyLine(const char* name = "PolyLine") : TPolylineDraw(name) {}
    void release() override;
    void commit() override;
};

class TPastePolygon : public TGetPointsTool {
public:
    explicit TPastePolygon(const char* name = "Polygon") : TGetPointsTool(name) {}
    void release() override;
    void commit() override;
};

class TPastePolyBezier : public TGetPointsTool {
public:
    explicit TPastePolyBezier(const char* name = "Bezier") : TGetPointsTool(name) {}
    void release() override;
    void commit() override;
};

class TFillTool : public TMalTool {
public:
    explicit TFillTool(const char* name = "Fill") : TMalTool(name) {}
    void press(TPoint& point) override;
};

class TPasteFill : public TFillTool {
public:
    explicit TPasteFill(const char* name = "Fill") : TFillTool(name) {}
    void press(TPoint& point) override;
};
