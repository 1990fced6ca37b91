// TPicMdiChild: the view-only picture window.
#pragma once

#include "dialoge/records.h"
#include "owl/dib.h"
#include "owl/mdichild.h"

class TBildBase;
struct SZoomRecord;

class TPicMdiChild : public TMDIChild {
public:
    TPicMdiChild(TMDIClient& parent, const char* title = nullptr, TWindow* clientWnd = nullptr,
                 bool shrinkToClient = false, TModule* module = nullptr);
    ~TPicMdiChild() override;

    TDib* Dib = nullptr;
    ParamInits Params;
    TBildBase* View = nullptr;
    SZoomRecord* Zoom = nullptr;
    TDib* WorkCopy = nullptr;
    int WorkLevel = 0;

    void CloseWindow(int retVal = 0) override { TWindow::CloseWindow(retVal); }
    // As the editing window: the question about a changed picture.
    bool CanClose() override;
    LRESULT EvCommand(uint id, HWND hWndCtl, uint notifyCode) override;
    void EvSize(uint sizeType, TSize& size) override;
    void EvMove(TPoint& clientOrigin) override;
    void CeFilePrint(TCommandEnabler& ce) { ce.Enable(false); }
    // Another view-only window (673) or an editing window (659) of the picture.
    void CmZusatzansicht();
    void CmZusatzbearbeitung();
    // The shown copy: the picture halved -ZoomShift times.
    void MakeSmallDib();
    // Points the registry entry at what the view shows.
    void SetDib();

protected:
    void SetupWindow() override;

    DECLARE_RESPONSE_TABLE(TPicMdiChild);
};
