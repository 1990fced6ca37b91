// Photo-CD image packs (Base/16, Base/4, Base) as 24-bit packed DIBs, and the
// first image of an icon file as a raw block or an icon handle.
#pragma once

#include <cstddef>

#include <windows.h>

// Photo-CD resolution: 0 Base/16, 1 Base/4, 2 Base.
struct PcdCodecState {
    int resolution = 0;
    const BYTE* data = nullptr;  // the file being read (inside ReadPcdFile only)
    std::size_t size = 0;
    void reset() { *this = PcdCodecState{}; }
};
PcdCodecState& pcdCodec();

void SetPcdResolution(int resolution);
// Dialog 131 for `path` (the title names it); sets the resolution.
int ShowPcdSizeDialog(const char* path);
int ShowPcdSizeDialog();
HGLOBAL ReadPcdFile(const char* path, int askSize);
// Fills the rows of the 24-bit DIB from the file being read; 1 or 0.
int PcdYccToRgb(BITMAPINFOHEADER* dib);
// Photo-CD files are never written: always 0.
int ExportPcdFile(const char* target, HGLOBAL dib);

// One PhotoYCC pixel as red, green, blue.
void PcdPixel(int y, int c1, int c2, BYTE* r, BYTE* g, BYTE* b);

HGLOBAL ReadIconImage(const char* path);
HICON IconImageToHicon(HGLOBAL image, HINSTANCE instance);
HICON LoadIconFile(const char* path, HINSTANCE instance);
int IconColorCount(const BITMAPINFOHEADER* header);
