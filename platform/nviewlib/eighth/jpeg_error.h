// A libjpeg error manager that prints nothing and never exits: errors return
// to the caller's setjmp point, warnings are counted and otherwise ignored.
#pragma once

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

namespace nview {

struct JpegErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    long warnings;
};

// Sets up `m` and returns its public part for cinfo.err.
jpeg_error_mgr* init_jpeg_errors(JpegErrorManager& m);

}  // namespace nview
