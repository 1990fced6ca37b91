// The six colour systems: constructors, bounds and the pixel conversions.
//
// Products are formed in 64 bits and results kept in 32 bits, so the
// component values that filters produce never overflow.
#include <algorithm>
#include <cstdint>

#include "conversions.h"
#include "farben/farben.h"
#include "farben_internal.h"

using namespace farben_detail;

// Only forwards, so a change to the wrapping rule belongs in hue_into_closed.
int64_t farben_detail::hue_wrap_closed(int64_t h) { return hue_into_closed(h); }

// ---- base classes --------------------------------------------------------------

TFarbSystem::TFarbSystem(TDib* picture) : dib(picture), upper{0, 0, 0}, lower{0, 0, 0} {}
// The picture in dib is not deleted here; it stays with the caller.
TFarbSystem::~TFarbSystem() = default;

// Parent of IBR, YCC and GBG, whose components 1 and 2 are signed. The bounds are still zero here,
// until the derived constructor sets them.
C_Class::C_Class(TDib* picture) : TFarbSystem(picture) {}
H_Class::H_Class(TDib* picture) : TFarbSystem(picture) {}

namespace {

// Upper comes before lower in the arguments. A list of more than three values does not compile,
// but a shorter one is filled up with zeros.
void set_bounds(TFarbSystem* sys, const int32_t (&upper)[3], const int32_t (&lower)[3]) {
    for (int k = 0; k < 3; ++k) {
        sys->upper[k] = upper[k];
        sys->lower[k] = lower[k];
    }
}

}  // namespace

// A class's two conversions, through the inline functions.
#define FARBEN_CONVERSIONS(Name, to_struct, to_bgr)                                                      \
    void Name::ConvertToStruct(farb_struct* out, unsigned char red, unsigned char green, unsigned char blue) { \
        to_struct(out, red, green, blue);                                                                 \
    }                                                                                                     \
    void Name::StructToRGB(unsigned char* pixel, farb_struct* in) { to_bgr(pixel, in); }

RGB_Class::RGB_Class(TDib* picture) : TFarbSystem(picture) { set_bounds(this, {255, 255, 255}, {0, 0, 0}); }
RGB_Class::~RGB_Class() = default;
FARBEN_CONVERSIONS(RGB_Class, rgb_to_struct, rgb_to_bgr)

IBR_Class::IBR_Class(TDib* picture) : C_Class(picture) { set_bounds(this, {765, 510, 510}, {0, -510, -510}); }
IBR_Class::~IBR_Class() = default;
// Component 1 is twice red less green and blue: 115, 100, 99 gives 230 - 199 = 31, and pure red
// gives 510, its upper bound.
FARBEN_CONVERSIONS(IBR_Class, ibr_to_struct, ibr_to_bgr)

YCC_Class::YCC_Class(TDib* picture) : C_Class(picture) { set_bounds(this, {4080, 1785, 2805}, {0, -1785, -2805}); }
YCC_Class::~YCC_Class() = default;
FARBEN_CONVERSIONS(YCC_Class, ycc_to_struct, ycc_to_bgr)

GBG_Class::GBG_Class(TDib* picture) : C_Class(picture) { set_bounds(this, {12240, 7140, 3570}, {0, -11220, -7650}); }
GBG_Class::~GBG_Class() = default;
// These bounds are not symmetric: component 1 runs from -11220 to 7140, so lower cannot be taken
// as -upper.
FARBEN_CONVERSIONS(GBG_Class, gbg_to_struct, gbg_to_bgr)

HSV_Class::HSV_Class(TDib* picture) : H_Class(picture) { set_bounds(this, {6144, 255, 255}, {0, 0, 0}); }
HSV_Class::~HSV_Class() = default;
// Hue 6144 is itself in range. StructToRGB also has to take values outside the bounds,
// KEIN_FARBTON among them.
FARBEN_CONVERSIONS(HSV_Class, hsv_to_struct, hsv_to_bgr)

HEG_Class::HEG_Class(TDib* picture) : H_Class(picture) { set_bounds(this, {6144, 16384, 12240}, {0, 0, 0}); }
HEG_Class::~HEG_Class() = default;
FARBEN_CONVERSIONS(HEG_Class, heg_to_struct, heg_to_bgr)

#undef FARBEN_CONVERSIONS

// ---- factory ----------------------------------------------------------------------

TFarbSystem* make_farb_system(int number, TDib* picture) {
    // The caller owns the new object and must delete it.
    switch (number) {
        case 1: return new HSV_Class(picture);
        case 2: return new HEG_Class(picture);
        case 3: return new IBR_Class(picture);
        case 4: return new YCC_Class(picture);
        case 5: return new GBG_Class(picture);
        // Number 0 and every unlisted number, such as -1 or 6, give RGB, so the result is never
        // null.
        default: return new RGB_Class(picture);
    }
}
