// TDialog: a window from a dialog template, modal (Execute) or modeless
// (Create, also as a frame's client). SetupWindow binds the template's
// controls to their wrapper objects.
#pragma once

#include "owl/window.h"

class TDialog : public TWindow {
public:
    TDialog(TWindow* parent, TResId resId, TModule* module = nullptr);
    ~TDialog() override;

    // Modal: returns the value the dialog ended with (the button id), -1 on failure.
    virtual int Execute();
    bool Create() override;
    void CloseWindow(int retVal = IDCANCEL) override;
    void Destroy(int retVal = IDCANCEL) override;
    LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override;
    virtual bool EvInitDialog(HWND hWndFocus);
    bool IsModal() const { return Modal; }
    TResId GetResId() const { return ResId; }
    void SetDefaultId(int id) { SendMessage(DM_SETDEFID, static_cast<WPARAM>(id)); }

protected:
    void CmOk();
    void CmCancel();
    void SetupWindow() override;
    bool PerformCreate() override;
    TResId ResId;
    bool Modal = false;

    DECLARE_RESPONSE_TABLE(TDialog);
};
