// BMP, DIB and RLE files through the layer's one BMP reader.
#include "decoders.h"
#include "win32/dib.h"

namespace nview {

bool decode_bmp(const std::uint8_t* data, std::size_t size, Picture& out) {
    out = Picture{};
    win32::DibImage dib;
    if (win32::read_bmp_file(data, size, &dib) != win32::DibStatus::ok || dib.empty()) return false;
    if (!allocate_picture(out, dib.width(), dib.height())) return false;
    // Both are bottom-up: row r of the DIB is row r of the picture.
    for (int r = 0; r < out.height; ++r) win32::dib_row_to_bgr24(dib, r, out.bits.get() + static_cast<std::size_t>(r) * out.stride);
    return true;
}

}  // namespace nview
