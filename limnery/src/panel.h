// TBildDialog: the editing panel, the client window of an editing window.
// From top to bottom: a tool strip 26 pixels high (the small bitmap buttons,
// the colour-system dialog and the current tool window), the text box of the
// two text modes (100 pixels) and the picture view. It owns the view, the
// colour-system dialog, the tool window, the working copy and the picture
// record through which the tool windows reach all of them.
#pragma once

#include <string>

#include "dialoge/records.h"
#include "dialoge/sysdlg.h"
#include "dialoge/workbase.h"
#include "owl/btnbitma.h"
#include "owl/button.h"
#include "owl/menu.h"
#include "owl/static.h"
#include "owl/tooltip.h"
#include "textbox.h"
#include "views.h"

class TFarbSystem;

namespace limnery {

// How the panel makes its dialoge windows; tests put in their own.
struct ToolKit {
    // The tool window of an edit mode (1 to 8; anything else the functions window).
    TWorkBase* (*MakeTool)(TWindow* parent, int mode);
    // The colour-system dialog, made and created with the record's colour
    // system; its colour-system object comes back through `system`.
    TSystemDialog* (*MakeSystemDialog)(TWindow* parent, ParamInits* params, TWindow** popupSlot, TWindow** colourPanelSlot,
                                 TFarbSystem** system);
    // TThreadBase::Start on a window of the colour-cycling kind.
    void (*StartThread)(TWorkBase* tool);
    // Whether the window's worker thread is running.
    bool (*ThreadRunning)(TWorkBase* tool);
};
extern ToolKit Kit;
// dialoge's own windows.
ToolKit DialogeKit();

// Of the edit modes: the strip rectangle and the final status text.
struct ModeInfo {
    int Width;          // from x 122, y 2, 20 high
    bool CloseBefore;   // the old window goes before the new one is created
    bool SlotGiven;     // the window gets the colour-panel slot
    bool TextBox;       // the mode has the text box
    bool ShowAfter;     // shown explicitly after the switch
    const char* Status;
};
const ModeInfo& ModeOf(int mode);
// The window's name in its caption: after the first ":" and one blank; the
// whole caption without ":".
std::string NameFromCaption(const std::string& caption);

}  // namespace limnery

class TBildDialog : public TWindow {
public:
    TBildDialog(TWindow* parent, const char* title = nullptr, TModule* module = nullptr);
    ~TBildDialog() override;

    TFarbSystem* System = nullptr;
    SZoomRecord* Zoom = nullptr;
    TBildBase* View = nullptr;
    TSystemDialog* SystemDialog = nullptr;
    TWorkBase* Tool = nullptr;
    TDib** PicturePtr = nullptr;
    TDib* WorkCopy = nullptr;
    int WorkLevel = 0;
    ParamInits* Params = nullptr;
    SBildRecord* Record = nullptr;
    enum { BmpSave, BmpLogic0, BmpLogic1, BmpLogic2, BmpLogic3, BmpRange, BmpUndo, BmpMode, BmpView, BmpHelp, NumBitmaps };
    TBtnBitmap* Bitmaps[NumBitmaps] = {};
    enum { BtnSave, BtnLogic, BtnRange, BtnUndo, BtnMode, BtnView, BtnHelp, NumButtons };
    // The width the tool strip's buttons take, from the left edge.
    static int StripWidth();
    TButton* Buttons[NumButtons] = {};
    TWindow* PopupSlot = nullptr;
    bool LogicLocked = false;
    TStatic* Pictures[NumButtons] = {};
    TPopupMenu FileMenu, LogicMenu, ViewMenu, ModeMenu;
    TWindow* RangeWindow = nullptr;
    unsigned char* ChangedPtr = nullptr;
    TWindow* ColourPanel = nullptr;
    TTooltip* Tooltip = nullptr;
    TToolInfo* ToolInfos[20] = {};
    int ToolInfoCount = 0;
    int* PanelFlagsPtr = nullptr;
    int* ZoomShiftPtr = nullptr;
    TBildEdit* TextEdit() const { return Record ? static_cast<TBildEdit*>(Record->TextEdit) : nullptr; }

    LRESULT EvCommand(uint id, HWND hWndCtl, uint notifyCode) override;
    void Paint(TDC& dc, bool erase, TRect& rect) override;
    void EvSize(uint sizeType, TSize& size) override;
    // 901 to 908: offered while there is a view.
    void CeEditMode(TCommandEnabler& ce);
    // "speichern unter": the whole picture as BMP, bzip2-packed BMP or JPEG.
    void CmSpeichernUnter();
    // The menu commands of the active editing window.
    void CePaste(TCommandEnabler& ce);
    void CmEditCopy();
    void CmEditPaste();
    void CmPasteFit();
    void CmZusatzansicht();
    void CmZusatzbearbeitung();
    void CmVergroessern();
    void CmVerkleinern();
    void CeUndo(TCommandEnabler& ce);
    void CmUndo();
    void CmDruckseite();
    void CeDruckseite(TCommandEnabler& ce);
    // Asks the window; then closes the range window whatever the answer.
    bool CanClose() override;
    // Hover buttons over the strip.
    void EvMouseMove(uint modKeys, TPoint& point) override;
    bool PreProcessMsg(MSG& msg) override;
    void EvCommandEnable(TCommandEnabler& ce) override;

    // The hooks the views call, in the view's client coordinates.
    virtual void LButtonDown(uint modKeys, TPoint& point);
    virtual void RButtonDown(uint modKeys, TPoint& point);
    virtual void MouseMove(uint modKeys, TPoint& point);
    virtual void LButtonUp(uint modKeys, TPoint& point);
    virtual void VScroll(uint scrollCode, uint thumbPos, HWND hWndCtl);
    virtual void HScroll(uint scrollCode, uint thumbPos, HWND hWndCtl);

    // Places the view and the text box.
    void Layout();
    // Chooses the picture the tool windows work on.
    void ChooseShown();
    // The working copy: the picture halved -ZoomShift times.
    void ReduceWorkCopy();
    // Sizes the editing window so that the panel gets w x h.
    void FitEditWindow(int w, int h);
    // The edit-mode switch (commands 901 to 908); false when it was given up.
    bool SwitchMode(int mode);

protected:
    void SetupWindow() override;

private:
    bool StripShown() const { return PanelFlagsPtr && (*PanelFlagsPtr & 1); }
    bool TextMode() const { return Params && (Params->EditMode == 4 || Params->EditMode == 8); }
    void Status(const char* text, bool repaint);
    // Gives the view the addresses of the panel's fields.
    void LinkView();
    // Binds a new tool window of `mode`: slot, settings, record.
    void Bind(TWorkBase* tool, int mode);
    void Place(TWorkBase* tool, int mode);
    // Asks, closes and deletes the current tool window; false when it
    // refuses for good.
    bool ReplaceOld();
    void BindFirstTool();
    void ShowLogicPicture(bool show);
    // Commands.
    void SetChangedFlag();
    int ZoomShiftValue() const;
    // The name of the editing window's caption after "N.Bild: ".
    std::string WindowName() const;
    void HidePopup();
    void TellWindowReplaced();
    void DropWorkCopy();
    void PictureChanged();
    void ChangeSystem(int system);
    void ChangeLogic(int mode);
    LRESULT ToggleView();
    void ViewCommand(uint id);
    void CloseFromMenu();
    void PopupAt(TPopupMenu& menu, int dx);
    void ButtonCommand(uint id);
    void OpenRangeWindow();
    // The picture the tool window works on, or the picture in the overview.
    TDib* ToolPicture() const;
    // A new editing window of the picture at zoom shift 0.
    void OpenAtZoomZero(TDib* picture);

    DECLARE_RESPONSE_TABLE(TBildDialog);
};
