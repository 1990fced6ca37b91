/*
 * Puts up a small strip in which a picture function and its strength are chosen, and hands the
 * choice to the parent window. Params has to be set before the window is created, because
 * SetupWindow takes the addresses of the function number and the strength from it. A click opens
 * the menu; the chosen id comes back to EvCommand, which redraws the strip, stores the code and
 * passes the command on. Codes 0 to 89 have fixed pictures, while codes from 90 on count through
 * the window list and have their picture drawn on demand.
 */
#include "dialoge/funbase.h"

#include <cstdio>

#include "dialoge/cmids.h"
#include "hover.h"
#include "kernels.h"
#include "owl/btnbitma.h"
#include "owl/button.h"
#include "owl/dc.h"
#include "owl/gdiobjec.h"
#include "owl/static.h"
#include "owl/updown.h"
#include "resources.h"

namespace {
constexpr int kFunButtonId = 1007;
constexpr int kStrengthId = 1005;
// ShowCode takes its fixed pictures from slots 0 to 89, so DrawBmp may paint over this one.
constexpr int kCanvas = 90;  // the picture-number canvas among the function pictures

UINT_PTR popup_id(const TPopupMenu& m) { return reinterpret_cast<UINT_PTR>(m.GetHandle()); }
}  // namespace

// One digit gets a dot and three digits lose the letter: 7 gives B.7, 42 gives B42 and 123 gives
// 123. A text longer than size - 1 characters is cut.
void picture_number_text(int number, char* out, int size) {
    std::snprintf(out, static_cast<size_t>(size), number < 10 ? "B.%d" : number < 100 ? "B%d" : "%d", number);
}

DEFINE_RESPONSE_TABLE1(TFunBase, TWindow)
    EV_WM_MOUSEMOVE,
    EV_UDN_DELTAPOS(1005, FunSize),
    EV_BN_CLICKED(1007, FunBNClicked),
END_RESPONSE_TABLE;

TFunBase::TFunBase(TWindow* parent, const char* title, TModule* module)
    : TWindow(parent, title, module), FirstPictureId(CM_PICTURE_ITEM_FIRST), Tips(this, 3) {
    SetBkgndColor(TColor::SysMenu);
}

TFunBase::~TFunBase() {
    for (TBtnBitmap*& p : FunPictures) {
        delete p;
        p = nullptr;
    }
    delete FunButton;
    delete FunPicture;
    delete StrengthUpDown;
    delete StrengthField;
    delete SmallFont;
    Destroy();
}

void TFunBase::SetupWindow() {
    TWindow::SetupWindow();
    if (Params) {
        StrengthPtr = &Params->FunctionStrength;
        CodePtr = &Params->FunctionNumber;
    }
    HMODULE module = dialoge_module();
    for (int k = 0; k < kFunctionPictureCount; ++k) FunPictures[k] = new TBtnBitmap(module, kFunctionPictureFirst + k);

    make_hover_pair(this, kFunButtonId, nullptr, FunPicture, FunButton);

    SmallFont = new TFont("Small Font", 16, 0, 0, 0, 400);

    // The point groups first, then "Filter", "Zehn Punkte", "Werte" and "Effekte".
    auto items = [&](TPopupMenu& menu, int first, int last) {
        // The id carries the code, so EvCommand gets it back by subtracting CM_FUNCTION_FIRST.
        // FunPictures must be loaded by now, since the slots are dereferenced here.
        for (int code = first; code <= last; ++code)
            menu.AppendMenu(MF_STRING, CM_FUNCTION_FIRST + code, *FunPictures[code]);
    };
    items(EinPunkt, 0, 7);
    items(ZweiPunkte, 8, 19);
    items(DreiPunkte, 20, 35);
    items(VierPunkte, 36, 45);
    items(FuenfPunkte, 46, 61);
    items(SechsPunkte, 62, 69);
    FilterPopup.AppendMenu(MF_POPUP, popup_id(EinPunkt), "Ein Punkt");
    FilterPopup.AppendMenu(MF_POPUP, popup_id(ZweiPunkte), "Zwei Punkte");
    FilterPopup.AppendMenu(MF_POPUP, popup_id(DreiPunkte), "Drei Punkte");
    FilterPopup.AppendMenu(MF_POPUP, popup_id(VierPunkte), "Vier Punkte");
    FilterPopup.AppendMenu(MF_POPUP, popup_id(FuenfPunkte), "Fünf Punkte");
    FilterPopup.AppendMenu(MF_POPUP, popup_id(SechsPunkte), "Sechs Punkte");
    items(FilterPopup, 70, 71);
    FilterPopup.AppendMenu(MF_POPUP, popup_id(ZehnPunkte), "Zehn Punkte");
    items(FilterPopup, 80, 82);
    items(ZehnPunkte, 72, 79);
    items(Werte, 83, 86);
    items(Effekte, 87, 89);
    MainPopup.AppendMenu(MF_POPUP, popup_id(Werte), "Werte");
    MainPopup.AppendMenu(MF_POPUP, popup_id(FilterPopup), "Filter");
    MainPopup.AppendMenu(MF_POPUP, popup_id(Effekte), "Effekte");
    MainPopup.AppendMenu(MF_POPUP, popup_id(BildNr), "Bildnr.");
    FirstPictureId = CM_PICTURE_ITEM_FIRST;
    PictureItems = 1;

    ShowCode(CodePtr ? *CodePtr : 0);
    FunButton->ShowWindow(SW_HIDE);

    StrengthField = new TStatic(this, -1, "", 20, 0, 20, 19, 8);
    StrengthField->Attr.Style |= SS_CENTER | SS_SUNKEN;
    StrengthUpDown = new TUpDown(this, kStrengthId, 40, 0, 8, 20, StrengthField);
    StrengthUpDown->Attr.Style |= UDS_SETBUDDYINT;
    // The field is created first so that it exists when the up-down takes it as its buddy.
    // UDS_SETBUDDYINT then makes the up-down write its position into the field.
    StrengthField->Create();
    StrengthUpDown->Create();
    StrengthField->SetWindowFont(*SmallFont, true);
    // The upper limit of 40 keeps the filter divisors positive: the smallest one in the kernel
    // table is 41 and the strength is subtracted from it, which still leaves 1.
    StrengthUpDown->SetRange(1, 40);
    StrengthUpDown->SetPos(StrengthPtr ? *StrengthPtr : 1);
    StrengthUpDown->ShowWindow(SW_HIDE);

    if (Params) Params->Changed = 1;

    Tips.Add(FunButton->GetHandle(), TRect(0, 0, 20, 20), "Funktion wählen");
    Tips.Add(GetHandle(), TRect(20, 2, 42, 22), "mit Pfeiltasten Funktionsstärke setzen");
    Tips.Add(StrengthUpDown->GetHandle(), TRect(0, 0, 20, 20), "Funktionsstärke setzen");
}

void TFunBase::ShowCode(int code) {
    if (code >= 0 && code < 90) {
        FunPicture->SetImage(*FunPictures[code]);
        FunButton->SetImage(*FunPictures[code]);
    } else {
        DrawBmp(code);
    }
}

// Steps code - 90 nodes into the window list, so 90 is the first window and 92 the third, and
// writes that window's number on the grey canvas. With an empty list the canvas stays blank.
void TFunBase::DrawBmp(int code) {
    TBtnBitmap* canvas = FunPictures[kCanvas];
    if (!canvas) return;
    SWindowEntry* first = Params && Params->WindowList ? *Params->WindowList : nullptr;
    SWindowEntry* node = first;
    for (int i = 0; i < code - 90 && node; ++i) node = node->Next;
    // Past the list end: the first node, the picture a mix takes.
    if (!node) node = first;
    {
        TMemoryDC dc;
        dc.SelectObject(*canvas);
        dc.FillRect(TRect(0, 0, 20, 20), TBrush(TColor::LtGray));
        if (node) {
            char text[16];
            picture_number_text(node->Number, text, sizeof text);
            dc.SelectObject(*SmallFont);
            dc.SetTextColor(TColor::Black);
            dc.SetBkMode(TRANSPARENT);
            dc.SetTextAlign(TA_BASELINE | TA_LEFT);
            dc.TextOut(1, 15, text);
        }
        // The canvas has to leave the memory DC before SetImage gets it, as a bitmap can be
        // selected into just one DC at a time.
        dc.RestoreObjects();
    }
    FunPicture->SetImage(*canvas);
    FunButton->SetImage(*canvas);
    FunButton->ShowWindow(SW_HIDE);
}

void TFunBase::FunBNClicked() {
    SWindowEntry* own = Params ? Params->OwnEntry : nullptr;
    int count = 0;
    for (SWindowEntry* e = Params && Params->WindowList ? *Params->WindowList : nullptr; e; e = e->Next, ++count) {
        char text[16];
        std::snprintf(text, sizeof text, "%d", e->Number);
        UINT flags = MF_STRING;
        if (own && e->Number == own->Number) flags |= MF_GRAYED;
        BildNr.AppendMenu(flags, FirstPictureId + count, text);
    }
    // The count outlives the menu items: the posted command arrives after they are deleted, and
    // EvCommand and EvCommandEnable still need it for their id range.
    PictureItems = count;
    const TRect r = GetWindowRect();
    MainPopup.TrackPopupMenu(TPM_LEFTALIGN, r.left - 40, r.top + 22, 0, GetHandle());
    // The choice is posted; the items go now.
    for (int i = 0; i < count; ++i) BildNr.DeleteMenu(0, MF_BYPOSITION);
}

LRESULT TFunBase::EvCommand(uint id, HWND control, uint notification) {
    const uint first = CM_FUNCTION_FIRST, last = CM_FUNCTION_FIRST + 91 + PictureItems;
    if (!control && id >= first && id <= last) {
        const int code = static_cast<int>(id) - CM_FUNCTION_FIRST;
        ShowCode(code);
        // The code must be stored before the parent is told, because DoFunction reads the number
        // from Params and not from the command id.
        if (CodePtr) *CodePtr = code;
        if (Params) Params->Changed = 1;
        if (Parent) Parent->EvCommand(CM_FUNCTION_FIRST + code, 0, 0);
        return 1;
    }
    return TWindow::EvCommand(id, control, notification);
}

void TFunBase::EvCommandEnable(TCommandEnabler& enabler) {
    const int id = static_cast<int>(enabler.GetId());
    if (id < CM_FUNCTION_FIRST || id >= FirstPictureId + PictureItems) {
        TWindow::EvCommandEnable(enabler);
        return;
    }
    // Every function; every picture but the own window's.
    bool enable = true;
    // Walks as many nodes as the id lies above FirstPictureId, so the third picture item tests the
    // third window. An id past the end of the list stays enabled.
    if (id >= FirstPictureId && Params && Params->OwnEntry && Params->WindowList) {
        SWindowEntry* node = *Params->WindowList;
        for (int i = FirstPictureId; node && i < id; ++i) node = node->Next;
        enable = !node || node->Number != Params->OwnEntry->Number;
    }
    enabler.Enable(enable);
}

bool TFunBase::FunSize(TNmUpDown& n) {
    // The notification carries the old position and the wanted step. At 40 with a step of 1 the
    // sum is 41 and is cut back to 40.
    int strength = n.iPos + n.iDelta;
    if (strength < 1) strength = 1;
    if (strength > 40) strength = 40;
    if (StrengthPtr) *StrengthPtr = strength;
    if (Params) Params->Changed = 1;
    return false;  // the change is allowed
}

// Works by x alone: 0 to 19 shows the button and 20 to 39 the up-down. The popup slot is dealt
// with first, so that what it held is gone before a new control appears.
void TFunBase::EvMouseMove(uint modifiers, TPoint& point) {
    TWindow::EvMouseMove(modifiers, point);
    hide_popup_slot(PopupSlotPtr);
    if (StrengthUpDown && !(point.x > 20 && point.x <= 40)) StrengthUpDown->ShowWindow(SW_HIDE);
    if (point.x >= 0 && point.x < 20 && FunButton)
        show_hovered(PopupSlotPtr, FunButton);
    else if (point.x >= 20 && point.x < 40 && StrengthUpDown) {
        StrengthUpDown->ShowWindow(SW_SHOW);
    }
}

bool TFunBase::PreProcessMsg(MSG& msg) {
    if (Tips.Relay(msg)) return false;
    if (msg.message == WM_RBUTTONDOWN && FunButton && msg.hwnd == FunButton->GetHandle()) {
        // Applies the current function again.
        if (Parent && CodePtr) Parent->EvCommand(CM_FUNCTION_FIRST + *CodePtr, 0, 0);
        return false;
    }
    return TWindow::PreProcessMsg(msg);
}
