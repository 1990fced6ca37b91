// Limnery: the painting program.
#include <string>

#include "about.h"
#include "app.h"
#include "filesearch.h"
#include "win32/files.h"
#include "win32/program_texts.h"
#include "win32/services.h"

namespace {

// What --help prints; the manual page limnery.1 says the same.
const char kUsage[] =
    "Usage: limnery [--] [PATH]...\n"
    "Limnery, a painting and picture-editing program: many pictures in windows\n"
    "of their own inside one main window, edited with tool windows for functions,\n"
    "filters, painting, text and job scripts.\n"
    "\n"
    "Arguments:\n"
    "  PATH       a picture (BMP, DIB, BMP packed with bzip2, JPEG, JIF, RLE, TGA\n"
    "             or PCX) opened in a view-only window, a text or job file (.txt,\n"
    "             .job) opened in the editor, a catalogue (.cts), a folder whose\n"
    "             entries are all opened, or a pattern such as *.bmp; several are\n"
    "             opened last to first\n"
    "  --help     print this text and end\n"
    "  --version  print the program's name and version and end\n"
    "  --         ends the options: what follows is taken as a PATH, also\n"
    "             when it begins with -\n"
    "\n"
    "Files:\n"
    "  ~/.local/share/limnery/\n"
    "             the program's own folder when it is installed, made at its\n"
    "             first start ($XDG_DATA_HOME/limnery/ when that is set): the\n"
    "             print settings Limnery.opt, the job files in Jobs/ and the help\n"
    "  Limnery.ini\n"
    "             the recent-files list, in the folder current at start (the\n"
    "             program's own folder when started from the desktop's menu)\n";

}  // namespace

int main(int argc, char** argv) {
    const std::string version = std::string("Limnery ") + kLimneryVersion + "\n";
    // Runs before the program is started, so a command line that is answered here, such as --help,
    // ends with the given status and opens no window.
    if (int status = 0; win32::answer_command_line(argc, argv, kUsage, version.c_str(), &status)) return status;
    win32::start_program("limnery", argc, argv, "de");
    for (int i = 1; i < argc; ++i) {
        const std::string path = win32::native_path(argv[i]);
        const std::string folder = limnery::PatternFolder(path);
        // The argument goes along as it was typed, next to the converted path. The loop passes
        // over argv[0], the program's own name, and has no result to test, so the start goes on
        // after it in either case.
        win32::check_named_path(argv[i], folder.empty() ? path : folder);
    }
    // The full argument list goes on unchanged; the files are opened from it later, while the MDI
    // client sets itself up.
    return LimneryMain(argc, argv);
}
