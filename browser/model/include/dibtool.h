// Plain functions on packed DIBs in movable memory (header, colour table,
// rows padded to 32 bits). A returned DIB, palette or bitmap belongs to the
// caller; no function frees the DIB it is given.
#pragma once

#include <windows.h>

int DibWidth(HGLOBAL dib);
int DibHeight(HGLOBAL dib);
int DibBitCount(HGLOBAL dib);
// The colours-used field, else 2^bits for 1, 4, 8 bits, else 0.
int DibNumColors(const void* header);
// Start of the pixel data after header and colour table.
BYTE* DibBits(const void* header);
HPALETTE MakeDibPalette(HGLOBAL dib);

int DrawDib(HDC dc, HGLOBAL dib, HPALETTE pal, int x, int y);
int StretchDrawDib(HDC dc, HGLOBAL dib, HPALETTE pal, int x, int y, int w, int h);
int DrawDdb(HDC dc, HBITMAP bmp, HPALETTE pal, int x, int y);
int StretchDrawDdb(HDC dc, HBITMAP bmp, HPALETTE pal, int x, int y, int w, int h);

int IsDibFile(const char* path);
// Header and colour table of the open file (at its start) as a 40-byte-header
// DIB, also from the 12-byte and the later (52 to 124-byte) headers; positions
// the file at the pixel data. Null on any fault.
HGLOBAL ReadDibInfo(HFILE file);
HGLOBAL LoadDibFile(const char* path);
int StoreDibFile(const char* path, HGLOBAL dib);

HBITMAP DdbFromDib(HGLOBAL dib, HPALETTE pal);
HGLOBAL DibFromDdb(HBITMAP bmp, HPALETTE pal, int bits, DWORD compression);
HGLOBAL DuplicateDib(HGLOBAL mem);
HGLOBAL CutDib(HGLOBAL dib, int x, int y, int w, int h);
HGLOBAL UnpackRleDib(HGLOBAL dib);
HGLOBAL DibToGray(HGLOBAL dib);
HGLOBAL HalveDib(HGLOBAL dib);

HGLOBAL Dib1To4(HGLOBAL dib);
HGLOBAL Dib4To8(HGLOBAL dib);
HGLOBAL Dib8To24(HGLOBAL dib);
HGLOBAL Dib1To8(HGLOBAL dib);
HGLOBAL Dib1To24(HGLOBAL dib);
HGLOBAL Dib4To24(HGLOBAL dib);

WORD ToolkitConstant();

// Resolution of new headers, pixels per metre.
constexpr LONG kDibResolution = 2953;
