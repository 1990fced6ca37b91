/*
 * Edits text files in MDI children and prints them page by page. TEditMdiChild takes a TEditDialog
 * as its client, which builds a strip of buttons with a TLimneryEditFile under it, while
 * TLimneryMDIChild can hold the bare editor. Commands pass through TEditDialog::EvCommand, which
 * gives the editing and searching ones to the editor; its response table serves saving, printing
 * and help. The editor takes its file dialog settings from the app's FileData. While a print runs,
 * the app's PrintingCount is above zero, and the editor's painting and size limits depend on it.
 */
#include "editor.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <windows.h>

#include "app.h"
#include "limnery_resources.h"
#include "printing.h"
#include "owl/dc.h"
#include "win32/dialog.h"
#include "win32/window_resources.h"

namespace limnery {

// Counts whole lines per page and rounds the pages up. With a height of 500 and lines of 20, a
// page holds 25 lines: 100 lines take 4 pages, 101 take (101 + 24) / 25 = 5. A height of zero or
// less returns the defaults, and so does a page lower than one line, apart from LinesPerPage being
// 0.
TextPages PaginateText(int lines, int pageHeight, int lineHeight) {
    TextPages pages;
    if (lineHeight <= 0 || pageHeight <= 0) return pages;
    pages.LinesPerPage = pageHeight / lineHeight;
    if (pages.LinesPerPage > 0 && lines > 0) pages.MaxPage = (lines + pages.LinesPerPage - 1) / pages.LinesPerPage;
    return pages;
}

namespace {

// One place on the strip: the picture's corner, the button's x (its y is fixed at 2), the command
// id, the bitmap resource and the tooltip text. Command and bitmap ids are separate because they
// can differ, as with 24352 and 24353.
struct StripPlace {
    int PicX, PicY, BtnX, Id, Bitmap;
    const char* Tip;
};
// The index of an entry is also its index in Pictures, Buttons and ToolInfos. Entry 0 has a hit
// test of its own in EditStripButtonAt, so it has to stay first, and the ids must match those in
// EvCommand and the response table.
const StripPlace kStrip[TEditDialog::NumButtons] = {
    {4, 4, 4, 24334, 24333, "speichern unter..."}, {30, 2, 30, 24322, 24322, "ausschneiden"},
    {50, 2, 50, 24323, 24323, "kopieren"},         {70, 2, 70, 24324, 24324, "einfügen"},
    {100, 2, 100, 24321, 24321, "rückgängig"},     {130, 2, 130, 24351, 24351, "suchen"},
    {150, 2, 150, 24352, 24353, "ersetzen"},       {180, 2, 180, 24337, 24337, "drucken"},
    {200, 2, 200, 24340, 24340, "Druckvorschau"},  {230, 2, 230, 2001, 2001, "Hilfe anfordern"},
};

// The editor starts at this y; the buttons reach from 2 to 22, which leaves 4 pixels below them.
constexpr int kStripHeight = 26;

}  // namespace

// Returns the kStrip index under a point, or -1. Entry 0 covers x 5 to 23, the others 20 pixels
// from BtnX: x 49 gives 1, x 50 gives 2, and x 95 falls in a gap and gives -1.
int EditStripButtonAt(int x, int y) {
    if (y < 2 || y > 22) return -1;
    if (x > 4 && x < 24) return 0;
    for (int i = 1; i < TEditDialog::NumButtons; ++i)
        if (x >= kStrip[i].BtnX && x < kStrip[i].BtnX + 20) return i;
    return -1;
}

// True for a caption of digits alone other than "0": "3" is a new text, while "3.txt", "0" and an
// empty caption are not. TEditDialog then opens its editor without a file name.
bool CaptionIsNewText(const char* caption) {
    if (!caption || !*caption) return false;
    for (const char* p = caption; *p; ++p)
        if (*p < '0' || *p > '9') return false;
    return std::strcmp(caption, "0") != 0;
}

const char* const kJobFilter = "Job,Text (*.job;*txt;)|*.job;*txt;|Job(*.job)|*.job|Text(*.txt)|*.txt";
const char* const kPutBackOpenFilter =
    "Alles (*.jpg;*.jif;*.bmp;*.bz2;*.rle;*.dib;*.tga;*.cts;*.job;*.txt;*.pcx"
    "|*.jpg;*.jif;*.bmp;*.bz2;*.rle;*.dib;*.tga;*.cts;*.job;*.txt;*.pcx;"
    "|Bitmap (*.bmp; *.dib)|*.bmp; *.dib"
    "|Bitmap (*.bz2)|*.bz2"
    "|JPEG, JIF (*.jpg; *.jif)|*.jpg; *.jif"
    "|Jobs, Text (*.job; *.txt)|*.job; *.txt"
    "|Inhalt (*.cts)|*.cts"
    "|PCX (*.pcx)|*.pcx"
    "|RLE, TGA (*.rle; *.tga)|*.rle; *.tga";

// Draws two 20 x 20 pictures as XPM text and registers them under the bitmap ids that kStrip uses
// for searching and replacing. The flag lets each TEditDialog call this without registering twice.
void RegisterEditorResources() {
    static bool done = false;
    if (done) return;
    done = true;
    // A magnifier on the button face; the replace picture adds a red arrow.
    auto picture = [](bool replace) {
        std::vector<std::string> rows(20, std::string(20, 'g'));
        auto put = [&](int x, int y, char c) {
            if (x >= 0 && y >= 0 && x < 20 && y < 20) rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] = c;
        };
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 20; ++x) {
                // Squared distance from the centre (8, 7), which saves a root: (12, 7) gives 16
                // and is still glass, (13, 7) gives 25 and is rim, (14, 7) gives 36 and stays
                // background.
                const int d = (x - 8) * (x - 8) + (y - 7) * (y - 7);
                if (d <= 16) put(x, y, 'w');
                else if (d <= 30) put(x, y, 'k');
            }
        // The handle runs down to the right from (12, 11), two pixels wide.
        for (int i = 0; i < 6; ++i) put(12 + i, 11 + i, 'b'), put(13 + i, 11 + i, 'b');
        // The arrow is a red line in row 17 from x 2 to 8, with one more red pixel at (7, 16) for
        // its head.
        if (replace)
            for (int i = 0; i < 7; ++i) put(2 + i, 17, 'r'), put(8 - i / 2, 17 - i / 2, i < 4 ? 'r' : 'g');
        // The XPM header gives width, height, number of colours and characters per pixel; it must
        // agree with the five colour lines and the rows that follow.
        std::vector<std::string> lines = {"20 20 5 1", "g c #C0C0C0", "k c #000000", "w c #FFFFFF", "b c #000080",
                                          "r c #FF0000"};
        lines.insert(lines.end(), rows.begin(), rows.end());
        return lines;
    };
    for (int id : {24351, 24353}) {
        const auto lines = picture(id == 24353);
        std::vector<const char*> ptrs;
        // The pointers only borrow the strings in lines, which must stay alive and unchanged until
        // the registration call returns.
        for (const auto& l : lines) ptrs.push_back(l.c_str());
        win32::register_bitmap_xpm(win32::program_module(), id, ptrs.data());
    }
}

}  // namespace limnery

// ---- the file editor ------------------------------------------------------------------------------

DEFINE_RESPONSE_TABLE1(TLimneryEditFile, TEditFile)
    EV_WM_GETMINMAXINFO,
END_RESPONSE_TABLE;

TLimneryEditFile::TLimneryEditFile(TWindow* parent, int id, const char* text, int x, int y, int w, int h,
                                   const char* fileName, TModule* module)
    : TEditFile(parent, id, text, x, y, w, h, fileName, module) {}

// Takes over the app's file dialog settings as they stand when the window is set up.
// TEditDialog::CmSaveAs sets the filter again for its own dialog.
void TLimneryEditFile::SetupWindow() {
    TEditFile::SetupWindow();
    TLimneryApp* app = LimneryApp();
    if (!app) return;
    const TOpenSaveDialog::TData& shared = app->FileData;
    FileData.Flags = shared.Flags;
    FileData.SetFilter(shared.Filter);
    FileData.SetDefExt(shared.DefExt);
    FileData.SetInitialDir(shared.InitialDir);
    FileData.FilterIndex = shared.FilterIndex;
}

// Only a save that succeeded puts the name on record with the app; a failed one returns before
// that.
bool TLimneryEditFile::SaveAs() {
    if (!TEditFile::SaveAs()) return false;
    if (TLimneryApp* app = LimneryApp(); app && GetFileName()) app->SaveMenuChoice(GetFileName());
    return true;
}

// During a print the window may grow to 32000 each way, far beyond the screen; otherwise the usual
// limits hold.
void TLimneryEditFile::EvGetMinMaxInfo(MINMAXINFO& info) {
    TLimneryApp* app = LimneryApp();
    if (app && app->PrintingCount != 0) {
        info.ptMaxSize = {32000, 32000};
        info.ptMaxTrackSize = {32000, 32000};
        return;
    }
    TEditFile::EvGetMinMaxInfo(info);
}

// Draws text only while a print is running and there is a printer and a non-empty rectangle; at
// other times it returns without drawing. The page height is that of the rectangle, and the
// resulting page limits are stored in the printer's setup.
void TLimneryEditFile::Paint(TDC& dc, bool, TRect& rect) {
    TLimneryApp* app = LimneryApp();
    if (!app || app->PrintingCount == 0 || !app->Printer || rect.left >= rect.right || rect.top >= rect.bottom)
        return;
    TFont* made = nullptr;
    if (HFONT own = GetFont()) {
        dc.SelectObject(TFont(own));
    } else {
        made = new TFont("Arial", 20, 0, 0, 0, 400, 0, 0, 0, 0, 1);
        dc.SelectObject(*made);
    }
    TEXTMETRIC metrics{};
    const bool read = dc.GetTextMetrics(metrics);
    const int lineHeight = limnery::PrintLineHeight(read, metrics);
    const int lines = GetNumLines();
    const limnery::TextPages pages = limnery::PaginateText(lines, rect.Height(), lineHeight);
    if (pages.LinesPerPage > 0) {
        TPrintDialog::TData& setup = app->Printer->GetSetup();
        setup.MinPage = 1;
        setup.MaxPage = pages.MaxPage;
        // A page number of -1 counts as page 1, at either end of the range.
        const int first = setup.FromPage == -1 ? 1 : setup.FromPage;
        const int last = setup.ToPage == -1 ? 1 : setup.ToPage;
        std::vector<char> text;
        for (int page = first; page <= last; ++page)
            for (int i = 0; i < pages.LinesPerPage; ++i) {
                const int line = (page - 1) * pages.LinesPerPage + i;
                // Past the last line the length becomes -1, which ends the page early.
                const int length = line < lines ? GetLineLength(line) : -1;
                if (length < 0) break;
                // Four bytes per character leave room for multi-byte text, plus 2 for the end; a
                // line of 10 gets 42 bytes. An empty line still gets a valid buffer.
                text.assign(static_cast<std::size_t>(length) * 4 + 2, '\0');
                if (!GetLine(text.data(), static_cast<int>(text.size()), line)) break;
                dc.TabbedTextOut(TPoint(30, i * lineHeight), text.data(), static_cast<int>(std::strlen(text.data())));
            }
    }
    // The font has to be out of the device context before it is deleted. made stays null when the
    // editor had a font of its own.
    dc.RestoreFont();
    delete made;
}

// ---- the plain editor window -----------------------------------------------------------------------

TLimneryMDIChild::TLimneryMDIChild(TMDIClient& parent, const char* title, TWindow* client, bool shrinkToClient,
                                   TModule* module)
    : TMDIChild(parent, title, client ? client : new TLimneryEditFile, shrinkToClient, module) {}

// ---- the editor window with its strip ---------------------------------------------------------------

DEFINE_RESPONSE_TABLE1(TEditDialog, TWindow)
    EV_WM_SIZE,
    EV_WM_MOUSEMOVE,
    EV_WM_SETFOCUS,
    EV_COMMAND(24337, CmPrint),
    EV_COMMAND(24340, CmPrintPreview),
    EV_COMMAND(24334, CmSaveAs),
    EV_COMMAND(2001, CmHelp),
    EV_BN_CLICKED(24337, CmPrint),
    EV_BN_CLICKED(24340, CmPrintPreview),
    EV_BN_CLICKED(24334, CmSaveAs),
    EV_BN_CLICKED(2001, CmHelp),
END_RESPONSE_TABLE;

TEditDialog::TEditDialog(TWindow* parent, const char* title, TModule* module) : TWindow(parent, title, module) {
    SetBkgndColor(TColor::SysMenu);
    Tooltip = new TTooltip(this, true);
    // SetupWindow loads the strip's bitmaps by id, so they must be registered before then.
    limnery::RegisterEditorResources();
}

TEditDialog::~TEditDialog() {
    for (TToolInfo*& t : ToolInfos) delete t, t = nullptr;
    for (TBitmap*& b : Bitmaps) delete b, b = nullptr;
}

// Builds the strip and then the editor. Each entry gets a flat picture and, sharing its bitmap, a
// hidden button that EvMouseMove brings up. The editor's first position is provisional, as EvSize
// lays it out under the strip.
void TEditDialog::SetupWindow() {
    TWindow::SetupWindow();
    HINSTANCE inst = ::GetModuleHandle(nullptr);
    for (int i = 0; i < NumButtons; ++i) {
        Bitmaps[i] = new TBitmap(::LoadBitmap(inst, MAKEINTRESOURCE(limnery::kStrip[i].Bitmap)), AutoDelete);
        Pictures[i] = new TStatic(this, -1, "B", limnery::kStrip[i].PicX, limnery::kStrip[i].PicY, 20, 20);
        // The bitmap style must be set before Create, while the image needs the window handle and
        // so comes after it.
        Pictures[i]->Attr.Style |= SS_BITMAP;
        Pictures[i]->Create();
        Pictures[i]->SetImage(Bitmaps[i]->GetHandle(), IMAGE_BITMAP);
        Buttons[i] = new TButton(this, limnery::kStrip[i].Id, "B", limnery::kStrip[i].BtnX, 2, 20, 20, false);
        Buttons[i]->Attr.Style |= BS_BITMAP;
        Buttons[i]->Create();
        Buttons[i]->SetImage(Bitmaps[i]->GetHandle(), IMAGE_BITMAP);
        Buttons[i]->ShowWindow(SW_HIDE);
    }
    // Runs after the buttons are created because each tool is identified by its button's window
    // handle.
    for (int i = 0; i < NumButtons; ++i)
        ToolInfos[ToolInfoCount] = new TToolInfo(Buttons[i]->GetHandle(), TRect(0, 0, 20, 20),
                                                 static_cast<uint>(ToolInfoCount), limnery::kStrip[i].Tip),
        ++ToolInfoCount;
    if (Tooltip && Tooltip->GetHandle())
        for (int i = 0; i < ToolInfoCount; ++i) Tooltip->AddTool(*ToolInfos[i]);

    char caption[901] = {};
    if (Parent) Parent->GetWindowText(caption, sizeof caption);
    // The parent's title decides what is opened: a number means a new text without a file,
    // anything else is taken as the file name.
    const bool fresh = limnery::CaptionIsNewText(caption);
    Editor = new TLimneryEditFile(this, 0, nullptr, 102, 2, 138, 20, fresh ? nullptr : caption);
    Editor->Create();
    // Puts the title back in case creating the editor has changed it.
    if (Parent) Parent->SetWindowText(caption);
}

void TEditDialog::EvSize(uint sizeType, TSize& size) {
    TWindow::EvSize(sizeType, size);
    // A size message can arrive while the window is being created, before SetupWindow has made the
    // editor.
    if (!Editor || !Editor->GetHandle()) return;
    // The editor gets the full width and what is left below the strip: a client area of 400 x 300
    // gives it 400 x 274.
    const TRect client = GetClientRect();
    Editor->SetWindowPos(nullptr, 0, limnery::kStripHeight, client.Width(), client.Height() - limnery::kStripHeight,
                         SWP_NOZORDER | SWP_SHOWWINDOW);
}

// Hides the button shown last, then shows the one under the pointer. Once a button is up it
// receives the mouse moves itself, so it stays until the pointer comes back onto this window.
void TEditDialog::EvMouseMove(uint modKeys, TPoint& point) {
    TWindow::EvMouseMove(modKeys, point);
    if (HoverButton) {
        HoverButton->ShowWindow(SW_HIDE);
        HoverButton = nullptr;
    }
    const int index = limnery::EditStripButtonAt(point.x, point.y);
    if (index < 0 || !Buttons[index]) return;
    HoverButton = Buttons[index];
    HoverButton->ShowWindow(SW_SHOW);
}

// Passes the focus on, so that typing reaches the text as soon as the window is activated.
void TEditDialog::EvSetFocus(HWND lost) {
    TWindow::EvSetFocus(lost);
    if (Editor && Editor->GetHandle()) Editor->SetFocus();
}

// Lets the tooltip see mouse moves, which the buttons would otherwise receive alone. Returning
// false leaves the message to be dispatched as usual.
bool TEditDialog::PreProcessMsg(MSG& msg) {
    if (msg.message == WM_MOUSEMOVE) {
        if (Tooltip) Tooltip->RelayEvent(msg);
        return false;
    }
    return TWindow::PreProcessMsg(msg);
}

LRESULT TEditDialog::EvCommand(uint id, HWND hWndCtl, uint notifyCode) {
    const bool editing = (id >= 24321 && id <= 24324) || id == 24351 || id == 24352;
    if (Editor && id != 2001 && editing) {
        // The editor gets the command without a control handle, as if it came from a menu.
        // Carrying it out may close this window, so IsAlive is asked before the base class is
        // called.
        Editor->EvCommand(id, nullptr, 1);
        if (!TWindow::IsAlive(this)) return 1;
    }
    return TWindow::EvCommand(id, hWndCtl, notifyCode);
}

// Switches the shared dialog data to job files, copies it to the editor and lets the editor run
// its own save command, then sets the shared data for pictures again.
void TEditDialog::CmSaveAs() {
    TLimneryApp* app = LimneryApp();
    if (!app || !Editor) return;
    TOpenSaveDialog::TData& data = app->FileData;
    data.SetFilter(limnery::kJobFilter);
    data.SetDefExt("job");
    data.Flags |= OFN_NOREADONLYRETURN;
    data.FilterIndex = 0;
    // The editor's own dialog data takes the job filter for this dialog.
    Editor->FileData.SetFilter(data.Filter);
    Editor->FileData.SetDefExt(data.DefExt);
    Editor->FileData.Flags = data.Flags;
    Editor->FileData.FilterIndex = 0;
    win32::HelpTopicScope help("534");  // the editor's
    Editor->EvCommand(24334, nullptr, 1);
    // The dialog runs its own message loop, in which the program may be closed; the shared data is
    // then left alone.
    if (!TWindow::IsAlive(app->GetMainWindow())) return;
    // These are fixed values, not the ones found on entry.
    data.SetFilter(limnery::kPutBackOpenFilter);
    data.SetDefExt("bmp");
    data.Flags &= ~static_cast<uint32>(OFN_NOREADONLYRETURN);
}

void TEditDialog::CmPrint() {
    TLimneryApp* app = LimneryApp();
    if (!app || !Editor) return;
    app->EnsurePrinter();
    if (!app->Printer) return;
    // Until the matching decrement the editor paints for the printer. Both early returns come
    // before this line, which keeps the count balanced.
    ++app->PrintingCount;
    char title[261] = {};
    if (Parent) Parent->GetWindowText(title, sizeof title);
    TApxPrintout printout(app->Printer, title, Editor, true);
    printout.MapMode = MM_ANISOTROPIC;
    app->Printer->Print(Editor, printout, true);
    --app->PrintingCount;
}

void TEditDialog::CmPrintPreview() {
    if (LimneryApp() && Editor) limnery::RunPrintPreview(Editor);
}

void TEditDialog::CmHelp() { limnery::ShowProgramHelp(this, 534); }

TEditMdiChild::TEditMdiChild(TMDIClient& parent, const char* title, TWindow* client, bool shrinkToClient,
                             TModule* module)
    : TMDIChild(parent, title, client ? client : new TWindow(nullptr, ""), shrinkToClient, module) {}

// Swaps the client given to the constructor, or its empty placeholder, for the strip window. The
// old client is deleted only after SetClientWindow has let go of it, so a caller must not keep a
// pointer to it.
void TEditMdiChild::SetupWindow() {
    TMDIChild::SetupWindow();
    auto* strip = new TEditDialog(this);
    TWindow* previous = SetClientWindow(strip);
    delete previous;
}
