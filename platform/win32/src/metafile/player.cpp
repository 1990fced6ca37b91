// The metafile player: metafile handles, the record walk and one record's
// playback over the layer's GDI. Every count and size comes from the file
// and is checked against the record before it is used.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "win32/dib.h"
#include "win32/gdi.h"
#include "win32/metafile.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

struct MetaFileData {
    std::vector<BYTE> bits;  // header and records, mtSize * 2 bytes
};

// Guards g_metafiles and g_nextHandle. It is held just for the lookup, copy or change, not while
// records are played.
std::mutex g_mutex;
std::map<std::uintptr_t, MetaFileData> g_metafiles;
// Incremented before use, so the first handle given out is 0x4D460001.
std::uintptr_t g_nextHandle = 0x4D460000;  // never reused

// Hands out a copy made under the lock. The walk can then run without the lock, and a callback may
// delete the metafile it is being called for without pulling the records away.
bool copyBits(HMETAFILE mf, std::vector<BYTE>* out) {
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = g_metafiles.find(reinterpret_cast<std::uintptr_t>(mf));
    if (it == g_metafiles.end()) return false;
    *out = it->second.bits;
    return true;
}

// Parameters of one record: rdSize - 3 words after the function.
struct Params {
    const BYTE* p;
    std::size_t n;  // words
    // Assembled byte by byte, low byte first, so alignment and host byte order don't matter: 0x34
    // 0x12 reads as 0x1234. The accessors don't check the index; callers must compare it with n
    // first.
    WORD w(std::size_t i) const { return static_cast<WORD>(p[2 * i] | (p[2 * i + 1] << 8)); }
    SHORT s(std::size_t i) const { return static_cast<SHORT>(w(i)); }
    // The low word comes first, and words i and i + 1 must both exist.
    DWORD d(std::size_t i) const { return w(i) | (static_cast<DWORD>(w(i + 1)) << 16); }
    const BYTE* bytes(std::size_t i) const { return p + 2 * i; }
    // Yields 0 for an index at or past the end, where the subtraction would otherwise wrap to a
    // huge size.
    std::size_t bytesFrom(std::size_t i) const { return i >= n ? 0 : 2 * (n - i); }
};

// ---- text: the font's charset decides how the bytes read -------------------------

std::mutex g_fontMutex;
// Guarded by g_fontMutex. An entry has to go when its font is deleted, or a later object given the
// same handle value would inherit the charset.
std::map<HGDIOBJ, BYTE> g_fontCharset;  // fonts the player made

// Indexed by byte - 0x80. Just 0x80 to 0x9F need a table, because from 0xA0 up a Windows-1252 byte
// equals its Unicode code point.
const char16_t kCp1252High[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                  0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                  0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                  0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
// Three bytes are the longest form written, which is enough for callers that pass values below
// 0x10000. 0x20AC takes the last branch and gives E2 82 AC.
void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// Text for the layer: Windows-1252 bytes become UTF-8, one character per
// byte; OEM text stays as bytes, which the layer reads as CP437.
std::string layerText(const BYTE* s, std::size_t n, BYTE charset) {
    if (charset == OEM_CHARSET) return std::string(reinterpret_cast<const char*>(s), n);
    std::string out;
    for (std::size_t i = 0; i < n; ++i) {
        BYTE b = s[i];
        if (b < 0x80) out.push_back(static_cast<char>(b));
        else if (b < 0xA0) appendUtf8(out, kCp1252High[b - 0x80]);
        else appendUtf8(out, b);
    }
    return out;
}

// Picks the charset for layerText from the font selected in the DC. A font missing from the map,
// such as one the caller selected before playback, counts as ANSI.
BYTE currentCharset(HDC dc) {
    HGDIOBJ f = GetCurrentObject(dc, OBJ_FONT);
    std::lock_guard<std::mutex> lock(g_fontMutex);
    auto it = g_fontCharset.find(f);
    return it == g_fontCharset.end() ? ANSI_CHARSET : it->second;
}

// ---- the walk's guards ------------------------------------------------------------------

struct WalkState {
    int baseLevel = 0;  // the DC's save level before the walk
    int saves = 0;      // levels the metafile pushed and has not popped
};
// Points at the innermost walk on this thread and is null outside one. META_SAVEDC and
// META_RESTOREDC use it to keep count, so a record played on its own has no level check.
thread_local WalkState* t_walk = nullptr;

// ---- objects ------------------------------------------------------------------------------

// Puts a new object into the lowest free slot; an object without a slot is deleted.
void takeSlot(HANDLETABLE* table, UINT objects, HGDIOBJ obj) {
    // A failed creation leaves the table as it is.
    if (!obj) return;
    // Records name objects by slot index alone, so the search has to start at 0 each time: after
    // slot 1 of 0 to 3 is deleted, the next object created must land in 1.
    if (table)
        for (UINT i = 0; i < objects; ++i)
            if (!table->objectHandle[i]) {
                table->objectHandle[i] = obj;
                return;
            }
    {
        // The charset entry goes before the object does, while the handle value can't yet belong
        // to another font.
        std::lock_guard<std::mutex> lock(g_fontMutex);
        g_fontCharset.erase(obj);
    }
    DeleteObject(obj);
}

HGDIOBJ slotObject(HANDLETABLE* table, UINT objects, std::size_t index) {
    // The index comes straight from a record, so it is checked against the table size here.
    // Callers treat null as both "out of range" and "empty slot".
    if (!table || index >= objects) return nullptr;
    return table->objectHandle[index];
}

// A brush that paints nothing, yet still occupies a slot, so the indices of later objects stay as
// the metafile expects.
HGDIOBJ placeholderBrush() {
    LOGBRUSH lb{BS_NULL, 0, 0};
    return CreateBrushIndirect(&lb);
}

// Words are style, width, an unused second width, then the colour in 3 and 4. A record that is too
// short still yields a pen, a null one, so that it takes up its slot.
HGDIOBJ makePen(const Params& a) {
    if (a.n < 5) return CreatePen(PS_NULL, 0, 0);
    // Bits outside the style mask are dropped first; a style still beyond PS_INSIDEFRAME is then
    // drawn solid.
    int style = a.w(0) & PS_STYLE_MASK;
    if (style > PS_INSIDEFRAME) style = PS_SOLID;
    int width = a.s(1);
    // A width of -3 becomes 3, and 0 becomes 1.
    if (width < 0) width = -width;
    if (width == 0) width = 1;
    // The top byte of a COLORREF selects palette forms, so it is cleared and the value is plain
    // RGB.
    return CreatePen(style, width, a.d(3) & 0x00FFFFFF);
}

// Words are style, colour in 1 and 2, then the hatch. Styles other than null and hatched end up as
// a solid brush of the given colour.
HGDIOBJ makeBrush(const Params& a) {
    if (a.n < 3) return placeholderBrush();
    WORD style = a.w(0);
    COLORREF c = a.d(1) & 0x00FFFFFF;
    if (style == BS_NULL) return placeholderBrush();
    if (style == BS_HATCHED) {
        // The hatch word may be absent, and a value outside the six known hatches falls back to
        // horizontal lines.
        int hatch = a.n >= 4 ? a.s(3) : 0;
        if (hatch < HS_HORIZONTAL || hatch > HS_DIAGCROSS) hatch = HS_HORIZONTAL;
        return CreateHatchBrush(hatch, c);
    }
    return CreateSolidBrush(c);
}

// Widens the 16-bit font record into a LOGFONT field by field, then records the charset so that
// later text records can be decoded.
HGDIOBJ makeFont(const Params& a) {
    LOGFONT16 f16{};
    std::size_t have = a.bytesFrom(0);
    // Copies no more than the record holds; fields beyond its end keep the zeros from the
    // initialiser.
    std::memcpy(&f16, a.p, have < sizeof f16 ? have : sizeof f16);
    LOGFONT lf{};
    lf.lfHeight = f16.lfHeight;
    lf.lfWidth = f16.lfWidth;
    lf.lfEscapement = f16.lfEscapement;
    lf.lfOrientation = f16.lfOrientation;
    lf.lfWeight = f16.lfWeight;
    lf.lfItalic = f16.lfItalic;
    lf.lfUnderline = f16.lfUnderline;
    lf.lfStrikeOut = f16.lfStrikeOut;
    lf.lfCharSet = f16.lfCharSet;
    lf.lfOutPrecision = f16.lfOutPrecision;
    lf.lfClipPrecision = f16.lfClipPrecision;
    lf.lfQuality = f16.lfQuality;
    lf.lfPitchAndFamily = f16.lfPitchAndFamily;
    // The face name may fill its array without a terminator, hence the bounded length.
    std::size_t len = strnlen(f16.lfFaceName, sizeof f16.lfFaceName);
    std::string face = layerText(reinterpret_cast<const BYTE*>(f16.lfFaceName), len, ANSI_CHARSET);
    // Conversion can lengthen the name, since one high byte may become two or three, so it is cut
    // to leave room for the terminator copied below.
    if (face.size() >= sizeof lf.lfFaceName) face.resize(sizeof lf.lfFaceName - 1);
    std::memcpy(lf.lfFaceName, face.c_str(), face.size() + 1);
    HFONT font = CreateFontIndirect(&lf);
    if (font) {
        std::lock_guard<std::mutex> lock(g_fontMutex);
        // The one place that fills the map; currentCharset reads it when text is drawn with this
        // font selected.
        g_fontCharset[font] = lf.lfCharSet;
    }
    return font;
}

// The count in word 1 is not taken at face value: it is cut to the entries that fit after two
// words, then to 256. A count of 300 in a record of 22 words gives room for (22 - 2) / 2 = 10
// entries.
HGDIOBJ makePalette(const Params& a) {
    std::size_t count = a.n >= 2 ? a.w(1) : 0;
    std::size_t room = a.n >= 2 ? (a.n - 2) / 2 : 0;
    if (count > room) count = room;
    if (count > 256) count = 256;
    // Four header bytes plus four per entry. An empty palette gets one zeroed entry, so there is
    // still an object to put into the slot.
    std::vector<BYTE> buf(4 + 4 * (count ? count : 1));
    auto* lp = reinterpret_cast<LOGPALETTE*>(buf.data());
    lp->palVersion = 0x300;
    lp->palNumEntries = static_cast<WORD>(count ? count : 1);
    if (count) std::memcpy(lp->palPalEntry, a.bytes(2), 4 * count);
    return CreatePalette(lp);
}

HGDIOBJ makeDibPatternBrush(const Params& a) {
    // Style and colour usage, then a packed DIB (any style keeps this layout).
    if (a.n < 2) return CreateSolidBrush(0);
    win32::DibImage img;
    if (win32::read_packed_dib(a.bytes(2), a.bytesFrom(2), &img) != win32::DibStatus::ok) return CreateSolidBrush(0);
    std::vector<BYTE> packed = win32::encode_packed_dib(img);
    // CreateDIBPatternBrushPt takes no length, so it is given the re-encoded image and not the
    // record's own bytes, whose header might promise more data than follows.
    HBRUSH br = CreateDIBPatternBrushPt(packed.data(), DIB_RGB_COLORS);
    return br ? br : CreateSolidBrush(0);
}

HGDIOBJ makePatternBrush(const Params& a) {
    // Bitmap16 (10 bytes), 18 reserved bytes, then the rows.
    if (a.n >= 14) {
        int w = a.s(1), h = a.s(2), wb = a.s(3);
        BYTE planes = a.bytes(4)[0], bpp = a.bytes(4)[1];
        std::size_t bytes = a.bytesFrom(14);
        // Just one-bit, single-plane patterns up to 256 x 256 are taken. The stride must cover a
        // row rounded up to whole words, and all rows must lie inside the record; anything else
        // ends in the black brush.
        if (planes == 1 && bpp == 1 && w > 0 && h > 0 && w <= 256 && h <= 256 && wb >= (w + 15) / 16 * 2 &&
            static_cast<std::size_t>(wb) * h <= bytes) {
            // Rows are repacked at the word-aligned stride CreateBitmap expects. A width of 20
            // needs (20 + 15) / 16 * 2 = 4 bytes a row, even if the file stores 6.
            std::vector<BYTE> rows(static_cast<std::size_t>((w + 15) / 16 * 2) * h);
            std::size_t rb = (w + 15) / 16 * 2;
            for (int y = 0; y < h; ++y) std::memcpy(&rows[rb * y], a.bytes(14) + static_cast<std::size_t>(wb) * y, rb);
            HBITMAP bm = CreateBitmap(w, h, 1, 1, rows.data());
            if (bm) {
                HBRUSH br = CreatePatternBrush(bm);
                // The brush keeps its own copy of the pattern, so the bitmap can go at once.
                DeleteObject(bm);
                if (br) return br;
            }
        }
    }
    return CreateSolidBrush(0);
}

// Uses just the bounding rectangle in words 7 to 10 and ignores the scan lines after it. A short
// record gives an empty region, which still takes a slot.
HGDIOBJ makeRegion(const Params& a) {
    if (a.n >= 11) return CreateRectRgn(a.s(7), a.s(8), a.s(9), a.s(10));
    return CreateRectRgn(0, 0, 0, 0);
}

// Palettes and clip regions have their own selection calls; SelectObject handles the remaining
// types.
void selectSlot(HDC dc, HGDIOBJ obj) {
    if (!obj) return;
    DWORD type = GetObjectType(obj);
    if (type == OBJ_PAL) SelectPalette(dc, static_cast<HPALETTE>(obj), FALSE);
    else if (type == OBJ_REGION) SelectClipRgn(dc, static_cast<HRGN>(obj));
    else SelectObject(dc, obj);
}

// Empties the slot so that takeSlot can hand it out again. The caller's objects are not in the
// table and can't be deleted this way.
void deleteSlot(HDC dc, HANDLETABLE* table, UINT objects, std::size_t index) {
    HGDIOBJ obj = slotObject(table, objects, index);
    if (!obj) return;
    DWORD type = GetObjectType(obj);
    // GDI does not properly delete an object while it is selected, so a stock object of the same
    // kind takes its place first. Types without a replacement keep stock at -1.
    if (GetCurrentObject(dc, type) == obj) {
        int stock = type == OBJ_PEN ? BLACK_PEN : type == OBJ_BRUSH ? WHITE_BRUSH : type == OBJ_FONT ? SYSTEM_FONT : -1;
        if (type == OBJ_PAL) SelectPalette(dc, static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE)), FALSE);
        else if (stock >= 0) SelectObject(dc, GetStockObject(stock));
    }
    DeleteObject(obj);
    {
        std::lock_guard<std::mutex> lock(g_fontMutex);
        g_fontCharset.erase(obj);
    }
    table->objectHandle[index] = nullptr;
}

// ---- drawing helpers ----------------------------------------------------------------

// Points along the ellipse in [l, r) x [t, b) from the radial through
// (xs, ys) counter-clockwise to the one through (xe, ye).
std::vector<POINT> arcPoints(int l, int t, int r, int b, int xs, int ys, int xe, int ye) {
    std::vector<POINT> pts;
    double cx = (l + r) / 2.0, cy = (t + b) / 2.0, rx = std::fabs(r - l) / 2.0, ry = std::fabs(b - t) / 2.0;
    // An ellipse less than one unit wide or high has no outline; callers get an empty list and
    // draw nothing.
    if (rx < 0.5 || ry < 0.5) return pts;
    // y grows downwards in the default mapping, so it is negated here and again when the points
    // are made. Angles then increase counter-clockwise.
    double a0 = std::atan2(-(ys - cy), xs - cx), a1 = std::atan2(-(ye - cy), xe - cx);
    // Keeps the sweep positive. Identical start and end radials give a full turn, not an empty
    // arc.
    if (a1 <= a0) a1 += 2 * kPi;
    // 64 steps for a full turn plus 2: a sweep from 0 to a quarter turn takes 16 + 2 = 18 steps,
    // which makes 19 points.
    int steps = static_cast<int>((a1 - a0) / (2 * kPi) * 64) + 2;
    for (int i = 0; i <= steps; ++i) {
        double a = a0 + (a1 - a0) * i / steps;
        pts.push_back(POINT{static_cast<LONG>(std::lround(cx + rx * std::cos(a))),
                            static_cast<LONG>(std::lround(cy - ry * std::sin(a)))});
    }
    return pts;
}

// Shapes whose device extent is beyond this are not drawn: a hostile
// mapping can blow a few logical units up to millions of pixels.
constexpr LONG kMaxDeviceSide = 16384;

// Takes the points by value because LPtoDP converts them in place, while the caller still needs
// the logical ones for drawing.
bool deviceBoxOk(HDC dc, std::vector<POINT> pts) {
    if (pts.empty()) return true;
    // If the mapping fails, the extent is unknown and the shape is refused.
    if (!LPtoDP(dc, pts.data(), static_cast<int>(pts.size()))) return false;
    LONG l = pts[0].x, r = pts[0].x, t = pts[0].y, b = pts[0].y;
    for (const POINT& p : pts) {
        l = std::min(l, p.x);
        r = std::max(r, p.x);
        t = std::min(t, p.y);
        b = std::max(b, p.y);
    }
    // The difference of two LONGs can overflow 32 bits, so it is formed in 64.
    return static_cast<std::int64_t>(r) - l <= kMaxDeviceSide && static_cast<std::int64_t>(b) - t <= kMaxDeviceSide;
}

bool boxOk(HDC dc, int l, int t, int r, int b) { return deviceBoxOk(dc, {POINT{l, t}, POINT{r, b}}); }

// A rectangle cut to the visible area (widened by the pen), so that a large
// background still draws while its hidden outline stays hidden.
bool clipToVisible(HDC dc, int* l, int* t, int* r, int* b) {
    RECT clip{};
    // Without a clip box the rectangle is left uncut and reported as visible; boxOk still limits
    // it afterwards.
    if (GetClipBox(dc, &clip) == ERROR) return true;
    LOGPEN lp{};
    HGDIOBJ pen = GetCurrentObject(dc, OBJ_PEN);
    int margin = 2;
    // A cut edge must lie outside the clip by more than the pen reaches, or it would show as a
    // line. With a pen 5 wide and a clip from 0 to 100, an extent of -30000 to 30000 becomes -7 to
    // 107.
    if (pen && GetObject(pen, sizeof lp, &lp) == static_cast<int>(sizeof lp)) margin += std::abs(lp.lopnWidth.x);
    // The corners may come in either order; the max and min below need them sorted.
    if (*l > *r) std::swap(*l, *r);
    if (*t > *b) std::swap(*t, *b);
    *l = std::max<int>(*l, clip.left - margin);
    *t = std::max<int>(*t, clip.top - margin);
    *r = std::min<int>(*r, clip.right + margin);
    *b = std::min<int>(*b, clip.bottom + margin);
    // False means that nothing is left to draw.
    return *l < *r && *t < *b;
}

// Compares by dividing the words left instead of doubling the count, and does so before resizing,
// so a false count can't force a large allocation. With 9 words and first = 1, up to 4 points
// pass.
bool readPoints(const Params& a, std::size_t first, std::size_t count, std::vector<POINT>* out) {
    if (first > a.n || count > (a.n - first) / 2) return false;
    out->resize(count);
    for (std::size_t i = 0; i < count; ++i) (*out)[i] = POINT{a.s(first + 2 * i), a.s(first + 2 * i + 1)};
    return true;
}

// An embedded packed DIB starting at word `first`, drawn with StretchDIBitsN.
bool drawDib(HDC dc, const Params& a, std::size_t first, int xd, int yd, int wd, int hd, int xs, int ys, int ws,
             int hs, UINT usage, DWORD rop) {
    if (first >= a.n) return false;
    win32::DibImage img;
    std::size_t consumed = 0;
    const BYTE* info = a.bytes(first);
    std::size_t size = a.bytesFrom(first);
    // consumed is the offset at which the pixels start, so it must not exceed the record before it
    // is subtracted from size below.
    if (win32::read_dib_header(info, size, &img, &consumed) != win32::DibStatus::ok || consumed > size) return false;
    // The number of pixel bytes really present goes along with the pointer. The result of the draw
    // is not looked at: true means that the header was readable.
    StretchDIBitsN(dc, xd, yd, wd, hd, xs, ys, ws, hs, info + consumed, size - consumed,
                   reinterpret_cast<const BITMAPINFO*>(info), usage, rop);
    return true;
}

}  // namespace

// ---- metafile handles ---------------------------------------------------------------------

HMETAFILE SetMetaFileBitsEx(UINT size, const BYTE* data) {
    // Checks the header once, here. The walk relies on it and reads the header without another
    // test.
    if (!data || size < sizeof(METAHEADER)) return nullptr;
    METAHEADER h;
    std::memcpy(&h, data, sizeof h);
    // mtSize counts words; doubling it in 64 bits can't wrap.
    std::uint64_t bytes = static_cast<std::uint64_t>(h.mtSize) * 2;
    if (h.mtHeaderSize != 9 || (h.mtType != 1 && h.mtType != 2) || (h.mtVersion != 0x100 && h.mtVersion != 0x300) ||
        bytes < sizeof(METAHEADER) || bytes > size)
        return nullptr;
    MetaFileData mf;
    try {
        // Keeps exactly mtSize * 2 bytes; input after that is dropped. The copy is made before the
        // lock is taken, and running out of memory gives a null handle.
        mf.bits.assign(data, data + bytes);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(g_mutex);
    std::uintptr_t handle = ++g_nextHandle;
    g_metafiles.emplace(handle, std::move(mf));
    return reinterpret_cast<HMETAFILE>(handle);
}

// A null buffer asks for the size. Otherwise at most size bytes are copied and their number
// returned; 0 means an unknown handle.
UINT GetMetaFileBitsEx(HMETAFILE mf, UINT size, LPVOID buffer) {
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = g_metafiles.find(reinterpret_cast<std::uintptr_t>(mf));
    if (it == g_metafiles.end()) return 0;
    const auto& bits = it->second.bits;
    if (!buffer) return static_cast<UINT>(bits.size());
    UINT n = size < bits.size() ? size : static_cast<UINT>(bits.size());
    std::memcpy(buffer, bits.data(), n);
    return n;
}

// FALSE for an unknown or already deleted handle. A walk in progress is unaffected, since it works
// on its own copy.
BOOL DeleteMetaFile(HMETAFILE mf) {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_metafiles.erase(reinterpret_cast<std::uintptr_t>(mf)) ? TRUE : FALSE;
}

int metafile_live_count() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return static_cast<int>(g_metafiles.size());
}

// ---- the walk -------------------------------------------------------------------------------

namespace {

// Runs each record through proc in file order on a private copy of the bits, then hands the DC
// back with the caller's save level, selected objects and clip. The result is FALSE only if the DC
// is null or the handle unknown; a malformed record or a callback returning 0 ends the walk early
// but still gives TRUE.
BOOL walk(HDC dc, HMETAFILE mf, MFENUMPROC proc, LPARAM data) {
    std::vector<BYTE> bits;
    if (!dc || !copyBits(mf, &bits)) return FALSE;
    METAHEADER h;
    std::memcpy(&h, bits.data(), sizeof h);
    UINT objects = h.mtNoObjects;
    // At least one element, so the table pointer is valid even when the header announces no
    // objects.
    std::vector<HGDIOBJ> slots(objects ? objects : 1, nullptr);
    auto* table = reinterpret_cast<HANDLETABLE*>(slots.data());

    // Remembered so they can be selected again before the metafile's own objects are deleted.
    HGDIOBJ pen = GetCurrentObject(dc, OBJ_PEN), brush = GetCurrentObject(dc, OBJ_BRUSH),
            font = GetCurrentObject(dc, OBJ_FONT), pal = GetCurrentObject(dc, OBJ_PAL);
    // The clip is the caller's again after the walk.
    HRGN clip = CreateRectRgn(0, 0, 0, 0);
    // GetClipRgn returns 1 if a clip is set and 0 if there is none; the two cases need different
    // calls at the end.
    bool hadClip = clip && GetClipRgn(dc, clip) == 1;
    WalkState state;
    // SaveDC returns the new level, so saving and restoring at once reveals the current depth: a
    // return of 3 means 2 levels were there before.
    int level = SaveDC(dc);
    if (level > 0) RestoreDC(dc, -1);
    state.baseLevel = level > 0 ? level - 1 : 0;
    // A callback may play another metafile on this thread, so the outer state is kept and put back
    // after the loop.
    WalkState* outer = t_walk;
    t_walk = &state;

    std::size_t pos = static_cast<std::size_t>(h.mtHeaderSize) * 2;
    const std::size_t total = bits.size();
    // 6 bytes are the smallest record: a size of two words and a function of one.
    while (pos + 6 <= total) {
        DWORD rdSize;
        std::memcpy(&rdSize, &bits[pos], 4);
        // A size below 3 words can't hold its own header, and 0 would keep the loop on the same
        // spot for ever. A record reaching past the end stops the walk too.
        if (rdSize < 3 || static_cast<std::uint64_t>(rdSize) * 2 > total - pos) break;
        auto* rec = reinterpret_cast<METARECORD*>(&bits[pos]);
        // Read before the call, because the callback gets a writable record and may change it.
        WORD function = rec->rdFunction;
        int go = proc(dc, table, rec, static_cast<int>(objects), data);
        // The end record is still passed to the callback before the walk stops.
        if (!go || function == META_EOF) break;
        pos += static_cast<std::size_t>(rdSize) * 2;
    }

    t_walk = outer;
    // Pops the levels the metafile left open. This comes before the selections below, as a restore
    // would overwrite them.
    if (state.saves > 0) RestoreDC(dc, -state.saves);
    if (pen) SelectObject(dc, pen);
    if (brush) SelectObject(dc, brush);
    if (font) SelectObject(dc, font);
    if (pal) SelectPalette(dc, static_cast<HPALETTE>(pal), FALSE);
    // A null region removes the clip, which is the right state if the caller had none.
    // SelectClipRgn works on a copy, so clip can be deleted next.
    SelectClipRgn(dc, hadClip ? clip : nullptr);
    if (clip) DeleteObject(clip);
    // Objects the metafile never deleted are freed here, after the caller's own are selected
    // again, so none of them is still in use as pen, brush, font or palette.
    for (UINT i = 0; i < objects; ++i)
        if (slots[i]) {
            {
                std::lock_guard<std::mutex> lock(g_fontMutex);
                g_fontCharset.erase(slots[i]);
            }
            DeleteObject(slots[i]);
        }
    return TRUE;
}

// Ignores the result of the record, so one that fails is skipped and playback goes on.
int CALLBACK playAll(HDC dc, HANDLETABLE* table, METARECORD* rec, int objects, LPARAM) {
    PlayMetaFileRecord(dc, table, rec, static_cast<UINT>(objects));
    return 1;
}

}  // namespace

BOOL EnumMetaFile(HDC dc, HMETAFILE mf, MFENUMPROC proc, LPARAM data) {
    if (!proc) return FALSE;
    return walk(dc, mf, proc, data);
}

BOOL PlayMetaFile(HDC dc, HMETAFILE mf) { return walk(dc, mf, playAll, 0); }

// ---- one record ------------------------------------------------------------------------------

BOOL PlayMetaFileRecord(HDC dc, HANDLETABLE* table, const METARECORD* record, UINT objects) {
    // With rdSize below 3 the parameter count would wrap around. The caller must make sure that
    // rdSize * 2 bytes are readable, as the walk does.
    if (!dc || !record || record->rdSize < 3) return FALSE;
    const Params a{reinterpret_cast<const BYTE*>(record) + 6, static_cast<std::size_t>(record->rdSize) - 3};
    const std::size_t n = a.n;
    // Parameters are stored in the reverse order of the GDI call, so y comes before x and a
    // rectangle reads bottom, right, top, left. Each case checks n before it touches a word.
    switch (record->rdFunction) {
        case META_EOF:
            return TRUE;
        // ---- state
        case META_SAVEDC:
            // Counted only if the save succeeded, so saves matches what can really be popped.
            if (SaveDC(dc) > 0 && t_walk) ++t_walk->saves;
            return TRUE;
        case META_RESTOREDC: {
            if (n < 1) return FALSE;
            int lv = a.s(0);
            if (t_walk) {
                // Never below the level the walk started at.
                if (lv < 0 && -lv > t_walk->saves) return FALSE;
                // A positive value names an absolute level. Those up to baseLevel belong to the
                // caller and must stay.
                if (lv > 0 && lv <= t_walk->baseLevel) return FALSE;
                if (lv == 0) return FALSE;
            }
            if (!RestoreDC(dc, lv)) return FALSE;
            // With baseLevel 2 and saves 3, a restore of -1 leaves 2, while a restore to level 4
            // leaves 4 - 1 - 2 = 1.
            if (t_walk) t_walk->saves = lv < 0 ? t_walk->saves + lv : lv - 1 - t_walk->baseLevel;
            return TRUE;
        }
        case META_SETBKCOLOR:
            if (n < 2) return FALSE;
            SetBkColor(dc, a.d(0) & 0x00FFFFFF);
            return TRUE;
        case META_SETTEXTCOLOR:
            if (n < 2) return FALSE;
            SetTextColor(dc, a.d(0) & 0x00FFFFFF);
            return TRUE;
        case META_SETBKMODE:
            if (n < 1) return FALSE;
            SetBkMode(dc, a.w(0));
            return TRUE;
        case META_SETTEXTALIGN:
            if (n < 1) return FALSE;
            SetTextAlign(dc, a.w(0));
            return TRUE;
        case META_SETTEXTCHAREXTRA:
            if (n < 1) return FALSE;
            SetTextCharacterExtra(dc, a.s(0));
            return TRUE;
        case META_SETROP2:
            if (n < 1) return FALSE;
            SetROP2(dc, a.w(0));
            return TRUE;
        case META_SETPOLYFILLMODE:
            if (n < 1) return FALSE;
            SetPolyFillMode(dc, a.w(0));
            return TRUE;
        case META_SETSTRETCHBLTMODE:
            if (n < 1) return FALSE;
            SetStretchBltMode(dc, a.w(0));
            return TRUE;
        // These records are accepted without any effect. TRUE sets them apart from unknown
        // functions, which return FALSE.
        case META_SETTEXTJUSTIFICATION:
        case META_SETRELABS:
        case META_SETMAPPERFLAGS:
        case META_ESCAPE:
        case META_SETLAYOUT:
        case META_FLOODFILL:
        case META_EXTFLOODFILL:
        case META_ANIMATEPALETTE:
        case META_RESIZEPALETTE:
        case META_INVERTREGION:
        case META_BITBLT:
        case META_STRETCHBLT:
            return TRUE;
        // ---- mapping
        case META_SETMAPMODE:
            if (n < 1) return FALSE;
            SetMapMode(dc, a.w(0));
            return TRUE;
        case META_SETWINDOWORG:
            if (n < 2) return FALSE;
            SetWindowOrgEx(dc, a.s(1), a.s(0), nullptr);
            return TRUE;
        case META_SETWINDOWEXT:
            if (n < 2 || a.s(0) == 0 || a.s(1) == 0) return FALSE;  // an empty extent maps nothing
            SetWindowExtEx(dc, a.s(1), a.s(0), nullptr);
            return TRUE;
        case META_SETVIEWPORTORG:
            if (n < 2) return FALSE;
            SetViewportOrgEx(dc, a.s(1), a.s(0), nullptr);
            return TRUE;
        case META_SETVIEWPORTEXT:
            if (n < 2 || a.s(0) == 0 || a.s(1) == 0) return FALSE;
            SetViewportExtEx(dc, a.s(1), a.s(0), nullptr);
            return TRUE;
        case META_OFFSETWINDOWORG:
            if (n < 2) return FALSE;
            OffsetWindowOrgEx(dc, a.s(1), a.s(0), nullptr);
            return TRUE;
        case META_OFFSETVIEWPORTORG:
            if (n < 2) return FALSE;
            OffsetViewportOrgEx(dc, a.s(1), a.s(0), nullptr);
            return TRUE;
        case META_SCALEWINDOWEXT:
        case META_SCALEVIEWPORTEXT: {
            if (n < 4) return FALSE;
            // Each denominator is stored before its numerator, y before x. A zero numerator is
            // refused as well, since it would empty the extent.
            int yd = a.s(0), yn = a.s(1), xd = a.s(2), xn = a.s(3);
            if (xd == 0 || yd == 0 || xn == 0 || yn == 0) return FALSE;
            if (record->rdFunction == META_SCALEWINDOWEXT) ScaleWindowExtEx(dc, xn, xd, yn, yd, nullptr);
            else ScaleViewportExtEx(dc, xn, xd, yn, yd, nullptr);
            return TRUE;
        }
        // ---- drawing
        case META_MOVETO:
            if (n < 2) return FALSE;
            MoveToEx(dc, a.s(1), a.s(0), nullptr);
            return TRUE;
        case META_LINETO: {
            if (n < 2) return FALSE;
            POINT cur{};
            GetCurrentPositionEx(dc, &cur);
            if (!deviceBoxOk(dc, {cur, POINT{a.s(1), a.s(0)}})) {
                // The line is left out, but the position still moves, so the next line starts
                // where the metafile expects.
                MoveToEx(dc, a.s(1), a.s(0), nullptr);
                return FALSE;
            }
            LineTo(dc, a.s(1), a.s(0));
            return TRUE;
        }
        case META_POLYLINE:
        case META_POLYGON: {
            if (n < 1) return FALSE;
            std::vector<POINT> pts;
            if (!readPoints(a, 1, a.w(0), &pts) || !deviceBoxOk(dc, pts)) return FALSE;
            if (record->rdFunction == META_POLYLINE) Polyline(dc, pts.data(), static_cast<int>(pts.size()));
            else Polygon(dc, pts.data(), static_cast<int>(pts.size()));
            return TRUE;
        }
        case META_POLYPOLYGON: {
            if (n < 1) return FALSE;
            std::size_t polys = a.w(0);
            // The counts must lie within the record before they are summed.
            if (polys > n - 1) return FALSE;
            std::size_t sum = 0;
            for (std::size_t i = 0; i < polys; ++i) sum += a.w(1 + i);
            std::vector<POINT> pts;
            if (!readPoints(a, 1 + polys, sum, &pts) || !deviceBoxOk(dc, pts)) return FALSE;
            std::size_t at = 0;
            for (std::size_t i = 0; i < polys; ++i) {
                std::size_t c = a.w(1 + i);
                // Fewer than 2 points draw nothing, yet at must still advance past them to reach
                // the next polygon.
                if (c >= 2) Polygon(dc, pts.data() + at, static_cast<int>(c));
                at += c;
            }
            return TRUE;
        }
        case META_RECTANGLE: {
            if (n < 4) return FALSE;
            int l = a.s(3), t = a.s(2), r = a.s(1), b = a.s(0);
            // A rectangle wholly outside the clip counts as played. Cutting comes before the size
            // check, so a huge background is not refused for its hidden part.
            if (!clipToVisible(dc, &l, &t, &r, &b)) return TRUE;
            if (!boxOk(dc, l, t, r, b)) return FALSE;
            Rectangle(dc, l, t, r, b);
            return TRUE;
        }
        case META_ELLIPSE:
            // Unlike a rectangle, an ellipse can't be cut to the clip without changing its curve,
            // so one that is too large is refused.
            if (n < 4 || !boxOk(dc, a.s(3), a.s(2), a.s(1), a.s(0))) return FALSE;
            Ellipse(dc, a.s(3), a.s(2), a.s(1), a.s(0));
            return TRUE;
        case META_ROUNDRECT:
            if (n < 6 || !boxOk(dc, a.s(5), a.s(4), a.s(3), a.s(2))) return FALSE;
            RoundRect(dc, a.s(5), a.s(4), a.s(3), a.s(2), a.s(1), a.s(0));
            return TRUE;
        case META_ARC:
        case META_PIE:
        case META_CHORD: {
            if (n < 8 || !boxOk(dc, a.s(7), a.s(6), a.s(5), a.s(4))) return FALSE;
            // Words 7 to 4 are the box, 3 and 2 the start point, 1 and 0 the end point.
            std::vector<POINT> pts = arcPoints(a.s(7), a.s(6), a.s(5), a.s(4), a.s(3), a.s(2), a.s(1), a.s(0));
            if (pts.size() < 2) return TRUE;
            if (record->rdFunction == META_ARC) {
                Polyline(dc, pts.data(), static_cast<int>(pts.size()));
            } else {
                // Polygon closes the outline itself: a chord with a straight line between the
                // arc's ends, a pie through the centre added here.
                if (record->rdFunction == META_PIE)
                    pts.push_back(POINT{(a.s(7) + a.s(5)) / 2, (a.s(6) + a.s(4)) / 2});
                Polygon(dc, pts.data(), static_cast<int>(pts.size()));
            }
            return TRUE;
        }
        case META_SETPIXEL:
            if (n < 4) return FALSE;
            SetPixel(dc, a.s(3), a.s(2), a.d(0) & 0x00FFFFFF);
            return TRUE;
        case META_PATBLT:
            if (n < 6) return FALSE;
            PatBlt(dc, a.s(5), a.s(4), a.s(3), a.s(2), a.d(0));
            return TRUE;
        case META_TEXTOUT: {
            if (n < 1) return FALSE;
            // The text is padded to whole words. 5 bytes take 3 words, so y is in word 4 and x in
            // word 5.
            std::size_t count = a.w(0), words = (count + 1) / 2;
            if (1 + words + 2 > n) return FALSE;
            std::string s = layerText(a.bytes(1), count, currentCharset(dc));
            TextOut(dc, a.s(1 + words + 1), a.s(1 + words), s.c_str(), static_cast<int>(s.size()));
            return TRUE;
        }
        case META_EXTTEXTOUT: {
            if (n < 4) return FALSE;
            int y = a.s(0), x = a.s(1);
            std::size_t count = a.w(2);
            UINT options = a.w(3);
            std::size_t at = 4;
            RECT rc{};
            // The rectangle is in the record only if one of these flags is set; otherwise the text
            // starts at word 4.
            bool hasRect = (options & (ETO_OPAQUE | ETO_CLIPPED)) != 0;
            if (hasRect) {
                if (n < 8) return FALSE;
                rc = RECT{a.s(4), a.s(5), a.s(6), a.s(7)};
                at = 8;
            }
            std::size_t words = (count + 1) / 2;
            if (at + words > n) return FALSE;
            const BYTE* text = a.bytes(at);
            std::vector<INT> dx;
            // The advances are used only if there is one for each byte of text; otherwise the
            // font's own spacing applies. As each byte becomes one character, count still fits
            // after conversion to UTF-8, though s may be longer.
            if (n - at - words >= count && count > 0) {  // the layer takes dx per character
                dx.resize(count);
                for (std::size_t i = 0; i < count; ++i) dx[i] = a.s(at + words + i);
            }
            std::string s = layerText(text, count, currentCharset(dc));
            ExtTextOut(dc, x, y, options & (ETO_OPAQUE | ETO_CLIPPED), hasRect ? &rc : nullptr, s.c_str(),
                       static_cast<UINT>(s.size()), dx.empty() ? nullptr : dx.data());
            return TRUE;
        }
        // ---- objects
        case META_CREATEPENINDIRECT:
            takeSlot(table, objects, makePen(a));
            return TRUE;
        case META_CREATEBRUSHINDIRECT:
            takeSlot(table, objects, makeBrush(a));
            return TRUE;
        case META_CREATEFONTINDIRECT:
            takeSlot(table, objects, makeFont(a));
            return TRUE;
        case META_CREATEPALETTE:
            takeSlot(table, objects, makePalette(a));
            return TRUE;
        case META_DIBCREATEPATTERNBRUSH:
            takeSlot(table, objects, makeDibPatternBrush(a));
            return TRUE;
        case META_CREATEPATTERNBRUSH:
            takeSlot(table, objects, makePatternBrush(a));
            return TRUE;
        case META_CREATEREGION:
            takeSlot(table, objects, makeRegion(a));
            return TRUE;
        case META_SELECTOBJECT:
        case META_SELECTPALETTE:
        case META_SELECTCLIPREGION: {
            if (n < 1) return FALSE;
            HGDIOBJ obj = slotObject(table, objects, a.w(0));
            if (!obj) return FALSE;
            DWORD type = GetObjectType(obj);
            // These two functions insist on their type because selectSlot chooses by the object,
            // not by the record. META_SELECTOBJECT takes any type.
            if (record->rdFunction == META_SELECTPALETTE && type != OBJ_PAL) return FALSE;
            if (record->rdFunction == META_SELECTCLIPREGION && type != OBJ_REGION) return FALSE;
            selectSlot(dc, obj);
            return TRUE;
        }
        case META_DELETEOBJECT:
            if (n < 1 || !slotObject(table, objects, a.w(0))) return FALSE;
            deleteSlot(dc, table, objects, a.w(0));
            return TRUE;
        case META_REALIZEPALETTE:
            RealizePalette(dc);
            return TRUE;
        case META_SETPALENTRIES: {
            if (n < 2) return FALSE;
            std::size_t start = a.w(0), count = a.w(1);
            if (count > (n - 2) / 2) return FALSE;
            HGDIOBJ pal = GetCurrentObject(dc, OBJ_PAL);
            // The default palette is a stock object shared with others, so its entries must not be
            // changed.
            if (!pal || pal == GetStockObject(DEFAULT_PALETTE)) return FALSE;
            std::vector<PALETTEENTRY> e(count ? count : 1);
            if (count) std::memcpy(e.data(), a.bytes(2), 4 * count);
            SetPaletteEntries(static_cast<HPALETTE>(pal), static_cast<UINT>(start), static_cast<UINT>(count), e.data());
            return TRUE;
        }
        case META_FILLREGION: {
            if (n < 2) return FALSE;
            HGDIOBJ rgn = slotObject(table, objects, a.w(0)), br = slotObject(table, objects, a.w(1));
            // The slots may hold any kind of object, so the types are checked before the casts.
            if (!rgn || !br || GetObjectType(rgn) != OBJ_REGION || GetObjectType(br) != OBJ_BRUSH) return FALSE;
            FillRgn(dc, static_cast<HRGN>(rgn), static_cast<HBRUSH>(br));
            return TRUE;
        }
        case META_FRAMEREGION: {
            if (n < 4) return FALSE;
            HGDIOBJ rgn = slotObject(table, objects, a.w(0)), br = slotObject(table, objects, a.w(1));
            if (!rgn || !br || GetObjectType(rgn) != OBJ_REGION || GetObjectType(br) != OBJ_BRUSH) return FALSE;
            FrameRgn(dc, static_cast<HRGN>(rgn), static_cast<HBRUSH>(br), a.s(3), a.s(2));
            return TRUE;
        }
        case META_PAINTREGION: {
            if (n < 1) return FALSE;
            HGDIOBJ rgn = slotObject(table, objects, a.w(0));
            if (!rgn || GetObjectType(rgn) != OBJ_REGION) return FALSE;
            PaintRgn(dc, static_cast<HRGN>(rgn));
            return TRUE;
        }
        // ---- clipping
        case META_INTERSECTCLIPRECT:
            if (n < 4) return FALSE;
            IntersectClipRect(dc, a.s(3), a.s(2), a.s(1), a.s(0));
            return TRUE;
        case META_EXCLUDECLIPRECT:
            if (n < 4) return FALSE;
            ExcludeClipRect(dc, a.s(3), a.s(2), a.s(1), a.s(0));
            return TRUE;
        case META_OFFSETCLIPRGN:
            if (n < 2) return FALSE;
            OffsetClipRgn(dc, a.s(1), a.s(0));
            return TRUE;
        // ---- bitmaps
        case META_DIBBITBLT:
            if (record->rdSize == 12 && n >= 9) {
                PatBlt(dc, a.s(8), a.s(7), a.s(5), a.s(4), a.d(0));
                return TRUE;
            }
            if (n < 8) return FALSE;
            // The source size repeats the destination size from words 5 and 4, so the picture is
            // not scaled.
            return drawDib(dc, a, 8, a.s(7), a.s(6), a.s(5), a.s(4), a.s(3), a.s(2), a.s(5), a.s(4), DIB_RGB_COLORS,
                           a.d(0));
        case META_DIBSTRETCHBLT:
            // 14 words mean a record without a bitmap, which is a plain pattern fill. An unused
            // word 6 moves the destination to words 7 to 10, one further than in the form with a
            // bitmap.
            if (record->rdSize == 14 && n >= 11) {
                PatBlt(dc, a.s(10), a.s(9), a.s(8), a.s(7), a.d(0));
                return TRUE;
            }
            if (n < 10) return FALSE;
            return drawDib(dc, a, 10, a.s(9), a.s(8), a.s(7), a.s(6), a.s(5), a.s(4), a.s(3), a.s(2), DIB_RGB_COLORS,
                           a.d(0));
        case META_STRETCHDIB:
            if (n < 11) return FALSE;
            // Word 2 gives the colour usage; a value other than DIB_PAL_COLORS is read as RGB.
            return drawDib(dc, a, 11, a.s(10), a.s(9), a.s(8), a.s(7), a.s(6), a.s(5), a.s(4), a.s(3),
                           a.w(2) == DIB_PAL_COLORS ? DIB_PAL_COLORS : DIB_RGB_COLORS, a.d(0));
        case META_SETDIBTODEV:
            if (n < 9) return FALSE;
            // There is no raster operation in this record, so it is a plain copy, with one size
            // used for both source and destination.
            return drawDib(dc, a, 9, a.s(8), a.s(7), a.s(6), a.s(5), a.s(4), a.s(3), a.s(6), a.s(5),
                           a.w(0) == DIB_PAL_COLORS ? DIB_PAL_COLORS : DIB_RGB_COLORS, SRCCOPY);
        default:
            return FALSE;
    }
}
