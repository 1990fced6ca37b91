# tskrd32's dialogs on a real display, without a window manager or under
# openbox ("wm"), keys typed with xdotool and no click into a dialog: each
# opened by its key has the keyboard; Escape closes it, Enter presses its
# default button, and F1 opens the help window "Tessary Help" over it (the
# dialog stays). Once a dialog or the viewer has closed, the main window has
# the keyboard back; the viewer opened from it closes by Escape, Ctrl+W,
# Alt+F4 and its "Close" button. The main window keeps the keyboard as
# "Always On Top" changes its frame.
# Run by tools/display/run.sh: dialog_keys_display.sh TSKRD32 [wm]
source "$DISPLAY_TEST_LIB"
source "$(dirname "$DISPLAY_TEST_LIB")/dialog_keys.sh"
source "$(dirname "$DISPLAY_TEST_LIB")/help_topics.sh"
tskrd=$1
home=$DISPLAY_TEST_DIR
help_window_manager "${2:-}"
mkdir -p "$home/pics"
# A GIF, which closing Export (its type "*.gif" first) shows again.
convert -size 200x150 gradient:navy-gold "$home/pics/a.gif"
source "$(dirname "$0")/tessary_display_start.sh"
printf 'CurrPath=%s\r\nCurrExportPath=%s\r\n' "$home/pics" "$home/pics" >> "$home/start/TESKARD.INI"

tessary_start "$home/pics"
display_wait_content 30 "$home/start.png" 100
display_settles 30 "the thumbnail" "$home/start.png"
# A click gives the window the keyboard, as nothing else does without a
# window manager.
display_click "$main" 50 40
display_focus "$main"

# strokes KEYS: the keys (commas between strokes), _ a click on the first
# thumbnail, which chooses it (the load that follows an export chooses none).
strokes() {
  local key
  for key in ${1//,/ }; do
    if [ "$key" = _ ]; then display_click "$main" 50 40; else xdotool key "$key"; fi
  done
}

# Each row: the dialog's name, the keys that open it, its title, the key, what follows.
dialog_rows "$main" "^Tessary Help$" strokes <<'ROWS'
about ctrl+a ^About.Tessary$ Escape gone
about ctrl+a ^About.Tessary$ Return gone
about ctrl+a ^About.Tessary$ F1 help
export _,ctrl+x ^Export.selected Escape gone
export _,ctrl+x ^Export.selected F1 help
size ctrl+i ^Size$ Escape gone
size ctrl+i ^Size$ Return gone
size ctrl+i ^Size$ F1 help
open-diashow ctrl+o ^Open.DiaShow$ Escape gone
open-diashow ctrl+o ^Open.DiaShow$ F1 help
choose-path ctrl+p ^Choose.Path$ Escape gone
choose-path ctrl+p ^Choose.Path$ F1 help
ROWS

for way in Escape ctrl+w alt+F4 button; do
  step "the help viewer over the main window, closed by $way"
  viewer_close "$main" "^Tessary Help$" "$way" English
done

for state in on off; do
  step "Always On Top $state by Ctrl+T: the main window keeps the keyboard"
  display_focus "$main"
  xdotool key ctrl+t
  # The window is made anew for its other frame, under a new id.
  display_gone "$main"
  main=$(display_window "^Tessary32 1.4 - ")
  display_focus "$main"
done
dialog_key "$main" about-again "^About.Tessary$" Escape gone "^Tessary Help$" strokes ctrl+a

step "Ctrl+Q ends the program"
xdotool key ctrl+q
display_wait_exit 30 || fail "tskrd32 ended with status $?"
echo "passed"
