// BMP files made by the tests: every header size, depth and compression.
#pragma once

#include <cstdint>
#include <vector>

#include "support.h"

namespace nvtest {

struct BmpSpec {
    int header = 40;  // 12, 40, 52, 56, 108, 124
    int w = 0, h = 0;
    int bpp = 24;
    std::uint32_t compression = 0;        // BI_RGB
    std::vector<std::uint32_t> table;     // 0x00RRGGBB
    std::int64_t clr_used = -1;           // -1: the table's size (0 when full 2^n)
    std::uint32_t masks[3] = {0, 0, 0};  // red, green, blue (BI_BITFIELDS)
    bool top_down = false;
    std::size_t gap = 0;                  // bytes between the table and bfOffBits
    Bytes rows;                           // pixel data as stored
};

Bytes build_bmp(const BmpSpec& s);

// Rows for an uncompressed picture, bottom-up unless top_down.
Bytes indexed_rows(const std::vector<int>& indices, int w, int h, int bpp, bool top_down = false);
// 16 or 32 bits per pixel through three masks (channel values must fit).
Bytes masked_rows(const Image& img, int bpp, const std::uint32_t masks[3], bool top_down = false);
Bytes rgb24_rows(const Image& img, bool top_down = false);
// B, G, R, x.
Bytes rgb32_rows(const Image& img);

// The picture of `indices` through `table` (0x00RRGGBB).
Image from_indices(const std::vector<int>& indices, int w, int h, const std::vector<std::uint32_t>& table);

}  // namespace nvtest
