// Common dialogs: open/save, colour, font, print and page set-up. Each goes
// through a seam (testkit scripts it); the built-in one uses Qt dialogs.
#pragma once

#include <string>
#include <vector>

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

// With a hook or a template the layer runs its own file dialog: the
// template's controls (or the standard set) with the standard ids below, the
// hook called before the dialog's own handling of each message (non-zero:
// handled). WM_INITDIALOG comes after the dialog filled its controls, with
// the OPENFILENAME as lParam. Without OFN_EXPLORER the hook hears the
// LBSELCHSTRING message (wParam the list or combo box, lParam
// MAKELPARAM(index, CD_LBSELCHANGE)) when a selection changes and the
// FILEOKSTRING message before the dialog closes with OK (non-zero keeps it
// open); with OFN_EXPLORER it gets WM_NOTIFY with OFNOTIFY and the CDN_ codes
// instead (CDN_FILEOK refuses with a non-zero DWLP_MSGRESULT).
constexpr int lst1 = 0x0460,  // files
    lst2 = 0x0461,            // folders (double click opens)
    cmb1 = 0x0470,            // file types
    cmb2 = 0x0471,            // drives
    edt1 = 0x0480,            // file name
    stc1 = 0x0440,            // the current folder
    chx1 = 0x0410,            // read only
    pshHelp = 0x040e;
constexpr UINT CDN_FIRST = 0u - 601u;
constexpr UINT CDN_INITDONE = CDN_FIRST - 0, CDN_SELCHANGE = CDN_FIRST - 1, CDN_FOLDERCHANGE = CDN_FIRST - 2,
               CDN_SHAREVIOLATION = CDN_FIRST - 3, CDN_HELP = CDN_FIRST - 4, CDN_FILEOK = CDN_FIRST - 5,
               CDN_TYPECHANGE = CDN_FIRST - 6;
struct OFNOTIFY {
    NMHDR hdr;
    LPOPENFILENAME lpOFN;
    LPSTR pszFile;
};
using LPOFNOTIFY = OFNOTIFY*;
// Messages an explorer-style hook sends to ask the dialog (the text and its
// length with a NUL, or a negative value when it does not fit).
constexpr UINT CDM_FIRST = WM_USER + 100;
constexpr UINT CDM_GETSPEC = CDM_FIRST + 0, CDM_GETFILEPATH = CDM_FIRST + 1, CDM_GETFOLDERPATH = CDM_FIRST + 2;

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
                PD_SHOWHELP = 0x800, PD_ENABLEPRINTHOOK = 0x1000, PD_ENABLESETUPHOOK = 0x2000,
                PD_USEDEVMODECOPIES = 0x40000, PD_USEDEVMODECOPIESANDCOLLATE = 0x40000,
                PD_DISABLEPRINTTOFILE = 0x80000, PD_HIDEPRINTTOFILE = 0x100000, PD_NONETWORKBUTTON = 0x200000;

// Printer settings (the printer fields of the Windows layout).
constexpr DWORD DM_ORIENTATION = 0x1, DM_PAPERSIZE = 0x2, DM_PAPERLENGTH = 0x4, DM_PAPERWIDTH = 0x8,
                DM_SCALE = 0x10, DM_COPIES = 0x100, DM_DEFAULTSOURCE = 0x200, DM_PRINTQUALITY = 0x400,
                DM_COLOR = 0x800, DM_DUPLEX = 0x1000, DM_YRESOLUTION = 0x2000, DM_COLLATE = 0x8000;
constexpr short DMORIENT_PORTRAIT = 1, DMORIENT_LANDSCAPE = 2;
constexpr short DMPAPER_LETTER = 1, DMPAPER_TABLOID = 3, DMPAPER_LEGAL = 5, DMPAPER_EXECUTIVE = 7, DMPAPER_A3 = 8,
                DMPAPER_A4 = 9, DMPAPER_A5 = 11, DMPAPER_B5 = 13, DMPAPER_ENV_DL = 27, DMPAPER_A6 = 70;
// A paper of its own size: dmPaperWidth and dmPaperLength give it.
constexpr short DMPAPER_USER = 256;
constexpr short DMCOLOR_MONOCHROME = 1, DMCOLOR_COLOR = 2;
constexpr short DMCOLLATE_FALSE = 0, DMCOLLATE_TRUE = 1;
constexpr WORD DM_SPECVERSION = 0x0401;
struct DEVMODE {
    BYTE dmDeviceName[32];
    WORD dmSpecVersion;
    WORD dmDriverVersion;
    WORD dmSize;
    WORD dmDriverExtra;
    DWORD dmFields;
    short dmOrientation;
    short dmPaperSize;
    short dmPaperLength;  // tenths of a millimetre
    short dmPaperWidth;
    short dmScale;
    short dmCopies;
    short dmDefaultSource;
    short dmPrintQuality;  // dots per inch when positive
    short dmColor;
    short dmDuplex;
    short dmYResolution;
    short dmTTOption;
    short dmCollate;
    BYTE dmFormName[32];
    WORD dmLogPixels;
    DWORD dmBitsPerPel;
    DWORD dmPelsWidth;
    DWORD dmPelsHeight;
    DWORD dmNup;
    DWORD dmDisplayFrequency;
    DWORD dmICMMethod;
    DWORD dmICMIntent;
    DWORD dmMediaType;
    DWORD dmDitherType;
    DWORD dmReserved1;
    DWORD dmReserved2;
    DWORD dmPanningWidth;
    DWORD dmPanningHeight;
};
static_assert(sizeof(DEVMODE) == 156, "DEVMODE keeps its Windows size");
using DEVMODEA = DEVMODE;
using LPDEVMODE = DEVMODE*;
// Offsets (in characters from the start) of three NUL-terminated strings
// that follow in the same block.
struct DEVNAMES {
    WORD wDriverOffset;
    WORD wDeviceOffset;
    WORD wOutputOffset;
    WORD wDefault;  // DN_DEFAULTPRN: the default printer
};
using LPDEVNAMES = DEVNAMES*;
constexpr WORD DN_DEFAULTPRN = 0x1;

using LPPRINTHOOKPROC = UINT_PTR(CALLBACK*)(HWND, UINT, WPARAM, LPARAM);
using LPSETUPHOOKPROC = UINT_PTR(CALLBACK*)(HWND, UINT, WPARAM, LPARAM);
// hDevMode and hDevNames are movable global blocks (DEVMODE; DEVNAMES with
// its strings). NULL on the way in: PrintDlg allocates them; given: it
// reads them and writes the choice back. The caller frees them.
struct PRINTDLG {
    DWORD lStructSize;
    HWND hwndOwner;
    HGLOBAL hDevMode;
    HGLOBAL hDevNames;
    HDC hDC;  // PD_RETURNDC / PD_RETURNIC: a printer DC (DeleteDC)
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
using PRINTDLGA = PRINTDLG;

constexpr DWORD PSD_DEFAULTMINMARGINS = 0x0, PSD_INWININIINTLMEASURE = 0x0, PSD_MINMARGINS = 0x1,
                PSD_MARGINS = 0x2, PSD_INTHOUSANDTHSOFINCHES = 0x4, PSD_INHUNDREDTHSOFMILLIMETERS = 0x8,
                PSD_DISABLEMARGINS = 0x10, PSD_DISABLEPRINTER = 0x20, PSD_NOWARNING = 0x80,
                PSD_DISABLEORIENTATION = 0x100, PSD_RETURNDEFAULT = 0x400, PSD_DISABLEPAPER = 0x200,
                PSD_SHOWHELP = 0x800, PSD_ENABLEPAGESETUPHOOK = 0x2000, PSD_ENABLEPAGEPAINTHOOK = 0x40000,
                PSD_DISABLEPAGEPAINTING = 0x80000, PSD_NONETWORKBUTTON = 0x200000;
// Sizes and margins in the unit the flags name; without either flag, in
// hundredths of a millimetre (the flag is set on return).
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
using PAGESETUPDLGA = PAGESETUPDLG;

// Errors of CommDlgExtendedError.
constexpr DWORD CDERR_DIALOGFAILURE = 0xFFFF, CDERR_STRUCTSIZE = 0x0001, CDERR_INITIALIZATION = 0x0002,
                CDERR_NOTEMPLATE = 0x0003, CDERR_FINDRESFAILURE = 0x0006, CDERR_MEMALLOCFAILURE = 0x0009,
                CDERR_MEMLOCKFAILURE = 0x000A, CDERR_NOHOOK = 0x000B;
constexpr DWORD PDERR_SETUPFAILURE = 0x1001, PDERR_RETDEFFAILURE = 0x1003, PDERR_NODEVICES = 0x1007,
                PDERR_NODEFAULTPRN = 0x1008, PDERR_PRINTERNOTFOUND = 0x100B, PDERR_CREATEICFAILURE = 0x100A;
constexpr DWORD FNERR_SUBCLASSFAILURE = 0x3001, FNERR_INVALIDFILENAME = 0x3002, FNERR_BUFFERTOOSMALL = 0x3003;

// Print and print set-up (PD_PRINTSETUP) dialog; page set-up dialog.
// Headless without a print service they report "cancelled" (FALSE, no error).
BOOL PrintDlg(LPPRINTDLG pd);
BOOL PageSetupDlg(LPPAGESETUPDLG psd);
inline BOOL PrintDlgA(LPPRINTDLG pd) { return PrintDlg(pd); }
inline BOOL PageSetupDlgA(LPPAGESETUPDLG psd) { return PageSetupDlg(psd); }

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
    // `title`: the dialog's window title, empty for the standard one.
    virtual bool choose_font(CHOOSEFONT& cf, const std::string& title) = 0;
    virtual bool print_dialog(PRINTDLG& pd) = 0;
    virtual bool page_setup(PAGESETUPDLG& psd) = 0;
};
CommonDialogService* set_common_dialog_service(CommonDialogService* service);
// ChooseFont with a title for the dialog's window (CHOOSEFONT has no field for it).
BOOL choose_font(LPCHOOSEFONT cf, const char* title);

// ---- printers and the print dialogs -------------------------------------------------------
struct PrinterInfo {
    std::string name;  // the device name
    std::string driver = "winspool";
    std::string port;
    int dpi_x = 300, dpi_y = 300;
    // The sheet's edges the printer cannot print on, in hundredths of a
    // millimetre; a returned printer DC's page is the area inside them.
    RECT margins{};
    // The printer's own paper (0: not known) and, for DMPAPER_USER, its
    // size upright in tenths of a millimetre.
    short paper = 0;
    SIZE paper_size{};
};
// The one device of a machine without printers: its pages become a PDF file,
// whose name the print dialog asks for and DEVNAMES carries as the output.
constexpr const char* kPdfDevice = "PDF";
PrinterInfo pdf_printer();  // "PDF", driver "pdf", 300 dpi
inline bool is_pdf_printer(const std::string& name) { return name == kPdfDevice; }
// What the print dialogs show and the user chooses. On the way in: the
// caller's values (from its structure and DEVMODE); a confirmed dialog
// leaves the choice in it.
struct PrintChoice {
    std::string printer;  // a name from printers()
    WORD copies = 1;
    bool collate = false;
    short orientation = DMORIENT_PORTRAIT;
    short paper = DMPAPER_A4;
    SIZE paper_size{};  // DMPAPER_USER: the sheet upright, tenths of a millimetre
    DWORD range = PD_ALLPAGES;  // PD_ALLPAGES, PD_SELECTION or PD_PAGENUMS
    WORD from_page = 0, to_page = 0, min_page = 0, max_page = 0;
    bool print_to_file = false;
    DWORD flags = 0;     // the caller's PD_* / PSD_* flags (read only)
    bool setup = false;  // the set-up dialog (printer, paper, orientation) rather than the print dialog
    // Page set-up only: margins in hundredths of a millimetre.
    RECT margins{};
    // The PDF device: the file the pages go to (on the way in, the caller's
    // output name, the default).
    std::string output;
};
// The seam of printers and print dialogs: the built-in one lists the
// system's printers and shows Qt's print dialogs; testkit scripts it.
class PrintDialogService {
public:
    virtual ~PrintDialogService() = default;
    // The printers, the default first; the built-in one lists the PDF
    // device when the machine has no printer.
    virtual std::vector<PrinterInfo> printers() = 0;
    // Shows the print (or set-up) dialog; false when cancelled.
    virtual bool print_dialog(HWND owner, PrintChoice& choice) = 0;
    virtual bool page_setup(HWND owner, PrintChoice& choice) = 0;
};
PrintDialogService* set_print_dialog_service(PrintDialogService* service);
// The system's default printer: the one the user's settings name, or, when
// the print service has no queue of that name, the service's own default,
// else its first queue; empty when it has none.
std::string default_printer_name();
// The resolution pages are drawn at on a printer offering `supported`
// (dots per inch): the highest up to 600, else the lowest; 300 when none is
// known. Pages are images at that resolution, which keeps one A4 page near
// 35 million pixels at the most.
int print_resolution(const std::vector<int>& supported);
// Paper size in tenths of a millimetre (portrait) for a DMPAPER_ value, or
// `user` for DMPAPER_USER and values without a standard size; A4 when
// neither is known.
SIZE paper_size_tenth_mm(short paper, SIZE user = {});
// The size a DEVMODE's paper has, the same way.
SIZE paper_size_tenth_mm(const DEVMODE& dm);
// The margins (left, top, right, bottom) of an upright sheet once it is
// turned to landscape a quarter to the left, as a print queue lays a turned
// page onto its paper: the page's left edge lies on the sheet's bottom edge,
// its top on the sheet's left, so each margin stays on its edge of the paper.
inline RECT landscape_margins(const RECT& upright) {
    return RECT{upright.bottom, upright.left, upright.top, upright.right};
}

}  // namespace win32
