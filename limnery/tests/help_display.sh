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
display_geometry "$help"
display_wait_content 30 "$shots/limnery-help-f1.png" 4 "${WIDTH}x${HEIGHT}+$X+$Y"
# Out of the main window's way (there is no window manager).
xdotool windowmove --sync "$help" 660 0
display_geometry "$help"
display_settles 30 "the help window" "$shots/limnery-help-moved.png" "${WIDTH}x${HEIGHT}+$X+$Y"
index=$(window_hash "$help" "$shots/limnery-help-index.png")

# topic_or_box: the help left its index, or the command's box came.
topic_or_box() {
  xdotool search --onlyvisible --name "^Info über Limnery$" >/dev/null 2>&1 ||
    [ "$(window_hash "$help" "$shots/limnery-help-topic.png")" != "$index" ]
}

step "Shift+F1, then &Hilfe > Inf&o über...: its topic, not the box"
display_click "$main" 400 300
xdotool key shift+F1
limnery_menu h
xdotool key o
display_gone "$popup"
display_poll 30 topic_or_box || true
display_shot "$shots/limnery-help-context.png"
limnery_no_window "Info über Limnery" 2 "the command ran instead of opening its help"
display_settles 30 "the help window" "$shots/limnery-help-context.png" "${WIDTH}x${HEIGHT}+$X+$Y"
[ "$(window_hash "$help" "$shots/limnery-help-topic.png")" != "$index" ] || fail "the help still shows its index"

step "Escape ends context help: the same command runs"
display_click "$main" 400 300
xdotool key shift+F1
xdotool key Escape
limnery_menu h
xdotool key o
about=$(display_window "^Info über Limnery$" 10)
display_shot "$shots/limnery-help-about.png"
display_click "$about" 20 20
display_focus "$about"
xdotool key Return
display_gone "$about"
# The menu's keys go to the main window once the box has given it back.
display_focus "$main"

limnery_quit
