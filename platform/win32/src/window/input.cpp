// The host widget of every window: Qt events become queued messages with the
// Windows arguments; the paint event only shows the backing image. Also key
// and mouse state, the cursor, and the scroll bars of windows.
#include <QAbstractScrollArea>
#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QDropEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QThread>
#include <QUrl>
#include <QWheelEvent>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <mutex>

#include "window/wm_internal.h"

#include "win32/window_testing.h"

namespace win32::wm {
void remember_key_text(int vk, const QString& text);
void mdi_click(Window* w);

namespace {
// Guards g_keys, g_msg_keys and g_msg_keys_set. It is not recursive, so nothing that holds it may
// call live_key, set_key_down or sync_modifiers, which each take it themselves.
std::mutex g_key_mutex;
// One byte per virtual key: 0x80 while the key is held, 0x01 the toggle that flips with each new
// press.
KeyState g_keys{};       // now, from the events seen so far
KeyState g_msg_keys{};   // as of the input message retrieved last
// False until set_message_key_state has run once, and never reset after that. Until then
// program_keys falls back to g_keys even while input waits.
bool g_msg_keys_set = false;
// Widens a key byte to the API's form: 0x81 becomes 0x8001. The held bit lands in the sign bit of
// a SHORT, which is why callers test for a held key with "< 0".
SHORT key_state_of(BYTE k) { return static_cast<SHORT>(((k & 0x80) ? 0x8000 : 0) | (k & 1)); }
// Does not check vk, which indexes the array directly. Callers pass a fixed code, a code from
// vk_of, or one they have checked to be 1 to 255.
SHORT live_key(int vk) {
    std::lock_guard<std::mutex> lock(g_key_mutex);
    return key_state_of(g_keys[static_cast<std::size_t>(vk)]);
}
POINT g_cursor{0, 0};
// The time stamp of the window system's input event last turned into a message.
quint64 g_input_timestamp = 0;
// The cursor set last, even while it is hidden. ShowCursor applies it again when the count
// changes.
HCURSOR g_current_cursor = nullptr;
// Below zero the pointer is hidden. Hides and shows add up, so two hides need two shows.
int g_cursor_count = 0;

// The letter, digit and function key ranges run in the same order in both key sets, so an offset
// is enough: Qt::Key_C is two past Key_A and gives 'C'. A result of 0 means no entry here, and
// vk_of then tries the text of the event.
int vk_from_qt(int key) {
    if (key >= Qt::Key_A && key <= Qt::Key_Z) return 'A' + (key - Qt::Key_A);
    if (key >= Qt::Key_0 && key <= Qt::Key_9) return '0' + (key - Qt::Key_0);
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return VK_F1 + (key - Qt::Key_F1);
    switch (key) {
    case Qt::Key_Backspace: return VK_BACK;
    // Qt reports Shift+Tab as a key of its own. Both become VK_TAB, and the program tells the
    // direction by the state of VK_SHIFT.
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return VK_TAB;
    case Qt::Key_Return:
    case Qt::Key_Enter: return VK_RETURN;
    case Qt::Key_Shift: return VK_SHIFT;
    case Qt::Key_Control: return VK_CONTROL;
    case Qt::Key_Alt: return VK_MENU;
    case Qt::Key_Pause: return VK_PAUSE;
    case Qt::Key_CapsLock: return VK_CAPITAL;
    case Qt::Key_Escape: return VK_ESCAPE;
    case Qt::Key_Space: return VK_SPACE;
    case Qt::Key_PageUp: return VK_PRIOR;
    case Qt::Key_PageDown: return VK_NEXT;
    case Qt::Key_End: return VK_END;
    case Qt::Key_Home: return VK_HOME;
    case Qt::Key_Left: return VK_LEFT;
    case Qt::Key_Up: return VK_UP;
    case Qt::Key_Right: return VK_RIGHT;
    case Qt::Key_Down: return VK_DOWN;
    case Qt::Key_Insert: return VK_INSERT;
    case Qt::Key_Delete: return VK_DELETE;
    case Qt::Key_Help: return VK_HELP;
    case Qt::Key_Print: return VK_SNAPSHOT;
    case Qt::Key_NumLock: return VK_NUMLOCK;
    case Qt::Key_ScrollLock: return VK_SCROLL;
    case Qt::Key_Plus: return VK_ADD;
    case Qt::Key_Minus: return VK_SUBTRACT;
    case Qt::Key_Asterisk: return VK_MULTIPLY;
    case Qt::Key_Slash: return VK_DIVIDE;
    case Qt::Key_Period: return 0xBE;
    case Qt::Key_Comma: return 0xBC;
    default: return 0;
    }
}

// The way back from vk_from_qt, used when a key message is replayed into a Qt control. A code
// without an entry gives Key_unknown, never 0.
int qt_from_vk(int vk) {
    if (vk >= 'A' && vk <= 'Z') return Qt::Key_A + (vk - 'A');
    if (vk >= '0' && vk <= '9') return Qt::Key_0 + (vk - '0');
    if (vk >= VK_F1 && vk <= VK_F12) return Qt::Key_F1 + (vk - VK_F1);
    switch (vk) {
    case VK_BACK: return Qt::Key_Backspace;
    case VK_TAB: return Qt::Key_Tab;
    case VK_RETURN: return Qt::Key_Return;
    case VK_ESCAPE: return Qt::Key_Escape;
    case VK_SPACE: return Qt::Key_Space;
    case VK_PRIOR: return Qt::Key_PageUp;
    case VK_NEXT: return Qt::Key_PageDown;
    case VK_END: return Qt::Key_End;
    case VK_HOME: return Qt::Key_Home;
    case VK_LEFT: return Qt::Key_Left;
    case VK_UP: return Qt::Key_Up;
    case VK_RIGHT: return Qt::Key_Right;
    case VK_DOWN: return Qt::Key_Down;
    case VK_INSERT: return Qt::Key_Insert;
    case VK_DELETE: return Qt::Key_Delete;
    case VK_SHIFT: return Qt::Key_Shift;
    case VK_CONTROL: return Qt::Key_Control;
    case VK_MENU: return Qt::Key_Alt;
    default: return Qt::Key_unknown;
    }
}

// The modifiers of the input being handled, for the key replayed from it.
Qt::KeyboardModifiers current_modifiers() {
    Qt::KeyboardModifiers m;
    // GetKeyState rather than live_key: while later input waits it answers with the state
    // belonging to the message. Ctrl+C still counts as Ctrl+C when Ctrl has been released by the
    // time the message is handled.
    if (GetKeyState(VK_SHIFT) < 0) m |= Qt::ShiftModifier;
    if (GetKeyState(VK_CONTROL) < 0) m |= Qt::ControlModifier;
    if (GetKeyState(VK_MENU) < 0) m |= Qt::AltModifier;
    return m;
}

// Brings the three modifier keys in line with what Qt says of an event. A press or release that
// went to another program was not seen here, and without this the key would stay wrong until it is
// next used.
void sync_modifiers(Qt::KeyboardModifiers m) {
    std::lock_guard<std::mutex> lock(g_key_mutex);
    // Touches only the held bit, so the toggle survives: 0x01 becomes 0x81 when held and 0x01
    // again when not. It writes g_keys directly because the lock is already taken here.
    auto set = [](int vk, bool d) { g_keys[vk] = static_cast<BYTE>(d ? (g_keys[vk] | 0x80) : (g_keys[vk] & 0x7F)); };
    set(VK_SHIFT, m & Qt::ShiftModifier);
    set(VK_CONTROL, m & Qt::ControlModifier);
    set(VK_MENU, m & Qt::AltModifier);
}

// Null when no window has the capture or the one that had it is gone.
Window* capture_window() { return live(GetCapture()); }

// The key of a key event, 0 when it has none here.
int vk_of(const QKeyEvent* ke) {
    // The key code is tried first, since the text depends on the modifiers and may be empty.
    int vk = vk_from_qt(ke->key());
    if (!vk && !ke->text().isEmpty()) {
        // Virtual key codes of letters are the capitals, hence toUpper. A character outside ASCII
        // leaves 0, and translate_input then gives the event back to Qt.
        QChar c = ke->text().at(0).toUpper();
        if (c.unicode() < 128) vk = c.unicode();
    }
    return vk;
}

// The event's modifiers need not agree with the key the event is about. For a modifier key
// sync_modifiers could therefore take back what was just recorded, so its own press or release is
// written once more at the end and wins.
void note_key(int vk, bool down, Qt::KeyboardModifiers modifiers) {
    set_key_down(vk, down);
    sync_modifiers(modifiers);
    if (vk == VK_SHIFT || vk == VK_CONTROL || vk == VK_MENU) set_key_down(vk, down);
}

// Keys pressed and released in windows that are not the layer's (the help
// viewer, a file dialog, an open menu) count as well; a window or the
// program losing the keyboard forgets the keys held, whose release another
// window or program gets.
class KeyWatch final : public QObject {
public:
    using QObject::QObject;
    // Returns false in every case: the filter only watches, and the event goes on to its receiver.
    bool eventFilter(QObject* o, QEvent* e) override {
        switch (e->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease: {
            auto* w = qobject_cast<QWidget*>(o);
            // An application filter runs before the widget sees the event. If keys of a host were
            // recorded here too, translate_input would find the key already down and mark every
            // first press as a repeat.
            if (!w || dynamic_cast<HostWidget*>(w->window())) return false;  // its host tracks it
            auto* ke = static_cast<QKeyEvent*>(e);
            if (const int vk = vk_of(ke)) note_key(vk, e->type() == QEvent::KeyPress, ke->modifiers());
            return false;
        }
        case QEvent::WindowDeactivate:
            // Widgets inside the window can be told of the deactivation as well; only the window
            // itself is acted on.
            if (auto* w = qobject_cast<QWidget*>(o); w && w->isWindow()) forget_held_keys();
            return false;
        case QEvent::ApplicationDeactivate: forget_held_keys(); return false;
        default: return false;
        }
    }
};

// The key state the program sees now: that of the input message it is
// handling while later input waits, else the state now.
const KeyState& program_keys(bool pending) { return pending && g_msg_keys_set ? g_msg_keys : g_keys; }
}  // namespace

// Follows the parent links to the end. A window without a parent is its own top, and null gives
// null.
Window* top_of(Window* w) {
    while (w && w->parent) w = w->parent;
    return w;
}

void install_key_watch() { install_application_filter<KeyWatch>(); }

// Returns a copy made under the lock, so the caller holds a state that later events do not change.
KeyState live_key_state() {
    std::lock_guard<std::mutex> lock(g_key_mutex);
    return g_keys;
}

// The snapshot answers GetKeyState and GetKeyboardState for as long as queued_input_pending
// reports waiting input; otherwise they read the live state.
void set_message_key_state(const KeyState& keys) {
    std::lock_guard<std::mutex> lock(g_key_mutex);
    g_msg_keys = keys;
    g_msg_keys_set = true;
}

void set_key_down(int vk, bool down) {
    // 0 stands for "no key" in the functions above, and anything past 255 would index outside the
    // array.
    if (vk <= 0 || vk > 255) return;
    std::lock_guard<std::mutex> lock(g_key_mutex);
    BYTE& k = g_keys[static_cast<std::size_t>(vk)];
    // Flips the toggle only on the way from up to down, so auto-repeat leaves it alone. From 0x00:
    // press gives 0x81, a repeat keeps 0x81, release gives 0x01, the next press 0x80 and its
    // release 0x00.
    if (down && !(k & 0x80)) k ^= 0x01;
    k = static_cast<BYTE>(down ? (k | 0x80) : (k & 0x7F));
}

void forget_held_keys() {
    std::lock_guard<std::mutex> lock(g_key_mutex);
    // Both states are cleared; otherwise a program still working through queued input would go on
    // seeing the key held. The mouse buttons are left out because each mouse event sets them
    // afresh from Qt's button mask.
    for (KeyState* keys : {&g_keys, &g_msg_keys})
        for (std::size_t vk = 0; vk < keys->size(); ++vk)
            if (vk != VK_LBUTTON && vk != VK_RBUTTON && vk != VK_MBUTTON) (*keys)[vk] &= 0x7F;  // toggles stay
}

// The buttons live in the key array under their virtual key codes, so GetKeyState,
// GetAsyncKeyState and mouse_key_flags all read them from one place.
void set_mouse_buttons(bool left, bool right, bool middle) {
    set_key_down(VK_LBUTTON, left);
    set_key_down(VK_RBUTTON, right);
    set_key_down(VK_MBUTTON, middle);
}

// Reads the live state, not that of the message in hand: it is called while a message is being
// made, and the flags then travel with that message.
WPARAM mouse_key_flags() {
    WPARAM f = 0;
    if (live_key(VK_LBUTTON) < 0) f |= MK_LBUTTON;
    if (live_key(VK_RBUTTON) < 0) f |= MK_RBUTTON;
    if (live_key(VK_MBUTTON) < 0) f |= MK_MBUTTON;
    if (live_key(VK_SHIFT) < 0) f |= MK_SHIFT;
    if (live_key(VK_CONTROL) < 0) f |= MK_CONTROL;
    return f;
}

void set_cursor_pos(POINT p) { g_cursor = p; }
POINT cursor_pos() { return g_cursor; }

// The window system's pointer can be asked where it is now only under a real
// display, from the thread that runs the windows.
static bool pointer_readable() {
    QCoreApplication* app = QCoreApplication::instance();
    // Without an application the cast of null gives null and the test stops there, so
    // app->thread() is not reached. A plain QCoreApplication has no pointer and fails the cast
    // too.
    return qobject_cast<QGuiApplication*>(app) && !headless() && QThread::currentThread() == app->thread();
}

POINT live_cursor_pos() {
    if (pointer_readable()) {
        const QPoint q = QCursor::pos();
        // Storing the position lets a caller that may not ask Qt, such as another thread, get the
        // last place seen.
        set_cursor_pos({q.x(), q.y()});
    }
    return g_cursor;
}

namespace {
// Kept as a handle because the window may be destroyed while the mouse is over it; live() then
// gives null and no leave message is sent.
HWND g_mouse_over = nullptr;  // the window whose client area the mouse is over
}  // namespace

// Called with the window now under the mouse, or null for none of ours. Staying in the same window
// does nothing. A wish for WM_MOUSELEAVE is used up by the one message posted here, so the program
// has to ask again with TrackMouseEvent.
void mouse_now_over(Window* over) {
    HWND now = over ? over->hwnd : nullptr;
    if (now == g_mouse_over) return;
    Window* left = live(g_mouse_over);
    g_mouse_over = now;
    if (left && left->track_leave) {
        left->track_leave = false;
        post_input(left->hwnd, WM_MOUSELEAVE, 0, 0);
    }
}

// A disabled ancestor blocks everything below it, so the whole chain is walked. Null counts as not
// blocked.
bool input_blocked(const Window* w) {
    for (const Window* x = w; x; x = x->parent)
        if (x->style & WS_DISABLED) return true;
    return false;
}

// Makes a move message without a Qt event, for when the pointer rests and the windows under it
// change. The capture window comes before the window at that point.
void post_mouse_move_under_cursor() {
    const POINT s = live_cursor_pos();
    HWND h = GetCapture();
    if (!h) h = WindowFromPoint(s);
    Window* w = live(h);
    if (!w || input_blocked(w)) return;
    const QPoint c = QPoint(s.x, s.y) - client_origin_screen(w);
    // Without capture only the client area counts, and a pointer over the frame gets no message.
    // With capture the position may lie outside, even below zero: cast to WORD, -5 is 0xFFFB,
    // which GET_X_LPARAM reads back as -5.
    if (!GetCapture() && (c.x() < 0 || c.y() < 0 || c.x() >= w->image.width() || c.y() >= w->image.height())) return;
    post_input(h, WM_MOUSEMOVE, mouse_key_flags(), MAKELPARAM(static_cast<WORD>(c.x()), static_cast<WORD>(c.y())));
}

// The control inside the host when there is one, otherwise the host itself, which then shows the
// backing image.
QWidget* content_widget(Window* w) {
    if (!w || !w->host) return nullptr;
    return w->host->inner ? w->host->inner : w->host;
}

// ---- Qt events to messages -------------------------------------------------------------------
bool translate_input(Window* w, QEvent* e, QPoint client_pos, bool) {
    // Reached from HostWidget::event for the host itself and from eventFilter for the control
    // inside it. True means the event is used up and Qt must not act on it; the control gets its
    // share later, when replay_to_inner turns the message back into a Qt event.
    if (!w || !w->alive) return false;
    // Disabled windows (and everything inside a disabled top-level window) get no input.
    if (input_blocked(w)) return true;
    // client_pos may lie outside the client area, over the frame or beyond the window while a
    // button is held. The screen position follows from it and not from the event, so both agree.
    QPoint screen = client_origin_screen(w) + client_pos;
    // Kept so that a mouse event replayed later carries the time of the real one and not that of
    // the replay.
    if (e->isInputEvent()) g_input_timestamp = static_cast<QInputEvent*>(e)->timestamp();
    switch (e->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove: {
        auto* me = static_cast<QMouseEvent*>(e);
        // Keys, buttons and cursor position are brought up to date before anything is sent,
        // because the window procedures called below may ask for them.
        sync_modifiers(me->modifiers());
        Qt::MouseButtons b = me->buttons();
        set_mouse_buttons(b & Qt::LeftButton, b & Qt::RightButton, b & Qt::MiddleButton);
        set_cursor_pos({screen.x(), screen.y()});
        // Judged by the window the event arrived at, not by the one with the capture. While a
        // button is held Qt keeps sending moves to the widget that was pressed, so the position
        // can be outside it.
        const bool over = client_pos.x() >= 0 && client_pos.y() >= 0 && client_pos.x() < w->image.width() &&
                          client_pos.y() < w->image.height();
        mouse_now_over(over ? w : nullptr);
        if (!w->alive) return true;
        Window* t = capture_window();
        QPoint pos = client_pos;
        // Goes by way of the screen. With w's client origin at (100,50) and t's at (300,50), a
        // client position of (10,5) is (110,55) on the screen and (-190,5) in t.
        if (t && t != w) pos = screen - client_origin_screen(t);
        if (!t) t = w;
        // From here on the handle is what counts. SetActiveWindow and SendMessage run program code
        // that may destroy the window, so live(h) is asked again after each before the window is
        // used.
        HWND h = t->hwnd;
        bool inside = pos.x() >= 0 && pos.y() >= 0 && pos.x() < t->image.width() && pos.y() < t->image.height();
        UINT msg = 0;
        Qt::MouseButton btn = me->button();
        // A class without CS_DBLCLKS hears the second press of a double click as an ordinary
        // button-down.
        bool dbl_ok = t->cls && (t->cls->style & CS_DBLCLKS);
        if (e->type() == QEvent::MouseMove) msg = WM_MOUSEMOVE;
        else if (e->type() == QEvent::MouseButtonPress || (e->type() == QEvent::MouseButtonDblClick && !dbl_ok))
            msg = btn == Qt::LeftButton ? WM_LBUTTONDOWN : btn == Qt::RightButton ? WM_RBUTTONDOWN : WM_MBUTTONDOWN;
        else if (e->type() == QEvent::MouseButtonDblClick)
            msg = btn == Qt::LeftButton ? WM_LBUTTONDBLCLK : btn == Qt::RightButton ? WM_RBUTTONDBLCLK : WM_MBUTTONDBLCLK;
        else
            msg = btn == Qt::LeftButton ? WM_LBUTTONUP : btn == Qt::RightButton ? WM_RBUTTONUP : WM_MBUTTONUP;
        // Activation happens here, before the press is posted, so the window is already active
        // when the program handles the click.
        if (msg == WM_LBUTTONDOWN || msg == WM_RBUTTONDOWN || msg == WM_MBUTTONDOWN) {
            Window* top = top_of(t);
            if (top && GetActiveWindow() != top->hwnd) SetActiveWindow(top->hwnd);
            if (live(h)) mdi_click(live(h));
        }
        if (!live(h)) return true;
        // Outside the client area the press or move belongs to the frame. With capture there are
        // no frame messages: the window gets client messages wherever the pointer is.
        if (!inside && !GetCapture()) {
            LRESULT ht = SendMessage(h, WM_NCHITTEST, 0, MAKELPARAM(static_cast<WORD>(screen.x()), static_cast<WORD>(screen.y())));
            // The frame hears double clicks whatever the class's style.
            if (e->type() == QEvent::MouseButtonDblClick && btn == Qt::LeftButton) msg = WM_LBUTTONDBLCLK;
            // The frame messages stand in the same order as the client ones, so the distance from
            // the move message carries over: WM_LBUTTONDOWN is one past WM_MOUSEMOVE and becomes
            // WM_NCLBUTTONDOWN, one past WM_NCMOUSEMOVE.
            UINT nc = msg == WM_MOUSEMOVE ? WM_NCMOUSEMOVE : msg - WM_MOUSEMOVE + WM_NCMOUSEMOVE;
            if (msg != WM_MOUSEMOVE && msg != WM_LBUTTONDOWN && msg != WM_LBUTTONUP && msg != WM_RBUTTONDOWN &&
                msg != WM_RBUTTONUP && msg != WM_LBUTTONDBLCLK)
                return true;
            // The cursor of the frame part under the pointer (the size cursors over a sizing border).
            if (msg == WM_MOUSEMOVE || msg == WM_LBUTTONDOWN || msg == WM_RBUTTONDOWN)
                SendMessage(h, WM_SETCURSOR, reinterpret_cast<WPARAM>(h),
                            MAKELPARAM(static_cast<WORD>(ht), static_cast<WORD>(msg)));
            if (!live(h)) return true;
            // Frame messages carry the hit code in wParam and the position in screen coordinates,
            // unlike the client messages below, which carry key flags and client coordinates.
            post_input(h, nc, static_cast<WPARAM>(ht),
                       MAKELPARAM(static_cast<WORD>(screen.x()), static_cast<WORD>(screen.y())));
            return true;
        }
        if (msg == WM_MOUSEMOVE || msg == WM_LBUTTONDOWN || msg == WM_RBUTTONDOWN)
            SendMessage(h, WM_SETCURSOR, reinterpret_cast<WPARAM>(h), MAKELPARAM(HTCLIENT, static_cast<WORD>(msg)));
        if (!live(h)) return true;
        // pos is relative to the window that gets the message, so under capture it can be negative
        // or larger than the client area.
        post_input(h, msg, mouse_key_flags(), MAKELPARAM(static_cast<WORD>(pos.x()), static_cast<WORD>(pos.y())));
        return true;
    }
    case QEvent::Wheel: {
        auto* we = static_cast<QWheelEvent*>(e);
        sync_modifiers(we->modifiers());
        set_cursor_pos({screen.x(), screen.y()});
        // Wheel messages carry the screen position, not the client one. The key flags fill the low
        // word of wParam and the turn the high word as a signed value: -120 is 0xFF88. An event
        // that moves both ways posts two messages.
        const LPARAM at = MAKELPARAM(static_cast<WORD>(screen.x()), static_cast<WORD>(screen.y()));
        const WPARAM keys = mouse_key_flags();
        // Qt counts a turn to the left as positive, the platform one to the right.
        if (const int down = we->angleDelta().y())
            post_input(w->hwnd, WM_MOUSEWHEEL, MAKEWPARAM(static_cast<WORD>(keys), static_cast<WORD>(down)), at);
        if (const int across = -we->angleDelta().x())
            post_input(w->hwnd, WM_MOUSEHWHEEL, MAKEWPARAM(static_cast<WORD>(keys), static_cast<WORD>(across)), at);
        return true;
    }
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        auto* ke = static_cast<QKeyEvent*>(e);
        const int vk = vk_of(ke);
        // A key with no code cannot be put into a message; false lets Qt go on with the event.
        if (!vk) return false;
        bool down = e->type() == QEvent::KeyPress;
        // Has to be read before note_key, which marks the key as down.
        bool was_down = live_key(vk) < 0;
        note_key(vk, down, ke->modifiers());
        Window* t = live(GetFocus());
        // Keys go to the window holding the layer's focus, wherever Qt delivered them, but only
        // within the same top-level window. Otherwise the window that got the event takes them.
        if (!t || top_of(t) != top_of(w)) t = w;
        // A key pressed with Alt held makes the WM_SYSKEY messages. Alt itself does not count as
        // held for its own event.
        bool alt = (ke->modifiers() & Qt::AltModifier) && vk != VK_MENU;
        if (alt && vk == VK_MENU) alt = false;
        UINT msg = down ? (alt ? WM_SYSKEYDOWN : WM_KEYDOWN) : (alt ? WM_SYSKEYUP : WM_KEYUP);
        // The message has room for the key code only, so the text Qt worked out for the press is
        // handed over separately, before the message is posted.
        if (down) remember_key_text(vk, ke->text());
        // The low word is the repeat count, bit 29 Alt held, bit 30 the key was down before, bit
        // 31 a release. A first press gives 0x00000001, a repeat 0x40000001, a release 0xC0000001
        // and a first press with Alt 0x20000001.
        LPARAM lp = 1 | (ke->isAutoRepeat() || (down && was_down) ? (1 << 30) : 0) |
                    (down ? 0 : static_cast<LPARAM>(3u << 30)) | (alt ? (1 << 29) : 0);
        post_input(t->hwnd, msg, static_cast<WPARAM>(vk), lp);
        return true;
    }
    default: return false;
    }
}

bool replay_to_inner(Window* w, UINT msg, WPARAM wp, LPARAM lp) {
    // False means the message was not used here: there is no Qt control inside, or it is a kind
    // this function does not replay.
    if (!w || !w->host || !w->host->inner) return false;
    HostWidget* host = w->host;
    QWidget* inner = host->inner;
    QPointer<QWidget> guard(inner);
    // While the flag is set, eventFilter lets events through to the control and HostWidget::event
    // ends the ones the control passes up. Without it a replayed event would become a message
    // again and go round for ever. The old value is put back, so a replay within a replay does not
    // clear the flag too early.
    struct Flag {
        HostWidget* h;
        bool old;
        Flag(HostWidget* x) : h(x), old(x->replaying) { h->replaying = true; }
        ~Flag() { h->replaying = old; }
    };
    if (msg >= WM_MOUSEFIRST && msg <= WM_MBUTTONDBLCLK) {
        // The message's client coordinates serve as the inner widget's own, since relayout puts
        // that widget at the client origin.
        QPoint pos(GET_X_LPARAM(lp), GET_Y_LPARAM(lp));
        // The control may be built of several widgets, as an editable combo box is with its edit
        // line. The deepest one at the point gets the event, in its own coordinates.
        QWidget* target = inner->childAt(pos);
        if (!target) target = inner;
        QPoint local = target == inner ? pos : target->mapFrom(inner, pos);
        QPoint global = inner->mapToGlobal(pos);
        QEvent::Type type = QEvent::MouseMove;
        Qt::MouseButton button = Qt::NoButton;
        switch (msg) {
        case WM_LBUTTONDOWN: type = QEvent::MouseButtonPress; button = Qt::LeftButton; break;
        case WM_LBUTTONUP: type = QEvent::MouseButtonRelease; button = Qt::LeftButton; break;
        case WM_LBUTTONDBLCLK: type = QEvent::MouseButtonDblClick; button = Qt::LeftButton; break;
        case WM_RBUTTONDOWN: type = QEvent::MouseButtonPress; button = Qt::RightButton; break;
        case WM_RBUTTONUP: type = QEvent::MouseButtonRelease; button = Qt::RightButton; break;
        case WM_RBUTTONDBLCLK: type = QEvent::MouseButtonDblClick; button = Qt::RightButton; break;
        case WM_MOUSEMOVE: break;
        default: return false;
        }
        Qt::MouseButtons buttons;
        if (wp & MK_LBUTTON) buttons |= Qt::LeftButton;
        if (wp & MK_RBUTTON) buttons |= Qt::RightButton;
        // Qt counts the button of a press among those held and leaves it out on release, so the
        // mask is corrected whatever the flags in wParam say.
        if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) buttons |= button;
        if (type == QEvent::MouseButtonRelease) buttons &= ~Qt::MouseButtons(button);
        Qt::KeyboardModifiers mods;
        if (wp & MK_SHIFT) mods |= Qt::ShiftModifier;
        if (wp & MK_CONTROL) mods |= Qt::ControlModifier;
        QMouseEvent ev(type, QPointF(local), QPointF(global), button, buttons, mods);
        ev.setTimestamp(g_input_timestamp);
        Flag f(host);
        QCoreApplication::sendEvent(target, &ev);
        return true;
    }
    if (msg == WM_KEYDOWN || msg == WM_KEYUP || msg == WM_CHAR) {
        QWidget* target = inner->focusWidget() ? inner->focusWidget() : inner;
        // The focus widget is used only if it really lies inside the control; otherwise the
        // control itself gets the key.
        if (target != inner && !inner->isAncestorOf(target)) target = inner;
        if (msg == WM_CHAR) {
            if (wp < 32 || wp == 127) return true;  // control characters come as WM_KEYDOWN
            QString text = QString::fromUcs4(reinterpret_cast<const char32_t*>(&wp), 1);
            char32_t cp = static_cast<char32_t>(wp);
            text = QString::fromUcs4(&cp, 1);
            // The text already has the effect of Shift in it, so the modifier is dropped. The key
            // is unknown because the control should act on the text alone.
            QKeyEvent ev(QEvent::KeyPress, Qt::Key_unknown, current_modifiers() & ~Qt::ShiftModifier, text);
            Flag f(host);
            QCoreApplication::sendEvent(target, &ev);
            return true;
        }
        int key = qt_from_vk(static_cast<int>(wp));
        bool printable = (wp >= 'A' && wp <= 'Z') || (wp >= '0' && wp <= '9') || wp == VK_SPACE;
        Qt::KeyboardModifiers mods = current_modifiers();
        // Plain characters arrive as WM_CHAR; only shortcuts are replayed here.
        if (printable && !(mods & (Qt::ControlModifier | Qt::AltModifier))) return true;
        // The event has no text, so a key without a Qt counterpart types nothing here; its
        // character comes with WM_CHAR.
        QKeyEvent ev(msg == WM_KEYUP ? QEvent::KeyRelease : QEvent::KeyPress, key, mods);
        Flag f(host);
        QCoreApplication::sendEvent(target, &ev);
        return true;
    }
    return false;
}

// Covers the widgets that exist now. Those a control creates later are caught by the ChildAdded
// case of eventFilter. Qt does not install the same filter twice on an object, so overlapping
// calls do no harm.
static void install_filter_tree(QWidget* root, QObject* filter) {
    root->installEventFilter(filter);
    for (QWidget* c : root->findChildren<QWidget*>()) c->installEventFilter(filter);
}

// Needs w->host to exist. The filters go on before the control is shown, so its first input
// already passes through the host. Changing the parent hides a widget, hence the show(), and
// relayout gives it its place in the client area.
void install_inner(Window* w, QWidget* inner) {
    HostWidget* host = w->host;
    host->inner = inner;
    inner->setParent(host);
    install_filter_tree(inner, host);
    inner->setFocusPolicy(Qt::ClickFocus);
    inner->show();
    relayout(w);
}

// ---- host widget -------------------------------------------------------------------------------
namespace {
// Where a mouse or wheel event points, in the coordinates of its widget.
QPoint pointer_pos(QEvent* e) {
    // The casts depend on the type, so only mouse and wheel events may be passed in.
    QPointF p = e->type() == QEvent::Wheel ? static_cast<QWheelEvent*>(e)->position()
                                           : static_cast<QMouseEvent*>(e)->position();
    return p.toPoint();
}

// Takes off the frame at the left and top. With margins of 4 and 23 the host point (10,10) becomes
// (6,-13), which translate_input sees as outside the client area.
QPoint host_to_client(const Window* w, QPoint in_host) {
    QMargins m = client_margins(w);
    return in_host - QPoint(m.left(), m.top());
}
}  // namespace

QRect caption_rect(const Window* w) {
    // WS_CAPTION is made of two style bits, and a window with only one of them has a border but no
    // caption, so both are compared. An empty result contains no point, which lets callers test
    // hits without asking first.
    if (!w->is_child() || (w->style & WS_CAPTION) != WS_CAPTION) return {};
    const QMargins nc = nonclient_margins(w->style, w->ex_style, false, false);
    const int width = w->rect.right - w->rect.left;
    // The frame is as thick at the top as at the left, and what remains of the top margin is the
    // bar. Left and right 4, top 23 and a width of 200 give a bar at (4,4) of 192 by 19.
    return QRect(nc.left(), nc.left(), width - nc.left() - nc.right(), nc.top() - nc.left());
}

QRect close_box_rect(const Window* w) {
    if (!is_mdi_child(w) || !(w->style & WS_SYSMENU)) return {};
    const QRect cap = caption_rect(w);
    const int h = cap.height() - 4, bw = h + 2;  // a button two pixels inside the bar
    // A bar too low or too narrow has no box; caption_mouse then finds no hit and paintEvent draws
    // none.
    if (h <= 0 || cap.width() < bw + 4) return {};
    // In a bar at (4,4) of 192 by 19 the box is 17 by 15 at (177,6). It ends at x 193 and the bar
    // at 195, which leaves two pixels as at the top.
    return QRect(cap.right() - 1 - bw, cap.top() + 2, bw, h);
}

void draw_frame_button(QPainter& p, const QRect& box, FrameButton kind) {
    // A raised button of the button face, its sign in the button text colour.
    p.save();
    p.fillRect(box, qcolor(GetSysColor(COLOR_BTNFACE)));
    p.setPen(qcolor(GetSysColor(COLOR_BTNHIGHLIGHT)));
    p.drawLine(box.topLeft(), box.topRight());
    p.drawLine(box.topLeft(), box.bottomLeft());
    p.setPen(qcolor(GetSysColor(COLOR_BTNSHADOW)));
    p.drawLine(box.bottomLeft(), box.bottomRight());
    p.drawLine(box.topRight(), box.bottomRight());
    const QColor sign = qcolor(GetSysColor(COLOR_BTNTEXT));
    // The room for the sign: a box of 17 by 15 leaves a square of 9 by 9.
    const QRect in = box.adjusted(4, 3, -4, -3);
    switch (kind) {
    case FrameButton::close:
        p.setPen(QPen(sign, 1.5));
        p.drawLine(in.topLeft(), in.bottomRight());
        p.drawLine(in.bottomLeft(), in.topRight());
        break;
    case FrameButton::minimize:
        // A bar along the bottom.
        p.fillRect(QRect(in.left(), in.bottom() - 1, std::min(in.width(), 6), 2), sign);
        break;
    case FrameButton::restore: {
        // Two windows, the front one lower left, each with a thick top edge.
        const int s = std::max(4, std::min(in.width(), in.height()) - 3);
        // The back window ends at the right and top edges of the room, the front one at the left
        // and bottom edges, so they overlap in the middle.
        const QRect back(in.right() - s + 1, in.top(), s, s), front(in.left(), in.bottom() - s + 1, s, s);
        p.setPen(sign);
        auto window = [&](const QRect& r) {
            // With a thin pen drawRect covers one pixel more than the size given, so the rectangle
            // is made one smaller to stay inside.
            p.drawRect(r.adjusted(0, 0, -1, -1));
            p.drawLine(r.left(), r.top() + 1, r.right(), r.top() + 1);
        };
        window(back);
        // Covers the lines of the back window where the front one lies over them.
        p.fillRect(front, qcolor(GetSysColor(COLOR_BTNFACE)));
        window(front);
        break;
    }
    }
    p.restore();
}

LRESULT sizing_border_hit(const Window* w, QPoint p) {
    // p counts from the outer corner of the window, not from the client area. A minimized or
    // maximized child has no border to size by.
    if (!is_mdi_child(w) || !(w->style & WS_THICKFRAME) || w->minimized || w->maximized) return HTNOWHERE;
    const int width = w->rect.right - w->rect.left, height = w->rect.bottom - w->rect.top;
    if (p.x() < 0 || p.y() < 0 || p.x() >= width || p.y() >= height) return HTNOWHERE;
    const int b = GetSystemMetrics(SM_CXFRAME);
    // With a width of 200, a border of 4 and a caption height of 19, the point (10,2) lies on the
    // top edge. Being within 19 of the left corner it gives column 0, row 0 and so HTTOPLEFT,
    // while (100,2) gives column 1 and HTTOP.
    const bool left = p.x() < b, right = p.x() >= width - b, top = p.y() < b, bottom = p.y() >= height - b;
    if (!left && !right && !top && !bottom) return HTNOWHERE;
    // Along an edge, its first stretch from a corner sizes both ways.
    const int across = top || bottom ? GetSystemMetrics(SM_CYCAPTION) : b;
    const int down = left || right ? GetSystemMetrics(SM_CYCAPTION) : b;
    const int col = p.x() < across ? 0 : p.x() >= width - across ? 2 : 1;
    const int row = p.y() < down ? 0 : p.y() >= height - down ? 2 : 1;
    static constexpr LRESULT codes[3][3] = {{HTTOPLEFT, HTTOP, HTTOPRIGHT},
                                            {HTLEFT, HTNOWHERE, HTRIGHT},
                                            {HTBOTTOMLEFT, HTBOTTOM, HTBOTTOMRIGHT}};
    return codes[row][col];
}

namespace {
// The edges of a window a drag by this part of its frame moves: all four
// by the caption.
struct DraggedEdges {
    bool left, top, right, bottom;
};
// A code that names no movable part gives no edges, and dragged_rect then returns the rectangle
// unchanged.
DraggedEdges dragged_edges(LRESULT hit) {
    switch (hit) {
    case HTCAPTION: return {true, true, true, true};
    case HTLEFT: return {true, false, false, false};
    case HTRIGHT: return {false, false, true, false};
    case HTTOP: return {false, true, false, false};
    case HTBOTTOM: return {false, false, false, true};
    case HTTOPLEFT: return {true, true, false, false};
    case HTTOPRIGHT: return {false, true, true, false};
    case HTBOTTOMLEFT: return {true, false, false, true};
    case HTBOTTOMRIGHT: return {false, false, true, true};
    default: return {false, false, false, false};
    }
}

// The rectangle a drag of the frame by `by` makes of the window's rectangle
// `from`, inside a parent client area of size `area`: the caption moves the
// whole window, which stays inside; a border or corner moves the edges it
// lies on, each kept inside (or where it was, when it was outside) and
// the size between the track sizes `min` and `max`.
RECT dragged_rect(const RECT& from, QPoint by, LRESULT hit, QSize area, QSize min, QSize max) {
    const DraggedEdges e = dragged_edges(hit);
    const int l = from.left, t = from.top, r = from.right, b = from.bottom;
    // Only the caption moves left and right together, so this is the move of the whole window with
    // its size kept.
    if (e.left && e.right) {
        // A window 200 wide in an area of 500 may stand at 0 to 300. The inner max keeps the upper
        // bound from falling below 0 when the window is wider than the area; std::clamp needs its
        // bounds in order.
        const int x = std::clamp(l + by.x(), 0, std::max(0, area.width() - (r - l)));
        const int y = std::clamp(t + by.y(), 0, std::max(0, area.height() - (b - t)));
        return RECT{x, y, x + (r - l), y + (b - t)};
    }
    // Held by the limit first, then by the size (a window smaller than the
    // minimum grows to it).
    RECT out = from;
    // With left 50, right 250 and a minimum width of 100, a drag by -80 gives -30, held at 0; a
    // drag by 180 gives 230, held at 150. A left edge already at -20 may stay there, since the
    // limit is then -20. The minimum is applied last and wins.
    if (e.left) out.left = std::min(std::max(l + by.x(), std::max(std::min(0, l), r - max.width())), r - min.width());
    if (e.top) out.top = std::min(std::max(t + by.y(), std::max(std::min(0, t), b - max.height())), b - min.height());
    // The mirror of the left edge: with right 450 in an area of 500, a drag by 100 is held at 500.
    // An edge that was already beyond the area may stay where it was.
    if (e.right)
        out.right =
            std::max(std::min(r + by.x(), std::min(std::max(area.width(), r), l + max.width())), l + min.width());
    if (e.bottom)
        out.bottom =
            std::max(std::min(b + by.y(), std::min(std::max(area.height(), b), t + max.height())), t + min.height());
    return out;
}

// The track sizes of a sizing drag: what WM_GETMINMAXINFO answers, from
// the system's; never smaller than the frame and caption.
void track_sizes(Window* w, QSize* min, QSize* max) {
    MINMAXINFO mmi{};
    const int big = 0x7FFF;
    mmi.ptMaxSize = {w->parent ? w->parent->image.width() : big, w->parent ? w->parent->image.height() : big};
    mmi.ptMinTrackSize = {GetSystemMetrics(SM_CXMINTRACK), GetSystemMetrics(SM_CYMINTRACK)};
    mmi.ptMaxTrackSize = {big, big};
    // The fields above are filled first because the window procedure changes only those it cares
    // about. This runs program code, which may destroy the window.
    call_proc(w, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
    // The frame and caption set the floor for the minimum, and the maximum is then raised to at
    // least the minimum, so the two limits used by dragged_rect cannot cross.
    const QMargins nc = nonclient_margins(w->style, w->ex_style, false, false);
    *min = QSize(std::max<int>(mmi.ptMinTrackSize.x, nc.left() + nc.right()),
                 std::max<int>(mmi.ptMinTrackSize.y, nc.top() + nc.bottom()));
    *max = min->expandedTo(QSize(mmi.ptMaxTrackSize.x, mmi.ptMaxTrackSize.y));
}

// Left presses on the frame of an MDI child: dragging its caption moves the
// window inside its client, dragging a border or corner of a sizing frame
// sizes it, a click on the close box closes it. True when the event is
// taken; a press itself still goes on as a message, activating the child.
bool caption_mouse(HostWidget* host, QMouseEvent* e) {
    Window* w = host->win;
    using Press = HostWidget::CaptionPress;
    // In host coordinates, frame included, as caption_rect, close_box_rect and sizing_border_hit
    // expect.
    const QPoint pos = e->position().toPoint();
    if (host->caption_press != Press::none && !(e->buttons() & Qt::LeftButton) &&
        e->type() != QEvent::MouseButtonRelease)
        host->caption_press = Press::none;  // its release went elsewhere
    // Once a press on the frame is being followed, its moves and release do not reach
    // translate_input. The button state and the cursor position are therefore kept up to date
    // here.
    if (host->caption_press != Press::none) {
        Qt::MouseButtons b = e->buttons();
        set_mouse_buttons(b & Qt::LeftButton, b & Qt::RightButton, b & Qt::MiddleButton);
        const QPoint screen = client_origin_screen(w) + host_to_client(w, pos);
        set_cursor_pos({screen.x(), screen.y()});
        if (e->type() == QEvent::MouseMove && host->caption_press == Press::drag && w->parent) {
            // The distance is measured on the screen, because the widget moves under the pointer
            // and positions within it would shift as well. Every step starts again from the
            // rectangle at the press, so a window held at a limit falls back in step with the
            // pointer.
            const RECT to = dragged_rect(host->press_rect, e->globalPosition().toPoint() - host->press_global,
                                         host->press_hit, w->parent->image.size(), host->press_min, host->press_max);
            const RECT& now = w->rect;
            const bool moved = to.left != now.left || to.top != now.top;
            const bool sized = to.right - to.left != now.right - now.left || to.bottom - to.top != now.bottom - now.top;
            // A move that changes nothing, as when the window is held at a limit, makes no call.
            if (moved || sized)
                SetWindowPos(w->hwnd, nullptr, to.left, to.top, to.right - to.left, to.bottom - to.top,
                             SWP_NOZORDER | SWP_NOACTIVATE | (moved ? 0 : SWP_NOMOVE) | (sized ? 0 : SWP_NOSIZE));
        } else if (e->type() == QEvent::MouseButtonRelease && e->button() == Qt::LeftButton) {
            // The window closes only if the button is let go over the box as well, so sliding off
            // it cancels. The command is posted, which leaves the decision to the window
            // procedure.
            if (host->caption_press == Press::close && close_box_rect(w).contains(pos))
                PostMessage(w->hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
            host->caption_press = Press::none;
        }
        return true;
    }
    // False hands the event on to translate_input, which makes ordinary messages of it.
    if (e->button() != Qt::LeftButton || !is_mdi_child(w) || input_blocked(w)) return false;
    if (e->type() == QEvent::MouseButtonPress) {
        // The close box is tried first, then the border, then the caption, so where border and
        // caption meet the border wins.
        const LRESULT border = sizing_border_hit(w, pos);
        if (close_box_rect(w).contains(pos)) {
            host->caption_press = Press::close;
        } else if (border != HTNOWHERE || caption_rect(w).contains(pos)) {
            if (border != HTNOWHERE) {
                // track_sizes calls the window procedure, so the handle is kept to see afterwards
                // whether the window is still there.
                const HWND h = w->hwnd;
                QSize min, max;
                track_sizes(w, &min, &max);
                if (!live(h)) return true;
                host->press_min = min;
                host->press_max = max;
            }
            // For a caption drag press_min and press_max may be left over from an earlier one;
            // dragged_rect does not look at them when the whole window moves.
            host->caption_press = Press::drag;
            host->press_hit = border != HTNOWHERE ? border : HTCAPTION;
            host->press_global = e->globalPosition().toPoint();
            host->press_rect = w->rect;
        }
    } else if (e->type() == QEvent::MouseButtonDblClick && caption_rect(w).contains(pos)) {
        host->caption_press = Press::dblclick;  // its release stays with the caption
    }
    return false;
}
}  // namespace

HostWidget::HostWidget(Window* w, QWidget* parent) : QWidget(parent), win(w) {
    // Without tracking Qt reports moves only while a button is held, and the program would miss
    // WM_MOUSEMOVE.
    setMouseTracking(true);
    // Qt no longer clears the background before a paint, so paintEvent has to cover what it shows.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // The host does not take Qt's focus; which window gets the keys is decided by GetFocus in
    // translate_input.
    setFocusPolicy(Qt::NoFocus);
    setAcceptDrops(true);
}

bool HostWidget::eventFilter(QObject* o, QEvent* e) {
    // False lets the control have the event. That is right for replayed events, which have already
    // been through the queue, and when the host has no window.
    if (!win || replaying) return false;
    // The window's own scroll bars work as Qt's, but for the wheel.
    if (o == vbar || o == hbar) {
        if (e->type() != QEvent::Wheel) return false;
        const QPoint at = static_cast<QWidget*>(o)->mapTo(this, pointer_pos(e));
        return translate_input(win, e, host_to_client(win, at), true);
    }
    // A control's own popup (a combo box's list) is a window of its own: Qt
    // serves it as it is.
    if (auto* ow = qobject_cast<QWidget*>(o); ow && ow->window() != window()) return false;
    switch (e->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel: {
        auto* w = qobject_cast<QWidget*>(o);
        if (!w) return false;
        return translate_input(win, e, host_to_client(win, w->mapTo(this, pointer_pos(e))), true);
    }
    case QEvent::KeyPress:
    // The position plays no part in key events, so an empty point is passed.
    case QEvent::KeyRelease: return translate_input(win, e, QPoint(), true);
    case QEvent::ToolTip: {
        auto* w = qobject_cast<QWidget*>(o);
        if (!w) return false;
        auto* he = static_cast<QHelpEvent*>(e);
        return tooltip_event(win, host_to_client(win, w->mapTo(this, he->pos())), he->globalPos());
    }
    case QEvent::Paint:
        // The colours are settled just before the control paints itself; false then lets it do so.
        control_colors(win, o, e);
        return false;
    case QEvent::ChildAdded: {
        auto* ce = static_cast<QChildEvent*>(e);
        // Controls build parts of themselves later on. Without this, input to such a part would go
        // straight to Qt and not through the message queue.
        if (auto* cw = qobject_cast<QWidget*>(ce->child())) install_filter_tree(cw, this);
        return false;
    }
    default: return false;
    }
}

bool HostWidget::event(QEvent* e) {
    if (!win) return QWidget::event(e);
    Window* w = win;
    switch (e->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel: {
        if (replaying) {
            // A replayed event the Qt control passed on: it ends here.
            e->accept();
            return true;
        }
        // The frame of an MDI child comes first. Events that belong to a drag already under way
        // stop here; the rest become messages.
        if (e->type() != QEvent::Wheel && caption_mouse(this, static_cast<QMouseEvent*>(e))) {
            e->accept();
            return true;
        }
        // Accepted whatever the result. Hosts of child windows lie inside those of their parents,
        // and an ignored mouse event would travel up and be posted for the parent too.
        translate_input(w, e, host_to_client(w, pointer_pos(e)), false);
        e->accept();
        return true;
    }
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        if (replaying) {
            e->accept();
            return true;
        }
        if (translate_input(w, e, QPoint(), false)) {
            e->accept();
            return true;
        }
        return QWidget::event(e);
    case QEvent::ShortcutOverride:
        e->accept();  // keys go to the queue first; accelerators decide
        return true;
    case QEvent::WindowDeactivate:
        // Another window (of this program or another) took the keys.
        if (!w->is_child()) menu_bar_release(w);
        return QWidget::event(e);
    case QEvent::Leave:
        // Out of this window onto no window of ours (into one, its first move says so).
        if (GetCapture() == nullptr) mouse_now_over(nullptr);
        return QWidget::event(e);
    case QEvent::Close:
        // Qt must not close the widget by itself; the request is passed on, and the window stays
        // until the program destroys it.
        e->ignore();
        window_system_close(this);
        return true;
    case QEvent::Resize:
        if (!w->is_child()) {
            QSize s = size();
            // The widget has the size without the outer frame, so the margins are added to get the
            // window rectangle.
            QMargins fm = nonclient_margins(w->style, w->ex_style, false, true);
            int ww = s.width() + fm.left() + fm.right(), hh = s.height() + fm.top() + fm.bottom();
            // Equal sizes mean the resize came from the layer itself. Applying the geometry again
            // would only repeat the work.
            if (ww != w->rect.right - w->rect.left || hh != w->rect.bottom - w->rect.top) {
                RECT r{w->rect.left, w->rect.top, w->rect.left + ww, w->rect.top + hh};
                apply_geometry(w, r, true, false);
            }
        }
        return QWidget::event(e);
    case QEvent::DragEnter: {
        auto* de = static_cast<QDragEnterEvent*>(e);
        // The nearest window from here upwards that accepts files decides, so a child inside such
        // a window is a valid target too.
        Window* t = w;
        while (t && !t->accept_files) t = t->parent;
        if (t && de->mimeData()->hasUrls()) {
            de->setDropAction(Qt::CopyAction);
            de->accept();
        } else {
            de->ignore();
        }
        return true;
    }
    case QEvent::Drop: {
        auto* de = static_cast<QDropEvent*>(e);
        std::vector<std::string> paths;
        // Links to anything but local files are left out; a drop with none left is not accepted.
        for (const QUrl& u : de->mimeData()->urls())
            if (u.isLocalFile()) paths.push_back(u.toLocalFile().toStdString());
        QPoint p = host_to_client(w, de->position().toPoint());
        if (!paths.empty() && win32::drop_files(w->hwnd, paths, POINT{p.x(), p.y()})) {
            de->setDropAction(Qt::CopyAction);
            de->accept();
        }
        return true;
    }
    case QEvent::ToolTip: {
        auto* he = static_cast<QHelpEvent*>(e);
        return tooltip_event(w, host_to_client(w, he->pos()), he->globalPos());
    }
    default: return QWidget::event(e);
    }
}

void HostWidget::paintEvent(QPaintEvent*) {
    if (!win) return;
    QPainter p(this);
    QMargins m = client_margins(win);
    if (win->is_child()) {
        QMargins nc = nonclient_margins(win->style, win->ex_style, false, false);
        if (nc.left() || nc.top()) {
            p.fillRect(rect(), qcolor(GetSysColor(COLOR_BTNFACE)));
            p.setPen(qcolor(GetSysColor(COLOR_WINDOWFRAME)));
            p.drawRect(rect().adjusted(0, 0, -1, -1));
            if (const QRect cap = caption_rect(win); !cap.isEmpty()) {
                const bool active = mdi_active(win);
                p.fillRect(cap, qcolor(GetSysColor(active ? COLOR_ACTIVECAPTION : COLOR_INACTIVECAPTION)));
                p.setPen(qcolor(GetSysColor(active ? COLOR_CAPTIONTEXT : COLOR_INACTIVECAPTIONTEXT)));
                const QRect box = close_box_rect(win);
                QRect text = cap.adjusted(4, 0, 0, 0);
                // A long title stops two pixels short of the close box.
                if (!box.isEmpty()) text.setRight(box.left() - 2);
                p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft, qs(win->text));
                if (!box.isEmpty()) draw_frame_button(p, box, FrameButton::close);
            }
        }
    }
    if (win->vs.shown && win->hs.shown) {
        // The square where the two scroll bars meet shows the button face.
        const QPoint corner(m.left() + win->image.width(), m.top() + win->image.height());
        p.fillRect(QRect(corner, QSize(GetSystemMetrics(SM_CXVSCROLL), GetSystemMetrics(SM_CYHSCROLL))),
                   qcolor(GetSysColor(COLOR_BTNFACE)));
    }
    // A control whose Qt widget is put away shows what was drawn into it.
    if (!inner || inner->isHidden()) p.drawImage(QPoint(m.left(), m.top()), win->image);
    else p.fillRect(QRect(QPoint(m.left(), m.top()), win->image.size()) & rect().marginsRemoved(m),
                    qcolor(GetSysColor(COLOR_BTNFACE)));
}

// ---- layout of the parts inside the host ------------------------------------------------------------
int shown_host_height(const Window* w, int height) {
    const HostWidget* h = w->host;
    // A drop-down combo box's height includes its list: closed, it takes
    // only its own height at the top, as on Windows, and what lies below
    // stays in view.
    if (!h || !qobject_cast<QComboBox*>(h->inner) || (w->style & 0x3) == CBS_SIMPLE) return height;
    const QMargins m = client_margins(w);
    // A box created 200 high whose closed control wants 24 gets 24 plus the margins, and never
    // more than the height asked for.
    return std::min(height, h->inner->sizeHint().height() + m.top() + m.bottom());
}

// Qt clips a child widget to its parent widget, and that includes the parent's frame, menu bar and
// scroll bars. The mask narrows it to the parent's client area, so a child moved partly outside
// does not cover them.
void clip_to_parent(Window* w) {
    if (!w->host || !w->parent || !w->parent->host || !w->is_child()) return;
    const QMargins m = client_margins(w->parent);
    const QRect client(m.left(), m.top(), w->parent->image.width(), w->parent->image.height());
    // Both rectangles are in the parent host's coordinates; the mask is in the child's. With a
    // client area at (4,23) of 200 by 100 and a child at (150,100) of 80 by 40, the mask keeps 54
    // by 23 from the child's corner.
    const QRect g = w->host->geometry();
    const QRect in = client.intersected(g);
    if (in == g) {
        if (!w->host->mask().isEmpty()) w->host->clearMask();
        return;
    }
    // An empty mask would show the whole widget: one point outside it shows nothing.
    const QRegion keep = in.isEmpty() ? QRegion(-1, -1, 1, 1) : QRegion(in.translated(-g.topLeft()));
    // Set only when it differs, since a new mask makes Qt work through the widget again.
    if (w->host->mask() != keep) w->host->setMask(keep);
}

void relayout(Window* w) {
    HostWidget* h = w->host;
    if (!h) return;
    QMargins m = client_margins(w);
    QRect client(m.left(), m.top(), w->image.width(), w->image.height());
    const int full = w->image.height() + m.top() + m.bottom();
    // Only a closed drop-down combo box comes out shorter. The host then shrinks, while w->image
    // keeps the full height.
    if (const int shown = shown_host_height(w, full); shown < full) {
        if (h->height() != shown) h->resize(h->width(), shown);
        client.setHeight(std::max(0, shown - m.top() - m.bottom()));
    }
    if (h->inner) h->inner->setGeometry(client);
    if (h->menubar) {
        h->menubar->setGeometry(0, 0, h->width(), GetSystemMetrics(SM_CYMENU));
        h->menubar->setVisible(true);
    }
    refresh_scrollbars(w);
    // The client area may have changed its place or size, and with it what each child may show.
    for (Window* c : w->children) clip_to_parent(c);
}

// The vertical names serve horizontal bars too, since the left and right codes have the same
// values. -1 stands for an action that has no scroll message.
int slider_scroll_code(int action) {
    switch (action) {
    case QAbstractSlider::SliderSingleStepAdd: return SB_LINEDOWN;
    case QAbstractSlider::SliderSingleStepSub: return SB_LINEUP;
    case QAbstractSlider::SliderPageStepAdd: return SB_PAGEDOWN;
    case QAbstractSlider::SliderPageStepSub: return SB_PAGEUP;
    case QAbstractSlider::SliderToMinimum: return SB_TOP;
    case QAbstractSlider::SliderToMaximum: return SB_BOTTOM;
    case QAbstractSlider::SliderMove: return SB_THUMBTRACK;
    default: return -1;
    }
}

static void scroll_action(HWND hwnd, int bar, int action, QScrollBar* sb) {
    Window* w = live(hwnd);
    if (!w) return;
    // Used only before the message is sent. The program may destroy the window while handling it,
    // so the state is looked up afresh afterwards.
    ScrollState& s = bar == SB_VERT ? w->vs : w->hs;
    UINT msg = bar == SB_VERT ? WM_VSCROLL : WM_HSCROLL;
    int code = slider_scroll_code(action);
    if (code < 0) return;
    // When this signal comes, Qt has moved sliderPosition but not yet the value. It is kept in
    // track at full width, because the message has only 16 bits for a position; GetScrollInfo
    // hands it out.
    int pos = sb->sliderPosition();
    s.track = pos;
    SendMessage(hwnd, msg, MAKEWPARAM(static_cast<WORD>(code), static_cast<WORD>(code == SB_THUMBTRACK ? pos : 0)), 0);
    // The program decides how far it scrolled. The slider goes to the position it has set, and
    // stays put if it set none. During a thumb drag the slider is left to the user's hand.
    if ((w = live(hwnd)) && code != SB_THUMBTRACK) {
        ScrollState& s2 = bar == SB_VERT ? w->vs : w->hs;
        sb->setSliderPosition(s2.pos);
    }
}

void refresh_scrollbars(Window* w) {
    HostWidget* h = w->host;
    if (!h || !(w->kind == Kind::custom || w->kind == Kind::dialog || w->kind == Kind::mdiclient)) return;
    QMargins m = client_margins(w);
    int sx = GetSystemMetrics(SM_CXVSCROLL), sy = GetSystemMetrics(SM_CYHSCROLL);
    for (int bar : {SB_HORZ, SB_VERT}) {
        ScrollState& s = bar == SB_VERT ? w->vs : w->hs;
        // A reference to the host's own pointer, so a bar created below is stored there and used
        // again next time. A bar no longer wanted is hidden, not deleted.
        QWidget*& slot = bar == SB_VERT ? h->vbar : h->hbar;
        if (!s.shown) {
            if (slot) slot->hide();
            continue;
        }
        if (!slot) {
            auto* sb = new QScrollBar(bar == SB_VERT ? Qt::Vertical : Qt::Horizontal, h);
            // The handlers keep the handle and not the window, so a signal that comes after the
            // window has gone finds nothing and returns.
            HWND hwnd = w->hwnd;
            QObject::connect(sb, &QAbstractSlider::actionTriggered, sb,
                             [hwnd, bar, sb](int a) { scroll_action(hwnd, bar, a, sb); });
            QObject::connect(sb, &QAbstractSlider::sliderReleased, sb, [hwnd, bar, sb] {
                Window* x = live(hwnd);
                if (!x) return;
                UINT msg = bar == SB_VERT ? WM_VSCROLL : WM_HSCROLL;
                int pos = sb->sliderPosition();
                // Letting go of the thumb reports the final position and then the end of the
                // scroll, in that order; afterwards the slider takes the position the program
                // settled on.
                SendMessage(hwnd, msg, MAKEWPARAM(SB_THUMBPOSITION, static_cast<WORD>(pos)), 0);
                SendMessage(hwnd, msg, MAKEWPARAM(SB_ENDSCROLL, 0), 0);
                if ((x = live(hwnd))) sb->setSliderPosition(bar == SB_VERT ? x->vs.pos : x->hs.pos);
            });
            // The wheel over the bar scrolls the window as it does over the window.
            sb->installEventFilter(h);
            slot = sb;
        }
        auto* sb = static_cast<QScrollBar*>(slot);
        // The program's own settings are being applied here. Signals from these calls must not
        // come back to it as if the user had scrolled.
        QSignalBlocker block(sb);
        // The API's maximum is the last unit shown, Qt's the last position of the thumb. A range
        // of 0 to 99 with a page of 10 becomes 0 to 90. A page larger than the range leaves only
        // the minimum.
        sb->setRange(s.min, std::max(s.min, s.max - std::max(0, s.page - 1)));
        sb->setPageStep(std::max(1, s.page));
        sb->setValue(s.pos);
        sb->setEnabled(!s.disabled);
        if (bar == SB_VERT)
            sb->setGeometry(m.left() + w->image.width(), m.top(), sx, w->image.height());
        else
            sb->setGeometry(m.left(), m.top() + w->image.height(), w->image.width(), sy);
        sb->show();
    }
}

// ---- the mouse wheel ------------------------------------------------------------------------------
namespace {
constexpr int kWheelLines = 3;  // line steps a notch scrolls at least

// Whole notches of a wheel message, toward the end of the bar (down,
// right) positive; what is short of a notch waits in the window for the next.
int wheel_notches(Window* w, UINT msg, WPARAM wp, bool across) {
    // The cast brings back the sign: 0xFF88 is -120.
    const int delta = static_cast<short>(HIWORD(wp));
    // A reference into the window, with a separate rest for each direction.
    int& rest = w->wheel_rest[across ? 0 : 1];
    // A turn away from the user scrolls up, a tilt to the right scrolls right.
    rest += msg == WM_MOUSEHWHEEL ? delta : -delta;
    // Three messages of -50 bring rest to 50, 100 and 150: no notch, no notch, then one, with 30
    // left over. Division rounds toward zero, so turns the other way add up alike.
    const int notches = rest / WHEEL_DELTA;
    rest -= notches * WHEEL_DELTA;
    return notches;
}

// The ordinary wheel with Shift held scrolls sideways too.
bool wheel_across(UINT msg, WPARAM wp) { return msg == WM_MOUSEHWHEEL || (LOWORD(wp) & MK_SHIFT); }

// One notch through the window's scroll messages: three line steps, and
// more while the view has moved less than a tenth of its height (width).
// The distance is what the window scrolled its pixels by; a window that
// draws anew instead is measured in its bar's units against its page.
// Stops at the end of the bar; false when the window went away.
bool wheel_notch(HWND h, bool across, bool forward) {
    // h must be live on entry; w is looked up again after each message.
    Window* w = live(h);
    const UINT msg = across ? WM_HSCROLL : WM_VSCROLL;
    // Captures w by reference, so after each new lookup it reads the state of the window just
    // found.
    const auto state = [&]() -> const ScrollState& { return across ? w->hs : w->vs; };
    const int axis = across ? 0 : 1;
    const int extent = across ? w->image.width() : w->image.height();
    // A tenth rounded up: 305 pixels ask for 31.
    const int want_px = (extent + 9) / 10;
    const int start_pos = state().pos;
    const long long start_px = w->scrolled_px[axis];
    // The upper limit only guards against a window that keeps changing without getting anywhere;
    // normally one of the breaks ends the loop.
    for (int step = 1; step <= kWheelLines + extent; ++step) {
        const int pos = state().pos;
        const long long px = w->scrolled_px[axis];
        SendMessage(h, msg, MAKEWPARAM(static_cast<WORD>(forward ? SB_LINEDOWN : SB_LINEUP), 0), 0);
        if (!(w = live(h))) return false;
        if (state().pos == pos && w->scrolled_px[axis] == px) break;  // at the end
        if (step < kWheelLines) continue;
        // In a view 600 high with lines of 16 pixels, three steps make 48, short of 60, so a
        // fourth follows and 64 ends the loop. Without scrolled pixels, a page of 100 units and
        // steps of 1 take ten steps.
        const long long moved_px = w->scrolled_px[axis] - start_px;
        const int page = state().page;
        if (moved_px > 0 ? moved_px >= want_px : page <= 0 || std::abs(state().pos - start_pos) * 10 >= page) break;
    }
    SendMessage(h, msg, MAKEWPARAM(SB_ENDSCROLL, 0), 0);
    return live(h) != nullptr;
}
}  // namespace

bool wheel_scroll(Window* w, UINT msg, WPARAM wp) {
    const bool across = wheel_across(msg, wp);
    const ScrollState& s = across ? w->hs : w->vs;
    // Checked before wheel_notches, which adds the turn to the rest kept in the window: a message
    // refused here leaves that rest as it was.
    if (!s.shown || s.disabled || s.max <= s.min) return false;
    const HWND h = w->hwnd;
    const int notches = wheel_notches(w, msg, wp, across);
    for (int n = 0; n < std::abs(notches); ++n)
        if (!wheel_notch(h, across, notches > 0)) break;
    // Also true when the turn is still short of a notch, since it has been counted.
    return true;
}

bool wheel_scroll_inner(Window* w, UINT msg, WPARAM wp) {
    // For controls that scroll by themselves; the Qt bar is moved directly and no scroll messages
    // are sent.
    auto* area = w->host ? qobject_cast<QAbstractScrollArea*>(w->host->inner) : nullptr;
    if (!area) return false;
    const bool across = wheel_across(msg, wp);
    QScrollBar* bar = across ? area->horizontalScrollBar() : area->verticalScrollBar();
    if (!bar || bar->maximum() <= bar->minimum() || !bar->isEnabled()) return false;
    const int notches = wheel_notches(w, msg, wp, across);
    // Its page is what it shows: three lines, or a tenth of the view when that is more.
    const int step = std::max(kWheelLines * bar->singleStep(), (bar->pageStep() + 9) / 10);
    // With a line of 1 and a page of 40 a notch is 4, so two notches move by 8. Qt keeps the value
    // within the range of the bar.
    bar->setValue(bar->value() + notches * step);
    return true;
}

}  // namespace win32::wm

using namespace win32::wm;

// ---- key state, cursor --------------------------------------------------------------------------
SHORT GetKeyState(int vk) {
    if (vk <= 0 || vk > 255) return 0;
    // Asked before the key lock is taken, so the lock is not held while the queue is looked at.
    // program_keys returns a reference into the shared state, which must then be read under the
    // lock.
    const bool pending = queued_input_pending();
    std::lock_guard<std::mutex> lock(g_key_mutex);
    return key_state_of(program_keys(pending)[static_cast<std::size_t>(vk)]);
}

SHORT GetAsyncKeyState(int vk) {
    if (vk <= 0 || vk > 255) return 0;
    // Only the held bit is given, without the toggle, and from the live state whatever input still
    // waits.
    return static_cast<SHORT>(live_key(vk) & 0x8000);
}

BOOL GetKeyboardState(PBYTE keys) {
    if (!keys) return FALSE;
    const bool pending = queued_input_pending();
    std::lock_guard<std::mutex> lock(g_key_mutex);
    const KeyState& k = program_keys(pending);
    // Copies the whole table, so the caller's buffer must have room for every key.
    std::copy(k.begin(), k.end(), keys);
    return TRUE;
}

namespace {
std::atomic<win32::CursorService*> g_cursor_service{nullptr};
}
// Gives back the service set before, so a caller can restore it; null removes it. Only the pointer
// is kept, so the service has to live until it is replaced.
win32::CursorService* win32::set_cursor_service(CursorService* service) { return g_cursor_service.exchange(service); }

BOOL TrackMouseEvent(TRACKMOUSEEVENT* e) {
    if (!e || e->cbSize < sizeof *e) return FALSE;
    Window* w = live(e->hwndTrack);
    if (!w) return FALSE;
    if (!(e->dwFlags & TME_LEAVE)) return TRUE;
    // Three outcomes: a cancel drops the wish, a window under the mouse records it for
    // mouse_now_over to fulfil, and a window the mouse is not over gets its leave message at once,
    // as no later event would bring it.
    if (e->dwFlags & TME_CANCEL) {
        w->track_leave = false;
    } else if (g_mouse_over == w->hwnd) {
        w->track_leave = true;
    } else {
        w->track_leave = false;
        post_input(w->hwnd, WM_MOUSELEAVE, 0, 0);  // not over it now
    }
    return TRUE;
}

// Under a real display the pointer is asked for where it is now: a program
// that works without reading its messages still sees the user move it.
// Offscreen there is no pointer but the one the layer keeps.
BOOL GetCursorPos(LPPOINT pt) {
    if (!pt) return FALSE;
    // A service that has been set comes before both the real pointer and the position kept here.
    if (win32::CursorService* s = g_cursor_service.load()) {
        *pt = s->position();
        return TRUE;
    }
    *pt = live_cursor_pos();
    return TRUE;
}

BOOL SetCursorPos(int x, int y) {
    // The kept position changes even where the real pointer cannot be moved, so a GetCursorPos
    // that reads it gets the new place.
    set_cursor_pos({x, y});
    if (pointer_readable()) QCursor::setPos(x, y);
    return TRUE;
}

namespace win32::wm {
QCursor qt_cursor(HCURSOR c);
}

HCURSOR SetCursor(HCURSOR cursor) {
    HCURSOR old = g_current_cursor;
    g_current_cursor = cursor;
    // Without a widget application there are no widgets to give a cursor to; the handle is still
    // remembered and returned by the next call.
    if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
        for (Window* w : top_levels())
            if (w->host) {
                // A null cursor hides the pointer just as a negative count does.
                if (g_cursor_count < 0 || !cursor) w->host->setCursor(Qt::BlankCursor);
                else w->host->setCursor(qt_cursor(cursor));
            }
    }
    return old;
}

HCURSOR GetCursor() { return g_current_cursor; }

int ShowCursor(BOOL show) {
    g_cursor_count += show ? 1 : -1;
    // Sets the same cursor again, only so that the hosts take up the changed count.
    SetCursor(g_current_cursor);
    return g_cursor_count;
}

BOOL ClipCursor(const RECT*) { return TRUE; }
UINT GetDoubleClickTime() { return 500; }
namespace {
std::atomic<win32::BeepService*> g_beep{nullptr};
}
win32::BeepService* win32::set_beep_service(BeepService* service) { return g_beep.exchange(service); }

BOOL MessageBeep(UINT type) {
    if (win32::BeepService* s = g_beep.load()) {
        s->beep(type);
        return TRUE;
    }
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) && !headless()) QApplication::beep();
    return TRUE;
}

// ---- scroll bars of windows -------------------------------------------------------------------------
static ScrollState* bar_state(HWND hwnd, int bar) {
    // Null for a dead window, and for SB_CTL or SB_BOTH, which name no single bar of a window. The
    // pointer leads into the window and is good only as long as that lives.
    Window* w = live(hwnd);
    if (!w) return nullptr;
    if (bar == SB_HORZ) return &w->hs;
    if (bar == SB_VERT) return &w->vs;
    return nullptr;
}

static void bar_changed(HWND hwnd, bool shown_changed) {
    Window* w = live(hwnd);
    if (!w) return;
    // A bar that appears or goes changes the size of the client area, so the whole geometry is
    // worked out again; otherwise refreshing the bars is enough.
    if (shown_changed) apply_geometry(w, w->rect, true, false);
    else refresh_scrollbars(w);
}

static int clamp_pos(const ScrollState& s, int pos) {
    // The last page ends at the maximum: with 0 to 99 and a page of 10 the highest position is 90,
    // so 95 becomes 90. A page of 0 allows positions up to the maximum itself.
    int hi = s.max - std::max(0, s.page - 1);
    if (hi < s.min) hi = s.min;
    return std::clamp(pos, s.min, hi);
}

int SetScrollPos(HWND hwnd, int bar, int pos, BOOL redraw) {
    // With SB_CTL the handle is that of a scroll bar control, which keeps its own state and is
    // asked by message.
    if (bar == SB_CTL) return static_cast<int>(SendMessage(hwnd, SBM_SETPOS, static_cast<WPARAM>(pos), redraw));
    ScrollState* s = bar_state(hwnd, bar);
    if (!s) return 0;
    int old = s->pos;
    s->pos = clamp_pos(*s, pos);
    bar_changed(hwnd, false);
    return old;
}

int GetScrollPos(HWND hwnd, int bar) {
    if (bar == SB_CTL) return static_cast<int>(SendMessage(hwnd, SBM_GETPOS, 0, 0));
    ScrollState* s = bar_state(hwnd, bar);
    return s ? s->pos : 0;
}

BOOL SetScrollRange(HWND hwnd, int bar, int min, int max, BOOL redraw) {
    if (bar == SB_CTL) {
        SendMessage(hwnd, SBM_SETRANGE, static_cast<WPARAM>(min), static_cast<LPARAM>(max));
        (void)redraw;
        return TRUE;
    }
    ScrollState* s = bar_state(hwnd, bar);
    if (!s) return FALSE;
    s->min = min;
    s->max = max;
    s->range_set = true;
    // The old position may lie outside the new range.
    s->pos = clamp_pos(*s, s->pos);
    bool show = max > min;  // an empty range hides a window's bar
    bool changed = show != s->shown;
    s->shown = show;
    bar_changed(hwnd, changed);
    return TRUE;
}

BOOL GetScrollRange(HWND hwnd, int bar, LPINT min, LPINT max) {
    if (bar == SB_CTL) {
        SendMessage(hwnd, SBM_GETRANGE, reinterpret_cast<WPARAM>(min), reinterpret_cast<LPARAM>(max));
        return TRUE;
    }
    ScrollState* s = bar_state(hwnd, bar);
    if (!s) return FALSE;
    if (min) *min = s->min;
    if (max) *max = s->max;
    return TRUE;
}

int SetScrollInfo(HWND hwnd, int bar, LPCSCROLLINFO si, BOOL redraw) {
    if (!si) return 0;
    if (bar == SB_CTL) return static_cast<int>(SendMessage(hwnd, SBM_SETSCROLLINFO, redraw, reinterpret_cast<LPARAM>(si)));
    ScrollState* s = bar_state(hwnd, bar);
    if (!s) return 0;
    // The order matters: the page is limited by the new range, and the position by the new range
    // and page together.
    if (si->fMask & SIF_RANGE) {
        s->min = si->nMin;
        s->max = si->nMax;
        s->range_set = true;
    }
    // No page is larger than the range: for 0 to 99 a page of 500 becomes 100. The max with 0
    // keeps a reversed range from turning into a huge unsigned number.
    if (si->fMask & SIF_PAGE) s->page = static_cast<int>(std::min<UINT>(si->nPage, static_cast<UINT>(std::max(0, s->max - s->min + 1))));
    if (si->fMask & SIF_POS) s->pos = si->nPos;
    s->pos = clamp_pos(*s, s->pos);
    // The bar is needed only if something lies outside the page. For 0 to 99 a page of 99 still
    // shows it, and a page of 100 hides it.
    bool show = s->max > s->min && (s->page == 0 || s->page <= s->max - s->min);
    // With this flag a bar that is not needed stays in place, disabled, so the client area keeps
    // its size.
    if (si->fMask & SIF_DISABLENOSCROLL) {
        s->disabled = !show;
        show = true;
    }
    bool changed = show != s->shown;
    s->shown = show;
    // Read before bar_changed, which may lay out the window again; s is not used after that.
    int pos = s->pos;
    bar_changed(hwnd, changed);
    return pos;
}

BOOL GetScrollInfo(HWND hwnd, int bar, LPSCROLLINFO si) {
    if (!si) return FALSE;
    if (bar == SB_CTL) return SendMessage(hwnd, SBM_GETSCROLLINFO, 0, reinterpret_cast<LPARAM>(si)) ? TRUE : FALSE;
    ScrollState* s = bar_state(hwnd, bar);
    if (!s) return FALSE;
    if (si->fMask & SIF_RANGE) {
        si->nMin = s->min;
        si->nMax = s->max;
    }
    if (si->fMask & SIF_PAGE) si->nPage = static_cast<UINT>(s->page);
    if (si->fMask & SIF_POS) si->nPos = s->pos;
    // The thumb position noted by scroll_action, which during a drag can be ahead of pos.
    if (si->fMask & SIF_TRACKPOS) si->nTrackPos = s->track;
    return TRUE;
}

BOOL ShowScrollBar(HWND hwnd, int bar, BOOL show) {
    Window* w = live(hwnd);
    if (!w) return FALSE;
    if (bar == SB_CTL) return ShowWindow(hwnd, show ? SW_SHOW : SW_HIDE), TRUE;
    bool changed = false;
    if (bar == SB_HORZ || bar == SB_BOTH) {
        // Compared before the new value is written. Both bars add to one flag, so the window is
        // laid out once even for SB_BOTH.
        changed |= w->hs.shown != (show != 0);
        w->hs.shown = show != 0;
    }
    if (bar == SB_VERT || bar == SB_BOTH) {
        changed |= w->vs.shown != (show != 0);
        w->vs.shown = show != 0;
    }
    bar_changed(hwnd, changed);
    return TRUE;
}

BOOL EnableScrollBar(HWND hwnd, UINT bar, UINT arrows) {
    Window* w = live(hwnd);
    if (!w) return FALSE;
    // Only disabling both arrows disables the bar; any other value enables it.
    bool dis = arrows == ESB_DISABLE_BOTH;
    if (bar == SB_CTL) {
        EnableWindow(hwnd, !dis);
        return TRUE;
    }
    if (bar == SB_HORZ || bar == SB_BOTH) w->hs.disabled = dis;
    if (bar == SB_VERT || bar == SB_BOTH) w->vs.disabled = dis;
    // The bar keeps its place, so the geometry need not be worked out again.
    refresh_scrollbars(w);
    return TRUE;
}

int win32::testing::qt_key_from_vk(int vk) { return win32::wm::qt_from_vk(vk); }
