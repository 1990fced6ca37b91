// MDI: TMDIClient (children in creation order, window commands) and TMDIFrame.
#pragma once

#include "owl/framewin.h"

class TMDIChild;

class TMDIClient : public TWindow {
public:
    explicit TMDIClient(TModule* module = nullptr);
    ~TMDIClient() override;

    TMDIChild* GetActiveMDIChild() const;
    // Children in creation order.
    std::vector<TMDIChild*> GetMDIChildren() const;
    virtual TMDIChild* CreateChild();
    virtual TMDIChild* InitChild();
    virtual void CascadeChildren();
    virtual void TileChildren(int tile = MDITILE_VERTICAL);
    virtual void ArrangeIcons();
    // Asks every child; closes them all only when none refuses.
    virtual bool CloseChildren();

    const char* GetClassName() override { return WC_MDICLIENT; }
    void EvDropFiles(TDropInfo dropInfo) override;
    // The entries of the window list are the client's own: always enabled.
    void EvCommandEnable(TCommandEnabler& ce) override;

    // The popup that lists the children (found when the frame's menu is set).
    HMENU WindowMenu = nullptr;

protected:
    bool PerformCreate() override;
    void CmCascadeChildren() { CascadeChildren(); }
    void CmTileChildren() { TileChildren(); }
    void CmTileChildrenHoriz() { TileChildren(MDITILE_HORIZONTAL); }
    void CmArrangeIcons() { ArrangeIcons(); }
    void CmCloseChildren() { CloseChildren(); }
    void CmCreateChild() { CreateChild(); }
    void CmChildActionEnable(TCommandEnabler& ce);

private:
    CLIENTCREATESTRUCT Ccs{};
    DECLARE_RESPONSE_TABLE(TMDIClient);
};

class TMDIFrame : public TFrameWindow {
public:
    TMDIFrame(const char* title, TResId menuResId, TMDIClient& clientWnd = *new TMDIClient, TModule* module = nullptr);
    TMDIClient* GetClientWindow() const { return static_cast<TMDIClient*>(ClientWnd); }
    LRESULT DefWindowProc(UINT msg, WPARAM wp, LPARAM lp) override;
    bool PreProcessMsg(MSG& msg) override;

protected:
    void SetupWindow() override;
    TWindow* GetCommandTarget() override;
};

// Shared by the MDI frames: the popup holding the window commands; the
// command target (the active child's client, else the MDI client); the MDI
// keys of the client (Ctrl+F4, Ctrl+F6, Ctrl+Tab).
HMENU OwlFindWindowMenu(HMENU bar);
TWindow* OwlMdiCommandTarget(TMDIClient* client);
bool OwlTranslateMdiKeys(TWindow* client, MSG& msg);
