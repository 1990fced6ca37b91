// TLayoutWindow: places children by constraints on their edges and sizes,
// relative to the window, to siblings or to the child itself (a width in
// percent of its own height). Layout() runs on every resize.
#pragma once

#include <map>

#include "owl/window.h"

enum TEdge { lmLeft, lmTop, lmRight, lmBottom, lmCenter };
enum TWidthHeight { lmWidth = lmCenter + 1, lmHeight };
enum TMeasurementUnits { lmPixels, lmLayoutUnits };
enum TRelationship {
    lmAsIs = 0,
    lmPercentOf = 1,
    lmAbove = 2,
    lmLeftOf = lmAbove,
    lmBelow = 3,
    lmRightOf = lmBelow,
    lmSameAs = 4,
    lmAbsolute = 5
};
#define lmParent (static_cast<TWindow*>(nullptr))

struct TLayoutConstraint {
    TWindow* RelWin = nullptr;
    int MyEdge = lmLeft;
    TRelationship Relationship = lmAsIs;
    int OtherEdge = lmLeft;
    TMeasurementUnits Units = lmLayoutUnits;
    int Value = 0;
};

struct TEdgeConstraint : TLayoutConstraint {
    void Set(int edge, TRelationship rel, TWindow* otherWin, int otherEdge, int value = 0) {
        MyEdge = edge;
        Relationship = rel;
        RelWin = otherWin;
        OtherEdge = otherEdge;
        Value = value;
    }
    void LeftOf(TWindow* sibling, int margin = 0) { Set(lmRight, lmLeftOf, sibling, lmLeft, margin); }
    void RightOf(TWindow* sibling, int margin = 0) { Set(lmLeft, lmRightOf, sibling, lmRight, margin); }
    void Above(TWindow* sibling, int margin = 0) { Set(lmBottom, lmAbove, sibling, lmTop, margin); }
    void Below(TWindow* sibling, int margin = 0) { Set(lmTop, lmBelow, sibling, lmBottom, margin); }
    void SameAs(TWindow* otherWin, int edge) { Set(edge, lmSameAs, otherWin, edge, 0); }
    void PercentOf(TWindow* otherWin, int edge, int percent) { Set(edge, lmPercentOf, otherWin, edge, percent); }
    void Absolute(int edge, int value) { Set(edge, lmAbsolute, nullptr, edge, value); }
    void AsIs(int edge) { Set(edge, lmAsIs, nullptr, edge, 0); }
};

struct TEdgeOrSizeConstraint : TEdgeConstraint {
    explicit TEdgeOrSizeConstraint(int size) { MyEdge = OtherEdge = size; }
    int Size;
};

// A width or a height: absolute, the same as another window's, or a percent
// of it (of the other side too: PercentOf(w, p, lmHeight) on a width).
template <int Side>
struct TEdgeOrSideConstraint : TEdgeConstraint {
    TEdgeOrSideConstraint() { MyEdge = OtherEdge = Side; }
    using TEdgeConstraint::Absolute;
    using TEdgeConstraint::PercentOf;
    using TEdgeConstraint::SameAs;
    void Absolute(int value) { Set(Side, lmAbsolute, nullptr, Side, value); }
    void SameAs(TWindow* otherWin, int otherEdge = Side, int value = 0) { Set(Side, lmSameAs, otherWin, otherEdge, value); }
    void PercentOf(TWindow* otherWin, int percent, int otherEdge = Side) {
        Set(Side, lmPercentOf, otherWin, otherEdge, percent);
    }
};
using TEdgeOrWidthConstraint = TEdgeOrSideConstraint<lmWidth>;
using TEdgeOrHeightConstraint = TEdgeOrSideConstraint<lmHeight>;

class TLayoutMetrics {
public:
    TLayoutMetrics();
    TEdgeConstraint X;                // left, right or centre
    TEdgeConstraint Y;                // top, bottom or centre
    TEdgeOrWidthConstraint Width;     // width or the other x edge
    TEdgeOrHeightConstraint Height;   // height or the other y edge
    void SetMeasurementUnits(TMeasurementUnits units) { X.Units = Y.Units = Width.Units = Height.Units = units; }
};

class TLayoutWindow : public TWindow {
public:
    TLayoutWindow(TWindow* parent, const char* title = nullptr, TModule* module = nullptr);
    void SetChildLayoutMetrics(TWindow& child, const TLayoutMetrics& metrics);
    bool GetChildLayoutMetrics(TWindow& child, TLayoutMetrics& metrics) const;
    bool RemoveChildLayoutMetrics(TWindow& child);
    // Places every child with metrics.
    virtual void Layout();
    // The rectangle the last layout gave the child (parent-client coordinates).
    bool GetLayoutRect(TWindow& child, TRect& rect) const;
    void EvSize(uint sizeType, TSize& size) override;

private:
    std::map<TWindow*, TLayoutMetrics> Metrics;
    std::map<TWindow*, TRect> Placed;
};
