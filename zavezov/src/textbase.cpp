/*
 * Runs the tool windows that stamp the lines of an edit window onto the picture, in a chosen font
 * and at a chosen angle. TTextWindow holds the controls, State and the drag; TTextBase stamps with
 * a coloured picture, TSchriftAction with the result of a function. A new colour or size raises
 * Params->Changed, and the next MouseMove without a drag calls Rebuild, which makes State.ZielDib.
 * A press needs that dib, moves go to Tool, and the release writes the text and informs the parent
 * windows. State borrows its dibs and DCs, so SetupDC has to run before SetupState, and
 * SetupZielDC after ZielDib is set.
 */
#include "dialoge/textbase.h"

#include <cstdio>
#include <memory>

#include "dialoge/cmids.h"
#include "dialoge/farbbase.h"
#include "dialoge/funbase.h"
#include "dialoge/malbase.h"
#include "farben/farben.h"
#include "hover.h"
#include "own_items.h"
#include "ostrel/ostrel.h"
#include "owl/btnbitma.h"
#include "owl/button.h"
#include "owl/dc.h"
#include "owl/dib.h"
#include "owl/editfile.h"
#include "owl/gdiobjec.h"
#include "owl/opensave.h"
#include "owl/static.h"
#include "owl/updown.h"
#include "owl/wcursor.h"
#include "toolres.h"

namespace {
constexpr int kTextButtonId = 1004;
constexpr int kFontButtonId = 1005;
constexpr int kAngleId = 1006;
constexpr int kTextPicture = 23, kFontPicture = 24;
constexpr int CM_TEXT_NEW = 300, CM_TEXT_OPEN = 301, CM_TEXT_SAVE = 302;
}  // namespace

// The ids stand here as plain numbers and must stay equal to kTextButtonId, kFontButtonId and
// kAngleId, or the controls lose their handlers.
DEFINE_RESPONSE_TABLE1(TTextWindow, TDcBase)
    EV_WM_MOUSEMOVE,
    EV_UDN_DELTAPOS(1006, AngleSize),
    EV_BN_CLICKED(1004, TextBNClicked),
    EV_BN_CLICKED(1005, FontBNClicked),
END_RESPONSE_TABLE;

TTextWindow::TTextWindow(TWindow* parent, const char* title, TModule* module)
    : TDcBase(parent, title, module), Tool(new TPasteText("Text")) {}

TTextWindow::~TTextWindow() {
    Destroy();
    // A running drag is cancelled while Tool still exists, because cancel takes the tool's font
    // out of the DCs before deleting it.
    if (Dragging) Tool->cancel();
    // State merely borrows this dib, so the pointer is cleared and not deleted.
    State.ZielDib = nullptr;
    delete TextBitmap;
    delete FontBitmap;
    delete TextPicture;
    delete TextButton;
    delete FontPicture;
    delete FontButton;
    delete AngleField;
    delete AngleUpDown;
    delete SmallFont;
    delete Tool;
}

void TTextWindow::SetupWindow() {
    TDcBase::SetupWindow();
    State.Bitmap = nullptr;
    State.DC = nullptr;
    State.ZielDib = nullptr;
    ZweitDib = nullptr;
    Dragging = 0;

    HMODULE module = dialoge_tool_module();
    TextBitmap = new TBtnBitmap(module, kTextPicture);
    FontBitmap = new TBtnBitmap(module, kFontPicture);
    // Picture and button lie on the same spot; the button stays hidden until EvMouseMove finds the
    // pointer over it.
    make_hover_pair(this, kTextButtonId, *TextBitmap, TextPicture, TextButton);
    make_hover_pair(this, kFontButtonId, *FontBitmap, FontPicture, FontButton);
    TextPicture->MoveWindow(60, 0, 20, 20, true);
    TextButton->MoveWindow(60, 0, 20, 20, true);
    FontPicture->MoveWindow(80, 0, 20, 20, true);
    FontButton->MoveWindow(80, 0, 20, 20, true);
    TextPopup.AppendMenu(MF_STRING, CM_TEXT_NEW, "neu");
    TextPopup.AppendMenu(MF_STRING, CM_TEXT_OPEN, "laden");
    TextPopup.AppendMenu(MF_STRING, CM_TEXT_SAVE, "speichern");

    SmallFont = new TFont("Small Font", 16, 0, 0, 0, 400);
    const int angle = Params ? Params->TextAngle : 0;
    char text[16];
    std::snprintf(text, sizeof text, "%d", angle);
    AngleField = new TStatic(this, -1, text, 100, 0, 20, 19, 8);
    AngleField->Attr.Style |= SS_SUNKEN | SS_CENTER;
    AngleUpDown = new TUpDown(this, kAngleId, 120, 0, 14, 20, AngleField);
    // With this style the up-down writes its position into AngleField by itself. Styles are set
    // before Create because Create uses them.
    AngleUpDown->Attr.Style |= UDS_SETBUDDYINT;
    // The field is the buddy of the up-down, so its window has to exist first.
    AngleField->Create();
    AngleUpDown->Create();
    AngleField->SetWindowFont(*SmallFont, true);
    AngleUpDown->SetRange(-359, 359);
    AngleUpDown->SetPos(angle);
    AngleUpDown->ShowWindow(SW_HIDE);

    Tips.Add(TextButton->GetHandle(), TRect(0, 0, 20, 20), "Texte laden / speichern");
    Tips.Add(FontButton->GetHandle(), TRect(0, 0, 20, 20), "Schriftart wählen");
    Tips.Add(AngleUpDown->GetHandle(), TRect(0, 0, 20, 20), "Textwinkel setzen");
    Tips.Add(GetHandle(), TRect(100, 0, 120, 20), "mit Pfeiltasten Textwinkel setzen");

    SetupState();
    if (!State.DC && Loud()) MessageBox("Kein State.DC", "SetupState", MB_OK);
    MakeChooser();
    // Makes the first MouseMove build a paint picture, since none exists yet.
    if (Params) Params->Changed = 1;
}

// Deletes the owned paint picture and clears State's copy of the pointer with it. LButtonDown then
// refuses to start until Rebuild has made a new one.
void TTextWindow::DropPaint() {
    delete ZielDib;
    ZielDib = nullptr;
    State.ZielDib = nullptr;
}

// Points State at the current surface and shown dib. Without a shown dib just the DC is updated
// and the rest keeps its former values. SetupDC has to come first, because ScreenDC and
// ScreenBitmap are copied here.
void TTextWindow::SetupState() {
    if (!ScreenDC && Loud()) MessageBox("Kein BaseDc", "SetupState", MB_OK);
    State.DC = ScreenDC;
    TDib* shown = Shown();
    if (!shown) return;
    State.Dib = shown;
    // The paint picture belonged to the former section, so it goes. Callers that make a new one
    // must therefore store it after this call.
    DropPaint();
    if (Params) {
        // State gets addresses and not values, so later changes in Params show at once. FontPtr
        // points at the font pointer itself and thus survives the swap of fonts in FontBNClicked
        // and AngleSize.
        State.StretchFlag = &Params->ViewFlag;
        State.FontPtr = &Params->Font;
        State.ZoomShift = &Params->ZoomShift;
    }
    State.BildRect = TRect(0, 0, shown->Width(), shown->Height());
    State.Bitmap = ScreenBitmap;
    State.Fertig = State.ErsterPunkt = State.Absolut = 0;
    State.OriDib = Record ? Record->PicturePtr : nullptr;
    Invalidate(true);
}

// Lends State the full-size surface. SetupOriDC must have run before, and LButtonUp clears the DC
// and bitmap again after FreeOriSurface.
void TTextWindow::SetupOriState() {
    if (!OriDC && Loud()) MessageBox("Kein OriDc", "SetupState", MB_OK);
    State.OriDC = OriDC;
    State.OriBitmap = OriBitmap;
    State.OriDib = Record ? Record->PicturePtr : nullptr;
}

LRESULT TTextWindow::EvCommand(uint id, HWND control, uint notification) {
    // A menu choice arrives without a control handle; a control's own notification with an id in
    // this range goes on to the base class.
    if (!control && id >= static_cast<uint>(CM_TEXT_NEW) && id <= static_cast<uint>(CM_TEXT_SAVE + 1)) {
        TEditFile* edit = Record ? Record->TextEdit : nullptr;
        // The edit window may have been closed while Record still points to it, hence the check
        // before it is used.
        if (edit && TWindow::IsAlive(edit)) {
            if (id == CM_TEXT_NEW) edit->NewFile();
            else if (id == CM_TEXT_OPEN) edit->Open();
            else if (id == CM_TEXT_SAVE) edit->SaveAs();
        }
        return 1;
    }
    return TDcBase::EvCommand(id, control, notification);
}

void TTextWindow::EvCommandEnable(TCommandEnabler& enabler) {
    if (!enable_own_items(enabler, CM_TEXT_NEW, CM_TEXT_SAVE)) TDcBase::EvCommandEnable(enabler);
}

void TTextWindow::TextBNClicked() {
    const TRect r = GetWindowRect();
    // TrackPopupMenu takes screen coordinates, which GetWindowRect delivers. The choice comes back
    // to this window as a command and is handled in EvCommand.
    TextPopup.TrackPopupMenu(TPM_LEFTALIGN, r.left + 40, r.top + 22, 0, GetHandle());
}

// Lets the user choose a font, starting from the present one, and turns the choice by the current
// angle before it replaces Params->Font. Cancelling the dialog leaves font and colour as they
// were.
void TTextWindow::FontBNClicked() {
    if (!Params) return;
    // The dialog is filled from an existing font, so a default is made when there is none.
    if (!Params->Font) Params->Font = new TFont("Times Roman", 20, 8, 0, 0, 400);
    TChooseFontDialog::TData data;
    Params->Font->GetObject(data.LogFont);
    data.Color = TColor(0, 0, 0);
    data.Flags = 0x10541;
    data.FontType = 0x2000;
    if (TChooseFontDialog(this, data, TResId(), "Schriftart").Execute() != IDOK) return;
    LOGFONT lf = data.LogFont;
    // Windows counts both values in tenths of a degree: a TextAngle of 45 becomes 450.
    lf.lfEscapement = lf.lfOrientation = Params->TextAngle * 10;
    auto* made = new TFont(&lf);
    // The old font is deleted only after the new one has a handle; if creation fails, the old one
    // stays in use.
    if (!made->GetHandle()) {
        delete made;
    } else {
        delete Params->Font;
        Params->Font = made;
    }
    // Called even when the new font could not be made, since the dialog's colour is still valid.
    // The derived class decides whether the colour matters.
    FontChosen(data.Color);
}

// Computes the position the up-down is about to take, limits it to -359 to 359 and stores it as
// the angle. At 359 with a delta of 1 the sum 360 becomes 359 again.
bool TTextWindow::AngleSize(TNmUpDown& n) {
    if (!Params) return false;
    int angle = n.iPos + n.iDelta;
    if (angle < -359) angle = -359;
    if (angle > 359) angle = 359;
    Params->TextAngle = angle;
    // Raster fonts cannot be turned freely, so just a TrueType font is made anew. The angle is
    // stored in either case and applies once a TrueType font is chosen.
    if (Params->Font && is_true_type(*Params->Font)) {
        LOGFONT lf{};
        Params->Font->GetObject(lf);
        lf.lfEscapement = lf.lfOrientation = angle * 10;
        auto* made = new TFont(&lf);
        if (made->GetHandle()) {
            delete Params->Font;
            Params->Font = made;
        } else {
            delete made;
        }
    }
    return false;  // the up-down moves and shows it
}

// Shows the control that belongs to the strip under the pointer: x 60 to 79 text, 80 to 99 font,
// 100 to 119 angle, and this just for y from 3 to 21.
void TTextWindow::EvMouseMove(uint modifiers, TPoint& point) {
    TDcBase::EvMouseMove(modifiers, point);
    if (!AngleUpDown) return;
    if (point.y <= 2 || point.y >= 22) {
        AngleUpDown->ShowWindow(SW_HIDE);
        return;
    }
    // At x 100 the arrows are hidden here and shown again below. At x 120, where they begin,
    // neither test applies and they stay as they are.
    if (point.x <= 100 || point.x > 120) AngleUpDown->ShowWindow(SW_HIDE);
    if (point.x >= 60 && point.x < 80 && TextButton) show_hovered(PopupSlotPtr, TextButton);
    else if (point.x >= 80 && point.x < 100 && FontButton) show_hovered(PopupSlotPtr, FontButton);
    else if (point.x >= 100 && point.x < 120) AngleUpDown->ShowWindow(SW_SHOW);
}

void TTextWindow::CancelDrag() {
    Tool->cancel();
    // Cleared before the view is told, so a handler that comes back to this window finds no drag.
    Dragging = 0;
    if (TWindow* view = View(); view && TWindow::IsAlive(view)) view->EvCommand(CM_VIEW_REBUILD, 0, 0);
}

// During a drag this just moves the text. Otherwise it gets everything ready for a press: Tool's
// record, the cursor, the screen surface and, after a change, the paint picture.
void TTextWindow::MouseMove(uint modifiers, TPoint& point) {
    TDcBase::MouseMove(modifiers, point);
    if (Dragging) {
        Tool->move_step(point);
        return;
    }
    Tool->Record = Record;
    if (Loud())
        if (TWindow* view = View(); view && TWindow::IsAlive(view)) view->SetCursor(dialoge_tool_tmodule(), 1);
    if (!State.DC || !State.Bitmap) {
        if (!Shown()) {
            if (Loud()) MessageBox("kein ausschnitt", "MouseMove", MB_OK);
            return;
        }
        SetupDC();
        SetupState();
    }
    // Doing the rebuild here joins several changes of settings into one computation, made when the
    // pointer returns.
    if (Params && Params->Changed) Rebuild();
}

// Starts a stamp at the pointer, or cancels the one in progress. Dragging is set early and taken
// back on each refusal, so it stays 1 only when Tool->begin succeeded.
void TTextWindow::LButtonDown(uint, TPoint& point) {
    if (Dragging) {
        CancelDrag();
        return;
    }
    if (!Params) return;
    Dragging = 1;
    State.ErsterPunkt = 1;
    State.AnglePtr = &Params->TextAngle;
    State.Edit = Record ? Record->TextEdit : nullptr;
    TWindow* view = View();
    if (view && !TWindow::IsAlive(view)) view = nullptr;
    // Missing text is reported ahead of a missing picture; the caption tests the same condition
    // and so fits the message.
    const char* refusal = !State.Edit ? "kein Text" : !view ? "kein Bild" : nullptr;
    const char* caption = !State.Edit ? "Textfenster" : "Fehler";
    if (refusal) {
        if (Loud()) MessageBox(refusal, caption, MB_OK);
        Dragging = 0;
        return;
    }
    if (!State.ZielDib) {
        Dragging = 0;
        return;
    }
    Tool->Record = Record;
    if (!Tool->begin(view, point, &State)) Dragging = 0;
}

// Ends the drag at the release point. The text goes into the shown dib first and, where that dib
// is not the picture at full size, once more into the full picture.
void TTextWindow::LButtonUp(uint, TPoint& point) {
    if (!Dragging || !State.ErsterPunkt) return;
    TWindow* view = View();
    if (view && !TWindow::IsAlive(view)) view = nullptr;
    Tool->move_step(point);
    // The view is told before finish_step and commit alter a dib, while the old pixels are still
    // there.
    if (view) view->EvCommand(CM_BEFORE_CHANGE, 0, 0);
    Dragging = 0;
    Tool->finish_step();
    // When stretched or zoomed out, the shown dib lacks the picture's full resolution, so commit
    // draws the text again at full size.
    if (Params && (Params->ViewFlag || Params->ZoomShift < 0)) {
        SetupOriDC();
        SetupOriState();
        bool owned = false;
        // The subclass reports through owned who deletes the dib: TTextBase makes a new one for
        // this stamp, TSchriftAction lends its ZweitDib.
        TDib* paint = FullPaint(owned);
        State.OriZielDib = paint;
        if (paint && OriBitmap) Tool->commit();
        FreeOriSurface();
        // The surface is gone by now, so State must not keep pointers into it.
        State.OriDC = nullptr;
        State.OriBitmap = nullptr;
        State.OriZielDib = nullptr;
        if (owned) delete paint;
        if (!Params->ViewFlag) makeSmallDib();
        if (Parent && Parent->Parent) Parent->Parent->EvCommand(CM_PICTURE_REPLACED, 0, 0);
    } else if (Parent) {
        Parent->EvCommand(CM_PICTURE_CHANGED, 0, 0);
    }
    Dragging = 0;
    if (view) view->Invalidate(true);
    if (Params && Params->LogicMode == 3) Params->Changed = 1;
}

// Returns true when the click was used up by cancelling a drag; false leaves it to the caller.
bool TTextWindow::RButtonDown(uint, TPoint&) {
    if (!Dragging) return false;
    CancelDrag();
    return true;
}

void TTextWindow::ReSize(uint sizeType, TSize& size) {
    // The drag must end before the base class handles the new size, because Tool draws on surfaces
    // that State describes for the old one.
    if (Dragging) CancelDrag();
    TDcBase::ReSize(sizeType, size);
    if (Shown()) SetupState();
    if (Params) Params->Changed = 1;
}

void TTextWindow::VScroll(uint code, uint position, HWND control) {
    if (Dragging) CancelDrag();
    TDcBase::VScroll(code, position, control);
    if (Shown()) SetupState();
}

void TTextWindow::HScroll(uint code, uint position, HWND control) {
    if (Dragging) CancelDrag();
    TDcBase::HScroll(code, position, control);
    if (Shown()) SetupState();
}

// ---- TTextBase -----------------------------------------------------------------------

TTextBase::TTextBase(TWindow* parent, const char* title, TModule* module) : TTextWindow(parent, title, module) {}

TTextBase::~TTextBase() {
    close_panel_slot(ColourPanelSlot);
    // Destroying the window here, and not first in the base destructor, keeps the overrides of
    // this class in force while the window goes down.
    Destroy();
}

void TTextBase::MakeChooser() { make_colour_chooser(this, Params, SystemPtr, PopupSlotPtr, ColourPanelSlot); }

void TTextBase::Hilfe() { limnery_help(this, Params ? Params->ProgramPath : nullptr, 904); }

// The caller owns the returned dib, which is null without Params.
TDib* TTextBase::ColourPicture(TDib* picture) {
    return Params ? colour_picture(SystemPtr ? *SystemPtr : nullptr, *Params, Record, picture) : nullptr;
}

void TTextBase::Rebuild() {
    TWaitCursor wait;
    TDib* shown = Shown();
    if (!shown) {
        MessageBox("kein Ausschnitt", "TTextBase", MB_OK);
        return;
    }
    // Cleared ahead of the next checks, so a missing FarbBase is reported once and not at each
    // mouse move.
    Params->Changed = 0;
    DropPaint();
    if (!SystemPtr || !*SystemPtr) {
        MessageBox("kein FarbBase", "TMalTextBase", MB_OK);
        return;
    }
    SetupDC();
    SetupState();
    // Stored after SetupState, which would have deleted it through DropPaint.
    ZielDib = ColourPicture(shown);
    State.ZielDib = ZielDib;
    SetupZielDC();
    State.ZielDC = ZielDC;
    State.ZielBitmap = ZielBitmap;
}

TDib* TTextBase::FullPaint(bool& owned) {
    owned = true;
    return ColourPicture(Picture());
}

// Cancels a drag, or else picks the colour under the pointer if bit 0 of PanelFlags is set. A
// failed pick still counts as handled.
bool TTextBase::RButtonDown(uint modifiers, TPoint& point) {
    if (Dragging) return TTextWindow::RButtonDown(modifiers, point);
    if (!Params || !(Params->PanelFlags & 1)) return false;
    COLORREF colour = 0;
    if (!pick_view_colour(View(), Shown(), State.DC, *Params, point, colour)) return true;  // the colour stays
    Params->Colour = colour;
    Params->Changed = 1;
    notify_panel_slot(ColourPanelSlot);
    return true;
}

void TTextBase::FontChosen(const TColor& colour) {
    Params->Colour = colour;
    Params->Changed = 1;
    notify_panel_slot(ColourPanelSlot);
}

// ---- TSchriftAction ---------------------------------------------------------------------

TSchriftAction::TSchriftAction(TWindow* parent, const char* title, TModule* module)
    : TTextWindow(parent, title, module) {}

TSchriftAction::~TSchriftAction() { Destroy(); }

void TSchriftAction::SetupWindow() {
    TTextWindow::SetupWindow();
    // Without palette from here on, with a new screen surface.
    delete Palette;
    Palette = nullptr;
    SetupDC();
    // State still holds the DC and bitmap from the base SetupWindow, so it has to be filled again
    // after SetupDC.
    SetupState();
    if (TWindow* view = View(); view && TWindow::IsAlive(view)) view->SetCursor(dialoge_tool_tmodule(), 1);
}

void TSchriftAction::MakeChooser() { make_function_chooser(this, Params, SystemPtr, PopupSlotPtr); }

void TSchriftAction::Hilfe() { limnery_help(this, Params ? Params->ProgramPath : nullptr, 908); }

void TSchriftAction::LButtonDown(uint modifiers, TPoint& point) {
    // While Changed is set the paint picture is out of date, so no new stamp may begin. A press
    // during a drag still passes, to cancel it.
    if (!Dragging && Params && Params->Changed) return;
    TTextWindow::LButtonDown(modifiers, point);
}

// Computes the function's result and derives the paint picture from it. Changed is cleared at the
// very end, so a function without a result is tried again at the next move.
void TSchriftAction::Rebuild() {
    TDib* shown = Shown();
    if (Dragging || !shown) return;
    const bool stretched = Params->ViewFlag != 0;
    const int z = Params->ZoomShift;
    // Stretched or zoomed out, the function works on the whole picture, so that commit has a paint
    // picture at full size.
    TDib* r = DoFunction(stretched || z < 0 ? Picture() : shown);
    if (!r) return;
    DropPaint();
    SetupDC();
    SetupState();
    if (!stretched && z >= 0) {
        ZielDib = r;
    } else {
        // ZweitDib keeps the full-size result for FullPaint, while a reduced copy serves the
        // preview. In the plain view above, the result itself becomes ZielDib.
        delete ZweitDib;
        ZweitDib = r;
        if (shown->Width() == 0) return;
        TRect region;
        OriView(region);
        ZielDib = reduce_to_shown(r, shown, region, stretched, z);
    }
    State.ZielDib = ZielDib;
    SetupZielDC();
    State.ZielDC = ZielDC;
    State.ZielBitmap = ZielBitmap;
    Params->Changed = 0;
}

// Lends the dib kept by Rebuild. It may be null, and LButtonUp then leaves out commit.
TDib* TSchriftAction::FullPaint(bool& owned) {
    owned = false;
    return ZweitDib;
}

// The colour is ignored, because the letters take their pixels from the function's result.
void TSchriftAction::FontChosen(const TColor&) { State.FontPtr = Params ? &Params->Font : nullptr; }

void TSchriftAction::VScroll(uint code, uint position, HWND control) {
    TTextWindow::VScroll(code, position, control);
    // SetupState has dropped the paint picture of the former section, so the next MouseMove must
    // compute one for the new section.
    if (Params) Params->Changed = 1;
}

void TSchriftAction::HScroll(uint code, uint position, HWND control) {
    TTextWindow::HScroll(code, position, control);
    if (Params) Params->Changed = 1;
}
