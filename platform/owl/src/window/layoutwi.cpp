// The layout window's constraint solver: each child has six quantities
// (left, right, width; top, bottom, height), each constraint fixes one of
// them from known values, and two known quantities of an axis give the third.
// Passes repeat until nothing changes; unresolved quantities keep the
// child's present geometry.
#include "owl/layoutwi.h"

#include <optional>
#include <vector>

namespace {

// Works out rectangles for child windows from their stored constraints and moves the windows
// there. SetChildLayoutMetrics only records constraints; Layout does the work, on request or from
// EvSize. It drops dead children, seeds the parent's quantities from the client area, then runs
// apply and derive over the children, each pass building on what the last one found. Once known, a
// quantity is not overwritten. Windows are moved only after the solving has ended, and
// GetLayoutRect reads the results from Placed.
enum Quantity { QLeft, QTop, QRight, QBottom, QCenterX, QCenterY, QWidth, QHeight, QCount };

// An empty optional means "not known yet", so 0 remains an ordinary coordinate.
struct Solution {
    std::optional<int> v[QCount];
};

// Which quantity an edge of a constraint names; a centre edge follows the
// constraint's axis.
Quantity quantity_of(int edge, bool xAxis) {
    switch (edge) {
    case lmLeft: return QLeft;
    case lmTop: return QTop;
    case lmRight: return QRight;
    case lmBottom: return QBottom;
    case lmCenter: return xAxis ? QCenterX : QCenterY;
    case lmWidth: return QWidth;
    default: return QHeight;
    }
}

// lmCenter gives false here although it can belong to either axis; callers have to settle that
// case themselves.
bool is_x(int edge) { return edge == lmLeft || edge == lmRight || edge == lmWidth; }

void derive(Solution& s) {
    for (int axis = 0; axis < 2; ++axis) {
        int a = axis ? QTop : QLeft, b = axis ? QBottom : QRight, c = axis ? QCenterY : QCenterX, w = axis ? QHeight : QWidth;
        auto& v = s.v;
        // Left 10 and right 110 give width 100 here, and the last step then gives centre 60.
        if (v[a] && v[b] && !v[w]) v[w] = *v[b] - *v[a];
        if (v[a] && v[w] && !v[b]) v[b] = *v[a] + *v[w];
        if (v[b] && v[w] && !v[a]) v[a] = *v[b] - *v[w];
        // Centre 100 and width 51 give left 100 - 25 = 75 and right 126. Integer halving matches
        // the formula below, so the centre stays 100.
        if (v[c] && v[w] && !v[a]) {
            v[a] = *v[c] - *v[w] / 2;
            v[b] = *v[a] + *v[w];
        }
        if (v[a] && v[w] && !v[c]) v[c] = *v[a] + *v[w] / 2;
    }
}

}  // namespace

TLayoutMetrics::TLayoutMetrics() {
    X.MyEdge = X.OtherEdge = lmLeft;
    Y.MyEdge = Y.OtherEdge = lmTop;
}

TLayoutWindow::TLayoutWindow(TWindow* parent, const char* title, TModule* module) : TWindow(parent, title, module) {
    if (!parent) Attr.Style = WS_CHILD | WS_VISIBLE;
    Attr.Style |= WS_CLIPCHILDREN;
}

// Replaces earlier metrics of the same child. No window moves until the next Layout.
void TLayoutWindow::SetChildLayoutMetrics(TWindow& child, const TLayoutMetrics& metrics) { Metrics[&child] = metrics; }

bool TLayoutWindow::GetChildLayoutMetrics(TWindow& child, TLayoutMetrics& metrics) const {
    auto it = Metrics.find(&child);
    if (it == Metrics.end()) return false;
    metrics = it->second;
    return true;
}

bool TLayoutWindow::RemoveChildLayoutMetrics(TWindow& child) {
    // The last rectangle goes too, so GetLayoutRect stops answering for this child.
    Placed.erase(&child);
    return Metrics.erase(&child) != 0;
}

bool TLayoutWindow::GetLayoutRect(TWindow& child, TRect& rect) const {
    auto it = Placed.find(&child);
    if (it == Placed.end()) return false;
    rect = it->second;
    return true;
}

void TLayoutWindow::EvSize(uint sizeType, TSize& size) {
    TWindow::EvSize(sizeType, size);
    // The base handler may have destroyed this window, so IsAlive comes before any member is used.
    if (IsAlive(this) && sizeType != SIZE_MINIMIZED) Layout();
}

void TLayoutWindow::Layout() {
    // Children deleted meanwhile drop out.
    for (auto it = Metrics.begin(); it != Metrics.end();) {
        // IsAlive has to be tested first, because Parent may be read only from a living window.
        if (!IsAlive(it->first) || it->first->Parent != this) {
            Placed.erase(it->first);
            it = Metrics.erase(it);
        } else {
            ++it;
        }
    }
    // Without a handle the size comes from Attr, so a layout can be computed before creation.
    TRect client = HWindow ? GetClientRect() : TRect(0, 0, Attr.W, Attr.H);
    Solution parent;
    parent.v[QLeft] = 0;
    parent.v[QTop] = 0;
    parent.v[QRight] = client.Width();
    parent.v[QBottom] = client.Height();
    parent.v[QWidth] = client.Width();
    parent.v[QHeight] = client.Height();
    parent.v[QCenterX] = client.Width() / 2;
    parent.v[QCenterY] = client.Height() / 2;

    std::map<TWindow*, Solution> sol;
    // Every managed child gets an entry up front; that lets other() tell an unsolved sibling from
    // a window without metrics.
    for (auto& [w, m] : Metrics) sol[w];
    // Present geometry in this window's client coordinates: converted from the screen if the child
    // has a handle, else read from Attr.
    auto current = [&](TWindow* w) {
        Solution s;
        TRect r = w->GetWindowRect();
        if (w->GetHandle()) {
            TPoint tl = r.TopLeft();
            ::ScreenToClient(HWindow, &tl);
            r = TRect(tl, r.Size());
        } else {
            r = TRect(w->Attr.X, w->Attr.Y, w->Attr.X + w->Attr.W, w->Attr.Y + w->Attr.H);
        }
        s.v[QLeft] = r.left;
        s.v[QTop] = r.top;
        s.v[QRight] = r.right;
        s.v[QBottom] = r.bottom;
        s.v[QWidth] = r.Width();
        s.v[QHeight] = r.Height();
        s.v[QCenterX] = r.left + r.Width() / 2;
        s.v[QCenterY] = r.top + r.Height() / 2;
        return s;
    };
    std::map<TWindow*, Solution> fixedOthers;
    auto other = [&](TWindow* self, const TLayoutConstraint& c, bool xAxis) -> std::optional<int> {
        TWindow* w = c.RelWin;
        Quantity q = quantity_of(c.OtherEdge, xAxis);
        if (!w || w == this) return parent.v[q];
        auto it = sol.find(w);
        // This may be empty; apply then sets nothing and the constraint is tried again in the next
        // pass.
        if (it != sol.end()) return it->second.v[q];
        (void)self;
        auto f = fixedOthers.find(w);
        // Cached, so that all constraints of one Layout see the same geometry for an unmanaged
        // window.
        if (f == fixedOthers.end()) f = fixedOthers.emplace(w, current(w)).first;
        return f->second.v[q];
    };
    auto apply = [&](TWindow* w, Solution& s, const TLayoutConstraint& c, bool xAxisHint) -> bool {
        bool xAxis = c.MyEdge == lmCenter ? xAxisHint : is_x(c.MyEdge);
        Quantity mine = quantity_of(c.MyEdge, xAxis);
        // The first source to settle a quantity wins, whether a constraint or derive.
        if (s.v[mine]) return false;
        if (c.Relationship == lmAsIs) return false;
        std::optional<int> value;
        switch (c.Relationship) {
        case lmAbsolute: value = c.Value; break;
        case lmSameAs:
            if (auto o = other(w, c, xAxis)) value = *o + c.Value;
            break;
        case lmPercentOf:
            // The product is formed in 64 bits and the division truncates: 50 percent of 333 is
            // 166.
            if (auto o = other(w, c, is_x(c.OtherEdge) || (c.OtherEdge == lmCenter && xAxis)))
                value = static_cast<int>(static_cast<long long>(*o) * c.Value / 100);
            break;
        case lmAbove:  // also lmLeftOf
            if (auto o = other(w, c, xAxis)) value = *o - c.Value;
            break;
        case lmBelow:  // also lmRightOf
            if (auto o = other(w, c, xAxis)) value = *o + c.Value;
            break;
        default: break;
        }
        if (!value) return false;
        s.v[mine] = value;
        return true;
    };
    // Children are visited in map order, so a chain of siblings may need one pass per link.
    // Children that wait for each other add nothing, which ends the loop.
    for (int pass = 0; pass < 16; ++pass) {
        bool changed = false;
        for (auto& [w, m] : Metrics) {
            Solution& s = sol[w];
            changed |= apply(w, s, m.X, true);
            changed |= apply(w, s, m.Y, false);
            changed |= apply(w, s, m.Width, true);
            changed |= apply(w, s, m.Height, false);
            Solution before = s;
            derive(s);
            // Derived quantities count as progress as well, since a sibling may be waiting for
            // them.
            for (int q = 0; q < QCount; ++q) changed |= before.v[q].has_value() != s.v[q].has_value();
        }
        if (!changed) break;
    }
    // As-is and unresolved quantities take the present geometry.
    for (auto& [w, s] : sol) {
        Solution now = current(w);
        // Size is filled in before position, so a known right edge holds: right 200 with a present
        // width of 50 puts left at 150.
        if (!s.v[QWidth] && !(s.v[QLeft] && s.v[QRight])) s.v[QWidth] = now.v[QWidth];
        if (!s.v[QHeight] && !(s.v[QTop] && s.v[QBottom])) s.v[QHeight] = now.v[QHeight];
        derive(s);
        if (!s.v[QLeft]) s.v[QLeft] = now.v[QLeft];
        if (!s.v[QTop]) s.v[QTop] = now.v[QTop];
        derive(s);
        TRect r(*s.v[QLeft], *s.v[QTop], *s.v[QLeft] + *s.v[QWidth], *s.v[QTop] + *s.v[QHeight]);
        // Recorded before the move, so code that runs during MoveWindow can already read the new
        // rectangle.
        Placed[w] = r;
        w->MoveWindow(r, true);
    }
}
