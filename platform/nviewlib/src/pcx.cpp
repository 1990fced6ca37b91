// PCX reader: version 5, run-length encoding 1; 1 bit x 1 or 4 planes,
// 4 bits x 1, 8 bits x 1 (palette after the data) and 8 bits x 3 (R, G, B).
#include <cstring>
#include <memory>

#include "decoders.h"
#include "win32/memory.h"

namespace nview {

namespace {

constexpr std::size_t kHeaderBytes = 128;
constexpr std::size_t kTailPaletteBytes = 769;  // 0x0C and 256 R, G, B entries

unsigned le16(const std::uint8_t* p) { return p[0] | (p[1] << 8); }

struct PcxHeader {
    unsigned bits;
    unsigned planes;
    std::int64_t width, height;
    unsigned bytes_per_line;
    const std::uint8_t* palette16;  // R, G, B x 16 in the header
};

bool parse_header(const std::uint8_t* d, std::size_t n, PcxHeader& h) {
    if (n < kHeaderBytes || d[0] != 0x0A || d[1] != 5 || d[2] != 1) return false;
    h.bits = d[3];
    h.planes = d[65];
    const std::int64_t xmin = le16(d + 4), ymin = le16(d + 6), xmax = le16(d + 8), ymax = le16(d + 10);
    if (xmax < xmin || ymax < ymin) return false;
    h.width = xmax - xmin + 1;  // the window is inclusive
    h.height = ymax - ymin + 1;
    h.bytes_per_line = le16(d + 66);
    h.palette16 = d + 16;
    const bool layout_ok = (h.bits == 1 && (h.planes == 1 || h.planes == 4)) || (h.bits == 4 && h.planes == 1) ||
                           (h.bits == 8 && (h.planes == 1 || h.planes == 3));
    if (!layout_ok) return false;
    // A plane's row must fit in BytesPerLine; odd values are fine.
    const std::uint64_t row_bytes = (static_cast<std::uint64_t>(h.width) * h.bits + 7) / 8;
    return h.bytes_per_line >= row_bytes && picture_size_allowed(h.width, h.height);
}

// Decodes the run-length stream into `out` (`count` bytes); a byte of 0xC0 or
// more repeats the next byte by its low 6 bits. Runs continue across planes
// and lines, as the stream is one. False when the data ends first.
class RleStream {
public:
    RleStream(const std::uint8_t* p, const std::uint8_t* end) : p_(p), end_(end) {}
    bool read(std::uint8_t* out, std::size_t count) {
        // Locals throughout: stores through `out` could alias the members.
        const std::uint8_t* p = p_;
        const std::uint8_t* const end = end_;
        if (run_ > 0) {  // a run left over from the last call
            const std::size_t k = run_ < count ? run_ : count;
            std::memset(out, value_, k);
            out += k;
            count -= k;
            run_ -= k;
        }
        while (count > 0) {
            if (p >= end) return false;
            const std::uint8_t b = *p;
            if (b < 0xC0) {  // a plain byte stands for itself
                *out++ = b;
                ++p;
                --count;
                continue;
            }
            if (end - p < 2) return false;
            const std::size_t n = b & 0x3Fu;  // 0xC0 is a run of none
            const std::uint8_t v = p[1];
            p += 2;
            const std::size_t k = n < count ? n : count;
            if (k == 1)  // the common run: one byte of 0xC0 or more
                *out = v;
            else
                std::memset(out, v, k);
            out += k;
            count -= k;
            run_ = n - k;
            value_ = v;
        }
        p_ = p;
        return true;
    }

private:
    const std::uint8_t* p_;
    const std::uint8_t* end_;
    std::size_t run_ = 0;
    std::uint8_t value_ = 0;
};

struct Rgb {
    std::uint8_t r, g, b;
};

}  // namespace

bool decode_pcx(const std::uint8_t* data, std::size_t size, Picture& out) {
    out = Picture{};
    PcxHeader h;
    if (!parse_header(data, size, h)) return false;

    Rgb palette[256] = {};
    const std::uint8_t* stream_end = data + size;
    if (h.bits == 8 && h.planes == 1) {
        if (size < kHeaderBytes + kTailPaletteBytes || data[size - kTailPaletteBytes] != 0x0C) return false;
        const std::uint8_t* p = data + size - kTailPaletteBytes + 1;
        for (auto& c : palette) {
            c = {p[0], p[1], p[2]};
            p += 3;
        }
        stream_end = data + size - kTailPaletteBytes;
    } else if (h.bits * h.planes <= 4) {
        const std::uint8_t* p = h.palette16;
        for (int i = 0; i < 16; ++i, p += 3) palette[i] = {p[0], p[1], p[2]};
        // Two equal header colours (often both zero) mean black and white.
        if (h.bits == 1 && h.planes == 1 && std::memcmp(&palette[0], &palette[1], 3) == 0) {
            palette[0] = {0, 0, 0};
            palette[1] = {255, 255, 255};
        }
    }

    const std::size_t line_bytes = static_cast<std::size_t>(h.bytes_per_line) * h.planes;
    const std::uint64_t total = static_cast<std::uint64_t>(line_bytes) * static_cast<std::uint64_t>(h.height);
    // A two-byte run gives at most 63 bytes, so less data than this cannot
    // hold the picture.
    const std::uint64_t avail = static_cast<std::uint64_t>(stream_end - (data + kHeaderBytes));
    if (avail * 63 / 2 + 63 < total) return false;

    std::unique_ptr<std::uint8_t[]> line(
        win32::try_alloc([line_bytes]() -> std::uint8_t* { return new std::uint8_t[line_bytes]; }, 1, line_bytes));
    if (!line || !allocate_picture(out, h.width, h.height)) {
        out = Picture{};
        return false;
    }

    RleStream rle(data + kHeaderBytes, stream_end);
    const std::size_t w = static_cast<std::size_t>(h.width);
    const std::size_t bpl = h.bytes_per_line;
    const std::uint8_t* l = line.get();
    for (int y = 0; y < out.height; ++y) {
        if (!rle.read(line.get(), line_bytes)) {
            out = Picture{};
            return false;
        }
        std::uint8_t* d = out.row_from_top(y);
        if (h.bits == 8 && h.planes == 3) {
            for (std::size_t x = 0; x < w; ++x, d += 3) {
                d[0] = l[2 * bpl + x];
                d[1] = l[bpl + x];
                d[2] = l[x];
            }
            continue;
        }
        for (std::size_t x = 0; x < w; ++x, d += 3) {
            unsigned index;
            if (h.bits == 8) {
                index = l[x];
            } else if (h.bits == 4) {
                index = (l[x / 2] >> ((x & 1) ? 0 : 4)) & 0x0F;
            } else {
                index = 0;
                const unsigned shift = 7 - (x & 7);
                for (unsigned p = 0; p < h.planes; ++p) index |= ((l[p * bpl + x / 8] >> shift) & 1u) << p;
            }
            const Rgb& c = palette[index];
            d[0] = c.b;
            d[1] = c.g;
            d[2] = c.r;
        }
    }
    return true;
}

}  // namespace nview
