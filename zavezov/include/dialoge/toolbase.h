// TToolBase: the tool strip of the painting modes. It owns the twelve
// painting tools, lets the user choose one and set the pen width and point
// count, and turns the mouse input the panel forwards from the view into
// drags of the chosen tool or into a flood fill.
#pragma once

#include "dialoge/dcbase.h"
#include "dialoge/maltool.h"
#include "owl/menu.h"

class TBtnBitmap;
class TButton;
class TFont;
class TStatic;
class TUpDown;
struct TNmUpDown;

constexpr int kToolCount = 12;
constexpr int CM_TOOL_FIRST = 300;  // popup items 300 to 311: tool index id - 299

class TToolBase : public TDcBase {
public:
    TToolBase(TWindow* parent, const char* title = nullptr, TModule* module = nullptr);
    ~TToolBase() override;

    TBtnBitmap* MenuBitmaps[kToolCount] = {};
    TButton* ToolButton = nullptr;  // 1004
    TStatic* ToolPicture = nullptr;
    TPopupMenu ToolPopup;
    TStatic* WidthField = nullptr;
    TStatic* CountField = nullptr;
    TUpDown* WidthUpDown = nullptr;  // 1005
    TUpDown* CountUpDown = nullptr;  // 1006
    unsigned char CountFlag = 0;     // the current tool takes a point count
    TFont* SmallFont = nullptr;
    TMalTool* Tools[kToolCount] = {};
    unsigned char Dragging = 0;
    TMalState State;
    int* ToolIndexPtr = nullptr;
    int* PenWidthPtr = nullptr;
    int* PointCountPtr = nullptr;
    TDib* OriZielDib = nullptr;  // the full target picture (reduced views); owned

    LRESULT EvCommand(uint id, HWND control, uint notification) override;
    void EvCommandEnable(TCommandEnabler& enabler) override;
    void EvMouseMove(uint modifiers, TPoint& point) override;
    bool LineSize(TNmUpDown& notification);
    bool PointSize(TNmUpDown& notification);
    void ToolBNClicked();

    void LButtonDown(uint modifiers, TPoint& point) override;
    void LButtonUp(uint modifiers, TPoint& point) override;
    void MouseMove(uint modifiers, TPoint& point) override;
    void VScroll(uint code, uint position, HWND control) override;
    void HScroll(uint code, uint position, HWND control) override;
    void ReSize(uint sizeType, TSize& size) override;

    void Fill(TPoint& point);
    void SetupState();
    void SetupOriState();
    void invert();
    // Lays the target pixels into the marked pixels of a flood fill.
    virtual void FinalFill(TDib* filled, TDib* part, char* mask, TRect& region);

    // The tool of the settings record's tool index (1 when out of range).
    int CurrentIndex() const;
    // Ends a running drag as the right button does: tool cancel, drag flag
    // cleared, the view rebuilt.
    void CancelDrag();
    // Deletes the target picture through its owner and clears the state's alias.
    void DropTarget();

protected:
    void SetupWindow() override;
    // The point-count rule for the current tool, and the field showing the count.
    void CountRule();
    void ShowTool(int index);

    DECLARE_RESPONSE_TABLE(TToolBase);
};
