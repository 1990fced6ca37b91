// Synthetic input, capture and pumping for window tests.
#include "testkit/window_input.h"
#include "testkit/print_service.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QWidget>

#include "win32/window_testing.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <functional>

namespace testkit {
namespace {

// The deepest widget under a client point of the window, and the point in it.
QWidget* target_at(HWND hwnd, int x, int y, QPoint* local) {
    QWidget* host = win32::testing::window_widget(hwnd);
    if (!host) return nullptr;
    RECT wr, cr{0, 0, 0, 0};
    GetWindowRect(hwnd, &wr);
    POINT o{0, 0};
    ClientToScreen(hwnd, &o);
    // Moves the point from client to window coordinates by adding the client area's offset in the
    // window. With the window at (100, 100) and its client origin at (104, 150), the point (10,
    // 10) becomes (14, 60).
    QPoint in_host(x + (o.x - wr.left), y + (o.y - wr.top));
    if (!(GetWindowLong(hwnd, GWL_STYLE) & WS_CHILD)) {
        // Top-level: the frame belongs to the desktop; the host starts at the menu bar.
        RECT adj{0, 0, 0, 0};
        // FALSE leaves the menu bar out of the computed frame, so its height stays in the point.
        // If the frame is 4 wide and 23 high at the top left, (14, 60) becomes (10, 37), which is
        // 27 rows of menu bar above client row 10.
        AdjustWindowRectEx(&adj, static_cast<DWORD>(GetWindowLong(hwnd, GWL_STYLE)), FALSE,
                           static_cast<DWORD>(GetWindowLong(hwnd, GWL_EXSTYLE)));
        in_host -= QPoint(-adj.left, -adj.top);
    }
    (void)cr;
    QWidget* t = host->childAt(in_host);
    // Hidden helpers and the host's own parts are skipped by childAt already;
    // child windows that are transparent to the mouse are passed by Qt itself.
    while (t && t->testAttribute(Qt::WA_TransparentForMouseEvents)) t = t->parentWidget();
    // Bare background has no child widget, so the host takes the event itself.
    if (!t) t = host;
    *local = t->mapFrom(host, in_host);
    return t;
}

Qt::KeyboardModifiers mods(UINT m) {
    Qt::KeyboardModifiers k;
    if (m & MK_SHIFT) k |= Qt::ShiftModifier;
    if (m & MK_CONTROL) k |= Qt::ControlModifier;
    if (m & kAlt) k |= Qt::AltModifier;
    return k;
}

// Delivers one mouse event to the widget under a client point and then pumps, so its effects are
// in place when the caller goes on. `b` is the button that changed, `held` the buttons that are
// down after the change.
void send_mouse(HWND hwnd, int x, int y, QEvent::Type type, Qt::MouseButton b, Qt::MouseButtons held, UINT m) {
    // Windows transparent to the mouse pass it to what lies beneath: their parent.
    for (QWidget* host = win32::testing::window_widget(hwnd);
         host && host->testAttribute(Qt::WA_TransparentForMouseEvents) && GetParent(hwnd);
         host = win32::testing::window_widget(hwnd)) {
        // The same screen point is expressed anew in the parent's client coordinates, since the
        // two windows have different origins.
        POINT p{x, y};
        ClientToScreen(hwnd, &p);
        hwnd = GetParent(hwnd);
        ScreenToClient(hwnd, &p);
        x = p.x;
        y = p.y;
    }
    QPoint local;
    QWidget* t = target_at(hwnd, x, y, &local);
    if (!t) return;
    QMouseEvent ev(type, QPointF(local), QPointF(t->mapToGlobal(local)), b, held, mods(m));
    QCoreApplication::sendEvent(t, &ev);
    pump();
}

int qt_key(int vk) { return win32::testing::qt_key_from_vk(vk); }

// Keys go to the widget with the focus inside the control, if there is one, because a control can
// be built of several widgets. The window's own widget is the last resort.
QWidget* key_target(HWND hwnd) {
    QWidget* w = win32::testing::control_widget(hwnd);
    if (w && w->focusWidget()) w = w->focusWidget();
    return w ? w : win32::testing::window_widget(hwnd);
}

void send_key(HWND hwnd, QEvent::Type type, int key, Qt::KeyboardModifiers m, const QString& text) {
    QWidget* t = key_target(hwnd);
    if (!t) return;
    QKeyEvent ev(type, key, m, text);
    QCoreApplication::sendEvent(t, &ev);
}

}  // namespace

void pump() {
    // The limit of 50 rounds lets the call return even when handling work keeps producing more of
    // it.
    for (int i = 0; i < 50; ++i) {
        win32::testing::pump();
        if (!win32::testing::work_pending()) break;
    }
}

// The condition is tested before the clock, so one that already holds returns at once without
// pumping, and one that came true in the last round still counts. The limit is looked at only
// between rounds; a long pump can overrun it.
bool pump_until(const std::function<bool()>& done, int seconds) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > give_up) return false;
        pump();
        std::this_thread::yield();
    }
    return true;
}

void run_timers(VirtualClock& clock, std::uint64_t ms) {
    // Advance to each tick in turn so that every one is delivered.
    std::uint64_t done = 0;
    pump();
    for (int guard = 0; guard < 100000; ++guard) {
        // Steps go from one due timer to the next, with the last one cut to end exactly at ms. For
        // a repeating timer of 40 and ms at 100 they are 40, 40 and 20. Advancing by 100 at once
        // could merge the ticks into one.
        long long d = win32::testing::next_timer_ms();
        if (d <= 0) d = 1;  // a timer due now was just pumped; the next tick is later
        std::uint64_t step = static_cast<std::uint64_t>(d);
        if (done + step > ms) step = ms - done;
        clock.advance(step);
        done += step;
        pump();
        if (done >= ms) break;
    }
}

// On a press the button already counts among those held; on the release in mouse_up() it no longer
// does. Qt reports its button state in this way.
void mouse_down(HWND hwnd, int x, int y, Button b, UINT m) {
    Qt::MouseButton qb = b == Button::Left ? Qt::LeftButton : Qt::RightButton;
    send_mouse(hwnd, x, y, QEvent::MouseButtonPress, qb, qb, m);
}

void mouse_up(HWND hwnd, int x, int y, Button b, UINT m) {
    Qt::MouseButton qb = b == Button::Left ? Qt::LeftButton : Qt::RightButton;
    send_mouse(hwnd, x, y, QEvent::MouseButtonRelease, qb, Qt::NoButton, m);
}

void mouse_move(HWND hwnd, int x, int y, UINT buttons, UINT m) {
    // A move changes no button, so the ones held come from the MK_ bits alone. Without them a drag
    // would look like plain hovering.
    Qt::MouseButtons held;
    if (buttons & MK_LBUTTON) held |= Qt::LeftButton;
    if (buttons & MK_RBUTTON) held |= Qt::RightButton;
    send_mouse(hwnd, x, y, QEvent::MouseMove, Qt::NoButton, held, m);
}

void click(HWND hwnd, int x, int y, Button b, UINT m) {
    mouse_down(hwnd, x, y, b, m);
    mouse_up(hwnd, x, y, b, m);
}

void click(HWND hwnd) {
    RECT rc;
    GetClientRect(hwnd, &rc);
    // A client rectangle starts at (0, 0), so right and bottom are its width and height, and this
    // is the middle.
    click(hwnd, rc.right / 2, rc.bottom / 2);
}

void double_click(HWND hwnd, int x, int y) {
    mouse_down(hwnd, x, y);
    mouse_up(hwnd, x, y);
    // Qt sends the double click event in place of the second press, so the order is press,
    // release, double click, release.
    send_mouse(hwnd, x, y, QEvent::MouseButtonDblClick, Qt::LeftButton, Qt::LeftButton, 0);
    mouse_up(hwnd, x, y);
}

void key(HWND hwnd, int vk, UINT m) {
    Qt::KeyboardModifiers km = mods(m);
    QString text;
    // With Control or Alt down the key carries no text, so that it acts as a command and not as
    // typed input. Letters come as capital codes: 'A' is 65, and adding 32 gives 97, 'a', when
    // Shift is up.
    if (!(m & (MK_CONTROL | kAlt))) {
        if (vk >= 'A' && vk <= 'Z') text = QChar((m & MK_SHIFT) ? vk : vk + 32);
        else if (vk >= '0' && vk <= '9') text = QChar(vk);
        else if (vk == VK_SPACE) text = " ";
        else if (vk == VK_RETURN) text = "\r";
        else if (vk == VK_BACK) text = QChar(8);
        else if (vk == VK_ESCAPE) text = QChar(27);
        else if (vk == VK_TAB) text = "\t";
    }
    // Modifier keys go down first, as a keyboard sends them.
    if (m & MK_SHIFT) send_key(hwnd, QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier, {});
    if (m & MK_CONTROL) send_key(hwnd, QEvent::KeyPress, Qt::Key_Control, km & ~Qt::ShiftModifier, {});
    if (m & kAlt) send_key(hwnd, QEvent::KeyPress, Qt::Key_Alt, km, {});
    pump();
    send_key(hwnd, QEvent::KeyPress, qt_key(vk), km, text);
    pump();
    send_key(hwnd, QEvent::KeyRelease, qt_key(vk), km, text);
    // The modifiers come up only after the key itself, in the reverse of the order in which they
    // went down.
    if (m & kAlt) send_key(hwnd, QEvent::KeyRelease, Qt::Key_Alt, Qt::NoModifier, {});
    if (m & MK_CONTROL) send_key(hwnd, QEvent::KeyRelease, Qt::Key_Control, Qt::NoModifier, {});
    if (m & MK_SHIFT) send_key(hwnd, QEvent::KeyRelease, Qt::Key_Shift, Qt::NoModifier, {});
    pump();
}

void type_text(HWND hwnd, const std::string& text) {
    // Going by code points keeps a character outside the basic plane as one keystroke, with both
    // its surrogates in the text.
    for (uint cp : QString::fromStdString(text).toUcs4()) {
        char32_t c = static_cast<char32_t>(cp);
        QString s = QString::fromUcs4(&c, 1);
        // Characters other than letters, digits and the space have no key code here; the receiver
        // has to take them from the text.
        int k = Qt::Key_unknown;
        QChar up = s.at(0).toUpper();
        if (up >= 'A' && up <= 'Z') k = Qt::Key_A + (up.unicode() - 'A');
        else if (up >= '0' && up <= '9') k = Qt::Key_0 + (up.unicode() - '0');
        else if (up == ' ') k = Qt::Key_Space;
        // Both 'a' and 'A' give Key_A; the capital differs by the Shift modifier and its text. No
        // separate Shift key event is sent, unlike in key().
        Qt::KeyboardModifiers m = s.at(0).isUpper() ? Qt::ShiftModifier : Qt::NoModifier;
        send_key(hwnd, QEvent::KeyPress, k, m, s);
        pump();
        send_key(hwnd, QEvent::KeyRelease, k, m, s);
        pump();
    }
}

HMENU open_menu() {
    auto* m = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!m) return nullptr;
    // The menu action's data holds the menu handle as a number, and an item's data holds its
    // command id.
    return reinterpret_cast<HMENU>(static_cast<std::uintptr_t>(m->menuAction()->data().toULongLong()));
}

UINT highlighted_menu_item() {
    auto* m = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    QAction* a = m ? m->activeAction() : nullptr;
    // An entry that opens a submenu has no command to report, so it gives 0, just as no highlight
    // does.
    if (!a || a->menu()) return 0;
    return static_cast<UINT>(a->data().toULongLong());
}

QImage capture(HWND hwnd) {
    pump();
    return win32::testing::window_image(hwnd, true);
}

GrayPicture window_gray(HWND window) {
    // RGB32 gives one QRgb for each pixel, which the cast below needs. Rows are fetched one by one
    // because an image may pad them, while the result is packed without gaps.
    const QImage img = win32::testing::window_image(window, true).convertToFormat(QImage::Format_RGB32);
    GrayPicture out;
    out.width = img.width(), out.height = img.height();
    out.pixels.resize(static_cast<std::size_t>(out.width) * out.height);
    for (int y = 0; y < out.height; ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        unsigned char* to = out.pixels.data() + static_cast<std::size_t>(y) * out.width;
        for (int x = 0; x < out.width; ++x) to[x] = static_cast<unsigned char>(qGray(row[x]));
    }
    return out;
}

COLORREF backing_pixel(HWND hwnd, int x, int y) {
    // Nothing is pumped first here, unlike in shown_pixel(), so work still waiting is not run on
    // behalf of this read.
    QImage img = win32::testing::window_image(hwnd, false);
    if (x < 0 || y < 0 || x >= img.width() || y >= img.height()) return CLR_INVALID;
    QRgb c = img.pixel(x, y);
    return RGB(qRed(c), qGreen(c), qBlue(c));
}

COLORREF shown_pixel(HWND hwnd, int x, int y) {
    QImage img = capture(hwnd);
    if (x < 0 || y < 0 || x >= img.width() || y >= img.height()) return CLR_INVALID;
    QRgb c = img.pixel(x, y);
    return RGB(qRed(c), qGreen(c), qBlue(c));
}

void close_from_outside(HWND hwnd) {
    // close() sends a close event, which the window may refuse, so it can still be there
    // afterwards.
    if (QWidget* host = win32::testing::window_widget(hwnd)) host->close();
    pump();
}

// Runs show() with a hook that leaves the message box in the chosen way, and reports the buttons,
// whether the box went away and what show() returned. The hook refers to locals of this call, so
// it must be taken out again before returning.
LeftBox leave_message_box(const std::function<int()>& show, BoxExit exit, const std::string& button) {
    LeftBox left;
    auto previous = win32::testing::set_message_box_hook([&](QWidget* box) {
        QList<QPushButton*> buttons = box->findChildren<QPushButton*>();
        // Left to right as shown.
        std::sort(buttons.begin(), buttons.end(), [](QPushButton* a, QPushButton* b) { return a->x() < b->x(); });
        for (QPushButton* b : buttons) left.buttons.push_back(b->text().toStdString());
        switch (exit) {
        case BoxExit::Click:
            // The mnemonic sign is removed from a copy of the text, so `button` is given without
            // it, while left.buttons keeps it.
            for (QPushButton* b : buttons)
                if (b->text().remove('&').toStdString() == button) b->click();
            break;
        case BoxExit::Escape: {
            // A key press would reach the focused widget first, so the event starts there and not
            // at the box.
            QWidget* target = box->focusWidget() ? box->focusWidget() : box;
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(target, &press);
            QApplication::sendEvent(target, &release);
            break;
        }
        case BoxExit::CloseButton: box->close(); break;
        }
        // A box that is still visible did not accept this way out. That is noted, and then the box
        // is hidden.
        left.ended = !box->isVisible();
        if (!left.ended) box->hide();
    });
    left.answer = show();
    win32::testing::set_message_box_hook(std::move(previous));
    return left;
}

void close_all_windows() { win32::testing::destroy_all_windows(); }

ScriptedCursor::ScriptedCursor(std::vector<POINT> positions) : positions_(std::move(positions)) {
    // At least one position is needed: position() subtracts 1 from the size, which would wrap
    // round for an empty list.
    if (positions_.empty()) positions_.push_back(POINT{0, 0});
    previous_ = win32::set_cursor_service(this);
}
ScriptedCursor::~ScriptedCursor() { win32::set_cursor_service(previous_); }

int ScriptedCursor::reads() const {
    std::lock_guard lock(mutex_);
    return reads_;
}

POINT ScriptedCursor::position() {
    std::lock_guard lock(mutex_);
    // The last position repeats once the list is used up: with two positions, the reads give
    // entries 0, 1, 1 and so on.
    std::size_t at = std::min(static_cast<std::size_t>(reads_), positions_.size() - 1);
    ++reads_;
    return positions_[at];
}

}  // namespace testkit
