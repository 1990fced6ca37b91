// TApxPreviewWin: the print preview with its speed bar, and the modal run
// of it in place of the main window.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app.h"
#include "owl/buttonga.h"
#include "owl/textgadg.h"
#include "printing.h"
#include "win32/window_resources.h"

namespace {

constexpr int CM_PREVIEW_PREVIOUS = 24500, CM_PREVIEW_NEXT = 24501, CM_PREVIEW_ONE_PAGE = 24502,
              CM_PREVIEW_TWO_PAGES = 24503, ID_PREVIEW_PAGES = 24504, CM_PREVIEW_DONE = 24505;
constexpr int IDI_PREVIEW = 1001;

// A 20 x 20 glyph (or a 32 x 32 icon) drawn from filled rectangles and
// points, written as XPM.
class Glyph {
public:
    // Each string is one line of pixels and each character the key of a colour in the table that
    // Register writes.
    explicit Glyph(int size = 20, char background = 'g') : Size(size), Rows(size, std::string(size, background)) {}
    // Points outside the square are dropped, so shapes may reach over the edge. The return value
    // lets calls be chained, later shapes covering earlier ones.
    Glyph& Fill(int x0, int y0, int x1, int y1, char c) {  // inclusive
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                if (x >= 0 && y >= 0 && x < Size && y < Size) Rows[y][x] = c;
        return *this;
    }
    Glyph& Frame(int x0, int y0, int x1, int y1, char c) {
        return Fill(x0, y0, x1, y0, c).Fill(x0, y1, x1, y1, c).Fill(x0, y0, x0, y1, c).Fill(x1, y0, x1, y1, c);
    }
    // A solid triangle pointing left (dir -1) or right (+1) with its tip at (x, y).
    Glyph& Arrow(int x, int y, int dir, int half, char c) {
        // Column i away from the tip is 2i + 1 pixels high. Arrow(5, 9, -1, 5) starts with one
        // pixel at (5, 9) and ends in column 10 with y from 4 to 14.
        for (int i = 0; i <= half; ++i) Fill(x - dir * i, y - i, x - dir * i, y + i, c);
        return *this;
    }
    Glyph& Page(int x0, int y0, int x1, int y1) { return Fill(x0, y0, x1, y1, 'w').Frame(x0, y0, x1, y1, 'k'); }
    void Register(HMODULE m, int id, bool icon = false) const {
        // The XPM header gives width, height, number of colours and characters per pixel. The 7
        // must match the colour lines that follow: a new colour needs both changed.
        std::vector<std::string> lines{std::to_string(Size) + " " + std::to_string(Size) + " 7 1",
                                       "g c #C0C0C0", "k c #000000", "w c #FFFFFF", "d c #808080",
                                       "b c #000080", "r c #FF0000", ". c None"};
        lines.insert(lines.end(), Rows.begin(), Rows.end());
        // The pointers refer to the strings in lines, so they are collected after the last insert;
        // a later one could move the strings.
        std::vector<const char*> ptrs;
        for (const auto& l : lines) ptrs.push_back(l.c_str());
        if (icon) win32::register_icon_xpm(m, id, ptrs.data());
        else win32::register_bitmap_xpm(m, id, ptrs.data());
    }

private:
    int Size;
    std::vector<std::string> Rows;
};

// The speed bar's glyphs and the preview's icon; 24502 and 24337 are the
// tool bar's own.
void RegisterPreviewResources() {
    // The glyphs are registered once per run, however many previews are opened.
    static bool done = false;
    if (done) return;
    done = true;
    HMODULE m = GetModuleHandle(nullptr);
    Glyph().Arrow(5, 9, -1, 5, 'b').Fill(10, 7, 15, 11, 'b').Register(m, CM_PREVIEW_PREVIOUS);
    Glyph().Arrow(14, 9, 1, 5, 'b').Fill(4, 7, 9, 11, 'b').Register(m, CM_PREVIEW_NEXT);
    Glyph().Page(1, 3, 9, 16).Page(10, 3, 18, 16).Register(m, CM_PREVIEW_TWO_PAGES);
    Glyph().Page(4, 2, 15, 17).Fill(6, 5, 13, 5, 'd').Fill(6, 8, 13, 8, 'd').Register(m, ID_PREVIEW_PAGES);
    {  // done: a page with a red cross
        Glyph g;
        g.Page(4, 2, 15, 17);
        // Two diagonals of eight steps, each two pixels high: one from (6, 6) down to the right,
        // the other from (13, 6) down to the left.
        for (int i = 0; i < 8; ++i) g.Fill(6 + i, 6 + i, 6 + i, 7 + i, 'r').Fill(13 - i, 6 + i, 13 - i, 7 + i, 'r');
        g.Register(m, CM_PREVIEW_DONE);
    }
    Glyph(32, '.').Page(6, 2, 25, 29).Frame(14, 14, 24, 24, 'b').Fill(24, 24, 29, 29, 'k').Register(m, IDI_PREVIEW,
                                                                                                   true);
}

}  // namespace

namespace limnery {

// Fixes the page's upper left corner and binds one more side to the room; the other measure
// follows as a percentage, which keeps the paper's shape. For a paper of 2000 x 3000 in a room of
// 600 x 500 with margin 15 and scale 95, the height is bound to 470 and the width is 2000 * 95 /
// 3000 = 63 percent of it, about 296.
TLayoutMetrics PageMetrics(TWindow* page, const TSize& extent, const TSize& room, int margin, int scale) {
    TLayoutMetrics m;
    m.SetMeasurementUnits(lmPixels);
    m.X.Set(lmLeft, lmRightOf, lmParent, lmLeft, margin);
    m.Y.Set(lmTop, lmBelow, lmParent, lmTop, margin);
    // An empty extent counts as 1, so the divisions below can't be by zero.
    const int w = extent.cx > 0 ? extent.cx : 1, h = extent.cy > 0 ? extent.cy : 1;
    if (PageFillsHeight(extent, room, margin, scale)) {
        m.Height.Set(lmBottom, lmAbove, lmParent, lmBottom, margin);
        m.Width.Set(lmWidth, lmPercentOf, page, lmHeight, w * scale / h);
    } else {
        m.Width.Set(lmRight, lmLeftOf, lmParent, lmRight, margin);
        m.Height.Set(lmHeight, lmPercentOf, page, lmWidth, h * scale / w);
    }
    return m;
}

// Works out the height the page would have if it took the full width. For the paper 2000 x 3000 in
// 600 x 500 with margin 15 and scale 95 that is 570 * 142 / 100 = 809, more than the 470 there
// are, so the height decides. PageMetrics must use the same percentage.
bool PageFillsHeight(const TSize& extent, const TSize& room, int margin, int scale) {
    const int w = extent.cx > 0 ? extent.cx : 1, h = extent.cy > 0 ? extent.cy : 1;
    // Bound to the right the page would be higher than the room.
    return static_cast<long long>(room.cx - 2 * margin) * (h * scale / w) / 100 > room.cy - 2 * margin;
}

// Puts the preview in the main window's place, runs it as a modal loop and then brings the main
// window back. PrintingCount is raised for the whole run and lowered on the way out, also when the
// preview can't be created.
void RunPrintPreview(TWindow* window) {
    TLimneryApp* app = LimneryApp();
    TFrameWindow* main = app ? app->GetMainWindow() : nullptr;
    if (!app || !main || !window) return;
    app->EnsurePrinter();
    if (!app->Printer) return;
    ++app->PrintingCount;
    auto* preview = new TApxPreviewWin(main, app->Printer, window, "Print Preview", new TLayoutWindow(nullptr));
    const TRect place = main->GetWindowRect();
    preview->Attr.X = place.left, preview->Attr.Y = place.top, preview->Attr.W = place.Width(),
    preview->Attr.H = place.Height();
    if (preview->Create()) {
        // The preview is on the screen before the main window is hidden, so the change leaves no
        // gap.
        preview->SetWindowPos(nullptr, place, SWP_NOZORDER);
        preview->ShowWindow(SW_SHOW);
        main->ShowWindow(SW_HIDE);
        app->BeginModal(preview);
        // The main window may have been destroyed during the modal loop. If it lives, it takes
        // over the place and size the user gave the preview.
        if (TWindow::IsAlive(main)) {
            main->SetWindowPos(nullptr, preview->GetWindowRect(), SWP_NOZORDER);
            main->ShowWindow(SW_SHOW);
        }
        preview->Destroy(IDCANCEL);
    }
    delete preview;
    --app->PrintingCount;
}

}  // namespace limnery

DEFINE_RESPONSE_TABLE1(TApxPreviewWin, TDecoratedFrame)
    EV_COMMAND_ENABLE(CM_PREVIEW_PREVIOUS, CePrevious),
    EV_COMMAND_ENABLE(CM_PREVIEW_NEXT, CeNext),
    EV_COMMAND(CM_PREVIEW_PREVIOUS, CmPrevious),
    EV_COMMAND(CM_PREVIEW_NEXT, CmNext),
    EV_COMMAND(CM_PREVIEW_ONE_PAGE, CmOnePage),
    EV_COMMAND_ENABLE(CM_PREVIEW_TWO_PAGES, CeTwoPages),
    EV_COMMAND(CM_PREVIEW_TWO_PAGES, CmTwoPages),
    EV_COMMAND(CM_PREVIEW_DONE, CmDone),
    EV_COMMAND(CM_FILEPRINT, CmPrint),
    EV_COMMAND_ENABLE(CM_FILEPRINT, CePrint),
END_RESPONSE_TABLE;

// Prepares the printer's device context, the paper size and the printout, and builds the speed
// bar. The pages themselves are made in SetupWindow, when the client window can take them.
TApxPreviewWin::TApxPreviewWin(TWindow* parent, TPrinter* printer, TWindow* window, const char* title,
                               TLayoutWindow* client)
    : TDecoratedFrame(parent, title, client, false, nullptr), CurrWindow(window), Printer(printer), Client(client) {
    RegisterPreviewResources();
    TPrintDialog::TData& d = Data();
    PrnDC = new TPrintDC(d.GetDriverName(), d.GetDeviceName(), d.GetOutputName(), d.GetDevMode());
    // The printable area in the printer's own pixels; its proportions decide the page's shape and
    // whether two pages may stand side by side.
    PrintExtent = new TSize(PrnDC->GetDeviceCaps(HORZRES), PrnDC->GetDeviceCaps(VERTRES));
    Printout = new TApxPrintout(Printer, "Print Preview", CurrWindow, true);
    Printout->MapMode = MM_ANISOTROPIC;
    SetBkgndColor(TColor(::GetSysColor(COLOR_APPWORKSPACE)));
    if (Client) Client->SetBkgndColor(TColor(::GetSysColor(COLOR_APPWORKSPACE)));
    SpeedBar = new TControlBar(this, TGadgetWindow::Horizontal, new TGadgetWindowFont(10, false, false));
    SpeedBar->Insert(*new TButtonGadget(CM_PREVIEW_PREVIOUS, CM_PREVIEW_PREVIOUS, TButtonGadget::Command, true));
    SpeedBar->Insert(*new TButtonGadget(CM_PREVIEW_NEXT, CM_PREVIEW_NEXT, TButtonGadget::Command, true));
    SpeedBar->Insert(*new TSeparatorGadget(6));
    // The two exclusive buttons exclude each other. One page starts pressed, in step with Page2
    // being null at first.
    SpeedBar->Insert(*new TButtonGadget(CM_PREVIEW_ONE_PAGE, CM_PREVIEW_ONE_PAGE, TButtonGadget::Exclusive, true,
                                        TButtonGadget::Down));
    SpeedBar->Insert(*new TButtonGadget(CM_PREVIEW_TWO_PAGES, CM_PREVIEW_TWO_PAGES, TButtonGadget::Exclusive, true));
    SpeedBar->Insert(*new TSeparatorGadget(12));
    SpeedBar->Insert(*new TTextGadget(ID_PREVIEW_PAGES, TGadget::Recessed, TTextGadget::Left, 10, "Page 1"));
    SpeedBar->Insert(*new TSeparatorGadget(20));
    SpeedBar->Insert(*new TButtonGadget(CM_FILEPRINT, CM_FILEPRINT, TButtonGadget::Command, true));
    SpeedBar->Insert(*new TSeparatorGadget(20));
    SpeedBar->Insert(*new TButtonGadget(CM_PREVIEW_DONE, CM_PREVIEW_DONE, TButtonGadget::Command, true));
    Insert(*SpeedBar, TDecoratedFrame::Top);
    // A top-level window, created hidden.
    Attr.Style = WS_OVERLAPPEDWINDOW;
}

TApxPreviewWin::~TApxPreviewWin() {
    // The pages go first, because they were made with the printout, the device context and the
    // extent deleted below.
    delete Page1;
    delete Page2;
    delete PrnDC;
    delete PrintExtent;
    delete Printout;
}

void TApxPreviewWin::SetupWindow() {
    TDecoratedFrame::SetupWindow();
    char caption[256] = {};
    if (TFrameWindow* main = GetApplication() ? GetApplication()->GetMainWindow() : nullptr)
        main->GetWindowText(caption, sizeof caption);
    SetWindowText(caption);
    TModule* module = GetApplication();
    SetIcon(module, IDI_PREVIEW);
    SetIconSm(module, IDI_PREVIEW);
    Page1 = new TPreviewPage(Client, *Printout, *PrnDC, *PrintExtent, 1);
    Page1->SetPageNumber(1);
    // One page is assumed until the printout has been started below.
    Data().MaxPage = 1;
    Page2 = nullptr;
    // The page count comes from the printout, as a print job would have it.
    Printout->SetPrintParams(PrnDC, *PrintExtent);
    Printout->BeginPrinting();
    Page1->Create();
    FitPage();
}

// Computes the first page's layout from the client's present size. Size messages can come before
// SetupWindow has made the page, hence the tests. A second page follows by itself, since its
// metrics refer to the first.
void TApxPreviewWin::FitPage() {
    if (!Page1 || !Client || !Client->GetHandle()) return;
    Client->SetChildLayoutMetrics(*Page1, limnery::PageMetrics(Page1, *PrintExtent, Client->GetClientRect().Size(), 15, 95));
    Client->Layout();
}

void TApxPreviewWin::EvSize(uint sizeType, TSize& size) {
    TDecoratedFrame::EvSize(sizeType, size);
    // The whole page keeps fitting the client as it changes size.
    if (sizeType != SIZE_MINIMIZED) FitPage();
}

// Gives "Page 3 - 4" for two pages. When the second is the empty one after a single page, both
// numbers are equal and the text stays "Page 1".
void TApxPreviewWin::ShowPageNumbers() {
    auto* text = dynamic_cast<TTextGadget*>(SpeedBar->GadgetWithId(ID_PREVIEW_PAGES));
    if (!text) return;
    char buffer[32];
    if (Page2 && FromPage != ToPage) std::snprintf(buffer, sizeof buffer, "Page %d - %d", FromPage, ToPage);
    else std::snprintf(buffer, sizeof buffer, "Page %d", FromPage);
    text->SetText(buffer);
}

void TApxPreviewWin::CePrevious(TCommandEnabler& ce) { ce.Enable(FromPage != 1); }

void TApxPreviewWin::CeNext(TCommandEnabler& ce) { ce.Enable(ToPage != Data().MaxPage); }

// Two pages side by side are offered for upright or square paper, not for landscape.
void TApxPreviewWin::CeTwoPages(TCommandEnabler& ce) { ce.Enable(PrintExtent->cx <= PrintExtent->cy); }

void TApxPreviewWin::CePrint(TCommandEnabler& ce) { ce.Enable(true); }

// Both numbers move together, so the distance between the two pages stays the same. At the first
// page nothing moves and the text is just written again.
void TApxPreviewWin::CmPrevious() {
    if (FromPage > Data().MinPage) {
        --FromPage;
        --ToPage;
        Page1->SetPageNumber(FromPage);
        if (Page2) Page2->SetPageNumber(ToPage);
    }
    ShowPageNumbers();
}

void TApxPreviewWin::CmNext() {
    // ToPage is the last page on view, so with two pages the step ends when the right one reaches
    // the maximum.
    if (ToPage < Data().MaxPage) {
        ++FromPage;
        ++ToPage;
        Page1->SetPageNumber(FromPage);
        if (Page2) Page2->SetPageNumber(ToPage);
    }
    ShowPageNumbers();
}

void TApxPreviewWin::CmOnePage() {
    if (!Page2) return;
    // The layout refers to the page window, so its metrics must be taken out before the page is
    // deleted.
    Client->RemoveChildLayoutMetrics(*Page2);
    delete Page2;
    Page2 = nullptr;
    Client->Layout();
    ToPage = FromPage;
    ShowPageNumbers();
}

// Chooses the pair to show. With 5 pages, page 2 becomes 2 and 3; page 5 has no successor, so the
// pair moves back to 4 and 5. A single page keeps its number and gets an empty one, number 0,
// beside it.
void TApxPreviewWin::CmTwoPages() {
    if (Page2) return;
    const int maxPage = Data().MaxPage;
    int second = 0;  // an empty page after the only one
    if (FromPage == maxPage && FromPage > 1) {
        --FromPage;
        ToPage = FromPage + 1;
        Page1->SetPageNumber(FromPage);
        second = ToPage;
    } else if (FromPage != maxPage) {
        ToPage = FromPage + 1;
        second = ToPage;
    }
    Page2 = new TPreviewPage(Client, *Printout, *PrnDC, *PrintExtent, second);
    Page2->Create();
    TLayoutMetrics m;
    m.SetMeasurementUnits(lmPixels);
    // The second page stands 30 pixels right of the first and copies its top, width and bottom, so
    // resizing needs to fit just the first.
    m.X.Set(lmLeft, lmRightOf, Page1, lmRight, 30);
    m.Y.SameAs(Page1, lmTop);
    m.Width.SameAs(Page1, lmWidth);
    m.Height.Set(lmBottom, lmSameAs, Page1, lmBottom);
    Client->SetChildLayoutMetrics(*Page2, m);
    Client->Layout();
    ShowPageNumbers();
}

// Ends the modal loop; RunPrintPreview then continues, shows the main window again and deletes
// this one.
void TApxPreviewWin::CmDone() {
    if (TApplication* app = GetApplication()) app->EndModal(IDCANCEL);
}

// Closing by the title bar takes the same way as the button. The base class isn't called, so the
// window lives on until RunPrintPreview removes it.
void TApxPreviewWin::EvClose() { CmDone(); }

// Printing is left to the main window's client, which gets the same command as from its own menu
// although the main window is hidden.
void TApxPreviewWin::CmPrint() {
    TFrameWindow* main = GetApplication() ? GetApplication()->GetMainWindow() : nullptr;
    if (main && main->GetClientWindow()) main->GetClientWindow()->SendMessage(WM_COMMAND, CM_FILEPRINT, 0);
}
