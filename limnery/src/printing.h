// Printing: the printout of any window, the print preview and the print page.
#pragma once

#include "owl/controlb.h"
#include "owl/decframe.h"
#include "owl/layoutwi.h"
#include "owl/mdichild.h"
#include "owl/preview.h"
#include "owl/printer.h"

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

protected:
    void SetupWindow() override;

private:
    TPrintDialog::TData& Data() { return Printer->GetSetup(); }
    DECLARE_RESPONSE_TABLE(TApxPreviewWin);
};

namespace limnery {
// The first page's metrics in a client area of `client`: bound to the
// bottom edge when bound to the right it would be higher than the room.
TLayoutMetrics PreviewPageMetrics(TWindow* page, const TSize& extent, const TSize& client);
// Runs the preview of `window` modally in place of the main window, with
// the printing counter raised throughout.
void RunPrintPreview(TWindow* window);
}  // namespace limnery

// The print page.
class TDruckChild : public TMDIChild {
public:
    TDruckChild(TMDIClient& parent, const char* title = nullptr, TWindow* client = nullptr,
                bool shrinkToClient = false, TModule* module = nullptr);
};
