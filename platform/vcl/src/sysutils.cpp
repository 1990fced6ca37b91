// Run-time library: strings, numbers, files, dates, command line, text files.
#include "vcl/sysutils.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "win32/files.h"
#include "win32/services.h"

namespace vcl {

void Abort() { throw EAbort("Operation abgebrochen"); }

// ---- strings ---------------------------------------------------------------------
namespace {

// UTF-8 continuation bytes have the form 10xxxxxx; any other byte begins a character.
bool is_cont(unsigned char c) { return (c & 0xC0) == 0x80; }

// Byte offset of character `index` (0-based), or s.size() past the end.
std::size_t offset_of(const String& s, int index) {
    // Each round steps over one lead byte and its continuation bytes. In "aöb" the index 2 gives
    // offset 3, because ö takes the bytes 1 and 2.
    std::size_t i = 0;
    int n = 0;
    while (i < s.size() && n < index) {
        ++i;
        while (i < s.size() && is_cont(static_cast<unsigned char>(s[i]))) ++i;
        ++n;
    }
    return i;
}

}  // namespace

// Counts characters, not bytes, by counting lead bytes: "für" has length 3 in 4 bytes.
int Length(const String& s) {
    int n = 0;
    for (unsigned char c : s)
        if (!is_cont(c)) ++n;
    return n;
}

// index is 1-based and counts characters; a value below 1 is taken as 1, and a range past the end
// is cut. Copy("Größe", 3, 2) takes the bytes 2 to 5 and gives "öß".
String Copy(const String& s, int index, int count) {
    if (index < 1) index = 1;
    if (count <= 0) return {};
    std::size_t a = offset_of(s, index - 1);
    if (a >= s.size()) return {};
    std::size_t b = offset_of(s, index - 1 + count);
    return s.substr(a, b - a);
}

// Searches by bytes, which is sound for valid UTF-8 since no character's encoding begins inside
// another's. The offset is then turned into a 1-based character position: "e" in "Größe" is found
// at byte 6 and gives 5. An empty sub gives 0, the same as not found.
int Pos(const String& sub, const String& s) {
    if (sub.empty()) return 0;
    auto p = s.find(sub);
    if (p == String::npos) return 0;
    return Length(s.substr(0, p)) + 1;
}

String Delete(const String& s, int index, int count) {
    // Unlike Copy, an index below 1 is not moved to 1; the text comes back unchanged.
    if (index < 1 || count <= 0) return s;
    std::size_t a = offset_of(s, index - 1);
    if (a >= s.size()) return s;
    std::size_t b = offset_of(s, index - 1 + count);
    return s.substr(0, a) + s.substr(b);
}

// Only a to z are changed, and bytes of umlauts pass through. The byte length therefore stays the
// same, which StringReplace depends on.
String UpperCase(const String& s) {
    String r = s;
    for (char& c : r)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return r;
}

String LowerCase(const String& s) {
    String r = s;
    for (char& c : r)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return r;
}

namespace {
// The cast matters: where char is signed, the bytes of an umlaut are negative and would count as
// blanks, and trimming would cut into the character.
bool blank(char c) { return static_cast<unsigned char>(c) <= ' '; }
}  // namespace

String TrimLeft(const String& s) {
    std::size_t i = 0;
    while (i < s.size() && blank(s[i])) ++i;
    return s.substr(i);
}

String TrimRight(const String& s) {
    std::size_t n = s.size();
    while (n > 0 && blank(s[n - 1])) --n;
    return s.substr(0, n);
}

String Trim(const String& s) { return TrimLeft(TrimRight(s)); }

int CompareText(const String& a, const String& b) { return win32::compare_no_case(a, b); }
bool SameText(const String& a, const String& b) { return CompareText(a, b) == 0; }

namespace {

// The collation key of one character for the German order: letters fold to
// lower case, umlauts to their base letter, ß to "ss".
void fold_char(const String& s, std::size_t& i, String& out) {
    // Takes the character at i, appends its key to out and moves i past it by at least one byte,
    // so the loop in collation_key always ends.
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
        out += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        ++i;
        return;
    }
    // Decode one UTF-8 sequence (invalid bytes stand for themselves).
    std::uint32_t cp = c;
    // The lead byte tells how many continuation bytes follow.
    int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    std::size_t start = i;
    if (extra && i + extra < s.size() + 0) {
        // The mask keeps the payload bits of the lead byte: five for one following byte, four for
        // two, three for three. For ä, the bytes C3 A4, this leaves 3, and the step below makes
        // 0xC0 | 0x24 = 0xE4.
        cp = c & (0x3F >> extra);
        for (int k = 1; k <= extra; ++k) {
            if (i + k >= s.size() || !is_cont(static_cast<unsigned char>(s[i + k]))) {
                // A broken sequence is given up as a whole: only the lead byte is consumed, and
                // its value goes into the switch as the code point. A lone byte E4 thus sorts like
                // ä.
                extra = 0;
                cp = c;
                break;
            }
            cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        }
    } else {
        extra = 0;
    }
    i += 1 + extra;
    switch (cp) {
    case 0xE4: case 0xC4: case 0xE0: case 0xC0: case 0xE1: case 0xC1: case 0xE2: case 0xC2: out += 'a'; return;
    case 0xF6: case 0xD6: case 0xF2: case 0xD2: case 0xF3: case 0xD3: case 0xF4: case 0xD4: out += 'o'; return;
    case 0xFC: case 0xDC: case 0xF9: case 0xD9: case 0xFA: case 0xDA: case 0xFB: case 0xDB: out += 'u'; return;
    case 0xE9: case 0xC9: case 0xE8: case 0xC8: case 0xEA: case 0xCA: case 0xEB: case 0xCB: out += 'e'; return;
    case 0xED: case 0xCD: case 0xEC: case 0xCC: case 0xEE: case 0xCE: case 0xEF: case 0xCF: out += 'i'; return;
    case 0xDF: out += "ss"; return;
    case 0xE7: case 0xC7: out += 'c'; return;
    case 0xF1: case 0xD1: out += 'n'; return;
    default: break;
    }
    // Other characters sort after the letters, by code point.
    out += s.substr(start, i - start);
}

String collation_key(const String& s) {
    String out;
    std::size_t i = 0;
    while (i < s.size()) fold_char(s, i, out);
    return out;
}

}  // namespace

int AnsiCompareText(const String& a, const String& b) {
    // The keys decide first, so "Äpfel" (apfel) comes before "Birne" (birne). Only when the keys
    // are equal do the raw bytes decide: "Strasse" comes before "Straße". The result is 0 only for
    // identical strings, which gives sorted lists a definite order.
    String ka = collation_key(a), kb = collation_key(b);
    int c = ka.compare(kb);
    if (c != 0) return c < 0 ? -1 : 1;
    c = a.compare(b);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

String StringReplace(const String& s, const String& from, const String& to, bool all, bool ignore_case) {
    // An empty pattern would match at each position without ever moving on.
    if (from.empty()) return s;
    // The search runs in the upper-case copy while the output is cut from s. That works because
    // UpperCase keeps each byte at its place. Ignoring case covers only A to Z.
    String hay = ignore_case ? UpperCase(s) : s;
    String needle = ignore_case ? UpperCase(from) : from;
    String out;
    std::size_t i = 0;
    for (;;) {
        auto p = hay.find(needle, i);
        if (p == String::npos) break;
        out += s.substr(i, p - i);
        out += to;
        // Continues behind the match in the source, so inserted text is not searched again;
        // replacing "a" by "aa" comes to an end.
        i = p + from.size();
        if (!all) break;
    }
    out += s.substr(i);
    return out;
}

// ---- numbers ----------------------------------------------------------------------
String IntToStr(std::int64_t value) { return std::to_string(value); }

// Accepts a sign, then an optional $ or 0x prefix, then digits up to the end; blanks are refused.
// out is written only on success.
bool TryStrToInt(const String& s, int& out) {
    std::size_t i = 0;
    bool neg = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) {
        neg = s[i] == '-';
        ++i;
    }
    int base = 10;
    if (i < s.size() && s[i] == '$') {
        base = 16;
        ++i;
    } else if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    // A bare sign or prefix has no digits and is no number.
    if (i >= s.size()) return false;
    std::int64_t v = 0;
    for (; i < s.size(); ++i) {
        char c = s[i];
        int d = c >= '0' && c <= '9' ? c - '0'
              : base == 16 && c >= 'a' && c <= 'f' ? c - 'a' + 10
              : base == 16 && c >= 'A' && c <= 'F' ? c - 'A' + 10
              : -1;
        if (d < 0) return false;
        v = v * base + d;
        // Hexadecimal may fill all 32 bits (as the original: $FFFFFFFF is -1).
        if (v > (base == 16 ? 0xFFFFFFFFLL : 2147483648LL)) return false;
    }
    if (base == 16 && !neg) {
        out = static_cast<int>(static_cast<std::uint32_t>(v));
        return true;
    }
    // Signed hexadecimal input comes here as well and must fit the int range: -$80000000 is
    // accepted, -$FFFFFFFF is not.
    v = neg ? -v : v;
    if (v > INT_MAX || v < INT_MIN) return false;
    out = static_cast<int>(v);
    return true;
}

int StrToInt(const String& s) {
    int v = 0;
    if (!TryStrToInt(s, v)) throw EConvertError("'" + s + "' ist kein gültiger Integerwert");
    return v;
}

int StrToIntDef(const String& s, int fallback) {
    int v = 0;
    return TryStrToInt(s, v) ? v : fallback;
}

String IntToHex(std::int64_t value, int digits) {
    static const char* hex = "0123456789ABCDEF";
    // A negative value that fits into 32 bits is shown in 32-bit form, so -1 gives FFFFFFFF; one
    // below that range keeps all 16 digits.
    auto u = static_cast<std::uint64_t>(value);
    if (value >= 0 && value <= 0xFFFFFFFFLL) u = static_cast<std::uint64_t>(value);
    else if (value < 0 && value >= INT32_MIN) u = static_cast<std::uint32_t>(value);
    String out;
    // The body runs once even for 0, which gives "0". digits is a minimum width, and longer
    // results are not cut.
    do {
        out.insert(out.begin(), hex[u & 0xF]);
        u >>= 4;
    } while (u);
    while (static_cast<int>(out.size()) < digits) out.insert(out.begin(), '0');
    return out;
}

std::int64_t Round(long double value) {
    // So 2.5 gives 2 and 3.5 gives 4.
    long double r = std::nearbyintl(value);  // the default rounding mode: halves to even
    return static_cast<std::int64_t>(r);
}

// Cuts toward zero: -2.7 gives -2, where floor would give -3.
std::int64_t Trunc(long double value) { return static_cast<std::int64_t>(std::truncl(value)); }

// ---- files and folders ----------------------------------------------------------------
namespace {
String native(const String& p) { return win32::native_path(p); }
}  // namespace

// Paths of any length: those longer than one system call takes are looked
// up in pieces (win32::AtPath).
bool FileExists(const String& path) {
    struct stat st {};
    return !path.empty() && win32::stat_path(native(path), st) == 0 && S_ISREG(st.st_mode);
}

bool DirectoryExists(const String& path) {
    struct stat st {};
    return !path.empty() && win32::stat_path(native(path), st) == 0 && S_ISDIR(st.st_mode);
}

bool DeleteFile(const String& path) {
    struct stat st {};
    const win32::AtPath p(native(path));
    // A symbolic link is judged as itself, not by its target, so a link to a folder can be deleted
    // while a real folder is refused.
    if (!p.ok() || ::fstatat(p.dir(), p.name(), &st, AT_SYMLINK_NOFOLLOW) != 0 || S_ISDIR(st.st_mode)) return false;
    return ::unlinkat(p.dir(), p.name(), 0) == 0;
}

bool RenameFile(const String& from, const String& to) {
    const win32::AtPath a(native(from)), b(native(to));
    // renameat replaces an existing file at the target, and it fails between different file
    // systems.
    return a.ok() && b.ok() && ::renameat(a.dir(), a.name(), b.dir(), b.name()) == 0;
}

bool ForceDirectories(const String& path) {
    const String p = native(path);
    return !p.empty() && win32::make_folders(p);
}

namespace {
// Accepts both separators, since paths may arrive in Windows or in native form.
std::size_t last_sep(const String& p) { return p.find_last_of("/\\"); }
}  // namespace

String ExtractFileName(const String& path) {
    auto s = last_sep(path);
    return s == String::npos ? path : path.substr(s + 1);
}

// The separator stays with the folder, so this result followed by ExtractFileName gives the path
// again.
String ExtractFilePath(const String& path) {
    auto s = last_sep(path);
    return s == String::npos ? String() : path.substr(0, s + 1);
}

String ExtractFileExt(const String& path) {
    // Looking only at the name keeps a dot in a folder from counting: "a.b/c" has no extension.
    // The result includes the dot.
    String name = ExtractFileName(path);
    auto d = name.rfind('.');
    return d == String::npos ? String() : name.substr(d);
}

// ext brings its own dot: "a/b.txt" with ".bak" gives "a/b.bak", and an empty ext removes the
// extension.
String ChangeFileExt(const String& path, const String& ext) {
    String name = ExtractFileName(path);
    auto d = name.rfind('.');
    String dir = ExtractFilePath(path);
    return dir + (d == String::npos ? name : name.substr(0, d)) + ext;
}

String GetCurrentDir() {
    const String folder = win32::current_folder();
    return folder.empty() ? String("/") : folder;
}

// Works on the text alone: the path need not exist and links are not resolved. In the current
// folder /a/b, "../x/./y" becomes /a/x/y.
String ExpandFileName(const String& path) {
    String p = native(path);
    if (p.empty()) return GetCurrentDir();
    if (p[0] != '/') p = GetCurrentDir() + "/" + p;
    std::vector<String> parts;
    String part;
    // The extra round at i == p.size() closes the last part, which has no separator after it.
    for (std::size_t i = 0; i <= p.size(); ++i) {
        if (i == p.size() || p[i] == '/') {
            if (part == "..") {
                // At the root there is nothing left to go up from, so the step is dropped.
                if (!parts.empty()) parts.pop_back();
            } else if (!part.empty() && part != ".") {
                parts.push_back(part);
            }
            part.clear();
        } else {
            part += p[i];
        }
    }
    String out;
    for (auto& s : parts) out += "/" + s;
    if (out.empty()) out = "/";
    // A trailing separator of the input stays (a folder written as such).
    if (p.size() > 1 && p.back() == '/' && out != "/") out += '/';
    return out;
}

String IncludeTrailingPathDelimiter(const String& path) {
    if (!path.empty() && (path.back() == '/' || path.back() == '\\')) return path;
    return path + "/";
}

String ExcludeTrailingPathDelimiter(const String& path) {
    // The loop below stops at one character, which keeps the root "/" intact.
    String p = path;
    while (p.size() > 1 && (p.back() == '/' || p.back() == '\\')) p.pop_back();
    return p;
}

namespace {

// Attributes other than these five are dropped, so they cannot exclude an entry in FindFirst.
int attr_of(DWORD a) {
    int r = 0;
    if (a & FILE_ATTRIBUTE_READONLY) r |= faReadOnly;
    if (a & FILE_ATTRIBUTE_HIDDEN) r |= faHidden;
    if (a & FILE_ATTRIBUTE_SYSTEM) r |= faSysFile;
    if (a & FILE_ATTRIBUTE_DIRECTORY) r |= faDirectory;
    if (a & FILE_ATTRIBUTE_ARCHIVE) r |= faArchive;
    return r;
}

// Moves the next entry from the parallel Pending lists into the visible fields. At the end it
// returns false and leaves the fields as they were.
bool take(TSearchRec& rec) {
    if (rec.Next >= rec.PendingNames.size()) return false;
    std::size_t i = rec.Next++;
    rec.Name = rec.PendingNames[i];
    rec.Size = rec.PendingSizes[i];
    rec.Time = rec.PendingTimes[i];
    rec.Attr = rec.PendingAttrs[i];
    return true;
}

}  // namespace

int FindFirst(const String& pattern, int attr, TSearchRec& rec) {
    rec = TSearchRec{};
    // The whole search happens here; FindNext only hands out the collected entries and does not
    // see later changes on disk.
    for (const auto& e : win32::find_files(native(pattern))) {
        // With attr 0 a hidden file or a folder is dropped while a read-only file is listed.
        // faDirectory adds folders to the plain files; it does not restrict the result to folders.
        int a = attr_of(e.attributes);
        // Entries with attributes beyond the mask (read-only and archive aside) are left out.
        if ((a & ~(faReadOnly | faArchive)) & ~attr) continue;
        rec.PendingNames.push_back(e.name);
        rec.PendingSizes.push_back(static_cast<std::int64_t>(e.size));
        rec.PendingTimes.push_back(e.mtime);
        rec.PendingAttrs.push_back(a);
    }
    // 0 means rec holds an entry; 18 means there is none, here as in FindNext.
    return take(rec) ? 0 : 18;
}

int FindNext(TSearchRec& rec) { return take(rec) ? 0 : 18; }

// There is no system handle to release, only the collected lists. A FindNext after this finds
// nothing and returns 18.
void FindClose(TSearchRec& rec) {
    rec.PendingNames.clear();
    rec.PendingSizes.clear();
    rec.PendingTimes.clear();
    rec.PendingAttrs.clear();
    rec.Next = 0;
}

std::int64_t FileAge(const String& path) {
    struct stat st {};
    // -1 stands for a missing path and for anything that is not a regular file. Otherwise the
    // result is in Unix seconds, the unit FileDateToDateTime takes.
    if (win32::stat_path(native(path), st) != 0 || !S_ISREG(st.st_mode)) return -1;
    return static_cast<std::int64_t>(st.st_mtime);
}

// ---- dates ----------------------------------------------------------------------------------
String ShortDateFormat = "dd.mm.yyyy";
String ShortTimeFormat = "hh:mm";

namespace {

// Days from 1899-12-30 to a civil date (proleptic Gregorian).
std::int64_t days_from_civil(int y, int m, int d) {
    // The year is counted from March, so the leap day falls at its end; January and February
    // belong to the year before.
    y -= m <= 2;
    // The calendar repeats every 400 years, or 146097 days. The correction for negative years
    // makes the division round down.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // Day of the year counted from 1 March. The months from March on repeat a pattern of 153 days
    // in five months: March gives 0, April (153 + 2) / 5 = 31.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 719468 is the number of days from 0000-03-01 to 1970-01-01. As a check, 1900-01-01 gives 2.
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468 + 25569;  // 1970-01-01 is day 25569
}

// The inverse of days_from_civil, with the same two offsets and the same year beginning in March.
void civil_from_days(std::int64_t z, int& y, int& m, int& d) {
    z -= 25569;
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // Takes the leap days out of the day count first, so that the division by 365 gives the year 0
    // to 399 within the era.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t yy = static_cast<std::int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    // mp counts months from March = 0, so 10 and 11 are January and February, which the next line
    // moves into the following year.
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(yy + (m <= 2));
}

TDateTime from_tm(const std::tm& t) {
    // tm counts years from 1900 and months from 0.
    return static_cast<double>(days_from_civil(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday)) +
           (t.tm_hour * 3600 + t.tm_min * 60 + t.tm_sec) / 86400.0;
}

}  // namespace

TDateTime EncodeDate(int year, int month, int day) { return static_cast<double>(days_from_civil(year, month, day)); }

TDateTime EncodeTime(int hour, int min, int sec, int msec) {
    // The result is a fraction of a day: 6:00 gives 0.25.
    return (hour * 3600000.0 + min * 60000.0 + sec * 1000.0 + msec) / 86400000.0;
}

void DecodeDate(TDateTime t, int& year, int& month, int& day) {
    // floor, not a cast alone, keeps values before day 0 right: -0.25 belongs to day -1, and
    // DecodeTime, which also uses floor, gives 18:00 for it.
    civil_from_days(static_cast<std::int64_t>(std::floor(t)), year, month, day);
}

void DecodeTime(TDateTime t, int& hour, int& min, int& sec, int& msec) {
    double frac = t - std::floor(t);
    // Rounded, because most clock times have no exact binary fraction and cutting could lose a
    // millisecond.
    auto ms = static_cast<std::int64_t>(std::llround(frac * 86400000.0));
    // Rounding can reach a full 24 hours. The date is decoded separately and would not move on, so
    // the time stops at 23:59:59.999.
    if (ms >= 86400000) ms = 86399999;
    hour = static_cast<int>(ms / 3600000);
    min = static_cast<int>(ms / 60000 % 60);
    sec = static_cast<int>(ms / 1000 % 60);
    msec = static_cast<int>(ms % 1000);
}

TDateTime FileDateToDateTime(std::int64_t seconds) {
    std::tm t{};
    // If the conversion to local time fails, the seconds are counted from day 25569 without a
    // zone: 43200 gives 25569.5.
    if (!win32_localtime(&seconds, &t)) return 25569.0 + static_cast<double>(seconds) / 86400.0;
    return from_tm(t);
}

// Resolves whole seconds only, as its source counts seconds.
TDateTime Now() {
    std::int64_t s = win32_time();
    return FileDateToDateTime(s);
}

String FormatDateTime(const String& format, TDateTime t) {
    int y, mo, d, h, mi, s, ms;
    DecodeDate(t, y, mo, d);
    DecodeTime(t, h, mi, s, ms);
    auto two = [](int v) {
        char b[16];
        std::snprintf(b, sizeof b, "%02d", v);
        return String(b);
    };
    String out;
    // Tells minutes from months, which share the letter m: after an h the next m means minutes, so
    // "hh:mm" and "dd.mm.yyyy" both come out right.
    bool after_hour = false;
    std::size_t i = 0;
    // Length of the run of the letter c at i, in either case; setting bit 0x20 turns an ASCII
    // capital into its small letter.
    auto run = [&](char c) {
        std::size_t n = 0;
        while (i + n < format.size() && (format[i + n] | 0x20) == c) ++n;
        return n;
    };
    while (i < format.size()) {
        char c = format[i];
        char lc = static_cast<char>(c | 0x20);
        // Quoted text is copied as it stands, without the quotes; with no closing quote it runs to
        // the end of the format.
        if (c == '"' || c == '\'') {
            auto e = format.find(c, i + 1);
            if (e == String::npos) e = format.size();
            out += format.substr(i + 1, e - i - 1);
            i = e + 1;
            continue;
        }
        // The short formats are expanded by recursion, so neither of them may contain a single c
        // itself, nor ShortTimeFormat a single t.
        if (lc == 'c' && run('c') == 1) {
            out += FormatDateTime(ShortDateFormat, t) + " " + FormatDateTime(ShortTimeFormat, t);
            ++i;
            continue;
        }
        if (lc == 't' && run('t') == 1) {
            out += FormatDateTime(ShortTimeFormat, t);
            ++i;
            continue;
        }
        if (lc == 'd') {
            std::size_t n = run('d');
            if (n >= 5) out += FormatDateTime(ShortDateFormat, t);
            else out += n >= 2 ? two(d) : std::to_string(d);
            i += n;
            after_hour = false;
            continue;
        }
        if (lc == 'y') {
            std::size_t n = run('y');
            // Up to two letters give the year within the century, so 2024 prints as 24; three or
            // more give it in full.
            out += n >= 3 ? std::to_string(y) : two(y % 100);
            i += n;
            continue;
        }
        if (lc == 'm') {
            std::size_t n = run('m');
            int v = after_hour ? mi : mo;
            out += n >= 2 ? two(v) : std::to_string(v);
            i += n;
            // One h covers one m only; a further m means the month again.
            after_hour = false;
            continue;
        }
        if (lc == 'h') {
            std::size_t n = run('h');
            out += n >= 2 ? two(h) : std::to_string(h);
            i += n;
            after_hour = true;
            continue;
        }
        // n always means minutes, with or without an h before it.
        if (lc == 'n') {
            std::size_t n = run('n');
            out += n >= 2 ? two(mi) : std::to_string(mi);
            i += n;
            continue;
        }
        if (lc == 's') {
            std::size_t n = run('s');
            out += n >= 2 ? two(s) : std::to_string(s);
            i += n;
            continue;
        }
        // Anything else is copied. after_hour is left alone, so the colon in "hh:mm" does not
        // break the link between h and m.
        out += c;
        ++i;
    }
    return out;
}

String DateToStr(TDateTime t) { return FormatDateTime(ShortDateFormat, t); }
String TimeToStr(TDateTime t) { return FormatDateTime(ShortTimeFormat, t); }

// ---- command line ------------------------------------------------------------------------------
namespace {
std::vector<String>& args() {
    // Created on first use, so it does not depend on the order in which static objects are
    // initialised.
    static std::vector<String> a;
    return a;
}
}  // namespace

void SetCommandLine(const std::vector<String>& a) { args() = a; }
// Element 0 is the program and is not counted; before SetCommandLine the result is 0.
int ParamCount() { return args().empty() ? 0 : static_cast<int>(args().size()) - 1; }
String ParamStr(int index) {
    // Index 0 is answered by the system and not from the stored list, so it works before
    // SetCommandLine as well.
    if (index == 0) return win32::program_path();
    if (index < 0 || index > ParamCount()) return {};
    return args()[static_cast<std::size_t>(index)];
}

// ---- text files ---------------------------------------------------------------------------------
TextFile::~TextFile() = default;

// Only notes the path and drops text buffered so far; the disk is not touched. The expected order
// is AssignFile, Rewrite, Write or Writeln, CloseFile.
void AssignFile(TextFile& f, const String& path) {
    f.path_ = native(path);
    f.buffer_.clear();
    f.open_ = false;
}

// Creates nothing yet. It checks that the target can be written, so that the usual errors show up
// here and not only in CloseFile, and then opens an empty buffer. An existing file keeps its
// contents until CloseFile.
void Rewrite(TextFile& f) {
    struct stat st {};
    if (f.path_.empty()) throw EInOutError("Datei nicht zugewiesen", 102);
    if (win32::stat_path(f.path_, st) == 0 && !S_ISREG(st.st_mode))
        throw EInOutError("Datei kann nicht erstellt werden: " + f.path_, 5);
    String dir = ExtractFilePath(f.path_);
    // A bare file name lies in the current folder.
    if (dir.empty()) dir = "./";
    const win32::AtPath folder(dir);
    // Creating an entry in a folder needs both write and search permission there.
    if (!folder.ok() || ::faccessat(folder.dir(), folder.name(), W_OK | X_OK, 0) != 0)
        throw EInOutError("Datei kann nicht erstellt werden: " + f.path_, errno == ENOENT ? 3 : 5);
    f.buffer_.clear();
    f.open_ = true;
}

void Write(TextFile& f, const String& text) {
    if (!f.open_) throw EInOutError("Datei nicht geöffnet", 103);
    f.buffer_ += text;
}

void Writeln(TextFile& f, const String& line) {
    Write(f, line);
    // The line end is CR LF on every platform.
    f.buffer_ += "\r\n";
}

void CloseFile(TextFile& f) {
    if (!f.open_) throw EInOutError("Datei nicht geöffnet", 103);
    // Closed before the write is tried: if that fails, the file still counts as closed, its text
    // is gone, and a second CloseFile reports 103.
    f.open_ = false;
    String data;
    data.swap(f.buffer_);
    // The collected text goes to disk in this one call; nothing has been written before it.
    if (!win32::replace_file(f.path_, data))
        throw EInOutError("Datei kann nicht geschrieben werden: " + f.path_, 101);
}

}  // namespace vcl
