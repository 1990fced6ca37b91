// The colour systems: bounds, conversions and their round trips.
#include <gtest/gtest.h>

#include <typeinfo>

#include "test_util.h"

using namespace ftest;

namespace {

// What a full pass over one system must yield. The example is the first colour that fails to
// return exactly, together with what it returns as; both stay zero for systems without loss.
struct RoundTrip {
    int number;
    long off;   // colours that do not come back exactly
    int worst;  // largest byte difference
    Rgb example, example_back;
};

class AllColours : public ::testing::TestWithParam<RoundTrip> {};

// Every later operation relies on these round trips.
TEST_P(AllColours, ConvertAndBack) {
    const RoundTrip& t = GetParam();
    auto s = sys(t.number);
    long off = 0;
    int worst = 0;
    Rgb first_off{-1, -1, -1}, first_back{};
    // Runs through all 16777216 colours with red in the top byte and blue changing fastest. The
    // first colour off is therefore the lowest in that order, which makes the example repeatable.
    for (int c = 0; c < (1 << 24); ++c) {
        const Rgb in{c >> 16, (c >> 8) & 255, c & 255};
        const Rgb out = back(s.get(), convert(s.get(), in));
        // The distance is the largest difference in one channel, not a sum, so a colour off by one
        // in all three channels still counts as 1.
        int d = 0;
        for (int i = 0; i < 3; ++i) d = std::max(d, std::abs(out[i] - in[i]));
        if (d) {
            if (off == 0) first_off = in, first_back = out;
            ++off;
        }
        worst = std::max(worst, d);
    }
    // The count is compared exactly, not as a limit. A change in rounding that makes more colours
    // exact fails here too, and the table must then be updated.
    EXPECT_EQ(off, t.off);
    EXPECT_EQ(worst, t.worst);
    if (t.off) {
        EXPECT_EQ(back(s.get(), convert(s.get(), t.example)), t.example_back);
        EXPECT_EQ(first_off, t.example);
        EXPECT_EQ(first_back, t.example_back);
    }
}

INSTANTIATE_TEST_SUITE_P(Systems, AllColours,
                         ::testing::Values(RoundTrip{0, 0, 0, {}, {}},
                                           RoundTrip{1, 5147334, 1, {1, 1, 192}, {2, 2, 192}},
                                           RoundTrip{2, 18, 1, {99, 99, 101}, {99, 99, 100}},
                                           RoundTrip{3, 0, 0, {}, {}}, RoundTrip{4, 0, 0, {}, {}},
                                           RoundTrip{5, 0, 0, {}, {}}));

TEST(Systems, BoundsAndFactory) {
    struct Row {
        int number;
        // A reference, because type_info objects cannot be copied.
        const std::type_info& type;
        int upper[3], lower[3];
    };
    // The last two rows show that numbers outside 0 to 5 fall back to RGB. Lower bounds are not
    // always the negated upper ones: system 5 runs from -11220 to 7140 in component 1.
    const Row rows[] = {
        {0, typeid(RGB_Class), {255, 255, 255}, {0, 0, 0}},
        {1, typeid(HSV_Class), {6144, 255, 255}, {0, 0, 0}},
        {2, typeid(HEG_Class), {6144, 16384, 12240}, {0, 0, 0}},
        {3, typeid(IBR_Class), {765, 510, 510}, {0, -510, -510}},
        {4, typeid(YCC_Class), {4080, 1785, 2805}, {0, -1785, -2805}},
        {5, typeid(GBG_Class), {12240, 7140, 3570}, {0, -11220, -7650}},
        {6, typeid(RGB_Class), {255, 255, 255}, {0, 0, 0}},
        {-1, typeid(RGB_Class), {255, 255, 255}, {0, 0, 0}},
    };
    for (const Row& r : rows) {
        auto s = sys(r.number);
        // Dereferencing gives the dynamic type, so this checks which class the factory really
        // built.
        EXPECT_EQ(typeid(*s), r.type) << r.number;
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(s->upper[k], r.upper[k]) << r.number << " " << k;
            EXPECT_EQ(s->lower[k], r.lower[k]) << r.number << " " << k;
        }
        EXPECT_EQ(s->dib, nullptr);
    }
}

TEST(Systems, GoldenConversions) {
    struct Golden {
        int number;
        Rgb in;
        int k[3];
        int fourth;  // -1: not checked
    };
    // Hand-checkable rows: for system 1, {200, 100, 50} has hue 1024 + 1024 * 50 / 150 = 1365,
    // saturation 255 * 150 / 200 = 191 and value 200, all truncated. For system 3 the sum is 350
    // and the differences are 2 * 200 - 150 = 250 and 2 * 50 - 300 = -200.
    const Golden cases[] = {
        {1, {200, 100, 50}, {1365, 191, 200}, -1},
        {2, {200, 100, 50}, {1365, 10922, 7200}, -1},
        {3, {200, 100, 50}, {350, 250, -200}, 350},
        {4, {200, 100, 50}, {2000, -400, 1200}, 2000},
        {5, {200, 100, 50}, {7200, -4800, -2400}, 7200},
        {2, {255, 0, 0}, {1024, 16384, 6630}, -1},
        {1, {255, 0, 0}, {1024, 255, 255}, -1},
        {4, {0, 255, 0}, {2295, 1785, -2295}, 2295},
        {5, {0, 0, 255}, {5100, 7140, -5100}, 5100},
        {5, {255, 255, 255}, {12240, 0, 0}, 12240},
        {3, {0, 0, 0}, {0, 0, 0}, 0},
        {3, {255, 255, 255}, {765, 0, 0}, 765},
        {4, {255, 255, 255}, {4080, 0, 0}, 4080},
        {1, {90, 90, 90}, {KEIN_FARBTON, 0, 90}, -1},
        {2, {90, 90, 90}, {KEIN_FARBTON, 0, 2 * 16 * 90 + 16 * 90}, -1},
    };
    for (const Golden& g : cases) {
        auto s = sys(g.number);
        farb_struct f = convert(s.get(), g.in);
        EXPECT_EQ(f.k[0], g.k[0]) << g.number;
        EXPECT_EQ(f.k[1], g.k[1]) << g.number;
        EXPECT_EQ(f.k[2], g.k[2]) << g.number;
        // Systems 3 to 5 keep a copy of component 0 in the fourth value, which the way back uses
        // as the reference for scaling.
        if (g.fourth >= 0) {
            EXPECT_EQ(f.k[3], g.fourth) << g.number;
        }
    }
    auto heg = sys(2);
    // Magenta sits at hue 0 and red at 1024, so the hue circle does not start at red.
    EXPECT_EQ(convert(heg.get(), {255, 0, 255}).k[0], 0);
    auto gbg = sys(5);
    EXPECT_EQ(back(gbg.get(), convert(gbg.get(), {255, 0, 0})), (Rgb{255, 0, 0}));
    EXPECT_EQ(back(gbg.get(), convert(gbg.get(), {255, 255, 0})), (Rgb{255, 255, 0}));
}

TEST(Systems, BackConversions) {
    auto ibr = sys(3), ycc = sys(4), hsv = sys(1), heg = sys(2);
    // Component 0 is half the fourth value, so the differences shrink to 75 and -45. Red is (300 +
    // 75) / 3 = 125, blue (300 - 45) / 3 = 85, and green the rest, 90.
    EXPECT_EQ(back(ibr.get(), farb_struct{{300, 150, -90, 600}}), (Rgb{125, 90, 85}));
    EXPECT_EQ(back(ycc.get(), farb_struct{{1000, -400, 1200, 2000}}), (Rgb{100, 50, 25}));
    // Red is clamped to 255 and blue is 600 / 3 = 200. Green is what remains of the sum after the
    // clamp, 600 - 255 - 200 = 145.
    EXPECT_EQ(back(ibr.get(), farb_struct{{600, 2000000000, 0, 700}}), (Rgb{255, 145, 200}));
    // Colour differences far out of range, and extreme fourth values, stay defined.
    back(ycc.get(), farb_struct{{4000, INT32_MIN, INT32_MAX, INT32_MAX}});
    back(ibr.get(), farb_struct{{700, INT32_MAX, INT32_MIN, INT32_MAX}});
    back(sys(5).get(), farb_struct{{12000, INT32_MAX, INT32_MIN, INT32_MAX}});
    back(hsv.get(), farb_struct{{INT32_MAX, INT32_MIN, INT32_MAX, 0}});
    back(heg.get(), farb_struct{{INT32_MIN + 1, INT32_MAX, INT32_MAX, 0}});

    // A full turn of the hue is 6144, so 7168 is the same hue as 1024. The next two checks go a
    // thousand turns up and down, which also covers negative hues.
    farb_struct a{{1024, 200, 180, 0}}, b{{7168, 200, 180, 0}};
    EXPECT_EQ(back(hsv.get(), a), back(hsv.get(), b));
    EXPECT_EQ(back(hsv.get(), farb_struct{{1024 + 6144 * 1000, 200, 180, 0}}), back(hsv.get(), a));
    EXPECT_EQ(back(hsv.get(), farb_struct{{1024 - 6144 * 1000, 200, 180, 0}}), back(hsv.get(), a));

    // StructToRGB writes into the struct it is given: saturation 20000 and intensity 13000 come
    // back cut to the upper bounds. Callers must not expect their values to survive the call.
    farb_struct h{{3000, 20000, 13000, 0}};
    unsigned char p[3];
    heg->StructToRGB(p, &h);
    EXPECT_EQ(h.k[1], 16384);
    EXPECT_EQ(h.k[2], 12240);
    // The hue is reduced in the struct as well, from 21432 by three turns to 3000.
    farb_struct wrapped{{3000 + 6144 * 3, 9000, 7000, 0}};
    heg->StructToRGB(p, &wrapped);
    EXPECT_EQ(wrapped.k[0], 3000);

    // Grey has no hue, so the conversion stores KEIN_FARBTON, and the way back must accept that
    // marker and still return the exact grey.
    for (int v : {0, 1, 77, 254, 255}) {
        EXPECT_EQ(convert(hsv.get(), {v, v, v}).k[0], KEIN_FARBTON);
        EXPECT_EQ(convert(heg.get(), {v, v, v}).k[0], KEIN_FARBTON);
        EXPECT_EQ(back(hsv.get(), convert(hsv.get(), {v, v, v})), (Rgb{v, v, v}));
        EXPECT_EQ(back(heg.get(), convert(heg.get(), {v, v, v})), (Rgb{v, v, v}));
    }
}

// A lowered component 0 scales the colour differences by component 0 / fourth.
TEST(Systems, LoweredComponentZeroScalesTheDifferences) {
    // Only these three systems have a fourth value. For system 3, {175, 250, -200, 350} must give
    // the same colour as {175, 125, -100, 175}, where component 0 equals the fourth value and
    // nothing is scaled.
    for (int number : {3, 4, 5}) {
        auto s = sys(number);
        farb_struct f = convert(s.get(), {200, 100, 50});
        farb_struct half = f;
        // The chosen colour gives even values in all three systems, so the halves are exact and
        // rounding cannot blur the comparison.
        half.k[0] = f.k[0] / 2;
        farb_struct expected = half;
        expected.k[1] = f.k[1] / 2;
        expected.k[2] = f.k[2] / 2;
        expected.k[3] = half.k[0];
        EXPECT_EQ(back(s.get(), half), back(s.get(), expected)) << number;
    }
}

}  // namespace
