// System arrays: a whole picture kept converted inside the object, one
// compact entry per pixel in memory order, with a write and a read cursor.
//
// The array remembers the size it was made for; writing back and copying do
// nothing for a picture of another size, and the cursors never leave it.
#include <algorithm>
#include <cstdint>

#include "farben/farben.h"
#include "farben_internal.h"
#include "owl/dib.h"
#include "win32/memory.h"

using namespace farben_detail;

namespace {

// Translates between three-byte picture pixels and the compact entries of five colour classes. The
// macro near the end gives each class methods that wrap its `system` member in a temporary Array;
// Array handles allocation, bounds and cursors, and a codec does the arithmetic for one pixel.
// Only `system` lasts between calls. init_system() has to allocate the entries first, since the
// other operations return without effect while there are none. A bit mask picks the components
// that encoding and copying touch; decoding takes no mask.
bool fits(const TDib* picture, int w, int h) {
    return true_colour(picture) && picture->Width() == w && picture->Height() == h;
}

// The operations shared by every class; Codec supplies encode(entry, r, g,
// b, bits), decode(entry, pixel) and copy(dst, src, bits) for its entry.
template <class Entry, class Codec>
struct Array {
    // A reference to the object's own member, so cursor moves and a new allocation outlive this
    // temporary wrapper.
    system_array<Entry>& a;
    TFarbSystem* sys;
    Codec codec;

    static constexpr int kAll = -1;

    bool init() {
        TDib* picture = sys->dib;
        // A picture that is not true colour counts as success and leaves an earlier array, its
        // size and its cursors as they were.
        if (!true_colour(picture)) return true;
        delete[] a.entries;
        // Pointer, size and cursors are cleared before the allocation, so a failure leaves a
        // consistent empty array that the other operations skip, not a pointer to freed entries.
        a.entries = nullptr;
        a.width = a.height = 0;
        a.write = a.read = 0;
        const std::size_t n = static_cast<std::size_t>(picture->Width()) * picture->Height();
        a.entries = win32::try_alloc([n]() -> Entry* { return new Entry[n]; }, 1, n * sizeof(Entry));
        if (!a.entries) return false;
        a.width = picture->Width();
        a.height = picture->Height();
        // All components have to be written here, because the new entries hold nothing from the
        // old array. The conversion runs the write cursor to the end, hence the reset after it.
        convert_all(kAll);
        a.write = a.read = 0;
        return true;
    }

    // Refreshes only the selected components from the current picture, without allocating; the
    // rest keep their values. The write cursor goes back to 0, the read cursor stays where it is.
    void reinit(int bits) {
        if (!a.entries || !fits(sys->dib, a.width, a.height)) return;
        convert_all(bits);
        a.write = 0;
    }

    // Uses the write cursor itself as the running index and leaves it at count(), so both callers
    // reset it. The picture must have the array's size: init has just taken the size from it,
    // reinit checks it with fits.
    void convert_all(int bits) {
        TDib* picture = sys->dib;
        a.write = 0;
        for (int y = 0; y < a.height; ++y) {
            const BYTE* p = picture->GetRow(y);
            // Pixels lie in memory as blue, green, red, while encode takes red first.
            for (int x = 0; x < a.width; ++x, p += 3, ++a.write) codec.encode(a.entries[a.write], p[2], p[1], p[0], bits);
        }
    }

    // Overwrites the entry at the write cursor without advancing it. The cursor may stand at
    // count() after a copy that reached the end, and the call then does nothing.
    void convert_one(unsigned char r, unsigned char g, unsigned char b, int bits) {
        if (a.entries && a.write >= 0 && a.write < a.count()) codec.encode(a.entries[a.write], r, g, b, bits);
    }

    void to_dib(TDib* picture) {
        if (!a.entries || !fits(picture, a.width, a.height)) return;
        // A separate index walks the entries, so writing back disturbs neither cursor.
        long i = 0;
        for (int y = 0; y < a.height; ++y) {
            BYTE* p = picture->GetRow(y);
            for (int x = 0; x < a.width; ++x, p += 3, ++i) codec.decode(a.entries[i], p);
        }
    }

    // Copies entries from the read cursor to the write cursor and advances both by the number
    // really copied.
    void copy(int count, int bits) {
        if (!a.entries || count <= 0 || a.read < 0 || a.write < 0) return;
        // The count is cut to what remains behind either cursor: with 100 entries, read = 90,
        // write = 20 and count = 50, n is min(50, 10, 80) = 10.
        const long n = std::min({static_cast<long>(count), a.count() - a.read, a.count() - a.write});
        // Runs forward one entry at a time, so overlapping ranges matter: with read = 0 and write
        // = 1, the selected components of entry 0 spread into each following entry.
        for (long i = 0; i < n; ++i) codec.copy(a.entries[a.write + i], a.entries[a.read + i], bits);
        if (n > 0) {
            a.read += n;
            a.write += n;
        }
    }
};

// Deduces both template arguments, so the macro needs to name only the codec.
template <class Entry, class Codec>
Array<Entry, Codec> array_of(system_array<Entry>& a, TFarbSystem* sys, Codec codec) {
    return Array<Entry, Codec>{a, sys, codec};
}

// Mask values belong to the codec that tests them: 0x20 is blue in RgbCodec but the b share in
// GbgCodec.
bool selected(int bits, int bit) { return bits == -1 || (bits & bit); }

// ---- per-class entries ----------------------------------------------------------------

struct RgbCodec {
    void encode(rgb_entry& e, int r, int g, int b, int bits) const {
        if (selected(bits, 8)) e.red = static_cast<uint8_t>(r);
        if (selected(bits, 0x10)) e.green = static_cast<uint8_t>(g);
        if (selected(bits, 0x20)) e.blue = static_cast<uint8_t>(b);
    }
    void decode(const rgb_entry& e, BYTE* p) const {
        p[0] = e.blue;
        p[1] = e.green;
        p[2] = e.red;
    }
    void copy(rgb_entry& d, const rgb_entry& s, int bits) const {
        if (selected(bits, 8)) d.red = s.red;
        if (selected(bits, 0x10)) d.green = s.green;
        if (selected(bits, 0x20)) d.blue = s.blue;
    }
};

struct HsvCodec {
    TFarbSystem* sys;
    void encode(hsv_entry& e, int r, int g, int b, int bits) const {
        // The whole colour is converted even when the mask then stores a single component.
        farb_struct f{};
        sys->ConvertToStruct(&f, static_cast<unsigned char>(r), static_cast<unsigned char>(g),
                             static_cast<unsigned char>(b));
        if (selected(bits, 4)) e.value = static_cast<uint8_t>(f.k[2]);
        if (selected(bits, 2)) e.saturation = static_cast<uint8_t>(f.k[1]);
        if (selected(bits, 1)) e.hue = static_cast<int16_t>(f.k[0]);
    }
    void decode(const hsv_entry& e, BYTE* p) const {
        // Without saturation the pixel is grey whatever the hue, so the value goes straight into
        // all three bytes and StructToRGB is not called.
        if (e.saturation == 0) {
            p[0] = p[1] = p[2] = e.value;
            return;
        }
        farb_struct f{{e.hue, e.saturation, e.value, 0}};
        sys->StructToRGB(p, &f);
    }
    void copy(hsv_entry& d, const hsv_entry& s, int bits) const {
        if (selected(bits, 4)) d.value = s.value;
        if (selected(bits, 2)) d.saturation = s.saturation;
        if (selected(bits, 1)) d.hue = s.hue;
    }
};

// Relies on the class's own conversion in both directions, like HsvCodec, but has no shortcut for
// grey. The entry fields map to k[0] hue, k[1] colouring and k[2] brightness; encode and decode
// must agree on that order.
struct HegCodec {
    TFarbSystem* sys;
    void encode(heg_entry& e, int r, int g, int b, int bits) const {
        farb_struct f{};
        sys->ConvertToStruct(&f, static_cast<unsigned char>(r), static_cast<unsigned char>(g),
                             static_cast<unsigned char>(b));
        if (selected(bits, 0x80)) e.brightness = static_cast<int16_t>(f.k[2]);
        if (selected(bits, 0x100)) e.colouring = f.k[1];
        if (selected(bits, 0x200)) e.hue = static_cast<int16_t>(f.k[0]);
    }
    void decode(const heg_entry& e, BYTE* p) const {
        farb_struct f{{e.hue, e.colouring, e.brightness, 0}};
        sys->StructToRGB(p, &f);
    }
    void copy(heg_entry& d, const heg_entry& s, int bits) const {
        if (selected(bits, 0x80)) d.brightness = s.brightness;
        if (selected(bits, 0x100)) d.colouring = s.colouring;
        if (selected(bits, 0x200)) d.hue = s.hue;
    }
};

struct YccCodec {
    void encode(ycc_entry& e, int r, int g, int b, int bits) const {
        // The weights add up to 16, so y runs from 0 to 4080 and is 16 times a weighted mean of
        // the bytes.
        const int64_t y = 5 * r + 9 * g + 2 * b;
        if (selected(bits, 0x40)) e.y = static_cast<uint16_t>(y);
        // Stores (16 g - y) / y as a fraction with 14 bits after the point; black has no ratio and
        // gets 0. For (r, g, b) = (100, 50, 20), y is 990 and e.g is -3143. The field e.r holds
        // the same kind of ratio for r + g, here 6951.
        if (selected(bits, 0x4000)) e.g = y == 0 ? 0 : static_cast<int16_t>(((16 * g - y) * 16384 + y / 2) / y);
        if (selected(bits, 0x2000))
            e.r = y == 0 ? 0 : static_cast<int16_t>((((r + g) * 16 - 2 * y) * 16384 + y / 2) / y);
    }
    void decode(const ycc_entry& e, BYTE* p) const {
        const int64_t y = e.y;
        // Undoes encode in a fixed order, since red needs green and blue needs both. With y = 990:
        // -3143 * 990 >> 14 is -190, so green is 800 >> 4 = 50; the sum r + g comes out as 150, so
        // red is 100; blue is (991 - 500 - 450) / 2 = 20.
        const int64_t green = clamp64((((e.g * y) >> 14) + y) >> 4, 0, 255);
        const int64_t red = clamp64(((((e.r * y) >> 14) + 2 * y) >> 4) - green, 0, 255);
        const int64_t blue = clamp64((y + 1 - 5 * red - 9 * green) / 2, 0, 255);
        p[0] = static_cast<BYTE>(blue);
        p[1] = static_cast<BYTE>(green);
        p[2] = static_cast<BYTE>(red);
    }
    void copy(ycc_entry& d, const ycc_entry& s, int bits) const {
        if (selected(bits, 0x40)) d.y = s.y;
        if (selected(bits, 0x4000)) d.g = s.g;
        if (selected(bits, 0x2000)) d.r = s.r;
    }
};

struct GbgCodec {
    void encode(gbg_entry& e, int r, int g, int b, int bits) const {
        // Twice the weighted sum plus 16 times the largest byte: at most 8160 + 4080 = 12240,
        // which only white reaches. Blue and green are kept as 14-bit fractions of this grey; red
        // is not stored, as decode can solve for it.
        const int64_t grey = 2 * (5 * r + 9 * g + 2 * b) + 16 * std::max({r, g, b});
        if (selected(bits, 0x80)) e.grey = static_cast<uint16_t>(grey);
        if (selected(bits, 0x20)) e.b = grey == 0 ? 0 : static_cast<uint16_t>((b * 16384 + grey / 2) / grey);
        if (selected(bits, 0x10)) e.g = grey == 0 ? 0 : static_cast<uint16_t>((g * 16384 + grey / 2) / grey);
    }
    void decode(const gbg_entry& e, BYTE* p) const {
        const int64_t grey = e.grey;
        if (grey >= 12240) {
            p[0] = p[1] = p[2] = 255;
            return;
        }
        if (grey == 0) {
            p[0] = p[1] = p[2] = 0;
            return;
        }
        const int64_t pb = grey * e.b, pg = grey * e.g;
        // 4194304 is 256 * 16384, the first product whose shifted value would no longer fit a
        // byte.
        const int64_t blue = pb >= 4194304 ? 255 : pb >> 14;
        const int64_t green = pg >= 4194304 ? 255 : pg >> 14;
        const int64_t m = std::max(blue, green);
        // First assumes that red is not the largest byte, so that m is the maximum inside grey. A
        // result above m disproves that; red is then the maximum and counts 10 + 16 = 26 times.
        // For (200, 100, 50), grey is 7200: the first try gives (2800 - 1000) / 5 = 360 > 100, the
        // second (7200 - 2000) / 26 = 200.
        int64_t red = ((grey - 16 * m) / 2 - (2 * blue + 9 * green)) / 5;
        if (red > m) red = (grey - 2 * (2 * blue + 9 * green)) / 26;
        p[0] = static_cast<BYTE>(blue);
        p[1] = static_cast<BYTE>(green);
        p[2] = static_cast<BYTE>(clamp64(red, 0, 255));
    }
    void copy(gbg_entry& d, const gbg_entry& s, int bits) const {
        if (selected(bits, 0x80)) d.grey = s.grey;
        if (selected(bits, 0x20)) d.b = s.b;
        if (selected(bits, 0x10)) d.g = s.g;
    }
};

}  // namespace

// Here -1 stands for all components. The form of init_system without arguments allocates and
// reports failure, while the one with a mask only converts again into existing entries.
#define FARBEN_SYSTEM_ARRAY(C, CODEC)                                                                          \
    bool C::init_system() { return array_of(system, this, CODEC).init(); }                                     \
    void C::init_system(int bits) { array_of(system, this, CODEC).reinit(bits); }                              \
    void C::convert_to_system(unsigned char r, unsigned char g, unsigned char b) {                             \
        array_of(system, this, CODEC).convert_one(r, g, b, -1);                                                \
    }                                                                                                          \
    void C::convert_to_system(unsigned char r, unsigned char g, unsigned char b, int bits) {                   \
        array_of(system, this, CODEC).convert_one(r, g, b, bits);                                              \
    }                                                                                                          \
    void C::system_to_dib(TDib* picture) { array_of(system, this, CODEC).to_dib(picture); }                    \
    void C::system_to_dib() { array_of(system, this, CODEC).to_dib(dib); }                                    \
    void C::copy_system(int count) { array_of(system, this, CODEC).copy(count, -1); }                          \
    void C::copy_system(int count, int bits) { array_of(system, this, CODEC).copy(count, bits); }

// HSV and HEG pass `this` because their codecs call the object's own conversions; the other three
// codecs compute from the bytes alone.
FARBEN_SYSTEM_ARRAY(RGB_Class, RgbCodec{})
FARBEN_SYSTEM_ARRAY(HSV_Class, HsvCodec{this})
FARBEN_SYSTEM_ARRAY(HEG_Class, HegCodec{this})
FARBEN_SYSTEM_ARRAY(YCC_Class, YccCodec{})
FARBEN_SYSTEM_ARRAY(GBG_Class, GbgCodec{})

// IBR keeps no system array: its operations do nothing.
bool IBR_Class::init_system() { return true; }
void IBR_Class::init_system(int) {}
void IBR_Class::convert_to_system(unsigned char, unsigned char, unsigned char) {}
void IBR_Class::convert_to_system(unsigned char, unsigned char, unsigned char, int) {}
void IBR_Class::system_to_dib(TDib*) {}
void IBR_Class::system_to_dib() {}
void IBR_Class::copy_system(int) {}
void IBR_Class::copy_system(int, int) {}
