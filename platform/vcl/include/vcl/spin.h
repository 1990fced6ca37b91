// The spin edit: a number field with up and down buttons.
#pragma once

#include "vcl/controls.h"

namespace vcl {

// MinValue = MaxValue = 0 means no limits. Value reads the text as a number
// (empty or non-numeric text reads MinValue), clamped to the limits; a
// Value set in code is clamped and written as text. OnChange fires on every
// text change and on every Value set in code (not again from inside its own
// handler). Leaving the field clamps the text; a field left empty or without
// a number gets back the last number it held. The Up and Down keys step it
// as its buttons do, Page Up and Page Down by ten steps. The field takes
// digits only (a leading '-' too when MinValue is below 0): a key, a paste
// or a drop that would give it anything else is refused. A button pressed
// by its key while the field is being edited finishes the edit first, as
// the focus leaving it for a click on the button does.
class TSpinEdit : public TWinControl {
public:
    explicit TSpinEdit(TComponent* owner);
    int MinValue() const { return min_; }
    void SetMinValue(int v) { min_ = v; }
    int MaxValue() const { return max_; }
    void SetMaxValue(int v) { max_ = v; }
    int Increment() const { return increment_; }
    void SetIncrement(int v) { increment_ = v; }
    int Value() const;
    void SetValue(int v);
    void SetCaption(const String& text) override;  // the text, as typing gives it
    bool EditorEnabled = true;
    TNotifyEvent OnChange;
    void Up();    // the up button
    void Down();  // the down button
    void Page(int direction);  // Page Up (1) or Page Down (-1): ten steps
    void DoExit() override;  // FinishEdit, then OnExit
    // Clamps the text; a field without a number gets back its last one.
    void FinishEdit();
    bool Takes(const String& text) const;  // whether the field takes this text
    // The text as typing gives it: refused when the field does not take it.
    void Type(const String& text);
    void text_from_widget(const String& text);

private:
    int clamp(int v) const;
    void change();
    void note_number();  // keeps the text's number, when it is one
    int min_ = 0, max_ = 0, increment_ = 1;
    int last_number_ = 0;
    bool in_change_ = false;
    bool syncing_ = false;
};

}  // namespace vcl
