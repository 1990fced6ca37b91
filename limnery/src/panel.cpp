/*
 * Builds the editing panel and keeps its tool window, text box and view in step with the edit mode
 * and the window size. SetupWindow makes the strip, the menus, the view, the colour-system dialog,
 * the record and the first tool window in that order, and needs Params and PicturePtr set before
 * the window is created. View, tool window and record are given addresses of the panel's fields,
 * so a replaced picture or copy is seen by them without being told. SwitchMode later exchanges the
 * tool window; Layout divides the area again and ChooseShown decides which picture the tool window
 * works on. Mouse hooks are passed on to the current tool window.
 */
#include "panel.h"

#include <algorithm>

#include "app.h"
#include "dialoge/cmids.h"
#include "limnery_resources.h"
#include "mdiclient.h"
#include "ostrel/ostrel.h"
#include "owl/gadget.h"

namespace limnery {

// The columns follow ModeInfo: width, CloseBefore, SlotGiven, TextBox, ShowAfter, status. The
// flags steer SwitchMode, so changing one here changes the order in which windows are closed and
// created there.
const ModeInfo& ModeOf(int mode) {
    static const ModeInfo modes[9] = {
        {60, false, false, false, false, "Funktionen ausführen"},  // any other value: functions
        {60, false, false, false, false, "Funktionen ausführen"},
        {138, true, true, false, true, "Malen"},
        {138, true, false, false, true, "Aktionen"},
        {138, true, true, true, false, "Text einfügen"},
        {138, false, false, false, true, "Mischen"},
        {138, false, false, false, true, "Werte rotieren"},
        {138, false, false, false, true, "Jobs ausführen"},
        {138, true, true, true, false, "Scriftaktionen"},
    };
    // Modes outside 1 to 8 fall back to row 0, so the index stays inside the table: 9 and -1 both
    // give the functions row.
    return modes[mode >= 1 && mode <= 8 ? mode : 0];
}

}  // namespace limnery

using namespace limnery;

namespace {

// Each strip button is a pair: a static picture at PicX, PicY and a real button at BtnX, y 2, both
// 20 x 20. The row number also indexes Pictures and Buttons, so the rows must keep the order of
// the Btn constants.
struct ButtonSpec {
    int Id;
    int PicX, PicY, BtnX;
    const char* Tip;
};
// In the order of the fields: save, logic, range, undo, mode, view, help.
const ButtonSpec kButtons[TBildDialog::NumButtons] = {
    {1000, 4, 4, 2, "Bild speichern, ersetzen, drucken"},
    {994, 262, 2, 262, "Logische Verküpfung mit dem Ausgangsbild"},
    {1004, 282, 2, 282, "Bereiche begrenzen"},
    {999, 302, 2, 302, "rückgängig"},
    {1003, 22, 2, 22, "andere Bearbeitungsart"},
    {1001, 322, 2, 322, "andere Ansicht"},
    {1002, 342, 2, 342, "Hilfe anfordern"},
};

// Heights of the tool strip and the text box; SetupWindow, SwitchMode, Layout and ChooseShown rely
// on the window positions these give.
constexpr int kStrip = 26, kTextBox = 100;

}  // namespace

// Takes the rightmost edge of pictures and buttons and adds a margin of 2. With the present table
// the help button ends at 342 + 20 = 362, so the result is 364.
int TBildDialog::StripWidth() {
    int right = 0;
    for (const ButtonSpec& b : kButtons) right = std::max({right, b.BtnX + 20, b.PicX + 20});
    return right + 2;
}

// The commands 901 to 908 share one enabler, which works out the mode from the command number.
// Paste and command 4 likewise share CePaste.
DEFINE_RESPONSE_TABLE1(TBildDialog, TWindow)
    EV_WM_SIZE,
    EV_COMMAND(CM_FILESAVEAS, CmSpeichernUnter),
    EV_COMMAND(CM_EDITCOPY, CmEditCopy),
    EV_COMMAND(CM_EDITPASTE, CmEditPaste),
    EV_COMMAND_ENABLE(CM_EDITPASTE, CePaste),
    EV_COMMAND_ENABLE(4, CePaste),
    EV_COMMAND(4, CmPasteFit),
    EV_COMMAND(673, CmZusatzansicht),
    EV_COMMAND(659, CmZusatzbearbeitung),
    EV_COMMAND(6, CmVergroessern),
    EV_COMMAND(7, CmVerkleinern),
    EV_COMMAND_ENABLE(CM_EDITUNDO, CeUndo),
    EV_COMMAND(CM_EDITUNDO, CmUndo),
    EV_COMMAND(93, CmDruckseite),
    EV_COMMAND(CM_FILECLOSE, CloseFromMenu),
    EV_COMMAND_ENABLE(93, CeDruckseite),
    EV_WM_MOUSEMOVE,
    EV_COMMAND_ENABLE(901, CeEditMode),
    EV_COMMAND_ENABLE(902, CeEditMode),
    EV_COMMAND_ENABLE(903, CeEditMode),
    EV_COMMAND_ENABLE(904, CeEditMode),
    EV_COMMAND_ENABLE(905, CeEditMode),
    EV_COMMAND_ENABLE(906, CeEditMode),
    EV_COMMAND_ENABLE(907, CeEditMode),
    EV_COMMAND_ENABLE(908, CeEditMode),
END_RESPONSE_TABLE;

TBildDialog::TBildDialog(TWindow* parent, const char* title, TModule* module) : TWindow(parent, title, module) {
    SetBkgndColor(TColor::SysMenu);
    Tooltip = new TTooltip(this, true);
}

// Does nothing without settings or a status line. With repaint the main window is drawn at once by
// UpdateWindow, because the caller goes on working and the message loop would show the text too
// late.
void TBildDialog::Status(const char* text, bool repaint) {
    if (!Params || !Params->StatusText) return;
    Params->StatusText->SetText(text);
    if (repaint && Params->MainWindow) {
        Params->MainWindow->Invalidate(true);
        Params->MainWindow->UpdateWindow();
    }
}

void TBildDialog::ShowLogicPicture(bool show) {
    if (Pictures[BtnLogic]) Pictures[BtnLogic]->ShowWindow(show ? SW_SHOW : SW_HIDE);
}

// Leaves the panel in one of three states: without Params only the empty strip pictures exist;
// without a picture there are also menus and a record, but no view or tool window; otherwise it is
// complete. Other methods therefore test View, Tool and Params before using them.
void TBildDialog::SetupWindow() {
    // 1.-3. The pictures of the strip.
    TWindow::SetupWindow();
    Record = nullptr;
    LogicLocked = false;
    HINSTANCE inst = ::GetModuleHandle(nullptr);
    // The order must match the Bmp constants, since bitmapOf looks the bitmaps up by them.
    const int ids[NumBitmaps] = {IDB_PANELSAVE, IDB_LOGIC0, IDB_LOGIC0 + 1, IDB_LOGIC0 + 2, IDB_LOGIC0 + 3,
                                 IDB_RANGE,     IDB_UNDO,   IDB_MODE,       IDB_VIEW,       IDB_HELP};
    for (int i = 0; i < NumBitmaps; ++i) Bitmaps[i] = new TBtnBitmap(inst, ids[i]);
    for (int i = 0; i < NumButtons; ++i) {
        Pictures[i] = new TStatic(this, -1, "B", kButtons[i].PicX, kButtons[i].PicY, 20, 20);
        Pictures[i]->Attr.Style |= SS_BITMAP;
        Pictures[i]->Create();
    }
    if (!Params) return;
    // 5. Their bitmaps.
    auto bitmapOf = [this](int button) -> TBtnBitmap* {
        switch (button) {
            case BtnSave: return Bitmaps[BmpSave];
            // The mask keeps the index within the four logic bitmaps; a LogicMode of 5, for
            // example, shows bitmap 1.
            case BtnLogic: return Bitmaps[BmpLogic0 + (Params->LogicMode & 3)];
            case BtnRange: return Bitmaps[BmpRange];
            case BtnUndo: return Bitmaps[BmpUndo];
            case BtnMode: return Bitmaps[BmpMode];
            case BtnView: return Bitmaps[BmpView];
            default: return Bitmaps[BmpHelp];
        }
    };
    for (int i = 0; i < NumButtons; ++i) Pictures[i]->SetImage(bitmapOf(i)->GetHandle(), IMAGE_BITMAP);
    // 6. The hidden buttons over them.
    for (int i = 0; i < NumButtons; ++i) {
        Buttons[i] = new TButton(this, kButtons[i].Id, "B", kButtons[i].BtnX, 2, 20, 20, false);
        Buttons[i]->Attr.Style |= BS_BITMAP;
        Buttons[i]->Create();
        Buttons[i]->SetImage(bitmapOf(i)->GetHandle(), IMAGE_BITMAP);
        // The buttons start hidden, so the static pictures beneath them are what is seen at first.
        Buttons[i]->ShowWindow(SW_HIDE);
    }
    // 7. The menus (id 0: a separator).
    const struct {
        TPopupMenu* Menu;
        UINT Id;
        const char* Text;
    } items[] = {
        {&FileMenu, 24334, "speichern unter"}, {&FileMenu, 93, "Druckseite"},   {&FileMenu, 0, nullptr},
        {&FileMenu, 24339, "Fenster schließen"}, {&LogicMenu, 600, "keine Verküpfung"}, {&LogicMenu, 601, "und"},
        {&LogicMenu, 602, "oder"},               {&LogicMenu, 603, "exklusiv oder"},  {&ModeMenu, 900, "Übersicht"},
        {&ModeMenu, 0, nullptr},                 {&ModeMenu, 901, "Funktionen"},      {&ModeMenu, 902, "malen"},
        {&ModeMenu, 903, "Aktionen"},            {&ModeMenu, 904, "beschriften"},     {&ModeMenu, 908, "Schriftaktionen"},
        {&ModeMenu, 905, "mischen"},             {&ModeMenu, 906, "Werte rotieren"},  {&ModeMenu, 907, "Jobs"},
        {&ViewMenu, 800, "normal"},              {&ViewMenu, 801, "vergrößern"},      {&ViewMenu, 802, "verkleinern"},
        {&ViewMenu, 0, nullptr},                 {&ViewMenu, 803, "Bild anpassen"},
    };
    // Entries are appended in table order, so the position of a row within its menu is its
    // position on screen. The graying by position further down depends on this.
    for (const auto& item : items) {
        if (item.Id) item.Menu->AppendMenu(MF_STRING, item.Id, item.Text);
        else item.Menu->AppendMenu(MF_SEPARATOR);
    }
    // 8.-9.
    PanelFlagsPtr = &Params->PanelFlags;
    ChangedPtr = &Params->Changed;
    ZoomShiftPtr = &Params->ZoomShift;
    *ChangedPtr = 0;
    // StripShown reads through PanelFlagsPtr and answers false while that is null, so the pointer
    // has to be set before this text is chosen.
    ViewMenu.AppendMenu(MF_STRING, 804, StripShown() ? "Werkzeuge entfernen" : "Werkzeuge anfügen");
    ViewMenu.AppendMenu(MF_STRING, 805, "Titel entfernen");
    ViewMenu.AppendMenu(MF_SEPARATOR);
    ViewMenu.AppendMenu(MF_STRING, 806, "Zusatzbearbeitung");
    ViewMenu.AppendMenu(MF_STRING, 807, "Zusatzansicht");
    // 10. Tooltips, registered from the last to the first.
    for (int i = 0; i < NumButtons; ++i)
        ToolInfos[ToolInfoCount] = new TToolInfo(Buttons[i]->GetHandle(), TRect(0, 0, 20, 20),
                                                 static_cast<uint>(ToolInfoCount), kButtons[i].Tip),
        ++ToolInfoCount;
    // The tool infos are kept in ToolInfos even when the tooltip has no window; the destructor
    // frees them by ToolInfoCount.
    if (Tooltip && Tooltip->GetHandle())
        for (int i = ToolInfoCount - 1; i >= 0; --i) Tooltip->AddTool(*ToolInfos[i]);
    // 11. The view.
    if (!PicturePtr || !*PicturePtr) {
        MessageBox("Kein Bild", "StretchHolder", MB_OK);
    } else if (Params->ViewFlag) {
        // In the overview the mode entry 900 offers the way back to the zoomed view, and the first
        // three view entries (normal, larger, smaller) are grayed because the zoom shift is held
        // at 0.
        ModeMenu.ModifyMenu(900, MF_BYCOMMAND | MF_STRING, 900, "Ausschnitt");
        for (int pos = 0; pos < 3; ++pos) ViewMenu.EnableMenuItem(static_cast<uint>(pos), MF_BYPOSITION | MF_GRAYED);
        View = new TStretchBild(this);
        // The addresses are handed over before Create, so the view already has them while its
        // window is being set up.
        LinkView();
        *ZoomShiftPtr = 0;
        View->Create();
    } else {
        auto* view = new TScrollerBild(this);
        View = view;
        LinkView();
        Zoom = new SZoomRecord;
        view->Zoom = Zoom;
        // Only a reduced view needs a working copy here. At shift 0 or above HalvedCopy would make
        // a plain full copy, which this test avoids.
        if (*ZoomShiftPtr < 0) ReduceWorkCopy();
        View->Create();
    }
    // 12. The colour-system dialog.
    SystemDialog = Kit.MakeSystemDialog ? Kit.MakeSystemDialog(this, Params, &PopupSlot, &ColourPanel, &System) : nullptr;
    if (SystemDialog) {
        // The dialog fills x 42 to 122, between the mode button, which ends at 42, and the tool
        // window, which begins at 122.
        SystemDialog->SetWindowPos(nullptr, 42, 2, 80, 20, SWP_NOZORDER);
        SystemDialog->ShowWindow(SW_SHOW);
    }
    // 13. The picture record.
    Record = new SBildRecord;
    Record->SystemPtr = &System;
    Record->TextEdit = nullptr;
    Record->PopupSlotPtr = &PopupSlot;
    Record->RangeWindowPtr = &RangeWindow;
    Record->ViewPtr = reinterpret_cast<TWindow**>(&View);
    Record->ZoomPtr = &Zoom;
    Record->WorkCopyPtr = &WorkCopy;
    Record->PicturePtr = PicturePtr;
    // A first choice only: the working copy in the overview, the cut-out in the zoomed view.
    // ChooseShown settles it at the end, once there is a tool window.
    Record->ShownPtr = Params->ViewFlag || !Zoom ? &WorkCopy : &Zoom->CutOut;
    if (!View) return;  // no picture: nothing of the rest needs doing
    // 14.-17.
    Layout();
    View->ShowWindow(SW_SHOWNORMAL);
    BindFirstTool();
    // With the strip switched off its windows are still created and merely hidden, so the tool
    // window keeps working on the view.
    if (!StripShown()) {
        for (TStatic* p : Pictures) p->ShowWindow(SW_HIDE);
        if (Tool) Tool->ShowWindow(SW_HIDE);
        if (SystemDialog) SystemDialog->ShowWindow(SW_HIDE);
    }
    ChooseShown();
}

void TBildDialog::LinkView() {
    View->PicturePtr = PicturePtr;
    View->WorkCopyPtr = &WorkCopy;
    View->WorkLevelPtr = &WorkLevel;
    View->ZoomShift = ZoomShiftPtr;
    View->ChangedFlag = ChangedPtr;
    View->Panel = this;
}

// Called before the tool window's Create, so that settings and record are in place when it sets
// itself up. Modes without SlotGiven leave the tool's ColourPanelSlot as it was.
void TBildDialog::Bind(TWorkBase* tool, int mode) {
    if (ModeOf(mode).SlotGiven) tool->ColourPanelSlot = &ColourPanel;
    tool->Params = Params;
    tool->Record = Record;
}

void TBildDialog::Place(TWorkBase* tool, int mode) {
    // The widest tool window ends at 122 + 138 = 260, just before the logic button at 262.
    tool->SetWindowPos(nullptr, 122, 2, ModeOf(mode).Width, 20, SWP_NOZORDER);
}

// Makes the tool window for the stored mode without asking or closing an earlier one; later
// changes go through SwitchMode. An unusable stored mode is replaced only locally, and
// Params->EditMode keeps its value.
void TBildDialog::BindFirstTool() {
    // 0, 1, 9 and anything above 8 give the functions window.
    const int mode = Params->EditMode >= 2 && Params->EditMode <= 8 ? Params->EditMode : 1;
    TWorkBase* tool = Kit.MakeTool ? Kit.MakeTool(this, mode) : nullptr;
    // The text box is entered in the record before the tool window is created, so a text tool can
    // find it from the start.
    if (mode == 4 || mode == 8) {
        auto* box = new TBildEdit(this);
        box->Create();
        Record->TextEdit = box;
    }
    if (tool && ModeOf(mode).SlotGiven) tool->ColourPanelSlot = &ColourPanel;
    if (mode == 6) {
        LogicLocked = true;
        ShowLogicPicture(false);
        if (tool && Kit.StartThread) Kit.StartThread(tool);
    }
    if (mode == 7) {
        LogicLocked = false;
        ShowLogicPicture(false);
    }
    Tool = tool;
    if (Tool) {
        Tool->Params = Params;
        Tool->Record = Record;
        Tool->Create();
        Place(Tool, mode);
    }
}

// True means that no tool window is left and Tool is null, also when there was none. On false the
// old window stays in place and in use.
bool TBildDialog::ReplaceOld() {
    if (!Tool) return true;
    while (!Tool->CanClose()) {
        // Only a window whose worker thread still runs is asked again: its
        // CanClose waits for the thread, so the asking ends.
        if (!Kit.ThreadRunning || !Kit.ThreadRunning(Tool)) return false;
        Status("alter Dialog wird gelöscht", true);
    }
    TWorkBase* old = Tool;
    // Tool is cleared before closing, so sizes and mouse moves that arrive meanwhile are not sent
    // to a window on its way out. Closing may already delete the object, hence the IsAlive test
    // before the delete.
    Tool = nullptr;
    old->CloseWindow(0);
    if (TWindow::IsAlive(old)) delete old;
    return true;
}

// Runs in the order text box, tool window, sizes. Modes without CloseBefore create the new window
// while the old one still stands; the others create it only after the old one has gone. In both
// cases a refusal by the old window deletes the new one and puts the old mode number back.
bool TBildDialog::SwitchMode(int m) {
    if (!Params) return false;
    Status("Bitte warten", true);
    LogicLocked = false;
    ShowLogicPicture(true);
    const int oldMode = Params->EditMode;
    // Set ahead of the work because TextMode, and through it ChooseShown, reads the mode from
    // here.
    Params->EditMode = m;
    bool boxCreated = false, boxRemoved = false, done = false;
    const ModeInfo& info = ModeOf(m);
    // The text box is asked before any tool window is made or closed. Between modes 4 and 8
    // neither this branch nor the next runs, so the same box and its text stay.
    if (TBildEdit* box = TextEdit(); box && !info.TextBox) {
        if (!box->CanClose()) {
            Params->EditMode = oldMode;
            return false;
        }
        // Cleared before the delete, since TextEdit and the tool windows find the box through the
        // record.
        Record->TextEdit = nullptr;
        delete box;
        boxRemoved = true;
    }
    if (info.TextBox && !TextEdit()) {
        auto* box = new TBildEdit(this);
        box->Create();
        box->SetWindowPos(nullptr, 0, StripShown() ? kStrip : 0, GetWindowRect().Width(), kTextBox, SWP_SHOWWINDOW);
        Record->TextEdit = box;
        boxCreated = true;
    }
    TWorkBase* tool = Kit.MakeTool ? Kit.MakeTool(this, m) : nullptr;
    if (tool && !info.CloseBefore) {
        Bind(tool, m);
        tool->Create();
        Place(tool, m);
        // ReplaceOld works on Tool, so the new window may be stored there only afterwards; stored
        // earlier, it would itself be closed.
        if (ReplaceOld()) {
            Tool = tool;
            if (info.ShowAfter) Tool->ShowWindow(SW_SHOW);
            ChooseShown();
            // The thread starts last, when the window has its settings, its record and its
            // picture.
            if (m == 6) {
                LogicLocked = true;
                ShowLogicPicture(false);
                if (Kit.StartThread) Kit.StartThread(Tool);
            }
            done = true;
        } else {
            delete tool;
        }
    } else if (tool) {
        if (m == 3) Bind(tool, m);
        if (ReplaceOld()) {
            Bind(tool, m);
            tool->Create();
            Place(tool, m);
            Tool = tool;
            if (info.ShowAfter) Tool->ShowWindow(SW_SHOW);
            ChooseShown();
            done = true;
        } else {
            delete tool;
        }
    }
    // A new tool window sets up its drawing surfaces at its first move over
    // the view, in either view (the zoomed one's refresh also marks it).
    if (done) {
        Status(info.Status, false);
        SetChangedFlag();
    } else {
        Params->EditMode = oldMode;
    }
    // The tail.
    const TRect client = GetClientRect();
    // The window grows or shrinks by the text box, so the view keeps its height: 400 becomes 500
    // when the box comes. The floor of 30 catches small windows, for example 110 - 100 = 10.
    int h = client.Height() + (boxCreated ? kTextBox : 0) - (boxRemoved ? kTextBox : 0);
    if (h < 30) h = 30;
    if (boxCreated || boxRemoved) FitEditWindow(client.Width(), h);
    Layout();
    if (View) View->EvCommand(CM_VIEW_REFRESH, nullptr, 0);
    return done;
}

// The panel's parent is the editing window and that window's parent the MDI client. Under any
// other parent the cast gives null and the size stays as it is.
void TBildDialog::FitEditWindow(int w, int h) {
    if (auto* client = dynamic_cast<TLimneryMDIClient*>(Parent ? Parent->Parent : nullptr))
        client->FitWindowToPicture(TSize(w, h), Parent);
}

// Command 904 stands for mode 4, and so on. The current mode is grayed as well, so it cannot be
// chosen again from the menu.
void TBildDialog::CeEditMode(TCommandEnabler& ce) {
    ce.Enable(View != nullptr && !(Params && Params->EditMode == static_cast<int>(ce.GetId()) - 900));
}

// Stacks strip, text box and view from the top. In a client area of 400 x 300 with the strip and
// mode 4, the box lies at y 26 and the view at y 126 with a height of 174.
void TBildDialog::Layout() {
    if (!View) {
        MessageBox("kein Bild", "", MB_OK);
        return;
    }
    const TRect r = GetClientRect();
    const int w = r.Width(), h = r.Height();
    const int top = StripShown() ? kStrip : 0;
    if (!TextMode()) {
        View->SetWindowPos(nullptr, 0, top, w, h - top, SWP_SHOWWINDOW | SWP_NOZORDER);
    } else {
        if (TBildEdit* box = TextEdit(); box && box->GetHandle())
            box->SetWindowPos(nullptr, 0, top, w, kTextBox, SWP_SHOWWINDOW | SWP_NOZORDER);
        View->SetWindowPos(nullptr, 0, top + kTextBox, w, h - top - kTextBox, SWP_SHOWWINDOW | SWP_NOZORDER);
    }
    const TRect vr = View->GetClientRect();
    if (vr.Width() > 0 && vr.Height() > 0) View->Invalidate(true);
}

// Passes on the address of a picture slot rather than the picture, so it stays right when the slot
// is refilled. Needs Params; the callers reach it only when a view or tool window exists.
void TBildDialog::ChooseShown() {
    const TRect r = GetClientRect();
    const int reserved = (StripShown() ? kStrip : 0) + (TextMode() ? kTextBox : 0);
    // With no room left for the view the earlier choice stands; with strip and text box that is a
    // height of 126 or less.
    if (r.Height() <= reserved || r.Width() <= 0) return;
    if (!Params->ViewFlag) {
        if (!Tool || !Zoom) return;
        // With a working copy the zoomed view's tools use the Shown slot, otherwise the cut-out.
        Tool->ShownPtr = WorkCopy ? &Zoom->Shown : &Zoom->CutOut;
    } else {
        if (Tool) Tool->ShownPtr = &WorkCopy;
        // The overview's working copy may not exist yet; the view is then told to rebuild.
        if (!WorkCopy && View) View->EvCommand(CM_VIEW_REBUILD, nullptr, 0);
    }
    // Tool window, record and registry entry must name the same slot, so the three are set
    // together.
    if (Tool) {
        Record->ShownPtr = Tool->ShownPtr;
        if (Params->OwnEntry) Params->OwnEntry->ShownPtr = Tool->ShownPtr;
    }
}

// A zoom shift of -2 gives two halvings. WorkLevel receives the number tried, even when WorkCopy
// comes back null. The old WorkCopy is overwritten, not freed, so it must be null or already
// deleted.
void TBildDialog::ReduceWorkCopy() {
    if (!PicturePtr || !*PicturePtr || !ZoomShiftPtr) return;
    WorkCopy = limnery::HalvedCopy(*PicturePtr, -*ZoomShiftPtr, &WorkLevel);
}

void TBildDialog::EvSize(uint sizeType, TSize& size) {
    TWindow::EvSize(sizeType, size);
    // Sizes that arrive while the window is still being created find no view and are passed over;
    // SetupWindow calls Layout itself later. The tool window is told last, after its picture has
    // been chosen.
    if (!View) return;
    Layout();
    ChooseShown();
    if (Tool) Tool->ReSize(sizeType, size);
}

void TBildDialog::Paint(TDC& dc, bool erase, TRect& rect) {
    TLimneryApp* app = LimneryApp();
    // While the application is printing, the view draws straight into the given device context
    // instead of the panel.
    if (app && app->PrintingCount != 0 && View) View->Paint(dc, erase, rect);
    else TWindow::Paint(dc, erase, rect);
}

// The three mouse hooks do nothing while Tool is null, as during an exchange of tool windows.
void TBildDialog::LButtonDown(uint modKeys, TPoint& point) {
    if (Tool) Tool->LButtonDown(modKeys, point);
}
void TBildDialog::MouseMove(uint modKeys, TPoint& point) {
    if (Tool) Tool->MouseMove(modKeys, point);
}
void TBildDialog::LButtonUp(uint modKeys, TPoint& point) {
    if (Tool) Tool->LButtonUp(modKeys, point);
}

// Tool window and view go before Zoom and WorkCopy, because they hold addresses of these. The
// picture behind PicturePtr is not deleted here, as it does not belong to the panel.
TBildDialog::~TBildDialog() {
    for (TBtnBitmap*& b : Bitmaps) delete b, b = nullptr;
    for (TStatic*& p : Pictures) delete p, p = nullptr;
    for (TButton*& b : Buttons) delete b, b = nullptr;
    PopupSlot = nullptr;
    delete Record;
    Record = nullptr;
    delete Tool;
    Tool = nullptr;
    delete View;
    View = nullptr;
    for (int i = 0; i < ToolInfoCount; ++i) delete ToolInfos[i], ToolInfos[i] = nullptr;
    delete Tooltip;
    Tooltip = nullptr;
    delete SystemDialog;
    SystemDialog = nullptr;
    delete Zoom;
    Zoom = nullptr;
    delete WorkCopy;
    WorkCopy = nullptr;
    // The range window may have gone already, so it is tested first. It is told that its owner is
    // closing and is shut down only if it still exists after that.
    if (RangeWindow && TWindow::IsAlive(RangeWindow)) {
        TWindow* range = RangeWindow;
        RangeWindow = nullptr;
        range->EvCommand(CM_OWNER_CLOSING, nullptr, 0);
        if (TWindow::IsAlive(range)) range->ShutDownWindow();
    }
}
