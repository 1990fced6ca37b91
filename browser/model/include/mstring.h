// The browser's string: a heap-held NUL-terminated byte string (UTF-8) with
// an optional fixed length limit.
#pragma once

#include "mobject.h"

// How the File& constructor reads: 0 a record's own data, 1 the whole file.
enum MStringReadMode : int {
    MSR_RECORD = 0,
    MSR_WHOLEFILE = 1,
};

class MString : public Sortable {
public:
    MString();
    // limit 0: a copy of the whole text; n > 0: a buffer of n + 1 bytes
    // holding at most n characters, NUL-padded.
    MString(const char* text, int limit = 0);
    // The text that wsprintf makes of format and value, then as above.
    MString(const char* format, int value, int limit);
    MString(const MString& other);
    MString& operator=(const MString& other);
    MString(File& file, MStringReadMode mode);
    // An INI value (at most 254 characters; the default when the key is
    // missing); the file name is the three pieces joined.
    MString(const char* section, const char* key, const char* defaultText, const char* name1,
            const char* name2, const char* name3);
    ~MString() override;

    void defTyp() override;
    MObject* retMemCopyOfMyself() const override;
    void clear() override;
    FileStatus storeIndvDataToDisk(File& file) const override;
    int isEqualTo(Sortable& other) const override;
    int isLessThan(Sortable& other) const override;

    const char* getS() const { return buffer ? buffer : ""; }
    int retLimitStrLen() const { return limit; }
    int retSize() const { return size; }
    void replace(const char* text);
    void add(const char* text);
    // Next line of a text file; strip != 0 leaves the line end out. 1 when read.
    int readLine(File& file, int strip);
    // Ä Ö Ü ä ö ü ß (UTF-8) become Ae Oe Ue ae oe ue ss; upper != 0 then
    // upper-cases a to z.
    void gerToROW(int upper);

private:
    void setText(const char* text, int newLimit);
    // Limit, size and a buffer of its own with the other's bytes (after clear()).
    void copyText(const MString& other);

    int limit = 0;
    int size = 0;
    char* buffer = nullptr;  // owned
};

// Builder callback for arrays of strings: a new MString read in mode 0.
MObject* BuildMString(File& file, void* data);
