// MString: byte strings with an optional fixed limit.
#include "mstring.h"

#include <cstdarg>
#include <cstring>
#include <string>

#include "file.h"
#include "win32/wsprintf.h"

namespace {

// Copies the terminator too; the caller owns the array and frees it with delete[].
char* copyOf(const char* text) {
    std::size_t n = std::strlen(text);
    char* b = new char[n + 1];
    std::memcpy(b, text, n + 1);
    return b;
}

// Measures the formatted text. Measuring and writing are separate functions because a va_list is
// used up by one pass.
int formatLength(const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    int n = win32::format_length(format, ap);
    va_end(ap);
    return n;
}

void formatInto(char* out, std::size_t size, const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    win32::format_bounded(out, size, format, ap);
    va_end(ap);
}

}  // namespace

MString::MString() {
    clear();
    defTyp();
    setText("", 0);
}

MString::MString(const char* text, int lim) {
    clear();
    defTyp();
    setText(text ? text : "", lim);
}

// Formats one integer: the length is measured first, so the temporary fits the text and its
// terminator exactly. A limit then cuts the result in setText.
MString::MString(const char* format, int value, int lim) {
    clear();
    defTyp();
    const char* f = format ? format : "";
    int n = formatLength(f, value);
    std::string tmp(static_cast<std::size_t>(n) + 1, '\0');
    formatInto(tmp.data(), tmp.size(), f, value);
    setText(tmp.c_str(), lim);
}

MString::MString(const MString& other) : Sortable(other) {
    clear();
    defTyp();
    copyText(other);
}

MString& MString::operator=(const MString& other) {
    // Without this test clear() would delete the very text that is to be copied.
    if (this == &other) return *this;
    clear();
    copyText(other);
    return *this;
}

// Takes over limit and size along with the bytes. Both callers run clear() first; otherwise the
// old buffer would leak.
void MString::copyText(const MString& other) {
    limit = other.limit;
    size = other.size;
    if (other.buffer && size > 0) {
        buffer = new char[size];
        std::memcpy(buffer, other.buffer, size);
    }
}

// Reads either a stored record or the whole file as text. The base constructor runs before both
// and takes the type id.
MString::MString(File& file, MStringReadMode mode) : Sortable(file) {
    clear();
    defTyp();
    if (mode == MSR_RECORD) {
        LONG lim = 0, sz = 0;
        file.read(&lim, sizeof lim, nullptr, 1);
        file.read(&sz, sizeof sz, nullptr, 1);
        FileStatus st = file.retStatus();
        // A limited string is stored with its full buffer, so limit 10 means 11 bytes. Without a
        // limit the stored size counts, terminator included: 6 for "hello". The 64-bit sum keeps
        // limit + 1 from overflowing.
        std::int64_t want = lim != 0 ? static_cast<std::int64_t>(lim) + 1 : sz;
        std::int64_t left = static_cast<std::int64_t>(file.retOpenSize()) - file.retPosition();
        // Checked before allocating, so a length from the file cannot ask for more memory than the
        // file has bytes left. A refused record becomes an empty string and sets FS_READFAILED.
        if ((st != FS_OK && st != FS_EOF) || lim < 0 || sz < 0 || want > left || want > INT32_MAX) {
            setText("", 0);
            file.setStatus(FS_READFAILED);
            return;
        }
        limit = lim;
        size = static_cast<int>(want);
        if (size > 0) {
            buffer = new char[size]();
            file.read(buffer, static_cast<DWORD>(size), nullptr, 1);
            // The stored bytes need not end in a zero, and getS() is used as a C string.
            buffer[size - 1] = '\0';
        }
    } else if (mode == MSR_WHOLEFILE) {
        file.goTo(0);
        DWORD n = file.retFileSize();
        buffer = new char[static_cast<std::size_t>(n) + 1]();
        if (n > 0) file.read(buffer, n, nullptr, 1);
        buffer[n] = '\0';
        limit = 0;
        // Counts up to the first zero byte, so text after an embedded zero stays in the buffer but
        // outside size.
        size = static_cast<int>(std::strlen(buffer)) + 1;
    }
}

// Reads one value from an INI file whose path is the three names joined; null names count as
// empty. Values are cut at 254 characters.
MString::MString(const char* section, const char* key, const char* defaultText, const char* name1,
                 const char* name2, const char* name3) {
    clear();
    defTyp();
    std::string fileName = std::string(name1 ? name1 : "") + (name2 ? name2 : "") + (name3 ? name3 : "");
    char value[255] = {};
    GetPrivateProfileString(section, key, defaultText ? defaultText : "", value, sizeof value, fileName.c_str());
    value[sizeof value - 1] = '\0';
    setText(value, 0);
}

MString::~MString() { delete[] buffer; }

void MString::defTyp() { setTyp("MString"); }

MObject* MString::retMemCopyOfMyself() const { return new MString(*this); }

void MString::clear() {
    delete[] buffer;
    buffer = nullptr;
    limit = 0;
    size = 0;
}

// Replaces buffer, limit and size together. The old buffer goes first, so text must not point into
// it.
void MString::setText(const char* text, int newLimit) {
    delete[] buffer;
    buffer = nullptr;
    if (newLimit > 0) {
        limit = newLimit;
        size = newLimit + 1;
        buffer = new char[static_cast<std::size_t>(size)]();
        // Example: limit 3 and "abcd" give "abc" with size 4. The buffer is zeroed, so the unused
        // tail is defined when the record is stored.
        std::strncpy(buffer, text, static_cast<std::size_t>(limit));
        buffer[limit] = '\0';
    } else {
        limit = 0;
        buffer = copyOf(text);
        size = static_cast<int>(std::strlen(buffer)) + 1;
    }
}

// Writes limit, size and then size bytes, which the MSR_RECORD constructor reads back in this
// order.
FileStatus MString::storeIndvDataToDisk(File& file) const {
    LONG lim = limit, sz = size;
    file.store(&lim, sizeof lim);
    file.store(&sz, sizeof sz);
    if (size > 0 && buffer) file.store(buffer, static_cast<DWORD>(size));
    return file.retStatus();
}

int MString::isEqualTo(Sortable& other) const {
    // The cast relies on the operators of Sortable, which compare the type ids before calling
    // this.
    const auto& o = static_cast<const MString&>(other);
    return std::strcmp(getS(), o.getS()) == 0 ? 1 : 0;
}

int MString::isLessThan(Sortable& other) const {
    const auto& o = static_cast<const MString&>(other);
    // strcmp compares as unsigned char; a prefix sorts first.
    return std::strcmp(getS(), o.getS()) < 0 ? 1 : 0;
}

// Sets new text but keeps an existing limit, cutting what does not fit. As in setText, text must
// not be this string's own buffer.
void MString::replace(const char* text) {
    if (!text) text = "";
    if (limit > 0 && buffer) {
        std::memset(buffer, 0, static_cast<std::size_t>(limit) + 1);
        std::strncpy(buffer, text, static_cast<std::size_t>(limit));
        buffer[limit] = '\0';
        size = limit + 1;
    } else {
        setText(text, 0);
    }
}

// Appends to unlimited strings only. The joined copy is made before setText frees the buffer, so
// text may point into this string.
void MString::add(const char* text) {
    if (!text || !*text || limit > 0) return;
    std::string joined = std::string(getS()) + text;
    setText(joined.c_str(), 0);
}

// Reads the line at the file position into this string and returns 1, or 0 if there is none. The
// first pass counts the bytes up to a break; the second goes back and reads them in one piece. The
// position ends behind the line break.
int MString::readLine(File& file, int strip) {
    std::int64_t fsize = file.retFileSize();
    if (file.retStatus() != FS_OK) return 0;
    LONG start = file.retPosition();
    if (start >= fsize - 1) return 0;

    std::int64_t len = 0;
    unsigned char terminator = 1;  // 1: none met (end of file)
    for (;;) {
        unsigned char c = 0;
        FileStatus st = file.read(&c, 1, nullptr, 1);
        if (st != FS_OK && st != FS_EOF) break;
        if (c == '\r' || c == '\n' || c == '\0') {
            terminator = c;
            break;
        }
        ++len;
        // The byte that came with FS_EOF still belongs to the line, so it is counted before
        // leaving.
        if (st != FS_OK) break;
    }
    if (terminator == '\0') {
        std::string text = std::string("NULL gelesen in Datei ") + file.retName();
        MessageBox(nullptr, text.c_str(), "MString", MB_OK);
    }
    if (file.retStatus() != FS_OK && file.retStatus() != FS_EOF) return 0;

    file.goTo(start);
    std::string line(static_cast<std::size_t>(len), '\0');
    if (len > 0) file.read(line.data(), static_cast<DWORD>(len), nullptr, 1);
    // Without strip the line ends in CR LF, whatever break the file has.
    if (!strip) line += "\r\n";

    // The line break after the text.
    unsigned char c = 0;
    FileStatus st = file.read(&c, 1, nullptr, 1);
    // CR LF is consumed as one break. LF alone was already consumed by the read above.
    if (st == FS_OK && c == '\r') {
        unsigned char next = 0;
        if (file.read(&next, 1, nullptr, 1) == FS_OK || file.retStatus() == FS_EOF) {
            if (next != '\n') file.seek(-1, FILE_CURRENT);  // a lone CR: the next byte starts a line
        }
    }
    replace(line.c_str());
    return 1;
}

// Writes the German umlauts and sharp s as two letters, reading the text as UTF-8, where they are
// 0xC3 and a second byte: 0xC3 0x9F becomes "ss". Other bytes pass unchanged. With upper, a to z
// are raised as well.
void MString::gerToROW(int upper) {
    static const struct {
        unsigned char second;
        const char* text;
    } kLetters[] = {{0x84, "Ae"}, {0x96, "Oe"}, {0x9C, "Ue"}, {0xA4, "ae"}, {0xB6, "oe"}, {0xBC, "ue"}, {0x9F, "ss"}};
    const char* s = getS();
    std::string out;
    bool found = false;
    for (std::size_t i = 0; s[i]; ++i) {
        auto c = static_cast<unsigned char>(s[i]);
        if (c == 0xC3 && s[i + 1]) {
            auto d = static_cast<unsigned char>(s[i + 1]);
            const char* rep = nullptr;
            for (const auto& l : kLetters)
                if (l.second == d) rep = l.text;
            if (rep) {
                out += rep;
                // Skips the second byte of the pair, which the replacement already covers.
                ++i;
                found = true;
                continue;
            }
        }
        out.push_back(static_cast<char>(c));
    }
    if (limit > 0) {
        // Once such a letter is found the limited string stays as it is, without upper case
        // either.
        if (found || !buffer) return;  // the buffer of a limited string cannot grow
        if (upper)
            for (int i = 0; i < limit && buffer[i]; ++i)
                if (buffer[i] >= 'a' && buffer[i] <= 'z') buffer[i] = static_cast<char>(buffer[i] - 'a' + 'A');
        return;
    }
    // Done after the replacement, so an "Ae" ends as "AE".
    if (upper)
        for (char& ch : out)
            if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
    setText(out.c_str(), 0);
}

// Makes a string from a stored record; the caller owns it.
MObject* BuildMString(File& file, void*) { return new MString(file, MSR_RECORD); }
