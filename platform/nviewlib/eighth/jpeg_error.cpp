/*
 * Swaps libjpeg's default handlers for ones that reach their state through cinfo->err.
 */
#include "jpeg_error.h"

namespace nview {

namespace {

void error_exit(j_common_ptr cinfo) {
    // Valid only while pub stays the first member of JpegErrorManager.
    auto* m = reinterpret_cast<JpegErrorManager*>(cinfo->err);
    std::longjmp(m->jump, 1);
}

void emit_message(j_common_ptr cinfo, int level) {
    // Level -1 marks corrupt data; trace levels from 0 up are dropped.
    if (level < 0) ++reinterpret_cast<JpegErrorManager*>(cinfo->err)->warnings;
}

void output_message(j_common_ptr) {}

}  // namespace

jpeg_error_mgr* init_jpeg_errors(JpegErrorManager& m) {
    jpeg_std_error(&m.pub);
    m.pub.error_exit = error_exit;
    m.pub.emit_message = emit_message;
    m.pub.output_message = output_message;
    m.warnings = 0;
    return &m.pub;
}

}  // namespace nview
