// Running a built-in message box: the answer of a click on one of its
// buttons, and of Escape and its close button.
#pragma once

#include <QMessageBox>
#include <utility>
#include <vector>

namespace win32 {

using BoxButtons = std::vector<std::pair<QAbstractButton*, int>>;

// Runs `box` with these buttons (each with the id it answers) to its end.
// Escape and the close button give escape_id: the button with that id when
// the box has one, else that id without any button pressed.
int run_message_box(QMessageBox& box, const BoxButtons& buttons, int escape_id);

// True while a test acts on the built-in boxes (shown even offscreen).
bool message_box_hooked();

}  // namespace win32
