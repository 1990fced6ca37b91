// Compile-time checks of the file structures live with their declarations.
#include "win32/types.h"
