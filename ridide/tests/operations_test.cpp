// Per-pixel operations: posterise, shift and set, gamma, mix, logic,
// colour fill, range limits, mosaic and noise.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <windows.h>

#include "test_util.h"
#include "testkit/testkit.h"

using namespace ftest;

namespace {

// Expected result of a per-pixel rule applied through the system's conversions.
Dib through(TFarbSystem* s, const TDib* in, const std::function<void(farb_struct&)>& rule) {
    // The rule works on one converted pixel at a time: forward, change, back. The output starts as
    // a copy of the input, which gives it the same size, and each pixel is then overwritten.
    Dib out(copy_dib(const_cast<TDib*>(in)));
    for (int y = 0; y < in->Height(); ++y)
        for (int x = 0; x < in->Width(); ++x) {
            farb_struct f = convert(s, pixel(in, x, y));
            rule(f);
            put(out.get(), x, y, back(s, f));
        }
    return out;
}

TEST(Abstufen, StepsPerSystem) {
    // The step of each component at strength 1, one row for each system. Components with a wider
    // range have larger steps.
    const int steps[6][3] = {{1, 1, 1}, {13, 1, 1}, {13, 33, 24}, {2, 1, 1}, {8, 4, 6}, {24, 14, 7}};
    Dib in = noise(17, 9, 3);
    for (int n = 0; n < 6; ++n) {
        auto s = sys(n);
        Dib got(s->abstufen(in.get(), 7, 1));
        ASSERT_NE(got, nullptr);
        Dib want = through(s.get(), in.get(), [&](farb_struct& f) {
            // Integer division drops the remainder, so a value goes down to the multiple below it:
            // with step 13, 100 becomes 13 * 7 = 91.
            for (int k = 0; k < 3; ++k) f.k[k] = steps[n][k] * (f.k[k] / steps[n][k]);
        });
        EXPECT_TRUE(same_pixels(got.get(), want.get())) << n;
        // A step one larger than the table's would change something.
        Dib coarser = through(s.get(), in.get(), [&](farb_struct& f) {
            // Without this check, steps too small to show on the picture would pass for the right
            // ones.
            for (int k = 0; k < 3; ++k) f.k[k] = (steps[n][k] + 1) * (f.k[k] / (steps[n][k] + 1));
        });
        if (n != 0) {
            EXPECT_FALSE(same_pixels(got.get(), coarser.get())) << n;
        }
    }
    auto rgb = sys(0);
    Dib pic = make(2, 1, [](int x, int) { return x ? Rgb{31, 31, 31} : Rgb{200, 200, 200}; });
    // In RGB the strength itself is the step: 200 becomes 6 * 32 = 192, and 31 lies below the
    // first step and becomes 0.
    Dib got(rgb->abstufen(pic.get(), 7, 32));
    EXPECT_EQ(pixel(got.get(), 0, 0), (Rgb{192, 192, 192}));
    EXPECT_EQ(pixel(got.get(), 1, 0), (Rgb{0, 0, 0}));
    // A step of 0 would divide by zero. Strengths below 1 are answered with null, not with a copy.
    EXPECT_EQ(rgb->abstufen(pic.get(), 7, 0), nullptr);
    EXPECT_EQ(rgb->abstufen(pic.get(), 7, -3), nullptr);
}

TEST(AlterAndSet, Cases) {
    auto rgb = sys(0), hsv = sys(1), ibr = sys(3);
    // Column 0 is pure red, at the upper end of a component; the rest is grey and has no hue.
    Dib pic = make(3, 2, [](int x, int y) { return x == 0 ? Rgb{255, 0, 0} : Rgb{100 + y, 100 + y, 100 + y}; });

    // A shift of 0 still gives a new picture of its own, never the input.
    Dib same(hsv->alter(pic.get(), 7, 0));
    ASSERT_NE(same, nullptr);
    EXPECT_NE(same.get(), pic.get());
    EXPECT_TRUE(same_pixels(same.get(), pic.get()));

    // 128 turns the hue by half a circle, red to cyan. The grey pixel has no hue to turn and keeps
    // its value.
    Dib turned(hsv->alter(pic.get(), 1, 128));
    EXPECT_EQ(pixel(turned.get(), 0, 0), (Rgb{0, 255, 255}));
    EXPECT_EQ(pixel(turned.get(), 1, 1), (Rgb{101, 101, 101}));

    Dib plus(rgb->alter(pic.get(), 7, 1));
    EXPECT_EQ(pixel(plus.get(), 1, 0), (Rgb{101, 101, 101}));
    // Red is already 255 and is cut there instead of wrapping to 0.
    EXPECT_EQ(pixel(plus.get(), 0, 0), (Rgb{255, 1, 1}));

    // 256 is one more than a byte holds and is cut to 255.
    Dib red(rgb->set(pic.get(), 1, 256));
    for (int x = 0; x < 3; ++x) EXPECT_EQ(pixel(red.get(), x, 0)[0], 255);

    Dib grey = filled(2, 2, {100, 100, 100});
    Dib ibr_set(ibr->set(grey.get(), 2, 0));
    // Only component 1 was set. The sum of the channels stays 300 and blue stays 100; red and
    // green move against each other.
    EXPECT_EQ(pixel(ibr_set.get(), 0, 0), (Rgb{0, 200, 100}));
    Dib hsv_set(hsv->set(grey.get(), 3, 128));
    // Here 128 stands for green, a third of the circle, whereas the same number in alter() turned
    // by a half: the two scale the hue differently. Half saturation at the kept value 100 puts the
    // other channels at 50.
    EXPECT_EQ(pixel(hsv_set.get(), 1, 1), (Rgb{50, 100, 50}));
}

TEST(Gamma, Tables) {
    // The table is allocated with new[] and handed over, hence the array form of unique_ptr.
    std::unique_ptr<int[]> t(TFarbSystem::gamma_array(255, 2.0f));
    ASSERT_NE(t, nullptr);
    // The entries are 255 * (i / 255)^(1 / 2), truncated: for 64 that is 127.75 and gives 127, for
    // 1 it is 15.97 and gives 15.
    const int at[][2] = {{0, 0}, {1, 15}, {64, 127}, {128, 180}, {200, 225}, {255, 255}};
    for (auto& p : at) EXPECT_EQ(t[p[0]], p[1]) << p[0];
    // Exponent 1 must give i back exactly over the whole range. As entries are truncated, a
    // quotient slightly too small would show up as i - 1. The table has range + 1 entries, with
    // both ends included.
    for (int range : {255, 765, 12240, 6144}) {
        std::unique_ptr<int[]> id(TFarbSystem::gamma_array(range, 1.0f));
        for (int i = 0; i <= range; ++i) ASSERT_EQ(id[i], i) << range;
    }
}

TEST(Gamma, ZeroLeavesExactSystemsUnchanged) {
    Dib pic = noise(9, 5, 11);
    for (int n : {0, 3, 4, 5}) {
        auto s = sys(n);
        // Held as a plain pointer, because the system's dib field points to the same picture. The
        // caller frees it, and the field must not be followed after that.
        TDib* got = s->gamma(7, 0, pic.get());
        ASSERT_NE(got, nullptr);
        EXPECT_EQ(s->dib, got);
        EXPECT_TRUE(same_pixels(got, pic.get())) << n;
        delete got;
    }
    auto rgb = sys(0);
    Dib bright(rgb->gamma(1, 100, pic.get()));
    std::unique_ptr<int[]> t(TFarbSystem::gamma_array(255, 2.0f));
    // Strength 100 corresponds to the table for 2.0, and strength 0 to the one for 1.0. Selection
    // 1 changes red only.
    EXPECT_EQ(pixel(bright.get(), 2, 3)[0], t[pixel(pic.get(), 2, 3)[0]]);
    EXPECT_EQ(pixel(bright.get(), 2, 3)[1], pixel(pic.get(), 2, 3)[1]);
}

TEST(Gamma, FailuresClearThePictureField) {
    Dib pic = noise(4, 4, 1);
    auto rgb = sys(0);
    // A success first, so that the dib field is not null and the checks below show that a failure
    // clears it. The picture itself stays with ok.
    Dib ok(rgb->gamma(7, 10, pic.get()));
    // By the scale of strength 100 for 2.0 and 0 for 1.0, -100 means an exponent of 0, which has
    // no inverse, and -250 a negative one.
    EXPECT_EQ(rgb->gamma(7, -100, pic.get()), nullptr);
    EXPECT_EQ(rgb->dib, nullptr);
    EXPECT_EQ(rgb->gamma(7, -250, pic.get()), nullptr);
    EXPECT_EQ(rgb->dib, nullptr);
    // The copy succeeds; the first table fails.
    std::uint64_t per_copy;
    {
        testkit::AllocFaults none{win32::AllocFaultPlan{}};
        Dib c(copy_dib(pic.get()));
        per_copy = win32::alloc_attempts();
    }
    {
        // The attempts of the copy go through and the one after them fails, so a picture already
        // exists when the operation gives up.
        testkit::AllocFaults faults = testkit::AllocFaults::fail_nth(per_copy + 1, UINT64_MAX);
        EXPECT_EQ(rgb->gamma(7, 10, pic.get()), nullptr);
    }
    EXPECT_EQ(rgb->dib, nullptr);
}

TEST(Gamma, NoHueStaysNoHue) {
    HueSpy spy;
    Dib grey = filled(2, 2, {80, 80, 80});
    Dib got(spy.gamma(1, 50, grey.get()));
    ASSERT_EQ(spy.hues.size(), 4u);
    // The mark for no hue is an int like the hues. It has to pass by the table, or a grey pixel
    // would come out with a colour.
    for (int h : spy.hues) EXPECT_EQ(h, KEIN_FARBTON);
    // Emptied so that the loop below sees only the hues of alter().
    spy.hues.clear();
    Dib got2(spy.alter(grey.get(), 1, 100));
    for (int h : spy.hues) EXPECT_EQ(h, KEIN_FARBTON);
}

// Nearest neighbour on the device, rows counted from the top: destination d
// of D takes source floor(d * S / D).
Dib stretched(const TDib* src, int w, int h) {
    const long sw = src->Width(), sh = src->Height();
    return make(w, h, [&](int x, int y) {
        // Row 0 is the bottom one, so y is turned over, scaled and turned back. For 3 rows
        // stretched to 7, rows 0 to 6 take the sources 0, 0, 1, 1, 2, 2, 2. Scaling y directly
        // would give 0, 0, 0, 1, 1, 2, 2.
        const long top = h - 1 - y;
        return pixel(src, static_cast<int>(x * sw / w), static_cast<int>(sh - 1 - top * sh / h));
    });
}

TEST(Mix, FortyIsTheStretchedSecondAndZeroTheFirst) {
    // The second picture is smaller in both directions, so the result can only have the size of
    // the first if it was stretched.
    Dib first = noise(11, 7, 5), second = noise(4, 3, 6);
    Dib want = stretched(second.get(), 11, 7);
    for (int n = 0; n < 6; ++n)
        for (int comps : {0, 1, 7}) {
            auto s = sys(n);
            // Strength 40 is the full one. The second picture then comes through whatever the
            // selection, even with no component selected.
            Dib got(s->mix(first.get(), second.get(), comps, 40));
            ASSERT_NE(got, nullptr);
            EXPECT_TRUE(same_pixels(got.get(), want.get())) << n << " " << comps;
        }
    for (int n : {0, 1, 2}) {
        auto s = sys(n);
        Dib got(s->mix(first.get(), second.get(), 7, 0));
        // RGB has to be exact. For the two hue systems a difference of 1 from converting there and
        // back is allowed.
        EXPECT_LE(max_diff(got.get(), first.get()), n == 0 ? 0 : 1) << n;
    }
    auto rgb = sys(0);
    Dib half(rgb->mix(first.get(), second.get(), 1, 20));
    const Rgb e = pixel(first.get(), 3, 2), s = pixel(want.get(), 3, 2);
    // 20 of 40 is an equal share of both, summed before the division so that it truncates only
    // once. Green and blue are not selected and stay the first picture's.
    EXPECT_EQ(pixel(half.get(), 3, 2), (Rgb{(s[0] * 20 + 20 * e[0]) / 40, e[1], e[2]}));
    Dib table = with_table(4, 4);
    EXPECT_EQ(rgb->mix(table.get(), second.get(), 7, 20), nullptr);
    // Extreme strengths stay defined.
    for (int n = 0; n < 6; ++n)
        for (int a : {INT32_MIN, INT32_MAX, -1000, 1000}) {
            auto s2 = sys(n);
            // Only mix() has to give a result here. The other five just have to run through; some
            // may answer null, as abstufen() does for negative strengths.
            Dib odd(s2->mix(first.get(), second.get(), 7, a));
            EXPECT_NE(odd, nullptr);
            Dib noisy(s2->rausch(first.get(), 7, a));
            Dib shifted(s2->alter(first.get(), 7, a));
            Dib set(s2->set(first.get(), 7, a));
            Dib steps(s2->abstufen(first.get(), 7, a));
            Dib cells(s2->digit(first.get(), 7, a));
        }
}

TEST(Mix, HueTakesTheShortWayRound) {
    struct Case {
        int first, second, a, result;
    };
    // From 6000 to 100 the short way is 244 across the edge, and half of it gives 6122. A pixel
    // without a hue has nothing to mix, so the other picture's hue is taken whole.
    const Case cases[] = {
        {6000, 100, 20, 6122},
        {1000, 2000, 20, 1500},
        {1000, KEIN_FARBTON, 20, 1000},
        {KEIN_FARBTON, 2000, 20, 2000},
        {100, 6000, 10, 39},  // 6000 + 244 * 30 / 40 = 6183, one turn off
    };
    DirectHue s;
    for (const Case& c : cases) {
        Dib a = filled(2, 2, DirectHue::hue(c.first)), b = filled(2, 2, DirectHue::hue(c.second));
        Dib got(s.mix(a.get(), b.get(), 1, c.a));
        ASSERT_NE(got, nullptr);
        EXPECT_EQ(DirectHue::of(pixel(got.get(), 1, 1)), c.result) << c.first << " " << c.second;
    }
}

TEST(LogicCat, Cases) {
    Dib source = noise(6, 5, 21), target0 = noise(6, 5, 22);
    auto rgb = sys(0);
    Dib keep(copy_dib(target0.get()));
    // A selected component is combined by the operation, and operation 0 leaves the target's
    // value. A component not selected is taken from the source. With 7 and 0 nothing changes.
    rgb->LogicCat(7, 0, keep.get(), source.get());
    EXPECT_TRUE(same_pixels(keep.get(), target0.get()));
    for (int n = 1; n < 6; ++n) {
        auto s = sys(n);
        Dib t(copy_dib(target0.get()));
        s->LogicCat(7, 0, t.get(), source.get());
        // All pixels pass through the system's conversions although nothing is combined, so
        // rounding may move a byte by 1.
        EXPECT_LE(max_diff(t.get(), target0.get()), 1) << n;
        Dib u(copy_dib(target0.get()));
        // Selection 0 is the opposite case: all three components come from the source.
        s->LogicCat(0, 0, u.get(), source.get());
        EXPECT_LE(max_diff(u.get(), source.get()), 1) << n;
    }
    Dib x(copy_dib(target0.get()));
    rgb->LogicCat(7, 3, x.get(), source.get());
    for (int y = 0; y < 5; ++y)
        for (int i = 0; i < 6; ++i) {
            const Rgb a = pixel(target0.get(), i, y), b = pixel(source.get(), i, y);
            EXPECT_EQ(pixel(x.get(), i, y), (Rgb{a[0] ^ b[0], a[1] ^ b[1], a[2] ^ b[2]}));
        }
    // A smaller target changes only the common area.
    Dib small = noise(3, 2, 23), small0(copy_dib(small.get()));
    // The target is 3 x 2 and the source 6 x 5. The overlap is counted from row 0 and column 0 in
    // both.
    rgb->LogicCat(0, 0, small.get(), source.get());
    for (int y = 0; y < 2; ++y)
        for (int i = 0; i < 3; ++i) EXPECT_EQ(pixel(small.get(), i, y), pixel(source.get(), i, y));
    Dib big = noise(8, 8, 24), big0(copy_dib(big.get()));
    // Now the source is the smaller one. Columns from 3 and rows from 2 lie outside it, and the
    // pixels (3, 1) and (2, 2) just beyond its edge must be untouched.
    rgb->LogicCat(0, 0, big.get(), small0.get());
    EXPECT_EQ(pixel(big.get(), 2, 1), pixel(small0.get(), 2, 1));
    EXPECT_EQ(pixel(big.get(), 3, 1), pixel(big0.get(), 3, 1));
    EXPECT_EQ(pixel(big.get(), 2, 2), pixel(big0.get(), 2, 2));
}

// An RGB system that is not exactly RGB_Class: it goes through the general
// per-pixel conversions.
struct DerivedRgb : RGB_Class {
    DerivedRgb() : RGB_Class(nullptr) {}
};

TEST(LogicCat, RgbBytesEqualTheConversionsForEveryMaskAndOperation) {
    auto rgb = sys(0);
    DerivedRgb general;
    // Widths with and without a tail after whole groups of eight pixels.
    for (int w : {1, 3, 8, 9, 11, 20}) {
        Dib source = noise(w, 3, 40 + w), target0 = noise(w, 3, 80 + w);
        for (int components = 0; components < 8; ++components) {
            for (int op = 0; op < 5; ++op) {
                SCOPED_TRACE(testing::Message() << "w " << w << " components " << components << " op " << op);
                // Two copies of one target, since LogicCat() writes into it: one goes through
                // RGB_Class itself, the other through the derived class.
                Dib fast(copy_dib(target0.get())), slow(copy_dib(target0.get()));
                rgb->LogicCat(components, op, fast.get(), source.get());
                general.LogicCat(components, op, slow.get(), source.get());
                EXPECT_TRUE(same_pixels(fast.get(), slow.get()));
                for (int y = 0; y < 3; ++y)
                    for (int x = 0; x < w; ++x) {
                        const Rgb t = pixel(target0.get(), x, y), s = pixel(source.get(), x, y);
                        Rgb want;
                        for (int k = 0; k < 3; ++k) {
                            const bool combined = components & (1 << k);
                            // Operations 1, 2 and 3 are and, or and xor. Both 0 and 4 leave the
                            // target's value.
                            want[k] = !combined ? s[k]
                                      : op == 1 ? (t[k] & s[k])
                                      : op == 2 ? (t[k] | s[k])
                                      : op == 3 ? (t[k] ^ s[k])
                                                : t[k];
                        }
                        // The expected value is worked out here as well, since two paths that
                        // agree could still be wrong in the same way.
                        ASSERT_EQ(pixel(fast.get(), x, y), want) << x << ", " << y;
                    }
            }
        }
    }
}

TEST(SetColor, CopyAndAnd) {
    auto rgb = sys(0);
    Dib pic = noise(5, 4, 31);
    TColor colour(0x5A, 0x0F, 0xF0);
    // A selected component gets the colour. The result is a new picture that the dib field also
    // points to; the test frees it, and the next call sets the field anew.
    TDib* all = rgb->SetColor(7, 0, &colour, pic.get());
    ASSERT_NE(all, nullptr);
    EXPECT_EQ(rgb->dib, all);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x) EXPECT_EQ(pixel(all, x, y), (Rgb{0x5A, 0x0F, 0xF0}));
    delete all;
    TDib* anded = rgb->SetColor(7, 1, &colour, pic.get());
    EXPECT_EQ(rgb->dib, anded);
    const Rgb p = pixel(pic.get(), 2, 2);
    // Operation 1 combines the picture's bytes with the colour's bit by bit.
    EXPECT_EQ(pixel(anded, 2, 2), (Rgb{p[0] & 0x5A, p[1] & 0x0F, p[2] & 0xF0}));
    delete anded;
    TDib* partial = rgb->SetColor(2, 0, &colour, pic.get());
    // Selection 2 fills green alone.
    EXPECT_EQ(pixel(partial, 1, 3), (Rgb{pixel(pic.get(), 1, 3)[0], 0x0F, pixel(pic.get(), 1, 3)[2]}));
    delete partial;
}

TEST(LimitCut, Cases) {
    // reference decides: if its pixel lies within low and high the edited pixel stays, otherwise
    // the reference pixel is put back.
    struct Case {
        int number, comps, low, high;
        Rgb reference;
        bool keeps_edit;
    };
    // A low above the high means a range that wraps round: 200 to 50 takes in 210 and 40 but not
    // 100. Hue limits are degrees, scaled by 6144 / 360, so 60 becomes 1024 and 350 becomes 5973.
    const Case cases[] = {
        {0, 1, 200, 50, {210, 0, 0}, true},
        {0, 1, 200, 50, {40, 0, 0}, true},
        {0, 1, 200, 50, {100, 0, 0}, false},
        {0, 6, 100, 200, {0, 150, 0}, true},  // only component 1 is tested
        {0, 6, 100, 200, {0, 50, 150}, false},
        {1, 1, 0, 60, {255, 0, 127}, true},   // hue 514
        {1, 1, 0, 60, {90, 90, 90}, false},   // no hue
        {1, 1, 0, 60, {0, 0, 255}, false},    // hue 5120
        {1, 1, 0, 60, {255, 127, 0}, false},  // hue 1534
        {1, 1, 350, 10, {255, 0, 240}, true}, // hue 60, wrapped window 5973 .. 170
        {1, 2, 100, 200, {200, 100, 100}, true},    // saturation 127
        {1, 2, 200, 250, {200, 100, 100}, false},
    };
    for (const Case& c : cases) {
        auto s = sys(c.number);
        Dib edited = filled(3, 2, {1, 2, 3}), reference = filled(3, 2, c.reference);
        s->LimitCut(edited.get(), reference.get(), c.comps, c.low, c.high);
        // (1, 2, 3) matches none of the references, so the pixel tells which picture it came from.
        EXPECT_EQ(pixel(edited.get(), 2, 1), c.keeps_edit ? (Rgb{1, 2, 3}) : c.reference)
            << c.number << " " << c.reference[0] << "," << c.reference[1] << "," << c.reference[2];
    }
    // Exact hues: 512 lies in 0..60 degrees, 1030 does not, a pixel without hue never.
    DirectHue direct;
    // 1024 is exactly 60 degrees and counts as inside: the upper limit is included.
    for (auto [hue, inside] : {std::pair{512, true}, std::pair{1024, true}, std::pair{1030, false},
                               std::pair{static_cast<int>(KEIN_FARBTON), false}}) {
        Dib edited = filled(2, 2, DirectHue::hue(100)), reference = filled(2, 2, DirectHue::hue(hue));
        direct.LimitCut(edited.get(), reference.get(), 1, 0, 60);
        // Inside the range the edited hue 100 stays; outside, the reference's own hue is back, or
        // its lack of one.
        EXPECT_EQ(DirectHue::of(pixel(edited.get(), 1, 1)), inside ? 100 : hue) << hue;
    }
    auto rgb = sys(0);
    Dib edited = filled(3, 2, {1, 2, 3}), reference = filled(5, 1, {100, 0, 0});
    // With no component selected there is no test, and the whole edit stays although the
    // reference's red of 100 is outside the range.
    rgb->LimitCut(edited.get(), reference.get(), 0, 200, 50);
    EXPECT_EQ(pixel(edited.get(), 0, 0), (Rgb{1, 2, 3}));
    rgb->LimitCut(edited.get(), reference.get(), 1, 200, 50);  // sizes differ: common area only
    // The reference has one row. Row 0 is put back, while row 1 has no counterpart and keeps the
    // edit.
    EXPECT_EQ(pixel(edited.get(), 2, 0), (Rgb{100, 0, 0}));
    EXPECT_EQ(pixel(edited.get(), 2, 1), (Rgb{1, 2, 3}));
}

TEST(Digit, CellsAndTheirMeans) {
    Dib pic = make(10, 10, [](int x, int y) { return Rgb{x * 20, y * 20, (x * y) % 256}; });
    auto rgb = sys(0);
    // The cell side is twice the strength, here 4.
    Dib got(rgb->digit(pic.get(), 7, 2));
    ASSERT_NE(got, nullptr);
    auto mean = [&](int x0, int y0, int w, int h) {
        Rgb s{0, 0, 0};
        for (int y = y0; y < y0 + h; ++y)
            for (int x = x0; x < x0 + w; ++x)
                for (int i = 0; i < 3; ++i) s[i] += pixel(pic.get(), x, y)[i];
        // The mean divides by the pixels really in the cell, not by 16: the last cells of a 10 x
        // 10 picture are two wide or two high.
        for (int& v : s) v /= w * h;
        return s;
    };
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) {
            // x / 4 * 4 is the cell's first column, so column 9 belongs to the cell starting at 8,
            // which has only columns 8 and 9.
            const int x0 = x / 4 * 4, y0 = y / 4 * 4;
            EXPECT_EQ(pixel(got.get(), x, y), mean(x0, y0, std::min(4, 10 - x0), std::min(4, 10 - y0)))
                << x << "," << y;
        }
    EXPECT_EQ(rgb->digit(pic.get(), 7, 0), nullptr);
    // Cells far larger than the picture give one cell.
    Dib one(rgb->digit(pic.get(), 7, 1 << 30));
    // Doubling 2^30 does not fit an int. The result must still be one cell with the mean of the
    // whole picture.
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(pixel(one.get(), 9, 9), mean(0, 0, 10, 10));
    // Hues left out of the sum still count in the divisor.
    HueSpy spy;
    Dib mixed = make(2, 1, [](int x, int) { return x ? Rgb{255, 0, 0} : Rgb{50, 50, 50}; });
    Dib d(spy.digit(mixed.get(), 1, 1));
    // Red has the hue 1024 and the grey pixel none. The sum is 1024, but both pixels are counted,
    // so the mean is 512.
    EXPECT_EQ(spy.hues[0], 1024 / 2);
}

TEST(Rausch, DeterministicAndBounded) {
    Dib pic = noise(12, 8, 41);
    auto rgb = sys(0);
    // The change is 4 * (r - a / 2) with r = draw mod a. For a = 1 both terms are 0, and a = 0 has
    // to be caught before the modulo.
    for (int a : {0, 1}) {
        Dib same(rgb->rausch(pic.get(), 7, a));
        EXPECT_TRUE(same_pixels(same.get(), pic.get())) << a;
    }
    Dib first, second;
    {
        // The seed is set for this block alone. Setting 77 again below replays the same draws, so
        // the two pictures must be equal.
        testkit::SeededRandom r(77);
        first.reset(rgb->rausch(pic.get(), 7, 10));
    }
    {
        testkit::SeededRandom r(77);
        second.reset(rgb->rausch(pic.get(), 7, 10));
    }
    EXPECT_TRUE(same_pixels(first.get(), second.get()));
    EXPECT_FALSE(same_pixels(first.get(), pic.get()));
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 12; ++x)
            for (int i = 0; i < 3; ++i) {
                const int d = pixel(first.get(), x, y)[i] - pixel(pic.get(), x, y)[i];
                // With a = 10, r runs from 0 to 9 and the change from 4 * (0 - 5) = -20 to 4 * (9
                // - 5) = 16. Cutting at 0 and 255 can only bring it closer to 0.
                EXPECT_GE(d, -4 * 5);
                EXPECT_LE(d, 4 * (10 - 1 - 5));
            }
    // The draws: r = draw mod a, in the order of the components.
    testkit::SeededRandom r1(5);
    Dib one(rgb->rausch(pic.get(), 2, 10));
    // The same seed again, so that next() gives the very draw the first pixel got.
    testkit::SeededRandom r2(5);
    const int draw = win32::random_service()->next();
    const Rgb p = pixel(pic.get(), 0, 0);
    // The first draw goes to green: the red before it is not selected and uses up none.
    EXPECT_EQ(pixel(one.get(), 0, 0), (Rgb{p[0], std::clamp(p[1] + 4 * (draw % 10) - 20, 0, 255), p[2]}));
}

TEST(ColourTable, RefusedByTheCopyingOperations) {
    // The other arguments below are ones the operations accept, so the null can only come from the
    // colour table.
    Dib table = with_table(4, 4), other = noise(4, 4, 1);
    auto s = sys(0);
    EXPECT_EQ(s->digit(table.get(), 7, 1), nullptr);
    EXPECT_EQ(s->abstufen(table.get(), 7, 1), nullptr);
    EXPECT_EQ(s->rausch(table.get(), 7, 4), nullptr);
    EXPECT_EQ(s->alter(table.get(), 7, 4), nullptr);
    EXPECT_EQ(s->set(table.get(), 7, 4), nullptr);
    EXPECT_EQ(s->mix(table.get(), other.get(), 7, 4), nullptr);
    EXPECT_EQ(s->gamma(7, 4, table.get()), nullptr);
    // Nine ones with the tail 0, 9, 0: a valid mean kernel.
    int kernel[12] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 9, 0};
    EXPECT_EQ(s->filter(3, kernel, table.get(), 7), nullptr);
}

TEST(Copies, MadeWithOneAttempt) {
    Dib pic = noise(4, 4, 2);
    auto s = sys(0);
    // Only the first attempt fails and a second one would succeed. The null therefore shows that
    // the copy is not tried again.
    testkit::AllocFaults faults = testkit::AllocFaults::fail_nth(1, 1);
    EXPECT_EQ(s->alter(pic.get(), 7, 10), nullptr);
}

}  // namespace
