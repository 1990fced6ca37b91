// Movable global memory and the one allocation helper, with the fault
// injection that tests use to reach every out-of-memory path.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>

#include "win32/types.h"

using SIZE_T = std::size_t;

constexpr UINT GMEM_FIXED = 0x0000, GMEM_MOVEABLE = 0x0002, GMEM_NOCOMPACT = 0x0010, GMEM_NODISCARD = 0x0020,
               GMEM_ZEROINIT = 0x0040, GMEM_MODIFY = 0x0080, GMEM_DISCARDABLE = 0x0100, GMEM_NOT_BANKED = 0x1000,
               GMEM_SHARE = 0x2000, GMEM_DDESHARE = 0x2000, GMEM_LOCKCOUNT = 0x00FF;
constexpr UINT GHND = GMEM_MOVEABLE | GMEM_ZEROINIT;
constexpr UINT GPTR = GMEM_FIXED | GMEM_ZEROINIT;

// A new block of exactly `bytes` bytes (0 is valid), or NULL when memory is
// short, the block is over the cap, or a fault is injected. Never throws.
// A fixed block's handle is its address; a movable block's handle is an
// opaque value that GlobalLock turns into the address. Addresses stay put
// until GlobalReAlloc or GlobalFree.
HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes);
LPVOID GlobalLock(HGLOBAL mem);     // NULL for an unknown handle
BOOL GlobalUnlock(HGLOBAL mem);     // TRUE while still locked, FALSE when the count reaches 0
SIZE_T GlobalSize(HGLOBAL mem);     // exactly the size asked; 0 for an unknown handle
HGLOBAL GlobalFree(HGLOBAL mem);    // NULL on success, `mem` when it is unknown
// Resizes (new and grown blocks are always zero-filled); a movable block
// keeps its handle, a fixed one may get a new one. NULL on failure, the old
// block untouched. GMEM_MODIFY changes only the flags.
HGLOBAL GlobalReAlloc(HGLOBAL mem, SIZE_T bytes, UINT flags);
HGLOBAL GlobalHandle(LPCVOID address);  // the handle of a block's address, or NULL
UINT GlobalFlags(HGLOBAL mem);          // lock count in the low byte

namespace win32 {

// Pictures come and go in buffers of many megabytes: from this call on,
// freed blocks up to 32 MB stay with the process for the next picture
// instead of going back to the system and coming back page by page (the C
// library's allocator; nothing where it has no such tuning). The
// applications call it at start.
void keep_freed_picture_buffers();

// ---- big blocks --------------------------------------------------------------
// Pictures and file contents of many megabytes. From kBigBlockMapFrom bytes on
// a block is a mapping of its own, aligned to 2 MB and marked for huge pages;
// smaller ones come from the C heap. A freed mapping is kept in the process
// (at most kBigBlocksKept blocks and kBigBytesKept bytes, the oldest go
// first) and handed to a later request that it fits without wasting more
// than a quarter of the request: a fresh mapping costs a page fault and the
// kernel's clearing of every page. Kept blocks are given back when a new
// mapping fails. Sanitizer builds (kBigBlocksHeapOnly) take every block from
// the heap and keep none, so that overruns and use after free are still
// caught; other stores of freed memory follow them. Thread-safe.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kBigBlocksHeapOnly = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kBigBlocksHeapOnly = true;
#else
constexpr bool kBigBlocksHeapOnly = false;
#endif
#else
constexpr bool kBigBlocksHeapOnly = false;
#endif
constexpr std::size_t kBigBlockMapFrom = std::size_t{8} << 20;
constexpr std::size_t kBigBlocksKept = 4;
// Room for two doubled 12-megapixel pictures (138 MiB each): a doubling and
// the filtered copy made of it.
constexpr std::size_t kBigBytesKept = std::size_t{320} << 20;

// `bytes` bytes (0 is valid), all 0 when `zero`, otherwise as the last user
// of the memory left them; null when memory is short. Never throws and does
// not ask the fault plan: callers go through try_alloc as for any allocation.
void* big_block_alloc(std::size_t bytes, bool zero);
// Gives back a block of big_block_alloc; `bytes` is the size it was asked
// with. Null is ignored.
void big_block_free(void* block, std::size_t bytes);

struct BigBlocksKept {
    std::size_t blocks = 0;
    std::size_t bytes = 0;  // mapped bytes of the kept blocks
};
BigBlocksKept big_blocks_kept();
void drop_kept_big_blocks();  // unmaps every kept block

// Largest single GlobalAlloc block (default 1 GiB): beyond it the call fails
// instead of letting overcommit kill the process later.
void set_global_memory_cap(std::size_t bytes);
std::size_t global_memory_cap();
std::size_t global_blocks_alive();  // for leak checks

// ---- fault injection ---------------------------------------------------------
// Every allocation attempt (GlobalAlloc, GlobalReAlloc and each attempt of
// try_alloc) asks alloc_should_fail first. A plan fails `count` attempts in a
// row starting with the `nth` attempt after it was installed (1-based; 0 =
// none), and every attempt of more than `above` bytes.
struct AllocFaultPlan {
    std::uint64_t nth = 0;
    std::uint64_t count = 1;  // UINT64_MAX: fail every attempt from nth on
    std::size_t above = SIZE_MAX;
};
void set_alloc_fault_plan(const AllocFaultPlan& plan);  // resets the attempt counter
void clear_alloc_faults();
std::uint64_t alloc_attempts();  // attempts counted since the plan was installed
std::uint64_t alloc_faults();    // attempts failed by the plan
bool alloc_should_fail(std::size_t bytes);

// Calls `fn` (which returns a pointer-like value, null on failure, or throws
// std::bad_alloc) up to `attempts` times until it gives non-null. Returns
// null when every attempt failed; never throws std::bad_alloc. `bytes` is the
// size for the plan's "above" rule. Single-attempt callers pass 1.
template <class Fn>
auto try_alloc(Fn&& fn, int attempts = 10, std::size_t bytes = 0) -> std::invoke_result_t<Fn&> {
    using R = std::invoke_result_t<Fn&>;
    for (int i = 0; i < attempts; ++i) {
        if (alloc_should_fail(bytes)) continue;
        try {
            R r = fn();
            if (r != nullptr) return r;
        } catch (const std::bad_alloc&) {
        }
    }
    return R{};
}

// new T[n] (value-initialised) through try_alloc, with n * sizeof(T) checked
// for overflow and against the fault plan; null on failure.
template <class T>
T* try_new_array(std::size_t n, int attempts = 10) {
    if (n > SIZE_MAX / sizeof(T)) return nullptr;
    return try_alloc([n]() -> T* { return new T[n](); }, attempts, n * sizeof(T));
}

}  // namespace win32
