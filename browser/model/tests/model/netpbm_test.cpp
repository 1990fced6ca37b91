// Differential tests against netpbm: BMPs it writes are read by the model,
// BMPs the model writes are decoded by it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bitmapfile.h"
#include "bmptest_util.h"
#include "dibtool.h"
#include "test_support.h"
#include "testkit/testkit.h"

namespace {

using ct::Rgb;

// All five tools must be there, as the tests pipe several together; with one absent they skip
// instead of failing.
bool haveNetpbm() {
    for (const char* t : {"/usr/bin/ppmtobmp", "/usr/bin/bmptopnm", "/usr/bin/pamcut", "/usr/bin/pamflip",
                          "/usr/bin/ppmtoppm"})
        if (access(t, X_OK) != 0) return false;
    return true;
}

// The colour number is (3x + 5y) mod colours. The odd factor keeps different numbers at different
// colours within 24 bits: pixel (1, 0) of 16 colours has k = 3 and becomes 0x6DD841. Two colours
// are plain black and white.
Rgb picture(int w, int h, int colours) {
    return ct::make_rgb(w, h, [colours](int x, int y) {
        unsigned k = static_cast<unsigned>(x * 3 + y * 5) % colours;
        return colours == 2 ? (k ? 0xFFFFFFu : 0u) : (k * 0x1F3D5Bu + 0x102030u) & 0xFFFFFF;
    });
}

// The picture as a P6 file in the folder; its path.
std::string writePpm(const testkit::TempFolder& tmp, const std::string& name, const Rgb& pic) {
    std::string path = tmp.file(name);
    ct::write_file(path, ct::make_ppm(pic));
    return path;
}

// The PNM file of that name in the folder.
bool readPnm(const testkit::TempFolder& tmp, const std::string& name, Rgb* out) {
    return ct::parse_pnm(ct::read_file(tmp.file(name)), out);
}

// Colour of pixel (x, y from the top) of an uncompressed packed DIB.
unsigned dibColour(const BYTE* info, const BYTE* bits, int x, int y) {
    BITMAPINFOHEADER h;
    std::memcpy(&h, info, 40);
    unsigned v = bmptest::pixelAt(info, bits, x, y);
    // At 24 bits the pixel is the colour itself; below that it is an index into the table after
    // the header, whose 4-byte entries start with blue.
    if (h.biBitCount == 24) return v;
    const BYTE* e = info + h.biSize + 4 * v;
    return (e[2] << 16) | (e[1] << 8) | e[0];
}

Rgb decode(const testkit::TempFolder& tmp, const std::string& bmp) {
    Rgb p;
    std::string out = tmp.file("decoded.ppm");
    // ppmtoppm turns whatever PNM kind bmptopnm chose into PPM. Each call overwrites decoded.ppm.
    // The checks are EXPECT because ASSERT cannot be used in a function that returns a value.
    EXPECT_EQ(ct::run("bmptopnm '" + bmp + "' 2>/dev/null | ppmtoppm > '" + out + "' 2>/dev/null"), 0);
    EXPECT_TRUE(readPnm(tmp, "decoded.ppm", &p));
    return p;
}

}  // namespace

TEST(Netpbm, ReadsWhatPpmtobmpWrites) {
    if (!haveNetpbm()) GTEST_SKIP() << "netpbm is not installed";
    testkit::TempFolder tmp;
    // Each depth in both header kinds. No case asks for more colours than its depth can index, so
    // the BMP can hold the picture exactly.
    struct Case {
        int bpp, colours;
        bool os2;
    } cases[] = {{1, 2, false}, {4, 16, false}, {8, 200, false}, {24, 5000, false},
                 {1, 2, true},  {4, 16, true},  {8, 200, true},  {24, 5000, true}};
    for (const auto& c : cases) {
        Rgb src = picture(13, 9, c.colours);
        std::string in = writePpm(tmp, "in.ppm", src);
        std::string bmp = tmp.file("in.bmp");
        ASSERT_EQ(ct::run("ppmtobmp -bpp " + std::to_string(c.bpp) + (c.os2 ? " -os2 '" : " -windows '") + in + "' > '" +
                      bmp + "' 2>/dev/null"),
                  0);
        // LoadDibFile takes OS/2 files too, and the comparison expects 4-byte table entries in its
        // result for both kinds.
        HGLOBAL dib = LoadDibFile(bmp.c_str());
        ASSERT_NE(dib, nullptr) << c.bpp << (c.os2 ? " os2" : "");
        const BYTE* info = static_cast<const BYTE*>(GlobalLock(dib));
        for (int y = 0; y < src.h; ++y)
            for (int x = 0; x < src.w; ++x)
                ASSERT_EQ(dibColour(info, DibBits(info), x, y), src.at(x, y)) << c.bpp << " " << x << "," << y;
        GlobalUnlock(dib);
        GlobalFree(dib);

        BitmapFile b(nullptr, nullptr, bmp.c_str(), SRCCOPY);
        // BitmapFile is expected to take the Windows kind alone; an OS/2 file leaves it without a
        // picture.
        EXPECT_EQ(b.hasPicture() != 0, !c.os2) << c.bpp;
        if (b.hasPicture()) {
            const BYTE* bi = reinterpret_cast<const BYTE*>(b.retInfoHeader());
            for (int y = 0; y < src.h; ++y)
                for (int x = 0; x < src.w; ++x) ASSERT_EQ(dibColour(bi, b.retPixels(), x, y), src.at(x, y)) << c.bpp;
        }
    }
}

TEST(Netpbm, DecodesWhatTheModelWrites) {
    if (!haveNetpbm()) GTEST_SKIP() << "netpbm is not installed";
    testkit::TempFolder tmp;
    for (int bits : {1, 4, 8, 24}) {
        int colours = bits == 24 ? 4000 : 1 << bits;
        Rgb src = picture(29, 17, colours);
        std::string in = writePpm(tmp, "src.ppm", src);
        std::string bmp = tmp.file("src.bmp");
        ASSERT_EQ(ct::run("ppmtobmp -bpp " + std::to_string(bits) + " -windows '" + in + "' > '" + bmp + "' 2>/dev/null"), 0);

        struct Op {
            const char* what;
            std::string reference;  // netpbm command turning src.ppm into the expectation
        } ops[] = {{"store", "cat"},
                   {"cut", "pamcut -left 3 -top 2 -width 19 -height 11"},
                   {"flip h", "pamflip -lr"},
                   {"flip v", "pamflip -tb"}};
        for (const auto& op : ops) {
            // A fresh object for each operation, so that edits do not add up.
            BitmapFile b(nullptr, nullptr, bmp.c_str(), SRCCOPY);
            ASSERT_TRUE(b.hasPicture());
            std::string what = op.what;
            // Left 3, top 2, 19 wide, 11 high, like the pamcut call. The window ends before column
            // 22 and row 13, inside the 29 x 17 picture.
            if (what == "cut") b.cut(3, 2, 19, 11);
            // 0 mirrors left to right, 1 top to bottom.
            if (what == "flip h") b.flip(0);
            if (what == "flip v") b.flip(1);
            std::string out = tmp.file("out.bmp");
            ASSERT_EQ(b.storeToDisk(out.c_str()), FS_OK);
            Rgb got = decode(tmp, out);
            ASSERT_EQ(ct::run(op.reference + " < '" + in + "' | ppmtoppm > '" + tmp.file("want.ppm") + "' 2>/dev/null"), 0);
            Rgb want;
            ASSERT_TRUE(readPnm(tmp, "want.ppm", &want));
            EXPECT_EQ(got.w, want.w) << bits << " " << what;
            EXPECT_EQ(got.px, want.px) << bits << " " << what;
        }

        // Shrinking samples the columns and rows at the accumulated marks.
        BitmapFile s(nullptr, nullptr, bmp.c_str(), SRCCOPY);
        s.doReSizeSmaller(11, 8);
        std::string out = tmp.file("small.bmp");
        ASSERT_EQ(s.storeToDisk(out.c_str()), FS_OK);
        Rgb got = decode(tmp, out);
        ASSERT_EQ(got.w, 11);
        ASSERT_EQ(got.h, 8);
        std::vector<int> cols, rows;
        // The marks are summed up and then truncated: a step of 29 / 11 = 2.636 gives columns 0,
        // 2, 5, 7 and so on to 26, a step of 17 / 8 = 2.125 gives rows 0, 2, 4 and so on to 14.
        for (double v = 0; cols.size() < 11; v += 29.0 / 11) cols.push_back(static_cast<int>(v));
        for (double v = 0; rows.size() < 8; v += 17.0 / 8) rows.push_back(static_cast<int>(v));
        // For j = 0 the last row, 7, is compared with source row 16; for j = 7 the top row is
        // compared with source row 16 - 14 = 2.
        for (int j = 0; j < 8; ++j)  // rows counted from the bottom
            for (int i = 0; i < 11; ++i) EXPECT_EQ(got.at(i, 7 - j), src.at(cols[i], 16 - rows[j])) << bits;

        HGLOBAL dib = LoadDibFile(bmp.c_str());
        ASSERT_NE(dib, nullptr);
        ASSERT_EQ(StoreDibFile(tmp.file("dib.bmp").c_str(), dib), 1);
        // Storing leaves the handle with the caller, so it is freed here.
        GlobalFree(dib);
        EXPECT_EQ(decode(tmp, tmp.file("dib.bmp")).px, src.px) << bits;
    }
}
