// The program's entry: one running copy, then the three windows.
#pragma once

#include <string>

namespace quillet {

// The channel name of the running-copy check: $QUILLET_INSTANCE when set,
// else "quillet".
std::string InstanceChannel();

// Runs the program (Application already initialised); the exit status.
int RunQuillet(const std::string& channel);

}  // namespace quillet
