// Printing: TPrinter runs a TPrintout through the print dialog onto a
// printer DC page by page; TPrintDC draws into a page image at the printer's
// resolution, and each finished page goes to the print service (Qt's
// printing, or a fake device for tests).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "owl/dc.h"
#include "owl/dib.h"
#include "owl/window.h"

// What a print device offers, and the set-up a document is printed with.
struct TPrintDeviceInfo {
    std::string Driver, Device, Output;
    TSize PageSize;     // printable area in device pixels, upright
    // The whole sheet and the printable area's top left on it, in device
    // pixels; an empty PaperSize: the printable area is the whole sheet.
    TSize PaperSize;
    TPoint Offset;
    int DpiX = 300, DpiY = 300;
    short Paper = 0;    // the paper of PageSize (DMPAPER_...), 0 when not known
    TSize PaperMm10;    // that paper upright, in tenths of a millimetre; empty when not known
    short Orientation = DMORIENT_PORTRAIT;
    int Copies = 1;     // made by the device
    // The pages go to the PDF file named by Output, laid out as on the
    // device's paper, rather than to the device.
    bool ToFile = false;
};
// The sheet of a device: PaperSize, or the printable area when not known.
TSize SheetSize(const TPrintDeviceInfo& device);
// The device as a set-up leaves it: another paper (another DMPAPER_ value,
// or another size of DMPAPER_USER) gives its size at the device's
// resolution with the device's margins, landscape turns the sheet
// a quarter to the left with its margins (the page's left margin is the
// upright sheet's bottom one, its top margin the sheet's left one), as a
// print queue lays a turned page onto its paper.
TPrintDeviceInfo DeviceWithSetup(const TPrintDeviceInfo& device, const DEVMODE* setup);

// The device of a machine without printers ("PDF", A4 at 300 dpi): its
// pages go to the PDF file named by Output.
TPrintDeviceInfo PdfPrintDevice();
// The PDF device's default file: the document's title (its last path part)
// + ".pdf" in the home folder.
std::string PdfFileForTitle(const char* title);

// The seam of printing: the device and where the pages go.
class TPrintService {
public:
    virtual ~TPrintService() = default;
    // The default device; false when there is none (printing is then off).
    virtual bool DefaultDevice(TPrintDeviceInfo& info) = 0;
    // The device of that name; false when there is none.
    virtual bool FindDevice(const std::string& name, TPrintDeviceInfo& info) {
        return DefaultDevice(info) && info.Device == name;
    }
    virtual bool BeginDoc(const TPrintDeviceInfo& info, const char* title) = 0;
    // One finished page at the device's resolution (24 bits).
    virtual bool Page(const TDib& page) = 0;
    virtual bool EndDoc() = 0;
    virtual void AbortDoc() {}
};
// Installs a service (null: the built-in one); returns the previous one.
TPrintService* SetPrintService(TPrintService* service);
TPrintService& GetPrintService();

// A print device over images that keeps every page: for tests.
class TFakePrintDevice : public TPrintService {
public:
    TFakePrintDevice(const TSize& pageSize, int dpiX, int dpiY, bool available = true);
    ~TFakePrintDevice() override;
    bool DefaultDevice(TPrintDeviceInfo& info) override;
    bool FindDevice(const std::string& name, TPrintDeviceInfo& info) override;
    bool BeginDoc(const TPrintDeviceInfo& info, const char* title) override;
    bool Page(const TDib& page) override;
    bool EndDoc() override;
    void AbortDoc() override { ++Aborted; }
    std::vector<std::unique_ptr<TDib>> Pages;
    std::vector<std::string> Titles;
    std::vector<TPrintDeviceInfo> Docs;  // the set-up of each document begun
    int Documents = 0, Aborted = 0;
    bool Available;
    TPrintDeviceInfo Info;                 // the default device ("Testdrucker", A4)
    std::vector<TPrintDeviceInfo> Others;  // further devices, found by name

private:
    TPrintService* Previous;
};

// A DC on a page image at a printer's resolution.
class TPrintDC : public TDC {
public:
    TPrintDC(const TSize& pageSize, int dpiX, int dpiY);
    // The page of the named device (the default one when it is not found)
    // as the set-up leaves it.
    TPrintDC(const char* driver, const char* device, const char* output, const void* devMode = nullptr);
    // The device and set-up the document is printed with.
    explicit TPrintDC(const TPrintDeviceInfo& device);
    ~TPrintDC() override;
    TSize GetPageSize() const { return PageSize; }
    int StartDoc(const char* docName, const char* output = nullptr);
    int StartPage();  // clears the page to white
    int EndPage();    // hands the page to the print service
    int EndDoc();
    int AbortDoc();
    // The page as drawn so far (24 bits).
    std::unique_ptr<TDib> GetPage() const;
    // The page shrunk (or grown) to `size`, smoothly.
    std::unique_ptr<TDib> GetPage(const TSize& size) const;

private:
    void Make(const TSize& pageSize, int dpiX, int dpiY);
    struct TImpl;
    std::unique_ptr<TImpl> Impl;
    TSize PageSize;
    TPrintDeviceInfo Info;
    bool InDoc = false;
};

class TPrintDialog {
public:
    // The printer set-up: the device's names and its device mode
    // (orientation, paper, copies), kept from dialog to dialog and used by
    // the printer DC.
    class TData {
    public:
        TData();
        uint32 Flags;
        uint32 Error = 0;  // not 0: no usable printer
        int FromPage = 1, ToPage = 1, MinPage = 1, MaxPage = 1, Copies = 1;
        const char* GetDriverName() const { return Driver.c_str(); }
        const char* GetDeviceName() const { return Device.c_str(); }
        const char* GetOutputName() const { return Output.c_str(); }
        // Null until a device is known.
        const DEVMODE* GetDevMode() const { return HasDevMode ? &DevMode : nullptr; }
        DEVMODE* GetDevMode() { return HasDevMode ? &DevMode : nullptr; }
        void SetDevMode(const DEVMODE* devMode);
        void SetDevNames(const char* driver, const char* device, const char* output);
        // Movable blocks for a print dialog (the caller frees them) ...
        HGLOBAL MakeDevModeBlock() const;
        HGLOBAL MakeDevNamesBlock() const;
        // ... and what it chose. A device other than the default one is kept
        // as the user's choice.
        void TakeBlocks(HGLOBAL devMode, HGLOBAL devNames);
        std::string Driver, Device, Output;
        DEVMODE DevMode{};
        bool HasDevMode = false;
        bool UserDevice = false;  // chosen in a dialog, not the default device
    };
};

class TPrintout {
public:
    explicit TPrintout(const char* title);
    virtual ~TPrintout();
    virtual void SetPrintParams(TPrintDC* dc, TSize pageSize);
    virtual void GetDialogInfo(int& minPage, int& maxPage, int& selFromPage, int& selToPage);
    virtual void BeginPrinting();
    virtual void BeginDocument(int startPage, int endPage, uint flags);
    virtual bool HasPage(int pageNumber);
    virtual void PrintPage(int page, TRect& rect, uint flags);
    virtual void EndDocument();
    virtual void EndPrinting();
    const char* GetTitle() const { return Title; }
    TPrintDC* GetPrintDC() { return DC; }

    char* Title;
    TPrintDC* DC = nullptr;
    TSize PageSize;
    bool Banding = false;
};

// Prints one window on one page by scaling its Paint: one screen pixel
// becomes printer dpi / screen dpi device pixels (fitted to the page when
// larger). The window on screen is not touched.
class TWindowPrintout : public TPrintout {
public:
    TWindowPrintout(const char* title, TWindow* window);
    void GetDialogInfo(int& minPage, int& maxPage, int& selFromPage, int& selToPage) override;
    void PrintPage(int page, TRect& rect, uint flags) override;
    bool Scale = true;

protected:
    TWindow* Window;
};

class TPrinter {
public:
    explicit TPrinter(TApplication* app = nullptr);
    virtual ~TPrinter();
    // The set-up, with the default device checked again.
    TPrintDialog::TData& GetSetup();
    virtual void Setup(TWindow* parent);
    // The whole job; false when cancelled or failed (failures are reported).
    virtual bool Print(TWindow* parent, TPrintout& printout, bool prompt);
    virtual void ReportError(TWindow* parent, TPrintout& printout);
    TSize GetPageSize();
    TSize GetResolution();
    const TPrintDeviceInfo& GetDevice();
    enum { NoError = 0, Aborted = -1, NoDevice = -2, PageError = -3, FileError = -4 };
    int Error = NoError;
    std::string OutputFile;  // the file the last print to file went to

protected:
    // Follows the default device unless one was chosen that still exists;
    // a device that changes gets a fresh set-up.
    void Refresh();
    // Shows the print or set-up dialog over the set-up; false when cancelled.
    bool RunDialog(TWindow* parent, uint32 flags, int selFrom, int selTo);
    TPrintDialog::TData Data;
    TPrintDeviceInfo Device;
};
