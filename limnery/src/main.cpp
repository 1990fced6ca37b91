// Limnery: the painting program.
#include "app.h"
#include "win32/services.h"

int main(int argc, char** argv) {
    win32::start_program("limnery", argc, argv, "de");
    return LimneryMain(argc, argv);
}
