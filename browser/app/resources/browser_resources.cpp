// The browser's resources: the multiple-selection cursor (302).
#include <windows.h>

#include "mosaicwnd.h"

namespace {
// An arrow over two stacked sheets.
const char* const kMultipleSelCursor[] = {
    "32 32 3 1",
    "  c None",
    ". c #000000",
    "X c #FFFFFF",
    ".                               ",
    "..                              ",
    ".X.                             ",
    ".XX.                            ",
    ".XXX.                           ",
    ".XXXX.                          ",
    ".XXXXX.                         ",
    ".XXXXXX.                        ",
    ".XXXXXXX.                       ",
    ".XXXXXXXX.                      ",
    ".XXXXX.....                     ",
    ".XX.XX.                         ",
    ".X. .XX.                        ",
    "..  .XX.                        ",
    "     .XX.  ..........           ",
    "     .XX.  .XXXXXXXX.           ",
    "      ..  ..........X.          ",
    "          .XXXXXXXX.X.          ",
    "          .XXXXXXXX.X.          ",
    "          .XXXXXXXX.X.          ",
    "          .XXXXXXXX.X.          ",
    "          .XXXXXXXX.X.          ",
    "          .XXXXXXXX...          ",
    "          .XXXXXXXX.            ",
    "          ..........            ",
    "                                ",
    "                                ",
    "                                ",
    "                                ",
    "                                ",
    "                                ",
    "                                ",
};
}  // namespace

namespace browser {
// Runs its body once per process. The guard is a plain flag that ignores the module, so after a
// first call with module A, a call with module B returns at once and registers nothing for B.
// RegisterResources calls this ahead of its own check, so repeated calls are normal and must stay
// harmless.
void register_browser_resources(HMODULE module) {
    static bool done = false;
    if (done) return;
    // Set before the registration, whose result is not looked at, so no later call tries again.
    done = true;
    // The tip of the arrow is the black pixel in column 0 of row 0, which agrees with the 0, 0
    // passed here.
    win32::register_cursor_xpm(module, kMultipleSelCursorId, kMultipleSelCursor, 0, 0);
}
}  // namespace browser
