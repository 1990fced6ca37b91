// ReadTiffFile, and writing back what it read.
#include <string>

#include "codecs/tiff_codec.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::InputFile in(data, size, ".tif");
    if (!in.ok()) return 0;
    HGLOBAL dib = ReadTiffFile(in.path());
    if (dib) {
        std::string out = std::string(in.path()) + ".out.tif";
        TiffExportOptions opt;
        opt.compression = 5;
        // Only a picture that was read gets here. The writer still needs the block, so it is freed
        // afterwards, and the output is removed whatever the result.
        WriteTiffFile(out.c_str(), dib, opt);
        std::remove(out.c_str());
        GlobalFree(dib);
    }
    return 0;
}
