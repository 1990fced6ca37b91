// TMenu and TPopupMenu: embeddable wrappers over menu handles; TMenuDescr: a
// menu resource whose menu-bar separators mark the groups.
#pragma once

#include <memory>
#include <string>

#include "owl/defs.h"

class TMenu {
public:
    TMenu() = default;
    // Wraps a menu (owned when told so).
    explicit TMenu(HMENU handle, bool autoDelete = false) : Handle(handle), ShouldDelete(autoDelete) {}
    TMenu(TModule* module, TResId resId);
    virtual ~TMenu();
    TMenu(const TMenu&) = delete;
    TMenu& operator=(const TMenu&) = delete;

    HMENU GetHandle() const { return Handle; }
    operator HMENU() const { return Handle; }
    bool IsOK() const { return Handle != nullptr; }
    // Gives the handle away (the menu no longer deletes it).
    HMENU Release() {
        ShouldDelete = false;
        return Handle;
    }

    bool AppendMenu(uint flags, UINT_PTR idNewItem = 0, const char* newItem = nullptr) {
        return ::AppendMenu(Handle, flags, idNewItem, newItem) != FALSE;
    }
    bool AppendMenu(uint flags, UINT_PTR idNewItem, HBITMAP bitmap) {
        return ::AppendMenu(Handle, flags | MF_BITMAP, idNewItem, reinterpret_cast<LPCSTR>(bitmap)) != FALSE;
    }
    bool InsertMenu(uint item, uint flags, UINT_PTR idNewItem = 0, const char* newItem = nullptr) {
        return ::InsertMenu(Handle, item, flags, idNewItem, newItem) != FALSE;
    }
    bool ModifyMenu(uint item, uint flags, UINT_PTR idNewItem = 0, const char* newItem = nullptr) {
        return ::ModifyMenu(Handle, item, flags, idNewItem, newItem) != FALSE;
    }
    bool DeleteMenu(uint item, uint flags) { return ::DeleteMenu(Handle, item, flags) != FALSE; }
    bool RemoveMenu(uint item, uint flags) { return ::RemoveMenu(Handle, item, flags) != FALSE; }
    bool EnableMenuItem(uint item, uint enable) { return ::EnableMenuItem(Handle, item, enable) != -1; }
    uint CheckMenuItem(uint item, uint check) { return ::CheckMenuItem(Handle, item, check); }
    uint GetMenuState(uint item, uint flags) const { return ::GetMenuState(Handle, item, flags); }
    int GetMenuItemCount() const { return ::GetMenuItemCount(Handle); }
    uint GetMenuItemID(int pos) const { return ::GetMenuItemID(Handle, pos); }
    HMENU GetSubMenu(int pos) const { return ::GetSubMenu(Handle, pos); }
    int GetMenuString(uint item, char* str, int count, uint flags) const {
        return ::GetMenuString(Handle, item, str, count, flags);
    }
    // Whether an item with this id exists at any depth.
    bool HasItem(uint id) const { return ::GetMenuState(Handle, id, MF_BYCOMMAND) != static_cast<uint>(-1); }

protected:
    HMENU Handle = nullptr;
    bool ShouldDelete = false;
};

class TPopupMenu : public TMenu {
public:
    TPopupMenu() : TMenu(::CreatePopupMenu(), true) {}
    explicit TPopupMenu(HMENU handle, bool autoDelete = false) : TMenu(handle, autoDelete) {}
    // Modal; the chosen id is posted to the owner after the menu closed.
    bool TrackPopupMenu(uint flags, int x, int y, int reserved, HWND wnd, const RECT* rect = nullptr) {
        return ::TrackPopupMenu(Handle, flags, x, y, reserved, wnd, rect) != FALSE;
    }
    bool TrackPopupMenu(uint flags, const POINT& p, int reserved, HWND wnd, const RECT* rect = nullptr) {
        return TrackPopupMenu(flags, p.x, p.y, reserved, wnd, rect);
    }
};

class TMenuDescr : public TMenu {
public:
    enum TGroup { FileGroup, EditGroup, ContainerGroup, ObjectGroup, WindowGroup, HelpGroup, NumGroups };
    // Loads the menu; its menu-bar separators end the groups and are removed.
    TMenuDescr(TResId id, TModule* module = nullptr);
    // Groups given as counts of popups.
    TMenuDescr(TResId id, int fg, int eg, int cg, int og, int wg, int hg, TModule* module = nullptr);
    TResId GetId() const { return Id; }
    int GetGroupCount(int group) const { return group >= 0 && group < NumGroups ? GroupCount[group] : 0; }
    TModule* GetModule() const { return ModulePtr; }
    // A fresh copy of the menu for a frame to own.
    HMENU MakeMenu() const;

private:
    TResId Id;
    TModule* ModulePtr;
    int GroupCount[NumGroups] = {0, 0, 0, 0, 0, 0};
};
