/*
 * Reads Photo CD pictures into packed 24-bit DIBs and turns the first image of an icon file into
 * an HICON. For a picture, ReadPcdFile loads the file, allocates the DIB, lends the file bytes to
 * PcdYccToRgb through the shared pcdCodec() state and takes them back before returning. The
 * resolution index in that state picks the entry of kPcdSizes, so it has to be set before the
 * pixels are read. For an icon, LoadIconFile chains ReadIconImage, which cuts the image block out
 * of the file, and IconImageToHicon, which checks and converts it.
 */
#include "codecs/pcd_icon.h"

#include <cstring>
#include <vector>

#include "codec_util.h"
#if __has_include("win32/icon.h")
#include "win32/icon.h"
#define CODECS_HAVE_ICONS 1
#endif

using namespace codecs;

PcdCodecState& pcdCodec() {
    static PcdCodecState state;
    return state;
}

void SetPcdResolution(int resolution) { pcdCodec().resolution = resolution; }

int ExportPcdFile(const char*, HGLOBAL) { return 0; }

namespace {

// Where one resolution lies in the file: the byte offset of its first row pair, then its luma rows
// and the pixels in each.
struct PcdSize {
    std::size_t offset;
    int rows, length;
};
const PcdSize kPcdSizes[3] = {{8192, 128, 192}, {47104, 256, 384}, {196608, 512, 768}};

// Drops the fraction, then limits to 0..255: 135.84 gives 135, -3.2 gives 0 and 346.4 gives 255.
BYTE clamp_trunc(double v) {
    long i = long(v);  // toward zero
    return BYTE(i < 0 ? 0 : i > 255 ? 255 : i);
}

}  // namespace

// The colour terms vanish at c1 156 and c2 137, which leaves a grey: y 100 then gives 135 in all
// three channels.
void PcdPixel(int y, int c1, int c2, BYTE* r, BYTE* g, BYTE* b) {
    double Y = 1.3584 * y;
    *r = clamp_trunc(Y + 1.8215 * (c2 - 137));
    *g = clamp_trunc(Y - 0.4302726 * (c1 - 156) - 0.9271435 * (c2 - 137));
    *b = clamp_trunc(Y + 2.2179 * (c1 - 156));
}

int PcdYccToRgb(BITMAPINFOHEADER* dib) {
    PcdCodecState& st = pcdCodec();
    if (!dib || !st.data || st.resolution < 0 || st.resolution > 2) return 0;
    const PcdSize& sz = kPcdSizes[st.resolution];
    // A pair is two luma rows of L bytes, then half a row of c1 and half a row of c2: 576 bytes at
    // the smallest size.
    const std::size_t L = std::size_t(sz.length), half = L / 2, pairBytes = 3 * L;
    const int pairs = sz.rows / 2;
    // Testing the offset first keeps the subtraction from wrapping; the division then counts the
    // whole pairs present.
    if (st.size < sz.offset || (st.size - sz.offset) / pairBytes < std::size_t(pairs)) return 0;
    // No entry of kPcdSizes has equal rows and length, so a DIB as wide as the row count can only
    // be the turned layout.
    const bool turned = dib->biWidth == sz.rows;
    BYTE* bits = reinterpret_cast<BYTE*>(dib) + 40;
    const std::size_t stride = std::size_t(dib_stride(dib->biWidth, 24));
    // One entry more than the samples, so that k + 1 stays valid at the last odd pixel: x 191 has
    // k 95 and reads entry 96, a copy of the last sample.
    std::vector<int> c1(half + 1), c2(half + 1), n1(half + 1), n2(half + 1);
    for (int p = 0; p < pairs; ++p) {
        const BYTE* pair = st.data + sz.offset + std::size_t(p) * pairBytes;
        // The last pair has nothing below it and blends with its own chroma instead.
        const BYTE* next = p + 1 < pairs ? pair + pairBytes : pair;
        const BYTE* y1 = pair;
        const BYTE* y2 = pair + L;
        for (std::size_t k = 0; k < half; ++k) {
            c1[k] = pair[2 * L + k];
            c2[k] = pair[2 * L + half + k];
            n1[k] = next[2 * L + k];
            n2[k] = next[2 * L + half + k];
        }
        c1[half] = c1[half - 1];
        c2[half] = c2[half - 1];
        n1[half] = n1[half - 1];
        n2[half] = n2[half - 1];
        for (int line = 0; line < 2; ++line) {
            const BYTE* Y = line == 0 ? y1 : y2;
            for (std::size_t x = 0; x < L; ++x) {
                std::size_t k = x / 2;
                int a1, a2;
                // One chroma sample serves two by two pixels. On the first line even pixels take
                // it as it is and odd ones average it with its right neighbour, so samples 100 and
                // 110 give 105 at x 1. The second line also averages in the pair below.
                if (line == 0) {
                    a1 = (x & 1) ? (c1[k] + c1[k + 1]) / 2 : c1[k];
                    a2 = (x & 1) ? (c2[k] + c2[k + 1]) / 2 : c2[k];
                } else {
                    a1 = (x & 1) ? (c1[k] + c1[k + 1] + n1[k] + n1[k + 1]) / 4 : (c1[k] + n1[k]) / 2;
                    a2 = (x & 1) ? (c2[k] + c2[k + 1] + n2[k] + n2[k + 1]) / 4 : (c2[k] + n2[k]) / 2;
                }
                BYTE r, g, b;
                PcdPixel(Y[x], a1, a2, &r, &g, &b);
                BYTE* px;
                // Upright rows are stored bottom-up, so source row 0 lands in the last DIB row.
                // Turned, a source column becomes a DIB row and a source row becomes a column, so
                // the first source row runs up the left edge.
                if (!turned) {
                    px = bits + std::size_t(dib->biHeight - 1 - 2 * p - line) * stride + 3 * x;
                } else {
                    px = bits + x * stride + 3 * std::size_t(2 * p + line);
                }
                px[0] = b;
                px[1] = g;
                px[2] = r;
            }
        }
    }
    return 1;
}

HGLOBAL ReadPcdFile(const char* path, int askSize) {
    std::vector<BYTE> file;
    if (!path || !read_whole_file(path, &file)) return nullptr;
    if (file.size() < 2048 + 7 || std::memcmp(file.data() + 2048, "PCD_IPI", 7) != 0) return nullptr;
    if (askSize) ShowPcdSizeDialog(path);
    // The byte at 194635 holds the orientation bits read below, so the file must reach past it.
    if (file.size() <= 194635) return nullptr;
    PcdCodecState& st = pcdCodec();
    if (st.resolution < 0 || st.resolution > 2) return nullptr;
    const PcdSize& sz = kPcdSizes[st.resolution];
    bool turned = (file[194635] & 3) != 0;
    int w = turned ? sz.rows : sz.length, h = turned ? sz.length : sz.rows;
    HGLOBAL dib = alloc_packed_dib(w, h, 24, 0);
    if (!dib) return nullptr;
    auto* bi = static_cast<BITMAPINFOHEADER*>(GlobalLock(dib));
    // The state only borrows the local buffer. Both fields are cleared after the conversion, or
    // they would point at freed memory once this function returns.
    st.data = file.data();
    st.size = file.size();
    int ok = PcdYccToRgb(bi);
    st.data = nullptr;
    st.size = 0;
    GlobalUnlock(dib);
    if (!ok) {
        GlobalFree(dib);
        return nullptr;
    }
    return dib;
}

// ---- icons ----------------------------------------------------------------------

int IconColorCount(const BITMAPINFOHEADER* h) {
    if (!h) return 0;
    if (h->biSize == 12) {
        WORD bits = reinterpret_cast<const BITMAPCOREHEADER*>(h)->bcBitCount;
        return bits == 1 ? 2 : bits == 4 ? 16 : bits == 8 ? 256 : 0;
    }
    if (h->biClrUsed) return int(h->biClrUsed);
    return h->biBitCount == 1 ? 2 : h->biBitCount == 4 ? 16 : h->biBitCount == 8 ? 256 : 0;
}

HGLOBAL ReadIconImage(const char* path) {
    std::vector<BYTE> file;
    if (!path || !read_whole_file(path, &file)) return nullptr;
    // 22 bytes are the 6-byte directory header plus one 16-byte entry; only that first entry is
    // used.
    if (file.size() < 22) return nullptr;
    if (get16le(file.data() + 2) != 1 || get16le(file.data() + 4) == 0) return nullptr;
    std::uint32_t size = get32le(file.data() + 6 + 8), offset = get32le(file.data() + 6 + 12);
    if (size >= 65536 || size == 0 || size > file.size()) return nullptr;
    // Comparing with the remainder after offset avoids a 32-bit overflow of offset + size.
    if (offset > file.size() || file.size() - offset < size) return nullptr;
    HGLOBAL block = GlobalAlloc(GHND, size);
    if (!block) return nullptr;
    std::memcpy(GlobalLock(block), file.data() + offset, size);
    GlobalUnlock(block);
    return block;
}

// Converts a block from ReadIconImage and changes its header while doing so: a second call on the
// same block would halve the height again. The caller keeps ownership of the block.
HICON IconImageToHicon(HGLOBAL image, HINSTANCE instance) {
#ifdef CODECS_HAVE_ICONS
    if (!image) return nullptr;
    const std::size_t size = GlobalSize(image);
    if (size < 40) return nullptr;
    auto* base = static_cast<BYTE*>(GlobalLock(image));
    BITMAPINFOHEADER h;
    std::memcpy(&h, base, 40);
    HICON icon = nullptr;
    int bpp = h.biBitCount;
    int colors = IconColorCount(&h);
    // The stored height counts the colour rows and the mask rows together, so the icon is half as
    // high.
    int w = h.biWidth, ht = h.biHeight / 2;
    bool ok = h.biSize == 40 && h.biCompression == BI_RGB &&
              (bpp == 1 || bpp == 4 || bpp == 8 || bpp == 24 || bpp == 32) && colors >= 0 && colors <= 256 &&
              w >= 1 && w <= 256 && ht >= 1 && ht <= 256;
    // Layout is header, colour table, colour rows, mask rows. At 32 by 32 with 16 colours the
    // table ends at 104, the colour rows at 616 and the mask at 744, which the block must hold.
    std::uint64_t xorStride = dib_stride(w, bpp), andStride = dib_stride(w, 1);
    std::uint64_t tableEnd = 40 + std::uint64_t(colors) * 4;
    std::uint64_t xorEnd = tableEnd + xorStride * std::uint64_t(ht);
    std::uint64_t andEnd = xorEnd + andStride * std::uint64_t(ht);
    if (ok && andEnd <= size) {
        // Halve the height in place (the XOR part), as the block is handed over.
        reinterpret_cast<BITMAPINFOHEADER*>(base)->biHeight = ht;
        const RGBQUAD* table = reinterpret_cast<const RGBQUAD*>(base + 40);
        const BYTE* xorRows = base + tableEnd;
        const BYTE* andRows = base + xorEnd;
        std::vector<BYTE> xorBits(std::size_t(w) * std::size_t(ht) * 4);
        // CreateIcon wants mask rows padded to 2 bytes while the DIB pads to 4: a width of 48
        // takes 6 of the 8 stored bytes.
        const std::size_t maskStride = (std::size_t(w) + 15) / 16 * 2;  // WORD-aligned
        std::vector<BYTE> andBits(maskStride * std::size_t(ht));
        for (int y = 0; y < ht; ++y) {
            const BYTE* src = xorRows + std::size_t(ht - 1 - y) * xorStride;  // bottom-up in the file
            BYTE* dst = &xorBits[std::size_t(y) * std::size_t(w) * 4];
            for (int x = 0; x < w; ++x) {
                BYTE b = 0, g = 0, r = 0, a = 0;
                if (bpp <= 8) {
                    int idx = bpp == 8 ? src[x]
                            : bpp == 4 ? ((x & 1) ? src[x / 2] & 15 : src[x / 2] >> 4)
                                       : (src[x / 8] >> (7 - x % 8)) & 1;
                    // An index beyond the table leaves the pixel black instead of reading into the
                    // colour rows.
                    if (idx < colors) {
                        b = table[idx].rgbBlue;
                        g = table[idx].rgbGreen;
                        r = table[idx].rgbRed;
                    }
                } else {
                    const BYTE* p = src + std::size_t(x) * (bpp / 8);
                    b = p[0];
                    g = p[1];
                    r = p[2];
                    a = bpp == 32 ? p[3] : 0;
                }
                dst[4 * x] = b;
                dst[4 * x + 1] = g;
                dst[4 * x + 2] = r;
                dst[4 * x + 3] = a;
            }
            const BYTE* m = andRows + std::size_t(ht - 1 - y) * andStride;
            std::memcpy(&andBits[std::size_t(y) * maskStride], m, maskStride < andStride ? maskStride : andStride);
        }
        icon = CreateIcon(instance, w, ht, 1, 32, andBits.data(), xorBits.data());
    }
    GlobalUnlock(image);
    return icon;
#else
    (void)image;
    (void)instance;
    return nullptr;
#endif
}

HICON LoadIconFile(const char* path, HINSTANCE instance) {
    HGLOBAL image = ReadIconImage(path);
    if (!image) return nullptr;
    HICON icon = IconImageToHicon(image, instance);
    // The block is needed only during the conversion, so it is freed whether or not an icon came
    // out.
    GlobalFree(image);
    return icon;
}
