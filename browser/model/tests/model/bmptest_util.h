// Small BMP files and packed DIBs made by code for the model tests.
#pragma once

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <windows.h>

#include "dib_rows.h"

namespace bmptest {

// A BMP file image: bits 1/4/8/24, pixel(x, y) with y counted from the top
// gives the index (or 0xRRGGBB for 24 bits); grey colour table.
inline std::string makeBmp(int w, int h, int bits, const std::function<unsigned(int, int)>& pixel) {
    int colours = bits <= 8 ? 1 << bits : 0;
    std::size_t stride = dib_stride(w, bits);
    std::size_t off = 54 + 4 * colours;
    std::string b(off + stride * h, '\0');
    BITMAPFILEHEADER fh{BFT_BITMAP, static_cast<DWORD>(b.size()), 0, 0, static_cast<DWORD>(off)};
    BITMAPINFOHEADER ih{40, w, h, 1, static_cast<WORD>(bits), 0, static_cast<DWORD>(stride * h), 2953, 2953, 0, 0};
    std::memcpy(&b[0], &fh, 14);
    std::memcpy(&b[14], &ih, 40);
    for (int i = 0; i < colours; ++i) {
        BYTE g = static_cast<BYTE>(colours == 2 ? i * 255 : i * 255 / (colours - 1));
        BYTE q[4] = {g, g, g, 0};
        std::memcpy(&b[54 + 4 * i], q, 4);
    }
    for (int y = 0; y < h; ++y) {
        BYTE* row = reinterpret_cast<BYTE*>(&b[off + stride * (h - 1 - y)]);
        for (int x = 0; x < w; ++x) dibrows::write(row, x, bits, pixel(x, y));
    }
    return b;
}

// Pixel (x, y from the top) of an uncompressed BMP image or packed DIB of 1,
// 4, 8 or 24 bits at `info` (the info header), with the rows at `bits`.
inline unsigned pixelAt(const BYTE* info, const BYTE* bits, int x, int y) {
    BITMAPINFOHEADER h;
    std::memcpy(&h, info, 40);
    std::size_t stride = dib_stride(h.biWidth, h.biBitCount);
    return dibrows::read(bits + stride * (h.biHeight - 1 - y), x, h.biBitCount);
}

// A packed DIB in movable memory from a BMP image (the file header dropped).
inline HGLOBAL packedFromBmp(const std::string& bmp) {
    HGLOBAL m = GlobalAlloc(GHND, bmp.size() - 14);
    std::memcpy(GlobalLock(m), bmp.data() + 14, bmp.size() - 14);
    GlobalUnlock(m);
    return m;
}

// Live blocks and GDI objects, for leak checks after each case.
struct Counters {
    std::size_t blocks = win32::global_blocks_alive();
    int bitmaps = GdiLiveObjectCount(OBJ_BITMAP), palettes = GdiLiveObjectCount(OBJ_PAL),
        brushes = GdiLiveObjectCount(OBJ_BRUSH), dcs = GdiLiveObjectCount(OBJ_DC);
    bool same() const {
        return blocks == win32::global_blocks_alive() && bitmaps == GdiLiveObjectCount(OBJ_BITMAP) &&
               palettes == GdiLiveObjectCount(OBJ_PAL) && brushes == GdiLiveObjectCount(OBJ_BRUSH) &&
               dcs == GdiLiveObjectCount(OBJ_DC);
    }
};

}  // namespace bmptest
