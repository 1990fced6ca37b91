// A window printed on a page: its printing size and its Paint recorded on a printer DC.
#include <gtest/gtest.h>

#include <QWidget>

#include <cstring>
#include <memory>

#include "owl/printer.h"
#include "test_app.h"
#include "testkit/window_input.h"
#include "win32/gdi_record.h"
#include "win32/window_testing.h"

using namespace owltest;

namespace {

// Stretches a 4 x 4 picture over its client area; counts sizes and paints.
class TPictureWindow : public TWindow {
public:
    TPictureWindow() : TWindow(static_cast<TWindow*>(nullptr), "Bild"), Picture(4, 4, 24) {
        Attr.Style = WS_POPUP | WS_VISIBLE;
        Attr.X = 40;
        Attr.Y = 30;
        Attr.W = 300;
        Attr.H = 200;
        // Blue gives the column and green the row, each in steps of 60 from 0 to 180, so no two of
        // the 16 pixels are alike and a flipped or shifted picture shows. The bytes of a pixel lie
        // in the order blue, green, red.
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x) {
                BYTE* p = Picture.GetRow(y) + 3 * x;
                p[0] = static_cast<BYTE>(60 * x);
                p[1] = static_cast<BYTE>(60 * y);
                p[2] = 200;
            }
    }
    // The size is noted before the base class handles it, so the tests can count how often a new
    // size was reported.
    void EvSize(uint type, TSize& size) override {
        Sizes.push_back(size);
        TWindow::EvSize(type, size);
    }
    // The target is the current client rectangle, not the area passed in. That is why a print size
    // alone is enough to enlarge the picture.
    void Paint(TDC& dc, bool, TRect&) override {
        ++Paints;
        dc.StretchDIBits(GetClientRect(), TRect(0, 0, 4, 4), Picture);
    }
    TDib Picture;
    std::vector<TSize> Sizes;
    int Paints = 0;
};

class PrintSize : public ::testing::Test {
protected:
    void SetUp() override {
        app.reset(MakeApp());
        window = new TPictureWindow;
        ASSERT_TRUE(window->Create());
        // Messages left from creation are handled here, so they don't add to the counts a test
        // takes later.
        testkit::pump();
    }
    void TearDown() override {
        delete window;
        app.reset();
        testkit::close_all_windows();
    }
    // One page of the window as the printout draws it: the page's size in
    // screen pixels as the window extent, the printer's page as the viewport.
    void PrintPage(TPrintDC& dc) {
        // The mapping mode comes first because extents have no effect in MM_TEXT. Both axes then
        // scale by 6.25: 3300 / 528 and 4650 / 744.
        dc.SetMapMode(MM_ANISOTROPIC);
        dc.SetWindowExt(TSize(528, 744));
        dc.SetViewportExt(TSize(3300, 4650));
        TRect band(0, 0, 528, 744);
        // Paint is called directly, without a paint message, so the screen window isn't involved.
        window->Paint(dc, false, band);
    }
    std::unique_ptr<TTestApp> app;
    TPictureWindow* window = nullptr;
};

TEST_F(PrintSize, PageSizeStandsInForTheClientAreaWithoutTouchingTheScreen) {
    HWND h = window->GetHandle();
    QWidget* widget = win32::testing::window_widget(h);
    ASSERT_NE(widget, nullptr);
    const QRect geometry = widget->geometry();
    const TRect screenRect = window->GetWindowRect();
    EXPECT_EQ(window->GetClientRect(), TRect(0, 0, 300, 200));
    // Sizes reported during creation are dropped; the entries checked below come from setting and
    // clearing the print size.
    window->Sizes.clear();
    const int paints = window->Paints;

    ASSERT_TRUE(window->SetPrintSize(TSize(528, 744)));
    EXPECT_EQ(window->GetClientRect(), TRect(0, 0, 528, 744));
    // The Windows call has to agree with the class's own method, since painting code may use
    // either.
    RECT rc;
    ::GetClientRect(h, &rc);
    EXPECT_EQ(TRect(rc), TRect(0, 0, 528, 744));
    const TRect printRect = window->GetWindowRect();
    EXPECT_EQ(printRect.TopLeft(), screenRect.TopLeft());
    EXPECT_EQ(printRect.Width() - 528, screenRect.Width() - 300);  // the frame stays
    // The size is reported once and before SetPrintSize() returns, as no messages have been pumped
    // yet.
    ASSERT_EQ(window->Sizes.size(), 1u);
    EXPECT_EQ(window->Sizes[0], TSize(528, 744));
    testkit::pump();
    EXPECT_EQ(window->Paints, paints);  // nothing repainted on screen
    EXPECT_EQ(widget->geometry(), geometry);
    EXPECT_EQ(win32::testing::window_image(h, false).size(), QSize(300, 200));

    ASSERT_TRUE(window->ClearPrintSize());
    EXPECT_EQ(window->GetClientRect(), TRect(0, 0, 300, 200));
    EXPECT_EQ(window->GetWindowRect(), screenRect);
    ASSERT_EQ(window->Sizes.size(), 2u);
    EXPECT_EQ(window->Sizes[1], TSize(300, 200));
    // Pumping gives a pending repaint the chance to run; without it the unchanged count would
    // prove nothing.
    testkit::pump();
    EXPECT_EQ(window->Paints, paints);
    EXPECT_EQ(widget->geometry(), geometry);
    EXPECT_TRUE(::IsWindowVisible(h));
    // Clearing again changes nothing.
    EXPECT_TRUE(window->ClearPrintSize());
    EXPECT_EQ(window->Sizes.size(), 2u);
}

TEST_F(PrintSize, PaintOnAPrinterDcIsRecordedAtTheScaledDeviceRectangle) {
    // Two equal pages, one painted without a recorder and one with it, are compared at the end.
    TPrintDC plain(TSize(3300, 4650), 600, 600), recorded(TSize(3300, 4650), 600, 600);
    ASSERT_TRUE(window->SetPrintSize(TSize(528, 744)));
    PrintPage(plain);
    // The calls are copied out because they are checked after the recorder's block has ended.
    std::vector<win32::GdiCall> calls;
    {
        win32::GdiRecording rec(recorded.GetHDC());
        PrintPage(recorded);
        calls = rec.calls();
    }
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].name, "StretchDIBits");
    // The arguments stay in logical units, target first and then source; the device rectangle
    // below is the target times 6.25.
    EXPECT_EQ(calls[0].args, (std::vector<int>{0, 0, 528, 744, 0, 0, 4, 4}));
    EXPECT_EQ(TRect(calls[0].device), TRect(0, 0, 3300, 4650));
    EXPECT_EQ(calls[0].map_mode, MM_ANISOTROPIC);
    EXPECT_EQ(calls[0].rop, SRCCOPY);
    {
        // Switched off: nothing recorded.
        win32::GdiRecording rec(recorded.GetHDC());
        // This paints the same picture over the recorded page again, so the comparison of the two
        // pages still holds.
        rec.stop();
        PrintPage(recorded);
        EXPECT_TRUE(rec.calls().empty());
    }
    window->ClearPrintSize();
    // The same pixels with and without the recorder.
    auto a = plain.GetPage(), b = recorded.GetPage();
    ASSERT_EQ(a->Size(), b->Size());
    // Comparing row by row lets a failure name the row; each comparison covers 3300 * 3 = 9900
    // bytes.
    for (int y = 0; y < a->Height(); ++y)
        ASSERT_EQ(std::memcmp(a->GetRow(y), b->GetRow(y), static_cast<std::size_t>(a->Width()) * 3), 0) << y;
    // The picture's bottom right pixel (B 180, G 0, R 200) reaches the page's corner.
    recorded.SetMapMode(MM_TEXT);
    // In MM_TEXT the coordinates are device pixels; under the page's scaling 3299 would land far
    // outside. Green 0 belongs to y = 0 in the constructor's loop, so GetRow(0) is the bottom row
    // of the picture.
    EXPECT_EQ(::GetPixel(recorded.GetHDC(), 3299, 4649), RGB(200, 0, 180));
}

}  // namespace
