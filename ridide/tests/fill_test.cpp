// Region fill: the 4-connected region of the seed's classes, marked in a mask.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "farben_internal.h"
#include "test_util.h"

using namespace ftest;

namespace {

std::vector<char> fill(TFarbSystem* s, TDib* pic, int comps, int x, int y, std::vector<char> mask = {}) {
    if (mask.empty()) mask.assign(static_cast<std::size_t>(pic->Width()) * pic->Height(), 0);
    TPoint seed(x, y);
    s->SetFill(comps, mask.data(), seed, pic);
    return mask;
}

char at(const std::vector<char>& mask, const TDib* pic, int x, int y) {
    return mask[static_cast<std::size_t>(y) * pic->Width() + x];
}

TEST(SetFill, OneColourMarksEverything) {
    Dib pic = filled(7, 5, {10, 20, 30});
    auto rgb = sys(0);
    auto mask = fill(rgb.get(), pic.get(), 7, 3, 2);
    for (char m : mask) EXPECT_EQ(m, 3);
    EXPECT_EQ(rgb->dib, pic.get());
}

TEST(SetFill, MaskRowStopsTheFill) {
    Dib pic = filled(6, 6, {10, 20, 30});
    auto rgb = sys(0);
    std::vector<char> mask(36, 0);
    for (int x = 0; x < 6; ++x) mask[3 * 6 + x] = 9;
    mask = fill(rgb.get(), pic.get(), 7, 1, 1, mask);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x) EXPECT_EQ(at(mask, pic.get(), x, y), y < 3 ? 3 : (y == 3 ? 9 : 0)) << x << "," << y;
}

TEST(SetFill, DiagonalTouchStaysOutAndNeighboursEndTested) {
    // A white seed region of one pixel; a white pixel touching it diagonally.
    Dib pic = filled(5, 5, {0, 0, 0});
    put(pic.get(), 2, 2, {255, 255, 255});
    put(pic.get(), 3, 3, {255, 255, 255});
    auto rgb = sys(0);
    auto mask = fill(rgb.get(), pic.get(), 7, 2, 2);
    EXPECT_EQ(at(mask, pic.get(), 2, 2), 3);
    EXPECT_EQ(at(mask, pic.get(), 3, 3), 0);
    for (auto [x, y] : {std::pair{1, 2}, std::pair{3, 2}, std::pair{2, 1}, std::pair{2, 3}})
        EXPECT_EQ(at(mask, pic.get(), x, y), 2) << x << "," << y;
}

TEST(SetFill, MatchClasses) {
    struct Case {
        int number, comps;
        Rgb seed, other;
        bool inside;
    };
    const Case cases[] = {
        {0, 1, {100, 0, 0}, {96, 255, 3}, true},   {0, 1, {100, 0, 0}, {111, 7, 200}, true},
        {0, 1, {100, 0, 0}, {95, 0, 0}, false},    {0, 1, {100, 0, 0}, {112, 0, 0}, false},
        {3, 2, {100, 100, 100}, {115, 100, 99}, true},   // component 1 = 31
        {3, 2, {100, 100, 100}, {84, 100, 99}, true},    // -31
        {3, 2, {100, 100, 100}, {84, 100, 100}, false},  // -32
        {3, 2, {100, 100, 100}, {116, 100, 100}, false}, // 32
    };
    for (const Case& c : cases) {
        auto s = sys(c.number);
        Dib pic = make(2, 1, [&](int x, int) { return x == 0 ? c.seed : c.other; });
        auto mask = fill(s.get(), pic.get(), c.comps, 0, 0);
        EXPECT_EQ(at(mask, pic.get(), 1, 0), c.inside ? 3 : 2) << c.other[0] << "," << c.other[1] << "," << c.other[2];
    }
    // Class -1 and class 1 hold together each.
    auto ibr = sys(3);
    Dib pic = make(2, 1, [](int x, int) { return x == 0 ? Rgb{84, 100, 100} : Rgb{70, 100, 100}; });
    auto mask = fill(ibr.get(), pic.get(), 2, 0, 0);
    EXPECT_EQ(at(mask, pic.get(), 1, 0), 3);
}

TEST(SetFill, MarkedSeedAndSeedOutside) {
    Dib pic = filled(4, 3, {9, 9, 9});
    auto rgb = sys(0);
    std::vector<char> mask(12, 0);
    mask[1 * 4 + 1] = 8;
    mask = fill(rgb.get(), pic.get(), 7, 1, 1, mask);
    EXPECT_EQ(at(mask, pic.get(), 1, 1), 8);
    EXPECT_EQ(at(mask, pic.get(), 0, 0), 3);
    EXPECT_EQ(at(mask, pic.get(), 3, 2), 3);
    for (auto [x, y] : {std::pair{-1, 0}, std::pair{4, 0}, std::pair{0, 3}, std::pair{0, -1}}) {
        std::vector<char> untouched(12, 0);
        untouched[5] = 1;
        EXPECT_EQ(fill(rgb.get(), pic.get(), 7, x, y, untouched), untouched);
    }
}

// Exposes the fill with an explicit mask size.
class SizedFill : public RGB_Class {
public:
    SizedFill() : RGB_Class(nullptr) {}
    using TFarbSystem::fill_region;
};

TEST(SetFill, MaskOfAnotherSizeIsRefused) {
    Dib pic = filled(4, 3, {9, 9, 9});
    SizedFill s;
    std::vector<char> mask(12, 0);
    TPoint seed(0, 0);
    s.fill_region(7, mask.data(), 11, seed, pic.get());
    EXPECT_EQ(mask, std::vector<char>(12, 0));
    s.fill_region(7, mask.data(), 12, seed, pic.get());
    EXPECT_EQ(mask, std::vector<char>(12, 3));
}

TEST(SetFill, SerpentineRegionIsFilledCompletely) {
    // A one-pixel path that winds down and to the left from the top right:
    // rows of the path alternate direction, linked at alternating ends.
    const int w = 21, h = 21;
    std::vector<std::string> rows(h, std::string(w, '.'));
    for (int y = h - 1; y >= 0; y -= 2) {
        for (int x = 0; x < w; ++x) rows[y][x] = '#';
        if (y >= 2) rows[y - 1][((h - 1 - y) / 2) % 2 == 0 ? 0 : w - 1] = '#';
    }
    // Also a spiral arm that runs left along the bottom and then up.
    Dib pic = make(w, h, [&](int x, int y) { return rows[y][x] == '#' ? Rgb{255, 255, 255} : Rgb{0, 0, 0}; });
    auto rgb = sys(0);
    auto mask = fill(rgb.get(), pic.get(), 7, w - 1, h - 1);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const char m = at(mask, pic.get(), x, y);
            if (rows[y][x] == '#')
                EXPECT_EQ(m, 3) << x << "," << y;
            else
                EXPECT_NE(m & 1, 1) << x << "," << y;
        }
}

}  // namespace

namespace {

// The faster traversal marks exactly what the passes over the mask mark.
TEST(SetFill, SameMarksAsThePasses) {
    Draw next(7);
    for (int n = 0; n < 6; ++n)
        for (int trial = 0; trial < 16; ++trial) {
            const int w = 1 + int(next(60)), h = 1 + int(next(60));
            // Few colours, so that regions grow and wind.
            const Rgb palette[4] = {{10, 200, 30}, {12, 198, 35}, {200, 20, 40}, {90, 90, 90}};
            // Two colours give regions that wind through the whole picture.
            const unsigned colours = trial < 8 ? 4 : 2;
            Dib pic = make(w, h, [&](int, int) { return palette[next(colours)]; });
            // Every other mask holds no byte of exactly 4 (the traversal by
            // runs); the others may (the passes).
            std::vector<char> mask(std::size_t(w) * h, 0);
            const bool fours = trial % 2 == 0;
            for (char& m : mask) {
                const unsigned r = next(40);
                m = r == 0 ? 8 : r == 1 ? (fours ? 4 : 12) : r == 2 ? 5 : r == 3 ? 7 : 0;
            }
            std::vector<char> reference = mask;
            auto s = sys(n);
            const int comps = int(next(8));
            TPoint p(int(next(w)), int(next(h)));
            TPoint q = p;
            s->SetFill(comps, mask.data(), p, pic.get());
            farben_detail::fill_by_passes(s.get(), comps, reference.data(), q, pic.get());
            for (std::size_t i = 0; i < mask.size(); ++i)
                ASSERT_EQ(int(mask[i]), int(reference[i]))
                    << n << " " << trial << " at " << i % w << "," << i / w << " seed " << q.x << "," << q.y;
        }
}

}  // namespace
