// MArrayBase, MArray and MSortedArray.
#include "marray.h"

#include <cstring>

#include "file.h"

namespace {

// Slot tables come from the layer's allocation helper (one attempt), so a
// failed growth is a null result that tests can provoke.
MObject** newSlots(std::int64_t n) {
    // Callers test fresh slots for null without filling them, so the helper has to hand out a
    // zeroed table.
    if (n < 0 || n >= MArrayBase::kMaxSlots) return nullptr;
    return win32::try_new_array<MObject*>(static_cast<std::size_t>(n), 1);
}

void cannotGrow(const char* text) { MessageBox(nullptr, text, "", MB_OK); }

}  // namespace

// ---- MArrayBase -------------------------------------------------------------------

MArrayBase::MArrayBase() { resetState(); }

// A kind out of range becomes AT_OWN and a negative n becomes 0. The class keeps upper at capacity
// - 1: n = 5 gives capacity 5, upper 4 and lastOccupied -1. If the table cannot be allocated, the
// array stays without slots and can still grow later.
MArrayBase::MArrayBase(int n, ArrayTyp k) {
    resetState();
    kind = (k >= AT_COPY_DELETE && k <= AT_REFER) ? k : AT_OWN;
    if (n < 0) n = 0;
    MObject** s = n > 0 ? newSlots(n) : nullptr;
    if (n > 0 && !s) return;
    slots = s;
    capacity = n;
    upper = n - 1;
    lastOccupied = -1;
    currIndex = 0;
}

MArrayBase::MArrayBase(const MArrayBase& other) : Persistence(other) {
    resetState();
    copyFrom(other);
}

void MArrayBase::copyFrom(const MArrayBase& other) {
    kind = other.kind;
    if (other.capacity > 0) {
        slots = newSlots(other.capacity);
        if (!slots) return;
        capacity = other.capacity;
        upper = other.upper;
    }
    for (int i = 0; i <= upper; ++i) {
        if (other.slots[i]) {
            slots[i] = other.slots[i]->retMemCopyOfMyself();
            lastOccupied = i;
        }
    }
    currIndex = 0;
}

// Reads what storeIndvDataToDisk wrote: five LONGs, one table entry per slot, then the objects in
// slot order. A rejected header leaves an array without slots and FS_READFAILED in the file, which
// is how the caller learns of it.
MArrayBase::MArrayBase(File& file, MObjectBuilder builder, void* data) : Persistence(file) {
    resetState();
    LONG v[5] = {0, 0, 0, 0, 0};
    for (LONG& x : v) file.read(&x, sizeof x, nullptr, 1);
    LONG cur = v[0], up = v[1], cap = v[2], last = v[3], k = v[4];
    FileStatus st = file.retStatus();
    // The counts are checked against the bytes left before a table is allocated, so a damaged
    // count cannot ask for a huge one. For example, up = 4 needs cap = 5 and at least 20 bytes.
    std::int64_t left = static_cast<std::int64_t>(file.retOpenSize()) - file.retPosition();
    bool ok = (st == FS_OK || st == FS_EOF) && cur >= -1 && up >= 0 && cap >= 0 && last >= -1 &&
              static_cast<std::int64_t>(cap) - up == 1 && up >= last && k >= 0 && k <= 3 &&
              (static_cast<std::int64_t>(up) + 1) * 4 <= left && cap < kMaxSlots;
    MObject** s = ok ? newSlots(cap) : nullptr;
    if (!s) {
        file.setStatus(FS_READFAILED);
        return;
    }
    slots = s;
    capacity = cap;
    upper = up;
    currIndex = cur;
    lastOccupied = last;
    kind = static_cast<ArrayTyp>(k);
    LONG* table = win32::try_new_array<LONG>(static_cast<std::size_t>(cap), 1);
    if (!table) {
        file.setStatus(FS_READFAILED);
        return;
    }
    file.read(table, static_cast<DWORD>(cap) * 4, nullptr, 1);
    for (int i = 0; i <= upper; ++i) {
        // The entry is only tested for zero and its offset is not used to seek, so the builder
        // must leave the file at the end of its object for the next one to be read correctly.
        if (table[i] == 0 || !builder) continue;
        FileStatus fs = file.retStatus();
        if (fs != FS_OK && fs != FS_EOF) break;
        slots[i] = builder(file, data);
        if (slots[i] && i > lastOccupied) lastOccupied = i;
    }
    delete[] table;
}

MArrayBase::~MArrayBase() {
    if (slots && ownsObjects())
        for (int i = 0; i <= upper; ++i) delete slots[i];
    delete[] slots;
}

// Overwrites slots without freeing them, so it belongs in a constructor or after the table has
// been deleted.
void MArrayBase::resetState() {
    currIndex = -1;
    slots = nullptr;
    upper = -1;
    capacity = 0;
    lastOccupied = -1;
    kind = AT_OWN;
}

void MArrayBase::clear() {
    flush();
    delete[] slots;
    resetState();
}

// With a copying kind the caller keeps its object and the array holds a duplicate; otherwise the
// passed pointer itself goes into the slot.
MObject* MArrayBase::adopt(MObject* obj) const {
    if (!obj) return nullptr;
    return storesCopies() ? obj->retMemCopyOfMyself() : obj;
}

void MArrayBase::dropObj(int i) {
    if (ownsObjects()) delete slots[i];
    slots[i] = nullptr;
}

// Makes index n valid with at least five slots behind it: n = 5 on a smaller table gives capacity
// 11 and upper 10. The sum is done in 64 bits so that a large n cannot overflow, and on failure
// the old table stays in use.
int MArrayBase::reallocate(int n) {
    std::int64_t newCap = static_cast<std::int64_t>(n) + 6;
    if (newCap <= capacity) return 1;
    MObject** s = newSlots(newCap);
    if (!s) return 0;
    if (slots) std::memcpy(s, slots, sizeof(MObject*) * static_cast<std::size_t>(capacity));
    delete[] slots;
    slots = s;
    capacity = static_cast<int>(newCap);
    upper = capacity - 1;
    return 1;
}

void MArrayBase::recomputeLastOccupied() {
    lastOccupied = -1;
    for (int i = upper; i >= 0; --i)
        if (slots[i]) {
            lastOccupied = i;
            break;
        }
}

int MArrayBase::itemsInContainer() const {
    int n = 0;
    for (int i = 0; i <= upper; ++i)
        if (slots[i]) ++n;
    return n;
}

int MArrayBase::isEmpty() const { return itemsInContainer() == 0 ? 1 : 0; }

int MArrayBase::isValidObjAt(int i) const { return i >= 0 && i <= upper && slots[i] ? 1 : 0; }

MObject* MArrayBase::retObjAt(int i) const { return (i >= 0 && i <= upper) ? slots[i] : nullptr; }

// Grows first when the last slot is occupied, since the shift would push that object out. With A B
// C _ and i = 1 the result is A _ B C and lastOccupied goes from 2 to 3. If only empty slots move,
// it stays.
int MArrayBase::insertEmptySlotAt(int i) {
    if (i < 0 || i > upper) return 0;
    if (slots[upper] || i == upper) {
        if (!reallocate(upper + 5)) return 0;
    }
    bool moved = false;
    for (int k = upper - 1; k >= i; --k) {
        if (slots[k]) moved = true;
        slots[k + 1] = slots[k];
    }
    slots[i] = nullptr;
    if (moved) ++lastOccupied;
    return 1;
}

MObject* MArrayBase::retFirstObj() {
    for (int i = 0; i <= upper; ++i)
        if (slots[i]) {
            currIndex = i;
            return slots[i];
        }
    // Running off the end parks the cursor at upper + 1, from where retPreviousObj finds the last
    // object again. The backward walks park it at -1, which does the same for retNextObj.
    currIndex = upper + 1;
    return nullptr;
}

MObject* MArrayBase::retNextObj() {
    for (int i = currIndex < -1 ? 0 : currIndex + 1; i <= upper; ++i)
        if (i >= 0 && slots[i]) {
            currIndex = i;
            return slots[i];
        }
    currIndex = upper + 1;
    return nullptr;
}

MObject* MArrayBase::retPreviousObj() {
    for (int i = currIndex - 1 > upper ? upper : currIndex - 1; i >= 0; --i)
        if (slots[i]) {
            currIndex = i;
            return slots[i];
        }
    currIndex = -1;
    return nullptr;
}

MObject* MArrayBase::retLastObj() {
    for (int i = upper; i >= 0; --i)
        if (slots[i]) {
            currIndex = i;
            return slots[i];
        }
    currIndex = -1;
    return nullptr;
}

// Leaves the cursor on the hit, so retNextObj goes on behind it. The test must not move this
// array's cursor, as the loop runs on the same currIndex.
MObject* MArrayBase::firstThat(int (*test)(MObject*, void*), void* data) {
    if (!test) return nullptr;
    for (MObject* o = retFirstObj(); o; o = retNextObj())
        if (test(o, data)) return o;
    return nullptr;
}

void MArrayBase::flush() {
    for (int i = 0; i <= upper; ++i)
        if (slots[i]) dropObj(i);
    lastOccupied = -1;
}

FileStatus MArrayBase::storeIndvDataToDisk(File& file) const {
    LONG head[5] = {currIndex, upper, capacity, lastOccupied, kind};
    for (LONG v : head) file.store(&v, sizeof v);
    LONG tablePos = file.retPosition();
    LONG zero = 0;
    // The table is written as zeros and patched once each object's offset is known. Starting at
    // offset 100, the table begins at 120; with upper = 2 the first object lands at 132, and if it
    // is in slot 1, 132 is written at 124. Objects without persistence keep a 0 and load as empty
    // slots.
    for (int i = 0; i <= upper; ++i) file.store(&zero, sizeof zero);
    for (int i = 0; i <= upper; ++i) {
        const MObject* o = slots[i];
        if (!o || !o->hasPersistence()) continue;
        const auto* p = dynamic_cast<const Persistence*>(o);
        if (!p) continue;
        LONG here = file.retPosition();
        file.goTo(tablePos + 4 * i);
        file.store(&here, sizeof here);
        file.goTo(here);
        p->storeObjToDisk(file);
        // Must be tested before the next round, whose goTo could turn a failed status back into
        // FS_OK.
        if (file.retStatus() != FS_OK) break;
    }
    return file.retStatus();
}

// ---- MArray ---------------------------------------------------------------------------

MArray::MArray() { defTyp(); }

MArray::MArray(int n, ArrayTyp k) : MArrayBase(n, k) { defTyp(); }

MArray::MArray(const MArray& other) : MArrayBase(other) { defTyp(); }

MArray::MArray(File& file, MObjectBuilder builder, void* data) : MArrayBase(file, builder, data) { defTyp(); }

void MArray::defTyp() { setTyp("MArray"); }

MObject* MArray::retMemCopyOfMyself() const { return new MArray(*this); }

// Fills the first gap rather than appending, so lastOccupied moves only when the slot lies beyond
// it.
int MArray::addObj(MObject* obj) {
    if (!obj) return -1;
    int i = 0;
    while (i <= upper && slots[i]) ++i;
    if (i > upper) {
        if (!reallocate(capacity)) {
            cannotGrow("Fehler in ZKL, zeile 545");
            return -1;
        }
    }
    slots[i] = adopt(obj);
    if (i > lastOccupied) lastOccupied = i;
    return i;
}

void MArray::addObjAt(MObject* obj, int i) {
    if (i < 0 || !obj) return;
    // Growth may leave empty slots in between: i = 20 with capacity 5 gives capacity 26.
    if (i > upper && !reallocate(i)) {
        cannotGrow("Fehler in ZKL, zeile 603");
        return;
    }
    if (slots[i]) dropObj(i);
    slots[i] = adopt(obj);
    if (i > lastOccupied) lastOccupied = i;
}

// Unlike addObjAt this cannot go past upper. A null obj still opens the gap and returns 1.
int MArray::insertObjAt(MObject* obj, int i) {
    if (!insertEmptySlotAt(i)) return 0;
    addObjAt(obj, i);
    return 1;
}

int MArray::deleteObjAt(int i) {
    if (i < 0 || i > upper) return 0;
    dropObj(i);
    recomputeLastOccupied();
    return 1;
}

int MArray::removeGapAt(int i) {
    if (i < 0 || i > upper || slots[i] || i >= lastOccupied) return 0;
    for (int k = i; k < upper; ++k) slots[k] = slots[k + 1];
    // Otherwise an object in the last slot would stand in two slots, and an owning array would
    // delete it twice.
    slots[upper] = nullptr;
    --lastOccupied;
    return 1;
}

int MArray::removeObjAndGapAt(int i) {
    if (!deleteObjAt(i)) return 0;
    // The result is ignored: if i held the last object, lastOccupied is already lower and there is
    // nothing to close up.
    removeGapAt(i);
    return 1;
}

void MArray::sqeeze() {
    int n = 0;
    for (int i = 0; i <= upper; ++i)
        if (slots[i]) {
            MObject* o = slots[i];
            // Cleared before the store below, because n may equal i and the object must then stay
            // in its slot.
            slots[i] = nullptr;
            slots[n++] = o;
        }
    lastOccupied = n - 1;
}

int MArray::moveObj(int to, int from) {
    if (from < 0 || from > upper || !slots[from] || to < 0) return 0;
    if (to <= upper && slots[to]) return 0;
    if (to > upper && !reallocate(to + 2)) return 0;
    slots[to] = slots[from];
    slots[from] = nullptr;
    if (to > lastOccupied) lastOccupied = to;
    return 1;
}

int MArray::moveAndResetObj(int to, int from) {
    if (from < 0 || from > upper || !slots[from] || to < 0) return 0;
    if (to > upper && !reallocate(to + 2)) return 0;
    if (!slots[to]) {
        slots[to] = slots[from];
        slots[from] = nullptr;
        if (to > lastOccupied) lastOccupied = to;
        // Closing the gap also shifts a target behind it: A B C _ with from 0 and to 3 ends as B C
        // A, with the object in slot 2.
        removeGapAt(from);
        return 1;
    }
    if (from == to) return 0;
    if (from < to) {
        // Slots before to do not shift, so from stays valid. A B C D with from 0 and to 2 becomes
        // A B _ C D and ends as B A C D.
        if (!insertEmptySlotAt(to)) return 0;
        slots[to] = slots[from];
        slots[from] = nullptr;
        removeGapAt(from);
    } else {
        if (!insertEmptySlotAt(to)) return 0;
        // The new slot lies before from, so the object now sits at from + 1. A B C D with from 2
        // and to 0 becomes _ A B C D and ends as C A B D.
        slots[to] = slots[from + 1];
        slots[from + 1] = nullptr;
        removeGapAt(from + 1);
    }
    return 1;
}

int MArray::copyObj(int to, int from) {
    if (to < 0 || to > upper || from < 0 || from > upper || slots[to] || !slots[from]) return 0;
    slots[to] = slots[from]->retMemCopyOfMyself();
    if (to > lastOccupied) lastOccupied = to;
    return 1;
}

// ---- MSortedArray -------------------------------------------------------------------

MSortedArray::MSortedArray() { defTyp(); }

MSortedArray::MSortedArray(int n, ArrayTyp k) : MArrayBase(n, k) { defTyp(); }

MSortedArray::MSortedArray(const MSortedArray& other) : MArrayBase(other) { defTyp(); }

MSortedArray::MSortedArray(File& file, MObjectBuilder builder, void* data) : MArrayBase(file, builder, data) {
    defTyp();
    // Keep the invariant: sortable objects only, together from slot 0.
    int n = 0;
    for (int i = 0; i <= upper; ++i) {
        MObject* o = slots[i];
        if (!o) continue;
        slots[i] = nullptr;
        if (!o->isSortable() || !dynamic_cast<Sortable*>(o)) {
            if (ownsObjects()) delete o;
            continue;
        }
        slots[n++] = o;
    }
    lastOccupied = n - 1;
}

void MSortedArray::defTyp() { setTyp("MSortedArray"); }

MObject* MSortedArray::retMemCopyOfMyself() const { return new MSortedArray(*this); }

// Returns the match, or null with resultSlot set to where a sortable key belongs. The search needs
// the objects in ascending order without gaps. Both ends are compared first, so the loop starts
// with the key strictly between low and high. For 10 20 30 40 and key 25, middle 1 raises low to
// 1, middle 2 lowers high to 2, then middle equals low and resultSlot is 2.
Sortable* MSortedArray::retObj(Sortable* key) {
    resultSlot = 0;
    if (!key || lastOccupied < 0 || !key->isSortable()) return nullptr;
    low = 0;
    high = lastOccupied;
    Sortable& k = *key;
    if (*sortedAt(low) > k) {
        resultSlot = 0;
        return nullptr;
    }
    if (*sortedAt(low) == k) {
        resultSlot = low;
        return sortedAt(low);
    }
    if (*sortedAt(high) == k) {
        resultSlot = high;
        return sortedAt(high);
    }
    if (*sortedAt(high) < k) {
        resultSlot = high + 1;
        return nullptr;
    }
    middle = (high - low) / 2;
    for (;;) {
        Sortable& m = *sortedAt(middle);
        if (m == k) {
            resultSlot = middle;
            return &m;
        }
        if (m > k) {
            high = middle;
        } else if (m < k) {
            low = middle;
        } else {
            // Reached when none of the three comparisons holds; without this exit the loop would
            // never end.
            resultSlot = high;
            return nullptr;
        }
        middle = low + (high - low) / 2;
        if (middle == low) {
            resultSlot = high;
            return nullptr;
        }
    }
}

int MSortedArray::retSlotNrFromObj(Sortable* key) { return retObj(key) ? resultSlot : -1; }

int MSortedArray::addObj(Sortable* obj) {
    if (!obj) return -1;
    // Also covers an array without slots, where both values are -1 and the table grows to 5.
    if (lastOccupied == upper && !reallocate(upper)) {
        cannotGrow("Fehler in ZKL, zeile 889");
        return -1;
    }
    // Only resultSlot matters here, so equal keys are accepted: adding 20 to 10 20 30 puts the new
    // object in slot 1, before the old one.
    retObj(obj);
    int slot = resultSlot;
    if (slot <= lastOccupied) {
        if (!insertEmptySlotAt(slot)) {
            cannotGrow("Fehler in ZKL, zeile 889");
            return -1;
        }
    } else {
        // insertEmptySlotAt raises lastOccupied itself when it shifts objects; appending has to do
        // it here.
        ++lastOccupied;
        slot = lastOccupied;
    }
    slots[slot] = adopt(obj);
    return slot;
}

int MSortedArray::deleteObj(Sortable* key) {
    // A successful search leaves the slot in resultSlot. Among equal keys only the one found is
    // removed.
    if (!retObj(key)) return 0;
    return removeObjAndGapAt(resultSlot);
}

int MSortedArray::removeObjAndGapAt(int i) {
    if (i < 0 || i > upper) return 0;
    dropObj(i);
    // Closes the gap at once, since retObj dereferences the slots up to lastOccupied without a
    // null test.
    for (int k = i; k < upper; ++k) slots[k] = slots[k + 1];
    slots[upper] = nullptr;
    if (i <= lastOccupied) --lastOccupied;
    return 1;
}
