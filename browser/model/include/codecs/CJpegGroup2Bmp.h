// The JPEG converter: reads JPEG files with libjpeg into a 24-bit B,G,R or an
// 8-bit grey picture, and writes JPEG by handing a BMP or GIF source file to
// the export front end.
#pragma once

#include "codecs/CParlandoBitmap.h"

struct jpeg_decompress_struct;

// Module-wide values of JPEG export: the quality every export uses (0 until
// dialog 128 ran) and the dialog's scroll position.
struct JpegCodecState {
    int quality = 0;
    int scrollPos = 100;
    // The front end called by storeToDisk (tests may watch the arguments).
    int (*runner)(int argc, char** argv) = nullptr;
    void reset() { *this = JpegCodecState{}; }
};
JpegCodecState& jpegCodec();

class CJpegGroup2Bmp : public CParlandoBitmap {
public:
    CJpegGroup2Bmp();
    CJpegGroup2Bmp(HWND window, HINSTANCE instance, const char* path, DWORD rasterOperation);
    CJpegGroup2Bmp(const CJpegGroup2Bmp& other);
    ~CJpegGroup2Bmp() override;

    void defTyp() override;
    MObject* retMemCopyOfMyself() const override;
    void clear() override;
    FileStatus storeToDisk(const char* target) override;
    int getData() override;

    // The JPEG's header: size 40, width, height, 1 plane, 24 bits; 1 or 0.
    static int RetStatus(const char* path, BITMAPINFOHEADER* info);
    // With w x h set, getData gives at once a picture of the size that
    // reSizeSmaller (w, h, 0) would make of a picture larger in both
    // directions: where an eighth of the picture is at least that size, its
    // pixels are picked as reSizeSmaller picks them from the eighth's 8 x 8
    // block means, read from the DC coefficients alone; otherwise they are
    // what reSizeSmaller would make, only the rows it picks being decoded.
    // 0 x 0 (the default) decodes the whole picture.
    void setShrinkWhileDecoding(int w, int h) {
        shrinkWidth = w;
        shrinkHeight = h;
    }
    // The size in the file of the JPEG last read (0 x 0 before).
    int retSourceWidth() const { return sourceWidth; }
    int retSourceHeight() const { return sourceHeight; }

protected:
    // The decoder's hooks into the picture (called between libjpeg calls).
    static int jpegMake(CJpegGroup2Bmp* self, int w, int h, int grey);
    static BYTE* jpegRow(CJpegGroup2Bmp* self, int y);
    static void jpegDrop(CJpegGroup2Bmp* self);

    jpeg_decompress_struct* decompressor = nullptr;  // owned
    int shrinkWidth = 0, shrinkHeight = 0;
    int sourceWidth = 0, sourceHeight = 0;
};

// Runs dialog 128; the result (1..100 for OK, 0 for Cancel) becomes the quality.
int ShowJpegExportDialog(HINSTANCE instance);
