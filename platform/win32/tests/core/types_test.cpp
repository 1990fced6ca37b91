/*
 * Pins the integer arithmetic behind the Windows types: rounding in MulDiv, channel order, signed
 * mouse halves, DIB row stride and the picture size cap.
 */
#include <gtest/gtest.h>

#include "win32/types.h"

TEST(Types, MulDivRoundsHalfAwayFromZero) {
    // 8*96/72 is 10.67 and gives 11; a zero divisor, or a result past the signed 32-bit range such
    // as 2^30*4/2, gives -1.
    struct Case { int a, b, c, want; } cases[] = {
        {1, 1, 2, 1},   {-1, 1, 2, -1}, {3, 1, 2, 2},    {-3, 1, 2, -2},
        {8, 96, 72, 11}, {10, 10, 0, -1}, {1 << 30, 4, 2, -1}, {7, -1, 2, -4},
    };
    for (auto c : cases) EXPECT_EQ(MulDiv(c.a, c.b, c.c), c.want) << c.a << "*" << c.b << "/" << c.c;
}

TEST(Types, ColorrefHasRedInTheLowByte) {
    EXPECT_EQ(RGB(0, 128, 248), 0xF88000u);
    EXPECT_EQ(GetRValue(0xF88000), 0);
    EXPECT_EQ(GetGValue(0xF88000), 128);
    EXPECT_EQ(GetBValue(0xF88000), 248);
}

TEST(Types, MouseCoordinatesAreSigned16BitHalves) {
    LPARAM l = MAKELPARAM(static_cast<WORD>(-5), 300);
    EXPECT_EQ(GET_X_LPARAM(l), -5);
    EXPECT_EQ(GET_Y_LPARAM(l), 300);
    EXPECT_EQ(LOWORD(0x12345678), 0x5678);
    EXPECT_EQ(HIWORD(0x12345678), 0x1234);
}

TEST(Types, DibStrideAndPictureCap) {
    EXPECT_EQ(dib_stride(1, 24), 4u);
    EXPECT_EQ(dib_stride(5, 1), 4u);
    EXPECT_EQ(dib_stride(33, 1), 8u);
    EXPECT_EQ(dib_stride(3, 8), 4u);
    // The sign of the width does not count: 3 pixels of 24 bits are 9 bytes, padded to 12.
    EXPECT_EQ(dib_stride(-3, 24), 12u);
    EXPECT_TRUE(picture_size_ok(65535, 4096));
    EXPECT_FALSE(picture_size_ok(65536, 1));
    EXPECT_FALSE(picture_size_ok(65535, 65535));
    EXPECT_FALSE(picture_size_ok(0, 10));
}
