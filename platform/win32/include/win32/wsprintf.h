// wsprintf: the Windows subset of printf on a bounded buffer of 1024 bytes.
#pragma once

#include <cstdarg>
#include <cstddef>

#include "win32/types.h"

// %d %i %u %x %X %c %s %ld %li %lu %lx %lX %%, flags '-' and '0', width, and
// a precision for %s. Writes at most 1024 bytes including the NUL; returns
// the characters written (without the NUL).
int wsprintf(LPSTR out, LPCSTR format, ...);
int wvsprintf(LPSTR out, LPCSTR format, va_list args);
inline int wsprintfA(LPSTR out, LPCSTR format, ...);

namespace win32 {
// The same formatting into `out` of `size` bytes (size >= 1): always
// NUL-terminated; returns the length the whole text needs.
int format_bounded(char* out, std::size_t size, const char* format, va_list args);
// Length of the text the format gives (without the NUL), no bound.
int format_length(const char* format, va_list args);
}  // namespace win32

inline int wsprintfA(LPSTR out, LPCSTR format, ...) {
    va_list ap;
    va_start(ap, format);
    int n = wvsprintf(out, format, ap);
    va_end(ap);
    return n;
}
