// File droplets from a drop, elliptic regions and the face colour of button bitmaps.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "owl/btnbitma.h"
#include "owl/windc.h"
#include "owl/window.h"
#include "test_app.h"
#include "testkit/window_input.h"
#include "win32/window_resources.h"
#include "win32/window_shell.h"

using namespace owltest;

namespace {

// Builds drops, regions and XPM bitmaps in memory and checks what the OWL wrappers make of them,
// through their getters or by reading single pixels back. The tests share no members; the fixture
// only closes the windows left after each one. The static TBtnBitmap::DefaultFaceColor does
// outlast a test, so the test that changes it has to put light gray back: the last test builds its
// bitmap without setting the colour first.
class DropletsAndRegions : public ::testing::Test {
protected:
    void TearDown() override { testkit::close_all_windows(); }
};

TEST_F(DropletsAndRegions, DropletsTakeNamePointAndClientAreaFromTheDrop) {
    HWND w = CreateWindow("STATIC", "drop", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 100, nullptr, nullptr,
                          nullptr, nullptr);
    RECT rc;
    GetClientRect(w, &rc);
    HDROP inside = win32::create_drop({"/p/one.bmp", "/p/zwei größer.bmp"}, POINT{5, 7}, w);
    // A RECT's right side is exclusive, so rc.right + 5 lies beyond the client area, while y = 5
    // alone would be inside: x decides.
    HDROP outside = win32::create_drop({"/p/one.bmp"}, POINT{rc.right + 5, 5}, w);
    TDropInfo in(inside), out(outside);
    std::vector<std::unique_ptr<TFileDroplet>> droplets;
    for (uint i = 0; i < in.DragQueryFileCount(); ++i) droplets.push_back(std::make_unique<TFileDroplet>(in, i));
    ASSERT_EQ(droplets.size(), 2u);
    EXPECT_STREQ(droplets[0]->GetName(), "/p/one.bmp");
    EXPECT_STREQ(droplets[1]->GetName(), "/p/zwei größer.bmp");
    EXPECT_EQ(droplets[1]->GetPoint(), TPoint(5, 7));
    EXPECT_TRUE(droplets[1]->GetInClientArea());
    TFileDroplet outer(out, 0);
    EXPECT_FALSE(outer.GetInClientArea());
    EXPECT_EQ(outer.GetPoint().x, rc.right + 5);
    TFileDroplet none(in, 5);  // past the end: no name
    EXPECT_STREQ(none.GetName(), "");
    // DragFinish releases the drop, so each droplet has to be built before this point.
    in.DragFinish();
    out.DragFinish();
    EXPECT_STREQ(droplets[0]->GetName(), "/p/one.bmp") << "the droplet keeps its name after the drop is gone";
}

TEST_F(DropletsAndRegions, EllipticRegionIsTheInscribedEllipse) {
    TRegion e(TRect(0, 0, 40, 20), TRegion::Ellipse);
    // Centre (20, 10), half axes 20 and 10: (2, 10) gives (18/20)² = 0.81, inside; (1, 1) gives
    // 0.90 + 0.81, outside though still within the rectangle.
    EXPECT_TRUE(e.Contains(TPoint(20, 10)));
    EXPECT_TRUE(e.Contains(TPoint(2, 10)));
    EXPECT_FALSE(e.Contains(TPoint(1, 1)));
    EXPECT_FALSE(e.Contains(TPoint(38, 18)));
    EXPECT_FALSE(e.Contains(TPoint(41, 10)));
    const TRect bounds = e.GetRgnBox();  // the ellipse's outline is approximate by a pixel
    EXPECT_TRUE(bounds.left >= 0 && bounds.top >= 0 && bounds.right <= 40 && bounds.bottom <= 20);
    EXPECT_GE(bounds.Width(), 38);
    EXPECT_GE(bounds.Height(), 18);
    TRegion box(TRect(0, 0, 40, 20));
    box -= e;
    EXPECT_TRUE(box.Contains(TPoint(1, 1)));
    EXPECT_FALSE(box.Contains(TPoint(20, 10)));
}

// Pixels of the face colour become the system's button face; new bitmaps take DefaultFaceColor.
TEST_F(DropletsAndRegions, ButtonBitmapsTakeTheDefaultFaceColour) {
    // Two pixels in one row, one character each: red at x = 0, the face gray at x = 1.
    static const char* const kRedFace[] = {"2 1 2 1", "r c #FF0000", "g c #C0C0C0", "rg"};
    HMODULE m = GetModuleHandle(nullptr);
    win32::register_bitmap_xpm(m, 4711, kRedFace);
    EXPECT_EQ(TBtnBitmap::DefaultFaceColor.GetValue(), RGB(192, 192, 192));
    auto pixels = [](const TBtnBitmap& b) {
        HDC dc = CreateCompatibleDC(nullptr);
        HGDIOBJ old = SelectObject(dc, b.GetHandle());
        std::vector<COLORREF> out{GetPixel(dc, 0, 0), GetPixel(dc, 1, 0)};
        // A bitmap still selected into a DC cannot be deleted, and the TBtnBitmap passed in is a
        // temporary that ends with the caller's statement.
        SelectObject(dc, old);
        DeleteDC(dc);
        return out;
    };
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    EXPECT_EQ(pixels(TBtnBitmap(m, 4711)), (std::vector<COLORREF>{RGB(255, 0, 0), face}));
    // The same resource now gives the opposite result: red turns into the face colour and gray
    // stays, so the earlier load left the registered picture unchanged.
    TBtnBitmap::DefaultFaceColor = TColor(255, 0, 0);
    EXPECT_EQ(pixels(TBtnBitmap(m, 4711)), (std::vector<COLORREF>{face, RGB(192, 192, 192)}));
    TBtnBitmap::DefaultFaceColor = TColor::LtGray;
}

// Every pixel of the face colour changes, wherever it is, and no other:
// rows keep their order and the last column its place.
TEST_F(DropletsAndRegions, ButtonBitmapFaceColourEverywhere) {
    // k differs from the face gray by one step of blue, so a tolerant comparison would fail here.
    static const char* const kPicture[] = {"3 2 3 1", "g c #C0C0C0", "b c #0000FF", "k c #C0C0C1", "gbk", "kgg"};
    HMODULE m = GetModuleHandle(nullptr);
    win32::register_bitmap_xpm(m, 4712, kPicture);
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    // With an equal system colour, replaced and untouched pixels would look the same.
    ASSERT_NE(face, RGB(192, 192, 192));
    TBtnBitmap b(m, 4712);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, b.GetHandle());
    std::vector<COLORREF> got;
    // Row by row: pixel (x, y) lands at index 3y + x, so the second row's k is entry 3.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) got.push_back(GetPixel(dc, x, y));
    SelectObject(dc, old);
    DeleteDC(dc);
    const COLORREF k = RGB(192, 192, 193);
    EXPECT_EQ(got, (std::vector<COLORREF>{face, RGB(0, 0, 255), k, k, face, face}));
}

}  // namespace
