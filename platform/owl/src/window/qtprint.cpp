// The built-in print service: the system's printers through Qt, or a PDF
// file laid out as the device's paper; the PDF device when the machine has
// no printer.
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrintEngine>
#include <QPrinter>
#include <QPrinterInfo>

#include <memory>
#include <vector>

#include "owl/printer.h"
#include "win32/print_paper.h"

namespace owl_print {
namespace {

class QtPrintService : public TPrintService {
public:
    bool DefaultDevice(TPrintDeviceInfo& info) override {
        if (Describe(QPrinterInfo::printerInfo(QString::fromStdString(win32::default_printer_name())), info))
            return true;
        return Pdf(info);
    }
    bool FindDevice(const std::string& name, TPrintDeviceInfo& info) override {
        if (Describe(QPrinterInfo::printerInfo(QString::fromStdString(name)), info)) return true;
        return win32::is_pdf_printer(name) && Pdf(info);
    }
    // The whole sheet at the device's resolution, so that page pixels are
    // the device's pixels; each page lands at the printable area's offset.
    bool BeginDoc(const TPrintDeviceInfo& info, const char* title) override {
        win32::ensure_application();  // QPrinter needs it
        const bool file = info.ToFile || (win32::is_pdf_printer(info.Device) && info.Driver == "pdf");
        if (file) {
            Printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
            Printer->setOutputFormat(QPrinter::PdfFormat);
            Printer->setOutputFileName(QString::fromStdString(info.Output.empty() ? PdfFileForTitle(title) : info.Output));
        } else {
            // A queue that is gone prints nothing.
            QPrinterInfo pi = QPrinterInfo::printerInfo(QString::fromStdString(info.Device));
            if (pi.isNull()) return false;
            Printer = std::make_unique<QPrinter>(pi, QPrinter::HighResolution);
        }
        Printer->setResolution(info.DpiX > 0 ? info.DpiX : 300);
        // The paper by the queue's own name for it.
        const QPageSize size = win32::qt_page_size(info.Paper, SIZE{info.PaperMm10.cx, info.PaperMm10.cy});
        Printer->setPageSize(file ? size : win32::queue_page_size(QPrinterInfo::printerInfo(QString::fromStdString(info.Device)).supportedPageSizes(), size));
        Printer->setPageOrientation(info.Orientation == DMORIENT_LANDSCAPE ? QPageLayout::Landscape
                                                                         : QPageLayout::Portrait);
        if (!file) NameThePaper();
        Printer->setFullPage(true);
        Printer->setCopyCount(info.Copies > 0 ? info.Copies : 1);
        Printer->setDocName(QString::fromUtf8(title ? title : ""));
        Offset = QPoint(info.Offset.x, info.Offset.y);
        First = true;
        Painter = std::make_unique<QPainter>();
        return Painter->begin(Printer.get());
    }
    bool Page(const TDib& page) override {
        if (!Painter || !Painter->isActive()) return false;
        if (!First && !Printer->newPage()) return false;
        First = false;
        const int width = page.Width(), height = page.Height();
        QImage img(width, height, QImage::Format_RGB32);
        for (int y = 0; y < height; ++y) {
            const BYTE* src = page.GetRow(height - 1 - y);
            QRgb* dst = reinterpret_cast<QRgb*>(img.scanLine(y));
            for (int x = 0; x < width; ++x) dst[x] = qRgb(src[3 * x + 2], src[3 * x + 1], src[3 * x]);
        }
        Painter->drawImage(Offset, img);
        return true;
    }
    bool EndDoc() override {
        bool ok = Painter && Painter->end();
        Painter.reset();
        Printer.reset();
        return ok;
    }
    void AbortDoc() override {
        if (Printer) Printer->abort();
        if (Painter && Painter->isActive()) Painter->end();
        Painter.reset();
        Printer.reset();
    }

private:
    // The job names its paper under each option a queue reads it from: the
    // engine sends it as "media" alone, and a queue with a default of its
    // own for "PageSize" or "PageRegion" (its administrator's, or added for
    // the user) would have the page printed on that paper instead.
    void NameThePaper() {
        // The engine's property for further options of the job, as name and
        // value pairs.
        const auto jobOptions = static_cast<QPrintEngine::PrintEnginePropertyKey>(0xfe00);
        const QString key = Printer->pageLayout().pageSize().key();
        Printer->printEngine()->setProperty(jobOptions, QStringList{QStringLiteral("PageSize"), key,
                                                                    QStringLiteral("PageRegion"), key});
    }
    // The PDF device stands in only where the machine has no printer.
    static bool Pdf(TPrintDeviceInfo& info) {
        if (!QPrinterInfo::availablePrinters().isEmpty()) return false;
        info = PdfPrintDevice();
        return true;
    }
    // The device's own resolution and paper, and the printable area its
    // driver reports on that paper.
    static bool Describe(const QPrinterInfo& pi, TPrintDeviceInfo& info) {
        if (pi.isNull()) return false;
        win32::ensure_application();
        QPrinter p(pi, QPrinter::HighResolution);
        const QList<int> res = pi.supportedResolutions();
        p.setResolution(win32::print_resolution(std::vector<int>(res.begin(), res.end())));
        p.setPageOrientation(QPageLayout::Portrait);
        // The queue's own paper: a printer starts on the locale's.
        p.setPageSize(pi.defaultPageSize());
        // Margins below the device's least are raised to them.
        p.setPageMargins(QMarginsF(0, 0, 0, 0));
        const QPageLayout layout = p.pageLayout();
        const QRect sheet = layout.fullRectPixels(p.resolution());
        const QRect r = layout.paintRectPixels(p.resolution());
        info.Driver = "qt";
        info.Device = pi.printerName().toStdString();
        info.Output.clear();
        info.PageSize = TSize(r.width(), r.height());
        info.PaperSize = TSize(sheet.width(), sheet.height());
        info.Offset = TPoint(r.x(), r.y());
        info.DpiX = info.DpiY = p.resolution();
        const win32::PaperForm paper = win32::paper_of(layout.pageSize());
        info.Paper = paper.paper;
        info.PaperMm10 = TSize(paper.size.cx, paper.size.cy);
        info.Orientation = DMORIENT_PORTRAIT;
        info.Copies = 1;
        info.ToFile = false;
        return r.width() > 0 && r.height() > 0;
    }
    std::unique_ptr<QPrinter> Printer;
    std::unique_ptr<QPainter> Painter;
    QPoint Offset;
    bool First = true;
};

}  // namespace

TPrintService& qt_print_service() {
    static QtPrintService service;
    return service;
}

}  // namespace owl_print
