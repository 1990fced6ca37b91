/*
 * Lets the user choose a colour and shows it twice, plain in FarbWindow and as it really works in
 * EffWindow. Both displays take it from the shared Params: the panel writes the chosen colour
 * there through ColourPtr and then sends CM_COLOUR_CHOSEN, upon which the effect window paints its
 * test picture anew. CM_PARAMS_CHANGED works the other way round and brings both displays up to
 * date with settings changed elsewhere. Params must therefore be set before the panel window is
 * created.
 */
#include "dialoge/farbbase.h"

#include "dialoge/cmids.h"
#include "dialoge/workbase.h"
#include "effcolor.h"
#include "hover.h"
#include "farben/farben.h"
#include "ostrel/ostrel.h"
#include "owl/btnbitma.h"
#include "owl/button.h"
#include "owl/chooseco.h"
#include "owl/dib.h"
#include "owl/gdiobjec.h"
#include "owl/static.h"
#include "resources.h"

namespace {
// The halftone palette of the effective-colour displays; a palette display only.
TPalette* EffPalette = nullptr;

constexpr int kColourButtonId = 1007;
}  // namespace

// ---- colour display ----------------------------------------------------------------------------------
TFarbWindow::TFarbWindow(TWindow* parent, const char* title, TModule* module)
    : TWindow(parent, title, module), Tips(this, 1) {}

TFarbWindow::~TFarbWindow() { Destroy(); }

void TFarbWindow::SetupWindow() {
    TWindow::SetupWindow();
    Tips.Add(GetHandle(), TRect(0, 0, 20, 20), "Nur zum Anzeigen");
}

bool TFarbWindow::PreProcessMsg(MSG& msg) {
    // A message taken by the tips does not reach the base class.
    if (Tips.Relay(msg)) return false;
    return TWindow::PreProcessMsg(msg);
}

// ---- effective-colour display ----------------------------------------------------------------------------
const unsigned char TEffColorWindow::TestColours[4][6][3] = {
    {{255, 255, 255}, {200, 200, 200}, {150, 150, 150}, {100, 100, 100}, {50, 50, 50}, {0, 0, 0}},
    {{180, 135, 90}, {155, 155, 90}, {135, 180, 90}, {90, 155, 155}, {135, 90, 180}, {155, 90, 155}},
    {{200, 60, 30}, {200, 120, 60}, {30, 200, 60}, {60, 120, 200}, {60, 30, 200}, {120, 60, 200}},
    {{255, 0, 0}, {255, 255, 0}, {0, 255, 0}, {0, 255, 255}, {0, 0, 255}, {255, 0, 255}},
};

TEffColorWindow::TEffColorWindow(TWindow* parent, const char* title, TModule* module)
    : TWindow(parent, title, module), Tips(this, 1) {}

TEffColorWindow::~TEffColorWindow() {
    // The window goes first, so that no Paint() can come once the pictures are deleted.
    Destroy();
    delete Shown;
    delete Test;
    delete System;
}

void TEffColorWindow::SetupWindow() {
    TWindow::SetupWindow();
    {
        TScreenDC screen;
        if (screen.GetDeviceCaps(RASTERCAPS) & RC_PALETTE) {
            // One palette serves the effect windows together, so a new window replaces the one
            // made before.
            delete EffPalette;
            EffPalette = new TPalette(::CreateHalftonePalette(screen), AutoDelete);
        }
    }
    Test = true_color_dib(6, 4);
    if (Test) {
        for (int row = 0; row < 4; ++row) {
            // Stored bottom row first.
            BYTE* p = Test->GetRow(3 - row);
            for (int x = 0; x < 6; ++x) {
                // DIB pixels lie as blue, green, red, the reverse of the table: {180, 135, 90} is
                // stored as 90, 135, 180.
                p[3 * x] = TestColours[row][x][2];
                p[3 * x + 1] = TestColours[row][x][1];
                p[3 * x + 2] = TestColours[row][x][0];
            }
        }
        Shown = copy_dib(Test);
    }
    Tips.Add(GetHandle(), TRect(0, 0, 20, 20), "effektive Farbanzeige");
    // Needs Test, and Params if the settings are to show; without Params no picture results.
    Update();
}

// Builds System anew because ColourSystem may have changed since the last call. SetColor() gets
// Test as its source, so each update starts from the plain test colours and not from an earlier
// result. Without Params, Shown stays null and Paint() leaves the background.
void TEffColorWindow::Update() {
    if (!Test) return;
    delete System;
    System = make_farb_system(Params ? Params->ColourSystem : 0);
    delete Shown;
    Shown = nullptr;
    if (System && Params) {
        TColor colour(Params->Colour);
        Shown = System->SetColor(Params->ComponentMask, Params->LogicMode, &colour, Test);
    }
    Invalidate(true);
}

LRESULT TEffColorWindow::EvCommand(uint id, HWND control, uint notification) {
    if (!control && id == static_cast<uint>(CM_COLOUR_CHOSEN)) {
        Update();
        // Repaints at once instead of waiting for the next paint message.
        UpdateWindow();
        return 1;
    }
    return TWindow::EvCommand(id, control, notification);
}

void TEffColorWindow::Paint(TDC& dc, bool, TRect&) {
    // Tries once more to make a missing picture before giving up.
    if (!Shown) Update();
    if (!Shown) return;  // only the background
    const TRect client = GetClientRect();
    const TRect source(0, 0, Shown->Width(), Shown->Height());
    // Without a palette the DIB can be stretched straight onto the window. With one, it goes
    // through a bitmap matched to EffPalette and a memory DC that has the same palette selected.
    if (!EffPalette) {
        dc.SetStretchBltMode(COLORONCOLOR);
        dc.StretchDIBits(client, source, *Shown, SRCCOPY);
        return;
    }
    TBitmap bitmap(*Shown, EffPalette);
    if (!bitmap.GetHandle()) return;
    TMemoryDC memory(dc);
    memory.SelectObject(*EffPalette);
    memory.RealizePalette();
    memory.SelectObject(bitmap);
    dc.SetStretchBltMode(COLORONCOLOR);
    dc.StretchBlt(client, memory, source, SRCCOPY);
    // EffPalette outlives this DC and must not stay selected in it; the local bitmap is released
    // as well.
    memory.RestoreObjects();
}

bool TEffColorWindow::PreProcessMsg(MSG& msg) {
    if (Tips.Relay(msg)) return false;
    return TWindow::PreProcessMsg(msg);
}

// ---- chooser panel ---------------------------------------------------------------------------------------
DEFINE_RESPONSE_TABLE1(TFarbBase, TWindow)
    EV_WM_MOUSEMOVE,
    EV_BN_CLICKED(1007, FarbBNClicked),
END_RESPONSE_TABLE;

TFarbBase::TFarbBase(TWindow* parent, const char* title, TModule* module)
    : TWindow(parent, title, module), Tips(this, 1) {
    SetBkgndColor(TColor::SysMenu);
}

TFarbBase::~TFarbBase() {
    delete ColourPicture;
    delete ColourButton;
    delete FarbWindow;
    Destroy();
}

// The array is static and filled only once, so custom colours the user defines in the dialog are
// there again at the next opening. The start values are a near black and greys in steps of 16,
// from 16 at k = 1 to 240 at k = 15.
TColor* TFarbBase::CustomColours() {
    static TColor colours[16];
    static bool filled = false;
    if (!filled) {
        colours[0] = TColor(1, 1, 1);
        for (int k = 1; k < 16; ++k) colours[k] = TColor(16 * k, 16 * k, 16 * k);
        filled = true;
    }
    return colours;
}

void TFarbBase::SetupWindow() {
    TWindow::SetupWindow();
    ColourPicture = new TBtnBitmap(dialoge_module(), kColourPicture);

    // Fills Picture and ColourButton; the tip at the end needs the button's handle.
    make_hover_pair(this, kColourButtonId, *ColourPicture, Picture, ColourButton);

    // Points into Params itself, so writing through it changes the shared setting directly.
    if (Params) ColourPtr = &Params->Colour;

    FarbWindow = new (std::nothrow) TFarbWindow(this);
    if (!FarbWindow) {
        MessageBox("Farbe fehlt", "", MB_OK);
    } else {
        TRect place(0, 0, 20, 20);
        // Puts the colour display right beside the button, from x = 20 to 40; the effect display
        // follows at 40.
        place.Offset(20, 0);
        if (ColourPtr) FarbWindow->SetBkgndColor(TColor(*ColourPtr));
        FarbWindow->Create();
        FarbWindow->SetWindowPos(nullptr, place.left, place.top, place.Width(), place.Height(),
                                 SWP_NOZORDER | SWP_NOACTIVATE);
    }

    EffWindow = new TEffColorWindow(this);
    // Must precede Create(), whose SetupWindow() already calls Update() and reads Params.
    EffWindow->Params = Params;
    EffWindow->Create();
    EffWindow->SetWindowPos(nullptr, 40, 0, 20, 20, SWP_NOZORDER | SWP_NOACTIVATE);

    if (Params) Params->Changed = 1;
    Tips.Add(ColourButton->GetHandle(), TRect(0, 0, 20, 20), "Farbe wählen");
}

void TFarbBase::FarbBNClicked() {
    TChooseColorDialog::TData data;
    data.Flags = CC_RGBINIT;
    data.Color = TColor::Black;  // black always, whatever the current colour
    data.CustColors = CustomColours();
    // Cancelling leaves colour, displays and the Changed mark as they were.
    if (TChooseColorDialog(this, data).Execute() != IDOK) return;
    const TColor chosen(data.Color.Red(), data.Color.Green(), data.Color.Blue());
    // Written before the message to EffWindow, which reads the colour from Params and not from the
    // message.
    if (ColourPtr) *ColourPtr = chosen;
    if (FarbWindow) {
        FarbWindow->SetBkgndColor(chosen);
        FarbWindow->Invalidate(true);
    }
    if (EffWindow) EffWindow->EvCommand(CM_COLOUR_CHOSEN, 0, 0);
    if (Params) Params->Changed = 1;
}

// Only refreshes the displays; Changed is not set here, as the new values come from Params itself.
LRESULT TFarbBase::EvCommand(uint id, HWND control, uint notification) {
    if (!control && id == static_cast<uint>(CM_PARAMS_CHANGED)) {
        if (EffWindow) EffWindow->EvCommand(CM_COLOUR_CHOSEN, 0, 0);
        if (FarbWindow && ColourPtr) {
            FarbWindow->SetBkgndColor(TColor(*ColourPtr));
            FarbWindow->Invalidate(true);
        }
        return 1;
    }
    return TWindow::EvCommand(id, control, notification);
}

void TFarbBase::EvMouseMove(uint modifiers, TPoint& point) {
    TWindow::EvMouseMove(modifiers, point);
    // Hides the open popup first, so that moving off the button leaves none showing. Only x is
    // tested, and 0 to 19 is the button's strip.
    hide_popup_slot(PopupSlotPtr);
    if (point.x >= 0 && point.x <= 19 && ColourButton) show_hovered(PopupSlotPtr, ColourButton);
}

bool TFarbBase::PreProcessMsg(MSG& msg) {
    if (Tips.Relay(msg)) return false;
    return TWindow::PreProcessMsg(msg);
}
