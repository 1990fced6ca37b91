// TGA reader: types 1/9 (colour-mapped), 2/10 (true colour) and 3/11 (grey),
// uncompressed or run-length encoded.
#include <cstring>

#include "decoders.h"

namespace nview {

namespace {

struct TgaHeader {
    unsigned id_length;
    unsigned map_type;
    unsigned type;
    unsigned map_first;
    unsigned map_length;
    unsigned map_bits;
    unsigned width;
    unsigned height;
    unsigned depth;
    unsigned descriptor;

    bool rle() const { return type >= 9; }
    unsigned base_type() const { return type & 7; }  // 1 mapped, 2 true colour, 3 grey
};

unsigned le16(const std::uint8_t* p) { return p[0] | (p[1] << 8); }

bool entry_bits_ok(unsigned bits) { return bits == 15 || bits == 16 || bits == 24 || bits == 32; }

// Every check of the 18-byte header, before any data is looked at.
bool parse_header(const std::uint8_t* d, std::size_t n, TgaHeader& h) {
    if (n < 18) return false;
    h.id_length = d[0];
    h.map_type = d[1];
    h.type = d[2];
    h.map_first = le16(d + 3);
    h.map_length = le16(d + 5);
    h.map_bits = d[7];
    h.width = le16(d + 12);
    h.height = le16(d + 14);
    h.depth = d[16];
    h.descriptor = d[17];
    if (h.map_type > 1) return false;
    switch (h.type) {
    case 1:
    case 9:
        if (h.map_type != 1 || h.depth != 8 || h.map_length == 0) return false;
        break;
    case 2:
    case 10:
        if (!entry_bits_ok(h.depth)) return false;
        break;
    case 3:
    case 11:
        if (h.depth != 8) return false;
        break;
    default:
        return false;
    }
    if (h.map_type == 1 && !entry_bits_ok(h.map_bits)) return false;
    return h.width > 0 && h.height > 0;
}

// One stored colour of 15/16 (5-5-5, top bit ignored), 24 or 32 bits (alpha
// dropped) to B, G, R. Five-bit channels widen by a left shift of 3.
inline void colour_to_bgr(const std::uint8_t* s, unsigned bytes, std::uint8_t* d) {
    if (bytes == 2) {
        const unsigned v = s[0] | (s[1] << 8);
        d[0] = static_cast<std::uint8_t>((v & 0x1F) << 3);
        d[1] = static_cast<std::uint8_t>(((v >> 5) & 0x1F) << 3);
        d[2] = static_cast<std::uint8_t>(((v >> 10) & 0x1F) << 3);
    } else {
        d[0] = s[0];
        d[1] = s[1];
        d[2] = s[2];
    }
}

// Maps a pixel value of the stream to B, G, R: through a 256-entry table for
// 8-bit indices and grey, directly for true colour.
struct PixelReader {
    unsigned bytes = 0;  // per stored pixel
    bool indexed = false;
    std::uint8_t lut[256][3] = {};

    inline void operator()(const std::uint8_t* s, std::uint8_t* d) const {
        if (indexed) {
            const std::uint8_t* c = lut[*s];
            d[0] = c[0];
            d[1] = c[1];
            d[2] = c[2];
        } else {
            colour_to_bgr(s, bytes, d);
        }
    }
};

// Walks the pixels in stream order and places them by the descriptor's
// origin (bit 5 top, bit 4 right-to-left).
class Placer {
public:
    Placer(Picture& p, bool top_origin, bool right_to_left)
        : p_(p), top_(top_origin), rtl_(right_to_left), total_(static_cast<std::uint64_t>(p.width) * p.height) {
        start_row();
    }
    bool done() const { return index_ >= total_; }
    std::uint64_t remaining() const { return total_ - index_; }
    // The next pixel's three bytes.
    inline std::uint8_t* next() {
        std::uint8_t* d = row_ + static_cast<std::size_t>(rtl_ ? p_.width - 1 - col_ : col_) * 3;
        ++index_;
        if (++col_ == p_.width) {
            col_ = 0;
            ++row_index_;
            if (!done()) start_row();
        }
        return d;
    }

private:
    void start_row() { row_ = p_.row_from_top(top_ ? row_index_ : p_.height - 1 - row_index_); }

    Picture& p_;
    bool top_, rtl_;
    std::uint64_t total_;
    std::uint64_t index_ = 0;
    int row_index_ = 0;
    int col_ = 0;
    std::uint8_t* row_ = nullptr;
};

bool decode_plain(const std::uint8_t* src, Picture& out, const PixelReader& px, bool top, bool rtl) {
    const std::size_t w = static_cast<std::size_t>(out.width);
    for (int r = 0; r < out.height; ++r, src += w * px.bytes) {
        std::uint8_t* row = out.row_from_top(top ? r : out.height - 1 - r);
        if (!rtl && px.bytes == 3 && !px.indexed) {
            std::memcpy(row, src, w * 3);
        } else if (!rtl) {
            for (std::size_t c = 0; c < w; ++c) px(src + c * px.bytes, row + c * 3);
        } else {
            for (std::size_t c = 0; c < w; ++c) px(src + c * px.bytes, row + (w - 1 - c) * 3);
        }
    }
    return true;
}

// Run-length packets: bit 7 set repeats one value (low 7 bits + 1) times,
// clear copies that many values. Packets may cross scan lines; a packet
// reaching past the last pixel is cut there.
bool decode_rle(const std::uint8_t* src, const std::uint8_t* end, Picture& out, const PixelReader& px, bool top,
                bool rtl) {
    Placer place(out, top, rtl);
    const unsigned b = px.bytes;
    while (!place.done()) {
        if (src >= end) return false;
        const unsigned head = *src++;
        const std::uint64_t count = (head & 0x7F) + 1u;
        const std::uint64_t take = count < place.remaining() ? count : place.remaining();
        if (head & 0x80) {
            if (static_cast<std::size_t>(end - src) < b) return false;
            std::uint8_t bgr[3];
            px(src, bgr);
            src += b;
            for (std::uint64_t i = 0; i < take; ++i) std::memcpy(place.next(), bgr, 3);
        } else {
            if (static_cast<std::uint64_t>(end - src) < take * b) return false;
            // Values of a raw packet beyond the last pixel are never read.
            for (std::uint64_t i = 0; i < take; ++i, src += b) px(src, place.next());
        }
    }
    return true;
}

}  // namespace

bool tga_header_plausible(const std::uint8_t* data, std::size_t size) {
    TgaHeader h;
    return parse_header(data, size, h);
}

bool decode_tga(const std::uint8_t* data, std::size_t size, Picture& out) {
    out = Picture{};
    TgaHeader h;
    if (!parse_header(data, size, h)) return false;
    const std::uint8_t* end = data + size;
    std::uint64_t pos = 18 + h.id_length;  // the ID field is skipped
    const unsigned map_entry_bytes = (h.map_bits + 7) / 8;
    const std::uint64_t map_bytes = h.map_type ? static_cast<std::uint64_t>(h.map_length) * map_entry_bytes : 0;
    if (pos + map_bytes > size) return false;
    const std::uint8_t* map = data + pos;
    pos += map_bytes;

    PixelReader px;
    switch (h.base_type()) {
    case 1:
        px.indexed = true;
        px.bytes = 1;
        // An index outside the map takes the map's first entry.
        for (unsigned i = 0; i < 256; ++i) {
            const unsigned e = (i >= h.map_first && i - h.map_first < h.map_length) ? i - h.map_first : 0;
            colour_to_bgr(map + static_cast<std::size_t>(e) * map_entry_bytes, map_entry_bytes, px.lut[i]);
        }
        break;
    case 2:
        px.bytes = (h.depth + 7) / 8;
        break;
    default:
        px.indexed = true;
        px.bytes = 1;
        for (unsigned i = 0; i < 256; ++i) px.lut[i][0] = px.lut[i][1] = px.lut[i][2] = static_cast<std::uint8_t>(i);
        break;
    }

    const std::uint64_t pixels = static_cast<std::uint64_t>(h.width) * h.height;
    const std::uint64_t avail = size - pos;
    // The least data the pixels can come from: all of it when uncompressed, a
    // header and one value per 128 pixels when run-length encoded.
    const std::uint64_t need = h.rle() ? (pixels + 127) / 128 * (1 + px.bytes) : pixels * px.bytes;
    if (need > avail) return false;
    if (!allocate_picture(out, h.width, h.height)) return false;

    const bool top = (h.descriptor & 0x20) != 0;
    const bool rtl = (h.descriptor & 0x10) != 0;
    const bool ok = h.rle() ? decode_rle(data + pos, end, out, px, top, rtl) : decode_plain(data + pos, out, px, top, rtl);
    if (!ok) out = Picture{};
    return ok;
}

}  // namespace nview
