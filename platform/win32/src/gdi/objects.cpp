// The handle table, stock objects, selection, GetObject/DeleteObject, pens,
// brushes, fonts and palettes.
#include <cstdint>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "gdi/gdi_internal.h"

namespace win32::gdi {
namespace {

// Keeps GDI objects behind integer handles and does the per-pixel work on bitmaps. Creation calls
// build an object, pass it to add_object and return the handle; later calls turn the handle into a
// shared pointer through find_object, so an object in use outlives the removal of its entry. One
// mutex guards the table and its live counts, but not the fields of the objects. Stock objects are
// made on first request, stay out of the counts and are refused by DeleteObject. Surface gives the
// pixel code one view of a bitmap, whatever its depth or row order.
struct Table {
    std::mutex mu;
    std::unordered_map<std::uintptr_t, std::shared_ptr<Object>> objects;
    std::uintptr_t next = 0x10000;  // 64-bit counter; values are never reused
    int live[16] = {};
};
// The table is allocated once and not deleted, so handle calls made from destructors of other
// static objects at exit still find a working mutex and map.
Table& table() {
    static Table* t = new Table;  // lives for the whole process
    return *t;
}
// Memory DCs share the slot of OBJ_DC, so one count covers both kinds. Masking with 15 keeps the
// other types inside the 16 entries of live.
int kind_slot(DWORD type) { return type == OBJ_MEMDC ? int(OBJ_DC) : int(type & 15); }

}  // namespace

// Returns a new handle, or null for a null object. The type and the stock flag must be set before
// this call, because the live count is taken from them here and remove_object reads the same
// fields to undo it.
HGDIOBJ add_object(std::shared_ptr<Object> obj) {
    if (!obj) return nullptr;
    Table& t = table();
    std::lock_guard lock(t.mu);
    // The counter moves before it is used, so the first handle is 0x10010 and the second 0x10020.
    // Zero stays free to mean no object.
    t.next += 0x10;
    const std::uintptr_t h = t.next;
    // Has to come before the next line, which moves obj into the map.
    if (!obj->stock) ++t.live[kind_slot(obj->type)];
    t.objects.emplace(h, std::move(obj));
    return reinterpret_cast<HGDIOBJ>(h);
}

// The caller gets its own reference while the lock is held, so a DeleteObject on another thread
// drops the entry without destroying the object in use. Null and unknown handles both give an
// empty pointer.
std::shared_ptr<Object> find_object(HGDIOBJ h) {
    if (!h) return nullptr;
    Table& t = table();
    std::lock_guard lock(t.mu);
    auto it = t.objects.find(reinterpret_cast<std::uintptr_t>(h));
    return it == t.objects.end() ? nullptr : it->second;
}

// Removes a handle; false when it is unknown.
bool remove_object(HGDIOBJ h) {
    Table& t = table();
    std::lock_guard lock(t.mu);
    auto it = t.objects.find(reinterpret_cast<std::uintptr_t>(h));
    if (it == t.objects.end()) return false;
    // Read before the erase, which may destroy the object. Stock objects were not counted in, so
    // they are not counted out.
    if (!it->second->stock) --t.live[kind_slot(it->second->type)];
    t.objects.erase(it);
    return true;
}

// ---- surfaces ------------------------------------------------------------------

static int nearest_rgbquad(const std::vector<RGBQUAD>* c, Px p) {
    // Without a colour table the index is 0, the same value nearest_index gives for an empty list.
    if (!c || c->empty()) return 0;
    return nearest_index(c->data(), int(c->size()), p);
}

// The pixel of a masked value: each channel shifted down to its lowest bit,
// then widened or narrowed to 8 bits; a zero mask gives 0.
static Px masked_px(DWORD v, const DWORD* masks) {
    auto ch = [v](DWORD m) -> Px {
        // __builtin_ctz and __builtin_clz have no defined result for 0, so an absent channel has
        // to leave here.
        if (!m) return 0;
        const int sh = __builtin_ctz(m);
        const int w = 32 - __builtin_clz(m >> sh);
        const Px c = (v & m) >> sh;
        // For the mask 0x7E0, sh is 5 and w is 6, so a full field of 63 becomes 63 << 2 = 252. A
        // 10-bit field loses its two lowest bits instead.
        return w > 8 ? c >> (w - 8) : c << (8 - w);
    };
    return ch(masks[0]) << 16 | ch(masks[1]) << 8 | ch(masks[2]);
}

// Reads one pixel as 0x00RRGGBB whatever the depth. Coordinates are not checked, so x and y must
// lie inside the surface.
Px Surface::get_any(int x, int y) const {
    const BYTE* r = row(y);
    switch (bpp) {
    case 32:
    case 24: {
        const BYTE* q = r + x * (bpp / 8);
        if (bpp == 32 && masks) {
            // The bytes are joined lowest first, as a DIB stores them, so the masks fit whatever
            // the byte order of the machine.
            const DWORD v = DWORD(q[0]) | DWORD(q[1]) << 8 | DWORD(q[2]) << 16 | DWORD(q[3]) << 24;
            return masked_px(v, masks);
        }
        return Px(q[2]) << 16 | Px(q[1]) << 8 | q[0];
    }
    case 16: {
        static constexpr DWORD k555[3] = {0x7C00, 0x3E0, 0x1F};
        // Without masks the pixel is read as 5-5-5: 0x7FFF gives 0xF8F8F8, since each field of 31
        // is shifted up by three bits.
        return masked_px(DWORD(r[2 * x]) | DWORD(r[2 * x + 1]) << 8, masks ? masks : k555);
    }
    default: {
        const int per = 8 / bpp;
        // Packed pixels start at the high bits of a byte. With bpp 4 and x 3, per is 2, the byte
        // is r[1] and the shift is 8 - 4 * 2 = 0, so the low half is taken.
        const int idx = (r[x / per] >> (8 - bpp * (x % per + 1))) & ((1 << bpp) - 1);
        // A table may be shorter than the depth allows; an index past its end reads as black.
        if (!colors || idx >= int(colors->size())) return 0;
        const RGBQUAD& q = (*colors)[idx];
        return Px(q.rgbRed) << 16 | Px(q.rgbGreen) << 8 | q.rgbBlue;
    }
    }
}

// Writes one pixel in the surface's own format, with the same need for coordinates inside the
// surface as get_any. Direct formats fit each channel to its field, while packed ones store the
// index of the nearest table colour.
void Surface::put_any(int x, int y, Px p) const {
    BYTE* r = row(y);
    switch (bpp) {
    case 32:
    case 24: {
        BYTE* q = r + x * (bpp / 8);
        if (bpp == 32 && masks) {
            auto ch = [&](DWORD m, Px c8) -> DWORD {
                if (!m) return 0;
                int sh = __builtin_ctz(m);
                int w = 32 - __builtin_clz(m >> sh);
                // Reverses the scaling of masked_px. An 8-bit 200 under the mask 0x7E0 becomes 200
                // >> 2 = 50, which moves up to bit 5 as 0x640.
                DWORD c = w > 8 ? DWORD(c8) << (w - 8) : DWORD(c8) >> (8 - w);
                return (c << sh) & m;
            };
            DWORD v = ch(masks[0], (p >> 16) & 0xFF) | ch(masks[1], (p >> 8) & 0xFF) | ch(masks[2], p & 0xFF);
            q[0] = BYTE(v);
            q[1] = BYTE(v >> 8);
            q[2] = BYTE(v >> 16);
            q[3] = BYTE(v >> 24);
            return;
        }
        q[0] = BYTE(p);
        q[1] = BYTE(p >> 8);
        q[2] = BYTE(p >> 16);
        // The fourth byte carries no colour; alpha_ff decides whether it is written as 0xFF or 0.
        if (bpp == 32) q[3] = alpha_ff ? 0xFF : 0;
        return;
    }
    case 16: {
        DWORD m[3] = {0x7C00, 0x3E0, 0x1F};
        if (masks) std::memcpy(m, masks, sizeof m);
        auto ch = [&](DWORD mm, Px c8) -> DWORD {
            if (!mm) return 0;
            int sh = __builtin_ctz(mm);
            int w = 32 - __builtin_clz(mm >> sh);
            DWORD c = w > 8 ? DWORD(c8) << (w - 8) : DWORD(c8) >> (8 - w);
            return (c << sh) & mm;
        };
        DWORD v = ch(m[0], (p >> 16) & 0xFF) | ch(m[1], (p >> 8) & 0xFF) | ch(m[2], p & 0xFF);
        r[2 * x] = BYTE(v);
        r[2 * x + 1] = BYTE(v >> 8);
        return;
    }
    default: {
        const int per = 8 / bpp;
        const int shift = 8 - bpp * (x % per + 1);
        // Covers only the bits of this pixel, so its neighbours in the byte survive the write.
        // With bpp 1 and x 10 the shift is 8 - 3 = 5 and the mask 0x20.
        const int mask = ((1 << bpp) - 1) << shift;
        const int idx = nearest_rgbquad(colors, p);
        BYTE& b = r[x / per];
        b = BYTE((b & ~mask) | ((idx << shift) & mask));
        return;
    }
    }
}

// Copies n pixels of one row between surfaces whose formats may differ. Nothing is clipped here,
// so both runs must lie inside their surfaces; a count of zero or less copies nothing.
void copy_pixels(const Surface& s, int sx, int sy, const Surface& d, int dx, int dy, int n) {
    if (n <= 0) return;
    // Plain means that the first three bytes are blue, green and red, so bytes can be copied
    // without decoding. Masked, 16-bit and packed surfaces go pixel by pixel through get and put.
    const bool plain_s = (s.bpp == 24 || s.bpp == 32) && !s.masks;
    const bool plain_d = (d.bpp == 24 || d.bpp == 32) && !d.masks;
    if (!plain_s || !plain_d) {
        for (int i = 0; i < n; ++i) d.put(dx + i, dy, s.get(sx + i, sy));
        return;
    }
    const int sb = s.bpp / 8, db = d.bpp / 8;
    const BYTE* a = s.row(sy) + std::ptrdiff_t(sx) * sb;
    BYTE* b = d.row(dy) + std::ptrdiff_t(dx) * db;
    if (sb == 3 && db == 3) {
        // memmove, because both runs may lie in the same row of one bitmap and overlap.
        std::memmove(b, a, std::size_t(n) * 3);
        return;
    }
    // The source's fourth byte is not carried over; the target gets 0xFF or 0 by its own alpha_ff,
    // as in put_any.
    const std::uint32_t fourth = d.alpha_ff ? 0xFF000000u : 0;
    if (db == 4) {
        // Each pixel as one word: three bytes of colour and the fourth byte.
        for (int i = 0; i < n; ++i, a += sb, b += 4) {
            const std::uint32_t v = std::uint32_t(a[0]) | std::uint32_t(a[1]) << 8 | std::uint32_t(a[2]) << 16 | fourth;
            std::memcpy(b, &v, 4);
        }
        return;
    }
    // What remains is a 32-bit source with a 24-bit target, so the fourth byte is stepped over.
    for (int i = 0; i < n; ++i, a += 4, b += 3) {
        b[0] = a[0];
        b[1] = a[1];
        b[2] = a[2];
    }
}

// The result borrows the bits, colour table and masks of bm and must not outlive it. A bitmap with
// neither a section nor an image gives a Surface left at its default values.
Surface bitmap_surface(Bitmap& bm) {
    Surface s;
    if (bm.section) {
        const std::ptrdiff_t stride = std::ptrdiff_t(dib_stride(bm.width, bm.bih.biBitCount));
        s.width = bm.width;
        s.height = bm.height;
        s.bpp = bm.bih.biBitCount;
        s.alpha_ff = false;
        s.colors = &bm.colors;
        // The masks count only under BI_BITFIELDS; a null pointer selects the default channel
        // layout in the pixel code.
        s.masks = bm.bih.biCompression == BI_BITFIELDS ? bm.masks : nullptr;
        if (bm.top_down) {
            s.bits = bm.bits.get();
            s.stride = stride;
        } else {
            // The top row of a bottom-up section is stored last, so bits points there and the
            // negative stride walks back through memory. With height 3 and stride 8, rows 0, 1 and
            // 2 start at offsets 16, 8 and 0.
            s.bits = bm.bits.get() + (bm.height - 1) * stride;
            s.stride = -stride;
        }
    } else if (!bm.image.isNull()) {
        // The non-const bits() detaches a QImage whose data is shared, so drawing through this
        // surface does not change other copies of the image.
        s.bits = bm.image.bits();
        s.width = bm.image.width();
        s.height = bm.image.height();
        s.stride = bm.image.bytesPerLine();
    }
    return s;
}

// ---- nearest colours, halftone ---------------------------------------------------

static int dist(int r, int g, int b, Px c) {
    // Squared distance with equal weight for the three channels. The largest value is 3 * 255 *
    // 255 = 195075, far below the 1 << 30 that the searches start from.
    const int dr = r - int((c >> 16) & 0xFF), dg = g - int((c >> 8) & 0xFF), db = b - int(c & 0xFF);
    return dr * dr + dg * dg + db * db;
}
// The first of several equally near entries wins, because only a strictly smaller distance
// replaces the best. An empty list gives 0, so a caller that must tell it apart has to test for it
// first.
int nearest_index(const PALETTEENTRY* e, int n, Px c) {
    int best = 0, bd = 1 << 30;
    for (int i = 0; i < n; ++i) {
        const int d = dist(e[i].peRed, e[i].peGreen, e[i].peBlue, c);
        if (d < bd) bd = d, best = i;
    }
    return best;
}
int nearest_index(const RGBQUAD* e, int n, Px c) {
    int best = 0, bd = 1 << 30;
    for (int i = 0; i < n; ++i) {
        const int d = dist(e[i].rgbRed, e[i].rgbGreen, e[i].rgbBlue, c);
        if (d < bd) bd = d, best = i;
    }
    return best;
}

const std::vector<PALETTEENTRY>& halftone_entries() {
    static const std::vector<PALETTEENTRY> entries = [] {
        // The 20 static colours: the first ten and the last ten of the system palette.
        static const BYTE stat[20][3] = {
            {0, 0, 0},       {128, 0, 0},     {0, 128, 0},     {128, 128, 0},   {0, 0, 128},
            {128, 0, 128},   {0, 128, 128},   {192, 192, 192}, {192, 220, 192}, {166, 202, 240},
            {255, 251, 240}, {160, 160, 164}, {128, 128, 128}, {255, 0, 0},     {0, 255, 0},
            {255, 255, 0},   {0, 0, 255},     {255, 0, 255},   {0, 255, 255},   {255, 255, 255}};
        std::vector<PALETTEENTRY> v;
        for (auto& s : stat) v.push_back(PALETTEENTRY{s[0], s[1], s[2], 0});
        // Adds 6 * 6 * 6 = 216 colours, 51 apart in each channel, for 236 entries in all. Red runs
        // fastest, so a cube colour sits at 20 + r + 6 * g + 36 * b. Pure red is at 25, yet
        // nearest_index returns the static one at 13.
        for (int b = 0; b < 6; ++b)
            for (int g = 0; g < 6; ++g)
                for (int r = 0; r < 6; ++r) v.push_back(PALETTEENTRY{BYTE(r * 51), BYTE(g * 51), BYTE(b * 51), 0});
        return v;
    }();
    return entries;
}

// ---- stock objects -----------------------------------------------------------------

namespace {
// Builds a new object on each successful call, so GetStockObject has to keep the handle. The stock
// flag is set before add_object, which keeps the object out of the live counts.
HGDIOBJ make_stock(int index) {
    auto pen = [](int style, COLORREF c) {
        auto p = std::make_shared<Pen>();
        p->type = OBJ_PEN;
        p->stock = true;
        p->lp = LOGPEN{UINT(style), POINT{0, 0}, c};
        return add_object(p);
    };
    auto brush = [](UINT style, COLORREF c) {
        auto b = std::make_shared<Brush>();
        b->type = OBJ_BRUSH;
        b->stock = true;
        b->lb = LOGBRUSH{style, c, 0};
        return add_object(b);
    };
    auto font = [](const char* face, int height, int width, BYTE pitch) {
        auto f = std::make_shared<Font>();
        f->type = OBJ_FONT;
        f->stock = true;
        f->lf.lfHeight = height;
        f->lf.lfWidth = width;
        f->lf.lfWeight = FW_NORMAL;
        f->lf.lfPitchAndFamily = pitch;
        std::strncpy(f->lf.lfFaceName, face, LF_FACESIZE - 1);
        return add_object(f);
    };
    switch (index) {
    case WHITE_BRUSH: return brush(BS_SOLID, RGB(255, 255, 255));
    case LTGRAY_BRUSH: return brush(BS_SOLID, RGB(192, 192, 192));
    case GRAY_BRUSH: return brush(BS_SOLID, RGB(128, 128, 128));
    case DKGRAY_BRUSH: return brush(BS_SOLID, RGB(64, 64, 64));
    case BLACK_BRUSH: return brush(BS_SOLID, RGB(0, 0, 0));
    case NULL_BRUSH: return brush(BS_NULL, 0);
    case WHITE_PEN: return pen(PS_SOLID, RGB(255, 255, 255));
    case BLACK_PEN: return pen(PS_SOLID, RGB(0, 0, 0));
    case NULL_PEN: return pen(PS_NULL, 0);
    case SYSTEM_FONT: return font("System", 16, 7, VARIABLE_PITCH | FF_SWISS);
    case DEVICE_DEFAULT_FONT: return font("System", 16, 7, VARIABLE_PITCH | FF_SWISS);
    case ANSI_VAR_FONT:
    case DEFAULT_GUI_FONT: return font("MS Sans Serif", 13, 0, VARIABLE_PITCH | FF_SWISS);
    case OEM_FIXED_FONT:
    case ANSI_FIXED_FONT:
    case SYSTEM_FIXED_FONT: return font("Fixedsys", 16, 8, FIXED_PITCH | FF_MODERN);
    case DEFAULT_PALETTE: {
        auto p = std::make_shared<Palette>();
        p->type = OBJ_PAL;
        p->stock = true;
        const auto& h = halftone_entries();
        // The default palette holds just the 20 static colours that lead the halftone list,
        // without the colour cube.
        p->entries.assign(h.begin(), h.begin() + 20);
        return add_object(p);
    }
    default: return nullptr;
    }
}
}  // namespace

HBITMAP stock_bitmap() {
    static HBITMAP h = [] {
        auto b = std::make_shared<Bitmap>();
        b->type = OBJ_BITMAP;
        b->stock = true;
        b->width = b->height = 1;
        // Reported as one bit per pixel although the pixel sits in a 32-bit image: GetObject goes
        // by bits_pixel, bitmap_surface by the image.
        b->bits_pixel = 1;
        b->image = QImage(1, 1, QImage::Format_RGB32);
        b->image.fill(0xFF000000u);
        return static_cast<HBITMAP>(add_object(b));
    }();
    return h;
}

}  // namespace win32::gdi

using namespace win32::gdi;

HGDIOBJ GetStockObject(int index) {
    static std::mutex mu;
    static HGDIOBJ objs[18] = {};
    if (index < 0 || index >= 18) return nullptr;
    // Held across make_stock, so two threads asking for the same index get the same handle. The
    // table's own mutex is taken inside this one, and the table code does not call back here, so
    // the lock order stays one-way.
    std::lock_guard lock(mu);
    // An index without a stock object leaves its slot null, so make_stock is asked again next
    // time.
    if (!objs[index]) objs[index] = make_stock(index);
    return objs[index];
}

// Stock objects are not included, and OBJ_DC and OBJ_MEMDC return the same combined count.
int GdiLiveObjectCount(DWORD type) {
    Table& t = table();
    std::lock_guard lock(t.mu);
    return t.live[kind_slot(type)];
}

DWORD GetObjectType(HGDIOBJ obj) {
    auto o = find_object(obj);
    return o ? o->type : 0;
}

BOOL DeleteObject(HGDIOBJ obj) {
    auto o = find_object(obj);
    // An object whose selected count is above zero stays in the table, and so do stock objects.
    if (!o || o->stock || o->selected > 0) return FALSE;
    // Device contexts cannot be freed through this call, even when nothing else holds them.
    if (o->type == OBJ_DC || o->type == OBJ_MEMDC) return FALSE;
    // The lookup and the removal lock the table separately. If two threads delete the same handle,
    // remove_object lets only one of them report TRUE.
    return remove_object(obj) ? TRUE : FALSE;
}

// Returns the number of bytes copied, or the full size when out is null or size is 0. A buffer
// smaller than the structure gets its leading bytes only.
int GetObject(HGDIOBJ obj, int size, LPVOID out) {
    auto o = find_object(obj);
    if (!o || size < 0) return 0;
    auto copy = [&](const void* src, int n) -> int {
        if (!out || size == 0) return n;
        const int k = size < n ? size : n;
        std::memcpy(out, src, std::size_t(k));
        return k;
    };
    switch (o->type) {
    case OBJ_BITMAP: {
        auto& b = static_cast<Bitmap&>(*o);
        DIBSECTION ds{};
        ds.dsBm.bmType = 0;
        ds.dsBm.bmWidth = b.width;
        ds.dsBm.bmHeight = b.height;
        ds.dsBm.bmPlanes = 1;
        if (b.section) {
            ds.dsBm.bmBitsPixel = b.bih.biBitCount;
            ds.dsBm.bmWidthBytes = LONG(dib_stride(b.width, b.bih.biBitCount));
            ds.dsBm.bmBits = b.bits.get();
            ds.dsBmih = b.bih;
            std::memcpy(ds.dsBitfields, b.masks, sizeof ds.dsBitfields);
            // A section answers with the whole DIBSECTION when the buffer has room for it, or when
            // out is null and size is 0. A smaller size, such as sizeof(BITMAP), falls through to
            // the leading BITMAP part.
            if (size >= int(sizeof(DIBSECTION)) || (!out && size == 0)) return copy(&ds, sizeof(DIBSECTION));
        } else {
            ds.dsBm.bmBitsPixel = WORD(b.bits_pixel);
            // One-bit rows are rounded up to 16-bit words: a width of 17 gives (17 + 15) / 16 = 2
            // words, or 4 bytes.
            ds.dsBm.bmWidthBytes = b.bits_pixel == 1 ? ((b.width + 15) / 16) * 2 : b.width * 4;
        }
        return copy(&ds.dsBm, sizeof(BITMAP));
    }
    case OBJ_PEN: return copy(&static_cast<Pen&>(*o).lp, sizeof(LOGPEN));
    case OBJ_BRUSH: return copy(&static_cast<Brush&>(*o).lb, sizeof(LOGBRUSH));
    case OBJ_FONT: return copy(&static_cast<Font&>(*o).lf, sizeof(LOGFONT));
    case OBJ_PAL: {
        // A palette yields only its entry count, and the limit of 1024 in CreatePalette keeps that
        // within a WORD.
        WORD n = WORD(static_cast<Palette&>(*o).entries.size());
        return copy(&n, sizeof n);
    }
    default: return 0;
    }
}

// ---- pens, brushes ----------------------------------------------------------------

HPEN CreatePen(int style, int width, COLORREF color) {
    LOGPEN lp{UINT(style), POINT{width, 0}, color};
    return CreatePenIndirect(&lp);
}
HPEN CreatePenIndirect(const LOGPEN* lp) {
    if (!lp) return nullptr;
    auto p = std::make_shared<Pen>();
    p->type = OBJ_PEN;
    p->lp = *lp;
    // Negative widths are stored as 0, so GetObject reports 0 for them too.
    if (p->lp.lopnWidth.x < 0) p->lp.lopnWidth.x = 0;
    return static_cast<HPEN>(add_object(p));
}

static HBRUSH make_brush(UINT style, COLORREF c, std::uintptr_t hatch) {
    auto b = std::make_shared<Brush>();
    b->type = OBJ_BRUSH;
    b->lb = LOGBRUSH{style, c, hatch};
    return static_cast<HBRUSH>(add_object(b));
}
HBRUSH CreateSolidBrush(COLORREF color) { return make_brush(BS_SOLID, color, 0); }
HBRUSH CreateHatchBrush(int hatch, COLORREF color) {
    if (hatch < HS_HORIZONTAL || hatch > HS_DIAGCROSS) return nullptr;
    return make_brush(BS_HATCHED, color, std::uintptr_t(hatch));
}
HBRUSH CreatePatternBrush(HBITMAP bm) {
    auto src = find_bitmap(bm);
    if (!src) return nullptr;
    auto b = std::make_shared<Brush>();
    b->type = OBJ_BRUSH;
    // The handle value is kept for GetObject to report; the pixels themselves are held in pattern.
    b->lb = LOGBRUSH{BS_PATTERN, 0, reinterpret_cast<std::uintptr_t>(bm)};
    b->pattern = bitmap_to_qimage(bm);
    b->mono_pattern = !src->section && src->bits_pixel == 1;
    // Tested before add_object, so a failed conversion leaves no handle behind.
    if (b->pattern.isNull()) return nullptr;
    return static_cast<HBRUSH>(add_object(b));
}
HBRUSH CreateDIBPatternBrushPt(const void* packed, UINT) {
    if (!packed) return nullptr;
    win32::DibImage dib;
    // The caller passes no size; the header tells how much there is.
    const BYTE* p = static_cast<const BYTE*>(packed);
    std::size_t consumed = 0;
    if (win32::read_dib_header(p, 1u << 20, &dib, &consumed) != win32::DibStatus::ok) return nullptr;
    const std::size_t rows = dib.stride() * std::size_t(dib.height());
    if (win32::read_packed_dib(p, consumed + rows, &dib) != win32::DibStatus::ok) return nullptr;
    std::vector<BYTE> bgr;
    if (!win32::dib_to_bgr24(dib, &bgr, {false})) return nullptr;
    QImage img(dib.width(), dib.height(), QImage::Format_RGB32);
    const std::size_t stride = std::size_t(dib_stride(dib.width(), 24));
    for (int y = 0; y < dib.height(); ++y) {
        // The converted rows are read from last to first: with height 4, image row 0 comes from
        // row 3.
        const BYTE* s = bgr.data() + std::size_t(dib.height() - 1 - y) * stride;
        auto* d = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < dib.width(); ++x) d[x] = qRgb(s[3 * x + 2], s[3 * x + 1], s[3 * x]);
    }
    auto b = std::make_shared<Brush>();
    b->type = OBJ_BRUSH;
    b->lb = LOGBRUSH{BS_DIBPATTERNPT, 0, reinterpret_cast<std::uintptr_t>(packed)};
    b->pattern = img;
    return static_cast<HBRUSH>(add_object(b));
}
// lbHatch changes its meaning with the style: a hatch number, a bitmap handle or a pointer to a
// packed DIB. Range checks and failures are left to the call that each style leads to.
HBRUSH CreateBrushIndirect(const LOGBRUSH* lb) {
    if (!lb) return nullptr;
    switch (lb->lbStyle) {
    case BS_SOLID: return CreateSolidBrush(lb->lbColor);
    case BS_NULL: return make_brush(BS_NULL, 0, 0);
    case BS_HATCHED: return CreateHatchBrush(int(lb->lbHatch), lb->lbColor);
    case BS_PATTERN: return CreatePatternBrush(reinterpret_cast<HBITMAP>(lb->lbHatch));
    case BS_DIBPATTERN:
    case BS_DIBPATTERNPT: return CreateDIBPatternBrushPt(reinterpret_cast<const void*>(lb->lbHatch), 0);
    default: return nullptr;
    }
}

// ---- fonts --------------------------------------------------------------------------

HFONT CreateFontIndirect(const LOGFONT* lf) {
    if (!lf) return nullptr;
    auto f = std::make_shared<Font>();
    f->type = OBJ_FONT;
    f->lf = *lf;
    // The caller's array may be full without a terminator; this cuts the name to LF_FACESIZE - 1
    // characters so that later string calls stop.
    f->lf.lfFaceName[LF_FACESIZE - 1] = '\0';
    return static_cast<HFONT>(add_object(f));
}
HFONT CreateFont(int height, int width, int escapement, int orientation, int weight, DWORD italic, DWORD underline,
                 DWORD strikeout, DWORD charset, DWORD outPrecision, DWORD clipPrecision, DWORD quality,
                 DWORD pitchAndFamily, LPCSTR face) {
    LOGFONT lf{};
    lf.lfHeight = height;
    lf.lfWidth = width;
    lf.lfEscapement = escapement;
    lf.lfOrientation = orientation;
    lf.lfWeight = weight;
    lf.lfItalic = BYTE(italic);
    lf.lfUnderline = BYTE(underline);
    lf.lfStrikeOut = BYTE(strikeout);
    lf.lfCharSet = BYTE(charset);
    lf.lfOutPrecision = BYTE(outPrecision);
    lf.lfClipPrecision = BYTE(clipPrecision);
    lf.lfQuality = BYTE(quality);
    lf.lfPitchAndFamily = BYTE(pitchAndFamily);
    // strncpy may fill the whole count without ending the string; the zeroed structure supplies
    // the terminator.
    if (face) std::strncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
    return CreateFontIndirect(&lf);
}

// ---- palettes ------------------------------------------------------------------------

HPALETTE CreatePalette(const LOGPALETTE* lp) {
    if (!lp || lp->palNumEntries == 0 || lp->palNumEntries > 1024) return nullptr;
    auto p = std::make_shared<Palette>();
    p->type = OBJ_PAL;
    p->entries.assign(lp->palPalEntry, lp->palPalEntry + lp->palNumEntries);
    return static_cast<HPALETTE>(add_object(p));
}
HPALETTE CreateHalftonePalette(HDC) {
    auto p = std::make_shared<Palette>();
    p->type = OBJ_PAL;
    p->entries = halftone_entries();
    return static_cast<HPALETTE>(add_object(p));
}
UINT GetPaletteEntries(HPALETTE pal, UINT start, UINT n, PALETTEENTRY* out) {
    auto p = find<Palette>(pal, OBJ_PAL);
    if (!p) return 0;
    const UINT size = UINT(p->entries.size());
    // A null out asks for the number of entries, and start and n are then ignored.
    if (!out) return size;
    if (start >= size) return 0;
    // The subtraction cannot wrap, since start is below size here. With 20 entries, start 18 and n
    // 5, two entries are copied.
    const UINT k = std::min(n, size - start);
    std::memcpy(out, p->entries.data() + start, k * sizeof(PALETTEENTRY));
    return k;
}
UINT SetPaletteEntries(HPALETTE pal, UINT start, UINT n, const PALETTEENTRY* in) {
    auto p = find<Palette>(pal, OBJ_PAL);
    // Stock palettes are refused because one object serves the whole process.
    if (!p || !in || p->stock) return 0;
    const UINT size = UINT(p->entries.size());
    if (start >= size) return 0;
    const UINT k = std::min(n, size - start);
    std::memcpy(p->entries.data() + start, in, k * sizeof(PALETTEENTRY));
    return k;
}
UINT GetNearestPaletteIndex(HPALETTE pal, COLORREF c) {
    auto p = find<Palette>(pal, OBJ_PAL);
    if (!p || p->entries.empty()) return CLR_INVALID;
    // The top byte of a COLORREF can hold flags instead of colour, so it is cleared before the
    // conversion.
    return UINT(nearest_index(p->entries.data(), int(p->entries.size()), px_from_colorref(c & 0xFFFFFF)));
}
UINT GetSystemPaletteEntries(HDC, UINT, UINT, PALETTEENTRY*) { return 0; }
