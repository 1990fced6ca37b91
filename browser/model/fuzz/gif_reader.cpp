// ReadGifFile (the plain codec), and writing back what it read.
#include <string>

#include "codecs/gif_codec.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::InputFile in(data, size, ".gif");
    if (!in.ok()) return 0;
    HGLOBAL dib = ReadGifFile(in.path());
    if (dib) {
        std::string out = std::string(in.path()) + ".out.gif";
        WriteGifFile(out.c_str(), dib, GifExportOptions{});
        std::remove(out.c_str());
        GlobalFree(dib);
    }
    return 0;
}
