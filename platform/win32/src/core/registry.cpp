// The current user's registry keys as files of typed values.
//
// File format (INI, CR LF):   [Values]
//                             Name=i:123
//                             Other="s:text with \n escapes"
// Names are percent-encoded where INI syntax would take them apart; strings
// are quoted and backslash-escaped so that blanks, newlines and NULs survive.
#include "win32/registry.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>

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

// The key's file, or empty when the key path is not acceptable.
std::string key_file(std::string_view key) {
    std::vector<std::string> parts;
    std::string part;
    std::string k(key);
    k += '\\';
    bool leading = true;
    for (char c : k) {
        if (c == '\\' || c == '/') {
            if (part.empty()) {
                if (!leading) return {};
                continue;
            }
            if (part == "." || part == "..") return {};
            parts.push_back(part);
            part.clear();
            leading = false;
        } else if (c == '\0') {
            return {};
        } else {
            part += c;
        }
    }
    if (!parts.empty() && compare_no_case(parts.front(), "Software") == 0 && parts.size() > 1)
        parts.erase(parts.begin());
    if (parts.empty()) return {};
    std::string path = root();
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) path += parts[i] + "/";
    return path + parts.back() + ".reg";
}

bool make_parents(const std::string& file) {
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
        if (v[i] != '\\' || i + 1 == v.size()) {
            out += v[i];
            continue;
        }
        char c = v[++i];
        out += c == 'n' ? '\n' : c == 'r' ? '\r' : c == '0' ? '\0' : c;
    }
    return out;
}

std::optional<std::string> raw(std::string_view key, std::string_view name) {
    std::string file = key_file(key);
    if (file.empty()) return std::nullopt;
    IniFile ini;
    if (!ini.load(file)) return std::nullopt;
    return ini.get(kSection, encode_name(name));
}

bool store(std::string_view key, std::string_view name, const std::string& value) {
    std::string file = key_file(key);
    if (file.empty() || !make_parents(file)) return false;
    IniFile ini;
    ini.load(file);
    ini.set(kSection, encode_name(name), value);
    return ini.save(file);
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
        if (!g_root_override.empty()) return g_root_override;
    }
    return profile_folder();
}

void set_root(const std::string& folder) {
    std::lock_guard lock(g_mutex);
    g_root_override = folder.empty() ? folder : with_slash(folder);
}

// The public calls serialise on one lock; root() takes g_mutex only briefly,
// so they hold a second one.
namespace {
std::recursive_mutex g_io;
}

bool key_exists(std::string_view key) {
    std::lock_guard lock(g_io);
    std::string file = key_file(key);
    struct stat st {};
    return !file.empty() && ::stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool create_key(std::string_view key) {
    std::lock_guard lock(g_io);
    if (key_exists(key)) return true;
    std::string file = key_file(key);
    if (file.empty() || !make_parents(file)) return false;
    IniFile ini;
    return ini.save(file);
}

bool delete_key(std::string_view key) {
    std::lock_guard lock(g_io);
    std::string file = key_file(key);
    return !file.empty() && ::unlink(file.c_str()) == 0;
}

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

}  // namespace win32::registry
