// TWindow: the object behind a window handle, with its creation attributes,
// child list, life cycle, painting and message handlers.
//
// Windows are heap objects. Create() makes the native window at Attr and runs
// SetupWindow(), which creates the listed children. Destroy() ends the native
// window, not the object; the destructor ends it if alive and deletes the
// listed children. A window may be deleted inside a handler it called: every
// dispatch path checks that the object still lives after each call.
#pragma once

#include <string>
#include <vector>

#include "owl/color.h"
#include "owl/dc.h"
#include "owl/eventhan.h"
#include "owl/geometry.h"

class TApplication;
class TScroller;
class TWindow;
namespace owl_internal {
LRESULT dispatch_to(TWindow* w, HWND h, UINT msg, WPARAM wp, LPARAM lp, bool dialog, bool* wantDefault);
}

struct TWindowAttr {
    DWORD Style = 0;
    DWORD ExStyle = 0;
    int X = 0, Y = 0, W = 0, H = 0;
    TResId Menu;       // frames: the menu resource
    int Id = 0;        // children: the control id
    void* Param = nullptr;
    TResId AccelTable;
};

// UDN_DELTAPOS data.
struct TNmUpDown : NMUPDOWN {};
// WM_NOTIFY data.
struct TNotify : NMHDR {};

// Tree-view notifications (the tree is a window of this layer). Items are
// named by their TTreeNode::GetItem() number, cast to a pointer.
constexpr UINT TVN_FIRST = static_cast<UINT>(-400);
constexpr UINT TVN_SELCHANGED = TVN_FIRST - 2;
constexpr UINT TVN_BEGINLABELEDIT = TVN_FIRST - 10;
constexpr UINT TVN_ENDLABELEDIT = TVN_FIRST - 11;
constexpr UINT TVIF_TEXT = 0x0001, TVIF_HANDLE = 0x0010;
class TTreeNode;
struct TTwNotify {
    NMHDR hdr;
    UINT action;
    void* itemOld;
    void* itemNew;
};
struct TTvItem {
    UINT mask = 0;
    void* hItem = nullptr;
    UINT state = 0, stateMask = 0;
    char* pszText = nullptr;  // the label; at the end of an edit the new text, or null when cancelled
    int cchTextMax = 0;
};
struct TTwDispInfoNotify {
    NMHDR hdr;
    TTvItem item;
};

// WM_DROPFILES data.
class TDropInfo {
public:
    TDropInfo(HDROP handle) : Handle(handle) {}
    operator HDROP() const { return Handle; }
    uint DragQueryFileCount() const;
    uint DragQueryFile(uint index, char* name, uint nameLen) const;
    bool DragQueryPoint(TPoint& point) const;
    void DragFinish() const;

private:
    HDROP Handle;
};

// One file of a drop: its name, the drop point and whether it fell in the client area.
class TFileDroplet {
public:
    TFileDroplet(const char* fileName, const TPoint& point, bool inClientArea);
    TFileDroplet(const TDropInfo& drop, int index);
    const char* GetName() const { return FileName.c_str(); }
    const TPoint& GetPoint() const { return Point; }
    bool GetInClientArea() const { return InClientArea; }
    bool operator==(const TFileDroplet& other) const { return FileName == other.FileName; }

private:
    std::string FileName;
    TPoint Point;
    bool InClientArea;
};

// Window flags.
enum TWindowFlag {
    wfAlias = 0x0001,
    wfAutoCreate = 0x0002,
    wfFromResource = 0x0004,
    wfShrinkToClient = 0x0008,
    wfMainWindow = 0x0010,
    wfFullyCreated = 0x0020,
    wfDeleteOnClose = 0x0040,
    wfSubclassed = 0x0080,
};

class TWindow : virtual public TEventHandler {
public:
    TWindow(TWindow* parent, const char* title = nullptr, TModule* module = nullptr);
    // An alias for an existing native window (not owned).
    TWindow(HWND handle, TModule* module = nullptr);
    TWindow(const TWindow&) = delete;
    TWindow& operator=(const TWindow&) = delete;
    ~TWindow() override;

    // ---- identity --------------------------------------------------------------------
    HWND HWindow = nullptr;
    TWindow* Parent = nullptr;
    char* Title = nullptr;
    TWindowAttr Attr;
    TScroller* Scroller = nullptr;

    HWND GetHandle() const { return HWindow; }
    operator HWND() const { return HWindow; }
    TWindow* GetParentO() const { return Parent; }
    HWND GetParentH() const { return Parent ? Parent->HWindow : ::GetParent(HWindow); }
    HWND GetParent() const { return GetParentH(); }
    void SetParent(TWindow* newParent);
    TModule* GetModule() const { return ModulePtr; }
    void SetModule(TModule* module) { ModulePtr = module; }
    TApplication* GetApplication() const;
    int GetId() const { return HWindow ? ::GetDlgCtrlID(HWindow) : Attr.Id; }
    // The object of a native window of this layer, or null.
    static TWindow* GetWindowPtr(HWND hwnd);
    // Whether the object has not been deleted.
    static bool IsAlive(const TWindow* window);

    void SetFlag(uint mask) { Flags |= mask; }
    void ClearFlag(uint mask) { Flags &= ~mask; }
    bool IsFlagSet(uint mask) const { return (Flags & mask) != 0; }
    void EnableAutoCreate() { SetFlag(wfAutoCreate); }
    void DisableAutoCreate() { ClearFlag(wfAutoCreate); }

    // ---- children ------------------------------------------------------------------------
    const std::vector<TWindow*>& GetChildren() const { return Children; }
    uint NumChildren() const { return static_cast<uint>(Children.size()); }
    TWindow* GetFirstChild() const { return Children.empty() ? nullptr : Children.front(); }
    TWindow* GetLastChild() const { return Children.empty() ? nullptr : Children.back(); }
    TWindow* Next() const;  // the next sibling, wrapping round
    TWindow* Previous() const;
    TWindow* ChildWithId(int id) const;
    template <class F>
    void ForEach(F f) {
        auto snapshot = Children;
        for (TWindow* c : snapshot)
            if (IsAlive(c) && c->Parent == this) f(c);
    }
    template <class F>
    TWindow* FirstThat(F f) {
        auto snapshot = Children;
        for (TWindow* c : snapshot)
            if (IsAlive(c) && c->Parent == this && f(c)) return c;
        return nullptr;
    }

    // ---- life cycle ---------------------------------------------------------------------------
    virtual bool Create();
    bool IsWindow() const { return HWindow && ::IsWindow(HWindow); }
    virtual void Destroy(int retVal = 0);
    virtual bool CanClose();
    virtual void CloseWindow(int retVal = 0);
    virtual void ShutDownWindow(int retVal = 0);
    // Creates every listed child not yet created (auto-create children).
    bool CreateChildren();

    // ---- commands ----------------------------------------------------------------------------
    // Synchronous: ctl 0 goes to the command entries, ctl != 0 to the
    // notification entries. Unhandled commands return 0 (frames pass them
    // to their client).
    virtual LRESULT EvCommand(uint id, HWND hWndCtl, uint notifyCode);
    virtual void EvCommandEnable(TCommandEnabler& commandEnabler);
    virtual LRESULT EvNotify(uint id, TNotify& notifyInfo);
    // Offered each queued mouse or key message of this window or of a
    // descendant (lParam in the target's client coordinates); true swallows it.
    virtual bool PreProcessMsg(MSG& msg);
    // Idle processing (enablers of bars); true asks for more idle time.
    virtual bool IdleAction(long idleCount);

    // ---- messages --------------------------------------------------------------------------------
    virtual LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam);
    LRESULT DefaultProcessing();
    virtual LRESULT DefWindowProc(UINT msg, WPARAM wParam, LPARAM lParam);
    LRESULT SendMessage(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0) const {
        return ::SendMessage(HWindow, msg, wParam, lParam);
    }
    bool PostMessage(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0) const {
        return ::PostMessage(HWindow, msg, wParam, lParam) != FALSE;
    }
    LRESULT SendDlgItemMessage(int childId, UINT msg, WPARAM wParam = 0, LPARAM lParam = 0) const {
        return ::SendDlgItemMessage(HWindow, childId, msg, wParam, lParam);
    }
    HWND GetDlgItem(int childId) const { return ::GetDlgItem(HWindow, childId); }
    uint GetDlgItemText(int childId, char* text, int max) const {
        return ::GetDlgItemText(HWindow, childId, text, max);
    }
    void SetDlgItemText(int childId, const char* text) const { ::SetDlgItemText(HWindow, childId, text); }
    uint GetDlgItemInt(int childId, bool* translated = nullptr, bool isSigned = true) const;
    void SetDlgItemInt(int childId, uint value, bool isSigned = true) const {
        ::SetDlgItemInt(HWindow, childId, value, isSigned);
    }
    void CheckDlgButton(int buttonId, uint check) { ::CheckDlgButton(HWindow, buttonId, check); }
    uint IsDlgButtonChecked(int buttonId) const { return ::IsDlgButtonChecked(HWindow, buttonId); }
    void CheckRadioButton(int first, int last, int check) { ::CheckRadioButton(HWindow, first, last, check); }

    // ---- painting ---------------------------------------------------------------------------------
    // Also called directly with printer and preview DCs.
    virtual void Paint(TDC& dc, bool erase, TRect& rect);
    void Invalidate(bool erase = true) { if (HWindow) ::InvalidateRect(HWindow, nullptr, erase); }
    void InvalidateRect(const TRect& rect, bool erase = true) { if (HWindow) ::InvalidateRect(HWindow, &rect, erase); }
    void InvalidateRgn(HRGN rgn, bool erase = true) { if (HWindow) ::InvalidateRgn(HWindow, rgn, erase); }
    void Validate() { if (HWindow) ::ValidateRect(HWindow, nullptr); }
    void UpdateWindow() { if (HWindow) ::UpdateWindow(HWindow); }
    void SetBkgndColor(const TColor& color);
    TColor GetBkgndColor() const { return BkgndColor; }
    bool SetCursor(TModule* module, TResId resId);
    void ScrollWindow(int dx, int dy, const TRect* scroll = nullptr, const TRect* clip = nullptr) {
        ::ScrollWindow(HWindow, dx, dy, scroll, clip);
    }

    // ---- text, geometry, state --------------------------------------------------------------------
    void SetCaption(const char* title);
    int GetWindowText(char* str, int maxCount) const { return ::GetWindowText(HWindow, str, maxCount); }
    int GetWindowTextLength() const { return ::GetWindowTextLength(HWindow); }
    void SetWindowText(const char* str) { ::SetWindowText(HWindow, str); }
    TRect GetClientRect() const;
    void GetClientRect(TRect& rect) const { rect = GetClientRect(); }
    TRect GetWindowRect() const;
    void GetWindowRect(TRect& rect) const { rect = GetWindowRect(); }
    // Printing size: for the length of a printed page the window reads the
    // page's size as its client area (with WM_SIZE) while its widget and the
    // screen stay untouched; clearing brings its own size back (WM_SIZE again).
    bool SetPrintSize(const TSize& page) { return HWindow && win32::set_print_size(HWindow, &page); }
    bool ClearPrintSize() { return HWindow && win32::set_print_size(HWindow, nullptr); }
    void ClientToScreen(TPoint& point) const { ::ClientToScreen(HWindow, &point); }
    void ScreenToClient(TPoint& point) const { ::ScreenToClient(HWindow, &point); }
    bool MoveWindow(int x, int y, int w, int h, bool repaint = false);
    bool MoveWindow(const TRect& rect, bool repaint = false) {
        return MoveWindow(rect.left, rect.top, rect.Width(), rect.Height(), repaint);
    }
    bool SetWindowPos(HWND after, int x, int y, int w, int h, uint flags);
    bool SetWindowPos(HWND after, const TRect& r, uint flags) {
        return SetWindowPos(after, r.left, r.top, r.Width(), r.Height(), flags);
    }
    virtual bool ShowWindow(int cmdShow);
    void Show(int cmdShow) { ShowWindow(cmdShow); }
    bool IsWindowVisible() const { return HWindow && ::IsWindowVisible(HWindow); }
    bool IsIconic() const { return HWindow && ::IsIconic(HWindow); }
    bool IsZoomed() const { return HWindow && ::IsZoomed(HWindow); }
    bool EnableWindow(bool enable) { return HWindow && ::EnableWindow(HWindow, enable); }
    bool IsWindowEnabled() const { return HWindow && ::IsWindowEnabled(HWindow); }
    HWND SetFocus() { return ::SetFocus(HWindow); }
    bool BringWindowToTop() { return HWindow && ::BringWindowToTop(HWindow); }
    DWORD GetStyle() const;
    DWORD SetStyle(DWORD style);
    DWORD GetExStyle() const;
    DWORD SetExStyle(DWORD style);
    bool ModifyStyle(DWORD offBits, DWORD onBits, uint swpFlags = 0);
    bool ModifyExStyle(DWORD offBits, DWORD onBits, uint swpFlags = 0);
    UINT_PTR SetTimer(UINT_PTR timerId, uint timeout) { return ::SetTimer(HWindow, timerId, timeout, nullptr); }
    bool KillTimer(UINT_PTR timerId) { return ::KillTimer(HWindow, timerId) != FALSE; }
    void SetWindowFont(HFONT font, bool redraw) { SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(font), redraw); }
    HFONT GetWindowFont() { return reinterpret_cast<HFONT>(SendMessage(WM_GETFONT)); }
    int MessageBox(const char* text, const char* caption = nullptr, uint type = MB_OK);
    // WinHelp with this window as owner. Help files opened through these are
    // closed (HELP_QUIT) when the application agrees to close. This tracking
    // serves the library's own callers; programs call the global ::WinHelp
    // and send HELP_QUIT themselves (see win32/window_shell.h).
    bool WinHelp(const char* helpFile, uint command, ULONG_PTR data) const;
    static bool WinHelp(HWND owner, const char* helpFile, uint command, ULONG_PTR data);
    void DragAcceptFiles(bool accept);
    HMENU GetMenu() const { return ::GetMenu(HWindow); }
    bool SetMenu(HMENU menu) { return ::SetMenu(HWindow, menu) != FALSE; }
    void DrawMenuBar() { ::DrawMenuBar(HWindow); }
    HWND SetCapture() { return ::SetCapture(HWindow); }
    void ReleaseCapture() { ::ReleaseCapture(); }

    // ---- message handlers (virtual; EV_WM_ entries mark them) ------------------------------------
    virtual void EvSize(uint sizeType, TSize& size);
    virtual void EvMove(TPoint& clientOrigin);
    virtual void EvPaint();
    virtual bool EvEraseBkgnd(HDC dc);
    virtual void EvMouseMove(uint modKeys, TPoint& point);
    virtual void EvLButtonDown(uint modKeys, TPoint& point);
    virtual void EvLButtonUp(uint modKeys, TPoint& point);
    virtual void EvLButtonDblClk(uint modKeys, TPoint& point);
    virtual void EvRButtonDown(uint modKeys, TPoint& point);
    virtual void EvRButtonUp(uint modKeys, TPoint& point);
    virtual void EvRButtonDblClk(uint modKeys, TPoint& point);
    virtual void EvHScroll(uint scrollCode, uint thumbPos, HWND hWndCtl);
    virtual void EvVScroll(uint scrollCode, uint thumbPos, HWND hWndCtl);
    virtual void EvGetMinMaxInfo(MINMAXINFO& info);
    virtual HFONT EvGetFont();
    virtual void EvSetFont(HFONT font, bool redraw);
    virtual void EvDropFiles(TDropInfo dropInfo);
    virtual void EvTimer(uint timerId);
    virtual void EvClose();
    virtual void EvDestroy();
    virtual void EvSetFocus(HWND hWndLostFocus);
    virtual void EvKillFocus(HWND hWndGetFocus);
    virtual void EvKeyDown(uint key, uint repeatCount, uint flags);
    virtual void EvKeyUp(uint key, uint repeatCount, uint flags);
    virtual void EvChar(uint key, uint repeatCount, uint flags);
    virtual void EvShowWindow(bool show, uint status);
    virtual void EvNCMouseMove(uint hitTest, TPoint& point);
    virtual void EvInitMenu(HMENU menu);
    virtual void EvInitMenuPopup(HMENU popupMenu, uint index, bool sysMenu);
    virtual void EvMenuSelect(uint menuItemId, uint flags, HMENU hMenu);
    virtual void EvEnterIdle(uint source, HWND hWndDlg);
    virtual bool EvSetCursor(HWND hWndCursor, uint hitTest, uint mouseMsg);

    // The window class this object registers and creates.
    virtual const char* GetClassName();

protected:
    TWindow();  // for classes that call Init themselves
    void Init(TWindow* parent, const char* title, TModule* module);
    virtual void SetupWindow();
    virtual void CleanupWindow();
    // Makes the native window (Create's step); false on failure.
    virtual bool PerformCreate();
    // Binds an existing native window (dialog items, aliases).
    void AttachHandle(HWND hwnd);
    void DetachHandle();
    // Runs the enablers of the items of a popup about to open.
    void EnableMenuItems(HMENU menu, TWindow* receiver);

    // The current message, for DefaultProcessing.
    struct TCurrentEvent {
        UINT Msg = 0;
        WPARAM WParam = 0;
        LPARAM LParam = 0;
    } CurrentEvent;
    WNDPROC DefaultProc = nullptr;  // subclassed controls: the control's own procedure
    TColor BkgndColor = TColor(0xFF000000u);  // none set: the class background
    HCURSOR Cursor = nullptr;
    TModule* CursorModule = nullptr;
    uint Flags = 0;
    std::vector<TWindow*> Children;
    bool InDialogProc = false;
    bool DefaultWanted = false;

    friend LRESULT CALLBACK OwlWindowProc(HWND, UINT, WPARAM, LPARAM);
    friend LRESULT CALLBACK OwlSubclassProc(HWND, UINT, WPARAM, LPARAM);
    friend INT_PTR CALLBACK OwlDialogProc(HWND, UINT, WPARAM, LPARAM);
    friend LRESULT owl_internal::dispatch_to(TWindow*, HWND, UINT, WPARAM, LPARAM, bool, bool*);
    friend class TFrameWindow;
    friend class TMDIClient;
    friend class TDialog;
    friend class TApplication;

private:
    void AddChild(TWindow* child);
    void RemoveChild(TWindow* child);
    LRESULT HandleMessage(UINT msg, WPARAM wp, LPARAM lp);
    TModule* ModulePtr = nullptr;
    bool CleanedUp = false;

    DECLARE_RESPONSE_TABLE(TWindow);
};

// The window procedure of the layer's class; dialogs and controls have theirs.
LRESULT CALLBACK OwlWindowProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK OwlSubclassProc(HWND, UINT, WPARAM, LPARAM);
INT_PTR CALLBACK OwlDialogProc(HWND, UINT, WPARAM, LPARAM);
