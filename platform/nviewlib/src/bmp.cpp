// BMP, DIB and RLE files through the layer's one BMP reader.
#include <cstring>
#include <utility>

#include "decoders.h"
#include "win32/dib.h"

namespace nview {

bool decode_bmp(const std::uint8_t* data, std::size_t size, Picture& out) {
    out = Picture{};
    win32::DibImage dib;
    if (win32::read_bmp_file(data, size, &dib) != win32::DibStatus::ok || dib.empty()) return false;
    // 24-bit rows are already the picture's: bottom-up B, G, R padded to 4 bytes.
    if (dib.bpp() == 24 && dib.stride() == static_cast<std::size_t>(dib_stride(dib.width(), 24)) &&
        dib.bits.size() == dib.stride() * static_cast<std::size_t>(dib.height())) {
        const int w = dib.width(), h = dib.height();
        const std::size_t stride = dib.stride();
        if (!adopt_rows(out, w, h, stride, std::move(dib.bits))) return false;
        // The reader keeps the rows as stored: clear the padding.
        const std::size_t used = static_cast<std::size_t>(w) * 3;
        if (stride > used)
            for (int r = 0; r < h; ++r) std::memset(out.data() + static_cast<std::size_t>(r) * stride + used, 0, stride - used);
        return true;
    }
    if (!allocate_picture(out, dib.width(), dib.height())) return false;
    // Both are bottom-up: row r of the DIB is row r of the picture.
    for (int r = 0; r < out.height; ++r)
        win32::dib_row_to_bgr24(dib, r, out.data() + static_cast<std::size_t>(r) * out.stride);
    return true;
}

}  // namespace nview
