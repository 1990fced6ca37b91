/*
 * Applies the function chosen in an embedded strip to the picture of the current view. The strip
 * sends its choice as a command to this window, whose EvCommand fetches the working picture, runs
 * DoFunction on it, writes the result back and tells the parent.
 */
#include "dialoge/cmids.h"
#include "dialoge/funbase.h"
#include "ostrel/ostrel.h"
#include "owl/dib.h"
#include "owl/wcursor.h"

namespace {
// The chooser's ids that apply: every function and the first 13 pictures of the list.
constexpr uint kApplyFirst = CM_FUNCTION_FIRST, kApplyLast = CM_FUNCTION_FIRST + 102;
}  // namespace

DEFINE_RESPONSE_TABLE1(TFunDialog, TWorkBase)
END_RESPONSE_TABLE;

TFunDialog::TFunDialog(TWindow* parent, const char* title, TModule* module) : TWorkBase(parent, title, module) {}

TFunDialog::~TFunDialog() { Destroy(); }

void TFunDialog::SetupWindow() {
    TWorkBase::SetupWindow();
    Chooser = new TFunBase(this);
    // The fields must be filled before Create, because the chooser's SetupWindow reads Params.
    Chooser->Params = Params;
    Chooser->SystemPtr = SystemPtr;
    Chooser->PopupSlotPtr = PopupSlotPtr;
    Chooser->Create();
    Chooser->SetWindowPos(nullptr, 0, 0, 60, 20, SWP_NOZORDER);
}

void TFunDialog::Hilfe() { limnery_help(this, Params ? Params->ProgramPath : nullptr, 901); }

void TFunDialog::LButtonDown(uint, TPoint&) {}

LRESULT TFunDialog::EvCommand(uint id, HWND control, uint notification) {
    if (control || id < kApplyFirst || id > kApplyLast) return TWorkBase::EvCommand(id, control, notification);
    TWindow* view = View();
    if (view) view->EvCommand(CM_BEFORE_CHANGE, 0, 0);
    TWaitCursor wait;
    // Takes a picture that view_dib built just for this call, which then has to be deleted here.
    TDib* made = nullptr;
    TDib* work = view_dib(&made);
    if (!work) return 0;
    TDib* result = DoFunction(work);
    if (!result) {
        delete made;
        return 0;
    }
    // Params needs no test at this point, since DoFunction gives null without it.
    if (Params->ViewFlag || Params->ZoomShift >= 0) {
        dib_to_dib_copy(work, result);
    } else if (TDib* picture = Picture()) {
        TRect r;
        // With a negative ZoomShift the result goes into the full picture, at the corner OriView
        // gives, and not into work.
        OriView(r);
        ausschnitt_copy(picture, result, r.left, r.top, 0, 0, result->Width(), result->Height());
    }
    delete made;
    delete result;
    if (Parent) Parent->EvCommand(CM_PICTURE_CHANGED, 0, 0);
    if (view && TWindow::IsAlive(view)) view->Invalidate(true);
    return 1;
}
