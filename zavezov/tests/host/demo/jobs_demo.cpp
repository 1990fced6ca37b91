// Shows the host's editing panel with one of the job windows on a real
// display: "job" (the whole-job window, default), "cycle" (colour cycling at
// level 5) or "auto" (the job runner on the worker thread). The jobs menu
// lists the sample jobs tree.

#include <cstring>
#include <string>

#include "dialoge/autobase.h"
#include "dialoge/autojob.h"
#include "dialoge/testjob.h"
#include "host.h"
#include "owl/applicat.h"
#include "owl/dib.h"
#include "owl/gadget.h"
#include "owl/updown.h"

namespace {

class TDemoApp : public TApplication {
public:
    explicit TDemoApp(std::string kind) : TApplication("Limnery"), Kind(std::move(kind)) {}
    void InitMainWindow() override {
        Edit = new dhost::TEditWindowStub(nullptr);
        Edit->Attr.Style = WS_CHILD | WS_VISIBLE;
        auto* frame = new TFrameWindow(nullptr, "dialoge – Jobs", Edit);
        frame->Attr.X = 40;
        frame->Attr.Y = 40;
        frame->Attr.W = 420;
        frame->Attr.H = 340;
        Panel = new dhost::TPanelStub(Edit);
        Panel->Picture = dhost::photo_dib(360, 240);
        Panel->Shown = new TDib(*Panel->Picture);
        Panel->ViewWindow->SetClientSize(380, 250);
        Edit->Params.ProgramPath = Path.data();
        Edit->Params.ComponentMask = 7;
        Edit->Params.StatusText = &Status;
        Edit->Params.MainWindow = frame;
        SetMainWindow(frame);
    }
    void InitInstance() override {
        TApplication::InitInstance();
        if (Kind == "cycle") {
            auto* w = new TAutoBase(Panel);
            Panel->InstallTool(w, false, 80);
            w->Level = 5;
            w->LevelControl->SetPos(5);
            w->LevelChanged = true;
            w->Start();
        } else if (Kind == "auto") {
            auto* w = new TAutoJob(Panel);
            Panel->InstallTool(w, false, 80);
            w->Level = 4;
            w->LevelControl->SetPos(4);
            w->LevelChanged = true;
            w->Start();
        } else {
            Panel->InstallTool(new TTestJob(Panel), false, 60);
        }
    }
    bool CanClose() override {
        // The panel asks its tool window, as the editing window does.
        if (Panel && Panel->Tool) {
            for (int i = 0; i < 5; ++i)
                if (Panel->Tool->CanClose()) return TApplication::CanClose();
            return false;
        }
        return TApplication::CanClose();
    }
    std::string Kind;
    std::string Path = DIALOGE_DEMO_DATA "/limnery";
    TTextGadget Status;
    dhost::TEditWindowStub* Edit = nullptr;
    dhost::TPanelStub* Panel = nullptr;
};

}  // namespace

int main(int argc, char** argv) {
    TDemoApp app(argc > 1 ? argv[1] : "job");
    return app.Run();
}
