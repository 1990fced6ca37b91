// TFrameWindow: a window with a client window, menu, accelerators and icon.
// Unhandled commands go to the client. A top-level frame routes menu,
// accelerator and tool-bar commands: focus window, its parents (MDI child,
// MDI client), the frame, then the application; enablers follow the same road.
#pragma once

#include "owl/menu.h"
#include "owl/window.h"

class TFrameWindow : public TWindow {
public:
    TFrameWindow(TWindow* parent, const char* title = nullptr, TWindow* clientWnd = nullptr,
                 bool shrinkToClient = false, TModule* module = nullptr);
    ~TFrameWindow() override;

    TWindow* GetClientWindow() const { return ClientWnd; }
    // Puts a new client in place; returns the old one, which the caller deletes.
    virtual TWindow* SetClientWindow(TWindow* clientWnd);
    bool AssignMenu(TResId menuResId);
    bool SetMenuDescr(const TMenuDescr& menuDescr);
    const TMenuDescr* GetMenuDescr() const { return MenuDescr.get(); }
    bool SetIcon(TModule* module, TResId resId);
    bool SetIconSm(TModule* module, TResId resId);
    HACCEL GetAccelerators() const { return HAccel; }

    // The route of a command from the focus window to the application;
    // true when some window handled it.
    bool RouteCommand(uint id, uint notifyCode = 0);
    void RouteCommandEnable(TCommandEnabler& ce);

    LRESULT EvCommand(uint id, HWND hWndCtl, uint notifyCode) override;
    void EvCommandEnable(TCommandEnabler& ce) override;
    bool PreProcessMsg(MSG& msg) override;
    bool IdleAction(long idleCount) override;
    void CloseWindow(int retVal = 0) override;
    void ShutDownWindow(int retVal = 0) override;
    bool CanClose() override;
    LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override;

    void EvSize(uint sizeType, TSize& size) override;
    void EvSetFocus(HWND hWndLostFocus) override;
    void EvClose() override;

    bool KeyboardHandling = false;

protected:
    void SetupWindow() override;
    // Places the client (and decorations) in the client area.
    virtual void Layout();
    // The first window of the command route when the focus is elsewhere.
    virtual TWindow* GetCommandTarget();
    // The standard exit command: the main window closes (after asking).
    void CmExit();
    TWindow* ClientWnd = nullptr;
    HACCEL HAccel = nullptr;
    HICON Icon = nullptr, IconSm = nullptr;
    std::unique_ptr<TMenuDescr> MenuDescr;

    DECLARE_RESPONSE_TABLE(TFrameWindow);
};
