// Printer, printer DC, printouts and preview pages.
#include "owl/printer.h"

#include <QImage>

#include <algorithm>
#include <climits>
#include <cstring>

#include "../../../win32/src/gdi/dc_internal.h"
#include "owl/applicat.h"
#include "owl/preview.h"

namespace owl_print {
TPrintService& qt_print_service();
}

namespace {
TPrintService* g_service = nullptr;

char* dup(const char* s) {
    if (!s) s = "";
    std::size_t n = std::strlen(s) + 1;
    char* d = new char[n];
    std::memcpy(d, s, n);
    return d;
}

int screen_dpi(int index) {
    HDC s = ::GetDC(nullptr);
    int v = ::GetDeviceCaps(s, index);
    ::ReleaseDC(nullptr, s);
    return v > 0 ? v : 96;
}
}  // namespace

TPrintService* SetPrintService(TPrintService* service) {
    TPrintService* old = g_service;
    g_service = service;
    return old;
}

TPrintService& GetPrintService() { return g_service ? *g_service : owl_print::qt_print_service(); }

// ---- fake device -------------------------------------------------------------------------------
TFakePrintDevice::TFakePrintDevice(const TSize& pageSize, int dpiX, int dpiY, bool available) : Available(available) {
    Info.Driver = "fake";
    Info.Device = "Testdrucker";
    Info.Output = "";
    Info.PageSize = pageSize;
    Info.DpiX = dpiX;
    Info.DpiY = dpiY;
    Previous = SetPrintService(this);
}
TFakePrintDevice::~TFakePrintDevice() { SetPrintService(Previous); }
bool TFakePrintDevice::DefaultDevice(TPrintDeviceInfo& info) {
    if (!Available) return false;
    info = Info;
    return true;
}
bool TFakePrintDevice::BeginDoc(const TPrintDeviceInfo&, const char* title) {
    Titles.push_back(title ? title : "");
    return Available;
}
bool TFakePrintDevice::Page(const TDib& page) {
    Pages.push_back(std::make_unique<TDib>(page));
    return true;
}
bool TFakePrintDevice::EndDoc() {
    ++Documents;
    return true;
}

// ---- TPrintDC ----------------------------------------------------------------------------------
struct TPrintDC::TImpl {
    QImage Image;
};

TPrintDC::TPrintDC(const TSize& pageSize, int dpiX, int dpiY) { Make(pageSize, dpiX, dpiY); }

TPrintDC::TPrintDC(const char*, const char*, const char*, const void*) {
    TPrintDeviceInfo info;
    if (!GetPrintService().DefaultDevice(info)) info.PageSize = TSize(1, 1);
    Info = info;
    Make(info.PageSize, info.DpiX, info.DpiY);
}

void TPrintDC::Make(const TSize& pageSize, int dpiX, int dpiY) {
    Impl = std::make_unique<TImpl>();
    PageSize = TSize(std::max(1, static_cast<int>(pageSize.cx)), std::max(1, static_cast<int>(pageSize.cy)));
    if (Info.PageSize.cx == 0) {
        Info.PageSize = PageSize;
        Info.DpiX = dpiX;
        Info.DpiY = dpiY;
    }
    Impl->Image = QImage(PageSize.cx, PageSize.cy, QImage::Format_RGB32);
    Impl->Image.fill(Qt::white);
    win32::gdi::ImageDcOptions o;
    o.kind = win32::gdi::DcKind::printer;
    o.logpixels_x = dpiX > 0 ? dpiX : 300;
    o.logpixels_y = dpiY > 0 ? dpiY : 300;
    Handle = win32::gdi::create_image_dc(&Impl->Image, o);
    ShouldDelete = true;
    Init();
}

TPrintDC::~TPrintDC() {
    if (InDoc) AbortDoc();
    if (Handle) {
        RestoreObjects();
        ::DeleteDC(Handle);
        Handle = nullptr;
    }
}

int TPrintDC::StartDoc(const char* docName, const char*) {
    if (InDoc) return 0;
    InDoc = GetPrintService().BeginDoc(Info, docName);
    return InDoc ? 1 : -1;
}

int TPrintDC::StartPage() {
    Impl->Image.fill(Qt::white);
    return 1;
}

std::unique_ptr<TDib> TPrintDC::GetPage() const {
    const QImage& img = Impl->Image;
    auto dib = std::make_unique<TDib>(img.width(), img.height(), 24);
    for (int y = 0; y < img.height(); ++y) {
        const QRgb* src = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        BYTE* dst = dib->GetRow(img.height() - 1 - y);
        for (int x = 0; x < img.width(); ++x) {
            dst[3 * x] = static_cast<BYTE>(qBlue(src[x]));
            dst[3 * x + 1] = static_cast<BYTE>(qGreen(src[x]));
            dst[3 * x + 2] = static_cast<BYTE>(qRed(src[x]));
        }
    }
    return dib;
}

int TPrintDC::EndPage() {
    if (!InDoc) return -1;
    return GetPrintService().Page(*GetPage()) ? 1 : -1;
}

int TPrintDC::EndDoc() {
    if (!InDoc) return -1;
    InDoc = false;
    return GetPrintService().EndDoc() ? 1 : -1;
}

int TPrintDC::AbortDoc() {
    if (!InDoc) return -1;
    InDoc = false;
    GetPrintService().AbortDoc();
    return 1;
}

// ---- TPrintDialog::TData, TPrintout ---------------------------------------------------------------
TPrintDialog::TData::TData() : Flags(PD_ALLPAGES | PD_USEDEVMODECOPIES) {}

TPrintout::TPrintout(const char* title) : Title(dup(title)) {}
TPrintout::~TPrintout() { delete[] Title; }
void TPrintout::SetPrintParams(TPrintDC* dc, TSize pageSize) {
    DC = dc;
    PageSize = pageSize;
}
void TPrintout::GetDialogInfo(int& minPage, int& maxPage, int& selFromPage, int& selToPage) {
    minPage = 1;
    maxPage = 1;
    selFromPage = selToPage = 0;
}
void TPrintout::BeginPrinting() {}
void TPrintout::BeginDocument(int, int, uint) {}
bool TPrintout::HasPage(int pageNumber) { return pageNumber == 1; }
void TPrintout::PrintPage(int, TRect&, uint) {}
void TPrintout::EndDocument() {}
void TPrintout::EndPrinting() {}

TWindowPrintout::TWindowPrintout(const char* title, TWindow* window) : TPrintout(title), Window(window) {}

void TWindowPrintout::GetDialogInfo(int& minPage, int& maxPage, int& selFromPage, int& selToPage) {
    minPage = maxPage = 1;
    selFromPage = selToPage = 0;
}

void TWindowPrintout::PrintPage(int, TRect&, uint) {
    if (!DC || !Window || !TWindow::IsAlive(Window) || !Window->GetHandle()) return;
    TRect client = Window->GetClientRect();
    if (client.IsEmpty()) return;
    int w = client.Width(), h = client.Height();
    TSize ext(w, h);
    if (Scale) {
        ext = TSize(::MulDiv(w, DC->GetDeviceCaps(LOGPIXELSX), screen_dpi(LOGPIXELSX)),
                    ::MulDiv(h, DC->GetDeviceCaps(LOGPIXELSY), screen_dpi(LOGPIXELSY)));
        // Too large for the page: fitted, keeping the proportions.
        if (ext.cx > PageSize.cx || ext.cy > PageSize.cy) {
            double f = std::min(static_cast<double>(PageSize.cx) / ext.cx, static_cast<double>(PageSize.cy) / ext.cy);
            ext = TSize(std::max(1, static_cast<int>(ext.cx * f)), std::max(1, static_cast<int>(ext.cy * f)));
        }
    }
    int saved = DC->SaveDC();
    DC->SetMapMode(MM_ANISOTROPIC);
    DC->SetWindowExt(TSize(w, h));
    DC->SetViewportExt(ext);
    TRect r(0, 0, w, h);
    Window->Paint(*DC, false, r);
    DC->RestoreDC(saved);
}

// ---- TPrinter ---------------------------------------------------------------------------------------
TPrinter::TPrinter(TApplication*) { Refresh(); }
TPrinter::~TPrinter() = default;

void TPrinter::Refresh() {
    TPrintDeviceInfo info;
    if (GetPrintService().DefaultDevice(info)) {
        Device = info;
        Data.Error = 0;
        Data.Driver = info.Driver;
        Data.Device = info.Device;
        Data.Output = info.Output;
    } else {
        Device = TPrintDeviceInfo();
        Data.Error = 0x1008;  // no default printer
        Data.Driver.clear();
        Data.Device.clear();
        Data.Output.clear();
    }
}

TPrintDialog::TData& TPrinter::GetSetup() {
    Refresh();
    return Data;
}

const TPrintDeviceInfo& TPrinter::GetDevice() {
    Refresh();
    return Device;
}

TSize TPrinter::GetPageSize() { return GetDevice().PageSize; }
TSize TPrinter::GetResolution() {
    const auto& d = GetDevice();
    return TSize(d.DpiX, d.DpiY);
}

void TPrinter::Setup(TWindow* parent) {
    Refresh();
    if (Data.Error) return;
    PRINTDLG pd{};
    pd.lStructSize = sizeof pd;
    pd.hwndOwner = parent ? parent->GetHandle() : nullptr;
    pd.Flags = Data.Flags | PD_PRINTSETUP;
    ::PrintDlg(&pd);
}

bool TPrinter::Print(TWindow* parent, TPrintout& printout, bool prompt) {
    Error = NoError;
    Refresh();
    if (Data.Error) {
        Error = NoDevice;
        ReportError(parent, printout);
        return false;
    }
    int selFrom = 0, selTo = 0;
    printout.GetDialogInfo(Data.MinPage, Data.MaxPage, selFrom, selTo);
    if (prompt) {
        PRINTDLG pd{};
        pd.lStructSize = sizeof pd;
        pd.hwndOwner = parent ? parent->GetHandle() : nullptr;
        pd.Flags = Data.Flags | (selFrom == 0 && selTo == 0 ? PD_NOSELECTION : 0);
        pd.nMinPage = static_cast<WORD>(Data.MinPage);
        pd.nMaxPage = static_cast<WORD>(Data.MaxPage);
        pd.nFromPage = static_cast<WORD>(Data.FromPage);
        pd.nToPage = static_cast<WORD>(Data.ToPage);
        pd.nCopies = static_cast<WORD>(Data.Copies);
        if (!::PrintDlg(&pd)) {
            Error = Aborted;
            return false;
        }
        Data.Flags = pd.Flags;
        Data.FromPage = pd.nFromPage;
        Data.ToPage = pd.nToPage;
        Data.Copies = pd.nCopies;
    }
    TPrintDC dc(Device.PageSize, Device.DpiX, Device.DpiY);
    printout.SetPrintParams(&dc, Device.PageSize);
    printout.BeginPrinting();
    const bool range = (Data.Flags & PD_PAGENUMS) != 0;
    int from = range ? Data.FromPage : Data.MinPage;
    int to = range ? Data.ToPage : INT_MAX;
    printout.BeginDocument(from, range ? to : Data.MaxPage, 0);
    bool ok = dc.StartDoc(printout.GetTitle()) > 0;
    // A bound against printouts that never run out of pages.
    for (int page = from; ok && page <= to && page < from + 10000 && printout.HasPage(page); ++page) {
        dc.StartPage();
        TRect band(TPoint(0, 0), Device.PageSize);
        printout.PrintPage(page, band, 0);
        if (dc.EndPage() <= 0) ok = false;
    }
    printout.EndDocument();
    if (ok) ok = dc.EndDoc() > 0;
    else dc.AbortDoc();
    printout.EndPrinting();
    printout.SetPrintParams(nullptr, TSize());
    if (!ok) {
        Error = PageError;
        ReportError(parent, printout);
    }
    return ok;
}

void TPrinter::ReportError(TWindow* parent, TPrintout&) {
    const char* text = Error == NoDevice ? "Es ist kein Drucker eingerichtet." : "Beim Drucken ist ein Fehler aufgetreten.";
    ::MessageBox(parent ? parent->GetHandle() : nullptr, text, "Drucker", MB_OK | MB_ICONEXCLAMATION);
}

// ---- TPreviewPage -------------------------------------------------------------------------------------
TPreviewPage::TPreviewPage(TWindow* parent, TPrintout& printout, TPrintDC& prndc, TSize& printExtent, int pagenum)
    : TWindow(parent), Printout(printout), PrintDC(prndc), PrintExtent(printExtent), PageNum(pagenum) {
    Attr.Style = WS_CHILD | WS_VISIBLE | WS_BORDER;
    SetBkgndColor(TColor::White);
}

void TPreviewPage::SetPageNumber(int newNum) {
    PageNum = newNum;
    Invalidate();
}

void TPreviewPage::Paint(TDC& dc, bool, TRect&) {
    TRect client = GetClientRect();
    TBrush white(TColor::White);
    dc.FillRect(client, white);
    if (client.IsEmpty() || PageNum <= 0 || PrintExtent.cx <= 0 || PrintExtent.cy <= 0) return;
    // The page is drawn at a resolution near the window's, with the printer's
    // proportions: extent and dots per inch shrink by the same factor.
    double f = std::min(1.0, 2.0 * client.Width() / PrintExtent.cx);
    TSize ext(std::max(1, static_cast<int>(PrintExtent.cx * f)), std::max(1, static_cast<int>(PrintExtent.cy * f)));
    int dpiX = std::max(1, static_cast<int>(PrintDC.GetDeviceCaps(LOGPIXELSX) * f));
    int dpiY = std::max(1, static_cast<int>(PrintDC.GetDeviceCaps(LOGPIXELSY) * f));
    TPrintDC page(ext, dpiX, dpiY);
    TPrintDC* oldDC = Printout.DC;
    TSize oldSize = Printout.PageSize;
    Printout.SetPrintParams(&page, ext);
    if (Printout.HasPage(PageNum)) {
        TRect band(TPoint(0, 0), ext);
        Printout.PrintPage(PageNum, band, 0);
    }
    Printout.SetPrintParams(oldDC, oldSize);
    if (!IsAlive(this)) return;
    auto dib = page.GetPage();
    int oldMode = dc.SetStretchBltMode(COLORONCOLOR);
    dc.StretchDIBits(TRect(0, 0, client.Width(), client.Height()), TRect(0, 0, ext.cx, ext.cy), *dib, SRCCOPY);
    dc.SetStretchBltMode(oldMode);
}
