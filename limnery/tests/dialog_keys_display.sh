# Limnery's dialogs on a real display, without a window manager or under
# openbox ("wm"), keys typed with xdotool and no click into a dialog: each
# opened from the menu has the keyboard; Escape closes it, Enter presses its
# default button, and F1 opens the help window "Limnery Hilfe" over it (the
# dialog stays), in the file dialog too; a picture's name typed into
# "Öffnen" opens it, and a name not there brings a box over it. Once a
# dialog, box or the viewer has closed, the window it was opened from has
# the keyboard back; the viewer opened from the main window closes by
# Escape, Ctrl+W, Alt+F4 and its "Schließen" button.
# Run by tools/display/run.sh: dialog_keys_display.sh LIMNERY [wm]
source "$DISPLAY_TEST_LIB"
source "$(dirname "$DISPLAY_TEST_LIB")/dialog_keys.sh"
source "$(dirname "$DISPLAY_TEST_LIB")/help_topics.sh"
limnery=$1
source "$(dirname "$0")/limnery_display_start.sh"
help_window_manager "${2:-}"

# menu_key MENU,ITEM: the menu opened by its letter, its item chosen by its letter.
menu_key() {
  limnery_menu "${1%,*}"
  xdotool key "${1#*,}"
}

limnery_start
# A click gives the window the keyboard, as nothing else does without a
# window manager.
display_click "$main" 400 300
display_focus "$main"

# Each row: the dialog's name, the menu and item letters that open it, its title, the key, what follows.
dialog_rows "$main" "^Limnery Hilfe$" menu_key <<'ROWS'
about h,o ^Info.über.Limnery$ Escape gone
about h,o ^Info.über.Limnery$ Return gone
about h,o ^Info.über.Limnery$ F1 help
open d,f ^Öffnen$ Escape gone
open d,f ^Öffnen$ F1 help
ROWS

step "a name not there typed into Öffnen: its box gives the keyboard back to the dialog"
dialog_open "$(display_windows)" "^Öffnen$" menu_key d,f
dialog=$dialog_id
xdotool type --delay 10 "$home/pics/nichtda.bmp"
dialog_open "$(display_windows)" "^Öffnen$" xdotool key Return
display_shot "$shots/dialog-keys-not-there.png"
display_close "$dialog_id" "$dialog" Return
display_close "$dialog" "$main" Escape

step "a picture's name typed into Öffnen opens it"
dialog_open "$(display_windows)" "^Öffnen$" menu_key d,f
xdotool type --delay 10 "$picture"
limnery_accept "$dialog_id"
display_focus "$main"
limnery_child "$shots/dialog-keys-opened.png"

for way in Escape ctrl+w alt+F4 button; do
  step "the help viewer over the main window, closed by $way"
  viewer_close "$main" "^Limnery Hilfe$" "$way" Deutsch
done

limnery_quit
