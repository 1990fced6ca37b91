// The per-user registry store (the current user's keys): one INI-like file
// per key path under the configuration folder, values typed as written.
// "\Software\Dovrel\Quillet" is the file <root>/Dovrel/Quillet.reg (a leading
// "Software" is dropped). Key and value names match ignoring ASCII case.
// Thread-safe; every write is saved at once.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace win32::registry {

enum class ValueType { None, String, Integer };

// The folder that holds the key files: $XDG_CONFIG_HOME (or ~/.config) unless
// redirected (tests); an empty string restores it.
std::string root();
void set_root(const std::string& folder);

// Key paths use '\' or '/' separators; empty components, "." and ".." are
// refused (the call fails).
bool key_exists(std::string_view key);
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
