// Icons: made from an AND mask and an XOR image, drawn at 32 x 32.
//
// CreateIcon's AND mask is 1 bit per pixel in WORD-aligned top-down rows; the
// XOR image is top-down at 1, 4, 8, 24 or 32 bits per pixel, rows WORD-aligned.
// Drawing: AND 0 shows the XOR colour, AND 1 with XOR 0 leaves the
// destination, AND 1 with any other XOR inverts it; a 32-bit image with any
// non-zero alpha byte is blended by its alpha instead.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "win32/types.h"

struct ICONINFO {
    BOOL fIcon;
    DWORD xHotspot;
    DWORD yHotspot;
    HBITMAP hbmMask;   // 1 bpp; twice the height when hbmColor is null
    HBITMAP hbmColor;  // may be null (monochrome icon)
};
using PICONINFO = ICONINFO*;

HICON CreateIcon(HINSTANCE instance, int width, int height, BYTE planes, BYTE bitsPixel, const BYTE* andBits,
                 const BYTE* xorBits);
HICON CreateIconIndirect(const ICONINFO* info);
// An icon resource image (40-byte header, table, XOR rows, AND rows, both
// bottom-up and DWORD-aligned, the header's height counting both parts).
HICON CreateIconFromResourceEx(const BYTE* bits, DWORD size, BOOL icon, DWORD version, int cx, int cy,
                               UINT flags);
HICON CreateIconFromResource(const BYTE* bits, DWORD size, BOOL icon, DWORD version);
BOOL DrawIcon(HDC hdc, int x, int y, HICON icon);
BOOL DestroyIcon(HICON icon);

// The stock icons (shared: DestroyIcon leaves them alive).
#if __has_include("win32/window.h")
#include "win32/window.h"
#endif
#ifndef IDI_APPLICATION
#define IDI_APPLICATION (reinterpret_cast<const char*>(static_cast<std::uintptr_t>(32512)))
#define IDI_QUESTION (reinterpret_cast<const char*>(static_cast<std::uintptr_t>(32514)))
#endif
// With a null instance: IDI_APPLICATION, IDI_QUESTION (fixed 32 x 32 icons),
// anything else null; with a module: its registered icon resource.
HICON LoadIcon(HINSTANCE instance, const char* name);

namespace win32 {

// What an icon holds, for tests and the layer: top-down B, G, R, A pixels and
// one mask value (0 or 1) per pixel.
struct IconImage {
    int width = 0, height = 0;
    std::vector<std::uint8_t> bgra;
    std::vector<std::uint8_t> mask;
    bool alpha = false;  // drawn by its alpha
};
bool icon_image(HICON icon, IconImage* out);
int icons_alive();  // icons created and not destroyed (stock icons excluded)

// The sizes of the desktop's icon theme (hicolor) a program's icon is made at.
const std::vector<int>& theme_icon_sizes();
// Writes the icon at each theme size as folder/<n>x<n>/apps/<name>.png, the
// same pictures its windows carry; false when one cannot be written.
bool write_theme_icons(HICON icon, const std::string& folder, const std::string& name);

}  // namespace win32
