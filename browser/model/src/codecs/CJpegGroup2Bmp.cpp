/*
 * Decodes a JPEG file into the DIB of a picture object and passes JPEG writing on to a cjpeg-style
 * runner. getData first tries decode_eighth, which serves small thumbnails from block means; when
 * that answers -1, the file is rewound and decode_file runs libjpeg over it. Both work through a
 * JpegTarget, whose callbacks create the bitmap, hand out its rows and drop it again. The same
 * target carries the wished thumbnail size in and the file's own size out. Errors inside libjpeg
 * come back by longjmp, so code between its calls must hold nothing that needs a destructor.
 */
#include "codecs/CJpegGroup2Bmp.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "codec_util.h"
#include "codecs/jpeg_export.h"
#include "jpeg_dc_read.h"

extern "C" {
#include <jpeglib.h>
}

// One state for the process, built on the first call. The export dialog leaves quality and scroll
// position here, and storeToDisk picks up quality and runner.
JpegCodecState& jpegCodec() {
    static JpegCodecState state;
    return state;
}

namespace {

// libjpeg's standard error manager, silent, jumping back instead of exiting.
struct SilentError {
    // Must stay the first member: silent_exit casts the jpeg_error_mgr pointer libjpeg holds back
    // to SilentError to reach the jump buffer.
    jpeg_error_mgr pub;
    std::jmp_buf back;
};

// The text is formatted and then dropped, so neither warnings nor errors reach stderr.
void silent_output(j_common_ptr cinfo) {
    char buffer[JMSG_LENGTH_MAX];
    (*cinfo->err->format_message)(cinfo, buffer);
}

// libjpeg requires that error_exit does not return. The jump lands in the setjmp of decode_file or
// read_header, so it is valid only while that function is still running.
[[noreturn]] void silent_exit(j_common_ptr cinfo) {
    (*cinfo->err->output_message)(cinfo);
    std::longjmp(reinterpret_cast<SilentError*>(cinfo->err)->back, 1);
}

// Has to run before jpeg_create_decompress, which can already report an error through d->err.
void setup_error(jpeg_decompress_struct* d, SilentError* e) {
    d->err = jpeg_std_error(&e->pub);
    e->pub.error_exit = silent_exit;
    e->pub.output_message = silent_output;
}

// What the decoder hands to the picture: the callbacks run between libjpeg
// calls, never while libjpeg may jump back.
struct JpegTarget {
    CJpegGroup2Bmp* self;
    int (*make)(CJpegGroup2Bmp* self, int w, int h, int grey);
    BYTE* (*row)(CJpegGroup2Bmp* self, int y);  // y from the top
    void (*drop)(CJpegGroup2Bmp* self);
    int shrinkWidth = 0, shrinkHeight = 0;  // 0 x 0: the whole picture
    int sourceWidth = 0, sourceHeight = 0;  // out: the size in the file
};

// The size reSizeSmaller (w, h, 0) gives a W x H picture, or false when it
// leaves the picture as it is (it makes nothing below 8 x 8).
bool shrunk_size(int W, int H, int w, int h, int* outW, int* outH) {
    // Keeps the aspect ratio by taking the smaller of the two scales. 1024 x 768 into 256 x 256:
    // rw = 0.25 and rh = 0.33, so the result is 256 x 192. 8000 x 100 into 256 x 64 would be 256 x
    // 3 and is refused by the last line. Both wished sides must be smaller than the source.
    if (w <= 0 || h <= 0 || W < 8 || H < 8 || w >= W || h >= H) return false;
    float rw = static_cast<float>(w) / static_cast<float>(W);
    float rh = static_cast<float>(h) / static_cast<float>(H);
    if (rh < rw) {
        *outW = static_cast<int>(static_cast<float>(W) * rh);
        *outH = h;
    } else {
        *outW = w;
        *outH = static_cast<int>(static_cast<float>(H) * rw);
    }
    // The sizes are written even when the answer is false, so callers may use them only after
    // true.
    return *outW >= 8 && *outH >= 8;
}

// The source index of each of n target pixels, as the shrink picks them.
void shrink_picks(JDIMENSION* out, int n, int source) {
    // Steps through the source in equal strides and cuts off the fraction: 20 source rows for 8
    // targets give a step of 2.5 and the picks 0, 2, 5, 7, 10, 12, 15, 17. The clamp to source - 1
    // catches rounding in the running sum. n must not be 0; shrunk_size guarantees at least 8.
    double s = 0, step = static_cast<double>(source) / n;
    for (int i = 0; i < n; ++i, s += step)
        out[i] = static_cast<JDIMENSION>(static_cast<int>(s) < source ? static_cast<int>(s) : source - 1);
}

// All libjpeg calls of getData; the locals here are trivially destructible.
int decode_file(jpeg_decompress_struct* d, std::FILE* f, JpegTarget* t) {
    // Lives in this frame while d belongs to the picture object and is used again, so each call
    // installs a new error manager and d->err means nothing once the function has returned.
    SilentError err;
    setup_error(d, &err);
    // Any libjpeg error from here on arrives at this branch. Destroying d also frees the pool
    // memory taken below, and drop discards a bitmap that may be half filled.
    if (setjmp(err.back)) {
        jpeg_destroy_decompress(d);
        t->drop(t->self);
        return 0;
    }
    jpeg_create_decompress(d);
    jpeg_stdio_src(d, f);
    jpeg_read_header(d, TRUE);
    // No bitmap has been made yet, so the decompressor is all there is to release.
    if (d->num_components != 1 && d->num_components != 3) {  // CMYK, YCCK
        jpeg_destroy_decompress(d);
        return 0;
    }
    // Tested before jpeg_start_decompress, so a refused size costs neither decoding buffers nor a
    // bitmap.
    if (!codecs::picture_fits(d->image_width, d->image_height)) {
        jpeg_destroy_decompress(d);
        return 0;
    }
    t->sourceWidth = int(d->image_width);
    t->sourceHeight = int(d->image_height);
    int tw = 0, th = 0;
    const bool shrink = shrunk_size(int(d->image_width), int(d->image_height), t->shrinkWidth, t->shrinkHeight, &tw, &th);
    // jpeg_read_header has chosen the default output space; a change to it counts only before
    // jpeg_start_decompress.
    const bool colour = d->out_color_space == JCS_RGB;
#ifdef JCS_EXTENSIONS
    // Whole pictures come out as B, G, R, the DIB's order, straight into its rows.
    const bool bgr = colour && !shrink;
    if (bgr) d->out_color_space = JCS_EXT_BGR;
#else
    const bool bgr = false;
#endif
    jpeg_start_decompress(d);
    const int grey = !colour;
    // make comes last in the condition, so a bitmap is created only when the samples per pixel
    // match the row layout, 1 for grey and 3 for colour.
    if ((grey && d->output_components != 1) || (!grey && d->output_components != 3) ||
        !t->make(t->self, shrink ? tw : int(d->output_width), shrink ? th : int(d->output_height), grey)) {
        jpeg_destroy_decompress(d);
        t->drop(t->self);
        return 0;
    }
    if (shrink) {
        // This buffer and the two index tables come from libjpeg's image pool, so
        // jpeg_destroy_decompress releases them on the normal path and after a longjmp alike. A
        // std::vector would be jumped over without its destructor.
        JSAMPARRAY buf = (*d->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(d), JPOOL_IMAGE,
                                                 d->output_width * JDIMENSION(d->output_components), 1);
        // Only the rows the shrink picks are decoded; the others are skipped.
        auto* cols = static_cast<JDIMENSION*>((*d->mem->alloc_small)(reinterpret_cast<j_common_ptr>(d), JPOOL_IMAGE,
                                                                     sizeof(JDIMENSION) * std::size_t(tw)));
        auto* rows = static_cast<JDIMENSION*>((*d->mem->alloc_small)(reinterpret_cast<j_common_ptr>(d), JPOOL_IMAGE,
                                                                     sizeof(JDIMENSION) * std::size_t(th)));
        shrink_picks(cols, tw, int(d->output_width));
        shrink_picks(rows, th, int(d->output_height));  // counted from the bottom, as the rows are stored
        const int n = d->output_components;
        for (int j = 0; j < th; ++j) {
            // Turns a pick counted from the bottom into a file row. With 20 rows and 8 targets, j
            // = 0 wants 19 - 17 = 2, j = 1 wants 19 - 15 = 4 and j = 7 wants 19. The wanted rows
            // rise with j, which matters because libjpeg can only move forward.
            JDIMENSION want = d->output_height - 1 - rows[th - 1 - j];  // top-down
            if (want > d->output_scanline) jpeg_skip_scanlines(d, want - d->output_scanline);
            if (want == d->output_scanline && jpeg_read_scanlines(d, buf, 1) != 1) break;
            BYTE* out = t->row(t->self, j);
            for (int i = 0; i < tw; ++i) {
                const JSAMPLE* p = buf[0] + std::size_t(cols[i]) * n;
                if (grey) {
                    out[i] = p[0];
                } else {
                    // A shrunken picture is decoded as R, G, B even where JCS_EXTENSIONS exists,
                    // so the order is turned here.
                    out[3 * i] = p[2];
                    out[3 * i + 1] = p[1];
                    out[3 * i + 2] = p[0];
                }
            }
        }
        jpeg_destroy_decompress(d);
        return 1;
    }
    // Up to 16 pointers into the bitmap itself, so libjpeg writes without a buffer in between.
    // jpeg_read_scanlines may deliver fewer rows than offered; each pass therefore starts again
    // from output_scanline.
    JSAMPROW lines[16];
    while (d->output_scanline < d->output_height) {
        const JDIMENSION y = d->output_scanline;
        JDIMENSION n = d->output_height - y;
        if (n > 16) n = 16;
        for (JDIMENSION i = 0; i < n; ++i) lines[i] = t->row(t->self, int(y + i));
        const JDIMENSION got = jpeg_read_scanlines(d, lines, n);
        if (got == 0) break;
        // Swaps only the rows just delivered; the others offered in this pass are not filled yet
        // and come round again.
        if (colour && !bgr)
            for (JDIMENSION i = 0; i < got; ++i)
                for (JDIMENSION x = 0; x < d->output_width; ++x) std::swap(lines[i][3 * x], lines[i][3 * x + 2]);
    }
    jpeg_finish_decompress(d);
    jpeg_destroy_decompress(d);
    return 1;
}

// An eighth of the picture as B, G, R rows from the top.
struct EighthRows : nview::EighthTarget {
    unsigned width = 0, height = 0;
    std::vector<std::uint8_t> bgr;
    bool allocate(unsigned w, unsigned h) override {
        width = w;
        height = h;
        try {
            // Three bytes for each pixel, for grey files too; decode_eighth then takes the first
            // of the three.
            bgr.resize(std::size_t{w} * h * 3);
        } catch (const std::bad_alloc&) {
            return false;
        }
        return true;
    }
    std::uint8_t* row(unsigned y) override { return bgr.data() + std::size_t{y} * width * 3; }
};

// A thumbnail whose every pixel an eighth of the picture holds is picked
// from that eighth, the 8 x 8 block means, which the DC reader gives without
// decoding the rest: 1 made, 0 failed, -1 where this road does not take the
// file (the decoder then reads it as before).
int decode_eighth(std::FILE* f, JpegTarget* t) {
    // Without a wished size the whole picture is needed, which an eighth cannot give.
    if (t->shrinkWidth <= 0 || t->shrinkHeight <= 0) return -1;
    // Read, not mapped: a file cut short meanwhile must not end the program.
    std::vector<BYTE> file;
    if (!codecs::read_whole(f, &file) || file.size() < 4) return -1;
    nview::JpegDcReader reader;
    if (!reader.read_header(file.data(), file.size())) return -1;
    const int W = static_cast<int>(reader.width()), H = static_cast<int>(reader.height());
    int tw = 0, th = 0;
    if (!codecs::picture_fits(W, H) || !shrunk_size(W, H, t->shrinkWidth, t->shrinkHeight, &tw, &th)) return -1;
    // The eighth must have at least as many pixels as the thumbnail on each side. 4096 x 3072 has
    // an eighth of 512 x 384: a 400 x 300 thumbnail is taken from it, an 800 x 600 one goes to the
    // full decoder.
    if (W / 8 < tw || H / 8 < th) return -1;
    EighthRows eighth;
    // No bitmap exists up to here, so -1 can leave the file to decode_file without any clean-up.
    if (!reader.decode(eighth)) return -1;
    t->sourceWidth = W;
    t->sourceHeight = H;
    const int grey = reader.components() == 1;
    // 0 and not -1: when the bitmap cannot be made, the full decoder is not tried as well.
    if (!t->make(t->self, tw, th, grey)) {
        t->drop(t->self);
        return 0;
    }
    std::vector<JDIMENSION> cols(static_cast<std::size_t>(tw)), rows(static_cast<std::size_t>(th));
    shrink_picks(cols.data(), tw, static_cast<int>(eighth.width));
    shrink_picks(rows.data(), th, static_cast<int>(eighth.height));  // counted from the bottom
    for (int j = 0; j < th; ++j) {
        // The eighth is stored from the top while the picks count from the bottom, hence the same
        // double reversal as in decode_file.
        const std::uint8_t* in = eighth.row(eighth.height - 1 - rows[static_cast<std::size_t>(th - 1 - j)]);
        BYTE* out = t->row(t->self, j);
        for (int i = 0; i < tw; ++i) {
            const std::uint8_t* p = in + std::size_t{cols[static_cast<std::size_t>(i)]} * 3;
            if (grey) {
                out[i] = p[0];
            } else {
                out[3 * i] = p[0];
                out[3 * i + 1] = p[1];
                out[3 * i + 2] = p[2];
            }
        }
    }
    return 1;
}

int read_header(jpeg_decompress_struct* d, std::FILE* f, BITMAPINFOHEADER* info) {
    SilentError err;
    setup_error(d, &err);
    if (setjmp(err.back)) {
        jpeg_destroy_decompress(d);
        return 0;
    }
    jpeg_create_decompress(d);
    jpeg_stdio_src(d, f);
    jpeg_read_header(d, TRUE);
    // Reached only when the header was read, so a failing file leaves the caller's structure
    // untouched. The depth is reported as 24 for grey files too.
    std::memset(info, 0, sizeof *info);
    info->biSize = 40;
    info->biWidth = LONG(d->image_width);
    info->biHeight = LONG(d->image_height);
    info->biPlanes = 1;
    info->biBitCount = 24;
    jpeg_destroy_decompress(d);
    return 1;
}

}  // namespace

int CJpegGroup2Bmp::jpegMake(CJpegGroup2Bmp* self, int w, int h, int grey) {
    if (!self->CreateDataBlank(w, h, grey ? BT_8 : BT_24, 0)) return 0;
    // Entry i of the palette is grey level i, so decoded samples can be stored directly as pixel
    // indices. The table starts right behind the 40-byte header.
    if (grey) {
        self->infoHeader->biClrUsed = 256;
        auto* table = reinterpret_cast<RGBQUAD*>(reinterpret_cast<BYTE*>(self->infoHeader) + 40);
        for (int i = 0; i < 256; ++i) table[i] = RGBQUAD{BYTE(i), BYTE(i), BYTE(i), 0};
    }
    return 1;
}

BYTE* CJpegGroup2Bmp::jpegRow(CJpegGroup2Bmp* self, int y) {
    DWORD rowLen = 0;
    self->getNewPixelDataSize(self->infoHeader->biWidth, self->infoHeader->biHeight, &rowLen);
    // DIB rows are stored bottom-up: in a picture 100 rows high, y = 0 is row 99 in memory. rowLen
    // is the stored length of a row, which may exceed the pixel bytes.
    return self->pixels + std::size_t(self->infoHeader->biHeight - 1 - y) * rowLen;
}

void CJpegGroup2Bmp::jpegDrop(CJpegGroup2Bmp* self) { self->freePicture(); }

CJpegGroup2Bmp::CJpegGroup2Bmp() {
    clear();
    defTyp();
    // After clear(), which sets the pointer to null; the other way round the new structure would
    // be lost.
    decompressor = new jpeg_decompress_struct();
}

CJpegGroup2Bmp::CJpegGroup2Bmp(HWND window, HINSTANCE instance, const char* path, DWORD rasterOperation) {
    clear();
    defTyp();
    decompressor = new jpeg_decompress_struct();
    setOwner(window, instance, rasterOperation);
    setFileName(path);
    // During construction this runs the getData of this very class, even when a derived object is
    // being built.
    picturePresent = getData();
}

// The copy starts empty: picture and file name are not taken over from the source.
CJpegGroup2Bmp::CJpegGroup2Bmp(const CJpegGroup2Bmp&) : CParlandoBitmap() {
    clear();
    defTyp();
    decompressor = new jpeg_decompress_struct();
}

// Deleting the structure is enough, since decode_file calls jpeg_destroy_decompress on each of its
// ways out.
CJpegGroup2Bmp::~CJpegGroup2Bmp() { delete decompressor; }

void CJpegGroup2Bmp::defTyp() { setTyp("CJpegGroup2Bmp"); }

MObject* CJpegGroup2Bmp::retMemCopyOfMyself() const { return new CJpegGroup2Bmp(*this); }

void CJpegGroup2Bmp::clear() {
    BitmapFile::clear();
    // Sets the pointer to null without freeing, so this is for constructors, before the structure
    // is allocated.
    decompressor = nullptr;
}

int CJpegGroup2Bmp::getData() {
    if (!decompressor) return 0;
    std::FILE* f = win32::fopen_for_reading(fileName.getS());
    if (!f) return 0;
    // The old picture goes only once the file is open; if opening fails it stays in memory.
    freePicture();
    JpegTarget t{this, &jpegMake, &jpegRow, &jpegDrop, shrinkWidth, shrinkHeight};
    int ok = decode_eighth(f, &t);
    if (ok < 0) {
        // decode_eighth has read the stream, and libjpeg has to start at its first byte.
        std::rewind(f);
        ok = decode_file(decompressor, f, &t);
    }
    // Stored on failure as well; 0 x 0 then means that no usable header was reached.
    sourceWidth = t.sourceWidth;
    sourceHeight = t.sourceHeight;
    std::fclose(f);
    return completePicture(ok);
}

int CJpegGroup2Bmp::RetStatus(const char* path, BITMAPINFOHEADER* info) {
    if (!path || !info) return 0;
    std::FILE* f = win32::fopen_for_reading(path);
    if (!f) return 0;
    // Uses a structure of its own, so no picture object is needed to ask for a file's size.
    auto* d = new jpeg_decompress_struct();
    int ok = read_header(d, f, info);
    delete d;
    std::fclose(f);
    return ok;
}

FileStatus CJpegGroup2Bmp::storeToDisk(const char* target) {
    if (!picturePresent || !target) return FS_WRITEFAILED;
    std::string text = codecs::path_extension(target);
    if (text != ".JPG" && text != ".jpg") return FS_WRITEFAILED;
    // The conversion starts from the file named by fileName, not from the pixels in memory.
    std::string source = fileName.getS();
    std::string quality = std::to_string(jpegCodec().quality);
    std::string args[5] = {"cjpeg", "-quality", quality, source, target};
    std::string sext = codecs::path_extension(source);
    if (sext != ".BMP" && sext != ".bmp" && sext != ".TMB" && sext != ".tmb" && sext != ".GIF" && sext != ".gif") {
        char msg[1200];
        std::snprintf(msg, sizeof msg, "<%s>\ncan't be converted to JPG.\nSource must be BMP or GIF.", source.c_str());
        MessageBox(nullptr, msg, "JPG-Conversion", MB_OK | MB_TASKMODAL | MB_ICONERROR);
        return FS_WRITEFAILED;
    }
    std::vector<char*> argv;
    // argv points into the strings of args, which must outlive the runner call. As with main, a
    // null pointer closes the list and is not counted in the 5.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    auto runner = jpegCodec().runner ? jpegCodec().runner : &RunCjpeg;
    return runner(5, argv.data()) ? FS_OK : FS_WRITEFAILED;
}
