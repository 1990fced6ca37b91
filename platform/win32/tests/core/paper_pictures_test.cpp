// The grey pictures the print tests read paper with: cropping, turning, the
// ink on them, and a PDF rendered page by page beside the test.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <cstdio>
#include <string>
#include <vector>

#include "testkit/print_service.h"
#include "testkit/testkit.h"

namespace {

// A white picture with the dark pixels named.
testkit::GrayPicture Picture(int w, int h, const std::vector<std::pair<int, int>>& dark, unsigned char level = 0) {
    // Every pixel starts white at 255, and (x, y) lies at index y * w + x: in a 9 by 6 picture,
    // (8, 5) is index 53, the last of 54. Coordinates are not checked, so a case must name only
    // pixels inside the picture.
    testkit::GrayPicture p;
    p.width = w, p.height = h;
    p.pixels.assign(static_cast<std::size_t>(w) * h, 255);
    for (const auto& [x, y] : dark) p.pixels[static_cast<std::size_t>(y) * w + x] = level;
    return p;
}

// The wanted right and bottom are one past the last dark pixel, and each band is a run of inked
// rows with its end excluded. A single pixel at (8, 5) therefore gives the box 8, 5, 9, 6 and the
// band 5 to 6. Rows 1, 2, 5 and 6 give two bands, 1 to 3 and 5 to 7, because the white rows 3 and
// 4 part them.
TEST(GrayPicture, InkIsTheBoxAndTheBandsOfTheDarkPixels) {
    struct Case {
        const char* what;
        testkit::GrayPicture picture;
        int threshold;
        testkit::Ink want;
    } cases[] = {
        {"blank", Picture(9, 6, {}), 128, {}},
        {"one pixel in the last column and row", Picture(9, 6, {{8, 5}}), 128, {8, 5, 9, 6, {{5, 6}}}},
        {"one pixel in the first column and row", Picture(9, 6, {{0, 0}}), 128, {0, 0, 1, 1, {{0, 1}}}},
        {"two lines with white rows between", Picture(9, 8, {{2, 1}, {6, 2}, {3, 5}, {4, 6}, {5, 6}}), 128,
         {2, 1, 7, 7, {{1, 3}, {5, 7}}}},
        {"a row inked at both ends", Picture(9, 6, {{0, 3}, {8, 3}}), 128, {0, 3, 9, 4, {{3, 4}}}},
        {"a later row reaching further right", Picture(9, 6, {{1, 1}, {2, 3}, {7, 3}}), 128,
         {1, 1, 8, 4, {{1, 2}, {3, 4}}}},
        {"a later row reaching further left", Picture(9, 6, {{5, 1}, {6, 2}, {1, 2}}), 128,
         {1, 1, 7, 3, {{1, 3}}}},
        {"a grey as dark as the threshold is no ink", Picture(9, 6, {{4, 4}}, 128), 128, {}},
        {"a grey just darker is", Picture(9, 6, {{4, 4}}, 127), 128, {4, 4, 5, 5, {{4, 5}}}},
        {"a lighter threshold sees grey", Picture(9, 6, {{1, 2}, {7, 2}}, 150), 200, {1, 2, 8, 3, {{2, 3}}}},
    };
    for (const Case& c : cases) {
        const testkit::Ink ink = testkit::ink_of(c.picture, c.threshold);
        EXPECT_EQ(ink.blank(), c.want.blank()) << c.what;
        // For a picture without ink only blank() is compared; the box and bands of such a result
        // are left open.
        if (c.want.blank()) continue;
        EXPECT_EQ(ink.left, c.want.left) << c.what;
        EXPECT_EQ(ink.top, c.want.top) << c.what;
        EXPECT_EQ(ink.right, c.want.right) << c.what;
        EXPECT_EQ(ink.bottom, c.want.bottom) << c.what;
        EXPECT_EQ(ink.bands, c.want.bands) << c.what;
    }
}

// Every pixel of its own level, in a picture larger than the tiles a turn
// goes by and of no multiple of them.
testkit::GrayPicture Levels(int w, int h) {
    // The level rises by 7 to the right and by 13 downwards, modulo 251, so neighbouring pixels
    // always differ and a copy shifted by one shows up. The modulus also keeps each value within
    // an unsigned char.
    testkit::GrayPicture p;
    p.width = w, p.height = h;
    // Rows are the outer loop because pixels are appended in storage order, row after row.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) p.pixels.push_back(static_cast<unsigned char>((x * 7 + y * 13) % 251));
    return p;
}

// The box is cut to the picture first: -20 to 170 across a width of 150 leaves 0 to 150. A side
// that ends before it starts counts as 0, not as a negative length, and the other side keeps its
// own: 30 to 30 by 30 to 40 gives width 0 and height 10.
TEST(GrayPicture, ACropKeepsThePixelsInsideItsBox) {
    const testkit::GrayPicture p = Levels(150, 70);
    struct Case {
        const char* what;
        int left, top, right, bottom;
        int x0, y0, width, height;  // what remains of the box inside the picture
    } cases[] = {
        {"inside", 10, 5, 140, 66, 10, 5, 130, 61},
        {"all of it", 0, 0, 150, 70, 0, 0, 150, 70},
        {"over the edges", -20, -3, 170, 90, 0, 0, 150, 70},
        {"one pixel", 149, 69, 150, 70, 149, 69, 1, 1},
        {"nothing", 30, 30, 30, 40, 30, 30, 0, 10},
        {"turned inside out", 60, 40, 20, 10, 60, 40, 0, 0},
    };
    for (const Case& c : cases) {
        const testkit::GrayPicture crop = p.crop(c.left, c.top, c.right, c.bottom);
        // The sizes are asserted, not just expected, because the loop below reads the crop by
        // these measures. Where a side is 0 the loop does not run, so x0 and y0 have no effect in
        // those cases.
        ASSERT_EQ(crop.width, c.width) << c.what;
        ASSERT_EQ(crop.height, c.height) << c.what;
        ASSERT_EQ(crop.pixels.size(), static_cast<std::size_t>(c.width) * c.height) << c.what;
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
                ASSERT_EQ(crop.at(x, y), p.at(c.x0 + x, c.y0 + y)) << c.what << " at " << x << "," << y;
    }
}

TEST(GrayPicture, TurnedClockwiseTheLeftColumnBecomesTheTopRow) {
    // Wide, tall, one pixel thin in either direction, and 64 by 128 with sides that are powers of
    // two: width and height mixed up would show in each of these shapes.
    for (const auto& [w, h] : std::vector<std::pair<int, int>>{{150, 70}, {70, 150}, {1, 5}, {5, 1}, {64, 128}}) {
        const testkit::GrayPicture p = Levels(w, h), turned = p.turned_clockwise();
        ASSERT_EQ(turned.width, h);
        ASSERT_EQ(turned.height, w);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                ASSERT_EQ(turned.at(h - 1 - y, x), p.at(x, y)) << w << "x" << h << " at " << x << "," << y;
        // Four turns are none.
        EXPECT_EQ(turned.turned_clockwise().turned_clockwise().turned_clockwise().pixels, p.pixels);
    }
}

// A PDF of A6 pages at 300 dpi, each with a black box at the place given in
// pixels (left, top, width, height).
void WritePdf(const std::string& path, const std::vector<QRect>& boxes) {
    // With the resolution at 300 and no margins, the painter's units are the pixels of a 300 dpi
    // rendering, counted from the corner of the paper. Other settings would shift or scale the
    // boxes the test looks for.
    QPdfWriter pdf(QString::fromStdString(path));
    pdf.setResolution(300);
    pdf.setPageSize(QPageSize(QPageSize::A6));
    pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
    // Declared after the writer, the painter is destroyed first and ends the drawing while the
    // writer still exists. The file is complete when the function returns.
    QPainter painter(&pdf);
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        // The writer begins with a page already open, so a new one is needed only before the
        // second box and later ones. Doing it for the first too would leave a blank page in front.
        if (i > 0) pdf.newPage();
        painter.fillRect(boxes[i], Qt::black);
    }
}

TEST(PaperRendering, EveryPageOfTheFileAsItWasWhenBegun) {
    // QGuiApplication keeps using argc and argv after its constructor returns, so both are locals
    // declared before it and outlive it.
    int argc = 1;
    char name[] = "test";
    char* argv[] = {name};
    QGuiApplication app(argc, argv);
    testkit::TempFolder folder;
    const std::string pdf = folder.file("job.pdf");
    const std::vector<QRect> boxes = {QRect(100, 200, 300, 150), QRect(700, 1200, 400, 500),
                                      QRect(0, 0, 1230, 20)};
    WritePdf(pdf, boxes);
    // The rendering must be begun before the file is written again. Were the file read only when
    // pages() is called, the one page of the second job would turn up in place of these three.
    testkit::PaperRendering rendering(pdf, 300);
    // The queue prints another job into the same file.
    WritePdf(pdf, {QRect(600, 600, 10, 10)});

    const std::vector<testkit::GrayPicture>& pages = rendering.pages();
    ASSERT_EQ(pages.size(), boxes.size());
    // A6 as the file gives it, in whole points.
    const QSize points = QPageSize(QPageSize::A6).sizePoints();
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        // There are 72 points to the inch, so one point is 300 / 72, about 4.17 pixels. A page
        // size seldom comes out whole, hence the tolerance of one pixel.
        EXPECT_NEAR(pages[i].width, points.width() * 300.0 / 72, 1) << "page " << i + 1;
        EXPECT_NEAR(pages[i].height, points.height() * 300.0 / 72, 1) << "page " << i + 1;
        const testkit::Ink ink = testkit::ink_of(pages[i]);
        const QRect& box = boxes[i];
        EXPECT_NEAR(ink.left, box.left(), 1) << "page " << i + 1;
        EXPECT_NEAR(ink.top, box.top(), 1) << "page " << i + 1;
        // QRect::right() would be left + width - 1, while the ink ends one past its last pixel.
        // For the first box that is 100 + 300 = 400, not 399; the bottom follows the same rule.
        EXPECT_NEAR(ink.right, box.left() + box.width(), 1) << "page " << i + 1;
        EXPECT_NEAR(ink.bottom, box.top() + box.height(), 1) << "page " << i + 1;
        EXPECT_EQ(ink.bands.size(), 1u) << "page " << i + 1;
    }
    // Taken again: the same pages.
    EXPECT_EQ(&rendering.pages(), &pages);

    // One page alone, as the file is now.
    int count = 0;
    // Page numbers start at 1, and count receives the number of pages in the file, not the number
    // rendered.
    const testkit::GrayPicture now = testkit::render_paper(pdf, 1, 300, &count);
    EXPECT_EQ(count, 1);
    const testkit::Ink ink = testkit::ink_of(now);
    EXPECT_NEAR(ink.left, 600, 1);
    EXPECT_NEAR(ink.top, 600, 1);
    // A page past the end gives an empty picture, yet count still reports the one page there is.
    EXPECT_TRUE(testkit::render_paper(pdf, 2, 300, &count).empty());
    EXPECT_EQ(count, 1);
}

TEST(PaperRendering, NoPagesOfAFileThatIsNoneOrNoPdf) {
    testkit::TempFolder folder;
    EXPECT_TRUE(testkit::PaperRendering(folder.file("missing.pdf")).pages().empty());
    // The text starts like a real PDF, so looking at the first bytes alone is not enough to turn
    // it down.
    folder.write("text.pdf", "%PDF-1.4\nnot a PDF after all\n");
    EXPECT_TRUE(testkit::PaperRendering(folder.file("text.pdf")).pages().empty());
    // Starting from -1 shows that the call itself writes the 0, even when it fails.
    int count = -1;
    EXPECT_TRUE(testkit::render_paper(folder.file("text.pdf"), 1, 300, &count).empty());
    EXPECT_EQ(count, 0);
}

}  // namespace
