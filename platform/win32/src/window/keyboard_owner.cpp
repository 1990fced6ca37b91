// Who has the keyboard as the program's windows come and go. A dialog, box,
// viewer or other owned window takes it as it opens and gives it back to its
// owner as it closes, whether a window manager runs or not: without one,
// nothing hands a new window the keyboard, and the X server gives that of a
// closed one to the screen's root, so that keys reach whatever window the
// pointer happens to be over.
#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <utility>
#include <vector>

#include "window/wm_internal.h"

namespace win32::wm {
namespace {

// A window that can hold the keyboard: no menu, tooltip or splash screen.
bool keyboard_window(const QWidget* w) {
    if (!w || !w->isWindow()) return false;
    switch (w->windowType()) {
    case Qt::Popup:
    case Qt::ToolTip:
    case Qt::SplashScreen:
    case Qt::Desktop: return false;
    default: break;
    }
    return !(w->windowFlags() & (Qt::WindowDoesNotAcceptFocus | Qt::X11BypassWindowManagerHint));
}

// The window it stands over: its transient parent, else the window of its
// parent widget.
QWidget* owner_of(const QWidget* w) {
    if (QWindow* h = w->windowHandle())
        if (QWidget* o = widget_of(h->transientParent())) return o;
    return w->parentWidget() ? w->parentWidget()->window() : nullptr;
}

// Qt has given the keys to a popup (a menu, a completer's list), which
// holds them for the window it opened over.
bool popup_has_keys() {
    if (QApplication::activePopupWidget()) return true;
    const QWidget* f = widget_of(QGuiApplication::focusWindow());
    return f && f->isWindow() && f->windowType() == Qt::Popup;
}

// Owners stand over owners no deeper than this.
constexpr int kDeepest = 16;

bool can_take(const QWidget* w, const QWidget* closing) {
    return w && w != closing && w->isVisible() && !w->isMinimized() && keyboard_window(w);
}

class KeyboardOwner final : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject* o, QEvent* e) override {
        switch (e->type()) {
        case QEvent::WindowActivate:
        case QEvent::WindowDeactivate:
        case QEvent::Show:
        case QEvent::Hide: break;
        default: return false;
        }
        auto* w = qobject_cast<QWidget*>(o);
        if (!keyboard_window(w)) return false;
        switch (e->type()) {
        case QEvent::WindowActivate:
            holder_ = w;
            given_ = nullptr;
            if (hidden_holder_ != w) hidden_holder_ = nullptr;
            break;
        // A window being hidden loses the keyboard as it goes, before its
        // hide is told: it still counts as the holder then. So does a
        // window whose popup (a menu, the list of a name field's
        // completions) has the keys: it closes with its popup open when
        // Return picks the name, and the keyboard must still go back.
        case QEvent::WindowDeactivate:
            if (w->isVisible() && !w->testAttribute(Qt::WA_Mapped)) break;
            if (w->isVisible() && popup_has_keys()) break;
            if (holder_ == w) holder_ = nullptr;
            if (given_ == w) given_ = nullptr;
            break;
        case QEvent::Show:
            if (!e->spontaneous()) opened(w);
            break;
        default:
            if (!e->spontaneous()) closed(w);
            break;
        }
        return false;
    }

private:
    // Each window shown with the window that had the keyboard then.
    std::vector<std::pair<QPointer<QWidget>, QPointer<QWidget>>> openers_;
    // The window of the program that has the keyboard, as the platform said.
    QPointer<QWidget> holder_;
    // The window the keyboard was last given to, as it opened or took it
    // back, until the platform tells where the keyboard is.
    QPointer<QWidget> given_;
    // The window last hidden with the keyboard, while no other has had it since.
    QPointer<QWidget> hidden_holder_;

    QWidget* opener_of(const QWidget* w) const {
        for (const auto& [window, opener] : openers_)
            if (window == w) return opener;
        return nullptr;
    }

    // Shown: a dialog, an owned window and a modal one take the keyboard,
    // and so does a window shown again that had it as it was hidden (the
    // window system hides a window to change its frame); a window shown not
    // to be activated does not. The request waits, in the platform, until
    // the window is on the screen.
    void opened(QWidget* w) {
        openers_.erase(std::remove_if(openers_.begin(), openers_.end(),
                                      [w](const auto& p) { return !p.first || p.first == w; }),
                       openers_.end());
        if (can_take(holder_, w)) openers_.emplace_back(w, holder_.data());
        if (w->testAttribute(Qt::WA_ShowWithoutActivating) || w->isMinimized()) return;
        const bool again = hidden_holder_ == w;
        hidden_holder_ = nullptr;
        if (!again && !is_dialog(w) && !owner_of(w) && !w->isModal()) return;
        given_ = w;
        w->activateWindow();
    }

    // Hidden while it has the keyboard, or while it was given it and the
    // platform has yet to tell: its owner takes it back, else the window it
    // was opened from, else the program's window.
    void closed(QWidget* w) {
        const bool held = holder_ == w || given_ == w;
        if (holder_ == w) holder_ = nullptr;
        if (given_ == w) given_ = nullptr;
        if (!held) return;
        hidden_holder_ = w;
        QWidget* to = owner_of(w);
        for (int depth = 0; to && !can_take(to, w) && depth < kDeepest; ++depth) to = owner_of(to);
        if (!can_take(to, w)) to = opener_of(w);
        if (!can_take(to, w)) to = program_window(nullptr, w);
        if (!can_take(to, w)) return;
        given_ = to;
        to->activateWindow();
    }
};

}  // namespace

void install_keyboard_owner() { install_application_filter<KeyboardOwner>(); }

}  // namespace win32::wm
