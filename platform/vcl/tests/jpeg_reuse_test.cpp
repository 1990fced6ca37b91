// Decoded pictures of many megabytes hand their storage on to the next
// decode: the pixels stay those of a decode into fresh memory.
#include <gtest/gtest.h>

#include <sys/resource.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "testkit/environment.h"
#include "vcl/jpeg.h"
#include "win32/memory.h"

using namespace vcl;

namespace {

// Sanitizer builds keep no freed storage.
constexpr bool kReused = !win32::kBigBlocksHeapOnly;

// A JPEG of w x h at `path`: smooth colours with noise, grey when `grey`.
void write_jpeg(const std::string& path, int w, int h, std::uint32_t seed, bool grey = false) {
    TPixels p;
    p.Width = w;
    p.Height = h;
    p.Argb.resize(static_cast<std::size_t>(w) * h);
    std::uint32_t state = seed;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            state = state * 1664525u + 1013904223u;
            const std::uint32_t n = state >> 29;
            const std::uint32_t r = (x * 255 / w + n) & 0xFF, g = grey ? r : (y * 255 / h + n) & 0xFF,
                                b = grey ? r : ((x + y) * 127 / (w + h) + n) & 0xFF;
            p.Argb[static_cast<std::size_t>(y) * w + x] = 0xFF000000u | r << 16 | g << 8 | b;
        }
    const auto data = EncodeJpeg(p, 85);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data.data()),
                                                static_cast<std::streamsize>(data.size()));
}

// The process's minor page faults so far.
long minor_faults() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_minflt;
}

std::vector<std::uint32_t> decoded(const std::string& path) {
    TJPEGImage j;
    j.LoadFromFile(path);
    return j.DecodedPixels().Argb;
}

TEST(JpegStorage, TheNextDecodeTakesTheFreedStorageWithTheSamePixels) {
    testkit::TempFolder dir;
    struct Picture {
        std::string name;
        int w, h;
        bool grey;
    } pictures[] = {{"a.jpg", 1600, 1400, false}, {"b.jpg", 1500, 1400, false}, {"c.jpg", 1600, 1400, true},
                    {"small.jpg", 300, 200, false}};
#if defined(__GLIBC__)
    // Blocks of these megabytes mapped afresh, as the programs' 48 MB ones are.
    mallopt(M_MMAP_THRESHOLD, 4 << 20);
#endif
    std::vector<std::vector<std::uint32_t>> want;
    for (std::size_t i = 0; i < std::size(pictures); ++i) {
        write_jpeg(dir.file(pictures[i].name), pictures[i].w, pictures[i].h, static_cast<std::uint32_t>(i + 1),
                   pictures[i].grey);
        want.push_back(decoded(dir.file(pictures[i].name)));
    }
    const std::uint32_t* before = nullptr;
    for (std::size_t i = 0; i < std::size(pictures); ++i) {
        SCOPED_TRACE(pictures[i].name);
        TJPEGImage j;
        const long faults = minor_faults();
        j.LoadFromFile(dir.file(pictures[i].name));
        const long pages = static_cast<long>(want[i].size() * 4 / 4096);
        EXPECT_EQ(j.Width(), pictures[i].w);
        EXPECT_TRUE(j.DecodedPixels().Argb == want[i]);
        const std::uint32_t* at = j.DecodedPixels().Argb.data();
        // Each picture of these megabytes takes the storage the one before it
        // left, with its pages in place.
        if (kReused && i >= 1 && i <= 2) {
            EXPECT_EQ(at, before);
            EXPECT_LT(minor_faults() - faults, pages / 4);
        }
        before = at;
    }
    // A damaged file gives no picture and leaves the storage for the next one.
    std::string cut;
    {
        std::ifstream in(dir.file("a.jpg"), std::ios::binary);
        cut.assign(std::istreambuf_iterator<char>(in), {});
    }
    cut.resize(cut.size() / 2);
    std::ofstream(dir.file("cut.jpg"), std::ios::binary) << cut;
    TJPEGImage broken;
    EXPECT_THROW(broken.LoadFromFile(dir.file("cut.jpg")), EInvalidGraphic);
    EXPECT_TRUE(decoded(dir.file("b.jpg")) == want[1]);
}

}  // namespace
