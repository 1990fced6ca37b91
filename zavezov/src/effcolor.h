// The effective-colour display of the colour chooser: a 6 x 4 test picture as
// the current colour, component mask, logic mode and colour system paint it.
#pragma once

#include "dialoge/records.h"
#include "dialoge/tiplist.h"
#include "owl/window.h"

// Private to the library: not exported.
class __attribute__((visibility("hidden"))) TEffColorWindow : public TWindow {
public:
    TEffColorWindow(TWindow* parent, const char* title = nullptr, TModule* module = nullptr);
    ~TEffColorWindow() override;

    TDib* Shown = nullptr;        // owned: the test picture as the settings paint it
    TDib* Test = nullptr;         // owned: 6 x 4
    ParamInits* Params = nullptr;
    TTipList Tips;
    TFarbSystem* System = nullptr;  // owned; made anew at every update

    bool PreProcessMsg(MSG& msg) override;
    LRESULT EvCommand(uint id, HWND control, uint notification) override;
    void Paint(TDC& dc, bool erase, TRect& rect) override;
    void Update();

    // The test picture, rows from the top, (r, g, b).
    static const unsigned char TestColours[4][6][3];

protected:
    void SetupWindow() override;
};
