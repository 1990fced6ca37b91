// The picture views: the base with its links into the owner and its mouse
// routing, the stretched view of the whole picture and the zoomed view of a
// cut-out with its cut-out record.
#pragma once

#include "owl/dib.h"
#include "owl/window.h"

class TBildDialog;
class TClipboard;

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
    // A new undo copy was kept: the picture counts as changed.
    void UndoTaken();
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
