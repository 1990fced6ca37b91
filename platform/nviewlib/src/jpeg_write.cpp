/*
 * Compresses a bottom-up B, G, R picture to an open stream, feeding libjpeg the rows from the top
 * down. A libjpeg error jumps back into encode_guarded, which returns false, and write_jpeg then
 * destroys the compressor on either path.
 */
#include "jpeg_write.h"

#include <cstring>

#include "jpeg_error.h"

namespace nview {

namespace {

constexpr int kRowBatch = 16;

// Owned by write_jpeg, so it outlives a jump out of run_encode.
struct EncodeState {
    jpeg_compress_struct cinfo;
    JpegErrorManager err;
    bool created;
};

void run_encode(EncodeState& st, const Picture& p, int quality, std::FILE* f) {
    j_compress_ptr cinfo = &st.cinfo;
    jpeg_stdio_dest(cinfo, f);
    cinfo->image_width = static_cast<JDIMENSION>(p.width);
    cinfo->image_height = static_cast<JDIMENSION>(p.height);
    cinfo->input_components = 3;
    cinfo->in_color_space = JCS_EXT_BGR;  // the picture's own byte order
    // Must follow the input colour space, from which it picks the JPEG's own, and precede the
    // quality, which it resets.
    jpeg_set_defaults(cinfo);
    jpeg_set_quality(cinfo, quality, TRUE);
    jpeg_start_compress(cinfo, TRUE);
    JSAMPROW rows[kRowBatch];
    const unsigned h = cinfo->image_height;
    while (cinfo->next_scanline < h) {
        const unsigned first = cinfo->next_scanline;
        // 100 rows go as six batches of 16 and one of 4.
        const unsigned n = (h - first) < kRowBatch ? h - first : kRowBatch;
        // libjpeg only reads the rows it is given.
        for (unsigned i = 0; i < n; ++i) rows[i] = const_cast<JSAMPROW>(p.row_from_top(static_cast<int>(first + i)));
        jpeg_write_scanlines(cinfo, rows, n);
    }
    jpeg_finish_compress(cinfo);
}

bool encode_guarded(EncodeState& st, const Picture& p, int quality, std::FILE* f) {
    st.cinfo.err = init_jpeg_errors(st.err);
    if (setjmp(st.err.jump)) return false;
    jpeg_create_compress(&st.cinfo);
    // Stays false if creation itself fails, so write_jpeg skips the destroy.
    st.created = true;
    run_encode(st, p, quality, f);
    return true;
}

}  // namespace

bool write_jpeg(const Picture& p, int quality, std::FILE* f) {
    if (p.empty() || p.width <= 0 || p.height <= 0 || !f) return false;
    quality = quality < 1 ? 1 : quality > 100 ? 100 : quality;
    EncodeState st;
    std::memset(static_cast<void*>(&st), 0, sizeof st);
    const bool ok = encode_guarded(st, p, quality, f);
    if (st.created) jpeg_destroy_compress(&st.cinfo);
    return ok;
}

}  // namespace nview
