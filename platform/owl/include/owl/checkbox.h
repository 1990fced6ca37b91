/*
 * Adds check boxes and radio buttons on top of the push button wrapper. The check state is not
 * stored here: reads and changes go to the control as messages, so the window must exist first.
 */
#pragma once

#include "owl/button.h"

// Clicks toggle the box, then the parent is notified.
class TCheckBox : public TButton {
public:
    enum { BF_UNCHECKED = 0, BF_CHECKED = 1, BF_GRAYED = 2 };
    TCheckBox(TWindow* parent, int id, const char* title, int x, int y, int w, int h, TGroupBox* group = nullptr,
              TModule* module = nullptr);
    TCheckBox(TWindow* parent, int resourceId, TGroupBox* group = nullptr, TModule* module = nullptr);
    void Check() { SetCheck(BF_CHECKED); }
    void Uncheck() { SetCheck(BF_UNCHECKED); }
    // Anything but checked becomes checked, so a greyed box (2) goes to 1, then 0, and never
    // returns to grey this way.
    void Toggle() { SetCheck(GetCheck() == BF_CHECKED ? BF_UNCHECKED : BF_CHECKED); }
    uint GetCheck() const { return static_cast<uint>(SendMessage(BM_GETCHECK)); }
    void SetCheck(uint check) { SendMessage(BM_SETCHECK, check); }
    TGroupBox* Group;
};

class TRadioButton : public TCheckBox {
public:
    TRadioButton(TWindow* parent, int id, const char* title, int x, int y, int w, int h, TGroupBox* group = nullptr,
                 TModule* module = nullptr);
    TRadioButton(TWindow* parent, int resourceId, TGroupBox* group = nullptr, TModule* module = nullptr);
};
