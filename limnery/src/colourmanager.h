// The colour manager of the print page: the "Farbmanager" window and its
// dialog with the colour system, the gamma entries and "speichern".
#pragma once

#include "owl/checkbox.h"
#include "owl/dialog.h"
#include "owl/mdichild.h"
#include "printing.h"

class TDruckManager : public TDialog {
public:
    TDruckManager(TWindow* parent, TResId resId, TModule* module = nullptr);
    ~TDruckManager() override;
    LRESULT EvCommand(uint id, HWND hWndCtl, uint notifyCode) override;
    void CmOk();
    void CmHelp();

    TDruckDialog* Strip = nullptr;
    TGammaEnter* Entries[3] = {};
    TCheckBox* SaveBox = nullptr;
    TWindow* PanelSlot = nullptr;
    TSystemDialog* SysDialog = nullptr;
    TWindow* PopupSlot = nullptr;

protected:
    void SetupWindow() override;

private:
    void MakeSystemDialog();
    void MakeEntries();
    void ShowEntries();
    void RepaintPage();
};

class TDruckManKind : public TMDIChild {
public:
    TDruckManKind(TMDIClient& parent, const char* title = nullptr, TWindow* client = nullptr,
                  bool shrinkToClient = false, TModule* module = nullptr);
    ~TDruckManKind() override;
    LRESULT EvCommand(uint id, HWND hWndCtl, uint notifyCode) override;
    // A dialog prints as an empty sheet: "drucken" is off while it is active.
    void CeFilePrint(TCommandEnabler& ce) { ce.Enable(false); }
    TDruckDialog* Strip = nullptr;
    DECLARE_RESPONSE_TABLE(TDruckManKind);
};

namespace limnery {
// Makes the print page of `strip` the active child again, when it is open.
void ActivatePrintPage(TDruckDialog* strip);
// Registers dialog resource 3 once.
void RegisterDruckManagerDialog();
}  // namespace limnery
