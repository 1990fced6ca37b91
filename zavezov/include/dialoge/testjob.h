// TTestJob: the job window that runs a whole job at once on the
// user-interface thread, with the mouse pointer hidden.
#pragma once

#include <cstdint>

#include "dialoge/jobbase.h"
#include "owl/dib.h"

class TJobDatei;

class TTestJob : public TJobBase {
public:
    TTestJob(TWindow* parent, const char* title = nullptr, TModule* module = nullptr);
    ~TTestJob() override;

    LRESULT EvCommand(uint id, HWND control, uint notification) override;
    void Hilfe() override;
    void LButtonDown(uint modifiers, TPoint& point) override;
    virtual void do_job(char* text, int length);
    void CopyBNClicked();

    TJobDatei* Datei = nullptr;

protected:
    void SetupWindow() override;
};

// The handle of a picture as the job windows remember it; 0 for none.
// Inline: the cycling step checks it for every pixel.
inline int job_dib_handle(const TDib* dib) {
    return dib ? static_cast<int>(reinterpret_cast<std::intptr_t>(dib->Handle())) : 0;
}
