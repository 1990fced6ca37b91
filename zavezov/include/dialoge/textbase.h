// The two text windows: TTextBase writes the text object's lines in a colour,
// TSchriftAction with the effect of the current function. Both offer the text
// file commands, the font dialog and the text angle; TTextWindow holds what
// the twins share.
#pragma once

#include "dialoge/dcbase.h"
#include "dialoge/texttool.h"
#include "owl/menu.h"

class TBtnBitmap;
class TButton;
class TFont;
class TStatic;
class TUpDown;
struct TNmUpDown;

class TTextWindow : public TDcBase {
public:
    TTextWindow(TWindow* parent, const char* title = nullptr, TModule* module = nullptr);
    ~TTextWindow() override;

    TBtnBitmap* TextBitmap = nullptr;  // 23
    TBtnBitmap* FontBitmap = nullptr;  // 24
    TStatic* TextPicture = nullptr;
    TButton* TextButton = nullptr;  // 1004
    TStatic* FontPicture = nullptr;
    TButton* FontButton = nullptr;  // 1005
    TPopupMenu TextPopup;
    TStatic* AngleField = nullptr;
    TUpDown* AngleUpDown = nullptr;  // 1006
    TFont* SmallFont = nullptr;
    unsigned char Dragging = 0;
    TPasteText* Tool;
    TTextState State;

    LRESULT EvCommand(uint id, HWND control, uint notification) override;
    void EvCommandEnable(TCommandEnabler& enabler) override;
    void LButtonDown(uint modifiers, TPoint& point) override;
    void LButtonUp(uint modifiers, TPoint& point) override;
    void MouseMove(uint modifiers, TPoint& point) override;
    bool RButtonDown(uint modifiers, TPoint& point) override;
    void VScroll(uint code, uint position, HWND control) override;
    void HScroll(uint code, uint position, HWND control) override;
    void ReSize(uint sizeType, TSize& size) override;

    void SetupState();
    void SetupOriState();
    void TextBNClicked();
    void FontBNClicked();
    bool AngleSize(TNmUpDown& notification);
    void EvMouseMove(uint modifiers, TPoint& point) override;

    // Ends a running drag as the right button does.
    void CancelDrag();
    // Deletes the paint picture through its owner and clears the state's alias.
    void DropPaint();

protected:
    void SetupWindow() override;
    // The twins' differences.
    virtual bool Loud() const = 0;  // shows the messages of the colour window
    virtual void MakeChooser() = 0;
    virtual void Rebuild() = 0;
    // The full-size paint picture of a commit and whether the commit owns it; null skips the commit.
    virtual TDib* FullPaint(bool& owned) = 0;
    virtual void FontChosen(const TColor& colour) = 0;

    DECLARE_RESPONSE_TABLE(TTextWindow);
};

class TTextBase : public TTextWindow {
public:
    TTextBase(TWindow* parent, const char* title = nullptr, TModule* module = nullptr);
    ~TTextBase() override;
    void Hilfe() override;
    bool RButtonDown(uint modifiers, TPoint& point) override;

protected:
    bool Loud() const override { return true; }
    void MakeChooser() override;
    void Rebuild() override;
    TDib* FullPaint(bool& owned) override;
    void FontChosen(const TColor& colour) override;
    TDib* ColourPicture(TDib* picture);
};

class TSchriftAction : public TTextWindow {
public:
    TSchriftAction(TWindow* parent, const char* title = nullptr, TModule* module = nullptr);
    ~TSchriftAction() override;
    void Hilfe() override;
    void LButtonDown(uint modifiers, TPoint& point) override;
    void VScroll(uint code, uint position, HWND control) override;
    void HScroll(uint code, uint position, HWND control) override;

protected:
    void SetupWindow() override;
    bool Loud() const override { return false; }
    void MakeChooser() override;
    void Rebuild() override;
    TDib* FullPaint(bool& owned) override;
    void FontChosen(const TColor& colour) override;
};
