// The tooltip control of a dialoge window with the tool records it owns.
#pragma once

#include "owl/tooltip.h"

class TTipList {
public:
    static constexpr int MaxTools = 20;

    // The tooltip control is made at once with the window as parent.
    explicit TTipList(TWindow* window, int maxTools = MaxTools);
    ~TTipList();
    TTipList(const TTipList&) = delete;
    TTipList& operator=(const TTipList&) = delete;

    // Registers a tip for the rectangle of `hwnd` under the next free tool
    // number; false once the window holds its maximum of tools.
    bool Add(HWND hwnd, const TRect& area, const char* text);
    // A mouse move of the window goes to the tooltip control: true for a
    // mouse move, which is then dispatched as usual.
    bool Relay(MSG& msg);

    TTooltip* Tooltip;
    TToolInfo* Tools[MaxTools] = {};
    int Count = 0;
    int Max;
};
