// What the window system tells a top-level window outside Qt's own events.
//
// A close request (the window manager's close box, its Alt+F4, a
// WM_DELETE_WINDOW any client sends): Qt drops it while a modal dialog of Qt
// (a message box, the file, colour, font or print dialog) blocks the window.
// For the layer's windows it always becomes SC_CLOSE in the queue, where a
// modal loop holds it until the loop has ended.
//
// The end of a window (another client destroyed it): Qt goes on as if it
// were still shown. A box, dialog or popup menu whose window is gone ends as
// its Escape would, so that no loop runs on with nothing on the screen.
#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QMenu>
#include <QPointer>
#include <QTimer>
#include <QWindow>

#include <cstdlib>
#include <cstring>

#include "window/wm_internal.h"
#include "win32/window_testing.h"

#if defined(WIN32_WITH_XCB) && QT_CONFIG(xcb)
#include <xcb/xcb.h>
#define WIN32_X11_EVENTS 1
#endif

namespace win32::wm {

bool window_system_close(QWidget* top) {
    auto* host = dynamic_cast<HostWidget*>(top);
    Window* w = host ? host->win : nullptr;
    if (!w || !w->alive || w->is_child()) return false;
    PostMessage(w->hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
    // As Qt does for a window its modal dialog blocks: the dialog in front
    // takes the keyboard, where the user answers it.
    if (QWidget* modal = QApplication::activeModalWidget(); modal && modal != top) modal->activateWindow();
    return true;
}

namespace {
// A widget whose window is gone gets a new one once it is hidden: it may be
// shown again (the popups of a menu bar are).
constexpr const char* kWindowGone = "win32WindowGone";
class NewWindowWhenHidden final : public QObject {
public:
    explicit NewWindowWhenHidden(QWidget* w) : QObject(w) {
        w->setProperty(kWindowGone, true);
        w->installEventFilter(this);
    }
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() != QEvent::Hide) return false;
        QPointer<QWidget> w = static_cast<QWidget*>(o);
        QTimer::singleShot(0, w, [w] {
            if (!w || w->isVisible()) return;
            if (QWindow* h = w->windowHandle()) h->destroy();
            w->setProperty(kWindowGone, QVariant());
        });
        w->removeEventFilter(this);
        deleteLater();
        return false;
    }
};
}  // namespace

void window_gone(QWidget* top) {
    if (!top || !top->isWindow()) return;
    if (!top->property(kWindowGone).toBool()) new NewWindowWhenHidden(top);
    if (auto* host = dynamic_cast<HostWidget*>(top)) {
        if (Window* w = host->win; w && w->alive && w->dlg && !w->dlg->ended) dialog_escape(w->hwnd, true);
        return;
    }
    // What Escape does there: a dialog (Qt's own, a message box) is
    // rejected, which gives a box the answer of its Escape; a menu closes.
    QPointer<QWidget> w = top;
    QTimer::singleShot(0, top, [w] {
        if (!w || !w->isVisible()) return;
        if (auto* dialog = qobject_cast<QDialog*>(w.data())) dialog->reject();
        else if (qobject_cast<QMenu*>(w.data())) w->close();
    });
}

namespace {

#ifdef WIN32_X11_EVENTS
xcb_atom_t atom(xcb_connection_t* c, const char* name) {
    const xcb_intern_atom_cookie_t cookie = xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(c, cookie, nullptr);
    const xcb_atom_t a = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    std::free(reply);
    return a;
}

// The top-level widget of the program whose window is `id`.
QWidget* top_level(xcb_window_t id) {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->internalWinId() == id) return w;
    return nullptr;
}

class X11Events final : public QAbstractNativeEventFilter {
public:
    explicit X11Events(xcb_connection_t* c) : protocols_(atom(c, "WM_PROTOCOLS")), delete_(atom(c, "WM_DELETE_WINDOW")) {}

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != "xcb_generic_event_t" || !message) return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        switch (event->response_type & 0x7F) {
        case XCB_CLIENT_MESSAGE: {
            const auto* m = reinterpret_cast<const xcb_client_message_event_t*>(event);
            if (m->format != 32 || m->type != protocols_ || protocols_ == XCB_ATOM_NONE || m->data.data32[0] != delete_)
                return false;
            // Taken here: Qt's own way would drop it under a modal dialog.
            QWidget* top = top_level(m->window);
            return top && window_system_close(top);
        }
        case XCB_DESTROY_NOTIFY: {
            const auto* d = reinterpret_cast<const xcb_destroy_notify_event_t*>(event);
            if (QWidget* top = top_level(d->window)) window_gone(top);
            return false;
        }
        default: return false;
        }
    }

private:
    xcb_atom_t protocols_, delete_;
};
#endif

}  // namespace

void install_window_system_events() {
#ifdef WIN32_X11_EVENTS
    static bool installed = false;
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (installed || !app || QGuiApplication::platformName() != QLatin1String("xcb")) return;
    auto* x11 = app->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection()) return;
    installed = true;
    static X11Events* events = new X11Events(x11->connection());  // for the program's life
    app->installNativeEventFilter(events);
#endif
}

}  // namespace win32::wm

namespace win32::testing {
bool window_system_close(QWidget* top) { return wm::window_system_close(top); }
void window_gone(QWidget* top) { wm::window_gone(top); }
}  // namespace win32::testing
