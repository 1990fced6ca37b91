// Dialogs of the program (message boxes, dialogs of templates, the common
// dialogs): each is a dialog window over the program's window, without
// minimise and maximise. A window manager that still offers them (they are
// its own buttons) finds the dialog, and the program's windows under it,
// shown again at once.
#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <QWindowStateChangeEvent>

#include <vector>

#include "window/wm_internal.h"

namespace win32::wm {
namespace {

// Set by make_dialog_frame and read by is_dialog, so a host so marked counts as a dialog whatever
// its Qt window type.
constexpr const char* kDialogFrame = "win32DialogFrame";

// Shows the dialog and the windows under it normal again.
void show_again(QWidget* dialog) {
    // The zero timer lets the current state-change event finish first. With the dialog as context,
    // the call is dropped if the dialog is destroyed before it runs.
    QTimer::singleShot(0, dialog, [dialog] {
        // Filled from the front while climbing the transient parents, so the outermost window
        // comes first: a dialog over A over P gives P, A. Guarded pointers, since restoring one
        // window may run code that deletes another.
        std::vector<QPointer<QWidget>> under;
        for (QWindow* t = dialog->windowHandle() ? dialog->windowHandle()->transientParent() : nullptr; t;
             t = t->transientParent())
            if (QWidget* w = widget_of(t)) under.insert(under.begin(), w);
        for (const QPointer<QWidget>& w : under)
            if (w && (w->windowState() & Qt::WindowMinimized)) w->setWindowState(w->windowState() & ~Qt::WindowMinimized);
        // A dialog hidden in the meantime stays hidden, though the windows under it have been
        // restored.
        if (!dialog->isVisible()) return;
        dialog->setWindowState(Qt::WindowNoState);
        dialog->show();
        dialog->raise();
        dialog->activateWindow();
    });
}

class DialogFrames final : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* o, QEvent* e) override {
        // Every path returns false, so the filter only watches and the widget still gets its
        // event.
        if (e->type() != QEvent::Show && e->type() != QEvent::WindowStateChange) return false;
        auto* w = qobject_cast<QWidget*>(o);
        if (!is_dialog(w)) return false;
        if (e->type() == QEvent::Show) {
            // Over the program, before the window manager sees it.
            if (QWindow* h = w->windowHandle(); h && !h->transientParent())
                if (QWidget* p = program_window(nullptr, w); p && p->windowHandle())
                    h->setTransientParent(p->windowHandle());
            return false;
        }
        // show_again sets WindowNoState, which matches none of these bits, so its own state change
        // does not start another round.
        if (w->windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen)) show_again(w);
        return false;
    }
};

Qt::WindowFlags dialog_frame_flags(bool system_menu) {
    // CustomizeWindowHint turns off the default title bar hints, leaving only the buttons named
    // here.
    Qt::WindowFlags f = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (system_menu) f |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    return f;
}

}  // namespace

bool is_dialog(const QWidget* w) {
    return w && w->isWindow() && (w->windowType() == Qt::Dialog || w->property(kDialogFrame).toBool());
}

QWidget* widget_of(QWindow* window) {
    if (!window) return nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->windowHandle() == window) return w;
    return nullptr;
}

// Tries the host of the owner's topmost parent, then the active window, then the first visible,
// unminimised plain window; null if none fits. The last two skip `besides`, so a window is not
// chosen as its own parent.
QWidget* program_window(HWND owner, const QWidget* besides) {
    Window* w = live(owner);
    while (w && w->parent) w = w->parent;
    if (w && w->host) return w->host;
    if (QWidget* a = QApplication::activeWindow(); a && a != besides) return a;
    for (QWidget* t : QApplication::topLevelWidgets())
        if (t != besides && t->isVisible() && !t->isMinimized() && t->windowType() == Qt::Window && !is_dialog(t))
            return t;
    return nullptr;
}

// An active modal dialog wins over the active window, which counts only if it is a dialog.
QWidget* front_dialog(const QWidget* besides) {
    if (QWidget* modal = QApplication::activeModalWidget(); modal && modal != besides) return modal;
    QWidget* active = QApplication::activeWindow();
    return active && active != besides && is_dialog(active) ? active : nullptr;
}

void install_dialog_frames() { install_application_filter<DialogFrames>(); }

void make_dialog_frame(Window* w) {
    if (!w || !w->host || w->is_child()) return;
    w->dialog_frame = true;
    QWidget* host = w->host;
    host->setProperty(kDialogFrame, true);
    Qt::WindowFlags f = dialog_frame_flags((w->style & WS_SYSMENU) != 0);
    // setParent replaces all the flags, so these two must be carried over.
    if (host->windowFlags() & Qt::WindowStaysOnTopHint) f |= Qt::WindowStaysOnTopHint;
    if (host->windowFlags() & Qt::FramelessWindowHint) f |= Qt::FramelessWindowHint;
    // Kept because setParent may move the window; it also hides it, and showing it is left to the
    // caller.
    const QRect g = host->geometry();
    host->setParent(w->owner && w->owner->host ? w->owner->host : nullptr, f);
    host->setGeometry(g);
    if (!(w->style & WS_THICKFRAME)) host->setFixedSize(g.size());
}

}  // namespace win32::wm
