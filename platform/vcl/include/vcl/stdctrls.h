// Standard controls: labels, edits, memos, list boxes, check boxes, radio
// buttons and group boxes.
#pragma once

#include <memory>

#include "vcl/controls.h"

namespace vcl {

class TGroupBox : public TWinControl {
public:
    explicit TGroupBox(TComponent* owner);
    void SetCaption(const String& caption) override;
};

enum TAlignment { taLeftJustify, taRightJustify, taCenter };

class TLabel : public TGraphicControl {
public:
    explicit TLabel(TComponent* owner);
    void SetCaption(const String& caption) override;  // "&x" underlines x
    bool AutoSize() const { return auto_size_; }
    void SetAutoSize(bool on);  // size follows the text (on by default)
    bool Transparent() const { return transparent_; }
    void SetTransparent(bool on);
    TAlignment Alignment() const { return alignment_; }
    void SetAlignment(TAlignment a);
    bool WordWrap() const { return word_wrap_; }
    void SetWordWrap(bool on);
    TWinControl* FocusControl = nullptr;

protected:
    void font_changed() override;

private:
    void fit();
    bool auto_size_ = true, transparent_ = false, word_wrap_ = false;
    TAlignment alignment_ = taLeftJustify;
};

class TEdit : public TWinControl {
public:
    explicit TEdit(TComponent* owner);
    // Setting a different text in code fires OnChange, as typing does.
    void SetCaption(const String& text) override;
    int MaxLength() const { return max_length_; }
    void SetMaxLength(int n);
    bool ReadOnly() const { return read_only_; }
    void SetReadOnly(bool on);
    TNotifyEvent OnChange;
    // Typing (tests): replaces the text as the user would.
    void Type(const String& text) { SetCaption(text); }
    void text_from_widget(const String& text);

private:
    int max_length_ = 0;
    bool read_only_ = false;
    bool syncing_ = false;
};

class TMemo : public TWinControl {
public:
    explicit TMemo(TComponent* owner);
    ~TMemo() override;
    TStrings* Lines();
    void SetCaption(const String& text) override;  // the whole text
    bool WordWrap() const { return word_wrap_; }
    void SetWordWrap(bool on);
    TNotifyEvent OnChange;
    void text_from_widget(const String& text);

private:
    void show_lines();
    class MemoLines;
    std::unique_ptr<MemoLines> lines_;
    bool word_wrap_ = true;
    bool syncing_ = false;
    friend class MemoLines;
};

// Items sorted (when Sorted) by AnsiCompareText: German collation, case
// ignored, ties by byte order.
class TListBox : public TWinControl {
public:
    explicit TListBox(TComponent* owner);
    ~TListBox() override;
    TStrings* Items();
    bool Sorted() const { return sorted_; }
    void SetSorted(bool on);
    bool MultiSelect() const { return multi_select_; }
    void SetMultiSelect(bool on);
    bool ExtendedSelect = true;
    bool Selected(int index) const;
    void SetSelected(int index, bool selected);
    int SelCount() const;  // -1 without MultiSelect, as the original
    int ItemIndex() const;  // the focused item, -1 when none
    void SetItemIndex(int index);
    void Clear();
    // A user's click on item `index` (Ctrl toggles, Shift extends), then OnClick.
    void ClickItem(int index, TShiftState shift = 0);
    void sync_from_widget();

private:
    class ListItems;
    std::unique_ptr<ListItems> items_;
    bool sorted_ = false, multi_select_ = false;
    bool syncing_ = false;
    friend class ListItems;
};

enum TCheckBoxState { cbUnchecked, cbChecked, cbGrayed };

// Setting Checked to a new value in code fires OnClick, as a click does.
class TCheckBox : public TWinControl {
public:
    explicit TCheckBox(TComponent* owner);
    void SetCaption(const String& caption) override;
    bool Checked() const { return checked_; }
    void SetChecked(bool checked);
    void Click() override;  // toggles, then OnClick
    void state_from_widget(bool checked);

private:
    bool checked_ = false;
    bool syncing_ = false;
};

// Radio buttons of one parent exclude each other. Becoming checked (by a
// click or in code) fires OnClick.
class TRadioButton : public TWinControl {
public:
    explicit TRadioButton(TComponent* owner);
    void SetCaption(const String& caption) override;
    bool Checked() const { return checked_; }
    void SetChecked(bool checked);
    void Click() override;  // checks, then OnClick
    void state_from_widget(bool checked);

private:
    bool checked_ = false;
    bool syncing_ = false;
};

}  // namespace vcl
