// JPEG reader over libjpeg: baseline and progressive 8-bit; grey, YCbCr, RGB,
// CMYK and YCCK. libjpeg's warnings keep its recovered picture (a file cut
// inside a scan still gives the whole picture); its errors give none.
//
// No C++ object with a destructor lives in the function that calls setjmp:
// its state sits in a plain struct owned by the caller.
#include <cstring>
#include <new>

#include "decoders.h"
#include "jpeg_error.h"

#include <jerror.h>

namespace nview {

namespace {

constexpr int kRowBatch = 16;  // scanlines asked of libjpeg per call

// A complete stream spends at least one bit on every 8 x 8 block of its
// first scan. Files this much shorter are not cut pictures but headers that
// claim a size their data cannot have.
constexpr std::uint64_t kBlocksPerByte = 512;

// Progressive files of many thousand tiny scans take minutes to decode;
// real encoders write at most a few dozen.
constexpr int kMaxScans = 1000;

struct DecodeState {
    jpeg_decompress_struct cinfo;
    JpegErrorManager err;
    jpeg_progress_mgr progress;
    bool created;
    bool cmyk;
    bool inverted;             // Adobe APP14: CMYK stored inverted
    std::uint8_t* cmyk_rows;   // kRowBatch rows of C, M, Y, K when converting
    Picture* out;
};

// C, M, Y, K to B, G, R without a profile. Adobe files store the inks
// inverted (255 = no ink), which libjpeg passes through as read.
void cmyk_row_to_bgr(const std::uint8_t* s, std::uint8_t* d, unsigned width, bool inverted) {
    for (unsigned x = 0; x < width; ++x, s += 4, d += 3) {
        unsigned c = s[0], m = s[1], y = s[2], k = s[3];
        if (!inverted) {
            c = 255 - c;
            m = 255 - m;
            y = 255 - y;
            k = 255 - k;
        }
        d[0] = static_cast<std::uint8_t>((y * k + 127) / 255);
        d[1] = static_cast<std::uint8_t>((m * k + 127) / 255);
        d[2] = static_cast<std::uint8_t>((c * k + 127) / 255);
    }
}

void limit_scans(j_common_ptr cinfo) {
    auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
    if (d->input_scan_number > kMaxScans) {
        cinfo->err->msg_code = JERR_TOO_LITTLE_DATA;  // any code: the error exit only jumps back
        cinfo->err->error_exit(cinfo);
    }
}

// Everything between setjmp and the last libjpeg call. Returns false for a
// stream that is not to be decoded; libjpeg errors leave by longjmp.
bool run_decode(DecodeState& st, const std::uint8_t* data, std::size_t size) {
    j_decompress_ptr cinfo = &st.cinfo;
    jpeg_mem_src(cinfo, data, static_cast<unsigned long>(size));
    st.progress.progress_monitor = limit_scans;
    cinfo->progress = &st.progress;
    jpeg_read_header(cinfo, TRUE);
    if (cinfo->data_precision != 8) return false;
    if (!picture_size_allowed(cinfo->image_width, cinfo->image_height)) return false;
    const std::uint64_t blocks = ((std::uint64_t{cinfo->image_width} + 7) / 8) * ((cinfo->image_height + 7) / 8);
    if (blocks > static_cast<std::uint64_t>(size) * kBlocksPerByte) return false;
    switch (cinfo->jpeg_color_space) {
    case JCS_GRAYSCALE:
    case JCS_YCbCr:
    case JCS_RGB:
        cinfo->out_color_space = JCS_EXT_BGR;
        break;
    case JCS_CMYK:
    case JCS_YCCK:
        cinfo->out_color_space = JCS_CMYK;
        st.cmyk = true;
        st.inverted = cinfo->saw_Adobe_marker;
        break;
    default:
        return false;
    }
    jpeg_start_decompress(cinfo);
    const unsigned w = cinfo->output_width, h = cinfo->output_height;
    if (cinfo->output_components != (st.cmyk ? 4 : 3)) return false;
    if (!allocate_picture(*st.out, w, h)) return false;
    if (st.cmyk) {
        st.cmyk_rows = new (std::nothrow) std::uint8_t[static_cast<std::size_t>(w) * 4 * kRowBatch];
        if (!st.cmyk_rows) return false;
    }
    Picture& p = *st.out;
    JSAMPROW rows[kRowBatch];
    while (cinfo->output_scanline < h) {
        const unsigned first = cinfo->output_scanline;
        const unsigned n = (h - first) < kRowBatch ? h - first : kRowBatch;
        for (unsigned i = 0; i < n; ++i)
            rows[i] = st.cmyk ? st.cmyk_rows + static_cast<std::size_t>(i) * w * 4 : p.row_from_top(first + i);
        const unsigned got = jpeg_read_scanlines(cinfo, rows, n);
        if (got == 0) return false;  // a suspending source never happens with memory input
        if (st.cmyk)
            for (unsigned i = 0; i < got; ++i) cmyk_row_to_bgr(rows[i], p.row_from_top(first + i), w, st.inverted);
    }
    jpeg_finish_decompress(cinfo);
    return true;
}

bool decode_guarded(DecodeState& st, const std::uint8_t* data, std::size_t size) {
    st.cinfo.err = init_jpeg_errors(st.err);
    if (setjmp(st.err.jump)) return false;
    jpeg_create_decompress(&st.cinfo);
    st.created = true;
    return run_decode(st, data, size);
}

}  // namespace

bool decode_jpeg(const std::uint8_t* data, std::size_t size, Picture& out) {
    out = Picture{};
    DecodeState st;
    std::memset(static_cast<void*>(&st), 0, sizeof st);
    st.out = &out;
    const bool ok = decode_guarded(st, data, size);
    if (st.created) jpeg_destroy_decompress(&st.cinfo);
    delete[] st.cmyk_rows;
    if (!ok) out = Picture{};
    return ok;
}

}  // namespace nview
