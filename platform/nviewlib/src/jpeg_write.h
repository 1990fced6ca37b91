// JPEG writer over libjpeg: its defaults (baseline, JFIF, YCbCr, 2 x 2
// chroma) with the quality scaled by jpeg_set_quality(q, TRUE).
#pragma once

#include <cstdio>

#include "picture.h"

namespace nview {

// Writes `p` to `f`; false when libjpeg or the stream fails. `quality` is
// clamped to 1..100.
bool write_jpeg(const Picture& p, int quality, std::FILE* f);

}  // namespace nview
