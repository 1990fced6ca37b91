// The range-limit window: a frame in the MDI client with the dialog that
// chooses a component and its lower and upper bound; the tool windows limit
// their changes to those bounds while it is open.
#include <cstdio>

#include "app.h"
#include "dialoge/cmids.h"
#include "dialoge/farbbase.h"
#include "farben/farben.h"
#include "mdiclient.h"
#include "owl/dc.h"
#include "owl/gdiobjec.h"
#include "owl/slider.h"
#include "owl/static.h"
#include "panel.h"
#include "range.h"
#include "win32/window_controls.h"
#include "win32/window_resources.h"

namespace {

constexpr int kLowSlider = 102, kHighSlider = 103, kNumberField = 101, kLowField = 104, kHighField = 105;

// The flag lets the template be registered once, however many range windows are made. Id 1 must
// match the resource id that OpenRangeWindow gives to TRelate.
void RegisterRangeDialog() {
    static bool done = false;
    if (done) return;
    done = true;
    using win32::DialogItem;
    auto item = [](const char* cls, const char* text, int id, int x, int y, int w, int h, DWORD style) {
        DialogItem i;
        i.cls = cls, i.text = text, i.id = id, i.x = x, i.y = y, i.cx = w, i.cy = h, i.style = style;
        return i;
    };
    win32::DialogTemplate t;
    t.style = WS_CHILD | WS_VISIBLE;
    t.cx = 310, t.cy = 146;
    t.items = {
        item("BUTTON", "OK", IDOK, 48, 99, 50, 14, BS_PUSHBUTTON | WS_TABSTOP),
        item("BUTTON", "Abbruch", IDCANCEL, 138, 99, 50, 14, BS_PUSHBUTTON | WS_TABSTOP),
        item("BUTTON", "Hilfe", 9, 227, 99, 50, 14, BS_PUSHBUTTON | WS_TABSTOP),
        item("STATIC", "Bildnummer", -1, 187, 8, 41, 10, SS_LEFT),
        item("EDIT", "", kNumberField, 229, 8, 16, 10, ES_READONLY | ES_CENTER),
        item(TRACKBAR_CLASS, "", kLowSlider, 35, 42, 241, 15, TBS_AUTOTICKS | TBS_ENABLESELRANGE),
        item(TRACKBAR_CLASS, "", kHighSlider, 35, 66, 241, 13, TBS_AUTOTICKS | TBS_TOP | TBS_ENABLESELRANGE),
        item("STATIC", "von", -1, 11, 42, 22, 11, SS_LEFT),
        item("STATIC", "bis", -1, 10, 69, 23, 11, SS_LEFT),
        item("EDIT", "", kLowField, 282, 45, 22, 10, ES_READONLY | ES_CENTER),
        item("EDIT", "", kHighField, 282, 70, 22, 10, ES_READONLY | ES_CENTER),
    };
    win32::register_dialog(::GetModuleHandle(nullptr), 1, t);
}

}  // namespace

// ---- ScaleWindow ----------------------------------------------------------------------------------

DEFINE_RESPONSE_TABLE1(ScaleWindow, TWindow)
    EV_WM_LBUTTONDOWN,
END_RESPONSE_TABLE;

ScaleWindow::ScaleWindow(TWindow* parent, const char* title, TModule* module) : TWindow(parent, title, module) {}

// The scale owns both objects; either may still be null, which delete accepts.
ScaleWindow::~ScaleWindow() {
    delete Picture;
    delete Palette;
}

// A palette is made only on a device that works with one. Elsewhere Palette stays null, and Paint
// takes that as the sign to draw straight from the DIB.
void ScaleWindow::SetupWindow() {
    TWindow::SetupWindow();
    TScreenDC screen;
    if (screen.GetDeviceCaps(RASTERCAPS) & RC_PALETTE) Palette = new TPalette(::CreateHalftonePalette(screen), AutoDelete);
}

void ScaleWindow::Paint(TDC& dc, bool, TRect&) {
    if (!Picture) return;
    const TRect client = GetClientRect();
    const TRect source(0, 0, Picture->Width(), Picture->Height());
    if (!Palette) {
        dc.SetStretchBltMode(COLORONCOLOR);
        dc.StretchDIBits(client, source, *Picture);
        return;
    }
    // The palette has to be realized before the bitmap is made from the DIB, since the colours are
    // matched against what the DC has at that moment. The memory DC gets the same palette, so the
    // stretch copies between equal colour tables.
    dc.SelectObject(*Palette);
    dc.RealizePalette();
    TBitmap bitmap(dc, *Picture);  // outlives the memory DC it is selected into
    if (!bitmap.IsOK()) {
        MessageBox("Kein Bild", "Fehler", MB_OK);
        return;
    }
    TMemoryDC mem(dc);
    mem.SelectObject(*Palette);
    mem.RealizePalette();
    mem.SelectObject(bitmap);
    dc.SetStretchBltMode(COLORONCOLOR);
    dc.StretchBlt(client, mem, source);
}

void ScaleWindow::EvLButtonDown(uint, TPoint&) { MessageBox("nur zum Anzeigen", "Skala", MB_OK); }

// ---- TRelate ---------------------------------------------------------------------------------------

TRelate::TRelate(TWindow* parent, TResId resId, TModule* module) : TDialog(parent, resId, module) {
    RegisterRangeDialog();
    LowSlider = new THSlider(this, kLowSlider);
    HighSlider = new THSlider(this, kHighSlider);
    NumberField = new TStatic(this, kNumberField, 5);  // four characters: "100 "
    LowField = new TStatic(this, kLowField, 5);
    HighField = new TStatic(this, kHighField, 5);
}

TRelate::~TRelate() { Release(); }

// Runs from CanClose and again from the destructor, so every pointer is set to null once its
// object is gone. The record is left first, because it holds addresses inside this dialog. The
// test on RangeSystemPtr keeps a dialog that was never set up, or whose place another range window
// has taken, from clearing pointers that are not its own.
void TRelate::Release() {
    if (Record && Record->RangeSystemPtr == &RangeSystem) {
        Record->RangeSystemPtr = nullptr;
        Record->RangeMaskPtr = nullptr;
        Record->RangeLowPtr = nullptr;
        Record->RangeHighPtr = nullptr;
    }
    delete Scale;
    Scale = nullptr;
    delete SystemDialog;
    SystemDialog = nullptr;
    RangeSystem = nullptr;
    delete LowBar;
    LowBar = nullptr;
    delete HighBar;
    HighBar = nullptr;
}

void TRelate::SetupWindow() {
    // The record must be set before the window is created; the last lines here write into it.
    if (!Record) return;
    TDialog::SetupWindow();
    for (THSlider* s : {LowSlider, HighSlider}) {
        s->SetRange(0, 255);
        s->SetRuler(10);
    }
    LowSlider->SetPosition(0);
    HighSlider->SetPosition(255);
    LowField->SetText("0");
    HighField->SetText("255");
    char number[16];
    std::snprintf(number, sizeof number, "%d", PictureNumber);
    NumberField->SetText(number);
    Low = 0;
    High = 255;
    LowBar = new TFarbWindow(this);
    HighBar = new TFarbWindow(this);
    const TRect s = LowSlider->GetWindowRect(), d = GetWindowRect();
    // Both rectangles are in screen coordinates, so the differences give the place inside the
    // dialog. With the slider 60 right and 70 down and 400 wide, the bar spans x 68 to 447 and y
    // 84 to 92; the scale has the same size, 50 pixels higher.
    BarRect = TRect(s.left - d.left + 8, s.top - d.top + 14, s.left - d.left + 8 + s.Width() - 21, s.top - d.top + 22);
    ScaleRect = BarRect.OffsetBy(0, -50);
    for (TFarbWindow* bar : {LowBar, HighBar}) {
        bar->SetBkgndColor(TColor(128, 255, 128));
        bar->Create();
    }
    LowBar->SetWindowPos(nullptr, BarRect.left, BarRect.top, BarRect.Width(), BarRect.Height(),
                         SWP_NOZORDER | SWP_NOACTIVATE);
    HighBar->ShowWindow(SW_HIDE);
    // One component only can be limited, so the lowest set bit wins: 7 gives 1, 6 gives 2, and 4
    // or 0 gives 4.
    OwnParams.ComponentMask = ComponentMask & 1 ? 1 : ComponentMask & 2 ? 2 : 4;
    // The system dialog comes first, since it supplies the RangeSystem from which MakeScale gets
    // its strip.
    MakeSystemDialog();
    MakeScale();
    // The record receives addresses, not values: a moved slider or a new colour system shows
    // through them without another store. They hold until Release takes them back.
    Record->RangeSystemPtr = &RangeSystem;
    Record->RangeMaskPtr = &OwnParams.ComponentMask;
    Record->RangeLowPtr = &Low;
    Record->RangeHighPtr = &High;
}

// Builds the dialog for OwnParams.ColourSystem and then drops the old one. The old dialog is
// deleted only after RangeSystem has moved to the new System, so that pointer is not left on a
// deleted dialog's system.
void TRelate::MakeSystemDialog() {
    TSystemDialog* old = SystemDialog;
    auto* dialog = new TSystemDialog(this);
    dialog->Params = &OwnParams;
    dialog->PopupSlotPtr = &PopupSlot;
    dialog->ColourPanelSlot = &PanelSlot;
    dialog->Exclusive = 1;
    dialog->Create();
    RangeSystem = dialog->System;
    delete old;
    SystemDialog = dialog;
    SystemDialog->SetWindowPos(nullptr, 42, 16, 80, 20, SWP_NOZORDER);
    SystemDialog->ShowWindow(SW_SHOW);
}

void TRelate::MakeScale() {
    if (Scale) {
        Scale->Destroy();
        delete Scale;
    }
    Scale = new ScaleWindow(this);
    // The new ScaleWindow takes ownership of the strip. Without a colour system it gets none and
    // paints nothing.
    Scale->Picture = RangeSystem ? RangeSystem->ScaleDib(OwnParams.ComponentMask) : nullptr;
    Scale->Create();
    Scale->SetWindowPos(nullptr, ScaleRect.left, ScaleRect.top, ScaleRect.Width(), ScaleRect.Height(),
                        SWP_NOZORDER | SWP_NOACTIVATE);
}

// Reads both sliders afresh, so it serves a scroll, a command and a changed range alike. Low and
// High are what the record points to, and so take effect here.
void TRelate::BoundChanged() {
    Low = LowSlider->GetPosition();
    High = HighSlider->GetPosition();
    char text[16];
    std::snprintf(text, sizeof text, "%d ", Low);
    LowField->SetText(text);
    std::snprintf(text, sizeof text, "%d ", High);
    HighField->SetText(text);
    int min = 0, max = 255;
    LowSlider->GetRange(min, max);
    // Keeps the divisions below from dividing by zero. The low slider's range serves for both, as
    // the two are set alike.
    if (max <= 0) max = 1;
    const int w = BarRect.Width();
    const int xl = w * Low / max, xh = w * High / max;
    // Release has removed the bars by the time the dialog closes; then neither bars nor changed
    // flag are touched.
    if (!LowBar || !HighBar) return;
    const uint flags = SWP_NOZORDER | SWP_NOACTIVATE;
    // With a bar 379 wide and a range to 255, bounds 64 and 192 give xl 95 and xh 285: one bar,
    // 190 wide. Swapped bounds mean the range runs over the end, so LowBar covers 285 to 379 and
    // HighBar 0 to 95. Equal positions also come here and fill the whole width.
    if (xh > xl) {
        LowBar->SetWindowPos(nullptr, BarRect.left + xl, BarRect.top, xh - xl, BarRect.Height(), flags);
        HighBar->ShowWindow(SW_HIDE);
    } else {
        LowBar->SetWindowPos(nullptr, BarRect.left + xl, BarRect.top, w - xl, BarRect.Height(), flags);
        HighBar->SetWindowPos(nullptr, BarRect.left, BarRect.top, xh, BarRect.Height(), flags | SWP_SHOWWINDOW);
    }
    if (ChangedPtr) *ChangedPtr = 1;
}

void TRelate::ApplyRangeRule() {
    const bool degrees = OwnParams.ComponentMask == 1 && (OwnParams.ColourSystem == 1 || OwnParams.ColourSystem == 2);
    if (degrees) {
        LowSlider->SetRange(0, 360);
        HighSlider->SetRange(0, 360);
    } else {
        // The positions are brought in before the range shrinks. Bounds of 300 and 340 degrees
        // become 0 and 255, the full range, instead of both ending up at the top.
        if (LowSlider->GetPosition() > 250) LowSlider->SetPosition(0);
        if (HighSlider->GetPosition() > 255) HighSlider->SetPosition(255);
        LowSlider->SetRange(0, 255);
        HighSlider->SetRange(0, 255);
    }
    // The bounds applied are always the ones shown.
    BoundChanged();
}

// Code and position are not needed for the two sliders, because BoundChanged asks them itself.
void TRelate::EvHScroll(uint code, uint pos, HWND ctl) {
    if (ctl && (ctl == LowSlider->GetHandle() || ctl == HighSlider->GetHandle())) BoundChanged();
    else TDialog::EvHScroll(code, pos, ctl);
}

// A control handle marks a press of one of the dialog's buttons; a null handle marks a command
// sent by the program. The two groups are kept apart by that test, not by the id alone.
LRESULT TRelate::EvCommand(uint id, HWND hWndCtl, uint notifyCode) {
    if (id == IDOK && hWndCtl) {
        // Minimizing keeps the dialog alive, and with it the limits in the record.
        if (Parent) Parent->ShowWindow(SW_MINIMIZE);
        return 1;
    }
    if (id == IDCANCEL && hWndCtl) {
        // Posted rather than sent, so this handler returns before the frame starts to close.
        if (Parent) Parent->PostMessage(WM_CLOSE);
        return 1;
    }
    if (id == 9 && hWndCtl) {
        Help();
        return 1;
    }
    // Here the values travel the other way: Low and High, which others reach through the record,
    // are put on the sliders. BoundChanged then reads them back.
    if (!hWndCtl && id == static_cast<uint>(CM_RANGE_SET)) {
        LowSlider->SetPosition(Low);
        HighSlider->SetPosition(High);
        BoundChanged();
        return 1;
    }
    // The id is not turned into a mask here; OwnParams.ComponentMask must already hold the choice
    // when this command arrives.
    if (!hWndCtl && id >= static_cast<uint>(CM_ONLY_COMPONENT0) && id <= static_cast<uint>(CM_ONLY_COMPONENT2)) {
        if (ChangedPtr) *ChangedPtr = 1;
        MakeScale();
        ApplyRangeRule();
        return 1;
    }
    if (!hWndCtl && id >= static_cast<uint>(CM_SYSTEM_RGB) && id <= static_cast<uint>(CM_SYSTEM_GBG)) {
        // The system commands are numbered in a row, so the distance from CM_SYSTEM_RGB is the
        // system's index, 0 for RGB itself.
        OwnParams.ColourSystem = static_cast<int>(id) - CM_SYSTEM_RGB;
        MakeSystemDialog();
        MakeScale();
        ApplyRangeRule();
        return 1;
    }
    return TDialog::EvCommand(id, hWndCtl, notifyCode);
}

// The help file is looked for in the program's folder: "/opt/x/limnery" gives
// "/opt/x/Limnery.hlp". A null path or one without a slash ends in the message.
void TRelate::Help() {
    const std::string path = ProgramPath ? ProgramPath : "";
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        MessageBox("Hilfedatei nicht gefunden", "Fehler", MB_OK);
        return;
    }
    ::WinHelp(GetHandle(), (path.substr(0, slash + 1) + "Limnery.hlp").c_str(), HELP_CONTEXT, 440);
}

bool TRelate::CanClose() {
    const bool may = TDialog::CanClose();
    Release();
    return may;
}

// ---- TRelateKind ---------------------------------------------------------------------------------

TRelateKind::TRelateKind(TMDIClient& parent, const char* title, TWindow* client, bool shrinkToClient, TModule* module)
    : TMDIChild(parent, title, client ? client : new TRelate(nullptr, 1), shrinkToClient, module) {}

TRelateKind::~TRelateKind() {
    if (Panel && TWindow::IsAlive(Panel)) {
        TWindow* panel = Panel;
        // Cleared before the call, so nothing the panel does in answer finds it still set here.
        Panel = nullptr;
        panel->EvCommand(CM_RANGE_CLOSED, nullptr, 0);
    }
}

LRESULT TRelateKind::EvCommand(uint id, HWND hWndCtl, uint notifyCode) {
    if (!hWndCtl && id == static_cast<uint>(CM_OWNER_CLOSING)) {
        // The panel and its record may be gone already.
        Panel = nullptr;
        if (auto* relate = dynamic_cast<TRelate*>(GetClientWindow()); relate && TWindow::IsAlive(relate)) {
            // With Record null, Release leaves the panel's record alone, and with ChangedPtr null,
            // BoundChanged no longer writes into the panel's parameters.
            relate->Panel = nullptr;
            relate->Record = nullptr;
            relate->ChangedPtr = nullptr;
        }
        return 1;
    }
    const bool forRange = id == static_cast<uint>(CM_RANGE_SET) ||
                          (id >= static_cast<uint>(CM_SYSTEM_RGB) && id <= static_cast<uint>(CM_SYSTEM_GBG));
    if (!hWndCtl && forRange && GetClientWindow() && TWindow::IsAlive(GetClientWindow()))
        return GetClientWindow()->EvCommand(id, nullptr, notifyCode);
    return TMDIChild::EvCommand(id, hWndCtl, notifyCode);
}

// ---- the panel's range button ------------------------------------------------------------------

void TBildDialog::OpenRangeWindow() {
    // A panel has one range window at a time; a further press brings it back, also from the
    // minimized state that OK leaves.
    if (RangeWindow && TWindow::IsAlive(RangeWindow)) {
        RangeWindow->ShowWindow(SW_SHOWNORMAL);
        RangeWindow->BringWindowToTop();
        return;
    }
    TLimneryApp* app = dynamic_cast<TLimneryApp*>(GetApplication());
    if (!app || !app->Client || !Params) return;
    auto* relate = new TRelate(nullptr, 1);
    // All these fields must be filled before frame->Create, since SetupWindow reads the record,
    // mask and number.
    relate->ComponentMask = Params->ComponentMask;
    relate->PictureNumber = Params->OwnEntry ? Params->OwnEntry->Number : 0;
    relate->Panel = this;
    relate->ProgramPath = Params->ProgramPath;
    relate->Record = Record;
    relate->ChangedPtr = &Params->Changed;
    std::string caption = "Begrenzungen zu ";
    if (Params->OwnEntry) caption += std::to_string(Params->OwnEntry->Number);
    auto* frame = new TRelateKind(*app->Client, caption.c_str(), relate, true);
    RangeWindow = frame;
    frame->Create();
    frame->Panel = this;
    SetChangedFlag();
}
