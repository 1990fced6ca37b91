// ReadIconImage and IconImageToHicon.
#include "codecs/pcd_icon.h"
#include "fuzz_support.h"
#include "win32/icon.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::InputFile in(data, size, ".ico");
    if (!in.ok()) return 0;
    HGLOBAL image = ReadIconImage(in.path());
    // A file that gives no image skips the whole step; otherwise the icon and the image block are
    // released separately, the icon first.
    if (image) {
        HICON icon = IconImageToHicon(image, nullptr);
        if (icon) DestroyIcon(icon);
        GlobalFree(image);
    }
    return 0;
}
