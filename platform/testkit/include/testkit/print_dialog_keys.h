// What a user types into Qt's print dialogs in German (the programs'
// language), for a testkit::ScreenHand: the paper in the page-size part
// of the printer properties and of the page set-up, and the way into the
// printer properties from a print or set-up dialog.
#pragma once

#include <string>

#include <windows.h>

namespace testkit {

// A paper as keys, from the paper list of the page-size part (where it
// opens with the keyboard) to its orientation, where the keys leave the
// keyboard: the paper by the first letters of its name, a size of the
// user's own ("Benutzerdefiniert") made upright first, then its width and
// height in millimetres; and what the program then holds of it.
struct PaperKeys {
    const char* what;
    const char* keys;
    short form;  // a DMPAPER_ value, or DMPAPER_USER
    SIZE size;   // upright, tenths of a millimetre
    short orientation;
    const char* name;  // the print service's name of the paper
};
extern const PaperKeys kA6Keys, kEnvelopeKeys, kLegalTurnedKeys, kOwnSizeKeys;

// In a print or set-up dialog whose window is $dialog, with the keyboard in
// its printer list: its printer properties opened, `paper` keyed in (none:
// left as they open), closed with OK; the keyboard is back in the dialog,
// on its properties button.
std::string printer_properties_keys(const PaperKeys* paper);

}  // namespace testkit
