// One persistent integer.
#include "mints.h"

#include "file.h"

MInts::MInts(int v) {
    clear();
    defTyp();
    value = v;
}

MInts::MInts(const MInts& other) : Persistence(other) {
    clear();
    defTyp();
    value = other.value;
}

// The base constructor takes the type id first, then the value follows as one LONG, in the order
// storeObjToDisk writes them.
MInts::MInts(File& file) : Persistence(file) {
    clear();
    LONG v = 0;
    file.read(&v, sizeof v, nullptr, 1);
    value = v;
    defTyp();
}

void MInts::defTyp() { setTyp("MInts"); }

MObject* MInts::retMemCopyOfMyself() const { return new MInts(*this); }

void MInts::clear() { value = 0; }

// Goes through a LONG so that the record has the size the reading constructor expects.
FileStatus MInts::storeIndvDataToDisk(File& file) const {
    LONG v = value;
    return file.store(&v, sizeof v);
}
