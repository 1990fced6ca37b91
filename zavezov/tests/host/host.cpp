/*
 * Gives dialoge's tool windows working surroundings: an editing window that holds the settings, a
 * panel inside it that owns the pictures, and a view inside the panel. Mouse and scroll messages
 * enter at the view and go on to the panel's current tool, while commands arrive in the EvCommand
 * overrides, which log the id before reacting. Tools reach the panel's fields through addresses
 * stored in Record, so a picture can be swapped without telling them. Build the editing window
 * before the panel, and bind a tool's Params and Record before its Create. The rest supplies
 * registry lists, a temporary program folder and test pictures.
 */
#include "host.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "dialoge/jobbase.h"
#include "dialoge/sysdlg.h"
#include "dialoge/workbase.h"
#include "farben/farben.h"
#include "ostrel/ostrel.h"
#include "owl/applicat.h"
#include "owl/dib.h"
#include "owl/mdi.h"
#include "owl/mdichild.h"
#include "owl/scroller.h"
#include "testkit/pictures.h"

namespace dhost {

// The list is made on the first call and lives until the program ends. Nothing here empties it, so
// a caller that compares sequences has to clear it first.
std::vector<std::string>& trace() {
    static std::vector<std::string> all;
    return all;
}

// Each id goes both into this log and into the shared trace; Clear on the log leaves the trace as
// it was.
void TCommandLog::Add(uint id) {
    Ids.push_back(id);
    trace().push_back(std::string(Who) + " " + std::to_string(id));
}

int TCommandLog::Count(uint id) const { return static_cast<int>(std::count(Ids.begin(), Ids.end(), id)); }

// ---- editing window ----------------------------------------------------------------------------------
TEditWindowStub::TEditWindowStub(TWindow* parent) : TWindow(parent, "1.Bild: test") {
    // With a parent the window is the client area of a frame, so it must be a child; without one
    // it has to stand on its own.
    Attr.Style = parent ? WS_CHILD | WS_VISIBLE : WS_OVERLAPPEDWINDOW;
    Attr.X = 0;
    Attr.Y = 0;
    Attr.W = 400;
    Attr.H = 320;
}

// Panel is not reset when the panel is destroyed by itself, so IsAlive has to decide before the
// delete.
TEditWindowStub::~TEditWindowStub() {
    // The panel goes while the settings record it points at still lives.
    if (Panel && TWindow::IsAlive(Panel)) delete Panel;
}

LRESULT TEditWindowStub::EvCommand(uint id, HWND, uint) {
    Log.Add(id);
    return 1;
}

// ---- view ------------------------------------------------------------------------------------------------
DEFINE_RESPONSE_TABLE1(TViewStub, TWindow)
    EV_WM_LBUTTONDOWN,
    EV_WM_LBUTTONUP,
    EV_WM_MOUSEMOVE,
    EV_WM_RBUTTONDOWN,
    EV_WM_HSCROLL,
    EV_WM_VSCROLL,
    EV_WM_ERASEBKGND,
END_RESPONSE_TABLE;

TViewStub::TViewStub(TPanelStub* panel) : TWindow(panel), Panel(panel) {
    Attr.Style = WS_CHILD | WS_VISIBLE;
    Attr.X = 0;
    Attr.Y = 26;
    Attr.W = 200;
    Attr.H = 100;
    // Both ranges start at 0; SetScroll puts in the values a test needs.
    Scroller = new TScroller(this, 1, 1, 0, 0);
    SetBkgndColor(TColor::White);
}

TViewStub::~TViewStub() { delete UndoCopy; }

// A control handle means that a child control sent the message, which then takes the normal route.
// Only commands without one are logged and consumed.
LRESULT TViewStub::EvCommand(uint id, HWND control, uint notification) {
    if (control) return TWindow::EvCommand(id, control, notification);
    Log.Add(id);
    // The command has to arrive before the picture is altered, because the copy is taken here. It
    // keeps the full picture, not the shown one; with no picture the old undo level is dropped.
    if (id == CM_BEFORE_CHANGE) {
        TDib* picture = Panel->Picture;
        // Copying into the kept block needs the same size and 24 bits on both sides; in other
        // cases a new copy replaces it.
        if (picture && UndoCopy && UndoCopy->Size() == picture->Size() && UndoCopy->BitsPixel() == 24 &&
            picture->BitsPixel() == 24) {
            dib_to_dib_copy(UndoCopy, picture);  // the kept block is reused
        } else {
            delete UndoCopy;
            UndoCopy = picture ? new TDib(*picture) : nullptr;
        }
    }
    return 1;
}

// Writes the scroller's fields directly, so the values are taken as given, with no check of a
// position against its range.
void TViewStub::SetScroll(long xPos, long yPos, long xRange, long yRange) {
    Scroller->XRange = xRange;
    Scroller->YRange = yRange;
    Scroller->XPos = xPos;
    Scroller->YPos = yPos;
}

// Attr is set in either case, so a size given before Create is used when the window is made; an
// existing window is moved as well.
void TViewStub::SetClientSize(int w, int h) {
    Attr.W = w;
    Attr.H = h;
    if (GetHandle()) MoveWindow(Attr.X, Attr.Y, w, h, true);
}

bool TViewStub::EvEraseBkgnd(HDC dc) {
    ++Erases;
    return TWindow::EvEraseBkgnd(dc);
}

void TViewStub::Paint(TDC& dc, bool, TRect&) {
    ++Paints;
    if (TDib* shown = Panel->Shown)
        dc.SetDIBitsToDevice(TRect(0, 0, shown->Width(), shown->Height()), TPoint(0, 0), *shown);
}

void TViewStub::EvLButtonDown(uint modifiers, TPoint& point) {
    if (Panel->Tool) Panel->Tool->LButtonDown(modifiers, point);
}
void TViewStub::EvLButtonUp(uint modifiers, TPoint& point) {
    if (Panel->Tool) Panel->Tool->LButtonUp(modifiers, point);
}
void TViewStub::EvMouseMove(uint modifiers, TPoint& point) {
    if (Panel->Tool) Panel->Tool->MouseMove(modifiers, point);
}
// The tool answers whether it took the click. When it did not, or when there is no tool, the panel
// would open its popup menu, which is counted instead.
void TViewStub::EvRButtonDown(uint modifiers, TPoint& point) {
    if (!Panel->Tool || !Panel->Tool->RButtonDown(modifiers, point)) ++Panel->PopupMenus;
}
// The window handles the scrolling first, so that the tool is told after it and not before.
void TViewStub::EvHScroll(uint code, uint pos, HWND control) {
    TWindow::EvHScroll(code, pos, control);
    if (Panel->Tool) Panel->Tool->HScroll(code, pos, control);
}
void TViewStub::EvVScroll(uint code, uint pos, HWND control) {
    TWindow::EvVScroll(code, pos, control);
    if (Panel->Tool) Panel->Tool->VScroll(code, pos, control);
}

// ---- panel -----------------------------------------------------------------------------------------------
DEFINE_RESPONSE_TABLE1(TPanelStub, TWindow)
    EV_WM_SIZE,
END_RESPONSE_TABLE;

// Params points into the editing window, which must therefore outlive the panel.
TPanelStub::TPanelStub(TEditWindowStub* edit) : TWindow(edit), Params(&edit->Params), Edit(edit) {
    Attr.Style = WS_CHILD | WS_VISIBLE;
    Attr.X = 0;
    Attr.Y = 0;
    Attr.W = 380;
    Attr.H = 280;
    edit->Panel = this;
    ViewWindow = new TViewStub(this);
    View = ViewWindow;
    // The record gets the addresses of the slots, not their present contents. Most slots are still
    // null here, and a tool that reads through the record later finds whatever is in them then.
    Record.ShownPtr = &Shown;
    Record.PicturePtr = &Picture;
    Record.WorkCopyPtr = &WorkCopy;
    Record.ZoomPtr = &Zoom;
    Record.PopupSlotPtr = &PopupSlot;
    Record.ViewPtr = &View;
    Record.RangeWindowPtr = &RangeWindow;
    Record.SystemPtr = &System;
}

// The tool goes first, while the pictures and the record it is bound to still exist.
TPanelStub::~TPanelStub() {
    if (Tool && TWindow::IsAlive(Tool)) delete Tool;
    if (RangeWindow && TWindow::IsAlive(RangeWindow)) {
        // Cutting the client's link keeps its destructor from sending CM_RANGE_CLOSED to a panel
        // that is itself being destroyed.
        if (auto* frame = dynamic_cast<TRangeFrameStub*>(RangeWindow)) frame->Client->Panel = nullptr;
        delete RangeWindow;
    }
    delete SystemDialog;
    delete Shown;
    delete Picture;
    delete WorkCopy;
}

void TPanelStub::NewSystemDialog() {
    auto* dialog = new TSystemDialog(this);
    dialog->Params = Params;
    dialog->PopupSlotPtr = &PopupSlot;
    dialog->ColourPanelSlot = &ColourPanel;
    dialog->Create();
    System = dialog->System;
    // System already belongs to the new dialog when the old one is deleted, so readers of the slot
    // are not left with the old dialog's object.
    TSystemDialog* old = SystemDialog;
    SystemDialog = dialog;
    delete old;
    dialog->SetWindowPos(nullptr, 42, 2, 80, 20, SWP_NOZORDER);
    dialog->ShowWindow(SW_SHOW);
}

LRESULT TPanelStub::EvCommand(uint id, HWND control, uint notification) {
    if (control) return TWindow::EvCommand(id, control, notification);
    // Any command to the panel itself closes an open popup, whatever the id does afterwards.
    hide_popup_slot(&PopupSlot);
    Log.Add(id);
    if (id == CM_PICTURE_CHANGED) {
        // No zoom record here: the working copy goes and the view rebuilds.
        delete WorkCopy;
        // Tools see this slot through Record.WorkCopyPtr, so it must not keep the deleted address.
        WorkCopy = nullptr;
        if (View) View->EvCommand(CM_VIEW_REBUILD, 0, 0);
        Edit->EvCommand(CM_PICTURE_REPLACED, 0, 0);
    } else if (id >= CM_SYSTEM_RGB && id <= CM_SYSTEM_GBG) {
        // The system number is the distance from CM_SYSTEM_RGB, which itself gives 0 and the next
        // id 1, so these ids must stay consecutive. The number has to be stored before
        // NewSystemDialog, which builds the dialog from the settings; the colour panel and the
        // tool are told last, when the new system is in place.
        Params->ColourSystem = static_cast<int>(id) - CM_SYSTEM_RGB;
        Params->Changed = 1;
        NewSystemDialog();
        if (ColourPanel) ColourPanel->EvCommand(CM_PARAMS_CHANGED, 0, 0);
        if (Tool) Tool->Reset();
    } else if (id >= CM_LOGIC_COPY && id <= CM_LOGIC_XOR) {
        // Counted in the same way from CM_LOGIC_COPY, which gives mode 0. The system object stays,
        // so only the colour panel needs to hear of it.
        Params->LogicMode = static_cast<int>(id) - CM_LOGIC_COPY;
        Params->Changed = 1;
        if (ColourPanel) ColourPanel->EvCommand(CM_PARAMS_CHANGED, 0, 0);
    } else if (id == CM_OPEN_RANGE_LIMITS) {
        // A refused request still counts as handled and is already in the log.
        if (!OpensRangeWindow) return 1;
        // A second request only shows the existing window again and leaves Changed alone.
        if (!RangeWindow) {
            auto* frame = new TRangeFrameStub(&Record, this);
            RangeWindow = frame;
            frame->Create();
            Params->Changed = 1;
        }
        RangeWindow->ShowWindow(SW_SHOW);
    } else if (id == CM_RANGE_CLOSED) {
        // Sent by the client's destructor, so the window is already going: the slot is cleared and
        // nothing is deleted.
        RangeWindow = nullptr;
        Params->Changed = 1;
    }
    return 1;
}

// The dialog is a child of the panel and is created at once, so it has to wait until the panel's
// own window exists.
void TPanelStub::SetupWindow() {
    TWindow::SetupWindow();
    NewSystemDialog();
}

void TPanelStub::EvSize(uint sizeType, TSize& size) {
    TWindow::EvSize(sizeType, size);
    if (Tool) Tool->ReSize(sizeType, size);
}

// The bindings come before Create so that the tool's setup can use them. Tool is set last, so
// input during creation still goes to the previous tool. That one is not deleted here; ReplaceTool
// does this.
void TPanelStub::InstallTool(TWorkBase* tool, bool withPanelSlot, int width) {
    tool->Params = Params;
    tool->Record = &Record;
    if (withPanelSlot) tool->ColourPanelSlot = &ColourPanel;
    tool->Create();
    tool->SetWindowPos(nullptr, 122, 2, width, 20, SWP_NOZORDER);
    tool->ShowWindow(SW_SHOW);
    Tool = tool;
}

// With closeFirst the old tool is gone before the new one is created; otherwise both windows exist
// for a moment and the old one is asked afterwards.
bool TPanelStub::ReplaceTool(TWorkBase* tool, bool closeFirst, bool withPanelSlot, int attempts) {
    TWorkBase* old = Tool;
    auto end_old = [&]() -> bool {
        if (!old) return true;
        // Counts refusals: with attempts = 3 the third refusal gives up. The tool is asked at
        // least once, even with attempts = 0.
        int n = 0;
        while (!old->CanClose())
            if (++n >= attempts) return false;
        old->CloseWindow();
        delete old;
        // When the new tool was installed first, Tool already points at it and must be kept.
        if (Tool == old) Tool = nullptr;
        return true;
    };
    if (closeFirst && !end_old()) {
        delete tool;
        return false;
    }
    InstallTool(tool, withPanelSlot);
    if (!closeFirst && !end_old()) {
        // The old tool becomes current again before the new one is deleted, so Tool does not point
        // at a deleted window.
        Tool = old;
        delete tool;
        return false;
    }
    Tool = tool;
    return true;
}

void TPanelStub::Reset() {
    if (Tool) Tool->Reset();
}

void TPanelStub::Hilfe() {
    if (Tool) Tool->Hilfe();
}

// ---- range window ----------------------------------------------------------------------------------------
TRangeClientStub::TRangeClientStub(SBildRecord* record, TPanelStub* panel)
    : TWindow(static_cast<TWindow*>(nullptr)), System(new RGB_Class(nullptr)), Record(record), Panel(panel) {}

// Tells the panel to forget the window, unless the link was cut or the panel is gone or has no
// range window any more.
TRangeClientStub::~TRangeClientStub() {
    if (Panel && TWindow::IsAlive(Panel) && Panel->RangeWindow) Panel->EvCommand(CM_RANGE_CLOSED, 0, 0);
    delete System;
}

// Tools read the range settings through these addresses of the client's own fields, which hold
// only as long as the client lives.
void TRangeClientStub::SetupWindow() {
    TWindow::SetupWindow();
    Record->RangeSystemPtr = &System;
    Record->RangeMaskPtr = &Mask;
    Record->RangeLowPtr = &Low;
    Record->RangeHighPtr = &High;
}

LRESULT TRangeClientStub::EvCommand(uint id, HWND control, uint notification) {
    if (control) return TWindow::EvCommand(id, control, notification);
    Log.Add(id);
    return 1;
}

TRangeFrameStub::TRangeFrameStub(SBildRecord* record, TPanelStub* panel)
    : TFrameWindow(nullptr, "Begrenzungen zu 1", new TRangeClientStub(record, panel), true),
      Client(static_cast<TRangeClientStub*>(GetClientWindow())), Owner(panel) {}

// When the owner closes, both links to it are cut, so that the client's later destruction does not
// call the panel. Other commands without a control go to the client, whose log records them.
LRESULT TRangeFrameStub::EvCommand(uint id, HWND control, uint notification) {
    if (!control && id == static_cast<uint>(CM_OWNER_CLOSING)) {
        Owner = nullptr;
        Client->Panel = nullptr;
        return 1;
    }
    if (!control) return Client->EvCommand(id, control, notification);
    return TFrameWindow::EvCommand(id, control, notification);
}

// ---- application -----------------------------------------------------------------------------------------
TAppGuard::TAppGuard() {
    // Own stays null when an application already exists, so the destructor deletes only what was
    // made here.
    if (!TApplication::Current()) Own = new TApplication("Limnery");
}

TAppGuard::~TAppGuard() { delete Own; }

// ---- the whole host --------------------------------------------------------------------------------------
THost::THost() : Edit(new TEditWindowStub), Panel(new TPanelStub(Edit)), View(Panel->ViewWindow), Params(Edit->Params) {
    // The panel and the view are children of Edit and are created along with it. App is declared
    // first, so the application exists before any of these windows.
    Edit->Create();
    Edit->ShowWindow(SW_SHOW);
}

// Deleting Edit takes the panel and the settings along. A test may have destroyed it already,
// hence the check; App goes after this body.
THost::~THost() {
    if (TWindow::IsAlive(Edit)) delete Edit;
}

void run_job(TJobBase& window, const std::string& text) {
    // The copy includes the closing zero but TextLength does not: "ab" gives a block of 3 bytes
    // and a length of 2. The block passes to the window.
    auto* block = new char[text.size() + 1];
    std::memcpy(block, text.data(), text.size() + 1);
    window.JobText = block;
    window.TextLength = static_cast<int>(text.size());
    window.EvCommand(CM_JOB_LOADED, nullptr, 0);
}

// Takes ownership of the picture, which must not be the one the panel already holds, as that is
// deleted first. Shown is a separate copy, so drawing in one leaves the other unchanged. Null
// empties both slots.
void THost::SetPicture(TDib* picture) {
    delete Panel->Picture;
    delete Panel->Shown;
    Panel->Picture = picture;
    Panel->Shown = picture ? new TDib(*picture) : nullptr;
}

// ---- registry lists --------------------------------------------------------------------------------------
TEntryList::TEntryList(const std::vector<int>& numbers, int w, int h) {
    // Entries are appended in the order given: for {1, 2}, Head is entry 1, its Next is entry 2,
    // and entry 2's Prev leads back to 1.
    SWindowEntry* prev = nullptr;
    for (int n : numbers) {
        auto* e = new SWindowEntry;
        e->Number = n;
        // The number is also the red value, which lets a test tell whose picture it sees: entry 2
        // is (2, 0, 0). Only the low byte counts, so 258 looks the same.
        e->Dib = solid_dib(w, h, n & 0xFF, 0, 0);
        // Each record is allocated separately because e->Params must stay valid while the vector
        // grows.
        Settings.push_back(std::make_unique<ParamInits>());
        e->Params = Settings.back().get();
        e->Params->WindowList = &Head;
        e->Params->OwnEntry = e;
        e->Prev = prev;
        if (prev) prev->Next = e;
        else Head = e;
        prev = e;
        Entries.push_back(e);
    }
}

// The picture windows go before the entries that refer to them. Each entry deletes the picture it
// holds now, so a replacement put there by a test is owned by the list too.
TEntryList::~TEntryList() {
    if (Frame && TWindow::IsAlive(Frame)) delete Frame;
    for (SWindowEntry* e : Entries) {
        delete e->Dib;
        delete e;
    }
}

// The frame is made once and reused by later calls. Sizes beyond the number of entries are
// ignored, and entries beyond the sizes get no window.
void TEntryList::AddWindows(const std::vector<TSize>& clientSizes) {
    if (!Frame) {
        Frame = new TMDIFrame("Limnery", TResId());
        Frame->Attr.W = 900;
        Frame->Attr.H = 700;
        Frame->Create();
    }
    for (size_t i = 0; i < clientSizes.size() && i < Entries.size(); ++i) {
        auto* client = new TWindow(static_cast<TWindow*>(nullptr));
        client->Attr.W = clientSizes[i].cx;
        client->Attr.H = clientSizes[i].cy;
        // The last argument fits the child window around its client, so that the client, not the
        // outer frame, has the requested size.
        auto* child = new TMDIChild(*Frame->GetClientWindow(), "Bild", client, true);
        child->Create();
        Entries[i]->Window = child;
    }
}

// OwnEntry stays null when the number is not in the list; with duplicates the last match counts,
// because the loop runs to the end.
void TEntryList::Bind(ParamInits& params, int own) const {
    params.WindowList = const_cast<SWindowEntry**>(&Head);
    params.OwnEntry = nullptr;
    for (SWindowEntry* e : Entries)
        if (e->Number == own) params.OwnEntry = e;
}

// ---- program folder --------------------------------------------------------------------------------------
TTempProgram::TTempProgram() {
    // mkdtemp replaces the six X in place with a unique ending, so it needs a writable string. If
    // it fails, Folder stays empty and the destructor removes nothing.
    std::string tmpl = (std::filesystem::temp_directory_path() / "dialoge-XXXXXX").string();
    if (char* made = ::mkdtemp(tmpl.data())) Folder = made;
    Path = Folder + "/limnery";
}

TTempProgram::~TTempProgram() {
    // With an error code remove_all reports a failure there instead of throwing out of the
    // destructor.
    std::error_code ec;
    if (!Folder.empty()) std::filesystem::remove_all(Folder, ec);
}

// ---- pictures --------------------------------------------------------------------------------------------
TDib* solid_dib(int w, int h, int r, int g, int b) {
    TDib* dib = true_color_dib(w, h);
    for (int y = 0; y < h; ++y) {
        BYTE* row = dib->GetRow(y);
        for (int x = 0; x < w; ++x) {
            // Pixels lie in memory as blue, green, red, three bytes each: pixel 2 starts at byte
            // 6.
            row[3 * x] = static_cast<BYTE>(b);
            row[3 * x + 1] = static_cast<BYTE>(g);
            row[3 * x + 2] = static_cast<BYTE>(r);
        }
    }
    return dib;
}

TDib* pattern_dib(int w, int h) {
    TDib* dib = true_color_dib(w, h);
    for (int y = 0; y < h; ++y) {
        BYTE* row = dib->GetRow(y);
        for (int x = 0; x < w; ++x) {
            // Sums wrap at 256: pixel (30, 0) gets blue 250, green 90 and red 200 - 270 = -70,
            // stored as 186. Green settles the row and blue then the column, so no two pixels are
            // equal up to 256 x 256.
            row[3 * x] = static_cast<BYTE>(40 + 7 * x + 3 * y);
            row[3 * x + 1] = static_cast<BYTE>(90 + 5 * y);
            row[3 * x + 2] = static_cast<BYTE>(200 - 9 * x + y);
        }
    }
    return dib;
}

TDib* photo_dib(int w, int h) {
    TDib* dib = true_color_dib(w, h);
    const std::vector<std::uint32_t> argb = testkit::photo_argb(w, h, 6);
    for (int y = 0; y < h; ++y) {
        // The source starts with its top row while memory row 0 is the bottom one, so for h = 240
        // source row 0 goes to memory row 239. The alpha byte is dropped.
        BYTE* row = dib->GetRow(h - 1 - y);
        for (int x = 0; x < w; ++x) {
            const std::uint32_t p = argb[static_cast<size_t>(y) * w + x];
            row[3 * x] = p & 0xFF;
            row[3 * x + 1] = (p >> 8) & 0xFF;
            row[3 * x + 2] = (p >> 16) & 0xFF;
        }
    }
    return dib;
}

// The step follows the depth: pixel 5 starts at byte 15 with 24 bits and at byte 20 with 32 bits,
// where the fourth byte is ignored.
COLORREF dib_pixel(const TDib* dib, int x, int row) {
    const BYTE* p = dib->GetRow(row) + (dib->BitsPixel() / 8) * x;
    return RGB(p[2], p[1], p[0]);
}

// Null on either side, even on both, counts as different. Colours are compared, not raw bytes, so
// a 24-bit and a 32-bit picture can be equal.
bool same_pixels(const TDib* a, const TDib* b) {
    if (!a || !b || a->Width() != b->Width() || a->Height() != b->Height()) return false;
    for (int y = 0; y < a->Height(); ++y)
        for (int x = 0; x < a->Width(); ++x)
            if (dib_pixel(a, x, y) != dib_pixel(b, x, y)) return false;
    return true;
}

}  // namespace dhost
