// Checked access to packed DIBs for the toolkit and the colour reduction.
#pragma once

#include <cstdint>
#include <cstring>

#include <windows.h>

namespace dibint {

// A locked packed DIB with its header copied out and its parts checked
// against the block's size. ok() is false for anything the toolkit refuses.
class DibView {
public:
    explicit DibView(HGLOBAL h) : handle(h) {
        if (!h) return;
        size = GlobalSize(h);
        base = static_cast<BYTE*>(GlobalLock(h));
        if (!base || size < sizeof(BITMAPINFOHEADER)) return;
        std::memcpy(&hdr, base, sizeof hdr);
        if (hdr.biSize != 40) return;
        ncolors = hdr.biClrUsed ? static_cast<std::uint64_t>(hdr.biClrUsed)
                                : (hdr.biBitCount <= 8 ? (std::uint64_t{1} << hdr.biBitCount) : 0);
        if (hdr.biClrUsed > 256) return;
        std::uint64_t tableEnd = 40 + 4 * ncolors;
        if (tableEnd > size) return;
        table = reinterpret_cast<RGBQUAD*>(base + 40);
        bits = base + tableEnd;
        bitsAvail = size - tableEnd;
        if (hdr.biWidth <= 0 || hdr.biHeight <= 0) return;
        stride = dib_stride(hdr.biWidth, hdr.biBitCount);
        headerOk = true;
    }
    ~DibView() {
        if (base) GlobalUnlock(handle);
    }
    DibView(const DibView&) = delete;
    DibView& operator=(const DibView&) = delete;

    // Header readable and an uncompressed picture of one of `depths` whose
    // rows all lie in the block.
    bool uncompressed() const {
        return headerOk && hdr.biCompression == BI_RGB &&
               stride * static_cast<std::uint64_t>(hdr.biHeight) <= bitsAvail;
    }
    bool depthIs(int a, int b = -1, int c = -1, int d = -1) const {
        int bc = hdr.biBitCount;
        return bc == a || bc == b || bc == c || bc == d;
    }
    // Header, masks and table as the layer's DIB calls read them lie in the block.
    bool gdiInfoFits() const {
        std::uint64_t masks = (hdr.biCompression == BI_BITFIELDS) ? 12 : 0;
        return headerOk && 40 + masks + 4 * ncolors <= size;
    }
    int W() const { return hdr.biWidth; }
    int H() const { return hdr.biHeight; }
    BYTE* row(std::int64_t y) const { return bits + stride * static_cast<std::uint64_t>(y); }

    HGLOBAL handle;
    BYTE* base = nullptr;
    std::uint64_t size = 0;
    BITMAPINFOHEADER hdr{};
    std::uint64_t ncolors = 0;
    RGBQUAD* table = nullptr;
    BYTE* bits = nullptr;
    std::uint64_t bitsAvail = 0;
    std::uint64_t stride = 0;
    bool headerOk = false;
};

inline unsigned getIndex(const BYTE* row, std::int64_t x, int bits) {
    if (bits == 1) return (row[x >> 3] >> (7 - (x & 7))) & 1u;
    if (bits == 4) return (x & 1) ? (row[x >> 1] & 0x0F) : (row[x >> 1] >> 4);
    return row[x];
}

inline void putIndex(BYTE* row, std::int64_t x, int bits, unsigned v) {
    if (bits == 1) {
        BYTE m = static_cast<BYTE>(0x80u >> (x & 7));
        if (v & 1) row[x >> 3] |= m;
        else row[x >> 3] &= static_cast<BYTE>(~m);
    } else if (bits == 4) {
        if (x & 1) row[x >> 1] = static_cast<BYTE>((row[x >> 1] & 0xF0) | (v & 0x0F));
        else row[x >> 1] = static_cast<BYTE>((row[x >> 1] & 0x0F) | ((v & 0x0F) << 4));
    } else {
        row[x] = static_cast<BYTE>(v);
    }
}

inline void copyPixel(const BYTE* src, std::int64_t sx, BYTE* dst, std::int64_t dx, int bits) {
    if (bits == 24) std::memcpy(dst + 3 * dx, src + 3 * sx, 3);
    else putIndex(dst, dx, bits, getIndex(src, sx, bits));
}

// A new zeroed packed DIB: 40-byte header, `colours` entries, rows of w x h,
// then `spare` zero bytes. Null when the size is over the cap or memory is
// short. Locked base in *out.
HGLOBAL newDib(int w, int h, int bits, int colours, BYTE** out, std::uint64_t spare = 0);

// second(first(dib)) with the intermediate DIB freed; null when a step fails.
HGLOBAL chain(HGLOBAL dib, HGLOBAL (*first)(HGLOBAL), HGLOBAL (*second)(HGLOBAL));

}  // namespace dibint
