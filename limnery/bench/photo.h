// The benchmarks' photograph: a 4000 x 3000 picture of smooth and busy parts.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "nviewlib.h"
#include "owl/dib.h"
#include "testkit/pictures.h"

namespace limnery_bench {

inline TDib* Photo() {
    auto* dib = new TDib(4000, 3000, 24);
    for (int y = 0; y < dib->Height(); ++y) {
        BYTE* row = dib->GetRow(y);
        for (int x = 0; x < dib->Width(); ++x) {
            row[3 * x] = static_cast<BYTE>((x * 3 + y) / 17);
            row[3 * x + 1] = static_cast<BYTE>((x ^ y) & 0xFF);
            row[3 * x + 2] = static_cast<BYTE>((y * 5) / 23);
        }
    }
    return dib;
}

// The photo as a JPEG of quality 85 at `jpg`, through a BMP at `bmp` (removed).
inline void WritePhotoJpeg(const std::string& bmp, const std::string& jpg) {
    {
        TDib* dib = Photo();
        dib->WriteFile(bmp.c_str());
        delete dib;
    }
    HBITMAP b = NViewLibLoad(bmp.c_str(), 0);
    ::DeleteObject(b);
    NViewLibSaveAsJPG(85, jpg.c_str());
    std::remove(bmp.c_str());
}

// A photograph-like picture of w x h: testkit's photo picture with pixel
// noise, its waves and noise from `seed`.
inline TDib* PhotoLike(int w, int h, std::uint32_t seed) {
    const std::vector<std::uint32_t> argb = testkit::photo_argb(w, h, 6, seed);
    auto* dib = new TDib(w, h, 24);
    for (int y = 0; y < h; ++y) {
        BYTE* row = dib->GetRow(h - 1 - y);
        for (int x = 0; x < w; ++x) {
            const std::uint32_t p = argb[static_cast<std::size_t>(y) * w + x];
            row[3 * x] = static_cast<BYTE>(p);
            row[3 * x + 1] = static_cast<BYTE>(p >> 8);
            row[3 * x + 2] = static_cast<BYTE>(p >> 16);
        }
    }
    return dib;
}

// PhotoLike as a JPEG of quality 85 at `jpg`, through a BMP at `bmp` (removed).
inline void WritePhotoLikeJpeg(const std::string& bmp, const std::string& jpg, int w, int h, std::uint32_t seed) {
    {
        TDib* dib = PhotoLike(w, h, seed);
        dib->WriteFile(bmp.c_str());
        delete dib;
    }
    ::DeleteObject(NViewLibLoad(bmp.c_str(), 0));
    NViewLibSaveAsJPG(85, jpg.c_str());
    std::remove(bmp.c_str());
}

}  // namespace limnery_bench
