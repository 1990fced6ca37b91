// A small program built from the window classes: a decorated MDI frame with
// menu, accelerators, a dockable tool bar and a status bar; MDI children
// whose clients are a scrolling window and a dialog panel; a modal dialog.
#pragma once

#include <string>
#include <vector>

#include "owl/applicat.h"
#include "owl/buttonga.h"
#include "owl/checkbox.h"
#include "owl/decframe.h"
#include "owl/dialog.h"
#include "owl/docking.h"
#include "owl/edit.h"
#include "owl/mdichild.h"
#include "owl/scroller.h"
#include "owl/statusba.h"

namespace owltest {

// Command ids of the test program.
constexpr uint CM_BOTH = 700;        // panel and frame handle it
constexpr uint CM_FRAMEONLY = 701;   // only the frame
constexpr uint CM_APPONLY = 702;     // only the application
constexpr uint CM_PANELONLY = 703;   // only the panel
constexpr uint CM_SELFDELETE = 704;  // the panel's child closes its MDI child from inside
constexpr uint CM_NOBODY = 705;      // nobody
constexpr uint CM_POPUPITEM = 706;   // chosen from the popup menu (panel)
constexpr int IDD_PANEL = 300, IDD_MODAL = 301;
constexpr int IDC_CHECK = 310, IDC_NAME = 311, IDC_PANELBUTTON = 312;

// Resources registered once under the program module.
void RegisterResources();

// Who got what, in order.
extern std::vector<std::string> Log;

class TPanel : public TDialog {
public:
    TPanel(TWindow* parent) : TDialog(parent, IDD_PANEL) {}
    bool Refuse = false;
    bool CanClose() override { return !Refuse && TDialog::CanClose(); }
    void CmBoth() { Log.push_back("panel:both"); }
    void CmPanelOnly() { Log.push_back("panel:only"); }
    void CmPopupItem() { Log.push_back("panel:popup"); }
    void CmSelfDelete();
    void ButtonClicked() { Log.push_back("panel:button"); }
    DECLARE_RESPONSE_TABLE(TPanel);
};

// Paints a 10 x 10 red square at logical (20, 30) and records the origin.
class TScrollView : public TWindow {
public:
    explicit TScrollView(TWindow* parent) : TWindow(parent) {
        Scroller = new TScroller(this, 1, 1, 200, 300);
        SetBkgndColor(TColor::White);
    }
    void Paint(TDC& dc, bool, TRect&) override {
        TBrush red(TColor(255, 0, 0));
        dc.FillRect(TRect(20, 30, 30, 40), red);
        ++Paints;
    }
    int Paints = 0;
};

class TTestClient : public TMDIClient {
public:
    TTestClient() {}
};

class TTestFrame : public TDecoratedMDIFrame {
public:
    TTestFrame(TMDIClient& client) : TDecoratedMDIFrame("Testprogramm", 100, client, true) {}
    void CmBoth() { Log.push_back("frame:both"); }
    void CmFrameOnly() { Log.push_back("frame:only"); }
    DECLARE_RESPONSE_TABLE(TTestFrame);
};

class TTestApp : public TApplication {
public:
    TTestApp() : TApplication("Testprogramm") {}
    void InitMainWindow() override;
    void CmAppOnly() { Log.push_back("app:only"); }

    TTestFrame* Frame = nullptr;
    TTestClient* Client = nullptr;
    TDockableControlBar* ToolBar = nullptr;
    TStatusBar* StatusBar = nullptr;
    TTextGadget* StatusText = nullptr;
    TTextGadget* ClockText = nullptr;
    THarbor* Harbor = nullptr;
    ~TTestApp() override { delete Harbor; }
    DECLARE_RESPONSE_TABLE(TTestApp);
};

// Builds the application with its main window created and shown.
TTestApp* MakeApp();
// An MDI child with a panel dialog as its client.
TMDIChild* AddPanelChild(TTestApp& app, TPanel** panel = nullptr);
// An MDI child with a scrolling view as its client.
TMDIChild* AddScrollChild(TTestApp& app, TScrollView** view = nullptr);

}  // namespace owltest
