// Fixtures for the nviewlib tests: source pictures, file writers, a loader
// that reads a handle back through GetObject/GetDIBits, and the reference
// tools.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testkit/environment.h"

namespace nvtest {

// R, G, B pixels, rows from the top.
struct Image {
    int w = 0, h = 0;
    std::vector<std::uint8_t> rgb;

    Image() = default;
    Image(int width, int height) : w(width), h(height), rgb(static_cast<std::size_t>(width) * height * 3) {}
    std::uint8_t* at(int x, int y) { return &rgb[(static_cast<std::size_t>(y) * w + x) * 3]; }
    const std::uint8_t* at(int x, int y) const { return &rgb[(static_cast<std::size_t>(y) * w + x) * 3]; }
    void set(int x, int y, int r, int g, int b) {
        std::uint8_t* p = at(x, y);
        p[0] = static_cast<std::uint8_t>(r);
        p[1] = static_cast<std::uint8_t>(g);
        p[2] = static_cast<std::uint8_t>(b);
    }
    bool operator==(const Image&) const = default;
};

// Distinct colours per pixel whose channels keep `bits` significant bits
// (8: any byte; 5: multiples of 8), for pictures of w x h.
Image distinct_image(int w, int h, int bits = 8);
// A grey picture (R = G = B), distinct values.
Image grey_image(int w, int h);
// A picture of at most `n` colours (n <= 256), taken from palette_colour.
Image palette_image(int w, int h, int n);
// Colour i of a fixed set of 256 distinct colours.
void palette_colour(int i, std::uint8_t rgb[3]);
// Index of `rgb` in palette_colour's set (the picture must come from it).
int palette_index(const std::uint8_t* rgb, int n);
// A smooth gradient.
Image gradient_image(int w, int h);
// Smooth colours over any size.
Image smooth_image(int w, int h);
// Each pixel the mean of the d x d block it stands for, as a JPEG reduced by
// d keeps them: the blocks from the left edge, and from the top edge unless
// the partial last row holds more than half a block, which then is kept in
// place of the first (the rows below the picture repeat its last one, as
// the encoder pads them).
Image block_means(const Image& src, int d);

// A fresh temporary folder, removed at scope end.
class TempDir {
public:
    std::string path(const std::string& name) const { return folder_.file(name); }
    std::filesystem::path dir() const { return folder_.path(); }

private:
    testkit::TempFolder folder_;
};

using Bytes = std::vector<std::uint8_t>;
void write_file(const std::string& path, const Bytes& bytes);
Bytes read_file(const std::string& path);
void write_ppm(const std::string& path, const Image& img);
// P5 of the red channel.
void write_pgm(const std::string& path, const Image& img);

// Little-endian appenders.
void put8(Bytes& b, unsigned v);
void put16(Bytes& b, unsigned v);
void put32(Bytes& b, std::uint32_t v);

// What NViewLibLoad gave (NViewLibLoadReduced with `reduce`), read back
// through GetObject and GetDIBits of a memory DC that holds the bitmap; `ok`
// false for a null handle. Checks the handle's description (24 bpp,
// bottom-up, one plane) on the way.
struct Loaded {
    bool ok = false;
    Image img;
};
Loaded load(const std::string& path, int (*reduce)(int, int) = nullptr);

// Every channel within `tol` of the expected picture (same size).
::testing::AssertionResult near(const Image& got, const Image& want, int tol);

// Runs `command` (a shell line built from our own temporary paths); a tool
// that is not installed fails the test.
bool run_tool(const std::string& tool, const std::string& args);

// JPEG writing through libjpeg for the fixtures.
struct JpegOptions {
    int quality = 100;
    bool full_chroma = true;  // 4:4:4
    bool progressive = false;
    // Progressive without successive approximation: each component's DC in
    // a scan of its own, then its AC coefficients 1-5 and 6-63.
    bool dc_apart = false;
    bool grey = false;
    bool jfif = true;
    bool exif = false;
    int luma_h = 0, luma_v = 0;  // the luma's sampling factors, where not 0
    unsigned restart = 0;        // restart interval in MCUs
    bool arithmetic = false;
    bool optimize = false;       // Huffman tables of the picture's own
    bool rgb = false;            // stored as RGB (with Adobe's marker)
};
Bytes make_jpeg(const Image& img, const JpegOptions& opt = {});

}  // namespace nvtest

namespace nvtest {
// Offset of the first JPEG marker FF `code` (after SOI), or npos.
std::size_t find_marker(const Bytes& jpeg, std::uint8_t code);
}  // namespace nvtest
