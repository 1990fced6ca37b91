// The window-less core of the layer: memory, files, profiles, registry, services.
#pragma once
#include "win32/types.h"
#include "win32/memory.h"
#include "win32/services.h"
#if __has_include("win32/files.h")
#include "win32/files.h"
#endif
#if __has_include("win32/profile.h")
#include "win32/profile.h"
#endif
#if __has_include("win32/registry.h")
#include "win32/registry.h"
#endif
