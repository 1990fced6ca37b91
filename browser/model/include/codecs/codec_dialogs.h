// The codecs' dialogs: procedures of the templates 100, 128, 131, 1537, 1538
// and 1539, and the values dialog 1539 keeps for the whole run.
#pragma once

#include <windows.h>

#include "win32/dialog.h"

// Template ids.
constexpr int IDD_GIF_EXPORT = 100, IDD_JPEG_EXPORT = 128, IDD_PCD_SIZE = 131, IDD_PCX_EXPORT = 1537,
              IDD_TIFF_EXPORT = 1538, IDD_WMF_EXPORT = 1539;

// Registers the six templates under `module` (the browser does it at start).
void RegisterCodecDialogs(HMODULE module);

struct WmfExportState {
    unsigned width = 640, height = 480;
    int depth = 8;
    char title[512] = {};  // "Convert <name.wmf> to Size/Colors"
    void reset() { *this = WmfExportState{}; }
};
WmfExportState& wmfExport();
// Runs dialog 1539 for the source file; 1 OK (values kept), 0 Cancel.
int ShowWmfExportDialog(HINSTANCE instance, HWND owner, const char* source);

INT_PTR CALLBACK GifExportDlgProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK DlgJPG(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK PcdSizeDlgProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK PcxExportDlgProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK TiffExportDlgProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK WmfExportDlgProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam);
