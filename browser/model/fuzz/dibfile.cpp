// IsDibFile, LoadDibFile, UnpackRleDib and CutDib.
#include "dibtool.h"
#include "fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto& h = fuzzmodel::harness();
    const std::string& p = h.write(data, size);
    IsDibFile(p.c_str());
    HGLOBAL dib = LoadDibFile(p.c_str());
    if (!dib) return 0;
    HGLOBAL flat = UnpackRleDib(dib);
    // Without an unpacked copy the loaded block itself is the source. flat and dib are separate
    // blocks, so the loop below frees both and passes over null results.
    HGLOBAL src = flat ? flat : dib;
    HGLOBAL cut = CutDib(src, 1, 1, DibWidth(src) / 2, DibHeight(src) / 2);
    HGLOBAL half = HalveDib(src);
    for (HGLOBAL m : {cut, half, flat, dib})
        if (m) GlobalFree(m);
    return 0;
}
