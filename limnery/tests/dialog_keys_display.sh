# Limnery's dialogs on a real display, keys typed with xdotool: Escape closes
# each, Enter presses its default button, and F1 opens the help window
# "Limnery Hilfe" over it (the dialog stays), in the file dialog too.
# Run by tools/display/run.sh: dialog_keys_display.sh LIMNERY
source "$DISPLAY_TEST_LIB"
source "$(dirname "$DISPLAY_TEST_LIB")/dialog_keys.sh"
limnery=$1
source "$(dirname "$0")/limnery_display_start.sh"

# menu_key MENU ITEM: the menu opened by its letter, its item chosen by its letter.
menu_key() {
  limnery_menu "$1"
  xdotool key "$2"
}

# Each row: the dialog's name, the menu and item letters that open it, its title, the key, what follows.
while read -r name menu item title key want; do
  step "$name: $key"
  limnery_start
  display_click "$main" 400 300
  display_focus "$main"
  menu_key "$menu" "$item"
  dialog_key "$name" "$title" "$key" "$want" "^Limnery Hilfe$"
  display_stop
done <<'ROWS'
about h o ^Info.über.Limnery$ Escape gone
about h o ^Info.über.Limnery$ Return gone
about h o ^Info.über.Limnery$ F1 help
open d f ^Öffnen$ Escape gone
open d f ^Öffnen$ F1 help
ROWS
echo "passed"
