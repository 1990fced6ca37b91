// MetaFile::getData and ConvertToBMP.
#include "bitmapfile.h"
#include "fuzz_common.h"
#include "metafile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto& h = fuzzmodel::harness();
    const std::string& p = h.write(data, size);
    MetaFile m(nullptr, nullptr, p.c_str(), 192, 192, 192);
    // Only a metafile that was read is played. ConvertToBMP may return null, which delete accepts;
    // the small target limits the pixels drawn.
    if (m.hasPicture()) {
        BitmapFile* b = m.ConvertToBMP(64, 48, BT_24);
        delete b;
    }
    return 0;
}
