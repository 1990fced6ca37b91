// The text box of the editing panel's two text modes.
#pragma once

#include "owl/editfile.h"

class TBildEdit : public TEditFile {
public:
    TBildEdit(TWindow* parent, int id = 0, const char* text = nullptr, int x = 0, int y = 0, int w = 0, int h = 0,
              const char* fileName = nullptr, TModule* module = nullptr);
    // Closes, then tells the parent (CM_TEXT_CLOSED).
    void CloseWindow(int retVal = 0) override;
};
