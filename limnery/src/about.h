// The About box and the version text it shows.
#pragma once

#include <string>

#include "owl/dialog.h"
#include "owl/gdiobjec.h"
#include "owl/static.h"

class TModule;

// The program's version, as its version data and About box give it.
constexpr const char* kLimneryVersion = "0.41";

// The version data of a program file: the strings of its first translation.
class TProjectRCVersion {
public:
    explicit TProjectRCVersion(TModule* module);
    // The version data of the named file.
    explicit TProjectRCVersion(const char* file);
    virtual ~TProjectRCVersion();
    TProjectRCVersion(const TProjectRCVersion&) = delete;
    TProjectRCVersion& operator=(const TProjectRCVersion&) = delete;

    // Each points `result` at the string inside the version data (valid while
    // this object lives); false when there is no data or no such string.
    bool GetProductName(const char*& result);
    bool GetProductVersion(const char*& result);
    bool GetCopyright(const char*& result);
    bool GetSpecialBuild(const char*& result);

    // The query of `key`: "\StringFileInfo\<translation>\<key>".
    std::string Query(const char* key) const;

    DWORD* Translation = nullptr;
    unsigned char* VersionData = nullptr;

private:
    void Read(const char* file);
    bool Lookup(const char* key, const char*& result);
};

// Swaps the two 16-bit halves: 0x04E40409 becomes 0x040904E4.
DWORD SwapTranslation(DWORD value);

class TLimneryAboutDlg : public TDialog {
public:
    TLimneryAboutDlg(TWindow* parent, TResId resId = 22000, TModule* module = nullptr);
    ~TLimneryAboutDlg() override;

    TBitmap* PictureBitmap = nullptr;
    TStatic* Picture = nullptr;

protected:
    void SetupWindow() override;
};

namespace limnery {
// The About box's dialog 22000, bitmap 2 and the program's version table.
void RegisterAboutResources();
}  // namespace limnery
