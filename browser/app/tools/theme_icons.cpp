// theme_icons FOLDER: writes tskrd32's icon into the icon theme FOLDER.
#include "tessary.h"
#include "win32/icon.h"

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    HICON icon = tessary::ProgramIcon();
    return icon && win32::write_theme_icons(icon, argv[1], "tskrd32") ? 0 : 1;
}
