// JPEG reader over libjpeg: baseline and progressive 8-bit; grey, YCbCr, RGB,
// CMYK and YCCK. libjpeg's warnings keep its recovered picture (a file cut
// inside a scan still gives the whole picture); its errors give none.
//
// No C++ object with a destructor lives in the function that calls setjmp:
// its state sits in a plain struct owned by the caller.
#include <cstring>
#include <new>

#include "decoders.h"
#include "jpeg_dc_read.h"
#include "jpeg_error.h"

#include <jerror.h>

namespace nview {

namespace {

constexpr int kRowBatch = 16;  // scanlines asked of libjpeg per call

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
    std::uint8_t* rows;        // kRowBatch rows as libjpeg writes them, when they need converting or cutting
    Picture* out;
    JpegReduction reduce;      // null: full size
    unsigned divisor;          // already asked of `reduce`, or 0
};

// The divisor `reduce` answers for a picture of w x h: 2, 4 or 8 while the
// reduced picture keeps at least one pixel each way, else 1.
unsigned divisor_for(JpegReduction reduce, unsigned w, unsigned h) {
    if (!reduce) return 1;
    const int d = reduce(static_cast<int>(w), static_cast<int>(h));
    if (d != 2 && d != 4 && d != 8) return 1;
    const auto u = static_cast<unsigned>(d);
    return w / u > 0 && h / u > 0 ? u : 1;
}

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
    if (!jpeg_blocks_plausible(cinfo->image_width, cinfo->image_height, size)) return false;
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
    // A reduced picture is w / d x h / d. The DCT scaling's partial last
    // column, which stands for fewer than d pixels, is left out; of the rows
    // the partial last one goes, or the first when the partial one holds
    // more than half a block: the rows then lie nearer the bottom edge,
    // which halving a bottom-up picture keeps.
    const unsigned d = st.divisor ? st.divisor : divisor_for(st.reduce, cinfo->image_width, cinfo->image_height);
    cinfo->scale_num = 1;
    cinfo->scale_denom = d;
    jpeg_start_decompress(cinfo);
    const unsigned ow = cinfo->output_width;
    const unsigned w = d > 1 ? cinfo->image_width / d : ow, h = d > 1 ? cinfo->image_height / d : cinfo->output_height;
    const unsigned skip = d > 1 && 2 * (cinfo->image_height % d) > d ? 1 : 0;
    const int comps = st.cmyk ? 4 : 3;
    if (cinfo->output_components != comps || w > ow || h + skip > cinfo->output_height) return false;
    if (!allocate_picture(*st.out, w, h)) return false;
    const bool direct = !st.cmyk && ow == w;
    if (!direct || skip) {
        st.rows = new (std::nothrow) std::uint8_t[static_cast<std::size_t>(ow) * comps * kRowBatch];
        if (!st.rows) return false;
    }
    if (skip) {
        JSAMPROW first = st.rows;
        if (jpeg_read_scanlines(cinfo, &first, 1) != 1) return false;
    }
    Picture& p = *st.out;
    JSAMPROW rows[kRowBatch];
    while (cinfo->output_scanline < h + skip) {
        const unsigned first = cinfo->output_scanline - skip;
        const unsigned n = (h - first) < kRowBatch ? h - first : kRowBatch;
        for (unsigned i = 0; i < n; ++i)
            rows[i] = direct ? p.row_from_top(first + i) : st.rows + static_cast<std::size_t>(i) * ow * comps;
        const unsigned got = jpeg_read_scanlines(cinfo, rows, n);
        if (got == 0) return false;  // a suspending source never happens with memory input
        if (!direct)
            for (unsigned i = 0; i < got; ++i) {
                if (st.cmyk) cmyk_row_to_bgr(rows[i], p.row_from_top(first + i), w, st.inverted);
                else std::memcpy(p.row_from_top(first + i), rows[i], static_cast<std::size_t>(w) * 3);
            }
    }
    // A partial last row left out is not read.
    if (cinfo->output_scanline < cinfo->output_height) jpeg_abort_decompress(cinfo);
    else jpeg_finish_decompress(cinfo);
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

bool decode_jpeg_eighth(JpegDcReader& reader, Picture& out) {
    struct Target : EighthTarget {
        Picture& p;
        explicit Target(Picture& picture) : p(picture) {}
        bool allocate(unsigned w, unsigned h) override { return allocate_picture(p, w, h); }
        std::uint8_t* row(unsigned y) override { return p.row_from_top(static_cast<int>(y)); }
    } target(out);
    out = Picture{};
    if (picture_size_allowed(reader.width(), reader.height()) && reader.decode(target)) return true;
    out = Picture{};
    return false;
}

bool decode_jpeg(const std::uint8_t* data, std::size_t size, Picture& out, JpegReduction reduce) {
    out = Picture{};
    // An eighth comes from the DC coefficients alone where that reader
    // takes the stream and finds it clean.
    unsigned divisor = 0;
    if (reduce) {
        JpegDcReader dc;
        if (dc.read_header(data, size)) {
            divisor = divisor_for(reduce, dc.width(), dc.height());
            if (divisor == 8 && decode_jpeg_eighth(dc, out)) return true;
        }
    }
    DecodeState st;
    std::memset(static_cast<void*>(&st), 0, sizeof st);
    st.out = &out;
    st.reduce = reduce;
    st.divisor = divisor;
    const bool ok = decode_guarded(st, data, size);
    if (st.created) jpeg_destroy_decompress(&st.cinfo);
    delete[] st.rows;
    if (!ok) out = Picture{};
    return ok;
}

}  // namespace nview
