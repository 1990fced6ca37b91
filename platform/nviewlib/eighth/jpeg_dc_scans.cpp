// No C++ object with a destructor lives in the function that calls setjmp:
// its state sits in a plain struct owned by the caller.
#include "jpeg_dc_scans.h"

#include <cstring>
#include <new>

#include "jpeg_error.h"

namespace nview {

namespace {

// Scans read at most before the DC is in; encoders send it first.
constexpr int kMaxScans = 64;

struct ScanState {
    jpeg_decompress_struct cinfo;
    JpegErrorManager err;
    bool created;
    std::uint8_t* row;  // one row as libjpeg writes it
};

// Every component has its DC coefficients, at whatever precision its first
// DC scan gave them.
bool dc_in(j_decompress_ptr cinfo) {
    for (int c = 0; c < cinfo->num_components; ++c)
        if (cinfo->coef_bits[c][0] < 0) return false;
    return true;
}

bool run(ScanState& st, const std::uint8_t* data, std::size_t size, EighthTarget& out) {
    j_decompress_ptr cinfo = &st.cinfo;
    jpeg_mem_src(cinfo, data, static_cast<unsigned long>(size));
    if (jpeg_read_header(cinfo, TRUE) != JPEG_HEADER_OK) return false;
    if (!cinfo->progressive_mode || cinfo->data_precision != 8) return false;
    if (cinfo->num_components != 1 && cinfo->num_components != 3) return false;
    if (cinfo->jpeg_color_space != JCS_GRAYSCALE && cinfo->jpeg_color_space != JCS_YCbCr &&
        cinfo->jpeg_color_space != JCS_RGB)
        return false;
    const unsigned width = cinfo->image_width, height = cinfo->image_height;
    // Refused before libjpeg sizes its coefficient buffer by it.
    if (!jpeg_blocks_plausible(width, height, size)) return false;
    cinfo->out_color_space = JCS_EXT_BGR;
    cinfo->buffered_image = TRUE;
    cinfo->do_block_smoothing = FALSE;  // it guesses AC coefficients a 1 x 1 output never uses
    cinfo->scale_num = 1;
    cinfo->scale_denom = 8;
    jpeg_start_decompress(cinfo);
    for (int scans = 0;;) {
        const int got = jpeg_consume_input(cinfo);
        if (st.err.warnings) return false;
        if (got == JPEG_SUSPENDED) return false;
        if (got == JPEG_REACHED_EOI) break;
        if (got == JPEG_SCAN_COMPLETED && (dc_in(cinfo) || ++scans >= kMaxScans)) break;
    }
    if (!dc_in(cinfo)) return false;
    jpeg_start_output(cinfo, cinfo->input_scan_number);
    const unsigned w = width / 8, h = height / 8;
    const unsigned skip = 2 * (height % 8) > 8 ? 1 : 0;
    const unsigned ow = cinfo->output_width;
    if (cinfo->output_components != 3 || w == 0 || h == 0 || w > ow || h + skip > cinfo->output_height) return false;
    st.row = new (std::nothrow) std::uint8_t[static_cast<std::size_t>(ow) * 3];
    if (!st.row || !out.allocate(w, h)) return false;
    JSAMPROW rows[1] = {st.row};
    for (unsigned y = 0; y < h + skip; ++y) {
        if (jpeg_read_scanlines(cinfo, rows, 1) != 1 || st.err.warnings) return false;
        if (y >= skip) std::memcpy(out.row(y - skip), st.row, static_cast<std::size_t>(w) * 3);
    }
    return true;
}

bool guarded(ScanState& st, const std::uint8_t* data, std::size_t size, EighthTarget& out) {
    st.cinfo.err = init_jpeg_errors(st.err);
    if (setjmp(st.err.jump)) return false;
    jpeg_create_decompress(&st.cinfo);
    st.created = true;
    return run(st, data, size, out);
}

}  // namespace

bool decode_dc_scans(const std::uint8_t* data, std::size_t size, EighthTarget& out) {
    ScanState st;
    std::memset(static_cast<void*>(&st), 0, sizeof st);
    const bool ok = guarded(st, data, size, out);
    if (st.created) jpeg_destroy_decompress(&st.cinfo);
    delete[] st.row;
    return ok;
}

}  // namespace nview
