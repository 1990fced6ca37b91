// The colour manager and the writer of "Limnery.opt".
#include "colourmanager.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app.h"
#include "dialoge/cmids.h"
#include "dialoge/sysdlg.h"
#include "mdiclient.h"
#include "owl/static.h"
#include "win32/files.h"
#include "win32/services.h"
#include "win32/window_resources.h"

namespace limnery {

namespace {
// Stores value as four bytes, lowest first, whatever byte order the machine has; 300 becomes 2C 01
// 00 00. The string is not grown, so at + 3 must lie inside it.
void PutInt(std::string& bytes, std::size_t at, int value) {
    const auto v = static_cast<unsigned>(value);
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}
}  // namespace

// Rebuilds the file from its old bytes and the settings: bytes 0 to 11 and those from 36 on are
// carried over, 12 to 35 come from set. A path that does not exist fails the first check, so no
// new file is ever made, and atEnd is then false.
bool WriteLimneryOpt(const std::string& path, const SDruckSet& set, bool& atEnd) {
    atEnd = false;
    // Saving needs a regular file that opens for reading and writing (a FIFO
    // or device is never waited on).
    const int check = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    struct stat st {};
    const bool regular = check >= 0 && ::fstat(check, &st) == 0 && S_ISREG(st.st_mode);
    if (check >= 0) ::close(check);
    if (!regular) return false;
    std::string old;
    // A failed read is only reported through atEnd; writing goes on with whatever old holds.
    const bool positioned = win32::read_regular_file(path, old);
    atEnd = !positioned;
    std::string bytes(36, '\0');
    // The reserved integers as the file holds them; missing bytes count as 0.
    std::memcpy(bytes.data(), old.data(), std::min<std::size_t>(old.size(), 12));
    PutInt(bytes, 12, set.ColourManaged ? 1 : 0);
    PutInt(bytes, 16, set.Settings.ComponentMask);
    PutInt(bytes, 20, set.Settings.ColourSystem);
    // The three values land at 24, 28 and 32, so the last one ends at byte 35.
    for (int c = 0; c < 3; ++c) PutInt(bytes, 24 + 4 * static_cast<std::size_t>(c), set.Value[c]);
    // An old file of 40 bytes passes on its last 4; one of 36 or fewer has no tail.
    if (old.size() > 36) bytes.append(old, 36, std::string::npos);
    // Through a file beside it, so that a failure leaves the old one whole.
    return win32::replace_file(path, bytes);
}

void RegisterDruckManagerDialog() {
    static bool done = false;
    if (done) return;
    done = true;
    win32::DialogTemplate t;
    t.style = WS_POPUP | WS_VISIBLE | WS_CAPTION | DS_CONTEXTHELP | DS_MODALFRAME | DS_SETFONT | DS_3DLOOK;
    t.cx = 207, t.cy = 99;
    t.caption = "Farbmanagement für Druckseite";
    t.font_face = "MS Sans Serif", t.font_size = 8;
    // Id 101 is the one the constructor ties SaveBox to. The system dialog and the gamma entries
    // are missing here because SetupWindow creates them as child windows.
    t.items = {
        {"BUTTON", "Hilfe", IDHELP, 144, 8, 50, 14, BS_CENTER | WS_TABSTOP},
        {"BUTTON", "Abbruch", IDCANCEL, 144, 32, 50, 14, BS_CENTER | WS_TABSTOP},
        {"BUTTON", "OK", IDOK, 144, 56, 50, 14, BS_CENTER | WS_TABSTOP},
        {"BUTTON", "speichern", 101, 20, 76, 116, 16, BS_AUTOCHECKBOX},
        {"STATIC", "Farbsystem", -1, 0, 4, 56, 8, SS_CENTER},
    };
    win32::register_dialog(GetModuleHandle(nullptr), 3, t);
}

// The strip may have gone while the caller closed a window, so IsAlive is asked before anything is
// read through the pointer.
void ActivatePrintPage(TDruckDialog* strip) {
    if (!strip || !TWindow::IsAlive(strip)) return;
    if (auto* page = dynamic_cast<TMDIChild*>(strip->GetParentO()); page && page->GetHandle())
        page->BringWindowToTop();
}

}  // namespace limnery

namespace {
TLimneryMDIClient* MdiClient() { return limnery::PrintClient(); }
}  // namespace

// ---- the dialog --------------------------------------------------------------------------------------

TDruckManager::TDruckManager(TWindow* parent, TResId resId, TModule* module) : TDialog(parent, resId, module) {
    // The base constructor has only been given the resource id; the template must be registered
    // before the window is created from it.
    limnery::RegisterDruckManagerDialog();
    SaveBox = new TCheckBox(this, 101);
}

// Takes down the window first, then the objects made for it. The client's System came from
// SysDialog, so it is cleared along with it, and the page is marked for repainting last, when
// ColourManaged is already 0.
TDruckManager::~TDruckManager() {
    Destroy(IDCANCEL);
    for (TGammaEnter*& e : Entries) {
        delete e;
        e = nullptr;
    }
    delete SaveBox;
    SaveBox = nullptr;
    delete SysDialog;
    SysDialog = nullptr;
    if (TLimneryMDIClient* client = MdiClient()) {
        client->System = nullptr;
        client->ColourManaged = 0;
    }
    RepaintPage();
}

// The order counts: MakeSystemDialog passes on the address of PanelSlot, and MakeEntries reads the
// check boxes of the dialog made just before it.
void TDruckManager::SetupWindow() {
    TDialog::SetupWindow();
    PanelSlot = this;
    MakeSystemDialog();
    MakeEntries();
    if (TLimneryMDIClient* client = MdiClient()) client->ColourManaged = 1;
}

// The dialog works on the client's Settings through a pointer, so there is no separate copy to
// write back. Without a client nothing is made, and SysDialog stays as it was.
void TDruckManager::MakeSystemDialog() {
    TLimneryMDIClient* client = MdiClient();
    if (!client) return;
    SysDialog = new TSystemDialog(this);
    SysDialog->Params = &client->Settings;
    SysDialog->PopupSlotPtr = &PopupSlot;
    SysDialog->ColourPanelSlot = &PanelSlot;
    SysDialog->Create();
    client->System = SysDialog->System;
    SysDialog->MoveWindow(102, 7, 80, 20, true);
    SysDialog->ShowWindow(SW_SHOW);
}

// Makes one entry per colour component, each tied directly to the client's Value[c]. Its label is
// the matching check box's caption up to the first blank, so a caption "Rot an" would give "Rot".
// Needs the system dialog to exist.
void TDruckManager::MakeEntries() {
    TLimneryMDIClient* client = MdiClient();
    if (!client || !SysDialog) return;
    TCheckBox* boxes[3] = {SysDialog->RotBox, SysDialog->GruenBox, SysDialog->BlauBox};
    for (int c = 0; c < 3; ++c) {
        auto* e = new TGammaEnter(this);
        e->Value = &client->Value[c];
        e->Create();
        char text[64] = {};
        if (boxes[c]) boxes[c]->GetWindowText(text, sizeof text);
        if (char* blank = std::strchr(text, ' ')) *blank = '\0';
        if (e->Label) e->Label->SetText(text);
        // The entries stand at y 50, 80 and 110.
        e->MoveWindow(20, 50 + 30 * c, 210, 20, true);
        Entries[c] = e;
    }
    ShowEntries();
}

// Bit c of the mask shows entry c: a mask of 5 shows entries 0 and 2 and hides 1. Without a client
// the mask is 0, which hides them all.
void TDruckManager::ShowEntries() {
    TLimneryMDIClient* client = MdiClient();
    const int mask = client ? client->Settings.ComponentMask : 0;
    for (int c = 0; c < 3; ++c)
        if (Entries[c]) Entries[c]->ShowWindow(mask & (1 << c) ? SW_SHOW : SW_HIDE);
}

void TDruckManager::RepaintPage() {
    if (!Strip || !TWindow::IsAlive(Strip)) return;
    Strip->Invalidate(true);
    if (Strip->Layout && TWindow::IsAlive(Strip->Layout) && Strip->Layout->PreviewPage)
        Strip->Layout->PreviewPage->Invalidate(true);
}

LRESULT TDruckManager::EvCommand(uint id, HWND hWndCtl, uint notifyCode) {
    if (id == CM_PARAMS_CHANGED && !hWndCtl) {
        ShowEntries();
        RepaintPage();
        return 1;
    }
    // The ids must be consecutive, as the distance from CM_SYSTEM_RGB becomes the ColourSystem
    // number, with CM_SYSTEM_RGB itself giving 0.
    if (id >= static_cast<uint>(CM_SYSTEM_RGB) && id <= static_cast<uint>(CM_SYSTEM_GBG)) {
        if (TLimneryMDIClient* client = MdiClient()) client->Settings.ColourSystem = static_cast<int>(id) - CM_SYSTEM_RGB;
        // The new dialog is made before the old one is deleted, so the client's System has been
        // replaced by then. SysDialog is nulled first: should no new one be made, MakeEntries
        // stops instead of reading the old boxes.
        TSystemDialog* old = SysDialog;
        SysDialog = nullptr;
        MakeSystemDialog();
        delete old;
        // The entries are made anew because their labels come from the new dialog's check boxes.
        for (TGammaEnter*& e : Entries) {
            delete e;
            e = nullptr;
        }
        MakeEntries();
        RepaintPage();
        return 1;
    }
    switch (id) {
    case IDOK: CmOk(); return 1;
    case IDHELP: CmHelp(); return 1;
    case IDCANCEL: {
        // "Abbruch" closes the whole window, like its close box, and gives
        // the print page back.
        TDruckDialog* strip = Strip;
        // Closing the frame can delete this object, so the strip was copied to a local beforehand
        // and no member may be used from here on.
        if (TWindow* frame = GetParentO()) frame->CloseWindow();
        limnery::ActivatePrintPage(strip);
        return 1;
    }
    default: return TDialog::EvCommand(id, hWndCtl, notifyCode);
    }
}

// Saves only when the box is ticked, and may show both messages. The client itself is passed as
// the SDruckSet, so the file gets the values the dialogs edit in place. The window is minimized
// rather than closed, which leaves ColourManaged at 1.
void TDruckManager::CmOk() {
    TLimneryMDIClient* client = MdiClient();
    if (client && SaveBox && SaveBox->GetCheck() == TCheckBox::BF_CHECKED) {
        bool atEnd = false;
        const bool saved = limnery::WriteLimneryOpt(win32::program_folder() + "Limnery.opt", *client, atEnd);
        if (atEnd) MessageBox("Dateiende", "", MB_OK);
        if (!saved) MessageBox("nicht gespeichert", "Fehler", MB_OK);
    }
    if (TWindow* frame = GetParentO()) frame->ShowWindow(SW_MINIMIZE);
    // The page shows the settings as they stand, and "drucken" prints it.
    RepaintPage();
    limnery::ActivatePrintPage(Strip);
}

void TDruckManager::CmHelp() { limnery::ShowProgramHelp(this, 450); }

// ---- the window --------------------------------------------------------------------------------------

DEFINE_RESPONSE_TABLE1(TDruckManKind, TMDIChild)
    EV_COMMAND_ENABLE(24337, CeFilePrint),
END_RESPONSE_TABLE;

TDruckManKind::TDruckManKind(TMDIClient& parent, const char* title, TWindow* client, bool shrinkToClient,
                             TModule* module)
    : TMDIChild(parent, title, client ? client : new TDruckManager(nullptr, 3), shrinkToClient, module) {}

// Tells a strip that is still alive that this window has closed. Strip is cleared before the call,
// so nothing the command sets off can find the strip through this window.
TDruckManKind::~TDruckManKind() {
    Destroy();
    TDruckDialog* strip = Strip;
    Strip = nullptr;
    if (strip && TWindow::IsAlive(strip)) strip->EvCommand(CM_RANGE_CLOSED, nullptr, 0);
}

LRESULT TDruckManKind::EvCommand(uint id, HWND hWndCtl, uint notifyCode) {
    // The owner is going away, so it is forgotten here and the destructor sends it no
    // CM_RANGE_CLOSED.
    if (id == CM_OWNER_CLOSING && !hWndCtl) {
        Strip = nullptr;
        return 1;
    }
    // Nothing of the manager goes to paper (see CeFilePrint).
    if (id == CM_FILEPRINT && !hWndCtl) return 1;
    return TMDIChild::EvCommand(id, hWndCtl, notifyCode);
}
