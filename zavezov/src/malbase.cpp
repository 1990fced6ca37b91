/*
 * Prepares the replacement picture that the painting tools paste from, in two variants: one
 * recolours the shown picture through the colour system, the other runs a function over it. A
 * change of parameters sets Params->Changed, and the next MouseMove outside a drag builds ZielDib
 * with its DC and bitmap and copies the pointers into State. When the shown picture is stretched
 * or reduced, a full-size result is kept in OriZielDib as well. After a fill, FinalFill moves
 * replacement pixels through a mask into the filled picture and, for a reduced view, back into the
 * full picture.
 */
#include "dialoge/malbase.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "dialoge/cmids.h"
#include "dialoge/farbbase.h"
#include "dialoge/funbase.h"
#include "farben/farben.h"
#include "ostrel/ostrel.h"
#include "owl/dc.h"
#include "owl/dib.h"
#include "owl/wcursor.h"

// The record holds pointers to slots, so both the pointer and what it points to are tested. With
// an empty range window slot the picture stays as it was coloured.
void limit_by_range(SBildRecord* record, TDib* picture, TDib* reference) {
    if (!record || !picture || !record->RangeWindowPtr || !*record->RangeWindowPtr) return;
    if (!record->RangeSystemPtr || !*record->RangeSystemPtr || !record->RangeMaskPtr || !record->RangeLowPtr ||
        !record->RangeHighPtr)
        return;
    (*record->RangeSystemPtr)
        ->LimitCut(picture, reference, *record->RangeMaskPtr, *record->RangeLowPtr, *record->RangeHighPtr);
}

// The caller owns the result; FinalFill deletes its copy. The uncoloured picture serves as the
// reference for the range cut.
TDib* colour_picture(TFarbSystem* system, const ParamInits& params, SBildRecord* record, TDib* picture) {
    if (!system || !picture) return nullptr;
    TColor colour(params.Colour);
    TDib* made = system->SetColor(params.ComponentMask, params.LogicMode, &colour, picture);
    limit_by_range(record, made, picture);
    return made;
}

// The slot stays null until the panel is created and shown, so notify_panel_slot cannot reach a
// half-built window during creation.
TFarbBase* make_colour_chooser(TWindow* parent, ParamInits* params, TFarbSystem** system, TWindow** popupSlot,
                               TWindow** panelSlot) {
    if (panelSlot) *panelSlot = nullptr;
    auto* panel = new TFarbBase(parent);
    panel->Params = params;
    panel->SystemPtr = system;
    panel->PopupSlotPtr = popupSlot;
    panel->Create();
    panel->SetWindowPos(nullptr, 0, 0, 60, 20, SWP_NOZORDER);
    panel->ShowWindow(SW_SHOW);
    if (panelSlot) *panelSlot = panel;
    return panel;
}

TFunBase* make_function_chooser(TWindow* parent, ParamInits* params, TFarbSystem** system, TWindow** popupSlot) {
    auto* chooser = new TFunBase(parent);
    chooser->Params = params;
    chooser->SystemPtr = system;
    chooser->PopupSlotPtr = popupSlot;
    chooser->Create();
    chooser->SetWindowPos(nullptr, 0, 0, 60, 20, SWP_NOZORDER);
    return chooser;
}

// The slot is cleared before the window closes, so code that runs during closing finds no panel. A
// panel that is no longer alive is just forgotten, not deleted a second time.
void close_panel_slot(TWindow** slot) {
    if (!slot || !*slot) return;
    TWindow* panel = *slot;
    *slot = nullptr;
    if (TWindow::IsAlive(panel)) {
        panel->CloseWindow();
        delete panel;
    }
}

void notify_panel_slot(TWindow** slot) {
    if (slot && *slot && TWindow::IsAlive(*slot)) (*slot)->EvCommand(CM_PARAMS_CHANGED, 0, 0);
}

// The mask has one byte per pixel, of which bit 0 alone decides; its rows follow the order of
// GetRow. Anything but two 24-bit pictures is left untouched.
void fill_masked(TDib* q, const TDib* t, const char* mask) {
    if (!q || !t || !mask || q->BitsPixel() != 24 || t->BitsPixel() != 24) return;
    const int w = std::min(q->Width(), t->Width()), h = std::min(q->Height(), t->Height());
    for (int y = 0; y < h; ++y) {
        BYTE* row = q->GetRow(y);
        const BYTE* trow = t->GetRow(y);
        // Mask rows are as long as q is wide, without padding, even when a narrower t limits the
        // copied width w.
        const char* m = mask + static_cast<std::size_t>(y) * q->Width();
        for (int x = 0; x < w; ++x)
            if (m[x] & 1) std::memcpy(row + 3 * x, trow + 3 * x, 3);
    }
}

// The caller owns the copy. With k of 0 or less it is a plain duplicate, and a failed halving ends
// the loop with the last good size.
TDib* halved_copy(TDib* picture, int k) {
    if (!picture) return nullptr;
    TDib* copy = new TDib(*picture);
    for (; k > 0; --k) {
        TDib* half = small_dib_mix(copy);
        if (!half) break;
        delete copy;
        copy = half;
    }
    return copy;
}

TDib* reduce_to_shown(TDib* f, TDib* shown, const TRect& region, bool stretched, int z) {
    if (!f || !shown || shown->Width() == 0) return nullptr;
    if (stretched) {
        int k = 0;
        // Counts halvings as the whole power of two in the width ratio: 1000 over 250 gives q = 4,
        // then 2, then 1, so k = 2 and the result is 250 wide. A ratio of 3 gives k = 1.
        for (int q = f->Width() / shown->Width(); q > 1; q >>= 1) ++k;
        return halved_copy(f, k);
    }
    // Without stretching, just the visible region is cut out and halved -z times, so z = -2
    // shrinks it to a quarter in each direction.
    std::unique_ptr<TDib> part(true_color_dib(region.Width(), region.Height()));
    if (!part) return nullptr;
    ausschnitt_copy(part.get(), f, 0, 0, region.left, region.top, region.Width(), region.Height());
    std::unique_ptr<TDib> small(halved_copy(part.get(), -z));
    // Starting from a copy of shown gives the result exactly its dimensions, whatever rounding the
    // halvings brought.
    TDib* out = new TDib(*shown);
    if (small) ausschnitt_copy(out, small.get(), 0, 0, 0, 0, shown->Width(), shown->Height());
    return out;
}

// Converts a window point to a pixel of the shown picture and reads it from the screen DC. `out`
// is written on success alone, so a caller's colour survives a miss.
bool pick_view_colour(TWindow* view, TDib* shown, TDC* screen, const ParamInits& params, TPoint p, COLORREF& out) {
    if (params.ViewFlag) {
        const TRect client = view && TWindow::IsAlive(view) ? view->GetClientRect() : TRect();
        if (shown && client.Width() > 0 && client.Height() > 0) {
            // The product is formed in 64 bits so large coordinates cannot overflow. With a client
            // 400 wide and a picture 200 wide, x = 101 becomes 50.
            p.x = static_cast<int>(static_cast<long long>(p.x) * shown->Width() / client.Width());
            p.y = static_cast<int>(static_cast<long long>(p.y) * shown->Height() / client.Height());
        }
    } else if (params.ZoomShift > 0) {
        // Each zoom step doubles the pixels, so with ZoomShift 2 the window x 13 falls on picture
        // x 3.
        p.x >>= params.ZoomShift;
        p.y >>= params.ZoomShift;
    }
    if (!screen) return false;
    const COLORREF colour = screen->GetPixel(p);
    if (colour == CLR_INVALID) return false;  // outside the shown picture
    out = colour & 0xFFFFFF;
    return true;
}

namespace {

// Writes back in the unstretched, reduced view alone; a null part means there is nothing to
// return.
void copy_back_part(TDib* picture, TDib* part, const TRect& region, const ParamInits* params) {
    if (params && !params->ViewFlag && params->ZoomShift < 0 && part && picture)
        ausschnitt_copy(picture, part, region.left, region.top, 0, 0, region.Width(), region.Height());
}

}  // namespace

// ---- TMalBase ----------------------------------------------------------------------

TMalBase::TMalBase(TWindow* parent, const char* title, TModule* module) : TToolBase(parent, title, module) {}

// Destroy runs here, while the object is still a TMalBase, so virtual calls made on the way still
// reach this class's overrides.
TMalBase::~TMalBase() {
    close_panel_slot(ColourPanelSlot);
    Destroy();
}

void TMalBase::SetupWindow() {
    TToolBase::SetupWindow();
    // ColourPtr points into Params, so a colour picked with the right button is the one
    // colour_picture reads.
    ColourPtr = Params ? &Params->Colour : nullptr;
    make_colour_chooser(this, Params, SystemPtr, PopupSlotPtr, ColourPanelSlot);
    if (Params) Params->Changed = 1;
}

void TMalBase::Hilfe() { limnery_help(this, Params ? Params->ProgramPath : nullptr, 902); }

TDib* TMalBase::ColourPicture(TDib* picture) {
    if (!ColourPtr || !Params) return nullptr;
    return colour_picture(SystemPtr ? *SystemPtr : nullptr, *Params, Record, picture);
}

// Without a shown picture Changed stays set and the next move tries again. It is cleared before
// the later checks, so their messages appear once per change.
void TMalBase::MouseMove(uint modifiers, TPoint& point) {
    TToolBase::MouseMove(modifiers, point);
    if (!Params || !Params->Changed || Dragging) return;
    TDib* shown = Shown();
    if (!shown) {
        MessageBox("kein Ausschnitt", "TMalBase", MB_OK);
        return;
    }
    Params->Changed = 0;
    DropTarget();
    if (!ColourPtr) {
        MessageBox("kein color", "TMalBase", MB_OK);
        return;
    }
    if (!SystemPtr || !*SystemPtr) {
        MessageBox("kein FarbBase", "TMalBase", MB_OK);
        return;
    }
    TWaitCursor wait;
    SetupDC();
    SetupState();
    ZielDib = ColourPicture(shown);
    State.ZielDib = ZielDib;
    SetupZielDC();
    State.ZielDC = ZielDC;
    State.ZielBitmap = ZielBitmap;
    delete OriZielDib;
    OriZielDib = nullptr;
    // For a view at 1:1 or enlarged, OriZielDib stays null and State.ZielDib serves the final
    // fill.
    if (Params->ViewFlag || Params->ZoomShift < 0) OriZielDib = ColourPicture(Picture());
}

bool TMalBase::RButtonDown(uint, TPoint& point) {
    if (Dragging) {
        CancelDrag();
        return true;
    }
    if (!Params || !(Params->PanelFlags & 1)) return false;
    COLORREF colour = 0;
    // A failed pick still counts as handled, but neither the colour nor Changed is touched.
    if (!pick_view_colour(View(), Shown(), State.DC, *Params, point, colour)) return true;  // the colour stays
    if (ColourPtr) *ColourPtr = colour;
    Params->Changed = 1;
    notify_panel_slot(ColourPanelSlot);
    return true;
}

void TMalBase::FinalFill(TDib* filled, TDib*, char* mask, TRect& region) {
    TDib* part = nullptr;
    TDib* made = nullptr;
    // In a stretched or reduced view ZielDib does not match the filled picture's resolution, so
    // the colour is computed afresh from the filled pixels. Otherwise `made` stays null and
    // deleting it does nothing.
    const bool reduced = Params && (Params->ViewFlag || Params->ZoomShift < 0);
    if (reduced) made = ColourPicture(filled);
    fill_masked(filled, reduced ? made : State.ZielDib, mask);
    if (reduced && Params && !Params->ViewFlag) part = filled;
    copy_back_part(Picture(), part, region, Params);
    delete made;
}

// ---- TActionBase -------------------------------------------------------------------------

TActionBase::TActionBase(TWindow* parent, const char* title, TModule* module) : TToolBase(parent, title, module) {}

TActionBase::~TActionBase() { Destroy(); }

void TActionBase::SetupWindow() {
    TToolBase::SetupWindow();
    Chooser = make_function_chooser(this, Params, SystemPtr, PopupSlotPtr);
    // Forces the first mouse move to build a target even if no parameter was touched.
    if (Params) Params->Changed = 1;
}

void TActionBase::Hilfe() { limnery_help(this, Params ? Params->ProgramPath : nullptr, 903); }

void TActionBase::MouseMove(uint modifiers, TPoint& point) {
    TToolBase::MouseMove(modifiers, point);
    if (!Params || !Params->Changed || Dragging) return;
    TWaitCursor wait;
    TDib* shown = Shown();
    if (!shown) {
        MessageBox("kein Ausschnitt", "TActionBase", MB_OK);
        return;
    }
    delete OriZielDib;
    OriZielDib = nullptr;
    const bool stretched = Params->ViewFlag != 0;
    const int z = Params->ZoomShift;
    // A stretched or reduced view needs the function on the full picture, because the shown
    // version is then derived from that result. A null result returns with Changed still set, so
    // the next move tries again.
    TDib* f = DoFunction(stretched || z < 0 ? Picture() : shown);
    if (!f) return;
    DropTarget();
    SetupDC();
    SetupState();
    if (!stretched && z >= 0) {
        // Here the result is itself the shown target. In the other branch it becomes OriZielDib
        // and ZielDib is a separate, smaller picture, so the two never share one object.
        ZielDib = f;
    } else {
        OriZielDib = f;
        TRect r;
        OriView(r);
        if (shown->Width() == 0) return;
        ZielDib = reduce_to_shown(f, shown, r, stretched, z);
    }
    State.ZielDib = ZielDib;
    SetupZielDC();
    State.ZielDC = ZielDC;
    State.ZielBitmap = ZielBitmap;
    Params->Changed = 0;
}

bool TActionBase::RButtonDown(uint, TPoint&) {
    if (!Dragging) return false;
    CancelDrag();
    return true;
}

void TActionBase::FinalFill(TDib* filled, TDib*, char* mask, TRect& region) {
    TDib* made = nullptr;
    const bool reduced = Params && (Params->ViewFlag || Params->ZoomShift < 0);
    // The function must run before fill_masked, while `filled` still holds the unmodified source
    // pixels.
    if (reduced) made = DoFunction(filled);
    fill_masked(filled, reduced ? made : State.ZielDib, mask);
    copy_back_part(Picture(), reduced && !Params->ViewFlag ? filled : nullptr, region, Params);
    delete made;
}
