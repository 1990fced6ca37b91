// NViewLib: picture loading and JPEG saving for the painting program.
//
// NViewLibLoad reads a JPEG/JIF, BMP/DIB/RLE, TGA or PCX file (the content
// picks the reader, never the extension) and returns a new 24-bit bottom-up
// DIB section of the layer, owned by the caller (DeleteObject), or null. The
// picture also becomes the calling thread's current picture, which
// NViewLibSaveAsJPG writes; every load first clears it, so a failed load
// leaves none. Failure shows only as the null handle or the 0 result.
//
// The rows of a plain bottom-up 24-bit BMP are not copied: the handle and the
// current picture use them where they lie in the file, mapped copy-on-write,
// so drawing into the bitmap never reaches the file and the file may be
// removed right after the load. A program that shortens or rewrites that
// file in place while the picture lives changes what the picture reads.
#pragma once

#include <cstddef>

#include "win32/types.h"

extern "C" {

// `flags`: 0 (no options); other values are read as 0.
HBITMAP NViewLibLoad(const char* path, int flags);

// Writes the current picture to `path` as a JPEG file of `quality` (clamped
// to 1..100), replacing what is there: 1 on success, 0 on failure, in which
// case `path` is left as it was.
int NViewLibSaveAsJPG(int quality, const char* path);

}

// The layer's own addition for a picture in a file that has no name (a
// win32::scratch_file): as NViewLibLoad, from the start of the regular file
// open at `fd`, which stays the caller's.
HBITMAP NViewLibLoadDescriptor(int fd);

// The layer's own addition for pictures shown reduced: as NViewLibLoad, but a
// JPEG is decoded at 1/d of its size, d being what `reduce` answers for the
// file's width and height before the decode (2, 4 or 8; any other answer,
// or one that leaves no pixel, gives the whole picture). libjpeg's DCT
// scaling makes each pixel about the mean of the d x d block it stands for;
// the picture is width / d x height / d. The partial last column is left
// out, and of the rows the partial last one, or the first when the partial
// one stands for more than half a block: the rows lie as near the bottom
// edge as the blocks allow. Other formats are read whole without asking. The
// picture does not become the thread's current picture: the load leaves none.
HBITMAP NViewLibLoadReduced(const char* path, int (*reduce)(int width, int height));

// The layer's own addition for a caller that keeps a loaded picture as a
// packed DIB of its own: when `bitmap` is the handle of the thread's last
// NViewLibLoad, decoded (not a mapped BMP), selected nowhere and its rows
// shared with nothing else, the handle is deleted, the thread has no current
// picture any more, and the rows' block is the caller's: one of the layer's
// big blocks (win32::big_block_free) of *bytes bytes, 40 bytes of room for
// the info header, then the bottom-up rows of *width x *height, each padded
// to 4 bytes. Otherwise false, and nothing changed. (Should anything still
// hold the rows once the handle is gone, the caller gets a copy in a block of
// its own; false then only when memory for it is short.)
bool NViewLibTakePicture(HBITMAP bitmap, BYTE** block, std::size_t* bytes, int* width, int* height);
