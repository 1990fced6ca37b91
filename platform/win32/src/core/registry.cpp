// The current user's registry keys as files of typed values.
//
// File format (INI, CR LF):   [Values]
//                             Name=i:123
//                             Other="s:text with \n escapes"
// Names are percent-encoded where INI syntax would take them apart; strings
// are quoted and backslash-escaped so that blanks, newlines and NULs survive.
#include "win32/registry.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>

#include "win32/files.h"
#include "win32/profile.h"

namespace win32::registry {
namespace {

constexpr std::string_view kSection = "Values";

std::mutex g_mutex;
std::string g_root_override;

std::string with_slash(std::string s) {
    if (s.empty() || s.back() != '/') s += '/';
    return s;
}

// The order matters to key_stem: the first root maps to the store folder itself, the others to a
// sub-folder of their own name.
constexpr std::string_view kRoots[] = {"HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE", "HKEY_CLASSES_ROOT"};

// The entry of `folder` spelt like `name` ignoring ASCII case (the exact
// spelling first), or `name` itself when there is none.
std::string existing_spelling(const std::string& folder, const std::string& name) {
    struct stat st {};
    // An exact match wins without reading the folder. Otherwise the first entry that fits is
    // taken, in whatever order readdir gives them.
    if (::lstat((folder + name).c_str(), &st) == 0) return name;
    std::string found = name;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (dirent* e = ::readdir(dir))
            if (compare_no_case(e->d_name, name) == 0) {
                found = e->d_name;
                break;
            }
        ::closedir(dir);
    }
    return found;
}

// The key's file (without ".reg"), or empty when the key path is not acceptable.
std::string key_stem(std::string_view key) {
    // With "HKEY_CURRENT_USER\Software\Demo\App" the parts are cut at the separators, the root
    // name and "Software" fall away, and the result is the store folder plus "Demo/App". Under
    // HKEY_LOCAL_MACHINE it is "HKEY_LOCAL_MACHINE/Demo/App". A path that names no root counts as
    // the current user's.
    std::vector<std::string> parts;
    std::string part;
    std::string k(key);
    // The added separator makes the loop below close the last part like the others.
    k += '\\';
    bool leading = true;
    for (char c : k) {
        if (c == '\\' || c == '/') {
            if (part.empty()) {
                // Separators at the start are skipped, but an empty part later on makes the path
                // invalid, and so does a separator at the end.
                if (!leading) return {};
                continue;
            }
            // These parts would let a key path climb out of the store folder.
            if (part == "." || part == "..") return {};
            parts.push_back(part);
            part.clear();
            leading = false;
        } else if (c == '\0') {
            // A NUL would end the path early in the system calls, so that two different keys would
            // share one file.
            return {};
        } else {
            part += c;
        }
    }
    std::string path = root();
    if (!parts.empty()) {
        for (std::size_t r = 0; r < std::size(kRoots); ++r) {
            if (compare_no_case(parts.front(), kRoots[r]) != 0) continue;
            if (r > 0) path += std::string(kRoots[r]) + "/";
            parts.erase(parts.begin());
            break;
        }
    }
    // "Software" is dropped only when something follows it; alone it is a key of its own and keeps
    // its name.
    if (!parts.empty() && compare_no_case(parts.front(), "Software") == 0 && parts.size() > 1)
        parts.erase(parts.begin());
    if (parts.empty()) return {};
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) path += existing_spelling(path, parts[i]) + "/";
    // The last part is looked up with its extension, so that the spelling comes from the key's
    // file and not from a folder of sub-keys beside it. The four characters cut off again are
    // ".reg".
    std::string last = existing_spelling(path, parts.back() + ".reg");
    return path + last.substr(0, last.size() - 4);
}

std::string key_file(std::string_view key) {
    std::string stem = key_stem(key);
    return stem.empty() ? stem : stem + ".reg";
}

bool make_parents(const std::string& file) {
    // Starting at 1 skips the leading slash. "/a/b/K.reg" makes "/a" and "/a/b"; the file itself
    // is left to the caller.
    for (std::size_t i = 1; i < file.size(); ++i) {
        if (file[i] != '/') continue;
        std::string dir = file.substr(0, i);
        if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    return true;
}

std::string encode_name(std::string_view name) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (char ch : name) {
        // Without the unsigned cast, bytes from 0x80 up could be negative and pass for control
        // characters; so they stay as they are. Encoding '%' itself keeps the step reversible: "a
        // b=1" becomes "a%20b%3D1".
        auto c = static_cast<unsigned char>(ch);
        if (c < 0x21 || c == '%' || c == '=' || c == '[' || c == ']' || c == ';' || c == '"' || c == '\'' ||
            c == 0x7F) {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += ch;
        }
    }
    return out;
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

std::string decode_name(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        // A '%' without two hex digits after it is kept as plain text, so a name written by hand
        // is still read.
        if (s[i] == '%' && i + 2 < s.size() && hex_digit(s[i + 1]) >= 0 && hex_digit(s[i + 2]) >= 0) {
            out += static_cast<char>(hex_digit(s[i + 1]) * 16 + hex_digit(s[i + 2]));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

std::string escape(std::string_view v) {
    std::string out;
    for (char c : v) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\0': out += "\\0"; break;
        default: out += c;
        }
    }
    return out;
}

std::string unescape(std::string_view v) {
    std::string out;
    for (std::size_t i = 0; i < v.size(); ++i) {
        // A lone backslash at the end stands for itself. Below, an unknown escape gives the
        // character after the backslash, which also covers the doubled backslash.
        if (v[i] != '\\' || i + 1 == v.size()) {
            out += v[i];
            continue;
        }
        char c = v[++i];
        out += c == 'n' ? '\n' : c == 'r' ? '\r' : c == '0' ? '\0' : c;
    }
    return out;
}

// The file is loaded anew for each read. A bad key path, a file that does not load and an absent
// value all give nullopt.
std::optional<std::string> raw(std::string_view key, std::string_view name) {
    std::string file = key_file(key);
    if (file.empty()) return std::nullopt;
    IniFile ini;
    if (!ini.load(file)) return std::nullopt;
    return ini.get(kSection, encode_name(name));
}

// Loads the whole file, changes one value and saves it again, so callers must hold g_io; two
// writers at once could otherwise lose a value.
bool store(std::string_view key, std::string_view name, const std::string& value) {
    std::string file = key_file(key);
    if (file.empty() || !make_parents(file)) return false;
    IniFile ini;
    const bool had = ini.load(file);
    // A key file as create_key made it, holding no value yet.
    const std::vector<std::string> sections = ini.sections();
    // This has to be worked out before the new value is set, since afterwards the section is no
    // longer empty.
    const bool bare = had && ini.keys(kSection).empty() &&
                      (sections.empty() || (sections.size() == 1 && sections[0] == kSection));
    ini.set(kSection, encode_name(name), value);
    if (ini.save(file)) return true;
    // A key whose first value cannot be written (a full disk) leaves no file.
    if (bare) ::unlink(file.c_str());
    return false;
}

std::optional<std::int32_t> parse_int(std::string_view s) {
    if (s.empty()) return std::nullopt;
    std::size_t i = 0;
    bool neg = false;
    if (s[0] == '-') {
        neg = true;
        i = 1;
    }
    if (i == s.size()) return std::nullopt;
    std::int64_t v = 0;
    for (; i < s.size(); ++i) {
        if (s[i] < '0' || s[i] > '9') return std::nullopt;
        v = v * 10 + (s[i] - '0');
        // Checking in each round keeps v from overflowing on long input. The bound is one above
        // INT32_MAX so that "-2147483648" gets through; the same digits without the minus sign are
        // refused by the range check after the loop.
        if (v > 2147483648LL) return std::nullopt;
    }
    v = neg ? -v : v;
    if (v > INT32_MAX || v < INT32_MIN) return std::nullopt;
    return static_cast<std::int32_t>(v);
}

}  // namespace

std::string root() {
    {
        std::lock_guard lock(g_mutex);
        // key_stem appends to this folder directly, so it must end in a slash; set_root sees to
        // that for the override.
        if (!g_root_override.empty()) return g_root_override;
    }
    return profile_folder();
}

void set_root(const std::string& folder) {
    std::lock_guard lock(g_mutex);
    // An empty folder takes the override away again; with_slash would turn it into "/".
    g_root_override = folder.empty() ? folder : with_slash(folder);
}

// The public calls serialise on one lock; root() takes g_mutex only briefly,
// so they hold a second one.
namespace {
// It is recursive because create_key calls key_exists while holding it.
std::recursive_mutex g_io;
}

bool key_exists(std::string_view key) {
    std::lock_guard lock(g_io);
    std::string stem = key_stem(key);
    if (stem.empty()) return false;
    struct stat st {};
    if (::stat((stem + ".reg").c_str(), &st) == 0 && S_ISREG(st.st_mode)) return true;
    // A key that has only sub-keys so far is their folder. The folder's own
    // spelling may differ in case from the file's.
    auto slash = stem.rfind('/');
    std::string folder = stem.substr(0, slash + 1);
    std::string dir = folder + existing_spelling(folder, stem.substr(slash + 1));
    return ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool create_key(std::string_view key) {
    std::lock_guard lock(g_io);
    if (key_exists(key)) return true;
    std::string file = key_file(key);
    if (file.empty() || !make_parents(file)) return false;
    // Made with its section, so that a key file that cannot be written
    // whole (a full disk) is not left behind empty.
    return IniFile::parse("[" + std::string(kSection) + "]").save(file);
}

// Removes only the key's own file. A folder with its sub-keys stays, and key_exists goes on
// finding the key through it.
bool delete_key(std::string_view key) {
    std::lock_guard lock(g_io);
    std::string file = key_file(key);
    return !file.empty() && ::unlink(file.c_str()) == 0;
}

// Judges by the prefix alone: "i:abc" counts as an integer here, though read_integer gives nullopt
// for it.
ValueType value_type(std::string_view key, std::string_view name) {
    std::lock_guard lock(g_io);
    auto v = raw(key, name);
    if (!v || v->size() < 2 || (*v)[1] != ':') return ValueType::None;
    if ((*v)[0] == 's') return ValueType::String;
    if ((*v)[0] == 'i') return ValueType::Integer;
    return ValueType::None;
}

bool value_exists(std::string_view key, std::string_view name) { return value_type(key, name) != ValueType::None; }

std::vector<std::string> value_names(std::string_view key) {
    std::lock_guard lock(g_io);
    std::vector<std::string> out;
    std::string file = key_file(key);
    IniFile ini;
    if (file.empty() || !ini.load(file)) return out;
    for (const std::string& k : ini.keys(kSection)) out.push_back(decode_name(k));
    return out;
}

bool delete_value(std::string_view key, std::string_view name) {
    std::lock_guard lock(g_io);
    std::string file = key_file(key);
    IniFile ini;
    if (file.empty() || !ini.load(file)) return false;
    if (!ini.remove_key(kSection, encode_name(name))) return false;
    return ini.save(file);
}

std::optional<std::string> read_string(std::string_view key, std::string_view name) {
    std::lock_guard lock(g_io);
    auto v = raw(key, name);
    if (!v || v->rfind("s:", 0) != 0) return std::nullopt;
    return unescape(std::string_view(*v).substr(2));
}

std::optional<std::int32_t> read_integer(std::string_view key, std::string_view name) {
    std::lock_guard lock(g_io);
    auto v = raw(key, name);
    if (!v || v->rfind("i:", 0) != 0) return std::nullopt;
    return parse_int(std::string_view(*v).substr(2));
}

bool write_string(std::string_view key, std::string_view name, std::string_view value) {
    std::lock_guard lock(g_io);
    return store(key, name, "\"s:" + escape(value) + "\"");
}

bool write_integer(std::string_view key, std::string_view name, std::int32_t value) {
    std::lock_guard lock(g_io);
    return store(key, name, "i:" + std::to_string(value));
}


// ---- Win32 calls ----
namespace {

struct OpenKey {
    std::string path;  // "HKEY_...\sub\key"
};
std::mutex g_keys_mutex;
// The handles now open. A handle is looked up here by its address before it is dereferenced, so a
// closed or made-up one is refused without touching its memory.
std::set<const OpenKey*> g_keys;

// The full path of an open key or root; false for a handle that is neither.
bool path_of(HKEY key, std::string* out) {
    auto v = reinterpret_cast<std::uintptr_t>(key);
    if (v >= 0x80000000u && v <= 0x80000002u) {
        static const std::string_view names[] = {"HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE"};
        *out = std::string(names[v - 0x80000000u]);
        return true;
    }
    // The path is copied under the lock, because RegCloseKey on another thread may delete the
    // object as soon as the lock is free.
    std::lock_guard lock(g_keys_mutex);
    auto it = g_keys.find(reinterpret_cast<const OpenKey*>(key));
    if (it == g_keys.end()) return false;
    *out = (*it)->path;
    return true;
}

// Each call makes a new handle, even for a key already open. It belongs to the caller until
// RegCloseKey frees it.
HKEY open_handle(std::string path) {
    auto* k = new OpenKey{std::move(path)};
    std::lock_guard lock(g_keys_mutex);
    g_keys.insert(k);
    return reinterpret_cast<HKEY>(k);
}

// The path below `key`; false with the error code for a bad handle or path.
LONG sub_path(HKEY key, LPCSTR sub, std::string* out) {
    if (!path_of(key, out)) return ERROR_INVALID_HANDLE;
    if (sub && *sub) *out += "\\" + std::string(sub);
    // The root alone has no store file; every key below it must be valid.
    if (out->find('\\') != std::string::npos && key_stem(*out).empty()) return ERROR_BADKEY;
    return ERROR_SUCCESS;
}

}  // namespace
}  // namespace win32::registry

namespace reg = win32::registry;

LONG RegCreateKeyEx(HKEY key, LPCSTR sub, DWORD, LPSTR, DWORD, REGSAM, SECURITY_ATTRIBUTES*, PHKEY result,
                    LPDWORD disposition) {
    if (!result) return ERROR_INVALID_PARAMETER;
    std::string path;
    if (LONG e = reg::sub_path(key, sub, &path)) return e;
    // A path without a backslash is a root, which has no file and counts as existing. The state is
    // noted before create_key, as the disposition could not be told afterwards.
    bool existed = path.find('\\') == std::string::npos || reg::key_exists(path);
    if (!existed && !reg::create_key(path)) return ERROR_ACCESS_DENIED;
    if (disposition) *disposition = existed ? REG_OPENED_EXISTING_KEY : REG_CREATED_NEW_KEY;
    *result = reg::open_handle(path);
    return ERROR_SUCCESS;
}

LONG RegOpenKeyEx(HKEY key, LPCSTR sub, DWORD, REGSAM, PHKEY result) {
    if (!result) return ERROR_INVALID_PARAMETER;
    std::string path;
    if (LONG e = reg::sub_path(key, sub, &path)) return e;
    if (path.find('\\') != std::string::npos && !reg::key_exists(path)) return ERROR_FILE_NOT_FOUND;
    *result = reg::open_handle(path);
    return ERROR_SUCCESS;
}

LONG RegQueryValueEx(HKEY key, LPCSTR name, LPDWORD, LPDWORD type, LPBYTE data, LPDWORD size) {
    std::string path;
    if (LONG e = reg::sub_path(key, nullptr, &path)) return e;
    if (data && !size) return ERROR_INVALID_PARAMETER;
    std::string_view n = name ? name : "";
    std::string bytes;
    DWORD kind = REG_NONE;
    if (auto s = reg::read_string(path, n)) {
        kind = REG_SZ;
        // The final NUL counts as data: "abc" needs 4 bytes.
        bytes = *s + '\0';
    } else if (auto i = reg::read_integer(path, n)) {
        kind = REG_DWORD;
        auto v = static_cast<std::uint32_t>(*i);
        for (int b = 0; b < 4; ++b) bytes += static_cast<char>((v >> (8 * b)) & 0xFF);
    } else {
        return ERROR_FILE_NOT_FOUND;
    }
    if (type) *type = kind;
    const auto need = static_cast<DWORD>(bytes.size());
    // A buffer that is too small stays untouched, and the needed size is handed back for a second
    // call. Without a buffer the call succeeds and just reports type and size.
    if (data && *size < need) {
        *size = need;
        return ERROR_MORE_DATA;
    }
    if (data) bytes.copy(reinterpret_cast<char*>(data), need);
    if (size) *size = need;
    return ERROR_SUCCESS;
}

LONG RegSetValueEx(HKEY key, LPCSTR name, DWORD, DWORD type, const BYTE* data, DWORD size) {
    std::string path;
    if (LONG e = reg::sub_path(key, nullptr, &path)) return e;
    // A root has no file to hold values. Refusing a null pointer with a size also means that the
    // REG_DWORD branch below, which asks for 4 bytes, has data to read.
    if (path.find('\\') == std::string::npos || (!data && size)) return ERROR_INVALID_PARAMETER;
    std::string_view n = name ? name : "";
    bool ok;
    if (type == REG_SZ) {
        const char* p = reinterpret_cast<const char*>(data);
        // The text ends at the first NUL or after `size` bytes, so it is stored without its
        // terminator, which RegQueryValueEx adds again.
        ok = reg::write_string(path, n, std::string_view(p, p ? strnlen(p, size) : 0));
    } else if (type == REG_DWORD && size >= 4) {
        std::uint32_t v = 0;
        // The lowest byte comes first whatever the machine's own order: 01 02 00 00 gives 513.
        // RegQueryValueEx takes the number apart in the same way.
        for (int b = 0; b < 4; ++b) v |= static_cast<std::uint32_t>(data[b]) << (8 * b);
        ok = reg::write_integer(path, n, static_cast<std::int32_t>(v));
    } else {
        return ERROR_INVALID_PARAMETER;
    }
    return ok ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
}

LONG RegCloseKey(HKEY key) {
    using reg::OpenKey;
    auto v = reinterpret_cast<std::uintptr_t>(key);
    if (v >= 0x80000000u && v <= 0x80000002u) return ERROR_SUCCESS;
    const OpenKey* k = reinterpret_cast<const OpenKey*>(key);
    {
        std::lock_guard lock(reg::g_keys_mutex);
        // Taking the handle out of the set decides who frees it: of two calls with one handle, the
        // second finds nothing and gets the error. The object can then be deleted outside the
        // lock.
        if (!reg::g_keys.erase(k)) return ERROR_INVALID_HANDLE;
    }
    delete k;
    return ERROR_SUCCESS;
}
