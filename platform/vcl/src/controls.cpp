// The control base: geometry, visibility, hints, cursors, input.
#include "vcl/controls.h"

#include <QApplication>
#include <QCheckBox>
#include <QFontMetrics>
#include <QRadioButton>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <algorithm>

#include "qtutil.h"
#include "vcl/forms.h"
#include "vcl/mbhint.h"
#include "vcl/menus.h"
#include "widgets.h"

namespace vcl {

using namespace detail;

namespace detail {

// Ties each control to a Qt widget and keeps the two in step. ControlFilter turns the widget's
// mouse, context menu, tooltip and focus events into calls on the control, and the user's handlers
// run inside guarded_call so that their exceptions end at the application. A control stores its
// bounds unscrolled, and place_widget derives the widget's geometry from them and the parent's
// scroll offset. Parent and child hold bare pointers to each other, so SetParent and both
// destructors must undo the link on both sides.
Qt::CursorShape cursor_shape(TCursor c) {
    switch (c) {
    case crHourGlass: return Qt::WaitCursor;
    case crHandPoint: return Qt::PointingHandCursor;
    case crCross: return Qt::CrossCursor;
    case crIBeam: return Qt::IBeamCursor;
    case crSizeAll: return Qt::SizeAllCursor;
    case crNo: return Qt::ForbiddenCursor;
    case crAppStart: return Qt::BusyCursor;
    case crHelp: return Qt::WhatsThisCursor;
    case crNone: return Qt::BlankCursor;
    default: return Qt::ArrowCursor;
    }
}

namespace {
// The buttons are those held at the time of the event. Pressing left with Ctrl gives ssCtrl and
// ssLeft, but its release gives ssCtrl alone, since Qt no longer counts the released button as
// held.
TShiftState shift_of(Qt::KeyboardModifiers m, Qt::MouseButtons b) {
    TShiftState s = 0;
    if (m & Qt::ShiftModifier) s |= ssShift;
    if (m & Qt::ControlModifier) s |= ssCtrl;
    if (m & Qt::AltModifier) s |= ssAlt;
    if (b & Qt::LeftButton) s |= ssLeft;
    if (b & Qt::RightButton) s |= ssRight;
    if (b & Qt::MiddleButton) s |= ssMiddle;
    return s;
}
TMouseButton button_of(Qt::MouseButton b) {
    // The extra buttons of a mouse count as left too.
    return b == Qt::RightButton ? mbRight : b == Qt::MiddleButton ? mbMiddle : mbLeft;
}
}  // namespace

bool ControlFilter::eventFilter(QObject* watched, QEvent* event) {
    auto* w = qobject_cast<QWidget*>(watched);
    if (!w || w != control_->Widget()) return false;
    switch (event->type()) {
    case QEvent::MouseMove: {
        auto* m = static_cast<QMouseEvent*>(event);
        QPoint p = m->position().toPoint();
        control_->MouseMove(shift_of(m->modifiers(), m->buttons()), p.x(), p.y());
        // Returning false lets the widget handle the event itself as well, so buttons still press
        // and edits still select.
        return false;
    }
    case QEvent::MouseButtonPress: {
        auto* m = static_cast<QMouseEvent*>(event);
        QPoint p = m->position().toPoint();
        if (m->button() == Qt::RightButton) return false;  // the context menu event follows
        control_->MouseDown(button_of(m->button()), shift_of(m->modifiers(), m->buttons()), p.x(), p.y());
        return false;
    }
    case QEvent::MouseButtonRelease: {
        auto* m = static_cast<QMouseEvent*>(event);
        QPoint p = m->position().toPoint();
        // RightClick sends both the down and the up of this button, so sending one here would
        // report it twice.
        if (m->button() == Qt::RightButton) return false;
        // The up handler runs before the click, and a release outside the widget gives the up
        // alone.
        control_->MouseUp(button_of(m->button()), shift_of(m->modifiers(), m->buttons()), p.x(), p.y());
        // Controls without a Qt click of their own (pictures, labels, bevels) click here.
        if (m->button() == Qt::LeftButton && dynamic_cast<TGraphicControl*>(control_) &&
            w->rect().contains(p))
            control_->Click();
        return false;
    }
    case QEvent::ContextMenu: {
        auto* c = static_cast<QContextMenuEvent*>(event);
        control_->RightClick(c->pos().x(), c->pos().y());
        // Taken as handled, or Qt would offer the event to the parent widget; RightClick has
        // already searched the parents for a menu.
        return true;
    }
    case QEvent::ToolTip: {
        auto* h = static_cast<QHelpEvent*>(event);
        TForm* f = control_->ParentForm();
        // Either flag is enough: the control's own or its form's.
        bool show = control_->ShowHint() || (f && f->ShowHint());
        String text = control_->DisplayHint();
        if (show && !text.empty())
            QToolTip::showText(h->globalPos(), qs(text), w, QRect(), Application->HintHidePause());
        else
            QToolTip::hideText();
        // Handled here even without a text, so that the widget does not go on to show a tooltip of
        // its own.
        return true;
    }
    case QEvent::FocusOut:
        // DoExit calls OnExit without a guard of its own, so the guard is placed around it here.
        if (auto* wc = dynamic_cast<TWinControl*>(control_)) {
            TWinControl* target = wc;
            TControl::guarded_call([target] { target->DoExit(); });
        }
        return false;
    default:
        return false;
    }
}

// Runs fn on a later turn of the event loop, after the present handler has returned. Qt drops the
// call if context is destroyed first, so context should live no longer than what fn uses.
void post_to_loop(QObject* context, std::function<void()> fn) {
    QMetaObject::invokeMethod(context, std::move(fn), Qt::QueuedConnection);
}

void PaintWidget::paintEvent(QPaintEvent*) {
    if (!paint) return;
    QPainter p(this);
    paint(p);
}

}  // namespace detail

// ---- TControl --------------------------------------------------------------------------
TControl::TControl(TComponent* owner, QWidget* widget) : TComponent(owner) {
    font_.OnChange = [this](TObject*) { font_changed(); };
    set_widget(widget);
}

void TControl::set_widget(QWidget* widget) {
    widget_ = widget;
    if (!widget_) return;
    // The widget owns the filter, so the two go together.
    widget_->installEventFilter(new ControlFilter(this, widget_));
    widget_->setFont(qfont_of(font_));
    // Hidden until SetParent gives it a place, since a shown widget without a parent would be a
    // window of its own.
    widget_->hide();
}

TControl::~TControl() {
    // The parent's list does not own its controls; an entry left behind would point to a destroyed
    // one.
    if (parent_) {
        auto& v = parent_->controls_;
        v.erase(std::remove(v.begin(), v.end(), this), v.end());
    }
    delete widget_;
}

void TControl::guarded(const std::function<void()>& fn) { guarded_call(fn); }

// EAbort ends the action silently, and other standard exceptions go to the application's handler.
// Nothing derived from neither is caught here. Handlers started by Qt need this guard, because Qt
// does not support exceptions passing through its event handling.
void TControl::guarded_call(const std::function<void()>& fn) {
    try {
        fn();
    } catch (const EAbort&) {
    } catch (const std::exception& e) {
        Application->HandleException(e);
    }
}

void TControl::SetParent(TWinControl* parent) {
    if (parent == parent_) return;
    if (parent_) {
        auto& v = parent_->controls_;
        v.erase(std::remove(v.begin(), v.end(), this), v.end());
        TWinControl* old = parent_;
        // Cleared before the old parent is told, so that it finds the control gone from its list
        // and no longer pointing to it.
        parent_ = nullptr;
        old->child_bounds_changed(this);
    }
    parent_ = parent;
    if (widget_) {
        // Qt hides a widget when its parent changes, so visibility is set again below, after the
        // widget has its place.
        widget_->setParent(parent_ ? parent_->ClientWidget() : nullptr);
        place_widget();
        if (parent_) widget_->setVisible(visible_);
    }
    if (parent_) {
        parent_->controls_.push_back(this);
        parent_->child_bounds_changed(this);
    }
}

void TControl::SetBounds(int left, int top, int width, int height) {
    // Clamped before the comparison, so a width of -5 is stored as 0 and asking for -5 again
    // changes nothing.
    width = std::max(width, 0);
    height = std::max(height, 0);
    // Unchanged bounds stop here, so setting the same bounds again does not set off another round
    // of notices to the parent.
    if (left == left_ && top == top_ && width == width_ && height == height_) return;
    left_ = left;
    top_ = top;
    width_ = width;
    height_ = height;
    if (widget_) place_widget();
    bounds_changed();
}

namespace {

// Check boxes and radio buttons keep their control's size, but their widget
// grows to the right until the caption fits: this platform's fonts run wider
// than the ones the forms were laid out for. It grows no further than
// `room` (the parent's inside); a caption still too wide there has its
// letters set closer, by up to a pixel each, until it fits.
int fit_caption(QAbstractButton* b, const QFont& natural, int width, int room) {
    // Starts from the natural font each time, or the letter spacing of an earlier fit would carry
    // over into this one.
    QFont f = natural;
    int w = width;
    if (!b->text().isEmpty()) {
        auto text_width = [b](const QFont& font) {
            return QFontMetrics(font).size(Qt::TextShowMnemonic, b->text()).width();
        };
        // Both measures must use the button's present font, the one its size hint is based on. A
        // hint of 120 with a text of 100 leaves 20.
        const int chrome = b->sizeHint().width() - text_width(b->font());  // box, spacing, margins
        // With width 97, text 100, chrome 20 and room 110, the caption wants 120 and gets 110. The
        // control's own width is the lower limit even where room is smaller.
        w = std::max(width, std::min(chrome + text_width(f), room));
        // Those 10 missing pixels over 20 letters take about half a pixel each, so the loop ends
        // near tenths = 5. It stops at 10 even if the caption is still too wide.
        for (int tenths = 1; tenths <= 10 && chrome + text_width(f) > w; ++tenths)
            f.setLetterSpacing(QFont::AbsoluteSpacing, -tenths / 10.0);
    }
    // The font is set only when it differs, which spares the button a needless new layout.
    if (b->font() != f) b->setFont(f);
    return w;
}

}  // namespace

void TControl::place_widget() {
    // With the parent scrolled by 30, a control at left 50 has its widget at 20, while left_ stays
    // 50.
    int dx = parent_ ? parent_->scroll_x_ : 0, dy = parent_ ? parent_->scroll_y_ : 0;
    int w = std::max(width_, 0);
    if (qobject_cast<QCheckBox*>(widget_) || qobject_cast<QRadioButton*>(widget_)) {
        // Both values are in unscrolled coordinates. Without a parent the room is the control's
        // own width, so the widget cannot grow and only the letters close up.
        const int room = parent_ ? parent_->client_right() - left_ : w;
        w = fit_caption(static_cast<QAbstractButton*>(widget_), qfont_of(font_), w, room);
    }
    widget_->setGeometry(left_ - dx, top_ - dy, w, std::max(height_, 0));
}

int TWinControl::client_right() const {
    QWidget* client = ClientWidget();
    // QRect's right() is the last pixel inside, so an area 200 wide from 0 gives 199 + 1; scrolled
    // by 30 it reaches to 230.
    int right = client ? client->contentsRect().right() + 1 + scroll_x_ : 0;
    // Children reaching past the visible area widen the room, as they can be scrolled to. A
    // visible child in the list counts itself, so its room is at least its own width.
    for (TControl* c : controls_)
        if (c->Visible()) right = std::max(right, c->Left() + c->Width());
    return right;
}

// Only the widgets move. The children keep their Left and Top, so no bounds notice goes out.
void TWinControl::scroll_children_to(int x, int y) {
    if (x == scroll_x_ && y == scroll_y_) return;
    scroll_x_ = x;
    scroll_y_ = y;
    for (TControl* c : controls_)
        if (c->widget_) c->place_widget();
}

void TControl::bounds_changed() {
    if (parent_) parent_->child_bounds_changed(this);
}

void TControl::SetVisible(bool visible) {
    if (visible == visible_) return;
    visible_ = visible;
    // Without a parent only the flag is kept, and SetParent applies it later.
    if (widget_ && parent_) widget_->setVisible(visible_);
    if (parent_) parent_->child_bounds_changed(this);
}

// True only if this control and each parent up to the form are visible; a control whose chain ends
// without a form is not showing.
bool TControl::Showing() const {
    if (!visible_) return false;
    if (auto* f = dynamic_cast<const TForm*>(this)) return f->Visible();
    return parent_ && parent_->Showing();
}

void TControl::SetEnabled(bool enabled) {
    enabled_ = enabled;
    if (widget_) widget_->setEnabled(enabled);
}

void TControl::SetCaption(const String& caption) {
    if (caption == caption_) return;
    caption_ = caption;
    caption_changed();
}

void TControl::SetHint(const String& hint) { hint_ = hint; }
void TControl::SetShowHint(bool show) { show_hint_ = show; }

// The search starts at the control itself and goes up owner by owner, not parent by parent. The
// first active formatter found wins, inactive ones are passed over, and without one the hint comes
// back as it was set.
String TControl::DisplayHint() const {
    // A Tmbhint on the form (or anywhere up the owners) formats the hint.
    for (const TComponent* o = this; o; o = o->Owner()) {
        for (int i = 0; i < o->ComponentCount(); ++i)
            if (auto* h = dynamic_cast<const Tmbhint*>(o->Components(i)); h && h->Active()) return h->Format(hint_);
    }
    return hint_;
}

void TControl::SetCursor(TCursor cursor) {
    cursor_ = cursor;
    if (widget_) widget_->setCursor(cursor_shape(cursor));
}

void TControl::SetColor(TColor color) {
    color_ = color;
    if (widget_) widget_->update();
}

void TControl::SetPopupMenu(TPopupMenu* menu) { popup_ = menu; }

// Paints before returning, where Invalidate leaves it to the event loop, which can merge several
// requests into one.
void TControl::Repaint() {
    if (widget_ && widget_->isVisible()) widget_->repaint();
}

void TControl::Invalidate() {
    if (widget_) widget_->update();
}

void TControl::BringToFront() {
    if (widget_) widget_->raise();
}

void TControl::font_changed() {
    if (!widget_) return;
    widget_->setFont(qfont_of(font_));
    // Setting the font has undone any closer letter spacing, and a check box's width depends on
    // its font, so the fit is done again. Without a parent this waits for SetParent.
    if (parent_) place_widget();
}

void TControl::apply_tooltip() {}

void TControl::Click() {
    if (!OnClick) return;
    guarded([this] { OnClick(this); });
}

void TControl::MouseMove(TShiftState shift, int x, int y) {
    if (OnMouseMove) guarded([&] { OnMouseMove(this, shift, x, y); });
}

void TControl::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    if (OnMouseDown) guarded([&] { OnMouseDown(this, button, shift, x, y); });
}

void TControl::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
    if (OnMouseUp) guarded([&] { OnMouseUp(this, button, shift, x, y); });
}

void TControl::RightClick(int x, int y) {
    // The down reports the right button as held and the up does not, as with the other buttons.
    // Both run before the menu search, so a handler can still change which menu opens.
    MouseDown(mbRight, ssRight, x, y);
    MouseUp(mbRight, 0, x, y);
    // The nearest popup menu: this control's, else a parent's.
    for (const TControl* c = this; c; c = c->Parent()) {
        // A menu with AutoPopup off does not end the search; a parent's menu may still open.
        if (TPopupMenu* m = c->PopupMenu(); m && m->AutoPopup) {
            // The point is relative to this control even when the menu belongs to a parent, so
            // this widget does the mapping.
            QPoint g = widget_ ? widget_->mapToGlobal(QPoint(x, y)) : QPoint(x, y);
            // Set before the menu opens, so that its handlers can tell which control was clicked,
            // also when the menu is a parent's.
            m->PopupComponent = const_cast<TControl*>(this);
            guarded([&] { m->Popup(g.x(), g.y()); });
            return;
        }
    }
}

// The search includes the control itself, so a form returns itself. The result is null while the
// control is on no form.
TForm* TControl::ParentForm() const {
    const TControl* c = this;
    while (c) {
        if (auto* f = dynamic_cast<const TForm*>(c)) return const_cast<TForm*>(f);
        c = c->Parent();
    }
    return nullptr;
}

// ---- TWinControl -------------------------------------------------------------------------
TWinControl::TWinControl(TComponent* owner, QWidget* widget) : TControl(owner, widget) {}

TWinControl::~TWinControl() {
    // Children outlive this widget (their owner deletes them): take their
    // widgets out first so that Qt does not delete them with ours.
    auto children = controls_;
    // Clearing parent_ matters as much as freeing the widget: a child destroyed later would
    // otherwise look for itself in the list of a parent that is gone.
    for (TControl* c : children) {
        if (c->widget_) c->widget_->setParent(nullptr);
        c->parent_ = nullptr;
    }
    controls_.clear();
}

void TWinControl::SetFocus() {
    if (widget_) widget_->setFocus();
}

bool TWinControl::Focused() const { return widget_ && widget_->hasFocus(); }

void TWinControl::DoExit() {
    if (OnExit) OnExit(this);
}

}  // namespace vcl
