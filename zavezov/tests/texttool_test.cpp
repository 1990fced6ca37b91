// The text tools: the line layout, the line cut, the drawing fonts and the
// glyph pixels in the shown and the full picture.
#include <gtest/gtest.h>

#include "dialoge/texttool.h"
#include "host.h"
#include "owl/dc.h"
#include "owl/dib.h"
#include "owl/edit.h"
#include "owl/gdiobjec.h"
#include "testkit/prompts.h"
#include "testkit/window_input.h"
#include "toolrig.h"
#include "win32/window.h"

using namespace dhost;

namespace {

// Nothing in these tests sets this colour; it has to match the paint picture that the rig
// supplies.
constexpr COLORREF kPaint = RGB(10, 200, 30);

// The step from line to line is (h * sin, h * cos) of the angle, each floored to a whole number. A
// raster face cannot turn, so its step stays (0, h) whatever the angle.
TEST(TextLayout, Table) {
    const std::vector<std::string> three{"eins", "zwei", "drei"};
    const TPoint o(10, 50);
    struct Case {
        const char* name;
        int h, angle;
        bool trueType;
        std::vector<std::string> lines;
        std::vector<STextCall> want;
    };
    // At 5 degrees and h 20 the step is (1.74, 19.92), floored to (1, 19), so the second line is
    // at (11, 69). At -5 degrees -1.74 floors to -2, giving x = 8. At 270 degrees the cosine comes
    // out a hair below zero, so the floor makes it -1.
    const Case cases[] = {
        {"TrueType 90", 20, 90, true, three, {{10, 50, "eins"}, {30, 50, "zwei"}, {50, 50, "drei"}}},
        {"TrueType 180", 20, 180, true, three, {{10, 50, "eins"}, {10, 30, "zwei"}, {10, 10, "drei"}}},
        {"TrueType 0", 20, 0, true, three, {{10, 50, "eins"}, {10, 70, "zwei"}, {10, 90, "drei"}}},
        {"raster face 45", 20, 45, false, three, {{10, 50, "eins"}, {10, 70, "zwei"}, {10, 90, "drei"}}},
        {"empty lines keep their place", 20, 0, false, {"a", "", "c"}, {{10, 50, "a"}, {10, 90, "c"}}},
        {"725 is 5", 20, 725, true, {"a", "b"}, {{10, 50, "a"}, {11, 69, "b"}}},
        {"-725 is -5", 20, -725, true, {"a", "b"}, {{10, 50, "a"}, {8, 69, "b"}}},
        {"270: dy floors to -1", 20, 270, true, {"a", "b"}, {{10, 50, "a"}, {-10, 49, "b"}}},
        {"-45 at 20: dx -15", 20, -45, true, {"a", "b"}, {{10, 50, "a"}, {-5, 64, "b"}}},
        {"h 0", 0, 0, true, three, {}},
        {"no lines", 20, 0, true, {}, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(text_layout(o, c.h, c.angle, c.trueType, 400, 400, c.lines), c.want) << c.name;
}

TEST(TextLayout, LineCutAlongTheDiagonal) {
    const std::vector<std::string> ten(10, "x");
    // The number of lines is the picture's diagonal divided by the height, rounded down: 141.4 /
    // 20 gives 7, 565.7 / 80 gives 7 and 141.4 / 80 gives 1.
    EXPECT_EQ(text_layout(TPoint(0, 0), 20, 0, false, 100, 100, ten).size(), 7u);
    EXPECT_EQ(text_layout(TPoint(0, 0), 80, 0, false, 400, 400, ten).size(), 7u);
    EXPECT_EQ(text_layout(TPoint(0, 0), 80, 0, false, 100, 100, ten).size(), 1u);
}

// Runs the paste tool through the rig without a tool window. TearDown compares the live GDI
// objects with those counted in SetUp, so each test also checks that the tool and the rig give
// back what they took.
class TextTools : public ::testing::Test {
protected:
    void SetUp() override {
        host = std::make_unique<THost>();
        host->SetPicture(solid_dib(120, 80, 128, 128, 128));
        host->Params.Font = new TFont("DejaVu Sans", 20);
        host->View->SetClientSize(200, 100);
        edit = new TEdit(host->Panel, 77, "", 0, 200, 100, 60, 0, true);
        edit->Create();
        edit->SetText("Hallo\r\nWelt");
        // Counted after the font and the edit exist and before the rig is built, so only what the
        // rig and the tools create has to be gone at the end.
        counts = std::make_unique<TGdiCounts>();
        rig = std::make_unique<TToolRig>(*host);
        rig->Text.Edit = edit;
        original.reset(new TDib(*host->Panel->Shown));
        originalFull.reset(new TDib(*host->Panel->Picture));
    }
    void TearDown() override {
        // The rig has to go before the count and the host after it, since the host's font is part
        // of the number taken in SetUp.
        rig.reset();
        EXPECT_EQ(TGdiCounts(), *counts) << "live GDI objects";
        host.reset();
        testkit::close_all_windows();
    }
    // The glyph pixels of the text drawn white on black through the layer's TextOut.
    std::vector<std::vector<bool>> Glyphs(int w, int h, TPoint start, int height) {
        return text_glyphs(*host->Params.Font, height, text_lines(edit), w, h, start);
    }
    std::unique_ptr<THost> host;
    TEdit* edit = nullptr;
    std::unique_ptr<TGdiCounts> counts;
    std::unique_ptr<TToolRig> rig;
    std::unique_ptr<TDib> original, originalFull;
};

TEST_F(TextTools, ReleaseLaysThePaintPictureIntoTheGlyphs) {
    TPasteText tool;
    rig->Drag(tool, {TPoint(5, 30), TPoint(10, 30)});
    // The text is expected at the release point (10, 30); nothing may remain from the press at (5,
    // 30).
    const auto glyphs = Glyphs(120, 80, TPoint(10, 30), 20);
    int inked = 0;
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 120; ++x) {
            const COLORREF got = top_pixel(host->Panel->Shown, x, y);
            ASSERT_EQ(got, glyphs[y][x] ? kPaint : RGB(128, 128, 128)) << x << "," << y;
            inked += glyphs[y][x];
        }
    // Guards against a blank reference, with which the loop above would pass on an untouched
    // picture.
    EXPECT_GT(inked, 20);
    EXPECT_EQ(tool.Font, nullptr);
    EXPECT_EQ(::GetCapture(), nullptr);
}

TEST_F(TextTools, CommitInAZoomedOutView) {
    host->SetPicture(solid_dib(240, 160, 128, 128, 128));
    delete host->Panel->Shown;
    host->Panel->Shown = solid_dib(120, 80, 128, 128, 128);
    host->Params.ZoomShift = -1;
    // The rig's state was built for the old pictures, so it must be rebuilt after they are
    // exchanged, and the edit is assigned anew after each rebuild.
    rig->Rebuild();
    rig->Text.Edit = edit;
    originalFull.reset(new TDib(*host->Panel->Picture));
    TPasteText tool;
    // A single point means press and release at the same place.
    rig->Drag(tool, {TPoint(5, 20)});
    EXPECT_EQ(rig->Commits, 1);
    // Full point (10, 40), font height 40.
    const auto glyphs = Glyphs(240, 160, TPoint(10, 40), 40);
    int inked = 0;
    for (int y = 0; y < 160; ++y)
        for (int x = 0; x < 240; ++x) {
            const COLORREF got = top_pixel(host->Panel->Picture, x, y);
            ASSERT_EQ(got, glyphs[y][x] ? kPaint : RGB(128, 128, 128)) << x << "," << y;
            inked += glyphs[y][x];
        }
    EXPECT_GT(inked, 50);
}

TEST_F(TextTools, StretchedPreviewFontIsScaled) {
    host->Params.ViewFlag = 1;
    rig->Rebuild();
    rig->Text.Edit = edit;
    TPasteText tool;
    ASSERT_TRUE(rig->Press(tool, TPoint(20, 40)));
    LOGFONT lf{};
    ASSERT_NE(tool.Font, nullptr);
    tool.Font->GetObject(lf);
    // In the stretched view the height is scaled by the shown width over the view width: 120 * 20
    // / 200 = 12.
    EXPECT_EQ(lf.lfHeight, 120 * 20 / 200);
    // The drag has to end before the parameters change and the state under the tool is rebuilt.
    rig->Cancel(tool);
    host->Params.ViewFlag = 0;
    host->Params.ZoomShift = 2;
    rig->Rebuild();
    rig->Text.Edit = edit;
    ASSERT_TRUE(rig->Press(tool, TPoint(20, 40)));
    tool.Font->GetObject(lf);
    // At zoom shift 2 the font is made smaller by the same shift, 20 >> 2 = 5, because the view
    // enlarges the shown pixels.
    EXPECT_EQ(lf.lfHeight, 20 >> 2);
    rig->Cancel(tool);
    EXPECT_EQ(tool.Font, nullptr);
}

TEST_F(TextTools, EmptyTextChangesNothing) {
    edit->SetText("");
    TPasteText tool;
    rig->Drag(tool, {TPoint(5, 30), TPoint(10, 30)});
    EXPECT_TRUE(same_pixels(original.get(), host->Panel->Shown));
    // A missing edit has to behave like an empty one: the drag runs through and writes nothing.
    rig->Text.Edit = nullptr;
    rig->Drag(tool, {TPoint(5, 30), TPoint(10, 30)});
    EXPECT_TRUE(same_pixels(original.get(), host->Panel->Shown));
}

TEST_F(TextTools, WrongStateStartsNoDrag) {
    testkit::ScriptedPrompts prompts;
    prompts.allow_unscripted();
    TPasteText tool;
    // A state that is not the text tool's own kind. It must be refused before the mouse is
    // captured or a window DC is taken.
    TMalState other;
    TPoint p(5, 5);
    EXPECT_FALSE(tool.begin(host->View, p, &other));
    EXPECT_EQ(prompts.last().text, "kein State");
    EXPECT_EQ(prompts.last().caption, "TTextTool");
    EXPECT_EQ(::GetCapture(), nullptr);
    EXPECT_EQ(tool.WindowDC, nullptr);
}

TEST_F(TextTools, NoWindowDcStartsNoDragSilently) {
    testkit::ScriptedPrompts prompts;
    prompts.allow_unscripted();
    TPasteText tool;
    // Makes the next request for a window DC fail. The 0 returned after the press shows that this
    // one refusal was used up, so the later drag gets its DC again.
    win32::refuse_window_dcs(1);
    EXPECT_FALSE(rig->Press(tool, TPoint(5, 30)));
    EXPECT_EQ(win32::refuse_window_dcs(0), 0);
    EXPECT_EQ(prompts.count(), 0u);
    EXPECT_EQ(::GetCapture(), nullptr);
    EXPECT_EQ(tool.WindowDC, nullptr);
    EXPECT_FALSE(rig->Dragging);
    EXPECT_TRUE(same_pixels(original.get(), host->Panel->Shown));
    // The next press works.
    rig->Drag(tool, {TPoint(5, 30), TPoint(10, 30)});
    EXPECT_FALSE(same_pixels(original.get(), host->Panel->Shown));
}

TEST_F(TextTools, CancelRestoresTheFonts) {
    TPasteText tool;
    ASSERT_TRUE(rig->Press(tool, TPoint(5, 30)));
    rig->Move(tool, TPoint(15, 40));
    // While the drag runs the tool holds a font of its own, so the equal count after the cancel
    // really proves a release.
    EXPECT_GT(GdiLiveObjectCount(OBJ_FONT), counts->Fonts);
    rig->Cancel(tool);
    EXPECT_EQ(GdiLiveObjectCount(OBJ_FONT), counts->Fonts);
    EXPECT_TRUE(same_pixels(original.get(), host->Panel->Shown));
    // Reads back the bitmap on which the preview was drawn; it must match the shown picture again,
    // with no letters left from the move.
    TDib screen(*rig->Text.Bitmap);
    EXPECT_TRUE(same_pixels(&screen, host->Panel->Shown));
}

}  // namespace
