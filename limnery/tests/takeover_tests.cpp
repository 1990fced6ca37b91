// A job's result taken over into the picture by its last line "T", through
// dialoge's own job window in a real editing window: every later mode
// change, undo level, save and colour-cycling step starts from it.
#include "helpers.h"

#include <cstring>

#include "dialoge/autobase.h"
#include "dialoge/cmids.h"
#include "dialoge/jobdatei.h"
#include "dialoge/testjob.h"
#include "farben/farben.h"
#include "ostrel/ostrel.h"
#include "testkit/window_scripts.h"
#include "views.h"

using namespace limnery;
using namespace limnery_test;

namespace {

// The part of `picture` at (x, y), rows from the bottom.
std::unique_ptr<TDib> Part(TDib* picture, int x, int y, int w, int h) {
    std::unique_ptr<TDib> part(true_color_dib(w, h));
    ausschnitt_copy(part.get(), picture, 0, 0, x, y, w, h);
    return part;
}

class TakeOver : public Program {
protected:
    ToolKit Saved = Kit;
    void SetUp() override {
        // Colour cycling steps by hand here, not on its thread.
        Kit.StartThread = [](TWorkBase*) {};
        Start();
    }
    void TearDown() override {
        Program::TearDown();
        Kit = Saved;
    }
    TBildMdiChild* Window = nullptr;
};

// What the view shows of a picture: the cut-out (halved for a negative zoom
// shift) or the whole picture halved as the stretched view halves it.
std::unique_ptr<TDib> ShownOf(TBildDialog* p, TDib* picture) {
    if (p->Params->ViewFlag) return std::unique_ptr<TDib>(HalvedCopy(picture, p->WorkLevel));
    const SZoomRecord& z = *p->Zoom;
    std::unique_ptr<TDib> cut = Part(picture, z.X, z.Y, z.CutOut->Width(), z.CutOut->Height());
    if (p->Params->ZoomShift >= 0) return cut;
    return std::unique_ptr<TDib>(HalvedCopy(cut.get(), -p->Params->ZoomShift));
}

TEST_F(TakeOver, TheJobsResultStaysThePicture) {
    enum Then { ModeChange, Save, UndoLevel, Cycling, SecondJob };
    const struct {
        const char* Name;
        int W, H, Zoom, ViewFlag, CW, CH;  // picture, view, panel below the strip
    } views[] = {
        {"the whole picture", 64, 48, 0, 0, 64, 48},
        {"its top left", 300, 200, 0, 0, 100, 80},
        {"enlarged", 64, 48, 1, 0, 128, 96},
        {"reduced", 64, 48, -1, 0, 32, 24},
        {"stretched", 64, 48, 0, 1, 64, 48},
        {"stretched and halved", 256, 192, 0, 1, 64, 48},
    };
    const struct {
        const char* Name;
        Then Step;
    } thens[] = {{"mode change", ModeChange}, {"save", Save}, {"undo level", UndoLevel},
                 {"cycling", Cycling},        {"a second job", SecondJob}};
    for (const auto& v : views)
        for (const auto& t : thens) {
            SCOPED_TRACE(std::string(v.Name) + ", then " + t.Name);
            ParamInits s;
            s.ZoomShift = v.Zoom;
            s.ViewFlag = static_cast<unsigned char>(v.ViewFlag);
            s.PanelFlags = 1;
            Window = dynamic_cast<TBildMdiChild*>(Client().OpenEditWindow(Picture(v.W, v.H), &s, "p"));
            ASSERT_TRUE(Window && Window->Panel);
            Client().FitWindowToPicture(TSize(v.CW, v.CH + 26), Window);
            testkit::pump();
            TBildDialog* p = Window->Panel;
            ASSERT_TRUE(p->SwitchMode(7));
            auto* job = dynamic_cast<TTestJob*>(p->Tool);
            ASSERT_TRUE(job && job->Datei);

            // What the job makes of the part the view works on.
            std::unique_ptr<TDib> expected(copy_dib(Window->Dib));
            TRect r;
            job->OriView(r);
            {
                std::unique_ptr<TDib> part = Part(Window->Dib, r.left, r.top, r.Width(), r.Height());
                std::unique_ptr<TDib> lighter(p->System->alter(part.get(), 7, 100));
                ausschnitt_copy(expected.get(), lighter.get(), r.left, r.top, 0, 0, r.Width(), r.Height());
            }
            testkit::ScriptedCommonDialogs dialogs;
            const auto run = [&](const char* text) {
                dialogs.file(Tmp.write("lauf.job", text));
                job->Datei->EvCommand(101, nullptr, 0);
                testkit::pump();
            };
            run("A(100)\r\nT");
            ASSERT_EQ(Pixels(*Window->Dib), Pixels(*expected));
            EXPECT_TRUE(Client().IsChanged(Window->Dib));

            switch (t.Step) {
                case ModeChange: {
                    ASSERT_TRUE(p->SwitchMode(1));
                    testkit::pump();
                    EXPECT_EQ(Pixels(*Window->Dib), Pixels(*expected));
                    ASSERT_TRUE(p->Tool && p->Tool->ShownPtr && *p->Tool->ShownPtr);
                    EXPECT_EQ(Pixels(**p->Tool->ShownPtr), Pixels(*ShownOf(p, expected.get())));
                    break;
                }
                case Save: {
                    const std::string file = Tmp.file(std::string(v.Name) + ".bmp");
                    dialogs.file(file, 2);
                    p->EvCommand(CM_FILESAVEAS, nullptr, 0);
                    TDib saved(file.c_str());
                    ASSERT_TRUE(saved.IsOK());
                    EXPECT_EQ(Pixels(saved), Pixels(*expected));
                    break;
                }
                case UndoLevel: {
                    ASSERT_TRUE(p->SwitchMode(1));
                    // A change of the part the view shows, after its undo copy.
                    p->View->EvCommand(CM_BEFORE_CHANGE, nullptr, 0);
                    std::unique_ptr<TDib> grey(true_color_dib(r.Width(), r.Height()));
                    std::memset(grey->GetBits(), 0x33, grey->SizeImage());
                    ausschnitt_copy(Window->Dib, grey.get(), r.left, r.top, 0, 0, r.Width(), r.Height());
                    ASSERT_NE(Pixels(*Window->Dib), Pixels(*expected));
                    p->EvCommand(CM_EDITUNDO, nullptr, 0);
                    EXPECT_EQ(Pixels(*Window->Dib), Pixels(*expected));
                    break;
                }
                case Cycling: {
                    ASSERT_TRUE(p->SwitchMode(6));
                    testkit::pump();
                    auto* cycling = dynamic_cast<TAutoBase*>(p->Tool);
                    ASSERT_TRUE(cycling);
                    ASSERT_TRUE(cycling->ClockTick());
                    ASSERT_TRUE(cycling->Base);
                    EXPECT_EQ(Pixels(*cycling->Base), Pixels(*ShownOf(p, expected.get())));
                    break;
                }
                case SecondJob: {
                    // Taking over again without a change keeps the picture.
                    run("C S(7)\r\nT");
                    EXPECT_EQ(Pixels(*Window->Dib), Pixels(*expected));
                    break;
                }
            }
            Window->ShutDownWindow();
            testkit::pump();
        }
}

}  // namespace
