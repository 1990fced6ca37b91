// Type ids, record writing and the comparison operators.
#include "mobject.h"

#include "file.h"

// Adds each character less 64, weighted by its place from 1, plus 100000 per character: "AB" gives
// 1*1 + 2*2 + 200000 = 200005. Unsigned sums may wrap without harm, and the signed char cast gives
// bytes above 127 the same value on every platform.
LONG MObject::calcType(const char* name) {
    if (!name) return 0;
    std::uint32_t sum = 0;
    std::uint32_t n = 0;
    for (const char* p = name; *p; ++p, ++n) {
        auto c = static_cast<std::int32_t>(static_cast<signed char>(*p));
        sum += (n + 1) * static_cast<std::uint32_t>(c - 64);
    }
    sum += 100000u * n;
    return static_cast<LONG>(sum);
}

Persistence::Persistence(File& file) {
    LONG id = 0;
    file.read(&id, sizeof id, nullptr, 1);
    typId = id;
}

// The id comes first, so that a reader can tell the type before the data.
FileStatus Persistence::storeObjToDisk(File& file) const {
    LONG id = typId;
    file.store(&id, sizeof id);
    storeIndvDataToDisk(file);
    return file.retStatus();
}

// Comparing the types first lets isEqualTo and isLessThan cast the other object. With different
// types all six operators give 0, != included.
int Sortable::operator==(Sortable& other) {
    if (isA() != other.isA()) return 0;
    return isEqualTo(other) ? 1 : 0;
}

int Sortable::operator!=(Sortable& other) {
    if (isA() != other.isA()) return 0;
    return isEqualTo(other) ? 0 : 1;
}

int Sortable::operator<(Sortable& other) {
    if (isA() != other.isA()) return 0;
    return isLessThan(other) ? 1 : 0;
}

int Sortable::operator<=(Sortable& other) {
    if (isA() != other.isA()) return 0;
    if (isLessThan(other)) return 1;
    return isEqualTo(other) ? 1 : 0;
}

int Sortable::operator>(Sortable& other) {
    if (isA() != other.isA()) return 0;
    if (isLessThan(other)) return 0;
    return isEqualTo(other) ? 0 : 1;
}

int Sortable::operator>=(Sortable& other) {
    if (isA() != other.isA()) return 0;
    return isLessThan(other) ? 0 : 1;
}
