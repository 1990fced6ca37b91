// ReadPcxFile, and writing back what it read.
#include <string>

#include "codecs/pcx_codec.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::InputFile in(data, size, ".pcx");
    if (!in.ok()) return 0;
    HGLOBAL dib = ReadPcxFile(in.path());
    if (dib) {
        // Built on the input's unique name, so parallel processes do not share an output; it is
        // removed whether or not the write succeeded.
        std::string out = std::string(in.path()) + ".out.pcx";
        WritePcxFile(out.c_str(), dib, PcxExportOptions{});
        std::remove(out.c_str());
        GlobalFree(dib);
    }
    return 0;
}
