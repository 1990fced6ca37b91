// The panel's dialoge windows.
#include "dialoge/autobase.h"
#include "dialoge/funbase.h"
#include "dialoge/malbase.h"
#include "dialoge/mixbase.h"
#include "dialoge/testjob.h"
#include "dialoge/textbase.h"
#include "panel.h"

namespace limnery {

namespace {

// The modes 2 to 8 have their own tools; mode 1 and every other number give TFunDialog. The caller
// gets a window that hasn't been created yet.
TWorkBase* MakeDialogeTool(TWindow* parent, int mode) {
    switch (mode) {
        case 2: return new TMalBase(parent);
        case 3: return new TActionBase(parent);
        case 4: return new TTextBase(parent);
        case 5: return new TMixBase(parent);
        case 6: return new TAutoBase(parent);
        case 7: return new TTestJob(parent);
        case 8: return new TSchriftAction(parent);
        default: return new TFunDialog(parent);
    }
}

// The slots must be set before Create, so the dialog can use them during its setup. The system is
// read after Create. The caller deletes the dialog.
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

// Tools without a thread fail the cast and are left alone, so this may be called for any tool.
void StartDialogeThread(TWorkBase* tool) {
    if (auto* threaded = dynamic_cast<TThreadBase*>(tool)) threaded->Start();
}

// Null and tools without a thread give false, which ends the waiting in CloseFromMenu.
bool DialogeThreadRunning(TWorkBase* tool) {
    auto* threaded = dynamic_cast<TThreadBase*>(tool);
    return threaded && threaded->GetStatus() == TThread::Running;
}

}  // namespace

// The functions are assigned by position and must keep the order of ToolKit's fields.
ToolKit DialogeKit() {
    return ToolKit{&MakeDialogeTool, &MakeDialogeSystemDialog, &StartDialogeThread, &DialogeThreadRunning};
}

ToolKit Kit = DialogeKit();

}  // namespace limnery
