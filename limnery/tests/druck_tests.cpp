// The print page: its picture, layout, tool strip and colour manager.
#include "helpers.h"

#include <QFontMetrics>
#include <QImage>
#include <QWidget>
#include <dirent.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "colourmanager.h"
#include "dialoge/cmids.h"
#include "dialoge/sysdlg.h"
#include "owl/button.h"
#include "owl/checkbox.h"
#include "owl/printer.h"
#include "owl/static.h"
#include "owl/updown.h"
#include "printing.h"
#include "testkit/print_scripts.h"
#include "testkit/window_scripts.h"
#include "win32/window_testing.h"

using namespace limnery;
using namespace limnery_test;

// ---- pure parts --------------------------------------------------------------------------------------

TEST(GammaPasses, ByMaskAndValues) {
    using P = std::vector<std::pair<int, int>>;
    // Field m is a bit mask of components, a0 to a2 their values. The rows fix this rule: equal
    // values of all masked components give one pass with the whole mask, or no pass at 0;
    // differing values give one pass per masked bit in rising order, zeros included. So 7 with 20,
    // 0, 20 gives three passes and does not join bits 1 and 4. Values outside the mask have no
    // say: 3 with 5, 5, 77 is the single pass {3, 5}.
    struct Case {
        int m, a0, a1, a2;
        P passes;
    } cases[] = {
        {7, 0, 0, 0, {}},
        {7, 20, 0, 20, {{1, 20}, {2, 0}, {4, 20}}},
        {3, 5, 5, 77, {{3, 5}}},
        {5, 5, 77, 6, {{1, 5}, {4, 6}}},
        {1, 0, 9, 9, {}},
        {6, 77, 9, 9, {{6, 9}}},
        {7, 4, 4, 4, {{7, 4}}},
        {2, 0, 3, 0, {{2, 3}}},
        {6, 0, 0, 8, {{2, 0}, {4, 8}}},
    };
    // Comparing whole vectors checks the order of the passes as well as their content.
    for (const Case& c : cases)
        EXPECT_EQ(GammaPasses(c.m, c.a0, c.a1, c.a2), c.passes) << c.m << " " << c.a0 << " " << c.a1 << " " << c.a2;
}

// Position is the window's corner less the origin, times zoom / 10: 130 - 100 = 30 and 90 - 50 =
// 40 at zoom 10. The 200 x 150 size scales alike, so zoom 5 gives 15, 20 and a size of 100 x 75.
TEST(PrintPlace, OffsetSizeAndZoom) {
    ParamInits p;
    // With ViewFlag 1 the window gives the size. The 7 x 7 picture size passed below must leave no
    // trace in the results.
    p.ViewFlag = 1, p.PanelFlags = 0, p.EditMode = 0, p.ZoomShift = 0;
    const TPoint origin(100, 50);
    const TRect window(130, 90, 330, 240);  // 200 x 150
    struct Case {
        int zoom;
        TRect place;
    } zooms[] = {{10, {30, 40, 230, 190}}, {5, {15, 20, 115, 95}}, {30, {90, 120, 690, 570}}, {3, {9, 12, 69, 57}}};
    for (const Case& c : zooms) EXPECT_EQ(PrintPlace(window, origin, p, TSize(7, 7), c.zoom), c.place) << c.zoom;
    // Each value truncated on its own: 33 * 7 / 10 = 23, 41 * 7 / 10 = 28 ...
    EXPECT_EQ(PrintPlace(TRect(133, 91, 233, 182), origin, p, TSize(1, 1), 7), TRect(23, 28, 23 + 70, 28 + 63));
    // The strip and a text box above the view.
    for (int mode : {4, 8}) {
        // Modes 4 and 8 push the top edge down by 126 while the bottom stays at 190, so the height
        // falls from 150 to 24. Both the panel flag and the mode are needed for this shift.
        p.PanelFlags = 1, p.EditMode = mode;
        EXPECT_EQ(PrintPlace(window, origin, p, TSize(7, 7), 10), TRect(30, 40 + 126, 230, 190)) << mode;
    }
    // In mode 3 the panel flag takes only 26 off the top: 40 + 26 = 66.
    p.EditMode = 3;
    EXPECT_EQ(PrintPlace(window, origin, p, TSize(7, 7), 10), TRect(30, 66, 230, 190));
    // A zoomed view: the shown picture's pixels, doubled at zoom shift 1.
    p.ViewFlag = 0, p.PanelFlags = 0, p.EditMode = 0;
    // With ViewFlag 0 the size comes from the 40 x 30 picture, whatever the window measures. Each
    // positive shift doubles it, so 2 gives 160; a negative shift counts as 0, so -2 still gives
    // 40.
    for (auto [shift, w] : std::vector<std::pair<int, int>>{{1, 80}, {0, 40}, {-2, 40}, {2, 160}}) {
        p.ZoomShift = shift;
        EXPECT_EQ(PrintPlace(window, origin, p, TSize(40, 30), 10), TRect(30, 40, 30 + w, 40 + w * 3 / 4)) << shift;
    }
    // No area: nothing.
    p.ZoomShift = 0;
    // A picture of width 0 has height but no area, and the place must come out empty instead of as
    // a line.
    EXPECT_TRUE(PrintPlace(window, origin, p, TSize(0, 30), 10).IsEmpty());
    // The window is only 110 high, less than the 126 taken off its top, so the height would turn
    // negative; the result must be empty, not an inverted rectangle.
    p.ViewFlag = 1, p.PanelFlags = 1, p.EditMode = 4;
    EXPECT_TRUE(PrintPlace(TRect(130, 90, 330, 200), origin, p, TSize(7, 7), 10).IsEmpty());
}

// The sheet is scaled by the smaller of the two room ratios, then the page is placed on it. Letter
// in 200 x 374: 200 / 2550 gives a sheet 259 high, the page's left edge at 225 * 200 / 2550 =
// 17.6, so 18, and its width at 164.7, so 165, which puts the right edge at 183.
TEST(PrintPaperLayout, TheWholeSheetShowsWithThePageInItsOwnProportions) {
    // The extent is the printable area, the offset its corner on the sheet, the room the space on
    // screen. A sheet of 0 x 0 stands for one without margins: the extent then serves as the
    // sheet. In the turned row the page height agrees with the rounded width, 164 * 2100 / 2700 =
    // 127.6, so 128, where scaling 2100 directly would give 127.
    struct Case {
        TSize extent, sheet;
        TPoint offset;
        TSize room;
        TRect sheetShown, page;
    } cases[] = {
        // No margins: the page is the sheet.
        {{3000, 2000}, {3000, 2000}, {0, 0}, {400, 200}, {0, 0, 300, 200}, {0, 0, 300, 200}},
        {{3000, 2000}, {3000, 2000}, {0, 0}, {400, 400}, {0, 0, 400, 267}, {0, 0, 400, 267}},
        {{2000, 3000}, {2000, 3000}, {0, 0}, {400, 400}, {0, 0, 267, 400}, {0, 0, 267, 400}},
        {{2480, 3508}, {0, 0}, {0, 0}, {200, 250}, {0, 0, 177, 250}, {0, 0, 177, 250}},
        // US Letter with 0.75 inch left and right, 1 inch top and bottom at
        // 300 dpi: a page of 7 x 9 inch on a sheet of 8.5 x 11.
        {{2100, 2700}, {2550, 3300}, {225, 300}, {200, 374}, {0, 0, 200, 259}, {18, 24, 183, 236}},
        // Turned: 9 x 7 inch on 11 x 8.5.
        {{2700, 2100}, {3300, 2550}, {300, 225}, {200, 374}, {0, 0, 200, 155}, {18, 14, 182, 142}},
        // Four margins that differ, the room higher than wide.
        {{2155, 2983}, {2480, 3508}, {150, 225}, {300, 800}, {0, 0, 300, 424}, {18, 27, 279, 388}},
    };
    for (const Case& c : cases) {
        const PaperLayout l = PrintPaperLayout(c.extent, c.sheet, c.offset, c.room);
        const std::string what = std::to_string(c.extent.cx) + "x" + std::to_string(c.extent.cy) + " in " +
                                 std::to_string(c.room.cx) + "x" + std::to_string(c.room.cy);
        EXPECT_EQ(l.Sheet, c.sheetShown) << what;
        EXPECT_EQ(l.Page, c.page) << what;
        // Rounding up must not carry the sheet out of the room, nor, in the check after this one,
        // the page off the sheet.
        EXPECT_TRUE(TRect(TPoint(0, 0), c.room).Contains(l.Sheet)) << what;
        EXPECT_TRUE(l.Sheet.Contains(l.Page)) << what;
        // The page's proportions are the printable area's, to the pixel.
        EXPECT_LE(std::abs(l.Page.Height() * c.extent.cx - l.Page.Width() * c.extent.cy), c.extent.cx) << what;
    }
    // A printable area without width has no proportions to keep, so the page must be empty.
    EXPECT_TRUE(PrintPaperLayout(TSize(0, 10), TSize(10, 10), TPoint(0, 0), TSize(100, 100)).Page.IsEmpty());
}

namespace {

// Each test gets its own empty folder and a Set whose values are those spelled out as bytes in
// kSettings; a change to one needs the same change in the other.
class OptWriter : public ::testing::Test {
protected:
    testkit::TempFolder Tmp;
    SDruckSet Set;
    std::string Path() { return Tmp.file("Limnery.opt"); }
    // Reads in binary mode so that zero bytes and line ends arrive unchanged. A file that does not
    // open gives an empty string.
    std::string Bytes(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Counts the folder's entries to show whether a write left a second file beside the real one.
    // Names that begin with a dot, among them "." and "..", are not counted.
    int Files() {
        int n = 0;
        if (DIR* d = opendir(Tmp.path().c_str())) {
            while (dirent* e = readdir(d))
                if (e->d_name[0] != '.') ++n;
            closedir(d);
        }
        return n;
    }
    void SetUp() override {
        Set.ColourManaged = 1;
        // Each number here differs from its neighbours in the written block, so a value stored in
        // the place next to its own shows up.
        Set.Settings.ColourSystem = 1;
        Set.Settings.ComponentMask = 5;
        Set.Value[0] = 25, Set.Value[1] = 0, Set.Value[2] = 10;
    }
};

// Six little-endian 32-bit integers; 0x19 is 25 and 0x0A is 10, the values from SetUp. The
// explicit length of 24 is needed because a string built from the literal alone would end at the
// first zero byte.
const std::string kSettings = std::string("\x01\0\0\0\x05\0\0\0\x01\0\0\0\x19\0\0\0\0\0\0\0\x0A\0\0\0", 24);

}  // namespace

// The settings block occupies bytes 12 to 35. The four stages try a missing file, one that ends
// exactly where the block starts, one that reaches past it, and one too short to reach it.
TEST_F(OptWriter, OverAnExistingFileOnly) {
    // Starts as true so that the later check for false proves that the writer itself set it.
    bool atEnd = true;
    EXPECT_FALSE(WriteLimneryOpt(Path(), Set, atEnd));
    // A failed write must not create the file either.
    EXPECT_EQ(Files(), 0);

    Tmp.write("Limnery.opt", std::string(12, '\0'));
    EXPECT_TRUE(WriteLimneryOpt(Path(), Set, atEnd));
    EXPECT_FALSE(atEnd);
    EXPECT_EQ(Bytes(Path()), std::string(12, '\0') + kSettings);

    // Forty bytes that all differ, 0xA0 to 0xC7, so a shift by even one byte would show. The first
    // 12 and the last 4 must survive around the 24 that are replaced.
    std::string forty;
    for (int i = 0; i < 40; ++i) forty += static_cast<char>(0xA0 + i);
    Tmp.write("Limnery.opt", forty);
    EXPECT_TRUE(WriteLimneryOpt(Path(), Set, atEnd));
    EXPECT_EQ(Bytes(Path()), forty.substr(0, 12) + kSettings + forty.substr(36));

    ::chmod(Path().c_str(), 0640);
    // Eight bytes leave a gap of four before the block, which the writer must fill with zeros so
    // that the block still starts at 12.
    Tmp.write("Limnery.opt", std::string("\x07\0\0\0\x08\0\0\0", 8));
    EXPECT_TRUE(WriteLimneryOpt(Path(), Set, atEnd));
    EXPECT_EQ(Bytes(Path()), std::string("\x07\0\0\0\x08\0\0\0\0\0\0\0", 12) + kSettings);
    // A single entry shows that no helper file stays behind; the mode check below shows that the
    // permissions set before the write outlive it.
    EXPECT_EQ(Files(), 1);
    struct stat st {};
    ASSERT_EQ(::stat(Path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST_F(OptWriter, AFileThatCannotBeWrittenStaysAsItWas) {
    // A folder in the file's place opens for neither.
    ASSERT_EQ(::mkdir(Path().c_str(), 0755), 0);
    bool atEnd = false;
    // A folder refuses to be opened for writing whoever runs the tests, which removing write
    // permission from a file would not ensure for root.
    EXPECT_FALSE(WriteLimneryOpt(Path(), Set, atEnd));
    struct stat st {};
    ASSERT_EQ(::stat(Path().c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // The one entry is the folder itself, so the failed write left nothing beside it.
    EXPECT_EQ(Files(), 1);
}

// ---- the print page in the program -------------------------------------------------------------------

namespace {

// A picture of one colour.
TDib* Uniform(int w, int h, COLORREF c) {
    auto* dib = new TDib(w, h, 24);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Pixels of a 24-bit picture are three bytes in the order blue, green, red, the
            // reverse of the COLORREF macros' argument order.
            BYTE* p = dib->GetRow(y) + 3 * x;
            p[0] = GetBValue(c), p[1] = GetGValue(c), p[2] = GetRValue(c);
        }
    return dib;
}

// Runs the whole program against a fake printer, which keeps each printed page in Device.Pages,
// and against print dialogs with prepared answers. The pages pile up during a test, so checks look
// at the last one or compare counts.
class PrintPage : public Program {
protected:
    // 96 dpi: one page unit is one device pixel.
    TFakePrintDevice Device{TSize(1200, 1600), 96, 96};
    // An answer has to be queued with ok() or cancel() before the print command that will ask for
    // it.
    testkit::ScriptedPrintDialogs Dialogs;
    void SetUp() override { Start(); }
    // Asks the way a menu does, by sending an enabler through the main window, so the active child
    // has its say. When no enabler handles the command, the result depends on whether a handler
    // for it was seen on the way.
    bool Enabled(uint id) {
        TCommandEnabler ce(id);
        App->GetMainWindow()->RouteCommandEnable(ce);
        return ce.GetHandled() ? ce.IsEnabled() : ce.CommandSeen();
    }
    // Opens a one-coloured picture and puts its window at a known place, 40 pixels larger than the
    // picture each way. The messages are pumped after the opening and again after the move, so
    // that callers measure the final position.
    TMDIChild* View(COLORREF colour, int x, int y, int w, int h) {
        TWindow* client = Client().OpenViewWindow(Uniform(w, h, colour), nullptr, "v");
        testkit::pump();
        auto* child = dynamic_cast<TMDIChild*>(client->GetParentO());
        // When the view's parent is not itself the MDI child, the child just opened is found as
        // the active one.
        if (!child) child = Client().GetActiveMDIChild();
        child->MoveWindow(x, y, w + 40, h + 40, true);
        testkit::pump();
        return child;
    }
    // Sends command 93 and then looks for the page among the MDI children, as the command hands
    // back no window. The result is null when no page is open, hence the assertions in the
    // callers.
    TDruckChild* OpenPage() {
        Client().EvCommand(93, nullptr, 0);
        testkit::pump();
        for (TMDIChild* c : Client().GetMDIChildren())
            if (auto* page = dynamic_cast<TDruckChild*>(c)) return page;
        return nullptr;
    }
    // The tool strip is the page's client window. The page must not be null; a client window of
    // another type gives null.
    TDruckDialog* Strip(TDruckChild* page) { return dynamic_cast<TDruckDialog*>(page->GetClientWindow()); }
    // The place of a picture window's picture on a page at zoom z.
    TRect Expected(TMDIChild* child, int zoom = 10) {
        // Walks the client's list to the entry of this window, since the entry holds the view
        // parameters and the picture that PrintPlace needs. The check does not stop the test, so
        // the child must be a picture window on the list.
        SWindowEntry* e = Client().WindowList;
        while (e && e->Window != child) e = e->Next;
        EXPECT_TRUE(e);
        return PrintPlace(child->GetClientWindow()->GetWindowRect(), Client().GetWindowRect().TopLeft(), *e->Params,
                          e->Dib->Size(), zoom);
    }
    // Takes y from the top, while the rows are stored from the bottom up: on a page 1600 high, y =
    // 0 reads row 1599.
    static COLORREF At(const TDib& page, int x, int y) {
        const BYTE* p = page.GetRow(page.Height() - 1 - y) + 3 * x;
        return RGB(p[2], p[1], p[0]);
    }
};

}  // namespace

// Command 93 is open only while there is a picture and no print page yet: off at the start, on
// after the first picture, off while the page exists and on again once it has closed.
TEST_F(PrintPage, OpensOnceAndTellsTheClient) {
    EXPECT_FALSE(Enabled(93));
    View(RGB(255, 0, 0), 10, 10, 60, 40);
    EXPECT_TRUE(Enabled(93));
    TDruckChild* page = OpenPage();
    ASSERT_TRUE(page);
    char caption[64] = {};
    page->GetWindowText(caption, sizeof caption);
    EXPECT_STREQ(caption, "Druckseite");
    TDruckDialog* strip = Strip(page);
    ASSERT_TRUE(strip && strip->Layout);
    // The client holds a pointer to the preview owned by this page's layout, so closing the page
    // has to clear it, as checked at the end.
    EXPECT_EQ(Client().PrintPagePreview, strip->Layout->PreviewPage);
    EXPECT_FALSE(Enabled(93));
    ASSERT_EQ(Client().GetActiveMDIChild(), page);
    EXPECT_FALSE(Enabled(24340));
    EXPECT_EQ(strip->Zoom, 10);
    // The layout window under the 26-pixel band, the page inside it.
    const TRect band = strip->GetClientRect();
    const TRect layout = strip->Layout->GetWindowRect();
    // Window rectangles are in screen coordinates; the corner must be converted before it can be
    // compared with the band's height.
    TPoint topLeft = layout.TopLeft();
    strip->ScreenToClient(topLeft);
    EXPECT_EQ(topLeft, TPoint(0, 26));
    EXPECT_EQ(layout.Size(), TSize(band.Width(), band.Height() - 26));
    // The page's client area is the printable area on the sheet, which
    // shows whole, touching the room's right or bottom edge; wider or higher,
    // it still does.
    for (TSize size : {TSize(0, 0), TSize(600, 300), TSize(250, 700)}) {
        // The first size, 0 x 0, means no move, so the page is also measured as it opened. The
        // wide and the high size make a different edge of the room limit the sheet.
        if (size.cx) page->MoveWindow(0, 0, size.cx, size.cy, true);
        testkit::pump();
        TRect r;
        ASSERT_TRUE(strip->Layout->GetLayoutRect(*strip->Layout->PreviewPage, r));
        const TRect room = strip->Layout->GetClientRect();
        const PaperLayout paper = strip->Layout->Paper();
        EXPECT_TRUE(room.Contains(paper.Sheet)) << size.cx << "x" << size.cy;
        EXPECT_TRUE(paper.Sheet.right == room.right || paper.Sheet.bottom == room.bottom) << size.cx << "x" << size.cy;
        // The layout rectangle is the preview's outer frame, one pixel larger on each side, which
        // leaves exactly the printable area as its client area.
        EXPECT_EQ(r, paper.Page.InflatedBy(1, 1)) << size.cx << "x" << size.cy;
    }
    // A cancelled print leaves the counter as it was.
    Dialogs.cancel();
    // Cancelling must also bring the counter back to 0 and start no document on the device.
    page->EvCommand(24337, nullptr, 0);
    EXPECT_EQ(App->PrintingCount, 0);
    EXPECT_EQ(Device.Documents, 0);
    page->CloseWindow();
    testkit::pump();
    EXPECT_EQ(Client().PrintPagePreview, nullptr);
    EXPECT_TRUE(Enabled(93));
}

// The pictures overlap by 40 x 40: red spans 120 from x = 10, blue starts at 90; red spans 80 from
// y = 20, blue starts at 60. Blue was opened later and so has the higher number.
TEST_F(PrintPage, PrintsThePicturesAtTheirPlacesHigherNumbersOnTop) {
    TMDIChild* red = View(RGB(255, 0, 0), 10, 20, 120, 80);
    TMDIChild* blue = View(RGB(0, 0, 255), 90, 60, 100, 70);
    TDruckChild* page = OpenPage();
    ASSERT_TRUE(page);
    for (int zoom : {10, 5}) {
        // Set directly, without the up-down control; printing has to read the zoom at the time of
        // the command.
        Strip(page)->Zoom = zoom;
        Dialogs.ok();
        page->EvCommand(24337, nullptr, 0);
        ASSERT_EQ(Device.Pages.size(), zoom == 10 ? 1u : 2u);
        const TDib& out = *Device.Pages.back();
        const TRect r = Expected(red, zoom), b = Expected(blue, zoom);
        ASSERT_FALSE(r.IsEmpty());
        // 120 pixels at zoom 10 and 60 at zoom 5.
        EXPECT_EQ(r.Width(), 120 * zoom / 10);
        EXPECT_EQ(At(out, r.left + 2, r.top + 2), RGB(255, 0, 0)) << zoom;
        // Red's lower right corner lies under blue at both zooms, so the expected colour is blue
        // in either branch.
        EXPECT_EQ(At(out, r.right - 3, r.bottom - 3), zoom == 10 ? RGB(0, 0, 255) : At(out, b.left + 2, b.top + 2));
        EXPECT_EQ(At(out, b.left + 2, b.top + 2), RGB(0, 0, 255)) << zoom;
        // Just outside blue's lower right corner nothing is drawn, so the paper must still be
        // white there.
        EXPECT_EQ(At(out, b.right + 3, b.bottom + 3), RGB(255, 255, 255)) << zoom;
        EXPECT_EQ(At(out, r.left + 2, r.bottom - 3), RGB(255, 0, 0)) << zoom;
    }
    EXPECT_EQ(App->PrintingCount, 0);
}

namespace {
// The box of the pixels that `mark` picks, in fractions of the picture.
struct Box {
    // Fractions from 0 to 1 let a small preview be compared with a full-sized page. The flag any
    // tells a picture without marked pixels from a real box.
    double left = 0, top = 0, right = 0, bottom = 0;
    bool any = false;
};
// The reader pixel(x, y) hides how the picture is stored. The right and bottom edges are
// exclusive: columns 1 and 2 marked in a picture 4 wide give 0.25 to 0.75.
template <class Pixel>
Box MarkBox(int w, int h, Pixel pixel, bool (*mark)(COLORREF)) {
    Box b;
    // The limits start inside out, so the first marked pixel sets all four.
    int l = w, t = h, r = 0, bo = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (mark(pixel(x, y))) l = std::min(l, x), t = std::min(t, y), r = std::max(r, x + 1), bo = std::max(bo, y + 1);
    // A marked pixel makes r at least 1, so 0 can only mean that none was found.
    if (r == 0) return b;
    b.any = true;
    b.left = double(l) / w, b.top = double(t) / h, b.right = double(r) / w, b.bottom = double(bo) / h;
    return b;
}
Box MarkBox(const QImage& img, bool (*mark)(COLORREF)) {
    return MarkBox(img.width(), img.height(), [&](int x, int y) {
        const QRgb p = img.pixel(x, y);
        return RGB(qRed(p), qGreen(p), qBlue(p));
    }, mark);
}
// Turns the row order round as At does, so both overloads measure from the top and their boxes can
// be compared.
Box MarkBox(const TDib& page, bool (*mark)(COLORREF)) {
    return MarkBox(page.Width(), page.Height(), [&](int x, int y) {
        const BYTE* p = page.GetRow(page.Height() - 1 - y) + 3 * x;
        return RGB(p[2], p[1], p[0]);
    }, mark);
}
// The picture's blue of 160 over red 0 passes; white paper and grey margins, with equal red and
// blue, do not. Pixels blended with white at the edge count as long as blue leads by more than 60.
bool Bluish(COLORREF c) { return GetBValue(c) > GetRValue(c) + 60; }
// Allows 2 percent of the width or height per edge, for rounding in the smaller preview: 6 pixels
// on one 300 wide. ASSERT_TRUE leaves only this function, so the calling test goes on.
void ExpectSameBox(const Box& a, const Box& b, const std::string& what) {
    ASSERT_TRUE(a.any && b.any) << what;
    EXPECT_NEAR(a.left, b.left, 0.02) << what;
    EXPECT_NEAR(a.top, b.top, 0.02) << what;
    EXPECT_NEAR(a.right, b.right, 0.02) << what;
    EXPECT_NEAR(a.bottom, b.bottom, 0.02) << what;
}
}  // namespace

// The preview is the sheet, its margins shaded, and on it the printable
// area in its own proportions (turned with the sheet in landscape), with
// the picture where the paper has it.
TEST_F(PrintPage, ThePreviewShowsTheSheetItsMarginsAndThePictureAsOnPaper) {
    View(RGB(0, 0, 160), 30, 20, 240, 160);
    // 96 dpi: one page unit is one device pixel.
    struct Case {
        // Sizes and offset are given for the upright sheet in the turned rows too; the program has
        // to do the turning.
        const char* what;
        TSize page, sheet;
        TPoint offset;
        short orientation;
    } cases[] = {
        // US Letter, 0.75 inch left and right, 1 inch top and bottom.
        {"Letter", {672, 864}, {816, 1056}, {72, 96}, DMORIENT_PORTRAIT},
        {"Letter turned", {672, 864}, {816, 1056}, {72, 96}, DMORIENT_LANDSCAPE},
        // A4 with four margins that differ: 40, 60, 54 and 113.
        {"A4", {700, 950}, {794, 1123}, {40, 60}, DMORIENT_PORTRAIT},
        {"A4 turned", {700, 950}, {794, 1123}, {40, 60}, DMORIENT_LANDSCAPE},
    };
    for (const Case& c : cases) {
        // Set before the page is opened, so that each round's new page is laid out with this
        // device and orientation.
        Device.Info.PageSize = c.page, Device.Info.PaperSize = c.sheet, Device.Info.Offset = c.offset;
        // Must come before the next line, which needs the printer object to reach its setup.
        App->EnsurePrinter();
        App->Printer->GetSetup().GetDevMode()->dmOrientation = c.orientation;
        const bool turned = c.orientation == DMORIENT_LANDSCAPE;
        // What remains of the sheet: for A4, 794 - 700 - 40 = 54 on the right and 1123 - 950 - 60
        // = 113 at the bottom.
        const int right = c.sheet.cx - c.page.cx - c.offset.x, bottom = c.sheet.cy - c.page.cy - c.offset.y;
        // Each margin on its edge of the paper: turned, the bottom one is on the left.
        const TSize extent = turned ? TSize(c.page.cy, c.page.cx) : c.page;
        const TSize sheet = turned ? TSize(c.sheet.cy, c.sheet.cx) : c.sheet;
        // A quarter turn moves bottom to left, left to top, top to right and right to bottom. A4
        // turned has 113, 40, 60 and 54 in RECT order, and 113 + 950 + 60 gives the turned width
        // of 1123 again.
        const RECT margins = turned ? RECT{bottom, c.offset.x, c.offset.y, right}
                                    : RECT{c.offset.x, c.offset.y, right, bottom};
        TDruckChild* page = OpenPage();
        ASSERT_TRUE(page) << c.what;
        // A fixed size, so the upright and the turned sheet are fitted into the same room.
        page->MoveWindow(0, 0, 420, 560, true);
        testkit::pump();
        TDruckLayout* layout = Strip(page)->Layout;
        ASSERT_EQ(*layout->PrintExtent, extent) << c.what;
        const PaperLayout paper = layout->Paper();
        // The preview page's client area is the printable area on the sheet.
        TRect shown = layout->PreviewPage->GetClientRect();
        TPoint at(0, 0);
        // The client area's corner goes through screen coordinates to become a point in the layout
        // window, where Paper() measures.
        layout->PreviewPage->ClientToScreen(at);
        layout->ScreenToClient(at);
        EXPECT_EQ(shown.Size(), paper.Page.Size()) << c.what;
        EXPECT_EQ(at, paper.Page.TopLeft()) << c.what;
        EXPECT_LE(std::abs(paper.Page.Height() * extent.cx - paper.Page.Width() * extent.cy), extent.cx) << c.what;
        // The scale is taken from the width alone; height and margins must then agree to within
        // one pixel, which proves that both directions use the same scale.
        const double scale = double(paper.Sheet.Width()) / sheet.cx;
        EXPECT_NEAR(paper.Sheet.Height(), sheet.cy * scale, 1) << c.what;
        EXPECT_NEAR(paper.Page.left - paper.Sheet.left, margins.left * scale, 1) << c.what;
        EXPECT_NEAR(paper.Page.top - paper.Sheet.top, margins.top * scale, 1) << c.what;
        EXPECT_NEAR(paper.Sheet.right - paper.Page.right, margins.right * scale, 1) << c.what;
        EXPECT_NEAR(paper.Sheet.bottom - paper.Page.bottom, margins.bottom * scale, 1) << c.what;
        // The margins show, shaded, around the page.
        const QImage screen = win32::testing::window_image(layout->GetHandle());
        const int midY = (paper.Page.top + paper.Page.bottom) / 2;
        // Both points lie two pixels in from the sheet's first and last columns, as right is
        // exclusive. At half the page's height they fall in the left and right margins.
        for (int x : {paper.Sheet.left + 2, paper.Sheet.right - 3})
            EXPECT_EQ(screen.pixel(x, midY), qRgb(224, 224, 224)) << c.what << " at " << x;
        // The picture lands where the paper has it.
        Dialogs.ok();
        page->EvCommand(24337, nullptr, 0);
        ASSERT_FALSE(Device.Pages.empty()) << c.what;
        ASSERT_EQ(Device.Pages.back()->Size(), extent) << c.what;
        ExpectSameBox(MarkBox(win32::testing::window_image(layout->PreviewPage->GetHandle()), Bluish),
                      MarkBox(*Device.Pages.back(), Bluish), c.what);
        // Command 93 opens no second page, so this one must go before the next round can get its
        // own.
        page->CloseWindow();
        testkit::pump();
    }
}

// The new zoom is position plus delta, held between 1 and 30: 10 - 50 = -40 becomes 1, and 10 + 90
// = 100 becomes 30.
TEST_F(PrintPage, ZoomStaysInsideItsRange) {
    View(RGB(255, 0, 0), 10, 10, 60, 40);
    TDruckDialog* strip = Strip(OpenPage());
    ASSERT_TRUE(strip);
    struct Case {
        int pos, delta, zoom;
    } cases[] = {{10, 1, 11}, {30, 1, 30}, {1, -1, 1}, {10, -50, 1}, {10, 90, 30}, {29, 1, 30}};
    for (const Case& c : cases) {
        TNmUpDown n{};
        n.iPos = c.pos, n.iDelta = c.delta;
        // For an up-down control's change notice, false lets the change go ahead.
        EXPECT_FALSE(strip->ZoomChange(n));
        EXPECT_EQ(strip->Zoom, c.zoom) << c.pos << " " << c.delta;
    }
}

// The rows stand on both sides of the limits: x = 22 still shows the up-down control and 23 does
// not, 119 still shows the manager button and 120 does not. At y = 1 and y = 25, near the band's
// edges, nothing shows.
TEST_F(PrintPage, HoverShowsOneControlAtATime) {
    View(RGB(255, 0, 0), 10, 10, 60, 40);
    TDruckDialog* strip = Strip(OpenPage());
    ASSERT_TRUE(strip);
    enum Shown { None, UpDown, Manager, Help };
    struct Case {
        int x, y;
        Shown shown;
    } cases[] = {{10, 10, UpDown}, {22, 10, UpDown}, {23, 10, None}, {70, 10, Manager}, {119, 10, Manager},
                 {120, 10, None},  {130, 10, None},  {150, 10, Help}, {10, 1, None},     {10, 25, None}};
    for (const Case& c : cases) {
        TPoint p(c.x, c.y);
        // The handler is called directly, without a real mouse. Each row starts from what the last
        // one left visible, so hiding is tested along with showing.
        strip->EvMouseMove(0, p);
        EXPECT_EQ(strip->ZoomUpDown->IsWindowVisible(), c.shown == UpDown) << c.x << "," << c.y;
        EXPECT_EQ(strip->ManagerButton->IsWindowVisible(), c.shown == Manager) << c.x << "," << c.y;
        EXPECT_EQ(strip->HelpButton->IsWindowVisible(), c.shown == Help) << c.x << "," << c.y;
    }
    // From a button straight into a gap: the button must hide and HoverButton must be cleared, or
    // it would still name a control no longer shown.
    TPoint on(70, 10), off(130, 10);
    strip->EvMouseMove(0, on);
    ASSERT_TRUE(strip->ManagerButton->IsWindowVisible());
    strip->EvMouseMove(0, off);
    EXPECT_FALSE(strip->ManagerButton->IsWindowVisible());
    EXPECT_EQ(strip->HoverButton, nullptr);
}

namespace {
// Adds one picture of a known colour and an open print page. The colour 200, 100, 50 has three
// different components, none at 0 or 255, so a correction can show in each.
class ColourManager : public PrintPage {
protected:
    TDruckChild* Page = nullptr;
    TDruckDialog* StripWindow = nullptr;
    void SetUp() override {
        // Has to come first: it starts the program that the next lines open windows in.
        PrintPage::SetUp();
        View(RGB(200, 100, 50), 10, 10, 60, 40);
        Page = OpenPage();
        ASSERT_TRUE(Page);
        StripWindow = Strip(Page);
    }
    void PressManager() {
        // The button's handle marks the command as a click on the strip. The same number 15 with a
        // null handle comes from the menu and must not open the manager.
        StripWindow->EvCommand(15, StripWindow->ManagerButton->GetHandle(), BN_CLICKED);
        testkit::pump();
    }
    // Null as long as there is no manager window, so tests that need the dialog press the button
    // first.
    TDruckManager* Dialog() {
        return StripWindow->Manager ? dynamic_cast<TDruckManager*>(StripWindow->Manager->GetClientWindow()) : nullptr;
    }
    std::string Letter(int c) {
        char text[16] = {};
        Dialog()->Entries[c]->Label->GetText(text, sizeof text);
        return text;
    }
};
}  // namespace

// A second press must bring back the minimised window instead of creating another; the pointer,
// the icon state and the count of managers are each checked.
TEST_F(ColourManager, OneWindowRestoredWhenMinimised) {
    PressManager();
    TDruckManKind* manager = StripWindow->Manager;
    ASSERT_TRUE(manager);
    char caption[64] = {};
    manager->GetWindowText(caption, sizeof caption);
    EXPECT_STREQ(caption, "Farbmanager");
    EXPECT_EQ(Client().ColourManaged, 1);
    ASSERT_TRUE(Dialog());
    Dialog()->GetWindowText(caption, sizeof caption);
    EXPECT_STREQ(caption, "Farbmanagement für Druckseite");
    manager->ShowWindow(SW_MINIMIZE);
    PressManager();
    EXPECT_EQ(StripWindow->Manager, manager);
    EXPECT_FALSE(manager->IsIconic());
    int managers = 0;
    for (TMDIChild* c : Client().GetMDIChildren()) managers += dynamic_cast<TDruckManKind*>(c) != nullptr;
    EXPECT_EQ(managers, 1);
}

// Command 15 without a control's handle is sent once to the strip and once through the main window
// with the page focused. In neither case may a manager appear.
TEST_F(ColourManager, TheMenusOrderingReachesTheClient) {
    Page->SetFocus();
    StripWindow->EvCommand(15, nullptr, 0);
    testkit::pump();
    EXPECT_EQ(StripWindow->Manager, nullptr);
    App->GetMainWindow()->EvCommand(15, nullptr, 0);
    testkit::pump();
    EXPECT_EQ(StripWindow->Manager, nullptr);
}

// The print command derives ColourManaged from whether the manager window exists. Each half first
// sets the flag to the wrong value, and the cancelled dialog shows that it is corrected even when
// nothing prints.
TEST_F(ColourManager, PrintingSetsTheFlagByTheWindow) {
    PressManager();
    Client().ColourManaged = 0;
    Dialogs.cancel();
    StripWindow->EvCommand(24337, nullptr, 0);
    EXPECT_EQ(Client().ColourManaged, 1);
    StripWindow->Manager->CloseWindow();
    testkit::pump();
    EXPECT_EQ(StripWindow->Manager, nullptr);
    Client().ColourManaged = 1;
    Dialogs.cancel();
    StripWindow->EvCommand(24337, nullptr, 0);
    EXPECT_EQ(Client().ColourManaged, 0);
}

// The client's System points at an object of the manager's dialog, so it must be null once that
// dialog is gone.
TEST_F(ColourManager, ClosingThePageTakesTheManagerAlong) {
    PressManager();
    ASSERT_TRUE(StripWindow->Manager);
    Page->CloseWindow();
    testkit::pump();
    for (TMDIChild* c : Client().GetMDIChildren()) EXPECT_EQ(dynamic_cast<TDruckManKind*>(c), nullptr);
    EXPECT_EQ(Client().ColourManaged, 0);
    EXPECT_EQ(Client().System, nullptr);
    EXPECT_EQ(Client().PrintPagePreview, nullptr);
}

TEST_F(ColourManager, EntriesFollowTheMaskAndTheSystem) {
    // Mask and value are set before the manager opens, so its entries must pick them up from the
    // client.
    Client().Settings.ComponentMask = 7;
    Client().Value[1] = 33;
    PressManager();
    TDruckManager* d = Dialog();
    ASSERT_TRUE(d && d->SysDialog);
    EXPECT_EQ(Letter(0), "R");
    EXPECT_EQ(Letter(1), "G");
    EXPECT_EQ(Letter(2), "B");
    for (int c = 0; c < 3; ++c) EXPECT_TRUE(d->Entries[c]->IsWindowVisible()) << c;
    // Component 1 off and on again: its value stays.
    d->SysDialog->GruenBox->Uncheck();
    // Uncheck changes only the box and sends no click, so the handler has to be called by hand.
    d->SysDialog->GruenBNClicked();
    EXPECT_FALSE(d->Entries[1]->IsWindowVisible());
    EXPECT_TRUE(d->Entries[0]->IsWindowVisible());
    EXPECT_EQ(Client().Value[1], 33);
    d->SysDialog->GruenBox->Check();
    d->SysDialog->GruenBNClicked();
    EXPECT_TRUE(d->Entries[1]->IsWindowVisible());
    EXPECT_EQ(d->Entries[1]->UpDown->GetPos(), 33);
    // Another system: the values stay, the letters follow.
    Client().Value[0] = 5, Client().Value[2] = 7;
    // Only the letters may change here: the values belong to positions 0 to 2, not to a letter,
    // and stay 5, 33 and 7 through both changes of system.
    d->SysDialog->EvCommand(CM_SYSTEM_HSV, nullptr, 0);
    EXPECT_EQ(Letter(0), "H");
    EXPECT_EQ(Letter(1), "S");
    EXPECT_EQ(Letter(2), "V");
    EXPECT_EQ(Client().System, d->SysDialog->System);
    // The distance from CM_SYSTEM_RGB is the system's number, as the final check of ColourSystem
    // against 3 shows.
    d->SysDialog->EvCommand(CM_SYSTEM_RGB + 3, nullptr, 0);
    EXPECT_EQ(Letter(0), "I");
    EXPECT_EQ(Letter(1), "R");
    EXPECT_EQ(Letter(2), "B");
    EXPECT_EQ(Client().Value[0], 5);
    EXPECT_EQ(Client().Value[1], 33);
    EXPECT_EQ(Client().Value[2], 7);
    EXPECT_EQ(Client().Settings.ColourSystem, 3);
}

// "Gamma 1." stands on one line in its label, so that a value of 40 reads 1.40.
TEST_F(ColourManager, GammaOneFitsItsLabel) {
    Client().Settings.ComponentMask = 1;
    PressManager();
    ASSERT_TRUE(Dialog() && Dialog()->Entries[0]);
    TGammaEnter* e = Dialog()->Entries[0];
    // The widget behind the label gives the font actually in use, so the expected text width
    // follows the machine's fonts.
    QWidget* label = win32::testing::control_widget(e->GammaLabel->GetHandle());
    ASSERT_TRUE(label);
    const QFontMetrics fm(label->font());
    const QImage img = win32::testing::window_image(e->GetHandle());
    // Text pixels inside the label's border (110..175 of the entry).
    int left = 1000, right = -1, top = 1000, bottom = -1;
    // Stays two pixels inside the border and takes grey values below 96 as text. Without any dark
    // pixel, right stays at -1 and the assertion below stops the test.
    for (int y = 2; y < 18; ++y)
        for (int x = 112; x < 173; ++x)
            if (qGray(img.pixel(x, y)) < 96) {
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
    ASSERT_GE(right, left);
    // The dark pixels must span about the width of "Gamma 1" or more; two pixels are allowed for
    // the blank space at the ends of the glyphs.
    EXPECT_GT(right - left + 1, fm.horizontalAdvance("Gamma 1") - 2) << "the \"1.\" is missing";
    EXPECT_LT(bottom - top, fm.height()) << "on more than one line";
}

// The value is position plus delta held between 0 and 99, the two digits that follow "1." in the
// label: 99 + 1 stays 99, and 50 - 80 = -30 becomes 0.
TEST_F(ColourManager, AGammaEntryStaysInItsRange) {
    PressManager();
    TGammaEnter* e = Dialog()->Entries[0];
    struct Case {
        int pos, delta, value;
    } cases[] = {{0, -1, 0}, {98, 1, 99}, {99, 1, 99}, {10, 5, 15}, {50, -80, 0}};
    for (const Case& c : cases) {
        TNmUpDown n{};
        n.iPos = c.pos, n.iDelta = c.delta;
        EXPECT_FALSE(e->ValueChange(n));
        EXPECT_EQ(Client().Value[0], c.value);
    }
}

TEST_F(ColourManager, OkWithoutSavingOnlyMinimises) {
    PressManager();
    // The file exists, so a save would succeed and overwrite part of the x's; finding all 36 again
    // proves that none was tried.
    Tmp.write("bin/Limnery.opt", std::string(36, 'x'));
    Dialog()->EvCommand(IDOK, nullptr, 0);
    testkit::pump();
    ASSERT_TRUE(StripWindow->Manager);
    EXPECT_TRUE(StripWindow->Manager->IsIconic());
    EXPECT_EQ(Client().ColourManaged, 1);
    std::ifstream in(Tmp.file("bin/Limnery.opt"), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes, std::string(36, 'x'));
    EXPECT_TRUE(Prompts.record().empty());
}

// Without Limnery.opt the save fails and one message appears. Once the file exists, the second OK
// on the same dialog writes it and the number of messages stays at 1.
TEST_F(ColourManager, OkSavesOrSaysSo) {
    PressManager();
    Dialog()->SaveBox->Check();
    // The answer must be queued before OK, because the message opens inside the command.
    Prompts.answer(IDOK);
    Dialog()->EvCommand(IDOK, nullptr, 0);
    ASSERT_EQ(Prompts.record().size(), 1u);
    EXPECT_EQ(Prompts.record()[0].text, "nicht gespeichert");
    EXPECT_EQ(Prompts.record()[0].caption, "Fehler");
    Tmp.write("bin/Limnery.opt", std::string(36, '\0'));
    Client().Settings.ComponentMask = 5, Client().Value[0] = 25;
    Dialog()->EvCommand(IDOK, nullptr, 0);
    EXPECT_EQ(Prompts.record().size(), 1u);
    std::ifstream in(Tmp.file("bin/Limnery.opt"), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(bytes.size(), 36u);
    // The block starts at byte 12 with four bytes per number: the mask is the second, at 16, and
    // the first value the fourth, at 24.
    EXPECT_EQ(bytes[12], 1);
    EXPECT_EQ(bytes[16], 5);
    EXPECT_EQ(bytes[24], 25);
}

// The value 12 lives in the client, not in the dialog, which is why a newly built manager shows it
// again.
TEST_F(ColourManager, CancelClosesTheWholeWindowAndReopeningKeepsTheValues) {
    Client().Value[2] = 12;
    PressManager();
    ASSERT_TRUE(StripWindow->Manager);
    Dialog()->EvCommand(IDCANCEL, nullptr, 0);
    // Pending messages have to run before the manager can be expected to be gone.
    testkit::pump();
    EXPECT_EQ(StripWindow->Manager, nullptr);
    for (TMDIChild* c : Client().GetMDIChildren()) EXPECT_EQ(dynamic_cast<TDruckManKind*>(c), nullptr);
    EXPECT_EQ(Client().ColourManaged, 0);
    EXPECT_EQ(Client().System, nullptr);
    PressManager();
    ASSERT_TRUE(StripWindow->Manager);
    EXPECT_EQ(Client().ColourManaged, 1);
    EXPECT_EQ(Dialog()->Entries[2]->UpDown->GetPos(), 12);
}

TEST_F(ColourManager, TheCorrectedPageDiffersAndClosingRestoresIt) {
    // Two answers, one for the plain print and one for the corrected print further down.
    Dialogs.ok().ok();
    Client().ColourManaged = 1;  // no manager: printing turns it off
    StripWindow->EvCommand(24337, nullptr, 0);
    ASSERT_EQ(Device.Pages.size(), 1u);
    const TRect r = Expected(Client().WindowList->Window);
    const COLORREF plain = At(*Device.Pages[0], r.left + 2, r.top + 2);
    EXPECT_EQ(plain, RGB(200, 100, 50));
    Client().Settings.ComponentMask = 7;
    // With mask 7 and three equal values the correction is a single pass over all components.
    Client().Value[0] = Client().Value[1] = Client().Value[2] = 40;
    PressManager();
    StripWindow->EvCommand(24337, nullptr, 0);
    ASSERT_EQ(Device.Pages.size(), 2u);
    EXPECT_NE(At(*Device.Pages[1], r.left + 2, r.top + 2), plain);
    // A pass that gives no picture: drawn as it is.
    TFarbSystem* system = Client().System;
    // Without a colour system no corrected picture can be made, although the manager is open; the
    // page must then carry the original colour, not a hole.
    Client().System = nullptr;
    Dialogs.ok();
    StripWindow->Layout->EvCommand(24337, nullptr, 0);
    // Put back before the next assertion, which could end the test and leave the client without
    // its system.
    Client().System = system;
    ASSERT_EQ(Device.Pages.size(), 3u);
    EXPECT_EQ(At(*Device.Pages[2], r.left + 2, r.top + 2), plain);
}

// The strip asks for help topic 93 and the manager's dialog for 450, both in the file beside the
// program.
TEST_F(ColourManager, HelpOfTheStripAndOfTheDialog) {
    testkit::HelpRecorder recorder;
    PressManager();
    StripWindow->EvCommand(1002, StripWindow->HelpButton->GetHandle(), BN_CLICKED);
    Dialog()->EvCommand(IDHELP, nullptr, 0);
    ASSERT_EQ(recorder.record().size(), 2u);
    EXPECT_EQ(recorder.record()[0].data, 93u);
    EXPECT_EQ(recorder.record()[1].data, 450u);
    for (const auto& r : recorder.record()) {
        EXPECT_EQ(r.cmd, HELP_CONTEXT);
        EXPECT_EQ(r.file, Tmp.path() + "bin/Limnery.hlp");
    }
    // A program path without a folder: no help file.
    std::snprintf(App->ProgramPath, sizeof App->ProgramPath, "limnery");
    // Both calls below show a message, so two answers are needed. The recorder's count staying at
    // 2 proves that no help was opened.
    Prompts.answer({IDOK, IDOK});
    StripWindow->CmHelp();
    Dialog()->CmHelp();
    EXPECT_EQ(recorder.record().size(), 2u);
    ASSERT_EQ(Prompts.record().size(), 2u);
    for (const auto& p : Prompts.record()) {
        EXPECT_EQ(p.text, "Hilfedatei nicht gefunden");
        EXPECT_EQ(p.caption, "Fehler");
    }
}

// OK shows the correction on the page at once, and hands "drucken" back
// to the page: what prints is the corrected page, never an empty sheet.
TEST_F(ColourManager, AfterOkThePreviewAndThePaperHaveTheCorrection) {
    PressManager();
    Client().Settings.ComponentMask = 7;
    Client().Value[0] = Client().Value[1] = Client().Value[2] = 60;
    TPreviewPage* preview = StripWindow->Layout->PreviewPage;
    // In page units, worked out while the picture window is in place; it serves for the preview
    // and for the paper.
    const TRect place = Expected(Client().WindowList->Window);
    // Scales the page point to the preview by image width over page width: page x = 400 of 1200 is
    // pixel 100 in an image 300 wide. Multiplying before dividing keeps the integer result from
    // falling to 0.
    auto shownColour = [&] {
        // The preview's page is the page shrunk: the middle of the picture.
        const QImage img = win32::testing::window_image(preview->GetHandle());
        const TSize extent = *StripWindow->Layout->PrintExtent;
        const QRgb p = img.pixel((place.left + place.right) / 2 * img.width() / extent.cx,
                                 (place.top + place.bottom) / 2 * img.height() / extent.cy);
        return RGB(qRed(p), qGreen(p), qBlue(p));
    };
    const COLORREF before = shownColour();
    // The values set above are not on the preview yet; it takes OK to show them.
    EXPECT_EQ(before, RGB(200, 100, 50));
    testkit::click(::GetDlgItem(Dialog()->GetHandle(), IDOK));
    testkit::pump();
    ASSERT_TRUE(StripWindow->Manager && StripWindow->Manager->IsIconic());
    const COLORREF after = shownColour();
    EXPECT_NE(after, before);
    EXPECT_EQ(Client().GetActiveMDIChild(), Page);
    ASSERT_TRUE(Enabled(24337));
    Dialogs.ok();
    // Sent through the main window as the menu would, so it reaches the page only if the page is
    // the active child.
    App->GetMainWindow()->SendMessage(WM_COMMAND, 24337, 0);
    ASSERT_EQ(Device.Pages.size(), 1u);
    const TDib& paper = *Device.Pages[0];
    EXPECT_EQ(paper.Size(), *StripWindow->Layout->PrintExtent);
    const COLORREF printed = At(paper, (place.left + place.right) / 2, (place.top + place.bottom) / 2);
    // Exact equality: preview and print must go through the same correction.
    EXPECT_EQ(printed, after);
}

// Whichever way the manager's dialog ends, the print page is active again;
// the manager itself, active, has nothing to print.
TEST_F(ColourManager, DruckenAfterTheManagerPrintsThePageOrNothing) {
    for (int button : {IDOK, IDCANCEL}) {
        PressManager();
        ASSERT_EQ(Client().GetActiveMDIChild(), StripWindow->Manager) << button;
        // With the manager active the command is disabled, and sending it anyway must print
        // nothing.
        EXPECT_FALSE(Enabled(24337)) << button;
        // Pages from the first round are still in the list, so each round compares with its own
        // starting count.
        const std::size_t pages = Device.Pages.size();
        App->GetMainWindow()->SendMessage(WM_COMMAND, 24337, 0);
        EXPECT_EQ(Device.Pages.size(), pages) << button;
        testkit::click(::GetDlgItem(Dialog()->GetHandle(), button));
        testkit::pump();
        EXPECT_EQ(Client().GetActiveMDIChild(), Page) << button;
        ASSERT_TRUE(Enabled(24337)) << button;
        Dialogs.ok();
        App->GetMainWindow()->SendMessage(WM_COMMAND, 24337, 0);
        ASSERT_EQ(Device.Pages.size(), pages + 1) << button;
        const TRect place = Expected(Client().WindowList->Window);
        // Anything but white proves that the picture was drawn and the sheet is not empty.
        EXPECT_NE(At(*Device.Pages.back(), place.left + 2, place.top + 2), RGB(255, 255, 255)) << button;
        // OK only minimises the manager, so it is closed here to let each round start without one;
        // after Cancel it has already gone.
        if (StripWindow->Manager) {
            StripWindow->Manager->CloseWindow();
            testkit::pump();
        }
    }
}

// Goes through a real click on the button, so the way from the control to the dialog's handler is
// covered too, not just the handler itself.
TEST_F(ColourManager, ClickingOkMinimises) {
    PressManager();
    HWND ok = ::GetDlgItem(Dialog()->GetHandle(), IDOK);
    ASSERT_TRUE(ok);
    testkit::click(ok);
    testkit::pump();
    ASSERT_TRUE(StripWindow->Manager);
    EXPECT_TRUE(StripWindow->Manager->IsIconic());
}
