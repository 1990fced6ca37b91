// The recent-files list and its File-menu entries.
#include "owl/recentfi.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "win32/profile.h"
#include "window/internal.h"

namespace {
// Keeps up to nine recently used paths in an ini file and shows them in a menu just above CM_EXIT.
// Files is a working copy of the ini section: SaveMenuChoice and RemoveMenuChoice reload it,
// change it and write the keys back, so the ini file holds the lasting state. When the CM_EXIT
// menu item is enabled, CeExit has RefreshMenu rebuild the entries from a fresh load. An entry's
// command id is CM_MRU_FIRST plus its index in Files, which is how CmFile finds the path to hand
// to OnSelect.
const char kSection[] = "Recent Files";
// Matches the rows CM_MRU_FIRST + 0 to + 8 of the response table: a larger value needs more rows
// there, or the extra entries would have no handler. It also keeps the "&1" to "&9" mnemonics to
// one digit.
constexpr int kMaxEntries = 9;
// Far more than the longest path the file system takes (PATH_MAX).
constexpr std::size_t kMaxEntryBytes = std::size_t{1} << 16;
}  // namespace

// The count is held to 1..kMaxEntries, so 0 gives one entry and 20 gives nine. The last two
// parameters are ignored.
TRecentFiles::TRecentFiles(const char* iniName, int numSavedFiles, int, bool)
    : IniName(iniName ? iniName : ""), MaxFiles(std::clamp(numSavedFiles, 1, kMaxEntries)) {
    Load();
}

TRecentFiles::~TRecentFiles() = default;

// Empty values are skipped and the gap closes: with File0 and File2 set and File1 empty, the paths
// get indexes 0 and 1.
void TRecentFiles::Load() {
    Files.clear();
    // Room for a path of any length the file system allows.
    std::vector<char> value(kMaxEntryBytes);
    for (int i = 0; i < MaxFiles; ++i) {
        char key[16];
        std::snprintf(key, sizeof key, "File%d", i);
        ::GetPrivateProfileString(kSection, key, "", value.data(), static_cast<DWORD>(value.size()), IniName.c_str());
        if (value[0]) Files.push_back(value.data());
    }
}

// Writes all MaxFiles keys, blank ones past the end of Files, so that a shortened list leaves no
// stale path: with two files and MaxFiles 4, File2 and File3 are blanked.
void TRecentFiles::Store() const {
    for (int i = 0; i < MaxFiles; ++i) {
        char key[16];
        std::snprintf(key, sizeof key, "File%d", i);
        const char* v = i < static_cast<int>(Files.size()) ? Files[static_cast<std::size_t>(i)].c_str() : "";
        ::WritePrivateProfileString(kSection, key, v, IniName.c_str());
    }
}

void TRecentFiles::SaveMenuChoice(const char* text) {
    if (!text || !*text) return;
    // Reloading first keeps what another user of the same ini file stored since the last load;
    // Store would overwrite it.
    Load();
    // Dropping an equal path first makes a repeated choice move to the front instead of appearing
    // twice. The comparison is exact, case included.
    Files.erase(std::remove(Files.begin(), Files.end(), std::string(text)), Files.end());
    Files.insert(Files.begin(), text);
    if (static_cast<int>(Files.size()) > MaxFiles) Files.resize(static_cast<std::size_t>(MaxFiles));
    Store();
}

void TRecentFiles::RemoveMenuChoice(const char* text) {
    if (!text) return;
    Load();
    Files.erase(std::remove(Files.begin(), Files.end(), std::string(text)), Files.end());
    Store();
}

bool TRecentFiles::ExistMenuChoice(const char* text) const {
    return text && std::find(Files.begin(), Files.end(), std::string(text)) != Files.end();
}

std::vector<std::string> TRecentFiles::GetFiles() const { return Files; }

bool TRecentFiles::GetMenuText(int id, char* text, int maxTextLen) const {
    int i = id - static_cast<int>(CM_MRU_FIRST);
    if (!text || maxTextLen <= 0 || i < 0 || i >= static_cast<int>(Files.size())) return false;
    const std::string& f = Files[static_cast<std::size_t>(i)];
    // One byte is kept for the terminator, and a cut text still returns true: "notes.txt" with
    // maxTextLen 5 gives "note".
    std::size_t n = std::min(f.size(), static_cast<std::size_t>(maxTextLen - 1));
    std::memcpy(text, f.data(), n);
    text[n] = 0;
    return true;
}

void TRecentFiles::RefreshMenu(HMENU menu) {
    if (!menu) return;
    // Old entries and the separator that follows them go first.
    for (int i = 0; i < kMaxEntries; ++i) {
        UINT id = CM_MRU_FIRST + static_cast<UINT>(i);
        int n = ::GetMenuItemCount(menu);
        for (int p = 0; p < n; ++p)
            if (::GetMenuItemID(menu, p) == id) {
                ::DeleteMenu(menu, static_cast<UINT>(p), MF_BYPOSITION);
                // Position p now holds whatever followed the deleted entry. A separator goes only
                // when CM_EXIT comes right after it, so other separators stay and repeated
                // refreshes do not pile them up.
                if (p < ::GetMenuItemCount(menu) &&
                    (::GetMenuState(menu, static_cast<UINT>(p), MF_BYPOSITION) & MF_SEPARATOR) &&
                    p + 1 < ::GetMenuItemCount(menu) && ::GetMenuItemID(menu, p + 1) == CM_EXIT)
                    ::DeleteMenu(menu, static_cast<UINT>(p), MF_BYPOSITION);
                break;
            }
    }
    Load();
    if (Files.empty()) return;
    int exitPos = -1;
    for (int p = 0; p < ::GetMenuItemCount(menu); ++p)
        if (::GetMenuItemID(menu, p) == CM_EXIT) exitPos = p;
    // Without CM_EXIT there is no place to insert; the old entries are already gone by then.
    if (exitPos < 0) return;
    UINT pos = static_cast<UINT>(exitPos);
    for (std::size_t i = 0; i < Files.size(); ++i) {
        std::string item = "&" + std::to_string(i + 1) + " " + Files[i];
        ::InsertMenu(menu, pos++, MF_BYPOSITION | MF_STRING, CM_MRU_FIRST + i, item.c_str());
    }
    ::InsertMenu(menu, pos, MF_BYPOSITION | MF_SEPARATOR, 0, nullptr);
}

void TRecentFiles::CeExit(TCommandEnabler& ce) {
    if (auto* m = dynamic_cast<TMenuItemEnabler*>(&ce)) RefreshMenu(m->GetMenu());
}

void TRecentFiles::CeMruItem(TCommandEnabler& ce) {
    int i = static_cast<int>(ce.GetId() - CM_MRU_FIRST);
    ce.Enable(i >= 0 && i < static_cast<int>(Files.size()));
}

void TRecentFiles::CmFile(uint id) {
    const int i = static_cast<int>(id - CM_MRU_FIRST);
    if (i < 0 || i >= static_cast<int>(Files.size())) return;
    // A copy, because OnSelect may well call SaveMenuChoice, which rebuilds Files and would leave
    // a reference dangling.
    const std::string path = Files[static_cast<std::size_t>(i)];
    if (OnSelect) OnSelect(path.c_str());
}

DEFINE_RESPONSE_TABLE(TRecentFiles)
    EV_COMMAND_ENABLE(CM_EXIT, CeExit),
    EV_COMMAND_AND_ID(CM_MRU_FIRST + 0, CmFile), EV_COMMAND_AND_ID(CM_MRU_FIRST + 1, CmFile),
    EV_COMMAND_AND_ID(CM_MRU_FIRST + 2, CmFile), EV_COMMAND_AND_ID(CM_MRU_FIRST + 3, CmFile),
    EV_COMMAND_AND_ID(CM_MRU_FIRST + 4, CmFile), EV_COMMAND_AND_ID(CM_MRU_FIRST + 5, CmFile),
    EV_COMMAND_AND_ID(CM_MRU_FIRST + 6, CmFile), EV_COMMAND_AND_ID(CM_MRU_FIRST + 7, CmFile),
    EV_COMMAND_AND_ID(CM_MRU_FIRST + 8, CmFile),
    EV_COMMAND_ENABLE(CM_MRU_FIRST + 0, CeMruItem), EV_COMMAND_ENABLE(CM_MRU_FIRST + 1, CeMruItem),
    EV_COMMAND_ENABLE(CM_MRU_FIRST + 2, CeMruItem), EV_COMMAND_ENABLE(CM_MRU_FIRST + 3, CeMruItem),
    EV_COMMAND_ENABLE(CM_MRU_FIRST + 4, CeMruItem), EV_COMMAND_ENABLE(CM_MRU_FIRST + 5, CeMruItem),
    EV_COMMAND_ENABLE(CM_MRU_FIRST + 6, CeMruItem), EV_COMMAND_ENABLE(CM_MRU_FIRST + 7, CeMruItem),
    EV_COMMAND_ENABLE(CM_MRU_FIRST + 8, CeMruItem),
END_RESPONSE_TABLE;
