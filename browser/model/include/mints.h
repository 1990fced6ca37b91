// One persistent integer, as kept in the mosaic's order arrays.
#pragma once

#include "mobject.h"

class MInts : public Persistence {
public:
    explicit MInts(int v = 0);
    MInts(const MInts& other);
    MInts& operator=(const MInts& other) = default;
    explicit MInts(File& file);

    void defTyp() override;
    MObject* retMemCopyOfMyself() const override;
    void clear() override;
    FileStatus storeIndvDataToDisk(File& file) const override;

    LONG value = 0;
};
