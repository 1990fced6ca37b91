// TBildMdiChild: the editing picture window. It holds the picture and its
// settings record and has the editing panel as its client window.
#pragma once

#include "dialoge/records.h"
#include "owl/dib.h"
#include "owl/mdichild.h"

class TBildDialog;

class TBildMdiChild : public TMDIChild {
public:
    TBildMdiChild(TMDIClient& parent, const char* title = nullptr, TWindow* clientWnd = nullptr,
                  bool shrinkToClient = false, TModule* module = nullptr);
    ~TBildMdiChild() override;

    TDib* Dib = nullptr;
    ParamInits Params;
    TBildDialog* Panel = nullptr;

    void CloseWindow(int retVal = 0) override { TWindow::CloseWindow(retVal); }
    // The question about a changed picture
    // (TLimneryMDIClient::MayClosePicture), then the panel and its windows.
    bool CanClose() override;
    LRESULT EvCommand(uint id, HWND hWndCtl, uint notifyCode) override;
    void EvMove(TPoint& clientOrigin) override;
    void EvMDIActivate(HWND hWndActivated, HWND hWndDeactivated) override;
    void CeFilePrint(TCommandEnabler& ce);
    // CM_PANEL_REFRESH to the client of every other window of the picture.
    void RefreshOtherWindows();

protected:
    void SetupWindow() override;

    DECLARE_RESPONSE_TABLE(TBildMdiChild);
};
