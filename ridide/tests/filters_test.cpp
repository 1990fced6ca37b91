// Convolution and rank filters, their accumulators and the row ring.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>

#include "test_util.h"
#include "testkit/testkit.h"

using namespace ftest;

namespace {

// k * k ones and the three values the filter reads behind the weights. With the divisor k * k and
// offsets 0 this is the plain mean.
std::vector<int> ones_kernel(int k, int offset1, int divisor, int offset2) {
    std::vector<int> kernel(k * k, 1);
    kernel.push_back(offset1);
    kernel.push_back(divisor);
    kernel.push_back(offset2);
    return kernel;
}

TEST(Filter, MeanInsideBorderKept) {
    Dib pic = noise(7, 6, 9);
    auto rgb = sys(0);
    // The tail (0, 9, 0) makes each result sum / 9, truncated.
    auto kernel = ones_kernel(3, 0, 9, 0);
    Dib got(rgb->filter(3, kernel.data(), pic.get(), 7));
    ASSERT_NE(got, nullptr);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 7; ++x) {
            // A 3 x 3 window fits around columns 1 to 5 and rows 1 to 4 only. Pixels outside that
            // keep the value of the source.
            if (x == 0 || y == 0 || x == 6 || y == 5) {
                EXPECT_EQ(pixel(got.get(), x, y), pixel(pic.get(), x, y));
                continue;
            }
            Rgb sum{0, 0, 0};
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    for (int i = 0; i < 3; ++i) sum[i] += pixel(pic.get(), x + dx, y + dy)[i];
            // The division comes once, after all nine values are summed: a sum of 1000 gives 111.
            // Dividing each value first would lose up to 8/9 nine times over.
            EXPECT_EQ(pixel(got.get(), x, y), (Rgb{sum[0] / 9, sum[1] / 9, sum[2] / 9})) << x << "," << y;
        }
}

TEST(Filter, DivisorZeroSkipsTheDivisionAndOffsetsApply) {
    Dib pic = filled(3, 3, {10, 20, 30});
    auto rgb = sys(0);
    // Only the centre has a weight, and the divisor is 0: 10 + 5 + 3 = 18 for red, with no
    // division between the two offsets.
    std::vector<int> kernel = {0, 0, 0, 0, 1, 0, 0, 0, 0, 5, 0, 3};
    Dib got(rgb->filter(3, kernel.data(), pic.get(), 7));
    EXPECT_EQ(pixel(got.get(), 1, 1), (Rgb{18, 28, 38}));
    std::vector<int> twice = {0, 0, 0, 0, 4, 0, 0, 0, 0, 10, 2, 1};  // (4c + 10) / 2 + 1
    Dib got2(rgb->filter(3, twice.data(), pic.get(), 2));
    // Selection 2 is bit 1, green alone: (4 * 20 + 10) / 2 + 1 = 46. Red and blue stay at 10 and
    // 30.
    EXPECT_EQ(pixel(got2.get(), 1, 1), (Rgb{10, 46, 30}));
}

TEST(Filter, HueMeanAcrossTheCircleEdge) {
    DirectHue s;
    // Five hues of 6100 (the centre among them) and four of 50.
    const int hues[9] = {6100, 50, 6100, 50, 6100, 50, 6100, 50, 6100};
    Dib pic = make(3, 3, [&](int x, int y) { return DirectHue::hue(hues[y * 3 + x]); });
    auto kernel = ones_kernel(3, 0, 9, 0);
    Dib got(s.filter(3, kernel.data(), pic.get(), 1));
    // The mean is taken of distances from the centre's hue. From 6100 to 50 the short way is 50 +
    // 6144 - 6100 = 94, and 6100 + 4 * 94 / 9 = 6100 + 41 = 6141. A mean of the plain numbers
    // would give 3411.
    EXPECT_EQ(DirectHue::of(pixel(got.get(), 1, 1)), 6141);
    // No hue anywhere keeps no hue.
    Dib grey = filled(3, 3, DirectHue::hue(KEIN_FARBTON));
    Dib got2(s.filter(3, kernel.data(), grey.get(), 1));
    EXPECT_EQ(DirectHue::of(pixel(got2.get(), 1, 1)), KEIN_FARBTON);
    // A hue-less centre takes its reference from the first hue of the window.
    const int around[9] = {1000, 1200, 1400, 1000, KEIN_FARBTON, 1000, 1000, 1000, 1000};
    Dib pic3 = make(3, 3, [&](int x, int y) { return DirectHue::hue(around[y * 3 + x]); });
    Dib got3(s.filter(3, kernel.data(), pic3.get(), 1));
    // With 1000 as the reference the distances sum to 200 + 400. The divisor remains 9 although
    // only eight pixels have a hue, so the result is 1000 + 66.
    EXPECT_EQ(DirectHue::of(pixel(got3.get(), 1, 1)), 1000 + (200 + 400) / 9);
}

TEST(Filter, AddOffsetPerClassAndSelection) {
    // delta is what an offset of 10 must add to each of the four values, in the scale of that
    // system's own components.
    struct Case {
        int number, comps;
        int delta[4];
    };
    // The same 10 becomes 480, 30 or 160 in the first component of systems 5, 3 and 4, whose other
    // components get nothing. Systems 1 and 2 leave component 0, the hue, alone: an offset there
    // would turn the colour.
    const Case cases[] = {
        {5, 7, {480, 0, 0, 0}}, {5, 6, {0, 0, 0, 0}},   {3, 7, {30, 0, 0, 0}},   {4, 7, {160, 0, 0, 0}},
        {1, 7, {0, 10, 10, 0}}, {1, 1, {0, 0, 0, 0}},   {2, 7, {0, 642, 480, 0}}, {2, 2, {0, 642, 0, 0}},
        {0, 2, {0, 10, 0, 0}},  {0, 7, {10, 10, 10, 0}}, {3, 6, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        auto s = sys(c.number);
        const int start[4] = {100, 200, 300, 400};
        farb_struct acc{{start[0], start[1], start[2], start[3]}};
        s->set_farb_system_add(c.comps, &acc, 10);
        // All four values are compared, so an addition to an unselected component, or to the
        // fourth value, shows as well.
        for (int k = 0; k < 4; ++k) EXPECT_EQ(acc.k[k], start[k] + c.delta[k]) << c.number << " " << c.comps;
    }
}

TEST(Filter, AccumulatorsActOnlyOnSelectedComponents) {
    auto rgb = sys(0), hsv = sys(1);
    farb_struct pix{{7, 8, 9, 10}};
    farb_struct acc{{1, 1, 1, 1}};
    // Selection 5 is components 0 and 2: 1 + 2 * 7 = 15 and 1 + 2 * 9 = 19. With the last argument
    // true, the values not selected are not summed but taken from the pixel, here 8 and 10.
    rgb->set_farb_system_mul(5, &acc, &pix, 2, true);
    EXPECT_EQ(parts(acc), (std::array<int, 4>{15, 8, 19, 10}));
    farb_struct hacc{{1, 1, 1, 1}};
    // In HSV only component 1 is summed, 1 + 2 * 8 = 17; hue and value come from the pixel. The
    // fourth value stays at 1, unlike in the RGB call above.
    hsv->set_farb_system_mul(2, &hacc, &pix, 2, true);
    EXPECT_EQ(parts(hacc), (std::array<int, 4>{7, 17, 9, 1}));
    // 17 / 4 = 4, and the unselected 9 is not divided.
    hsv->set_farb_system_div(2, &hacc, 4);
    EXPECT_EQ(hacc.k[1], 4);
    EXPECT_EQ(hacc.k[2], 9);
    // INT_MIN / -1 does not fit an int and is undefined in C++. The expected result is the value
    // unchanged.
    farb_struct d{{INT_MIN, 9, 9, 0}};
    rgb->set_farb_system_div(1, &d, -1);
    EXPECT_EQ(d.k[0], INT_MIN);
    EXPECT_EQ(d.k[1], 9);
}

TEST(Filter, HsvSaturationUnselectedStaysTheCentres) {
    StructSpy<HSV_Class> spy;
    HSV_Class plain(nullptr);
    Dib pic = noise(6, 5, 17);
    auto kernel = ones_kernel(3, 0, 9, 0);
    // Selection 4 filters component 2 alone, so hue and saturation have to arrive at the back
    // conversion as the centre's own.
    Dib got(spy.filter(3, kernel.data(), pic.get(), 4));
    // A 3 x 3 window has 4 x 3 places in a 6 x 5 picture, with one conversion back for each.
    ASSERT_EQ(spy.seen.size(), 4u * 3u);
    // i follows the order of the recorded conversions, row by row from y = 1 and from left to
    // right. The loops must keep this order for the two to match.
    std::size_t i = 0;
    for (int y = 1; y < 4; ++y)
        for (int x = 1; x < 5; ++x, ++i) {
            farb_struct centre = convert(&plain, pixel(pic.get(), x, y));
            EXPECT_EQ(spy.seen[i].k[1], centre.k[1]);
            EXPECT_EQ(spy.seen[i].k[0], centre.k[0]);
        }
}

TEST(Filter, EvenKernelsPlaceTheOutputAtHalfTheWindow) {
    for (int k : {2, 4}) {
        const int h = k >> 1;
        Dib pic = noise(9, 8, 100 + k);
        // Weights and tail are all 0, so there is no division and no offset. With the single
        // weight set next, each output is a copy of one window element and shows where the window
        // lay.
        std::vector<int> kernel(k * k + 3, 0);
        kernel[0] = 1;  // the oldest row's left element
        auto rgb = sys(0);
        Dib got(rgb->filter(k, kernel.data(), pic.get(), 7));
        ASSERT_NE(got, nullptr);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 9; ++x) {
                // The window for the output at (x, y) begins at (x - h, y - h) and must end inside
                // the 9 x 8 picture. For k = 4 that allows x from 2 to 7 and y from 2 to 6; for k
                // = 2, x from 1 to 8 and y from 1 to 7.
                const bool written = x >= h && x - h <= 9 - k && y >= h && y - h <= 8 - k;
                EXPECT_EQ(pixel(got.get(), x, y), written ? pixel(pic.get(), x - h, y - h) : pixel(pic.get(), x, y))
                    << k << ": " << x << "," << y;
            }
    }
}

TEST(Filter, WindowLargerThanThePictureGivesAnUnchangedCopy) {
    auto rgb = sys(0);
    auto kernel = ones_kernel(5, 0, 25, 0);
    // One side shorter than the window is enough, in either direction.
    for (auto [w, h] : {std::pair{4, 9}, std::pair{9, 4}}) {
        Dib pic = noise(w, h, 3);
        Dib got(rgb->filter(5, kernel.data(), pic.get(), 7));
        ASSERT_NE(got, nullptr);
        // A new picture is needed even with nothing to filter: both are owned by a Dib, and
        // returning the input would free it twice.
        EXPECT_NE(got.get(), pic.get());
        EXPECT_TRUE(same_pixels(got.get(), pic.get()));
        // The ones of the kernel serve as the 5 x 5 mask; the tail behind them is not part of it.
        Dib ranked(rgb->order_filter(0, 4, 5, kernel.data(), pic.get(), 7, 1));
        EXPECT_TRUE(same_pixels(ranked.get(), pic.get()));
    }
    Dib pic = noise(4, 4, 3);
    Dib zero(rgb->filter(0, kernel.data(), pic.get(), 7));
    EXPECT_TRUE(same_pixels(zero.get(), pic.get()));
    Dib negative(rgb->filter(-3, kernel.data(), pic.get(), 7));
    EXPECT_TRUE(same_pixels(negative.get(), pic.get()));
}

TEST(Filter, ExtremeWeightsRunClean) {
    Dib pic = noise(6, 6, 8);
    for (int n = 0; n < 6; ++n) {
        auto s = sys(n);
        // Nine weights of 2^28 on bytes up to 255 can sum to about 6e11, far outside an int. The
        // tail adds INT_MAX, divides by -1 and adds INT_MIN. What comes out is left open; only a
        // result is demanded.
        std::vector<int> big(9, 1 << 28);
        big.insert(big.end(), {INT_MAX, -1, INT_MIN});
        Dib a(s->filter(3, big.data(), pic.get(), 7));
        EXPECT_NE(a, nullptr);
        std::vector<int> one = {INT_MIN, 0, -1, 0};
        Dib b(s->filter(1, one.data(), pic.get(), 7));
        ASSERT_NE(b, nullptr);
        // Black fits arithmetic wrapped to 32 bits: c * INT_MIN is 0 for an even c and INT_MIN for
        // an odd one, INT_MIN stays itself under the divisor -1, and a negative value is cut to 0.
        if (n == 0) {
            for (int y = 0; y < 6; ++y)
                for (int x = 0; x < 6; ++x) EXPECT_EQ(pixel(b.get(), x, y), (Rgb{0, 0, 0}));
        }
    }
}

TEST(Filter, FailuresGiveNull) {
    Dib pic = noise(6, 6, 8);
    auto rgb = sys(0);
    auto kernel = ones_kernel(3, 0, 9, 0);
    std::uint64_t per_copy;
    {
        // An empty plan, under which nothing is made to fail. It serves to count the allocation
        // attempts of one picture copy, so that the test does not depend on their number.
        testkit::AllocFaults none{win32::AllocFaultPlan{}};
        Dib c(copy_dib(pic.get()));
        per_copy = win32::alloc_attempts();
    }
    // The RGB filter needs only its result; the other systems a row ring too.
    for (int system : {0, 1}) {
        SCOPED_TRACE(system);
        auto s = sys(system);
        // For RGB the first attempt fails and with it the result picture. For HSV the copy
        // succeeds and the next allocation fails, which must give null as well. The system is made
        // before the faults begin, so that its own allocation is not hit.
        testkit::AllocFaults faults = testkit::AllocFaults::fail_nth(system == 0 ? 1 : per_copy + 1, UINT64_MAX);
        EXPECT_EQ(s->filter(3, kernel.data(), pic.get(), 7), nullptr);
    }
    // The order filter goes past its copy also for RGB, so the failure is placed one attempt
    // behind it.
    testkit::AllocFaults faults = testkit::AllocFaults::fail_nth(per_copy + 1, UINT64_MAX);
    EXPECT_EQ(rgb->order_filter(0, 4, 3, kernel.data(), pic.get(), 7, 1), nullptr);
}

// The key value (component key_k) of every pixel of a 3 x 3 window.
Rgb rank_of(const TDib* pic, int x, int y, int rank, int key) {
    std::vector<Rgb> v;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) v.push_back(pixel(pic, x + dx, y + dy));
    // key is a component index from 0 here, while the filter's key counts from 1. The callers pass
    // 0 for the filter's key 1.
    std::stable_sort(v.begin(), v.end(), [key](const Rgb& a, const Rgb& b) { return a[key] < b[key]; });
    return v[rank];
}

TEST(OrderFilter, MinimumMedianMaximum) {
    // Distinct reds, so the rank decides alone.
    int next = 0;
    Dib pic = make(5, 5, [&](int, int) {
        // 37 is odd and so has no common factor with 256: the 25 products stay distinct after the
        // reduction. The seventh step, 259, becomes 3, for example.
        const int r = (next * 37) % 256;
        ++next;
        return Rgb{r, 255 - r, (r * 3) % 256};
    });
    std::vector<int> mask(9, 1);
    auto rgb = sys(0);
    for (int rank : {0, 4, 8}) {
        Dib got(rgb->order_filter(0, rank, 3, mask.data(), pic.get(), 7, 1));
        ASSERT_NE(got, nullptr);
        for (int y = 1; y < 4; ++y)
            for (int x = 1; x < 4; ++x) EXPECT_EQ(pixel(got.get(), x, y), rank_of(pic.get(), x, y, rank, 0)) << rank;
        // The corner has no full window and keeps its pixel.
        EXPECT_EQ(pixel(got.get(), 0, 0), pixel(pic.get(), 0, 0));
    }
    // Neighbouring reds differ by 37 or more, and still a threshold of 16 lets nothing be
    // replaced. It is thus not a plain difference of red values.
    Dib never(rgb->order_filter(16, 0, 3, mask.data(), pic.get(), 7, 1));
    EXPECT_TRUE(same_pixels(never.get(), pic.get()));
    // Only the selected component is taken over.
    Dib red_only(rgb->order_filter(0, 8, 3, mask.data(), pic.get(), 1, 1));
    const Rgb orig = pixel(pic.get(), 2, 2);
    // Rank 8 is the maximum of the nine. Its red is written, while green and blue stay the
    // centre's, so the result may be a colour found nowhere in the window.
    EXPECT_EQ(pixel(red_only.get(), 2, 2), (Rgb{rank_of(pic.get(), 2, 2, 8, 0)[0], orig[1], orig[2]}));
}

TEST(OrderFilter, SelectionSevenCarriesTheFourthValue) {
    Dib pic = make(3, 3, [](int x, int y) { return x == 0 && y == 0 ? Rgb{20, 10, 5} : Rgb{200, 100, 250}; });
    auto ibr = sys(3);
    std::vector<int> mask(9, 1);
    // Rank 0 by the first component picks the one dark corner. Its exact colour has to come back,
    // for which the fourth value must travel with the three selected ones.
    Dib got(ibr->order_filter(0, 0, 3, mask.data(), pic.get(), 7, 1));
    EXPECT_EQ(pixel(got.get(), 1, 1), (Rgb{20, 10, 5}));
}

TEST(OrderFilter, TiesKeepTheInsertionRule) {
    // The first value is the key. The second only tells the three entries of key 5 apart.
    farb_struct p[6] = {{{5, 0, 0, 0}}, {{5, 1, 0, 0}}, {{5, 2, 0, 0}}, {{3, 0, 0, 0}}, {{7, 0, 0, 0}}, {{6, 0, 0, 0}}};
    auto order = [](farb_knot* list) {
        std::vector<farb_struct*> v;
        for (farb_knot* n = list; n; n = n->next) v.push_back(n->pixel);
        return v;
    };
    // insert_system allocates one knot for each pixel and leaves them to the caller. The pixels
    // belong to the array p, so only the knots are deleted; next is read before its knot goes.
    auto free_list = [](farb_knot* list) {
        while (list) {
            farb_knot* n = list->next;
            delete list;
            list = n;
        }
    };
    farb_knot* a = nullptr;
    for (int i : {0, 1, 2}) a = TFarbSystem::insert_system(a, &p[i], 7, 1);
    // An equal key goes directly behind the first knot of that key, not behind the last. After 0
    // and 1, number 2 lands between them: 0, 2, 1.
    EXPECT_EQ(order(a), (std::vector<farb_struct*>{&p[0], &p[2], &p[1]}));
    free_list(a);

    farb_knot* b = nullptr;
    for (int i : {3, 0, 4}) b = TFarbSystem::insert_system(b, &p[i], 7, 1);
    b = TFarbSystem::insert_system(b, &p[1], 7, 1);
    // The same rule inside a list: the second 5 comes behind the first 5 and before the 7.
    EXPECT_EQ(order(b), (std::vector<farb_struct*>{&p[3], &p[0], &p[1], &p[4]}));
    b = TFarbSystem::insert_system(b, &p[5], 7, 1);
    EXPECT_EQ(order(b), (std::vector<farb_struct*>{&p[3], &p[0], &p[1], &p[5], &p[4]}));
    // Back links agree with the forward order.
    farb_knot* last = b;
    while (last->next) last = last->next;
    // The 6 was put in before the 7, so the 7's back link must have been moved from the second 5
    // to the new knot.
    EXPECT_EQ(last->prev->pixel, &p[5]);
    {
        testkit::AllocFaults faults = testkit::AllocFaults::fail_nth(1, UINT64_MAX);
        // When no knot can be allocated the old head comes back and the list stays usable; the
        // pixel is simply not in it.
        EXPECT_EQ(TFarbSystem::insert_system(b, &p[2], 7, 1), b);
    }
    free_list(b);

    // The same through the filter: equal reds, different greens. The list is
    // 0, 8, 7, ..., 1 by window position, so rank 1 is the newest row's right
    // element and rank 8 the oldest row's second.
    Dib pic = make(3, 3, [](int x, int y) { return Rgb{50, 10 * (y * 3 + x) + 5, 0}; });
    auto rgb = sys(0);
    std::vector<int> mask(9, 1);
    const int expected_pos[9] = {0, 8, 7, 6, 5, 4, 3, 2, 1};
    for (int rank = 0; rank < 9; ++rank) {
        Dib got(rgb->order_filter(0, rank, 3, mask.data(), pic.get(), 7, 1));
        // The green value encodes the window position as 10 * position + 5. Rank 0 gives 5, rank 1
        // gives 85 from position 8, and rank 8 gives 15 from position 1.
        EXPECT_EQ(pixel(got.get(), 1, 1)[1], 10 * expected_pos[rank] + 5) << rank;
    }
}

TEST(OrderFilter, ExportedResultFreesTheList) {
    farb_struct a{{10, 0, 0, 0}}, b{{200, 0, 0, 0}};
    farb_knot* list = TFarbSystem::insert_system(nullptr, &a, 7, 1);
    list = TFarbSystem::insert_system(list, &b, 7, 1);
    auto rgb = sys(0);
    // Bytes lie in the order blue, green, red, so the red is px[2].
    unsigned char px[3] = {0, 0, 100};  // red 100
    // Rank 5 is beyond a list of two; the last knot, red 200, is taken. The call also frees the
    // list, so it must not be used or freed here afterwards.
    rgb->order_get_result(0, 5, px, list, 1, 1);
    EXPECT_EQ(px[2], 200);
}

TEST(Ring, MadeAndChecked) {
    farb_struct* block = TFarbSystem::create_array(3, 4);
    ASSERT_NE(block, nullptr);
    ZEILE* ring = TFarbSystem::create_zeilen_liste(block, 3, 4);
    ASSERT_NE(ring, nullptr);
    // One block holds all the rows one after another: three rows of four pixels, with row 1
    // starting at element 4. The last ring entry leads back to the first.
    EXPECT_EQ(ring[1].zeile, block + 4);
    EXPECT_EQ(ring[2].next, &ring[0]);
    EXPECT_EQ(TFarbSystem::check_zeilen(ring, 3), ring);
    EXPECT_EQ(TFarbSystem::check_zeilen(ring, 4), nullptr);  // the ring is shorter
    // Each defect is put in alone, and the row pointer is restored before the link is cut, so that
    // every null has exactly one cause.
    ring[1].zeile = nullptr;
    EXPECT_EQ(TFarbSystem::check_zeilen(ring, 3), nullptr);
    ring[1].zeile = block + 4;
    ring[1].next = nullptr;
    EXPECT_EQ(TFarbSystem::check_zeilen(ring, 3), nullptr);
    // Ring and pixel block are two allocations; freeing the ring does not free the rows it points
    // to.
    delete[] ring;
    delete[] block;
    farb_struct s{{1, 2, 3, 4}};
    TFarbSystem::init_struct(&s);
    // The or of the three is 0 only if each of them is 0. The fourth value is left as it was.
    EXPECT_EQ(s.k[0] | s.k[1] | s.k[2], 0);
    EXPECT_EQ(s.k[3], 4);
    testkit::AllocFaults faults = testkit::AllocFaults::fail_nth(1, 10);
    EXPECT_EQ(TFarbSystem::create_array(3, 4), nullptr);
}

}  // namespace
