// INI profiles with Windows semantics, over the layer's own INI class (which
// keeps the file's lines, order and spelling, and writes CR LF).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "win32/types.h"

// A file name without a folder means a file in the user's configuration
// folder (see win32::profile_folder); other relative names are relative to
// the current folder. '\' is accepted as separator.
//
// Copies the value (or `def`, trailing blanks removed, when the file, section
// or key is missing) into `out`, cut to size - 1, and returns the characters
// copied. A NULL section lists the section names, a NULL key the section's
// keys, each NUL-terminated with one more NUL at the end (cut: size - 2).
DWORD GetPrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR def, LPSTR out, DWORD size, LPCSTR file);
// The leading decimal digits of the value, 0 when it has none, `def` when the
// key is missing.
UINT GetPrivateProfileInt(LPCSTR section, LPCSTR key, INT def, LPCSTR file);
// Writes key=value in place (creating file and section as needed); a NULL key
// deletes the section, a NULL value deletes the key. The file is replaced
// only once the new contents are complete.
BOOL WritePrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR file);
// The same on "win.ini" in the profile folder.
DWORD GetProfileString(LPCSTR section, LPCSTR key, LPCSTR def, LPSTR out, DWORD size);
UINT GetProfileInt(LPCSTR section, LPCSTR key, INT def);
BOOL WriteProfileString(LPCSTR section, LPCSTR key, LPCSTR value);

namespace win32 {

// $XDG_CONFIG_HOME (or ~/.config), ending with '/'; an override (tests)
// replaces it, an empty one restores it.
std::string profile_folder();
void set_profile_folder(const std::string& folder);
// The file a profile call with `file` uses.
std::string profile_path(std::string_view file);

// An INI text: sections and keys match ignoring ASCII case, the first one
// wins; keys and values are trimmed of blanks and a value loses one pair of
// matching quotes. Lines are kept as read; edits touch only their own lines.
// Lines before the first section and lines starting with ';' belong to no key.
class IniFile {
public:
    IniFile() = default;
    // Either line ending (LF, CR LF) is read.
    static IniFile parse(std::string_view text);
    // Loads `path`; false (and an empty file) when it cannot be read. A file
    // that starts with the UTF-16 byte-order mark (either order) is read in
    // that encoding; one that exists but cannot be read as text (a read
    // refused, NUL bytes, broken UTF-16) is left alone: save() then fails.
    bool load(const std::string& path);
    // Writes CR LF lines through a temporary file beside `path` renamed over
    // it, in the encoding it was read in.
    bool save(const std::string& path) const;
    std::string text() const;  // CR LF lines
    enum class Encoding { Bytes, Utf16Le, Utf16Be };
    Encoding encoding() const { return encoding_; }
    bool untouchable() const { return untouchable_; }

    std::optional<std::string> get(std::string_view section, std::string_view key) const;
    bool has_section(std::string_view section) const;
    std::vector<std::string> sections() const;
    std::vector<std::string> keys(std::string_view section) const;
    // Replaces the key's line, or adds it after the section's last key, or
    // adds the section at the end.
    void set(std::string_view section, std::string_view key, std::string_view value);
    bool remove_key(std::string_view section, std::string_view key);
    bool remove_section(std::string_view section);

private:
    std::vector<std::string> lines_;
    Encoding encoding_ = Encoding::Bytes;
    bool untouchable_ = false;
};

}  // namespace win32
