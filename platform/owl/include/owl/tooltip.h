// TTooltip: tips for rectangles of a window or for controls (at most 20 per window).
#pragma once

#include <string>

#include "owl/window.h"

class TToolInfo : public TOOLINFO {
public:
    TToolInfo(HWND window, const TRect& rect, uint toolId, const char* text = LPSTR_TEXTCALLBACK);
    TToolInfo(HWND window, HWND control, const char* text = LPSTR_TEXTCALLBACK);
    TToolInfo();

private:
    std::string Text;
};

class TTooltip : public TWindow {
public:
    explicit TTooltip(TWindow* parent, bool alwaysTip = true, TModule* module = nullptr);
    const char* GetClassName() override { return TOOLTIPS_CLASS; }
    bool AddTool(const TToolInfo& ti);
    void DeleteTool(const TToolInfo& ti) { SendMessage(TTM_DELTOOL, 0, reinterpret_cast<LPARAM>(&ti)); }
    void UpdateTipText(const TToolInfo& ti) { SendMessage(TTM_UPDATETIPTEXT, 0, reinterpret_cast<LPARAM>(&ti)); }
    uint GetToolCount() const { return static_cast<uint>(SendMessage(TTM_GETTOOLCOUNT)); }
    void Activate(bool activate = true) { SendMessage(TTM_ACTIVATE, activate); }
    // Tips answer the toolkit's own tip events; relaying is not needed.
    void RelayEvent(MSG&) {}

protected:
    bool PerformCreate() override;
};
