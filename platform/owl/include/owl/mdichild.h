// TMDIChild: a frame inside the MDI client. Activating it focuses its client.
#pragma once

#include "owl/framewin.h"
#include "owl/mdi.h"

// Specialises a frame window for life inside an MDI client by overriding its creation, showing,
// destruction, focus and message handling, with a separate virtual hook for activation changes.
class TMDIChild : public TFrameWindow {
public:
    TMDIChild(TMDIClient& parent, const char* title = nullptr, TWindow* clientWnd = nullptr,
              bool shrinkToClient = false, TModule* module = nullptr);
    ~TMDIChild() override;

    // The checked cast gives null when Parent is null or not a TMDIClient, so test the result
    // before using it.
    TMDIClient* GetMDIClient() const { return dynamic_cast<TMDIClient*>(Parent); }
    bool ShowWindow(int cmdShow) override;
    void Destroy(int retVal = 0) override;
    LRESULT DefWindowProc(UINT msg, WPARAM wp, LPARAM lp) override;
    LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override;
    // Raises and activates it.
    bool BringWindowToTop();
    void EvSetFocus(HWND hWndLostFocus) override;
    virtual void EvMDIActivate(HWND hWndActivated, HWND hWndDeactivated);

protected:
    bool PerformCreate() override;
};
