// Gadget windows: TGadgetWindow lays its gadgets out in a row or column;
// TControlBar, TStatusBar and the docking classes build on it.
#pragma once

#include <vector>

#include "owl/buttonga.h"
#include "owl/gadget.h"
#include "owl/gdiobjec.h"
#include "owl/window.h"

class TGadgetWindowFont : public TFont {
public:
    explicit TGadgetWindowFont(int pointSize = 9, bool bold = false, bool italic = false);
};

class TGadgetWindow : public TWindow {
public:
    enum TTileDirection { Horizontal, Vertical, Rectangular };
    TGadgetWindow(TWindow* parent = nullptr, TTileDirection direction = Horizontal, TFont* font = nullptr,
                  TModule* module = nullptr);
    ~TGadgetWindow() override;

    // The window owns inserted gadgets.
    virtual void Insert(TGadget& gadget, int placement = -1, TGadget* sibling = nullptr);
    virtual TGadget* Remove(TGadget& gadget);
    TGadget* FirstGadget() const { return Gadgets.empty() ? nullptr : Gadgets.front(); }
    TGadget* NextGadget(TGadget& g) const;
    const std::vector<TGadget*>& GetGadgets() const { return Gadgets; }
    uint GadgetCount() const { return static_cast<uint>(Gadgets.size()); }
    TGadget* GadgetWithId(int id) const;
    TGadget* GadgetFromPoint(const TPoint& p) const;
    TTileDirection GetDirection() const { return Direction; }
    void SetDirection(TTileDirection direction);
    TFont& GetFont() { return *Font; }
    // Height (horizontal) or width (vertical) the bar wants.
    virtual void GetDesiredSize(TSize& size);
    virtual void LayoutSession();
    void SetHintMode(int mode) { HintMode = mode; }
    enum THintMode { PressHints, NoHints, EnterHints };
    int GetHintMode() const { return HintMode; }
    // Shows a gadget's hint (the string with its id) in the frame's status bar.
    virtual void SetHintCommand(int id);

    bool IdleAction(long idleCount) override;
    void Paint(TDC& dc, bool erase, TRect& rect) override;
    void EvLButtonDown(uint modKeys, TPoint& point) override;
    void EvLButtonUp(uint modKeys, TPoint& point) override;
    void EvMouseMove(uint modKeys, TPoint& point) override;
    void EvSize(uint sizeType, TSize& size) override;
    LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override;
    bool EvEraseBkgnd(HDC dc) override;

    // The top-level frame that receives the gadgets' commands.
    HWND GetCommandTarget() const;

protected:
    void SetupWindow() override;
    std::vector<TGadget*> Gadgets;
    TTileDirection Direction;
    TFont* Font;
    int HintMode = PressHints;
    TGadget* Capture = nullptr;
    TGadget* Hover = nullptr;
    bool TrackingLeave = false;  // WM_MOUSELEAVE asked for

private:
    // The mouse is off the gadget it was over: the gadget hears it, and an
    // entry hint goes.
    void LeaveHover(uint modKeys, const TPoint& point);
};

class TControlBar : public TGadgetWindow {
public:
    TControlBar(TWindow* parent = nullptr, TTileDirection direction = Horizontal, TFont* font = nullptr,
                TModule* module = nullptr);
};

class TStatusBar : public TGadgetWindow {
public:
    enum TModeIndicator { ExtendSelection = 1, CapsLock = 2, NumLock = 4, ScrollLock = 8, Overtype = 16, RecordingMacro = 32, SizeGrip = 64 };
    TStatusBar(TWindow* parent = nullptr, TGadget::TBorderStyle borderStyle = TGadget::Recessed,
               uint modeIndicators = 0, TFont* font = nullptr, TModule* module = nullptr);
    // The hint shows in the first text gadget; null restores its text.
    virtual void SetHintText(const char* text);
    void GetDesiredSize(TSize& size) override;

private:
    TGadget::TBorderStyle BarBorder;
    bool ShowingHint = false;
    std::string SavedText;
};
