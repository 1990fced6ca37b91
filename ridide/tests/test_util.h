// Small pictures for farben's tests.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "farben/farben.h"
#include "ostrel/ostrel.h"
#include "owl/dib.h"

namespace ftest {

using Rgb = std::array<int, 3>;
using Dib = std::unique_ptr<TDib>;

// Rows store blue, green, red; the result is red, green, blue. The step of 3 bytes holds for
// 24-bit pictures only, and x and y must lie inside the picture.
inline Rgb pixel(const TDib* d, int x, int y) {
    const BYTE* p = d->GetRow(y) + 3 * x;
    return {p[2], p[1], p[0]};
}

// The inverse of pixel, with the same conditions. The cast keeps the low 8 bits of each component,
// so 256 is stored as 0.
inline void put(TDib* d, int x, int y, Rgb c) {
    BYTE* p = d->GetRow(y) + 3 * x;
    p[0] = static_cast<BYTE>(c[2]);
    p[1] = static_cast<BYTE>(c[1]);
    p[2] = static_cast<BYTE>(c[0]);
}

// A true-colour picture whose pixel (x, y) is fn(x, y).
inline Dib make(int w, int h, const std::function<Rgb(int, int)>& fn) {
    Dib d(true_color_dib(w, h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) put(d.get(), x, y, fn(x, y));
    return d;
}

inline Dib filled(int w, int h, Rgb c) {
    return make(w, h, [c](int, int) { return c; });
}

// A reproducible pseudo-random picture.
inline Dib noise(int w, int h, unsigned seed) {
    // Captured by reference, so the state runs on from pixel to pixel; with the fixed row-by-row
    // order of make, equal seeds give equal pictures.
    unsigned s = seed;
    return make(w, h, [&s](int, int) {
        Rgb c;
        for (int& v : c) {
            // Unsigned arithmetic wraps at 2^32, which is defined. Seed 1 gives 1103527590;
            // shifted by 16 that is 16838, whose low byte makes the first red 198.
            s = s * 1103515245u + 12345u;
            v = static_cast<int>((s >> 16) & 255);
        }
        return c;
    });
}

// Sizes are compared first, so no pixel is read outside the smaller picture. Row padding does not
// count.
inline bool same_pixels(const TDib* a, const TDib* b) {
    if (a->Width() != b->Width() || a->Height() != b->Height()) return false;
    for (int y = 0; y < a->Height(); ++y)
        for (int x = 0; x < a->Width(); ++x)
            if (pixel(a, x, y) != pixel(b, x, y)) return false;
    return true;
}

// Walks the size of a, so b must be at least as large. The result is the largest difference of a
// single component, 0 for equal pixels.
inline int max_diff(const TDib* a, const TDib* b) {
    int m = 0;
    for (int y = 0; y < a->Height(); ++y)
        for (int x = 0; x < a->Width(); ++x)
            for (int i = 0; i < 3; ++i) m = std::max(m, std::abs(pixel(a, x, y)[i] - pixel(b, x, y)[i]));
    return m;
}

// A reproducible generator: next(n) draws from 0 .. n - 1.
class Draw {
public:
    explicit Draw(unsigned seed) : s_(seed) {}
    // n must not be 0. The shifted state is at most 65535, which bounds the result for a larger n.
    // Seed 1 with n = 10 draws 16838 % 10 = 8.
    unsigned operator()(unsigned n) {
        s_ = s_ * 1103515245u + 12345u;
        return (s_ >> 16) % n;
    }

private:
    unsigned s_;
};

// The four values of a struct, for comparing all at once.
inline std::array<int, 4> parts(const farb_struct& f) { return {f.k[0], f.k[1], f.k[2], f.k[3]}; }

inline std::unique_ptr<TFarbSystem> sys(int number) { return std::unique_ptr<TFarbSystem>(make_farb_system(number)); }

inline farb_struct convert(TFarbSystem* s, Rgb c) {
    // Zeroed first, so a value the conversion leaves alone compares as 0 in parts.
    farb_struct f{};
    s->ConvertToStruct(&f, static_cast<unsigned char>(c[0]), static_cast<unsigned char>(c[1]),
                       static_cast<unsigned char>(c[2]));
    return f;
}

// Takes the struct by value because StructToRGB wants a writable pointer; the caller's copy stays
// as it was. The bytes come out blue first and are turned round.
inline Rgb back(TFarbSystem* s, farb_struct f) {
    unsigned char p[3];
    s->StructToRGB(p, &f);
    return {p[2], p[1], p[0]};
}

// A true-colour picture with a colour table (24 bits, one entry).
inline Dib with_table(int w, int h) {
    RGBQUAD q{1, 2, 3, 0};
    return Dib(new TDib(w, h, 24, &q, 1));
}

// Records the hue of every pixel written back.
class HueSpy : public HSV_Class {
public:
    HueSpy() : HSV_Class(nullptr) {}
    void StructToRGB(unsigned char* p, farb_struct* f) override {
        // Recorded before the base call, which gets a writable pointer to the struct.
        hues.push_back(f->k[0]);
        HSV_Class::StructToRGB(p, f);
    }
    std::vector<int> hues;
};

// A hue system whose hue is the pixel's red * 256 + green (blue 1: no hue).
class DirectHue : public HSV_Class {
public:
    DirectHue() : HSV_Class(nullptr) {}
    void ConvertToStruct(farb_struct* f, unsigned char r, unsigned char g, unsigned char b) override {
        // Red 2, green 5 gives hue 2 * 256 + 5 = 517. Blue 1 wins over whatever red and green
        // hold.
        f->k[0] = b == 1 ? KEIN_FARBTON : r * 256 + g;
        f->k[1] = f->k[2] = 0;
    }
    // Undoes ConvertToStruct: 517 becomes green 5, red 2. Only hues from 0 to 65535 survive the
    // round trip.
    void StructToRGB(unsigned char* p, farb_struct* f) override {
        const bool none = f->k[0] == KEIN_FARBTON;
        p[0] = none ? 1 : 0;
        p[1] = none ? 0 : static_cast<unsigned char>(f->k[0] & 255);
        p[2] = none ? 0 : static_cast<unsigned char>(f->k[0] >> 8);
    }
    // hue builds the pixel that ConvertToStruct reads as h, and of reads the hue back from a
    // pixel, so tests can state exact hues.
    static Rgb hue(int h) { return h == KEIN_FARBTON ? Rgb{0, 0, 1} : Rgb{h >> 8, h & 255, 0}; }
    static int of(Rgb c) { return c[2] == 1 ? KEIN_FARBTON : c[0] * 256 + c[1]; }
};

// Records every struct written back.
template <class Base>
class StructSpy : public Base {
public:
    StructSpy() : Base(nullptr) {}
    void StructToRGB(unsigned char* p, farb_struct* f) override {
        // Stores a copy, so later changes to *f don't reach the record.
        seen.push_back(*f);
        Base::StructToRGB(p, f);
    }
    std::vector<farb_struct> seen;
};

}  // namespace ftest
