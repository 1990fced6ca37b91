// MDI: the "MDICLIENT" class over a Qt MDI area, DefFrameProc and DefMDIChildProc.
#pragma once

#include "win32/window.h"

#define WC_MDICLIENT "MDICLIENT"
struct CLIENTCREATESTRUCT {
    HMENU hWindowMenu;
    UINT idFirstChild;
};
namespace win32 {
// The window menu numbers this many children, from idFirstChild; the entry
// after them ("More Windows...") lists them all.
constexpr UINT kListedChildren = 9;
}  // namespace win32
struct MDICREATESTRUCT {
    LPCSTR szClass;
    LPCSTR szTitle;
    HANDLE hOwner;
    int x, y, cx, cy;
    DWORD style;
    LPARAM lParam;
};
using LPMDICREATESTRUCT = MDICREATESTRUCT*;
constexpr WPARAM MDITILE_VERTICAL = 0x0000, MDITILE_HORIZONTAL = 0x0001, MDITILE_SKIPDISABLED = 0x0002;
constexpr DWORD MDIS_ALLCHILDSTYLES = 0x0001;

LRESULT DefFrameProc(HWND frame, HWND client, UINT msg, WPARAM wp, LPARAM lp);
LRESULT DefMDIChildProc(HWND child, UINT msg, WPARAM wp, LPARAM lp);
BOOL TranslateMDISysAccel(HWND client, LPMSG msg);
HWND CreateMDIWindow(LPCSTR cls, LPCSTR title, DWORD style, int x, int y, int w, int h, HWND client,
                     HINSTANCE inst, LPARAM lp);
inline LRESULT DefFrameProcA(HWND f, HWND c, UINT m, WPARAM w, LPARAM l) { return DefFrameProc(f, c, m, w, l); }
inline LRESULT DefMDIChildProcA(HWND c, UINT m, WPARAM w, LPARAM l) { return DefMDIChildProc(c, m, w, l); }
