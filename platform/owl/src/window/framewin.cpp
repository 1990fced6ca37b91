// TFrameWindow: client window, menu, accelerators, command routing.
#include "owl/framewin.h"

#include <algorithm>

#include "owl/applicat.h"
#include "owl/mdi.h"
#include "window/internal.h"

using owl_internal::g_command_outcome;

namespace {
// The frame whose RouteCommand asks its own EvCommand: the default
// processing comes once, after the application had the command.
TFrameWindow* g_routing_frame = nullptr;
}  // namespace

// A frame without a parent becomes an overlapped top-level window. A client passed in is attached
// here but gets its window only in SetupWindow.
TFrameWindow::TFrameWindow(TWindow* parent, const char* title, TWindow* clientWnd, bool shrinkToClient,
                           TModule* module)
    : TWindow(parent, title, module) {
    if (!parent) Attr.Style = WS_OVERLAPPEDWINDOW;
    ClientWnd = clientWnd;
    if (ClientWnd) {
        ClientWnd->SetParent(this);
        // Win32 does not allow WS_CHILD together with WS_POPUP, so the top-level bits go first:
        // WS_POPUP | WS_CAPTION ends up as WS_CHILD | WS_VISIBLE.
        ClientWnd->Attr.Style = (ClientWnd->Attr.Style & ~(WS_POPUP | WS_CAPTION | WS_THICKFRAME)) | WS_CHILD | WS_VISIBLE;
    }
    if (shrinkToClient) SetFlag(wfShrinkToClient);
    SetFlag(wfDeleteOnClose);
}

TFrameWindow::~TFrameWindow() {
    if (HAccel) DestroyAcceleratorTable(HAccel);
}

void TFrameWindow::SetupWindow() {
    if (!Attr.AccelTable.IsNull())
        HAccel = ::LoadAccelerators(GetModule() ? GetModule()->GetInstance() : nullptr, Attr.AccelTable);
    TWindow::SetupWindow();
    // The base setup can end with this object gone, so no member may be read before this check.
    if (!IsAlive(this)) return;
    // Icons set before the window existed.
    if (Icon) SendMessage(WM_SETICON, 1, reinterpret_cast<LPARAM>(Icon));
    if (IconSm) SendMessage(WM_SETICON, 0, reinterpret_cast<LPARAM>(IconSm));
    if (ClientWnd && !ClientWnd->HWindow) {
        // A client without a size of its own is made at the size Layout
        // gives it below.
        if (!IsFlagSet(wfShrinkToClient) && ClientWnd->Attr.W == CW_USEDEFAULT) {
            const TRect mine = GetClientRect();
            ClientWnd->Attr.X = ClientWnd->Attr.Y = 0;
            ClientWnd->Attr.W = mine.Width();
            ClientWnd->Attr.H = mine.Height();
        }
        ClientWnd->Create();
    }
    if (ClientWnd && ClientWnd->HWindow && IsFlagSet(wfShrinkToClient)) {
        TRect cr = ClientWnd->GetWindowRect();
        TRect mine = GetClientRect();
        TRect wr = GetWindowRect();
        // The frame keeps its borders and takes on the client's size. With a 400x300 window, a
        // 384x261 client area and a 200x100 client, w is 400 + 200 - 384 = 216 and h is 300 + 100
        // - 261 = 139.
        int w = wr.Width() + cr.Width() - mine.Width(), h = wr.Height() + cr.Height() - mine.Height();
        ::SetWindowPos(HWindow, nullptr, 0, 0, w, h, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    Layout();
}

// Hands back the previous client hidden and detached but not destroyed, so it is the caller's to
// deal with. Null comes back both when there was no client and when the same one is passed again.
// A null argument leaves the frame without a client.
TWindow* TFrameWindow::SetClientWindow(TWindow* clientWnd) {
    TWindow* old = ClientWnd;
    if (old == clientWnd) return nullptr;
    if (old) {
        if (old->HWindow) old->ShowWindow(SW_HIDE);
        RemoveChild(old);
        old->Parent = nullptr;
    }
    ClientWnd = clientWnd;
    if (ClientWnd) {
        ClientWnd->Attr.Style = (ClientWnd->Attr.Style & ~(WS_POPUP | WS_CAPTION)) | WS_CHILD | WS_VISIBLE;
        if (ClientWnd->Parent != this) ClientWnd->SetParent(this);
        if (HWindow) {
            if (!ClientWnd->HWindow) ClientWnd->Create();
            if (ClientWnd->HWindow) {
                ClientWnd->ShowWindow(SW_SHOW);
                Layout();
                // Focus moves to the new client if the frame itself has it, or if some window of
                // this thread has it and the old client has no handle. GetFocus gives null when
                // another thread owns the focus, and then nothing changes.
                if (::GetFocus() == HWindow || (::GetFocus() && old && !old->HWindow)) ClientWnd->SetFocus();
            }
        }
    }
    return old;
}

bool TFrameWindow::AssignMenu(TResId menuResId) {
    Attr.Menu = menuResId;
    if (!HWindow) return true;
    HMENU old = ::GetMenu(HWindow);
    // If the load fails, the window keeps its present menu, although Attr.Menu already holds the
    // new id.
    HMENU m = ::LoadMenu(GetModule() ? GetModule()->GetInstance() : nullptr, menuResId);
    if (!m) return false;
    ::SetMenu(HWindow, m);
    // SetMenu does not free the menu it replaces, so the old one is destroyed here, once it is no
    // longer attached.
    if (old) ::DestroyMenu(old);
    return true;
}

bool TFrameWindow::SetMenuDescr(const TMenuDescr& d) {
    // Only the id and module are taken from d, so the frame does not depend on the caller's object
    // afterwards.
    MenuDescr = std::make_unique<TMenuDescr>(d.GetId(), d.GetModule());
    if (!HWindow) return true;
    HMENU old = ::GetMenu(HWindow);
    ::SetMenu(HWindow, MenuDescr->MakeMenu());
    if (old) ::DestroyMenu(old);
    return true;
}

bool TFrameWindow::SetIcon(TModule* module, TResId resId) {
    Icon = static_cast<HICON>(::LoadImage(module ? module->GetInstance() : nullptr, resId, IMAGE_ICON, 0, 0, 0));
    // Without a window the handle just waits in Icon until SetupWindow sends it. After a failed
    // load Icon is null and no message goes out, so an existing window goes on showing its earlier
    // icon.
    if (HWindow && Icon) SendMessage(WM_SETICON, 1, reinterpret_cast<LPARAM>(Icon));
    return Icon != nullptr;
}

bool TFrameWindow::SetIconSm(TModule* module, TResId resId) {
    IconSm = static_cast<HICON>(::LoadImage(module ? module->GetInstance() : nullptr, resId, IMAGE_ICON, 16, 16, 0));
    if (HWindow && IconSm) SendMessage(WM_SETICON, 0, reinterpret_cast<LPARAM>(IconSm));
    return IconSm != nullptr;
}

void TFrameWindow::Layout() {
    if (ClientWnd && ClientWnd->HWindow && HWindow) {
        TRect r = GetClientRect();
        ClientWnd->MoveWindow(0, 0, r.Width(), r.Height(), true);
    }
}

void TFrameWindow::EvSize(uint sizeType, TSize& size) {
    TWindow::EvSize(sizeType, size);
    // A minimized frame has no useful client area, and laying out then would collapse the client.
    if (IsAlive(this) && sizeType != SIZE_MINIMIZED) Layout();
}

void TFrameWindow::EvSetFocus(HWND lost) {
    // A hidden client cannot usefully take the keyboard, so the frame then handles the focus
    // itself.
    if (ClientWnd && ClientWnd->HWindow && ::IsWindowVisible(ClientWnd->HWindow)) ClientWnd->SetFocus();
    else TWindow::EvSetFocus(lost);
}

void TFrameWindow::EvClose() { CloseWindow(); }

bool TFrameWindow::CanClose() {
    if (IsFlagSet(wfMainWindow)) {
        // The application asks every window; a child window's own check
        // runs through the base.
    }
    return TWindow::CanClose();
}

// The main window lets the application decide and is only destroyed, its object staying for others
// to release. Any other frame asks itself and is also deleted through ShutDownWindow.
void TFrameWindow::CloseWindow(int retVal) {
    if (IsFlagSet(wfMainWindow)) {
        TApplication* app = GetApplication();
        if (app ? app->CanClose() : CanClose()) Destroy(retVal);
        return;
    }
    if (CanClose()) ShutDownWindow(retVal);
}

void TFrameWindow::ShutDownWindow(int retVal) {
    Destroy(retVal);
    // Destroy may already have freed the object, and the check prevents a second delete. Callers
    // must not touch the frame after this returns.
    if (IsAlive(this) && !IsFlagSet(wfMainWindow)) delete this;
}

// ---- commands ----------------------------------------------------------------------------------
LRESULT TFrameWindow::EvCommand(uint id, HWND hWndCtl, uint notifyCode) {
    // A control handle marks a notification from a child control, which the base handles without
    // any routing.
    if (hWndCtl) return TWindow::EvCommand(id, hWndCtl, notifyCode);
    if (const TResponseEntry* e = FindCommand(id)) {
        TEventArgs a{WM_COMMAND, id, MAKEWPARAM(id, notifyCode), 0, nullptr};
        DispatchEntry(*e, a);
        // Set after the dispatch, because the handler may route commands of its own and overwrite
        // the value. No member is used from here on, as the handler may also have deleted the
        // frame.
        g_command_outcome = 1;
        return 0;
    }
    if (ClientWnd && IsAlive(ClientWnd)) {
        // The value -1 means no answer yet. An EvCommand that never writes the outcome leaves it
        // at -1, which counts as handled; only an explicit 0 lets the search go on.
        g_command_outcome = -1;
        TWindow* client = ClientWnd;
        LRESULT r = client->EvCommand(id, nullptr, notifyCode);
        if (g_command_outcome != 0) {
            // RouteCommand tests for exactly 1 after calling this method, so a leftover -1 is
            // turned into 1.
            g_command_outcome = 1;
            return r;
        }
        if (!IsAlive(this)) return r;
    }
    g_command_outcome = 0;
    // Default processing works on CurrentEvent, so it runs only if that event is this very menu
    // command. A direct call with some id during, say, a paint message must not trigger it. While
    // RouteCommand is asking, it is left to WindowProc.
    if (g_routing_frame != this && CurrentEvent.Msg == WM_COMMAND && LOWORD(CurrentEvent.WParam) == id &&
        CurrentEvent.LParam == 0)
        return DefaultProcessing();
    return 0;
}

void TFrameWindow::EvCommandEnable(TCommandEnabler& ce) {
    TWindow::EvCommandEnable(ce);
    if (!IsAlive(this) || ce.GetHandled()) return;
    // The client is asked only if the frame's own table left the enabler unhandled.
    if (ClientWnd && IsAlive(ClientWnd)) ClientWnd->EvCommandEnable(ce);
}

TWindow* TFrameWindow::GetCommandTarget() { return ClientWnd; }

namespace {
// Handles from the focus window (or the frame's first target) up to, but
// not including, the frame.
std::vector<HWND> command_route(TFrameWindow* frame, TWindow* fallback) {
    std::vector<HWND> route;
    HWND top = frame->GetHandle();
    HWND f = ::GetFocus();
    HWND start = nullptr;
    // Focus in a window outside this frame does not count, and the route then starts at the
    // fallback.
    if (f && f != top && ::IsChild(top, f)) start = f;
    else if (fallback && fallback->GetHandle()) start = fallback->GetHandle();
    // With the focus in an edit control inside the client, the route is the edit control, then the
    // client. Handles are collected rather than pointers, since a handler may destroy windows
    // further along; each is looked up again when its turn comes.
    for (HWND h = start; h && h != top; h = ::GetParent(h)) route.push_back(h);
    return route;
}
}  // namespace

// Offers the command to the focus chain, then the frame, then the application, stopping at the
// first taker. True also covers a frame that died on the way, so that the caller leaves it alone.
bool TFrameWindow::RouteCommand(uint id, uint notifyCode) {
    // Fetched up front because the frame may no longer exist when the application's turn comes.
    TApplication* app = GetApplication();
    for (HWND h : command_route(this, GetCommandTarget())) {
        if (!IsAlive(this)) return true;
        TWindow* w = GetWindowPtr(h);
        if (!w) continue;
        g_command_outcome = -1;
        w->EvCommand(id, nullptr, notifyCode);
        if (g_command_outcome != 0) return true;
    }
    if (!IsAlive(this)) return true;
    g_command_outcome = -1;
    // A handler can start another routing inside this one, so the previous value is saved and put
    // back.
    TFrameWindow* const outer = g_routing_frame;
    g_routing_frame = this;
    // The qualified call skips overrides in derived classes.
    TFrameWindow::EvCommand(id, nullptr, notifyCode);
    g_routing_frame = outer;
    if (g_command_outcome == 1) return true;
    if (app) {
        if (const TResponseEntry* e = app->FindCommand(id)) {
            TEventArgs a{WM_COMMAND, id, MAKEWPARAM(id, notifyCode), 0, nullptr};
            app->DispatchEntry(*e, a);
            return true;
        }
    }
    return false;
}

void TFrameWindow::RouteCommandEnable(TCommandEnabler& ce) {
    for (HWND h : command_route(this, GetCommandTarget())) {
        TWindow* w = GetWindowPtr(h);
        if (!w) continue;
        w->EvCommandEnable(ce);
        if (ce.GetHandled() || !IsAlive(this)) return;
    }
    TFrameWindow::EvCommandEnable(ce);
    if (ce.GetHandled() || !IsAlive(this)) return;
    if (TApplication* app = GetApplication()) {
        if (const TResponseEntry* e = app->FindEnabler(ce.GetId())) {
            TEventArgs a{0, ce.GetId(), 0, 0, &ce};
            app->DispatchEntry(*e, a);
        }
        // A command the application can execute but has no enabler for is marked as seen, which
        // lets its menu item stay enabled.
        if (!ce.GetHandled() && app->FindCommand(ce.GetId())) ce.SetCommandSeen();
    }
}

LRESULT TFrameWindow::WindowProc(UINT msg, WPARAM wp, LPARAM lp) {
    // Only menu and accelerator commands, whose lParam is 0, start routing, and only at a frame
    // that is not a child window.
    if (msg == WM_COMMAND && lp == 0 && !(GetStyle() & WS_CHILD)) {
        uint id = LOWORD(wp);
        if (!RouteCommand(id, HIWORD(wp)) && IsAlive(this)) return DefaultProcessing();
        return 0;
    }
    return TWindow::WindowProc(msg, wp, lp);
}

// A matching key makes TranslateAccelerator send WM_COMMAND with lParam 0 straight to WindowProc,
// so shortcuts take the same route as menu picks. The key message is then used up.
bool TFrameWindow::PreProcessMsg(MSG& msg) {
    if (HAccel && msg.message >= WM_KEYFIRST && msg.message <= WM_KEYLAST)
        if (::TranslateAccelerator(HWindow, HAccel, &msg)) return true;
    return TWindow::PreProcessMsg(msg);
}

bool TFrameWindow::IdleAction(long idleCount) { return TWindow::IdleAction(idleCount); }

void TFrameWindow::CmExit() {
    TApplication* app = GetApplication();
    TFrameWindow* main = app ? app->GetMainWindow() : nullptr;
    // Exit closes the main window whichever frame got the command; this frame stands in only if no
    // live main window is found.
    TFrameWindow* closing = main && IsAlive(main) ? main : this;
    // Inside a modal loop the close waits in the queue until the loop ends.
    if (win32::in_modal_loop() && closing->HWindow) ::PostMessage(closing->HWindow, WM_CLOSE, 0, 0);
    else closing->CloseWindow();
}

DEFINE_RESPONSE_TABLE1(TFrameWindow, TWindow)
    EV_COMMAND(CM_EXIT, CmExit),
END_RESPONSE_TABLE;

// ---- menu enabling -----------------------------------------------------------------------------
void TMenuItemEnabler::SetText(const char* text) {
    ::ModifyMenu(Menu, static_cast<UINT>(Position), MF_BYPOSITION | MF_STRING, Id, text);
}

void TMenuItemEnabler::SetCheck(int state) {
    TCommandEnabler::SetCheck(state);
    ::CheckMenuItem(Menu, static_cast<UINT>(Position), MF_BYPOSITION | (state == Checked ? MF_CHECKED : MF_UNCHECKED));
}

void TMenuItemEnabler::Finish() {
    // An explicit decision by an enabler wins. Otherwise the item follows Seen: with Decided false
    // and Seen true it is enabled, with both false it is grayed.
    bool on = Decided ? Enabled : Seen;
    ::EnableMenuItem(Menu, static_cast<UINT>(Position), MF_BYPOSITION | (on ? MF_ENABLED : MF_GRAYED));
}
