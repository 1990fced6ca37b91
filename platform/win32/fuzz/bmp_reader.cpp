// Fuzz target for the BMP / packed-DIB reader and the GDI calls that decode
// caller DIBs (StretchDIBitsN, SetDIBitsN).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "win32/dib.h"
#include "win32/gdi.h"

namespace {

// Pictures above this many pixels are checked but not decoded, to keep runs fast.
constexpr std::uint64_t kFuzzPixels = 1u << 20;

bool small_enough(const std::uint8_t* info, std::size_t size) {
    win32::DibImage h;
    std::size_t consumed = 0;
    if (win32::read_dib_header(info, size, &h, &consumed) != win32::DibStatus::ok) return false;
    return std::uint64_t(h.width()) * std::uint64_t(h.height()) <= kFuzzPixels;
}

void exercise(const win32::DibImage& d) {
    std::vector<BYTE> bgr;
    win32::dib_to_bgr24(d, &bgr);
    std::vector<BYTE> file = win32::encode_bmp(d);
    win32::DibImage again;
    if (!file.empty() && win32::read_bmp_file(file.data(), file.size(), &again) != win32::DibStatus::ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    win32::DibImage d;
    if (size >= 14 && data[0] == 'B' && data[1] == 'M') {
        if (small_enough(data + 14, size - 14) && win32::read_bmp_file(data, size, &d) == win32::DibStatus::ok)
            exercise(d);
        return 0;
    }
    if (!small_enough(data, size)) return 0;
    if (win32::read_packed_dib(data, size, &d) == win32::DibStatus::ok) exercise(d);

    // The GDI path: header and table at the front, rows after, all byte-counted.
    std::size_t consumed = 0;
    win32::DibImage h;
    if (win32::read_dib_header(data, size, &h, &consumed) != win32::DibStatus::ok || consumed < 40) return 0;
    // The classic BITMAPINFO layout needs 4-byte alignment and at least 40 bytes.
    std::vector<std::uint32_t> info((consumed + 3) / 4 + 256, 0);
    std::memcpy(info.data(), data, consumed);
    const auto* bmi = reinterpret_cast<const BITMAPINFO*>(info.data());
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bm = CreateCompatibleBitmap(dc, 16, 16);
    HGDIOBJ old = SelectObject(dc, bm);
    const std::uint8_t* bits = data + consumed;
    const std::size_t bits_size = size - consumed;
    StretchDIBitsN(dc, 0, 0, 16, 16, 0, 0, h.width(), h.height(), bits, bits_size, bmi, DIB_RGB_COLORS, SRCCOPY);
    SetDIBitsN(dc, bm, 0, UINT(h.height()), bits, bits_size, bmi, DIB_RGB_COLORS);
    SelectObject(dc, old);
    DeleteObject(bm);
    DeleteDC(dc);
    return 0;
}
