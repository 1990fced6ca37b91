// Icons as Qt pictures: the one way an icon becomes a window icon or a file
// of the desktop's icon theme.
#pragma once

#include <QIcon>
#include <QImage>

#include "win32/icon.h"

namespace win32::detail {

// The icon at size x size pixels; null for an unknown icon.
QImage icon_picture(HICON icon, int size);
// A window icon: `big` at the theme sizes, `small` (or `big`) at 16 x 16.
QIcon window_icon(HICON big, HICON small);

}  // namespace win32::detail
