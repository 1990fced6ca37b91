// Direct calls of the fitter: program icons.
#include "win32/vclcalls.h"

#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "win32/files.h"
#include "win32/icon.h"
#include "win32/services.h"
#include "win32/window_controls.h"
#include "win32/window_resources.h"

namespace {

// Same file: both paths (of any length) lead to one file.
bool same_file(const char* a, const std::string& b) {
    struct stat sa {}, sb {};
    return a && win32::stat_path(a, sa) == 0 && win32::stat_path(b, sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

}  // namespace

HICON ExtractIconA(HINSTANCE, LPCSTR file, UINT index) {
    if (same_file(file, win32::program_path())) {
        std::string name = "#" + std::to_string(index);
        if (HANDLE h = LoadImage(win32::program_module(), name.c_str(), IMAGE_ICON, 32, 32, 0))
            return static_cast<HICON>(h);
    }
    // Any other program: the layer's 32 x 32 program icon (files are not read).
    HICON stock = LoadIcon(nullptr, IDI_APPLICATION);
    win32::IconImage img;
    if (!stock || !win32::icon_image(stock, &img) || img.width <= 0) return nullptr;
    // A copy of its own, so that the caller may destroy it.
    std::vector<BYTE> mask(static_cast<std::size_t>((img.width + 15) / 16 * 2) * img.height, 0);
    std::size_t stride = static_cast<std::size_t>((img.width + 15) / 16 * 2);
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x)
            if (img.mask[static_cast<std::size_t>(y) * img.width + x])
                mask[y * stride + x / 8] |= static_cast<BYTE>(0x80 >> (x % 8));
    std::vector<BYTE> colour = img.bgra;
    if (!img.alpha)
        for (std::size_t i = 0; i < img.mask.size(); ++i) colour[i * 4 + 3] = img.mask[i] ? 0 : 255;
    return CreateIcon(nullptr, img.width, img.height, 1, 32, mask.data(), colour.data());
}
