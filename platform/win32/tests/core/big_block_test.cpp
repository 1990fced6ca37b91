#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "win32/memory.h"

namespace {

constexpr std::size_t kMB = std::size_t{1} << 20;
constexpr std::size_t kPage = 4096;

// Builds that keep freed mappings (sanitizer builds take every block from
// the heap and keep none).
bool keeps_blocks() {
    win32::drop_kept_big_blocks();
    void* p = win32::big_block_alloc(win32::kBigBlockMapFrom, false);
    win32::big_block_free(p, win32::kBigBlockMapFrom);
    const bool kept = win32::big_blocks_kept().blocks == 1;
    win32::drop_kept_big_blocks();
    return kept;
}

// One byte in every page, and the last one: enough to see a block that was
// handed out without the clearing asked for.
bool reads_zero(const unsigned char* p, std::size_t bytes) {
    for (std::size_t i = 0; i < bytes; i += kPage)
        if (p[i] != 0) return false;
    return bytes == 0 || p[bytes - 1] == 0;
}

}  // namespace

// A block freed dirty and asked for again: zeroed when asked, otherwise
// handed back as it was left, in builds that keep blocks.
TEST(BigBlocks, ReusedBlocksAreZeroedOnlyWhenAsked) {
    const bool keeping = keeps_blocks();
    for (std::size_t bytes : {std::size_t{100}, 3 * kMB, win32::kBigBlockMapFrom, std::size_t{36000054}}) {
        SCOPED_TRACE(bytes);
        auto* dirty = static_cast<unsigned char*>(win32::big_block_alloc(bytes, false));
        ASSERT_NE(dirty, nullptr);
        std::memset(dirty, 0xAB, bytes);
        win32::big_block_free(dirty, bytes);

        auto* zeroed = static_cast<unsigned char*>(win32::big_block_alloc(bytes, true));
        ASSERT_NE(zeroed, nullptr);
        EXPECT_TRUE(reads_zero(zeroed, bytes));
        if (keeping && bytes >= win32::kBigBlockMapFrom) {
            EXPECT_EQ(zeroed, dirty);
        }
        std::memset(zeroed, 0xCD, bytes);
        win32::big_block_free(zeroed, bytes);

        auto* unset = static_cast<unsigned char*>(win32::big_block_alloc(bytes, false));
        ASSERT_NE(unset, nullptr);
        if (keeping && bytes >= win32::kBigBlockMapFrom) {
            EXPECT_EQ(unset, zeroed);
            EXPECT_EQ(unset[0], 0xCD);
            EXPECT_EQ(unset[bytes - 1], 0xCD);
        }
        unset[0] = unset[bytes - 1] = 1;  // the whole size is writable
        win32::big_block_free(unset, bytes);
    }
    win32::drop_kept_big_blocks();
}

// A kept block serves requests it fits without wasting more than a quarter
// of them; others get a fresh, zeroed mapping.
TEST(BigBlocks, KeptBlocksServeOnlyNearFits) {
    if (!keeps_blocks()) GTEST_SKIP() << "sanitizer builds keep no blocks";
    struct Case {
        std::size_t kept, asked;
        bool reused;
    } cases[] = {
        {20 * kMB, 20 * kMB, true},       {20 * kMB, 19 * kMB + 1, true}, {20 * kMB, 16 * kMB, true},
        {20 * kMB, 14 * kMB, false},      {20 * kMB, 21 * kMB, false},    {10 * kMB, 9 * kMB, true},
        {36 * kMB, win32::kBigBlockMapFrom, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.kept << " for " << c.asked);
        auto* p = static_cast<unsigned char*>(win32::big_block_alloc(c.kept, false));
        ASSERT_NE(p, nullptr);
        std::memset(p, 0x11, c.kept);
        win32::big_block_free(p, c.kept);
        auto* q = static_cast<unsigned char*>(win32::big_block_alloc(c.asked, true));
        ASSERT_NE(q, nullptr);
        EXPECT_EQ(q == p, c.reused);
        EXPECT_TRUE(reads_zero(q, c.asked));
        // A reused block keeps no more than the request's mapping: the rest
        // would outlive its free, which knows only the size asked.
        const std::size_t len = (c.asked + 2 * kMB - 1) / (2 * kMB) * (2 * kMB);
        if (q == p && c.kept > len) {
            EXPECT_NE(::madvise(p + len, c.kept - len, MADV_NORMAL), 0) << "the spare tail is still mapped";
        }
        EXPECT_EQ(win32::big_blocks_kept().blocks, c.reused ? 0u : 1u);
        win32::big_block_free(q, c.asked);
        win32::drop_kept_big_blocks();
    }
}

// The store never holds more than its bounds: the oldest blocks go first, and
// a block over the byte bound is never kept.
TEST(BigBlocks, KeptBlocksStayWithinTheBounds) {
    if (!keeps_blocks()) GTEST_SKIP() << "sanitizer builds keep no blocks";
    // Two fifths of the byte bound, whole huge pages: two fit, three do not.
    const std::size_t big = (win32::kBigBytesKept * 2 / 5) & ~(2 * kMB - 1);
    const std::size_t sizes[] = {10 * kMB, 12 * kMB, 14 * kMB, 16 * kMB, 18 * kMB, big,
                                 big,      big,      win32::kBigBytesKept + kMB};
    std::vector<void*> blocks;
    for (std::size_t s : sizes) blocks.push_back(win32::big_block_alloc(s, false));
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        ASSERT_NE(blocks[i], nullptr) << i;
        win32::big_block_free(blocks[i], sizes[i]);
        const win32::BigBlocksKept kept = win32::big_blocks_kept();
        EXPECT_LE(kept.blocks, win32::kBigBlocksKept) << i;
        EXPECT_LE(kept.bytes, win32::kBigBytesKept) << i;
    }
    // After five small ones the first (10 MB) went; the big blocks pushed
    // the small ones out, and the third the first of them.
    EXPECT_EQ(win32::big_blocks_kept().blocks, 2u);
    EXPECT_EQ(win32::big_blocks_kept().bytes, 2 * big);
    win32::drop_kept_big_blocks();
    EXPECT_EQ(win32::big_blocks_kept().blocks, 0u);
    EXPECT_EQ(win32::big_blocks_kept().bytes, 0u);
}

// "vergrößern" of a 12-megapixel picture holds its doubling and the filtered
// copy of it at once: both are kept, and the next time both come back.
TEST(BigBlocks, KeepsADoubledPictureAndItsFilteredCopy) {
    if (!keeps_blocks()) GTEST_SKIP() << "sanitizer builds keep no blocks";
    const std::size_t bytes = 40 + std::size_t{8000} * 6000 * 3;  // header and pixels
    void* doubled = win32::big_block_alloc(bytes, false);
    void* filtered = win32::big_block_alloc(bytes, false);
    ASSERT_TRUE(doubled && filtered);
    win32::big_block_free(doubled, bytes);
    win32::big_block_free(filtered, bytes);
    EXPECT_EQ(win32::big_blocks_kept().blocks, 2u);
    void* again[2] = {win32::big_block_alloc(bytes, false), win32::big_block_alloc(bytes, false)};
    EXPECT_TRUE((again[0] == filtered && again[1] == doubled) || (again[0] == doubled && again[1] == filtered));
    for (void* p : again) win32::big_block_free(p, bytes);
    win32::drop_kept_big_blocks();
}

// Threads taking and giving back blocks of a few sizes at once: no block is
// handed to two threads, and every zeroed request reads zero.
TEST(BigBlocks, ThreadsShareTheStoreSafely) {
    constexpr int kThreads = 4, kRounds = 40;
    const std::size_t sizes[] = {9 * kMB, 10 * kMB, 12 * kMB};
    std::vector<int> failures(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int r = 0; r < kRounds; ++r) {
                const std::size_t bytes = sizes[(t + r) % 3];
                const bool zero = (r % 2) == 0;
                auto* p = static_cast<unsigned char*>(win32::big_block_alloc(bytes, zero));
                if (!p) {
                    ++failures[t];
                    continue;
                }
                if (zero && !reads_zero(p, bytes)) ++failures[t];
                const auto mark = static_cast<unsigned char>(1 + t * kRounds + r);
                for (std::size_t i = 0; i < bytes; i += kPage) p[i] = mark;
                std::this_thread::yield();
                for (std::size_t i = 0; i < bytes; i += kPage)
                    if (p[i] != mark) {
                        ++failures[t];
                        break;
                    }
                win32::big_block_free(p, bytes);
            }
        });
    }
    for (auto& th : threads) th.join();
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(failures[t], 0) << "thread " << t;
    EXPECT_LE(win32::big_blocks_kept().blocks, win32::kBigBlocksKept);
    win32::drop_kept_big_blocks();
}
