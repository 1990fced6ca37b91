// Menu wrappers and menu descriptors.
#include "owl/menu.h"

TMenu::TMenu(TModule* module, TResId resId)
    : Handle(::LoadMenu(module ? module->GetInstance() : nullptr, resId)), ShouldDelete(true) {}

TMenu::~TMenu() {
    if (ShouldDelete && Handle && ::IsMenu(Handle)) ::DestroyMenu(Handle);
}

TMenuDescr::TMenuDescr(TResId id, TModule* module) : TMenu(module, id), Id(id), ModulePtr(module) {
    if (!Handle) return;
    int group = 0;
    for (int i = 0; i < ::GetMenuItemCount(Handle);) {
        // A popup's state carries its item count in the high byte, so only
        // a plain item can be a separator.
        const bool separator = !::GetSubMenu(Handle, i) &&
                               (::GetMenuState(Handle, static_cast<UINT>(i), MF_BYPOSITION) & MF_SEPARATOR);
        if (separator) {
            ::DeleteMenu(Handle, static_cast<UINT>(i), MF_BYPOSITION);
            if (group < NumGroups - 1) ++group;
            continue;
        }
        ++GroupCount[group];
        ++i;
    }
}

TMenuDescr::TMenuDescr(TResId id, int fg, int eg, int cg, int og, int wg, int hg, TModule* module)
    : TMenu(module, id), Id(id), ModulePtr(module) {
    int g[NumGroups] = {fg, eg, cg, og, wg, hg};
    for (int i = 0; i < NumGroups; ++i) GroupCount[i] = g[i];
}

HMENU TMenuDescr::MakeMenu() const {
    TMenuDescr copy(Id, ModulePtr);
    return copy.Release();
}
