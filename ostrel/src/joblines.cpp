// The routines that take a job line apart.
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdint>

#include <windows.h>

#include "ostrel/ostrel.h"
#include "win32/memory.h"
#include "win32/services.h"

namespace {

// Only the 26 ASCII letters count, whatever the locale: umlauts, which have codes above 'Z', never
// match.
bool is_capital(char c) {
    const unsigned char u = static_cast<unsigned char>(c);
    return u >= 'A' && u <= 'Z';
}

// When nothing matches, the result points at the terminator and is not null, so callers test *p.
char* find_first(char* text, bool (*match)(char)) {
    while (*text && !match(*text)) ++text;
    return text;
}

// Base 10, leading C-locale blanks, optional sign; no digits give 0; the
// value saturates at the int32 range.
int parse_int32(const char* s) {
    while (*s == ' ' || (*s >= '\t' && *s <= '\r')) ++s;
    bool negative = false;
    if (*s == '+' || *s == '-') negative = *s++ == '-';
    int64_t v = 0;
    for (; *s >= '0' && *s <= '9'; ++s) {
        v = v * 10 + (*s - '0');
        // Clamping after each digit keeps v * 10 + 9 far inside 64 bits however long the number
        // is. The limit is one above INT32_MAX so that "-2147483648" still negates to INT32_MIN.
        if (v > static_cast<int64_t>(INT32_MAX) + 1) v = static_cast<int64_t>(INT32_MAX) + 1;
    }
    if (negative) v = -v;
    return static_cast<int>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

uint32_t isqrt(uint32_t n) {
    // The floating-point root is only a first guess; the two loops settle it to the largest r with
    // r * r <= n, multiplying in 64 bits because 65536 * 65536 overflows 32.
    uint32_t r = static_cast<uint32_t>(std::sqrt(static_cast<double>(n)));
    while (static_cast<uint64_t>(r) * r > n) --r;
    while (static_cast<uint64_t>(r + 1) * (r + 1) <= n) ++r;
    return r;
}

}  // namespace

char* find_upper(char* text) { return find_first(text, is_capital); }
char* find_klammer(char* text) {
    return find_first(text, [](char c) { return c == '(' || c == '['; });
}
char* find_end_klammer(char* text) {
    return find_first(text, [](char c) { return c == ')' || c == ']'; });
}
char* find_komma(char* text) {
    return find_first(text, [](char c) { return c == ','; });
}

// Copies the first character whatever it is, then each capital; "Cg" and "Cr" go out as two
// characters but count as one. "TCgAb" gives key "TCgA" and 3. key needs room for the whole line
// and its terminator.
int anal_text(char* key, char* line) {
    if (!*line) {
        key[0] = '\0';
        return 0;
    }
    int count = 0;
    char* out = key;
    *out++ = line[0];
    ++count;
    char* p = line + 1;
    for (;;) {
        p = find_upper(p);
        if (!*p) break;
        *out++ = *p;
        ++count;
        if (*p == 'C' && (p[1] == 'g' || p[1] == 'r')) {
            *out++ = p[1];
            p += 2;
        } else {
            p += 1;
        }
    }
    *out = '\0';
    return count;
}

int count_values(char* line) {
    char* p = find_klammer(line);
    if (!*p) return 0;
    int n = 1;
    for (++p; *p; ++p)
        if (*p == ',') ++n;
    return n;
}

void klammer_auswerten(char* line, int n, int* values) {
    // Zeroing first settles the entries the line does not supply: "(7,,9)" with n = 4 gives 7, 0,
    // 9, 0.
    for (int i = 0; i < n; ++i) values[i] = 0;
    char* p = find_klammer(line);
    if (!*p) return;
    for (int taken = 0; taken < n;) {
        values[taken++] = parse_int32(p + 1);
        p = find_komma(p + 1);
        if (!*p) break;
    }
}

int* get_int_array(int* old, int n) {
    // The old array is gone even when null comes back, so the caller must not use it again.
    delete[] old;
    if (n < 0) return nullptr;
    return win32::try_new_array<int>(static_cast<std::size_t>(n), 10);
}

int check_filter(int* kernel, int n) {
    const int64_t d = std::llabs(static_cast<int64_t>(n) - 2);
    if (d > UINT32_MAX) return 0;
    // A valid n is r * r + 3. The root is taken of n - 2, which is r * r + 1 and has the same
    // whole root: n = 12 gives d = 10, r = 3, and 9 + 3 matches.
    const int64_t r = isqrt(static_cast<uint32_t>(d));
    if (r * r + 3 != n) return 0;
    // Reverses the order of the rows in place, leaving an odd middle row and the three values
    // after the kernel alone. A second call on the same array would turn it back.
    for (int64_t i = 0; i < r / 2; ++i)
        std::swap_ranges(kernel + i * r, kernel + (i + 1) * r, kernel + (r - 1 - i) * r);
    return static_cast<int>(r);
}

void warte(double seconds) {
    // Written as a negated comparison so that NaN returns at once too; an infinite wait would
    // never end.
    if (!(seconds > 0) || !std::isfinite(seconds)) return;
    const int64_t start = win32_time();
    while (static_cast<double>(win32_time() - start) < seconds) Sleep(100);
}
