// MDI client, frame and child windows.
#include "owl/mdi.h"

#include "owl/applicat.h"
#include "owl/mdichild.h"
#include "window/internal.h"

// Connects the window classes to the system's MDI protocol. The client looks up the frame's window
// menu when it is created, arranges its children by messages and closes them as a group. The frame
// passes unhandled messages, keys and commands on with the client or its active child in mind. A
// child is created by sending WM_MDICREATE to the client, so the client's handle must exist first.
// Activation then hands the focus on to the window inside the child.
HMENU OwlFindWindowMenu(HMENU bar) {
    if (!bar) return nullptr;
    for (int i = 0; i < ::GetMenuItemCount(bar); ++i) {
        HMENU sub = ::GetSubMenu(bar, i);
        // A lookup by command also searches nested popups and yields -1 when the id is absent, so
        // the popup holding the cascade command is taken as the window menu.
        if (sub && ::GetMenuState(sub, CM_CASCADECHILDREN, MF_BYCOMMAND) != static_cast<UINT>(-1)) return sub;
    }
    return nullptr;
}

// ---- TMDIClient ---------------------------------------------------------------------------
TMDIClient::TMDIClient(TModule* module) : TWindow(nullptr, nullptr, module) {
    Attr.Style = WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_VSCROLL | WS_HSCROLL;
    Attr.X = Attr.Y = Attr.W = Attr.H = 0;
    Attr.Id = 0xFF00;
}

TMDIClient::~TMDIClient() = default;

bool TMDIClient::PerformCreate() {
    HMENU bar = Parent && Parent->GetHandle() ? ::GetMenu(Parent->GetHandle()) : nullptr;
    // Without a frame handle or a menu this is null, and the client is created with no window
    // menu.
    WindowMenu = OwlFindWindowMenu(bar);
    Ccs.hWindowMenu = WindowMenu;
    // Child ids start at 0xFF01, just after the client's own 0xFF00. EvCommandEnable reads its
    // range from this same field.
    Ccs.idFirstChild = 0xFF00 + 1;
    Attr.Param = &Ccs;
    // The scroll bar bits set in the constructor are removed before the window is made.
    Attr.Style &= ~(WS_VSCROLL | WS_HSCROLL);
    if (Parent && Parent->GetHandle()) {
        TRect r = Parent->GetClientRect();
        Attr.W = r.Width();
        Attr.H = r.Height();
    }
    return TWindow::PerformCreate();
}

// Returns a separate list, so a caller can close children while walking it.
std::vector<TMDIChild*> TMDIClient::GetMDIChildren() const {
    std::vector<TMDIChild*> out;
    for (TWindow* c : Children)
        if (auto* m = dynamic_cast<TMDIChild*>(c)) out.push_back(m);
    return out;
}

TMDIChild* TMDIClient::GetActiveMDIChild() const {
    if (!HWindow) return nullptr;
    HWND h = reinterpret_cast<HWND>(::SendMessage(HWindow, WM_MDIGETACTIVE, 0, 0));
    // The result is null when no child is active or the active window is not a TMDIChild.
    return dynamic_cast<TMDIChild*>(GetWindowPtr(h));
}

TMDIChild* TMDIClient::InitChild() { return new TMDIChild(*this); }

TMDIChild* TMDIClient::CreateChild() {
    TMDIChild* c = InitChild();
    if (c && !c->Create()) {
        // A child that could not be created is deleted here, so the caller gets either a created
        // child or null.
        delete c;
        return nullptr;
    }
    return c;
}

void TMDIClient::CascadeChildren() { SendMessage(WM_MDICASCADE); }
void TMDIClient::TileChildren(int tile) { SendMessage(WM_MDITILE, static_cast<WPARAM>(tile)); }
void TMDIClient::ArrangeIcons() { SendMessage(WM_MDIICONARRANGE); }

// All children are asked before one is closed, so a single refusal leaves the whole set open.
// IsAlive is tested again at each step because a CanClose or a shutdown may destroy other
// children.
bool TMDIClient::CloseChildren() {
    auto kids = GetMDIChildren();
    for (TMDIChild* c : kids)
        if (IsAlive(c) && c->GetHandle() && !c->CanClose()) return false;
    for (TMDIChild* c : kids)
        if (IsAlive(c)) c->ShutDownWindow();
    return true;
}

void TMDIClient::CmChildActionEnable(TCommandEnabler& ce) { ce.Enable(!GetMDIChildren().empty()); }

void TMDIClient::EvCommandEnable(TCommandEnabler& ce) {
    // The numbered children and the entry after them, which lists them all.
    const uint first = Ccs.idFirstChild;
    // Both ends are inclusive. These ids have no entry in the response table below, so they are
    // enabled directly.
    if (HWindow && first != 0 && ce.GetId() >= first && ce.GetId() <= first + win32::kListedChildren) {
        ce.Enable(true);
        return;
    }
    TWindow::EvCommandEnable(ce);
}

void TMDIClient::EvDropFiles(TDropInfo dropInfo) {
    // Drops on the MDI area belong to the frame.
    if (Parent && Parent->GetHandle()) {
        ::SendMessage(Parent->GetHandle(), WM_DROPFILES, reinterpret_cast<WPARAM>(static_cast<HDROP>(dropInfo)), 0);
        return;
    }
    TWindow::EvDropFiles(dropInfo);
}

// The commands that arrange or close children share one enabler; CM_CREATECHILD has none, since it
// has to work with no child open.
DEFINE_RESPONSE_TABLE1(TMDIClient, TWindow)
    EV_COMMAND(CM_CASCADECHILDREN, CmCascadeChildren),
    EV_COMMAND(CM_TILECHILDREN, CmTileChildren),
    EV_COMMAND(CM_TILECHILDRENHORIZ, CmTileChildrenHoriz),
    EV_COMMAND(CM_ARRANGEICONS, CmArrangeIcons),
    EV_COMMAND(CM_CLOSECHILDREN, CmCloseChildren),
    EV_COMMAND(CM_CREATECHILD, CmCreateChild),
    EV_COMMAND_ENABLE(CM_CASCADECHILDREN, CmChildActionEnable),
    EV_COMMAND_ENABLE(CM_TILECHILDREN, CmChildActionEnable),
    EV_COMMAND_ENABLE(CM_TILECHILDRENHORIZ, CmChildActionEnable),
    EV_COMMAND_ENABLE(CM_ARRANGEICONS, CmChildActionEnable),
    EV_COMMAND_ENABLE(CM_CLOSECHILDREN, CmChildActionEnable),
END_RESPONSE_TABLE;

// ---- TMDIFrame ---------------------------------------------------------------------------------
TMDIFrame::TMDIFrame(const char* title, TResId menuResId, TMDIClient& clientWnd, TModule* module)
    : TFrameWindow(nullptr, title, &clientWnd, false, module) {
    Attr.Menu = menuResId;
}

void TMDIFrame::SetupWindow() { TFrameWindow::SetupWindow(); }

// The frame's accelerators first, then the MDI keys of the client.
bool TMDIFrame::PreProcessMsg(MSG& msg) { return TFrameWindow::PreProcessMsg(msg) || OwlTranslateMdiKeys(ClientWnd, msg); }

// DefFrameProc needs the client's handle to do the MDI part of the default handling; null is
// passed while there is no client.
LRESULT TMDIFrame::DefWindowProc(UINT msg, WPARAM wp, LPARAM lp) {
    return ::DefFrameProc(HWindow, ClientWnd ? ClientWnd->GetHandle() : nullptr, msg, wp, lp);
}

TWindow* TMDIFrame::GetCommandTarget() { return OwlMdiCommandTarget(GetClientWindow()); }

// Picks the innermost window available: the active child's client window if it has a handle, else
// the child itself, else the MDI client.
TWindow* OwlMdiCommandTarget(TMDIClient* c) {
    if (TMDIChild* a = c ? c->GetActiveMDIChild() : nullptr)
        return a->GetClientWindow() && a->GetClientWindow()->GetHandle() ? a->GetClientWindow() : a;
    return c;
}

bool OwlTranslateMdiKeys(TWindow* client, MSG& msg) {
    return client && client->GetHandle() && ::TranslateMDISysAccel(client->GetHandle(), &msg);
}

// ---- TMDIChild ------------------------------------------------------------------------------------
TMDIChild::TMDIChild(TMDIClient& parent, const char* title, TWindow* clientWnd, bool shrinkToClient, TModule* module)
    : TFrameWindow(&parent, title, clientWnd, shrinkToClient, module) {
    Attr.Style = WS_CHILD | WS_CLIPSIBLINGS | WS_OVERLAPPEDWINDOW | WS_VISIBLE;
    // Leaves the choice of position and size to the MDI client.
    Attr.X = Attr.Y = Attr.W = Attr.H = CW_USEDEFAULT;
    Attr.ExStyle |= WS_EX_MDICHILD;
}

TMDIChild::~TMDIChild() = default;

bool TMDIChild::PerformCreate() {
    owl_internal::ensure_window_class();
    auto* client = GetMDIClient();
    if (!client || !client->GetHandle()) return false;
    // WS_CHILD is taken out of the style passed on, as the MDI client adds it itself.
    MDICREATESTRUCT mc{GetClassName(), Title ? Title : "", GetModule() ? GetModule()->GetInstance() : nullptr,
                       Attr.X, Attr.Y, Attr.W, Attr.H, Attr.Style & ~static_cast<DWORD>(WS_CHILD), 0};
    // WM_MDICREATE is sent synchronously, so the new window receives messages before the handle is
    // returned. The mark is cleared right after, whether or not creation worked.
    owl_internal::set_creating(this);
    HWND h = reinterpret_cast<HWND>(::SendMessage(client->GetHandle(), WM_MDICREATE, 0, reinterpret_cast<LPARAM>(&mc)));
    owl_internal::set_creating(nullptr);
    if (!h) return false;
    // The handle may already have been attached during creation, so this must not happen twice.
    if (!HWindow) AttachHandle(h);
    return true;
}

LRESULT TMDIChild::DefWindowProc(UINT msg, WPARAM wp, LPARAM lp) { return ::DefMDIChildProc(HWindow, msg, wp, lp); }

LRESULT TMDIChild::WindowProc(UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_MDIACTIVATE) {
        // In the message to a child, wParam is the window losing activation and lParam the one
        // gaining it, hence the swapped order.
        EvMDIActivate(reinterpret_cast<HWND>(lp), reinterpret_cast<HWND>(wp));
        return 0;
    }
    return TFrameWindow::WindowProc(msg, wp, lp);
}

void TMDIChild::EvMDIActivate(HWND activated, HWND) {
    // Both children involved get this message, and only the one gaining activation may take the
    // focus.
    if (activated == HWindow && ClientWnd && ClientWnd->GetHandle()) ClientWnd->SetFocus();
}

void TMDIChild::EvSetFocus(HWND lost) {
    if (ClientWnd && ClientWnd->GetHandle() && ::IsWindowVisible(ClientWnd->GetHandle())) ClientWnd->SetFocus();
    else TWindow::EvSetFocus(lost);
}

bool TMDIChild::ShowWindow(int cmdShow) {
    if (!HWindow) return TWindow::ShowWindow(cmdShow);
    bool was = ::ShowWindow(HWindow, cmdShow) != FALSE;
    // Showing a child also activates it, except when it is being hidden or minimized.
    if (cmdShow != SW_HIDE && cmdShow != SW_MINIMIZE && cmdShow != SW_SHOWMINIMIZED)
        if (auto* c = GetMDIClient()) c->SendMessage(WM_MDIACTIVATE, reinterpret_cast<WPARAM>(HWindow));
    return was;
}

bool TMDIChild::BringWindowToTop() {
    if (!HWindow) return false;
    ::BringWindowToTop(HWindow);
    if (auto* c = GetMDIClient()) c->SendMessage(WM_MDIACTIVATE, reinterpret_cast<WPARAM>(HWindow));
    return true;
}

void TMDIChild::Destroy(int retVal) { TFrameWindow::Destroy(retVal); }
