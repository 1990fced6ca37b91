// The routines that take a job line apart.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "ostrel/ostrel.h"
#include "testkit/testkit.h"

namespace {

// The first argument of anal_text receives the reduced key and the return value is a count, which
// isn't simply the key's length: "ACgB" keeps four characters but counts 3, because the small
// letter behind the C belongs to the same unit.
TEST(AnalText, Keys) {
    struct Case {
        const char* line;
        const char* key;
        int count;
    };
    // Brackets with their arguments drop out of the key, while a quoted text leaves its capitals:
    // J("Bild A") gives "JBA". The bytes 0xC4 and 0xD6 in the last row are above ASCII and vanish
    // too, leaving "xZ".
    const Case cases[] = {
        {"Cg(3)", "C", 1},       {"FA(1,2)", "FA", 2},       {"sX", "sX", 2},     {"LV(2)", "LV", 2},
        {"Tx", "T", 1},          {"J(\"Bild A\")", "JBA", 3}, {"XCrS", "XCrS", 3}, {"CrS", "CS", 2},
        {"ACgB", "ACgB", 3},     {"aXC", "aXC", 3},           {"XCg", "XCg", 2},   {"x\xC4\xD6Z", "xZ", 2},
    };
    for (const Case& c : cases) {
        std::string line = c.line;
        // Filled with '#' rather than zeros, so a terminator that anal_text fails to write isn't
        // hidden by the buffer.
        std::vector<char> key(line.size() + 1, '#');
        EXPECT_EQ(anal_text(key.data(), line.data()), c.count) << c.line;
        EXPECT_STREQ(key.data(), c.key) << c.line;
    }
    // A line ending in "XC" is read no further than its NUL.
    std::vector<char> exact = {'X', 'C', '\0'};
    std::vector<char> key(3);
    EXPECT_EQ(anal_text(key.data(), exact.data()), 2);
    EXPECT_STREQ(key.data(), "XC");
}

// The finders return a pointer into the caller's own buffer. Round and square brackets are treated
// alike and needn't match: '[' at 2 is the opening one, ')' at 6 the closing one.
TEST(Finders, FirstMatchOrTheEnd) {
    std::string s = "ab[c,d)E";
    EXPECT_EQ(find_klammer(s.data()), s.data() + 2);
    EXPECT_EQ(find_end_klammer(s.data()), s.data() + 6);
    EXPECT_EQ(find_komma(s.data()), s.data() + 4);
    EXPECT_EQ(find_upper(s.data()), s.data() + 7);
    std::string none = "xyz";
    for (auto f : {find_klammer, find_end_klammer, find_komma, find_upper}) {
        // Without a match the result is the terminator, not a null pointer, so a caller may
        // dereference it and test for NUL.
        char* p = f(none.data());
        EXPECT_EQ(p, none.data() + 3);
        EXPECT_EQ(*p, '\0');
    }
}

// The count is one for the opening bracket plus one per comma behind it, whether or not anything
// closes it. Hence "X(" gives 1, and "X(1),x,y" gives 3 because commas after the closing bracket
// count as well.
TEST(CountValues, Cases) {
    const std::pair<const char*, int> cases[] = {
        {"W(5)", 1}, {"F(1,2,3,4,5,6,7,8,9,10,11,12)", 12}, {"Tx", 0}, {"X()", 1}, {"X(", 1}, {"X(1),x,y", 3},
        {"X[1,2]", 2},
    };
    for (auto [line, n] : cases) {
        std::string s = line;
        EXPECT_EQ(count_values(s.data()), n) << line;
    }
}

// Exactly n slots are filled: missing or non-numeric entries become 0, surplus ones are ignored,
// and numbers beyond the int range stop at its limits.
TEST(KlammerAuswerten, Values) {
    struct Case {
        const char* line;
        int n;
        std::vector<int> values;
    };
    const Case cases[] = {
        {"X[ 7,-3,x]", 4, {7, -3, 0, 0}},
        {"X(1,2)", 5, {1, 2, 0, 0, 0}},
        {"X(5,6)", 1, {5}},
        {"X(99999999999)", 1, {2147483647}},
        {"X(-99999999999)", 1, {-2147483647 - 1}},
        {"X no bracket", 2, {0, 0}},
        {"X(+12 ,\t-4)", 2, {12, -4}},
    };
    for (const Case& c : cases) {
        std::string s = c.line;
        // 77 appears in no expected row, so a slot that was left unwritten shows up.
        std::vector<int> v(c.n, 77);
        klammer_auswerten(s.data(), c.n, v.data());
        EXPECT_EQ(v, c.values) << c.line;
    }
}

// A filter is side * side numbers followed by three more: 12 = 9 + 3 gives side 3, 7 = 4 + 3 gives
// 2. The first and last rows change places within the array, and the three trailing numbers stay
// put.
TEST(CheckFilter, SidesAndRowSwaps) {
    std::vector<int> k12 = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    EXPECT_EQ(check_filter(k12.data(), 12), 3);
    EXPECT_EQ(k12, (std::vector<int>{7, 8, 9, 4, 5, 6, 1, 2, 3, 10, 11, 12}));
    std::vector<int> k7 = {1, 2, 3, 4, 5, 6, 7};
    EXPECT_EQ(check_filter(k7.data(), 7), 2);
    EXPECT_EQ(k7, (std::vector<int>{3, 4, 1, 2, 5, 6, 7}));
    std::vector<int> k4 = {1, 2, 3, 4};
    EXPECT_EQ(check_filter(k4.data(), 4), 1);
    EXPECT_EQ(k4, (std::vector<int>{1, 2, 3, 4}));
    // Lengths that don't fit the pattern return 0 and must leave the array as it was.
    for (int n : {10, 3, 2, 0}) {
        std::vector<int> k = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
        EXPECT_EQ(check_filter(k.data(), n), 0) << n;
        EXPECT_EQ(k, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12})) << n;
    }
}

TEST(GetIntArray, ZeroedAndOldReleased) {
    int* a = get_int_array(nullptr, 5);
    ASSERT_NE(a, nullptr);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(a[i], 0);
    a[0] = 3;
    // The old array is handed over here, so a must not be used or freed afterwards.
    int* b = get_int_array(a, 3);
    ASSERT_NE(b, nullptr);
    {
        // Every attempt inside this block fails, so retrying can't rescue the call.
        testkit::AllocFaults faults = testkit::AllocFaults::fail_nth(1, UINT64_MAX);
        EXPECT_EQ(get_int_array(b, 4), nullptr);  // b is released all the same (the leak check sees it)
    }
}

TEST(Warte, VirtualSeconds) {
    testkit::VirtualClock clock;
    const auto t0 = clock.now();
    warte(3);
    EXPECT_GE(clock.now() - t0, 3);
    EXPECT_LE(clock.now() - t0, 4);
    // Taken after the genuine wait, so the loop below shows that zero, negative, NaN and infinite
    // durations add no sleep at all.
    const auto slept = clock.slept_ms();
    for (double s : {0.0, -1.0, std::nan(""), std::numeric_limits<double>::infinity(),
                     -std::numeric_limits<double>::infinity()})
        warte(s);
    EXPECT_EQ(clock.slept_ms(), slept);
}

}  // namespace
