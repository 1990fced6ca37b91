// TApxPrintout: a window painting itself onto the printer's pages.
#include <windows.h>

#include "printing.h"

#include "owl/dc.h"
#include "owl/gdiobjec.h"

namespace limnery {

// Turns a window's own painting into printed pages. BeginPrinting measures the window's font to
// set the page range that HasPage later checks, and PrintPage paints a single page. Both work
// between BeginPage and EndPage, which must stay paired: the first remaps the DC and gives the
// window a page-sized area, the second undoes both.
int PrintLineHeight(bool metricsRead, const TEXTMETRIC& metrics) {
    if (!metricsRead) return 10;
    const int h = static_cast<int>(metrics.tmHeight + metrics.tmExternalLeading);
    return h > 0 ? h : 10;
}

int PrintLinesPerPage(int pageHeight, int lineHeight) {
    // MulDiv rounds to the nearest line rather than down: 1050 over 16 is 65.6 and gives 66.
    const int lines = lineHeight > 0 ? ::MulDiv(pageHeight, 1, lineHeight) : 0;
    return lines > 0 ? lines : 1;
}

}  // namespace limnery

TApxPrintout::TApxPrintout(TPrinter* printer, const char* title, TWindow* window, bool scale)
    : TPrintout(title), Window(window), Scale(scale), Printer(printer) {}

void TApxPrintout::GetDialogInfo(int& minPage, int&, int& selFromPage, int&) {
    minPage = 1;
    selFromPage = 0;
}

bool TApxPrintout::HasPage(int page) {
    if (!Printer) return page == 1;
    const TPrintDialog::TData& d = Printer->GetSetup();
    return d.MinPage <= page && page <= d.MaxPage;
}

void TApxPrintout::BeginPage(TRect& r) {
    TScreenDC screen;
    const int screenX = screen.GetDeviceCaps(LOGPIXELSX), screenY = screen.GetDeviceCaps(LOGPIXELSY);
    const int printerX = DC->GetDeviceCaps(LOGPIXELSX), printerY = DC->GetDeviceCaps(LOGPIXELSY);
    r = Window->GetClientRect();
    TPoint origin(0, 0);
    Window->ClientToScreen(origin);
    r.Offset(origin.x, origin.y);
    OrgR = Window->GetWindowRect();
    if (Scale) {
        r = TRect(0, 0, r.Width(), r.Height());
        // Must come before the extent calls, which GDI ignores in the fixed mapping modes.
        PrevMode = DC->SetMapMode(MapMode);
        DC->SetViewportExt(PageSize, &OldVExt);
        // The page measured in screen pixels: 4800 printer pixels at 600 dpi become 768 on a 96
        // dpi screen.
        r.right = ::MulDiv(PageSize.cx, screenX, printerX > 0 ? printerX : screenX);
        r.bottom = ::MulDiv(PageSize.cy, screenY, printerY > 0 ? printerY : screenY);
        DC->SetWindowExt(TSize(r.Width(), r.Height()), &OldWExt);
    }
    // The window takes the page's size as its own without its widget moving.
    Window->SendMessage(WM_SETREDRAW, FALSE);
    Window->SetPrintSize(TSize(r.Width(), r.Height()));
}

void TApxPrintout::EndPage() {
    Window->ClearPrintSize();
    Window->SendMessage(WM_SETREDRAW, TRUE);
    if (Scale) {
        // Undone in reverse order, while the mapping mode still accepts extents.
        DC->SetWindowExt(OldWExt);
        DC->SetViewportExt(OldVExt);
        DC->SetMapMode(PrevMode);
    }
}

void TApxPrintout::BeginPrinting() {
    if (DC && Window && TWindow::IsAlive(Window) && Window->GetHandle()) {
        TRect r;
        BeginPage(r);
        HFONT own = Window->GetWindowFont();
        TFont arial("Arial", -12, 0, 0, 0, FW_NORMAL, DEFAULT_PITCH | FF_DONTCARE, false, false, false,
                    DEFAULT_CHARSET);
        if (own) DC->SelectObject(TFont(own));
        else DC->SelectObject(arial);
        TEXTMETRIC tm{};
        const bool read = DC->GetTextMetrics(tm);
        DC->RestoreFont();
        const int lines = limnery::PrintLinesPerPage(r.Height(), limnery::PrintLineHeight(read, tm));
        // A window that does not answer leaves the structure cleared: one page.
        MINMAXINFO info{};
        // ptMaxSize.y is taken as a count of text lines: 100 lines at 66 a page make 100 / 66 + 1
        // = 2 pages.
        Window->SendMessage(WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
        if (Printer) {
            TPrintDialog::TData& d = Printer->GetSetup();
            d.MinPage = 1;
            d.MaxPage = static_cast<int>(info.ptMaxSize.y) / lines + 1;
        }
        EndPage();
    }
    TPrintout::BeginPrinting();
}

void TApxPrintout::PrintPage(int page, TRect& band, uint) {
    if (!DC || !Window || !TWindow::IsAlive(Window) || !Window->GetHandle()) return;
    TRect r;
    BeginPage(r);
    // Paint needs the band in logical units; both conversions have to happen while the page
    // mapping is in force.
    if (Scale) DC->DPtoLP(band);
    TPrintDialog::TData* d = Printer ? &Printer->GetSetup() : nullptr;
    const int from = d ? d->FromPage : 0, to = d ? d->ToPage : 0;
    // During Paint the window can read from the shared set-up which page is wanted; the earlier
    // range is put back afterwards.
    if (d) d->FromPage = d->ToPage = page;
    Window->Paint(*DC, false, band);
    if (d) d->FromPage = from, d->ToPage = to;
    if (Scale) DC->LPtoDP(band);
    EndPage();
}
