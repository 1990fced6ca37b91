// Icons of the layer: masks, drawing rules, alpha and the stock icons.
#include <gtest/gtest.h>

#include <vector>

#include "win32/gdi.h"
#include "win32/icon.h"
#include "win32/window.h"

namespace {

struct Surface {
    HDC dc;
    // old is the bitmap the DC came with. It must be selected again before bm is deleted, because
    // a bitmap still selected into a DC cannot be deleted.
    HBITMAP bm, old;
    Surface(int w, int h, COLORREF fill) {
        dc = CreateCompatibleDC(nullptr);
        bm = CreateCompatibleBitmap(dc, w, h);
        old = static_cast<HBITMAP>(SelectObject(dc, bm));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) SetPixel(dc, x, y, fill);
    }
    ~Surface() {
        SelectObject(dc, old);
        DeleteObject(bm);
        DeleteDC(dc);
    }
};

// A 2 x 2 icon: (0,0) AND 0 red; (1,0) AND 1 XOR 0; (0,1) AND 1 XOR white; (1,1) AND 0 black.
HICON quad_icon() {
    // 0x40 sets the second pixel of the top row, 0x80 the first of the bottom row. The colours are
    // blue, green, red, alpha with each alpha 0, so the two masks decide the drawing and no
    // blending takes place.
    const BYTE andBits[4] = {0x40, 0, 0x80, 0};  // WORD-aligned rows, top-down
    const BYTE xorBits[16] = {0, 0, 255, 0, 0, 0, 0, 0, 255, 255, 255, 0, 0, 0, 0, 0};
    return CreateIcon(nullptr, 2, 2, 1, 32, andBits, xorBits);
}

TEST(Icon, DrawRulesAtThirtyTwo) {
    Surface s(40, 40, RGB(10, 200, 30));
    HICON icon = quad_icon();
    ASSERT_NE(icon, nullptr);
    ASSERT_TRUE(DrawIcon(s.dc, 4, 4, icon));
    // Each icon pixel covers 16 x 16 at the drawn size of 32.
    EXPECT_EQ(GetPixel(s.dc, 4, 4), RGB(255, 0, 0));
    EXPECT_EQ(GetPixel(s.dc, 4 + 20, 4 + 5), RGB(10, 200, 30));      // transparent
    // XOR with white gives 255 minus each channel: 10, 200, 30 become 245, 55, 225.
    EXPECT_EQ(GetPixel(s.dc, 4 + 5, 4 + 20), RGB(245, 55, 225));      // inverted
    EXPECT_EQ(GetPixel(s.dc, 4 + 31, 4 + 31), RGB(0, 0, 0));
    EXPECT_EQ(GetPixel(s.dc, 3, 3), RGB(10, 200, 30));
    // The icon covers 4 to 35, so 36 is the first pixel beyond it, as 3 is the last before it.
    EXPECT_EQ(GetPixel(s.dc, 36, 36), RGB(10, 200, 30));
    EXPECT_TRUE(DestroyIcon(icon));
    // The handle is dead after the first destroy: a second destroy and a draw both report failure.
    EXPECT_FALSE(DestroyIcon(icon));
    EXPECT_FALSE(DrawIcon(s.dc, 0, 0, icon));
}

TEST(Icon, AlphaBlendsWhenPresent) {
    Surface s(32, 32, RGB(0, 0, 0));
    const BYTE andBits[2] = {0, 0};
    const BYTE xorBits[4] = {0, 0, 255, 128};  // red at half alpha
    HICON icon = CreateIcon(nullptr, 1, 1, 1, 32, andBits, xorBits);
    ASSERT_TRUE(DrawIcon(s.dc, 0, 0, icon));
    // Over black only the source counts: 255 * 128 / 255 = 128. The single icon pixel is stretched
    // over the whole drawn size, so (10, 10) lies within it.
    EXPECT_EQ(GetPixel(s.dc, 10, 10), RGB(128, 0, 0));
    DestroyIcon(icon);
}

TEST(Icon, ResourceImagesAndRefusals) {
    // 1-bit resource image 2 x 2 with table black/white.
    std::vector<BYTE> res(40 + 8 + 2 * 4 + 2 * 4, 0);
    auto* bi = reinterpret_cast<BITMAPINFOHEADER*>(res.data());
    bi->biSize = 40;
    bi->biWidth = 2;
    // Twice the image height, because a resource image stacks the XOR rows and the AND rows in one
    // bitmap.
    bi->biHeight = 4;
    bi->biPlanes = 1;
    bi->biBitCount = 1;
    // The colour table starts at 40, after the header. Entry 0 stays black and entry 1, at 44,
    // becomes white. The XOR rows follow at 48 and the AND rows at 56, each row padded to 4 bytes.
    res[44] = res[45] = res[46] = 255;
    res[48] = 0x80;  // bottom XOR row: pixel 0 white
    HICON icon = CreateIconFromResourceEx(res.data(), DWORD(res.size()), TRUE, 0x30000, 0, 0, 0);
    ASSERT_NE(icon, nullptr);
    win32::IconImage img;
    ASSERT_TRUE(win32::icon_image(icon, &img));
    EXPECT_EQ(img.bgra[4 * 2], 255);  // bottom row first pixel, stored top-down as row 1
    DestroyIcon(icon);
    // 50 bytes end inside the first XOR row, so the image is refused. The next two calls are
    // refused for a width of 0 and for 16 bits per pixel.
    EXPECT_EQ(CreateIconFromResourceEx(res.data(), 50, TRUE, 0x30000, 0, 0, 0), nullptr);
    EXPECT_EQ(CreateIcon(nullptr, 0, 2, 1, 32, res.data(), res.data()), nullptr);
    EXPECT_EQ(CreateIcon(nullptr, 2, 2, 1, 16, res.data(), res.data()), nullptr);
}

TEST(Icon, StockIconsAreFixedAndShared) {
    // Taken before the loads, so the later comparison shows that neither loading nor destroying a
    // stock icon changes the count.
    int alive = win32::icons_alive();
    HICON q = LoadIcon(nullptr, IDI_QUESTION);
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(LoadIcon(nullptr, IDI_QUESTION), q);
    HICON a = LoadIcon(nullptr, IDI_APPLICATION);
    ASSERT_NE(a, nullptr);
    EXPECT_NE(a, q);
    win32::IconImage img;
    ASSERT_TRUE(win32::icon_image(q, &img));
    EXPECT_EQ(img.width, 32);
    EXPECT_EQ(img.height, 32);
    // Destroying a shared icon reports success but leaves it usable.
    EXPECT_TRUE(DestroyIcon(q));
    EXPECT_TRUE(win32::icon_image(q, &img));  // still alive
    EXPECT_EQ(win32::icons_alive(), alive);
    Surface s1(32, 32, RGB(1, 2, 3)), s2(32, 32, RGB(1, 2, 3));
    DrawIcon(s1.dc, 0, 0, q);
    DrawIcon(s2.dc, 0, 0, q);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) ASSERT_EQ(GetPixel(s1.dc, x, y), GetPixel(s2.dc, x, y));
    EXPECT_NE(GetPixel(s1.dc, 16, 16), RGB(1, 2, 3));
}

}  // namespace

namespace {

// XPM text: width, height, number of colours and characters per pixel, then the colours, then the
// rows. The top row "ab" is red, then transparent.
const char* const kTwoByTwo[] = {"2 2 2 1", "a c #FF0000", "b c None", "ab", "ba"};

TEST(Icon, ModuleIconsComeFromItsResources) {
    HMODULE mod = win32::register_module("icon-test");
    win32::register_icon_xpm(mod, 130, kTwoByTwo);
    HICON icon = LoadIcon(reinterpret_cast<HINSTANCE>(mod), MAKEINTRESOURCE(130));
    ASSERT_NE(icon, nullptr);
    win32::IconImage img;
    ASSERT_TRUE(win32::icon_image(icon, &img));
    EXPECT_EQ(img.width, 2);
    EXPECT_EQ(img.mask[0], 0);
    // "None" becomes mask 1. The mask holds one entry per pixel here, unlike the packed bits that
    // CreateIcon takes.
    EXPECT_EQ(img.mask[1], 1);
    EXPECT_EQ(img.bgra[2], 255);
    DestroyIcon(icon);
    // No icon was registered under 131, so the load gives null.
    EXPECT_EQ(LoadIcon(reinterpret_cast<HINSTANCE>(mod), MAKEINTRESOURCE(131)), nullptr);
}

}  // namespace
