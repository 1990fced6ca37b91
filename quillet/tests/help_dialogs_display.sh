# Quillet's help on a real display, by real keys, under openbox ("wm") or
# without a window manager: F1 in each dialog ("Öffnen", "Speichern unter",
# "JPG-Qualität", "Webseite erstellen") opens the help viewer over the
# dialog at the dialog's topic, and the viewer takes keys while the dialog
# stays (Alt+Home, then Escape or Ctrl+W closes it); its "Schließen" button
# closes it too. Nothing is clicked to give a window the keyboard once the
# main window has it: each dialog and the viewer take it as they open and
# give it back as they close.
# Run by tools/display/run.sh: help_dialogs_display.sh QUILLET [wm]
source "$DISPLAY_TEST_LIB"
source "$(dirname "$DISPLAY_TEST_LIB")/help_topics.sh"
quillet=$1
source "$(dirname "$0")/quillet_display_start.sh"
help_window_manager "${2:-}"
convert -size 640x480 gradient:navy-gold -quality 90 "$photo"
# The program in a folder of its own, beside a help page of the test's.
help_own_folder "$quillet" "$home/bin"
quillet=$HELP_PROGRAM
help_topic_page "$home/bin/Quillet.htm" "Quillet Hilfe" hlp_index oeffnen speichern qualitaet webseite

# Each row: the dialog's name, the key that opens it ("menu" for the popup
# menu's "JPG-Qualität"), its title, its topic, the key that closes the
# viewer. The dialog has the keyboard by itself, and gives it back to the
# main window as Escape closes it.
while read -r name opens title topic close; do
  step "$name: F1"
  display_start "$quillet" "$photo"
  main=$(display_window "^photo.jpg - Quillet$")
  quillet_drawn
  display_click "$main" 150 150
  display_focus "$main"
  before=$(display_windows)
  if [ "$opens" = menu ]; then quillet_menu 37; else xdotool key "$opens"; fi
  dialog=$(display_new_box "$before" "$title" 20)
  help_in_dialog "$dialog" "^Quillet Hilfe$" "$topic" hlp_index "$close" "$shots/quillet-help-$name"
  if [ "$name" = open ]; then
    step "the viewer's Schließen button"
    help_close_by_button "$dialog" "^Quillet Hilfe$" Deutsch
  fi
  display_close "$dialog" "$main" Escape
  display_stop
done <<'ROWS'
open alt+f ^Öffnen$ oeffnen Escape
save alt+s ^Speichern.unter$ speichern ctrl+w
quality menu ^JPG-Qualität$ qualitaet Escape
builder ctrl+w ^Webseite.erstellen$ webseite ctrl+w
ROWS
echo "passed"
