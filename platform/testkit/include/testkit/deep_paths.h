// Folders and files at paths longer than the system takes in one call
// (PATH_MAX): made, read and removed part by part from descriptors, without
// the layer, so that tests can set up and look at what the layer does there.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace testkit {

// Makes `depth` folders named `part`, each in the one before, in the folder
// `base` (existing ones are kept); the path of the last one, ending with '/'.
// Throws when one cannot be made.
std::string make_deep_folders(const std::string& base, int depth, std::string_view part = "a");

// The folder `path` (of any length) opened for reading, its parts looked up
// one by one as one lookup would (links followed); -1 when it cannot be.
int open_deep_folder(const std::string& path);

// The file `path` (of any length) written with `bytes` (made or emptied) /
// read whole (empty when missing) / whether it exists (a link not followed) /
// removed.
void write_deep_file(const std::string& path, std::string_view bytes);
std::string read_deep_file(const std::string& path);
bool deep_file_exists(const std::string& path);
void remove_deep_file(const std::string& path);

// Links `path` (of any length) to the existing file `existing` (the same).
void link_deep_file(const std::string& existing, const std::string& path);

// The names in the folder `path` (of any length), sorted; empty when missing.
std::vector<std::string> names_in_deep_folder(const std::string& path);

// Removes the folder `path` and everything in it, however deep, without
// following links; quietly leaves what cannot be removed.
void remove_tree(const std::string& path);

}  // namespace testkit
