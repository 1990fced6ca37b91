// TWindow: binding objects to native windows, the life cycle, message
// cracking and the default handlers.
#include "owl/window.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>
#include <utility>
#include <vector>

#include "owl/applicat.h"
#include "owl/framewin.h"
#include "owl/scroller.h"
#include "owl/windc.h"
#include "window/internal.h"

namespace {

// Window property that maps a native handle back to its TWindow. AttachHandle sets it, the window
// procedures and GetWindowPtr read it, and DetachHandle and the destructor remove it.
const char kObjectProp[] = "OwlObject";
const char kClassName[] = "OwlWindow";

// Addresses of the constructed and not yet destroyed windows. A handler may delete its own window,
// so code that runs after a handler asks this set, through IsAlive, before touching a member. The
// function-local static is built on first use, so even a window constructed during static
// initialization finds it ready.
std::unordered_set<const TWindow*>& live_set() {
    static std::unordered_set<const TWindow*> s;
    return s;
}

// The object whose CreateWindowEx call is in progress. It bridges the gap until the new handle
// carries the object property.
TWindow* g_creating = nullptr;

}  // namespace

namespace owl_internal {

// Written by EvCommand for commands that come without a control handle: 1 when a table entry ran,
// 0 when none matched. Control notifications leave it alone.
int g_command_outcome = -1;

void ensure_window_class() {
    static bool done = false;
    if (done) return;
    win32::ensure_application();
    WNDCLASS wc{};
    // Without this style Windows sends no double-click messages, and the EvLButtonDblClk and
    // EvRButtonDblClk handlers would stay silent.
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = &OwlWindowProc;
    wc.hInstance = nullptr;
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    // A class brush may be given as a system color index plus one; the one keeps index 0 from
    // looking like a null brush.
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<std::intptr_t>(COLOR_WINDOW + 1));
    wc.lpszClassName = kClassName;
    RegisterClass(&wc);
    done = true;
}

// Runs one message through a window object. The event state is saved and put back because handlers
// can cause nested messages to the same window: after an inner message returns, DefaultProcessing
// in the outer handler must still see the outer message. With dialog set, a request for default
// handling is reported through wantDefault instead of being carried out.
LRESULT dispatch_to(TWindow* w, HWND h, UINT msg, WPARAM wp, LPARAM lp, bool dialog, bool* wantDefault) {
    auto saved = w->CurrentEvent;
    bool savedDlg = w->InDialogProc, savedWant = w->DefaultWanted;
    w->CurrentEvent = {msg, wp, lp};
    w->InDialogProc = dialog;
    w->DefaultWanted = false;
    LRESULT r;
    // This is the last message a native window receives, so it bypasses WindowProc. Default
    // processing needs HWindow and therefore runs before the handle is detached.
    if (msg == WM_NCDESTROY) {
        r = w->DefaultProcessing();
        if (wantDefault) *wantDefault = w->DefaultWanted;
        if (TWindow::IsAlive(w) && w->HWindow == h) w->DetachHandle();
        return r;
    }
    r = w->WindowProc(msg, wp, lp);
    // The handler may have deleted w. Its members are then gone, so nothing is restored and no
    // default handling is requested.
    if (TWindow::IsAlive(w)) {
        if (wantDefault) *wantDefault = w->DefaultWanted;
        w->CurrentEvent = saved;
        w->InDialogProc = savedDlg;
        w->DefaultWanted = savedWant;
    } else if (wantDefault) {
        *wantDefault = false;
    }
    return r;
}

// Hands over the pending object and clears the slot, so that a second window created during the
// same call can't claim it too.
TWindow* take_creating() {
    TWindow* w = g_creating;
    g_creating = nullptr;
    return w;
}
void set_creating(TWindow* w) { g_creating = w; }

}  // namespace owl_internal

using namespace owl_internal;

// ---- procedures ---------------------------------------------------------------------------
LRESULT CALLBACK OwlWindowProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    auto* w = static_cast<TWindow*>(GetProp(h, kObjectProp));
    if (!w) {
        // The first message arrives while CreateWindowEx is still running, before its caller knows
        // the handle. Binding the object here lets it receive the creation messages as well.
        if (TWindow* c = take_creating()) {
            c->AttachHandle(h);
            w = c;
        }
    }
    // Reached by a window with no object, or after the object's destruction has begun.
    if (!w || !TWindow::IsAlive(w)) return ::DefWindowProc(h, msg, wp, lp);
    return dispatch_to(w, h, msg, wp, lp, false, nullptr);
}

LRESULT CALLBACK OwlSubclassProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    auto* w = static_cast<TWindow*>(GetProp(h, kObjectProp));
    if (!w || !TWindow::IsAlive(w)) {
        // The original procedure is also kept as a window property, because the control may
        // outlive its object and DefaultProc can't be read from a deleted one.
        auto old = reinterpret_cast<WNDPROC>(GetProp(h, "OwlOldProc"));
        return old ? CallWindowProc(old, h, msg, wp, lp) : ::DefWindowProc(h, msg, wp, lp);
    }
    return dispatch_to(w, h, msg, wp, lp, false, nullptr);
}

// ---- TDropInfo ------------------------------------------------------------------------------
uint TDropInfo::DragQueryFileCount() const { return ::DragQueryFile(Handle, 0xFFFFFFFFu, nullptr, 0); }
// With a null name and zero length this returns the length needed, without the terminator;
// TFileDroplet uses that to size its buffer.
uint TDropInfo::DragQueryFile(uint index, char* name, uint nameLen) const {
    return ::DragQueryFile(Handle, index, name, nameLen);
}
bool TDropInfo::DragQueryPoint(TPoint& point) const { return ::DragQueryPoint(Handle, &point) != FALSE; }
void TDropInfo::DragFinish() const { ::DragFinish(Handle); }

TFileDroplet::TFileDroplet(const char* fileName, const TPoint& point, bool inClientArea)
    : FileName(fileName ? fileName : ""), Point(point), InClientArea(inClientArea) {}

// DragQueryPoint fills Point as a side effect while InClientArea is being initialized. This relies
// on Point being declared before InClientArea, since members are initialized in declaration order.
TFileDroplet::TFileDroplet(const TDropInfo& drop, int index) : InClientArea(drop.DragQueryPoint(Point)) {
    const auto i = static_cast<uint>(index);
    // The extra character holds the terminator: for "notes.txt" the query returns 9 and the buffer
    // gets 10. If the query returns 0, the single zero byte yields an empty name.
    std::vector<char> name(drop.DragQueryFile(i, nullptr, 0) + 1, '\0');
    drop.DragQueryFile(i, name.data(), static_cast<uint>(name.size()));
    FileName = name.data();
}

// ---- construction -----------------------------------------------------------------------------
TWindow::TWindow() { live_set().insert(this); }

TWindow::TWindow(TWindow* parent, const char* title, TModule* module) {
    live_set().insert(this);
    Init(parent, title, module);
}

// Wraps a window that exists already. The object property is not set, so its messages don't come
// here and GetWindowPtr won't find this object. wfAlias also keeps Destroy and the destructor from
// destroying the native window.
TWindow::TWindow(HWND handle, TModule* module) {
    live_set().insert(this);
    ModulePtr = module;
    SetFlag(wfAlias);
    HWindow = handle;
}

// Sets the creation attributes but makes no native window; that waits for Create. A parent makes
// this a visible child with zero size, while no parent gives a top-level window at default
// position and size.
void TWindow::Init(TWindow* parent, const char* title, TModule* module) {
    // Frees an earlier title, so Init can run again on the same object.
    delete[] Title;
    Title = dup_text(title);
    // An explicit module wins, then the parent's; with neither, the pointer stays null.
    ModulePtr = module ? module : (parent ? parent->GetModule() : nullptr);
    Attr.Style = WS_CHILD | WS_VISIBLE;
    Attr.X = Attr.Y = Attr.W = Attr.H = 0;
    if (parent) {
        // Marks the child for CreateChildren, which creates it along with its parent.
        SetFlag(wfAutoCreate);
        parent->AddChild(this);
    } else {
        // WS_VISIBLE is absent here, so a top-level window starts hidden unless the style is
        // changed before Create.
        Attr.Style = WS_OVERLAPPEDWINDOW;
        Attr.X = Attr.Y = Attr.W = Attr.H = CW_USEDEFAULT;
    }
}

// Leaving the live set comes first, so messages sent during the rest of the teardown treat this
// object as gone.
TWindow::~TWindow() {
    live_set().erase(this);
    if (HWindow && !IsFlagSet(wfAlias)) {
        HWND h = HWindow;
        // With the property removed, the messages sent by DestroyWindow go to the default or
        // original procedure, not to handlers of a half-destroyed object. It follows that
        // EvDestroy and CleanupWindow don't run on this path.
        RemoveProp(h, kObjectProp);
        HWindow = nullptr;
        if (::IsWindow(h)) ::DestroyWindow(h);
    }
    // Children are deleted from a copy of the list, since their destructors may run code that
    // changes it. The checks skip a child that an earlier deletion took along or that has moved to
    // another parent. Children don't unlink themselves here, because IsAlive is already false for
    // this parent; the clear below drops their pointers.
    auto kids = Children;
    for (TWindow* c : kids)
        if (IsAlive(c) && c->Parent == this) delete c;
    Children.clear();
    if (Parent && IsAlive(Parent)) Parent->RemoveChild(this);
    Parent = nullptr;
    // Keeps the application from holding a pointer to a deleted main window.
    if (TApplication* app = TApplication::Current())
        if (app->GetMainWindow() == this) app->ForgetMainWindow();
    delete Scroller;
    Scroller = nullptr;
    delete[] Title;
}

// Compares the address without reading through it, so a pointer to a deleted window may be passed;
// null gives false.
bool TWindow::IsAlive(const TWindow* window) { return window && live_set().count(window) != 0; }

TWindow* TWindow::GetWindowPtr(HWND hwnd) {
    if (!hwnd) return nullptr;
    auto* w = static_cast<TWindow*>(GetProp(hwnd, kObjectProp));
    return IsAlive(w) ? w : nullptr;
}

TApplication* TWindow::GetApplication() const { return TApplication::Current(); }

// Adding the same child twice leaves one list entry. A previous parent's list is not touched, so
// SetParent unlinks the child there first.
void TWindow::AddChild(TWindow* child) {
    if (std::find(Children.begin(), Children.end(), child) == Children.end()) Children.push_back(child);
    child->Parent = this;
}

void TWindow::RemoveChild(TWindow* child) {
    Children.erase(std::remove(Children.begin(), Children.end(), child), Children.end());
}

// Updates the object lists first and the native window second. Before creation just the lists
// change, and PerformCreate picks up the new parent later. A null parent makes the desktop the
// native parent.
void TWindow::SetParent(TWindow* newParent) {
    if (Parent == newParent) return;
    if (Parent && IsAlive(Parent)) Parent->RemoveChild(this);
    Parent = nullptr;
    if (newParent) newParent->AddChild(this);
    if (HWindow) ::SetParent(HWindow, newParent ? newParent->HWindow : nullptr);
}

// Walks the siblings in a ring: with children A, B, C, the one after C is A, and an only child
// gets itself. Loops over siblings must stop when they return to their start.
TWindow* TWindow::Next() const {
    if (!Parent) return nullptr;
    auto& v = Parent->Children;
    auto it = std::find(v.begin(), v.end(), this);
    if (it == v.end()) return nullptr;
    ++it;
    return it == v.end() ? v.front() : *it;
}

// The same ring backwards: with children A, B, C, the one before A is C.
TWindow* TWindow::Previous() const {
    if (!Parent) return nullptr;
    auto& v = Parent->Children;
    auto it = std::find(v.begin(), v.end(), this);
    if (it == v.end()) return nullptr;
    return it == v.begin() ? v.back() : *(it - 1);
}

// Searches direct children, not grandchildren. With duplicate ids the one added first wins.
TWindow* TWindow::ChildWithId(int id) const {
    for (TWindow* c : Children)
        if (c->GetId() == id) return c;
    return nullptr;
}

void TWindow::AttachHandle(HWND hwnd) {
    HWindow = hwnd;
    SetProp(hwnd, kObjectProp, this);
}

void TWindow::DetachHandle() {
    // Needs the handle, so it runs before HWindow is cleared.
    if (HWindow) RemoveProp(HWindow, kObjectProp);
    HWindow = nullptr;
    ClearFlag(wfFullyCreated);
}

const char* TWindow::GetClassName() { return kClassName; }

// ---- life cycle ------------------------------------------------------------------------------------
bool TWindow::Create() {
    // An existing handle counts as success, which makes repeated calls harmless and covers
    // aliases.
    if (HWindow) return true;
    // A child can't be created before its parent has a native window.
    if (Parent && !Parent->HWindow) return false;
    if (!PerformCreate() || !HWindow) return false;
    // Re-arms the cleanup in EvDestroy, so a window that is destroyed and created again is cleaned
    // up again.
    CleanedUp = false;
    SetupWindow();
    // SetupWindow is overridable work that may delete this object. The result is still true,
    // because creation itself succeeded.
    if (IsAlive(this)) SetFlag(wfFullyCreated);
    return true;
}

// Creates the native window by one of two routes. A window of this library's own class is bound by
// OwlWindowProc during creation. A window of another class is bound and subclassed once
// CreateWindowEx returns, so its creation messages reach just its original procedure.
bool TWindow::PerformCreate() {
    const char* cls = GetClassName();
    const bool ours = std::strcmp(cls, kClassName) == 0;
    if (ours) ensure_window_class();
    else win32::ensure_application();
    HWND parent = Parent ? Parent->HWindow : nullptr;
    HMENU menu = nullptr;
    // For a child window this parameter of CreateWindowEx carries the control id instead of a menu
    // handle.
    if (Attr.Style & WS_CHILD) menu = reinterpret_cast<HMENU>(static_cast<std::intptr_t>(Attr.Id));
    else if (!Attr.Menu.IsNull()) menu = ::LoadMenu(ModulePtr ? ModulePtr->GetInstance() : nullptr, Attr.Menu);
    HINSTANCE inst = ModulePtr ? ModulePtr->GetInstance() : nullptr;
    // A foreign class doesn't start in OwlWindowProc, so the slot stays empty; otherwise some
    // other window created meanwhile could claim this object.
    set_creating(ours ? this : nullptr);
    HWND h = CreateWindowEx(Attr.ExStyle, cls, Title ? Title : "", Attr.Style, Attr.X, Attr.Y, Attr.W, Attr.H,
                            parent, menu, inst, Attr.Param);
    // Clears a claim left over when creation failed before the first message.
    set_creating(nullptr);
    if (!h) return false;
    if (!ours) {
        AttachHandle(h);
        // The old procedure is stored in both places before the new one is installed, because
        // OwlSubclassProc and DefaultProcessing may need it from the first message on.
        DefaultProc = reinterpret_cast<WNDPROC>(GetWindowLong(h, GWL_WNDPROC));
        SetProp(h, "OwlOldProc", reinterpret_cast<HANDLE>(DefaultProc));
        SetWindowLong(h, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(&OwlSubclassProc));
        SetFlag(wfSubclassed);
    } else if (!HWindow) {
        AttachHandle(h);
    }
    return true;
}

void TWindow::SetupWindow() {
    // Children come before the scroll range. Creating them runs their setup code, hence the check
    // that this window still exists.
    CreateChildren();
    if (Scroller && IsAlive(this)) Scroller->SetSBarRange();
}

void TWindow::CleanupWindow() {}

// Creates the children that are marked wfAutoCreate and have no handle yet. A failure makes the
// result false but doesn't stop the remaining children from being tried.
bool TWindow::CreateChildren() {
    bool ok = true;
    ForEach([&](TWindow* c) {
        if (!c->HWindow && c->IsFlagSet(wfAutoCreate))
            if (!c->Create()) ok = false;
    });
    return ok;
}

void TWindow::Destroy(int) {
    if (!HWindow) return;
    HWND h = HWindow;
    // An alias doesn't own its window and leaves it standing.
    if (IsFlagSet(wfAlias)) return;
    if (::IsWindow(h)) ::DestroyWindow(h);
    // Normally WM_NCDESTROY has detached the handle by now. This covers a handle that was already
    // invalid, and comparing with h spares a new window attached in the meantime.
    if (IsAlive(this) && HWindow == h) DetachHandle();
}

// Asks the children that have a native window and stops at the first refusal. The copy and the
// checks allow a child's answer to delete or move siblings.
bool TWindow::CanClose() {
    auto snapshot = Children;
    for (TWindow* c : snapshot) {
        if (!IsAlive(c) || c->Parent != this || !c->HWindow) continue;
        if (!c->CanClose()) return false;
    }
    return true;
}

// Closes with the children's consent; ShutDownWindow does the same work without asking.
void TWindow::CloseWindow(int retVal) {
    if (CanClose()) ShutDownWindow(retVal);
}

void TWindow::ShutDownWindow(int retVal) {
    Destroy(retVal);
    // The object may be gone when this returns, so callers must check IsAlive before using it
    // again.
    if (IsAlive(this) && IsFlagSet(wfDeleteOnClose)) delete this;
}

// ---- commands --------------------------------------------------------------------------------------
LRESULT TWindow::EvCommand(uint id, HWND hWndCtl, uint notifyCode) {
    // True when the arguments describe the message being dispatched. DefaultProcessing replays
    // CurrentEvent, so after a direct call with other arguments it would send the wrong message;
    // such a call returns 0 instead.
    const bool current = CurrentEvent.Msg == WM_COMMAND && LOWORD(CurrentEvent.WParam) == id &&
                         reinterpret_cast<HWND>(CurrentEvent.LParam) == hWndCtl;
    // No control handle means a menu item or accelerator, which is looked up by id alone.
    if (!hWndCtl) {
        if (const TResponseEntry* e = FindCommand(id)) {
            TEventArgs a{WM_COMMAND, id, MAKEWPARAM(id, notifyCode), 0, nullptr};
            DispatchEntry(*e, a);
            // The handler may have deleted this object, so the outcome goes to a global rather
            // than a member.
            g_command_outcome = 1;
            return 0;
        }
        g_command_outcome = 0;
        return current ? DefaultProcessing() : 0;
    }
    // A control's notification must match both code and id. A click on button 101 has code
    // BN_CLICKED, which is 0, so the rebuilt WParam is 101.
    if (const TResponseEntry* e = FindEventEntry(TResponseEntry::Notify, notifyCode, id)) {
        TEventArgs a{WM_COMMAND, id, MAKEWPARAM(id, notifyCode), reinterpret_cast<LPARAM>(hWndCtl), nullptr};
        return DispatchEntry(*e, a);
    }
    return current ? DefaultProcessing() : 0;
}

// Lets the matching enabler decide first. If it leaves the command unhandled, or there is none,
// the existence of a command handler is recorded on ce.
void TWindow::EvCommandEnable(TCommandEnabler& ce) {
    if (const TResponseEntry* e = FindEnabler(ce.GetId())) {
        TEventArgs a{0, ce.GetId(), 0, 0, &ce};
        DispatchEntry(*e, a);
        if (!IsAlive(this)) return;
    }
    if (!ce.GetHandled() && FindCommand(ce.GetId())) ce.SetCommandSeen();
}

LRESULT TWindow::EvNotify(uint id, TNotify& info) {
    if (const TResponseEntry* e = FindEventEntry(TResponseEntry::Notify, info.code, id)) {
        TEventArgs a{WM_NOTIFY, id, id, reinterpret_cast<LPARAM>(&info), nullptr};
        return DispatchEntry(*e, a);
    }
    // DefaultProcessing replays the current message, so it is used just while a WM_NOTIFY is being
    // dispatched.
    return CurrentEvent.Msg == WM_NOTIFY ? DefaultProcessing() : 0;
}

bool TWindow::PreProcessMsg(MSG&) { return false; }
namespace {
// Greys or enables a child button (and checks a check box or radio button) for its parent's enabler;
// only a change touches the button, so an idle pass makes no new work.
class TChildButtonEnabler : public TCommandEnabler {
public:
    TChildButtonEnabler(HWND button, uint id, HWND receiver) : TCommandEnabler(id, receiver), Button(button) {}
    void Apply() override {
        // The two negations reduce both values to plain booleans before comparing. Without a
        // decision the button keeps its state.
        if (Decided && !::IsWindowEnabled(Button) != !Enabled) ::EnableWindow(Button, Enabled);
        // A negative Check means no check state was requested.
        if (Check >= 0 && ::SendMessage(Button, BM_GETCHECK, 0, 0) != Check)
            ::SendMessage(Button, BM_SETCHECK, static_cast<WPARAM>(Check), 0);
    }

private:
    HWND Button;
};
}  // namespace

// Runs the enablers for this window's buttons, then passes the idle call on to the children.
// Buttons are gathered before a handler runs, because a handler may create or destroy siblings and
// upset the walk through the native child list.
bool TWindow::IdleAction(long idleCount) {
    // The child buttons whose ids have an enabler in this window's table.
    std::vector<std::pair<HWND, uint>> buttons;
    for (HWND c = ::GetWindow(HWindow, GW_CHILD); c; c = ::GetWindow(c, GW_HWNDNEXT)) {
        char cls[16] = {};
        ::GetClassName(c, cls, sizeof cls);
        const auto id = static_cast<uint>(::GetDlgCtrlID(c));
        if (std::strcmp(cls, "BUTTON") == 0 && id && FindEnabler(id)) buttons.emplace_back(c, id);
    }
    for (auto [button, id] : buttons) {
        const TResponseEntry* e = FindEnabler(id);
        // An earlier handler may have destroyed this button.
        if (!e || !::IsWindow(button)) continue;
        TChildButtonEnabler ce(button, id, HWindow);
        TEventArgs a{0, id, 0, 0, &ce};
        DispatchEntry(*e, a);
        // The handler deleted this window, so neither the remaining buttons nor the children can
        // be visited.
        if (!IsAlive(this)) return false;
        if (::IsWindow(button)) ce.Apply();
    }
    // True if at least one child asks for more idle time; the others are still called.
    bool more = false;
    ForEach([&](TWindow* c) {
        if (c->HWindow && c->IdleAction(idleCount)) more = true;
    });
    return more;
}

void TWindow::EnableMenuItems(HMENU menu, TWindow* receiver) {
    // A failed count is -1, and the loop then does nothing.
    int n = GetMenuItemCount(menu);
    for (int i = 0; i < n; ++i) {
        UINT id = GetMenuItemID(menu, i);
        // GetMenuItemID gives -1 for an item that opens a submenu. Items inside it are handled
        // when that submenu sends its own WM_INITMENUPOPUP.
        if (id == static_cast<UINT>(-1) || id == 0) continue;
        if (GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION) & MF_SEPARATOR) continue;
        TMenuItemEnabler ce(menu, id, receiver ? receiver->HWindow : HWindow, i);
        // A frame window routes the request by its own rules; another window answers from its own
        // table.
        if (TFrameWindow* f = dynamic_cast<TFrameWindow*>(receiver ? receiver : this)) f->RouteCommandEnable(ce);
        else (receiver ? receiver : this)->EvCommandEnable(ce);
        // Runs after routing, when the handlers have had their say.
        ce.Finish();
    }
}

// ---- message cracking ------------------------------------------------------------------------------
LRESULT TWindow::WindowProc(UINT msg, WPARAM wp, LPARAM lp) { return HandleMessage(msg, wp, lp); }

// Coordinates are signed 16-bit values and can be negative, for example on a monitor left of the
// primary one or during mouse capture. An lp of 0x0014FFF6 gives x = -10 and y = 20; without the
// casts x would be 65526.
static TPoint point_of(LPARAM lp) {
    return TPoint(static_cast<short>(LOWORD(lp)), static_cast<short>(HIWORD(lp)));
}

// Looks in the response table first and falls back to the Ev handlers. A table entry for a message
// therefore replaces the handling below, including the splitting of WM_COMMAND and WM_NOTIFY.
LRESULT TWindow::HandleMessage(UINT msg, WPARAM wp, LPARAM lp) {
    // RegisterWindowMessage hands out numbers in this range at run time. One without a Registered
    // entry still gets the plain message lookup below.
    if (msg >= 0xC000 && msg <= 0xFFFF) {
        if (const TResponseEntry* e = FindEventEntry(TResponseEntry::Registered, msg, 0)) {
            TEventArgs a{msg, 0, wp, lp, nullptr};
            return DispatchEntry(*e, a);
        }
    }
    if (const TResponseEntry* e = FindEventEntry(TResponseEntry::Message, msg, 0)) {
        TEventArgs a{msg, 0, wp, lp, nullptr};
        return DispatchEntry(*e, a);
    }
    switch (msg) {
    case WM_COMMAND: return EvCommand(LOWORD(wp), reinterpret_cast<HWND>(lp), HIWORD(wp));
    case WM_NOTIFY: {
        auto* n = reinterpret_cast<TNotify*>(lp);
        if (!n) return DefaultProcessing();
        return EvNotify(static_cast<uint>(n->idFrom), *n);
    }
    case WM_SIZE: {
        // Sizes are read unsigned, unlike points, so a width of 40000 stays 40000.
        TSize s(LOWORD(lp), HIWORD(lp));
        EvSize(static_cast<uint>(wp), s);
        return 0;
    }
    case WM_MOVE: {
        TPoint p = point_of(lp);
        EvMove(p);
        return 0;
    }
    case WM_PAINT: EvPaint(); return 0;
    case WM_ERASEBKGND: return EvEraseBkgnd(reinterpret_cast<HDC>(wp)) ? 1 : 0;
    case WM_MOUSEMOVE: { TPoint p = point_of(lp); EvMouseMove(static_cast<uint>(wp), p); return 0; }
    case WM_LBUTTONDOWN: { TPoint p = point_of(lp); EvLButtonDown(static_cast<uint>(wp), p); return 0; }
    case WM_LBUTTONUP: { TPoint p = point_of(lp); EvLButtonUp(static_cast<uint>(wp), p); return 0; }
    case WM_LBUTTONDBLCLK: { TPoint p = point_of(lp); EvLButtonDblClk(static_cast<uint>(wp), p); return 0; }
    case WM_RBUTTONDOWN: { TPoint p = point_of(lp); EvRButtonDown(static_cast<uint>(wp), p); return 0; }
    case WM_RBUTTONUP: { TPoint p = point_of(lp); EvRButtonUp(static_cast<uint>(wp), p); return 0; }
    case WM_RBUTTONDBLCLK: { TPoint p = point_of(lp); EvRButtonDblClk(static_cast<uint>(wp), p); return 0; }
    case WM_HSCROLL: EvHScroll(LOWORD(wp), HIWORD(wp), reinterpret_cast<HWND>(lp)); return 0;
    case WM_VSCROLL: EvVScroll(LOWORD(wp), HIWORD(wp), reinterpret_cast<HWND>(lp)); return 0;
    case WM_GETMINMAXINFO:
        if (lp) EvGetMinMaxInfo(*reinterpret_cast<MINMAXINFO*>(lp));
        return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(EvGetFont());
    case WM_SETFONT: EvSetFont(reinterpret_cast<HFONT>(wp), LOWORD(lp) != 0); return 0;
    case WM_DROPFILES: EvDropFiles(TDropInfo(reinterpret_cast<HDROP>(wp))); return 0;
    case WM_TIMER:
        // The idle timer drives the application's idle work when it reaches the main window. In
        // another window the same id is an ordinary timer.
        if (wp == kIdleTimerId && TApplication::Current() && TApplication::Current()->GetMainWindow() == this) {
            TApplication::Current()->IdleTick();
            return 0;
        }
        EvTimer(static_cast<uint>(wp));
        return 0;
    case WM_CLOSE: EvClose(); return 0;
    case WM_DESTROY: EvDestroy(); return 0;
    case WM_SETFOCUS: EvSetFocus(reinterpret_cast<HWND>(wp)); return 0;
    case WM_KILLFOCUS: EvKillFocus(reinterpret_cast<HWND>(wp)); return 0;
    // The low word of lp is the repeat count, and the high word holds the scan code and key flags.
    case WM_KEYDOWN: EvKeyDown(static_cast<uint>(wp), LOWORD(lp), HIWORD(lp)); return 0;
    case WM_KEYUP: EvKeyUp(static_cast<uint>(wp), LOWORD(lp), HIWORD(lp)); return 0;
    case WM_CHAR: EvChar(static_cast<uint>(wp), LOWORD(lp), HIWORD(lp)); return 0;
    case WM_SHOWWINDOW: EvShowWindow(wp != 0, static_cast<uint>(lp)); return 0;
    case WM_NCMOUSEMOVE: { TPoint p = point_of(lp); EvNCMouseMove(static_cast<uint>(wp), p); return 0; }
    case WM_INITMENU: EvInitMenu(reinterpret_cast<HMENU>(wp)); return 0;
    case WM_INITMENUPOPUP: EvInitMenuPopup(reinterpret_cast<HMENU>(wp), LOWORD(lp), HIWORD(lp) != 0); return 0;
    case WM_MENUSELECT: EvMenuSelect(LOWORD(wp), HIWORD(wp), reinterpret_cast<HMENU>(lp)); return 0;
    case WM_ENTERIDLE: EvEnterIdle(static_cast<uint>(wp), reinterpret_cast<HWND>(lp)); return 0;
    case WM_SETCURSOR: return EvSetCursor(reinterpret_cast<HWND>(wp), LOWORD(lp), HIWORD(lp)) ? 1 : 0;
    default: return DefaultProcessing();
    }
}

// Passes on the message in CurrentEvent as it arrived; changes a handler made to its own arguments
// have no effect here. A handler that calls this may find its window gone afterwards.
LRESULT TWindow::DefaultProcessing() {
    // A dialog procedure requests default handling through its result, so the wish is just noted,
    // and dispatch_to reports it to its caller.
    if (InDialogProc) {
        DefaultWanted = true;
        return 0;
    }
    if (!HWindow) return 0;
    // A subclassed control has to go on to its original procedure, which holds the control's own
    // behavior.
    if (DefaultProc) return CallWindowProc(DefaultProc, HWindow, CurrentEvent.Msg, CurrentEvent.WParam, CurrentEvent.LParam);
    return DefWindowProc(CurrentEvent.Msg, CurrentEvent.WParam, CurrentEvent.LParam);
}

LRESULT TWindow::DefWindowProc(UINT msg, WPARAM wp, LPARAM lp) { return ::DefWindowProc(HWindow, msg, wp, lp); }

// ---- default handlers -----------------------------------------------------------------------------
void TWindow::EvSize(uint, TSize&) {
    if (Scroller && IsAlive(this)) Scroller->SetPageSize();
    // Default processing comes after the scroller's page update, which may have had side effects
    // on this window.
    if (IsAlive(this)) DefaultProcessing();
}
void TWindow::EvMove(TPoint&) { DefaultProcessing(); }
void TWindow::EvPaint() {
    // Such a window draws itself. Calling BeginPaint here would validate the update region and
    // leave its own procedure nothing to paint.
    if (DefaultProc || IsFlagSet(wfAlias)) {
        DefaultProcessing();
        return;
    }
    // Constructing the DC validates the update region even if Paint draws nothing; otherwise
    // Windows would keep sending WM_PAINT.
    TPaintDC dc(*this);
    TRect rect(dc.Ps.rcPaint);
    if (Scroller) Scroller->BeginView(dc, rect);
    Paint(dc, dc.Ps.fErase != FALSE, rect);
    // EndView runs before dc goes out of scope, while the device context is still open.
    if (Scroller && IsAlive(this)) Scroller->EndView();
}
void TWindow::Paint(TDC&, bool, TRect&) {}

bool TWindow::EvEraseBkgnd(HDC dc) {
    // With this value in BkgndColor, or in a subclassed control, the default procedure does the
    // erasing.
    if (BkgndColor.GetValue() == 0xFF000000u || DefaultProc) return DefaultProcessing() != 0;
    // A system color is looked up at each erase, so a change of color scheme shows at the next
    // one.
    COLORREF c = BkgndColor.IsSysColor() ? GetSysColor(BkgndColor.Index()) : BkgndColor.GetValue();
    HBRUSH br = CreateSolidBrush(c);
    RECT rc;
    ::GetClientRect(HWindow, &rc);
    ::FillRect(dc, &rc, br);
    // The brush is made anew for each erase and would leak without this. The true result tells
    // Windows that the background is done.
    DeleteObject(br);
    return true;
}
void TWindow::EvMouseMove(uint, TPoint&) { DefaultProcessing(); }
void TWindow::EvLButtonDown(uint, TPoint&) { DefaultProcessing(); }
void TWindow::EvLButtonUp(uint, TPoint&) { DefaultProcessing(); }
void TWindow::EvLButtonDblClk(uint, TPoint&) { DefaultProcessing(); }
void TWindow::EvRButtonDown(uint, TPoint&) { DefaultProcessing(); }
void TWindow::EvRButtonUp(uint, TPoint&) { DefaultProcessing(); }
void TWindow::EvRButtonDblClk(uint, TPoint&) { DefaultProcessing(); }
void TWindow::EvHScroll(uint code, uint pos, HWND ctl) {
    // A null control handle means the window's own scroll bar. A scroll bar control sends its
    // handle and gets default processing.
    if (!ctl && Scroller) Scroller->HScroll(code, static_cast<int>(pos));
    else DefaultProcessing();
}
void TWindow::EvVScroll(uint code, uint pos, HWND ctl) {
    if (!ctl && Scroller) Scroller->VScroll(code, static_cast<int>(pos));
    else DefaultProcessing();
}
void TWindow::EvGetMinMaxInfo(MINMAXINFO&) { DefaultProcessing(); }
HFONT TWindow::EvGetFont() { return reinterpret_cast<HFONT>(DefaultProcessing()); }
void TWindow::EvSetFont(HFONT, bool) { DefaultProcessing(); }
void TWindow::EvDropFiles(TDropInfo) { DefaultProcessing(); }
void TWindow::EvTimer(uint) { DefaultProcessing(); }
void TWindow::EvClose() {
    // Default handling needs a real WM_CLOSE to replay. When EvClose is called directly, it goes
    // on to CloseWindow.
    if (CurrentEvent.Msg == WM_CLOSE && (DefaultProc || InDialogProc)) {
        DefaultProcessing();
        return;
    }
    // This can delete the object, so nothing may follow it.
    CloseWindow();
}
void TWindow::EvDestroy() {
    if (!CleanedUp) {
        // Set before the call, so a nested destroy can't run the cleanup twice. Native child
        // windows still exist at this point, because WM_DESTROY reaches a parent before its
        // children.
        CleanedUp = true;
        CleanupWindow();
        if (!IsAlive(this)) return;
    }
    // Closing the main window ends the message loop.
    if (IsFlagSet(wfMainWindow)) ::PostQuitMessage(0);
    DefaultProcessing();
}
void TWindow::EvSetFocus(HWND) { DefaultProcessing(); }
void TWindow::EvKillFocus(HWND) { DefaultProcessing(); }
void TWindow::EvKeyDown(uint, uint, uint) { DefaultProcessing(); }
void TWindow::EvKeyUp(uint, uint, uint) { DefaultProcessing(); }
void TWindow::EvChar(uint, uint, uint) { DefaultProcessing(); }
void TWindow::EvShowWindow(bool, uint) { DefaultProcessing(); }
void TWindow::EvNCMouseMove(uint, TPoint&) { DefaultProcessing(); }
void TWindow::EvInitMenu(HMENU) { DefaultProcessing(); }
void TWindow::EvInitMenuPopup(HMENU popup, uint, bool sysMenu) {
    // Item states are refreshed just before the popup appears. The system menu is left to Windows.
    if (!sysMenu && popup) EnableMenuItems(popup, this);
    if (IsAlive(this)) DefaultProcessing();
}
void TWindow::EvMenuSelect(uint, uint, HMENU) { DefaultProcessing(); }
void TWindow::EvEnterIdle(uint, HWND) { DefaultProcessing(); }
bool TWindow::EvSetCursor(HWND hWndCursor, uint hitTest, uint) {
    // The custom cursor applies to this window's client area; over borders and child windows the
    // default choice stands. True stops further cursor processing.
    if (Cursor && hWndCursor == HWindow && hitTest == HTCLIENT) {
        ::SetCursor(Cursor);
        return true;
    }
    return DefaultProcessing() != 0;
}

// ---- painting, text, geometry ---------------------------------------------------------------------
void TWindow::SetBkgndColor(const TColor& color) { BkgndColor = color; }

bool TWindow::SetCursor(TModule* module, TResId resId) {
    CursorModule = module;
    // A null resource id clears the cursor and counts as success; a failed load also leaves Cursor
    // null but returns false.
    Cursor = resId.IsNull() ? nullptr : ::LoadCursor(module ? module->GetInstance() : nullptr, resId);
    if (HWindow && Cursor) {
        POINT p;
        ::GetCursorPos(&p);
        // WM_SETCURSOR waits for mouse input, so a pointer already resting on the window is
        // updated at once.
        if (::WindowFromPoint(p) == HWindow) ::SetCursor(Cursor);
    }
    return Cursor != nullptr || resId.IsNull();
}

void TWindow::SetCaption(const char* title) {
    // Compares pointers, not text: passing Title itself needs no copy. Otherwise the copy is made
    // before the old buffer is freed, since title may point into that buffer.
    if (Title != title) {
        char* t = dup_text(title);
        delete[] Title;
        Title = t;
    }
    if (HWindow) ::SetWindowText(HWindow, Title ? Title : "");
}

TRect TWindow::GetClientRect() const {
    // Without a native window the result is an empty rectangle.
    RECT r{0, 0, 0, 0};
    if (HWindow) ::GetClientRect(HWindow, &r);
    return TRect(r);
}

TRect TWindow::GetWindowRect() const {
    RECT r{0, 0, 0, 0};
    if (HWindow) ::GetWindowRect(HWindow, &r);
    return TRect(r);
}

bool TWindow::MoveWindow(int x, int y, int w, int h, bool repaint) {
    // Before creation the position is stored for CreateWindowEx to use, and repaint has no meaning
    // yet.
    if (!HWindow) {
        Attr.X = x;
        Attr.Y = y;
        Attr.W = w;
        Attr.H = h;
        return true;
    }
    return ::MoveWindow(HWindow, x, y, w, h, repaint) != FALSE;
}

bool TWindow::SetWindowPos(HWND after, int x, int y, int w, int h, uint flags) {
    if (!HWindow) {
        // The no-move and no-size flags protect the stored values too; the z-order argument is
        // dropped.
        if (!(flags & SWP_NOMOVE)) Attr.X = x, Attr.Y = y;
        if (!(flags & SWP_NOSIZE)) Attr.W = w, Attr.H = h;
        return true;
    }
    return ::SetWindowPos(HWindow, after, x, y, w, h, flags) != FALSE;
}

// The result is the previous visibility, not success. Before creation the request is kept in the
// style, and the result is false.
bool TWindow::ShowWindow(int cmdShow) {
    if (!HWindow) {
        if (cmdShow == SW_HIDE) Attr.Style &= ~WS_VISIBLE;
        else Attr.Style |= WS_VISIBLE;
        return false;
    }
    return ::ShowWindow(HWindow, cmdShow) != FALSE;
}

DWORD TWindow::GetStyle() const { return HWindow ? static_cast<DWORD>(GetWindowLong(HWindow, GWL_STYLE)) : Attr.Style; }
// Attr is updated along with the live window, so creating it again uses the new style. The old
// value comes from the native window if there is one.
DWORD TWindow::SetStyle(DWORD style) {
    DWORD old = GetStyle();
    Attr.Style = style;
    if (HWindow) SetWindowLong(HWindow, GWL_STYLE, static_cast<LONG_PTR>(style));
    return old;
}
DWORD TWindow::GetExStyle() const {
    return HWindow ? static_cast<DWORD>(GetWindowLong(HWindow, GWL_EXSTYLE)) : Attr.ExStyle;
}
DWORD TWindow::SetExStyle(DWORD style) {
    DWORD old = GetExStyle();
    Attr.ExStyle = style;
    if (HWindow) SetWindowLong(HWindow, GWL_EXSTYLE, static_cast<LONG_PTR>(style));
    return old;
}
// Clears bits before setting them, so a bit in both masks ends up set. From 0x50000000, off
// 0x10000000 and on 0x00800000 give 0x40800000. False means nothing changed, not that the call
// failed.
bool TWindow::ModifyStyle(DWORD off, DWORD on, uint swpFlags) {
    DWORD old = GetStyle();
    DWORD style = (old & ~off) | on;
    if (style == old) return false;
    SetStyle(style);
    // Windows caches frame data, so a border change needs SWP_FRAMECHANGED in swpFlags to show.
    // The added flags keep position, size and z-order.
    if (swpFlags && HWindow) ::SetWindowPos(HWindow, nullptr, 0, 0, 0, 0, swpFlags | SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER);
    return true;
}
// Follows the same rules as ModifyStyle, for the extended style.
bool TWindow::ModifyExStyle(DWORD off, DWORD on, uint swpFlags) {
    DWORD old = GetExStyle();
    DWORD style = (old & ~off) | on;
    if (style == old) return false;
    SetExStyle(style);
    if (swpFlags && HWindow) ::SetWindowPos(HWindow, nullptr, 0, 0, 0, 0, swpFlags | SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER);
    return true;
}

// A result of 0 may be a real zero or unreadable text; translated tells them apart. Signed values
// come back in an unsigned type, so -5 reads as 4294967291 until it is cast to int.
uint TWindow::GetDlgItemInt(int childId, bool* translated, bool isSigned) const {
    BOOL t = FALSE;
    uint v = ::GetDlgItemInt(HWindow, childId, &t, isSigned);
    if (translated) *translated = t != FALSE;
    return v;
}

int TWindow::MessageBox(const char* text, const char* caption, uint type) {
    // Windows would title the box "Error" for a null caption, so the application's name is used,
    // or an empty text without an application.
    if (!caption) {
        TApplication* app = GetApplication();
        caption = app ? app->GetName() : "";
    }
    return ::MessageBox(HWindow, text, caption, type);
}

void TWindow::DragAcceptFiles(bool accept) {
    if (HWindow) ::DragAcceptFiles(HWindow, accept);
    // Recorded even without a window, so one created later accepts files from the start.
    if (accept) Attr.ExStyle |= WS_EX_ACCEPTFILES;
    else Attr.ExStyle &= ~WS_EX_ACCEPTFILES;
}

// The base table has no entries, so messages that derived tables don't claim end up in the switch
// in HandleMessage.
DEFINE_RESPONSE_TABLE(TWindow)
END_RESPONSE_TABLE;
