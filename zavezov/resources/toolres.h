// The painting tools' bitmaps 10 to 21 (in the order of the tool table), the
// transfer tools' 117 to 120, the text windows' 23 ("Txt") and 24 ("Art"), and
// cursors 1 to 10, registered with the library's module on first use.
#pragma once

#include "win32/types.h"

class TModule;

constexpr int kToolPictureFirst = 10;  // tool index i at 9 + i
constexpr int kToolCursorFirst = 1;    // cursors 1 to 10

// The library's module with the tool resources registered.
HMODULE dialoge_tool_module();
// The same as a class-library module, for cursors.
TModule* dialoge_tool_tmodule();
// The cursor id of tool index 1 to 12: 1 for the pens, index - 2 after.
int tool_cursor_id(int toolIndex);
// The bitmap id of tool index 1 to 12 (19 is the filled polygon, 18 the poly-line).
int tool_picture_id(int toolIndex);
