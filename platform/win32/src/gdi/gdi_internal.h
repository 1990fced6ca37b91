// GDI objects, the handle table, pixel surfaces and DC state.
#pragma once

#include <QFont>
#include <QImage>
#include <QRegion>
#include <atomic>
#include <memory>
#include <optional>
#include <vector>

#include "gdi/dc_internal.h"
#include "win32/gdi.h"
#include "win32/gdi_record.h"

namespace win32::gdi {

// Pixels travel as 0x00RRGGBB (the byte order B, G, R of a 32-bit row).
using Px = std::uint32_t;
inline Px px_from_colorref(COLORREF c) { return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF); }
inline COLORREF colorref_from_px(Px p) { return ((p >> 16) & 0xFF) | (p & 0xFF00) | ((p & 0xFF) << 16); }

struct Object {
    DWORD type = 0;
    bool stock = false;
    std::atomic<int> selected{0};  // how many DC states have it selected
    virtual ~Object() = default;
};

struct Bitmap : Object {
    int width = 0, height = 0;
    int bits_pixel = 32;  // what GetObject reports (1 for monochrome)
    QImage image;         // device bitmaps: Format_RGB32, top-down
    // DIB sections
    bool section = false;
    std::shared_ptr<BYTE[]> bits;  // shared with the caller of CreateDIBSectionShared
    std::size_t bits_size = 0;
    BITMAPINFOHEADER bih{};
    DWORD masks[3] = {0, 0, 0};
    std::vector<RGBQUAD> colors;
    bool top_down = false;
};

struct Pen : Object {
    LOGPEN lp{};
};

struct Brush : Object {
    LOGBRUSH lb{};
    QImage pattern;  // BS_PATTERN / BS_DIBPATTERN: Format_RGB32
    bool mono_pattern = false;  // 0 bits text colour, 1 bits background colour
};

struct Font : Object {
    LOGFONT lf{};
};

struct Palette : Object {
    std::vector<PALETTEENTRY> entries;
};

struct Region : Object {
    QRegion rgn;
};

// A drawable pixel array. Row y (top-down) starts at bits + y * stride;
// stride is negative for bottom-up DIB sections.
struct Surface {
    BYTE* bits = nullptr;
    int width = 0, height = 0;
    std::ptrdiff_t stride = 0;
    int bpp = 32;
    bool alpha_ff = true;  // device bitmaps and images: fourth byte 0xFF
    const std::vector<RGBQUAD>* colors = nullptr;
    const DWORD* masks = nullptr;  // BI_BITFIELDS sections
    bool valid() const { return bits && width > 0 && height > 0; }
    // 24- and 32-bit rows without masks: three bytes B, G, R per pixel.
    bool plain() const { return (bpp == 24 || bpp == 32) && !masks; }
    BYTE* row(int y) const { return bits + std::ptrdiff_t(y) * stride; }
    Px get(int x, int y) const {
        if (!plain()) return get_any(x, y);
        const BYTE* q = row(y) + std::ptrdiff_t(x) * (bpp / 8);
        return Px(q[2]) << 16 | Px(q[1]) << 8 | q[0];
    }
    void put(int x, int y, Px p) const {
        if (!plain()) return put_any(x, y, p);
        BYTE* q = row(y) + std::ptrdiff_t(x) * (bpp / 8);
        q[0] = BYTE(p);
        q[1] = BYTE(p >> 8);
        q[2] = BYTE(p >> 16);
        if (bpp == 32) q[3] = alpha_ff ? 0xFF : 0;
    }
    Px get_any(int x, int y) const;  // every depth and layout
    void put_any(int x, int y, Px p) const;
};

// Copies n pixels from row sy of s (from x sx) to row dy of d (from x dx);
// the fast paths cover 24- and 32-bit rows without masks.
void copy_pixels(const Surface& s, int sx, int sy, const Surface& d, int dx, int dy, int n);

struct DcState {
    int map_mode = MM_TEXT;
    POINT win_org{0, 0}, view_org{0, 0};
    SIZE win_ext{1, 1}, view_ext{1, 1};
    COLORREF text = 0, bk = 0xFFFFFF;
    int bk_mode = OPAQUE;
    UINT align = 0;
    int char_extra = 0;
    int rop2 = R2_COPYPEN;
    int fill_mode = ALTERNATE;
    int stretch_mode = BLACKONWHITE;
    POINT cur{0, 0};
    POINT brush_org{0, 0};
    HGDIOBJ pen = nullptr, brush = nullptr, font = nullptr, palette = nullptr, bitmap = nullptr;
    std::optional<QRegion> clip;  // device coordinates
};

struct Dc : Object {
    DcKind kind = DcKind::memory;
    DcState st;
    std::vector<DcState> saved;
    QImage* image = nullptr;  // image DCs
    ImageDcOptions opts;
    std::optional<QRegion> system_clip;
    std::shared_ptr<std::vector<win32::GdiCall>> recording;  // GdiRecording
};

// One public drawing call on a DC: when the DC is recording and no other
// drawing call of this thread is running, the call is recorded (name, the
// DC's objects and modes at entry); set() adds what the call itself gives.
class RecordScope {
public:
    RecordScope(Dc* dc, const char* name, HBRUSH brush = nullptr);
    ~RecordScope();
    RecordScope(const RecordScope&) = delete;
    RecordScope& operator=(const RecordScope&) = delete;
    bool on() const { return call_ != nullptr; }
    void set(std::vector<int> args, const QRect& device, DWORD rop = 0);
    void set_points(const POINT* pts, int n, const std::vector<QPoint>& device);
    void text(const char* s, int n);

private:
    std::shared_ptr<std::vector<win32::GdiCall>> calls_;
    win32::GdiCall* call_ = nullptr;
};

// ---- handle table ------------------------------------------------------------
HGDIOBJ add_object(std::shared_ptr<Object> obj);
std::shared_ptr<Object> find_object(HGDIOBJ h);
bool remove_object(HGDIOBJ h);
template <class T>
std::shared_ptr<T> find(HGDIOBJ h, DWORD type) {
    auto o = find_object(h);
    if (!o) return nullptr;
    if (type == OBJ_DC ? (o->type != OBJ_DC && o->type != OBJ_MEMDC) : o->type != type) return nullptr;
    return std::static_pointer_cast<T>(o);
}
inline std::shared_ptr<Dc> find_dc(HDC h) { return find<Dc>(h, OBJ_DC); }
inline std::shared_ptr<Bitmap> find_bitmap(HGDIOBJ h) { return find<Bitmap>(h, OBJ_BITMAP); }

HBITMAP stock_bitmap();  // the 1x1 bitmap of new memory DCs
bool capture_screen(const RECT& area, QImage* out);
// Run before the real screen is read: the window system brings what is
// pending (a menu that just closed, what it covered) to the screen.
void set_screen_settle(void (*settle)());

// ---- DC helpers ------------------------------------------------------------------
Surface dc_surface(Dc& dc);
Surface bitmap_surface(Bitmap& bm);
// Device clip: surface bounds, the program's clip and the system clip.
QRegion dc_clip(Dc& dc, const Surface& s);
void dc_changed(Dc& dc, const QRect& r);
QPoint to_device(const DcState& st, int x, int y);
QPoint to_logical(const DcState& st, int x, int y);
double scale_x(const DcState& st);
double scale_y(const DcState& st);
QRect device_rect(const DcState& st, int l, int t, int r, int b);  // normalised, half-open
COLORREF resolve_color(Dc& dc, COLORREF c);  // PALETTEINDEX / PALETTERGB to plain RGB

// Pattern pixel of the DC's (or a given) brush at device (x, y); false for a
// transparent pixel (null brush, hatch background in TRANSPARENT mode).
struct BrushSampler {
    int style = BS_NULL;
    Px color = 0, bk = 0, text = 0;
    int hatch = 0;
    bool opaque_bk = true;
    const QImage* pattern = nullptr;
    bool mono = false;
    POINT org{0, 0};
    std::shared_ptr<Brush> keep;
    bool sample(int x, int y, Px* out) const;
    bool null() const { return style == BS_NULL; }
    bool solid() const { return style == BS_SOLID; }
};
BrushSampler brush_sampler(Dc& dc, HBRUSH br, bool hatch_bk_opaque);

// Applies a binary raster op (R2_*) of pen colour P onto destination D.
inline Px rop2_apply(int rop2, Px p, Px d) {
    const unsigned t = unsigned(rop2 - 1) & 15;
    Px r = 0;
    if (t & 1) r |= ~p & ~d;
    if (t & 2) r |= ~p & d;
    if (t & 4) r |= p & ~d;
    if (t & 8) r |= p & d;
    return r & 0xFFFFFF;
}
// Ternary raster op (low byte of (rop >> 16)) on pattern, source, destination.
inline Px rop3_apply(unsigned code, Px p, Px s, Px d) {
    Px r = 0;
    for (unsigned i = 0; i < 8; ++i) {
        if (!(code >> i & 1)) continue;
        Px term = ((i & 4) ? p : ~p) & ((i & 2) ? s : ~s) & ((i & 1) ? d : ~d);
        r |= term;
    }
    return r & 0xFFFFFF;
}

// Fills the clipped device rectangle with a brush through ROP3 `code`
// (PATCOPY and friends; the source is unused).
void pat_fill(Dc& dc, const QRect& r, const BrushSampler& br, unsigned code);
// Paints every set pixel of `mask` (Format_RGB32 or Alpha8-like: non-zero =
// covered) at offset `origin` with a pen colour (rop2) or a brush.
void apply_mask_color(Dc& dc, const QImage& mask, QPoint origin, Px color, int rop2);
void apply_mask_brush(Dc& dc, const QImage& mask, QPoint origin, const BrushSampler& br, int rop2);

// Nearest palette entry, first of equal distance.
int nearest_index(const PALETTEENTRY* e, int n, Px c);
int nearest_index(const RGBQUAD* e, int n, Px c);
const std::vector<PALETTEENTRY>& halftone_entries();

// Fonts. The face is substituted and the height read as GDI reads it (a
// positive one is the cell). `as_gdi` renders like GDI text (no smoothing,
// full hinting, no kerning); controls keep the toolkit's rendering.
QFont make_qfont(const LOGFONT& lf, double scale, bool as_gdi = true);
bool font_is_truetype(const LOGFONT& lf);
// The installed family that stands in for a Windows face name (case
// ignored); empty for a face the table does not know.
QString substitute_family(const char* face);

}  // namespace win32::gdi
