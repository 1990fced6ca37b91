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

// The command line's questions about the program itself, answered before
// start_program and before any window or file: with "--help" or "--version"
// as the first argument, writes `usage` or `version` to standard output and
// returns true with the status the program ends with (0; 1 when the text
// could not be written). False for any other command line.
bool answer_command_line(int argc, char** argv, const char* usage, const char* version, int* status);

}  // namespace win32
