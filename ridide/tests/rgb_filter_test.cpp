// The RGB filter from one picture into another against a plain per-pixel
// convolution: wrapping 32-bit sums, the offsets, a truncating division
// (none for 0, a wrapping negation for -1), clamping to a byte, unselected
// bytes kept from the window's centre pixel and the border as copied.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>

#include "farben_internal.h"
#include "test_util.h"

using namespace ftest;

namespace {

// The expected picture, built the slow way. kernel holds k * k weights row by row, then the offset
// added before the division, the divisor and the offset added after it. Reads go to source and
// writes to a copy, so a pixel already written never feeds a later window, and the margin no
// window centre reaches keeps its source bytes.
Dib convolved(TDib* source, int k, const std::vector<int>& kernel, int components) {
    Dib out(copy_dib(source));
    // For odd k both h and centre are the middle, for example 2 and 2 for k = 5. For even k they
    // differ: k = 4 gives h = 2 and centre = 1, so the result lands one pixel right of and below
    // the pixel that supplies the unselected bytes.
    const int w = source->Width(), height = source->Height(), kk = k * k, h = k >> 1, centre = k - 1 - h;
    const uint32_t before = static_cast<uint32_t>(kernel[kk]), after = static_cast<uint32_t>(kernel[kk + 2]);
    const int32_t divisor = kernel[kk + 1];
    // A picture narrower or lower than the window runs no iteration, and the plain copy is the
    // expected result.
    for (int y = 0; y + k <= height; ++y)
        for (int x = 0; x + k <= w; ++x)
            for (int b = 0; b < 3; ++b) {
                // Unsigned on purpose: overflow wraps modulo 2^32, where a signed sum would be
                // undefined for the large weights.
                uint32_t sum = 0;
                for (int r = 0; r < k; ++r)
                    for (int c = 0; c < k; ++c)
                        sum += static_cast<uint32_t>(kernel[r * k + c]) * source->GetRow(y + r)[3 * (x + c) + b];
                const int32_t q = static_cast<int32_t>(sum + before);
                int32_t t = q;
                // INT_MIN has no positive counterpart in 32 bits. Negating in unsigned arithmetic
                // maps it to itself instead of overflowing.
                if (divisor == -1)
                    t = static_cast<int32_t>(0u - static_cast<uint32_t>(q));
                else if (divisor != 0)
                    t = static_cast<int32_t>(static_cast<int64_t>(q) / divisor);
                // This addition wraps before the clamp, so a quotient of INT_MAX plus 1 turns
                // negative and ends as 0, not 255.
                const int32_t v = static_cast<int32_t>(static_cast<uint32_t>(t) + after);
                const BYTE kept = source->GetRow(y + centre)[3 * (x + centre) + b];
                // Bit 4 of components selects byte 0 of the pixel, bit 2 byte 1 and bit 1 byte 2.
                // A mask of 5 therefore filters the outer two bytes and keeps the middle one.
                out->GetRow(y + h)[3 * (x + h) + b] =
                    (components & (4 >> b)) ? static_cast<BYTE>(v < 0 ? 0 : v > 255 ? 255 : v) : kept;
            }
    return out;
}

// How a case's weights are drawn.
enum class Weights { Small, Byte, Large, Sparse, Unit, Enlarge };

struct Case {
    int k;
    Weights weights;
};

// Returns the weights alone. The caller must append the three tail values in the order offset,
// divisor, offset before the kernel can be used.
std::vector<int> draw_kernel(Draw& draw, const Case& c) {
    const int kk = c.k * c.k;
    std::vector<int> kernel(static_cast<std::size_t>(kk));
    // Two 16-bit halves fill all 32 bits, so negative weights turn up as well.
    auto any32 = [&draw] { return static_cast<int>((draw(65536) << 16) | draw(65536)); };
    // The groups differ in how large the sums get: up to 8 or 200 in magnitude per weight, around
    // a million with one in four from the full 32-bit range, or mostly zeros.
    for (int& wt : kernel) switch (c.weights) {
            case Weights::Small: wt = static_cast<int>(draw(17)) - 8; break;
            case Weights::Byte: wt = static_cast<int>(draw(401)) - 200; break;
            case Weights::Large: wt = draw(4) == 0 ? any32() : static_cast<int>(draw(2000001)) - 1000000; break;
            case Weights::Sparse: wt = draw(3) == 0 ? static_cast<int>(draw(61)) - 30 : 0; break;
            case Weights::Unit: wt = 1; break;
            case Weights::Enlarge: break;
        }
    // Replaces the vector with 25 fixed weights, so this group fits k = 5 alone. Sixteen times -1,
    // eight times 2 and one 21 add up to 21, which a divisor of 21 turns into no change on a flat
    // area.
    if (c.weights == Weights::Enlarge)
        kernel = {-1, -1, -1, -1, -1, -1, 2, 2, 2, -1, -1, 2, 21, 2, -1, -1, 2, 2, 2, -1, -1, -1, -1, -1, -1};
    return kernel;
}

int draw_offset(Draw& draw) {
    switch (draw(5)) {
        case 0: return 0;
        case 1: return static_cast<int>(draw(601)) - 300;
        case 2: return static_cast<int>(draw(20001)) - 10000;
        // Within 300 of either 32-bit limit, so that adding a sum or a quotient often wraps.
        case 3: return draw(2) ? INT_MAX - static_cast<int>(draw(300)) : INT_MIN + static_cast<int>(draw(300));
        default: return static_cast<int>((draw(65536) << 16) | draw(65536));
    }
}

// 0 and -1 get cases of their own because the reference treats them apart from ordinary division.
// The wider ranges lie on both sides of the 16-bit limits.
int draw_divisor(Draw& draw) {
    switch (draw(6)) {
        case 0: return 0;
        case 1: return -1;
        case 2: return 1;
        case 3: return static_cast<int>(draw(81)) - 40;
        case 4: return static_cast<int>(draw(70001)) - 35000;
        default: return static_cast<int>((draw(65536) << 16) | draw(65536));
    }
}

// Compares the filter with convolved() for each mask. Mask 0 is worth having: with an even k it
// still moves pixels, since each comes from the centre position and lands at h. A failed assertion
// leaves this helper, not the test that called it.
void expect_as_convolved(TDib* pic, int k, const std::vector<int>& kernel, const std::string& what,
                         std::initializer_list<int> masks = {0, 1, 2, 3, 4, 5, 6, 7}) {
    auto rgb = sys(0);
    for (int components : masks) {
        Dib got(rgb->filter(k, const_cast<int*>(kernel.data()), pic, components));
        ASSERT_TRUE(got);
        Dib want = convolved(pic, k, kernel, components);
        ASSERT_TRUE(same_pixels(got.get(), want.get())) << what << " components " << components;
        // The 16-bit path without vectors, where it applies.
        Dib plain(copy_dib(pic));
        // rgb_filter_narrow is called directly only when at least one window fits. If it returns
        // false the kernel is not one it takes, and plain is not compared.
        if (pic->Width() >= k && pic->Height() >= k &&
            farben_detail::rgb_filter_narrow(k, kernel.data(), pic, plain.get(), components, false)) {
            ASSERT_TRUE(same_pixels(plain.get(), want.get())) << what << " components " << components << " plain";
        }
    }
}

TEST(RgbFilter, AsThePlainConvolution) {
    const Case cases[] = {
        {1, Weights::Small}, {1, Weights::Byte},   {1, Weights::Large},  {2, Weights::Byte},
        {3, Weights::Small}, {3, Weights::Byte},   {3, Weights::Large},  {3, Weights::Sparse},
        {3, Weights::Unit},  {4, Weights::Small},  {5, Weights::Small},  {5, Weights::Byte},
        {5, Weights::Large}, {5, Weights::Sparse}, {5, Weights::Unit},   {5, Weights::Enlarge},
        {7, Weights::Small}, {7, Weights::Byte},   {7, Weights::Sparse}, {7, Weights::Unit},
    };
    // A fixed seed repeats the same kernels and sizes on each run, so adding a case or a draw in
    // the middle changes everything drawn after it.
    Draw draw(2024);
    int seed = 1;
    for (const Case& c : cases)
        for (int round = 0; round < 4; ++round) {
            // Sizes start at 5, below the 7 x 7 window, so some pictures may have no room for a
            // window and must come back unchanged.
            const int w = 5 + static_cast<int>(draw(36)), height = 5 + static_cast<int>(draw(8));
            Dib pic = noise(w, height, static_cast<unsigned>(seed++));
            std::vector<int> kernel = draw_kernel(draw, c);
            kernel.push_back(draw_offset(draw));
            // The enlarging kernel's own tail first, then random ones.
            kernel.push_back(c.weights == Weights::Enlarge && round == 0 ? 21 : draw_divisor(draw));
            kernel.push_back(c.weights == Weights::Enlarge && round == 0 ? 0 : draw_offset(draw));
            // Index 25 is the offset before the division, just after the 5 x 5 weights. It was
            // already drawn above, so it is overwritten here to complete the tail 0, 21, 0.
            if (c.weights == Weights::Enlarge && round == 0) kernel[25] = 0;
            expect_as_convolved(pic.get(), c.k, kernel,
                                "k " + std::to_string(c.k) + " weights " + std::to_string(static_cast<int>(c.weights)) +
                                    " " + std::to_string(w) + "x" + std::to_string(height) + " offsets " +
                                    std::to_string(kernel[c.k * c.k]) + " / " + std::to_string(kernel[c.k * c.k + 1]) +
                                    " + " + std::to_string(kernel[c.k * c.k + 2]));
        }
}

// Sums right at the edge of what 16 bits hold, and divisors whose
// quotients are hard to form by multiplication.
TEST(RgbFilter, SumsAtTheSixteenBitEdge) {
    // Black, white, then noise with a row of extremes.
    Dib pic = noise(12, 6, 3);
    // Flat black and white blocks four pixels wide give a 3 x 3 window room to lie wholly in one
    // colour, so the smallest and largest sums really occur.
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x) put(pic.get(), x, y, x < 4 ? Rgb{0, 0, 0} : Rgb{255, 255, 255});
    for (int x = 8; x < 12; ++x) put(pic.get(), x, 2, {255, 0, x * 21});
    // The flags agree with 255 * |weight| + |before| <= 32767. Weight 128 with 127 gives 32640 +
    // 127 = 32767 and is taken; with 128 it gives 32768 and is refused. Opposite signs do not
    // cancel, so 128 with -32767 is refused too.
    struct Edge {
        int weight, before;
        bool sixteen_bits;  // every sum fits 16 bits
    } edges[] = {{128, 127, true},    {128, 128, false},  {-128, -127, true},  {-128, -128, false},
                 {128, -32767, false}, {-128, 32767, false}, {1, 32512, true},   {1, 32513, false},
                 {-1, -32512, true},  {-1, -32513, false}, {127, 383, false},  {129, 0, false}};
    for (const Edge& e : edges) {
        Dib out(copy_dib(pic.get()));
        // One weight, its offset, then divisor 1 and offset 0, which leave the sum as the one
        // thing that can decide the answer.
        const int probe[4] = {e.weight, e.before, 1, 0};
        EXPECT_EQ(farben_detail::rgb_filter_narrow(1, probe, pic.get(), out.get(), 7, true), e.sixteen_bits)
            << e.weight << " " << e.before;
        // Divisor 32768 separates neighbouring sums: 32767 gives 0, while 128 * 255 + 128 = 32768
        // gives 1.
        for (int divisor : {0, -1, 1, 2, -2, 3, 7, -7, 255, 641, 32767, 32768, -32768, 65535, INT_MIN})
            for (int after : {0, 255, -255, 32767, 40000, -40000, INT_MAX, INT_MIN}) {
                const std::vector<int> one = {e.weight, e.before, divisor, after};
                // Split over a 3 x 3 window: the same worst-case sum in other lanes.
                std::vector<int> three(9, 0);
                // The second half is taken as a remainder so odd weights keep their total: 127
                // becomes 63 and 64, -1 becomes 0 and -1.
                three[0] = e.weight / 2;
                three[8] = e.weight - e.weight / 2;
                three.insert(three.end(), {e.before, divisor, after});
                const std::string what = std::to_string(e.weight) + " " + std::to_string(e.before) + " / " +
                                         std::to_string(divisor) + " + " + std::to_string(after);
                expect_as_convolved(pic.get(), 1, one, what, {7, 5});
                expect_as_convolved(pic.get(), 3, three, what, {7, 5});
            }
    }
}

// Rows longer than a strip of the filter.
TEST(RgbFilter, WideRowsAsThePlainConvolution) {
    Dib pic = noise(1100, 7, 11);
    std::vector<int> enlarge = {-1, -1, -1, -1, -1, -1, 2, 2, 2, -1, -1, 2, 21, 2, -1,
                                -1, 2,  2,  2,  -1, -1, -1, -1, -1, -1, 0, 21, 0};
    // The middle weight alone reaches about -1.07 billion on a white byte, far beyond 16 bits but
    // still inside 32. The tail divides by a negative number, -13.
    std::vector<int> large = {1 << 20, -3, 5, 7, -(1 << 22), 1, 2, 3, 1 << 19, 77, -13, 5};
    expect_as_convolved(pic.get(), 5, enlarge, "enlarge");
    expect_as_convolved(pic.get(), 3, large, "large");
}

}  // namespace
