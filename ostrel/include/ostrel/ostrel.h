// Ostrel: picture utilities of the painting suite.
//
// A picture is a TDib of 24 bits per pixel, bottom-up, rows padded to 4
// bytes, bytes B, G, R. Coordinates count x from the left and y in memory
// rows from the bottom row. A routine that returns a new picture hands it to
// its caller.
#pragma once

#include "owl/dib.h"

// ---- pictures and true colour ----
// A new black true-colour picture; null for a width or height below 1 or
// when it cannot be made.
TDib* true_color_dib(int width, int height);
// The same picture when it is true colour; otherwise a new true-colour copy,
// and the given picture is deleted (also when the conversion fails).
TDib* to_true_color(TDib* picture);
// A new copy; null for null or when memory fails (10 attempts).
TDib* copy_dib(TDib* picture);
// Copies the source's pixels into the target, over the area both share.
void dib_to_dib_copy(TDib* target, TDib* source);
// Copies a width x height rectangle from (sx, sy) of the source to (tx, ty)
// of the target; only what lies inside both pictures is copied.
void ausschnitt_copy(TDib* target, TDib* source, int tx, int ty, int sx, int sy, int width, int height);
// Where the non-black content begins: *y the first such row (from 0), *x the
// smallest 1-based column of a first non-black pixel. All black: width, height.
void get_xy_min(TDib* picture, int* x, int* y);
// Lifts pure black pixels in the four 4 x 4 corner squares to (1, 1, 1).
void set_eck_min(TDib* picture);
