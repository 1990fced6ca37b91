/*
 * Shows a small bar for choosing one of six colour systems and switching its three components on
 * or off. SetupWindow reads the system number from Params and builds the matching colour object,
 * check boxes and tips. A component click changes the mask in Params, while a menu choice stores
 * the new number and hands the command to the parent. The numbers 0 to 5 index the table,
 * pictures, menu entries and command ids alike, so all of them must keep the same order.
 */
#include "dialoge/sysdlg.h"

#include <cstring>
#include <new>

#include "dialoge/cmids.h"
#include "dialoge/workbase.h"
#include "farben/farben.h"
#include "hover.h"
#include "own_items.h"
#include "owl/btnbitma.h"
#include "owl/button.h"
#include "owl/checkbox.h"
#include "owl/gdiobjec.h"
#include "owl/static.h"
#include "resources.h"

namespace {

struct SystemFace {
    const char* PopupText;
    const char* Boxes[3];
    const char* Tips[3];
    int FontHeight;  // 0: the class library's font
};

const SystemFace kSystems[6] = {
    {"Rot Grün Blau", {"R", "G", "B"}, {"Rot-Wert bearbeiten", "Grün-Wert bearbeiten", "Blau-Wert bearbeiten"}, 0},
    {"Hue Saturation Value", {"H", "S", "V"}, {"Farbton bearbeiten", "Farbsättigung bearbeiten", "Farbwert bearbeiten"}, 0},
    {"Hue Coloration White", {"H", "C", "W"}, {"Farbton bearbeiten", "Färbung bearbeiten", "Helligkeit bearbeiten"}, 0},
    {"Intensität Rot Blau", {"I", "R", "B"},
     {"Intensität bearbeiten", "Rot-Chrominanz bearbeiten", "Blau-Chrominanz bearbeiten"}, 12},
    {"Y-Grau Gruen Rot", {"Y", "G", "R"},
     {"Grauwert bearbeiten", "Grün-Chrominanz bearbeiten", "Rot-Chrominanz bearbeiten"}, 16},
    {"White Blau Grün", {"W", "B", "G"},
     {"Grauwert bearbeiten", "Blau-Chrominanz bearbeiten", "Grün-Chrominanz bearbeiten"}, 0},
};

// Box i stands for bit i of ComponentMask. The ids are repeated as numbers in the response table.
constexpr int kBoxIds[3] = {995, 996, 997};
constexpr int kSystemButtonId = 998;

// Any other number gives RGB, in line with known_system. With nothrow a failed allocation returns
// null instead of throwing.
TFarbSystem* new_system(int number) {
    switch (number) {
    case 1: return new (std::nothrow) HSV_Class(nullptr);
    case 2: return new (std::nothrow) HEG_Class(nullptr);
    case 3: return new (std::nothrow) IBR_Class(nullptr);
    case 4: return new (std::nothrow) YCC_Class(nullptr);
    case 5: return new (std::nothrow) GBG_Class(nullptr);
    default: return new (std::nothrow) RGB_Class(nullptr);
    }
}

// Keeps the index into Pictures valid: 3 stays 3, while 6 or -1 becomes 0.
int known_system(int number) { return number >= 0 && number <= 5 ? number : 0; }

}  // namespace

DEFINE_RESPONSE_TABLE1(TSystemDialog, TWindow)
    EV_BN_CLICKED(998, SystemBNClicked),
    EV_BN_CLICKED(995, RotBNClicked),
    EV_BN_CLICKED(996, GruenBNClicked),
    EV_BN_CLICKED(997, BlauBNClicked),
    EV_WM_MOUSEMOVE,
END_RESPONSE_TABLE;

TSystemDialog::TSystemDialog(TWindow* parent, const char* title, TModule* module)
    : TWindow(parent, title, module), Tips(this, 4) {
    SetBkgndColor(TColor::SysMenu);
}

TSystemDialog::~TSystemDialog() {
    delete RotBox;
    delete GruenBox;
    delete BlauBox;
    // The font is deleted after the boxes that were given it.
    delete Font;
    for (TBtnBitmap*& p : Pictures) {
        delete p;
        p = nullptr;
    }
    delete SystemButton;
    delete SystemPicture;
    delete System;
    Destroy();
}

void TSystemDialog::SetupWindow() {
    TWindow::SetupWindow();
    HMODULE module = dialoge_module();
    for (int i = 0; i < 6; ++i) Pictures[i] = new TBtnBitmap(module, kSystemPictureFirst + i);
    const int shown = known_system(Params ? Params->ColourSystem : 0);

    make_hover_pair(this, kSystemButtonId, *Pictures[shown], SystemPicture, SystemButton);

    // All six entries are added in number order, so SetupSystem can remove one by its position.
    for (int i = 0; i < 6; ++i) Popup.AppendMenu(MF_STRING, CM_SYSTEM_RGB + i, kSystems[i].PopupText);

    Tips.Count = 0;
    Tips.Add(SystemButton->GetHandle(), TRect(0, 0, 20, 20), "anderes Farbsystem wählen");

    switch (Params ? Params->ColourSystem : 0) {
    case 1: SetupHSV(); break;
    case 2: SetupHEG(); break;
    case 3: SetupMMM(); break;
    case 4: SetupYCC(); break;
    case 5: SetupGBG(); break;
    default: SetupRGB(); break;
    }
}

void TSystemDialog::SetupRGB() { SetupSystem(0); }
void TSystemDialog::SetupHSV() { SetupSystem(1); }
void TSystemDialog::SetupHEG() { SetupSystem(2); }
void TSystemDialog::SetupMMM() { SetupSystem(3); }
void TSystemDialog::SetupYCC() { SetupSystem(4); }
void TSystemDialog::SetupGBG() { SetupSystem(5); }

// Runs once for each window, from SetupWindow: it creates the colour object and the boxes, and
// relies on the menu still being complete.
void TSystemDialog::SetupSystem(int number) {
    const SystemFace& face = kSystems[number];
    System = new_system(number);
    if (Pictures[number]) {
        SystemPicture->SetImage(*Pictures[number]);
        SystemButton->SetImage(*Pictures[number]);
    }
    // The current system is not offered again. Number 2 removes the third entry; the others keep
    // their command ids, so EvCommand still reads the right number from them.
    Popup.DeleteMenu(number, MF_BYPOSITION);

    // Pointers to the members let one loop fill all three.
    TCheckBox** boxes[3] = {&RotBox, &GruenBox, &BlauBox};
    for (int i = 0; i < 3; ++i) {
        *boxes[i] = new TCheckBox(this, kBoxIds[i], face.Boxes[i], 20 + 20 * i, 0, 20, 20);
        (*boxes[i])->Create();
    }
    if (face.FontHeight) {
        Font = new TFont("Small Font", face.FontHeight, 0, 0, 0, 400);
        for (TCheckBox** box : boxes) (*box)->SetWindowFont(*Font, true);
    }
    const int mask = Params ? Params->ComponentMask : 0;
    // A mask of 5 checks the first and third boxes.
    for (int i = 0; i < 3; ++i)
        if (mask & (1 << i)) (*boxes[i])->Check();
    for (int i = 0; i < 3; ++i) {
        // The copy stops one byte short of the buffer, leaving the last byte for the terminator.
        std::strncpy(TipTexts[i], face.Tips[i], sizeof TipTexts[i] - 1);
        Tips.Add((*boxes[i])->GetHandle(), TRect(0, 0, 20, 20), TipTexts[i]);
    }
}

void TSystemDialog::SystemBNClicked() {
    const TRect r = GetWindowRect();
    Popup.TrackPopupMenu(TPM_LEFTALIGN, r.left - 24, r.top + 24, 0, GetHandle());
}

LRESULT TSystemDialog::EvCommand(uint id, HWND control, uint notification) {
    hide_popup_slot(PopupSlotPtr);
    if (id >= static_cast<uint>(CM_SYSTEM_RGB) && id <= static_cast<uint>(CM_SYSTEM_GBG)) {
        if (Params) {
            // Stored before the parent is told, so a dialog built in response reads the new
            // number: CM_SYSTEM_RGB + 3 stores 3.
            Params->ColourSystem = static_cast<int>(id) - CM_SYSTEM_RGB;
            Params->Changed = 1;
        }
        // The parent usually deletes this dialog while it handles the id:
        // nothing of it is touched afterwards.
        TWindow* parent = Parent;
        if (parent) parent->EvCommand(id, control, notification);
        return 1;
    }
    return TWindow::EvCommand(id, control, notification);
}

void TSystemDialog::EvCommandEnable(TCommandEnabler& enabler) {
    if (!enable_own_items(enabler, CM_SYSTEM_RGB, CM_SYSTEM_GBG)) TWindow::EvCommandEnable(enabler);
}

void TSystemDialog::RotBNClicked() { ComponentClicked(0); }
void TSystemDialog::GruenBNClicked() { ComponentClicked(1); }
void TSystemDialog::BlauBNClicked() { ComponentClicked(2); }

// Normally the box's state after the click sets or clears its bit: mask 7 with the middle box
// unchecked becomes 5. In Exclusive mode the boxes act like radio buttons, the mask holds just the
// clicked bit, and the parent is told instead of the colour panel.
void TSystemDialog::ComponentClicked(int component) {
    TCheckBox* boxes[3] = {RotBox, GruenBox, BlauBox};
    const int bit = 1 << component;
    if (!Params || !boxes[component]) return;
    if (Exclusive) {
        Params->ComponentMask = bit;
        for (int i = 0; i < 3; ++i) {
            if (!boxes[i]) continue;
            if (i != component && boxes[i]->GetCheck() == TCheckBox::BF_CHECKED) boxes[i]->Uncheck();
            // Clicking the box that is already checked would uncheck it, so it is checked again
            // and one component stays chosen.
            if (i == component && boxes[i]->GetCheck() != TCheckBox::BF_CHECKED) boxes[i]->Check();
        }
        if (Parent) Parent->EvCommand(CM_ONLY_COMPONENT0 + component, 0, 0);
        return;
    }
    if (boxes[component]->GetCheck() == TCheckBox::BF_CHECKED) Params->ComponentMask |= bit;
    else Params->ComponentMask &= ~bit;
    Params->Changed = 1;
    // The slot is looked up at each click, so the panel may be absent or replaced between clicks.
    if (ColourPanelSlot && *ColourPanelSlot) (*ColourPanelSlot)->EvCommand(CM_PARAMS_CHANGED, 0, 0);
}

void TSystemDialog::EvMouseMove(uint modifiers, TPoint& point) {
    TWindow::EvMouseMove(modifiers, point);
    // Hiding first means that moving off the first 20 pixels leaves the button hidden.
    hide_popup_slot(PopupSlotPtr);
    if (point.x >= 0 && point.x < 20 && SystemButton) show_hovered(PopupSlotPtr, SystemButton);
}

bool TSystemDialog::PreProcessMsg(MSG& msg) {
    // False lets a message taken by the tips still be dispatched as usual; only the base class's
    // preprocessing is skipped.
    if (Tips.Relay(msg)) return false;
    return TWindow::PreProcessMsg(msg);
}
