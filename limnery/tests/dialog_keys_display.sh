# Limnery's dialogs on a real display, keys typed with xdotool: Escape closes
# each, Enter presses its default button, and F1 opens the help window
# "Limnery Hilfe" over it (the dialog stays), in the file dialog too.
# Run by tools/display/run.sh: dialog_keys_display.sh LIMNERY
source "$DISPLAY_TEST_LIB"
limnery=$1
source "$(dirname "$0")/limnery_display_start.sh"

# menu_key MENU ITEM: the menu opened by its letter, its item chosen by its letter.
menu_key() {
  local before
  before=$(display_windows)
  xdotool key "alt+$1"
  display_new_window "$before" > /dev/null
  xdotool key "$2"
}

# Each row: the dialog's name, the menu and item letters that open it, its title, the key, what follows.
while read -r name menu item title key want; do
  step "$name: $key"
  limnery_start
  display_click "$main" 400 300
  menu_key "$menu" "$item"
  dlg=$(display_window "$title" 20)
  # Without a window manager to hand the new window the keyboard, a click
  # on its bare background does.
  display_geometry "$dlg"
  display_click "$dlg" $((WIDTH - 4)) $((HEIGHT - 4))
  xdotool key "$key"
  case $want in
    gone) display_gone "$dlg" 20 ;;
    help)
      display_window "^Limnery Hilfe$" 20 > /dev/null
      xdotool search --onlyvisible --name "$title" > /dev/null || fail "$name: F1 closed the dialog"
      ;;
  esac
  display_shot "$shots/dialog-keys-$name-$key.png"
  display_stop
done <<'ROWS'
about h o ^Info.über.Limnery$ Escape gone
about h o ^Info.über.Limnery$ Return gone
about h o ^Info.über.Limnery$ F1 help
open d f ^Öffnen$ Escape gone
open d f ^Öffnen$ F1 help
ROWS
echo "passed"
