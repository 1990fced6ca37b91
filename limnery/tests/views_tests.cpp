// The picture views and the panel's commands on them: scroll ranges and
// cut-outs, the stretched view's shown copy, undo, zoom, the overview
// switch, the strip's buttons and a whole edit from opening to saving.
#include "helpers.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "dialoge/cmids.h"
#include "dialoge/farbbase.h"
#include "dialoge/sysdlg.h"
#include "farben/farben.h"
#include "ostrel/ostrel.h"
#include "owl/clipboar.h"
#include "owl/scroller.h"
#include "owl/slider.h"
#include "owl/static.h"
#include "range.h"
#include "save.h"
#include "testkit/window_scripts.h"
#include "textbox.h"
#include "views.h"

using namespace limnery;
using namespace limnery_test;

namespace {

// Shared by the log tools of a test, in the order of the calls. SetUp empties it before Start, and
// a test that compares the log empties it again after Open, so that calls made while the window
// opens and takes its size don't count.
std::vector<std::string> Calls;

// A tool window that logs the panel's calls; RButtonDown answers `Takes`.
class LogTool : public TWorkBase {
public:
    explicit LogTool(TWindow* parent) : TWorkBase(parent) {}
    // Static, like the two below, because the panel makes its tool itself through the Kit: a test
    // sets the answers without holding the tool, and they can be set before a tool exists. They
    // outlive a test, so SetUp puts them back.
    static inline bool Takes = true;
    // Answers for CanClose, taken from the front: false refuses, true agrees. {false} refuses the
    // first question and agrees to the next, since an empty queue means yes.
    static inline std::deque<bool> Refusals;
    static inline bool Threaded = false;
    // Uses up one answer per question, so the queue's length also fixes how many questions are
    // answered by the script before the default of true applies.
    bool CanClose() override {
        Calls.push_back("canclose");
        if (Refusals.empty()) return true;
        const bool a = Refusals.front();
        Refusals.pop_front();
        return a;
    }
    void Reset() override { Calls.push_back("reset"); }
    void Hilfe() override { Calls.push_back("hilfe"); }
    void ReSize(uint, TSize& s) override { Calls.push_back("resize " + std::to_string(s.cx) + "x" + std::to_string(s.cy)); }
    void LButtonDown(uint, TPoint& p) override { Calls.push_back("down " + Pt(p)); }
    void LButtonUp(uint, TPoint& p) override { Calls.push_back("up " + Pt(p)); }
    void MouseMove(uint, TPoint& p) override { Calls.push_back("move " + Pt(p)); }
    // True keeps the right click with the tool. False hands it back, and the view then opens its
    // menu at the click.
    bool RButtonDown(uint, TPoint& p) override {
        Calls.push_back("right " + Pt(p));
        return Takes;
    }
    void VScroll(uint, uint, HWND) override { Calls.push_back("vscroll"); }
    void HScroll(uint, uint, HWND) override { Calls.push_back("hscroll"); }
    static std::string Pt(const TPoint& p) { return std::to_string(p.x) + "," + std::to_string(p.y); }
};

// The mode number is ignored, so a switch of the edit mode gives the same kind of tool and the
// tests see the panel's part of the switch alone.
TWorkBase* MakeLogTool(TWindow* parent, int) { return new LogTool(parent); }
// Leaves the panel without a colour-system dialog. The out parameter must be set as well as the
// result, or the caller's pointer would keep its former value.
TSystemDialog* NoSystemDialog(TWindow*, ParamInits*, TWindow**, TWindow**, TFarbSystem** system) {
    *system = nullptr;
    return nullptr;
}
bool LogToolThreaded(TWorkBase*) { return LogTool::Threaded; }

// A picture whose every byte differs from its neighbours'.
TDib* Gradient(int w, int h) {
    // The bytes depend on the size and position alone, so a test can build a second Gradient of
    // the same size as its reference after changing the first. The caller owns the result until it
    // hands it to a window.
    auto* dib = new TDib(w, h, 24);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            BYTE* p = dib->GetRow(y) + 3 * x;
            // The casts keep the low 8 bits. At x 5, y 2 the three bytes are 15 + 2 = 17, 14 + 5 =
            // 19 and 5 ^ 26 = 31.
            p[0] = static_cast<BYTE>(x * 3 + y), p[1] = static_cast<BYTE>(y * 7 + x), p[2] = static_cast<BYTE>(x ^ (y * 13));
        }
    return dib;
}

// Compares a block of w x h pixels row by row, so padding at the row ends doesn't count. Both
// pictures must have 24 bits per pixel and contain their block, as nothing is clipped here. With
// ax 5 and w 35 the bytes 15 to 119 of a row are compared. A height of 0 counts as equal.
bool SameBlock(const TDib& a, int ax, int ay, const TDib& b, int bx, int by, int w, int h) {
    for (int y = 0; y < h; ++y)
        if (std::memcmp(a.GetRow(ay + y) + 3 * ax, b.GetRow(by + y) + 3 * bx, static_cast<std::size_t>(3 * w)) != 0)
            return false;
    return true;
}

// Fixture for tests with a real editing window and a logging tool. Open fills Window; Zoomed,
// Stretched and Pic go through it, so they may be called only between Open and CloseWindow.
class Views : public Program {
protected:
    // Copied while the fixture is constructed, thus before SetUp overwrites the global Kit, and
    // written back at the end of TearDown for the tests that follow.
    ToolKit Saved = Kit;
    void SetUp() override {
        // Must stand before a window is opened, as the panel gets its tool and its colour-system
        // dialog from these functions. ColourSystemAndLogicMode replaces the second one before its
        // own Open.
        Kit = ToolKit{&MakeLogTool, &NoSystemDialog, nullptr, &LogToolThreaded};
        Calls.clear();
        LogTool::Takes = true;
        LogTool::Refusals.clear();
        LogTool::Threaded = false;
        Start();
    }
    void TearDown() override {
        {
            // The inner block ends the clipboard object's life, and with it the hold on the
            // clipboard, before the program is torn down.
            TClipboard c(nullptr);  // what a test left on the clipboard
            c.EmptyClipboard();
        }
        Program::TearDown();
        // Last, so that windows closed by Program::TearDown still run with the test's Kit.
        Kit = Saved;
    }
    // An editing window of `picture`; its panel gets w x h.
    TBildDialog* Open(TDib* picture, int zoom = 0, int viewFlag = 0, int panelFlags = 0, int w = 400, int h = 300) {
        ParamInits s;
        s.ZoomShift = zoom;
        s.ViewFlag = static_cast<unsigned char>(viewFlag);
        s.PanelFlags = panelFlags;
        // The picture goes over to the window here, and the parameters in s end with this
        // function. Later changes are therefore made through Window->Params or the panel's
        // pointers into it.
        Window = dynamic_cast<TBildMdiChild*>(Client().OpenEditWindow(picture, &s, "p"));
        // EXPECT and not ASSERT, because ASSERT returns without a value and this function has to
        // return one.
        EXPECT_TRUE(Window && Window->Panel);
        // Sets the size after opening, so that the ranges and cut-outs a test computes rest on w x
        // h and not on the size the window chose for itself. The pump lets the messages of the
        // change run before the test looks.
        Client().FitWindowToPicture(TSize(w, h), Window);
        testkit::pump();
        return Window->Panel;
    }
    // For tests that open several windows in turn. After it Window is null, and Pic, Zoomed and
    // Stretched must wait for the next Open.
    void CloseWindow() {
        Window->ShutDownWindow();
        testkit::pump();
        Window = nullptr;
    }
    // Null when the panel holds the other kind of view, so the tests also use these two casts to
    // check which view is in place.
    TScrollerBild* Zoomed() { return dynamic_cast<TScrollerBild*>(Window->Panel->View); }
    TStretchBild* Stretched() { return dynamic_cast<TStretchBild*>(Window->Panel->View); }
    // Reads Window->Dib afresh at each call and so follows a picture that was replaced; a
    // reference kept from an earlier call would not.
    TDib& Pic() { return *Window->Dib; }
    TBildMdiChild* Window = nullptr;
};

TEST_F(Views, ScrollRangesAndCutOut) {
    Open(Gradient(300, 200));
    TScrollerBild* v = Zoomed();
    ASSERT_TRUE(v);
    // 300 x 200 fits into the 400 x 300 panel at zoom 0, so there is nothing to scroll and the
    // cut-out is the whole picture.
    EXPECT_EQ(v->Scroller->XRange, 0);
    EXPECT_EQ(v->Scroller->YRange, 0);
    EXPECT_EQ(v->CutOutRect(), TRect(0, 0, 300, 200));
    ASSERT_TRUE(Window->Panel->Zoom->CutOut);
    EXPECT_EQ(Pixels(*Window->Panel->Zoom->CutOut), Pixels(Pic()));
    CloseWindow();

    Open(Gradient(1000, 800), 1);
    v = Zoomed();
    const TRect outer = v->GetWindowRect(), client = v->GetClientRect();
    // Zoom shift 1 doubles the 1000 x 800 picture to 2000 x 1600. The range is what sticks out
    // beyond the view's outer size, plus the width of the scroll bar that covers part of it.
    EXPECT_EQ(v->Scroller->XRange, 2000 - outer.Width() + ::GetSystemMetrics(SM_CXVSCROLL));
    EXPECT_EQ(v->Scroller->YRange, 1600 - outer.Height() + ::GetSystemMetrics(SM_CYHSCROLL));
    EXPECT_EQ(v->Scroller->YPos, 0);
    const TRect r = v->CutOutRect();
    EXPECT_EQ(r.Width(), client.Width() >> 1);
    EXPECT_EQ(r.Height(), client.Height() >> 1);
    EXPECT_EQ(r.left, 0);
    // The cut-out counts rows from the bottom of the picture, the scroller from the top. At YPos 0
    // the topmost part is shown, so the cut-out starts at its greatest row, the range shifted back
    // to picture pixels.
    EXPECT_EQ(r.top, static_cast<int>(v->Scroller->YRange >> 1));
    // Scrolled to the very bottom the cut-out starts at row 0. Across, 100 screen pixels at shift
    // 1 are 100 >> 1 = 50 picture pixels.
    v->Scroller->ScrollTo(100, v->Scroller->YRange);
    EXPECT_EQ(v->CutOutRect().left, 50);
    EXPECT_EQ(v->CutOutRect().top, 0);
    // A zoom that shifts the client width to 0: the old cut-out stays.
    v->EvCommand(CM_VIEW_REBUILD, nullptr, 0);
    TDib* before = Window->Panel->Zoom->CutOut;
    *Window->Panel->ZoomShiftPtr = 12;
    // Shift 12 makes one picture pixel 4096 screen pixels wide, so a client width of a few hundred
    // shifted right by 12 is 0 and the rectangle is empty. BuildCutOut then has nothing to make
    // and must leave the pointer as it was.
    EXPECT_TRUE(v->CutOutRect().IsEmpty());
    v->BuildCutOut();
    EXPECT_EQ(Window->Panel->Zoom->CutOut, before);
}

TEST_F(Views, NegativeZoomHalvesCutOutAndWorkingCopy) {
    // Shift -2 shows one screen pixel for 4 picture pixels in each direction, by two halvings.
    TBildDialog* p = Open(Gradient(64, 48), -2, 0, 0, 40, 30);
    SZoomRecord* z = p->Zoom;
    ASSERT_TRUE(z && z->CutOut && z->Shown);
    const TRect client = Zoomed()->GetClientRect();
    // The cut-out keeps full picture resolution: it covers four times the client size but ends at
    // the picture's edge. Shown is its reduced form, a quarter as wide, while WorkCopy is the
    // whole picture reduced, 64 x 48 to 16 x 12.
    EXPECT_EQ(z->CutOut->Width(), std::min(64, client.Width() * 4));
    EXPECT_EQ(z->CutOut->Height(), std::min(48, client.Height() * 4));
    EXPECT_EQ(z->Shown->Width(), z->CutOut->Width() / 4);
    ASSERT_TRUE(p->WorkCopy);
    EXPECT_EQ(p->WorkCopy->Size(), TSize(16, 12));
    // Each pixel the mean of two halvings.
    TDib* once = small_dib_mix(&Pic());
    // small_dib_mix returns a new picture and leaves its argument alone, so both steps have to be
    // deleted here.
    TDib* twice = small_dib_mix(once);
    EXPECT_EQ(Pixels(*p->WorkCopy), Pixels(*twice));
    delete once;
    delete twice;
}

TEST_F(Views, StretchedShownCopy) {
    // Picture size, client size and zoom shift, then the expected number of halvings and size of
    // the copy. At shift 0 halving goes on while the result still covers the client: 1000 x 800
    // gives 500 x 400 for 300 x 300, and 250 x 200 would be too small. With 1000 x 300 the first
    // halving already leaves 150 rows, so there is none. At shift -3 the first row takes three
    // halvings, the second again none.
    const struct {
        int W, H, Cw, Ch, Z, Halvings, Sw, Sh;
    } rows[] = {
        {1000, 800, 300, 300, 0, 1, 500, 400},
        {1000, 300, 300, 300, 0, 0, 1000, 300},
        {1000, 800, 300, 300, -3, 3, 125, 100},
        {1000, 300, 300, 300, -3, 0, 1000, 300},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(std::to_string(r.W) + "x" + std::to_string(r.H) + " z" + std::to_string(r.Z));
        TBildDialog* p = Open(Gradient(r.W, r.H), 0, 1, 0, r.Cw, r.Ch);
        ASSERT_TRUE(Stretched());
        *p->ZoomShiftPtr = r.Z;
        ASSERT_EQ(Stretched()->GetClientRect().Size(), TSize(r.Cw, r.Ch));
        // The zoom shift was written straight into the parameters, which the view doesn't notice.
        // The rebuild command makes it choose the number of halvings anew.
        p->View->EvCommand(CM_VIEW_REBUILD, nullptr, 0);
        EXPECT_EQ(p->WorkLevel, r.Halvings);
        ASSERT_TRUE(p->WorkCopy);
        EXPECT_EQ(p->WorkCopy->Size(), TSize(r.Sw, r.Sh));
        CloseWindow();
    }
}

// The picture halved n times, each step from a copy of the last.
std::vector<BYTE> HalvedPixels(const TDib& picture, int n) {
    // Works on a copy so that the caller's picture survives. This is the reference for the shown
    // copies: a plain repetition of small_dib_mix with no choice of level.
    std::unique_ptr<TDib> shown(new TDib(picture));
    // The new picture is made before reset frees the old one. A halving that fails gives null,
    // which ends the loop and yields an empty vector; n of 0 or less gives the picture's own
    // pixels.
    for (int i = 0; i < n && shown; ++i) shown.reset(small_dib_mix(shown.get()));
    return shown ? Pixels(*shown) : std::vector<BYTE>{};
}

TEST(HalvedCopy, LeavesThePictureAndCountsTheHalvings) {
    // N is the number of halvings asked for and Tried the number begun. A count of 0 or less makes
    // a plain copy. 3 x 3 halves once to 1 x 1 and cannot be halved again: the result is null, yet
    // the failed second step counts, so Tried is 2.
    const struct {
        int W, H, N;
        bool Made;
        int Tried;
    } rows[] = {
        {8, 6, 0, true, 0}, {8, 6, -2, true, 0}, {8, 6, 1, true, 1}, {8, 6, 2, true, 2}, {3, 3, 2, false, 2},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(std::to_string(r.W) + "x" + std::to_string(r.H) + " n" + std::to_string(r.N));
        std::unique_ptr<TDib> picture(Gradient(r.W, r.H));
        const auto before = Pixels(*picture);
        // Starts at a value that is no valid count, so that a call which doesn't write it shows up
        // even where 0 is expected.
        int tried = -1;
        std::unique_ptr<TDib> made(HalvedCopy(picture.get(), r.N, &tried));
        EXPECT_EQ(tried, r.Tried);
        EXPECT_EQ(Pixels(*picture), before);
        ASSERT_EQ(made != nullptr, r.Made);
        if (!made) continue;
        // With no halving too the result must be a picture of its own, since the caller deletes it
        // separately.
        EXPECT_NE(made.get(), picture.get());
        EXPECT_EQ(Pixels(*made), HalvedPixels(*picture, std::max(r.N, 0)));
    }
    EXPECT_EQ(HalvedCopy(nullptr, 1), nullptr);
}

// Size changes one after another: the shown copy is always the fresh
// halving for the new client and zoom shift, and the picture stays as it was.
TEST_F(Views, StretchedShownCopyFollowsSizeChanges) {
    TBildDialog* p = Open(Gradient(1000, 800), 0, 1, 0, 300, 300);
    ASSERT_TRUE(Stretched());
    const auto original = Pixels(Pic());
    // The client grows and shrinks between the rows so that a copy made from the last copy would
    // show. After three halvings for 220 x 170 the next row needs the full picture, because 500 x
    // 400 no longer covers 560 x 440. 200 x 150 takes two halvings, as 250 x 200 still covers it
    // and 125 x 100 doesn't.
    const struct {
        int Cw, Ch, Z, Halvings;
    } rows[] = {
        {300, 300, 0, 1}, {320, 310, 0, 1}, {200, 150, 0, 2}, {210, 160, 0, 2},
        {220, 170, -3, 3}, {560, 440, -3, 0}, {300, 300, 0, 1},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(std::to_string(r.Cw) + "x" + std::to_string(r.Ch) + " z" + std::to_string(r.Z));
        *p->ZoomShiftPtr = r.Z;
        // The shift is set before the size, because here the size change alone has to bring the
        // copy up to date; no rebuild command is sent.
        Client().FitWindowToPicture(TSize(r.Cw, r.Ch), Window);
        testkit::pump();
        ASSERT_EQ(Stretched()->GetClientRect().Size(), TSize(r.Cw, r.Ch));
        EXPECT_EQ(p->WorkLevel, r.Halvings);
        ASSERT_TRUE(p->WorkCopy);
        EXPECT_EQ(Pixels(*p->WorkCopy), HalvedPixels(Pic(), r.Halvings));
        // The copy must not be the picture halved in place, not even at level 0, where both have
        // the same size.
        EXPECT_EQ(Pixels(Pic()), original);
    }
    // A change in place and an explicit rebuild: the shown copy follows.
    std::memset(Pic().GetBits(), 0x33, Pic().SizeImage() / 2);
    // A write into the picture's bytes sends no message, so the view has to be told before the
    // copy can follow.
    p->View->EvCommand(CM_VIEW_REBUILD, nullptr, 0);
    ASSERT_TRUE(p->WorkCopy);
    EXPECT_EQ(Pixels(*p->WorkCopy), HalvedPixels(Pic(), 1));
}

TEST_F(Views, EditUndoAndChangeNotices) {
    // At shift 2 the picture takes 160 x 120 of the 400 x 300 panel, so the cut-out is the whole
    // picture and one undo can bring back all of it.
    TBildDialog* p = Open(Gradient(40, 30), 2);
    const auto original = Pixels(Pic());
    // A tool window: before-change to the view, a change of the cut-out, 777.
    p->View->EvCommand(CM_BEFORE_CHANGE, nullptr, 0);
    // The order a tool keeps: the before-change command makes the view store its undo block, the
    // tool then paints into the cut-out, and the change command makes the panel write the cut-out
    // back into the picture at X, Y. Undo would have nothing to bring back if the first step came
    // after the painting.
    SZoomRecord* z = p->Zoom;
    ASSERT_TRUE(z->CutOut);
    std::memset(z->CutOut->GetBits(), 0x5A, z->CutOut->SizeImage());
    p->EvCommand(CM_PICTURE_CHANGED, nullptr, 0);
    EXPECT_TRUE(SameBlock(Pic(), z->X, z->Y, *z->CutOut, 0, 0, z->CutOut->Width(), z->CutOut->Height()));
    EXPECT_NE(Pixels(Pic()), original);
    // Undo by the button, twice: the original both times.
    for (int i = 0; i < 2; ++i) {
        *p->ChangedPtr = 0;
        // The undo block isn't used up and isn't exchanged for the changed state, so the second
        // press gives the original again and not the change. The flag is cleared before each press
        // to show that undo itself sets it.
        p->EvCommand(999, p->Buttons[TBildDialog::BtnUndo]->GetHandle(), BN_CLICKED);
        EXPECT_EQ(Pixels(Pic()), original);
        EXPECT_EQ(*p->ChangedPtr, 1);
    }
}

TEST_F(Views, StretchedUndoPasteAndCopy) {
    testkit::TestClipboard clipboard;
    TBildDialog* p = Open(Gradient(40, 30), 0, 1);
    const auto original = Pixels(Pic());
    p->View->EvCommand(CM_BEFORE_CHANGE, nullptr, 0);
    // A stretched view has no cut-out: the tool writes straight into the picture, and undo must
    // restore the whole of it.
    std::memset(Pic().GetBits(), 0, Pic().SizeImage());
    p->EvCommand(CM_EDITUNDO, nullptr, 0);
    p->EvCommand(CM_EDITUNDO, nullptr, 0);
    EXPECT_EQ(Pixels(Pic()), original);
    // Copy, then paste: the same bytes.
    p->EvCommand(CM_EDITCOPY, nullptr, 0);
    ASSERT_TRUE(clipboard.has_picture());
    std::memset(Pic().GetBits(), 1, Pic().SizeImage());
    p->EvCommand(CM_EDITPASTE, nullptr, 0);
    EXPECT_EQ(Pixels(Pic()), original);
    // A smaller picture changes only the lower-left corner.
    {
        std::unique_ptr<TDib> small(Gradient(5, 4));
        std::memset(small->GetBits(), 9, small->SizeImage());
        // Ends with the block, after the picture was put on the clipboard and before the paste
        // command, which has to open the clipboard itself.
        TClipboard c(p->GetHandle());
        c.EmptyClipboard();
        small->ToClipboard(c);
    }
    p->EvCommand(CM_EDITPASTE, nullptr, 0);
    std::unique_ptr<TDib> orig(Gradient(40, 30));
    // Row 0 is the lowest row. The 5 x 4 picture covers columns 0 to 4 and rows 0 to 3, so byte 3
    // * 4 + 2 of row 3 is the last byte it writes at its far corner. The two block checks below
    // cover everything to the right of it and above it.
    EXPECT_EQ(Pic().GetRow(0)[0], 9);
    EXPECT_EQ(Pic().GetRow(3)[3 * 4 + 2], 9);
    EXPECT_TRUE(SameBlock(Pic(), 5, 0, *orig, 5, 0, 35, 30));
    EXPECT_TRUE(SameBlock(Pic(), 0, 4, *orig, 0, 4, 40, 26));
    // Text on the clipboard: nothing changes; undo gives that same picture.
    clipboard.set_text("no picture");
    const auto before = Pixels(Pic());
    p->EvCommand(CM_EDITPASTE, nullptr, 0);
    EXPECT_EQ(Pixels(Pic()), before);
    p->EvCommand(CM_EDITUNDO, nullptr, 0);
    EXPECT_EQ(Pixels(Pic()), before);
}

TEST_F(Views, FitIntoStretchedPicture) {
    testkit::TestClipboard clipboard;
    TBildDialog* p = Open(Gradient(64, 48), 0, 1);
    std::unique_ptr<TDib> two(new TDib(2, 2, 24));
    const BYTE colours[4][3] = {{10, 20, 30}, {40, 50, 60}, {70, 80, 90}, {100, 110, 120}};
    // Pixel i lies in column i % 2 and row i / 2, so i 2 is the first pixel of the second row.
    for (int i = 0; i < 4; ++i) std::memcpy(two->GetRow(i / 2) + 3 * (i % 2), colours[i], 3);
    {
        TClipboard c(p->GetHandle());
        c.EmptyClipboard();
        two->ToClipboard(c);
    }
    // Command 4 stretches the clipboard's picture over the whole target instead of pasting it at
    // its own size.
    p->EvCommand(4, nullptr, 0);
    for (int i = 0; i < 4; ++i) {
        // Each source pixel fills 32 x 24 pixels of the 64 x 48 picture, in its plain colour
        // without mixing at the borders. Pixel 3 covers columns 32 to 63 and rows 24 to 47.
        const int x0 = (i % 2) * 32, y0 = (i / 2) * 24;
        for (int y = y0; y < y0 + 24; ++y)
            for (int x = x0; x < x0 + 32; ++x)
                ASSERT_EQ(std::memcmp(Pic().GetRow(y) + 3 * x, colours[i], 3), 0) << x << "," << y;
    }
}

TEST_F(Views, UndoAfterScrollWritesBackOnlyTheOverlap) {
    TBildDialog* p = Open(Gradient(800, 600));
    TScrollerBild* v = Zoomed();
    std::unique_ptr<TDib> orig(Gradient(800, 600));
    v->EvCommand(CM_BEFORE_CHANGE, nullptr, 0);
    // The place of the undo block in picture coordinates, taken before scrolling, because the view
    // moves on while the block stays where it was saved.
    const TRect kept(v->UndoX, v->UndoY, v->UndoX + v->UndoDib->Width(), v->UndoY + v->UndoDib->Height());
    std::memset(Pic().GetBits(), 0, Pic().SizeImage());
    const int half = v->GetClientRect().Width() / 2;
    // Scrolling by half the client width leaves half of the saved block in view. With a client 380
    // wide the block covers columns 0 to 379, the view then 190 to 569, and undo may write back
    // 190 to 379.
    v->EvHScroll(SB_THUMBPOSITION, static_cast<uint>(half), nullptr);
    p->EvCommand(CM_EDITUNDO, nullptr, 0);
    const TRect now = v->CutOutRect();
    // The overlap is reckoned across only, since the view wasn't scrolled up or down and the rows
    // are the same.
    const int l = std::max(kept.left, now.left), r = std::min(kept.right, now.right);
    EXPECT_TRUE(SameBlock(Pic(), l, kept.top, *orig, l, kept.top, r - l, kept.Height()));
    // Left of the overlap nothing came back.
    EXPECT_EQ(Pic().GetRow(kept.top)[0], 0);
    // The last column before the overlap: an undo that is off by one to the left would show here,
    // where column 0 would not.
    EXPECT_EQ(Pic().GetRow(kept.top)[3 * (l - 1)], 0);
    // The view scrolls itself and passes the message on to the tool as well, once for one scroll.
    EXPECT_EQ(std::count(Calls.begin(), Calls.end(), "hscroll"), 1);
}

TEST_F(Views, StaleCutOutAfterSmallerPicture) {
    TBildDialog* p = Open(Gradient(800, 600));
    TScrollerBild* v = Zoomed();
    v->EvHScroll(SB_THUMBPOSITION, 300, nullptr);
    v->EvCommand(CM_BEFORE_CHANGE, nullptr, 0);
    // A tool window replaces the picture by a small one.
    delete Window->Dib;
    // The cut-out's place and the undo block still belong to the 800 x 600 picture, with a start
    // near column 300, while the picture is now 10 x 10.
    Window->Dib = Gradient(10, 10);
    // A source rectangle at 500, 400 lies wholly outside the small picture. The two commands that
    // follow have to cope with the old places too; the check is that they come back and the
    // picture keeps its size.
    TBildBase::CopyRect(p->Zoom->CutOut, Window->Dib, 0, 0, 500, 400, 300, 200);
    p->EvCommand(CM_PICTURE_CHANGED, nullptr, 0);
    p->EvCommand(CM_EDITUNDO, nullptr, 0);
    EXPECT_EQ(Pic().Width(), 10);
}

TEST_F(Views, ZoomCommands) {
    TBildDialog* p = Open(Gradient(64, 48));
    // 802 lowers the shift by one, 801 raises it and 800 sets it to 0. Below 0 WorkLevel counts
    // the halvings and WorkCopy holds the picture reduced that often; at 0 the picture itself is
    // shown and there is no copy.
    for (int i = 0; i < 3; ++i) p->EvCommand(802, nullptr, 0);
    EXPECT_EQ(*p->ZoomShiftPtr, -3);
    EXPECT_EQ(p->WorkLevel, 3);
    p->EvCommand(801, nullptr, 0);
    EXPECT_EQ(*p->ZoomShiftPtr, -2);
    EXPECT_EQ(p->WorkLevel, 2);
    ASSERT_TRUE(p->WorkCopy);
    EXPECT_EQ(p->WorkCopy->Size(), TSize(16, 12));
    p->EvCommand(800, nullptr, 0);
    EXPECT_EQ(*p->ZoomShiftPtr, 0);
    EXPECT_FALSE(p->WorkCopy);
    CloseWindow();

    p = Open(Gradient(5, 5));
    // 5 x 5 halves to 2 x 2 and then to 1 x 1. A third halving isn't possible, so the remaining
    // three commands change nothing and the shift stays at -2.
    for (int i = 0; i < 5; ++i) p->EvCommand(802, nullptr, 0);
    EXPECT_EQ(*p->ZoomShiftPtr, -2);
    CloseWindow();

    p = Open(new TDib(16384, 16384, 24), 0, 0, 0, 200, 150);
    // One step up would make the picture 32768 pixels wide and high; the command refuses it and
    // leaves the shift alone.
    p->EvCommand(801, nullptr, 0);
    EXPECT_EQ(*p->ZoomShiftPtr, 0);
}

TEST_F(Views, OverviewSwitch) {
    TBildDialog* p = Open(Gradient(64, 48), 3);
    Calls.clear();
    p->EvCommand(900, nullptr, 0);
    EXPECT_TRUE(Stretched());
    // The zoom record belongs to the scrolling view, so the overview has none and code that uses
    // Panel->Zoom must expect null. The shift of 3 is dropped as well.
    EXPECT_FALSE(p->Zoom);
    EXPECT_EQ(*p->ZoomShiftPtr, 0);
    EXPECT_EQ(Window->Params.ViewFlag, 1);
    // The first three entries of the view menu mean nothing in the overview and are greyed by
    // position.
    for (uint pos = 0; pos < 3; ++pos) EXPECT_TRUE(p->ViewMenu.GetMenuState(pos, MF_BYPOSITION) & MF_GRAYED);
    char text[40] = {};
    p->ModeMenu.GetMenuString(900, text, sizeof text, MF_BYCOMMAND);
    // The entry names the view that the next choice leads to, not the one in place.
    EXPECT_STREQ(text, "Ausschnitt");
    EXPECT_EQ(Calls.back(), "resize 1x1");
    // The tool holds the address of the panel's pointer, not the picture, so it follows when the
    // working copy is made anew.
    EXPECT_EQ(p->Tool->ShownPtr, &p->WorkCopy);
    p->EvCommand(900, nullptr, 0);
    EXPECT_TRUE(Zoomed());
    EXPECT_TRUE(p->Zoom);
    // Switching back doesn't bring the former shift of 3 again.
    EXPECT_EQ(*p->ZoomShiftPtr, 0);
    for (uint pos = 0; pos < 3; ++pos) EXPECT_FALSE(p->ViewMenu.GetMenuState(pos, MF_BYPOSITION) & MF_GRAYED);
    p->ModeMenu.GetMenuString(900, text, sizeof text, MF_BYCOMMAND);
    EXPECT_STREQ(text, "Übersicht");
}

TEST_F(Views, HoverZones) {
    TBildDialog* p = Open(Gradient(40, 30), 0, 0, 1);
    // The first and last pixel of each button's zone and the pixels next to them. The save button
    // covers x 4 to 21, the others 20 pixels each, such as 22 to 41, and all of them y 3 to 21.
    const struct {
        int X, Y, Button;  // -1: none
    } rows[] = {
        {3, 10, -1},  {4, 10, TBildDialog::BtnSave},     {21, 10, TBildDialog::BtnSave},   {22, 10, TBildDialog::BtnMode},
        {41, 10, TBildDialog::BtnMode}, {42, 10, -1},     {261, 10, -1},                    {262, 10, TBildDialog::BtnLogic},
        {281, 10, TBildDialog::BtnLogic}, {282, 10, TBildDialog::BtnRange}, {301, 10, TBildDialog::BtnRange},
        {302, 10, TBildDialog::BtnUndo}, {321, 10, TBildDialog::BtnUndo}, {322, 10, TBildDialog::BtnView},
        {341, 10, TBildDialog::BtnView}, {342, 10, TBildDialog::BtnHelp}, {361, 10, TBildDialog::BtnHelp},
        {362, 10, -1}, {10, 2, -1}, {10, 3, TBildDialog::BtnSave}, {10, 21, TBildDialog::BtnSave}, {10, 22, -1},
    };
    for (bool locked : {false, true}) {
        p->LogicLocked = locked;
        for (const auto& r : rows) {
            SCOPED_TRACE(std::to_string(r.X) + "," + std::to_string(r.Y) + (locked ? " locked" : ""));
            TPoint pt(r.X, r.Y);
            p->EvMouseMove(0, pt);
            // With the logic button locked its zone behaves like the bare strip; the neighbouring
            // zones keep their places.
            const int want = locked && r.Button == TBildDialog::BtnLogic ? -1 : r.Button;
            EXPECT_EQ(p->PopupSlot, want < 0 ? nullptr : p->Buttons[want]);
            if (want >= 0) { EXPECT_TRUE(p->Buttons[want]->IsWindowVisible()); }
        }
    }
}

TEST_F(Views, MouseReachesTheToolAndRightClicksOpenTheViewMenu) {
    testkit::ScriptedPopupMenus popups;
    TBildDialog* p = Open(Gradient(40, 30), 0, 0, 1);
    Calls.clear();
    // The tool gets the point in the view's own coordinates, with nothing added for the strip or
    // the frame.
    testkit::click(p->View->GetHandle(), 5, 6);
    EXPECT_EQ(Calls, (std::vector<std::string>{"down 5,6", "up 5,6"}));
    Calls.clear();
    TPoint pt(7, 8);
    p->View->EvRButtonDown(0, pt);
    EXPECT_TRUE(popups.record().empty());
    LogTool::Takes = false;
    // Choosing 0 stands for a menu closed without a choice, so no command follows.
    popups.choose(0);
    p->View->EvRButtonDown(0, pt);
    ASSERT_EQ(popups.record().size(), 1u);
    const TRect vr = p->View->GetWindowRect();
    EXPECT_EQ(popups.record()[0].menu, p->ViewMenu.GetHandle());
    // The menu is placed in screen coordinates: the click's point plus the view's upper left
    // corner.
    EXPECT_EQ(popups.record()[0].x, vr.left + 7);
    EXPECT_EQ(popups.record()[0].y, vr.top + 8);
}

TEST_F(Views, ButtonPopupsAtTheirPlaces) {
    testkit::ScriptedPopupMenus popups;
    TBildDialog* p = Open(Gradient(40, 30), 0, 0, 1);
    const TRect r = p->GetWindowRect();
    // Dx is the menu's distance from the panel's left edge. It is fixed per button and may be
    // negative, as for the file menu, which starts 24 pixels to the left of the panel.
    const struct {
        uint Id;
        int Button;
        TPopupMenu* Menu;
        int Dx;
    } rows[] = {
        {1000, TBildDialog::BtnSave, &p->FileMenu, -24},
        {1003, TBildDialog::BtnMode, &p->ModeMenu, 0},
        {994, TBildDialog::BtnLogic, &p->LogicMenu, 180},
        {1001, TBildDialog::BtnView, &p->ViewMenu, 220},
    };
    for (const auto& row : rows) {
        popups.choose(0);
        p->EvCommand(row.Id, p->Buttons[row.Button]->GetHandle(), BN_CLICKED);
        const testkit::PopupRecord rec = popups.record().back();
        EXPECT_EQ(rec.menu, row.Menu->GetHandle()) << row.Id;
        EXPECT_EQ(rec.x, r.left + row.Dx) << row.Id;
        EXPECT_EQ(rec.y, r.top + 24) << row.Id;
    }
    // A choice comes back as a command.
    popups.choose(802);
    p->EvCommand(1001, p->Buttons[TBildDialog::BtnView]->GetHandle(), BN_CLICKED);
    // The chosen command arrives as a message, so the zoom changes only after the pump.
    testkit::pump();
    EXPECT_EQ(*p->ZoomShiftPtr, -1);
    // Help flips the button's bitmap style and asks the tool.
    const bool bitmap = p->Buttons[TBildDialog::BtnHelp]->GetStyle() & BS_BITMAP;
    p->EvCommand(1002, p->Buttons[TBildDialog::BtnHelp]->GetHandle(), BN_CLICKED);
    EXPECT_NE(static_cast<bool>(p->Buttons[TBildDialog::BtnHelp]->GetStyle() & BS_BITMAP), bitmap);
    EXPECT_EQ(Calls.back(), "hilfe");
}

TEST_F(Views, EnablersOfTheMenuCommands) {
    testkit::TestClipboard clipboard;
    TBildDialog* p = Open(Gradient(40, 30));
    // Asks the panel in the way a menu does before it opens: with a fresh enabler that carries one
    // command number.
    auto enabled = [&](uint id) {
        TCommandEnabler ce(id);
        p->EvCommandEnable(ce);
        return ce.IsEnabled();
    };
    for (int mode : {0, 2, 9}) {
        Window->Params.EditMode = mode;
        // The commands 901 to 908 stand for the modes 1 to 8, and the one for the current mode is
        // off. In mode 2 that is 902. The modes 0 and 9 have no command in this row, so all eight
        // stay on.
        for (uint id = 901; id <= 908; ++id) EXPECT_EQ(enabled(id), static_cast<int>(id) != 900 + mode) << mode << " " << id;
    }
    {
        TClipboard c(p->GetHandle());
        c.EmptyClipboard();
    }
    EXPECT_FALSE(enabled(CM_EDITPASTE));
    clipboard.set_text("text");
    EXPECT_FALSE(enabled(4));
    {
        TClipboard c(p->GetHandle());
        c.EmptyClipboard();
        std::unique_ptr<TDib> d(Gradient(3, 3));
        d->ToClipboard(c);
    }
    EXPECT_TRUE(enabled(CM_EDITPASTE));
    EXPECT_TRUE(enabled(4));
    // Undo is offered although nothing was changed yet.
    EXPECT_TRUE(enabled(CM_EDITUNDO));
}

TEST_F(Views, EnlargeAndShrinkOpenNewWindowsAtZoomZero) {
    TBildDialog* p = Open(Gradient(101, 51), -1);
    const auto before = Numbers().size();
    // At shift -1 the window would start from the zoomed view; the switch to the overview comes
    // first so that both commands work on the full 101 x 51 picture.
    p->EvCommand(900, nullptr, 0);  // the overview: the whole picture
    p->EvCommand(7, nullptr, 0);
    ASSERT_EQ(Numbers().size(), before + 1);
    // New windows are added behind the older ones, so the first new one is the list's second entry
    // and the next its third.
    auto* small = dynamic_cast<TBildMdiChild*>(Client().WindowList->Next->Window);
    ASSERT_TRUE(small);
    // Halving drops the odd column and row: 101 x 51 becomes 50 x 25, and doubling gives 202 x
    // 102. Both come from the first window's picture, not from each other.
    EXPECT_EQ(small->Dib->Size(), TSize(50, 25));
    EXPECT_EQ(small->Params.ZoomShift, 0);
    p->EvCommand(6, nullptr, 0);
    auto* big = dynamic_cast<TBildMdiChild*>(Client().WindowList->Next->Next->Window);
    ASSERT_TRUE(big);
    EXPECT_EQ(big->Dib->Size(), TSize(202, 102));
}

TEST_F(Views, CloseFromTheFileMenu) {
    TBildDialog* p = Open(Gradient(40, 30));
    LogTool::Refusals = {false};
    p->EvCommand(24339, nullptr, 0);
    testkit::pump();
    EXPECT_TRUE(TWindow::IsAlive(Window));  // a plain tool that refuses keeps the window
    LogTool::Threaded = true;
    // The same single refusal again: a tool that reports itself as threaded cannot hold the window
    // open with it.
    LogTool::Refusals = {false};
    p->EvCommand(24339, nullptr, 0);
    testkit::pump();
    EXPECT_FALSE(TWindow::IsAlive(Window));
    EXPECT_TRUE(Numbers().empty());
}

// Open a BMP, change it through the tool protocol, undo, save on every road
// and open each file again.
TEST_F(Views, OpenEditUndoSaveReopen) {
    testkit::ScriptedCommonDialogs dialogs;
    const std::string path = Tmp.file("start.bmp");
    {
        std::unique_ptr<TDib> d(Gradient(48, 36));
        ASSERT_TRUE(d->WriteFile(path.c_str()));
    }
    ParamInits s;
    Window = dynamic_cast<TBildMdiChild*>(Client().OpenEditWindow(new TDib(path.c_str()), &s, path.c_str()));
    ASSERT_TRUE(Window);
    testkit::pump();
    TBildDialog* p = Window->Panel;
    const auto original = Pixels(Pic());
    p->View->EvCommand(CM_BEFORE_CHANGE, nullptr, 0);
    std::memset(p->Zoom->CutOut->GetBits(), 0x33, p->Zoom->CutOut->SizeImage());
    p->EvCommand(CM_PICTURE_CHANGED, nullptr, 0);
    ASSERT_NE(Pixels(Pic()), original);
    p->EvCommand(CM_EDITUNDO, nullptr, 0);
    ASSERT_EQ(Pixels(Pic()), original);
    // File name, number of the filter chosen in the dialog, and whether the format keeps the
    // bytes.
    const struct {
        const char* Name;
        int Filter;
        bool Exact;
    } roads[] = {{"a.bmp", 2, true}, {"b.bz2", 3, true}, {"c.jpg", 4, false}, {"d.BMP", 1, true}};
    for (const auto& r : roads) {
        SCOPED_TRACE(r.Name);
        // The answer has to be laid ready before the command, because the dialog takes it while
        // the command runs.
        dialogs.file(Tmp.file(r.Name), static_cast<DWORD>(r.Filter));
        p->EvCommand(CM_FILESAVEAS, nullptr, 0);
        TWindow* again = Client().OpenFile(Tmp.file(r.Name).c_str());
        testkit::pump();
        ASSERT_TRUE(again);
        TDib* reopened = nullptr;
        // OpenFile may give an editing or a view-only window. Each has its own Dib member, so both
        // kinds are tried and the one that fits sets the pointer.
        if (auto* e = dynamic_cast<TBildMdiChild*>(again)) reopened = e->Dib;
        if (auto* v = dynamic_cast<TPicMdiChild*>(again)) reopened = v->Dib;
        ASSERT_TRUE(reopened);
        ASSERT_EQ(reopened->Size(), Pic().Size());
        if (r.Exact) {
            EXPECT_EQ(Pixels(*reopened), original);
        } else {
            const auto got = Pixels(*reopened);
            long diff = 0;
            // The bytes are widened to int first, so the difference keeps its sign for abs: 10 and
            // 250 differ by 240. The mean over all bytes is what counts, and single pixels may be
            // further off.
            for (std::size_t i = 0; i < got.size(); ++i) diff += std::abs(int(got[i]) - int(original[i]));
            EXPECT_LT(diff / static_cast<long>(got.size()), 16);  // near at quality 100
        }
    }
}

}  // namespace

namespace {

// A window that counts the commands it gets.
class CountingParent : public TWindow {
public:
    CountingParent() : TWindow(static_cast<TWindow*>(nullptr), "parent") {}
    LRESULT EvCommand(uint id, HWND ctl, uint code) override {
        // Counts the notice and still passes it on, so the window's usual handling of commands
        // stays as it is.
        if (id == CM_TEXT_CLOSED) ++TextClosed;
        return TWindow::EvCommand(id, ctl, code);
    }
    int TextClosed = 0;
};

TEST_F(Views, TextObject) {
    CountingParent parent;
    parent.Create();
    // On the heap, because closing may delete the box; the parent lives on the stack and must
    // outlast it.
    auto* box = new TBildEdit(&parent);
    box->Create();
    box->SetText("ab\r\ncd");
    // The line break of CR and LF separates the lines but counts in neither length.
    EXPECT_EQ(box->GetNumLines(), 2);
    EXPECT_EQ(box->GetLineLength(0), 2);
    EXPECT_EQ(box->GetLineLength(1), 2);
    // A changed text asks; Cancel keeps it.
    box->SetModify(true);
    Prompts.answer(IDCANCEL);
    EXPECT_FALSE(box->CanClose());
    // Marked as unchanged so that the close that follows asks no second question, for which no
    // answer is laid ready.
    box->SetModify(false);
    box->CloseWindow(0);
    EXPECT_EQ(parent.TextClosed, 1);
    // Closing may already have deleted the box, so it is deleted here only if it is still known as
    // alive.
    if (TWindow::IsAlive(box)) delete box;
}

TEST_F(Views, TextSurvivesTheSwitchBetweenTextModes) {
    TBildDialog* p = Open(Gradient(40, 30));
    ASSERT_TRUE(p->SwitchMode(4));
    ASSERT_TRUE(p->TextEdit());
    p->TextEdit()->SetText("Hallo");
    TBildEdit* box = p->TextEdit();
    ASSERT_TRUE(p->SwitchMode(8));
    // Both modes, 4 and 8, use a text box, and the switch must hand over the same object: a new
    // one would lose what was typed.
    EXPECT_EQ(p->TextEdit(), box);
    char text[20] = {};
    p->TextEdit()->GetText(text, sizeof text);
    EXPECT_STREQ(text, "Hallo");
    // Closing by itself: the panel forgets it.
    p->TextEdit()->SetModify(false);
    p->TextEdit()->CloseWindow(0);
    EXPECT_FALSE(p->TextEdit());
}

}  // namespace

namespace {

TEST_F(Views, FitAndStripAndTitle) {
    TBildDialog* p = Open(new TDib(4000, 3000, 24), 0, 0, 1);
    p->EvCommand(803, nullptr, 0);
    // With the strip shown the fitted panel is 378 high. Without it the size is the picture's own
    // shape, 4000 x 3000 divided by 8, which is 500 x 375.
    EXPECT_EQ(p->GetClientRect().Size(), TSize(500, 378));
    p->EvCommand(804, nullptr, 0);  // the strip goes
    p->EvCommand(804, nullptr, 0);
    // Three presses of a switch end as one would, without the strip, and show that going back and
    // forth leaves nothing behind that changes the fit.
    p->EvCommand(804, nullptr, 0);
    p->EvCommand(803, nullptr, 0);
    EXPECT_EQ(p->GetClientRect().Size(), TSize(500, 375));
    p->EvCommand(804, nullptr, 0);  // back
    const TSize before = Window->GetWindowRect().Size();
    p->EvCommand(804, nullptr, 0);
    // Taking the strip away makes the window lower by its 26 pixels instead of giving them to the
    // view. The menu entry again names what the next press does.
    EXPECT_EQ(Window->GetWindowRect().Height(), before.cy - 26);
    char text[40] = {};
    p->ViewMenu.GetMenuString(804, text, sizeof text, MF_BYCOMMAND);
    EXPECT_STREQ(text, "Werkzeuge anfügen");
    p->EvCommand(804, nullptr, 0);
    EXPECT_EQ(Window->GetWindowRect().Size(), before);
    p->ViewMenu.GetMenuString(804, text, sizeof text, MF_BYCOMMAND);
    EXPECT_STREQ(text, "Werkzeuge entfernen ");
    const TSize client = Window->GetClientRect().Size();
    p->EvCommand(805, nullptr, 0);
    EXPECT_FALSE(Window->GetStyle() & WS_CAPTION);
    // Without its caption the window shrinks on the outside, so that the picture's area keeps its
    // size in both directions of the switch.
    EXPECT_EQ(Window->GetClientRect().Size(), client);
    p->EvCommand(805, nullptr, 0);
    EXPECT_TRUE(Window->GetStyle() & WS_CAPTION);
    EXPECT_EQ(Window->GetClientRect().Size(), client);
}

TEST_F(Views, ViewOnlyWindows) {
    ParamInits s;
    s.ZoomShift = -2;
    auto* first = dynamic_cast<TPicMdiChild*>(Client().OpenViewWindow(new CountedDib, &s, "/p/a.bmp"));
    ASSERT_TRUE(first);
    testkit::pump();
    ASSERT_TRUE(dynamic_cast<TScrollerBild*>(first->View));
    // Counting starts after the window is open, so that only deletions from here on are seen.
    CountedDib::Deleted = 0;
    // Zusatzansicht and Zusatzbearbeitung: the same picture, the name after the colon.
    first->EvCommand(673, nullptr, 0);
    testkit::pump();
    const int kept = first->Params.PanelFlags;
    first->EvCommand(659, nullptr, 0);
    testkit::pump();
    // The editing window gets bit 1 in its own flags. The first window's flags must stay as they
    // were, so the new parameters have to be a copy.
    EXPECT_EQ(first->Params.PanelFlags, kept);
    ASSERT_EQ(Numbers().size(), 3u);
    for (SWindowEntry* e = Client().WindowList; e; e = e->Next) {
        EXPECT_EQ(e->Dib, first->Dib);
        EXPECT_NE(Caption(e->Window).find(": /p/a.bmp"), std::string::npos);
    }
    auto* edit = dynamic_cast<TBildMdiChild*>(Client().WindowList->Next->Next->Window);
    ASSERT_TRUE(edit);
    EXPECT_EQ(edit->Params.PanelFlags & 1, 1);
    EXPECT_EQ(edit->Params.ZoomShift, -2);
    // 780 to a view-only window rebuilds its view; closing frees the picture once.
    first->EvCommand(CM_PICTURE_REPLACED, nullptr, 0);
    // Three windows share one picture. Closing the editing window and the first one leaves a view
    // still showing it, so it must not be freed until the last window goes, and then once.
    edit->ShutDownWindow();
    first->ShutDownWindow();
    testkit::pump();
    EXPECT_EQ(CountedDib::Deleted, 0);
    auto* last = dynamic_cast<TPicMdiChild*>(Client().WindowList->Window);
    ASSERT_TRUE(last);
    last->ShutDownWindow();
    testkit::pump();
    EXPECT_EQ(CountedDib::Deleted, 1);
}

TEST_F(Views, ViewOnlyShownCopyAtNegativeZoom) {
    ParamInits s;
    s.ZoomShift = -2;
    s.ViewFlag = 1;
    // Large enough that the window is not widened for its caption.
    auto* w = dynamic_cast<TPicMdiChild*>(Client().OpenViewWindow(Gradient(640, 480), &s, "v"));
    ASSERT_TRUE(w);
    testkit::pump();
    ASSERT_TRUE(w->WorkCopy);
    // Two halvings: 640 x 480 to 320 x 240 to 160 x 120.
    EXPECT_EQ(w->WorkCopy->Size(), TSize(160, 120));
    s.ZoomShift = -2;
    s.ViewFlag = 0;
    auto* tiny = dynamic_cast<TPicMdiChild*>(Client().OpenViewWindow(Gradient(3, 3), &s, "t"));
    ASSERT_TRUE(tiny);
    testkit::pump();
    // 3 x 3 can be halved once, to 1 x 1, but not twice. No half-finished copy is kept then.
    EXPECT_FALSE(tiny->WorkCopy);
}

// A stretched view-only window opens with the shown copy that a rebuild of
// its view makes, at each zoom shift, and the picture untouched.
TEST_F(Views, ViewOnlyStretchedShownCopyAfterOpening) {
    for (int zoom : {0, -1, -3}) {
        SCOPED_TRACE("z" + std::to_string(zoom));
        ParamInits s;
        s.ZoomShift = zoom;
        s.ViewFlag = 1;
        auto* w = dynamic_cast<TPicMdiChild*>(Client().OpenViewWindow(Gradient(640, 480), &s, "v"));
        ASSERT_TRUE(w);
        testkit::pump();
        // Built anew as a reference, because the window owns the picture it was given and might
        // have changed it.
        const std::unique_ptr<TDib> original(Gradient(640, 480));
        EXPECT_EQ(Pixels(*w->Dib), Pixels(*original));
        ASSERT_TRUE(w->WorkCopy);
        // Taken from the window and not from a table: what matters is that the copy fits its level
        // and that a rebuild at the same size comes to the same level and bytes.
        const int level = w->WorkLevel;
        const auto shown = Pixels(*w->WorkCopy);
        EXPECT_EQ(shown, HalvedPixels(*w->Dib, level));
        w->View->EvCommand(CM_VIEW_REBUILD, nullptr, 0);
        EXPECT_EQ(w->WorkLevel, level);
        ASSERT_TRUE(w->WorkCopy);
        EXPECT_EQ(Pixels(*w->WorkCopy), shown);
        w->ShutDownWindow();
        testkit::pump();
    }
}

TEST(WindowName, FromTheCaption) {
    // The name starts after the colon and the blank behind it. Without a colon the whole caption
    // is the name; with nothing after the colon the name is empty.
    EXPECT_EQ(NameFromCaption("3.Bild: /p/a.bmp"), "/p/a.bmp");
    EXPECT_EQ(NameFromCaption("kein Doppelpunkt"), "kein Doppelpunkt");
    EXPECT_EQ(NameFromCaption("3.Bild:"), "");
}

}  // namespace

namespace {

TEST_F(Views, RangeWindow) {
    TBildDialog* p = Open(Gradient(40, 30), 0, 0, 1);
    // Bits 2 and 4, two components at once. The range window works on one, and its own parameters
    // get the lower bit, 2.
    Window->Params.ComponentMask = 6;
    const int number = Window->Params.OwnEntry->Number;
    p->EvCommand(1004, p->Buttons[TBildDialog::BtnRange]->GetHandle(), BN_CLICKED);
    testkit::pump();
    auto* frame = dynamic_cast<TRelateKind*>(p->RangeWindow);
    ASSERT_TRUE(frame);
    EXPECT_EQ(Caption(frame), "Begrenzungen zu " + std::to_string(number));
    p->EvCommand(CM_OPEN_RANGE_LIMITS, nullptr, 0);  // a second request: the same window
    EXPECT_EQ(p->RangeWindow, frame);
    auto* relate = dynamic_cast<TRelate*>(frame->GetClientWindow());
    ASSERT_TRUE(relate);
    EXPECT_EQ(relate->Low, 0);
    EXPECT_EQ(relate->High, 255);
    EXPECT_EQ(relate->OwnParams.ComponentMask, 2);
    // The record holds the addresses of the range window's fields, not copies. Jobs see the
    // current bounds through them and can set them, which is why the addresses must go back to
    // null when that window closes.
    ASSERT_EQ(p->Record->RangeLowPtr, &relate->Low);
    EXPECT_EQ(p->Record->RangeHighPtr, &relate->High);
    EXPECT_EQ(p->Record->RangeMaskPtr, &relate->OwnParams.ComponentMask);
    EXPECT_EQ(p->Record->RangeSystemPtr, &relate->RangeSystem);
    // A job sets the bounds through the record and tells the frame.
    *p->Record->RangeLowPtr = 10;
    *p->Record->RangeHighPtr = 100;
    // Writing through the pointers changes the numbers but not what is shown; this command makes
    // the frame refresh the fields, whose texts end in a blank.
    frame->EvCommand(CM_RANGE_SET, nullptr, 0);
    char text[16] = {};
    relate->LowField->GetText(text, sizeof text);
    EXPECT_STREQ(text, "10 ");
    relate->HighField->GetText(text, sizeof text);
    EXPECT_STREQ(text, "100 ");
    // Abbruch closes the whole window; the panel hears it once.
    relate->EvCommand(IDCANCEL, relate->GetDlgItem(IDCANCEL), BN_CLICKED);
    testkit::pump();
    EXPECT_FALSE(TWindow::IsAlive(frame));
    EXPECT_EQ(p->RangeWindow, nullptr);
    EXPECT_EQ(p->Record->RangeLowPtr, nullptr);
    // The next press opens a new one; the panel closing first takes it along.
    p->EvCommand(1004, p->Buttons[TBildDialog::BtnRange]->GetHandle(), BN_CLICKED);
    ASSERT_TRUE(p->RangeWindow);
    // Kept apart, since the panel and its RangeWindow member are gone after CloseWindow.
    TWindow* second = p->RangeWindow;
    CloseWindow();
    EXPECT_FALSE(TWindow::IsAlive(second));
}

}  // namespace

namespace {

// An editing window with its range window open.
class Range : public Views {
protected:
    TRelate* OpenRange(int componentMask = 7) {
        TBildDialog* p = Open(Gradient(40, 30), 0, 0, 1);
        Window->Params.ComponentMask = componentMask;
        p->EvCommand(CM_OPEN_RANGE_LIMITS, nullptr, 0);
        testkit::pump();
        Frame = dynamic_cast<TRelateKind*>(p->RangeWindow);
        EXPECT_TRUE(Frame);
        // Null when the frame didn't open, so a test has to check the result before using it.
        return Frame ? dynamic_cast<TRelate*>(Frame->GetClientWindow()) : nullptr;
    }
    // A child's place in the dialog's coordinates.
    static TRect InDialog(const TWindow& child, const TWindow& dialog) {
        // Both rectangles are in screen coordinates, so taking away the dialog's corner gives a
        // place that doesn't depend on where the window stands.
        const TRect c = child.GetWindowRect(), d = dialog.GetWindowRect();
        return c.OffsetBy(-d.left, -d.top);
    }
    // The sliders to lo and hi, as the user's drag reports them.
    static void Drag(TRelate* r, int lo, int hi) {
        // Setting a slider's position from code sends the dialog no message, so the scroll call
        // follows by hand. Low goes first, and the dialog briefly holds the new low with the old
        // high.
        r->LowSlider->SetPosition(lo);
        r->EvHScroll(TB_THUMBTRACK, static_cast<uint>(lo), r->LowSlider->GetHandle());
        r->HighSlider->SetPosition(hi);
        r->EvHScroll(TB_THUMBTRACK, static_cast<uint>(hi), r->HighSlider->GetHandle());
    }
    static std::string Text(TStatic* field) {
        char text[16] = {};
        field->GetText(text, sizeof text);
        return text;
    }
    static int RangeMax(THSlider* s) {
        // Both start at -1, which is no valid limit, so that a range that wasn't filled in shows
        // up.
        int min = -1, max = -1;
        s->GetRange(min, max);
        EXPECT_EQ(min, 0);
        return max;
    }
    TRelateKind* Frame = nullptr;
};

// The scale shows the strip of the chosen component over the bars and
// follows the component and the colour system.
TEST_F(Range, ScaleShowsTheChosenComponent) {
    TRelate* r = OpenRange(6);
    ASSERT_TRUE(r && r->Scale && r->Scale->Picture && r->RangeSystem);
    // The scale has the size of the bars' rectangle and stands 50 pixels above it.
    EXPECT_EQ(InDialog(*r->Scale, *r), r->BarRect.OffsetBy(0, -50));
    std::unique_ptr<TDib> strip(r->RangeSystem->ScaleDib(2));
    EXPECT_EQ(Pixels(*r->Scale->Picture), Pixels(*strip));
    // Stretched over the whole client area: the strip's first and last
    // columns at the left and right edge, its top row at the top.
    testkit::pump();
    const TRect c = r->Scale->GetClientRect();
    auto pixel = [&](int column, int row) {
        const BYTE* p = strip->GetRow(row) + 3 * column;
        // The picture stores blue, green, red, while RGB takes red first.
        return RGB(p[2], p[1], p[0]);
    };
    // The picture's last row is the top one on the screen, so the upper left screen pixel is
    // column 0 of row Height() - 1 and the lower right one is the last column of row 0.
    EXPECT_EQ(testkit::shown_pixel(r->Scale->GetHandle(), 0, 0), pixel(0, strip->Height() - 1));
    EXPECT_EQ(testkit::shown_pixel(r->Scale->GetHandle(), c.right - 1, c.bottom - 1), pixel(strip->Width() - 1, 0));
    // A click only tells what the scale is for.
    Prompts.answer(IDOK);
    testkit::click(r->Scale->GetHandle(), 5, 3);
    testkit::pump();
    ASSERT_EQ(Prompts.count(), 1u);
    EXPECT_EQ(Prompts.last().text, "nur zum Anzeigen");
    EXPECT_EQ(Prompts.last().caption, "Skala");
    // The colour-system dialog stored a new component: a new scale of it.
    const std::vector<BYTE> second = Pixels(*strip);
    r->OwnParams.ComponentMask = 4;
    r->EvCommand(CM_ONLY_COMPONENT2, nullptr, 0);
    ASSERT_TRUE(r->Scale && r->Scale->Picture);
    strip.reset(r->RangeSystem->ScaleDib(4));
    EXPECT_EQ(Pixels(*r->Scale->Picture), Pixels(*strip));
    EXPECT_NE(Pixels(*strip), second);
    EXPECT_EQ(InDialog(*r->Scale, *r), r->BarRect.OffsetBy(0, -50));
    // Another colour system: the new system's strip of the same component.
    const std::vector<BYTE> rgb = Pixels(*strip);
    r->EvCommand(CM_SYSTEM_HSV, nullptr, 0);
    ASSERT_TRUE(r->Scale && r->Scale->Picture && r->RangeSystem);
    strip.reset(r->RangeSystem->ScaleDib(4));
    EXPECT_EQ(Pixels(*r->Scale->Picture), Pixels(*strip));
    EXPECT_NE(Pixels(*strip), rgb);
}

// The green bars under the sliders: one bar for lo < hi, two for a range
// that wraps round, in proportion to the slider range.
TEST_F(Range, BarsShowTheRange) {
    TRelate* r = OpenRange();
    ASSERT_TRUE(r && r->LowBar && r->HighBar);
    const TRect bar = r->BarRect;
    const int w = bar.Width();
    ASSERT_GT(w, 100);
    struct Case {
        int lo, hi;
        bool wraps;
    };
    // A range wraps when low is not below high, so equal bounds wrap too: 100 to 100 runs from 100
    // to the end and from the start to 100.
    const Case cases[] = {{0, 255, false}, {10, 100, false}, {254, 255, false}, {200, 50, true},
                          {255, 0, true},  {100, 100, true}, {0, 0, true},       {1, 0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.lo) + " to " + std::to_string(c.hi));
        Drag(r, c.lo, c.hi);
        EXPECT_EQ(r->Low, c.lo);
        EXPECT_EQ(r->High, c.hi);
        EXPECT_EQ(*Window->Panel->Record->RangeLowPtr, c.lo);
        EXPECT_EQ(*Window->Panel->Record->RangeHighPtr, c.hi);
        EXPECT_EQ(Text(r->LowField), std::to_string(c.lo) + " ");
        EXPECT_EQ(Text(r->HighField), std::to_string(c.hi) + " ");
        // Whole-number division, as the bars' places are rounded down. With a bar rectangle 510
        // wide, 200 to 50 gives 400 and 100: the low bar runs from 400 to the right edge, the high
        // bar from 0 to 100.
        const int xl = w * c.lo / 255, xh = w * c.hi / 255;
        const TRect low = InDialog(*r->LowBar, *r);
        EXPECT_EQ(low.top, bar.top);
        EXPECT_EQ(low.Height(), bar.Height());
        EXPECT_EQ(low.left, bar.left + xl);
        EXPECT_EQ(low.right, c.wraps ? bar.right : bar.left + xh);
        EXPECT_EQ(r->HighBar->IsWindowVisible(), c.wraps);
        if (c.wraps) {
            EXPECT_EQ(InDialog(*r->HighBar, *r), TRect(bar.left, bar.top, bar.left + xh, bar.bottom));
        }
    }
    // In degrees the bars follow the range 0 to 360.
    r->OwnParams.ComponentMask = 1;
    r->EvCommand(CM_SYSTEM_HSV, nullptr, 0);
    Drag(r, 300, 60);
    // Over 360 degrees and the same 510 pixels, 300 gives 425 and 60 gives 85.
    EXPECT_EQ(InDialog(*r->LowBar, *r), TRect(bar.left + w * 300 / 360, bar.top, bar.right, bar.bottom));
    EXPECT_EQ(InDialog(*r->HighBar, *r), TRect(bar.left, bar.top, bar.left + w * 60 / 360, bar.bottom));
    EXPECT_TRUE(r->HighBar->IsWindowVisible());
}

// Hue in degrees: both sliders run to 360 for the first component of the two
// hue systems only; back in a 0-255 system, positions beyond it are reset,
// and the bounds the tools apply are the ones shown.
TEST_F(Range, DegreesForHueOnly) {
    TRelate* r = OpenRange();
    ASSERT_TRUE(r);
    struct Case {
        int system, mask, max;
    };
    const Case cases[] = {{1, 1, 360}, {2, 1, 360}, {0, 1, 255}, {3, 1, 255}, {4, 1, 255},
                          {5, 1, 255}, {1, 2, 255}, {1, 4, 255}, {2, 2, 255}};
    for (const Case& c : cases) {
        SCOPED_TRACE("system " + std::to_string(c.system) + " mask " + std::to_string(c.mask));
        r->OwnParams.ComponentMask = c.mask;
        // The six system commands follow one another in the order of the system numbers, with RGB
        // as 0, so the number is simply added.
        r->EvCommand(static_cast<uint>(CM_SYSTEM_RGB + c.system), nullptr, 0);
        EXPECT_EQ(r->OwnParams.ColourSystem, c.system);
        EXPECT_EQ(r->OwnParams.ComponentMask, c.mask);
        EXPECT_EQ(RangeMax(r->LowSlider), c.max);
        EXPECT_EQ(RangeMax(r->HighSlider), c.max);
        // Each system change brings a new system object; the record must lead to that one and not
        // to the one before.
        EXPECT_EQ(*Window->Panel->Record->RangeSystemPtr, r->SystemDialog->System);
    }
    // From degrees back to 0-255, by a system change or a component change.
    struct Back {
        int lo, hi;
        bool bySystem;
        int lo2, hi2;
    };
    // Bounds dragged in degrees and what is left of them in a 0-255 range. A high bound above 255
    // becomes 255. The low bounds 251, 260 and 300 go back to 0 and are not cut to 255, while 250
    // and lower ones stay. Each bound is judged by itself: 20 to 300 keeps its 20, and 260 to 10
    // keeps its 10.
    const Back backs[] = {{300, 330, true, 0, 255},  {251, 256, true, 0, 255}, {250, 255, true, 250, 255},
                          {20, 300, false, 20, 255}, {260, 10, false, 0, 10},  {0, 360, false, 0, 255}};
    for (const Back& b : backs) {
        SCOPED_TRACE(std::to_string(b.lo) + " to " + std::to_string(b.hi) + (b.bySystem ? " to RGB" : " to saturation"));
        r->OwnParams.ComponentMask = 1;
        r->EvCommand(CM_SYSTEM_HSV, nullptr, 0);
        ASSERT_EQ(RangeMax(r->LowSlider), 360);
        Drag(r, b.lo, b.hi);
        ASSERT_EQ(r->Low, b.lo);
        ASSERT_EQ(r->High, b.hi);
        // Cleared after the drag, so that the flag seen at the end comes from the switch.
        Window->Params.Changed = 0;
        if (b.bySystem) {
            r->EvCommand(CM_SYSTEM_RGB, nullptr, 0);
        } else {
            r->OwnParams.ComponentMask = 2;
            r->EvCommand(CM_ONLY_COMPONENT1, nullptr, 0);
        }
        EXPECT_EQ(RangeMax(r->LowSlider), 255);
        EXPECT_EQ(r->LowSlider->GetPosition(), b.lo2);
        EXPECT_EQ(r->HighSlider->GetPosition(), b.hi2);
        EXPECT_EQ(*Window->Panel->Record->RangeLowPtr, b.lo2);
        EXPECT_EQ(*Window->Panel->Record->RangeHighPtr, b.hi2);
        EXPECT_EQ(Text(r->LowField), std::to_string(b.lo2) + " ");
        EXPECT_EQ(Text(r->HighField), std::to_string(b.hi2) + " ");
        EXPECT_EQ(Window->Params.Changed, 1);
    }
}

TEST_F(Views, CloseAllWithRangeWindows) {
    // Each pass overwrites Window without closing the earlier one, so two editing windows with a
    // range window each are open when all are closed at once.
    for (int i = 0; i < 2; ++i) {
        TBildDialog* p = Open(Gradient(20, 10), 0, 0, 1, 200, 150);
        p->EvCommand(CM_OPEN_RANGE_LIMITS, nullptr, 0);
        ASSERT_TRUE(p->RangeWindow);
    }
    EXPECT_TRUE(Client().CloseChildren());
    testkit::pump();
    EXPECT_TRUE(Numbers().empty());
}

}  // namespace

namespace {

// Records the order in which dialogs are made and deleted, which the panel's pointers alone
// wouldn't show.
std::vector<std::string> SystemLog;

// A colour-system dialog that logs its making and deletion.
class LogSystemDialog : public TSystemDialog {
public:
    explicit LogSystemDialog(TWindow* parent) : TSystemDialog(parent) { SystemLog.push_back("new"); }
    ~LogSystemDialog() override { SystemLog.push_back("delete"); }
};
TSystemDialog* MakeLogSystemDialog(TWindow* parent, ParamInits* params, TWindow** popup, TWindow** panel,
                                   TFarbSystem** system) {
    auto* d = new LogSystemDialog(parent);
    // The parameters and the slots are set before Create, so that they are in place while the
    // window comes up. The system is read from the dialog only afterwards.
    d->Params = params;
    d->PopupSlotPtr = popup;
    d->ColourPanelSlot = panel;
    d->Create();
    *system = d->System;
    return d;
}

// A colour panel that counts CM_PARAMS_CHANGED.
class CountingPanel : public TWindow {
public:
    explicit CountingPanel(TWindow* parent) : TWindow(parent, "Farbwahl") {}
    LRESULT EvCommand(uint id, HWND ctl, uint code) override {
        if (id == CM_PARAMS_CHANGED) ++Changed;
        return TWindow::EvCommand(id, ctl, code);
    }
    int Changed = 0;
};

TEST_F(Views, ColourSystemAndLogicMode) {
    // Replaced before Open, because the panel fetches its dialog through the Kit. TearDown puts
    // the whole Kit back.
    Kit.MakeSystemDialog = &MakeLogSystemDialog;
    TBildDialog* p = Open(Gradient(20, 10), 0, 0, 1);
    auto* colours = new CountingPanel(p);
    colours->Create();
    p->ColourPanel = colours;
    SystemLog.clear();
    Calls.clear();
    p->EvCommand(CM_SYSTEM_HSV, nullptr, 0);
    // The new dialog is made before the old one is deleted. Both exist for a moment, and the
    // panel's pointers must end at the new one, as the checks below show.
    EXPECT_EQ(SystemLog, (std::vector<std::string>{"new", "delete"}));
    EXPECT_EQ(Window->Params.ColourSystem, 1);
    ASSERT_TRUE(p->SystemDialog);
    EXPECT_EQ(p->System, p->SystemDialog->System);
    EXPECT_EQ(colours->Changed, 1);
    EXPECT_EQ(Calls, std::vector<std::string>{"reset"});
    for (int mode = 0; mode < 4; ++mode) {
        p->EvCommand(static_cast<uint>(CM_LOGIC_COPY + mode), nullptr, 0);
        EXPECT_EQ(Window->Params.LogicMode, mode);
    }
    // One notice from the system change and one from each of the four logic modes.
    EXPECT_EQ(colours->Changed, 5);
    p->ColourPanel = nullptr;
}

}  // namespace
