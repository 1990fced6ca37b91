// The DC-only reader: its own marker parser, Huffman tables and bit reader.
// Every read is bounded by the data; whatever it does not expect ends the
// read with a refusal, never with a guess. Half-resolution chroma takes its
// blocks' first AC coefficients as well, for the means of the halves or
// quarters that lie under each luma block. Progressive streams go to
// libjpeg's DC scans (jpeg_dc_scans.cpp).
#include "jpeg_dc_read.h"

#include "jpeg_dc_scans.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

namespace nview {

namespace {

constexpr int kAcBits = 12;  // AC codes this long or shorter skip with their value bits in one step
constexpr int kDcBits = 9;

// One Huffman table, canonical codes as the stream defines them.
struct HuffTable {
    bool defined = false;
    std::int32_t maxcode[17];    // largest code of each length, -1 when there is none
    std::int32_t valoffset[17];  // value index = code + valoffset[length]
    std::uint8_t values[256];
    // DC: (length << 4 | size) for codes of up to kDcBits, 0 otherwise.
    // AC: bits to skip (code and value, bits 0-4), coefficients advanced
    // (bits 5-9), the value's size (bits 10-13), bit 15 for the end of the
    // block; 0 for longer codes.
    std::vector<std::uint16_t> fast;
    // AC: the codes and values of up to two coefficients in the next
    // kAcBits bits, as skip_ac takes them (see pair_entry); 0 for longer codes.
    std::vector<std::uint32_t> pairs;
};

constexpr std::uint16_t kEob = 0x8000;

// A skip entry: bits and advance of both coefficients (bits 0-5, 12-17) and
// of the first alone (6-11, 18-23); the end of the block after both (24) and
// after the first (25). An entry of one coefficient has both the same.
std::uint32_t pair_entry(unsigned bits, unsigned bits1, unsigned advance, unsigned advance1, bool eob, bool eob1) {
    return bits | bits1 << 6 | advance << 12 | advance1 << 18 | unsigned{eob} << 24 | unsigned{eob1} << 25;
}

std::uint32_t single_entry(std::uint16_t e) {
    const bool eob = e & kEob;
    const unsigned bits = e & 31, advance = eob ? 0 : (e >> 5) & 31;
    return pair_entry(bits, bits, advance, advance, eob, eob);
}

std::uint16_t ac_entry(int length, std::uint8_t symbol) {
    const int run = symbol >> 4, size = symbol & 15;
    // Size 0 is sixteen zeros for run 15, else the end of the block.
    if (size == 0 && run != 15) return static_cast<std::uint16_t>(kEob | length);
    const int advance = size == 0 ? 16 : run + 1;
    return static_cast<std::uint16_t>(size << 10 | advance << 5 | (length + size));
}

// False for a table no decoder may take: more than 256 codes, or codes that
// do not fit their lengths.
bool build_table(HuffTable& t, const std::uint8_t counts[16], const std::uint8_t* values, int nvalues, bool dc) {
    std::memcpy(t.values, values, static_cast<std::size_t>(nvalues));
    std::int32_t code = 0;
    int k = 0;
    int last = 0;
    for (int len = 1; len <= 16; ++len)
        if (counts[len - 1]) last = len;
    for (int len = 1; len <= 16; ++len) {
        const int n = counts[len - 1];
        t.valoffset[len] = k - code;
        t.maxcode[len] = n ? code + n - 1 : -1;
        code += n;
        k += n;
        if (len <= last && code >= (std::int32_t{1} << len)) return false;
        code <<= 1;
    }
    const int bits = dc ? kDcBits : kAcBits;
    t.fast.assign(std::size_t{1} << bits, 0);
    code = 0;
    k = 0;
    for (int len = 1; len <= bits; ++len, code <<= 1)
        for (int i = 0; i < counts[len - 1]; ++i, ++code, ++k) {
            const std::uint8_t sym = t.values[k];
            const std::uint16_t e =
                dc ? static_cast<std::uint16_t>(len << 4 | (sym & 15)) : ac_entry(len, sym);
            const std::size_t first = static_cast<std::size_t>(code) << (bits - len);
            std::fill_n(t.fast.begin() + static_cast<std::ptrdiff_t>(first), std::size_t{1} << (bits - len), e);
        }
    if (dc)
        for (int i = 0; i < nvalues; ++i)
            if (t.values[i] > 15) return false;
    if (!dc) {
        // A second coefficient joins the first where its code and value lie
        // within the same bits: the bits after the first, zeros below, look
        // it up.
        t.pairs.assign(t.fast.size(), 0);
        for (std::size_t i = 0; i < t.fast.size(); ++i) {
            const std::uint16_t e1 = t.fast[i];
            if (!e1) continue;
            t.pairs[i] = single_entry(e1);
            const unsigned bits1 = e1 & 31;
            if ((e1 & kEob) || bits1 >= static_cast<unsigned>(kAcBits)) continue;
            const std::uint16_t e2 = t.fast[(i << bits1) & (t.fast.size() - 1)];
            if (!e2 || (e2 & 31u) > kAcBits - bits1) continue;
            const bool eob2 = e2 & kEob;
            const unsigned advance1 = (e1 >> 5) & 31, advance2 = eob2 ? 0 : (e2 >> 5) & 31;
            t.pairs[i] = pair_entry(bits1 + (e2 & 31u), bits1, advance1 + advance2, advance1, eob2, false);
        }
    }
    t.defined = true;
    return true;
}

// The entropy-coded bytes, MSB first, with stuffed zero bytes taken out.
// At a marker or the end of the data it goes on with zero bits and counts
// them, so that a read into them shows.
struct BitReader {
    const std::uint8_t* p = nullptr;
    const std::uint8_t* end = nullptr;
    std::uint64_t acc = 0;  // bits left-aligned
    int n = 0;              // bits held in acc
    int fake = 0;           // of which zero bits past the data
    bool stopped = false;   // at a marker or the end

    // To at least 57 bits.
    void fill() {
        while (n <= 56) {
            if (!stopped && end - p >= 8) {
                std::uint64_t v;
                std::memcpy(&v, p, 8);
                if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap64(v);  // first byte on top
                // No FF among the eight bytes: take whole bytes at once.
                const std::uint64_t inv = ~v;
                if (!((inv - 0x0101010101010101ull) & ~inv & 0x8080808080808080ull)) {
                    const int bytes = (64 - n) >> 3;
                    acc |= (v >> (64 - 8 * bytes)) << (64 - 8 * bytes - n);
                    n += 8 * bytes;
                    p += bytes;
                    continue;
                }
            }
            if (stopped || p >= end) {
                stopped = true;
                n += 8;
                fake += 8;
                continue;
            }
            const std::uint8_t b = *p;
            if (b == 0xFF) {
                if (end - p >= 2 && p[1] == 0x00) {
                    p += 2;
                } else {
                    stopped = true;
                    continue;
                }
            } else {
                ++p;
            }
            acc |= std::uint64_t{b} << (56 - n);
            n += 8;
        }
    }
    unsigned peek(int bits) const { return static_cast<unsigned>(acc >> (64 - bits)); }
    void drop(int bits) {
        acc <<= bits;
        n -= bits;
    }
    bool overrun() const { return n < fake; }

    // Past the segment's last bits to the restart marker expected; false
    // when something else stands there.
    bool restart(int number) {
        acc = 0;
        n = 0;
        fake = 0;
        stopped = false;
        if (p >= end || *p != 0xFF) return false;
        while (p < end && *p == 0xFF) ++p;
        if (p >= end || *p != 0xD0 + number) return false;
        ++p;
        return true;
    }
};

struct Component {
    int id = 0;
    int h = 1, v = 1;  // sampling factors
    int tq = 0;        // quantisation table
    int td = 0, ta = 0;
};

}  // namespace

struct JpegDcStream {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    std::size_t scan = 0;  // first byte of the entropy-coded data
    unsigned width = 0, height = 0;
    int ncomp = 0;
    Component comp[3];
    int hmax = 1, vmax = 1;
    unsigned restart_interval = 0;
    bool jfif = false, adobe = false;
    bool progressive = false;
    bool quant_defined[4] = {};
    // Each table's steps for the coefficients read: DC, horizontal and
    // vertical frequency 1, and both (in the stream's zigzag order 0, 1, 2, 4).
    std::int32_t quant[4][4] = {};
    HuffTable dc[4], ac[4];
};

namespace {

std::uint16_t be16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] << 8 | p[1]); }

bool read_dqt(JpegDcStream& s, const std::uint8_t* p, std::size_t len) {
    while (len > 0) {
        const int pq = p[0] >> 4, tq = p[0] & 15;
        if (pq > 1 || tq > 3) return false;
        const std::size_t bytes = 1 + 64 * (pq + 1);
        if (len < bytes) return false;
        static const int zigzag[4] = {0, 1, 2, 4};
        for (int i = 0; i < 4; ++i) s.quant[tq][i] = pq ? be16(p + 1 + 2 * zigzag[i]) : p[1 + zigzag[i]];
        s.quant_defined[tq] = true;
        p += bytes;
        len -= bytes;
    }
    return true;
}

bool read_dht(JpegDcStream& s, const std::uint8_t* p, std::size_t len) {
    while (len > 0) {
        if (len < 17) return false;
        const int tc = p[0] >> 4, th = p[0] & 15;
        if (tc > 1 || th > 3) return false;
        int total = 0;
        for (int i = 0; i < 16; ++i) total += p[1 + i];
        if (total > 256 || len < 17 + static_cast<std::size_t>(total)) return false;
        HuffTable& t = tc ? s.ac[th] : s.dc[th];
        t.defined = false;
        if (!build_table(t, p + 1, p + 17, total, tc == 0)) return false;
        p += 17 + total;
        len -= 17 + static_cast<std::size_t>(total);
    }
    return true;
}

bool read_sof(JpegDcStream& s, const std::uint8_t* p, std::size_t len) {
    if (len < 6) return false;
    if (p[0] != 8) return false;
    s.height = be16(p + 1);
    s.width = be16(p + 3);
    s.ncomp = p[5];
    if (s.width == 0 || s.height == 0) return false;
    if (s.ncomp != 1 && s.ncomp != 3) return false;
    if (len != 6 + 3 * static_cast<std::size_t>(s.ncomp)) return false;
    for (int i = 0; i < s.ncomp; ++i) {
        Component& c = s.comp[i];
        c.id = p[6 + 3 * i];
        c.h = p[7 + 3 * i] >> 4;
        c.v = p[7 + 3 * i] & 15;
        c.tq = p[8 + 3 * i];
        if (c.h < 1 || c.h > 4 || c.v < 1 || c.v > 4 || c.tq > 3) return false;
        for (int j = 0; j < i; ++j)
            if (s.comp[j].id == c.id) return false;
    }
    if (s.ncomp == 1) {
        s.hmax = s.vmax = 1;  // one component's blocks come one at a time
        return true;
    }
    // Luma at most twice the chroma each way; chroma at the lowest.
    const Component& y = s.comp[0];
    if (y.h > 2 || y.v > 2) return false;
    for (int i = 1; i < 3; ++i)
        if (s.comp[i].h != 1 || s.comp[i].v != 1) return false;
    s.hmax = y.h;
    s.vmax = y.v;
    return true;
}

bool read_sos(JpegDcStream& s, const std::uint8_t* p, std::size_t len) {
    if (len < 1) return false;
    const int ns = p[0];
    if (ns != s.ncomp || len != 4 + 2 * static_cast<std::size_t>(ns)) return false;
    for (int i = 0; i < ns; ++i) {
        Component& c = s.comp[i];
        if (p[1 + 2 * i] != c.id) return false;  // frame order
        c.td = p[2 + 2 * i] >> 4;
        c.ta = p[2 + 2 * i] & 15;
        if (c.td > 3 || c.ta > 3 || !s.dc[c.td].defined || !s.ac[c.ta].defined || !s.quant_defined[c.tq])
            return false;
    }
    const std::uint8_t* q = p + 1 + 2 * ns;
    return q[0] == 0 && q[1] == 63 && q[2] == 0;  // sequential: the whole block, no approximation
}

// Sign extension of a coefficient's value bits.
int extend(unsigned v, int size) {
    return v < (1u << (size - 1)) ? static_cast<int>(v) - (1 << size) + 1 : static_cast<int>(v);
}

int clamp_sample(std::int64_t v) { return v < 0 ? 0 : v > 255 ? 255 : static_cast<int>(v); }

// A DC coefficient's block mean as a sample: its dequantised value / 8,
// rounded, about the middle grey.
int dc_sample(std::int32_t coeff, std::int32_t quant) {
    return clamp_sample(((std::int64_t{coeff} * quant + 4) >> 3) + 128);
}

// The symbol of a code longer than the lookup's `from` - 1 bits at the
// front of the reader, and its length; -1 for a code no table holds.
int long_code(const BitReader& br, const HuffTable& t, int from, int& len) {
    const unsigned bits = br.peek(16);
    for (len = from; len <= 16; ++len) {
        const auto c = static_cast<std::int32_t>(bits >> (16 - len));
        if (c <= t.maxcode[len]) return t.values[c + t.valoffset[len]];
    }
    return -1;
}

// The DC size of the next block, or -1 for a code no table holds.
int decode_dc_size(BitReader& br, const HuffTable& t) {
    const unsigned e = t.fast[br.peek(kDcBits)];
    if (e) {
        br.drop(static_cast<int>(e >> 4));
        return static_cast<int>(e & 15);
    }
    int len = 0;
    const int symbol = long_code(br, t, kDcBits + 1, len);
    if (symbol < 0) return -1;
    br.drop(len);
    return symbol & 15;
}

// The AC entry of a code longer than the lookup, or 0 for none.
std::uint16_t slow_ac_entry(const BitReader& br, const HuffTable& t) {
    int len = 0;
    const int symbol = long_code(br, t, kAcBits + 1, len);
    return symbol < 0 ? 0 : ac_entry(len, static_cast<std::uint8_t>(symbol));
}

std::uint16_t ac_lookup(BitReader& br, const HuffTable& t) {
    if (br.n < 32) br.fill();
    const std::uint16_t e = t.fast[br.peek(kAcBits)];
    return e ? e : slow_ac_entry(br, t);
}

// Past the block's AC coefficients from position k on; false for a code no
// table holds or a run past the block. The reader's bits stay in registers
// here, the hot loop of the whole read.
bool skip_ac(BitReader& br, const HuffTable& t, int k) {
    std::uint64_t acc = br.acc;
    int n = br.n;
    const std::uint32_t* pairs = t.pairs.data();
    while (k < 64) {
        if (n < 32) {
            br.acc = acc;
            br.n = n;
            br.fill();
            acc = br.acc;
            n = br.n;
        }
        std::uint32_t e = pairs[acc >> (64 - kAcBits)];
        if (!e) {
            br.acc = acc;
            br.n = n;
            const std::uint16_t slow = slow_ac_entry(br, t);
            if (!slow) return false;
            e = single_entry(slow);
        }
        // Both coefficients unless the first one ends the block; chosen
        // without a branch, as pairs come and go at random.
        const unsigned advance1 = (e >> 18) & 63;
        const bool both = k + static_cast<int>(advance1) < 64;
        const unsigned bits = both ? e & 63 : (e >> 6) & 63;
        const unsigned advance = both ? (e >> 12) & 63 : advance1;
        const bool eob = both ? (e >> 24) & 1 : (e >> 25) & 1;
        acc <<= bits;
        n -= static_cast<int>(bits);
        if (eob) break;
        k += static_cast<int>(advance);
    }
    br.acc = acc;
    br.n = n;
    return k <= 64;
}

// One block: its DC difference added to `pred`, its AC coefficients skipped;
// with `low`, the coefficients of horizontal frequency 1, vertical 1 and
// both are read into it first.
bool read_block(BitReader& br, const HuffTable& dct, const HuffTable& act, std::int32_t& pred, std::int32_t* low) {
    if (br.n < 32) br.fill();
    const int size = decode_dc_size(br, dct);
    if (size < 0 || size > 11) return false;
    if (size) {
        pred += extend(br.peek(size), size);
        br.drop(size);
    }
    // Far outside what 8-bit samples give: a broken stream.
    if (pred > 32767 || pred < -32768) return false;
    int k = 1;
    if (low) {
        low[0] = low[1] = low[2] = 0;
        while (k <= 4) {
            const std::uint16_t e = ac_lookup(br, act);
            if (!e) return false;
            const int total = e & 31, vsize = (e >> 10) & 15;
            if (e & kEob) {
                br.drop(total);
                return !br.overrun();
            }
            const int at = k + ((e >> 5) & 31) - 1;  // where a value goes
            if (vsize && (at == 1 || at == 2 || at == 4)) {
                const int len = total - vsize;
                const auto v = static_cast<unsigned>((br.acc << len) >> (64 - vsize));
                low[at == 4 ? 2 : at - 1] = extend(v, vsize);
            }
            br.drop(total);
            k += (e >> 5) & 31;
            if (k > 64) return false;
        }
    }
    return skip_ac(br, act, k) && !br.overrun();
}

}  // namespace

bool jpeg_blocks_plausible(std::uint64_t width, std::uint64_t height, std::size_t size) {
    constexpr std::uint64_t kBlocksPerByte = 512;
    return ((width + 7) / 8) * ((height + 7) / 8) <= static_cast<std::uint64_t>(size) * kBlocksPerByte;
}

JpegDcReader::JpegDcReader() : s_(std::make_unique<JpegDcStream>()) {}
JpegDcReader::~JpegDcReader() = default;

unsigned JpegDcReader::width() const { return s_->width; }
unsigned JpegDcReader::height() const { return s_->height; }
bool JpegDcReader::progressive() const { return s_->progressive; }
int JpegDcReader::components() const { return s_->ncomp; }

bool JpegDcReader::read_header(const std::uint8_t* data, std::size_t size) {
    JpegDcStream& s = *s_;
    s = JpegDcStream{};
    s.data = data;
    s.size = size;
    if (size < 4 || data[0] != 0xFF || data[1] != 0xD8) return false;
    std::size_t at = 2;
    bool frame = false;
    for (;;) {
        if (at >= size || data[at] != 0xFF) return false;
        while (at < size && data[at] == 0xFF) ++at;
        if (at + 3 > size) return false;
        const std::uint8_t marker = data[at];
        const std::size_t len = be16(data + at + 1);
        if (len < 2 || at + 1 + len > size) return false;
        const std::uint8_t* body = data + at + 3;
        const std::size_t blen = len - 2;
        at += 1 + len;
        if (marker >= 0xE0 && marker <= 0xEF) {
            if (marker == 0xE0 && blen >= 5 && std::memcmp(body, "JFIF\0", 5) == 0) s.jfif = true;
            if (marker == 0xEE && blen >= 5 && std::memcmp(body, "Adobe", 5) == 0) s.adobe = true;
        } else if (marker == 0xFE) {
        } else if (marker == 0xDB) {
            if (!read_dqt(s, body, blen)) return false;
        } else if (marker == 0xC4) {
            if (!read_dht(s, body, blen)) return false;
        } else if (marker == 0xDD) {
            if (blen != 2) return false;
            s.restart_interval = be16(body);
        } else if (marker == 0xC0 || marker == 0xC1) {
            if (frame || !read_sof(s, body, blen)) return false;
            frame = true;
        } else if (marker == 0xC2) {
            // libjpeg reads the scans and checks them; the frame need only
            // be of 8-bit samples, one or three components.
            if (frame || blen < 6 || body[0] != 8) return false;
            s.height = be16(body + 1);
            s.width = be16(body + 3);
            s.ncomp = body[5];
            if (s.width == 0 || s.height == 0 || (s.ncomp != 1 && s.ncomp != 3)) return false;
            s.progressive = frame = true;
        } else if (marker == 0xDA) {
            if (frame && s.progressive) {
                s.scan = at;
                return true;
            }
            if (!frame || !read_sos(s, body, blen)) return false;
            s.scan = at;
            break;
        } else {
            return false;  // other frames, arithmetic coding, DNL, a second SOI, EOI
        }
    }
    if (s.ncomp == 3) {
        // Three components are YCbCr but where the file says otherwise.
        if (s.adobe) return false;
        const bool rgb_ids = (s.comp[0].id == 'R' && s.comp[1].id == 'G' && s.comp[2].id == 'B') ||
                             (s.comp[0].id == 'r' && s.comp[1].id == 'g' && s.comp[2].id == 'b');
        if (!s.jfif && rgb_ids) return false;
    }
    return true;
}

namespace {

void ycc_to_bgr(int y, int cb, int cr, std::uint8_t* d) {
    const int u = cb - 128, v = cr - 128;
    // JFIF's YCbCr to RGB, 16 fraction bits.
    d[2] = static_cast<std::uint8_t>(clamp_sample(y + ((91881 * v + 32768) >> 16)));
    d[1] = static_cast<std::uint8_t>(clamp_sample(y + ((-22554 * u - 46802 * v + 32768) >> 16)));
    d[0] = static_cast<std::uint8_t>(clamp_sample(y + ((116130 * u + 32768) >> 16)));
}

// The mean of a half (sh or sv +1 or -1, the other 0) or a quarter of a
// block from its dequantised DC, horizontal, vertical and diagonal
// coefficient of frequency 1, as a sample. The weights, 12 fraction bits, are
// the DCT's basis functions averaged over the part: 1/8 for the DC, 0.11327
// for one frequency 1, 0.10263 for two.
int part_sample(std::int64_t dc, std::int64_t h, std::int64_t v, std::int64_t hv, int sh, int sv) {
    const std::int64_t sum = 512 * dc + 464 * (sh * h + sv * v) + 420 * (sh * sv * hv);
    return clamp_sample(((sum + 2048) >> 12) + 128);
}

}  // namespace

bool JpegDcReader::decode(EighthTarget& out) {
    if (s_->width / 8 == 0 || s_->height / 8 == 0) return false;
    if (s_->progressive) return decode_dc_scans(s_->data, s_->size, out);
    return decode_sequential(out);
}

bool JpegDcReader::decode_sequential(EighthTarget& out) {
    const JpegDcStream& s = *s_;
    const unsigned w = s.width / 8, h = s.height / 8;
    const unsigned skip = 2 * (s.height % 8) > 8 ? 1 : 0;
    const auto hf = static_cast<unsigned>(s.hmax), vf = static_cast<unsigned>(s.vmax);
    const unsigned mcus_x = (s.width + 8 * hf - 1) / (8 * hf);
    const unsigned rows_needed = h + skip;  // block rows
    const unsigned mcu_rows = (rows_needed + vf - 1) / vf;
    const unsigned cols = mcus_x * hf;  // luma blocks a row

    // A sample for each luma block: its mean, and the chroma's over it.
    const std::size_t blocks = static_cast<std::size_t>(cols) * mcu_rows * vf;
    std::vector<std::uint8_t> luma(blocks), cb(s.ncomp == 3 ? blocks : 0), cr(cb.size());

    BitReader br;
    br.p = s.data + s.scan;
    br.end = s.data + s.size;
    std::int32_t pred[3] = {};
    unsigned left = s.restart_interval;  // MCUs before the next restart
    int next_rst = 0;
    const bool parts = hf > 1 || vf > 1;
    for (unsigned my = 0; my < mcu_rows; ++my)
        for (unsigned mx = 0; mx < mcus_x; ++mx) {
            if (s.restart_interval) {
                if (left == 0) {
                    if (!br.restart(next_rst)) return false;
                    next_rst = (next_rst + 1) & 7;
                    pred[0] = pred[1] = pred[2] = 0;
                    left = s.restart_interval;
                }
                --left;
            }
            const Component& yc = s.comp[0];
            const std::int32_t* qy = s.quant[yc.tq];
            for (unsigned by = 0; by < vf; ++by)
                for (unsigned bx = 0; bx < hf; ++bx) {
                    if (!read_block(br, s.dc[yc.td], s.ac[yc.ta], pred[0], nullptr)) return false;
                    luma[static_cast<std::size_t>(my * vf + by) * cols + mx * hf + bx] =
                        static_cast<std::uint8_t>(dc_sample(pred[0], qy[0]));
                }
            for (int c = 1; c < s.ncomp; ++c) {
                const Component& cc = s.comp[c];
                std::int32_t low[3];
                if (!read_block(br, s.dc[cc.td], s.ac[cc.ta], pred[c], parts ? low : nullptr)) return false;
                const std::int32_t* q = s.quant[cc.tq];
                std::vector<std::uint8_t>& plane = c == 1 ? cb : cr;
                for (unsigned by = 0; by < vf; ++by)
                    for (unsigned bx = 0; bx < hf; ++bx) {
                        const int sh = hf > 1 ? (bx ? -1 : 1) : 0, sv = vf > 1 ? (by ? -1 : 1) : 0;
                        const int v = parts ? part_sample(std::int64_t{pred[c]} * q[0], std::int64_t{low[0]} * q[1],
                                                          std::int64_t{low[1]} * q[2], std::int64_t{low[2]} * q[3], sh, sv)
                                            : dc_sample(pred[c], q[0]);
                        plane[static_cast<std::size_t>(my * vf + by) * cols + mx * hf + bx] = static_cast<std::uint8_t>(v);
                    }
            }
        }

    if (!out.allocate(w, h)) return false;
    for (unsigned y = 0; y < h; ++y) {
        const std::size_t row = static_cast<std::size_t>(y + skip) * cols;
        std::uint8_t* d = out.row(y);
        if (s.ncomp == 1) {
            for (unsigned x = 0; x < w; ++x, d += 3) d[0] = d[1] = d[2] = luma[row + x];
            continue;
        }
        for (unsigned x = 0; x < w; ++x, d += 3) ycc_to_bgr(luma[row + x], cb[row + x], cr[row + x], d);
    }
    return true;
}

}  // namespace nview
