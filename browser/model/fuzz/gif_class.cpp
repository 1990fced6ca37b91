// CGif2Bmp::getData keeping the coded data, and RetStatus.
#include "codecs/CGif2Bmp.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::InputFile in(data, size, ".gif");
    if (!in.ok()) return 0;
    CGif2Bmp gif(nullptr, nullptr, in.path(), 1, SRCCOPY);
    if (gif.hasPicture() && gif.retCodedData()) {
        // Adding into a volatile forces a read of each byte up to the reported length, so a length
        // beyond the block would show under a memory checker.
        volatile BYTE sum = 0;
        for (DWORD i = 0; i < gif.retCodedDataLen(); ++i) sum = BYTE(sum + gif.retCodedData()[i]);
    }
    BITMAPINFOHEADER info{};
    CGif2Bmp::RetStatus(in.path(), &info);
    return 0;
}
