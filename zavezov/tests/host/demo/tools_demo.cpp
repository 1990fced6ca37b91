// Shows the host's editing panel with one of the drawing tool windows on a
// real display. The first argument chooses it:
//   malen     the colour paint window (1:1 view)
//   zoom      the colour paint window over a view zoomed out by 2, with a
//             second window showing the full picture
//   aktionen  the function paint window
//   mix       the transfer window with a second open picture as source
//   text      the colour text window with two lines of text in "DejaVu Sans",
//             turned by 30 degrees

#include <cstring>
#include <memory>

#include "dialoge/malbase.h"
#include "dialoge/mixbase.h"
#include "dialoge/textbase.h"
#include "host.h"
#include "owl/applicat.h"
#include "owl/dc.h"
#include "owl/dib.h"
#include "owl/editfile.h"
#include "owl/gdiobjec.h"

namespace {

// Paints the full picture 1:1 and looks again twice a second.
class TFullView : public TWindow {
public:
    TFullView(TDib** picture) : TWindow(static_cast<TWindow*>(nullptr), "Bild (volle Auflösung)"), Picture(picture) {
        Attr.Style = WS_OVERLAPPEDWINDOW | WS_VISIBLE;
        Attr.X = 480;
        Attr.Y = 40;
        Attr.W = 740;
        Attr.H = 520;
    }
    void SetupWindow() override {
        TWindow::SetupWindow();
        SetTimer(1, 500);
    }
    void EvTimer(uint) override { Invalidate(false); }
    void Paint(TDC& dc, bool, TRect&) override {
        if (*Picture)
            dc.SetDIBitsToDevice(TRect(0, 0, (*Picture)->Width(), (*Picture)->Height()), TPoint(0, 0), **Picture);
    }
    TDib** Picture;
};

class TToolsDemo : public TApplication {
public:
    explicit TToolsDemo(const char* mode) : TApplication("Limnery"), Mode(mode) {}
    void InitMainWindow() override {
        Edit = new dhost::TEditWindowStub(nullptr);
        Edit->Attr.Style = WS_CHILD | WS_VISIBLE;
        auto* frame = new TFrameWindow(nullptr, "dialoge – Werkzeuge", Edit);
        frame->Attr.X = 40;
        frame->Attr.Y = 40;
        frame->Attr.W = 420;
        frame->Attr.H = std::strcmp(Mode, "text") == 0 ? 400 : 340;
        Panel = new dhost::TPanelStub(Edit);
        ParamInits& p = *Panel->Params;
        p.PanelFlags = 1;
        p.ComponentMask = 7;
        p.Colour = RGB(230, 40, 20);
        p.PenWidth = 3;
        p.PointCount = 4;
        p.ToolIndex = 6;
        p.FunctionNumber = 87;
        p.FunctionStrength = 20;
        p.TransferTool = 1;
        if (std::strcmp(Mode, "zoom") == 0) {
            Panel->Picture = dhost::photo_dib(720, 480);
            Panel->Shown = dhost::photo_dib(360, 240);
            p.ZoomShift = -1;
        } else {
            Panel->Picture = dhost::photo_dib(360, 240);
            Panel->Shown = new TDib(*Panel->Picture);
        }
        Panel->ViewWindow->SetClientSize(380, 250);
        SetMainWindow(frame);
    }
    void InitInstance() override {
        TApplication::InitInstance();
        if (std::strcmp(Mode, "mix") == 0) {
            Sources = std::make_unique<dhost::TEntryList>(std::vector<int>{1, 2}, 4, 4);
            delete Sources->Entries[1]->Dib;
            Sources->Entries[1]->Dib = dhost::pattern_dib(90, 60);
            delete Sources->Entries[0]->Dib;
            Sources->Entries[0]->Dib = new TDib(*Panel->Picture);
            Sources->Bind(*Panel->Params, 1);
            Panel->InstallTool(new TMixBase(Panel));
        } else if (std::strcmp(Mode, "text") == 0) {
            ParamInits& p = *Panel->Params;
            p.TextAngle = 30;
            LOGFONT lf{};
            std::strcpy(lf.lfFaceName, "DejaVu Sans");
            lf.lfHeight = 28;
            lf.lfWeight = FW_BOLD;
            lf.lfEscapement = lf.lfOrientation = 300;
            p.Font = new TFont(&lf);
            auto* text = new TEditFile(Panel, 88, "", 0, 280, 380, 40);
            text->Attr.Style |= ES_MULTILINE;
            text->Create();
            text->SetText("Hallo\r\nWelt");
            Panel->Record.TextEdit = text;
            Panel->InstallTool(new TTextBase(Panel), true);
        } else if (std::strcmp(Mode, "aktionen") == 0) {
            Panel->InstallTool(new TActionBase(Panel));
        } else {
            Panel->InstallTool(new TMalBase(Panel), true);
        }
        if (std::strcmp(Mode, "zoom") == 0) {
            Full = new TFullView(&Panel->Picture);
            Full->Create();
        }
    }
    int TermInstance(int status) override {
        delete Full;
        Full = nullptr;
        return TApplication::TermInstance(status);
    }
    const char* Mode;
    dhost::TEditWindowStub* Edit = nullptr;
    dhost::TPanelStub* Panel = nullptr;
    TFullView* Full = nullptr;
    std::unique_ptr<dhost::TEntryList> Sources;
};

}  // namespace

int main(int argc, char** argv) {
    TToolsDemo app(argc > 1 ? argv[1] : "malen");
    return app.Run();
}
