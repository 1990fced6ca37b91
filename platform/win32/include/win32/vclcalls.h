// Direct Win32 calls of the fitter that the rest of the layer lacks.
// (DrawIcon: win32/icon.h; GetDriveTypeA: win32/files.h; the version calls:
// win32/window_resources.h; GetModuleFileName: win32/services.h;
// DragQueryFileA/DragFinish: win32/window_shell.h.)
#pragma once

#include "win32/types.h"

// An icon of a file: for the running program, its own icon number `index`
// (icons registered under the program module with the numbers 0, 1, 2, ...);
// for any other file, the layer's 32 x 32 program icon. Program files are
// never read. The caller destroys the icon (DestroyIcon).
HICON ExtractIconA(HINSTANCE instance, LPCSTR file, UINT index);
inline HICON ExtractIcon(HINSTANCE instance, LPCSTR file, UINT index) { return ExtractIconA(instance, file, index); }

#include <cstddef>

// Plays an enhanced metafile (the bytes of an .emf file) into `target` of
// `hdc`: its bounds map onto the target unless the records set a window of
// their own. The common records are drawn (pens, brushes, lines, polygons,
// rectangles, ellipses, colours, modes, saved states); others are skipped.
// Sizes and counts are checked against the data. FALSE when the header is
// not an enhanced metafile header.
BOOL PlayEnhMetaFileBits(HDC hdc, const BYTE* data, std::size_t size, const RECT* target);
