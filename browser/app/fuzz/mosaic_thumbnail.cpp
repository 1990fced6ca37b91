// A thumbnail of a JPEG as the mosaic makes one for every picture of a
// folder: MosaicFile shrinks it while it decodes, from the 8 x 8 block means
// where an eighth of the picture is large enough. The input's last byte
// (past the JPEG's end) picks the thumbnail's size and the browser's
// settings.
#include "fuzz_support.h"
#include "mosaicfile.h"

namespace {

struct ThumbSize {
    int cx, cy;
};
// The browser's own on-disk size first.
constexpr ThumbSize kSizes[4] = {{120, 90}, {80, 60}, {16, 12}, {2, 2}};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::InputFile in(data, size, ".jpg");
    if (!in.ok()) return 0;
    const std::uint8_t pick = size ? data[size - 1] : 0;
    const ThumbSize s = kSizes[pick & 3];
    const int hiColor = (pick >> 2) & 1, reduce = (pick >> 3) & 1, exact = (pick >> 4) & 1;
    int fromCache = 0;
    // No cache folder and nothing stored: the thumbnail is made from the picture.
    MosaicFile t(nullptr, in.path(), nullptr, s.cx, s.cy, s.cx, s.cy, SRCCOPY, 0, hiColor, reduce, exact, &fromCache);
    if (t.hasPicture()) {
        const BITMAPINFOHEADER* h = t.retInfoHeader();
        if (!h || h->biWidth <= 0 || h->biHeight == 0) __builtin_trap();
    }
    return 0;
}
