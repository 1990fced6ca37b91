// The program's resources: icons 0-2, the start picture "INFOPIC" and the
// version block, registered under the program module.
#pragma once

namespace quillet {

// Registers once; later calls do nothing.
void RegisterQuilletResources();

}  // namespace quillet
