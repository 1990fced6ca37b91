// TLimneryApp: the painting program's application object with its main
// window (an MDI frame with menu 100, a dockable tool bar and a status bar
// with a clock), context help, dropped files and the recent-files list.
#pragma once

#include <string>

#include "owl/applicat.h"
#include "owl/decframe.h"
#include "owl/docking.h"
#include "owl/opensave.h"
#include "owl/printer.h"
#include "owl/recentfi.h"
#include "owl/statusba.h"

class TLimneryMDIClient;

namespace limnery {

// " 9:05:03": the clock field's text.
std::string ClockText(int hour, int minute, int second);
// The help file beside the program: its folder (up to the last '/') and
// "Limnery.hlp"; "Limnery.hlp" alone for a path without a folder.
std::string HelpFilePath(const std::string& programPath);
// The default printer entry "device,driver,port" against the printer's
// set-up: true when the printer object has to be made again (a missing
// piece, any difference, or a set-up that holds an error).
bool PrinterNeedsRenewal(const std::string& entry, const std::string& device, const std::string& driver,
                         const std::string& port, bool setupError);
// The absolute path of ".\Limnery.ini": in the folder current at start.
std::string RecentFilesProfile();

}  // namespace limnery

// The frame: hands dropped files to the application.
class TLimneryFrame : public TDecoratedMDIFrame {
public:
    TLimneryFrame(const char* title, TResId menu, TMDIClient& client);
    void EvDropFiles(TDropInfo dropInfo) override;
    // "&bearbeiten" (grey at start) opens while an editing window is active.
    bool IdleAction(long idleCount) override;
    void UpdateEditMenu(bool editing);
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
};

class TLimneryApp : public TApplication, public TRecentFiles {
public:
    TLimneryApp();
    ~TLimneryApp() override;

    bool CanClose() override;
    bool ProcessAppMsg(MSG& msg) override;
    void InitMainWindow() override;

    bool HelpOpen = false;
    bool ContextHelp = false;
    HCURSOR HelpCursor = nullptr;
    TOpenSaveDialog::TData FileData;
    TLimneryMDIClient* Client = nullptr;
    THarbor* Harbor = nullptr;
    TPrinter* Printer = nullptr;
    int32 PrintingCount = 0;
    TTextGadget* StatusText = nullptr;
    TTextGadget* ClockField = nullptr;
    char ProgramPath[_MAX_PATH] = {};
    int32 ArgCount = 0;
    char** ArgVector = nullptr;

    // The tool bar built in the main-window step.
    TDockableControlBar* ToolBar = nullptr;
    // The help file of every WinHelp call of the program.
    // F1 in a window with a topic of its own (a tool window, the range
    // window, or one inside them): its topic; false when it has none.
    bool HelpOfWindow(HWND window);
    std::string HelpFile() const { return limnery::HelpFilePath(ProgramPath); }

    // Dropped files: each opened with OpenFile, in drop order, while the
    // client's CommandLineOpen is set.
    void DropFiles(TDropInfo drop);
    // A recent file chosen from the menu.
    void RecentFileChosen(const char* path);
    // Makes the printer when there is none.
    void EnsurePrinter();
    // A changed system profile section: for "windows", the printer is made
    // again when the default printer differs from its set-up. Never while a
    // print or preview uses it.
    void PrinterChanged(const char* section);
    // Writes the local time into the clock field.
    void UpdateClock();

protected:
    void CmHelpIndex();
    void CmHelpOnHelp();
    void CmAbout();

private:
    void BuildToolBar(TDecoratedFrame& frame);

    DECLARE_RESPONSE_TABLE(TLimneryApp);
};

// The program's application, or null when another one runs.
TLimneryApp* LimneryApp();

// The main function of the program.
int LimneryMain(int argc, char* argv[]);
