// TDialog over the layer's dialog templates.
#include "owl/dialog.h"

#include "owl/treewind.h"

#include "window/internal.h"

namespace {
HINSTANCE inst_of(TModule* m) { return m ? m->GetInstance() : nullptr; }
}  // namespace

// The window has no object attached at its first message, so the one left by set_creating is taken
// and bound to the handle. Later messages find it through GetWindowPtr.
INT_PTR CALLBACK OwlDialogProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    auto* w = TWindow::GetWindowPtr(h);
    if (!w) {
        TWindow* c = owl_internal::take_creating();
        // Only for WM_INITDIALOG does lp carry the pointer given at creation; in other messages it
        // means something else.
        if (!c && msg == WM_INITDIALOG) c = reinterpret_cast<TWindow*>(lp);
        if (!c || !TWindow::IsAlive(c)) return FALSE;
        c->AttachHandle(h);
        w = c;
    }
    bool wantDefault = false;
    LRESULT r = owl_internal::dispatch_to(w, h, msg, wp, lp, true, &wantDefault);
    // The dialog manager reads this result directly, as its answer about the focus, not from
    // DWL_MSGRESULT.
    if (msg == WM_INITDIALOG) return r;
    if (wantDefault) return FALSE;
    // The handler may have destroyed the window.
    if (::IsWindow(h)) ::SetWindowLong(h, DWL_MSGRESULT, r);
    return TRUE;
}

TDialog::TDialog(TWindow* parent, TResId resId, TModule* module) : TWindow(parent, nullptr, module), ResId(resId) {
    Attr.Style = 0;
    // Dialogs are made by Create or Execute, not by the parent's set-up.
    ClearFlag(wfAutoCreate);
}

TDialog::~TDialog() = default;

int TDialog::Execute() {
    if (HWindow) return -1;
    TTreeWindow::RegisterClass();
    // Set before the dialog exists, because a handler may call Destroy as early as WM_INITDIALOG.
    Modal = true;
    owl_internal::set_creating(this);
    HWND owner = Parent ? Parent->GetHandle() : nullptr;
    INT_PTR r = ::DialogBoxParam(inst_of(GetModule()), ResId, owner, &OwlDialogProc, reinterpret_cast<LPARAM>(this));
    // A creation that failed before any message must not leave this object to be bound to the next
    // window.
    owl_internal::set_creating(nullptr);
    // The object may have been deleted during the modal loop, so no member is touched before this
    // check.
    if (IsAlive(this)) {
        Modal = false;
        if (HWindow && !::IsWindow(HWindow)) DetachHandle();
    }
    return static_cast<int>(r);
}

bool TDialog::Create() {
    if (HWindow) return true;
    Modal = false;
    if (!PerformCreate() || !HWindow) return false;
    if (IsAlive(this)) SetFlag(wfFullyCreated);
    return true;
}

bool TDialog::PerformCreate() {
    TTreeWindow::RegisterClass();
    const win32::DialogTemplate* t = win32::find_dialog_template(inst_of(GetModule()), win32::ResName(static_cast<LPCSTR>(ResId)));
    if (!t) return false;
    // A copy, so the child styles below do not change the registered template.
    win32::DialogTemplate tpl = *t;
    if (Attr.Style & WS_CHILD) {
        tpl.style = (tpl.style & ~(WS_POPUP | WS_CAPTION | WS_THICKFRAME | WS_SYSMENU | DS_MODALFRAME)) | WS_CHILD | WS_VISIBLE;
        tpl.x = tpl.y = 0;
    }
    HWND owner = Parent ? Parent->GetHandle() : nullptr;
    owl_internal::set_creating(this);
    HWND h = win32::create_dialog_indirect(inst_of(GetModule()), tpl, owner, &OwlDialogProc, reinterpret_cast<LPARAM>(this));
    owl_internal::set_creating(nullptr);
    if (!h) return false;
    if (IsAlive(this) && !HWindow) AttachHandle(h);
    return IsAlive(this);
}

LRESULT TDialog::WindowProc(UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_INITDIALOG) return EvInitDialog(reinterpret_cast<HWND>(wp)) ? TRUE : FALSE;
    return TWindow::WindowProc(msg, wp, lp);
}

bool TDialog::EvInitDialog(HWND) {
    SetupWindow();
    return true;
}

void TDialog::SetupWindow() {
    // Without a Title the template's caption stays.
    if (Title && HWindow) ::SetWindowText(HWindow, Title);
    TWindow::SetupWindow();
}

void TDialog::CloseWindow(int retVal) {
    // CanClose can refuse here, so OK may leave the dialog open; Cancel calls Destroy directly and
    // is not asked.
    if (CanClose()) Destroy(retVal);
}

void TDialog::Destroy(int retVal) {
    if (!HWindow) return;
    // A modal dialog has to end through EndDialog: that ends the loop in Execute, which then
    // returns retVal.
    if (Modal) {
        ::EndDialog(HWindow, retVal);
        return;
    }
    TWindow::Destroy(retVal);
}

void TDialog::CmOk() { CloseWindow(IDOK); }
void TDialog::CmCancel() { Destroy(IDCANCEL); }

DEFINE_RESPONSE_TABLE1(TDialog, TWindow)
    EV_COMMAND(IDOK, CmOk),
    EV_COMMAND(IDCANCEL, CmCancel),
    EV_BN_CLICKED(IDOK, CmOk),
    EV_BN_CLICKED(IDCANCEL, CmCancel),
END_RESPONSE_TABLE;
