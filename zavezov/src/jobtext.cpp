/*
 * Reads job files and cuts their text into lines, and turns stroke values and key letters into
 * points and command ids. Both line splitters work in place and write a NUL at each line end, so a
 * text can be split once and its buffer needs one byte beyond the length. job_read_file provides
 * that byte and refuses texts with a NUL inside, which the splitters would take for the end.
 */
#include "dialoge/jobtext.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "dialoge/cmids.h"
#include "win32/files.h"

namespace {

bool is_capital(char c) {
    const unsigned char u = static_cast<unsigned char>(c);
    return u >= 'A' && u <= 'Z';
}

// A line ends at a CR and at an LF that does not follow a CR.
bool ends_line(const char* p, const char* text) {
    return *p == '\r' || (*p == '\n' && (p == text || p[-1] != '\r'));
}

// The first capital at or after p within [p, end); end when there is none.
char* skip_to_capital(char* p, const char* end) {
    while (p < end && *p && !is_capital(*p)) ++p;
    // Nothing left gives null, which both splitters take as the end of the text.
    return (p < end && *p) ? p : nullptr;
}

}  // namespace

// Returns how many lines were handed to run, counting the one at which run returned false.
int job_split_all(char* text, int length, const std::function<bool(char* line)>& run) {
    if (!text || length <= 0) return 0;
    char* const end = text + length;
    int lines = 0;
    char* p = text;
    for (;;) {
        // Whatever stands before the first capital is dropped, so "  x Abc" is run as "Abc".
        char* line = skip_to_capital(p, end);
        if (!line) return lines;
        p = line;
        auto live = [&](const char* q) { return q < end && *q; };
        while (live(p) && !ends_line(p, text)) {
            if (*p == '\\') {
                // The backslash and the line break after it become blanks,
                // and the character after the break is passed unexamined.
                const bool lone_lf = p + 1 < end && p[1] == '\n';
                // Two blanks cover the backslash and a lone LF, three cover the backslash, CR and
                // LF.
                const int blanks = lone_lf ? 2 : 3;
                int i = 0;
                for (; i < blanks && live(p); ++i) *p++ = ' ';
                if (i == blanks && live(p)) ++p;
            } else if (*p == '"') {
                ++p;
                while (live(p) && *p != '"') ++p;
                if (live(p)) ++p;  // the closing quote
                if (live(p)) ++p;  // the character after it
            } else {
                ++p;
            }
        }
        // Must be read before the NUL is written, which would make each line look like the last.
        const bool more = live(p);
        if (p <= end) *p = '\0';
        ++lines;
        if (!run(line) || !more) return lines;
        ++p;
    }
}

char* job_next_line(char** next, int* remaining) {
    char* p = next ? *next : nullptr;
    if (!p || *remaining <= 0) {
        if (next) *next = nullptr;
        return nullptr;
    }
    char* const end = p + *remaining;
    char* line = skip_to_capital(p, end);
    if (!line) {
        *next = nullptr;
        *remaining = 0;
        return nullptr;
    }
    p = line;
    while (p < end && *p && !(*p == '\r' || (*p == '\n' && p[-1] != '\r'))) {
        // The character after a backslash is skipped, so a break there does not end the line; with
        // CR LF the CR is skipped and the LF follows a CR, which is no end either. Unlike in
        // job_split_all, the backslash stays in the text and quotes have no meaning.
        if (*p == '\\' && p + 1 < end && p[1]) ++p;
        ++p;
    }
    if (p < end && *p) {
        *p = '\0';
        *next = p + 1;
        *remaining = static_cast<int>(end - (p + 1));
        if (*remaining <= 0 || !**next) *next = nullptr;
    } else {
        *p = '\0';
        *next = nullptr;
        *remaining = 0;
    }
    return line;
}

bool job_stroke(const int* v, int n, std::vector<TPoint>& points) {
    points.clear();
    if (n == 2) {
        points.emplace_back(v[0], v[1]);
        return true;
    }
    if (n != 4 && n != 5) return false;
    const int x0 = v[0], y0 = v[1], x1 = v[2], y1 = v[3];
    const int dx = x1 - x0, dy = y1 - y0;
    int count = std::max(std::abs(dx), std::abs(dy));
    if (n == 5) {
        if (v[4] == 0) return false;
        count /= std::abs(v[4]);
    } else {
        points.emplace_back(x0, y0);
    }
    // The values 0, 0, 10, 4, 5 give count 10 / 5 = 2 and the points (5, 2) and (10, 4). A count
    // of 0 skips the loop and with it the division. With four values the end point is reached here
    // and added once more below.
    for (int k = count - 1; k >= 0; --k)
        points.emplace_back(x0 + dx - k * dx / count, y0 + dy - k * dy / count);
    if (n == 4) points.emplace_back(x1, y1);
    return true;
}

int job_system_command(char k2, char k3) {
    switch (k2) {
        case 'R': return CM_SYSTEM_RGB;
        case 'H': return k3 == 'S' ? CM_SYSTEM_HSV : CM_SYSTEM_HEG;
        case 'I': return CM_SYSTEM_IBR;
        case 'Y': return CM_SYSTEM_YCC;
        case 'W': return CM_SYSTEM_GBG;
        default: return CM_SYSTEM_RGB;
    }
}

int job_logic_command(char k2) {
    switch (k2) {
        case 'A': return CM_LOGIC_AND;
        case 'O': return CM_LOGIC_OR;
        case 'X': return CM_LOGIC_XOR;
        default: return CM_LOGIC_COPY;
    }
}

const char* const kJobNoText = "Datei enthält ein Nullbyte und ist kein Jobtext.";

char* job_read_file(const char* path, int* length, JobFile* result) {
    // A regular file only, never waited on: a FIFO, folder or device counts
    // as a file that cannot be opened.
    const int fd = path ? win32::open_for_reading(path) : -1;
    *result = fd >= 0 ? JobFile::NoMemory : JobFile::NotOpened;
    if (fd < 0) return nullptr;
    struct stat st {};
    const std::uint64_t size = ::fstat(fd, &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
    // The length is kept as an int: a longer text cannot be held.
    char* text = size < static_cast<std::uint64_t>(INT_MAX) ? new (std::nothrow) char[size + 1] : nullptr;
    std::size_t got = 0;
    if (text) {
        // A file that shrinks or fails while being read yields the part already read; an
        // interrupted read is repeated.
        while (got < size) {
            const ssize_t n = ::read(fd, text + got, static_cast<std::size_t>(size - got));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            got += static_cast<std::size_t>(n);
        }
        text[got] = '\0';
    }
    ::close(fd);
    if (!text) return nullptr;
    if (std::memchr(text, 0, got)) {
        delete[] text;
        *result = JobFile::NoText;
        return nullptr;
    }
    // Set only on success. The caller owns the returned buffer and frees it with delete[].
    if (length) *length = static_cast<int>(got);
    *result = JobFile::Read;
    return text;
}
