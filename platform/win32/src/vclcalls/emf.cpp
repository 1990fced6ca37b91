// Enhanced metafile playback: the common records over the layer's GDI.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "win32/gdi.h"
#include "win32/vclcalls.h"

namespace {

// Plays the records of an enhanced metafile held in memory onto a device context, scaled into a
// target rectangle. The header supplies the picture's bounds and the number of object slots; then
// each record is checked for length and turned into the matching GDI call. Pens and brushes the
// records create live in a slot table owned by the playback, and later records select or delete
// them by slot number. The context is saved before the first change and restored before the
// remaining objects are deleted. Reads beyond the data yield 0, and unknown records are skipped.
struct Reader {
    const BYTE* d;
    std::size_t n;
    std::uint32_t u32(std::size_t at) const {
        return at + 4 <= n ? static_cast<std::uint32_t>(d[at] | (d[at + 1] << 8) | (d[at + 2] << 16)) |
                                 (static_cast<std::uint32_t>(d[at + 3]) << 24)
                           : 0;
    }
    std::int32_t i32(std::size_t at) const { return static_cast<std::int32_t>(u32(at)); }
    std::int16_t i16(std::size_t at) const {
        return at + 2 <= n ? static_cast<std::int16_t>(d[at] | (d[at + 1] << 8)) : 0;
    }
};

constexpr std::uint32_t EMR_HEADER = 1, EMR_POLYGON = 3, EMR_POLYLINE = 4, EMR_SETWINDOWEXTEX = 9,
                        EMR_SETWINDOWORGEX = 10, EMR_EOF = 14, EMR_SETBKMODE = 18, EMR_SETPOLYFILLMODE = 19,
                        EMR_SETTEXTCOLOR = 24, EMR_SETBKCOLOR = 25, EMR_MOVETOEX = 27, EMR_SAVEDC = 33,
                        EMR_RESTOREDC = 34, EMR_SELECTOBJECT = 37, EMR_CREATEPEN = 38,
                        EMR_CREATEBRUSHINDIRECT = 39, EMR_DELETEOBJECT = 40, EMR_ELLIPSE = 42, EMR_RECTANGLE = 43,
                        EMR_LINETO = 54, EMR_POLYGON16 = 86, EMR_POLYLINE16 = 87;
constexpr std::uint32_t kSignature = 0x464D4520u;  // " EMF"
constexpr std::size_t kMaxHandles = 65535;

}  // namespace

BOOL PlayEnhMetaFileBits(HDC hdc, const BYTE* data, std::size_t size, const RECT* target) {
    Reader r{data, size};
    // The size is tested before any field counts, since 88 bytes cover all the header fields used
    // below. Nothing has been changed on the context when this returns FALSE.
    if (!data || size < 88 || r.u32(0) != EMR_HEADER || r.u32(40) != kSignature || !target) return FALSE;
    std::size_t handles = std::min<std::size_t>(static_cast<std::uint16_t>(r.u32(56) & 0xFFFF), kMaxHandles);
    std::vector<HGDIOBJ> table(std::max<std::size_t>(handles, 1), nullptr);
    int saved = SaveDC(hdc);
    SetMapMode(hdc, MM_ANISOTROPIC);
    SetWindowOrgEx(hdc, r.i32(8), r.i32(12), nullptr);
    // The bounds include their last row and column, so left 0 and right 99 make an extent of 100.
    // The lower limit of 1 keeps reversed bounds from giving a zero or negative extent.
    SetWindowExtEx(hdc, std::max(1, r.i32(16) - r.i32(8) + 1), std::max(1, r.i32(20) - r.i32(12) + 1), nullptr);
    SetViewportOrgEx(hdc, target->left, target->top, nullptr);
    SetViewportExtEx(hdc, std::max<LONG>(1, target->right - target->left), std::max<LONG>(1, target->bottom - target->top),
                     nullptr);
    std::size_t pos = 0;
    std::vector<POINT> pts;
    while (pos + 8 <= size) {
        std::uint32_t type = r.u32(pos), len = r.u32(pos + 4);
        // A record shorter than its own 8-byte head would stall the loop, and one longer than the
        // rest would read past the data. Playback stops here, but what was drawn stays and the
        // result is still TRUE.
        if (len < 8 || len % 4 || len > size - pos) break;
        std::size_t p = pos + 8;  // parameters
        std::size_t end = pos + len;
        auto have = [&](std::size_t bytes) { return p + bytes <= end; };
        auto object = [&](std::uint32_t ih) -> HGDIOBJ {
            if (ih & 0x80000000u) return GetStockObject(static_cast<int>(ih & 0x7FFFFFFF));
            return ih < table.size() ? table[ih] : nullptr;
        };
        // Takes ownership of the new object in every case: it is kept in its slot, or deleted at
        // once when the slot number is out of range. An object already in the slot is deleted
        // first.
        auto store = [&](std::uint32_t ih, HGDIOBJ obj) {
            if (ih == 0 || ih >= table.size()) {  // slot 0 belongs to the metafile itself
                if (obj) DeleteObject(obj);
                return;
            }
            if (table[ih]) DeleteObject(table[ih]);
            table[ih] = obj;
        };
        switch (type) {
        // The continue goes to the while loop and so skips the step by len; with pos at size the
        // loop ends.
        case EMR_EOF: pos = size; continue;
        case EMR_SETWINDOWEXTEX:
            if (have(8) && r.i32(p) != 0 && r.i32(p + 4) != 0) SetWindowExtEx(hdc, r.i32(p), r.i32(p + 4), nullptr);
            break;
        case EMR_SETWINDOWORGEX:
            if (have(8)) SetWindowOrgEx(hdc, r.i32(p), r.i32(p + 4), nullptr);
            break;
        case EMR_SETBKMODE:
            if (have(4)) SetBkMode(hdc, static_cast<int>(r.u32(p)));
            break;
        case EMR_SETPOLYFILLMODE:
            if (have(4)) SetPolyFillMode(hdc, static_cast<int>(r.u32(p)));
            break;
        case EMR_SETTEXTCOLOR:
            if (have(4)) SetTextColor(hdc, r.u32(p));
            break;
        case EMR_SETBKCOLOR:
            if (have(4)) SetBkColor(hdc, r.u32(p));
            break;
        case EMR_MOVETOEX:
            if (have(8)) MoveToEx(hdc, r.i32(p), r.i32(p + 4), nullptr);
            break;
        case EMR_LINETO:
            if (have(8)) LineTo(hdc, r.i32(p), r.i32(p + 4));
            break;
        case EMR_SAVEDC: SaveDC(hdc); break;
        case EMR_RESTOREDC:
            // Negative values count back from the newest saved state. Positive ones name an
            // absolute level, which would also count the states the caller had saved, so they are
            // ignored.
            if (have(4) && r.i32(p) < 0) RestoreDC(hdc, r.i32(p));
            break;
        case EMR_CREATEPEN:
            if (have(20)) store(r.u32(p), CreatePen(static_cast<int>(r.u32(p + 4)), r.i32(p + 8), r.u32(p + 16)));
            break;
        case EMR_CREATEBRUSHINDIRECT:
            if (have(16)) {
                LOGBRUSH lb{};
                lb.lbStyle = r.u32(p + 4);
                lb.lbColor = r.u32(p + 8);
                lb.lbHatch = r.u32(p + 12);
                store(r.u32(p), CreateBrushIndirect(&lb));
            }
            break;
        case EMR_SELECTOBJECT:
            if (have(4))
                if (HGDIOBJ o = object(r.u32(p))) SelectObject(hdc, o);
            break;
        case EMR_DELETEOBJECT:
            if (have(4)) {
                std::uint32_t ih = r.u32(p);
                if (ih > 0 && ih < table.size() && table[ih]) {
                    // Deselect first by selecting the stock objects of its kind.
                    SelectObject(hdc, GetStockObject(BLACK_PEN));
                    SelectObject(hdc, GetStockObject(WHITE_BRUSH));
                    DeleteObject(table[ih]);
                    table[ih] = nullptr;
                }
            }
            break;
        case EMR_RECTANGLE:
        case EMR_ELLIPSE:
            if (have(16)) {
                int l = r.i32(p), t = r.i32(p + 4), rr = r.i32(p + 8), b = r.i32(p + 12);
                if (type == EMR_RECTANGLE) Rectangle(hdc, l, t, rr, b);
                else Ellipse(hdc, l, t, rr, b);
            }
            break;
        case EMR_POLYGON:
        case EMR_POLYLINE:
        case EMR_POLYGON16:
        case EMR_POLYLINE16: {
            if (!have(20)) break;
            std::uint32_t count = r.u32(p + 16);
            bool small = type == EMR_POLYGON16 || type == EMR_POLYLINE16;
            std::size_t each = small ? 4 : 8;
            // Dividing the room left avoids an overflow that count * each could have. A 40-byte
            // record of 16-bit points has 40 - 8 - 20 = 12 bytes of points, so a count of up to 3
            // is accepted.
            if (count == 0 || count > (end - p - 20) / each) break;  // more points than the record holds
            pts.resize(count);
            for (std::uint32_t i = 0; i < count; ++i) {
                std::size_t at = p + 20 + i * each;
                pts[i].x = small ? r.i16(at) : r.i32(at);
                pts[i].y = small ? r.i16(at + 2) : r.i32(at + 4);
            }
            if (type == EMR_POLYGON || type == EMR_POLYGON16) Polygon(hdc, pts.data(), static_cast<int>(count));
            else Polyline(hdc, pts.data(), static_cast<int>(count));
            break;
        }
        default: break;  // not drawn
        }
        pos += len;
    }
    // Restoring comes before the deletions, because it puts the caller's pen and brush back and so
    // takes the table's objects out of the context.
    RestoreDC(hdc, saved);
    for (HGDIOBJ o : table)
        if (o) DeleteObject(o);
    return TRUE;
}
