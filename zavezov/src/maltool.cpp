/*
 * Draws strokes and shapes by pasting pixels of a target picture wherever a black shape falls.
 * begin checks the state and creates pens and DCs, moves preview in the shown picture, and release
 * ends the drag and frees the GDI objects. The points recorded in List outlive the release,
 * because commit repeats the shape from them on the full-size picture with the pen width for that
 * size. The state's ZielDC doubles as scratch space during previews, so it has to be refilled from
 * ZielDib after each masking step.
 */
#include "dialoge/maltool.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "owl/dc.h"
#include "owl/dib.h"
#include "owl/gdiobjec.h"
#include "owl/window.h"
#include "owl/windc.h"

namespace {

TRect dib_rect(const TDib& dib) { return TRect(0, 0, dib.Width(), dib.Height()); }

void draw_line(TDC& dc, const TPoint& a, const TPoint& b) {
    dc.MoveTo(a);
    dc.LineTo(b);
}

}  // namespace

// ---- raster sequences ----------------------------------------------------------

void one_surface_mask(TDC& dc, TBitmap& bitmap, const TDib& target, const TShapeDraw& shape) {
    // Needs no second DC: the result is the target inside the shape and the old picture outside.
    // The shape must paint black and cover the same pixels on each of its three calls, since the
    // raster operations rely on zeros there.
    const TRect all = dib_rect(target);
    shape(dc);
    TDib c1(bitmap);
    // Traced with old byte F0 and target 3C: inside the shape, the inversion gives 3C, redrawing
    // gives 00, and SRCERASE (source and not destination) gives 3C. Outside, the inversion gives
    // CC and SRCERASE gives 30.
    dc.StretchDIBits(all, all, target, SRCINVERT);
    shape(dc);
    dc.StretchDIBits(all, all, target, SRCERASE);
    {
        TDib c2(bitmap);
        dc.StretchDIBits(all, all, c1, SRCCOPY);
        // Inverting c1 with this c2 gives 00 xor 3C = 3C inside the shape and F0 xor 30 = C0
        // outside.
        dc.StretchDIBits(all, all, c2, SRCINVERT);
    }
    // The last OR joins this copy to the old picture with the shape blackened again: inside 00 or
    // 3C = 3C, outside F0 or C0 = F0, the unchanged old value.
    TDib c2(bitmap);
    dc.StretchDIBits(all, all, c1, SRCCOPY);
    shape(dc);
    dc.StretchDIBits(all, all, c2, SRCPAINT);
}

// Draws the shape black on a white bitmap and copies target pixels wherever the bitmap is not
// white. No points, or a box outside the clip or either picture, leaves everything unchanged.
void mask_paste(TDib& picture, const TDib& target, const std::vector<TPoint>& points, int width,
                const TRect& clip, const std::function<void(TDC&, const TPoint*, int)>& draw, bool filled,
                TDC* dc) {
    if (points.empty()) return;
    TRect box(points.front(), points.front());
    for (const TPoint& p : points) box |= TRect(p.x, p.y, p.x + 1, p.y + 1);
    // A line reaches half its width beyond its points; the full width plus two leaves room for
    // that and for rounding. Width 6 grows the box by 8 on each side.
    const int grow = std::max(width, 1) + 2;
    box.Inflate(grow, grow);
    box &= clip;
    // Cutting the box to both pictures keeps the direct row and column access below within their
    // bounds.
    box &= dib_rect(picture);
    box &= dib_rect(target);
    if (box.IsEmpty()) return;

    std::vector<TPoint> moved(points);
    // The mask bitmap covers just the box, so the points move to its corner as the new origin.
    for (TPoint& p : moved) p = TPoint(p.x - box.left, p.y - box.top);
    const int bw = box.Width(), bh = box.Height();
    std::vector<DWORD> mask(static_cast<std::size_t>(bw) * bh);
    {
        TPen pen(TColor::Black, width);
        TBrush brush(TColor::Black);
        TMemoryDC surface;
        TBitmap bitmap(surface, bw, bh);
        surface.SelectObject(bitmap);
        surface.PatBlt(0, 0, bw, bh, WHITENESS);
        surface.SetROP2(R2_COPYPEN);
        surface.SelectObject(pen);
        if (filled) surface.SelectObject(brush);
        else surface.SelectStockObject(HOLLOW_BRUSH);
        draw(surface, moved.data(), static_cast<int>(moved.size()));
        // The bitmap, pen and brush must leave the DC before they are read or destroyed; GDI does
        // not delete a pen or brush that is still selected.
        surface.RestoreObjects();
        ::GetBitmapBits(bitmap.GetHandle(), static_cast<LONG>(mask.size() * 4), mask.data());
    }
    const int bytes = picture.BitsPixel() / 8;
    const int tbytes = target.BitsPixel() / 8;
    const int H = picture.Height(), TH = target.Height();
    for (int y = 0; y < bh; ++y) {
        // Box coordinates run from the top, DIB rows from the bottom. In a picture 100 high, box
        // row 10 is DIB row 89. Each picture uses its own height, so both are matched at their top
        // edges.
        BYTE* row = picture.GetRow(H - 1 - (box.top + y));
        const BYTE* trow = target.GetRow(TH - 1 - (box.top + y));
        if (!row || !trow) continue;
        for (int x = 0; x < bw; ++x) {
            if ((mask[static_cast<std::size_t>(y) * bw + x] & 0xFFFFFF) == 0xFFFFFF) continue;
            // The pixel steps differ by picture, but three colour bytes are copied, so a fourth
            // byte in a 32-bit picture keeps its value.
            std::memcpy(row + (box.left + x) * bytes, trow + (box.left + x) * tbytes, 3);
        }
    }
    if (dc) dc->StretchDIBits(box, TRect(box.left, H - box.bottom, box.right, H - box.top), picture, SRCCOPY);
}

// ---- TMalTool ----------------------------------------------------------------------

TMalTool::TMalTool(const char* name) : TDrawTool(name) {}

TMalTool::~TMalTool() {
    // The window DC goes first because it may still hold WindowPen.
    drop_window_dc();
    delete ShapePen;
    delete WindowPen;
    delete Brush;
}

TPoint TMalTool::to_shown(const TPoint& p) const {
    if (!State) return p;
    return window_to_shown(p, State->Stretched(), State->Zoom(), State->ClientW, State->ClientH, State->DibW,
                           State->DibH);
}

// Restores the old pen and brush in the state's DCs before deleting the tool's own, since selected
// objects cannot be deleted. The pointers are nulled, so a further call finds nothing to delete.
void TMalTool::drop_gdi() {
    drop_window_dc();
    if (MalState) {
        for (TDC* dc : {MalState->DC, MalState->ZielDC}) {
            if (!dc) continue;
            dc->RestorePen();
            dc->RestoreBrush();
        }
    }
    delete ShapePen;
    delete WindowPen;
    delete Brush;
    ShapePen = WindowPen = nullptr;
    Brush = nullptr;
}

bool TMalTool::begin(TWindow* window, TPoint& point, TBaseState* state) {
    Window = window;
    auto* s = dynamic_cast<TMalState*>(state);
    if (!s) {
        message("kein State", "TMalTool");
        return false;
    }
    // The checks come before drop_gdi, so a refused start leaves the existing pens and state
    // alone.
    if (!window || !TWindow::IsAlive(window) || !s->DC || !s->ZielDC || !s->Dib || !s->ZielDib) return false;
    const TRect client = window->GetClientRect();
    if (s->Stretched() && (client.Width() == 0 || client.Height() == 0)) return false;
    // Must run before MalState is replaced, because it restores the DCs of the previous state.
    drop_gdi();
    State = MalState = s;
    s->Fertig = 0;
    s->FreePoints();
    start_drag(window, client);
    WindowDC = new TClientDC(window->GetHandle());
    const bool stretched = s->Stretched();
    const int z = s->Zoom();
    // Two widths are needed: ScreenWidth for drawing in the window and ShapeWidth for the shown
    // picture, which the window may display enlarged or stretched.
    ScreenWidth = screen_pen_width(s->PenWidth, z, stretched, s->ClientW, s->DibW);
    Area = drawing_area(client, stretched, z, s->DibW, s->DibH);
    ShapeWidth = shape_pen_width(s->PenWidth, z, stretched, s->ClientW, s->DibW);
    if (!pen_only()) Brush = new TBrush(TColor::Black);
    ShapePen = new TPen(TColor::Black, ShapeWidth);
    WindowPen = new TPen(TColor::Black, ScreenWidth);
    s->DC->SelectObject(*ShapePen);
    if (Brush) s->DC->SelectObject(*Brush);
    s->DC->SetStretchBltMode(COLORONCOLOR);
    return first_press(point);
}

void TMalTool::commit() {}

// The clip is widened first because a tool may have narrowed it, and the reset must reach the
// whole picture. Dib then overwrites the preview, bringing back the state of the last read_screen.
void TMalTool::cancel() {
    TDrawTool::cancel();
    if (MalState) {
        if (MalState->DC) {
            TRegion picture(MalState->BildRect);
            MalState->DC->SelectClipRgn(picture);
        }
        MalState->FreePoints();
    }
    drop_gdi();
    reset_screen();
    reset_target();
}

void TMalTool::end_shape() {
    if (MalState) MalState->Fertig = 1;
    drop_gdi();
}

// mask_step leaves the shape burnt into ZielDC; without this refill the next step would no longer
// find the target's pixels outside the shape.
void TMalTool::reset_target() {
    if (MalState && MalState->ZielDC && MalState->ZielBitmap && MalState->ZielDib)
        MalState->ZielDC->SetDIBits(*MalState->ZielBitmap, *MalState->ZielDib);
}

void TMalTool::reset_screen() {
    if (MalState && MalState->DC && MalState->Bitmap && MalState->Dib)
        MalState->DC->SetDIBits(*MalState->Bitmap, *MalState->Dib);
}

// The reverse of reset_screen: what was previewed in the bitmap becomes part of Dib, and later
// resets return to it.
void TMalTool::read_screen() {
    if (MalState && MalState->DC && MalState->Bitmap && MalState->Dib)
        MalState->DC->GetDIBits(*MalState->Bitmap, *MalState->Dib);
}

void TMalTool::mask_step(const TShapeDraw& shape) {
    if (MalState) mask_step(shape, MalState->BildRect);
}

namespace {

// The part `box` (top-down) of a picture as the source rectangle of a DIB transfer.
TRect dib_source(const TDib& dib, const TRect& box) {
    // DIB source rectangles count from the bottom: for a height of 100, a box from 10 to 30
    // becomes 70 to 90.
    return TRect(box.left, dib.Height() - box.bottom, box.right, dib.Height() - box.top);
}

}  // namespace

// ZielDC must hold the clean target on entry, and both DCs need the same black pen and brush. The
// box has to enclose the whole shape: shape() is not limited to it, and black drawn outside would
// not be filled with target pixels.
void TMalTool::mask_step(const TShapeDraw& shape, const TRect& box) {
    TMalState* s = MalState;
    if (!s || !s->DC || !s->ZielDC || !s->ZielDib) return;
    const TRect r = box & s->BildRect;
    if (r.IsEmpty()) return;
    shape(*s->ZielDC);
    // SRCERASE turns the blackened target into the target inside the shape and zero outside: for
    // target 3C, 3C and not 00 = 3C, while 3C and not 3C = 00. The OR below then fills the black
    // hole in the picture and leaves the rest alone.
    s->ZielDC->StretchDIBits(r, dib_source(*s->ZielDib, r), *s->ZielDib, SRCERASE);
    shape(*s->DC);
    s->DC->BitBlt(r, *s->ZielDC, r.TopLeft(), SRCPAINT);
}

// Stretched views fill the client area, zoomed ones fill Area, and at zoom 0 or below the picture
// is copied pixel for pixel. COLORONCOLOR drops surplus rows instead of blending them.
void TMalTool::display_step(TDC& dc) {
    TMalState* s = MalState;
    if (!s || !s->DC) return;
    dc.SetStretchBltMode(COLORONCOLOR);
    if (s->Stretched()) {
        const TRect client(0, 0, s->ClientW, s->ClientH);
        dc.StretchBlt(client, *s->DC, s->BildRect);
    } else if (s->Zoom() <= 0) {
        dc.BitBlt(s->BildRect, *s->DC, TPoint(0, 0));
    } else {
        dc.StretchBlt(Area, *s->DC, s->BildRect);
    }
}

// ---- commits -----------------------------------------------------------------------

TMalTool::SCommit TMalTool::commit_start() {
    // Where something needed is missing, the list is freed here and the caller merely returns.
    // After a successful start the caller must finish with commit_end, which frees the list and
    // resets the clip.
    SCommit c;
    TMalState* s = MalState;
    TDib* picture = s ? s->Picture() : nullptr;
    if (!s || !s->OriDC || !s->OriBitmap || !s->OriZielDib || !picture || !List) {
        List = free_list(List);
        return c;
    }
    // Has to run before the nodes are copied, because the commit works with the points as
    // update_list leaves them.
    update_list();
    for (TListPunkt* node = List; node; node = node->next) c.points.emplace_back(node->x, node->y);
    c.o = commit_pen_width(s->PenWidth, s->Zoom(), s->Stretched(), picture->Width(), s->ClientW);
    visible_rect(c.V);
    s->OriDC->SetROP2(R2_COPYPEN);
    c.ok = true;
    return c;
}

// paste_region leaves its region selected in OriDC, so the clip is opened to the whole picture
// again for whatever draws there next.
void TMalTool::commit_end() {
    if (MalState && MalState->OriDC) {
        if (TDib* picture = MalState->Picture()) {
            TRegion whole(dib_rect(*picture));
            MalState->OriDC->SelectClipRgn(whole);
        }
    }
    List = free_list(List);
}

// Pastes the full-size target through the region, then reads the rows concerned back into the
// picture's memory. An empty region changes nothing.
void TMalTool::paste_region(HRGN region) {
    TMalState* s = MalState;
    TDib* picture = s->Picture();
    RECT box{};
    if (::GetRgnBox(region, &box) == NULLREGION) return;
    // Only the region's box is drawn and read back; the clip keeps the rest.
    const TRect r = TRect(box.left, box.top, box.right, box.bottom) & dib_rect(*picture) & dib_rect(*s->OriZielDib);
    if (r.IsEmpty()) return;
    s->OriDC->SelectClipRgn(region);
    s->OriDC->StretchDIBits(r, dib_source(*s->OriZielDib, r), *s->OriZielDib, SRCCOPY);
    // GetDIBits counts scan lines from the bottom: with a height of 100 and a box from 10 to 30 it
    // starts at row 70 and reads 20 rows.
    const int first = picture->Height() - r.bottom;
    ::GetDIBits(*s->OriDC, s->OriBitmap->GetHandle(), static_cast<UINT>(first), static_cast<UINT>(r.Height()),
                picture->GetRow(first), picture->GetInfo(), DIB_RGB_COLORS);
}

// The box is o pixels wide and high for odd and even o. At x = 10, o = 5 spans 8 to 13 and o = 4
// spans 8 to 12, the right edge being exclusive.
TRect TMalTool::dot_box(const TPoint& p, int o) const {
    const int left = p.x - o / 2, top = p.y - o / 2;
    return TRect(left, top, left + o, top + o);
}

void TMalTool::add_dot_region(TRegion& into, const TPoint& p, int o, const TRect& V) const {
    const TRect box = dot_box(p, o);
    // Dots under 3 pixels are plain squares, as they are too small for an ellipse to have a round
    // form.
    if (o < 3) {
        into |= TRegion(box & V);
        return;
    }
    TRegion dot(::CreateEllipticRgn(box.left, box.top, box.right, box.bottom), AutoDelete);
    dot &= TRegion(V);
    into |= dot;
}

void TMalTool::paste_mask(const SCommit& c, const std::function<void(TDC&, const TPoint*, int)>& draw,
                          bool filled) {
    TMalState* s = MalState;
    mask_paste(*s->Picture(), *s->OriZielDib, c.points, c.o, c.V, draw, filled, s->OriDC);
}

// ---- pens ----------------------------------------------------------------------------

bool TPastePen::pen_only() { return true; }

void TPastePen::press(TPoint& point) {
    TMalState* s = MalState;
    WindowDC->SelectObject(*WindowPen);
    // DC already has ShapePen from begin. ZielDC needs the same pen so that both passes of
    // mask_step cover identical pixels.
    s->ZielDC->SelectObject(*ShapePen);
    for (TDC* dc : {WindowDC, s->ZielDC, s->DC}) dc->SetStretchBltMode(COLORONCOLOR);
    TPoint q = to_shown(point);
    List = append_point(List, q);
    Last = point;
    mask_step([q](TDC& dc) { draw_line(dc, q, q); });
    display_step(*WindowDC);
    reset_target();
}

// Adds one segment from the last position. The shown picture is not reset afterwards, so the
// segments build up to the whole stroke, while the target is refilled for the next one.
void TPastePen::move(TPoint& point) {
    if (!WindowDC) return;
    const TPoint q0 = to_shown(Last);
    TPoint q = to_shown(point);
    List = append_point(List, q);
    mask_step([q0, q](TDC& dc) { draw_line(dc, q0, q); });
    display_step(*WindowDC);
    reset_target();
}

// Marks the reported mouse positions alone, without joining them, so a fast movement leaves gaps
// between the dots.
void TPastePenDot::move(TPoint& point) {
    if (!WindowDC) return;
    TPoint q = to_shown(point);
    List = append_point(List, q);
    mask_step([q](TDC& dc) { draw_line(dc, q, q); });
    display_step(*WindowDC);
    reset_target();
}

void TPastePen::release() {
    // Stores the finished stroke in Dib before the GDI objects go. List is kept, since commit
    // still needs the points.
    read_screen();
    if (Window && TWindow::IsAlive(Window)) Window->ReleaseCapture();
    drop_gdi();
}

void TPastePen::commit() {
    SCommit c = commit_start();
    if (!c.ok) return;
    {
        TRegion first;
        // Round dots close the two ends of the stroke. After a simple click there is one point,
        // Polyline is skipped, and the dots alone make the mark.
        add_dot_region(first, c.points.front(), c.o, c.V);
        paste_region(first);
    }
    paste_mask(c, [](TDC& dc, const TPoint* p, int n) { if (n > 1) dc.Polyline(p, n); }, false);
    {
        TRegion last;
        add_dot_region(last, c.points.back(), c.o, c.V);
        paste_region(last);
    }
    commit_end();
}

void TPastePenDot::commit() {
    SCommit c = commit_start();
    if (!c.ok) return;
    TRegion dots;
    // All dots are joined into one region first, so overlapping dots cost a single paste and a
    // single read back.
    for (const TPoint& p : c.points) add_dot_region(dots, p, c.o, c.V);
    paste_region(dots);
    commit_end();
}

bool TPastePenRect::pen_only() { return true; }

// Copies a square straight from ZielDC, so no masking is needed and the target stays unspoilt. For
// width 5 at x = 10 the square runs from 8 to 13; parts outside the picture are cut off.
void TPastePenRect::stamp(const TPoint& q) {
    TMalState* s = MalState;
    const int w = s->PenWidth, c = w / 2;
    const TRect square = TRect(q.x - c, q.y - c, q.x - c + w, q.y - c + w) & s->BildRect;
    if (square.IsEmpty()) return;
    TRegion clip(square);
    s->DC->SelectClipRgn(clip);
    s->DC->BitBlt(square, *s->ZielDC, square.TopLeft(), SRCCOPY);
    // Dib takes over each stamp at once, which is why release has no read_screen of its own.
    read_screen();
    TRegion area(Area);
    s->DC->SelectClipRgn(area);
}

void TPastePenRect::press(TPoint& point) {
    TPoint q = to_shown(point);
    List = append_point(List, q);
    stamp(q);
    // This tool shows its work by having the window repaint, not by drawing through WindowDC.
    Window->InvalidateRect(TRect(point, point).InflatedBy(ScreenWidth + 2, ScreenWidth + 2), true);
    Last = point;
}

void TPastePenRect::move(TPoint& point) {
    TMalState* s = MalState;
    TPoint q = to_shown(point);
    List = append_point(List, q);
    stamp(q);
    const int z = s->Zoom();
    // The margin grows with the zoom: ScreenWidth 4 at zoom 2 is shifted by 3 and gives 32, at
    // zoom 0 it gives 8. A stretched view adds the window pixels per picture pixel, so 800 over
    // 200 adds 4.
    const int g = z <= 0 ? 1 : z + 1;
    int grow = ScreenWidth << g;
    if (s->Stretched() && s->DibW) grow += s->ClientW / s->DibW;
    Window->InvalidateRect(TRect(Last, point).Normalized().InflatedBy(grow, grow), true);
    // Repaints at once, so the stroke follows the mouse instead of waiting for the message queue.
    Window->UpdateWindow();
}

void TPastePenRect::release() {
    TMalState* s = MalState;
    if (s && s->DC) {
        // stamp leaves the clip at Area, so it goes back to the whole shown picture before the
        // drag ends.
        TRegion picture(s->BildRect);
        s->DC->SelectClipRgn(picture);
    }
    drop_gdi();
}

void TPastePenRect::commit() {
    SCommit c = commit_start();
    if (!c.ok) return;
    TRegion squares;
    for (const TPoint& p : c.points) squares |= TRegion(dot_box(p, c.o) & c.V);
    paste_region(squares);
    commit_end();
}

// ---- two-corner tools ------------------------------------------------------------------

void TBoxTool::press(TPoint& point) {
    TMalState* s = MalState;
    // The corners stay in window coordinates until corners() converts them. An empty Drawn tells
    // the first preview that there is no earlier frame to erase.
    Start = Current = point;
    Drawn = TRect();
    WindowDC->SelectObject(*WindowPen);
    s->ZielDC->SelectObject(*ShapePen);
    for (TDC* dc : {WindowDC, s->ZielDC, s->DC}) {
        if (Filled && Brush) dc->SelectObject(*Brush);
        else dc->SelectStockObject(HOLLOW_BRUSH);
        dc->SetStretchBltMode(COLORONCOLOR);
    }
}

void TBoxTool::move(TPoint& point) {
    Current = point;
    if (WindowDC) preview(WindowDC);
}

void TBoxTool::preview(TDC*) {}

// Erases the previous frame and draws the new one inside the shown picture, then restores ZielDC.
// Limiting the work to the affected boxes keeps large pictures quick to redraw.
void TBoxTool::preview_shape(TDC* dc, const TShapeDraw& shape, const TRect& bounds) {
    TMalState* s = MalState;
    if (!s || !s->DC || !s->ZielDC || !s->Dib || !s->ZielDib) return;
    const int grow = std::max(ShapeWidth, 1) + 2;
    const TRect box = bounds.InflatedBy(grow, grow) & s->BildRect;
    // Covers the old and the new frame: if Drawn reached 50 and the new box ends at 30, the strip
    // between is restored too. When one box is empty the other is taken alone.
    const TRect redo = (Drawn.IsEmpty() ? box : box.IsEmpty() ? Drawn : box | Drawn) & s->BildRect;
    Drawn = box;
    if (redo.IsEmpty()) return;
    // The previous frame goes, the new one is drawn, inside the union only.
    s->DC->StretchDIBits(redo, dib_source(*s->Dib, redo), *s->Dib, SRCCOPY);
    mask_step(shape, box);
    if (dc) {
        // At 1:1 the changed part can be copied directly; scaled views go through display_step,
        // which redraws the whole picture.
        if (!s->Stretched() && s->Zoom() <= 0) dc->BitBlt(redo, *s->DC, redo.TopLeft());
        else display_step(*dc);
    }
    // mask_step worked inside this box alone, so refilling it is enough to have a clean target
    // again.
    s->ZielDC->StretchDIBits(box, dib_source(*s->ZielDib, box), *s->ZielDib, SRCCOPY);
}

// Stretched views are scaled by the window's present client size; the others go through
// zoom_point. Start and Current themselves are not changed, so this can be called for every frame.
void TBoxTool::corners(TPoint& start, TPoint& current) {
    if (State && State->Stretched() && Window && TWindow::IsAlive(Window)) {
        const TRect client = Window->GetClientRect();
        start = window_to_shown(Start, true, 0, client.Width(), client.Height(), State->DibW, State->DibH);
        current = window_to_shown(Current, true, 0, client.Width(), client.Height(), State->DibW, State->DibH);
        return;
    }
    start = Start;
    current = Current;
    zoom_point(start);
    zoom_point(current);
}

void TBoxTool::release() {
    // Keeps the frame drawn by the last move; release itself draws nothing new.
    read_screen();
    if (Window && TWindow::IsAlive(Window)) Window->ReleaseCapture();
    drop_gdi();
}

void TLineTool::preview(TDC* dc) {
    TPoint a, b;
    corners(a, b);
    preview_shape(dc, [a, b](TDC& d) { draw_line(d, a, b); }, TRect(a, b).Normalized());
}

void TRectTool::preview(TDC* dc) {
    TPoint a, b;
    corners(a, b);
    const TRect r = TRect(a, b).Normalized();
    preview_shape(dc, [r](TDC& d) { d.Rectangle(r); }, r);
}

void TEllipseTool::preview(TDC* dc) {
    TPoint a, b;
    corners(a, b);
    const TRect r = TRect(a, b).Normalized();
    preview_shape(dc, [r](TDC& d) { d.Ellipse(r); }, r);
}

// A box tool records its two corners just here, at commit, so the shape is always described by the
// final drag position.
TMalTool::SCommit TBoxTool::box_commit_start() {
    TPoint a, b;
    corners(a, b);
    List = append_point(List, a);
    List = append_point(List, b);
    return commit_start();
}

TRect TBoxTool::shape_box(const SCommit& c) const {
    TRect box = TRect(c.points[0], c.points[1]).Normalized();
    // Extends the box by the pen's reach, with the odd pixel going right and down. Corners 10 and
    // 20 with o = 5 give 8 to 23, a width of 15, the side of 10 plus the pen.
    const int half = c.o / 2, odd = c.o - 2 * half;
    box.Inflate(half, half);
    box.right += odd;
    box.bottom += odd;
    return box;
}

namespace {

// An ellipse region, or the rectangle itself when it is narrower or lower than 3.
TRegion oval_region(const TRect& box) {
    if (box.Width() < 3 || box.Height() < 3) return TRegion(box);
    return TRegion(::CreateEllipticRgn(box.left, box.top, box.right, box.bottom), AutoDelete);
}

}  // namespace

void TPasteLine::commit() {
    SCommit c = box_commit_start();
    if (!c.ok) return;
    paste_mask(c, [](TDC& dc, const TPoint* p, int n) { if (n > 1) draw_line(dc, p[0], p[n - 1]); }, false);
    commit_end();
}

void TPasteRect::commit() {
    SCommit c = box_commit_start();
    if (!c.ok) return;
    paste_region(TRegion(shape_box(c) & c.V));
    commit_end();
}

void TPasteEllipse::commit() {
    SCommit c = box_commit_start();
    if (!c.ok) return;
    TRegion r = oval_region(shape_box(c));
    r &= TRegion(c.V);
    paste_region(r);
    commit_end();
}

void TPasteOpenRect::commit() {
    SCommit c = box_commit_start();
    if (!c.ok) return;
    const TRect box = shape_box(c);
    TRegion r(box & c.V);
    // Cuts out the inside, leaving a frame o wide. With o = 5, a box 15 wide has an inner part 5
    // wide; at a width of 10 the sides would meet, so the shape stays solid.
    if (2 * c.o < box.Width() && 2 * c.o < box.Height()) r -= TRegion(box.InflatedBy(-c.o, -c.o));
    paste_region(r);
    commit_end();
}

void TPasteOpenKreis::commit() {
    SCommit c = box_commit_start();
    if (!c.ok) return;
    const TRect box = shape_box(c);
    TRegion r = oval_region(box);
    r &= TRegion(c.V);
    // The inner oval is taken from the full box, not from the part inside c.V, so the ring keeps
    // its form where the visible area cuts it.
    if (2 * c.o < box.Width() && 2 * c.o < box.Height()) r -= oval_region(box.InflatedBy(-c.o, -c.o));
    paste_region(r);
    commit_end();
}

// ---- multi-point tools -------------------------------------------------------------------

bool TGetPointsTool::begin(TWindow* window, TPoint& point, TBaseState* state) {
    // Called for every click of a shape, not once per drag. ErsterPunkt marks the click that
    // starts a new shape and does the whole setup; later clicks skip it and add a point.
    Window = window;
    auto* s = dynamic_cast<TMalState*>(state);
    if (!s) {
        message("kein State", "TMalTool");
        return false;
    }
    if (s->ErsterPunkt) {
        if (s->PointCount < 1) return false;
        if (!window || !TWindow::IsAlive(window) || !s->DC || !s->ZielDC || !s->Dib || !s->ZielDib) return false;
        const TRect client = window->GetClientRect();
        if (s->Stretched() && (client.Width() == 0 || client.Height() == 0)) return false;
        drop_gdi();
        State = MalState = s;
        s->FreePoints();
        s->Points = new (std::nothrow) TPoint[static_cast<std::size_t>(s->PointCount)];
        s->WindowPoints = new (std::nothrow) TPoint[static_cast<std::size_t>(s->PointCount)];
        // If either array cannot be allocated, both are released and no half-prepared shape is
        // left behind.
        if (!s->Points || !s->WindowPoints) {
            s->FreePoints();
            return false;
        }
        Size = s->PointCount;
        s->Fertig = 0;
        start_drag(window, client);
        const bool stretched = s->Stretched();
        const int z = s->Zoom();
        Area = drawing_area(client, stretched, z, s->DibW, s->DibH);
        TRegion picture(s->BildRect);
        s->DC->SelectClipRgn(picture);
        WindowDC = new TClientDC(window->GetHandle());
        Counter = 0;
        ScreenWidth = screen_pen_width(s->PenWidth, z, stretched, s->ClientW, s->DibW);
        ShapeWidth = shape_pen_width(s->PenWidth, z, stretched, s->ClientW, s->DibW);
        Brush = new TBrush(TColor::Black);
        ShapePen = new TPen(TColor::Black, ShapeWidth);
        WindowPen = new TPen(TColor::Black, ScreenWidth);
        s->DC->SelectObject(*ShapePen);
        s->DC->SelectObject(*Brush);
        WindowDC->SelectObject(*WindowPen);
        s->ZielDC->SelectObject(*ShapePen);
        for (TDC* dc : {WindowDC, s->ZielDC, s->DC}) dc->SetStretchBltMode(COLORONCOLOR);
        Last = point;
        Dirty = TRect(point.x, point.y, point.x, point.y);
        s->ErsterPunkt = 0;
    }
    // A click is refused when it brings another state than the shape was started with, or when all
    // points are already set.
    if (MalState != s || !s->Points || Counter >= Size) return false;
    const TPoint q = to_shown(point);
    s->Points[Counter] = q;
    s->WindowPoints[Counter] = point;
    ++Counter;
    TPoint node = q;
    List = append_point(List, node);
    LastClick = point;
    // The last point arms ErsterPunkt again, so the following click starts a new shape.
    if (Counter >= Size) s->ErsterPunkt = 1;
    return true;
}

// Shows a rubber band through the points set so far and the mouse position. Unlike the pens it
// resets the shown picture after displaying, so the band exists in the window alone and leaves no
// trace behind.
void TGetPointsTool::move(TPoint& point) {
    TMalState* s = MalState;
    if (!s || s->Fertig || !s->Points || !WindowDC || Counter < 1) return;
    std::vector<TPoint> band(s->Points, s->Points + Counter);
    band.push_back(to_shown(point));
    mask_step([&band](TDC& dc) { dc.Polyline(band.data(), static_cast<int>(band.size())); });
    display_step(*WindowDC);
    reset_target();
    reset_screen();
}

void TGetPointsTool::release_shape(const std::function<void(TDC&, const TPoint*, int)>& draw, bool filled) {
    TMalState* s = MalState;
    if (!s || !s->DC || !s->Bitmap || !s->ZielDib) return;
    if (WindowDC) WindowDC->SetROP2(R2_COPYPEN);
    // ShapePen must be out of both DCs before it is deleted and replaced by one of PenWidth.
    s->DC->RestorePen();
    if (s->ZielDC) s->ZielDC->RestorePen();
    delete ShapePen;
    ShapePen = new TPen(TColor::Black, s->PenWidth);
    s->DC->SelectObject(*ShapePen);
    if (filled && Brush) s->DC->SelectObject(*Brush);
    if (s->Points) {
        const TPoint* points = s->Points;
        const int n = Size;
        // This method works in the shown picture's DC alone, so ZielDC needs no new pen here.
        one_surface_mask(*s->DC, *s->Bitmap, *s->ZielDib, [&](TDC& dc) { draw(dc, points, n); });
        read_screen();
    }
    TRegion picture(s->BildRect);
    s->DC->SelectClipRgn(picture);
    s->FreePoints();
    if (Window && TWindow::IsAlive(Window)) Window->ReleaseCapture();
    drop_gdi();
}

// Repeats the shape on the full picture from List; the Points array is already freed by
// release_shape.
void TGetPointsTool::commit_shape(const std::function<void(TDC&, const TPoint*, int)>& draw, bool filled) {
    SCommit c = commit_start();
    if (!c.ok) return;
    paste_mask(c, draw, filled);
    commit_end();
}

namespace {

void poly_line(TDC& dc, const TPoint* p, int n) { dc.Polyline(p, n); }
void polygon(TDC& dc, const TPoint* p, int n) { dc.Polygon(p, n); }
void bezier(TDC& dc, const TPoint* p, int n) {
    // A Bezier chain needs one start point and three more per curve, so 4, 7 or 10 points are
    // drawn, while 5 draw nothing.
    if (n >= 4 && (n - 1) % 3 == 0) dc.PolyBezier(p, n);
}

}  // namespace

// Release and commit pass the same drawing function and fill flag, so the shape in the shown
// picture and the one in the full picture agree.
void TPastePolyLine::release() { release_shape(poly_line, false); }
void TPastePolyLine::commit() { commit_shape(poly_line, false); }
void TPastePolygon::release() { release_shape(polygon, true); }
void TPastePolygon::commit() { commit_shape(polygon, true); }
void TPastePolyBezier::release() { release_shape(bezier, false); }
void TPastePolyBezier::commit() { commit_shape(bezier, false); }

// ---- fill tools --------------------------------------------------------------------------

void TFillTool::press(TPoint&) {}

void TPasteFill::press(TPoint&) { message("Farbsystemabhängig!", "später"); }
