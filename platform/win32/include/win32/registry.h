// The registry: one store per root, each a folder of INI-like files, one
// per key path, values typed as written. The current user's keys live in the
// configuration folder itself, the local machine's and the classes' in its
// sub-folders "HKEY_LOCAL_MACHINE" and "HKEY_CLASSES_ROOT". A key path that
// starts with a root's name ("HKEY_CLASSES_ROOT\Tessary") is in that root's
// store, any other in the current user's. "\Software\Dovrel\Quillet" is the
// file <root>/Dovrel/Quillet.reg (a leading "Software" is dropped). Key and
// value names match ignoring ASCII case. Thread-safe; every write is saved
// at once.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "win32/files.h"
#include "win32/types.h"

namespace win32::registry {

enum class ValueType { None, String, Integer };

// The folder that holds the key files: $XDG_CONFIG_HOME (or ~/.config) unless
// redirected (tests); an empty string restores it.
std::string root();
void set_root(const std::string& folder);

// Key paths use '\' or '/' separators; empty components, "." and ".." are
// refused (the call fails).
bool key_exists(std::string_view key);  // its file, or a folder of sub-keys
bool create_key(std::string_view key);  // true when it exists afterwards
bool delete_key(std::string_view key);  // the key's own values only

ValueType value_type(std::string_view key, std::string_view name);
bool value_exists(std::string_view key, std::string_view name);
std::vector<std::string> value_names(std::string_view key);  // in the order written
bool delete_value(std::string_view key, std::string_view name);

// Nothing when the value is missing or of another type.
std::optional<std::string> read_string(std::string_view key, std::string_view name);
std::optional<std::int32_t> read_integer(std::string_view key, std::string_view name);
// Create the key when needed; any text (newlines included) round-trips.
bool write_string(std::string_view key, std::string_view name, std::string_view value);
bool write_integer(std::string_view key, std::string_view name, std::int32_t value);

}  // namespace win32::registry

// ---- Win32 registry calls ---------------------------------------------------------------
// Strings (REG_SZ) and 32-bit numbers (REG_DWORD) are stored; other types are
// refused (ERROR_INVALID_PARAMETER). A NULL or empty value name is the key's
// default value. Results are Windows error codes (ERROR_SUCCESS = 0).
#define HKEY_CLASSES_ROOT (reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(0x80000000u)))
#define HKEY_CURRENT_USER (reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(0x80000001u)))
#define HKEY_LOCAL_MACHINE (reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(0x80000002u)))
using PHKEY = HKEY*;
using REGSAM = DWORD;
constexpr DWORD REG_NONE = 0, REG_SZ = 1, REG_EXPAND_SZ = 2, REG_BINARY = 3, REG_DWORD = 4;
constexpr DWORD REG_OPTION_NON_VOLATILE = 0, REG_CREATED_NEW_KEY = 1, REG_OPENED_EXISTING_KEY = 2;
constexpr REGSAM KEY_QUERY_VALUE = 0x0001, KEY_SET_VALUE = 0x0002, KEY_CREATE_SUB_KEY = 0x0004,
                 KEY_READ = 0x20019, KEY_WRITE = 0x20006, KEY_ALL_ACCESS = 0xF003F;
constexpr DWORD ERROR_MORE_DATA = 234, ERROR_BADKEY = 1010;
// Opens `sub` (NULL or "" = `key` itself) below an open key, creating it and
// the keys above it when missing; `disposition` (may be NULL) tells which.
// Class, options, access and security are ignored. ERROR_BADKEY for a path
// the store cannot hold ("..", empty parts).
LONG RegCreateKeyEx(HKEY key, LPCSTR sub, DWORD reserved, LPSTR cls, DWORD options, REGSAM sam,
                    SECURITY_ATTRIBUTES* security, PHKEY result, LPDWORD disposition);
// ERROR_FILE_NOT_FOUND when the key does not exist.
LONG RegOpenKeyEx(HKEY key, LPCSTR sub, DWORD options, REGSAM sam, PHKEY result);
// The value's type into *type, its bytes into data (a string with its NUL);
// data NULL asks for the size only; ERROR_MORE_DATA (with the size needed in
// *size) when it does not fit; ERROR_FILE_NOT_FOUND when missing.
LONG RegQueryValueEx(HKEY key, LPCSTR name, LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD size);
// REG_SZ takes the bytes up to the first NUL (or `size`); REG_DWORD 4 bytes.
LONG RegSetValueEx(HKEY key, LPCSTR name, DWORD reserved, DWORD type, const BYTE* data, DWORD size);
LONG RegCloseKey(HKEY key);  // the roots need no closing (ERROR_SUCCESS)
inline LONG RegCreateKeyExA(HKEY k, LPCSTR s, DWORD r, LPSTR c, DWORD o, REGSAM m, SECURITY_ATTRIBUTES* a,
                            PHKEY out, LPDWORD d) {
    return RegCreateKeyEx(k, s, r, c, o, m, a, out, d);
}
inline LONG RegOpenKeyExA(HKEY k, LPCSTR s, DWORD o, REGSAM m, PHKEY out) { return RegOpenKeyEx(k, s, o, m, out); }
inline LONG RegQueryValueExA(HKEY k, LPCSTR n, LPDWORD r, LPDWORD t, LPBYTE d, LPDWORD s) {
    return RegQueryValueEx(k, n, r, t, d, s);
}
inline LONG RegSetValueExA(HKEY k, LPCSTR n, DWORD r, DWORD t, const BYTE* d, DWORD s) {
    return RegSetValueEx(k, n, r, t, d, s);
}
