// System arrays: a whole picture kept converted inside the object in a
// compact per-class form.
#include "farben/farben.h"
#include "owl/dib.h"

#define FARBEN_EMPTY_SYSTEM_ARRAY(C)                                                       \
    bool C::init_system() { return false; }                                                \
    void C::init_system(int) {}                                                            \
    void C::convert_to_system(unsigned char, unsigned char, unsigned char) {}              \
    void C::convert_to_system(unsigned char, unsigned char, unsigned char, int) {}         \
    void C::system_to_dib(TDib*) {}                                                        \
    void C::system_to_dib() {}                                                             \
    void C::copy_system(int) {}                                                            \
    void C::copy_system(int, int) {}

FARBEN_EMPTY_SYSTEM_ARRAY(RGB_Class)
FARBEN_EMPTY_SYSTEM_ARRAY(HSV_Class)
FARBEN_EMPTY_SYSTEM_ARRAY(HEG_Class)
FARBEN_EMPTY_SYSTEM_ARRAY(YCC_Class)
FARBEN_EMPTY_SYSTEM_ARRAY(GBG_Class)
// IBR keeps no system array: its operations do nothing.
FARBEN_EMPTY_SYSTEM_ARRAY(IBR_Class)
