// The transfer tools: their angles, the pasted, stretched, mirrored, rotated
// and sheared pieces, the combination with the pixels beneath and the clip to
// the visible part of the picture.
#include <gtest/gtest.h>

#include <set>

#include "dialoge/trafotool.h"
#include "farben/farben.h"
#include "host.h"
#include "ostrel/ostrel.h"
#include "owl/dc.h"
#include "owl/dib.h"
#include "testkit/prompts.h"
#include "testkit/window_input.h"
#include "toolrig.h"
#include "win32/window.h"

using namespace dhost;

namespace {

// Angles count anticlockwise as seen on the screen, where y grows downwards: a point above gives
// 90 and one below -90. Straight left gives -180 rather than 180, and a drag without movement
// gives 0 instead of an undefined angle.
TEST(TransferAngles, Rotation) {
    const TPoint o(50, 50);
    struct Case {
        TPoint to;
        double degrees;
    };
    for (const Case& c : {Case{TPoint(60, 50), 0}, Case{TPoint(50, 40), 90}, Case{TPoint(40, 50), -180},
                          Case{TPoint(50, 60), -90}, Case{TPoint(50, 50), 0}, Case{TPoint(60, 40), 45}})
        EXPECT_NEAR(rotation_angle(o, c.to), c.degrees, 1e-9) << c.to.x << "," << c.to.y;
}

// The two angles decide whether a shear is drawn at all. Near 180 degrees in either direction,
// more than 160 and less than 200, it is refused.
TEST(TransferAngles, Shear) {
    const TPoint o(50, 50);
    struct Case {
        TPoint to;
        double a, b;
        bool draws;
    };
    const Case cases[] = {
        {TPoint(60, 50), -180, 180, false},  // right: in the band
        {TPoint(40, 50), 0, 0, true},        // left
        {TPoint(50, 40), -90, 90, true},     // up
        {TPoint(50, 60), 90, -90, true},     // down
    };
    for (const Case& c : cases) {
        const SShearAngles s = shear_angles(o, c.to);
        EXPECT_NEAR(s.a, c.a, 1e-9) << c.to.x << "," << c.to.y;
        EXPECT_NEAR(s.b, c.b, 1e-9);
        EXPECT_EQ(s.draws, c.draws);
    }
    // dx > 0 and dy > 0 exchange the angles: A would be -180 - asin, B acos - 180.
    const SShearAngles diag = shear_angles(o, TPoint(60, 60));
    // For the offset (10, 10) asin and acos are both 45 degrees, so the plain values would be -225
    // and -135; after the exchange A is -135 and B is -225.
    EXPECT_NEAR(diag.a, -135, 1e-9);
    EXPECT_NEAR(diag.b, -225, 1e-9);
    // Either angle strictly inside a band draws nothing.
    for (int dy = 1; dy < 10; ++dy) {
        const SShearAngles s = shear_angles(o, TPoint(40, 50 - dy));
        // The limits are open, so exactly 160 or 200 would still draw.
        auto band = [](double v) { return (v > 160 && v < 200) || (v > -200 && v < -160); };
        EXPECT_EQ(s.draws, !band(s.a) && !band(s.b));
    }
    // The commit sees the points at twice the size: the same angles and decision.
    for (TPoint to : {TPoint(60, 45), TPoint(41, 58), TPoint(57, 70), TPoint(50, 20)}) {
        const SShearAngles shown = shear_angles(o, to);
        // Doubling both points doubles the offsets, for example (10, -5) to (20, -10), and leaves
        // their ratio alone. The preview and the commit therefore cannot disagree about drawing.
        const SShearAngles full = shear_angles(TPoint(2 * o.x, 2 * o.y), TPoint(2 * to.x, 2 * to.y));
        EXPECT_NEAR(shown.a, full.a, 1e-9);
        EXPECT_NEAR(shown.b, full.b, 1e-9);
        EXPECT_EQ(shown.draws, full.draws);
    }
}

// A source with a different colour per pixel that never matches the grey.
TDib* source_dib(int w, int h) {
    TDib* dib = solid_dib(w, h, 0, 0, 0);
    for (int row = 0; row < h; ++row)
        for (int x = 0; x < w; ++x) {
            // Three bytes per pixel in the order blue, green, red, with rows stored from the
            // bottom up. Blue follows x and green the distance from the top, so the top left pixel
            // is RGB(250, 30, 20). The byte values stay distinct up to 23 columns and 22 rows;
            // beyond that they wrap round.
            BYTE* p = dib->GetRow(row) + 3 * x;
            p[0] = static_cast<BYTE>(20 + 10 * x);
            p[1] = static_cast<BYTE>(30 + 10 * (h - 1 - row));
            p[2] = 250;
        }
    return dib;
}

// Each test picks its pictures with Use or UseReduced, which build the rig anew and keep copies of
// both pictures. The comparisons afterwards are made against these copies, because the tools write
// into the originals.
class Transfers : public ::testing::Test {
protected:
    void SetUp() override {
        host = std::make_unique<THost>();
        host->Params.ComponentMask = 7;
        // In mode 0 with all components the source replaces what lies beneath, so the tests can
        // expect plain source pixels unless they choose another mode.
        host->Params.LogicMode = 0;
        // Taken before there is a rig or a source, so everything a test adds has to be released by
        // the time TearDown counts again.
        counts = std::make_unique<TGdiCounts>();
    }
    void TearDown() override {
        rig.reset();
        EXPECT_EQ(TGdiCounts(), *counts) << "live GDI objects";
        host.reset();
        testkit::close_all_windows();
    }
    // A grey picture of w x h shown 1:1 and a source.
    void Use(int w, int h, TDib* source) {
        // The old rig refers to the pictures that are about to be replaced, so it has to go first.
        rig.reset();
        host->SetPicture(solid_dib(w, h, 128, 128, 128));
        rig = std::make_unique<TToolRig>(*host);
        rig->SetSource(source);
        original.reset(new TDib(*host->Panel->Shown));
        originalFull.reset(new TDib(*host->Panel->Picture));
    }
    // A zoomed-out view: the full picture and a shown part of its own.
    void UseReduced(int z, int fullW, int fullH, int shownW, int shownH, TDib* source) {
        rig.reset();
        host->SetPicture(pattern_dib(fullW, fullH));
        delete host->Panel->Shown;
        // The shown picture is plain grey while the full one has a pattern. They are not scaled
        // copies of each other, so writing into each can be checked on its own.
        host->Panel->Shown = solid_dib(shownW, shownH, 128, 128, 128);
        host->Params.ZoomShift = z;
        // Built only after the pictures and the zoom are in place, since the rig takes its state
        // from them.
        rig = std::make_unique<TToolRig>(*host);
        rig->SetSource(source);
        original.reset(new TDib(*host->Panel->Shown));
        originalFull.reset(new TDib(*host->Panel->Picture));
    }
    TDib* Shown() const { return host->Panel->Shown; }
    TDib* Full() const { return host->Panel->Picture; }
    std::unique_ptr<THost> host;
    std::unique_ptr<TGdiCounts> counts;
    std::unique_ptr<TToolRig> rig;
    std::unique_ptr<TDib> original, originalFull;
};

TEST_F(Transfers, CopyPartlyOffTheTopLeft) {
    Use(20, 20, source_dib(10, 8));
    TCopyTool tool;
    // The release point becomes the top left corner of the source. At (-3, -2) a 10 x 8 source
    // keeps 7 x 6 pixels, and picture pixel (0, 0) shows source pixel (3, 2).
    rig->Drag(tool, {TPoint(5, 5), TPoint(-3, -2)});
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x) {
            const COLORREF want = x < 7 && y < 6 ? top_pixel(rig->Source, x + 3, y + 2) : RGB(128, 128, 128);
            ASSERT_EQ(top_pixel(Shown(), x, y), want) << x << "," << y;
        }
    // The screen bitmap must show the same result as the picture, without traces of the preview at
    // (5, 5).
    TDib screen(*rig->Trafo.Bitmap);
    EXPECT_TRUE(same_pixels(&screen, Shown()));
}

TEST_F(Transfers, CopyWhollyOffChangesNothing) {
    Use(20, 20, source_dib(10, 8));
    TCopyTool tool;
    // Each point lies just past one edge: 20 is the first column or row outside the picture, and
    // -10 and -8 are the source's width and height, so its last column or row ends at -1.
    for (TPoint to : {TPoint(20, 3), TPoint(-10, 3), TPoint(3, 20), TPoint(3, -8)}) {
        rig->Drag(tool, {TPoint(5, 5), to});
        EXPECT_TRUE(same_pixels(original.get(), Shown())) << to.x << "," << to.y;
    }
}

TEST_F(Transfers, CopyPartlyOffIsCutAtBothScales) {
    // Zoomed out by one step: the shown picture keeps the cut preview, the
    // full picture the doubled source at the doubled place, cut the same way.
    for (TPoint to : {TPoint(-3, -2), TPoint(15, 16)}) {
        SCOPED_TRACE(testing::Message() << to.x << "," << to.y);
        UseReduced(-1, 40, 40, 20, 20, source_dib(10, 8));
        TCopyTool tool;
        rig->Drag(tool, {TPoint(5, 5), to});
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 20; ++x) {
                // Turns a picture pixel back into a source pixel by taking away the release point;
                // only inside the source's own size does it carry the copy.
                const int sx = x - to.x, sy = y - to.y;
                const bool in = sx >= 0 && sx < 10 && sy >= 0 && sy < 8;
                ASSERT_EQ(top_pixel(Shown(), x, y), in ? top_pixel(rig->Source, sx, sy) : RGB(128, 128, 128))
                    << "shown " << x << "," << y;
            }
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 40; ++x) {
                // The same in full pixels. The release point counts double and each source pixel
                // covers 2 x 2, so fx / 2 leads back to the source.
                const int fx = x - 2 * to.x, fy = y - 2 * to.y;
                const bool in = fx >= 0 && fx < 20 && fy >= 0 && fy < 16;
                ASSERT_EQ(top_pixel(Full(), x, y),
                          in ? top_pixel(rig->Source, fx / 2, fy / 2) : top_pixel(originalFull.get(), x, y))
                    << "full " << x << "," << y;
            }
    }
}

TEST_F(Transfers, CopyInXorModeChangesOnlyWhereItLies) {
    host->Params.LogicMode = 3;
    // The top byte of a COLORREF holds no colour, so only the lower 24 bits are compared.
    auto xor_of = [](COLORREF a, COLORREF b) { return (a ^ b) & 0xFFFFFF; };
    // 1:1: the source XOR the grey inside its rectangle, nothing else.
    Use(20, 20, source_dib(10, 8));
    TCopyTool tool;
    rig->Drag(tool, {TPoint(5, 5), TPoint(4, 5)});
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x) {
            const bool in = TRect(4, 5, 14, 13).Contains(TPoint(x, y));
            const COLORREF grey = RGB(128, 128, 128);
            ASSERT_EQ(top_pixel(Shown(), x, y), in ? xor_of(top_pixel(rig->Source, x - 4, y - 5), grey) : grey)
                << x << "," << y;
        }
    // Zoomed out and scrolled: the doubled source at full (64, 64), cut by
    // the visible rectangle (20, 24)-(80, 74).
    UseReduced(-1, 120, 100, 30, 25, source_dib(12, 10));
    host->View->SetScroll(10, 12, 100, 100);
    TCopyTool reduced;
    rig->Drag(reduced, {TPoint(5, 5), TPoint(22, 20)});
    // The release at (22, 20) with scroll (10, 12) gives (22 + 10) * 2 = 64 and (20 + 12) * 2 =
    // 64. Of the doubled 24 x 20 source the visible rectangle leaves (64, 64)-(80, 74), which is
    // 16 x 10 pixels.
    const TRect written = TRect(64, 64, 88, 84) & TRect(20, 24, 80, 74);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 120; ++x) {
            const COLORREF before = top_pixel(originalFull.get(), x, y);
            const bool in = written.Contains(TPoint(x, y));
            ASSERT_EQ(top_pixel(Full(), x, y),
                      in ? xor_of(top_pixel(rig->Source, (x - 64) / 2, (y - 64) / 2), before) : before)
                << x << "," << y;
        }
}

TEST_F(Transfers, ZoomedOutRotationAndShearWriteWhatTheyShowed) {
    // Both lay their cropped result over the whole picture, the preview over
    // the shown one and the commit over the full one at twice the size.
    for (int kind = 0; kind < 2; ++kind) {
        SCOPED_TRACE(kind ? "shear" : "rotation");
        UseReduced(-1, 60, 60, 30, 30, source_dib(12, 10));
        std::unique_ptr<TDrawTool> tool;
        if (kind) tool = std::make_unique<TShearTool>();
        else tool = std::make_unique<TRotateTool>();
        rig->Drag(*tool, {TPoint(20, 15), TPoint(10, 5)});
        // Both pictures must have changed, otherwise the comparison below would say nothing about
        // the tool.
        EXPECT_FALSE(changed_pixels(original.get(), Shown()).empty());
        EXPECT_FALSE(changed_pixels(originalFull.get(), Full()).empty());
        // The two pictures started with different content, so they can agree at each pair of
        // points only where the tool has written into both. Full pixel (2x, 2y) stands for shown
        // pixel (x, y).
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 30; ++x)
                ASSERT_EQ(top_pixel(Full(), 2 * x, 2 * y), top_pixel(Shown(), x, y)) << x << "," << y;
    }
}

TEST_F(Transfers, CopyCommitsDoubleTheSource) {
    UseReduced(-1, 40, 40, 20, 20, source_dib(4, 4));
    TCopyTool tool;
    // The release at (2, 2) lands on full (4, 4), and the 4 x 4 source grows to 8 x 8, which ends
    // before 12.
    rig->Drag(tool, {TPoint(2, 2)});
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x) {
            const bool in = x >= 4 && x < 12 && y >= 4 && y < 12;
            const COLORREF want = in ? top_pixel(rig->Source, (x - 4) / 2, (y - 4) / 2) : top_pixel(originalFull.get(), x, y);
            ASSERT_EQ(top_pixel(Full(), x, y), want) << x << "," << y;
        }
}

TEST_F(Transfers, StretchedCopyCommitDoublesLog2Times) {
    host->Params.ViewFlag = 1;
    // The stretched view has no zoom shift, so the scale comes from the sizes: 80 / 20 = 4, which
    // means doubling twice.
    host->View->SetClientSize(20, 10);
    UseReduced(0, 80, 40, 20, 10, source_dib(4, 4));
    TCopyTool tool;
    rig->Drag(tool, {TPoint(1, 1)});
    // Full point (4, 4); the source is four times as large.
    for (TPoint p : {TPoint(4, 4), TPoint(9, 10), TPoint(19, 19)})
        EXPECT_EQ(top_pixel(Full(), p.x, p.y), top_pixel(rig->Source, (p.x - 4) / 4, (p.y - 4) / 4));
    // The copy covers 4 to 19 in both directions. This is the first pixel past it, and the next
    // check takes the last one before it.
    EXPECT_EQ(top_pixel(Full(), 20, 20), top_pixel(originalFull.get(), 20, 20));
    EXPECT_EQ(top_pixel(Full(), 3, 3), top_pixel(originalFull.get(), 3, 3));
}

TDib* row_source() {
    TDib* dib = solid_dib(4, 1, 0, 0, 0);
    const BYTE values[4] = {10, 60, 110, 160};
    // Only red is set, the third byte of each pixel, so the value alone tells which source column
    // a pixel came from.
    for (int x = 0; x < 4; ++x) dib->GetRow(0)[3 * x + 2] = values[x];
    return dib;
}

TEST_F(Transfers, FlipMirrorsByTheDragDirection) {
    struct Case {
        TPoint from, to;
        bool mirrored;
    };
    // Only the direction of the drag counts here: to the left mirrors, to the right does not. The
    // points lie outside the 4 x 4 picture on purpose, and the source's single row is spread over
    // all four rows.
    for (const Case& c : {Case{TPoint(10, 10), TPoint(5, 10), true}, Case{TPoint(5, 10), TPoint(10, 5), false}}) {
        Use(4, 4, row_source());
        TFlipTool tool;
        rig->Drag(tool, {c.from, c.to});
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x) {
                const int s = c.mirrored ? 3 - x : x;
                EXPECT_EQ(top_pixel(Shown(), x, y), top_pixel(rig->Source, s, 0)) << x << "," << y;
            }
    }
}

TEST_F(Transfers, FlipFlopDestination) {
    Use(10, 10, source_dib(2, 2));
    TFlipFlopTool tool;
    // The destination reaches one drag length beyond both ends: 4 - 2 = 2 and 6 + 2 = 8, so it is
    // three times as wide and high as the drag.
    rig->Drag(tool, {TPoint(4, 4), TPoint(6, 6)});
    std::set<std::pair<int, int>> changed;
    for (const TPoint& p : changed_pixels(original.get(), Shown())) changed.emplace(p.x, p.y);
    std::set<std::pair<int, int>> want;
    for (int y = 2; y < 8; ++y)
        for (int x = 2; x < 8; ++x) want.emplace(x, y);
    EXPECT_EQ(changed, want);
    EXPECT_EQ(top_pixel(Shown(), 2, 2), top_pixel(rig->Source, 0, 0));
    EXPECT_EQ(top_pixel(Shown(), 7, 7), top_pixel(rig->Source, 1, 1));

    Use(10, 10, source_dib(2, 2));
    TFlipFlopTool still;
    // Without movement the destination has no area, and nothing may be written.
    rig->Drag(still, {TPoint(4, 4), TPoint(4, 4)});
    EXPECT_TRUE(same_pixels(original.get(), Shown()));

    Use(10, 10, source_dib(2, 2));
    TFlipFlopTool left;
    rig->Drag(left, {TPoint(6, 4), TPoint(4, 6)});  // destination (2, 2)-(8, 8), mirrored left to right
    // The x direction was reversed, so the left edge shows source column 1 and the right edge
    // column 0, while the rows keep their order.
    EXPECT_EQ(top_pixel(Shown(), 2, 2), top_pixel(rig->Source, 1, 0));
    EXPECT_EQ(top_pixel(Shown(), 7, 2), top_pixel(rig->Source, 0, 0));
}

TEST_F(Transfers, FlipFlopInXorModeLeavesTheRest) {
    host->Params.LogicMode = 3;
    Use(10, 10, source_dib(2, 2));
    TFlipFlopTool tool;
    rig->Drag(tool, {TPoint(4, 4), TPoint(5, 6)});  // destination (3, 2)-(6, 8)
    for (const TPoint& p : changed_pixels(original.get(), Shown()))
        EXPECT_TRUE(TRect(3, 2, 6, 8).Contains(p)) << p.x << "," << p.y;
    // An unchanged picture would pass the loop above, so something must have been written.
    EXPECT_FALSE(changed_pixels(original.get(), Shown()).empty());
}

TEST_F(Transfers, CombinationWithThePixelsBeneath) {
    for (int mode = 0; mode <= 3; ++mode) {
        for (int mask : {1, 7}) {
            SCOPED_TRACE(testing::Message() << "mode " << mode << " mask " << mask);
            host->Params.LogicMode = mode;
            host->Params.ComponentMask = mask;
            Use(10, 10, source_dib(4, 4));
            TCopyTool tool;
            rig->Drag(tool, {TPoint(2, 2)});
            std::unique_ptr<TDib> piece(source_dib(4, 4));
            std::unique_ptr<TDib> beneath(solid_dib(4, 4, 128, 128, 128));
            RGB_Class rgb(nullptr);
            // The expected pixels come from calling the combination directly. It leaves its result
            // in piece, which is why the loop reads piece and not beneath.
            rgb.LogicCat(mask, mode, piece.get(), beneath.get());
            for (int y = 0; y < 4; ++y)
                for (int x = 0; x < 4; ++x) {
                    const COLORREF got = top_pixel(Shown(), x + 2, y + 2);
                    ASSERT_EQ(got, top_pixel(piece.get(), x, y)) << x << "," << y;
                    // Mask 1 lets the tool write red only; green and blue must still be those of
                    // the grey beneath.
                    if (mask == 1) {
                        EXPECT_EQ(GetGValue(got), 128);
                        EXPECT_EQ(GetBValue(got), 128);
                    }
                }
        }
    }
}

TEST_F(Transfers, RangeWindowKeepsPixelsOutsideItsRange) {
    host->SetPicture(solid_dib(10, 10, 128, 128, 128));
    // The left half beneath is dark, the right half light.
    for (int row = 0; row < 10; ++row)
        for (int x = 0; x < 5; ++x) std::fill_n(host->Panel->Shown->GetRow(row) + 3 * x, 3, BYTE(40));
    // Built by hand instead of through Use, which would replace the half dark picture by a plain
    // grey one.
    rig = std::make_unique<TToolRig>(*host);
    rig->SetSource(solid_dib(10, 10, 250, 250, 250));
    original.reset(new TDib(*Shown()));
    host->Panel->EvCommand(CM_OPEN_RANGE_LIMITS, nullptr, 0);
    auto* range = dynamic_cast<TRangeFrameStub*>(host->Panel->RangeWindow);
    ASSERT_NE(range, nullptr);
    range->Client->Mask = 7;
    // The limits are compared with the pixel beneath and not with the source: 128 lies within 100
    // to 200 and is overwritten, 40 lies below and stays, although the source's own 250 is outside
    // the range.
    range->Client->Low = 100;
    range->Client->High = 200;
    TCopyTool tool;
    rig->Drag(tool, {TPoint(0, 0)});
    for (int x = 0; x < 10; ++x) {
        const COLORREF want = x < 5 ? RGB(40, 40, 40) : RGB(250, 250, 250);
        EXPECT_EQ(top_pixel(Shown(), x, 4), want) << x;
    }
}

TEST_F(Transfers, CommitsStayInsideTheVisibleRectangle) {
    host->Params.LogicMode = 3;
    for (int kind = 0; kind < 4; ++kind) {
        SCOPED_TRACE(kind);
        UseReduced(-1, 120, 100, 30, 25, source_dib(12, 10));
        host->View->SetScroll(10, 12, 100, 100);
        // The scroll and the shown size, both doubled: (10, 12) gives (20, 24), and 30 x 25 shown
        // pixels add 60 x 50.
        const TRect V(20, 24, 80, 74);
        std::unique_ptr<TDrawTool> tool;
        if (kind == 0) tool = std::make_unique<TFlipTool>();
        else if (kind == 1) tool = std::make_unique<TFlipFlopTool>();
        else if (kind == 2) tool = std::make_unique<TRotateTool>();
        else tool = std::make_unique<TShearTool>();
        // The flip-flop drag moves by (15, 10), so its destination is (-5, 0)-(40, 30). That is
        // larger than the 30 x 25 shown part, and the commit has to be cut.
        const std::vector<TPoint> drag =
            kind == 1 ? std::vector<TPoint>{TPoint(10, 10), TPoint(25, 20)} : std::vector<TPoint>{TPoint(20, 15), TPoint(10, 5)};
        rig->Drag(*tool, drag);
        const auto changed = changed_pixels(originalFull.get(), Full());
        EXPECT_FALSE(changed.empty());
        for (const TPoint& p : changed) ASSERT_TRUE(V.Contains(p)) << p.x << "," << p.y;
    }
}

TEST_F(Transfers, ShearInTheBandChangesNothing) {
    UseReduced(-1, 60, 60, 30, 30, source_dib(12, 10));
    TShearTool tool;
    // The drag still runs to its end; the refused angle only keeps both the preview and the commit
    // from writing.
    rig->Drag(tool, {TPoint(5, 10), TPoint(20, 10)});  // to the right: A = -180
    EXPECT_TRUE(same_pixels(originalFull.get(), Full()));
    EXPECT_TRUE(same_pixels(original.get(), Shown()));
}

TEST_F(Transfers, BeginRefusals) {
    testkit::ScriptedPrompts prompts;
    prompts.allow_unscripted();
    Use(20, 20, source_dib(4, 4));
    struct Case {
        const char* text;
        const char* caption;
        std::function<void(TTrafoState&)> spoil;
    };
    const Case cases[] = {
        {"State->Dib", "fehlt", [](TTrafoState& s) { s.Dib = nullptr; }},
        {"TClientDC", "TMalTool", [](TTrafoState&) { win32::refuse_window_dcs(1); }},
        {"!State->DC", "vor", [](TTrafoState& s) { s.DC = nullptr; }},
        {"!State->ZielDC", "vor", [](TTrafoState& s) { s.ZielDC = nullptr; }},
    };
    for (const Case& c : cases) {
        // Each case starts from a fresh state, so what the previous one spoilt cannot cause the
        // next refusal.
        rig->Rebuild();
        c.spoil(rig->Trafo);
        TCopyTool tool;
        EXPECT_FALSE(rig->Press(tool, TPoint(3, 3)));
        EXPECT_EQ(prompts.last().text, c.text);
        EXPECT_EQ(prompts.last().caption, c.caption);
        EXPECT_EQ(::GetCapture(), nullptr);
        EXPECT_EQ(tool.WindowDC, nullptr);
        EXPECT_FALSE(rig->Dragging);
        // Zero shows that no refusal is left over: the TClientDC case has used its own, and the
        // other cases never asked for one.
        EXPECT_EQ(win32::refuse_window_dcs(0), 0);
    }
    TCopyTool tool;
    // A state of another kind is refused before anything in it is used, with the tool's class name
    // as the caption.
    TMalState other;
    TPoint p(3, 3);
    EXPECT_FALSE(tool.begin(host->View, p, &other));
    EXPECT_EQ(prompts.last().text, "kein State");
    EXPECT_EQ(prompts.last().caption, "TTrafoTool");
    EXPECT_EQ(::GetCapture(), nullptr);
    // The last case left ZielDC cleared, so the rig gets a complete state again before TearDown
    // destroys it and counts the GDI objects.
    rig->Rebuild();
}

TEST_F(Transfers, CancelLeavesTheShownPicture) {
    Use(20, 20, source_dib(10, 8));
    TRotateTool tool;
    ASSERT_TRUE(rig->Press(tool, TPoint(5, 5)));
    // The move draws a rotated preview on the screen bitmap, so the cancel has something to take
    // back.
    rig->Move(tool, TPoint(10, 2));
    rig->Cancel(tool);
    EXPECT_TRUE(same_pixels(original.get(), Shown()));
    TDib screen(*rig->Trafo.Bitmap);
    EXPECT_TRUE(same_pixels(&screen, Shown()));
    EXPECT_EQ(::GetCapture(), nullptr);
}

}  // namespace
