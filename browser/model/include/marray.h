// Growable arrays of MObject pointers: MArray with free placement, gaps and
// moves, MSortedArray kept in ascending order and searched by halving.
#pragma once

#include "mobject.h"

// What an added object becomes and whether the array deletes it.
enum ArrayTyp : int {
    AT_COPY_DELETE = 0,  // a copy, deleted by the array
    AT_COPY_KEEP = 1,    // a copy, never deleted
    AT_OWN = 2,          // the object itself, deleted by the array (default)
    AT_REFER = 3,        // the object itself, only referred to
};

class MArrayBase : public Persistence {
public:
    MArrayBase();
    MArrayBase(int n, ArrayTyp kind);
    MArrayBase(const MArrayBase& other);  // copies of the other's objects
    MArrayBase& operator=(const MArrayBase&) = delete;
    // Reads an array record with the builder callback.
    MArrayBase(File& file, MObjectBuilder builder, void* data);
    ~MArrayBase() override;

    void clear() override;
    FileStatus storeIndvDataToDisk(File& file) const override;

    virtual int itemsInContainer() const;
    virtual int isValidObjAt(int i) const;
    virtual int insertEmptySlotAt(int i);
    virtual int removeObjAndGapAt(int i) = 0;
    virtual MObject* retObjAt(int i) const;
    virtual MObject* retFirstObj();
    virtual MObject* retNextObj();
    virtual MObject* retPreviousObj();
    virtual MObject* retLastObj();
    virtual MObject* firstThat(int (*test)(MObject*, void*), void* data);
    virtual void flush();

    int upperBound() const { return upper; }
    int retCapacity() const { return capacity; }
    int retLastOccupiedSlot() const { return lastOccupied; }
    int retCurrIndex() const { return currIndex; }
    void setCurrIndex(int i) { currIndex = i; }
    ArrayTyp retArrayTyp() const { return kind; }
    // 1 when the array holds no object.
    int isEmpty() const;

    // A capacity that would reach this many slots cannot be had.
    static constexpr int kMaxSlots = 1 << 24;

protected:
    int ownsObjects() const { return kind == AT_COPY_DELETE || kind == AT_OWN; }
    int storesCopies() const { return kind == AT_COPY_DELETE || kind == AT_COPY_KEEP; }
    // The object as the kind stores it (itself or a copy).
    MObject* adopt(MObject* obj) const;
    void dropObj(int i);  // deletes (owning kinds) and empties slot i
    // Room up to index n: n + 6 slots. 0 when that cannot be had (the
    // layer's allocation helper failed, or 2^24 slots would be reached).
    int reallocate(int n);
    void resetState();
    void recomputeLastOccupied();
    void copyFrom(const MArrayBase& other);

    int currIndex = -1;
    MObject** slots = nullptr;  // owned; null marks an empty slot
    int upper = -1;
    int capacity = 0;
    int lastOccupied = -1;
    ArrayTyp kind = AT_OWN;
};

class MArray : public MArrayBase {
public:
    MArray();
    MArray(int n, ArrayTyp kind = AT_OWN);
    MArray(const MArray& other);
    MArray(File& file, MObjectBuilder builder, void* data);

    void defTyp() override;
    MObject* retMemCopyOfMyself() const override;
    void clear() override {}

    int removeObjAndGapAt(int i) override;
    // The slot used; -1 when the array cannot grow.
    virtual int addObj(MObject* obj);
    virtual void addObjAt(MObject* obj, int i);
    virtual int insertObjAt(MObject* obj, int i);
    virtual int deleteObjAt(int i);
    virtual int removeGapAt(int i);
    virtual void sqeeze();
    virtual int moveObj(int to, int from);
    virtual int moveAndResetObj(int to, int from);
    virtual int copyObj(int to, int from);
};

class MSortedArray : public MArrayBase {
public:
    MSortedArray();
    MSortedArray(int n, ArrayTyp kind = AT_OWN);
    MSortedArray(const MSortedArray& other);
    MSortedArray(File& file, MObjectBuilder builder, void* data);

    void defTyp() override;
    MObject* retMemCopyOfMyself() const override;
    void clear() override {}

    int removeObjAndGapAt(int i) override;
    // Inserts at its place in the order (before equal ones); the slot, or -1
    // when the array cannot grow.
    virtual int addObj(Sortable* obj);
    virtual int deleteObj(Sortable* key);
    Sortable* retObj(Sortable* key);
    int retSlotNrFromObj(Sortable* key);
    // Slot of the last search: where the key was found or would go.
    int retResultSlot() const { return resultSlot; }

private:
    Sortable* sortedAt(int i) const { return static_cast<Sortable*>(slots[i]); }

    int low = 0;
    int high = 0;
    int middle = 0;
    int resultSlot = 0;
};
