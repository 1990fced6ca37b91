// CParlandoBitmap from a ZQB file, and from a GIF file stored again as ZQB.
#include <string>

#include "codecs/CParlandoBitmap.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::InputFile in(data, size, size && (data[0] & 1) ? ".gif" : ".zqb");
    if (!in.ok()) return 0;
    CParlandoBitmap z(nullptr, nullptr, in.path(), SRCCOPY);
    if (z.hasPicture() && z.retHoldsGifData()) {
        std::string out = std::string(in.path()) + ".zqb";
        if (z.storeToDisk(out.c_str()) == FS_OK) {
            CParlandoBitmap back(nullptr, nullptr, out.c_str(), SRCCOPY);
        }
        std::remove(out.c_str());
    }
    return 0;
}
