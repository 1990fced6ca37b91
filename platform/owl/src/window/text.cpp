// Text helpers shared by the window classes.
#include <cstring>

#include "window/internal.h"

namespace owl_internal {

// Copies C strings and reads UTF-8 text one code point at a time. The copy comes from new[], so
// its owner frees it with delete[]; null gives null.
char* dup_text(const char* s) {
    if (!s) return nullptr;
    std::size_t n = std::strlen(s) + 1;
    char* d = new char[n];
    std::memcpy(d, s, n);
    return d;
}

// Moves i past what it read: C3 A9 gives U+00E9 and adds 2. A lead byte too close to the end comes
// back as its own value and adds 1.
char32_t next_utf8(const std::string& s, std::size_t& i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    auto cont = [&](std::size_t k) { return static_cast<char32_t>(s[i + k] & 0x3F); };
    char32_t u = c;
    std::size_t len = 1;
    if ((c >> 5) == 6 && i + 1 < s.size()) u = ((c & 0x1Fu) << 6) | cont(1), len = 2;
    else if ((c >> 4) == 14 && i + 2 < s.size()) u = ((c & 0x0Fu) << 12) | (cont(1) << 6) | cont(2), len = 3;
    else if ((c >> 3) == 30 && i + 3 < s.size())
        u = ((c & 0x07u) << 18) | (cont(1) << 12) | (cont(2) << 6) | cont(3), len = 4;
    i += len;
    return u;
}

}  // namespace owl_internal
