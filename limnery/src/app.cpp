/*
 * Runs the application: it builds the main window, filters messages for the clock and context
 * help, opens dropped and recent files, and renews the printer when the system default changes.
 * LimneryMain creates TLimneryApp, whose constructor registers the resources before InitMainWindow
 * builds the frame, tool bar and status bar from them. ProcessAppMsg sees messages ahead of the
 * normal handling and shares the ContextHelp and HelpCursor state across calls. The frame passes
 * file drops and settings changes on to the application, which LimneryApp finds.
 */
#include "app.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "about.h"
#include "dialoge/workbase.h"
#include "editwindow.h"
#include "limnery_resources.h"
#include "mdiclient.h"
#include "owl/buttonga.h"
#include "range.h"
#include "win32/dialog.h"

namespace limnery {

std::string ClockText(int hour, int minute, int second) {
    char text[32];
    // The hour is padded with a blank and the rest with zeros, so 9, 5, 3 gives " 9:05:03" and the
    // text stays eight characters wide.
    std::snprintf(text, sizeof text, "%2d:%02d:%02d", hour, minute, second);
    return text;
}

std::string HelpFilePath(const std::string& programPath) {
    // The slash is kept when the name is replaced: "/opt/limnery/limnery" gives
    // "/opt/limnery/Limnery.hlp". Without a slash the bare file name is returned.
    const auto slash = programPath.rfind('/');
    if (slash == std::string::npos) return "Limnery.hlp";
    return programPath.substr(0, slash + 1) + "Limnery.hlp";
}

bool PrinterNeedsRenewal(const std::string& entry, const std::string& device, const std::string& driver,
                         const std::string& port, bool setupError) {
    // No default printer, or an error in the current setup, forces a renewal before anything is
    // compared.
    if (entry.empty() || setupError) return true;
    std::vector<std::string> parts;
    std::size_t start = 0;
    // Splits at each comma and keeps empty pieces, so "Laser,drv," has three parts, the last one
    // empty. The piece after the last comma is added before the loop ends.
    for (;;) {
        const auto comma = entry.find(',', start);
        parts.push_back(entry.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    if (parts.size() < 3) return true;  // a missing piece differs from anything
    // Compared exactly, including case. Parts after the third are ignored.
    return parts[0] != device || parts[1] != driver || parts[2] != port;
}

std::string RecentFilesProfile() { return win32::start_folder() + "Limnery.ini"; }

}  // namespace limnery

// ---- the frame --------------------------------------------------------------------------------

TLimneryFrame::TLimneryFrame(const char* title, TResId menu, TMDIClient& client)
    : TDecoratedMDIFrame(title, menu, client, true) {}

void TLimneryFrame::EvDropFiles(TDropInfo dropInfo) {
    // The drop handle has to be released on both paths: DropFiles does it at its end, and without
    // an application it is done here.
    if (TLimneryApp* app = LimneryApp()) app->DropFiles(dropInfo);
    else dropInfo.DragFinish();
}

bool TLimneryFrame::IdleAction(long idleCount) {
    // The base result is returned unchanged, so updating the menu does not ask for further idle
    // calls.
    const bool more = TDecoratedMDIFrame::IdleAction(idleCount);
    if (TMDIClient* client = GetClientWindow())
        UpdateEditMenu(dynamic_cast<TBildMdiChild*>(client->GetActiveMDIChild()) != nullptr);
    return more;
}

LRESULT TLimneryFrame::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    // lParam names the settings section that changed and may be null, which PrinterChanged checks.
    // The message still goes on to the base class.
    if (msg == WM_WININICHANGE)
        if (TLimneryApp* app = LimneryApp()) app->PrinterChanged(reinterpret_cast<const char*>(lParam));
    return TDecoratedMDIFrame::WindowProc(msg, wParam, lParam);
}

void TLimneryFrame::UpdateEditMenu(bool editing) {
    HMENU bar = GetMenu();
    if (!bar) return;
    // The popup that holds undo.
    const int n = ::GetMenuItemCount(bar);
    for (int i = 0; i < n; ++i) {
        HMENU sub = ::GetSubMenu(bar, i);
        // A search by command also looks into nested popups and gives -1 when the id is not found,
        // so this skips every popup without undo and the separators on the bar.
        if (!sub || ::GetMenuState(sub, 24321, MF_BYCOMMAND) == static_cast<UINT>(-1)) continue;
        const bool grey = (::GetMenuState(bar, static_cast<UINT>(i), MF_BYPOSITION) & MF_GRAYED) != 0;
        // The two values are equal just when the state is wrong: grey while a picture is active,
        // or enabled while none is. Since this runs on idle calls, changing only then saves
        // redrawing the bar each time.
        if (grey == editing) {
            ::EnableMenuItem(bar, static_cast<UINT>(i), MF_BYPOSITION | (editing ? MF_ENABLED : MF_GRAYED));
            DrawMenuBar();
        }
        return;
    }
}

// ---- the application ----------------------------------------------------------------------------

TLimneryApp* LimneryApp() { return dynamic_cast<TLimneryApp*>(TApplication::Current()); }

// The ids are those of the help popup in menu 100. Other commands are looked up in the two base
// classes.
DEFINE_RESPONSE_TABLE2(TLimneryApp, TRecentFiles, TApplication)
    EV_COMMAND(2001, CmHelpIndex),
    EV_COMMAND(2002, CmHelpOnHelp),
    EV_COMMAND(2009, CmAbout),
END_RESPONSE_TABLE;

TLimneryApp::TLimneryApp()
    : TApplication("Limnery"), TRecentFiles(limnery::RecentFilesProfile().c_str(), 4),
      FileData(0, nullptr, nullptr, nullptr, nullptr, _MAX_PATH) {
    // Has to come before InitMainWindow, which uses the registered menu, icons, accelerators and
    // tool-bar bitmaps.
    limnery::RegisterLimneryResources();
    SetSelectCallback([this](const char* path) { RecentFileChosen(path); });
}

TLimneryApp::~TLimneryApp() {
    // The handler captures `this`, so it is removed before any member is torn down.
    win32::set_help_key_handler(nullptr);
    delete Printer;
    Printer = nullptr;
    if (HelpCursor) ::DestroyCursor(HelpCursor);
    // The frame goes before the harbor it was built with.
    if (MainWindow && TWindow::IsAlive(MainWindow)) {
        TFrameWindow* w = MainWindow;
        // Cleared before the delete, so code that runs while the frame is destroyed no longer
        // finds it through MainWindow.
        MainWindow = nullptr;
        delete w;
    }
    delete Harbor;
}

void TLimneryApp::InitMainWindow() {
    // 1. The show command: anything but hide and minimised-without-activation shows normally.
    if (nCmdShow != SW_HIDE && nCmdShow != SW_SHOWMINNOACTIVE) nCmdShow = SW_SHOWNORMAL;
    // 2.-6. Client, frame, drops, icons, accelerators.
    Client = new TLimneryMDIClient(nullptr);
    // The frame is built around the client window, so Client must exist first. The style, icons
    // and accelerators are set on the object here, before it becomes the main window.
    auto* frame = new TLimneryFrame(GetName(), limnery::IDM_LIMNERY, *Client);
    frame->Attr.ExStyle |= WS_EX_ACCEPTFILES;
    frame->SetIcon(this, limnery::IDI_LIMNERY);
    frame->SetIconSm(this, limnery::IDI_LIMNERY);
    frame->Attr.AccelTable = limnery::IDA_LIMNERY;
    // 7. Tool bar.
    BuildToolBar(*frame);
    // 8.-11. Status bar with the status text and the clock; the clock's timer
    // belongs to the thread.
    auto* status = new TStatusBar(frame, TGadget::Recessed, 0);
    StatusText = new TTextGadget(0, TGadget::Recessed, TTextGadget::Left, 25);
    status->Insert(*StatusText);
    ::SetTimer(nullptr, 784, 1000, nullptr);
    // The timer set above has no window, so its messages reach ProcessAppMsg, which calls
    // UpdateClock about once a second. The field stays empty until the first one, and its width of
    // 9 holds the eight characters of ClockText.
    ClockField = new TTextGadget(1, TGadget::Recessed, TTextGadget::Left, 9);
    status->Insert(*ClockField);
    frame->Insert(*status, TDecoratedFrame::Bottom);
    // 12.-15. Main window, menu descriptor, 3-D controls, the mutex.
    SetMainWindow(frame);
    frame->SetMenuDescr(TMenuDescr(limnery::IDM_LIMNERY, this));
    EnableCtl3d(true);
    EnableMultiThreading(TSystem::SupportsThreads());
    // F1 in a dialog or a file dialog: the help at the dialog's topic, else
    // its index, as in the main window.
    win32::set_help_key_handler([this](HWND) {
        // Looks up the main window when F1 is pressed, not when the handler is installed, and
        // passes null if there is none.
        const HWND main = MainWindow ? MainWindow->GetHandle() : nullptr;
        // Set by a HelpTopicScope such as the one in CmAbout. The string must live through the
        // WinHelp call, which receives a pointer to its text.
        const std::string topic = win32::help_topic();
        if (topic.empty()) ::WinHelp(main, HelpFile().c_str(), HELP_INDEX, 0);
        else HelpOpen = ::WinHelp(main, HelpFile().c_str(), HELP_KEY, reinterpret_cast<ULONG_PTR>(topic.c_str())) != FALSE;
    });
}

void TLimneryApp::BuildToolBar(TDecoratedFrame& frame) {
    // The harbor is built on the frame, which the destructor deletes first.
    Harbor = new THarbor(frame);
    ToolBar = new TDockableControlBar(&frame, TGadgetWindow::Horizontal, new TGadgetWindowFont(10, false, false));
    for (const limnery::ToolBarSlot& slot : limnery::kToolBar) {
        // The command alone decides: 0 makes a separator and the slot's bitmap is ignored.
        if (slot.Command == 0) ToolBar->Insert(*new TSeparatorGadget(6));
        else
            ToolBar->Insert(*new TButtonGadget(slot.Bitmap, static_cast<int>(slot.Command), TButtonGadget::Command,
                                               false, TButtonGadget::Up));
    }
    ToolBar->SetCaption("Toolbar");
    ToolBar->SetHintMode(TGadgetWindow::EnterHints);
    Harbor->Insert(*ToolBar, alTop);
}

void TLimneryApp::UpdateClock() {
    // Does nothing until InitMainWindow has made the field. If the time cannot be converted, the
    // old text stays.
    if (!ClockField) return;
    std::tm t{};
    const std::int64_t now = win32_time();
    if (!win32_localtime(&now, &t)) return;
    ClockField->SetText(limnery::ClockText(t.tm_hour, t.tm_min, t.tm_sec).c_str());
}

// Returning true marks the message as handled and keeps it from its window. Context help starts
// with Shift+F1, or with F1 in an open menu, and ends with the next command or with Escape.
bool TLimneryApp::ProcessAppMsg(MSG& msg) {
    const HWND main = MainWindow ? MainWindow->GetHandle() : nullptr;
    // The high bit of GetKeyState says that the key is down now.
    const bool f1Down = (::GetKeyState(VK_F1) & 0x8000) != 0;
    switch (msg.message) {
        case WM_COMMAND:
            // In context help, or with F1 held, a command is not carried out: its id is used as
            // the help context instead, and the mode ends.
            if (ContextHelp || f1Down) {
                ContextHelp = false;
                HelpOpen = ::WinHelp(main, HelpFile().c_str(), HELP_CONTEXT, msg.wParam) != FALSE;
                ::SetCursor(::LoadCursor(nullptr, IDC_ARROW));
                return true;
            }
            break;
        case WM_KEYDOWN:
            if (msg.wParam == VK_F1) {
                if (::GetKeyState(VK_SHIFT) & 0x8000) {
                    ContextHelp = true;
                    // Loaded on first use and kept for later rounds, until Escape or the
                    // destructor destroys it.
                    if (!HelpCursor) HelpCursor = ::LoadCursor(GetInstance(), MAKEINTRESOURCE(limnery::IDC_HELPCURSOR));
                    ::SetCursor(HelpCursor);
                } else if (!HelpOfWindow(msg.hwnd)) {
                    // The index request leaves the help-open flag as it is.
                    ::WinHelp(main, HelpFile().c_str(), HELP_INDEX, 0);
                }
                return true;
            }
            if (msg.wParam == VK_ESCAPE && ContextHelp) {
                if (HelpCursor) ::DestroyCursor(HelpCursor);
                // Clearing the pointer makes the next Shift+F1 load the cursor again and keeps the
                // destructor from destroying it twice.
                HelpCursor = nullptr;
                ContextHelp = false;
                ::SetCursor(::LoadCursor(nullptr, IDC_ARROW));
                return true;
            }
            break;
        case WM_MOUSEMOVE:
        case WM_NCMOUSEMOVE:
        case WM_INITMENU:
            // Holding back the mouse messages keeps the window under the pointer from setting its
            // own cursor.
            if (ContextHelp) {
                ::SetCursor(HelpCursor);
                return true;
            }
            break;
        case WM_ENTERIDLE:
            // F1 while a menu is open. The posted Return chooses the highlighted item, and its
            // WM_COMMAND then finds ContextHelp set and opens the help for that item.
            if (msg.wParam == MSGF_MENU && f1Down) {
                ContextHelp = true;
                ::PostMessage(main, WM_KEYDOWN, VK_RETURN, 0);
                return true;
            }
            break;
        case WM_TIMER:
            UpdateClock();
            break;
        default: break;
    }
    return TApplication::ProcessAppMsg(msg);
}

bool TLimneryApp::HelpOfWindow(HWND window) {
    // Climbs from the window that had the key to its parents, so a control inside a tool finds the
    // tool. The nearest match wins. False tells the caller to open the index.
    for (HWND h = window; h; h = ::GetParent(h)) {
        TWindow* w = TWindow::GetWindowPtr(h);
        if (auto* tool = dynamic_cast<TWorkBase*>(w)) {
            tool->Hilfe();
            return true;
        }
        if (auto* range = dynamic_cast<TRelate*>(w)) {
            range->Help();
            return true;
        }
    }
    return false;
}

void TLimneryApp::CmHelpIndex() {
    // HelpOpen records whether help was opened, so that CanClose knows to shut it down.
    HelpOpen = ::WinHelp(MainWindow ? MainWindow->GetHandle() : nullptr, HelpFile().c_str(), HELP_INDEX, 0) != FALSE;
}

void TLimneryApp::CmHelpOnHelp() {
    HelpOpen =
        ::WinHelp(MainWindow ? MainWindow->GetHandle() : nullptr, HelpFile().c_str(), HELP_HELPONHELP, 0) != FALSE;
}

void TLimneryApp::CmAbout() {
    TLimneryAboutDlg dlg(MainWindow, 22000, nullptr);
    // Must live until Execute returns, so that F1 pressed in the dialog finds topic "2009".
    win32::HelpTopicScope help("2009");
    dlg.Execute();
}

bool TLimneryApp::CanClose() {
    bool may;
    {
        // Covers only the base class's closing questions; the inner braces end it before help is
        // closed. A client window that is already gone is passed as null.
        TLimneryMDIClient::ClosingAll all(Client && TWindow::IsAlive(Client) ? Client : nullptr);
        may = TApplication::CanClose();
    }
    // Help is closed only if the program may really close, so a refused close leaves it open.
    if (may && HelpOpen) ::WinHelp(MainWindow ? MainWindow->GetHandle() : nullptr, "Limnery.hlp", HELP_QUIT, 0);
    return may;
}

void TLimneryApp::DropFiles(TDropInfo drop) {
    std::vector<std::string> names;
    const uint count = drop.DragQueryFileCount();
    for (uint i = 0; i < count; ++i) {
        // The first query returns the length without the final zero, so the buffer gets one more
        // character and is then cut back. A name of 5 characters needs 6.
        const uint len = drop.DragQueryFile(i, nullptr, 0);
        std::string name(len + 1, '\0');
        drop.DragQueryFile(i, name.data(), len + 1);
        name.resize(len);
        names.push_back(name);
    }
    if (Client) {
        // CommandLineOpen is raised only while these files are opened and lowered again before the
        // drop is released.
        Client->CommandLineOpen = true;
        for (const std::string& name : names) Client->OpenFile(name.c_str());
        Client->CommandLineOpen = false;
    }
    drop.DragFinish();
}

void TLimneryApp::RecentFileChosen(const char* path) {
    // The temporary string gives OpenFile its own copy of the path, which lives until the call
    // returns.
    if (Client && path) Client->OpenFile(std::string(path).c_str());
}

void TLimneryApp::EnsurePrinter() {
    // The printer is made on first need. Until then PrinterChanged has nothing to renew and
    // returns early.
    if (!Printer) Printer = new TPrinter(this);
}

void TLimneryApp::PrinterChanged(const char* section) {
    // Reacts only to the "windows" section. A printer is never replaced while PrintingCount is
    // above 0, as the running job still uses it.
    if (!section || std::strcmp(section, "windows") != 0 || !Printer || PrintingCount > 0) return;
    TPrintDeviceInfo def;
    std::string entry;
    // Built as "device,driver,port", the form PrinterNeedsRenewal splits. Without a default device
    // it stays empty, which also leads to a renewal.
    if (GetPrintService().DefaultDevice(def)) entry = def.Device + "," + def.Driver + "," + def.Output;
    TPrintDialog::TData& setup = Printer->GetSetup();
    if (limnery::PrinterNeedsRenewal(entry, setup.Device, setup.Driver, setup.Output, setup.Error != 0)) {
        // `setup` refers to data inside the old printer and must not be used after this line.
        delete Printer;
        Printer = new TPrinter(this);
    }
}

int LimneryMain(int argc, char* argv[]) {
    TLimneryApp app;
    if (argc != 0) {
        const std::string self = win32::program_path();
        // Takes the path from the win32 layer, not from argv[0]. A path longer than the buffer is
        // cut off and still ends in a zero.
        std::snprintf(app.ProgramPath, sizeof app.ProgramPath, "%s", self.c_str());
        app.ArgCount = argc;
        app.ArgVector = argv;
    } else {
        app.ArgCount = 0;
        app.ProgramPath[0] = '\0';
    }
    // Checked after the application object exists, because the message box takes its title from
    // it. The program then ends with 0 without calling Run.
    if (!TSystem::SupportsThreads()) {
        ::MessageBox(nullptr, "Dieses Programm erfordert eine 'multithread' Version von Window", app.GetName(), MB_OK);
        return 0;
    }
    return app.Run();
}
