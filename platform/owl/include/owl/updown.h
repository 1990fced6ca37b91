/*
 * Wraps the native up-down control, whose arrows step a position within a range and which can be
 * tied to a buddy window.
 */
#pragma once

#include "owl/control.h"

// The up arrow increases. UDN_DELTAPOS reaches the parent before every
// change, also at the range ends.
class TUpDown : public TControl {
public:
    TUpDown(TWindow* parent, int id, int x, int y, int w, int h, TWindow* buddy = nullptr, TModule* module = nullptr);
    TUpDown(TWindow* parent, int resourceId, TWindow* buddy = nullptr, TModule* module = nullptr);
    const char* GetClassName() override { return UPDOWN_CLASS; }
    // Needs an existing window, otherwise the call does nothing; the Buddy member is left
    // unchanged either way.
    void SetBuddy(HWND buddy) { if (HWindow) SendMessage(UDM_SETBUDDY, reinterpret_cast<WPARAM>(buddy)); }
    HWND GetBuddy() const { return reinterpret_cast<HWND>(SendMessage(UDM_GETBUDDY)); }
    void SetRange(int lower, int upper);
    void GetRange(int& lower, int& upper) const;
    int SetPos(int pos);
    int GetPos() const;

protected:
    void SetupWindow() override;
    TWindow* Buddy;
    int Lower = 0, Upper = 100, Pos = 0;
};
