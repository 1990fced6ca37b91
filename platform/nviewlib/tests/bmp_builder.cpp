/*
 * Assembles BMP files in memory for the tests, along with the pictures they should decode to. The
 * row functions pack pixels or palette indices into stored rows, a caller puts those in a BmpSpec,
 * and build_bmp wraps them in headers, masks and colour table. from_indices takes the same indices
 * and table to the expected Image. Sizes, depths and rows are not checked against each other, so a
 * caller can also describe inconsistent files.
 */
#include "bmp_builder.h"

#include <bit>

namespace nvtest {

Bytes build_bmp(const BmpSpec& s) {
    Bytes info;
    // The 12-byte header has 16-bit sizes and no fields for compression, colour count or masks, so
    // those settings and top_down have no effect on it.
    const bool core = s.header == 12;
    if (core) {
        put32(info, 12);
        put16(info, static_cast<unsigned>(s.w));
        put16(info, static_cast<unsigned>(s.h));
        put16(info, 1);
        put16(info, static_cast<unsigned>(s.bpp));
    } else {
        put32(info, static_cast<std::uint32_t>(s.header));
        put32(info, static_cast<std::uint32_t>(s.w));
        // A negative height only declares top-down order; the rows must already be stored that
        // way.
        put32(info, static_cast<std::uint32_t>(s.top_down ? -s.h : s.h));
        put16(info, 1);
        put16(info, static_cast<unsigned>(s.bpp));
        put32(info, s.compression);
        put32(info, static_cast<std::uint32_t>(s.rows.size()));
        put32(info, 2835);
        put32(info, 2835);
        // An explicit clr_used wins. Otherwise 256 entries at 8 bits give 0 and 23 give 23; the
        // depth test also keeps the shift to small depths.
        const std::int64_t used = s.clr_used >= 0 ? s.clr_used
                                  : (s.bpp <= 8 && s.table.size() == (std::size_t{1} << s.bpp)) ? 0
                                                                                                  : static_cast<std::int64_t>(s.table.size());
        put32(info, static_cast<std::uint32_t>(used));
        put32(info, 0);
        // Longer headers contain the masks at offset 40 whatever the compression, while a 40-byte
        // header is followed by them only for compression 3.
        if (s.header > 40) {
            for (std::uint32_t m : s.masks) put32(info, m);
            while (info.size() < static_cast<std::size_t>(s.header)) put8(info, 0);  // alpha mask, colour space...
        } else if (s.compression == 3) {
            for (std::uint32_t m : s.masks) put32(info, m);
        }
    }
    for (std::uint32_t c : s.table) {
        put8(info, c & 0xFF);
        put8(info, (c >> 8) & 0xFF);
        put8(info, (c >> 16) & 0xFF);
        if (!core) put8(info, 0);
    }
    Bytes f;
    // The info block is built first because this offset depends on its length: 14 + 40 + a gap of
    // 10 gives 64.
    const std::size_t off = 14 + info.size() + s.gap;
    put8(f, 'B');
    put8(f, 'M');
    put32(f, static_cast<std::uint32_t>(off + s.rows.size()));
    put32(f, 0);
    put32(f, static_cast<std::uint32_t>(off));
    f.insert(f.end(), info.begin(), info.end());
    f.insert(f.end(), s.gap, 0xEE);
    f.insert(f.end(), s.rows.begin(), s.rows.end());
    return f;
}

namespace {
// Rounds a row up to whole 32-bit words: 5 pixels at 24 bits are 120 bits, stored in 16 bytes.
std::size_t stride_of(int w, int bpp) { return (static_cast<std::size_t>(w) * bpp + 31) / 32 * 4; }
}  // namespace

Bytes indexed_rows(const std::vector<int>& idx, int w, int h, int bpp, bool top_down) {
    const std::size_t stride = stride_of(w, bpp);
    Bytes out(stride * static_cast<std::size_t>(h), 0);
    for (int y = 0; y < h; ++y) {
        std::uint8_t* row = out.data() + stride * static_cast<std::size_t>(top_down ? y : h - 1 - y);
        for (int x = 0; x < w; ++x) {
            const unsigned v = static_cast<unsigned>(idx[static_cast<std::size_t>(y) * w + x]);
            const int bit = x * bpp;
            // The leftmost pixel takes the high bits: at 4 bits, x = 2 shifts by 4 and x = 3 by 0
            // in byte 1. An index must fit bpp bits or it spills into its neighbour.
            row[bit / 8] |= static_cast<std::uint8_t>(v << (8 - bpp - bit % 8));
        }
    }
    return out;
}

Bytes masked_rows(const Image& img, int bpp, const std::uint32_t masks[3], bool top_down) {
    const std::size_t stride = stride_of(img.w, bpp);
    Bytes out(stride * static_cast<std::size_t>(img.h), 0);
    for (int y = 0; y < img.h; ++y) {
        std::uint8_t* row = out.data() + stride * static_cast<std::size_t>(top_down ? y : img.h - 1 - y);
        for (int x = 0; x < img.w; ++x) {
            std::uint32_t v = 0;
            for (int c = 0; c < 3; ++c) {
                const std::uint32_t m = masks[c];
                // An absent channel is skipped, as countr_zero(0) is 32 and shifting by that is
                // undefined.
                if (!m) continue;
                const int bits = std::popcount(m), shift = std::countr_zero(m);
                // Keeps the channel's top bits, so a mask must be contiguous and at most 8 bits
                // wide: 0xFC through 0x07E0 becomes 0x3F << 5.
                v |= (static_cast<std::uint32_t>(img.at(x, y)[c]) >> (8 - bits)) << shift;
            }
            for (int b = 0; b < bpp / 8; ++b) row[x * (bpp / 8) + b] = static_cast<std::uint8_t>(v >> (8 * b));
        }
    }
    return out;
}

Bytes rgb24_rows(const Image& img, bool top_down) {
    const std::size_t stride = stride_of(img.w, 24);
    Bytes out(stride * static_cast<std::size_t>(img.h), 0);
    for (int y = 0; y < img.h; ++y) {
        std::uint8_t* row = out.data() + stride * static_cast<std::size_t>(top_down ? y : img.h - 1 - y);
        for (int x = 0; x < img.w; ++x) {
            row[x * 3] = img.at(x, y)[2];
            row[x * 3 + 1] = img.at(x, y)[1];
            row[x * 3 + 2] = img.at(x, y)[0];
        }
    }
    return out;
}

Bytes rgb32_rows(const Image& img) {
    Bytes out;
    for (int y = img.h - 1; y >= 0; --y)
        for (int x = 0; x < img.w; ++x) {
            put8(out, img.at(x, y)[2]);
            put8(out, img.at(x, y)[1]);
            put8(out, img.at(x, y)[0]);
            put8(out, 0x7F);
        }
    return out;
}

Image from_indices(const std::vector<int>& idx, int w, int h, const std::vector<std::uint32_t>& table) {
    Image img(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Indices are not range-checked here; each must be below the table's size.
            const std::uint32_t c = table[static_cast<std::size_t>(idx[static_cast<std::size_t>(y) * w + x])];
            img.set(x, y, (c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF);
        }
    return img;
}

}  // namespace nvtest
