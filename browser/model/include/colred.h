// Colour reduction of 24-bit packed DIBs: histogram, median cut or
// popularity, nearest-colour map, error diffusion; fixed 2- and 16-colour
// dithering.
#pragma once

#include <windows.h>

// Null unless 24-bit; grey != 0: DibToGray, else QuantizeDib24(dib, 8, 3).
HGLOBAL ReduceDib24To8(HGLOBAL dib, int grey);

constexpr int kQuantizeDiffuse = 1;    // error diffusion
constexpr int kQuantizeMedianCut = 2;  // median cut, otherwise popularity
HGLOBAL QuantizeDib24(HGLOBAL dib, int bits, int flags);

// Median cut over the 5-bit histogram (32768 counters, cell =
// r*1024 + g*32 + b); adds entries at the module-wide palette position.
void SplitColourBox(DWORD* histogram, RGBQUAD* palette, int r0, int r1, int g0, int g1, int b0, int b1,
                    int colours, DWORD pixels);
int ColourDistance(int dr, int dg, int db);

HGLOBAL DitherDib24To1(HGLOBAL dib);
HGLOBAL DitherDib24To4(HGLOBAL dib);
HGLOBAL Dib24To1(HGLOBAL dib);
HGLOBAL Dib24To4(HGLOBAL dib);
HGLOBAL Dib8To1(HGLOBAL dib);
HGLOBAL Dib4To1(HGLOBAL dib);
HGLOBAL Dib8To4(HGLOBAL dib);

// The module-wide palette position of SplitColourBox (never past 256).
struct ColourBoxState {
    int position = 0;
    void reset() { position = 0; }
};
ColourBoxState& colourBoxState();

// Fixed 16-colour palette (red, green, blue per entry).
extern const RGBQUAD kFixed16Palette[16];
