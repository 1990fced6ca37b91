// TIFF codec on packed DIBs: the first image of baseline TIFF files
// (uncompressed, LZW, PackBits; II and MM) and little-endian writing in strips.
#pragma once

#include <cstddef>
#include <vector>

#include <windows.h>

struct TiffExportOptions {
    int format = 0;          // 0x400 once the dialog ran
    int bitCount = 0;        // of the DIB being (or last) exported
    int compression = 32773; // 1 none, 2 CCITT, 5 LZW, 32773 PackBits
    int stripSizeKB = 10;
};

struct TiffCodecState {
    TiffExportOptions options;
    void reset() { *this = TiffCodecState{}; }
};
TiffCodecState& tiffCodec();

HGLOBAL ReadTiffFile(const char* path);
// Sets format 0x400, compression 32773 and strip size 10 and runs dialog 1538.
int ShowTiffExportDialog();
int ExportTiffFile(const char* target, HGLOBAL dib);
// 1 written, 0 failed; options.bitCount may become 4 for a coloured 1-bit DIB.
int WriteTiffFile(const char* target, HGLOBAL dib, TiffExportOptions& options);

// The strip coders, exposed for tests. Decoders write at most `outSize`
// bytes and return the count, or -1 on a bad code (after its message).
long TiffLzwDecode(const BYTE* in, std::size_t inSize, BYTE* out, std::size_t outSize);
long TiffPackBitsDecode(const BYTE* in, std::size_t inSize, BYTE* out, std::size_t outSize);
void TiffLzwEncode(const BYTE* in, std::size_t n, std::vector<BYTE>* out);
void TiffPackBitsEncodeRow(const BYTE* in, std::size_t n, std::vector<BYTE>* out);
