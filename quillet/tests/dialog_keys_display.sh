# Quillet's dialogs on a real display, without a window manager or under
# openbox ("wm"), keys typed with xdotool and no click into a dialog, the
# pointer away from every window (where it would lead the keys of a window
# without the keyboard): each dialog opened from the main window has the
# keyboard; Escape closes it, Enter presses its default button, and F1 opens
# the help window "Quillet Hilfe" over it (the dialog stays). Once a dialog,
# box or the viewer has closed, the window it was opened from has the
# keyboard back (the gallery builder after its colour dialog, else the main
# window): a picture's name typed into "Öffnen" opens it, and so does a
# second one typed into the dialog opened again by its key; no size field
# takes what was typed for a dialog.
# Run by tools/display/run.sh: dialog_keys_display.sh QUILLET [wm]
source "$DISPLAY_TEST_LIB"
source "$(dirname "$DISPLAY_TEST_LIB")/dialog_keys.sh"
source "$(dirname "$DISPLAY_TEST_LIB")/help_topics.sh"
quillet=$1
source "$(dirname "$0")/quillet_display_start.sh"
help_window_manager "${2:-}"
convert -size 640x480 gradient:navy-gold -quality 90 "$photo"
convert -size 320x240 gradient:red-blue -quality 90 "$home/pics/zwei55.jpg"
value() { sed -n "s/^$1=i:\([0-9-]*\).*/\1/p" "$reg" | tr -d '\r'; }

# opens KEYS: the keys (commas between strokes), "menu-N" the popup menu's
# entry at N per cent of its height.
opens() {
  case $1 in
    menu-*) quillet_menu "${1#menu-}" ;;
    *) xdotool key ${1//,/ } ;;
  esac
}

display_start "$quillet" "$photo"
main=$(display_window "^photo.jpg - Quillet$")
quillet_drawn
# A click gives the window the keyboard, as nothing else does without a
# window manager.
display_click "$main" 150 150
display_focus "$main"
display_pointer_away

# Each row: the dialog's name, the keys that open it, its title, the key, what follows.
dialog_rows "$main" "^Quillet Hilfe$" opens <<'ROWS'
open alt+f ^Öffnen$ Escape gone
open alt+f ^Öffnen$ F1 help
save alt+s ^Speichern.unter$ Escape gone
save alt+s ^Speichern.unter$ F1 help
quality menu-37 ^JPG-Qualität$ Escape gone
quality menu-37 ^JPG-Qualität$ Return gone
quality menu-37 ^JPG-Qualität$ F1 help
builder ctrl+w ^Webseite.erstellen$ Escape gone
builder ctrl+w ^Webseite.erstellen$ F1 help
info menu-92 ^Quillet$ Return gone
ROWS

step "the colour dialog over Webseite erstellen gives the keyboard back to it"
dialog_open "$(display_windows)" "^Webseite.erstellen$" opens ctrl+w
builder=$dialog_id
# "Tabelle" by its letter; its "..." beside "Hintergrundfarbe:".
xdotool key alt+t
dialog_key "$builder" colour "^Farbauswahl$" Escape gone "^Quillet Hilfe$" display_click "$builder" 426 84
display_close "$builder" "$main" Escape

for picture in "$home/pics/zwei55.jpg" "$photo"; do
  step "$(basename "$picture") typed into Öffnen, opened by Alt+F"
  display_focus "$main"
  dialog_open "$(display_windows)" "^Öffnen$" opens alt+f
  xdotool type --delay 10 "$picture"
  xdotool key Return
  display_closed "$dialog_id" "$main"
  display_window "^$(basename "$picture") - Quillet$" 20 > /dev/null
done

for way in Escape ctrl+w alt+F4 button; do
  step "the help viewer over the main window, closed by $way"
  viewer_close "$main" "^Quillet Hilfe$" "$way" Deutsch
done

quillet_quit
[ "$(value MaxWidth)" = 400 ] || fail "Breite is $(value MaxWidth), want 400"
[ "$(value MaxHeight)" = 220 ] || fail "Höhe is $(value MaxHeight), want 220"
echo "passed"
