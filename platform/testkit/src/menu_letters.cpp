/*
 * Finds menu entries that share an access letter within one menu, walking through submenus and
 * returning one line of text for each doubled letter.
 */
#include "testkit/menu_letters.h"

#include <cctype>
#include <map>

namespace testkit {

namespace {

// The letter after a single '&' (a whole UTF-8 character, ASCII in lower case), or "".
std::string letter_of(const std::string& text) {
    // "&&" stands for a plain ampersand and is skipped as a pair, so "A && &B" gives "b". A
    // trailing "&" has nothing after it and gives no letter.
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != '&') continue;
        if (text[i + 1] == '&') {
            ++i;
            continue;
        }
        // Counts the bytes of the character: UTF-8 continuation bytes have the form 10xxxxxx, so
        // "ö" gives 2.
        std::size_t n = 1;
        while (i + 1 + n < text.size() && (static_cast<unsigned char>(text[i + 1 + n]) & 0xC0) == 0x80) ++n;
        std::string c = text.substr(i + 1, n);
        if (n == 1) c[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(c[0])));
        return c;
    }
    return "";
}

}  // namespace

std::vector<std::string> doubled_letters(const std::vector<std::string>& texts, const std::string& where) {
    std::map<std::string, std::vector<std::string>> by_letter;
    // The map sorts by letter, so this keeps the order of first appearance for the result.
    std::vector<std::string> order;
    for (const std::string& t : texts) {
        const std::string c = letter_of(t);
        if (c.empty()) continue;
        if (by_letter[c].empty()) order.push_back(c);
        by_letter[c].push_back(t);
    }
    std::vector<std::string> out;
    for (const std::string& c : order) {
        const auto& entries = by_letter[c];
        if (entries.size() < 2) continue;
        // The texts "&Open", "&Copy" and "&Options" at "File" give "File: o in &Open and
        // &Options".
        std::string line = where + ": " + c + " in " + entries[0];
        for (std::size_t i = 1; i < entries.size(); ++i) line += " and " + entries[i];
        out.push_back(line);
    }
    return out;
}

// Each submenu is checked by itself, so a letter may recur on different levels. Findings of this
// menu come before those of its submenus.
std::vector<std::string> doubled_menu_letters(HMENU menu, const std::string& where) {
    std::vector<std::string> texts, out;
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
        // Zeroed, so an entry without text, such as a separator, counts as "" and has no letter.
        char text[512] = {};
        GetMenuString(menu, static_cast<UINT>(i), text, sizeof text, MF_BYPOSITION);
        texts.push_back(text);
        if (HMENU sub = GetSubMenu(menu, i)) {
            const auto inner = doubled_menu_letters(sub, where + " › " + text);
            out.insert(out.end(), inner.begin(), inner.end());
        }
    }
    auto here = doubled_letters(texts, where);
    here.insert(here.end(), out.begin(), out.end());
    return here;
}

}  // namespace testkit
