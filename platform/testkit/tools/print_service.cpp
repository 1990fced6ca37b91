// display_print_service QUEUE: a print service of the test's own (cupsd in a
// temporary folder) with one queue QUEUE on A4 whose jobs go to a PDF file,
// for the display tests' programs. Prints what a program needs to reach it,
// one NAME=value a line (CUPS_SERVER, CUPS_SERVERROOT, and OUTPUT, the PDF
// file), then "ready"; runs until its input ends, then stops the service.
// Where cupsd cannot run it prints "unavailable: WHY" and ends with 77.
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "testkit/print_service.h"

int main(int argc, char** argv) {
    if (argc != 2 || !*argv[1]) {
        std::fprintf(stderr, "usage: %s QUEUE\n", argv[0]);
        return 2;
    }
    testkit::PrivateCups cups;
    if (!cups.ready()) {
        std::printf("unavailable: %s\n", cups.why().c_str());
        return 77;
    }
    const std::string output = cups.folder() + "out/" + argv[1] + ".pdf";
    if (!cups.add_queue(argv[1], output)) {
        std::printf("unavailable: the queue was refused: %s\n", cups.error_log().c_str());
        return 77;
    }
    for (const char* name : {"CUPS_SERVER", "CUPS_SERVERROOT"})
        if (const char* value = std::getenv(name)) std::printf("%s=%s\n", name, value);
    std::printf("OUTPUT=%s\nready\n", output.c_str());
    std::fflush(stdout);
    std::string line;
    while (std::getline(std::cin, line)) {
    }
    return 0;
}
