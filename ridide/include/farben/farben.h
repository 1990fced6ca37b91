// farben: the colour systems and the picture operations defined on them.
//
// Every picture is a true-colour TDib (24 bits, bottom-up, rows padded to 4
// bytes, bytes B, G, R). Every operation runs in the colour system of the
// object it is called on; component selection is the bit set 1, 2, 4 for
// components 0, 1, 2.
#pragma once

#include <cstdint>

#include "owl/color.h"
#include "owl/geometry.h"

class TDib;

// Hue value of a pixel without hue (grey) in the two hue systems.
constexpr int32_t KEIN_FARBTON = -16448;

// One pixel in a colour system: components 0, 1, 2 and a fourth value (a
// copy of component 0 in IBR, YCC and GBG; the filters' accumulator slot).
struct farb_struct {
    int32_t k[4];
};

// One node of a circular list of converted rows.
struct ZEILE {
    ZEILE* next;
    farb_struct* zeile;  // width elements
};

// One node of the rank filter's sorted list.
struct farb_knot {
    farb_knot* prev;
    farb_knot* next;
    farb_struct* pixel;  // points into a ring row
    int wert;            // key value copied from the pixel
};

class TFarbSystem {
public:
    explicit TFarbSystem(TDib* dib);
    virtual ~TFarbSystem();

    // ---- virtual slots, in their fixed order ----
    virtual void ConvertToStruct(farb_struct* out, unsigned char red, unsigned char green, unsigned char blue) = 0;
    // Writes the bytes blue, green, red at pixel.
    virtual void StructToRGB(unsigned char* pixel, farb_struct* in) = 0;
    virtual TDib* SetColor(int components, int op, TColor* colour, TDib* picture);
    virtual void SetFill(int components, char* mask, TPoint& seed, TDib* picture);
    virtual void LimitCut(TDib* picture, TDib* reference, int components, int low, int high);
    virtual void set_farb_system_add(int components, farb_struct* acc, int offset);
    virtual void set_farb_system_div(int components, farb_struct* acc, int divisor);
    virtual void set_farb_system_mul(int components, farb_struct* acc, farb_struct* pixel, int weight, bool centre);
    virtual void filter_H(int k, ZEILE* ring, int x, farb_struct* acc, int* kernel);
    virtual TDib* filter(int k, int* kernel, TDib* picture, int components);
    virtual TDib* mix(TDib* first, TDib* second, int components, int a);
    virtual TDib* ScaleDib(int component);
    virtual bool init_system() = 0;
    virtual void init_system(int bits) = 0;
    virtual void convert_to_system(unsigned char red, unsigned char green, unsigned char blue) = 0;
    virtual void convert_to_system(unsigned char red, unsigned char green, unsigned char blue, int bits) = 0;
    virtual void system_to_dib(TDib* picture) = 0;
    virtual void system_to_dib() = 0;
    virtual void copy_system(int count) = 0;
    virtual void copy_system(int count, int bits) = 0;

    // ---- per-pixel operations ----
    TDib* digit(TDib* picture, int components, int a);
    TDib* abstufen(TDib* picture, int components, int a);
    TDib* rausch(TDib* picture, int components, int a);
    TDib* gamma(int components, int a, TDib* picture);
    TDib* alter(TDib* picture, int components, int a);
    TDib* set(TDib* picture, int components, int a);
    void LogicCat(int components, int op, TDib* target, TDib* source);
    void digitize(ZEILE* ring, int n, TDib* picture, int components);
    static int* gamma_array(int range, float g);

    // ---- filters ----
    void filter_flags(ZEILE* ring, int k, int* kernel, TDib* source, TDib* target, int components);
    TDib* order_filter(int threshold, int rank, int k, int* mask, TDib* picture, int components, int key);
    void order_filter_flags(int threshold, int rank, ZEILE* ring, int k, int* mask, TDib* source, TDib* target,
                            int components, int key);
    static farb_knot* insert_system(farb_knot* list, farb_struct* pixel, int components, int key);
    void order_get_result(int threshold, int rank, unsigned char* pixel, farb_knot* list, int components, int key);
    static farb_struct* create_array(int rows, int width);
    static ZEILE* create_zeilen_liste(farb_struct* block, int rows, int width);
    static ZEILE* check_zeilen(ZEILE* ring, int rows);
    static void init_struct(farb_struct* s);

    // ---- region fill ----
    void CheckPunkt(farb_struct* ref, unsigned char* pixel, TPoint& position, int width, char* mask, int components);
    void CheckNeighbors(int stride, farb_struct* ref, unsigned char* pixel, TPoint& position, int width, int height,
                        char* mask, int components);

    // Range of component k: upper[k] - lower[k].
    int range(int k) const { return upper[k] - lower[k]; }

    TDib* dib;       // the object's picture; never deleted by the object
    int32_t upper[3];  // upper bounds of components 0, 1, 2
    int32_t lower[3];  // lower bounds of components 0, 1, 2

protected:
    // SetFill with the mask's size; refuses a mask that does not match the picture.
    void fill_region(int components, char* mask, long mask_size, TPoint& seed, TDib* picture);
};

// Base of the systems with a luminance-like component 0 and two colour differences.
class C_Class : public TFarbSystem {
public:
    explicit C_Class(TDib* dib);
    TDib* ScaleDib(int component) override;
    TDib* LastDib();
};

// Base of the systems with the hue as component 0.
class H_Class : public TFarbSystem {
public:
    explicit H_Class(TDib* dib);
    void LimitCut(TDib* picture, TDib* reference, int components, int low, int high) override;
    void set_farb_system_div(int components, farb_struct* acc, int divisor) override;
    void set_farb_system_mul(int components, farb_struct* acc, farb_struct* pixel, int weight, bool centre) override;
    void filter_H(int k, ZEILE* ring, int x, farb_struct* acc, int* kernel) override;
    TDib* mix(TDib* first, TDib* second, int components, int a) override;
};

// The system arrays: one compact entry per pixel of the object's picture.
struct rgb_entry {
    uint8_t blue, green, red;
};
struct hsv_entry {
    uint8_t value, saturation;
    int16_t hue;
};
struct heg_entry {
    int16_t hue;
    int32_t colouring;
    int16_t brightness;
};
struct ycc_entry {
    uint16_t y;
    int16_t g, r;
};
struct gbg_entry {
    uint16_t grey;
    uint16_t b, g;
};

// Array bookkeeping shared by the classes that keep a system array.
template <class Entry>
struct system_array {
    Entry* entries = nullptr;
    int width = 0, height = 0;  // the picture size it was made for
    long write = 0, read = 0;   // cursors (indices)
    long count() const { return static_cast<long>(width) * height; }
    system_array() = default;
    system_array(const system_array&) = delete;
    system_array& operator=(const system_array&) = delete;
    ~system_array() { delete[] entries; }
};

// What each of the six classes declares: its constructor and destructor,
// its two conversions and the system-array slots.
#define FARBEN_COLOUR_SYSTEM(Name)                                                                    \
    explicit Name(TDib* dib);                                                                         \
    ~Name() override;                                                                                 \
    void ConvertToStruct(farb_struct* out, unsigned char red, unsigned char green, unsigned char blue) override; \
    void StructToRGB(unsigned char* pixel, farb_struct* in) override;                                 \
    bool init_system() override;                                                                      \
    void init_system(int bits) override;                                                              \
    void convert_to_system(unsigned char red, unsigned char green, unsigned char blue) override;      \
    void convert_to_system(unsigned char red, unsigned char green, unsigned char blue, int bits) override; \
    void system_to_dib(TDib* picture) override;                                                       \
    void system_to_dib() override;                                                                    \
    void copy_system(int count) override;                                                             \
    void copy_system(int count, int bits) override;

class RGB_Class : public TFarbSystem {
public:
    FARBEN_COLOUR_SYSTEM(RGB_Class)
    system_array<rgb_entry> system;
};

class HSV_Class : public H_Class {
public:
    FARBEN_COLOUR_SYSTEM(HSV_Class)
    void set_farb_system_add(int components, farb_struct* acc, int offset) override;
    system_array<hsv_entry> system;
};

class HEG_Class : public H_Class {
public:
    FARBEN_COLOUR_SYSTEM(HEG_Class)
    void set_farb_system_add(int components, farb_struct* acc, int offset) override;
    system_array<heg_entry> system;
};

// Keeps no system array: its system-array operations do nothing.
class IBR_Class : public C_Class {
public:
    FARBEN_COLOUR_SYSTEM(IBR_Class)
    void set_farb_system_add(int components, farb_struct* acc, int offset) override;
};

class YCC_Class : public C_Class {
public:
    FARBEN_COLOUR_SYSTEM(YCC_Class)
    void set_farb_system_add(int components, farb_struct* acc, int offset) override;
    system_array<ycc_entry> system;
};

class GBG_Class : public C_Class {
public:
    FARBEN_COLOUR_SYSTEM(GBG_Class)
    void set_farb_system_add(int components, farb_struct* acc, int offset) override;
    system_array<gbg_entry> system;
};

#undef FARBEN_COLOUR_SYSTEM

// The colour-system object of a system number: 1 HSV, 2 HEG, 3 IBR, 4 YCC,
// 5 GBG, any other number RGB. The caller owns it.
TFarbSystem* make_farb_system(int number, TDib* picture = nullptr);
