// Quillet: fits pictures to a maximum width or height.
#include "app.h"
#include "vcl/forms.h"
#include "win32/services.h"

int main(int argc, char** argv) {
    win32::start_program("quillet", argc, argv, "de");
    vcl::Application->Initialize(argc, argv);
    return quillet::RunQuillet(quillet::InstanceChannel());
}
