// Root of the browser's model classes: type name and id, heap copies,
// persistence to a File and an ordering for sorted arrays.
#pragma once

#include <cstdint>

#include <windows.h>

class File;

// Result of file operations (see File); 0 is "no picture" from storeToDisk.
enum FileStatus : int {
    FS_NOPICTURE = 0,
    FS_OK = 1,
    FS_OPENFAILED = 3,
    FS_READFAILED = 4,
    FS_EOF = 5,
    FS_WRITEFAILED = 6,
    FS_SEEKFAILED = 7,
    FS_CLOSEFAILED = 8,
};

class MObject {
public:
    MObject() = default;
    MObject(const MObject&) = default;
    MObject& operator=(const MObject&) = default;
    virtual ~MObject() = default;

    virtual int isSortable() const { return 0; }
    virtual int hasPersistence() const { return 0; }
    // Sets the type name to the class name and the type id to calcType().
    virtual void defTyp() = 0;
    // A new heap object made with the class's copy constructor; the caller owns it.
    virtual MObject* retMemCopyOfMyself() const = 0;
    virtual void clear() = 0;

    LONG isA() const { return typId; }
    LONG calcType() const { return calcType(typName); }
    const char* retTypName() const { return typName; }

    // Sum of (i + 1) * (c_i - 64) plus 100000 * n over the name's signed bytes,
    // in unsigned 32-bit arithmetic taken as int32; 0 for null or "".
    static LONG calcType(const char* name);

protected:
    void setTyp(const char* name) {
        typName = name;
        typId = calcType(name);
    }

    const char* typName = nullptr;  // not owned
    LONG typId = 0;
};

class Persistence : public MObject {
public:
    Persistence() = default;
    Persistence(const Persistence&) = default;
    Persistence& operator=(const Persistence&) = default;
    // Reads the record's 4-byte type id; the derived class then reads its own
    // data and its defTyp replaces the id read.
    explicit Persistence(File& file);

    int hasPersistence() const override { return 1; }
    // Writes the class's own data (everything but the type id).
    virtual FileStatus storeIndvDataToDisk(File& file) const = 0;
    // Type id, then the own data; the file's status afterwards.
    FileStatus storeObjToDisk(File& file) const;
};

class Sortable : public Persistence {
public:
    Sortable() = default;
    Sortable(const Sortable&) = default;
    Sortable& operator=(const Sortable&) = default;
    explicit Sortable(File& file) : Persistence(file) {}

    int isSortable() const override { return 1; }
    // Both may assume the argument is of the same class.
    virtual int isEqualTo(Sortable& other) const = 0;
    virtual int isLessThan(Sortable& other) const = 0;

    // Each compares the type ids first: objects of two classes give 0 everywhere.
    virtual int operator==(Sortable& other);
    virtual int operator!=(Sortable& other);
    virtual int operator<(Sortable& other);
    virtual int operator<=(Sortable& other);
    virtual int operator>(Sortable& other);
    virtual int operator>=(Sortable& other);
};

// Reads one whole record (type id and own data) and returns a new heap object;
// the void* is the caller's data, passed through.
using MObjectBuilder = MObject* (*)(File&, void*);
