// The registry of numbered picture windows: a list of SWindowEntry in
// ascending order of Number, and the program-wide store of free entries,
// which grows by blocks of 100 and hands back the entry given back last.
#pragma once

#include "dialoge/records.h"

namespace limnery {

constexpr int kEntryBlock = 100;

// The program-wide list of free entries.
SWindowEntry*& FreeEntries();

// A new block of 100 free entries linked in block order; none when memory is short.
SWindowEntry* NewEntryBlock();
// A free entry taken off the end of `freeList` (a block is made when it is
// empty); none when no memory could be had.
SWindowEntry* TakeFreeEntry(SWindowEntry*& freeList);
// Each returns the (possibly new) first entry of the list.
SWindowEntry* AppendEntry(SWindowEntry* list, SWindowEntry* entry);
SWindowEntry* InsertEntrySorted(SWindowEntry* list, SWindowEntry* entry);
// An entry not in the list leaves it unchanged; the entry's own links stay.
SWindowEntry* RemoveEntry(SWindowEntry* list, SWindowEntry* entry);
// The smallest number the list does not use.
int FirstFreeNumber(const SWindowEntry* list);
// The entry with this number, or none.
SWindowEntry* FindEntry(SWindowEntry* list, int number);
// Whether another entry than `self` shows the picture `dib`.
bool PictureShownElsewhere(const SWindowEntry* list, const SWindowEntry* self, const TDib* dib);

}  // namespace limnery
