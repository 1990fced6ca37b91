// Bitmaps, DIB transfers, block transfers with raster operations, fills and
// single pixels. Every pixel loop here is our own and honours the clip.
#include <algorithm>
#include <cstring>
#include <new>
#include <unordered_map>

#include "gdi/gdi_internal.h"

namespace win32::gdi {

// ---- brushes ---------------------------------------------------------------------

static bool hatch_bit(int hatch, int x, int y) {
    // The mask folds negative offsets too: -1 & 7 is 7, so the 8 by 8 hatch runs on unbroken to
    // the left of and above the brush origin.
    x &= 7;
    y &= 7;
    switch (hatch) {
    case HS_HORIZONTAL: return y == 7;
    case HS_VERTICAL: return x == 7;
    case HS_FDIAGONAL: return x == y;
    case HS_BDIAGONAL: return x + y == 7;
    case HS_CROSS: return x == 7 || y == 7;
    case HS_DIAGCROSS: return x == y || x + y == 7;
    default: return false;
    }
}

// False means the brush leaves this pixel alone: a gap in a hatch with a transparent background, a
// missing pattern image, or a style with no case here. *out is not written then, so callers must
// test the result before using it.
bool BrushSampler::sample(int x, int y, Px* out) const {
    switch (style) {
    case BS_SOLID: *out = color; return true;
    case BS_HATCHED:
        if (hatch_bit(hatch, x - org.x, y - org.y)) {
            *out = color;
            return true;
        }
        if (!opaque_bk) return false;
        *out = bk;
        return true;
    case BS_PATTERN:
    case BS_DIBPATTERN:
    case BS_DIBPATTERNPT: {
        if (!pattern || pattern->isNull()) return false;
        const int w = pattern->width(), h = pattern->height();
        // The remainder keeps the sign of the dividend, so pixels left of or above the origin need
        // the correction below: with w = 8 an offset of -3 stays -3 and becomes column 5.
        int px = (x - org.x) % w, py = (y - org.y) % h;
        if (px < 0) px += w;
        if (py < 0) py += h;
        Px v = reinterpret_cast<const QRgb*>(pattern->constScanLine(py))[px] & 0xFFFFFF;
        // A monochrome pattern holds no colours of its own: its zero pixels take the text colour
        // and the others the background colour, both fixed when the sampler was made.
        if (mono) v = v ? bk : text;
        *out = v;
        return true;
    }
    default: return false;
    }
}

// Resolves the brush and the DC's colours once, so that sample() needs no lookups per pixel; later
// changes to the DC do not reach a sampler already made. An unknown handle gives a default sampler
// with `keep` empty, which FillRect and FrameRect use to tell a bad handle from a brush that
// paints nothing.
BrushSampler brush_sampler(Dc& dc, HBRUSH h, bool hatch_bk_opaque) {
    BrushSampler s;
    auto b = find<Brush>(h, OBJ_BRUSH);
    if (!b) return s;
    // Holds the brush object alive for as long as the sampler, because `pattern` below points into
    // it.
    s.keep = b;
    s.style = int(b->lb.lbStyle);
    s.color = px_from_colorref(resolve_color(dc, b->lb.lbColor));
    s.bk = px_from_colorref(resolve_color(dc, dc.st.bk));
    s.text = px_from_colorref(resolve_color(dc, dc.st.text));
    s.hatch = int(b->lb.lbHatch);
    s.opaque_bk = hatch_bk_opaque;
    s.pattern = &b->pattern;
    s.mono = b->mono_pattern;
    s.org = dc.st.brush_org;
    return s;
}

// ---- fills and masks ----------------------------------------------------------------

// Calls f with the raster operation `code` as a function of (pattern, source,
// destination): the common ones as single word operations, the rest through
// rop3_apply. Results want the top byte masked off.
template <class F>
static void with_rop3(unsigned code, F&& f) {
    // Each case passes f a lambda of another type, so f must be generic and its pixel loop is
    // compiled once per operation. The switch then runs once per call, which is once per row in
    // the callers, and not once per pixel.
    switch (code) {
    case 0xCC: return f([](Px, Px s, Px) { return s; });                // SRCCOPY
    case 0x33: return f([](Px, Px s, Px) { return ~s; });               // NOTSRCCOPY
    case 0x88: return f([](Px, Px s, Px d) { return s & d; });          // SRCAND
    case 0xEE: return f([](Px, Px s, Px d) { return s | d; });          // SRCPAINT
    case 0x66: return f([](Px, Px s, Px d) { return s ^ d; });          // SRCINVERT
    case 0x44: return f([](Px, Px s, Px d) { return s & ~d; });         // SRCERASE
    case 0x22: return f([](Px, Px s, Px d) { return ~s & d; });
    case 0x11: return f([](Px, Px s, Px d) { return ~(s | d); });       // NOTSRCERASE
    case 0xBB: return f([](Px, Px s, Px d) { return ~s | d; });         // MERGEPAINT
    case 0x55: return f([](Px, Px, Px d) { return ~d; });               // DSTINVERT
    case 0xF0: return f([](Px p, Px, Px) { return p; });                // PATCOPY
    case 0x5A: return f([](Px p, Px, Px d) { return p ^ d; });          // PATINVERT
    case 0xC0: return f([](Px p, Px s, Px) { return p & s; });          // MERGECOPY
    default: return f([code](Px p, Px s, Px d) { return rop3_apply(code, p, s, d); });
    }
}

// The code is a truth table whose bit number is 4 * pattern + 2 * source + destination.
// Neighbouring bits differ in the destination alone, so the operation needs it when some such pair
// is unequal: 0xCC gives 0, 0x88 gives 0x44.
static bool uses_dest(unsigned c) { return ((c >> 1) ^ c) & 0x55; }

// Fills the device rectangle r, cut to the clip, with an operation on pattern and destination. The
// source operand is fed as 0, so callers pass codes that do not depend on it.
void pat_fill(Dc& dc, const QRect& r, const BrushSampler& br, unsigned code) {
    Surface s = dc_surface(dc);
    if (!s.valid() || r.isEmpty()) return;
    const QRegion clip = dc_clip(dc, s) & QRegion(r);
    const bool need_d = uses_dest(code);
    // The pattern selects the high or the low half of the table, so it matters when the halves
    // differ: 0xF0 needs it, 0x55 does not.
    const bool need_p = ((code >> 4) ^ code) & 0x0F;
    // Needs whole-byte pixels, since below 8 bits several pixels share a byte and a repeated byte
    // run would not start at a pixel. A patterned brush or an operation that reads the destination
    // gives no single value and takes the loop further down.
    if (!need_d && (!need_p || br.solid()) && s.bpp >= 8 && s.bpp % 8 == 0) {
        // One value everywhere: each row's first pixel is put, then its bytes repeated.
        const Px v = rop3_apply(code, need_p ? br.color : 0, 0, 0);
        const std::size_t size = std::size_t(s.bpp / 8);
        for (const QRect& c : clip) {
            const std::size_t bytes = size * std::size_t(c.width());
            for (int y = c.top(); y <= c.bottom(); ++y) {
                s.put(c.left(), y, v);
                BYTE* first = s.row(y) + size * std::size_t(c.left());
                // The filled part doubles each round. For ten pixels of four bytes the copies are
                // 4, 8, 16 and then the last 8 bytes. A copy is never longer than what is already
                // filled, so source and target do not overlap, as memcpy requires.
                for (std::size_t done = size; done < bytes; done *= 2)
                    std::memcpy(first + done, first, std::min(done, bytes - done));
            }
        }
        dc_changed(dc, clip.boundingRect());
        return;
    }
    for (const QRect& c : clip) {
        for (int y = c.top(); y <= c.bottom(); ++y) {
            with_rop3(code, [&](auto op) {
                for (int x = c.left(); x <= c.right(); ++x) {
                    Px p = 0;
                    // Where the brush has no colour the pixel keeps its old value. stretch_rop
                    // differs here: it goes on with a pattern of 0.
                    if (need_p && !br.sample(x, y, &p)) continue;
                    const Px d = need_d ? s.get(x, y) : 0;
                    s.put(x, y, op(p, 0, d) & 0xFFFFFF);
                }
            });
        }
    }
    dc_changed(dc, clip.boundingRect());
}

// Calls f for the pixels inside the clip where the mask is not black; the mask's top byte is
// ignored. `origin` is where the mask's upper left corner lies on the device. The rows are read as
// 32-bit QRgb, so a mask in another format would be misread. The whole clipped area is reported as
// changed, even where the mask was empty.
template <class F>
static void for_mask(Dc& dc, const QImage& mask, QPoint origin, F&& f) {
    Surface s = dc_surface(dc);
    if (!s.valid() || mask.isNull()) return;
    const QRect area(origin, mask.size());
    const QRegion clip = dc_clip(dc, s) & QRegion(area);
    for (const QRect& c : clip) {
        for (int y = c.top(); y <= c.bottom(); ++y) {
            const QRgb* m = reinterpret_cast<const QRgb*>(mask.constScanLine(y - origin.y()));
            for (int x = c.left(); x <= c.right(); ++x)
                if (m[x - origin.x()] & 0xFFFFFF) f(s, x, y);
        }
    }
    dc_changed(dc, clip.boundingRect());
}

void apply_mask_color(Dc& dc, const QImage& mask, QPoint origin, Px color, int rop2) {
    for_mask(dc, mask, origin, [&](const Surface& s, int x, int y) {
        // R2_COPYPEN does not depend on the old pixel, so reading it back is skipped.
        s.put(x, y, rop2 == R2_COPYPEN ? color : rop2_apply(rop2, color, s.get(x, y)));
    });
}

// Like apply_mask_color, but the colour is asked for at each device position, so a hatch or
// pattern stays tied to the brush origin and not to the mask. Gaps of a transparent hatch leave
// the destination as it was.
void apply_mask_brush(Dc& dc, const QImage& mask, QPoint origin, const BrushSampler& br, int rop2) {
    if (br.null()) return;
    if (br.solid()) return apply_mask_color(dc, mask, origin, br.color, rop2);
    for_mask(dc, mask, origin, [&](const Surface& s, int x, int y) {
        Px p;
        if (!br.sample(x, y, &p)) return;
        s.put(x, y, rop2 == R2_COPYPEN ? p : rop2_apply(rop2, p, s.get(x, y)));
    });
}

// ---- bitmaps -----------------------------------------------------------------------

// Black unless `cleared` is false: then the caller writes every pixel.
static std::shared_ptr<Bitmap> new_device_bitmap(int w, int h, bool cleared = true) {
    // Null covers both a size that is refused and an image that could not be allocated; callers
    // turn either into a null handle.
    if (!picture_size_ok(w, h)) return nullptr;
    auto b = std::make_shared<Bitmap>();
    b->type = OBJ_BITMAP;
    b->width = w;
    b->height = h;
    b->image = QImage(w, h, QImage::Format_RGB32);
    if (b->image.isNull()) return nullptr;
    if (cleared) b->image.fill(0xFF000000u);
    return b;
}

// Null for sections, whose pixels lie in `bits` in their own format and not in `image`. The
// pointer leads into the bitmap object, so it must not be used after the bitmap is gone.
QImage* bitmap_image(HBITMAP bm) {
    auto b = find_bitmap(bm);
    if (!b || b->section) return nullptr;
    return &b->image;
}

QImage bitmap_to_qimage(HBITMAP bm) {
    auto b = find_bitmap(bm);
    if (!b) return {};
    // Returns a QImage that shares its pixels with the bitmap until one of the two is written to;
    // a section is converted pixel by pixel into a new image instead.
    if (!b->section) return b->image;
    QImage img(b->width, b->height, QImage::Format_RGB32);
    if (img.isNull()) return img;
    Surface s = bitmap_surface(*b);
    for (int y = 0; y < b->height; ++y) {
        auto* d = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < b->width; ++x) d[x] = 0xFF000000u | s.get(x, y);
    }
    return img;
}

// Copies the pixels into an image of the bitmap's own, so later changes to the argument do not
// show in it. The top byte is forced to 0xFF, as in the other device bitmaps made here.
HBITMAP create_bitmap_from_qimage(const QImage& image) {
    if (image.isNull()) return nullptr;
    const int w = image.width(), h = image.height();
    auto b = new_device_bitmap(w, h, false);
    if (!b) return nullptr;
    QImage c = image.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        const auto* s = reinterpret_cast<const QRgb*>(c.constScanLine(y));
        auto* d = reinterpret_cast<QRgb*>(b->image.scanLine(y));
        // convertToFormat may hand back the same data when the format already fits, so the top
        // byte is set here and not taken from the input.
        for (int x = 0; x < w; ++x) d[x] = 0xFF000000u | s[x];
    }
    return static_cast<HBITMAP>(add_object(b));
}

// ---- DIB input --------------------------------------------------------------------

namespace {

// Bytes of header + masks + table behind a BITMAPINFO the caller handed us
// (the classic calls carry no size: the header is believed for this much).
std::size_t info_bytes(const BITMAPINFO* bmi, UINT usage) {
    const DWORD size = bmi->bmiHeader.biSize;
    if (size == 12) {
        const auto* c = reinterpret_cast<const BITMAPCOREHEADER*>(bmi);
        // Core tables hold three-byte entries and have no count field, so the depth alone gives
        // the size: 8 bits means 3 << 8 = 768 bytes.
        return 12 + (c->bcBitCount <= 8 ? (std::size_t(3) << c->bcBitCount) : 0);
    }
    if (size > 124) return 0;  // refused by the reader; never copied
    if (size < 40) return size;
    const BITMAPINFOHEADER& h = bmi->bmiHeader;
    std::size_t n = h.biClrUsed;
    // A count of 0 stands for the full table at 8 bits and below: a 40-byte header at 4 bits takes
    // 40 + 16 * 4 = 104 bytes. Deeper formats have no table unless the header gives a count.
    if (n == 0 && h.biBitCount <= 8) n = std::size_t(1) << h.biBitCount;
    if (h.biBitCount > 8 && n > 256) n = 0;
    if (n > 65536) n = 65536;  // refused by the reader anyway
    // Only the 40-byte header has its three masks behind it; the longer ones hold them among their
    // own fields, so adding 12 there would shift the table.
    std::size_t extra = (h.biCompression == BI_BITFIELDS && size == 40) ? 12 : 0;
    // With DIB_PAL_COLORS the entries are 16-bit palette indices and not four-byte colours.
    return size + extra + n * (usage == DIB_PAL_COLORS ? 2 : 4);
}

bool header_top_down(const BITMAPINFO* bmi) {
    // A core header stores its height unsigned, so it cannot ask for top-down rows.
    return bmi->bmiHeader.biSize >= 40 && bmi->bmiHeader.biHeight < 0;
}

// Decodes the caller's DIB with `rows` rows (0: the header's height) into
// `out`; DIB_PAL_COLORS tables are resolved through the DC's palette.
// The caller's header and table as bytes, DIB_PAL_COLORS indices resolved
// through the DC's palette into RGBQUADs.
std::vector<BYTE> info_copy(Dc* dc, const BITMAPINFO* bmi, UINT usage) {
    std::size_t isize = info_bytes(bmi, usage);
    std::vector<BYTE> info(reinterpret_cast<const BYTE*>(bmi), reinterpret_cast<const BYTE*>(bmi) + isize);
    // The two-byte indices become four-byte colours, so the result is longer than the input and
    // the DIB reader can treat it as an ordinary table. Sixteen indices, 32 bytes, turn into 64
    // bytes.
    if (usage == DIB_PAL_COLORS && bmi->bmiHeader.biSize >= 40 && isize > 0) {
        const std::size_t head =
            bmi->bmiHeader.biSize + ((bmi->bmiHeader.biCompression == BI_BITFIELDS && bmi->bmiHeader.biSize == 40) ? 12 : 0);
        const std::size_t n = isize > head ? (isize - head) / 2 : 0;
        std::vector<BYTE> conv(info.begin(), info.begin() + std::ptrdiff_t(std::min(head, isize)));
        // Without a DC or palette, or for an index past its end, the entry stays black.
        auto pal = dc ? find<Palette>(dc->st.palette, OBJ_PAL) : nullptr;
        for (std::size_t i = 0; i < n; ++i) {
            WORD idx;
            std::memcpy(&idx, info.data() + head + 2 * i, 2);
            PALETTEENTRY e{0, 0, 0, 0};
            if (pal && idx < pal->entries.size()) e = pal->entries[idx];
            conv.push_back(e.peBlue);
            conv.push_back(e.peGreen);
            conv.push_back(e.peRed);
            conv.push_back(0);
        }
        info.swap(conv);
    }
    return info;
}

// The caller's header and table for `rows` rows (0: the header's height).
std::vector<BYTE> input_info(Dc* dc, const BITMAPINFO* bmi, UINT usage, int rows) {
    std::vector<BYTE> info = info_copy(dc, bmi, usage);
    // A band of a larger DIB comes with a header that gives the full height while the bits hold
    // only `rows` rows. Writing the band's height into the copy keeps the reader from expecting
    // the rest; the caller's header is left unchanged.
    if (rows > 0 && info.size() >= 12) {
        if (bmi->bmiHeader.biSize == 12) {
            WORD h = WORD(rows);
            // bcHeight lies at offset 6, behind the four-byte size and the two-byte width; in the
            // longer headers biHeight lies at offset 8.
            std::memcpy(info.data() + 6, &h, 2);
        } else if (info.size() >= 40) {
            // The sign is kept because it carries the row order.
            LONG h = header_top_down(bmi) ? -rows : rows;
            std::memcpy(info.data() + 8, &h, 4);
        }
    }
    return info;
}

// Decodes the caller's DIB with `rows` rows (0: the header's height) into
// `out`; DIB_PAL_COLORS tables are resolved through the DC's palette.
bool decode_input(Dc* dc, const BITMAPINFO* bmi, UINT usage, const void* bits, std::size_t bits_size, int rows,
                  DibImage* out) {
    if (!bmi || !bits) return false;
    std::vector<BYTE> info = input_info(dc, bmi, usage, rows);
    return read_dib_parts(info.data(), info.size(), bits, bits_size, out) == DibStatus::ok;
}

// How many bytes of rows a header describes (for the unsized calls).
std::size_t trusted_bits_size(const BITMAPINFO* bmi, int rows) {
    const DWORD size = bmi->bmiHeader.biSize;
    std::int64_t w, h;
    int bpp;
    DWORD comp = BI_RGB;
    if (size == 12) {
        const auto* c = reinterpret_cast<const BITMAPCOREHEADER*>(bmi);
        w = c->bcWidth, h = c->bcHeight, bpp = c->bcBitCount;
    } else {
        w = bmi->bmiHeader.biWidth, h = bmi->bmiHeader.biHeight, bpp = bmi->bmiHeader.biBitCount;
        comp = bmi->bmiHeader.biCompression;
    }
    // A positive `rows` replaces the header's height, for calls that pass only a band of the
    // picture.
    if (rows > 0) h = rows;
    if (h < 0) h = -h;
    // The length of run-length data does not follow from the picture's size, so the header's own
    // figure is taken.
    if (comp == BI_RLE8 || comp == BI_RLE4) return bmi->bmiHeader.biSizeImage;
    // A size of 0 marks a header that cannot be measured; set_dibits tests for it before it
    // divides by a row's length.
    if (!picture_size_ok(w, h) || bpp <= 0 || bpp > 32) return 0;
    return std::size_t(dib_stride(w, bpp) * std::uint64_t(h));
}

// Wraps a DibImage, whose rows are stored bottom first, as a surface with its top row first: row 0
// starts at the last stored row and the stride is negative. The surface points into d for pixels,
// table and masks, so d must outlive it and keep its buffers.
Surface dib_surface(DibImage& d) {
    Surface s;
    const std::ptrdiff_t stride = std::ptrdiff_t(d.stride());
    s.width = d.width();
    s.height = d.height();
    s.bpp = d.bpp();
    s.alpha_ff = false;
    s.colors = &d.colors;
    s.masks = d.header.biCompression == BI_BITFIELDS ? d.masks : nullptr;
    s.bits = d.bits.data() + (d.height() - 1) * stride;
    s.stride = -stride;
    return s;
}

// The caller's DIB with `rows` rows (0: the header's height) as a surface,
// top row first, with the pixels decode_input gives: uncompressed rows are
// read where they lie (only read, never written), RLE data is decoded into
// `holder`, which also keeps the table and masks the surface refers to.
bool input_surface(Dc* dc, const BITMAPINFO* bmi, UINT usage, const void* bits, std::size_t bits_size, int rows,
                   DibImage* holder, Surface* out) {
    if (!bmi || !bits) return false;
    const DWORD comp = bmi->bmiHeader.biSize >= 40 ? bmi->bmiHeader.biCompression : BI_RGB;
    // Anything but BI_RGB and BI_BITFIELDS goes through the decoder, since its rows cannot be
    // addressed by a fixed stride.
    if (comp != BI_RGB && comp != BI_BITFIELDS) {
        if (!decode_input(dc, bmi, usage, bits, bits_size, rows, holder)) return false;
        *out = dib_surface(*holder);
        return true;
    }
    const std::vector<BYTE> info = input_info(dc, bmi, usage, rows);
    // Fills the holder with header, table and masks only; the pixels stay in the caller's memory,
    // which must therefore remain valid while the surface is in use.
    if (read_dib_header(info.data(), info.size(), holder, nullptr) != DibStatus::ok) return false;
    const std::ptrdiff_t stride = std::ptrdiff_t(holder->stride());
    const int h = holder->height();
    // Every row the patched header describes must be present, because the surface carries no
    // length and later reads are bounded by its width and height alone.
    if (bits_size < std::size_t(stride) * std::size_t(h)) return false;
    Surface s;
    s.width = holder->width();
    s.height = h;
    s.bpp = holder->bpp();
    s.alpha_ff = false;
    s.colors = &holder->colors;
    s.masks = holder->header.biCompression == BI_BITFIELDS ? holder->masks : nullptr;
    BYTE* first = const_cast<BYTE*>(static_cast<const BYTE*>(bits));
    if (header_top_down(bmi)) {
        s.bits = first;
        s.stride = stride;
    } else {
        // Bottom-up data has its top row last: with h = 3 and a stride of 8, row 0 starts at byte
        // 16 and each next row lies 8 bytes earlier.
        s.bits = first + (h - 1) * stride;
        s.stride = -stride;
    }
    *out = s;
    return true;
}

// Whether two surfaces share any byte of their rows.
bool overlaps(const Surface& a, const Surface& b) {
    // Covers the addresses from the lowest row's start to the highest row's end. Either end may be
    // row 0, since the stride can be negative, hence min and max. Two views side by side in one
    // buffer count as overlapping as well, which costs no more than a snapshot.
    auto span = [](const Surface& s, std::uintptr_t* lo, std::uintptr_t* hi) {
        const auto first = reinterpret_cast<std::uintptr_t>(s.row(0));
        const auto last = reinterpret_cast<std::uintptr_t>(s.row(s.height - 1));
        const auto row = std::uintptr_t(s.stride < 0 ? -s.stride : s.stride);
        *lo = std::min(first, last);
        *hi = std::max(first, last) + row;
    };
    std::uintptr_t alo, ahi, blo, bhi;
    span(a, &alo, &ahi);
    span(b, &blo, &bhi);
    return alo < bhi && blo < ahi;
}

// A source for the block transfers: a surface plus monochrome mapping.
struct Source {
    Surface s;
    bool mono = false;
    // A monochrome source gives fg for its zero pixels and bg for the others. The defaults are
    // black and white; StretchBlt replaces them with the destination DC's colours.
    Px fg = 0, bg = 0xFFFFFF;
    Px get(int x, int y) const {
        Px v = s.get(x, y);
        if (mono) return v ? bg : fg;
        return v;
    }
};

// The one stretch rule. Destination (dx, dy, dw, dh) and source (sx, sy, sw,
// sh) are device rectangles whose negative extents mirror. `src` may be null
// when the operation ignores the source.
void stretch_rop(Dc& dc, int dx, int dy, int dw, int dh, const Source* src, int sx, int sy, int sw, int sh,
                 unsigned code, const BrushSampler* br) {
    Surface d = dc_surface(dc);
    if (!d.valid() || dw == 0 || dh == 0) return;
    if (src && (sw == 0 || sh == 0)) return;
    // Negative extents are turned into a positive size and a left or top edge: dx = 20 with dw =
    // -10 covers columns 10 to 19.
    const int D = dw < 0 ? -dw : dw, Dh = dh < 0 ? -dh : dh;
    const int left = dw < 0 ? dx + dw : dx, top = dh < 0 ? dy + dh : dy;
    // Without a source the source extent is set equal to the destination's, so the mapping below
    // becomes one to one and needs no case of its own.
    const int S = src ? (sw < 0 ? -sw : sw) : D, Sh = src ? (sh < 0 ? -sh : sh) : Dh;
    const int sleft = src ? (sw < 0 ? sx + sw : sx) : 0, stop = src ? (sh < 0 ? sy + sh : sy) : 0;
    // Only differing signs mirror; two negative extents cancel out.
    const bool mx = (dw < 0) != (sw < 0) && src, my = (dh < 0) != (sh < 0) && src;
    const QRect area(left, top, D, Dh);
    const QRegion clip = dc_clip(dc, d) & QRegion(area);
    if (clip.isEmpty()) return;
    // Source snapshot when it shares the destination's pixels (overlapping copies).
    Source local;
    std::vector<BYTE> copy;
    // A copy within one surface could read pixels it has already overwritten, as when a window is
    // scrolled down by a row. The whole source is copied first, four bytes a pixel, and src is
    // pointed at the copy, keeping the monochrome setting and its colours. `local` and `copy` are
    // declared outside this block because the loops below still read them.
    if (src && overlaps(src->s, d)) {
        local = *src;
        const int w = src->s.width, h = src->s.height;
        copy.resize(std::size_t(w) * std::size_t(h) * 4);
        Surface c;
        c.bits = copy.data();
        c.width = w;
        c.height = h;
        c.stride = std::ptrdiff_t(w) * 4;
        for (int y = 0; y < h; ++y) copy_pixels(src->s, 0, y, c, 0, y, w);
        local.s = c;
        src = &local;
    }
    const bool need_d = uses_dest(code);
    const bool need_p = ((code >> 4) ^ code) & 0x0F;
    // Source column for each destination column, worked out once for all rows. Stretching 3
    // columns to 6 gives 0 0 1 1 2 2, mirrored 2 2 1 1 0 0; shrinking 4 to 2 gives 0 and 2, so
    // columns are dropped and not blended. The product is 64-bit because two large extents would
    // overflow an int.
    std::vector<int> cols(static_cast<std::size_t>(D));
    for (int i = 0; i < D; ++i) {
        const int j = int(std::int64_t(i) * S / D);
        cols[std::size_t(i)] = sleft + (mx ? S - 1 - j : j);
    }
    // Only the columns have to match one to one. Rows may still be stretched or mirrored, since
    // the source row is worked out anew for each destination row.
    const bool straight = src && code == 0xCC && S == D && !mx;
    // A stretched or mirrored copy between plain surfaces, byte by byte.
    const bool plain_copy = src && code == 0xCC && !src->mono && src->s.plain() && d.plain();
    for (const QRect& c : clip) {
        for (int y = c.top(); y <= c.bottom(); ++y) {
            const int k = y - top;
            if (straight) {
                const int j = int(std::int64_t(k) * Sh / Dh);
                const int srow = stop + (my ? Sh - 1 - j : j);
                // Destination rows that map outside the source are left as they are and not
                // painted black; columns are treated the same way below.
                if (srow < 0 || srow >= src->s.height) continue;
                // Source columns sleft + (x - left), limited to the source.
                int x0 = std::max(c.left(), left - sleft);
                // Source column 0 lands at left - sleft. With left = 100, sleft = -5 and a source
                // 20 wide, the columns that exist cover 105 up to but not including 125.
                int x1 = std::min(c.right() + 1, left - sleft + src->s.width);
                if (x1 <= x0) continue;
                if (!src->mono) {
                    copy_pixels(src->s, sleft + (x0 - left), srow, d, x0, y, x1 - x0);
                } else {
                    for (int x = x0; x < x1; ++x) d.put(x, y, src->get(sleft + (x - left), srow));
                }
                continue;
            }
            const int j = int(std::int64_t(k) * Sh / Dh);
            const int srow = stop + (my ? Sh - 1 - j : j);
            if (src && (srow < 0 || srow >= src->s.height)) continue;
            if (plain_copy) {
                // Source and destination may differ in pixel size, so each has its own step. This
                // path relies on plain() meaning that the colour lies in the first three bytes of
                // a pixel in the same order on both sides.
                const int sb = src->s.bpp / 8, db = d.bpp / 8;
                const BYTE* from = src->s.row(srow);
                BYTE* to = d.row(y);
                // The fourth byte is not taken from the source: it becomes 0xFF or 0, whichever
                // the destination surface keeps there.
                const BYTE fourth = d.alpha_ff ? 0xFF : 0;
                for (int x = c.left(); x <= c.right(); ++x) {
                    const int scol = cols[std::size_t(x - left)];
                    if (scol < 0 || scol >= src->s.width) continue;
                    const BYTE* a = from + std::ptrdiff_t(scol) * sb;
                    BYTE* b = to + std::ptrdiff_t(x) * db;
                    b[0] = a[0];
                    b[1] = a[1];
                    b[2] = a[2];
                    if (db == 4) b[3] = fourth;
                }
                continue;
            }
            with_rop3(code, [&](auto op) {
                for (int x = c.left(); x <= c.right(); ++x) {
                    Px s = 0, p = 0, dv = 0;
                    if (src) {
                        const int scol = cols[std::size_t(x - left)];
                        if (scol < 0 || scol >= src->s.width) continue;
                        s = src->get(scol, srow);
                    }
                    // A pixel the brush does not colour enters the operation as black, because the
                    // source may still have to be drawn there; pat_fill skips such pixels.
                    if (need_p && br && !br->sample(x, y, &p)) p = 0;
                    if (need_d) dv = d.get(x, y);
                    d.put(x, y, op(p, s, dv) & 0xFFFFFF);
                }
            });
        }
    }
    // Reported once for the whole transfer. The paths that return early have changed nothing and
    // report nothing.
    dc_changed(dc, clip.boundingRect());
}

// Device rectangle of a logical origin and extent, with the extent's sign kept.
void device_extent(const DcState& st, int x, int y, int w, int h, int* dx, int* dy, int* dw, int* dh) {
    // Both corners are converted and then subtracted, instead of scaling the extent by itself, so
    // rectangles that share a logical edge also share the device edge and leave no gap or overlap
    // from rounding.
    QPoint a = to_device(st, x, y), b = to_device(st, x + w, y + h);
    *dx = a.x();
    *dy = a.y();
    *dw = b.x() - a.x();
    *dh = b.y() - a.y();
}

// The truth table is the third byte of the operation: SRCCOPY, 0x00CC0020, gives 0xCC.
unsigned rop_code(DWORD rop) { return (rop >> 16) & 0xFF; }
// Bits two apart differ in the source operand alone: 0xCC has unequal pairs and needs a source,
// 0xF0 has none and does not.
bool rop_uses_source(unsigned c) { return ((c >> 2) ^ c) & 0x33; }

// Fills out->s for reading. The screen has to be captured first, and the surface then points into
// `holder`, which the caller must keep until the transfer is done. `area` is used for the screen
// only; other DCs give their whole surface.
bool source_of(Dc& sdc, Source* out, const RECT& area, QImage* holder) {
    if (sdc.kind == DcKind::screen) {
        if (!capture_screen(area, holder) || holder->isNull()) return false;
        out->s.bits = holder->bits();
        out->s.width = holder->width();
        out->s.height = holder->height();
        out->s.stride = holder->bytesPerLine();
        return true;
    }
    out->s = dc_surface(sdc);
    if (!out->s.valid()) return false;
    // Only a one-bit device bitmap selected into a memory DC is mapped to text and background
    // colours. A one-bit section is left out because it brings its own colour table.
    if (sdc.kind == DcKind::memory)
        if (auto bm = find_bitmap(sdc.st.bitmap)) out->mono = !bm->section && bm->bits_pixel == 1;
    return true;
}

}  // namespace
}  // namespace win32::gdi

using namespace win32::gdi;
using win32::DibImage;

HBITMAP CreateCompatibleBitmap(HDC, int width, int height) {
    if (width < 0 || height < 0) return nullptr;
    // If either side is 0 both become 1, so a request for 0 by 50 gives a 1 by 1 bitmap and not a
    // null handle.
    if (width == 0 || height == 0) width = height = 1;
    auto b = new_device_bitmap(width, height);
    return b ? static_cast<HBITMAP>(add_object(b)) : nullptr;
}

HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bits, const void* rows) {
    if (width <= 0 || height <= 0 || planes != 1) return nullptr;
    auto b = new_device_bitmap(width, height);
    if (!b) return nullptr;
    if (bits == 1) {
        b->bits_pixel = 1;
        b->image.fill(0xFF000000u);
        // One-bit rows are padded to 16 bits: a width of 17 takes 4 bytes a row.
        const std::size_t stride = std::size_t((width + 15) / 16) * 2;
        const BYTE* p = static_cast<const BYTE*>(rows);
        for (int y = 0; y < height; ++y) {
            auto* d = reinterpret_cast<QRgb*>(b->image.scanLine(y));
            for (int x = 0; x < width; ++x) {
                // The leftmost pixel is the top bit: x = 10 is in byte 1, shifted right by 5.
                // Without data the bitmap stays black.
                const bool on = p ? (p[std::size_t(y) * stride + std::size_t(x / 8)] >> (7 - x % 8)) & 1 : false;
                d[x] = on ? 0xFFFFFFFFu : 0xFF000000u;
            }
        }
    } else if (bits == 32 && rows) {
        const BYTE* p = static_cast<const BYTE*>(rows);
        for (int y = 0; y < height; ++y) {
            auto* d = reinterpret_cast<QRgb*>(b->image.scanLine(y));
            std::memcpy(d, p + std::size_t(y) * std::size_t(width) * 4, std::size_t(width) * 4);
            // The copied rows bring the caller's top byte along, so it is set to 0xFF again.
            for (int x = 0; x < width; ++x) d[x] |= 0xFF000000u;
        }
    }
    return static_cast<HBITMAP>(add_object(b));
}

// Hands out four bytes a pixel, top row first and without padding, whatever depth the bitmap
// stores. Only whole pixels are written: with bytes = 10 two pixels are filled and 8 is returned.
LONG GetBitmapBits(HBITMAP bm, LONG bytes, LPVOID out) {
    auto b = find_bitmap(bm);
    if (!b || bytes <= 0 || !out) return 0;
    Surface s = bitmap_surface(*b);
    if (!s.valid()) return 0;
    const std::size_t total = std::size_t(b->width) * std::size_t(b->height) * 4;
    const std::size_t n = std::min<std::size_t>(std::size_t(bytes), total);
    BYTE* o = static_cast<BYTE*>(out);
    for (std::size_t i = 0; i < n / 4; ++i) {
        const int x = int(i % std::size_t(b->width)), y = int(i / std::size_t(b->width));
        const Px p = s.get(x, y);
        o[4 * i] = BYTE(p);
        o[4 * i + 1] = BYTE(p >> 8);
        o[4 * i + 2] = BYTE(p >> 16);
        o[4 * i + 3] = 0xFF;
    }
    return LONG(n / 4 * 4);
}

// Takes the layout GetBitmapBits gives, so the two can be used as a pair. The fourth byte of each
// pixel is ignored, a trailing part of a pixel is dropped, and pixels past the given length keep
// their old value.
LONG SetBitmapBits(HBITMAP bm, DWORD bytes, const void* in) {
    auto b = find_bitmap(bm);
    if (!b || !in) return 0;
    Surface s = bitmap_surface(*b);
    if (!s.valid()) return 0;
    const std::size_t total = std::size_t(b->width) * std::size_t(b->height) * 4;
    const std::size_t n = std::min<std::size_t>(bytes, total);
    const BYTE* p = static_cast<const BYTE*>(in);
    for (std::size_t i = 0; i < n / 4; ++i) {
        const int x = int(i % std::size_t(b->width)), y = int(i / std::size_t(b->width));
        s.put(x, y, Px(p[4 * i]) | Px(p[4 * i + 1]) << 8 | Px(p[4 * i + 2]) << 16);
    }
    return LONG(n / 4 * 4);
}

// A section object for the header of `bmi`, without its pixel memory; null
// for a header that is refused or a compression other than BI_RGB/BI_BITFIELDS.
static std::shared_ptr<Bitmap> new_section(HDC hdc, const BITMAPINFO* bmi, UINT usage) {
    if (!bmi) return nullptr;
    // Only the header and table are read.
    DibImage info;
    std::size_t consumed = 0;
    auto dc = find_dc(hdc);
    const std::vector<BYTE> buf = info_copy(dc.get(), bmi, usage);
    if (win32::read_dib_header(buf.data(), buf.size(), &info, &consumed) != win32::DibStatus::ok) return nullptr;
    // A core header has no compression field, so it counts as BI_RGB and the field is not read
    // from it.
    const DWORD comp = bmi->bmiHeader.biSize >= 40 ? bmi->bmiHeader.biCompression : BI_RGB;
    if (comp != BI_RGB && comp != BI_BITFIELDS) return nullptr;
    auto b = std::make_shared<Bitmap>();
    b->type = OBJ_BITMAP;
    b->section = true;
    b->width = info.width();
    b->height = info.height();
    b->bits_pixel = info.bpp();
    b->top_down = header_top_down(bmi);
    b->bih = info.header;
    // The stored header is to describe the section as the caller did, so the compression comes
    // from the caller's header and a top-down height gets its minus sign back; width and height
    // beside it stay positive.
    b->bih.biCompression = comp;
    if (b->top_down) b->bih.biHeight = -b->bih.biHeight;
    std::memcpy(b->masks, info.masks, sizeof b->masks);
    b->colors = info.colors;
    // Only the size is set here. The two callers differ in where the memory comes from, and `bits`
    // must be set before the bitmap becomes a handle.
    b->bits_size = std::size_t(dib_stride(b->width, info.bpp()) * std::uint64_t(b->height));
    return b;
}

HBITMAP CreateDIBSection(HDC hdc, const BITMAPINFO* bmi, UINT usage, void** bits, HANDLE section, DWORD offset) {
    // Cleared first, so that each failure below leaves the caller with a null pointer and not a
    // stale one.
    if (bits) *bits = nullptr;
    // Memory backed by a file mapping is not supported; CreateDIBSectionShared is the way to bring
    // memory of one's own.
    if (section || offset) return nullptr;
    auto b = new_section(hdc, bmi, usage);
    if (!b) return nullptr;
    // The trailing parentheses zero the memory, so a new section starts with all bytes 0. The
    // nothrow form turns a failed allocation into a null handle.
    b->bits.reset(new (std::nothrow) BYTE[b->bits_size]());
    if (!b->bits) return nullptr;
    // The bitmap owns this memory; the caller's pointer is good only as long as the bitmap holds
    // it.
    if (bits) *bits = b->bits.get();
    return static_cast<HBITMAP>(add_object(b));
}

HBITMAP CreateDIBSectionShared(const BITMAPINFO* bmi, std::shared_ptr<BYTE[]> bits, std::size_t bits_size) {
    if (!bits) return nullptr;
    auto b = new_section(nullptr, bmi, DIB_RGB_COLORS);
    // The buffer must hold every row the header describes, because later drawing is limited by the
    // picture's size and not by bits_size.
    if (!b || bits_size < b->bits_size) return nullptr;
    // Ownership is shared: the memory lives until both the bitmap and the other holders have let
    // go of it.
    b->bits = std::move(bits);
    return static_cast<HBITMAP>(add_object(b));
}

// Writes the decoded rows of `dib` into a bitmap; the clip does not apply.
// Stored row j of the data is scan start + j: counted from the bottom of a
// DIB of `total_height` rows, or from the top for top-down data.
static int put_rows(Bitmap& bm, const Surface& s, UINT start, int total_height, bool top_down) {
    Surface d = bitmap_surface(bm);
    if (!d.valid()) return 0;
    const int w = std::min(d.width, s.width), n = s.height;
    int done = 0;
    for (int j = 0; j < n; ++j) {
        const std::int64_t scan = std::int64_t(start) + j;
        const std::int64_t row = top_down ? scan : total_height - 1 - scan;
        // Scans that fall outside the bitmap are skipped and not counted. With total_height = 100,
        // bottom-up scan 0 is row 99, so on a bitmap 60 rows high only scans 40 to 99 land.
        if (row < 0 || row >= d.height) continue;
        const int srow = top_down ? j : n - 1 - j;  // in the decoded picture, top row first
        copy_pixels(s, 0, srow, d, 0, int(row), w);
        ++done;
    }
    return done;
}

static int set_dibits(HDC hdc, HBITMAP hbm, UINT start, UINT lines, const void* bits, std::size_t bits_size,
                      const BITMAPINFO* bmi, UINT usage) {
    auto bm = find_bitmap(hbm);
    // The upper limit on `lines` also keeps the conversions to int below positive.
    if (!bm || !bmi || !bits || lines == 0 || lines > UINT(kMaxPictureSide)) return 0;
    auto dc = find_dc(hdc);
    const int total = bmi->bmiHeader.biSize == 12
                          ? reinterpret_cast<const BITMAPCOREHEADER*>(bmi)->bcHeight
                          : (bmi->bmiHeader.biHeight < 0 ? -bmi->bmiHeader.biHeight : bmi->bmiHeader.biHeight);
    const bool top_down = header_top_down(bmi);
    // Uncompressed data shorter than `lines` rows: the rows present are
    // copied, the missing ones become black.
    const std::size_t full = trusted_bits_size(bmi, int(lines));
    const DWORD comp = bmi->bmiHeader.biSize == 12 ? BI_RGB : bmi->bmiHeader.biCompression;
    UINT have = lines;
    // full / lines is the length of one row. For 10 rows of 32 bytes and 100 bytes of data, have
    // becomes 3 and the other 7 rows are filled with black. Run-length data is left to the
    // decoder, since its length says nothing about the number of rows.
    if ((comp == BI_RGB || comp == BI_BITFIELDS) && full > 0 && bits_size < full)
        have = UINT(bits_size / (full / lines));
    DibImage dib;
    Surface rows;
    // The height passed on is `have` and not `lines`, or input_surface would refuse the data as
    // too short.
    if (have > 0 && !input_surface(dc.get(), bmi, usage, bits, bits_size, int(have), &dib, &rows)) return 0;
    // Top-down data lists the first scans first; bottom-up rows are the
    // bottom scans first, and both hold the first `have` rows of the data.
    int done = have > 0 ? put_rows(*bm, rows, start, total, top_down) : 0;
    if (have < lines) {
        DibImage black;
        if (win32::make_dib(&black, std::max(bm->width, 1), int(lines - have), 24)) {
            // The black rows take the scans that follow the ones present, start + have onwards, so
            // for bottom-up data they lie above them in the picture.
            put_rows(*bm, dib_surface(black), start + have, total, top_down);
        }
    }
    // Counts the rows taken from the data; the black ones are not included.
    return done;
}

int SetDIBits(HDC hdc, HBITMAP bm, UINT start, UINT lines, const void* bits, const BITMAPINFO* bmi, UINT usage) {
    if (!bmi) return 0;
    // Without a size from the caller the header's own figure is used. It equals what set_dibits
    // works out for uncompressed data, so the branch for short data is not taken on this way in.
    return set_dibits(hdc, bm, start, lines, bits, trusted_bits_size(bmi, int(lines)), bmi, usage);
}
int SetDIBitsN(HDC hdc, HBITMAP bm, UINT start, UINT lines, const void* bits, std::size_t bits_size,
               const BITMAPINFO* bmi, UINT usage) {
    return set_dibits(hdc, bm, start, lines, bits, bits_size, bmi, usage);
}

HBITMAP CreateDIBitmap(HDC hdc, const BITMAPINFOHEADER* header, DWORD init, const void* bits, const BITMAPINFO* bmi,
                       UINT usage) {
    if (!header) return nullptr;
    std::int64_t w, h;
    if (header->biSize == 12) {
        const auto* c = reinterpret_cast<const BITMAPCOREHEADER*>(header);
        w = c->bcWidth, h = c->bcHeight;
    } else {
        w = header->biWidth, h = header->biHeight;
    }
    // The bitmap's size comes from `header` alone, while its pixels are described by `bmi`. The
    // two may differ: put_rows limits the copy to what both have.
    if (h < 0) h = -h;
    if (!picture_size_ok(w, h)) return nullptr;
    auto b = new_device_bitmap(int(w), int(h));
    if (!b) return nullptr;
    HBITMAP hb = static_cast<HBITMAP>(add_object(b));
    // The handle has to exist before this step because SetDIBits looks the bitmap up by it. It is
    // returned even if no row could be copied, and the bitmap is then black.
    if ((init & CBM_INIT) && bits && bmi) {
        int rows = bmi->bmiHeader.biSize == 12 ? reinterpret_cast<const BITMAPCOREHEADER*>(bmi)->bcHeight
                                               : bmi->bmiHeader.biHeight;
        if (rows < 0) rows = -rows;
        SetDIBits(hdc, hb, 0, UINT(rows), bits, bmi, usage);
    }
    return hb;
}

// Works in up to three steps: a header with biBitCount 0 is filled in from the bitmap, a null
// `bits` stops after size and colour table are written, and otherwise the rows are converted to
// the depth the header asks for. A caller can thus ask first, allocate biSizeImage bytes and call
// again.
int GetDIBits(HDC hdc, HBITMAP hbm, UINT start, UINT lines, void* bits, BITMAPINFO* bmi, UINT usage) {
    auto bm = find_bitmap(hbm);
    auto dc = find_dc(hdc);
    if (!bm || !dc || !bmi) return 0;
    BITMAPINFOHEADER& h = bmi->bmiHeader;
    if (h.biSize < 40) return 0;
    if (h.biBitCount == 0) {
        // Describe the bitmap itself.
        h.biWidth = bm->width;
        h.biHeight = bm->height;
        h.biPlanes = 1;
        h.biBitCount = WORD(bm->section ? bm->bih.biBitCount : 32);
        h.biCompression = BI_RGB;
        h.biSizeImage = DWORD(dib_stride(bm->width, h.biBitCount) * std::uint64_t(bm->height));
        h.biClrUsed = 0;
        h.biClrImportant = 0;
        // With a buffer given, the description just written serves as the request and the rows
        // follow in the same call.
        if (!bits) return 1;
    }
    const int bpp = h.biBitCount;
    if (!(bpp == 1 || bpp == 4 || bpp == 8 || bpp == 16 || bpp == 24 || bpp == 32)) return 0;
    if (h.biCompression != BI_RGB && !(h.biCompression == BI_BITFIELDS && (bpp == 16 || bpp == 32))) return 0;
    // A header without a usable size gets the bitmap's, bottom-up; a negative height is kept as a
    // request for top-down rows.
    if (h.biWidth <= 0 || h.biHeight == 0) {
        h.biWidth = bm->width;
        h.biHeight = bm->height;
    }
    const bool top_down = h.biHeight < 0;
    const int W = h.biWidth, H = top_down ? -h.biHeight : h.biHeight;
    if (!picture_size_ok(W, H)) return 0;
    const std::size_t stride = std::size_t(dib_stride(W, bpp));
    h.biPlanes = 1;
    // Holds the size of the whole picture, also when fewer lines are asked for.
    h.biSizeImage = DWORD(stride * std::size_t(H));

    // Colour table of the output: the DC's palette unless it is the default
    // one, else a fixed table for the depth; 2^bpp entries, missing ones black.
    std::vector<RGBQUAD> table;
    if (bpp <= 8) {
        const std::size_t n = std::size_t(1) << bpp;
        auto pal = find<Palette>(dc->st.palette, OBJ_PAL);
        if (pal && !pal->stock) {
            for (const auto& e : pal->entries) table.push_back(RGBQUAD{e.peBlue, e.peGreen, e.peRed, 0});
        } else if (bpp == 8) {
            for (const auto& e : halftone_entries()) table.push_back(RGBQUAD{e.peBlue, e.peGreen, e.peRed, 0});
        } else if (bpp == 4) {
            static const BYTE fixed16[16][3] = {{0, 0, 0},       {0, 0, 128},   {0, 128, 0},   {0, 128, 128},
                                                {128, 0, 0},     {128, 0, 128}, {128, 128, 0}, {128, 128, 128},
                                                {192, 192, 192}, {0, 0, 255},   {0, 255, 0},   {0, 255, 255},
                                                {255, 0, 0},     {255, 0, 255}, {255, 255, 0}, {255, 255, 255}};
            for (auto& c : fixed16) table.push_back(RGBQUAD{c[2], c[1], c[0], 0});
        } else {
            table = {RGBQUAD{0, 0, 0, 0}, RGBQUAD{255, 255, 255, 0}};
        }
        // Cuts as well as fills: a palette of 20 entries at 4 bits is reduced to 16, so each index
        // found below fits its bits.
        table.resize(n, RGBQUAD{0, 0, 0, 0});
        // The caller must leave room for 2^bpp entries behind the header, 1024 bytes at 8 bits.
        // With another usage the pixels are still matched against the table, but it is not written
        // out.
        if (usage == DIB_RGB_COLORS)
            for (std::size_t i = 0; i < n; ++i) bmi->bmiColors[i] = table[i];
        h.biClrUsed = 0;
    }
    if (!bits) return 1;
    if (start >= UINT(H)) return 0;
    // Lines past the picture's end are dropped: H = 100, start = 90 and lines = 20 give 10.
    const UINT n = std::min<UINT>(lines, UINT(H) - start);

    DWORD masks[3] = {0, 0, 0};
    if (h.biCompression == BI_BITFIELDS) {
        // Offset 40 is right for all the headers accepted here: the masks follow a 40-byte header,
        // and the longer ones have their mask fields at that place.
        const auto* m = reinterpret_cast<const DWORD*>(reinterpret_cast<const BYTE*>(bmi) + 40);
        std::memcpy(masks, m, sizeof masks);
    }
    Surface src = bitmap_surface(*bm);
    if (!src.valid()) return 0;
    // Remembers the index found for each colour, because nearest_index would otherwise be asked
    // again for each pixel of a large even area.
    std::unordered_map<Px, int> nearest;
    BYTE* out = static_cast<BYTE*>(bits);
    for (UINT k = 0; k < n; ++k) {
        const std::int64_t scan = std::int64_t(start) + k;
        // The rows are counted in the requested height, not the bitmap's. For H = 5 and a bitmap 3
        // rows high, scans 0 and 1 of bottom-up output are rows 4 and 3, which do not exist and
        // come out as zeros.
        const std::int64_t row = top_down ? scan : H - 1 - scan;
        BYTE* o = out + std::size_t(k) * stride;
        const bool whole = row >= 0 && row < src.height && bpp > 8 && W <= src.width;
        // A row that the copy fills needs only its padding cleared.
        const std::size_t filled = whole ? std::size_t(W) * std::size_t(bpp / 8) : 0;
        // At 8 bits and below `filled` is 0, so the whole row is cleared; the packing further down
        // ORs its indices in and depends on that.
        std::memset(o + filled, 0, stride - filled);
        if (row < 0 || row >= src.height) continue;
        // A surface of a single row laid over the output, so that copy_pixels does the conversion
        // to the requested depth and masks.
        Surface d;
        d.bits = o;
        d.width = W;
        d.height = 1;
        d.stride = std::ptrdiff_t(stride);
        d.bpp = bpp;
        d.alpha_ff = false;
        d.masks = h.biCompression == BI_BITFIELDS ? masks : nullptr;
        d.colors = &table;
        const int w = std::min(W, src.width);
        if (bpp > 8) {
            copy_pixels(src, 0, int(row), d, 0, 0, w);
            continue;
        }
        const int per = 8 / bpp;
        for (int x = 0; x < w; ++x) {
            const Px p = src.get(x, int(row));
            auto it = nearest.find(p);
            int idx;
            if (it == nearest.end()) {
                idx = nearest_index(table.data(), int(table.size()), p);
                nearest.emplace(p, idx);
            } else {
                idx = it->second;
            }
            // The leftmost pixel takes the highest bits. At 4 bits x = 0 is shifted by 4 and x = 1
            // by 0; at 1 bit x = 10 goes to byte 1, shifted by 5.
            o[x / per] = BYTE(o[x / per] | (idx << (8 - bpp * (x % per + 1))));
        }
    }
    return int(n);
}

static int stretch_dibits(HDC hdc, int xd, int yd, int wd, int hd, int xs, int ys, int ws, int hs, const void* bits,
                          std::size_t bits_size, const BITMAPINFO* bmi, UINT usage, DWORD rop) {
    auto dc = find_dc(hdc);
    if (!dc || !bmi) return 0;
    RecordScope rec(dc.get(), "StretchDIBits");
    // The device rectangle is needed here for the record alone, so it is worked out only while
    // recording is on.
    if (rec.on()) {
        int dx, dy, dw, dh;
        device_extent(dc->st, xd, yd, wd, hd, &dx, &dy, &dw, &dh);
        rec.set({xd, yd, wd, hd, xs, ys, ws, hs}, QRect(dx, dy, dw, dh), rop);
    }
    const unsigned code = rop_code(rop);
    DibImage dib;
    Source src;
    // Rows of 0 means the header's height, since this call passes the whole DIB and not a band of
    // it. `dib` keeps the table and any decoded pixels, so it has to live until stretch_rop is
    // done.
    if (!input_surface(dc.get(), bmi, usage, bits, bits_size, 0, &dib, &src.s)) return 0;
    // Source rows count from the bottom for bottom-up DIBs.
    const bool top_down = header_top_down(bmi);
    const int H = src.s.height;
    int dx, dy, dw, dh;
    device_extent(dc->st, xd, yd, wd, hd, &dx, &dy, &dw, &dh);
    // The source surface has its top row first, but ys counts from the bottom for bottom-up data:
    // with H = 100, ys = 10 and hs = 20 the rectangle starts at row 70 and ends at row 89.
    int sy = top_down ? ys : H - ys - hs;
    if (hs < 0) sy = top_down ? ys : H - ys;  // mirrored source: same rows, extent keeps its sign
    BrushSampler br = brush_sampler(*dc, static_cast<HBRUSH>(dc->st.brush), true);
    stretch_rop(*dc, dx, dy, dw, dh, &src, xs, sy, ws, hs, code, &br);
    return hd < 0 ? -hd : hd;
}

int StretchDIBits(HDC hdc, int xd, int yd, int wd, int hd, int xs, int ys, int ws, int hs, const void* bits,
                  const BITMAPINFO* bmi, UINT usage, DWORD rop) {
    if (!bmi) return 0;
    return stretch_dibits(hdc, xd, yd, wd, hd, xs, ys, ws, hs, bits, trusted_bits_size(bmi, 0), bmi, usage, rop);
}
int StretchDIBitsN(HDC hdc, int xd, int yd, int wd, int hd, int xs, int ys, int ws, int hs, const void* bits,
                   std::size_t bits_size, const BITMAPINFO* bmi, UINT usage, DWORD rop) {
    return stretch_dibits(hdc, xd, yd, wd, hd, xs, ys, ws, hs, bits, bits_size, bmi, usage, rop);
}

int SetDIBitsToDevice(HDC hdc, int xd, int yd, DWORD w, DWORD h, int xs, int ys, UINT startScan, UINT lines,
                      const void* bits, const BITMAPINFO* bmi, UINT usage) {
    auto dc = find_dc(hdc);
    // The limits keep the unsigned arguments within int, which the record, the clip rectangle and
    // the row counts convert them to.
    if (!dc || !bmi || lines == 0 || lines > UINT(kMaxPictureSide) || w > DWORD(kMaxPictureSide) ||
        h > DWORD(kMaxPictureSide))
        return 0;
    RecordScope rec(dc.get(), "SetDIBitsToDevice");
    if (rec.on())
        rec.set({xd, yd, int(w), int(h), xs, ys, int(startScan), int(lines)},
                QRect(to_device(dc->st, xd, yd), QSize(int(w), int(h))), SRCCOPY);
    DibImage dib;
    Surface s;
    if (!input_surface(dc.get(), bmi, usage, bits, trusted_bits_size(bmi, int(lines)), int(lines), &dib, &s))
        return 0;
    const bool top_down = header_top_down(bmi);
    const int total = bmi->bmiHeader.biSize == 12
                          ? reinterpret_cast<const BITMAPCOREHEADER*>(bmi)->bcHeight
                          : (top_down ? -bmi->bmiHeader.biHeight : bmi->bmiHeader.biHeight);
    // Build a full-height view: scan s of the DIB is row (lines - 1 - (s - startScan)) of `dib`.
    Surface d = dc_surface(*dc);
    if (!d.valid()) return 0;
    const QPoint o = to_device(dc->st, xd, yd);
    const QRegion clip = dc_clip(*dc, d) & QRegion(o.x(), o.y(), int(w), int(h));
    for (const QRect& c : clip) {
        for (int y = c.top(); y <= c.bottom(); ++y) {
            const int k = y - o.y();
            // DIB row of this destination row, counted from the bottom (or top).
            const std::int64_t scan = top_down ? std::int64_t(ys) + k : std::int64_t(ys) + (std::int64_t(h) - 1 - k);
            // Picks the band out of the whole picture. For bottom-up data with ys = 0 and h = 50
            // the top row is scan 49; if the band holds scans 40 to 49, rel is 9 and srow 0. Rows
            // whose scan is not in this band are left for another call.
            const std::int64_t rel = scan - startScan;
            if (rel < 0 || rel >= s.height) continue;
            const int srow = top_down ? int(rel) : s.height - 1 - int(rel);
            // Columns of the source that exist.
            int x0 = c.left(), x1 = c.right() + 1;
            // Source column 0 lies at o.x() - xs, which limits both ends: a negative xs moves the
            // first drawn column right, and a narrow source ends the row early.
            x0 = std::max(x0, o.x() - xs);
            x1 = std::min(x1, o.x() - xs + s.width);
            if (x1 > x0) copy_pixels(s, xs + (x0 - o.x()), srow, d, x0, y, x1 - x0);
        }
    }
    dc_changed(*dc, clip.boundingRect());
    (void)total;
    return int(lines);
}

BOOL StretchBlt(HDC hdst, int x, int y, int w, int h, HDC hsrc, int xs, int ys, int ws, int hs, DWORD rop) {
    auto dc = find_dc(hdst);
    if (!dc) return FALSE;
    const unsigned code = rop_code(rop);
    int dx, dy, dw, dh;
    device_extent(dc->st, x, y, w, h, &dx, &dy, &dw, &dh);
    RecordScope rec(dc.get(), "StretchBlt");
    rec.set({x, y, w, h, xs, ys, ws, hs}, QRect(dx, dy, dw, dh), rop);
    BrushSampler br = brush_sampler(*dc, static_cast<HBRUSH>(dc->st.brush), true);
    // An operation without a source does not look at hsrc, so it works with a null source DC; the
    // other operations fail without one.
    if (!rop_uses_source(code)) {
        stretch_rop(*dc, dx, dy, dw, dh, nullptr, 0, 0, 0, 0, code, &br);
        return TRUE;
    }
    auto sdc = find_dc(hsrc);
    if (!sdc) return FALSE;
    int sx, sy, sw, sh;
    // The source rectangle goes through the source DC's own mapping, so the two DCs may use
    // different units. Signs are kept because stretch_rop compares them to decide on mirroring.
    device_extent(sdc->st, xs, ys, ws, hs, &sx, &sy, &sw, &sh);
    Source src;
    QImage holder;
    // Ordered edges, since sw and sh may be negative and the capture needs a proper rectangle.
    const RECT area{std::min(sx, sx + sw), std::min(sy, sy + sh), std::max(sx, sx + sw), std::max(sy, sy + sh)};
    if (!source_of(*sdc, &src, area, &holder)) return FALSE;
    if (sdc->kind == DcKind::screen) {  // the capture starts at the area's corner
        sx -= area.left;
        sy -= area.top;
    }
    // The colours come from the destination DC and not from the source's; they take effect only if
    // source_of found a monochrome bitmap.
    src.fg = px_from_colorref(resolve_color(*dc, dc->st.text));
    src.bg = px_from_colorref(resolve_color(*dc, dc->st.bk));
    stretch_rop(*dc, dx, dy, dw, dh, &src, sx, sy, sw, sh, code, &br);
    return TRUE;
}

BOOL BitBlt(HDC hdst, int x, int y, int w, int h, HDC hsrc, int xs, int ys, DWORD rop) {
    auto dc = find_dc(hdst);
    if (!dc) return FALSE;
    RecordScope rec(dc.get(), "BitBlt");
    if (rec.on()) {
        int dx, dy, dw, dh;
        device_extent(dc->st, x, y, w, h, &dx, &dy, &dw, &dh);
        rec.set({x, y, w, h, xs, ys}, QRect(dx, dy, dw, dh), rop);
    }
    // The source extent is the destination's, in the source's own units.
    auto sdc = find_dc(hsrc);
    int ws = w, hs = h;
    // Pixels are to be copied one to one, so the size on the device is turned back into the
    // source's units. If the destination draws 2 pixels per unit and the source uses MM_TEXT, w =
    // 50 covers 100 pixels and ws becomes 100. Subtracting the converted origin leaves an extent
    // free of the source's offset.
    if (sdc && (dc->st.map_mode != MM_TEXT || sdc->st.map_mode != MM_TEXT)) {
        int dx, dy, dw, dh;
        device_extent(dc->st, x, y, w, h, &dx, &dy, &dw, &dh);
        const QPoint a = to_logical(sdc->st, 0, 0), b = to_logical(sdc->st, dw, dh);
        ws = b.x() - a.x();
        hs = b.y() - a.y();
    }
    // A missing source DC is left to StretchBlt, which accepts it if the operation needs no
    // source.
    return StretchBlt(hdst, x, y, w, h, hsrc, xs, ys, ws, hs, rop);
}

BOOL PatBlt(HDC hdc, int x, int y, int w, int h, DWORD rop) {
    auto dc = find_dc(hdc);
    if (!dc) return FALSE;
    const unsigned code = rop_code(rop);
    int dx, dy, dw, dh;
    device_extent(dc->st, x, y, w, h, &dx, &dy, &dw, &dh);
    RecordScope rec(dc.get(), "PatBlt");
    rec.set({x, y, w, h}, QRect(dx, dy, dw, dh), rop);
    // There is no source here, so an operation that depends on one fails instead of running with
    // zeros.
    if (rop_uses_source(code)) return FALSE;
    if (dw == 0 || dh == 0) return TRUE;
    // pat_fill ignores an empty rectangle, so negative extents are turned round first.
    const QRect r(dw < 0 ? dx + dw : dx, dh < 0 ? dy + dh : dy, dw < 0 ? -dw : dw, dh < 0 ? -dh : dh);
    BrushSampler br = brush_sampler(*dc, static_cast<HBRUSH>(dc->st.brush), true);
    // Operations without a pattern go on: DSTINVERT, 0x55, works with a null brush too.
    if (br.null() && ((code >> 4) ^ code) & 0x0F) {
        // A null brush paints nothing where the pattern matters.
        return TRUE;
    }
    pat_fill(*dc, r, br, code);
    return TRUE;
}

int FillRect(HDC hdc, const RECT* rc, HBRUSH hb) {
    auto dc = find_dc(hdc);
    if (!dc || !rc) return 0;
    RecordScope rec(dc.get(), "FillRect", hb);
    rec.set({rc->left, rc->top, rc->right, rc->bottom}, device_rect(dc->st, rc->left, rc->top, rc->right, rc->bottom));
    // An empty or reversed rectangle counts as done, and this is tested before the brush is looked
    // at. The test uses the logical values, since a mapping may flip the axes.
    if (rc->left >= rc->right || rc->top >= rc->bottom) return 1;
    BrushSampler br = brush_sampler(*dc, hb, true);
    // A brush that exists but paints nothing is a success; `keep` is empty only when the handle
    // named no brush.
    if (br.null()) return br.keep ? 1 : 0;
    pat_fill(*dc, device_rect(dc->st, rc->left, rc->top, rc->right, rc->bottom), br, 0xF0);
    return 1;
}

int FrameRect(HDC hdc, const RECT* rc, HBRUSH hb) {
    auto dc = find_dc(hdc);
    if (!dc || !rc) return 0;
    RecordScope rec(dc.get(), "FrameRect", hb);
    rec.set({rc->left, rc->top, rc->right, rc->bottom}, device_rect(dc->st, rc->left, rc->top, rc->right, rc->bottom));
    if (rc->left >= rc->right || rc->top >= rc->bottom) return 1;
    BrushSampler br = brush_sampler(*dc, hb, true);
    if (br.null()) return br.keep ? 1 : 0;
    const QRect r = device_rect(dc->st, rc->left, rc->top, rc->right, rc->bottom);
    // Four strips one device pixel thick, whatever the mapping. QRect's right() and bottom() are
    // the last column and row inside, so the frame stays within the rectangle. Corners are painted
    // twice, which does no harm as 0xF0 does not depend on the old pixel.
    pat_fill(*dc, QRect(r.left(), r.top(), r.width(), 1), br, 0xF0);
    pat_fill(*dc, QRect(r.left(), r.bottom(), r.width(), 1), br, 0xF0);
    pat_fill(*dc, QRect(r.left(), r.top(), 1, r.height()), br, 0xF0);
    pat_fill(*dc, QRect(r.right(), r.top(), 1, r.height()), br, 0xF0);
    return 1;
}

BOOL InvertRect(HDC hdc, const RECT* rc) {
    auto dc = find_dc(hdc);
    if (!dc || !rc) return FALSE;
    RecordScope rec(dc.get(), "InvertRect");
    rec.set({rc->left, rc->top, rc->right, rc->bottom}, device_rect(dc->st, rc->left, rc->top, rc->right, rc->bottom));
    if (rc->left >= rc->right || rc->top >= rc->bottom) return TRUE;
    // 0x55 inverts the destination and does not use the pattern, so an empty sampler will do and
    // pat_fill does not call sample().
    BrushSampler none;
    pat_fill(*dc, device_rect(dc->st, rc->left, rc->top, rc->right, rc->bottom), none, 0x55);
    return TRUE;
}

COLORREF SetPixel(HDC hdc, int x, int y, COLORREF c) {
    auto dc = find_dc(hdc);
    if (!dc) return CLR_INVALID;
    Surface s = dc_surface(*dc);
    const QPoint p = to_device(dc->st, x, y);
    // A point outside the clip is not painted and gives CLR_INVALID, which SetPixelV turns into
    // FALSE.
    if (!s.valid() || !dc_clip(*dc, s).contains(p)) return CLR_INVALID;
    s.put(p.x(), p.y(), px_from_colorref(resolve_color(*dc, c)));
    dc_changed(*dc, QRect(p, QSize(1, 1)));
    // Reads the pixel back, so the result is the colour the surface could hold and may differ from
    // c at low depths.
    return colorref_from_px(s.get(p.x(), p.y()));
}
BOOL SetPixelV(HDC hdc, int x, int y, COLORREF c) { return SetPixel(hdc, x, y, c) != CLR_INVALID; }

COLORREF GetPixel(HDC hdc, int x, int y) {
    auto dc = find_dc(hdc);
    if (!dc) return CLR_INVALID;
    Surface s = dc_surface(*dc);
    const QPoint p = to_device(dc->st, x, y);
    // Reading obeys the clip as well: a point that may not be painted cannot be read either.
    if (!s.valid() || !dc_clip(*dc, s).contains(p)) return CLR_INVALID;
    return colorref_from_px(s.get(p.x(), p.y()));
}

BOOL FillRgn(HDC hdc, HRGN rgn, HBRUSH hb) {
    auto dc = find_dc(hdc);
    auto r = find<Region>(rgn, OBJ_REGION);
    if (!dc || !r) return FALSE;
    BrushSampler br = brush_sampler(*dc, hb, true);
    if (br.null()) return TRUE;
    // Region coordinates are logical; with MM_TEXT that is the device offset.
    for (const QRect& q : r->rgn) {
        // QRect's right and bottom are inclusive while device_rect takes the edge behind them, so
        // columns 0 to 9 are passed as 0 and 10. Without the + 1 neighbouring rectangles of the
        // region would leave gaps.
        const QRect d = device_rect(dc->st, q.left(), q.top(), q.right() + 1, q.bottom() + 1);
        pat_fill(*dc, d, br, 0xF0);
    }
    return TRUE;
}
BOOL PaintRgn(HDC hdc, HRGN rgn) {
    auto dc = find_dc(hdc);
    if (!dc) return FALSE;
    // The same fill with the brush selected into the DC, whose handle is looked up anew by
    // FillRgn.
    return FillRgn(hdc, rgn, static_cast<HBRUSH>(dc->st.brush));
}
BOOL FrameRgn(HDC hdc, HRGN rgn, HBRUSH hb, int w, int h) {
    auto dc = find_dc(hdc);
    auto r = find<Region>(rgn, OBJ_REGION);
    if (!dc || !r || w <= 0 || h <= 0) return FALSE;
    // The frame is the region minus itself shrunk by (w, h) on every side.
    QRegion inner = r->rgn;
    // A pixel stays in `inner` only if the pixels w to its left and right and h above and below it
    // are in the region too. For columns 0 to 9 and w = 2 the two shifts leave 2 to 7, so the
    // frame gets 0, 1, 8 and 9.
    inner &= r->rgn.translated(w, 0);
    inner &= r->rgn.translated(-w, 0);
    inner &= r->rgn.translated(0, h);
    inner &= r->rgn.translated(0, -h);
    const QRegion frame = r->rgn - inner;
    BrushSampler br = brush_sampler(*dc, hb, true);
    if (br.null()) return TRUE;
    // w and h were applied in logical units, so the frame's thickness follows the DC's mapping,
    // unlike FrameRect's single device pixel.
    for (const QRect& q : frame) pat_fill(*dc, device_rect(dc->st, q.left(), q.top(), q.right() + 1, q.bottom() + 1), br, 0xF0);
    return TRUE;
}
