// TSystemDialog: the strip that chooses the colour system and its components.
// It makes and owns the colour-system object of the settings record's system;
// a new choice goes to the parent, which makes a new dialog.
#pragma once

#include "dialoge/records.h"
#include "dialoge/tiplist.h"
#include "owl/menu.h"
#include "owl/window.h"

class TBtnBitmap;
class TButton;
class TCheckBox;
class TFarbSystem;
class TFont;
class TStatic;

class TSystemDialog : public TWindow {
public:
    TSystemDialog(TWindow* parent, const char* title = nullptr, TModule* module = nullptr);
    ~TSystemDialog() override;

    ParamInits* Params = nullptr;
    TCheckBox* RotBox = nullptr;    // 995, component 0
    TCheckBox* GruenBox = nullptr;  // 996, component 1
    TCheckBox* BlauBox = nullptr;   // 997, component 2
    TBtnBitmap* Pictures[6] = {};
    TButton* SystemButton = nullptr;  // 998, shown while hovered
    TWindow** PopupSlotPtr = nullptr;
    TStatic* SystemPicture = nullptr;
    TPopupMenu Popup;
    TFont* Font = nullptr;  // IBR and YCC only
    unsigned char Exclusive = 0;
    TWindow** ColourPanelSlot = nullptr;
    TFarbSystem* System = nullptr;  // owned
    TTipList Tips;
    char TipTexts[3][32] = {};

    bool PreProcessMsg(MSG& msg) override;
    LRESULT EvCommand(uint id, HWND control, uint notification) override;
    void EvCommandEnable(TCommandEnabler& enabler) override;
    void EvMouseMove(uint modifiers, TPoint& point) override;

    void SystemBNClicked();
    void RotBNClicked();
    void GruenBNClicked();
    void BlauBNClicked();

    void SetupRGB();
    void SetupHSV();
    void SetupHEG();
    void SetupMMM();
    void SetupYCC();
    void SetupGBG();

protected:
    void SetupWindow() override;

private:
    void SetupSystem(int number);
    void ComponentClicked(int component);
    DECLARE_RESPONSE_TABLE(TSystemDialog);
};
