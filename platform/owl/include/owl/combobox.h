/*
 * Wraps the system's COMBOBOX control as a kind of list box.
 */
#pragma once

#include "owl/listbox.h"

class TComboBox : public TListBox {
public:
    /* The default style sorts added strings, so an index need not match insertion order. */
    TComboBox(TWindow* parent, int id, int x, int y, int w, int h, uint style = CBS_DROPDOWNLIST | CBS_SORT,
              uint textLimit = 0, TModule* module = nullptr);
    TComboBox(TWindow* parent, int resourceId, uint textLimit = 0, TModule* module = nullptr);
    const char* GetClassName() override { return "COMBOBOX"; }
    void ShowList(bool show = true) { SendMessage(CB_SHOWDROPDOWN, show); }
    uint TextLimit;
};
