#pragma once

#include "owl/control.h"

// List and combo boxes share the item calls (the message set differs).
class TListBox : public TControl {
public:
    TListBox(TWindow* parent, int id, int x, int y, int w, int h, TModule* module = nullptr);
    TListBox(TWindow* parent, int resourceId, TModule* module = nullptr);
    const char* GetClassName() override { return "LISTBOX"; }
    int AddString(const char* str);
    int InsertString(const char* str, int index);
    int DeleteString(int index);
    void ClearList();
    int GetCount() const;
    int GetSelIndex() const;
    int SetSelIndex(int index);
    int GetStringLen(int index) const;
    int GetString(char* str, int index) const;
    // Copies at most maxChars - 1 characters of the selected item; -1 when none.
    int GetSelString(char* str, int maxChars) const;
    int FindString(const char* find, int indexStart = -1) const;

protected:
    bool IsCombo() const;
};
