// PCX codec on packed DIBs: ZSoft PCX (and 0xCD screen files) at 1, 4, 8 and
// 24 bits, run-length coded or raw; writing version 5.
#pragma once

#include <windows.h>

struct PcxExportOptions {
    int format = 0;    // 0x200 once the dialog ran
    int version = 5;   // written into the header
    int bitCount = 0;  // of the DIB last exported (shown by the dialog)
    int rle = 1;       // 1: run-length coding
};

struct PcxCodecState {
    PcxExportOptions options;
    void reset() { *this = PcxCodecState{}; }
};
PcxCodecState& pcxCodec();

HGLOBAL ReadPcxFile(const char* path);
// Sets format 0x200 and version 5 and runs dialog 1537; 1 OK, 0 Cancel.
int ShowPcxExportDialog();
int ExportPcxFile(const char* target, HGLOBAL dib);
int WritePcxFile(const char* target, HGLOBAL dib, const PcxExportOptions& options);
