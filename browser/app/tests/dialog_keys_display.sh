# tskrd32's dialogs on a real display, keys typed with xdotool: Escape closes
# each, Enter presses its default button, and F1 opens the help window
# "Tessary Help" over it (the dialog stays).
# Run by tools/display/run.sh: dialog_keys_display.sh TSKRD32
source "$DISPLAY_TEST_LIB"
tskrd=$1
home=$DISPLAY_TEST_DIR
mkdir -p "$home/pics"
convert -size 200x150 gradient:navy-gold "$home/pics/a.jpg"
source "$(dirname "$0")/tessary_display_start.sh"

# Each row: the dialog's name, the keys that open it, its title, the key, what follows.
while read -r name opens title key want; do
  step "$name: $key"
  tessary_start "$home/pics"
  display_click "$main" 50 40
  xdotool key "$opens"
  dlg=$(display_window "$title" 20)
  # Without a window manager to hand the new window the keyboard, a click
  # on its bare background does.
  display_geometry "$dlg"
  display_click "$dlg" $((WIDTH - 4)) $((HEIGHT - 4))
  xdotool key "$key"
  case $want in
    gone) display_gone "$dlg" 20 ;;
    help)
      display_window "^Tessary Help$" 20 > /dev/null
      xdotool search --onlyvisible --name "$title" > /dev/null || fail "$name: F1 closed the dialog"
      ;;
  esac
  display_shot "$shots/dialog-keys-$name-$key.png"
  display_stop
done <<'ROWS'
choose-path ctrl+p ^Choose.Path$ Escape gone
choose-path ctrl+p ^Choose.Path$ F1 help
size ctrl+i ^Size$ Escape gone
size ctrl+i ^Size$ Return gone
size ctrl+i ^Size$ F1 help
open-diashow ctrl+o ^Open.DiaShow$ Escape gone
open-diashow ctrl+o ^Open.DiaShow$ F1 help
ROWS
echo "passed"
