// Dialogs from templates: modal (with their own loop, which still delivers
// timers and paints) and modeless; dialog procedures and item helpers.
#pragma once

#include <functional>
#include <string>

#include "win32/window.h"
#include "win32/window_resources.h"

constexpr DWORD DS_ABSALIGN = 0x01, DS_SYSMODAL = 0x02, DS_LOCALEDIT = 0x20, DS_SETFONT = 0x40,
                DS_MODALFRAME = 0x80, DS_NOIDLEMSG = 0x100, DS_SETFOREGROUND = 0x200, DS_3DLOOK = 0x0004,
                DS_FIXEDSYS = 0x0008, DS_NOFAILCREATE = 0x0010, DS_CONTROL = 0x0400, DS_CENTER = 0x0800,
                DS_CENTERMOUSE = 0x1000, DS_CONTEXTHELP = 0x2000;
constexpr UINT DM_GETDEFID = WM_USER + 0, DM_SETDEFID = WM_USER + 1, DM_REPOSITION = WM_USER + 2;
constexpr WORD DC_HASDEFID = 0x534B;
constexpr LRESULT DLGC_WANTARROWS = 0x01, DLGC_WANTTAB = 0x02, DLGC_WANTALLKEYS = 0x04,
                  DLGC_WANTMESSAGE = 0x04, DLGC_HASSETSEL = 0x08, DLGC_DEFPUSHBUTTON = 0x10,
                  DLGC_UNDEFPUSHBUTTON = 0x20, DLGC_RADIOBUTTON = 0x40, DLGC_WANTCHARS = 0x80,
                  DLGC_STATIC = 0x100, DLGC_BUTTON = 0x2000;
#define WC_DIALOG "#32770"

// The dialog class name for RegisterClass-based dialogs ("#32770").
constexpr const char* kDialogClassName = "#32770";

INT_PTR DialogBoxParam(HINSTANCE inst, LPCSTR name, HWND owner, DLGPROC proc, LPARAM param);
inline INT_PTR DialogBox(HINSTANCE inst, LPCSTR name, HWND owner, DLGPROC proc) {
    return DialogBoxParam(inst, name, owner, proc, 0);
}
HWND CreateDialogParam(HINSTANCE inst, LPCSTR name, HWND owner, DLGPROC proc, LPARAM param);
inline HWND CreateDialog(HINSTANCE inst, LPCSTR name, HWND owner, DLGPROC proc) {
    return CreateDialogParam(inst, name, owner, proc, 0);
}
inline INT_PTR DialogBoxParamA(HINSTANCE i, LPCSTR n, HWND o, DLGPROC p, LPARAM l) {
    return DialogBoxParam(i, n, o, p, l);
}
inline HWND CreateDialogParamA(HINSTANCE i, LPCSTR n, HWND o, DLGPROC p, LPARAM l) {
    return CreateDialogParam(i, n, o, p, l);
}
BOOL EndDialog(HWND dlg, INT_PTR result);
LRESULT DefDlgProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp);
BOOL IsDialogMessage(HWND dlg, LPMSG msg);
inline BOOL IsDialogMessageA(HWND d, LPMSG m) { return IsDialogMessage(d, m); }
BOOL MapDialogRect(HWND dlg, LPRECT rc);
LONG GetDialogBaseUnits();  // 8 x 16: low word x, high word y
HWND GetNextDlgTabItem(HWND dlg, HWND ctl, BOOL previous);
HWND GetNextDlgGroupItem(HWND dlg, HWND ctl, BOOL previous);

// Copies at most size - 1 characters; returns the number copied.
UINT GetDlgItemText(HWND dlg, int id, LPSTR out, int size);
BOOL SetDlgItemText(HWND dlg, int id, LPCSTR text);
inline UINT GetDlgItemTextA(HWND d, int id, LPSTR o, int n) { return GetDlgItemText(d, id, o, n); }
inline BOOL SetDlgItemTextA(HWND d, int id, LPCSTR t) { return SetDlgItemText(d, id, t); }
// 0 and *translated FALSE for text that is not a number (or out of range).
UINT GetDlgItemInt(HWND dlg, int id, BOOL* translated, BOOL is_signed);
BOOL SetDlgItemInt(HWND dlg, int id, UINT value, BOOL is_signed);
BOOL CheckDlgButton(HWND dlg, int id, UINT check);
UINT IsDlgButtonChecked(HWND dlg, int id);
// Checks `check` and clears every other button with an id from first to last.
BOOL CheckRadioButton(HWND dlg, int first, int last, int check);
LRESULT SendDlgItemMessage(HWND dlg, int id, UINT msg, WPARAM wp, LPARAM lp);
inline LRESULT SendDlgItemMessageA(HWND d, int id, UINT m, WPARAM w, LPARAM l) {
    return SendDlgItemMessage(d, id, m, w, l);
}

namespace win32 {
// Dialogs from a template given directly (not registered).
INT_PTR dialog_box_indirect(HINSTANCE inst, const DialogTemplate& tpl, HWND owner, DLGPROC proc, LPARAM param);
HWND create_dialog_indirect(HINSTANCE inst, const DialogTemplate& tpl, HWND owner, DLGPROC proc, LPARAM param);

// The seam of modal dialogs: while a hook is set, DialogBox creates the
// dialog, runs WM_INITDIALOG, calls the hook instead of a modal loop and
// returns the EndDialog value. A dialog the hook leaves open is destroyed,
// and DialogBox returns `result_if_open` from the hook's answer.
class ModalDialogHook {
public:
    virtual ~ModalDialogHook() = default;
    // Acts on the open dialog; returns what DialogBox returns if the dialog is
    // still open afterwards (the hook reports that as a failure itself).
    virtual INT_PTR run(HWND dlg) = 0;
};
ModalDialogHook* set_modal_dialog_hook(ModalDialogHook* hook);
ModalDialogHook* modal_dialog_hook();
// Whether EndDialog was called for this dialog, and with what value.
bool dialog_ended(HWND dlg, INT_PTR* result);

// What F1 does in a dialog whose controls take no F1 (and in the file
// dialogs): the program's help at the window's topic, or its contents.
// `window` is the dialog, or null for a file dialog of the desktop's kind.
// The program sets it at its start; without one F1 does nothing there.
using HelpKeyHandler = std::function<void(HWND window)>;
// Gives the handler set before.
HelpKeyHandler set_help_key_handler(HelpKeyHandler handler);
// Runs the handler for `window`; false when there is none.
bool help_key(HWND window);
// The help topic of the dialogs a command runs while the scope lives (a file
// dialog, a dialog without a help button), for the handler to open; the
// innermost scope's counts.
class HelpTopicScope {
public:
    explicit HelpTopicScope(std::string topic);
    ~HelpTopicScope();
    HelpTopicScope(const HelpTopicScope&) = delete;
    HelpTopicScope& operator=(const HelpTopicScope&) = delete;
};
// The topic of the innermost scope alive; empty when none is.
std::string help_topic();
}  // namespace win32
