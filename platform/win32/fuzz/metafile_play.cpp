// SetMetaFileBitsEx and PlayMetaFile on a memory DC.
#include <cstdint>
#include <cstddef>

#include "win32/gdi.h"
#include "win32/memory.h"
#include "win32/metafile.h"

// The caches that font and Qt libraries keep for the life of the process
// are not leaks of the player.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig\nleak:libQt6Gui\nleak:libQt6Core\nleak:libglib\nleak:libdbus\n";
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static bool once = (win32::set_global_memory_cap(std::size_t{64} << 20), true);
    (void)once;
    HMETAFILE mf = SetMetaFileBitsEx(static_cast<UINT>(size), data);
    if (!mf) return 0;
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bm = CreateCompatibleBitmap(dc, 64, 48);
    HGDIOBJ old = SelectObject(dc, bm);
    PlayMetaFile(dc, mf);
    SelectObject(dc, old);
    DeleteObject(bm);
    DeleteDC(dc);
    DeleteMetaFile(mf);
    return 0;
}
