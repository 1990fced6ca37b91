// The message queue over the Qt event loop: SendMessage, PostMessage,
// GetMessage/PeekMessage, TranslateMessage, DispatchMessage, DefWindowProc.
//
// Posted and input messages wait in the layer's queue. While a program's
// GetMessage waits, it runs Qt events and takes what arrives; at any other
// time (a Qt modal loop, a test pumping events) a pump object delivers the
// queue itself, translating keys and offering them to modeless dialogs.
// Paints and timers are made when the queue is empty, as on Windows, and a
// timer only once Qt's pending input has been taken in.
#include <QApplication>
#include <QGuiApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>

#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <csignal>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <optional>

#include "win32/services.h"
#include "win32/window_testing.h"
#include "gdi/gdi_internal.h"
#include "window/wm_internal.h"

namespace win32::wm {
void graveyard_flush();
bool take_due_timer(HWND filter, MSG* out, bool remove, DWORD due_by);
bool find_paint(HWND filter, MSG* out);
void validate_after_paint(HWND hwnd);

namespace {

// A queued message; input carries the key state of its making.
struct Queued {
    MSG m;
    std::optional<KeyState> keys;
};
struct Queue {
    std::mutex m;
    std::deque<Queued> q;
    bool quit = false;
    int quit_code = 0;
};
Queue& queue() {
    static Queue* q = new Queue;
    return *q;
}

bool g_waiting = false;  // a GetMessage/WaitMessage of the layer runs Qt events
int g_depth = 0;         // window procedures running
int g_in_send = 0;
std::atomic<bool> g_wake_posted{false};
MSG g_last{};  // the message last retrieved (GetMessagePos/Time)

class Pump : public QObject {
public:
    Pump() {
        timer.setSingleShot(true);
        // Due timers tick from Qt's timer, which Qt runs after waiting input
        // and posted events once it has fired.
        QObject::connect(&timer, &QTimer::timeout, [] {
            if (g_waiting) wake();
            else pump_once(true);
        });
    }
    bool event(QEvent* e) override {
        if (e->type() == QEvent::User) {
            g_wake_posted = false;
            if (!g_waiting) pump_once(false);
            return true;
        }
        return QObject::event(e);
    }
    QTimer timer;
};
Pump* g_pump = nullptr;

struct SendState {
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    LRESULT result = 0;
};

std::map<int, QString>& key_texts() {
    static std::map<int, QString> m;
    return m;
}

bool matches(const MSG& m, HWND filter, UINT first, UINT last) {
    if (filter && m.hwnd != filter && !IsChild(filter, m.hwnd)) return false;
    if (first == 0 && last == 0) return true;
    return m.message >= first && m.message <= last;
}

// The windows the open modal loops run over, the innermost last (null: a box
// or dialog that is no window of the layer). UI thread only.
std::vector<HWND>& modal_loops() {
    static std::vector<HWND> loops;
    return loops;
}

bool is_close_request(const MSG& m) {
    return m.message == WM_CLOSE || (m.message == WM_SYSCOMMAND && (m.wParam & 0xFFF0) == SC_CLOSE);
}

// F4 pressed with Alt (it closes the window's top-level window) or Ctrl (the
// active MDI child of its client): a close that comes as a key.
bool is_close_key(const Queued& e) {
    if (e.m.wParam != VK_F4) return false;
    if (e.m.message == WM_SYSKEYDOWN) return true;
    return e.m.message == WM_KEYDOWN && e.keys && ((*e.keys)[VK_CONTROL] & 0x80) && !((*e.keys)[VK_MENU] & 0x80);
}

// The window a close key closes once it is taken: the top-level window, or
// the active child of its MDI client.
HWND closed_by_key(const Queued& e) {
    Window* top = top_of(live(e.m.hwnd));
    if (!top || e.m.message == WM_SYSKEYDOWN) return top ? top->hwnd : nullptr;
    for (Window* c : top->children)
        if (c->alive && c->cls && c->cls->kind == Kind::mdiclient)
            return reinterpret_cast<HWND>(SendMessage(c->hwnd, WM_MDIGETACTIVE, 0, 0));
    return nullptr;
}

// Whether `window` is `holder` or lies inside it: a child or an owned window
// of it, at any depth.
bool held_by(HWND window, HWND holder) {
    for (Window* w = live(window); w; w = w->parent ? w->parent : w->owner)
        if (w->hwnd == holder) return true;
    return false;
}

// A close request waits while a modal loop runs that the window does not
// hold: closing it would tear down the windows under the loop, or the one
// whose code opened it.
bool close_waits(const MSG& m) {
    const std::vector<HWND>& loops = modal_loops();
    if (loops.empty() || !is_close_request(m) || !win32::on_ui_thread()) return false;
    return !loops.back() || !held_by(m.hwnd, loops.back());
}

void arm_timer() {
    if (!g_pump) return;
    long long d = next_timer_delay_ms();
    if (d < 0) {
        g_pump->timer.stop();
        return;
    }
    g_pump->timer.start(static_cast<int>(std::min<long long>(d, 1 << 30)));
}

// The queue (posted messages and input), then paints. Timers are not looked at.
bool peek_internal(MSG* out, HWND filter, UINT first, UINT last, bool remove) {
    for (int guard = 0; guard < 100000; ++guard) {
        bool found = false;
        {
            Queue& q = queue();
            std::lock_guard<std::mutex> lock(q.m);
            for (auto it = q.q.begin(); it != q.q.end(); ++it) {
                if (!matches(it->m, filter, first, last) || close_waits(it->m)) continue;
                *out = it->m;
                if (remove) {
                    if (it->keys) set_message_key_state(*it->keys);
                    q.q.erase(it);
                }
                found = true;
                break;
            }
            if (!found && q.quit && (!filter) && (first == 0 || (WM_QUIT >= first && WM_QUIT <= last))) {
                *out = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(q.quit_code), 0, GetTickCount(), {0, 0}};
                if (remove) q.quit = false;
                return true;
            }
        }
        if (!found) break;
        // An open menu or the selected bar takes the keys, as the menu loop would.
        if (remove && menu_filter_key(*out)) continue;
        g_last = *out;
        return true;
    }
    if (first == 0 || (WM_PAINT >= first && WM_PAINT <= last)) {
        if (find_paint(filter, out)) return true;
    }
    return false;
}

// A timer due by the tick count `due_by`, for when nothing else waits.
bool peek_timer(MSG* out, HWND filter, UINT first, UINT last, bool remove, DWORD due_by) {
    if (first != 0 && (WM_TIMER < first || WM_TIMER > last)) return false;
    if (!take_due_timer(filter, out, remove, due_by)) return false;
    g_last = *out;
    return true;
}

// Runs Qt's events (input, window-system events, screen updates), turning
// them into queued messages; the pump leaves the queue to the caller.
void run_qt_events(QEventLoop::ProcessEventsFlags flags) {
    const bool old = g_waiting;
    g_waiting = true;
    QCoreApplication::processEvents(flags);
    g_waiting = old;
}

// The same, and windows destroyed meanwhile go when no handler runs.
void take_in_qt_events(QEventLoop::ProcessEventsFlags flags) {
    run_qt_events(flags);
    if (g_depth == 0) graveyard_flush();
}

// Paints and window-system events reach the screen; no message is delivered
// meanwhile and no input taken.
const bool g_settle_installed = [] {
    gdi::set_screen_settle([] { take_in_qt_events(QEventLoop::ExcludeUserInputEvents); });
    return true;
}();

struct Running {
    bool old_waiting;
    Running() : old_waiting(g_waiting) {
        g_waiting = false;
        ++g_depth;
    }
    ~Running() {
        --g_depth;
        g_waiting = old_waiting;
    }
};

}  // namespace

void wake() {
    if (!g_pump) return;
    if (!g_wake_posted.exchange(true)) QCoreApplication::postEvent(g_pump, new QEvent(QEvent::User));
}

LRESULT call_proc(Window* w, UINT msg, WPARAM wp, LPARAM lp) {
    if (!w || !w->alive || !w->proc) return 0;
    Running r;
    return w->proc(w->hwnd, msg, wp, lp);
}

void post_first(const std::vector<MSG>& msgs) {
    std::vector<Queued> items;
    for (const MSG& m : msgs) items.push_back({m, std::nullopt});
    {
        Queue& q = queue();
        std::lock_guard<std::mutex> lock(q.m);
        q.q.insert(q.q.begin(), items.begin(), items.end());
    }
    wake();
}

void post_input(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    MSG m{hwnd, msg, wp, lp, GetTickCount(), {0, 0}};
    m.pt = cursor_pos();
    const KeyState keys = live_key_state();
    {
        Queue& q = queue();
        std::lock_guard<std::mutex> lock(q.m);
        // Moves coalesce as on Windows: only the latest one waits.
        if (msg == WM_MOUSEMOVE && !q.q.empty() && q.q.back().m.message == WM_MOUSEMOVE && q.q.back().m.hwnd == hwnd)
            q.q.back() = {m, keys};
        else
            q.q.push_back({m, keys});
    }
    wake();
}

bool queued_input_pending() {
    Queue& q = queue();
    std::lock_guard<std::mutex> lock(q.m);
    return std::any_of(q.q.begin(), q.q.end(), [](const Queued& e) { return e.keys.has_value(); });
}

bool headless() {
    return QGuiApplication::platformName() == QLatin1String("offscreen") ||
           QGuiApplication::platformName() == QLatin1String("minimal");
}

bool work_pending() {
    {
        Queue& q = queue();
        std::lock_guard<std::mutex> lock(q.m);
        if (!q.q.empty()) return true;
    }
    MSG m;
    return find_paint(nullptr, &m);
}

static HWND dialog_root(HWND hwnd) {
    Window* w = live(hwnd);
    while (w) {
        if (w->dlg) return w->hwnd;
        if (!w->parent) break;
        w = w->parent;
    }
    return nullptr;
}

std::function<bool(MSG&)>& pump_filter() {
    static std::function<bool(MSG&)> f;
    return f;
}

void pump_once(bool timers) {
    static int nesting = 0;
    if (nesting > 32) return;
    ++nesting;
    MSG m;
    int guard = 0;
    // Each timer ticks at most once a round: one whose handler takes longer
    // than its period is due again at once, and Qt's events come first.
    const DWORD round = GetTickCount();
    while (guard++ < 100000 &&
           (peek_internal(&m, nullptr, 0, 0, true) || (timers && peek_timer(&m, nullptr, 0, 0, true, round)))) {
        if (m.message == WM_QUIT) {
            // Left for the program's own loop.
            PostQuitMessage(static_cast<int>(m.wParam));
            break;
        }
        if (pump_filter() && pump_filter()(m)) continue;
        if (HWND d = dialog_root(m.hwnd))
            if (IsDialogMessage(d, &m)) continue;
        TranslateMessage(&m);
        DispatchMessage(&m);
    }
    --nesting;
    menu_enter_idle();
    if (g_depth == 0) graveyard_flush();
    arm_timer();
}

}  // namespace win32::wm

using namespace win32::wm;

namespace win32 {

void testing::set_pump_filter(std::function<bool(MSG&)> filter) { pump_filter() = std::move(filter); }

bool on_ui_thread() {
    QCoreApplication* app = QCoreApplication::instance();
    return !app || app->thread() == QThread::currentThread();
}

static void* owner_widget(HWND hwnd) {
    Window* w = live(hwnd);
    while (w && w->parent) w = w->parent;
    return w ? static_cast<QWidget*>(w->host) : nullptr;
}

void ensure_application() {
    // A write past the file-size limit fails with EFBIG, like a full disk,
    // instead of killing the program in the middle of a save.
    std::signal(SIGXFSZ, SIG_IGN);
    make_qt_application();
    install_dialog_frames();
    install_key_watch();
    install_window_system_events();
    install_keyboard_owner();
    if (!g_pump && qobject_cast<QApplication*>(QCoreApplication::instance())) {
        g_pump = new Pump;
        g_pump->moveToThread(QCoreApplication::instance()->thread());
        set_owner_widget_resolver(&owner_widget);
    }
}

bool run_on_ui(void (*step)(void*), void* context, bool (*stopped)(void*), void* stop_context) {
    if (!step) return false;
    if (on_ui_thread()) {
        step(context);
        return true;
    }
    struct State {
        std::mutex m;
        std::condition_variable cv;
        bool started = false, done = false, cancelled = false;
    };
    auto st = std::make_shared<State>();
    QMetaObject::invokeMethod(
        g_pump,
        [st, step, context] {
            {
                std::lock_guard<std::mutex> lock(st->m);
                if (st->cancelled) return;
                st->started = true;
            }
            step(context);
            std::lock_guard<std::mutex> lock(st->m);
            st->done = true;
            st->cv.notify_all();
        },
        Qt::QueuedConnection);
    std::unique_lock<std::mutex> lock(st->m);
    for (;;) {
        if (st->done) return true;
        if (!st->started && stopped && stopped(stop_context)) {
            st->cancelled = true;
            return false;
        }
        st->cv.wait_for(lock, std::chrono::milliseconds(5));
    }
}

}  // namespace win32

// ---- sending and posting ---------------------------------------------------------------------
LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (hwnd == HWND_BROADCAST) {
        for (Window* w : top_levels()) call_proc(w, msg, wp, lp);
        return 0;
    }
    if (!win32::on_ui_thread()) {
        if (!g_pump) return 0;
        LRESULT result = 0;
        QMetaObject::invokeMethod(
            g_pump, [&] { result = call_proc(live(hwnd), msg, wp, lp); }, Qt::BlockingQueuedConnection);
        return result;
    }
    Window* w = live(hwnd);
    if (!w) return 0;
    ++g_in_send;
    LRESULT r = call_proc(w, msg, wp, lp);
    --g_in_send;
    return r;
}

BOOL SendNotifyMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (win32::on_ui_thread()) {
        SendMessage(hwnd, msg, wp, lp);
        return TRUE;
    }
    return PostMessage(hwnd, msg, wp, lp);
}

BOOL PostMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (hwnd == HWND_BROADCAST) {
        for (Window* w : top_levels()) PostMessage(w->hwnd, msg, wp, lp);
        return TRUE;
    }
    if (hwnd && win32::on_ui_thread() && !live(hwnd)) return FALSE;
    MSG m{hwnd, msg, wp, lp, GetTickCount(), {0, 0}};
    {
        Queue& q = queue();
        std::lock_guard<std::mutex> lock(q.m);
        q.q.push_back({m, std::nullopt});
    }
    wake();
    return TRUE;
}

DWORD GetCurrentThreadId() { return static_cast<DWORD>(::syscall(SYS_gettid)); }

static DWORD ui_thread_id() {
    static DWORD id = 0;
    if (!id && win32::on_ui_thread()) id = GetCurrentThreadId();
    return id;
}

BOOL PostThreadMessage(DWORD threadId, UINT msg, WPARAM wp, LPARAM lp) {
    DWORD ui = ui_thread_id();
    if (ui && threadId != ui) return FALSE;
    return PostMessage(nullptr, msg, wp, lp);
}

void PostQuitMessage(int exitCode) {
    Queue& q = queue();
    {
        std::lock_guard<std::mutex> lock(q.m);
        q.quit = true;
        q.quit_code = exitCode;
    }
    wake();
}

// ---- retrieving ---------------------------------------------------------------------------------
BOOL PeekMessage(LPMSG msg, HWND hwnd, UINT first, UINT last, UINT remove) {
    if (!msg) return FALSE;
    win32::ensure_application();
    ui_thread_id();
    const bool take = (remove & PM_REMOVE) != 0;
    if (peek_internal(msg, hwnd, first, last, take)) return TRUE;
    // Let Qt turn pending events into messages, then look once more; a
    // timer only when nothing else came.
    take_in_qt_events(QEventLoop::AllEvents);
    if (peek_internal(msg, hwnd, first, last, take)) return TRUE;
    return peek_timer(msg, hwnd, first, last, take, GetTickCount()) ? TRUE : FALSE;
}

BOOL GetMessage(LPMSG msg, HWND hwnd, UINT first, UINT last) {
    if (!msg) return -1;
    win32::ensure_application();
    ui_thread_id();
    for (;;) {
        if (peek_internal(msg, hwnd, first, last, true)) return msg->message == WM_QUIT ? FALSE : TRUE;
        menu_enter_idle();
        if (peek_internal(msg, hwnd, first, last, true)) return msg->message == WM_QUIT ? FALSE : TRUE;
        MSG due;
        if (peek_timer(&due, hwnd, first, last, false, GetTickCount())) {
            // Input and screen updates waiting in Qt go before a timer.
            take_in_qt_events(QEventLoop::AllEvents);
            if (peek_internal(msg, hwnd, first, last, true)) return msg->message == WM_QUIT ? FALSE : TRUE;
            if (peek_timer(msg, hwnd, first, last, true, GetTickCount())) return TRUE;
        }
        arm_timer();
        take_in_qt_events(QEventLoop::WaitForMoreEvents);
    }
}

BOOL WaitMessage() {
    win32::ensure_application();
    MSG m;
    if (peek_internal(&m, nullptr, 0, 0, false) || peek_timer(&m, nullptr, 0, 0, false, GetTickCount())) return TRUE;
    arm_timer();
    run_qt_events(QEventLoop::WaitForMoreEvents);
    return TRUE;
}

namespace {
bool is_user_input(UINT msg) {
    return (msg >= WM_KEYFIRST && msg <= WM_KEYLAST) || (msg >= WM_MOUSEFIRST && msg <= WM_MOUSELAST) ||
           (msg >= WM_NCMOUSEMOVE && msg <= 0x00AD /* WM_NCXBUTTONDBLCLK */);
}

// Keys that close stay: they are taken once the wait is over.
void drop_user_input() {
    Queue& q = queue();
    std::lock_guard<std::mutex> lock(q.m);
    q.q.erase(std::remove_if(q.q.begin(), q.q.end(),
                             [](const Queued& e) { return is_user_input(e.m.message) && !is_close_key(e); }),
              q.q.end());
}
}  // namespace

void win32::wait_dropping_input(DWORD deadline) {
    ensure_application();
    for (;;) {
        // Qt's events become messages; the pump leaves them to us meanwhile.
        run_qt_events(QEventLoop::AllEvents);
        drop_user_input();
        paint_all();
        const auto left = static_cast<std::int32_t>(deadline - GetTickCount());
        if (left <= 0) break;
        if (clock_service()) {
            Sleep(static_cast<DWORD>(left));
            continue;
        }
        QTimer due;
        due.setSingleShot(true);
        due.start(static_cast<int>(left));
        run_qt_events(QEventLoop::WaitForMoreEvents);
    }
    // What stays queued is delivered once the caller's loop runs again.
    wake();
}

// A box off the UI thread holds back nothing: the queue is the UI thread's.
win32::ModalLoop::ModalLoop(HWND over) {
    if (on_ui_thread()) modal_loops().push_back(over);
}

win32::ModalLoop::~ModalLoop() {
    if (!on_ui_thread()) return;
    modal_loops().pop_back();
    wake();  // the requests that waited are looked at again
}

bool win32::in_modal_loop() { return on_ui_thread() && !modal_loops().empty(); }

bool win32::close_requested(HWND window, UINT command) {
    if (!on_ui_thread() || !live(window)) return false;
    ensure_application();
    run_qt_events(QEventLoop::AllEvents);
    const auto holds = [window](HWND closed) { return closed && (closed == window || held_by(window, closed)); };
    std::vector<Queued> keys;
    {
        Queue& q = queue();
        std::lock_guard<std::mutex> lock(q.m);
        for (const Queued& e : q.q) {
            const bool asked = is_close_request(e.m) || (command && e.m.message == WM_COMMAND &&
                                                         LOWORD(e.m.wParam) == command && e.m.lParam == 0);
            if (asked && holds(e.m.hwnd)) return true;
            if (is_close_key(e)) keys.push_back(e);
        }
    }
    return std::any_of(keys.begin(), keys.end(), [&](const Queued& e) { return holds(closed_by_key(e)); });
}

DWORD GetMessagePos() { return static_cast<DWORD>(MAKELONG(static_cast<WORD>(g_last.pt.x), static_cast<WORD>(g_last.pt.y))); }
LONG GetMessageTime() { return static_cast<LONG>(g_last.time); }
BOOL InSendMessage() { return g_in_send > 0 ? TRUE : FALSE; }

namespace win32::wm {
void remember_key_text(int vk, const QString& text) { key_texts()[vk] = text; }
}  // namespace win32::wm

BOOL TranslateMessage(const MSG* msg) {
    if (!msg) return FALSE;
    if (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN) return FALSE;
    int vk = static_cast<int>(msg->wParam);
    QString text;
    auto it = key_texts().find(vk);
    bool remembered = it != key_texts().end();
    if (remembered) {
        text = it->second;
        key_texts().erase(it);
    }
    if (text.isEmpty() && msg->message == WM_SYSKEYDOWN) {
        // Alt + a letter or digit gives its character (a menu mnemonic).
        if (vk >= 'A' && vk <= 'Z') text = QChar(GetKeyState(VK_SHIFT) < 0 ? vk : vk + 32);
        else if (vk >= '0' && vk <= '9') text = QChar(vk);
    } else if (!remembered) {
        bool shift = GetKeyState(VK_SHIFT) < 0, ctrl = GetKeyState(VK_CONTROL) < 0;
        if (vk >= 'A' && vk <= 'Z') {
            if (ctrl) text = QChar(vk - 'A' + 1);
            else text = QChar(shift ? vk : vk + 32);
        } else if (vk >= '0' && vk <= '9' && !ctrl) {
            text = QChar(vk);
        } else if (vk == VK_SPACE || vk == VK_RETURN || vk == VK_BACK || vk == VK_TAB || vk == VK_ESCAPE) {
            text = QChar(vk == VK_SPACE ? ' ' : vk);
        }
    }
    if (text.isEmpty()) return FALSE;
    UINT cm = msg->message == WM_SYSKEYDOWN ? WM_SYSCHAR : WM_CHAR;
    std::vector<MSG> chars;
    for (uint cp : text.toUcs4()) chars.push_back(MSG{msg->hwnd, cm, cp, msg->lParam, msg->time, msg->pt});
    post_first(chars);
    return TRUE;
}

LRESULT DispatchMessage(const MSG* msg) {
    if (!msg) return 0;
    if (updown_buddy_key(*msg)) return 0;
    if (msg->message == WM_TIMER && msg->lParam) {
        auto proc = reinterpret_cast<TIMERPROC>(msg->lParam);
        Running r;
        proc(msg->hwnd, WM_TIMER, static_cast<UINT_PTR>(msg->wParam), GetTickCount());
        return 0;
    }
    Window* w = live(msg->hwnd);
    if (!w) return 0;
    HWND h = w->hwnd;
    LRESULT res = call_proc(w, msg->message, msg->wParam, msg->lParam);
    if (msg->message == WM_PAINT) validate_after_paint(h);
    return res;
}

UINT RegisterWindowMessage(LPCSTR name) {
    if (!name || !*name) return 0;
    static std::mutex m;
    static std::map<std::string, UINT> ids;
    static UINT next = 0xC000;
    std::lock_guard<std::mutex> lock(m);
    std::string key = QString::fromUtf8(name).toLower().toStdString();
    auto it = ids.find(key);
    if (it != ids.end()) return it->second;
    if (next > 0xFFFF) return 0;
    ids[key] = next;
    return next++;
}

LRESULT CallWindowProc(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (!proc) return 0;
    Running r;
    return proc(hwnd, msg, wp, lp);
}

// The control's Qt widget shows the font it was given.
static void apply_font(Window* w) {
    if (!w->host || !w->host->inner || !w->font) return;
    LOGFONT lf{};
    if (GetObject(w->font, sizeof lf, &lf) != sizeof lf) return;
    w->host->inner->setFont(win32::gdi::make_qfont(lf, 1.0, false));
}

// ---- default processing ---------------------------------------------------------------------------
LRESULT DefWindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    Window* w = live(hwnd);
    if (!w) return 0;
    switch (msg) {
    case WM_NCCREATE: return TRUE;
    case WM_CLOSE: DestroyWindow(hwnd); return 0;
    case WM_QUERYENDSESSION: return TRUE;
    case WM_ERASEBKGND: {
        HBRUSH b = class_brush(w->cls->brush);
        if (!b) return 0;
        RECT rc;
        GetClientRect(hwnd, &rc);
        FillRect(reinterpret_cast<HDC>(wp), &rc, b);
        return 1;
    }
    case WM_PAINT: {
        PAINTSTRUCT ps;
        BeginPaint(hwnd, &ps);
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_SETTEXT: {
        const char* t = reinterpret_cast<const char*>(lp);
        w->text = t ? t : "";
        show_window_title(w);
        control_text_changed(w);
        if (w->is_child() && w->host) w->host->update();
        return TRUE;
    }
    case WM_GETTEXT: return copy_out(w->text, reinterpret_cast<char*>(lp), static_cast<int>(wp));
    case WM_GETTEXTLENGTH: return static_cast<LRESULT>(w->text.size());
    case WM_SETICON: return set_window_icon(w, wp, reinterpret_cast<HICON>(lp));
    case WM_GETICON: return reinterpret_cast<LRESULT>(wp == 0 ? w->icon_small : w->icon_big);
    case WM_SETFONT:
        w->font = reinterpret_cast<HFONT>(wp);
        apply_font(w);
        if (LOWORD(static_cast<std::uintptr_t>(lp))) InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(w->font);
    case WM_SETREDRAW:
        w->redraw = wp != 0;
        return 0;
    case WM_GETMINMAXINFO: return 0;
    case WM_NCHITTEST: {
        POINT p{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
        RECT wr;
        GetWindowRect(hwnd, &wr);
        if (!PtInRect(&wr, p)) return HTNOWHERE;
        ScreenToClient(hwnd, &p);
        if (p.x >= 0 && p.y >= 0 && p.x < w->image.width() && p.y < w->image.height()) return HTCLIENT;
        if (w->vs.shown && p.x >= w->image.width() && p.y < w->image.height()) return HTVSCROLL;
        if (w->hs.shown && p.y >= w->image.height() && p.x < w->image.width()) return HTHSCROLL;
        const QPoint in_host = QPoint(p.x, p.y) + QPoint(client_margins(w).left(), client_margins(w).top());
        if (const LRESULT border = sizing_border_hit(w, in_host); border != HTNOWHERE) return border;
        if (close_box_rect(w).contains(in_host)) return HTCLOSE;
        if (p.y < 0) return w->menu && !w->is_child() ? HTMENU : HTCAPTION;
        return HTBORDER;
    }
    case WM_SETCURSOR: {
        if (w->parent && call_proc(w->parent, WM_SETCURSOR, wp, lp)) return TRUE;
        const WORD hit = LOWORD(static_cast<std::uintptr_t>(lp));
        if (hit == HTCLIENT) {
            if (!w->cls->cursor) return FALSE;
            SetCursor(w->cls->cursor);
            return TRUE;
        }
        // The frame: the size cursors over the borders, the arrow elsewhere.
        LPCSTR shape = IDC_ARROW;
        switch (hit) {
        case HTLEFT:
        case HTRIGHT: shape = IDC_SIZEWE; break;
        case HTTOP:
        case HTBOTTOM: shape = IDC_SIZENS; break;
        case HTTOPLEFT:
        case HTBOTTOMRIGHT: shape = IDC_SIZENWSE; break;
        case HTTOPRIGHT:
        case HTBOTTOMLEFT: shape = IDC_SIZENESW; break;
        case HTNOWHERE:
        case static_cast<WORD>(HTERROR):
        case static_cast<WORD>(HTTRANSPARENT): return FALSE;
        default: break;
        }
        SetCursor(LoadCursor(nullptr, shape));
        return TRUE;
    }
    case WM_MOUSEACTIVATE:
        if (w->parent) {
            LRESULT r = call_proc(w->parent, WM_MOUSEACTIVATE, wp, lp);
            if (r) return r;
        }
        return MA_ACTIVATE;
    case WM_MOUSEWHEEL:
    case WM_MOUSEHWHEEL:
        // A window with a scroll bar that way scrolls; the others pass it on.
        if (wheel_scroll(w, msg, wp)) return 0;
        if (w->parent) return call_proc(w->parent, msg, wp, lp);
        return 0;
    case WM_CONTEXTMENU:
    case WM_HELP:
        if (w->parent) return call_proc(w->parent, msg, wp, lp);
        return 0;
    case WM_SYSCOMMAND:
        switch (wp & 0xFFF0) {
        case SC_CLOSE: SendMessage(hwnd, WM_CLOSE, 0, 0); return 0;
        case SC_MINIMIZE: ShowWindow(hwnd, SW_MINIMIZE); return 0;
        case SC_MAXIMIZE: ShowWindow(hwnd, SW_MAXIMIZE); return 0;
        case SC_RESTORE: ShowWindow(hwnd, SW_RESTORE); return 0;
        case SC_KEYMENU:
            if (!open_menu_by_mnemonic(w, static_cast<WPARAM>(lp))) MessageBeep(0);
            return 0;
        default: return 0;
        }
    case WM_NCLBUTTONDBLCLK:
        // A double click on a child's caption: a minimised child's bar
        // restores it, a normal child with a maximise box is maximised.
        if (wp == HTCAPTION && w->is_child()) {
            if (w->minimized || w->maximized) SendMessage(hwnd, WM_SYSCOMMAND, SC_RESTORE, 0);
            else if (w->style & WS_MAXIMIZEBOX) SendMessage(hwnd, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
        }
        return 0;
    case WM_SYSKEYDOWN:
        // Alt+F4 closes the top-level window, wherever the focus is in it.
        // Posted, so the window with the focus is not destroyed in its own key message.
        if (wp == VK_F4) PostMessage(top_of(w)->hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
        return 0;
    case WM_SYSCHAR: {
        // Alt + a character: the menu of the top-level window.
        SendMessage(top_of(w)->hwnd, WM_SYSCOMMAND, SC_KEYMENU, static_cast<LPARAM>(wp));
        return 0;
    }
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX: {
        HBRUSH brush;
        COLORREF text, bk;
        ctl_color_defaults(msg, &brush, &text, &bk);
        if (auto dc = reinterpret_cast<HDC>(wp)) {
            SetTextColor(dc, text);
            SetBkColor(dc, bk);
        }
        return reinterpret_cast<LRESULT>(brush);
    }
    case WM_NCACTIVATE: return TRUE;
    default: return 0;
    }
}
