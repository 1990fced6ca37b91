// tskrd32: the thumbnail browser. The arguments joined with blanks are the
// command line; of the files the desktop hands over, the first.
#include <algorithm>
#include <string>

#include "tessary.h"
#include "win32/services.h"

int main(int argc, char** argv) {
    win32::start_program("tskrd32", argc, argv);
    win32::ensure_application();
    std::string line;
    const int last = win32::started_from_desktop() ? std::min(argc, 2) : argc;
    for (int i = 1; i < last; ++i) {
        if (i > 1) line += ' ';
        line += argv[i];
    }
    return WinMain(GetModuleHandle(nullptr), nullptr, line.data(), SW_SHOWNORMAL);
}
