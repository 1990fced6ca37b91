/*
 * Turns a mouse drag into a transformation of ZielDib, which is copied, mirrored, stretched,
 * rotated or sheared and combined with the picture beneath. In preview a tool changes a fresh copy
 * of the shown Dib, so the steps of a drag do not pile up; show puts that copy on the screen and
 * release reads it back into Dib. commit repeats the transformation on Picture(), with points that
 * commit_points converts. begin has to succeed first, because it sets Window, Trafo, WindowDC and
 * Area. The tools that stretch go through lay, which borrows a device surface as scratch space.
 */
#include "dialoge/trafotool.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>

#include "dialoge/malbase.h"
#include "farben/farben.h"
#include "ostrel/ostrel.h"
#include "owl/dc.h"
#include "owl/dib.h"
#include "owl/window.h"
#include "owl/windc.h"

namespace {

constexpr double kPi = std::numbers::pi;

// A null dib gives an empty rectangle, so an intersection with it is empty too.
TRect dib_rect(const TDib* dib) { return dib ? TRect(0, 0, dib->Width(), dib->Height()) : TRect(); }

// True within 20 degrees of a half turn either way. The limits lie outside: 180 gives true, 160
// and 200 give false.
bool in_band(double v) { return (v > 160 && v < 200) || (v > -200 && v < -160); }

// The crop that drops the black margin a rotation or shear left.
TRect content_crop(TDib* picture, bool halve) {
    int x = 0, y = 0;
    get_xy_min(picture, &x, &y);
    // The margin comes off both sides, less one pixel. With a width of 100 and x = 10 the crop
    // runs from 9 to 91; halved, x = 5 gives 4 to 96. Normalized swaps the sides should the
    // margins pass each other.
    if (halve) {
        x >>= 1;
        y >>= 1;
    }
    if (x != 0) --x;
    if (y != 0) --y;
    return TRect(x, y, picture->Width() - x, picture->Height() - y).Normalized();
}

}  // namespace

// Result in degrees, between -270 and 90. The arcsine covers only half a circle, so a drag to the
// left is mirrored and shifted by -180. From (0,0) a drag to (10,0) gives 0, one to (0,-10) gives
// 90 and one to (-10,0) gives -180. Two equal points count as angle 0 instead of dividing by zero.
double rotation_angle(TPoint p1, TPoint p2) {
    const double dx = p1.x - p2.x, dy = p1.y - p2.y;
    const double r = std::sqrt(dx * dx + dy * dy);
    const double s = r == 0 ? 0 : dy / r;
    const double angle = dx <= 0 ? std::asin(s) : -std::asin(s) - kPi;
    return angle * 180 * (1 / kPi);
}

// Takes a from the sine and b from the cosine of the same drag. Straight to the left both are 0.
// Straight to the right they are -180 and 180, both in the band, so draws is false and the callers
// leave the picture unsheared. Without movement the result is 0 and 90.
SShearAngles shear_angles(TPoint p1, TPoint p2) {
    const double dx = p2.x - p1.x, dy = p2.y - p1.y;
    const double r = std::sqrt(dx * dx + dy * dy);
    const double s = r == 0 ? 0 : dy / r, c = r == 0 ? 0 : dx / r;
    SShearAngles out;
    out.a = (dx <= 0 ? std::asin(s) : -std::asin(s) - kPi) * 180 * (1 / kPi);
    out.b = (dy <= 0 ? kPi - std::acos(c) : std::acos(c) - kPi) * 180 * (1 / kPi);
    for (double* v : {&out.a, &out.b}) {
        if (*v > 360) *v -= 360;
        if (*v < -360) *v += 360;
    }
    // Only a drag to the lower right swaps the two: for p2 - p1 = (10,10) they are computed as
    // -225 and -135 and leave as -135 and -225.
    if (dx > 0 && dy > 0) std::swap(out.a, out.b);
    out.draws = !in_band(out.a) && !in_band(out.b);
    return out;
}

// The caller owns the new dib; it is null when none could be made. r is not clipped here, so
// callers cut it to the picture beforehand.
TDib* cut_piece(TDib* from, const TRect& r) {
    TDib* piece = true_color_dib(r.Width(), r.Height());
    // Rows are counted from the bottom here, while r counts from the top. With a height of 100,
    // the rows 10 to 30 start at 70.
    if (piece) ausschnitt_copy(piece, from, 0, 0, r.left, from->Height() - r.bottom, r.Width(), r.Height());
    return piece;
}

void paste_piece(TDib* into, TDib* piece, TPoint at, const TRect& clip) {
    if (!into || !piece) return;
    // A piece that reaches over an edge is trimmed, and the offset into it moves along: with at.x
    // = 10 and a clip beginning at 15, copying starts in column 5 of the piece.
    const TRect r = TRect(at.x, at.y, at.x + piece->Width(), at.y + piece->Height()) & clip & dib_rect(into);
    if (r.IsEmpty()) return;
    ausschnitt_copy(into, piece, r.left, into->Height() - r.bottom, r.left - at.x,
                    piece->Height() - (r.bottom - at.y), r.Width(), r.Height());
}

// ---- TTrafoTool -----------------------------------------------------------------------

bool TTrafoTool::refuse(const char* text, const char* caption) {
    message(text, caption);
    // The capture is released only if this window holds it, so that another window keeps its own.
    if (Window && TWindow::IsAlive(Window) && ::GetCapture() == Window->GetHandle()) Window->ReleaseCapture();
    drop_window_dc();
    return false;
}

// Window is stored before any check because refuse needs it to release the capture. A dead window
// or an empty client area in stretched view gives up silently; the other failures are reported
// through refuse.
bool TTrafoTool::begin(TWindow* window, TPoint& point, TBaseState* state) {
    Window = window;
    auto* s = dynamic_cast<TTrafoState*>(state);
    if (!s) return refuse("kein State", "TTrafoTool");
    State = Trafo = s;
    if (!window || !TWindow::IsAlive(window)) return false;
    const TRect client = window->GetClientRect();
    if (s->Stretched() && (client.Width() == 0 || client.Height() == 0)) return false;
    start_drag(window, client);
    if (!s->Dib) return refuse("State->Dib", "fehlt");
    drop_window_dc();
    WindowDC = new TClientDC(window->GetHandle());
    if (!WindowDC->IsOK()) return refuse("TClientDC", "TMalTool");
    Area = drawing_area(client, s->Stretched(), s->Zoom(), s->DibW, s->DibH);
    if (!s->DC) return refuse("!State->DC", "vor");
    if (!s->ZielDC) return refuse("!State->ZielDC", "vor");
    // The default mode would merge surplus rows and columns into their neighbours when shrinking;
    // COLORONCOLOR just drops them.
    for (TDC* dc : {WindowDC, s->DC, s->ZielDC}) dc->SetStretchBltMode(COLORONCOLOR);
    return first_press(point);
}

void TTrafoTool::commit() {}

bool TTrafoTool::pen_only() { return false; }

// The previews only read Dib, so until release it still holds the old view. Copying it over Bitmap
// removes what the last preview left there.
void TTrafoTool::cancel() {
    TDrawTool::cancel();
    if (Trafo && Trafo->DC) {
        TRegion picture(Trafo->BildRect);
        Trafo->DC->SelectClipRgn(picture);
        Trafo->DC->RestorePen();
        Trafo->DC->RestoreBrush();
        if (Trafo->Bitmap && Trafo->Dib) Trafo->DC->SetDIBits(*Trafo->Bitmap, *Trafo->Dib);
    }
}

// The result lands in `piece`, which the callers paste afterwards. If the system, mask or logic is
// missing, only that step is skipped and limit_by_range still runs.
void TTrafoTool::combine(TDib* piece, TDib* beneath) {
    if (!piece || !beneath || !Trafo) return;
    TFarbSystem* system = Trafo->SystemPtr ? *Trafo->SystemPtr : nullptr;
    if (system && Trafo->MaskPtr && Trafo->LogicPtr) system->LogicCat(*Trafo->MaskPtr, *Trafo->LogicPtr, piece, beneath);
    limit_by_range(Record, piece, beneath);
}

// ---- TPosTool --------------------------------------------------------------------------

void TPosTool::press(TPoint& point) { Start = Current = point; }

void TPosTool::move(TPoint& point) {
    Current = point;
    if (WindowDC) preview(WindowDC);
}

void TPosTool::preview(TDC*) {}

void TPosTool::release() {
    TTrafoState* s = Trafo;
    if (!s) return;
    // Here the preview is drawn once more, straight into DC. In the other views Bitmap keeps what
    // the last move drew.
    if (!s->Stretched() && s->Zoom() >= 0) {
        Area = s->BildRect;
        preview(s->DC);
    }
    // This makes the preview permanent: from here on Dib holds the changed view, and cancel could
    // no longer bring back the old one.
    if (s->DC && s->Bitmap && s->Dib) s->DC->GetDIBits(*s->Bitmap, *s->Dib);
    if (Window && TWindow::IsAlive(Window) && ::GetCapture() == Window->GetHandle()) Window->ReleaseCapture();
    if (s->DC) {
        s->DC->RestorePen();
        s->DC->RestoreBrush();
    }
    drop_window_dc();
}

// Converts Start and Current from window coordinates to those of the shown Dib, as x and y pairs.
// The previews use them directly; commit_points converts them further.
void TPosTool::points(int start[2], int current[2]) {
    const TBaseState* s = Trafo;
    const bool stretched = s && s->Stretched();
    const int z = s ? s->Zoom() : 0;
    const int cw = s ? s->ClientW : 0, ch = s ? s->ClientH : 0, w = s ? s->DibW : 0, h = s ? s->DibH : 0;
    const TPoint a = window_to_shown(Start, stretched, z, cw, ch, w, h);
    const TPoint b = window_to_shown(Current, stretched, z, cw, ch, w, h);
    start[0] = a.x;
    start[1] = a.y;
    current[0] = b.x;
    current[1] = b.y;
}

// Trafo must be set, which the previews check before calling. The window is painted from Bitmap,
// so `result` has to go there first. If dc is the state's own DC, as in release, the bitmap is
// already the target and no blit follows.
void TPosTool::show(TDC* dc, TDib* result) {
    TTrafoState* s = Trafo;
    if (!s->DC || !s->Bitmap) return;
    s->DC->SetDIBits(*s->Bitmap, *result);
    if (dc && dc != s->DC) {
        dc->SetStretchBltMode(COLORONCOLOR);
        if (s->Stretched()) dc->StretchBlt(TRect(0, 0, s->ClientW, s->ClientH), *s->DC, s->BildRect);
        else if (s->Zoom() <= 0) dc->BitBlt(s->BildRect, *s->DC, TPoint(0, 0));
        else dc->StretchBlt(Area, *s->DC, s->BildRect);
    }
    // lay leaves its stretched image in ZielBitmap, so that surface is filled with the unchanged
    // Dib again.
    if (s->ZielDC && s->ZielBitmap && s->Dib) s->ZielDC->SetDIBits(*s->ZielBitmap, *s->Dib);
}

// After true the commits may use OriDC, OriBitmap, Picture() and ZielDib without testing them
// again. The caller frees List whatever the result.
bool TPosTool::commit_points(TPoint& p1, TPoint& p2, TRect& V) {
    TTrafoState* s = Trafo;
    List = free_list(List);
    if (!s || !s->OriDC || !s->OriBitmap || !s->Picture() || !s->ZielDib) return false;
    int a[2], b[2];
    points(a, b);
    TPoint first(a[0], a[1]), second(b[0], b[1]);
    List = append_point(List, first);
    List = append_point(List, second);
    update_list();
    // update_list works on the points inside the list, so they are read back from there and not
    // from first and second.
    p1 = TPoint(List->x, List->y);
    p2 = TPoint(List->next->x, List->next->y);
    visible_rect(V);
    return true;
}

// Stretches srcRect of `src` over dst on the surface, reads the surface back and pastes the part
// inside region into `into`. The commits pass the same dib as base and `into`; that works because
// combine has finished with `beneath` before paste_piece writes.
void TPosTool::lay(TDC& dc, TBitmap& bitmap, TDib* base, TDib* src, const TRect& srcRect, const TRect& dst,
                   const TRect& region, TDib* into) {
    const TRect r = region & dib_rect(base);
    // Where the stretch covers the whole region the surface needs no reset first.
    if (dst.IsEmpty() || srcRect.IsEmpty() || !dst.Contains(r)) dc.SetDIBits(bitmap, *base);
    dc.SetStretchBltMode(COLORONCOLOR);
    if (!dst.IsEmpty() && !srcRect.IsEmpty())
        dc.StretchDIBits(dst, TRect(srcRect.left, src->Height() - srcRect.bottom, srcRect.right, src->Height() - srcRect.top),
                         *src, SRCCOPY);
    if (r.IsEmpty()) return;
    // Copied only to get a dib of base's size and format; GetDIBits overwrites the pixels.
    TDib transformed(*base);
    dc.GetDIBits(bitmap, transformed);
    // Over the whole picture the pieces are the pictures themselves.
    TDib* piece = &transformed;
    TDib* beneath = base;
    std::unique_ptr<TDib> cutPiece, cutBeneath;
    // A base that is not 24 bits deep is cut even when r covers all of it, so that combine gets
    // true-colour pieces.
    if (r != dib_rect(base) || base->BitsPixel() != 24) {
        cutPiece.reset(cut_piece(&transformed, r));
        cutBeneath.reset(cut_piece(base, r));
        piece = cutPiece.get();
        beneath = cutBeneath.get();
    }
    if (!piece || !beneath) return;
    combine(piece, beneath);
    paste_piece(into, piece, r.TopLeft(), r);
}

// ---- the tools ---------------------------------------------------------------------------

namespace {

// The overlap of a source of sw x sh placed at p over a picture of w x h:
// its size, where it lies in the picture and where it starts in the source.
struct SOverlap {
    int width, height;
    TPoint at, from;
};
// A negative p cuts off the start of the source, a large one its end. With w = 100, sw = 20 and
// p.x = -5 the width is 15, lying at 0 and starting in column 5 of the source; with p.x = 90 it is
// 10. A source wholly outside gives a size of zero or less, which callers must test before
// pasting.
SOverlap overlap(TPoint p, int w, int h, int sw, int sh) {
    SOverlap o;
    o.width = std::min(std::min(w - p.x, sw) + std::min(p.x, 0), w);
    o.height = std::min(std::min(h - p.y, sh) + std::min(p.y, 0), h);
    o.at = TPoint(p.x - std::min(p.x, 0), p.y - std::min(p.y, 0));
    o.from = TPoint(-std::min(p.x, 0), -std::min(p.y, 0));
    return o;
}

// The piece of the source over the overlap, combined with what lies beneath
// in `picture`, and laid into `into` inside `clip`.
void paste_overlap(TTrafoTool& tool, TDib* picture, TDib* src, const SOverlap& o, TDib* into, const TRect& clip) {
    const TRect r(o.at.x, o.at.y, o.at.x + o.width, o.at.y + o.height);
    std::unique_ptr<TDib> beneath(cut_piece(picture, r));
    if (!beneath) return;
    // The copy supplies size and format, and the source then covers it. It has to be a second dib
    // because combine needs the old pixels as well.
    std::unique_ptr<TDib> piece(new TDib(*beneath));
    ausschnitt_copy(piece.get(), src, 0, 0, o.from.x, src->Height() - o.from.y - o.height, o.width, o.height);
    tool.combine(piece.get(), beneath.get());
    paste_piece(into, piece.get(), o.at, clip);
}

// Rounds down: 8 gives 3, 7 gives 2, and 1 or less gives 0.
int log2_of(int q) {
    int k = 0;
    for (; q > 1; q >>= 1) ++k;
    return k;
}

}  // namespace

// Only the current point counts: it places the upper left corner of ZielDib. Without an overlap
// the plain copy is still shown, which wipes the previous preview.
void TCopyTool::preview(TDC* dc) {
    TTrafoState* s = Trafo;
    if (!s || !s->Dib || !s->ZielDib) return;
    int a[2], b[2];
    points(a, b);
    TDib* shown = s->Dib;
    std::unique_ptr<TDib> result(new TDib(*shown));
    const SOverlap o = overlap(TPoint(b[0], b[1]), shown->Width(), shown->Height(), s->ZielDib->Width(),
                               s->ZielDib->Height());
    if (o.width > 0 && o.height > 0) paste_overlap(*this, shown, s->ZielDib, o, result.get(), s->BildRect);
    show(dc, result.get());
}

// The copy is laid at its own size, where the other tools stretch theirs, so it must first grow
// from the scale of the view to that of Picture(). Zoom -2 takes two enlargements. In stretched
// view a picture 1600 wide in a BildRect 400 wide gives the ratio 4, and so two as well.
void TCopyTool::commit() {
    TTrafoState* s = Trafo;
    if (!s || !s->ZielDib || !s->Picture()) return;
    TDib* copy = new TDib(*s->ZielDib);
    int k = 0;
    if (s->Stretched()) {
        // The width is the divisor below, so zero has to leave here.
        if (s->BildRect.Width() == 0) {
            delete copy;
            return;
        }
        k = log2_of(s->Picture()->Width() / s->BildRect.Width());
    } else if (s->Zoom() < 0) {
        k = -s->Zoom();
    }
    for (; k > 0; --k) {
        TDib* bigger = enlarge(copy, 0);
        // If an enlargement fails, the last size reached is used.
        if (!bigger) break;
        delete copy;
        copy = bigger;
    }
    TPoint p1, p2;
    TRect V;
    if (commit_points(p1, p2, V)) {
        TDib* full = s->Picture();
        const SOverlap o = overlap(p2, full->Width(), full->Height(), copy->Width(), copy->Height());
        if (o.width >= 1 && o.height >= 1) paste_overlap(*this, full, copy, o, full, V);
    }
    List = free_list(List);
    delete copy;
}

namespace {

// Mirror flags of a flip: 1 dragged to the left, 2 dragged downwards.
int flip_flags(const TPoint& start, const TPoint& current) {
    // A drag from (50,50) to (30,80) gives 3. Without movement the result is 0, and the callers
    // take the source unmirrored.
    int flags = 0;
    if (current.x < start.x) flags |= 1;
    if (start.y < current.y) flags |= 2;
    return flags;
}

// The destination of a flip-flop: the drag rectangle grown by its own size on
// every side, normalised, with the mirror flags of its negative extents.
TRect flipflop_rect(TPoint p1, TPoint p2, int& flags) {
    // From (10,10) to (20,30) this is (0,-10,30,50), three times the drag in each direction. A
    // drag without width or height gives an empty rectangle, for which the callers lay nothing.
    // Unlike in flip_flags, 2 stands for an upward drag here.
    TRect r(2 * p1.x - p2.x, 2 * p1.y - p2.y, 2 * p2.x - p1.x, 2 * p2.y - p1.y);
    flags = 0;
    if (r.right < r.left) flags |= 1;
    if (r.bottom < r.top) flags |= 2;
    return r.Normalized();
}

}  // namespace

// The image fills the whole BildRect; the drag decides only the mirroring. If flipflop yields
// nothing, the unmirrored source is used.
void TFlipTool::preview(TDC* dc) {
    TTrafoState* s = Trafo;
    if (!s || !s->Dib || !s->ZielDib || !s->ZielDC || !s->ZielBitmap) return;
    const int flags = flip_flags(Start, Current);
    std::unique_ptr<TDib> mirrored(flags ? flipflop(s->ZielDib, flags) : nullptr);
    TDib* src = mirrored ? mirrored.get() : s->ZielDib;
    std::unique_ptr<TDib> result(new TDib(*s->Dib));
    lay(*s->ZielDC, *s->ZielBitmap, s->Dib, src, dib_rect(src), s->BildRect, s->BildRect, result.get());
    show(dc, result.get());
}

void TFlipTool::commit() {
    TTrafoState* s = Trafo;
    TPoint p1, p2;
    TRect V;
    if (commit_points(p1, p2, V)) {
        // Taken from the window points as in preview, not from p1 and p2, so that both mirror
        // alike.
        const int flags = flip_flags(Start, Current);
        std::unique_ptr<TDib> mirrored(flags ? flipflop(s->ZielDib, flags) : nullptr);
        TDib* src = mirrored ? mirrored.get() : s->ZielDib;
        lay(*s->OriDC, *s->OriBitmap, s->Picture(), src, dib_rect(src), V, V, s->Picture());
    }
    List = free_list(List);
}

void TFlipFlopTool::preview(TDC* dc) {
    TTrafoState* s = Trafo;
    if (!s || !s->Dib || !s->ZielDib || !s->ZielDC || !s->ZielBitmap) return;
    int a[2], b[2];
    points(a, b);
    int flags = 0;
    const TRect dst = flipflop_rect(TPoint(a[0], a[1]), TPoint(b[0], b[1]), flags);
    std::unique_ptr<TDib> result(new TDib(*s->Dib));
    if (!dst.IsEmpty()) {
        std::unique_ptr<TDib> mirrored(flags ? flipflop(s->ZielDib, flags) : nullptr);
        TDib* src = mirrored ? mirrored.get() : s->ZielDib;
        // dst may reach far beyond the view, so the region is cut to BildRect while the stretch
        // keeps its full size.
        lay(*s->ZielDC, *s->ZielBitmap, s->Dib, src, dib_rect(src), dst, dst & s->BildRect, result.get());
    }
    show(dc, result.get());
}

void TFlipFlopTool::commit() {
    TTrafoState* s = Trafo;
    TPoint p1, p2;
    TRect V;
    if (commit_points(p1, p2, V)) {
        int flags = 0;
        const TRect dst = flipflop_rect(p1, p2, flags);
        if (!dst.IsEmpty()) {
            std::unique_ptr<TDib> mirrored(flags ? flipflop(s->ZielDib, flags) : nullptr);
            TDib* src = mirrored ? mirrored.get() : s->ZielDib;
            // Only the visible part of dst changes in the picture.
            lay(*s->OriDC, *s->OriBitmap, s->Picture(), src, dib_rect(src), dst, dst & V, s->Picture());
        }
    }
    List = free_list(List);
}

// If the rotation yields no dib, the unchanged copy is shown and replaces the previous preview.
void TRotateTool::preview(TDC* dc) {
    TTrafoState* s = Trafo;
    if (!s || !s->Dib || !s->ZielDib || !s->ZielDC || !s->ZielBitmap) return;
    int a[2], b[2];
    points(a, b);
    std::unique_ptr<TDib> result(new TDib(*s->Dib));
    std::unique_ptr<TDib> rotated(RotateTDib(s->ZielDib, rotation_angle(TPoint(a[0], a[1]), TPoint(b[0], b[1]))));
    if (rotated)
        lay(*s->ZielDC, *s->ZielBitmap, s->Dib, rotated.get(), content_crop(rotated.get(), false), s->BildRect,
            s->BildRect, result.get());
    show(dc, result.get());
}

// Rotates ZielDib anew instead of enlarging the preview. Stretching the crop over V also evens out
// the difference in scale.
void TRotateTool::commit() {
    TTrafoState* s = Trafo;
    TPoint p1, p2;
    TRect V;
    if (commit_points(p1, p2, V)) {
        std::unique_ptr<TDib> rotated(RotateTDib(s->ZielDib, rotation_angle(p1, p2)));
        if (rotated)
            lay(*s->OriDC, *s->OriBitmap, s->Picture(), rotated.get(), content_crop(rotated.get(), false), V, V,
                s->Picture());
    }
    List = free_list(List);
}

void TShearTool::preview(TDC* dc) {
    TTrafoState* s = Trafo;
    if (!s || !s->Dib || !s->ZielDib || !s->ZielDC || !s->ZielBitmap) return;
    int a[2], b[2];
    points(a, b);
    std::unique_ptr<TDib> result(new TDib(*s->Dib));
    const SShearAngles angles = shear_angles(TPoint(a[0], a[1]), TPoint(b[0], b[1]));
    // With angles that do not draw, `sheared` stays null and the view appears unchanged.
    std::unique_ptr<TDib> sheared(angles.draws ? ShearTDib(s->ZielDib, angles.a, angles.b) : nullptr);
    if (sheared)
        lay(*s->ZielDC, *s->ZielBitmap, s->Dib, sheared.get(), content_crop(sheared.get(), true), s->BildRect,
            s->BildRect, result.get());
    show(dc, result.get());
}

void TShearTool::commit() {
    TTrafoState* s = Trafo;
    TPoint p1, p2;
    TRect V;
    if (commit_points(p1, p2, V)) {
        const SShearAngles angles = shear_angles(p1, p2);
        std::unique_ptr<TDib> sheared(angles.draws ? ShearTDib(s->ZielDib, angles.a, angles.b) : nullptr);
        // Without a sheared dib the picture stays untouched, matching the preview. The crop takes
        // off only half the margin, unlike after a rotation.
        if (sheared)
            lay(*s->OriDC, *s->OriBitmap, s->Picture(), sheared.get(), content_crop(sheared.get(), true), V, V,
                s->Picture());
    }
    List = free_list(List);
}
