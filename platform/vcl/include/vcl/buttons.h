// Buttons with glyphs.
#pragma once

#include "vcl/controls.h"

namespace vcl {

enum TBitBtnKind { bkCustom, bkOK, bkCancel, bkHelp, bkYes, bkNo, bkClose, bkAbort, bkRetry, bkIgnore, bkAll };

// Each button carries two glyphs (normal and disabled) drawn by the layer.
// A click sets the form's ModalResult to the button's ModalResult (mrOk for
// bkOK, mrCancel for bkCancel) before OnClick, which may reset it; a modal
// form then ends with that result.
class TBitBtn : public TWinControl {
public:
    explicit TBitBtn(TComponent* owner);
    void SetCaption(const String& caption) override;  // "&x" marks the mnemonic
    TBitBtnKind Kind() const { return kind_; }
    void SetKind(TBitBtnKind kind);
    TModalResult ModalResult() const { return modal_result_; }
    void SetModalResult(TModalResult r) { modal_result_ = r; }
    int NumGlyphs() const { return 2; }
    bool Default = false;
    bool Cancel = false;
    void Click() override;

private:
    void update_glyph();
    TBitBtnKind kind_ = bkCustom;
    TModalResult modal_result_ = mrNone;
};

using TButton = TBitBtn;

}  // namespace vcl
