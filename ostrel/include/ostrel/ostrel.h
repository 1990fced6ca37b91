// Ostrel: picture utilities of the painting suite.
//
// A picture is a TDib of 24 bits per pixel, bottom-up, rows padded to 4
// bytes, bytes B, G, R. Coordinates count x from the left and y in memory
// rows from the bottom row. A routine that returns a new picture hands it to
// its caller.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "owl/dib.h"
#include "owl/geometry.h"
#include "win32/types.h"

// ---- pictures and true colour ----
// A new black true-colour picture; null for a width or height below 1 or
// when it cannot be made.
TDib* true_color_dib(int width, int height);
// The same for a caller that writes every pixel at once: the pixel bytes are
// not cleared first (row padding is).
TDib* true_color_dib(int width, int height, TDib::TUnsetPixels);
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

// ---- job lines ----
// The command key of a job line: its first character and every capital
// letter after it (a capital C followed by 'g' or 'r' takes that letter
// too). Returns the number of key letters; key needs strlen(line) + 1 bytes.
int anal_text(char* key, char* line);
// The first capital letter ('A'..'Z'), opening bracket ('(' or '['),
// closing bracket (')' or ']') or ',' at or after text; the terminating NUL
// when there is none.
char* find_upper(char* text);
char* find_klammer(char* text);
char* find_end_klammer(char* text);
char* find_komma(char* text);
// The number of values of the line's bracketed list (0 without a bracket).
int count_values(char* line);
// values[0..n-1]: the integers of the line's bracketed list, 0 where missing.
void klammer_auswerten(char* line, int n, int* values);
// Deletes the old array and makes a new zeroed one of n integers (10
// attempts); null when that fails.
int* get_int_array(int* old, int n);
// For n = r * r + 3: turns the kernel's r rows upside down and returns r;
// otherwise returns 0 and leaves the kernel alone.
int check_filter(int* kernel, int n);
// Returns when that many seconds have passed (by the layer's clock).
void warte(double seconds);

// ---- geometry ----
// Twice the width and height; smooth != 0 interpolates the new pixels.
// Null for a picture with a colour table or when it cannot be made.
TDib* enlarge(TDib* picture, int smooth);
// Half the width and height, each pixel the truncated mean of a 2 x 2
// block. A picture with a colour table is halved by small_dib_fix_random
// (which = 4). Null when narrower or lower than 2 pixels, for other depths,
// and when a colour-table picture cannot be made smaller.
TDib* small_dib_mix(TDib* picture);
// small_dib_mix of 24-bit rows in memory: the bottom row at `bottom`, each
// next row `stride` bytes on. Null for null rows, a width or height below 2,
// or when the half cannot be made.
TDib* small_dib_mix_rows(const BYTE* bottom, std::ptrdiff_t stride, int width, int height);
// small_dib_mix applied `times` times, null where one of them is; a 24-bit
// picture without a colour table is halved in one pass over its rows, with no
// picture between. *tried counts the halvings tried, up to the first that
// fails.
TDib* small_dib_mix_times(TDib* picture, int times, int* tried = nullptr);
// About half the size at 1, 4, 8 or 24 bits, keeping depth and table: the
// width becomes (W >> 4) << 3 and the height (H >> 3) << 2; each unit is
// taken from one pixel of its 2 x 2 block (which 0..3; 4 and more: random
// per unit). A plain copy when too small or at other depths.
TDib* small_dib_fix_random(TDib* picture, int which);
// A black border of right - left pixels left and right and bottom - top
// pixels below and above; null for a negative border.
TDib* BorderTDib(TDib* picture, TRect border);
// A mirrored copy: 1 left-right, 2 top-bottom, 3 both, 0 a plain copy.
TDib* flipflop(TDib* picture, int flags);
// Shears n rows of w pixels starting at (x0, y0): row i moves right by
// (i - (n - 1) / 2) * t pixels (left when negative), in 14-bit steps.
void shear_rows(TDib* picture, double t, int w, int n, int x0, int y0);
// Shears n columns of h pixels starting at (x0, y0): column j moves up by
// (j - (n - 1) / 2) * s pixels.
void shear_columns(TDib* picture, double s, int h, int n, int x0, int y0);
// Sheared by the angles a (rows) and b (columns), in degrees, with black corners.
TDib* ShearTDib(TDib* picture, double a, double b);
// Rotated counter-clockwise by the angle in degrees, with black corners.
TDib* RotateTDib(TDib* picture, double angle);
// Combines the source's bytes into the target over their common area:
// 1 AND, 2 OR, 3 XOR, other values nothing.
void log_dib(TDib* target, TDib* source, int op);
// A 240 x 240 test picture of kind 0..7 (others draw kind 0).
TDib* testbild(int kind);
// The picture, halved until it is narrower and lower than twice the screen;
// a picture replaced by its half is deleted. Null for a null picture.
TDib* check_dib_size(TDib* picture);

// ---- jobs menu ----
class TMenu;

// One job file in the jobs menu.
class TJobMenu {
public:
    TJobMenu(const char* name, int id);
    std::string name;    // the file name without its last extension; also the menu text
    int32_t id;          // the command id of the menu entry
    std::string folder;  // the folder holding the file, without a trailing '/'
};

// Lists every job file (extension "job" in any case) under base followed by
// sub: those of the top folder as entries of the menu, those of each
// sub-folder in a popup named after it, with ids first_id, first_id + 1, ...
// in the order of the walk (names sorted case-insensitively). When *count
// is not 0 on entry, kill_jobs(old, menu, *count) runs first. Returns the
// new array of *count records (new[]; the caller deletes it with delete[]).
TJobMenu** jobs_laden(TJobMenu** old, char* base, char* sub, TMenu* menu, int first_id, int* count);
// Removes the entries and popups (the menu's first three items stay) and
// deletes the records; nothing for a null array. The array stays the caller's.
void kill_jobs(TJobMenu** records, TMenu* menu, int count);
// The same on a menu handle.
TJobMenu** jobs_laden(TJobMenu** old, char* base, char* sub, HMENU menu, int first_id, int* count);
void kill_jobs(TJobMenu** records, HMENU menu, int count);
