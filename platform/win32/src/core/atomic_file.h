// Whole-file reads for the profile and registry code (replace_file is in
// files.h), and the temporary files of saves.
#pragma once

#include <sys/stat.h>

#include <string>
#include <string_view>

#include "win32/files.h"

namespace win32::detail {

// The whole file, or false when it cannot be read.
bool read_file(const std::string& path, std::string& out);

// A temporary file for a save in the folder `dir_fd`, open for reading and
// writing, locked as a live save's until it is closed; unnamed (`name`
// empty) where the file system allows, else named "." + base + "." + six
// letters + ".~tmp" + suffix; -1 on failure.
int open_temp(int dir_fd, std::string_view base, std::string_view suffix, std::string& name);
// Gives the unnamed file open at `fd` such a name in `dir_fd`.
bool link_temp(int dir_fd, int fd, std::string_view base, std::string_view suffix, std::string& name);
// Whether `name` has the form of such a name.
bool is_temp_name(std::string_view name);
// Removes what saves left in the folder `dir_fd` when they were killed: the
// user's own regular files of one link with temporary names that no live
// save holds. Nothing is followed, nothing of another user's touched. Once
// for each folder in a process (its own saves leave nothing behind while it
// runs), unless the sweep had to give way to another process.
void sweep_leftovers(int dir_fd);

bool same_file(const struct stat& a, const struct stat& b);
// Removes `name` in `dir_fd` while it is the file open at `fd`.
void unlink_if_same(int dir_fd, const std::string& name, int fd);

}  // namespace win32::detail
