// The panel's dialoge windows.
#include "bilddialog.h"

namespace limnery {

namespace {

TWorkBase* MakeDialogeTool(TWindow* parent, int) { return new TWorkBase(parent); }

TWindow* MakeDialogeSystemDialog(TWindow*, ParamInits*, TWindow**, TWindow**, TFarbSystem** system) {
    *system = nullptr;
    return nullptr;
}

void StartDialogeThread(TWorkBase*) {}

bool DialogeThreadRunning(TWorkBase*) { return false; }

}  // namespace

ToolKit DialogeKit() {
    return ToolKit{&MakeDialogeTool, &MakeDialogeSystemDialog, &StartDialogeThread, &DialogeThreadRunning};
}

ToolKit Kit = DialogeKit();

}  // namespace limnery
