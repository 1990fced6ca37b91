// Internals of the JPEG export front end: message codes, the input readers
// and the process-wide values they share.
#pragma once

#include <cstdio>

extern "C" {
#include <jpeglib.h>
}

namespace cjpeg_front {

// The front end's message table, 1000..1043 (1000 and 1043 mark the ends).
enum MsgCode {
    kMsgFirst = 1000,
    kBmpBadCmap = 1001,
    kBmpBadDepth = 1002,
    kBmpBadHeader = 1003,
    kBmpBadPlanes = 1004,
    kBmpColorspace = 1005,
    kBmpCompressed = 1006,
    kBmpNotBmp = 1007,
    kBmpTrace = 1008,
    kBmpTrace8 = 1009,
    kBmpTraceOs2 = 1010,
    kBmpTraceOs2_8 = 1011,
    kGifBug = 1012,
    kGifCodeSize = 1013,
    kGifColorspace = 1014,
    kGifImageNotFound = 1015,
    kGifNotGif = 1016,
    kGifTrace = 1017,
    kGifBadVersion = 1018,
    kGifExtension = 1019,
    kGifNonSquare = 1020,
    kGifCorrupt = 1021,
    kGifBogusChar = 1022,
    kGifEarlyEnd = 1023,
    kGifNoMoreData = 1024,
    kPpmColorspace = 1025,
    kPpmNonNumeric = 1026,
    kPpmNotPpm = 1027,
    kPgmTrace = 1028,
    kPgmTextTrace = 1029,
    kPpmTrace = 1030,
    kPpmTextTrace = 1031,
    kTgaBadCmap = 1032,
    kTgaBadParms = 1033,
    kTgaColorspace = 1034,
    kTgaTraceRgb = 1035,
    kTgaTraceGrey = 1036,
    kTgaTraceMapped = 1037,
    kBadCmapFile = 1038,
    kTooManyColors = 1039,
    kUngetcFailed = 1040,
    kUnknownFormat = 1041,
    kUnsupportedFormat = 1042,
    kMsgLast = 1043,
};
extern const char* const kMessageTable[];

// One input reader, allocated from the compressor's image pool.
struct Reader {
    void (*start)(j_compress_ptr cinfo, Reader* r);
    JDIMENSION (*read_rows)(j_compress_ptr cinfo, Reader* r);
    void (*finish)(j_compress_ptr cinfo, Reader* r);
    std::FILE* file;
    JSAMPARRAY rows;        // the rows handed to the compressor
    JDIMENSION row_count;   // rows in `rows` (1)
    bool use_density;       // the BMP reader may set the JPEG density
};

Reader* new_bmp_reader(j_compress_ptr cinfo);
Reader* new_gif_reader(j_compress_ptr cinfo);
Reader* new_ppm_reader(j_compress_ptr cinfo);
Reader* new_targa_reader(j_compress_ptr cinfo);
// By the first byte (or Targa when forced).
Reader* choose_reader(j_compress_ptr cinfo, std::FILE* file, bool targa);

// Next character of a text file (PPM headers, tables, scan scripts); a '#'
// comment reads as the line end that closes it.
int text_getc(std::FILE* f);

// Error, warning (ends the conversion too) and trace (never shown).
[[noreturn]] void fail(j_compress_ptr cinfo, int code);
[[noreturn]] void fail1(j_compress_ptr cinfo, int code, int p1);
void warn(j_compress_ptr cinfo, int code);
void trace(j_compress_ptr cinfo, int code);

}  // namespace cjpeg_front
