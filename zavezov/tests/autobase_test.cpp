// Colour cycling: the steps per colour system, several steps at once,
// the step sequence over the shown picture and "Bild fixieren".
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "dialoge/autobase.h"
#include "dialoge/testjob.h"
#include "farben/farben.h"
#include "host.h"
#include "ostrel/ostrel.h"
#include "owl/dib.h"
#include "owl/gadget.h"
#include "testkit/prompts.h"
#include "testkit/window_input.h"

using namespace dhost;

namespace {

// Drives the colour-cycling window by calling ClockTick directly, so the steps run on the test's
// own thread. The first tick after a new picture or a Reset only copies the shown picture and
// builds the colour array; later ticks change the masked components and are counted in Steps. The
// tests compare that stepping with incremental, which applies the counted steps to a copy in one
// go, and check what a fix writes into the picture. Pictures are compared row by row over three
// bytes per pixel, which leaves out row padding.
bool same_bytes(const TDib* a, const TDib* b) {
    if (!a || !b || a->Width() != b->Width() || a->Height() != b->Height()) return false;
    for (int y = 0; y < a->Height(); ++y)
        if (std::memcmp(a->GetRow(y), b->GetRow(y), static_cast<std::size_t>(a->Width()) * 3) != 0) return false;
    return true;
}

class Cycling : public ::testing::Test {
protected:
    void SetUp() override {
        host = std::make_unique<THost>();
        host->SetPicture(photo_dib(24, 16));
        host->View->SetClientSize(200, 150);
        host->Params.ComponentMask = 7;
        window = new TAutoBase(host->Panel);
        host->Panel->InstallTool(window);
    }
    void TearDown() override {
        host.reset();
        testkit::close_all_windows();
    }
    // Reset comes last, so the next tick prepares from the new system and carries over no colours
    // of the old one.
    void UseSystem(int system) {
        host->Params.ColourSystem = system;
        host->Panel->NewSystemDialog();
        window->Reset();
    }
    // A failed ASSERT_TRUE leaves only this helper; the calling test runs on.
    void Steps(int n) {
        for (int i = 0; i < n; ++i) ASSERT_TRUE(window->ClockTick());
    }
    // Asks the panel each time, because a changing step puts a different TDib there and a kept
    // pointer goes stale.
    TDib* Shown() const { return host->Panel->Shown; }
    std::unique_ptr<THost> host;
    TAutoBase* window = nullptr;
};

TEST(CycleValue, MatchesSteppingOneAtATime) {
    // Each row holds step, lower bound and upper bound.
    const int bounds[][3] = {{1, 0, 255}, {24, 0, 6144}, {64, -8192, 8191}, {3, 0, 765}};
    // The starts include values off the step grid. With {3, 0, 765} and start 1, step 255 reaches
    // 766 and wraps to 0, so the offset of 1 is lost and a plain modulo would give a wrong value.
    for (const auto& b : bounds)
        for (int start : {b[1], b[1] + 1, (b[1] + b[2]) / 2, b[2] - 1, b[2]})
            for (int count : {0, 1, 2, 5, 100, 255}) {
                int v = start;
                for (int i = 0; i < count; ++i) {
                    v += b[0];
                    // The upper bound itself is still allowed, and passing it lands exactly on the
                    // lower bound, whatever the overshoot: 6143 + 24 = 6167 is above 6144 and
                    // becomes 0.
                    if (v > b[2]) v = b[1];
                }
                EXPECT_EQ(cycle_value(start, b[0], b[1], b[2], count), v)
                    << start << " step " << b[0] << " count " << count;
            }
}

TEST_F(Cycling, StepPerSystem) {
    const int steps[6][3] = {{1, 1, 1}, {24, 1, 1}, {24, 64, 48}, {3, 4, 4}, {16, 14, 22}, {48, 72, 44}};
    for (int s = 0; s < 6; ++s) {
        SCOPED_TRACE(s);
        UseSystem(s);
        TFarbSystem* system = host->Panel->System;
        // Integer division drops the remainder, so a span of 6144 gives a step of 24.
        for (int c = 0; c < 3; ++c) EXPECT_EQ((system->upper[c] - system->lower[c]) / 255, steps[s][c]) << c;
    }
}

TEST_F(Cycling, IncrementalEqualsStepping) {
    for (int s = 0; s < 6; ++s)
        for (int count : {1, 5, 100}) {
            SCOPED_TRACE("system " + std::to_string(s) + " count " + std::to_string(count));
            host->SetPicture(photo_dib(24, 16));
            UseSystem(s);
            // The copy has to be taken before any changing step, as incremental starts from the
            // unchanged picture.
            std::unique_ptr<TDib> base(new TDib(*Shown()));
            Steps(1);  // the base copy and the colour array
            EXPECT_EQ(window->Steps, 0);
            Steps(count);
            // The preparing tick is not counted, so Steps equals count exactly.
            EXPECT_EQ(window->Steps, count);
            // The result belongs to the caller, hence the unique_ptr.
            std::unique_ptr<TDib> at_once(window->incremental(base.get()));
            EXPECT_TRUE(same_bytes(at_once.get(), Shown()));
        }
}

TEST_F(Cycling, RgbWrapsAndComesBackAfter256Steps) {
    host->SetPicture(solid_dib(4, 4, 255, 10, 0));
    UseSystem(0);
    std::unique_ptr<TDib> base(new TDib(*Shown()));
    // One tick prepares and one changes: 255 passes the bound and becomes 0, 10 becomes 11, 0
    // becomes 1.
    Steps(2);
    EXPECT_EQ(dib_pixel(Shown(), 1, 1), RGB(0, 11, 1));
    std::unique_ptr<TDib> once(window->incremental(base.get()));
    EXPECT_EQ(dib_pixel(once.get(), 1, 1), RGB(0, 11, 1));
    // Together with the step above this makes 256 changes, a full round for a component running
    // from 0 to 255; the counter is back at 0 as well.
    Steps(255);
    EXPECT_EQ(window->Steps, 0);
    EXPECT_TRUE(same_bytes(base.get(), Shown()));
}

TEST_F(Cycling, HueMovesGreyStays) {
    // A red pixel has hue 0; grey has none.
    TDib* picture = solid_dib(2, 1, 255, 0, 0);
    // Bytes 3 to 5 are the second pixel. All three are equal, so their order does not matter.
    picture->GetRow(0)[3] = picture->GetRow(0)[4] = picture->GetRow(0)[5] = 128;
    host->SetPicture(picture);
    UseSystem(1);
    host->Params.ComponentMask = 1;
    TFarbSystem* system = host->Panel->System;
    Steps(1);
    ASSERT_NE(window->Colours, nullptr);
    // The marker for "no hue" must survive every step; adding 24 to it would turn grey into a
    // colour.
    EXPECT_EQ(window->Colours[1].k[0], KEIN_FARBTON);
    const int hue = window->Colours[0].k[0];
    Steps(1);
    EXPECT_EQ(window->Colours[0].k[0], hue + 24);
    EXPECT_EQ(window->Colours[1].k[0], KEIN_FARBTON);
    // Ten below the bound plus a step of 24 overshoots by 14, yet the hue must land on lower, not
    // on lower + 14.
    window->Colours[0].k[0] = system->upper[0] - 10;
    Steps(1);
    EXPECT_EQ(window->Colours[0].k[0], system->lower[0]);
    EXPECT_EQ(dib_pixel(Shown(), 1, 0), RGB(128, 128, 128));
}

TEST_F(Cycling, MaskZeroChangesNothing) {
    host->Params.ComponentMask = 0;
    std::unique_ptr<TDib> base(new TDib(*Shown()));
    Steps(1);
    for (int i = 0; i < 4; ++i) {
        Steps(1);
        EXPECT_TRUE(same_bytes(base.get(), Shown()));
    }
}

TEST_F(Cycling, StepSequenceOverTheShownPicture) {
    TDib* first = Shown();
    Steps(1);
    ASSERT_NE(window->Base, nullptr);
    ASSERT_NE(window->Colours, nullptr);
    EXPECT_EQ(Shown(), first);  // the first step only prepares
    // The old pointer may still be read here because the line above showed that it is the current
    // picture; later it is only compared.
    EXPECT_EQ(window->ShownHandle, job_dib_handle(first));
    host->View->Paints = 0;
    Steps(1);
    EXPECT_NE(Shown(), first);
    EXPECT_EQ(window->ShownHandle, job_dib_handle(Shown()));
    testkit::pump();
    EXPECT_GT(host->View->Paints, 0);
    // One change above and two here make the 3 expected in Steps.
    Steps(2);
    EXPECT_EQ(window->Steps, 3);
    // Another picture shown: the cycling starts again from it.
    host->SetPicture(photo_dib(24, 16));
    Steps(1);
    EXPECT_EQ(window->Steps, 0);
    EXPECT_TRUE(same_bytes(window->Base, Shown()));
    Steps(2);
    // Reset alone, with the same picture still shown, must also make the next tick a preparing
    // one.
    window->Reset();
    Steps(1);
    EXPECT_EQ(window->Steps, 0);
}

struct FixCase {
    const char* name;
    bool viewFlag;
    int zoom;
};

TEST_F(Cycling, FixInEveryViewKind) {
    const FixCase cases[] = {{"normal", false, 0}, {"stretched", true, 0}, {"reduced", false, -1}};
    for (const FixCase& c : cases) {
        SCOPED_TRACE(c.name);
        host->Params.ViewFlag = c.viewFlag;
        host->Params.ZoomShift = c.zoom;
        host->SetPicture(solid_dib(24, 16, 10, 20, 30));
        if (c.viewFlag || c.zoom < 0) {
            // The view shows a copy of its own; the picture keeps its size.
            delete host->Panel->Shown;
            host->Panel->Shown = solid_dib(12, 8, 10, 20, 30);
        }
        window->Reset();
        // One preparing tick and three changes, so 10, 20, 30 must arrive in the picture as 13,
        // 23, 33 even where only a smaller copy was shown.
        Steps(4);
        host->View->Log.Clear();
        host->Edit->Log.Clear();
        window->CopyBNClicked();
        EXPECT_TRUE(host->View->Log.Has(CM_BEFORE_CHANGE));
        EXPECT_TRUE(host->Edit->Log.Has(CM_PICTURE_REPLACED));
        EXPECT_EQ(window->Steps, 0);
        EXPECT_EQ(dib_pixel(host->Panel->Picture, 0, 0), RGB(13, 23, 33));
        if (c.viewFlag) {
            // A second fix adds only the steps since the first.
            Steps(2);
            window->CopyBNClicked();
            EXPECT_EQ(dib_pixel(host->Panel->Picture, 0, 0), RGB(15, 25, 35));
        }
    }
}

TEST_F(Cycling, CanCloseAsksToWait) {
    TTextGadget status;
    host->Params.StatusText = &status;
    EXPECT_TRUE(window->CanClose());
    EXPECT_STREQ(status.GetText(), "Bitte warten");
    // The gadget is a local and the host lives on until TearDown, so the pointer has to be taken
    // back.
    host->Params.StatusText = nullptr;
}

}  // namespace
