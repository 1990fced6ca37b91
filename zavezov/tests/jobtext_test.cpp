// The job text splitters, the stroke points and the key-letter tables.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "dialoge/cmids.h"
#include "dialoge/jobtext.h"
#include "ostrel/ostrel.h"

namespace {

// The text in an exact block of length + 1 bytes, as a job text is held.
struct TBlock {
    // The block ends right after the terminator, so a splitter that reads or writes past Length +
    // 1 bytes leaves the allocation, where a memory checker can catch it. Empty text still gets
    // one byte, holding the NUL.
    explicit TBlock(const std::string& s) : Length(static_cast<int>(s.size())), Data(new char[s.size() + 1]) {
        std::memcpy(Data, s.data(), s.size());
        Data[s.size()] = '\0';
    }
    ~TBlock() { delete[] Data; }
    // The destructor frees Data, so a copied block would free the same memory twice.
    TBlock(const TBlock&) = delete;
    TBlock& operator=(const TBlock&) = delete;
    int Length;
    char* Data;
};

// Each line is copied into a string inside the callback, because the block is gone once this
// returns. Returning true keeps the run going.
std::vector<std::string> split_all(const std::string& s) {
    TBlock b(s);
    std::vector<std::string> lines;
    job_split_all(b.Data, b.Length, [&](char* line) {
        lines.emplace_back(line);
        return true;
    });
    return lines;
}

// job_next_line moves next and remaining on through their addresses, so both must live across the
// whole loop. A null result ends it, and next must then be null too, even for empty text.
std::vector<std::string> split_steps(const std::string& s) {
    TBlock b(s);
    std::vector<std::string> lines;
    char* next = b.Data;
    int remaining = b.Length;
    while (char* line = job_next_line(&next, &remaining)) lines.emplace_back(line);
    EXPECT_EQ(next, nullptr);
    return lines;
}

std::vector<int> values_of(const std::string& line) {
    std::string copy = line;
    const int n = count_values(copy.data());
    // The spare slot keeps the buffer non-empty when n is 0; the resize below drops it again.
    std::vector<int> v(n + 1);
    klammer_auswerten(copy.data(), n, v.data());
    v.resize(n);
    return v;
}

using Lines = std::vector<std::string>;

// Both runners get the same text, each in a fresh block, so one case shows where their results
// part.
struct SplitCase {
    const char* name;
    std::string text;
    Lines all;    // the whole-text runner
    Lines steps;  // the step runner
};

// A line starts at its first capital, and one without a capital is dropped. The whole-text runner
// turns a backslash and the break after it into one space per byte, so backslash CR LF gives
// three; the step runner joins the lines too but leaves those bytes in place. A quoted break stays
// inside the line for the whole-text runner only: the step runner cuts there and then drops the
// rest, b"), for want of a capital.
const SplitCase kSplitCases[] = {
    {"no final line break", "A(10)", {"A(10)"}, {"A(10)"}},
    {"blank lines and lines without capitals", "\r\n\r\n  xyz A(10)\r\nlower only\r\n\r\nG(5)\r\n",
     {"A(10)", "G(5)"}, {"A(10)", "G(5)"}},
    {"CR LF", "A(1)\r\nG(5)\r\n", {"A(1)", "G(5)"}, {"A(1)", "G(5)"}},
    {"LF alone", "A(1)\nG(5)\n", {"A(1)", "G(5)"}, {"A(1)", "G(5)"}},
    {"CR alone", "A(1)\rG(5)", {"A(1)", "G(5)"}, {"A(1)", "G(5)"}},
    {"backslash CR LF", "A(1,\\\r\n2)\r\nG(5)", {"A(1,   2)", "G(5)"}, {"A(1,\\\r\n2)", "G(5)"}},
    {"backslash LF", "A(1,\\\n2)\nG(5)", {"A(1,  2)", "G(5)"}, {"A(1,\\\n2)", "G(5)"}},
    {"quoted line break", "S T(\"a\r\nb\")\r\nG(5)", {"S T(\"a\r\nb\")", "G(5)"},
     {"S T(\"a", "G(5)"}},
    {"backslash at the very end", "A(1)\\", {"A(1) "}, {"A(1)\\"}},
    {"backslash one before the end", "A(1)\\\r", {"A(1)  "}, {"A(1)\\\r"}},
    {"backslash two before the end", "A(1)\\\r\n", {"A(1)   "}, {"A(1)\\\r\n"}},
    {"open quote at the end", "S T(\"", {"S T(\""}, {"S T(\""}},
    {"quote closed at the end", "S T(\"a\"", {"S T(\"a\""}, {"S T(\"a\""}},
    {"nothing but lower case", "abc\r\n", {}, {}},
    {"empty", "", {}, {}},
};

TEST(JobSplit, WholeTextRunner) {
    for (const SplitCase& c : kSplitCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(split_all(c.text), c.all);
    }
}

TEST(JobSplit, StepRunner) {
    for (const SplitCase& c : kSplitCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(split_steps(c.text), c.steps);
    }
}

TEST(JobSplit, JoinedLinesCarryTheirValues) {
    // The spaces left by the join don't disturb the second number, as atol skips leading blanks.
    EXPECT_EQ(values_of(split_all("A(1,\\\r\n2)")[0]), (std::vector<int>{1, 2}));
    EXPECT_EQ(values_of(split_all("A(1,\\\n2)")[0]), (std::vector<int>{1, 2}));
    // The step runner keeps the break, and atol stops at the backslash.
    EXPECT_EQ(values_of(split_steps("A(1,\\\r\n2)")[0]), (std::vector<int>{1, 0}));
}

TEST(JobSplit, WholeTextRunnerStopsWhenALineFails) {
    TBlock b("A(1)\r\nB(2)\r\nC(3)\r\n");
    std::vector<std::string> seen;
    // The callback returns false on its second call. The count of 2 includes that failing line,
    // and C(3) is never handed over.
    const int run = job_split_all(b.Data, b.Length, [&](char* line) {
        seen.emplace_back(line);
        return seen.size() < 2;
    });
    EXPECT_EQ(run, 2);
    EXPECT_EQ(seen, (Lines{"A(1)", "B(2)"}));
}

TEST(JobSplit, LengthBoundsTheScanBeforeTheNul) {
    // Only the first 4 bytes belong to the text.
    TBlock b("A(1)\\\r\nG(5)");
    // Index 4 held the backslash. G(5) still lies behind the NUL, so a scan that ignored the
    // length of 4 could pick it up.
    b.Data[4] = '\0';
    std::vector<std::string> all;
    job_split_all(b.Data, 4, [&](char* line) {
        all.emplace_back(line);
        return true;
    });
    EXPECT_EQ(all, (Lines{"A(1)"}));
}

struct StrokeCase {
    const char* name;
    std::vector<int> values;
    bool ok;
    // Stays empty when the values are refused, but also for an accepted stroke shorter than its
    // step.
    std::vector<TPoint> points;
};

// Four values are start and end, x before y, and the end point comes out twice. A fifth value is
// the step, whose sign doesn't matter. Points are then laid so that the last one hits the end and
// the start is left out: length 10 with step 3 has three whole steps, giving 4, 7 and 10.
TEST(JobStroke, MovePoints) {
    const StrokeCase cases[] = {
        {"one point", {6, 5}, true, {{6, 5}}},
        {"straight", {0, 0, 3, 1}, true, {{0, 0}, {1, 1}, {2, 1}, {3, 1}, {3, 1}}},
        {"straight backwards", {3, 0, 0, 0}, true, {{3, 0}, {2, 0}, {1, 0}, {0, 0}, {0, 0}}},
        {"no length", {2, 2, 2, 2}, true, {{2, 2}, {2, 2}}},
        {"in steps", {0, 0, 10, 0, 3}, true, {{4, 0}, {7, 0}, {10, 0}}},
        {"negative step", {0, 0, 10, 0, -5}, true, {{5, 0}, {10, 0}}},
        {"step longer than the stroke", {0, 0, 2, 0, 3}, true, {}},
        {"step 0", {0, 0, 10, 0, 0}, false, {}},
        {"one value", {1}, false, {}},
        {"three values", {1, 2, 3}, false, {}},
    };
    for (const StrokeCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<TPoint> points;
        EXPECT_EQ(job_stroke(c.values.data(), static_cast<int>(c.values.size()), points), c.ok);
        EXPECT_EQ(points, c.points);
    }
}

// The second letter decides for H: S picks HSV, while E or none gives HEG. With no letter at all,
// the system falls back to RGB and the logic to plain copy.
TEST(JobKeys, ColourSystemAndLogicLetters) {
    EXPECT_EQ(job_system_command('R', 0), CM_SYSTEM_RGB);
    EXPECT_EQ(job_system_command('H', 'S'), CM_SYSTEM_HSV);
    EXPECT_EQ(job_system_command('H', 'E'), CM_SYSTEM_HEG);
    EXPECT_EQ(job_system_command('H', 0), CM_SYSTEM_HEG);
    EXPECT_EQ(job_system_command('I', 'B'), CM_SYSTEM_IBR);
    EXPECT_EQ(job_system_command('Y', 'C'), CM_SYSTEM_YCC);
    EXPECT_EQ(job_system_command('W', 0), CM_SYSTEM_GBG);
    EXPECT_EQ(job_system_command('G', 0), CM_SYSTEM_RGB);
    EXPECT_EQ(job_system_command(0, 0), CM_SYSTEM_RGB);
    EXPECT_EQ(job_logic_command('A'), CM_LOGIC_AND);
    EXPECT_EQ(job_logic_command('O'), CM_LOGIC_OR);
    EXPECT_EQ(job_logic_command('X'), CM_LOGIC_XOR);
    EXPECT_EQ(job_logic_command(0), CM_LOGIC_COPY);
}

}  // namespace
