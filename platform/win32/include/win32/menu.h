// Menus, popup menus and accelerator tables.
#pragma once

#include <vector>

#include "win32/window.h"
#include "win32/window_resources.h"

constexpr UINT MF_INSERT = 0x0000, MF_CHANGE = 0x0080, MF_APPEND = 0x0100, MF_DELETE = 0x0200,
               MF_REMOVE = 0x1000, MF_BYCOMMAND = 0x0000, MF_BYPOSITION = 0x0400, MF_SEPARATOR = 0x0800,
               MF_ENABLED = 0x0000, MF_GRAYED = 0x0001, MF_DISABLED = 0x0002, MF_UNCHECKED = 0x0000,
               MF_CHECKED = 0x0008, MF_USECHECKBITMAPS = 0x0200, MF_STRING = 0x0000, MF_BITMAP = 0x0004,
               MF_OWNERDRAW = 0x0100, MF_POPUP = 0x0010, MF_MENUBARBREAK = 0x0020, MF_MENUBREAK = 0x0040,
               MF_UNHILITE = 0x0000, MF_HILITE = 0x0080, MF_DEFAULT = 0x1000, MF_SYSMENU = 0x2000,
               MF_HELP = 0x4000, MF_RIGHTJUSTIFY = 0x4000, MF_MOUSESELECT = 0x8000;
constexpr UINT TPM_LEFTBUTTON = 0x0000, TPM_RIGHTBUTTON = 0x0002, TPM_LEFTALIGN = 0x0000,
               TPM_CENTERALIGN = 0x0004, TPM_RIGHTALIGN = 0x0008, TPM_TOPALIGN = 0x0000,
               TPM_VCENTERALIGN = 0x0010, TPM_BOTTOMALIGN = 0x0020, TPM_NONOTIFY = 0x0080,
               TPM_RETURNCMD = 0x0100;
// Accelerator flags.
constexpr BYTE FVIRTKEY = 0x01, FNOINVERT = 0x02, FSHIFT = 0x04, FCONTROL = 0x08, FALT = 0x10;
struct ACCEL {
    BYTE fVirt;
    WORD key;
    WORD cmd;
};
using LPACCEL = ACCEL*;

HMENU CreateMenu();
HMENU CreatePopupMenu();
BOOL DestroyMenu(HMENU menu);  // with its popups
BOOL IsMenu(HMENU menu);
// MF_POPUP: `id` is the HMENU of the popup, which the menu then owns.
// MF_BITMAP: `item` is an HBITMAP (picture only).
BOOL AppendMenu(HMENU menu, UINT flags, UINT_PTR id, LPCSTR item);
BOOL InsertMenu(HMENU menu, UINT position, UINT flags, UINT_PTR id, LPCSTR item);
BOOL ModifyMenu(HMENU menu, UINT position, UINT flags, UINT_PTR id, LPCSTR item);
// MF_BYCOMMAND searches popups depth-first. DeleteMenu destroys a popup; RemoveMenu detaches it.
BOOL DeleteMenu(HMENU menu, UINT position, UINT flags);
BOOL RemoveMenu(HMENU menu, UINT position, UINT flags);
DWORD CheckMenuItem(HMENU menu, UINT item, UINT flags);  // the previous state, or -1
BOOL EnableMenuItem(HMENU menu, UINT item, UINT flags);  // the previous state, or -1
BOOL CheckMenuRadioItem(HMENU menu, UINT first, UINT last, UINT check, UINT flags);
UINT GetMenuState(HMENU menu, UINT item, UINT flags);  // -1 when there is no such item
int GetMenuItemCount(HMENU menu);
UINT GetMenuItemID(HMENU menu, int pos);  // -1 for a popup or a bad position
HMENU GetSubMenu(HMENU menu, int pos);  // NULL for a plain item
int GetMenuString(HMENU menu, UINT item, LPSTR out, int size, UINT flags);
BOOL SetMenu(HWND hwnd, HMENU menu);
HMENU GetMenu(HWND hwnd);
BOOL DrawMenuBar(HWND hwnd);
HMENU GetSystemMenu(HWND hwnd, BOOL revert);
BOOL HiliteMenuItem(HWND hwnd, HMENU menu, UINT item, UINT flags);
HMENU LoadMenu(HINSTANCE inst, LPCSTR name);
inline HMENU LoadMenuA(HINSTANCE i, LPCSTR n) { return LoadMenu(i, n); }
inline BOOL AppendMenuA(HMENU m, UINT f, UINT_PTR id, LPCSTR s) { return AppendMenu(m, f, id, s); }
inline BOOL InsertMenuA(HMENU m, UINT p, UINT f, UINT_PTR id, LPCSTR s) { return InsertMenu(m, p, f, id, s); }
inline BOOL ModifyMenuA(HMENU m, UINT p, UINT f, UINT_PTR id, LPCSTR s) { return ModifyMenu(m, p, f, id, s); }
inline int GetMenuStringA(HMENU m, UINT i, LPSTR o, int n, UINT f) { return GetMenuString(m, i, o, n, f); }

// Modal; the chosen id is posted to the owner as WM_COMMAND after the menu has
// closed (nothing when cancelled). With TPM_RETURNCMD the id is returned instead.
BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int reserved, HWND owner, const RECT* rc);
BOOL TrackPopupMenuEx(HMENU menu, UINT flags, int x, int y, HWND owner, const void* params);

HACCEL LoadAccelerators(HINSTANCE inst, LPCSTR name);
inline HACCEL LoadAcceleratorsA(HINSTANCE i, LPCSTR n) { return LoadAccelerators(i, n); }
HACCEL CreateAcceleratorTable(const ACCEL* entries, int count);
BOOL DestroyAcceleratorTable(HACCEL accel);
int CopyAcceleratorTable(HACCEL accel, ACCEL* out, int count);
// A key message matching an entry becomes WM_COMMAND(cmd, 1) sent to hwnd.
int TranslateAccelerator(HWND hwnd, HACCEL accel, LPMSG msg);
inline int TranslateAcceleratorA(HWND h, HACCEL a, LPMSG m) { return TranslateAccelerator(h, a, m); }

namespace win32 {
// The seam of popup menus: while a hook is set, TrackPopupMenu asks it for
// the choice (0: cancelled) with the live menu in hand instead of showing one.
class PopupMenuHook {
public:
    virtual ~PopupMenuHook() = default;
    virtual UINT choose(HMENU menu, UINT flags, int x, int y, HWND owner) = 0;
};
PopupMenuHook* set_popup_menu_hook(PopupMenuHook* hook);

// Builds a menu from a table (the menu resources use the same tables).
HMENU create_menu_from_template(const std::vector<MenuTemplateItem>& items, bool popup);
}  // namespace win32
