// TRecentFiles: the most recently used files, kept in an INI profile
// (section "Recent Files", keys "File0" ...) and shown in the File menu as
// "&1 path" ... before the exit item, with a separator. A chosen entry is
// handed to the selection callback.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "owl/eventhan.h"

class TRecentFiles : virtual public TEventHandler {
public:
    TRecentFiles(const char* iniName, int numSavedFiles = 4, int nameLen = 30, bool useRegistry = false);
    ~TRecentFiles() override;
    // Puts the path first; an equal path (exact bytes) moves up.
    void SaveMenuChoice(const char* text);
    void RemoveMenuChoice(const char* text);
    bool ExistMenuChoice(const char* text) const;
    // The path of an entry's command id; false when there is none.
    bool GetMenuText(int id, char* text, int maxTextLen) const;
    std::vector<std::string> GetFiles() const;
    // Called with the path when the user picks an entry.
    void SetSelectCallback(std::function<void(const char*)> callback) { OnSelect = std::move(callback); }
    // Rewrites the entries of the menu that holds the exit item.
    void RefreshMenu(HMENU menu);

protected:
    void CeExit(TCommandEnabler& ce);
    void CeMruItem(TCommandEnabler& ce);
    void CmFile(uint id);

private:
    void Load();
    void Store() const;
    std::string IniName;
    int MaxFiles;
    std::vector<std::string> Files;
    std::function<void(const char*)> OnSelect;

    DECLARE_RESPONSE_TABLE(TRecentFiles);
};
