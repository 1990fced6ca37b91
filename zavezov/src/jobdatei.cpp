/*
 * Shows a strip with two buttons, one opening a popup menu of job files and one passed on to the
 * parent. Menu choices come back through EvCommand, which reads the chosen file and puts its text
 * and length into the slots of the owner. CM_JOB_LOADED then tells the parent to look there, also
 * when loading failed and the text is null. The menu and the Jobs array are built together by
 * akt_jobs and must stay in step, since a menu id is an index into the array.
 */
#include "dialoge/jobdatei.h"

#include <cstdio>
#include <new>
#include <string>

#include "dialoge/cmids.h"
#include "dialoge/jobtext.h"
#include "dialoge/records.h"
#include "dialoge/workbase.h"
#include "hover.h"
#include "ostrel/ostrel.h"
#include "owl/btnbitma.h"
#include "owl/button.h"
#include "owl/opensave.h"
#include "owl/static.h"
#include "resources.h"
#include "win32/dialog.h"

namespace {
constexpr int kCopyButton = 1004;
constexpr int kJobButton = 1005;
// Job entries take the ids from here on: 4003 stands for Jobs[3].
constexpr int kFirstJob = 4000;
constexpr int kLastJob = 7999;
constexpr int kCopyPicture = 116;

// The program folder: the program path cut at its last separator.
std::string program_folder(const ParamInits* params) {
    // The result has no trailing separator, since the subfolder passed along by akt_jobs begins
    // with one: /opt/z/prog gives /opt/z.
    std::string path = params && params->ProgramPath ? params->ProgramPath : "";
    const std::size_t cut = path.find_last_of("/\\");
    return cut == std::string::npos ? std::string() : path.substr(0, cut);
}
}  // namespace

DEFINE_RESPONSE_TABLE1(TJobDatei, TWindow)
    EV_WM_MOUSEMOVE,
    EV_BN_CLICKED(kJobButton, JobBNClicked),
    EV_BN_CLICKED(kCopyButton, CopyBNClicked),
    EV_COMMAND_ENABLE(kCopyButton, EnableCopy),
END_RESPONSE_TABLE;

TJobDatei::TJobDatei(TWindow* parent, const char* title, TModule* module)
    : TWindow(parent, title, module), Tips(this, 2) {
    SetBkgndColor(TColor::SysMenu);
}

TJobDatei::~TJobDatei() {
    // The window goes first, while its buttons still exist; the bitmaps go last, after the buttons
    // made from them.
    Destroy();
    kill_jobs(Jobs, &Popup, Count);
    delete[] Jobs;
    delete CopyPicture;
    delete JobPicture;
    delete CopyButton;
    delete JobButton;
    delete CopyBitmap;
    delete JobBitmap;
}

void TJobDatei::SetupWindow() {
    TWindow::SetupWindow();
    CopyBitmap = new TBtnBitmap(dialoge_module(), kCopyPicture);
    JobBitmap = new TBtnBitmap(dialoge_module(), kJobWaehlenPicture);
    make_hover_pair(this, kCopyButton, *CopyBitmap, CopyPicture, CopyButton);
    // Both halves of the copy pair move to x 20 to 39, the range EvMouseMove tests for it.
    CopyPicture->MoveWindow(20, 0, 20, 20);
    CopyButton->MoveWindow(20, 0, 20, 20);
    make_hover_pair(this, kJobButton, *JobBitmap, JobPicture, JobButton);
    Tips.Add(JobButton->GetHandle(), TRect(0, 0, 20, 20), "Job wählen");
    Tips.Add(CopyButton->GetHandle(), TRect(0, 0, 20, 20), "Bild fixieren");
    Popup.AppendMenu(MF_STRING, 100, "aktualisieren");
    Popup.AppendMenu(MF_STRING, 101, "suchen");
    Popup.AppendMenu(MF_SEPARATOR, 0, static_cast<const char*>(nullptr));
    // akt_jobs hands the old array and Count to jobs_laden, so both must be empty before the first
    // call.
    Jobs = nullptr;
    if (TextSlot) *TextSlot = nullptr;
    Count = 0;
    akt_jobs();
}

void TJobDatei::akt_jobs() {
    std::string base = program_folder(Params);
    char sub[] = "/Jobs";
    TJobMenu** old = Jobs;
    Jobs = jobs_laden(old, base.data(), sub, &Popup, kFirstJob, &Count);
    if (old != Jobs) delete[] old;  // its records went with the old entries
}

char* TJobDatei::job_laden(const char* path, int* length) {
    JobFile read{};
    char* text = job_read_file(path, length, &read);
    // A listed file may have vanished since the menu was built, so the list is read again.
    if (read == JobFile::NotOpened) {
        MessageBox("Datei kann nicht geöffnet werden.\nJobs werden aktualisiert.", path ? path : "", MB_ICONSTOP);
        akt_jobs();
        return nullptr;
    }
    if (read == JobFile::NoText) MessageBox(kJobNoText, path, MB_ICONSTOP);
    else if (!text) MessageBox("Kein Speicher zu bekommen!", "Fehler", MB_OK);
    return text;
}

void TJobDatei::loaded(char* text) {
    if (TextSlot) *TextSlot = text;
    // job_read_file leaves the length untouched when it fails, so a stale one is cleared here.
    if (!text && LengthSlot) *LengthSlot = 0;
    if (Parent) Parent->EvCommand(CM_JOB_LOADED, nullptr, 0);
}

LRESULT TJobDatei::EvCommand(uint id, HWND control, uint notification) {
    // Menu commands arrive without a control handle; anything from a button goes to the base
    // class.
    if (!control) {
        hide_popup_slot(PopupSlotPtr);
        if (id == 100) {
            akt_jobs();
            return 1;
        }
        if (id == 101) {
            TOpenSaveDialog::TData data(OFN_FILEMUSTEXIST | OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT |
                                            OFN_NOREADONLYRETURN,
                                        "Jobs (*.job;)|*.job;", nullptr, nullptr, "job", 0, 0);
            win32::HelpTopicScope help("907");  // the jobs' topic
            if (TFileOpenDialog(this, data).Execute() == IDOK) loaded(job_laden(data.FileName, LengthSlot));
            return 1;
        }
        if (id >= static_cast<uint>(kFirstJob) && id <= static_cast<uint>(kLastJob)) {
            const int index = static_cast<int>(id) - kFirstJob;
            if (!Jobs || index >= Count) return 0;
            const TJobMenu* job = Jobs[index];
            // The path is a string of its own because a failed load runs akt_jobs, which replaces
            // the records job points into.
            const std::string path = job->folder + "/" + job->name + ".job";
            loaded(job_laden(path.c_str(), LengthSlot));
            return 1;
        }
    }
    return TWindow::EvCommand(id, control, notification);
}

void TJobDatei::JobBNClicked() {
    const TRect r = GetWindowRect();
    // Both calls use screen coordinates: a window at 300, 100 opens the menu at 220, 124.
    Popup.TrackPopupMenu(TPM_LEFTALIGN | TPM_LEFTBUTTON, r.left - 80, r.top + 24, 0, GetHandle());
}

void TJobDatei::CopyBNClicked() {
    if (Parent) Parent->EvCommand(kCopyButton, nullptr, 0);
}

void TJobDatei::EnableCopy(TCommandEnabler& ce) { ce.Enable(!Params || Params->ZoomShift >= 0); }

void TJobDatei::EvCommandEnable(TCommandEnabler& ce) {
    const uint id = ce.GetId();
    // Only ids backed by an entry are enabled: with Count 3 these are 4000 to 4002.
    if (id == 100 || id == 101 || (Jobs && id >= static_cast<uint>(kFirstJob) && id < static_cast<uint>(kFirstJob + Count))) {
        ce.Enable(true);
        return;
    }
    TWindow::EvCommandEnable(ce);
}

void TJobDatei::EvMouseMove(uint modifiers, TPoint& point) {
    TWindow::EvMouseMove(modifiers, point);
    // The old popup is hidden first, so leaving both button ranges shows none.
    hide_popup_slot(PopupSlotPtr);
    if (point.x >= 0 && point.x <= 19 && JobButton) show_hovered(PopupSlotPtr, JobButton);
    else if (point.x >= 20 && point.x <= 39 && CopyButton) show_hovered(PopupSlotPtr, CopyButton);
}

bool TJobDatei::PreProcessMsg(MSG& msg) {
    if (Tips.Relay(msg)) return false;
    return TWindow::PreProcessMsg(msg);
}
