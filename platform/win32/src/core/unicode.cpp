// UTF-8, UTF-16 and UTF-32 text.
#include "win32/unicode.h"

namespace win32 {
namespace {

// Written by wide_to_utf8 for a surrogate without its partner, a value past 0x10FFFF or a cut-off
// last unit. utf8_to_wide has no use for it: it keeps a bad byte as the code point of the same
// value.
constexpr char32_t kReplacement = 0xFFFD;

// The code point of the valid UTF-8 sequence at text[i] and its length; a
// length of 0 when none begins there.
char32_t utf8_at(std::string_view text, std::size_t i, std::size_t& length) {
    const auto b = static_cast<unsigned char>(text[i]);
    length = 0;
    // The lead byte's top bits give the length: 0xE2 >> 4 is 14, so three bytes. A continuation
    // byte such as 0x80 matches no case and gives 0.
    const std::size_t n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + n > text.size()) return 0;
    char32_t c = n == 1 ? b : n == 2 ? (b & 0x1Fu) : n == 3 ? (b & 0x0Fu) : (b & 0x07u);
    for (std::size_t k = 1; k < n; ++k) {
        const auto t = static_cast<unsigned char>(text[i + k]);
        if ((t & 0xC0) != 0x80) return 0;
        c = c << 6 | (t & 0x3Fu);
    }
    // The shortest form only, and characters only.
    static constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    // kLeast is indexed by the length, so C0 80, which decodes to 0 in two bytes, falls below 0x80
    // and is refused.
    if (c < kLeast[n] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
    length = n;
    return c;
}

bool big_endian(WideCode code) { return code == WideCode::Utf16Be || code == WideCode::Utf32Be; }
std::size_t unit_size(WideCode code) { return code == WideCode::Utf16Le || code == WideCode::Utf16Be ? 2 : 4; }

}  // namespace

bool valid_utf8(std::string_view bytes) {
    for (std::size_t i = 0, n = 0; i < bytes.size(); i += n) {
        // The result is ignored because 0 is also a real code point; only n tells failure, and it
        // must be tested before the loop steps by it. Empty text is valid.
        utf8_at(bytes, i, n);
        if (n == 0) return false;
    }
    return true;
}

// Does not check u, so callers must keep surrogates and values past 0x10FFFF out. 0x20AC gives E2
// 82 AC.
void append_utf8(std::string& out, char32_t u) {
    if (u < 0x80) {
        out += static_cast<char>(u);
    } else if (u < 0x800) {
        out += static_cast<char>(0xC0 | u >> 6);
        out += static_cast<char>(0x80 | (u & 0x3F));
    } else if (u < 0x10000) {
        out += static_cast<char>(0xE0 | u >> 12);
        out += static_cast<char>(0x80 | (u >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (u & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | u >> 18);
        out += static_cast<char>(0x80 | (u >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (u >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (u & 0x3F));
    }
}

bool wide_mark(std::string_view bytes, WideCode& code, std::size_t& mark_length) {
    // UTF-32's little-endian mark begins as UTF-16's does, so it is looked for first.
    static constexpr struct {
        // Lengths are spelled out for the four-byte marks because a plain literal would end at its
        // first zero byte.
        std::string_view mark;
        WideCode code;
    } kMarks[] = {{{"\xFF\xFE\0\0", 4}, WideCode::Utf32Le},
                  {{"\0\0\xFE\xFF", 4}, WideCode::Utf32Be},
                  {"\xFF\xFE", WideCode::Utf16Le},
                  {"\xFE\xFF", WideCode::Utf16Be}};
    for (const auto& m : kMarks)
        if (bytes.substr(0, m.mark.size()) == m.mark) {
            code = m.code;
            mark_length = m.mark.size();
            return true;
        }
    return false;
}

// The literal is U+FEFF in UTF-8, so encoding it yields the mark in the wanted width and order: FF
// FE for Utf16Le.
std::string wide_mark_bytes(WideCode code) { return utf8_to_wide("\xEF\xBB\xBF", code); }

bool wide_to_utf8(std::string_view bytes, WideCode code, std::string& out) {
    const std::size_t size = unit_size(code);
    const bool big = big_endian(code);
    auto unit = [&](std::size_t i) {
        char32_t u = 0;
        for (std::size_t k = 0; k < size; ++k)
            u |= static_cast<char32_t>(static_cast<unsigned char>(bytes[i + (big ? size - 1 - k : k)])) << (8 * k);
        return u;
    };
    out.clear();
    out.reserve(bytes.size());
    bool whole = bytes.size() % size == 0;
    // Only whole units are decoded; leftover bytes become one replacement character after the
    // loop.
    const std::size_t end = bytes.size() - bytes.size() % size;
    for (std::size_t i = 0; i < end; i += size) {
        char32_t c = unit(i);
        // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. A high surrogate with no low one
        // after it falls through to the replacement, and the unit after it is decoded by itself.
        if (size == 2 && c >= 0xD800 && c <= 0xDBFF && i + 2 < end) {
            const char32_t low = unit(i + 2);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                i += 2;
            }
        }
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
            c = kReplacement;
            whole = false;
        }
        append_utf8(out, c);
    }
    if (end < bytes.size()) append_utf8(out, kReplacement);
    return whole;
}

std::string utf8_to_wide(std::string_view text, WideCode code) {
    const std::size_t size = unit_size(code);
    const bool big = big_endian(code);
    std::string out;
    out.reserve(text.size() * size);
    auto put = [&](char32_t u) {
        for (std::size_t k = 0; k < size; ++k)
            out += static_cast<char>(u >> (8 * (big ? size - 1 - k : k)) & 0xFF);
    };
    for (std::size_t i = 0, n = 0; i < text.size(); i += n) {
        char32_t c = utf8_at(text, i, n);
        // A byte that begins no valid sequence is taken by its value, 0xFF as U+00FF. Without n =
        // 1 the loop would stay on it for good.
        if (n == 0) {
            c = static_cast<unsigned char>(text[i]);
            n = 1;
        }
        if (size == 2 && c >= 0x10000) {
            // The reverse of the pairing in wide_to_utf8: 0x1F600 less 0x10000 is 0xF600, split
            // into 0x3D and 0x200, giving D83D DE00.
            put(0xD800 + ((c - 0x10000) >> 10));
            put(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            put(c);
        }
    }
    return out;
}

}  // namespace win32
