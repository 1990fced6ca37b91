// Common dialogs: open/save, colour, font, print and page set-up. Each goes
// through a seam (testkit scripts it); the built-in one uses Qt dialogs.
#pragma once

#include <string>

#include "win32/window.h"

using LPOFNHOOKPROC = UINT_PTR(CALLBACK*)(HWND, UINT, WPARAM, LPARAM);
using LPCCHOOKPROC = UINT_PTR(CALLBACK*)(HWND, UINT, WPARAM, LPARAM);
using LPCFHOOKPROC = UINT_PTR(CALLBACK*)(HWND, UINT, WPARAM, LPARAM);

constexpr DWORD OFN_READONLY = 0x1, OFN_OVERWRITEPROMPT = 0x2, OFN_HIDEREADONLY = 0x4, OFN_NOCHANGEDIR = 0x8,
                OFN_SHOWHELP = 0x10, OFN_ENABLEHOOK = 0x20, OFN_ENABLETEMPLATE = 0x40,
                OFN_ENABLETEMPLATEHANDLE = 0x80, OFN_NOVALIDATE = 0x100, OFN_ALLOWMULTISELECT = 0x200,
                OFN_EXTENSIONDIFFERENT = 0x400, OFN_PATHMUSTEXIST = 0x800, OFN_FILEMUSTEXIST = 0x1000,
                OFN_CREATEPROMPT = 0x2000, OFN_SHAREAWARE = 0x4000, OFN_NOREADONLYRETURN = 0x8000,
                OFN_NOTESTFILECREATE = 0x10000, OFN_NONETWORKBUTTON = 0x20000, OFN_NOLONGNAMES = 0x40000,
                OFN_EXPLORER = 0x80000, OFN_NODEREFERENCELINKS = 0x100000, OFN_LONGNAMES = 0x200000;
struct OPENFILENAME {
    DWORD lStructSize;
    HWND hwndOwner;
    HINSTANCE hInstance;
    LPCSTR lpstrFilter;  // "label\0patterns\0...\0\0"
    LPSTR lpstrCustomFilter;
    DWORD nMaxCustFilter;
    DWORD nFilterIndex;  // 1-based; 0 picks the first
    LPSTR lpstrFile;     // in: initial name; out: the chosen path
    DWORD nMaxFile;
    LPSTR lpstrFileTitle;
    DWORD nMaxFileTitle;
    LPCSTR lpstrInitialDir;
    LPCSTR lpstrTitle;
    DWORD Flags;
    WORD nFileOffset;
    WORD nFileExtension;
    LPCSTR lpstrDefExt;
    LPARAM lCustData;
    LPOFNHOOKPROC lpfnHook;
    LPCSTR lpTemplateName;
};
using LPOPENFILENAME = OPENFILENAME*;
using OPENFILENAMEA = OPENFILENAME;
BOOL GetOpenFileName(LPOPENFILENAME ofn);
BOOL GetSaveFileName(LPOPENFILENAME ofn);
inline BOOL GetOpenFileNameA(LPOPENFILENAME o) { return GetOpenFileName(o); }
inline BOOL GetSaveFileNameA(LPOPENFILENAME o) { return GetSaveFileName(o); }
DWORD CommDlgExtendedError();
#define LBSELCHSTRING "commdlg_LBSelChangedNotify"
#define SHAREVISTRING "commdlg_ShareViolation"
#define FILEOKSTRING "commdlg_FileNameOK"
#define HELPMSGSTRING "commdlg_help"
constexpr WPARAM CD_LBSELCHANGE = 0, CD_LBSELSUB = 1, CD_LBSELADD = 2, CD_LBSELNOITEMS = -1;

constexpr DWORD CC_RGBINIT = 0x1, CC_FULLOPEN = 0x2, CC_PREVENTFULLOPEN = 0x4, CC_SHOWHELP = 0x8,
                CC_ENABLEHOOK = 0x10, CC_ENABLETEMPLATE = 0x20, CC_SOLIDCOLOR = 0x80, CC_ANYCOLOR = 0x100;
struct CHOOSECOLOR {
    DWORD lStructSize;
    HWND hwndOwner;
    HWND hInstance;
    COLORREF rgbResult;
    COLORREF* lpCustColors;  // 16 entries
    DWORD Flags;
    LPARAM lCustData;
    LPCCHOOKPROC lpfnHook;
    LPCSTR lpTemplateName;
};
using LPCHOOSECOLOR = CHOOSECOLOR*;
BOOL ChooseColor(LPCHOOSECOLOR cc);
inline BOOL ChooseColorA(LPCHOOSECOLOR cc) { return ChooseColor(cc); }

constexpr DWORD CF_SCREENFONTS = 0x1, CF_PRINTERFONTS = 0x2, CF_BOTH = 0x3, CF_SHOWHELP = 0x4,
                CF_ENABLEHOOK = 0x8, CF_ENABLETEMPLATE = 0x10, CF_INITTOLOGFONTSTRUCT = 0x40,
                CF_USESTYLE = 0x80, CF_EFFECTS = 0x100, CF_APPLY = 0x200, CF_ANSIONLY = 0x400,
                CF_SCRIPTSONLY = 0x400, CF_NOVECTORFONTS = 0x800, CF_NOSIMULATIONS = 0x1000,
                CF_LIMITSIZE = 0x2000, CF_FIXEDPITCHONLY = 0x4000, CF_WYSIWYG = 0x8000,
                CF_FORCEFONTEXIST = 0x10000, CF_SCALABLEONLY = 0x20000, CF_TTONLY = 0x40000,
                CF_NOFACESEL = 0x80000, CF_NOSTYLESEL = 0x100000, CF_NOSIZESEL = 0x200000;
constexpr WORD SCREEN_FONTTYPE = 0x2000, PRINTER_FONTTYPE = 0x4000, BOLD_FONTTYPE = 0x100,
               ITALIC_FONTTYPE = 0x200, REGULAR_FONTTYPE = 0x400;
struct CHOOSEFONT {
    DWORD lStructSize;
    HWND hwndOwner;
    HDC hDC;
    LOGFONT* lpLogFont;
    INT iPointSize;  // tenths of a point
    DWORD Flags;
    COLORREF rgbColors;
    LPARAM lCustData;
    LPCFHOOKPROC lpfnHook;
    LPCSTR lpTemplateName;
    HINSTANCE hInstance;
    LPSTR lpszStyle;
    WORD nFontType;
    INT nSizeMin, nSizeMax;
};
using LPCHOOSEFONT = CHOOSEFONT*;
BOOL ChooseFont(LPCHOOSEFONT cf);
inline BOOL ChooseFontA(LPCHOOSEFONT cf) { return ChooseFont(cf); }

constexpr DWORD PD_ALLPAGES = 0x0, PD_SELECTION = 0x1, PD_PAGENUMS = 0x2, PD_NOSELECTION = 0x4,
                PD_NOPAGENUMS = 0x8, PD_COLLATE = 0x10, PD_PRINTTOFILE = 0x20, PD_PRINTSETUP = 0x40,
                PD_NOWARNING = 0x80, PD_RETURNDC = 0x100, PD_RETURNIC = 0x200, PD_RETURNDEFAULT = 0x400,
                PD_SHOWHELP = 0x800, PD_USEDEVMODECOPIES = 0x40000, PD_DISABLEPRINTTOFILE = 0x80000,
                PD_HIDEPRINTTOFILE = 0x100000;
struct PRINTDLG {
    DWORD lStructSize;
    HWND hwndOwner;
    HGLOBAL hDevMode;
    HGLOBAL hDevNames;
    HDC hDC;
    DWORD Flags;
    WORD nFromPage, nToPage, nMinPage, nMaxPage, nCopies;
    HINSTANCE hInstance;
    LPARAM lCustData;
    void* lpfnPrintHook;
    void* lpfnSetupHook;
    LPCSTR lpPrintTemplateName;
    LPCSTR lpSetupTemplateName;
    HGLOBAL hPrintTemplate;
    HGLOBAL hSetupTemplate;
};
using LPPRINTDLG = PRINTDLG*;
struct PAGESETUPDLG {
    DWORD lStructSize;
    HWND hwndOwner;
    HGLOBAL hDevMode;
    HGLOBAL hDevNames;
    DWORD Flags;
    POINT ptPaperSize;
    RECT rtMinMargin;
    RECT rtMargin;
    HINSTANCE hInstance;
    LPARAM lCustData;
    void* lpfnPageSetupHook;
    void* lpfnPagePaintHook;
    LPCSTR lpPageSetupTemplateName;
    HGLOBAL hPageSetupTemplate;
};
using LPPAGESETUPDLG = PAGESETUPDLG*;
// Without a print service these report "cancelled" (FALSE) with no error.
BOOL PrintDlg(LPPRINTDLG pd);
BOOL PageSetupDlg(LPPAGESETUPDLG psd);
inline BOOL PrintDlgA(LPPRINTDLG pd) { return PrintDlg(pd); }

namespace win32 {

// Filters: "A|*.a; *.b" (or the NUL-separated form) become "A (*.a *.b)":
// split at ';', trimmed, empties dropped.
std::string qt_filter_from_windows(const std::string& label, const std::string& patterns);

// The seam of the common dialogs. Each call gets the caller's structure,
// fills in the result as the real dialog would, and returns whether the user
// confirmed. testkit records the input and answers from a script.
class CommonDialogService {
public:
    virtual ~CommonDialogService() = default;
    // `path` and `filter_index` (1-based) are the answer; return false to cancel.
    virtual bool file_dialog(const OPENFILENAME& ofn, bool save, std::string* path, DWORD* filter_index) = 0;
    virtual bool choose_color(CHOOSECOLOR& cc) = 0;
    virtual bool choose_font(CHOOSEFONT& cf) = 0;
    virtual bool print_dialog(PRINTDLG& pd) = 0;
    virtual bool page_setup(PAGESETUPDLG& psd) = 0;
};
CommonDialogService* set_common_dialog_service(CommonDialogService* service);

}  // namespace win32
