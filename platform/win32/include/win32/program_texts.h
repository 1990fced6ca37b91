// The program's language and its command line's questions about itself.
#pragma once

#include <string>

namespace win32 {
// The language of the program's own texts, as start_program was given it
// ("de"; empty: English); the override replaces it.
std::string program_language();
void set_program_language(const std::string& language);
// Whether the program speaks German: its language is "de".
bool german_program();
// A text the layer shows itself (a dialog's caption, question or label), in
// the program's language: `german` in a German program, `english` otherwise.
const char* own_text(const char* english, const char* german);

// The command line's options, read before start_program and before any
// window or file. Every argument before the first "--" that begins with "-"
// (and is not "-" alone) is an option, read in order; after "--" every
// argument is a path. "--help" and "--version" write `usage` or `version`
// to standard output; any other option (kDesktopStart is known as the first
// argument) writes one line naming it and then `usage` to standard error.
// Then the result is true with the status the program ends with: 0 for the
// texts asked for (1 when they could not be written), 2 for an unknown
// option. False when the program goes on.
bool answer_command_line(int argc, char** argv, const char* usage, const char* version, int* status);

// A path named on the command line: true when `must_exist` (the path
// itself when empty; a pattern's folder, say) is there; otherwise one line
// on standard error naming `named` and the reason ("limnery: /x/a.bmp: No
// such file or directory") and false. An empty name names nothing: true.
bool check_named_path(const std::string& named, const std::string& must_exist = {});

}  // namespace win32
