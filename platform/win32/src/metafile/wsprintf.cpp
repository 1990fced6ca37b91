// The wsprintf subset, formatted by our own loop (no locale, no floats).
#include "win32/wsprintf.h"

#include <cstdint>
#include <cstring>
#include <string>

namespace {

// Expands a printf-like format into a growing string and then cuts the result to what the caller
// can hold. One loop does all the formatting on its own copy of the argument list, so the caller's
// list is not advanced. The bounded call takes the buffer size and returns the full length, even
// when the text was cut. The wsprintf pair assumes a buffer of this fixed size and returns the
// count really written, at most 1023.
constexpr std::size_t kWsprintfBuffer = 1024;

// Appends to a std::string; the callers bound it afterwards.
void pad_and_append(std::string& out, const char* body, std::size_t n, bool left, char fill, int width,
                    bool negative) {
    std::size_t total = n + (negative ? 1 : 0);
    // The sign counts towards the width: "%05d" with -42 has n = 2 and total = 3, so two fill
    // characters are added. Zeros go after the sign and give "-0042"; spaces would go before it.
    std::size_t padding = width > 0 && static_cast<std::size_t>(width) > total ? width - total : 0;
    if (!left && fill == ' ') out.append(padding, ' ');
    if (negative) out.push_back('-');
    if (!left && fill == '0') out.append(padding, '0');
    out.append(body, n);
    if (left) out.append(padding, ' ');
}

std::string format_all(const char* format, va_list args) {
    std::string out;
    if (!format) return out;
    va_list ap;
    va_copy(ap, args);
    for (const char* p = format; *p; ++p) {
        if (*p != '%') {
            out.push_back(*p);
            continue;
        }
        const char* start = p;
        ++p;
        bool left = false;
        char fill = ' ';
        for (;; ++p) {
            if (*p == '-') left = true;
            else if (*p == '0') fill = '0';
            else break;
        }
        int width = 0;
        while (*p >= '0' && *p <= '9') {
            // Digits past the limit are still consumed but no longer counted, so the width stays
            // at 999999 or below and cannot overflow.
            if (width < 100000) width = width * 10 + (*p - '0');
            ++p;
        }
        int precision = -1;
        if (*p == '.') {
            ++p;
            precision = 0;
            while (*p >= '0' && *p <= '9') {
                if (precision < 100000) precision = precision * 10 + (*p - '0');
                ++p;
            }
        }
        bool is_long = false;
        if (*p == 'l' || *p == 'h') {
            is_long = *p == 'l';
            ++p;
        }
        (void)is_long;  // int and long are both 32-bit in the formats used
        if (left) fill = ' ';
        char digits[40];
        switch (*p) {
            case 'd':
            case 'i': {
                std::int64_t v = va_arg(ap, int);
                bool neg = v < 0;
                // The value was widened to 64 bits first, so negating the smallest int does not
                // overflow. The digits are then filled in from the end of the buffer, lowest
                // first.
                std::uint64_t u = static_cast<std::uint64_t>(neg ? -v : v);
                int n = 0;
                do {
                    digits[sizeof digits - 1 - n++] = static_cast<char>('0' + u % 10);
                    u /= 10;
                } while (u);
                pad_and_append(out, digits + sizeof digits - n, n, left, fill, width, neg);
                break;
            }
            case 'u':
            case 'x':
            case 'X': {
                std::uint32_t u = va_arg(ap, unsigned);
                unsigned base = *p == 'u' ? 10 : 16;
                const char* set = *p == 'X' ? "0123456789ABCDEF" : "0123456789abcdef";
                int n = 0;
                do {
                    digits[sizeof digits - 1 - n++] = set[u % base];
                    u /= base;
                } while (u);
                pad_and_append(out, digits + sizeof digits - n, n, left, fill, width, false);
                break;
            }
            case 'c': {
                char c = static_cast<char>(va_arg(ap, int));
                pad_and_append(out, &c, 1, left, ' ', width, false);
                break;
            }
            case 's': {
                const char* s = va_arg(ap, const char*);
                if (!s) s = "(null)";
                std::size_t n = std::strlen(s);
                // A precision can only shorten the text: "%.3s" with "abcdef" gives "abc", while
                // "%.9s" leaves it whole. The length is taken first, so the string must end in a
                // zero byte in either case.
                if (precision >= 0 && static_cast<std::size_t>(precision) < n) n = precision;
                pad_and_append(out, s, n, left, ' ', width, false);
                break;
            }
            case '%':
                out.push_back('%');
                break;
            case '\0':
                out.append(start);
                // The format ended inside a conversion, which is copied as written. Stepping back
                // lets the loop's own ++p land on the terminator again instead of passing it.
                --p;
                break;
            default:
                // Unknown conversion: copied as written.
                out.append(start, p - start + 1);
                break;
        }
    }
    va_end(ap);
    return out;
}

}  // namespace

namespace win32 {

int format_bounded(char* out, std::size_t size, const char* format, va_list args) {
    std::string s = format_all(format, args);
    if (out && size > 0) {
        // One byte is kept for the terminator: with size 4, "abcdef" is stored as "abc", yet 6 is
        // returned, so a caller can tell that the text was cut.
        std::size_t n = s.size() < size - 1 ? s.size() : size - 1;
        std::memcpy(out, s.data(), n);
        out[n] = '\0';
    }
    return static_cast<int>(s.size());
}

int format_length(const char* format, va_list args) { return static_cast<int>(format_all(format, args).size()); }

}  // namespace win32

int wvsprintf(LPSTR out, LPCSTR format, va_list args) {
    if (!out) return 0;
    std::string s = format_all(format, args);
    std::size_t n = s.size() < kWsprintfBuffer - 1 ? s.size() : kWsprintfBuffer - 1;
    std::memcpy(out, s.data(), n);
    out[n] = '\0';
    return static_cast<int>(n);
}

int wsprintf(LPSTR out, LPCSTR format, ...) {
    va_list ap;
    va_start(ap, format);
    int n = wvsprintf(out, format, ap);
    va_end(ap);
    return n;
}
