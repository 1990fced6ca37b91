// TFunBase: the function chooser (a popup of function pictures, the strength
// field and its up-down), and TFunDialog, the function tool window that
// applies the chosen function at once.
#pragma once

#include "dialoge/workbase.h"
#include "owl/menu.h"

class TBtnBitmap;
class TButton;
class TFont;
class TStatic;
class TUpDown;
struct TNmUpDown;

class TFunBase : public TWindow {
public:
    TFunBase(TWindow* parent, const char* title = nullptr, TModule* module = nullptr);
    ~TFunBase() override;

    ParamInits* Params = nullptr;
    TWindow** PopupSlotPtr = nullptr;
    TBtnBitmap* FunPictures[91] = {};  // function code k, then the picture-number canvas
    TButton* FunButton = nullptr;      // 1007, shown while hovered
    int FirstPictureId;                // the id of the first picture-number item
    int PictureItems = 1;              // picture-number items of the last popup
    TPopupMenu MainPopup, FilterPopup, EinPunkt, ZweiPunkte, DreiPunkte, VierPunkte, FuenfPunkte, SechsPunkte,
        ZehnPunkte, BildNr, Werte, Effekte;
    TStatic* FunPicture = nullptr;
    TStatic* StrengthField = nullptr;
    TUpDown* StrengthUpDown = nullptr;  // 1005
    TFont* SmallFont = nullptr;
    int* StrengthPtr = nullptr;
    int* CodePtr = nullptr;
    TFarbSystem** SystemPtr = nullptr;
    TTipList Tips;

    bool PreProcessMsg(MSG& msg) override;
    LRESULT EvCommand(uint id, HWND control, uint notification) override;
    void EvCommandEnable(TCommandEnabler& enabler) override;
    void FunBNClicked();
    bool FunSize(TNmUpDown& notification);
    void EvMouseMove(uint modifiers, TPoint& point) override;
    // Draws the number of the list's picture for a picture code on the canvas.
    void DrawBmp(int code);

protected:
    void SetupWindow() override;

private:
    void ShowCode(int code);
    DECLARE_RESPONSE_TABLE(TFunBase);
};

class TFunDialog : public TWorkBase {
public:
    TFunDialog(TWindow* parent, const char* title = nullptr, TModule* module = nullptr);
    ~TFunDialog() override;

    LRESULT EvCommand(uint id, HWND control, uint notification) override;
    void Hilfe() override;
    void LButtonDown(uint modifiers, TPoint& point) override;

    TFunBase* Chooser = nullptr;

protected:
    void SetupWindow() override;
    DECLARE_RESPONSE_TABLE(TFunDialog);
};
