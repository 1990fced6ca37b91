// ReadPcdFile at each resolution. A Photo-CD file is read only past its
// 194,635th byte, so the input is laid out as one: its first byte picks the
// resolution, its second whether the size dialog is asked for and whether
// the input is taken as the file's start as it stands (then padded with
// zeros to a readable size) or built into one: "PCD_IPI" at 2048, the third
// byte as the orientation byte, the rest repeated over the chosen
// resolution's image, which the file holds whole or, by the second byte, cut
// short.
#include <algorithm>
#include <cstring>
#include <vector>

#include "codecs/pcd_icon.h"
#include "fuzz_support.h"

namespace {

struct Layout {
    std::size_t offset, bytes;
};
// Where each resolution's image lies and how long it is (rows x length x 1.5).
constexpr Layout kLayouts[4] = {{8192, 128 * 192 * 3 / 2}, {47104, 256 * 384 * 3 / 2}, {196608, 512 * 768 * 3 / 2},
                                {8192, 128 * 192 * 3 / 2}};
constexpr std::size_t kOrientation = 194635, kSignature = 2048;

std::vector<std::uint8_t> pcd_file(const std::uint8_t* data, std::size_t size) {
    const std::uint8_t resolution = size ? data[0] % 4 : 0, flags = size > 1 ? data[1] : 0;
    const Layout& l = kLayouts[resolution];
    std::vector<std::uint8_t> file;
    if (flags & 2) {
        file.assign(data, data + size);
        if (file.size() <= kOrientation) file.resize(std::max(kOrientation + 1, l.offset + l.bytes), 0);
        return file;
    }
    file.assign(std::max(kOrientation + 1, l.offset + l.bytes), 0);
    std::memcpy(file.data() + kSignature, "PCD_IPI", 7);
    file[kOrientation] = size > 2 ? data[2] : 0;
    const std::uint8_t* image = data + std::min<std::size_t>(size, 3);
    const std::size_t n = size > 3 ? size - 3 : 0;
    if (n)
        for (std::size_t i = 0; i < l.bytes; ++i) file[l.offset + i] = image[i % n];
    // Cut short by what the second byte's upper bits say.
    if (flags & 4) file.resize(l.offset + l.bytes - 1 - (std::size_t{flags} >> 3) * 1024 % l.bytes);
    return file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::uint8_t> file = pcd_file(data, size);
    fuzz::InputFile in(file.data(), file.size(), ".pcd");
    if (!in.ok()) return 0;
    SetPcdResolution(size ? data[0] % 4 : 0);
    HGLOBAL dib = ReadPcdFile(in.path(), size > 1 && (data[1] & 1));
    if (dib) GlobalFree(dib);
    pcdCodec().reset();
    return 0;
}
