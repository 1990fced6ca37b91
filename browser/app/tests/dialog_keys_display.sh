# tskrd32's dialogs on a real display, keys typed with xdotool: Escape closes
# each, Enter presses its default button, and F1 opens the help window
# "Tessary Help" over it (the dialog stays).
# Run by tools/display/run.sh: dialog_keys_display.sh TSKRD32
source "$DISPLAY_TEST_LIB"
source "$(dirname "$DISPLAY_TEST_LIB")/dialog_keys.sh"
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
  display_focus "$main"
  xdotool key "$opens"
  dialog_key "$name" "$title" "$key" "$want" "^Tessary Help$"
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
