// ReadPcdFile at each resolution (the first byte picks it).
#include "codecs/pcd_icon.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::InputFile in(data, size, ".pcd");
    if (!in.ok()) return 0;
    SetPcdResolution(size ? data[0] % 4 : 0);
    HGLOBAL dib = ReadPcdFile(in.path(), size > 1 && (data[1] & 1));
    if (dib) GlobalFree(dib);
    pcdCodec().reset();
    return 0;
}
