/*
 * Keeps window entries in doubly linked lists whose first Prev and last Next are null. Entries
 * come out of the free list through TakeFreeEntry, which has NewEntryBlock refill it, and go into
 * a window list by InsertEntrySorted. Functions that may change the first entry return it or take
 * it by reference, so callers must store the result. FirstFreeNumber depends on the ascending
 * order.
 */
#include "registry.h"

#include <vector>

#include "owl/dib.h"
#include "win32/memory.h"

namespace limnery {

SWindowEntry*& FreeEntries() {
    static SWindowEntry* list = nullptr;
    return list;
}

SWindowEntry* NewEntryBlock() {
    // Blocks are never freed; the table (never destroyed) keeps them reachable.
    static auto* blocks = new std::vector<SWindowEntry*>;
    SWindowEntry* block = win32::try_new_array<SWindowEntry>(kEntryBlock);
    if (!block) return nullptr;
    blocks->push_back(block);
    for (int i = 0; i + 1 < kEntryBlock; ++i) {
        block[i].Next = &block[i + 1];
        block[i + 1].Prev = &block[i];
    }
    return block;
}

// Taking from the end means that an entry returned with AppendEntry is the next one out.
SWindowEntry* TakeFreeEntry(SWindowEntry*& freeList) {
    if (!freeList) freeList = NewEntryBlock();
    if (!freeList) return nullptr;
    SWindowEntry* last = freeList;
    while (last->Next) last = last->Next;
    if (last->Prev) last->Prev->Next = nullptr;
    else freeList = nullptr;
    last->Prev = last->Next = nullptr;
    return last;
}

SWindowEntry* AppendEntry(SWindowEntry* list, SWindowEntry* entry) {
    entry->Next = nullptr;
    if (!list) {
        entry->Prev = nullptr;
        return entry;
    }
    SWindowEntry* last = list;
    while (last->Next) last = last->Next;
    last->Next = entry;
    entry->Prev = last;
    return list;
}

SWindowEntry* InsertEntrySorted(SWindowEntry* list, SWindowEntry* entry) {
    if (!list) {
        entry->Prev = entry->Next = nullptr;
        return entry;
    }
    if (list->Number > entry->Number) {
        entry->Prev = nullptr;
        entry->Next = list;
        list->Prev = entry;
        return entry;
    }
    // For 3 into 1, 2, 4 the walk stops at 4 and steps back to 2, behind which 3 is linked. An
    // equal number goes behind the first one found.
    SWindowEntry* p = list;
    while (p->Number < entry->Number && p->Next) p = p->Next;
    if (p->Number > entry->Number && p->Prev) p = p->Prev;
    entry->Prev = p;
    entry->Next = p->Next;
    if (p->Next) p->Next->Prev = entry;
    p->Next = entry;
    return list;
}

// Membership is checked first, because a removed entry keeps its old links and following them
// would damage the list.
SWindowEntry* RemoveEntry(SWindowEntry* list, SWindowEntry* entry) {
    bool member = false;
    for (SWindowEntry* e = list; e; e = e->Next)
        if (e == entry) member = true;
    if (!member) return list;
    if (entry == list) {
        list = entry->Next;
        if (list) list->Prev = nullptr;
        return list;
    }
    if (entry->Prev) entry->Prev->Next = entry->Next;
    if (entry->Next) entry->Next->Prev = entry->Prev;
    return list;
}

// Counts along while the numbers have no gap: 1, 2, 4 gives 3, and an empty list gives 1.
int FirstFreeNumber(const SWindowEntry* list) {
    int n = 1;
    for (const SWindowEntry* e = list; e && e->Number == n; e = e->Next) ++n;
    return n;
}

SWindowEntry* FindEntry(SWindowEntry* list, int number) {
    for (SWindowEntry* e = list; e; e = e->Next)
        if (e->Number == number) return e;
    return nullptr;
}

bool PictureShownElsewhere(const SWindowEntry* list, const SWindowEntry* self, const TDib* dib) {
    if (!dib) return false;
    for (const SWindowEntry* e = list; e; e = e->Next)
        if (e != self && e->Dib == dib) return true;
    return false;
}

}  // namespace limnery
