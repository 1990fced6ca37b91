// tskrd32: the thumbnail browser. The arguments joined with blanks are the
// command line; of the files the desktop hands over, the first.
#include <algorithm>
#include <string>

#include "tessary.h"
#include "win32/program_texts.h"
#include "win32/services.h"

namespace {

// What --help prints; the manual page tskrd32.1 says the same.
const char kUsage[] =
    "Usage: tskrd32 [--] [FOLDER | PATTERN]\n"
    "tskrd32 (Tessary32), a thumbnail browser: the pictures of a folder as a\n"
    "scrolling grid of thumbnails, full-size views, slide shows and exports.\n"
    "\n"
    "Arguments:\n"
    "  FOLDER     the folder whose pictures the browser shows at start, when the\n"
    "             Choose Path dialog is not set to open at start\n"
    "  PATTERN    a name pattern such as /home/me/Bilder/*.jpg, in place of a folder\n"
    "  --help     print this text and end\n"
    "  --version  print the program's name and version and end\n"
    "  --         ends the options: what follows is taken as FOLDER or PATTERN,\n"
    "             also when it begins with -\n"
    "\n"
    "Files:\n"
    "  TESKARD.INI\n"
    "             the settings, in the folder current at start\n"
    "  TEMP/      the thumbnail cache, in the folder current at start\n"
    "  ~/.local/share/tskrd32/\n"
    "             the program's own folder when it is installed, made at its\n"
    "             first start ($XDG_DATA_HOME/tskrd32/ when that is set); the\n"
    "             folder current at start when started from the desktop's menu\n";

}  // namespace

// Options that answer_command_line handles itself end the program with its status before
// start_program is reached. Otherwise the arguments are rebuilt into one line, checked, and passed
// to WinMain, whose result becomes the exit code.
int main(int argc, char** argv) {
    const std::string version = std::string(tessary::kTitle) + "\n";
    if (int status = 0; win32::answer_command_line(argc, argv, kUsage, version.c_str(), &status)) return status;
    win32::start_program("tskrd32", argc, argv);
    win32::ensure_application();
    std::string line;
    // When started from the desktop, the loop ends after argv[1]: with argc 4 last is 2, and with
    // argc 1 the line stays empty.
    const int last = win32::started_from_desktop() ? std::min(argc, 2) : argc;
    for (int i = 1; i < last; ++i) {
        // The blank goes only between arguments, so an unquoted /home/me/My Pictures, which
        // arrives as two arguments, becomes one path again.
        if (i > 1) line += ' ';
        line += argv[i];
    }
    win32::check_named_path(line, tessary::StartArgumentPath(line));
    // WinMain gets a writable pointer into line, which stays valid because line lives until main
    // returns.
    return WinMain(GetModuleHandle(nullptr), nullptr, line.data(), SW_SHOWNORMAL);
}
