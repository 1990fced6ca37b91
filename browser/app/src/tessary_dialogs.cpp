// The thumbnail size dialog, the start-up note, the about and help boxes
// and the play dialog.
#include <cctype>
#include <cstdlib>
#include <string>

#include "tessary.h"
#include "win32/dialog.h"
#include "win32/window_controls.h"

namespace tessary {

namespace {

// A missing control or an empty field counts as length 0 and gives an empty string, so callers
// pass an id without testing that the control exists.
std::string itemText(HWND dlg, int id) {
    HWND item = GetDlgItem(dlg, id);
    int n = item ? GetWindowTextLength(item) : 0;
    // GetWindowText also writes a terminating zero, hence one char more than the text. For "120" n
    // is 3, the buffer holds 4, and the resize below cuts the zero off again.
    std::string s(static_cast<std::size_t>(n) + 1, '\0');
    if (n > 0) GetWindowText(item, s.data(), n + 1);
    s.resize(static_cast<std::size_t>(n > 0 ? n : 0));
    return s;
}

void setIcon(HWND dlg) {
    HICON icon = ProgramIcon();
    if (HWND item = GetDlgItem(dlg, kIconItem)) SendMessage(item, STM_SETICON, reinterpret_cast<WPARAM>(icon), 0);
}

// Focuses and selects the field that holds no valid size.
bool checkSize(HWND dlg, int id, int* out) {
    *out = ParseThumbSize(itemText(dlg, id));
    // A refused text comes back as -1 and an accepted size is at least 16, so the sign alone
    // decides. On refusal *out holds -1, which is why SizeDlgProc passes locals rather than the
    // settings themselves.
    if (*out >= 0) return true;
    MessageBeep(MB_OK);
    HWND item = GetDlgItem(dlg, id);
    SetFocus(item);
    SendMessage(item, EM_SETSEL, 0, -1);
    return false;
}

}  // namespace

// Accepts one to three digits with blanks or tabs around them and a value from 16 to 999. " 120 "
// gives 120, while "15", "1000", "+20" and "12a" give -1.
int ParseThumbSize(const std::string& text) {
    std::size_t b = text.find_first_not_of(" \t");
    if (b == std::string::npos) return -1;
    std::size_t e = text.find_last_not_of(" \t");
    std::string t = text.substr(b, e - b + 1);
    // The limit of three characters comes before atoi, so the number cannot overflow an int.
    if (t.empty() || t.size() > 3) return -1;
    for (char c : t)
        if (!std::isdigit(static_cast<unsigned char>(c))) return -1;
    int v = std::atoi(t.c_str());
    return v >= 16 && v <= 999 ? v : -1;
}

// Ends with 1 once both sizes are accepted and stored, and with 0 on Cancel. The settings stay
// untouched until both fields have passed checkSize.
INT_PTR CALLBACK SizeDlgProc(HWND dlg, UINT msg, WPARAM wp, LPARAM) {
    App& a = app();
    switch (msg) {
    case WM_INITDIALOG: {
        // The sizes of the live browser mosaic go before the stored ones, which serve while there
        // is no browser.
        int cx = a.browser ? a.browser->retThumbCx() : a.s.tmbCx;
        int cy = a.browser ? a.browser->retThumbCy() : a.s.tmbCy;
        SetDlgItemInt(dlg, IDC_WIDTH, static_cast<UINT>(cx), FALSE);
        SetDlgItemInt(dlg, IDC_HEIGHT, static_cast<UINT>(cy), FALSE);
        CheckDlgButton(dlg, IDC_REFRESHTHUMBS, BST_UNCHECKED);
        HWND w = GetDlgItem(dlg, IDC_WIDTH);
        SetFocus(w);
        SendMessage(w, EM_SETSEL, 0, -1);
        // FALSE tells the dialog manager that the focus has been set here. TRUE would let it
        // choose the focus itself and undo the SetFocus above.
        return FALSE;
    }
    case WM_COMMAND:
        switch (LOWORD(wp)) {
        case IDC_WIDTH:
            // Leaving the width field replaces the height by three quarters of the width,
            // fractions cut off: 160 gives 120, 101 gives 75. Text without a leading number counts
            // as 0, a height that OK then refuses.
            if (HIWORD(wp) == EN_KILLFOCUS) {
                std::string t = itemText(dlg, IDC_WIDTH);
                long w = std::strtol(t.c_str(), nullptr, 10);
                SetDlgItemInt(dlg, IDC_HEIGHT, static_cast<UINT>(static_cast<long>(w * 0.75)), FALSE);
            }
            return TRUE;
        case IDOK: {
            int cx = 0, cy = 0;
            // A bad width ends the test before the height is looked at, so the focus lands on the
            // first bad field. Returning without EndDialog keeps the dialog open for another try.
            if (!checkSize(dlg, IDC_WIDTH, &cx) || !checkSize(dlg, IDC_HEIGHT, &cy)) return TRUE;
            a.s.tmbCx = cx;
            a.s.tmbCy = cy;
            if (a.browser) a.browser->setThumbCxCy(cx, cy);
            // With the box ticked the on-disk size follows the new size and the folder is filled
            // again. Without it the slides stay and the browser is just laid out and drawn anew.
            if (IsDlgButtonChecked(dlg, IDC_REFRESHTHUMBS) == BST_CHECKED) {
                a.s.tmbDiscCx = cx;
                a.s.tmbDiscCy = cy;
                if (a.browser) a.browser->setThumbOnDiskCxCy(cx, cy);
                ReloadFolder();
            } else if (a.browser) {
                a.browser->updatePar();
                a.browser->update();
            }
            EndDialog(dlg, 1);
            return TRUE;
        }
        case IDCANCEL: EndDialog(dlg, 0); return TRUE;
        default: return FALSE;
        }
    default: return FALSE;
    }
}

INT_PTR CALLBACK ImportantDlgProc(HWND dlg, UINT msg, WPARAM wp, LPARAM) {
    switch (msg) {
    case WM_INITDIALOG:
        setIcon(dlg);
        CheckDlgButton(dlg, IDC_SHOWALWAYS, BST_CHECKED);
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wp) == IDOK || LOWORD(wp) == IDCANCEL) {
            // OK and Cancel both report the tick box, so leaving with Escape keeps the choice too.
            EndDialog(dlg, IsDlgButtonChecked(dlg, IDC_SHOWALWAYS) == BST_CHECKED ? 1 : 0);
            return TRUE;
        }
        return FALSE;
    default: return FALSE;
    }
}

int ShowImportantMsg(HWND main) {
    INT_PTR r = DialogBox(app().instance, MAKEINTRESOURCE(IDD_IMPORTANT), main, ImportantDlgProc);
    // Just an unticked box gives 0. A dialog that could not be made returns -1 and counts as 1, so
    // StartMainWindow leaves the note switched on.
    return r == 0 ? 0 : 1;
}

INT_PTR CALLBACK AboutDlgProc(HWND dlg, UINT msg, WPARAM wp, LPARAM) {
    switch (msg) {
    case WM_INITDIALOG: setIcon(dlg); return TRUE;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(dlg, &ps);
        PaintDlgItem(dlg, dc, 0, static_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH)), -1, nullptr, 0, 0, 0, nullptr,
                     nullptr);
        RECT rc;
        GetClientRect(dlg, &rc);
        rc.left = 60;
        rc.top = 10;
        HDC screen = GetDC(nullptr);
        // A negative height asks for the height of the characters without the internal leading. 8
        // points at 96 dots per inch are 8 * 96 / 72, rounded to 11, so -11.
        int height = -MulDiv(8, GetDeviceCaps(screen, LOGPIXELSY), 72);
        ReleaseDC(nullptr, screen);
        HFONT font = CreateFont(height, 0, 0, 0, 400, 0, 0, 0, ANSI_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                                PROOF_QUALITY, VARIABLE_PITCH, "arial");
        HGDIOBJ old = SelectObject(dc, font);
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, 0);
        const char* text =
            "Tessary version 1.4\n\nA browser of picture folders: thumbnails, full-size views, slide shows and "
            "exports.";
        DrawText(dc, text, -1, &rc, DT_WORDBREAK | DT_LEFT);
        // The font has to leave the device context before it is deleted, because a selected object
        // must not be deleted.
        SelectObject(dc, old);
        DeleteObject(font);
        EndPaint(dlg, &ps);
        return TRUE;
    }
    case WM_COMMAND:
        if (LOWORD(wp) == IDOK || LOWORD(wp) == IDCANCEL) {
            EndDialog(dlg, 0);
            return TRUE;
        }
        return FALSE;
    default: return FALSE;
    }
}

int ShowAbout(HWND main) {
    win32::HelpTopicScope help("help");
    return static_cast<int>(DialogBox(app().instance, MAKEINTRESOURCE(IDD_ABOUT), main, AboutDlgProc));
}

INT_PTR CALLBACK HelpDlgProc(HWND dlg, UINT msg, WPARAM wp, LPARAM) {
    switch (msg) {
    case WM_INITDIALOG: setIcon(dlg); return TRUE;
    case WM_COMMAND:
        if (LOWORD(wp) == IDOK || LOWORD(wp) == IDCANCEL) {
            EndDialog(dlg, 1);
            return TRUE;
        }
        return FALSE;
    default: return FALSE;
    }
}

INT_PTR CALLBACK PlayDlgProc(HWND dlg, UINT msg, WPARAM wp, LPARAM) {
    App& a = app();
    switch (msg) {
    case WM_INITDIALOG: SetDlgItemInt(dlg, IDC_SECONDS, static_cast<UINT>(a.seconds), FALSE); return TRUE;
    case WM_COMMAND:
        if (LOWORD(wp) == IDOK) {
            // Two characters are kept, so the time is at most 99 seconds: "120" becomes 12. Text
            // that is no number gives 0, and DiaShowStep then moves on at each timer tick.
            std::string t = itemText(dlg, IDC_SECONDS).substr(0, 2);
            a.seconds = std::atoi(t.c_str());
            EndDialog(dlg, 1);
            return TRUE;
        }
        if (LOWORD(wp) == IDCANCEL) {
            EndDialog(dlg, 0);
            return TRUE;
        }
        return FALSE;
    default: return FALSE;
    }
}

}  // namespace tessary
