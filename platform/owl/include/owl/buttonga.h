// TButtonGadget: a tool-bar button with a glyph bitmap; command buttons send
// their id to the frame, exclusive ones form a radio group. Enabling comes
// from the command enablers at idle.
#pragma once

#include "owl/gadget.h"
#include "owl/gdiobjec.h"

class TButtonGadget : public TGadget {
public:
    enum TType { Command, Exclusive, NonExclusive, RepeatCmd };
    enum TState { Up, Down, Indeterminate };
    TButtonGadget(TResId glyphResIdOrIndex, int id, TType type = Command, bool enabled = false, TState state = Up,
                  bool sharedGlyph = false);
    ~TButtonGadget() override;

    TState GetButtonState() const { return State; }
    void SetButtonState(TState state);
    TType GetButtonType() const { return Type; }
    void GetDesiredSize(TSize& size) override;
    void Paint(TDC& dc) override;
    void CommandEnable() override;
    void LButtonDown(uint modKeys, const TPoint& p) override;
    void LButtonUp(uint modKeys, const TPoint& p) override;
    void MouseEnter(uint modKeys, const TPoint& p) override;
    // Presses the button as a click would.
    virtual void Activate(const TPoint& p);

private:
    TResId GlyphId;
    TType Type;
    TState State;
    HBITMAP Glyph = nullptr;
    bool Pressed = false;
};
