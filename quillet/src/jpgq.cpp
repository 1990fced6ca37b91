/*
 * Builds the small tool window whose spin box holds the JPEG quality, from 1 to 100 and 40 at
 * first. FormCreate replaces the 40 with a stored value if it can read one. The OK button just
 * hides the window, so the number stays readable in SpinEdit1.
 */
#include "jpgq.h"

#include <algorithm>

#include "fresize.h"

namespace quillet {

using namespace vcl;

TJPGQ* JPGQ = nullptr;

TJPGQ::TJPGQ(TComponent* owner) : TForm(owner) {
    JPGQ = this;
    SetName("JPGQ");
    SetCaption("JPG-Qualität");
    SetBorderStyle(bsToolWindow);
    SetBorderIcons(0);
    SetPosition(poMainFormCenter);
    Font()->SetName("MS Sans Serif");
    Font()->SetSize(8);
    SetClientWidth(147);
    SetClientHeight(23);
    SetHelpKeyword("qualitaet");  // F1: its topic in the help
    SpinEdit1 = new TSpinEdit(this);
    SpinEdit1->SetName("SpinEdit1");
    SpinEdit1->SetParent(this);
    SpinEdit1->SetBounds(0, 0, 65, 22);
    SpinEdit1->SetMinValue(1);
    SpinEdit1->SetMaxValue(100);
    SpinEdit1->SetValue(40);
    BitBtn1 = new TBitBtn(this);
    BitBtn1->SetName("BitBtn1");
    BitBtn1->SetParent(this);
    BitBtn1->SetBounds(72, 0, 75, 23);
    BitBtn1->SetKind(bkOK);
    SetAutoSize(true);
    BitBtn1->OnClick = [this](TObject* s) { BitBtn1Click(s); };
    OnCreate = [this](TObject* s) { FormCreate(s); };
}

TJPGQ::~TJPGQ() {
    // Clears the global pointer only while it still refers to this object, so a newer instance
    // stays reachable.
    if (JPGQ == this) JPGQ = nullptr;
}

void TJPGQ::FormCreate(TObject*) {
    try {
        TRegistry reg;
        // Clamped to the range of the spin box: a stored 250 becomes 100.
        if (reg.OpenKey(kSettingsKey, false) && reg.ValueExists("JPG-Quality"))
            SpinEdit1->SetValue(std::clamp(reg.ReadInteger("JPG-Quality"), 1, 100));
    } catch (const std::exception&) {
        // A missing key or a value of another type keeps 40.
    }
}

void TJPGQ::BitBtn1Click(TObject*) { Hide(); }

}  // namespace quillet
