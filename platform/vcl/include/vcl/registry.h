// The registry of the current user: a per-user store of typed values, one
// file per key path under the configuration folder (win32/registry.h).
#pragma once

#include <cstdint>

#include "vcl/classes.h"
#include "win32/types.h"

namespace vcl {

#ifndef HKEY_CURRENT_USER
#define HKEY_CURRENT_USER (reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(0x80000001u)))
#define HKEY_LOCAL_MACHINE (reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(0x80000002u)))
#endif

// Keys are paths such as "\Software\Dovrel\Quillet" (absolute) or relative
// to the open key. Only HKEY_CURRENT_USER has a store. Values keep their type:
// ReadInteger raises ERegistryException when the value is missing or a
// string; ReadString gives "" when missing and raises on an integer. Writes
// reach the file before the call returns (so also by CloseKey and the
// destructor); writing raises when the file cannot be written.
class TRegistry : public TObject {
public:
    TRegistry();
    ~TRegistry() override;
    HKEY RootKey() const { return root_; }
    void SetRootKey(HKEY root) { root_ = root; }
    bool OpenKey(const String& key, bool can_create);
    bool OpenKeyReadOnly(const String& key);
    void CloseKey();
    String CurrentPath() const { return current_; }
    bool KeyExists(const String& key) const;
    bool ValueExists(const String& name) const;
    bool DeleteValue(const String& name);
    int ReadInteger(const String& name) const;
    String ReadString(const String& name) const;
    bool ReadBool(const String& name) const;  // an integer, not 0
    void WriteInteger(const String& name, int value);
    void WriteString(const String& name, const String& value);
    void WriteBool(const String& name, bool value);

private:
    String full(const String& key) const;
    HKEY root_ = HKEY_CURRENT_USER;
    String current_;
    bool open_ = false, read_only_ = false;
};

}  // namespace vcl
