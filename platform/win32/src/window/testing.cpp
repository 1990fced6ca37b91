// Hooks for testkit: what a window shows, its widgets, pumping the layer.
#include <QApplication>
#include <QPixmap>

#include <algorithm>

#include "win32/window_testing.h"
#include "window/wm_internal.h"

namespace win32::testing {

QImage window_image(HWND hwnd, bool with_children) {
    wm::Window* w = wm::live(hwnd);
    if (!w) return {};
    if (!with_children || !w->host) return w->image.copy();
    QMargins m = wm::client_margins(w);
    QRect client(m.left(), m.top(), w->image.width(), w->image.height());
    if (client.isEmpty()) return w->image.copy();
    return w->host->grab(client).toImage().convertToFormat(QImage::Format_RGB32);
}

int dark_pixels(const QImage& img, int x0, int x1) {
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = std::max(0, x0); x < std::min(img.width(), x1); ++x)
            if (qGray(img.pixel(x, y)) < 128) ++n;
    return n;
}

QWidget* window_widget(HWND hwnd) {
    wm::Window* w = wm::live(hwnd);
    return w ? w->host : nullptr;
}

QWidget* control_widget(HWND hwnd) {
    wm::Window* w = wm::live(hwnd);
    return w && w->host ? w->host->inner : nullptr;
}

void pump() {
    ensure_application();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    wm::pump_once();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    wm::pump_once();
    // The widgets of destroyed windows, as the program's own loop deletes them.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

long long next_timer_ms() { return wm::next_timer_delay_ms(); }

bool work_pending() {
    if (wm::work_pending()) return true;
    return wm::next_timer_delay_ms() == 0;
}

std::size_t dead_windows() { return wm::graveyard_size(); }
std::size_t dead_window_pixel_bytes() { return wm::graveyard_pixel_bytes(); }

void destroy_all_windows() {
    for (wm::Window* w : wm::top_levels())
        if (w->alive) DestroyWindow(w->hwnd);
    close_help_viewers();
    pump();
}

}  // namespace win32::testing
