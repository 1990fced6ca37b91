// Picture geometry: doubling, halving, fitting, borders, mirrors, shears,
// rotation, bytewise combination and test pictures.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstring>
#include <tuple>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

#include "ostrel/ostrel.h"
#include "ostrel_internal.h"
#include "testkit/hostile_files.h"
#include "owl/dib.h"
#include "testkit/testkit.h"

namespace {

using Rgb = std::array<int, 3>;
using Dib = std::unique_ptr<TDib>;

// Rows hold blue, green, red; the helpers turn that round so that the tests can write colours as
// red, green, blue. Neither pixel nor put checks its coordinates.
Rgb pixel(const TDib* d, int x, int y) {
    const BYTE* p = d->GetRow(y) + 3 * x;
    return {p[2], p[1], p[0]};
}
void put(TDib* d, int x, int y, Rgb c) {
    BYTE* p = d->GetRow(y) + 3 * x;
    p[0] = BYTE(c[2]);
    p[1] = BYTE(c[1]);
    p[2] = BYTE(c[0]);
}
Dib make(int w, int h, const std::function<Rgb(int, int)>& fn) {
    Dib d(true_color_dib(w, h));
    // fn is called row by row from the left. Generators that carry state, such as noise, depend on
    // this order to give the same picture each time.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) put(d.get(), x, y, fn(x, y));
    return d;
}
Dib noise(int w, int h, unsigned seed) {
    // seed is the function's own copy, captured by reference: it runs on from pixel to pixel,
    // while the caller's value stays as it was. The same size and seed therefore always give the
    // same picture.
    return make(w, h, [&seed](int, int) {
        Rgb c;
        for (int& v : c) {
            seed = seed * 1103515245u + 12345u;
            v = int((seed >> 16) & 255);
        }
        return c;
    });
}
Rgb grey(int v) { return {v, v, v}; }
bool same(const TDib* a, const TDib* b) {
    // Two null pictures are not the same either, so a comparison cannot pass because both results
    // failed.
    if (!a || !b || a->Width() != b->Width() || a->Height() != b->Height()) return false;
    // Only the three bytes of each pixel are compared; padding at the end of a row may differ.
    // Both pictures must have 24 bits.
    for (int y = 0; y < a->Height(); ++y)
        if (std::memcmp(a->GetRow(y), b->GetRow(y), 3 * std::size_t(a->Width())) != 0) return false;
    return true;
}
// Attempts that making one picture of this size takes, for fault plans.
std::uint64_t attempts_of(const std::function<void()>& fn) {
    testkit::AllocFaults none{win32::AllocFaultPlan{}};
    fn();
    // The count is read before `none` goes out of scope, since a return value is worked out before
    // local objects are destroyed.
    return win32::alloc_attempts();
}

// ---- enlarge ------------------------------------------------------------------------------

TEST(Enlarge, ReplicationWithoutSmoothing) {
    Dib pic = noise(5, 3, 1);
    Dib big(enlarge(pic.get(), 0));
    ASSERT_NE(big, nullptr);
    ASSERT_EQ(big->Width(), 10);
    ASSERT_EQ(big->Height(), 6);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 10; ++x) EXPECT_EQ(pixel(big.get(), x, y), pixel(pic.get(), x / 2, y / 2));
}

TEST(Enlarge, OnePixel) {
    Dib pic = make(1, 1, [](int, int) { return Rgb{12, 200, 7}; });
    // A lone pixel has no neighbours to average with, so smoothing must give back exactly the
    // colour that plain doubling gives.
    for (int smooth : {0, 1}) {
        Dib big(enlarge(pic.get(), smooth));
        ASSERT_EQ(big->Width(), 2);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 2; ++x) EXPECT_EQ(pixel(big.get(), x, y), (Rgb{12, 200, 7}));
    }
}

TEST(Enlarge, SmoothedTwoByTwo) {
    const int v[2][2] = {{0, 40}, {80, 160}};  // [y][x]
    Dib pic = make(2, 2, [&](int x, int y) { return grey(v[y][x]); });
    Dib big(enlarge(pic.get(), 1));
    // Each entry is x, y and grey. The corners keep the source values. 20 is the mean of 0 and 40,
    // and 70 that of all four. Next to the right edge a mean is averaged once more with the edge:
    // (20 + 40) / 2 = 30, and (70 + 100) / 2 = 85, where 100 is the mean of 40 and 160.
    const int expected[][3] = {{0, 0, 0}, {3, 0, 40}, {0, 3, 80}, {3, 3, 160}, {1, 0, 20}, {2, 0, 30}, {1, 1, 70}, {2, 1, 85}};
    for (auto& e : expected) EXPECT_EQ(pixel(big.get(), e[0], e[1]), grey(e[2])) << e[0] << "," << e[1];
}

TEST(Enlarge, SmoothedRamp) {
    Dib pic = make(4, 2, [](int x, int) { return grey(10 * x); });
    Dib big(enlarge(pic.get(), 1));
    // Even columns hold the source values and odd ones the means between them, except at the right
    // edge: column 6 is the mean of 25 and 30, 27.5 cut to 27, and only column 7 has the full 30.
    const int row[8] = {0, 5, 10, 15, 20, 25, 27, 30};
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x) EXPECT_EQ(pixel(big.get(), x, y), grey(row[x])) << x << "," << y;
}

TEST(Enlarge, SmoothingSpaceConvertsBackExactly) {
    long off = 0;
    for (int c = 0; c < (1 << 24); ++c) {
        const BYTE in[3] = {BYTE(c), BYTE(c >> 8), BYTE(c >> 16)};
        BYTE out[3];
        ostrel_detail::from_smooth(ostrel_detail::to_smooth(in), out);
        // Mismatches are summed and checked once at the end; an expectation for each of the 16.7
        // million colours would flood the report when something breaks.
        off += std::memcmp(in, out, 3) != 0;
    }
    EXPECT_EQ(off, 0);
}

TEST(Enlarge, TableAndFailedRing) {
    RGBQUAD q{1, 2, 3, 0};
    Dib table(new TDib(4, 4, 24, &q, 1));
    EXPECT_EQ(enlarge(table.get(), 1), nullptr);
    Dib eight(new TDib(4, 4, 8));
    EXPECT_EQ(enlarge(eight.get(), 0), nullptr);
    Dib pic = noise(6, 5, 2);
    Dib plain(enlarge(pic.get(), 0)), smoothed(enlarge(pic.get(), 1));
    // The two results must differ, or the last comparison could not tell the unsmoothed fallback
    // from a smoothed picture.
    ASSERT_FALSE(same(plain.get(), smoothed.get()));
    // Measures what one 12 x 10 picture, the size of the doubled 6 x 5, takes. With every later
    // attempt failing, the result itself can be made but nothing after it, and enlarge must then
    // return the plain doubling instead of null.
    const auto per_picture = attempts_of([&] { Dib d(true_color_dib(12, 10)); });
    testkit::AllocFaults faults = testkit::AllocFaults::fail_nth(per_picture + 1, UINT64_MAX);
    Dib big(enlarge(pic.get(), 1));
    ASSERT_NE(big, nullptr);
    EXPECT_TRUE(same(big.get(), plain.get()));
}

// ---- halving ------------------------------------------------------------------------------

TEST(SmallDibMix, MeansAndRefusals) {
    // The third column and row have no partner and drop out. Of the remaining four pixels red adds
    // up to 22 and gives 5, green to 200 and gives 50, blue to 4 and gives 1.
    Dib pic = make(3, 3, [](int x, int y) { return Rgb{x * 10 + y, 100 * y, x == 1 && y == 1 ? 4 : 0}; });
    Dib half(small_dib_mix(pic.get()));
    ASSERT_NE(half, nullptr);
    ASSERT_EQ(half->Width(), 1);
    ASSERT_EQ(half->Height(), 1);
    EXPECT_EQ(pixel(half.get(), 0, 0), (Rgb{(0 + 10 + 1 + 11) / 4, 200 / 4, 1}));
    // 1 + 2 + 2 + 2 = 7, and 7 / 4 must be cut to 1, not rounded to 2.
    Dib trunc = make(2, 2, [](int x, int y) { return grey(x == 0 && y == 0 ? 1 : 2); });
    Dib t(small_dib_mix(trunc.get()));
    EXPECT_EQ(pixel(t.get(), 0, 0), grey(1));
    // Half of a single column or row would be nothing, so these are refused, like the depths below
    // and a null picture.
    Dib one_wide = noise(1, 9, 3), one_high = noise(9, 1, 3);
    EXPECT_EQ(small_dib_mix(one_wide.get()), nullptr);
    EXPECT_EQ(small_dib_mix(one_high.get()), nullptr);
    Dib sixteen(new TDib(8, 8, 16));
    EXPECT_EQ(small_dib_mix(sixteen.get()), nullptr);
    Dib narrow8(new TDib(12, 500, 8));
    EXPECT_EQ(small_dib_mix(narrow8.get()), nullptr);
    EXPECT_EQ(small_dib_mix(nullptr), nullptr);
}

Dib indexed(int w, int h, int bpp, unsigned seed) {
    std::vector<RGBQUAD> table(1u << bpp);
    // Green equals the index, so no two entries of a table share a colour and a wrong index cannot
    // go unnoticed.
    for (std::size_t i = 0; i < table.size(); ++i) table[i] = RGBQUAD{BYTE(i * 3), BYTE(i), BYTE(255 - i), 0};
    Dib d(new TDib(w, h, bpp, table.data(), int(table.size())));
    for (int y = 0; y < h; ++y) {
        BYTE* row = d->GetRow(y);
        // Fills the whole pitch, padding included, so a routine that takes padding for pixels
        // meets random bytes and not convenient zeros.
        for (int i = 0; i < d->Pitch(); ++i) {
            seed = seed * 1103515245u + 12345u;
            row[i] = BYTE(seed >> 16);
        }
    }
    return d;
}

TEST(SmallDibFixRandom, EightBitsKeepTheTable) {
    Dib pic = indexed(20, 10, 8, 5);
    // The second argument picks one pixel of each 2 x 2 block: bit 0 chooses the column, bit 1 the
    // row. 3 therefore reads the odd columns of the odd rows, and 0 below reads the even ones.
    Dib half(small_dib_fix_random(pic.get(), 3));
    ASSERT_NE(half, nullptr);
    EXPECT_EQ(half->BitsPixel(), 8);
    // Half of 20 is 10, but the expected width is 8; in the next test 40 likewise gives 16 and not
    // 20. These widths are halved and then taken down to a multiple of 8.
    EXPECT_EQ(half->Width(), 8);
    EXPECT_EQ(half->Height(), 4);
    ASSERT_EQ(half->NumColors(), 256);
    for (int i = 0; i < 256; ++i) EXPECT_EQ(half->GetColor(i), pic->GetColor(i));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x) EXPECT_EQ(half->GetRow(y)[x], pic->GetRow(2 * y + 1)[2 * x + 1]);
    Dib zero(small_dib_fix_random(pic.get(), 0));
    EXPECT_EQ(zero->GetRow(3)[7], pic->GetRow(6)[14]);
}

TEST(SmallDibFixRandom, OneAndFourBits) {
    Dib one = indexed(40, 16, 1, 6);
    Dib h1(small_dib_fix_random(one.get(), 1));
    ASSERT_NE(h1, nullptr);
    EXPECT_EQ(h1->Width(), 16);
    EXPECT_EQ(h1->Height(), 8);
    // 16 pixels of one bit fill 2 bytes, padded to a pitch of 4; 8 such rows make the 32 bytes of
    // biSizeImage.
    EXPECT_EQ(h1->Pitch(), 4);
    EXPECT_EQ(h1->GetInfoHeader()->biSizeImage, 32u);
    for (int y = 0; y < 8; ++y)
        for (int j = 0; j < 2; ++j) EXPECT_EQ(h1->GetRow(y)[j], one->GetRow(2 * y)[2 * j + 1]) << y;

    Dib four = indexed(40, 16, 4, 7);
    for (int which : {0, 3}) {
        Dib h4(small_dib_fix_random(four.get(), which));
        ASSERT_NE(h4, nullptr);
        EXPECT_EQ(h4->Width(), 16);
        EXPECT_EQ(h4->Pitch(), 8);
        for (int y = 0; y < 8; ++y)
            for (int j = 0; j < 8; ++j) {
                const BYTE* s = four->GetRow(2 * y + (which >> 1)) + 2 * j;
                // Two source bytes hold four pixels, of which two stay. From 0x12 0x34, which = 0
                // keeps the high halves and gives 0x13, while 3 keeps the low halves and gives
                // 0x24; the cast drops the bits shifted above the byte.
                const BYTE want = (which & 1) ? BYTE((s[0] << 4) | (s[1] & 15)) : BYTE((s[0] & 0xF0) | (s[1] >> 4));
                EXPECT_EQ(h4->GetRow(y)[j], want);
            }
    }
}

TEST(SmallDibFixRandom, SmallPicturesAndRandomPicks) {
    // One picture is too narrow and the other too low to be reduced. Both must come back as
    // full-size copies, not as null.
    for (auto [w, h] : {std::pair{15, 20}, std::pair{30, 7}}) {
        Dib pic = indexed(w, h, 8, 8);
        Dib copy(small_dib_fix_random(pic.get(), 2));
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->Width(), w);
        EXPECT_EQ(copy->Height(), h);
        EXPECT_EQ(std::memcmp(copy->GetBits(), pic->GetBits(), pic->SizeImage()), 0);
    }
    Dib pic = noise(64, 32, 4);
    Dib a, b;
    {
        // 4 and 9 lie outside 0 to 3 and ask for random picks. Each block starts from the same
        // seed, so both results must agree although the arguments differ.
        testkit::SeededRandom r(3);
        a.reset(small_dib_fix_random(pic.get(), 4));
    }
    {
        testkit::SeededRandom r(3);
        b.reset(small_dib_fix_random(pic.get(), 9));
    }
    EXPECT_TRUE(same(a.get(), b.get()));
    EXPECT_EQ(a->Width(), 32);
    EXPECT_EQ(a->Height(), 16);
}

TEST(CheckDibSize, HalvesToTheScreen) {
    testkit::FixedScreen screen(800, 600, 32);
    EXPECT_EQ(check_dib_size(nullptr), nullptr);
    // 1599 is the widest picture that stays on a screen 800 wide; halving begins at twice the
    // screen width. A picture that stays comes back as the same pointer, so it is held raw and
    // deleted once: a second owner would free it again.
    TDib* fits = true_color_dib(1599, 20);
    EXPECT_EQ(check_dib_size(fits), fits);
    delete fits;
    Dib wide(check_dib_size(true_color_dib(1600, 20)));
    EXPECT_EQ(wide->Width(), 800);
    EXPECT_EQ(wide->Height(), 10);
    // 2400 rows become 1200, which is still twice the screen height, and then 600, so this case
    // needs two halvings.
    Dib tall(check_dib_size(true_color_dib(10, 2400)));
    EXPECT_EQ(tall->Height(), 600);
    // On screens of few colours the limit is lower: at depth 4 a width of 799 stays and 800
    // becomes 400, while at depth 1 halving already begins at 200.
    for (auto [depth, limit] : {std::tuple{4, 800}, std::tuple{2, 400}, std::tuple{1, 200}}) {
        testkit::FixedScreen few(800, 600, depth);
        TDib* below = true_color_dib(limit - 1, 4);
        EXPECT_EQ(check_dib_size(below), below) << depth;
        delete below;
        Dib at(check_dib_size(true_color_dib(limit, 4)));
        EXPECT_EQ(at->Width(), limit / 2) << depth;
    }
    // 5000 rows are far over the limit, but small_dib_mix refuses 8-bit pictures 12 wide, as the
    // test above shows. The picture must then come back unchanged, neither lost nor tried for
    // ever.
    TDib* eight = new TDib(12, 5000, 8);
    EXPECT_EQ(check_dib_size(eight), eight);
    delete eight;
}

// ---- border, mirror, combination ----------------------------------------------------------

TEST(BorderTDib, PlacesThePicture) {
    Dib pic = noise(10, 10, 9);
    // The rectangle's width and height are the margins, added on both sides: 10 + 2 * 5 = 20 and
    // 10 + 2 * 3 = 16.
    Dib b(BorderTDib(pic.get(), TRect(0, 0, 5, 3)));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->Width(), 20);
    EXPECT_EQ(b->Height(), 16);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 20; ++x) {
            const bool in = x >= 5 && x < 15 && y >= 3 && y < 13;
            EXPECT_EQ(pixel(b.get(), x, y), in ? pixel(pic.get(), x - 5, y - 3) : (Rgb{0, 0, 0}));
        }
    // A margin below 0 is refused: the first rectangle is -1 wide, the second 3 - 4 = -1 high.
    EXPECT_EQ(BorderTDib(pic.get(), TRect(0, 0, -1, 3)), nullptr);
    EXPECT_EQ(BorderTDib(pic.get(), TRect(0, 4, 1, 3)), nullptr);
}

TEST(FlipFlop, Mirrors) {
    Dib pic = noise(7, 5, 10);
    for (int flags : {0, 1, 2, 3}) {
        Dib m(flipflop(pic.get(), flags));
        ASSERT_NE(m, nullptr) << flags;
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 7; ++x) {
                // Bit 0 mirrors the columns and bit 1 the rows; 0 gives a plain copy and 3 does
                // both, which equals a half turn.
                const int sx = (flags & 1) ? 6 - x : x, sy = (flags & 2) ? 4 - y : y;
                EXPECT_EQ(pixel(m.get(), x, y), pixel(pic.get(), sx, sy)) << flags;
            }
    }
}

TEST(LogDib, Operations) {
    Dib a = noise(5, 4, 11), b = noise(5, 4, 12);
    // 1, 2 and 3 are and, or, exclusive or; 0 and 7 stand for unknown operations, which must leave
    // the target as it was.
    for (int op : {1, 2, 3, 0, 7}) {
        Dib t(copy_dib(a.get()));
        log_dib(t.get(), b.get(), op);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 5; ++x)
                for (int i = 0; i < 3; ++i) {
                    const int u = pixel(a.get(), x, y)[i], v = pixel(b.get(), x, y)[i];
                    const int want = op == 1 ? (u & v) : op == 2 ? (u | v) : op == 3 ? (u ^ v) : u;
                    EXPECT_EQ(pixel(t.get(), x, y)[i], want);
                }
    }
    // With unequal sizes only the common area changes. Column 2 lies just outside the 2 x 3
    // picture and stays, while (1, 2) is its last pixel and changes. big0 keeps the old values, as
    // log_dib writes into its first argument.
    Dib small = noise(2, 3, 13), big = noise(6, 6, 14), big0(copy_dib(big.get()));
    log_dib(big.get(), small.get(), 3);
    EXPECT_EQ(pixel(big.get(), 2, 0), pixel(big0.get(), 2, 0));
    EXPECT_EQ(pixel(big.get(), 1, 2)[0], pixel(big0.get(), 1, 2)[0] ^ pixel(small.get(), 1, 2)[0]);
    Dib small0(copy_dib(small.get()));
    log_dib(small.get(), big0.get(), 2);
    EXPECT_EQ(pixel(small.get(), 1, 2)[1], pixel(small0.get(), 1, 2)[1] | pixel(big0.get(), 1, 2)[1]);
}

TEST(Testbild, KindsAndKnownPixels) {
    Dib seven(testbild(7));
    ASSERT_NE(seven, nullptr);
    ASSERT_EQ(seven->Width(), 240);
    // Gives the bytes in stored order, blue first, unlike pixel.
    auto bytes = [&](int x, int y) {
        const BYTE* p = seven->GetRow(y) + 3 * x;
        return std::array<int, 3>{p[0], p[1], p[2]};
    };
    EXPECT_EQ(bytes(0, 0), (std::array<int, 3>{236, 116, 57}));
    EXPECT_EQ(bytes(239, 239), (std::array<int, 3>{240, 120, 180}));
    EXPECT_EQ(bytes(120, 120), (std::array<int, 3>{0, 120, 63}));
    EXPECT_EQ(bytes(100, 50), (std::array<int, 3>{21, 100, 42}));
    std::vector<Dib> kinds;
    for (int k = 0; k <= 7; ++k) {
        kinds.emplace_back(testbild(k));
        Dib again(testbild(k));
        // Each kind is made twice, so a picture that depends on anything but its number would show
        // up here.
        EXPECT_TRUE(same(kinds.back().get(), again.get())) << k;
    }
    for (int i = 0; i <= 7; ++i)
        for (int j = i + 1; j <= 7; ++j) EXPECT_FALSE(same(kinds[i].get(), kinds[j].get())) << i << " " << j;
    Dib other(testbild(99));
    EXPECT_TRUE(same(other.get(), kinds[0].get()));
}

// ---- shears --------------------------------------------------------------------------------

// A lone white pixel at column 4 of row 1; the two-row block gives row 1 the shift t / 2.
Dib sheared_row(double shift) {
    Dib pic = make(9, 2, [](int x, int y) { return x == 4 && y == 1 ? grey(255) : grey(0); });
    // The middle of a two-row block lies between the rows, so each row is half a row from it and
    // gets half the total with opposite signs. Doubling shift makes row 1 move by exactly shift.
    shear_rows(pic.get(), 2 * shift, 9, 2, 0, 0);
    return pic;
}

std::vector<int> row_values(const TDib* d, int y) {
    std::vector<int> v;
    for (int x = 0; x < d->Width(); ++x) v.push_back(pixel(d, x, y)[0]);
    return v;
}

TEST(Shear, LonePixelRow) {
    // A quarter of the pixel moves on to the next column: 255 * 0.75 = 191.25 and 255 * 0.25 =
    // 63.75 give 191 and 64. For 1.75 the pixel first moves one whole column and then passes on
    // three quarters, hence 64 before 191.
    EXPECT_EQ(row_values(sheared_row(0.25).get(), 1), (std::vector<int>{0, 0, 0, 0, 191, 64, 0, 0, 0}));
    EXPECT_EQ(row_values(sheared_row(-0.25).get(), 1), (std::vector<int>{0, 0, 0, 64, 191, 0, 0, 0, 0}));
    EXPECT_EQ(row_values(sheared_row(1.75).get(), 1), (std::vector<int>{0, 0, 0, 0, 0, 64, 191, 0, 0}));
    EXPECT_EQ(row_values(sheared_row(2).get(), 1), (std::vector<int>{0, 0, 0, 0, 0, 0, 255, 0, 0}));
    EXPECT_EQ(row_values(sheared_row(0).get(), 1), (std::vector<int>{0, 0, 0, 0, 255, 0, 0, 0, 0}));
    // A whole shift blackens the pixels left behind.
    Dib full = make(6, 2, [](int, int) { return grey(200); });
    shear_rows(full.get(), 4, 6, 2, 0, 0);
    EXPECT_EQ(row_values(full.get(), 1), (std::vector<int>{0, 0, 200, 200, 200, 200}));
    // Row 0 moves by the same amount the other way, so its black pixels appear on the right.
    EXPECT_EQ(row_values(full.get(), 0), (std::vector<int>{200, 200, 200, 200, 0, 0}));
    // Shifts past the picture's ends are cut, clean.
    Dib cut = noise(5, 3, 15);
    shear_rows(cut.get(), 100.3, 5, 3, -2, -1);
    shear_columns(cut.get(), -70.6, 3, 5, 1, 0);
}

// The row shear read straight from its rule, one pixel at a time.
std::vector<int> reference_shear(const std::vector<int>& line, int x0, int w, double shift) {
    // Writes go to a copy while all reads come from the untouched line, so no pixel is mixed from
    // values already shifted.
    std::vector<int> out = line;
    const int len = int(line.size());
    if (shift == 0) return out;
    const double a = std::fabs(shift);
    const int k = int(std::floor(a));
    // The fraction becomes a weight in 1/16384 steps, rounded. It can round up to 16384 itself;
    // the mix below then simply moves the line one more pixel.
    const int f = int((a - k) * 16384 + 0.5);
    // Pixels outside the block or outside the line read as black, so the block's ends fade to
    // black and do not take in their neighbours.
    auto src = [&](int j) { return (j < 0 || j >= w || x0 + j < 0 || x0 + j >= len) ? 0 : line[x0 + j]; };
    auto set = [&](int i, int v) {
        if (i >= 0 && i < len) out[i] = v;
    };
    // Blackens the pixels the block leaves behind. No more than w are cleared, however far the
    // shift goes.
    for (int j = 0; j < std::min(k, w); ++j) set(shift > 0 ? x0 + j : x0 + w - 1 - j, 0);
    if (f == 0) {
        for (int j = 0; j < w; ++j) set(shift > 0 ? x0 + k + j : x0 - k + j, src(j));
        return out;
    }
    // Runs to w inclusive, because a block moved by a fraction covers w + 1 pixels. 8192 is half
    // of 16384 and rounds the sum: with f = 4096 a lone 255 gives 191 at its old place and 64 at
    // the next.
    for (int j = 0; j <= w; ++j) {
        if (shift > 0)
            set(x0 + k + j, (src(j) * (16384 - f) + src(j - 1) * f + 8192) >> 14);
        else
            set(x0 - k - 1 + j, (src(j - 1) * (16384 - f) + src(j) * f + 8192) >> 14);
    }
    return out;
}

TEST(Shear, SameAsTheStraightRule) {
    unsigned seed = 31;
    auto next = [&seed](int n) {
        seed = seed * 1103515245u + 12345u;
        return int((seed >> 16) % unsigned(n));
    };
    for (int trial = 0; trial < 400; ++trial) {
        // The block starts between 3 pixels before the line and 2 beyond its last index + 1, and
        // may be longer than the line, so it can hang over either end or miss the line altogether.
        const int len = 1 + next(30), x0 = next(len + 6) - 3, w = 1 + next(len + 3);
        // Covers shifts up to about 20.6 either way. Dividing by 97 makes most of them fractions,
        // and lines are 1 to 30 long, so many blocks leave the line completely.
        const double shift = (next(4001) - 2000) / 97.0;
        Dib pic = make(len, 2, [&](int, int) { return grey(next(256)); });
        std::vector<int> line;
        for (int x = 0; x < len; ++x) line.push_back(pixel(pic.get(), x, 1)[0]);
        shear_rows(pic.get(), 2 * shift, w, 2, x0, 0);
        ASSERT_EQ(row_values(pic.get(), 1), reference_shear(line, x0, w, shift))
            << len << " " << x0 << " " << w << " " << shift;
        // The same along a column, with columns on either side that stay.
        const int cols = 3 + next(20), col = 1 + next(cols - 2);
        Dib tall = make(cols, len, [&](int, int) { return grey(next(256)); });
        // Shearing works in place, so the old picture is kept to give the expected values of the
        // left column and of those that must not change.
        Dib before(copy_dib(tall.get()));
        std::vector<int> column;
        for (int y = 0; y < len; ++y) column.push_back(pixel(tall.get(), col, y)[0]);
        shear_columns(tall.get(), 2 * shift, w, 2, col - 1, x0);  // column col shifts by `shift`
        const std::vector<int> want = reference_shear(column, x0, w, shift);
        // The block starts at col - 1, so this column is its first half and moves by the opposite
        // amount; its old values come from `before`.
        const std::vector<int> left_want = reference_shear(
            [&] {
                std::vector<int> v;
                for (int y = 0; y < len; ++y) v.push_back(pixel(before.get(), col - 1, y)[0]);
                return v;
            }(),
            x0, w, -shift);
        for (int y = 0; y < len; ++y) {
            ASSERT_EQ(pixel(tall.get(), col, y)[0], want[y]) << y;
            ASSERT_EQ(pixel(tall.get(), col - 1, y)[0], left_want[y]) << y;
            for (int x = 0; x < cols; ++x) {
                if (x != col && x != col - 1) {
                    ASSERT_EQ(pixel(tall.get(), x, y), pixel(before.get(), x, y));
                }
            }
        }
    }
}

TEST(Shear, LonePixelColumn) {
    Dib pic = make(2, 9, [](int x, int y) { return x == 1 && y == 4 ? grey(255) : grey(0); });
    shear_columns(pic.get(), 0.5, 9, 2, 0, 0);  // column 1 moves up by 0.25
    std::vector<int> col;
    for (int y = 0; y < 9; ++y) col.push_back(pixel(pic.get(), 1, y)[0]);
    // The weights are those of LonePixelRow for 0.25, so rows and columns must share one rule: the
    // quarter goes to the next higher y.
    EXPECT_EQ(col, (std::vector<int>{0, 0, 0, 0, 191, 64, 0, 0, 0}));
}

TEST(ShearTDib, SizesAndRefusals) {
    Dib pic = noise(30, 20, 16);
    Dib zero(ShearTDib(pic.get(), 0, 0));
    ASSERT_NE(zero, nullptr);
    EXPECT_EQ(zero->Width(), 30);
    // Even without a shear the result has one row more above and below, 20 + 2, and the picture
    // begins at row 1.
    EXPECT_EQ(zero->Height(), 22);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 30; ++x) EXPECT_EQ(pixel(zero.get(), x, y + 1), pixel(pic.get(), x, y));
    Dib big = noise(100, 100, 17);
    // This shear would make the result too large, so the picture is halved first: the height is 50
    // + 2, by the same two extra rows as above.
    Dib halved(ShearTDib(big.get(), 150, 0));
    ASSERT_NE(halved, nullptr);
    EXPECT_EQ(halved->Width(), 416);
    EXPECT_EQ(halved->Height(), 52);
    Dib tall = noise(1, 300, 18);
    EXPECT_EQ(ShearTDib(tall.get(), 120, 0), nullptr);
    EXPECT_EQ(ShearTDib(pic.get(), std::nan(""), 0), nullptr);
    EXPECT_EQ(ShearTDib(pic.get(), 0, std::numeric_limits<double>::infinity()), nullptr);
    Dib both(ShearTDib(pic.get(), 20, 10));
    ASSERT_NE(both, nullptr);
}

// ---- rotation ------------------------------------------------------------------------------

TEST(RotateTDib, QuarterTurnsAndSizes) {
    Dib pic = noise(7, 4, 19);
    const int w = 7, h = 4;
    Dib r90(RotateTDib(pic.get(), 90));
    ASSERT_EQ(r90->Width(), h);
    ASSERT_EQ(r90->Height(), w);
    Dib r180(RotateTDib(pic.get(), 180));
    Dib r270(RotateTDib(pic.get(), 270)), rm90(RotateTDib(pic.get(), -90));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Pixel (0, 0) of the 7 x 4 picture goes to (3, 0) after 90 degrees and to (0, 6)
            // after 270. Width and height change places, which a wrong direction would not show,
            // so every pixel is compared.
            EXPECT_EQ(pixel(r90.get(), h - 1 - y, x), pixel(pic.get(), x, y));
            EXPECT_EQ(pixel(r180.get(), w - 1 - x, h - 1 - y), pixel(pic.get(), x, y));
            EXPECT_EQ(pixel(r270.get(), y, w - 1 - x), pixel(pic.get(), x, y));
        }
    EXPECT_TRUE(same(r270.get(), rm90.get()));
    Dib flipped(flipflop(pic.get(), 3));
    EXPECT_TRUE(same(r180.get(), flipped.get()));
    {
        testkit::FixedScreen sixteen(800, 600, 16);
        Dib f16(flipflop(pic.get(), 3));
        EXPECT_TRUE(same(r180.get(), f16.get()));
    }
    Dib r360(RotateTDib(pic.get(), 360));
    EXPECT_TRUE(same(r360.get(), pic.get()));
    // A full turn must give a new picture. Both pointers are owned here, and the same object twice
    // would be freed twice.
    EXPECT_NE(r360.get(), pic.get());

    Dib square = noise(100, 100, 20);
    Dib r45(RotateTDib(square.get(), 45));
    EXPECT_EQ(r45->Width(), 184);
    EXPECT_EQ(r45->Height(), 202);
    Dib r30(RotateTDib(square.get(), 30));
    EXPECT_EQ(r30->Width(), 154);
    EXPECT_EQ(r30->Height(), 164);
    // The square turned by 30 degrees does not reach the corners of its larger frame, so these
    // must be black and not leftover memory.
    EXPECT_EQ(pixel(r30.get(), 0, 0), (Rgb{0, 0, 0}));
    EXPECT_EQ(pixel(r30.get(), 153, 163), (Rgb{0, 0, 0}));
    EXPECT_EQ(pixel(r30.get(), 153, 0), (Rgb{0, 0, 0}));
    EXPECT_EQ(pixel(r30.get(), 0, 163), (Rgb{0, 0, 0}));

    {
        // Turns are taken off at once, not one by one: an angle of 1e300
        // never ends by subtracting 360.
        testkit::HangWatch watch("rotations by huge angles");
        // 1000000 is 2777 * 360 + 280, so both calls must give the same picture.
        Dib huge(RotateTDib(pic.get(), 1e6)), r280(RotateTDib(pic.get(), 280));
        EXPECT_TRUE(same(huge.get(), r280.get()));
        // std::fmod works without rounding error, so even for 1e300 the remainder is exactly the
        // angle the rotation has to arrive at by itself.
        Dib vast(RotateTDib(pic.get(), 1e300)), same_turn(RotateTDib(pic.get(), std::fmod(1e300, 360.0)));
        EXPECT_TRUE(same(vast.get(), same_turn.get()));
    }
    EXPECT_EQ(RotateTDib(pic.get(), std::nan("")), nullptr);
    EXPECT_EQ(RotateTDib(pic.get(), std::numeric_limits<double>::infinity()), nullptr);
    EXPECT_EQ(RotateTDib(pic.get(), -std::numeric_limits<double>::infinity()), nullptr);
}

TEST(RotateTDib, LonePixelLandsWhereTheExactRotationPutsIt) {
    unsigned seed = 99;
    auto next = [&seed](int n) {
        seed = seed * 1103515245u + 12345u;
        return int((seed >> 16) % unsigned(n));
    };
    for (int trial = 0; trial < 60; ++trial) {
        const int w = 8 + next(33), h = 8 + next(33);
        const int px = next(w), py = next(h);
        // Angles from -45 to 45 degrees in steps of a hundredth.
        const double angle = -45 + next(9001) / 100.0;
        Dib pic = make(w, h, [&](int x, int y) { return x == px && y == py ? grey(255) : grey(0); });
        Dib rot(RotateTDib(pic.get(), angle));
        ASSERT_NE(rot, nullptr);
        // The pixel's light is spread over several pixels, so its place is taken as their mean
        // weighted by value. Half a pixel is added because coordinates here mean pixel centres.
        double sum = 0, sx = 0, sy = 0;
        for (int y = 0; y < rot->Height(); ++y)
            for (int x = 0; x < rot->Width(); ++x) {
                const double v = pixel(rot.get(), x, y)[0];
                sum += v;
                sx += v * (x + 0.5);
                sy += v * (y + 0.5);
            }
        // Stops the test if the pixel vanished; the divisions by sum below would otherwise have no
        // meaning.
        ASSERT_GT(sum, 0);
        const double th = angle * 3.14159265358979323846 / 180;
        const double dx = px + 0.5 - w / 2.0, dy = py + 0.5 - h / 2.0;
        // The exact rotation about the middle of both pictures, in the direction of the quarter
        // turns: for pixel (0, 0) of 7 x 4 at 90 degrees dx = -3 and dy = -1.5, so ex = 1.5 + 2 =
        // 3.5 and ey = -3 + 3.5 = 0.5, the centre of pixel (3, 0).
        const double ex = dx * std::cos(th) - dy * std::sin(th) + rot->Width() / 2.0;
        const double ey = dx * std::sin(th) + dy * std::cos(th) + rot->Height() / 2.0;
        // Whole-pixel frames and rounded weights move the centre a little, so the test allows 0.6
        // pixel in each direction.
        EXPECT_NEAR(sx / sum, ex, 0.6) << w << "x" << h << " (" << px << "," << py << ") " << angle;
        EXPECT_NEAR(sy / sum, ey, 0.6) << w << "x" << h << " (" << px << "," << py << ") " << angle;
    }
}

}  // namespace
