// tskrd32, the thumbnail browser: its main window, settings, views and
// dialogs. The program state lives in one instance that tests may read.
#pragma once

#include <string>

#include <windows.h>

#include "mosaicfile.h"
#include "mosaicwnd.h"

namespace tessary {

constexpr const char* kTitle = "Tessary32 1.4";
constexpr const char* kCaption = "Tessary";

// Resource ids.
enum : int {
    IDM_MAIN = 135,
    IDA_MAIN = 124,
    IDI_TESSARY = 130,
    IDD_SIZE = 106,
    IDD_HELP = 120,
    IDD_PLAY = 121,
    IDD_ABOUT = 122,
    IDD_THUMBEXPORT = 127,
    IDD_IMPORTANT = 134,
    kChoosePathTemplate = 1536,
};

// Menu commands.
enum : UINT {
    CM_SORTDATE = 124,
    CM_SORTNAME = 125,
    CM_SORTNONE = 136,
    CM_RUNASSOC = 138,
    CM_ONTOP = 141,
    CM_SHOWNAME = 143,
    CM_PATHDLG = 145,
    CM_STRETCH = 146,
    CM_THUMBSIZE = 147,
    CM_HELP = 148,
    CM_ABOUT = 149,
    CM_SHOWORIGINAL = 150,
    CM_COPY = 151,
    CM_QUIT = 152,
    CM_CHOOSEPATH = 168,
    CM_EXPORT = 169,
    CM_REFRESHALL = 180,
    CM_DIANEW = 181,
    CM_DIAOPEN = 182,
    CM_DIACLOSE = 183,
    CM_DIASAVE = 184,
    CM_DIASAVEAS = 185,
    CM_DIAPLAY = 186,
    CM_DELETE = 187,
    CM_REFRESH = 188,
    CM_PREVIOUS = 189,
    CM_STOP = 190,
    CM_CONTINUE = 191,
    CM_THUMBS_BMP = 195,
    CM_THUMBS_TIF = 199,
};

// Dialog control ids.
enum : int {
    IDC_WIDTH = 1028,
    IDC_HEIGHT = 1031,
    IDC_REFRESHTHUMBS = 1048,
    IDC_SHOWALWAYS = 1046,
    IDC_SECONDS = 1049,
    IDC_LOOP = 1050,
    kIconItem = 1100,  // the icon of the note, about and help dialogs
};

constexpr UINT UM_FILL = WM_USER + 420;
constexpr UINT_PTR kPlayTimerId = 1;

// Section "Settings" of the settings file.
struct Settings {
    int wndLeft = 0, wndTop = 0, wndRight = 630, wndBottom = 310;
    int alwaysOnTop = 0;
    int tmbCx = 80, tmbCy = 60, tmbDiscCx = 80, tmbDiscCy = 60;
    int enableFileName = 1, pathDlgAfterStart = 1, showStreched = 0;
    std::string wildcardSpec = "*.bmp", currPath, currExportPath;
    int importantMsg = 1;
};

struct App {
    HINSTANCE instance = nullptr;
    HWND main = nullptr, text = nullptr;
    HACCEL accel = nullptr;
    HBRUSH background = nullptr;
    MosaicWnd* browser = nullptr;
    MosaicWnd* dia = nullptr;
    MosaicWndBase* active = nullptr;
    MosaicFile* picture = nullptr;    // on view
    MosaicFile* clipboard = nullptr;  // the picture last copied
    int fullSize = 0;
    // text view
    std::string textBuffer;
    int textLines = 0, firstLine = 0, scrollMax = 0;
    int lineHeight = 16, leftMargin = 8, textCx = 0, textCy = 0;
    HFONT italicFont = nullptr, uprightFont = nullptr;
    // settings and paths
    Settings s;
    int settingsRead = 0;
    std::string iniPath, thumbFolder, currentFolder;
    // slide show
    std::string diaName;
    std::string diaSaved;  // the paths at the last New, Open or Save, one per line
    int seconds = 5;
    DWORD shownTick = 0;
    bool closing = false;  // the main window's close asks about the slide show now
};
App& app();

// ---- settings ----
int InitIniPath();
int MakeThumbnailFolder();
int LoadSettings(HWND main);
int SaveSettings(HWND main);
// The main window's rectangle from the window keys, computed without
// overflow and kept on the screen with at least its caption in reach: a
// rectangle without width or height, or one larger than the window system
// takes, gets the default size.
RECT WindowRectOnScreen(const Settings& s);
// How many entries section "Thumbnails" of `iniFile` gives: `NItem`, but
// never past the first missing key.
int ThumbnailEntryCount(const std::string& iniFile);
// The same keys in the registry store, each the default string of the key
// "Tessary\Settings\<name>" of HKEY_CLASSES_ROOT (the program does not use them).
int LoadSettingsFromRegistry(HWND main);
int SaveSettingsToRegistry(HWND main);
// The home folder (the default of the folder settings).
std::string HomeFolder();

// ---- the main window ----
void RegisterResources(HINSTANCE instance);
// Icon 130, made once for the program's run.
HICON ProgramIcon();
// Registers the classes and makes the main and text windows (steps before
// the window is shown); null when the main window could not be made.
HWND CreateMainWindow(HINSTANCE instance);
// Shows the window, the start-up note and the first fill.
void StartMainWindow(HWND main, const char* commandLine);
// Choose Path opens on what the desktop handed over: in a folder, or in a
// picture's folder with the picture's type chosen. Anything else leaves the
// dialog's folder and type as they were.
void ChoosePathFor(const char* handedOver);
// The main and text windows gone, the brush and accelerators freed.
void EndMainWindow();
// The main loop's accelerators: true when the message became a command.
bool TranslateMainAccelerator(MSG* m);
LRESULT CALLBACK WndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
LRESULT CALLBACK TextWndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
int ShowOriginal(HWND main, int i);
void ReloadFolder();
void FillStartMosaic(HWND main, const char* argument);
// What the start argument needs on disk: the folder it names, the picture,
// or the folder of a file pattern (wildcards in its last part).
std::string StartArgumentPath(const std::string& argument);
int CreateBrowserMosaic(HWND main);
// A mosaic of the main window in the browser's (1) or the slide show's (0)
// configuration, not yet shown; null when its window could not be made.
MosaicWnd* MakeMosaic(HWND main, int browserMosaic);
void LayoutMosaics(HWND main);
void ShowFileTitle(HWND main, int i);
void CopyPictureToClipboard(HWND main);
void SetMenuChecks(HMENU menu);
// The text view's bytes as drawn: the first 4 MiB, control bytes as ".".
std::string TextViewBytes(const char* path);

// ---- dialogs ----
// The Choose Path dialog (export mode 1: the export dialog).
void ChoosePath(HWND main, int exportMode);
int ShowImportantMsg(HWND main);
int ShowAbout(HWND main);
// The help file at `topic` (its index when empty), over the dialog in front.
void ShowHelp(HWND main, const std::string& topic);
INT_PTR CALLBACK SizeDlgProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp);
INT_PTR CALLBACK ImportantDlgProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp);
INT_PTR CALLBACK AboutDlgProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp);
INT_PTR CALLBACK HelpDlgProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp);
INT_PTR CALLBACK PlayDlgProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp);
// A whole number 16...999 (blanks around allowed) from the text; -1 otherwise.
int ParseThumbSize(const std::string& text);

// The Choose Path dialog's parts.
UINT_PTR CALLBACK GetPathHookProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp);
void ApplyPath(HWND dlg, WPARAM clear);
void SplitFilterString(char* text, int separator);
std::string& LastSentPattern();
// The export dialog's type ("*.gif") and folder.
std::string& ExportType();
std::string& ExportFolder();

// ---- export and thumbnail copies ----
const char* ExportFilterString();
void ExportSelected(HWND main);
// The run of the export dialog's Export button.
void ExportRun(HWND dlg);
int CreateThumbnails(const char* extension);
int ShowThumbnailExport(HWND main, const char* extension);
INT_PTR CALLBACK ThumbnailExportDlgProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp);

// ---- small drawing and waiting routines (no caller in the program) ----
// A one-pixel outline from (x, y) to (x + w - 1, y + h - 1).
void DrawRectFrame(HDC dc, HPEN pen, int x, int y, int w, int h);
// The bitmap in its own size at (x, y), taken as 16-bit values.
void DrawBitmapAt(HDC dc, int x, int y, HBITMAP bitmap, DWORD rop);
// Waits until more than `ms` milliseconds have passed; the time waited.
DWORD WaitMs(unsigned ms);
// Dialog units to pixels in place (x, y).
void DlgUnitsToPixels(int* xy);
// |n| lines from (x + k, y + k) by (dx, dy), each lengthwise 2 shorter (n > 0)
// or longer (n < 0) than the one before, k counting 0, 1, ... or 0, -1, ...
void DrawBevelEdge(HDC dc, HPEN pen, int x, int y, int dx, int dy, int n);
// Dispatches up to 20 waiting messages; 20 when the limit was reached, else 0.
int PumpMessages();

// ---- slide shows ----
int NewDiaShow(HWND main);
int OpenDiaShow(HWND main);
int CloseDiaShow(HWND main);
int SaveDiaShow(HWND main);
int SaveDiaShowAs(HWND main);
int AskSaveDiaShow(HWND main);
int CreateDiaShowMosaic(HWND main);
void EnableDiaShowMenu(HMENU menu, int on);
int PlayDiaShow(HWND main);
void DiaShowStep(HWND main);
// The slide show's paths in display order, one per line.
std::string DiaShowPaths();
// Tests: every write of a list fails while on.
void SetDiaShowWriteFault(int on);

}  // namespace tessary

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, char* commandLine, int show);
