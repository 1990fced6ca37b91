// theme_icons FOLDER: writes Limnery's icon into the icon theme FOLDER.
#include "limnery_resources.h"
#include "win32/icon.h"
#include "win32/window_resources.h"

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    limnery::RegisterLimneryResources();
    HICON icon = LoadIcon(GetModuleHandle(nullptr), MAKEINTRESOURCE(limnery::IDI_LIMNERY));
    return icon && win32::write_theme_icons(icon, argv[1], "limnery") ? 0 : 1;
}
