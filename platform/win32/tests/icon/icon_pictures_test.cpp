// Icons drawn at the desktop's sizes: the pictures of windows and of the icon theme.
#include <gtest/gtest.h>

#include <QImage>
#include <vector>

#include "icon/icon_pictures.h"
#include "testkit/testkit.h"
#include "win32/icon.h"

namespace {

// A 32 x 32 icon: a red left half, a blue right half, four clear top rows and an
// inverting pixel at (5, 5).
HICON halves_icon() {
    // The mask has one bit per pixel, so 32 pixels take 4 bytes a row. Colour is blue, green, red,
    // alpha; alpha stays 0 throughout, so what is opaque follows from the mask alone.
    std::vector<BYTE> mask(4 * 32, 0), colour(32 * 32 * 4, 0);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            BYTE* c = &colour[(y * 32 + x) * 4];
            if (x < 16) c[2] = 255;
            else c[0] = 255;
            // The leftmost pixel is the highest bit: x = 5 sets 0x80 >> 5 = 0x04 in the first byte
            // of its row.
            if (y < 4 || (x == 5 && y == 5)) mask[y * 4 + x / 8] |= static_cast<BYTE>(0x80 >> (x % 8));
            // Mask 1 with black is clear, mask 1 with a colour inverts. The top rows therefore
            // lose their colour, while (5, 5) keeps its red.
            if (y < 4) c[0] = c[1] = c[2] = 0;
        }
    return CreateIcon(nullptr, 32, 32, 1, 32, mask.data(), colour.data());
}

}  // namespace

TEST(IconPictures, AtEachSizeWithTheMaskClear) {
    HICON icon = halves_icon();
    ASSERT_TRUE(icon);
    for (int size : win32::theme_icon_sizes()) {
        const QImage pic = win32::detail::icon_picture(icon, size);
        ASSERT_EQ(pic.size(), QSize(size, size)) << size;
        // Three quarters down is well below the clear rows and the inverting pixel, at whatever
        // size.
        const int y = size * 3 / 4;
        EXPECT_EQ(pic.pixel(size / 8, y), qRgba(255, 0, 0, 255)) << size;
        EXPECT_EQ(pic.pixel(size - 1 - size / 8, y), qRgba(0, 0, 255, 255)) << size;
        EXPECT_EQ(qAlpha(pic.pixel(size / 2, 0)), 0) << size;
    }
    // Whole-pixel enlargement: no blend at the seam, the inverting pixel clear.
    const QImage big = win32::detail::icon_picture(icon, 128);
    // 128 / 32 makes blocks of 4 pixels, so the seam between columns 15 and 16 falls exactly
    // between 63 and 64.
    EXPECT_EQ(big.pixel(63, 100), qRgba(255, 0, 0, 255));
    EXPECT_EQ(big.pixel(64, 100), qRgba(0, 0, 255, 255));
    EXPECT_EQ(qAlpha(big.pixel(5 * 4 + 1, 5 * 4 + 1)), 0);
    EXPECT_TRUE(win32::detail::icon_picture(nullptr, 32).isNull());
    DestroyIcon(icon);
}

TEST(IconPictures, WrittenAsTheThemesFiles) {
    testkit::TempFolder tmp;
    HICON icon = halves_icon();
    ASSERT_TRUE(win32::write_theme_icons(icon, tmp.path() + "hicolor", "limnery"));
    for (int size : win32::theme_icon_sizes()) {
        const std::string dim = std::to_string(size) + "x" + std::to_string(size);
        QImage back(QString::fromStdString(tmp.path() + "hicolor/" + dim + "/apps/limnery.png"));
        ASSERT_EQ(back.size(), QSize(size, size)) << dim;
        // The file may load in another pixel format, and images of different formats do not
        // compare equal.
        EXPECT_EQ(back.convertToFormat(QImage::Format_ARGB32), win32::detail::icon_picture(icon, size)) << dim;
    }
    EXPECT_FALSE(win32::write_theme_icons(nullptr, tmp.path() + "none", "limnery"));
    // A plain file sits at the target path, so no folder can be made beneath it.
    tmp.write("blocked", "a file where a folder should be");
    EXPECT_FALSE(win32::write_theme_icons(icon, tmp.path() + "blocked", "limnery"));
    DestroyIcon(icon);
}
