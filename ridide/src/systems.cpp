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

int64_t farben_detail::hue_wrap_closed(int64_t h) { return hue_into_closed(h); }

// ---- base classes --------------------------------------------------------------

TFarbSystem::TFarbSystem(TDib* picture) : dib(picture), upper{0, 0, 0}, lower{0, 0, 0} {}
TFarbSystem::~TFarbSystem() = default;

C_Class::C_Class(TDib* picture) : TFarbSystem(picture) {}
H_Class::H_Class(TDib* picture) : TFarbSystem(picture) {}

// ---- RGB ------------------------------------------------------------------------

RGB_Class::RGB_Class(TDib* picture) : TFarbSystem(picture) {
    upper[0] = upper[1] = upper[2] = 255;
}
RGB_Class::~RGB_Class() = default;

void RGB_Class::ConvertToStruct(farb_struct* out, unsigned char red, unsigned char green, unsigned char blue) {
    rgb_to_struct(out, red, green, blue);
}

void RGB_Class::StructToRGB(unsigned char* pixel, farb_struct* in) { rgb_to_bgr(pixel, in); }

// ---- IBR ------------------------------------------------------------------------

IBR_Class::IBR_Class(TDib* picture) : C_Class(picture) {
    upper[0] = 765;
    upper[1] = upper[2] = 510;
    lower[1] = lower[2] = -510;
}
IBR_Class::~IBR_Class() = default;

void IBR_Class::ConvertToStruct(farb_struct* out, unsigned char red, unsigned char green, unsigned char blue) {
    ibr_to_struct(out, red, green, blue);
}

void IBR_Class::StructToRGB(unsigned char* pixel, farb_struct* in) { ibr_to_bgr(pixel, in); }

// ---- YCC ------------------------------------------------------------------------

YCC_Class::YCC_Class(TDib* picture) : C_Class(picture) {
    upper[0] = 4080;
    upper[1] = 1785;
    upper[2] = 2805;
    lower[1] = -1785;
    lower[2] = -2805;
}
YCC_Class::~YCC_Class() = default;

void YCC_Class::ConvertToStruct(farb_struct* out, unsigned char red, unsigned char green, unsigned char blue) {
    ycc_to_struct(out, red, green, blue);
}

void YCC_Class::StructToRGB(unsigned char* pixel, farb_struct* in) { ycc_to_bgr(pixel, in); }

// ---- GBG ------------------------------------------------------------------------

GBG_Class::GBG_Class(TDib* picture) : C_Class(picture) {
    upper[0] = 12240;
    upper[1] = 7140;
    upper[2] = 3570;
    lower[1] = -11220;
    lower[2] = -7650;
}
GBG_Class::~GBG_Class() = default;

void GBG_Class::ConvertToStruct(farb_struct* out, unsigned char red, unsigned char green, unsigned char blue) {
    gbg_to_struct(out, red, green, blue);
}

void GBG_Class::StructToRGB(unsigned char* pixel, farb_struct* in) { gbg_to_bgr(pixel, in); }

// ---- HSV ------------------------------------------------------------------------

HSV_Class::HSV_Class(TDib* picture) : H_Class(picture) {
    upper[0] = 6144;
    upper[1] = upper[2] = 255;
}
HSV_Class::~HSV_Class() = default;

void HSV_Class::ConvertToStruct(farb_struct* out, unsigned char red, unsigned char green, unsigned char blue) {
    hsv_to_struct(out, red, green, blue);
}

void HSV_Class::StructToRGB(unsigned char* pixel, farb_struct* in) { hsv_to_bgr(pixel, in); }

// ---- HEG ------------------------------------------------------------------------

HEG_Class::HEG_Class(TDib* picture) : H_Class(picture) {
    upper[0] = 6144;
    upper[1] = 16384;
    upper[2] = 12240;
}
HEG_Class::~HEG_Class() = default;

void HEG_Class::ConvertToStruct(farb_struct* out, unsigned char red, unsigned char green, unsigned char blue) {
    heg_to_struct(out, red, green, blue);
}

void HEG_Class::StructToRGB(unsigned char* pixel, farb_struct* in) { heg_to_bgr(pixel, in); }

// ---- factory ----------------------------------------------------------------------

TFarbSystem* make_farb_system(int number, TDib* picture) {
    switch (number) {
        case 1: return new HSV_Class(picture);
        case 2: return new HEG_Class(picture);
        case 3: return new IBR_Class(picture);
        case 4: return new YCC_Class(picture);
        case 5: return new GBG_Class(picture);
        default: return new RGB_Class(picture);
    }
}
