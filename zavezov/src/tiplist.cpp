#include "dialoge/tiplist.h"

TTipList::TTipList(TWindow* window, int maxTools)
    : Tooltip(new TTooltip(window)), Max(maxTools < MaxTools ? maxTools : MaxTools) {}

TTipList::~TTipList() {
    for (int i = 0; i < Count; ++i) delete Tools[i];
    if (TWindow::IsAlive(Tooltip)) delete Tooltip;
}

bool TTipList::Add(HWND hwnd, const TRect& area, const char* text) {
    if (Count >= Max) return false;
    auto* tool = new TToolInfo(hwnd, area, static_cast<uint>(Count), text);
    Tools[Count++] = tool;
    if (Tooltip->GetHandle()) Tooltip->AddTool(*tool);
    return true;
}

void TTipList::Relay(MSG& msg) {
    if (Tooltip->GetHandle()) Tooltip->RelayEvent(msg);
}
