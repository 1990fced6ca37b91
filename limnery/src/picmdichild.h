// TPicMdiChild: the view-only picture window.
#pragma once

#include "dialoge/records.h"
#include "owl/dib.h"
#include "owl/mdichild.h"

class TBildBase;

// Dib is handed to the MDI client at the end, whereas WorkCopy is deleted by this window. View is
// used only after an IsAlive test, as it can go earlier.
class TPicMdiChild : public TMDIChild {
public:
    TPicMdiChild(TMDIClient& parent, const char* title = nullptr, TWindow* clientWnd = nullptr,
                 bool shrinkToClient = false, TModule* module = nullptr);
    ~TPicMdiChild() override;

    TDib* Dib = nullptr;
    ParamInits Params;
    TDib* WorkCopy = nullptr;
    int WorkLevel = 0;
    TBildBase* View = nullptr;

    LRESULT EvCommand(uint id, HWND hWndCtl, uint notifyCode) override;
};
