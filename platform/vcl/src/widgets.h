// The Qt side of the layer's controls.
#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>

#include "vcl/controls.h"
#include "vcl/forms.h"
#include "raster.h"

class QPainter;

namespace vcl::detail {

// Passes a control's widget input to the control: mouse, right clicks,
// tooltips (hints) and leaving the focus.
class ControlFilter : public QObject {
public:
    explicit ControlFilter(TControl* c, QObject* parent) : QObject(parent), control_(c) {}
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TControl* control_;
};

// A widget painted by a function (images, bevels, labels drawn by the layer).
class PaintWidget : public QWidget {
public:
    PaintWidget() = default;
    std::function<void(QPainter&)> paint;

protected:
    void paintEvent(QPaintEvent*) override;
};

// A form's window; its client area is the widget itself.
class FormWidget : public QWidget {
public:
    explicit FormWidget(TForm* form);
    TForm* form() const { return form_; }

protected:
    void resizeEvent(QResizeEvent* e) override;
    void moveEvent(QMoveEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dropEvent(QDropEvent* e) override;
    void changeEvent(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    TForm* form_;
};

template <class W, class... A>
W* make(A&&... args) {
    ensure_app();
    return new W(std::forward<A>(args)...);
}

Qt::CursorShape cursor_shape(TCursor c);

// The folder tree's items hold their full path in this role.
constexpr int kFolderPathRole = Qt::UserRole + 1;

// Runs `fn` from the event loop once the current event has been handled;
// dropped when `context` is destroyed first. Input signals (menu choices,
// shortcuts, button clicks) reach the program this way: their handlers may
// open a modal window or delete the signal's sender.
void post_to_loop(QObject* context, std::function<void()> fn);

// The spin edit with the keyboard finishes its edit, as leaving it does:
// a button pressed by its key acts on the fields as a click on it would.
void finish_focused_edit();

// Hooks of vcl/testing.h.
int run_modal_hook(TForm* form, bool* handled);
bool run_popup_hook(TPopupMenu* menu, int x, int y);

}  // namespace vcl::detail
