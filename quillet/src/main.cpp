// Quillet: fits pictures to a maximum width or height.
#include <string>
#include <vector>

#include "app.h"
#include "logic.h"
#include "vcl/forms.h"
#include "win32/program_texts.h"
#include "win32/services.h"

namespace {

// What --help prints; the manual page quillet.1 says the same.
const char kUsage[] =
    "Usage: quillet [--] [PICTURE]...\n"
    "Quillet, a picture size fitter: it scales pictures to a maximum width or\n"
    "height and saves them as JPEG or BMP; a second window writes HTML gallery\n"
    "pages for a folder of pictures that have such scaled copies.\n"
    "\n"
    "Arguments:\n"
    "  PICTURE    a picture to fit; with automatic saving on, each one named (the\n"
    "             first 100) is fitted and saved as JPEG beside itself under a name\n"
    "             that carries the fitted size, such as a_(220x165).jpg, and the\n"
    "             program ends after a summary; with it off, the first is shown\n"
    "  --help     print this text and end\n"
    "  --version  print the program's name and version and end\n"
    "  --         ends the options: what follows is taken as a PICTURE, also\n"
    "             when it begins with -\n"
    "\n"
    "Files:\n"
    "  ~/.config/Dovrel/Quillet.reg\n"
    "             the settings ($XDG_CONFIG_HOME/Dovrel/Quillet.reg when that is set)\n"
    "  ~/.local/share/applications/quillet-sendto.desktop\n"
    "             the send-to entry, written at start and kept pointing at the\n"
    "             running program ($XDG_DATA_HOME/applications/ when that is\n"
    "             set); it names no picture type, so Quillet never opens a\n"
    "             picture by default, and it stays out of the menus while the\n"
    "             installed entry shows Quillet there\n"
    "  ~/.local/share/quillet/\n"
    "             the program's own folder when it is installed, made at its\n"
    "             first start ($XDG_DATA_HOME/quillet/ when that is set)\n";

}  // namespace

// The order matters: what the command line alone can answer comes first, then the program start,
// the check of the named pictures and last the windows, whose result becomes the exit status.
int main(int argc, char** argv) {
    const std::string version = quillet::VersionText(quillet::kProductName, quillet::kFileVersion) + "\n";
    // A true result ends the run here with the status filled in, before the program start and
    // before the window code is initialised. Both texts go in as C strings, so version has to stay
    // alive across the call.
    if (int status = 0; win32::answer_command_line(argc, argv, kUsage, version.c_str(), &status)) return status;
    win32::start_program("quillet", argc, argv, "de");
    // The names as the command-line batch joins them.
    const std::vector<std::string> params(argv + 1, argv + argc);
    // A name with a blank may arrive split: when there is no file my but there is one called my
    // cat.jpg, the parameters my and cat.jpg are checked as that one name. Without parameters the
    // loop does nothing.
    for (const std::string& name : quillet::JoinArguments(params, [](const std::string& s) { return vcl::FileExists(s); }))
        win32::check_named_path(name);
    vcl::Application->Initialize(argc, argv);
    // InstanceChannel is called only once Initialize has had the arguments.
    return quillet::RunQuillet(quillet::InstanceChannel());
}
