/*
 * Mixes a second picture into the shown one with one of five tools, chosen from a popup menu. The
 * source is another window's picture, found in the window list by the number in the field. State
 * is the block shared with the tools; it borrows pointers to surfaces and pictures that this
 * window owns, so it must be refilled after each rebuild. An undragged mouse move picks the tool
 * and prepares surfaces, a button press copies the source and begins a drag, further moves step
 * it, and the release finishes it and reports the change.
 */
#include "dialoge/mixbase.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "dialoge/cmids.h"
#include "hover.h"
#include "own_items.h"
#include "ostrel/ostrel.h"
#include "owl/btnbitma.h"
#include "owl/button.h"
#include "owl/dc.h"
#include "owl/dib.h"
#include "owl/gdiobjec.h"
#include "owl/mdichild.h"
#include "owl/static.h"
#include "owl/updown.h"
#include "owl/wcursor.h"
#include "toolres.h"

namespace {
// Both ids are repeated as plain numbers in the response table below, so a change here must be
// made there too.
constexpr int kToolButtonId = 1004;
constexpr int kNumberId = 1005;
// The pictures are numbered in tool order: index 0 (copy) loads 116 and index 4 (flip-flop) loads
// 120.
constexpr int kMixPictureFirst = 116;  // copy, rotate, shear, flip, flip-flop
}  // namespace

DEFINE_RESPONSE_TABLE1(TMixBase, TDcBase)
    EV_WM_MOUSEMOVE,
    EV_UDN_DELTAPOS(1005, LineSize),
    EV_BN_CLICKED(1004, ToolBNClicked),
END_RESPONSE_TABLE;

TMixBase::TMixBase(TWindow* parent, const char* title, TModule* module) : TDcBase(parent, title, module) {}

TMixBase::~TMixBase() {
    Destroy();
    if (Dragging && State.Tool) State.Tool->cancel();
    DropSource();
    for (TBtnBitmap*& b : MenuBitmaps) {
        delete b;
        b = nullptr;
    }
    for (TTrafoTool*& t : Tools) {
        delete t;
        t = nullptr;
    }
    delete ToolPicture;
    delete ToolButton;
    delete SmallFont;
    delete NumberField;
    delete NumberUpDown;
}

// ZweitDib owns the source copy and State.ZielDib is a second pointer to it, so both are cleared
// together.
void TMixBase::DropSource() {
    delete ZweitDib;
    ZweitDib = nullptr;
    State.ZielDib = nullptr;
}

// The result is one-based, and callers subtract 1 to index the arrays. A missing setting or a
// number out of range, such as 0, gives 1, the copy tool.
int TMixBase::CurrentIndex() const {
    const int n = ToolNumberPtr ? *ToolNumberPtr : 1;
    return n >= 1 && n <= kTransferToolCount ? n : 1;
}

SWindowEntry* TMixBase::FirstEntry() const { return WindowList ? *WindowList : nullptr; }

// The list is searched afresh on each call, so a window closed since then gives null instead of a
// stale entry. Text without a leading number reads as 0.
SWindowEntry* TMixBase::FieldEntry() const {
    char text[8] = {};
    if (NumberField) NumberField->GetText(text, sizeof text);
    // atoi needs a terminator even if the text filled the whole buffer.
    text[7] = 0;
    const int number = std::atoi(text);
    for (SWindowEntry* e = FirstEntry(); e; e = e->Next)
        if (e->Number == number) return e;
    return nullptr;
}

void TMixBase::ShowNumber(int number) {
    if (!NumberField) return;
    char text[16];
    std::snprintf(text, sizeof text, "%d", number);
    NumberField->SetText(text);
}

// The index must lie between 1 and kTransferToolCount, as it is not checked here. Picture and
// button get the same bitmap because they lie on the same spot and the button shows only on
// hovering.
void TMixBase::ShowTool(int index) {
    TBtnBitmap* bitmap = MenuBitmaps[index - 1];
    if (!bitmap) return;
    if (ToolPicture) ToolPicture->SetImage(*bitmap);
    if (ToolButton) ToolButton->SetImage(*bitmap);
}

// Params and WindowList must be set before the window is created, since the tool number, the field
// and the first source are taken from them here.
void TMixBase::SetupWindow() {
    TDcBase::SetupWindow();
    // Tools, bitmaps and menu ids share one order: CM_TOOL_FIRST_MIX + 1 belongs to Tools[1], the
    // rotate tool, with picture 117.
    Tools[0] = new TCopyTool("Copy");
    Tools[1] = new TRotateTool("Rotate");
    Tools[2] = new TShearTool("Shear");
    Tools[3] = new TFlipTool("Flip");
    Tools[4] = new TFlipFlopTool("FlipFlop");
    State.Bitmap = nullptr;
    State.DC = nullptr;
    State.ZielDib = nullptr;
    ZweitDib = nullptr;
    Dragging = 0;
    ToolNumberPtr = Params ? &Params->TransferTool : nullptr;

    HMODULE module = dialoge_tool_module();
    for (int i = 0; i < kTransferToolCount; ++i) MenuBitmaps[i] = new TBtnBitmap(module, kMixPictureFirst + i);
    make_hover_pair(this, kToolButtonId, nullptr, ToolPicture, ToolButton);
    ToolPicture->MoveWindow(60, 0, 20, 20, true);
    ToolButton->MoveWindow(60, 0, 20, 20, true);
    ShowTool(CurrentIndex());
    ToolButton->ShowWindow(SW_HIDE);
    for (int i = 0; i < kTransferToolCount; ++i)
        ToolPopup.AppendMenu(MF_STRING, CM_TOOL_FIRST_MIX + i, *MenuBitmaps[i]);

    SmallFont = new TFont("Small Font", 16, 0, 0, 0, 400);
    NumberField = new TStatic(this, -1, "", 80, 0, 20, 19, 8);
    // Styles take effect at creation, so they are set before the Create calls. The field is
    // created first because the up-down control uses it as its buddy.
    NumberField->Attr.Style |= SS_SUNKEN | SS_CENTER;
    NumberUpDown = new TUpDown(this, kNumberId, 100, 0, 14, 20, NumberField);
    NumberUpDown->Attr.Style |= UDS_SETBUDDYINT;
    NumberField->Create();
    NumberUpDown->Create();
    NumberField->SetWindowFont(*SmallFont, true);
    const int n = FirstEntry() ? FirstEntry()->Number : 0;
    ShowNumber(n);
    NumberUpDown->SetRange(1, n + 2);
    NumberUpDown->SetPos(n);
    NumberUpDown->ShowWindow(SW_HIDE);

    Tips.Add(ToolButton->GetHandle(), TRect(0, 0, 20, 20), "Funktion wählen");
    Tips.Add(GetHandle(), TRect(80, 2, 100, 20), "mit Pfeiltasten Bild wählen");
    Tips.Add(NumberUpDown->GetHandle(), TRect(0, 0, 20, 20), "Bild wählen");

    SetupState();
    if (!State.DC) MessageBox("Kein State.DC", "SetupState", MB_OK);
    if (SWindowEntry* first = FirstEntry(); first && first->Dib) {
        // A first source copy, so State.ZielDib is filled before any drag; SetZielDib replaces it
        // at each button press.
        ZweitDib = new TDib(*first->Dib);
        State.ZielDib = ZweitDib;
    }
}

// Call this after SetupDC, so that State holds the current surface and picture. Without a shown
// picture only State.DC is renewed. The settings are passed as pointers, so the tools see later
// changes in Params at once.
void TMixBase::SetupState() {
    if (!ScreenDC) MessageBox("Kein BaseDc", "SetupState", MB_OK);
    State.DC = ScreenDC;
    TDib* shown = Shown();
    if (!shown) return;
    State.Dib = shown;
    if (Params) {
        State.StretchFlag = &Params->ViewFlag;
        State.ZoomShift = &Params->ZoomShift;
        State.MaskPtr = &Params->ComponentMask;
        State.LogicPtr = &Params->LogicMode;
    }
    State.BildRect = TRect(0, 0, shown->Width(), shown->Height());
    State.Bitmap = ScreenBitmap;
    // No drag point is pending after a refill: LButtonDown sets ErsterPunkt again and LButtonUp
    // sets Fertig.
    State.Fertig = State.ErsterPunkt = State.Absolut = 0;
    State.OriDib = Record ? Record->PicturePtr : nullptr;
    State.SystemPtr = SystemPtr;
    Invalidate(true);
}

// Must follow SetupOriDC. The two surface pointers hold only until FreeOriSurface, after which
// LButtonUp sets them to null.
void TMixBase::SetupOriState() {
    if (!OriDC) MessageBox("Kein OriDc", "SetupOriState", MB_OK);
    State.OriDC = OriDC;
    State.OriBitmap = OriBitmap;
    State.OriDib = Record ? Record->PicturePtr : nullptr;
}

// Copies the chosen window's picture at the size it has on view there. If the field names no open
// window, the first entry is taken and its number shown. The old source is dropped first, so after
// a false return State.ZielDib is null.
bool TMixBase::SetZielDib() {
    SWindowEntry* entry = FieldEntry();
    DropSource();
    if (!entry) {
        entry = FirstEntry();
        if (entry) ShowNumber(entry->Number);
    }
    if (!entry || !entry->Dib) return false;
    TDib* source = new TDib(*entry->Dib);
    if (!source->IsOK()) {
        delete source;
        return false;
    }
    const ParamInits* params = entry->Params;
    if (params && !params->ViewFlag && params->ZoomShift > 0) {
        // One enlarge pass for each zoom step, so ZoomShift 2 runs two. If a pass fails, the last
        // size reached is kept.
        for (int z = params->ZoomShift; z > 0; --z) {
            TDib* bigger = enlarge(source, 0);
            if (!bigger) break;
            delete source;
            source = bigger;
        }
    } else if (params && params->ViewFlag) {
        // A stretched view has no fixed scale, so the size comes from the window's client area. A
        // closed window leaves an empty rectangle, which ends in the message below.
        TWindow* client = nullptr;
        if (entry->Window && TWindow::IsAlive(entry->Window)) client = entry->Window->GetClientWindow();
        const TRect area = client && TWindow::IsAlive(client) ? client->GetClientRect() : TRect();
        int h = area.Height();
        // The panels' share of the height is taken off: 300 rows with panel bit 0 set and EditMode
        // 4 leave 300 - 26 - 100 = 174.
        if (params->PanelFlags & 1) h -= 26;
        if (params->EditMode == 4 || params->EditMode == 8) h -= 100;
        if (h <= 0 || area.Width() <= 0) {
            delete source;
            MessageBox("Kein Bild sichtbar", "Fehler", MB_OK);
            return false;
        }
        TDib* scaled = true_color_dib(area.Width(), h);
        if (!scaled) {
            delete source;
            return false;
        }
        {
            TScreenDC screen;
            TBitmap bitmap(screen, area.Width(), h);
            if (!bitmap.GetHandle()) {
                MessageBox("keine Bitmap", "TMixBase", MB_OK);
            } else {
                TMemoryDC dc;
                if (Palette) {
                    dc.SelectObject(*Palette);
                    dc.RealizePalette();
                }
                dc.SelectObject(bitmap);
                // Drops surplus rows and columns instead of combining them, so shrinking brings in
                // no new colours.
                dc.SetStretchBltMode(COLORONCOLOR);
                dc.StretchDIBits(TRect(0, 0, area.Width(), h), TRect(0, 0, source->Width(), source->Height()),
                                 *source, SRCCOPY);
                dc.GetDIBits(bitmap, *scaled);
                dc.RestoreObjects();
            }
        }
        delete source;
        source = scaled;
    }
    ZweitDib = source;
    State.ZielDib = source;
    return true;
}

// A null control marks a menu command. CM_TOOL_FIRST_MIX + 2 gives index 3, the shear tool;
// MouseMove picks it up at the next move outside a drag.
LRESULT TMixBase::EvCommand(uint id, HWND control, uint notification) {
    if (!control && id >= static_cast<uint>(CM_TOOL_FIRST_MIX) &&
        id < static_cast<uint>(CM_TOOL_FIRST_MIX + kTransferToolCount)) {
        const int index = static_cast<int>(id) - CM_TOOL_FIRST_MIX + 1;
        ShowTool(index);
        if (ToolNumberPtr) *ToolNumberPtr = index;
        return 1;
    }
    return TDcBase::EvCommand(id, control, notification);
}

void TMixBase::EvCommandEnable(TCommandEnabler& enabler) {
    // The range here includes its last id, hence the - 1; the test in EvCommand excludes its end.
    if (!enable_own_items(enabler, CM_TOOL_FIRST_MIX, CM_TOOL_FIRST_MIX + kTransferToolCount - 1))
        TDcBase::EvCommandEnable(enabler);
}

void TMixBase::ToolBNClicked() {
    const TRect r = GetWindowRect();
    // The menu is placed in screen coordinates, and its command comes back to this window's
    // EvCommand.
    ToolPopup.TrackPopupMenu(TPM_LEFTALIGN, r.left + 40, r.top + 22, 0, GetHandle());
}

void TMixBase::EvMouseMove(uint modifiers, TPoint& point) {
    TDcBase::EvMouseMove(modifiers, point);
    if (!NumberUpDown) return;
    if (point.y <= 2 || point.y >= 22) {
        NumberUpDown->ShowWindow(SW_HIDE);
        return;
    }
    // At x = 80 the arrows are hidden here and shown again below. At x = 100 neither test applies,
    // so they stay visible while the pointer crosses onto them at 100 to 113.
    if (point.x <= 80 || point.x > 100) NumberUpDown->ShowWindow(SW_HIDE);
    if (point.x >= 60 && point.x < 80 && ToolButton) show_hovered(PopupSlotPtr, ToolButton);
    else if (point.x >= 80 && point.x < 100) NumberUpDown->ShowWindow(SW_SHOW);
}

// Steps through the open windows by list order, not by the control's own position. The field is
// read first, because SetPos writes into it through UDS_SETBUDDYINT. Returning true keeps the
// control from applying its own step.
bool TMixBase::LineSize(TNmUpDown& notification) {
    SWindowEntry* found = FieldEntry();
    SWindowEntry* first = FirstEntry();
    if (!found) {
        MessageBox("Bild war nicht mehr geöffnet", "Korrektur", MB_OK);
        if (first) ShowNumber(first->Number);
        return false;
    }
    SWindowEntry* last = first;
    while (last && last->Next) last = last->Next;
    if (NumberUpDown && first) {
        // The position is parked inside the range, with room on both sides: windows 1 to 4 give
        // range 1 to 6 and position 2.
        NumberUpDown->SetRange(first->Number, last->Number + 2);
        NumberUpDown->SetPos(first->Number + 1);
    }
    // Stops at the first number not below the one in the field. With windows 1, 3 and 4 and 3 in
    // the field, a positive delta shows 4 and a negative one 1; at either end the number stays.
    SWindowEntry* entry = first;
    while (entry && entry->Next && found->Number > entry->Number) entry = entry->Next;
    if (notification.iDelta > 0 && entry->Next) entry = entry->Next;
    else if (notification.iDelta < 0 && entry->Prev) entry = entry->Prev;
    ShowNumber(entry->Number);
    return true;
}

// The member ZielDib is a working copy of the shown picture. It is not State.ZielDib, which is the
// source picture held by ZweitDib.
void TMixBase::NewScratch() {
    delete ZielDib;
    ZielDib = Shown() ? new TDib(*Shown()) : nullptr;
    SetupZielDC();
    State.ZielDC = ZielDC;
    State.ZielBitmap = ZielBitmap;
}

// During a drag this only steps the tool. Otherwise it prepares the next drag, and must run before
// LButtonDown, which takes State.Tool from here and refuses while Changed is set.
void TMixBase::MouseMove(uint modifiers, TPoint& point) {
    TDcBase::MouseMove(modifiers, point);
    if (Dragging) {
        if (State.Tool) State.Tool->move_step(point);
        return;
    }
    TTrafoTool* tool = Tools[CurrentIndex() - 1];
    if (tool) tool->Record = Record;
    State.Tool = tool;
    if (TWindow* view = View(); view && TWindow::IsAlive(view)) view->SetCursor(dialoge_tool_tmodule(), 1);
    if (!State.DC || !State.Bitmap) {
        if (!Shown()) {
            MessageBox("kein ausschnitt", "MouseMove", MB_OK);
            return;
        }
        SetupDC();
        SetupState();
    }
    if (!Params || !Params->Changed) return;
    if (!Shown()) {
        MessageBox("kein Ausschnitt", "TMixBase", MB_OK);
        return;
    }
    Params->Changed = 0;
    if (!SystemPtr || !*SystemPtr) MessageBox("kein FarbBase", "TMixBase", MB_OK);
    TWaitCursor wait;
    // The order matters: State takes its pointers from the new surface, and the scratch copy is
    // then added to it.
    SetupDC();
    SetupState();
    NewScratch();
}

// Each failure after Dragging is set clears it again, so a later move or release does not act on a
// drag that never began.
void TMixBase::LButtonDown(uint, TPoint& point) {
    if (Dragging || !Params || Params->Changed) return;
    // Without a colour-system object nothing could combine the pieces.
    if (!SystemPtr || !*SystemPtr) return;
    if (!SetZielDib()) return;
    Dragging = 1;
    State.ErsterPunkt = 1;
    TTrafoTool* tool = State.Tool;
    if (!tool) {
        MessageBox("Kein Malwerkzeug verfügbar", "Fehler", MB_OK);
        Dragging = 0;
        return;
    }
    tool->Record = Record;
    TWindow* view = View();
    if (!view || !TWindow::IsAlive(view)) {
        MessageBox("kein Bild", "State.DrawTool", MB_OK);
        Dragging = 0;
        return;
    }
    if (!State.ZielDib) {
        MessageBox("keine ziel_dib", "State.DrawTool", MB_OK);
        Dragging = 0;
        return;
    }
    if (!tool->begin(view, point, &State)) Dragging = 0;
}

void TMixBase::LButtonUp(uint, TPoint& point) {
    if (!Dragging || !State.ErsterPunkt || !State.Tool) return;
    TTrafoTool* tool = State.Tool;
    TWindow* view = View();
    if (view && !TWindow::IsAlive(view)) view = nullptr;
    tool->move_step(point);
    TWaitCursor wait;
    // Sent before finish_step, so the view hears of the change before the tool completes it.
    if (view) view->EvCommand(CM_BEFORE_CHANGE, 0, 0);
    tool->finish_step();
    State.Fertig = 1;
    // At normal or enlarged scale reporting the change is enough. A stretched or reduced view also
    // needs the step committed through the original's own surface, and then all surfaces, State
    // and the source copy are renewed.
    if (Params && !Params->ViewFlag && Params->ZoomShift >= 0) {
        if (Parent) Parent->EvCommand(CM_PICTURE_CHANGED, 0, 0);
    } else {
        SetupOriDC();
        SetupOriState();
        if (OriBitmap) tool->commit();
        FreeOriSurface();
        State.OriDC = nullptr;
        State.OriBitmap = nullptr;
        if (Parent && Parent->Parent) Parent->Parent->EvCommand(CM_PICTURE_REPLACED, 0, 0);
        if (Parent) Parent->EvCommand(CM_PICTURE_CHANGED, 0, 0);
        if (view) view->Invalidate(true);
        SetupDC();
        SetupState();
        NewScratch();
        if (Params) Params->Changed = 0;
        SetZielDib();
    }
    Dragging = 0;
    if (view) view->Invalidate(true);
    // Makes the next mouse move rebuild the surfaces and the scratch copy before another drag can
    // begin.
    if (Params && Params->LogicMode == 3) Params->Changed = 1;
}

void TMixBase::CancelDrag() {
    if (State.Tool) State.Tool->cancel();
    Dragging = 0;
    if (TWindow* view = View(); view && TWindow::IsAlive(view)) view->EvCommand(CM_VIEW_REBUILD, 0, 0);
}

// Returns true when the click was used up to cancel a drag, false when there was none.
bool TMixBase::RButtonDown(uint, TPoint&) {
    if (!Dragging) return false;
    CancelDrag();
    return true;
}

// The drag ends before the base class resizes, while the tool's surfaces still match it. Setting
// Changed blocks new drags until a mouse move has rebuilt everything.
void TMixBase::ReSize(uint sizeType, TSize& size) {
    if (Dragging) CancelDrag();
    TDcBase::ReSize(sizeType, size);
    if (Shown()) SetupState();
    if (Params) Params->Changed = 1;
}

void TMixBase::VScroll(uint code, uint position, HWND control) {
    // The drag's starting point belongs to the old scroll position, so the drag cannot go on after
    // scrolling.
    if (Dragging) CancelDrag();
    TDcBase::VScroll(code, position, control);
    if (Shown()) SetupState();
}

void TMixBase::HScroll(uint code, uint position, HWND control) {
    if (Dragging) CancelDrag();
    TDcBase::HScroll(code, position, control);
    if (Shown()) SetupState();
}

void TMixBase::Hilfe() { limnery_help(this, Params ? Params->ProgramPath : nullptr, 905); }

void TMixBase::invert() { invert_colours(State.ZielDib); }
