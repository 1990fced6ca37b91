// TApplication: main window, message loop with pre-processing, idle and
// modal loops; TModule and the response-table lookup.
#include "owl/applicat.h"

#include <algorithm>
#include <cstring>

#include "owl/framewin.h"
#include "win32/memory.h"
#include "win32/window_testing.h"
#include "window/internal.h"

using owl_internal::kIdleTimerId;

// ---- TModule -------------------------------------------------------------------------------
TModule::TModule(const char* name, HINSTANCE instance) : Name(name ? name : ""), Instance(instance) {}
TModule::TModule(const char* name) : Name(name ? name : ""), Instance(::GetModuleHandle(nullptr)) {}
TModule::~TModule() = default;

int TModule::LoadString(uint id, char* buf, int size) const { return ::LoadString(Instance, id, buf, size); }
// The buffer holds 1023 characters and a terminator, so a longer resource string is cut there. A
// missing string gives an empty result, the same as a string that is empty.
std::string TModule::LoadString(uint id) const {
    char buf[1024];
    int n = ::LoadString(Instance, id, buf, sizeof buf);
    return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
}
HBITMAP TModule::LoadBitmap(TResId id) const { return ::LoadBitmap(Instance, id); }
// Zero sizes without LR_DEFAULTSIZE make LoadImage keep the icon's own size, where LoadIcon would
// scale it to the system size.
HICON TModule::LoadIcon(TResId id) const { return static_cast<HICON>(::LoadImage(Instance, id, IMAGE_ICON, 0, 0, 0)); }
HCURSOR TModule::LoadCursor(TResId id) const { return ::LoadCursor(Instance, id); }
HMENU TModule::LoadMenu(TResId id) const { return ::LoadMenu(Instance, id); }
HACCEL TModule::LoadAccelerators(TResId id) const { return ::LoadAccelerators(Instance, id); }
HRSRC TModule::FindResource(TResId id, LPCSTR type) const { return ::FindResource(Instance, id, type); }

// Built on the first call, so it can be used from other static initialisers without depending on
// their order.
TModule& GetProgramModule() {
    static TModule program("program", ::GetModuleHandle(nullptr));
    return program;
}
TModule* Module = nullptr;

// ---- response tables ---------------------------------------------------------------------------
const TResponseEntry* TEventHandler::FindEventEntry(int, UINT, UINT) const { return nullptr; }

// Walks one table up to its End entry and returns the first match, so an earlier entry hides a
// later one with the same key. The kind decides which fields form the key: the id for commands and
// enablers, id and notification code for notifications, the message for the rest. A null table
// gives null.
const TResponseEntry* OwlFindEntry(const TResponseEntry* t, int kind, UINT msg, UINT id) {
    for (; t && t->EntryKind != TResponseEntry::End; ++t) {
        if (t->EntryKind != kind) continue;
        switch (kind) {
        case TResponseEntry::Command:
        case TResponseEntry::Enable:
            if (t->Id == id) return t;
            break;
        case TResponseEntry::Notify:
            if (t->Id == id && t->Msg == msg) return t;
            break;
        case TResponseEntry::Message:
            if (t->Msg == msg) return t;
            break;
        case TResponseEntry::Registered:
            // Windows returns the same number for the same name throughout a session, so
            // registering again is a lookup here.
            if (t->Name && ::RegisterWindowMessage(t->Name) == msg) return t;
            break;
        default: break;
        }
    }
    return nullptr;
}

LRESULT owl_detail::MarkerDispatch(TEventHandler*, TEventArgs&) { return 0; }

// ---- TApplication ----------------------------------------------------------------------------------
namespace {
TApplication* g_app = nullptr;
}

TApplication* TApplication::Current() { return g_app; }

// The application made last becomes the current one, while the global Module keeps the first
// module it was given. The filter captures this, so the destructor has to remove it.
TApplication::TApplication(const char* name) : TModule(name, ::GetModuleHandle(nullptr)) {
    g_app = this;
    if (!::Module) ::Module = this;
    win32::ensure_application();
    win32::keep_freed_picture_buffers();
    win32::testing::set_pump_filter([this](MSG& m) { return FilterMsg(m); });
}

TApplication::TApplication(const char* name, TModule*& module) : TApplication(name) { module = this; }

// The order matters. The message filter goes first because it points at this object, and help is
// closed while MainWindow can still supply the owner handle.
TApplication::~TApplication() {
    win32::testing::set_pump_filter(nullptr);
    // Help outlives no application, also one that ended without being asked.
    CloseHelp();
    if (MainWindow && TWindow::IsAlive(MainWindow)) {
        // MainWindow is cleared before the delete, so code that runs during the window's
        // destruction does not reach a half-destroyed window through it.
        TFrameWindow* w = MainWindow;
        MainWindow = nullptr;
        delete w;
    }
    // A quit request of this application's main window ends with it.
    MSG m;
    // A WM_QUIT left in the thread's queue would end the loop of the next application in this
    // thread at once.
    while (::PeekMessage(&m, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
    if (::Module == this) ::Module = nullptr;
    if (g_app == this) g_app = nullptr;
}

// Moves the main window flag to the new window and returns the old one, which is not deleted here.
// The old pointer is checked first, as that window may be gone already.
TFrameWindow* TApplication::SetMainWindow(TFrameWindow* window) {
    TFrameWindow* old = MainWindow;
    if (old && TWindow::IsAlive(old)) old->ClearFlag(wfMainWindow);
    MainWindow = window;
    if (window) window->SetFlag(wfMainWindow);
    return old;
}

void TApplication::InitInstance() {
    InitMainWindow();
    if (MainWindow) {
        MainWindow->SetFlag(wfMainWindow);
        if (MainWindow->Create()) MainWindow->ShowWindow(nCmdShow);
        // The window came up painted, with no message through the loop yet:
        // the first idle pass (command enablers) follows all the same.
        ArmIdle();
    }
}

void TApplication::InitMainWindow() {
    if (!MainWindow) SetMainWindow(new TFrameWindow(nullptr, GetName()));
}

int TApplication::TermInstance(int status) { return status; }

// Runs the one-time initialisation on the first call, then pumps messages until WM_QUIT and passes
// its exit code to TermInstance. Without a main window it returns straight away.
int TApplication::Run() {
    if (!Initialised) {
        Initialised = true;
        InitApplication();
        InitInstance();
    }
    if (!MainWindow) return TermInstance(0);
    MSG msg;
    int status = 0;
    long idle = 0;
    for (;;) {
        if (!::PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
            // With an empty queue the idle passes are numbered 0, 1, 2 and so on for as long as
            // IdleAction asks for more. Once it returns false, GetMessage blocks until something
            // arrives, and that message starts the count again at 0.
            if (IdleAction(idle++)) continue;
        }
        BOOL r = ::GetMessage(&msg, nullptr, 0, 0);
        if (r == 0) {
            status = static_cast<int>(msg.wParam);
            break;
        }
        if (r < 0) break;
        idle = 0;
        ProcessMsg(msg);
    }
    return TermInstance(status);
}

void TApplication::ProcessMsg(MSG& msg) {
    if (FilterMsg(msg)) return;
    ::TranslateMessage(&msg);
    ::DispatchMessage(&msg);
}

// Shared by ProcessMsg and the filter set in the constructor. True means that the message is used
// up and must not be dispatched. The idle timer's own tick returns before ArmIdle, otherwise each
// tick would start the next and the program would never come to rest.
bool TApplication::FilterMsg(MSG& msg) {
    if (msg.message == WM_TIMER && msg.wParam == kIdleTimerId && MainWindow && msg.hwnd == MainWindow->GetHandle()) {
        IdleTick();
        return true;
    }
    ArmIdle();
    return ProcessAppMsg(msg);
}

bool TApplication::ProcessAppMsg(MSG& msg) {
    const bool input = (msg.message >= WM_KEYFIRST && msg.message <= WM_KEYLAST) ||
                       (msg.message >= WM_MOUSEFIRST && msg.message <= WM_MOUSELAST);
    if (!input) return false;
    // Keyboard and mouse messages are offered to the target window first and then to its parents,
    // so a frame can see keys typed into a child control. The first window that takes the message
    // ends the walk.
    for (HWND h = msg.hwnd; h; h = ::GetParent(h)) {
        TWindow* w = TWindow::GetWindowPtr(h);
        if (w && w->PreProcessMsg(msg)) return true;
    }
    return false;
}

// At most one idle timer is pending. If the timer cannot be set, IdleArmed stays false and the
// next message tries again.
void TApplication::ArmIdle() {
    if (IdleArmed || !MainWindow || !MainWindow->GetHandle()) return;
    IdleArmed = win32::set_idle_timer(MainWindow->GetHandle(), kIdleTimerId) != 0;
}

// The timer repeats by nature, so it is killed before the idle work to make it fire once. This is
// how idle work also runs inside BeginModal, whose loop has no idle pass of its own.
void TApplication::IdleTick() {
    if (MainWindow && MainWindow->GetHandle()) ::KillTimer(MainWindow->GetHandle(), kIdleTimerId);
    IdleArmed = false;
    IdleAction(0);
}

bool TApplication::IdleAction(long idleCount) {
    return MainWindow && MainWindow->GetHandle() && MainWindow->IdleAction(idleCount);
}

// Help is closed only after the main window has agreed, so a refused close leaves the help windows
// open.
bool TApplication::CanClose() {
    if (MainWindow && MainWindow->GetHandle() && !MainWindow->CanClose()) return false;
    CloseHelp();
    return true;
}

// ---- help -------------------------------------------------------------------------------------
namespace {
// The help files opened through TWindow::WinHelp and not yet quit, each listed once. The list is
// shared by the whole program.
std::vector<std::string>& open_help() {
    static std::vector<std::string> files;
    return files;
}
}  // namespace

const std::vector<std::string>& TApplication::GetOpenHelpFiles() { return open_help(); }

void TApplication::CloseHelp() {
    // Taken first: a quit goes through the seam, which may call back.
    std::vector<std::string> files;
    files.swap(open_help());
    HWND owner = MainWindow && TWindow::IsAlive(MainWindow) ? MainWindow->GetHandle() : nullptr;
    for (const std::string& f : files) ::WinHelp(owner, f.c_str(), HELP_QUIT, 0);
}

bool TWindow::WinHelp(const char* helpFile, uint command, ULONG_PTR data) const {
    return WinHelp(HWindow, helpFile, command, data);
}

// A file enters the list on its first successful call and leaves it on HELP_QUIT, whatever that
// call returned. Opening the same file three times therefore needs a single quit in CloseHelp.
bool TWindow::WinHelp(HWND owner, const char* helpFile, uint command, ULONG_PTR data) {
    const bool ok = ::WinHelp(owner, helpFile, command, data) != FALSE;
    const std::string file = helpFile ? helpFile : "";
    auto& files = open_help();
    auto it = std::find(files.begin(), files.end(), file);
    if (command == HELP_QUIT) {
        if (it != files.end()) files.erase(it);
    } else if (ok && it == files.end() && !file.empty()) {
        files.push_back(file);
    }
    return ok;
}

int TApplication::MessageBox(HWND wnd, const char* text, const char* caption, uint type) {
    return ::MessageBox(wnd, text, caption ? caption : GetName(), type);
}

// Runs a nested message loop until EndModal marks its stack entry as finished. Each entry holds a
// running flag and a result. A dialog opened from another gets level 2, and on its end the stack
// shrinks to 1 while the outer loop goes on.
int TApplication::BeginModal(TWindow* window, int) {
    ModalStack.push_back({1, 0});
    const std::size_t level = ModalStack.size();
    const win32::ModalLoop loop(window ? window->GetHandle() : nullptr);
    HWND owner = MainWindow ? MainWindow->GetHandle() : nullptr;
    // The main window is disabled for the duration, except when it is itself the modal window.
    const bool disable = owner && (!window || window->GetHandle() != owner);
    if (disable) ::EnableWindow(owner, FALSE);
    MSG msg;
    while (ModalStack.size() >= level && ModalStack[level - 1].first) {
        BOOL r = ::GetMessage(&msg, nullptr, 0, 0);
        if (r <= 0) {
            // This loop has swallowed the WM_QUIT, so it is posted again for the loop outside,
            // which would otherwise never end.
            if (r == 0) ::PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        ProcessMsg(msg);
    }
    // The owner may have been destroyed while the loop ran.
    if (disable && ::IsWindow(owner)) ::EnableWindow(owner, TRUE);
    int result = ModalStack.size() >= level ? ModalStack[level - 1].second : 0;
    ModalStack.resize(level - 1);
    return result;
}

// Ends the innermost modal loop only. The empty message wakes its GetMessage, which would
// otherwise sleep on and not look at the changed flag.
void TApplication::EndModal(int result) {
    if (ModalStack.empty()) return;
    ModalStack.back() = {0, result};
    ::PostMessage(nullptr, WM_NULL, 0, 0);
}

DEFINE_RESPONSE_TABLE(TApplication)
END_RESPONSE_TABLE;
