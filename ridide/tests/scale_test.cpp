// Colour-scale strips and system arrays.
#include <gtest/gtest.h>

#include "test_util.h"
#include "testkit/testkit.h"

using namespace ftest;

namespace {

// Component 0 names none of the three components, yet it must still yield a strip of the usual
// size.
TEST(ScaleDib, StripsOfEveryClass) {
    for (int n = 0; n < 6; ++n)
        for (int c : {1, 2, 4, 0}) {
            auto s = sys(n);
            Dib strip(s->ScaleDib(c));
            ASSERT_NE(strip, nullptr);
            EXPECT_EQ(strip->Width(), 360);
            EXPECT_EQ(strip->Height(), 3);
            EXPECT_EQ(strip->BitsPixel(), 24);
        }
}

// The sweep starts just above nothing and ends full: 255 * 1 / 360 truncates to 0 at x = 0, and
// 255 * 360 / 360 is 255 at x = 359.
TEST(ScaleDib, RgbRedSweep) {
    auto rgb = sys(0);
    Dib strip(rgb->ScaleDib(1));
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 360; ++x) EXPECT_EQ(pixel(strip.get(), x, y)[0], 255 * (x + 1) / 360) << x;
    EXPECT_EQ(pixel(strip.get(), 0, 0)[0], 0);
    // Looks at the raw row of the last pixel, where red is byte 2, whereas pixel() returns red
    // first. This pins the byte order as well as the colour.
    const BYTE* p = strip->GetRow(0) + 3 * 359;
    EXPECT_EQ(p[0], 150);
    EXPECT_EQ(p[1], 0);
    EXPECT_EQ(p[2], 255);
    // Component 2 sweeps blue over the colour circle's red and green.
    Dib blue(rgb->ScaleDib(4));
    // Column 179 is the 180th step, so blue is 255 * 180 / 360 = 127.
    EXPECT_EQ(pixel(blue.get(), 179, 1)[2], 255 * 180 / 360);
}

// The object has no picture, so a strip must not depend on one. Component 4 has to give the same
// pixels as LastDib(), and component 1 different ones.
TEST(ScaleDib, ColourDifferenceClassesUseTheLastStrip) {
    IBR_Class ibr(nullptr);
    Dib strip(ibr.ScaleDib(4));
    EXPECT_EQ(pixel(strip.get(), 359, 0), (Rgb{0, 127, 255}));
    EXPECT_EQ(pixel(strip.get(), 0, 0), (Rgb{63, 255, 63}));
    Dib last(ibr.LastDib());
    EXPECT_TRUE(same_pixels(strip.get(), last.get()));
    Dib first(ibr.ScaleDib(1));
    EXPECT_FALSE(same_pixels(first.get(), last.get()));
}

// The faults cover every strip request below, including LastDib(), which must also pass a failed
// allocation on as null.
TEST(ScaleDib, FailedStripGivesNull) {
    testkit::AllocFaults faults = testkit::AllocFaults::fail_nth(1, UINT64_MAX);
    EXPECT_EQ(sys(0)->ScaleDib(1), nullptr);
    IBR_Class ibr(nullptr);
    EXPECT_EQ(ibr.ScaleDib(4), nullptr);
    EXPECT_EQ(ibr.LastDib(), nullptr);
}

TEST(SystemArray, RgbRoundTripAndHueSystemsWithinOne) {
    Dib pic = noise(13, 7, 4);
    // System 3 is left out because its array functions do nothing, as IbrDoesNothing checks. RGB
    // must come back exactly, systems 1 and 2 within one step per byte, and 4 and 5 within 8.
    for (int n : {0, 1, 2, 4, 5}) {
        auto s = sys(n);
        s->dib = pic.get();
        ASSERT_TRUE(s->init_system());
        Dib copy = filled(13, 7, {0, 0, 0});
        s->system_to_dib(copy.get());
        if (n == 0)
            EXPECT_TRUE(same_pixels(copy.get(), pic.get()));
        else
            EXPECT_LE(max_diff(copy.get(), pic.get()), n == 4 || n == 5 ? 8 : 1) << n;
        // Writing back into the object's own picture.
        Dib own(copy_dib(pic.get()));
        // The array still holds the values read from pic. Only the target pointer changes, so the
        // call without an argument has to give the same pixels as the one with a picture.
        s->dib = own.get();
        s->system_to_dib();
        EXPECT_TRUE(same_pixels(own.get(), copy.get())) << n;
    }
}

TEST(SystemArray, Entries) {
    Dib black = filled(2, 1, {0, 0, 0});
    GBG_Class gbg(black.get());
    ASSERT_TRUE(gbg.init_system());
    EXPECT_EQ(gbg.system.entries[0].grey, 0);
    EXPECT_EQ(gbg.system.entries[0].b, 0);
    EXPECT_EQ(gbg.system.entries[0].g, 0);
    Dib out = filled(2, 1, {9, 9, 9});
    gbg.system_to_dib(out.get());
    EXPECT_EQ(pixel(out.get(), 0, 0), (Rgb{0, 0, 0}));

    // Entries follow x: 0 is green, 1 is blue and 2 is red.
    Dib three = make(3, 1, [](int x, int) { return x == 0 ? Rgb{0, 255, 0} : x == 1 ? Rgb{0, 0, 255} : Rgb{255, 0, 0}; });
    YCC_Class ycc(three.get());
    ASSERT_TRUE(ycc.init_system());
    EXPECT_EQ(ycc.system.entries[0].g, 12743);
    EXPECT_EQ(ycc.system.entries[1].r, -32767);
    EXPECT_EQ(ycc.system.entries[2].r, 19661);
    EXPECT_EQ(ycc.system.entries[0].y, 2295);

    HSV_Class hsv(three.get());
    ASSERT_TRUE(hsv.init_system());
    EXPECT_EQ(hsv.system.entries[2].hue, 1024);
    EXPECT_EQ(hsv.system.entries[2].value, 255);
}

// init_system() still reports success here, so callers cannot tell from its result that no array
// exists. Each overload is called once, and the picture must stay as it was.
TEST(SystemArray, IbrDoesNothing) {
    Dib pic = noise(4, 4, 9), before(copy_dib(pic.get()));
    IBR_Class ibr(pic.get());
    EXPECT_TRUE(ibr.init_system());
    ibr.init_system(7);
    ibr.convert_to_system(1, 2, 3);
    ibr.convert_to_system(1, 2, 3, 7);
    ibr.copy_system(3);
    ibr.copy_system(3, 7);
    ibr.system_to_dib();
    ibr.system_to_dib(pic.get());
    EXPECT_TRUE(same_pixels(pic.get(), before.get()));
}

TEST(SystemArray, CursorsAndGuards) {
    // Each pixel differs from its neighbours, which shows which entry a copy came from. Entry 7 is
    // x = 3, y = 1, with red 30 and green 10.
    Dib pic = make(4, 2, [](int x, int y) { return Rgb{x * 10, y * 10, x + y}; });
    RGB_Class rgb(pic.get());
    // Without an array nothing happens.
    rgb.init_system(8);
    rgb.copy_system(3);
    rgb.convert_to_system(1, 2, 3);
    Dib other = filled(4, 2, {7, 7, 7});
    rgb.system_to_dib(other.get());
    EXPECT_EQ(pixel(other.get(), 0, 0), (Rgb{7, 7, 7}));

    ASSERT_TRUE(rgb.init_system());
    EXPECT_EQ(rgb.system.read, 0);
    EXPECT_EQ(rgb.system.write, 0);
    rgb.system.write = 1;
    rgb.copy_system(2);  // entries 0, 1 onto 1, 2
    EXPECT_EQ(rgb.system.read, 2);
    EXPECT_EQ(rgb.system.write, 3);
    // The ranges overlap and the copy runs forward one entry at a time. Entry 1 has already become
    // entry 0 when it is copied on, so entry 2 gets red 0; a copy through a buffer would give 10.
    EXPECT_EQ(rgb.system.entries[2].red, 0);
    // The write cursor stands at 3 of 8 entries, so the count is cut to 5 and the read cursor
    // moves from 2 to 7.
    rgb.copy_system(100);  // only what is left: 5 entries from the write cursor
    EXPECT_EQ(rgb.system.write, 8);
    EXPECT_EQ(rgb.system.read, 7);
    // With the write cursor at the end, a further copy must change nothing.
    rgb.copy_system(1);
    EXPECT_EQ(rgb.system.write, 8);

    // Selected fields only.
    ASSERT_TRUE(rgb.init_system());
    // The array was filled again just above because the earlier copies had overwritten its
    // entries.
    rgb.system.read = 0;
    rgb.system.write = 7;
    // Mask 0x10 selects green: entry 7 takes green 0 from entry 0 and keeps its own red 30.
    rgb.copy_system(1, 0x10);
    EXPECT_EQ(rgb.system.entries[7].green, 0);
    EXPECT_EQ(rgb.system.entries[7].red, 30);

    // Another size: nothing written back.
    Dib wrong = filled(3, 2, {7, 7, 7});
    rgb.system_to_dib(wrong.get());
    EXPECT_EQ(pixel(wrong.get(), 0, 0), (Rgb{7, 7, 7}));
    // The same check for the object's own picture: a refresh and a write back must both leave a
    // picture of another size alone.
    rgb.dib = wrong.get();
    rgb.init_system(8);
    rgb.system_to_dib();
    EXPECT_EQ(pixel(wrong.get(), 0, 0), (Rgb{7, 7, 7}));

    // The partial refresh rewrites only the selected fields.
    rgb.dib = pic.get();
    // Same size as the array but other colours. After the red refresh, pixel (0, 1) has the new
    // red 200, while its green is still the 10 read from the first picture.
    Dib changed = filled(4, 2, {200, 201, 202});
    rgb.dib = changed.get();
    rgb.init_system(8);  // red only
    Dib out = filled(4, 2, {0, 0, 0});
    rgb.system_to_dib(out.get());
    EXPECT_EQ(pixel(out.get(), 0, 1)[0], 200);
    EXPECT_NE(pixel(out.get(), 0, 1)[1], 201);
}

// A failed second init_system() must not leave the first array behind; entries is null afterwards
// and writing back does nothing. The inner block ends the faults before the next picture is
// allocated.
TEST(SystemArray, FailedAllocationLeavesNoArray) {
    Dib pic = noise(4, 4, 9);
    HSV_Class hsv(pic.get());
    ASSERT_TRUE(hsv.init_system());
    {
        testkit::AllocFaults faults = testkit::AllocFaults::fail_nth(1, UINT64_MAX);
        EXPECT_FALSE(hsv.init_system());
    }
    EXPECT_EQ(hsv.system.entries, nullptr);
    Dib out = filled(4, 4, {1, 1, 1});
    hsv.system_to_dib(out.get());
    EXPECT_EQ(pixel(out.get(), 0, 0), (Rgb{1, 1, 1}));
}

}  // namespace
