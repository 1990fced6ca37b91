// The whole layer in one include, as programs expect it.
#pragma once
#include "win32/types.h"
#if __has_include("win32/core.h")
#include "win32/core.h"
#endif
#if __has_include("win32/gdi.h")
#include "win32/gdi.h"
#endif
#if __has_include("win32/window.h")
#include "win32/window.h"
#endif
