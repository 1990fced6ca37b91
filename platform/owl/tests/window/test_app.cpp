/*
 * Builds the test program in code, resources included, so that the window tests need no resource
 * file. MakeApp() registers the resources, empties the shared Log and starts the application,
 * whose InitMainWindow() puts the frame together. The response tables then route commands to
 * handlers that add a line to Log, from which a test reads who answered and in what order.
 * AddPanelChild() and AddScrollChild() put MDI children into the client window of a running
 * application.
 */
#include "test_app.h"

#include "testkit/window_input.h"
#include "win32/window_resources.h"

namespace owltest {

std::vector<std::string> Log;

namespace {
// The XPM header says 8 x 8 pixels, 2 colours and 1 character per pixel; two colour lines and
// eight pixel rows follow.
const char* const kGlyph[] = {"8 8 2 1", ". c #C0C0C0", "X c #000080", "XXXXXXXX", "X......X", "X......X",
                              "X..XX..X", "X..XX..X", "X......X", "X......X", "XXXXXXXX"};
}

// Each MakeApp() calls this, but the static flag lets the registration run once per process.
void RegisterResources() {
    static bool done = false;
    if (done) return;
    done = true;
    HMODULE m = GetModuleHandle(nullptr);
    using win32::MenuTemplateItem;
    // An entry holds text, command id, flags and sub-entries; the popups have id 0 and a filled
    // list. "niemand" sends a command that none of the response tables below lists.
    win32::MenuTemplate menu = {
        {"&Datei", 0, 0,
         {{"&neu", CM_FILENEW, 0, {}},
          {"&speichern", CM_FILESAVE, MF_GRAYED, {}},
          {"beide", CM_BOTH, 0, {}},
          {"Rahmen", CM_FRAMEONLY, 0, {}},
          {"Programm", CM_APPONLY, 0, {}},
          {"niemand", CM_NOBODY, 0, {}},
          {"", 0, MF_SEPARATOR, {}},
          {"&Beenden", CM_EXIT, 0, {}}}},
        {"", 0, MF_SEPARATOR, {}},
        {"&Fenster", 0, 0,
         {{"&überlappend", CM_CASCADECHILDREN, 0, {}}, {"alle &schließen", CM_CLOSECHILDREN, 0, {}}}},
    };
    // The frame's constructor asks for menu 100 and InitMainWindow() for accelerator table 100, so
    // these numbers must stay in step.
    win32::register_menu(m, 100, menu);
    // Ctrl+B sends CM_BOTH, the same command as the menu entry "beide".
    win32::register_accelerators(m, 100, {{FVIRTKEY | FCONTROL, 'B', static_cast<WORD>(CM_BOTH)}});
    win32::register_string(m, CM_FILENEW, "Eine neue Datei");
    win32::register_string(m, CM_BOTH, "Beide antworten");
    // Bitmaps are registered under their command's id, which is why the tool bar passes the same
    // id twice for each button.
    win32::register_bitmap_xpm(m, CM_FILENEW, kGlyph);
    win32::register_bitmap_xpm(m, CM_FILESAVE, kGlyph);
    win32::register_bitmap_xpm(m, CM_BOTH, kGlyph);

    win32::DialogTemplate panel;
    panel.style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
    panel.cx = 150;
    panel.cy = 80;
    panel.caption = "Panel";
    panel.items.push_back({"BUTTON", "Knopf", IDC_PANELBUTTON, 10, 10, 60, 14, BS_PUSHBUTTON, 0});
    panel.items.push_back({"EDIT", "", IDC_NAME, 10, 30, 80, 12, ES_AUTOHSCROLL | WS_BORDER, 0});
    win32::register_dialog(m, IDD_PANEL, panel);

    win32::DialogTemplate modal;
    modal.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
    modal.cx = 160;
    modal.cy = 90;
    modal.caption = "Frage";
    modal.items.push_back({"BUTTON", "Ja", IDC_CHECK, 10, 10, 80, 12, BS_AUTOCHECKBOX, 0});
    modal.items.push_back({"BUTTON", "OK", IDOK, 10, 60, 50, 14, BS_DEFPUSHBUTTON, 0});
    modal.items.push_back({"BUTTON", "Abbrechen", IDCANCEL, 70, 60, 50, 14, BS_PUSHBUTTON, 0});
    win32::register_dialog(m, IDD_MODAL, modal);
}

// The log entry is written first, because the panel may be gone once the child shuts down; nothing
// may use its members after that. Under a parent that isn't an MDI child only the entry is made.
void TPanel::CmSelfDelete() {
    Log.push_back("panel:selfdelete");
    // The MDI child (and with it this panel) goes away inside the handler.
    if (auto* child = dynamic_cast<TMDIChild*>(Parent)) child->ShutDownWindow();
}

// CM_BOTH also stands in the frame's table, so the Log shows which of the two got it.
DEFINE_RESPONSE_TABLE1(TPanel, TDialog)
    EV_COMMAND(CM_BOTH, CmBoth),
    EV_COMMAND(CM_PANELONLY, CmPanelOnly),
    EV_COMMAND(CM_POPUPITEM, CmPopupItem),
    EV_COMMAND(CM_SELFDELETE, CmSelfDelete),
    EV_BN_CLICKED(IDC_PANELBUTTON, ButtonClicked),
END_RESPONSE_TABLE;

DEFINE_RESPONSE_TABLE1(TTestFrame, TDecoratedMDIFrame)
    EV_COMMAND(CM_BOTH, CmBoth),
    EV_COMMAND(CM_FRAMEONLY, CmFrameOnly),
END_RESPONSE_TABLE;

DEFINE_RESPONSE_TABLE1(TTestApp, TApplication)
    EV_COMMAND(CM_APPONLY, CmAppOnly),
END_RESPONSE_TABLE;

// The order matters: the frame needs the client, and the harbor and both bars need the frame. The
// harbor is deleted by the application's destructor.
void TTestApp::InitMainWindow() {
    Client = new TTestClient;
    Frame = new TTestFrame(*Client);
    Frame->Attr.AccelTable = 100;
    Frame->Attr.X = 0;
    Frame->Attr.Y = 0;
    Frame->Attr.W = 640;
    Frame->Attr.H = 480;
    Harbor = new THarbor(*Frame);
    ToolBar = new TDockableControlBar(Frame, TGadgetWindow::Horizontal, new TGadgetWindowFont(10));
    ToolBar->Insert(*new TButtonGadget(CM_FILENEW, CM_FILENEW, TButtonGadget::Command, true));
    ToolBar->Insert(*new TButtonGadget(CM_FILESAVE, CM_FILESAVE, TButtonGadget::Command, true));
    ToolBar->Insert(*new TSeparatorGadget(6));
    ToolBar->Insert(*new TButtonGadget(CM_BOTH, CM_BOTH, TButtonGadget::Command, false));
    ToolBar->SetHintMode(TGadgetWindow::EnterHints);
    Harbor->Insert(*ToolBar, alTop);
    StatusBar = new TStatusBar(Frame, TGadget::Recessed, 0);
    StatusText = new TTextGadget(0, TGadget::Recessed, TTextGadget::Left, 25);
    ClockText = new TTextGadget(1, TGadget::Recessed, TTextGadget::Left, 9);
    StatusBar->Insert(*StatusText);
    StatusBar->Insert(*ClockText);
    Frame->Insert(*StatusBar, TDecoratedFrame::Bottom);
    SetMainWindow(Frame);
}

// Resources must exist before InitInstance() builds the frame that names them. Log is emptied so
// that entries of an earlier application don't count. The caller owns the result and has to delete
// it.
TTestApp* MakeApp() {
    RegisterResources();
    Log.clear();
    auto* app = new TTestApp;
    app->InitInstance();
    testkit::pump();
    return app;
}

// The panel starts without a parent and is handed to the child as its client. The optional pointer
// gives the caller access to it; null is allowed.
TMDIChild* AddPanelChild(TTestApp& app, TPanel** panel) {
    auto* p = new TPanel(nullptr);
    auto* child = new TMDIChild(*app.Client, "Panel", p);
    child->Create();
    if (panel) *panel = p;
    testkit::pump();
    return child;
}

TMDIChild* AddScrollChild(TTestApp& app, TScrollView** view) {
    auto* v = new TScrollView(nullptr);
    auto* child = new TMDIChild(*app.Client, "Ansicht", v);
    // The view scrolls over 200 x 300 pixels, so at a height of 250 it can't show its full range
    // and has to scroll vertically.
    child->Attr.W = 300;
    child->Attr.H = 250;
    child->Create();
    if (view) *view = v;
    testkit::pump();
    return child;
}

}  // namespace owltest
