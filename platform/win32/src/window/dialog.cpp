// Dialogs from templates: the dialog class, modal and modeless creation, the
// modal loop (which still delivers timers and paints), dialog navigation and
// the item helpers.
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "window/wm_internal.h"

namespace win32 {
namespace {
// Raw pointer that is not owned here: whoever installs a hook must keep it alive until it has been
// replaced. While it is set, run_modal hands the dialog to it instead of pumping messages itself.
ModalDialogHook* g_hook = nullptr;
// Carries the dialog procedure from create_from_template to the WM_NCCREATE branch of DefDlgProc,
// so the procedure already sees the creation messages. Creation calls the window procedure on the
// creating thread, so one slot per thread is enough.
thread_local DLGPROC g_pending_proc = nullptr;
}  // namespace

// Hands back the previous hook so that the caller can restore it; null returns run_modal to its
// own loop.
ModalDialogHook* set_modal_dialog_hook(ModalDialogHook* hook) {
    ModalDialogHook* old = g_hook;
    g_hook = hook;
    return old;
}
ModalDialogHook* modal_dialog_hook() { return g_hook; }

// The stored result is written for a live dialog even when it has not ended, so it only counts
// when the return value is true. A destroyed window or one without dialog data gives false and
// leaves *result untouched.
bool dialog_ended(HWND dlg, INT_PTR* result) {
    wm::Window* w = wm::live(dlg);
    if (!w || !w->dlg) return false;
    if (result) *result = w->dlg->result;
    return w->dlg->ended;
}

namespace {
using namespace wm;

// The dialog moves the focus to a control: an edit's text is selected, so
// what is typed replaces it.
void focus_control(HWND control) {
    SetFocus(control);
    // SetFocus runs focus handlers that may destroy the control, hence the second look before
    // sending to it.
    if (IsWindow(control) && (SendMessage(control, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL))
        SendMessage(control, EM_SETSEL, 0, -1);
}

// Builds the window hidden, adds the controls, runs WM_INITDIALOG and only then shows the dialog
// and settles the focus. Handlers run during several of these steps and may destroy the dialog, so
// live(dlg) is tested again after them; null means creation failed or the dialog did not survive.
HWND create_from_template(HINSTANCE inst, const DialogTemplate& tpl, HWND owner, DLGPROC proc, LPARAM param,
                          bool modal) {
    ensure_application();
    DWORD style = tpl.style;
    if (!(style & WS_CHILD)) style |= WS_POPUP;
    // A modal dialog is shown whatever its template says, since its owner is about to be disabled.
    // WS_VISIBLE is taken out of the creation style so that nothing appears before the controls
    // exist and are initialised.
    bool visible = (style & WS_VISIBLE) != 0 || modal;
    style &= ~WS_VISIBLE;
    RECT rc{0, 0, dialog_x_to_pixels(tpl.cx), dialog_y_to_pixels(tpl.cy)};
    // The template size is that of the client area; this grows rc by the frame, which makes
    // rc.left and rc.top zero or negative. Adding them to the position below puts the client area,
    // not the frame, at the template's coordinates.
    AdjustWindowRectEx(&rc, style, FALSE, tpl.ex_style);
    int x = dialog_x_to_pixels(tpl.x), y = dialog_y_to_pixels(tpl.y);
    Window* ow = live(owner);
    if (style & WS_CHILD) {
        x += rc.left;
        y += rc.top;
    } else if (tpl.style & DS_CENTER || !ow) {
        int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
        RECT base{0, 0, sw, sh};
        if (ow) GetWindowRect(owner, &base);
        // Centred on the owner's window, or on the screen without an owner: a dialog 400 wide on a
        // screen 1920 wide starts at (1920 - 400) / 2 = 760.
        x = base.left + ((base.right - base.left) - (rc.right - rc.left)) / 2;
        y = base.top + ((base.bottom - base.top) - (rc.bottom - rc.top)) / 2;
    } else {
        // Template coordinates of an owned popup count from the owner's client origin, so they are
        // moved to screen coordinates.
        POINT o{0, 0};
        ClientToScreen(owner, &o);
        x += o.x + rc.left;
        y += o.y + rc.top;
    }
    const char* cls = tpl.cls.empty() ? kDialogClassName : tpl.cls.c_str();
    g_pending_proc = proc;
    HWND dlg = CreateWindowEx(tpl.ex_style, cls, tpl.caption.c_str(), style, x, y, rc.right - rc.left,
                              rc.bottom - rc.top, owner, nullptr, inst, nullptr);
    // Cleared at once, so that a dialog-class window created later by other means does not pick up
    // this procedure.
    g_pending_proc = nullptr;
    Window* w = live(dlg);
    if (!w) return nullptr;
    if (!(style & WS_CHILD)) make_dialog_frame(w);
    // DefDlgProc normally attaches the data at WM_NCCREATE. A template that names a class whose
    // procedure does not pass that message on gets it here, and its dialog procedure is stored
    // only from this point.
    if (!w->dlg) {
        w->dlg = std::make_unique<DialogData>();
        w->dlg->proc = proc;
    }
    w->dlg->modal = modal;
    if (!tpl.font_face.empty()) {
        LOGFONT lf{};
        // Points to pixels at 96 per inch, negative to ask for character height rather than cell
        // height. Size 8 gives 8 * 96 / 72 = 10.67, which MulDiv rounds to 11, so lfHeight is -11.
        lf.lfHeight = -MulDiv(tpl.font_size, 96, 72);
        lf.lfWeight = FW_NORMAL;
        std::snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "%s", tpl.font_face.c_str());
        w->dlg->font = CreateFontIndirect(&lf);
    }
    for (const DialogItem& it : tpl.items) {
        DWORD cs = it.style | WS_CHILD | WS_VISIBLE;
        HWND c = CreateWindowEx(it.ex_style, it.cls.c_str(), it.text.c_str(), cs, dialog_x_to_pixels(it.x),
                                dialog_y_to_pixels(it.y), dialog_x_to_pixels(it.cx), dialog_y_to_pixels(it.cy), dlg,
                                reinterpret_cast<HMENU>(static_cast<std::intptr_t>(it.id)), inst, nullptr);
        // Creating a control can run code that destroys the dialog; w must not be touched after
        // that.
        if (!live(dlg)) return nullptr;
        if (!c) {
            // With DS_NOFAILCREATE a control that cannot be created is left out; otherwise one
            // failure takes the whole dialog down.
            if (tpl.style & DS_NOFAILCREATE) continue;
            DestroyWindow(dlg);
            return nullptr;
        }
        if (w->dlg->font) SendMessage(c, WM_SETFONT, reinterpret_cast<WPARAM>(w->dlg->font), FALSE);
        // Remembers the default button for DM_GETDEFID, which Enter asks for. If several are
        // marked in the template, the last one wins.
        if ((it.style & BS_TYPEMASK) == BS_DEFPUSHBUTTON && it.cls == WC_BUTTON) w->dlg->def_id = it.id;
    }
    if (w->dlg->font) SendMessage(dlg, WM_SETFONT, reinterpret_cast<WPARAM>(w->dlg->font), FALSE);
    HWND first = GetNextDlgTabItem(dlg, nullptr, FALSE);
    // The dialog procedure gets the first tab stop in wParam and the caller's value in lParam.
    // DefDlgProc passes its answer to this message straight through, and that answer decides the
    // focus below.
    LRESULT set_focus = SendMessage(dlg, WM_INITDIALOG, reinterpret_cast<WPARAM>(first), param);
    if (!live(dlg)) return nullptr;
    // TRUE asks for the focus in the first tab stop; FALSE keeps a focus the
    // initialisation put into the dialog, and without one the first tab stop
    // gets it as the dialog shows.
    const HWND focus = GetFocus();
    const bool placed = focus && IsChild(dlg, focus);
    // A dialog that called EndDialog during WM_INITDIALOG is never shown, so it does not flash up.
    const bool shown = visible && !(w->dlg->ended);
    if (shown) ShowWindow(dlg, SW_SHOW);
    if (!live(dlg)) return nullptr;
    if (set_focus) {
        if (live(first)) focus_control(first);
    } else if (shown && !placed) {
        // Looked up again rather than reusing first, because the initialisation may have hidden,
        // disabled or added controls.
        if (HWND now_first = GetNextDlgTabItem(dlg, nullptr, FALSE)) focus_control(now_first);
    }
    return live(dlg) ? dlg : nullptr;
}

// Returns the value given to EndDialog, or -1 if the dialog was destroyed or the loop was quit
// before that. With a hook, the hook's own return value stands in when the dialog has not ended.
INT_PTR run_modal(HWND dlg, HWND owner) {
    Window* w = live(dlg);
    if (!w) return -1;
    const ModalLoop loop(dlg);
    // Only an owner that was enabled is disabled and later enabled again. With nested dialogs, an
    // owner someone else disabled stays that way.
    bool owner_was_enabled = owner && IsWindowEnabled(owner);
    if (owner_was_enabled) EnableWindow(owner, FALSE);
    INT_PTR result = -1;
    if (g_hook) {
        INT_PTR open_result = g_hook->run(dlg);
        if ((w = live(dlg)) && w->dlg && w->dlg->ended) result = w->dlg->result;
        else result = open_result;
    } else {
        bool quit = false;
        int quit_code = 0;
        // The dialog is looked up on each round, since any dispatched message may end or destroy
        // it. One that ended in WM_INITDIALOG skips the loop and goes straight to its result.
        while ((w = live(dlg)) && w->dlg && !w->dlg->ended) {
            MSG m;
            if (!PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
                if (Window* o = live(owner)) call_proc(o, WM_ENTERIDLE, MSGF_DIALOGBOX, reinterpret_cast<LPARAM>(dlg));
                // EndDialog may have been called while peeking or in the owner's WM_ENTERIDLE
                // handler. Without this test WaitMessage could sleep although the dialog is over.
                if ((w = live(dlg)) && w->dlg && w->dlg->ended) break;
                WaitMessage();
                continue;
            }
            if (m.message == WM_QUIT) {
                quit = true;
                quit_code = static_cast<int>(m.wParam);
                break;
            }
            // IsDialogMessage has already dispatched what it accepts; only messages for windows
            // outside the dialog, and thread messages, are dispatched here.
            if (!IsDialogMessage(dlg, &m)) {
                TranslateMessage(&m);
                DispatchMessage(&m);
            }
        }
        if ((w = live(dlg)) && w->dlg && w->dlg->ended) result = w->dlg->result;
        // The quit message was taken off the queue by this loop, so it is posted again for the
        // outer loop, which has to end too.
        if (quit) PostQuitMessage(quit_code);
    }
    // The owner is enabled before the dialog is destroyed, because a disabled window cannot take
    // the activation back and another window could come to the front instead.
    if (owner_was_enabled && live(owner)) EnableWindow(owner, TRUE);
    if (live(dlg)) DestroyWindow(dlg);
    if (live(owner)) SetActiveWindow(owner);
    return result;
}

bool is_tabstop(Window* c) {
    return c->alive && (c->style & WS_TABSTOP) && (c->style & WS_VISIBLE) && !(c->style & WS_DISABLED);
}

}  // namespace

// Blocks until the dialog is over. -1 also covers a dialog that was destroyed during its own
// initialisation.
INT_PTR dialog_box_indirect(HINSTANCE inst, const DialogTemplate& tpl, HWND owner, DLGPROC proc, LPARAM param) {
    HWND dlg = create_from_template(inst, tpl, owner, proc, param, true);
    if (!dlg) return -1;
    return run_modal(dlg, owner);
}

// Returns as soon as the dialog is set up; the caller's message loop must pass messages through
// IsDialogMessage for the keyboard navigation to work.
HWND create_dialog_indirect(HINSTANCE inst, const DialogTemplate& tpl, HWND owner, DLGPROC proc, LPARAM param) {
    return create_from_template(inst, tpl, owner, proc, param, false);
}

}  // namespace win32

namespace win32::wm {

LRESULT CALLBACK dialog_class_proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) { return DefDlgProc(h, msg, wp, lp); }

bool dialog_handles_key(Window* dlg, MSG* msg) { return IsDialogMessage(dlg->hwnd, msg) != FALSE; }

// Acts as a click on the cancel button. A disabled button blocks it, but a dialog without one
// still gets IDCANCEL, with a null control handle. Posting defers the command until the queue is
// next read; sending runs it before this returns.
void dialog_escape(HWND dlg, bool posted) {
    HWND btn = GetDlgItem(dlg, IDCANCEL);
    if (btn && !IsWindowEnabled(btn)) return;
    const WPARAM wp = MAKEWPARAM(IDCANCEL, BN_CLICKED);
    if (posted) PostMessage(dlg, WM_COMMAND, wp, reinterpret_cast<LPARAM>(btn));
    else SendMessage(dlg, WM_COMMAND, wp, reinterpret_cast<LPARAM>(btn));
}

}  // namespace win32::wm

using namespace win32::wm;

// The dialog procedure sees each message first. Zero from it means not handled and leads to the
// defaults below; nonzero ends the processing, and the answer to the sender is then msg_result,
// except for the messages whose return value is itself the answer.
LRESULT DefDlgProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    Window* w = live(h);
    if (!w) return 0;
    if (msg == WM_NCCREATE && !w->dlg) {
        w->dlg = std::make_unique<DialogData>();
        w->dlg->proc = win32::g_pending_proc;
    }
    if (w->dlg && w->dlg->proc) {
        // Cleared before every call, so a nested message to the same dialog wipes a value stored
        // earlier. A procedure has to store its result after sending such messages.
        w->dlg->msg_result = 0;
        INT_PTR r = w->dlg->proc(h, msg, wp, lp);
        // The procedure may have destroyed the window, in which case w and its dialog data can no
        // longer be used.
        if (!(w = live(h))) return r;
        if (r) {
            switch (msg) {
            case WM_INITDIALOG:
            case WM_CTLCOLORMSGBOX:
            case WM_CTLCOLOREDIT:
            case WM_CTLCOLORLISTBOX:
            case WM_CTLCOLORBTN:
            case WM_CTLCOLORDLG:
            case WM_CTLCOLORSCROLLBAR:
            case WM_CTLCOLORSTATIC:
            case WM_COMPAREITEM:
            case WM_VKEYTOITEM:
            case WM_CHARTOITEM: return r;
            default: return w->dlg ? w->dlg->msg_result : 0;
            }
        }
    }
    switch (msg) {
    case WM_CLOSE:
        // Closing is turned into a cancel command, posted rather than sent. Nothing is destroyed
        // here: the dialog procedure decides whether to call EndDialog.
        PostMessage(h, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(h, IDCANCEL)));
        return 0;
    case WM_ERASEBKGND: {
        // The dialog's own procedure may give the background brush.
        auto b = reinterpret_cast<HBRUSH>(SendMessage(h, WM_CTLCOLORDLG, wp, reinterpret_cast<LPARAM>(h)));
        if (!live(h)) return 1;
        RECT rc;
        GetClientRect(h, &rc);
        FillRect(reinterpret_cast<HDC>(wp), &rc, b ? b : GetSysColorBrush(COLOR_BTNFACE));
        return 1;
    }
    // The id sits in the low word and DC_HASDEFID in the high word, so only 16 bits of the id
    // survive.
    case DM_GETDEFID: return w->dlg ? MAKELONG(static_cast<WORD>(w->dlg->def_id), DC_HASDEFID) : 0;
    case DM_SETDEFID:
        if (w->dlg) {
            // The old default must be fetched before def_id is overwritten. Each button is changed
            // only if it has the expected plain type, so check boxes, radio buttons and others
            // keep theirs. Setting the same id again turns the button plain and then back to
            // default.
            HWND old = GetDlgItem(h, w->dlg->def_id);
            w->dlg->def_id = static_cast<int>(wp);
            // Only the type changes; the face and the other style bits stay.
            auto retype = [](HWND b, DWORD from, DWORD to) {
                const auto style = static_cast<DWORD>(GetWindowLong(b, GWL_STYLE));
                if ((style & BS_TYPEMASK) == from) SendMessage(b, BM_SETSTYLE, (style & ~BS_TYPEMASK) | to, TRUE);
            };
            if (old) retype(old, BS_DEFPUSHBUTTON, BS_PUSHBUTTON);
            if (HWND nb = GetDlgItem(h, static_cast<int>(wp))) retype(nb, BS_PUSHBUTTON, BS_DEFPUSHBUTTON);
        }
        return TRUE;
    case WM_GETFONT: return w->dlg ? reinterpret_cast<LRESULT>(w->dlg->font) : 0;
    case WM_NCDESTROY:
        // The dialog owns the font made from its template, while the controls only borrow it
        // through WM_SETFONT. It is therefore freed with the last message of the window.
        if (w->dlg && w->dlg->font) {
            DeleteObject(w->dlg->font);
            w->dlg->font = nullptr;
        }
        return 0;
    case WM_INITDIALOG: return 0;
    default: return DefWindowProc(h, msg, wp, lp);
    }
}

// Only records the result; run_modal sees the flag, leaves its loop and destroys the window. A
// modeless dialog stays visible and must be destroyed by its owner.
BOOL EndDialog(HWND dlg, INT_PTR result) {
    Window* w = live(dlg);
    if (!w || !w->dlg) return FALSE;
    w->dlg->ended = true;
    w->dlg->result = result;
    if (w->dlg->modal) ShowWindow(dlg, SW_HIDE);
    // The modal loop may be asleep in WaitMessage and has to look at the flag again.
    wake();
    return TRUE;
}

INT_PTR DialogBoxParam(HINSTANCE inst, LPCSTR name, HWND owner, DLGPROC proc, LPARAM param) {
    const win32::DialogTemplate* t = win32::find_dialog_template(inst, win32::ResName(name));
    if (!t) return -1;
    // The dialog works on its own copy, so it does not depend on the looked-up template staying in
    // place while handlers run.
    win32::DialogTemplate copy = *t;
    return win32::dialog_box_indirect(inst, copy, owner, proc, param);
}

HWND CreateDialogParam(HINSTANCE inst, LPCSTR name, HWND owner, DLGPROC proc, LPARAM param) {
    const win32::DialogTemplate* t = win32::find_dialog_template(inst, win32::ResName(name));
    if (!t) return nullptr;
    win32::DialogTemplate copy = *t;
    return win32::create_dialog_indirect(inst, copy, owner, proc, param);
}

// Walks the visible, enabled tab stops among the direct children, in child order and wrapping at
// both ends. With stops A, B, C, the one after C is A and the one before A is C.
HWND GetNextDlgTabItem(HWND dlg, HWND ctl, BOOL previous) {
    Window* d = live(dlg);
    if (!d) return nullptr;
    std::vector<Window*> stops;
    for (Window* c : d->children)
        if (win32::is_tabstop(c)) stops.push_back(c);
    if (stops.empty()) return nullptr;
    Window* cw = live(ctl);
    auto it = std::find(stops.begin(), stops.end(), cw);
    // A ctl that is null, not a tab stop or nested inside another control is not in the list, so
    // the search starts at the first stop, or at the last one going backwards.
    if (it == stops.end()) return previous ? stops.back()->hwnd : stops.front()->hwnd;
    if (previous) return (it == stops.begin() ? stops.back() : *(it - 1))->hwnd;
    return (it + 1 == stops.end() ? stops.front() : *(it + 1))->hwnd;
}

// A group runs from the nearest control at or before ctl with WS_GROUP up to, but not including,
// the next one with it. Without such marks it reaches to the ends of the child list.
HWND GetNextDlgGroupItem(HWND dlg, HWND ctl, BOOL previous) {
    Window* d = live(dlg);
    Window* c = live(ctl);
    if (!d || !c || c->parent != d) return nullptr;
    auto& sib = d->children;
    auto it = std::find(sib.begin(), sib.end(), c);
    auto first = it;
    while (first != sib.begin() && !((*first)->style & WS_GROUP)) --first;
    auto last = it + 1;
    while (last != sib.end() && !((*last)->style & WS_GROUP)) ++last;
    std::vector<Window*> group(first, last);
    auto pos = std::find(group.begin(), group.end(), c);
    // Steps through the group in a circle, skipping hidden and disabled controls. The last step, k
    // equal to the group size, comes back to ctl itself, so a lone control is its own neighbour.
    for (std::size_t k = 1; k <= group.size(); ++k) {
        std::size_t i = static_cast<std::size_t>(pos - group.begin());
        std::size_t j = previous ? (i + group.size() - k) % group.size() : (i + k) % group.size();
        Window* g = group[j];
        if ((g->style & WS_VISIBLE) && !(g->style & WS_DISABLED)) return g->hwnd;
    }
    return ctl;
}

namespace win32 {
namespace {
// Built on first use, so it can be set from the initialisation of other static objects.
HelpKeyHandler& help_key_handler() {
    static HelpKeyHandler h;
    return h;
}
std::vector<std::string>& help_topics() {
    static std::vector<std::string> t;
    return t;
}
}  // namespace

HelpTopicScope::HelpTopicScope(std::string topic) { help_topics().push_back(std::move(topic)); }
// Removes whatever topic is on top, so scopes must end in the reverse order of their creation, as
// local objects do.
HelpTopicScope::~HelpTopicScope() { help_topics().pop_back(); }
// The innermost open scope gives the topic; outside all scopes it is empty.
std::string help_topic() { return help_topics().empty() ? std::string() : help_topics().back(); }

HelpKeyHandler set_help_key_handler(HelpKeyHandler handler) {
    return std::exchange(help_key_handler(), std::move(handler));
}

// False means no handler is set, and IsDialogMessage then lets F1 go on to the focused control.
bool help_key(HWND window) {
    const HelpKeyHandler h = help_key_handler();  // a copy: the handler may set another
    if (!h) return false;
    h(window);
    return true;
}
}  // namespace win32

// TRUE means the message has been dealt with, by navigation or by dispatching it here, and the
// caller must not dispatch it again. FALSE means it belongs to another window and is still the
// caller's to handle.
BOOL IsDialogMessage(HWND dlg, LPMSG msg) {
    Window* d = live(dlg);
    if (!d || !msg) return FALSE;
    if (msg->hwnd != dlg && !IsChild(dlg, msg->hwnd)) return FALSE;
    if (msg->message == WM_KEYDOWN) {
        HWND focus = GetFocus();
        // The focused control says which keys it wants for itself; it gets the message too, so its
        // answer can depend on the key. Keys it claims leave the switch and are dispatched as
        // usual.
        LRESULT code = focus ? SendMessage(focus, WM_GETDLGCODE, msg->wParam, reinterpret_cast<LPARAM>(msg)) : 0;
        switch (msg->wParam) {
        case VK_TAB:
            if (!(code & (DLGC_WANTTAB | DLGC_WANTALLKEYS))) {
                HWND next = GetNextDlgTabItem(dlg, focus, GetKeyState(VK_SHIFT) < 0);
                if (next) win32::focus_control(next);
                return TRUE;
            }
            break;
        case VK_RETURN:
            if (!(code & DLGC_WANTALLKEYS)) {
                int id;
                HWND btn;
                // A push button with the focus takes Enter ahead of the dialog's default button.
                if (focus && (code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON))) {
                    btn = focus;
                    id = GetDlgCtrlID(focus);
                } else {
                    id = LOWORD(static_cast<std::uintptr_t>(SendMessage(dlg, DM_GETDEFID, 0, 0)));
                    btn = GetDlgItem(dlg, id);
                }
                // A disabled button swallows Enter. If the id has no control at all, the command
                // is still sent, with a null handle.
                if (btn && !IsWindowEnabled(btn)) return TRUE;
                SendMessage(dlg, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED), reinterpret_cast<LPARAM>(btn));
                return TRUE;
            }
            break;
        case VK_ESCAPE:
            if (!(code & DLGC_WANTALLKEYS)) {
                win32::wm::dialog_escape(dlg);
                return TRUE;
            }
            break;
        case VK_F1:
            // The help of the program at the dialog's topic.
            if (!(code & DLGC_WANTALLKEYS) && GetKeyState(VK_SHIFT) >= 0 && GetKeyState(VK_CONTROL) >= 0 &&
                GetKeyState(VK_MENU) >= 0 && win32::help_key(dlg))
                return TRUE;
            break;
        case VK_LEFT:
        case VK_UP:
        case VK_RIGHT:
        case VK_DOWN:
            // Arrows move the focus only between radio buttons; clicking the new one selects it
            // and notifies the dialog. For other controls the key is dispatched normally.
            if (focus && (code & DLGC_RADIOBUTTON)) {
                HWND next = GetNextDlgGroupItem(dlg, focus, msg->wParam == VK_LEFT || msg->wParam == VK_UP);
                if (next && next != focus) {
                    SetFocus(next);
                    if (SendMessage(next, WM_GETDLGCODE, 0, 0) & DLGC_RADIOBUTTON) SendMessage(next, BM_CLICK, 0, 0);
                }
                return TRUE;
            }
            break;
        default: break;
        }
    }
    TranslateMessage(msg);
    DispatchMessage(msg);
    return TRUE;
}

// Converts dialog units to pixels in place. The dialog handle is not used: the scale is the same
// one create_from_template applies, whatever font the dialog has.
BOOL MapDialogRect(HWND, LPRECT rc) {
    if (!rc) return FALSE;
    rc->left = win32::dialog_x_to_pixels(rc->left);
    rc->right = win32::dialog_x_to_pixels(rc->right);
    rc->top = win32::dialog_y_to_pixels(rc->top);
    rc->bottom = win32::dialog_y_to_pixels(rc->bottom);
    return TRUE;
}

// Horizontal unit in the low word, vertical in the high word.
LONG GetDialogBaseUnits() { return MAKELONG(win32::kDialogBaseUnitX, win32::kDialogBaseUnitY); }

UINT GetDlgItemText(HWND dlg, int id, LPSTR out, int size) {
    HWND c = GetDlgItem(dlg, id);
    if (!c) {
        // A missing control yields an empty string, so the caller's buffer is never left unset.
        if (out && size > 0) out[0] = 0;
        return 0;
    }
    return static_cast<UINT>(GetWindowText(c, out, size));
}

BOOL SetDlgItemText(HWND dlg, int id, LPCSTR text) {
    HWND c = GetDlgItem(dlg, id);
    return c ? SetWindowText(c, text) : FALSE;
}

// Accepts blanks, one optional sign, digits and trailing blanks, nothing else: " -12 " gives -12
// when signed, "12a" fails. Failure returns 0, so only *translated tells it from a real zero.
UINT GetDlgItemInt(HWND dlg, int id, BOOL* translated, BOOL is_signed) {
    if (translated) *translated = FALSE;
    HWND c = GetDlgItem(dlg, id);
    if (!c) return 0;
    char buf[64];
    int n = GetWindowTextLength(c);
    // Text that would not fit with its terminator is refused, not cut, as a shortened number would
    // be wrong.
    if (n >= static_cast<int>(sizeof buf)) return 0;
    GetWindowText(c, buf, sizeof buf);
    const char* p = buf;
    while (*p == ' ' || *p == '\t') ++p;
    bool neg = false;
    // In unsigned mode the minus is not skipped, so the digit test below refuses the text.
    if (*p == '-' && is_signed) {
        neg = true;
        ++p;
    } else if (*p == '+') {
        ++p;
    }
    if (*p < '0' || *p > '9') return 0;
    unsigned long long v = 0;
    while (*p >= '0' && *p <= '9') {
        v = v * 10 + static_cast<unsigned>(*p - '0');
        // Tested after every digit, which keeps v within 32 bits before the next multiplication,
        // so the 64-bit value cannot overflow however many digits follow.
        if (v > 0xFFFFFFFFull) return 0;
        ++p;
    }
    while (*p == ' ' || *p == '\t') ++p;
    if (*p) return 0;
    if (is_signed) {
        // The negative side reaches one further: "-2147483648" is accepted, "2147483648" is not.
        if ((!neg && v > static_cast<unsigned long long>(INT_MAX)) || (neg && v > static_cast<unsigned long long>(INT_MAX) + 1))
            return 0;
        if (translated) *translated = TRUE;
        long long sv = neg ? -static_cast<long long>(v) : static_cast<long long>(v);
        return static_cast<UINT>(static_cast<int>(sv));
    }
    if (translated) *translated = TRUE;
    return static_cast<UINT>(v);
}

BOOL SetDlgItemInt(HWND dlg, int id, UINT value, BOOL is_signed) {
    char buf[32];
    // The same bits read two ways: 0xFFFFFFFF is written as "-1" when signed and as "4294967295"
    // otherwise.
    if (is_signed) std::snprintf(buf, sizeof buf, "%d", static_cast<int>(value));
    else std::snprintf(buf, sizeof buf, "%u", value);
    return SetDlgItemText(dlg, id, buf);
}

BOOL CheckDlgButton(HWND dlg, int id, UINT check) {
    HWND c = GetDlgItem(dlg, id);
    if (!c) return FALSE;
    SendMessage(c, BM_SETCHECK, check, 0);
    return TRUE;
}

UINT IsDlgButtonChecked(HWND dlg, int id) {
    HWND c = GetDlgItem(dlg, id);
    return c ? static_cast<UINT>(SendMessage(c, BM_GETCHECK, 0, 0)) : 0;
}

// Checks one control and clears the others whose ids lie from first to last, both included. With
// 10, 12 and 11, controls 10 and 12 are cleared and 11 is set; a check outside the range clears
// them all.
BOOL CheckRadioButton(HWND dlg, int first, int last, int check) {
    Window* d = live(dlg);
    if (!d) return FALSE;
    // Iterates over a copy, because handlers run by BM_SETCHECK may change the child list.
    auto kids = d->children;
    for (Window* c : kids) {
        int id = static_cast<int>(c->id);
        if (c->alive && id >= first && id <= last)
            SendMessage(c->hwnd, BM_SETCHECK, id == check ? BST_CHECKED : BST_UNCHECKED, 0);
    }
    return TRUE;
}

// A missing control gives 0, which cannot be told from a control that answers 0.
LRESULT SendDlgItemMessage(HWND dlg, int id, UINT msg, WPARAM wp, LPARAM lp) {
    HWND c = GetDlgItem(dlg, id);
    return c ? SendMessage(c, msg, wp, lp) : 0;
}
