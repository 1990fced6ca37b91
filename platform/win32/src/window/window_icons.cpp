// Window icons on the desktop.
#include <QApplication>

#include "icon/icon_pictures.h"
#include "window/wm_internal.h"

namespace win32::wm {

void show_window_icon(Window* w) {
    if (!w || !w->host || w->is_child()) return;
    HICON big = w->icon_big ? w->icon_big : w->cls->icon;
    HICON small = w->icon_big || w->icon_small ? w->icon_small : w->cls->icon_small;
    if (!big) big = small;
    if (!big) return w->host->setWindowIcon(QIcon());
    const QIcon icon = detail::window_icon(big, small);
    if (icon.isNull()) return;
    w->host->setWindowIcon(icon);
    // Message boxes, dialogs and every other window without an icon of its
    // own carry the program's.
    if (QApplication::windowIcon().isNull()) QApplication::setWindowIcon(icon);
}

LRESULT set_window_icon(Window* w, WPARAM which, HICON icon) {
    HICON& slot = which == 0 ? w->icon_small : w->icon_big;  // ICON_SMALL 0, ICON_BIG 1
    HICON old = slot;
    slot = icon;
    show_window_icon(w);
    return reinterpret_cast<LRESULT>(old);
}

}  // namespace win32::wm
