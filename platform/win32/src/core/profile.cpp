// INI files and the profile calls over them.
#include "win32/profile.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "atomic_file.h"
#include "win32/files.h"
#include "win32/unicode.h"

namespace win32 {
namespace {

// Keeps an INI file as its raw lines, so that comments, blank lines and order survive a change to
// one key. load turns the file into UTF-8 text and parse cuts it into lines; lookups then walk
// them afresh through header_of and key_of, with no index to keep up to date, and save writes them
// back in the encoding load found. Section and key names are compared without case. The profile
// calls cache nothing and load the file anew under g_profile_mutex, for reading too.
std::mutex g_profile_mutex;  // one load-modify-save at a time
// May be taken while g_profile_mutex is held, since profile_path asks for the folder; taking them
// the other way round could deadlock.
std::mutex g_folder_mutex;
// Empty means no override; otherwise it ends in '/', as set_profile_folder stores it.
std::string g_folder_override;

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

bool same(std::string_view a, std::string_view b) { return compare_no_case(a, b) == 0; }

// The section name of a header line, or nothing.
std::optional<std::string_view> header_of(std::string_view line) {
    line = trim(line);
    if (line.empty() || line.front() != '[') return std::nullopt;
    line.remove_prefix(1);
    // A missing ']' is forgiven and text after it is dropped: "[Main" and "[ Main ] x" both give
    // "Main".
    auto close = line.find(']');
    return trim(close == std::string_view::npos ? line : line.substr(0, close));
}

// Key and raw value of a key line, or nothing.
std::optional<std::pair<std::string_view, std::string_view>> key_of(std::string_view line) {
    std::string_view t = trim(line);
    if (t.empty() || t.front() == ';' || t.front() == '[') return std::nullopt;
    // The first '=' splits, so "a=b=c" has the key "a" and the value "b=c".
    auto eq = t.find('=');
    if (eq == std::string_view::npos) return std::nullopt;
    return std::make_pair(trim(t.substr(0, eq)), t.substr(eq + 1));
}

std::string clean_value(std::string_view raw) {
    std::string_view v = trim(raw);
    // One pair of like quotes is taken off after trimming, so quotes keep blanks at the ends of a
    // value; the length check leaves a lone quote as it is.
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) v = v.substr(1, v.size() - 2);
    return std::string(v);
}

std::string with_slash(std::string s) {
    if (s.empty() || s.back() != '/') s += '/';
    return s;
}

WideCode wide_code(IniFile::Encoding e) { return e == IniFile::Encoding::Utf16Be ? WideCode::Utf16Be : WideCode::Utf16Le; }

}  // namespace

// ---- IniFile ----

IniFile IniFile::parse(std::string_view text) {
    IniFile f;
    std::size_t pos = 0;
    while (pos < text.size()) {
        auto eol = text.find('\n', pos);
        std::string_view line = text.substr(pos, eol == std::string_view::npos ? std::string_view::npos : eol - pos);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        f.lines_.emplace_back(line);
        // A text that ends in a line break adds no empty last line: "a\nb\n" and "a\nb" both give
        // two lines.
        if (eol == std::string_view::npos) break;
        pos = eol + 1;
    }
    return f;
}

bool IniFile::load(const std::string& path) {
    std::string bytes;
    // Cleared so that an ENOENT left from an earlier call cannot pass for a missing file if
    // read_file fails without setting errno.
    errno = 0;
    const bool read = detail::read_file(path, bytes);
    const bool missing = !read && errno == ENOENT;
    Encoding encoding = Encoding::Bytes;
    std::string text;
    bool readable = read;
    if (read && bytes.size() >= 2 && (bytes.compare(0, 2, "\xFF\xFE") == 0 || bytes.compare(0, 2, "\xFE\xFF") == 0)) {
        encoding = bytes[0] == '\xFF' ? Encoding::Utf16Le : Encoding::Utf16Be;
        readable = wide_to_utf8(std::string_view(bytes).substr(2), wide_code(encoding), text) &&
                   text.find('\0') == std::string::npos;
    } else if (read) {
        readable = bytes.find('\0') == std::string::npos;
        text = std::move(bytes);
    }
    *this = parse(readable ? text : std::string());
    // Set after the assignment above, which replaces the whole object. A missing file stays
    // writable, so that a write can create it; one that exists but could not be read or decoded is
    // marked, and save then refuses to replace it by the empty content held here.
    encoding_ = encoding;
    untouchable_ = !readable && !missing;
    return readable;
}

std::string IniFile::text() const {
    std::string out;
    for (const std::string& l : lines_) {
        out += l;
        out += "\r\n";
    }
    return out;
}

bool IniFile::save(const std::string& path) const {
    if (untouchable_) return false;
    if (encoding_ == Encoding::Bytes) return replace_file(path, text());
    const WideCode code = wide_code(encoding_);
    return replace_file(path, wide_mark_bytes(code) + utf8_to_wide(text(), code));
}

namespace {
// [first line after the header, end) of the first section named `section`;
// header == npos when there is none.
struct Range {
    std::size_t header = std::string::npos, begin = 0, end = 0;
};
Range find_section(const std::vector<std::string>& lines, std::string_view section) {
    Range r;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        auto h = header_of(lines[i]);
        if (!h) continue;
        // The next header of any name closes the section, so a second section of the same name is
        // not seen. "[a]", "x=1", "[b]" searched for "a" gives header 0, begin 1, end 2.
        if (r.header != std::string::npos) {
            r.end = i;
            return r;
        }
        if (same(*h, section)) {
            r.header = i;
            r.begin = i + 1;
        }
    }
    r.end = lines.size();
    return r;
}
std::size_t find_key(const std::vector<std::string>& lines, const Range& r, std::string_view key) {
    // A missing section still has the range from 0 to the end of the file, so without this test
    // keys of other sections would match.
    if (r.header == std::string::npos) return std::string::npos;
    for (std::size_t i = r.begin; i < r.end; ++i)
        if (auto k = key_of(lines[i]); k && same(k->first, key)) return i;
    return std::string::npos;
}
}  // namespace

std::optional<std::string> IniFile::get(std::string_view section, std::string_view key) const {
    Range r = find_section(lines_, trim(section));
    std::size_t i = find_key(lines_, r, trim(key));
    if (i == std::string::npos) return std::nullopt;
    // find_key returns only lines that key_of accepts, so the result can be used unchecked.
    return clean_value(key_of(lines_[i])->second);
}

bool IniFile::has_section(std::string_view section) const {
    return find_section(lines_, trim(section)).header != std::string::npos;
}

std::vector<std::string> IniFile::sections() const {
    std::vector<std::string> out;
    for (const std::string& l : lines_)
        if (auto h = header_of(l))
            if (std::none_of(out.begin(), out.end(), [&](const std::string& s) { return same(s, *h); }))
                out.emplace_back(*h);
    return out;
}

std::vector<std::string> IniFile::keys(std::string_view section) const {
    std::vector<std::string> out;
    Range r = find_section(lines_, trim(section));
    if (r.header == std::string::npos) return out;
    for (std::size_t i = r.begin; i < r.end; ++i)
        if (auto k = key_of(lines_[i]))
            if (std::none_of(out.begin(), out.end(), [&](const std::string& s) { return same(s, k->first); }))
                out.emplace_back(k->first);
    return out;
}

void IniFile::set(std::string_view section, std::string_view key, std::string_view value) {
    section = trim(section);
    key = trim(key);
    Range r = find_section(lines_, section);
    std::string line = std::string(key) + "=" + std::string(value);
    if (r.header == std::string::npos) {
        lines_.push_back("[" + std::string(section) + "]");
        lines_.push_back(line);
        return;
    }
    std::size_t i = find_key(lines_, r, key);
    if (i != std::string::npos) {
        // The key keeps the spelling it has in the file, as the search ignores case.
        lines_[i] = std::string(key_of(lines_[i])->first) + "=" + std::string(value);
        return;
    }
    // A new key goes behind the last key line, ahead of blank lines and comments that trail the
    // section; with no keys it follows the header. For "[a]", "x=1", "", "[b]" it lands at index
    // 2.
    std::size_t at = r.begin;
    for (std::size_t j = r.begin; j < r.end; ++j)
        if (key_of(lines_[j])) at = j + 1;
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at), line);
}

bool IniFile::remove_key(std::string_view section, std::string_view key) {
    Range r = find_section(lines_, trim(section));
    std::size_t i = find_key(lines_, r, trim(key));
    if (i == std::string::npos) return false;
    lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(i));
    return true;
}

bool IniFile::remove_section(std::string_view section) {
    Range r = find_section(lines_, trim(section));
    if (r.header == std::string::npos) return false;
    lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(r.header),
                 lines_.begin() + static_cast<std::ptrdiff_t>(r.end));
    return true;
}

// ---- folders ----

std::string profile_folder() {
    {
        std::lock_guard lock(g_folder_mutex);
        if (!g_folder_override.empty()) return g_folder_override;
    }
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && *xdg == '/') return with_slash(xdg);
    const char* home = std::getenv("HOME");
    return with_slash(std::string(home && *home ? home : "") + "/.config");
}

void set_profile_folder(const std::string& folder) {
    std::lock_guard lock(g_folder_mutex);
    // Empty is stored as it is, to bring back the environment's folder; with_slash would turn it
    // into "/".
    g_folder_override = folder.empty() ? folder : with_slash(folder);
}

std::string profile_path(std::string_view file) {
    std::string p = native_path(file);
    if (p.find('/') == std::string::npos) return profile_folder() + p;
    return p;
}

}  // namespace win32

// ---- the profile calls ----
namespace {

// size must be at least 1, or size - 1 wraps round; the caller checks that. A long text is cut:
// "hello" in 4 bytes becomes "hel" and returns 3.
DWORD copy_text(const std::string& s, LPSTR out, DWORD size) {
    std::size_t n = std::min<std::size_t>(s.size(), size - 1);
    std::memcpy(out, s.data(), n);
    out[n] = '\0';
    return static_cast<DWORD>(n);
}

// Names, each NUL-terminated, one more NUL at the end.
DWORD copy_list(const std::vector<std::string>& names, LPSTR out, DWORD size) {
    std::string buf;
    for (const std::string& n : names) {
        buf += n;
        buf += '\0';
    }
    if (buf.size() + 1 <= size) {
        std::memcpy(out, buf.data(), buf.size());
        out[buf.size()] = '\0';
        if (buf.empty() && size > 1) out[1] = '\0';  // an empty list is two NULs where they fit
        return static_cast<DWORD>(buf.size());
    }
    if (size < 2) {
        out[0] = '\0';
        return 0;
    }
    // Cut to leave room for both closing NULs. "a" and "bc" need 6 bytes; with 5 the buffer gets
    // "a", NUL, "b", NUL, NUL and 3 is returned.
    std::memcpy(out, buf.data(), size - 2);
    out[size - 2] = '\0';
    out[size - 1] = '\0';
    return size - 2;
}

// Call with g_profile_mutex held. A file that is missing or unreadable gives an empty IniFile, so
// readers fall back to their default.
win32::IniFile load(LPCSTR file) {
    win32::IniFile ini;
    ini.load(win32::profile_path(file));
    return ini;
}

}  // namespace

DWORD GetPrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR def, LPSTR out, DWORD size, LPCSTR file) {
    if (!out || size == 0 || !file) return 0;
    std::lock_guard lock(win32::g_profile_mutex);
    win32::IniFile ini = load(file);
    if (!section) return copy_list(ini.sections(), out, size);
    if (!key) return copy_list(ini.keys(section), out, size);
    if (auto v = ini.get(section, key)) return copy_text(*v, out, size);
    std::string d = def ? def : "";
    while (!d.empty() && d.back() == ' ') d.pop_back();
    return copy_text(d, out, size);
}

UINT GetPrivateProfileInt(LPCSTR section, LPCSTR key, INT def, LPCSTR file) {
    if (!section || !key || !file) return static_cast<UINT>(def);
    std::optional<std::string> v;
    {
        std::lock_guard lock(win32::g_profile_mutex);
        v = load(file).get(section, key);
    }
    if (!v || v->empty()) return static_cast<UINT>(def);
    const char* p = v->c_str();
    bool neg = *p == '-';
    if (*p == '-' || *p == '+') ++p;
    // Unsigned, so that too many digits wrap instead of overflowing a signed number. Reading stops
    // at the first other character: "12ab" is 12, "abc" is 0 and not def, and "-5" is 4294967291,
    // the bits of -5.
    std::uint32_t n = 0;
    while (*p >= '0' && *p <= '9') n = n * 10u + static_cast<std::uint32_t>(*p++ - '0');
    return neg ? 0u - n : n;
}

namespace {
// A line break would end the line and start another: such a name or value
// cannot be stored as it stands.
bool breaks_line(LPCSTR text) { return text && std::strpbrk(text, "\r\n"); }
}  // namespace

BOOL WritePrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR file) {
    if (!file) return FALSE;
    if (!section) return (!key && !value) ? TRUE : FALSE;  // all NULL: flush, nothing cached
    if (breaks_line(section) || breaks_line(key) || breaks_line(value)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::lock_guard lock(win32::g_profile_mutex);
    std::string path = win32::profile_path(file);
    win32::IniFile ini;
    ini.load(path);
    // Asked before the removals: an unreadable file loads as empty, so nothing would be found to
    // remove and the call would report success.
    if (ini.untouchable()) return FALSE;
    // Nothing to remove counts as success, and the file is not rewritten.
    if (!key) return ini.remove_section(section) ? ini.save(path) : TRUE;
    if (!value) return ini.remove_key(section, key) ? ini.save(path) : TRUE;
    ini.set(section, key, value);
    return ini.save(path) ? TRUE : FALSE;
}

// Takes no lock here: g_profile_mutex is not recursive and the call below locks it.
DWORD GetProfileString(LPCSTR section, LPCSTR key, LPCSTR def, LPSTR out, DWORD size) {
    return GetPrivateProfileString(section, key, def, out, size, "win.ini");
}
UINT GetProfileInt(LPCSTR section, LPCSTR key, INT def) { return GetPrivateProfileInt(section, key, def, "win.ini"); }
BOOL WriteProfileString(LPCSTR section, LPCSTR key, LPCSTR value) {
    return WritePrivateProfileString(section, key, value, "win.ini");
}
