# Limnery's help on a real display: F1 opens the help window "Limnery Hilfe"
# beside the program; Shift+F1, then a menu command chosen from the keyboard,
# opens the command's topic instead of running it; Escape ends that mode.
# Run by tools/display/run.sh: help_display.sh LIMNERY
source "$DISPLAY_TEST_LIB"
limnery=$1
source "$(dirname "$0")/limnery_display_start.sh"
[ -f "$(dirname "$limnery")/Limnery.html" ] || fail "no Limnery.html beside $limnery"

step "start"
limnery_start
sleep 0.5

# The part of the screen a window shows, as a picture's hash.
window_hash() {
  display_geometry "$1"
  import -window root -crop "${WIDTH}x${HEIGHT}+$X+$Y" +repage "$2"
  md5sum < "$2"
}

step "F1"
display_click "$main" 400 300
xdotool key F1
help=$(display_window "^Limnery Hilfe$" 10)
sleep 0.5
display_shot "$shots/limnery-help-f1.png"
display_geometry "$help"
display_expect_content "$shots/limnery-help-f1.png" 4 "${WIDTH}x${HEIGHT}+$X+$Y"
# Out of the main window's way (there is no window manager).
xdotool windowmove --sync "$help" 660 0
sleep 0.3
index=$(window_hash "$help" "$shots/limnery-help-index.png")

step "Shift+F1, then &Hilfe > Inf&o über...: its topic, not the box"
display_click "$main" 400 300
xdotool key shift+F1
sleep 0.3
xdotool key alt+h
sleep 0.5
xdotool key o
sleep 1
display_shot "$shots/limnery-help-context.png"
limnery_no_window "Info über Limnery" 2 "the command ran instead of opening its help"
[ "$(window_hash "$help" "$shots/limnery-help-topic.png")" != "$index" ] || fail "the help still shows its index"

step "Escape ends context help: the same command runs"
display_click "$main" 400 300
xdotool key shift+F1
sleep 0.3
xdotool key Escape
sleep 0.3
xdotool key alt+h
sleep 0.5
xdotool key o
about=$(display_window "^Info über Limnery$" 10)
display_shot "$shots/limnery-help-about.png"
display_click "$about" 20 20
xdotool key Return
display_gone "$about"

limnery_quit
