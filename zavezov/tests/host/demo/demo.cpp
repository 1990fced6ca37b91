// Shows the host's editing panel with a picture, its colour-system dialog, the
// function window and a colour chooser panel on a real display.

#include "dialoge/farbbase.h"
#include "dialoge/funbase.h"
#include "host.h"
#include "owl/applicat.h"
#include "owl/dib.h"

namespace {


class TDemoApp : public TApplication {
public:
    TDemoApp() : TApplication("Limnery") {}
    void InitMainWindow() override {
        Edit = new dhost::TEditWindowStub(nullptr);
        Edit->Attr.Style = WS_CHILD | WS_VISIBLE;
        auto* frame = new TFrameWindow(nullptr, "dialoge – Testaufbau", Edit);
        frame->Attr.X = 40;
        frame->Attr.Y = 40;
        frame->Attr.W = 420;
        frame->Attr.H = 340;
        Panel = new dhost::TPanelStub(Edit);
        Panel->Picture = dhost::photo_dib(360, 240);
        Panel->Shown = new TDib(*Panel->Picture);
        Panel->ViewWindow->SetClientSize(380, 250);
        SetMainWindow(frame);
    }
    void InitInstance() override {
        TApplication::InitInstance();
        // The function window in the tool window's place; the chooser on its own at the right.
        Panel->InstallTool(new TFunDialog(Panel), false, 60);
        Chooser = new TFarbBase(Panel);
        Chooser->Params = Panel->Params;
        Chooser->PopupSlotPtr = &Panel->PopupSlot;
        Chooser->SystemPtr = &Panel->System;
        Chooser->Create();
        Chooser->SetWindowPos(nullptr, 200, 2, 60, 20, SWP_NOZORDER);
        Chooser->ShowWindow(SW_SHOW);
        Panel->ColourPanel = Chooser;
    }
    dhost::TEditWindowStub* Edit = nullptr;
    dhost::TPanelStub* Panel = nullptr;
    TFarbBase* Chooser = nullptr;
};

}  // namespace

int main() {
    TDemoApp app;
    return app.Run();
}
