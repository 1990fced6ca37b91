// What a path names for the open dispatcher: nothing, a file, a folder with
// its entries, or a name pattern with its matches. Hidden entries (names
// beginning with '.') and system entries (neither a regular file nor a
// folder, links to folders included) are never found.
#pragma once

#include <string>
#include <vector>

namespace limnery {

struct FoundPath {
    enum TKind { Missing, File, Folder, Pattern } Kind = Missing;
    // Folder: path + "/" + entry; pattern: the pattern's folder + match.
    // Case-insensitive name order, without "." and "..".
    std::vector<std::string> Matches;
};

// A "*" right before the last "." of the name makes a pattern, matched with
// Windows wildcard rules ignoring case; other names are taken literally.
FoundPath LookUpPath(const std::string& path);

// The folder a pattern's matches are looked for in ("./" for a bare
// pattern); empty when `path` is no pattern.
std::string PatternFolder(const std::string& path);

// The text after the last "." with its first three characters in lower
// case; empty when there is no "." or nothing follows it.
std::string ExtensionOf(const std::string& path);

}  // namespace limnery
