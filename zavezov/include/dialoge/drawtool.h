// Drawing tools: objects without a window that turn a drag over the view of
// a picture window (or the points of a job line) into a shape painted into
// the picture. A host owns its tools and the state it shares with them and
// drives them: begin at a press, the move step per mouse move, the finish
// step at the release, then commit when the view shows a reduced copy.
#pragma once

#include "owl/geometry.h"

class TBitmap;
class TDC;
class TDib;
class TMalTool;
class TWindow;
struct SBildRecord;

// One node of a tool's point list.
struct TListPunkt {
    TListPunkt* prev = nullptr;  // null for the head
    TListPunkt* next = nullptr;  // null for the last node
    int x = 0;
    int y = 0;
};

// What the drawing tools share with their host.
class TBaseState {
public:
    TBaseState() = default;
    virtual ~TBaseState();
    TBaseState(const TBaseState&) = delete;
    TBaseState& operator=(const TBaseState&) = delete;
    virtual void Kind();

    TDC* DC = nullptr;          // screen surface over the shown picture as drawn
    TDC* OriDC = nullptr;       // full-picture surface (only around a commit)
    TDC* ZielDC = nullptr;      // target surface
    TDib* Dib = nullptr;        // the shown picture
    TDib** OriDib = nullptr;    // the record's slot of the full picture
    TDib* ZielDib = nullptr;    // the target picture; not owned
    TDib* OriZielDib = nullptr; // the target picture at full size (only around a commit)
    TBitmap* Bitmap = nullptr;      // selected into DC
    TBitmap* OriBitmap = nullptr;   // selected into OriDC
    TBitmap* ZielBitmap = nullptr;  // selected into ZielDC
    TRect BildRect;             // (0, 0, shown width, shown height)
    unsigned char Fertig = 0;       // done: a shape ended
    unsigned char ErsterPunkt = 0;  // first point: a press starts a new shape
    unsigned char Absolut = 0;      // job host: no scroll offset, the whole picture visible
    int* ZoomShift = nullptr;
    unsigned char* StretchFlag = nullptr;
    int ClientW = 0, ClientH = 0;  // of the view window, written by begin
    int DibW = 0, DibH = 0;        // of the shown picture, written by begin

    bool Stretched() const { return StretchFlag && *StretchFlag; }
    int Zoom() const { return ZoomShift ? *ZoomShift : 0; }
    TDib* Picture() const { return OriDib ? *OriDib : nullptr; }
};

// The state of the painting tools.
class TMalState : public TBaseState {
public:
    TMalState() = default;
    ~TMalState() override;
    // Frees the multi-point shape's two arrays.
    void FreePoints();

    TMalTool* Tool = nullptr;
    int PenWidth = 1;
    TPoint* Points = nullptr;        // shape points, shown-picture coordinates
    TPoint* WindowPoints = nullptr;  // the same in window coordinates
    int PointCount = 3;
};

// ---- conversions ---------------------------------------------------------------

// Window point to shown-picture point: stretched x * shown / client (a zero
// client leaves the point); otherwise the zoom point.
TPoint window_to_shown(TPoint p, bool stretched, int z, int clientW, int clientH, int shownW, int shownH);
// A positive shift z divides by 2^z with floor; z <= 0 leaves the point.
TPoint zoom_shift_point(TPoint p, int z);

// What the conversion to full-picture coordinates needs.
struct SFullConversion {
    bool stretched = false;
    int z = 0;
    int fullW = 0, fullH = 0;    // W x H
    int shownW = 0, shownH = 0;  // Ws x Hs
    int sx = 0, sy = 0;          // scroll offset taken (0 under the absolute flag)
};
// Shown-picture point to full-picture point (stretched, zoomed out, or the
// scroll offset alone).
TPoint shown_to_full(TPoint p, const SFullConversion& c);
// The part of the full picture the view shows; true when it is smaller than
// the whole picture (then it is the clip).
bool visible_full_rect(const SFullConversion& c, bool absolute, bool hasRange, TRect& out);

// Widths from the pen width w.
int screen_pen_width(int w, int z, bool stretched, int clientW, int shownW);
int shape_pen_width(int w, int z, bool stretched, int clientW, int shownW);
int commit_pen_width(int w, int z, bool stretched, int fullW, int clientW);
// The part of the client area the shown picture covers.
TRect drawing_area(const TRect& client, bool stretched, int z, int shownW, int shownH);

// Every colour byte of a 24-bit picture becomes 255 - value; row padding stays.
void invert_colours(TDib* dib);

// ---- the root of the tools -------------------------------------------------------

class TDrawTool {
public:
    explicit TDrawTool(const char* name);
    TDrawTool(const TDrawTool&) = delete;
    TDrawTool& operator=(const TDrawTool&) = delete;

    // In this order. Begin answers false when it started no drag (no
    // capture, no DC); the host then clears its drag flag.
    virtual bool begin(TWindow* window, TPoint& point, TBaseState* state) = 0;
    virtual void commit() = 0;
    virtual void cancel();
    virtual void press(TPoint& point);
    virtual void move(TPoint& point);
    virtual void release();
    virtual bool pen_only();
    virtual ~TDrawTool();

    void move_step(TPoint& point);
    void finish_step();
    TPoint& zoom_point(TPoint& point);
    void update_list();
    static TListPunkt* append_point(TListPunkt* head, TPoint& point);
    static TListPunkt* free_list(TListPunkt* head);
    void visible_rect(TRect& out);

    // The conversion data of the state and the view (scroll offsets only
    // where the scroller has a range, none under the absolute flag).
    SFullConversion conversion() const;
    // Deletes the window DC once.
    void drop_window_dc();
    // Shows a message with the window's handle.
    void message(const char* text, const char* caption) const;

    // Captures the mouse for the window, empties the point list and writes the
    // client and shown sizes into the state.
    void start_drag(TWindow* window, const TRect& client);
    // Clips the screen and target surfaces to the picture rectangle, starts
    // the dirty rectangle at the point and presses; answers true.
    bool first_press(TPoint& point);

    SBildRecord* Record = nullptr;
    TBaseState* State = nullptr;
    TWindow* Window = nullptr;
    TDC* WindowDC = nullptr;
    TPoint Last;
    TRect Dirty;
    TRect Area;
    TListPunkt* List = nullptr;
    const char* Name;
};
