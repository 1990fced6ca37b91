/*
 * Runs the window for the drawing tools: choice of tool, pen width, number of points, and the drag
 * that draws a shape. MouseMove puts the chosen tool into State, LButtonDown starts it, further
 * moves go to it, and LButtonUp writes the shape and informs the parent windows. The fill tool
 * takes a path of its own through Fill, which ends in FinalFill. State borrows surfaces and dibs
 * from the window, so SetupDC must run before SetupState, and a resize or scroll cancels the drag
 * first.
 */
#include "dialoge/toolbase.h"

#include <cstdio>
#include <string_view>
#include <vector>

#include "dialoge/cmids.h"
#include "farben/farben.h"
#include "hover.h"
#include "own_items.h"
#include "ostrel/ostrel.h"
#include "owl/btnbitma.h"
#include "owl/button.h"
#include "owl/dc.h"
#include "owl/dib.h"
#include "owl/gdiobjec.h"
#include "owl/static.h"
#include "owl/updown.h"
#include "owl/wcursor.h"
#include "toolres.h"

namespace {
constexpr int kToolButtonId = 1004;
constexpr int kWidthId = 1005;
constexpr int kCountId = 1006;
// Tool numbers start at 1, so these stand for Tools[8], Tools[9] and Tools[10].
constexpr int kPolygon = 9, kPolyLine = 10, kBezier = 11;
}  // namespace

// The numbers must stay equal to kToolButtonId, kWidthId and kCountId above.
DEFINE_RESPONSE_TABLE1(TToolBase, TDcBase)
    EV_WM_MOUSEMOVE,
    EV_UDN_DELTAPOS(1005, LineSize),
    EV_UDN_DELTAPOS(1006, PointSize),
    EV_BN_CLICKED(1004, ToolBNClicked),
END_RESPONSE_TABLE;

TToolBase::TToolBase(TWindow* parent, const char* title, TModule* module) : TDcBase(parent, title, module) {}

TToolBase::~TToolBase() {
    Destroy();
    // State.Tool points into Tools, so the cancel has to come before the loop that deletes them.
    if (Dragging && State.Tool) State.Tool->cancel();
    for (TBtnBitmap*& b : MenuBitmaps) {
        delete b;
        b = nullptr;
    }
    for (TMalTool*& t : Tools) {
        delete t;
        t = nullptr;
    }
    State.Tool = nullptr;
    State.ZielDib = nullptr;
    delete ToolPicture;
    delete ToolButton;
    delete SmallFont;
    delete WidthField;
    delete CountField;
    delete WidthUpDown;
    delete CountUpDown;
    delete OriZielDib;
}

void TToolBase::SetupWindow() {
    TDcBase::SetupWindow();
    // The order is fixed: Tools[i] belongs to tool number i + 1, menu id CM_TOOL_FIRST + i and the
    // picture for i + 1. Moving an entry would also break kPolygon, kPolyLine and kBezier.
    Tools[0] = new TPastePen("Pen");
    Tools[1] = new TPastePenDot("PenDot");
    Tools[2] = new TPastePenRect("PenRect");
    Tools[3] = new TPasteLine("Linie");
    Tools[4] = new TPasteOpenRect("OpenRect");
    Tools[5] = new TPasteRect("Rect");
    Tools[6] = new TPasteOpenKreis("OpenKreis");
    Tools[7] = new TPasteEllipse("Kreis");
    Tools[8] = new TPastePolygon("Polygon");
    Tools[9] = new TPastePolyLine("PolyLine");
    Tools[10] = new TPastePolyBezier("Bezier");
    Tools[11] = new TPasteFill("Fill");

    State.DC = nullptr;
    State.Bitmap = nullptr;
    State.ZielDib = nullptr;
    OriZielDib = nullptr;
    Dragging = 0;
    // The controls write through these pointers straight into Params. Without Params they keep
    // their former values, and their users test them for null.
    if (Params) {
        PointCountPtr = &Params->PointCount;
        PenWidthPtr = &Params->PenWidth;
        ToolIndexPtr = &Params->ToolIndex;
    }

    HMODULE module = dialoge_tool_module();
    for (int i = 0; i < kToolCount; ++i) MenuBitmaps[i] = new TBtnBitmap(module, tool_picture_id(i + 1));
    make_hover_pair(this, kToolButtonId, nullptr, ToolPicture, ToolButton);
    ToolPicture->MoveWindow(60, 0, 20, 20, true);
    ToolButton->MoveWindow(60, 0, 20, 20, true);
    // Needs both the loaded MenuBitmaps and the pair made just above.
    ShowTool(CurrentIndex());
    ToolButton->ShowWindow(SW_HIDE);
    for (int i = 0; i < kToolCount; ++i) ToolPopup.AppendMenu(MF_STRING, CM_TOOL_FIRST + i, *MenuBitmaps[i]);

    SmallFont = new TFont("Small Font", 16, 0, 0, 0, 400);
    WidthField = new TStatic(this, -1, "1", 80, 0, 20, 19, 8);
    WidthField->Attr.Style |= SS_CENTER | SS_SUNKEN;
    WidthUpDown = new TUpDown(this, kWidthId, 100, 0, 14, 20, WidthField);
    // Lets the up-down write its position into the field. The style has to be set before Create.
    WidthUpDown->Attr.Style |= UDS_SETBUDDYINT;
    CountField = new TStatic(this, -1, "4", 100, 0, 20, 19, 8);
    CountField->Attr.Style |= SS_CENTER | SS_SUNKEN;
    CountUpDown = new TUpDown(this, kCountId, 120, 0, 14, 20, CountField);
    CountUpDown->Attr.Style |= UDS_SETBUDDYINT;
    WidthField->Create();
    WidthUpDown->Create();
    CountField->Create();
    CountUpDown->Create();
    WidthField->SetWindowFont(*SmallFont, true);
    CountField->SetWindowFont(*SmallFont, true);
    WidthUpDown->SetRange(1, 40);
    WidthUpDown->SetPos(PenWidthPtr ? *PenWidthPtr : 1);
    CountUpDown->SetRange(3, 99);
    CountUpDown->SetPos(PointCountPtr ? *PointCountPtr : 4);
    WidthUpDown->ShowWindow(SW_HIDE);
    CountUpDown->ShowWindow(SW_HIDE);
    CountField->ShowWindow(SW_HIDE);
    CountFlag = 0;

    Tips.Add(ToolButton->GetHandle(), TRect(0, 0, 20, 20), "Malwerkzeug wählen");
    Tips.Add(GetHandle(), TRect(80, 2, 100, 20), "mit Pfeiltasten Stiftbreite setzen");
    Tips.Add(WidthUpDown->GetHandle(), TRect(0, 0, 14, 20), "Stiftbreite setzen");
    Tips.Add(GetHandle(), TRect(100, 0, 120, 20), "mit Pfeiltasten Punktanzahl setzen");
    Tips.Add(CountUpDown->GetHandle(), TRect(0, 0, 14, 20), "Punktanzahl setzen");

    SetupState();
    if (!State.DC) MessageBox("Kein State.DC", "SetupState", MB_OK);
    // Comes last because it needs the count controls and PointCountPtr; it shows the count field
    // again if the current tool uses points.
    CountRule();
}

// Yields a number from 1 to kToolCount, with 1 for a stored value outside that range. Callers can
// thus use index - 1 as a subscript.
int TToolBase::CurrentIndex() const {
    const int index = ToolIndexPtr ? *ToolIndexPtr : Params ? Params->ToolIndex : 1;
    return index >= 1 && index <= kToolCount ? index : 1;
}

void TToolBase::ShowTool(int index) {
    TBtnBitmap* bitmap = MenuBitmaps[index - 1];
    if (!bitmap) return;
    if (ToolPicture) ToolPicture->SetImage(*bitmap);
    if (ToolButton) ToolButton->SetImage(*bitmap);
}

// Adapts the count controls and the stored count to the current tool. Polygon and polyline need at
// least 3 points; a Bezier needs 3 per curve plus the starting point.
void TToolBase::CountRule() {
    const int t = CurrentIndex();
    // Stands in for the count when there are no Params, so the field still shows a number.
    int dummy = 4;
    int& n = PointCountPtr ? *PointCountPtr : dummy;
    if (t == kPolygon || t == kPolyLine || t == kBezier) {
        if (CountField) CountField->ShowWindow(SW_SHOW);
        if (CountUpDown) CountUpDown->ShowWindow(SW_SHOW);
        CountFlag = 1;
        // Brings n to the form 3k + 1: 8 becomes 7, 9 becomes 10, and whatever is below 7 becomes
        // 4.
        if (t == kBezier) n = n >= 7 ? n / 3 * 3 + 1 : 4;
        else if (n < 3) n = 3;
    } else {
        if (CountField) CountField->ShowWindow(SW_HIDE);
        if (CountUpDown) CountUpDown->ShowWindow(SW_HIDE);
        CountFlag = 0;
    }
    if (CountField) {
        char text[16];
        std::snprintf(text, sizeof text, "%d", n);
        CountField->SetText(text);
        CountField->UpdateWindow();
    }
}

LRESULT TToolBase::EvCommand(uint id, HWND control, uint notification) {
    if (!control && id >= static_cast<uint>(CM_TOOL_FIRST) && id < static_cast<uint>(CM_TOOL_FIRST + kToolCount)) {
        const int index = static_cast<int>(id) - CM_TOOL_FIRST + 1;
        ShowTool(index);
        // Stored before CountRule, which reads the tool through CurrentIndex.
        if (ToolIndexPtr) *ToolIndexPtr = index;
        CountRule();
        return 1;
    }
    return TDcBase::EvCommand(id, control, notification);
}

void TToolBase::EvCommandEnable(TCommandEnabler& enabler) {
    if (!enable_own_items(enabler, CM_TOOL_FIRST, CM_TOOL_FIRST + kToolCount - 1)) TDcBase::EvCommandEnable(enabler);
}

void TToolBase::ToolBNClicked() {
    const TRect r = GetWindowRect();
    ToolPopup.TrackPopupMenu(TPM_LEFTALIGN, r.left + 40, r.top + 22, 0, GetHandle());
}

// Shows the arrows for the field under the pointer: x 80 to 99 pen width, 100 to 119 point count
// if the tool uses it. Outside y 3 to 21 both pairs are hidden.
void TToolBase::EvMouseMove(uint modifiers, TPoint& point) {
    TDcBase::EvMouseMove(modifiers, point);
    if (point.y <= 2 || point.y >= 22) {
        if (WidthUpDown) WidthUpDown->ShowWindow(SW_HIDE);
        if (CountUpDown) CountUpDown->ShowWindow(SW_HIDE);
        return;
    }
    // x 100 is left out of the hiding, because the width arrows begin at that column.
    if (WidthUpDown && !(point.x > 80 && point.x <= 100)) WidthUpDown->ShowWindow(SW_HIDE);
    if (CountUpDown && !(point.x > 100 && point.x <= 120)) CountUpDown->ShowWindow(SW_HIDE);
    if (point.x >= 60 && point.x < 80 && ToolButton) {
        show_hovered(PopupSlotPtr, ToolButton);
    } else if (point.x >= 80 && point.x < 100 && WidthUpDown) {
        WidthUpDown->ShowWindow(SW_SHOW);
    } else if (point.x >= 100 && point.x < 120 && CountFlag && CountUpDown) {
        CountUpDown->ShowWindow(SW_SHOW);
        // The width arrows overlap the count field's area, so the count arrows are raised above
        // them without being moved or resized.
        CountUpDown->SetWindowPos(HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    }
}

// Keeps the pen width in 1 to 40: at 40 with a delta of 1 it stays 40.
bool TToolBase::LineSize(TNmUpDown& n) {
    int width = n.iPos + n.iDelta;
    if (width < 1) width = 1;
    if (width > 40) width = 40;
    if (PenWidthPtr) *PenWidthPtr = width;
    return false;  // the up-down moves and shows it
}

// Steps the count by rules the up-down does not know, so it sets the number and the text itself.
// Polygons and polylines go in ones from 3 to 98.
bool TToolBase::PointSize(TNmUpDown& notification) {
    if (!PointCountPtr) return true;
    int& n = *PointCountPtr;
    const bool bezier = CurrentIndex() == kBezier;
    if (notification.iDelta > 0) {
        if (bezier) {
            // The next value of the form 3k + 1: 4 becomes 7, and 96 becomes 100. Above 96 nothing
            // changes.
            if (n <= 96) n = n / 3 * 3 + 4;
        } else if (n <= 97) {
            ++n;
        }
    } else if (notification.iDelta < 0) {
        // One curve less: 10 becomes 7, and from 9 downwards the result is 4.
        if (bezier) n = n > 9 ? n / 3 * 3 - 2 : 4;
        else if (n > 3) --n;
    }
    if (CountField) {
        char text[16];
        std::snprintf(text, sizeof text, "%d", n);
        CountField->SetText(text);
        CountField->UpdateWindow();
    }
    // True refuses the change, so the control's own position does not move and cannot overwrite
    // the text.
    return true;  // the up-down keeps its own position
}

// Deletes the owned target dib and clears State's pointer with it. LButtonDown refuses to draw
// until a new one is there.
void TToolBase::DropTarget() {
    delete ZielDib;
    ZielDib = nullptr;
    State.ZielDib = nullptr;
}

// Fills State for the current surface and shown dib. Without a shown dib it stops after setting
// the DC.
void TToolBase::SetupState() {
    if (!ScreenDC) MessageBox("Kein BaseDc", "SetupState", MB_OK);
    State.DC = ScreenDC;
    TDib* shown = Shown();
    if (!shown) return;
    State.Dib = shown;
    DropTarget();
    State.StretchFlag = Params ? &Params->ViewFlag : nullptr;
    State.BildRect = TRect(0, 0, shown->Width(), shown->Height());
    State.Bitmap = ScreenBitmap;
    State.Fertig = State.ErsterPunkt = State.Absolut = 0;
    Invalidate(false);
    if (Params) {
        // The count is copied, whereas zoom and view flag are passed by address; LButtonDown
        // therefore copies the count again.
        State.PointCount = Params->PointCount;
        State.ZoomShift = &Params->ZoomShift;
    }
    State.OriDib = Record ? Record->PicturePtr : nullptr;
}

// Must follow SetupOriDC; LButtonUp clears the DC and bitmap again once the surface is freed.
void TToolBase::SetupOriState() {
    if (!OriDC) MessageBox("Kein OriDc", "SetupState", MB_OK);
    State.OriDC = OriDC;
    State.OriDib = Record ? Record->PicturePtr : nullptr;
    State.OriBitmap = OriBitmap;
}

void TToolBase::CancelDrag() {
    if (State.Tool) State.Tool->cancel();
    // Cleared before the view is told, so a handler that comes back to this window finds no drag.
    Dragging = 0;
    if (TWindow* view = View(); view && TWindow::IsAlive(view)) view->EvCommand(CM_VIEW_REBUILD, 0, 0);
}

void TToolBase::MouseMove(uint modifiers, TPoint& point) {
    TDcBase::MouseMove(modifiers, point);
    // The tool is not exchanged during a drag, so the one that began the shape also gets its
    // moves, its cancel and its end.
    if (Dragging) {
        if (State.Tool) State.Tool->move_step(point);
        return;
    }
    const int index = CurrentIndex();
    TMalTool* tool = Tools[index - 1];
    if (tool) tool->Record = Record;
    State.Tool = tool;
    if (TWindow* view = View(); view && TWindow::IsAlive(view))
        view->SetCursor(dialoge_tool_tmodule(), tool_cursor_id(index));
    if (State.DC && State.Bitmap) return;
    if (!Shown()) {
        MessageBox("kein ausschnitt", "MouseMove", MB_OK);
        return;
    }
    // SetupState copies ScreenDC and ScreenBitmap, so the surface must be made before it.
    SetupDC();
    SetupState();
}

// Starts a shape, or deals with a press during one. Dragging is set before the checks and taken
// back on each refusal, so LButtonUp does not act on a shape that was not begun.
void TToolBase::LButtonDown(uint, TPoint& point) {
    TWindow* view = View();
    if (view && !TWindow::IsAlive(view)) view = nullptr;
    if (Dragging) {
        // With ErsterPunkt set a second press cancels the shape. With it clear the press goes to
        // the same tool's begin, and the drag continues unless begin fails.
        if (State.ErsterPunkt) {
            if (State.Tool) State.Tool->cancel();
            Dragging = 0;
            if (view) view->Invalidate(true);
        } else if (!State.Tool || !State.Tool->begin(view, point, &State)) {
            Dragging = 0;
        }
        return;
    }
    // No new shape begins while changed settings are still waiting to be applied.
    if (!Params || Params->Changed) return;
    // Copies of the settings, so turning the arrows later does not alter the shape being drawn.
    State.PenWidth = Params->PenWidth;
    State.PointCount = Params->PointCount;
    Dragging = 1;
    State.ErsterPunkt = 1;
    TMalTool* tool = State.Tool;
    if (!tool) {
        MessageBox("Kein Malwerkzeug verfügbar", "Fehler", MB_OK);
        Dragging = 0;
        return;
    }
    tool->Record = Record;
    if (!view) {
        MessageBox("kein Bild", "State.DrawTool", MB_OK);
        Dragging = 0;
        return;
    }
    if (!State.ZielDib) {
        MessageBox("keine ziel_dib", "State.DrawTool", MB_OK);
        Dragging = 0;
        return;
    }
    // Filling needs no drag. The tool is recognised by the name given in SetupWindow, so both
    // places must agree.
    if (std::string_view(tool->Name) == "Fill") {
        Fill(point);
        return;
    }
    if (!tool->begin(view, point, &State)) Dragging = 0;
}

// Ends the shape at the release point. With ErsterPunkt clear the release is ignored and the drag
// stays open.
void TToolBase::LButtonUp(uint, TPoint& point) {
    if (!Dragging || !State.ErsterPunkt || !State.Tool) return;
    TMalTool* tool = State.Tool;
    TWindow* view = View();
    if (view && !TWindow::IsAlive(view)) view = nullptr;
    tool->move_step(point);
    TWaitCursor wait;
    // The view is told before the shape is written, while the old pixels are still there.
    if (view) view->EvCommand(CM_BEFORE_CHANGE, 0, 0);
    tool->finish_step();
    tool->end_shape();
    // When stretched or zoomed out, the shown dib is not the picture at full size, so commit draws
    // the shape again there.
    if (Params && (Params->ViewFlag || Params->ZoomShift < 0)) {
        SetupOriDC();
        SetupOriState();
        State.OriZielDib = OriZielDib;
        if (OriBitmap && OriZielDib) tool->commit();
        else tool->List = TDrawTool::free_list(tool->List);
        FreeOriSurface();
        // These point into the surface just freed and must not outlive it.
        State.OriDC = nullptr;
        State.OriBitmap = nullptr;
        State.OriZielDib = nullptr;
        if (!Params->ViewFlag) makeSmallDib();
        if (Parent && Parent->Parent) Parent->Parent->EvCommand(CM_PICTURE_REPLACED, 0, 0);
    } else if (Parent) {
        Parent->EvCommand(CM_PICTURE_CHANGED, 0, 0);
    }
    Dragging = 0;
    if (view) view->Invalidate(true);
    if (Params && Params->LogicMode == 3) Params->Changed = 1;
}

// Fills from the clicked point. It picks the dib to work on, converts the point to its pixels,
// lets the colour system mark a mask and leaves the painting to FinalFill.
void TToolBase::Fill(TPoint& point) {
    TWaitCursor wait;
    TWindow* view = View();
    if (view && !TWindow::IsAlive(view)) view = nullptr;
    if (view) view->EvCommand(CM_BEFORE_CHANGE, 0, 0);
    State.ErsterPunkt = 0;
    // Reset before the checks below, so no early return leaves the drag open.
    Dragging = 0;
    if (!Params) return;
    TDib* shown = Shown();
    TDib* picture = Picture();
    TDib* part = nullptr;
    TDib* q = nullptr;
    TRect region(0, 0, 0, 0);
    OriView(region);
    const bool stretched = Params->ViewFlag != 0;
    const int z = Params->ZoomShift;
    // At normal size or enlarged the shown dib is filled, stretched the whole picture, and zoomed
    // out a full-size copy of the visible region.
    if (!stretched && z >= 0) {
        q = shown;
    } else if (stretched) {
        q = picture;
    } else if (picture) {
        part = true_color_dib(region.Width(), region.Height());
        if (part) ausschnitt_copy(part, picture, 0, 0, region.left, region.top, region.Width(), region.Height());
        q = part;
    }
    if (!q) {
        MessageBox("keine dib", "Fill", MB_OK);
        return;
    }
    TPoint p = point;
    if (stretched) {
        const TRect client = view ? view->GetClientRect() : TRect();
        const int sw = shown ? shown->Width() : 0, sh = shown ? shown->Height() : 0;
        if (client.Width() > 0 && client.Height() > 0 && sw > 0 && sh > 0) {
            // First from window to shown dib, then to q: with client width 800, sw 400 and a q
            // width of 1600, x 100 becomes 50 and then 200.
            p.x = static_cast<int>(static_cast<long long>(p.x) * sw / client.Width());
            p.y = static_cast<int>(static_cast<long long>(p.y) * sh / client.Height());
            p.x = static_cast<int>(static_cast<long long>(p.x) * q->Width() / sw);
            p.y = static_cast<int>(static_cast<long long>(p.y) * q->Height() / sh);
        }
    } else {
        korrekt_point(p, z);
        if (z < 0) {
            // Zoomed out, one shown pixel covers several of q: at z -2 a 10 becomes 40.
            p.x = static_cast<int>(static_cast<long long>(p.x) * (1LL << -z));
            p.y = static_cast<int>(static_cast<long long>(p.y) * (1LL << -z));
        }
    }
    // The rows of a dib run from bottom to top, so y is turned over: at height 100, y 0 becomes
    // row 99.
    TPoint seed(p.x, q->Height() - 1 - p.y);
    // A seed outside the picture fills nothing.
    if (seed.x >= 0 && seed.x < q->Width() && seed.y >= 0 && seed.y < q->Height()) {
        // One byte per pixel of q, zero at first; SetFill receives it together with the seed, and
        // FinalFill gets the result.
        std::vector<char> mask(static_cast<std::size_t>(q->Width()) * q->Height(), 0);
        TFarbSystem* system = SystemPtr ? *SystemPtr : nullptr;
        if (system) {
            system->SetFill(Params->ComponentMask, mask.data(), seed, q);
            FinalFill(q, part, mask.data(), region);
        }
    }
    // Null except in the zoomed-out case. FinalFill must not keep this pointer.
    delete part;
    if (Parent) Parent->EvCommand(CM_PICTURE_CHANGED, 0, 0);
    // Brings the screen bitmap up to date with the shown dib before the view is redrawn.
    if (State.DC && State.Bitmap && State.Dib) State.DC->SetDIBits(*State.Bitmap, *State.Dib);
    if (view) {
        view->Invalidate(true);
        view->UpdateWindow();
    }
}

// Does nothing here; a derived class paints by the mask. The second argument is null unless the
// view is zoomed out.
void TToolBase::FinalFill(TDib*, TDib*, char*, TRect&) {}

void TToolBase::ReSize(uint sizeType, TSize& size) {
    // Ends the drag before the base class handles the new size, since the tool still uses surfaces
    // set up for the old one.
    if (Dragging) CancelDrag();
    TDcBase::ReSize(sizeType, size);
    if (Shown()) SetupState();
    // Blocks new shapes in LButtonDown until the flag is cleared.
    if (Params) Params->Changed = 1;
}

void TToolBase::VScroll(uint code, uint position, HWND control) {
    if (Dragging) CancelDrag();
    TDcBase::VScroll(code, position, control);
    if (Shown()) SetupState();
}

void TToolBase::HScroll(uint code, uint position, HWND control) {
    if (Dragging) CancelDrag();
    TDcBase::HScroll(code, position, control);
    if (Shown()) SetupState();
}

void TToolBase::invert() { invert_colours(State.ZielDib); }
