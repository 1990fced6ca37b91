// Colour reduction: 5-bit histogram, median cut or popularity, nearest map,
// error diffusion; fixed black-and-white and 16-colour dithering.
#include "colred.h"

#include <vector>

#include "dibinternal.h"
#include "dibtool.h"

using dibint::DibView;

// Turns 24-bit DIBs into DIBs with 8-, 4- or 1-bit indexes. Pixels are sorted into cells of five
// bits per channel, a palette is chosen or fixed, cells are matched to their nearest entry, and
// rows of indexes go into a block from newDib. Diffusion writes errors back into the picture being
// read, so pixels must be visited in memory order and on a copy: QuantizeDib24 makes its own,
// while the two DitherDib24 functions change the DIB they are given. SplitColourBox appends
// through a shared position that must be reset before a new palette.
const RGBQUAD kFixed16Palette[16] = {
    {0, 0, 0, 0},       {128, 0, 0, 0},     {0, 128, 0, 0},     {128, 128, 0, 0},
    {0, 0, 128, 0},     {128, 0, 128, 0},   {0, 128, 128, 0},   {128, 128, 128, 0},
    {192, 192, 192, 0}, {255, 0, 0, 0},     {0, 255, 0, 0},     {255, 255, 0, 0},
    {0, 0, 255, 0},     {255, 0, 255, 0},   {0, 255, 255, 0},   {255, 255, 255, 0},
};  // blue, green, red

// The append position outlives the call, so the levels of SplitColourBox's recursion fill one
// palette in sequence without passing an index along.
ColourBoxState& colourBoxState() {
    static ColourBoxState state;
    return state;
}

// The square root is left out because results are only compared. The largest value for byte
// channels is 3 * 255 * 255 = 195075, well below the 1 << 30 that the searches start from.
int ColourDistance(int dr, int dg, int db) { return dr * dr + dg * dg + db * db; }

namespace {

constexpr int kCells = 32768;

// Drops the low three bits of each channel. For example (200, 100, 50) gives 25 * 1024 + 12 * 32 +
// 6 = 25990. The loops that decode a cell number rely on this order, with red highest.
inline int cellOf(int r, int g, int b) { return (r >> 3) * 1024 + (g >> 3) * 32 + (b >> 3); }

inline BYTE clampByte(int v) { return static_cast<BYTE>(v < 0 ? 0 : v > 255 ? 255 : v); }

// Adds the error of pixel (x, y) to its not yet mapped neighbours: 3/8 to
// the right, 3/8 to the same column of the next row in memory, 1/4 to that
// row's next pixel.
void diffuse(const DibView& v, int x, int y, int er, int eg, int eb) {
    // Multiplies before dividing, and the division truncates toward zero: an error of 10 passes on
    // 30 / 8 = 3, an error of 2 passes on nothing. Without the clamp a sum such as 260 would wrap
    // to 4.
    auto add = [&](int px, int py, int num, int den) {
        BYTE* p = v.row(py) + 3 * static_cast<std::size_t>(px);
        p[0] = clampByte(p[0] + eb * num / den);
        p[1] = clampByte(p[1] + eg * num / den);
        p[2] = clampByte(p[2] + er * num / den);
    };
    // Shares that would fall beyond the last column or row are dropped, not given to the other
    // neighbours.
    bool right = x + 1 < v.W(), below = y + 1 < v.H();
    if (right) add(x + 1, y, 3, 8);
    if (below) add(x, y + 1, 3, 8);
    if (right && below) add(x + 1, y + 1, 1, 4);
}

void addEntry(RGBQUAD* palette, int r, int g, int b) {
    ColourBoxState& st = colourBoxState();
    // The palette has 256 slots, so further colours are discarded instead of written behind it.
    if (st.position >= 256) return;
    palette[st.position++] = RGBQUAD{static_cast<BYTE>(b), static_cast<BYTE>(g), static_cast<BYTE>(r), 0};
}

bool valid24(const DibView& v) { return v.uncompressed() && v.depthIs(24); }

}  // namespace

// Recurses into the lower part of the box and loops on the upper part, giving both half of the
// colour budget n. The count must be the number of pixels in the box. Starting from n = 256, eight
// halvings reach 1, so at most 256 entries result. Empty boxes add none, and unused budget is not
// handed to other boxes.
void SplitColourBox(DWORD* hist, RGBQUAD* palette, int r0, int r1, int g0, int g1, int b0, int b1, int n,
                    DWORD count) {
    while (count != 0) {
        if (r0 == r1 && g0 == g1 && b0 == b1) {
            if (hist[r0 * 1024 + g0 * 32 + b0] != 0) addEntry(palette, 8 * r0, 8 * g0, 8 * b0);
            return;
        }
        // Out of budget, the box becomes its weighted mean. With three pixels at red 10 and one at
        // 13, 43 / 4 gives 10 and the entry's red is 80. The sums are 64-bit because a level times
        // a large count can exceed 32 bits.
        if (n <= 1 || count == 1) {
            std::uint64_t sr = 0, sg = 0, sb = 0;
            for (int r = r0; r <= r1; ++r)
                for (int g = g0; g <= g1; ++g)
                    for (int b = b0; b <= b1; ++b) {
                        std::uint64_t c = hist[r * 1024 + g * 32 + b];
                        sr += r * c;
                        sg += g * c;
                        sb += b * c;
                    }
            addEntry(palette, static_cast<int>(8 * (sr / count)), static_cast<int>(8 * (sg / count)),
                     static_cast<int>(8 * (sb / count)));
            return;
        }
        int axis;  // 0 red, 1 green, 2 blue
        // The longest side is cut. A tie involving red goes to red, and one between green and blue
        // goes to green.
        if (b1 - b0 > g1 - g0 && b1 - b0 > r1 - r0) axis = 2;
        else if (g1 - g0 > r1 - r0) axis = 1;
        else axis = 0;
        int lo = axis == 0 ? r0 : axis == 1 ? g0 : b0;
        int hi = axis == 0 ? r1 : axis == 1 ? g1 : b1;
        std::uint64_t total = 0, before = 0;
        int s = lo;
        // Finds the first slice where the running total reaches half the pixels. With count 10 and
        // slices 2, 4, 4 the totals are 2 and 6, so s is the second slice, before is 2 and total
        // is 6.
        for (; s <= hi; ++s) {
            std::uint64_t slice = 0;
            for (int r = r0; r <= r1; ++r)
                for (int g = g0; g <= g1; ++g)
                    for (int b = b0; b <= b1; ++b) {
                        int c = axis == 0 ? r : axis == 1 ? g : b;
                        if (c == s) slice += hist[r * 1024 + g * 32 + b];
                    }
            before = total;
            total += slice;
            if (total >= count / 2) break;
        }
        if (s > hi) s = hi;
        int half = n >> 1;
        auto box = [&](int a0, int a1, int* nr0, int* nr1, int* ng0, int* ng1, int* nb0, int* nb1) {
            *nr0 = r0; *nr1 = r1; *ng0 = g0; *ng1 = g1; *nb0 = b0; *nb1 = b1;
            if (axis == 0) { *nr0 = a0; *nr1 = a1; }
            else if (axis == 1) { *ng0 = a0; *ng1 = a1; }
            else { *nb0 = a0; *nb1 = a1; }
        };
        int a, b, c, d, e, f;
        DWORD T = static_cast<DWORD>(total), T0 = static_cast<DWORD>(before);
        // The median slice normally joins the lower part. When it is the last slice, it must form
        // the upper part alone, otherwise that part would have no slices and the box would not
        // shrink.
        if (s < hi) {
            box(lo, s, &a, &b, &c, &d, &e, &f);
            SplitColourBox(hist, palette, a, b, c, d, e, f, half, T);
            box(s + 1, hi, &r0, &r1, &g0, &g1, &b0, &b1);
            count = count > T ? count - T : 0;
        } else {
            box(lo, s - 1, &a, &b, &c, &d, &e, &f);
            SplitColourBox(hist, palette, a, b, c, d, e, f, half, T0);
            box(s, hi, &r0, &r1, &g0, &g1, &b0, &b1);
            count = count > T0 ? count - T0 : 0;
        }
        n = half;
    }
}

// The result has 8-bit pixels and a 256-entry table whatever bits is; bits limits the colours used
// to 1 << bits, from 1 to 256. The source keeps its pixels, and the caller owns the new block.
HGLOBAL QuantizeDib24(HGLOBAL dib, int bits, int flags) {
    if (bits < 0 || bits > 8) return nullptr;
    {
        DibView check(dib);
        if (!valid24(check)) return nullptr;
    }
    const bool diffusion = (flags & kQuantizeDiffuse) != 0;
    HGLOBAL work = diffusion ? DuplicateDib(dib) : dib;
    if (!work) return nullptr;
    HGLOBAL result = nullptr;
    HGLOBAL histMem = GlobalAlloc(GHND, kCells * sizeof(DWORD));
    if (histMem) {
        auto* hist = static_cast<DWORD*>(GlobalLock(histMem));
        DibView v(work);
        const int W = v.W(), H = v.H();
        for (int y = 0; y < H; ++y) {
            const BYTE* p = v.row(y);
            for (int x = 0; x < W; ++x) ++hist[cellOf(p[3 * x + 2], p[3 * x + 1], p[3 * x])];
        }
        BYTE* base = nullptr;
        result = dibint::newDib(W, H, 8, 256, &base);
        if (result) {
            auto* pal = reinterpret_cast<RGBQUAD*>(base + 40);
            const int n = 1 << bits;
            if (flags & kQuantizeMedianCut) {
                colourBoxState().reset();
                SplitColourBox(hist, pal, 0, 31, 0, 31, 0, 31, n,
                               static_cast<DWORD>(static_cast<std::uint64_t>(W) * static_cast<std::uint64_t>(H)));
            } else {
                for (int k = 0; k < n; ++k) {
                    int best = 0;
                    for (int c = 1; c < kCells; ++c)
                        if (hist[c] > hist[best]) best = c;
                    // Setting the count to 1 puts the cell behind larger ones but keeps it
                    // nonzero, since the mapping below skips zero cells.
                    hist[best] = 1;
                    pal[k] = RGBQUAD{static_cast<BYTE>(8 * (best & 31)), static_cast<BYTE>(8 * ((best >> 5) & 31)),
                                     static_cast<BYTE>(8 * (best >> 10)), 0};
                }
            }
            // Overwrites the counts with palette indexes, so the palette must be finished first.
            // Without diffusion no pixel can fall in an empty cell; with it, altered pixels may
            // land in cells that were empty.
            for (int c = 0; c < kCells; ++c) {
                if (!hist[c] && !diffusion) continue;
                int r = 8 * (c >> 10), g = 8 * ((c >> 5) & 31), b = 8 * (c & 31);
                int best = 0, bestD = 1 << 30;
                for (int k = 0; k < n; ++k) {
                    int d = ColourDistance(r - pal[k].rgbRed, g - pal[k].rgbGreen, b - pal[k].rgbBlue);
                    if (d < bestD) {
                        bestD = d;
                        best = k;
                    }
                }
                hist[c] = static_cast<DWORD>(best);
            }
            const std::uint64_t stride = dib_stride(W, 8);
            BYTE* out = base + 40 + 1024;
            for (int y = 0; y < H; ++y) {
                for (int x = 0; x < W; ++x) {
                    BYTE* p = v.row(y) + 3 * static_cast<std::size_t>(x);
                    unsigned idx = hist[cellOf(p[2], p[1], p[0])];
                    out[stride * y + x] = static_cast<BYTE>(idx);
                    if (diffusion)
                        diffuse(v, x, y, p[2] - pal[idx].rgbRed, p[1] - pal[idx].rgbGreen, p[0] - pal[idx].rgbBlue);
                }
            }
            GlobalUnlock(result);
        }
        GlobalUnlock(histMem);
        GlobalFree(histMem);
    }
    // The view of the copy went out of scope with the block above, so its lock is gone before the
    // memory is freed.
    if (diffusion) GlobalFree(work);
    return result;
}

HGLOBAL ReduceDib24To8(HGLOBAL dib, int greyFlag) {
    // The depth is checked first because DibToGray also accepts palette pictures and would return
    // those at their own depth.
    if (!dib || DibBitCount(dib) != 24) return nullptr;
    if (greyFlag) return DibToGray(dib);
    return QuantizeDib24(dib, 8, kQuantizeDiffuse | kQuantizeMedianCut);
}

HGLOBAL DitherDib24To1(HGLOBAL dib) {
    DibView v(dib);
    if (!valid24(v)) return nullptr;
    BYTE* base = nullptr;
    HGLOBAL m = dibint::newDib(v.W(), v.H(), 1, 2, &base);
    if (!m) return nullptr;
    auto* h = reinterpret_cast<BITMAPINFOHEADER*>(base);
    h->biClrImportant = 2;
    h->biXPelsPerMeter = v.hdr.biXPelsPerMeter;
    h->biYPelsPerMeter = v.hdr.biYPelsPerMeter;
    RGBQUAD white{255, 255, 255, 0};
    // newDib zeroes the block, so entry 0 is already black and just entry 1, at 40 + 4, needs
    // writing.
    std::memcpy(base + 44, &white, 4);
    const std::uint64_t stride = dib_stride(v.W(), 1);
    BYTE* out = base + 48;
    for (int y = 0; y < v.H(); ++y)
        for (int x = 0; x < v.W(); ++x) {
            BYTE* p = v.row(y) + 3 * static_cast<std::size_t>(x);
            // The weights add up to 256, so the threshold is a grey of 128: 127 gives 32512 and
            // stays black. A grey of 100 becomes black with error 100, passing 37 right, 37 to the
            // next row and 25 diagonally.
            bool on = 77 * p[2] + 151 * p[1] + 28 * p[0] >= 32768;
            if (on) dibint::putIndex(out + stride * y, x, 1, 1);
            int t = on ? 255 : 0;
            diffuse(v, x, y, p[2] - t, p[1] - t, p[0] - t);
        }
    GlobalUnlock(m);
    return m;
}

HGLOBAL DitherDib24To4(HGLOBAL dib) {
    DibView v(dib);
    if (!valid24(v)) return nullptr;
    std::vector<BYTE> table;
    try {
        table.resize(kCells);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    // Matches the cells once, so a pixel costs one lookup. A white pixel falls in the cell for
    // (248, 248, 248), whose distance to entry 15 is 3 * 49 = 147, the smallest. Equal distances
    // keep the lower index.
    for (int c = 0; c < kCells; ++c) {
        int r = 8 * (c >> 10), g = 8 * ((c >> 5) & 31), b = 8 * (c & 31);
        int best = 0, bestD = 1 << 30;
        for (int k = 0; k < 16; ++k) {
            const RGBQUAD& q = kFixed16Palette[k];
            int d = ColourDistance(r - q.rgbRed, g - q.rgbGreen, b - q.rgbBlue);
            if (d < bestD) {
                bestD = d;
                best = k;
            }
        }
        table[c] = static_cast<BYTE>(best);
    }
    BYTE* base = nullptr;
    HGLOBAL m = dibint::newDib(v.W(), v.H(), 4, 16, &base);
    if (!m) return nullptr;
    auto* h = reinterpret_cast<BITMAPINFOHEADER*>(base);
    h->biClrImportant = 16;
    h->biXPelsPerMeter = v.hdr.biXPelsPerMeter;
    h->biYPelsPerMeter = v.hdr.biYPelsPerMeter;
    std::memcpy(base + 40, kFixed16Palette, sizeof kFixed16Palette);
    const std::uint64_t stride = dib_stride(v.W(), 4);
    BYTE* out = base + 104;
    for (int y = 0; y < v.H(); ++y)
        for (int x = 0; x < v.W(); ++x) {
            BYTE* p = v.row(y) + 3 * static_cast<std::size_t>(x);
            unsigned idx = table[cellOf(p[2], p[1], p[0])];
            dibint::putIndex(out + stride * y, x, 4, idx);
            const RGBQUAD& q = kFixed16Palette[idx];
            // The error is taken from the pixel itself, not from its cell's colour, so the bits
            // dropped by the lookup are also carried on.
            diffuse(v, x, y, p[2] - q.rgbRed, p[1] - q.rgbGreen, p[0] - q.rgbBlue);
        }
    GlobalUnlock(m);
    return m;
}

// The dithering works on a copy of its own, so the source stays as it is.
HGLOBAL Dib24To1(HGLOBAL dib) { return dibint::chain(dib, DuplicateDib, DitherDib24To1); }
HGLOBAL Dib24To4(HGLOBAL dib) { return dibint::chain(dib, DuplicateDib, DitherDib24To4); }
// Expanding to 24 bits already yields a separate DIB that the dithering may alter, so no further
// copy is needed.
HGLOBAL Dib8To1(HGLOBAL dib) { return dibint::chain(dib, Dib8To24, DitherDib24To1); }
HGLOBAL Dib4To1(HGLOBAL dib) { return dibint::chain(dib, Dib4To24, DitherDib24To1); }
HGLOBAL Dib8To4(HGLOBAL dib) { return dibint::chain(dib, Dib8To24, DitherDib24To4); }
