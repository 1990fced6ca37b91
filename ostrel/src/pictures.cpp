// Pictures and true colour: making, converting, copying and cutting out.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include <windows.h>

#include "ostrel/ostrel.h"
#include "ostrel_internal.h"
#include "owl/dib.h"
#include "win32/memory.h"
#include "win32/services.h"

namespace {

// Null and failed pictures count as "no", so callers need no checks of their own before they touch
// the rows.
bool is_24(const TDib* d) { return d && d->IsOK() && d->BitsPixel() == 24; }

// One channel of a bit-field pixel: shift the mask's bits down to the low
// end and widen (or narrow) them to 8 bits.
struct Channel {
    DWORD mask = 0;
    int shift = 0;  // right shift to the mask's lowest bit
    int widen = 0;  // left shift when the mask has fewer than 8 bits
    int narrow = 0; // right shift when it has more
    explicit Channel(DWORD m) : mask(m) {
        if (m == 0) return;
        // For mask 0x03E0 shift is 5 and five bits are counted, so widen is 3 and a full channel
        // reads 31 << 3 = 248, not 255: the low bits stay 0. The bits of the mask must be
        // adjacent, since they are only counted.
        shift = std::countr_zero(m);
        int bits = std::popcount(m);
        if (bits <= 8)
            widen = 8 - bits;
        else
            narrow = bits - 8;
    }
    BYTE operator()(DWORD v) const {
        // A channel without a mask reads as 0; its shift and widths were left at their defaults.
        if (mask == 0) return 0;
        DWORD c = (v & mask) >> shift;
        return static_cast<BYTE>(narrow ? c >> narrow : c << widen);
    }
};

void put_color(BYTE* out, const TColor& c) {
    out[0] = c.Blue();
    out[1] = c.Green();
    out[2] = c.Red();
}

// Converts the rows of an indexed picture (1, 2, 4 or 8 bits) through its table.
void convert_indexed(const TDib& src, TDib& dst) {
    const int w = src.Width(), h = src.Height(), bpp = src.BitsPixel();
    const int per_byte = 8 / bpp;
    const unsigned mask = (1u << bpp) - 1;
    TColor table[256];
    const int n = std::min(src.NumColors(), 1 << bpp);
    // All 256 entries are filled, so a pixel whose index lies beyond the picture's own table comes
    // out black instead of reading past the table.
    for (int i = 0; i < 256; ++i) table[i] = i < n ? src.GetColor(i) : TColor(0, 0, 0);
    for (int y = 0; y < h; ++y) {
        const BYTE* s = src.GetRow(y);
        BYTE* d = dst.GetRow(y);
        for (int x = 0; x < w; ++x) {
            // Most significant bits first within each byte.
            const BYTE byte = s[x / per_byte];
            // With 4 bits per pixel, x = 3 lies in byte 1 at pos 0, the low half; x = 2 lies in
            // the same byte at pos 1, the high half.
            const int pos = per_byte - 1 - x % per_byte;
            const unsigned index = (byte >> (pos * bpp)) & mask;
            put_color(d + 3 * x, table[index]);
        }
    }
}

void convert_bitfields(const TDib& src, TDib& dst, DWORD rmask, DWORD gmask, DWORD bmask) {
    const int w = src.Width(), h = src.Height(), bpp = src.BitsPixel();
    const Channel r(rmask), g(gmask), b(bmask);
    for (int y = 0; y < h; ++y) {
        const BYTE* s = src.GetRow(y);
        BYTE* d = dst.GetRow(y);
        for (int x = 0; x < w; ++x) {
            // The pixel is put together byte by byte, lowest byte first, so the row pointer needs
            // no alignment for 16-bit or 32-bit reads.
            DWORD v;
            if (bpp == 16)
                v = static_cast<DWORD>(s[2 * x] | (s[2 * x + 1] << 8));
            else
                v = static_cast<DWORD>(s[4 * x]) | (static_cast<DWORD>(s[4 * x + 1]) << 8) |
                    (static_cast<DWORD>(s[4 * x + 2]) << 16) | (static_cast<DWORD>(s[4 * x + 3]) << 24);
            d[3 * x] = b(v);
            d[3 * x + 1] = g(v);
            d[3 * x + 2] = r(v);
        }
    }
}

}  // namespace

TDib* ostrel_detail::new_dib_copy(const TDib* picture, int attempts) {
    if (!picture) return nullptr;
    return win32::try_alloc(
        [picture]() -> TDib* {
            TDib* d = new TDib(*picture);
            // A copy that was built but is not usable counts as a failed try; it is deleted here
            // so that repeated tries do not pile up pictures.
            if (!d->IsOK()) {
                delete d;
                return nullptr;
            }
            return d;
        },
        attempts, picture->PackedSize());
}

namespace {

// A true-colour picture made by `make` (a TDib constructor call), with the
// header fields of every new picture of this library.
template <class Make>
TDib* new_true_color_dib(int width, int height, Make make) {
    // Must come before the size estimate below, where a negative width or height would turn into a
    // huge unsigned number.
    if (width < 1 || height < 1) return nullptr;
    TDib* d = win32::try_alloc(
        [&make]() -> TDib* {
            TDib* p = make();
            if (!p->IsOK()) {
                delete p;
                return nullptr;
            }
            return p;
        },
        1, static_cast<std::size_t>(dib_stride(width, 24)) * static_cast<std::size_t>(height));
    if (!d) return nullptr;
    BITMAPINFOHEADER* hd = d->GetInfoHeader();
    hd->biXPelsPerMeter = 100;
    hd->biYPelsPerMeter = 100;
    hd->biClrUsed = 0;
    hd->biClrImportant = 0;
    return d;
}

}  // namespace

TDib* true_color_dib(int width, int height) {
    return new_true_color_dib(width, height, [=] { return new TDib(width, height, 24); });
}

TDib* true_color_dib(int width, int height, TDib::TUnsetPixels unset) {
    return new_true_color_dib(width, height, [=] { return new TDib(width, height, 24, unset); });
}

// Takes ownership of the picture. The result is either the same object, a new one with the old
// deleted, or null with the old deleted, so the caller may go on only with the returned pointer.
TDib* to_true_color(TDib* picture) {
    if (!picture) return nullptr;
    const BITMAPINFOHEADER* hd = picture->GetInfoHeader();
    const int bpp = picture->IsOK() ? picture->BitsPixel() : 0;
    const DWORD compression = picture->IsOK() ? hd->biCompression : BI_RGB;
    // Pictures in memory are uncompressed; anything else cannot be read.
    const bool bitfields = compression == BI_BITFIELDS && (bpp == 16 || bpp == 32);
    if (!picture->IsOK() || (compression != BI_RGB && !bitfields)) {
        delete picture;
        return nullptr;
    }
    // A 24-bit picture that carries a colour table does not leave here; it is copied into a new
    // picture further down.
    if (bpp == 24 && picture->NumColors() == 0) return picture;

    TDib* result = true_color_dib(picture->Width(), picture->Height());
    if (!result) {
        MessageBox(nullptr, "kein TrueColorBild möglich", "", MB_OK);
        delete picture;
        return nullptr;
    }
    switch (bpp) {
        case 1:
        case 2:
        case 4:
        case 8: convert_indexed(*picture, *result); break;
        case 16:
        case 32: {
            // Without bit fields, or when the picture gives no masks, the usual layouts apply:
            // five bits per channel at 16 bits, and blue, green, red, unused byte at 32.
            const DWORD* m = bitfields ? picture->Masks() : nullptr;
            if (m)
                convert_bitfields(*picture, *result, m[0], m[1], m[2]);
            else if (bpp == 16)
                convert_bitfields(*picture, *result, 0x7C00, 0x03E0, 0x001F);
            else
                convert_bitfields(*picture, *result, 0x00FF0000, 0x0000FF00, 0x000000FF);
            break;
        }
        case 24:
            for (int y = 0; y < picture->Height(); ++y)
                std::memcpy(result->GetRow(y), picture->GetRow(y), 3 * static_cast<std::size_t>(picture->Width()));
            break;
        default: break;  // no known layout: the rows stay black
    }
    delete picture;
    return result;
}

TDib* copy_dib(TDib* picture) { return ostrel_detail::new_dib_copy(picture, 10); }

// Copies the common area from row 0 and column 0 of both pictures; whatever of the target lies
// outside it stays. memmove allows both arguments to be the same picture.
void dib_to_dib_copy(TDib* target, TDib* source) {
    if (!is_24(target) || !is_24(source)) return;
    const int w = std::min(target->Width(), source->Width());
    const int h = std::min(target->Height(), source->Height());
    for (int y = 0; y < h; ++y) std::memmove(target->GetRow(y), source->GetRow(y), 3 * static_cast<std::size_t>(w));
}

void ausschnitt_copy(TDib* target, TDib* source, int tx, int ty, int sx, int sy, int width, int height) {
    if (!is_24(target) || !is_24(source)) return;
    // Clip the rectangle to both pictures (in 64 bits: offsets may be anything).
    const int64_t x0 = std::max<int64_t>({0, -static_cast<int64_t>(sx), -static_cast<int64_t>(tx)});
    const int64_t x1 = std::min<int64_t>(
        {width, static_cast<int64_t>(source->Width()) - sx, static_cast<int64_t>(target->Width()) - tx});
    const int64_t y0 = std::max<int64_t>({0, -static_cast<int64_t>(sy), -static_cast<int64_t>(ty)});
    const int64_t y1 = std::min<int64_t>(
        {height, static_cast<int64_t>(source->Height()) - sy, static_cast<int64_t>(target->Height()) - ty});
    // Also catches a negative or zero width or height, before the difference is turned into an
    // unsigned byte count.
    if (x1 <= x0 || y1 <= y0) return;
    const std::size_t bytes = 3 * static_cast<std::size_t>(x1 - x0);
    for (int64_t i = y0; i < y1; ++i) {
        const BYTE* s = source->GetRow(static_cast<int>(sy + i)) + 3 * (sx + x0);
        BYTE* d = target->GetRow(static_cast<int>(ty + i)) + 3 * (tx + x0);
        std::memmove(d, s, bytes);
    }
}

// Finds the first row with a non-black pixel, counted from 0, and the leftmost non-black column,
// counted from 1. An all-black picture, or one not of 24 bits, gives its width and height; for a
// null or failed picture x and y are not written.
void get_xy_min(TDib* picture, int* x, int* y) {
    if (!picture || !picture->IsOK()) return;
    const int w = picture->Width(), h = picture->Height();
    *x = w;
    *y = h;
    if (picture->BitsPixel() != 24) return;
    bool found = false;
    for (int row = 0; row < h; ++row) {
        const BYTE* p = picture->GetRow(row);
        // Once a row was found, only columns left of the best so far can lower it.
        const int columns = found ? std::max(*x - 1, 0) : w;
        const BYTE* end = p + 3 * static_cast<std::size_t>(columns);
        // The search goes by bytes, so a pixel with any one channel above 0 is a hit. A first hit
        // at byte 13 means column 13 / 3 = 4, stored as 5, and later rows then search only columns
        // 0 to 3.
        const BYTE* hit = std::find_if(p, end, [](BYTE b) { return b != 0; });
        if (hit == end) continue;
        if (!found) {
            *y = row;
            found = true;
        }
        const int column = static_cast<int>((hit - p) / 3) + 1;
        if (column < *x) *x = column;
    }
}

// Lifts black pixels in the four corner blocks of up to 4 x 4 to the value 1 per channel, which
// the eye hardly sees. get_xy_min then finds something in row 0 and gives x = 1, y = 0.
void set_eck_min(TDib* picture) {
    if (!is_24(picture)) return;
    const int w = picture->Width(), h = picture->Height();
    const int side_w = std::min(4, w), side_h = std::min(4, h);
    // In pictures under 8 pixels wide or high the blocks overlap. That does no harm: a pixel
    // already lifted is no longer black and is passed over on the second visit.
    const int xs[2] = {0, w - side_w}, ys[2] = {0, h - side_h};
    for (int cy : ys)
        for (int cx : xs)
            for (int y = cy; y < cy + side_h; ++y) {
                BYTE* row = picture->GetRow(y);
                for (int x = cx; x < cx + side_w; ++x) {
                    BYTE* p = row + 3 * x;
                    if (p[0] == 0 && p[1] == 0 && p[2] == 0) p[0] = p[1] = p[2] = 1;
                }
            }
}
