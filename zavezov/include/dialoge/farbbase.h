// TFarbBase: the colour chooser panel (a hover button that opens the colour
// dialog, the colour display and the effective-colour display), and
// TFarbWindow, a plain window shown in a colour its owner sets.
#pragma once

#include "dialoge/records.h"
#include "dialoge/tiplist.h"
#include "owl/window.h"

class TBtnBitmap;
class TButton;
class TEffColorWindow;
class TStatic;

class TFarbWindow : public TWindow {
public:
    TFarbWindow(TWindow* parent, const char* title = nullptr, TModule* module = nullptr);
    ~TFarbWindow() override;
    bool PreProcessMsg(MSG& msg) override;
    TTipList Tips;

protected:
    void SetupWindow() override;
};

class TFarbBase : public TWindow {
public:
    TFarbBase(TWindow* parent, const char* title = nullptr, TModule* module = nullptr);
    ~TFarbBase() override;

    ParamInits* Params = nullptr;
    TWindow** PopupSlotPtr = nullptr;
    TBtnBitmap* ColourPicture = nullptr;  // resource 22
    TButton* ColourButton = nullptr;       // 1007, shown while hovered
    TStatic* Picture = nullptr;
    COLORREF* ColourPtr = nullptr;         // the settings record's colour
    TFarbWindow* FarbWindow = nullptr;     // at (20, 0)
    TEffColorWindow* EffWindow = nullptr;  // at (40, 0)
    TFarbSystem** SystemPtr = nullptr;
    TTipList Tips;

    bool PreProcessMsg(MSG& msg) override;
    LRESULT EvCommand(uint id, HWND control, uint notification) override;
    void EvMouseMove(uint modifiers, TPoint& point) override;
    void FarbBNClicked();

    // The custom colours of the colour dialog, shared by every panel of the
    // process; filled on the first use.
    static TColor* CustomColours();

protected:
    void SetupWindow() override;
    DECLARE_RESPONSE_TABLE(TFarbBase);
};
