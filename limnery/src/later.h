// The program's classes whose work belongs to the views and saving, the
// printing and the catalogue windows: constructors, fields and virtual slots
// in place, bodies still to be filled.
#pragma once

#include "dialoge/records.h"
#include "owl/decframe.h"
#include "owl/dialog.h"
#include "owl/dib.h"
#include "owl/editfile.h"
#include "owl/layoutwi.h"
#include "owl/mdichild.h"
#include "owl/preview.h"
#include "owl/printer.h"
#include "printing.h"

class TBildDialog;
class TClipboard;

// ---- views --------------------------------------------------------------------------------------
// The zoomed view's cut-out.
struct SZoomRecord {
    TDib* CutOut = nullptr;
    TDib* Shown = nullptr;
    int X = 0;
    int Y = 0;
};

// The base of the two picture views; it never owns the picture. Its links
// lead into the owner, so every use reads the owner's current values.
class TBildBase : public TWindow {
public:
    TBildBase(TWindow* parent, const char* title = nullptr, TModule* module = nullptr);
    ~TBildBase() override;
    // Asks the window; frees the undo copy whatever the answer.
    bool CanClose() override;

    TBildDialog* Panel = nullptr;
    TDib** PicturePtr = nullptr;
    TDib** WorkCopyPtr = nullptr;
    int* WorkLevelPtr = nullptr;
    unsigned char* ChangedFlag = nullptr;
    TDib* UndoDib = nullptr;
    int UndoX = 0;
    int UndoY = 0;
    int* ZoomShift = nullptr;

    virtual void AdjustView() = 0;
    virtual bool SaveUndo() { return true; }
    virtual void Undo() {}
    virtual void FitClipboard() {}

    // The mouse goes to the panel's hooks, in the view's client coordinates.
    void EvRButtonDown(uint modKeys, TPoint& point) override;
    void EvLButtonDown(uint modKeys, TPoint& point) override;
    void EvMouseMove(uint modKeys, TPoint& point) override;
    void EvLButtonUp(uint modKeys, TPoint& point) override;
    void CmEditCopy() {}

    TDib* Picture() const;
    // The clipboard picture over the shown part, lower-left corners
    // together, after an undo copy of that part.
    void PasteFromClipboard();
    // A w x h block of 24-bit pixels from (sx, sy) of the source to (dx, dy)
    // of the target, rows from the bottom; clipped to both pictures.
    static void CopyRect(TDib* target, TDib* source, int dx, int dy, int sx, int sy, int w, int h);

protected:
    void SetChanged();
    int Z() const;
    // Any other command goes to the parent.
    void ToParent(uint id, HWND hWndCtl, uint notifyCode);
    // The clipboard picture to fit: true colour, or none (with its message).
    TDib* FitSource(TClipboard& clipboard);

private:
    bool Forwarding = false;

    DECLARE_RESPONSE_TABLE(TBildBase);
};

// The stretched view: the whole picture over the client area, painted from
// the owner's working copy (the shown copy), halved while it exceeds twice
// the client area in both directions.
class TStretchBild : public TBildBase {
public:
    TStretchBild(TWindow* parent, const char* title = nullptr, TModule* module = nullptr);
    ~TStretchBild() override;
    LRESULT EvCommand(uint id, HWND hWndCtl, uint notifyCode) override;
    void Paint(TDC& dc, bool erase, TRect& rect) override;
    void AdjustView() override;
    bool SaveUndo() override;
    void Undo() override;
    void FitClipboard() override;
    virtual void RebuildShownCopy();
    void CopyToClipboard();
    bool EvEraseBkgnd(HDC dc) override;
    void EvSize(uint sizeType, TSize& size) override;
    // How often a size change brought the shown copy up to date (rebuilt or
    // found current).
    int SizeRefreshes() const { return SizeRefreshCount; }

protected:
    void SetupWindow() override;

private:
    // What the shown copy was last made from; the shown copy is the one made
    // only while its handle is still in the owner's slot.
    struct ShownSource {
        HANDLE Picture = nullptr;
        TSize Size;
        int Level = -1;
        HANDLE Shown = nullptr;
    };
    ShownSource Made;
    int SizeRefreshCount = 0;
    // The halvings for the client area: none while the picture fits twice
    // into it either way, else at least minus the zoom shift.
    int ShownLevel(const TDib& picture);
    // A size change: the shown copy is made again only when the picture or
    // the halvings it needs changed.
    void RefreshShownCopy();

    DECLARE_RESPONSE_TABLE(TStretchBild);
};

// The zoomed view: a cut-out at a power-of-two zoom, with scroll bars.
class TScrollerBild : public TBildBase {
public:
    TScrollerBild(TWindow* parent, const char* title = nullptr, TModule* module = nullptr);
    ~TScrollerBild() override;
    LRESULT EvCommand(uint id, HWND hWndCtl, uint notifyCode) override;
    void Paint(TDC& dc, bool erase, TRect& rect) override;
    void AdjustView() override;
    bool SaveUndo() override;
    void Undo() override;
    void FitClipboard() override;
    // The picture's rectangle that the window shows: left, bottom row (in
    // top), right, top row + 1 (in bottom); empty without a client area.
    TRect CutOutRect();
    void BuildCutOut();
    void CopyToClipboard();
    bool EvEraseBkgnd(HDC dc) override;
    void EvSize(uint sizeType, TSize& size) override;
    void EvHScroll(uint scrollCode, uint thumbPos, HWND hWndCtl) override;
    void EvVScroll(uint scrollCode, uint thumbPos, HWND hWndCtl) override;
    SZoomRecord* Zoom = nullptr;

protected:
    void SetupWindow() override;

private:
    void Rebuild();

    DECLARE_RESPONSE_TABLE(TScrollerBild);
};

// The text box of the two text modes.
class TBildEdit : public TEditFile {
public:
    TBildEdit(TWindow* parent, int id = 0, const char* text = nullptr, int x = 0, int y = 0, int w = 0, int h = 0,
              const char* fileName = nullptr, TModule* module = nullptr);
    // Closes, then tells the parent (CM_TEXT_CLOSED).
    void CloseWindow(int retVal = 0) override;
};

// The range-limit dialog (resource 1) and its frame.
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

protected:
    void SetupWindow() override;

private:
    void MakeSystemDialog();
    // Replaces the scale by the strip of the current component.
    void MakeScale();
    void Help();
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

// ---- printing: printing.h ----------------------------------------------------------------------

// ---- catalogue, editors, About box -----------------------------------------------------------------
#include "about.h"
#include "editor.h"
#include "inhalt.h"

// ---- files -----------------------------------------------------------------------------------------
// Unpacks the bzip2 file `packed` (its name ending exactly in ".bz2") into
// `output`, keeping the packed file; false on any failure, with no message.
bool bz_uncompress_file(const char* packed, const char* output);
// Packs `path` into path + ".bz2", keeping the input; false when it
// refused or failed (then no output is left).
bool bz_compress_file(const char* path);
// Writes the picture to `path` as JPEG of `quality`; false on failure, when
// the file at `path` stays as it was.
bool jpg_speichern(TWindow* owner, TDib* picture, const char* path, int quality);
