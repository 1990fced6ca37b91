// Pictures and true colour: making, converting, copying and cutting out.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "ostrel/ostrel.h"
#include "owl/dib.h"
#include "testkit/testkit.h"

namespace {

using Rgb = std::array<int, 3>;

// Valid for 24-bit pictures only, where a pixel is three bytes in the order blue, green, red. The
// result is turned round to red, green, blue.
Rgb pixel(const TDib* d, int x, int y) {
    const BYTE* p = d->GetRow(y) + 3 * x;
    return {p[2], p[1], p[0]};
}

// Counterpart of pixel with the same byte order; each component must lie in 0..255 or the cast
// cuts it.
void put(TDib* d, int x, int y, Rgb c) {
    BYTE* p = d->GetRow(y) + 3 * x;
    p[0] = static_cast<BYTE>(c[2]);
    p[1] = static_cast<BYTE>(c[1]);
    p[2] = static_cast<BYTE>(c[0]);
}

// A picture that reports its deletion.
class Watched : public TDib {
public:
    // The flag belongs to the caller and must outlive the picture, because the destructor writes
    // through the pointer.
    template <class... Args>
    Watched(bool* deleted, Args... args) : TDib(args...), deleted_(deleted) {}
    // TDib's destructor is virtual, so deleting through a TDib pointer sets the flag too.
    ~Watched() override { *deleted_ = true; }

private:
    bool* deleted_;
};

// RGBQUAD stores blue first, so the arguments are reversed here and the tests can write colours as
// red, green, blue.
RGBQUAD quad(int r, int g, int b) { return RGBQUAD{BYTE(b), BYTE(g), BYTE(r), 0}; }

// The caller owns result, which may be null; deleted tells whether the input was already gone when
// to_true_color returned.
struct Converted {
    TDib* result;
    bool deleted;
};

// Runs to_true_color on a watched picture made by `make` and filled by `fill`.
Converted convert(const std::function<Watched*(bool*)>& make, const std::function<void(TDib*)>& fill) {
    // The watched picture points at this local, so convert suits only inputs that to_true_color
    // deletes. A picture handed back unchanged would outlive the flag, which is why the test for
    // that case keeps its own.
    bool deleted = false;
    Watched* in = make(&deleted);
    fill(in);
    TDib* out = to_true_color(in);
    return {out, deleted};
}

// A 24-bit picture without a colour table needs no conversion: ownership goes in and comes
// straight back, so there's one object to delete.
TEST(ToTrueColor, TrueColourComesBackAsTheSameObject) {
    bool deleted = false;
    Watched* in = new Watched(&deleted, 4, 3, 24);
    put(in, 1, 1, {9, 8, 7});
    TDib* out = to_true_color(in);
    EXPECT_EQ(out, in);
    EXPECT_FALSE(deleted);
    delete out;
}

// A colour table makes the difference even at 24 bits: the pixels move to a new picture without a
// table and the input is deleted.
TEST(ToTrueColor, TwentyFourBitsWithATableAreCopied) {
    RGBQUAD table[2] = {quad(1, 2, 3), quad(4, 5, 6)};
    auto c = convert([&](bool* f) { return new Watched(f, 5, 2, 24, table, 2); },
                     [](TDib* d) {
                         for (int y = 0; y < 2; ++y)
                             for (int x = 0; x < 5; ++x) put(d, x, y, {x * 10, y * 20, x + y});
                     });
    ASSERT_NE(c.result, nullptr);
    EXPECT_TRUE(c.deleted);
    EXPECT_EQ(c.result->BitsPixel(), 24);
    EXPECT_EQ(c.result->NumColors(), 0);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 5; ++x) EXPECT_EQ(pixel(c.result, x, y), (Rgb{x * 10, y * 20, x + y}));
    delete c.result;
}

TEST(ToTrueColor, OneBitDecodesEveryColumnThroughTheTable) {
    RGBQUAD table[2] = {quad(255, 255, 255), quad(0, 0, 0)};
    // Row 0: bits 1010 1010 1010 1 (13 columns); row 1: all set.
    auto c = convert([&](bool* f) { return new Watched(f, 13, 2, 1, table, 2); },
                     [](TDib* d) {
                         d->GetRow(0)[0] = 0xAA;
                         // Only the upper five bits belong to columns 8 to 12. The three spare
                         // bits are ones here and zeros in row 1, so neither filling may matter.
                         d->GetRow(0)[1] = 0xAF;
                         d->GetRow(1)[0] = 0xFF;
                         d->GetRow(1)[1] = 0xF8;
                     });
    ASSERT_NE(c.result, nullptr);
    EXPECT_TRUE(c.deleted);
    ASSERT_EQ(c.result->Width(), 13);
    for (int x = 0; x < 13; ++x) {
        // The highest bit is the leftmost pixel. Column 8 reads bit 7 of the second byte, 0xAF >>
        // 7 = 1, and column 12 reads bit 3. A set bit picks table entry 1, which is black.
        const bool set = x < 8 ? (0xAA >> (7 - x)) & 1 : (0xAF >> (15 - x)) & 1;
        EXPECT_EQ(pixel(c.result, x, 0), set ? (Rgb{0, 0, 0}) : (Rgb{255, 255, 255})) << x;
        EXPECT_EQ(pixel(c.result, x, 1), (Rgb{0, 0, 0})) << x;
    }
    delete c.result;
}

TEST(ToTrueColor, TwoBitsAreFourPixelsPerByte) {
    RGBQUAD table[4] = {quad(10, 0, 0), quad(0, 20, 0), quad(0, 0, 30), quad(40, 40, 40)};
    // Indices 3 2 1 0 | 1 -> 0b11100100, 0b01000000.
    auto c = convert([&](bool* f) { return new Watched(f, 5, 1, 2, table, 4); },
                     [](TDib* d) {
                         d->GetRow(0)[0] = 0xE4;
                         d->GetRow(0)[1] = 0x40;
                     });
    ASSERT_NE(c.result, nullptr);
    // The table entries for indices 3, 2, 1, 0 and 1. The fifth pixel sits in the top two bits of
    // the second byte.
    const Rgb expected[5] = {{40, 40, 40}, {0, 0, 30}, {0, 20, 0}, {10, 0, 0}, {0, 20, 0}};
    for (int x = 0; x < 5; ++x) EXPECT_EQ(pixel(c.result, x, 0), expected[x]) << x;
    delete c.result;
}

TEST(ToTrueColor, FourBitsHighNibbleFirstIncludingTheOddLastPixel) {
    RGBQUAD table[16] = {};
    // The three components differ for each index, so swapped channels or a neighbouring index
    // can't pass unnoticed.
    for (int i = 0; i < 16; ++i) table[i] = quad(i * 10, i, 255 - i);
    auto c = convert([&](bool* f) { return new Watched(f, 5, 1, 4, table, 16); },
                     [](TDib* d) {
                         d->GetRow(0)[0] = 0x12;
                         d->GetRow(0)[1] = 0x34;
                         // The last pixel is the high nibble, 5. The F is filler and would show as
                         // index 15 if the nibbles were read the other way round.
                         d->GetRow(0)[2] = 0x5F;
                     });
    ASSERT_NE(c.result, nullptr);
    const int idx[5] = {1, 2, 3, 4, 5};
    for (int x = 0; x < 5; ++x) EXPECT_EQ(pixel(c.result, x, 0), (Rgb{idx[x] * 10, idx[x], 255 - idx[x]})) << x;
    delete c.result;
}

// The table holds entries 0 to 3 although 8 bits can name 256. Index 5 must give black instead of
// reading past the table, and 3 is the last valid one.
TEST(ToTrueColor, IndexBeyondTheTableGivesBlack) {
    RGBQUAD table[4] = {quad(1, 1, 1), quad(2, 2, 2), quad(3, 3, 3), quad(4, 4, 4)};
    auto c = convert([&](bool* f) { return new Watched(f, 2, 1, 8, table, 4); },
                     [](TDib* d) {
                         d->GetRow(0)[0] = 5;
                         d->GetRow(0)[1] = 3;
                     });
    ASSERT_NE(c.result, nullptr);
    EXPECT_EQ(pixel(c.result, 0, 0), (Rgb{0, 0, 0}));
    EXPECT_EQ(pixel(c.result, 1, 0), (Rgb{4, 4, 4}));
    delete c.result;
}

// Writes the low byte first, as the format wants it: 0x7C00 is stored as 00 7C. Only row 0 is
// reachable.
void put16(TDib* d, int x, int v) {
    d->GetRow(0)[2 * x] = static_cast<BYTE>(v);
    d->GetRow(0)[2 * x + 1] = static_cast<BYTE>(v >> 8);
}
// Low byte first again, so a value written as 0x00RRGGBB lands as blue, green, red and a fourth
// byte.
void put32(TDib* d, int x, DWORD v) {
    for (int i = 0; i < 4; ++i) d->GetRow(0)[4 * x + i] = static_cast<BYTE>(v >> (8 * i));
}

TEST(ToTrueColor, SixteenBitsPlainAreFiveFiveFive) {
    auto c = convert([](bool* f) { return new Watched(f, 4, 1, 16); },
                     [](TDib* d) {
                         put16(d, 0, 0x7FFF);
                         put16(d, 1, 0x7C00);
                         put16(d, 2, 0x03E0);
                         put16(d, 3, 0x001F);
                     });
    ASSERT_NE(c.result, nullptr);
    // Five bits are widened by shifting left three places with nothing filled in below, so full
    // white is 31 * 8 = 248, not 255.
    EXPECT_EQ(pixel(c.result, 0, 0), (Rgb{248, 248, 248}));
    EXPECT_EQ(pixel(c.result, 1, 0), (Rgb{248, 0, 0}));
    EXPECT_EQ(pixel(c.result, 2, 0), (Rgb{0, 248, 0}));
    EXPECT_EQ(pixel(c.result, 3, 0), (Rgb{0, 0, 248}));
    delete c.result;
}

TEST(ToTrueColor, SixteenBitsKeepTheirFiveSixFiveMasks) {
    // Watched passes its arguments on with their deduced types; without the casts the masks would
    // arrive as int.
    auto c = convert([](bool* f) { return new Watched(f, 2, 1, 16, DWORD(0xF800), DWORD(0x07E0), DWORD(0x001F)); },
                     [](TDib* d) {
                         put16(d, 0, 0xF800);
                         put16(d, 1, 0x07E0);
                     });
    ASSERT_NE(c.result, nullptr);
    EXPECT_EQ(pixel(c.result, 0, 0), (Rgb{248, 0, 0}));
    // Green has six bits here, so its maximum is 63 * 4 = 252. Read as 5-5-5, the same word would
    // give another colour.
    EXPECT_EQ(pixel(c.result, 1, 0), (Rgb{0, 252, 0}));
    delete c.result;
}

// The top bytes 0xAA and 0x55 differ from zero on purpose: they must not leak into any channel.
TEST(ToTrueColor, ThirtyTwoBitsPlainSkipTheFourthByte) {
    auto c = convert([](bool* f) { return new Watched(f, 2, 1, 32); },
                     [](TDib* d) {
                         put32(d, 0, 0xAA112233);  // B 0x33, G 0x22, R 0x11
                         put32(d, 1, 0x55FF0080);
                     });
    ASSERT_NE(c.result, nullptr);
    EXPECT_EQ(pixel(c.result, 0, 0), (Rgb{0x11, 0x22, 0x33}));
    EXPECT_EQ(pixel(c.result, 1, 0), (Rgb{0xFF, 0x00, 0x80}));
    delete c.result;
}

TEST(ToTrueColor, ThirtyTwoBitMasks) {
    auto bytes = convert(
        [](bool* f) { return new Watched(f, 1, 1, 32, DWORD(0x00FF0000), DWORD(0x0000FF00), DWORD(0x000000FF)); },
        [](TDib* d) { put32(d, 0, 0x00123456); });
    ASSERT_NE(bytes.result, nullptr);
    EXPECT_EQ(pixel(bytes.result, 0, 0), (Rgb{0x12, 0x34, 0x56}));
    delete bytes.result;

    // 10-10-10: red in bits 20..29, green 10..19, blue 0..9.
    auto wide = convert(
        [](bool* f) { return new Watched(f, 1, 1, 32, DWORD(0x3FF00000), DWORD(0x000FFC00), DWORD(0x000003FF)); },
        [](TDib* d) { put32(d, 0, (1023u << 20) | (4u << 10) | 0u); });
    ASSERT_NE(wide.result, nullptr);
    // Channels wider than eight bits keep their upper eight: 1023 >> 2 = 255 and 4 >> 2 = 1.
    EXPECT_EQ(pixel(wide.result, 0, 0), (Rgb{255, 1, 0}));
    delete wide.result;
}

TEST(ToTrueColor, FailedAllocationReportsDeletesAndGivesNull) {
    testkit::ScriptedPrompts prompts;
    // The answer has to be queued before the call, since the message appears inside to_true_color.
    prompts.answer(IDOK);
    bool deleted = false;
    // Created before the fault plan starts, so only allocations made during the conversion fail.
    Watched* in = new Watched(&deleted, 8, 8, 8);
    TDib* out;
    {
        win32::AllocFaultPlan plan;
        plan.nth = 1;
        plan.count = UINT64_MAX;
        testkit::AllocFaults faults(plan);
        out = to_true_color(in);
    }
    EXPECT_EQ(out, nullptr);
    // The input is consumed on failure as well; a caller left with null has nothing to delete.
    EXPECT_TRUE(deleted);
    ASSERT_EQ(prompts.count(), 1u);
    EXPECT_EQ(prompts.last().text, "kein TrueColorBild möglich");
    EXPECT_EQ(prompts.last().caption, "");
    EXPECT_EQ(prompts.last().flags, static_cast<UINT>(MB_OK));
}

TEST(ToTrueColor, CompressedPictureIsDeletedWithoutMessage) {
    testkit::ScriptedPrompts prompts;
    bool deleted = false;
    Watched* in = new Watched(&deleted, 4, 4, 8);
    // Changing the header alone is enough, because a compressed picture is turned down by this
    // field.
    in->GetInfoHeader()->biCompression = BI_RLE8;
    EXPECT_EQ(to_true_color(in), nullptr);
    EXPECT_TRUE(deleted);
    // Unlike a failed allocation, this refusal stays silent; null is the caller's only sign of it.
    EXPECT_EQ(prompts.count(), 0u);
}

TEST(TrueColorDib, HeaderAndBlackPixels) {
    std::unique_ptr<TDib> d(true_color_dib(5, 3));
    ASSERT_NE(d, nullptr);
    const BITMAPINFOHEADER* h = d->GetInfoHeader();
    EXPECT_EQ(d->BitsPixel(), 24);
    EXPECT_EQ(d->NumColors(), 0);
    // Rows are padded to a multiple of four bytes: 5 * 3 = 15 becomes 16, and three rows make the
    // 48 bytes of biSizeImage.
    EXPECT_EQ(d->Pitch(), 16);
    EXPECT_EQ(h->biSizeImage, 48u);
    EXPECT_EQ(h->biSize, 40u);
    EXPECT_EQ(h->biWidth, 5);
    EXPECT_EQ(h->biHeight, 3);
    EXPECT_EQ(h->biXPelsPerMeter, 100);
    EXPECT_EQ(h->biYPelsPerMeter, 100);
    const BYTE* bits = static_cast<const BYTE*>(d->GetBits());
    // Runs over the whole image, so the padding byte of each row must be zero as well.
    for (int i = 0; i < 48; ++i) EXPECT_EQ(bits[i], 0) << i;
    // A width or height of zero, or a negative width, gives null rather than an empty picture.
    EXPECT_EQ(true_color_dib(0, 3), nullptr);
    EXPECT_EQ(true_color_dib(-1, 3), nullptr);
    EXPECT_EQ(true_color_dib(3, 0), nullptr);
}

TEST(CopyDib, IndependentCopyAndNull) {
    EXPECT_EQ(copy_dib(nullptr), nullptr);
    std::unique_ptr<TDib> a(true_color_dib(3, 3));
    put(a.get(), 1, 1, {5, 6, 7});
    std::unique_ptr<TDib> b(copy_dib(a.get()));
    ASSERT_NE(b, nullptr);
    EXPECT_NE(b->Handle(), a->Handle());
    EXPECT_EQ(pixel(b.get(), 1, 1), (Rgb{5, 6, 7}));
    // Changing the copy and then reading the original shows that the two share no pixel memory.
    put(b.get(), 1, 1, {0, 0, 0});
    EXPECT_EQ(pixel(a.get(), 1, 1), (Rgb{5, 6, 7}));
}

// copy_dib tries up to ten times; the fault plan counts every attempt.
TEST(CopyDib, TenAttemptsThenNull) {
    std::unique_ptr<TDib> a(true_color_dib(3, 3));
    {
        testkit::AllocFaults faults = testkit::AllocFaults::fail_nth(1, UINT64_MAX);
        EXPECT_EQ(copy_dib(a.get()), nullptr);
        // A lower bound, because each attempt may need more than one allocation.
        EXPECT_GE(win32::alloc_attempts(), 10u);
    }
    {
        // Only the first allocation fails, so a later attempt succeeds and the caller notices
        // nothing.
        testkit::AllocFaults faults = testkit::AllocFaults::fail_nth(1, 1);
        std::unique_ptr<TDib> b(copy_dib(a.get()));
        EXPECT_NE(b, nullptr);
    }
}

// try_alloc takes a callable and a limit on attempts. The first non-null result ends it, so nine
// failures with a limit of ten still succeed and ten don't.
TEST(AllocationConvention, AttemptsUntilSuccessOrGivingUp) {
    int calls = 0;
    int value = 42;
    auto fails_then = [&](int failures) {
        // calls is shared by reference and keeps counting, hence the reset before each case.
        // failures is copied, since the parameter is gone by the time the inner lambda runs.
        return [&, failures]() -> int* { return ++calls <= failures ? nullptr : &value; };
    };
    calls = 0;
    EXPECT_EQ(win32::try_alloc(fails_then(9), 10), &value);
    calls = 0;
    EXPECT_EQ(win32::try_alloc(fails_then(10), 10), nullptr);
    EXPECT_EQ(calls, 10);
    calls = 0;
    EXPECT_EQ(win32::try_alloc(fails_then(1), 1), nullptr);
    calls = 0;
    // std::bad_alloc counts as a failed attempt just like null: two throws, then the third call
    // delivers the value.
    auto throws = [&]() -> int* {
        if (++calls < 3) throw std::bad_alloc();
        return &value;
    };
    EXPECT_EQ(win32::try_alloc(throws, 10), &value);
}

TEST(GetXyMin, Cases) {
    struct Case {
        std::vector<std::array<int, 2>> pixels;  // non-black pixels
        int x, y;
    };
    // x becomes the leftmost non-black column over all rows plus one, y the first row with such a
    // pixel, without the plus one. Pixels (5,3) and (2,7) give x = 2 + 1 = 3 and y = 3. An
    // all-black picture gives its width and height, 10 and 8.
    const Case cases[] = {
        {{{0, 0}}, 1, 0},
        {{}, 10, 8},
        {{{5, 3}, {2, 7}}, 3, 3},
        {{{9, 1}, {4, 5}, {6, 6}}, 5, 1},  // the first row found only at its last pixel
        {{{3, 2}, {2, 4}, {3, 6}}, 3, 2},  // a later row one column further left
    };
    for (const Case& c : cases) {
        std::unique_ptr<TDib> d(true_color_dib(10, 8));
        for (auto p : c.pixels) put(d.get(), p[0], p[1], {1, 2, 3});
        // No case expects -5, so outputs that were left unset are noticed.
        int x = -5, y = -5;
        get_xy_min(d.get(), &x, &y);
        EXPECT_EQ(x, c.x);
        EXPECT_EQ(y, c.y);
    }
    std::unique_ptr<TDib> d(true_color_dib(10, 8));
    // One non-zero byte in any channel makes a pixel count as non-black; red is the third byte,
    // hence the + 2.
    d->GetRow(2)[3 * 4 + 2] = 1;  // only the red byte of pixel 4
    int x = 0, y = 0;
    get_xy_min(d.get(), &x, &y);
    EXPECT_EQ(x, 5);
    EXPECT_EQ(y, 2);
}

// The numbers after the two pictures are the target place, the source place, then width and
// height.
TEST(AusschnittCopy, RowsCutToTheSource) {
    std::unique_ptr<TDib> src(true_color_dib(6, 5)), dst(true_color_dib(8, 8));
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 6; ++x) put(src.get(), x, y, {x + 1, y + 1, 9});
    ausschnitt_copy(dst.get(), src.get(), 1, 1, 2, 3, 3, 4);  // 3 + 4 > 5: only 2 rows
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            const bool inside = x >= 1 && x < 4 && y >= 1 && y < 3;
            // Target (1,1) takes source (2,3), which was filled with x + 1 = 3 and y + 1 = 4.
            // Everything outside the 3 by 2 area must remain black.
            EXPECT_EQ(pixel(dst.get(), x, y), inside ? (Rgb{x + 1 + 1, y + 2 + 1, 9}) : (Rgb{0, 0, 0})) << x << "," << y;
        }
}

TEST(AusschnittCopy, OverhangAndNegativePlacesCopyTheCommonPart) {
    std::unique_ptr<TDib> src(true_color_dib(4, 4)), dst(true_color_dib(5, 5));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) put(src.get(), x, y, {10 * x, 10 * y, 1});
    ausschnitt_copy(dst.get(), src.get(), 3, 3, 0, 0, 4, 4);  // over the right and top edges
    // From place (3,3) only 2 by 2 pixels fit into the 5 by 5 target, so its last pixel is source
    // (1,1).
    EXPECT_EQ(pixel(dst.get(), 4, 4), (Rgb{10, 10, 1}));
    EXPECT_EQ(pixel(dst.get(), 3, 3), (Rgb{0, 0, 1}));
    EXPECT_EQ(pixel(dst.get(), 2, 2), (Rgb{0, 0, 0}));
    std::unique_ptr<TDib> dst2(true_color_dib(5, 5));
    ausschnitt_copy(dst2.get(), src.get(), -2, -1, 0, 0, 4, 4);  // negative target place
    // The part hanging over the edge is skipped in the source too: target (0,0) takes source
    // (2,1), that is 10 * 2 and 10 * 1. Target column 2 would need source column 4, which doesn't
    // exist, so it stays black.
    EXPECT_EQ(pixel(dst2.get(), 0, 0), (Rgb{20, 10, 1}));
    EXPECT_EQ(pixel(dst2.get(), 1, 2), (Rgb{30, 30, 1}));
    EXPECT_EQ(pixel(dst2.get(), 2, 0), (Rgb{0, 0, 0}));
    ausschnitt_copy(dst2.get(), src.get(), 0, 0, -3, -3, 100, 100);  // negative source place
    // Source (0,0) lies three places in, so it lands at (3,3). The earlier copy left this pixel
    // black, and its blue of 1 proves the new one; the size of 100 is cut to what both pictures
    // have.
    EXPECT_EQ(pixel(dst2.get(), 3, 3), (Rgb{0, 0, 1}));
}

TEST(DibToDibCopy, CommonAreaOnlyAndOnlyTwentyFourBits) {
    std::unique_ptr<TDib> src(true_color_dib(7, 3)), dst(true_color_dib(5, 4));
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 7; ++x) put(src.get(), x, y, {x, y, 50});
    dib_to_dib_copy(dst.get(), src.get());
    // The common area is 5 by 3, so (4,2) is its last pixel and row 3 of the target stays
    // untouched.
    EXPECT_EQ(pixel(dst.get(), 4, 2), (Rgb{4, 2, 50}));
    EXPECT_EQ(pixel(dst.get(), 4, 3), (Rgb{0, 0, 0}));
    std::unique_ptr<TDib> eight(new TDib(5, 4, 8));
    dib_to_dib_copy(eight.get(), src.get());  // nothing copied
    // The first source pixel begins with blue 50, so a copy made in spite of the depth would show
    // in this byte.
    EXPECT_EQ(eight->GetRow(0)[0], 0);
}

// Black pixels in the four 4 by 4 corners are raised to (1,1,1); pixels with any colour keep it.
// In a 10 by 10 picture the corners cover 0 to 3 and 6 to 9 in each direction, so (3,6) changes
// while (4,0) doesn't.
TEST(SetEckMin, CornersOnly) {
    std::unique_ptr<TDib> d(true_color_dib(10, 10));
    put(d.get(), 9, 9, {1, 0, 0});  // (0, 0, 1) as bytes B, G, R stays
    set_eck_min(d.get());
    EXPECT_EQ(pixel(d.get(), 0, 0), (Rgb{1, 1, 1}));
    EXPECT_EQ(pixel(d.get(), 3, 6), (Rgb{1, 1, 1}));
    EXPECT_EQ(pixel(d.get(), 9, 9), (Rgb{1, 0, 0}));
    EXPECT_EQ(pixel(d.get(), 4, 4), (Rgb{0, 0, 0}));
    EXPECT_EQ(pixel(d.get(), 4, 0), (Rgb{0, 0, 0}));
    // With a side of 5 the corners 0 to 3 and 1 to 4 overlap and cover the whole picture.
    std::unique_ptr<TDib> small(true_color_dib(5, 5));
    set_eck_min(small.get());
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x) EXPECT_EQ(pixel(small.get(), x, y), (Rgb{1, 1, 1}));
    // Smaller than a single corner: the blocks must be cut to the picture instead of writing
    // beyond its rows.
    std::unique_ptr<TDib> tiny(true_color_dib(1, 2));
    set_eck_min(tiny.get());
    EXPECT_EQ(pixel(tiny.get(), 0, 1), (Rgb{1, 1, 1}));
}

}  // namespace
