// The JPEG export front end: converts one BMP, GIF, PPM/PGM or Targa file into
// a JPEG file, driven by a command line ("cjpeg", switches, input, output).
#pragma once

// 1 when the JPEG file was written, 0 when the conversion failed (both files
// closed, no partial output left behind, an existing target unchanged).
int RunCjpeg(int argc, char** argv);

// Process-wide values of the front end.
struct CjpegState {
    const char* programName = "cjpeg";
    bool isTarga = false;
    const char* outfileName = nullptr;
    bool bannerPrinted = false;
    void reset() { *this = CjpegState{}; }
};
CjpegState& cjpegState();
