// Keys for Qt's print dialogs in German.
#include "testkit/print_dialog_keys.h"

namespace testkit {

const PaperKeys kA6Keys{"A6", "xdotool type A6\nxdotool key Tab Tab Up space\n", DMPAPER_A6, {1050, 1480},
                        DMORIENT_PORTRAIT, "A6"};
const PaperKeys kEnvelopeKeys{"an envelope DL", "xdotool type E\nxdotool key Tab Tab Up space\n", DMPAPER_ENV_DL,
                              {1100, 2200}, DMORIENT_PORTRAIT, "EnvDL"};
const PaperKeys kLegalTurnedKeys{"Legal turned", "xdotool type L\nxdotool key Tab Tab Down space\n", DMPAPER_LEGAL,
                                 {2159, 3556}, DMORIENT_LANDSCAPE, "Legal"};
// The width and height fields come after the list once the size is the
// user's own; the orientation is set before them, as the fields follow it.
const PaperKeys kOwnSizeKeys{"120 x 170 mm",
                             "xdotool type B\nxdotool key Tab Tab Tab Tab Up space shift+Tab shift+Tab shift+Tab ctrl+a\n"
                             "xdotool type 120\nxdotool key Tab ctrl+a\nxdotool type 170\nxdotool key Tab Tab\n",
                             DMPAPER_USER, {1200, 1700}, DMORIENT_PORTRAIT, "Custom.120x170mm"};

std::string printer_properties_keys(const PaperKeys* paper) {
    return std::string("xdotool key Tab space\nhand_dialog Druckereigenschaften; properties=$hand_id\nxdotool key Tab\n") +
           (paper ? paper->keys : "") + "xdotool key Return\ndisplay_gone $properties\nhand_back $dialog\n";
}

}  // namespace testkit
