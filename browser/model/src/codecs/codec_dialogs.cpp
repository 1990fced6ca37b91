// Procedures of the codecs' export dialogs and the functions that run them.
#include "codecs/codec_dialogs.h"

#include <cstdio>
#include <string>

#include "codec_util.h"
#include "codecs/CJpegGroup2Bmp.h"
#include "codecs/gif_codec.h"
#include "codecs/pcd_icon.h"
#include "codecs/pcx_codec.h"
#include "codecs/tiff_codec.h"

// Keeps its values between calls, so the dialog opens with the size and depth last confirmed;
// CMeta2Bmp::storeAsBmp reads them from here after OK.
WmfExportState& wmfExport() {
    static WmfExportState state;
    return state;
}

namespace {

int run_dialog(HINSTANCE instance, int id, DLGPROC proc, LPARAM param = 0) {
    // The window with the focus becomes the owner and is disabled while the dialog runs.
    // DialogBoxParam gives -1 when the dialog cannot be created; callers see that as 0, the same
    // as Cancel.
    INT_PTR r = DialogBoxParam(instance, MAKEINTRESOURCE(id), GetFocus(), proc, param);
    return r < 0 ? 0 : int(r);
}

void focus_ok(HWND dlg) { SetFocus(GetDlgItem(dlg, IDOK)); }

TiffExportOptions g_tiffWork;  // dialog 1538's working copy
std::string g_pcdTitle;

}  // namespace

// ---- GIF, dialog 100 -------------------------------------------------------------

INT_PTR CALLBACK GifExportDlgProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM) {
    GifExportOptions& o = gifCodec().options;
    switch (msg) {
    case WM_INITDIALOG:
        // The options are set to match the controls checked below. This must stay so, because the
        // check box commands flip the option and do not read the button.
        o.version = 87;
        o.globalTable = 1;
        o.interlaced = 0;
        CheckRadioButton(dlg, 103, 107, 103);
        CheckDlgButton(dlg, 112, BST_CHECKED);
        CheckDlgButton(dlg, 116, BST_UNCHECKED);
        CheckDlgButton(dlg, 118, o.grey ? BST_CHECKED : BST_UNCHECKED);
        focus_ok(dlg);
        // FALSE tells Windows to leave the focus where focus_ok has put it; with TRUE it would
        // move to the default control.
        return FALSE;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case 103: o.version = 87; return TRUE;
        case 107: o.version = 89; return TRUE;
        // An even number of clicks restores the starting value, which is why option and box have
        // to agree from the start.
        case 112: o.globalTable = !o.globalTable; return TRUE;
        case 116: o.interlaced = !o.interlaced; return TRUE;
        case 118: o.grey = !o.grey; return TRUE;
        case IDOK: EndDialog(dlg, 1); return TRUE;
        // Changes made before Cancel stay in the codec's options; the result 0 is what tells the
        // caller to stop.
        case IDCANCEL: EndDialog(dlg, 0); return TRUE;
        }
        break;
    }
    return FALSE;
}

int ShowGifExportDialog() {
    GifExportOptions& o = gifCodec().options;
    // Resets every option, including grey, which the dialog takes from here for its check box.
    o = GifExportOptions{};
    return run_dialog(CodecInstance(), IDD_GIF_EXPORT, GifExportDlgProc);
}

// ---- PCX, dialog 1537 ------------------------------------------------------------

INT_PTR CALLBACK PcxExportDlgProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM) {
    PcxExportOptions& o = pcxCodec().options;
    switch (msg) {
    case WM_INITDIALOG:
        // Shown for information: no command of this dialog reads the number back.
        SetDlgItemInt(dlg, 104, UINT(o.bitCount), FALSE);
        // Run-length coding is switched on at each opening, in step with radio button 108,
        // whatever was chosen last time.
        o.rle = 1;
        CheckRadioButton(dlg, 108, 113, 108);
        focus_ok(dlg);
        return FALSE;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case 108: o.rle = 1; return TRUE;
        case 113: o.rle = 0; return TRUE;
        case IDOK: EndDialog(dlg, 1); return TRUE;
        case IDCANCEL: EndDialog(dlg, 0); return TRUE;
        }
        break;
    }
    return FALSE;
}

int ShowPcxExportDialog() {
    PcxExportOptions& o = pcxCodec().options;
    // The bit count is not set here; the dialog shows the one pcxCodec() already holds.
    o.format = 0x200;
    o.version = 5;
    return run_dialog(CodecInstance(), IDD_PCX_EXPORT, PcxExportDlgProc);
}

// ---- TIFF, dialog 1538 -----------------------------------------------------------

INT_PTR CALLBACK TiffExportDlgProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM) {
    TiffExportOptions& w = g_tiffWork;
    switch (msg) {
    case WM_INITDIALOG: {
        // Edits go to the working copy, which is written back only on OK, so Cancel leaves the
        // options as ShowTiffExportDialog set them.
        w = tiffCodec().options;
        SetDlgItemInt(dlg, 104, UINT(w.bitCount), FALSE);
        SetDlgItemInt(dlg, 121, UINT(w.stripSizeKB), FALSE);
        // Button 109 is the fallback for compression values without a button of their own.
        // Compression 2 selects 114 only for 1-bit pictures, and button 114 is disabled below for
        // 4, 8 and 24 bits.
        int radio = 109;
        if (w.compression == 2) radio = w.bitCount == 1 ? 114 : 109;
        else if (w.compression == 5) radio = 119;
        else if (w.compression == 32773) radio = 117;
        CheckRadioButton(dlg, 109, 119, radio);
        const char* cls = w.bitCount == 1 ? "B" : (w.bitCount == 4 || w.bitCount == 8) ? "P" : w.bitCount == 24 ? "R" : "";
        SetDlgItemText(dlg, 122, cls);
        if (w.bitCount == 4 || w.bitCount == 8 || w.bitCount == 24) EnableWindow(GetDlgItem(dlg, 114), FALSE);
        return TRUE;
    }
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case 109: w.compression = 1; return TRUE;
        case 114: w.compression = 2; return TRUE;
        case 117: w.compression = 32773; return TRUE;
        case 119: w.compression = 5; return TRUE;
        case IDOK: {
            BOOL translated = FALSE;
            UINT v = GetDlgItemInt(dlg, 121, &translated, FALSE);
            // Text that is no number keeps the old strip size. Values an int cannot hold are cut
            // to its maximum: 3000000000 becomes 2147483647.
            if (translated) w.stripSizeKB = int(v > 0x7FFFFFFF ? 0x7FFFFFFF : v);
            tiffCodec().options = w;
            EndDialog(dlg, 1);
            return TRUE;
        }
        case IDCANCEL: EndDialog(dlg, 0); return TRUE;
        }
        break;
    }
    return FALSE;
}

int ShowTiffExportDialog() {
    TiffExportOptions& o = tiffCodec().options;
    o.format = 0x400;
    // Each opening starts from these defaults, so radio button 117 is the one checked at first and
    // 10 stands in the strip size field.
    o.compression = 32773;
    o.stripSizeKB = 10;
    return run_dialog(CodecInstance(), IDD_TIFF_EXPORT, TiffExportDlgProc);
}

// ---- Photo-CD, dialog 131 --------------------------------------------------------

INT_PTR CALLBACK PcdSizeDlgProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM) {
    switch (msg) {
    case WM_INITDIALOG:
        // Set together with button 95, so that OK without any click has a defined result. An
        // earlier choice is not kept.
        SetPcdResolution(2);
        CheckRadioButton(dlg, 95, 97, 95);
        SetWindowText(dlg, g_pcdTitle.c_str());
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        // The three buttons run against the resolution index: 95 gives 2, 96 gives 1 and 97 gives
        // 0. The choice takes effect at the click, not at OK.
        case 95: SetPcdResolution(2); return TRUE;
        case 96: SetPcdResolution(1); return TRUE;
        case 97: SetPcdResolution(0); return TRUE;
        case IDOK: EndDialog(dlg, 1); return TRUE;
        case IDCANCEL: EndDialog(dlg, 0); return TRUE;
        }
        break;
    }
    return FALSE;
}

int ShowPcdSizeDialog(const char* path) {
    // Must be filled before the dialog runs, since WM_INITDIALOG copies it into the caption. A
    // null path is treated as an empty one.
    g_pcdTitle = "Photo-CD Size of <" + codecs::path_stem(path ? path : "") + ".pcd>";
    return run_dialog(CodecInstance(), IDD_PCD_SIZE, PcdSizeDlgProc);
}

int ShowPcdSizeDialog() { return ShowPcdSizeDialog(""); }

// ---- JPEG, dialog 128 ------------------------------------------------------------

INT_PTR CALLBACK DlgJPG(HWND dlg, UINT msg, WPARAM wParam, LPARAM) {
    // A reference into the shared state, so the slider position outlives the dialog, even after
    // Cancel.
    int& pos = jpegCodec().scrollPos;
    HWND bar = GetDlgItem(dlg, 101);
    switch (msg) {
    case WM_INITDIALOG:
        SetDlgItemInt(dlg, 102, UINT(pos), TRUE);
        SetScrollRange(bar, SB_CTL, 1, 100, FALSE);
        SetScrollPos(bar, SB_CTL, pos, TRUE);
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK) {
            // The result is the quality itself. Scrolling keeps it within 1 to 100, which leaves 0
            // free to mean Cancel.
            EndDialog(dlg, pos);
            return TRUE;
        }
        if (LOWORD(wParam) == IDCANCEL) {
            EndDialog(dlg, 0);
            return TRUE;
        }
        break;
    case WM_HSCROLL: {
        int p = pos;
        switch (LOWORD(wParam)) {
        case SB_LINELEFT: p -= 1; break;
        case SB_LINERIGHT: p += 1; break;
        case SB_PAGELEFT: p -= 10; break;
        case SB_PAGERIGHT: p += 10; break;
        case SB_THUMBPOSITION:
        // The high word carries a position only for these two codes. It is taken as signed, so
        // 0xFFFF is -1 and ends up as 1 after the clamp, not as 100.
        case SB_THUMBTRACK: p = short(HIWORD(wParam)); break;
        case SB_LEFT: p = 1; break;
        case SB_RIGHT: p = 100; break;
        default: return TRUE;  // end of scrolling changes nothing
        }
        // Paging right from 95 gives 105 and is held at 100; paging left from 5 gives -5 and is
        // held at 1.
        pos = p < 1 ? 1 : p > 100 ? 100 : p;
        SetScrollPos(bar, SB_CTL, pos, TRUE);
        SetDlgItemInt(dlg, 102, UINT(pos), TRUE);
        return TRUE;
    }
    }
    return FALSE;
}

int ShowJpegExportDialog(HINSTANCE instance) {
    int q = run_dialog(instance, IDD_JPEG_EXPORT, DlgJPG);
    // Cancel, or a dialog that could not open, puts 0 into quality as well, so callers go by the
    // return value before they store a file.
    jpegCodec().quality = q;
    return q;
}

// ---- WMF, dialog 1539 ------------------------------------------------------------

INT_PTR CALLBACK WmfExportDlgProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM) {
    WmfExportState& s = wmfExport();
    switch (msg) {
    case WM_INITDIALOG:
        SetDlgItemInt(dlg, 1033, s.width, FALSE);
        SetDlgItemInt(dlg, 123, s.height, FALSE);
        // Any depth other than 24 shows as button 1036, which OK turns into 8.
        CheckRadioButton(dlg, 1036, 1037, s.depth == 24 ? 1037 : 1036);
        SetWindowText(dlg, s.title);
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case 1036:
        // Only the buttons change here. Size and depth enter the state on OK, so Cancel leaves the
        // previous values in place.
        case 1037: CheckRadioButton(dlg, 1036, 1037, LOWORD(wParam)); return TRUE;
        case IDOK: {
            BOOL t = FALSE;
            // GetDlgItemInt returns 0 for text that is no number, and that 0 is stored as the
            // size.
            s.width = GetDlgItemInt(dlg, 1033, &t, FALSE);
            s.height = GetDlgItemInt(dlg, 123, &t, FALSE);
            s.depth = IsDlgButtonChecked(dlg, 1037) == BST_CHECKED ? 24 : 8;
            EndDialog(dlg, 1);
            return TRUE;
        }
        case IDCANCEL: EndDialog(dlg, 0); return TRUE;
        }
        break;
    }
    return FALSE;
}

int ShowWmfExportDialog(HINSTANCE instance, HWND owner, const char* source) {
    WmfExportState& s = wmfExport();
    // The caption is prepared first because WM_INITDIALOG shows it. snprintf cuts a long file name
    // to the size of the title field.
    std::snprintf(s.title, sizeof s.title, "Convert <%s.wmf> to Size/Colors",
                  codecs::path_stem(source ? source : "").c_str());
    INT_PTR r = DialogBoxParam(instance, MAKEINTRESOURCE(IDD_WMF_EXPORT), owner, WmfExportDlgProc, 0);
    // Only OK ends the dialog with 1; Cancel and a dialog that fails to open both come back as 0.
    return r == 1 ? 1 : 0;
}
