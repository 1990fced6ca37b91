// Global memory blocks, the per-block cap and the allocation fault plan.
#include "win32/memory.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace win32 {
namespace {

// Provides global memory handles over calloc, with a plan that can make chosen allocations fail.
// Heap maps each handle to its block and each data address back to its handle, and both maps
// change together under one mutex. A request passes the size cap first and then raw_alloc, which
// consults the fault plan before it allocates. GlobalReAlloc takes the fault mutex while it holds
// the heap's, so code under the fault mutex must not call into the heap.
struct FaultState {
    std::mutex mutex;
    AllocFaultPlan plan;
    std::uint64_t attempts = 0;
    std::uint64_t faults = 0;
};
FaultState& faults() {
    static FaultState s;
    return s;
}

// A fixed block's handle is its data address; a movable one has a made-up number, so its data can
// move while the handle stays. `size` is what was asked for, so it may be 0 although one byte is
// allocated.
struct Block {
    void* data = nullptr;
    std::size_t size = 0;
    UINT flags = 0;
    UINT locks = 0;
};

struct Heap {
    std::mutex mutex;
    std::unordered_map<std::uintptr_t, Block> blocks;  // by handle value
    std::unordered_map<std::uintptr_t, std::uintptr_t> by_address;
    // Movable handles are 8 mod 16, so never equal to a (16-aligned) fixed address.
    std::uintptr_t next_movable = 0x1000008;
    // The limit applies to one block, not to the sum of them.
    std::size_t cap = std::size_t{1} << 30;
};
Heap& heap() {
    static Heap h;
    return h;
}

// Every block is zero-filled, GMEM_ZEROINIT or not: nothing stale leaks into
// a picture. One byte at least, so two live blocks never share an address.
void* raw_alloc(std::size_t bytes) {
    // Each call counts as an attempt; requests refused by the cap do not get this far and are not
    // counted.
    if (alloc_should_fail(bytes)) return nullptr;
    return std::calloc(bytes ? bytes : 1, 1);
}

}  // namespace

void keep_freed_picture_buffers() {
#if defined(__GLIBC__)
    // Blocks below 32 MiB then come from the ordinary heap instead of a mapping of their own, and
    // up to 64 MiB of free memory at its top is kept. Large buffers can be reused without fresh
    // pages from the system.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
#endif
}

void set_global_memory_cap(std::size_t bytes) {
    std::lock_guard lock(heap().mutex);
    heap().cap = bytes;
}
std::size_t global_memory_cap() {
    std::lock_guard lock(heap().mutex);
    return heap().cap;
}
std::size_t global_blocks_alive() {
    std::lock_guard lock(heap().mutex);
    return heap().blocks.size();
}

void set_alloc_fault_plan(const AllocFaultPlan& plan) {
    std::lock_guard lock(faults().mutex);
    faults().plan = plan;
    // Counting restarts with each plan, so `nth` is relative to the moment the plan is set.
    faults().attempts = 0;
    faults().faults = 0;
}
void clear_alloc_faults() { set_alloc_fault_plan(AllocFaultPlan{}); }
std::uint64_t alloc_attempts() {
    std::lock_guard lock(faults().mutex);
    return faults().attempts;
}
std::uint64_t alloc_faults() {
    std::lock_guard lock(faults().mutex);
    return faults().faults;
}
bool alloc_should_fail(std::size_t bytes) {
    FaultState& f = faults();
    std::lock_guard lock(f.mutex);
    std::uint64_t n = ++f.attempts;
    bool fail = bytes > f.plan.above;
    // Attempts are counted from 1 and `nth` 0 turns this rule off. With nth 3 and count 2,
    // attempts 3 and 4 fail and 5 passes. The subtraction avoids the overflow that nth + count
    // could have with a huge count.
    if (f.plan.nth != 0 && n >= f.plan.nth && n - f.plan.nth < f.plan.count) fail = true;
    if (fail) ++f.faults;
    return fail;
}

}  // namespace win32

using win32::Block;

HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes) {
    auto& h = win32::heap();
    {
        std::lock_guard lock(h.mutex);
        if (bytes > h.cap) return nullptr;
    }
    void* data = win32::raw_alloc(bytes);
    if (!data) return nullptr;
    std::lock_guard lock(h.mutex);
    std::uintptr_t handle =
        (flags & GMEM_MOVEABLE) ? (h.next_movable += 16) : reinterpret_cast<std::uintptr_t>(data);
    h.blocks[handle] = Block{data, bytes, flags, 0};
    h.by_address[reinterpret_cast<std::uintptr_t>(data)] = handle;
    return reinterpret_cast<HGLOBAL>(handle);
}

LPVOID GlobalLock(HGLOBAL mem) {
    auto& h = win32::heap();
    std::lock_guard lock(h.mutex);
    auto it = h.blocks.find(reinterpret_cast<std::uintptr_t>(mem));
    if (it == h.blocks.end()) return nullptr;
    // Only movable blocks count locks, and the count stops at 255.
    if ((it->second.flags & GMEM_MOVEABLE) && it->second.locks < 0xFF) ++it->second.locks;
    return it->second.data;
}

BOOL GlobalUnlock(HGLOBAL mem) {
    auto& h = win32::heap();
    std::lock_guard lock(h.mutex);
    auto it = h.blocks.find(reinterpret_cast<std::uintptr_t>(mem));
    if (it == h.blocks.end() || it->second.locks == 0) return FALSE;
    // TRUE means still locked: after two locks the first unlock returns TRUE and the second FALSE.
    // A fixed block has no locks and gives FALSE.
    return --it->second.locks > 0 ? TRUE : FALSE;
}

SIZE_T GlobalSize(HGLOBAL mem) {
    auto& h = win32::heap();
    std::lock_guard lock(h.mutex);
    auto it = h.blocks.find(reinterpret_cast<std::uintptr_t>(mem));
    return it == h.blocks.end() ? 0 : it->second.size;
}

UINT GlobalFlags(HGLOBAL mem) {
    auto& h = win32::heap();
    std::lock_guard lock(h.mutex);
    auto it = h.blocks.find(reinterpret_cast<std::uintptr_t>(mem));
    return it == h.blocks.end() ? 0 : it->second.locks & GMEM_LOCKCOUNT;
}

HGLOBAL GlobalHandle(LPCVOID address) {
    auto& h = win32::heap();
    std::lock_guard lock(h.mutex);
    // Only the start address of a block is known here; a pointer into its middle gives null.
    auto it = h.by_address.find(reinterpret_cast<std::uintptr_t>(address));
    return it == h.by_address.end() ? nullptr : reinterpret_cast<HGLOBAL>(it->second);
}

HGLOBAL GlobalFree(HGLOBAL mem) {
    auto& h = win32::heap();
    void* data = nullptr;
    {
        std::lock_guard lock(h.mutex);
        auto it = h.blocks.find(reinterpret_cast<std::uintptr_t>(mem));
        if (it == h.blocks.end()) return mem;
        data = it->second.data;
        // Both entries go before the memory is freed. Otherwise another thread could be given the
        // same address, and its new entries would be the ones erased.
        h.by_address.erase(reinterpret_cast<std::uintptr_t>(data));
        h.blocks.erase(it);
    }
    std::free(data);
    return nullptr;
}

HGLOBAL GlobalReAlloc(HGLOBAL mem, SIZE_T bytes, UINT flags) {
    auto& h = win32::heap();
    const auto key = reinterpret_cast<std::uintptr_t>(mem);
    std::lock_guard lock(h.mutex);
    auto it = h.blocks.find(key);
    if (it == h.blocks.end()) return nullptr;
    if (flags & GMEM_MODIFY) return mem;  // flag changes have no effect here
    if (bytes > h.cap) return nullptr;
    // Copied because the map entry may be erased or overwritten below. Until the new memory is
    // there nothing has changed, so a failed call leaves the old block valid.
    Block old = it->second;
    void* data = win32::raw_alloc(bytes);
    if (!data) return nullptr;
    // Growth is always zero-filled (raw_alloc zeroes the whole block).
    std::size_t keep = old.size < bytes ? old.size : bytes;
    // Shrinking from 100 to 40 bytes copies 40; growing to 300 copies 100 and leaves 200 zeros.
    if (keep) std::memcpy(data, old.data, keep);
    h.by_address.erase(reinterpret_cast<std::uintptr_t>(old.data));
    std::uintptr_t handle = key;
    // A fixed block's handle is its address, so the caller must go on with the returned handle.
    if (!(old.flags & GMEM_MOVEABLE)) {
        h.blocks.erase(it);
        handle = reinterpret_cast<std::uintptr_t>(data);
    }
    // The lock count carries over but the data has moved, so pointers from an earlier GlobalLock
    // no longer hold.
    h.blocks[handle] = Block{data, bytes, old.flags, old.locks};
    h.by_address[reinterpret_cast<std::uintptr_t>(data)] = handle;
    std::free(old.data);
    return reinterpret_cast<HGLOBAL>(handle);
}
