// RunCjpeg: the input's first byte picks the reader.
#include <string>

#include "codecs/jpeg_export.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::InputFile in(data, size, ".bmp");
    if (!in.ok()) return 0;
    std::string out = std::string(in.path()) + ".jpg";
    std::string a[] = {"cjpeg", "-quality", "75", in.path(), out};
    // The pointers lead into the strings of a, which must outlive the call. The closing null
    // follows the convention of main and is not counted in the 5.
    char* argv[] = {a[0].data(), a[1].data(), a[2].data(), a[3].data(), a[4].data(), nullptr};
    RunCjpeg(5, argv);
    std::remove(out.c_str());
    return 0;
}
