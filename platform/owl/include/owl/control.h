// TControl: the base of the standard control wrappers. A control is made
// with its own position, or bound to a template control by id.
#pragma once

#include "owl/window.h"

class TControl : public TWindow {
public:
    TControl(TWindow* parent, int id, const char* title, int x, int y, int w, int h, TModule* module = nullptr);
    TControl(TWindow* parent, int resourceId, TModule* module = nullptr);

protected:
    bool PerformCreate() override;
};
