// The Choose Path dialog: the open-file dialog with template 1536 and a hook
// that fills the browser while it is open; in export mode the export dialog.
#include <cstring>
#include <string>
#include <vector>

#include "tessary.h"
#include "win32/commdlg.h"
#include "win32/menu.h"
#include "win32/dialog.h"
#include "win32/window_controls.h"

namespace tessary {

namespace {

// Stays 0 until the dialog registers the message, and the hook tests for that before comparing.
UINT g_lbselch = 0;
int g_exportMode = 0;
std::string g_sent = "C:\\*.*";  // the pattern sent last

std::string dlgText(HWND dlg, int id) {
    HWND item = GetDlgItem(dlg, id);
    int n = item ? GetWindowTextLength(item) : 0;
    // The extra byte holds the terminator GetWindowText writes. The resize below then cuts at the
    // first null, so the string carries no padding; a missing control gives an empty string.
    std::string s(static_cast<std::size_t>(n > 0 ? n : 0) + 1, '\0');
    if (n > 0) GetWindowText(item, s.data(), n + 1);
    s.resize(std::strlen(s.c_str()));
    return s;
}

// Flips the active mosaic's stop-browsing and the menu item with it.
void toggleStop(HWND main) {
    HMENU menu = GetMenu(main);
    // GetMenuState returns -1 for an item that isn't in the menu, so finding CM_STOP there means
    // browsing is running and can be stopped.
    bool running = GetMenuState(menu, CM_STOP, MF_BYCOMMAND) != static_cast<UINT>(-1);
    SendMessage(main, WM_COMMAND, running ? CM_STOP : CM_CONTINUE, 0);
}

}  // namespace

// Works in place: "*.gif|*.gif|" becomes two null-terminated strings in a row, the form the file
// dialog expects. A null text is accepted.
void SplitFilterString(char* text, int separator) {
    for (char* p = text; p && *p; ++p)
        if (*p == static_cast<char>(separator)) *p = '\0';
}

std::string& LastSentPattern() { return g_sent; }
std::string& ExportType() {
    static std::string t;
    return t;
}
std::string& ExportFolder() {
    static std::string f;
    return f;
}

void ApplyPath(HWND dlg, WPARAM clear) {
    App& a = app();
    std::string folder = dlgText(dlg, 1088);
    a.currentFolder = folder;
    a.s.currPath = folder;
    std::string pattern = folder;
    if (pattern.empty() || pattern.back() != '/') pattern += "/";
    pattern += a.s.wildcardSpec;
    HMENU menu = a.main ? GetMenu(a.main) : nullptr;
    // Icons are shown at 32x32 and can't be exported. This comes before the test for an unchanged
    // pattern, so size and menu are set even when no new fill is needed.
    if (a.s.wildcardSpec != "*.ico") {
        if (a.browser) a.browser->setThumbCxCy(a.s.tmbCx, a.s.tmbCy);
        if (menu) EnableMenuItem(menu, CM_EXPORT, MF_BYCOMMAND | MF_ENABLED);
    } else {
        if (a.browser) a.browser->setThumbCxCy(32, 32);
        if (menu) EnableMenuItem(menu, CM_EXPORT, MF_BYCOMMAND | MF_GRAYED);
    }
    if (pattern == g_sent) return;
    DrawProgress(dlg, kProgressItem, 0);
    // The pointer is to a local string, so the message has to be sent, not posted: SendMessage
    // returns only once the receiver has handled it.
    SendMessage(a.main, UM_FILL, clear, reinterpret_cast<LPARAM>(pattern.c_str()));
    std::string title = std::string(kTitle) + " - [" + pattern + "]";
    SetWindowText(a.main, title.c_str());
    g_sent = pattern;
}

UINT_PTR CALLBACK GetPathHookProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
    App& a = app();
    if (msg == WM_INITDIALOG) {
        g_lbselch = RegisterWindowMessage(LBSELCHSTRING);
        // At WM_INITDIALOG lParam points to the OPENFILENAME given to the dialog, and lCustData in
        // it brings the export mode from ChoosePath.
        const auto* ofn = reinterpret_cast<const OPENFILENAME*>(lp);
        g_exportMode = ofn ? static_cast<int>(ofn->lCustData) : 0;
        SendDlgItemMessage(dlg, 1004, EM_LIMITTEXT, 254, 0);
        if (a.uprightFont) SendDlgItemMessage(dlg, 1088, WM_SETFONT, reinterpret_cast<WPARAM>(a.uprightFont), TRUE);
        if (g_exportMode) {
            HWND button = GetDlgItem(dlg, 1047);
            SetWindowText(button, "Export");
            ShowWindow(button, SW_SHOW);
            SetWindowText(dlg, "Export selected File(s) ...");
            // The type box keeps the export type the dialog opened with, and
            // Export works from this first state.
            ExportType() = dlgText(dlg, 1136).substr(0, 11);
            ExportFolder() = dlgText(dlg, 1088).substr(0, 255);
            a.s.currExportPath = ExportFolder();
        } else {
            SetDlgItemText(dlg, 1136, a.s.wildcardSpec.c_str());
            ShowWindow(GetDlgItem(dlg, 1047), SW_HIDE);
            // The dialog opens shown: fill from its first folder now.
            ApplyPath(dlg, 1);
        }
        return 0;
    }
    if (g_lbselch && msg == g_lbselch) {
        int id = static_cast<int>(wp);
        // Selections made while the dialog is still hidden are ignored, as are those from other
        // lists.
        if (!IsWindowVisible(dlg) || (id != 1121 && id != 1136 && id != 1137)) return 0;
        InvalidateRect(GetDlgItem(dlg, id), nullptr, TRUE);
        std::string type = dlgText(dlg, 1136);
        if (g_exportMode) {
            ExportType() = type;
            ExportFolder() = dlgText(dlg, 1088);
            a.s.currExportPath = ExportFolder();
        } else {
            a.s.wildcardSpec = type;
            ApplyPath(dlg, 1);
        }
        return 0;
    }
    switch (msg) {
    case WM_PAINT: DrawProgress(dlg, kProgressItem, -1); return 0;
    case WM_SHOWWINDOW:
        // Showing the dialog after WM_INITDIALOG has filled from the same folder costs no second
        // fill, because ApplyPath stops when the pattern equals the last one sent.
        if (wp && !g_exportMode) ApplyPath(dlg, 1);
        return 0;
    case WM_COMMAND: {
        int id = LOWORD(wp);
        switch (id) {
        // Both buttons apply the typed pattern; returning 0 then leaves the closing to the
        // dialog's own handling.
        case IDOK:
        case IDCANCEL:
            a.s.wildcardSpec = dlgText(dlg, 1136);
            ApplyPath(dlg, 1);
            return 0;
        case 1044: toggleStop(a.main); return 1;
        case 1047:
            if (g_exportMode) {
                // A type typed into the box counts as chosen.
                if (std::string typed = dlgText(dlg, 1136).substr(0, 11); !typed.empty()) ExportType() = typed;
                ExportRun(dlg);
            }
            return 1;
        case 1004:
            // The pattern is applied when the field loses the focus, not at each key, and an empty
            // field leaves the current one in force.
            if (HIWORD(wp) == EN_KILLFOCUS) {
                std::string w = dlgText(dlg, 1004);
                if (!w.empty()) {
                    a.s.wildcardSpec = w;
                    ApplyPath(dlg, 1);
                }
            }
            return 0;
        default: return 0;
        }
    }
    default: return 0;
    }
}

void ChoosePath(HWND main, int exportMode) {
    App& a = app();
    std::vector<char> filter;
    g_exportMode = exportMode;
    const char* filters = exportMode ? ExportFilterString()
                                     : "*.gif|*.gif|*.ico|*.ico|*.jpg|*.jpg|*.pcx|*.pcx|*.pcd|*.pcd|*.tif|*.tif|"
                                       "*.txt|*.txt|*.*|*.*|";
    filter.assign(filters, filters + std::strlen(filters) + 1);
    // The list must end in two nulls. The copy above brings one, and this adds the second even if
    // the filter text doesn't end in a separator.
    filter.push_back('\0');
    SplitFilterString(filter.data(), '|');
    char custom[40] = "*.bmp|*.bmp|";
    SplitFilterString(custom, '|');
    char file[128] = {};
    char title[16] = {};
    OPENFILENAME ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = main;
    ofn.hInstance = a.instance;
    ofn.lpstrFilter = filter.data();
    ofn.lpstrCustomFilter = custom;
    ofn.nMaxCustFilter = sizeof custom;
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = file;
    ofn.nMaxFile = sizeof file;
    ofn.lpstrFileTitle = title;
    ofn.nMaxFileTitle = sizeof title;
    ofn.lpstrDefExt = "";
    ofn.lpstrInitialDir = exportMode ? a.s.currExportPath.c_str() : a.s.currPath.c_str();
    // OFN_NOCHANGEDIR keeps the process's working directory as it was, wherever the user browses.
    ofn.Flags = OFN_ENABLEHOOK | OFN_ENABLETEMPLATE | OFN_PATHMUSTEXIST | OFN_CREATEPROMPT | OFN_NOCHANGEDIR;
    ofn.lpfnHook = GetPathHookProc;
    ofn.lpTemplateName = MAKEINTRESOURCE(kChoosePathTemplate);
    ofn.lCustData = exportMode;
    // The hook assigns to currPath and currExportPath while the dialog is open, which can free the
    // buffer their c_str() gave, so the dialog gets a copy that outlives the call.
    std::string initial = ofn.lpstrInitialDir;
    ofn.lpstrInitialDir = initial.c_str();
    // Export mode runs the format dialogs too.
    win32::HelpTopicScope help(exportMode ? "export" : "choosepath");
    // The result isn't needed: the hook has already passed folder and pattern on, so the step
    // below runs after OK and Cancel alike.
    GetOpenFileName(&ofn);
    if (a.browser) a.browser->loadBitmapBlock(0);
}

}  // namespace tessary
