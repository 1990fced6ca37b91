// Menu descriptors: the menu-bar separators give the groups.
#include <gtest/gtest.h>

#include <string>

#include "owl/menu.h"
#include "win32/window_resources.h"

TEST(MenuDescr, GroupsFromBarSeparatorsWhateverThePopupsHold) {
    using win32::MenuTemplateItem;
    // A popup of 11 items: its state's high byte (the count) has the
    // separator bit set, which must not make it a separator.
    std::vector<MenuTemplateItem> eleven;
    for (int i = 0; i < 11; ++i) eleven.push_back({"Punkt " + std::to_string(i), static_cast<UINT>(100 + i), 0, {}});
    win32::MenuTemplate bar = {
        {"&Datei", 0, 0, {{"&neu", 1, 0, {}}}},
        {"", 0, MF_SEPARATOR, {}},
        {"&bearbeiten", 0, MF_GRAYED, eleven},
        {"", 0, MF_SEPARATOR, {}},
        {"", 0, MF_SEPARATOR, {}},
        {"", 0, MF_SEPARATOR, {}},
        {"&Fenster", 0, 0, eleven},
        {"", 0, MF_SEPARATOR, {}},
        {"&Hilfe", 0, 0, {{"&Inhalt", 2, 0, {}}}},
    };
    HMODULE m = GetModuleHandle(nullptr);
    win32::register_menu(m, 4711, bar);
    TMenuDescr descr(4711, nullptr);
    const int groups[TMenuDescr::NumGroups] = {1, 1, 0, 0, 1, 1};
    for (int g = 0; g < TMenuDescr::NumGroups; ++g) EXPECT_EQ(descr.GetGroupCount(g), groups[g]) << g;
    EXPECT_EQ(descr.GetMenuItemCount(), 4);
}
