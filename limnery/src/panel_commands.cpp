// The editing panel's commands: picture changes from the tool windows, the
// view and zoom commands, the buttons of the strip and the menu commands.
#include <algorithm>
#include <climits>
#include <string>

#include "app.h"
#include "dialoge/cmids.h"
#include "farben/farben.h"
#include "limnery_resources.h"
#include "mdiclient.h"
#include "ostrel/ostrel.h"
#include "owl/clipboar.h"
#include "panel.h"

using namespace limnery;

namespace {

constexpr int kStrip = 26, kTextBox = 100;
constexpr int CM_VIEW_TOGGLE = 900, CM_PASTE_FIT = 4, CM_PRINT_PAGE = 93;
// The layer's largest picture in pixels.
constexpr long long kPixelCap = 1LL << 28;

// A zone covers x from From up to but not including To, in the panel's client coordinates; Button
// is an index into Buttons.
struct HoverZone {
    int From, To, Button;
};
// The zones don't overlap, so at most one fits a position: x = 22 belongs to BtnMode, not to
// BtnSave. Nothing is listed from 42 to 261, where the system dialog has its place.
const HoverZone kZones[] = {
    {4, 22, TBildDialog::BtnSave},    {22, 42, TBildDialog::BtnMode},   {262, 282, TBildDialog::BtnLogic},
    {282, 302, TBildDialog::BtnRange}, {302, 322, TBildDialog::BtnUndo}, {322, 342, TBildDialog::BtnView},
    {342, 362, TBildDialog::BtnHelp},
};

}  // namespace

namespace limnery {

// Takes what follows the first colon and the one character after it: "Bild: Haus" has its colon at
// 4 and gives "Haus". Without a colon the whole caption is the name. For "Bild:" the start would
// be 6 in a string of 5, where substr throws, so the length is tested first. Later colons stay in
// the name.
std::string NameFromCaption(const std::string& caption) {
    const auto colon = caption.find(':');
    if (colon == std::string::npos) return caption;
    return colon + 2 <= caption.size() ? caption.substr(colon + 2) : std::string();
}

}  // namespace limnery

void TBildDialog::SetChangedFlag() {
    if (ChangedPtr) *ChangedPtr = 1;
}

int TBildDialog::ZoomShiftValue() const { return ZoomShiftPtr ? *ZoomShiftPtr : 0; }

// The buffer holds 255 characters and the closing zero, so a longer caption is cut. Without a
// parent it stays empty and so does the name.
std::string TBildDialog::WindowName() const {
    char caption[256] = {};
    if (Parent) Parent->GetWindowText(caption, sizeof caption);
    return NameFromCaption(caption);
}

// PopupSlot may hold a strip button or a window entered by the system dialog, which gets the
// slot's address. It can be destroyed while the slot still names it, hence the IsAlive test. The
// popup is hidden and forgotten here, not deleted.
void TBildDialog::HidePopup() {
    if (PopupSlot) {
        if (TWindow::IsAlive(PopupSlot)) PopupSlot->ShowWindow(SW_HIDE);
        PopupSlot = nullptr;
    }
}

void TBildDialog::TellWindowReplaced() {
    if (Parent) Parent->EvCommand(CM_PICTURE_REPLACED, nullptr, 0);
}

// The null keeps a second call from deleting the same picture again. WorkLevel isn't touched, so a
// caller that starts over from the full picture sets it as well.
void TBildDialog::DropWorkCopy() {
    delete WorkCopy;
    WorkCopy = nullptr;
}

// Commands with a control's handle come from the strip's buttons and are settled first. The others
// go to the base class and then through the switch and the id ranges below, where the panel adds
// its own part. Some cases return the base's result, others a fixed value.
LRESULT TBildDialog::EvCommand(uint id, HWND hWndCtl, uint notifyCode) {
    // The strip's buttons come from their controls.
    if (hWndCtl) {
        switch (id) {
            case 1000: case 1001: case 1002: case 1003: case 1004: case 994: case 999:
                HidePopup();
                ButtonCommand(id);
                return 1;
            default: return TWindow::EvCommand(id, hWndCtl, notifyCode);
        }
    }
    // The refresh and the colour system ids belong to the panel alone: the base class doesn't get
    // them and the result is 1.
    const bool own = id == CM_PANEL_REFRESH || (id >= CM_SYSTEM_RGB && id <= CM_SYSTEM_GBG);
    LRESULT result = own ? 1 : TWindow::EvCommand(id, hWndCtl, notifyCode);
    // The command just passed on may have destroyed this panel. No member may be touched before
    // this test.
    if (!TWindow::IsAlive(this)) return result;
    HidePopup();
    switch (id) {
        case 100: case 101: case 102: return result;
        // The id less 900 is the mode: 905 asks SwitchMode for mode 5. Without a view there is
        // nothing to switch and the result is 0.
        case 901: case 902: case 903: case 904: case 905: case 906: case 907: case 908:
            if (!View) return 0;
            return SwitchMode(static_cast<int>(id) - 900) ? 1 : 0;
        case CM_PICTURE_CHANGED: PictureChanged(); return 1;
        // The working copy goes first, then the view rebuilds, and then the shown picture is
        // chosen anew; the tool hears of it last, when the new picture is in place.
        case CM_PANEL_REFRESH:
            DropWorkCopy();
            if (View) View->EvCommand(CM_VIEW_REBUILD, nullptr, 0);
            ChooseShown();
            if (Tool) {
                TSize size(0, 0);
                Tool->ReSize(0, size);
            }
            SetChangedFlag();
            return 1;
        case CM_RELAYOUT: ChooseShown(); return result;
        // The range window reports its own closing, so its pointer is just forgotten; CanClose
        // then finds nothing left to close.
        case CM_RANGE_CLOSED:
            RangeWindow = nullptr;
            SetChangedFlag();
            return 0;
        case CM_TEXT_CLOSED:
            if (Record) Record->TextEdit = nullptr;
            return 1;
        // The base class has already had this command above; here it is merely reported as done.
        case CM_EDITUNDO: return 1;
        case CM_VIEW_TOGGLE: return ToggleView();
        case 1000: case 1001: case 1002: case 1003: case 1004: case 994: case 999:
            ButtonCommand(id);
            return 1;
        default: break;
    }
    // The distance from the first id is the system's number, so the ids must stay in one unbroken
    // row in the order of the systems. The logic ids below work the same way.
    if (id >= CM_SYSTEM_RGB && id <= CM_SYSTEM_GBG) {
        ChangeSystem(static_cast<int>(id) - CM_SYSTEM_RGB);
        return 1;
    }
    if (id >= CM_LOGIC_COPY && id <= CM_LOGIC_XOR) {
        ChangeLogic(static_cast<int>(id) - CM_LOGIC_COPY);
        return result;
    }
    if (id >= 800 && id <= 807) ViewCommand(id);
    return result;
}

// In the cut-out view at zoom shift 0 or more, only the rectangle of CutOut's size at Zoom->X,
// Zoom->Y is copied, without a rebuild. In the overview or at a negative shift the display rests
// on a reduced copy, which is dropped and made anew. The window is told in both cases.
void TBildDialog::PictureChanged() {
    TDib* picture = PicturePtr ? *PicturePtr : nullptr;
    if (Params && !Params->ViewFlag && Zoom && ZoomShiftValue() >= 0) {
        if (picture && Zoom->CutOut)
            ausschnitt_copy(picture, Zoom->CutOut, Zoom->X, Zoom->Y, 0, 0, Zoom->CutOut->Width(),
                            Zoom->CutOut->Height());
    } else {
        DropWorkCopy();
        if (View) View->EvCommand(CM_VIEW_REBUILD, nullptr, 0);
        ChooseShown();
    }
    TellWindowReplaced();
}

// Replaces the dialog and the colour system that comes with it. The new dialog is made before the
// old one is deleted, and System is changed over in between, so it doesn't point to the old
// dialog's system when that dialog goes. If the kit can't make a dialog, System and SystemDialog
// both end as null.
void TBildDialog::ChangeSystem(int system) {
    if (!Params) return;
    Params->ColourSystem = system;
    SetChangedFlag();
    TFarbSystem* made = nullptr;
    TSystemDialog* dialog =
        Kit.MakeSystemDialog ? Kit.MakeSystemDialog(this, Params, &PopupSlot, &ColourPanel, &made) : nullptr;
    System = made;
    delete SystemDialog;
    SystemDialog = dialog;
    if (SystemDialog) {
        // The dialog takes x 42 to 121 of the strip, right after the mode button's zone.
        SystemDialog->SetWindowPos(nullptr, 42, 2, 80, 20, SWP_NOZORDER);
        SystemDialog->ShowWindow(SW_SHOW);
    }
    // The colour panel is told after Params holds the new number and the new dialog is in place,
    // so it reads current values.
    if (ColourPanel) ColourPanel->EvCommand(CM_PARAMS_CHANGED, nullptr, 0);
    if (Tool) Tool->Reset();
}

void TBildDialog::ChangeLogic(int mode) {
    if (!Params) return;
    Params->LogicMode = mode;
    // The mask keeps the index within the four logic bitmaps: mode 2 takes the third. The button
    // and the picture it covers get the same image, so the strip doesn't change its look when the
    // mouse brings the button up.
    if (TBtnBitmap* b = Bitmaps[BmpLogic0 + (mode & 3)]) {
        if (Buttons[BtnLogic]) Buttons[BtnLogic]->SetImage(b->GetHandle(), IMAGE_BITMAP);
        if (Pictures[BtnLogic]) Pictures[BtnLogic]->SetImage(b->GetHandle(), IMAGE_BITMAP);
    }
    SetChangedFlag();
    if (ColourPanel) ColourPanel->EvCommand(CM_PARAMS_CHANGED, nullptr, 0);
}

// Switches between the overview (ViewFlag 1, TStretchBild) and the cut-out (ViewFlag 0,
// TScrollerBild with a zoom record). The view object is replaced, so the links to it, the menu
// texts and the slots of the shown picture must all be renewed before the tool is told.
LRESULT TBildDialog::ToggleView() {
    if (!Params) return 1;
    Status("Bitte warten", true);
    // This runs before the flag is turned, so flag 0 gives the name of the view about to come, the
    // overview.
    Status(Params->ViewFlag == 0 ? "Übersicht" : "Ausschnitt", false);
    if (Params->MainWindow) Params->MainWindow->Invalidate(true);
    Params->ViewFlag = Params->ViewFlag ? 0 : 1;
    TBildBase* old = View;
    if (Params->ViewFlag) {
        if (ZoomShiftValue() != 0) Status("Ansichtszoom wird für Übersicht auf normal gesetzt.", true);
        for (uint pos = 0; pos < 3; ++pos) ViewMenu.EnableMenuItem(pos, MF_BYPOSITION | MF_GRAYED);
        // The overview works without a zoom shift. The value is set to 0 through the pointer, so a
        // return to the cut-out starts at normal size too.
        if (ZoomShiftPtr) *ZoomShiftPtr = 0;
        // The entry names the view that the next click would bring, not the present one.
        ModeMenu.ModifyMenu(900, MF_BYCOMMAND | MF_STRING, 900, "Ausschnitt");
        auto* view = new TStretchBild(this);
        // View is null while the old view is deleted, so a call that reaches the panel meanwhile
        // finds no view instead of a half-destroyed one.
        View = nullptr;
        delete old;
        DropWorkCopy();
        View = view;
        LinkView();
        View->Create();
        Layout();
        // The record goes last: the old scrolling view held a pointer to it and must be gone
        // before.
        delete Zoom;
        Zoom = nullptr;
    } else {
        for (uint pos = 0; pos < 3; ++pos) ViewMenu.EnableMenuItem(pos, MF_BYPOSITION | MF_ENABLED);
        ModeMenu.ModifyMenu(900, MF_BYCOMMAND | MF_STRING, 900, "Übersicht");
        auto* view = new TScrollerBild(this);
        // The stretched view deletes its shown copy, the working copy, with it.
        View = nullptr;
        delete old;
        WorkLevel = 0;
        if (ZoomShiftValue() < 0) ReduceWorkCopy();
        View = view;
        LinkView();
        // The new view gets its record before Create, so the record is in place while the window
        // is set up.
        Zoom = new SZoomRecord;
        view->Zoom = Zoom;
        View->Create();
        Layout();
        View->Invalidate(true);
    }
    // The tool windows never keep a slot of the record just deleted.
    TDib** shown = Params->ViewFlag || !Zoom ? &WorkCopy : (WorkCopy ? &Zoom->Shown : &Zoom->CutOut);
    // The slot is the address of a picture pointer, so its holders follow when the picture in it
    // is replaced. It is &WorkCopy in the overview; in the cut-out it is &Zoom->Shown with a
    // working copy and &Zoom->CutOut without. Record, tool and own entry must get the same slot.
    if (Record) Record->ShownPtr = shown;
    if (Tool) Tool->ShownPtr = shown;
    if (Params->OwnEntry) Params->OwnEntry->ShownPtr = shown;
    ChooseShown();
    SetChangedFlag();
    if (Tool) {
        TSize one(1, 1);
        Tool->ReSize(0, one);
    }
    return 1;
}

// The zoom commands 800 to 802 leave the switch by break and share the refresh at the end. The
// others return from their case, as do zoom steps that are refused, which change nothing.
void TBildDialog::ViewCommand(uint id) {
    TDib* picture = PicturePtr ? *PicturePtr : nullptr;
    switch (id) {
        case 800:
            if (ZoomShiftPtr) *ZoomShiftPtr = 0;
            SetChangedFlag();
            DropWorkCopy();
            WorkLevel = 0;
            break;
        // One zoom step in. The new shift is tested before it is stored. The product is taken in
        // 64 bits: 16384 by 16384 is exactly the cap and passes, one pixel more on a side is
        // refused.
        case 801: {
            if (!ZoomShiftPtr || !picture) return;
            const int z = *ZoomShiftPtr + 1;
            const long long w = ShiftByZoom(picture->Width(), z), h = ShiftByZoom(picture->Height(), z);
            if (z > 30 || w * h > kPixelCap) return;
            *ZoomShiftPtr = z;
            SetChangedFlag();
            WorkLevel = 0;
            // A halved copy can't be turned back into a finer one. It is dropped and, if the shift
            // is still negative, made again from level 0; at shift 0 no copy is needed.
            if (WorkCopy) {
                DropWorkCopy();
                if (z < 0) ReduceWorkCopy();
            }
            break;
        }
        // One zoom step out, refused as soon as either side would fall below one pixel.
        case 802: {
            if (!ZoomShiftPtr || !picture) return;
            const int z = *ZoomShiftPtr - 1;
            if (ShiftByZoom(picture->Width(), z) < 1 || ShiftByZoom(picture->Height(), z) < 1) return;
            *ZoomShiftPtr = z;
            SetChangedFlag();
            // WorkLevel counts the halvings done. From shift 0 to -1 it is 1 > 0, so the picture
            // is halved; from -1 to -2 the copy is halved again. From 1 to 0 the test is 0 > 0 and
            // nothing is made.
            if (-z > WorkLevel) {
                // A failed halving leaves no working copy: the picture itself
                // is halved only into the first level.
                if (WorkCopy || WorkLevel == 0) {
                    // The half is made before the old copy is dropped, because that copy is its
                    // source.
                    TDib* half = small_dib_mix(WorkCopy ? WorkCopy : picture);
                    DropWorkCopy();
                    WorkCopy = half;
                }
                // The level also rises when no half came back. With a level above 0 and no copy,
                // the next step out skips the halving.
                ++WorkLevel;
            }
            break;
        }
        case 803: {
            if (!picture) return;
            // The window needs room for the strip and the text box besides the picture: a picture
            // shown 300 high with both present asks for 426.
            const int reserved = (StripShown() ? kStrip : 0) + (TextMode() ? kTextBox : 0);
            const int z = ZoomShiftValue();
            FitEditWindow(ShiftByZoom(picture->Width(), z), ShiftByZoom(picture->Height(), z) + reserved);
            if (View) View->Invalidate(true);
            return;
        }
        case 804: {
            if (!Parent || !PanelFlagsPtr) return;
            // The size is taken before the flag turns. It is the base for the new height, which
            // grows or shrinks by the strip's 26 pixels, so the picture's own area keeps its size:
            // 400 with the strip becomes 374 without it.
            const TRect r = Parent->GetClientRect();
            *PanelFlagsPtr ^= 1;
            const bool shown = StripShown();
            ViewMenu.ModifyMenu(804, MF_BYCOMMAND | MF_STRING, 804, shown ? "Werkzeuge entfernen " : "Werkzeuge anfügen");
            const int show = shown ? SW_SHOW : SW_HIDE;
            for (TStatic* p : Pictures)
                if (p) p->ShowWindow(show);
            if (Tool) Tool->ShowWindow(show);
            if (SystemDialog) SystemDialog->ShowWindow(show);
            FitEditWindow(r.Width(), r.Height() + (shown ? kStrip : -kStrip));
            Layout();
            return;
        }
        case 805: {
            if (!Parent || !PanelFlagsPtr) return;
            // The client size is noted before the frame changes, because removing or adding the
            // title shifts it; the calls below bring the same size back.
            const TRect r = Parent->GetClientRect();
            *PanelFlagsPtr ^= 2;
            const uint32 styles = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
            const bool bare = *PanelFlagsPtr & 2;
            ViewMenu.ModifyMenu(805, MF_BYCOMMAND | MF_STRING, 805, bare ? "Titel anfügen" : "Titel entfernen");
            // SWP_FRAMECHANGED makes Windows work out the frame again after the style change; the
            // other flags leave size, place, order and activation alone.
            const uint frame = SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED;
            if (bare) Parent->ModifyStyle(styles, 0, frame);
            else Parent->ModifyStyle(0, styles, frame);
            FitEditWindow(r.Width(), r.Height());
            // The frame's new size shows in the client rectangle only now.
            if (Parent->GetClientRect().Size() != r.Size()) FitEditWindow(r.Width(), r.Height());
            if (View) View->Invalidate(true);
            return;
        }
        case 806: CmZusatzbearbeitung(); return;
        case 807: CmZusatzansicht(); return;
        default: return;
    }
    // Reached by the three zoom commands, after the shift and the working copy have their new
    // values.
    if (View) View->EvCommand(CM_VIEW_REFRESH, nullptr, 0);
    ChooseShown();
}

// The panel's "Fenster schließen" and the menu's "schließen", which reach the
// panel of the active window first: the tool window agrees, then the editing
// window closes here, once; the command goes no further.
void TBildDialog::CloseFromMenu() {
    if (Tool) {
        // A refusal is asked again as long as the tool's thread is running. Once no thread runs,
        // or the kit has no such test, a refusal is final and the window stays open.
        while (!Tool->CanClose())
            if (!Kit.ThreadRunning || !Kit.ThreadRunning(Tool)) return;
    }
    if (Parent) Parent->CloseWindow();
}

void TBildDialog::EvCommandEnable(TCommandEnabler& ce) {
    TWindow::EvCommandEnable(ce);
    if (!TWindow::IsAlive(this) || ce.GetHandled()) return;
    // The popup menus' commands that EvCommand answers.
    const uint id = ce.GetId();
    // The zoom commands are open in the cut-out view alone, since the overview holds the shift at
    // 0.
    if (id >= 800 && id <= 802) ce.Enable(Params && !Params->ViewFlag);
    else if ((id >= 600 && id <= 603) || (id >= 803 && id <= 807) || id == CM_VIEW_TOGGLE || id == 24339)
        ce.Enable(View != nullptr);
}

// ---- the strip ------------------------------------------------------------------------------------

void TBildDialog::EvMouseMove(uint modKeys, TPoint& point) {
    // Shows the real button over its picture while the mouse is in its zone. The last popup is
    // hidden before the search, so moving on or leaving the zones takes the button away again.
    TWindow::EvMouseMove(modKeys, point);
    HidePopup();
    if (point.y <= 2 || point.y >= 22) return;
    for (const HoverZone& z : kZones) {
        if (point.x < z.From || point.x >= z.To) continue;
        // A locked logic button doesn't come up, and so can't be clicked.
        if (z.Button == BtnLogic && LogicLocked) return;
        if (TButton* b = Buttons[z.Button]) {
            b->ShowWindow(SW_SHOWNORMAL);
            // Remembering the button lets the next mouse move or command hide it.
            PopupSlot = b;
        }
        return;
    }
}

// A tooltip control sees the mouse over other windows only if the messages are relayed to it. The
// message isn't used up and goes on to the base class.
bool TBildDialog::PreProcessMsg(MSG& msg) {
    if (msg.message == WM_MOUSEMOVE && Tooltip && Tooltip->GetHandle())
        ::SendMessage(Tooltip->GetHandle(), TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&msg));
    return TWindow::PreProcessMsg(msg);
}

// TrackPopupMenu wants screen coordinates, so the window's rectangle is the base. The menu opens
// 24 pixels below the panel's top; a negative dx, as for the file menu, starts it left of the
// panel's edge.
void TBildDialog::PopupAt(TPopupMenu& menu, int dx) {
    const TRect r = GetWindowRect();
    menu.TrackPopupMenu(0, r.left + dx, r.top + 24, 0, GetHandle());
}

void TBildDialog::ButtonCommand(uint id) {
    switch (id) {
        case 1000: PopupAt(FileMenu, -24); break;
        case 1003: PopupAt(ModeMenu, 0); break;
        case 994: PopupAt(LogicMenu, 180); break;
        case 1001: PopupAt(ViewMenu, 220); break;
        case 1002:
            if (TButton* help = Buttons[BtnHelp]) {
                // Flips the help button between picture and text. BM_SETSTYLE takes the low word
                // of the style, hence the mask, and TRUE redraws the button at once.
                const uint32 style = help->GetStyle();
                help->SendMessage(BM_SETSTYLE, (style ^ BS_BITMAP) & 0xFFFF, TRUE);
            }
            if (Tool) Tool->Hilfe();
            break;
        case 999: CmUndo(); break;
        case 1004: OpenRangeWindow(); break;
        default: break;
    }
}

// The tool has the first say; the view menu opens if it returns false. The point is added to the
// view's corner, or to the panel's own when there is no view.
void TBildDialog::RButtonDown(uint modKeys, TPoint& point) {
    if (!Tool) return;
    if (Tool->RButtonDown(modKeys, point)) return;
    const TRect r = View ? View->GetWindowRect() : GetWindowRect();
    ViewMenu.TrackPopupMenu(0, r.left + point.x, r.top + point.y, 0, GetHandle());
}

// ---- menu commands --------------------------------------------------------------------------------

void TBildDialog::CePaste(TCommandEnabler& ce) {
    // The clipboard can be open in one window at a time. If another program holds it, IsOpen fails
    // and pasting is disabled for the moment.
    TClipboard clipboard(GetHandle());
    ce.Enable(clipboard.IsOpen() && clipboard.IsClipboardFormatAvailable(CF_DIB));
}

void TBildDialog::CmEditCopy() {
    if (View) View->EvCommand(CM_EDITCOPY, nullptr, 1);
}

void TBildDialog::CmEditPaste() {
    if (View) View->EvCommand(CM_EDITPASTE, nullptr, 1);
    TellWindowReplaced();
}

void TBildDialog::CmPasteFit() {
    if (View) View->EvCommand(CM_PASTE_FIT, nullptr, 1);
    TellWindowReplaced();
}

void TBildDialog::CmZusatzansicht() {
    TLimneryApp* app = LimneryApp();
    if (!app || !app->Client || !PicturePtr || !*PicturePtr) return;
    app->Client->OpenViewWindow(*PicturePtr, Params, WindowName().c_str());
}

void TBildDialog::CmZusatzbearbeitung() {
    TLimneryApp* app = LimneryApp();
    if (!app || !app->Client || !PicturePtr || !*PicturePtr) return;
    app->Client->OpenEditWindow(*PicturePtr, Params, WindowName().c_str());
}

// In the overview this is the whole picture; in the cut-out it is what the tool's slot holds now,
// so enlarging and reducing there work on the shown part.
TDib* TBildDialog::ToolPicture() const {
    if (Params && Params->ViewFlag) return PicturePtr ? *PicturePtr : nullptr;
    return Tool && Tool->ShownPtr ? *Tool->ShownPtr : nullptr;
}

// The new window gets its settings from Params, so the zoom shift is 0 just for the call and is
// put back afterwards. A shift of -2, say, holds again for this panel when the new window is open.
void TBildDialog::OpenAtZoomZero(TDib* picture) {
    TLimneryApp* app = LimneryApp();
    if (!picture || !app || !app->Client || !Params) return;
    const int kept = Params->ZoomShift;
    Params->ZoomShift = 0;
    const std::string name = WindowName();
    app->Client->OpenEditWindow(picture, Params, name.c_str());
    Params->ZoomShift = kept;
}

void TBildDialog::CmVergroessern() {
    HCURSOR previous = ::SetCursor(::LoadCursor(nullptr, IDC_WAIT));
    TDib* source = LimneryApp() ? ToolPicture() : nullptr;
    TDib* big = source ? enlarge(source, 1) : nullptr;
    if (big) {
        static const int kernel[28] = {-1, -1, -1, -1, -1, -1, 2, 2,  2, -1, -1, 2, 21, 2,
                                       -1, -1, 2,  2,  2,  -1, -1, -1, -1, -1, -1, 0, 21, 0};
        // The filter gets a copy through a plain pointer, so the static table keeps its values for
        // the next call whatever is done with them.
        int copy[28];
        std::copy(std::begin(kernel), std::end(kernel), copy);
        TDib* sharp = System ? System->filter(5, copy, big, 7) : nullptr;
        // If there is no colour system or no filtered result, the enlarged picture is opened as it
        // is.
        if (sharp) {
            delete big;
            big = sharp;
        }
        OpenAtZoomZero(big);
    }
    ::SetCursor(previous);
}

void TBildDialog::CmVerkleinern() {
    TDib* source = LimneryApp() ? ToolPicture() : nullptr;
    if (TDib* small = source ? small_dib_mix(source) : nullptr) OpenAtZoomZero(small);
}

void TBildDialog::CeUndo(TCommandEnabler& ce) { ce.Enable(true); }

void TBildDialog::CmUndo() {
    if (View) View->EvCommand(CM_EDITUNDO, nullptr, 0);
    TellWindowReplaced();
    SetChangedFlag();
}

void TBildDialog::CmDruckseite() {
    TLimneryApp* app = LimneryApp();
    if (app && app->Client) app->Client->EvCommand(CM_PRINT_PAGE, nullptr, 1);
}

// The entry is disabled while the client has a print page preview, so a second one can't be
// started from here.
void TBildDialog::CeDruckseite(TCommandEnabler& ce) {
    TLimneryApp* app = LimneryApp();
    ce.Enable(app && app->Client && !app->Client->PrintPagePreview);
}

// Also closes the range window, whatever the base class answered. The member and the record's
// range pointers are cleared before that window is told, so nothing reaches it through them while
// it goes.
bool TBildDialog::CanClose() {
    const bool may = TWindow::CanClose();
    if (RangeWindow && TWindow::IsAlive(RangeWindow)) {
        TWindow* range = RangeWindow;
        RangeWindow = nullptr;
        if (Record) {
            Record->RangeSystemPtr = nullptr;
            Record->RangeMaskPtr = nullptr;
            Record->RangeLowPtr = nullptr;
            Record->RangeHighPtr = nullptr;
        }
        range->EvCommand(CM_OWNER_CLOSING, nullptr, 0);
        // The command may have made the window delete itself. It is destroyed and deleted here
        // only if it is still alive, which avoids a second delete.
        if (TWindow::IsAlive(range)) {
            range->Destroy();
            delete range;
        }
    }
    RangeWindow = nullptr;
    return may;
}
