// Menu letters (mnemonics) that one popup gives twice, so that its key runs
// neither entry.
#pragma once

#include <string>
#include <vector>

#include <windows.h>

namespace testkit {

// The doubled letters of a popup's texts, one line each, as
// "WHERE: a in Zusatz&ansicht and Symbole &anordnen"; none when each letter
// is its entry's alone. Separators ("-" or empty) and entries without a
// letter are passed over; case does not count.
std::vector<std::string> doubled_letters(const std::vector<std::string>& texts, const std::string& where);
// The same for a menu and each of its popups, each popup on its own.
std::vector<std::string> doubled_menu_letters(HMENU menu, const std::string& where);

}  // namespace testkit
