/*
 * Runs a job text line by line on a picture and lets the user break it off. The child Datei gets
 * the addresses of the text and its length; on CM_JOB_LOADED, EvCommand renews the work copy if
 * needed and calls do_job. The text belongs to this window until do_job takes it over and deletes
 * it.
 */
#include "dialoge/testjob.h"

#include <cstdlib>

#include "dialoge/cmids.h"
#include "dialoge/jobdatei.h"
#include "dialoge/jobtext.h"
#include "ostrel/ostrel.h"
#include "owl/dib.h"
#include "owl/gadget.h"
#include "win32/window.h"

TTestJob::TTestJob(TWindow* parent, const char* title, TModule* module) : TJobBase(parent, title, module) {}

TTestJob::~TTestJob() = default;

void TTestJob::SetupWindow() {
    TJobBase::SetupWindow();
    WorkDib = nullptr;
    Datei = new TJobDatei(this);
    Datei->Params = Params;
    Datei->PopupSlotPtr = PopupSlotPtr;
    // A text put into this slot must come from new[], since it is released with delete[].
    Datei->TextSlot = &JobText;
    Datei->LengthSlot = &TextLength;
    Datei->Create();
    Datei->SetWindowPos(nullptr, 0, 0, 40, 20, SWP_NOZORDER);
    ShownHandle = 0;
}

void TTestJob::Hilfe() { limnery_help(this, Params ? Params->ProgramPath : nullptr, 907); }

void TTestJob::LButtonDown(uint, TPoint&) {}

LRESULT TTestJob::EvCommand(uint id, HWND control, uint notification) {
    if (control || id != static_cast<uint>(CM_JOB_LOADED)) {
        if (!control && id == 1004) {
            CopyBNClicked();
            return 1;
        }
        return TJobBase::EvCommand(id, control, notification);
    }
    const int handle = job_dib_handle(Shown());
    // The work copy is kept between jobs and made anew only when it is missing or the shown
    // picture's handle has changed.
    if (!WorkDib || ShownHandle == 0 || handle != ShownHandle) {
        ShownHandle = handle;
        delete WorkDib;
        WorkDib = GetWorkDib();
    }
    if (!JobText) return 1;
    // Texts of up to 4 characters are dropped without running; 5 is the shortest that runs.
    if (TextLength <= 4) {
        delete[] JobText;
        JobText = nullptr;
        TextLength = 0;
        return 1;
    }
    if (Stop) {
        ::ShowCursor(TRUE);
        delete[] JobText;
        JobText = nullptr;
        TextLength = 0;
    } else {
        ++Depth;
        do_job(JobText, TextLength);
        --Depth;
    }
    // Stop is cleared only once the outermost run has ended, so it still holds for jobs nested
    // inside.
    if (Depth <= 0) Stop = 0;
    return 1;
}

void TTestJob::do_job(char* text, int length) {
    POINT reference{};
    ::GetCursorPos(&reference);
    ::ShowCursor(FALSE);
    auto status = [&](const char* s) {
        if (Params && Params->StatusText) Params->StatusText->SetText(s);
    };
    int number = 0;
    bool abandoned = false;
    // ShowCursor counts, so one call may not be enough. From -1 this returns 0.
    auto show_cursor = [] {
        int shown = 0;
        do shown = ::ShowCursor(TRUE);
        while (shown < 0);
        return shown;
    };
    // Ends the job as its question's "Ja" does.
    auto abandon = [&](int shown) {
        EndDC();
        // Hiding as often as the count says brings it back to 0, so the cursor stays visible.
        for (int i = 0; i < shown; ++i) ::ShowCursor(FALSE);
        status("Job wurde beendet");
        abandoned = true;
        return false;
    };
    job_split_all(text, length, [&](char* line) {
        // A close or "Beenden" that came meanwhile ends the job; it is then taken as usual.
        if (win32::close_requested(HWindow, CM_EXIT)) return abandon(show_cursor());
        POINT now{};
        ::GetCursorPos(&now);
        if (std::abs(now.x - reference.x) > 20 || std::abs(now.y - reference.y) > 20) {
            const int shown = show_cursor();
            const int answer = MessageBox("Die Maus wurde deutlich bewegt!\n \nWollen Sie den Job abbrechen?",
                                          "Job-Meldung", MB_YESNO | MB_ICONSTOP);
            if (answer == IDYES || win32::close_requested(HWindow, CM_EXIT)) return abandon(shown);
            // One call more than in abandon: a count of 0 goes back to -1, hidden again.
            for (int i = 0; i <= shown; ++i) ::ShowCursor(FALSE);
            // Measuring starts again from here, so the same movement is not asked about twice.
            reference = now;
        }
        return do_zeile(line, ++number);
    });
    if (!abandoned) {
        ::ShowCursor(TRUE);
        EndDC();
        status("Job beendet");
    }
    delete[] text;
    // A line of the job may have led to another text being loaded; that one is left alone.
    if (JobText == text) JobText = nullptr;
    TextLength = 0;
}

void TTestJob::CopyBNClicked() {
    TWindow* view = View();
    if (view && TWindow::IsAlive(view)) view->EvCommand(CM_BEFORE_CHANGE, nullptr, 0);
    const bool whole = Params && (Params->ViewFlag || Params->ZoomShift < 0);
    if (whole && !WorkDib) {
        MessageBox("Kein Bild zum Übertragen da", "", MB_OK);
        return;
    }
    take_over();
    // The picture has just been changed, so the work copy is taken afresh.
    if (whole) {
        delete WorkDib;
        WorkDib = GetWorkDib();
    }
}
