// The pixel conversions of the six colour systems, inline so that the
// operations' fast paths can use them without a virtual call per pixel.
// Products are formed in 64 bits and results kept in 32 bits.
#pragma once

#include <algorithm>
#include <cstdint>
#include <typeinfo>

#include "farben/farben.h"
#include "farben_internal.h"

namespace farben_detail {

// Turns the three colour bytes of a pixel into the numbers of a farb_struct and back, with one
// pair of functions per colour system. Three systems hold a brightness in k[0], two offsets from
// it in k[1] and k[2], and the brightness as converted in k[3], so the way back can tell that it
// was lowered since. The two hue systems share forward_row and backward_roles, which must describe
// the same circle. with_conversions picks a pair once and hands it to a callable that then runs
// over many pixels. The weights add up to 16, so a grey of level v weighs 16 * v.
constexpr int64_t kWeightRed = 5, kWeightGreen = 9, kWeightBlue = 2;

// The casts keep only the low 8 bits, so callers must bring each component into 0..255 first; 256
// would come out as 0.
inline void write_bgr(unsigned char* pixel, int64_t red, int64_t green, int64_t blue) {
    pixel[0] = static_cast<unsigned char>(blue);
    pixel[1] = static_cast<unsigned char>(green);
    pixel[2] = static_cast<unsigned char>(red);
}

// Roles of the three bytes for a hue: which is largest, middle and
// smallest (0 red, 1 green, 2 blue), and the fraction f of the middle one.
struct HueRoles {
    int largest, middle, smallest;
    // In steps of 1/1024: at 0 the middle component equals the smallest, at 1024 the largest.
    int64_t f;
};

// h must be in 0..6144.
inline HueRoles backward_roles(int64_t h) {
    // Pure red lies at 1024, green at 3072 and blue at 5120. On a border both neighbouring rows
    // describe the same colour, so it does not matter which one takes it: at 2048 red and green
    // are both at the maximum either way.
    if (h <= 1024) return {0, 2, 1, 1024 - h};
    if (h <= 2048) return {0, 1, 2, h - 1024};
    if (h <= 3072) return {1, 0, 2, 3072 - h};
    if (h <= 4096) return {1, 2, 0, h - 3072};
    if (h <= 5120) return {2, 1, 0, 5120 - h};
    return {2, 0, 1, h - 5120};
}

constexpr int64_t weight_of(int role) { return role == 0 ? kWeightRed : role == 1 ? kWeightGreen : kWeightBlue; }

// Forward hue: the row of the table that applies, giving the hue base and
// direction, the component whose fraction is used, and the largest byte.
struct ForwardRow {
    int64_t base;
    int sign;
    int fraction_of;  // 0 red, 1 green, 2 blue
    int largest;
};

inline ForwardRow forward_row(int r, int g, int b, int mn) {
    // The bytes must not all be equal; callers handle grey first. Ties are settled by the order of
    // the tests: equal red and blue over a smaller green reach the last row and give 1024 - 1024 =
    // 0, so that hue is stored as 0 and not as 6144.
    if (b == mn) return g < r ? ForwardRow{1024, +1, 1, 0} : ForwardRow{3072, -1, 0, 1};
    if (r == mn) return g < b ? ForwardRow{5120, -1, 1, 2} : ForwardRow{3072, +1, 2, 1};
    return r < b ? ForwardRow{5120, +1, 0, 2} : ForwardRow{1024, -1, 2, 0};
}

// Hue brought into 0..6144 by whole turns (0 stays 0, positive multiples give 6144).
inline int64_t hue_into_closed(int64_t h) {
    if (h >= 0 && h <= 6144) return h;
    if (h > 6144 && h <= 12288) return h - 6144;
    if (h < 0 && h > -6144) return h + 6144;
    // Shifting by one before and after the remainder keeps the upper end: 18432 gives 18431 % 6144
    // + 1 = 6144, where a plain remainder would give 0. Negative multiples fall through to the
    // lines below and give 0.
    if (h > 6144) return (h - 1) % 6144 + 1;
    const int64_t m = h % 6144;
    return m < 0 ? m + 6144 : m;
}

// Circular difference of two hues, brought into -3072..3072 by one turn.
inline int64_t hue_step(int64_t hue, int64_t reference) {
    // One turn is enough only if both hues already lie in 0..6144. Hue 100 against 6000 gives
    // -5900, then 244, the short way round.
    int64_t d = hue - reference;
    if (d < -3072) d += 6144;
    if (d > 3072) d -= 6144;
    return d;
}

// Hue brought into 0..6143.
inline int64_t hue_into_open(int64_t h) {
    // The remainder takes the sign of h, so a negative one needs a turn added: -100 gives 6044.
    int64_t m = h % 6144;
    return m < 0 ? m + 6144 : m;
}


inline void rgb_to_struct(farb_struct* out, unsigned char red, unsigned char green, unsigned char blue) {
    out->k[0] = red;
    out->k[1] = green;
    out->k[2] = blue;
}

inline void rgb_to_bgr(unsigned char* pixel, farb_struct* in) {
    write_bgr(pixel, clamp64(in->k[0], 0, 255), clamp64(in->k[1], 0, 255), clamp64(in->k[2], 0, 255));
}

inline void ibr_to_struct(farb_struct* out, unsigned char red, unsigned char green, unsigned char blue) {
    int32_t i = red + green + blue;
    out->k[0] = out->k[3] = i;
    if (i == 0 || i >= 765) {
        out->k[1] = out->k[2] = 0;
    } else {
        // Three times a component less the sum is 0 for grey and stays within -510..510. Red 200,
        // green 100, blue 50 give i = 350 and the offsets 250 and -200.
        out->k[1] = 3 * red - i;
        out->k[2] = 3 * blue - i;
    }
}

inline void ibr_to_bgr(unsigned char* pixel, farb_struct* in) {
    const int64_t i = in->k[0];
    int64_t r = in->k[1], b = in->k[2];
    const int64_t c = in->k[3];
    if (i >= 765) return write_bgr(pixel, 255, 255, 255);
    if (i <= 0) return write_bgr(pixel, 0, 0, 0);
    // When the brightness was lowered after the conversion, the offsets shrink in the same ratio,
    // which keeps the hue. With i halved from 350 to 175, 250 and -200 become 125 and -100, and
    // the pixel becomes 100, 50, 25. A raised brightness leaves the offsets alone.
    if (c > i && c != 0) {
        r = wrap32(r * i / c);
        b = wrap32(b * i / c);
    }
    r = clamp64(r, -510, 510);
    b = clamp64(b, -510, 510);
    int64_t red = clamp64((r + i) / 3, 0, 255);
    int64_t blue = clamp64((b + i) / 3, 0, 255);
    int64_t green;
    // Red and blue alone exceed the sum: green drops to 0 and blue gives way, so the total is
    // still i.
    if (red + blue > i) {
        red = std::min(red, i);
        blue = i - red;
        green = 0;
    } else {
        green = clamp64(i - red - blue, 0, 255);
        if (red + green + blue < i) {
            // Green was cut at 255, so half of the shortfall goes to red and half to blue. The
            // total can stay below i when the shortfall is odd or a component reaches 255.
            int64_t d = (i - red - green - blue) / 2;
            red = std::min<int64_t>(red + d, 255);
            blue = std::min<int64_t>(blue + d, 255);
        }
    }
    write_bgr(pixel, red, green, blue);
}

inline void ycc_to_struct(farb_struct* out, unsigned char red, unsigned char green, unsigned char blue) {
    int32_t y = 5 * red + 9 * green + 2 * blue;
    out->k[0] = out->k[3] = y;
    if (y == 0 || y >= 4080) {
        out->k[1] = out->k[2] = 0;
    } else {
        // Sixteen times a component less y, again 0 for grey because the weights add up to 16.
        // Blue is not stored; the way back finds it from what y leaves over.
        out->k[1] = 16 * green - y;
        out->k[2] = 16 * red - y;
    }
}

inline void ycc_to_bgr(unsigned char* pixel, farb_struct* in) {
    const int64_t y = in->k[0];
    int64_t g = in->k[1], r = in->k[2];
    const int64_t c = in->k[3];
    if (y <= 0) return write_bgr(pixel, 0, 0, 0);
    if (y >= 4080) return write_bgr(pixel, 255, 255, 255);
    if (c > y && c != 0) {
        g = wrap32(g * y / c);
        r = wrap32(r * y / c);
    }
    // The largest offsets that bytes can produce: 7 * 255 for green and 11 * 255 for red, the
    // weights of the other two components in each case.
    g = clamp64(g, -1785, 1785);
    r = clamp64(r, -2805, 2805);
    int64_t green = clamp64((g + y) >> 4, 0, 255);
    int64_t red = clamp64((r + y) >> 4, 0, 255);
    int64_t blue;
    if (y < 5 * red + 9 * green) {
        blue = 0;
        // Green alone already outweighs y, so it takes as much as fits, and red gets the
        // remainder: y = 1007 gives green 111 and red 8 / 5 = 1.
        if (y < 9 * green) {
            green = y / 9;
            red = (y % 9) / 5;
        } else if (y < 5 * red) {
            red = y / 5;
            green = 0;
        } else {
            red = (y - 9 * green) / 5;
        }
    } else {
        blue = clamp64((y - 5 * red - 9 * green + 1) / 2, 0, 255);
        int64_t s = 5 * red + 9 * green + 2 * blue;
        // Blue was cut at 255. Raising green and red by a sixteenth of the gap adds at most 14/16
        // of it, so y is not overshot.
        if (s + 15 < y) {
            int64_t d = (y - s) >> 4;
            green = std::min<int64_t>(green + d, 255);
            red = std::min<int64_t>(red + d, 255);
        }
    }
    write_bgr(pixel, red, green, blue);
}

inline void gbg_to_struct(farb_struct* out, unsigned char red, unsigned char green, unsigned char blue) {
    int32_t mx = std::max({red, green, blue});
    // Twice the weighted sum plus 16 times the largest byte makes 48 * v for a grey of level v,
    // which is why the offsets below use the factor 48.
    int32_t grey = 2 * (5 * red + 9 * green + 2 * blue) + 16 * mx;
    out->k[0] = out->k[3] = grey;
    if (grey == 0) {
        out->k[1] = out->k[2] = 0;
    } else {
        out->k[1] = 48 * blue - grey;
        out->k[2] = 48 * green - grey;
    }
}

inline void gbg_to_bgr(unsigned char* pixel, farb_struct* in) {
    const int64_t y = in->k[0];
    const int64_t c = in->k[3];
    if (y >= 12240) return write_bgr(pixel, 255, 255, 255);
    if (y <= 0) return write_bgr(pixel, 0, 0, 0);
    // The class's own bounds: with these, convert-and-back is exact.
    int64_t b = clamp64(in->k[1], -11220, 7140);
    int64_t g = clamp64(in->k[2], -7650, 3570);
    if (c > y && c != 0) {
        b = wrap32(b * y / c);
        g = wrap32(g * y / c);
    }
    int64_t blue = clamp64(((b + y) / 3) >> 4, 0, 255);
    int64_t green = clamp64(((g + y) / 3) >> 4, 0, 255);
    // Red is not known yet, so the larger of blue and green stands in as the maximum until red is
    // solved.
    int64_t m = std::max(blue, green);
    int64_t red;
    if (2 * (2 * blue + 9 * green) + 16 * m > y) {
        red = 0;
        // What is left of y for 2 * blue + 9 * green once the maximum has taken its share; it can
        // be negative.
        int64_t h = (y - 16 * m) / 2;
        if (blue == m && h < 2 * blue) {
            // With a single component left, y is 2 * 2 + 16 = 20 times blue, or 2 * 9 + 16 = 34
            // times green in the next case.
            blue = y / 20;
            green = 0;
        } else if (green == m && h < 9 * green) {
            green = y / 34;
            blue = 0;
        } else if (blue == m) {
            green = (h - 2 * blue) / 9;
        } else {
            green = (y - 4 * blue) / 34;
        }
    } else {
        // Solved first as if red were not the maximum. If the result reaches m, red is the maximum
        // and counts 2 * 5 + 16 = 26 times, so it is solved again. For 200, 100, 50 with y = 7200
        // the first try gives 360, the second (7200 - 2000) / 26 = 200.
        red = ((y - 16 * m) / 2 - (2 * blue + 9 * green)) / 5;
        if (red >= m) {
            red = (y - 2 * (2 * blue + 9 * green)) / 26;
            m = red;
        }
        red = clamp64(red, 0, 255);
        int64_t s = 2 * (5 * red + 9 * green + 2 * blue) + 16 * m;
        if (s < y) {
            int64_t d = (y - s) >> 5;
            green = std::min<int64_t>(green + d, 255);
            blue = std::min<int64_t>(blue + d, 255);
        }
    }
    write_bgr(pixel, red, green, blue);
}

// n / d for 1 <= d <= 255 and n * d < 2^32, by one multiplication: with
// M = floor(2^32 / d) + 1 = (2^32 + e) / d, 1 <= e <= d, the product n * M
// exceeds n / d * 2^32 by n * e / d < 2^32 / d, too little to reach the next
// integer.
struct SmallDivisors {
    uint64_t m[256];
    constexpr SmallDivisors() : m{} {
        // Entry 0 stays 0, so index d needs no offset. A divisor of 1 gives 2^32 + 1, which no
        // longer fits 32 bits; hence the 64-bit table.
        for (int d = 1; d < 256; ++d) m[d] = (uint64_t{1} << 32) / static_cast<uint64_t>(d) + 1;
    }
};
inline constexpr SmallDivisors kSmallDivisors{};

inline uint32_t divide_small(uint32_t n, int d) {
    return static_cast<uint32_t>((static_cast<uint64_t>(n) * kSmallDivisors.m[d]) >> 32);
}

inline void hsv_to_struct(farb_struct* out, unsigned char red, unsigned char green, unsigned char blue) {
    const int r = red, g = green, b = blue;
    const int mx = std::max({r, g, b}), mn = std::min({r, g, b});
    out->k[2] = mx;
    // Grey has no hue, and leaving here also guarantees that mx and d are at least 1 for the
    // divisions below.
    if (mx == mn) {
        out->k[1] = 0;
        out->k[0] = KEIN_FARBTON;
        return;
    }
    const int d = mx - mn;
    out->k[1] = static_cast<int32_t>(divide_small(static_cast<uint32_t>(d * 255), mx));
    ForwardRow row = forward_row(r, g, b, mn);
    const int x = row.fraction_of == 0 ? r : row.fraction_of == 1 ? g : b;
    // Half the divisor is added, so the fraction is rounded, while the saturation above is
    // truncated. For 200, 100, 50 this gives 51275 / 150 = 341, hue 1365, saturation 191.
    const int f = static_cast<int>(divide_small(static_cast<uint32_t>((x - mn) * 1024 + (d >> 1)), d));
    out->k[0] = static_cast<int32_t>(row.base + row.sign * f);
}

inline void hsv_to_bgr(unsigned char* pixel, farb_struct* in) {
    const int64_t stored_v = in->k[2];
    const int64_t v = clamp64(stored_v, 0, 255);
    const int64_t s = in->k[1];
    // (255 - s) * v + 127 lies in 0 .. 65152 for a saturation in range,
    // where one multiplication divides it by 255 exactly.
    int64_t m = s >= 0 && s <= 255 ? static_cast<int64_t>((static_cast<uint32_t>((255 - s) * v + 127) * 0x8081u) >> 23)
                                   : static_cast<int64_t>(wrap32(((255 - s) * v + 127) / 255));
    if (in->k[0] == KEIN_FARBTON) return write_bgr(pixel, v, v, v);
    const int64_t h = hue_into_closed(in->k[0]);
    // Covers black and zero saturation, where the smallest component is as large as the value.
    if (stored_v <= m) return write_bgr(pixel, v, v, v);
    // A saturation above 255 can make m negative, and one below 0 can push it past v.
    m = clamp64(m, 0, v);
    HueRoles roles = backward_roles(h);
    // 0 <= v - m and 0 <= f <= 1024, so the middle lies in m .. v.
    const int64_t middle = (((v - m) * roles.f + 512) >> 10) + m;
    // Roles count from red but the bytes start with blue, hence 2 minus the role. The three roles
    // differ, so each byte is written once.
    pixel[2 - roles.largest] = static_cast<unsigned char>(v);
    pixel[2 - roles.smallest] = static_cast<unsigned char>(m);
    pixel[2 - roles.middle] = static_cast<unsigned char>(middle);
}

inline void heg_to_struct(farb_struct* out, unsigned char red, unsigned char green, unsigned char blue) {
    const int r = red, g = green, b = blue;
    const int mx = std::max({r, g, b}), mn = std::min({r, g, b});
    const int l = 5 * r + 9 * g + 2 * b;
    const int brightness = 2 * l + 16 * mx;
    out->k[2] = brightness;
    if (mx == mn) {
        out->k[1] = 0;
        out->k[0] = KEIN_FARBTON;
        return;
    }
    const int d = mx - mn;
    ForwardRow row = forward_row(r, g, b, mn);
    const int x = row.fraction_of == 0 ? r : row.fraction_of == 1 ? g : b;
    const int64_t fm = static_cast<int64_t>(x - mn) * 1024 / d;
    out->k[0] = static_cast<int32_t>(row.base + row.sign * fm);
    // The middle component is the one whose fraction gave the hue.
    const int64_t wmax = weight_of(row.largest), wmid = weight_of(row.fraction_of);
    const int64_t dd = fm * wmid + wmax * 1024 + 8192;
    // The largest component that a colour of this hue and brightness would have if its smallest
    // were 0, rounded. It comes from brightness * 1024 = 2 * largest * dd.
    const int64_t p = (((dd >> 1) + static_cast<int64_t>(brightness) * 1024) / dd) >> 1;
    const int64_t cap = p >= mx ? std::min<int64_t>(p, 255) : mx;
    // The grey level of the same brightness, a 48th of it, computed from mx and l.
    const int64_t a = (mx + 1 + 2 * (l >> 4)) / 3;
    // Saturation is how far mx has moved from that grey towards cap, in 1/16384. For 200, 100, 50:
    // a = 150, cap = 225, so 50 * 16384 / 75 = 10922.
    out->k[1] = a < cap ? static_cast<int32_t>((mx - a) * 16384 / (cap - a)) : 16384;
}

inline void heg_to_bgr(unsigned char* pixel, farb_struct* in) {
    // The clamped values, and further down the wrapped hue, are written back, so the caller's
    // struct changes. The grey exit comes before the hue is wrapped and leaves KEIN_FARBTON in
    // place.
    in->k[2] = static_cast<int32_t>(clamp64(in->k[2], 0, 12240));
    in->k[1] = static_cast<int32_t>(clamp64(in->k[1], 0, 16384));
    const int64_t y = in->k[2], c = in->k[1];
    const int64_t grey = clamp64(((y >> 4) + 2) / 3, 0, 255);
    if (in->k[0] == KEIN_FARBTON || c == 0 || y == 0) return write_bgr(pixel, grey, grey, grey);
    in->k[0] = static_cast<int32_t>(hue_into_open(in->k[0]));
    HueRoles roles = backward_roles(in->k[0]);
    const int64_t wmax = weight_of(roles.largest), wmid = weight_of(roles.middle), wmin = weight_of(roles.smallest);
    const int64_t f = roles.f;
    const int64_t a = (y >> 4) / 3;
    const int64_t dd = f * wmid + wmax * 1024 + 8192;
    const int64_t p = (((dd >> 1) + y * 1024) / dd) >> 1;
    const int64_t cap = p >= a ? std::min<int64_t>(p, 255) : a;
    // Rounds up to make good the truncation of the stored saturation: 75 * 10922 / 16384 is just
    // under 50 and must come back as 50, giving 200.
    const int64_t largest = clamp64(((cap - a) * c + 16383) / 16384 + a, a, 255);
    // The factor of the smallest component once the middle one is written as smallest + (largest -
    // smallest) * f / 1024 in the brightness formula. The next step divides what the largest
    // component leaves over by it.
    const int64_t e = (wmin + wmid) * 1024 - f * wmid;
    if (e == 0) return write_bgr(pixel, a, a, a);
    const int64_t smallest =
        clamp64(((((y - 16 * largest) * 1024) >> 1) - f * wmid * largest - wmax * largest * 1024) / e, 0, largest);
    const int64_t middle = clamp64(((largest - smallest) * f + 512) / 1024 + smallest, smallest, largest);
    int64_t px[3];
    px[roles.largest] = largest;
    px[roles.middle] = middle;
    px[roles.smallest] = smallest;
    write_bgr(pixel, px[0], px[1], px[2]);
}

}  // namespace farben_detail


namespace farben_detail {

// The conversions of an object through its virtual operations.
struct VirtualConv {
    // Borrowed, not owned; the object must outlive this adapter.
    TFarbSystem* sys;
    void to(farb_struct* f, unsigned char r, unsigned char g, unsigned char b) const {
        sys->ConvertToStruct(f, r, g, b);
    }
    void back(unsigned char* p, farb_struct* f) const { sys->StructToRGB(p, f); }
};

// The conversions of one of the six classes, called directly.
template <void (*To)(farb_struct*, unsigned char, unsigned char, unsigned char),
          void (*Back)(unsigned char*, farb_struct*)>
struct InlineConv {
    // Same two calls as VirtualConv, so one generic callable can take either. There is no state:
    // the functions are fixed by the type.
    void to(farb_struct* f, unsigned char r, unsigned char g, unsigned char b) const { To(f, r, g, b); }
    void back(unsigned char* p, farb_struct* f) const { Back(p, f); }
};
using RgbConv = InlineConv<rgb_to_struct, rgb_to_bgr>;
using HsvConv = InlineConv<hsv_to_struct, hsv_to_bgr>;
using HegConv = InlineConv<heg_to_struct, heg_to_bgr>;
using IbrConv = InlineConv<ibr_to_struct, ibr_to_bgr>;
using YccConv = InlineConv<ycc_to_struct, ycc_to_bgr>;
using GbgConv = InlineConv<gbg_to_struct, gbg_to_bgr>;

// Calls f with the object's conversions: direct ones when the object is
// exactly one of the six classes (a derived class keeps its overrides).
template <class F>
void with_conversions(TFarbSystem* sys, F&& f) {
    // Gives the type of the object itself, not of the pointer, and throws std::bad_typeid when sys
    // is null. The callable is compiled once for each adapter, so its parameter must be generic.
    const std::type_info& t = typeid(*sys);
    if (t == typeid(RGB_Class))
        f(RgbConv{});
    else if (t == typeid(HSV_Class))
        f(HsvConv{});
    else if (t == typeid(HEG_Class))
        f(HegConv{});
    else if (t == typeid(IBR_Class))
        f(IbrConv{});
    else if (t == typeid(YCC_Class))
        f(YccConv{});
    else if (t == typeid(GBG_Class))
        f(GbgConv{});
    else
        f(VirtualConv{sys});
}

}  // namespace farben_detail
