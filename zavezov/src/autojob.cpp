/*
 * Carries out a job text one line per clock tick on a work picture that follows the shown one. The
 * child window Datei gets pointers to JobText and TextLength; a JobText that differs from RunText
 * is what tells ClockTick() that a new job has arrived. From then on both point to one buffer,
 * with NextLine as the reading position in it, until end_job() frees it because the lines ran out
 * or one failed.
 */
#include "dialoge/autojob.h"

#include "dialoge/cmids.h"
#include "dialoge/jobdatei.h"
#include "dialoge/jobtext.h"
#include "dialoge/testjob.h"
#include "ostrel/ostrel.h"
#include "owl/dib.h"
#include "owl/gadget.h"

DEFINE_RESPONSE_TABLE1(TAutoJob, TThreadBase)
    EV_WM_MOUSEMOVE,
    EV_BN_CLICKED(1004, CopyBNClicked),
END_RESPONSE_TABLE;

TAutoJob::TAutoJob(TWindow* parent, const char* title, TModule* module) : TThreadBase(parent, title, module) {}

TAutoJob::~TAutoJob() {
    // The thread is stopped and waited for before the window and the texts go.
    Ready = false;
    Terminate();
    WaitForExit(INFINITE);
    Destroy();
    // During a job both pointers name the same buffer, which must be freed once only.
    if (JobText != RunText) delete[] JobText;
    delete[] RunText;
    JobText = RunText = nullptr;
}

void TAutoJob::SetupWindow() {
    TThreadBase::SetupWindow();
    Ready = false;
    delete WorkDib;
    WorkDib = nullptr;
    Datei = new TJobDatei(this);
    // Params and both slots are set before Create(), so Datei has them from its first message on.
    Datei->Params = Params;
    Datei->PopupSlotPtr = PopupSlotPtr;
    Datei->TextSlot = &JobText;
    Datei->LengthSlot = &TextLength;
    Datei->Create();
    Datei->SetWindowPos(nullptr, 0, 0, 40, 20, SWP_NOZORDER);
    Ready = true;
}

LRESULT TAutoJob::EvCommand(uint id, HWND control, uint notification) {
    if (!control && id == static_cast<uint>(CM_JOB_LOADED)) {
        // A nested job read by J during a step: not run here.
        if (InStep && JobText && JobText != RunText) {
            delete[] JobText;
            JobText = nullptr;
        }
        return 1;
    }
    if (!control && id == 1004) {
        CopyBNClicked();
        return 1;
    }
    return TThreadBase::EvCommand(id, control, notification);
}

// Moves NextLine past the line it returns and lowers remaining by what was consumed; null means
// that no text is left.
char* TAutoJob::get_next_zeile(long& remaining) {
    if (!NextLine) return nullptr;
    ++LineCount;
    int left = static_cast<int>(remaining);
    char* line = job_next_line(&NextLine, &left);
    remaining = left;
    return line;
}

void TAutoJob::end_job() {
    EndDC();
    // Tested before the delete, so that JobText does not keep pointing to the freed buffer; a
    // different text in JobText is left alone.
    if (JobText == RunText) JobText = nullptr;
    delete[] RunText;
    RunText = nullptr;
    NextLine = nullptr;
    TextLength = 0;
    if (Params && Params->StatusText) Params->StatusText->SetText("Job beendet");
}

bool TAutoJob::ClockTick() {
    if (!TThreadBase::ClockTick()) return false;
    const int handle = job_dib_handle(Shown());
    // Fetches a new work picture when the shown handle has changed or the last attempt left
    // ShownHandle at 0.
    if (!Shown() || ShownHandle == 0 || handle != ShownHandle) {
        ShownHandle = handle;
        delete WorkDib;
        WorkDib = GetWorkDib();
        if (!WorkDib) {
            // Zero forces another attempt at the next tick.
            ShownHandle = 0;
            return true;
        }
        if (job_dib_handle(Shown()) != ShownHandle) return true;
    }
    if (!JobText || !Shown() || job_dib_handle(Shown()) != ShownHandle) return true;
    if (JobText != RunText) {
        // A new text: the old one goes, the new one starts at its first line.
        delete[] RunText;
        RunText = JobText;
        // An empty text leaves NextLine null, so the same tick falls through to end_job().
        NextLine = TextLength > 0 ? JobText : nullptr;
    }
    long remaining = TextLength;
    char* line = get_next_zeile(remaining);
    TextLength = static_cast<int>(remaining);
    if (line) {
        InStep = true;
        const bool ok = do_zeile(line, 1);
        InStep = false;
        // Handed over once and then cleared, so one wait request delays one step only.
        if (PendingWait) {
            ExtraWait = PendingWait;
            PendingWait = 0;
        }
        if (ok && NextLine) {
            if (TWindow* view = View(); view && TWindow::IsAlive(view)) view->Invalidate(false);
            return true;
        }
        if (ok) {
            if (TWindow* view = View(); view && TWindow::IsAlive(view)) view->Invalidate(false);
        }
    }
    end_job();
    return true;
}

void TAutoJob::CopyBNClicked() {
    TWindow* view = View();
    if (view && TWindow::IsAlive(view)) view->EvCommand(CM_BEFORE_CHANGE, nullptr, 0);
    take_over();
}

// Closing is refused while the thread is still running.
bool TAutoJob::CanClose() {
    if (!TThreadBase::CanClose()) return false;
    return GetStatus() != TThread::Running;
}
