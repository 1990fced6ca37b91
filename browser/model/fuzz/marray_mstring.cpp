// An MArray of MString records read from a file.
#include "fuzz_common.h"
#include "file.h"
#include "marray.h"
#include "mstring.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto& h = fuzzmodel::harness();
    const std::string& p = h.write(data, size);
    File f(p.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    MArray a(f, BuildMString, nullptr);
    for (MObject* o = a.retFirstObj(); o; o = a.retNextObj()) (void)static_cast<MString*>(o)->getS();
    MSortedArray s(0, AT_REFER);
    for (int i = 0; i <= a.upperBound(); ++i)
        if (auto* m = static_cast<MString*>(a.retObjAt(i))) s.addObj(m);
    // A record of a referring kind leaves its objects to the reader.
    if (a.retArrayTyp() == AT_COPY_KEEP || a.retArrayTyp() == AT_REFER)
        for (int i = 0; i <= a.upperBound(); ++i) delete a.retObjAt(i);
    return 0;
}
