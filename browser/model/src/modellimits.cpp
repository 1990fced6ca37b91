/*
 * Keeps a process-wide pixel cap, adjustable up to kMaxPicturePixels with 0 restoring that
 * maximum, and checks picture sizes against it.
 */
#include "modellimits.h"

#include <atomic>

namespace {
std::atomic<std::uint64_t> g_cap{kMaxPicturePixels};
}

std::uint64_t modelPixelCap() { return g_cap.load(); }

void setModelPixelCap(std::uint64_t pixels) {
    g_cap.store(pixels == 0 || pixels > kMaxPicturePixels ? kMaxPicturePixels : pixels);
}

bool modelPictureSizeOk(std::int64_t w, std::int64_t h) {
    return picture_size_ok(w, h) && static_cast<std::uint64_t>(w) * static_cast<std::uint64_t>(h) <= modelPixelCap();
}
