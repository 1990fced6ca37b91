// TAutoJob: runs a job one line per step of the worker thread.
#pragma once

#include "dialoge/worker.h"

class TJobDatei;

class TAutoJob : public TThreadBase {
public:
    TAutoJob(TWindow* parent, const char* title = nullptr, TModule* module = nullptr);
    ~TAutoJob() override;

    bool CanClose() override;
    LRESULT EvCommand(uint id, HWND control, uint notification) override;
    bool ClockTick() override;
    // The next line of the job text at the next-line position, or null.
    char* get_next_zeile(long& remaining);
    void CopyBNClicked();

    TJobDatei* Datei = nullptr;
    char* RunText = nullptr;  // the text the window runs; owned while it runs

protected:
    void SetupWindow() override;

private:
    bool InStep = false;
    void end_job();
    DECLARE_RESPONSE_TABLE(TAutoJob);
};
