// The panel's dialoge windows.
#include "bilddialog.h"
#include "dialoge/funbase.h"

namespace limnery {

namespace {

// The modes whose windows dialoge does not offer yet get the functions window.
TWorkBase* MakeDialogeTool(TWindow* parent, int) { return new TFunDialog(parent); }

TSystemDialog* MakeDialogeSystemDialog(TWindow* parent, ParamInits* params, TWindow** popupSlot,
                                       TWindow** colourPanelSlot, TFarbSystem** system) {
    auto* dialog = new TSystemDialog(parent);
    dialog->Params = params;
    dialog->PopupSlotPtr = popupSlot;
    dialog->ColourPanelSlot = colourPanelSlot;
    dialog->Create();
    *system = dialog->System;
    return dialog;
}

void StartDialogeThread(TWorkBase*) {}

bool DialogeThreadRunning(TWorkBase*) { return false; }

}  // namespace

ToolKit DialogeKit() {
    return ToolKit{&MakeDialogeTool, &MakeDialogeSystemDialog, &StartDialogeThread, &DialogeThreadRunning};
}

ToolKit Kit = DialogeKit();

}  // namespace limnery
