// The print page: its picture, its layout window with the preview page, the
// MDI child around them and the tool strip with the gamma entries.
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "app.h"
#include "colourmanager.h"
#include "dialoge/cmids.h"
#include "farben/farben.h"
#include "mdiclient.h"
#include "owl/button.h"
#include "owl/gdiobjec.h"
#include "owl/static.h"
#include "owl/tooltip.h"
#include "owl/updown.h"
#include "printing.h"

namespace limnery {

// Composes the pictures of the open picture windows on one sheet, previews it and prints it.
// TDruckDialog is the strip that holds the zoom and creates the layout window below itself;
// TDruckLayout keeps a preview page fitted to the printer's paper. Preview and printing share one
// TApxPrintout, which has TDruckWind::Paint walk the MDI client's window list and draw each
// picture where PrintPlace puts it, gamma-corrected when the client's ColourManaged is set. The
// zoom is shared by pointer, so the strip sets that pointer before it creates the layout window.
std::vector<std::pair<int, int>> GammaPasses(int mask, int a0, int a1, int a2) {
    const int values[3] = {a0, a1, a2};
    // A value of 0 means no change, so when the selected components are all 0 there is nothing to
    // run.
    int effective = 0;
    for (int c = 0; c < 3; ++c)
        if ((mask & (1 << c)) && values[c] != 0) effective |= 1 << c;
    if (!effective) return {};
    int first = -1;
    bool same = true;
    for (int c = 0; c < 3; ++c) {
        if (!(mask & (1 << c))) continue;
        if (first < 0) first = values[c];
        else if (values[c] != first) same = false;
    }
    // Equal values need one pass over the selected bits together: mask 7 with 20, 20, 20 gives {7,
    // 20}.
    if (same) return {{mask & 7, first}};
    std::vector<std::pair<int, int>> passes;
    // Differing values get a pass each, zeros included: mask 5 with 20, 9, 0 gives {1, 20} and {4,
    // 0}, and the unselected 9 is ignored.
    for (int c = 0; c < 3; ++c)
        if (mask & (1 << c)) passes.emplace_back(1 << c, values[c]);
    return passes;
}

// Each pass works on the result of the one before and the intermediate copy is then deleted. The
// source is never deleted, and the caller owns the picture returned.
TDib* GammaCorrected(TFarbSystem* system, int mask, const int values[3], TDib* source) {
    const auto passes = GammaPasses(mask, values[0], values[1], values[2]);
    if (!system || passes.empty() || !source) return nullptr;
    TDib* current = nullptr;
    for (const auto& [bits, value] : passes) {
        TDib* next = system->gamma(bits, value, current ? current : source);
        delete current;
        current = next;
        // The previous copy is already gone here, so a failed pass leaves nothing to free.
        if (!current) return nullptr;
    }
    return current;
}

TRect PrintPlace(const TRect& window, const TPoint& origin, const ParamInits& params, const TSize& picture,
                 int zoom) {
    // Height of the strips above the picture: it moves the top down and, for a picture fitted to
    // its window, also comes off the height.
    int offset = (params.PanelFlags & 1) ? 26 : 0;
    if (params.EditMode == 4 || params.EditMode == 8) offset += 100;
    int left = window.left - origin.x, top = window.top - origin.y + offset;
    int width, height;
    if (params.ViewFlag) {
        width = window.Width();
        height = window.Height() - offset;
    } else {
        width = ShiftByZoom(picture.cx, params.ZoomShift > 0 ? params.ZoomShift : 0);
        height = ShiftByZoom(picture.cy, params.ZoomShift > 0 ? params.ZoomShift : 0);
    }
    if (width <= 0 || height <= 0) return TRect();
    // Zoom counts in tenths, 10 being full size. A fitted window from (100, 80) to (400, 380),
    // with origin (20, 30), offset 26 and zoom 5, starts at (80, 76) sized 300 by 274, and ends as
    // the rectangle (40, 38, 190, 175).
    left = left * zoom / 10, top = top * zoom / 10, width = width * zoom / 10, height = height * zoom / 10;
    return TRect(left, top, left + width, top + height);
}

PaperLayout PrintPaperLayout(const TSize& extent, const TSize& sheet, const TPoint& offset, const TSize& room) {
    PaperLayout out;
    if (extent.cx <= 0 || extent.cy <= 0 || room.cx <= 0 || room.cy <= 0) return out;
    // A sheet smaller than the area it holds is the area itself.
    const bool known = sheet.cx >= extent.cx + offset.x && sheet.cy >= extent.cy + offset.y && offset.x >= 0 &&
                       offset.y >= 0;
    // When the device gives no usable sheet, the printable area stands in for it with no margins.
    // The 64-bit type keeps the products below from overflowing.
    const long long sw = known ? sheet.cx : extent.cx, sh = known ? sheet.cy : extent.cy;
    const long long ox = known ? offset.x : 0, oy = known ? offset.y : 0;
    // The whole sheet shows, bound to the room's height or width.
    const bool byHeight = room.cx * sh > room.cy * sw;
    const long long num = byHeight ? room.cy : room.cx, den = byHeight ? sh : sw;
    // Scales printer pixels to room pixels, rounded to nearest. A 5000 by 7000 sheet in a 500 by
    // 500 room is bound by height, so 5000 becomes 357 and an offset of 100 becomes 7.
    auto scaled = [&](long long v) { return static_cast<int>((v * num + den / 2) / den); };
    out.Sheet = TRect(0, 0, byHeight ? scaled(sw) : room.cx, byHeight ? room.cy : scaled(sh));
    const int left = scaled(ox), top = scaled(oy);
    // The height from the width, so that the page keeps the area's proportions.
    const int width = std::max(1, scaled(extent.cx));
    // With an area of 4800 by 6800 on that sheet the width is 343, and the height follows as 343 *
    // 6800 / 4800, rounded to 486.
    const long long tall = (static_cast<long long>(width) * extent.cy + extent.cx / 2) / extent.cx;
    const int height = std::max(1, static_cast<int>(tall));
    // Rounding could push the page a pixel past the sheet, so its right and bottom edges are
    // capped there.
    out.Page = TRect(left, top, std::min<int>(out.Sheet.right, left + width),
                     std::min<int>(out.Sheet.bottom, top + height));
    return out;
}

TLimneryMDIClient* PrintClient() {
    TLimneryApp* app = LimneryApp();
    return app ? app->Client : nullptr;
}

void ShowProgramHelp(TWindow* owner, int context) {
    TLimneryApp* app = LimneryApp();
    const char* path = app ? app->ProgramPath : "";
    if (!std::strchr(path, '/')) {
        owner->MessageBox("Hilfedatei nicht gefunden", "Fehler", MB_OK);
        return;
    }
    ::WinHelp(owner->GetHandle(), HelpFilePath(path).c_str(), HELP_CONTEXT, static_cast<ULONG_PTR>(context));
}

}  // namespace limnery

namespace {
TLimneryMDIClient* MdiClient() { return limnery::PrintClient(); }
}  // namespace

// ---- print picture -----------------------------------------------------------------------------------

TDruckWind::TDruckWind(TWindow* parent, const char* title, TModule* module) : TWindow(parent, title, module) {
    // The window takes up no room on the screen; its picture is seen through the preview page, and
    // its size while painting comes from the printout.
    Attr.X = Attr.Y = Attr.W = Attr.H = 0;
}

// Draws in screen pixels relative to the MDI client, which the printout's mapping spreads over the
// page. Where pictures overlap, a later list entry covers an earlier one.
void TDruckWind::Paint(TDC& dc, bool, TRect&) {
    TLimneryMDIClient* client = MdiClient();
    if (!client || !client->WindowList) return;
    const TPoint origin = client->GetWindowRect().TopLeft();
    const int zoom = Zoom ? *Zoom : 10;
    // Drops surplus rows and columns when shrinking instead of combining their colours.
    dc.SetStretchBltMode(COLORONCOLOR);
    for (SWindowEntry* e = client->WindowList; e; e = e->Next) {
        if (!e->Window || !TWindow::IsAlive(e->Window) || !e->Params) continue;
        // A view fitted to its window uses the entry's own picture; otherwise the one ShownPtr
        // leads to is used, if there is such a pointer.
        TDib* source = e->Params->ViewFlag ? e->Dib : (e->ShownPtr ? *e->ShownPtr : e->Dib);
        if (!source || !source->IsOK()) continue;
        TWindow* view = e->Window->GetClientWindow();
        if (!view || !view->GetHandle()) continue;
        // A gamma pass that gives no picture leaves it uncorrected.
        std::unique_ptr<TDib> corrected(client->ColourManaged ? limnery::GammaCorrected(
                                                                    client->System, client->Settings.ComponentMask,
                                                                    client->Value, source)
                                                              : nullptr);
        TDib* drawn = corrected ? corrected.get() : source;
        const TRect place = limnery::PrintPlace(view->GetWindowRect(), origin, *e->Params, drawn->Size(), zoom);
        if (place.IsEmpty()) continue;
        dc.StretchDIBits(place, TRect(TPoint(0, 0), drawn->Size()), *drawn, SRCCOPY);
    }
}

// ---- layout window -----------------------------------------------------------------------------------

TDruckLayout::TDruckLayout(TWindow* parent, const char* title, TModule* module) : TLayoutWindow(parent, title, module) {}

TDruckLayout::~TDruckLayout() {
    // The windows go first, while the objects behind them still exist.
    Destroy();
    if (TLimneryMDIClient* client = MdiClient())
        if (client->PrintPagePreview == PreviewPage) client->PrintPagePreview = nullptr;
    delete DruckWind;
    DruckWind = nullptr;
    // The preview page was built on the DC, the extent and the printout, so it has to go before
    // them. Printer stays, because the application holds it.
    delete PreviewPage;
    PreviewPage = nullptr;
    delete PrnDC;
    delete PrintExtent;
    delete Printout;
}

void TDruckLayout::SetupWindow() {
    TLayoutWindow::SetupWindow();
    TLimneryApp* app = LimneryApp();
    // The printer object is made on first use and then shared through the application, so its
    // set-up outlives this window.
    if (app && !app->Printer) app->Printer = new TPrinter(app);
    Printer = app ? app->Printer : nullptr;
    if (!Printer) return;
    SetBkgndColor(TColor(::GetSysColor(COLOR_APPWORKSPACE)));
    Printer->GetSetup().MaxPage = 1;
    DruckWind = new TDruckWind(this);
    // The pointer is copied here once, so Zoom must already be set when this window is created.
    DruckWind->Zoom = Zoom;
    DruckWind->Create();
    Printout = new TApxPrintout(Printer, "Print Preview", DruckWind, true);
    Printout->MapMode = MM_ANISOTROPIC;
    TakePrinter();
    // From now on EvSize may refit the page; before this the sheet is not fully set up.
    FitsNow = true;
    // The parent is the tool strip, and the strip's parent is the MDI child that carries the
    // caption.
    if (TWindow* strip = GetParentO())
        if (TWindow* frame = strip->GetParentO()) frame->SetCaption("Druckseite");
}

// The sheet of the printer set up now: its device, printable area and a
// preview page for them.
void TDruckLayout::TakePrinter() {
    TPrintDialog::TData& d = Printer->GetSetup();
    // HasPage checks this limit, and a print run can have raised it in BeginPrinting; the print
    // picture is a single page.
    d.MaxPage = 1;
    auto* dc = new TPrintDC(d.GetDriverName(), d.GetDeviceName(), d.GetOutputName(), d.GetDevMode());
    auto* extent = new TSize(dc->GetDeviceCaps(HORZRES), dc->GetDeviceCaps(VERTRES));
    Sheet = TSize(dc->GetDeviceCaps(PHYSICALWIDTH), dc->GetDeviceCaps(PHYSICALHEIGHT));
    Offset = TPoint(dc->GetDeviceCaps(PHYSICALOFFSETX), dc->GetDeviceCaps(PHYSICALOFFSETY));
    TLimneryMDIClient* mdi = MdiClient();
    if (TPreviewPage* old = PreviewPage) {
        PreviewPage = nullptr;
        if (mdi && mdi->PrintPagePreview == old) mdi->PrintPagePreview = nullptr;
        // The layout must forget the child before it is destroyed, or the next Layout would work
        // with a dead window.
        RemoveChildLayoutMetrics(*old);
        old->Destroy();
        delete old;
    }
    delete PrnDC;
    delete PrintExtent;
    PrnDC = dc;
    PrintExtent = extent;
    PreviewPage = new TPreviewPage(this, *Printout, *PrnDC, *PrintExtent, 1);
    PreviewPage->SetPageNumber(1);
    const int cx = PrintExtent->cx, cy = PrintExtent->cy;
    // Shorter side as a percentage of the longer, rounded down: 4800 by 6800 gives 70.
    PageRatio = cx > cy ? cy * 100 / cx : cx * 100 / cy;
    PageMetrics = PaperMetrics(GetClientRect().Size());
    PreviewPage->Create();
    PreviewPage->UpdateWindow();
    if (mdi) mdi->PrintPagePreview = PreviewPage;
    SetChildLayoutMetrics(*PreviewPage, PageMetrics);
    // Applies the metrics just registered; setting them alone does not move the page.
    Layout();
}

void TDruckLayout::PrinterChanged() {
    // Does nothing until SetupWindow has made the printout, since TakePrinter dereferences both
    // pointers.
    if (!Printer || !Printout || !IsWindow()) return;
    TakePrinter();
    // The margins are painted by this window and not by the page, so they need a repaint of their
    // own.
    Invalidate(true);
}

void TDruckLayout::EvSize(uint sizeType, TSize& size) {
    // The whole sheet keeps showing as the window changes size.
    if (FitsNow && PreviewPage && PrintExtent && sizeType != SIZE_MINIMIZED) {
        // Worked out from the incoming size and registered before the base class handles the
        // message, because that lays the children out again.
        PageMetrics = PaperMetrics(size);
        SetChildLayoutMetrics(*PreviewPage, PageMetrics);
        Invalidate(true);
    }
    TLayoutWindow::EvSize(sizeType, size);
}

limnery::PaperLayout TDruckLayout::PaperIn(const TSize& room) const {
    if (!PrintExtent) return {};
    return limnery::PrintPaperLayout(*PrintExtent, Sheet, Offset, room);
}

limnery::PaperLayout TDruckLayout::Paper() const { return PaperIn(GetClientRect().Size()); }

// The preview page's client area is the printable area; its border lies
// just outside, in the margins.
TLayoutMetrics TDruckLayout::PaperMetrics(const TSize& room) const {
    const TRect page = PaperIn(room).Page;
    TLayoutMetrics m;
    m.SetMeasurementUnits(lmPixels);
    m.X.Set(lmLeft, lmRightOf, lmParent, lmLeft, page.left - 1);
    m.Y.Set(lmTop, lmBelow, lmParent, lmTop, page.top - 1);
    m.Width.Absolute(page.Width() + 2);
    m.Height.Absolute(page.Height() + 2);
    return m;
}

void TDruckLayout::Paint(TDC& dc, bool, TRect&) {
    const limnery::PaperLayout paper = Paper();
    // Empty until a printer has been taken and while the window has no area.
    if (paper.Sheet.IsEmpty()) return;
    TBrush margin(TColor(224, 224, 224)), edge(TColor(64, 64, 64));
    // Fills the whole sheet; the preview page is a child window lying over the printable part, so
    // only the margins remain visible.
    dc.FillRect(paper.Sheet, margin);
    dc.FrameRect(paper.Sheet, edge);
}

LRESULT TDruckLayout::EvCommand(uint id, HWND hWndCtl, uint notifyCode) {
    // Only the command without a control handle is taken, which is the form TDruckDialog::CmPrint
    // sends.
    if (id == CM_FILEPRINT && !hWndCtl) {
        CmPrint();
        return 1;
    }
    return TWindow::EvCommand(id, hWndCtl, notifyCode);
}

void TDruckLayout::CmPrint() {
    TLimneryApp* app = LimneryApp();
    if (!app || !Printer || !Printout) return;
    // Stays raised for as long as Print runs, dialog included, and every path past this line
    // lowers it again.
    ++app->PrintingCount;
    Printer->Print(DruckWind, *Printout, true);
    --app->PrintingCount;
}

// ---- the MDI child -----------------------------------------------------------------------------------

DEFINE_RESPONSE_TABLE1(TDruckChild, TMDIChild)
    EV_COMMAND_ENABLE(24340, CePreview),
END_RESPONSE_TABLE;

TDruckChild::TDruckChild(TMDIClient& parent, const char* title, TWindow* client, bool shrinkToClient, TModule* module)
    : TMDIChild(parent, title, client ? client : new TDruckDialog(nullptr, nullptr, nullptr), shrinkToClient, module) {}

// ---- the tool strip ----------------------------------------------------------------------------------

namespace {
// The strip and the gamma entries both use the up-down id; they do not clash, because the
// notification goes to each control's own parent.
constexpr int kZoomUpDown = 1005, kManager = 15, kHelp = 1002;
TStatic* MakeLabel(TWindow* parent, const char* text, int x, int y, int w, int h, DWORD style, TFont* font) {
    auto* s = new TStatic(parent, -1, text, x, y, w, h);
    // The style has to be complete before Create. A null font leaves the control's default, and
    // the caller deletes the label.
    s->Attr.Style |= style;
    s->Create();
    if (font) s->SetWindowFont(static_cast<HFONT>(font->GetHandle()), false);
    return s;
}
}  // namespace

DEFINE_RESPONSE_TABLE1(TDruckDialog, TWindow)
    EV_UDN_DELTAPOS(kZoomUpDown, ZoomChange),
END_RESPONSE_TABLE;

TDruckDialog::TDruckDialog(TWindow* parent, const char* title, TModule* module) : TWindow(parent, title, module) {
    SetBkgndColor(TColor::SysMenu);
    Tooltip = new TTooltip(this, true);
}

TDruckDialog::~TDruckDialog() {
    // The manager is a child of the MDI client, not of this strip, and keeps a pointer back to it.
    // It is therefore told and closed first, if it still lives.
    if (Manager && TWindow::IsAlive(Manager)) {
        Manager->EvCommand(CM_OWNER_CLOSING, nullptr, 0);
        Manager->Destroy();
        delete Manager;
    }
    Manager = nullptr;
    // The layout window reads this object's Zoom through a pointer, so it must not outlast the
    // strip.
    delete Layout;
    Layout = nullptr;
    delete HelpBitmap;
    delete ZoomLabel;
    delete HelpPicture;
    delete ManagerLabel;
    delete ManagerButton;
    delete HelpButton;
    delete ZoomValue;
    delete ZoomUpDown;
    for (TToolInfo*& t : Tools) {
        delete t;
        t = nullptr;
    }
    delete Tooltip;
    delete Font;
}

void TDruckDialog::SetupWindow() {
    TWindow::SetupWindow();
    Font = new TFont("Small Font", 16);
    ZoomValue = new TStatic(this, -1, "1", 1, 2, 20, 20);
    ZoomValue->Attr.Style |= SS_SUNKEN | SS_CENTER;
    // The up-down takes ZoomValue as its buddy and writes its position there, so the label object
    // must exist first.
    ZoomUpDown = new TUpDown(this, kZoomUpDown, 21, 2, 14, 20, ZoomValue);
    ZoomUpDown->Attr.Style |= UDS_SETBUDDYINT;
    ZoomLabel = MakeLabel(this, "Zoom", 21, 2, 39, 20, SS_CENTER, nullptr);
    ManagerLabel = MakeLabel(this, "Manager", 60, 2, 60, 20, SS_SUNKEN | SS_CENTER, Font);
    ManagerButton = new TButton(this, kManager, "Manager", 60, 2, 60, 20, true);
    ManagerButton->Attr.Style |= BS_CENTER;
    ManagerButton->Create();
    ManagerButton->SetWindowFont(static_cast<HFONT>(Font->GetHandle()), false);
    // Label and button share one place: the label shows at rest, and EvMouseMove brings up the
    // button while the pointer is over it.
    ManagerButton->ShowWindow(SW_HIDE);
    HelpBitmap = new TBitmap(::LoadBitmap(GetModuleHandle(nullptr), MAKEINTRESOURCE(2001)), AutoDelete);
    HelpPicture = new TStatic(this, -1, "B", 140, 2, 20, 20);
    HelpPicture->Attr.Style |= SS_BITMAP;
    HelpPicture->Create();
    HelpPicture->SetImage(static_cast<HBITMAP>(HelpBitmap->GetHandle()));
    HelpButton = new TButton(this, kHelp, "B", 140, 2, 20, 20);
    HelpButton->Attr.Style |= BS_BITMAP;
    HelpButton->Create();
    HelpButton->SetImage(static_cast<HBITMAP>(HelpBitmap->GetHandle()));
    HelpButton->ShowWindow(SW_HIDE);
    ZoomValue->Create();
    ZoomUpDown->Create();
    ZoomValue->SetWindowFont(static_cast<HFONT>(Font->GetHandle()), false);
    ZoomLabel->SetWindowFont(static_cast<HFONT>(Font->GetHandle()), false);
    Zoom = 10;
    // The range comes before the position, which the control limits to the range in force. In
    // tenths, 1 to 30 runs from a tenth of full size to three times it.
    ZoomUpDown->SetRange(1, 30);
    ZoomUpDown->SetPos(10);
    ZoomUpDown->ShowWindow(SW_HIDE);
    Layout = new TDruckLayout(this);
    // Has to be set before Create, whose SetupWindow passes the pointer on to the print picture.
    Layout->Zoom = &Zoom;
    Layout->Create();
    // The tools are made last because each needs the handle of a window that already exists.
    Tools[3] = new TToolInfo(HelpButton->GetHandle(), TRect(0, 0, 21, 22), 3, "Hilfe anfordern");
    Tools[2] = new TToolInfo(ManagerButton->GetHandle(), TRect(0, 0, 61, 22), 2, "Farbmanagement aufrufen");
    Tools[1] = new TToolInfo(ZoomUpDown->GetHandle(), TRect(0, 0, 21, 22), 1, "Zoom verändern");
    Tools[0] = new TToolInfo(GetHandle(), TRect(0, 2, 21, 22), 0, "mit Pfeiltasten Zoom verändern");
    for (int i = 3; i >= 0; --i) Tooltip->AddTool(*Tools[i]);
}

bool TDruckDialog::PreProcessMsg(MSG& msg) {
    if (msg.message == WM_MOUSEMOVE && Tooltip) Tooltip->RelayEvent(msg);
    return TWindow::PreProcessMsg(msg);
}

void TDruckDialog::EvSize(uint sizeType, TSize& size) {
    TWindow::EvSize(sizeType, size);
    // A size message can arrive before SetupWindow has created the layout window.
    if (!Layout || !Layout->GetHandle()) return;
    const TRect c = GetClientRect();
    // The strip keeps the top 26 pixels and the layout window gets the rest: a 300 by 200 client
    // leaves 300 by 174. A lower client leaves a height of 0, not a negative one.
    Layout->SetWindowPos(nullptr, 0, 26, c.Width(), std::max(0, c.Height() - 26), SWP_NOZORDER | SWP_SHOWWINDOW);
}

void TDruckDialog::EvMouseMove(uint modKeys, TPoint& point) {
    TWindow::EvMouseMove(modKeys, point);
    // While the pointer is over a shown button, the button receives the moves itself. A move
    // arriving here means the pointer has left it, so it is hidden before the new position is
    // judged.
    if (HoverButton) {
        HoverButton->ShowWindow(SW_HIDE);
        HoverButton = nullptr;
    }
    if (!ZoomUpDown) return;
    if (point.y <= 2 || point.y > 22) {
        ZoomUpDown->ShowWindow(SW_HIDE);
        return;
    }
    // These ranges must match the positions given in SetupWindow: zoom at 1 to 22, manager at 60
    // to 119, help at 140 to 159.
    if (point.x > 0 && point.x <= 22) {
        ZoomUpDown->ShowWindow(SW_SHOW);
        return;
    }
    ZoomUpDown->ShowWindow(SW_HIDE);
    if (point.x >= 60 && point.x < 120) HoverButton = ManagerButton;
    else if (point.x >= 140 && point.x < 160) HoverButton = HelpButton;
    if (HoverButton) HoverButton->ShowWindow(SW_SHOW);
}

bool TDruckDialog::ZoomChange(TNmUpDown& n) {
    // The notification comes before the control moves, so the new value is position plus step: 10
    // and 1 give 11, while 30 and 1 stay at 30.
    Zoom = std::clamp(n.iPos + n.iDelta, 1, 30);
    if (Layout) {
        Layout->Invalidate(true);
        // The page is a window of its own and is invalidated separately; its repaint reads the new
        // zoom.
        if (Layout->PreviewPage) Layout->PreviewPage->Invalidate(true);
    }
    // False lets the up-down carry out the change, which also updates the number beside it.
    return false;
}

LRESULT TDruckDialog::EvCommand(uint id, HWND hWndCtl, uint notifyCode) {
    if (id == CM_RANGE_CLOSED && !hWndCtl) {
        // Only the pointer is dropped, nothing is deleted. CmManager can then open a new manager,
        // and CmPrint turns the correction off.
        Manager = nullptr;
        return 1;
    }
    // The buttons answer their own clicks only; the menu's 15 goes on to the MDI client.
    if (hWndCtl && id == kManager && ManagerButton && hWndCtl == ManagerButton->GetHandle()) {
        CmManager();
        return 1;
    }
    if (hWndCtl && id == kHelp && HelpButton && hWndCtl == HelpButton->GetHandle()) {
        CmHelp();
        return 1;
    }
    if (id == CM_FILEPRINT && !hWndCtl) {
        CmPrint();
        return 1;
    }
    return TWindow::EvCommand(id, hWndCtl, notifyCode);
}

void TDruckDialog::CmPrint() {
    // Gamma correction applies to the print only while a manager is open. The flag must be set
    // before the layout window starts printing, as Paint reads it for each picture.
    if (TLimneryMDIClient* client = MdiClient()) client->ColourManaged = Manager ? 1 : 0;
    if (Layout) Layout->EvCommand(CM_FILEPRINT, nullptr, 1);
}

void TDruckDialog::CmManager() {
    // One manager per strip: asking again restores the existing window.
    if (Manager && TWindow::IsAlive(Manager)) {
        Manager->ShowWindow(SW_RESTORE);
        return;
    }
    TLimneryMDIClient* client = MdiClient();
    if (!client) return;
    auto* dialog = new TDruckManager(this, 3);
    dialog->Strip = this;
    Manager = new TDruckManKind(*client, "Farbmanager", dialog, true);
    // Both the dialog and its frame learn their strip before Create, so the pointers are in place
    // during their set-up.
    Manager->Strip = this;
    Manager->Create();
}

void TDruckDialog::CmHelp() { limnery::ShowProgramHelp(this, 93); }

// ---- gamma entry -------------------------------------------------------------------------------------

DEFINE_RESPONSE_TABLE1(TGammaEnter, TWindow)
    EV_UDN_DELTAPOS(kZoomUpDown, ValueChange),
END_RESPONSE_TABLE;

TGammaEnter::TGammaEnter(TWindow* parent, const char* title, TModule* module) : TWindow(parent, title, module) {
    SetBkgndColor(TColor::SysMenu);
    // Just wide enough for the controls made in SetupWindow, the last of which starts at 196 and
    // is 14 wide.
    Attr.W = 210, Attr.H = 20;
}

TGammaEnter::~TGammaEnter() {
    delete Label;
    delete GammaLabel;
    delete ValueBox;
    delete UpDown;
    delete Font;
}

void TGammaEnter::SetupWindow() {
    TWindow::SetupWindow();
    Font = new TFont("MS Sans Serif", 16);
    Label = MakeLabel(this, " ", 0, 0, 110, 20, SS_SUNKEN | SS_CENTER, Font);
    GammaLabel = MakeLabel(this, "Gamma 1.", 110, 0, 65, 20, SS_SUNKEN | SS_CENTER, Font);
    ValueBox = new TStatic(this, -1, "1", 175, 0, 20, 20);
    ValueBox->Attr.Style |= SS_SUNKEN | SS_CENTER;
    UpDown = new TUpDown(this, kZoomUpDown, 196, 0, 14, 20, ValueBox);
    UpDown->Attr.Style |= UDS_SETBUDDYINT;
    ValueBox->Create();
    UpDown->Create();
    ValueBox->SetWindowFont(static_cast<HFONT>(Font->GetHandle()), false);
    UpDown->SetRange(0, 99);
    // Value belongs to whoever made this entry and must be set before creation to show here;
    // without it the entry starts at 0.
    UpDown->SetPos(Value ? *Value : 0);
}

bool TGammaEnter::ValueChange(TNmUpDown& n) {
    // Writes straight into the owner's integer, position plus step kept within 0 to 99, so a step
    // up from 99 stays at 99. Nothing is repainted here.
    if (Value) *Value = std::clamp(n.iPos + n.iDelta, 0, 99);
    return false;
}
