// The range-limit window: the dialog (resource 1) that chooses a component
// and its lower and upper bound, with its colour scale, and the MDI child
// frame that holds it.
#pragma once

#include "dialoge/records.h"
#include "owl/dialog.h"
#include "owl/dib.h"
#include "owl/mdichild.h"

class TBildDialog;
class THSlider;
class TStatic;
class TFarbWindow;
class TSystemDialog;
class TFarbSystem;
class TPalette;

// The colour scale over the range window's bars: the strip of the chosen
// component stretched over the whole client area.
class ScaleWindow : public TWindow {
public:
    explicit ScaleWindow(TWindow* parent, const char* title = nullptr, TModule* module = nullptr);
    ~ScaleWindow() override;
    void Paint(TDC& dc, bool erase, TRect& rect) override;
    // Only shows that the scale is for looking at.
    void EvLButtonDown(uint modKeys, TPoint& point) override;

    TDib* Picture = nullptr;  // owned; set before Create
    TPalette* Palette = nullptr;

protected:
    void SetupWindow() override;

    DECLARE_RESPONSE_TABLE(ScaleWindow);
};

class TRelate : public TDialog {
public:
    TRelate(TWindow* parent, TResId resId, TModule* module = nullptr);
    ~TRelate() override;
    bool CanClose() override;
    LRESULT EvCommand(uint id, HWND hWndCtl, uint notifyCode) override;
    void EvHScroll(uint scrollCode, uint thumbPos, HWND hWndCtl) override;

    THSlider* LowSlider = nullptr;
    THSlider* HighSlider = nullptr;
    TFarbWindow* LowBar = nullptr;
    TFarbWindow* HighBar = nullptr;
    TSystemDialog* SystemDialog = nullptr;
    TWindow* PanelSlot = nullptr;
    TBildDialog* Panel = nullptr;
    TWindow* PopupSlot = nullptr;
    SBildRecord* Record = nullptr;
    TRect BarRect;
    TStatic* NumberField = nullptr;
    TStatic* LowField = nullptr;
    TStatic* HighField = nullptr;
    ParamInits OwnParams;
    TFarbSystem* RangeSystem = nullptr;
    ScaleWindow* Scale = nullptr;
    TRect ScaleRect;
    int ComponentMask = 7;
    int PictureNumber = 0;
    int Low = 0;
    int High = 255;
    unsigned char* ChangedPtr = nullptr;
    char* ProgramPath = nullptr;

    // The bounds from the sliders: fields, bars, changed flag.
    void BoundChanged();
    // Slider ranges for the component and system: 0 to 360 for hue.
    void ApplyRangeRule();
    // Its topic in the help (its button "Hilfe", and F1 in it).
    void Help();

protected:
    void SetupWindow() override;

private:
    void MakeSystemDialog();
    // Replaces the scale by the strip of the current component.
    void MakeScale();
    // Leaves the record and frees the bars, the scale and the colour-system dialog.
    void Release();
};

class TRelateKind : public TMDIChild {
public:
    TRelateKind(TMDIClient& parent, const char* title, TWindow* client, bool shrinkToClient = false,
                TModule* module = nullptr);
    ~TRelateKind() override;
    // CM_OWNER_CLOSING: the panel is going; the range commands go on to the dialog.
    LRESULT EvCommand(uint id, HWND hWndCtl, uint notifyCode) override;
    TWindow* Panel = nullptr;
};
