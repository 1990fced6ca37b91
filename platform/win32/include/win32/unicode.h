// UTF-8 text and the wide codes (UTF-16, UTF-32) that text files come in,
// with the byte-order marks that name them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace win32 {

// UTF-8 as it may be written: no overlong form, no surrogate, nothing
// beyond U+10FFFF.
bool valid_utf8(std::string_view bytes);

// Appends the UTF-8 form of a code point (at most U+10FFFF).
void append_utf8(std::string& out, char32_t u);

enum class WideCode { Utf16Le, Utf16Be, Utf32Le, Utf32Be };

// The code whose byte-order mark begins `bytes`, and the mark's length;
// false when they begin with none. FF FE 00 00 is taken for UTF-32's mark.
bool wide_mark(std::string_view bytes, WideCode& code, std::size_t& mark_length);
// The byte-order mark of a code.
std::string wide_mark_bytes(WideCode code);

// Wide text (after its mark) as UTF-8. Every unit that is no character (a
// lone surrogate, a value beyond U+10FFFF, bytes left over at the end) comes
// out as U+FFFD, and the result is then false.
bool wide_to_utf8(std::string_view bytes, WideCode code, std::string& out);

// UTF-8 as wide text without a mark; a byte that begins no valid sequence
// stands for the character of its own value.
std::string utf8_to_wide(std::string_view text, WideCode code);

}  // namespace win32
