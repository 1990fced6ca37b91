/*
 * Ties a window to the shared state behind Record and Params and works out which part of the
 * picture is on view. SetupWindow copies the shared pointers, so they are ready only once the
 * window has been set up. OriView computes the visible rectangle, and view_dib uses it when it has
 * to cut that part out of the full picture. Mouse movement hides a shared popup, and the empty
 * virtual handlers leave derived classes to react where they need to.
 */
#include "dialoge/workbase.h"

#include <cstring>
#include <string>

#include "ostrel/ostrel.h"
#include "owl/dib.h"
#include "owl/scroller.h"

// The slot is cleared even if its window is already dead, so no stale pointer stays behind. The
// window is hidden, not destroyed.
void hide_popup_slot(TWindow** slot) {
    if (!slot || !*slot) return;
    if (TWindow::IsAlive(*slot)) (*slot)->ShowWindow(SW_HIDE);
    *slot = nullptr;
}

// The help file is sought beside the program: C:\prog\app.exe leads to C:\prog\Limnery.hlp. A null
// path or one without a separator gives the error box.
void limnery_help(TWindow* owner, const char* programPath, int context) {
    const char* cut = nullptr;
    if (programPath)
        for (const char* p = programPath; *p; ++p)
            if (*p == '/' || *p == '\\') cut = p;
    if (!cut) {
        owner->MessageBox("Hilfedatei nicht gefunden", "Fehler", MB_OK);
        return;
    }
    std::string file(programPath, cut + 1);
    file += "Limnery.hlp";
    owner->WinHelp(file.c_str(), HELP_CONTEXT, static_cast<ULONG_PTR>(context));
}

DEFINE_RESPONSE_TABLE1(TWorkBase, TWindow)
    EV_WM_MOUSEMOVE,
END_RESPONSE_TABLE;

TWorkBase::TWorkBase(TWindow* parent, const char* title, TModule* module)
    : TWindow(parent, title, module), Tips(this) {
    SetBkgndColor(TColor::SysMenu);
}

// Destroyed here because Tips and the other members still exist; they go after this body.
TWorkBase::~TWorkBase() { Destroy(); }

void TWorkBase::SetupWindow() {
    TWindow::SetupWindow();
    if (Record) {
        ShownPtr = Record->ShownPtr;
        PopupSlotPtr = Record->PopupSlotPtr;
        ViewPtr = Record->ViewPtr;
        SystemPtr = Record->SystemPtr;
    }
    if (Params) WindowList = Params->WindowList;
}

bool TWorkBase::PreProcessMsg(MSG& msg) {
    // A relayed message skips the base's preprocessing, but false still lets it be dispatched.
    if (Tips.Relay(msg)) return false;
    return TWindow::PreProcessMsg(msg);
}

void TWorkBase::Reset() {}
void TWorkBase::Hilfe() {}
void TWorkBase::LButtonDown(uint, TPoint&) {}
void TWorkBase::LButtonUp(uint, TPoint&) {}
void TWorkBase::MouseMove(uint, TPoint&) {}
bool TWorkBase::RButtonDown(uint, TPoint&) { return false; }
void TWorkBase::VScroll(uint, uint, HWND) {}
void TWorkBase::HScroll(uint, uint, HWND) {}
void TWorkBase::ReSize(uint, TSize&) {}

void TWorkBase::HidePopupSlot() { hide_popup_slot(PopupSlotPtr); }

void TWorkBase::EvMouseMove(uint modifiers, TPoint& point) {
    TWindow::EvMouseMove(modifiers, point);
    HidePopupSlot();
}

TDib* TWorkBase::Picture() const {
    return Record && Record->PicturePtr ? *Record->PicturePtr : nullptr;
}

void TWorkBase::OriView(TRect& out) {
    TDib* picture = Picture();
    out = picture ? TRect(0, 0, picture->Width(), picture->Height()) : TRect(0, 0, 0, 0);
    if (!Params || Params->ViewFlag) return;
    long xPos = 0, xRange = 0, yPos = 0, yRange = 0;
    if (TWindow* view = View(); view && TWindow::IsAlive(view) && view->Scroller) {
        xPos = view->Scroller->XPos;
        xRange = view->Scroller->XRange;
        yPos = view->Scroller->YPos;
        yRange = view->Scroller->YRange;
    }
    const int x0 = xRange ? static_cast<int>(xPos) : 0;
    // Vertical positions count from the bottom, as dib rows do, so the scroll position is
    // subtracted from the range.
    const int y0 = yRange ? static_cast<int>(yRange - yPos) : 0;
    TDib* shown = Shown();
    const int w = shown ? shown->Width() : 0, h = shown ? shown->Height() : 0;
    const int z = Params->ZoomShift;
    if (z < 0) {
        if (!xRange && !yRange) return;
        // Each negative zoom step halves the view, so shifting left leads back to picture size: at
        // zoom -1, x0 = 50 and w = 300 give 100 to 700. At zoom 1 the other branch gives 25 to
        // 325.
        const int s = -z;
        out = TRect(x0 << s, y0 << s, (x0 << s) + (w << s), (y0 << s) + (h << s));
    } else {
        out = TRect(x0 >> z, y0 >> z, (x0 >> z) + w, (y0 >> z) + h);
    }
}

// The caller must delete *made if it is set. The result itself may be the shared Shown() or
// Picture(), which stays with its owner; null comes after a message.
TDib* TWorkBase::view_dib(TDib** made) {
    *made = nullptr;
    TDib* result = nullptr;
    if (Params && !Params->ViewFlag && Params->ZoomShift >= 0) {
        result = Shown();
    } else if (Params && Params->ViewFlag) {
        result = Picture();
    } else if (Params) {
        if (TDib* picture = Picture()) {
            TRect r;
            OriView(r);
            if (TDib* cut = true_color_dib(r.Width(), r.Height())) {
                // r.top goes in unconverted because OriView already counts from the bottom.
                ausschnitt_copy(cut, picture, 0, 0, r.left, r.top, r.Width(), r.Height());
                *made = cut;
                result = cut;
            }
        }
    }
    if (!result) MessageBox("keine dib", "WorkBase", MB_OK);
    return result;
}

void TWorkBase::makeSmallDib() {
    if (!Record || !Record->WorkCopyPtr || !Params) return;
    TDib*& work = *Record->WorkCopyPtr;
    // Deleted and cleared before the picture is fetched, so that a missing picture leaves null and
    // no dangling pointer.
    delete work;
    work = nullptr;
    TDib* picture = Picture();
    if (!picture) return;
    TDib* copy = new TDib(*picture);
    // Zoom -3 halves three times, 800 to 100 pixels. At zoom 0 and above the copy keeps full size.
    for (int n = -Params->ZoomShift; n > 0; --n) {
        // A copy narrower or lower than 2 pixels halves to null: keep the last one.
        TDib* half = small_dib_mix(copy);
        if (!half) break;
        delete copy;
        copy = half;
    }
    work = copy;
}
