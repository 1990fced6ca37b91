// The settings file "TESKARD.INI" beside the start folder, the thumbnail
// folder, and the registry store of the same keys.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tessary.h"
#include "win32/profile.h"
#include "win32/registry.h"

namespace tessary {

// Keeps the program's settings in one shared App object and moves them to and from two stores, an
// INI file and the registry. Key tables pair each stored name with a Settings field, so both
// loaders and both savers run over the same rows. Each loader calls InitIniPath first and then
// fills every tabled field from the store or a default. Saving goes through writeAll, which
// refreshes the window edges in the shared settings and hands name and text to a store-specific
// callback. SaveSettings uses the path already held in App, so InitIniPath must have run before
// it.
App& app() {
    static App a;
    return a;
}

std::string HomeFolder() {
    const char* home = std::getenv("HOME");
    return home && *home ? std::string(home) : std::string("/");
}

// With a start folder of "/home/me/" the paths become "/home/me/TESKARD.INI", "/home/me/TEMP" and
// "/home/me". An empty start folder leaves the earlier paths as they were and still returns 1.
int InitIniPath() {
    App& a = app();
    std::string start = win32::start_folder();  // ends with '/'
    if (start.empty()) return 1;
    a.iniPath = start + "TESKARD.INI";
    a.thumbFolder = start + "TEMP";
    // The trailing slash is dropped, except for the root "/", which would otherwise become an
    // empty path.
    a.currentFolder = start.size() > 1 ? start.substr(0, start.size() - 1) : start;
    return 1;
}

// Works out the folder again from the start folder, so it does not depend on InitIniPath having
// run. The result is 0 when own_folder refuses.
int MakeThumbnailFolder() {
    App& a = app();
    a.thumbFolder = win32::start_folder() + "TEMP";
    // The cache is the user's alone: made private, and one that another user
    // owns (or reached through another user's link) is never used.
    return win32::own_folder(a.thumbFolder, true, false) ? 1 : 0;
}

namespace {

constexpr const char* kSection = "Settings";

// The pointer to member lets one loop read or write any field. A row added to kIntKeys is
// therefore loaded and saved in both stores without further code.
struct IntKey {
    const char* name;
    int Settings::*field;
    int def;
};
// The integer keys in the order they are written, the window's first.
const IntKey kWindowKeys[] = {
    {"WndLeft", &Settings::wndLeft, 0},
    {"WndTop", &Settings::wndTop, 0},
    {"WndRight", &Settings::wndRight, 630},
    {"WndBottom", &Settings::wndBottom, 310},
};
const IntKey kIntKeys[] = {
    {"AlwaysOnTop", &Settings::alwaysOnTop, 0},   {"TmbCx", &Settings::tmbCx, 80},
    {"TmbCy", &Settings::tmbCy, 60},              {"TmbDiscCx", &Settings::tmbDiscCx, 80},
    {"TmbDiscCy", &Settings::tmbDiscCy, 60},      {"EnableFileName", &Settings::enableFileName, 1},
    {"PathDlgAfterStart", &Settings::pathDlgAfterStart, 1}, {"ShowStreched", &Settings::showStreched, 0},
};
struct StringKey {
    const char* name;
    std::string Settings::*field;
};
const StringKey kStringKeys[] = {
    {"WildcardSpec", &Settings::wildcardSpec},
    {"CurrPath", &Settings::currPath},
    {"CurrExportPath", &Settings::currExportPath},
};
// Kept out of kIntKeys because it is written after the strings.
const IntKey kLastKey = {"ImportantMsg", &Settings::importantMsg, 1};

// Recognises a size by its field, not its key name. A new thumbnail size must be added here too,
// or fitted will let any value through.
bool isSizeKey(const IntKey& k) {
    return k.field == &Settings::tmbCx || k.field == &Settings::tmbCy || k.field == &Settings::tmbDiscCx ||
           k.field == &Settings::tmbDiscCy;
}

// A value read as the leading digits of its text; sizes outside 16...999 as
// their default.
int fitted(const IntKey& k, int v) {
    // Both limits are allowed: 16 and 999 stay, while 15 for TmbCx becomes 80 and 1000 for TmbCy
    // becomes 60. Other keys pass unchanged.
    if (isSizeKey(k) && (v < 16 || v > 999)) return k.def;
    return v;
}

// The call ends its text with a null even when it has to cut it to the 64 KiB buffer, so the
// string can be built from the plain pointer.
std::string readProfileString(const char* key, const std::string& def, const std::string& file) {
    std::vector<char> buf(1 << 16);
    GetPrivateProfileString(kSection, key, def.c_str(), buf.data(), static_cast<DWORD>(buf.size()), file.c_str());
    return buf.data();
}

// CurrPath and CurrExportPath share the home folder as their default.
std::string windowsDefault(const StringKey& k) {
    return k.field == &Settings::wildcardSpec ? std::string("*.bmp") : HomeFolder();
}

// The window's rectangle; the restored one while it is minimised.
RECT windowRect(HWND main) {
    RECT r{};
    if (IsIconic(main)) {
        WINDOWPLACEMENT wp{};
        // GetWindowPlacement needs the structure's length filled in before the call.
        wp.length = sizeof wp;
        GetWindowPlacement(main, &wp);
        r = wp.rcNormalPosition;
    } else {
        GetWindowRect(main, &r);
    }
    return r;
}

// Numbers are turned into text here, so a callback only has to take a name and a string. The
// current rectangle is copied into the shared settings before the first write, so memory and store
// hold the same edges.
template <typename Write>
void writeAll(HWND main, Write write) {
    HCURSOR old = SetCursor(LoadCursor(nullptr, IDC_WAIT));
    Settings& s = app().s;
    RECT r = windowRect(main);
    s.wndLeft = r.left;
    s.wndTop = r.top;
    s.wndRight = r.right;
    s.wndBottom = r.bottom;
    for (const IntKey& k : kWindowKeys) write(k.name, std::to_string(s.*k.field));
    for (const IntKey& k : kIntKeys) write(k.name, std::to_string(s.*k.field));
    for (const StringKey& k : kStringKeys) write(k.name, s.*k.field);
    write(kLastKey.name, std::to_string(s.*kLastKey.field));
    SetCursor(old);
}

}  // namespace

int LoadSettings(HWND main) {
    InitIniPath();
    App& a = app();
    SetWindowText(main, kTitle);
    Settings& s = a.s;
    const std::string& f = a.iniPath;
    // The edges are taken as read, without a range check; WindowRectOnScreen deals with unusable
    // ones.
    for (const IntKey& k : kWindowKeys)
        s.*k.field = static_cast<int>(GetPrivateProfileInt(kSection, k.name, k.def, f.c_str()));
    for (const IntKey& k : kIntKeys)
        s.*k.field = fitted(k, static_cast<int>(GetPrivateProfileInt(kSection, k.name, k.def, f.c_str())));
    for (const StringKey& k : kStringKeys) s.*k.field = readProfileString(k.name, windowsDefault(k), f);
    s.importantMsg = static_cast<int>(GetPrivateProfileInt(kSection, kLastKey.name, kLastKey.def, f.c_str()));
    // Set last, when all fields have been filled.
    a.settingsRead = 1;
    return 1;
}

int SaveSettings(HWND main) {
    const std::string f = app().iniPath;
    writeAll(main, [&](const char* key, const std::string& value) {
        WritePrivateProfileString(kSection, key, value.c_str(), f.c_str());
    });
    return 1;
}

RECT WindowRectOnScreen(const Settings& s) {
    // 64-bit: edges of +-2^31 neither overflow nor wrap.
    std::int64_t w = std::int64_t{s.wndRight} - s.wndLeft, h = std::int64_t{s.wndBottom} - s.wndTop;
    constexpr std::int64_t kMostSide = 32767;
    // An empty, inverted or oversized rectangle gets the default size, the same 630 by 310 that
    // the window keys' defaults give. Its saved left and top are still used below.
    if (w <= 0 || h <= 0 || w > kMostSide || h > kMostSide) {
        w = 630;
        h = 310;
    }
    // At least 1, so that the resulting rectangle is never empty even if the metric comes back as
    // 0.
    const std::int64_t screenW = std::max(1, GetSystemMetrics(SM_CXSCREEN));
    const std::int64_t screenH = std::max(1, GetSystemMetrics(SM_CYSCREEN));
    // Wholly on the screen: moved onto it, and smaller only where it is
    // larger than the screen.
    w = std::min(w, screenW);
    // Shrinking has to come before the clamps: it keeps screenW - w and screenH - h from going
    // negative, and std::clamp needs a lower bound no greater than the upper. On a 1920 by 1080
    // screen, saved edges 1800, 100, 2430, 410 give a width of 630, so left moves to 1290 and
    // right to 1920.
    h = std::min(h, screenH);
    const std::int64_t left = std::clamp<std::int64_t>(s.wndLeft, 0, screenW - w);
    const std::int64_t top = std::clamp<std::int64_t>(s.wndTop, 0, screenH - h);
    return RECT{static_cast<LONG>(left), static_cast<LONG>(top), static_cast<LONG>(left + w),
                static_cast<LONG>(top + h)};
}

// NItem is only an upper limit; what counts is the unbroken run of keys "0", "1", "2" and so on.
// With NItem=5 and keys 0, 1 and 3 present the result is 2. A missing or negative NItem gives 0.
int ThumbnailEntryCount(const std::string& iniFile) {
    const int n = static_cast<int>(GetPrivateProfileInt("Thumbnails", "NItem", 0, iniFile.c_str()));
    win32::IniFile ini;
    ini.load(win32::profile_path(iniFile));
    int held = 0;
    while (held < n && ini.get("Thumbnails", std::to_string(held))) ++held;
    return held;
}

// ---- the registry store ----

namespace {

// Each setting has a registry key of its own, and its text is that key's default value, addressed
// below by the empty name.
std::string registryKey(const char* name) { return std::string("Tessary\\Settings\\") + name; }

// The default string of the setting's key; false when missing.
bool readRegistry(const char* name, std::string* out) {
    HKEY key = nullptr;
    if (RegOpenKeyEx(HKEY_CLASSES_ROOT, registryKey(name).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    DWORD type = 0, size = 0;
    // The first query fetches only type and size, so that the buffer can be made to fit before the
    // second one fetches the data.
    LONG r = RegQueryValueEx(key, "", nullptr, &type, nullptr, &size);
    std::string value(size, '\0');
    if (r == ERROR_SUCCESS && size > 0)
        r = RegQueryValueEx(key, "", nullptr, &type, reinterpret_cast<LPBYTE>(value.data()), &size);
    RegCloseKey(key);
    // Any type other than REG_SZ counts as missing, and out is left untouched.
    if (r != ERROR_SUCCESS || type != REG_SZ) return false;
    // The stored size includes the closing null: "80" arrives as three bytes and is cut back to
    // two characters here.
    value.resize(std::strlen(value.c_str()));
    *out = value;
    return true;
}

// Stops at the first character that is not a digit, so "80px" gives 80 and an empty text 0. The
// limit on v is tested before each multiplication, which keeps the result at or below 1000000009,
// within a 32-bit int.
int leadingNumber(const std::string& text) {
    long v = 0;
    for (char c : text) {
        if (c < '0' || c > '9' || v > 100000000) break;
        v = v * 10 + (c - '0');
    }
    return static_cast<int>(v);
}

// Matched to kWindowKeys by index, so both arrays must keep the same order.
const char* const kRegistryWindowNames[] = {"wndLeft", "wndTop", "wndRight", "wndBottom"};

}  // namespace

int LoadSettingsFromRegistry(HWND) {
    // Needed before the strings are read, because currentFolder serves as a default below.
    InitIniPath();
    App& a = app();
    Settings& s = a.s;
    auto readInt = [&](const IntKey& k, const char* name) {
        std::string v;
        s.*k.field = readRegistry(name, &v) ? fitted(k, leadingNumber(v)) : k.def;
    };
    for (int i = 0; i < 4; ++i) readInt(kWindowKeys[i], kRegistryWindowNames[i]);
    for (const IntKey& k : kIntKeys) readInt(k, k.name);
    for (const StringKey& k : kStringKeys) {
        std::string v;
        // A missing CurrPath falls back to the start folder here, whereas LoadSettings falls back
        // to the home folder.
        std::string def = k.field == &Settings::currPath ? a.currentFolder : windowsDefault(k);
        s.*k.field = readRegistry(k.name, &v) ? v : def;
    }
    readInt(kLastKey, kLastKey.name);
    return 1;
}

int SaveSettingsToRegistry(HWND main) {
    writeAll(main, [&](const char* name, const std::string& value) {
        std::string key = name;
        // writeAll passes the INI names, so the four window keys are renamed to the spelling the
        // loader looks up. A replaced name begins with a small letter and matches no later row.
        for (int i = 0; i < 4; ++i)
            if (key == kWindowKeys[i].name) key = kRegistryWindowNames[i];
        HKEY h = nullptr;
        if (RegCreateKeyEx(HKEY_CLASSES_ROOT, registryKey(key.c_str()).c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &h,
                           nullptr) != ERROR_SUCCESS)
            return;
        // The added 1 stores the closing null as part of the REG_SZ data.
        RegSetValueEx(h, "", 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                      static_cast<DWORD>(value.size() + 1));
        RegCloseKey(h);
    });
    return 1;
}

}  // namespace tessary
