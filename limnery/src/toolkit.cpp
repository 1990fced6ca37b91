// The panel's dialoge windows.
#include "bilddialog.h"
#include "dialoge/funbase.h"
#include "dialoge/malbase.h"
#include "dialoge/mixbase.h"
#include "dialoge/textbase.h"

namespace limnery {

namespace {

// The colour-cycling and job windows, which dialoge does not offer yet, are
// the functions window for now.
TWorkBase* MakeDialogeTool(TWindow* parent, int mode) {
    // A mode without a case of its own, such as 6 or 7, gets the functions window, so every mode
    // yields a window.
    switch (mode) {
        case 2: return new TMalBase(parent);
        case 3: return new TActionBase(parent);
        case 4: return new TTextBase(parent);
        case 5: return new TMixBase(parent);
        case 8: return new TSchriftAction(parent);
        default: return new TFunDialog(parent);
    }
}

TSystemDialog* MakeDialogeSystemDialog(TWindow* parent, ParamInits* params, TWindow** popupSlot,
                                       TWindow** colourPanelSlot, TFarbSystem** system) {
    auto* dialog = new TSystemDialog(parent);
    // The links are set before Create, so code that runs during creation can already use them;
    // System is read only once Create has returned.
    dialog->Params = params;
    dialog->PopupSlotPtr = popupSlot;
    dialog->ColourPanelSlot = colourPanelSlot;
    dialog->Create();
    *system = dialog->System;
    return dialog;
}

// The two thread hooks fill their slots in the kit without doing work: starting does nothing, and
// the query answers false for every window.
void StartDialogeThread(TWorkBase*) {}

bool DialogeThreadRunning(TWorkBase*) { return false; }

}  // namespace

ToolKit DialogeKit() {
    return ToolKit{&MakeDialogeTool, &MakeDialogeSystemDialog, &StartDialogeThread, &DialogeThreadRunning};
}

ToolKit Kit = DialogeKit();

}  // namespace limnery
