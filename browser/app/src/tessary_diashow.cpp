// Slide shows: the strip below the browser, its ".dia" lists and the player.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tessary.h"
#include "win32/commdlg.h"
#include "win32/dialog.h"
#include "win32/files.h"
#include "win32/menu.h"

namespace tessary {

namespace {

// While this is nonzero replaceFile fails before it touches the disk, which sends SaveDiaShow down
// its error path.
int g_writeFault = 0;

// A regular file only: a FIFO or device is never waited on.
std::string readFile(const std::string& path, bool* ok) {
    std::string out;
    *ok = win32::read_regular_file(path, out);
    return out;
}

// The list goes to a temporary file beside `target`, renamed over it when
// complete; nothing of `target` changes otherwise.
bool replaceFile(const std::string& target, const std::string& bytes) {
    return !g_writeFault && win32::replace_file(target, bytes);
}

// The result points into the caller's buffer and into currPath, so both must live and stay unmoved
// until the file dialog has returned.
OPENFILENAME diaDialog(HWND main, char* file, DWORD size, const char* title, DWORD flags) {
    // The filter is a row of zero-ended strings in pairs, closed by an empty string. The literal's
    // own terminator supplies that last zero.
    static const char kFilter[] = "*.dia\0*.dia\0";
    OPENFILENAME ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = main;
    ofn.hInstance = app().instance;
    ofn.lpstrFilter = kFilter;
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = file;
    ofn.nMaxFile = size;
    ofn.lpstrInitialDir = app().s.currPath.c_str();
    ofn.lpstrTitle = title;
    ofn.Flags = flags | OFN_SHOWHELP | OFN_NOCHANGEDIR;
    return ofn;
}

void deleteDiaShow() {
    App& a = app();
    // The active pointer must leave the strip before the delete, or the next key or timer tick
    // would use a freed mosaic.
    if (a.active == a.dia) a.active = a.browser;
    delete a.dia;
    a.dia = nullptr;
}

}  // namespace

void SetDiaShowWriteFault(int on) { g_writeFault = on; }

// Gives one line for each slide in order, an empty one where the slide is no SlideFile, so the
// line count equals the slide count. AskSaveDiaShow compares this text with diaSaved, and
// SaveDiaShow builds the file from it.
std::string DiaShowPaths() {
    App& a = app();
    std::string out;
    if (!a.dia) return out;
    for (int i = 0; i < a.dia->retNSlides(); ++i) {
        if (const auto* f = dynamic_cast<SlideFile*>(a.dia->slideAt(i))) out += f->retPath();
        out += '\n';
    }
    return out;
}

void EnableDiaShowMenu(HMENU menu, int on) {
    // Relies on the command ids from CM_DIACLOSE to CM_DIAPLAY being consecutive. A new slide show
    // command that needs a strip belongs inside this range.
    for (UINT id = CM_DIACLOSE; id <= CM_DIAPLAY; ++id) EnableMenuItem(menu, id, MF_BYCOMMAND | (on ? MF_ENABLED : MF_GRAYED));
}

int CreateDiaShowMosaic(HWND main) {
    App& a = app();
    MosaicWnd* m = MakeMosaic(main, 0);
    if (!m) return 0;
    SetWindowText(m->retHwnd(), "DiaShow [noname.dia]");
    m->setFocusIdx(0);
    m->show();
    // Has to be set before LayoutMosaics, which reads a.dia to reserve the strip's height at the
    // bottom.
    a.dia = m;
    LayoutMosaics(main);
    return 1;
}

// Returns 1 when the caller may drop the current show and 0 when it must stop. "Changed" means a
// different path text: reordered slides count, while a slide added and then removed again does
// not.
int AskSaveDiaShow(HWND main) {
    App& a = app();
    if (!a.dia || DiaShowPaths() == a.diaSaved) return 1;
    switch (MessageBox(main, "Current Diashow has changed?\nDo you want to save?", kCaption, MB_YESNO | MB_ICONQUESTION)) {
    // An empty name means the show has no file yet, so a name is asked for first. A save that
    // fails or is cancelled returns 0 and stops the caller as well.
    case IDYES: return a.diaName.empty() ? SaveDiaShowAs(main) : SaveDiaShow(main);
    case IDNO: return 1;
    default: return 0;  // Escape or the box's close button: as if nothing had been asked
    }
}

int NewDiaShow(HWND main) {
    App& a = app();
    if (!AskSaveDiaShow(main)) return 0;
    deleteDiaShow();
    if (!CreateDiaShowMosaic(main)) return 0;
    EnableDiaShowMenu(GetMenu(main), 1);
    // With both cleared the new empty strip equals its saved state, and its first save asks for a
    // name.
    a.diaSaved.clear();
    a.diaName.clear();
    return 1;
}

int CloseDiaShow(HWND main) {
    if (!AskSaveDiaShow(main)) return 0;
    deleteDiaShow();
    app().active = app().browser;
    LayoutMosaics(main);
    EnableDiaShowMenu(GetMenu(main), 0);
    return 1;
}

int OpenDiaShow(HWND main) {
    App& a = app();
    if (!AskSaveDiaShow(main)) return 0;
    char file[4096] = {};
    OPENFILENAME ofn = diaDialog(main, file, sizeof file, "Open DiaShow", OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST);
    win32::HelpTopicScope help("diashow");
    if (!GetOpenFileName(&ofn)) return 0;
    a.diaName = file;
    bool ok = false;
    std::string bytes = readFile(a.diaName, &ok);
    if (!ok) return 0;
    // The old strip goes once the new file's bytes are in memory, so a file that cannot be read
    // does not cost the user the slides on screen.
    deleteDiaShow();
    if (!CreateDiaShowMosaic(main)) return 0;
    LayoutMosaics(main);
    std::vector<std::string> lines;
    std::size_t at = 0;
    // Splits at line feeds and drops a carriage return before them, so both kinds of line end are
    // read. A last line without a line feed still counts.
    while (at < bytes.size()) {
        std::size_t nl = bytes.find('\n', at);
        std::string line = bytes.substr(at, nl == std::string::npos ? std::string::npos : nl - at);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
        if (nl == std::string::npos) break;
        at = nl + 1;
    }
    long n = lines.empty() ? 0 : std::strtol(lines[0].c_str(), nullptr, 10);
    std::size_t count = lines.size() > 1 ? lines.size() - 1 : 0;
    if (n < 0) n = 0;
    // The smaller of the number in the first line and the paths present wins: "5" with three paths
    // loads 3, "2" with three loads 2. A negative or unreadable number loads none.
    if (static_cast<std::size_t>(n) < count) count = static_cast<std::size_t>(n);
    MosaicWnd* m = a.dia;
    for (std::size_t i = 0; i < count; ++i) {
        const std::string& p = lines[i + 1];
        // The last two arguments mark the first and the last insertion of the run; a single path
        // gets both.
        m->insertThumbnailFile(p.c_str(), p.c_str(), 1, m->retNSlides(), i == 0, i + 1 == count);
    }
    // The saved state is taken from the slides just made and not from the file, so a show counts
    // as unchanged right after opening, whatever its line ends were.
    a.diaSaved = DiaShowPaths();
    EnableDiaShowMenu(GetMenu(main), 1);
    m->setFocusIdx(0);
    m->update();
    m->loadBitmapBlock(0);
    return 1;
}

int SaveDiaShow(HWND main) {
    App& a = app();
    if (!a.dia) return 0;
    int n = a.dia->retNSlides();
    if (n <= 0) {
        MessageBox(main, "Nothing to save.\nDiaShow contains no pictures.", kCaption, MB_OK | MB_ICONERROR);
        return 0;
    }
    // The first line is the slide count, then comes one path per line, each line ended by CR LF.
    // Two slides give "2\r\na.jpg\r\nb.jpg\r\n", the form OpenDiaShow reads.
    std::string bytes = std::to_string(n) + "\r\n";
    std::string paths = DiaShowPaths();
    for (std::size_t at = 0; at < paths.size();) {
        // DiaShowPaths ends each line with a line feed, so this search finds one on each pass and
        // the loop stops exactly at the end of the text.
        std::size_t nl = paths.find('\n', at);
        bytes += paths.substr(at, nl - at) + "\r\n";
        at = nl + 1;
    }
    if (!replaceFile(a.diaName, bytes)) {
        std::string text = "Can't save DiaShow\n<" + a.diaName + ">";
        MessageBox(main, text.c_str(), kCaption, MB_OK | MB_ICONERROR);
        return 0;
    }
    // Updated after the file has been replaced, so a failed save leaves the show marked as
    // changed.
    a.diaSaved = paths;
    return 1;
}

int SaveDiaShowAs(HWND main) {
    App& a = app();
    char file[4096] = {};
    OPENFILENAME ofn = diaDialog(main, file, sizeof file, "Save DiaShow", OFN_OVERWRITEPROMPT);
    ofn.lpstrDefExt = "dia";
    win32::HelpTopicScope help("diashow");
    if (!GetSaveFileName(&ofn)) return 0;
    if (!a.dia || a.dia->retNSlides() <= 0) return 0;
    a.diaName = file;
    return SaveDiaShow(main);
}

// Returns 0 when the dialog could not be made, and 1 after Cancel as well as after a start.
int PlayDiaShow(HWND main) {
    App& a = app();
    win32::HelpTopicScope help("diashow");
    INT_PTR r = DialogBox(a.instance, MAKEINTRESOURCE(IDD_PLAY), main, PlayDlgProc);
    if (r == -1) return 0;
    if (r == 1 && a.dia) {
        // The keyboard focus too, so that no other mosaic becomes active.
        SetFocus(a.dia->retHwnd());
        a.active = a.dia;
        // The show starts at the focused slide, not at the first one.
        ShowOriginal(main, a.dia->getFocusIdx());
        a.shownTick = GetTickCount();
        // The timer ticks every 100 ms and DiaShowStep decides from shownTick whether the slide's
        // time is over, so the interval sets the precision and not the pace.
        SetTimer(main, kPlayTimerId, 100, nullptr);
    }
    return 1;
}

void DiaShowStep(HWND main) {
    App& a = app();
    MosaicWndBase* m = a.active;
    if (!m) return;
    // The unsigned difference stays right when GetTickCount wraps round to 0.
    if (GetTickCount() - a.shownTick < static_cast<DWORD>(a.seconds) * 1000u) return;
    int f = m->getFocusIdx();
    // The last slide gets its full time too, then the timer stops and the picture stays on screen.
    // With 10 slides this happens at index 9.
    if (f >= m->retNSlides() - 1) {
        KillTimer(main, kPlayTimerId);
        return;
    }
    m->setFocusIdx(f + 1);
    ShowOriginal(main, f + 1);
    // Taken after ShowOriginal, so the time spent loading a picture does not shorten its display.
    a.shownTick = GetTickCount();
}

}  // namespace tessary
