// The drawing-call recorder of a DC, and the screen DC's capture seam.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gdi_test_util.h"
#include "testkit/screen_capture.h"
#include "win32/gdi_record.h"

using gditest::Canvas;

namespace {

// RECT is a plain C struct with no comparison of its own. EXPECT_EQ would look for one beside RECT
// in the global namespace and miss this one in the unnamed namespace, so the tests write a == b
// inside EXPECT_TRUE.
bool operator==(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Every drawing call, once, under a 2x / 3x anisotropic mapping.
void DrawEverything(HDC dc) {
    // The mode comes first because the extents only count in a scalable mapping mode. 20/10 and
    // 30/10 give the factors, so logical (5, 2) lands on device (10, 6).
    SetMapMode(dc, MM_ANISOTROPIC);
    SetWindowExtEx(dc, 10, 10, nullptr);
    SetViewportExtEx(dc, 20, 30, nullptr);
    HPEN pen = CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
    HBRUSH brush = CreateSolidBrush(RGB(0, 0, 255));
    HGDIOBJ oldPen = SelectObject(dc, pen), oldBrush = SelectObject(dc, brush);
    // XOR holds for the LineTo alone and is undone before the Polyline, so two neighbouring
    // records must show different raster modes.
    SetROP2(dc, R2_XORPEN);
    MoveToEx(dc, 1, 1, nullptr);
    LineTo(dc, 5, 2);
    SetROP2(dc, R2_COPYPEN);
    const POINT tri[] = {{1, 1}, {8, 1}, {4, 6}};
    Polyline(dc, tri, 3);
    Polygon(dc, tri, 3);
    const POINT curve[] = {{0, 0}, {3, 6}, {6, 6}, {9, 0}};
    PolyBezier(dc, curve, 4);
    Rectangle(dc, 1, 2, 4, 5);
    Ellipse(dc, 2, 2, 6, 6);
    RoundRect(dc, 1, 1, 7, 7, 2, 2);
    RECT r{1, 1, 3, 4};
    // A stock brush rather than the selected blue one, so a record can show whether it noted the
    // brush passed or the brush selected.
    FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    FrameRect(dc, &r, brush);
    InvertRect(dc, &r);
    PatBlt(dc, 0, 0, 2, 2, PATINVERT);
    TextOut(dc, 1, 2, "ab", 2);
    ExtTextOut(dc, 2, 3, 0, nullptr, "cd", 2, nullptr);
    RECT box{0, 0, 8, 4};
    DrawText(dc, "ef", 2, &box, DT_SINGLELINE);
    Canvas src(4, 4, RGB(0, 255, 0));
    BitBlt(dc, 1, 1, 2, 2, src.dc, 0, 0, SRCCOPY);
    StretchBlt(dc, 0, 0, 4, 4, src.dc, 0, 0, 2, 2, SRCINVERT);
    // Header and pixels lie back to back, as a packed DIB needs: at 32 bits with no compression
    // there is no colour table, so the pixels start right after the 40 header bytes. The positive
    // height of 2 makes the rows bottom-up.
    struct {
        BITMAPINFOHEADER h;
        DWORD px[4];
    } dib{{40, 2, 2, 1, 32, 0, 0, 0, 0, 0, 0}, {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF}};
    StretchDIBits(dc, 0, 0, 4, 4, 0, 0, 2, 2, dib.px, reinterpret_cast<BITMAPINFO*>(&dib), DIB_RGB_COLORS, SRCCOPY);
    SetDIBitsToDevice(dc, 3, 3, 2, 2, 0, 0, 0, 2, dib.px, reinterpret_cast<BITMAPINFO*>(&dib), DIB_RGB_COLORS);
    // The old objects go back before the deletes, since a pen or brush must not be deleted while a
    // DC has it selected.
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
    DeleteObject(pen);
    DeleteObject(brush);
}

TEST(GdiRecording, EveryDrawingCallOnceWithItsDeviceDestination) {
    Canvas c(40, 40);
    win32::GdiRecording rec(c.dc);
    DrawEverything(c.dc);
    // Device boxes are the logical ones times 2 across and 3 down: Rectangle 1,2,4,5 gives
    // 2,6,8,15. Point lists give the bounds of their points, for PolyBezier the control points
    // too. TextOut and ExtTextOut give an empty box at the reference point. SetDIBitsToDevice maps
    // only its origin, (3, 3) to (6, 9), and keeps its 2 x 2 size in pixels, hence 8,11.
    struct Expect {
        const char* name;
        std::vector<int> args;
        RECT device;
    } expect[] = {
        {"MoveTo", {1, 1}, {2, 3, 2, 3}},
        {"LineTo", {5, 2}, {2, 3, 10, 6}},
        {"Polyline", {1, 1, 8, 1, 4, 6}, {2, 3, 16, 18}},
        {"Polygon", {1, 1, 8, 1, 4, 6}, {2, 3, 16, 18}},
        {"PolyBezier", {0, 0, 3, 6, 6, 6, 9, 0}, {0, 0, 18, 18}},
        {"Rectangle", {1, 2, 4, 5}, {2, 6, 8, 15}},
        {"Ellipse", {2, 2, 6, 6}, {4, 6, 12, 18}},
        {"RoundRect", {1, 1, 7, 7, 2, 2}, {2, 3, 14, 21}},
        {"FillRect", {1, 1, 3, 4}, {2, 3, 6, 12}},
        {"FrameRect", {1, 1, 3, 4}, {2, 3, 6, 12}},
        {"InvertRect", {1, 1, 3, 4}, {2, 3, 6, 12}},
        {"PatBlt", {0, 0, 2, 2}, {0, 0, 4, 6}},
        {"TextOut", {1, 2}, {2, 6, 2, 6}},
        {"ExtTextOut", {2, 3, 0}, {4, 9, 4, 9}},
        {"DrawText", {0, 0, 8, 4, int(DT_SINGLELINE)}, {0, 0, 16, 12}},
        {"BitBlt", {1, 1, 2, 2, 0, 0}, {2, 3, 6, 9}},
        {"StretchBlt", {0, 0, 4, 4, 0, 0, 2, 2}, {0, 0, 8, 12}},
        {"StretchDIBits", {0, 0, 4, 4, 0, 0, 2, 2}, {0, 0, 8, 12}},
        {"SetDIBitsToDevice", {3, 3, 2, 2, 0, 0, 0, 2}, {6, 9, 8, 11}},
    };
    const auto& calls = rec.calls();
    // Fatal on a mismatch, because the loop below indexes both lists with the same i.
    ASSERT_EQ(calls.size(), std::size(expect));  // nested calls (BitBlt's stretch, TextOut's) are not extra
    for (std::size_t i = 0; i < calls.size(); ++i) {
        SCOPED_TRACE(expect[i].name);
        EXPECT_EQ(calls[i].name, expect[i].name);
        EXPECT_EQ(calls[i].args, expect[i].args);
        EXPECT_TRUE(calls[i].device == expect[i].device)
            << calls[i].device.left << "," << calls[i].device.top << "," << calls[i].device.right << ","
            << calls[i].device.bottom;
        EXPECT_EQ(calls[i].map_mode, MM_ANISOTROPIC);
    }
    // Pen, brush, modes and texts as they were at each call.
    EXPECT_EQ(calls[1].rop2, R2_XORPEN);
    EXPECT_EQ(calls[2].rop2, R2_COPYPEN);
    EXPECT_EQ(calls[1].log_pen.lopnColor, RGB(255, 0, 0));
    EXPECT_EQ(calls[5].log_brush.lbColor, RGB(0, 0, 255));
    // The indices follow the order of the table above: 8 is FillRect, 11 PatBlt, 12 TextOut, 14
    // DrawText, 16 StretchBlt. A call added in the middle of DrawEverything shifts them.
    EXPECT_EQ(calls[8].log_brush.lbColor, RGB(0, 0, 0));  // FillRect: the brush passed
    EXPECT_EQ(calls[8].brush, GetStockObject(BLACK_BRUSH));
    EXPECT_EQ(calls[11].rop, PATINVERT);
    EXPECT_EQ(calls[16].rop, SRCINVERT);
    EXPECT_EQ(calls[12].text, "ab");
    EXPECT_EQ(calls[14].text, "ef");
    // DrawEverything selects no font, so the DC still has its default one.
    EXPECT_EQ(calls[12].font, GetStockObject(SYSTEM_FONT));
    EXPECT_EQ(rec.calls_named("Polygon").size(), 1u);
}

TEST(GdiRecording, DrawsTheSameAndStopsRecording) {
    Canvas plain(40, 40), recorded(40, 40);
    DrawEverything(plain.dc);
    {
        win32::GdiRecording rec(recorded.dc);
        DrawEverything(recorded.dc);
        EXPECT_FALSE(rec.calls().empty());
        rec.stop();
        // Read after stop(), which keeps the calls recorded so far.
        const std::size_t n = rec.calls().size();
        Rectangle(recorded.dc, 0, 0, 1, 1);
        EXPECT_EQ(rec.calls().size(), n);  // off: nothing more
        // The same extra rectangle on the plain canvas, or the pixel comparison below would differ
        // by it.
        Rectangle(plain.dc, 0, 0, 1, 1);
    }
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x) ASSERT_EQ(plain.at(x, y), recorded.at(x, y)) << x << "," << y;
    // Another DC is not recorded.
    win32::GdiRecording rec(recorded.dc);
    Rectangle(plain.dc, 0, 0, 4, 4);
    EXPECT_TRUE(rec.calls().empty());
}

TEST(ScreenCapture, RefusedGrabFailsAndLeavesTheTarget) {
    Canvas target(8, 8, RGB(10, 20, 30));
    HDC screen = GetDC(nullptr);
    {
        // Offscreen without an answer: refused.
        EXPECT_FALSE(BitBlt(target.dc, 0, 0, 8, 8, screen, 0, 0, SRCCOPY));
        // With no picture set, the capture still refuses the grab but logs what was asked for.
        testkit::ScriptedScreenCapture capture;
        EXPECT_FALSE(BitBlt(target.dc, 0, 0, 8, 8, screen, 2, 3, SRCCOPY));
        ASSERT_EQ(capture.requests().size(), 1u);
        // The request is the source rectangle as edges: origin (2, 3) plus 8 each way gives 10 and
        // 11.
        EXPECT_TRUE(capture.requests()[0] == (RECT{2, 3, 10, 11}));
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) ASSERT_EQ(target.at(x, y), RGB(10, 20, 30));
    }
    ReleaseDC(nullptr, screen);
}

TEST(ScreenCapture, GivenPictureIsWhatTheScreenDcReads) {
    testkit::ScriptedScreenCapture capture;
    // Each pixel carries its own position, x in red and y in green, with a constant 7 in blue, so
    // a colour read back tells which screen pixel it came from.
    std::vector<std::uint32_t> screen(16 * 16);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) screen[std::size_t(y) * 16 + x] = 0xFF000000u | (x << 16) | (y << 8) | 7;
    capture.set_picture(16, 16, screen);
    Canvas target(4, 4, RGB(1, 1, 1));
    HDC s = GetDC(nullptr);
    ASSERT_TRUE(BitBlt(target.dc, 0, 0, 4, 4, s, 14, 5, SRCCOPY));
    EXPECT_EQ(target.at(0, 0), RGB(14, 5, 7));
    // Target (1, 2) reads screen (14 + 1, 5 + 2). Target (2, 0) would read x = 16, one past the
    // last column, and comes out black while the blit as a whole still succeeds.
    EXPECT_EQ(target.at(1, 2), RGB(15, 7, 7));
    EXPECT_EQ(target.at(2, 0), RGB(0, 0, 0));  // beyond the screen's edge
    // A refusal after a good grab must leave the earlier pixels in place.
    capture.refuse();
    EXPECT_FALSE(BitBlt(target.dc, 0, 0, 4, 4, s, 0, 0, SRCCOPY));
    EXPECT_EQ(target.at(0, 0), RGB(14, 5, 7));
    ReleaseDC(nullptr, s);
}

}  // namespace
