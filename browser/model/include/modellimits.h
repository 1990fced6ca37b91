// The pixel cap that every reader of the model checks before it allocates.
#pragma once

#include <cstdint>

#include <windows.h>

// The layer's cap (2^28 pixels, sides up to 65535) unless lowered (fuzz builds).
std::uint64_t modelPixelCap();
void setModelPixelCap(std::uint64_t pixels);  // 0 restores the layer's cap
bool modelPictureSizeOk(std::int64_t w, std::int64_t h);
