// dialoge's module and its resources: the system pictures 1 to 6, the colour
// picture 22 and the function pictures 26 to 116, all 20 x 20.
#pragma once

#include "win32/types.h"

// The module of the library; registers its resources on the first call.
HMODULE dialoge_module();

constexpr int kSystemPictureFirst = 1;     // systems 0 to 5
constexpr int kColourPicture = 22;
constexpr int kFunctionPictureFirst = 26;  // function code k at 26 + k
constexpr int kFunctionPictureCount = 91;  // the last, 116, is the canvas for picture numbers
constexpr int kJobWaehlenPicture = 200;    // "Job wählen": a job sheet
