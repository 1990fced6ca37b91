/*
 * Puts a tool strip above a catalogue window and passes the strip's commands down to it. The
 * strip's buttons are created hidden over sunken labels, and mouse movement decides which one
 * shows in place of its label. The chosen seconds are kept in ShowSeconds, whose address the
 * catalogue window receives, so the strip's object must outlive that window. Show, Convert and
 * save call the catalogue window's EvCommand directly instead of sending a message.
 */
#include "catalogue_strip.h"

#include <algorithm>
#include <cstdio>

#include <windows.h>

#include "limnery_resources.h"
#include "printing.h"

namespace {

// The style bits must be set before Create, which reads Attr when it makes the window.
TStatic* MakeLabel(TWindow* parent, const char* text, int x, int w, DWORD style) {
    auto* label = new TStatic(parent, -1, text, x, 2, w, 20);
    label->Attr.Style |= style;
    label->Create();
    return label;
}

TButton* MakeHiddenButton(TWindow* parent, int id, const char* text, int x, int w, bool isDefault, DWORD style) {
    auto* button = new TButton(parent, id, text, x, 2, w, 20, isDefault);
    button->Attr.Style |= style;
    button->Create();
    button->ShowWindow(SW_HIDE);
    return button;
}

}  // namespace

DEFINE_RESPONSE_TABLE1(TInhaltDialog, TWindow)
    EV_WM_SIZE,
    EV_WM_MOUSEMOVE,
    EV_UDN_DELTAPOS(TInhaltDialog::SecondsId, SecondsChange),
    // The buttons answer their own clicks only: the menu's 15 and 16 (window
    // order) go on to the MDI client.
    EV_BN_CLICKED(TInhaltDialog::ShowId, CmShow),
    EV_BN_CLICKED(TInhaltDialog::ConvertId, CmConvert),
    EV_BN_CLICKED(TInhaltDialog::HelpId, CmHelp),
    EV_COMMAND(24334, CmSaveAs),
END_RESPONSE_TABLE;

TInhaltDialog::TInhaltDialog(TWindow* parent, const char* title, TModule* module) : TWindow(parent, title, module) {
    std::snprintf(CataloguePath, sizeof CataloguePath, "%s", title ? title : "");
    SetBkgndColor(TColor::SysMenu);
    Tooltip = new TTooltip(this, true);
}

// The catalogue window goes first because it holds a pointer to ShowSeconds. Destroy then takes
// down the window handles before the objects behind them are deleted, and the help bitmap is
// deleted after the label and button that display it.
TInhaltDialog::~TInhaltDialog() {
    if (CatalogueWindow) {
        CatalogueWindow->CloseWindow();
        delete CatalogueWindow;
        CatalogueWindow = nullptr;
    }
    Destroy();
    HoverButton = nullptr;
    delete ShowButton;
    delete ConvertButton;
    delete HelpButton;
    delete SecondsDisplay;
    delete SecondsUpDown;
    delete ShowLabel;
    delete ConvertLabel;
    delete HelpLabel;
    delete HelpBitmap;
    for (TToolInfo*& t : Tools) {
        delete t;
        t = nullptr;
    }
    delete Tooltip;
}

void TInhaltDialog::SetupWindow() {
    TWindow::SetupWindow();
    ShowLabel = MakeLabel(this, "Show", 10, 60, SS_SUNKEN | SS_CENTER);
    ShowButton = MakeHiddenButton(this, ShowId, "Show", 10, 60, true, 0);
    ConvertLabel = MakeLabel(this, "Convert", 120, 100, SS_SUNKEN | SS_CENTER);
    ConvertButton = MakeHiddenButton(this, ConvertId, "Convert", 120, 100, true, 0);

    HelpBitmap = new TBitmap(::LoadBitmap(::GetModuleHandle(nullptr), MAKEINTRESOURCE(limnery::IDB_HELP)), AutoDelete);
    HelpLabel = MakeLabel(this, "B", 300, 20, SS_BITMAP);
    HelpLabel->SetImage(HelpBitmap->GetHandle(), IMAGE_BITMAP);
    HelpButton = MakeHiddenButton(this, HelpId, "B", 300, 20, false, BS_BITMAP);
    HelpButton->SetImage(HelpBitmap->GetHandle(), IMAGE_BITMAP);

    SecondsDisplay = new TStatic(this, -1, "1", 71, 2, 30, 20);
    SecondsDisplay->Attr.Style |= SS_SUNKEN | SS_CENTER;
    // The display is passed as the buddy: with UDS_SETBUDDYINT the up-down writes its position
    // into it as text.
    SecondsUpDown = new TUpDown(this, SecondsId, 101, 2, 14, 20, SecondsDisplay);
    SecondsUpDown->Attr.Style |= UDS_SETBUDDYINT;
    SecondsDisplay->Create();
    SecondsUpDown->Create();
    ShowSeconds = StartSeconds;
    // The range comes before the position, which is held to whatever range is set. SetPos then
    // replaces the display's initial "1" with 4.
    SecondsUpDown->SetRange(MinSeconds, MaxSeconds);
    SecondsUpDown->SetPos(StartSeconds);
    SecondsUpDown->ShowWindow(SW_HIDE);

    CatalogueWindow = new TInhaltsFenster(this, CataloguePath);
    // ShowTime points into this object, so later changes by SecondsChange are visible there
    // without a further call.
    CatalogueWindow->ShowTime = &ShowSeconds;
    const TRect client = GetClientRect();
    CatalogueWindow->Attr.X = 0, CatalogueWindow->Attr.Y = StripHeight;
    CatalogueWindow->Attr.W = client.Width(), CatalogueWindow->Attr.H = std::max(0, client.Height() - StripHeight);
    CatalogueWindow->Create();
    // Create loads the pictures and can open message boxes, during which this strip may be closed.
    // Its members must not be touched if it has gone.
    if (!IsAlive(this)) return;

    // A tool's rectangle is relative to the window it names: the strip for the first two, the
    // control itself for the others.
    Tools[0] = new TToolInfo(GetHandle(), TRect(0, 0, 60, 20), 0, "Diashow starten");
    Tools[1] = new TToolInfo(GetHandle(), TRect(80, 2, 110, 22), 1, "mit Pfeiltasten Zeit setzen");
    Tools[2] = new TToolInfo(SecondsUpDown->GetHandle(), TRect(0, 0, 20, 20), 2, "Zeit setzen");
    Tools[3] = new TToolInfo(ConvertButton->GetHandle(), TRect(0, 0, 100, 20), 3,
                             "alle Bilder in ein Bildformat konvertieren");
    for (TToolInfo* t : Tools) Tooltip->AddTool(*t);
}

// The tooltip sees mouse moves here before they are dispatched. Returning false lets them continue
// to the window under the pointer, which EvMouseMove relies on.
bool TInhaltDialog::PreProcessMsg(MSG& msg) {
    if (msg.message == WM_MOUSEMOVE) {
        if (Tooltip) Tooltip->RelayEvent(msg);
        return false;
    }
    return TWindow::PreProcessMsg(msg);
}

void TInhaltDialog::EvCommandEnable(TCommandEnabler& ce) {
    TWindow::EvCommandEnable(ce);
    if (!ce.GetHandled() && IsAlive(this) && IsAlive(CatalogueWindow)) CatalogueWindow->EvCommandEnable(ce);
}

void TInhaltDialog::EvSize(uint sizeType, TSize& size) {
    TWindow::EvSize(sizeType, size);
    // A size message can arrive before SetupWindow has made the catalogue window.
    if (!CatalogueWindow || !CatalogueWindow->GetHandle()) return;
    const TRect client = GetClientRect();
    CatalogueWindow->SetWindowPos(nullptr, 0, StripHeight, client.Width(), std::max(0, client.Height() - StripHeight),
                                  SWP_NOZORDER | SWP_SHOWWINDOW);
}

// Hides the button shown by the last move, then shows the one under the pointer. At x = 65 that is
// Show, at x = 70 none.
void TInhaltDialog::EvMouseMove(uint modKeys, TPoint& point) {
    TWindow::EvMouseMove(modKeys, point);
    if (HoverButton) {
        HoverButton->ShowWindow(SW_HIDE);
        HoverButton = nullptr;
    }
    // Above and below the row the up-down keeps its state.
    if (point.y <= 2 || point.y > 22) return;
    if (SecondsUpDown) SecondsUpDown->ShowWindow(point.x > 71 && point.x <= 101 ? SW_SHOW : SW_HIDE);
    if (point.x > 10 && point.x < 70) HoverButton = ShowButton;
    else if (point.x > 120 && point.x < 220) HoverButton = ConvertButton;
    else if (point.x > 300 && point.x < 320) HoverButton = HelpButton;
    if (HoverButton) HoverButton->ShowWindow(SW_SHOW);
}

bool TInhaltDialog::SecondsChange(TNmUpDown& n) {
    // iPos is the present position and iDelta the step asked for: 4 and 1 give 5, while 600 and 1
    // stay at 600. Returning false lets the control carry out the step.
    ShowSeconds = std::clamp(n.iPos + n.iDelta, MinSeconds, MaxSeconds);
    return false;
}

void TInhaltDialog::CmShow() {
    // The null handle matters: TInhaltsFenster::EvCommand ignores calls that carry a control's
    // handle.
    if (CatalogueWindow) CatalogueWindow->EvCommand(CM_SLIDE_SHOW, nullptr, 0);
}

void TInhaltDialog::CmConvert() {
    if (CatalogueWindow) CatalogueWindow->EvCommand(CM_CONVERT_ALL, nullptr, 0);
}

// The button keeps its picture: a press does not turn it into its text.
void TInhaltDialog::CmHelp() { limnery::ShowProgramHelp(this, HelpContext); }

void TInhaltDialog::CmSaveAs() {
    // This id is not one EvCommand handles itself, so it passes to TWindow and through the
    // response table to CmSaveAs.
    if (CatalogueWindow) CatalogueWindow->EvCommand(24334, nullptr, 1);
}
