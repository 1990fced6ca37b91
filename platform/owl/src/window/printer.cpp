// Printer, printer DC, printouts and preview pages.
#include "owl/printer.h"

#include <QDir>
#include <QImage>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "../../../win32/src/gdi/dc_internal.h"
#include "owl/applicat.h"
#include "owl/preview.h"
#include "window/internal.h"

namespace owl_print {
// Prints by drawing each page into an image in memory and handing the finished bitmap to a
// replaceable print service. TPrinter keeps the chosen device and its set-up, brings both up to
// date before use, runs the dialogs and drives a TPrintout through its pages. TPrintDC owns the
// page image and passes document and page calls to the service; a document must be started before
// a page can be ended. The preview uses the same drawing path and shrinks the result to its
// window.
TPrintService& qt_print_service();
}

namespace {
// Null selects the Qt service. The pointer is not owned, so an installed service has to stay alive
// until it is replaced.
TPrintService* g_service = nullptr;

int screen_dpi(int index) {
    HDC s = ::GetDC(nullptr);
    int v = ::GetDeviceCaps(s, index);
    ::ReleaseDC(nullptr, s);
    // Falls back to 96 dpi so that callers can divide by the result.
    return v > 0 ? v : 96;
}
}  // namespace

// The return value can be passed back later to restore the former state; null stands for the
// default service.
TPrintService* SetPrintService(TPrintService* service) {
    TPrintService* old = g_service;
    g_service = service;
    return old;
}

TPrintService& GetPrintService() { return g_service ? *g_service : owl_print::qt_print_service(); }

// A device that reports no paper size is treated as one whose printable page is the whole sheet.
TSize SheetSize(const TPrintDeviceInfo& device) {
    return device.PaperSize.cx > 0 && device.PaperSize.cy > 0 ? device.PaperSize : device.PageSize;
}

// Expects a device as the service reports it, upright. The landscape step turns unconditionally,
// so applying this to its own result would turn the page twice. Paper comes before orientation
// because the turn works on the paper chosen above it.
TPrintDeviceInfo DeviceWithSetup(const TPrintDeviceInfo& device, const DEVMODE* setup) {
    TPrintDeviceInfo d = device;
    if (!setup) return d;
    const bool sized = (setup->dmFields & DM_PAPERWIDTH) && (setup->dmFields & DM_PAPERLENGTH) &&
                       setup->dmPaperWidth > 0 && setup->dmPaperLength > 0;
    const bool named = (setup->dmFields & DM_PAPERSIZE) && setup->dmPaperSize > 0;
    // A set-up that gives only measurements counts as user-defined paper.
    const short paper = named ? setup->dmPaperSize : DMPAPER_USER;
    const SIZE mm10 = win32::paper_size_tenth_mm(*setup);
    // A paper of its own size is another one when its size differs by more than a millimetre.
    const bool other = paper != device.Paper ||
                       (paper == DMPAPER_USER && (std::abs(mm10.cx - device.PaperMm10.cx) > 10 ||
                                                  std::abs(mm10.cy - device.PaperMm10.cy) > 10));
    // If the paper is the device's own, its reported pixel sizes are kept and not recomputed from
    // rounded millimetres.
    if ((named || sized) && other) {
        // The device's margins on the other paper.
        const TSize sheet = SheetSize(device);
        // Offset holds the left and top margins; right and bottom are what remains. A 2480 wide
        // sheet with a 2400 wide page at offset 40 leaves 40 on the right.
        const int right = std::max(0, static_cast<int>(sheet.cx - device.PageSize.cx - device.Offset.x));
        const int bottom = std::max(0, static_cast<int>(sheet.cy - device.PageSize.cy - device.Offset.y));
        // 254 tenths of a millimetre make an inch: 2100 at 300 dpi gives 2480 pixels.
        d.PaperSize = TSize(std::max(1, ::MulDiv(mm10.cx, d.DpiX, 254)), std::max(1, ::MulDiv(mm10.cy, d.DpiY, 254)));
        d.PageSize = TSize(std::max(1, static_cast<int>(d.PaperSize.cx - d.Offset.x - right)),
                           std::max(1, static_cast<int>(d.PaperSize.cy - d.Offset.y - bottom)));
        d.Paper = paper;
        d.PaperMm10 = TSize(mm10.cx, mm10.cy);
    }
    if ((setup->dmFields & DM_ORIENTATION) && setup->dmOrientation == DMORIENT_LANDSCAPE) {
        // The sheet turned with its margins.
        d.Orientation = DMORIENT_LANDSCAPE;
        // Taken before the sizes are swapped, which is why the new page width below starts from
        // sheet.cy and the height from sheet.cx. The resolutions change places too, since they
        // belong to the sheet's axes.
        const TSize sheet = SheetSize(d);
        const RECT m = win32::landscape_margins(
            RECT{d.Offset.x, d.Offset.y, std::max<LONG>(0, sheet.cx - d.PageSize.cx - d.Offset.x),
                 std::max<LONG>(0, sheet.cy - d.PageSize.cy - d.Offset.y)});
        std::swap(d.DpiX, d.DpiY);
        // An unreported paper size stays unreported, and SheetSize goes on using the page, which
        // is turned below.
        if (d.PaperSize.cx > 0) d.PaperSize = TSize(d.PaperSize.cy, d.PaperSize.cx);
        d.Offset = TPoint(m.left, m.top);
        d.PageSize = TSize(std::max(1, static_cast<int>(sheet.cy - m.left - m.right)),
                           std::max(1, static_cast<int>(sheet.cx - m.top - m.bottom)));
    }
    if ((setup->dmFields & DM_COPIES) && setup->dmCopies > 0) d.Copies = setup->dmCopies;
    return d;
}

TPrintDeviceInfo PdfPrintDevice() {
    TPrintDeviceInfo d;
    d.Driver = "pdf";
    d.Device = win32::kPdfDevice;
    d.DpiX = d.DpiY = 300;
    d.Paper = DMPAPER_A4;
    const SIZE mm10 = win32::paper_size_tenth_mm(DMPAPER_A4);
    d.PaperMm10 = TSize(mm10.cx, mm10.cy);
    // A4 at 300 dpi comes out as 2480 by 3508 pixels.
    d.PageSize = TSize(::MulDiv(mm10.cx, d.DpiX, 254), ::MulDiv(mm10.cy, d.DpiY, 254));
    d.PaperSize = d.PageSize;  // no margins
    return d;
}

std::string PdfFileForTitle(const char* title) {
    std::string name = title ? title : "";
    // A title that is a path names the file after its last part.
    if (std::size_t slash = name.find_last_of('/'); slash != std::string::npos) name.erase(0, slash + 1);
    // Also reached by a title ending in a slash. "docs/plan" gives plan.pdf in the home directory,
    // "docs/" gives Dokument.pdf. An extension in the title is kept, so "plan.txt" becomes
    // plan.txt.pdf.
    if (name.empty()) name = "Dokument";
    std::string home = QDir::homePath().toStdString();
    if (home.empty() || home.back() != '/') home += '/';
    return home + name + ".pdf";
}

// ---- fake device -------------------------------------------------------------------------------
TFakePrintDevice::TFakePrintDevice(const TSize& pageSize, int dpiX, int dpiY, bool available) : Available(available) {
    Info.Driver = "fake";
    Info.Device = "Testdrucker";
    Info.Output = "";
    Info.PageSize = pageSize;
    Info.Paper = DMPAPER_A4;
    Info.PaperMm10 = TSize(2100, 2970);
    Info.DpiX = dpiX;
    Info.DpiY = dpiY;
    // The fake is the active service for as long as it exists. The destructor restores the one
    // found here, so nested fakes must be destroyed in reverse order.
    Previous = SetPrintService(this);
}
TFakePrintDevice::~TFakePrintDevice() { SetPrintService(Previous); }
bool TFakePrintDevice::DefaultDevice(TPrintDeviceInfo& info) {
    if (!Available) return false;
    info = Info;
    return true;
}
bool TFakePrintDevice::FindDevice(const std::string& name, TPrintDeviceInfo& info) {
    if (!Available) return false;
    // The main device is matched before the additional ones, so it wins if names are equal.
    if (name == Info.Device) {
        info = Info;
        return true;
    }
    for (const auto& d : Others)
        if (d.Device == name) {
            info = d;
            return true;
        }
    return false;
}
bool TFakePrintDevice::BeginDoc(const TPrintDeviceInfo& info, const char* title) {
    // Title and device are recorded even if the document is then refused, so Docs counts attempts
    // while Documents counts finished ones.
    Titles.push_back(title ? title : "");
    Docs.push_back(info);
    return Available;
}
bool TFakePrintDevice::Page(const TDib& page) {
    // A copy is kept, because the page passed by EndPage is a temporary.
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

TPrintDC::TPrintDC(const char*, const char* device, const char* output, const void* devMode) {
    TPrintDeviceInfo info;
    TPrintService& service = GetPrintService();
    // The named device is tried first, then the default. With neither, a page of 1 by 1 keeps the
    // object usable for drawing calls.
    if (!(device && *device && service.FindDevice(device, info)) && !service.DefaultDevice(info))
        info.PageSize = TSize(1, 1);
    // An output given by the caller replaces the one the device reported.
    if (output && *output) info.Output = output;
    Info = DeviceWithSetup(info, static_cast<const DEVMODE*>(devMode));
    Make(Info.PageSize, Info.DpiX, Info.DpiY);
}

TPrintDC::TPrintDC(const TPrintDeviceInfo& device) : Info(device) { Make(device.PageSize, device.DpiX, device.DpiY); }

void TPrintDC::Make(const TSize& pageSize, int dpiX, int dpiY) {
    Impl = std::make_unique<TImpl>();
    // At least one pixel each way, since a QImage with an empty size has no memory to paint on.
    PageSize = TSize(std::max(1, static_cast<int>(pageSize.cx)), std::max(1, static_cast<int>(pageSize.cy)));
    // The constructor that takes only a size leaves Info without a page; filling it here lets
    // BeginDoc pass on matching figures.
    if (Info.PageSize.cx == 0) {
        Info.PageSize = PageSize;
        Info.DpiX = dpiX;
        Info.DpiY = dpiY;
    }
    // GetPage reads the rows as QRgb values, which relies on this 32-bit format.
    Impl->Image = QImage(PageSize.cx, PageSize.cy, QImage::Format_RGB32);
    Impl->Image.fill(Qt::white);
    win32::gdi::ImageDcOptions o;
    o.kind = win32::gdi::DcKind::printer;
    o.logpixels_x = dpiX > 0 ? dpiX : 300;
    o.logpixels_y = dpiY > 0 ? dpiY : 300;
    // The sheet and where the page lies on it, when the page is the device's own.
    if (Info.PageSize == PageSize) {
        const TSize sheet = SheetSize(Info);
        // The sheet is reported no smaller than the page, even if the device's figures disagree.
        o.physical_width = std::max(static_cast<int>(sheet.cx), static_cast<int>(PageSize.cx));
        o.physical_height = std::max(static_cast<int>(sheet.cy), static_cast<int>(PageSize.cy));
        o.physical_offset_x = Info.Offset.x;
        o.physical_offset_y = Info.Offset.y;
    }
    Handle = win32::gdi::create_image_dc(&Impl->Image, o);
    ShouldDelete = true;
    Init();
}

TPrintDC::~TPrintDC() {
    // A document still open is cancelled, so leaving early does not keep a job pending in the
    // service.
    if (InDoc) AbortDoc();
    // The DC goes first, while the image it paints on still exists; members are destroyed after
    // this body. Clearing the handle leaves nothing to delete a second time.
    if (Handle) {
        RestoreObjects();
        ::DeleteDC(Handle);
        Handle = nullptr;
    }
}

// Gives 1 on success, 0 if a document is already open and -1 if the service refuses, so callers
// have to test for a value above 0.
int TPrintDC::StartDoc(const char* docName, const char*) {
    if (InDoc) return 0;
    InDoc = GetPrintService().BeginDoc(Info, docName);
    return InDoc ? 1 : -1;
}

int TPrintDC::StartPage() {
    // One image serves all pages, so without this the previous page would show through.
    Impl->Image.fill(Qt::white);
    return 1;
}

std::unique_ptr<TDib> TPrintDC::GetPage() const { return GetPage(PageSize); }

std::unique_ptr<TDib> TPrintDC::GetPage(const TSize& size) const {
    // At the page's own size the image is used as it is; any other size is scaled smoothly,
    // without keeping proportions.
    const QImage img = size == PageSize ? Impl->Image
                                        : Impl->Image.scaled(std::max(1, static_cast<int>(size.cx)),
                                                             std::max(1, static_cast<int>(size.cy)),
                                                             Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const int width = img.width(), height = img.height();
    auto dib = std::make_unique<TDib>(width, height, 24);
    for (int y = 0; y < height; ++y) {
        const QRgb* src = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        // DIB rows run from bottom to top: in an image 100 high, row 0 goes to row 99.
        BYTE* dst = dib->GetRow(height - 1 - y);
        for (int x = 0; x < width; ++x) {
            // A 24-bit DIB stores its bytes in the order blue, green, red.
            dst[3 * x] = static_cast<BYTE>(qBlue(src[x]));
            dst[3 * x + 1] = static_cast<BYTE>(qGreen(src[x]));
            dst[3 * x + 2] = static_cast<BYTE>(qRed(src[x]));
        }
    }
    return dib;
}

int TPrintDC::EndPage() {
    if (!InDoc) return -1;
    // This is where the drawing leaves the DC; until now it existed only in the image.
    return GetPrintService().Page(*GetPage()) ? 1 : -1;
}

int TPrintDC::EndDoc() {
    if (!InDoc) return -1;
    // Cleared before the service is asked, so a failing EndDoc is not followed by an abort from
    // the destructor.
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

void TPrintDialog::TData::SetDevMode(const DEVMODE* devMode) {
    HasDevMode = devMode != nullptr;
    DevMode = devMode ? *devMode : DEVMODE{};
}

void TPrintDialog::TData::SetDevNames(const char* driver, const char* device, const char* output) {
    Driver = driver ? driver : "";
    Device = device ? device : "";
    Output = output ? output : "";
}

// The caller has to free the block. Null means there is no set-up to pass on.
HGLOBAL TPrintDialog::TData::MakeDevModeBlock() const {
    if (!HasDevMode) return nullptr;
    HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE, sizeof(DEVMODE));
    if (void* p = g ? GlobalLock(g) : nullptr) {
        std::memcpy(p, &DevMode, sizeof DevMode);
        GlobalUnlock(g);
    }
    return g;
}

HGLOBAL TPrintDialog::TData::MakeDevNamesBlock() const {
    if (Device.empty()) return nullptr;
    // The three names follow the offsets, each ended by a NUL.
    const std::size_t size = sizeof(DEVNAMES) + Driver.size() + Device.size() + Output.size() + 3;
    // The offsets in DEVNAMES are 16 bits wide, so a larger block could not be addressed.
    if (size > 0xFFFF) return nullptr;
    HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
    char* p = g ? static_cast<char*>(GlobalLock(g)) : nullptr;
    if (!p) return g;
    DEVNAMES dn{};
    std::size_t at = sizeof(DEVNAMES);
    auto put = [&](const std::string& text, WORD& offset) {
        // DEVNAMES takes 8 bytes, so a driver "pdf" lands at offset 8 and, with its NUL, puts the
        // device name at 12.
        offset = static_cast<WORD>(at);
        std::memcpy(p + at, text.c_str(), text.size() + 1);
        at += text.size() + 1;
    };
    put(Driver, dn.wDriverOffset);
    put(Device, dn.wDeviceOffset);
    put(Output, dn.wOutputOffset);
    // Marks whether the names are those of the default printer; TakeBlocks turns the flag back
    // into UserDevice.
    dn.wDefault = UserDevice ? 0 : DN_DEFAULTPRN;
    // The header is written last, because the offsets are known only once the names are placed.
    std::memcpy(p, &dn, sizeof dn);
    GlobalUnlock(g);
    return g;
}

void TPrintDialog::TData::TakeBlocks(HGLOBAL devMode, HGLOBAL devNames) {
    // Blocks come from the dialog: every offset and length is checked.
    if (devNames && GlobalSize(devNames) >= sizeof(DEVNAMES)) {
        const std::size_t size = GlobalSize(devNames);
        if (const char* p = static_cast<const char*>(GlobalLock(devNames))) {
            DEVNAMES dn;
            std::memcpy(&dn, p, sizeof dn);
            auto text = [&](WORD offset) {
                // An offset must lie behind the header and inside the block, else the name is
                // empty. strnlen keeps a name without a NUL from being read past the end.
                if (offset < sizeof(DEVNAMES) || offset >= size) return std::string();
                return std::string(p + offset, strnlen(p + offset, size - offset));
            };
            std::string device = text(dn.wDeviceOffset);
            // Without a device name the stored names and UserDevice stay as they were.
            if (!device.empty()) {
                SetDevNames(text(dn.wDriverOffset).c_str(), device.c_str(), text(dn.wOutputOffset).c_str());
                UserDevice = !(dn.wDefault & DN_DEFAULTPRN);
            }
            GlobalUnlock(devNames);
        }
    }
    // A block too small for a whole DEVMODE is ignored, and the earlier set-up remains.
    if (devMode && GlobalSize(devMode) >= sizeof(DEVMODE)) {
        if (const void* p = GlobalLock(devMode)) {
            DEVMODE dm;
            std::memcpy(&dm, p, sizeof dm);
            // A name beyond its field is cut.
            dm.dmDeviceName[sizeof dm.dmDeviceName - 1] = 0;
            SetDevMode(&dm);
            GlobalUnlock(devMode);
        }
    }
}

TPrintout::TPrintout(const char* title) : Title(owl_internal::dup_text(title ? title : "")) {}
TPrintout::~TPrintout() { delete[] Title; }
// Only stores the values. Print calls this again with null before its local DC is destroyed.
void TPrintout::SetPrintParams(TPrintDC* dc, TSize pageSize) {
    DC = dc;
    PageSize = pageSize;
}
void TPrintout::GetDialogInfo(int& minPage, int& maxPage, int& selFromPage, int& selToPage) {
    minPage = 1;
    maxPage = 1;
    // Two zeros mean there is no selection; RunDialog translates them into PD_NOSELECTION.
    selFromPage = selToPage = 0;
}
void TPrintout::BeginPrinting() {}
void TPrintout::BeginDocument(int, int, uint) {}
// Print stops at the first page for which this is false, so a printout of several pages has to
// override it.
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
    // Keeps the window's physical size: 960 pixels at 96 dpi become 3000 at 300 dpi. On a page
    // 1500 wide the factor 0.5 then applies to both directions. Without Scale one window pixel is
    // one printer pixel.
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
    // The mapping lets Paint keep drawing in window coordinates. The mode must be set first, since
    // extents are ignored in a fixed mode such as MM_TEXT.
    DC->SetMapMode(MM_ANISOTROPIC);
    DC->SetWindowExt(TSize(w, h));
    DC->SetViewportExt(ext);
    TRect r(0, 0, w, h);
    Window->Paint(*DC, false, r);
    DC->RestoreDC(saved);
}

// ---- TPrinter ---------------------------------------------------------------------------------------
namespace {
// A fresh set-up for a device: upright, its own paper, one copy.
DEVMODE default_setup(const TPrintDeviceInfo& d) {
    DEVMODE dm{};
    // The structure starts zeroed and the last byte is not copied to, so a long name is cut but
    // still terminated.
    std::memcpy(dm.dmDeviceName, d.Device.c_str(), std::min(d.Device.size(), sizeof dm.dmDeviceName - 1));
    dm.dmSpecVersion = DM_SPECVERSION;
    dm.dmSize = sizeof dm;
    const bool sized = d.PaperMm10.cx > 0 && d.PaperMm10.cy > 0;
    // dmFields states which members count; DeviceWithSetup ignores a member whose bit is missing.
    dm.dmFields = DM_ORIENTATION | DM_COPIES | (d.Paper > 0 ? DM_PAPERSIZE : 0) |
                  (sized ? DM_PAPERWIDTH | DM_PAPERLENGTH : 0);
    dm.dmOrientation = DMORIENT_PORTRAIT;
    dm.dmPaperSize = d.Paper > 0 ? d.Paper : 0;
    if (sized) {
        // The fields are 16-bit, so long paper is limited to 32767 tenths of a millimetre.
        dm.dmPaperWidth = static_cast<short>(std::min<LONG>(d.PaperMm10.cx, 0x7FFF));
        dm.dmPaperLength = static_cast<short>(std::min<LONG>(d.PaperMm10.cy, 0x7FFF));
    }
    dm.dmCopies = 1;
    dm.dmPrintQuality = static_cast<short>(d.DpiX);
    dm.dmYResolution = static_cast<short>(d.DpiY);
    return dm;
}
}  // namespace

TPrinter::TPrinter(TApplication*) { Refresh(); }
TPrinter::~TPrinter() = default;

void TPrinter::Refresh() {
    TPrintService& service = GetPrintService();
    TPrintDeviceInfo info;
    // A device the user picked is looked up again by name each time; if it is gone, the default
    // printer takes over below.
    if (Data.UserDevice && !Data.Device.empty() && service.FindDevice(Data.Device, info)) {
        // The device chosen stays with its set-up.
    } else if (service.DefaultDevice(info)) {
        // Compared before SetDevNames overwrites the stored name; the output is saved for the same
        // reason.
        const bool same = info.Device == Data.Device && Data.HasDevMode;
        const std::string output = Data.Output;
        Data.UserDevice = false;
        Data.SetDevNames(info.Driver.c_str(), info.Device.c_str(), info.Output.c_str());
        // The PDF device and a print to file keep the file the print dialog named.
        if (same && (win32::is_pdf_printer(info.Device) || (Data.Flags & PD_PRINTTOFILE))) Data.Output = output;
        // The same default printer keeps its paper and orientation, while a new one starts from a
        // fresh set-up.
        if (!same) {
            const DEVMODE dm = default_setup(info);
            Data.SetDevMode(&dm);
        }
    } else {
        Device = TPrintDeviceInfo();
        Data.Error = 0x1008;  // no default printer
        Data.UserDevice = false;
        Data.SetDevNames("", "", "");
        // Without a set-up, a printer that appears later counts as new and gets default values.
        Data.SetDevMode(nullptr);
        return;
    }
    Data.Error = 0;
    Device = info;
}

TPrintDialog::TData& TPrinter::GetSetup() {
    Refresh();
    return Data;
}

const TPrintDeviceInfo& TPrinter::GetDevice() {
    Refresh();
    return Device;
}

TSize TPrinter::GetPageSize() {
    Refresh();
    // The page with the set-up's paper and orientation applied, unlike GetDevice, which returns
    // the device as reported.
    return DeviceWithSetup(Device, Data.GetDevMode()).PageSize;
}
TSize TPrinter::GetResolution() {
    Refresh();
    const TPrintDeviceInfo d = DeviceWithSetup(Device, Data.GetDevMode());
    return TSize(d.DpiX, d.DpiY);
}

bool TPrinter::RunDialog(TWindow* parent, uint32 flags, int selFrom, int selTo) {
    PRINTDLG pd{};
    pd.lStructSize = sizeof pd;
    pd.hwndOwner = parent ? parent->GetHandle() : nullptr;
    pd.Flags = flags | (selFrom == 0 && selTo == 0 ? PD_NOSELECTION : 0);
    pd.nMinPage = static_cast<WORD>(Data.MinPage);
    pd.nMaxPage = static_cast<WORD>(Data.MaxPage);
    pd.nFromPage = static_cast<WORD>(Data.FromPage);
    pd.nToPage = static_cast<WORD>(Data.ToPage);
    pd.nCopies = static_cast<WORD>(Data.Copies);
    // The dialog may replace both blocks, so whatever handles the structure holds afterwards are
    // the ones freed below, after OK and cancel alike.
    pd.hDevMode = Data.MakeDevModeBlock();
    pd.hDevNames = Data.MakeDevNamesBlock();
    const bool ok = ::PrintDlg(&pd) != FALSE;
    if (ok) {
        Data.TakeBlocks(pd.hDevMode, pd.hDevNames);
        // The set-up dialog changes only device and set-up; page range, copies and output flags
        // are taken from the print dialog alone.
        if (!(flags & PD_PRINTSETUP)) {
            Data.Flags = (Data.Flags & ~(PD_SELECTION | PD_PAGENUMS | PD_COLLATE | PD_PRINTTOFILE)) |
                         (pd.Flags & (PD_SELECTION | PD_PAGENUMS | PD_COLLATE | PD_PRINTTOFILE));
            Data.FromPage = pd.nFromPage;
            Data.ToPage = pd.nToPage;
            Data.Copies = std::max<int>(1, pd.nCopies);
        }
    }
    if (pd.hDC) ::DeleteDC(pd.hDC);
    if (pd.hDevMode) GlobalFree(pd.hDevMode);
    if (pd.hDevNames) GlobalFree(pd.hDevNames);
    // The choice may name a device that is gone by now.
    if (ok) Refresh();
    return ok;
}

void TPrinter::Setup(TWindow* parent) {
    Refresh();
    if (Data.Error) return;
    // Range and selection do not belong to a set-up, and no DC is wanted back.
    RunDialog(parent, (Data.Flags & ~(PD_SELECTION | PD_PAGENUMS | PD_RETURNDC | PD_RETURNIC)) | PD_PRINTSETUP, 0, 0);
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
    // Each document starts from its own file name on the PDF device, and
    // from the device itself on any other.
    if (win32::is_pdf_printer(Data.Device)) {
        Data.Output = PdfFileForTitle(printout.GetTitle());
    } else if (Data.Flags & PD_PRINTTOFILE) {
        // Printing to file holds for one job only, so the choice made for the last document is
        // undone here.
        Data.Flags &= ~PD_PRINTTOFILE;
        Data.Output = Device.Output;
    }
    // A cancelled dialog sets Aborted but shows no message.
    if (prompt && !RunDialog(parent, Data.Flags & ~(PD_PRINTSETUP | PD_RETURNDC | PD_RETURNIC), selFrom, selTo)) {
        Error = Aborted;
        return false;
    }
    // RunDialog refreshes after OK, so the device can have disappeared since the first test.
    if (Data.Error) {
        Error = NoDevice;
        ReportError(parent, printout);
        return false;
    }
    // Starts from the unmodified device, as DeviceWithSetup requires; the DC takes the result
    // without applying the set-up again.
    TPrintDeviceInfo device = DeviceWithSetup(Device, Data.GetDevMode());
    // The PDF device and a print to file write the file the dialog named.
    device.ToFile = win32::is_pdf_printer(device.Device) || (Data.Flags & PD_PRINTTOFILE);
    if (device.ToFile) {
        device.Output = Data.Output.empty() ? PdfFileForTitle(printout.GetTitle()) : Data.Output;
        // Kept for ReportError, which names the file if writing fails.
        OutputFile = device.Output;
    }
    TPrintDC dc(device);
    printout.SetPrintParams(&dc, device.PageSize);
    printout.BeginPrinting();
    const bool range = (Data.Flags & PD_PAGENUMS) != 0;
    int from = range ? Data.FromPage : Data.MinPage;
    // Without a page range there is no upper limit, and HasPage decides where the document ends.
    int to = range ? Data.ToPage : INT_MAX;
    // EndDocument is called even if StartDoc fails, so a printout can rely on the two calls coming
    // in pairs.
    printout.BeginDocument(from, range ? to : Data.MaxPage, 0);
    bool ok = dc.StartDoc(printout.GetTitle()) > 0;
    // Copies the device does not make are printed here, each a whole run of
    // the pages. A bound against printouts that never run out of pages.
    const int copies = prompt && !(Data.Flags & PD_USEDEVMODECOPIES) ? std::max(1, Data.Copies) : 1;
    // Three copies of a two-page document go out as 1, 2, 1, 2, 1, 2. A failed page ends both
    // loops.
    for (int copy = 0; ok && copy < copies; ++copy)
        for (int page = from; ok && page <= to && page < from + 10000 && printout.HasPage(page); ++page) {
            dc.StartPage();
            TRect band(TPoint(0, 0), device.PageSize);
            printout.PrintPage(page, band, 0);
            if (dc.EndPage() <= 0) ok = false;
        }
    printout.EndDocument();
    if (ok) ok = dc.EndDoc() > 0;
    else dc.AbortDoc();
    printout.EndPrinting();
    // The DC is local to this function, so the printout must let go of it before returning.
    printout.SetPrintParams(nullptr, TSize());
    if (!ok) {
        Error = device.ToFile ? FileError : PageError;
        ReportError(parent, printout);
    }
    return ok;
}

void TPrinter::ReportError(TWindow* parent, TPrintout&) {
    std::string text = Error == NoDevice    ? "Es ist kein Drucker eingerichtet."
                       : Error == FileError ? "Die Datei \"" + OutputFile + "\" kann nicht geschrieben werden."
                                            : "Beim Drucken ist ein Fehler aufgetreten.";
    ::MessageBox(parent ? parent->GetHandle() : nullptr, text.c_str(), "Drucker", MB_OK | MB_ICONEXCLAMATION);
}

// ---- TPreviewPage -------------------------------------------------------------------------------------
TPreviewPage::TPreviewPage(TWindow* parent, TPrintout& printout, TPrintDC& prndc, TSize& printExtent, int pagenum)
    : TWindow(parent), Printout(printout), PrintDC(prndc), PrintExtent(printExtent), PageNum(pagenum) {
    Attr.Style = WS_CHILD | WS_VISIBLE | WS_BORDER;
    SetBkgndColor(TColor::White);
}

void TPreviewPage::SetPageNumber(int newNum) {
    // Only the number changes here; the page is drawn by the next Paint.
    PageNum = newNum;
    Invalidate();
}

void TPreviewPage::Paint(TDC& dc, bool, TRect&) {
    TRect client = GetClientRect();
    TBrush white(TColor::White);
    dc.FillRect(client, white);
    // A page number of 0 or less, or an empty extent, leaves the window plain white.
    if (client.IsEmpty() || PageNum <= 0 || PrintExtent.cx <= 0 || PrintExtent.cy <= 0) return;
    // The page is drawn as the printer DC draws it, at the printer's own
    // resolution, so that fonts and line breaks come out as on paper; then
    // it is shrunk to the window.
    const int dpiX = std::max(1, PrintDC.GetDeviceCaps(LOGPIXELSX));
    const int dpiY = std::max(1, PrintDC.GetDeviceCaps(LOGPIXELSY));
    TPrintDC page(PrintExtent, dpiX, dpiY);
    // The printout is shared with the caller, so its DC and page size are saved and put back after
    // drawing.
    TPrintDC* oldDC = Printout.DC;
    TSize oldSize = Printout.PageSize;
    Printout.SetPrintParams(&page, PrintExtent);
    if (Printout.HasPage(PageNum)) {
        TRect band(TPoint(0, 0), PrintExtent);
        Printout.PrintPage(PageNum, band, 0);
    }
    Printout.SetPrintParams(oldDC, oldSize);
    // The printout's own code may have destroyed this window. The printout is restored before this
    // test, as that needs to happen in either case.
    if (!IsAlive(this)) return;
    // Scaling happens here, smoothly, so the bitmap already has the window's size and the stretch
    // below is one to one.
    auto dib = page.GetPage(client.Size());
    int oldMode = dc.SetStretchBltMode(COLORONCOLOR);
    dc.StretchDIBits(TRect(0, 0, client.Width(), client.Height()), TRect(0, 0, dib->Width(), dib->Height()), *dib,
                     SRCCOPY);
    dc.SetStretchBltMode(oldMode);
}
