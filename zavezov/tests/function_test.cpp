// The function engine: the kernel table, the rank filter's parameters and
// the dispatch of each code to the colour-system object.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "dialoge/workbase.h"
#include "farben/farben.h"
#include "host.h"
#include "kernels.h"
#include "ostrel/ostrel.h"
#include "owl/dib.h"

using namespace dhost;

namespace {

// Records the virtual operations the engine reaches.
struct RecordingRGB : RGB_Class {
    RecordingRGB() : RGB_Class(nullptr) {}
    std::vector<std::string> Calls;
    TDib* MixPartner = nullptr;
    int MixStrength = 0;
    int Limit[3] = {};
    int FilterK = 0;
    // Each override notes the call and its arguments and then runs the base version, so the engine
    // still gets real pictures while the test sees the route taken.
    TDib* filter(int k, int* kernel, TDib* picture, int components) override {
        Calls.push_back("filter");
        FilterK = k;
        return RGB_Class::filter(k, kernel, picture, components);
    }
    TDib* mix(TDib* first, TDib* second, int components, int a) override {
        Calls.push_back("mix");
        MixPartner = second;
        MixStrength = a;
        return RGB_Class::mix(first, second, components, a);
    }
    // Limit keeps the arguments of the last call only, in the order components, low, high.
    void LimitCut(TDib* picture, TDib* reference, int components, int low, int high) override {
        Calls.push_back("LimitCut");
        Limit[0] = components;
        Limit[1] = low;
        Limit[2] = high;
        RGB_Class::LimitCut(picture, reference, components, low, high);
    }
};

// Drives the function engine of a TWorkBase tool with a recording colour system in the panel.
// Kernel and Apply both set the function number and strength in the shared parameters first,
// because the engine takes them from there and not as arguments.
class FunctionEngine : public ::testing::Test {
protected:
    void SetUp() override {
        host = std::make_unique<THost>();
        host->SetPicture(pattern_dib(16, 16));
        tool = new TWorkBase(host->Panel);
        host->Panel->InstallTool(tool);
        // The recording system stands in the panel's colour-system field.
        saved = host->Panel->System;
        host->Panel->System = &system;
    }
    void TearDown() override {
        // The recording system is a member of the fixture, so the panel must have its own object
        // back before the host is destroyed.
        host->Panel->System = saved;
        host.reset();
        testkit_close();
    }
    // Only declared here, since the header with the window helpers is included further down,
    // outside the unnamed namespace.
    static void testkit_close();
    std::vector<int> Kernel(int code, int s) {
        host->Params.FunctionNumber = code;
        host->Params.FunctionStrength = s;
        int* k = tool->gib_filter_array();
        // Codes below 72 give 12 numbers: nine weights, then offset, divisor, offset. From 72 on
        // there are 28: 25 weights and the same three. The array comes from new[] and belongs to
        // the caller, who frees it once it is copied.
        std::vector<int> out(k, k + (code < 72 ? 12 : 28));
        delete[] k;
        return out;
    }
    // Returns a new picture that the caller must delete, or null when the function cannot be
    // carried out.
    TDib* Apply(int code, int s) {
        host->Params.FunctionNumber = code;
        host->Params.FunctionStrength = s;
        return tool->DoFunction(host->Panel->Picture);
    }
    std::unique_ptr<THost> host;
    TWorkBase* tool = nullptr;
    RecordingRGB system;
    TFarbSystem* saved = nullptr;
};

}  // namespace

#include "testkit/window_input.h"
void FunctionEngine::testkit_close() { testkit::close_all_windows(); }

namespace {

struct KernelCase {
    int code, s;
    // Positions count row by row, so 4 is the centre of a 3 x 3 kernel.
    std::map<int, int> weights;  // position: weight; every other position 0
    int off1, div, off2;
};

TEST_F(FunctionEngine, KernelTable) {
    const KernelCase cases[] = {
        {0, 20, {{0, -1}, {4, 21}}, 63, 21, 4},
        {12, 40, {{0, 16}, {8, -16}, {4, 2}}, 0, 2, 0},
        {23, 2, {{3, 16}, {6, -8}, {8, -8}, {4, 40}}, 0, 40, 0},
        {31, 2, {{3, -16}, {6, 8}, {8, 8}, {4, 40}}, 0, 40, 0},
        {44, 2, {{0, -4}, {2, -4}, {6, -4}, {8, -4}, {4, 56}}, 0, 40, 0},
        {70, 1, {{0, -2}, {1, -2}, {2, -2}, {3, -2}, {5, -2}, {6, -2}, {7, -2}, {8, -2}, {4, 56}}, 0, 40, 0},
        {71, 1, {{0, 2}, {1, 2}, {2, 2}, {3, 2}, {5, 2}, {6, 2}, {7, 2}, {8, 2}, {4, 40}}, 0, 56, 0},
    };
    for (const KernelCase& c : cases) {
        SCOPED_TRACE(c.code);
        std::vector<int> k = Kernel(c.code, c.s);
        ASSERT_EQ(k.size(), 12u);
        // A position missing from the map must be 0, so a stray weight is found as well.
        for (int p = 0; p < 9; ++p) EXPECT_EQ(k[p], c.weights.count(p) ? c.weights.at(p) : 0) << p;
        EXPECT_EQ(k[9], c.off1);
        EXPECT_EQ(k[10], c.div);
        EXPECT_EQ(k[11], c.off2);
    }
    // In a 5 x 5 kernel the centre is position 12 and the divisor position 26; the first five
    // numbers are one row.
    std::vector<int> k72 = Kernel(72, 1);
    ASSERT_EQ(k72.size(), 28u);
    EXPECT_EQ(std::vector<int>(k72.begin(), k72.begin() + 5), (std::vector<int>{2, 3, 2, 0, 0}));
    EXPECT_EQ(k72[12], 40);
    EXPECT_EQ(k72[24], -4);
    EXPECT_EQ(k72[26], 40);
    std::vector<int> k81 = Kernel(81, 1);
    for (int p = 0; p < 25; ++p) EXPECT_EQ(k81[p], p == 12 ? 40 : 1);
    EXPECT_EQ(k81[26], 65);
    // These codes are no kernels, and the engine answers with 28 zeros whatever the strength.
    for (int code = 82; code < 90; ++code) EXPECT_EQ(Kernel(code, 7), std::vector<int>(28, 0)) << code;
    // Every 3 x 3 family keeps its weights and centre balanced against the divisor.
    for (int code = 12; code < 70; ++code) {
        std::vector<int> k = Kernel(code, 5);
        int sum = 0;
        // The weights must add up to the divisor so that an even area keeps its value. Code 23 at
        // strength 2 has 16 - 8 - 8 + 40 = 40 over 40. Code 0 is left out of the loop: at strength
        // 20 it has -1 + 21 = 20 over 21.
        for (int p = 0; p < 9; ++p) sum += k[p];
        EXPECT_EQ(sum, k[10]) << code;
    }
}

TEST(RankFilter, ThresholdRankAndKey) {
    // Columns are strength, threshold, rank. The strengths listed below 5 have rank 0 and
    // threshold 4 minus the strength, so 1 gives 3. From 5 on the threshold stays 4 and the rank
    // is a fifth of the strength, so 20 gives 4.
    const int table[][3] = {{1, 3, 0}, {4, 0, 0}, {5, 4, 1}, {20, 4, 4}, {40, 4, 8}};
    for (auto& row : table) {
        int threshold, rank;
        rank_parameters(row[0], &threshold, &rank);
        EXPECT_EQ(threshold, row[1]) << row[0];
        EXPECT_EQ(rank, row[2]) << row[0];
    }
    // The key is the lowest bit set in the component mask: 6 is binary 110 and gives 2, 5 is 101
    // and gives 1.
    EXPECT_EQ(rank_key(6), 2);
    EXPECT_EQ(rank_key(5), 1);
    EXPECT_EQ(rank_key(4), 4);
}

TEST_F(FunctionEngine, EachCodeReachesItsOperation) {
    host->Params.ComponentMask = 7;
    RGB_Class plain(nullptr);
    TDib* picture = host->Panel->Picture;
    struct Direct {
        int code;
        std::function<TDib*()> expected;
    };
    const int s = 9;
    // Codes 83 and 84 share one operation and differ in the sign of the strength, and so do 85 and
    // 86.
    const Direct direct[] = {
        {83, [&] { return plain.alter(picture, 7, s); }},  {84, [&] { return plain.alter(picture, 7, -s); }},
        {85, [&] { return plain.gamma(7, s, picture); }},  {86, [&] { return plain.gamma(7, -s, picture); }},
        {88, [&] { return plain.abstufen(picture, 7, s); }}, {89, [&] { return plain.digit(picture, 7, s); }},
    };
    for (const Direct& d : direct) {
        SCOPED_TRACE(d.code);
        std::unique_ptr<TDib> got(Apply(d.code, s)), want(d.expected());
        ASSERT_NE(got, nullptr);
        EXPECT_TRUE(same_pixels(got.get(), want.get()));
    }
    // None of these six codes may pass through filter, mix or LimitCut.
    EXPECT_TRUE(system.Calls.empty());

    std::unique_ptr<TDib> filtered(Apply(75, 3));
    EXPECT_EQ(system.Calls, std::vector<std::string>{"filter"});
    EXPECT_EQ(system.FilterK, 5);

    // The rank filter with mask 0 is an unchanged copy and calls nothing.
    host->Params.ComponentMask = 0;
    system.Calls.clear();
    std::unique_ptr<TDib> copy(Apply(82, 20));
    ASSERT_NE(copy, nullptr);
    // Even an unchanged result must be a separate object, because the caller deletes what it gets.
    EXPECT_NE(copy.get(), picture);
    EXPECT_TRUE(same_pixels(copy.get(), picture));
    host->Params.ComponentMask = 6;
    // Strength 20 stands for threshold 4 and rank 4, and mask 6 for key 2, as in the rank test
    // above.
    std::unique_ptr<TDib> ranked(Apply(82, 20)), expected(plain.order_filter(4, 4, 3, std::vector<int>(12, 1).data(), picture, 6, 2));
    EXPECT_TRUE(same_pixels(ranked.get(), expected.get()));
}

TEST_F(FunctionEngine, MixTakesTheListNodeOrTheFirst) {
    TEntryList list({3, 5});
    list.Bind(host->Params, 3);
    // The tool was installed before the list was bound, so it is handed the list here.
    tool->WindowList = host->Params.WindowList;
    // Code 90 means the first node and 91 the second. The list has two nodes, so 92 and 99 run
    // past its end and fall back to the first.
    for (auto [code, partner] : {std::pair{90, 0}, std::pair{91, 1}, std::pair{92, 0}, std::pair{99, 0}}) {
        SCOPED_TRACE(code);
        std::unique_ptr<TDib> r(Apply(code, 10));
        EXPECT_NE(r, nullptr);
        EXPECT_EQ(system.MixPartner, list.Entries[partner]->Dib);
        EXPECT_EQ(system.MixStrength, 10);
    }
    // A node without picture, and an empty list, give nothing.
    system.Calls.clear();
    TDib* keep = list.Entries[0]->Dib;
    list.Entries[0]->Dib = nullptr;
    EXPECT_EQ(Apply(90, 10), nullptr);
    list.Entries[0]->Dib = keep;
    SWindowEntry* head = list.Head;
    list.Head = nullptr;
    EXPECT_EQ(Apply(90, 10), nullptr);
    // The head and the picture are put back so that the list is whole again when it is destroyed.
    list.Head = head;
    EXPECT_TRUE(system.Calls.empty());
}

TEST_F(FunctionEngine, LogicModeAndRangeWindow) {
    TDib* picture = host->Panel->Picture;
    RGB_Class plain(nullptr);
    host->Params.ComponentMask = 3;
    host->Params.LogicMode = 0;
    std::unique_ptr<TDib> copyMode(Apply(83, 30)), direct(plain.alter(picture, 3, 30));
    EXPECT_TRUE(same_pixels(copyMode.get(), direct.get()));

    host->Params.LogicMode = 3;
    std::unique_ptr<TDib> xorMode(Apply(83, 30));
    // LogicCat works in place on its picture, so the comparison with the plain result had to come
    // before this line.
    plain.LogicCat(3, 3, direct.get(), picture);
    EXPECT_TRUE(same_pixels(xorMode.get(), direct.get()));
    host->Params.LogicMode = 0;

    // An open range window limits every function, the mix and the rank filter too.
    host->Panel->EvCommand(CM_OPEN_RANGE_LIMITS, 0, 0);
    auto* frame = dynamic_cast<TRangeFrameStub*>(host->Panel->RangeWindow);
    ASSERT_NE(frame, nullptr);
    auto* recording = new RecordingRGB;
    // The client's own system is freed because the recorder takes its place in the field.
    delete frame->Client->System;
    frame->Client->System = recording;
    frame->Client->Mask = 2;
    frame->Client->Low = 30;
    frame->Client->High = 140;
    TEntryList list({1});
    list.Bind(host->Params, 1);
    tool->WindowList = host->Params.WindowList;
    // The codes stand for a kernel, the rank filter, 87 and the mix. The range client has a colour
    // system of its own, so the filter and mix calls go to the panel's system and the recorder
    // sees LimitCut alone.
    for (int code : {0, 82, 87, 90}) {
        SCOPED_TRACE(code);
        recording->Calls.clear();
        std::unique_ptr<TDib> r(Apply(code, 5));
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(recording->Calls, std::vector<std::string>{"LimitCut"});
        // The mask comes from the range window, where it is 2, and not from the parameters, where
        // it is 3.
        EXPECT_EQ(recording->Limit[0], 2);
        EXPECT_EQ(recording->Limit[1], 30);
        EXPECT_EQ(recording->Limit[2], 140);
    }
}

TEST_F(FunctionEngine, NothingWithoutAColourSystem) {
    // TearDown puts the saved system back, so it need not be restored here.
    host->Panel->System = nullptr;
    EXPECT_EQ(Apply(83, 5), nullptr);
    EXPECT_EQ(Apply(0, 5), nullptr);
}

TEST_F(FunctionEngine, ShiftWithRealFarben) {
    host->Panel->System = saved;  // the colour-system dialog's RGB object
    host->SetPicture(solid_dib(5, 3, 100, 100, 100));
    host->Params.ComponentMask = 7;
    std::unique_ptr<TDib> r(Apply(83, 20));
    ASSERT_NE(r, nullptr);
    // The shift is (20 x 255 + 1) >> 8 = 19 of each component's range of 255.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) EXPECT_EQ(dib_pixel(r.get(), x, y), RGB(119, 119, 119));
}

TEST(PictureNumbers, TextByMagnitude) {
    char text[16];
    // The text is three characters wide in each case: the prefix shrinks from two characters to
    // one and then to none as the number grows.
    for (auto [n, want] : {std::pair{7, "B.7"}, std::pair{42, "B42"}, std::pair{123, "123"}}) {
        picture_number_text(n, text, sizeof text);
        EXPECT_STREQ(text, want);
    }
}

}  // namespace
