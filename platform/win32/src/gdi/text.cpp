// Fonts and text: LOGFONT to QFont with face substitution, metrics, and the
// text calls. Glyphs are rasterised without antialiasing into a mask.
#include <QFontDatabase>
#include <QFontMetrics>
#include <QApplication>
#include <QGuiApplication>
#include <QPainter>
#include <QTransform>
#include <cmath>
#include <cstring>
#include <mutex>
#include <strings.h>

#include "gdi/gdi_internal.h"
#include "win32/services.h"

namespace win32::gdi {

// Turns the LOGFONT selected in a DC into a QFont, then measures and draws text with it. The text
// calls get a FontCtx from font_ctx, decode their bytes to a QString, measure in device pixels and
// divide by the DC's scale for logical results. Drawing goes through draw_run, which paints a run
// into a mask and hands that to apply_mask_color. Qt needs an application object before fonts are
// used, so make_qfont asks for it first, and it is made once per process.
void ensure_gui_application() {
    static std::once_flag once;
    // A widget application, so that windows can still be made later.
    std::call_once(once, [] { make_qt_application(); });
}

namespace {

// Faces that were raster fonts; every other face counts as TrueType.
const char* const kRasterFaces[] = {"System", "MS Sans Serif", "MS Serif", "Small Fonts", "Small Font", "Terminal",
                                    "Courier", "Fixedsys", "Modern", "Roman", "Script"};

// The comparison ignores case but needs the whole name, so a longer name that merely starts with
// "Courier" counts as TrueType.
bool is_raster_face(const char* face) {
    for (const char* r : kRasterFaces)
        if (strcasecmp(face, r) == 0) return true;
    return false;
}

struct Substitute {
    const char* face;
    const char* family;
};
// The dialog faces were laid out in narrow raster fonts: "MS Sans Serif" has
// a mean letter width of about 5.6 pixels at 8 points (7 at 10), the small
// face less. DejaVu Sans Condensed (6.1 at 11 pixels, 7.1 at a 16-pixel cell)
// and Liberation Sans Narrow keep the resources' captions inside their boxes,
// where DejaVu Sans (6.8, 7.8) and Liberation Sans (6.2, 8.0) overflow them.
const Substitute kSubstitutes[] = {
    {"System", "DejaVu Sans"},
    {"MS Sans Serif", "DejaVu Sans Condensed"},
    {"Microsoft Sans Serif", "DejaVu Sans Condensed"},
    {"MS Shell Dlg", "DejaVu Sans Condensed"},
    {"MS Shell Dlg 2", "DejaVu Sans Condensed"},
    {"Tahoma", "DejaVu Sans Condensed"},
    {"Small Fonts", "Liberation Sans Narrow"},
    {"Small Font", "Liberation Sans Narrow"},
    {"MS Serif", "DejaVu Serif"},
    {"Roman", "DejaVu Serif"},
    {"Script", "DejaVu Serif"},
    {"Courier", "DejaVu Sans Mono"},
    {"Fixedsys", "DejaVu Sans Mono"},
    {"Terminal", "DejaVu Sans Mono"},
    {"Modern", "DejaVu Sans Mono"},
    {"Arial", "Liberation Sans"},
    {"Helvetica", "Liberation Sans"},
    {"Verdana", "DejaVu Sans"},
    {"Times New Roman", "Liberation Serif"},
    {"Times Roman", "Liberation Serif"},
    {"Times", "Liberation Serif"},
    {"Courier New", "Liberation Mono"},
};

// The substitution table comes first, even when the named face is installed: "Arial" gives
// Liberation Sans either way. Only then is the name tried as an installed family, and last the
// family and pitch bits choose a serif, fixed or sans face.
QString family_for(const LOGFONT& lf) {
    const QString substitute = substitute_family(lf.lfFaceName);
    if (!substitute.isEmpty()) return substitute;
    const char* face = lf.lfFaceName;
    if (face[0]) {
        const QString f = QString::fromUtf8(face);
        if (QFontDatabase::hasFamily(f)) return f;
    }
    // The high four bits hold the family and the low two the pitch. A roman or script family is
    // tested first, so it wins over a fixed pitch.
    const int family = lf.lfPitchAndFamily & 0xF0;
    if (family == FF_ROMAN || family == FF_SCRIPT) return QStringLiteral("Liberation Serif");
    if (family == FF_MODERN || (lf.lfPitchAndFamily & 3) == FIXED_PITCH) return QStringLiteral("Liberation Mono");
    return QStringLiteral("Liberation Sans");
}

}  // namespace

QString substitute_family(const char* face) {
    if (!face) return {};
    for (const auto& s : kSubstitutes)
        if (strcasecmp(face, s.face) == 0) return QString::fromLatin1(s.family);
    return {};
}

// Goes by the requested name, not by the Qt family that replaces it, so "System" stays a raster
// face even though DejaVu Sans draws it.
bool font_is_truetype(const LOGFONT& lf) { return !is_raster_face(lf.lfFaceName); }

// scale turns logical heights and widths into device pixels. as_gdi selects unsmoothed, fully
// hinted glyphs without kerning; size, weight and width are worked out the same way with or
// without it.
QFont make_qfont(const LOGFONT& lf, double scale, bool as_gdi) {
    ensure_gui_application();
    QFont f(family_for(lf));
    if (as_gdi) {
        f.setStyleStrategy(QFont::StyleStrategy(QFont::NoAntialias | QFont::PreferMatch));
        f.setHintingPreference(QFont::PreferFullHinting);
        f.setKerning(false);
    }
    // A weight of zero or less states no preference and becomes FW_NORMAL. Others are held within
    // the 1 to 1000 that QFont accepts.
    int w = lf.lfWeight <= 0 ? FW_NORMAL : std::clamp(int(lf.lfWeight), 1, 1000);
    f.setWeight(QFont::Weight(w));
    f.setItalic(lf.lfItalic != 0);
    f.setUnderline(lf.lfUnderline != 0);
    f.setStrikeOut(lf.lfStrikeOut != 0);
    const double h = std::fabs(double(lf.lfHeight) * scale);
    if (lf.lfHeight < 0) {
        // A negative height gives the character height without internal leading. That is what a
        // pixel size measures, so no fitting is needed.
        f.setPixelSize(std::max(1, int(std::lround(h))));
    } else {
        // A positive height is the cell (ascent + descent).
        const int cell = lf.lfHeight == 0 ? 16 : std::max(1, int(std::lround(h)));
        f.setPixelSize(cell);
        QFontMetrics fm(f);
        const int got = fm.ascent() + fm.descent();
        if (got > 0 && got != cell) {
            // The size is corrected by how far the first try missed. For a cell of 16 that
            // measured 19, 16 * 16 / 19 rounds to 13; if ascent and descent still exceed 16, one
            // more pixel comes off.
            f.setPixelSize(std::max(1, int(std::lround(double(cell) * cell / got))));
            QFontMetrics fm2(f);
            if (fm2.ascent() + fm2.descent() > cell && f.pixelSize() > 1) f.setPixelSize(f.pixelSize() - 1);
        }
    }
    if (lf.lfWidth != 0) {
        // Measured only now, because the average width depends on the final pixel size.
        QFontMetrics fm(f);
        const int avg = fm.averageCharWidth();
        const double want = std::fabs(double(lf.lfWidth) * scale);
        // Stretch is a percentage of the normal width: a wanted 7 against an average of 8 gives
        // 87.5, which rounds to 88.
        if (avg > 0) f.setStretch(std::clamp(int(std::lround(100.0 * want / avg)), 1, 4000));
    }
    return f;
}

namespace {

// The font of one text call together with the scale it was made for. font_ctx leaves sx and sy
// above zero, so the measuring code can divide by them.
struct FontCtx {
    LOGFONT lf{};
    QFont font;
    double sx = 1, sy = 1;
};

FontCtx font_ctx(Dc& dc) {
    FontCtx c;
    auto f = find<Font>(dc.st.font, OBJ_FONT);
    // A handle that does not lead to a font falls back to the system font, so the call still has
    // something to draw with.
    if (!f) f = find<Font>(GetStockObject(SYSTEM_FONT), OBJ_FONT);
    if (f) c.lf = f->lf;
    // The sign of a scale only tells which way its axis runs, so sizes use the absolute value.
    c.sx = std::fabs(scale_x(dc.st));
    c.sy = std::fabs(scale_y(dc.st));
    if (c.sx == 0) c.sx = 1;
    if (c.sy == 0) c.sy = 1;
    c.font = make_qfont(c.lf, c.sy);
    return c;
}

bool valid_utf8(const char* s, int n) {
    int i = 0;
    while (i < n) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        // k is the number of continuation bytes the lead byte announces: 0xE2 >> 4 is 14, so two
        // must follow. A continuation byte in the lead position matches no pattern and gives -1.
        const int k = (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
        // A sequence cut off by the end of the text fails as well. In "caf" followed by 0xE9, i is
        // 3 and k is 2, and 5 > 3 sends the text to Windows-1252, where 0xE9 is an accented e.
        if (k < 0 || i + k > n - 1) return false;
        for (int j = 1; j <= k; ++j)
            if ((static_cast<unsigned char>(s[i + j]) & 0xC0) != 0x80) return false;
        i += k + 1;
    }
    return true;
}

// Code page 437, bytes 0x80..0xFF (the OEM character set).
const char16_t kCp437[128] = {0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};

// Program text: UTF-8 when it is valid UTF-8, else Windows-1252; a font with
// the OEM character set reads its bytes as code page 437.
QString decode(const char* s, int n, BYTE charset = ANSI_CHARSET) {
    if (!s || n <= 0) return {};
    if (charset == OEM_CHARSET) {
        QString out;
        out.reserve(n);
        for (int i = 0; i < n; ++i) {
            // Where char is signed, a byte above 0x7F would be negative without the cast and index
            // outside the table.
            const unsigned char c = static_cast<unsigned char>(s[i]);
            out.append(c >= 0x80 ? QChar(kCp437[c - 0x80]) : QChar(c));
        }
        return out;
    }
    // UTF-8 is tried first because accented Windows-1252 text seldom forms valid sequences,
    // whereas reading UTF-8 as Windows-1252 would succeed and split one letter into several.
    if (valid_utf8(s, n)) return QString::fromUtf8(s, n);
    static const char16_t cp1252[32] = {0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                        0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x8D,   0x017D, 0x8F,
                                        0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                        0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};
    QString out;
    out.reserve(n);
    for (int i = 0; i < n; ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        // Windows-1252 differs from Latin-1 only in 0x80 to 0x9F; other bytes already equal their
        // Unicode value. 0x80 maps to 0x20AC, the euro sign.
        out.append(c >= 0x80 && c < 0xA0 ? QChar(cp1252[c - 0x80]) : QChar(c));
    }
    return out;
}

// A negative count asks for the length up to the terminator, and a null string then counts as
// empty.
int text_len(const char* s, int n) { return n < 0 ? (s ? int(std::strlen(s)) : 0) : n; }

// Draws one run. `ref` is the device reference point; `adv` the device
// advance of each character (empty: the font's, plus character extra).
// Returns the device width of the run.
int draw_run(Dc& dc, const FontCtx& fc, QPoint ref, const QString& s, const std::vector<int>& adv, UINT align,
             bool opaque_bg, const QRect* clip_rect) {
    QFontMetrics fm(fc.font);
    // Rounded to device pixels once, so that each character gets the same extra.
    const int extra = int(std::lround(dc.st.char_extra * fc.sx));
    std::vector<int> pos;  // x of each character from the start
    int width = 0;
    pos.reserve(std::size_t(s.size()));
    for (int i = 0; i < s.size(); ++i) {
        pos.push_back(width);
        // An explicit advance replaces both the font's advance and the extra; characters beyond
        // the end of adv fall back to those two.
        width += std::size_t(i) < adv.size() ? adv[std::size_t(i)] : fm.horizontalAdvance(s.at(i)) + extra;
    }
    // The string is measured whole because it is also drawn whole below, and the sum of single
    // advances can differ from that.
    if (adv.empty() && extra == 0) width = fm.horizontalAdvance(s);
    const int asc = fm.ascent(), desc = fm.descent();
    int ox = 0;
    // TA_CENTER contains the bit of TA_RIGHT, so it has to be compared in full and tested first.
    // The same holds for TA_BASELINE and TA_BOTTOM.
    if ((align & TA_CENTER) == TA_CENTER)
        ox = -width / 2;
    else if (align & TA_RIGHT)
        ox = -width;
    // The offset from the reference point down to the baseline. With an ascent of 12 and a descent
    // of 3, top alignment gives 12 and bottom alignment -3.
    int base = 0;
    if ((align & TA_BASELINE) == TA_BASELINE)
        base = 0;
    else if (align & TA_BOTTOM)
        base = -desc;
    else
        base = asc;
    // Escapement counts tenths of a degree, so 900 means 90. It runs counter-clockwise, while
    // QTransform turns clockwise when y points down, hence the minus sign below. Raster faces stay
    // level.
    const double angle = font_is_truetype(fc.lf) ? fc.lf.lfEscapement / 10.0 : 0.0;
    QTransform t;
    t.translate(ref.x(), ref.y());
    t.rotate(-angle);
    const QRect box(ox, base - asc, std::max(width, 1), asc + desc);
    Surface surf = dc_surface(dc);
    // The turned box is widened by two pixels to leave room for glyph edges that reach past it,
    // then cut to the clip, which also limits the size of the mask.
    QRect area = t.mapRect(QRectF(box)).toAlignedRect().adjusted(-2, -2, 2, 2) &
                 dc_clip(dc, surf).boundingRect();
    if (clip_rect) area &= *clip_rect;
    // The width is returned even when nothing is visible, because callers move their position by
    // it.
    if (area.isEmpty() || s.isEmpty()) return width;
    QImage mask(area.size(), QImage::Format_RGB32);
    if (mask.isNull()) return width;
    // The background is painted first, through the same mask image, so that the glyphs land on top
    // of it.
    if (opaque_bg) {
        mask.fill(0);
        QPainter p(&mask);
        p.setRenderHint(QPainter::Antialiasing, false);
        p.translate(-area.topLeft());
        // Combined with the translation instead of replacing it, so device coordinates land inside
        // the mask: with area starting at 100,50, a reference point of 102,52 falls on 2,2.
        p.setTransform(t, true);
        p.fillRect(box, Qt::white);
        p.end();
        apply_mask_color(dc, mask, area.topLeft(), px_from_colorref(resolve_color(dc, dc.st.bk)), R2_COPYPEN);
    }
    mask.fill(0);
    QPainter p(&mask);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setRenderHint(QPainter::TextAntialiasing, false);
    p.translate(-area.topLeft());
    p.setTransform(t, true);
    p.setFont(fc.font);
    // White marks the covered pixels on black; the text colour comes in only with
    // apply_mask_color.
    p.setPen(Qt::white);
    // Drawing the string in one call keeps the font's own spacing. With explicit advances or
    // extra, each character is placed at its entry in pos.
    if (adv.empty() && extra == 0) {
        p.drawText(QPointF(ox, base), s);
    } else {
        for (int i = 0; i < s.size(); ++i) p.drawText(QPointF(ox + pos[std::size_t(i)], base), QString(s.at(i)));
    }
    p.end();
    apply_mask_color(dc, mask, area.topLeft(), px_from_colorref(resolve_color(dc, dc.st.text)), R2_COPYPEN);
    return width;
}

void text_metrics(Dc& dc, TEXTMETRIC* tm) {
    FontCtx fc = font_ctx(dc);
    QFontMetrics fm(fc.font);
    const double sy = fc.sy, sx = fc.sx;
    // Device pixels divided by the scale give logical units: an ascent of 15 at scale 2 is 7.5 and
    // rounds to 8.
    auto ly = [&](int v) { return LONG(std::lround(v / sy)); };
    auto lx = [&](int v) { return LONG(std::lround(v / sx)); };
    *tm = TEXTMETRIC{};
    tm->tmAscent = ly(fm.ascent());
    tm->tmDescent = ly(fm.descent());
    // Summed from the rounded parts, so that the height equals ascent plus descent exactly.
    tm->tmHeight = tm->tmAscent + tm->tmDescent;
    const LONG em = ly(fc.font.pixelSize());
    tm->tmInternalLeading = std::max<LONG>(0, tm->tmHeight - em);
    tm->tmExternalLeading = std::max<LONG>(0, ly(fm.leading()));
    tm->tmAveCharWidth = lx(fm.averageCharWidth());
    tm->tmMaxCharWidth = lx(fm.maxWidth());
    tm->tmWeight = fc.lf.lfWeight <= 0 ? FW_NORMAL : fc.lf.lfWeight;
    tm->tmDigitizedAspectX = tm->tmDigitizedAspectY = 96;
    tm->tmFirstChar = 0x20;
    tm->tmLastChar = char(0xFF);
    tm->tmDefaultChar = 0x1F;
    tm->tmBreakChar = 0x20;
    tm->tmItalic = fc.lf.lfItalic;
    tm->tmUnderlined = fc.lf.lfUnderline;
    tm->tmStruckOut = fc.lf.lfStrikeOut;
    // Asked of the font Qt actually chose, since a substitute may differ in pitch from the
    // request.
    const bool fixed = QFontInfo(fc.font).fixedPitch();
    BYTE pf = BYTE(fc.lf.lfPitchAndFamily & 0xF0);
    if (!fixed) pf |= TMPF_FIXED_PITCH;  // set means variable pitch
    if (font_is_truetype(fc.lf)) pf |= TMPF_TRUETYPE | TMPF_VECTOR;
    tm->tmPitchAndFamily = pf;
    tm->tmCharSet = fc.lf.lfCharSet;
}

// Counts the extra after the last character too, so that the width reaches to where a following
// character would start.
int device_width(Dc& dc, const FontCtx& fc, const QString& s) {
    QFontMetrics fm(fc.font);
    const int extra = int(std::lround(dc.st.char_extra * fc.sx));
    return fm.horizontalAdvance(s) + extra * int(s.size());
}

}  // namespace
}  // namespace win32::gdi

using namespace win32::gdi;

// Gives the name requested in the LOGFONT, not its substitute. Without a buffer the result counts
// the terminator, with one it does not: "System" with size 4 stores "Sys" and returns 3.
int GetTextFace(HDC hdc, int size, LPSTR out) {
    auto dc = find_dc(hdc);
    if (!dc) return 0;
    auto f = find<Font>(dc->st.font, OBJ_FONT);
    const char* face = f ? f->lf.lfFaceName : "System";
    const int n = int(std::strlen(face));
    if (!out) return n + 1;
    if (size <= 0) return 0;
    const int k = std::min(n, size - 1);
    std::memcpy(out, face, std::size_t(k));
    out[k] = '\0';
    return k;
}

BOOL GetTextMetrics(HDC hdc, TEXTMETRIC* tm) {
    auto dc = find_dc(hdc);
    if (!dc || !tm) return FALSE;
    text_metrics(*dc, tm);
    return TRUE;
}

BOOL GetTextExtentPoint32(HDC hdc, LPCSTR s, int n, LPSIZE size) {
    auto dc = find_dc(hdc);
    // The count must be explicit here; a negative one fails, unlike in DrawText.
    if (!dc || !size || n < 0 || (!s && n > 0)) return FALSE;
    FontCtx fc = font_ctx(*dc);
    TEXTMETRIC tm;
    text_metrics(*dc, &tm);
    // The whole width is converted in one step, so rounding does not add up over the characters.
    size->cx = LONG(std::lround(device_width(*dc, fc, decode(s, n, fc.lf.lfCharSet)) / fc.sx));
    size->cy = tm.tmHeight;
    return TRUE;
}
BOOL GetTextExtentPoint(HDC hdc, LPCSTR s, int n, LPSIZE size) { return GetTextExtentPoint32(hdc, s, n, size); }

BOOL ExtTextOut(HDC hdc, int x, int y, UINT options, const RECT* rc, LPCSTR s, UINT n, const INT* dx) {
    auto dc = find_dc(hdc);
    if (!dc) return FALSE;
    if (n > 0 && !s) return FALSE;
    // When TextOut made this call, its scope is already open and this one adds no entry.
    RecordScope rec(dc.get(), "ExtTextOut");
    if (rec.on()) {
        const QPoint p = to_device(dc->st, x, y);
        std::vector<int> args{x, y, int(options)};
        if (rc) args.insert(args.end(), {rc->left, rc->top, rc->right, rc->bottom});
        rec.set(std::move(args), QRect(p, QSize(0, 0)));
        rec.text(s, int(n));
    }
    QRect drect;
    if (rc) drect = device_rect(dc->st, rc->left, rc->top, rc->right, rc->bottom);
    // Comes before the return for n == 0, so a call without text can still fill a rectangle. The
    // OPAQUE background mode is separate and covers only the box of the text in draw_run.
    if (rc && (options & ETO_OPAQUE) && !drect.isEmpty()) {
        BrushSampler bk;
        bk.style = BS_SOLID;
        bk.color = px_from_colorref(resolve_color(*dc, dc->st.bk));
        pat_fill(*dc, drect, bk, 0xF0);
    }
    if (n == 0) return TRUE;
    FontCtx fc = font_ctx(*dc);
    const QString text = decode(s, int(n), fc.lf.lfCharSet);
    std::vector<int> adv;
    if (dx) {
        // dx is per byte; with multi-byte UTF-8 the advances go to characters in order.
        for (int i = 0; i < text.size() && UINT(i) < n; ++i) adv.push_back(int(std::lround(dx[i] * fc.sx)));
    }
    // With TA_UPDATECP the text starts at the current position, and x and y are ignored.
    const bool cp = dc->st.align & TA_UPDATECP;
    const POINT at = cp ? dc->st.cur : POINT{x, y};
    const QPoint ref = to_device(dc->st, at.x, at.y);
    const int w = draw_run(*dc, fc, ref, text, adv, dc->st.align, dc->st.bk_mode == OPAQUE,
                           (rc && (options & ETO_CLIPPED)) ? &drect : nullptr);
    // Only the horizontal position moves, by the run's width turned back into logical units.
    if (cp) dc->st.cur.x += LONG(std::lround(w / fc.sx));
    return TRUE;
}

BOOL TextOut(HDC hdc, int x, int y, LPCSTR s, int n) {
    // Refused before the cast to UINT, which would turn -1 into 4294967295.
    if (n < 0) return FALSE;
    auto dc = find_dc(hdc);
    // This scope raises the depth, so the inner ExtTextOut is not logged a second time. For an
    // unknown DC it stays idle, and ExtTextOut returns FALSE.
    RecordScope rec(dc.get(), "TextOut");
    if (rec.on()) {
        rec.set({x, y}, QRect(to_device(dc->st, x, y), QSize(0, 0)));
        rec.text(s, n);
    }
    return ExtTextOut(hdc, x, y, 0, nullptr, s, UINT(n), nullptr);
}

LONG TabbedTextOut(HDC hdc, int x, int y, LPCSTR s, int n, int nTabs, const INT* tabs, int tabOrigin) {
    auto dc = find_dc(hdc);
    if (!dc || n < 0 || (!s && n > 0)) return 0;
    RecordScope rec(dc.get(), "TabbedTextOut");
    if (rec.on()) {
        rec.set({x, y, nTabs, tabOrigin}, QRect(to_device(dc->st, x, y), QSize(0, 0)));
        rec.text(s, n);
    }
    FontCtx fc = font_ctx(*dc);
    TEXTMETRIC tm;
    text_metrics(*dc, &tm);
    // A single positive tab repeats at that interval and no tabs means eight average characters.
    // The value 0 marks a list whose stops are looked up one by one.
    const int every = (nTabs == 1 && tabs && tabs[0] > 0) ? tabs[0]
                      : (nTabs <= 0 || !tabs)         ? 8 * std::max<LONG>(1, tm.tmAveCharWidth)
                                                      : 0;
    const QString text = decode(s, n, fc.lf.lfCharSet);
    int cx = x;  // logical
    int start = 0;
    // Runs start at cx and extend to the right, so horizontal alignment and TA_UPDATECP are
    // dropped; clearing TA_CENTER clears TA_RIGHT with it. The vertical alignment stays.
    const UINT align = (dc->st.align & ~UINT(TA_UPDATECP | TA_CENTER)) | TA_LEFT;
    auto run = [&](int from, int to) {
        // Two tabs in a row leave nothing between them to draw.
        if (to <= from) return;
        const QString part = text.mid(from, to - from);
        const QPoint ref = to_device(dc->st, cx, y);
        const int w = draw_run(*dc, fc, ref, part, {}, align, dc->st.bk_mode == OPAQUE, nullptr);
        cx += int(std::lround(w / fc.sx));
    };
    // Goes one step past the last character, so that the text after the final tab is drawn too.
    for (int i = 0; i <= text.size(); ++i) {
        if (i < text.size() && text.at(i) != QLatin1Char('\t')) continue;
        run(start, i);
        start = i + 1;
        if (i == text.size()) break;
        const int rel = cx - tabOrigin;
        int next = cx;
        if (every > 0) {
            // With origin 0 and an interval of 64, a cx of 70 gives (1 + 1) * 64 = 128. A position
            // exactly on a stop moves on to the next.
            next = tabOrigin + (rel / every + 1) * every;
        } else {
            // The first listed stop beyond cx is taken, so the list has to be in ascending order.
            // Past the last stop a tab adds no width.
            next = cx;
            for (int k = 0; k < nTabs; ++k)
                if (tabOrigin + tabs[k] > cx) {
                    next = tabOrigin + tabs[k];
                    break;
                }
        }
        cx = next;
    }
    // The low word holds the distance advanced from x and the high word the text height, both in
    // logical units.
    return MAKELONG(WORD(cx - x), WORD(tm.tmHeight));
}

namespace {

// Splits text into lines for DrawText: newlines, word breaks, tabs, prefixes.
std::vector<QString> layout_lines(Dc& dc, const FontCtx& fc, QString text, UINT fmt, int max_w, int tab_w) {
    // A single & is dropped and a doubled one gives one, so "Save && E&xit" becomes "Save & Exit".
    if (!(fmt & DT_NOPREFIX)) {
        QString t;
        for (int i = 0; i < text.size(); ++i) {
            if (text.at(i) == QLatin1Char('&')) {
                if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('&')) {
                    t.append(QLatin1Char('&'));
                    ++i;
                }
                continue;
            }
            t.append(text.at(i));
        }
        text = t;
    }
    auto expand = [&](const QString& line) {
        if (!(fmt & DT_EXPANDTABS) || !line.contains(QLatin1Char('\t'))) return line;
        QString out;
        for (QChar c : line) {
            if (c != QLatin1Char('\t')) {
                out.append(c);
                continue;
            }
            const int w = device_width(dc, fc, out);
            const int space = std::max(1, device_width(dc, fc, QStringLiteral(" ")));
            // The next stop strictly beyond the text so far: with tab_w 56, widths of 30 and 56
            // lead to 56 and 112. tab_w must not be zero, and DrawText passes at least 1.
            const int target = (w / tab_w + 1) * tab_w;
            while (device_width(dc, fc, out) + space <= target) out.append(QLatin1Char(' '));
            // A gap narrower than a space gets one more space, so the following text starts at the
            // stop or slightly past it.
            if (device_width(dc, fc, out) < target) out.append(QLatin1Char(' '));
        }
        return out;
    };
    std::vector<QString> raw;
    if (fmt & DT_SINGLELINE) {
        QString t = text;
        // Pairs go first; otherwise one CR LF would become two blanks here, or two line ends in
        // the other branch.
        t.replace(QLatin1String("\r\n"), QLatin1String(" "));
        t.replace(QLatin1Char('\n'), QLatin1Char(' '));
        t.replace(QLatin1Char('\r'), QLatin1Char(' '));
        raw.push_back(t);
    } else {
        QString t = text;
        t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        for (const QString& l : t.split(QLatin1Char('\n'))) raw.push_back(l);
    }
    std::vector<QString> lines;
    for (QString l : raw) {
        l = expand(l);
        if (!(fmt & DT_WORDBREAK) || (fmt & DT_SINGLELINE) || max_w <= 0) {
            lines.push_back(l);
            continue;
        }
        // Greedy word wrap; a word wider than the box stays on its own line.
        QString cur;
        const QStringList words = l.split(QLatin1Char(' '));
        for (int i = 0; i < words.size(); ++i) {
            const QString cand = cur.isEmpty() ? words[i] : cur + QLatin1Char(' ') + words[i];
            // If "one two" is 60 wide and "one two three" is 110, a limit of 100 ends the line
            // after "two", and "three" starts the next.
            if (!cur.isEmpty() && device_width(dc, fc, cand) > max_w) {
                lines.push_back(cur);
                cur = words[i];
            } else {
                cur = cand;
            }
        }
        // Runs for an empty source line as well, so blank lines keep their height.
        lines.push_back(cur);
    }
    return lines;
}

}  // namespace

int DrawText(HDC hdc, LPCSTR s, int n, LPRECT rc, UINT fmt) {
    auto dc = find_dc(hdc);
    if (!dc || !rc) return 0;
    n = text_len(s, n);
    RecordScope rec(dc.get(), "DrawText");
    if (rec.on()) {
        rec.set({rc->left, rc->top, rc->right, rc->bottom, int(fmt)},
                device_rect(dc->st, rc->left, rc->top, rc->right, rc->bottom));
        rec.text(s, n);
    }
    FontCtx fc = font_ctx(*dc);
    TEXTMETRIC tm;
    text_metrics(*dc, &tm);
    const QRect box = device_rect(dc->st, rc->left, rc->top, rc->right, rc->bottom);
    QFontMetrics fm(fc.font);
    const int line_h = fm.ascent() + fm.descent() + ((fmt & DT_EXTERNALLEADING) ? std::max(0, fm.leading()) : 0);
    const int tab_w = std::max(1, 8 * fm.averageCharWidth());
    const auto lines = layout_lines(*dc, fc, decode(s, n, fc.lf.lfCharSet), fmt, box.width(), tab_w);
    int maxw = 0;
    for (const QString& l : lines) maxw = std::max(maxw, device_width(*dc, fc, l));
    const int total_h = line_h * int(lines.size());
    // Only measures: right and bottom are set from the widest line and the total height, left and
    // top stay, and nothing is drawn.
    if (fmt & DT_CALCRECT) {
        const QPoint a = to_logical(dc->st, box.left() + maxw, box.top() + total_h);
        rc->right = a.x();
        rc->bottom = a.y();
        return int(std::lround(total_h / fc.sy));
    }
    int top = box.top();
    // Vertical placement applies to single-line text only; several lines start at the top of the
    // box.
    if (fmt & DT_SINGLELINE) {
        if (fmt & DT_VCENTER)
            top = box.top() + (box.height() - line_h) / 2;
        else if (fmt & DT_BOTTOM)
            top = box.top() + box.height() - line_h;
    }
    // A null clip leaves only the DC's own clip in force.
    const QRect* clip = (fmt & DT_NOCLIP) ? nullptr : &box;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // Each line is aligned by its own width: in a box 100 wide, a line of 40 starts 30 in when
        // centred and 60 in when right-aligned.
        const int w = device_width(*dc, fc, lines[i]);
        int x = box.left();
        if (fmt & DT_CENTER)
            x = box.left() + (box.width() - w) / 2;
        else if (fmt & DT_RIGHT)
            x = box.left() + box.width() - w;
        // x and top are already worked out, so the run is drawn with top and left alignment and
        // the DC's own alignment is not used.
        draw_run(*dc, fc, QPoint(x, top + int(i) * line_h), lines[i], {}, TA_TOP | TA_LEFT,
                 dc->st.bk_mode == OPAQUE, clip);
    }
    return int(std::lround(total_h / fc.sy));
}
