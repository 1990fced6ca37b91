# tskrd32's help on a real display, by real keys, under openbox ("wm") or
# without a window manager: F1 in each dialog opens the help viewer over the
# dialog at the dialog's topic, and the viewer takes keys while the dialog
# stays (Alt+Home, then Escape or Ctrl+W closes it); its "Close" button
# closes it too. Nothing is clicked to give a window the keyboard once the
# main window has it: each dialog and the viewer take it as they open and
# give it back as they close.
# Run by tools/display/run.sh: help_dialogs_display.sh TSKRD32 [wm]
source "$DISPLAY_TEST_LIB"
source "$(dirname "$DISPLAY_TEST_LIB")/help_topics.sh"
tskrd=$1
home=$DISPLAY_TEST_DIR
help_window_manager "${2:-}"
mkdir -p "$home/pics"
convert -seed 1 -size 320x240 plasma:fractal -quality 85 "$home/pics/a.jpg"
source "$(dirname "$0")/tessary_display_start.sh"
# The help beside the folder in use is the test's own; Choose Path starts in the folder browsed.
printf 'CurrPath=%s\r\nCurrExportPath=%s\r\n' "$home/pics" "$home/pics" >> "$home/start/TESKARD.INI"
for folder in "$home/start" "$home/pics"; do
  help_topic_page "$folder/teskard.html" "Tessary Help" index choosepath export diashow options help
done

# Each row: the dialog's name, the keys that open it (commas between
# strokes, _ for a click on the first thumbnail), its title, its topic, the
# key that closes the viewer. The dialog has the keyboard by itself, and
# gives it back to the main window as Escape closes it.
while read -r name opens title topic close; do
  step "$name: F1"
  tessary_start "$home/pics"
  # The thumbnail drawn, to be clicked.
  display_wait_content 30 "$home/start.png" 500
  display_settles 30 "the thumbnails" "$home/start.png"
  display_click "$main" 50 40
  display_focus "$main"
  before=$(display_windows)
  for key in ${opens//,/ }; do
    if [ "$key" = _ ]; then display_click "$main" 50 40; else xdotool key "$key"; fi
  done
  dialog=$(display_new_box "$before" "$title" 20)
  help_in_dialog "$dialog" "^Tessary Help$" "$topic" index "$close" "$shots/tskrd32-help-$name"
  if [ "$name" = size ]; then
    step "the viewer's Close button"
    help_close_by_button "$dialog" "^Tessary Help$" English
  fi
  display_close "$dialog" "$main" Escape
  display_stop
done <<'ROWS'
choose-path ctrl+p ^Choose.Path$ choosepath Escape
export _,ctrl+x ^Export.selected export ctrl+w
gif-export alt+f,Down,Down,Right,Down,Return ^GIF-export$ export Escape
size ctrl+i ^Size$ options Escape
open-diashow ctrl+o ^Open.DiaShow$ diashow Escape
play ctrl+n,ctrl+l ^Play.Diashow$ diashow ctrl+w
about ctrl+a ^About.Tessary$ help Escape
ROWS
echo "passed"
