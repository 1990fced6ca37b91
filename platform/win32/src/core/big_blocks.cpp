// Big blocks: hugepage-aligned mappings from kBigBlockMapFrom bytes on, and a
// small process-wide store of freed ones for the next picture.
#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "win32/memory.h"

namespace win32 {
namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;

bool mapped(std::size_t bytes) { return !kBigBlocksHeapOnly && bytes >= kBigBlockMapFrom; }
std::size_t mapping_length(std::size_t bytes) { return (bytes + kHugePage - 1) & ~(kHugePage - 1); }

void* map_block(std::size_t len) {
    if (len > SIZE_MAX - kHugePage) return nullptr;
    void* raw = ::mmap(nullptr, len + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) return nullptr;
    const auto start = reinterpret_cast<std::uintptr_t>(raw);
    const std::uintptr_t aligned = (start + kHugePage - 1) & ~static_cast<std::uintptr_t>(kHugePage - 1);
    const std::size_t head = aligned - start;
    if (head) ::munmap(raw, head);
    if (kHugePage - head) ::munmap(reinterpret_cast<void*>(aligned + len), kHugePage - head);
    ::madvise(reinterpret_cast<void*>(aligned), len, MADV_HUGEPAGE);
    return reinterpret_cast<void*>(aligned);
}

struct Kept {
    void* block;
    std::size_t length;
};

struct Store {
    std::mutex mutex;
    std::vector<Kept> kept;  // oldest first, never more than kBigBlocksKept
    std::size_t bytes = 0;
};
Store& store() {
    static Store* s = new Store;  // outlives every static that frees a picture
    return *s;
}

// The kept block that fits `len` most closely, the last freed of equals
// (its pages are the likeliest to be in the caches), taken out of the store
// and cut to `len`: its owner frees it by the size it asked for.
void* take_kept(std::size_t len) {
    Store& s = store();
    std::lock_guard lock(s.mutex);
    std::size_t best = s.kept.size();
    for (std::size_t i = s.kept.size(); i-- > 0;) {
        const std::size_t l = s.kept[i].length;
        if (l >= len && l - len <= len / 4 && (best == s.kept.size() || l < s.kept[best].length)) best = i;
    }
    if (best == s.kept.size()) return nullptr;
    const Kept k = s.kept[best];
    s.bytes -= k.length;
    s.kept.erase(s.kept.begin() + static_cast<std::ptrdiff_t>(best));
    if (k.length > len) ::munmap(static_cast<unsigned char*>(k.block) + len, k.length - len);
    return k.block;
}

}  // namespace

void* big_block_alloc(std::size_t bytes, bool zero) {
    if (!mapped(bytes)) {
        const std::size_t n = bytes ? bytes : 1;
        return zero ? std::calloc(n, 1) : std::malloc(n);
    }
    const std::size_t len = mapping_length(bytes);
    if (void* block = take_kept(len)) {
        if (zero) std::memset(block, 0, bytes);
        return block;
    }
    void* block = map_block(len);
    if (!block) {
        drop_kept_big_blocks();
        block = map_block(len);
    }
    return block;  // a fresh mapping reads as zeros
}

void big_block_free(void* block, std::size_t bytes) {
    if (!block) return;
    if (!mapped(bytes)) {
        std::free(block);
        return;
    }
    const std::size_t len = mapping_length(bytes);
    std::vector<Kept> out;
    if (len > kBigBytesKept) {
        out.push_back({block, len});
    } else {
        Store& s = store();
        std::lock_guard lock(s.mutex);
        while (!s.kept.empty() && (s.kept.size() >= kBigBlocksKept || s.bytes + len > kBigBytesKept)) {
            out.push_back(s.kept.front());
            s.bytes -= s.kept.front().length;
            s.kept.erase(s.kept.begin());
        }
        s.kept.push_back({block, len});
        s.bytes += len;
    }
    for (const Kept& k : out) ::munmap(k.block, k.length);
}

BigBlocksKept big_blocks_kept() {
    Store& s = store();
    std::lock_guard lock(s.mutex);
    return {s.kept.size(), s.bytes};
}

void drop_kept_big_blocks() {
    std::vector<Kept> out;
    {
        Store& s = store();
        std::lock_guard lock(s.mutex);
        out.swap(s.kept);
        s.bytes = 0;
    }
    for (const Kept& k : out) ::munmap(k.block, k.length);
}

}  // namespace win32
