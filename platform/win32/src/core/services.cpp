// Built-in services and the hooks that replace them.
#include "win32/services.h"

#include <unistd.h>

#include <QGuiApplication>
#include <QScreen>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

namespace win32 {
namespace {

// A null pointer in the clock, random or screen slot means that the built-in behaviour is used.
// The slots do not own what they point to, so a service must outlive its time in the slot.
std::atomic<PromptService*> g_prompt{nullptr};
std::atomic<ClockService*> g_clock{nullptr};
std::atomic<RandomService*> g_random{nullptr};
std::atomic<ScreenService*> g_screen{nullptr};
std::atomic<OwnerWidgetResolver> g_owner_resolver{nullptr};

// ---- clock ----
class SystemClock final : public ClockService {
public:
    // The steady clock does not jump when the system time is set. The value keeps the low 32 bits
    // and wraps to 0 after 4294967296 ms, about 49.7 days; unsigned differences stay right across
    // one wrap.
    DWORD tick_count() override {
        auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now().time_since_epoch()).count();
        return static_cast<DWORD>(static_cast<std::uint64_t>(ms));
    }
    std::int64_t now() override {
        return std::chrono::duration_cast<std::chrono::seconds>(
            std::chrono::system_clock::now().time_since_epoch()).count();
    }
    bool local_time(std::int64_t t, std::tm* out) override {
        std::time_t tt = static_cast<std::time_t>(t);
        return localtime_r(&tt, out) != nullptr;
    }
    void sleep(DWORD ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
};
SystemClock g_system_clock;

// ---- random: the classic linear congruential generator, 15-bit results ----
class LcgRandom final : public RandomService {
public:
    void seed(std::uint32_t s) override {
        std::lock_guard lock(mutex_);
        state_ = s;
    }
    int next() override {
        std::lock_guard lock(mutex_);
        // The arithmetic wraps at 32 bits by design. From state 1 it gives 214013 + 2531011 =
        // 2745024, and the upper half of that, 2745024 >> 16, makes the first result 41.
        state_ = state_ * 214013u + 2531011u;
        return static_cast<int>((state_ >> 16) & 0x7FFF);
    }

private:
    std::mutex mutex_;
    std::uint32_t state_ = 1;
};
LcgRandom g_lcg;

// ---- folders ----
std::mutex g_folder_mutex;
std::string g_program_override, g_start_override, g_temp_override;

std::string with_slash(std::string s) {
    if (s.empty() || s.back() != '/') s += '/';
    return s;
}

std::string read_exe_path() {
    std::vector<char> buf(256);
    for (;;) {
        ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size());
        if (n < 0) return {};
        if (static_cast<std::size_t>(n) < buf.size()) return std::string(buf.data(), static_cast<std::size_t>(n));
        buf.resize(buf.size() * 2);
    }
}

std::string read_cwd() {
    std::vector<char> buf(256);
    for (;;) {
        // ERANGE means the buffer is too small and is doubled. With other errors, such as a
        // working folder that was removed, "/" stands in.
        if (getcwd(buf.data(), buf.size())) return buf.data();
        if (errno != ERANGE) return "/";
        buf.resize(buf.size() * 2);
    }
}

// Read once, when the layer is loaded.
const std::string g_start_real = with_slash(read_cwd());

}  // namespace

static ClockService& clock() {
    ClockService* c = g_clock.load();
    return c ? *c : g_system_clock;
}

// Returns the service that was set before, so a caller can put it back later.
PromptService* set_prompt_service(PromptService* s) { return g_prompt.exchange(s); }
PromptService* prompt_service() { return g_prompt.load(); }
void set_owner_widget_resolver(OwnerWidgetResolver r) { g_owner_resolver.store(r); }
OwnerWidgetResolver owner_widget_resolver() { return g_owner_resolver.load(); }

bool ClockService::wait(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, DWORD ms,
                        const std::function<bool()>& ready) {
    // The deadline is fixed once, so early or needless wake-ups do not lengthen the wait. After
    // the timeout ready() is asked a last time, as the state may have changed just then. The
    // caller holds `lock`, which also guards what ready() reads.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!ready())
        if (cv.wait_until(lock, deadline) == std::cv_status::timeout) return ready();
    return true;
}

bool clock_wait(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, DWORD ms,
                const std::function<bool()>& ready) {
    // This value stands for no time limit. The wait then goes past the clock service and ends only
    // when ready() is true.
    if (ms == 0xFFFFFFFFu) {
        while (!ready()) cv.wait(lock);
        return true;
    }
    return clock().wait(lock, cv, ms, ready);
}

ClockService* set_clock_service(ClockService* s) { return g_clock.exchange(s); }
ClockService* clock_service() { return g_clock.load(); }

RandomService* set_random_service(RandomService* s) { return g_random.exchange(s); }
RandomService* random_service() { return g_random.load(); }
static RandomService& random() {
    RandomService* r = g_random.load();
    return r ? *r : g_lcg;
}

ScreenService* set_screen_service(ScreenService* s) { return g_screen.exchange(s); }
ScreenService* screen_service() { return g_screen.load(); }

ScreenInfo screen_info() {
    if (ScreenService* s = g_screen.load()) return s->screen();
    ScreenInfo info;
    // The cast fails for a missing or a plain QCoreApplication, which has no screens. The defaults
    // of ScreenInfo are returned then, and also when there is no primary screen.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            QRect all = screen->geometry(), avail = screen->availableGeometry();
            info.width = all.width();
            info.height = all.height();
            info.avail_width = avail.width();
            info.avail_height = avail.height();
            info.depth = screen->depth();
        }
    }
    return info;
}

MessageBoxButtons message_box_buttons(UINT flags) {
    MessageBoxButtons b;
    auto set = [&b](std::initializer_list<int> ids) {
        for (int id : ids) b.ids[b.count++] = id;
    };
    switch (flags & MB_TYPEMASK) {
    case MB_OKCANCEL: set({IDOK, IDCANCEL}); break;
    case MB_ABORTRETRYIGNORE: set({IDABORT, IDRETRY, IDIGNORE}); break;
    case MB_YESNOCANCEL: set({IDYES, IDNO, IDCANCEL}); break;
    case MB_YESNO: set({IDYES, IDNO}); break;
    case MB_RETRYCANCEL: set({IDRETRY, IDCANCEL}); break;
    default: set({IDOK}); break;
    }
    // MB_DEFBUTTON2 is 0x100 and gives index 1, so with MB_YESNO the default is IDNO. An index
    // past the last button falls back to the first.
    int index = static_cast<int>((flags & MB_DEFMASK) >> 8);
    if (index >= b.count) index = 0;
    b.default_id = b.ids[index];
    // A single button also answers Escape. With several it is IDCANCEL whether or not the set
    // holds that button; MB_YESNO does not.
    b.escape_id = b.count == 1 ? b.ids[0] : IDCANCEL;
    return b;
}

std::string program_path() {
    std::lock_guard lock(g_folder_mutex);
    std::string real = read_exe_path();
    if (g_program_override.empty()) return real;
    auto slash = real.rfind('/');
    // Only the folder is replaced; the file name stays that of the running executable.
    return g_program_override + (slash == std::string::npos ? real : real.substr(slash + 1));
}
std::string program_folder() {
    {
        std::lock_guard lock(g_folder_mutex);
        if (!g_program_override.empty()) return g_program_override;
    }
    std::string p = read_exe_path();
    auto slash = p.rfind('/');
    // An executable path that cannot be read is empty and gives "/", so the result ends in a slash
    // in each case.
    return slash == std::string::npos ? std::string("/") : p.substr(0, slash + 1);
}
std::string start_folder() {
    std::lock_guard lock(g_folder_mutex);
    return g_start_override.empty() ? g_start_real : g_start_override;
}
std::string temp_folder() {
    std::lock_guard lock(g_folder_mutex);
    if (!g_temp_override.empty()) return g_temp_override;
    const char* t = std::getenv("TMPDIR");
    return with_slash(t && *t ? t : "/tmp");
}
void set_program_folder(const std::string& f) {
    std::lock_guard lock(g_folder_mutex);
    // An empty argument takes the override away again. It is kept from with_slash, which would
    // turn it into "/".
    g_program_override = f.empty() ? f : with_slash(f);
}
void set_start_folder(const std::string& f) {
    std::lock_guard lock(g_folder_mutex);
    g_start_override = f.empty() ? f : with_slash(f);
}
void set_temp_folder(const std::string& f) {
    std::lock_guard lock(g_folder_mutex);
    g_temp_override = f.empty() ? f : with_slash(f);
}

}  // namespace win32

// ---- Win32 and C run-time calls ----
DWORD GetTickCount() { return win32::clock().tick_count(); }
// Shares its clock with GetTickCount, so values of the two can be compared.
DWORD timeGetTime() { return win32::clock().tick_count(); }
void Sleep(DWORD ms) { win32::clock().sleep(ms); }

std::int64_t win32_time(std::int64_t* out) {
    std::int64_t t = win32::clock().now();
    if (out) *out = t;
    return t;
}
std::tm* win32_localtime(const std::int64_t* t, std::tm* out) {
    if (!t || !out) return nullptr;
    return win32::clock().local_time(*t, out) ? out : nullptr;
}

int win32_rand() { return win32::random().next(); }
void win32_srand(std::uint32_t seed) { win32::random().seed(seed); }

int GetSystemMetrics(int index) {
    switch (index) {
    case SM_CXSCREEN: return win32::screen_info().width;
    case SM_CYSCREEN: return win32::screen_info().height;
    case SM_CXFULLSCREEN: return win32::screen_info().avail_width;
    case SM_CYFULLSCREEN: return win32::screen_info().avail_height;
    // Fixed frame metrics of the layer's own window decoration.
    case SM_CXVSCROLL:
    case SM_CYHSCROLL: return 16;
    case SM_CYCAPTION: return 19;
    case SM_CXBORDER:
    case SM_CYBORDER: return 1;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME: return 3;
    case SM_CXFRAME:
    case SM_CYFRAME: return 4;
    // The smallest a sizing frame makes a window: the caption with room for
    // its buttons, on top of the frame.
    case SM_CXMINTRACK: return 112;
    // The caption of 19 plus a sizing frame of 4 above and below makes 27; it has to follow
    // SM_CYCAPTION and SM_CYFRAME.
    case SM_CYMINTRACK: return 19 + 2 * 4;
    case SM_CXICON:
    case SM_CYICON:
    case SM_CXCURSOR:
    case SM_CYCURSOR: return 32;
    case SM_CYMENU: return 19;
    case SM_CYSMCAPTION: return 15;
    default: return 0;
    }
}

int screen_colour_depth() { return win32::screen_info().depth; }

DWORD GetModuleFileName(HMODULE, LPSTR out, DWORD size) {
    if (!out || size == 0) return 0;
    std::string p = win32::program_path();
    // `size` counts the final NUL, so at most size - 1 characters fit: "/a/bcd" with size 5 is cut
    // to "/a/b" and returns 4. The check for 0 above keeps the subtraction from wrapping.
    std::size_t n = p.size() < size - 1 ? p.size() : size - 1;
    p.copy(out, n);
    out[n] = '\0';
    return static_cast<DWORD>(n);
}
