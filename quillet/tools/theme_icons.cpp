// theme_icons FOLDER: writes Quillet's icon, the program file's first, into
// the icon theme FOLDER.
#include "quillet_resources.h"
#include "win32/icon.h"
#include "win32/window_resources.h"

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    quillet::RegisterQuilletResources();
    HICON icon = static_cast<HICON>(LoadImage(win32::program_module(), "#0", IMAGE_ICON, 32, 32, 0));
    return icon && win32::write_theme_icons(icon, argv[1], "quillet") ? 0 : 1;
}
