// BMP, DIB and RLE files through the layer's one BMP reader.
#include <cstring>
#include <utility>

#include "decoders.h"
#include "win32/dib.h"

namespace nview {

bool adopt_plain_bmp(const MappedFile& file, Picture& out) {
    out = Picture{};
    win32::DibImage dib;
    const BYTE* rows = nullptr;
    bool topDown = false;
    if (!file.bytes || !win32::find_plain_bmp_rows(file.bytes.get(), file.size, &dib, &rows, &topDown) ||
        dib.bpp() != 24 || topDown || !picture_size_allowed(dib.width(), dib.height()))
        return false;
    read_ahead(file);
    // The copy would zero the padding after each row; rows whose padding
    // holds anything else are copied so that both give the same bits.
    const std::size_t stride = dib.stride(), used = static_cast<std::size_t>(dib.width()) * 3;
    for (int r = 0; stride > used && r < dib.height(); ++r)
        for (std::size_t i = used; i < stride; ++i)
            if (rows[static_cast<std::size_t>(r) * stride + i]) return false;
    out.width = dib.width();
    out.height = dib.height();
    out.stride = stride;
    out.bits = std::shared_ptr<std::uint8_t[]>(file.bytes, const_cast<std::uint8_t*>(rows));
    return true;
}

bool decode_bmp(const std::uint8_t* data, std::size_t size, Picture& out) {
    out = Picture{};
    win32::DibImage dib;
    // 24-bit rows as stored: straight from the file into the picture.
    const BYTE* rows = nullptr;
    bool topDown = false;
    if (win32::find_plain_bmp_rows(data, size, &dib, &rows, &topDown) && dib.bpp() == 24) {
        if (!allocate_picture(out, dib.width(), dib.height())) return false;
        const std::size_t stride = dib.stride(), used = static_cast<std::size_t>(out.width) * 3;
        for (int r = 0; r < out.height; ++r) {
            const int stored = topDown ? out.height - 1 - r : r;
            std::memcpy(out.data() + static_cast<std::size_t>(r) * out.stride, rows + static_cast<std::size_t>(stored) * stride,
                        used);
        }
        return true;
    }
    if (win32::read_bmp_file(data, size, &dib) != win32::DibStatus::ok || dib.empty()) return false;
    if (!allocate_picture(out, dib.width(), dib.height())) return false;
    // Both are bottom-up: row r of the DIB is row r of the picture.
    for (int r = 0; r < out.height; ++r)
        win32::dib_row_to_bgr24(dib, r, out.data() + static_cast<std::size_t>(r) * out.stride);
    return true;
}

}  // namespace nview
