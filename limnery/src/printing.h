// Printing: the printout of any window, the print preview and the print page.
#pragma once

#include "owl/controlb.h"
#include "owl/decframe.h"
#include "owl/layoutwi.h"
#include "owl/mdichild.h"
#include "owl/preview.h"
#include "owl/printer.h"

#include <string>
#include <utility>
#include <vector>

#include "dialoge/records.h"

// Prints a window by letting it paint itself into the printer DC, one page
// at a time, its screen-sized drawing mapped onto the whole page.
class TApxPrintout : public TPrintout {
public:
    TApxPrintout(TPrinter* printer, const char* title, TWindow* window, bool scale = true);

    void GetDialogInfo(int& minPage, int& maxPage, int& selFromPage, int& selToPage) override;
    void BeginPrinting() override;
    bool HasPage(int page) override;
    void PrintPage(int page, TRect& band, uint flags) override;
    // Between the two the DC maps the window's client area (screen pixels
    // when scaling) onto the page and the window reads the page's size as
    // its own, with redrawing off.
    void BeginPage(TRect& r);
    void EndPage();

    TWindow* Window;
    bool Scale;
    TPrinter* Printer;
    int MapMode = MM_ANISOTROPIC;
    int PrevMode = 0;
    TSize OldVExt;
    TSize OldWExt;
    TRect OrgR;
};

namespace limnery {
// The height of a text line from the DC's metrics; 10 when unreadable.
int PrintLineHeight(bool metricsRead, const TEXTMETRIC& metrics);
// Lines of `lineHeight` on a page `pageHeight` high; at least 1.
int PrintLinesPerPage(int pageHeight, int lineHeight);
}  // namespace limnery

// The print preview: one or two pages of a window's printout under a speed
// bar; the creator runs it modally in place of the main window.
class TApxPreviewWin : public TDecoratedFrame {
public:
    TApxPreviewWin(TWindow* parent, TPrinter* printer, TWindow* window, const char* title, TLayoutWindow* client);
    ~TApxPreviewWin() override;

    int FromPage = 1;
    int ToPage = 1;
    TWindow* CurrWindow;
    TControlBar* SpeedBar = nullptr;
    TPreviewPage* Page1 = nullptr;
    TPreviewPage* Page2 = nullptr;
    TPrinter* Printer;
    TPrintDC* PrnDC = nullptr;
    TSize* PrintExtent = nullptr;
    TApxPrintout* Printout = nullptr;
    TLayoutWindow* Client;

    void ShowPageNumbers();
    void CePrevious(TCommandEnabler& ce);
    void CeNext(TCommandEnabler& ce);
    void CeTwoPages(TCommandEnabler& ce);
    void CePrint(TCommandEnabler& ce);
    void CmPrevious();
    void CmNext();
    void CmOnePage();
    void CmTwoPages();
    void CmDone();
    void CmPrint();
    void EvClose() override;
    void EvSize(uint sizeType, TSize& size) override;

protected:
    void SetupWindow() override;

private:
    void FitPage();
    TPrintDialog::TData& Data() { return Printer->GetSetup(); }
    DECLARE_RESPONSE_TABLE(TApxPreviewWin);
};

namespace limnery {
// A page of `extent`'s proportions (`scale` percent of them) at `margin`
// from the top left of a room: bound to the bottom edge when bound to the
// right it would be higher than the room, so that the whole page shows.
TLayoutMetrics PageMetrics(TWindow* page, const TSize& extent, const TSize& room, int margin, int scale);
bool PageFillsHeight(const TSize& extent, const TSize& room, int margin, int scale);
// Runs the preview of `window` modally in place of the main window, with
// the printing counter raised throughout.
void RunPrintPreview(TWindow* window);
}  // namespace limnery

// ---- the print page ---------------------------------------------------------------------------------
class TLimneryMDIClient;
class TDruckDialog;
class TDruckManKind;
class TStatic;
class TUpDown;
class TButton;
class TTooltip;
class TToolInfo;
class TBitmap;
class TFont;
class TCheckBox;
class TSystemDialog;
struct TNmUpDown;
class TFarbSystem;

namespace limnery {
// The gamma passes of one picture: (component bits, value), in order.
std::vector<std::pair<int, int>> GammaPasses(int mask, int a0, int a1, int a2);
// Runs the passes on a copy; null when there are none or one failed.
TDib* GammaCorrected(TFarbSystem* system, int mask, const int values[3], TDib* source);
// Where the print picture draws a picture window's picture (left, top,
// width, height in page units): `window` is the rectangle of its client
// window on the screen, `origin` the MDI client's outer top-left,
// `picture` the size of the picture drawn; empty when nothing is drawn.
TRect PrintPlace(const TRect& window, const TPoint& origin, const ParamInits& params, const TSize& picture,
                 int zoom);
// The print page's preview in a layout window of `room`: the sheet of
// paper, whole, at the window's top left, and on it the printable area
// `extent` at `offset` (printer pixels on a sheet of `sheet`), in the
// printable area's own proportions; the rest of the sheet is its margins.
struct PaperLayout {
    TRect Sheet, Page;
};
PaperLayout PrintPaperLayout(const TSize& extent, const TSize& sheet, const TPoint& offset, const TSize& room);
// The application's MDI client, or null.
TLimneryMDIClient* PrintClient();
// Help topic `context` of "Limnery.hlp" in the program folder; says
// "Hilfedatei nicht gefunden" when the program path names no folder.
void ShowProgramHelp(TWindow* owner, int context);
// Writes the print settings over the first 36 bytes of an existing
// "Limnery.opt" (through a file beside it); false when nothing was written.
// `atEnd` is set when the old file could not be positioned at its start.
bool WriteLimneryOpt(const std::string& path, const SDruckSet& set, bool& atEnd);
}  // namespace limnery

// The print picture: every registered picture window's picture at its place.
class TDruckWind : public TWindow {
public:
    TDruckWind(TWindow* parent, const char* title = nullptr, TModule* module = nullptr);
    void Paint(TDC& dc, bool erase, TRect& rect) override;
    int* Zoom = nullptr;
};

// The layout window under the strip: the preview page of the print picture.
class TDruckLayout : public TLayoutWindow {
public:
    TDruckLayout(TWindow* parent, const char* title = nullptr, TModule* module = nullptr);
    ~TDruckLayout() override;
    LRESULT EvCommand(uint id, HWND hWndCtl, uint notifyCode) override;
    void EvSize(uint sizeType, TSize& size) override;
    // The sheet around the preview page, its margins shaded.
    void Paint(TDC& dc, bool erase, TRect& rect) override;
    void CmPrint();
    // Where the sheet and the printable area lie in the window now.
    limnery::PaperLayout Paper() const;
    // The printer's set-up changed (another queue, paper or orientation):
    // the page shows the new sheet at once.
    void PrinterChanged();
    TSize Sheet;    // printer pixels
    TPoint Offset;  // of the printable area on the sheet

    TPrinter* Printer = nullptr;
    TPrintDC* PrnDC = nullptr;
    TSize* PrintExtent = nullptr;
    TApxPrintout* Printout = nullptr;
    TPreviewPage* PreviewPage = nullptr;
    TDruckWind* DruckWind = nullptr;
    int PageRatio = 100;
    TLayoutMetrics PageMetrics;
    int* Zoom = nullptr;

protected:
    void SetupWindow() override;

private:
    void TakePrinter();
    limnery::PaperLayout PaperIn(const TSize& room) const;
    TLayoutMetrics PaperMetrics(const TSize& room) const;
    bool FitsNow = false;
};

// The print page ("Druckseite").
class TDruckChild : public TMDIChild {
public:
    TDruckChild(TMDIClient& parent, const char* title = nullptr, TWindow* client = nullptr,
                bool shrinkToClient = false, TModule* module = nullptr);
    void CePreview(TCommandEnabler& ce) { ce.Enable(false); }
    DECLARE_RESPONSE_TABLE(TDruckChild);
};

// The print page's tool strip: zoom, the colour manager's button and help.
class TDruckDialog : public TWindow {
public:
    TDruckDialog(TWindow* parent = nullptr, const char* title = nullptr, TModule* module = nullptr);
    ~TDruckDialog() override;
    bool PreProcessMsg(MSG& msg) override;
    LRESULT EvCommand(uint id, HWND hWndCtl, uint notifyCode) override;
    void EvSize(uint sizeType, TSize& size) override;
    void EvMouseMove(uint modKeys, TPoint& point) override;
    bool ZoomChange(TNmUpDown& n);
    void CmPrint();
    void CmManager();
    void CmHelp();

    TDruckLayout* Layout = nullptr;
    TBitmap* HelpBitmap = nullptr;
    TStatic* ZoomLabel = nullptr;
    TStatic* HelpPicture = nullptr;
    TStatic* ManagerLabel = nullptr;
    TButton* ManagerButton = nullptr;
    TButton* HelpButton = nullptr;
    TButton* HoverButton = nullptr;
    TStatic* ZoomValue = nullptr;
    TUpDown* ZoomUpDown = nullptr;
    TTooltip* Tooltip = nullptr;
    TToolInfo* Tools[4] = {};
    int Zoom = 10;
    TFont* Font = nullptr;
    TDruckManKind* Manager = nullptr;

protected:
    void SetupWindow() override;
    DECLARE_RESPONSE_TABLE(TDruckDialog);
};

// One component's gamma value: letter, "Gamma 1.", the value and an up-down.
class TGammaEnter : public TWindow {
public:
    TGammaEnter(TWindow* parent, const char* title = nullptr, TModule* module = nullptr);
    ~TGammaEnter() override;
    bool ValueChange(TNmUpDown& n);

    TStatic* Label = nullptr;
    TStatic* GammaLabel = nullptr;
    TStatic* ValueBox = nullptr;
    TUpDown* UpDown = nullptr;
    TFont* Font = nullptr;
    int* Value = nullptr;

protected:
    void SetupWindow() override;
    DECLARE_RESPONSE_TABLE(TGammaEnter);
};
