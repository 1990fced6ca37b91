// The picture views: the base with its links and mouse routing, the
// stretched view of the whole picture and the zoomed view of a cut-out.
#include <algorithm>

#include "app.h"
#include "dialoge/cmids.h"
#include "mdiclient.h"
#include "ostrel/ostrel.h"
#include "owl/clipboar.h"
#include "owl/framewin.h"
#include "owl/gdiobjec.h"
#include "owl/scroller.h"
#include "panel.h"
#include "views.h"

namespace {

constexpr int CM_PASTE_FIT = 4;

// The clipboard's device-independent bitmap as a true-colour picture, or
// null (with the message of a bitmap that cannot be read).
TDib* ClipboardPicture(TClipboard& clipboard, TWindow* owner) {
    // A clipboard without a bitmap is no error here: the result is null and no message appears.
    // The caller owns a returned picture and must delete it.
    if (!clipboard.IsClipboardFormatAvailable(CF_DIB)) return nullptr;
    auto* pasted = new TDib(clipboard);
    if (!pasted->IsOK()) {
        delete pasted;
        if (owner) owner->MessageBox("Kein Ausschnitt verfügbar", "Clipboard", MB_OK);
        return nullptr;
    }
    return to_true_color(pasted);
}

// The clipboard picture stretched to w x h through a screen bitmap.
TDib* Stretched(TDib& source, int w, int h) {
    // The target is allocated first, so a failure can return before there are any GDI objects to
    // release.
    TDib* target = true_color_dib(w, h);
    if (!target) return nullptr;
    HDC screen = ::GetDC(nullptr);
    HDC mem = ::CreateCompatibleDC(screen);
    HBITMAP bitmap = ::CreateCompatibleBitmap(screen, w, h);
    // The old bitmap is kept to be selected back before GetDIBits, which requires that the bitmap
    // it reads is not selected into a device context. DeleteObject needs the same.
    HGDIOBJ old = ::SelectObject(mem, bitmap);
    ::SetStretchBltMode(mem, COLORONCOLOR);
    ::StretchDIBits(mem, 0, 0, w, h, 0, 0, source.Width(), source.Height(), source.GetBits(), source.GetInfo(),
                    DIB_RGB_COLORS, SRCCOPY);
    ::SelectObject(mem, old);
    ::GetDIBits(mem, bitmap, 0, static_cast<UINT>(h), target->GetBits(), target->GetInfo(), DIB_RGB_COLORS);
    ::DeleteObject(bitmap);
    ::DeleteDC(mem);
    ::ReleaseDC(nullptr, screen);
    return target;
}

// The owner of messages that belong to the picture window: two levels up.
TWindow* WindowTwoUp(TWindow* view) {
    return view->Parent && view->Parent->Parent ? view->Parent->Parent : view;
}

void InvalidatePrintPage() {
    // Both views call this at the end or in the course of Paint, so the print preview follows
    // whatever they show.
    TLimneryApp* app = LimneryApp();
    if (app && app->Client && app->Client->PrintPagePreview && TWindow::IsAlive(app->Client->PrintPagePreview))
        app->Client->PrintPagePreview->Invalidate(true);
}

}  // namespace

// ---- base -----------------------------------------------------------------------------------------

DEFINE_RESPONSE_TABLE1(TBildBase, TWindow)
    EV_WM_RBUTTONDOWN,
    EV_COMMAND(CM_EDITCOPY, CmEditCopy),
    EV_WM_LBUTTONDOWN,
    EV_WM_MOUSEMOVE,
    EV_WM_LBUTTONUP,
END_RESPONSE_TABLE;

TBildBase::TBildBase(TWindow* parent, const char* title, TModule* module) : TWindow(parent, title, module) {}

TBildBase::~TBildBase() {
    delete UndoDib;
    UndoDib = nullptr;
}

bool TBildBase::CanClose() {
    const bool may = TWindow::CanClose();
    // The pointer is cleared too, because the window may stay open or be destroyed later: the
    // destructor then deletes null, and Undo does nothing until the next SaveUndo.
    delete UndoDib;
    UndoDib = nullptr;
    return may;
}

void TBildBase::EvRButtonDown(uint modKeys, TPoint& point) {
    if (Panel) Panel->RButtonDown(modKeys, point);
}
void TBildBase::EvLButtonDown(uint modKeys, TPoint& point) {
    if (Panel) Panel->LButtonDown(modKeys, point);
}
void TBildBase::EvMouseMove(uint modKeys, TPoint& point) {
    // Without a panel a mouse move gets the default processing, while the button messages are
    // simply dropped.
    if (Panel) Panel->MouseMove(modKeys, point);
    else DefaultProcessing();
}
void TBildBase::EvLButtonUp(uint modKeys, TPoint& point) {
    if (Panel) Panel->LButtonUp(modKeys, point);
}

void TBildBase::ToParent(uint id, HWND hWndCtl, uint notifyCode) {
    // A frame hands the commands it does not answer to its client window,
    // the view: those end here.
    if (!Parent) return;
    auto* frame = dynamic_cast<TFrameWindow*>(Parent);
    // Forwarding catches a command that comes back: if the parent hands it down to this view
    // again, the second call ends in TWindow::EvCommand instead of going round forever.
    if (Forwarding || (frame && frame->GetClientWindow() == this)) {
        TWindow::EvCommand(id, hWndCtl, notifyCode);  // not answered
        return;
    }
    Forwarding = true;
    Parent->EvCommand(id, hWndCtl, notifyCode);
    // The parent's handler may have destroyed this view, so the member is touched only after the
    // check.
    if (TWindow::IsAlive(this)) Forwarding = false;
}

void TBildBase::PasteFromClipboard() {
    TClipboard clipboard(GetHandle());
    // The undo copy comes before the paste because it also supplies the place and the largest size
    // for it, through UndoX, UndoY and the copy's dimensions.
    if (!clipboard.IsOpen() || !SaveUndo()) return;
    TDib* pasted = ClipboardPicture(clipboard, this);
    if (!pasted) return;
    // The undo copy has the size and place of what the view shows.
    const int w = UndoDib ? std::min(UndoDib->Width(), pasted->Width()) : 0;
    // With an undo copy of 200 x 100 and a pasted picture of 300 x 50, the block is 200 x 50. If
    // SaveUndo succeeded without keeping a copy, as the base version does, both sizes are 0 and
    // the message below appears.
    const int h = UndoDib ? std::min(UndoDib->Height(), pasted->Height()) : 0;
    if (w <= 0 || h <= 0) WindowTwoUp(this)->MessageBox("schlechte Parameter", "", MB_OK);
    else CopyRect(Picture(), pasted, UndoX, UndoY, 0, 0, w, h);
    delete pasted;
}

TDib* TBildBase::FitSource(TClipboard& clipboard) {
    TDib* pasted = ClipboardPicture(clipboard, WindowTwoUp(this));
    // Fitting works on 24-bit pixels without a colour table only; a rejected picture is deleted
    // here, so the caller has nothing to free after null.
    if (pasted && (pasted->BitsPixel() != 24 || pasted->NumColors() != 0)) {
        MessageBox("Kein Bild mit Echtfarben.", "Klemmbrett", MB_OK);
        delete pasted;
        return nullptr;
    }
    return pasted;
}

TDib* TBildBase::Picture() const { return PicturePtr ? *PicturePtr : nullptr; }

void TBildBase::UndoTaken() {
    TLimneryApp* app = LimneryApp();
    if (app && app->Client) app->Client->MarkChanged(Picture());
}

void TBildBase::SetChanged() {
    // Raised when the shown part is rebuilt, resized or scrolled; a change of the picture itself
    // is reported by UndoTaken.
    if (ChangedFlag) *ChangedFlag = 1;
}

// A positive shift enlarges and a negative one reduces, by a factor of two for each step. Without
// a link the picture counts as unzoomed.
int TBildBase::Z() const { return ZoomShift ? *ZoomShift : 0; }

void TBildBase::CopyRect(TDib* target, TDib* source, int dx, int dy, int sx, int sy, int w, int h) {
    // Callers pass Picture() on unchecked in several places, so a missing picture ends here as a
    // copy of nothing.
    if (!target || !source) return;
    ausschnitt_copy(target, source, dx, dy, sx, sy, w, h);
}

// ---- stretched view -------------------------------------------------------------------------------

DEFINE_RESPONSE_TABLE1(TStretchBild, TBildBase)
    EV_WM_ERASEBKGND,
    EV_WM_SIZE,
END_RESPONSE_TABLE;

TStretchBild::TStretchBild(TWindow* parent, const char* title, TModule* module) : TBildBase(parent, title, module) {}

TStretchBild::~TStretchBild() {
    // The working copy lies in the owner's slot, so the owner must outlive the view. Clearing the
    // slot keeps the owner from deleting the same picture again.
    if (WorkCopyPtr) {
        delete *WorkCopyPtr;
        *WorkCopyPtr = nullptr;
    }
}

void TStretchBild::SetupWindow() {
    TBildBase::SetupWindow();
    RebuildShownCopy();
}

int TStretchBild::ShownLevel(const TDib& picture) {
    const TRect c = GetClientRect();
    int nx = 0, ny = 0;
    // For a picture of 1000 x 800 and a client area of 200 x 200 the width needs two halvings
    // (500, 250) and the height one (400), so n is 1. A zoom shift of -3 raises the result to 3; a
    // shift of 0 leaves 1.
    for (int pw = picture.Width(); pw > 2 * c.Width(); pw >>= 1) ++nx;
    for (int ph = picture.Height(); ph > 2 * c.Height(); ph >>= 1) ++ny;
    const int n = std::min(nx, ny);
    return n == 0 ? 0 : std::max(n, -Z());
}

void TStretchBild::RebuildShownCopy() {
    if (!WorkCopyPtr) return;
    // The record is cleared first, so that after an early return or a failed copy RefreshShownCopy
    // cannot take the slot for current.
    Made = ShownSource{};
    const TRect c = GetClientRect();
    TDib* picture = Picture();
    // An empty client area or a missing picture leaves the slot null; Paint tries again as soon as
    // there is something to draw.
    if (c.Width() <= 0 || c.Height() <= 0 || !picture) {
        delete *WorkCopyPtr;
        *WorkCopyPtr = nullptr;
        return;
    }
    SetChanged();
    const int m = ShownLevel(*picture);
    delete *WorkCopyPtr;
    *WorkCopyPtr = nullptr;
    // The level that HalvedCopy reports is handed to the owner even when no copy came back.
    int tried = 0;
    TDib* shown = limnery::HalvedCopy(picture, m, &tried);
    if (WorkLevelPtr) *WorkLevelPtr = tried;
    *WorkCopyPtr = shown;
    if (shown) Made = ShownSource{picture->Handle(), picture->Size(), m, shown->Handle()};
    if (m > 0) Invalidate(true);
}

void TStretchBild::RefreshShownCopy() {
    // The count rises whether or not the copy is made again; TPicMdiChild compares it before and
    // after creation to learn whether sizing has already dealt with the copy.
    ++SizeRefreshCount;
    TDib* picture = Picture();
    // The test compares handles, size and level, not pixels. After a change inside the same
    // picture it can still hold, so edits must go through AdjustView, which rebuilds
    // unconditionally.
    const bool current = picture && WorkCopyPtr && *WorkCopyPtr && Made.Shown == (*WorkCopyPtr)->Handle() &&
                         Made.Picture == picture->Handle() && Made.Size == picture->Size() &&
                         Made.Level == ShownLevel(*picture);
    if (!current) {
        RebuildShownCopy();
        return;
    }
    SetChanged();
}

void TStretchBild::AdjustView() {
    RebuildShownCopy();
    Invalidate(true);
}

LRESULT TStretchBild::EvCommand(uint id, HWND hWndCtl, uint notifyCode) {
    // A command with a control handle comes from a control, not a menu or a direct call, and is
    // passed on without looking at its id.
    if (hWndCtl) {
        ToParent(id, hWndCtl, notifyCode);
        return 1;
    }
    switch (id) {
        case CM_VIEW_REBUILD:
        case CM_PANEL_REFRESH: AdjustView(); break;
        case CM_PASTE_FIT:
            FitClipboard();
            AdjustView();
            break;
        // This only repaints from the existing copy, unlike CM_VIEW_REBUILD; the zoomed view
        // treats both alike and rebuilds.
        case CM_VIEW_REFRESH: Invalidate(true); break;
        case CM_BEFORE_CHANGE: SaveUndo(); break;
        case CM_EDITUNDO:
            Undo();
            AdjustView();
            break;
        case CM_EDITCOPY: CopyToClipboard(); break;
        case CM_EDITPASTE:
            PasteFromClipboard();
            AdjustView();
            break;
        default: ToParent(id, hWndCtl, notifyCode); break;
    }
    return 1;
}

void TStretchBild::Paint(TDC& dc, bool, TRect&) {
    // Missing links are an error worth a message, whereas a linked but empty picture slot below
    // just paints nothing.
    if (!PicturePtr || !WorkCopyPtr) {
        MessageBox("Kein Bild", "Fehler", MB_OK);
        return;
    }
    if (!*PicturePtr) return;
    // The slot can be empty after a rebuild without a client area, so the copy is made on demand
    // here.
    if (!*WorkCopyPtr) RebuildShownCopy();
    TDib* shown = *WorkCopyPtr;
    if (!shown) return;
    InvalidatePrintPage();
    const TRect c = GetClientRect();
    dc.SetStretchBltMode(COLORONCOLOR);
    // The whole copy is stretched over the whole client area, so the proportions follow the window
    // and not the picture.
    dc.StretchDIBits(c, TRect(0, 0, shown->Width(), shown->Height()), *shown);
}

// Paint covers the entire client area, so erasing first would only add flicker.
bool TStretchBild::EvEraseBkgnd(HDC) { return true; }

void TStretchBild::EvSize(uint sizeType, TSize& size) {
    TBildBase::EvSize(sizeType, size);
    const TRect c = GetClientRect();
    // A minimised or not yet sized window keeps its copy, since no halving level can be derived
    // from an empty area.
    if (!Picture() || c.Width() <= 0 || c.Height() <= 0) return;
    RefreshShownCopy();
    Invalidate(true);
    if (Panel) Panel->EvCommand(CM_RELAYOUT, nullptr, 0);
    Invalidate(true);
}

bool TStretchBild::SaveUndo() {
    // The new copy is made before the old one is deleted, so a failure leaves the previous undo
    // state usable. The copy covers the whole picture, hence the origin 0, 0.
    TDib* copy = copy_dib(Picture());
    if (!copy) return false;
    delete UndoDib;
    UndoDib = copy;
    UndoX = UndoY = 0;
    UndoTaken();
    return true;
}

void TStretchBild::Undo() {
    TDib* picture = Picture();
    if (!UndoDib || !picture) return;
    // The picture may have changed its size since the copy was taken: with a copy of 640 x 480 and
    // a picture of 600 x 500, 600 x 480 is restored. The copy is kept, so undoing twice gives the
    // same state and there is no redo.
    const int w = std::min(UndoDib->Width(), picture->Width() - UndoX);
    const int h = std::min(UndoDib->Height(), picture->Height() - UndoY);
    if (w > 0 && h > 0) ausschnitt_copy(picture, UndoDib, UndoX, UndoY, 0, 0, w, h);
}

void TStretchBild::CopyToClipboard() {
    TClipboard clipboard(GetHandle());
    // Emptying makes this window the clipboard's owner and has to precede placing data. If the
    // copy then fails, the clipboard stays empty.
    if (!clipboard.IsOpen() || !clipboard.EmptyClipboard()) return;
    TDib* copy = copy_dib(Picture());
    if (!copy) {
        MessageBox("kein Kopieren möglich", "Fehler", MB_OK);
        return;
    }
    copy->ToClipboard(clipboard);
    delete copy;
}

void TStretchBild::FitClipboard() {
    TClipboard clipboard(GetHandle());
    if (!clipboard.IsOpen()) return;
    TDib* pasted = FitSource(clipboard);
    if (!pasted) return;
    // Without an undo copy the picture is left untouched.
    if (!SaveUndo()) {
        delete pasted;
        return;
    }
    TDib* picture = Picture();
    TDib* fitted = Stretched(*pasted, picture->Width(), picture->Height());
    // The result is written into the existing picture object and does not replace it, so pointers
    // to it that others hold stay valid.
    if (!fitted) MessageBox("Kein Einpassen möglich!", "Fehler", MB_OK);
    else dib_to_dib_copy(picture, fitted);
    delete fitted;
    delete pasted;
}

// ---- zoomed view ----------------------------------------------------------------------------------

DEFINE_RESPONSE_TABLE1(TScrollerBild, TBildBase)
    EV_WM_SIZE,
    EV_WM_HSCROLL,
    EV_WM_ERASEBKGND,
    EV_WM_RBUTTONDOWN,
    EV_WM_VSCROLL,
END_RESPONSE_TABLE;

TScrollerBild::TScrollerBild(TWindow* parent, const char* title, TModule* module) : TBildBase(parent, title, module) {
    Attr.Style |= WS_HSCROLL | WS_VSCROLL;
    SetBkgndColor(TColor::SysMenu);
    // Units of one pixel make scroll positions plain pixel counts. The range of 100 is a
    // placeholder until AdjustView sets the real one.
    Scroller = new TScroller(this, 1, 1, 100, 100);
    Scroller->ScrollTo(0, 0);
}

TScrollerBild::~TScrollerBild() {
    // The view frees the pictures in the record but not the record, which belongs to the owner and
    // must still exist at this point.
    if (Zoom) {
        delete Zoom->CutOut;
        Zoom->CutOut = nullptr;
        delete Zoom->Shown;
        Zoom->Shown = nullptr;
    }
}

void TScrollerBild::SetupWindow() {
    TBildBase::SetupWindow();
    if (Zoom) {
        delete Zoom->CutOut;
        Zoom->CutOut = nullptr;
    }
    // The ranges come first, because BuildCutOut works out its rectangle from the scroller.
    AdjustView();
    BuildCutOut();
}

void TScrollerBild::AdjustView() {
    // The outer rectangle is used because it stays the same when scroll bars appear or vanish,
    // while the client area would change with the ranges set here.
    const TRect outer = GetWindowRect();
    TDib* picture = Picture();
    if (!Scroller) return;
    if (outer.Width() == 0 || outer.Height() == 0) {
        // Without a size, no bars either: bars would leave a small window's
        // client empty, and its first size would never reach it as WM_SIZE.
        Scroller->SetRange(0, 0);
        return;
    }
    if (!picture) return;
    const int z = Z();
    const int pw = limnery::ShiftByZoom(picture->Width(), z), ph = limnery::ShiftByZoom(picture->Height(), z);
    long xr = std::max(0, pw - outer.Width()), yr = std::max(0, ph - outer.Height());
    // With both bars present each one hides a strip that must be reachable too. A picture of 1000
    // x 800 in a window of 600 x 500 gives ranges of 400 and 300, and bars 17 pixels wide raise
    // them to 417 and 317.
    if (xr > 0 && yr > 0) {
        xr += ::GetSystemMetrics(SM_CXVSCROLL);
        yr += ::GetSystemMetrics(SM_CYHSCROLL);
    }
    Scroller->SetRange(xr, yr);
    Invalidate(true);
}

TRect TScrollerBild::CutOutRect() {
    const TRect c = GetClientRect();
    TDib* picture = Picture();
    if (c.Width() <= 0 || c.Height() <= 0 || !picture || !Scroller) return TRect(0, 0, 0, 0);
    const int z = Z();
    // Client pixels become picture pixels through the opposite shift: a client width of 400 covers
    // 200 picture columns at a shift of 1, and 800 at -1, but never more than the picture has.
    const int w = std::min(limnery::ShiftByZoom(c.Width(), -z), picture->Width());
    const int h = std::min(limnery::ShiftByZoom(c.Height(), -z), picture->Height());
    // Picture rows count from the bottom while the scroll position counts from the top, so the
    // position is turned round: with a range of 317, position 0 gives row 317 and position 317
    // gives row 0. Without a range the cut-out starts at row 0.
    const long yRaw = Scroller->YRange ? Scroller->YRange - Scroller->YPos : 0;
    const long xRaw = Scroller->XRange ? Scroller->XPos : 0;
    const int y = limnery::ShiftByZoom(static_cast<int>(yRaw), -z), x = limnery::ShiftByZoom(static_cast<int>(xRaw), -z);
    if (w <= 0 || h <= 0) return TRect(0, 0, 0, 0);
    return TRect(x, y, x + w, y + h);
}

void TScrollerBild::BuildCutOut() {
    SetChanged();
    const TRect r = CutOutRect();
    TDib* picture = Picture();
    if (r.Width() <= 0 || r.Height() <= 0 || !picture || !Zoom) return;
    // The new cut-out is allocated before the old one is deleted, so after a failure the window
    // can go on showing the old one.
    TDib* cut = true_color_dib(r.Width(), r.Height());
    if (!cut) {
        MessageBox("kein neuer Ausschnitt möglich", "Fehler", MB_OK);
        return;
    }
    CopyRect(cut, picture, 0, 0, r.left, r.top, r.Width(), r.Height());
    delete Zoom->CutOut;
    Zoom->CutOut = cut;
    Zoom->X = r.left;
    Zoom->Y = r.top;
    delete Zoom->Shown;
    Zoom->Shown = nullptr;
    const int z = Z();
    // A reduced view takes a cut-out larger than the window and shows a halved copy of it: at a
    // shift of -2, 800 x 600 picture pixels become 200 x 150.
    if (z < 0) {
        Zoom->Shown = limnery::HalvedCopy(cut, -z);
        // The owner's working copy is the whole picture at the same reduction. It is made afresh
        // on each build, so every scroll step in a reduced view pays for it; at other shifts the
        // slot is left alone.
        if (WorkCopyPtr) {
            TDib* reduced = limnery::HalvedCopy(picture, -z);
            delete *WorkCopyPtr;
            *WorkCopyPtr = reduced;
        }
    }
}

void TScrollerBild::Rebuild() {
    AdjustView();
    BuildCutOut();
    Invalidate(true);
}

LRESULT TScrollerBild::EvCommand(uint id, HWND hWndCtl, uint notifyCode) {
    if (hWndCtl) {
        ToParent(id, hWndCtl, notifyCode);
        return 1;
    }
    switch (id) {
        case CM_EDITUNDO:
            Undo();
            // Undo only writes pixels back, so the scroll ranges still hold and the cut-out alone
            // is rebuilt.
            BuildCutOut();
            Invalidate(true);
            break;
        case CM_EDITCOPY: CopyToClipboard(); break;
        case CM_EDITPASTE:
            PasteFromClipboard();
            Rebuild();
            break;
        case CM_PASTE_FIT:
            FitClipboard();
            Rebuild();
            break;
        case CM_PANEL_REFRESH:
        case CM_VIEW_REFRESH:
        case CM_VIEW_REBUILD: {
            const TRect outer = GetWindowRect();
            // A window without a size has no cut-out to build, and this is the one path that
            // answers 0.
            if (outer.Width() == 0 || outer.Height() == 0) return 0;
            Rebuild();
            break;
        }
        case CM_BEFORE_CHANGE: SaveUndo(); break;
        default: ToParent(id, hWndCtl, notifyCode); break;
    }
    return 1;
}

void TScrollerBild::Paint(TDC& dc, bool, TRect&) {
    if (!Zoom || (!Zoom->CutOut && !Zoom->Shown)) return;
    TDib* p = Zoom->Shown ? Zoom->Shown : Zoom->CutOut;
    dc.SetStretchBltMode(COLORONCOLOR);
    const TRect c = GetClientRect();
    const long xr = Scroller ? Scroller->XRange : 0, yr = Scroller ? Scroller->YRange : 0;
    // The drawing coordinates are scrolled ones, so the visible area is the client rectangle moved
    // by the scroll position in each direction that has a range.
    TRect d = c;
    if (xr) d.Offset(static_cast<int>(Scroller->XPos), 0);
    if (yr) d.Offset(0, static_cast<int>(Scroller->YPos));
    const int z = Z();
    // Only an enlarged view scales here; a reduced one already has its final size in Shown.
    const int wp = z > 0 ? limnery::ShiftByZoom(p->Width(), z) : p->Width();
    const int hp = z > 0 ? limnery::ShiftByZoom(p->Height(), z) : p->Height();
    TRect dest;
    // With both ranges the picture fills the visible area. A direction without a range starts at 0
    // and takes the picture's own scaled size, which may leave a strip uncovered.
    if (xr && yr) dest = d;
    else if (yr) dest = TRect(0, d.top, wp, d.top + d.Height());
    else if (xr) dest = TRect(d.left, 0, d.left + wp, hp);
    else dest = TRect(0, 0, wp, hp);
    dc.StretchDIBits(dest, TRect(0, 0, p->Width(), p->Height()), *p);
    if (!(xr && yr)) {
        TLimneryApp* app = LimneryApp();
        const bool printing = app && app->PrintingCount > 0;
        // The strips are white while printing, so that the menu colour does not end up on paper.
        TBrush brush(printing ? TColor(255, 255, 255) : TColor(::GetSysColor(COLOR_MENU)));
        // The uncovered part of the visible area.
        if (!xr) dc.FillRect(TRect(wp, d.top, std::max<int>(d.right, wp), d.bottom), brush);
        // The maximum keeps the rectangle from turning inside out: a client height of 600 and a
        // picture height of 400 fill rows 400 to 600, while a height of 610 gives an empty strip.
        if (!yr) dc.FillRect(TRect(d.left, hp, d.right, std::max<int>(d.bottom, hp)), brush);
    }
    InvalidatePrintPage();
}

// Paint fills the area beside the picture itself, so nothing is erased beforehand.
bool TScrollerBild::EvEraseBkgnd(HDC) { return true; }

void TScrollerBild::EvSize(uint sizeType, TSize& size) {
    TBildBase::EvSize(sizeType, size);
    if (!Picture()) return;
    AdjustView();
    BuildCutOut();
    SetChanged();
    Invalidate(true);
}

void TScrollerBild::EvHScroll(uint code, uint pos, HWND ctl) {
    // The base moves the scroller first; BuildCutOut then reads the new position, and the panel
    // hears of the scroll once the cut-out matches it.
    TBildBase::EvHScroll(code, pos, ctl);
    BuildCutOut();
    Invalidate(true);
    SetChanged();
    if (Panel) Panel->HScroll(code, pos, ctl);
}

void TScrollerBild::EvVScroll(uint code, uint pos, HWND ctl) {
    TBildBase::EvVScroll(code, pos, ctl);
    BuildCutOut();
    Invalidate(true);
    SetChanged();
    if (Panel) Panel->VScroll(code, pos, ctl);
}

bool TScrollerBild::SaveUndo() {
    // Only the shown part is kept, together with its place in the picture, so changes outside the
    // window cannot be undone from this copy.
    const TRect r = CutOutRect();
    TDib* copy = true_color_dib(r.Width(), r.Height());
    if (!copy) return false;
    CopyRect(copy, Picture(), 0, 0, r.left, r.top, r.Width(), r.Height());
    delete UndoDib;
    UndoDib = copy;
    UndoX = r.left;
    UndoY = r.top;
    UndoTaken();
    return true;
}

void TScrollerBild::Undo() {
    TDib* picture = Picture();
    const TRect r = CutOutRect();
    if (!UndoDib || !picture || r.Width() <= 0 || r.Height() <= 0) return;
    const TRect kept(UndoX, UndoY, UndoX + UndoDib->Width(), UndoY + UndoDib->Height());
    // The view may have been scrolled since, so only the overlap is restored. A copy kept from
    // (100, 50) to (300, 250) and a view from (200, 0) to (400, 200) share 100 x 150 pixels at
    // (200, 50), read from (100, 0) of the copy.
    const int l = std::max(r.left, kept.left), b = std::max(r.top, kept.top);
    const int rt = std::min(r.right, kept.right), t = std::min(r.bottom, kept.bottom);
    if (rt > l && t > b) CopyRect(picture, UndoDib, l, b, l - UndoX, b - UndoY, rt - l, t - b);
}

void TScrollerBild::CopyToClipboard() {
    TClipboard clipboard(GetHandle());
    if (!clipboard.IsOpen() || !clipboard.EmptyClipboard()) return;
    // Only the visible cut-out is copied, in picture pixels and without the zoom.
    const TRect r = CutOutRect();
    TDib* copy = true_color_dib(r.Width(), r.Height());
    if (!copy) {
        MessageBox("kein Kopieren möglich", "Fehler", MB_OK);
        return;
    }
    CopyRect(copy, Picture(), 0, 0, r.left, r.top, r.Width(), r.Height());
    copy->ToClipboard(clipboard);
    delete copy;
}

void TScrollerBild::FitClipboard() {
    TClipboard clipboard(GetHandle());
    if (!clipboard.IsOpen()) return;
    TDib* pasted = FitSource(clipboard);
    if (!pasted) return;
    const TRect r = CutOutRect();
    // The size is checked before SaveUndo, so a refusal neither replaces the undo copy nor marks
    // the picture as changed.
    if (r.Width() < 4 || r.Height() < 4) {
        MessageBox("Bildausschnitt zu klein.", "Abbruch", MB_OK);
        delete pasted;
        return;
    }
    if (!SaveUndo()) {
        delete pasted;
        return;
    }
    const int uw = UndoDib->Width(), uh = UndoDib->Height();
    // COLORONCOLOR drops rows and columns when it shrinks, so large pictures are halved step by
    // step first. For a target of 200 x 200, 1000 x 900 becomes 500 x 450 and then 250 x 225, and
    // the stretch does the rest.
    while (pasted->Width() >= 2 * uw && pasted->Height() >= 2 * uh) {
        TDib* half = small_dib_mix(pasted);
        // If a halving fails, the last good size goes to the stretch, which copes with any ratio.
        if (!half) break;
        delete pasted;
        pasted = half;
    }
    TDib* fitted = Stretched(*pasted, uw, uh);
    if (!fitted) MessageBox("Kein Einpassen möglich!", "Fehler", MB_OK);
    else CopyRect(Picture(), fitted, UndoX, UndoY, 0, 0, uw, uh);
    delete fitted;
    delete pasted;
}
