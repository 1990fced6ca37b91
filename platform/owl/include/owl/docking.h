// Docking: THarbor places dockable bars at the frame's edges.
#pragma once

#include "owl/decframe.h"
#include "owl/gadgetwi.h"

enum TAbsLocation { alNone, alTop, alBottom, alLeft, alRight };
enum TRelPosition { rpNone, rpAbove, rpBelow, rpLeftOf, rpRightOf };

class TDockable {
public:
    virtual ~TDockable() = default;
};

class TDockableControlBar : public TControlBar, public TDockable {
public:
    TDockableControlBar(TWindow* parent = nullptr, TTileDirection direction = Horizontal, TFont* font = nullptr,
                        TModule* module = nullptr);
};

class THarbor {
public:
    explicit THarbor(TDecoratedFrame& frame);
    virtual ~THarbor() = default;
    // Docks the bar at an edge of the frame.
    virtual bool Insert(TDockable& dockable, TAbsLocation location, const TPoint* where = nullptr,
                        TRelPosition position = rpNone, TDockable* relativeTo = nullptr);
    TDecoratedFrame& GetFrame() { return Frame; }

private:
    TDecoratedFrame& Frame;
};
