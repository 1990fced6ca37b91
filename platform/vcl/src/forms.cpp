// Forms, the application and the screen.
#include "vcl/forms.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMimeData>
#include <QScreen>
#include <QScrollBar>
#include <QWheelEvent>
#include <QShortcut>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <csignal>
#include <cstdlib>

#include "icon/icon_pictures.h"
#include "qtutil.h"
#include "vcl/buttons.h"
#include "vcl/dialogs.h"
#include "vcl/menus.h"
#include "vcl/testing.h"
#include "widgets.h"
#include "win32/memory.h"
#include "win32/services.h"
#include "win32/vclcalls.h"
#include "win32/window_shell.h"

namespace vcl {

using namespace detail;

// Both objects are made during static initialisation, before any QApplication exists, so their
// constructors must not touch Qt widgets. Within this file the order is top to bottom, so the two
// public pointers below are set from finished objects.
static TApplication* g_app = new TApplication();
static TScreen* g_screen = new TScreen();
TApplication* Application = g_app;
TScreen* Screen = g_screen;

namespace {
// A local static is created on first use and so does not depend on the order of static
// initialisation. The list does not own the forms: the TForm constructor adds each one and the
// destructor takes it out.
std::vector<TForm*>& all_forms() {
    static std::vector<TForm*> forms;
    return forms;
}
}  // namespace

// ---- FormWidget --------------------------------------------------------------------------
namespace detail {

// The TForm decides when its widget goes away, so Qt must not delete it on close.
FormWidget::FormWidget(TForm* form) : form_(form) { setAttribute(Qt::WA_DeleteOnClose, false); }

void FormWidget::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    TForm* f = form_;
    // Sizes set by the program come through here too; handle_resize tells them from the user's by
    // comparing with the stored size.
    TControl::guarded_call([f, this] { f->handle_resize(width(), height()); });
}

void FormWidget::wheelEvent(QWheelEvent* e) {
    // Wheel turns the children leave to the form scroll its client area.
    const int steps = e->angleDelta().y() / 120;
    // One notch of a usual wheel is 120 units, so 240 gives two steps. A smaller turn such as 60
    // gives none and is left to the base class, as is a form without a visible vertical bar.
    if (steps && form_->scroll_wheel(steps)) return e->accept();
    QWidget::wheelEvent(e);
}

void FormWidget::moveEvent(QMoveEvent* e) {
    QWidget::moveEvent(e);
    form_->handle_move(x(), y());
}

void FormWidget::closeEvent(QCloseEvent* e) {
    e->ignore();  // the form hides or frees itself
    TForm* f = form_;
    // The window's close button thus takes the same path as a call of Close, with OnCloseQuery and
    // OnClose.
    TControl::guarded_call([f] { f->handle_close_request(); });
}

void FormWidget::dragEnterEvent(QDragEnterEvent* e) {
    // One local file among the URLs is enough to accept the drag; dropEvent sorts out the others.
    if (!form_->AcceptFiles() || !e->mimeData()->hasUrls()) return;
    for (const QUrl& u : e->mimeData()->urls())
        if (u.isLocalFile()) {
            e->acceptProposedAction();
            return;
        }
}

void FormWidget::dropEvent(QDropEvent* e) {
    std::vector<String> paths;
    for (const QUrl& u : e->mimeData()->urls())
        if (u.isLocalFile()) paths.push_back(ss(u.toLocalFile()));
    if (paths.empty()) return;
    e->acceptProposedAction();
    // The form pointer and the paths are copied because the event is gone when the timer fires.
    // With the widget as context, the call is dropped if the window is destroyed before that.
    TForm* f = form_;
    // Handled after the drag ends, as the posted message was.
    QTimer::singleShot(0, this, [f, paths] { f->DropFiles(paths); });
}

void FormWidget::changeEvent(QEvent* e) {
    QWidget::changeEvent(e);
    // Qt sends this event both when a window gains and when it loses activation; isActiveWindow
    // picks the gain.
    if (e->type() == QEvent::ActivationChange && isActiveWindow() && form_->OnActivate) {
        TForm* f = form_;
        TControl::guarded_call([f] { f->OnActivate(f); });
    }
}

void FormWidget::keyPressEvent(QKeyEvent* e) {
    // Only keys that no control of the form took come here.
    int key = 0;
    // The keypad modifier is masked out so that Enter on the number pad counts as Return. With
    // Shift, Ctrl or Alt held, key stays 0 and the event goes to the base class.
    if ((e->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) key = 0x0D;
        else if (e->key() == Qt::Key_Escape) key = 0x1B;
        else if (e->key() == Qt::Key_F1) key = 0x70;
    }
    bool taken = false;
    if (key) {
        TForm* f = form_;
        TControl::guarded_call([f, key, &taken] { taken = f->DialogKey(key); });
    }
    if (taken) return e->accept();
    QWidget::keyPressEvent(e);
}

}  // namespace detail

// ---- TControlScrollBar ------------------------------------------------------------------------
void TControlScrollBar::SetVisible(bool v) {
    // OnChange leads to the form's update_scroll, so setting the same value again is not reported.
    if (v == visible_) return;
    visible_ = v;
    if (OnChange) OnChange();
}

void TControlScrollBar::SetEnabled(bool v) {
    if (v == enabled_) return;
    enabled_ = v;
    if (OnChange) OnChange();
}

void TControlScrollBar::SetPosition(int v) {
    // update_scroll keeps max_position_ current and sets it to 0 while the bar is not shown, so a
    // hidden bar stays at 0. With a maximum of 66, a request for 100 ends at 66.
    v = std::clamp(v, 0, max_position_);
    // This test also ends the round trip between the bar's model and its widget, each of which
    // reports changes to the other.
    if (v == position_) return;
    position_ = v;
    if (OnChange) OnChange();
}

// ---- TSizeConstraints ------------------------------------------------------------------------
void TSizeConstraints::SetMaxWidth(int v) {
    // Zero stands for no limit, and negative values are treated the same way.
    max_width_ = std::max(v, 0);
    if (OnChange) OnChange();
}
void TSizeConstraints::SetMaxHeight(int v) {
    max_height_ = std::max(v, 0);
    if (OnChange) OnChange();
}
void TSizeConstraints::SetMinWidth(int v) {
    min_width_ = std::max(v, 0);
    if (OnChange) OnChange();
}
void TSizeConstraints::SetMinHeight(int v) {
    min_height_ = std::max(v, 0);
    if (OnChange) OnChange();
}

// ---- TForm ------------------------------------------------------------------------------------
namespace {
// The sizes the window manager may give the form: a tool window keeps the
// size the program gives it (so that it offers neither sizing nor
// maximising), any other form stays inside its constraints.
void apply_size_limits(TForm* f) {
    QWidget* w = f->Widget();
    if (f->BorderStyle() == bsToolWindow) {
        // The widget is the client area, so the frame is not part of this size.
        w->setFixedSize(f->ClientWidth(), f->ClientHeight());
        return;
    }
    TSizeConstraints* c = f->Constraints();
    // Constraints are meant for the outer size, the widget's limits for the client area: a maximum
    // of 400 with a frame of 8 allows 392. Without a maximum, Qt's own largest size is used.
    const int mw = c->MaxWidth() ? c->MaxWidth() - f->FrameWidth() : QWIDGETSIZE_MAX;
    const int mh = c->MaxHeight() ? c->MaxHeight() - f->FrameHeight() : QWIDGETSIZE_MAX;
    // A fixed size is a minimum and maximum in one. Both are set anew here, or a form that was a
    // tool window before would stay locked to its old size.
    w->setMinimumSize(0, 0);
    w->setMaximumSize(std::max(mw, 0), std::max(mh, 0));
}
}  // namespace

TForm::TForm(TComponent* owner) : TWinControl(owner, make<FormWidget>(this)) {
    client_ = widget_;
    // Forms start hidden, so the first SetVisible(true) is a real change and runs placement and
    // OnShow.
    visible_ = false;
    width_ = 320;
    height_ = 240;
    widget_->resize(width_ - FrameWidth(), height_ - FrameHeight());
    widget_->setMouseTracking(true);
    // Setting the current bounds again makes a new constraint take effect at once.
    constraints_.OnChange = [this] { SetBounds(left_, top_, width_, height_); };
    update_frame();
    // A change of visibility, enabling or position goes through update_scroll, which lays out both
    // bars and moves the children.
    hbar_.OnChange = [this] { update_scroll(); };
    vbar_.OnChange = [this] { update_scroll(); };
    all_forms().push_back(this);
}

TForm::~TForm() {
    auto& v = all_forms();
    // The form leaves the list and the main-form slot before OnDestroy runs, so a handler that
    // walks Screen's forms no longer finds it. Clearing main_form_ also ends the loop in Run.
    v.erase(std::remove(v.begin(), v.end(), this), v.end());
    if (Application && Application->main_form_ == this) Application->main_form_ = nullptr;
    if (OnDestroy) {
        // A copy is called, so the handler may reassign or clear OnDestroy while it runs.
        TNotifyEvent e = OnDestroy;
        TControl::guarded_call([&] { e(this); });
    }
}

QWidget* TForm::ClientWidget() const { return client_; }

int TForm::FrameWidth() const {
    // Fixed figures, not measurements of the window system's real frame. Outer and client size are
    // converted with them throughout, so a new form of 320 by 240 has a client area of 312 by 213.
    switch (border_style_) {
    case bsNone: return 0;
    case bsToolWindow:
    case bsSizeToolWin: return 6;
    default: return 8;
    }
}

int TForm::FrameHeight() const {
    switch (border_style_) {
    case bsNone: return 0;
    case bsToolWindow:
    case bsSizeToolWin: return 21;
    default: return 27;
    }
}

int TForm::ClientWidth() const { return std::max(0, width_ - FrameWidth()); }
int TForm::ClientHeight() const { return std::max(0, height_ - FrameHeight()); }
void TForm::SetClientWidth(int v) { SetBounds(left_, top_, v + FrameWidth(), height_); }
void TForm::SetClientHeight(int v) { SetBounds(left_, top_, width_, v + FrameHeight()); }

void TForm::SetCaption(const String& caption) {
    caption_ = caption;
    widget_->setWindowTitle(qs(caption));
}

void TForm::SetBorderStyle(TFormBorderStyle style) {
    // Must be read before the style changes, because the client size is derived from the style's
    // frame. Switching a form of 320 by 240 from an 8 by 27 frame to bsNone keeps the client at
    // 312 by 213 and makes that the outer size.
    int cw = ClientWidth(), ch = ClientHeight();
    border_style_ = style;
    update_frame();
    SetBounds(left_, top_, cw + FrameWidth(), ch + FrameHeight());
}

void TForm::SetBorderIcons(TBorderIcons icons) {
    border_icons_ = icons;
    update_frame();
}

void TForm::update_frame() {
    Qt::WindowFlags f = Qt::Window;
    if (border_style_ == bsNone) f |= Qt::FramelessWindowHint;
    // The customise hint turns off Qt's default title bar buttons, so only those added below
    // appear.
    f |= Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (border_style_ == bsToolWindow || border_style_ == bsSizeToolWin) {
        // A small caption with a close button, whatever the icons: the
        // window manager offers neither minimising nor maximising.
        f = (f & ~Qt::WindowType_Mask) | Qt::Tool | Qt::WindowCloseButtonHint;
    } else {
        // The close button belongs to the system menu icon: without biSystemMenu the title bar has
        // neither.
        if (border_icons_ & biSystemMenu) f |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
        if (border_icons_ & biMinimize) f |= Qt::WindowMinimizeButtonHint;
        if (border_icons_ & biMaximize) f |= Qt::WindowMaximizeButtonHint;
    }
    // setWindowFlags hides a visible window, so the state is noted first and the window shown
    // again afterwards.
    bool shown = widget_->isVisible();
    widget_->setWindowFlags(f);
    if (shown) widget_->show();
}

void TForm::SetAutoSize(bool on) {
    auto_size_ = on;
    if (on) AdjustSize();
}

void TForm::AdjustSize() {
    // SetBounds below can lead back here through the children's bounds; adjusting_ stops that
    // recursion.
    if (!auto_size_ || adjusting_) return;
    int r = 0, b = 0;
    for (int i = 0; i < ControlCount(); ++i) {
        TControl* c = Controls(i);
        if (!c->Visible()) continue;
        // The far edges of the visible children decide: one at Left 10 with Width 90 asks for a
        // client width of 100, which is 108 outside with a frame of 8. With no visible child the
        // client area shrinks to zero.
        r = std::max(r, c->Left() + c->Width());
        b = std::max(b, c->Top() + c->Height());
    }
    adjusting_ = true;
    SetBounds(left_, top_, r + FrameWidth(), b + FrameHeight());
    adjusting_ = false;
}

void TForm::child_bounds_changed(TControl*) {
    // The form's size comes first, because the scroll bars are worked out from the client area it
    // leaves.
    AdjustSize();
    update_scroll();
}

// The scroll bars a form shows: a bar appears when it is visible and enabled
// and the children reach beyond the client area (less the other bar).
void TForm::update_scroll() {
    // Moving children and setting bounds can call this again before it is done; the flag cuts that
    // short.
    if (updating_scroll_) return;
    updating_scroll_ = true;
    constexpr int kThickness = 16;
    int right = 0, bottom = 0;
    for (int i = 0; i < ControlCount(); ++i) {
        TControl* c = Controls(i);
        if (!c->Visible()) continue;
        right = std::max(right, c->Left() + c->Width());
        bottom = std::max(bottom, c->Top() + c->Height());
    }
    const int cw = ClientWidth(), ch = ClientHeight();
    bool h = false, v = false;
    // Each bar takes room from the other, so one pass is not enough. With a client of 300 by 200
    // and children reaching 290 by 250, the first pass finds only the vertical bar; the second
    // sees 290 against the remaining 284 and adds the horizontal one.
    for (int pass = 0; pass < 2; ++pass) {
        h = hbar_.Visible() && hbar_.Enabled() && right > cw - (v ? kThickness : 0);
        v = vbar_.Visible() && vbar_.Enabled() && bottom > ch - (h ? kThickness : 0);
    }
    const int vw = std::max(0, cw - (v ? kThickness : 0)), vh = std::max(0, ch - (h ? kThickness : 0));
    auto apply = [&](TControlScrollBar& bar, QScrollBar*& w, bool shown, int extent, int view, Qt::Orientation o) {
        bar.shown_ = shown;
        // The range is what does not fit: 250 pixels of children in a view of 184 give positions 0
        // to 66. The position is then pulled back in case the range has shrunk.
        bar.max_position_ = shown ? extent - view : 0;
        bar.position_ = std::clamp(bar.position_, 0, bar.max_position_);
        // A scroll bar widget is made when it is first needed and afterwards only hidden and shown
        // again.
        if (!shown && !w) return;
        if (!w) {
            w = new QScrollBar(o, widget_);
            QScrollBar* self = w;
            TControlScrollBar* model = &bar;
            // A drag by the user sets the model, whose OnChange runs update_scroll. If the model
            // ends up at another value than the widget, the widget is set back to it.
            QObject::connect(w, &QScrollBar::valueChanged, w, [self, model](int value) {
                if (value != model->Position()) model->SetPosition(value);
                if (self->value() != model->Position()) self->setValue(model->Position());
            });
        }
        // setRange and setValue would otherwise report the values being written here as if the
        // user had moved the bar.
        QSignalBlocker quiet(w);
        w->setRange(0, bar.max_position_);
        w->setPageStep(std::max(1, o == Qt::Horizontal ? vw : vh));
        w->setSingleStep(8);
        w->setValue(bar.position_);
        if (o == Qt::Horizontal)
            w->setGeometry(0, vh, vw, kThickness);
        else
            w->setGeometry(vw, 0, kThickness, vh);
        w->setVisible(shown);
        // Children added after the bar would lie above it.
        if (shown) w->raise();
    };
    apply(hbar_, hbar_widget_, h, right, vw, Qt::Horizontal);
    apply(vbar_, vbar_widget_, v, bottom, vh, Qt::Vertical);
    // Done even with no bar shown: the positions are then 0 and the children return to their own
    // places.
    scroll_children_to(hbar_.position_, vbar_.position_);
    updating_scroll_ = false;
}

bool TForm::scroll_wheel(int steps) {
    if (!vbar_.IsScrollBarVisible()) return false;
    // A notch moves three steps of 8 pixels, the bar's single step. Positive steps scroll up, so
    // one notch takes position 100 to 76; SetPosition stops at the ends.
    vbar_.SetPosition(vbar_.Position() - steps * 3 * 8);
    // The turn counts as used even at the end of the range, so it does not pass on to the base
    // class.
    return true;
}

void TForm::SetBounds(int left, int top, int width, int height) {
    // The maximum is applied before the minimum, so the minimum wins when they conflict: 200
    // against 300 gives 300. The frame size comes last and keeps the client area from becoming
    // negative.
    if (constraints_.MaxWidth() > 0) width = std::min(width, constraints_.MaxWidth());
    if (constraints_.MaxHeight() > 0) height = std::min(height, constraints_.MaxHeight());
    width = std::max(width, constraints_.MinWidth());
    height = std::max(height, constraints_.MinHeight());
    width = std::max(width, FrameWidth());
    height = std::max(height, FrameHeight());
    // Has to be worked out before the fields are overwritten. OnResize then fires only for a real
    // change of size, not for a move.
    bool resized = width != width_ || height != height_;
    left_ = left;
    top_ = top;
    // The fields are set before the widget is resized. The resize event then finds the size it
    // already knows in handle_resize, and OnResize does not fire a second time.
    width_ = width;
    height_ = height;
    widget_->move(left_, top_);
    // The limits must change before the resize, because Qt holds a widget within its current
    // minimum and maximum and would cut the new size to the old ones.
    apply_size_limits(this);
    widget_->resize(ClientWidth(), ClientHeight());
    update_scroll();
    if (resized && OnResize) OnResize(this);
}

void TForm::handle_resize(int cw, int ch) {
    // Only sizes the window system chose (a user's resize) are news here.
    if (cw == ClientWidth() && ch == ClientHeight()) return;
    // The window already has its new size, so only the fields, the scroll bars and the handler
    // follow; the widget is not resized again.
    width_ = cw + FrameWidth();
    height_ = ch + FrameHeight();
    update_scroll();
    if (OnResize) OnResize(this);
}

void TForm::handle_move(int, int) {
    // Left and Top stay what the program set: window systems shift windows
    // by their frames, which would make the numbers drift.
}

void TForm::place() {
    int sw = Screen->Width(), sh = Screen->Height();
    TForm* around = nullptr;
    if (position_ == poMainFormCenter) around = Application->MainForm();
    if (position_ == poOwnerFormCenter) {
        around = dynamic_cast<TForm*>(Owner());
        if (!around) around = Application->MainForm();
    }
    // The main form cannot be centred on itself; it falls through to the screen, as a form does
    // when there is nothing to centre on. Other position settings leave Left and Top as they are.
    if (around == this) around = nullptr;
    if (position_ == poScreenCenter || position_ == poDesktopCenter ||
        ((position_ == poMainFormCenter || position_ == poOwnerFormCenter) && !around)) {
        // A form 320 wide on a screen of 1920 gets Left 800.
        SetBounds((sw - width_) / 2, (sh - height_) / 2, width_, height_);
    } else if (around) {
        SetBounds(around->Left() + (around->Width() - width_) / 2, around->Top() + (around->Height() - height_) / 2,
                  width_, height_);
    }
}

void TForm::SetVisible(bool visible) {
    // Showing a form that is already visible brings it to the front without running OnShow again.
    if (visible == visible_) {
        if (visible) widget_->raise();
        return;
    }
    // Set before any handler runs, so a handler that reads or changes the visibility sees the new
    // state.
    visible_ = visible;
    if (visible) {
        place();
        // Rebuilt at each showing, so menu items that gained shortcuts since the last time are
        // included.
        install_shortcuts();
        widget_->move(left_, top_);
        widget_->resize(ClientWidth(), ClientHeight());
        widget_->show();
        if (OnShow) OnShow(this);
    } else {
        widget_->hide();
        if (OnHide) OnHide(this);
    }
}

int TForm::ShowModal() {
    // Cleared first, or the result of an earlier run would end the loop at once.
    modal_result_ = mrNone;
    modal_ = true;
    bool handled = false;
    // The hook may answer in place of the user. If it reports the form as handled, its return
    // value is the result and no event loop runs.
    int r = run_modal_hook(this, &handled);
    if (!handled) {
        // Qt only honours a change of modality while the window is hidden, so this comes before
        // SetVisible.
        widget_->setWindowModality(Qt::ApplicationModal);
        SetVisible(true);
        // Three things end the wait: a result, the form being hidden by other code, and the
        // application terminating. The last two leave no result, which then counts as mrCancel.
        while (modal_result_ == mrNone && visible_ && !Application->Terminated())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        if (modal_result_ == mrNone) modal_result_ = mrCancel;
        r = modal_result_;
    }
    // Cleared before hiding, so a Close called from OnHide acts as on an ordinary form.
    modal_ = false;
    SetVisible(false);
    // Only after hiding: Qt leaves its list of modal windows on the hide of
    // a window that is still modal, and would keep this one there otherwise.
    if (!handled) widget_->setWindowModality(Qt::NonModal);
    return r;
}

void TForm::Close() {
    bool can = true;
    if (OnCloseQuery) OnCloseQuery(this, can);
    if (!can) return;
    TCloseAction action = caHide;
    // Closing the main form frees it by default, other forms are only hidden. OnClose receives
    // this choice and may change it.
    if (Application->MainForm() == this) action = caFree;
    if (OnClose) OnClose(this, action);
    if (action == caNone) return;
    // A modal form is not hidden or freed here. The result ends the loop in ShowModal, which hides
    // the form and returns; a result that is already set is kept.
    if (modal_) {
        if (modal_result_ == mrNone) modal_result_ = mrCancel;
        return;
    }
    if (action == caMinimize) {
        SetWindowState(wsMinimized);
        return;
    }
    SetVisible(false);
    if (Application->MainForm() == this) {
        Application->Terminate();
        return;  // freed with the application
    }
    // Close is often called from one of the form's own handlers, which must return before the
    // object goes. If the widget is destroyed earlier, the queued deletion is dropped with it.
    if (action == caFree) QTimer::singleShot(0, widget_, [this] { delete this; });
}

bool TForm::handle_close_request() {
    Close();
    return false;
}

bool TForm::Active() const { return widget_->isActiveWindow(); }

void TForm::BringToFront() {
    widget_->raise();
    widget_->activateWindow();
}

// The handle is the form's own address in another type, not a native window id, so it cannot be
// handed to the window system.
HWND TForm::Handle() const { return reinterpret_cast<HWND>(const_cast<TForm*>(this)); }

TWindowState TForm::WindowState() const {
    if (widget_->isMinimized()) return wsMinimized;
    if (widget_->isMaximized()) return wsMaximized;
    return wsNormal;
}

void TForm::SetWindowState(TWindowState state) {
    // Only these two bits are replaced; other state bits, such as full screen, are carried over.
    Qt::WindowStates s = widget_->windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized);
    if (state == wsMinimized) s |= Qt::WindowMinimized;
    if (state == wsMaximized) s |= Qt::WindowMaximized;
    widget_->setWindowState(s);
}

void TForm::SetPopupMenu(TPopupMenu* menu) {
    TControl::SetPopupMenu(menu);
    // Items added or changed later make the form rebuild its shortcuts. Without a menu the call
    // below just removes the old ones.
    if (menu) menu->on_items_changed = [this] { install_shortcuts(); };
    install_shortcuts();
}

namespace {

QKeySequence key_sequence(TShortCut s) {
    // The low byte is the key, the bits above it are modifiers: scCtrl with 'S' becomes Ctrl+S.
    int key = s & 0xFF;
    int qkey = 0;
    // Qt uses the ASCII codes for letters and digits, so these pass through unchanged. Function
    // keys are shifted by their distance from F1: 0x74 is four further and gives F5. A key not
    // listed here gives an empty sequence, which install_shortcuts skips.
    if ((key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9')) qkey = key;
    else if (key >= 0x70 && key <= 0x7B) qkey = Qt::Key_F1 + (key - 0x70);
    else if (key == 0x2E) qkey = Qt::Key_Delete;
    else if (key == 0x2D) qkey = Qt::Key_Insert;
    else if (key == 0x08) qkey = Qt::Key_Backspace;
    else if (key == 0x0D) qkey = Qt::Key_Return;
    else if (key == 0x1B) qkey = Qt::Key_Escape;
    else return QKeySequence();
    int mods = 0;
    if (s & scShift) mods |= Qt::SHIFT;
    if (s & scCtrl) mods |= Qt::CTRL;
    if (s & scAlt) mods |= Qt::ALT;
    return QKeySequence(qkey | mods);
}

void collect(TMenuItem* item, std::vector<TMenuItem*>& out) {
    for (int i = 0; i < item->Count(); ++i) {
        TMenuItem* c = item->Items(i);
        // Depth first, so an item comes before those in its submenu.
        if (c->ShortCut()) out.push_back(c);
        collect(c, out);
    }
}

}  // namespace

void TForm::install_shortcuts() {
    // The old ones have to go first: two shortcuts with the same keys in one window are ambiguous
    // to Qt, and neither would emit activated.
    for (QShortcut* s : widget_->findChildren<QShortcut*>(QString(), Qt::FindDirectChildrenOnly)) delete s;
    if (!popup_) return;
    std::vector<TMenuItem*> items;
    collect(popup_->Items(), items);
    for (TMenuItem* item : items) {
        QKeySequence k = key_sequence(item->ShortCut());
        if (k.isEmpty()) continue;
        auto* sc = new QShortcut(k, widget_);
        sc->setContext(Qt::WindowShortcut);
        // The code is captured instead of the item, because the menu may be rebuilt before the
        // queued call runs. IsShortCut then looks the item up afresh.
        TShortCut code = item->ShortCut();
        // Queued: the item may open a modal window or rebuild these shortcuts.
        QObject::connect(sc, &QShortcut::activated, widget_,
                         [this, code] { post_to_loop(widget_, [this, code] { IsShortCut(code); }); });
    }
}

namespace {
void collect_buttons(const TWinControl* parent, std::vector<TBitBtn*>& out) {
    // Goes into nested containers in control order. DialogKey takes the first match, so this order
    // decides between several default or cancel buttons.
    for (int i = 0; i < parent->ControlCount(); ++i) {
        TControl* c = parent->Controls(i);
        if (auto* b = dynamic_cast<TBitBtn*>(c)) out.push_back(b);
        if (auto* w = dynamic_cast<TWinControl*>(c)) collect_buttons(w, out);
    }
}

// Queued, as the button's own click is.
void press(TBitBtn* b) {
    finish_focused_edit();
    post_to_loop(b->Widget(), [b] { b->Click(); });
}
}  // namespace

bool TForm::DialogKey(int key) {
    if (key == 0x70) {
        // Without a help file the key is reported as not taken, and the event goes on to the base
        // class.
        if (Application->HelpFile().empty()) return false;
        Application->HelpJump(help_keyword_);
        return true;
    }
    if (key != 0x0D && key != 0x1B) return false;
    std::vector<TBitBtn*> buttons;
    collect_buttons(this, buttons);
    if (key == 0x0D) {
        // A focused button is pressed itself.
        QWidget* focus = QApplication::focusWidget();
        for (TBitBtn* b : buttons)
            if (focus && b->Widget() == focus && b->Showing() && b->Enabled()) {
                press(b);
                return true;
            }
    }
    for (TBitBtn* b : buttons) {
        // Return looks for the default button, Escape for the cancel button, and hidden ones are
        // passed over. A disabled match still uses up the key, so no later button is pressed in
        // its place.
        if (!(key == 0x0D ? b->Default : b->Cancel) || !b->Showing()) continue;
        if (b->Enabled()) press(b);
        return true;
    }
    // A modal form without a cancel button ends as cancelled.
    if (key == 0x1B && modal_) {
        // Ends the loop in ShowModal directly, without OnCloseQuery or OnClose.
        modal_result_ = mrCancel;
        return true;
    }
    return false;
}

bool TForm::IsShortCut(unsigned short shortcut) {
    if (!popup_ || !shortcut) return false;
    // The lookup happens at the moment of the key press, so it finds the menu as it is now.
    TMenuItem* item = popup_->Items()->FindShortCut(shortcut);
    if (!item) return false;
    item->Click();
    return true;
}

void TForm::SetAcceptFiles(bool accept) {
    accept_files_ = accept;
    // Qt delivers drag events only to widgets that accept drops, while dragEnterEvent checks the
    // stored flag; both must say the same.
    widget_->setAcceptDrops(accept);
}

void TForm::DropFiles(const std::vector<String>& paths) {
    if (paths.empty()) return;
    TWMDropFiles msg;
    // The paths are packed into a drop handle, so handlers can read them with the usual
    // DragQueryFile calls. Whoever handles the message is expected to release it with DragFinish.
    msg.Drop = win32::create_drop(paths, POINT{0, 0}, nullptr);
    TControl::guarded_call([&] { WMDropFiles(msg); });
    // A handler that did not release the drop leaves it to us.
    if (DragQueryFileA(msg.Drop, 0xFFFFFFFFu, nullptr, 0) != 0) DragFinish(msg.Drop);
}

void TForm::WMDropFiles(TWMDropFiles& Message) { DragFinish(Message.Drop); }

void TForm::DoCreate() {
    if (!OnCreate) return;
    TControl::guarded_call([this] { OnCreate(this); });
}

// ---- TApplication ---------------------------------------------------------------------------------
TApplication::TApplication() : TComponent(nullptr) {}
TApplication::~TApplication() = default;

void TApplication::Initialize() { Initialize(0, nullptr); }

void TApplication::Initialize(int argc, char** argv) {
    std::vector<String> args;
    // A null argument becomes an empty string, since a String cannot be built from a null pointer.
    for (int i = 0; i < argc; ++i) args.push_back(argv[i] ? argv[i] : "");
    // A call without arguments leaves the command line as it is.
    if (!args.empty()) SetCommandLine(args);
    ensure_app();
    // Forms are hidden and shown again during normal work, so an empty screen must not end the
    // program. Terminate does that.
    qApp->setQuitOnLastWindowClosed(false);
    // A write past the file-size limit fails with EFBIG, like a full disk,
    // instead of killing the program in the middle of a save.
    std::signal(SIGXFSZ, SIG_IGN);
    win32::keep_freed_picture_buffers();
    // Set but empty counts as not set.
    if (const char* f = std::getenv("VCL_TEST_PROMPTS"); f && *f) InstallPromptFile(f);
}

String TApplication::BoxCaption() const {
    // A title of blanks only counts as none, and the program's file name is used instead.
    String t = Trim(title_);
    if (!t.empty()) return t;
    return ExtractFileName(win32::program_path());
}

namespace {
HelpService*& help_hook() {
    static HelpService* h = nullptr;
    return h;
}
}  // namespace

HelpService* SetHelpService(HelpService* service) {
    // The earlier service is returned so that the caller can put it back. Passing nullptr brings
    // back the built-in help page.
    HelpService* old = help_hook();
    help_hook() = service;
    return old;
}

bool TApplication::HelpJump(const String& topic) {
    // The service is asked before ensure_app, so with one installed this function itself needs no
    // Qt application.
    if (HelpService* h = help_hook()) return h->help_jump(help_file_, topic);
    ensure_app();
    return win32::show_help_page(nullptr, help_file_, topic);
}

void TApplication::form_created(TForm* form) {
    // The first form created becomes the main form. It is set before DoCreate, so OnCreate can
    // already find it through MainForm.
    if (!main_form_) main_form_ = form;
    form->DoCreate();
}

void TApplication::Run() {
    running_ = true;
    ensure_app();
    // Every form carries the application's icon: its own, or the program
    // file's first.
    if (HICON own = icon_.Handle()) {
        // The application's own icon stays with icon_. The one extracted from the program file
        // belongs to this code and is destroyed once the Qt icon has been made from it.
        QApplication::setWindowIcon(win32::detail::window_icon(own, nullptr));
    } else if (HICON first = ExtractIconA(nullptr, win32::program_path().c_str(), 0)) {
        QApplication::setWindowIcon(win32::detail::window_icon(first, nullptr));
        DestroyIcon(first);
    }
    // An OnCreate handler may already have called Terminate; then the main form is never shown and
    // the loop below does not start.
    if (!terminated_ && ShowMainForm && main_form_) main_form_->Show();
    // Deleting the main form also ends the loop, because its destructor clears main_form_.
    while (!terminated_ && main_form_)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    running_ = false;
}

void TApplication::Terminate() {
    // The flag alone would not be noticed by a loop that sleeps in WaitForMoreEvents. Without a Qt
    // application there is no such loop, and the flag is enough.
    terminated_ = true;
    if (auto* d = QCoreApplication::instance()) {
        // Wakes an event loop that waits for events.
        QTimer::singleShot(0, d, [] {});
    }
}

void TApplication::ProcessMessages() {
    ensure_app();
    QCoreApplication::processEvents();
}

void TApplication::BringToFront() {
    if (main_form_) main_form_->BringToFront();
}

void TApplication::Minimize() {
    if (main_form_) main_form_->SetWindowState(wsMinimized);
}

void TApplication::Restore() {
    if (!main_form_) return;
    main_form_->SetWindowState(wsNormal);
    // showNormal would also show a hidden form, so it is called only for one that is meant to be
    // visible.
    if (main_form_->Visible()) main_form_->Widget()->showNormal();
}

bool TApplication::Minimized() const { return main_form_ && main_form_->WindowState() == wsMinimized; }

int TApplication::MessageBox(const String& text, const String& caption, int flags) {
    return ShowBox(text, caption, static_cast<unsigned>(flags));
}

void TApplication::HandleException(const std::exception& e) {
    // EAbort stands for a deliberate, silent stop, so no box appears.
    if (dynamic_cast<const EAbort*>(&e)) return;
    ShowBox(e.what(), BoxCaption(), MB_OK | MB_ICONSTOP);
}

void TApplication::Reset() {
    while (ComponentCount() > 0) delete Components(ComponentCount() - 1);
    // The components go first, last created before first, while the other settings are still in
    // place; a main form that was not among them is only forgotten here, not deleted.
    main_form_ = nullptr;
    terminated_ = false;
    running_ = false;
    ShowMainForm = true;
    title_.clear();
    help_file_.clear();
    hint_hide_pause_ = 2500;
    icon_.SetHandle(nullptr);
    Screen->SetCursor(crDefault);
}

// ---- TScreen ---------------------------------------------------------------------------------------
TScreen::TScreen() : TComponent(nullptr) {}

int TScreen::Width() const { return win32::screen_info().width; }
int TScreen::Height() const { return win32::screen_info().height; }

void TScreen::SetCursor(TCursor cursor) {
    if (cursor == cursor_) return;
    static bool overridden = false;  // one override of ours at most
    // Qt stacks override cursors. Ours is taken off before a new one goes on, so a single return
    // to crDefault is enough to uncover the normal cursor.
    if (overridden) {
        QGuiApplication::restoreOverrideCursor();
        overridden = false;
    }
    // Without a GUI application there is nothing to override, and only the value is recorded.
    if (cursor != crDefault && qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        QGuiApplication::setOverrideCursor(QCursor(cursor_shape(cursor)));
        overridden = true;
    }
    cursor_ = cursor;
}

TForm* TScreen::ActiveForm() const {
    for (TForm* f : all_forms())
        if (f->Active()) return f;
    // Reached when no form has the focus, for example while another program is active, so callers
    // must expect null.
    return nullptr;
}

int TScreen::FormCount() const { return static_cast<int>(all_forms().size()); }
// at() throws for an index out of range. A negative one becomes a huge unsigned number and is
// caught the same way.
TForm* TScreen::Forms(int index) const { return all_forms().at(static_cast<std::size_t>(index)); }

}  // namespace vcl
