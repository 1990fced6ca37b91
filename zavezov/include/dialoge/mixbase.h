// TMixBase: the tool window of the mixing mode. The user picks one of the
// other open pictures as the source and one of the five transfer tools, and
// drags over the view to carry the source into the picture.
#pragma once

#include "dialoge/dcbase.h"
#include "dialoge/trafotool.h"
#include "owl/menu.h"

class TBtnBitmap;
class TButton;
class TFont;
class TStatic;
class TUpDown;
struct TNmUpDown;

constexpr int kTransferToolCount = 5;
constexpr int CM_TOOL_FIRST_MIX = 300;  // popup items 300 to 304: transfer tool id - 299

class TMixBase : public TDcBase {
public:
    TMixBase(TWindow* parent, const char* title = nullptr, TModule* module = nullptr);
    ~TMixBase() override;

    TBtnBitmap* MenuBitmaps[kTransferToolCount] = {};
    TButton* ToolButton = nullptr;  // 1004
    TStatic* ToolPicture = nullptr;
    TPopupMenu ToolPopup;
    TStatic* NumberField = nullptr;
    TUpDown* NumberUpDown = nullptr;  // 1005
    TFont* SmallFont = nullptr;
    unsigned char Dragging = 0;
    TTrafoTool* Tools[kTransferToolCount] = {};
    TTrafoState State;  // its target picture is the source, owned as the second picture
    int* ToolNumberPtr = nullptr;

    LRESULT EvCommand(uint id, HWND control, uint notification) override;
    void EvCommandEnable(TCommandEnabler& enabler) override;
    void Hilfe() override;
    void LButtonDown(uint modifiers, TPoint& point) override;
    void LButtonUp(uint modifiers, TPoint& point) override;
    void MouseMove(uint modifiers, TPoint& point) override;
    bool RButtonDown(uint modifiers, TPoint& point) override;
    void VScroll(uint code, uint position, HWND control) override;
    void HScroll(uint code, uint position, HWND control) override;
    void ReSize(uint sizeType, TSize& size) override;

    void SetupState();
    void SetupOriState();
    bool SetZielDib();
    void ToolBNClicked();
    bool LineSize(TNmUpDown& notification);
    void EvMouseMove(uint modifiers, TPoint& point) override;
    void invert();

    // The tool of the transfer-tool number (1 when out of range).
    int CurrentIndex() const;

protected:
    void SetupWindow() override;

private:
    SWindowEntry* FirstEntry() const;
    SWindowEntry* FieldEntry() const;
    void ShowNumber(int number);
    void ShowTool(int index);
    void CancelDrag();
    void DropSource();
    // A new target picture copied from the shown picture, with its surface in the state.
    void NewScratch();

    DECLARE_RESPONSE_TABLE(TMixBase);
};
