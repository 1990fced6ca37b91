// Per-module resource tables: dialog templates, menus, accelerators, strings,
// bitmaps, icons, cursors, raw data and version information. Each deliverable
// describes its resources as C++ tables and registers them under its module
// handle at start-up.
#pragma once

#include <string>
#include <vector>

#include "win32/types.h"

// Resource types (FindResource).
#define RT_CURSOR MAKEINTRESOURCE(1)
#define RT_BITMAP MAKEINTRESOURCE(2)
#define RT_ICON MAKEINTRESOURCE(3)
#define RT_MENU MAKEINTRESOURCE(4)
#define RT_DIALOG MAKEINTRESOURCE(5)
#define RT_STRING MAKEINTRESOURCE(6)
#define RT_ACCELERATOR MAKEINTRESOURCE(9)
#define RT_RCDATA MAKEINTRESOURCE(10)
#define RT_VERSION MAKEINTRESOURCE(16)

// System cursors and icons (LoadCursor/LoadIcon with a NULL instance).
#define IDC_ARROW MAKEINTRESOURCE(32512)
#define IDC_IBEAM MAKEINTRESOURCE(32513)
#define IDC_WAIT MAKEINTRESOURCE(32514)
#define IDC_CROSS MAKEINTRESOURCE(32515)
#define IDC_UPARROW MAKEINTRESOURCE(32516)
#define IDC_SIZENWSE MAKEINTRESOURCE(32642)
#define IDC_SIZENESW MAKEINTRESOURCE(32643)
#define IDC_SIZEWE MAKEINTRESOURCE(32644)
#define IDC_SIZENS MAKEINTRESOURCE(32645)
#define IDC_SIZEALL MAKEINTRESOURCE(32646)
#define IDC_NO MAKEINTRESOURCE(32648)
#define IDC_HAND MAKEINTRESOURCE(32649)
#define IDC_APPSTARTING MAKEINTRESOURCE(32650)
#define IDC_HELP MAKEINTRESOURCE(32651)

constexpr UINT LR_DEFAULTCOLOR = 0x0000, LR_MONOCHROME = 0x0001, LR_LOADFROMFILE = 0x0010,
               LR_LOADTRANSPARENT = 0x0020, LR_DEFAULTSIZE = 0x0040, LR_CREATEDIBSECTION = 0x2000,
               LR_SHARED = 0x8000;

HMODULE GetModuleHandle(LPCSTR name);  // NULL: the program's own module
inline HMODULE GetModuleHandleA(LPCSTR n) { return GetModuleHandle(n); }

// Strings: copies at most size - 1 bytes; 0 when there is no such string.
int LoadString(HINSTANCE inst, UINT id, LPSTR out, int size);
inline int LoadStringA(HINSTANCE i, UINT id, LPSTR o, int n) { return LoadString(i, id, o, n); }
HBITMAP LoadBitmap(HINSTANCE inst, LPCSTR name);
HCURSOR LoadCursor(HINSTANCE inst, LPCSTR name);
inline HBITMAP LoadBitmapA(HINSTANCE i, LPCSTR n) { return LoadBitmap(i, n); }
inline HCURSOR LoadCursorA(HINSTANCE i, LPCSTR n) { return LoadCursor(i, n); }
// IMAGE_BITMAP, IMAGE_ICON or IMAGE_CURSOR; LR_LOADFROMFILE reads a BMP file.
// Icons registered under a module are made here (LoadIcon gives the stock icons).
HANDLE LoadImage(HINSTANCE inst, LPCSTR name, UINT type, int cx, int cy, UINT flags);
inline HANDLE LoadImageA(HINSTANCE i, LPCSTR n, UINT t, int cx, int cy, UINT f) {
    return LoadImage(i, n, t, cx, cy, f);
}
BOOL DestroyCursor(HCURSOR cursor);

// Raw resource data: RT_BITMAP gives the packed DIB (no file header).
HRSRC FindResource(HMODULE module, LPCSTR name, LPCSTR type);
inline HRSRC FindResourceA(HMODULE m, LPCSTR n, LPCSTR t) { return FindResource(m, n, t); }
HGLOBAL LoadResource(HMODULE module, HRSRC res);
LPVOID LockResource(HGLOBAL res);
DWORD SizeofResource(HMODULE module, HRSRC res);
BOOL FreeResource(HGLOBAL res);

// ---- version information ------------------------------------------------------------
struct VS_FIXEDFILEINFO {
    DWORD dwSignature, dwStrucVersion, dwFileVersionMS, dwFileVersionLS, dwProductVersionMS,
        dwProductVersionLS, dwFileFlagsMask, dwFileFlags, dwFileOS, dwFileType, dwFileSubtype, dwFileDateMS,
        dwFileDateLS;
};
// The version data of the module whose file is `file` (or the program's own
// when `file` names the running program); 0 when there is none.
DWORD GetFileVersionInfoSize(LPCSTR file, LPDWORD handle);
BOOL GetFileVersionInfo(LPCSTR file, DWORD handle, DWORD size, LPVOID data);
// "\\" gives VS_FIXEDFILEINFO, "\\VarFileInfo\\Translation" the language and
// code page (two WORDs), "\\StringFileInfo\\<lang+cp in 8 hex>\\<key>" a string.
BOOL VerQueryValue(LPCVOID data, LPCSTR sub, LPVOID* out, UINT* len);
inline DWORD GetFileVersionInfoSizeA(LPCSTR f, LPDWORD h) { return GetFileVersionInfoSize(f, h); }
inline BOOL GetFileVersionInfoA(LPCSTR f, DWORD h, DWORD s, LPVOID d) { return GetFileVersionInfo(f, h, s, d); }
inline BOOL VerQueryValueA(LPCVOID d, LPCSTR s, LPVOID* o, UINT* l) { return VerQueryValue(d, s, o, l); }

namespace win32 {

// A resource name: a number or a string (compared case-insensitively).
struct ResName {
    int number = -1;
    std::string name;
    ResName() = default;
    ResName(int n) : number(n) {}
    ResName(const char* s);  // accepts MAKEINTRESOURCE values and "#123"
    bool operator==(const ResName& o) const;
};

// A module of the process: the program (GetModuleHandle(NULL)) or a library,
// found again by GetModuleHandle(name). Lookups with a NULL instance search
// the program's module first, then every other.
HMODULE register_module(const char* name);
HMODULE program_module();

// Dialog templates, in dialog units (base units 8 x 16 pixels: one dialog
// unit is two pixels both ways).
constexpr int kDialogBaseUnitX = 8, kDialogBaseUnitY = 16;
inline int dialog_x_to_pixels(int du) { return du * kDialogBaseUnitX / 4; }
inline int dialog_y_to_pixels(int du) { return du * kDialogBaseUnitY / 8; }

struct DialogItem {
    std::string cls;  // "BUTTON", "EDIT", ... or a registered class
    std::string text;
    int id = 0;
    int x = 0, y = 0, cx = 0, cy = 0;
    DWORD style = 0;  // WS_CHILD | WS_VISIBLE are added
    DWORD ex_style = 0;
};
struct DialogTemplate {
    DWORD style = 0;
    DWORD ex_style = 0;
    int x = 0, y = 0, cx = 0, cy = 0;
    std::string caption;
    std::string font_face = "MS Sans Serif";
    int font_size = 8;
    std::string cls;  // empty: the dialog class
    std::vector<DialogItem> items;
};

// Menus: an item with children is a popup; MF_SEPARATOR for separators.
struct MenuTemplateItem {
    std::string text;
    UINT id = 0;
    UINT flags = 0;  // MF_GRAYED, MF_CHECKED, MF_SEPARATOR, MF_HELP ...
    std::vector<MenuTemplateItem> items;
};
using MenuTemplate = std::vector<MenuTemplateItem>;

struct AccelEntry {
    BYTE fVirt;  // FVIRTKEY, FSHIFT, FCONTROL, FALT
    WORD key;
    WORD cmd;
};

struct VersionInfo {
    DWORD translation = 0x040904E4;  // language in the high word, code page in the low word
    std::vector<std::pair<std::string, std::string>> strings;
    DWORD file_version_ms = 0, file_version_ls = 0, product_version_ms = 0, product_version_ls = 0;
    std::string file;  // the file name this information belongs to (matched by its last path part)
};

void register_dialog(HMODULE module, ResName id, DialogTemplate tpl);
void register_menu(HMODULE module, ResName id, MenuTemplate tpl);
void register_accelerators(HMODULE module, ResName id, std::vector<AccelEntry> table);
void register_string(HMODULE module, UINT id, std::string text);
// A bitmap as a packed DIB (information header, colour table, rows).
void register_bitmap(HMODULE module, ResName id, std::vector<BYTE> packed_dib);
// A bitmap, icon or cursor as XPM text (the lines of an XPM image).
void register_bitmap_xpm(HMODULE module, ResName id, const char* const* xpm);
void register_icon_xpm(HMODULE module, ResName id, const char* const* xpm);
void register_cursor_xpm(HMODULE module, ResName id, const char* const* xpm, int hot_x, int hot_y);
void register_raw(HMODULE module, ResName type, ResName id, std::vector<BYTE> data);
void register_version(HMODULE module, VersionInfo info);
// Tests: no version information for any module while set.
void set_version_info_hidden(bool hidden);

const DialogTemplate* find_dialog_template(HMODULE module, ResName id);

}  // namespace win32

// Last, so that this header may come first: the window header includes it
// back, and the headers it pulls in need the declarations above.
#include "win32/window.h"
#include "win32/icon.h"
