// The four input readers of the JPEG export front end: BMP, GIF, PPM/PGM and
// Targa. Every header value is checked before it sizes anything; pictures are
// capped like every other decoder's.
#include <cstdint>
#include <cstring>

#include <sys/stat.h>

#include "codecs/codec_limits.h"
#include "jpeg_frontend.h"

extern "C" {
#include <jerror.h>
}

namespace cjpeg_front {

// Turns picture files into rows of RGB or grey samples for libjpeg. choose_reader peeks at the
// first byte and creates a reader; its start parses the header, fills the image fields of cinfo
// and requests storage, and read_rows then delivers one row per call, top row first. Pictures
// stored in another row order are loaded whole into a virtual array on the first read_rows call,
// which must come after jpeg_start_compress has realized that array. Errors leave through fail(),
// which does not return, and memory comes from the image pool, so nothing is freed here.
const char* const kMessageTable[] = {
    nullptr,
    "Unsupported BMP colormap format",
    "Only 8- and 24-bit BMP files are supported",
    "Invalid BMP file: bad header length",
    "Invalid BMP file: biPlanes not equal to 1",
    "BMP output must be grayscale or RGB",
    "Sorry, compressed BMPs not yet supported",
    "Not a BMP file - does not start with BM",
    "%ux%u 24-bit BMP image",
    "%ux%u 8-bit colormapped BMP image",
    "%ux%u 24-bit OS2 BMP image",
    "%ux%u 8-bit colormapped OS2 BMP image",
    "GIF output got confused",
    "Bogus GIF codesize %d",
    "GIF output must be grayscale or RGB",
    "Too few images in GIF file",
    "Not a GIF file",
    "%ux%ux%d GIF image",
    "Warning: unexpected GIF version number '%c%c%c'",
    "Ignoring GIF extension block of type 0x%02x",
    "Caution: nonsquare pixels in input",
    "Corrupt data in GIF file",
    "Bogus char 0x%02x in GIF file, ignoring",
    "Premature end of GIF image",
    "Ran out of GIF bits",
    "PPM output must be grayscale or RGB",
    "Nonnumeric data in PPM file",
    "Not a PPM file",
    "%ux%u PGM image",
    "%ux%u text PGM image",
    "%ux%u PPM image",
    "%ux%u text PPM image",
    "Unsupported Targa colormap format",
    "Invalid or unsupported Targa file",
    "Targa output must be grayscale or RGB",
    "%ux%u RGB Targa image",
    "%ux%u grayscale Targa image",
    "%ux%u colormapped Targa image",
    "Color map file is invalid or of unsupported format",
    "Output file format cannot handle %d colormap entries",
    "ungetc failed",
    "Unrecognized input file format --- perhaps you need -targa",
    "Unsupported output file format",
    nullptr,
};

void fail(j_compress_ptr cinfo, int code) {
    // libjpeg subtracts first_addon_message to find the text, so the table must keep the order of
    // MsgCode: code 1007, kBmpNotBmp, is entry 7.
    cinfo->err->msg_code = code;
    (*cinfo->err->error_exit)(reinterpret_cast<j_common_ptr>(cinfo));
    for (;;) {
    }  // error_exit never returns
}

void fail1(j_compress_ptr cinfo, int code, int p1) {
    cinfo->err->msg_parm.i[0] = p1;
    fail(cinfo, code);
}

// Level -1 is a warning. The front end's handler does not come back from it; the returns after the
// calls in the GIF code give a defined result under a handler that does.
void warn(j_compress_ptr cinfo, int code) {
    cinfo->err->msg_code = code;
    (*cinfo->err->emit_message)(reinterpret_cast<j_common_ptr>(cinfo), -1);
}

// The front end's handler drops level 1 messages, so callers need not store the values that the
// trace texts ask for.
void trace(j_compress_ptr cinfo, int code) {
    cinfo->err->msg_code = code;
    (*cinfo->err->emit_message)(reinterpret_cast<j_common_ptr>(cinfo), 1);
}

int text_getc(std::FILE* f) {
    int c = std::getc(f);
    if (c == '#')
        do c = std::getc(f);
        while (c != '\n' && c != EOF);
    return c;
}

namespace {

template <class T>
T* alloc_reader(j_compress_ptr cinfo) {
    // The image pool ties the reader's life to the image. The zeroing is relied on: next_row,
    // loaded, sp, rle and out_of_blocks get no other starting value.
    void* p = (*cinfo->mem->alloc_small)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE, sizeof(T));
    std::memset(p, 0, sizeof(T));
    return static_cast<T*>(p);
}

int read_byte(j_compress_ptr cinfo, std::FILE* f) {
    int c = std::getc(f);
    if (c == EOF) fail(cinfo, JERR_INPUT_EOF);
    return c;
}

void read_bytes(j_compress_ptr cinfo, std::FILE* f, void* buf, std::size_t n) {
    if (std::fread(buf, 1, n, f) != n) fail(cinfo, JERR_INPUT_EOF);
}

void check_size(j_compress_ptr cinfo, std::uint64_t w, std::uint64_t h) {
    if (w == 0 || h == 0) return;  // libjpeg refuses an empty image itself
    if (!codecs::picture_fits(std::int64_t(w), std::int64_t(h)))
        fail1(cinfo, JERR_IMAGE_TOO_BIG, int(JPEG_MAX_DIMENSION));
}

// Bytes from the file position to the end (0 when unknown).
std::uint64_t bytes_left(std::FILE* f) {
    long pos = std::ftell(f);
    struct stat st;
    // Zero also stands for input without a known position or size, such as a pipe; the BMP reader
    // then refuses a picture that has pixels.
    if (pos < 0 || fstat(fileno(f), &st) != 0 || st.st_size < pos) return 0;
    return std::uint64_t(st.st_size - pos);
}

JSAMPARRAY alloc_rows(j_compress_ptr cinfo, JDIMENSION width, JDIMENSION rows) {
    return (*cinfo->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE, width ? width : 1, rows);
}

// 256 entries per channel, zero-filled, so every 8-bit index is defined.
JSAMPARRAY alloc_colormap(j_compress_ptr cinfo) {
    JSAMPARRAY map = alloc_rows(cinfo, 256, 3);
    for (int c = 0; c < 3; ++c) std::memset(map[c], 0, 256);
    return map;
}

// ---- BMP ------------------------------------------------------------------------

struct BmpReader {
    // Must stay the first member: the callbacks receive a Reader* and cast it back to the whole
    // struct. The same holds for the other readers.
    Reader pub;
    JSAMPARRAY colormap;
    jvirt_sarray_ptr image;
    JDIMENSION row_width;  // bytes per file row
    JDIMENSION next_row;   // rows delivered so far
    int bits;
    bool loaded;
};

unsigned le16(const JOCTET* p) { return unsigned(p[0]) | (unsigned(p[1]) << 8); }
// The bytes are joined as unsigned and converted at the end, so FF FF FF FF gives -1; callers cast
// back where the field is unsigned.
std::int32_t le32(const JOCTET* p) {
    return std::int32_t(std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
                        (std::uint32_t(p[3]) << 24));
}

// The first call loads the whole picture, since the row wanted first stands last in the file. With
// height 3, file rows 2, 1 and 0 are delivered in that order.
JDIMENSION bmp_rows(j_compress_ptr cinfo, Reader* r) {
    auto* s = reinterpret_cast<BmpReader*>(r);
    if (!s->loaded) {
        // File rows stand bottom to top: row k of the array is file row k.
        for (JDIMENSION row = 0; row < cinfo->image_height; ++row) {
            JSAMPARRAY line = (*cinfo->mem->access_virt_sarray)(reinterpret_cast<j_common_ptr>(cinfo), s->image,
                                                                 row, 1, TRUE);
            read_bytes(cinfo, r->file, line[0], s->row_width);
        }
        s->loaded = true;
    }
    JDIMENSION src = cinfo->image_height - 1 - s->next_row++;
    JSAMPARRAY line =
        (*cinfo->mem->access_virt_sarray)(reinterpret_cast<j_common_ptr>(cinfo), s->image, src, 1, FALSE);
    // The file stores blue, green, red and the output wants red first. Only image_width pixels are
    // taken, so the padding at the row end is left out.
    JSAMPROW in = line[0], out = r->rows[0];
    for (JDIMENSION x = 0; x < cinfo->image_width; ++x) {
        if (s->bits == 8) {
            int v = in[x];
            *out++ = s->colormap[0][v];
            *out++ = s->colormap[1][v];
            *out++ = s->colormap[2][v];
        } else {
            *out++ = in[3 * x + 2];
            *out++ = in[3 * x + 1];
            *out++ = in[3 * x];
        }
    }
    return 1;
}

void bmp_start(j_compress_ptr cinfo, Reader* r) {
    auto* s = reinterpret_cast<BmpReader*>(r);
    JOCTET fh[14], len[4], ih[64];
    read_bytes(cinfo, r->file, fh, 14);
    if (fh[0] != 'B' || fh[1] != 'M') fail(cinfo, kBmpNotBmp);
    std::int64_t offBits = std::uint32_t(le32(fh + 10));
    read_bytes(cinfo, r->file, len, 4);
    std::uint32_t headerSize = std::uint32_t(le32(len));
    // The largest size accepted is 64, so the headerSize - 4 bytes read next fit ih. Size 12 is
    // the OS/2 layout with 16-bit dimensions and three-byte map entries.
    if (headerSize < 12 || headerSize > 64 || (headerSize != 12 && headerSize != 40 && headerSize != 64))
        fail(cinfo, kBmpBadHeader);
    read_bytes(cinfo, r->file, ih, headerSize - 4);
    std::int64_t width, height;
    int planes, mapEntry;
    if (headerSize == 12) {
        width = le16(ih);
        height = le16(ih + 2);
        planes = int(le16(ih + 4));
        s->bits = int(le16(ih + 6));
        mapEntry = 3;
        if (s->bits == 8) trace(cinfo, kBmpTraceOs2_8);
        else if (s->bits == 24) trace(cinfo, kBmpTraceOs2);
        else fail(cinfo, kBmpBadDepth);
        if (planes != 1) fail(cinfo, kBmpBadPlanes);
    } else {
        // Read as signed, so that a negative height, which marks a picture stored top to bottom,
        // is seen and refused below.
        width = le32(ih);
        height = le32(ih + 4);
        planes = int(le16(ih + 8));
        s->bits = int(le16(ih + 10));
        std::uint32_t compression = std::uint32_t(le32(ih + 12));
        std::int32_t xppm = le32(ih + 20), yppm = le32(ih + 24);
        mapEntry = 4;
        if (s->bits == 8) trace(cinfo, kBmpTrace8);
        else if (s->bits == 24) trace(cinfo, kBmpTrace);
        else fail(cinfo, kBmpBadDepth);
        if (planes != 1) fail(cinfo, kBmpBadPlanes);
        if (compression != 0) fail(cinfo, kBmpCompressed);
        if (r->use_density && xppm > 0 && yppm > 0) {
            // The header counts pixels per metre and JPEG per centimetre, so 2835 becomes 28.
            // Results of 0 or beyond the 16-bit fields leave the density at its default.
            std::int64_t dx = xppm / 100, dy = yppm / 100;
            if (dx >= 1 && dx <= 65535 && dy >= 1 && dy <= 65535) {
                cinfo->X_density = UINT16(dx);
                cinfo->Y_density = UINT16(dy);
                cinfo->density_unit = 2;  // dots per centimetre
            }
        }
    }
    if (height < 0 || width < 0) fail(cinfo, kBmpBadHeader);
    check_size(cinfo, std::uint64_t(width), std::uint64_t(height));
    // Bytes between the headers and the pixels, needed because the file is read forwards without
    // seeking. With a 40-byte header, 256 four-byte map entries and pixels at 1078 this is 1078 -
    // 54 = 1024; the map takes all of it, so nothing is skipped. A negative rest means the pixels
    // would start inside the map or headers.
    std::int64_t pad = offBits - (14 + std::int64_t(headerSize));
    s->colormap = alloc_colormap(cinfo);
    if (s->bits == 8) {
        std::int64_t entries = 256;
        if (headerSize != 12) {
            // Zero stands for the full 256 entries; a larger count is refused because the colormap
            // has no room for it.
            std::uint32_t used = std::uint32_t(le32(ih + 28));
            entries = used == 0 ? 256 : std::int64_t(used);
        }
        if (entries > 256) fail(cinfo, kBmpBadCmap);
        for (std::int64_t i = 0; i < entries; ++i) {
            s->colormap[2][i] = JSAMPLE(read_byte(cinfo, r->file));
            s->colormap[1][i] = JSAMPLE(read_byte(cinfo, r->file));
            s->colormap[0][i] = JSAMPLE(read_byte(cinfo, r->file));
            if (mapEntry == 4) read_byte(cinfo, r->file);
        }
        pad -= entries * mapEntry;
    }
    if (pad < 0) fail(cinfo, kBmpBadHeader);
    while (pad-- > 0) read_byte(cinfo, r->file);

    std::uint64_t rowBytes = std::uint64_t(width) * (s->bits == 24 ? 3 : 1);
    // File rows are padded to a multiple of four bytes: 5 pixels at 24 bits take 15 bytes and fill
    // 16.
    rowBytes = (rowBytes + 3) & ~std::uint64_t(3);
    // The rows must be there before the whole-image array is asked for.
    if (bytes_left(r->file) < rowBytes * std::uint64_t(height)) fail(cinfo, JERR_INPUT_EOF);
    s->row_width = JDIMENSION(rowBytes);
    cinfo->image_width = JDIMENSION(width);
    cinfo->image_height = JDIMENSION(height);
    cinfo->in_color_space = JCS_RGB;
    cinfo->input_components = 3;
    cinfo->data_precision = 8;
    if (width == 0 || height == 0) return;  // jpeg_start_compress reports it
    // Sized in file bytes, padding included, because file rows are read in unchanged. This is only
    // a request; jpeg_start_compress provides the memory.
    s->image = (*cinfo->mem->request_virt_sarray)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE, FALSE,
                                                  s->row_width, JDIMENSION(height), 1);
    r->rows = alloc_rows(cinfo, JDIMENSION(width) * 3, 1);
    r->row_count = 1;
}

void no_finish(j_compress_ptr, Reader*) {}

// ---- GIF ------------------------------------------------------------------------

struct GifReader {
    Reader pub;
    JSAMPARRAY colormap;
    // data sub-blocks
    JOCTET block[260];
    int block_len;   // bytes in block (2 carried + new)
    int bit_pos, bit_end;
    bool out_of_blocks;
    // LZW
    int code_size, clear_code, end_code, width, limit, next, old, first;
    bool after_clear;
    // Entry k stands for the string of code prefix[k] followed by the pixel suffix[k], so strings
    // are walked from their last pixel to their first.
    UINT16 prefix[4096];
    UINT8 suffix[4096];
    // Holds the rest of a decoded string with its last pixel at the bottom, so popping gives the
    // pixels in order.
    UINT8 stack[4096];
    int sp;
    // image
    bool interlaced;
    jvirt_sarray_ptr image;
    JDIMENSION next_row;
    JDIMENSION pass2, pass3, pass4;
    bool loaded;
};

// The length byte is at most 255, and callers must have room for that after buf; 0 marks the end
// of the blocks.
int gif_block(j_compress_ptr cinfo, GifReader* s, JOCTET* buf) {
    int n = read_byte(cinfo, s->pub.file);
    if (n > 0) read_bytes(cinfo, s->pub.file, buf, std::size_t(n));
    return n;
}

void gif_skip_blocks(j_compress_ptr cinfo, GifReader* s) {
    JOCTET buf[256];
    while (gif_block(cinfo, s, buf) > 0) {
    }
}

int gif_code(j_compress_ptr cinfo, GifReader* s) {
    // This has to be a loop: a code takes up to 12 bits, and a block may hold a single byte.
    while (s->bit_pos + s->width > s->bit_end) {
        if (s->out_of_blocks) {
            warn(cinfo, kGifNoMoreData);
            return s->end_code;
        }
        // Keep the last two bytes: a code may straddle the blocks.
        s->block[0] = s->block[s->block_len - 2];
        s->block[1] = s->block[s->block_len - 1];
        int n = gif_block(cinfo, s, s->block + 2);
        if (n == 0) {
            s->out_of_blocks = true;
            warn(cinfo, kGifNoMoreData);
            return s->end_code;
        }
        // Fewer than 12 bits are left over, so two carried bytes suffice. They now stand at 0 and
        // 1, and the position moves back with them: with block_len 257, bit_pos 2050 becomes 2050
        // - 2040 = 10, which is bit 2 of byte 1 and the same bit as before.
        s->bit_pos = s->bit_pos - (s->block_len - 2) * 8;
        s->block_len = n + 2;
        s->bit_end = s->block_len * 8;
    }
    int code = 0;
    // GIF packs codes from the low bit up, so the first bit read is the lowest of the code.
    for (int i = 0; i < s->width; ++i, ++s->bit_pos)
        if (s->block[s->bit_pos >> 3] & (1 << (s->bit_pos & 7))) code |= 1 << i;
    return code;
}

// Needs clear_code to be set. Codes start one bit wider than the pixel values to make room for the
// clear and end codes: code_size 8 gives width 9, limit 512 and next 258.
void gif_reset(GifReader* s) {
    s->width = s->code_size + 1;
    s->limit = 1 << s->width;
    s->next = s->clear_code + 2;
    s->after_clear = true;
}

// Returns one pixel per call. A code stands for a string of pixels; walking the table pushes the
// string from its back onto the stack, the first pixel is returned at once, and later calls pop
// the rest.
int gif_pixel(j_compress_ptr cinfo, GifReader* s) {
    if (s->sp > 0) return s->stack[--s->sp];
    int code = gif_code(cinfo, s);
    if (code == s->clear_code) {
        gif_reset(s);
        do code = gif_code(cinfo, s);
        while (code == s->clear_code);
    }
    if (code == s->end_code) {
        // The end code before the image is complete.
        gif_skip_blocks(cinfo, s);
        warn(cinfo, kGifEarlyEnd);
        return 0;
    }
    if (s->after_clear) {
        if (code >= s->clear_code) {  // the first code after a clear must be a root
            warn(cinfo, kGifCorrupt);
            return 0;
        }
        s->after_clear = false;
        // No entry is added after a clear, as there is no previous string to extend yet.
        s->old = s->first = code;
        return code;
    }
    int in = code;
    // A code can name at most the entry about to be made, so one above next has no meaning.
    if (code > s->next) {
        warn(cinfo, kGifCorrupt);
        return 0;
    }
    // The code names the entry about to be made, which is the previous string plus its own first
    // pixel. If that string was A B, this code means A B A: the last A is pushed here and the walk
    // goes on with the old code.
    if (code == s->next) {
        s->stack[s->sp++] = UINT8(s->first);
        code = s->old;
    }
    while (code >= s->clear_code) {
        if (s->sp >= 4095 || code >= 4096) {
            warn(cinfo, kGifCorrupt);
            return 0;
        }
        s->stack[s->sp++] = s->suffix[code];
        code = s->prefix[code];
    }
    s->first = code;
    // The new entry is the previous string plus the first pixel of the current one. Once 4096
    // entries exist, the table stays fixed until a clear code.
    if (s->next < 4096) {
        s->prefix[s->next] = UINT16(s->old);
        s->suffix[s->next] = UINT8(s->first);
        ++s->next;
        // With code_size 2 codes start at 3 bits; filling entry 7 brings next to 8, the limit, and
        // codes have 4 bits from then on. They stop growing at 12 bits.
        if (s->next >= s->limit && s->width < 12) {
            ++s->width;
            s->limit <<= 1;
        }
    }
    s->old = in;
    return code;
}

void gif_put_row(j_compress_ptr cinfo, GifReader* s, JSAMPROW idx) {
    JSAMPROW out = s->pub.rows[0];
    for (JDIMENSION x = 0; x < cinfo->image_width; ++x) {
        int v = idx[x];
        *out++ = s->colormap[0][v];
        *out++ = s->colormap[1][v];
        *out++ = s->colormap[2][v];
    }
}

JDIMENSION gif_rows(j_compress_ptr cinfo, Reader* r) {
    auto* s = reinterpret_cast<GifReader*>(r);
    JSAMPLE* tmp = nullptr;
    if (!s->interlaced) {
        JSAMPROW out = r->rows[0];
        // Decode the indices into the output row from its end backwards is
        // not needed: indices go to the back third, then expand forwards.
        JSAMPROW idx = out + 2 * cinfo->image_width;
        for (JDIMENSION x = 0; x < cinfo->image_width; ++x) {
            int v = gif_pixel(cinfo, s);
            // Code sizes above 8 allow pixel values beyond the 256 colormap entries; those become
            // colour 0.
            idx[x] = JSAMPLE(v > 255 ? 0 : v);
        }
        // Expanding in place works because pixel x writes no further than its own index, which was
        // read first. With width 4 the indices stand at out[8] to out[11]; pixel 3 reads out[11]
        // and then writes out[9] to out[11].
        for (JDIMENSION x = 0; x < cinfo->image_width; ++x) {
            int v = idx[x];
            out[3 * x] = s->colormap[0][v];
            out[3 * x + 1] = s->colormap[1][v];
            out[3 * x + 2] = s->colormap[2][v];
        }
        return 1;
    }
    (void)tmp;
    if (!s->loaded) {
        for (JDIMENSION row = 0; row < cinfo->image_height; ++row) {
            JSAMPARRAY line = (*cinfo->mem->access_virt_sarray)(reinterpret_cast<j_common_ptr>(cinfo), s->image,
                                                                 row, 1, TRUE);
            for (JDIMENSION x = 0; x < cinfo->image_width; ++x) {
                int v = gif_pixel(cinfo, s);
                line[0][x] = JSAMPLE(v > 255 ? 0 : v);
            }
        }
        s->loaded = true;
    }
    // Maps a picture row to its place in the file: pass 1 holds rows 0, 8, 16, pass 2 rows 4, 12,
    // pass 3 rows 2, 6, 10 and pass 4 the odd rows. With height 10, pass3 is 3, so row 6 is file
    // row 3 + (6 >> 2) = 4.
    JDIMENSION r0 = s->next_row++, src;
    if ((r0 & 7) == 0) src = r0 >> 3;
    else if ((r0 & 7) == 4) src = s->pass2 + (r0 >> 3);
    else if ((r0 & 3) == 2) src = s->pass3 + (r0 >> 2);
    else src = s->pass4 + (r0 >> 1);
    JSAMPARRAY line =
        (*cinfo->mem->access_virt_sarray)(reinterpret_cast<j_common_ptr>(cinfo), s->image, src, 1, FALSE);
    gif_put_row(cinfo, s, line[0]);
    return 1;
}

// Replaces only the first n entries, so after a short local map the later global colours remain.
// The callers compute n as 2 to 256.
void gif_read_map(j_compress_ptr cinfo, GifReader* s, int n) {
    for (int i = 0; i < n; ++i) {
        s->colormap[0][i] = JSAMPLE(read_byte(cinfo, s->pub.file));
        s->colormap[1][i] = JSAMPLE(read_byte(cinfo, s->pub.file));
        s->colormap[2][i] = JSAMPLE(read_byte(cinfo, s->pub.file));
    }
}

void gif_start(j_compress_ptr cinfo, Reader* r) {
    auto* s = reinterpret_cast<GifReader*>(r);
    JOCTET hdr[10];
    if (std::fread(hdr, 1, 6, r->file) != 6 || hdr[0] != 'G' || hdr[1] != 'I' || hdr[2] != 'F')
        fail(cinfo, kGifNotGif);
    if (std::memcmp(hdr + 3, "87a", 3) != 0 && std::memcmp(hdr + 3, "89a", 3) != 0) trace(cinfo, kGifBadVersion);
    read_bytes(cinfo, r->file, hdr, 7);
    s->colormap = alloc_colormap(cinfo);
    if (hdr[6] != 0 && hdr[6] != 49) trace(cinfo, kGifNonSquare);
    if (hdr[4] & 0x80) gif_read_map(cinfo, s, 2 << (hdr[4] & 7));
    // Runs up to the first image descriptor; images after that one are not read.
    for (;;) {
        int c = read_byte(cinfo, r->file);
        if (c == ';') fail(cinfo, kGifImageNotFound);
        if (c == '!') {
            read_byte(cinfo, r->file);  // label
            trace(cinfo, kGifExtension);
            gif_skip_blocks(cinfo, s);
            continue;
        }
        if (c != ',') {
            cinfo->err->msg_parm.i[0] = c;
            warn(cinfo, kGifBogusChar);
            continue;
        }
        break;
    }
    JOCTET d[9];
    read_bytes(cinfo, r->file, d, 9);
    JDIMENSION w = le16(d + 4), h = le16(d + 6);
    s->interlaced = (d[8] & 0x40) != 0;
    if (d[8] & 0x80) gif_read_map(cinfo, s, 2 << (d[8] & 7));
    s->code_size = read_byte(cinfo, r->file);
    // The upper bound keeps the first code width, code_size + 1, within 12 bits and clear_code + 2
    // inside the 4096-entry tables.
    if (s->code_size < 2 || s->code_size > 11) fail1(cinfo, kGifCodeSize, s->code_size);
    check_size(cinfo, w, h);
    s->clear_code = 1 << s->code_size;
    s->end_code = s->clear_code + 1;
    for (int i = 0; i < s->clear_code && i < 4096; ++i) {
        s->prefix[i] = 0;
        s->suffix[i] = UINT8(i);
    }
    gif_reset(s);
    // Starts as two carried bytes with all bits used up, so the first gif_code call fetches a
    // block without a special case: bit_pos becomes 16 - (2 - 2) * 8 = 16, the first new byte.
    s->block_len = 2;
    s->bit_pos = s->bit_end = 16;
    s->block[0] = s->block[1] = 0;
    cinfo->image_width = w;
    cinfo->image_height = h;
    cinfo->in_color_space = JCS_RGB;
    cinfo->input_components = 3;
    cinfo->data_precision = 8;
    trace(cinfo, kGifTrace);
    // rows stays null for an empty picture; jpeg_start_compress refuses it before read_rows is
    // called.
    if (w == 0 || h == 0) return;
    if (s->interlaced) {
        s->image = (*cinfo->mem->request_virt_sarray)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE, FALSE, w,
                                                      h, 1);
        // Each value is the file row where a pass starts, the sum of the row counts before it.
        // With height 10 the passes hold 2, 1, 2 and 5 rows, so pass2 is 2, pass3 is 3 and pass4
        // is 5.
        s->pass2 = (h + 7) / 8;
        s->pass3 = s->pass2 + (h + 3) / 8;
        s->pass4 = s->pass3 + (h + 1) / 4;
    }
    r->rows = alloc_rows(cinfo, w * 3, 1);
    r->row_count = 1;
}

void gif_finish(j_compress_ptr, Reader*) {}

// ---- PPM / PGM ------------------------------------------------------------------

struct PpmReader {
    Reader pub;
    int format;
    unsigned maxval;
    JSAMPLE* rescale;  // maxval + 1 entries
};

// Also consumes the one character after the digits. The binary formats depend on this: once maxval
// is read, the next byte is pixel data.
unsigned ppm_int(j_compress_ptr cinfo, std::FILE* f) {
    int c;
    do {
        c = text_getc(f);
        if (c == EOF) fail(cinfo, JERR_INPUT_EOF);
    } while (c == ' ' || c == '\t' || c == '\n' || c == '\r');
    if (c < '0' || c > '9') fail(cinfo, kPpmNonNumeric);
    std::uint64_t v = unsigned(c - '0');
    while ((c = text_getc(f)) >= '0' && c <= '9') {
        v = v * 10 + unsigned(c - '0');
        // Held at the largest 32-bit value, so a long digit string cannot wrap round to a small,
        // plausible number.
        if (v > 0xFFFFFFFFu) v = 0xFFFFFFFFu;
    }
    return unsigned(v);
}

// Samples above maxval count as maxval, which also keeps the index inside rescale.
JSAMPLE ppm_scale(const PpmReader* s, unsigned v) { return s->rescale[v > s->maxval ? s->maxval : v]; }

JDIMENSION ppm_rows(j_compress_ptr cinfo, Reader* r) {
    auto* s = reinterpret_cast<PpmReader*>(r);
    const int comps = (s->format == '3' || s->format == '6') ? 3 : 1;
    const JDIMENSION n = cinfo->image_width * JDIMENSION(comps);
    JSAMPROW out = r->rows[0];
    if (s->format == '2' || s->format == '3') {
        for (JDIMENSION i = 0; i < n; ++i) out[i] = ppm_scale(s, ppm_int(cinfo, r->file));
    } else if (s->maxval >= 256) {
        for (JDIMENSION i = 0; i < n; ++i) {
            // The high byte comes first; the two declarators run in order, so hi is read before
            // lo.
            int hi = read_byte(cinfo, r->file), lo = read_byte(cinfo, r->file);
            out[i] = ppm_scale(s, unsigned(hi << 8 | lo));
        }
    } else {
        read_bytes(cinfo, r->file, out, n);
        if (s->maxval != 255)
            for (JDIMENSION i = 0; i < n; ++i) out[i] = ppm_scale(s, out[i]);
    }
    return 1;
}

void ppm_start(j_compress_ptr cinfo, Reader* r) {
    auto* s = reinterpret_cast<PpmReader*>(r);
    if (std::getc(r->file) != 'P') fail(cinfo, kPpmNotPpm);
    s->format = std::getc(r->file);
    unsigned w = ppm_int(cinfo, r->file), h = ppm_int(cinfo, r->file), maxval = ppm_int(cinfo, r->file);
    // A maxval of 0 would divide by zero in the table below, and 65535 is the most two bytes can
    // hold.
    if (w == 0 || h == 0 || maxval == 0 || maxval > 65535) fail(cinfo, kPpmNotPpm);
    int comps;
    switch (s->format) {
    case '2': trace(cinfo, kPgmTextTrace); comps = 1; break;
    case '3': trace(cinfo, kPpmTextTrace); comps = 3; break;
    case '5': trace(cinfo, kPgmTrace); comps = 1; break;
    case '6': trace(cinfo, kPpmTrace); comps = 3; break;
    default: fail(cinfo, kPpmNotPpm);
    }
    check_size(cinfo, w, h);
    s->maxval = maxval;
    s->rescale = static_cast<JSAMPLE*>(
        (*cinfo->mem->alloc_small)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE, std::size_t(maxval) + 1));
    // Adding half of maxval rounds to the nearest value: maxval 100 and v 50 give (12750 + 50) /
    // 100 = 128.
    for (unsigned v = 0; v <= maxval; ++v) s->rescale[v] = JSAMPLE((std::uint64_t(v) * 255 + maxval / 2) / maxval);
    cinfo->image_width = w;
    cinfo->image_height = h;
    cinfo->in_color_space = comps == 3 ? JCS_RGB : JCS_GRAYSCALE;
    cinfo->input_components = comps;
    cinfo->data_precision = 8;
    r->rows = alloc_rows(cinfo, w * JDIMENSION(comps), 1);
    r->row_count = 1;
}

// ---- Targa ----------------------------------------------------------------------

struct TgaReader {
    Reader pub;
    JSAMPARRAY colormap;
    int pixel_size;  // bytes per pixel
    int type;        // 1 mapped, 2 RGB, 3 grey
    bool rle;
    int dup_count, literal_count;
    JOCTET pixel[4];
    jvirt_sarray_ptr image;
    JDIMENSION next_row;
    bool bottom_up, loaded;
};

// Pixel bytes past the end of the file read as 255.
void tga_raw(TgaReader* s) {
    for (int i = 0; i < s->pixel_size; ++i) s->pixel[i] = JOCTET(std::getc(s->pub.file));
}

// Leaves the next pixel in s->pixel. The packet counts live in the reader, so a packet may run on
// across the end of a row.
void tga_next(TgaReader* s) {
    if (!s->rle) {
        tga_raw(s);
        return;
    }
    if (s->dup_count > 0) {
        --s->dup_count;
        return;
    }
    if (s->literal_count > 0) {
        --s->literal_count;
        tga_raw(s);
        return;
    }
    int c = JOCTET(std::getc(s->pub.file));
    // The low seven bits hold the count less one, since the first pixel is read right below: 0x83
    // means one read and three repeats, four pixels in all, and 0x02 means three separate pixels.
    if (c & 0x80) {
        s->dup_count = c & 0x7F;
        s->literal_count = 0;
    } else {
        s->literal_count = c & 0x7F;
    }
    tga_raw(s);
}

// Adding 15 rounds to the nearest value: 31 gives 255, and 16 gives 4095 / 31 = 132.
JSAMPLE c5to8(unsigned v) { return JSAMPLE((v * 255 + 15) / 31); }

void tga_row(j_compress_ptr cinfo, TgaReader* s, JSAMPROW out) {
    for (JDIMENSION x = 0; x < cinfo->image_width; ++x) {
        tga_next(s);
        const JOCTET* p = s->pixel;
        if (s->type == 3) {
            *out++ = p[0];
        } else if (s->type == 1) {
            *out++ = s->colormap[0][p[0]];
            *out++ = s->colormap[1][p[0]];
            *out++ = s->colormap[2][p[0]];
        } else if (s->pixel_size == 2) {
            // The low byte comes first. Red has bits 10 to 14, green 5 to 9 and blue 0 to 4; bit
            // 15 is ignored.
            unsigned w = unsigned(p[0]) | (unsigned(p[1]) << 8);
            *out++ = c5to8((w >> 10) & 31);
            *out++ = c5to8((w >> 5) & 31);
            *out++ = c5to8(w & 31);
        } else {
            *out++ = p[2];
            *out++ = p[1];
            *out++ = p[0];
        }
    }
}

JDIMENSION tga_rows(j_compress_ptr cinfo, Reader* r) {
    auto* s = reinterpret_cast<TgaReader*>(r);
    // Top-down files are decoded straight into the output row, without a whole-image array.
    // Bottom-up ones are loaded on the first call and delivered from the last file row.
    if (!s->bottom_up) {
        tga_row(cinfo, s, r->rows[0]);
        return 1;
    }
    if (!s->loaded) {
        for (JDIMENSION row = 0; row < cinfo->image_height; ++row) {
            JSAMPARRAY line = (*cinfo->mem->access_virt_sarray)(reinterpret_cast<j_common_ptr>(cinfo), s->image,
                                                                 row, 1, TRUE);
            tga_row(cinfo, s, line[0]);
        }
        s->loaded = true;
    }
    JDIMENSION src = cinfo->image_height - 1 - s->next_row++;
    JSAMPARRAY line =
        (*cinfo->mem->access_virt_sarray)(reinterpret_cast<j_common_ptr>(cinfo), s->image, src, 1, FALSE);
    std::memcpy(r->rows[0], line[0], std::size_t(cinfo->image_width) * std::size_t(cinfo->input_components));
    return 1;
}

void tga_start(j_compress_ptr cinfo, Reader* r) {
    auto* s = reinterpret_cast<TgaReader*>(r);
    JOCTET h[18];
    read_bytes(cinfo, r->file, h, 18);
    int idLen = h[0], mapType = h[1], type = h[2];
    unsigned mapFirst = le16(h + 3), mapLen = le16(h + 5);
    int mapEntry = h[7];
    JDIMENSION w = le16(h + 12), ht = le16(h + 14);
    int bits = h[16], flags = h[17];
    if (bits == 15) bits = 16;
    if (mapType > 1 || (bits != 8 && bits != 16 && bits != 24 && bits != 32) || (flags & 0xC0))
        fail(cinfo, kTgaBadParms);
    // Types 9 to 11 are the run-length coded forms of types 1 to 3.
    if (type > 8) {
        s->rle = true;
        type -= 8;
    }
    s->pixel_size = bits / 8;
    switch (type) {
    case 1:
        if (bits != 8 || mapType != 1) fail(cinfo, kTgaBadParms);
        trace(cinfo, kTgaTraceMapped);
        break;
    case 2:
        if (bits == 8) fail(cinfo, kTgaBadParms);
        trace(cinfo, kTgaTraceRgb);
        break;
    case 3:
        if (bits != 8) fail(cinfo, kTgaBadParms);
        trace(cinfo, kTgaTraceGrey);
        break;
    default: fail(cinfo, kTgaBadParms);
    }
    s->type = type;
    check_size(cinfo, w, ht);
    // The identification text stands between the header and the colour map and has to be skipped
    // to reach either map or pixels.
    for (int i = 0; i < idLen; ++i) read_byte(cinfo, r->file);
    s->colormap = alloc_colormap(cinfo);
    if (mapLen > 0) {
        if (mapLen > 256 || mapFirst != 0 || mapEntry != 24) fail(cinfo, kTgaBadCmap);
        for (unsigned i = 0; i < mapLen; ++i) {
            s->colormap[2][i] = JSAMPLE(read_byte(cinfo, r->file));
            s->colormap[1][i] = JSAMPLE(read_byte(cinfo, r->file));
            s->colormap[0][i] = JSAMPLE(read_byte(cinfo, r->file));
        }
    } else if (mapType == 1) {
        fail(cinfo, kTgaBadParms);
    }
    int comps = type == 3 ? 1 : 3;
    cinfo->image_width = w;
    cinfo->image_height = ht;
    cinfo->in_color_space = comps == 3 ? JCS_RGB : JCS_GRAYSCALE;
    cinfo->input_components = comps;
    cinfo->data_precision = 8;
    // With bit 0x20 clear, the first row in the file is the lowest of the picture.
    s->bottom_up = (flags & 0x20) == 0;
    if (w == 0 || ht == 0) return;
    if (s->bottom_up)
        s->image = (*cinfo->mem->request_virt_sarray)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE, FALSE,
                                                      w * JDIMENSION(comps), ht, 1);
    r->rows = alloc_rows(cinfo, w * JDIMENSION(comps), 1);
    r->row_count = 1;
}

}  // namespace

Reader* new_bmp_reader(j_compress_ptr cinfo) {
    auto* s = alloc_reader<BmpReader>(cinfo);
    s->pub.start = bmp_start;
    s->pub.read_rows = bmp_rows;
    s->pub.finish = no_finish;
    return &s->pub;
}

Reader* new_gif_reader(j_compress_ptr cinfo) {
    auto* s = alloc_reader<GifReader>(cinfo);
    s->pub.start = gif_start;
    s->pub.read_rows = gif_rows;
    s->pub.finish = gif_finish;
    return &s->pub;
}

Reader* new_ppm_reader(j_compress_ptr cinfo) {
    auto* s = alloc_reader<PpmReader>(cinfo);
    s->pub.start = ppm_start;
    s->pub.read_rows = ppm_rows;
    s->pub.finish = no_finish;
    return &s->pub;
}

Reader* new_targa_reader(j_compress_ptr cinfo) {
    auto* s = alloc_reader<TgaReader>(cinfo);
    s->pub.start = tga_start;
    s->pub.read_rows = tga_rows;
    s->pub.finish = no_finish;
    return &s->pub;
}

Reader* choose_reader(j_compress_ptr cinfo, std::FILE* file, bool targa) {
    if (targa) return new_targa_reader(cinfo);
    int c = std::getc(file);
    if (c == EOF) fail(cinfo, JERR_INPUT_EMPTY);
    // The reader's start expects the file at its first byte, so the one peeked at goes back.
    if (std::ungetc(c, file) == EOF) fail(cinfo, kUngetcFailed);
    switch (c) {
    case 'B': return new_bmp_reader(cinfo);
    case 'G': return new_gif_reader(cinfo);
    case 'P': return new_ppm_reader(cinfo);
    // Targa has no signature. Its first byte is the length of the identification text, so only
    // files without such a text are recognized here; the others need -targa.
    case 0x00: return new_targa_reader(cinfo);
    default: fail(cinfo, kUnknownFormat);
    }
}

}  // namespace cjpeg_front
