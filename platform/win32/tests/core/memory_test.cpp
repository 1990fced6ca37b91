/*
 * Checks the Win32 global memory calls, the allocation helpers with their injected faults, and the
 * heap tuning for large buffers. Handles are taken through allocate, lock, resize and free, with
 * sizes, contents and lock counts compared at each stage. Fault plans and the memory cap act on
 * allocations made while they are in force, so tests hold them in a scope or put the old value
 * back. The last test reads glibc's own heap statistics and is skipped where these don't apply.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "testkit/environment.h"
#include "win32/memory.h"

// GlobalSize has to return the requested size, not a rounded one. For size 0 the lock still yields
// an address, and the zero check has nothing to look at.
TEST(GlobalMemory, SizeIsExactAndZeroInitWorks) {
    for (SIZE_T size : {SIZE_T{0}, SIZE_T{1}, SIZE_T{3}, SIZE_T{4096}, SIZE_T{100001}}) {
        HGLOBAL h = GlobalAlloc(GHND, size);
        ASSERT_NE(h, nullptr) << size;
        EXPECT_EQ(GlobalSize(h), size);
        auto* p = static_cast<unsigned char*>(GlobalLock(h));
        ASSERT_NE(p, nullptr);
        for (SIZE_T i = 0; i < size; ++i) ASSERT_EQ(p[i], 0) << i;
        GlobalUnlock(h);
        EXPECT_EQ(GlobalFree(h), nullptr);
    }
}

// Even empty blocks need handles and addresses of their own, or freeing one would take the other
// with it.
TEST(GlobalMemory, ZeroByteBlocksAreDistinct) {
    HGLOBAL a = GlobalAlloc(GMEM_MOVEABLE, 0), b = GlobalAlloc(GMEM_MOVEABLE, 0);
    ASSERT_TRUE(a && b);
    EXPECT_NE(a, b);
    EXPECT_NE(GlobalLock(a), GlobalLock(b));
    GlobalFree(a);
    GlobalFree(b);
}

TEST(GlobalMemory, MovableAddressStaysUntilReAllocAndLockCounts) {
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 16);
    void* p1 = GlobalLock(h);
    void* p2 = GlobalLock(h);
    EXPECT_EQ(p1, p2);
    // Two locks give a count of 2. The first unlock leaves 1 and returns TRUE; the second reaches
    // 0 and returns FALSE, which here means unlocked rather than failed.
    EXPECT_EQ(GlobalFlags(h) & GMEM_LOCKCOUNT, 2u);
    EXPECT_TRUE(GlobalUnlock(h));
    EXPECT_FALSE(GlobalUnlock(h));
    EXPECT_FALSE(GlobalUnlock(h));  // already unlocked
    EXPECT_EQ(GlobalLock(h), p1);   // still there after unlocking
    GlobalUnlock(h);
    // The way back from address to handle works while the block is unlocked too.
    EXPECT_EQ(GlobalHandle(p1), h);
    GlobalFree(h);
}

// With a fixed block, handle and pointer are the same value, so code may use the handle as memory
// without locking.
TEST(GlobalMemory, FixedHandleIsTheAddress) {
    HGLOBAL h = GlobalAlloc(GPTR, 8);
    EXPECT_EQ(GlobalLock(h), h);
    GlobalFree(h);
}

TEST(GlobalMemory, ReAllocKeepsContentsAndZeroFillsGrowth) {
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 4);
    std::memcpy(GlobalLock(h), "abcd", 4);
    GlobalUnlock(h);
    HGLOBAL g = GlobalReAlloc(h, 1000, GMEM_MOVEABLE);
    ASSERT_EQ(g, h);  // a movable block keeps its handle
    EXPECT_EQ(GlobalSize(g), 1000u);
    auto* p = static_cast<char*>(GlobalLock(g));
    EXPECT_EQ(std::memcmp(p, "abcd", 4), 0);
    // Bytes 4 to 999 are zero although neither call asked for zeroed memory.
    for (int i = 4; i < 1000; ++i) ASSERT_EQ(p[i], 0) << i;
    GlobalUnlock(g);
    g = GlobalReAlloc(g, 2, 0);
    EXPECT_EQ(GlobalSize(g), 2u);
    EXPECT_EQ(std::memcmp(GlobalLock(g), "ab", 2), 0);
    GlobalUnlock(g);
    GlobalFree(g);

    HGLOBAL f = GlobalAlloc(GMEM_FIXED, 2);
    std::memcpy(f, "xy", 2);
    // A fixed block's handle is its address, so growing it may give another handle; from here on
    // only f2 is used.
    HGLOBAL f2 = GlobalReAlloc(f, 64, GMEM_MOVEABLE);
    ASSERT_NE(f2, nullptr);
    EXPECT_EQ(std::memcmp(GlobalLock(f2), "xy", 2), 0);
    EXPECT_EQ(GlobalSize(f2), 64u);
    GlobalFree(f2);
}

TEST(GlobalMemory, UnknownAndFreedHandlesFailQuietly) {
    std::size_t before = win32::global_blocks_alive();
    HGLOBAL h = GlobalAlloc(GHND, 8);
    // GlobalFree returns null on success and the handle itself on failure, which is why the second
    // free below expects h.
    EXPECT_EQ(GlobalFree(h), nullptr);
    EXPECT_EQ(GlobalLock(h), nullptr);
    EXPECT_EQ(GlobalSize(h), 0u);
    EXPECT_EQ(GlobalReAlloc(h, 16, 0), nullptr);
    EXPECT_EQ(GlobalFree(h), h);
    EXPECT_EQ(GlobalLock(nullptr), nullptr);
    // The failed calls on the dead handle must not shift the count of living blocks.
    EXPECT_EQ(win32::global_blocks_alive(), before);
}

TEST(GlobalMemory, CapRefusesLargeBlocks) {
    // The cap outlives the test, so the old one is saved here and put back before the last check,
    // which needs it.
    std::size_t old = win32::global_memory_cap();
    win32::set_global_memory_cap(1000);
    EXPECT_EQ(GlobalAlloc(GHND, 1001), nullptr);
    // The cap is inclusive: 1000 bytes pass, 1001 do not, for new blocks and resizes alike.
    HGLOBAL h = GlobalAlloc(GHND, 1000);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(GlobalReAlloc(h, 1001, 0), nullptr);
    EXPECT_EQ(GlobalSize(h), 1000u);  // untouched by the failed resize
    GlobalFree(h);
    win32::set_global_memory_cap(old);
    // The default cap keeps absurd sizes from reaching the heap.
    EXPECT_EQ(GlobalAlloc(GHND, SIZE_T{1} << 40), nullptr);
}

TEST(AllocFaults, NthAttemptFailsForGlobalAlloc) {
    // Attempts count from here: a is the first, b the second and refused, c the third. A plan
    // without a count fails just one.
    auto faults = testkit::AllocFaults::fail_nth(2);
    HGLOBAL a = GlobalAlloc(GHND, 8);
    HGLOBAL b = GlobalAlloc(GHND, 8);
    HGLOBAL c = GlobalAlloc(GHND, 8);
    EXPECT_NE(a, nullptr);
    EXPECT_EQ(b, nullptr);
    EXPECT_NE(c, nullptr);
    EXPECT_EQ(win32::alloc_faults(), 1u);
    GlobalFree(a);
    GlobalFree(c);
}

TEST(AllocFaults, ReAllocFailureKeepsTheBlock) {
    HGLOBAL h = GlobalAlloc(GHND, 4);
    std::memcpy(GlobalLock(h), "abcd", 4);
    GlobalUnlock(h);
    {
        // The limit is 100, so 101 bytes are refused. The inner scope ends the plan before the
        // block is checked.
        auto faults = testkit::AllocFaults::fail_above(100);
        EXPECT_EQ(GlobalReAlloc(h, 101, 0), nullptr);
    }
    EXPECT_EQ(GlobalSize(h), 4u);
    EXPECT_EQ(std::memcmp(GlobalLock(h), "abcd", 4), 0);
    GlobalUnlock(h);
    GlobalFree(h);
}

TEST(AllocFaults, ScopeEndRestoresNormalAllocation) {
    {
        // The second argument is how many attempts fail in a row, here practically without end,
        // until the scope closes.
        auto faults = testkit::AllocFaults::fail_nth(1, UINT64_MAX);
        EXPECT_EQ(GlobalAlloc(GHND, 1), nullptr);
        EXPECT_EQ(GlobalAlloc(GHND, 1), nullptr);
    }
    HGLOBAL h = GlobalAlloc(GHND, 1);
    EXPECT_NE(h, nullptr);
    GlobalFree(h);
}

// The first two columns give the first failing attempt and how many fail. With {1, 9} attempts 1
// to 9 are refused and the tenth succeeds; {2, UINT64_MAX} never matters, as the first attempt
// already works.
TEST(TryAlloc, AttemptsUntilSuccessOrLimit) {
    struct Case {
        std::uint64_t fail_from, fail_count;
        int attempts;
        bool want_ok;
        int want_calls;  // calls that reached the allocating function
    } cases[] = {
        {0, 0, 10, true, 1},           // no faults
        {1, 9, 10, true, 1},           // the tenth attempt succeeds
        {1, 10, 10, false, 0},         // all ten fail
        {1, 1, 1, false, 0},           // a single-attempt caller gives up at once
        {2, UINT64_MAX, 10, true, 1},  // only later attempts would fail
    };
    for (const Case& c : cases) {
        win32::AllocFaultPlan plan;
        plan.nth = c.fail_from;
        plan.count = c.fail_count;
        testkit::AllocFaults faults(plan);
        // An injected fault strikes before the allocating function runs, so nine refused attempts
        // and one success count as a single call.
        int calls = 0;
        std::unique_ptr<int> p(win32::try_alloc(
            [&calls]() {
                ++calls;
                return new int(7);
            },
            c.attempts));
        EXPECT_EQ(p != nullptr, c.want_ok) << c.fail_from << "/" << c.fail_count;
        EXPECT_EQ(calls, c.want_calls) << c.fail_from << "/" << c.fail_count;
    }
}

TEST(TryAlloc, CatchesBadAllocAndCountsFailedCalls) {
    int calls = 0;
    int* p = win32::try_alloc([&calls]() -> int* {
        ++calls;
        // Calls one to three throw and the fourth returns, so try_alloc has to swallow the
        // exception and try again.
        if (calls < 4) throw std::bad_alloc();
        return new int(1);
    });
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(calls, 4);
    delete p;

    calls = 0;
    EXPECT_EQ(win32::try_alloc([&calls]() -> int* {
                  ++calls;
                  return nullptr;
              }),
              nullptr);
    // A null result counts as a failed attempt too, and the default limit is ten.
    EXPECT_EQ(calls, 10);
}

TEST(TryAlloc, NewArrayChecksOverflowAndSizeFaults) {
    // Half of SIZE_MAX times four bytes overflows, so the count must be refused before a size
    // wraps round to something small.
    EXPECT_EQ(win32::try_new_array<std::uint32_t>(SIZE_MAX / 2), nullptr);
    {
        auto faults = testkit::AllocFaults::fail_above(1000);
        // The limit applies to bytes, not elements: 251 times 4 is 1004 and fails, 250 times 4 is
        // exactly 1000 and passes.
        EXPECT_EQ(win32::try_new_array<std::uint32_t>(251), nullptr);
        std::unique_ptr<std::uint32_t[]> ok(win32::try_new_array<std::uint32_t>(250));
        ASSERT_NE(ok, nullptr);
        EXPECT_EQ(ok[249], 0u);
    }
}

#if defined(__GLIBC__)
#include <malloc.h>
#endif
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
// Compilers announce AddressSanitizer either through __has_feature or through
// __SANITIZE_ADDRESS__, so both are asked. It replaces malloc, and glibc's statistics would then
// not describe the buffer.
#define WIN32_TEST_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define WIN32_TEST_ASAN 1
#endif

// A 20 MB picture buffer comes from the heap, not from a mapping of its
// own, and its memory stays with the process when it is freed.
TEST(PictureBuffers, FreedBlocksStayWithTheProcess) {
#if defined(__GLIBC__) && !defined(WIN32_TEST_ASAN)
    // Has to come before the malloc, since the tuning decides where that block is placed.
    win32::keep_freed_picture_buffers();
    constexpr std::size_t kBytes = std::size_t{20} << 20;
    const struct mallinfo2 before = mallinfo2();
    auto* p = static_cast<unsigned char*>(std::malloc(kBytes));
    ASSERT_NE(p, nullptr);
    std::memset(p, 1, kBytes);
    // hblks counts blocks with a mapping of their own; an unchanged count shows the buffer came
    // from the heap.
    EXPECT_EQ(mallinfo2().hblks, before.hblks);
    std::free(p);
    // fordblks is the free memory the heap still holds. It covers the whole 20 MB only if the
    // freed buffer was not handed back to the system.
    EXPECT_GE(mallinfo2().fordblks, kBytes);
#else
    GTEST_SKIP() << "the allocator has no such tuning here";
#endif
}
