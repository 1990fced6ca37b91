// The program's resources: menu 100 with the hints of its items, accelerator
// table 100, the tool-bar and panel bitmaps, icons 1 and 1002 and the help
// cursor 24000, registered under the program module.
#pragma once

#include <cstdint>

namespace limnery {

// Registers once; later calls do nothing.
void RegisterLimneryResources();

// The tool bar of the main window, left to right: the bitmap and the command
// of each button; 0 / 0 marks a separator.
struct ToolBarSlot {
    int Bitmap;
    unsigned Command;
};
constexpr int kToolBarSlots = 16;
extern const ToolBarSlot kToolBar[kToolBarSlots];

// Resource ids.
constexpr int IDM_LIMNERY = 100;       // menu
constexpr int IDA_LIMNERY = 100;       // accelerators
constexpr int IDI_LIMNERY = 1;         // picture and catalogue windows, frame
constexpr int IDI_TEXT = 1002;         // text windows
constexpr int IDC_HELPCURSOR = 24000;  // context help
constexpr int IDB_FIT = 1, IDB_PANELSAVE = 7, IDB_VIEW = 8, IDB_MODE = 9, IDB_LOGIC0 = 21, IDB_HELP = 2001,
              IDB_RANGE = 24322, IDB_UNDO = 24321;

}  // namespace limnery
