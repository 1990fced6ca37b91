// The drawing surfaces: point conversion, the status text, the surfaces
// over the pictures and their release on closing.
#include <gtest/gtest.h>

#include "dialoge/dcbase.h"
#include "host.h"
#include "owl/dc.h"
#include "owl/dib.h"
#include "owl/gadget.h"
#include "owl/gdiobjec.h"
#include "testkit/prompts.h"
#include "testkit/window_input.h"

using namespace dhost;

namespace {

// Checks the device contexts and bitmaps that TDcBase keeps over the panel's pictures, and its
// conversion from window to picture points. The Setup calls make a surface and fill its bitmap
// from the matching picture; CanClose releases them and sets the pointers to null. The fixture
// counts live GDI objects before it makes the tool, so the last test can show that nothing stays
// behind.
class DrawingSurfaces : public ::testing::Test {
protected:
    void SetUp() override {
        host = std::make_unique<THost>();
        host->SetPicture(pattern_dib(400, 300));
        // Counted after the picture is set and before the tool exists, so a later difference comes
        // from the tool.
        dcs = GdiLiveObjectCount(OBJ_DC);
        bitmaps = GdiLiveObjectCount(OBJ_BITMAP);
        tool = new TDcBase(host->Panel);
        host->Panel->InstallTool(tool);
    }
    void TearDown() override {
        host.reset();
        testkit::close_all_windows();
    }
    TPoint Bild(TPoint p) { return tool->BildKoord(p); }
    std::unique_ptr<THost> host;
    TDcBase* tool = nullptr;
    int dcs = 0, bitmaps = 0;
};

TEST_F(DrawingSurfaces, KorrektPointShiftsOnlyForPositiveShifts) {
    // The shift floors: -5 >> 2 is -2, where a division by 4 would give -1.
    for (auto [shift, want] : {std::pair{0, TPoint(9, -5)}, std::pair{-1, TPoint(9, -5)}, std::pair{2, TPoint(2, -2)}}) {
        TPoint p(9, -5);
        EXPECT_EQ(tool->korrekt_point(p, shift), want) << shift;
    }
}

TEST_F(DrawingSurfaces, BildKoordByViewKind) {
    struct Case {
        const char* name;
        bool viewFlag;
        int z;
        long xPos, yPos, xRange, yRange;
        int clientW, clientH;
        TPoint in, out;
    };
    // Stretched scales by picture over client: 50 * 400 / 200 = 100 and 50 * 300 / 100 = 150.
    // Reduced adds the scroll position before doubling, (10 + 30) * 2 = 80, but ignores it when
    // the ranges are 0. An empty client area leaves the point as it is, which avoids dividing by
    // zero.
    const Case cases[] = {
        {"stretched", true, 0, 0, 0, 0, 0, 200, 100, TPoint(50, 50), TPoint(100, 150)},
        {"reduced, scrolled", false, -1, 30, 20, 100, 100, 200, 100, TPoint(10, 10), TPoint(80, 60)},
        {"reduced, no ranges", false, -1, 30, 20, 0, 0, 200, 100, TPoint(10, 10), TPoint(20, 20)},
        {"enlarged", false, 2, 0, 0, 0, 0, 200, 100, TPoint(9, 13), TPoint(2, 3)},
        {"stretched without client", true, 0, 0, 0, 0, 0, 0, 0, TPoint(50, 50), TPoint(50, 50)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host->Params.ViewFlag = c.viewFlag;
        host->Params.ZoomShift = c.z;
        host->View->SetScroll(c.xPos, c.yPos, c.xRange, c.yRange);
        host->View->SetClientSize(c.clientW, c.clientH);
        EXPECT_EQ(Bild(c.in), c.out);
    }
}

TEST_F(DrawingSurfaces, StatusTextOnEveryMove) {
    TPoint p(50, 50);
    tool->MouseMove(0, p);  // no status field: nothing
    TTextGadget status(0, TGadget::Recessed, TTextGadget::Left, 40);
    host->Params.StatusText = &status;
    host->Params.ViewFlag = 1;
    host->View->SetClientSize(200, 100);
    tool->MouseMove(0, p);
    EXPECT_STREQ(status.GetText(), "Bild: x:100 y:150 Fenster: x:50 y:50");
    // The same point again must refill the emptied field, so the text may not be skipped for an
    // unchanged position.
    status.SetText("");
    tool->MouseMove(0, p);
    EXPECT_STREQ(status.GetText(), "Bild: x:100 y:150 Fenster: x:50 y:50");
    host->Params.StatusText = nullptr;
}

TEST_F(DrawingSurfaces, BitmapsReadBackAsTheirPictures) {
    testkit::ScriptedPrompts prompts;
    // 37 pixels take 111 bytes, padded to 112 in a DIB row, so a mix-up of width and row length
    // would show.
    host->SetPicture(pattern_dib(37, 11));  // an odd width
    tool->SetupDC();
    tool->SetupOriDC();
    // Has to be set before SetupZielDC, which takes its bitmap from this picture.
    tool->ZielDib = pattern_dib(13, 5);
    tool->SetupZielDC();
    for (auto [bitmap, picture] : {std::pair{tool->ScreenBitmap, host->Panel->Shown},
                                   std::pair{tool->OriBitmap, host->Panel->Picture},
                                   std::pair{tool->ZielBitmap, tool->ZielDib}}) {
        ASSERT_NE(bitmap, nullptr);
        TDib back(*bitmap);
        EXPECT_TRUE(same_pixels(&back, picture));
    }
    EXPECT_EQ(prompts.count(), 0u);
}

TEST_F(DrawingSurfaces, NoShownPictureGivesASurfaceWithoutBitmap) {
    testkit::ScriptedPrompts prompts;
    host->SetPicture(nullptr);
    // Clears away any bitmap from before, so the null check below speaks only for this SetupDC
    // call.
    delete tool->ScreenBitmap;
    tool->ScreenBitmap = nullptr;
    tool->SetupDC();
    EXPECT_NE(tool->ScreenDC, nullptr);
    EXPECT_EQ(tool->ScreenBitmap, nullptr);
    EXPECT_EQ(prompts.count(), 0u);
}

TEST_F(DrawingSurfaces, CanCloseFreesOnceAndLeavesNoObjects) {
    tool->ZweitDib = pattern_dib(5, 5);
    EXPECT_TRUE(tool->CanClose());
    EXPECT_EQ(tool->ScreenDC, nullptr);
    EXPECT_EQ(tool->ScreenBitmap, nullptr);
    EXPECT_EQ(tool->ZielDC, nullptr);
    EXPECT_EQ(tool->ZielBitmap, nullptr);
    EXPECT_EQ(tool->ZielDib, nullptr);
    EXPECT_EQ(tool->ZweitDib, nullptr);
    EXPECT_EQ(tool->Palette, nullptr);
    // A second call must cope with the null pointers left by the first.
    EXPECT_TRUE(tool->CanClose());
    // The tool is out of use from here on and must not be touched; only the counts are read
    // afterwards.
    host->Panel->ReplaceTool(new TWorkBase(host->Panel));
    host->Panel->ReplaceTool(new TWorkBase(host->Panel));
    EXPECT_EQ(GdiLiveObjectCount(OBJ_DC), dcs);
    EXPECT_EQ(GdiLiveObjectCount(OBJ_BITMAP), bitmaps);
}

}  // namespace
