// The filters' results on a table of pictures, kernels and component
// selections, held as checksums of the pixels they gave: any change of a
// result, however small, shows. Set FARBEN_PRINT_RESULTS to print the
// checksums instead of comparing them.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "conversions.h"
#include "test_util.h"

using namespace ftest;

namespace {

// FNV-1a over the pixel bytes: xor the byte in, then multiply by the 64-bit FNV prime, wrapping
// modulo 2^64. The running value comes in as h and goes out again, so results can be chained into
// one sum. Because of the multiplication the order of the bytes counts, not only their values.
std::uint64_t checksum(std::uint64_t h, const TDib* d) {
    for (int y = 0; y < d->Height(); ++y) {
        // Only 3 * Width bytes of a row are read. A row of 37 pixels has 111 bytes and is padded
        // to 112 in a DIB; the padding byte is no pixel and must not move the sum.
        const BYTE* p = d->GetRow(y);
        for (int i = 0; i < 3 * d->Width(); ++i) h = (h ^ p[i]) * 0x100000001b3ull;
    }
    return h;
}

// Noise with grey pixels (no hue) and bands of hues half a turn apart; a
// smooth photograph-like picture; saturated primaries and greys in blocks;
// a picture of one hue on both sides of the circle's edge.
std::vector<Dib> pictures() {
    // The order, sizes and seeds here are part of the expected sums: adding, removing or
    // reordering a picture changes the checksums of both table tests, which then have to be
    // printed anew.
    std::vector<Dib> v;
    Dib a = noise(37, 19, 11);
    // One grey pixel a row, at column 5i mod 37, so that row 8 has it at column 3.
    for (int i = 0; i < 19; ++i) put(a.get(), (i * 5) % 37, i, {90, 90, 90});
    const Rgb band[] = {{255, 0, 0}, {0, 255, 255}, {0, 0, 255}, {200, 200, 200}, {0, 255, 255}};
    // Row 9 is written whole after the greys, so it replaces the one put there. The index (x * 7 /
    // 3) % 5 gives runs of uneven length: columns 0 to 4 take entries 0, 2, 4, 2, 4. Red and cyan
    // lie opposite each other, where neither way round the circle is shorter.
    for (int x = 0; x < 37; ++x) put(a.get(), x, 9, band[(x * 7 / 3) % 5]);
    v.push_back(std::move(a));
    v.push_back(make(41, 23, [](int x, int y) {
        return Rgb{std::clamp(int(128 + 100 * std::sin(x / 7.0)) + (x * y) % 9 - 4, 0, 255),
                   std::clamp(int(128 + 100 * std::cos(y / 5.0)) + (x + y) % 7 - 3, 0, 255), (x + y) * 4 % 256};
    }));
    v.push_back(make(16, 12, [](int x, int y) {
        const Rgb c[] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {0, 0, 0}, {255, 255, 255}, {128, 128, 128},
                         {255, 255, 0}, {1, 0, 1}};
        // Blocks three wide and two high. The sum of the block numbers runs from 0 to 10, so all
        // eight colours occur.
        return c[(x / 3 + y / 2) % 8];
    }));
    // A chequerboard of reds: a little blue puts the hue just below a full turn, a little green
    // just above zero. A plain mean of such hues would land on the far side of the circle.
    v.push_back(make(13, 11, [](int x, int y) { return (x + y) % 2 ? Rgb{255, 0, 3 + x} : Rgb{255, 2 + y, 0}; }));
    // Wider than a strip of the direct filter.
    v.push_back(make(1100, 5, [](int x, int y) {
        // Columns 301 to 799 are nearly flat, with blue between 90 and 97; outside them the values
        // change from pixel to pixel.
        return x > 300 && x < 800 ? Rgb{40, 200, 90 + (x & 7)} : Rgb{(x * 13 + y) % 256, (x * 7) % 256, y * 50};
    }));
    return v;
}

// The weights come by value, so the tail is appended to a copy. The tail is, in this order, the
// offset added before the division, the divisor, and the offset added after it.
std::vector<int> with_tail(std::vector<int> weights, std::initializer_list<int> tail) {
    weights.insert(weights.end(), tail);
    return weights;
}

// The filter gets a bare pointer and k, so kernel must hold exactly k * k weights and the three
// tail values. The name is also the key into the expected sums and has to be unique.
struct KernelCase {
    const char* name;
    int k;
    std::vector<int> kernel;
};

// A result is (weighted sum + first offset) / divisor + second offset, and divisor 0 leaves the
// division out. For "box3 offsets" on a flat 100 that is (900 - 20) / 9 + 15 = 97 + 15 = 112. The
// weights of "extreme" give products beyond 32 bits: 2^28 * 255 is about 6.8e10.
const KernelCase kKernels[] = {
    {"box3", 3, with_tail(std::vector<int>(9, 1), {0, 9, 0})},
    {"box3 offsets", 3, with_tail(std::vector<int>(9, 1), {-20, 9, 15})},
    {"box3 no divisor", 3, with_tail(std::vector<int>(9, 1), {0, 0, 0})},
    {"box3 negated", 3, with_tail(std::vector<int>(9, 1), {5, -1, 0})},
    {"weighted", 3, {1, 2, 1, 2, 4, 2, 1, 2, 1, 10, 16, -3}},
    {"edges", 3, {-1, -2, -1, 0, 0, 0, 1, 2, 1, 128, 0, 0}},
    {"sharpen", 3, {0, -1, 0, -1, 5, -1, 0, -1, 0, 3, -2, 7}},
    {"centre 0", 3, {1, 1, 1, 1, 0, 1, 1, 1, 1, 0, 8, 0}},
    {"negative centre", 3, {1, 1, 1, 1, -4, 1, 1, 1, 1, 0, 3, 0}},
    {"extreme", 3, {1 << 28, 3, -7, 1 << 27, -5, 9, 11, -(1 << 29), 2, 1000, 3, -50}},
    {"one", 1, {1, 0, 1, 0}},
    {"even 4", 4, with_tail(std::vector<int>(16, 2), {0, 32, 0})},
    {"box5", 5, with_tail(std::vector<int>(25, 1), {-7, 25, 3})},
};

// Expected checksums: system (0 RGB, 1 HSV, 2 HEG, 3 IBR, 4 YCC, 5 GBG) by
// kernel, over every picture and every component selection 0 to 7.
struct Expected {
    int system;
    const char* kernel;
    std::uint64_t sum;
};

// Six systems by thirteen kernels, 78 rows. Kernel "one" returns the centre itself, so its sum
// shows whether a system's conversion there and back is exact on these pictures: five systems
// share one value, and only system 1 has another.
const Expected kFilterResults[] = {
    {0, "box3", 0x9f3afd8f7aa3acedull},
    {0, "box3 offsets", 0x66816019ab27f725ull},
    {0, "box3 no divisor", 0x58ff2a8c30a72af5ull},
    {0, "box3 negated", 0x30abf5d2a6006021ull},
    {0, "weighted", 0xba13d65869d08e81ull},
    {0, "edges", 0x32a7b4ef2033309dull},
    {0, "sharpen", 0xa7074d17a69b1d49ull},
    {0, "centre 0", 0x205ac1ea44429da5ull},
    {0, "negative centre", 0xcbbbcfd3d47ad2fdull},
    {0, "extreme", 0x578a1a9e1e72d4b9ull},
    {0, "one", 0x890e6c81714314e5ull},
    {0, "even 4", 0x02eb606558343a81ull},
    {0, "box5", 0x513868e21f7c7875ull},
    {1, "box3", 0xdf64cfeccfb48471ull},
    {1, "box3 offsets", 0xb07bb407c350ae3bull},
    {1, "box3 no divisor", 0xca46afe41c0c7e7cull},
    {1, "box3 negated", 0xfe4b24545bc57355ull},
    {1, "weighted", 0x7ebc6cf0010d7cf4ull},
    {1, "edges", 0x7e2dbbdd65cf25adull},
    {1, "sharpen", 0xa285dee432326ea3ull},
    {1, "centre 0", 0x5839c6742f614ff4ull},
    {1, "negative centre", 0xdcdaf538c20b2cabull},
    {1, "extreme", 0xfaef7eccc3a7dc74ull},
    {1, "one", 0xc7f65a08a98de57dull},
    {1, "even 4", 0x70803c940ec02ee4ull},
    {1, "box5", 0xd3e687c8bd72024aull},
    {2, "box3", 0xf31d07e48c61aff6ull},
    {2, "box3 offsets", 0x97b51a14f4331fbbull},
    {2, "box3 no divisor", 0x950b31733bf1a699ull},
    {2, "box3 negated", 0x192e0a929d90a3e0ull},
    {2, "weighted", 0x047fff42134fe1c0ull},
    {2, "edges", 0x0e4e08a7efca8fadull},
    {2, "sharpen", 0x4ba4f10f6c4d0e98ull},
    {2, "centre 0", 0x6d522124d6fdf3daull},
    {2, "negative centre", 0xefd8fbebe7436bf1ull},
    {2, "extreme", 0x0aa7b3ed42834a2full},
    {2, "one", 0x890e6c81714314e5ull},
    {2, "even 4", 0x980c47d8e41a69c7ull},
    {2, "box5", 0x6f1f42628deb09dcull},
    {3, "box3", 0x70ae25d015d2c4d2ull},
    {3, "box3 offsets", 0x7f4d46c13b7b7e86ull},
    {3, "box3 no divisor", 0xd05e9a6f942f1ecfull},
    {3, "box3 negated", 0xad1b1b6a87268a22ull},
    {3, "weighted", 0xfee2725ab31115ccull},
    {3, "edges", 0xe3875e1c629469e7ull},
    {3, "sharpen", 0xeb492cd1a0588dd7ull},
    {3, "centre 0", 0x8e762c1865963a41ull},
    {3, "negative centre", 0xe8cc8ed10acc5fe9ull},
    {3, "extreme", 0x4a7d43a901594cc9ull},
    {3, "one", 0x890e6c81714314e5ull},
    {3, "even 4", 0x207fe4b11e704416ull},
    {3, "box5", 0x42aeefecc5686d83ull},
    {4, "box3", 0x4d6301fa653be5a1ull},
    {4, "box3 offsets", 0xbdd2c54daa9afc4eull},
    {4, "box3 no divisor", 0xbaaaeeb4ee1897e1ull},
    {4, "box3 negated", 0x94a5c853af4721beull},
    {4, "weighted", 0xa17f434f9a2d7ea2ull},
    {4, "edges", 0x0693c42c3ca2ffb6ull},
    {4, "sharpen", 0x6845e02f8015f753ull},
    {4, "centre 0", 0xec444fc56b5e5610ull},
    {4, "negative centre", 0xc0530eda8e418cd9ull},
    {4, "extreme", 0x6a39b6a5058056f2ull},
    {4, "one", 0x890e6c81714314e5ull},
    {4, "even 4", 0xceb4c1ebaec2da78ull},
    {4, "box5", 0xbde950d95caa1072ull},
    {5, "box3", 0x9d44f3b2a6fc5ed5ull},
    {5, "box3 offsets", 0x50a0151041865bc9ull},
    {5, "box3 no divisor", 0x33c6ecec4ae0c15full},
    {5, "box3 negated", 0xf29cd0390fc88ecbull},
    {5, "weighted", 0xb1bd04906379c2a2ull},
    {5, "edges", 0x9da55519a8b7ab34ull},
    {5, "sharpen", 0x0ac8ff296060e954ull},
    {5, "centre 0", 0x38c6d1bbd5c1c946ull},
    {5, "negative centre", 0x8f4ab873fbf75b41ull},
    {5, "extreme", 0x64bc2175ab2db32full},
    {5, "one", 0x890e6c81714314e5ull},
    {5, "even 4", 0xdecf850456955e73ull},
    {5, "box5", 0x9e45341b483c0acaull},
};

// One sum over 40 results, five pictures by eight selections. A mismatch therefore names the
// system and the kernel but not the picture or the selection.
std::uint64_t filter_checksum(int system, const KernelCase& kc, const std::vector<Dib>& pics) {
    auto s = sys(system);
    // The 64-bit FNV offset basis, the usual start value of this hash.
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (const Dib& pic : pics)
        for (int comps = 0; comps < 8; ++comps) {
            // A new copy for each call, since filter() takes a pointer to non-const weights;
            // whatever one call did to them could not reach the next.
            std::vector<int> kernel = kc.kernel;
            Dib out(s->filter(kc.k, kernel.data(), pic.get(), comps));
            // A missing result ends the sum with 0. No row of the table holds 0, so the comparison
            // fails instead of passing over it.
            if (!out) return 0;
            h = checksum(h, out.get());
        }
    return h;
}

// Only the presence of the variable counts, not its value: set to 0 it still prints, and the sums
// are then not compared.
bool printing() { return std::getenv("FARBEN_PRINT_RESULTS") != nullptr; }

}  // namespace

TEST(FilterResults, UnchangedOnTheTable) {
    const std::vector<Dib> pics = pictures();
    for (int system = 0; system < 6; ++system)
        for (const KernelCase& kc : kKernels) {
            const std::uint64_t got = filter_checksum(system, kc, pics);
            if (printing()) {
                // Printed in the form of a kFilterResults row, so that the output can be pasted
                // over the table.
                std::printf("    {%d, \"%s\", 0x%016" PRIx64 "ull},\n", system, kc.name, got);
                continue;
            }
            const Expected* e = nullptr;
            // Names are compared as strings, not as pointers. A kernel added without its expected
            // row leaves e null, and the assertion below ends the test before e is used.
            for (const Expected& x : kFilterResults)
                if (x.system == system && std::string(x.kernel) == kc.name) e = &x;
            ASSERT_NE(e, nullptr) << system << " " << kc.name;
            EXPECT_EQ(got, e->sum) << "system " << system << ", kernel " << kc.name;
        }
}

// The rank filters on the same pictures: minimum, median and maximum over
// a full mask and over a cross, each key, thresholds 0 and 3.
TEST(FilterResults, RankFiltersUnchangedOnTheTable) {
    // Indexed by the system number; the printed lines come in the same order.
    static const std::uint64_t kExpected[6] = {
        0xc92b49f9cd8cde15ull,
        0xe2e01709704d7f65ull,
        0x0335b2976957913bull,
        0x11e168537404afa0ull,
        0xcc58bc4cc0577d63ull,
        0x648a616450141c0bull,
    };
    const std::vector<Dib> pics = pictures();
    // The full mask has nine elements, so ranks 0, 4 and 8 are its minimum, median and maximum.
    // The cross has five, where these are ranks 0, 2 and 4; rank 8 there asks for more than the
    // list holds, and the sum covers that case too.
    int full[9] = {1, 1, 1, 1, 1, 1, 1, 1, 1}, cross[9] = {0, 1, 0, 1, 1, 1, 0, 1, 0};
    for (int system = 0; system < 6; ++system) {
        auto s = sys(system);
        // The sum starts anew for each system and runs over 720 results. The nesting order of the
        // loops is part of the expected value.
        std::uint64_t h = 0xcbf29ce484222325ull;
        for (const Dib& pic : pics)
            for (int* mask : {full, cross})
                for (int rank : {0, 2, 4, 8})
                    for (int key : {1, 2, 3})
                        for (int threshold : {0, 3})
                            for (int comps : {1, 6, 7}) {
                                // The key counts from 1, so key 1 ranks by component 0.
                                Dib out(s->order_filter(threshold, rank, 3, mask, pic.get(), comps, key));
                                ASSERT_TRUE(out);
                                h = checksum(h, out.get());
                            }
        if (printing()) std::printf("        0x%016" PRIx64 "ull,\n", h);
        else EXPECT_EQ(h, kExpected[system]) << "system " << system;
    }
}

// The hue systems' conversions through the inline paths the filters use:
// every colour forward, and back from a grid of components in and beyond
// their ranges, hues without a hue and past whole turns among them.
TEST(FilterResults, HueConversionsUnchanged) {
    using namespace farben_detail;
    // sat and value hold the second and third component of the backward grid, with entries below
    // zero and above the range's end. The two sums are kept apart, so a failure tells which
    // direction changed.
    struct Case {
        const char* name;
        void (*to)(farb_struct*, unsigned char, unsigned char, unsigned char);
        void (*back)(unsigned char*, farb_struct*);
        std::vector<int> sat, value;
        std::uint64_t forward, backward;
    } cases[] = {
        {"HSV", hsv_to_struct, hsv_to_bgr, {-5, 0, 1, 7, 100, 128, 200, 254, 255, 256, 400},
         {-3, 0, 1, 2, 50, 127, 128, 200, 254, 255, 256, 300}, 0xfdce3312acf3ee33ull, 0x51a315c3517e6c1dull},
        {"HEG", heg_to_struct, heg_to_bgr, {-5, 0, 1, 100, 4000, 8192, 16000, 16383, 16384, 20000},
         {-3, 0, 1, 48, 200, 3000, 6120, 9000, 12239, 12240, 13000}, 0xad14e2c79673004dull, 0xe4e758d8bd8331f0ull},
    };
    std::vector<int> hues = {KEIN_FARBTON, -6145, -6144, -1, 0, 1, 6143, 6144, 6145, 12289, 20000};
    // A turn has 6144 steps. Every seventh hue keeps the grid small but misses most places where
    // the circle passes from one sixth to the next, at multiples of 1024; the list below adds
    // those with their neighbours.
    for (int h = 0; h <= 6144; h += 7) hues.push_back(h);
    for (int h : {1023, 1024, 1025, 2047, 2048, 2049, 3071, 3072, 3073, 4095, 4096, 4097, 5119, 5120, 5121})
        hues.push_back(h);
    for (const Case& c : cases) {
        std::uint64_t f = 0xcbf29ce484222325ull;
        // All 16777216 colours, once for each of the two systems.
        for (int rgb = 0; rgb < (1 << 24); ++rgb) {
            farb_struct s{};
            c.to(&s, static_cast<unsigned char>(rgb >> 16), static_cast<unsigned char>(rgb >> 8),
                 static_cast<unsigned char>(rgb));
            // Whole components are folded here, not bytes. The cast to 32 bits keeps a negative
            // component from being sign-extended over the upper half of the sum. The fourth value
            // is left out.
            for (int i = 0; i < 3; ++i) f = (f ^ static_cast<std::uint32_t>(s.k[i])) * 0x100000001b3ull;
        }
        std::uint64_t b = 0xcbf29ce484222325ull;
        for (int h : hues)
            for (int sat : c.sat)
                for (int v : c.value) {
                    // Built anew for each call, because the conversion gets a non-const pointer to
                    // it.
                    farb_struct s{{h, sat, v, 0}};
                    unsigned char p[3];
                    c.back(p, &s);
                    for (int i = 0; i < 3; ++i) b = (b ^ p[i]) * 0x100000001b3ull;
                }
        if (printing()) {
            std::printf("%s 0x%016" PRIx64 "ull, 0x%016" PRIx64 "ull\n", c.name, f, b);
            continue;
        }
        EXPECT_EQ(f, c.forward) << c.name;
        EXPECT_EQ(b, c.backward) << c.name;
    }
}
