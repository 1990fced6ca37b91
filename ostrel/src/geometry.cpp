// Picture geometry: doubling, halving, borders, mirroring, shears and
// rotation, bytewise combination, test pictures and fitting to the screen.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include <windows.h>

#include "ostrel/ostrel.h"
#include "ostrel_internal.h"
#include "owl/dib.h"
#include "win32/memory.h"
#include "win32/services.h"

namespace {

bool true_colour(const TDib* d) { return d && d->IsOK() && d->BitsPixel() == 24 && d->NumColors() == 0; }
bool has_table(const TDib* d) {
    if (!d || !d->IsOK()) return false;
    const int bpp = d->BitsPixel();
    return (bpp >= 1 && bpp <= 8) || (bpp == 24 && d->NumColors() > 0);
}

using ostrel_detail::from_smooth;
using ostrel_detail::Smooth;
using ostrel_detail::to_smooth;

// Weighted sum of smoothing records, shifted right.
Smooth blend(std::initializer_list<std::pair<int, const Smooth*>> parts, int shift) {
    int32_t g = 0, b = 0, r = 0;
    for (auto [w, s] : parts) {
        g += w * s->grey;
        b += w * s->bd;
        r += w * s->rd;
    }
    return {g >> shift, b >> shift, r >> shift};
}

// Smooths a doubled picture in place; `lo` and `hi` are the two rows of the
// ring (source width records each).
void smooth_doubled(TDib* big, const TDib* src, Smooth* lo, Smooth* hi) {
    const int w = src->Width(), h = src->Height();
    auto load = [&](Smooth* row, int y) {
        const BYTE* p = src->GetRow(y);
        for (int x = 0; x < w; ++x, p += 3) row[x] = to_smooth(p);
    };
    auto out = [&](int x, int y, const Smooth& s) { from_smooth(s, big->GetRow(y) + 3 * x); };
    load(lo, 0);
    for (int y = 0; y < h; ++y) {
        if (y + 1 < h) {
            load(hi, y + 1);
            const Smooth* c = lo;  // row y
            const Smooth* u = hi;  // row y + 1
            for (int x = 0; x + 1 < w; ++x) {
                out(2 * x + 1, 2 * y, blend({{1, &c[x]}, {1, &c[x + 1]}}, 1));
                out(2 * x, 2 * y + 1, blend({{1, &c[x]}, {1, &u[x]}}, 1));
                out(2 * x + 1, 2 * y + 1, blend({{1, &c[x]}, {1, &c[x + 1]}, {1, &u[x]}, {1, &u[x + 1]}}, 2));
            }
            const int x = w - 1;
            out(2 * x, 2 * y, blend({{3, &c[x]}, {1, &c[x - 1]}}, 2));
            out(2 * x, 2 * y + 1, blend({{3, &c[x]}, {1, &c[x - 1]}, {3, &u[x]}, {1, &u[x - 1]}}, 3));
            out(2 * x + 1, 2 * y + 1, blend({{1, &c[x]}, {1, &u[x]}}, 1));
            std::swap(lo, hi);
        } else {
            // The last row: hi holds row y - 1 after the swap, lo row y.
            const Smooth* c = lo;
            const Smooth* d = hi;
            for (int x = 0; x + 1 < w; ++x) {
                out(2 * x + 1, 2 * y + 1, blend({{1, &c[x]}, {1, &c[x + 1]}}, 1));
                out(2 * x, 2 * y, blend({{3, &c[x]}, {1, &d[x]}}, 2));
                out(2 * x + 1, 2 * y, blend({{3, &c[x]}, {3, &c[x + 1]}, {1, &d[x]}, {1, &d[x + 1]}}, 3));
            }
            const int x = w - 1;
            out(2 * x, 2 * y + 1, blend({{3, &c[x]}, {1, &c[x - 1]}}, 2));
            out(2 * x, 2 * y, blend({{3, &c[x]}, {1, &c[x - 1]}, {3, &d[x]}, {1, &d[x - 1]}}, 3));
            out(2 * x + 1, 2 * y, blend({{1, &c[x]}, {1, &d[x]}}, 1));
        }
    }
}

// ---- random picks -------------------------------------------------------------------

// 0..32767 from the layer's random hook, or from a generator of this call
// seeded with the time in seconds.
class Draws {
public:
    Draws() : hook_(win32::random_service()) {
        if (!hook_) state_ = static_cast<uint32_t>(win32_time());
    }
    int next() {
        if (hook_) return hook_->next() & 0x7FFF;
        state_ = state_ * 214013u + 2531011u;
        return static_cast<int>((state_ >> 16) & 0x7FFF);
    }

private:
    win32::RandomService* hook_;
    uint32_t state_ = 0;
};

TDib* new_dib(int w, int h, int bpp, const RGBQUAD* colors, int ncolors) {
    return win32::try_alloc(
        [&]() -> TDib* {
            TDib* d = ncolors > 0 ? new TDib(w, h, bpp, colors, ncolors) : new TDib(w, h, bpp);
            if (!d->IsOK()) {
                delete d;
                return nullptr;
            }
            return d;
        },
        1);
}

// ---- shears ---------------------------------------------------------------------------

// One line of pixels seen through an accessor: pixel(i) gives the address
// of the i-th pixel of the line (i may be outside the picture: null).
struct Line {
    BYTE* base;
    std::ptrdiff_t step;  // bytes from one pixel to the next
    int length;           // pixels in the picture along the line
};

// Moves `w` pixels starting at x0 of the line by `shift` pixels (positive:
// towards higher indices) in 14-bit steps, leaving black behind. Every
// write is cut to the line.
void shear_line(const Line& line, int64_t x0, int w, double shift, std::vector<BYTE>& buf) {
    if (shift == 0 || w <= 0) return;
    const double a = std::fabs(shift);
    const int64_t k = static_cast<int64_t>(std::floor(a));
    const int f = static_cast<int>((a - static_cast<double>(k)) * 16384 + 0.5);
    // buf[j + 1] holds source pixel j; the pixels beyond both ends are black.
    buf.assign((static_cast<std::size_t>(w) + 2) * 3, 0);
    for (int64_t j = std::max<int64_t>(0, -x0); j < w && x0 + j < line.length; ++j)
        std::memcpy(&buf[3 * (j + 1)], line.base + (x0 + j) * line.step, 3);
    const bool right = shift > 0;
    auto blacken = [&](int64_t from, int64_t to) {  // [from, to), cut to the line
        for (int64_t i = std::max<int64_t>(from, 0); i < std::min<int64_t>(to, line.length); ++i)
            std::memset(line.base + i * line.step, 0, 3);
    };
    const int64_t behind = std::min<int64_t>(k, w);
    if (right)
        blacken(x0, x0 + behind);
    else
        blacken(x0 + w - behind, x0 + w);
    // Destination of j = 0 and the last j written.
    const int64_t d0 = f == 0 ? (right ? x0 + k : x0 - k) : (right ? x0 + k : x0 - k - 1);
    const int64_t jmax = f == 0 ? w - 1 : w;
    const int64_t jlo = std::max<int64_t>(0, -d0), jhi = std::min<int64_t>(jmax, line.length - 1 - d0);
    if (jhi < jlo) return;
    const int g = 16384 - f;
    BYTE* out = line.base + (d0 + jlo) * line.step;
    const BYTE* s = &buf[3 * (jlo + 1)];  // source pixel j; s - 3 is pixel j - 1
    const std::ptrdiff_t step = line.step;
    const int64_t count = jhi - jlo + 1;
    if (f == 0) {
        if (step == 3) {
            std::memcpy(out, s, static_cast<std::size_t>(count) * 3);
        } else {
            for (int64_t i = 0; i < count; ++i, out += step, s += 3) std::memcpy(out, s, 3);
        }
    } else if (right) {
        for (int64_t i = 0; i < count; ++i, out += step, s += 3)
            for (int c = 0; c < 3; ++c) out[c] = static_cast<BYTE>((s[c] * g + s[c - 3] * f + 8192) >> 14);
    } else {
        for (int64_t i = 0; i < count; ++i, out += step, s += 3)
            for (int c = 0; c < 3; ++c) out[c] = static_cast<BYTE>((s[c - 3] * g + s[c] * f + 8192) >> 14);
    }
}

// The quarter turns of a picture, as exact pixel copies (counter-clockwise, y up).
TDib* quarter_turns(const TDib* src, int q) {
    const int w = src->Width(), h = src->Height();
    if (q == 0) return ostrel_detail::new_dib_copy(src, 1);
    TDib* out = (q == 2) ? true_color_dib(w, h) : true_color_dib(h, w);
    if (!out) return nullptr;
    for (int y = 0; y < h; ++y) {
        const BYTE* p = src->GetRow(y);
        for (int x = 0; x < w; ++x, p += 3) {
            int nx, ny;
            if (q == 1)
                nx = h - 1 - y, ny = x;
            else if (q == 2)
                nx = w - 1 - x, ny = h - 1 - y;
            else
                nx = y, ny = w - 1 - x;
            std::memcpy(out->GetRow(ny) + 3 * nx, p, 3);
        }
    }
    return out;
}

}  // namespace

// ---- smoothing space ---------------------------------------------------------------------

ostrel_detail::Smooth ostrel_detail::to_smooth(const BYTE* p) {
    const int32_t b = p[0], g = p[1], r = p[2];
    const int32_t grey = 2 * (5 * r + 9 * g + 2 * b) + 16 * std::max({r, g, b});
    return {grey, 48 * b - grey, 48 * r - grey};
}

void ostrel_detail::from_smooth(const Smooth& s, BYTE* p) {
    if (s.grey >= 12240) {
        p[0] = p[1] = p[2] = 255;
        return;
    }
    const int32_t b = std::clamp(((s.bd + s.grey) / 3) >> 4, 0, 255);
    const int32_t r = std::clamp(((s.rd + s.grey) / 3) >> 4, 0, 255);
    const int32_t m = std::max(b, r);
    int32_t g = ((s.grey - 16 * m) / 2 - (2 * b + 5 * r)) / 9;
    if (g > m) g = (s.grey - 2 * (2 * b + 5 * r)) / 34;
    p[0] = static_cast<BYTE>(b);
    p[1] = static_cast<BYTE>(std::clamp(g, 0, 255));
    p[2] = static_cast<BYTE>(r);
}

// ---- doubling and halving ---------------------------------------------------------------

TDib* enlarge(TDib* picture, int smooth) {
    if (!true_colour(picture)) return nullptr;
    const int w = picture->Width(), h = picture->Height();
    if (w > INT32_MAX / 2 || h > INT32_MAX / 2) return nullptr;
    TDib* big = true_color_dib(2 * w, 2 * h);
    if (!big) return nullptr;
    for (int y = 0; y < h; ++y) {
        const BYTE* s = picture->GetRow(y);
        BYTE* d0 = big->GetRow(2 * y);
        BYTE* d1 = big->GetRow(2 * y + 1);
        for (int x = 0; x < w; ++x, s += 3) {
            std::memcpy(d0 + 6 * x, s, 3);
            std::memcpy(d0 + 6 * x + 3, s, 3);
        }
        std::memcpy(d1, d0, 6 * static_cast<std::size_t>(w));
    }
    if (smooth && w >= 2 && h >= 2) {
        // The two-row smoothing ring.
        Smooth* lo = win32::try_new_array<Smooth>(static_cast<std::size_t>(w), 10);
        Smooth* hi = lo ? win32::try_new_array<Smooth>(static_cast<std::size_t>(w), 10) : nullptr;
        if (hi) smooth_doubled(big, picture, lo, hi);
        delete[] lo;
        delete[] hi;
    }
    return big;
}

TDib* small_dib_mix(TDib* picture) {
    if (!picture || !picture->IsOK() || picture->Width() < 2 || picture->Height() < 2) return nullptr;
    if (has_table(picture)) {
        const int bpp = picture->BitsPixel();
        const bool halves = (bpp == 1 || bpp == 4 || bpp == 8 || bpp == 24) && (picture->Width() >> 4) > 0 &&
                            (picture->Height() >> 3) > 0;
        return halves ? small_dib_fix_random(picture, 4) : nullptr;
    }
    if (picture->BitsPixel() != 24) return nullptr;
    const int w = picture->Width() >> 1, h = picture->Height() >> 1;
    TDib* half = true_color_dib(w, h);
    if (!half) return nullptr;
    for (int y = 0; y < h; ++y) {
        const BYTE* a = picture->GetRow(2 * y);
        const BYTE* b = picture->GetRow(2 * y + 1);
        BYTE* d = half->GetRow(y);
        for (int i = 0; i < 3 * w; ++i) {
            const int x = i / 3, c = i % 3;
            d[i] = static_cast<BYTE>((a[6 * x + c] + a[6 * x + 3 + c] + b[6 * x + c] + b[6 * x + 3 + c]) >> 2);
        }
    }
    return half;
}

TDib* small_dib_fix_random(TDib* picture, int which) {
    if (!picture || !picture->IsOK()) return nullptr;
    const int bpp = picture->BitsPixel();
    const int w = (picture->Width() >> 4) << 3, h = (picture->Height() >> 3) << 2;
    if (w == 0 || h == 0 || (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24))
        return ostrel_detail::new_dib_copy(picture, 1);
    TDib* out = new_dib(w, h, bpp, picture->GetColors(), bpp == 24 ? picture->NumColors() : picture->NumColors());
    if (!out) return nullptr;
    Draws draws;
    const bool random = which >= 4;
    auto pick = [&]() { return random ? draws.next() % 4 : std::max(which, 0); };
    for (int y = 0; y < h; ++y) {
        BYTE* d = out->GetRow(y);
        if (bpp == 24 || bpp == 8) {
            const int size = bpp / 8;
            for (int x = 0; x < w; ++x) {
                const int p = pick();
                const BYTE* s = picture->GetRow(2 * y + (p >> 1)) + size * (2 * x + (p & 1));
                std::memcpy(d + size * x, s, static_cast<std::size_t>(size));
            }
        } else if (bpp == 4) {
            for (int j = 0; j < w / 2; ++j) {
                const int p = pick();
                const BYTE* s = picture->GetRow(2 * y + (p >> 1)) + 2 * j;
                d[j] = (p & 1) ? static_cast<BYTE>((s[0] << 4) | (s[1] & 0x0F))
                               : static_cast<BYTE>((s[0] & 0xF0) | (s[1] >> 4));
            }
        } else {
            for (int j = 0; j < w / 8; ++j) {
                const int p = pick();
                d[j] = picture->GetRow(2 * y + (p >> 1))[2 * j + (p & 1)];
            }
        }
    }
    return out;
}

// ---- border and mirror ----------------------------------------------------------------

TDib* BorderTDib(TDib* picture, TRect border) {
    if (!true_colour(picture)) return nullptr;
    const int64_t dx = static_cast<int64_t>(border.right) - border.left;
    const int64_t dy = static_cast<int64_t>(border.bottom) - border.top;
    if (dx < 0 || dy < 0) return nullptr;
    const int64_t w = picture->Width() + 2 * dx, h = picture->Height() + 2 * dy;
    if (w > INT32_MAX || h > INT32_MAX) return nullptr;
    TDib* out = true_color_dib(static_cast<int>(w), static_cast<int>(h));
    if (!out) return nullptr;
    ausschnitt_copy(out, picture, static_cast<int>(dx), static_cast<int>(dy), 0, 0, picture->Width(),
                    picture->Height());
    return out;
}

TDib* flipflop(TDib* picture, int flags) {
    if (!true_colour(picture)) return nullptr;
    TDib* copy = ostrel_detail::new_dib_copy(picture, 1);
    if (!copy || !(flags & 3)) return copy;
    const int w = picture->Width(), h = picture->Height();
    // Source and target as 24-bit DIB sections in memory DCs.
    BITMAPINFO bmi{};
    bmi.bmiHeader = *picture->GetInfoHeader();
    void* sbits = nullptr;
    void* dbits = nullptr;
    HDC sdc = CreateCompatibleDC(nullptr), ddc = CreateCompatibleDC(nullptr);
    HBITMAP sbm = sdc ? CreateDIBSection(sdc, &bmi, DIB_RGB_COLORS, &sbits, nullptr, 0) : nullptr;
    HBITMAP dbm = ddc ? CreateDIBSection(ddc, &bmi, DIB_RGB_COLORS, &dbits, nullptr, 0) : nullptr;
    const std::size_t bytes = static_cast<std::size_t>(picture->Pitch()) * h;
    bool ok = sbm && dbm && sbits && dbits;
    if (ok) {
        std::memcpy(sbits, picture->GetBits(), bytes);
        HGDIOBJ so = SelectObject(sdc, sbm);
        HGDIOBJ dso = SelectObject(ddc, dbm);
        SetStretchBltMode(ddc, COLORONCOLOR);
        TRect src(0, 0, w, h);
        if (flags & 1) src.Inflate(-w, 0);
        if (flags & 2) src.Inflate(0, -h);
        ok = StretchBlt(ddc, 0, 0, w, h, sdc, src.left, src.top, src.right - src.left, src.bottom - src.top,
                        SRCCOPY);
        SelectObject(sdc, so);
        SelectObject(ddc, dso);
        if (ok) std::memcpy(copy->GetBits(), dbits, bytes);
    }
    if (sbm) DeleteObject(sbm);
    if (dbm) DeleteObject(dbm);
    if (sdc) DeleteDC(sdc);
    if (ddc) DeleteDC(ddc);
    if (!ok) {
        delete copy;
        return nullptr;
    }
    return copy;
}

// ---- shears and rotation ----------------------------------------------------------------

void shear_rows(TDib* picture, double t, int w, int n, int x0, int y0) {
    if (!true_colour(picture) || !std::isfinite(t)) return;
    std::vector<BYTE> buf;
    for (int i = 0; i < n; ++i) {
        const int64_t y = static_cast<int64_t>(y0) + i;
        if (y < 0 || y >= picture->Height()) continue;
        const double shift = (i - (n - 1) * 0.5) * t;
        const Line line{picture->GetRow(static_cast<int>(y)), 3, picture->Width()};
        shear_line(line, x0, w, shift, buf);
    }
}

void shear_columns(TDib* picture, double s, int h, int n, int x0, int y0) {
    if (!true_colour(picture) || !std::isfinite(s)) return;
    // Columns are sheared in groups: gathered row by row into contiguous
    // lines, sheared there, and written back row by row.
    constexpr int kGroup = 64;
    const int height = picture->Height();
    const int64_t first = std::max<int64_t>(x0, 0), last = std::min<int64_t>(int64_t(x0) + n, picture->Width());
    std::vector<BYTE> lines(static_cast<std::size_t>(kGroup) * height * 3), buf;
    for (int64_t g0 = first; g0 < last; g0 += kGroup) {
        const int count = static_cast<int>(std::min<int64_t>(kGroup, last - g0));
        for (int y = 0; y < height; ++y) {
            const BYTE* row = picture->GetRow(y) + 3 * g0;
            for (int c = 0; c < count; ++c) std::memcpy(&lines[(static_cast<std::size_t>(c) * height + y) * 3], row + 3 * c, 3);
        }
        for (int c = 0; c < count; ++c) {
            const int64_t j = g0 + c - x0;
            const double shift = (j - (n - 1) * 0.5) * s;
            const Line line{&lines[static_cast<std::size_t>(c) * height * 3], 3, height};
            shear_line(line, y0, h, shift, buf);
        }
        for (int y = 0; y < height; ++y) {
            BYTE* row = picture->GetRow(y) + 3 * g0;
            for (int c = 0; c < count; ++c) std::memcpy(row + 3 * c, &lines[(static_cast<std::size_t>(c) * height + y) * 3], 3);
        }
    }
}

namespace {

constexpr double kPi = 3.14159265358979323846;

TDib* shear_picture(TDib* picture, double a, double b) {
    if (!true_colour(picture)) return nullptr;
    const double t = -std::tan(a * kPi / 180 * 0.5), s = std::sin(b * kPi / 180);
    if (!std::isfinite(t) || !std::isfinite(s)) return nullptr;
    const int w = picture->Width(), h = picture->Height();
    const double cxd = std::ceil(std::fabs(t) * (h - 1));
    const double cyd = std::floor(std::ceil(std::fabs(s) * (w + cxd - 1)) / 2);
    if (cxd > 200 || cyd > 100) {
        TDib* half = small_dib_mix(picture);
        if (!half) return nullptr;
        TDib* result = half->Width() < w ? shear_picture(half, a, b) : nullptr;
        delete half;
        return result;
    }
    const int cx = static_cast<int>(cxd), cy = static_cast<int>(cyd);
    const int wp = w + cx;
    TDib* out = BorderTDib(picture, TRect(0, 0, cx, cy + 1));
    if (!out) return nullptr;
    shear_rows(out, t, w, h, cx, cy + 1);
    shear_columns(out, s, h, wp, (out->Width() - wp) >> 1, cy + 1);
    return out;
}

}  // namespace

TDib* ShearTDib(TDib* picture, double a, double b) { return shear_picture(picture, a, b); }

TDib* RotateTDib(TDib* picture, double angle) {
    if (!true_colour(picture) || !std::isfinite(angle)) return nullptr;
    if (std::fabs(angle) > 3600) angle = std::fmod(angle, 360.0);
    while (angle < -45) angle += 360;
    int q = 0;
    while (angle > 45) {
        angle -= 90;
        ++q;
    }
    q %= 4;
    TDib* turned = quarter_turns(picture, q);
    if (!turned) return nullptr;
    const double t = -std::tan(angle * kPi / 180 * 0.5), s = std::sin(angle * kPi / 180);
    if (t == 0 || s == 0) return turned;
    const int w = turned->Width(), h = turned->Height();
    const double cxd = std::ceil(std::fabs(t) * (h - 1));
    const double cyd = std::floor(std::ceil(std::fabs(s) * (w + cxd - 1)) / 2);
    if (cxd > INT32_MAX / 4 || cyd > INT32_MAX / 4) {
        delete turned;
        return nullptr;
    }
    const int cx = static_cast<int>(cxd), cy = static_cast<int>(cyd);
    const int wp = w + cx;
    TDib* out = BorderTDib(turned, TRect(0, 0, cx, cy + 1));
    delete turned;
    if (!out) return nullptr;
    const int bw = out->Width(), bh = out->Height();
    shear_rows(out, t, w, h, cx, (bh - h) >> 1);
    shear_columns(out, s, h, wp, (bw - wp) >> 1, cy + 1);
    shear_rows(out, t, wp, bh - 2, (bw - wp) >> 1, 1);
    return out;
}

// ---- combination, test pictures, fitting ------------------------------------------------

void log_dib(TDib* target, TDib* source, int op) {
    if (!true_colour(target) || !true_colour(source) || op < 1 || op > 3) return;
    const int w = std::min(target->Width(), source->Width());
    const int h = std::min(target->Height(), source->Height());
    for (int y = 0; y < h; ++y) {
        BYTE* d = target->GetRow(y);
        const BYTE* s = source->GetRow(y);
        for (int i = 0; i < 3 * w; ++i) {
            if (op == 1)
                d[i] &= s[i];
            else if (op == 2)
                d[i] |= s[i];
            else
                d[i] ^= s[i];
        }
    }
}

TDib* testbild(int kind) {
    constexpr int kSize = 240;
    TDib* pic = true_color_dib(kSize, kSize);
    if (!pic) return nullptr;
    if (kind < 0 || kind > 7) kind = 0;
    for (int y = 0; y < kSize; ++y) {
        BYTE* p = pic->GetRow(y);
        const int r = 239 - y;
        for (int x = 0; x < kSize; ++x, p += 3) {
            const int c = 239 - x;
            const int dr = r - 120, dc = c - 120;
            if (kind <= 4) {
                Smooth s{};
                switch (kind) {
                    case 0: s = {std::abs(dr * dc) / 2 % 12240, 48 * (r + c) / 2 - 6000, 48 * std::abs(dr) * 2 - 6000}; break;
                    case 1: s = {(dr * dr + dc * dc) / 3 % 12240, 48 * c - 6000, 48 * r - 6000}; break;
                    case 2: s = {51 * (r + c) / 2, 40 * std::abs(dc) - 2400, 40 * std::abs(dr) - 2400}; break;
                    case 3: s = {6120 + 20 * dr, std::abs(dr * dc) / 3 - 2400, -std::abs(dr * dc) / 3}; break;
                    default: s = {std::abs(dr) * 50 + std::abs(dc) * 50, 30 * dc, 30 * dr}; break;
                }
                from_smooth(s, p);
                if (kind == 3) p[0] = static_cast<BYTE>(256 * r / 240);
                if (kind == 4) p[1] = static_cast<BYTE>(p[1] + (std::abs(dr) + std::abs(dc)) / 2);
            } else if (kind == 5) {
                p[0] = static_cast<BYTE>(x);
                p[1] = static_cast<BYTE>(y);
                p[2] = static_cast<BYTE>((x / 30 + y / 30) % 2 ? 255 : 0);
            } else if (kind == 6) {
                const int v = ((x / 15) ^ (y / 15)) & 1 ? 255 : 0;
                p[0] = p[1] = p[2] = static_cast<BYTE>(v);
            } else {
                const int blue = std::abs((120 - r) * (120 - c)) / 60;
                const int green = std::abs(60 - blue / 2) * 2;
                const int red = std::abs(60 - c / 3) * 3;
                p[0] = static_cast<BYTE>(blue);
                p[1] = static_cast<BYTE>(green);
                p[2] = static_cast<BYTE>(red);
            }
        }
    }
    return pic;
}

TDib* check_dib_size(TDib* picture) {
    if (!picture || !picture->IsOK() || !picture->GetInfoHeader()) return nullptr;
    const win32::ScreenInfo screen = win32::screen_info();
    int reduce = 0;
    if (screen.depth > 0 && screen.depth < 8) reduce = 3 - std::bit_width(static_cast<unsigned>(screen.depth)) + 1;
    const int64_t wlimit = (2 * static_cast<int64_t>(screen.width)) >> reduce;
    const int64_t hlimit = (2 * static_cast<int64_t>(screen.height)) >> reduce;
    TDib* current = picture;
    auto halve_while = [&](auto too_big) {
        while (too_big(current)) {
            TDib* half = small_dib_mix(current);
            if (!half || !half->IsOK()) {
                delete half;
                break;
            }
            delete current;
            current = half;
        }
    };
    halve_while([&](const TDib* d) { return d->Width() >= wlimit; });
    halve_while([&](const TDib* d) { return d->Height() >= hlimit; });
    return current;
}
