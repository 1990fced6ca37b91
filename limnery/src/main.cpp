// Limnery: the painting program.
#include "app.h"

int main(int argc, char** argv) { return LimneryMain(argc, argv); }
