/*
 * Wraps the native trackbar: GetPosition reads the live control through a message, and a member
 * stands in for it while there is no window.
 */
#pragma once

#include "owl/control.h"

// SetPosition is silent; every scroll code reaches the parent.
class TSlider : public TControl {
public:
    TSlider(TWindow* parent, int id, int x, int y, int w, int h, TResId thumbResId = TResId(), TModule* module = nullptr);
    TSlider(TWindow* parent, int resourceId, TResId thumbResId = TResId(), TModule* module = nullptr);
    const char* GetClassName() override { return TRACKBAR_CLASS; }
    void SetRange(int min, int max, bool redraw = true);
    void GetRange(int& min, int& max) const;
    void SetPosition(int pos, bool redraw = true);
    int GetPosition() const { return HWindow ? static_cast<int>(SendMessage(TBM_GETPOS)) : Pos; }
    void SetRuler(int ticGap, bool snap = false);

protected:
    void SetupWindow() override;
    // Starting values: a slider with no window and no position set yet reads Pos, so GetPosition
    // returns 0, the low end of the default range 0 to 100.
    int Min = 0, Max = 100, Pos = 0, TicGap = 0;
};

class THSlider : public TSlider {
public:
    THSlider(TWindow* parent, int id, int x, int y, int w, int h, TResId thumbResId = TResId(), TModule* module = nullptr);
    THSlider(TWindow* parent, int resourceId, TResId thumbResId = TResId(), TModule* module = nullptr);
};
