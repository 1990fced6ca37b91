// TRegistry over the layer's per-user store.
#include "vcl/registry.h"

#include "win32/registry.h"

namespace vcl {

namespace reg = win32::registry;

TRegistry::TRegistry() = default;
TRegistry::~TRegistry() { CloseKey(); }

// A key that starts with either separator is absolute and comes back unchanged. Any other is
// joined to the open key, or to the root when none is open: "App" gives \Software\App with
// \Software open, and \App otherwise.
String TRegistry::full(const String& key) const {
    if (!key.empty() && (key[0] == '\\' || key[0] == '/')) return key;
    if (current_.empty()) return "\\" + key;
    return current_ + "\\" + key;
}

// Only HKEY_CURRENT_USER is served. A failed open returns before CloseKey, so the key opened
// earlier stays open in its old mode.
bool TRegistry::OpenKey(const String& key, bool can_create) {
    if (root_ != HKEY_CURRENT_USER) return false;
    // Resolved before CloseKey clears current_, because a relative key builds on the key still
    // open.
    String path = full(key);
    bool ok = reg::key_exists(path) || (can_create && reg::create_key(path));
    if (!ok) return false;
    CloseKey();
    current_ = path;
    while (current_.size() > 1 && (current_.back() == '\\' || current_.back() == '/')) current_.pop_back();
    open_ = true;
    read_only_ = false;
    return true;
}

bool TRegistry::OpenKeyReadOnly(const String& key) {
    if (!OpenKey(key, false)) return false;
    // Set after OpenKey, which resets the flag on success. From here on writes throw, while
    // DeleteValue just returns false.
    read_only_ = true;
    return true;
}

void TRegistry::CloseKey() {
    // Every write has reached the file already.
    open_ = false;
    read_only_ = false;
    current_.clear();
}

// Needs no open key; a relative name is then looked up from the root.
bool TRegistry::KeyExists(const String& key) const { return root_ == HKEY_CURRENT_USER && reg::key_exists(full(key)); }

bool TRegistry::ValueExists(const String& name) const { return open_ && reg::value_exists(current_, name); }

bool TRegistry::DeleteValue(const String& name) { return open_ && !read_only_ && reg::delete_value(current_, name); }

int TRegistry::ReadInteger(const String& name) const {
    if (open_) {
        if (auto v = reg::read_integer(current_, name)) return *v;
        if (reg::value_exists(current_, name))
            throw ERegistryException("Ungültiger Datentyp für '" + name + "'");
    }
    throw ERegistryException("Ungültiger Datentyp für '" + name + "'");
}

// A closed key or a missing value yields an empty string, where ReadInteger throws. A value that
// exists but cannot be read as a string throws.
String TRegistry::ReadString(const String& name) const {
    if (!open_) return {};
    if (auto v = reg::read_string(current_, name)) return *v;
    if (reg::value_exists(current_, name)) throw ERegistryException("Ungültiger Datentyp für '" + name + "'");
    return {};
}

bool TRegistry::ReadBool(const String& name) const { return ReadInteger(name) != 0; }

void TRegistry::WriteInteger(const String& name, int value) {
    if (!open_ || read_only_ || !reg::write_integer(current_, name, value))
        throw ERegistryException("Fehler beim Schreiben von '" + name + "'");
}

void TRegistry::WriteString(const String& name, const String& value) {
    if (!open_ || read_only_ || !reg::write_string(current_, name, value))
        throw ERegistryException("Fehler beim Schreiben von '" + name + "'");
}

void TRegistry::WriteBool(const String& name, bool value) { WriteInteger(name, value ? 1 : 0); }

}  // namespace vcl
