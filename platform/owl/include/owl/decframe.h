// Decorated frames: bars at the edges (Insert), the client in the rest, menu
// hints in the status bar. TDecoratedMDIFrame adds the MDI client.
#pragma once

#include <vector>

#include "owl/framewin.h"
#include "owl/mdi.h"

class TStatusBar;

class TDecoratedFrame : public TFrameWindow {
public:
    enum TLocation { None, Top, Bottom, Left, Right };
    TDecoratedFrame(TWindow* parent, const char* title, TWindow* clientWnd, bool trackMenuSelection = false,
                    TModule* module = nullptr);
    virtual void Insert(TWindow& decoration, TLocation location = Top);
    // Takes a decoration out of the layout (the window stays); the client takes its room.
    void RemoveDecoration(TWindow& decoration);
    TStatusBar* GetStatusBar() const;
    bool TrackMenuSelection;

    void EvMenuSelect(uint menuItemId, uint flags, HMENU hMenu) override;
    void EvEnterIdle(uint source, HWND hWndDlg) override;

protected:
    void SetupWindow() override;
    void Layout() override;
    struct TDecoration {
        TWindow* Window;
        TLocation Location;
    };
    std::vector<TDecoration> Decorations;
};

class TDecoratedMDIFrame : public TDecoratedFrame {
public:
    TDecoratedMDIFrame(const char* title, TResId menuResId, TMDIClient& clientWnd = *new TMDIClient,
                       bool trackMenuSelection = false, TModule* module = nullptr);
    TMDIClient* GetClientWindow() const { return dynamic_cast<TMDIClient*>(ClientWnd); }
    LRESULT DefWindowProc(UINT msg, WPARAM wp, LPARAM lp) override;
    bool PreProcessMsg(MSG& msg) override;

protected:
    TWindow* GetCommandTarget() override;
};
