// TJobDatei: the job-file panel of the job windows: a jobs menu built from
// the "Jobs" folder, a file dialog, and the "Bild fixieren" button.
#pragma once

#include "dialoge/tiplist.h"
#include "owl/menu.h"
#include "owl/window.h"

class ParamInits;
class TBtnBitmap;
class TButton;
class TCommandEnabler;
class TJobMenu;
class TStatic;

class TJobDatei : public TWindow {
public:
    TJobDatei(TWindow* parent, const char* title = nullptr, TModule* module = nullptr);
    ~TJobDatei() override;

    ParamInits* Params = nullptr;
    TWindow** PopupSlotPtr = nullptr;
    TStatic* CopyPicture = nullptr;  // bitmap 116
    TStatic* JobPicture = nullptr;   // bitmap 200
    TBtnBitmap* CopyBitmap = nullptr;
    TBtnBitmap* JobBitmap = nullptr;
    TButton* CopyButton = nullptr;  // 1004
    TButton* JobButton = nullptr;   // 1005
    TPopupMenu Popup;
    int Count = 0;
    char** TextSlot = nullptr;
    int* LengthSlot = nullptr;
    TJobMenu** Jobs = nullptr;
    TTipList Tips;

    void akt_jobs();
    char* job_laden(const char* path, int* length);
    LRESULT EvCommand(uint id, HWND control, uint notification) override;
    void JobBNClicked();
    void CopyBNClicked();
    void EnableCopy(TCommandEnabler& ce);
    void EvMouseMove(uint modifiers, TPoint& point) override;
    // The popup's commands are handled in EvCommand: its items stay enabled.
    void EvCommandEnable(TCommandEnabler& ce) override;
    bool PreProcessMsg(MSG& msg) override;

protected:
    void SetupWindow() override;

private:
    void loaded(char* text);
    DECLARE_RESPONSE_TABLE(TJobDatei);
};
