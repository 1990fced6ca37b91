// Pictures: loading by extension, the failure cases, drawing and writing.
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <fstream>

extern "C" {
#include <jpeglib.h>
}

#include "testkit/environment.h"
#include "vcl/gifimage.h"
#include "vcl/graphics.h"
#include "vcl/jpeg.h"

using namespace vcl;

namespace {

// Red rises with x and green with y while blue stays 0x40, so a swapped channel, a mirrored
// picture or a flipped row order changes the values. For w = 3 the reds are 0, 127 and 255. With
// alpha the left half gets alpha 0 but keeps its colours.
TPixels gradient(int w, int h, bool alpha = false) {
    TPixels p;
    p.Width = w;
    p.Height = h;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The shift by 24 below needs an unsigned 32-bit value: 255 << 24 does not fit a
            // signed int.
            std::uint32_t a = alpha && x < w / 2 ? 0 : 255;
            // max(1, w - 1) keeps a picture one pixel wide or high from dividing by zero; its
            // single column or row gets 0.
            p.Argb.push_back((a << 24) | (std::uint32_t(x * 255 / std::max(1, w - 1)) << 16) |
                             (std::uint32_t(y * 255 / std::max(1, h - 1)) << 8) | 0x40);
        }
    return p;
}

// The stream closes when it goes out of scope, so the file is complete once the call returns and a
// reader may open it at once.
void write_bytes(const std::string& path, const std::vector<std::uint8_t>& d) {
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(d.data()), static_cast<std::streamsize>(d.size()));
}

// A file that cannot be opened gives an empty vector rather than an error, so callers that index
// into the result check its size or rely on a save that has just succeeded.
std::vector<std::uint8_t> read_bytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// A JPEG in another colour space, written by libjpeg itself.
void write_jpeg(const std::string& path, int w, int h, J_COLOR_SPACE space, int comps) {
    jpeg_compress_struct c;
    jpeg_error_mgr e;
    // The error manager has to be in place before jpeg_create_compress, which may already report
    // through it. The standard one ends the process on a fatal error, so nothing after this needs
    // to test for one.
    c.err = jpeg_std_error(&e);
    jpeg_create_compress(&c);
    FILE* f = std::fopen(path.c_str(), "wb");
    jpeg_stdio_dest(&c, f);
    c.image_width = static_cast<JDIMENSION>(w);
    c.image_height = static_cast<JDIMENSION>(h);
    // jpeg_set_defaults picks the colour space of the file from in_color_space, so these fields
    // must be filled in before it is called.
    c.input_components = comps;
    c.in_color_space = space;
    jpeg_set_defaults(&c);
    jpeg_start_compress(&c, TRUE);
    std::vector<JSAMPLE> row(static_cast<std::size_t>(w * comps), 0);
    // Every sample is the same, so JPEG loss hardly moves the values and a reader can be checked
    // against them: 255 in all four CMYK channels, 128 for the other spaces.
    for (int i = 0; i < w * comps; ++i) row[static_cast<std::size_t>(i)] = static_cast<JSAMPLE>(space == JCS_CMYK ? 255 : 128);
    while (c.next_scanline < c.image_height) {
        JSAMPROW r = row.data();
        // The library advances next_scanline itself, by one for each row written here, and that is
        // what ends the loop.
        jpeg_write_scanlines(&c, &r, 1);
    }
    // Finishing flushes the last buffered bytes to f, so the file may be closed only after it.
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    std::fclose(f);
}

// A GIF: w x h screen, a frame at (fx, fy) of fw x fh, colour index 1, transparent index 0 when asked.
void write_gif(const std::string& path, int w, int h, int fx, int fy, int fw, int fh, bool transparent, bool interlace = false) {
    // The left half of the frame is index 0 and the right half 1 + y % 3, so the colour tells
    // which frame row a pixel came from: red, green, blue, red and so on. The ASSERT returns from
    // this helper only; the calling test goes on.
    int err = 0;
    GifFileType* g = EGifOpenFileName(path.c_str(), false, &err);
    ASSERT_TRUE(g);
    GifColorType colours[4] = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    ColorMapObject* map = GifMakeMapObject(4, colours);
    // The graphic control extension exists only in GIF89a, and the version goes out with the
    // screen descriptor, so it must be chosen before that.
    EGifSetGifVersion(g, true);
    EGifPutScreenDesc(g, w, h, 2, 0, map);
    if (transparent) {
        // Flag bit 0 switches transparency on, the next two bytes are a zero delay, and the last
        // is the transparent index 0. The block applies to the image that follows it, so it has to
        // precede the image descriptor.
        GifByteType ext[4] = {1, 0, 0, 0};
        EGifPutExtension(g, GRAPHICS_EXT_FUNC_CODE, 4, ext);
    }
    // The null colour map means that the frame uses the global map of the screen descriptor.
    EGifPutImageDesc(g, fx, fy, fw, fh, interlace, nullptr);
    std::vector<GifPixelType> line(static_cast<std::size_t>(fw));
    std::vector<int> order;
    // giflib only records the interlace flag; the rows must be handed over in stored order. For fh
    // = 9 the four passes give 0, 8, then 4, then 2, 6, then 1, 3, 5, 7.
    if (interlace) {
        const int start[] = {0, 4, 2, 1}, step[] = {8, 8, 4, 2};
        for (int pass = 0; pass < 4; ++pass)
            for (int y = start[pass]; y < fh; y += step[pass]) order.push_back(y);
    } else {
        for (int y = 0; y < fh; ++y) order.push_back(y);
    }
    for (int y : order) {
        // y is the row in the picture, not the position in the file, so an interlaced file and a
        // plain one of the same size decode to the same pixels.
        for (int x = 0; x < fw; ++x) line[static_cast<std::size_t>(x)] = static_cast<GifPixelType>(x < fw / 2 ? 0 : 1 + (y % 3));
        EGifPutLine(g, line.data(), fw);
    }
    EGifCloseFile(g, &err);
    GifFreeMapObject(map);
}

// An icon file with one 32-bit image of w x h.
std::vector<std::uint8_t> icon_file(int w, int h) {
    // Laid out as a 6-byte directory, one 16-byte entry, a 40-byte bitmap header, the colour rows
    // and then the mask rows. All numbers are little-endian, which p16 and p32 produce byte by
    // byte.
    std::vector<std::uint8_t> d;
    auto p16 = [&](int v) { d.push_back(static_cast<std::uint8_t>(v)); d.push_back(static_cast<std::uint8_t>(v >> 8)); };
    auto p32 = [&](std::uint32_t v) { p16(static_cast<int>(v & 0xFFFF)); p16(static_cast<int>(v >> 16)); };
    // The mask has one bit per pixel and its rows are padded to 32 bits, so widths 16 and 32 both
    // take 4 bytes a row.
    int mask_stride = ((w + 31) / 32) * 4;
    // Header, colours and mask together: 40 + 4096 + 128 = 4264 bytes for 32 x 32.
    std::uint32_t size = 40 + static_cast<std::uint32_t>(w * h * 4 + mask_stride * h);
    p16(0); p16(1); p16(1);
    d.push_back(static_cast<std::uint8_t>(w)); d.push_back(static_cast<std::uint8_t>(h)); d.push_back(0); d.push_back(0);
    // The image data starts at 22, right after the directory (6) and its single entry (16).
    p16(1); p16(32); p32(size); p32(22);
    // The height in the bitmap header is doubled because it counts the colour rows and the mask
    // rows together.
    p32(40); p32(static_cast<std::uint32_t>(w)); p32(static_cast<std::uint32_t>(h * 2)); p16(1); p16(32);
    p32(0); p32(0); p32(0); p32(0); p32(0); p32(0);
    // Bytes are blue, green, red, alpha, so every pixel is opaque red; the zero mask below marks
    // none of them as transparent.
    for (int i = 0; i < w * h; ++i) { d.push_back(0); d.push_back(0); d.push_back(255); d.push_back(255); }
    for (int i = 0; i < mask_stride * h; ++i) d.push_back(0);
    return d;
}

// A placeable metafile with bounds l, t, r, b at `inch` units per inch and one rectangle.
std::vector<std::uint8_t> wmf_file(int l, int t, int r, int b, int inch) {
    // A 22-byte placeable header comes first, then the ordinary metafile, whose sizes are counted
    // in 16-bit words instead of bytes.
    std::vector<std::uint8_t> d;
    auto p16 = [&](int v) { d.push_back(static_cast<std::uint8_t>(v)); d.push_back(static_cast<std::uint8_t>(v >> 8)); };
    auto p32 = [&](std::uint32_t v) { p16(static_cast<int>(v & 0xFFFF)); p16(static_cast<int>(v >> 16)); };
    p32(0x9AC6CDD7u); p16(0); p16(l); p16(t); p16(r); p16(b); p16(inch); p32(0);
    std::uint16_t sum = 0;
    // The checksum is the XOR of the ten words before it, so it can only be computed once the
    // bounds and the inch value are written.
    for (std::size_t i = 0; i < 20; i += 2) sum ^= static_cast<std::uint16_t>(d[i] | (d[i + 1] << 8));
    p16(sum);
    // Header: 9 words; records: SETWINDOWORG, SETWINDOWEXT, RECTANGLE, EOF.
    std::uint32_t words = 9 + 5 + 5 + 7 + 3;
    // The 7 is the length of the longest record, the rectangle; `words` must change with the
    // records below, here 29 in all.
    p16(1); p16(9); p16(0x300); p32(words); p16(0); p32(7); p16(0);
    // Metafile records store their arguments last to first: y before x here, height before width
    // next, and bottom, right, top, left for the rectangle. Each length includes the three words
    // of size and function number.
    p32(5); p16(0x020B); p16(t); p16(l);
    p32(5); p16(0x020C); p16(b - t); p16(r - l);
    p32(7); p16(0x041B); p16(b); p16(r); p16(t); p16(l);
    p32(3); p16(0);
    return d;
}

// Only the header, with no records after it; a caller that wants a drawing appends records and
// then corrects the total size at offset 48. The arguments are the frame in hundredths of a
// millimetre, while the bounds stay at 0, 0, 100, 50.
std::vector<std::uint8_t> emf_header(int l, int t, int r, int b) {
    std::vector<std::uint8_t> d(108, 0);
    auto put = [&](std::size_t at, std::uint32_t v) { for (int i = 0; i < 4; ++i) d[at + i] = static_cast<std::uint8_t>(v >> (8 * i)); };
    put(0, 1); put(4, 108);
    put(8, 0); put(12, 0); put(16, 100); put(20, 50);
    put(24, static_cast<std::uint32_t>(l)); put(28, static_cast<std::uint32_t>(t));
    put(32, static_cast<std::uint32_t>(r)); put(36, static_cast<std::uint32_t>(b));
    // The signature at 40 spells " EMF" in little-endian order; the size at 48 is that of the bare
    // header.
    put(40, 0x464D4520u); put(44, 0x10000); put(48, 108); put(52, 1);
    return d;
}

}  // namespace

// The sizes come from the format's own idea of size: a GIF reports its 30 x 20 screen and not the
// 10 x 6 frame, and an icon reports 32 x 32 even when the file holds 16 x 16. The metafiles all
// measure one inch by half an inch, which is 96 x 48 pixels at 96 per inch: 1440 units at 1440 per
// inch, 1000 at 1000, or 2540 hundredths of a millimetre.
TEST(VclPicture, LoadsEachKindByExtensionInEitherCase) {
    testkit::TempFolder tmp;
    {
        TJPEGImage j;
        TBitmap b;
        b.SetPixels(gradient(40, 30));
        j.Assign(&b);
        j.SaveToFile(tmp.file("a.jpg"));
        j.SaveToFile(tmp.file("A.JPEG"));
        b.SaveToFile(tmp.file("b.bmp"));
        b.SaveToFile(tmp.file("B.BMP"));
    }
    write_jpeg(tmp.file("grey.jpg"), 20, 10, JCS_GRAYSCALE, 1);
    write_jpeg(tmp.file("cmyk.jpg"), 12, 8, JCS_CMYK, 4);
    write_gif(tmp.file("c.gif"), 30, 20, 5, 4, 10, 6, true);
    write_gif(tmp.file("C.GIF"), 30, 20, 0, 0, 30, 20, false, true);
    write_bytes(tmp.file("d.ico"), icon_file(32, 32));
    write_bytes(tmp.file("D16.ICO"), icon_file(16, 16));
    write_bytes(tmp.file("e.wmf"), wmf_file(0, 0, 1440, 720, 1440));
    // Bounds that do not start at 0 show that the size is right minus left, not the right edge:
    // 1100 - 100 = 1000 units.
    write_bytes(tmp.file("E.WMF"), wmf_file(100, 100, 1100, 600, 1000));
    write_bytes(tmp.file("f.emf"), emf_header(0, 0, 2540, 1270));
    struct Case {
        const char* name;
        int w, h;
    } cases[] = {{"a.jpg", 40, 30}, {"A.JPEG", 40, 30}, {"b.bmp", 40, 30}, {"B.BMP", 40, 30},
                 {"grey.jpg", 20, 10}, {"cmyk.jpg", 12, 8}, {"c.gif", 30, 20}, {"C.GIF", 30, 20},
                 {"d.ico", 32, 32}, {"D16.ICO", 32, 32}, {"e.wmf", 96, 48}, {"E.WMF", 96, 48},
                 {"f.emf", 96, 48}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TPicture p;
        // The ASSERT leaves the test at the first file that fails to load, since the sizes of an
        // empty picture would say nothing.
        ASSERT_NO_THROW(p.LoadFromFile(tmp.file(c.name)));
        EXPECT_EQ(p.Width(), c.w);
        EXPECT_EQ(p.Height(), c.h);
    }
}

TEST(VclPicture, ReadersGiveTheRightPixels) {
    testkit::TempFolder tmp;
    write_jpeg(tmp.file("grey.jpg"), 16, 8, JCS_GRAYSCALE, 1);
    write_jpeg(tmp.file("cmyk.jpg"), 16, 8, JCS_CMYK, 4);  // stored 255 everywhere: white when inverted, black otherwise
    write_gif(tmp.file("t.gif"), 30, 20, 5, 4, 10, 6, true);
    TJPEGImage g;
    g.LoadFromFile(tmp.file("grey.jpg"));
    std::uint32_t v = g.Pixels().At(3, 3);
    // Red equal to blue shows a grey pixel; the tolerance of 2 on the next check leaves room for
    // JPEG rounding of the 128 written.
    EXPECT_EQ((v >> 16) & 0xFF, v & 0xFF);
    EXPECT_NEAR(static_cast<int>(v & 0xFF), 128, 2);
    EXPECT_TRUE(g.Grayscale());
    TJPEGImage c;
    c.LoadFromFile(tmp.file("cmyk.jpg"));
    std::uint32_t cv = c.Pixels().At(2, 2) & 0xFFFFFF;
    // Either reading of the stored values is accepted, but a mixed colour would mean that the four
    // channels were combined wrongly.
    EXPECT_TRUE(cv == 0 || cv == 0xFFFFFF) << std::hex << cv;
    TGIFImage gif;
    gif.LoadFromFile(tmp.file("t.gif"));
    EXPECT_TRUE(gif.Transparent());
    EXPECT_EQ(gif.Pixels().At(0, 0) >> 24, 0u);          // outside the frame
    EXPECT_EQ(gif.Pixels().At(5, 4) >> 24, 0u);          // transparent index
    // The frame starts at x = 5 and is 10 wide, so picture column 12 is frame column 7, in the
    // coloured half.
    EXPECT_EQ(gif.Pixels().At(12, 4), 0xFFFF0000u);      // colour 1 = red, row 0
    EXPECT_EQ(gif.Pixels().At(12, 5), 0xFF00FF00u);      // row 1 = colour 2
}

TEST(VclPicture, InterlacedGifRowsComeInOrder) {
    testkit::TempFolder tmp;
    // Nine rows make the first pass hold two of them, 0 and 8. A reader that kept the stored order
    // would put row 8 (blue) in place of row 1 (green).
    write_gif(tmp.file("i.gif"), 8, 9, 0, 0, 8, 9, false, true);
    TGIFImage gif;
    gif.LoadFromFile(tmp.file("i.gif"));
    const std::uint32_t colours[3] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu};
    // Column 6 lies in the right half of the 8 pixels, where the colour follows the row.
    for (int y = 0; y < 9; ++y) EXPECT_EQ(gif.Pixels().At(6, y), colours[y % 3]) << y;
}

TEST(VclPicture, FailuresRaiseAndKeepThePreviousPicture) {
    testkit::TempFolder tmp;
    TBitmap b;
    b.SetPixels(gradient(64, 48));
    TJPEGImage j;
    j.Assign(&b);
    j.SaveToFile(tmp.file("good.jpg"));
    auto jpeg = read_bytes(tmp.file("good.jpg"));
    // Half of the data keeps a valid JPEG header, so the failure has to be noticed while decoding
    // and not from the first bytes.
    write_bytes(tmp.file("cut.jpg"), std::vector<std::uint8_t>(jpeg.begin(), jpeg.begin() + static_cast<long>(jpeg.size() / 2)));
    write_gif(tmp.file("good.gif"), 30, 20, 0, 0, 30, 20, false);
    auto gif = read_bytes(tmp.file("good.gif"));
    // Taking 12 bytes off the end removes the trailer and the tail of the image data, while the
    // screen and frame descriptors stay intact.
    write_bytes(tmp.file("cut.gif"), std::vector<std::uint8_t>(gif.begin(), gif.begin() + static_cast<long>(gif.size() - 12)));
    // A BMP header claiming 100000 x 100000 with no pixels behind it.
    std::vector<std::uint8_t> big(54, 0);
    auto put = [&](std::size_t at, std::uint32_t v) { for (int i = 0; i < 4; ++i) big[at + i] = static_cast<std::uint8_t>(v >> (8 * i)); };
    // At 24 bits this would need 100000 * 300000 = 30,000,000,000 bytes, more than 32 bits can
    // count, so a size computed in 32 bits would wrap to a smaller number.
    big[0] = 'B'; big[1] = 'M'; put(2, 54); put(10, 54); put(14, 40); put(18, 100000); put(22, 100000);
    big[26] = 1; big[28] = 24;
    write_bytes(tmp.file("huge.bmp"), big);
    // No width here and no height in the next file: the records are well formed but the picture
    // has no area.
    write_bytes(tmp.file("flat.wmf"), wmf_file(0, 0, 0, 720, 1440));
    write_bytes(tmp.file("flat.emf"), emf_header(0, 0, 2540, 0));
    tmp.write("notes.txt", "text");
    tmp.write("fake.bmp", "BMnot really");
    tmp.write("empty.ico", "");
    // Also covers an extension that no reader handles, a right signature followed by nonsense, an
    // empty file and one that does not exist. All of them raise the same exception type.
    for (const char* name : {"notes.txt", "cut.jpg", "cut.gif", "huge.bmp", "flat.wmf", "flat.emf", "fake.bmp",
                             "empty.ico", "missing.jpg"}) {
        SCOPED_TRACE(name);
        TPicture p;
        p.LoadFromFile(tmp.file("good.jpg"));
        // The same object must survive, not merely an equal one, because callers may hold this
        // pointer across a failed load. The width check then shows that its contents were not
        // overwritten either.
        TGraphic* before = p.Graphic();
        EXPECT_THROW(p.LoadFromFile(tmp.file(name)), EInvalidGraphic);
        EXPECT_EQ(p.Graphic(), before);
        EXPECT_EQ(p.Width(), 64);
    }
}

TEST(VclPicture, EnhancedMetafilesArePlayed) {
    // Bounds 0,0-99,49 on a 2540 x 1270 frame (96 x 48 pixels), one red
    // rectangle over the right half drawn with a red brush.
    auto d = emf_header(0, 0, 2540, 1270);
    auto p32 = [&](std::uint32_t v) { for (int i = 0; i < 4; ++i) d.push_back(static_cast<std::uint8_t>(v >> (8 * i))); };
    // d grows with p32, so the lambda indexes the vector afresh on each call and keeps no pointer
    // into it.
    auto put = [&](std::size_t at, std::uint32_t v) { for (int i = 0; i < 4; ++i) d[at + i] = static_cast<std::uint8_t>(v >> (8 * i)); };
    // The handle count includes the reserved index 0, so the brush at index 1 fits.
    put(56, 3);  // handles
    // Each record starts with its type and its length in bytes. The colour has red in the lowest
    // byte, the reverse of the 0xAARRGGBB pixels compared below.
    p32(39); p32(24); p32(1); p32(0); p32(0x0000FF); p32(0);   // CREATEBRUSHINDIRECT 1: solid red
    p32(37); p32(12); p32(1);                                  // SELECTOBJECT 1
    // The high bit marks a stock object instead of an index into the handle table. Without the
    // null pen an outline would be drawn as well.
    p32(37); p32(12); p32(0x80000008u);                        // SELECTOBJECT NULL_PEN
    p32(43); p32(24); p32(50); p32(0); p32(100); p32(50);      // RECTANGLE 50,0,100,50
    // A length of 28 covers type, size, four bounds and the count; the 8 extra bytes are the two
    // points (0, 0) and (0, 49), which enclose no area and so leave the checked pixels alone.
    p32(86); p32(28 + 8); p32(0); p32(0); p32(0); p32(0); p32(2); p32(0); p32(0x00310000u);  // POLYGON16 with 2 points
    p32(86); p32(28); p32(0); p32(0); p32(0); p32(0); p32(1000000);  // a count beyond the record: skipped
    p32(14); p32(20); p32(0); p32(0); p32(20);                  // EOF
    // The total can be written only after the last record has been appended.
    put(48, static_cast<std::uint32_t>(d.size()));
    testkit::TempFolder tmp;
    write_bytes(tmp.file("r.emf"), d);
    TMetafile m;
    m.LoadFromFile(tmp.file("r.emf"));
    EXPECT_TRUE(m.Enhanced());
    TPixels px = m.Pixels();
    ASSERT_EQ(px.Width, 96);
    // x = 10 of 96 is about 10 of the 100 units, left of the rectangle, and x = 80 is about 83,
    // inside it. The mask drops the alpha byte.
    EXPECT_EQ(px.At(10, 20) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(px.At(80, 20) & 0xFFFFFF, 0xFF0000u);
}

TEST(VclCanvas, StretchDrawAveragesWhenShrinkingAndPutsTransparencyOnWhite) {
    // 4 x 2 of black and white columns shrunk to 2 x 1: every output pixel averages one pair.
    TPixels src;
    src.Width = 4;
    src.Height = 2;
    // The width is even, so i % 2 gives the same colour in both rows and the result is columns,
    // not a chequerboard.
    for (int i = 0; i < 8; ++i) src.Argb.push_back(i % 2 ? 0xFFFFFFFFu : 0xFF000000u);
    TBitmap s;
    s.SetPixels(src);
    TBitmap d(2, 1);
    d.Canvas()->StretchDraw(Rect(0, 0, 2, 1), &s);
    // The mean of 0 and 255 is 127.5, hence the tolerance of 1; picking a single source pixel
    // would give 0 or 255.
    EXPECT_NEAR(d.Canvas()->Pixel(0, 0) & 0xFF, 128, 1);
    EXPECT_NEAR(d.Canvas()->Pixel(1, 0) & 0xFF, 128, 1);
    // Enlarging 2 -> 4 is bilinear between the centres: 0, 64, 191, 255.
    TPixels two;
    two.Width = 2;
    two.Height = 1;
    two.Argb = {0xFF000000u, 0xFFFFFFFFu};
    TBitmap t;
    t.SetPixels(two);
    TBitmap e(4, 1);
    e.Canvas()->StretchDraw(Rect(0, 0, 4, 1), &t);
    EXPECT_EQ(e.Canvas()->Pixel(0, 0) & 0xFF, 0);
    // The centre of output pixel 1 falls at 1.5 / 2 - 0.5 = 0.25 between the two source centres,
    // so 0.25 * 255 is about 64. Pixels 0 and 3 fall outside the centres and take the edge colour
    // unchanged.
    EXPECT_NEAR(e.Canvas()->Pixel(1, 0) & 0xFF, 64, 1);
    EXPECT_NEAR(e.Canvas()->Pixel(2, 0) & 0xFF, 191, 1);
    EXPECT_EQ(e.Canvas()->Pixel(3, 0) & 0xFF, 255);
    // Transparent GIF pixels land as the white of the new bitmap.
    testkit::TempFolder tmp;
    write_gif(tmp.file("t.gif"), 30, 20, 0, 0, 30, 20, true);
    TGIFImage gif;
    gif.LoadFromFile(tmp.file("t.gif"));
    TBitmap w(30, 20);
    w.Canvas()->StretchDraw(Rect(0, 0, 30, 20), &gif);
    EXPECT_EQ(w.Canvas()->Pixel(2, 2), clWhite);
    // Column 25 is in the right half, and row 0 has colour 1, red.
    EXPECT_EQ(w.Canvas()->Pixel(25, 0), clRed);
}

// Pictures that hold their pixels are drawn in place into the bitmap: the
// same as drawing onto a copy of its pixels, over what was there (through
// transparency), clipped at its edges, the rest untouched.
TEST(VclCanvas, StretchDrawInPlaceMatchesDrawingOnACopy) {
    testkit::TempFolder tmp;
    write_gif(tmp.file("t.gif"), 30, 20, 0, 0, 30, 20, true);
    TGIFImage gif;
    gif.LoadFromFile(tmp.file("t.gif"));
    write_bytes(tmp.file("g.jpg"), EncodeJpeg(gradient(64, 48), 90));
    TJPEGImage jpeg;
    jpeg.SetTargetSize(20, 15);  // decoded at a reduced scale
    jpeg.LoadFromFile(tmp.file("g.jpg"));
    struct Case {
        const TGraphic* g;
        // On the 41 x 31 bitmap these run over the left, top, right and bottom edges, cover it
        // completely, and in the last case start at x = 41, just past the last column, so that
        // nothing may be drawn.
        TRect r;
    } cases[] = {{&gif, Rect(-5, 7, 20, 40)},  {&gif, Rect(3, 2, 73, 30)},  {&jpeg, Rect(-3, -2, 17, 13)},
                 {&jpeg, Rect(10, 4, 90, 64)}, {&jpeg, Rect(0, 0, 64, 48)}, {&gif, Rect(41, 0, 60, 10)}};
    for (const Case& c : cases) {
        TBitmap b(41, 31);
        b.Canvas()->Brush()->SetColor(clBlue);
        b.Canvas()->FillRect(Rect(0, 0, 41, 15));
        // Taken after the fill and before the drawing, so both paths start from the same blue
        // upper part and white lower part.
        TPixels expected = b.Pixels();
        c.g->DrawInto(expected, c.r);
        b.Canvas()->StretchDraw(c.r, c.g);
        EXPECT_TRUE(b.Pixels().Argb == expected.Argb) << c.r.Left << "," << c.r.Top << " " << c.r.Width() << "x"
                                                      << c.r.Height();
    }
}

TEST(VclCanvas, FillRectAndIconDrawing) {
    TBitmap b(10, 10);
    EXPECT_EQ(b.Canvas()->Pixel(5, 5), clWhite);
    b.Canvas()->Brush()->SetColor(clRed);
    // Fills columns and rows 2 and 3.
    b.Canvas()->FillRect(Rect(2, 2, 4, 4));
    EXPECT_EQ(b.Canvas()->Pixel(2, 2), clRed);
    EXPECT_EQ(b.Canvas()->Pixel(4, 4), clWhite);  // half-open
    // Wider but lower: the overlap keeps its pixels and the two new columns start white.
    b.SetSize(12, 8);
    EXPECT_EQ(b.Canvas()->Pixel(3, 3), clRed);  // kept
    EXPECT_EQ(b.Canvas()->Pixel(11, 1), clWhite);
}

TEST(VclWriters, BmpIs24BitBottomUpAndModeFollowsUmask) {
    testkit::TempFolder tmp;
    TPixels p = gradient(3, 2);
    TBitmap b;
    b.SetPixels(p);
    // The umask belongs to the whole process, so it is set just for the save and put back directly
    // afterwards. With 022 an ordinary new file gets 0666 without 022, which is 0644; a file left
    // readable by its owner alone would fail the check below.
    mode_t old = ::umask(022);
    b.SaveToFile(tmp.file("x.bmp"));
    ::umask(old);
    auto d = read_bytes(tmp.file("x.bmp"));
    // A row of 3 pixels takes 9 bytes and is padded to 12; 54 is the size of both headers.
    ASSERT_EQ(d.size(), 54u + 2 * 12);
    EXPECT_EQ(d[28], 24);
    // The first stored row is the picture's bottom row.
    std::uint32_t bottom_left = p.At(0, 1);
    // Stored as blue, green, red: byte 54 is the blue 0x40 and byte 56 the red 0.
    EXPECT_EQ(d[54], bottom_left & 0xFF);
    EXPECT_EQ(d[56], (bottom_left >> 16) & 0xFF);
    struct stat st {};
    ASSERT_EQ(::stat(tmp.file("x.bmp").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    TBitmap back;
    back.LoadFromFile(tmp.file("x.bmp"));
    // The gradient is fully opaque, so 24 bits without alpha lose nothing.
    EXPECT_EQ(back.Pixels().Argb, b.Pixels().Argb);
}

TEST(VclWriters, ATargetThatIsAFolderFailsAndLeavesNoTemporaryFile) {
    testkit::TempFolder tmp;
    ::mkdir(tmp.file("out.jpg").c_str(), 0755);
    TBitmap b;
    b.SetPixels(gradient(8, 8));
    TJPEGImage j;
    j.Assign(&b);
    // Both writers get the same folder as their target, and the count below runs after both, so a
    // leftover of either one shows.
    EXPECT_THROW(j.SaveToFile(tmp.file("out.jpg")), EInOutError);
    EXPECT_THROW(b.SaveToFile(tmp.file("out.jpg")), EInOutError);
    struct stat st {};
    ASSERT_EQ(::stat(tmp.file("out.jpg").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    TSearchRec sr;
    int n = 0;
    for (int r = FindFirst(tmp.path() + "*", faAnyFile, sr); r == 0; r = FindNext(sr)) ++n;
    // The one entry is the folder itself.
    EXPECT_EQ(n, 1);
    TBitmap empty;
    // A bitmap without pixels is refused before a file appears at the target.
    EXPECT_THROW(empty.SaveToFile(tmp.file("e.bmp")), EInvalidGraphic);
    EXPECT_FALSE(tmp.exists("e.bmp"));
}

TEST(VclWriters, JpegUsesLibjpegQualityTables) {
    testkit::TempFolder tmp;
    TBitmap b;
    // 33 x 17 is no multiple of the 8-pixel JPEG block, so the header check also shows that the
    // size is not rounded up.
    b.SetPixels(gradient(33, 17));
    TJPEGImage j;
    j.Assign(&b);
    j.SetCompressionQuality(75);
    j.Compress();
    j.SaveToFile(tmp.file("q.jpg"));
    // The tables in the file against libjpeg's own for quality 75.
    jpeg_compress_struct ref;
    jpeg_error_mgr e1;
    ref.err = jpeg_std_error(&e1);
    jpeg_create_compress(&ref);
    // The reference is never given a destination or any rows; it only needs enough set for the
    // library to build its default tables.
    ref.in_color_space = JCS_RGB;
    ref.input_components = 3;
    jpeg_set_defaults(&ref);
    jpeg_set_quality(&ref, 75, TRUE);
    auto data = read_bytes(tmp.file("q.jpg"));
    jpeg_decompress_struct d;
    jpeg_error_mgr e2;
    d.err = jpeg_std_error(&e2);
    jpeg_create_decompress(&d);
    // The library reads straight from `data`, which must stay alive and unchanged until d is
    // destroyed.
    jpeg_mem_src(&d, data.data(), static_cast<unsigned long>(data.size()));
    jpeg_read_header(&d, TRUE);
    EXPECT_EQ(d.image_width, 33u);
    EXPECT_EQ(d.image_height, 17u);
    // Table 0 serves brightness and table 1 colour; both are available once the header has been
    // read. Each holds 64 values.
    for (int t = 0; t < 2; ++t) {
        ASSERT_TRUE(d.quant_tbl_ptrs[t]);
        EXPECT_EQ(std::memcmp(d.quant_tbl_ptrs[t]->quantval, ref.quant_tbl_ptrs[t]->quantval, sizeof(UINT16) * 64), 0);
    }
    jpeg_destroy_decompress(&d);
    jpeg_destroy_compress(&ref);
    // Values outside 1 to 100 are clamped to the nearest end instead of being refused.
    j.SetCompressionQuality(500);
    EXPECT_EQ(j.CompressionQuality(), 100);
    j.SetCompressionQuality(0);
    EXPECT_EQ(j.CompressionQuality(), 1);
}

TEST(VclPicture, AssignCopiesAndPictureBitmapReplacesOtherKinds) {
    testkit::TempFolder tmp;
    write_bytes(tmp.file("d.ico"), icon_file(32, 32));
    TPicture a;
    a.LoadFromFile(tmp.file("d.ico"));
    ASSERT_TRUE(dynamic_cast<TIcon*>(a.Graphic()));
    TPicture b;
    b.Assign(&a);
    // The copy has its own graphic, so changing or freeing one picture does not touch the other.
    EXPECT_NE(b.Graphic(), a.Graphic());
    EXPECT_EQ(b.Width(), 32);
    EXPECT_TRUE(a.Icon()->Handle());
    // Asking a picture that holds an icon for its bitmap discards the icon and puts an empty
    // bitmap in its place, hence the width 0.
    TBitmap* bm = b.Bitmap();
    EXPECT_EQ(bm->Width(), 0);
    b.Assign(nullptr);
    EXPECT_EQ(b.Graphic(), nullptr);
}

TEST(VclPicture, JpegDctScalingKeepsTheFullSize) {
    testkit::TempFolder tmp;
    TBitmap b;
    b.SetPixels(gradient(64, 40));
    TJPEGImage j;
    j.Assign(&b);
    j.SaveToFile(tmp.file("s.jpg"));
    TJPEGImage h;
    // A quarter of 64 x 40 is 16 x 10. Width and Height give the decoded size, while FullWidth
    // still gives the width stored in the file.
    h.SetScale(jsQuarter);
    h.LoadFromFile(tmp.file("s.jpg"));
    EXPECT_EQ(h.Width(), 16);
    EXPECT_EQ(h.Height(), 10);
    EXPECT_EQ(h.FullWidth(), 64);
}
