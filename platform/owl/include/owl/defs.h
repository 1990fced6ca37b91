// Basic names of the class layer: integer aliases, resource ids, modules and
// the standard command ids.
#pragma once

#include <cstdint>
#include <string>

#include <windows.h>

using uint = unsigned int;
using uint8 = std::uint8_t;
using uint16 = std::uint16_t;
using uint32 = std::uint32_t;
using int16 = std::int16_t;
using int32 = std::int32_t;

#define TYPESAFE_DOWNCAST(object, toClass) dynamic_cast<toClass*>(object)

// A resource id: a number or a name, as MAKEINTRESOURCE carries it.
class TResId {
public:
    TResId() : Id(nullptr) {}
    TResId(int num) : Id(MAKEINTRESOURCE(num)) {}
    TResId(const char* name) : Id(name) {}
    operator LPCSTR() const { return Id; }
    bool IsString() const { return Id && !IS_INTRESOURCE(Id); }
    int GetInt() const { return static_cast<int>(reinterpret_cast<std::uintptr_t>(Id)); }
    bool IsNull() const { return Id == nullptr; }

private:
    LPCSTR Id;
};

// A module: the program or a library, with the resources registered under it.
class TModule {
public:
    TModule(const char* name, HINSTANCE instance);
    explicit TModule(const char* name = nullptr);
    virtual ~TModule();
    TModule(const TModule&) = delete;
    TModule& operator=(const TModule&) = delete;

    HINSTANCE GetInstance() const { return Instance; }
    HINSTANCE GetHandle() const { return Instance; }
    operator HINSTANCE() const { return Instance; }
    const char* GetName() const { return Name.c_str(); }

    int LoadString(uint id, char* buf, int size) const;
    std::string LoadString(uint id) const;
    HBITMAP LoadBitmap(TResId id) const;
    HICON LoadIcon(TResId id) const;
    HCURSOR LoadCursor(TResId id) const;
    HMENU LoadMenu(TResId id) const;
    HACCEL LoadAccelerators(TResId id) const;
    HRSRC FindResource(TResId id, LPCSTR type) const;

private:
    std::string Name;
    HINSTANCE Instance;
};

// The program's own module (resources registered under GetModuleHandle(NULL)).
extern TModule* Module;
TModule& GetProgramModule();

class TSystem {
public:
    static bool SupportsThreads() { return true; }
};

// ---- standard command ids ------------------------------------------------------------
constexpr uint CM_EXIT = 24310;
constexpr uint CM_EDITUNDO = 24321, CM_EDITCUT = 24322, CM_EDITCOPY = 24323, CM_EDITPASTE = 24324,
               CM_EDITDELETE = 24325, CM_EDITCLEAR = 24326, CM_EDITADD = 24327, CM_EDITEDIT = 24328;
constexpr uint CM_FILENEW = 24331, CM_FILEOPEN = 24332, CM_FILESAVE = 24333, CM_FILESAVEAS = 24334,
               CM_FILEREVERT = 24335, CM_FILECLOSE = 24339, CM_FILEPRINT = 24337, CM_FILEPRINTERSETUP = 24338,
               CM_FILEPRINTPREVIEW = 24340;
constexpr uint CM_EDITFIND = 24351, CM_EDITREPLACE = 24352, CM_EDITFINDNEXT = 24353;
constexpr uint CM_CASCADECHILDREN = 24361, CM_TILECHILDREN = 24362, CM_TILECHILDRENHORIZ = 24363,
               CM_ARRANGEICONS = 24364, CM_CLOSECHILDREN = 24365, CM_CREATECHILD = 24366;
constexpr uint CM_PREVPAGE = 24500, CM_NEXTPAGE = 24501, CM_ONEPAGE = 24502, CM_TWOPAGE = 24503,
               CM_PAGETEXT = 24504, CM_PREVIEWDONE = 24505;
// The first id of the recent-files entries in the File menu.
constexpr uint CM_MRU_FIRST = 24390;
