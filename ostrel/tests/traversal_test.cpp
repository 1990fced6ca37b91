// The geometry routines' traversals against plain per-pixel readings of
// their rules, on random pictures of many sizes (odd widths, so rows carry
// padding, and very small pictures included).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <climits>
#include <cstring>
#include <memory>
#include <vector>

#include "ostrel/ostrel.h"
#include "ostrel_internal.h"
#include "owl/dib.h"

namespace {

using Dib = std::unique_ptr<TDib>;
using Px = std::array<int, 3>;  // B, G, R

// ---- plain picture access -------------------------------------------------------------------

Px get(const TDib* d, int x, int y) {
    const BYTE* p = d->GetRow(y) + 3 * x;
    return {p[0], p[1], p[2]};
}
void set(TDib* d, int x, int y, const Px& v) {
    BYTE* p = d->GetRow(y) + 3 * x;
    for (int c = 0; c < 3; ++c) p[c] = BYTE(v[c]);
}

// Random content: mostly noise, with runs of black, white and saturated
// colours so that every clamp and the white case of the smoothing space occur.
Dib random_picture(int w, int h, unsigned seed) {
    Dib d(true_color_dib(w, h));
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return int((seed >> 16) & 0x7FFF);
    };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int kind = next() % 8;
            Px v;
            for (int& c : v) {
                const int r = next();
                c = kind == 0 ? 0 : kind == 1 ? 255 : kind == 2 ? (r & 1) * 255 : r & 255;
            }
            set(d.get(), x, y, v);
        }
    // Bytes of the row padding that must not leak into results.
    const int pad = d->Pitch() - 3 * w;
    for (int y = 0; y < h; ++y) std::memset(d->GetRow(y) + 3 * w, 0xA5, std::size_t(pad));
    return d;
}

// Pixels equal (the padding is not compared).
::testing::AssertionResult same_pixels(const TDib* want, const TDib* got) {
    if (!want || !got) {
        if (!want && !got) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << (want ? "null result" : "result where none was expected");
    }
    if (want->Width() != got->Width() || want->Height() != got->Height())
        return ::testing::AssertionFailure() << "size " << got->Width() << "x" << got->Height() << ", expected "
                                             << want->Width() << "x" << want->Height();
    for (int y = 0; y < want->Height(); ++y)
        for (int x = 0; x < want->Width(); ++x)
            if (get(want, x, y) != get(got, x, y)) {
                const Px a = get(want, x, y), b = get(got, x, y);
                return ::testing::AssertionFailure() << "pixel (" << x << "," << y << ") is " << b[0] << "," << b[1]
                                                     << "," << b[2] << ", expected " << a[0] << "," << a[1] << ","
                                                     << a[2];
            }
    return ::testing::AssertionSuccess();
}

// ---- plain readings: doubling ------------------------------------------------------------------

struct S {
    int64_t grey, bd, rd;
};
S smooth_of(const Px& p) {
    const int64_t b = p[0], g = p[1], r = p[2];
    const int64_t grey = 2 * (5 * r + 9 * g + 2 * b) + 16 * std::max({r, g, b});
    return {grey, 48 * b - grey, 48 * r - grey};
}
Px px_of(const S& s) {
    if (s.grey >= 12240) return {255, 255, 255};
    const int64_t b = std::clamp<int64_t>(((s.bd + s.grey) / 3) >> 4, 0, 255);
    const int64_t r = std::clamp<int64_t>(((s.rd + s.grey) / 3) >> 4, 0, 255);
    const int64_t m = std::max(b, r);
    int64_t g = ((s.grey - 16 * m) / 2 - (2 * b + 5 * r)) / 9;
    if (g > m) g = (s.grey - 2 * (2 * b + 5 * r)) / 34;
    return {int(b), int(std::clamp<int64_t>(g, 0, 255)), int(r)};
}
S mix(std::initializer_list<std::pair<int, S>> parts, int shift) {
    S sum{0, 0, 0};
    for (auto& [w, s] : parts) {
        sum.grey += w * s.grey;
        sum.bd += w * s.bd;
        sum.rd += w * s.rd;
    }
    return {sum.grey >> shift, sum.bd >> shift, sum.rd >> shift};
}

Dib plain_enlarge(const TDib* src, int smooth) {
    const int w = src->Width(), h = src->Height();
    Dib big(true_color_dib(2 * w, 2 * h));
    for (int y = 0; y < 2 * h; ++y)
        for (int x = 0; x < 2 * w; ++x) set(big.get(), x, y, get(src, x / 2, y / 2));
    if (!smooth || w < 2 || h < 2) return big;
    auto P = [&](int x, int y) { return smooth_of(get(src, x, y)); };
    auto out = [&](int x, int y, const S& s) { set(big.get(), x, y, px_of(s)); };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const bool lx = x == w - 1, ly = y == h - 1;
            if (!lx && !ly) {
                out(2 * x + 1, 2 * y, mix({{1, P(x, y)}, {1, P(x + 1, y)}}, 1));
                out(2 * x, 2 * y + 1, mix({{1, P(x, y)}, {1, P(x, y + 1)}}, 1));
                out(2 * x + 1, 2 * y + 1, mix({{1, P(x, y)}, {1, P(x + 1, y)}, {1, P(x, y + 1)}, {1, P(x + 1, y + 1)}}, 2));
            } else if (lx && !ly) {
                out(2 * x, 2 * y, mix({{3, P(x, y)}, {1, P(x - 1, y)}}, 2));
                out(2 * x, 2 * y + 1, mix({{3, P(x, y)}, {1, P(x - 1, y)}, {3, P(x, y + 1)}, {1, P(x - 1, y + 1)}}, 3));
                out(2 * x + 1, 2 * y + 1, mix({{1, P(x, y)}, {1, P(x, y + 1)}}, 1));
            } else if (!lx && ly) {
                out(2 * x + 1, 2 * y + 1, mix({{1, P(x, y)}, {1, P(x + 1, y)}}, 1));
                out(2 * x, 2 * y, mix({{3, P(x, y)}, {1, P(x, y - 1)}}, 2));
                out(2 * x + 1, 2 * y, mix({{3, P(x, y)}, {3, P(x + 1, y)}, {1, P(x, y - 1)}, {1, P(x + 1, y - 1)}}, 3));
            } else {
                out(2 * x, 2 * y + 1, mix({{3, P(x, y)}, {1, P(x - 1, y)}}, 2));
                out(2 * x, 2 * y, mix({{3, P(x, y)}, {1, P(x - 1, y)}, {3, P(x, y - 1)}, {1, P(x - 1, y - 1)}}, 3));
                out(2 * x + 1, 2 * y, mix({{1, P(x, y)}, {1, P(x, y - 1)}}, 1));
            }
        }
    return big;
}

// ---- plain readings: halving -------------------------------------------------------------------

Dib plain_half(const TDib* src) {
    const int w = src->Width() / 2, h = src->Height() / 2;
    Dib half(true_color_dib(w, h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            Px v;
            for (int c = 0; c < 3; ++c)
                v[c] = (get(src, 2 * x, 2 * y)[c] + get(src, 2 * x + 1, 2 * y)[c] + get(src, 2 * x, 2 * y + 1)[c] +
                        get(src, 2 * x + 1, 2 * y + 1)[c]) >>
                       2;
            set(half.get(), x, y, v);
        }
    return half;
}

// ---- plain readings: shears and rotation ---------------------------------------------------------

// One line of pixels moved by `shift`: w pixels from x0, cut to the line.
void plain_line(std::vector<Px>& line, int64_t x0, int64_t w, double shift) {
    if (shift == 0 || w <= 0) return;
    const std::vector<Px> in = line;
    const int64_t len = int64_t(line.size());
    // Beyond 2^40 pixels everything has left the line; the fraction no longer matters.
    const double a = std::fabs(shift), whole = std::floor(a);
    const bool far = whole >= 0x1p40;
    const int64_t k = far ? int64_t(1) << 40 : int64_t(whole);
    const int64_t f = far ? 0 : int64_t((a - whole) * 16384 + 0.5);
    auto src = [&](int64_t j) {
        return (j < 0 || j >= w || x0 + j < 0 || x0 + j >= len) ? Px{0, 0, 0} : in[std::size_t(x0 + j)];
    };
    auto put = [&](int64_t i, const Px& v) {
        if (i >= 0 && i < len) line[std::size_t(i)] = v;
    };
    for (int64_t j = 0; j < std::min(k, w); ++j) put(shift > 0 ? x0 + j : x0 + w - 1 - j, Px{0, 0, 0});
    if (f == 0) {
        for (int64_t j = 0; j < w; ++j) put(shift > 0 ? x0 + k + j : x0 - k + j, src(j));
        return;
    }
    for (int64_t j = 0; j <= w; ++j) {
        const Px cur = src(j), prev = src(j - 1);
        Px v;
        for (int c = 0; c < 3; ++c)
            v[c] = int(shift > 0 ? (cur[c] * (16384 - f) + prev[c] * f + 8192) >> 14
                                 : (prev[c] * (16384 - f) + cur[c] * f + 8192) >> 14);
        put(shift > 0 ? x0 + k + j : x0 - k - 1 + j, v);
    }
}

void plain_rows(TDib* d, double t, int w, int n, int x0, int y0) {
    for (int i = 0; i < n; ++i) {
        const int64_t y = int64_t(y0) + i;
        if (y < 0 || y >= d->Height()) continue;
        std::vector<Px> line;
        for (int x = 0; x < d->Width(); ++x) line.push_back(get(d, x, int(y)));
        plain_line(line, x0, w, (i - (n - 1) * 0.5) * t);
        for (int x = 0; x < d->Width(); ++x) set(d, x, int(y), line[std::size_t(x)]);
    }
}

void plain_columns(TDib* d, double s, int h, int n, int x0, int y0) {
    for (int j = 0; j < n; ++j) {
        const int64_t x = int64_t(x0) + j;
        if (x < 0 || x >= d->Width()) continue;
        std::vector<Px> line;
        for (int y = 0; y < d->Height(); ++y) line.push_back(get(d, int(x), y));
        plain_line(line, y0, h, (j - (n - 1) * 0.5) * s);
        for (int y = 0; y < d->Height(); ++y) set(d, int(x), y, line[std::size_t(y)]);
    }
}

Dib plain_border(const TDib* src, int dx, int dy) {
    Dib out(true_color_dib(src->Width() + 2 * dx, src->Height() + 2 * dy));
    for (int y = 0; y < src->Height(); ++y)
        for (int x = 0; x < src->Width(); ++x) set(out.get(), x + dx, y + dy, get(src, x, y));
    return out;
}

constexpr double kPi = 3.14159265358979323846;

Dib plain_shear(const TDib* pic, double a, double b) {
    const double t = -std::tan(a * kPi / 180 * 0.5), s = std::sin(b * kPi / 180);
    if (!std::isfinite(t) || !std::isfinite(s)) return nullptr;
    const int w = pic->Width(), h = pic->Height();
    const double cx = std::ceil(std::fabs(t) * (h - 1));
    const double cy = std::floor(std::ceil(std::fabs(s) * (w + cx - 1)) / 2);
    if (cx > 200 || cy > 100) {
        if (w < 2 || h < 2) return nullptr;
        Dib half = plain_half(pic);
        return half->Width() < w ? plain_shear(half.get(), a, b) : nullptr;
    }
    const int wp = w + int(cx);
    Dib out = plain_border(pic, int(cx), int(cy) + 1);
    plain_rows(out.get(), t, w, h, int(cx), int(cy) + 1);
    plain_columns(out.get(), s, h, wp, (out->Width() - wp) >> 1, int(cy) + 1);
    return out;
}

Dib plain_turn(const TDib* src, int q) {
    const int w = src->Width(), h = src->Height();
    Dib out(q == 1 || q == 3 ? true_color_dib(h, w) : true_color_dib(w, h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const Px v = get(src, x, y);
            if (q == 0) set(out.get(), x, y, v);
            if (q == 1) set(out.get(), h - 1 - y, x, v);
            if (q == 2) set(out.get(), w - 1 - x, h - 1 - y, v);
            if (q == 3) set(out.get(), y, w - 1 - x, v);
        }
    return out;
}

Dib plain_rotate(const TDib* pic, double angle) {
    if (std::fabs(angle) > 3600) angle = std::fmod(angle, 360.0);
    while (angle < -45) angle += 360;
    int q = 0;
    while (angle > 45) angle -= 90, ++q;
    Dib turned = plain_turn(pic, q % 4);
    const double t = -std::tan(angle * kPi / 180 * 0.5), s = std::sin(angle * kPi / 180);
    if (t == 0 || s == 0) return turned;
    const int w = turned->Width(), h = turned->Height();
    const int cx = int(std::ceil(std::fabs(t) * (h - 1)));
    const int cy = int(std::ceil(std::fabs(s) * (w + cx - 1))) >> 1;
    const int wp = w + cx;
    Dib out = plain_border(turned.get(), cx, cy + 1);
    const int bw = out->Width(), bh = out->Height();
    plain_rows(out.get(), t, w, h, cx, (bh - h) >> 1);
    plain_columns(out.get(), s, h, wp, (bw - wp) >> 1, cy + 1);
    plain_rows(out.get(), t, wp, bh - 2, (bw - wp) >> 1, 1);
    return out;
}

// Sizes: single pixels and lines, odd widths (padded rows), and pictures
// wide enough for several groups of the column traversal.
const std::vector<std::pair<int, int>> kSizes = {{1, 1},  {1, 6},  {6, 1},  {2, 2},   {3, 2},   {2, 3},
                                                 {5, 4},  {7, 13}, {13, 9}, {31, 17}, {64, 3},  {3, 64},
                                                 {65, 66}, {97, 41}, {130, 77}, {301, 37}, {37, 301}};

// ---- comparisons -------------------------------------------------------------------------------

TEST(Traversal, SixteenBitDivisionsAreExact) {
    long wrong = 0;
    for (int x = -32768; x <= 32767; ++x) {
        const int16_t v = int16_t(x);
        wrong += ostrel_detail::div2(v) != x / 2;
        wrong += ostrel_detail::div3(v) != x / 3;
        wrong += ostrel_detail::div9(v) != x / 9;
        wrong += ostrel_detail::div34(v) != x / 34;
    }
    EXPECT_EQ(wrong, 0);
}

// The array conversion in each way against the per-record one: on the
// records of all 2^24 colours, and on random records anywhere in the range
// means can reach.
class ArrayConversion : public ::testing::TestWithParam<ostrel_detail::Lanes> {};

TEST_P(ArrayConversion, MatchesTheRecordConversion) {
    constexpr int kChunk = 4096;
    std::vector<int16_t> grey(kChunk), bd(kChunk), rd(kChunk);
    std::vector<BYTE> ob(kChunk), og(kChunk), orr(kChunk);
    long wrong = 0;
    auto convert = [&](int n) {
        ostrel_detail::smooth_to_bytes(grey.data(), bd.data(), rd.data(), ob.data(), og.data(), orr.data(), n, GetParam());
    };
    // A colour's record converts back to the colour itself.
    for (int c0 = 0; c0 < (1 << 24); c0 += kChunk) {
        for (int i = 0; i < kChunk; ++i) {
            const int c = c0 + i;
            const BYTE p[3] = {BYTE(c), BYTE(c >> 8), BYTE(c >> 16)};
            const ostrel_detail::Smooth s = ostrel_detail::to_smooth(p);
            grey[std::size_t(i)] = int16_t(s.grey);
            bd[std::size_t(i)] = int16_t(s.bd);
            rd[std::size_t(i)] = int16_t(s.rd);
        }
        convert(kChunk);
        for (int i = 0; i < kChunk; ++i) {
            const int c = c0 + i;
            wrong += ob[std::size_t(i)] != BYTE(c) || og[std::size_t(i)] != BYTE(c >> 8) || orr[std::size_t(i)] != BYTE(c >> 16);
        }
    }
    auto check = [&](int n) {
        convert(n);
        for (int i = 0; i < n; ++i) {
            BYTE want[3];
            ostrel_detail::from_smooth({grey[std::size_t(i)], bd[std::size_t(i)], rd[std::size_t(i)]}, want);
            wrong += want[0] != ob[std::size_t(i)] || want[1] != og[std::size_t(i)] || want[2] != orr[std::size_t(i)];
        }
    };
    unsigned seed = 77;
    auto next = [&seed](int n) {
        seed = seed * 1103515245u + 12345u;
        return int(((seed >> 8) & 0xFFFFFF) % unsigned(n));
    };
    for (int round = 0; round < 100; ++round) {
        const int n = 1 + next(kChunk);  // remainders of every length
        for (int i = 0; i < n; ++i) {
            grey[std::size_t(i)] = int16_t(next(12241));
            bd[std::size_t(i)] = int16_t(next(24481) - 12240);
            rd[std::size_t(i)] = int16_t(next(24481) - 12240);
        }
        check(n);
    }
    EXPECT_EQ(wrong, 0);
}

INSTANTIATE_TEST_SUITE_P(Traversal, ArrayConversion,
                         ::testing::Values(ostrel_detail::Lanes::Plain, ostrel_detail::Lanes::Avx2));

TEST(Traversal, EnlargeMatchesThePlainReading) {
    unsigned seed = 1;
    for (auto [w, h] : kSizes) {
        Dib pic = random_picture(w, h, seed++);
        for (int smooth : {0, 1, -3}) {
            Dib got(enlarge(pic.get(), smooth));
            EXPECT_TRUE(same_pixels(plain_enlarge(pic.get(), smooth).get(), got.get()))
                << w << "x" << h << " smooth " << smooth;
        }
    }
    // A doubling of a big block's size, made where an earlier picture of that
    // size left its pixels.
    Dib pic = random_picture(1001, 900, seed);
    for (int smooth : {0, 1}) {
        {
            Dib dirty(true_color_dib(2002, 1800));
            ASSERT_TRUE(dirty);
            std::memset(dirty->GetBits(), 0x5A, dirty->SizeImage());
        }
        Dib got(enlarge(pic.get(), smooth));
        EXPECT_TRUE(same_pixels(plain_enlarge(pic.get(), smooth).get(), got.get())) << "smooth " << smooth;
    }
}

TEST(Traversal, HalvingMatchesThePlainReading) {
    unsigned seed = 100;
    for (auto [w, h] : kSizes) {
        if (w < 2 || h < 2) continue;
        Dib pic = random_picture(w, h, seed++);
        Dib got(small_dib_mix(pic.get()));
        EXPECT_TRUE(same_pixels(plain_half(pic.get()).get(), got.get())) << w << "x" << h;
    }
}

// The halving of rows in memory: rows packed without padding in a buffer of
// their exact size (a read past the last row shows under the sanitizers), and
// rows further apart than their length.
TEST(Traversal, HalvingRowsInMemoryMatchesThePlainReading) {
    unsigned seed = 300;
    for (auto [w, h] : kSizes) {
        if (w < 2 || h < 2) continue;
        Dib pic = random_picture(w, h, seed++);
        const std::size_t len = 3 * std::size_t(w);
        for (std::size_t gap : {std::size_t(0), std::size_t(5)}) {
            const std::size_t stride = len + gap;
            std::vector<BYTE> rows(stride * std::size_t(h - 1) + len);
            for (int y = 0; y < h; ++y) std::memcpy(rows.data() + stride * std::size_t(y), pic->GetRow(y), len);
            Dib got(small_dib_mix_rows(rows.data(), std::ptrdiff_t(stride), w, h));
            EXPECT_TRUE(same_pixels(plain_half(pic.get()).get(), got.get())) << w << "x" << h << " gap " << gap;
        }
    }
    BYTE four[12] = {};
    EXPECT_EQ(small_dib_mix_rows(nullptr, 6, 2, 2), nullptr);
    EXPECT_EQ(small_dib_mix_rows(four, 6, 1, 2), nullptr);
    EXPECT_EQ(small_dib_mix_rows(four, 6, 2, 1), nullptr);
}

// The picture's rows, bottom first, `gap` bytes apart (0x5A between them) in
// a buffer of their exact size.
std::unique_ptr<BYTE[]> rows_apart(const TDib* pic, std::size_t gap) {
    const std::size_t len = 3 * std::size_t(pic->Width()), stride = len + gap;
    const std::size_t size = stride * std::size_t(pic->Height() - 1) + len;
    std::unique_ptr<BYTE[]> rows(new BYTE[size]);
    std::memset(rows.get(), 0x5A, size);
    for (int y = 0; y < pic->Height(); ++y) std::memcpy(rows.get() + stride * std::size_t(y), pic->GetRow(y), len);
    return rows;
}

bool padding_is_zero(const TDib* pic) {
    for (int y = 0; y < pic->Height(); ++y)
        for (int i = 3 * pic->Width(); i < pic->Pitch(); ++i)
            if (pic->GetRow(y)[i] != 0) return false;
    return true;
}

// Each way of halving a row pair (plain, 16-byte and 32-byte vectors, as far
// as this processor has them) over every width up to beyond a few vector
// steps and some wide ones, so each tail length meets each step; rows packed
// in a buffer of their exact size and rows spaced apart. The result's row
// padding stays zero.
TEST(Traversal, HalvingInEachLaneMatchesThePlainReading) {
    using ostrel_detail::Lanes;
    std::vector<int> widths;
    for (int w = 2; w <= 70; ++w) widths.push_back(w);
    for (int w : {127, 128, 129, 1001, 4000, 4001}) widths.push_back(w);
    unsigned seed = 500;
    for (int w : widths)
        for (int h : {2, 5}) {
            Dib pic = random_picture(w, h, seed++);
            Dib want = plain_half(pic.get());
            for (std::size_t gap : {std::size_t(0), std::size_t(7)}) {
                const std::ptrdiff_t stride = std::ptrdiff_t(3 * std::size_t(w) + gap);
                const std::unique_ptr<BYTE[]> rows = rows_apart(pic.get(), gap);
                for (Lanes lanes : {Lanes::Plain, Lanes::Ssse3, Lanes::Avx2}) {
                    Dib got(ostrel_detail::halve_rows(rows.get(), stride, w, h, lanes));
                    ASSERT_TRUE(same_pixels(want.get(), got.get()))
                        << w << "x" << h << " gap " << gap << " lanes " << int(lanes);
                    ASSERT_TRUE(padding_is_zero(got.get())) << w << "x" << h << " lanes " << int(lanes);
                }
            }
        }
}

// Several halvings in one pass against the plain halving repeated, in each
// lane: sizes whose odd rows and columns go at different levels, rows packed
// exactly (a read past the last row shows under the sanitizers) and rows
// spaced apart; the result's row padding stays zero.
// The smoothed doubling in each way against the plain reading, over every
// width up to beyond a few vector steps and some wide ones, so that each
// tail length of the row routines meets each step.
TEST(Traversal, DoublingInEachLaneMatchesThePlainReading) {
    using ostrel_detail::Lanes;
    std::vector<int> widths;
    for (int w = 1; w <= 70; ++w) widths.push_back(w);
    for (int w : {255, 256, 257, 258, 1001}) widths.push_back(w);
    unsigned seed = 900;
    for (int w : widths)
        for (int h : {1, 2, 3}) {
            Dib pic = random_picture(w, h, seed++);
            Dib want = plain_enlarge(pic.get(), 1);
            for (Lanes lanes : {Lanes::Plain, Lanes::Avx2}) {
                Dib got(ostrel_detail::enlarge_lanes(pic.get(), 1, lanes));
                ASSERT_TRUE(same_pixels(want.get(), got.get())) << w << "x" << h << " lanes " << int(lanes);
            }
        }
}

// The doubling's row routines in 256-bit lanes against their plain
// readings, on rows of every length from 1 to past several vector steps,
// starting at odd addresses: the same values, and nothing written past the
// row.
TEST(Traversal, DoublingRowRoutinesInEachLaneAgree) {
    using ostrel_detail::Lanes;
    constexpr int kMax = 100, kGuard = 40;
    static constexpr int16_t kUnset16 = 0x5A5A;
    static constexpr BYTE kUnset8 = 0xA5;
    Dib pic = random_picture(kMax + 1, 2, 4242);
    // Each lane's outputs, filled with a guard value first.
    struct Out {
        std::vector<int16_t> words;
        std::vector<BYTE> bytes;
        void reset(std::size_t n16, std::size_t n8) {
            words.assign(n16, kUnset16);
            bytes.assign(n8, kUnset8);
        }
    };
    auto agree = [](const Out& a, const Out& b) { return a.words == b.words && a.bytes == b.bytes; };
    const std::size_t plane = kMax + 1 + kGuard;
    for (int n = 1; n <= kMax; ++n) {
        const int off = n % 4;  // source and outputs at odd offsets
        Out out[2];
        // Records and bytes of the two rows, length n + 1, from each lane.
        std::vector<int16_t> rec[2][3];
        for (int lane = 0; lane < 2; ++lane) {
            const Lanes lanes = lane ? Lanes::Avx2 : Lanes::Plain;
            out[lane].reset(6 * plane, 6 * plane);
            for (int r = 0; r < 2; ++r) {
                int16_t* w16 = out[lane].words.data() + 3 * plane * std::size_t(r) + off;
                BYTE* w8 = out[lane].bytes.data() + 3 * plane * std::size_t(r) + off;
                ostrel_detail::load_row(pic->GetRow(r), w16, w16 + plane, w16 + 2 * plane, w8, w8 + plane,
                                        w8 + 2 * plane, n + 1, lanes);
            }
        }
        ASSERT_TRUE(agree(out[0], out[1])) << "load_row " << n + 1;
        for (int r = 0; r < 2; ++r)
            for (int k = 0; k < 3; ++k) {
                const int16_t* p = out[0].words.data() + 3 * plane * std::size_t(r) + std::size_t(k) * plane + off;
                rec[r][k].assign(p, p + n + 1);
                for (int x = 0; x <= n; ++x) {
                    const ostrel_detail::Smooth want = ostrel_detail::to_smooth(pic->GetRow(r) + 3 * x);
                    ASSERT_EQ(p[x], int16_t(k == 0 ? want.grey : k == 1 ? want.bd : want.rd)) << x;
                }
            }
        // The means of the two rows, per component.
        Out means[2];
        for (int lane = 0; lane < 2; ++lane) {
            means[lane].reset(9 * plane, 0);
            for (int k = 0; k < 3; ++k) {
                int16_t* m = means[lane].words.data() + 3 * plane * std::size_t(k) + off;
                ostrel_detail::inner_rows(m, m + plane, m + 2 * plane, rec[0][k].data(), rec[1][k].data(), n,
                                          lane ? Lanes::Avx2 : Lanes::Plain);
            }
        }
        ASSERT_TRUE(agree(means[0], means[1])) << "inner_rows " << n;
        for (int k = 0; k < 3; ++k)
            for (int i = 0; i < n; ++i) {
                const int16_t* m = means[0].words.data() + 3 * plane * std::size_t(k) + off;
                const int c0 = rec[0][k][i], c1 = rec[0][k][i + 1], u0 = rec[1][k][i], u1 = rec[1][k][i + 1];
                ASSERT_EQ(m[i], (c0 + c1) >> 1);
                ASSERT_EQ(m[plane + i], (c0 + u0) >> 1);
                ASSERT_EQ(m[2 * plane + i], (c0 + c1 + u0 + u1) >> 2);
            }
        // Each kind of mean back to bytes.
        for (int kind = 0; kind < 3; ++kind) {
            Out bytes[2];
            for (int lane = 0; lane < 2; ++lane) {
                bytes[lane].reset(0, 3 * plane);
                const int16_t* m = means[0].words.data() + std::size_t(kind) * plane + off;
                BYTE* b = bytes[lane].bytes.data() + off;
                ostrel_detail::smooth_to_bytes(m, m + 3 * plane, m + 6 * plane, b, b + plane, b + 2 * plane, n,
                                               lane ? Lanes::Avx2 : Lanes::Plain);
            }
            ASSERT_TRUE(agree(bytes[0], bytes[1])) << "smooth_to_bytes " << n << " kind " << kind;
        }
        // Two rows' bytes interleaved.
        Out pixels[2];
        for (int lane = 0; lane < 2; ++lane) {
            pixels[lane].reset(0, 6 * std::size_t(n) + kGuard);
            const BYTE* b = out[0].bytes.data() + off;
            const BYTE* const even[3] = {b, b + plane, b + 2 * plane};
            const BYTE* const odd[3] = {b + 3 * plane, b + 4 * plane, b + 5 * plane};
            ostrel_detail::interleave(pixels[lane].bytes.data() + off, even, odd, n, lane ? Lanes::Avx2 : Lanes::Plain);
        }
        ASSERT_TRUE(agree(pixels[0], pixels[1])) << "interleave " << n;
        for (int i = 0; i < n; ++i)
            for (int k = 0; k < 3; ++k) {
                ASSERT_EQ(pixels[0].bytes[std::size_t(off + 6 * i + k)], pic->GetRow(0)[3 * i + k]);
                ASSERT_EQ(pixels[0].bytes[std::size_t(off + 6 * i + 3 + k)], pic->GetRow(1)[3 * i + k]);
            }
    }
}

TEST(Traversal, RepeatedHalvingInOnePassMatchesThePlainReading) {
    using ostrel_detail::Lanes;
    const std::pair<int, int> sizes[] = {{4, 4}, {5, 7}, {8, 8}, {13, 9}, {37, 301}, {130, 77}, {1001, 43}};
    unsigned seed = 700;
    for (auto [w, h] : sizes)
        for (int times : {1, 2, 3, 4}) {
            Dib pic = random_picture(w, h, seed++);
            Dib want = plain_half(pic.get());
            for (int k = 1; k < times && want; ++k)
                want = want->Width() >= 2 && want->Height() >= 2 ? plain_half(want.get()) : nullptr;
            for (std::size_t gap : {std::size_t(0), std::size_t(7)}) {
                const std::ptrdiff_t stride = std::ptrdiff_t(3 * std::size_t(w) + gap);
                const std::unique_ptr<BYTE[]> rows = rows_apart(pic.get(), gap);
                for (Lanes lanes : {Lanes::Plain, Lanes::Ssse3, Lanes::Avx2}) {
                    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h) + " times " + std::to_string(times) +
                                 " gap " + std::to_string(gap) + " lanes " + std::to_string(int(lanes)));
                    Dib got(ostrel_detail::halve_rows_times(rows.get(), stride, w, h, times, lanes));
                    ASSERT_EQ(got != nullptr, want != nullptr);
                    if (!got) continue;
                    ASSERT_TRUE(same_pixels(want.get(), got.get()));
                    ASSERT_TRUE(padding_is_zero(got.get()));
                }
            }
        }
}

// The halvings tried are counted as by a loop that stops at the first null;
// the picture stays as it was.
TEST(Traversal, RepeatedHalvingCountsWhatItTried) {
    const struct {
        int W, H, Times;
        bool Made;
        int Tried;
    } rows[] = {{8, 6, 1, true, 1}, {8, 6, 2, true, 2}, {8, 8, 3, true, 3}, {8, 8, 4, false, 4},
                {3, 3, 2, false, 2}, {1, 9, 2, false, 1}, {8, 6, 0, false, 0}};
    unsigned seed = 900;
    for (const auto& r : rows) {
        SCOPED_TRACE(std::to_string(r.W) + "x" + std::to_string(r.H) + " times " + std::to_string(r.Times));
        Dib pic = random_picture(r.W, r.H, seed++);
        Dib before(true_color_dib(r.W, r.H));
        std::memcpy(before->GetBits(), pic->GetBits(), pic->SizeImage());
        int tried = -1;
        Dib got(small_dib_mix_times(pic.get(), r.Times, &tried));
        EXPECT_EQ(tried, r.Tried);
        EXPECT_EQ(got != nullptr, r.Made);
        EXPECT_TRUE(same_pixels(before.get(), pic.get()));
        if (got) {
            EXPECT_EQ(got->Width(), r.W >> r.Times);
        }
    }
    EXPECT_EQ(small_dib_mix_times(nullptr, 2), nullptr);
}

TEST(Traversal, RotationMatchesThePlainReading) {
    // Quarter turns alone and with a remainder, both ends of the remainder's
    // range, and angles reduced before turning.
    const double angles[] = {-45,   -44.99, -30, -12.5, -1,     -0.2, 0,     0.3,   1,   7.5,
                             30,    44.99,  45,  45.01, 60,     89.5, 90,    90.5,  135, 170,
                             180,   200,    251.25, 270, 300.75, 359.9, 360, 1e6, -1e6 + 0.7};
    unsigned seed = 200;
    for (auto [w, h] : kSizes) {
        Dib pic = random_picture(w, h, seed++);
        for (double angle : angles) {
            Dib got(RotateTDib(pic.get(), angle));
            ASSERT_TRUE(same_pixels(plain_rotate(pic.get(), angle).get(), got.get()))
                << w << "x" << h << " by " << angle;
        }
    }
}

TEST(Traversal, ShearMatchesThePlainReading) {
    const double pairs[][2] = {{0, 0},   {10, 0},   {0, 10},   {20, 10},  {-35, 25}, {60, -40},
                               {-80, 3}, {150, 0},  {5, 170},  {-120, -60}, {89, 89}};
    unsigned seed = 300;
    for (auto [w, h] : kSizes) {
        Dib pic = random_picture(w, h, seed++);
        for (auto& p : pairs) {
            Dib got(ShearTDib(pic.get(), p[0], p[1]));
            ASSERT_TRUE(same_pixels(plain_shear(pic.get(), p[0], p[1]).get(), got.get()))
                << w << "x" << h << " by " << p[0] << ", " << p[1];
        }
    }
}

// Blocks placed anywhere, also hanging over the picture's edges, with
// shifts of both signs, whole and fractional, and far beyond the picture.
TEST(Traversal, BlockShearsMatchThePlainReading) {
    unsigned seed = 400;
    auto next = [&seed](int n) {
        seed = seed * 1103515245u + 12345u;
        return int((seed >> 16) % unsigned(n));
    };
    const double factors[] = {0, 0.5, -0.5, 1, -2, 0.0625, -0.3, 0.7071, 3.25, -40.5, 1e9, -1e15, 1e300};
    for (int trial = 0; trial < 300; ++trial) {
        const int w = 1 + next(trial % 3 ? 150 : 700), h = 1 + next(90);
        Dib pic = random_picture(w, h, seed);
        Dib want(copy_dib(pic.get()));
        const double f = trial < 13 ? factors[trial] : (next(4001) - 2000) / 997.0;
        const int bw = next(w + 8), bn = 1 + next(w + 8);
        const int bx = next(w + 10) - 5, by = next(h + 10) - 5;
        if (trial % 2) {
            shear_rows(pic.get(), f, bw, bn % (h + 6), bx, by);
            plain_rows(want.get(), f, bw, bn % (h + 6), bx, by);
        } else {
            const int bh = next(h + 8);
            shear_columns(pic.get(), f, bh, bn, bx, by);
            plain_columns(want.get(), f, bh, bn, bx, by);
        }
        ASSERT_TRUE(same_pixels(want.get(), pic.get()))
            << "trial " << trial << ": " << w << "x" << h << " factor " << f << " block " << bw << "/" << bn << " at ("
            << bx << "," << by << ")";
    }
}

// A block reaching far beyond the picture works on the picture's part only:
// the same as a block that just covers it.
TEST(Traversal, HugeBlocksAreCutToThePicture) {
    for (int x0 : {-7, 0, 5}) {
        Dib pic = random_picture(23, 11, 500 + unsigned(x0 + 7));
        Dib want(copy_dib(pic.get()));
        // Only the picture's last row (and column) is in the block, moving by +0.65.
        shear_rows(pic.get(), -1.3, INT_MAX, 2, x0, 10);
        plain_rows(want.get(), -1.3, 23 + 2 - x0, 2, x0, 10);
        shear_columns(pic.get(), -1.3, INT_MAX, 2, 22, x0);
        plain_columns(want.get(), -1.3, 11 + 2 - x0, 2, 22, x0);
        EXPECT_TRUE(same_pixels(want.get(), pic.get())) << x0;
    }
}

}  // namespace

namespace {

// FNV-1a over the pixel bytes of every row (not the padding).
std::uint64_t digest(const TDib* d) {
    std::uint64_t h = 14695981039346656037ull;
    for (int y = 0; y < d->Height(); ++y) {
        const BYTE* p = d->GetRow(y);
        for (int i = 0; i < 3 * d->Width(); ++i) h = (h ^ p[i]) * 1099511628211ull;
    }
    return h;
}

// The doubling's results as recorded before its row loops were rewritten,
// with and without smoothing, on pictures several vector widths wide with
// every remainder of the width.
TEST(Traversal, EnlargeKeepsItsRecordedResults) {
    struct Case {
        int w, h;
        std::uint64_t plain, smoothed;
    };
    const Case cases[] = {
        {2, 2, 0xcfe0669811a0f31dull, 0x7304df3c9ef8e0feull},
        {3, 5, 0xe93a79ff66ad22d1ull, 0xfb5afbd5ca06e356ull},
        {7, 3, 0xaf14158eca3fe1a5ull, 0xf06ef526b729b146ull},
        {16, 9, 0x7daaefe670a90f09ull, 0xdeeb92d1abdfed14ull},
        {17, 4, 0x8e629fb99eb73341ull, 0x4ddad731a5b5e460ull},
        {31, 6, 0xcada58e0aceeef71ull, 0xf7c42ce551b23c53ull},
        {32, 32, 0xe3b774578bee5cc5ull, 0xd49f6a8c2d3c2e11ull},
        {33, 7, 0xa4bb3ae41d4367c9ull, 0xc81b8c36d3d35b1full},
        {63, 5, 0xc8f8b40779755645ull, 0xed4bca897793d73cull},
        {64, 3, 0x80ffff98e9a34f21ull, 0x8df89fffbbb17cf0ull},
        {65, 9, 0x3205b3c7d727fb7dull, 0xef156dfe1c47953dull},
        {127, 4, 0xc2f1e398b557a749ull, 0xde6b5b71ff372a7cull},
        {128, 3, 0xf0f8ef9183718c35ull, 0xc2fefecf575a889bull},
        {129, 11, 0x1eb1937cf4d5077dull, 0xadd123563f6b59bbull},
        {255, 6, 0x1329eb888326ace1ull, 0x2a1ed3731eeaa698ull},
        {1000, 5, 0xd449dc3a7035c319ull, 0x239bdce33104a7d0ull},
        {4001, 3, 0x63e829a31fd30925ull, 0x774b7dffca72a258ull},
    };
    unsigned seed = 500;
    for (const Case& c : cases) {
        Dib pic = random_picture(c.w, c.h, seed++);
        Dib plain(enlarge(pic.get(), 0)), smoothed(enlarge(pic.get(), 1));
        ASSERT_TRUE(plain && smoothed);
        EXPECT_EQ(digest(plain.get()), c.plain) << c.w << "x" << c.h;
        EXPECT_EQ(digest(smoothed.get()), c.smoothed) << c.w << "x" << c.h;
    }
}

}  // namespace
