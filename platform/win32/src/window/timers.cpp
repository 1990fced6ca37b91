// Window and thread timers on the layer's clock (GetTickCount, which tests
// replace with a virtual clock). A due timer yields one WM_TIMER when the
// queue holds nothing else, as on Windows; ticks missed meanwhile coalesce.
#include <algorithm>
#include <map>

#include "window/wm_internal.h"

namespace win32::wm {
namespace {
struct Timer {
    UINT elapse;
    TIMERPROC proc;
    DWORD due;  // tick count of the next tick
};
using Key = std::pair<HWND, UINT_PTR>;
std::map<Key, Timer>& timers() {
    static std::map<Key, Timer> t;
    return t;
}
UINT_PTR g_next_thread_id = 0x7F00;

bool is_due(const Timer& t, DWORD now) { return static_cast<std::int32_t>(now - t.due) >= 0; }
}  // namespace

// The timer due by `due_by` that has waited longest.
bool take_due_timer(HWND filter, MSG* out, bool remove, DWORD due_by) {
    DWORD now = GetTickCount();
    auto best = timers().end();
    for (auto it = timers().begin(); it != timers().end(); ++it) {
        if (filter && it->first.first != filter && !IsChild(filter, it->first.first)) continue;
        if (!is_due(it->second, due_by)) continue;
        if (best == timers().end() || static_cast<std::int32_t>(it->second.due - best->second.due) < 0) best = it;
    }
    if (best == timers().end()) return false;
    *out = MSG{best->first.first, WM_TIMER, best->first.second, reinterpret_cast<LPARAM>(best->second.proc), now,
               {0, 0}};
    out->pt = win32::wm::cursor_pos();
    if (remove) best->second.due = now + std::max<UINT>(best->second.elapse, 1);
    return true;
}

long long next_timer_delay_ms() {
    if (timers().empty()) return -1;
    DWORD now = GetTickCount();
    long long best = -1;
    for (auto& [k, t] : timers()) {
        long long d = is_due(t, now) ? 0 : static_cast<long long>(static_cast<DWORD>(t.due - now));
        if (best < 0 || d < best) best = d;
    }
    return best;
}

void kill_window_timers(HWND hwnd) {
    for (auto it = timers().begin(); it != timers().end();) {
        if (it->first.first == hwnd) it = timers().erase(it);
        else ++it;
    }
}

}  // namespace win32::wm

using namespace win32::wm;

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT ms, TIMERPROC proc) {
    if (hwnd && !live(hwnd)) return 0;
    if (!hwnd) {
        // Thread timers: the id is the layer's; an existing one may be reset.
        if (!id || !timers().count({nullptr, id})) id = ++g_next_thread_id;
    }
    ms = std::max(ms, USER_TIMER_MINIMUM);
    timers()[{hwnd, id}] = Timer{ms, proc, GetTickCount() + ms};
    wake();
    return hwnd ? (id ? id : 1) : id;
}

UINT_PTR win32::set_idle_timer(HWND hwnd, UINT_PTR id) {
    if (!live(hwnd)) return 0;
    timers()[{hwnd, id}] = Timer{0, nullptr, GetTickCount()};
    wake();
    return id;
}

BOOL KillTimer(HWND hwnd, UINT_PTR id) { return timers().erase({hwnd, id}) ? TRUE : FALSE; }
