// Quillet: fits pictures to a maximum width or height.
#include "app.h"
#include "vcl/forms.h"

int main(int argc, char** argv) {
    vcl::Application->Initialize(argc, argv);
    return quillet::RunQuillet(quillet::InstanceChannel());
}
