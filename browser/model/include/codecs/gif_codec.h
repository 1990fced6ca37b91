// The plain GIF codec on packed DIBs: reading every image of a file onto its
// logical screen, writing GIF87a/89a, and the GIF export options.
#pragma once

#include <windows.h>

struct GifExportOptions {
    int version = 87;     // 87 or 89: the signature written
    int globalTable = 1;  // 1: one global table, 0: a local table with the image
    int interlaced = 0;   // rows in interlaced order
    int grey = 1;         // 24-bit pictures become grey levels
};

// Module-wide state of the plain codecs: the dialogs' instance and the GIF
// options shared by dialog 100 and the writer.
struct GifCodecState {
    HINSTANCE instance = nullptr;
    GifExportOptions options;
    void reset() { *this = GifCodecState{}; }
};
GifCodecState& gifCodec();

// The instance from which the PCX, GIF, TIFF and Photo-CD dialogs are loaded.
void SetCodecInstance(HINSTANCE instance);
HINSTANCE CodecInstance();

// Sets the options to their defaults and runs dialog 100; 1 OK, 0 Cancel.
int ShowGifExportDialog();
// A new packed DIB, or null.
HGLOBAL ReadGifFile(const char* path);
// "Keine DIB vorhanden!" and 0 without DIB, else WriteGifFile with the options.
int ExportGifFile(const char* target, HGLOBAL dib);
// 1 written, 0 failed (no file left behind, an existing target unchanged).
int WriteGifFile(const char* target, HGLOBAL dib, const GifExportOptions& options);
