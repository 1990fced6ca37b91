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
#include "testkit/testkit.h"

namespace {

bool haveNetpbm() {
    for (const char* t : {"/usr/bin/ppmtobmp", "/usr/bin/bmptopnm", "/usr/bin/pamcut", "/usr/bin/pamflip",
                          "/usr/bin/ppmtoppm"})
        if (access(t, X_OK) != 0) return false;
    return true;
}

struct Ppm {
    int w = 0, h = 0;
    std::vector<unsigned> px;  // 0xRRGGBB, rows from the top
    unsigned at(int x, int y) const { return px[static_cast<std::size_t>(y) * w + x]; }
};

std::string ppmBytes(const Ppm& p) {
    std::string s = "P6\n" + std::to_string(p.w) + " " + std::to_string(p.h) + "\n255\n";
    for (unsigned c : p.px) {
        s.push_back(static_cast<char>(c >> 16));
        s.push_back(static_cast<char>(c >> 8));
        s.push_back(static_cast<char>(c));
    }
    return s;
}

bool parsePpm(const std::string& s, Ppm* out) {
    int w, h, max, n = 0;
    if (std::sscanf(s.c_str(), "P6 %d %d %d%n", &w, &h, &max, &n) != 3 || max != 255) return false;
    std::size_t at = static_cast<std::size_t>(n) + 1;
    if (s.size() < at + 3u * w * h) return false;
    out->w = w;
    out->h = h;
    out->px.resize(static_cast<std::size_t>(w) * h);
    for (std::size_t i = 0; i < out->px.size(); ++i) {
        auto b = [&](std::size_t k) { return static_cast<unsigned>(static_cast<unsigned char>(s[at + 3 * i + k])); };
        out->px[i] = (b(0) << 16) | (b(1) << 8) | b(2);
    }
    return true;
}

int run(const std::string& cmd) { return std::system(cmd.c_str()); }

Ppm picture(int w, int h, int colours) {
    Ppm p;
    p.w = w;
    p.h = h;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            unsigned k = static_cast<unsigned>(x * 3 + y * 5) % colours;
            p.px.push_back(colours == 2 ? (k ? 0xFFFFFFu : 0u) : (k * 0x1F3D5Bu + 0x102030u) & 0xFFFFFF);
        }
    return p;
}

// Colour of pixel (x, y from the top) of an uncompressed packed DIB.
unsigned dibColour(const BYTE* info, const BYTE* bits, int x, int y) {
    BITMAPINFOHEADER h;
    std::memcpy(&h, info, 40);
    unsigned v = bmptest::pixelAt(info, bits, x, y);
    if (h.biBitCount == 24) return v;
    const BYTE* e = info + h.biSize + 4 * v;
    return (e[2] << 16) | (e[1] << 8) | e[0];
}

Ppm decode(const testkit::TempFolder& tmp, const std::string& bmp) {
    Ppm p;
    std::string out = tmp.file("decoded.ppm");
    EXPECT_EQ(run("bmptopnm '" + bmp + "' 2>/dev/null | ppmtoppm > '" + out + "' 2>/dev/null"), 0);
    EXPECT_TRUE(parsePpm(tmp.read("decoded.ppm"), &p));
    return p;
}

}  // namespace

TEST(Netpbm, ReadsWhatPpmtobmpWrites) {
    if (!haveNetpbm()) GTEST_SKIP() << "netpbm is not installed";
    testkit::TempFolder tmp;
    struct Case {
        int bpp, colours;
        bool os2;
    } cases[] = {{1, 2, false}, {4, 16, false}, {8, 200, false}, {24, 5000, false},
                 {1, 2, true},  {4, 16, true},  {8, 200, true},  {24, 5000, true}};
    for (const auto& c : cases) {
        Ppm src = picture(13, 9, c.colours);
        std::string in = tmp.write("in.ppm", ppmBytes(src));
        std::string bmp = tmp.file("in.bmp");
        ASSERT_EQ(run("ppmtobmp -bpp " + std::to_string(c.bpp) + (c.os2 ? " -os2 '" : " -windows '") + in + "' > '" +
                      bmp + "' 2>/dev/null"),
                  0);
        HGLOBAL dib = LoadDibFile(bmp.c_str());
        ASSERT_NE(dib, nullptr) << c.bpp << (c.os2 ? " os2" : "");
        const BYTE* info = static_cast<const BYTE*>(GlobalLock(dib));
        for (int y = 0; y < src.h; ++y)
            for (int x = 0; x < src.w; ++x)
                ASSERT_EQ(dibColour(info, DibBits(info), x, y), src.at(x, y)) << c.bpp << " " << x << "," << y;
        GlobalUnlock(dib);
        GlobalFree(dib);

        BitmapFile b(nullptr, nullptr, bmp.c_str(), SRCCOPY);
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
        Ppm src = picture(29, 17, colours);
        std::string in = tmp.write("src.ppm", ppmBytes(src));
        std::string bmp = tmp.file("src.bmp");
        ASSERT_EQ(run("ppmtobmp -bpp " + std::to_string(bits) + " -windows '" + in + "' > '" + bmp + "' 2>/dev/null"), 0);

        struct Op {
            const char* what;
            std::string reference;  // netpbm command turning src.ppm into the expectation
        } ops[] = {{"store", "cat"},
                   {"cut", "pamcut -left 3 -top 2 -width 19 -height 11"},
                   {"flip h", "pamflip -lr"},
                   {"flip v", "pamflip -tb"}};
        for (const auto& op : ops) {
            BitmapFile b(nullptr, nullptr, bmp.c_str(), SRCCOPY);
            ASSERT_TRUE(b.hasPicture());
            std::string what = op.what;
            if (what == "cut") b.cut(3, 2, 19, 11);
            if (what == "flip h") b.flip(0);
            if (what == "flip v") b.flip(1);
            std::string out = tmp.file("out.bmp");
            ASSERT_EQ(b.storeToDisk(out.c_str()), FS_OK);
            Ppm got = decode(tmp, out);
            ASSERT_EQ(run(op.reference + " < '" + in + "' | ppmtoppm > '" + tmp.file("want.ppm") + "' 2>/dev/null"), 0);
            Ppm want;
            ASSERT_TRUE(parsePpm(tmp.read("want.ppm"), &want));
            EXPECT_EQ(got.w, want.w) << bits << " " << what;
            EXPECT_EQ(got.px, want.px) << bits << " " << what;
        }

        // Shrinking samples the columns and rows at the accumulated marks.
        BitmapFile s(nullptr, nullptr, bmp.c_str(), SRCCOPY);
        s.doReSizeSmaller(11, 8);
        std::string out = tmp.file("small.bmp");
        ASSERT_EQ(s.storeToDisk(out.c_str()), FS_OK);
        Ppm got = decode(tmp, out);
        ASSERT_EQ(got.w, 11);
        ASSERT_EQ(got.h, 8);
        std::vector<int> cols, rows;
        for (double v = 0; cols.size() < 11; v += 29.0 / 11) cols.push_back(static_cast<int>(v));
        for (double v = 0; rows.size() < 8; v += 17.0 / 8) rows.push_back(static_cast<int>(v));
        for (int j = 0; j < 8; ++j)  // rows counted from the bottom
            for (int i = 0; i < 11; ++i) EXPECT_EQ(got.at(i, 7 - j), src.at(cols[i], 16 - rows[j])) << bits;

        HGLOBAL dib = LoadDibFile(bmp.c_str());
        ASSERT_NE(dib, nullptr);
        ASSERT_EQ(StoreDibFile(tmp.file("dib.bmp").c_str(), dib), 1);
        GlobalFree(dib);
        EXPECT_EQ(decode(tmp, tmp.file("dib.bmp")).px, src.px) << bits;
    }
}
