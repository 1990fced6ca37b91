// Docking: THarbor places dockable bars at the frame's edges. A bar dragged by its free part
// (where no gadget is) off its edge floats in a small tool window with its title; dragged near
// one of the frame's four edges it docks there again.
#pragma once

#include "owl/decframe.h"
#include "owl/gadgetwi.h"

enum TAbsLocation { alNone, alTop, alBottom, alLeft, alRight };
enum TRelPosition { rpNone, rpAbove, rpBelow, rpLeftOf, rpRightOf };

class THarbor;

class TDockable {
public:
    virtual ~TDockable() = default;
};

// The tool window of a floating bar: the bar fills its client area; closing it hides it.
class TFloatingSlip : public TWindow {
public:
    TFloatingSlip(TWindow* parent, const char* title);
    void EvClose() override;
    void EvSize(uint sizeType, TSize& size) override;
};

class TDockableControlBar : public TControlBar, public TDockable {
public:
    TDockableControlBar(TWindow* parent = nullptr, TTileDirection direction = Horizontal, TFont* font = nullptr,
                        TModule* module = nullptr);
    // alNone while floating.
    TAbsLocation GetLocation() const { return Location; }
    TFloatingSlip* GetSlip() const { return Slip; }

    void EvLButtonDown(uint modKeys, TPoint& point) override;
    void EvLButtonUp(uint modKeys, TPoint& point) override;
    void EvMouseMove(uint modKeys, TPoint& point) override;

private:
    friend class THarbor;
    THarbor* Harbor = nullptr;
    TAbsLocation Location = alNone;
    TFloatingSlip* Slip = nullptr;
    bool Dragging = false;
    TPoint DragStart;  // screen coordinates
};

class THarbor {
public:
    explicit THarbor(TDecoratedFrame& frame);
    virtual ~THarbor() = default;
    // Docks the bar at an edge of the frame.
    virtual bool Insert(TDockable& dockable, TAbsLocation location, const TPoint* where = nullptr,
                        TRelPosition position = rpNone, TDockable* relativeTo = nullptr);
    // A dragged bar let go at `screen`: docks near an edge of the frame's client area, floats elsewhere.
    void Drop(TDockableControlBar& bar, const TPoint& screen);
    // Floats the bar in its tool window with its top left corner at `screen`.
    void Float(TDockableControlBar& bar, const TPoint& screen);
    TDecoratedFrame& GetFrame() { return Frame; }
    // How near an edge (pixels) a dropped bar docks there.
    static constexpr int DockZone = 24;
    // The free strip a floating bar has after its gadgets.
    static constexpr int FloatingGrip = 12;

private:
    TDecoratedFrame& Frame;
};
