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

// Bytes a line buffer needs beyond its end: a run is written whole (at most
// 63 bytes) and literal bytes are copied eight at a time.
constexpr std::size_t kLineSlack = 64;

inline std::uint64_t load64(const std::uint8_t* p) {
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

// Decodes the run-length stream a line at a time; a byte of 0xC0 or more
// repeats the next byte by its low 6 bits. Runs continue across planes and
// lines, as the stream is one.
class RleStream {
public:
    RleStream(const std::uint8_t* p, const std::uint8_t* end) : p_(p), end_(end) {}

    // Writes `count` bytes at `out`, which has kLineSlack bytes of room after
    // them. False when the data ends first.
    bool read(std::uint8_t* out, std::size_t count) {
        // Locals throughout: stores through `out` could alias the members.
        const std::uint8_t* p = p_;
        const std::uint8_t* const end = end_;
        std::uint8_t* o = out;
        std::uint8_t* const oe = out + count;
        if (run_ > 0) {  // a run left over from the last line
            if (run_ >= count) {
                std::memset(o, value_, count);
                run_ -= count;
                return true;
            }
            std::memset(o, value_, run_);
            o += run_;
            run_ = 0;
        }
        while (o < oe) {
            if (p >= end) return false;
            const std::uint8_t b = *p;
            if (b >= 0xC0) {
                if (end - p < 2) return false;
                const std::size_t n = b & 0x3Fu;  // 0xC0 is a run of none
                const std::uint8_t v = p[1];
                p += 2;
                const std::uint64_t fill = 0x0101010101010101ull * v;
                std::memcpy(o, &fill, 8);
                if (n > 8) std::memset(o + 8, v, n - 8);
                o += n;
                continue;
            }
            if (end - p < 8 || oe - o < 8) {  // near the end of the line or of the data
                *o++ = b;
                ++p;
                continue;
            }
            // Plain bytes stand for themselves: eight at a time up to the
            // next run.
            const std::uint64_t x = load64(p);
            std::memcpy(o, &x, 8);
            const std::uint64_t runs = x & (x << 1) & 0x8080808080808080ull;  // high bits of bytes >= 0xC0
            if (runs == 0) {
                o += 8;
                p += 8;
                continue;
            }
            const std::size_t k = static_cast<std::size_t>(__builtin_ctzll(runs)) >> 3;  // at least 1
            o += k;
            p += k;
        }
        // What a run wrote past the line is the start of the next one.
        run_ = static_cast<std::size_t>(o - oe);
        value_ = run_ ? oe[0] : 0;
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

inline std::uint32_t load32(const std::uint8_t* p) {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
inline void store32(std::uint8_t* p, std::uint32_t v) { std::memcpy(p, &v, 4); }

// R, G and B planes of one line to B, G, R pixels, four at a time.
void interleave_planes(const std::uint8_t* r, const std::uint8_t* g, const std::uint8_t* b, std::uint8_t* d,
                       std::size_t w) {
    static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__);
    std::size_t x = 0;
    for (; x + 4 <= w; x += 4, d += 12) {
        const std::uint32_t R = load32(r + x), G = load32(g + x), B = load32(b + x);
        store32(d, (B & 0xFF) | (G & 0xFF) << 8 | (R & 0xFF) << 16 | (B & 0xFF00) << 16);
        store32(d + 4, (G >> 8 & 0xFF) | (R & 0xFF00) | (B & 0xFF0000) | (G & 0xFF0000) << 8);
        store32(d + 8, (R >> 16 & 0xFF) | (B >> 16 & 0xFF00) | (G >> 8 & 0xFF0000) | (R & 0xFF000000));
    }
    for (; x < w; ++x, d += 3) {
        d[0] = b[x];
        d[1] = g[x];
        d[2] = r[x];
    }
}

// Colour indices (one byte each) to B, G, R through `lut` (B, G, R, 0 words).
void map_indices(const std::uint8_t* index, const std::uint32_t* lut, std::uint8_t* d, std::size_t w) {
    if (w == 0) return;
    // Four bytes a pixel; the last one alone, so as not to write past the row.
    for (std::size_t x = 0; x + 1 < w; ++x, d += 3) store32(d, lut[index[x]]);
    const std::uint32_t c = lut[index[w - 1]];
    d[0] = static_cast<std::uint8_t>(c);
    d[1] = static_cast<std::uint8_t>(c >> 8);
    d[2] = static_cast<std::uint8_t>(c >> 16);
}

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

    const std::size_t w = static_cast<std::size_t>(h.width);
    const std::size_t bpl = h.bytes_per_line;
    // The line as stored, then (for bit planes and 4-bit pixels) one index a
    // pixel.
    const bool unpack = h.bits < 8;
    const std::size_t line_room = line_bytes + kLineSlack + (unpack ? w : 0);
    std::unique_ptr<std::uint8_t[]> line(
        win32::try_alloc([line_room]() -> std::uint8_t* { return new std::uint8_t[line_room]; }, 1, line_room));
    if (!line || !allocate_picture(out, h.width, h.height)) {
        out = Picture{};
        return false;
    }
    const std::uint8_t* const l = line.get();
    std::uint8_t* const indices = line.get() + line_bytes + kLineSlack;
    std::uint32_t lut[256];
    for (int i = 0; i < 256; ++i)
        lut[i] = palette[i].b | static_cast<std::uint32_t>(palette[i].g) << 8 | static_cast<std::uint32_t>(palette[i].r) << 16;

    RleStream rle(data + kHeaderBytes, stream_end);
    for (int y = 0; y < out.height; ++y) {
        if (!rle.read(line.get(), line_bytes)) {
            out = Picture{};
            return false;
        }
        std::uint8_t* d = out.row_from_top(y);
        if (h.bits == 8 && h.planes == 3) {
            interleave_planes(l, l + bpl, l + 2 * bpl, d, w);
            continue;
        }
        const std::uint8_t* index = l;
        if (h.bits == 4) {
            for (std::size_t x = 0; x < w; ++x) indices[x] = (l[x / 2] >> ((x & 1) ? 0 : 4)) & 0x0F;
            index = indices;
        } else if (h.bits == 1) {
            for (std::size_t x = 0; x < w; ++x) {
                const unsigned shift = 7 - (x & 7);
                unsigned v = 0;
                for (unsigned p = 0; p < h.planes; ++p) v |= ((l[p * bpl + x / 8] >> shift) & 1u) << p;
                indices[x] = static_cast<std::uint8_t>(v);
            }
            index = indices;
        }
        map_indices(index, lut, d, w);
    }
    return true;
}

}  // namespace nview
