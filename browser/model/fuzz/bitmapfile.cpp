// BitmapFile::getData with its palette and device bitmap, then storeToDisk.
#include "bitmapfile.h"
#include "fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto& h = fuzzmodel::harness();
    const std::string& p = h.write(data, size);
    BitmapFile b(nullptr, nullptr, p.c_str(), SRCCOPY);
    if (b.hasPicture()) {
        // Storing comes first, so it writes the picture as it was read; flip, cut and resize then
        // change that same object one after the other.
        b.storeToDisk(h.output(".out").c_str());
        b.flip(0);
        b.cut(1, 1, 8, 8);
        b.reSizeSmaller(0.5f);
    }
    return 0;
}
