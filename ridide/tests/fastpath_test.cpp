// The direct paths of the six classes give exactly what the virtual
// operations give (a derived class that overrides nothing takes those).
#include <gtest/gtest.h>

#include "conversions.h"
#include "test_util.h"

using namespace ftest;

namespace {

template <class Base>
class Plain : public Base {
public:
    Plain() : Base(nullptr) {}
};

std::unique_ptr<TFarbSystem> plain(int n) {
    switch (n) {
        case 1: return std::make_unique<Plain<HSV_Class>>();
        case 2: return std::make_unique<Plain<HEG_Class>>();
        case 3: return std::make_unique<Plain<IBR_Class>>();
        case 4: return std::make_unique<Plain<YCC_Class>>();
        case 5: return std::make_unique<Plain<GBG_Class>>();
        default: return std::make_unique<Plain<RGB_Class>>();
    }
}

// Random pixels with grey ones among them (no hue), and a band of red,
// cyan and blue pixels whose hues lie exactly half a turn or less apart.
Dib test_picture(int w, int h, unsigned seed) {
    Dib pic = noise(w, h, seed);
    for (int i = 0; i < h; ++i) put(pic.get(), (i * 5) % w, i, {90, 90, 90});
    const Rgb band[] = {{255, 0, 0}, {0, 255, 255}, {0, 0, 255}, {200, 200, 200}, {0, 255, 255}};
    for (int x = 0; x < w; ++x) put(pic.get(), x, h / 2, band[(x * 7 / 3) % 5]);
    for (int x = 0; x < w; x += 2) put(pic.get(), x, h / 2 + 1, band[x % 3]);
    return pic;
}

TEST(FastPaths, SameAsTheVirtualOperations) {
    Dib pic = test_picture(23, 17, 77);
    const std::vector<std::vector<int>> kernels = {
        {1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 9, 0},
        {-1, -2, -1, 0, 0, 0, 1, 2, 1, 128, 0, 0},
        {0, -1, 0, -1, 5, -1, 0, -1, 0, 3, -2, 7},
        {1 << 28, 3, -7, 1 << 27, -5, 9, 11, -(1 << 29), 2, 1000, 3, -50},
    };
    std::vector<int> k4(16, 2);
    k4.insert(k4.end(), {0, 32, 0});
    std::vector<int> box5(25, 1);
    box5.insert(box5.end(), {-7, 25, 3});
    std::vector<int> negated(9, 1);
    negated.insert(negated.end(), {5, -1, 0});
    for (int n = 0; n < 6; ++n) {
        auto fast = sys(n);
        auto slow = plain(n);
        for (int comps = 0; comps < 8; ++comps) {
            for (const auto& kernel : kernels) {
                Dib a(fast->filter(3, const_cast<int*>(kernel.data()), pic.get(), comps));
                Dib b(slow->filter(3, const_cast<int*>(kernel.data()), pic.get(), comps));
                ASSERT_TRUE(same_pixels(a.get(), b.get())) << n << " " << comps << " " << kernel[0];
            }
            const std::pair<int, std::vector<int>*> sized[] = {{4, &k4}, {5, &box5}, {3, &negated}};
            for (const auto& [k, kernel] : sized) {
                Dib a(fast->filter(k, kernel->data(), pic.get(), comps)), b(slow->filter(k, kernel->data(), pic.get(), comps));
                ASSERT_TRUE(same_pixels(a.get(), b.get())) << n << " " << comps << " k " << k;
            }
            std::vector<int> mask = {1, 0, 1, 1, 1, 1, 0, 1, 1};
            for (int key : {1, 2, 4})
                for (int threshold : {0, 3}) {
                    Dib a(fast->order_filter(threshold, 3, 3, mask.data(), pic.get(), comps, key));
                    Dib b(slow->order_filter(threshold, 3, 3, mask.data(), pic.get(), comps, key));
                    ASSERT_TRUE(same_pixels(a.get(), b.get())) << n << " " << comps << " " << key;
                }
            const std::pair<const char*, std::function<TDib*(TFarbSystem*)>> ops[] = {
                {"gamma", [&](TFarbSystem* s) { return s->gamma(comps, 70, pic.get()); }},
                {"alter", [&](TFarbSystem* s) { return s->alter(pic.get(), comps, 40); }},
                {"set", [&](TFarbSystem* s) { return s->set(pic.get(), comps, 100); }},
                {"abstufen", [&](TFarbSystem* s) { return s->abstufen(pic.get(), comps, 3); }},
                {"SetColor", [&](TFarbSystem* s) {
                     TColor c(200, 17, 90);
                     return s->SetColor(comps, comps % 4, &c, pic.get());
                 }},
                {"gamma-", [&](TFarbSystem* s) { return s->gamma(comps, -60, pic.get()); }},
            };
            for (const auto& [name, op] : ops) {
                Dib a(op(fast.get())), b(op(slow.get()));
                ASSERT_TRUE(same_pixels(a.get(), b.get())) << name << " " << n << " " << comps;
            }
        }
    }
}

// Rows wider than a strip of the direct filter, with a region of one hue
// and a border of grey, in every system and for the kernels of each path.
TEST(FastPaths, WideRowsAsTheVirtualOperations) {
    Dib pic = test_picture(1100, 7, 5);
    for (int x = 300; x < 800; ++x)
        for (int y = 0; y < 7; ++y) put(pic.get(), x, y, {40, 200, 90 + (x & 7)});
    std::vector<int> box = {1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 9, 0};
    std::vector<int> weighted = {1, 2, 1, 2, 4, 2, 1, 2, 1, 10, 16, -3};
    for (int n = 0; n < 6; ++n) {
        auto fast = sys(n);
        auto slow = plain(n);
        for (const auto* kernel : {&box, &weighted})
            for (int comps : {1, 6, 7}) {
                Dib a(fast->filter(3, const_cast<int*>(kernel->data()), pic.get(), comps));
                Dib b(slow->filter(3, const_cast<int*>(kernel->data()), pic.get(), comps));
                ASSERT_TRUE(same_pixels(a.get(), b.get())) << n << " " << comps << " " << (*kernel)[1];
            }
    }
}

// filter_flags with the source as its own target reads the rows it has
// kept in the ring, so the result is the one a separate target gets.
TEST(FastPaths, FilterInPlaceAsTheVirtualOperations) {
    Dib pic = test_picture(30, 12, 9);
    std::vector<int> kernel = {1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 9, 0};
    for (int n = 0; n < 6; ++n) {
        auto fast = sys(n);
        auto slow = plain(n);
        Dib a(copy_dib(pic.get())), b(copy_dib(pic.get()));
        for (auto [s, d] : {std::pair{fast.get(), a.get()}, std::pair{slow.get(), b.get()}}) {
            farb_struct* block = TFarbSystem::create_array(3, d->Width());
            ZEILE* ring = TFarbSystem::create_zeilen_liste(block, 3, d->Width());
            s->filter_flags(ring, 3, kernel.data(), d, d, 7);
            delete[] ring;
            delete[] block;
        }
        ASSERT_TRUE(same_pixels(a.get(), b.get())) << n;
        Dib apart(fast->filter(3, kernel.data(), pic.get(), 7));
        EXPECT_TRUE(same_pixels(a.get(), apart.get())) << n;
    }
}

}  // namespace

namespace {

// The division of the direct paths over divisors and values of every size.
TEST(FastPaths, DivisionIsExact) {
    unsigned s = 5;
    auto next = [&s]() {
        s = s * 1103515245u + 12345u;
        return static_cast<int32_t>((s >> 1) ^ (s << 17));
    };
    std::vector<int32_t> divisors = {1, -1, 2, -2, 3, 7, 9, -9, 16, 255, 1 << 20, INT32_MAX, INT32_MIN, -INT32_MAX};
    for (int i = 0; i < 50; ++i) divisors.push_back(next() >> (i % 31));
    std::vector<int32_t> values = {0, 1, -1, INT32_MAX, INT32_MIN, INT32_MAX - 1, INT32_MIN + 1};
    for (int i = 0; i < 2000; ++i) values.push_back(next() >> (i % 31));
    // Exact multiples of small divisors and their neighbours.
    for (int32_t q : {1, 2, 3, 7, 49, 1000, 123456, 46341, 238609294})
        for (int32_t d : {3, 7, 9, 49, 10, 1000})
            if (int64_t(q) * d <= INT32_MAX)
                for (int32_t e : {-1, 0, 1}) {
                    values.push_back(q * d + e);
                    values.push_back(-(q * d) + e);
                }
    auto rgb = sys(0);
    for (int32_t d : divisors) {
        if (d == 0) continue;
        // One black pixel through a 1 x 1 kernel: (0 + v) / d, then the second
        // offset brings the expected quotient to 128, so that any other lands elsewhere.
        for (int32_t v : values) {
            farb_struct a{{v, 0, 0, 0}};
            rgb->set_farb_system_div(1, &a, d);
            const int32_t back = static_cast<int32_t>(128u - static_cast<uint32_t>(a.k[0]));
            int kernel[4] = {0, v, d, back};
            Dib one = filled(1, 1, {0, 0, 0});
            Dib got(rgb->filter(1, kernel, one.get(), 1));
            ASSERT_EQ(pixel(got.get(), 0, 0)[0], 128) << v << " / " << d;
        }
    }
}

}  // namespace

namespace {

// order_filter against its straight reading: a list per window built with
// insert_system and resolved by order_get_result.
TEST(FastPaths, RankFilterAsTheListReading) {
    Draw next(3);
    for (int n = 0; n < 6; ++n) {
        auto s = sys(n);
        for (int trial = 0; trial < 6; ++trial) {
            const int k = 2 + int(next(3)), w = k + int(next(9)), h = k + int(next(7));
            // Few distinct values, so that ties decide.
            Dib pic = make(w, h, [&](int, int) { return Rgb{int(next(3)) * 60, int(next(4)) * 50, int(next(2)) * 90}; });
            std::vector<int> mask(k * k);
            for (int& m : mask) m = next(4) != 0;
            const int comps = int(next(8)), key = 1 << next(3), rank = int(next(k * k + 1)) - 1;
            const int threshold = int(next(3));
            Dib got(s->order_filter(threshold, rank, k, mask.data(), pic.get(), comps, key));
            ASSERT_NE(got, nullptr);
            // The reference: every window's pixels converted afresh from the source.
            Dib want(copy_dib(pic.get()));
            const int half = k >> 1, ki = key == 1 ? 0 : key == 2 ? 1 : 2;
            const int limit = int((int64_t(s->range(ki)) * threshold) >> 4);
            std::vector<farb_struct> window(k * k);
            for (int y0 = 0; y0 + k <= h; ++y0)
                for (int x0 = 0; x0 + k <= w; ++x0) {
                    farb_knot* list = nullptr;
                    for (int r = 0; r < k; ++r)
                        for (int c = 0; c < k; ++c) {
                            window[r * k + c] = convert(s.get(), pixel(pic.get(), x0 + c, y0 + r));
                            if (mask[r * k + c]) list = TFarbSystem::insert_system(list, &window[r * k + c], comps, key);
                        }
                    if (!list) continue;
                    s->order_get_result(limit, rank, want->GetRow(y0 + half) + 3 * (x0 + half), list, comps, key);
                }
            ASSERT_TRUE(same_pixels(got.get(), want.get())) << n << " " << trial << " k " << k;
        }
    }
}

}  // namespace

namespace {

// The reciprocal division of the HSV conversion over every quotient it forms.
TEST(FastPaths, SmallDivisionIsExact) {
    for (int d = 1; d < 256; ++d)
        for (uint32_t n = 0; n <= 255 * 1024 + 127; ++n)
            if (farben_detail::divide_small(n, d) != n / static_cast<uint32_t>(d)) {
                FAIL() << n << " / " << d;
                return;
            }
}

}  // namespace

namespace {

// The HSV row conversions against the conversion of each pixel: every
// colour forward, and back from components in and out of their ranges, in
// rows of lengths that end anywhere within a group of eight; nothing past a
// row is written.
TEST(FastPaths, HsvRowsAsEachPixel) {
    using namespace farben_detail;
    const int lengths[] = {1, 7, 8, 9, 10, 11, 17, 18, 63, 4099};
    constexpr int kGuard = 16;
    constexpr int32_t kUnwritten = 0x5a5a5a5a;
    std::vector<unsigned char> bytes(3 * (4099 + kGuard));
    std::vector<int32_t> planes(4 * (4099 + kGuard));
    int step = 0;
    for (int first = 0; first < (1 << 24); ++step) {
        const int n = std::min(lengths[step % 10], (1 << 24) - first);
        for (int x = 0; x < n; ++x) {
            const int rgb = first + x;
            bytes[3 * x] = static_cast<unsigned char>(rgb);
            bytes[3 * x + 1] = static_cast<unsigned char>(rgb >> 8);
            bytes[3 * x + 2] = static_cast<unsigned char>(rgb >> 16);
        }
        std::fill(planes.begin(), planes.end(), kUnwritten);
        const std::size_t stride = 4099 + kGuard;
        int32_t *h = planes.data(), *s = h + stride, *v = s + stride, *z = v + stride;
        hsv_row_from_bgr(bytes.data(), n, h, s, v, z);
        for (int x = 0; x < n + kGuard; ++x) {
            farb_struct want{{kUnwritten, kUnwritten, kUnwritten, kUnwritten}};
            if (x < n) {
                want = farb_struct{};
                hsv_to_struct(&want, bytes[3 * x + 2], bytes[3 * x + 1], bytes[3 * x]);
            }
            if (h[x] != want.k[0] || s[x] != want.k[1] || v[x] != want.k[2] || z[x] != want.k[3]) {
                FAIL() << "forward, colour " << std::hex << first + x << std::dec << " at " << x << " of " << n;
                return;
            }
        }
        first += n;
    }

    unsigned seed = 7;
    auto next = [&seed]() {
        seed = seed * 1103515245u + 12345u;
        return seed >> 8;
    };
    const int32_t odd_hues[] = {KEIN_FARBTON, -6145, -6144, -1, 6145, 12288, 12289, INT32_MIN, INT32_MAX};
    const int32_t odd_levels[] = {-5, -1, 256, 400, INT32_MIN, INT32_MAX};
    auto level = [&]() { return next() % 8 ? static_cast<int32_t>(next() % 256) : odd_levels[next() % 6]; };
    for (int row = 0; row < 400; ++row) {
        const int n = lengths[row % 10];
        const std::size_t stride = 4099;
        std::vector<int32_t> h(stride), s(stride), v(stride);
        for (int x = 0; x < n; ++x) {
            const unsigned kind = next() % 16;
            h[x] = kind < 12 ? static_cast<int32_t>(next() % 6145) : kind < 14 ? KEIN_FARBTON : odd_hues[next() % 9];
            // Whole rows in range too, so that the groups of eight are taken.
            s[x] = row % 3 ? static_cast<int32_t>(next() % 256) : level();
            v[x] = row % 3 ? static_cast<int32_t>(next() % 256) : level();
            if (row % 3 && kind >= 12) h[x] = kind < 15 ? KEIN_FARBTON : static_cast<int32_t>(next() % 2) * 6144;
        }
        std::fill(bytes.begin(), bytes.end(), 0xA5);
        hsv_row_to_bgr(bytes.data(), n, h.data(), s.data(), v.data());
        for (int x = 0; x < n + kGuard; ++x) {
            unsigned char want[3] = {0xA5, 0xA5, 0xA5};
            if (x < n) {
                farb_struct t{{h[x], s[x], v[x], 0}};
                hsv_to_bgr(want, &t);
            }
            if (bytes[3 * x] != want[0] || bytes[3 * x + 1] != want[1] || bytes[3 * x + 2] != want[2]) {
                FAIL() << "back, h " << h[x] << " s " << s[x] << " v " << v[x] << " at " << x << " of " << n;
                return;
            }
        }
    }
}

}  // namespace
