// CJpegGroup2Bmp::getData and RetStatus.
#include "codecs/CJpegGroup2Bmp.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::InputFile in(data, size, ".jpg");
    if (!in.ok()) return 0;
    CJpegGroup2Bmp jpg(nullptr, nullptr, in.path(), SRCCOPY);
    BITMAPINFOHEADER info{};
    // RetStatus is static and takes the path, so it parses the input even when the constructor
    // above got no picture.
    CJpegGroup2Bmp::RetStatus(in.path(), &info);
    return 0;
}
